#pragma once
#include <cstdint>

// What the drawing and the export of parametric entries share.

struct EntryParams;
struct SeriesRecord;
struct SweepRecord;
struct TraceRecord;

namespace parametric_plot {

// 0 scalar, 1 spectrum, 2 trace, 3 histogram (the CategoryXxx_ParametricPlot values).
int32_t GetFunctionCategory(int32_t kind);

// The two curves of one stored point into XBuffer and YBuffer; count values
// each, LONGREAL when isLong.
struct LoadedPoint {
  SeriesRecord* Series = nullptr;
  SweepRecord* Sweep = nullptr;
  TraceRecord* XTrace = nullptr;
  TraceRecord* YTrace = nullptr;
  int32_t Count = 0;
  bool IsLong = false;
};
bool DoLoadOne(int32_t graph, int32_t entry, int32_t point, LoadedPoint& loaded);

// The X or Y parameters of a stored point; nullptr when its target is missing
// or it names no trace.
const EntryParams* GetEntryParams(int32_t graph, int32_t entry, int32_t point, bool isX);

// Both scratch vectors exist (allocated on first use).
bool AllocateXYBuffers();
// Values each scratch vector holds: REAL, and LONGREAL.
int32_t RealCapacity();
int32_t LongCapacity();

}  // namespace parametric_plot
