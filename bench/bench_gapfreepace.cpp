// Gap-free recording on a fast interface, the whole patch-clamp program
// headless on the simulated Brio-3: "Test" made gap-free at 10 us with
// sweeps of 6, 30 and 300 ms (a holding segment of a third of the sweep, a
// ramp, two samples of holding), 12 s of recording, started as its button
// starts it, stored into the set the start-up opens, drawn in the
// oscilloscope, the trees kept up with the samples.
//
// Counters, each run measured from the first sample of the series:
// - lag_s: seconds after the last sample until the last sweep was processed
//   (goal <= 0.1 s: the display, the online analysis and the trees follow
//   the recording, and a kill loses what README says, not a backlog);
// - x_pace: the sweeps processed per second over the sweeps recorded per
//   second, recording seconds over those seconds and the lag (1.0 at most:
//   the last sweep is processed after it was recorded);
// - x_real_time, in virtual time, where the program's waits between passes
//   take no real time: recording seconds over the real seconds the program
//   spent on them, how many times the interface's rate the whole main loop
//   could process (goal >= 1.0).
// Each length runs in virtual time and in real time (about 12 s of it).
//
// On demand, never in `make bench`: QUORIX_GAPFREE_LONG=<sweeps> adds the long
// run, 6 ms sweeps in each "Write Tree Files" mode ("After Update File",
// "After Series", "After Sweeps"), in virtual and in real time (sweeps x 6 ms
// of it); it prints the CPU time per sweep over each stretch of the series
// as well, which must not grow as the series does. For example
//   QUORIX_GAPFREE_LONG=100000 bench_gapfreepace --benchmark_filter='Long.*flush:2/real:1'
#include <benchmark/benchmark.h>

#include "BenchGoal.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "acquisition/GapFree.h"
#include "app/ExecStellion.h"
#include "app/StelInitialize.h"
#include "app/Stellion.h"
#include "appenv/MacEnv.h"
#include "daq/Brio.h"
#include "acquisition/StimRun.h"
#include "datafiles/FileIO.h"
#include "datafiles/Pulsed.h"
#include "display/ControlDialog.h"
#include "platform/sim/SimWorld.h"
#include "platform/sys/SysClock.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiResponder.h"
#include "platform/ui/UiWindows.h"
#include "protocols/ProtRun.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"
#include "storage/Program.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kInterval = 1e-5;
constexpr double kRecording = 12.0;

double ProcessCpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// What one run asks for and what it saw.
struct Run {
  double sweep = 0.0;  // seconds
  int32_t sweeps = 0;
  int32_t flush = -1;  // "Write Tree Files" as the run sets it; -1: as delivered
  int32_t stretch = 0;  // sweeps per stretch whose CPU time is kept; 0: none
  std::vector<double> cpu;  // the process's CPU seconds at the end of each stretch
  std::string folder;
  int step = 0;
  Clock::time_point started;
  double realSeconds = 0.0;   // from the start until the last sweep was processed
  double firstSample = 0.0;   // on the program's clock
  double lastProcessed = 0.0;  // on the program's clock
  int32_t processed = 0;
  bool stored = false;
  std::string error;
};
Run R;
std::string SettingsPath;

// "Test" as a person makes it gap-free: 10 us, sweeps back to back, no leak
// pulses, the segments a third of the sweep at holding, a ramp, two samples.
StimulationRecord* MakeTestGapFree() {
  void* root = Hook_PgfPoolRoot_PgfBase != nullptr ? *Hook_PgfPoolRoot_PgfBase : nullptr;
  StimulationRecord* s = root != nullptr ? FindSequence_PgfPool(root, ConstStringRef("Test")) : nullptr;
  if (s == nullptr || Entries_Tree(s) < 1) return nullptr;
  s->SampleInterval = kInterval;
  s->SweepInterval = 0.0;
  s->NumberSweeps = R.sweeps;
  s->NumberLeaks = 0;
  s->GapFree = true;
  s->NoStartWait = true;
  StimChannelRecord* c = Channel_Stim(s, 1);
  if (c == nullptr || Entries_Tree(c) < 3) return nullptr;
  const int32_t samples = int32_t(std::lround(R.sweep / kInterval));
  const double durations[3] = {(samples / 3) * kInterval, (samples - samples / 3 - 2) * kInterval, 2 * kInterval};
  for (int32_t n = 1; n <= 3; ++n) {
    StimSegmentRecord* g = Segment_Stim(c, n);
    g->Duration = durations[n - 1];
    g->DurationIncMode = 0;
    g->SegmentClass = n == 2 ? Ramp_Stim : Constant_Stim;
    g->Voltage = n == 2 ? 0.05 : -0.07;
  }
  return s;
}

// Every sweep read out, stored and shown is counted on its way to the methods' hooks.
void (*AfterSweep)() = nullptr;
void CountSweep() {
  ++R.processed;
  if (R.stretch > 0 && R.processed % R.stretch == 0) R.cpu.push_back(ProcessCpuSeconds());
  AfterSweep();
}

void Watch(int32_t, void*) {
  switch (R.step) {
    case 0:  // the windows are up: a new set, as File > New names it
      if (!Dialog_ControlDialog.isOpen) return;
      PushPath_UiResponder(R.folder + "/GapFree.dat");
      DoNew_FileIO();
      R.step = 1;
      return;
    case 1: {
      if (!State_StimBase.Trees.DataFile.open) return;
      StimulationRecord* s = MakeTestGapFree();
      if (s == nullptr) {
        R.error = "no sequence \"Test\" of three segments in the pool";
      } else {
        AfterSweep = Hook_AfterSweepAcquisition_CV_Method;
        Hook_AfterSweepAcquisition_CV_Method = CountSweep;
        R.started = Clock::now();
        if (!StartSeq_ProtRun(s, false, true)) R.error = "the series did not start";
      }
      R.step = R.error.empty() ? 2 : 3;
      if (R.step == 3) State_StimBase.StopLoop = true;
      return;
    }
    case 2:
      if (R.firstSample == 0.0) R.firstSample = AqStartTime_GapFree;
      if (State_StimBase.Acquiring) return;
      R.realSeconds = std::chrono::duration<double>(Clock::now() - R.started).count();
      R.lastProcessed = GetTime_RealTime();
      R.stored = State_StimBase.Trees.DataFile.open;
      Hook_AfterSweepAcquisition_CV_Method = AfterSweep;
      R.step = 3;
      State_StimBase.StopLoop = true;
      return;
    default:
      return;
  }
}

void StartProgram() {
  ProgramKind_StimBase = KindPatchClamp_StimBase;
  AmplOnly_StimBase = false;
  InitAllModules_StelInitialize();
  Settings_Setup.ADBoard = Brio3_Brio;
  Settings_Setup.HoldOut = 0;
  Settings_Setup.CurrentIn = 0;
  if (R.flush >= 0) Settings_Setup.FileFlush = uint8_t(R.flush);
  if (!StoreSettings_SetupProcs(false, false)) {
    R.error = "the configuration was not stored";
    return;
  }
  const int32_t timer = InstallEventLoopTimer_UiEvents(0.01, 0.01, Watch, nullptr);
  Run_Stellion(KindPatchClamp_StimBase, false);
  RemoveEventLoopTimer_UiEvents(timer);
}

void RunProgram(double sweep, int32_t sweeps, bool virtualTime, int32_t flush = -1, int32_t stretch = 0) {
  R = Run{};
  R.sweep = sweep;
  R.sweeps = sweeps;
  R.flush = flush;
  R.stretch = stretch;
  char pattern[] = "/tmp/quorix-bench-gapfreepace-XXXXXX";
  const std::string base = ::mkdtemp(pattern);
  ::setenv("QUORIX_HOME", base.c_str(), 1);
  SettingsPath = base + "/Quorix.set";
  R.folder = base;
  if (virtualTime) SetVirtual_SysClock(true, 1000.0);
  std::string message;
  if (!Start_SimWorld("", message)) {
    R.error = message;
  } else {
    Reset_UiResponder();
    ResetInput_UiEvents();
    while (UiWindowRef w = GetWindowList_UiWindows()) DisposeWindow_UiWindows(w);
    EchoToStdout_TermIO = false;
    InitModule_ExecStellion();
    Hook_StartQuorix_ExecStellion = StartProgram;
    const char* argv[] = {"quorix", SettingsPath.c_str(), "-nologo"};
    Run_MacEnv(3, argv);
    Stop_SimWorld();
  }
  if (virtualTime) SetVirtual_SysClock(false);
  std::filesystem::remove_all(base);
}

// The counters and the line of a finished run.
void Report(benchmark::State& state, bool virtualTime, const char* what) {
  const double recording = R.sweeps * R.sweep;
  const double programSeconds = R.lastProcessed - R.firstSample;
  const double lag = programSeconds - recording;
  const double pace = programSeconds > 0.0 ? recording / programSeconds : 0.0;
  const double speed = R.realSeconds > 0.0 ? recording / R.realSeconds : 0.0;
  state.counters["lag_s"] = lag;
  state.counters["x_pace"] = pace;
  if (virtualTime) state.counters["x_real_time"] = speed;
  char spent[64] = "";
  if (virtualTime) std::snprintf(spent, sizeof spent, ", in %.2f real s (%.2f x real time)", R.realSeconds, speed);
  std::printf("gap-free %s time%s, %.0f ms sweeps at 10 us: %d of %d sweeps (%.1f s) processed %.3f s after the last "
              "sample, %.2f x pace%s%s%s%s\n",
              virtualTime ? "virtual" : "real", what, R.sweep * 1e3, int(R.processed), int(R.sweeps), recording, lag,
              pace, spent, R.stored ? ", stored" : ", NOT STORED", R.error.empty() ? "" : ", FAILED: ", R.error.c_str());
  std::fflush(stdout);
  if (!R.error.empty() || R.processed != R.sweeps || !R.stored) state.SkipWithError("the series was not processed whole");
}

void BM_GapFreePace(benchmark::State& state) {
  const double sweep = double(state.range(0)) * 1e-3;
  const bool virtualTime = state.range(1) == 0;
  for (auto _ : state) RunProgram(sweep, int32_t(std::lround(kRecording / sweep)), virtualTime);
  Report(state, virtualTime, "");
}
BENCHMARK(BM_GapFreePace)
    ->ArgsProduct({{6, 30, 300}, {0, 1}})
    ->ArgNames({"ms", "real"})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

// The long run: 6 ms sweeps, "Write Tree Files" as the first argument.
constexpr double kLongSweep = 0.006;
constexpr const char* kFlushModes[] = {"After Update File", "After Series", "After Sweeps"};
int32_t LongSweeps = 0;

void BM_GapFreeLong(benchmark::State& state) {
  const int32_t flush = int32_t(state.range(0));
  const bool virtualTime = state.range(1) == 0;
  const int32_t stretch = std::max(LongSweeps / 10, 1);
  for (auto _ : state) RunProgram(kLongSweep, LongSweeps, virtualTime, flush, stretch);
  const std::string what = std::string(", \"") + kFlushModes[flush] + "\"";
  // The CPU time per sweep over each tenth of the series: flat when nothing
  // on the way of a sweep grows with the series.
  std::printf("CPU ms per sweep by tenth of the series (%s):", what.c_str() + 2);
  for (size_t i = 1; i < R.cpu.size(); ++i) std::printf(" %.3f", (R.cpu[i] - R.cpu[i - 1]) * 1e3 / stretch);
  std::printf("\n");
  if (R.cpu.size() > 2) state.counters["cpu_growth"] = (R.cpu.back() - R.cpu[R.cpu.size() - 2]) / (R.cpu[1] - R.cpu[0]);
  Report(state, virtualTime, what.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* long_ = std::getenv("QUORIX_GAPFREE_LONG"); long_ != nullptr && std::atoi(long_) > 0) {
    LongSweeps = std::atoi(long_);
    benchmark::RegisterBenchmark("BM_GapFreeLong", BM_GapFreeLong)
        ->ArgsProduct({{0, 1, 2}, {0, 1}})
        ->ArgNames({"flush", "real"})
        ->Unit(benchmark::kSecond)
        ->Iterations(1);
  }
  return bench::RunWithGoals(argc, argv, [](const bench::GoalReporter& r) {
    // A run that failed or did not run misses its goals.
    auto counter = [&r](const std::string& name, const char* which, double missing) {
      return r.Seconds(name) > 0.0 ? r.Counter(name, which) : missing;
    };
    for (const char* ms : {"6", "30", "300"}) {
      const std::string name = std::string("BM_GapFreePace/ms:") + ms;
      const std::string figure = std::string("gap-free ") + ms + " ms sweeps at 10 us";
      bench::ReportGoal(figure + ", virtual time, speed", counter(name + "/real:0", "x_real_time", 0.0),
                        "x real time", 1.0);
      for (const char* real : {"0", "1"})
        bench::ReportGoal(figure + (real[0] == '1' ? ", real" : ", virtual") + " time, after the last sample",
                          counter(name + "/real:" + real, "lag_s", 1e9), "s", 0.1, bench::Goal::AtMost);
    }
    if (LongSweeps == 0) return;
    // The long run keeps pace: its last sweep within a few seconds of the
    // samples' end, and the CPU time per sweep of its last tenth no more than
    // a little above its first.
    for (int32_t flush = 0; flush < 3; ++flush) {
      for (const char* real : {"0", "1"}) {
        const std::string name = "BM_GapFreeLong/flush:" + std::to_string(flush) + "/real:" + real;
        if (r.Seconds(name) <= 0.0) continue;
        const std::string figure = "gap-free " + std::to_string(LongSweeps) + " sweeps of 6 ms, \"" +
                                   kFlushModes[flush] + "\", " + (real[0] == '1' ? "real" : "virtual") + " time";
        bench::ReportGoal(figure + ", after the last sample", r.Counter(name, "lag_s"), "s", 3.0, bench::Goal::AtMost);
        bench::ReportGoal(figure + ", CPU per sweep, last tenth over the first", r.Counter(name, "cpu_growth"), "x",
                          1.5, bench::Goal::AtMost);
      }
    }
  });
}
