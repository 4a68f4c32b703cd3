#pragma once
#include <cstdint>

#include "tools/Solution.h"

// The ".sol" tree file: the file images of the solution tree's records
// (88, 160 and 40 bytes, reals as 4-byte singles, a 32-bit check value at the
// end of each) and their conversion in either byte order.

// File images, field offsets.
constexpr int32_t RootCheckOffset_SolutionFile = 84;
constexpr int32_t SolutionCheckOffset_SolutionFile = 156;
constexpr int32_t ChemicalCheckOffset_SolutionFile = 36;

extern int32_t FileSizes_SolutionFile[Levels_Solution];
// How the last record was read: 1 in the file's own byte order, 2 swapped,
// 3 failed (illegal level or refused version).
extern uint8_t LoadResult_SolutionFile;
constexpr uint8_t LoadedNative_SolutionFile = 1;
constexpr uint8_t LoadedSwapped_SolutionFile = 2;
constexpr uint8_t LoadFailed_SolutionFile = 3;

void InitModule_SolutionFile();
bool FileToRam_SolutionFile(void* record, int32_t level, int32_t fileRecordSize, bool swapped);
bool RamToFile_SolutionFile(void* record, int32_t level, void*& image);
void RecordInit_SolutionFile(void* record, int32_t level);
