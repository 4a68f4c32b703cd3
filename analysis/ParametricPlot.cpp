/*
 * Builds the vector-valued entries of analysis graphs: for each stored point and active entry, one
 * trace gives the X side and one gives the Y side. The sides can be samples, a time axis, the
 * stimulus, integrals, differences, reciprocals, logarithms, histograms, spectra or equations.
 * GetFunctionData fills one side, loading the trace into a scratch buffer when its samples are not
 * in memory, and PerformMath transforms it. DoLoadOne pairs the sides and may compress them, and
 * DrawOne plots them. AutoRange walks the same data to set axis limits before Draw. The three
 * shared buffers come from the scratch heap with one size, which the first allocation sets.
 * Spectra fill them with doubles, all other kinds with floats.
 */
#include "analysis/ParametricPlot.h"

#include <cmath>
#include <cstring>

#include "acquisition/MemoryUsage.h"
#include "acquisition/TraceMath.h"
#include "analysis/OnlineBase.h"
#include "analysis/OnlineFill.h"
#include "analysis/OnlineFit.h"
#include "analysis/OnlineGraphs.h"
#include "analysis/OnlineRun.h"
#include "analysis/OnlineSpectrum.h"
#include "analysis/ParametricPlotInternal.h"
#include "appenv/Graph.h"
#include "appenv/GraphPoly.h"
#include "appenv/Graphics.h"
#include "datafiles/DataFile.h"
#include "datafiles/Pulsed.h"
#include "display/Display.h"
#include "runtime/Buffer.h"
#include "runtime/LongMath.h"
#include "runtime/TermIO.h"
#include "runtime/VectorReal.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

// The X and Y sides of the point being drawn or ranged. GetFunctionData overwrites them on each
// call.
void* XBuffer_ParametricPlot = nullptr;
void* YBuffer_ParametricPlot = nullptr;
// Temporarily holds the samples of a trace whose data are not in memory.
void* TraceBuffer_ParametricPlot = nullptr;
int32_t BufferSize_ParametricPlot = 0;
// Counts per histogram bin, copied back into the side's vector once counting ends.
float HistoBuffer_ParametricPlot[MaxHistoBins_ParametricPlot];

namespace parametric_plot {

namespace {

// The largest double, used as the start value of the min/max searches.
constexpr double Largest = 1.797693134862314e308;

const FunctionRecord* Function(int32_t index) {
  FunctionRecord* function = nullptr;
  // An index below 1 never names a function.
  if (index < 1 || !GetFunction_OnlineFill(index, function)) return nullptr;
  return function;
}

GraphRecord* Graph(int32_t g) {
  return OnlineMethod_OnlineBase != nullptr && g >= 0 && g < GraphCount_OnlineBase ? &OnlineMethod_OnlineBase->Graphs[g]
                                                                                   : nullptr;
}

// The trace kinds whose result the Ramps (NoFit) flag cuts down to ramp segments. Kind 25, the
// stimulus, is not among them because ComputeStimulus already leaves out the other segments.
bool IsTraceKind(int32_t kind) { return (kind >= 39 && kind <= 47) || kind == 70 || kind == 78; }

// ---- Buffers ----

bool AllocateDrawBuffer(void*& buffer) {
  // A buffer that already exists is kept as it is.
  if (buffer != nullptr) return true;
  const bool first = XBuffer_ParametricPlot == nullptr && YBuffer_ParametricPlot == nullptr &&
                     TraceBuffer_ParametricPlot == nullptr;
  // The three vectors share one size; it is fixed by the first of them.
  if (first) BufferSize_ParametricPlot = 4 * State_StimBase.MaxSamplePoints;
  if (State_StimBase.ScratchHeap != nullptr && BufferSize_ParametricPlot > 0)
    Allocate_Buffer(State_StimBase.ScratchHeap, BufferSize_ParametricPlot, buffer);
  if (buffer != nullptr) return true;
  // The memory alert is raised only when the first buffer fails; later failures only write a line.
  if (first) ErrorAlert_MemoryUsage("ParametricPlot: draw buffer could not be allocated.");
  WriteAlertLine_TermIO("ParametricPlot: draw buffer could not be allocated.");
  return false;
}

// ---- One side of a stored point ----

void ComputeTraceXaxis(const TraceRecord& trace, float* vector, int32_t capacity, const EntryParams& params,
                       int32_t& count) {
  // With TimeOffset 0, XInterval 1e-4 and FirstSample 100, the axis starts at 0.01 s, plus XStart
  // when that is used.
  double x0 = trace.TimeOffset + trace.XInterval * params.FirstSample;
  if (trace.XStartUsed) x0 += trace.XStart;
  count = params.SampleCount < capacity ? params.SampleCount : capacity;
  if (count < 0) count = 0;
  for (int32_t i = 0; i < count; ++i) vector[i] = float(x0 + i * trace.XInterval);
}

double GetHistoRange(int32_t g, int32_t e, const TraceRecord& trace) {
  GraphDescriptor& d = GraphDescr_OnlineGraphs[g];
  // The stored range changes only on a scale change, or when a range check is pending and the
  // trace's range is larger. Between scale changes it can therefore only grow.
  if (d.ScaleChanged || (d.RangeCheckPending && trace.YRange > d.HistoRange[e])) d.HistoRange[e] = trace.YRange;
  return d.HistoRange[e];
}

StimulationRecord* SweepSequence(SweepRecord* sweep) {
  return sweep != nullptr ? Sequence_Stim(State_StimBase.Trees.StimRoot, sweep->StimCount) : nullptr;
}

// Walks the segments of the channel that drives the trace, with the part of
// each segment that lies inside the n samples and from sample first on; visit
// gets the segment, its amplitude, the amplitude before it, the segment's
// length before the cut, the values it keeps (take) and those it skipped at its
// start (m - take).
template <typename Visit>
bool WalkSegments(TraceRecord* trace, SweepRecord* sweep, int32_t n, int32_t first, Visit visit) {
  // done counts the values of earlier segments that lie inside n. take removes what precedes
  // first: with segments of 100 and first = 150, the first segment gets take -50 and is skipped,
  // the second gets 50 and the third gets 100.
  StimulationRecord* sequence = SweepSequence(sweep);
  if (sequence == nullptr) return false;
  StimChannelRecord* channel = GetTraceDASource_StimDecode(trace, sequence);
  if (channel == nullptr) return false;
  double previous = 0.0;
  int32_t done = 0;
  for (int32_t s = 1;; ++s) {
    StimSegmentRecord* segment = Segment_Stim(channel, s);
    if (segment == nullptr) break;
    const double amplitude = SegmentAmplitude_OnlineFit(sweep, trace, sequence, segment);
    int32_t start = 0;
    int32_t m = 0;
    SegmentPoints_StimDecode(sweep->SweepCount, sequence, channel, trace->XInterval, s, start, m);
    const int32_t length = m;
    if (start >= 0 && m >= 1) {
      // A segment reaching past the n samples is cut at n.
      if (start + m > n) m = n - start;
      if (m > 0) {
        int32_t take = m;
        if (first > done) take = m - (first - done);
        if (take > 0) visit(*segment, amplitude, previous, length, m, take);
        done += m;
      }
    }
    // Updated even for skipped segments, so a ramp always starts from the amplitude of the segment
    // just before it.
    previous = amplitude;
  }
  return true;
}

int32_t ComputeStimulus(TraceRecord* trace, SweepRecord* sweep, float* vector, int32_t capacity,
                        const EntryParams& params) {
  int32_t n = trace->LoadedPoints;
  if (n > capacity) n = capacity;
  // Samples that no segment writes keep NaN.
  for (int32_t i = 0; i < n; ++i) vector[i] = float(NaN_LongMath);
  int32_t written = 0;
  WalkSegments(trace, sweep, n, params.FirstSample,
               [&](const StimSegmentRecord& segment, double a, double previous, int32_t length, int32_t m,
                   int32_t take) {
                 if (segment.SegmentClass == 1) {
                   // A ramp rises linearly from the previous amplitude to a over its full length.
                   // With previous 0, a 10 and length 10, the full segment gives 1..10. With 4
                   // values skipped it starts at 5.
                   const double slope = length > 0 ? (a - previous) / length : 0.0;
                   double value = previous + (m - take + 1) * slope;
                   for (int32_t i = 0; i < take && written < capacity; ++i, value += slope)
                     vector[written++] = float(value);
                 } else if (!params.NoFit) {
                   for (int32_t i = 0; i < take && written < capacity; ++i) vector[written++] = float(a);
                 }
               });
  return written;
}

// Compacts the vector in place so that only values from ramp segments remain. position is where
// the current segment's values begin. Since kept never exceeds position + i, each value is read
// before anything is written over it.
int32_t RampSegmentsOnly(TraceRecord* trace, SweepRecord* sweep, float* vector, int32_t count, int32_t first) {
  int32_t kept = 0;
  int32_t position = 0;  // index in vector of the current segment's first kept value
  WalkSegments(trace, sweep, trace->LoadedPoints, first,
               [&](const StimSegmentRecord& segment, double, double, int32_t, int32_t, int32_t take) {
                 if (segment.SegmentClass == 1)
                   for (int32_t i = 0; i < take && position + i < count; ++i) vector[kept++] = vector[position + i];
                 position += take;
               });
  return kept;
}

float Logarithm(float y, bool natural) {
  const double a = std::fabs(double(y));
  // Magnitudes at or below 1e-32 are clamped to the logarithm of 1e-32, so zeros give no
  // infinities. The absolute value lets negative samples take the logarithm of their magnitude.
  if (a <= 1e-32) return natural ? -73.682724f : -32.0f;
  return float(natural ? std::log(a) : std::log10(a));
}

bool PerformMath(int32_t g, int32_t e, SweepRecord* sweep, TraceRecord* trace, float* vector, int32_t capacity,
                 const EntryParams& params, int32_t& count) {
  const double dx = trace->XInterval;
  const int32_t kind = params.Kind;
  int32_t n = count;
  switch (kind) {
    case 39: case 41: case 43: case 45:
      break;
    case 40: case 42: case 44: case 46: {
      double sum = 0.0;
      for (int32_t i = 1; i < n; ++i) {
        // A running trapezoid sum: vector[i-1] becomes the integral up to sample i. With values 1,
        // 1, 1 and dx 1, the result is 1, 2 and the count drops to 2.
        sum += (double(vector[i]) + vector[i - 1]) * dx / 2;
        vector[i - 1] = float(sum);
      }
      if (n > 0) vector[n - 1] = 0.0f;
      n = n > 0 ? n - 1 : 0;
      break;
    }
    case 70:
      // Forward differences. With 0, 2, 6 and dx 2, the result is 1, 2, and one value fewer
      // remains.
      for (int32_t i = 1; i < n; ++i) vector[i - 1] = float((double(vector[i]) - vector[i - 1]) / dx);
      if (n > 0) vector[n - 1] = 0.0f;
      n = n > 0 ? n - 1 : 0;
      break;
    case 50:
    case 51: {
      // The bin count comes from LeftOperand and is then clipped to MaxHistoBins and to the
      // capacity.
      int32_t bins = params.LeftOperand;
      if (bins < 1) return false;
      if (bins > MaxHistoBins_ParametricPlot) bins = MaxHistoBins_ParametricPlot;
      if (bins > capacity) bins = capacity;
      const double range = GetHistoRange(g, e, *trace);
      // A range of 0 or less has no bins to count into.
      if (!(range > 0.0)) return false;
      // The bins span -range..+range. With range 5 and 10 bins, w = 1. A value of 0.3 falls in bin
      // floor(5.3) = 5, while 5.0 gives bin 10 and is not counted.
      const double w = 2 * range / bins;
      if (kind == 51) {
        // Kind 51 gives each bin's lower edge, i·w − range, and reads no samples.
        for (int32_t i = 0; i < bins; ++i) vector[i] = float(i * w - range);
      } else {
        if (params.SampleCount < 1) return false;
        for (int32_t i = 0; i < bins; ++i) HistoBuffer_ParametricPlot[i] = 0.0f;
        for (int32_t i = 0; i < n; ++i) {
          const double bin = std::floor((double(vector[i]) + range) / w);
          if (bin >= 0 && bin < bins) HistoBuffer_ParametricPlot[int32_t(bin)] += 1.0f;
        }
        for (int32_t i = 0; i < bins; ++i) vector[i] = HistoBuffer_ParametricPlot[i];
      }
      n = bins;
      break;
    }
    case 78: {
      char error[256];
      error[0] = '\0';
      const double xStart = trace->XStartUsed ? trace->XStart : 0.0;
      const OperandResolver_TraceMath resolver =
          IsOnlineAnalysis_OnlineBase ? Hook_OnlinePulsed_TraceCountToDataAdr_ParserProcs : OperandToTraceAdr_TraceMath;
      n = ComputeTraceEquation_OnlineFit(sweep, xStart, dx, n, params.FirstSample, vector, params.Equation, resolver,
                                         error);
      if (error[0] != '\0') WriteAlertLine_TermIO(error);
      break;
    }
    default:
      n = 0;
      break;
  }
  // Runs after the switch, so even kinds act on the integral: 42 is the reciprocal of the integral
  // and 44 its natural logarithm.
  for (int32_t i = 0; i < n; ++i) {
    switch (kind) {
      case 41: case 42: vector[i] = float(1.0 / double(vector[i])); break;
      case 43: case 44: vector[i] = Logarithm(vector[i], true); break;
      case 45: case 46: vector[i] = Logarithm(vector[i], false); break;
      default: break;
    }
  }
  count = n;
  return true;
}

// One side of an entry for one stored point; vector holds capacity REAL
// values (half as many LONGREAL ones).
bool GetFunctionData(int32_t g, int32_t e, void* vector, int32_t capacity, int32_t& count, SeriesRecord* series,
                     SweepRecord* sweep, const EntryParams& params, TraceRecord*& trace) {
  // When the trace's samples are not in memory, the trace record is pointed at the scratch buffer,
  // loaded, and restored afterwards. A sweep that is still acquiring during acquisition is refused
  // instead.
  count = 0;
  trace = nullptr;
  if (!TraceCountToTrace_Display(sweep, params.TraceCount, trace) || trace == nullptr || trace->TraceCount == 0)
    return false;
  float* samples = GetTraceData_Display(series, sweep, trace, false);
  TraceRecord saved;
  bool loaded = false;
  if (samples == nullptr) {
    if (State_StimBase.Acquiring && sweep->Acquiring) return false;
    if (!AllocateDrawBuffer(TraceBuffer_ParametricPlot)) return false;
    // The whole record is saved so that both a failed load and the final restore put back its own
    // buffer, heap and size.
    std::memcpy(&saved, trace, sizeof saved);
    trace->SampleBuffer = static_cast<float*>(TraceBuffer_ParametricPlot);
    trace->SampleHeap = nullptr;
    trace->BufferBytes = BufferSize_ParametricPlot;
    if (!LoadTrace_DataFile(sweep, trace, nullptr, State_StimBase.MaxSamplePoints, 0, false, false)) {
      std::memcpy(trace, &saved, sizeof saved);
      return false;
    }
    samples = trace->SampleBuffer;
    loaded = true;
  }
  // The samples the point asks for, within what the buffer holds.
  const int32_t offset = params.FirstSample - trace->FirstLoaded;
  int32_t available = offset >= 0 ? trace->LoadedPoints - offset : 0;
  if (available < 0) available = 0;
  int32_t n = params.SampleCount < available ? params.SampleCount : available;
  bool ok = true;
  auto* reals = static_cast<float*>(vector);
  switch (params.Kind) {
    case 25:
      count = ComputeStimulus(trace, sweep, reals, capacity, params);
      break;
    case 47:
      ComputeTraceXaxis(*trace, reals, capacity, params, count);
      break;
    case 48:
    case 49: {
      // Spectra write doubles into the same buffer, so only half as many values fit.
      const int32_t longs = capacity / 2;
      count = n > 0 ? (params.Kind == 48
                           ? ComputeFrequency_OnlineSpectrum(static_cast<double*>(vector), longs, samples + offset, n,
                                                             trace->XInterval)
                           : ComputeDensity_OnlineSpectrum(static_cast<double*>(vector), longs, samples + offset, n,
                                                           trace->XInterval))
                    : 0;
      break;
    }
    case 51:
      // Bin positions come from the range alone, so no samples are copied first.
      ok = PerformMath(g, e, sweep, trace, reals, capacity, params, count);
      break;
    default:
      if (params.SampleCount >= 1) {
        if (n > capacity) n = capacity;
        for (int32_t i = 0; i < n; ++i) reals[i] = samples[offset + i];
        count = n;
        ok = PerformMath(g, e, sweep, trace, reals, capacity, params, count);
      }
      break;
  }
  if (ok && params.NoFit && IsTraceKind(params.Kind))
    count = RampSegmentsOnly(trace, sweep, reals, count, params.FirstSample);
  // Restores the trace before returning, so the record never keeps pointing at the scratch buffer.
  if (loaded) std::memcpy(trace, &saved, sizeof saved);
  return ok;
}

// ---- Ranges ----

void GetLimits(const void* vector, int32_t count, bool isLong, double& lo, double& hi, bool& found) {
  // Widens lo/hi with valid values only and never resets them, so the limits gather across entries
  // and points.
  for (int32_t i = 0; i < count; ++i) {
    const double v = isLong ? static_cast<const double*>(vector)[i] : static_cast<const float*>(vector)[i];
    if (!IsValidNumber_LongMath(v)) continue;
    if (v < lo) lo = v;
    if (v > hi) hi = v;
    found = true;
  }
}

// The first bin from the left with a count (among bins 0..n-3) may lower lo. The last bin from the
// right above that one may raise hi. With counts only in bins 3 and 6 of 10, lo can become
// positions[3] and hi positions[6]. A single filled bin leaves hi unchanged.
void GetHistoLimits(const float* positions, const float* counts, int32_t n, double& lo, double& hi, bool& found) {
  if (n < 1) return;
  int32_t stop = n < 2 ? 0 : n - 2;
  bool any = false;
  for (int32_t i = 0; i <= n - 3; ++i)
    if (counts[i] > 0.1f) {
      if (positions[i] < lo) lo = positions[i];
      stop = i;
      any = true;
      break;
    }
  for (int32_t i = n - 1; i > stop; --i)
    if (counts[i] > 0.1f) {
      if (positions[i] > hi) hi = positions[i];
      any = true;
      break;
    }
  if (any) found = true;
}

template <typename Visit> void ForEachStoredPoint(int32_t g, bool all, Visit visit) {
  int32_t index = 0;
  // ForEachDo_OnlineRun keeps its cursor in index and state between calls.
  int32_t state = 0;
  while (ForEachDo_OnlineRun(g, all, index, state)) visit(index);
}

// Scans every active entry at every stored point (or the current points), then adds a 2% margin:
// limits 0..10 become -0.2..10.2.
void GetMinMax(int32_t g, const GraphRecord& graph, bool isX, bool allPoints, double& lo, double& hi, bool& found) {
  lo = Largest;
  hi = -Largest;
  found = false;
  void* side = isX ? XBuffer_ParametricPlot : YBuffer_ParametricPlot;
  void* other = isX ? YBuffer_ParametricPlot : XBuffer_ParametricPlot;
  for (int32_t e = 0; e < EntryCount_OnlineBase; ++e) {
    if (!graph.Entries[e].Active) continue;
    ForEachStoredPoint(g, allPoints, [&](int32_t point) {
      SeriesRecord* series = nullptr;
      SweepRecord* sweep = nullptr;
      if (!GetEntryTarget_OnlineRun(g, e, point, series, sweep)) return;
      const EntryParams* params = GetEntryParams(g, e, point, isX);
      if (params == nullptr) return;
      TraceRecord* trace = nullptr;
      int32_t count = 0;
      if (!GetFunctionData(g, e, side, RealCapacity(), count, series, sweep, *params, trace)) return;
      // A positions side (kind 51) loads the other side's counts into the other buffer, so that
      // empty edge bins do not stretch the axis.
      if (params->Kind == 51) {
        const EntryParams* counts = GetEntryParams(g, e, point, !isX);
        int32_t n = 0;
        if (counts == nullptr || !GetFunctionData(g, e, other, RealCapacity(), n, series, sweep, *counts, trace)) return;
        GetHistoLimits(static_cast<float*>(side), static_cast<float*>(other), count < n ? count : n, lo, hi, found);
      } else {
        GetLimits(side, count, GetFunctionCategory(params->Kind) == CategorySpectrum_ParametricPlot, lo, hi, found);
      }
    });
  }
  if (found) {
    const double margin = std::fabs(hi - lo) * 0.02;
    lo -= margin;
    hi += margin;
  }
}

// Centres the axis on the mean of the first valid values (at most 100) of the first usable active
// entry at point 0, keeping the current width. For min 0 and max 4 with a mean of 10, the range
// becomes 8..12. When any active entry fails on the way, the search ends with found unchanged.
void GetMeanAtStart(int32_t g, const GraphRecord& graph, bool isX, double halfWidth, double& lo, double& hi,
                    bool& found) {
  void* vector = isX ? XBuffer_ParametricPlot : YBuffer_ParametricPlot;
  for (int32_t e = 0; e < EntryCount_OnlineBase; ++e) {
    if (!graph.Entries[e].Active) continue;
    SeriesRecord* series = nullptr;
    SweepRecord* sweep = nullptr;
    if (!GetEntryTarget_OnlineRun(g, e, 0, series, sweep)) return;
    const EntryParams* params = GetEntryParams(g, e, 0, isX);
    TraceRecord* trace = nullptr;
    int32_t count = 0;
    if (params == nullptr || !GetFunctionData(g, e, vector, RealCapacity(), count, series, sweep, *params, trace))
      return;
    if (count < 1) continue;
    const bool isLong = GetFunctionCategory(params->Kind) == CategorySpectrum_ParametricPlot;
    double sum = 0.0;
    int32_t n = 0;
    for (int32_t i = 0; i < count && i < 100; ++i) {
      const double v = isLong ? static_cast<double*>(vector)[i] : static_cast<float*>(vector)[i];
      if (!IsValidNumber_LongMath(v)) continue;
      sum += v;
      ++n;
    }
    const double mean = n > 0 ? sum / n : NaN_LongMath;
    lo = mean - halfWidth;
    hi = mean + halfWidth;
    found = true;
    return;
  }
}

void RangeAxis(int32_t g, GraphRecord& graph, GraphDescriptor& d, bool isX, bool growOnly, bool allPoints,
               bool newSeries) {
  ScalingRecord& scaling = isX ? graph.XScaling : graph.YScaling;
  double& min = isX ? d.XMin : d.YMin;
  double& max = isX ? d.XMax : d.YMax;
  double lo = 0.0;
  double hi = 0.0;
  bool found = false;
  if (scaling.ScaleMode != Fixed_OnlineBase) {
    // A pending clear drops the stored limits, so the next limits found replace them.
    if (d.ClearPending) {
      min = Largest;
      max = -Largest;
    }
    GetMinMax(g, graph, isX, allPoints, lo, hi, found);
    if (scaling.IncludeZero) {
      if (lo > 0.0) {
        lo = 0.0;
        found = true;
      }
      if (hi < 0.0) {
        hi = 0.0;
        found = true;
      }
    }
  } else if (scaling.Centered) {
    // With the centred option, the axis keeps its current width and only moves.
    GetMeanAtStart(g, graph, isX, (max - min) / 2, lo, hi, found);
  } else {
    lo = scaling.Min;
    hi = scaling.Max;
    // Fixed limits count as a change only at the start of a series and only when they differ from
    // the current ones.
    found = newSeries && (lo != min || hi != max);
  }
  if (!found) return;
  if (scaling.Nice) {
    int32_t ticks = 0;
    // NiceValues_Graph may widen lo and hi to tick values before they are compared.
    NiceValues_Graph(lo, hi, scaling.TicNr, ticks);
    scaling.NiceTicks = ticks;
  }
  // Growing only widens the axis. Either branch raises ScaleChanged and ClearPending and passes
  // each new limit to the dialog.
  if (growOnly) {
    if (lo < min) {
      min = lo;
      d.ScaleChanged = d.ClearPending = true;
      Hook_SetMinValue_OnlineDialog(g, lo, isX);
    }
    if (hi > max) {
      max = hi;
      d.ScaleChanged = d.ClearPending = true;
      Hook_SetMaxValue_OnlineDialog(g, hi, isX);
    }
  } else {
    min = lo;
    max = hi;
    Hook_SetMinValue_OnlineDialog(g, lo, isX);
    Hook_SetMaxValue_OnlineDialog(g, hi, isX);
    d.ScaleChanged = d.ClearPending = true;
  }
}

// ---- Drawing ----

void DrawOne(int32_t g, int32_t e, int32_t point) {
  SeriesRecord* series = nullptr;
  SweepRecord* sweep = nullptr;
  if (!GetEntryTarget_OnlineRun(g, e, point, series, sweep)) return;
  // With MarkedOnly set, sweeps without a mark are not drawn.
  if (State_StimBase.MarkedOnly && !GetMark_Tree(sweep)) return;
  LoadedPoint loaded;
  if (!DoLoadOne(g, e, point, loaded)) return;
  const GraphRecord& graph = *Graph(g);
  const EntryRecord& entry = graph.Entries[e];
  GraphicsWindow* window = GraphDescr_OnlineGraphs[g].Layout.Plot;
  if (window == nullptr) return;
  SetMarkerColor_OnlineGraphs(g, e, window);
  // The Y trace's colour is used only when its trace count is a valid slot of the setup's colour
  // table.
  if (entry.TraceColor && loaded.YTrace != nullptr && loaded.YTrace->TraceCount > 0 &&
      loaded.YTrace->TraceCount < DisplaySlots_Setup)
    SetRGBForeColor_Graphics(window, Settings_Setup.TraceRGB[loaded.YTrace->TraceCount]);
  // Spectra are drawn only as a connected line; marker settings do not apply to them.
  if (loaded.IsLong) {
    PolyvectorLongReal_GraphPoly(window, static_cast<const double*>(XBuffer_ParametricPlot),
                                 static_cast<const double*>(YBuffer_ParametricPlot), loaded.Count, true);
    return;
  }
  const auto* x = static_cast<const float*>(XBuffer_ParametricPlot);
  const auto* y = static_cast<const float*>(YBuffer_ParametricPlot);
  // A point marker means the entry is drawn as a line. Other markers are drawn as markers and are
  // connected only when Connect is set.
  if (entry.MarkerKind == MarkerPoint_OnlineBase || entry.Connect)
    PolyvectorReal_GraphPoly(window, x, y, loaded.Count, true);
  if (entry.MarkerKind != MarkerPoint_OnlineBase) {
    SetMarker_Graphics(window, entry.MarkerKind);
    SetMarkerSize_Graphics(window, entry.MarkerSize);
    MarkerListReal_GraphPoly(window, x, y, loaded.Count, true);
  }
}

}  // namespace

// IsEntryValid requires both sides of an entry to fall in one category. The spectrum category is
// the one whose vectors hold doubles.
int32_t GetFunctionCategory(int32_t kind) {
  switch (kind) {
    case 48: case 49:
      return CategorySpectrum_ParametricPlot;
    case 25: case 39: case 40: case 41: case 42: case 43: case 44: case 45: case 46: case 47: case 70: case 78:
      return CategoryTrace_ParametricPlot;
    case 50: case 51:
      return CategoryHistogram_ParametricPlot;
    default:
      return CategoryScalar_ParametricPlot;
  }
}

// Capacities in values of each width, both taken from the one byte size shared by all buffers.
int32_t RealCapacity() { return BufferSize_ParametricPlot / int32_t(sizeof(float)); }
int32_t LongCapacity() { return BufferSize_ParametricPlot / int32_t(sizeof(double)); }

bool AllocateXYBuffers() {
  return AllocateDrawBuffer(XBuffer_ParametricPlot) && AllocateDrawBuffer(YBuffer_ParametricPlot);
}

const EntryParams* GetEntryParams(int32_t g, int32_t e, int32_t point, bool isX) {
  SeriesRecord* series = nullptr;
  SweepRecord* sweep = nullptr;
  if (!GetEntryTarget_OnlineRun(g, e, point, series, sweep)) return nullptr;
  ValuePoint* p = Point_OnlineRun(g, point);
  if (p == nullptr) return nullptr;
  const EntryParams& params = isX ? p->Slots[e].Curve.XParams : p->Slots[e].Curve.YParams;
  // A slot whose TraceCount is 0 counts as having no parameters.
  return params.TraceCount > 0 ? &params : nullptr;
}

// Fills both buffers for one point. Fewer than two values on either side fails. Trace entries keep
// the shorter side's count; histograms and spectra use the X count.
bool DoLoadOne(int32_t g, int32_t e, int32_t point, LoadedPoint& loaded) {
  loaded = LoadedPoint{};
  if (!AllocateXYBuffers()) return false;
  if (!GetEntryTarget_OnlineRun(g, e, point, loaded.Series, loaded.Sweep)) return false;
  const EntryParams* x = GetEntryParams(g, e, point, true);
  const EntryParams* y = GetEntryParams(g, e, point, false);
  if (x == nullptr || y == nullptr) return false;
  int32_t nx = 0;
  int32_t ny = 0;
  if (!GetFunctionData(g, e, XBuffer_ParametricPlot, RealCapacity(), nx, loaded.Series, loaded.Sweep, *x,
                       loaded.XTrace) ||
      !GetFunctionData(g, e, YBuffer_ParametricPlot, RealCapacity(), ny, loaded.Series, loaded.Sweep, *y,
                       loaded.YTrace) ||
      nx <= 1 || ny <= 1)
    return false;
  switch (GetFunctionCategory(x->Kind)) {
    case CategoryTrace_ParametricPlot:
      loaded.Count = nx < ny ? nx : ny;
      break;
    case CategoryHistogram_ParametricPlot:
      loaded.Count = nx;
      break;
    case CategorySpectrum_ParametricPlot:
      loaded.Count = nx;
      loaded.IsLong = true;
      break;
    default:
      return false;
  }
  // Page width in samples is halved until it fits in 4 × window size − 1. Page 1 s at dx 1e-5
  // gives 100000 samples; with a window of 500 the limit is 1999, so six halvings give factor 64.
  if (GetFunctionCategory(x->Kind) == CategoryTrace_ParametricPlot && Settings_Setup.CompressVectors &&
      loaded.XTrace != nullptr && loaded.YTrace != nullptr && !IsParametricTrace_Display(loaded.XTrace) &&
      !IsParametricTrace_Display(loaded.YTrace)) {
    // Without a window to show it there is nothing to compress for.
    const int32_t size = WindowMaxSize_OnlineGraphs(g);
    if (size > 0 && loaded.XTrace->XInterval > 0.0) {
      const int32_t limit = 4 * size - 1;
      const double width = loaded.Series->PageWidth / loaded.XTrace->XInterval;
      int32_t m = width < 2147483647.0 && width > 0.0 ? int32_t(width) : 0;
      int32_t factor = 1;
      while (m > limit) {
        factor *= 2;
        m /= 2;
      }
      if (factor > 1) {
        // The count is cut to whole groups, so each group of factor values is compressed into one.
        loaded.Count /= factor;
        auto* xv = static_cast<float*>(XBuffer_ParametricPlot);
        auto* yv = static_cast<float*>(YBuffer_ParametricPlot);
        Compress_VectorReal(xv, xv, loaded.Count * factor, factor, 1.0, 0.0);
        Compress_VectorReal(yv, yv, loaded.Count * factor, factor, 1.0, 0.0);
      }
    }
  }
  return true;
}

}  // namespace parametric_plot

using namespace parametric_plot;

bool IsEntryValid_ParametricPlot(EntryRecord& entry, StringRef error) {
  // Function indices below 1 are reset to 1 on the entry itself, not on a copy.
  if (entry.XFunction < 1) entry.XFunction = 1;
  if (entry.YFunction < 1) entry.YFunction = 1;
  const FunctionRecord* x = Function(entry.XFunction);
  const FunctionRecord* y = Function(entry.YFunction);
  if (x == nullptr || y == nullptr) {
    Assign_Strings(error, "NIL function.");
    return false;
  }
  const int32_t category = GetFunctionCategory(x->Kind);
  // A histogram needs bin positions on one side and counts on the other, so the same kind on both
  // sides is rejected.
  if (category != GetFunctionCategory(y->Kind) ||
      (category == CategoryHistogram_ParametricPlot && x->Kind == y->Kind)) {
    Assign_Strings(error, "Entry contains invalid combination of function types.");
    return false;
  }
  // Both sides of a trace entry must agree on Ramps, otherwise they would keep different samples.
  if (category == CategoryTrace_ParametricPlot && x->NoFit != y->NoFit) {
    Assign_Strings(error, "The \"Ramps\" flag must be equal in both entries.");
    return false;
  }
  return true;
}

bool IsGraphValid_ParametricPlot(const GraphRecord& graph) {
  char error[80];
  for (const EntryRecord& entry : graph.Entries) {
    // The entry is checked on a copy, so a graph check never changes the stored entries.
    EntryRecord copy = entry;
    if (entry.Active && IsEntryValid_ParametricPlot(copy, error)) return true;
  }
  return false;
}

bool IsExportable_ParametricPlot(const FunctionRecord* function) {
  return function != nullptr && GetFunctionCategory(function->Kind) != CategoryScalar_ParametricPlot;
}

bool IsGraphable_ParametricPlot(const GraphRecord& graph) {
  if (!IsGraphValid_ParametricPlot(graph)) return false;
  for (const EntryRecord& entry : graph.Entries)
    if (entry.Active && IsExportable_ParametricPlot(Function(entry.XFunction))) return true;
  return false;
}

bool IsParametric_ParametricPlot(const GraphRecord& graph) { return IsGraphable_ParametricPlot(graph); }

void AutoRange_ParametricPlot(int32_t g, GraphRecord& graph, GraphDescriptor& d, bool seriesStartAllowed,
                              bool newSeries) {
  // keep means the old drawing stays: no clear is pending, and sweeps are overlaid or the display
  // is being printed or copied.
  const bool keep =
      !d.ClearPending && (graph.OverlaySweeps || State_StimBase.PrintingDisplay || State_StimBase.CopyingDisplay);
  const bool overlay = keep && graph.Overlay;
  const uint8_t xMode = graph.XScaling.ScaleMode;
  const uint8_t yMode = graph.YScaling.ScaleMode;
  const bool autoSeries = xMode == AutoSeries_OnlineBase || yMode == AutoSeries_OnlineBase;
  const bool autoSweep = xMode == AutoSweep_OnlineBase || yMode == AutoSweep_OnlineBase;
  const bool fixed = xMode == Fixed_OnlineBase && yMode == Fixed_OnlineBase;
  if (fixed) {
    if (!keep && seriesStartAllowed) d.ClearPending = true;
  } else if (autoSeries && d.DrawAllPoints) {
    // Auto-series turns off drawing of all points unless sweeps are overlaid.
    d.DrawAllPoints = graph.OverlaySweeps;
  }
  // Limits are searched only when a range check is pending and both buffers exist.
  if (!d.RangeCheckPending || !AllocateXYBuffers()) return;
  if (seriesStartAllowed && (!keep || (autoSeries && !overlay))) d.ClearPending = true;
  const bool grow = autoSeries || (autoSweep && keep);
  // Growing switches to replacing when a clear is pending; allPoints makes growing modes scan
  // every stored point.
  const bool growOnly = grow && !d.ClearPending;
  const bool allPoints = grow;
  RangeAxis(g, graph, d, true, growOnly, allPoints, newSeries);
  RangeAxis(g, graph, d, false, growOnly, allPoints, newSeries);
  // When an auto-sweep scale change happens while the drawing is kept, all points are redrawn at
  // the new scale.
  if (autoSweep && d.ScaleChanged && keep) d.DrawAllPoints = true;
}

void Draw_ParametricPlot(int32_t g, GraphDescriptor& d, GraphRecord& graph, bool /*cleared*/) {
  if (!AllocateXYBuffers()) return;
  // Refreshed on each draw from the method's tree entry.
  if (OnlineMethod_OnlineBase != nullptr) d.MethodEntry = GetEntry_Tree(OnlineMethod_OnlineBase);
  ForEachStoredPoint(g, d.DrawAllPoints, [&](int32_t point) {
    for (int32_t e = 0; e < EntryCount_OnlineBase; ++e)
      if (graph.Entries[e].Active) DrawOne(g, e, point);
  });
}

// Every output is set even on failure. The vectors are always the shared buffers, and the count is
// 0 when loading fails.
bool LoadOne_ParametricPlot(int32_t graph, int32_t entry, int32_t point, SeriesRecord*& series, SweepRecord*& sweep,
                            TraceRecord*& xTrace, TraceRecord*& yTrace, void*& xVector, void*& yVector,
                            int32_t& count, bool& isLong) {
  LoadedPoint loaded;
  const bool ok = DoLoadOne(graph, entry, point, loaded);
  series = loaded.Series;
  sweep = loaded.Sweep;
  xTrace = loaded.XTrace;
  yTrace = loaded.YTrace;
  xVector = XBuffer_ParametricPlot;
  yVector = YBuffer_ParametricPlot;
  count = ok ? loaded.Count : 0;
  isLong = loaded.IsLong;
  return ok;
}

void InitModule_ParametricPlot() {
  // Only clears the pointers and the size; it frees nothing.
  XBuffer_ParametricPlot = nullptr;
  YBuffer_ParametricPlot = nullptr;
  TraceBuffer_ParametricPlot = nullptr;
  BufferSize_ParametricPlot = 0;
}

void Shutdown_ParametricPlot() {
  // All three buffers are freed with the single shared size they were allocated with. The pointers
  // are cleared even when no heap exists.
  if (State_StimBase.ScratchHeap != nullptr) {
    if (XBuffer_ParametricPlot != nullptr)
      Deallocate_Buffer(State_StimBase.ScratchHeap, BufferSize_ParametricPlot, XBuffer_ParametricPlot);
    if (YBuffer_ParametricPlot != nullptr)
      Deallocate_Buffer(State_StimBase.ScratchHeap, BufferSize_ParametricPlot, YBuffer_ParametricPlot);
    if (TraceBuffer_ParametricPlot != nullptr)
      Deallocate_Buffer(State_StimBase.ScratchHeap, BufferSize_ParametricPlot, TraceBuffer_ParametricPlot);
  }
  XBuffer_ParametricPlot = nullptr;
  YBuffer_ParametricPlot = nullptr;
  TraceBuffer_ParametricPlot = nullptr;
}
