#pragma once
#include <cstdint>

#include "tools/MarkerBase.h"

// The marker tree's file mapping.

// File record sizes of the levels.
extern int32_t FileSizes_MarkerFile[Levels_MarkerBase];
// The module's copy of the memory record sizes.
extern int32_t RamSizes_MarkerFile[Levels_MarkerBase];
// Records counted per level while a tree is converted.
extern int32_t LevelCounter_MarkerFile[Levels_MarkerBase];

// Sets the file sizes (8 and 104), copies the memory sizes, counter 0 := 0.
void InitModule_MarkerFile();
