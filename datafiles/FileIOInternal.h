#pragma once
#include "storage/StimBase.h"

// What the sources of FileIO share: the open set and its state.

inline TreeHandle& OpenSet_FileIO() { return State_StimBase.Trees; }
inline bool SetIsOpen_FileIO() { return OpenSet_FileIO().DataFile.open; }

// Writes what a read-write set holds to its disk.
void FlushSet_FileIO();
