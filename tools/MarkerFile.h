#pragma once
#include <cstdint>

#include "tools/MarkerBase.h"

// The marker tree's ".mrk" file: records converted field by field in either
// byte order, the version question and the per-record check values.
//
// Root image (8 bytes): 0 INT32 version, 4 check value.
// Marker image (104 bytes): 0 LONGREAL time, 8 text[80], 88 INT32 number,
// 92 kind, 93..99 zero, 100 check value.

constexpr int32_t CheckOffsets_MarkerFile[Levels_MarkerBase] = {4, 100};

// File record sizes of the levels.
extern int32_t FileSizes_MarkerFile[Levels_MarkerBase];
// The module's copy of the memory record sizes.
extern int32_t RamSizes_MarkerFile[Levels_MarkerBase];
// Records counted per level while a tree is converted.
extern int32_t LevelCounter_MarkerFile[Levels_MarkerBase];
// How the last record was read: 1 in the file's own byte order, 2 byte-swapped,
// 3 failed (illegal level or version refused).
extern uint8_t LoadResult_MarkerFile;

// Sets the file sizes (8 and 104), copies the memory sizes, counter 0 := 0,
// and gives the data files this tree kind's conversion.
void InitModule_MarkerFile();

bool FileToRam_MarkerFile(void* record, int32_t level, int32_t storedSize, bool swapped);
bool RamToFile_MarkerFile(void* record, int32_t level, void*& image);
void RecordInit_MarkerFile(void* record, int32_t level);
