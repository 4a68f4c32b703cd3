// The data browser over a large set: 500 series of 200 sweeps of 4 traces in
// the Replay window, with the Parameters window shown. "Down" is the scroll
// button clicked as a person clicks it, each step selecting the next sweep,
// updating the program's target and redrawing the tree and the parameters
// (goal: 1,000 steps a second). "Marked to File" lists every record of the
// set, all marked, to an ".asc" file (goal: 100,000 records a second).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "appenv/Graphics.h"
#include "appenv/MacEnv.h"
#include "appenv/Shell.h"
#include "browser/ShowPulsed.h"
#include "browser/ShowPulsedBase.h"
#include "browser/ShowPulsedFill.h"
#include "browser/ShowPulsedProcs.h"
#include "browser/TreeDialog.h"
#include "datafiles/DataFile.h"
#include "datafiles/Pulsed.h"
#include "datafiles/TreeProcs.h"
#include "datafiles/TreeTools.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogLoop.h"
#include "dialogs/ModDialogTools.h"
#include "export/ExpBase.h"
#include "platform/sys/SysClock.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiResponder.h"
#include "platform/ui/UiScreen.h"
#include "potpanels/ShowAmplifier.h"
#include "runtime/Buffer.h"
#include "runtime/BufferText.h"
#include "runtime/TermIO.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "storage/IOBytes.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "terminal/ANSITerm.h"
#include "terminal/EditState.h"
#include "terminal/EditUtility.h"

namespace {

constexpr int32_t Series = 500;
constexpr int32_t Sweeps = 200;
constexpr int32_t Traces = 4;

using Clock = std::chrono::steady_clock;

// The temporary folder, removed by main only after every benchmark has run. Ready makes Setup
// build the windows and the data set once for both benchmarks.
std::string Folder;
bool Ready = false;

TreeHandle& Trees() { return State_StimBase.Trees; }

bool Stop = false;
// Called by the dialog loop. A call from the loop that has code 0 while no event is waiting sets
// Stop, so the loop ends once all posted input has been handled.
void Filter(TerminalRecord*, DialogRecord*, uint8_t& code, char&, uint8_t&, bool fromLoop) {
  EventRecord pending;
  if (fromLoop && code == 0 && !EventAvail_UiEvents(EveryEvent_UiEvents, pending)) Stop = true;
}

// Stop is cleared first because the previous call left it set. The front dialog is used, or the
// tree dialog when there is none.
void Run() {
  Stop = false;
  DialogRecord* front = nullptr;
  if (!FrontDialog_ModDialog(front) || front == nullptr) front = &Dialog_TreeDialog;
  Execute_ModDialogLoop(front->terminal, front, Filter, Stop);
}

// Posts a move and a click at the item's center, converted to global coordinates; a frame from 10
// to 30 across and 0 to 20 down gives the local point (20, 10). Nothing is handled until the next
// Run. The one-second advance keeps two clicks from counting as a double click.
void ClickItem(DialogRecord* d, int32_t item) {
  Advance_SysClock(1.0);
  const GfxRect& f = d->items[item]->frame;
  int32_t h = 0, v = 0;
  LocalToGlobal_ModDialogTools(d, (f.left + f.right) / 2, (f.top + f.bottom) / 2, h, v);
  PostMouseMove_UiEvents(int16_t(h), int16_t(v), 0);
  PostClick_UiEvents(int16_t(h), int16_t(v), 0);
}

// The windows on a headless screen over the set, built once.
bool Setup() {
  // A Setup that failed leaves Ready false, so the next benchmark builds everything again.
  if (Ready) return true;
  char pattern[] = "/tmp/quorix-bench-browser-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return false;
  Folder = pattern;
  ::setenv("QUORIX_HOME", Folder.c_str(), 1);
  // The program's clock is virtual: each click comes a second after the one
  // before it, never as part of a double click, while the rates are taken
  // on the real clock.
  SetVirtual_SysClock(true, 1000.0);
  InitModule_Buffer();
  InitModule_TermIO();
  EchoToStdout_TermIO = false;
  Reset_UiResponder();
  SetSize_UiScreen(DefaultWidth_UiScreen, DefaultHeight_UiScreen);
  InstallBackend_UiEvents(InputBackend{nullptr});
  ResetInput_UiEvents();
  InitModule_Graphics();
  InitModule_EditState();
  InitModule_EditUtility();
  if (!Initialize_ANSITerm()) return false;
  InitAllModules_ModDialogLoop();
  Enter_Buffer("/Shell", BufferOrganization::directory);
  Enter_Buffer("/Shell/List", BufferOrganization::text);
  InitModule_StimBase();
  ProgramKind_StimBase = KindPatchClamp_StimBase;
  InitSettings_SetupProcs(false);
  ConfigurationRecord& c = Settings_Setup;
  c.TreeLeft = 40;
  c.TreeTop = 60;
  c.TreeWidth = 470;
  c.TreeHeight = 320;
  c.TreeShow = true;
  c.LowShow = 1;
  c.HighShow = 3;
  c.Tracing = 3;
  c.AutoShow = false;
  c.NextExpNumber = 1;
  c.SolBaseOn = false;
  c.ShowParamShow = true;
  InitModule_Stim();
  InitModule_StimDecode();
  InitModule_Pulsed();
  InitModule_DataFile();
  // The hook is set before the TreeProcs modules are initialized.
  Hook_InitModule_TreeDialog = InitModule_TreeDialog;
  InitModules_TreeProcs();
  State_StimBase.MaxSamplePoints = 10000;
  if (!Initialize_TreeProcs()) return false;
  InitModule_ShowPulsed();
  InitModule_ExpBase();
  InitModule_ShowAmplifier();
  InitModule_ShowPulsedProcs();
  if (!Initialize_ShowPulsed()) return false;

  TreeHandle& h = Trees();
  // The series are added under the node that Get_Tree returns for index 1 of the data root: 500 ×
  // 200 × 4 gives 400,000 traces.
  void* group = Get_Tree(h.DataRoot, 1);
  for (int32_t s = 0; s < Series; ++s) {
    void* series = nullptr;
    if (!AddSeries_TreeTools(h.DataTree, group, series, 0)) return false;
    for (int32_t w = 0; w < Sweeps; ++w) {
      void* sweep = nullptr;
      if (!AddSweep_TreeTools(h.DataTree, series, sweep, 0)) return false;
      for (int32_t t = 0; t < Traces; ++t) {
        void* trace = nullptr;
        if (!AddTrace_TreeTools(h.DataTree, sweep, trace, 0)) return false;
        static_cast<TraceRecord*>(trace)->DisplayIndex = t + 1;
      }
    }
    // NumberSweeps is set by hand once all sweeps of the series exist.
    static_cast<SeriesRecord*>(series)->NumberSweeps = Sweeps;
  }
  const std::string path = Folder + "/Bench.dat";
  Assign_Strings(h.FilePath, ConstStringRef(path.c_str(), int32_t(path.size())));
  if (!Open_IOBytes(h.FilePath, nullptr, ModeRead_IOBase | ModeWrite_IOBase | ModeCreate_IOBase, h.DataFile))
    return false;
  DataFileHeader header{};
  if (!WriteHeader_DataFile(header, h.DataFile, true, false)) return false;
  // Writing continues right after the header.
  h.WritePosition = HeaderSize_DataFile;
  h.ReadWrite = true;
  FileOpenedOrMerged_TreeProcs();
  ShowWindow_TreeProcs();
  // The selection starts at the node Get_Tree gives for index 1 below the first series, and Run
  // then handles the events that opening the window produced.
  NewSelection_TreeProcs(Get_Tree(Get_Tree(group, 1), 1), false);
  BringToFront_TreeProcs();
  Run();
  Ready = true;
  return true;
}

void BM_ReplayDown(benchmark::State& state) {
  if (!Setup()) {
    state.SkipWithError("the browser windows could not be built");
    return;
  }
  int64_t steps = 0;
  double seconds = 0.0;
  for (auto _ : state) {
    // At the last sweep of a series Down cannot move, so a home click is handled first, outside
    // the timed span.
    if (Trees().Sweep != nullptr && NextSister_Tree(Trees().Sweep) == nullptr) {
      ClickItem(&Dialog_TreeDialog, ScrollHome_TreeDialog);
      Run();
    }
    void* before = Trees().Sweep;
    // Together with the advance inside ClickItem, each step moves the virtual clock two seconds.
    Advance_SysClock(1.0);
    const auto start = Clock::now();
    ClickItem(&Dialog_TreeDialog, ScrollDown_TreeDialog);
    Run();
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    // An unchanged selection ends the benchmark with an error, since the rate would then count
    // clicks that did nothing.
    if (Trees().Sweep == before) {
      state.SkipWithError("down did not move");
      return;
    }
    ++steps;
  }
  state.counters["steps/s"] = seconds > 0.0 ? double(steps) / seconds : 0.0;
  state.counters["goal"] = 1000.0;
}

void BM_MarkedToFile(benchmark::State& state) {
  if (!Setup()) {
    state.SkipWithError("the browser windows could not be built");
    return;
  }
  TreeHandle& h = Trees();
  MarkAllChildren_TreeTools(h, Get_Tree(h.DataRoot, 1), false);
  NewSelection_TreeProcs(h.DataRoot, false);
  UpdateParameters_TreeProcs();
  // The group, each series, and each sweep with its traces: 1 + 500 + 500 × 200 × 5 = 500,501
  // records.
  const int64_t records = 1 + Series + int64_t(Series) * Sweeps * (1 + Traces);
  int64_t written = 0;
  double seconds = 0.0;
  const std::string asc = Folder + "/Bench.asc";
  for (auto _ : state) {
    // The path is queued and the Parameters window brought to front and settled before the timed
    // click, so the timing covers only the listing.
    PushPath_UiResponder(asc);
    BringToFront_ModDialog(&Dialog_ShowPulsed);
    Run();
    const auto start = Clock::now();
    ClickItem(&Dialog_ShowPulsed, MarkedToFile_ShowPulsedFill);
    Run();
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    // Only the file's existence is checked, not its contents.
    if (!std::filesystem::exists(asc)) {
      state.SkipWithError("no listing written");
      return;
    }
    written += records;
  }
  state.counters["records/s"] = seconds > 0.0 ? double(written) / seconds : 0.0;
  state.counters["goal"] = 1e5;
  // The size of the listing that the last iteration wrote.
  state.counters["MB"] = double(std::filesystem::file_size(asc)) / 1e6;
}

}  // namespace

// Iteration counts are fixed: 2,000 clicks of Down, and 2 full listings.
BENCHMARK(BM_ReplayDown)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MarkedToFile)->Iterations(2)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Folder is empty when Setup never got as far as creating it.
  if (!Folder.empty()) std::filesystem::remove_all(Folder);
  return 0;
}
