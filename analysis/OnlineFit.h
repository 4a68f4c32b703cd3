#pragma once
#include <cstdint>

#include "acquisition/TraceMath.h"
#include "runtime/Strings.h"

// The measurements the online analysis takes on the samples of one trace:
// mean and charge sums, segment amplitude, solution values, extrema with a
// cubic refinement, baseline correction and the automatic peak search,
// threshold crossings, the action-potential parameters and the trace
// equation. Every measurement that cannot be taken gives NaN_LongMath.
// Samples are the trace's REAL buffer; the range starts at sample left
// (FirstSample of the function), positions are fractional indices relative
// to it, times are seconds from the segment start (plus X start when the
// trace's switch is on).

struct FunctionRecord;
struct SeriesRecord;
struct SweepRecord;
struct TraceRecord;
struct StimulationRecord;
struct StimSegmentRecord;

// The data file's solution list: the first real value of entry number, FALSE
// when no list is loaded or the number is absent. The solution base installs
// its own; the default knows no list.
extern bool (*Hook_GetDataEntry_SolFile)(int32_t number, double& value);

// ---- Extrema and look-ups ----

// Samples of the trace in memory: its point count, cut to what is loaded.
int32_t TracePoints_OnlineFit(const TraceRecord* trace);

// Mean of the finite samples; NaN for NIL samples, count < 1 or none finite.
double ComputeMean_OnlineFit(TraceRecord* trace, const float* samples, int32_t count);
// Sum of the samples above 0 (0.0 when none).
double ComputeAnodicIntegral_OnlineFit(const float* samples, int32_t count);
// Minus the sum of the samples below 0 (0.0 when none).
double ComputeCathodicIntegral_OnlineFit(const float* samples, int32_t count);
// Amplitude of the stimulus segment for this trace and sweep: an imaging
// trace's excitation wavelength, else the segment's amplitude.
double SegmentAmplitude_OnlineFit(SweepRecord* sweep, TraceRecord* trace, StimulationRecord* stimulation,
                                  StimSegmentRecord* segment);
// The trace's internal (or external) solution: the solution list's value
// when the list has that number, else the value stored with the trace.
double SolutionToValue_OnlineFit(TraceRecord* trace, bool internal);
// Extremum value, time or second-trace value by the function's kind over
// samples[0 .. right - left] (samples at sample left); sets ResultX.
double MinMax_OnlineFit(FunctionRecord& function, SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace,
                        StimulationRecord* stimulation, const float* samples, int32_t segmentStart,
                        int32_t segmentLength, int32_t left, int32_t right);
// The same results by the automatic peak search over the segment (samples
// at the segment start); writes LeftBound and RightBound of the function.
double ComputeAutoPeak_OnlineFit(FunctionRecord& function, SeriesRecord* series, SweepRecord* sweep,
                                 TraceRecord* trace, StimulationRecord* stimulation, const float* samples,
                                 int32_t segmentStart, int32_t segmentLength);

// ---- Threshold crossings, action potentials, trace equation ----

// Time of the first crossing of threshold by the means of width-sample
// windows in the count samples, direction SearchDir; sets ResultX.
double ComputeThresholdTime_OnlineFit(FunctionRecord& function, TraceRecord* trace, double threshold,
                                      const float* samples, int32_t count, int32_t width, int32_t segmentStart,
                                      int32_t left);
// Number of crossings; direction 0 both, 1 upward, 2 downward.
double ComputeThresholdCrossings_OnlineFit(double threshold, const float* samples, int32_t count, int32_t width,
                                           uint8_t direction);
// The second trace's (secondTrace >= 1) or the stimulus's value at the first
// crossing, its unit written to unit; sets ResultX.
double ComputeThresholdAmpl_OnlineFit(FunctionRecord& function, StimulationRecord* stimulation, SeriesRecord* series,
                                      SweepRecord* sweep, TraceRecord* trace, int32_t secondTrace, double threshold,
                                      const float* samples, int32_t count, int32_t width, int32_t left,
                                      StringRef unit);
// The action-potential result the function's kind (84..95) selects.
double RiseTimeFit_OnlineFit(StimulationRecord* stimulation, SweepRecord* sweep, TraceRecord* trace,
                             FunctionRecord& function);
// Evaluates equation once per sample, replacing the count samples in place
// (samples NIL: one evaluation on y = 0 without a trace source and with
// count <= 1). The variables x, y, Q, dt, i, tr[i], tb[i] come from the
// samples, the x axis and the resolver. count on success, else 0 with the
// error in errorText.
int32_t ComputeTraceEquation_OnlineFit(SweepRecord* traceSource, double xStart, double xIncrement, int32_t count,
                                       int32_t firstIndex, float* samples, ConstStringRef equation,
                                       OperandResolver_TraceMath resolver, StringRef errorText);
// Parses a trace equation without a sweep (x, y, Q, dt and the trace
// operands checked, not read); FALSE with the parser's message and the
// 0-based position of the error.
bool CheckTraceEquation_OnlineFit(ConstStringRef equation, double& result, StringRef errorText, int32_t& position);

// Installs the trace equation where the trace math and the trace buffers
// call it.
void InitModule_OnlineFit();
