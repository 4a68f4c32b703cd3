#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// The open experiment file set: opening it (new, for modification or
// read-only), closing it, the File menu's commands, and the questions other
// modules ask about it. The set's files and flags are the TreeHandle inside
// the program state (State_StimBase.Trees); its raw data file's open flag
// tells whether a set is open.

// Kinds of OpenFiles_FileIO.
constexpr uint8_t New_OpenKind = 2;
constexpr uint8_t Modify_OpenKind = 4;
constexpr uint8_t ReadOnly_OpenKind = 5;

// Opens or creates a set: kind 2 a new set, 3 or 4 an existing set for
// modification, any other an existing set read-only. With selectFile FALSE
// the name is the configuration's DataFile, without a dialog; with
// skipAccessCheck the access check is not asked. fitFlag has no effect in
// this program. A read-only set is opened for reading and nothing of it is
// interpreted. TRUE when the set is open.
bool OpenFiles_FileIO(bool skipAccessCheck, bool selectFile, uint8_t kind, bool fitFlag);
// Closes the open set; store writes what a read-write set holds first.
void CloseFiles_FileIO(bool store);
// TRUE unless an acquisition or a run is active (a run status above 4 allows
// it); when refused writes the alert line "Cannot access files: still
// acquiring or busy... ".
bool FileAccessAllowed_FileIO();
// A set is open for writing and acquired data are stored.
bool Storing_FileIO();
// The data tree holds no stored data.
bool PulsedTreeIsEmpty_FileIO();
// TRUE when a folder of the path ends with "$"; administrators, who would be
// exempt, do not exist in this program.
bool IsHidden_FileIO(ConstStringRef path, bool exemptAdmins);
// Writes the path to the notebook; for a hidden path only its file name ("HIDDEN" when empty).
void WriteFileName_FileIO(ConstStringRef path);
// The set's status line and its length in kb, or "NO open file.".
void WriteFileStatus_FileIO();
// The free space of the volume holding the data file's folder, as a notebook line.
void WriteFreeSpace_FileIO();
// Asks for a file to write, proposing path; path := the choice. FALSE when cancelled.
bool SelectFile_FileIO(StringRef path, ConstStringRef prompt, ConstStringRef extension, int32_t mode, int32_t kind);
// Loads the notebook text stored with the open set.
void LoadNotebook_FileIO();

// The File menu's commands.
void DoNew_FileIO();
void DoOpenReadOnly_FileIO();
void DoOpenModify_FileIO();
void DoMerge_FileIO();
void DoUpdate_FileIO();
void DoClose_FileIO();
void DoInfo_FileIO();
void DoConvertToPPC_FileIO();
void DoConvertToIntel_FileIO();
bool NewGroup_FileIO();
bool NewExperiment_FileIO();

// Closes the open set.
void Shutdown_FileIO();
