#pragma once
#include "storage/StimBase.h"

// What the sources of FileIO share: the open set and its state.

inline TreeHandle& OpenSet_FileIO() { return State_StimBase.Trees; }
inline bool SetIsOpen_FileIO() { return OpenSet_FileIO().DataFile.open; }

// Writes what a read-write set holds to its disk.
void FlushSet_FileIO();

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
