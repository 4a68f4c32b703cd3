// A first run of the program on the simulated world without a world file, as
// a newcomer makes it: a fresh user's folder, no configuration, every
// question answered by its default, the default stimulus pools beside the
// program as they ship. The hardware menu opens on its default model, the
// amplifier's own initialisation sets the channels, and the lab holds that
// model with a cell: the patch-clamp program's "Test" series records the
// whole cell on the Zento 58's patch-clamp board, the delivered potentiostat
// reads the cell's open-circuit potential once its cell is switched to OCP,
// and the chart recorder's "Test" series reads back in volts what the
// interface put out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/MainMenus.h"
#include "app/StelInitialize.h"
#include "app/Stellion.h"
#include "app/tests/WholeProgram.h"
#include "appenv/HelpDialog.h"
#include "dialogs/ModDialog.h"
#include "display/ControlDialog.h"
#include "display/OsciDialog.h"
#include "platform/sim/SimLab.h"
#include "potentiostat/PotBase.h"
#include "potpanels/PotDialog.h"
#include "potpanels/PotDialogInternal.h"
#include "platform/sys/SysClock.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiMenus.h"
#include "platform/ui/UiResponder.h"
#include "datafiles/Pulsed.h"
#include "stimulus/PgfPool.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/tests/IOTestFolder.h"

namespace {

struct Watched {
  uint8_t kind = KindPatchClamp_StimBase;
  int step = 0;
  bool sawAcquiring = false;
  double deadline = 0.0;
  double waitUntil = 0.0;
  std::vector<float> sweep;  // the first trace of the recorded sweep, in its unit
  std::string unit;
  double interval = 0.0;
  // The "Test" sequence's step from the holding level (0 V on the board after
  // its initialisation) and the step's samples.
  double stepVoltage = 0.0;
  int32_t stepFirst = 0, stepLast = 0;
  double eCell = 0.0;
  // The chart recorder's "Test" sequence gets a step of its own before it
  // runs, as a person sets one in the pulse generator (its default is flat).
  double chartStep = 0.0;
  std::vector<std::string> menus;  // the titles of the menu bar once the windows were open
  // What the help file gave: whether it loaded, and the items (ID-name and
  // item name) among a few looked at that have a tooltip.
  bool helpLoaded = false;
  std::vector<std::string> tipped;
  std::vector<std::string> asked;  // the questions asked before the windows were open
  bool quitAsAUser = false;        // the run ends with the program's own quit
};
Watched R;

constexpr int Done = 9;

using whole_program::ClickAt;

// The windows are open: the help file's tips are on their items.
void NoteTips() {
  for (const AskedQuestion& q : Asked_UiResponder()) R.asked.push_back(q.message);
  for (const UiMenuRef menu : GetMenuBar_UiMenus().menus) R.menus.push_back(GetMenuTitle_UiMenus(menu));
  R.helpLoaded = FileLoaded_HelpDialog();
  const std::pair<DialogRecord*, const char*> looked[] = {
      {&Dialog_ControlDialog, "Store"}, {&Dialog_OsciDialog, "AutoSweep"}, {&Dialog_PotBase, "OCP"}};
  for (const auto& [dialog, name] : looked) {
    if (!dialog->isOpen) continue;
    for (int32_t i = 1; i <= dialog->lastItem; ++i) {
      const DialogItem* item = dialog->items[i];
      if (item != nullptr && std::string(item->name) == name && item->toolTipNumber > 0)
        R.tipped.push_back(std::string(dialog->idName) + " " + name);
    }
  }
}

// The run ends with the main loop: what quitting asks (saving the pools it
// made) is not what these tests look at.
void Finish() {
  R.step = Done;
  if (R.quitAsAUser)
    SystemShutdown_MainMenus();
  else
    State_StimBase.StopLoop = true;
}

// The "Test" sequence of the pool the program loaded: a step from the
// holding level in its second segment.
void ReadTestSequence() {
  void* root = Hook_PgfPoolRoot_PgfBase != nullptr ? *Hook_PgfPoolRoot_PgfBase : nullptr;
  StimulationRecord* test = FindSequence_PgfPool(root, ConstStringRef("Test"));
  StimChannelRecord* channel = Channel_Stim(test, 1);
  StimSegmentRecord* before = Segment_Stim(channel, 1);
  StimSegmentRecord* step = Segment_Stim(channel, 2);
  if (before == nullptr || step == nullptr) return;
  R.stepVoltage = step->Voltage;
  R.stepFirst = int32_t(std::lround(before->Duration / test->SampleInterval));
  R.stepLast = R.stepFirst + int32_t(std::lround(step->Duration / test->SampleInterval)) - 1;
}

// The step the chart recorder's person gives the "Test" sequence's second
// segment.
void SetTheChartStep() {
  void* root = Hook_PgfPoolRoot_PgfBase != nullptr ? *Hook_PgfPoolRoot_PgfBase : nullptr;
  StimulationRecord* test = FindSequence_PgfPool(root, ConstStringRef("Test"));
  StimSegmentRecord* step = Segment_Stim(Channel_Stim(test, 1), 2);
  if (step != nullptr) step->Voltage = R.chartStep;
}

// The patch-clamp program and the chart recorder: the first sequence button
// ("Test") runs a series.
void SeriesPerson() {
  const ProgramState& s = State_StimBase;
  switch (R.step) {
    case 0:
      if (!Dialog_ControlDialog.isOpen || !Dialog_OsciDialog.isOpen) return;
      NoteTips();
      if (R.kind == KindChart_StimBase) SetTheChartStep();
      ClickAt(&Dialog_ControlDialog, ItemVector_ControlDialog[FirstPGItem_ControlDialog]);
      R.step = 1;
      return;
    case 1:
      if (s.Acquiring) R.sawAcquiring = true;
      if (!R.sawAcquiring || s.Acquiring || s.ProtocolRunning) return;
      for (const DisplaySlot& slot : s.Displays) {
        const auto* trace = reinterpret_cast<const TraceRecord*>(slot.SlotTrace);
        if (trace == nullptr || slot.SlotBuffer == nullptr || trace->TraceCount != 1) continue;
        const auto* samples = static_cast<const float*>(slot.SlotBuffer);
        R.sweep.assign(samples, samples + trace->LoadedPoints);
        R.unit = trace->YUnit;
        R.interval = trace->XInterval;
      }
      ReadTestSequence();
      Finish();
      return;
    default:
      return;
  }
}

// The delivered potentiostat: its OCP button opens the cell, and after a
// second of monitoring E-cell shows the cell's potential.
void PotentiostatPerson() {
  switch (R.step) {
    case 0:
      if (!Dialog_PotBase.isOpen || ItemVector_PotBase[OCPItem_PotDialog] == nullptr) return;
      NoteTips();
      ClickAt(&Dialog_PotBase, ItemVector_PotBase[OCPItem_PotDialog]);
      R.waitUntil = Now_SysClock() + 2.0;
      R.step = 1;
      return;
    case 1:
      if (Now_SysClock() < R.waitUntil) return;
      R.eCell = potdialog::Value(UCell1Item_PotDialog);
      Finish();
      return;
    default:
      return;
  }
}

void Person(int32_t, void*) {
  if (R.deadline == 0.0) R.deadline = Now_SysClock() + 600.0;
  if (R.step != Done && Now_SysClock() > R.deadline) {
    ADD_FAILURE() << "step " << R.step << " not reached in time";
    Finish();
    return;
  }
  if (R.kind == KindPotentiostat_StimBase)
    PotentiostatPerson();
  else
    SeriesPerson();
}

void StartProgram() {
  const int32_t timer = InstallEventLoopTimer_UiEvents(0.05, 0.05, Person, nullptr);
  Run_Stellion(R.kind, R.kind == KindPotentiostat_StimBase);
  RemoveEventLoopTimer_UiEvents(timer);
}

// Runs the program of that kind in the user's folder on the world that
// follows the configuration; the lab it built stays readable afterwards.
void RunIn(uint8_t kind, const IOTestFolder& home, SimLabChoice& built, int32_t& kova, bool quitAsAUser = false) {
  whole_program::ShipBesideTheProgram();
  ::setenv("QUORIX_HOME", home.Root().c_str(), 1);
  R = Watched{};
  R.kind = kind;
  R.chartStep = 0.5;
  R.quitAsAUser = quitAsAUser;
  whole_program::Run({"-nologo"}, StartProgram, [&] {
    built = Built_SimLab();
    kova = Kova6_SimLab();
  });
  EXPECT_EQ(R.step, Done);
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

void FirstRun(uint8_t kind, SimLabChoice& built, int32_t& kova) {
  IOTestFolder home;
  RunIn(kind, home, built, kova);
}

TEST(FirstRunLab, ThePatchClampProgramRunsItsTestSeriesOnTheDefaultModel) {
  SimLabChoice built;
  int32_t kova = -1;
  FirstRun(KindPatchClamp_StimBase, built, kova);
  // The hardware menu's default: the Kova 6 USB on the Tavi 4+4, which the
  // amplifier interface drives as the Zento 58 USB with its Kova 6 board.
  EXPECT_EQ(Settings_Setup.ActiveAmpl, 1);
  EXPECT_EQ(Settings_Setup.ADBoard, 3);
  EXPECT_EQ(Settings_Setup.AmplVersion, 'C');
  // Set by the amplifier's initialisation: the active amplifier is the
  // Zento 58's potentiostat, the board its second amplifier.
  EXPECT_EQ(Settings_Setup.HoldOut, 3);
  EXPECT_EQ(Settings_Setup.CurrentIn, 6);
  EXPECT_EQ(Settings_Setup.VoltageIn, 5);
  EXPECT_EQ(built.instrument, SimLabInstrument::Zento5x);
  EXPECT_TRUE(built.whole_cell);
  EXPECT_GE(kova, 0) << "the Zento 58's patch-clamp board with the whole cell";
  EXPECT_TRUE(R.sawAcquiring) << "the Test series ran";
  // Its sweep is the whole cell's current on the patch-clamp board: flat at
  // the holding level, a capacitive transient charging the membrane through
  // the series resistance at the step, the membrane current while the step
  // lasts, and the transient back at its end.
  ASSERT_GT(R.stepLast, R.stepFirst);
  ASSERT_GE(int32_t(R.sweep.size()), R.stepLast + 20);
  EXPECT_EQ(R.unit, "A");
  const double dv = R.stepVoltage;
  ASSERT_NE(dv, 0.0);
  const double peak = dv / WholeCellRs_SimLab;
  const double membrane = dv / (WholeCellRs_SimLab + WholeCellRm_SimLab);
  auto mean = [](const float* first, const float* last) {
    double sum = 0.0;
    for (const float* p = first; p < last; ++p) sum += *p;
    return sum / double(last - first);
  };
  const float* data = R.sweep.data();
  EXPECT_LT(std::fabs(mean(data, data + R.stepFirst - 1)), 0.02 * std::fabs(membrane)) << "before the step";
  const double on = dv < 0 ? *std::min_element(data + R.stepFirst, data + R.stepFirst + 10)
                           : *std::max_element(data + R.stepFirst, data + R.stepFirst + 10);
  EXPECT_GT(on / peak, 0.3) << "the transient at the step: " << on << " A";
  EXPECT_LT(on / peak, 1.05);
  // Five time constants (Rs Cm, about 0.2 ms) after the step only the
  // membrane current through Rs + Rm is left.
  const int32_t settled = R.stepFirst + int32_t(std::ceil(5.0 * WholeCellRs_SimLab * WholeCellCm_SimLab / R.interval)) + 1;
  EXPECT_NEAR(mean(data + settled, data + R.stepLast + 1), membrane, 0.03 * std::fabs(membrane));
  const double off = dv < 0 ? *std::max_element(data + R.stepLast + 1, data + R.stepLast + 11)
                            : *std::min_element(data + R.stepLast + 1, data + R.stepLast + 11);
  EXPECT_GT(-off / peak, 0.3) << "the transient back: " << off << " A";
  EXPECT_TRUE(R.helpLoaded);
  EXPECT_EQ(R.tipped, (std::vector<std::string>{"Control Store", "O AutoSweep"}));
}

TEST(FirstRunLab, TheDeliveredPotentiostatReadsTheCellsOpenCircuitPotential) {
  SimLabChoice built;
  int32_t kova = -1;
  FirstRun(KindPotentiostat_StimBase, built, kova);
  EXPECT_EQ(Settings_Setup.ActiveAmpl, 3);
  EXPECT_EQ(Settings_Setup.ADBoard, 3);
  EXPECT_EQ(Settings_Setup.AmplVersion, 'L');
  EXPECT_EQ(built.instrument, SimLabInstrument::Zento70);
  EXPECT_FALSE(built.whole_cell);
  EXPECT_LT(kova, 0);
  EXPECT_NEAR(R.eCell, RandlesCell_SimLab().eoc, 0.005);
}

// The chart recorder's start-up menu offers the interface alone and gives the
// program the amplifier type 1, which this program drives as the Zento 51 USB:
// the lab holds it with the Randles cell, and its menu names it. The "Test"
// sequence stimulates DA 0 and records AD 0, which the Tavi 4+4 loops back,
// so its trace is the stimulus, in volts.
TEST(FirstRunLab, TheChartRecorderReadsBackWhatTheInterfacePutOutInVolts) {
  SimLabChoice built;
  int32_t kova = -1;
  FirstRun(KindChart_StimBase, built, kova);
  EXPECT_EQ(Settings_Setup.ActiveAmpl, 1);
  EXPECT_EQ(Settings_Setup.ADBoard, 3);
  EXPECT_EQ(built.instrument, SimLabInstrument::Zento5x);
  EXPECT_FALSE(built.whole_cell);
  EXPECT_LT(kova, 0);
  EXPECT_NE(std::find(R.menus.begin(), R.menus.end(), "Zento51_USB"), R.menus.end()) << Joined(R.menus);
  EXPECT_TRUE(R.sawAcquiring) << "the Test series ran";
  EXPECT_EQ(R.unit, "V");
  ASSERT_EQ(R.stepVoltage, R.chartStep);
  ASSERT_GT(R.stepLast, R.stepFirst);
  ASSERT_GE(int32_t(R.sweep.size()), R.stepLast + 20);
  // One sample of the converters' delay on either side of the step.
  for (int32_t i = 0; i < int32_t(R.sweep.size()); ++i) {
    if (std::abs(i - R.stepFirst) <= 1 || std::abs(i - R.stepLast - 1) <= 1) continue;
    const double expected = i >= R.stepFirst && i <= R.stepLast ? R.chartStep : 0.0;
    ASSERT_NEAR(R.sweep[size_t(i)], expected, 0.002) << "point " << i;
  }
}

// A newcomer's starts are quiet: the first asks only for the configuration it
// did not find, naming the file; the shipped help file puts its tips on the
// windows' items; the second start of that folder asks nothing at all.
TEST(FirstRunLab, TheFirstStartAsksForItsConfigurationAndTheSecondAsksNothing) {
  IOTestFolder home;
  SimLabChoice built;
  int32_t kova = -1;
  RunIn(KindPotentiostat_StimBase, home, built, kova, true);
  ASSERT_EQ(R.asked.size(), 1u) << Joined(R.asked);
  EXPECT_EQ(R.asked.front().rfind("Default CONFIGURATION File not found:", 0), 0u) << R.asked.front();
  const std::string configuration = (std::filesystem::path(home.Root()) / "Quorix.set").lexically_normal();
  EXPECT_NE(R.asked.front().find(configuration), std::string::npos) << R.asked.front();
  EXPECT_TRUE(R.helpLoaded);
  EXPECT_EQ(R.tipped, (std::vector<std::string>{"Control Store", "O AutoSweep", "E OCP"}));

  RunIn(KindPotentiostat_StimBase, home, built, kova, true);
  EXPECT_TRUE(R.asked.empty()) << Joined(R.asked);
  EXPECT_TRUE(R.helpLoaded);
}

}  // namespace
