#include "storage/Login.h"

#include "storage/Hooks.h"
#include "storage/Setup.h"

MenuBeforeProc BeforeProc_Login = nullptr;

namespace {

// Without a login every menu command may run.
bool BeforeMenu(int32_t /*menu*/, int32_t /*item*/) { return true; }

}  // namespace

void GetUsername_Login(StringRef name) { Assign_Strings(name, Settings_Setup.Username); }

bool GetDataPath_Login(StringRef path) {
  ExtractPath_IOBase(Settings_Setup.DataFile, path);
  // A bare "/" is no data folder worth writing into.
  if (Length_Strings(path) > 1) return true;
  // A call through a procedure variable does not deduce the array size.
  Hook_OK_Alert(ConstStringRef("No data file path found!"));
  return false;
}

bool IsQMAdmin_Login() { return false; }
bool IsAdmin_Login() { return false; }
bool CheckPgf_Login() { return true; }
void AddCRC_Login() {}
bool CheckProtocolCRC_Login(const void* /*descriptor*/) { return true; }
bool IsGLP_Login() { return false; }
void AddMenu_Login() {}
void SetFunctionAccess_Login() {}
bool IsLocked_Login() { return false; }
bool IsReadOnly_Login() { return false; }
void Logout_Login() {}

bool InitialLogin_Login() {
  BeforeProc_Login = BeforeMenu;
  return true;
}

bool SetEncryption_Login(ConstStringRef /*fileName*/, bool /*newFile*/, bool /*write*/) {
  return true;
}
bool OpeningDataFile_Login() { return true; }
void DataFileOpened_Login() {}
void CloseAuditFile_Login() {}

bool AppendAuditFile_Login(ConstStringRef /*path*/, ByteFile& /*file*/, int32_t /*offset*/,
                           int32_t /*position*/, int32_t& count, bool& flag) {
  count = 0;
  flag = false;
  return true;
}

void DeleteAuditFile_Login() {}
// No user database exists, so nobody can log in and no password is kept anywhere.
bool Login_Login(ConstStringRef /*user*/, ConstStringRef /*password*/) { return false; }
void StartInactivityTimer_Login() {}
void UpdateInactivityTimer_Login() {}
void CheckForInactivity_Login() {}
bool WriteToAudit_Login(ConstStringRef /*text*/) { return false; }
bool WriteItemToAudit_Login(ConstStringRef /*text*/) { return false; }
void Shutdown_Login() {}
void InitModules_Login() {}
