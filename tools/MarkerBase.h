#pragma once
#include <cstdint>

// The marker tree kind: two levels, root and marker.

constexpr int32_t Levels_MarkerBase = 2;
// Memory record sizes of the levels.
extern int32_t RamSizes_MarkerBase[Levels_MarkerBase];

// Sets the memory record sizes: 4 and 94.
void InitModule_MarkerBase();
