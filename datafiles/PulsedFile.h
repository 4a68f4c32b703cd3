#pragma once
#include <cstdint>

#include "datafiles/Pulsed.h"

// The data tree's record sizes in the ".pul" file.

extern int32_t FileSizes_PulsedFile[Levels_Pulsed];

void InitModule_PulsedFile();
