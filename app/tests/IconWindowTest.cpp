/*
 * Tests of the icon window that stands in for all the program's windows. Set-up names the program,
 * stores the icon window's frame as 120 by 40 at 700, 500, installs a notebook, initializes the
 * module and opens one shown and one unshown dialog. HideAll_IconWindow hides shown dialogs and
 * the notebook, marks each with hiddenByHideAll and puts the icon window in front;
 * RestoreAll_IconWindow shows the marked ones, the notebook and the old front window again. Each
 * call is followed by RunLoop so its effects have taken place before they are checked.
 */
#include "app/IconWindow.h"

#include <gtest/gtest.h>

#include <string>

#include "SettingsWindowsWorld.h"
#include "appenv/MacEnv.h"
#include "display/ControlDialog.h"
#include "platform/ui/UiWindows.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"

using namespace settings;

namespace {

class IconWindow : public SettingsWindowsWorld {
 protected:
  void SetUp() override {
    SettingsWindowsWorld::SetUp();
    Assign_Strings(ProgramName_StimBase, "Quorix");
    Settings_Setup.IconLeft = 700;
    Settings_Setup.IconTop = 500;
    Settings_Setup.IconWidth = 120;
    Settings_Setup.IconHeight = 40;
    State_StimBase.InputLocked = false;
    world::InstallNotebook(true);
    InitModule_IconWindow();
    ASSERT_TRUE(Initialize_IconWindow());
    shown = world::Open<1>("Shown", "Shown");
    // Opened without being shown, so no hiding marks it and no restoring shows it.
    hidden = world::Open<2>("Hidden", "Hidden", false, false);
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(hidden, nullptr);
    RunLoop();
  }
  void TearDown() override {
    // Some tests set these flags; resetting them keeps them from reaching the next test.
    gInBackground_MacEnv = false;
    State_StimBase.InputLocked = false;
    SettingsWindowsWorld::TearDown();
  }
  // FrontDialog_ModDialog fills front and reports whether a dialog is in front; null means none.
  static DialogRecord* Front() {
    DialogRecord* front = nullptr;
    return FrontDialog_ModDialog(front) ? front : nullptr;
  }
  DialogRecord* const icon = &Dialog_IconWindow;
  DialogRecord* shown = nullptr;
  DialogRecord* hidden = nullptr;
};

TEST_F(IconWindow, HidingLeavesOnlyTheIconWindowAndRestoringBringsBackWhatWasShown) {
  ASSERT_EQ(Front(), shown);
  EXPECT_FALSE(icon->isShown);
  EXPECT_STREQ(icon->items[0]->text, "Quorix");
  // The icon window's content takes its place and size from the stored settings: 700 and 500, then
  // 120 and 40.
  const GfxRect r = world::Content(icon);
  EXPECT_EQ(r.left, 700);
  EXPECT_EQ(r.top, 500);
  EXPECT_EQ(r.right - r.left, 120);
  EXPECT_EQ(r.bottom - r.top, 40);

  HideAll_IconWindow();
  RunLoop();
  EXPECT_TRUE(WindowsHidden_IconWindow);
  EXPECT_EQ(Front(), icon);
  EXPECT_TRUE(icon->isShown);
  EXPECT_FALSE(Visible_TermWindow);
  EXPECT_FALSE(IsWindowVisible_UiWindows(GetMacWindow_ModWindow(Window_TermWindow)));
  for (DialogRecord* d : {shown, other}) {
    EXPECT_FALSE(d->isShown) << d->name;
    EXPECT_TRUE(d->hiddenByHideAll) << d->name;
  }
  // A dialog that was already unshown is not marked, so restoring leaves it alone.
  EXPECT_FALSE(hidden->hiddenByHideAll);

  RestoreAll_IconWindow();
  RunLoop();
  EXPECT_FALSE(WindowsHidden_IconWindow);
  EXPECT_FALSE(icon->isShown);
  EXPECT_TRUE(Visible_TermWindow);
  for (DialogRecord* d : {shown, other}) {
    EXPECT_TRUE(d->isShown) << d->name;
    EXPECT_FALSE(d->hiddenByHideAll) << d->name;
  }
  // A dialog hidden before stays hidden.
  EXPECT_FALSE(hidden->isShown);
  EXPECT_EQ(Front(), shown);
}

// A quit while all windows are hidden stores each window that was shown as
// shown: at the next start they are there, not an empty screen.
TEST_F(IconWindow, WindowsHiddenWithAllAreStoredAsShown) {
  HideAll_IconWindow();
  RunLoop();
  struct Case {
    DialogRecord* dialog;
    bool stored;
  };
  const Case cases[] = {{shown, true}, {other, true}, {hidden, false}};
  for (const Case& c : cases) {
    int16_t left = 0, top = 0, width = 0, height = 0;
    // show starts as the opposite of the expected value, so a passing check proves
    // ScaleDialogPos_SetupProcs wrote it.
    bool show = !c.stored;
    ScaleDialogPos_SetupProcs(c.dialog, true, left, top, width, height, show);
    EXPECT_EQ(show, c.stored) << c.dialog->name;
  }
}

TEST_F(IconWindow, HidingTwiceKeepsWhatTheFirstHidingRemembered) {
  HideAll_IconWindow();
  RunLoop();
  // A dialog shown meanwhile is hidden by the second hiding and comes back too.
  Show_ModDialog(hidden);
  RunLoop();
  // The second hiding adds the newly shown dialog to the marks and leaves the earlier marks in
  // place.
  HideAll_IconWindow();
  RunLoop();
  EXPECT_TRUE(WindowsHidden_IconWindow);
  EXPECT_EQ(Front(), icon);
  for (DialogRecord* d : {shown, other, hidden}) {
    EXPECT_FALSE(d->isShown) << d->name;
    EXPECT_TRUE(d->hiddenByHideAll) << d->name;
  }

  RestoreAll_IconWindow();
  RunLoop();
  EXPECT_TRUE(Visible_TermWindow);
  for (DialogRecord* d : {shown, other, hidden}) EXPECT_TRUE(d->isShown) << d->name;
  EXPECT_EQ(Front(), shown);
  EXPECT_FALSE(icon->isShown);
}

TEST_F(IconWindow, AClosedNotebookStaysClosed) {
  Close_TermWindow();
  HideAll_IconWindow();
  RunLoop();
  RestoreAll_IconWindow();
  RunLoop();
  EXPECT_FALSE(Visible_TermWindow);
  EXPECT_TRUE(shown->isShown);
}

TEST_F(IconWindow, TheNotebookInFrontIsInFrontAgain) {
  ToFront_TermWindow();
  RunLoop();
  ASSERT_TRUE(IsInFront_TermWindow());
  HideAll_IconWindow();
  RunLoop();
  EXPECT_FALSE(IsInFront_TermWindow());
  RestoreAll_IconWindow();
  RunLoop();
  EXPECT_TRUE(IsInFront_TermWindow());
}

TEST_F(IconWindow, AFrontDialogClosedMeanwhileIsNotBroughtBack) {
  // The other dialog lies below the front one, and stays there.
  HideAll_IconWindow();
  RunLoop();
  // The front dialog is shut down while hidden; restoring must not reopen it or put it in front.
  Shutdown_ModDialog(shown);
  RestoreAll_IconWindow();
  RunLoop();
  EXPECT_FALSE(shown->isOpen);
  EXPECT_TRUE(other->isShown);
  EXPECT_NE(Front(), icon);
  EXPECT_FALSE(icon->isShown);
}

TEST_F(IconWindow, RestoringWhenNothingIsHiddenDoesNothing) {
  // No hiding has taken place, so restoring does nothing and ignores the flag.
  hidden->hiddenByHideAll = true;  // a flag left over does not show the dialog
  RestoreAll_IconWindow();
  RunLoop();
  EXPECT_FALSE(hidden->isShown);
  EXPECT_EQ(Front(), shown);
  EXPECT_FALSE(icon->isShown);
}

TEST_F(IconWindow, AClickIntoTheIconWindowRestoresUnlessTheProgramMayNotTakeIt) {
  struct Case {
    bool background;
    bool inputLocked;
    bool restores;
  };
  // Only a program in front and open to input restores on a click: background or a locked input
  // each leave the windows hidden.
  const Case cases[] = {{false, false, true}, {true, false, false}, {false, true, false}};
  for (const Case& c : cases) {
    HideAll_IconWindow();
    RunLoop();
    ASSERT_EQ(Front(), icon);
    gInBackground_MacEnv = c.background;
    State_StimBase.InputLocked = c.inputLocked;
    const GfxRect r = world::Content(icon);
    Advance_SysClock(1.0);
    PostClick_UiEvents(int16_t(r.left + 10), int16_t(r.top + 10), 0);
    RunLoop();
    EXPECT_EQ(!WindowsHidden_IconWindow, c.restores) << c.background << c.inputLocked;
    EXPECT_EQ(shown->isShown, c.restores) << c.background << c.inputLocked;
    // Flags back to normal and windows restored, so the next case starts from the same state.
    gInBackground_MacEnv = false;
    State_StimBase.InputLocked = false;
    RestoreAll_IconWindow();
    RunLoop();
  }
}

TEST_F(IconWindow, ClosingTheIconWindowRestoresTheWindows) {
  HideAll_IconWindow();
  RunLoop();
  // Closing the icon window succeeds and acts like a restore.
  EXPECT_TRUE(Close_ModDialog(icon));
  RunLoop();
  EXPECT_FALSE(WindowsHidden_IconWindow);
  EXPECT_TRUE(shown->isShown);
  EXPECT_TRUE(Visible_TermWindow);
  EXPECT_FALSE(icon->isShown);
}

}  // namespace

// The control window's bullet button hides all, and the next press shows them again.
TEST_F(IconWindow, TheControlWindowsBulletHidesAndRestores) {
  // Each call toggles: the first hides, the second restores.
  Hook_HideAll_IconWindow();
  RunLoop();
  EXPECT_TRUE(WindowsHidden_IconWindow);
  EXPECT_FALSE(shown->isShown);
  Hook_HideAll_IconWindow();
  RunLoop();
  EXPECT_FALSE(WindowsHidden_IconWindow);
  EXPECT_TRUE(shown->isShown);
}
