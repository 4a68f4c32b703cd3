#include "dialogs/ModDialogLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DialogWorld.h"
#include "appenv/Graphics.h"
#include "appenv/ModWindow.h"
#include "dialogs/ModDialogMouse.h"
#include "platform/ui/UiCursors.h"
#include "platform/ui/UiResponder.h"
#include "terminal/EditState.h"
#include "terminal/TermWindow.h"

using namespace world;

namespace {

// The global event filter of the tests: it logs every code it sees, may turn
// one code into another, and stops the main loop once the queue is idle.
struct Filter {
  std::vector<int> codes;
  std::vector<bool> fromLoop;
  std::string characters;                    // of the character events
  std::vector<DialogRecord*> characterDialogs;  // the dialog each of them came with
  int idle = 0;
  bool stop = false;
  uint8_t replace = 0;  // a code to turn into 1 (0: none)
  DialogRecord* doneOn = nullptr;  // marked done when a 'd' arrives
  DialogRecord* shutOn = nullptr;  // shut down when an 's' arrives
  bool personAsked = false;        // whether the person counted as asked in any pass
};
Filter filter;

void GlobalFilter(TerminalRecord*, DialogRecord* dialog, uint8_t& code, char& character, uint8_t&, bool fromLoop) {
  filter.codes.push_back(code);
  filter.fromLoop.push_back(fromLoop);
  filter.personAsked = filter.personAsked || PersonAsked_UiResponder();
  if (code == 2) {
    filter.characters += character;
    filter.characterDialogs.push_back(dialog);
  }
  if (code == 2 && character == 'd' && filter.doneOn != nullptr) filter.doneOn->isDone = true;
  if (code == 2 && character == 's' && filter.shutOn != nullptr) Shutdown_ModDialog(filter.shutOn);
  if (filter.replace != 0 && code == filter.replace) code = 1;
  filter.idle = code == 0 ? filter.idle + 1 : 0;
  // A click is read as several events with empty passes between them.
  if (filter.idle >= 6) filter.stop = true;
}

class LoopTest : public DialogWorld {
 protected:
  void SetUp() override {
    DialogWorld::SetUp();
    filter = Filter{};
  }
  // The main loop on the dialog until nothing is left to read.
  static void RunOn(DialogRecord* dialog) {
    filter.stop = false;
    filter.idle = 0;
    Execute_ModDialogLoop(dialog->terminal, dialog, GlobalFilter, filter.stop);
  }
  // More passes with the active pair as it is.
  static void Settle() {
    filter.idle = 0;
    filter.stop = false;
    while (!filter.stop) DoPoll_ModDialogLoop(true);
  }
  // The activations and deactivations the window modules saw.
  static std::vector<std::string> Activations() {
    std::vector<std::string> seen;
    for (const std::string& s : Log())
      if (s.size() == 2) seen.push_back(s);
    return seen;
  }
  static std::vector<std::string> Filtered(char dialog) {
    std::vector<std::string> seen;
    for (const std::string& s : Log())
      // Filters run on every pass; the empty ones are left out.
      if (s.size() > 2 && s[0] == dialog && s.find("broadcast") == std::string::npos &&
          s.find("close") == std::string::npos && s.substr(s.size() - 2) != " 0")
        seen.push_back(s.substr(2));
    return seen;
  }
  static void Type(char c) { PostKey_UiEvents(KeyOther_UiEvents, c, 0); }
  static void ClickInto(const DialogRecord* d) {
    const GfxRect r = Content(d);
    PostClick_UiEvents(int16_t(r.right - 20), int16_t(r.bottom - 10), 0);
  }
};

}  // namespace

TEST_F(LoopTest, ActivationFollowsTheWindowsAndKeysGoToTheActiveDialog) {
  DialogRecord* a = Open<0>("Alpha", "Alpha");
  DialogRecord* b = Open<1>("Beta", "Beta", true, true, false, 0, 400, 500);
  ASSERT_TRUE(a && b);
  // The main loop brings its dialog to the front.
  RunOn(a);
  EXPECT_EQ(Activations(), (std::vector<std::string>{"A+", "A-", "B+", "B-", "A+"}));
  EXPECT_TRUE(a->isActive);
  EXPECT_FALSE(b->isActive);
  EXPECT_EQ(FrontWindow_UiWindows(), a->macWindow);

  Log().clear();
  Type('x');
  Settle();
  EXPECT_EQ(Filtered('A'), (std::vector<std::string>{"before 2", "refused 2", "after 2"}));
  EXPECT_TRUE(Filtered('B').empty());

  // A click into the window behind brings it forward and makes it active.
  Log().clear();
  ClickInto(b);
  Settle();
  EXPECT_EQ(Activations(), (std::vector<std::string>{"A-", "B+"}));
  EXPECT_EQ(FrontWindow_UiWindows(), b->macWindow);
  EXPECT_TRUE(b->isActive);
  EXPECT_FALSE(a->isActive);
  Log().clear();
  Type('b');
  Settle();
  EXPECT_EQ(Slot(1).actions, 1);
  EXPECT_EQ(Slot(0).actions, 0);
}

TEST_F(LoopTest, AnEventTheFilterConsumedStillPassesTheDialogsOuterFilters) {
  DialogRecord* a = Open<0>("Alpha", "Alpha");
  ASSERT_NE(a, nullptr);
  RunOn(a);
  Log().clear();
  filter.replace = 2;
  Type('b');
  Settle();
  EXPECT_EQ(Filtered('A'), (std::vector<std::string>{"before 1", "after 1"}));
  EXPECT_EQ(Slot(0).actions, 0);
  filter.replace = 0;
  Type('b');
  Settle();
  EXPECT_EQ(Slot(0).actions, 1);
}

TEST_F(LoopTest, AFrontOnlyDialogKeepsClicksOfOtherWindowsAway) {
  DialogRecord* keeper = Open<0>("Keeper", "Keeper", true, true, true);
  DialogRecord* other = Open<1>("Other", "Other", false, true, false, 0, 400, 500);
  ASSERT_TRUE(keeper && other);
  RunOn(keeper);
  ASSERT_TRUE(keeper->isActive && keeper->isInFront);
  Log().clear();
  ClickInto(other);
  Settle();
  EXPECT_TRUE(Activations().empty());
  EXPECT_EQ(FrontWindow_UiWindows(), keeper->macWindow);
  EXPECT_TRUE(keeper->isActive);
  EXPECT_FALSE(other->isActive);
  ASSERT_FALSE(Filtered('A').empty());
  EXPECT_EQ(Filtered('A').front(), "before 1");
  EXPECT_TRUE(Filtered('B').empty());
}

TEST_F(LoopTest, AnUpdateOfAnotherWindowLeavesTheActivePair) {
  DialogRecord* a = Open<0>("Alpha", "Alpha");
  DialogRecord* b = Open<1>("Beta", "Beta", false, true, false, 0, 400, 500);
  ASSERT_TRUE(a && b);
  RunOn(a);
  InvalWindowRect_UiWindows(b->macWindow, GfxRect{0, 0, 20, 20});
  Settle();
  GfxRegion pending;
  GetWindowUpdateRegion_UiWindows(b->macWindow, pending);
  EXPECT_TRUE(pending.rects.empty());
  Log().clear();
  Type('x');
  Settle();
  EXPECT_EQ(Filtered('A'), (std::vector<std::string>{"before 2", "refused 2", "after 2"}));
  EXPECT_TRUE(a->isActive);
}

TEST_F(LoopTest, KeysOfTheActiveNotebookGoOnlyToTheNotebook) {
  DialogRecord* a = Open<0>("Alpha", "Alpha");
  ASSERT_NE(a, nullptr);
  RunOn(a);
  InstallNotebook(true);
  ASSERT_NE(Terminal_TermWindow, nullptr);
  DoOpen_TermWindow();
  Settle();
  EXPECT_FALSE(a->isActive);
  Log().clear();
  filter.codes.clear();
  Type('x');
  Settle();
  EXPECT_TRUE(Filtered('A').empty());
  EXPECT_NE(std::find(filter.codes.begin(), filter.codes.end(), 2), filter.codes.end());
}

TEST_F(LoopTest, TheGlobalFilterRunsWhileTheNotebookAsksForALine) {
  DialogRecord* a = Open<0>("Alpha", "Alpha");
  ASSERT_NE(a, nullptr);
  RunOn(a);
  InstallNotebook(true);
  ASSERT_NE(Terminal_TermWindow, nullptr);
  DoOpen_TermWindow();
  Settle();
  filter = Filter{};
  // GOLD F in the notebook asks "Find: "; the line is typed ahead. Only the
  // prompt reads "ok" and the return, so the filter sees them only when it
  // runs inside the prompt.
  PostKeyDown_UiEvents(KeyPadClear_UiEvents, 0, 0);
  Type('f');
  Type('o');
  Type('k');
  PostKeyDown_UiEvents(KeyReturn_UiEvents, 13, 0);
  Settle();
  EXPECT_STREQ(SearchString_EditState, "ok");
  EXPECT_EQ(filter.characters, "fok\r");
  // The loop reads the notebook's "f" without a dialog; the prompt's keys
  // come in the current dialog, as from the loop, empty polls included.
  ASSERT_NE(DialogPtr_ModDialog, nullptr);
  EXPECT_EQ(filter.characterDialogs,
            (std::vector<DialogRecord*>{nullptr, DialogPtr_ModDialog, DialogPtr_ModDialog, DialogPtr_ModDialog}));
  EXPECT_EQ(std::count(filter.fromLoop.begin(), filter.fromLoop.end(), false), 0);
  EXPECT_NE(std::find(filter.codes.begin(), filter.codes.end(), 0), filter.codes.end());
}

TEST_F(LoopTest, WriteKeyMarkerLogsEveryEventRead) {
  DialogRecord* a = Open<0>("Alpha", "Alpha");
  ASSERT_NE(a, nullptr);
  {
    Marker marker("WriteKey.On");
    RunOn(a);
  }
  const size_t before = NotebookLines().size();
  Type('q');
  PostKey_UiEvents(KeyOther_UiEvents, 'Q', ShiftKey_UiEvents);
  Settle();
  const std::vector<std::string> lines = NotebookLines();
  const std::vector<std::string> added(lines.begin() + long(before), lines.end());
  EXPECT_EQ(added, (std::vector<std::string>{"KeyCharacter  :   q", "KeyCharacter  :   Q shift"}));
  bool activation = false;
  for (const std::string& l : lines) activation = activation || l == "KeyActivate   :     0   Alpha";
  EXPECT_TRUE(activation);
}

TEST_F(LoopTest, PollingFromLongOperationsWaitsAPollIncrement) {
  DialogRecord* a = Open<0>("Alpha", "Alpha");
  ASSERT_NE(a, nullptr);
  RunOn(a);
  filter.codes.clear();
  filter.fromLoop.clear();
  Type('x');
  EXPECT_FALSE(Poll_ModDialogLoop());  // the last pass was just now
  EXPECT_TRUE(filter.codes.empty());
  Advance_SysClock(0.2);
  EXPECT_TRUE(Poll_ModDialogLoop());
  EXPECT_EQ(filter.codes, std::vector<int>{2});
  EXPECT_EQ(filter.fromLoop, std::vector<bool>{false});
  Type('y');
  EXPECT_FALSE(Poll_ModDialogLoop());
  EXPECT_EQ(filter.codes.size(), 1u);
  // Nothing waiting: the filter runs on every call once the time has come.
  Settle();
  filter.codes.clear();
  Advance_SysClock(0.2);
  EXPECT_FALSE(Poll_ModDialogLoop());
  EXPECT_FALSE(Poll_ModDialogLoop());
  EXPECT_EQ(filter.codes, (std::vector<int>{0, 0}));
}

TEST_F(LoopTest, ModalRunEndsWhenDoneAndGivesTheActivePairBack) {
  DialogRecord* a = Open<0>("Alpha", "Alpha");
  DialogRecord* b = Open<1>("Beta", "Beta");
  ASSERT_TRUE(a && b);
  RunOn(a);
  filter.doneOn = b;
  Type('d');
  bool stop = false;
  ModalDialog_ModDialogLoop(b, stop);
  EXPECT_TRUE(b->isDone);
  EXPECT_EQ(FrontWindow_UiWindows(), b->macWindow);
  // The pair is A's again, without any activation of its own.
  Log().clear();
  Type('x');
  Settle();
  EXPECT_EQ(Filtered('A').front(), "before 2");
}

ModalAnswer AnsweredAtTheWindow(ModalQuestion&) { return ModalAnswer{}; }

// The global filter serves a remote controller's link; while a modal dialog
// waits for the person at the window the link must count the person as
// asked. Headless, where the dialog's answer comes from the script, nobody is.
TEST_F(LoopTest, AModalRunAsksThePersonOnlyWhileItLastsAndOnlyAtTheWindow) {
  for (const bool window : {true, false}) {
    SCOPED_TRACE(window ? "at the window" : "headless");
    DialogRecord* a = Open<0>("Alpha", "Alpha");
    DialogRecord* b = Open<1>("Beta", "Beta");
    ASSERT_TRUE(a && b);
    RunOn(a);
    if (window) Install_UiResponder(ModalResponder{AnsweredAtTheWindow});
    filter = Filter{};
    filter.doneOn = b;
    Type('x');
    Type('d');
    bool stop = false;
    ModalDialog_ModDialogLoop(b, stop);
    EXPECT_TRUE(b->isDone);
    EXPECT_EQ(filter.personAsked, window);
    EXPECT_FALSE(PersonAsked_UiResponder()) << "the dialog was answered";
    Install_UiResponder(ModalResponder{nullptr});
    Shutdown_ModDialog(b);
    Shutdown_ModDialog(a);
  }
}

// Shut down by the global filter, or by its own close procedure while its
// close box is processed.
TEST_F(LoopTest, ModalRunOfADialogShutDownMeanwhileEnds) {
  for (const bool byClose : {false, true}) {
    SCOPED_TRACE(byClose ? "by its close procedure" : "by the filter");
    DialogRecord* a = Open<0>("Alpha", "Alpha");
    DialogRecord* b = Open<1>("Beta", "Beta");
    ASSERT_TRUE(a && b);
    RunOn(a);
    filter = Filter{};
    if (byClose) {
      Slot(1).shutOnClose = true;
      PostWindowEvent_UiEvents(CloseRequest_UiEvents, b->macWindow);
    } else {
      filter.shutOn = b;
      Type('s');
    }
    const GfxPort* const gone = b->window->Window;
    bool stop = false;
    ModalDialog_ModDialogLoop(b, stop);
    EXPECT_FALSE(b->isOpen);
    // The window went with the dialog: its port is current no more.
    EXPECT_NE(GetPort_Gfx(), gone);
    Shutdown_ModDialog(a);
  }
}

TEST_F(LoopTest, ModalPollReadsOnlyItsOwnDialog) {
  DialogRecord* a = Open<0>("Alpha", "Alpha");
  DialogRecord* b = Open<1>("Beta", "Beta");
  ASSERT_TRUE(a && b);
  RunOn(b);
  static int backgroundRuns = 0;
  backgroundRuns = 0;
  Log().clear();
  filter.codes.clear();
  Type('x');
  Type('b');
  ModalPoll_ModDialogLoop(a, [] {
    ++backgroundRuns;
    if (Slot(0).actions > 0) Slot(0).record.isDone = true;
  }, true);
  EXPECT_EQ(Slot(0).actions, 1);
  EXPECT_EQ(Slot(1).actions, 0);
  EXPECT_GE(backgroundRuns, 2);
  EXPECT_FALSE(a->isCancelled);
  // No dialog filters, but the global filter with fromLoop set.
  EXPECT_TRUE(Filtered('A').empty());
  EXPECT_TRUE(Filtered('B').empty());
  ASSERT_FALSE(filter.fromLoop.empty());
  EXPECT_TRUE(filter.fromLoop.front());
}

TEST_F(LoopTest, ClosingTheActiveDialogDropsItAndTheNextWindowTakesOver) {
  DialogRecord* a = Open<0>("Alpha", "Alpha");
  DialogRecord* b = Open<1>("Beta", "Beta");
  ASSERT_TRUE(a && b);
  RunOn(b);
  Slot(1).shutOnClose = true;
  PostWindowEvent_UiEvents(CloseRequest_UiEvents, b->macWindow);
  Settle();
  EXPECT_FALSE(b->isOpen);
  // A is in front now; its activation is read although B's terminal is gone.
  EXPECT_TRUE(a->isActive);
  Log().clear();
  Type('b');
  Settle();
  EXPECT_EQ(Slot(0).actions, 1);
}

TEST_F(LoopTest, TerminateMarksEveryDialogDoneAndCancelled) {
  DialogRecord* a = Open<0>("Alpha", "Alpha");
  DialogRecord* b = Open<1>("Beta", "Beta");
  ASSERT_TRUE(a && b);
  Terminate_ModDialogLoop();
  EXPECT_TRUE(Terminated_MacEnv);
  EXPECT_TRUE(a->isDone && a->isCancelled && b->isDone && b->isCancelled);
  // A terminated program ends the pass before the filter.
  filter.codes.clear();
  EXPECT_FALSE(DoPoll_ModDialogLoop(true));
  EXPECT_TRUE(filter.codes.empty());
}

TEST_F(LoopTest, FindsDialogsByNameAndClosesTheFrontWindow) {
  DialogRecord* a = Open<0>("Alpha", "Alpha");
  DialogRecord* b = Open<1>("Beta", "Beta");
  ASSERT_TRUE(a && b);
  DialogRecord* found = nullptr;
  EXPECT_TRUE(WindowNameToDialogPtr_ModDialogLoop("aLPHA", found));
  EXPECT_EQ(found, a);
  found = nullptr;
  EXPECT_FALSE(WindowNameToDialogPtr_ModDialogLoop("Gamma", found));
  EXPECT_EQ(found, nullptr);
  CloseFrontWindow_ModDialogLoop();
  EXPECT_EQ(Log(), (std::vector<std::string>{"B close", "B-"}));
}

TEST_F(LoopTest, ThePointerIsParkedAndTheDragCursorsChosen) {
  DialogRecord* a = Open<0>("Alpha", "Alpha");
  ASSERT_NE(a, nullptr);
  SetPortWindowPort_UiWindows(a->macWindow);
  OpenMouseDevice_ModDialogMouse();
  SetMouseLocation_ModDialogMouse(30, 40);
  GfxPoint global{0, 0};
  GetGlobalMouse_UiEvents(global);
  const GfxRect r = Content(a);
  EXPECT_EQ(global.h, r.left + 30);
  EXPECT_EQ(global.v, r.top + 40);
  int16_t h = 0, v = 0;
  GetMouseLocation_ModDialogMouse(h, v);
  EXPECT_EQ(h, 30);
  EXPECT_EQ(v, 40);

  struct Case {
    bool both;
    bool dark;
    int16_t cursor;
  };
  const Case cases[] = {{false, false, 5000}, {true, false, 5001}, {false, true, 4998}, {true, true, 4999}};
  for (const Case& c : cases) {
    SetDragCursor_ModDialogMouse(c.both, c.dark);
    const Cursor* expected = GetCursor_UiCursors(c.cursor);
    ASSERT_NE(expected, nullptr);
    EXPECT_EQ(std::memcmp(&CurrentCursor_UiCursors(), expected, sizeof(Cursor)), 0) << c.cursor;
  }
}

TEST_F(LoopTest, UpdatesOfOtherWindowsInAModalPollAreRedrawnAndLogged) {
  DialogRecord* a = Open<0>("Alpha", "Alpha");
  DialogRecord* b = Open<1>("Beta", "Beta", false, true, false, 0, 400, 500);
  ASSERT_TRUE(a && b);
  {
    Marker marker("WriteKey.On");
    RunOn(a);
  }
  InvalWindowRect_UiWindows(b->macWindow, GfxRect{0, 0, 30, 30});
  static int passes = 0;
  passes = 0;
  ModalPoll_ModDialogLoop(a, [] {
    if (++passes >= 8) Slot(0).record.isDone = true;
  }, false);
  std::vector<std::string> redraws;
  for (const std::string& line : NotebookLines())
    if (line.rfind("ProcUpdate", 0) == 0) redraws.push_back(line);
  EXPECT_EQ(redraws, std::vector<std::string>{"ProcUpdate: Beta"});
  GfxRegion pending;
  GetWindowUpdateRegion_UiWindows(b->macWindow, pending);
  EXPECT_TRUE(pending.rects.empty());
}

namespace {

// Every pass ends with the pending updates of the open dialogs done, the
// port of each dialog window holding the window's own drawing state again
// (after a plot inside it was drawn), and the current dialog's drawing state
// put back where something changed it directly.
TEST_F(LoopTest, APassUpdatesWhatIsPendingAndPutsTheDrawingStatesBack) {
  DialogRecord* a = Open<0>("Alpha", "Alpha");
  DialogRecord* b = Open<1>("Beta", "Beta", false, true, false, 0, 400, 500);
  ASSERT_TRUE(a && b && a->window && b->window && b->window->Owner);
  RunOn(a);
  DialogRecord* const current = DialogPtr_ModDialog;
  ASSERT_TRUE(current != nullptr && current->isOpen && current->window != nullptr);

  b->needsUpdate = true;
  Log().clear();
  DoPoll_ModDialogLoop(true);
  EXPECT_FALSE(b->needsUpdate);

  GraphicsWindow* plot = CreateWindowInt_Graphics(b->window, 10, 10, 60, 60);
  ASSERT_NE(plot, nullptr);
  ActivateWindowParameters_Graphics(plot);
  ASSERT_EQ(b->window->Owner->activeWindow, plot);
  DoPoll_ModDialogLoop(true);
  EXPECT_EQ(b->window->Owner->activeWindow, b->window);

  GfxPort* const before = GetPort_Gfx();
  SetPort_Gfx(current->window->Window);
  PenSize_Gfx(7, 7);
  SetPort_Gfx(before);
  DoPoll_ModDialogLoop(true);
  EXPECT_EQ(GetPort_Gfx(), before);
  SetPort_Gfx(current->window->Window);
  GfxPenState pen{};
  GetPenState_Gfx(pen);
  SetPort_Gfx(before);
  EXPECT_EQ(pen.pnSize.h, current->window->PenSize);
}

}  // namespace
