/*
 * Stores the active analysis graph's values into the open data file as a series. DoSaveGraph
 * checks the graph, asks for the series name and finds or creates the target series. It then finds
 * or creates a stimulation sequence with one channel and segment for each active entry, and
 * appends sweeps. A summary graph gets one sweep with all its points; a parametric graph gets one
 * sweep per point, built from the traces each entry was computed from. Each active entry adds a Y
 * trace and then an X trace, optionally sorted by X. Store carries the shared context, and its X
 * range and interval later size the series and the sequence. A failure removes what this store
 * created or appended.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "analysis/OnlineBase.h"
#include "analysis/OnlineFill.h"
#include "analysis/OnlineGraphs.h"
#include "analysis/OnlineRun.h"
#include "analysis/ParametricPlot.h"
#include "analysiseditor/OnlineDialog.h"
#include "analysiseditor/OnlineDialogInternal.h"
#include "analysiseditor/OnlineProcsInternal.h"
#include "appenv/Alert.h"
#include "datafiles/DataFile.h"
#include "datafiles/DataTempFile.h"
#include "datafiles/FileIO.h"
#include "datafiles/Pulsed.h"
#include "datafiles/TreeProcs.h"
#include "datafiles/TreeTools.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "export/ExpBase.h"
#include "runtime/VectorReal.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "terminal/ANSIBase.h"

// "Save to Tree": the values of the active analysis graph stored as a series
// of the open data file, one trace of X values and one of Y values for each
// active entry, a summary graph as one sweep, a parametric graph as one
// sweep per stored point.

using namespace onlineedit;

namespace {

// Set in the X trace's DataKind when the pairs were sorted by X.
constexpr uint16_t SortedBit = 1u << 7;

ConstStringRef Ref(const char* text) { return ConstStringRef(text, int32_t(std::strlen(text))); }

void Message(const char* text) { ErrorMessage_ExpBase(Ref(text), false, true); }

// Graphs are numbered from 1 in messages; g = 0 reads "Cannot store graph 1...".
void GraphMessage(int32_t g, const char* tail) {
  char text[120] = "";
  std::snprintf(text, sizeof text, "Cannot store graph %d%s", int(g + 1), tail);
  Message(text);
}

TreeHandle& T() { return S().Trees; }

double NaN() { return std::numeric_limits<double>::quiet_NaN(); }

// The X and Y values of one entry, as the traces store them.
struct Values {
  std::vector<float> x;
  std::vector<float> y;
};

// The sort key of an X value: unsigned order equals the order of the
// values (both zeros are one value; NaNs lie beyond the infinities).
uint32_t SortKey(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  // Negative zero becomes positive zero first, so the two zeros compare equal.
  if (bits == 0x80000000u) bits = 0;
  return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

struct Pair {
  float x, y;
};

// The sort's second place for the pairs, kept between stores: a new one
// would cost more than the sort itself.
std::vector<Pair> SortPlace;

// The digit of pass p (8 bits each, the lowest first).
uint32_t Digit(float x, int32_t p) { return (SortKey(x) >> (8 * p)) & 0xFFu; }

// The pairs in ascending X; pairs with equal X keep their order. A stable
// radix sort by the keys in four passes of 8 bits, moving the pairs between
// the two vectors and the sort's place; a pass whose digit all keys share is
// skipped.
void SortData(float* x, float* y, int32_t n) {
  // Input that is already ascending returns before any buffer is touched.
  if (n < 2) return;
  bool sorted = true;
  for (int32_t i = 1; i < n && sorted; ++i) sorted = SortKey(x[i - 1]) <= SortKey(x[i]);
  if (sorted) return;
  if (SortPlace.size() < size_t(n)) SortPlace.resize(size_t(n));
  Pair* place = SortPlace.data();
  int32_t counts[4][256] = {};
  // One scan counts the digits of all four passes. The counts do not depend on the order of the
  // pairs, so later passes can still use them.
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t k = SortKey(x[i]);
    for (int32_t p = 0; p < 4; ++p) ++counts[p][(k >> (8 * p)) & 0xFFu];
  }
  bool inPlace = false;  // where the pairs are now
  for (int32_t p = 0; p < 4; ++p) {
    int32_t* count = counts[p];
    // When every key has the first key's digit in this pass, the pass would move nothing, so it is
    // skipped. Example: keys that differ only in the low byte take one pass.
    if (count[Digit(inPlace ? place[0].x : x[0], p)] == n) continue;
    int32_t start = 0;
    // Turns the counts into start offsets; each later placement increments its digit's offset,
    // which keeps equal keys in order.
    for (int32_t d = 0; d < 256; ++d) {
      const int32_t c = count[d];
      count[d] = start;
      start += c;
    }
    if (inPlace) {
      for (int32_t i = 0; i < n; ++i) {
        const int32_t at = count[Digit(place[i].x, p)]++;
        x[at] = place[i].x;
        y[at] = place[i].y;
      }
    } else {
      for (int32_t i = 0; i < n; ++i) place[count[Digit(x[i], p)]++] = Pair{x[i], y[i]};
    }
    inPlace = !inPlace;
  }
  // After an odd number of performed passes the pairs sit in SortPlace and are copied back.
  if (inPlace) {
    for (int32_t i = 0; i < n; ++i) {
      x[i] = place[i].x;
      y[i] = place[i].y;
    }
  }
}

// g is the graph index. xRange is the widest X span of all stored pairs, and xInterval is the
// interval of the last pair.
struct Store {
  int32_t g = 0;
  GraphRecord* graph = nullptr;
  GraphDescriptor* descriptor = nullptr;
  SeriesRecord* series = nullptr;
  StimulationRecord* sequence = nullptr;
  double xRange = 0.0;
  double xInterval = 0.0;
};

// The traces go to the temporary file when the data file may not be written.
bool ChooseFile(TraceRecord* trace) {
  // A writable data file takes the traces directly. Otherwise UseIt_DataTempFile decides, and its
  // failure stops the store.
  if (T().ReadWrite) {
    trace->InTempFile = false;
    return true;
  }
  bool useTemp = false;
  if (!UseIt_DataTempFile(useTemp)) return false;
  trace->InTempFile = useTemp;
  return true;
}

bool StoreData(TraceRecord* trace, float* values, int32_t n) {
  // The Y range is computed from the values before the trace is stored.
  trace->YRangeValid = false;
  GetTraceYrange_DataFile(trace, values, n);
  trace->DataPoints = n;
  trace->SampleBuffer = values;
  trace->SampleHeap = nullptr;
  trace->LoadedPoints = n;
  trace->FirstLoaded = 0;
  const bool stored = StoreTrace_DataFile(trace, 0, true, true);
  // The trace keeps no reference to the values.
  trace->SampleBuffer = nullptr;
  trace->LoadedPoints = 0;
  if (!stored) Message("Storing graph data failed.");
  return stored;
}

// Appends at the end of the sweep. A given source trace (parametric entries) passes on its
// recording data. Each trace is marked as a computed, virtual float trace.
TraceRecord* AppendTrace(Store& s, SweepRecord* sweep, const TraceRecord* source, int32_t e, bool isY) {
  void* record = nullptr;
  if (!AddTrace_TreeTools(T().DataTree, sweep, record, Entries_Tree(sweep) + 1)) {
    Message("Adding trace failed.");
    return nullptr;
  }
  auto* t = static_cast<TraceRecord*>(record);
  if (source != nullptr) {
    t->AverageCount = source->AverageCount;
    t->RecordingMode = source->RecordingMode;
    t->AmplIndex = source->AmplIndex;
    t->Holding = source->Holding;
    t->Bandwidth = source->Bandwidth;
    t->PipetteResistance = source->PipetteResistance;
    t->CellPotential = source->CellPotential;
    t->SealResistance = source->SealResistance;
    t->CSlow = source->CSlow;
    t->GSeries = source->GSeries;
    t->RsValue = source->RsValue;
    t->GLeak = source->GLeak;
    t->MConductance = source->MConductance;
    std::memcpy(t->TraceAuxReals, source->TraceAuxReals, sizeof t->TraceAuxReals);
    t->XPosition = source->XPosition;
    t->YPosition = source->YPosition;
    t->ZPosition = source->ZPosition;
    t->InternalSolution = source->InternalSolution;
    t->ExternalSolution = source->ExternalSolution;
    t->InternalSolutionValue = source->InternalSolutionValue;
    t->ExternalSolutionValue = source->ExternalSolutionValue;
    Assign_Strings(StringRef(t->InternalSolutionName), ConstStringRef(source->InternalSolutionName));
    Assign_Strings(StringRef(t->ExternalSolutionName), ConstStringRef(source->ExternalSolutionName));
  }
  t->TraceAuxByte = 0;
  t->DataFormat = 2;
  t->XStartUsed = true;
  t->SourceKind = 4;
  t->SourceNumber = 0;
  t->DAChannel = 1;
  t->ADChannel = 1;
  t->TraceAuxInt2 = 1;
  t->DataKind = uint16_t(t->DataKind | ComputedTrace_Pulsed);
  t->TcKind = Virtual_TcKind;
  // A Y trace is labelled "Y_" plus its Y function's name and takes its XUnit from the X function.
  // An X trace is labelled "X_" plus its X function's name.
  const EntryRecord& entry = s.graph->Entries[e];
  FunctionRecord* f = nullptr;
  double lo = 0.0, hi = 0.0;
  if (isY) {
    t->TcEnumerator = 1;
    Assign_Strings(StringRef(t->Label), "Y_");
    f = FunctionOf(OnlineMethod_OnlineBase, entry.YFunction);
    FunctionRecord* x = FunctionOf(OnlineMethod_OnlineBase, entry.XFunction);
    Assign_Strings(StringRef(t->XUnit), x != nullptr ? ConstStringRef(x->Unit) : ConstStringRef(""));
    lo = s.descriptor->YMin;
    hi = s.descriptor->YMax;
  } else {
    t->TcEnumerator = 0;
    Assign_Strings(StringRef(t->Label), "X_");
    f = FunctionOf(OnlineMethod_OnlineBase, entry.XFunction);
    lo = s.descriptor->XMin;
    hi = s.descriptor->XMax;
  }
  // The range is the larger magnitude of the graph's limits. Example: YMin -3 and YMax 2 give 3.
  t->YRange = std::max(std::fabs(lo), std::fabs(hi));
  if (f != nullptr) {
    char label[32] = "";
    Assign_Strings(StringRef(label), ConstStringRef(t->Label));
    Concat_Strings(StringRef(label), ConstStringRef(f->AutoName));
    Assign_Strings(StringRef(t->Label), ConstStringRef(label));
    Assign_Strings(StringRef(t->YUnit), ConstStringRef(f->Unit));
  }
  Trace_to_TcKind_DialogUt(s.series, sweep, t, s.sequence, true, false);
  // The trace needs a display index within Max. Shown Traces; otherwise the store fails.
  if (t->DisplayIndex < 1 || t->DisplayIndex > C().ShownTraces) {
    OK_Alert("Not enough unassigned traces. Increase \"Max. Shown Traces\" in Configuration.");
    return nullptr;
  }
  return t;
}

// The X range and interval of a stored pair; the Y trace names its X trace.
void LinkPair(Store& s, TraceRecord* x, TraceRecord* y, int32_t n) {
  const double range = x->YMax - x->YMin;
  const double interval = n > 1 ? range / double(n - 1) : 0.0;
  for (TraceRecord* t : {x, y}) {
    t->XStart = x->YMin;
    t->XInterval = interval;
  }
  y->TraceAuxInt = x->TraceCount;
  s.xRange = std::max(s.xRange, range);
  s.xInterval = interval;
}

SweepRecord* AppendSweep(Store& s) {
  void* record = nullptr;
  if (!AddSweep_TreeTools(T().DataTree, s.series, record, 0)) {
    Message("Adding sweep failed.");
    return nullptr;
  }
  auto* sweep = static_cast<SweepRecord*>(record);
  // The sweep points at the sequence through its position in the stimulation tree.
  sweep->StimCount = GetEntry_Tree(s.sequence);
  sweep->Time = s.series->Time;
  // NaN marks a timer not yet taken from a source sweep; AppendParametricSweep tests for it.
  sweep->Timer = NaN();
  return sweep;
}

bool ExtractSummaryData(Store& s, TraceRecord* x, TraceRecord* y, int32_t e, Values& v) {
  if (!ChooseFile(x) || !ChooseFile(y)) return false;
  int32_t point = 0;
  int32_t state = 0;
  // Visits every point of the graph, converting each X and Y result to float.
  while (ForEachDo_OnlineRun(s.g, true, point, state)) {
    v.x.push_back(float(GetResult_X_OnlineRun(point, s.g, e)));
    v.y.push_back(float(GetResult_Y_OnlineRun(point, s.g, e)));
  }
  if (s.graph->Sort) {
    SortData(v.x.data(), v.y.data(), int32_t(v.x.size()));
    x->DataKind = uint16_t(x->DataKind | SortedBit);
  }
  return true;
}

// Appends one sweep, then for each active entry a Y trace and an X trace, storing Y before X.
bool AppendSummarySweep(Store& s) {
  SweepRecord* sweep = AppendSweep(s);
  if (sweep == nullptr) return false;
  for (int32_t e = 0; e < EntryCount_OnlineBase; ++e) {
    if (!s.graph->Entries[e].Active) continue;
    TraceRecord* y = AppendTrace(s, sweep, nullptr, e, true);
    if (y == nullptr) return false;
    TraceRecord* x = AppendTrace(s, sweep, nullptr, e, false);
    if (x == nullptr) return false;
    Values v;
    if (!ExtractSummaryData(s, x, y, e, v)) return false;
    const int32_t n = int32_t(v.x.size());
    if (!StoreData(y, v.y.data(), n) || !StoreData(x, v.x.data(), n)) return false;
    LinkPair(s, x, y, n);
  }
  return true;
}

// A parametric entry whose target at an earlier point is this one's was
// stored from there already.
bool PrecedingTargetExists(int32_t g, int32_t e, int32_t point, bool all) {
  // Only applies when every point is stored. It compares the entry's source group, series, sweep
  // and trace counts with those of the points visited before this one, and stops on reaching this
  // point.
  if (!all) return false;
  const ValuePoint* here = Point_OnlineRun(g, point);
  if (here == nullptr) return false;
  const CurveSlot target = here->Slots[e].Curve;
  int32_t other = 0;
  int32_t state = 0;
  while (ForEachDo_OnlineRun(g, true, other, state) && other != point) {
    const ValuePoint* p = Point_OnlineRun(g, other);
    if (p == nullptr) continue;
    const CurveSlot c = p->Slots[e].Curve;
    if (c.GroupEntry == target.GroupEntry && c.SeriesEntry == target.SeriesEntry &&
        c.SweepEntry == target.SweepEntry && c.XParams.TraceCount == target.XParams.TraceCount &&
        c.YParams.TraceCount == target.YParams.TraceCount)
      return true;
  }
  return false;
}

bool AppendParametricSweep(Store& s, bool all, int32_t point) {
  SweepRecord* sweep = nullptr;
  for (int32_t e = 0; e < EntryCount_OnlineBase; ++e) {
    if (!s.graph->Entries[e].Active || PrecedingTargetExists(s.g, e, point, all)) continue;
    // The sweep is created lazily, so a point whose entries were all stored from earlier points
    // adds no sweep.
    if (sweep == nullptr && (sweep = AppendSweep(s)) == nullptr) return false;
    SeriesRecord* sourceSeries = nullptr;
    SweepRecord* sourceSweep = nullptr;
    TraceRecord* xSource = nullptr;
    TraceRecord* ySource = nullptr;
    void* xValues = nullptr;
    void* yValues = nullptr;
    int32_t n = 0;
    bool isLong = false;
    if (!LoadOne_ParametricPlot(s.g, e, point, sourceSeries, sourceSweep, xSource, ySource, xValues, yValues, n,
                                isLong) ||
        xValues == nullptr || yValues == nullptr) {
      Message("Target Entry could not be loaded.");
      return false;
    }
    auto* x = static_cast<float*>(xValues);
    auto* y = static_cast<float*>(yValues);
    // Values loaded as doubles are narrowed in place and then read from the same buffer as floats.
    if (isLong) {
      LongToShort_VectorReal(static_cast<const double*>(xValues), x, n);
      LongToShort_VectorReal(static_cast<const double*>(yValues), y, n);
    }
    TraceRecord* yTrace = AppendTrace(s, sweep, ySource, e, true);
    if (yTrace == nullptr) return false;
    TraceRecord* xTrace = AppendTrace(s, sweep, xSource, e, false);
    if (xTrace == nullptr) return false;
    if (s.graph->Sort) {
      SortData(x, y, n);
      xTrace->DataKind = uint16_t(xTrace->DataKind | SortedBit);
    }
    if (!ChooseFile(yTrace) || !ChooseFile(xTrace)) return false;
    if (!StoreData(yTrace, y, n) || !StoreData(xTrace, x, n)) return false;
    LinkPair(s, xTrace, yTrace, n);
    // The sweep takes its Time and Timer from the first source sweep found.
    if (std::isnan(sweep->Timer) && sourceSweep != nullptr) {
      sweep->Time = sourceSweep->Time;
      sweep->Timer = sourceSweep->Timer;
    }
  }
  return true;
}

bool AppendParametricSweeps(Store& s) {
  // Every point is stored when the graph overlays sweeps or Shift is held; otherwise
  // ForEachDo_OnlineRun is asked with all false.
  const bool all = s.graph->OverlaySweeps || (KeyDown_ModDialog() & Shift_ANSIBase) != 0;
  int32_t point = 0;
  int32_t state = 0;
  while (ForEachDo_OnlineRun(s.g, all, point, state))
    if (!AppendParametricSweep(s, all, point)) return false;
  return true;
}

// The newest series labelled name, and whether an older one is labelled so too.
SeriesRecord* FindSeries(ConstStringRef name, bool& multiple) {
  multiple = false;
  SeriesRecord* found = nullptr;
  void* root = T().DataRoot;
  for (int32_t g = Entries_Tree(root); g >= 1; --g) {
    void* group = Get_Tree(root, g);
    for (int32_t n = Entries_Tree(group); n >= 1; --n) {
      auto* series = static_cast<SeriesRecord*>(Get_Tree(group, n));
      if (!Equal_Strings(ConstStringRef(series->Label), name)) continue;
      if (found != nullptr) {
        multiple = true;
        return found;
      }
      found = series;
    }
  }
  return found;
}

// The header of the new series from the series the graph's values came from.
void CopySeriesHeader(SeriesRecord& target, const SeriesRecord& source) {
  // The whole source record is copied, then the target's label, count, sweep number, user name,
  // method, tag and page width are put back.
  SeriesRecord kept = target;
  target = source;
  std::memcpy(target.Label, kept.Label, sizeof target.Label);
  target.SeriesCount = kept.SeriesCount;
  target.NumberSweeps = kept.NumberSweeps;
  std::memcpy(target.UserName, kept.UserName, sizeof target.UserName);
  std::memcpy(target.Method, kept.Method, sizeof target.Method);
  target.MethodTag = kept.MethodTag;
  target.PageWidth = kept.PageWidth;
}

// Creates one channel with one default segment for each active entry. When a creation fails, the
// partial sequence is returned, and the caller's count check rejects it.
StimulationRecord* CreateSequence(Store& s, ConstStringRef name) {
  auto* seq = static_cast<StimulationRecord*>(Create_Tree(T().StimTree, T().StimRoot));
  if (seq == nullptr) {
    Message("Adding sequence failed.");
    return nullptr;
  }
  FillDefaultStimulation_PgfPool(seq, name);
  for (int32_t e = 0; e < EntryCount_OnlineBase; ++e) {
    if (!s.graph->Entries[e].Active) continue;
    auto* channel = static_cast<StimChannelRecord*>(Create_Tree(T().StimTree, seq));
    if (channel == nullptr) {
      Message("Adding channel failed.");
      return seq;
    }
    FillDefaultChannel_PgfPool(channel);
    channel->LinkChannel = 1;
    Clear_Strings(StringRef(channel->AdcUnit));
    channel->AdcChannel = 0;
    channel->AdcMode = 4;
    channel->AmplMode = 0;
    channel->DacChannel = 0;
    channel->DacMode = 0;
    Clear_Strings(StringRef(channel->DacUnit));
    channel->StimToDac = 0;
    channel->CompressionMode = 1;
    auto* segment = static_cast<StimSegmentRecord*>(Create_Tree(T().StimTree, channel));
    if (segment == nullptr) {
      Message("Adding segment failed.");
      return seq;
    }
    FillDefaultStimSegment_PgfPool(nullptr, segment);
  }
  return seq;
}

bool HasActiveEntry(const GraphRecord& graph) {
  for (const EntryRecord& e : graph.Entries)
    if (e.Active) return true;
  return false;
}

}  // namespace

namespace onlinedialog {

void DoSaveGraph() {
  if (!S().Trees.DataFile.open || T().DataTree == nullptr || T().DataRoot == nullptr) {
    Message("Cannot store graph: No data file is open.");
    return;
  }
  Store s;
  s.g = ActiveGraphIndex_OnlineBase;
  s.graph = ActiveGraph();
  if (s.graph == nullptr) return;
  s.descriptor = &GraphDescr_OnlineGraphs[s.g];
  const bool parametric = IsParametric_OnlineRun(s.g);
  // n counts the graph's stored points, LastIndex + 1. A parametric graph needs one; a summary
  // graph needs two.
  const int32_t n = s.descriptor->LastIndex + 1;
  if (parametric && n < 1) return GraphMessage(s.g, ": at least 1 trace pair is required.");
  if (!parametric && n < 2) return GraphMessage(s.g, ": at least 2 points are required.");
  // Without an active entry there would be nothing to store.
  if (!HasActiveEntry(*s.graph)) return GraphMessage(s.g, ": no entry is active.");

  // A reference into the per-graph name table, so the entered name is offered again at the next
  // store. A graph header always gives "Header_" plus the graph number; otherwise "Graph_" plus
  // the number is used only while the entry is empty.
  char (&name)[32] = SeriesName_OnlineDialog[s.g];
  if (Length_Strings(ConstStringRef(s.graph->Header)) > 0) {
    char title[64] = "";
    std::snprintf(title, sizeof title, "%s_%d", s.graph->Header, int(s.g + 1));
    Assign_Strings(StringRef(name), ConstStringRef(title));
  } else if (name[0] == '\0') {
    std::snprintf(name, sizeof name, "Graph_%d", int(s.g + 1));
  }
  if (!EditString_Alert("Series name to store to:", StringRef(name))) return;

  void* root = T().DataRoot;
  // The new series goes into the last group. Series there that were never stored are removed
  // before names are searched.
  void* group = Get_Tree(root, Entries_Tree(root));
  if (group != nullptr) {
    bool changed = false;
    RemoveNonStored_FileIO(group, changed, true);
  }
  bool multiple = false;
  SeriesRecord* target = FindSeries(ConstStringRef(name), multiple);
  if (multiple) {
    char text[120] = "";
    std::snprintf(text, sizeof text, "Cannot store graph: Multiple series with name \"%s\" exists.", name);
    Message(text);
    return;
  }
  if (target != nullptr) {
    char question[80] = "";
    std::snprintf(question, sizeof question, "Series \"%s\" already exists.", name);
    switch (Choice_Alert(ConstStringRef(question), "Replace", "Append", "Cancel", 3)) {
      case 1:
        if (!Remove_FileIO(target, true, false)) {
          Message("Error replacing series.");
          return;
        }
        target = nullptr;
        // Removing the series changes the tree, so the last group is fetched again.
        group = Get_Tree(root, Entries_Tree(root));
        break;
      case 2: break;
      default: return;
    }
  }

  bool createdSeries = false;
  bool createdSequence = false;
  int32_t sweepsBefore = 0;
  if (target == nullptr) {
    void* record = nullptr;
    if (group == nullptr || !AddSeries_TreeTools(T().DataTree, group, record, 0)) {
      Message("Adding series failed.");
      return;
    }
    target = static_cast<SeriesRecord*>(record);
    createdSeries = true;
    // A new series copies its header from the series the graph's values came from, unless that
    // series is the new one.
    void* sourceGroup = Get_Tree(root, s.descriptor->GroupEntry);
    if (auto* source = static_cast<SeriesRecord*>(Get_Tree(sourceGroup, s.descriptor->SeriesEntry));
        source != nullptr && source != target)
      CopySeriesHeader(*target, *source);
    Assign_Strings(StringRef(target->Label), ConstStringRef(name));
  }
  sweepsBefore = Entries_Tree(target);
  s.series = target;

  bool ok = true;
  // An existing series reuses the sequence of its first sweep; a series with no sweep gets a new
  // sequence.
  auto* firstSweep = static_cast<SweepRecord*>(Get_Tree(target, 1));
  if (firstSweep != nullptr) {
    s.sequence = static_cast<StimulationRecord*>(Get_Tree(T().StimRoot, firstSweep->StimCount));
  }
  if (s.sequence == nullptr) {
    s.sequence = CreateSequence(s, ConstStringRef(name));
    createdSequence = s.sequence != nullptr;
    // A new sequence is accepted only when its last channel has a segment and it has exactly one
    // channel per active entry.
    ok = s.sequence != nullptr && Entries_Tree(s.sequence) > 0 &&
         Entries_Tree(Get_Tree(s.sequence, Entries_Tree(s.sequence))) > 0;
    int32_t channels = 0;
    for (const EntryRecord& e : s.graph->Entries) channels += e.Active ? 1 : 0;
    ok = ok && Entries_Tree(s.sequence) == channels;
  }
  if (ok) ok = parametric ? AppendParametricSweeps(s) : AppendSummarySweep(s);

  if (ok) {
    target->NumberSweeps = Entries_Tree(target);
    // PageWidth, the sample interval and the segment duration are set only on records this store
    // created. The duration goes to the last channel's first segment.
    if (createdSeries) target->PageWidth = s.xRange;
    if (createdSequence) {
      s.sequence->SampleInterval = s.xInterval;
      auto* channel = static_cast<StimChannelRecord*>(Get_Tree(s.sequence, Entries_Tree(s.sequence)));
      if (auto* segment = static_cast<StimSegmentRecord*>(Get_Tree(channel, 1))) segment->Duration = s.xRange;
    }
  } else {
    if (createdSequence) {
      void* record = s.sequence;
      Delete_Tree(T().StimTree, record);
    }
    if (createdSeries) {
      void* record = target;
      Delete_Tree(T().DataTree, record);
    } else {
      // What this store appended to an existing series goes again.
      while (Entries_Tree(target) > sweepsBefore) {
        void* last = Get_Tree(target, Entries_Tree(target));
        Delete_Tree(T().DataTree, last);
      }
      target->NumberSweeps = Entries_Tree(target);
    }
  }
  // The tree window is refreshed only when a series was added, even if a failure deleted it again.
  if (createdSeries) UpdateTreeWindow_TreeProcs();
}

}  // namespace onlinedialog

void SaveGraph_OnlineDialog() { onlinedialog::DoSaveGraph(); }

namespace onlinedialog {

// Swapping with an empty vector frees the capacity, which clear() would keep.
void ReleaseSortPlace() { std::vector<Pair>().swap(SortPlace); }

}  // namespace onlinedialog
