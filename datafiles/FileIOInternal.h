#pragma once
#include "storage/StimBase.h"

// What the sources of FileIO share: the open set and its state.

inline TreeHandle& OpenSet_FileIO() { return State_StimBase.Trees; }
inline bool SetIsOpen_FileIO() { return OpenSet_FileIO().DataFile.open; }

// Writes what a read-write set holds to its disk.
void FlushSet_FileIO();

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
