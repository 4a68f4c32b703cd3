#pragma once
#include <cstdint>

#include "datafiles/AmplTree.h"

// The amplifier-state tree's record sizes in the ".amp" file.

extern int32_t FileSizes_AmplTreeFile[Levels_AmplTree];

void InitModule_AmplTreeFile();
