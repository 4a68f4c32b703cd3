/*
 * Measures one value per trace-measuring function for the current sweep. EvaluateTrace_OnlineRun
 * resolves the function's trace, its driving and recording stimulus channels and its segment
 * through GetPointers_OnlineRun, then loads the samples. Measure turns the function's cursors into
 * an inclusive sample range through GetTraceBounds and writes that range into the function record
 * before it picks a measurement by Kind. Regression and the fit helpers read the range back from
 * the record. Every outcome, NaN included, reaches PutInMatrix_OnlineRun.
 * GetParametricPointsAndOffsets_OnlineRun runs only the range step, for exportable functions.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "analysis/OnlineBase.h"
#include "analysis/OnlineFit.h"
#include "analysis/OnlineFitInternal.h"
#include "analysis/OnlineRun.h"
#include "analysis/OnlineFill.h"
#include "analysis/ParametricPlot.h"
#include "datafiles/Pulsed.h"
#include "display/Display.h"
#include "runtime/LinReg.h"
#include "runtime/LongMath.h"
#include "runtime/TermIO.h"
#include "runtime/VectorReal.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "storage/Setup.h"

// Trace evaluation: which trace, segment and sample range a trace-measuring
// function looks at, and which measurement each kind takes there.

namespace {

// Functions that pass this test search the whole segment, and GetTraceBounds resets their cursors
// to 0 and 1.
bool IsAutoPeak(const FunctionRecord& function) {
  return onlinefit::IsExtremumKind(function.Kind) && function.Baseline == 2;
}

// Removes the straight line through the range's end samples from an
// integral ("Baseline: Cursor Intersections").
double BaselineCorrectionForIntegral(const float* samples, int32_t n, uint8_t baseline) {
  // Gives the area under the line through the first and last sample, in sample units, for the
  // caller to take off a sum before it scales by dt. For example, n = 4 with ends 1 and 3 gives 4
  // * (1 + 3) / 2 = 8. Any other baseline mode, or fewer than two samples, gives 0.
  if (baseline != 1 || n < 2) return 0.0;
  return n * (double(samples[0]) + double(samples[n - 1])) / 2.0;
}

// Replaces the unit with first and then appends second, which defaults to nothing.
void SetUnit(FunctionRecord& function, ConstStringRef first, ConstStringRef second = ConstStringRef("")) {
  Assign_Strings(function.Unit, first);
  Concat_Strings(function.Unit, second);
}

// segmentStart is the segment's first sample index and segmentPoints its length in samples, which
// may be fractional. left and right form an inclusive sample range, so the defaults 0 and -1 hold
// no samples.
struct Bounds {
  int32_t segmentStart = 0;
  double segmentPoints = 0.0;
  int32_t left = 0;
  int32_t right = -1;
};

// LeftBound and RightBound are fractions of the segment. For example, segmentStart 100,
// segmentPoints 200, LeftBound 0.25 and RightBound 0.5 give left = 100 + 50 = 150 and right = 100
// + 100 - 1 = 199. The left cursor is rounded, and the right one is truncated and made inclusive
// by the -1.
Bounds GetTraceBounds(FunctionRecord& function, SweepRecord* sweep, TraceRecord* trace, StimulationRecord* stimulation,
                      StimChannelRecord* channel, int32_t segmentNumber) {
  Bounds b;
  if (function.CursorSource == 1 && IsExportable_ParametricPlot(&function)) function.NoFit = false;
  const double dt = trace->XInterval;
  const int32_t points = TracePoints_OnlineFit(trace);
  double length = 0.0;
  // With CursorSource 0 the segment comes from the stimulus decoding, for sweep count 1 when there
  // is no sweep, and that call also sets segmentStart. Any other source spans the whole trace from
  // sample 0.
  if (function.CursorSource == 0) {
    SegmentLength_StimDecode(sweep != nullptr ? sweep->SweepCount : 1, stimulation, channel, dt, segmentNumber,
                             b.segmentStart, length);
  } else {
    length = dt * trace->DataPoints;
  }
  // A zero or negative interval gives no points, so the range ends up empty.
  b.segmentPoints = dt > 0.0 ? length / dt : 0.0;
  // Cursors far outside the trace (bounds or an anchor beyond any sample)
  // are summed in 64 bits, so that they are cut to the trace and never wrap.
  int64_t left = 0;
  int64_t right = -1;
  if (IsAutoPeak(function)) {
    // These cursors are written back into the function record, so later readers of the record see
    // the full span.
    function.LeftBound = 0.0;
    function.RightBound = 1.0;
    left = b.segmentStart;
    right = int64_t(b.segmentStart) + Trunc_LongMath(b.segmentPoints) - 1;
  } else {
    left = int64_t(b.segmentStart) + Round_LongMath(b.segmentPoints * function.LeftBound);
    right = int64_t(b.segmentStart) + Trunc_LongMath(b.segmentPoints * function.RightBound) - 1;
    // The anchor function's ResultX is a time. Divided by dt it becomes a shift in samples:
    // ResultX 0.002 with dt 0.0001 moves both cursors by 20.
    if (function.CursorAnchor > 0 && dt > 0.0) {
      if (FunctionRecord* anchor = nullptr; GetFunction_OnlineFill(function.CursorAnchor, anchor)) {
        const int32_t shift = Round_LongMath(anchor->ResultX / dt);
        left += shift;
        right += shift;
      }
    }
  }
  // left is only held at 0 or above, and right lies within -1..points-1. A left cursor past the
  // trace therefore yields right < left, and Measure returns NaN for that count.
  b.left = int32_t(std::clamp(left, int64_t(0), int64_t(INT32_MAX)));
  b.right = int32_t(std::clamp(right, int64_t(-1), int64_t(points) - 1));
  return b;
}

// Regression kinds 13 (slope), 102 (intercept) and 105 (tau).
double Regression(FunctionRecord& function, SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace,
                  const float* samples, bool newSeries) {
  // With RightOperand below 1, the X data is the trace itself or its parametric partner. Otherwise
  // RightOperand is a trace count in the sweep.
  TraceRecord* xTrace = nullptr;
  if (function.RightOperand < 1) {
    xTrace = trace;
    if (IsParametricYTrace_Display(trace)) xTrace = GetParametricXTrace_Display(sweep, trace);
    else if (IsParametricXTrace_Display(trace)) xTrace = GetParametricYTrace_Display(sweep, trace);
  } else if (!TraceCountToTrace_Display(sweep, function.RightOperand, xTrace)) {
    xTrace = nullptr;
  }
  if (xTrace == nullptr) {
    WriteAlertLine_TermIO("Second trace not found!");
    return NaN_LongMath;
  }
  const uint8_t kind = function.Kind;
  const bool itself = xTrace == trace;
  // Units are set once per series: the intercept takes the Y unit, tau the X unit of the X trace,
  // and the slope the Y unit over either this trace's X unit or the other trace's Y unit.
  if (newSeries) {
    if (kind == 102) SetUnit(function, trace->YUnit);
    else if (kind == 105) SetUnit(function, xTrace->XUnit);
    else {
      SetUnit(function, trace->YUnit, "/");
      Concat_Strings(function.Unit, ConstStringRef(itself ? trace->XUnit : xTrace->YUnit));
    }
  }
  const double dt = trace->XInterval;
  double slope = 0.0, intercept = 0.0, slopeError = 0.0, interceptError = 0.0, r2 = 0.0;
  int32_t count = function.SampleCount;
  // Against itself, the fit runs over the sample index, so results are per sample and get
  // converted with dt below.
  if (itself) {
    const float* y = samples + function.FirstSample;
    if (kind == 105) RealLnY_LinReg(y, count, count, 0.0, slope, intercept, slopeError, interceptError, r2);
    else RealY_LinReg(y, count, count, slope, intercept, slopeError, interceptError, r2);
    // count is passed by reference to the fit, so it is read again here. Fewer than two points
    // give no line.
    if (count < 2) return NaN_LongMath;
    switch (kind) {
      // Slope per sample over dt is slope per X unit: 0.5 per sample with dt 0.001 gives 500.
      case 13: return dt != 0.0 ? slope / dt : NaN_LongMath;
      case 102: {
        // The fit's index 0 is FirstSample, and o is XStart in samples, so this carries the line
        // back to X = 0. For example, FirstSample 10, slope 2, intercept 5 and no XStart give 5 -
        // 2 * 10 = -15.
        const double o = trace->XStartUsed && dt != 0.0 ? trace->XStart / dt : 0.0;
        return intercept - slope * (function.FirstSample + o);
      }
      // Tau is |dt / slope|: a slope of -0.01 per sample with dt 0.001 gives 0.1.
      default: return slope != 0.0 ? std::fabs(dt / slope) : NaN_LongMath;
    }
  }
  const float* x = GetTraceData_Display(series, sweep, xTrace, true);
  if (x == nullptr) {
    WriteAlertLine_TermIO("Second trace not found!");
    return NaN_LongMath;
  }
  // The fit may use only indices that exist in both traces.
  const int32_t last = std::min(TracePoints_OnlineFit(trace), TracePoints_OnlineFit(xTrace)) - 1;
  if (kind == 105)
    RealLnXY_LinReg(x, samples, function.FirstSample, count, last, slope, intercept, slopeError, interceptError, r2);
  else
    RealXY_LinReg(x, samples, function.FirstSample, count, last, slope, intercept, slopeError, interceptError, r2);
  if (count < 2) return NaN_LongMath;
  switch (kind) {
    case 13: return slope;
    case 102: return intercept;
    default: return slope != 0.0 ? std::fabs(1.0 / slope) : NaN_LongMath;
  }
}

double Measure(FunctionRecord& function, SeriesRecord* series, SweepRecord* sweep, StimulationRecord* stimulation,
               TraceRecord* trace, StimChannelRecord* driving, int32_t segmentNumber, const float* samples,
               bool newSeries) {
  const uint8_t kind = function.Kind;
  const int32_t points = TracePoints_OnlineFit(trace);
  const double dt = trace->XInterval;
  // Reads the one sample nearest the time given by a settings value or the constant. The index is
  // round((x - XStart) / dt), so x = 0.0105 with dt 0.001 picks index 11. An index outside the
  // trace gives NaN, with FirstSample 0 and SampleCount 1.
  if (kind == 98) {
    function.SampleCount = 1;
    function.FirstSample = 0;
    if (newSeries) SetUnit(function, trace->YUnit);
    const double x = GetConstantValue_OnlineRun(function.SourceValue, function.Constant);
    if (!(dt > 0.0)) return NaN_LongMath;
    const double index = std::round((trace->XStartUsed ? x - trace->XStart : x) / dt);
    if (!(index >= 0.0 && index <= points - 1)) return NaN_LongMath;
    function.FirstSample = int32_t(index);
    return samples[function.FirstSample];
  }
  // The range goes into the record before dispatch because Regression and the fit helpers read
  // FirstSample and SampleCount from it.
  const Bounds b = GetTraceBounds(function, sweep, trace, stimulation, driving, segmentNumber);
  function.FirstSample = b.left;
  function.SampleCount = b.right - b.left + 1;
  const int32_t count = function.SampleCount;
  if (count < 1) return NaN_LongMath;
  const float* s = samples + b.left;
  const double level = GetConstantValue_OnlineRun(function.SourceValue, function.Constant);
  switch (kind) {
    // The unit is the driving channel's DAC unit, the trace's X unit or its Y unit, depending on
    // kind.
    case 7: case 8: case 9: case 14: case 53: case 75: case 76: case 103: case 104: {
      if (newSeries) {
        if (kind == 103 || kind == 104 || kind == 53) SetUnit(function, driving->DacUnit);
        else if (kind == 14 || kind == 75 || kind == 76) SetUnit(function, trace->XUnit);
        else SetUnit(function, trace->YUnit);
      }
      // The search helpers get the whole segment as well as the cursor range.
      const int32_t n = Round_LongMath(b.segmentPoints);
      if (IsAutoPeak(function)) {
        // The segment as far as the trace holds samples.
        const int32_t start = std::clamp(b.segmentStart, int32_t(0), points);
        return ComputeAutoPeak_OnlineFit(function, series, sweep, trace, stimulation, samples + start, start,
                                         std::min(n, points - start));
      }
      return MinMax_OnlineFit(function, series, sweep, trace, stimulation, s, b.segmentStart, n, b.left, b.right);
    }
    case 10:
      if (newSeries) SetUnit(function, trace->YUnit);
      return ComputeMean_OnlineFit(trace, s, count);
    case 11:
      if (newSeries) SetUnit(function, trace->YUnit, trace->XUnit);
      // The sum minus the baseline trapezoid, times dt, gives the area in Y unit times X unit.
      return dt * (Sum_VectorReal(s, count, true) - BaselineCorrectionForIntegral(s, count, function.Baseline));
    case 12: {
      if (newSeries) SetUnit(function, trace->YUnit, "^2");
      double mean = 0.0;
      return Variance_VectorReal(s, count, mean);
    }
    case 13: case 102: case 105:
      return Regression(function, series, sweep, trace, samples, newSeries);
    case 15:
      if (newSeries) SetUnit(function, trace->YUnit, trace->XUnit);
      return dt * (ComputeAnodicIntegral_OnlineFit(s, count) - BaselineCorrectionForIntegral(s, count, function.Baseline));
    case 16:
      if (newSeries) SetUnit(function, trace->YUnit, trace->XUnit);
      return dt * (ComputeCathodicIntegral_OnlineFit(s, count) + BaselineCorrectionForIntegral(s, count, function.Baseline));
    case 66:
      return ComputeThresholdAmpl_OnlineFit(function, stimulation, series, sweep, trace, function.RightOperand, 0.0, s,
                                            count, function.LeftOperand, b.left, function.Unit);
    case 77:
      return ComputeThresholdTime_OnlineFit(function, trace, level, s, count, function.LeftOperand, b.segmentStart,
                                            b.left);
    case 79:
      return ComputeThresholdAmpl_OnlineFit(function, stimulation, series, sweep, trace, function.RightOperand, level, s,
                                            count, function.LeftOperand, b.left, function.Unit);
    case 99:
      return ComputeThresholdCrossings_OnlineFit(level, s, count, function.LeftOperand, function.SearchDir);
    default:
      break;
  }
  // Kinds 84 to 95 share one fit. Their unit is Y per X, Y, or X, by kind.
  if (kind >= 84 && kind <= 95) {
    if (newSeries) {
      if (kind == 90 || kind == 93) {
        SetUnit(function, trace->YUnit, "/");
        Concat_Strings(function.Unit, ConstStringRef(trace->XUnit));
      } else if (kind == 84 || kind == 85 || kind == 87) {
        SetUnit(function, trace->YUnit);
      } else {
        SetUnit(function, trace->XUnit);
      }
    }
    return RiseTimeFit_OnlineFit(stimulation, sweep, trace, function);
  }
  return NaN_LongMath;
}

}  // namespace


// Value numbers 1 to 32 select Settings_Setup.Value[number - 1], so 3 reads Value[2]. Any other
// number, 0 included, returns the constant.
double GetConstantValue_OnlineRun(int32_t valueNumber, double constant) {
  return valueNumber >= 1 && valueNumber <= 32 ? Settings_Setup.Value[valueNumber - 1] : constant;
}

bool GetPointers_OnlineRun(const FunctionRecord& function, SweepRecord* sweep, StimulationRecord* stimulation,
                           TraceRecord*& trace, StimChannelRecord*& driving, StimChannelRecord*& recording,
                           StimSegmentRecord*& segment, int32_t& segmentNumber) {
  // Every output is reset first, so a failed lookup leaves nulls and segment number 0.
  trace = nullptr;
  driving = recording = nullptr;
  segment = nullptr;
  segmentNumber = 0;
  // A trace whose samples lie in the temporary data file (an average of a set
  // opened read-only) is measured like any other: its samples load from there.
  if (!TraceCountToTrace_Display(sweep, function.TraceCount, trace) || trace == nullptr) return false;
  driving = GetTraceDASource_StimDecode(trace, stimulation);
  recording = GetTraceADSource_StimDecode(trace, stimulation);
  if (driving == nullptr || recording == nullptr) return false;
  // The offsets come from the analysis file as they stand: summed in 64 bits,
  // an offset beyond any segment finds none.
  const int64_t number = UseYSegment_OnlineRun(function)
                             ? int64_t(recording->RelevantYSegment) + function.YSegmentOffset
                             : int64_t(recording->RelevantXSegment) + function.XSegmentOffset;
  // For example, relevant segment 2 with offset -1 gives segment 1, while offset -2 gives 0 and
  // the lookup fails.
  if (number < 1 || number > INT32_MAX) return false;
  segmentNumber = int32_t(number);
  segment = Segment_Stim(driving, segmentNumber);
  return segment != nullptr;
}

void EvaluateTrace_OnlineRun(FunctionRecord& function, SeriesRecord* series, SweepRecord* sweep,
                             StimulationRecord* stimulation) {
  double value = NaN_LongMath;
  TraceRecord* trace = nullptr;
  StimChannelRecord *driving = nullptr, *recording = nullptr;
  StimSegmentRecord* segment = nullptr;
  int32_t segmentNumber = 0;
  if (GetPointers_OnlineRun(function, sweep, stimulation, trace, driving, recording, segment, segmentNumber)) {
    if (const float* samples = GetTraceData_Display(series, sweep, trace, true); samples != nullptr)
      value = Measure(function, series, sweep, stimulation, trace, driving, segmentNumber, samples,
                      NewSeries_OnlineRun);
  }
  // Reached on every path, so a failed lookup still stores NaN in this function's result slot and
  // target value.
  PutInMatrix_OnlineRun(function, value, false, ConstStringRef(function.AutoName), ConstStringRef(function.Unit));
}

void GetParametricPointsAndOffsets_OnlineRun(SeriesRecord*, SweepRecord* sweep, StimulationRecord* stimulation) {
  // Functions are numbered from 1, and the loop ends at the first number that has no function.
  for (int32_t n = 1;; ++n) {
    FunctionRecord* function = nullptr;
    if (!GetFunction_OnlineFill(n, function)) break;
    if (!IsExportable_ParametricPlot(function)) continue;
    TraceRecord* trace = nullptr;
    StimChannelRecord *driving = nullptr, *recording = nullptr;
    StimSegmentRecord* segment = nullptr;
    int32_t segmentNumber = 0;
    if (!GetPointers_OnlineRun(*function, sweep, stimulation, trace, driving, recording, segment, segmentNumber))
      continue;
    const Bounds b = GetTraceBounds(*function, sweep, trace, stimulation, driving, segmentNumber);
    // Only the range is computed here, not a measurement, so parametric export can use FirstSample
    // and SampleCount.
    function->FirstSample = b.left;
    function->SampleCount = b.right - b.left + 1;
  }
}
