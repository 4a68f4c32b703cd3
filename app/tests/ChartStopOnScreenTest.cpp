// The chart recorder recording 24 s gap-free, as a person runs it: a new
// data file, the "Test" sequence made one 24 s sweep without leak pulses,
// its button pressed, and "Stop" pressed 7.5 s into the recording. Stop ends
// a series once the running sweep is over, so the whole sweep is recorded
// and kept; while the sweep goes on the status field says that the stop
// waits for its end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "app/StelInitialize.h"
#include "app/Stellion.h"
#include "app/tests/WholeProgram.h"
#include "appenv/ModMenus.h"
#include "browser/tests/ScreenPlaces.h"
#include "datafiles/Pulsed.h"
#include "display/ControlDialog.h"
#include "display/Display.h"
#include "display/OsciDialog.h"
#include "platform/sys/SysClock.h"
#include "platform/ui/UiEvents.h"
#include "stimulus/PgfPool.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "storage/tests/IOTestFolder.h"

namespace {

constexpr double Interval = 1e-3;  // s
constexpr double Level = 0.5;      // V: the recording's middle segment
constexpr double Length = 24.0;    // s
constexpr double PressedAt = 7.5;  // s into the recording

struct Watched {
  int step = 0;
  double deadline = 0.0;
  double started = -1.0;  // program time the recording was first seen going on
  double ended = -1.0;    // and seen over
  std::set<std::string> statusAfterPress;  // the status field's texts while the recording went on after the press
  std::string statusAfterEnd;
  int32_t sweeps = -1;
  int32_t points = -1;  // of the stored sweep's trace
  double traceInterval = 0.0;
  std::vector<float> data;  // the stored trace
  std::string failure;
};
Watched R;

std::string StatusText() {
  char text[32] = "";
  GetStatusText_ControlDialog(text);
  return text;
}

// The "Test" sequence as the person makes it in the pulse generator: "Gap
// Free Mode", one sweep of 24 s at 1 kHz without leak pulses, a level of
// 0.5 V between two short segments at 0 V. One sweep runs as a continuous
// recording, stored chunk by chunk while it goes on.
void MakeTheRecording() {
  void* root = Hook_PgfPoolRoot_PgfBase != nullptr ? *Hook_PgfPoolRoot_PgfBase : nullptr;
  StimulationRecord* test = FindSequence_PgfPool(root, ConstStringRef("Test"));
  StimChannelRecord* channel = Channel_Stim(test, 1);
  if (channel == nullptr || Entries_Tree(channel) != 3) {
    R.failure = "the Test sequence has not its three segments";
    return;
  }
  test->GapFree = true;
  test->SampleInterval = Interval;
  test->NumberLeaks = 0;
  test->NumberSweeps = 1;
  const double durations[3] = {0.1, Length - 0.2, 0.1};
  for (int32_t i = 1; i <= 3; ++i) {
    StimSegmentRecord* segment = Segment_Stim(channel, i);
    segment->Duration = durations[i - 1];
    segment->Voltage = i == 2 ? Level : 0.0;
  }
}

void ReadTheSet() {
  void* root = State_StimBase.Trees.DataRoot;
  void* group = root != nullptr && Entries_Tree(root) > 0 ? Get_Tree(root, Entries_Tree(root)) : nullptr;
  if (group == nullptr || Entries_Tree(group) < 1) return;
  auto* series = reinterpret_cast<SeriesRecord*>(Get_Tree(group, Entries_Tree(group)));
  R.sweeps = Entries_Tree(series);
  if (R.sweeps < 1) return;
  auto* sweep = reinterpret_cast<SweepRecord*>(Get_Tree(series, 1));
  if (Entries_Tree(sweep) < 1) return;
  auto* trace = reinterpret_cast<TraceRecord*>(Get_Tree(sweep, 1));
  R.points = trace->DataPoints;
  R.traceInterval = trace->XInterval;
  FlushTrace_Display(trace->DisplayIndex);
  if (const float* data = GetTraceData_Display(series, sweep, trace, true))
    R.data.assign(data, data + trace->LoadedPoints);
}

void Finish() {
  R.step = 9;
  // The quit keeps the data file; the pool that the person changed is not
  // what this test looks at, and the quit would ask where to save it.
  State_StimBase.PgfModified = false;
  PostQuit_UiEvents();
}

void Person(int32_t, void*) {
  const ProgramState& s = State_StimBase;
  if (R.step < 9 && Now_SysClock() > R.deadline) {
    R.failure = "step " + std::to_string(R.step) + " not reached in time";
    Finish();
    return;
  }
  switch (R.step) {
    case 0:  // the windows up: the recording made, a new data file
      if (!Dialog_ControlDialog.isOpen || !Dialog_OsciDialog.isOpen) return;
      MakeTheRecording();
      if (!R.failure.empty()) return Finish();
      if (!s.Trees.DataFile.open)
        PostMenuChoice_UiEvents(FileMenu_ModMenus, world::MenuItemStarting(FileMenu_ModMenus, "New..."));
      R.step = 1;
      return;
    case 1:  // the recording from its button
      if (!s.Trees.DataFile.open) return;
      whole_program::ClickAt(&Dialog_ControlDialog, ItemVector_ControlDialog[FirstPGItem_ControlDialog]);
      R.step = 2;
      return;
    case 2:  // the press, 7.5 s in
      if (!s.Acquiring) return;
      if (R.started < 0.0) R.started = Now_SysClock();
      if (Now_SysClock() < R.started + PressedAt) return;
      whole_program::ClickAt(&Dialog_ControlDialog, ItemVector_ControlDialog[StopItem_ControlDialog]);
      R.step = 3;
      return;
    case 3:
      if (s.Acquiring) {
        if (s.ControlStatus >= StatusStop_StimBase) R.statusAfterPress.insert(StatusText());
        return;
      }
      R.ended = Now_SysClock();
      R.step = 4;
      return;
    case 4:  // a clock step later the status field shows what follows
      if (Now_SysClock() < R.ended + 1.5) return;
      R.statusAfterEnd = StatusText();
      ReadTheSet();
      Finish();
      return;
    default:
      return;
  }
}

void StartProgram() {
  R.deadline = Now_SysClock() + 300.0;
  const int32_t timer = InstallEventLoopTimer_UiEvents(0.05, 0.05, Person, nullptr);
  Run_Stellion(KindChart_StimBase, false);
  RemoveEventLoopTimer_UiEvents(timer);
}

void Record() {
  IOTestFolder home;
  whole_program::ShipBesideTheProgram();
  ::setenv("QUORIX_HOME", home.Root().c_str(), 1);
  R = Watched{};
  whole_program::Run(std::vector<std::string>{"-nologo"}, StartProgram);
  ASSERT_TRUE(R.failure.empty()) << R.failure;
  ASSERT_EQ(R.step, 9);
}

TEST(ChartStopOnScreen, StopWaitsForTheEndOfTheSweepAndSaysSo) {
  Record();
  // The whole sweep went on after the press and is kept whole.
  EXPECT_NEAR(R.ended - R.started, Length, 1.0);
  EXPECT_EQ(R.statusAfterPress, std::set<std::string>{"stop at sweep end"});
  EXPECT_EQ(R.statusAfterEnd, "idle");
  ASSERT_EQ(R.sweeps, 1);
  EXPECT_NEAR(R.traceInterval, Interval, 1e-12);
  EXPECT_EQ(R.points, int32_t(std::lround(Length / Interval)));
  ASSERT_EQ(int32_t(R.data.size()), R.points);
  // Looped back: the level the whole way through the middle segment.
  for (int32_t i = 200; i < R.points - 200; ++i) ASSERT_NEAR(R.data[size_t(i)], Level, 0.002) << "point " << i;
}

}  // namespace
