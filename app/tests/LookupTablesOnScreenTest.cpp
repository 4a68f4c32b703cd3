// The Axon-200 chosen as the patch-clamp program's amplifier in the
// Configuration window's Hardware pane, as a scientist does it: the program
// names the amplifier's gain and bandwidth telegraph tables itself, finds
// them where they ship beside it, and says nothing but the notebook's "table
// loaded" lines; the Hardware pane shows the amplifier chosen, and the next
// start loads the tables again without a word.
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
#include "dialogs/ModDialog.h"
#include "display/ControlDialog.h"
#include "platform/sys/SysClock.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiResponder.h"
#include "platform/ui/UiWindows.h"
#include "storage/Digitizer.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "storage/tests/IOTestFolder.h"
#include "storage/tests/NotebookLines.h"

namespace {

constexpr int Done = 99;
constexpr int32_t Axon200Entry = 12;  // "Axon-200 Amplifier" in the Hardware pane's list
constexpr uint8_t Axon200 = 8;

struct Watched {
  bool choose = false;  // this start chooses the Axon-200 and saves
  int step = 0;
  double deadline = 0.0;
  // What the start met.
  uint8_t amplifier = 0;
  bool gainLoaded = false, bandwidthLoaded = false;
  double firstGain = 0.0, firstBandwidth = 0.0;
  int32_t listEntry = -1;  // the entry the Hardware pane's list shows
  std::vector<std::string> alerts;
  std::vector<std::string> notebook;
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

void Look() {
  R.amplifier = Settings_Setup.ActiveAmpl;
  R.gainLoaded = IO_Digitizer.gainTable.loaded;
  R.bandwidthLoaded = IO_Digitizer.adTables[4].loaded;
  R.firstGain = IO_Digitizer.gainTable.entries[0].value;
  R.firstBandwidth = IO_Digitizer.adTables[4].entries[0].value;
  for (const AskedQuestion& q : Asked_UiResponder()) R.alerts.push_back(q.message);
  R.notebook = NotebookLines();
}

void Person(int32_t, void*) {
  if (R.deadline == 0.0) R.deadline = Now_SysClock() + 600.0;
  if (R.step != Done && Now_SysClock() > R.deadline) return Fail("step " + std::to_string(R.step) + " not reached in time");
  switch (R.step) {
    case 0:  // the windows are up
      if (!Dialog_ControlDialog.isOpen) return;
      if (!R.choose) {
        Look();
        return Finish();
      }
      Reset_UiResponder();
      PostMenuChoice_UiEvents(SwitchMenu_WindowSwitch,
                              int16_t(FirstSwitchItem_WindowSwitch + StringToTarget_WindowSwitch("Configuration")));
      R.step = 1;
      return;
    case 1:  // its Hardware pane
      if (FrontWindow_UiWindows() != Dialog_SetupDialog.macWindow) return;
      whole_program::ClickAt(&Dialog_SetupDialog, SetupItem(PaneHardware_SetupDialogBase));
      R.step = 2;
      return;
    case 2:  // the Axon-200 chosen
      if (!SetupItem(Amplifier_SetupDialogBase)->isVisibleItem) return;
      whole_program::Play(&Dialog_SetupDialog, Amplifier_SetupDialogBase, Axon200Entry);
      R.step = 3;
      return;
    case 3: {  // what the pane shows, then SAVE
      if (Settings_Setup.ActiveAmpl != Axon200) return Fail("the amplifier was not changed");
      ItemValueRecord shown{};
      StoreItemValue_ModDialog(&Dialog_SetupDialog, Amplifier_SetupDialogBase, shown, false);
      R.listEntry = shown.value.words.index;
      Look();
      whole_program::ClickAt(&Dialog_SetupDialog, SetupItem(Save_SetupDialogBase));
      R.step = 4;
      return;
    }
    case 4:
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

// The first start finds the patch-clamp program's configuration as the
// start-up menu leaves it, without a data file to ask for: the amplifier is
// not changed while one is open for writing.
void ConfigurePatchClamp() {
  ProgramKind_StimBase = KindPatchClamp_StimBase;
  AmplOnly_StimBase = false;
  InitAllModules_StelInitialize();
  Settings_Setup.AskForData = false;
  ASSERT_TRUE(StoreSettings_SetupProcs(false, false));
  StartProgram();
}

void Start(const IOTestFolder& home, bool first, bool choose) {
  whole_program::ShipBesideTheProgram();
  ::setenv("QUORIX_HOME", home.Root().c_str(), 1);
  R = Watched{};
  R.choose = choose;
  whole_program::Run(std::vector<std::string>{home / "Quorix.set", "-nologo"}, first ? ConfigurePatchClamp : StartProgram);
  EXPECT_EQ(R.step, Done);
  EXPECT_EQ(R.failure, "");
}

bool NotebookHas(const std::string& line) {
  for (const std::string& l : R.notebook)
    if (l == line) return true;
  return false;
}

TEST(LookupTablesOnScreen, TheAxon200FindsItsTablesAndSaysNothing) {
  IOTestFolder home;
  Start(home, true, true);
  EXPECT_EQ(R.amplifier, Axon200);
  EXPECT_EQ(R.listEntry, Axon200Entry);
  EXPECT_EQ(R.alerts, std::vector<std::string>{});
  EXPECT_TRUE(R.gainLoaded);
  EXPECT_TRUE(R.bandwidthLoaded);
  // The shipped tables are the amplifier's: 500 mV/pA above 6.3 V, 50 kHz
  // above 9 V.
  EXPECT_DOUBLE_EQ(R.firstGain, 1.0 / 500e9);
  EXPECT_DOUBLE_EQ(R.firstBandwidth, 50000.0);
  EXPECT_TRUE(NotebookHas("table loaded: \"IGainTable_Axon200A\".  "));
  EXPECT_TRUE(NotebookHas("table loaded: \"BandwidthTable_Axon200A\".  "));

  Start(home, false, false);
  EXPECT_EQ(R.amplifier, Axon200);
  EXPECT_EQ(R.alerts, std::vector<std::string>{});
  EXPECT_TRUE(R.gainLoaded);
  EXPECT_TRUE(R.bandwidthLoaded);
}

}  // namespace
