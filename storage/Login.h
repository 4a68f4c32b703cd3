#pragma once
#include <cstdint>

#include "runtime/Strings.h"
#include "storage/IOBase.h"

// User login, access rights and audit trail. This program has no login: every
// user may do everything, nothing is audited, and the answers below are what
// the callers expect when the feature is absent. Only the user name and the
// data folder come from the configuration.

// The menu before-procedure: asked before a menu item's procedure runs;
// false vetoes the item.
using MenuBeforeProc = bool (*)(int32_t menu, int32_t item);

// The before-procedure the login wants the menus to ask; NIL until
// InitialLogin_Login installs it. The menus read it from here.
extern MenuBeforeProc BeforeProc_Login;

void GetUsername_Login(StringRef name);
bool GetDataPath_Login(StringRef path);
bool IsQMAdmin_Login();
bool IsAdmin_Login();
bool CheckPgf_Login();
void AddCRC_Login();
bool CheckProtocolCRC_Login(const void* descriptor);
bool IsGLP_Login();
void AddMenu_Login();
void SetFunctionAccess_Login();
bool IsLocked_Login();
bool IsReadOnly_Login();
void Logout_Login();
bool InitialLogin_Login();
bool SetEncryption_Login(ConstStringRef fileName, bool newFile, bool write);
bool OpeningDataFile_Login();
void DataFileOpened_Login();
void CloseAuditFile_Login();
bool AppendAuditFile_Login(ConstStringRef path, ByteFile& file, int32_t offset, int32_t position,
                           int32_t& count, bool& flag);
void DeleteAuditFile_Login();
bool Login_Login(ConstStringRef user, ConstStringRef password);
void StartInactivityTimer_Login();
void UpdateInactivityTimer_Login();
void CheckForInactivity_Login();
bool WriteToAudit_Login(ConstStringRef text);
bool WriteItemToAudit_Login(ConstStringRef text);
void Shutdown_Login();
void InitModules_Login();
