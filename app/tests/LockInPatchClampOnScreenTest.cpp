// The whole program measuring the lab's whole cell (10 MOhm series
// resistance, 500 MOhm and 22 pF membrane, a 3 pF pipette) with the software
// lock-in on the patch-clamp kind's board, the Zento 58's Kova 6, as a person
// new to it does: a fresh user's folder, the start-up menu's default model,
// the configuration's "LockIn" switched on, the pool's "Test" made a lock-in
// sequence in the pulse generator and its "Sinewave Parameters" window, the
// "Test" series run, marked, and "Compute LockIn of Marked Targets" in the
// "LockIn Configuration" window.
//
// README's worked example: C-slow's and C-fast's "Auto" (C-slow first, so
// that C-fast finds the pipette alone), C-slow left on as a scientist keeps
// it (the trace carries the compensated C-slow and G-series, which "Sine +
// DC" adds back), segment 2 a 1 kHz sine of 100 points per cycle with 3
// cycles skipped, "Sine + DC" with "Manual" phase 0 and attenuation 1 (the
// board's current monitor passes the sine without a lag), the parent trace 1,
// CM, GM and GS created: the cell's elements within 5 % (the converters'
// steps leave about 2 % at 10 us). The same with C-slow's range "Off" again
// after the two "Auto"s: the trace carries no compensation and nothing is
// added back, though the board keeps its C-slow value. The way a newcomer first went: "Calculated", and the
// sine of segment 2 one cycle long, with the pool's one cycle to skip: told
// that "Calculated" calibrates nothing, the segments around the sine changed
// to whole cycles in the open, each named, and the computation refused with
// the segment and what to change, no NaN in a trace or the notebook.
// README's way again with the board's gain list on its highest entry, or
// on its 13th: the cell's current clips the board's monitor, and the
// current trace and CM, GM and GS are flagged in the tree and in the file
// opened again, the board's overload mark lights and the notebook says that
// the lock-in's results are not valid; on the window's own gain none of it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/Stellion.h"
#include "app/tests/WholeProgram.h"
#include "appenv/ModMenus.h"
#include "browser/WindowSwitch.h"
#include "browser/tests/ScreenPlaces.h"
#include "configdialogs/SetupDialog.h"
#include "configdialogs/SetupDialogBase.h"
#include "datafiles/Pulsed.h"
#include "datafiles/TreeProcs.h"
#include "datafiles/TreeTools.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "display/ControlDialog.h"
#include "display/Display.h"
#include "display/OsciDialog.h"
#include "lockin/LockIn.h"
#include "lockin/LockInCalc.h"
#include "lockin/LockInDialog.h"
#include "lockin/LockInPgf.h"
#include "pgfeditor/PgfBase.h"
#include "pgfeditor/PgfDialog.h"
#include "pgfeditor/PgfFill.h"
#include "platform/sim/SimLab.h"
#include "platform/sys/SysClock.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiResponder.h"
#include "platform/ui/UiWindows.h"
#include "potentiostat/Pot58.h"
#include "potentiostat/PotBase.h"
#include "potentiostat/Z5Panel.h"
#include "potpanels/PotDialog.h"
#include "potpanels/PotDialogInternal.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "storage/tests/IOTestFolder.h"
#include "storage/tests/NotebookLines.h"

namespace {

// Items of the windows, as their layouts number them.
namespace lockin {
constexpr int32_t Mode = 3, Calibration = 5, Parent = 11, Write = 19, FirstCreate = 55, Compute = 69;
// The create switches in their order: Real(Y), Imag(Y), Admit(Y), Phase,
// Real(Z), Imag(Z), Imp|Z|, CM, GM, GS, ...
constexpr int32_t CreateGM = FirstCreate + 8, CreateGS = FirstCreate + 9;
}  // namespace lockin
namespace sine {
constexpr int32_t Done = 1, Mode = 4, ReqFreq = 5, Points = 8, Skip = 15, Average = 16;
}  // namespace sine
constexpr int32_t AutoCFastItem = 52;
constexpr int32_t CFastItem = 54;
constexpr int32_t CFastErrorItem = 51;
constexpr int32_t AutoCSlowItem = 58;
constexpr int32_t CSlowItem = 63;
constexpr int32_t CSlowRangeItem = 59;
constexpr int32_t GainItem = 36;

// How a run goes: README's example (C-slow left on), the same with C-slow
// off, or the newcomer's first way.
enum class Way { Readme, CSlowOff, OneCycle };

struct Results {
  bool parent = false;
  uint16_t parentKind = 0, cmKind = 0, gmKind = 0, gsKind = 0;  // the traces' DataKind
  double meanCM = 0.0, meanGM = 0.0, meanGS = 0.0;
  double parentCSlow = -1.0, parentGSeries = -1.0;  // the compensation the parent trace carries
  std::vector<float> cm, gm, gs;
  int32_t lockInTraces = 0;
};

struct Watched {
  Way way = Way::Readme;
  int32_t gainEntry = -1;  // the board's gain list entry for the run (-1: as the window has it)
  double gain = 0.0;       // A/V of the entry the run had
  bool markShown = false;  // the board's overload mark seen while the series ran or after
  std::string dataFile;
  Results reopened;        // the series again from its file, opened read-only
  int step = 0;
  double deadline = 0.0;
  double waitUntil = 0.0;
  std::string failure;
  double cfast = 0.0, cslow = 0.0;
  bool cslowOn = false;  // the C-slow range when the series ran
  double interval = 0.0;         // the sample interval the sine's points per cycle set
  std::vector<double> durations;  // Test's segments after the editor
  uint8_t mode = 0, calibration = 0;
  SeriesRecord* series = nullptr;
  Results results;
  std::vector<std::string> notebook;  // the whole run's
  std::vector<std::string> asked;
};
Watched R;
constexpr int Done = 90;

void Fail(const std::string& why) {
  R.failure = why;
  for (const std::string& line : NotebookLines()) R.failure += "\n  | " + line;
  for (const AskedQuestion& q : Asked_UiResponder()) R.failure += "\n  ? " + q.message;
  R.step = Done;
  State_StimBase.StopLoop = true;
}

bool Front(DialogRecord& d) { return d.isOpen && FrontWindow_UiWindows() == d.macWindow; }

// An item's step as a recorded macro line plays it.
void Play(DialogRecord* d, int32_t item, double value) {
  DialogItem& it = *d->items[item];
  StoreItemValue_ModDialog(d, item, d->lastValue, false);
  ItemValueRecord step{};
  Assign_Strings(step.dialogName, it.name);
  step.item = int16_t(item);
  if (it.kind == List_ItemKind)
    step.value.words.index = int16_t(value);
  else if (it.valueType == Int32Value)
    step.value.int32 = int32_t(value);
  else if (it.valueType == LongRealValue)
    step.value.longReal = value;
  else
    step.value.boolean = value != 0;
  PlaybackItem_ModDialog(d, step, true);
}

StimulationRecord* TestSequence() {
  void* root = Hook_PgfPoolRoot_PgfBase != nullptr ? *Hook_PgfPoolRoot_PgfBase : nullptr;
  return FindSequence_PgfPool(root, ConstStringRef("Test"));
}

SeriesRecord* NewestSeries() {
  TreeNodeHeader* root = State_StimBase.Trees.Root;
  if (root == nullptr || Entries_Tree(root) < 1) return nullptr;
  void* group = Get_Tree(root, Entries_Tree(root));
  return Entries_Tree(group) < 1 ? nullptr : static_cast<SeriesRecord*>(Get_Tree(group, Entries_Tree(group)));
}

// The series' lock-in traces as stored, and the means its parent carries.
Results ReadResults(SeriesRecord* series) {
  Results r;
  if (series == nullptr || Entries_Tree(series) < 1) return r;
  auto* sweep = static_cast<SweepRecord*>(Get_Tree(series, 1));
  int32_t count = 0;
  TraceRecord* trace = nullptr;
  while (NextTraceByTraceCount_Display(sweep, count, trace)) {
    if (IsLockInTrace_LockIn(trace)) {
      ++r.lockInTraces;
      const float* data = GetTraceData_Display(series, sweep, trace, true);
      if (data == nullptr) continue;
      std::vector<float> points(data, data + trace->LoadedPoints);
      if (trace->SourceNumber == CM_LockIn) {
        r.cm = points;
        r.cmKind = trace->DataKind;
      }
      if (trace->SourceNumber == GM_LockIn) {
        r.gm = points;
        r.gmKind = trace->DataKind;
      }
      if (trace->SourceNumber == GS_LockIn) {
        r.gs = points;
        r.gsKind = trace->DataKind;
      }
    } else if (trace->TraceCount == 1) {
      r.parent = true;
      r.parentKind = trace->DataKind;
      r.meanCM = trace->TraceAuxReals[0];
      r.meanGM = trace->TraceAuxReals[1];
      r.meanGS = trace->TraceAuxReals[2];
      r.parentCSlow = trace->CSlow;
      r.parentGSeries = trace->GSeries;
    }
  }
  return r;
}

// "Test" in the control window: the first click brings the window to the
// front, the one after it runs the sequence.
void ClickTest() { whole_program::ClickAt(&Dialog_ControlDialog, ItemVector_ControlDialog[FirstPGItem_ControlDialog]); }

// A list entry (0-based) of the pulse generator chosen as the framework runs
// the choice: the value kept for a restore, the entry, the action, the
// refresh after the event.
void Choose(DialogRecord* d, int32_t item, uint8_t entry) {
  DialogContext context;
  if (!GetState_ModDialogTools(context, d)) return Fail("no context for the pulse generator");
  StoreItemValue_ModDialog(d, item, d->lastValue, false);
  *static_cast<uint8_t*>(d->items[item]->valueAddress) = entry;
  LastSelectedItem_ModDialog = item;
  ActiveItem_ModDialogTools = item;
  ActiveSelectionMode_ModDialogTools = 3;
  d->items[item]->actionProc();
  ActiveSelectionMode_ModDialogTools = 0;
  ActiveItem_ModDialogTools = 0;
  ResetState_ModDialogTools(context);
  UpdateItem_ModDialog(d, item);
  uint8_t code = 48;
  char character = 0;
  uint8_t modifiers = 0;
  d->afterFilter(code, character, modifiers);
}

// Segment 2 of "Test" a sine, and the editor's "Sine Wave" button.
void MakeSegmentTwoASine() {
  DialogRecord* pgf = &Dialog_PgfDialog;
  Choose(pgf, SegItem_PgfFill(2, Class_PgfFill), 3);  // "Sine"
  DialogItem* button = pgf->items[SineWave_PgfFill];
  if (!button->isVisibleItem) return Fail("no \"Sine Wave\" button");
  whole_program::ClickAt(pgf, button);
}

void SetTheSine() {
  DialogRecord* d = &Dialog_LockInPgf;
  Play(d, sine::Mode, 2);  // "Use as LockIn Sinewave"
  if (R.way != Way::OneCycle) {
    Play(d, sine::ReqFreq, 1000.0);
    Play(d, sine::Points, 100);
    Play(d, sine::Skip, 3);
  } else {
    Play(d, sine::ReqFreq, 50.0);  // one cycle in the segment's 20 ms
  }
  Play(d, sine::Average, 1);
}

void Person(int32_t, void*) {
  if (R.deadline == 0.0) R.deadline = Now_SysClock() + 900.0;
  if (R.step >= 12 && R.step <= 13) R.markShown = R.markShown || potdialog::OverloadShown2;
  if (R.step < Done && Now_SysClock() > R.deadline) return Fail("step " + std::to_string(R.step) + " not reached in time");
  switch (R.step) {
    case 0:  // the windows are up: a data file to record into
      if (!Dialog_ControlDialog.isOpen || !Dialog_PotBase.isOpen || !Dialog_OsciDialog.isOpen) return;
      PostMenuChoice_UiEvents(FileMenu_ModMenus, world::MenuItemStarting(FileMenu_ModMenus, "New..."));
      R.step = 1;
      return;
    case 1:  // the configuration's "LockIn" on
      if (!State_StimBase.Trees.DataFile.open) return;
      ToSetup_WindowSwitch();
      R.step = 2;
      return;
    case 2:
      if (!Dialog_SetupDialog.isOpen) return;
      Play(&Dialog_SetupDialog, LockIn_SetupDialogBase, 1);
      R.step = 3;
      return;
    case 3:  // "Sine + DC", the way's calibration, "Write to Notebook"
      if (!Settings_Setup.LockInOn) return Fail("LockIn not on");
      Configure_LockIn();
      R.step = 4;
      return;
    case 4: {
      if (!Front(Dialog_LockIn)) return;
      DialogRecord* d = &Dialog_LockIn;
      Play(d, lockin::Mode, 1);
      Play(d, lockin::Calibration, 1);  // "Calculated"
      if (R.way != Way::OneCycle) {
        Play(d, lockin::Calibration, 2);  // "Manual"
        Play(d, lockin::Parent, 2);       // the parent: trace 1
        Play(d, lockin::CreateGM, 1);
        Play(d, lockin::CreateGS, 1);
      }
      if (!LockInPtr_LockInCalc->WriteFlag) Play(d, lockin::Write, 1);
      R.mode = LockInPtr_LockInCalc->LMode;
      R.calibration = LockInPtr_LockInCalc->Calibration;
      if (R.way == Way::OneCycle) {
        R.step = 8;
        return;
      }
      SelectWindow_UiWindows(Dialog_PotBase.macWindow);
      R.step = 5;
      return;
    }
    case 5:  // the amplifier window: its board made the active amplifier
      if (!Front(Dialog_PotBase)) return;
      whole_program::ClickAt(&Dialog_PotBase, Dialog_PotBase.items[Amplifier2Item_PotDialog]);
      R.step = 6;
      return;
    case 6:  // the board active: C-slow's "Auto", then C-fast's
      if (!Kova6_is_Active_Z5Panel()) return;
      whole_program::ClickAt(&Dialog_PotBase, Dialog_PotBase.items[AutoCSlowItem]);
      R.step = 16;
      return;
    case 16:
      if (potdialog::Value(CSlowItem) == 0.0) return;
      R.cslow = potdialog::Value(CSlowItem);
      whole_program::ClickAt(&Dialog_PotBase, Dialog_PotBase.items[AutoCFastItem]);
      R.step = 7;
      return;
    case 7:  // C-slow left on, or off again
      if (potdialog::Value(CFastItem) == 0.0 && potdialog::Value(CFastErrorItem) == 0.0) return;
      R.cfast = potdialog::Value(CFastItem);
      if (R.way == Way::CSlowOff) Play(&Dialog_PotBase, CSlowRangeItem, 0);  // "Off"
      R.cslowOn = potdialog::Value(CSlowRangeItem) != 0.0;
      if (R.gainEntry >= 0) Play(&Dialog_PotBase, GainItem, R.gainEntry);
      R.gain = EnumToGain_Pot58(int32_t(potdialog::Value(GainItem)));
      R.step = 8;
      return;
    case 8:  // the pulse generator on "Test"
      ToPGF_WindowSwitch();
      R.step = 9;
      return;
    case 9:
      if (!Front(Dialog_PgfDialog)) return;
      if (GetCurrentSequence_PgfDialog() != TestSequence()) return Fail("Test is not the editor's sequence");
      MakeSegmentTwoASine();
      R.step = 10;
      return;
    case 10:
      if (!Front(Dialog_LockInPgf)) return;
      SetTheSine();
      whole_program::ClickAt(&Dialog_LockInPgf, Dialog_LockInPgf.items[sine::Done]);
      R.step = 11;
      return;
    case 11: {  // the editor closed (its checks run), the control window to the front
      if (Dialog_LockInPgf.isShown) return;
      Hide_ModDialog(&Dialog_PgfDialog);
      StimulationRecord* test = TestSequence();
      R.interval = test->SampleInterval;
      StimChannelRecord* c = Channel_Stim(test, 1);
      for (int32_t j = 1; j <= Entries_Tree(c); ++j) R.durations.push_back(Segment_Stim(c, j)->Duration);
      SelectWindow_UiWindows(Dialog_ControlDialog.macWindow);
      R.step = 12;
      return;
    }
    case 12:
      if (!Front(Dialog_ControlDialog)) return;
      ClickTest();
      R.step = 13;
      return;
    case 13: {  // the series over: marked, computed
      const ProgramState& state = State_StimBase;
      SeriesRecord* series = NewestSeries();
      if (series == nullptr || state.Acquiring || state.ProtocolRunning) return;
      NewSelection_TreeProcs(series, false);
      MarkAllChildren_TreeTools(State_StimBase.Trees, series, true);
      R.series = series;
      Configure_LockIn();
      R.step = 14;
      return;
    }
    case 14:
      if (!Front(Dialog_LockIn)) return;
      whole_program::ClickAt(&Dialog_LockIn, Dialog_LockIn.items[lockin::Compute]);
      R.waitUntil = Now_SysClock() + 1.0;
      R.step = 15;
      return;
    case 15:
      if (State_StimBase.ControlRunning || Now_SysClock() < R.waitUntil) return;
      R.results = ReadResults(R.series);
      R.notebook = NotebookLines();
      for (const AskedQuestion& q : Asked_UiResponder()) R.asked.push_back(q.message);
      if (R.way != Way::Readme) {
        R.step = Done;
        State_StimBase.StopLoop = true;
        return;
      }
      // The set closed and opened again read-only: what its file holds.
      R.dataFile = State_StimBase.Trees.FilePath;
      PostMenuChoice_UiEvents(FileMenu_ModMenus, world::MenuItemStarting(FileMenu_ModMenus, "Close"));
      R.step = 17;
      return;
    case 17:
      if (State_StimBase.Trees.DataFile.open) return;
      PushPath_UiResponder(R.dataFile);
      PostMenuChoice_UiEvents(FileMenu_ModMenus, world::MenuItemStarting(FileMenu_ModMenus, "Open Read Only..."));
      R.step = 18;
      return;
    case 18:
      if (!State_StimBase.Trees.DataFile.open) return;
      R.reopened = ReadResults(NewestSeries());
      R.step = Done;
      State_StimBase.StopLoop = true;
      return;
    default:
      return;
  }
}

void StartProgram() {
  const int32_t timer = InstallEventLoopTimer_UiEvents(0.05, 0.05, Person, nullptr);
  Run_Stellion(KindPatchClamp_StimBase, false);
  RemoveEventLoopTimer_UiEvents(timer);
}

// One run of the program on a fresh user's folder serves every check of a way.
void RunTheWay(Way way, int32_t gainEntry = -1) {
  // Kept to the end: the program may still name its folder after the run.
  static std::vector<std::unique_ptr<IOTestFolder>> homes;
  homes.push_back(std::make_unique<IOTestFolder>());
  const IOTestFolder& home = *homes.back();
  const std::filesystem::path folder = std::filesystem::current_path();
  std::string savedHome;
  if (const char* h = std::getenv("QUORIX_HOME")) savedHome = h;
  ::setenv("QUORIX_HOME", home.Root().c_str(), 1);
  whole_program::ShipBesideTheProgram();
  R = Watched{};
  R.way = way;
  R.gainEntry = gainEntry;
  whole_program::Run(std::vector<std::string>{"-nologo"}, StartProgram);
  ::setenv("QUORIX_HOME", savedHome.c_str(), 1);
  std::filesystem::current_path(folder);
}

int32_t Count(const std::vector<std::string>& lines, const std::string& text) {
  int32_t n = 0;
  for (const std::string& line : lines) n += line.find(text) != std::string::npos ? 1 : 0;
  return n;
}

double Mean(const std::vector<float>& points) {
  double sum = 0.0;
  int32_t n = 0;
  for (float p : points)
    if (std::isfinite(p)) {
      sum += p;
      ++n;
    }
  return n > 0 ? sum / n : NAN;
}

// The cell's elements from a run of README's settings, C-slow on or off.
void ExpectTheCellsElements(bool cslowOn) {
  EXPECT_EQ(R.mode, 1) << "\"Sine + DC\"";
  EXPECT_EQ(R.calibration, 2) << "\"Manual\"";
  EXPECT_NEAR(R.cslow, WholeCellCm_SimLab, 0.02 * WholeCellCm_SimLab) << "C-slow found the membrane";
  EXPECT_NEAR(R.cfast, WholeCellCp_SimLab, 0.1 * WholeCellCp_SimLab) << "C-fast found the pipette";
  EXPECT_EQ(R.cslowOn, cslowOn);
  EXPECT_NEAR(R.interval, 10e-6, 1e-9) << "100 points per 1 kHz cycle";
  const Results& r = R.results;
  ASSERT_TRUE(r.parent);
  if (cslowOn) {
    EXPECT_NEAR(r.parentCSlow, R.cslow, 1e-15) << "the window's C-slow";
    EXPECT_NEAR(r.parentGSeries * WholeCellRs_SimLab, 1.0, 0.05) << "G-series " << r.parentGSeries;
  } else {
    EXPECT_EQ(r.parentCSlow, 0.0) << "nothing compensated";
    EXPECT_EQ(r.parentGSeries, 0.0);
  }
  ASSERT_FALSE(r.cm.empty());
  ASSERT_EQ(r.gm.size(), r.cm.size());
  ASSERT_EQ(r.gs.size(), r.cm.size());
  const double cm = Mean(r.cm), gm = Mean(r.gm), gs = Mean(r.gs);
  EXPECT_NEAR(cm / WholeCellCm_SimLab, 1.0, 0.05) << "CM " << cm;
  EXPECT_NEAR(gm * WholeCellRm_SimLab, 1.0, 0.05) << "GM " << gm;
  EXPECT_NEAR(gs * WholeCellRs_SimLab, 1.0, 0.05) << "GS " << gs;
  // The parent's means, the notebook's report.
  EXPECT_NEAR(r.meanCM / WholeCellCm_SimLab, 1.0, 0.05);
  EXPECT_EQ(Count(R.notebook, "  RS:"), 1) << "the computation's report";
  EXPECT_EQ(Count(R.notebook, "NAN"), 0);
  EXPECT_EQ(Count(R.notebook, "RM: (hold=0)"), 0) << "the sine lies on the step's -80 mV";
}

class LockInPatchClampReadme : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RunTheWay(Way::Readme); }
  void SetUp() override {
    ASSERT_EQ(R.failure, "");
    ASSERT_EQ(R.step, Done);
  }
};

// C-slow left on: the lock-in adds back the admittance of what the board
// compensated.
TEST_F(LockInPatchClampReadme, TheCellsElementsWithinFivePercent) { ExpectTheCellsElements(true); }

// "Calculated" said before anything was computed that it calibrates nothing.
TEST_F(LockInPatchClampReadme, CalculatedWasToldToLeaveTheResultsUncalibrated) {
  EXPECT_EQ(Count(R.asked, CalculatedUncalibrated_LockInCalc), 1);
}

// What a run flagged of the current trace and the lock-in's CM, GM and GS
// computed from it, in the tree it ran into and in its file opened again.
void ExpectFlagged(bool flagged) {
  for (const Results* r : {&R.results, &R.reopened}) {
    SCOPED_TRACE(r == &R.results ? "the tree" : "the file opened again");
    ASSERT_TRUE(r->parent);
    ASSERT_FALSE(r->cm.empty());
    ASSERT_FALSE(r->gm.empty());
    ASSERT_FALSE(r->gs.empty());
    EXPECT_TRUE((r->parentKind & CurrentMonitor_Pulsed) != 0) << "the parent is the current";
    EXPECT_EQ((r->parentKind & Overloaded_Pulsed) != 0, flagged) << "the current trace";
    EXPECT_EQ((r->cmKind & Overloaded_Pulsed) != 0, flagged) << "CM";
    EXPECT_EQ((r->gmKind & Overloaded_Pulsed) != 0, flagged) << "GM";
    EXPECT_EQ((r->gsKind & Overloaded_Pulsed) != 0, flagged) << "GS";
  }
  EXPECT_EQ(R.markShown, flagged) << "the board's overload mark";
  EXPECT_EQ(Count(R.notebook, "LockIn: trace 1 was recorded in overload, its results are not valid!") > 0, flagged);
}

// The board's gain as the window has it after the "Auto"s: its current
// monitor stays within range, and nothing says otherwise.
TEST_F(LockInPatchClampReadme, AnOrdinaryGainFlagsNothing) {
  EXPECT_GT(R.gain, 1e-11) << "a gain the cell's current fits";
  ExpectFlagged(false);
}

// The board's gain set too high for the cell's current before the series
// runs: its current monitor clips, the board's clipping indicator says so,
// and the run flags the current trace and the results computed from it,
// lights the board's overload mark and says in the notebook that the
// lock-in's results are not valid, as for a potentiostat's current range.
TEST(LockInPatchClampClipped, TheClippedCurrentAndItsResultsAreFlagged) {
  struct Case {
    const char* what;
    int32_t entry;
    double gain;  // A/V
  };
  const Case cases[] = {{"the gain list's highest entry", 17, 5e-13}, {"its 13th entry", 12, 2e-11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunTheWay(Way::Readme, c.entry);
    ASSERT_EQ(R.failure, "");
    ASSERT_EQ(R.step, Done);
    EXPECT_EQ(R.gain, c.gain);
    ExpectFlagged(true);
  }
}

class LockInPatchClampCSlowOff : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RunTheWay(Way::CSlowOff); }
  void SetUp() override {
    ASSERT_EQ(R.failure, "");
    ASSERT_EQ(R.step, Done);
  }
};

TEST_F(LockInPatchClampCSlowOff, TheCellsElementsWithinFivePercent) { ExpectTheCellsElements(false); }

class LockInPatchClampOneCycle : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RunTheWay(Way::OneCycle); }
  void SetUp() override {
    ASSERT_EQ(R.failure, "");
    ASSERT_EQ(R.step, Done);
  }
};

TEST_F(LockInPatchClampOneCycle, TheComputationIsRefusedWithTheSegmentAndWhatToChange) {
  EXPECT_EQ(R.calibration, 1) << "\"Calculated\"";
  const std::string refusal =
      "LockIn: segment 2 of \"Test\" holds 1 sine cycle and \"Cycles to Skip\" is 1: nothing to compute. Use a "
      "longer sine or \"Cycles to Skip\" 0.";
  // "Compute LockIn of Marked Targets" ("Test" has no result channels: the
  // series itself computes nothing).
  EXPECT_EQ(Count(R.notebook, refusal), 1);
  EXPECT_EQ(R.results.lockInTraces, 0) << "no trace of NaN points";
  EXPECT_EQ(Count(R.notebook, "NAN"), 0);
  EXPECT_EQ(Count(R.notebook, "  A:"), 0);
  EXPECT_EQ(Count(R.notebook, "attenuation 1 and phase 0 used"), 0) << "nothing was computed";
}

// The sine's cycle is 20 ms: the 10 ms segments around it become whole
// cycles, both of them, each named in the notebook; one lock-in channel
// conflicts with no other.
TEST_F(LockInPatchClampOneCycle, TheSegmentsAroundTheSineChangeInTheOpen) {
  ASSERT_EQ(R.durations.size(), 3u);
  for (double d : R.durations) EXPECT_NEAR(d, 0.02, 1e-9);
  EXPECT_EQ(Count(R.notebook, "## LockIn: segment 1 of \"Test\" changed from"), 1);
  EXPECT_EQ(Count(R.notebook, "## LockIn: segment 3 of \"Test\" changed from"), 1);
  EXPECT_EQ(Count(R.notebook, "multiple LockIn Channels"), 0);
}

}  // namespace
