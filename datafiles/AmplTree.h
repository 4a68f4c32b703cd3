#pragma once
#include <cstdint>

// The amplifier-state tree (root, series state, amplifier state): record
// sizes in memory, set before any such tree is created.

constexpr int32_t Levels_AmplTree = 3;

extern int32_t RamSizes_AmplTree[Levels_AmplTree];

void InitModule_AmplTree();
