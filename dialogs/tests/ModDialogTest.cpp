/*
 * Exercises the dialog module on the DialogWorld fixture: opening and linking dialogs, naming
 * rules, window styles, screen scaling, packing, positions, front-only order, broadcasts, item
 * predicates, iteration, shutdown, failed openings, closing, showing, marker files, storing
 * layouts, hit testing and tip windows. Each test opens dialogs into the fixture's numbered slots
 * through Open or Prepare plus Initialize_ModDialog, acts on them through the module's calls, and
 * then checks the records, the window list, the dialog chain under RootDialog_ModDialogTools, the
 * notebook lines and the recorded alerts. Several tests change globals such as
 * ScreenFactor_MacEnv, CombinedNames_MacEnv or WriteAllDialogs_ModDialog.
 */
#include "dialogs/ModDialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DialogWorld.h"
#include "appenv/HelpDialog.h"
#include "appenv/ModMenus.h"
#include "appenv/Mouse.h"
#include "dialogs/IODialog.h"
#include "dialogs/ModDialogTools.h"
#include "storage/SetupProcs.h"

using namespace world;

namespace {

// Adds two lookup helpers to the world; both only read what the world has recorded.
class ModDialogTest : public DialogWorld {
 protected:
  // True only for a line equal to the whole string, so a message must be matched in full.
  static bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines)
      if (l == line) return true;
    return false;
  }
  // The message of each question the responder was asked, in the order asked; the tests compare it
  // with the alerts they expect.
  static std::vector<std::string> Alerts() {
    std::vector<std::string> texts;
    for (const AskedQuestion& q : Asked_UiResponder()) texts.push_back(q.message);
    return texts;
  }
};

// Counts CountingFill runs; a test sets it to zero before it relies on the count.
int fillRuns = 0;

// Counts the fill procedure's runs of module 0 around the world's own fill.
void CountingFill() {
  ++fillRuns;
  // Delegates to the world's own fill for module 0, so a dialog filled through this wrapper still
  // gets its usual items.
  Fills[0]();
}

}  // namespace

TEST_F(ModDialogTest, OpeningMakesTheWindowTagsAndLinksTheDialog) {
  // The content checked below is left 100, top 150, right 300, bottom 300, so item 0's frame is
  // 200 wide.
  DialogRecord* a = Open<0>("Alpha", "AlphaID", true, true, false, 0, 100, 300, 200, 150);
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->isOpen);
  // Compares all eight bytes: the four letters and four zero bytes after them.
  EXPECT_EQ(std::memcmp(a->tag, "DIAL\0\0\0\0", 8), 0);
  EXPECT_STREQ(a->idName, "AlphaID");
  EXPECT_EQ(DialogPtr_ModDialog, a);
  // The window's reference constant points back at the record; the lookup on the next line finds
  // the dialog that way.
  EXPECT_EQ(GetWRefCon_UiWindows(a->macWindow), a);
  EXPECT_EQ(MacWindowToDialogPtr_ModDialogTools(a->macWindow), a);
  // The title is the name "Alpha" with " Window" added; packing drops the suffix.
  EXPECT_EQ(GetWTitle_UiWindows(a->macWindow), "Alpha Window");
  const GfxRect r = Content(a);
  EXPECT_EQ(r.top, 150);
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.bottom, 300);
  EXPECT_EQ(r.right, 300);
  // Item 0 stands for the window in its own coordinates.
  EXPECT_EQ(a->items[0]->frame.top, 0);
  EXPECT_EQ(a->items[0]->frame.left, 0);
  EXPECT_EQ(a->items[0]->frame.right, 200);
  EXPECT_TRUE(a->isShown);
  EXPECT_TRUE(a->needsUpdate);
  EXPECT_TRUE(a->isInFront);
  EXPECT_NE(a->terminal, nullptr);
  EXPECT_NE(a->updateRegion, nullptr);
  // Packed, the window keeps its left and top and is 136 wide, 1 high.
  EXPECT_EQ(a->packedFrame.right - a->packedFrame.left, 136);
  EXPECT_EQ(a->packedFrame.bottom - a->packedFrame.top, 1);

  DialogRecord* b = Open<1>("Beta", "BetaID");
  ASSERT_NE(b, nullptr);
  // A new dialog goes right after the root, so the chain runs newest first: root, Beta, Alpha,
  // with previous links pointing back.
  EXPECT_EQ(RootDialog_ModDialogTools.next, b);
  EXPECT_EQ(b->previous, &RootDialog_ModDialogTools);
  EXPECT_EQ(b->next, a);
  EXPECT_EQ(a->previous, b);
  EXPECT_EQ(a->next, nullptr);
}

TEST_F(ModDialogTest, WindowStyleChoosesFrameAndResizing) {
  struct Case {
    uint8_t style;
    int16_t procID;
    bool resizable;
  };
  // Styles 0 and 7 give a zoomable, resizable frame; 1 and 2 a frame without grow box; 3 a dialog
  // box frame.
  const Case cases[] = {{0, ZoomDocProc_UiWindows, true},  {1, NoGrowDocProc_UiWindows, false},
                        {2, NoGrowDocProc_UiWindows, false}, {3, DBoxProc_UiWindows, false},
                        {7, ZoomDocProc_UiWindows, true}};
  for (const Case& c : cases) {
    DialogRecord* d = Open<0>("Styled", "Styled", true, true, false, c.style);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(GetWindowProcID_UiWindows(d->macWindow), c.procID) << int(c.style);
    EXPECT_EQ(d->isResizable, c.resizable) << int(c.style);
    // The owner's zoomable flag must agree with the dialog's own resizable flag.
    EXPECT_EQ(d->window->Owner->zoomable, c.resizable) << int(c.style);
    EXPECT_EQ(d->windowStyle, c.style);
    // Shut down each case's dialog so slot 0 can be opened again by the next case.
    Shutdown_ModDialog(d);
  }
}

TEST_F(ModDialogTest, IllegalIdNameIsReportedAndTheDialogOpensAnyway) {
  // The space makes the ID name illegal; the dialog still opens and keeps the name as given.
  DialogRecord* d = Open<0>("Pulse", "Pulse Gen");
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->idName, "Pulse Gen");
  EXPECT_TRUE(Contains(NotebookLines(), "Pulse -> ID-name \"Pulse Gen\" should not contain quotes or spaces!"));
  EXPECT_EQ(Alerts(), std::vector<std::string>{"Illegal dialog name!"});
}

TEST_F(ModDialogTest, IdNameInUseListsTheOpenDialogs) {
  ASSERT_NE(Open<0>("Alpha", "Pulse"), nullptr);
  ASSERT_NE(Open<1>("Beta", "Other"), nullptr);
  const size_t before = NotebookLines().size();
  // "pulse" clashes with "Pulse", so names are compared without regard to case.
  DialogRecord* c = Open<2>("Gamma", "pulse");
  ASSERT_NE(c, nullptr);
  const std::vector<std::string> lines = NotebookLines();
  const std::vector<std::string> added(lines.begin() + long(before), lines.end());
  // The clash is written to the notebook followed by each open dialog as ID name -> name; unlike
  // an illegal name it raises no alert.
  const std::vector<std::string> expected = {"ID-name \"pulse\" (Gamma) is already taken: ", "   Other -> Beta",
                                             "   Pulse -> Alpha"};
  EXPECT_EQ(added, expected);
  EXPECT_TRUE(Alerts().empty());
}

TEST_F(ModDialogTest, CombinedNamesCompactTheNameAndCheckTheMenus) {
  // Combined names make the dialog name compact: "Pulse Gen:era_tor" loses its space, colon and
  // underscore and becomes "PulseGenerator".
  CombinedNames_MacEnv = true;
  InitModule_ModMenus();
  int16_t menu = 0;
  CreateMenu_ModMenus(menu, "pulsegenerator");
  ASSERT_GT(menu, 0);
  DialogRecord* d = Open<0>("Pulse Gen:era_tor", "");
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->name, "PulseGenerator");
  // The menu was created as "pulsegenerator"; the clash is found regardless of case and reports
  // the menu's handle.
  EXPECT_TRUE(Contains(NotebookLines(), "PulseGenerator is already used as menu[" + std::to_string(menu) + "]."));
  // A copy, so the menu variable still holds the number used in the expected message.
  int16_t handle = menu;
  DeleteMenu_ModMenus(handle);
}

TEST_F(ModDialogTest, MakeDialogNameBuildsAndChecks) {
  struct Case {
    const char* source;
    bool build;
    bool result;
    const char* target;  // what the target holds afterwards
  };
  // Building drops spaces, colons, semicolons and underscores; an empty source fails and leaves
  // the target alone. Without building the source is only checked: a space, double quote or
  // apostrophe fails, and the target is never written.
  const Case cases[] = {
      {"Pulse Gen: a;b_c", true, true, "PulseGenabc"}, {"", true, false, "keep"},
      {"Fine", false, true, "keep"},                   {"Not fine", false, false, "keep"},
      {"quo\"te", false, false, "keep"},               {"apo'strophe", false, false, "keep"},
  };
  for (const Case& c : cases) {
    char target[80] = "keep";
    EXPECT_EQ(MakeDialogName_ModDialog(target, ConstStringRef(c.source, int32_t(std::strlen(c.source))), c.build),
              c.result)
        << c.source;
    EXPECT_STREQ(target, c.target) << c.source;
  }
  // In place, and cut to the target's capacity.
  char same[8] = "a b c d";
  EXPECT_TRUE(MakeDialogName_ModDialog(same, same, true));
  EXPECT_STREQ(same, "abcd");
  // Room for three characters and the terminator, so "a_bcdefg" built is cut to "abc".
  char small[4];
  EXPECT_TRUE(MakeDialogName_ModDialog(small, "a_bcdefg", true));
  EXPECT_STREQ(small, "abc");
}

// Initializing a record that is already open runs its fill again but makes no second window and no
// second link in the chain.
TEST_F(ModDialogTest, OpeningAnOpenDialogRefillsWithoutTouchingTheWindow) {
  Prepare<0>("Alpha", 100, 300, 200, 150);
  DialogRecord* d = &Slot(0).record;
  fillRuns = 0;
  ASSERT_TRUE(Initialize_ModDialog(d, 0, CountingFill, NoProc_ModDialogUt, false, true, true, true, false, "AlphaID"));
  const UiWindowRef window = d->macWindow;
  const size_t windows = Windows().size();
  const size_t lines = NotebookLines().size();
  EXPECT_TRUE(Initialize_ModDialog(d, 0, CountingFill, NoProc_ModDialogUt, false, true, true, true, false, "AlphaID"));
  EXPECT_EQ(fillRuns, 2);
  EXPECT_EQ(d->macWindow, window);
  EXPECT_EQ(Windows().size(), windows);
  EXPECT_EQ(RootDialog_ModDialogTools.next, d);
  EXPECT_EQ(d->next, nullptr);
  // Its own name is no name of another dialog.
  EXPECT_EQ(NotebookLines().size(), lines);
}

TEST_F(ModDialogTest, ScreenFactorScalesWindowAndItems) {
  struct Case {
    double factor;
    int16_t width;      // of the window
    int16_t itemWidth;  // of item 1, 80 unscaled
    int16_t boxLeft;    // of item 4's box
  };
  // Scaled sizes drop fractions: at 1.005 the width 100, item width 80 and box left 13 stay; at
  // 1.25 they become 125, 100 and 16 (13 × 1.25 = 16.25).
  const Case cases[] = {{1.005, 100, 80, 13}, {1.25, 125, 100, 16}};
  for (const Case& c : cases) {
    ScreenFactor_MacEnv = c.factor;
    DialogRecord* d = Open<0>("Scaled", "Scaled", true, true, false, 0, 100, 300, 100, 150);
    ASSERT_NE(d, nullptr);
    const GfxRect r = Content(d);
    EXPECT_EQ(r.right - r.left, c.width) << c.factor;
    const GfxRect& f = d->items[1]->frame;
    EXPECT_EQ(f.right - f.left, c.itemWidth) << c.factor;
    EXPECT_EQ(d->items[4]->specific.check.box.left, c.boxLeft) << c.factor;
    Shutdown_ModDialog(d);
  }
}

// Packing shrinks the window to a strip 136 × 1.25 = 170 wide and 1 high, titled with the bare
// name.
TEST_F(ModDialogTest, PackingShowsAStripTitledWithTheName) {
  ScreenFactor_MacEnv = 1.25;
  DialogRecord* d = Open<0>("Alpha", "AlphaID");
  ASSERT_NE(d, nullptr);
  const GfxRect open = Content(d);
  d->isPacked = true;
  SetPackState_ModDialog(d);
  GfxRect r = Content(d);
  EXPECT_EQ(r.right - r.left, 170);
  EXPECT_EQ(r.bottom - r.top, 1);
  EXPECT_EQ(GetWTitle_UiWindows(d->macWindow), "Alpha");
  // A packed dialog counts as shown but not as visible.
  Show_ModDialog(d);
  EXPECT_TRUE(d->isShown);
  EXPECT_FALSE(d->isVisible);

  // Unpacking restores the open size and the " Window" title, and asks for a redraw.
  Unpack_ModDialog(d);
  r = Content(d);
  EXPECT_FALSE(d->isPacked);
  EXPECT_TRUE(d->isVisible);
  EXPECT_TRUE(d->needsUpdate);
  EXPECT_EQ(r.right - r.left, open.right - open.left);
  EXPECT_EQ(r.bottom - r.top, open.bottom - open.top);
  EXPECT_EQ(GetWTitle_UiWindows(d->macWindow), "Alpha Window");
}

// Positions are read back in screen pixels but set in unscaled values, multiplied by the screen
// factor.
TEST_F(ModDialogTest, WindowPositionReadsPixelsAndTakesUnscaledValues) {
  ScreenFactor_MacEnv = 1.25;
  DialogRecord* d = Open<0>("Alpha", "AlphaID");
  ASSERT_NE(d, nullptr);
  int32_t top = 0, left = 0, height = 0, width = 0;
  GetWindowPos_ModDialog(d, top, left, height, width);
  const GfxRect r = Content(d);
  EXPECT_EQ(top, r.top);
  EXPECT_EQ(left, r.left);
  EXPECT_EQ(height, r.bottom - r.top);
  EXPECT_EQ(width, r.right - r.left);

  // Top and left of -1 and a width of 0 leave those values as they are; the height of 300 becomes
  // 300 × 1.25 = 375.
  SetWindowPos_ModDialog(d, -1, -1, 300, 0);
  int32_t top2 = 0, left2 = 0, height2 = 0, width2 = 0;
  GetWindowPos_ModDialog(d, top2, left2, height2, width2);
  EXPECT_EQ(top2, top);
  EXPECT_EQ(left2, left);
  EXPECT_EQ(width2, width);
  EXPECT_EQ(height2, 375);

  // Top 200 and left 40 scale to 250 and 50; the height of 0 keeps 375.
  SetWindowPos_ModDialog(d, 200, 40, 0, 0);
  GetWindowPos_ModDialog(d, top2, left2, height2, width2);
  EXPECT_EQ(top2, 250);
  EXPECT_EQ(left2, 50);
  EXPECT_EQ(height2, 375);

  // A zeroed record is not open, and every value read from it is 0.
  DialogRecord closed{};
  GetWindowPos_ModDialog(&closed, top2, left2, height2, width2);
  EXPECT_EQ(top2 | left2 | height2 | width2, 0);
}

TEST_F(ModDialogTest, FrontOnlyDialogsKeepTheFront) {
  DialogRecord* keeper = Open<0>("Keeper", "Keeper", true, true, true);
  DialogRecord* other = Open<1>("Other", "Other", false, true);
  ASSERT_NE(keeper, nullptr);
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(FrontWindow_UiWindows(), keeper->macWindow);
  EXPECT_TRUE(IsFrontOnly_ModDialog());

  // While a front-only dialog is in front, another dialog comes only as far as just behind it:
  // shown, but not counted as in front.
  EXPECT_TRUE(BringToFront_ModDialog(other));
  std::vector<UiWindowRef> order = Windows();
  ASSERT_GE(order.size(), 2u);
  EXPECT_EQ(order[0], keeper->macWindow);
  EXPECT_EQ(order[1], other->macWindow);
  EXPECT_TRUE(other->isShown);
  EXPECT_FALSE(other->isInFront);

  // A second front-only dialog goes to the very front.
  DialogRecord* second = Open<2>("Second", "Second", false, true, true);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(BringToFront_ModDialog(second));
  EXPECT_EQ(FrontWindow_UiWindows(), second->macWindow);
  EXPECT_TRUE(second->isInFront);
  DialogRecord* front = nullptr;
  EXPECT_TRUE(FrontDialog_ModDialog(front));
  EXPECT_EQ(front, second);

  // Without a front-only dialog in front the dialog simply comes to the front.
  Hide_ModDialog(second);
  Hide_ModDialog(keeper);
  EXPECT_TRUE(BringToFront_ModDialog(other));
  EXPECT_EQ(FrontWindow_UiWindows(), other->macWindow);
  EXPECT_EQ(LastSelectedItem_ModDialog, 0);
}

TEST_F(ModDialogTest, BroadcastStopsAtTheFirstRefusal) {
  DialogRecord* a = Open<0>("Alpha", "Alpha");
  DialogRecord* b = Open<1>("Beta", "Beta");
  DialogRecord* c = Open<2>("Gamma", "Gamma");
  ASSERT_TRUE(a && b && c);
  // Every dialog is asked, newest first; the call returns false when none refused. The logged
  // number is the broadcast's code, 4 for function keys.
  EXPECT_FALSE(DoBroadcast_ModDialog(FunctionKeys_Broadcast));
  EXPECT_EQ(Log(), (std::vector<std::string>{"C broadcast 4", "B broadcast 4", "A broadcast 4"}));
  Log().clear();
  Slot(1).broadcastAgrees = false;
  // Beta refuses the fonts broadcast (code 3), so the call returns true and Alpha is never asked.
  EXPECT_TRUE(Hook_DoBroadcast_ModDialog(int32_t(Fonts_Broadcast)));
  EXPECT_EQ(Log(), (std::vector<std::string>{"C broadcast 3", "B broadcast 3"}));
}

TEST_F(ModDialogTest, ItemPredicatesFollowPanesPositionAndAccess) {
  DialogRecord* d = Open<0>("Alpha", "Alpha");
  ASSERT_NE(d, nullptr);
  // Items 2 to 4 form panes, owned by items 2 and 3 through the two calls below.
  SetPaneRange_ModDialogUt(d, 2, 4, 4);
  SetPaneOwner_ModDialogUt(d, 1, 2);
  SetPaneOwner_ModDialogUt(d, 2, 3);
  EXPECT_TRUE(IsVisible_ModDialog(d, 4));
  // Activating through item 2 selects pane 1 and runs the fill's pane procedure; while it is
  // active item 4 is hidden.
  SetActivePane_ModDialog(d, 2);
  EXPECT_EQ(d->activePane, 1);
  EXPECT_TRUE(Slot(0).paneA);
  EXPECT_FALSE(IsVisible_ModDialog(d, 4));
  // A hidden pane's items still count as executable, so their keys keep working.
  EXPECT_TRUE(IsExecutable(d, 4));  // a hidden pane's items still take their keys
  SetActivePane_ModDialog(d, 3);
  EXPECT_EQ(d->activePane, 2);
  EXPECT_FALSE(Slot(0).paneA);
  EXPECT_TRUE(Slot(0).paneB);
  EXPECT_TRUE(IsVisible_ModDialog(d, 4));

  // An item moved left of the window is invisible but executable.
  d->items[1]->frame.left = -100;
  d->items[1]->frame.right = 0;
  EXPECT_FALSE(IsVisible_ModDialog(d, 1));
  EXPECT_TRUE(IsExecutable(d, 1));
  // An access level above the minimum makes the item neither enabled nor executable until the
  // minimum is raised to match.
  d->items[1]->accessLevel = 2;
  EXPECT_FALSE(IsEnabled(d, 1));
  EXPECT_FALSE(IsExecutable(d, 1));
  MinAccessLevel_ModDialogTools = 2;
  EXPECT_TRUE(IsExecutable(d, 1));
  // A removed item is never executable, and indexes outside the item range are neither visible nor
  // enabled.
  d->items[1]->isRemoved = true;
  EXPECT_FALSE(IsExecutable(d, 1));
  EXPECT_FALSE(IsVisible_ModDialog(d, 99));
  EXPECT_FALSE(IsEnabled(d, -1));
}

TEST_F(ModDialogTest, IterationCallsItemsFromLastToFirstInTheDialogsContext) {
  DialogRecord* a = Open<0>("Alpha", "Alpha");
  DialogRecord* b = Open<1>("Beta", "Beta");
  ASSERT_TRUE(a && b);
  static std::vector<int32_t> seen;
  static DialogRecord* current = nullptr;
  seen.clear();
  auto visit = [](int32_t item, bool flag) {
    // The sign records the flag: positive when it was passed as true.
    seen.push_back(flag ? item : -item);
    current = DialogPtr_ModDialog;
  };
  // Items are visited from the last down to 1, item 0 excluded, with the dialog made current
  // during the calls and Beta current again afterwards.
  ForAllDo_ModDialog(a, visit, true);
  EXPECT_EQ(seen, (std::vector<int32_t>{4, 3, 2, 1}));
  EXPECT_EQ(current, a);
  EXPECT_EQ(DialogPtr_ModDialog, b);
  seen.clear();
  // Only item 2 is visited; 0 and 5 lie outside items 1 to 4 and are ignored.
  ForOneDo_ModDialog(a, 2, visit, false);
  ForOneDo_ModDialog(a, 0, visit, false);
  ForOneDo_ModDialog(a, 5, visit, false);
  EXPECT_EQ(seen, std::vector<int32_t>{-2});
}

TEST_F(ModDialogTest, ShutdownFreesEverythingAndMakesTheNewestCurrent) {
  DialogRecord* a = Open<0>("Alpha", "Alpha");
  DialogRecord* b = Open<1>("Beta", "Beta");
  DialogRecord* c = Open<2>("Gamma", "Gamma");
  ASSERT_TRUE(a && b && c);
  const UiWindowRef window = c->macWindow;
  // Marked active so the shutdown is seen to deactivate it ("C-").
  c->isActive = true;
  // Shutdown frees the heap, items, terminal, window and the buffer named after the dialog,
  // unlinks it, and makes the newest remaining dialog current.
  Shutdown_ModDialog(c);
  EXPECT_EQ(Log(), std::vector<std::string>{"C-"});
  EXPECT_FALSE(c->isOpen);
  EXPECT_EQ(c->heap, nullptr);
  EXPECT_EQ(c->items, nullptr);
  EXPECT_EQ(c->terminal, nullptr);
  EXPECT_FALSE(IsValidWindow_UiWindows(window));
  EXPECT_EQ(Lookup_Buffer("GammaDialBuffer"), nullptr);
  EXPECT_EQ(DialogPtr_ModDialog, b);
  EXPECT_EQ(RootDialog_ModDialogTools.next, b);
  EXPECT_EQ(b->previous, &RootDialog_ModDialogTools);

  Shutdown_ModDialog(a);
  EXPECT_EQ(b->next, nullptr);
  Shutdown_ModDialog(b);
  // With no dialog left the root itself becomes current.
  EXPECT_EQ(DialogPtr_ModDialog, &RootDialog_ModDialogTools);
  EXPECT_EQ(RootDialog_ModDialogTools.next, nullptr);
  Shutdown_ModDialog(b);  // no longer open: nothing
}

TEST_F(ModDialogTest, FailedOpeningLeavesNoHalfMadeWindow) {
  // Beta stays open so the failed opening can be seen to leave the chain and the current dialog
  // alone.
  ASSERT_NE(Open<1>("Beta", "Beta"), nullptr);
  DialogRecord* const current = DialogPtr_ModDialog;
  const std::vector<UiWindowRef> before = Windows();
  SetCursorShape_Mouse(Edit_Mouse);
  // Wider than any window can be.
  Prepare<0>("Huge", 10, 300, 20000, 100);
  DialogRecord* d = &Slot(0).record;
  EXPECT_FALSE(Initialize_ModDialog(d, 0, Fill<0>, NoProc_ModDialogUt, false, true, true, true, false, "Huge"));
  EXPECT_EQ(Windows(), before);
  EXPECT_FALSE(d->isOpen);
  EXPECT_EQ(d->window, nullptr);
  EXPECT_EQ(d->macWindow, 0);
  EXPECT_EQ(d->terminal, nullptr);
  EXPECT_EQ(d->tag[0], '\0');
  EXPECT_EQ(RootDialog_ModDialogTools.next, current);
  EXPECT_EQ(current->previous, &RootDialog_ModDialogTools);
  EXPECT_EQ(DialogPtr_ModDialog, current);
  // The failure leaves the cursor shape as it was.
  EXPECT_EQ(GetCursorShape_Mouse(), Edit_Mouse);
  // Nothing of the record is left, its heap neither: prepared anew with a
  // frame that fits, it opens.
  EXPECT_EQ(d->heap, nullptr);
  EXPECT_EQ(d->items, nullptr);
  EXPECT_EQ(Lookup_Buffer("HugeDialBuffer"), nullptr);
  // Prepared again with a frame that fits, the same record opens and heads the chain.
  Prepare<0>("Huge", 10, 300, 200, 100);
  EXPECT_TRUE(Initialize_ModDialog(d, 0, Fill<0>, NoProc_ModDialogUt, false, true, true, true, false, "Huge"));
  EXPECT_EQ(RootDialog_ModDialogTools.next, d);
}

TEST_F(ModDialogTest, FailedTerminalTakesTheWindowBack) {
  const std::vector<UiWindowRef> before = Windows();
  Prepare<0>("Alpha", 100, 300, 200, 150);
  DialogRecord* d = &Slot(0).record;
  // No heap for terminals: a window can be made, its terminal not.
  BufferDescriptor* heap = Lookup_Buffer("ANSITerm.Heap");
  ASSERT_NE(heap, nullptr);
  Delete_Buffer(heap);
  BufferDescriptor* blocker = Create_Buffer("ANSITerm.Heap", BufferOrganization::text);
  ASSERT_NE(blocker, nullptr);
  ASSERT_FALSE(Initialize_ANSITerm());
  EXPECT_FALSE(Initialize_ModDialog(d, 0, Fill<0>, NoProc_ModDialogUt, false, true, true, true, false, "Alpha"));
  EXPECT_EQ(Windows(), before);
  EXPECT_FALSE(d->isOpen);
  EXPECT_EQ(d->window, nullptr);
  EXPECT_EQ(d->tag[0], '\0');
  EXPECT_EQ(RootDialog_ModDialogTools.next, nullptr);
  EXPECT_EQ(DialogPtr_ModDialog, &RootDialog_ModDialogTools);
  // Removing the blocker lets the terminal module initialize again for later tests.
  Delete_Buffer(blocker);
  ASSERT_TRUE(Initialize_ANSITerm());
}

// The world started a second time in one process, after a first with its
// notebook and a dialog: the heap went with every terminal and window of the
// first, so the second notebook is made anew and works.
TEST_F(ModDialogTest, ASecondWorldInTheSameProcessMakesItsOwnNotebook) {
  InstallNotebook(true);
  ASSERT_NE(Open<0>("Alpha", "Alpha"), nullptr);
  // Tearing down and setting up inside the test starts the second world in the same process.
  TearDown();
  SetUp();
  InstallNotebook(true);
  ASSERT_NE(Terminal_TermWindow, nullptr);
  EXPECT_TRUE(IsOpen_ANSITerm(Terminal_TermWindow));
  EXPECT_TRUE(Visible_TermWindow);
  EXPECT_TRUE(IsWindowVisible_UiWindows(GetMacWindow_ModWindow(Window_TermWindow)));
  EXPECT_EQ(TerminalOfWindow_ANSITerm(GetMacWindow_ModWindow(Window_TermWindow)), Terminal_TermWindow);
  WriteLine_TermIO("second world");
  EXPECT_TRUE(Contains(NotebookLines(), "second world"));
}

TEST_F(ModDialogTest, CloseAsksTheCloseProcedure) {
  DialogRecord* d = Open<0>("Alpha", "Alpha");
  ASSERT_NE(d, nullptr);
  d->isActive = true;
  // A refusing close procedure leaves the dialog active and only logs the close request.
  Slot(0).closeAgrees = false;
  EXPECT_FALSE(Close_ModDialog(d));
  EXPECT_TRUE(d->isActive);
  EXPECT_EQ(Log(), std::vector<std::string>{"A close"});
  Slot(0).closeAgrees = true;
  // An agreeing one deactivates the dialog and takes it from the front.
  EXPECT_TRUE(Close_ModDialog(d));
  EXPECT_FALSE(d->isActive);
  EXPECT_FALSE(d->isInFront);
  EXPECT_TRUE(d->isOpen);  // hiding or shutting down is the close procedure's business
  EXPECT_EQ(Log(), (std::vector<std::string>{"A close", "A close", "A-"}));
}

TEST_F(ModDialogTest, ShowHideAndTitle) {
  DialogRecord* d = Open<0>("Alpha", "Alpha");
  ASSERT_NE(d, nullptr);
  // Hiding clears shown, visible and the pending update together.
  Hide_ModDialog(d);
  EXPECT_FALSE(IsWindowVisible_UiWindows(d->macWindow));
  EXPECT_FALSE(d->isShown || d->isVisible || d->needsUpdate);
  Show_ModDialog(d);
  EXPECT_TRUE(IsWindowVisible_UiWindows(d->macWindow));
  EXPECT_TRUE(d->isShown && d->isVisible);
  d->needsUpdate = false;
  // A new title changes the window title and item 0's text but not the dialog's name, and asks for
  // a redraw.
  SetTitle_ModDialog(d, "Renamed");
  EXPECT_EQ(GetWTitle_UiWindows(d->macWindow), "Renamed");
  EXPECT_STREQ(d->items[0]->text, "Renamed");
  EXPECT_STREQ(d->name, "Alpha");
  EXPECT_TRUE(d->needsUpdate);
  bool open = false, shown = false;
  Hook_GetDialogFlags_ModDialog(d, open, shown);
  EXPECT_TRUE(open && shown);
  // For a zeroed, never opened record, Show does nothing and both flags read false.
  DialogRecord closed{};
  Show_ModDialog(&closed);
  EXPECT_FALSE(closed.isShown);
  Hook_GetDialogFlags_ModDialog(&closed, open, shown);
  EXPECT_FALSE(open || shown);
}

TEST_F(ModDialogTest, MarkerFilesSwitchCombinedNamesAndDialogWriting) {
  EXPECT_FALSE(CombinedNames_MacEnv);
  EXPECT_FALSE(WriteAllDialogs_ModDialog);
  {
    // The markers count only while the module initializes; leaving the block removes them.
    Marker combined("CombinedNames.On");
    Marker writing("WriteAllDialogs.On");
    InitModule_ModDialog();
  }
  EXPECT_TRUE(CombinedNames_MacEnv);
  EXPECT_TRUE(WriteAllDialogs_ModDialog);
  // Initialized again without the markers, dialog writing turns off.
  InitModule_ModDialog();
  EXPECT_FALSE(WriteAllDialogs_ModDialog);
}

TEST_F(ModDialogTest, StoreAndAlertWritesLayoutsOnlyInWritingMode) {
  DialogRecord* d = Open<0>("Alpha", "Alpha");
  ASSERT_NE(d, nullptr);
  const std::filesystem::path folder = std::filesystem::current_path() / "layouts";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directory(folder);
  const std::string prefix = folder.string() + "/";
  // The path is used as a prefix to the file name, hence the trailing separator.
  Assign_Strings(DiaFilesPath_IODialog, Ref(prefix));
  // Outside writing mode the call succeeds without writing a file.
  EXPECT_TRUE(StoreAndAlert_ModDialog(d, "Alpha"));
  EXPECT_FALSE(std::filesystem::exists(folder / "Alpha.dia"));

  WriteAllDialogs_ModDialog = true;
  EXPECT_TRUE(StoreAndAlert_ModDialog(d, "Alpha"));
  EXPECT_TRUE(std::filesystem::exists(folder / "Alpha.dia"));
  // Writing stores prefix + name + ".dia" and clears the storable flag, with no alert.
  EXPECT_FALSE(d->storable);
  EXPECT_TRUE(Alerts().empty());

  const std::string missing = prefix + "nowhere/";
  Assign_Strings(DiaFilesPath_IODialog, Ref(missing));
  // A folder that does not exist makes storing fail and raises an alert naming the full file path.
  EXPECT_FALSE(StoreAndAlert_ModDialog(d, "Alpha"));
  ASSERT_FALSE(Alerts().empty());
  EXPECT_EQ(Alerts().back(), "Error storing: " + missing + "Alpha.dia");
  std::filesystem::remove_all(folder);
}

// The tips find the item under the mouse through the dialog whose content
// shows at the point, in the coordinates of its items' frames.
TEST_F(ModDialogTest, TheDialogUnderAPointOfTheScreen) {
  DialogRecord* d = Open<0>("Alpha", "A");
  ASSERT_NE(d, nullptr);
  const GfxRect& box = d->items[4]->frame;
  int32_t h = 0, v = 0;
  LocalToGlobal_ModDialogTools(d, box.left + 2, box.top + 2, h, v);
  GfxPoint local{0, 0};
  // The point is built vertical first, then horizontal; the local point comes back in the
  // coordinates of the items' frames.
  EXPECT_EQ(Hook_DialogAt_ModDialogTools(GfxPoint{int16_t(v), int16_t(h)}, local), d);
  EXPECT_EQ(local.h, box.left + 2);
  EXPECT_EQ(local.v, box.top + 2);
  // The title bar and the desk show no dialog's content.
  LocalToGlobal_ModDialogTools(d, box.left + 2, -5, h, v);
  EXPECT_EQ(Hook_DialogAt_ModDialogTools(GfxPoint{int16_t(v), int16_t(h)}, local), nullptr);
  EXPECT_EQ(Hook_DialogAt_ModDialogTools(GfxPoint{890, 1430}, local), nullptr);
  Shutdown_ModDialog(d);
}

TEST_F(ModDialogTest, TipWindowIsADialogOfTheHelpTips) {
  char title[128] = "Title";
  char text[512] = "Text";
  // The last field pair gives the buffers' capacities, one less than each array's size.
  const TipWindowSetup setup{"Tooltips", "Tooltips", 3, WindowParameters{200, 300, 240, 500, 0, 9},
                             title, 127, text, 511};
  DialogRecord* tip = nullptr;
  ASSERT_TRUE(Hook_Initialize_ModDialog(setup, tip));
  ASSERT_NE(tip, nullptr);
  EXPECT_STREQ(tip->name, "Tooltips");
  EXPECT_EQ(Hook_LastItem_ModDialog(tip), 3);
  // Items 1 and 2 are bound to the caller's buffers themselves, not to copies.
  EXPECT_EQ(tip->items[1]->valueAddress, static_cast<void*>(title));
  EXPECT_EQ(tip->items[2]->valueAddress, static_cast<void*>(text));
  // The title in bold; the text's first line at the top of its tall item,
  // within the window that is sized to the tip.
  EXPECT_EQ(tip->items[1]->textStyle, Bold_TextStyle);
  EXPECT_GT(tip->items[2]->textV, 0);
  // The text's first line sits within the top 14 pixels of its item.
  EXPECT_LE(tip->items[2]->textV, 14);
  Hook_SetHelpIndex_ModDialog(tip, 1, 17);
  EXPECT_EQ(Hook_GetHelpIndex_ModDialog(tip, 1), 17);
  // The first, second and fourth fields set top, left and right of the content.
  Hook_SetWindowParameters_ModDialog(tip, WindowParameters{100, 120, 150, 420, 0, 9});
  const GfxRect r = Content(tip);
  EXPECT_EQ(r.top, 100);
  EXPECT_EQ(r.left, 120);
  EXPECT_EQ(r.right, 420);
  // After the hook's shutdown the tip reads as not open.
  Hook_Shutdown_ModDialog(tip);
  bool open = true, shown = true;
  Hook_GetDialogFlags_ModDialog(tip, open, shown);
  EXPECT_FALSE(open);
}
