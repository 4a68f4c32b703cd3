// The protocol editor on a headless screen, its window shown: stepping the
// current event (event list, selection bar and panes redrawn) and appending a
// Macro Command event, in protocols of 100 and of 10,000 events (goal: 100 a
// second each; at 10,000 events at least half the rate at 100).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "bench/HeadlessDialogs.h"
#include "appenv/Alert.h"
#include "appenv/Graphics.h"
#include "appenv/MacEnv.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogLoop.h"
#include "platform/ui/UiScreen.h"
#include "proteditor/ProtDialog.h"
#include "proteditor/ProtProcs.h"
#include "protocols/ProtBase.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "terminal/ANSITerm.h"
#include "terminal/EditState.h"
#include "terminal/EditUtility.h"
#include "terminal/LineEditor.h"

namespace {

// The dialog system on a headless screen, the editor's window made and shown
// as start-up makes it.
bool OpenEditor() {
  static bool open = false;
  if (open) return true;
  if (!StartHeadlessDialogs_Bench("prot")) return false;
  InitSettings_SetupProcs(false);
  State_StimBase.Interactive = false;
  Settings_Setup.ProtShow = true;
  Settings_Setup.ProtWidth = 620;
  Settings_Setup.ProtHeight = 416;
  InitModules_ProtDialog();
  if (!Initialize_ProtDialog()) return false;
  Show_ModDialog(&Dialog_ProtDialog);
  open = true;
  return true;
}

// A fresh pool of one protocol with `events` events of several kinds, nested.
bool MakeProtocol(int32_t events) {
  Shutdown_Tree(ProtocolTree_ProtBase);
  InitEvents_ProtProcs();
  if (!AllocateProtocol_ProtProcs()) return false;
  std::strcpy(Protocol_ProtBase->Name, "Bench");
  const uint8_t kinds[] = {RepeatEvent_ProtTree, WaitEvent_ProtTree, CommandEvent_ProtTree, IfEvent_ProtTree,
                           BeepEvent_ProtTree, SeriesEvent_ProtTree};
  int32_t k = 0;
  while (EventCount_ProtBase(Protocol_ProtBase) < events) {
    if (!InsertChosen_ProtProcs(kinds[k++ % 6], true)) return false;
  }
  SetModified_ProtBase(false);
  return true;
}

void Prepare(benchmark::State& state) {
  if (!OpenEditor() || !MakeProtocol(int32_t(state.range(0)))) state.SkipWithError("editor not made");
}

// One step of the current event, the window redrawn as after a click on "Up".
void BM_StepCurrentEvent(benchmark::State& state) {
  Prepare(state);
  const int32_t last = LastEvent_ProtBase;
  int32_t n = 0;
  for (auto _ : state) {
    DoScroll_ProtProcs(n);
    ForceUpdate_ModDialog(&Dialog_ProtDialog);
    n = n >= last ? 0 : n + 1;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StepCurrentEvent)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

// One Macro Command event appended behind the current one, shown at once.
void BM_AppendEvent(benchmark::State& state) {
  Prepare(state);
  DoScroll_ProtProcs(LastEvent_ProtBase / 2);
  for (auto _ : state) {
    if (!AppendEvent_ProtDialog(CommandEvent_ProtTree, "Osci Wipe", true)) state.SkipWithError("not appended");
    ForceUpdate_ModDialog(&Dialog_ProtDialog);
    state.PauseTiming();
    // The protocol keeps its length: the new event goes again.
    DoDeleteEvent_ProtProcs();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendEvent)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
