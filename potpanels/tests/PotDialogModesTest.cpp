#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "amplifier/Amplifier.h"
#include "amplifier/Monitor.h"
#include "appenv/ModMenus.h"
#include "daq/Brio.h"
#include "daq/BrioBase.h"
#include "daq/VornBoards.h"
#include "dialogs/ModDialogLoop.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/tests/DialogWorld.h"
#include "platform/sim/SimEchemCell.h"
#include "platform/sim/SimWorld.h"
#include "platform/sim/SimZento70.h"
#include "platform/sys/SysClock.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiResponder.h"
#include "potentiostat/PotBase.h"
#include "potentiostat/Z5Panel.h"
#include "potentiostat/Z7Panel.h"
#include "potentiostat/ZentoTypes.h"
#include "potpanels/PotDialog.h"
#include "potpanels/PotDialogInternal.h"
#include "potpanels/tests/PotWindowInput.h"
#include "storage/Digitizer.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "storage/tests/IOTestFolder.h"

// The potentiostat window's modes, stimulus handlers and open-circuit
// potential, operated as a person operates them: clicks go through the event
// loop, list choices and typed values are played back as a macro plays them.
// Where the hardware matters a simulated Zento 70 with a cell hangs on a
// Brio-3; elsewhere the model's state stands without an interface.

namespace {

using namespace potdialog;

class PotModes : public world::DialogWorld {
 protected:
  IOTestFolder folder;
  std::string savedHome;
  int32_t zento_ = -1;
  int32_t cell_ = -1;

  void SetUp() override {
    if (const char* home = std::getenv("QUORIX_HOME")) savedHome = home;
    ::setenv("QUORIX_HOME", folder.Root().c_str(), 1);
    world::DialogWorld::SetUp();
    world::InstallNotebook(false);
    ASSERT_TRUE(Attach_SimWorld(folder.Root() + "/world"));
    InitModule_BrioBase();
    InitModule_VornBoards();
    InitModule_Brio();
    ProgramKind_StimBase = KindPotentiostat_StimBase;
    AmplOnly_StimBase = true;
    InitModule_StimBase();
    InitSettings_SetupProcs(false);
    InitModule_ModMenus();
    InitModules_Amplifier();
    InitModule_Monitor();
    InitModule_ZentoTypes();
    InitModule_PotDialog();
    ConfigurationRecord& s = Settings_Setup;
    s.AmplLeft = 10;
    s.AmplTop = 40;
    s.AmplShow = true;
    s.AmplWindMode = 3;
    s.AmplProtocols = 0;
    s.HideChargeItems = true;
    s.HideDensityItems = true;
  }
  void TearDown() override {
    Shutdown_PotDialog();
    Shutdown_Brio();
    Detach_SimWorld();
    AmplOnly_StimBase = false;
    world::DialogWorld::TearDown();
    ::setenv("QUORIX_HOME", savedHome.c_str(), 1);
  }

  // A Zento 70 of that edition on a Brio-3 with a cell on its disk
  // electrode, started as the program starts it.
  void StartZento70(char letter, double eoc) {
    ConfigurationRecord& s = Settings_Setup;
    SimBoardConfig board;
    board.kind = SimBoardKind::Brio3;
    const int32_t device = AddBoard_SimWorld(board);
    ASSERT_GE(device, 0);
    s.ActiveAmpl = 3;
    s.OldAmpl = 3;
    s.ADBoard = Brio3_Brio;
    ActiveAmplToAmplKind_Amplifier();
    SimEchemCellConfig cell;
    cell.rs = 100.0;
    cell.cdl = 10e-6;
    cell.rct = 900.0;
    cell.eoc = eoc;
    cell_ = Add_SimEchemCell(cell);
    SimZento70Config config;
    config.device = device;
    config.letter = letter;
    config.disk.cell = cell_;
    zento_ = Add_SimZento70(config);
    ASSERT_GE(zento_, 0);
    ASSERT_TRUE(InitializeHardware_Amplifier(true, false));
    ASSERT_EQ(Status_Brio(), Idle_Brio) << "the check for life failed";
  }

  // The model of that type and edition as its start-up leaves the states,
  // without an interface.
  static void Model(uint8_t type, char letter) {
    InitModule_ZentoTypes();
    Settings_Setup.OldAmpl = type;
    potinput::StartedModel(type, letter);
    // The Zento 70 on the interface of these cases, and the second
    // amplifier with its own channels.
    if (type == 3 || type == 4) State_ZentoTypes.BoardType = States_ZentoTypes[0].BoardType = 3;
    ZentoState& second = States_ZentoTypes[1];
    second = States_ZentoTypes[0];
    second.AmplIndex = 1;
    second.IsSecondAmpl = true;
    if (type == 1) VersionToStateFields_Z5Panel(second);
    if (type == 3 || type == 4) VersionToStateFields_Z7Panel(second);
  }

  void Open() {
    ASSERT_TRUE(Initialize_PotDialog());
    Run();
  }

  static void Run() { potinput::Run(); }
  // A click into a button or switch of the window.
  static void Click(int32_t item) { ASSERT_TRUE(potinput::Click(item)) << item; }
  // A list choice or a typed value, as a macro plays it.
  static void Play(int32_t item, double value) {
    ASSERT_NE(Item(item), nullptr) << item;
    potinput::Play(item, value);
  }
  static std::string Text(int32_t item) { return Item(item) != nullptr ? Item(item)->text : "(none)"; }
  static bool Has(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& line : lines)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
};

}  // namespace

// The open-circuit potential is taken from 500 samples of the voltage
// monitor; a reading the interface could not sample changes nothing.
TEST_F(PotModes, TheOpenCircuitPotentialBecomesEInitialOnlyFromARealReading) {
  StartZento70('L', 0.1);
  Open();
  ASSERT_TRUE(SetAmplCellMode_PotDialog(2, 0));
  ASSERT_TRUE(Item(OCPSetItem_PotDialog)->isEnabled);

  const double start = Now_SysClock();
  Click(OCPSetItem_PotDialog);
  EXPECT_GE(Now_SysClock() - start, 500 * 0.0004 - 1e-9) << "500 samples 0.4 ms apart";
  const double ocp = State_ZentoTypes.EInitial;
  EXPECT_NEAR(ocp, 0.1, 2e-3);
  EXPECT_DOUBLE_EQ(State_StimBase.HoldingPotential, ocp);
  EXPECT_DOUBLE_EQ(State_ZentoTypes.OCP, ocp);
  EXPECT_DOUBLE_EQ(States_ZentoTypes[0].OCP, ocp);
  EXPECT_DOUBLE_EQ(States_ZentoTypes[1].OCP, ocp);
  EXPECT_DOUBLE_EQ(Settings_Setup.CellPotential.value, ocp);
  EXPECT_DOUBLE_EQ(Settings_Setup.CellPotential.storedValue, ocp);
  EXPECT_EQ(Dialog_PotBase.currentItem, InitUItem_PotDialog);

  // The interface went away: nothing is taken, and the notebook says why.
  State_StimBase.HoldingPotential = 0.05;
  SetInitialPotential_PotDialog();
  Shutdown_Brio();
  Click(OCPSetItem_PotDialog);
  EXPECT_DOUBLE_EQ(State_ZentoTypes.EInitial, 0.05);
  EXPECT_DOUBLE_EQ(State_StimBase.HoldingPotential, 0.05);
  EXPECT_DOUBLE_EQ(Settings_Setup.CellPotential.value, ocp);
  EXPECT_TRUE(Has(world::NotebookLines(), "OCP not taken: the AD/DA interface is not ready."));
}

// Initialising again while the ring amplifier is active starts the unit on
// its disk amplifier; the window follows: the disk's own items are enabled
// again and its readings go to the disk's displays.
TEST_F(PotModes, InitialisingAgainFromTheRingLeavesTheWindowOnTheDisk) {
  StartZento70('N', 0.1);
  Open();
  SetActiveAmpl_PotDialog(1);
  ASSERT_FALSE(Item(IRCompItem_PotDialog)->isEnabled);
  ASSERT_EQ(UCellItem, UCell2Item_PotDialog);
  ASSERT_TRUE(ResetAmplifier_PotDialog(true));
  ASSERT_EQ(State_ZentoTypes.AmplIndex, 0);
  for (int32_t item : {IRCompItem_PotDialog, IRCompOnItem_PotDialog, IRCompHItem_PotDialog, OutVoltBandwIItem_PotDialog})
    EXPECT_TRUE(Item(item)->isEnabled) << item;
  EXPECT_TRUE(ItemEnabled_ModDialogUt(&Dialog_PotBase, AmplModeItem_PotDialog, 2));
  EXPECT_EQ(UCellItem, UCell1Item_PotDialog);
  EXPECT_EQ(ICellItem, ICell1Item_PotDialog);
}

// "OCP-Set" of amplifier 2 while amplifier 1 is active switches to amplifier
// 2 first; without the Kova 6 board both copies keep the potential.
TEST_F(PotModes, TheSecondAmplifiersOpenCircuitPotentialMakesItActive) {
  SimBoardConfig board;
  board.kind = SimBoardKind::Brio3;
  const int32_t device = AddBoard_SimWorld(board);
  ASSERT_GE(device, 0);
  LoopBack_SimWorld(device);
  ASSERT_TRUE(InitInterface_Brio(Brio3_Brio));
  Model(1, 'B');
  Open();
  ASSERT_EQ(State_ZentoTypes.AmplIndex, 0);
  for (ZentoState* s : {&State_ZentoTypes, &States_ZentoTypes[1]}) {
    s->CellMode = 2;
    s->AmplMode = 0;
  }
  ConfigureMode_PotDialog(false);
  ASSERT_TRUE(Item(OCPSet2Item_PotDialog)->isEnabled);
  // The ring's voltage monitor input sees 0.25 V over the loop-back cable.
  const int16_t adc = States_ZentoTypes[1].VoltageAdc;
  ASSERT_NE(adc, State_ZentoTypes.VoltageAdc);
  SetDacReal_Brio(adc, 0.25);
  IO_Digitizer.adChannels[adc].factor = 1.0;
  IO_Digitizer.adChannels[adc].offset = 0.0;
  Click(OCPSet2Item_PotDialog);
  EXPECT_EQ(State_ZentoTypes.AmplIndex, 1);
  EXPECT_NEAR(State_ZentoTypes.EInitial, 0.25, 2e-3);
  EXPECT_DOUBLE_EQ(States_ZentoTypes[0].OCP, State_ZentoTypes.EInitial);
  EXPECT_DOUBLE_EQ(States_ZentoTypes[1].OCP, State_ZentoTypes.EInitial);
  EXPECT_DOUBLE_EQ(State_StimBase.HoldingPotential, State_ZentoTypes.EInitial);
}

// The manual standby switch on the front panel refuses the cell.
TEST_F(PotModes, TheManualStandbySwitchRefusesTheCellWithItsAlertLine) {
  StartZento70('L', 0.0);
  Open();
  SetManualStandby_SimZento70(zento_, true);
  Click(CellItem_PotDialog);
  EXPECT_EQ(State_ZentoTypes.CellMode, 1);
  EXPECT_TRUE(Has(world::NotebookLines(), "## Manual Standby Switch is ON ! ##"));
  EXPECT_EQ(Value(StandbyItem_PotDialog), 1.0);
  SetManualStandby_SimZento70(zento_, false);
  Click(CellItem_PotDialog);
  EXPECT_EQ(State_ZentoTypes.CellMode, 0);
  EXPECT_EQ(Value(CellItem_PotDialog), 1.0);
  EXPECT_TRUE(Item(OCPSetItem_PotDialog)->isEnabled);
}

// Amplifier 2 of a Zento 52 and the ring of a Zento 74 cannot be made active
// in galvanostatic mode; in potentiostatic mode they can.
TEST_F(PotModes, TheSecondAmplifierIsRefusedInGalvanostaticMode) {
  struct Case {
    uint8_t type;
    char letter;
    const char* alert;
  };
  const Case cases[] = {{1, 'B', "The Amplifier-2 cannot be activated in galvanostatic mode."},
                        {3, 'N', "The RING-amplifier cannot be activated in galvanostatic mode."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alert);
    Model(c.type, c.letter);
    Open();
    State_ZentoTypes.AmplMode = 1;
    Click(Amplifier2Item_PotDialog);
    EXPECT_EQ(State_ZentoTypes.AmplIndex, 0);
    EXPECT_EQ(Value(Amplifier1Item_PotDialog), 1.0);
    EXPECT_EQ(Value(Amplifier2Item_PotDialog), 0.0);
    EXPECT_TRUE(Has(world::NotebookLines(), c.alert));
    State_ZentoTypes.AmplMode = 0;
    Click(Amplifier2Item_PotDialog);
    EXPECT_EQ(State_ZentoTypes.AmplIndex, 1);
    EXPECT_EQ(Value(Amplifier2Item_PotDialog), 1.0);
    Shutdown_PotDialog();
  }
}

// "Galvanostatic" in the Zento 5x mode list switches an active subtraction
// off before the mode changes; the initial value becomes a current.
TEST_F(PotModes, TheZento5xModeListSwapsTheInitialValueAndItsLimits) {
  Model(1, 'A');
  AmplOnly_StimBase = false;
  Settings_Setup.HideDensityItems = false;
  Open();
  State_ZentoTypes.Z5.SubtractionActive = true;
  State_ZentoTypes.Z5.SubtractionValue = 1e-6;
  Play(ModeList1Item_PotDialog, 3);  // "Galvanostatic"
  EXPECT_EQ(State_ZentoTypes.AmplMode, 1);
  EXPECT_EQ(State_ZentoTypes.CellMode, 0);
  EXPECT_FALSE(State_ZentoTypes.Z5.SubtractionActive);
  EXPECT_EQ(State_StimBase.AmplifierMode, 4);
  EXPECT_EQ(Text(IdcHItem_PotDialog), "E-dc");
  EXPECT_EQ(Text(InitUHItem_PotDialog), "I-initial");
  const DialogItem* init = Item(InitUItem_PotDialog);
  EXPECT_STREQ(init->unit, " A");
  EXPECT_EQ(init->minimum, -init->maximum);
  EXPECT_TRUE(Item(InitDensityItem_PotDialog)->isEnabled);
  EXPECT_FALSE(Item(OCPSetItem_PotDialog)->isEnabled) << "no open-circuit potential in galvanostatic mode";

  Play(ModeList1Item_PotDialog, 2);  // "Potentiostatic"
  EXPECT_EQ(State_ZentoTypes.AmplMode, 0);
  EXPECT_EQ(Text(IdcHItem_PotDialog), "I-dc");
  EXPECT_STREQ(init->unit, " V");
  EXPECT_DOUBLE_EQ(init->maximum, MaxOutput_Z5Panel());
  EXPECT_DOUBLE_EQ(init->minimum, -MaxOutput_Z5Panel());
  EXPECT_FALSE(Item(InitDensityItem_PotDialog)->isEnabled);
  EXPECT_TRUE(Item(OCPSetItem_PotDialog)->isEnabled);

  Play(ModeList1Item_PotDialog, 0);  // "Standby"
  EXPECT_EQ(State_ZentoTypes.CellMode, 1);
  EXPECT_FALSE(Item(OCPSetItem_PotDialog)->isEnabled);
}

// Switching the subtraction, even off, waits six time constants of the
// monitor's bandwidth before the values are read again.
TEST_F(PotModes, TheSubtractionSettlesForSixOverTheBandwidth) {
  Model(1, 'A');
  Open();
  State_ZentoTypes.VoltageBandwidth = 1000.0;
  State_ZentoTypes.CurrentBandwidth = 200.0;
  struct Case {
    uint8_t amplMode;
    bool on;
    double wait;
  };
  const Case cases[] = {{0, true, 6.0 / 1000.0}, {0, false, 6.0 / 1000.0}, {1, true, 6.0 / 200.0}, {1, false, 0.0}};
  for (const Case& c : cases) {
    State_ZentoTypes.AmplMode = c.amplMode;
    // A stored state without a current bandwidth has no time constant to wait for.
    if (c.wait == 0.0) State_ZentoTypes.CurrentBandwidth = 0.0;
    const double start = Now_SysClock();
    Play(SubtractionActiveItem_PotDialog, c.on ? 1.0 : 0.0);
    EXPECT_EQ(State_ZentoTypes.Z5.SubtractionActive, c.on);
    EXPECT_NEAR(Now_SysClock() - start, c.wait, 1e-3) << int(c.amplMode) << c.on;
    EXPECT_EQ(Item(SubtractionValueItem_PotDialog)->isEnabled, c.on);
  }
}

// The range a stimulus amplitude asks for, and the holding value clipped to it.
TEST_F(PotModes, AnAmplitudeChoosesTheSmallestStimulusRangeThatHoldsIt) {
  struct Case {
    uint8_t type;
    char letter;
    double volts;
    int32_t index;
  };
  const Case cases[] = {
      {3, 'N', 1.0, 2},    {3, 'N', 2.0, 2},   {3, 'N', 2.03, 1},   {3, 'N', 5.0, 1},  {3, 'N', 5.05, 0},
      {1, 'A', 0.0201, 3}, {1, 'A', 0.0203, 2}, {1, 'A', 0.2, 2},   {1, 'A', 2.0199, 1}, {1, 'A', 2.02, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.volts));
    Model(c.type, c.letter);
    Open();
    State_StimBase.HoldingPotential = 0.0;
    DoSetStimRange_PotDialog(c.volts);
    EXPECT_EQ(c.type == 1 ? State_ZentoTypes.Z5.VoltOutAmplGain : State_ZentoTypes.Z7.VoltageRange, c.index);
    Shutdown_PotDialog();
  }
  // A holding value beyond the new range is clipped to it and sent.
  Model(3, 'N');
  Open();
  State_StimBase.HoldingPotential = 3.0;
  DoSetStimRange_PotDialog(1.5);
  EXPECT_EQ(State_ZentoTypes.Z7.VoltageRange, 2);
  // The +/-2 V range: the 10.24 V output through its stimulus factor of 0.2.
  EXPECT_NEAR(State_StimBase.HoldingPotential, 10.24 * 0.2, 1e-9);
  EXPECT_DOUBLE_EQ(State_ZentoTypes.EInitial, State_StimBase.HoldingPotential);
}

// The control-bandwidth list shows the state's code by each family's table
// (a stored code beyond it shows the last entry); a choice sends its code.
TEST_F(PotModes, ControlBandwidthListsFollowEachFamilysTable) {
  struct Shown {
    uint8_t type;
    char letter;
    uint8_t code;
    int32_t index;
  };
  const Shown shown[] = {
      {3, 'N', 9, 0}, {3, 'N', 0, 1}, {3, 'N', 7, 8}, {3, 'N', 8, 9}, {3, 'N', 200, 9},
      {5, 0, 9, 0},   {5, 0, 6, 7},   {5, 0, 7, 8},   {5, 0, 8, 8},
      {1, 'A', 3, 3}, {1, 'A', 7, 7}, {1, 'A', 9, 7},
  };
  for (const Shown& c : shown) {
    SCOPED_TRACE(std::to_string(c.type) + " code " + std::to_string(c.code));
    Model(c.type, c.letter);
    Open();
    if (c.type == 1)
      State_ZentoTypes.Z5.ControlBandwidth5 = c.code;
    else
      State_ZentoTypes.Z7.ControlBandwidth = c.code;
    UpdateControlBandwidth();
    EXPECT_EQ(Value(CtrlBandwItem_PotDialog), c.index);
    Shutdown_PotDialog();
  }
  // "Max" of the Zento 80 sends code 8, "30 Hz" code 9.
  Model(5, 0);
  Open();
  Play(CtrlBandwItem_PotDialog, 8);
  EXPECT_EQ(State_ZentoTypes.Z7.ControlBandwidth, 8);
  Play(CtrlBandwItem_PotDialog, 0);
  EXPECT_EQ(State_ZentoTypes.Z7.ControlBandwidth, 9);
  // Its current-bandwidth list: decades from 10 Hz to "Max".
  struct Filter {
    double hertz;
    int32_t index;
  };
  for (const Filter& f : {Filter{10.9, 0}, Filter{11.0, 1}, Filter{1099.0, 2}, Filter{109999.0, 4},
                          Filter{110000.0, 5}}) {
    State_ZentoTypes.CurrentBandwidth = f.hertz;
    GetZ8CurrBandwidth();
    EXPECT_EQ(Value(IFilterItem_PotDialog), f.index) << f.hertz;
  }
  Play(IFilterItem_PotDialog, 5);
  EXPECT_EQ(Value(IFilterItem_PotDialog), 5);
  Play(IFilterItem_PotDialog, 2);
  EXPECT_EQ(Value(IFilterItem_PotDialog), 2);
  EXPECT_EQ(State_ZentoTypes.CurrentBandwidth, 1000.0);
}

// An electrode area of 0 or less from a stored configuration never divides.
TEST_F(PotModes, AnElectrodeAreaOfZeroOrLessLeavesTheDensitiesUndivided) {
  struct Case {
    double area;
    double divisor;
  };
  const Case cases[] = {{2.0, 2.0}, {0.0, 1.0}, {-1.0, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.area);
    Model(3, 'L');
    AmplOnly_StimBase = false;
    Settings_Setup.HideDensityItems = false;
    Open();
    Settings_Setup.SealResistance.value = c.area;
    State_ZentoTypes.Z7.CurrentRange = 3;  // a range of full factor 10
    State_ZentoTypes.AmplMode = 1;
    ConfigureMode_PotDialog(false);  // as a change of mode does: item 32 is for galvanostatic mode
    State_StimBase.AmplifierMode = 4;
    State_StimBase.HoldingPotential = 1e-3;
    UpdateInitDensity_PotDialog();
    EXPECT_DOUBLE_EQ(Value(InitDensityItem_PotDialog), 1e-3 / c.divisor);
    UpdateCurrentDensity();
    EXPECT_TRUE(std::isfinite(Value(IDensityItem_PotDialog)));
    EXPECT_DOUBLE_EQ(Value(IDensityItem_PotDialog), Settings_Setup.IGain.value * 10.0 / c.divisor);
    Play(InitDensityItem_PotDialog, 2e-4);
    EXPECT_NEAR(State_StimBase.HoldingPotential, 2e-4 * c.divisor, 1e-15);
    // The monitor takes the configured area into the state as it is.
    UpdateElectrodeArea_PotDialog();
    EXPECT_EQ(State_ZentoTypes.ElectrodeArea, c.area);
    EXPECT_EQ(States_ZentoTypes[0].ElectrodeArea, c.area);
    Shutdown_PotDialog();
  }
}

// Assigning an amplifier protocol: an index outside 1..n ends silently; a
// name the pool does not hold is reported and assigned all the same.
TEST_F(PotModes, AssigningAProtocolNamesItsButton) {
  Model(3, 'L');
  Settings_Setup.AmplProtocols = 4;
  Open();
  ASSERT_NE(Item(ProtAssignItem_PotDialog), nullptr);
  for (const char* index : {"0", "5"}) {
    Reset_UiResponder();
    PushText_UiResponder(index);
    Click(ProtAssignItem_PotDialog);
    ASSERT_EQ(Asked_UiResponder().size(), 1u) << index;
    EXPECT_NE(Asked_UiResponder()[0].message.find("Index of Amplifier Protocol [1..4]:"), std::string::npos);
  }
  Reset_UiResponder();
  PushText_UiResponder("2");
  PushText_UiResponder("CV fast");
  Click(ProtAssignItem_PotDialog);
  const auto& asked = Asked_UiResponder();
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_NE(asked[1].message.find("Name of Amplifier Protocol [2]:"), std::string::npos);
  EXPECT_NE(asked[2].message.find(" ## Protocol not found: \"CV fast\" ## "), std::string::npos);
  EXPECT_STREQ(Settings_Setup.AmplProtName[1], "CV fast");
  EXPECT_EQ(Text(Protocol0Item_PotDialog + 1), "CV fast");

  // Cancelling the name leaves it.
  Reset_UiResponder();
  PushText_UiResponder("2");
  PushCancel_UiResponder();
  Click(ProtAssignItem_PotDialog);
  EXPECT_STREQ(Settings_Setup.AmplProtName[1], "CV fast");

  // The button runs its protocol; without the control window it is not found.
  Reset_UiResponder();
  Click(Protocol0Item_PotDialog + 1);
  ASSERT_EQ(Asked_UiResponder().size(), 1u);
  EXPECT_NE(Asked_UiResponder()[0].message.find("Protocol not found: CV fast"), std::string::npos);
}

// A Zento 80 in local mode takes no setting from the window.
TEST_F(PotModes, TheLocalZento80RefusesSettingsAndShowsThePreviousValue) {
  Model(6, 0);
  Open();
  State_ZentoTypes.Z7.ControlBandwidth = 3;
  UpdateControlBandwidth();
  const double shown = Value(CtrlBandwItem_PotDialog);
  Play(CtrlBandwItem_PotDialog, 8);
  EXPECT_EQ(Value(CtrlBandwItem_PotDialog), shown);
  EXPECT_EQ(State_ZentoTypes.Z7.ControlBandwidth, 3);
  EXPECT_TRUE(Has(world::NotebookLines(), "  ## Cannot set: Zento80 is in local mode ! ##  "));
}

// "Auto Zero" needs the Zento 70's external pre-amplifier switched in and the cell on.
TEST_F(PotModes, AutoZeroIsOfferedOnlyWithThePreAmplifierAndTheCellOn) {
  Model(3, 'L');
  AmplOnly_StimBase = false;
  Open();
  ASSERT_NE(Item(AutoZeroItem_PotDialog), nullptr);
  struct Case {
    bool preamp;
    uint8_t cell;
    bool enabled;
  };
  for (const Case& c : {Case{true, 0, true}, Case{true, 1, false}, Case{false, 0, false}, Case{true, 2, false}}) {
    State_ZentoTypes.Z7.ExtPreAmpActive = c.preamp;
    State_ZentoTypes.CellMode = c.cell;
    UpdateAutoZero();
    EXPECT_EQ(Item(AutoZeroItem_PotDialog)->isEnabled, c.enabled) << c.preamp << int(c.cell);
  }
  // With the window closed a standby request of the monitor changes nothing.
  Shutdown_PotDialog();
  State_ZentoTypes.CellMode = 0;
  SetStandbyMode_PotDialog();
  EXPECT_EQ(State_ZentoTypes.CellMode, 0);
}

// A protocol's amplifier event reaches the mode items as the window keeps them.
TEST_F(PotModes, AProtocolsAmplifierEventSwitchesModesThroughTheWindow) {
  for (const uint8_t type : {uint8_t(3), uint8_t(1)}) {
    SCOPED_TRACE(int(type));
    Model(type, type == 1 ? 'A' : 'L');
    Open();
    AmplEventParams_Amplifier event{};
    event.SetMode = true;
    event.Mode = 3;  // galvanostatic
    ExecuteAmplEvent_Amplifier(event);
    EXPECT_EQ(State_ZentoTypes.AmplMode, 1);
    EXPECT_EQ(State_StimBase.AmplifierMode, 4);
    EXPECT_EQ(Text(InitUHItem_PotDialog), "I-initial");
    EXPECT_EQ(Value(type == 1 ? ModeList1Item_PotDialog : AmplModeItem_PotDialog), type == 1 ? 3.0 : 1.0);
    event.Mode = 2;  // potentiostatic
    ExecuteAmplEvent_Amplifier(event);
    EXPECT_EQ(State_ZentoTypes.AmplMode, 0);
    EXPECT_EQ(Text(InitUHItem_PotDialog), "E-initial");
    event.Mode = 0;  // standby
    ExecuteAmplEvent_Amplifier(event);
    EXPECT_EQ(State_ZentoTypes.CellMode, 1);
    Shutdown_PotDialog();
  }
}

// The external input is set by the driver alone: a choice it refuses (the
// "0.1x" input of the editions after K) leaves the previous one shown.
TEST_F(PotModes, AnExternalInputTheDriverRefusesLeavesThePreviousOneShown) {
  struct Case {
    char letter;
    int32_t chosen;
    int32_t shown;
  };
  for (const Case& c : {Case{'N', 1, 0}, Case{'K', 1, 1}, Case{'K', 2, 2}}) {
    SCOPED_TRACE(std::string(1, c.letter) + std::to_string(c.chosen));
    Model(3, c.letter);
    Open();
    Play(ExtInputItem_PotDialog, 0);
    ASSERT_EQ(State_ZentoTypes.Z7.ExternalInput, 0);
    Play(ExtInputItem_PotDialog, c.chosen);
    EXPECT_EQ(State_ZentoTypes.Z7.ExternalInput, c.shown);
    EXPECT_EQ(Value(ExtInputItem_PotDialog), c.shown);
    Shutdown_PotDialog();
  }
}

// "Break + Standby" puts both amplifiers of a Zento 52 in standby; the
// window keeps the active amplifier's holding value.
TEST_F(PotModes, BreakAndStandbyStopsBothAmplifiersOfAZento52) {
  Model(1, 'B');
  Open();
  ASSERT_TRUE(SetAmplCellMode_PotDialog(0, 0));
  State_StimBase.HoldingPotential = 0.2;
  SetInitialPotential_PotDialog();
  States_ZentoTypes[1].EInitial = 0.5;
  States_ZentoTypes[1].CellMode = 0;
  Click(StopStandbyItem_PotDialog);
  EXPECT_EQ(State_ZentoTypes.AmplIndex, 0);
  EXPECT_EQ(State_ZentoTypes.CellMode, 1);
  EXPECT_EQ(States_ZentoTypes[1].CellMode, 1);
  EXPECT_DOUBLE_EQ(State_StimBase.HoldingPotential, 0.2);
  EXPECT_DOUBLE_EQ(State_ZentoTypes.EInitial, 0.2);
  EXPECT_EQ(Value(ModeList1Item_PotDialog), 0.0);
  EXPECT_EQ(Value(ModeList2Item_PotDialog), 0.0);
}
