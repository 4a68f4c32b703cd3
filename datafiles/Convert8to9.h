#pragma once
#include <cstdint>

// The older file generation: record sizes of its data tree (root, group,
// series, sweep) in memory and in the file, and of its stimulus tree through
// the stimulus modules, set before an old file set is converted.

constexpr int32_t PulsedLevels_Convert8to9 = 4;

extern int32_t RamSizes_PulsedV8[PulsedLevels_Convert8to9];
extern int32_t FileSizes_PulsedFileV8[PulsedLevels_Convert8to9];

void InitOldModules_Convert8to9();
