// The electrode mode of the patch-clamp program's potentiostat ("Amplifier-1"
// of the Zento 58) across starts in one user's folder, as a scientist meets
// it: the mode the amplifier's switch is in stays what it was, start after
// start; the one the scientist chooses in the "Amplifier" window stays, also
// when the Configuration window then switches the batch link on and is
// closed, and at the next start. What counts is the switch on the simulated
// potentiostat's board, besides what the window shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/MainMenus.h"
#include "app/Stellion.h"
#include "app/tests/WholeProgram.h"
#include "browser/WindowSwitch.h"
#include "configdialogs/SetupDialog.h"
#include "configdialogs/SetupDialogBase.h"
#include "dialogs/ModDialog.h"
#include "display/ControlDialog.h"
#include "platform/sim/SimLab.h"
#include "platform/sim/SimZento5x.h"
#include "platform/sys/SysClock.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiWindows.h"
#include "potentiostat/PotBase.h"
#include "potentiostat/Z5Panel.h"
#include "potpanels/PotDialog.h"
#include "potpanels/PotDialogInternal.h"
#include "storage/StimBase.h"
#include "storage/tests/IOTestFolder.h"

namespace {

// The electrode mode as the potentiostat's first board holds it: switch C of
// register 32 selects four electrodes.
int32_t SwitchedMode() { return (Register_SimZento5x(Instrument_SimLab(), 1, 32) & 4) != 0 ? 1 : 0; }

// What one start met: the mode of the switch and of the window's list
// (0 three electrodes, 1 four), at the start and after each step.
struct Seen {
  int32_t atStart = -1, shownAtStart = -1;
  int32_t chosen = -1, shownChosen = -1;
  int32_t afterConfiguration = -1, shownAfterConfiguration = -1;
  bool batchLinkOn = false;
};

struct Plan {
  int32_t choose = -1;  // the mode to choose in the window (-1: none)
};

constexpr int Done = 99;

struct Watched {
  Plan plan;
  Seen seen;
  int step = 0;
  double deadline = 0.0;
  double waitUntil = 0.0;
  std::string failure;
};
Watched R;

int32_t Shown() { return int32_t(potdialog::Value(ElectrModeItem_PotDialog)); }

void Fail(const std::string& why) {
  R.failure = why;
  R.step = Done;
  SystemShutdown_MainMenus();
}

// The program's own quit, which stores the configuration.
void Finish() {
  R.step = Done;
  SystemShutdown_MainMenus();
}

void Person(int32_t, void*) {
  if (R.deadline == 0.0) R.deadline = Now_SysClock() + 600.0;
  if (R.step != Done && Now_SysClock() > R.deadline) return Fail("step " + std::to_string(R.step) + " not reached in time");
  switch (R.step) {
    case 0:  // the windows are up, the first amplifier is the active one
      if (!Dialog_PotBase.isOpen || !Dialog_ControlDialog.isOpen || Kova6_is_Active_Z5Panel()) return;
      R.seen.atStart = SwitchedMode();
      R.seen.shownAtStart = Shown();
      if (R.plan.choose < 0) return Finish();
      whole_program::Play(&Dialog_PotBase, ElectrModeItem_PotDialog, R.plan.choose);
      R.step = 1;
      return;
    case 1:  // then the Configuration window from the window menu
      R.seen.chosen = SwitchedMode();
      R.seen.shownChosen = Shown();
      PostMenuChoice_UiEvents(SwitchMenu_WindowSwitch,
                              int16_t(FirstSwitchItem_WindowSwitch + StringToTarget_WindowSwitch("Configuration")));
      R.step = 2;
      return;
    case 2:  // the batch link switched on ("Enable as Receiver"), the window closed
      if (FrontWindow_UiWindows() != Dialog_SetupDialog.macWindow) return;
      whole_program::Play(&Dialog_SetupDialog, BatchComm_SetupDialogBase, 1);
      R.seen.batchLinkOn = Settings_Setup.BatchCommKind == 1;
      PostWindowEvent_UiEvents(CloseRequest_UiEvents, Dialog_SetupDialog.macWindow);
      R.step = 3;
      return;
    case 3:
      if (Dialog_SetupDialog.isShown) return;
      R.waitUntil = Now_SysClock() + 2.0;
      R.step = 4;
      return;
    case 4:  // a moment later
      if (Now_SysClock() < R.waitUntil) return;
      R.seen.afterConfiguration = SwitchedMode();
      R.seen.shownAfterConfiguration = Shown();
      return Finish();
    default:
      return;
  }
}

void StartProgram() {
  const int32_t timer = InstallEventLoopTimer_UiEvents(0.05, 0.05, Person, nullptr);
  Run_Stellion(KindPatchClamp_StimBase, false);
  RemoveEventLoopTimer_UiEvents(timer);
}

Seen Start(const IOTestFolder& home, Plan plan = {}) {
  whole_program::ShipBesideTheProgram();
  ::setenv("QUORIX_HOME", home.Root().c_str(), 1);
  R = Watched{};
  R.plan = plan;
  whole_program::Run(std::vector<std::string>{"-nologo"}, StartProgram);
  EXPECT_EQ(R.step, Done);
  EXPECT_EQ(R.failure, "");
  return R.seen;
}

TEST(ElectrodeModeOnScreen, TheModeStaysAsItWasAndAsTheScientistChoseIt) {
  IOTestFolder home;
  // The first start sets the potentiostat up; the next ones find it so.
  const Seen first = Start(home);
  ASSERT_GE(first.atStart, 0);
  EXPECT_EQ(first.shownAtStart, first.atStart);
  for (int start = 2; start <= 3; ++start) {
    const Seen again = Start(home);
    EXPECT_EQ(again.atStart, first.atStart) << "start " << start;
    EXPECT_EQ(again.shownAtStart, first.atStart) << "start " << start;
  }

  // The other mode chosen in the window, then the batch link switched on in
  // the Configuration window: the switch stays where the scientist put it.
  const int32_t other = 1 - first.atStart;
  const Seen chosen = Start(home, Plan{other});
  EXPECT_EQ(chosen.atStart, first.atStart);
  EXPECT_EQ(chosen.chosen, other);
  EXPECT_EQ(chosen.shownChosen, other);
  EXPECT_TRUE(chosen.batchLinkOn);
  EXPECT_EQ(chosen.afterConfiguration, other);
  EXPECT_EQ(chosen.shownAfterConfiguration, other);

  // And so it is at the next starts.
  for (int start = 1; start <= 2; ++start) {
    const Seen after = Start(home);
    EXPECT_EQ(after.atStart, other) << "start " << start << " after the choice";
    EXPECT_EQ(after.shownAtStart, other) << "start " << start << " after the choice";
  }
}

}  // namespace
