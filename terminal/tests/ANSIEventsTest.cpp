/*
 * Tests how the terminal layer turns posted platform events into terminal event codes, characters
 * and modifier bytes. Each test posts keys, clicks, window changes or suspend events to the
 * simulated queue, then reads them back through the fixture's readers and checks the code, the
 * character, the modifiers and globals such as LastKeyCode_ANSIBase and FoundWindow_ANSIEvents.
 * Keypad modes and program-wide switches are set before posting. The simulated clock is advanced
 * between clicks, and those gaps decide whether a click counts as double or triple.
 */
#include "terminal/ANSIEvents.h"

#include "TerminalFixture.h"

namespace {

using EventsTest = TerminalFixture;

// Each row posts one key-down and checks what is delivered. The delivered modifier byte must be
// the high byte of the posted flags, so every modifier flag in bit 8 or above arrives shifted down
// by eight.
TEST_F(EventsTest, KeysTranslateToCodesWhateverTheLayout) {
  struct Case {
    uint8_t key;
    char character;
    uint16_t modifiers;
    bool applicationMode;
    EventKeyCode code;
    char delivered;
  };
  const Case cases[] = {
      {29, '0', ControlKey_UiEvents, true, 34, 0},             // control-0 is F10
      {23, '%', ControlKey_UiEvents | ShiftKey_UiEvents, true, 29, 0},  // control-5 by its key
      {89, '7', 0, false, Character_ANSIBase, '7'},          // keypad in numeric mode
      {89, '7', 0, true, 14, 0},                             // ... in application mode
      {KeyPadEnter_UiEvents, 3, 0, false, Character_ANSIBase, 13},
      {KeyEnter_UiEvents, 3, 0, false, KeypadEnter_ANSIBase, 0},
      {KeyEscape_UiEvents, 27, 0, true, Character_ANSIBase, 27},
      {KeyDelete_UiEvents, 8, 0, true, Delete_ANSIBase, 0},
      {KeyDelete_UiEvents, 8, CmdKey_UiEvents, true, ForwardDelete_ANSIBase, 0},
      {KeyLeftArrow_UiEvents, 28, CmdKey_UiEvents, true, ArrowLeft_ANSIBase, 0},
      {6, 'z', CmdKey_UiEvents, true, OtherKey_ANSIBase, 0},  // command-Z: the menus had it
      {44, '?', CmdKey_UiEvents | ShiftKey_UiEvents, true, Help_ANSIBase, 0},
      {KeyF6_UiEvents, 16, 0, true, 30, 0},
      {KeyPageDown_UiEvents, 12, 0, true, PageDown_ANSIBase, 0},
      {KeyUpArrow_UiEvents, 30, 0, true, ArrowUp_ANSIBase, 0},
      {0, 'A', ShiftKey_UiEvents, true, Character_ANSIBase, 'A'},
  };
  for (const Case& c : cases) {
    // The keypad flag is set per case before posting, so rows with and without application mode
    // can share one terminal.
    terminal->keypadApplicationMode = c.applicationMode;
    ASSERT_TRUE(PostKeyDown_UiEvents(c.key, c.character, c.modifiers));
    const Read r = NextDelivered();
    EXPECT_TRUE(r.got) << int(c.key);
    EXPECT_EQ(r.code, c.code) << int(c.key);
    EXPECT_EQ(r.character, c.delivered) << int(c.key);
    EXPECT_EQ(r.modifiers, uint8_t(c.modifiers >> 8)) << int(c.key);
    // LastKeyCode_ANSIBase must follow each delivered code. FoundWindow_ANSIEvents stays 0 for
    // keys, unlike the activation events tested further down.
    EXPECT_EQ(LastKeyCode_ANSIBase, c.code);
    EXPECT_EQ(FoundWindow_ANSIEvents, 0);
  }
}

// Application mode on the terminal is not enough on its own: with EnableApplicationMode_ANSITerm
// cleared, the keypad key comes as the plain character '7'.
TEST_F(EventsTest, ApplicationModeNeedsTheProgramWideSwitchToo) {
  terminal->keypadApplicationMode = true;
  EnableApplicationMode_ANSITerm = false;
  PostKeyDown_UiEvents(89, '7', 0);
  const Read r = NextDelivered();
  EXPECT_EQ(r.code, Character_ANSIBase);
  EXPECT_EQ(r.character, '7');
}

// Clicks spaced in ticks and pixels from the previous one.
struct Click {
  double after;  // seconds after the previous click
  // Offsets are taken from the previous click's position, not from the start; RunClicks adds them
  // up.
  int16_t dh;
  int16_t dv;
  EventKeyCode code;
};

// Starts at local point (100, 100). For each click it advances the simulated clock by the delay,
// moves by the offsets, converts the point to global coordinates and posts a click. The first
// delivered event must carry the expected code, and the following read takes the release so it is
// not counted as the next click.
void RunClicks(TerminalFixture& f, const std::vector<Click>& clicks) {
  int16_t h = 100, v = 100;
  for (size_t i = 0; i < clicks.size(); ++i) {
    Advance_SysClock(clicks[i].after);
    h = int16_t(h + clicks[i].dh);
    v = int16_t(v + clicks[i].dv);
    const GfxPoint p = f.Global(h, v);
    PostClick_UiEvents(p.h, p.v, 0);
    const Read r = f.NextDelivered();
    EXPECT_TRUE(r.got) << i;
    EXPECT_EQ(r.code, clicks[i].code) << "click " << i;
    f.Next();  // the release
  }
}

// A second click 0.2 s later at (+3, +2) is a double click, and a third back at the start is a
// triple click. A fourth is again a plain mouse down, so the count starts over after three.
TEST_F(EventsTest, ClicksCountAsDoubleAndTripleWithinTimeAndPlace) {
  RunClicks(*this, {{0.0, 0, 0, MouseDown_ANSIBase},
                    {0.2, 3, 2, DoubleClick_ANSIBase},
                    {0.2, -3, -2, TripleClick_ANSIBase},
                    {0.2, 0, 0, MouseDown_ANSIBase}});
}

TEST_F(EventsTest, EachOffsetOfADoubleClickMustStayNear) {
  // Ten right and ten up add up to nothing, but the click is far off.
  RunClicks(*this, {{0.0, 0, 0, MouseDown_ANSIBase}, {0.2, 10, -10, MouseDown_ANSIBase}});
  // The 1 s pause keeps this first click from pairing with the last click of the run before. A
  // vertical step of 6 alone is already too far.
  RunClicks(*this, {{1.0, 0, 0, MouseDown_ANSIBase}, {0.2, 0, 6, MouseDown_ANSIBase}});
  // Five pixels in each direction is still near enough for a double click.
  RunClicks(*this, {{1.0, 0, 0, MouseDown_ANSIBase}, {0.2, -5, 5, DoubleClick_ANSIBase}});
}

// The same spot one second later is past the double-click time, so both clicks count as single
// mouse downs.
TEST_F(EventsTest, ALateSecondClickIsASingleClick) {
  RunClicks(*this, {{0.0, 0, 0, MouseDown_ANSIBase}, {1.0, 0, 0, MouseDown_ANSIBase}});
}

// The point lies one pixel inside zero-based cell (row 3, column 2). GetMouseCUP_ANSITerm reports
// it 1-based as row 4, column 3, and the click makes the terminal's window the active one.
TEST_F(EventsTest, AClickSetsTheMouseCell) {
  const GfxPoint p = Global(int16_t(terminal->textLeft + 2 * terminal->charWidth + 1),
                            int16_t(terminal->textTop + 3 * terminal->lineHeight + 1));
  PostClick_UiEvents(p.h, p.v, 0);
  ASSERT_EQ(NextDelivered().code, MouseDown_ANSIBase);
  int32_t row = 0, column = 0;
  GetMouseCUP_ANSITerm(terminal, row, column);
  EXPECT_EQ(row, 4);
  EXPECT_EQ(column, 3);
  EXPECT_EQ(ActiveWindow_ANSITerm(), terminal->macWindow);
}

// The button is pressed near the top of the text and not released. The down is delivered and
// Dragging_ANSIEvents is set, and each later read with no new input yields a Drag code.
TEST_F(EventsTest, HoldingTheMouseInTheTopRowKeepsReportingDrags) {
  const GfxPoint p = Global(int16_t(terminal->textLeft + 5), int16_t(terminal->textTop + 2));
  PostMouseDown_UiEvents(p.h, p.v, 0);
  ASSERT_EQ(NextDelivered().code, MouseDown_ANSIBase);
  EXPECT_TRUE(Dragging_ANSIEvents);
  for (int i = 0; i < 3; ++i) {
    const Read r = Next();
    EXPECT_TRUE(r.got);
    EXPECT_EQ(r.code, Drag_ANSIBase);
  }
  PostMouseUp_UiEvents(p.h, p.v, 0);
  // While dragging, the mouse-up is taken without delivering anything, and the dragging flag
  // clears.
  EXPECT_FALSE(Next().got);
  EXPECT_FALSE(Dragging_ANSIEvents);
  EXPECT_FALSE(Next().got);
}

// The second terminal's window is made later and sits in front. A click on the first window, read
// through the front terminal, arrives as BackgroundClick_ANSIBase and makes the first window the
// active one.
TEST_F(EventsTest, ABackgroundClickComesAsWindowClickThenAsClick) {
  GraphicsWindow* frontWindow = nullptr;
  TerminalRecord* front = nullptr;
  MakeTerminal(frontWindow, front, 500, 700, 700, 1000, false);
  Drain();
  ASSERT_EQ(FrontWindow_UiWindows(), front->macWindow);
  const GfxPoint p = Global(50, 50);  // the first window, now behind
  PostClick_UiEvents(p.h, p.v, 0);
  const Read first = NextDelivered(front);
  EXPECT_EQ(first.code, BackgroundClick_ANSIBase);
  EXPECT_EQ(ActiveWindow_ANSITerm(), terminal->macWindow);
  // The loop brings the window to the front and reads its terminal next.
  SelectWindow_UiWindows(terminal->macWindow);
  // Once that window is selected, the next read gives a plain MouseDown, and
  // ProcessingKeyWindow_ANSITerm is clear.
  const Read second = Next();
  EXPECT_TRUE(second.got);
  EXPECT_EQ(second.code, MouseDown_ANSIBase);
  EXPECT_FALSE(ProcessingKeyWindow_ANSITerm);
}

// With ReportFrontClick_ANSITerm cleared the background click still arrives, but no MouseDown
// follows after activation.
TEST_F(EventsTest, WithoutFrontClickReportingTheClickOnlyActivates) {
  ReportFrontClick_ANSITerm = false;
  GraphicsWindow* frontWindow = nullptr;
  TerminalRecord* front = nullptr;
  MakeTerminal(frontWindow, front, 500, 700, 700, 1000, false);
  Drain();
  const GfxPoint p = Global(50, 50);
  PostClick_UiEvents(p.h, p.v, 0);
  EXPECT_EQ(NextDelivered(front).code, BackgroundClick_ANSIBase);
  SelectWindow_UiWindows(terminal->macWindow);
  const Read next = NextDelivered();
  EXPECT_NE(next.code, MouseDown_ANSIBase);
}

TEST_F(EventsTest, ActivationAndUpdateReachTheWindowsTerminal) {
  // The counter is static so the captureless update procedure can reach it. It is reset here
  // because a static keeps its value across tests.
  static int updates = 0;
  updates = 0;
  SetEventProcs_ANSITerm(terminal, [](TerminalRecord*) { ++updates; }, nullptr, nullptr);
  GraphicsWindow* otherWindow = nullptr;
  TerminalRecord* other = nullptr;
  MakeTerminal(otherWindow, other, 500, 700, 700, 1000, false);
  // Bringing the new window to the front first deactivates the fixture's window and then activates
  // the new one. FoundWindow_ANSIEvents names the window each event was for.
  Read r = NextDelivered();
  EXPECT_EQ(r.code, Deactivated_ANSIBase);
  EXPECT_EQ(FoundWindow_ANSIEvents, terminal->macWindow);
  r = NextDelivered();
  EXPECT_EQ(r.code, Activated_ANSIBase);
  EXPECT_EQ(FoundWindow_ANSIEvents, other->macWindow);
  InvalWindowRect_UiWindows(terminal->macWindow, GfxRect{0, 0, 10, 10});
  // Update of a window with an update procedure: drawn and consumed.
  for (int i = 0; i < 8 && updates == 0; ++i) Next();
  EXPECT_EQ(updates, 1);
  // An update handled by the procedure reports Consumed_ANSIBase and leaves the window's update
  // region empty.
  EXPECT_EQ(LastKeyCode_ANSIBase, Consumed_ANSIBase);
  GfxRegion pending;
  GetWindowUpdateRegion_UiWindows(terminal->macWindow, pending);
  EXPECT_TRUE(EmptyRgn_Gfx(pending));
  // Without one the loop gets the update, marked as the reader's own window.
  InvalWindowRect_UiWindows(other->macWindow, GfxRect{0, 0, 10, 10});
  r = NextDelivered(other);
  EXPECT_EQ(r.code, Update_ANSIBase);
  EXPECT_EQ(r.character, 1);
}

// Drives the window frame. A title-bar drag moves the content rectangle by the mouse offset and
// reports WindowMoved with windowChanged set. A grow drag far up-left stops at 84 by 32 and
// reports Consumed. A click released in the go-away region gives CloseBox, and the window stays
// the active one.
TEST_F(EventsTest, FrameClicksMoveGrowAndCloseTheWindow) {
  GfxRect before;
  GetWindowContentRect_UiWindows(terminal->macWindow, before);
  // Title bar: dragged 30 right and 20 down.
  const GfxPoint title = {int16_t(before.top - 10), int16_t(before.left + 50)};
  PostMouseDown_UiEvents(title.h, title.v, 0);
  PostMouseMove_UiEvents(int16_t(title.h + 30), int16_t(title.v + 20), 0);
  PostMouseUp_UiEvents(int16_t(title.h + 30), int16_t(title.v + 20), 0);
  Read r = NextDelivered();
  EXPECT_EQ(r.code, WindowMoved_ANSIBase);
  GfxRect moved;
  GetWindowContentRect_UiWindows(terminal->macWindow, moved);
  EXPECT_EQ(moved.left, before.left + 30);
  EXPECT_EQ(moved.top, before.top + 20);
  EXPECT_TRUE(terminal->windowChanged);
  Drain();
  // Grow box pulled far up-left: the window keeps 84 x 32; the terminal
  // window takes the new size itself.
  const GfxPoint grow = {int16_t(moved.bottom - 3), int16_t(moved.right - 3)};
  PostMouseDown_UiEvents(grow.h, grow.v, 0);
  PostMouseMove_UiEvents(int16_t(moved.left + 5), int16_t(moved.top + 5), 0);
  PostMouseUp_UiEvents(int16_t(moved.left + 5), int16_t(moved.top + 5), 0);
  r = NextDelivered();
  EXPECT_EQ(r.code, Consumed_ANSIBase);
  EXPECT_EQ(LastKeyCode_ANSIBase, Consumed_ANSIBase);
  GfxRect grown;
  GetWindowContentRect_UiWindows(terminal->macWindow, grown);
  EXPECT_EQ(grown.right - grown.left, 84);
  EXPECT_EQ(grown.bottom - grown.top, 32);
  Drain();
  // Close box: released inside it.
  const GfxPoint close = {int16_t(grown.top - 10), int16_t(grown.left + 10)};
  UiWindowRef hit = 0;
  // The point is first checked to lie in the close box, so a change in the frame layout fails here
  // and not in the event code.
  ASSERT_EQ(FindWindow_UiWindows(close, hit), InGoAway_UiWindows);
  PostClick_UiEvents(close.h, close.v, 0);
  r = NextDelivered();
  EXPECT_EQ(r.code, CloseBox_ANSIBase);
  EXPECT_EQ(ActiveWindow_ANSITerm(), terminal->macWindow);
}

// ReadAgain_ANSITerm puts back the last delivered event. Poll sees it, the next read gives the
// same code, character and shift modifier, and it comes only once.
TEST_F(EventsTest, AnEventReadAgainComesOnceMore) {
  PostKeyDown_UiEvents(0, 'x', ShiftKey_UiEvents);
  ASSERT_EQ(NextDelivered().character, 'x');
  ReadAgain_ANSITerm();
  EXPECT_TRUE(Poll_ANSITerm());
  const Read again = Next();
  EXPECT_TRUE(again.got);
  EXPECT_EQ(again.code, Character_ANSIBase);
  EXPECT_EQ(again.character, 'x');
  EXPECT_EQ(again.modifiers, Shift_ANSIBase);
  EXPECT_FALSE(Next().got);
}

// Poll reports a pending key without taking it, and Flush_ANSITerm discards it.
TEST_F(EventsTest, PollSeesWhatWouldBeDeliveredAndFlushDropsIt) {
  EXPECT_FALSE(Poll_ANSITerm());
  PostKeyDown_UiEvents(0, 'q', 0);
  EXPECT_TRUE(Poll_ANSITerm());
  Flush_ANSITerm();
  EXPECT_FALSE(Poll_ANSITerm());
  EXPECT_FALSE(Next().got);
  // A mouse-up is handled right there and reports nothing.
  PostMouseUp_UiEvents(10, 10, 0);
  EXPECT_FALSE(Poll_ANSITerm());
}

// A suspend (false) sets gInBackground_MacEnv and a resume (true) clears it; both reach the reader
// as SuspendResume_ANSIBase.
TEST_F(EventsTest, SuspendAndResumeSetTheBackgroundState) {
  PostSuspendResume_UiEvents(false);
  Read r = NextDelivered();
  EXPECT_EQ(r.code, SuspendResume_ANSIBase);
  EXPECT_TRUE(gInBackground_MacEnv);
  PostSuspendResume_UiEvents(true);
  r = NextDelivered();
  EXPECT_EQ(r.code, SuspendResume_ANSIBase);
  EXPECT_FALSE(gInBackground_MacEnv);
}

// KeyDown_ANSITerm reports the modifiers held now, taken from the key map. The two reads only
// drain the queued modifier key-downs.
TEST_F(EventsTest, ModifierKeysHeldAreReadFromTheKeyMap) {
  PostKeyDown_UiEvents(KeyShift_UiEvents, 0, ShiftKey_UiEvents);
  PostKeyDown_UiEvents(KeyOption_UiEvents, 0, ShiftKey_UiEvents | OptionKey_UiEvents);
  Next();
  Next();
  EXPECT_EQ(KeyDown_ANSITerm(), Shift_ANSIBase | Option_ANSIBase);
}

// With a null terminal, NextEvent_ANSITerm returns false and leaves its outputs alone, and
// Input_ANSITerm sets the code to 0. The posted key is still pending afterwards.
TEST_F(EventsTest, ANilTerminalReadsNothing) {
  EventKeyCode code = 7;
  char character = 'c';
  uint8_t modifiers = 3;
  PostKeyDown_UiEvents(0, 'q', 0);
  EXPECT_FALSE(NextEvent_ANSITerm(nullptr, code, character, modifiers));
  EXPECT_EQ(code, 7);
  Input_ANSITerm(nullptr, code, character);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(Poll_ANSITerm());
}

}  // namespace
