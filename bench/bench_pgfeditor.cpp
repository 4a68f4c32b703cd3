// The pulse generator editor on a headless screen: the full update of the
// window after an edit (check, item contents, stored bytes, the picture of all
// channels with all their sweeps) on a sequence of 4 DA channels of 16
// segments each and 1,000 sweeps; and the picture of one day of a 0.1 ms sine,
// drawn as its envelope (goal: 20 a second each).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "bench/HeadlessDialogs.h"
#include "appenv/Alert.h"
#include "appenv/Graphics.h"
#include "appenv/MacEnv.h"
#include "daq/BrioBase.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogLoop.h"
#include "pgfeditor/PgfBase.h"
#include "pgfeditor/PgfDialog.h"
#include "pgfeditor/PgfFill.h"
#include "pgfeditor/PgfPicture.h"
#include "platform/ui/UiScreen.h"
#include "platform/ui/UiWindows.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "stimulus/CheckStim.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"
#include "stimulus/StimFile.h"
#include "stimulus/StimGen.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "terminal/ANSITerm.h"
#include "terminal/EditState.h"
#include "terminal/EditUtility.h"
#include "terminal/LineEditor.h"

namespace {

constexpr int32_t kChannels = 4;
constexpr int32_t kSegments = 16;
constexpr int32_t kSweeps = 1000;

// The dialog system on a headless screen and the editor's window made and
// shown as start-up makes it, on the default pool of a patch clamp set-up.
bool OpenEditor() {
  static bool open = false;
  if (open) return true;
  if (!StartHeadlessDialogs_Bench("pgf")) return false;
  InitModule_Stim();
  InitModule_StimFile();
  InitModule_StimGen();
  InitSettings_SetupProcs(false);
  State_StimBase.Interactive = false;
  State_StimBase.MaxSamplePoints = 1 << 20;
  State_StimBase.MaxOutVolts = 10.0;
  // A board of 8 DA and 16 AD channels with a 1 us clock.
  NumberDacChannels_BrioBase = 8;
  NumberAdcChannels_BrioBase = 16;
  NumberDigOutChannels_BrioBase = 16;
  NumberDigInChannels_BrioBase = 16;
  SecPerTick_BrioBase = 1e-6;
  MinSamplingTime_BrioBase = 5e-6;
  MaxSamplingTime_BrioBase = 1.0;
  MaxOutVolts_BrioBase = 10.0;
  MinOutVolts_BrioBase = -10.0;
  Settings_Setup.PgfShow = true;
  Settings_Setup.PgfLeft = 10;
  Settings_Setup.PgfTop = 40;
  Settings_Setup.HoldOut = 0;
  Settings_Setup.CurrentIn = 0;
  Settings_Setup.VoltageIn = 1;
  InitModules_PgfDialog();
  if (!GenDefPool_PgfPool() || !Initialize_PgfDialog()) return false;
  Show_ModDialog(&Dialog_PgfDialog);
  BringToFront_ModDialog(&Dialog_PgfDialog);
  Dialog_PgfDialog.isActive = true;
  Activate_PgfDialog();
  open = true;
  return true;
}

StimulationRecord* FirstSequence() { return Sequence_Stim(PgfPoolRoot_PgfBase, 1); }

// Leaves the first sequence with one channel of one segment.
void Trim(StimulationRecord* s) {
  while (Entries_Tree(s) > 1) {
    void* last = Get_Tree(s, Entries_Tree(s));
    Delete_Tree(PgfPoolTree_PgfBase, last);
  }
  StimChannelRecord* c = Channel_Stim(s, 1);
  while (Entries_Tree(c) > 1) {
    void* last = Get_Tree(c, Entries_Tree(c));
    Delete_Tree(PgfPoolTree_PgfBase, last);
  }
}

// 4 DA channels of 16 segments of 1 ms at 20 us, steps growing by 1 mV a sweep.
bool BuildLargeSequence() {
  StimulationRecord* s = FirstSequence();
  Trim(s);
  s->NumberSweeps = kSweeps;
  s->SampleInterval = 2e-5;
  s->DataStartSegment = 0;
  StimChannelRecord* first = Channel_Stim(s, 1);
  first->DrawFirstOnly = false;
  StimSegmentRecord* g = Segment_Stim(first, 1);
  g->SegmentClass = Constant_Stim;
  g->Duration = 1e-3;
  g->StoreKind = Stored_Stim;
  for (int32_t k = 2; k <= kSegments; ++k)
    if (!Copy_Tree(PgfPoolTree_PgfBase, g, first, k)) return false;
  for (int32_t k = 1; k <= kSegments; ++k) {
    StimSegmentRecord* each = Segment_Stim(first, k);
    each->Voltage = (k % 2 == 0 ? 0.01 : -0.07) + 0.001 * k;
    each->DeltaVIncrement = k % 2 == 0 ? 0.001 : 0.0;
  }
  for (int32_t c = 2; c <= kChannels; ++c) {
    if (!Copy_Tree(PgfPoolTree_PgfBase, first, s, c)) return false;
    StimChannelRecord* channel = Channel_Stim(s, c);
    channel->DacChannel = int16_t(c - 1);
    channel->AdcChannel = int16_t(c - 1);
    channel->LinkChannel = c;
  }
  return Entries_Tree(s) == kChannels && Entries_Tree(Channel_Stim(s, kChannels)) == kSegments;
}

// One day of a sine of 0.1 ms cycle and 10 mV amplitude.
void BuildDaySine() {
  StimulationRecord* s = FirstSequence();
  Trim(s);
  s->NumberSweeps = 1;
  s->SampleInterval = 1e-4;
  s->DataStartSegment = 0;
  StimChannelRecord* c = Channel_Stim(s, 1);
  c->DrawFirstOnly = true;
  c->Holding = 0.0;
  c->SineCycle = 1e-4;
  c->SineAmplitude = 0.01;
  StimSegmentRecord* g = Segment_Stim(c, 1);
  g->SegmentClass = Sine_Stim;
  g->StoreKind = Stored_Stim;
  g->Duration = 86400.0;
  g->Voltage = 0.0;
  g->DeltaVIncrement = 0.0;
}

GraphicsWindow* Picture() { return Dialog_PgfDialog.items[PgfWindow_PgfFill]->specific.framed.itemWindow; }

void BM_UpdateAllWithThePicture(benchmark::State& state) {
  if (!OpenEditor()) {
    state.SkipWithError("the editor's window did not open");
    return;
  }
  if (!BuildLargeSequence()) {
    state.SkipWithError("the sequence was not built");
    return;
  }
  Settings_Setup.PgfPictMode = 3;  // all channels, all sweeps
  for (auto _ : state) {
    UpdateAll_PgfBase();  // draws the picture too
    FlushPortBuffer_UiWindows(Dialog_PgfDialog.macWindow);
  }
  if (!FirstSequence()->Valid) {
    static std::string why;
    why = "the sequence did not check valid: " + std::string(ErrorMessage_CheckStim);
    state.SkipWithError(why.c_str());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UpdateAllWithThePicture)->Unit(benchmark::kMillisecond);

void BM_PictureOfADaySine(benchmark::State& state) {
  if (!OpenEditor()) {
    state.SkipWithError("the editor's window did not open");
    return;
  }
  BuildDaySine();
  Settings_Setup.PgfPictMode = 0;
  StimulationRecord* s = FirstSequence();
  StimChannelRecord* c = Channel_Stim(s, 1);
  GraphicsWindow* w = Picture();
  for (auto _ : state) {
    DrawChannel_PgfPicture(s, c, w, true, false);
    FlushPortBuffer_UiWindows(Dialog_PgfDialog.macWindow);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PictureOfADaySine)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
