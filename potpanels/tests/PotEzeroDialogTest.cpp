/*
 * Tests the zero-potential dialog by driving its dialog loop the way a user would: clicks are
 * posted as mouse events, and numbers are entered through macro playback steps. The fixture sets a
 * known state (0.241 V, pH 7, electrode code 0, mode 1, not relative), then builds and shows the
 * dialog. Each test checks the dialog's globals, the shown field, and what Done or Cancel leave in
 * the stored states, notebook and series comment. The names suite calls the electrode decoder
 * without any dialog on screen.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "amplifier/Amplifier.h"
#include "appenv/ModMenus.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogLoop.h"
#include "dialogs/tests/DialogWorld.h"
#include "platform/ui/UiResponder.h"
#include "potentiostat/PotBase.h"
#include "potentiostat/ZentoTypes.h"
#include "potpanels/PotEzeroDialog.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "platform/sys/tests/Restore.h"

namespace {

DialogRecord* const D = &Dialog_PotEzeroDialog;

bool Idle = false;
int IdlePasses = 0;
// Counts loop passes in a row whose event code is 0, and sets Idle after six of them; any nonzero
// code resets the count. The loop therefore returns only after the posted events are drained.
void IdleFilter(TerminalRecord*, DialogRecord*, uint8_t& code, char&, uint8_t&, bool) {
  IdlePasses = code == 0 ? IdlePasses + 1 : 0;
  if (IdlePasses >= 6) Idle = true;
}
void RunLoop() {
  // Both are reset so that Idle left true from the previous run cannot end this loop at once.
  Idle = false;
  IdlePasses = 0;
  Execute_ModDialogLoop(D->terminal, D, IdleFilter, Idle);
}

// A person's click into the middle of an item, a second after the last one.
void Click(int32_t item) {
  Advance_SysClock(1.0);
  const GfxRect& f = D->items[item]->frame;
  int32_t h = 0;
  int32_t v = 0;
  // The item's centre is taken in dialog-local coordinates and converted to screen coordinates;
  // the mouse move is posted before the click so the pointer is over the item.
  LocalToGlobal_ModDialogTools(D, (f.left + f.right) / 2, (f.top + f.bottom) / 2, h, v);
  PostMouseMove_UiEvents(int16_t(h), int16_t(v), 0);
  PostClick_UiEvents(int16_t(h), int16_t(v), 0);
  RunLoop();
}

// A value typed into a number field, as a macro step gives it.
void Enter(int32_t item, double value) {
  // The step is zero-initialised, so every field not set here stays zero; the dialog name and item
  // index pick the target item.
  ItemValueRecord step{};
  Assign_Strings(step.dialogName, D->items[item]->name);
  step.item = int16_t(item);
  step.value.longReal = value;
  PlaybackItem_ModDialog(D, step, true);
}

// The item's value storage is read as a byte, so this only suits checkbox and radio items.
bool Checked(int32_t item) { return *static_cast<uint8_t*>(D->items[item]->valueAddress) != 0; }

std::string Decoded(int32_t code) {
  // The decoder fills this buffer, which is then copied into the returned string.
  char text[48];
  DecodeRefElectrode_PotEzeroDialog(code, text);
  return text;
}

class PotEzeroDialogTest : public world::DialogWorld {
 protected:
  void SetUp() override {
    world::DialogWorld::SetUp();
    world::InstallNotebook(false);
    InitModule_StimBase();
    InitModule_ModMenus();
    InitModules_Amplifier();
    InitModule_PotEzeroDialog();
    ProgramKind_StimBase = KindPotentiostat_StimBase;
    // This is the state that Cancel must bring back, and the state Show displays when the dialog
    // opens.
    State_ZentoTypes.EZero = 0.241;
    State_ZentoTypes.PH = 7.0;
    State_ZentoTypes.RefElectrode = 0;
    State_ZentoTypes.EZeroMode = 1;
    State_ZentoTypes.RelativeMode = false;
    PotState_PotBase.UserRefElectrodeName[0] = '\0';
    ASSERT_TRUE(InitDialog_PotEzeroDialog());
    Show_PotEzeroDialog();
    ASSERT_TRUE(IsWindowVisible_UiWindows(D->macWindow));
  }
  void TearDown() override {
    Shutdown_PotEzeroDialog();
    Shutdown_Amplifier();
    world::DialogWorld::TearDown();
  }
  // Reads the field's stored value in volts, while the field's text shows millivolts.
  static double Shown() { return *static_cast<double*>(D->items[EzeroItem_PotEzeroDialog]->valueAddress); }
};

TEST_F(PotEzeroDialogTest, SilverChlorideRelativeAtPh7GivesTheZeroPotentialAndDoneStoresIt) {
  Click(RelativeHItem_PotEzeroDialog);
  // Electrode items are four apart, so code 3 (silver chloride, sat.) is item +12. In relative
  // mode at pH 7 this gives 0.197 + 0.0592 × 7 = 0.6114 V, shown as 611.4.
  Click(FirstElectrodeItem_PotEzeroDialog + 4 * 3);
  EXPECT_TRUE(RelativeMode_PotEzeroDialog);
  EXPECT_EQ(RefElectrode_PotEzeroDialog, 3);
  EXPECT_NEAR(Shown(), 0.197 + 0.0592 * 7.0, 1e-9);
  EXPECT_TRUE(Checked(FirstElectrodeItem_PotEzeroDialog + 12));
  EXPECT_FALSE(Checked(FirstElectrodeItem_PotEzeroDialog));
  EXPECT_TRUE(Checked(RelativeHItem_PotEzeroDialog));
  EXPECT_FALSE(Checked(NormalHItem_PotEzeroDialog));
  // The field shows it in millivolts.
  EXPECT_NE(std::string(D->items[EzeroItem_PotEzeroDialog]->text).find("611.4"), std::string::npos)
      << D->items[EzeroItem_PotEzeroDialog]->text;

  Click(DoneItem_PotEzeroDialog);
  EXPECT_FALSE(IsWindowVisible_UiWindows(D->macWindow));
  // Done writes the values into the current state and into both saved states.
  for (const ZentoState* s : {&State_ZentoTypes, &States_ZentoTypes[0], &States_ZentoTypes[1]}) {
    EXPECT_NEAR(s->EZero, 0.6114, 1e-9);
    EXPECT_EQ(s->RefElectrode, 3);
    EXPECT_TRUE(s->RelativeMode);
    EXPECT_EQ(s->EZeroMode, 1);
  }
  EXPECT_NEAR(PotState_PotBase.EZero, 0.6114, 1e-9);
  const std::vector<std::string> lines = world::NotebookLines();
  ASSERT_FALSE(lines.empty());
  // rfind with position 0 matches only at the start, so the last line must begin with "E-zero =".
  EXPECT_EQ(lines.back().rfind("E-zero =", 0), 0u) << lines.back();
  EXPECT_NE(lines.back().find("611.4"), std::string::npos) << lines.back();
  EXPECT_EQ(lines.back().back(), 'V');
}

TEST_F(PotEzeroDialogTest, ThePhFieldComputesRelativeToTheHydrogenElectrode) {
  // Entering a pH turns on relative mode and gives 0.241 + 0.0592 × 2 = 0.3594; clicking the
  // normal-hydrogen item drops the pH term again.
  Enter(PhItem_PotEzeroDialog, 2.0);
  EXPECT_TRUE(RelativeMode_PotEzeroDialog);
  EXPECT_EQ(EzeroMode_PotEzeroDialog, 1);
  EXPECT_NEAR(Shown(), 0.241 + 0.0592 * 2.0, 1e-9);
  Click(NormalHItem_PotEzeroDialog);
  EXPECT_NEAR(Shown(), 0.241, 1e-9);
}

TEST_F(PotEzeroDialogTest, ATypedValueIsManualInputAndCancelRestoresTheState) {
  // A typed potential sets the mode to 0, which selects the manual radio item.
  Enter(EzeroItem_PotEzeroDialog, -0.1);
  EXPECT_EQ(EzeroMode_PotEzeroDialog, 0);
  EXPECT_TRUE(Checked(ManualItem_PotEzeroDialog));
  EXPECT_FALSE(Checked(RefPotItem_PotEzeroDialog));
  Click(CancelItem_PotEzeroDialog);
  EXPECT_FALSE(IsWindowVisible_UiWindows(D->macWindow));
  EXPECT_DOUBLE_EQ(State_ZentoTypes.EZero, 0.241);
  // Showing again loads the stored state, so the typed -0.1 must be gone.
  Show_PotEzeroDialog();
  EXPECT_DOUBLE_EQ(Shown(), 0.241);
  EXPECT_EQ(EzeroMode_PotEzeroDialog, 1);
  EXPECT_TRUE(Checked(RefPotItem_PotEzeroDialog));
}

TEST_F(PotEzeroDialogTest, TheUserElectrodeReadsItsOwnPotentialAndName) {
  // An unnamed user electrode shows the placeholder.
  EXPECT_STREQ(D->items[UserNameItem_PotEzeroDialog]->text, "user defined name");
  // An empty user name makes code 10 decode to the generic label.
  EXPECT_EQ(Decoded(10), "User Defined");
  // Entering a user potential selects code 10 and shows that potential directly.
  Enter(UserPotItem_PotEzeroDialog, 0.25);
  EXPECT_EQ(RefElectrode_PotEzeroDialog, 10);
  EXPECT_NEAR(Shown(), 0.25, 1e-9);
  Assign_Strings(PotState_PotBase.UserRefElectrodeName, "Pt quasi");
  EXPECT_EQ(Decoded(10), "Pt quasi");
}

TEST_F(PotEzeroDialogTest, DoneWithAddToCommentNamesTheReference) {
  PotState_PotBase.AddEzeroToComment = true;
  Click(FirstElectrodeItem_PotEzeroDialog);  // SCE
  Click(DoneItem_PotEzeroDialog);
  // The comment prefix follows the mode: "Ref.Pot." for reference-potential mode, "Zero.Pot" after
  // a typed value; the electrode name is appended to either.
  EXPECT_STREQ(State_StimBase.SeriesComment, "Ref.Pot., SCE");
  Show_PotEzeroDialog();
  Enter(EzeroItem_PotEzeroDialog, 0.1);
  Click(DoneItem_PotEzeroDialog);
  EXPECT_STREQ(State_StimBase.SeriesComment, "Zero.Pot, SCE");
}

TEST_F(PotEzeroDialogTest, SwitchingAwayCancelsAndRunsTheChosenEntry) {
  // These are static because the hook lambda captures nothing; Restore puts the previous hook back
  // when the test ends.
  static int32_t switched = -1;
  static bool frontOnlyDuringSwitch = true;
  Restore listSwitch(Hook_ListSwitch_WindowSwitch, [](int32_t index) {
    switched = index;
    frontOnlyDuringSwitch = D->isFrontOnly;
  });
  // Set here so the test can see it cleared during the switch and restored afterwards.
  D->isFrontOnly = true;
  AddListItem_ModDialogUt(D, WindowSwitchItem_PotEzeroDialog, "Switch to Potentiostat");
  AddListItem_ModDialogUt(D, WindowSwitchItem_PotEzeroDialog, "Switch to I/O Control");
  Enter(EzeroItem_PotEzeroDialog, -0.5);
  ItemValueRecord step{};
  Assign_Strings(step.dialogName, D->items[WindowSwitchItem_PotEzeroDialog]->name);
  step.item = WindowSwitchItem_PotEzeroDialog;
  // Index 1 picks the second entry, "Switch to I/O Control".
  step.value.words.index = 1;
  PlaybackItem_ModDialog(D, step, true);
  EXPECT_EQ(switched, 1);
  EXPECT_FALSE(frontOnlyDuringSwitch);
  EXPECT_TRUE(D->isFrontOnly);
  EXPECT_FALSE(IsWindowVisible_UiWindows(D->macWindow));
  // The pending -0.5 edit is cancelled, so the field shows the fixture's 0.241 again.
  EXPECT_DOUBLE_EQ(Shown(), 0.241);  // the edit was cancelled
}

TEST(PotEzeroDialogNames, EveryCodeIsNamedWithoutTheDialog) {
  InitModule_PotEzeroDialog();
  // The dialog is not open, so this checks that decoding needs no dialog.
  ASSERT_FALSE(Dialog_PotEzeroDialog.isOpen);
  PotState_PotBase.UserRefElectrodeName[0] = '\0';
  struct Case {
    int32_t code;
    const char* name;
  };
  // Codes 11 and 12 decode like 9 and 10, while 13 and negative codes give an empty name.
  const Case cases[] = {
      {0, "SCE"},
      {3, "silver chloride (sat.)"},
      {8, "mercurous oxide (1.0 M)"},
      {9, "mercurous oxide (0.1 M)"},
      {10, "User Defined"},  // the code the dialog stores for the user's electrode
      {11, "mercurous oxide (0.1 M)"},  // older codes stay readable
      {12, "User Defined"},
      {13, ""},
      {-1, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Decoded(c.code), c.name) << c.code;
  Assign_Strings(PotState_PotBase.UserRefElectrodeName, "Pd/H");
  EXPECT_EQ(Decoded(10), "Pd/H");
}

TEST(PotEzeroDialogNames, ShowingBeforeTheDialogExistsAlerts) {
  InitModule_PotEzeroDialog();
  // Prompts are cleared so that back() is the alert raised by this Show call.
  Reset_UiResponder();
  Show_PotEzeroDialog();
  ASSERT_FALSE(Asked_UiResponder().empty());
  EXPECT_NE(Asked_UiResponder().back().message.find("E-zero Dialog not initialized!"), std::string::npos);
}

}  // namespace
