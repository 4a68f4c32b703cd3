#pragma once
#include <cstdint>

// The marker tree kind: two levels, the root and the markers below it, kept
// in ascending order of time in the named buffer "MarkerBuf.VN" of the open
// data file.

constexpr int32_t Levels_MarkerBase = 2;

struct MarkerRootRecord {
  int32_t version;  // 1
};

// kind: 0 general marker, 1 solution-index marker (a solution was switched),
// 2 solution-value marker.
struct MarkerRecord {
  double time;    // seconds since 1990-01-01 00:00 local time
  char text[80];
  int32_t number;  // the trace (0 = the sweep); for solution markers of the batch link the amplifier (0 = all)
  uint8_t kind;
};

constexpr int32_t Version_MarkerBase = 1;
constexpr uint8_t General_MarkerBase = 0;
constexpr uint8_t SolutionIndex_MarkerBase = 1;
constexpr uint8_t SolutionValue_MarkerBase = 2;

// Memory record sizes of the levels.
extern int32_t RamSizes_MarkerBase[Levels_MarkerBase];

// Sets the memory record sizes: 4 and 94.
void InitModule_MarkerBase();
