#pragma once
#include "storage/StimBase.h"

// What the sources of FileIO share: the open set and its state.

inline TreeHandle& OpenSet_FileIO() { return State_StimBase.Trees; }
inline bool SetIsOpen_FileIO() { return OpenSet_FileIO().DataFile.open; }

// Writes what a read-write set holds to its disk.
void FlushSet_FileIO();
// The File menu and the other menus after the set changed.
void UpdateMenus_FileIO();

// ---- Opening and its checks (FileIO.cpp, FileIO_Versions.cpp, FileIO_Commands.cpp)

// The name of the set to open and whether it is new and writable; FALSE when
// none was chosen or the choice is refused.
bool GetFilename_FileIO(bool selectFile, uint8_t kind, char (&name)[256], bool& newSet, bool& write);
// The file dialog with the refusal to replace an existing file.
bool DoSelectFile_FileIO(StringRef name, ConstStringRef prompt, ConstStringRef extension, int32_t kind,
                         bool refuseReplace, bool keepFolder);
// Converts an older ".pul"/".pgf" pair into the set's data and stimulus trees.
bool LoadOldPulAndPgf_FileIO(ConstStringRef name, bool write);
// The user may refuse a stimulus needing more points than the program allows.
bool CheckMaxPoints_FileIO();
// Whether path (relative to the current folder, or full) names a file, not a folder.
bool FileExists_FileIO(ConstStringRef path);
// Opens the set's raw data file for writing as DoOpen_IOBase does, held
// against every other program's hold (HoldForWrite_SysFiles) until it is
// closed: two programs writing one set would store their sweeps over each
// other's. Create makes the file without cutting it, and create or truncate
// cut it only once it is held; while another holds it the open fails with
// -49 in Result_IOBase and the file stays as it was. Where the file system
// keeps no locks the file opens unheld, and the notebook says so once for
// its folder. cutNow FALSE leaves the cut to CutHeldDataFile_FileIO: the
// file held as it is until nothing can refuse what it is opened for.
bool OpenHeldDataFile_FileIO(ConstStringRef path, uint16_t mode, ByteFile& file, bool cutNow = true);
// Cuts a file OpenHeldDataFile_FileIO held uncut, as the open's mode would have.
bool CutHeldDataFile_FileIO(ByteFile& file, uint16_t mode);

#include <cstring>

// A NUL-terminated text as a string argument.
inline ConstStringRef Text_FileIO(const char* text) { return ConstStringRef(text, int32_t(std::strlen(text))); }

// ---- Storing, closing and removal (FileIO_Store.cpp, FileIO_Close.cpp, FileIO_Remove.cpp)
// Stores every tree of the read-write set whole; bundle: packed into the raw
// data file when the configuration and the file allow. FALSE only when a
// separate file or the header of a former bundle could not be written.
bool DoStoreTreeFiles(bool bundle);
// DoStoreTreeFiles(FALSE), and the batch link hears of a success.
bool StoreTreeFiles();
// The notebook beside the set (".txt") when "NotebookAutoStore" is on.
void StoreNotebook();
// Closes the tree files and the method file and deletes the set's separate files.
void DeleteAllTreeFiles();
