#pragma once
#include <cstdint>

#include "datafiles/AmplTree.h"

// The amplifier-state tree's ".amp" file: records converted field by field
// in either byte order, the version question and the record check values.

constexpr int32_t CheckOffsets_AmplTreeFile[Levels_AmplTree] = {76, 12, 556};

extern int32_t FileSizes_AmplTreeFile[Levels_AmplTree];
// 1 read in native byte order, 2 read byte-swapped, 3 refused or failed.
extern uint8_t LoadResult_AmplTreeFile;

void InitModule_AmplTreeFile();

bool FileToRam_AmplTreeFile(void* record, int32_t level, int32_t storedSize, bool swapped);
bool RamToFile_AmplTreeFile(void* record, int32_t level, void*& image);
void RecordInit_AmplTreeFile(void* record, int32_t level);
