/*
 * Computes threshold-crossing positions and counts, rise and decay measurements around a stimulus
 * segment's peak, and per-sample trace equations. FindThresholdCrossingIndex is shared by the
 * crossing counter and by the threshold time and amplitude look-ups, which then convert its
 * fractional sample index through the shared internal helpers. RiseTimeFit_OnlineFit takes its
 * baseline from the stimulus segment before the analysed one, subtracts it into the scratch
 * vector, and measures levels relative to the baseline-corrected peak. Trace equations run the
 * parser once per sample, with TraceExtension supplying the running X, Y, integral Q, slope DT and
 * index, and reading other traces or buffers through tr[] and tb[].
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "acquisition/TraceBuffer.h"
#include "analysis/OnlineBase.h"
#include "analysis/OnlineFit.h"
#include "analysis/OnlineFitInternal.h"
#include "datafiles/Pulsed.h"
#include "runtime/LongMath.h"
#include "runtime/Parser.h"
#include "runtime/VectorReal.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "stimulus/StimGen.h"

namespace {

// ---- Threshold crossings ----

// Means of width-sample windows over the range, non-finite samples skipped.
struct Windows {
  // First sample of the analysed range; window i covers s[i] to s[i + width - 1].
  const float* s;
  int32_t width;
  // The mean of window i, or NaN when every sample in it is non-finite; only the samples that are
  // finite are counted in the divisor.
  double Mean(int32_t i) const {
    if (width == 1) {
      const double v = s[i];
      return IsValidNumber_LongMath(v) ? v : NaN_LongMath;
    }
    double sum = 0.0;
    int32_t used = 0;
    for (int32_t j = i; j < i + width; ++j) {
      const double v = s[j];
      if (IsValidNumber_LongMath(v)) {
        sum += v;
        ++used;
      }
    }
    return used > 0 ? sum / used : NaN_LongMath;
  }
};

// Position of the first crossing (not counting) or the number of crossings
// (counting). Not found: -1 when no window differs from the threshold, c + 1
// when nothing crosses; counting: the count.
double FindThresholdCrossingIndex(double T, const float* s, int32_t c, int32_t w, bool counting, uint8_t direction) {
  // last is the start of the final full window: with c = 10 and w = 3, windows start at 0 to 7.
  w = std::max(w, int32_t(1));
  const int32_t last = c - w;
  const Windows M{s, w};
  int32_t i = 0;
  // A NaN mean counts as different from the threshold.
  while (i <= last && M.Mean(i) == T) ++i;
  // Every window equals the threshold, so there is no side to cross from.
  if (i > last) return counting ? 0.0 : -1.0;
  double prev = M.Mean(i);
  bool up, armed;
  // Direction 0 searches away from the side the first differing window is on; 1 first waits for a
  // value at or below T and then searches upward; 2 does the reverse. Any other direction gives
  // -1, even when counting.
  switch (direction) {
    case 0: up = T > prev, armed = false; break;
    case 1: up = true, armed = true; break;
    case 2: up = false, armed = true; break;
    default: return -1.0;
  }
  // A NaN mean fails both comparisons, so it never passes and the scan steps over it.
  const auto passes = [&](double m) {
    if (armed) return up ? m <= T : m >= T;
    return up ? m >= T : m <= T;
  };
  double count = 0.0;
  // Coarse striding is used only for wide windows over long ranges, for example w = 4 and c > 40.
  const bool coarse = w > 1 && 10 * w < c;
  for (;;) {
    if (coarse) {
      // Strides of w, then one stride back, never before the stage's first
      // window (the range's first sample at the start).
      const int32_t stageStart = i;
      double m = 0.0;
      while (i <= last && !passes(m = M.Mean(i))) {
        prev = m;
        i += w;
      }
      // Stepping back one stride lets the sample-by-sample scan find the exact window inside the
      // stride where the test first passed.
      i = std::max(stageStart, i - w);
    }
    double m = 0.0;
    while (i <= last && !passes(m = M.Mean(i))) {
      prev = m;
      ++i;
    }
    // Nothing left to pass: counting reports the crossings seen, a position search reports c + 1,
    // which the callers reject as out of range.
    if (i > last) break;
    if (armed) {
      // The signal has reached the start side: now look for the crossing.
      armed = false;
      prev = m;
      ++i;
      continue;
    }
    if (!counting) {
      const double denominator = m - prev;
      if (denominator == 0.0 || !IsValidNumber_LongMath(denominator)) return NaN_LongMath;
      // Linear interpolation back from window i towards window i - 1, shifted to the window
      // centre. With w = 1, prev = 0, m = 2 and T = 1 at i = 10, the result is 10 - 1/2 = 9.5.
      return double(w / 2 + i) - (m - T) / denominator;
    }
    // Direction 0 counts every crossing; 1 counts only upward and 2 only downward ones. Flipping
    // up makes the next stage look for the return crossing.
    if (direction == 0 || (direction == 1 && up) || (direction == 2 && !up)) count += 1.0;
    up = !up;
    prev = m;
    ++i;
  }
  return counting ? count : double(c + 1);
}

// ---- Action potentials ----

// Time of the crossing of level L between samples i - 1 and i; 0 at i = 0.
double CrossingTime(const float* q, int32_t i, double L, double dt) {
  // With q[i - 1] = 1, q[i] = 3, L = 2 and i = 5, the result is dt * (4 + 0.5) = 4.5 dt.
  if (i == 0) return 0.0;
  const double denominator = double(q[i]) - double(q[i - 1]);
  if (denominator == 0.0) return NaN_LongMath;
  return dt * ((i - 1) + (L - q[i - 1]) / denominator);
}

// Start sample and duration in seconds of stimulus segment segment (1-based); FALSE, leaving both
// zero, when that segment does not exist. Without a sweep, the duration is worked out for sweep
// count 1.
bool SegmentTimes(SweepRecord* sweep, StimulationRecord* stimulation, StimChannelRecord* channel, double dt,
                  int32_t segment, int32_t& start, double& seconds) {
  start = 0;
  seconds = 0.0;
  if (segment < 1 || Segment_Stim(channel, segment) == nullptr) return false;
  SegmentLength_StimDecode(sweep != nullptr ? sweep->SweepCount : 1, stimulation, channel, dt, segment, start, seconds);
  return true;
}

// ---- Trace equation ----

// The trace variables of an equation evaluated sample by sample; every other
// name goes to the program's extension.
struct EquationArgs {
  // Sweep whose traces the resolver reads for tr[n]; NIL when only checking.
  SweepRecord* traceSource;
  OperandResolver_TraceMath resolver;
  // x is the current X value, y the input sample, Q the trapezoid integral so far and dt the slope
  // from the previous sample.
  double x, y, Q, dt;
  int32_t index;
};

// "<before><n><after>" into errorText; FALSE. The number is written only
// when the message is: a trace equation reads tr[] and tb[] at every sample.
bool NumberedError(StringRef errorText, ConstStringRef before, int32_t n, ConstStringRef after) {
  char number[16];
  std::snprintf(number, sizeof number, "%d", n);
  Assign_Strings(errorText, before);
  Concat_Strings(errorText, number);
  Concat_Strings(errorText, after);
  return false;
}

// Called by the parser: while scanning it reports whether a name is a value or takes a bracket
// index; afterwards it evaluates tr[] and tb[] with the rounded bracket argument.
bool TraceExtension(bool scanning, ConstStringRef name, ConstStringRef text, int32_t& position, double argument,
                    bool& isValue, double& value, StringRef errorText, void* data) {
  const auto& args = *static_cast<const EquationArgs*>(data);
  const int32_t length = Length_Strings(name);
  const char c0 = length > 0 ? name.Chars[0] : '\0';
  const char c1 = length > 1 ? name.Chars[1] : '\0';
  if (scanning) {
    if (length == 1) {
      switch (c0) {
        case 'Y': isValue = true, value = args.y; return true;
        case 'X': isValue = true, value = args.x; return true;
        case 'Q': isValue = true, value = args.Q; return true;
        case 'I': isValue = true, value = args.index; return true;
        default: break;
      }
    } else if (length == 2 && c0 == 'D' && c1 == 'T') {
      isValue = true, value = args.dt;
      return true;
    } else if (length == 2 && c0 == 'T' && (c1 == 'R' || c1 == 'B')) {
      isValue = false;  // takes the bracket's index
      return true;
    }
  } else if (length == 2 && c0 == 'T' && (c1 == 'R' || c1 == 'B')) {
    const int32_t n = Round_LongMath(argument);
    isValue = true;
    value = 0.0;
    if (c1 == 'B') {
      // tb[] accepts buffers 1 to 4; a negative index means a check run, so the result is 0
      // without touching the buffer.
      if (n < 1 || n > 4) return Assign_Strings(errorText, "Incorrect function index"), false;
      if (args.index < 0) return true;
      if (Trace_TraceBuffer(n - 1) == nullptr) return NumberedError(errorText, "Buffer-", n, " not found");
      if (args.index >= Current_TraceBuffer[n - 1].points)
        return NumberedError(errorText, "Data index of buffer-", n, " overflow");
      value = static_cast<const float*>(BufferInstance_TraceBuffer[n - 1])[args.index];
      return true;
    }
    // tr[] accepts traces 1 to 32. points enters the resolver as the count needed to reach this
    // index, and comes back as the count it found.
    if (n < 1 || n > 32) return Assign_Strings(errorText, "Incorrect function index"), false;
    if (args.index < 0 || args.traceSource == nullptr || args.resolver == nullptr) return true;
    TraceRecord* trace = nullptr;
    float* samples = nullptr;
    int32_t points = args.index + 1;
    if (!args.resolver(n, args.traceSource, trace, samples, points, errorText)) return false;
    if (samples == nullptr) return NumberedError(errorText, "Data of trace-", n, " not found");
    if (args.index >= points) return NumberedError(errorText, "Overflow of data index of trace-", n, "");
    value = samples[args.index];
    return true;
  }
  // Names not handled here, and any tr/tb while scanning that fall through, go to the program's
  // extension without this call's data.
  return Hook_ParserExtension_ParserProcs(scanning, name, text, position, argument, isValue, value, errorText,
                                          nullptr);
}

// Hook target: clears the message before computing, so a stale error never survives a successful
// run.
void TraceEquationForTraceMath(SweepRecord* sweep, double xStart, double xInterval, int32_t points, int32_t first,
                               float* data, ConstStringRef equation, OperandResolver_TraceMath resolver,
                               StringRef message) {
  Clear_Strings(message);
  ComputeTraceEquation_OnlineFit(sweep, xStart, xInterval, points, first, data, equation, resolver, message);
}

}  // namespace

double ComputeThresholdCrossings_OnlineFit(double threshold, const float* samples, int32_t count, int32_t width,
                                           uint8_t direction) {
  // No samples means no crossings.
  if (samples == nullptr || count < 1) return 0.0;
  return FindThresholdCrossingIndex(threshold, samples, count, width, true, direction);
}

double ComputeThresholdTime_OnlineFit(FunctionRecord& function, TraceRecord* trace, double threshold,
                                      const float* samples, int32_t count, int32_t width, int32_t segmentStart,
                                      int32_t left) {
  if (samples == nullptr || count < 1) return NaN_LongMath;
  const double x = FindThresholdCrossingIndex(threshold, samples, count, width, false, function.SearchDir);
  // This rejects -1 (all equal), c + 1 (not found), NaN and position 0.
  if (!(x > 0.0 && x <= count)) return NaN_LongMath;
  function.ResultX = x * onlinefit::Interval(trace);
  return onlinefit::OffsetFromLeftCursorToTime(trace, left, segmentStart, x);
}

double ComputeThresholdAmpl_OnlineFit(FunctionRecord& function, StimulationRecord* stimulation, SeriesRecord* series,
                                      SweepRecord* sweep, TraceRecord* trace, int32_t secondTrace, double threshold,
                                      const float* samples, int32_t count, int32_t width, int32_t left,
                                      StringRef unit) {
  if (samples == nullptr || count < 1) return NaN_LongMath;
  const double x = FindThresholdCrossingIndex(threshold, samples, count, width, false, function.SearchDir);
  if (!(x > 0.0 && x <= count)) return NaN_LongMath;
  function.ResultX = x * onlinefit::Interval(trace);
  // x is relative to the range, so left is added to get an index into the whole trace.
  return onlinefit::IndexToAmplitude(series, sweep, trace, stimulation, left + x, secondTrace, width, unit);
}

double RiseTimeFit_OnlineFit(StimulationRecord* stimulation, SweepRecord* sweep, TraceRecord* trace,
                             FunctionRecord& function) {
  StimChannelRecord* da = GetTraceDASource_StimDecode(trace, stimulation);
  StimChannelRecord* ad = GetTraceADSource_StimDecode(trace, stimulation);
  if (da == nullptr || ad == nullptr || trace == nullptr) return NaN_LongMath;
  const float* s = trace->SampleBuffer;
  const double dt = trace->XInterval;
  const int32_t points = TracePoints_OnlineFit(trace);
  if (s == nullptr || !(dt > 0.0)) return NaN_LongMath;
  // Baseline: the mean of the segment before the analysed one.
  const int64_t before = int64_t(ad->RelevantYSegment) + function.YSegmentOffset - 1;
  if (before < 1 || before > INT32_MAX - 2) return NaN_LongMath;
  const int32_t b = int32_t(before);
  int32_t start = 0;
  double seconds = 0.0;
  if (!SegmentTimes(sweep, stimulation, da, dt, b, start, seconds)) return NaN_LongMath;
  const int32_t bStart = std::max(start, int32_t(0));
  // With start = 100, seconds = 0.01 and dt = 1e-4, the baseline covers samples 100 to 199.
  const int64_t bEnd = int64_t(start) + int64_t(Trunc64_LongMath(seconds / dt));
  if (bEnd > points) return NaN_LongMath;
  const double B = ComputeMean_OnlineFit(trace, s + bStart, int32_t(bEnd - bStart));
  // This kind asks for the baseline alone.
  if (function.Kind == 84) return B;
  int32_t s1 = 0, s2 = 0;
  double d1 = 0.0, d2 = 0.0;
  if (!SegmentTimes(sweep, stimulation, da, dt, b + 1, s1, d1)) return NaN_LongMath;
  // The segment after the analysed one is optional: when it is missing d2 stays 0 and D is just
  // the analysed segment's length.
  SegmentTimes(sweep, stimulation, da, dt, b + 2, s2, d2);
  const double D = d1 + d2;
  // Bounds far outside the segments are cut to the trace, in 64 bits.
  const int64_t from = std::max(int64_t(0), int64_t(s1) + Round_LongMath(function.LeftBound * D / dt));
  const int64_t to = std::min(int64_t(points), int64_t(s1) + Trunc_LongMath(function.RightBound * D / dt));
  if (to - from < 1) return NaN_LongMath;
  const int32_t aStart = int32_t(from);
  const int32_t count = int32_t(to - from);
  if (!IsValidNumber_LongMath(B)) return NaN_LongMath;
  float* q = onlinefit::Scratch(count);
  if (q == nullptr) return NaN_LongMath;
  for (int32_t j = 0; j < count; ++j) q[j] = float(double(s[aStart + j]) - B);
  double min = 0.0, max = 0.0;
  int32_t iMin = 0, iMax = 0;
  Limits_VectorReal(q, count, min, max, iMin, iMax, true);
  // A minimum that does not come after the maximum is replaced by the range's last sample, so the
  // minimum always describes what follows the peak.
  if (iMin <= iMax) {
    iMin = count - 1;
    min = q[count - 1];
  }
  // off turns indices in q into positions from the analysed segment's start.
  const int32_t off = aStart - s1;
  switch (function.Kind) {
    case 85: return max;
    case 86: return dt * (iMax + off);
    case 87: return min;
    case 88: return dt * (iMin + off);
    default: break;
  }
  const double p = function.Constant;
  // With Constant 0.2 and a peak of 10, lo is 2, hi is 8 and half is 5.
  const double lo = p * max, hi = (1.0 - p) * max, half = 0.5 * max;
  if (function.Kind >= 89 && function.Kind <= 91) {
    int32_t i = 0;
    while (i < count && i < iMax && q[i] < lo) ++i;
    const double tLo = CrossingTime(q, i, lo, dt);
    while (i < count && i < iMax && q[i] < hi) ++i;
    const double tHi = CrossingTime(q, i, hi, dt);
    const double rise = tHi - tLo;
    if (function.Kind == 89) return rise;
    if (function.Kind == 90) return rise != 0.0 ? (hi - lo) / rise : NaN_LongMath;
    return dt * off + tLo;
  }
  if (function.Kind < 92 || function.Kind > 95) return NaN_LongMath;
  // Decay starts after the peak; a peak at the last sample leaves nothing to measure.
  int32_t i = iMax + 1;
  if (i >= count) return NaN_LongMath;
  while (i < count && q[i] > hi) ++i;
  if (i >= count) return NaN_LongMath;
  const double tHi2 = CrossingTime(q, i, hi, dt);
  // Time the signal falls to the upper level, from the segment start.
  if (function.Kind == 94) return dt * off + tHi2;
  double tHalf = NaN_LongMath;
  bool halfPassed = false;
  while (i < count && q[i] > lo) {
    // The half time is measured from the upper-level crossing, not from the peak.
    if (!halfPassed && q[i] <= half) {
      tHalf = CrossingTime(q, i, half, dt) - tHi2;
      halfPassed = true;
    }
    ++i;
  }
  // The lower level not reached: no decay time, but a half time passed on
  // the way still stands.
  if (i >= count) return function.Kind == 95 && halfPassed ? tHalf : NaN_LongMath;
  const double decay = CrossingTime(q, i, lo, dt) - tHi2;
  switch (function.Kind) {
    case 92: return decay;
    case 93: return decay != 0.0 ? (lo - hi) / decay : NaN_LongMath;
    // Kind 95 falls back to the decay time when the half level was skipped in the same step as the
    // lower one.
    default: return halfPassed ? tHalf : decay;
  }
}

int32_t ComputeTraceEquation_OnlineFit(SweepRecord* traceSource, double xStart, double xIncrement, int32_t count,
                                       int32_t firstIndex, float* samples, ConstStringRef equation,
                                       OperandResolver_TraceMath resolver, StringRef errorText) {
  Clear_Strings(errorText);
  float cell = 0.0f;
  // Without a buffer only a single evaluation with no trace source is allowed; it runs on a local
  // cell, and its result is never returned to the caller.
  if (samples == nullptr) {
    if (traceSource != nullptr || count > 1) {
      Assign_Strings(errorText, "Equation: calling with illegal parameters");
      return 0;
    }
    samples = &cell;
  }
  if (count < 1) return 0;
  // Q and dt start at 0, so the first sample has no integral and no slope.
  EquationArgs args{traceSource, resolver, xStart, 0.0, 0.0, 0.0, firstIndex};
  double next = samples[0];
  for (int32_t k = 0; k < count; ++k) {
    args.y = next;
    // The next input sample, read before this one's result replaces it.
    if (k + 1 < count) next = samples[k + 1];
    double value = 0.0;
    int32_t position = 0;
    // A parse error stops the run and returns 0; samples before k already hold results.
    if (!StringToReal_Parser(equation, value, errorText, position, TraceExtension, &args)) return 0;
    samples[k] = float(value);
    ++args.index;
    if (k + 1 < count) {
      args.x += xIncrement;
      // Trapezoid step and backward slope for the next sample. With samples 1 and 3 and an
      // increment of 0.5, sample 1 sees Q = 1 and DT = 4.
      args.Q += (args.y + next) * xIncrement / 2.0;
      args.dt = (next - args.y) / xIncrement;
    }
  }
  return count;
}

bool CheckTraceEquation_OnlineFit(ConstStringRef equation, double& result, StringRef errorText, int32_t& position) {
  // Without a sweep the trace operands are only checked, not read.
  EquationArgs args{nullptr, nullptr, 0.0, 0.0, 0.0, 0.0, -1};
  // The parser reports where it stopped through position, starting from the equation's beginning.
  position = 0;
  return StringToReal_Parser(equation, result, errorText, position, TraceExtension, &args);
}

// Lets trace math run equations through this module.
void InitModule_OnlineFit() { Hook_ComputeTraceEquation_OnlineFit = TraceEquationForTraceMath; }
