/*
 * Tests the potentiostat window's cell readings: charge integrated per electrode area, standby,
 * the second amplifier's own copy, the DC value item, the blinking overload marks and their
 * sources, and the current and potential corrections. The Readings fixture builds a reduced
 * Dialog_PotBase through FillReadings and sets every channel it uses to factor 1 and offset 0, so
 * a value written by Cell is read back unchanged. Each case sets ADC values, advances the
 * simulated clock and calls Integrate_PotDialog or CheckOverload_PotDialog. The globals they
 * change are reset in SetUp, and the settings are restored in TearDown.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "daq/Brio.h"
#include "daq/BrioBase.h"
#include "daq/VornBoards.h"
#include "dialogs/tests/DialogWorld.h"
#include "platform/sim/SimWorld.h"
#include "platform/sim/SimZento5x.h"
#include "platform/sim/SimZento70.h"
#include "potentiostat/PotBase.h"
#include "potentiostat/Z5Panel.h"
#include "potentiostat/Z7Panel.h"
#include "potentiostat/ZentoTypes.h"
#include "potpanels/PotDialog.h"
#include "potpanels/PotDialogInternal.h"
#include "runtime/RealTime.h"
#include "storage/Digitizer.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "platform/sys/tests/Restore.h"

// The cell readings of the potentiostat window: the overload marks, E-cell
// and I-cell, the charge integration and the corrections every shown or
// stored potential and current goes through. The window here carries only
// the items these operations touch.

namespace {

using namespace potdialog;

// Cell writes to these ADC indices, and SetUp points Settings_Setup.CurrentIn and VoltageIn at
// them. Tests with a second amplifier use channels 3 and 4 instead.
constexpr int16_t CurrentAdc = 6;
constexpr int16_t VoltageAdc = 5;

// Init callback handed to Initialize_ModDialog. It creates the twelve items the readings touch, in
// one column at x 10, each 100 wide and 16 high.
void FillReadings() {
  DialogRecord* d = &Dialog_PotBase;
  struct Row {
    int32_t item;
    ItemKind kind;
    const char* name;
  };
  const Row rows[] = {{Amplifier1Item_PotDialog, Switch_ItemKind, "Amplifier1"},
                      {Amplifier2Item_PotDialog, Switch_ItemKind, "Amplifier2"},
                      {OverloadDiskItem_PotDialog, Text_ItemKind, "OverloadDisk"},
                      {OverloadRingItem_PotDialog, Text_ItemKind, "OverloadRing"},
                      {UCell1Item_PotDialog, FramedNumber_ItemKind, "UCell1"},
                      {UCell2Item_PotDialog, FramedNumber_ItemKind, "UCell2"},
                      {ICell1Item_PotDialog, FramedNumber_ItemKind, "ICell1"},
                      {ICell2Item_PotDialog, FramedNumber_ItemKind, "ICell2"},
                      {AnodicQItem_PotDialog, FramedNumber_ItemKind, "AnodicQ"},
                      {CathodicQItem_PotDialog, FramedNumber_ItemKind, "CathodicQ"},
                      {IRangeItem_PotDialog, FramedNumber_ItemKind, "IRange"},
                      {IdcItem_PotDialog, FramedNumber_ItemKind, "Idc"}};
  // Rows are stacked 18 pixels apart, so the twelfth item has its top at 20 + 11 × 18 = 218.
  int32_t y = 20;
  for (const Row& r : rows) {
    FillTextField_ModDialogUt(d, r.item, r.kind, ConstStringRef(r.name, int32_t(std::strlen(r.name))), false,
                              "OVER", 10, y, 100, 16);
    y += 18;
  }
}

// Fixture with a shown-down potentiostat window. The state it resets includes integration start
// times, overload timers and mark flags; these are globals that would otherwise carry over from
// one case to the next.
class Readings : public world::DialogWorld {
 protected:
  // The engineering panel is off unless a case switches it on.
  Restore<bool> debug{DebugOn_PotBase, false};

  // The settings are saved right after the world's own SetUp and before any change, so TearDown
  // can put back exactly what the case found.
  void SetUp() override {
    world::DialogWorld::SetUp();
    saved_ = Settings_Setup;
    savedPot_ = PotState_PotBase;
    InitModule_ZentoTypes();
    // Both amplifier slots start as copies of the freshly initialised state, so the second
    // amplifier has the same defaults as the first.
    States_ZentoTypes[0] = States_ZentoTypes[1] = State_ZentoTypes;
    InitModule_StimBase();
    // Zero start times mean no interval is open yet, so the first integration pass only starts
    // one.
    QTime_PotBase[0] = QTime_PotBase[1] = 0.0;
    ReadOverTime = OverloadTime = 0.0;
    OverloadShown1 = OverloadShown2 = WasOverload1 = WasOverload2 = false;
    ICellItem = ICell1Item_PotDialog;
    UCellItem = UCell1Item_PotDialog;
    Settings_Setup.ActiveAmpl = 3;
    Settings_Setup.CurrentIn = CurrentAdc;
    Settings_Setup.VoltageIn = VoltageAdc;
    Settings_Setup.HideDensityItems = false;
    Settings_Setup.HideChargeItems = false;
    PotState_PotBase.ECorrection = 0;
    // Channels 3 and 4 are reset too, because the second-amplifier cases read the ring through
    // them.
    for (int16_t adc : {CurrentAdc, VoltageAdc, int16_t(3), int16_t(4)}) {
      IO_Digitizer.adChannels[adc].factor = 1.0;
      IO_Digitizer.adChannels[adc].offset = 0.0;
    }
    State_ZentoTypes.ElectrodeArea = 1.0;
    ClearRecord_ModDialogUt(&Dialog_PotBase);
    // A fatal failure here stops the case before its body runs. The record is cleared first so
    // that items from an earlier case cannot remain.
    ASSERT_TRUE(InitializeRecord_ModDialogUt(&Dialog_PotBase, ItemVector_PotBase, false, false, "Potentiostat",
                                             "Potentiostat", 0, 10, LastOwnItem_PotDialog, 20, 400, 234, 300, 900));
    ASSERT_TRUE(Initialize_ModDialog(&Dialog_PotBase, 0, FillReadings, NoProc_ModDialogUt, false, true, true, true,
                                     false, "E"));
    // The readings items get no value procs. The two charge items are bound to the active state's
    // charge fields, which the cases then read.
    for (int32_t item : {UCell1Item_PotDialog, UCell2Item_PotDialog, ICell1Item_PotDialog, ICell2Item_PotDialog,
                         IdcItem_PotDialog})
      FillProcField_ModDialogUt(&Dialog_PotBase, item, nullptr, nullptr, nullptr);
    FillProcField_ModDialogUt(&Dialog_PotBase, AnodicQItem_PotDialog, &State_ZentoTypes.AnodicCharge, nullptr, nullptr);
    FillProcField_ModDialogUt(&Dialog_PotBase, CathodicQItem_PotDialog, &State_ZentoTypes.CathodicCharge, nullptr,
                              nullptr);
    // The marks start hidden, matching OverloadShown1 and OverloadShown2 being false.
    Item(OverloadDiskItem_PotDialog)->isVisibleItem = false;
    Item(OverloadRingItem_PotDialog)->isVisibleItem = false;
  }
  void TearDown() override {
    // Teardown runs in the reverse order of SetUp: the dialog is shut down before the settings it
    // was built from are restored.
    Shutdown_ModDialog(&Dialog_PotBase);
    Settings_Setup = saved_;
    PotState_PotBase = savedPot_;
    world::DialogWorld::TearDown();
  }
  // The monitor's last readings, in volts (the channels' factor is 1).
  static void Cell(double current, double potential) {
    // With factor 1 and offset 0, the value stored here is the current in amperes and the
    // potential in volts.
    State_StimBase.AdcValues[CurrentAdc] = current;
    State_StimBase.AdcValues[VoltageAdc] = potential;
  }
  // Integration passes every step seconds for the given time.
  static void Run(double seconds, double step = 0.1) {
    // Adding 0.1 ten times gives slightly less than 1.0. Without the 1e-9 margin, Run(1.0) would
    // make an eleventh pass and integrate 1.1 s.
    for (double t = 0.0; t < seconds - 1e-9; t += step) {
      Advance_SysClock(step);
      Integrate_PotDialog(true);
    }
  }
  // Copies taken in SetUp and written back in TearDown.
  ConfigurationRecord saved_{};
  PotSettings savedPot_{};
};

TEST_F(Readings, ChargeOfAKnownCurrentPerElectrodeArea) {
  State_ZentoTypes.ElectrodeArea = 2.0;
  Cell(1e-6, 0.3);
  Integrate_PotDialog(true);  // the first pass only starts the interval
  EXPECT_EQ(State_ZentoTypes.AnodicCharge, 0.0);
  // 1 µA for 10 s is 10 µC; divided by the 2 cm² area this gives 5 µC/cm². The shown current is
  // also per area: 1e-6 / 2 = 0.5e-6.
  Run(10.0);
  EXPECT_NEAR(State_ZentoTypes.AnodicCharge, 5e-6, 1e-12) << "1 uA over 10 s on 2 cm2";
  EXPECT_EQ(State_ZentoTypes.CathodicCharge, 0.0);
  EXPECT_DOUBLE_EQ(Value(ICell1Item_PotDialog), 0.5e-6);
  EXPECT_DOUBLE_EQ(Value(UCell1Item_PotDialog), 0.3);
  // A negative current adds its magnitude to the cathodic charge: 2 µA × 1 s / 2 cm² = 1e-6. The
  // anodic total stays as it was.
  Cell(-2e-6, 0.1);
  Run(1.0);
  EXPECT_NEAR(State_ZentoTypes.CathodicCharge, 1e-6, 1e-12);
  EXPECT_NEAR(State_ZentoTypes.AnodicCharge, 5e-6, 1e-12);
}

TEST_F(Readings, AClockStepBackwardsAddsNoChargeAndRestartsTheInterval) {
  Cell(1e-6, 0.0);
  Integrate_PotDialog(true);
  Run(1.0);
  const double before = State_ZentoTypes.AnodicCharge;
  ASSERT_NEAR(before, 1e-6, 1e-12);
  // Moving the clock back 5 s makes the next interval negative. That pass must add nothing and
  // only restart the interval; the following second then adds the usual 1e-6.
  Resync_RealTime(-5.0);
  Integrate_PotDialog(true);
  EXPECT_EQ(State_ZentoTypes.AnodicCharge, before);
  Run(1.0);
  EXPECT_NEAR(State_ZentoTypes.AnodicCharge, before + 1e-6, 1e-12);
}

TEST_F(Readings, StandbyShowsNoReadingsAndStopsTheIntegration) {
  Cell(1e-6, 0.4);
  Integrate_PotDialog(true);
  // In cell mode 1 (standby), passes add no charge, keep the start time at zero and show zero
  // readings.
  State_ZentoTypes.CellMode = 1;
  Run(1.0);
  EXPECT_EQ(State_ZentoTypes.AnodicCharge, 0.0);
  EXPECT_EQ(QTime_PotBase[0], 0.0);
  EXPECT_EQ(Value(ICell1Item_PotDialog), 0.0);
  EXPECT_EQ(Value(UCell1Item_PotDialog), 0.0);
  // Back on: the first pass only starts the interval again.
  State_ZentoTypes.CellMode = 0;
  Integrate_PotDialog(true);
  EXPECT_EQ(State_ZentoTypes.AnodicCharge, 0.0);
  Run(1.0);
  EXPECT_NEAR(State_ZentoTypes.AnodicCharge, 1e-6, 1e-12);
  // The engineering panel sees the cell in standby too.
  DebugOn_PotBase = true;
  State_ZentoTypes.CellMode = 1;
  Run(1.0);
  DebugOn_PotBase = false;
  EXPECT_NEAR(State_ZentoTypes.AnodicCharge, 2e-6, 1e-12);
  EXPECT_DOUBLE_EQ(Value(UCell1Item_PotDialog), 0.4);
}

TEST_F(Readings, HiddenChargeItemsStillAccumulate) {
  Settings_Setup.HideChargeItems = true;
  Cell(3e-6, 0.0);
  // The first pass, here untimed, only opens the interval. The next 2 s of 3 µA on 1 cm² give
  // 6e-6, even though the charge items are hidden.
  Integrate_PotDialog(false);
  Run(2.0);
  EXPECT_NEAR(State_ZentoTypes.AnodicCharge, 6e-6, 1e-12);
}

TEST_F(Readings, TheSecondAmplifierIsReadAndIntegratedIntoItsOwnCopy) {
  State_ZentoTypes.HasSecondAmpl = true;
  ZentoState& ring = States_ZentoTypes[1];
  ring.CurrentAdc = 4;
  ring.VoltageAdc = 3;
  ring.CellMode = 0;
  Cell(1e-6, 0.2);
  // The ring's −4 µA for 1 s lands in its own cathodic charge as 4e-6. Its display shows −4e-6
  // unchanged, because the area is 1.
  State_StimBase.AdcValues[4] = -4e-6;
  State_StimBase.AdcValues[3] = -0.1;
  Integrate_PotDialog(true);
  Run(1.0);
  EXPECT_NEAR(State_ZentoTypes.AnodicCharge, 1e-6, 1e-12);
  EXPECT_NEAR(ring.CathodicCharge, 4e-6, 1e-12);
  EXPECT_EQ(ring.AnodicCharge, 0.0);
  EXPECT_DOUBLE_EQ(Value(ICell2Item_PotDialog), -4e-6);
  EXPECT_DOUBLE_EQ(Value(UCell2Item_PotDialog), -0.1);
  EXPECT_DOUBLE_EQ(Value(ICell1Item_PotDialog), 1e-6);
}

// The DC value item belongs to the active amplifier of a Zento 5x: the other
// amplifier's pass must not put its own current there.
TEST_F(Readings, TheDcValueIsTheActiveAmplifiersOwn) {
  // Type 1 with the first amplifier active. The second amplifier's −4 µA must not reach the DC
  // item, which shows 1 µA minus amplifier 0's DC correction.
  Settings_Setup.ActiveAmpl = 1;
  State_ZentoTypes.HasSecondAmpl = true;
  ZentoState& ring = States_ZentoTypes[1];
  ring.CurrentAdc = 4;
  ring.VoltageAdc = 3;
  Cell(1e-6, 0.2);
  State_StimBase.AdcValues[4] = -4e-6;
  Integrate_PotDialog(true);
  EXPECT_DOUBLE_EQ(Value(IdcItem_PotDialog), 1e-6 - GetIdcCorrection_Z5Panel(0));
  EXPECT_DOUBLE_EQ(Value(ICell2Item_PotDialog), -4e-6);
  // Galvanostatic: the DC value is the potential's.
  State_ZentoTypes.AmplMode = 1;
  Integrate_PotDialog(true);
  EXPECT_DOUBLE_EQ(Value(IdcItem_PotDialog), 0.2 - GetEdcCorrection_Z5Panel(0));
}

// Timed watch passes every 10 ms, as the main loop makes them; the times at
// which the disk amplifier's mark changed.
std::vector<double> WatchMark(double seconds, void (*during)(double) = nullptr) {
  // Times are measured from the start of the watch. The check runs before the clock advances, so a
  // mark drawn on the first pass is recorded at 0.
  std::vector<double> changes;
  const double start = GetTime_RealTime();
  bool shown = OverloadShown1;
  for (double t = 0.0; t < seconds; t += 0.01) {
    if (during != nullptr) during(t);
    CheckOverload_PotDialog(true);
    if (OverloadShown1 != shown) {
      shown = OverloadShown1;
      changes.push_back(GetTime_RealTime() - start);
    }
    Advance_SysClock(0.01);
  }
  return changes;
}

// Over 2.2 s with the overload held, each change comes at least 0.5 s after the previous one and
// at most 0.62 s after. The mark starts hidden, so an odd number of changes leaves it shown.
TEST_F(Readings, AnOverloadBlinksItsMarkEveryHalfSecond) {
  Settings_Setup.ActiveAmpl = 5;
  State_ZentoTypes.Overload = true;  // the Zento 80's driver keeps the flag
  const std::vector<double> changes = WatchMark(2.2);
  ASSERT_GE(changes.size(), 4u);
  EXPECT_EQ(changes[0], 0.0) << "drawn at once";
  for (size_t k = 1; k < changes.size(); ++k) {
    const double interval = changes[k] - changes[k - 1];
    EXPECT_GE(interval, 0.5 - 1e-6) << k;
    EXPECT_LE(interval, 0.62) << k << ": the status is read every 0.1 s";
  }
  EXPECT_TRUE(OverloadShown1 == (changes.size() % 2 == 1));
}

TEST_F(Readings, AnOverloadThatEndsErasesTheMarkAtTheNextRead) {
  Settings_Setup.ActiveAmpl = 6;
  State_ZentoTypes.Overload = true;
  CheckOverload_PotDialog(true);
  ASSERT_TRUE(OverloadShown1);
  State_ZentoTypes.Overload = false;
  // 0.05 s after the last read is too soon for a new status read. After 0.06 s more (0.11 in
  // total), the cleared flag is read and the mark erased.
  Advance_SysClock(0.05);
  CheckOverload_PotDialog(true);
  EXPECT_TRUE(OverloadShown1) << "no read within 0.1 s of the last";
  Advance_SysClock(0.06);
  CheckOverload_PotDialog(true);
  EXPECT_FALSE(OverloadShown1);
  EXPECT_FALSE(WasOverload1);
  // An untimed check (after a sweep) reads and steps at once.
  State_ZentoTypes.Overload = true;
  // Two untimed checks in a row toggle the mark on and then off, with no clock advance between
  // them.
  CheckOverload_PotDialog(false);
  EXPECT_TRUE(OverloadShown1);
  CheckOverload_PotDialog(false);
  EXPECT_FALSE(OverloadShown1);
}

TEST_F(Readings, NoWatchForAnAmplifierWithoutComputerControl) {
  // Type 9 has no computer control, so the overload flag is ignored and no mark is drawn.
  Settings_Setup.ActiveAmpl = 9;
  States_ZentoTypes[0].Overload = true;
  CheckOverload_PotDialog(false);
  EXPECT_FALSE(OverloadShown1);
}

TEST_F(Readings, ShiftWithoutAnInterfaceFakesTheOverloadOfBothAmplifiers) {
  ASSERT_EQ(Status_Brio(), Closed_Brio);
  State_ZentoTypes.HasSecondAmpl = true;
  // Shift goes down: the key is held once its event is read.
  ASSERT_TRUE(PostKeyDown_UiEvents(KeyShift_UiEvents, 0, ShiftKey_UiEvents));
  EventRecord event{};
  // Events are drained until the key-down is read, because only then does KeyDown_ModDialog report
  // bit 1 as held.
  while (GetNextEvent_UiEvents(EveryEvent_UiEvents, event) && event.what != KeyDown_UiEvents) {
  }
  ASSERT_NE(KeyDown_ModDialog() & (1u << 1), 0);
  struct Read {
    bool disk, ring, diskShown, ringShown;
  };
  // The first copy's flag flips and the second takes its old value; while the
  // disk's mark blinks the ring's is not looked at.
  const Read reads[] = {{true, false, true, false}, {false, true, false, true}, {true, false, true, true},
                        {false, true, false, false}};
  // With Shift held and the interface closed, each untimed check flips the disk's flag and gives
  // the ring the disk's previous value. The rows trace this four times.
  for (const Read& r : reads) {
    CheckOverload_PotDialog(false);
    EXPECT_EQ(States_ZentoTypes[0].Overload, r.disk);
    EXPECT_EQ(States_ZentoTypes[1].Overload, r.ring);
    EXPECT_EQ(OverloadShown1, r.diskShown);
    EXPECT_EQ(OverloadShown2, r.ringShown);
  }
  // Shift let go: the status is read again, and a closed interface reports no overload.
  ASSERT_TRUE(PostKeyUp_UiEvents(KeyShift_UiEvents, 0, 0));
  CheckOverload_PotDialog(false);
  EXPECT_FALSE(States_ZentoTypes[0].Overload);
  EXPECT_FALSE(States_ZentoTypes[1].Overload);
  EXPECT_FALSE(OverloadShown1);
  EXPECT_FALSE(OverloadShown2);
}

// A two-amplifier potentiostat of the simulated world on a Brio-3: the
// status word it puts on its digital input carries the overload bits of both
// amplifiers. Each model gets the same steps through its own knob.
TEST_F(Readings, TheWorldsOverloadBitsReachTheMarks) {
  struct Model {
    uint8_t type;
    void (*add)(int32_t device);
    void (*overload)(int32_t amplifier, bool on);  // amplifier 0 the first
  };
  // Two models, types 1 and 3, each with its own simulated potentiostat and its own overload
  // setter. Amplifier numbering differs between them: type 1 passes amplifier + 1 and type 3
  // passes amplifier.
  const Model models[] = {
      {1,
       [](int32_t device) {
         SimZento5xConfig config;
         config.device = device;
         config.boards = 2;
         config.letter = 'B';
         ASSERT_EQ(Add_SimZento5x(config), 0);
         State_ZentoTypes.AmplKind = 7;
         State_ZentoTypes.VersionLetter = 'B';
         VersionToStateFields_Z5Panel(State_ZentoTypes);
       },
       [](int32_t amplifier, bool on) { SetOverload_SimZento5x(0, amplifier + 1, on); }},
      {3,
       [](int32_t device) {
         SimZento70Config config;
         config.device = device;
         config.letter = 'N';
         ASSERT_EQ(Add_SimZento70(config), 0);
         State_ZentoTypes.AmplKind = 1;
         State_ZentoTypes.VersionLetter = 'N';
         VersionToStateFields_Z7Panel(State_ZentoTypes);
       },
       [](int32_t amplifier, bool on) { SetOverload_SimZento70(0, amplifier, on); }},
  };
  for (const Model& m : models) {
    SCOPED_TRACE(int(m.type));
    // mkdtemp replaces the trailing XXXXXX in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/quorix-potreadings-XXXXXX";
    const std::string folder = ::mkdtemp(pattern);
    // The interface, the world and its instruments go with the model, however its steps end.
    AtExit stopped([folder] {
      Shutdown_Brio();
      Stop_SimWorld();
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    });
    ASSERT_TRUE(Attach_SimWorld(folder + "/world"));
    InitModule_BrioBase();
    InitModule_VornBoards();
    InitModule_Brio();
    SimBoardConfig board;
    board.kind = SimBoardKind::Brio3;
    const int32_t device = AddBoard_SimWorld(board);
    ASSERT_GE(device, 0);
    ASSERT_TRUE(InitInterface_Brio(uint8_t(SimBoardKind::Brio3)));
    InitModule_ZentoTypes();
    // The Zento state and mark flags are reset after the board exists but before the model is
    // added. The model's version fields then decide HasSecondAmpl.
    States_ZentoTypes[0] = States_ZentoTypes[1] = State_ZentoTypes;
    OverloadShown1 = OverloadShown2 = WasOverload1 = WasOverload2 = false;
    Settings_Setup.ActiveAmpl = m.type;
    m.add(device);
    ASSERT_TRUE(State_ZentoTypes.HasSecondAmpl);
    struct Step {
      int32_t amplifier;
      bool on, disk, ring, diskShown, ringShown;
    };
    // While the disk's mark blinks the ring's waits; then it takes its blink step.
    const Step steps[] = {{1, true, false, true, false, true},
                          {0, true, true, true, true, true},
                          {0, false, false, true, false, false},
                          {1, false, false, false, false, false}};
    for (const Step& step : steps) {
      m.overload(step.amplifier, step.on);
      // 0.6 s is more than the 0.1 s read interval and the 0.5 s blink step, so each timed check
      // reads the new status and may step both marks.
      Advance_SysClock(0.6);
      CheckOverload_PotDialog(true);
      SCOPED_TRACE(std::to_string(step.amplifier) + (step.on ? " on" : " off"));
      EXPECT_EQ(States_ZentoTypes[0].Overload, step.disk);
      EXPECT_EQ(States_ZentoTypes[1].Overload, step.ring);
      EXPECT_EQ(OverloadShown1, step.diskShown);
      EXPECT_EQ(OverloadShown2, step.ringShown);
    }
  }
}

// Fixture with no window: the correction functions use only the settings and Zento state, which it
// saves and restores.
class Corrections : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = Settings_Setup;
    savedPot_ = PotState_PotBase;
    InitModule_ZentoTypes();
  }
  void TearDown() override {
    Settings_Setup = saved_;
    PotState_PotBase = savedPot_;
  }
  ConfigurationRecord saved_{};
  PotSettings savedPot_{};
};

TEST_F(Corrections, CurrentDensityNeverDividesByANonPositiveArea) {
  struct Case {
    bool hidden;
    double area, corrected;
  };
  // A current of 1e-6 on an area of 2 becomes the density 0.5e-6. When density items are hidden,
  // or the area is 0 or negative, the current is left as it is. In every case the undo step must
  // give back 1e-6.
  const Case cases[] = {{false, 2.0, 0.5e-6}, {true, 2.0, 1e-6}, {false, 0.0, 1e-6}, {false, -1.0, 1e-6}};
  for (const Case& c : cases) {
    Settings_Setup.HideDensityItems = c.hidden;
    State_ZentoTypes.ElectrodeArea = c.area;
    double current = 1e-6;
    CorrectCurrent_PotDialog(current);
    EXPECT_DOUBLE_EQ(current, c.corrected) << c.hidden << " " << c.area;
    UndoCorrectCurrent_PotDialog(current);
    EXPECT_DOUBLE_EQ(current, 1e-6) << c.hidden << " " << c.area;
  }
}

TEST_F(Corrections, PotentialAgainstEzeroOrTheOpenCircuitPotential) {
  State_ZentoTypes.EZero = 0.2;
  State_ZentoTypes.OCP = 0.05;
  struct Case {
    uint8_t mode;
    double corrected;
  };
  // With EZero 0.2 and OCP 0.05, a raw 0.3 becomes 0.3 in mode 0, 0.5 (0.3 + 0.2) in mode 1 and
  // 0.25 (0.3 − 0.05) in mode 2. The unlisted mode 7 leaves it at 0.3.
  const Case cases[] = {{0, 0.3}, {1, 0.5}, {2, 0.25}, {7, 0.3}};
  for (const Case& c : cases) {
    PotState_PotBase.ECorrection = c.mode;
    double potential = 0.3;
    CorrectVoltage_PotDialog(potential);
    EXPECT_DOUBLE_EQ(potential, c.corrected) << int(c.mode);
    UndoCorrectVoltage_PotDialog(potential);
    EXPECT_DOUBLE_EQ(potential, 0.3) << int(c.mode);
  }
}

}  // namespace
