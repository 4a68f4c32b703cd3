// A channel scale typed into the Configuration window of the patch-clamp
// program and saved, as a scientist does it: I/O Control, AD-0 scaled by
// 2.5, SAVE, quit, start again. The next start finds the scale, in the
// configuration and in the channel table, while the Zento 58 still defines
// its own channels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "amplifier/PotAmplInit.h"
#include "app/MainMenus.h"
#include "app/Stellion.h"
#include "app/tests/WholeProgram.h"
#include "browser/WindowSwitch.h"
#include "configdialogs/SetupDialog.h"
#include "configdialogs/SetupDialogBase.h"
#include "dialogs/ModDialog.h"
#include "display/ControlDialog.h"
#include "platform/sys/SysClock.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiWindows.h"
#include "potentiostat/PotBase.h"
#include "storage/Digitizer.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/tests/IOTestFolder.h"

namespace {

constexpr int Done = 99;
constexpr double Scale = 2.5;

struct Watched {
  bool scale = false;  // this start scales AD-0 and saves
  int step = 0;
  double deadline = 0.0;
  bool saved = false;
  // What the start found.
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
      if (!Dialog_PotBase.isOpen || !Dialog_ControlDialog.isOpen) return;
      R.value = Settings_Setup.AdcTheo[0].value;
      R.factor = IO_Digitizer.adChannels[0].factor;
      if (!R.scale) return Finish();
      PostMenuChoice_UiEvents(SwitchMenu_WindowSwitch,
                              int16_t(FirstSwitchItem_WindowSwitch + StringToTarget_WindowSwitch("Configuration")));
      R.step = 1;
      return;
    case 1:  // its I/O Control pane
      if (FrontWindow_UiWindows() != Dialog_SetupDialog.macWindow) return;
      whole_program::ClickAt(&Dialog_SetupDialog, SetupItem(PaneIO_SetupDialogBase));
      R.step = 2;
      return;
    case 2:  // AD-0 scaled, then SAVE
      if (!SetupItem(ScaleRow_SetupDialogBase + RowValue_SetupDialogBase)->isVisibleItem) return;
      whole_program::Play(&Dialog_SetupDialog, AdcScale_SetupDialogBase, 0);
      whole_program::Play(&Dialog_SetupDialog, ScaleRow_SetupDialogBase + RowValue_SetupDialogBase, Scale);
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
  Run_Stellion(KindPatchClamp_StimBase, false);
  RemoveEventLoopTimer_UiEvents(timer);
}

void Start(const IOTestFolder& home, bool scale) {
  whole_program::ShipBesideTheProgram();
  ::setenv("QUORIX_HOME", home.Root().c_str(), 1);
  R = Watched{};
  R.scale = scale;
  whole_program::Run(std::vector<std::string>{"-nologo"}, StartProgram);
  EXPECT_EQ(R.step, Done);
  EXPECT_EQ(R.failure, "");
}

TEST(ChannelScaleOnScreen, AScaleSavedInTheConfigurationWindowIsThereAtTheNextStart) {
  IOTestFolder home;
  Start(home, true);
  EXPECT_TRUE(R.saved);
  for (int start = 1; start <= 2; ++start) {
    Start(home, false);
    EXPECT_DOUBLE_EQ(R.value, Scale) << "start " << start;
    EXPECT_DOUBLE_EQ(R.factor, Scale) << "start " << start;
  }
  // The Zento 58 defines its own channels: the stimulus outputs of its
  // potentiostat and of its patch-clamp board, and their monitors.
  const ConfigurationRecord& s = Settings_Setup;
  EXPECT_FALSE(DefinesAdc_PotAmplInit(0));
  EXPECT_STREQ(s.DacTheo[s.HoldOut].name, "Stim-disk");
  int32_t monitors = 0;
  for (int32_t k = 0; k < AdcChannels_Setup; ++k) {
    if (!DefinesAdc_PotAmplInit(k)) continue;
    ++monitors;
    EXPECT_EQ(s.AdcTheo[k].source, 17) << k;
    EXPECT_NE(std::string(s.AdcTheo[k].name), "Adc-" + std::to_string(k)) << k;
  }
  EXPECT_EQ(monitors, 5) << "two monitors of each amplifier and the multiplexer";
}

}  // namespace
