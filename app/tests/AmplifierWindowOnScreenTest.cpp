// The patch-clamp program's "Amplifier" window on a first run's lab, as a
// scientist uses it: the Zento 58's Kova 6 board made the active amplifier,
// "Test" run, E-initial typed into the window, "Test" again, then the
// automatic C-slow and C-fast of the board. The holding moves the whole
// cell's current by Ohm's law; the compensation finds the model's
// capacitances.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/Stellion.h"
#include "app/tests/WholeProgram.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "display/ControlDialog.h"
#include "display/OsciDialog.h"
#include "platform/sim/SimLab.h"
#include "platform/sys/SysClock.h"
#include "platform/sys/SysFiles.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiWindows.h"
#include "potentiostat/PotBase.h"
#include "potentiostat/Z5Panel.h"
#include "potpanels/PotDialog.h"
#include "potpanels/PotDialogInternal.h"
#include "datafiles/Pulsed.h"
#include "stimulus/PgfPool.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/tests/IOTestFolder.h"

namespace {

// The board's items of the window.
constexpr int32_t AutoCFastItem = 52;
constexpr int32_t CFastErrorItem = 51;
constexpr int32_t CFastItem = 54;
constexpr int32_t AutoCSlowItem = 58;
constexpr int32_t CSlowErrorItem = 57;
constexpr int32_t RSeriesItem = 61;
constexpr int32_t CSlowItem = 63;

constexpr double Holding = -0.05;
constexpr int Done = 20;

struct Watched {
  int step = 0;
  bool sawAcquiring = false;
  double deadline = 0.0;
  std::string title;
  std::vector<float> sweeps[2];  // the Test sweep before and after the holding changed, in A
  double holding = 0.0;          // what the board put out for the typed holding
  int32_t stepFirst = 0;         // the first sample of the Test step
  double cslow = 0.0, rseries = 0.0, cfast = 0.0;
  double cslowError = 1.0, cfastError = 1.0;
  std::string failure;
};
Watched R;

DialogItem* Item(int32_t item) { return Dialog_PotBase.items != nullptr ? Dialog_PotBase.items[item] : nullptr; }

void Fail(const std::string& why) {
  R.failure = why;
  R.step = Done;
  State_StimBase.StopLoop = true;
}

void ClickItem(int32_t item) {
  DialogItem* it = Item(item);
  if (it == nullptr || !it->isVisibleItem) return Fail("no item " + std::to_string(item) + " to click");
  whole_program::ClickAt(&Dialog_PotBase, it);
}

// A double click opens a number for typing; Return takes what was typed.
void TypeInto(int32_t item, const std::string& text) {
  DialogItem* it = Item(item);
  if (it == nullptr || !it->isVisibleItem) return Fail("no item " + std::to_string(item) + " to type into");
  int16_t h = 0, v = 0;
  whole_program::At(&Dialog_PotBase, it, 0.5, 0.5, h, v);
  PostMouseMove_UiEvents(h, v, 0);
  PostClick_UiEvents(h, v, 0);
  PostClick_UiEvents(h, v, 0);
  PostText_UiEvents(text + "\r");
}

// "Test" in the control window: a click brings the window to the front
// first, the next one runs the sequence. TRUE once it was clicked to run.
bool RunTest() {
  R.sawAcquiring = false;
  DialogItem* test = ItemVector_ControlDialog[FirstPGItem_ControlDialog];
  whole_program::ClickAt(&Dialog_ControlDialog, test);
  return FrontWindow_UiWindows() == Dialog_ControlDialog.macWindow;
}

// The series ran to its end: its sweep as the oscilloscope holds it.
bool TestDone(std::vector<float>& sweep) {
  const ProgramState& s = State_StimBase;
  if (s.Acquiring) R.sawAcquiring = true;
  if (!R.sawAcquiring || s.Acquiring || s.ProtocolRunning) return false;
  for (const DisplaySlot& slot : s.Displays) {
    const auto* trace = reinterpret_cast<const TraceRecord*>(slot.SlotTrace);
    if (trace == nullptr || slot.SlotBuffer == nullptr || trace->TraceCount != 1) continue;
    const auto* samples = static_cast<const float*>(slot.SlotBuffer);
    sweep.assign(samples, samples + trace->LoadedPoints);
  }
  return true;
}

// The "Test" sequence of the pool: its step starts after the first segment.
void ReadTestSequence() {
  void* root = Hook_PgfPoolRoot_PgfBase != nullptr ? *Hook_PgfPoolRoot_PgfBase : nullptr;
  StimulationRecord* test = FindSequence_PgfPool(root, ConstStringRef("Test"));
  StimSegmentRecord* before = Segment_Stim(Channel_Stim(test, 1), 1);
  if (before != nullptr) R.stepFirst = int32_t(std::lround(before->Duration / test->SampleInterval));
}

void Person(int32_t, void*) {
  if (R.deadline == 0.0) R.deadline = Now_SysClock() + 600.0;
  if (R.step != Done && Now_SysClock() > R.deadline) return Fail("step " + std::to_string(R.step) + " not reached in time");
  switch (R.step) {
    case 0:  // the windows are up: the board becomes the active amplifier
      if (!Dialog_PotBase.isOpen || !Dialog_ControlDialog.isOpen || !Dialog_OsciDialog.isOpen) return;
      R.title = GetWTitle_UiWindows(Dialog_PotBase.macWindow);
      ClickItem(Amplifier2Item_PotDialog);
      R.step = 1;
      return;
    case 1:
      if (!Kova6_is_Active_Z5Panel()) return;
      if (RunTest()) R.step = 2;
      return;
    case 2:  // the first Test at the board's holding after its start
      if (!TestDone(R.sweeps[0])) return;
      ReadTestSequence();
      TypeInto(InitUItem_PotDialog, "-0.05");
      R.step = 3;
      return;
    case 3:
      if (std::fabs(State_StimBase.HoldingPotential - Holding) > 1e-4) return;
      R.holding = State_ZentoTypes.EInitial;
      if (RunTest()) R.step = 4;
      return;
    case 4:  // Test again at the new holding; then the compensation, C-slow first
      if (!TestDone(R.sweeps[1])) return;
      ClickItem(AutoCSlowItem);
      R.step = 5;
      return;
    case 5:
      if (potdialog::Value(CSlowItem) == 0.0) return;
      R.cslow = potdialog::Value(CSlowItem);
      R.rseries = potdialog::Value(RSeriesItem);
      R.cslowError = potdialog::Value(CSlowErrorItem);
      ClickItem(AutoCFastItem);
      R.step = 6;
      return;
    case 6:
      if (potdialog::Value(CFastItem) == 0.0 && potdialog::Value(CFastErrorItem) == 0.0) return;
      R.cfast = potdialog::Value(CFastItem);
      R.cfastError = potdialog::Value(CFastErrorItem);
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

// What the build ships beside quorix (the default stimulus pools) lies
// beside the program.
void ShipBesideTheProgram() {
  char programFolder[256] = {};
  ProgramFolder_SysFiles(programFolder, 255);
  const auto overwrite = std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing;
  std::filesystem::copy(std::filesystem::path(QUORIX_SHIPPED_FOLDER) / "Setup_Protocols",
                        std::filesystem::path(programFolder) / "Setup_Protocols", overwrite);
}

double Mean(const std::vector<float>& sweep, int32_t first, int32_t last) {
  double sum = 0.0;
  for (int32_t i = first; i < last; ++i) sum += sweep[size_t(i)];
  return sum / double(last - first);
}

TEST(AmplifierWindowOnScreen, TheBoardsHoldingAndCompensationActOnTheModelCell) {
  IOTestFolder home;
  std::string savedHome;
  if (const char* h = std::getenv("QUORIX_HOME")) savedHome = h;
  ::setenv("QUORIX_HOME", home.Root().c_str(), 1);
  ShipBesideTheProgram();
  R = Watched{};
  whole_program::Run(std::vector<std::string>{"-nologo"}, StartProgram);
  ::setenv("QUORIX_HOME", savedHome.c_str(), 1);

  ASSERT_EQ(R.failure, "");
  ASSERT_EQ(R.step, Done);
  EXPECT_EQ(R.title, "Amplifier");
  // Before the step each sweep holds the cell at the board's holding: the
  // membrane current at -50 mV is the holding over Rs + Rm.
  ASSERT_GT(R.stepFirst, 10);
  for (const std::vector<float>& sweep : R.sweeps) ASSERT_GT(int32_t(sweep.size()), R.stepFirst);
  EXPECT_NEAR(R.holding, Holding, 1e-4);
  const double moved = Mean(R.sweeps[1], 1, R.stepFirst - 1) - Mean(R.sweeps[0], 1, R.stepFirst - 1);
  const double ohm = R.holding / (WholeCellRs_SimLab + WholeCellRm_SimLab);
  EXPECT_NEAR(moved, ohm, 0.03 * std::fabs(ohm)) << "about -98 pA";
  // C-slow finds the membrane and the series resistance, C-fast the pipette.
  EXPECT_NEAR(R.cslow, WholeCellCm_SimLab, 0.02 * WholeCellCm_SimLab);
  EXPECT_NEAR(R.rseries, WholeCellRs_SimLab / 1e6, 0.02 * WholeCellRs_SimLab / 1e6) << "megohm";
  EXPECT_EQ(R.cslowError, 0.0);
  EXPECT_NEAR(R.cfast, WholeCellCp_SimLab, 0.1 * WholeCellCp_SimLab);
  EXPECT_EQ(R.cfastError, 0.0);
}

}  // namespace
