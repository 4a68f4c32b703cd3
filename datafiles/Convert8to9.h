#pragma once
#include <cstdint>

// The older file generation: record sizes of its data tree (root, group,
// series, sweep) and its stimulus tree (root, sequence, channel) in memory
// and in the file, set before an old file set is converted.

constexpr int32_t PulsedLevels_Convert8to9 = 4;
constexpr int32_t StimLevels_Convert8to9 = 3;

extern int32_t RamSizes_PulsedV8[PulsedLevels_Convert8to9];
extern int32_t FileSizes_PulsedFileV8[PulsedLevels_Convert8to9];
extern int32_t RamSizes_StimV8[StimLevels_Convert8to9];
extern int32_t FileSizes_StimFileV8[StimLevels_Convert8to9];

void InitOldModules_Convert8to9();
