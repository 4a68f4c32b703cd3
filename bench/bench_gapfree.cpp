// A gap-free series through the sweep cycle on a simulated board, outputs
// looped back to inputs: 2 DA and 4 AD channels, 500 sweeps of 10,000 points
// with 2 leak pulses each and a running average of 2, stored into a data file
// set, the whole stimulus fed from the temporary file into the FIFO. Virtual
// time moves 10 ms per main-loop pass. Counter: virtual seconds recorded per
// real second (goal >= 100), at 20 kHz on a Brio-3 and at 100 kHz on the
// racks (a Brio-3 runs six channels at 50 kHz at most).
#include <benchmark/benchmark.h>

#include "BenchGoal.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "acquisition/GapFree.h"
#include "acquisition/StimRun.h"
#include "acquisition/TraceBuffer.h"
#include "appenv/Alert.h"
#include "daq/Brio.h"
#include "daq/BrioBase.h"
#include "daq/BrioInternal.h"
#include "daq/VornBoards.h"
#include "datafiles/AmplTree.h"
#include "datafiles/AmplTreeFile.h"
#include "datafiles/DataFile.h"
#include "datafiles/FileIO.h"
#include "datafiles/Pulsed.h"
#include "datafiles/PulsedFile.h"
#include "datafiles/TreeDefs.h"
#include "datafiles/TreeProcs.h"
#include "datafiles/TreeTools.h"
#include "platform/sim/SimBrio.h"
#include "platform/sim/SimWorld.h"
#include "platform/sys/SysClock.h"
#include "platform/ui/UiResponder.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "stimulus/StimFile.h"
#include "stimulus/StimGen.h"
#include "storage/Digitizer.h"
#include "storage/IOBytes.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

namespace {

// Each sweep lasts 10,000 points. At 20 kHz that is 0.5 s, or 250 s of virtual time for the 500
// sweeps; at 100 kHz it is 0.1 s, or 50 s.
constexpr int32_t kSweeps = 500;
constexpr int32_t kPoints = 10000;
constexpr int32_t kLeaks = 2;
// The running average the control dialog hook reports during the run.
constexpr int32_t kAverage = 2;

using Clock = std::chrono::steady_clock;

// The view points into the string, so the string must outlive every use of the result.
ConstStringRef Ref(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size())); }

// The run's outcome: virtual and real seconds measured around the series alone, and the error text
// when it failed.
struct Result {
  double virtualSeconds = 0.0;
  double realSeconds = 0.0;
  double interval = 0.0;  // as the run took it
  bool ok = false;
  std::string error;
};

// Each step depends on the one before it, and the first failure returns false, leaving the later
// steps undone. On success, traces are written after the header and the stored data goes to this
// set.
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
  h.Native = true;
  State_StimBase.StoreData = true;
  return true;
}

// The order matters. The buffer, terminal, alert and responder modules come first; the
// configuration is zeroed before its fields are set; the tree modules follow; the board modules
// precede the run, trace buffer and gap-free modules that use them.
void Init(const std::string& base) {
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
  Settings_Setup.MinWaitTime = 0.1;
  Settings_Setup.SubtractLeak = true;
  Settings_Setup.CurrentIn = -1;
  Settings_Setup.VoltageIn = -1;
  // CommonPath is the run's folder with a trailing slash. snprintf cuts the path off at the
  // field's size.
  std::snprintf(Settings_Setup.CommonPath, sizeof Settings_Setup.CommonPath, "%s/", base.c_str());
  InitModule_Stim();
  InitModule_StimDecode();
  InitModule_Pulsed();
  InitModule_PulsedFile();
  InitModule_DataFile();
  InitModule_AmplTree();
  InitModule_AmplTreeFile();
  InitModule_TreeDefs();
  InitModules_TreeProcs();
  State_StimBase.Interactive = false;
  State_StimBase.MaxSamplePoints = kPoints;
  State_StimBase.MaxStimPoints = 100000;
  State_StimBase.MaxStimTraces = 2;
  State_StimBase.ScratchHeap = Create_Buffer("ScratchHeap.VN", BufferOrganization::heap);
  // 8 bytes for each of the 10,000 points plus 16, that is 80,016 bytes.
  State_StimBase.ScratchSize = kPoints * 8 + 16;
  Allocate_Buffer(State_StimBase.ScratchHeap, State_StimBase.ScratchSize, State_StimBase.ScratchVector);
  for (int32_t k = 0; k < AdcChannels_Setup; ++k) {
    IO_Digitizer.adChannels[k].factor = 1.0;
    IO_Digitizer.adChannels[k].offset = 0.0;
  }
  for (DigitizerChannel& c : IO_Digitizer.daChannels) {
    c.factor = 1.0;
    c.presentValue = 0.0;
  }
  InitModule_BrioBase();
  InitModule_VornBoards();
  InitModule_Brio();
  InitModule_StimFile();
  InitModule_StimGen();
  InitModule_StimRun();
  InitAqDescr_StimRun();
  InitModule_TraceBuffer();
  InitModule_GapFree();
}

// 2 DA channels on AD 0 and 1, two further AD channels without a DA: 10,000
// points of holding, step and holding, leak pulses before the main pulse.
StimulationRecord* Sequence(TreeDescriptor* tree, void* root, double interval) {
  auto* s = static_cast<StimulationRecord*>(Create_Tree(tree, root));
  FillDefaultStimulation_PgfPool(s, ConstStringRef("GapFree", 6));
  s->SampleInterval = interval;
  s->NumberSweeps = kSweeps;
  s->NumberLeaks = kLeaks;
  s->LeakDelay = -0.001;
  s->SweepInterval = 0.0;
  s->TriggerMode = 0;
  s->GapFree = true;
  s->Valid = true;
  // Each pair is a DA channel and the AD channel it records. A DA of -1 gives a channel with its
  // DA off, so AD 2 and 3 record without a stimulus of their own.
  const int16_t channels[4][2] = {{0, 0}, {1, 1}, {-1, 2}, {-1, 3}};
  const double duration = kPoints * interval;
  for (const auto& pair : channels) {
    auto* c = static_cast<StimChannelRecord*>(Create_Tree(tree, s));
    FillDefaultChannel_PgfPool(c);
    c->StimToDac = 0;
    c->DacChannel = pair[0] < 0 ? 0 : pair[0];
    c->DacMode = pair[0] < 0 ? ModeOff_Stim : ModeAnalog_Stim;
    c->AdcChannel = pair[1];
    c->AdcMode = ModeAnalog_Stim;
    c->StoreAdc = true;
    c->CompressionFactor = 1;
    // Of 10,000 points, the segments take 2,000 at 0, then 6,000 at 0.5, then 2,000 at 0.
    const double segments[3][2] = {{0.2 * duration, 0.0}, {0.6 * duration, 0.5}, {0.2 * duration, 0.0}};
    for (const auto& segment : segments) {
      auto* g = static_cast<StimSegmentRecord*>(Create_Tree(tree, c));
      FillDefaultStimSegment_PgfPool(s, g);
      g->Duration = segment[0];
      g->Voltage = segment[1];
      g->DurationIncMode = 0;
    }
  }
  return s;
}

// The series as the run controller's sweep loop drives it, one main-loop
// pass (10 ms of virtual time, the periodic task) between polls.
bool RunSeries(StimulationRecord* pool) {
  bool ok = true;
  State_StimBase.ControlStatus = StatusNone_StimBase;
  // Sweeps run in order until the last one or the first failure. Sweep 1 is flagged as the first
  // and may start at once; every later sweep waits for the time the previous one left in
  // NextSweepTime.
  for (int32_t n = 1; n <= pool->NumberSweeps && ok; ++n) {
    char label[32] = "";
    if (!SetupSweep_StimRun(label, pool, n == 1, n, false, false, false)) return false;
    double start = 0.0;
    const double earliest = n == 1 ? 0.0 : AqDescr_StimRun.NextSweepTime;
    State_StimBase.Acquiring = true;
    if (!StartSweep_StimRun(n == 1, start, earliest)) {
      ok = false;
      break;
    }
    // Each pass first advances virtual time by 10 ms and runs the periodic task, then checks
    // acquisition. While the sweep is still acquiring the loop goes on; otherwise the next leak or
    // main part is resumed, and the loop ends once nothing is busy.
    for (;;) {
      Advance_SysClock(0.01);
      PeriodicTask_GapFree();
      double clock = 0.0;
      double now = 0.0;
      bool running = true;
      if (StillAcquiring_StimRun(clock, now, running)) continue;
      bool busy = false;
      if (!ResumeMainOrLeak_StimRun(now, busy, false, n == pool->NumberSweeps)) {
        ok = false;
        break;
      }
      if (!busy) break;
    }
    // Only a sweep still marked as acquiring is displayed, and its mark is cleared right after.
    if (ok && AqDescr_StimRun.Sweep != nullptr && AqDescr_StimRun.Sweep->Acquiring) {
      DisplaySweep_StimRun(n == pool->NumberSweeps);
      AqDescr_StimRun.Sweep->Acquiring = false;
    }
  }
  bool repeat = false;
  // The series is ended on success and on failure; the second argument tells it whether to abort.
  EndOfSeries_StimRun(repeat, !ok);
  State_StimBase.Acquiring = false;
  return ok;
}

Result Run(double interval, uint8_t kind) {
  Result result;
  char pattern[] = "/tmp/quorix-bench-gapfree-XXXXXX";
  const std::string base = ::mkdtemp(pattern);
  ::setenv("QUORIX_HOME", base.c_str(), 1);
  // The clock turns virtual before the world and the modules start, so everything in the run reads
  // virtual time.
  SetVirtual_SysClock(true, 1000.0);
  Attach_SimWorld(base + "/world");
  Init(base);
  SimBoardConfig config;
  config.kind = SimBoardKind(kind);
  const int32_t device = AddBoard_SimWorld(config);
  LoopBack_SimWorld(device);
  Settings_Setup.ADBoard = kind;
  const bool open = InitInterface_Brio(kind);
  // On the racks, DA output k is wired to the input that the mapping table lists at 8·(k/4) + k%4.
  // For example, k = 5 gives entry 9.
  if (open && kind == Tavi900_Brio) {
    // The racks number their input connectors apart from the framework's ports.
    for (int32_t k = 0; k < NumberDacChannels_BrioBase; ++k)
      Wire_SimWorld(device, k, device, AdcMappings_Brio[8 * (k / 4) + k % 4]);
  }
  if (!open || !NewSet(base + "/Bench.dat")) {
    result.error = ErrorText_BrioBase;
  } else {
    // The hook makes the control dialog report a running average of 2 for this run.
    Hook_RunningAverage_ControlDialog = [] { return kAverage; };
    TreeDescriptor* tree = Define_StimFile("BenchPool.VN");
    void* root = Create_Tree(tree, nullptr);
    FillDefaultRoot_PgfPool(static_cast<StimRootRecord*>(root));
    StimulationRecord* pool = Sequence(tree, root, interval);
    // Both clocks are read just around the series, so the setup and the cleanup count in neither
    // figure.
    const double v0 = Now_SysClock();
    const Clock::time_point t0 = Clock::now();
    result.ok = RunSeries(pool);
    result.interval = pool->SampleInterval;
    result.realSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
    result.virtualSeconds = Now_SysClock() - v0;
    if (!result.ok) result.error = ErrorText_BrioBase;
    // Files are closed before the pool tree is shut down.
    CloseFiles_FileIO(true);
    Shutdown_Tree(tree);
  }
  // The shutdown runs on both paths, in the reverse of the start-up order, and the folder is
  // removed each time.
  Shutdown_GapFree();
  Shutdown_StimRun();
  Shutdown_Brio();
  Detach_SimWorld();
  SetVirtual_SysClock(false);
  std::filesystem::remove_all(base);
  return result;
}

void BM_GapFreeSeries(benchmark::State& state) {
  // The argument is the rate in Hz. 20,000 gives an interval of 5e-5 s on a Brio-3; 100,000 gives
  // 1e-5 s on the racks.
  const double interval = 1.0 / double(state.range(0));
  const uint8_t kind = state.range(0) > 50000 ? Tavi900_Brio : Brio3_Brio;
  Result last;
  for (auto _ : state) last = Run(interval, kind);
  // Only the last run's figures are reported. A real time of zero yields a ratio of 0 instead of a
  // division by zero.
  const double ratio = last.realSeconds > 0.0 ? last.virtualSeconds / last.realSeconds : 0.0;
  state.counters["x_real_time"] = ratio;
  state.counters["virtual_s"] = last.virtualSeconds;
  std::printf("gap-free at %.0f Hz on %s: %.1f virtual seconds in %.2f s, %.1f x real time%s%s\n",
              last.interval > 0.0 ? 1.0 / last.interval : 0.0, kind == Tavi900_Brio ? "the racks" : "a Brio-3",
              last.virtualSeconds, last.realSeconds, ratio, last.ok ? "" : ", FAILED: ", last.error.c_str());
  if (!last.ok) state.SkipWithError("the series failed");
}
BENCHMARK(BM_GapFreeSeries)->Arg(20000)->Arg(100000)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  // Only the 100 kHz run on the racks has a goal: at least 100 virtual seconds per real second.
  return bench::RunWithGoals(argc, argv, [](const bench::GoalReporter& r) {
    bench::ReportGoal("gap-free at 100 kHz on the racks", r.Counter("BM_GapFreeSeries/100000", "x_real_time"),
                      "x real time", 100);
  });
}
