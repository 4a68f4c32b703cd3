// A long recording stored as acquisition stores it: 1,000 sweeps of 4 traces
// of 10,000 int16 samples, each sweep's samples written and its records
// appended to the tree files, the set bundled at close, reopened and one
// trace loaded. The store rate is printed over the raw write rate of the same
// bytes in the same run.
//
// And the store of one sweep as "Write Tree Files" > "After Sweeps" does it,
// into a series that already holds 1,000, 10,000 or 100,000 sweeps: the
// sweep appended to the tree files and the series' count rewritten (its
// records made and its samples written outside the timing, or, in the second
// variant, inside it). Neither cost may grow with the series.
#include <benchmark/benchmark.h>

#include "BenchGoal.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "appenv/Alert.h"
#include "datafiles/AmplTree.h"
#include "datafiles/AmplTreeFile.h"
#include "datafiles/DataFile.h"
#include "datafiles/FileIO.h"
#include "datafiles/Pulsed.h"
#include "datafiles/TreeDefs.h"
#include "datafiles/TreeProcs.h"
#include "datafiles/TreeTools.h"
#include "storage/TreeFiles.h"
#include "platform/sys/SysFiles.h"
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

constexpr int32_t kSweeps = 1000;
constexpr int32_t kTraces = 4;
constexpr int32_t kPoints = 10000;
constexpr double kScaler = 1.0 / 3200.0;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

ConstStringRef Ref(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size())); }

void Init() {
  InitModule_Buffer();
  InitModule_TermIO();
  EchoToStdout_TermIO = false;
  InitModule_Alert();
  Reset_UiResponder();
  InitModule_StimBase();
  std::memset(&Settings_Setup, 0, sizeof Settings_Setup);
  Settings_Setup.NextExpNumber = 1;
  Settings_Setup.FileFlush = 2;
  Settings_Setup.UseBundle = true;
  InitModule_Stim();
  InitModule_StimFile();
  InitModule_StimDecode();
  InitModule_AmplTree();
  InitModule_AmplTreeFile();
  InitModule_TreeDefs();
  InitModules_TreeProcs();
  State_StimBase.Interactive = false;
  State_StimBase.MaxSamplePoints = kPoints;
  State_StimBase.ScratchHeap = Create_Buffer("ScratchHeap.VN", BufferOrganization::heap);
  State_StimBase.ScratchSize = kPoints * 8 + 16;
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
  h.WritePosition = HeaderSize_DataFile;
  h.ReadWrite = true;
  h.FileKind = PlainKind_DataFile;
  State_StimBase.StoreData = true;
  return true;
}

// A ramp of AD words that wraps every 60,000 / step samples, and the values they stand for.
void Samples(int32_t points, int32_t step, std::vector<float>& values, std::vector<int16_t>& samples) {
  values.resize(size_t(points));
  samples.resize(size_t(points));
  for (int32_t i = 0; i < points; ++i) {
    samples[size_t(i)] = int16_t(i * step % 60000 - 30000);
    values[size_t(i)] = float(samples[size_t(i)] * kScaler);
  }
}

// A new sweep of traces in series, stored: each trace's samples written.
void* StoredSweep(void* series, int32_t traces, const std::vector<float>& values,
                  const std::vector<int16_t>& samples) {
  TreeHandle& h = State_StimBase.Trees;
  void* sweep = nullptr;
  if (!AddSweep_TreeTools(h.DataTree, series, sweep, 0)) return nullptr;
  static_cast<SweepRecord*>(sweep)->StimCount = 1;
  for (int32_t t = 0; t < traces; ++t) {
    void* record = nullptr;
    if (!AddTrace_TreeTools(h.DataTree, sweep, record, 0)) return nullptr;
    auto* trace = static_cast<TraceRecord*>(record);
    trace->DataFormat = 0;
    trace->DataScaler = trace->DataFactor = kScaler;
    trace->DataPoints = trace->LoadedPoints = int32_t(values.size());
    // Acquisition hands over the AD words as they came, in the scratch vector.
    std::memcpy(State_StimBase.ScratchVector, samples.data(), samples.size() * sizeof(int16_t));
    trace->SampleBuffer = const_cast<float*>(values.data());
    const bool stored = StoreTrace_DataFile(trace, 0, false, false);
    trace->SampleBuffer = nullptr;
    trace->LoadedPoints = 0;
    if (!stored) return nullptr;
  }
  return sweep;
}

// Records the sweeps: samples first, then the sweep's records appended.
bool Record(const std::vector<float>& values, const std::vector<int16_t>& samples) {
  TreeHandle& h = State_StimBase.Trees;
  void* sequence = Create_Tree(h.StimTree, h.StimRoot);
  void* channel = Create_Tree(h.StimTree, sequence);
  Create_Tree(h.StimTree, channel);
  void* group = h.Group;
  void* series = nullptr;
  if (!AddSeries_TreeTools(h.DataTree, group, series, 0)) return false;
  for (int32_t s = 0; s < kSweeps; ++s) {
    void* sweep = StoredSweep(series, kTraces, values, samples);
    if (sweep == nullptr) return false;
    AppendSweep_FileIO(group, series, sweep, false);
  }
  return true;
}

// The same bytes written plainly in the same pieces and flushed once.
double RawWrite(const std::string& path, const std::vector<int16_t>& samples) {
  const Clock::time_point start = Clock::now();
  Create_SysFiles(path.c_str());
  int16_t reference = -1;
  Open_SysFiles(path.c_str(), WriteAccess_SysFiles, reference);
  for (int32_t piece = 0; piece < kSweeps * kTraces; ++piece) {
    int32_t count = kPoints * 2;
    Write_SysFiles(reference, count, samples.data());
  }
  Flush_SysFiles(reference);
  Close_SysFiles(reference);
  return Seconds(start);
}

void BM_StoreBundleReopenLoad(benchmark::State& state) {
  Init();
  char pattern[] = "/tmp/quorix-bench-datafile-XXXXXX";
  const std::string folder = ::mkdtemp(pattern);
  std::vector<float> values;
  std::vector<int16_t> samples;
  Samples(kPoints, 7, values, samples);
  const double bytes = double(kSweeps) * kTraces * kPoints * 2;
  double storeSeconds = 0.0;
  double rawSeconds = 0.0;
  int32_t run = 0;
  for (auto _ : state) {
    const std::string path = folder + "/Set" + std::to_string(run) + ".dat";
    const std::string raw = folder + "/Raw" + std::to_string(run) + ".bin";
    ++run;
    rawSeconds += RawWrite(raw, samples);
    std::filesystem::remove(raw);

    const Clock::time_point start = Clock::now();
    if (!NewSet(path) || !Record(values, samples)) {
      state.SkipWithError("recording failed");
      break;
    }
    CloseFiles_FileIO(true);
    storeSeconds += Seconds(start);

    Assign_Strings(Settings_Setup.DataFile, Ref(path));
    if (!OpenFiles_FileIO(true, false, ReadOnly_OpenKind, false)) {
      state.SkipWithError("reopening failed");
      break;
    }
    void* trace = SearchLast_Tree(State_StimBase.Trees.DataRoot, 4);
    auto* t = static_cast<TraceRecord*>(trace);
    if (t == nullptr ||
        !LoadRawTrace_DataFile(nullptr, t, State_StimBase.ScratchHeap, t->DataPoints, 0, true, true)) {
      state.SkipWithError("loading failed");
      break;
    }
    benchmark::DoNotOptimize(t->SampleBuffer[kPoints - 1]);
    DeallocateTrace_DataFile(t);
    CloseFiles_FileIO(false);
    std::filesystem::remove(path);
  }
  const double storeRate = bytes * run / storeSeconds;
  const double rawRate = bytes * run / rawSeconds;
  state.counters["store_MBps"] = storeRate / 1e6;
  state.counters["raw_MBps"] = rawRate / 1e6;
  state.counters["ratio"] = storeRate / rawRate;
  std::printf("store rate / raw write rate: %.3f (store %.1f MB/s, raw %.1f MB/s; goal at least 0.5)\n",
              storeRate / rawRate, storeRate / 1e6, rawRate / 1e6);
  Shutdown_TreeProcs();
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_StoreBundleReopenLoad)->Unit(benchmark::kMillisecond)->Iterations(2);

// One sweep of 6 ms at 10 us: one trace of 600 samples.
constexpr int32_t kSweepPoints = 600;

void BM_StoreSweepIntoSeries(benchmark::State& state) {
  Init();
  const int32_t held = int32_t(state.range(0));
  char pattern[] = "/tmp/quorix-bench-sweepstore-XXXXXX";
  const std::string folder = ::mkdtemp(pattern);
  std::vector<float> values;
  std::vector<int16_t> samples;
  Samples(kSweepPoints, 97, values, samples);
  TreeHandle& h = State_StimBase.Trees;
  void* series = nullptr;
  bool ready = NewSet(folder + "/Long.dat");
  if (ready) {
    void* sequence = Create_Tree(h.StimTree, h.StimRoot);
    Create_Tree(h.StimTree, Create_Tree(h.StimTree, sequence));
    ready = AddSeries_TreeTools(h.DataTree, h.Group, series, 0);
  }
  // The series as a long recording has made it: its sweeps in the files,
  // written whole with the first one as a new set's trees are.
  void* sweep = nullptr;
  for (int32_t s = 0; ready && s < held; ++s) ready = (sweep = StoredSweep(series, 1, values, samples)) != nullptr;
  if (ready) AppendSweep_FileIO(h.Group, series, Get_Tree(series, 1), false);
  if (!ready || !IsStored_TreeFiles(sweep)) state.SkipWithError("the series was not made");
  const bool timeRecords = state.range(1) != 0;
  for (auto _ : state) {
    if (!timeRecords) state.PauseTiming();
    sweep = StoredSweep(series, 1, values, samples);
    if (!timeRecords) state.ResumeTiming();
    if (sweep == nullptr) {
      state.SkipWithError("storing the samples failed");
      break;
    }
    AppendSweep_FileIO(h.Group, series, sweep, false);
  }
  if (!IsStored_TreeFiles(sweep)) state.SkipWithError("the last sweep was not appended");
  state.SetItemsProcessed(int64_t(state.iterations()));
  CloseFiles_FileIO(false);
  Shutdown_TreeProcs();
  std::filesystem::remove_all(folder);
}
// A fixed number of sweeps, so that each series stays near its size; the
// second argument times making the sweep's records and writing its samples too.
BENCHMARK(BM_StoreSweepIntoSeries)->ArgsProduct({{1000, 10000, 100000}, {0, 1}})->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithGoals(argc, argv, [](const bench::GoalReporter& r) {
    constexpr double us = 1e6;
    // The store alone, and the store with the sweep's records made first.
    for (const char* records : {"0", "1"}) {
      const std::string made = records[0] == '1' ? " with its records made" : "";
      auto name = [&](const char* held) { return std::string("BM_StoreSweepIntoSeries/") + held + "/" + records; };
      for (const char* held : {"1000", "10000", "100000"})
        std::printf("store of one sweep%s into a series of %s sweeps: %.1f us\n", made.c_str(), held,
                    r.Seconds(name(held)) * us);
      // Flat: a series of 100,000 sweeps takes a sweep as one of 1,000 does.
      const double small = r.Seconds(name("1000"));
      bench::ReportGoal("store of one sweep" + made + ", series of 100,000 sweeps over one of 1,000",
                        small > 0.0 ? r.Seconds(name("100000")) / small : 1e9, "x", 1.5, bench::Goal::AtMost);
    }
  });
}
