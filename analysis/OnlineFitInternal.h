#pragma once
#include <cstdint>

#include "analysis/OnlineFit.h"

// Look-ups the extremum and the threshold measurements share.

namespace onlinefit {

// The time of fractional position x of the range that starts at sample left:
// from the segment start, plus the X start when the trace's switch is on.
double OffsetFromLeftCursorToTime(const TraceRecord* trace, int32_t left, int32_t segmentStart, double x);
// The second trace's (secondTrace >= 1) value at fractional index x of the
// analysed trace, averaged over width samples, or the stimulus's value there
// (secondTrace < 1); unit receives its unit. NaN outside the data.
double IndexToAmplitude(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace, StimulationRecord* stimulation,
                        double x, int32_t secondTrace, int32_t width, StringRef unit);
// The second trace's samples and point count, and x mapped into it by time.
bool GetVoltageTrace(SeriesRecord* series, SweepRecord* sweep, const TraceRecord* trace, int32_t secondTrace,
                     double x, const float*& data, int32_t& points, double& mapped, TraceRecord** found);
// The program's scratch vector when it holds at least count REALs, else NIL.
float* Scratch(int64_t count);
// Sample interval of the trace (0 for NIL).
double Interval(const TraceRecord* trace);
// Kinds 7, 8, 9, 14, 53, 75, 76, 103, 104.
bool IsExtremumKind(uint8_t kind);

}  // namespace onlinefit
