// The current input of a potentiostat without registers (the Zento 25 of the
// start-up menu's "Zento 25 and others") chosen in the Configuration
// window's Hardware pane and saved, as a scientist does it: the pane gives
// the input its scale of 1 nA per volt, and the next starts find that scale,
// in the configuration and in the channel table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/MainMenus.h"
#include "app/StelInitialize.h"
#include "app/Stellion.h"
#include "app/tests/WholeProgram.h"
#include "browser/WindowSwitch.h"
#include "configdialogs/SetupDialog.h"
#include "configdialogs/SetupDialogBase.h"
#include "daq/Brio.h"
#include "dialogs/ModDialog.h"
#include "display/ControlDialog.h"
#include "platform/sys/SysClock.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiWindows.h"
#include "storage/Digitizer.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "storage/tests/IOTestFolder.h"

namespace {

constexpr int Done = 99;
constexpr int32_t Input = 7;  // the current input chosen in the pane
constexpr double PaneScale = 1.000000000000001e-9;  // the scale the pane gives it

struct Watched {
  bool choose = false;  // this start chooses the current input and saves
  int step = 0;
  double deadline = 0.0;
  bool saved = false;
  // What the start found.
  int32_t input = -1;
  double value = 0.0, factor = 0.0;
  std::string failure;
};
Watched R;

void Fail(const std::string& why) {
  R.failure = why;
  R.step = Done;
  SystemShutdown_MainMenus();
}

void Finish() {
  R.step = Done;
  SystemShutdown_MainMenus();
}

DialogItem* SetupItem(int32_t item) { return Dialog_SetupDialog.items[item]; }

void Person(int32_t, void*) {
  if (R.deadline == 0.0) R.deadline = Now_SysClock() + 600.0;
  if (R.step != Done && Now_SysClock() > R.deadline) return Fail("step " + std::to_string(R.step) + " not reached in time");
  switch (R.step) {
    case 0:  // the windows are up
      if (!Dialog_ControlDialog.isOpen) return;
      R.input = Settings_Setup.CurrentIn;
      if (R.input >= 0 && R.input < AdcChannels_Setup) {
        R.value = Settings_Setup.AdcTheo[R.input].value;
        R.factor = IO_Digitizer.adChannels[R.input].factor;
      }
      if (!R.choose) return Finish();
      PostMenuChoice_UiEvents(SwitchMenu_WindowSwitch,
                              int16_t(FirstSwitchItem_WindowSwitch + StringToTarget_WindowSwitch("Configuration")));
      R.step = 1;
      return;
    case 1:  // its Hardware pane
      if (FrontWindow_UiWindows() != Dialog_SetupDialog.macWindow) return;
      whole_program::ClickAt(&Dialog_SetupDialog, SetupItem(PaneHardware_SetupDialogBase));
      R.step = 2;
      return;
    case 2:  // the current input chosen, then SAVE
      if (!SetupItem(CurrentIn_SetupDialogBase)->isVisibleItem) return;
      whole_program::Play(&Dialog_SetupDialog, CurrentIn_SetupDialogBase, Input);
      if (Settings_Setup.CurrentIn != Input) return Fail("the pane did not take the current input");
      whole_program::ClickAt(&Dialog_SetupDialog, SetupItem(Save_SetupDialogBase));
      R.step = 3;
      return;
    case 3:
      R.saved = !Settings_Setup.NeverStored;
      return Finish();
    default:
      return;
  }
}

void StartProgram() {
  const int32_t timer = InstallEventLoopTimer_UiEvents(0.05, 0.05, Person, nullptr);
  Run_Stellion(KindPotentiostat_StimBase, false);
  RemoveEventLoopTimer_UiEvents(timer);
}

// The first start finds the configuration that the start-up menu leaves for
// "Zento 25 and others".
void ConfigureZento25() {
  ProgramKind_StimBase = KindPotentiostat_StimBase;
  AmplOnly_StimBase = false;
  InitAllModules_StelInitialize();
  ConfigurationRecord& s = Settings_Setup;
  s.ADBoard = Tavi44_Brio;
  s.ActiveAmpl = 7;
  s.AmplBoards = 1;
  s.AskForData = false;
  ASSERT_TRUE(StoreSettings_SetupProcs(false, false));
  StartProgram();
}

void Start(const IOTestFolder& home, bool first, bool choose) {
  whole_program::ShipBesideTheProgram();
  ::setenv("QUORIX_HOME", home.Root().c_str(), 1);
  R = Watched{};
  R.choose = choose;
  whole_program::Run(std::vector<std::string>{home / "Quorix.set", "-nologo"}, first ? ConfigureZento25 : StartProgram);
  EXPECT_EQ(R.step, Done);
  EXPECT_EQ(R.failure, "");
}

TEST(CurrentScaleOnScreen, TheCurrentInputsScaleSavedInTheHardwarePaneIsThereAtTheNextStart) {
  IOTestFolder home;
  Start(home, true, true);
  EXPECT_TRUE(R.saved);
  for (int start = 1; start <= 2; ++start) {
    Start(home, false, false);
    EXPECT_EQ(R.input, Input) << "start " << start;
    EXPECT_EQ(R.value, PaneScale) << "start " << start;
    EXPECT_EQ(R.factor, PaneScale) << "start " << start;
  }
}

}  // namespace
