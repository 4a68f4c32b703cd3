// The electrode areas of a Zento 52 USB (two Zento 50 boards: disk and ring)
// across starts in one user's folder, as a scientist meets them: an area
// typed into the "Amplifier" window for the active amplifier, and the
// program quit, is the area of that amplifier at the next start; the other
// amplifier keeps its own. Opening and closing the Configuration window in
// between, which applies the amplifier settings again, leaves the area as
// typed.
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
#include "daq/Brio.h"
#include "dialogs/ModDialog.h"
#include "display/ControlDialog.h"
#include "platform/sys/SysClock.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiWindows.h"
#include "potentiostat/PotBase.h"
#include "potentiostat/ZentoTypes.h"
#include "potpanels/PotDialog.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "storage/tests/IOTestFolder.h"

namespace {

constexpr int Done = 99;

// What one start does: the amplifier made active and the area typed for it
// (none when the area is 0), the Configuration window opened and closed
// when asked, then the quit.
struct Plan {
  int32_t amplifier = 0;
  double area = 0.0;
  bool configuration = false;
};

// What the start met before it did anything.
struct Seen {
  double disk = -1.0, ring = -1.0, shown = -1.0;
  bool twoAmplifiers = false;
  // The active amplifier's area once the Configuration window was closed.
  double afterConfiguration = -1.0, shownAfterConfiguration = -1.0;
};

struct Watched {
  Plan plan;
  Seen seen;
  int step = 0;
  double deadline = 0.0;
  double waitUntil = 0.0;
  std::string failure;
};
Watched R;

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
      if (!Dialog_PotBase.isOpen || !Dialog_ControlDialog.isOpen || State_ZentoTypes.AmplIndex != 0) return;
      R.seen.disk = State_ZentoTypes.ElectrodeArea;
      R.seen.ring = States_ZentoTypes[1].ElectrodeArea;
      R.seen.shown = Settings_Setup.SealResistance.value;
      R.seen.twoAmplifiers = State_ZentoTypes.HasSecondAmpl;
      if (R.plan.area == 0.0) return Finish();
      if (R.plan.amplifier == 1) whole_program::Play(&Dialog_PotBase, Amplifier2Item_PotDialog, 1.0);
      R.step = 1;
      return;
    case 1:  // the area typed for the active amplifier, then the Configuration window
      if (State_ZentoTypes.AmplIndex != R.plan.amplifier) return;
      whole_program::Play(&Dialog_PotBase, ElectrAreaItem_PotDialog, R.plan.area);
      if (State_ZentoTypes.ElectrodeArea != R.plan.area) return Fail("the window did not take the area");
      if (!R.plan.configuration) return Finish();
      PostMenuChoice_UiEvents(SwitchMenu_WindowSwitch,
                              int16_t(FirstSwitchItem_WindowSwitch + StringToTarget_WindowSwitch("Configuration")));
      R.step = 2;
      return;
    case 2:  // closed again
      if (FrontWindow_UiWindows() != Dialog_SetupDialog.macWindow) return;
      PostWindowEvent_UiEvents(CloseRequest_UiEvents, Dialog_SetupDialog.macWindow);
      R.step = 3;
      return;
    case 3:
      if (Dialog_SetupDialog.isShown) return;
      R.waitUntil = Now_SysClock() + 2.0;
      R.step = 4;
      return;
    case 4:  // a moment later, then the quit
      if (Now_SysClock() < R.waitUntil) return;
      R.seen.afterConfiguration = State_ZentoTypes.ElectrodeArea;
      R.seen.shownAfterConfiguration = Settings_Setup.SealResistance.value;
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
// the Zento 52 USB, with the current density shown.
void ConfigureZento52() {
  ProgramKind_StimBase = KindPotentiostat_StimBase;
  AmplOnly_StimBase = false;
  InitAllModules_StelInitialize();
  ConfigurationRecord& s = Settings_Setup;
  s.ADBoard = Tavi44_Brio;
  s.ActiveAmpl = 1;
  s.AmplBoards = 2;
  s.AmplVersion = 'B';
  s.AskForData = false;
  // The window shows the density items, with the electrode area among them.
  s.HideDensityItems = false;
  ASSERT_TRUE(StoreSettings_SetupProcs(false, false));
  StartProgram();
}

Seen Start(const IOTestFolder& home, bool first, Plan plan = {}) {
  whole_program::ShipBesideTheProgram();
  ::setenv("QUORIX_HOME", home.Root().c_str(), 1);
  R = Watched{};
  R.plan = plan;
  whole_program::Run(std::vector<std::string>{home / "Quorix.set", "-nologo"}, first ? ConfigureZento52 : StartProgram);
  EXPECT_EQ(R.step, Done);
  EXPECT_EQ(R.failure, "");
  return R.seen;
}

TEST(ElectrodeAreaOnScreen, AnAreaTypedForTheActiveAmplifierIsItsAreaAtTheNextStart) {
  IOTestFolder home;
  const Seen first = Start(home, true);
  ASSERT_TRUE(first.twoAmplifiers);
  EXPECT_EQ(first.disk, 1.0);
  EXPECT_EQ(first.ring, 1.0);

  // The disk's area typed while the disk is active.
  Start(home, false, Plan{0, 0.25, false});
  Seen again = Start(home, false);
  EXPECT_EQ(again.disk, 0.25);
  EXPECT_EQ(again.shown, 0.25);
  EXPECT_EQ(again.ring, 1.0);

  // The ring's area typed while the ring is active, and the Configuration
  // window opened and closed: the disk keeps its own.
  const Seen typed = Start(home, false, Plan{1, 0.5, true});
  EXPECT_EQ(typed.afterConfiguration, 0.5);
  EXPECT_EQ(typed.shownAfterConfiguration, 0.5);
  again = Start(home, false);
  EXPECT_EQ(again.disk, 0.25);
  EXPECT_EQ(again.shown, 0.25);
  EXPECT_EQ(again.ring, 0.5);
}

}  // namespace
