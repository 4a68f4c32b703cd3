/*
 * Takes the online analysis measurements on one trace's samples and gives NaN_LongMath whenever a
 * measurement cannot be taken. Extremum kinds go through MinMax_OnlineFit, which may subtract a
 * straight baseline, finds the sample extreme and refines it with a least-squares cubic.
 * ComputeAutoPeak_OnlineFit instead finds the peak from a Gaussian-filtered slope and writes the
 * function's bounds. Both map the position they find to a value, a time or a second trace's value
 * through the helpers in namespace onlinefit. The baseline correction and the peak search both
 * write into the single scratch vector of State_StimBase, so data held there lasts only until the
 * next Scratch user.
 */
#include "analysis/OnlineFit.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "acquisition/Continuous.h"
#include "analysis/OnlineBase.h"
#include "analysis/OnlineFitInternal.h"
#include "datafiles/DataFile.h"
#include "datafiles/Pulsed.h"
#include "display/CursorUt.h"
#include "display/Display.h"
#include "runtime/Filter.h"
#include "runtime/LongMath.h"
#include "runtime/PolynomialFit.h"
#include "runtime/TermIO.h"
#include "runtime/VectorReal.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "storage/ProbeSelector.h"
#include "storage/StimBase.h"

namespace {

// The default solution list never finds an entry, so SolutionToValue_OnlineFit falls back to the
// values stored with the trace.
bool NoSolutionList(int32_t, double&) { return false; }

// Kinds 9, 75 and 103 take the minimum and kinds 8, 76 and 104 the maximum; kinds 7, 14 and 53
// form the "Extr" group.
bool IsMinGroup(uint8_t kind) { return kind == 9 || kind == 75 || kind == 103; }
bool IsMaxGroup(uint8_t kind) { return kind == 8 || kind == 76 || kind == 104; }
// The kinds that read their value from a second trace, whose number is in RightOperand.
bool IsSecondTraceKind(uint8_t kind) { return kind == 53 || kind == 103 || kind == 104; }

// The minimum group takes the minimum, the maximum group the maximum, the
// "Extr" group the one of larger magnitude (the maximum on a tie).
bool TakesMinimum(uint8_t kind, double min, double max) {
  if (IsMinGroup(kind)) return true;
  if (IsMaxGroup(kind)) return false;
  // Example for the "Extr" group: min -3 with max 2 takes the minimum, while min -3 with max 3
  // takes the maximum.
  return std::fabs(min) > std::fabs(max);
}

// Mean of the finite values among n samples; NaN when none is.
double FiniteMean(const float* s, int32_t n) {
  double sum = 0.0;
  int32_t used = 0;
  for (int32_t j = 0; j < n; ++j) {
    const double v = s[j];
    if (IsValidNumber_LongMath(v)) {
      sum += v;
      ++used;
    }
  }
  return used > 0 ? sum / used : NaN_LongMath;
}

struct Extremum {
  double value;
  // A fractional sample index counted from the start of the searched samples.
  double position;
};

// Horner form; u counts samples from lo, the first fitted sample.
double Cubic(const double (&a)[4], double u) { return a[0] + u * (a[1] + u * (a[2] + u * a[3])); }

// The sample extreme of the range, refined by a least-squares cubic through
// up to 81 samples around it unless noFit is set.
Extremum ComputeExtrema(uint8_t kind, bool noFit, const float* s, int32_t n, int32_t count) {
  double min = 0.0, max = 0.0;
  int32_t minIndex = 0, maxIndex = 0;
  // Gives the extremes of the count samples and their indices; n, the segment length, only sizes
  // the fit window.
  Limits_VectorReal(s, count, min, max, minIndex, maxIndex, true);
  const bool takeMin = TakesMinimum(kind, min, max);
  const int32_t i = takeMin ? minIndex : maxIndex;
  const double sampleValue = s[i];
  if (noFit) return {sampleValue, double(i)};
  // The half-width comes from the segment: n = 1000 gives 50, clamped to 40, and n = 60 gives 3,
  // raised to 5. The window then runs from i - h to i + h, cut at both ends of the range.
  int32_t h = n / 20;
  if (h > count) h = count;
  h = std::clamp(h, 5, 40);
  const int32_t lo = std::max(0, i - h);
  const int32_t hi = i + h < count ? i + h : count - 1;
  const int32_t m = hi - lo + 1;
  // A range of one or two samples leaves no curve to fit, so the sample extreme stands.
  if (m <= 2) return {sampleValue, double(i)};
  // If the fit fails, the whole result is NaN.
  double a[4] = {0.0, 0.0, 0.0, 0.0};
  // Three samples carry no unique cubic; the parabola through them is the
  // exact fit the refinement below then treats as such.
  if (!DoFit_PolynomialFit(s + lo, m, m == 3 ? 2 : 3, a)) return {NaN_LongMath, 0.0};
  // Coefficients smaller than this share of the data's span count as zero, which selects the
  // straight-line or parabola case; for a flat range e is 0, so only exact zeros count.
  const double e = 1e-15 * std::fabs(max - min);
  // L is the offset of the last fitted sample and yL the fit's value there.
  const double L = hi - lo;
  const double yL = Cubic(a, L);
  double refMin = 0.0, refMax = 0.0, posMin = 0.0, posMax = 0.0;
  if (std::fabs(a[2]) < e && std::fabs(a[3]) < e) {
    // A straight line has its extremes at the two ends of the window.
    if (a[1] > 0.0) {
      refMin = a[0], posMin = lo, refMax = a[0] + a[1] * L, posMax = hi;
    } else {
      refMax = a[0], posMax = lo, refMin = a[0] + a[1] * L, posMin = hi;
    }
  } else if (std::fabs(a[3]) < e) {
    // The vertex of the parabola, clamped into the window; the other extreme is whichever end
    // point is further from it in value.
    const double v = std::clamp(lo - a[1] / (2.0 * a[2]), double(lo), double(hi));
    const double d = v - lo;
    const double vertex = a[0] + a[1] * d + a[2] * d * d;
    if (a[2] < 0.0) {
      refMax = vertex, posMax = v;
      if (a[0] > yL) refMin = yL, posMin = hi;
      else refMin = a[0], posMin = lo;
    } else {
      refMin = vertex, posMin = v;
      if (yL > a[0]) refMax = yL, posMax = hi;
      else refMax = a[0], posMax = lo;
    }
  } else {
    // A, B and C are the coefficients of the cubic's derivative A u² + B u + C, and D is its
    // discriminant.
    const double A = 3.0 * a[3], B = 2.0 * a[2], C = a[1];
    const double D = B * B - 4.0 * A * C;
    // With no two distinct roots the cubic is monotonic (rising for a[3] >= 0), so its extremes
    // lie at the ends of the window.
    if (D <= 0.0) {
      if (a[3] >= 0.0) {
        refMin = a[0], posMin = lo, refMax = yL, posMax = hi;
      } else {
        refMax = a[0], posMax = lo, refMin = yL, posMin = hi;
      }
    } else {
      const double sq = std::sqrt(D);
      // For either sign of A, u1 is the local minimum and u2 the local maximum, because the
      // derivative turns from negative to positive at u1.
      const double u1 = -B / (2.0 * A) + sq / (2.0 * A);
      const double u2 = -B / (2.0 * A) - sq / (2.0 * A);
      // A turning point outside 0 .. L is replaced by the lower end value for the minimum, or the
      // higher end value for the maximum.
      if (lo + u1 >= lo && lo + u1 <= hi) refMin = Cubic(a, u1), posMin = lo + u1;
      else if (yL > a[0]) refMin = a[0], posMin = lo;
      else refMin = yL, posMin = hi;
      if (lo + u2 >= lo && lo + u2 <= hi) refMax = Cubic(a, u2), posMax = lo + u2;
      else if (a[0] > yL) refMax = a[0], posMax = lo;
      else refMax = yL, posMax = hi;
    }
  }
  // The refined pair is chosen by the same rule, so the "Extr" group compares the refined
  // magnitudes.
  if (TakesMinimum(kind, refMin, refMax)) return {refMin, posMin};
  return {refMax, posMax};
}

// The range less the straight line through the means of its first and last
// few samples, in the scratch vector; NIL when the scratch is too small.
const float* MakeBaselineCorrectedTrace(const float* s, int32_t c) {
  float* out = onlinefit::Scratch(c);
  if (out == nullptr) return nullptr;
  const int32_t k = c > 99 ? 5 : (c > 49 ? 3 : 1);
  const double m1 = FiniteMean(s, k);
  const double m2 = FiniteMean(s + c - k, k);
  const double step = (m2 - m1) / double(c - 1);
  for (int32_t j = 0; j < c; ++j) out[j] = float(double(s[j]) - (m1 + step * j));
  return out;
}

}  // namespace

// The solution base replaces this hook; SolutionToValue_OnlineFit calls whatever function is
// installed.
bool (*Hook_GetDataEntry_SolFile)(int32_t number, double& value) = NoSolutionList;

// ---- Shared look-ups ----

namespace onlinefit {

// NIL gives 0, so any time or ResultX taken from a missing trace comes out as 0.
double Interval(const TraceRecord* trace) { return trace != nullptr ? trace->XInterval : 0.0; }

bool IsExtremumKind(uint8_t kind) {
  return kind == 7 || kind == 8 || kind == 9 || kind == 14 || kind == 53 || kind == 75 || kind == 76 || kind == 103 ||
         kind == 104;
}

// Every call hands out the same buffer, whose size is in bytes, so 4 bytes per float are checked.
// A negative count or a buffer that is too small gives NIL.
float* Scratch(int64_t count) {
  if (count < 0 || State_StimBase.ScratchVector == nullptr || count * 4 > int64_t(State_StimBase.ScratchSize))
    return nullptr;
  return static_cast<float*>(State_StimBase.ScratchVector);
}

double OffsetFromLeftCursorToTime(const TraceRecord* trace, int32_t left, int32_t segmentStart, double x) {
  double t = Interval(trace) * (double(left - segmentStart) + x);
  if (trace != nullptr && trace->XStartUsed) t += trace->XStart;
  return t;
}

// The outputs are reset first, so on failure data is NIL, points is 0 and mapped is NaN. Positions
// map by time: trace offset 0, interval 0.0001 and x 10 give t = 0.001, which on a second trace
// with offset 0 and interval 0.0002 is index 5.
bool GetVoltageTrace(SeriesRecord* series, SweepRecord* sweep, const TraceRecord* trace, int32_t secondTrace,
                     double x, const float*& data, int32_t& points, double& mapped, TraceRecord** found) {
  data = nullptr;
  points = 0;
  mapped = NaN_LongMath;
  TraceRecord* second = nullptr;
  if (trace == nullptr || !TraceCountToTrace_Display(sweep, secondTrace, second) || second == nullptr) return false;
  data = GetTraceData_Display(series, sweep, second, true);
  if (data == nullptr || !(second->XInterval > 0.0)) return false;
  points = TracePoints_OnlineFit(second);
  const double t = trace->TimeOffset + trace->XInterval * x;
  mapped = (t - second->TimeOffset) / second->XInterval;
  if (found != nullptr) *found = second;
  return true;
}

double IndexToAmplitude(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace, StimulationRecord* stimulation,
                        double x, int32_t secondTrace, int32_t width, StringRef unit) {
  if (secondTrace >= 1) {
    const float* s = nullptr;
    int32_t n = 0;
    double xs = 0.0;
    TraceRecord* second = nullptr;
    if (!GetVoltageTrace(series, sweep, trace, secondTrace, x, s, n, xs, &second)) return NaN_LongMath;
    Assign_Strings(unit, ConstStringRef(second->YUnit));
    // Positions outside the second trace's samples have no value.
    if (!(xs >= 0.0) || xs > double(n - 1)) return NaN_LongMath;
    const int32_t i = int32_t(xs);
    const double frac = xs - i;
    // h is the half-width of a centred window: width 5 gives h = 2, so y0 averages samples i - 2
    // .. i + 2 and y1 averages samples i - 1 .. i + 3.
    const int32_t h = (width - 1) / 2;
    double y0 = 0.0, y1 = 0.0;
    // Without room on the left, the window falls back to single samples.
    if (width <= 1 || h > i) {
      y0 = s[i];
      // The last sample itself has a value, but any fraction beyond it does not.
      if (i + 1 >= n) return frac == 0.0 ? y0 : NaN_LongMath;
      y1 = s[i + 1];
    } else {
      const int32_t from = i - h;
      if (from + width > n) return NaN_LongMath;
      y0 = FiniteMean(s + from, width);
      if (from + width + 1 > n) return frac == 0.0 ? y0 : NaN_LongMath;
      y1 = FiniteMean(s + from + 1, width);
    }
    // Linear interpolation between the two values, by the fractional part of the position.
    return y0 + (y1 - y0) * frac;
  }
  // Without a second trace, the value comes from the stimulus at the truncated index, or from an
  // imaging trace's wavelength.
  const int32_t sweepCount = sweep != nullptr ? sweep->SweepCount : 1;
  if (Hook_IsImagingTrace_Photometry(trace))
    return Hook_ImagingTraceWavelength_Photometry(trace, sweepCount, stimulation);
  double value = NaN_LongMath;
  if (!IndexToAmplitude_StimDecode(trace, stimulation, sweepCount, Trunc_LongMath(x), value, unit))
    return NaN_LongMath;
  return value;
}

}  // namespace onlinefit

int32_t TracePoints_OnlineFit(const TraceRecord* trace) {
  if (trace == nullptr) return 0;
  // A negative point count counts as 0; LoadedPoints cuts the count only when it is 0 or more.
  int32_t n = std::max(0, trace->DataPoints);
  if (trace->LoadedPoints >= 0 && trace->LoadedPoints < n) n = trace->LoadedPoints;
  return n;
}

double ComputeMean_OnlineFit(TraceRecord*, const float* samples, int32_t count) {
  if (samples == nullptr || count < 1) return NaN_LongMath;
  return Mean_VectorReal(samples, count, true);
}

double ComputeAnodicIntegral_OnlineFit(const float* samples, int32_t count) {
  if (samples == nullptr) return 0.0;
  double sum = 0.0;
  // A plain sum in the samples' units, not multiplied by the sample interval; a count of 0 or less
  // gives 0.
  for (int32_t j = 0; j < count; ++j) sum += samples[j] > 0.0f ? double(samples[j]) : 0.0;
  return sum;
}

double ComputeCathodicIntegral_OnlineFit(const float* samples, int32_t count) {
  if (samples == nullptr) return 0.0;
  double sum = 0.0;
  for (int32_t j = 0; j < count; ++j) sum -= samples[j] < 0.0f ? double(samples[j]) : 0.0;
  return sum;
}

double SegmentAmplitude_OnlineFit(SweepRecord* sweep, TraceRecord* trace, StimulationRecord* stimulation,
                                  StimSegmentRecord* segment) {
  StimChannelRecord* channel = nullptr;
  double holding = 0.0;
  if (IsOnlineAnalysis_OnlineBase) {
    channel = GetTraceDASource_StimDecode(trace, stimulation);
    // The channel's holding is saved, adjusted by FixupHolding_ProbeSelector for the decoding, and
    // restored once the amplitude is taken.
    if (channel != nullptr) {
      holding = channel->Holding;
      FixupHolding_ProbeSelector(reinterpret_cast<TreeNodeHeader*>(trace), stimulation, channel);
    }
  }
  double amplitude;
  if (Hook_IsImagingTrace_Photometry(trace))
    amplitude = Hook_ImagingTraceWavelength_Photometry(trace, sweep != nullptr ? sweep->SweepCount : 1, stimulation);
  else
    amplitude = SegmentAmplitude_StimDecode(sweep, trace, stimulation, segment);
  if (channel != nullptr) channel->Holding = holding;
  return amplitude;
}

double SolutionToValue_OnlineFit(TraceRecord* trace, bool internal) {
  if (trace == nullptr) return NaN_LongMath;
  double value = 0.0;
  // The list's value for the solution number wins over the value stored with the trace.
  if (Hook_GetDataEntry_SolFile(internal ? trace->InternalSolution : trace->ExternalSolution, value)) return value;
  return internal ? trace->InternalSolutionValue : trace->ExternalSolutionValue;
}

double MinMax_OnlineFit(FunctionRecord& function, SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace,
                        StimulationRecord* stimulation, const float* samples, int32_t segmentStart,
                        int32_t segmentLength, int32_t left, int32_t right) {
  // The range holds right - left + 1 samples; right below left gives NaN.
  const int32_t count = right - left + 1;
  if (samples == nullptr || count < 1) return NaN_LongMath;
  const uint8_t kind = function.Kind;
  const float* s = samples;
  // Only extremum kinds with a baseline set and at least two samples are corrected, and the
  // corrected samples live in the scratch vector.
  if (onlinefit::IsExtremumKind(kind) && function.Baseline != 0 && count >= 2) {
    s = MakeBaselineCorrectedTrace(samples, count);
    if (s == nullptr) return NaN_LongMath;
  }
  const Extremum e = ComputeExtrema(kind, function.NoFit, s, segmentLength, count);
  // ResultX is the extreme's time from sample left, without the trace's X start.
  function.ResultX = e.position * onlinefit::Interval(trace);
  switch (kind) {
    case 7:
    case 8:
    case 9:
      return e.value;
    case 14:
    case 75:
    case 76:
      // Times count from the segment start: left - segmentStart plus the fractional position.
      return onlinefit::OffsetFromLeftCursorToTime(trace, left, segmentStart, e.position);
    case 53:
    case 103:
    case 104: {
      // The unit is written here and not passed on.
      char unit[8] = "";
      return onlinefit::IndexToAmplitude(series, sweep, trace, stimulation, left + e.position, function.RightOperand,
                                         1, unit);
    }
    default:
      return NaN_LongMath;
  }
}

double ComputeAutoPeak_OnlineFit(FunctionRecord& function, SeriesRecord* series, SweepRecord* sweep,
                                 TraceRecord* trace, StimulationRecord* stimulation, const float* samples,
                                 int32_t segmentStart, int32_t segmentLength) {
  const int32_t n = segmentLength;
  if (samples == nullptr || n <= 3) return NaN_LongMath;
  const uint8_t kind = function.Kind;
  // Window width: n = 200 gives 21 samples, and n = 1000 gives 101, cut to 51.
  const int32_t w = std::clamp(n / 10 + 1, 1, 51);
  const int32_t c = IsSecondTraceKind(kind) ? function.RightOperand : 0;
  // Reference values at the segment's start and end: the "Extr" group takes
  // its sign from them; a failed look-up fails every kind.
  double reference[2] = {0.0, 0.0};
  // The two windows are the first and the last w samples of the segment.
  const int32_t positions[2] = {0, n - w};
  for (int32_t r = 0; r < 2; ++r) {
    if (c >= 1) {
      const float* s2 = nullptr;
      int32_t n2 = 0;
      double xs = 0.0;
      if (!onlinefit::GetVoltageTrace(series, sweep, trace, c, double(segmentStart + positions[r]), s2, n2, xs,
                                      nullptr))
        return NaN_LongMath;
      // The mapped index truncated: a second trace whose first point stands
      // up to one point later (a mean's point sits in the middle of what it
      // averages) is read from that first point.
      const int32_t from = Trunc_LongMath(xs);
      // The window must start after index -1 and fit inside the second trace.
      if (!(xs > -1.0) || from + w > n2) return NaN_LongMath;
      reference[r] = Mean_VectorReal(s2 + from, w, false);
    } else {
      char unit[8] = "";
      reference[r] = onlinefit::IndexToAmplitude(series, sweep, trace, stimulation,
                                                 double(segmentStart + positions[r]), 0, w, unit);
      if (!IsValidNumber_LongMath(reference[r])) return NaN_LongMath;
    }
  }
  // negative turns the search toward a downward peak: always for the minimum group, never for the
  // maximum group, and for the "Extr" group when the segment starts higher than it ends.
  const bool negative = IsMinGroup(kind) || (!IsMaxGroup(kind) && reference[0] > reference[1]);
  const double dt = onlinefit::Interval(trace);
  double corner = 10.0 * dt;
  // The filter's length m, for a corner of ten sample intervals, sizes the scratch at 2(n + m)
  // floats.
  const int32_t m = SetGaussFilter_Filter(corner, 0.0, false);
  float* scratch = onlinefit::Scratch(2 * (int64_t(n) + m));
  if (scratch == nullptr) {
    WriteAlertLine_TermIO("Auto Peak: data exceed allocated scratch memory.");
    return NaN_LongMath;
  }
  // The filter pads its copy at the scratch's start (n + 2m values); the
  // filtered samples go behind it. A filter longer than the segment has no
  // defined result.
  if (m < 1 || m > n) return NaN_LongMath;
  float* f = scratch + n + 2 * m;
  if (!ApplyFilterToBuffer_DataFile(samples, f, n, corner)) return NaN_LongMath;
  float* d = f;
  // The oriented slope is written over the filtered samples in place; each step reads f[j + 1]
  // before that sample is overwritten. Either way, the rising side of the peak has a positive
  // slope.
  for (int32_t j = 0; j < n - 1; ++j) d[j] = negative ? f[j] - f[j + 1] : f[j + 1] - f[j];
  // Steepest rise: the scan stops once the slope has stayed below 99 % of
  // the steepest for more than two samples.
  double top = -DBL_MAX;
  int32_t counter = 0, jr = 0;
  bool stopped = false;
  // Trace: a new steepest slope resets counter to 1; the first and second later slopes below 99 %
  // raise it to 2 and 3, and the third stops the scan. Slopes between 99 % and the top neither
  // count nor reset it.
  for (int32_t j = 0; j <= n - 2 && !stopped; ++j) {
    if (d[j] > top) {
      top = d[j];
      counter = 1;
      jr = j;
    } else if (d[j] < 0.99 * top) {
      if (counter > 2) stopped = true;
      else ++counter;
    }
  }
  // Without a stop, or without any rising slope, there is no peak.
  if (!stopped || top <= 0.0) return NaN_LongMath;
  int32_t p = -1;
  // p, the peak, is the first sample after the steepest rise whose step from the previous sample
  // is not upward.
  for (int32_t k = jr + 1; k <= n - 2; ++k)
    if (d[k - 1] <= 0.0f) {
      p = k;
      break;
    }
  if (p < 0) return NaN_LongMath;
  double low = 0.0;
  int32_t jf = 0;
  counter = 0;
  stopped = false;
  // Finds the steepest fall after the peak in the same way. Because low starts at 0, only falling
  // slopes count, so a segment that never falls again gives NaN.
  for (int32_t k = p + 1; k <= n - 2 && !stopped; ++k) {
    const double v = d[k - 1];
    if (v < low) {
      low = v;
      counter = 1;
      jf = k;
    } else if (v > 0.99 * low && v < 0.0) {
      if (counter > 2) stopped = true;
      else ++counter;
    }
  }
  if (!stopped) return NaN_LongMath;
  // Bounds are stored as shares of the segment: jr = 120 with n = 1000 gives 0.12.
  function.LeftBound = double(jr) / n;
  function.RightBound = double(jf) / n;
  // Only the function shown in the dialog updates its bound fields there.
  if (&function == OnlineFunction_OnlineBase) Hook_UpdateBounds_OnlineDialog();
  switch (kind) {
    case 53:
    case 103:
    case 104: {
      char unit[8] = "";
      return onlinefit::IndexToAmplitude(series, sweep, trace, stimulation, double(segmentStart + p), c, w, unit);
    }
    case 7:
    case 8:
    case 9: {
      // The window is kept inside the segment.
      int32_t from = p - w + 2;
      // Example: w = 21 and p = 100 give the window 81 .. 101. A peak within w / 2 of the start
      // uses samples 0 .. w - 1, and a peak within w of the end uses the last w samples.
      if (w / 2 >= p) from = 0;
      else if (p >= n - w) from = n - w;
      from = std::clamp(from, 0, n - w);
      return Mean_VectorReal(samples + from, w, false);
    }
    case 14:
    case 75:
    case 76: {
      // Time of the peak from the segment start, plus X start when it is used.
      double t = dt * p;
      if (trace != nullptr && trace->XStartUsed) t += trace->XStart;
      return t;
    }
    default:
      return NaN_LongMath;
  }
}
