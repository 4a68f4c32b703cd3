// The result matrix of the last analysed sweep and the graphs' value buffers:
// rings of fixed-size points in the scratch heap, the storing of one sweep as a
// point, and the axis ranges that follow the stored values.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "analysis/OnlineBase.h"
#include "analysis/OnlineGraphs.h"
#include "analysis/OnlineRunInternal.h"
#include "analysis/ParametricPlot.h"
#include "appenv/Alert.h"
#include "appenv/Graph.h"
#include "protocols/ProtRunProcs.h"
#include "runtime/Buffer.h"
#include "runtime/LongMath.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

// One double per result. The size is in bytes. ResultNumber_OnlineRun is the 1-based slot
// PutInMatrix_OnlineRun writes next, and 0 stops writing.
double* ResultMatrixPtr_OnlineRun = nullptr;
int32_t ResultMatrixSize_OnlineRun = 0;
int32_t ResultNumber_OnlineRun = 0;

namespace {

// The largest double, used as starting sentinels for running minima and maxima.
constexpr double MaxReal = 1.797693134862314e308;
constexpr char AllocFailed[] = "Allocating Analysis storage failed";

// Default dialog hooks: they change the scaling record only for axes whose ScaleMode is not 0.
void SetMinDefault(int32_t graph, double value, bool isX) {
  ScalingRecord* s = onlinerun::Scaling(graph, isX);
  if (s != nullptr && s->ScaleMode != 0) s->Min = value;
}
void SetMaxDefault(int32_t graph, double value, bool isX) {
  ScalingRecord* s = onlinerun::Scaling(graph, isX);
  if (s != nullptr && s->ScaleMode != 0) s->Max = value;
}

BufferDescriptor* Heap() { return State_StimBase.ScratchHeap; }
GraphDescriptor& Descr(int32_t g) { return GraphDescr_OnlineGraphs[g]; }
bool ValidGraph(int32_t g) { return g >= 0 && g < Graphs_OnlineRun; }
// The count of whole points in the block.
int32_t Points(const GraphDescriptor& d) { return d.Values == nullptr ? 0 : d.ValuesSize / PointSize_OnlineRun; }
ValuePoint* Base(GraphDescriptor& d) { return static_cast<ValuePoint*>(static_cast<void*>(d.Values)); }
ValuePoint* At(GraphDescriptor& d, int32_t index) {
  return index < 0 || index >= Points(d) ? nullptr : Base(d) + index;
}

// The lesser of the configured count and what the block holds, so reads stay inside it.
int32_t Results() {
  return std::min(Settings_Setup.OnlineResults, ResultMatrixSize_OnlineRun / int32_t(sizeof(double)));
}

// With a block already in place, which stays in use, the message goes to the terminal; otherwise
// it shows in an alert.
void AllocFailure(bool hadOne) {
  if (hadOne)
    WriteAlertLine_TermIO(AllocFailed);
  else
    OK_Alert(AllocFailed);
}

void ClearResults() {
  for (int32_t i = 0; i < Results(); ++i) ResultMatrixPtr_OnlineRun[i] = NaN_LongMath;
}

void DeallocateMatrix() {
  if (ResultMatrixPtr_OnlineRun != nullptr && ResultMatrixSize_OnlineRun > 0) {
    void* block = ResultMatrixPtr_OnlineRun;
    Deallocate_Buffer(Heap(), ResultMatrixSize_OnlineRun, block);
  }
  ResultMatrixPtr_OnlineRun = nullptr;
  ResultMatrixSize_OnlineRun = 0;
}

// The new block is obtained before the old one is freed, so a failure keeps the previous matrix
// and OnlineResults. The bound keeps 8 * n inside int32.
bool AllocateMatrix(int32_t n) {
  const bool hadOne = ResultMatrixPtr_OnlineRun != nullptr;
  void* block = nullptr;
  if (n >= 1 && n <= std::numeric_limits<int32_t>::max() / 8) Allocate_Buffer(Heap(), 8 * n, block);
  if (block == nullptr) {
    AllocFailure(hadOne);
    return false;
  }
  DeallocateMatrix();
  ResultMatrixPtr_OnlineRun = static_cast<double*>(block);
  ResultMatrixSize_OnlineRun = 8 * n;
  Settings_Setup.OnlineResults = n;
  ClearResults();
  return true;
}

void DeallocateValues(int32_t g) {
  GraphDescriptor& d = Descr(g);
  if (d.Values != nullptr) {
    void* block = d.Values;
    Deallocate_Buffer(Heap(), d.ValuesSize, block);
  }
  d.Values = nullptr;
  d.ValuesSize = 0;
  // The points went with the block; a new block is not cleared.
  d.NewestIndex = -1;
  d.LastIndex = -1;
}

void DeallocateAllValues() {
  for (int32_t g = 0; g < Graphs_OnlineRun; ++g) DeallocateValues(g);
}

// Allocates a missing buffer at OnlineSweeps points and decides where NewestIndex wraps: at
// OnlineMaxSwp for parametric graphs, by growing by ExtendPoints_OnlineRun in extend mode, or else
// at OnlineSweeps. With OnlineSweeps 100, index 100 becomes 0.
bool CheckAllocValues(int32_t g) {
  GraphDescriptor& d = Descr(g);
  if (d.Values == nullptr && !AllocateValues_OnlineRun(g, Settings_Setup.OnlineSweeps, false)) {
    WriteAlertLine_TermIO("Analysis storage: out of memory");
    return false;
  }
  if (IsParametric_OnlineRun(g)) {
    if (d.NewestIndex >= Settings_Setup.OnlineMaxSwp) d.NewestIndex = 0;
  } else if (Settings_Setup.OnlineExtend) {
    if (d.NewestIndex >= Points(d) && !AllocateValues_OnlineRun(g, ExtendPoints_OnlineRun, true)) return false;
  } else if (d.NewestIndex >= Settings_Setup.OnlineSweeps) {
    d.NewestIndex = 0;
  }
  // The configuration may have changed under a buffer made for other sizes.
  if (d.NewestIndex >= Points(d)) d.NewestIndex = 0;
  return true;
}

void FillEntryParams(EntryParams& p, const FunctionRecord& f) {
  // Zeroing first leaves any unused bytes of the equation and other fields defined.
  std::memset(&p, 0, sizeof p);
  p.TraceCount = f.TraceCount;
  p.LeftOperand = f.LeftOperand;
  p.FirstSample = f.FirstSample;
  p.SampleCount = f.SampleCount;
  std::memcpy(p.Equation, f.Equation, std::min(sizeof p.Equation, sizeof f.Equation));
  p.Equation[sizeof p.Equation - 1] = '\0';
  p.Kind = f.Kind;
  p.NoFit = f.NoFit;
}

void DefaultSlot(ValueSlot& slot) {
  std::memset(&slot, 0, sizeof slot);
  slot.Curve.XParams.Kind = DefaultParamsKind_OnlineRun;
  slot.Curve.YParams.Kind = DefaultParamsKind_OnlineRun;
}

// Spectra and histograms are drawn from one trace: the partner functions of an
// entry are made to agree on trace and bins before they are copied.
void PairSpectrumFunctions(FunctionRecord& x, FunctionRecord& y) {
  // For a pair of kinds 51 and 50, the bins (LeftOperand) come from the 51 side and the trace from
  // the 50 side. For 48 and 49, the 48 side takes the 49 side's trace.
  if (x.Kind == 51 && y.Kind == 50) {
    y.LeftOperand = x.LeftOperand;
    x.TraceCount = y.TraceCount;
  } else if (y.Kind == 51 && x.Kind == 50) {
    x.LeftOperand = y.LeftOperand;
    y.TraceCount = x.TraceCount;
  } else if (x.Kind == 48 && y.Kind == 49) {
    x.TraceCount = y.TraceCount;
  } else if (y.Kind == 48 && x.Kind == 49) {
    y.TraceCount = x.TraceCount;
  }
}

// Keeps the running extremes of an entry's Y; the stored values stay raw and
// are normalised when read, so growth never rewrites earlier points.
void NormalizeEntry(GraphDescriptor& d, int32_t e, uint8_t mode, double y) {
  // Mode 1 tracks only the maximum, and mode 2 tracks both ends. A new extreme requests a range
  // check.
  if (y > d.NormMax[e]) {
    d.NormMax[e] = y;
    d.RangeCheckPending = true;
  }
  if (mode == 2 && y < d.NormMin[e]) {
    d.NormMin[e] = y;
    d.RangeCheckPending = true;
  }
}

// One insertion step. The newest X is moved back through the ring while it is smaller than its
// predecessor, and the walk stops before coming round to the newest place. For example, X values
// 1, 3, 2 with the newest at 2 swap once to 1, 2, 3. Only this entry's value pair moves, not the
// whole point.
void SortEntry(GraphDescriptor& d, int32_t e) {
  const int32_t n = std::max(d.LastIndex, d.NewestIndex) + 1;
  if (n < 2) return;
  int32_t at = d.NewestIndex;
  for (int32_t steps = 1; steps < n; ++steps) {
    const int32_t before = (at - 1 + n) % n;
    if (before == d.NewestIndex) break;
    ValuePair& cur = Base(d)[at].Slots[e].Value;
    ValuePair& prev = Base(d)[before].Slots[e].Value;
    if (!(cur.X < prev.X)) break;
    std::swap(cur, prev);
    d.ClearPending = true;
    d.DrawAllPoints = true;
    at = before;
  }
}

double ValueOf(int32_t g, int32_t index, int32_t e, bool isX) {
  return isX ? GetResult_X_OnlineRun(index, g, e) : GetResult_Y_OnlineRun(index, g, e);
}

double& ShownMin(GraphDescriptor& d, bool isX) { return isX ? d.XMin : d.YMin; }
double& ShownMax(GraphDescriptor& d, bool isX) { return isX ? d.XMax : d.YMax; }

// NaN counts as different, so NaN shown bounds are always replaced.
bool Differs(double a, double b) { return !(a == b); }

// Auto modes scan every stored point of every active entry. Centered mode keeps the shown width
// around the value at index 0. Fixed mode copies Min and Max only on a new series, and on X only
// when not wrapping. The result says whether the shown range changed.
bool CheckRange(int32_t g, bool isX, bool newSeries) {
  GraphDescriptor& d = Descr(g);
  GraphRecord* graph = onlinerun::Graph(g);
  if (graph == nullptr) return false;
  ScalingRecord& s = isX ? graph->XScaling : graph->YScaling;
  bool found = false;
  bool changed = false;
  double min = 0.0;
  double max = 0.0;
  if (s.ScaleMode != 0) {
    min = MaxReal;
    max = -MaxReal;
    for (int32_t e = 0; e < Entries_OnlineRun; ++e) {
      if (!graph->Entries[e].Active) continue;
      int32_t index = 0;
      int32_t state = 0;
      while (ForEachDo_OnlineRun(g, true, index, state)) {
        const double v = ValueOf(g, index, e, isX);
        if (!CheckValidAxisValue_OnlineRun(v, s.AxisType)) continue;
        min = std::min(min, v);
        max = std::max(max, v);
        found = true;
      }
    }
    // For example, 2..8 becomes 0..8 and -5..-1 becomes -5..0.
    if (found && s.IncludeZero) {
      if (min > 0.0)
        min = 0.0;
      else if (max < 0.0)
        max = 0.0;
    }
  } else if (s.Centered) {
    const double half = (ShownMax(d, isX) - ShownMin(d, isX)) / 2.0;
    // The first active entry with a valid value at index 0 decides the centre.
    for (int32_t e = 0; e < Entries_OnlineRun && d.LastIndex >= 0 && !found; ++e) {
      if (!graph->Entries[e].Active) continue;
      const double c = ValueOf(g, 0, e, isX);
      if (!CheckValidAxisValue_OnlineRun(c, s.AxisType)) continue;
      min = c - half;
      max = c + half;
      found = true;
    }
  } else if (!isX || graph->Wrap == 0) {
    found = newSeries;
    min = s.Min;
    max = s.Max;
  }
  if (found) {
    if (s.Nice) {
      int32_t ticks = s.NiceTicks;
      NiceValues_Graph(min, max, s.TicNr, ticks);
      s.NiceTicks = ticks;
    }
    if (Differs(min, ShownMin(d, isX)) || Differs(max, ShownMax(d, isX))) {
      ShownMin(d, isX) = min;
      ShownMax(d, isX) = max;
      d.ScaleChanged = true;
      d.ClearPending = true;
      changed = true;
    }
  }
  // A zero-width range is widened by a tenth of its value each way, so 5 becomes 4.5..5.5, and 0
  // becomes 0..1.
  if (ShownMin(d, isX) == ShownMax(d, isX)) {
    const double v = ShownMin(d, isX);
    changed = true;
    d.ScaleChanged = true;
    d.ClearPending = true;
    if (v != 0.0) {
      ShownMin(d, isX) = v - std::fabs(v) / 10.0;
      ShownMax(d, isX) = v + std::fabs(v) / 10.0;
    } else {
      ShownMin(d, isX) = 0.0;
      ShownMax(d, isX) = 1.0;
    }
  }
  if (changed && s.ScaleMode != 0) {
    Hook_SetMinValue_OnlineDialog(g, ShownMin(d, isX), isX);
    Hook_SetMaxValue_OnlineDialog(g, ShownMax(d, isX), isX);
  }
  return changed;
}

// Parametric graphs draw curves; an entry of two existing functions keeps
// what is needed to draw its sweep again.
void StoreCurveSlots(GraphRecord& graph, ValuePoint& point, int32_t groupEntry, int32_t seriesEntry,
                     int32_t sweepEntry) {
  // Each slot is defaulted. Active entries with both functions present also keep the tree entry
  // numbers that GetEntryTarget_OnlineRun follows later.
  for (int32_t e = 0; e < Entries_OnlineRun; ++e) {
    ValueSlot& slot = point.Slots[e];
    DefaultSlot(slot);
    const EntryRecord& entry = graph.Entries[e];
    FunctionRecord* x = onlinerun::Function(entry.XFunction);
    FunctionRecord* y = onlinerun::Function(entry.YFunction);
    if (!entry.Active || x == nullptr || y == nullptr) continue;
    PairSpectrumFunctions(*x, *y);
    FillEntryParams(slot.Curve.XParams, *x);
    FillEntryParams(slot.Curve.YParams, *y);
    slot.Curve.GroupEntry = groupEntry;
    slot.Curve.SeriesEntry = seriesEntry;
    slot.Curve.SweepEntry = sweepEntry;
  }
}

}  // namespace

void (*Hook_SetMinValue_OnlineDialog)(int32_t, double, bool) = SetMinDefault;
void (*Hook_SetMaxValue_OnlineDialog)(int32_t, double, bool) = SetMaxDefault;

// ---- Result matrix ----

double GetLastResult_OnlineRun(int32_t n) {
  // n is 1-based, so n = 1 reads element 0.
  if (ResultMatrixPtr_OnlineRun == nullptr || n < 1 || n > Results()) return NaN_LongMath;
  return ResultMatrixPtr_OnlineRun[n - 1];
}

void PutInMatrix_OnlineRun(FunctionRecord& function, double value, bool isInteger, ConstStringRef headerName,
                           ConstStringRef unit) {
  // Once ResultNumber passes Results(), nothing more is written and the number stops advancing.
  if (ResultMatrixPtr_OnlineRun != nullptr && ResultNumber_OnlineRun > 0 && Results() >= ResultNumber_OnlineRun) {
    ResultMatrixPtr_OnlineRun[ResultNumber_OnlineRun - 1] = value;
    ++ResultNumber_OnlineRun;
  }
  // Target values 1 to 32 also go to the matching setting, and the hook gets the 0-based index.
  if (function.TargetValue >= 1 && function.TargetValue <= 32) {
    Settings_Setup.Value[function.TargetValue - 1] = value;
    Hook_UpdateValue_IOControls(function.TargetValue - 1);
  }
  PutInText_OnlineRun(function, value, isInteger, headerName, unit);
}

void ClearResultMatrix_OnlineRun() { ClearResults(); }

bool ReallocateMatrix_OnlineRun(int32_t sweeps, int32_t results) {
  // The matrix is reallocated only when the count changes or none exists.
  if (results != Settings_Setup.OnlineResults || ResultMatrixPtr_OnlineRun == nullptr) {
    if (!AllocateMatrix(results)) return false;
  }
  if (sweeps != Settings_Setup.OnlineSweeps) {
    // The buffers are dropped here and CheckAllocValues reallocates them lazily at the new size.
    DeallocateAllValues();
    Settings_Setup.OnlineSweeps = sweeps;
  }
  return true;
}

bool Initialize_OnlineRun() {
  if (!AllocateMatrix(Settings_Setup.OnlineResults)) return false;
  ClearGraphs_OnlineRun();
  return true;
}

void Shutdown_OnlineRun() {
  DeallocateAllValues();
  DeallocateMatrix();
}

// ---- Value buffers ----

bool AllocateValues_OnlineRun(int32_t g, int32_t points, bool append) {
  if (!ValidGraph(g)) return false;
  GraphDescriptor& d = Descr(g);
  // With append, the new size adds points to the current capacity. Either way it must hold at
  // least OnlineMaxSwp points.
  const int64_t length = int64_t(points) + (append ? Points(d) : 0);
  if (Settings_Setup.OnlineMaxSwp > length) {
    OK_Alert("\"Analysis Sweeps\" must be >= \"Max. Sweep Redrawn\"");
    return false;
  }
  const bool hadOne = d.Values != nullptr;
  void* block = nullptr;
  if (length >= 1 && length <= std::numeric_limits<int32_t>::max() / PointSize_OnlineRun)
    Allocate_Buffer(Heap(), int32_t(length) * PointSize_OnlineRun, block);
  if (block == nullptr) {
    AllocFailure(hadOne);
    return false;
  }
  const int32_t size = int32_t(length) * PointSize_OnlineRun;
  if (hadOne) {
    // Copying the smaller of the old and new byte counts keeps the stored points. The old block is
    // freed only after the copy, and a failure keeps it.
    std::memcpy(block, d.Values, size_t(std::min(d.ValuesSize, size)));
    // A shrunk ring keeps only indices that still lie inside it; a wrapped
    // ring's LastIndex can lie beyond the new end while NewestIndex does not.
    const int32_t last = int32_t(length) - 1;
    if (d.NewestIndex > last) d.NewestIndex = last;
    if (d.LastIndex > last) d.LastIndex = last;
    void* old = d.Values;
    Deallocate_Buffer(Heap(), d.ValuesSize, old);
  }
  d.Values = static_cast<decltype(d.Values)>(block);
  d.ValuesSize = size;
  return true;
}

ValuePoint* Point_OnlineRun(int32_t graph, int32_t index) {
  return ValidGraph(graph) ? At(Descr(graph), index) : nullptr;
}

int32_t Capacity_OnlineRun(int32_t graph) { return ValidGraph(graph) ? Points(Descr(graph)) : 0; }

double GetResult_X_OnlineRun(int32_t index, int32_t graph, int32_t entry) {
  if (!ValidGraph(graph) || entry < 0 || entry >= Entries_OnlineRun) return NaN_LongMath;
  GraphDescriptor& d = Descr(graph);
  // Indices past LastIndex have never been written since the last reset, so they read as NaN.
  const ValuePoint* p = index <= d.LastIndex ? At(d, index) : nullptr;
  return p == nullptr ? NaN_LongMath : p->Slots[entry].Value.X;
}

double GetResult_Y_OnlineRun(int32_t index, int32_t graph, int32_t entry) {
  if (!ValidGraph(graph) || entry < 0 || entry >= Entries_OnlineRun) return NaN_LongMath;
  GraphDescriptor& d = Descr(graph);
  const ValuePoint* p = index <= d.LastIndex ? At(d, index) : nullptr;
  if (p == nullptr) return NaN_LongMath;
  const double y = p->Slots[entry].Value.Y;
  const GraphRecord* g = onlinerun::Graph(graph);
  if (g == nullptr || g->Normalize == 0 || !IsValidNumber_LongMath(y)) return y;
  // Mode 1 divides by the maximum. Mode 2 maps min..max onto 0..1, so with min 2 and max 6, y = 4
  // gives 0.5.
  if (g->Normalize == 1) return y / d.NormMax[entry];
  // An entry whose extremes are still equal has no scale yet: 0/0, NaN.
  return (y - d.NormMin[entry]) / (d.NormMax[entry] - d.NormMin[entry]);
}

bool GetEntryTarget_OnlineRun(int32_t graph, int32_t entry, int32_t index, SeriesRecord*& series,
                              SweepRecord*& sweep) {
  series = nullptr;
  sweep = nullptr;
  if (!ValidGraph(graph) || entry < 0 || entry >= Entries_OnlineRun) return false;
  GraphDescriptor& d = Descr(graph);
  const ValuePoint* p = index <= d.LastIndex ? At(d, index) : nullptr;
  if (p == nullptr || State_StimBase.Trees.DataRoot == nullptr) return false;
  const CurveSlot& c = p->Slots[entry].Curve;
  // The walk goes from the group to the series to the sweep. It succeeds only if both functions
  // stored a trace count above 0.
  void* group = Get_Tree(State_StimBase.Trees.DataRoot, c.GroupEntry);
  if (group == nullptr) return false;
  series = static_cast<SeriesRecord*>(Get_Tree(group, c.SeriesEntry));
  if (series == nullptr) return false;
  sweep = static_cast<SweepRecord*>(Get_Tree(series, c.SweepEntry));
  return sweep != nullptr && c.XParams.TraceCount > 0 && c.YParams.TraceCount > 0;
}

// Walks the ring from oldest to newest. Start with state 0. State 1 covers the places after the
// newest up to last, left over from a wrap, and state 2 covers 0 up to the newest. With all false,
// only the newest is returned. For example, last 4 and newest 1 give 2, 3, 4, 0, 1. State 4 means
// done.
bool ForEachDo_OnlineRun(int32_t graph, bool all, int32_t& index, int32_t& state) {
  if (!ValidGraph(graph)) {
    state = 4;
    return false;
  }
  GraphDescriptor& d = Descr(graph);
  const int32_t last = std::min(d.LastIndex, Points(d) - 1);
  const int32_t newest = std::min(d.NewestIndex, last);
  switch (state) {
    case 0:
      if (newest < 0) break;
      if (!all) {
        index = newest;
        state = 3;
      } else if (newest < last) {
        index = newest + 1;
        state = 1;
      } else {
        index = 0;
        state = 2;
      }
      return true;
    case 1:
      if (++index > last) {
        index = 0;
        state = 2;
      }
      return true;
    case 2:
      if (++index <= newest) return true;
      break;
    default:
      break;
  }
  state = 4;
  return false;
}

bool StoreFunctionResultsToGraph_OnlineRun(SeriesRecord* series, int32_t sweepEntry, int32_t graph, bool restart) {
  GraphRecord* g = onlinerun::Graph(graph);
  if (g == nullptr) return false;
  GraphDescriptor& d = Descr(graph);
  // previous is kept so a dropped sweep can give its place back.
  const int32_t previous = restart ? -1 : d.NewestIndex;
  if (restart) {
    d.NewestIndex = 0;
    d.LastIndex = 0;
    d.GroupEntry = 0;
    d.SeriesEntry = 0;
    for (int32_t e = 0; e < Entries_OnlineRun; ++e) {
      d.NormMax[e] = -MaxReal;
      d.NormMin[e] = MaxReal;
    }
  } else {
    ++d.NewestIndex;
  }
  // The tree entries are taken once after each restart, from the first sweep that has a series.
  if ((d.GroupEntry <= 0 || d.SeriesEntry <= 0) && series != nullptr) {
    void* group = GetParent_Tree(series);
    d.GroupEntry = group != nullptr ? GetEntry_Tree(group) : 0;
    d.SeriesEntry = GetEntry_Tree(series);
  }
  // A dropped point gives its place back; after a wrap to 0 that is the old
  // newest index, not -1, and a restart that keeps nothing leaves the ring empty.
  auto drop = [&] {
    d.NewestIndex = previous;
    if (previous < 0) d.LastIndex = -1;
  };
  if (!CheckAllocValues(graph)) {
    drop();
    return false;
  }
  ValuePoint& point = Base(d)[d.NewestIndex];
  // After a wrap the place holds the oldest point, which a dropped sweep keeps.
  const ValuePoint older = point;
  for (ValueSlot& slot : point.Slots) {
    std::memset(&slot, 0, sizeof slot);
    slot.Value.X = NaN_LongMath;
    slot.Value.Y = NaN_LongMath;
  }
  bool stored = false;
  if (IsParametric_OnlineRun(graph)) {
    StoreCurveSlots(*g, point, d.GroupEntry, d.SeriesEntry, sweepEntry);
    stored = true;
  } else {
    for (int32_t e = 0; e < Entries_OnlineRun; ++e) {
      const EntryRecord& entry = g->Entries[e];
      if (!entry.Active) continue;
      const double x = GetLastResult_OnlineRun(entry.XFunction);
      const double y = GetLastResult_OnlineRun(entry.YFunction);
      // Until one entry is stored, entries with an invalid X or Y are skipped. After that, later
      // entries store NaN values as well.
      if (!stored && !(IsValidNumber_LongMath(x) && IsValidNumber_LongMath(y))) continue;
      if (g->Normalize != 0 && IsValidNumber_LongMath(y)) NormalizeEntry(d, e, g->Normalize, y);
      point.Slots[e].Value.X = x;
      point.Slots[e].Value.Y = y;
      stored = true;
      if (g->Sort) SortEntry(d, e);
    }
  }
  // The function still returns true when nothing was stored.
  if (!stored) {
    point = older;
    drop();
  }
  // LastIndex is the high-water mark of places written since the restart.
  d.LastIndex = std::max(d.LastIndex, d.NewestIndex);
  return true;
}

// ---- Ranges ----

double TransformToAxisType_OnlineRun(double value, uint8_t axisType) {
  if (!IsValidNumber_LongMath(value)) return value;
  // Axis types 1 to 4 apply log10, reciprocal, square root and square.
  switch (axisType) {
    case 1:
      return std::log10(value);
    case 2:
      return 1.0 / value;
    case 3:
      return std::sqrt(value);
    case 4:
      return value * value;
    default:
      return value;
  }
}

bool CheckValidAxisValue_OnlineRun(double value, uint8_t axisType) {
  if (!IsValidNumber_LongMath(value)) return false;
  // Values whose transform is not finite are rejected, such as 0 on log or reciprocal axes and
  // negatives on a log axis.
  return std::isfinite(TransformToAxisType_OnlineRun(value, axisType));
}

// The page is floor((x - min) / width), so min 0 and width 10 put x = 25 on page 2. The result is
// clamped to int32.
int32_t WrapPage_OnlineRun(double x, double min, double width) {
  if (!(width > 0.0) || !std::isfinite(x) || !std::isfinite(min)) return 0;
  // The small allowance keeps a point on a page's right edge, computed with
  // rounding errors, on the next page as the edge's tick shows it.
  const double k = std::floor((x - min) / width + 1e-6);
  if (!std::isfinite(k)) return 0;
  return int32_t(std::clamp(k, double(std::numeric_limits<int32_t>::min()),
                            double(std::numeric_limits<int32_t>::max())));
}

bool CheckXminXmax_OnlineRun(int32_t graph, bool newSeries) {
  return ValidGraph(graph) && CheckRange(graph, true, newSeries);
}

bool CheckYminYmax_OnlineRun(int32_t graph, bool newSeries) {
  return ValidGraph(graph) && CheckRange(graph, false, newSeries);
}

// The shown X range moves to the page of each active entry's newest X that lies outside it. The
// result is true only when the page number changed.
bool WrapOne_OnlineRun(int32_t graph) {
  GraphRecord* g = ValidGraph(graph) ? onlinerun::Graph(graph) : nullptr;
  if (g == nullptr || g->Wrap == 0) return false;
  GraphDescriptor& d = Descr(graph);
  const double width = g->XScaling.Max - g->XScaling.Min;
  if (!(width > 0.0)) return false;
  bool moved = false;
  for (int32_t e = 0; e < Entries_OnlineRun; ++e) {
    if (!g->Entries[e].Active) continue;
    const double x = GetResult_X_OnlineRun(d.NewestIndex, graph, e);
    if (!CheckValidAxisValue_OnlineRun(x, g->XScaling.AxisType)) continue;
    if (x >= d.XMin && x <= d.XMax) continue;
    const int32_t k = WrapPage_OnlineRun(x, g->XScaling.Min, width);
    d.XMin = g->XScaling.Min + k * width;
    d.XMax = d.XMin + width;
    if (k != d.XPage) {
      d.XPage = k;
      moved = true;
    }
  }
  return moved;
}

// The first active graph in the window is the reference. If its X axis uses ScaleMode 0, nothing
// changes. Otherwise, if any other graph differs, every active graph in the window takes the
// reference range.
void CombineSharedXaxis_OnlineRun(int32_t window) {
  if (OnlineRoot_OnlineBase == nullptr || OnlineMethod_OnlineBase == nullptr || window < 1 || window > 2) return;
  int32_t reference = -1;
  bool differs = false;
  for (int32_t g = 0; g < Graphs_OnlineRun; ++g) {
    if (OnlineRoot_OnlineBase->GraphWindow[g] != window || !GraphActive_OnlineGraphs(g)) continue;
    if (reference < 0) {
      reference = g;
      if (OnlineMethod_OnlineBase->Graphs[g].XScaling.ScaleMode == 0) return;
      continue;
    }
    const GraphDescriptor& r = Descr(reference);
    if (Differs(Descr(g).XMin, r.XMin) || Differs(Descr(g).XMax, r.XMax)) differs = true;
  }
  if (reference < 0 || !differs) return;
  const double min = Descr(reference).XMin;
  const double max = Descr(reference).XMax;
  for (int32_t g = reference; g < Graphs_OnlineRun; ++g) {
    if (OnlineRoot_OnlineBase->GraphWindow[g] != window || !GraphActive_OnlineGraphs(g)) continue;
    GraphDescriptor& d = Descr(g);
    d.XMin = min;
    d.XMax = max;
    d.ScaleChanged = true;
    d.ClearPending = true;
    if (OnlineMethod_OnlineBase->Graphs[g].XScaling.ScaleMode != 0) {
      Hook_SetMinValue_OnlineDialog(g, min, true);
      Hook_SetMaxValue_OnlineDialog(g, max, true);
    }
  }
}

// ---- Scaling and storing for a sweep ----

void ScaleAndStoreOneGraph_OnlineRun(SeriesRecord* series, int32_t sweepEntry, int32_t graph, bool newSeries,
                                     bool redraw, bool last, bool seriesStartAllowed) {
  GraphRecord* g = ValidGraph(graph) ? onlinerun::Graph(graph) : nullptr;
  if (g == nullptr) return;
  GraphDescriptor& d = Descr(graph);
  if (!d.Active || !IsGraphValid_ParametricPlot(*g)) {
    if (newSeries && d.ClearPending) {
      d.ClearPending = false;
      d.WindowCleared = true;
      EraseGraphWindow_OnlineRun(graph);
    }
    return;
  }
  if (newSeries && OnlineRoot_OnlineBase != nullptr) {
    if (OnlineRoot_OnlineBase->GraphWindow[graph] == 1) Plotted1_OnlineRun = true;
    if (OnlineRoot_OnlineBase->GraphWindow[graph] == 2) Plotted2_OnlineRun = true;
  }
  const uint8_t xm = g->XScaling.ScaleMode;
  const uint8_t ym = g->YScaling.ScaleMode;
  const bool perSweep = xm == 2 || ym == 2;
  const bool perSeries = !perSweep && (xm == 1 || ym == 1);
  const bool curves = IsGraphable_ParametricPlot(*g);
  const bool overlay = g->Overlay && !Cleared_OnlineRun && (!curves || g->OverlaySweeps);
  d.PageWrapped = false;
  if (redraw) {
    d.ClearPending = true;
    d.ScaleChanged = true;
    if (d.DrawPending) d.DrawAllPoints = curves ? g->OverlaySweeps : true;
  } else {
    const bool restart = newSeries && !overlay;
    if (restart) {
      d.ClearPending = true;
      if (!perSweep && !perSeries) d.ScaleChanged = true;
    }
    if (perSweep) {
      d.RangeCheckPending = true;
      d.DrawPending = true;
      d.DrawAllPoints = false;
    } else if (perSeries) {
      if (last) d.RangeCheckPending = true;
      d.DrawPending = last;
      d.DrawAllPoints = last;
    } else {
      d.DrawPending = true;
      d.DrawAllPoints = curves ? false : last;
      if (newSeries || (d.ClearPending && (g->XScaling.Centered || g->YScaling.Centered)))
        d.RangeCheckPending = true;
    }
    if (!StoreFunctionResultsToGraph_OnlineRun(series, sweepEntry, graph, restart)) return;
  }
  // Parametric curves take their ranges from AutoRange_ParametricPlot and skip the checks below.
  if (curves) {
    AutoRange_ParametricPlot(graph, *g, d, seriesStartAllowed, newSeries);
    if (newSeries) SetPlotUnit_OnlineRun(graph, series);
    return;
  }
  if (d.RangeCheckPending) {
    const bool xChanged = CheckXminXmax_OnlineRun(graph, newSeries);
    const bool yChanged = CheckYminYmax_OnlineRun(graph, newSeries);
    if ((xChanged || yChanged) && perSweep) d.DrawAllPoints = true;
    d.RangeCheckPending = false;
  }
  if (!perSweep && !perSeries && g->Wrap != 0 && WrapOne_OnlineRun(graph)) {
    d.ScaleChanged = true;
    // Wrap mode 2 only marks the page change unless the graph was cleared. Other modes clear the
    // page and move the newest point to index 0.
    if (g->Wrap == 2 && !Cleared_OnlineRun) {
      d.PageWrapped = true;
    } else {
      d.ClearPending = true;
      if (!redraw && d.NewestIndex > 0) {
        // A wiped page starts with its first point.
        Base(d)[0] = Base(d)[d.NewestIndex];
        d.NewestIndex = 0;
        d.LastIndex = 0;
      } else if (!redraw) {
        d.LastIndex = d.NewestIndex;
      }
    }
  }
  if (perSweep && d.ScaleChanged && overlay) d.DrawAllPoints = true;
}

void ScaleAndStoreAllGraphs_OnlineRun(SeriesRecord* series, int32_t sweepEntry, bool newSeries, bool redraw,
                                      bool last, bool plotOnly, bool seriesStartAllowed, bool window1,
                                      bool window2) {
  if (OnlineRoot_OnlineBase == nullptr) return;
  for (int32_t g = 0; g < Graphs_OnlineRun; ++g) {
    const uint8_t w = OnlineRoot_OnlineBase->GraphWindow[g];
    if (!((w == 1 && window1) || (w == 2 && window2))) continue;
    if (!GraphActive_OnlineGraphs(g)) continue;
    // With plotOnly, only parametric graphs are processed, except on a new series.
    if (plotOnly && !newSeries && !IsParametric_OnlineRun(g)) continue;
    ScaleAndStoreOneGraph_OnlineRun(series, sweepEntry, g, newSeries, redraw, last, seriesStartAllowed);
  }
}

// ---- Module ----

void InitModule_OnlineRun() {
  // Pointers and indices are reset here without freeing anything.
  ResultMatrixPtr_OnlineRun = nullptr;
  ResultMatrixSize_OnlineRun = 0;
  ResultNumber_OnlineRun = 0;
  Plotted1_OnlineRun = false;
  Plotted2_OnlineRun = false;
  NewSeries_OnlineRun = true;
  TimeStart_OnlineRun = 0.0;
  SendAnalysiMode_OnlineRun = 0;
  for (int32_t g = 0; g < Graphs_OnlineRun; ++g) {
    GraphDescriptor& d = Descr(g);
    d.Values = nullptr;
    d.ValuesSize = 0;
    d.NewestIndex = -1;
    d.LastIndex = -1;
    d.GroupEntry = 0;
    d.SeriesEntry = 0;
  }
  SetAllClearedFlags_OnlineRun();
  InstallHooks_OnlineRun();
}
