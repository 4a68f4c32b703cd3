#pragma once
#include <cstdint>

#include "stimulus/Stim.h"

// The stimulus tree's record sizes in the ".pgf" file.

extern int32_t FileSizes_StimFile[Levels_Stim];

void InitModule_StimFile();
