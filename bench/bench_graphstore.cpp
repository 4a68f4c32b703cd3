// "Save to Tree" of a parametric analysis graph: four entries, each plotting
// one recorded trace of 1,000,000 samples against another, sorted by X. Each
// store loads the eight target traces from the data file, sorts the four
// pairs and writes them as a new series. Prints the pairs stored a second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/OnlineBase.h"
#include "analysis/OnlineGraphs.h"
#include "analysis/OnlineRun.h"
#include "analysis/OnlineTree.h"
#include "analysiseditor/OnlineDialog.h"
#include "analysiseditor/OnlineProcs.h"
#include "appenv/Alert.h"
#include "datafiles/AmplTree.h"
#include "datafiles/AmplTreeFile.h"
#include "datafiles/DataFile.h"
#include "datafiles/FileIO.h"
#include "datafiles/Pulsed.h"
#include "datafiles/TreeDefs.h"
#include "datafiles/TreeProcs.h"
#include "datafiles/TreeTools.h"
#include "platform/ui/UiResponder.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "stimulus/StimFile.h"
#include "storage/IOBytes.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

namespace {

// The sample count of each trace is also the stimulus limit and sets the size of the scratch
// vector in Init.
constexpr int32_t kPoints = 1000000;
constexpr int32_t kEntries = 4;
constexpr int32_t kGraph = 0;

using Clock = std::chrono::steady_clock;

// Returns the elapsed wall time since the given point, in seconds as a double.
double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Wraps the string's characters without copying them, so the string must outlive the reference.
ConstStringRef Ref(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size())); }

void Init() {
  InitModule_Buffer();
  InitModule_TermIO();
  EchoToStdout_TermIO = false;
  InitModule_Alert();
  Reset_UiResponder();
  InitModule_StimBase();
  // The settings are zeroed before the stimulus modules that follow are initialised, so that they
  // see only the three fields set here.
  std::memset(&Settings_Setup, 0, sizeof Settings_Setup);
  Settings_Setup.NextExpNumber = 1;
  Settings_Setup.FileFlush = 2;
  Settings_Setup.ShownTraces = 16;
  InitModule_Stim();
  InitModule_StimFile();
  InitModule_StimDecode();
  InitModule_AmplTree();
  InitModule_AmplTreeFile();
  InitModule_TreeDefs();
  InitModules_TreeProcs();
  InitModules_OnlineDialog();
  InitModule_OnlineBase();
  State_StimBase.Interactive = true;
  State_StimBase.MaxSamplePoints = kPoints;
  State_StimBase.ScratchHeap = Create_Buffer("ScratchHeap.VN", BufferOrganization::heap);
  // Room for one trace of 4-byte samples plus 16 bytes: 4,000,016 bytes for 1,000,000 points.
  State_StimBase.ScratchSize = kPoints * 4 + 16;
  Allocate_Buffer(State_StimBase.ScratchHeap, State_StimBase.ScratchSize, State_StimBase.ScratchVector);
}

// A new read-write set at path, as opening a new set leaves it.
bool NewSet(const std::string& path) {
  TreeHandle& h = State_StimBase.Trees;
  if (!CreateTrees_TreeTools(h)) return false;
  Assign_Strings(h.FilePath, Ref(path));
  if (!Open_IOBytes(h.FilePath, nullptr, ModeRead_IOBase | ModeWrite_IOBase | ModeCreate_IOBase, h.DataFile))
    return false;
  DataFileHeader header{};
  if (!WriteHeader_DataFile(header, h.DataFile, true, false)) return false;
  // New records go after the header that was just written.
  h.WritePosition = HeaderSize_DataFile;
  h.ReadWrite = true;
  h.FileKind = PlainKind_DataFile;
  State_StimBase.StoreData = true;
  return true;
}

// One recorded sweep of two REAL traces: a sine (trace 1) and a cosine
// (trace 2) over many periods, so that sorting by the first does real work.
bool Record() {
  TreeHandle& h = State_StimBase.Trees;
  void* sequence = Create_Tree(h.StimTree, h.StimRoot);
  void* channel = Create_Tree(h.StimTree, sequence);
  Create_Tree(h.StimTree, channel);
  void* group = h.Group;
  void* series = nullptr;
  if (!AddSeries_TreeTools(h.DataTree, group, series, 0)) return false;
  void* sweep = nullptr;
  if (!AddSweep_TreeTools(h.DataTree, series, sweep, 0)) return false;
  static_cast<SweepRecord*>(sweep)->StimCount = 1;
  std::vector<float> values(kPoints);
  for (int32_t t = 1; t <= 2; ++t) {
    for (int32_t i = 0; i < kPoints; ++i) {
      // A phase step of 0.0137 rad covers about 13,700 rad, or roughly 2,180 periods, over 1e6
      // samples, so X is far from ordered and the sort has to move most pairs.
      const double phase = 0.0137 * i;
      values[size_t(i)] = float(t == 1 ? std::sin(phase) : std::cos(phase));
    }
    void* record = nullptr;
    if (!AddTrace_TreeTools(h.DataTree, sweep, record, 0)) return false;
    auto* trace = static_cast<TraceRecord*>(record);
    trace->DisplayIndex = t;
    trace->TraceAuxByte = 1;
    trace->DataFormat = 2;
    trace->DataScaler = trace->DataFactor = 1.0;
    trace->XInterval = 1e-5;
    std::snprintf(trace->YUnit, sizeof trace->YUnit, "V");
    trace->DataPoints = trace->LoadedPoints = kPoints;
    // The record points at the local samples only while StoreTrace_DataFile writes them; it is
    // cleared afterwards so that no pointer into values is left once the vector goes away, and
    // later reads have to load the trace from the file.
    trace->SampleBuffer = values.data();
    if (!StoreTrace_DataFile(trace, 0, true, false)) return false;
    trace->SampleBuffer = nullptr;
    trace->LoadedPoints = 0;
  }
  AppendSweep_FileIO(group, series, sweep, false);
  return true;
}

// The analysis pool: a method plotting trace 2 against trace 1 in the four
// entries of graph 1, sorted; the graph holds one point, the recorded sweep.
std::vector<ValuePoint> Ring(1);

bool Method() {
  TreeDescriptor* tree = Define_OnlineTree(Ref("BenchGraphStore.onl"));
  if (tree == nullptr) return false;
  auto* root = static_cast<OnlineRootRecord*>(Create_Tree(tree, nullptr));
  auto* method = static_cast<MethodRecord*>(Create_Tree(tree, root));
  OnlinePool_OnlineBase = tree;
  OnlineRoot_OnlineBase = root;
  OnlineMethod_OnlineBase = method;
  FillDefaultMethod_OnlineProcs(root, method);
  // Creates functions 1 and 2, which the entries below name as their X and Y functions.
  for (int32_t t = 1; t <= 2; ++t) {
    auto* f = static_cast<FunctionRecord*>(Create_Tree(tree, method));
    FillDefaultFunction_OnlineProcs(f, 39);
    f->TraceCount = int16_t(t);
  }
  GraphRecord& graph = method->Graphs[kGraph];
  graph.Active = true;
  graph.Sort = true;
  std::snprintf(graph.Header, sizeof graph.Header, "Curves");
  for (int32_t e = 0; e < kEntries; ++e) {
    EntryRecord& entry = graph.Entries[e];
    entry.Active = true;
    entry.XFunction = 1;
    entry.YFunction = 2;
    // Each entry's curve slot points at group 1, series 1 and sweep 1, taking X from trace 1 and Y
    // from trace 2, both with all kPoints samples.
    CurveSlot& c = Ring[0].Slots[e].Curve;
    c.GroupEntry = c.SeriesEntry = c.SweepEntry = 1;
    c.XParams = EntryParams{};
    c.YParams = EntryParams{};
    c.XParams.TraceCount = 1;
    c.YParams.TraceCount = 2;
    c.XParams.SampleCount = c.YParams.SampleCount = kPoints;
    c.XParams.Kind = c.YParams.Kind = 39;
  }
  root->GraphWindow[kGraph] = 1;
  ActiveGraphIndex_OnlineBase = kGraph;
  GraphDescriptor& d = GraphDescr_OnlineGraphs[kGraph];
  d.Values = Ring.data();
  d.ValuesSize = PointSize_OnlineRun;
  // With both the last and the newest index at 0, the graph holds exactly the one point in Ring.
  d.LastIndex = 0;
  d.NewestIndex = 0;
  d.GroupEntry = d.SeriesEntry = 1;
  d.XMin = d.YMin = -1.0;
  d.XMax = d.YMax = 1.0;
  // Set-up counts as failed unless the graph is taken as parametric, since only then is the save
  // being timed.
  return IsParametric_OnlineRun(kGraph);
}

// The stored series: one sweep of eight traces, the X values ascending.
bool Stored(const std::string& name) {
  // Checks the last series of group 1 for the given label, one sweep and 2 × kEntries = 8 traces,
  // each with kPoints samples.
  void* group = Get_Tree(State_StimBase.Trees.DataRoot, 1);
  auto* series = static_cast<SeriesRecord*>(Get_Tree(group, Entries_Tree(group)));
  if (series == nullptr || name != series->Label || Entries_Tree(series) != 1) return false;
  void* sweep = Get_Tree(series, 1);
  if (Entries_Tree(sweep) != 2 * kEntries) return false;
  for (int32_t t = 1; t <= 2 * kEntries; ++t)
    if (static_cast<TraceRecord*>(Get_Tree(sweep, t))->DataPoints != kPoints) return false;
  return true;
}

void BM_SaveParametricGraph(benchmark::State& state) {
  Init();
  char pattern[] = "/tmp/quorix-bench-graphstore-XXXXXX";
  const std::string folder = ::mkdtemp(pattern);
  if (!NewSet(folder + "/Set.dat") || !Record() || !Method()) {
    state.SkipWithError("set-up failed");
    return;
  }
  double seconds = 0.0;
  int32_t run = 0;
  for (auto _ : state) {
    const std::string name = "Curves_" + std::to_string(++run);
    // Queues the name that the save asks for, so each store gets its own label (Curves_1,
    // Curves_2, …) for Stored to find.
    PushText_UiResponder(name);
    // Only the save itself is timed; the check that follows is not.
    const Clock::time_point start = Clock::now();
    SaveGraph_OnlineDialog();
    seconds += Seconds(start);
    if (!Stored(name)) {
      state.SkipWithError("the graph was not stored");
      break;
    }
  }
  // With the three fixed iterations this is 4 × 1e6 × 3 = 1.2e7 pairs.
  const double pairs = double(kEntries) * kPoints * run;
  const double rate = seconds > 0.0 ? pairs / seconds : 0.0;
  state.counters["pairs_per_s"] = rate;
  std::printf("graph pairs stored a second: %.3g (%d stores of %d x %d sorted pairs; goal 1e7)\n", rate, run,
              kEntries, kPoints);
  // Resets the descriptor so that it no longer points at Ring.
  GraphDescr_OnlineGraphs[kGraph] = GraphDescriptor{};
  CloseFiles_FileIO(false);
  Shutdown_TreeProcs();
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_SaveParametricGraph)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
