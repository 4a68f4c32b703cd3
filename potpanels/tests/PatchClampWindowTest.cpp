#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "amplifier/Amplifier.h"
#include "amplifier/Monitor.h"
#include "appenv/ModMenus.h"
#include "daq/Brio.h"
#include "daq/BrioBase.h"
#include "daq/VornBoards.h"
#include "dialogs/ModDialogLoop.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/tests/DialogWorld.h"
#include "patchclamp/K5Types.h"
#include "platform/sim/SimLab.h"
#include "platform/sim/SimWorld.h"
#include "platform/sys/SysClock.h"
#include "platform/sys/tests/Restore.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiResponder.h"
#include "potentiostat/Z5Panel.h"
#include "potentiostat/ZentoTypes.h"
#include "potpanels/PotDialog.h"
#include "potpanels/PotDialogInternal.h"
#include "potpanels/tests/PotWindowInput.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "storage/tests/IOTestFolder.h"

// The patch-clamp program's amplifier window on the lab a first run finds:
// the Zento 58 on a Tavi 4+4, its Kova 6 board with the whole cell on its
// pipette. The window is operated as a person operates it: clicks and keys
// go through the event loop.

namespace {

using namespace potdialog;

// The board's items.
constexpr int32_t GainItem = 36;
constexpr int32_t AutoCFastItem = 52;
constexpr int32_t CFastErrorItem = 51;
constexpr int32_t CFastTauItem = 53;
constexpr int32_t CFastItem = 54;
constexpr int32_t CFastStepperItem = 55;
constexpr int32_t AutoCSlowItem = 58;
constexpr int32_t CSlowErrorItem = 57;
constexpr int32_t CSlowRangeItem = 59;
constexpr int32_t RSeriesItem = 61;
constexpr int32_t CSlowItem = 63;
constexpr int32_t Filter1Item = 92;

class PatchClampWindow : public world::DialogWorld {
 protected:
  IOTestFolder folder;
  std::string savedHome;
  Restore<ConfigurationRecord> settings{Settings_Setup};
  Restore<uint8_t> kind{ProgramKind_StimBase, KindPatchClamp_StimBase};
  Restore<bool> amplOnly{AmplOnly_StimBase, false};

  void SetUp() override {
    if (const char* home = std::getenv("QUORIX_HOME")) savedHome = home;
    ::setenv("QUORIX_HOME", folder.Root().c_str(), 1);
    world::DialogWorld::SetUp();
    world::InstallNotebook(false);
    std::string message;
    ASSERT_TRUE(Start_SimWorld("", message)) << message;
    InitModule_BrioBase();
    InitModule_VornBoards();
    InitModule_Brio();
    InitModule_StimBase();
    InitSettings_SetupProcs(false);
    InitModule_ModMenus();
    InitModules_Amplifier();
    InitModule_Monitor();
    InitModule_ZentoTypes();
    InitModule_PotDialog();
    State_StimBase.MaxStimTraces = 4;
    State_StimBase.MaxStimPoints = 50000;
    ConfigurationRecord& s = Settings_Setup;
    s.ActiveAmpl = 1;
    s.OldAmpl = 1;
    s.AmplVersion = 'C';
    s.ADBoard = 3;
    s.AmplLeft = 10;
    s.AmplTop = 40;
    s.AmplShow = true;
    s.AmplWindMode = 3;
    s.AmplProtocols = 0;
    ActiveAmplToAmplKind_Amplifier();
    SimLabChoice choice;
    choice.board = 3;
    choice.instrument = SimLabInstrument::Zento5x;
    choice.letter = 'C';
    choice.whole_cell = true;
    ASSERT_TRUE(Follow_SimLab(choice, message)) << message;
    ASSERT_GE(Kova6_SimLab(), 0);
    Reset_UiResponder();
    ASSERT_TRUE(InitializeHardware_Amplifier(true, false));
    ASSERT_EQ(Status_Brio(), Idle_Brio) << "the check for life failed";
    ASSERT_TRUE(InitializeDialog_Amplifier());
    ASSERT_TRUE(Dialog_PotBase.isOpen);
    Run();
  }
  void TearDown() override {
    Shutdown_Amplifier();
    Shutdown_Brio();
    Stop_SimWorld();
    world::DialogWorld::TearDown();
    ::setenv("QUORIX_HOME", savedHome.c_str(), 1);
  }

  static void Run() { potinput::Run(); }
  static void Click(int32_t item) { ASSERT_TRUE(potinput::Click(item)) << item; }
  static void Drag(int32_t item, int32_t dy) { ASSERT_TRUE(potinput::Drag(item, dy)) << item; }
  static void Type(int32_t item, const std::string& text) { ASSERT_TRUE(potinput::Type(item, text)) << item; }
  static void Play(int32_t item, double value) {
    ASSERT_NE(Item(item), nullptr) << item;
    potinput::Play(item, value);
  }
  static std::string Text(int32_t item) {
    std::string text = Item(item) != nullptr ? Item(item)->text : "(none)";
    text.erase(0, text.find_first_not_of(' '));
    return text;
  }
  // The I-cell reading of the active amplifier once the cell has settled:
  // the monitor reads the interface's inputs as it does between sweeps.
  static double Settled() {
    for (int i = 0; i < 3; ++i) {
      Advance_SysClock(0.2);
      AllAdc_Monitor();
      Integrate_PotDialog(true);
    }
    return Value(ICellItem);
  }
};

// The board's holding: the cell's current moves by the holding over the
// series and membrane resistance in line, once the membrane has charged.
TEST_F(PatchClampWindow, TheBoardsHoldingMovesTheCellsCurrentByOhmsLaw) {
  EXPECT_EQ(GetWTitle_UiWindows(Dialog_PotBase.macWindow), "Amplifier");
  Click(Amplifier2Item_PotDialog);
  ASSERT_TRUE(Kova6_is_Active_Z5Panel());
  ASSERT_EQ(ICellItem, ICell2Item_PotDialog);
  struct Case {
    const char* typed;
    double holding;
    const char* shown;
  };
  const Case cases[] = {{"-0.05", -0.05, "-50.00 mV"}, {"0.08", 0.08, "80.00 mV"}, {"0", 0.0, "0.000 V"}};
  double before = Settled();
  double was = State_K5Types.VHold;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Type(InitUItem_PotDialog, c.typed);
    EXPECT_NEAR(State_StimBase.HoldingPotential, c.holding, 1e-4);
    EXPECT_STREQ(Text(InitUItem_PotDialog).c_str(), c.shown);
    // The board puts out what its DAC can: the current follows that.
    EXPECT_NEAR(State_K5Types.VHold, c.holding, 1e-4);
    const double after = Settled();
    EXPECT_NEAR(Value(UCellItem), State_K5Types.VHold, 1e-3) << "E-cell: the board's voltage monitor";
    const double expected = (State_K5Types.VHold - was) / (WholeCellRs_SimLab + WholeCellRm_SimLab);
    EXPECT_NEAR(after - before, expected, 0.01 * std::fabs(expected) + 1e-12);
    before = after;
    was = State_K5Types.VHold;
  }
}

// The automatic compensation of the board finds the model cell: C-slow its
// membrane capacitance and series resistance, then C-fast the pipette's
// capacitance and time constant; neither raises its error icon.
TEST_F(PatchClampWindow, TheBoardsAutomaticCompensationFindsTheModelsCapacitances) {
  Click(Amplifier2Item_PotDialog);
  ASSERT_TRUE(Kova6_is_Active_Z5Panel());
  Click(AutoCSlowItem);
  EXPECT_NEAR(Value(CSlowItem), WholeCellCm_SimLab, 0.02 * WholeCellCm_SimLab);
  EXPECT_NEAR(Value(RSeriesItem), WholeCellRs_SimLab / 1e6, 0.02 * WholeCellRs_SimLab / 1e6) << "megohm";
  EXPECT_NE(Value(CSlowRangeItem), 0.0) << "the C-slow circuit is on";
  EXPECT_EQ(Value(CSlowErrorItem), 0.0);
  Click(AutoCFastItem);
  EXPECT_NEAR(Value(CFastItem), WholeCellCp_SimLab, 0.1 * WholeCellCp_SimLab);
  EXPECT_NEAR(Value(CFastTauItem), 2e-6, 0.5e-6) << "the headstage's time constant";
  EXPECT_EQ(Value(CFastErrorItem), 0.0);
  // What the window shows is what the board was set to.
  EXPECT_DOUBLE_EQ(Value(CFastItem), State_K5Types.CFast1 + State_K5Types.CFast2);
  EXPECT_DOUBLE_EQ(Value(CSlowItem), State_K5Types.CSlow);
}

// The board's range, filter, mode and compensation items each set the board.
TEST_F(PatchClampWindow, TheBoardsItemsSetTheBoard) {
  Click(Amplifier2Item_PotDialog);
  ASSERT_TRUE(Kova6_is_Active_Z5Panel());
  const K5State& k = State_K5Types;
  // The gain list: "1 nA" is range 1 with the largest gain, 1e-10 A/V.
  Play(GainItem, 10);
  EXPECT_EQ(k.CurrentRange, 1);
  EXPECT_EQ(k.Gain, 4);
  EXPECT_NEAR(1.0 / k.CurrentGain, 1e-10, 1e-13);
  EXPECT_NEAR(Settings_Setup.IGain.value, 1e-10, 1e-13) << "the current input's gain";
  Play(Filter1Item, 1);
  EXPECT_EQ(k.Filter1, 1) << "Bessel 30 kHz";
  Type(RSeriesItem, "20");
  EXPECT_NEAR(k.GSeries, 1.0 / 20e6, 1e-12);
  Type(CFastItem, "2.5");
  EXPECT_NEAR(k.CFast1 + k.CFast2, 2.5e-12, 0.05e-12);
  // The stepper beside it: dragged up, C-fast grows, and the board has what
  // the field shows.
  const double cfast = Value(CFastItem);
  Drag(CFastStepperItem, -30);
  EXPECT_GT(Value(CFastItem), cfast);
  EXPECT_NEAR(k.CFast1 + k.CFast2, Value(CFastItem), 0.01e-12);
  // Current clamp from the board's mode list: the initial value becomes a current.
  Play(ModeList2Item_PotDialog, 2);
  EXPECT_EQ(k.Mode, 2);
  EXPECT_EQ(State_StimBase.AmplifierMode, 4);
  EXPECT_STREQ(Item(InitUHItem_PotDialog)->text, "I-initial");
  Play(ModeList2Item_PotDialog, 1);
  EXPECT_EQ(k.Mode, 1);
  EXPECT_STREQ(Item(InitUHItem_PotDialog)->text, "E-initial");
}

}  // namespace
