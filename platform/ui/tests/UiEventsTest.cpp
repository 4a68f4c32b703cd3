/*
 * Exercises the event layer's queue, click counting, key mapping, mouse and menu tracking, timers
 * and pointer handling against a virtual clock, so every timing result is deterministic. The
 * fixture turns the virtual clock on, removes any input backend, masks out key-ups and clears
 * queued input before each test, then restores those settings afterwards. Each test posts input
 * through the Post calls and pulls it back with GetNextEvent, EventAvail, WaitNextEvent or a
 * tracking call. It then checks event fields, order and side effects such as held keys, pointer
 * position and elapsed virtual time. Tests that install a pump backend or warp hook remove it
 * before ending, so the next test starts without it.
 */
#include "platform/ui/UiEvents.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/sys/SysClock.h"
#include "platform/ui/UiScreen.h"
#include "platform/ui/UiWindows.h"

namespace {

class UiEventsTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Virtual time starts at 1000.0 and moves only through Advance_SysClock or the event layer's
    // own waits, so click gaps and timer firings are exact.
    SetVirtual_SysClock(true, 1000.0);
    InstallBackend_UiEvents(InputBackend{nullptr});
    // Key-ups are left out of the mask here because the key-up test depends on them being withheld
    // by default.
    SetEventMask_UiEvents(EveryEvent_UiEvents & ~KeyUpMask_UiEvents);
    SetDoubleClickTime_UiEvents(DefaultDoubleClickTime_UiEvents);
    // Clearing input comes after the settings, so no event or click history from an earlier test
    // leaks into this one.
    ResetInput_UiEvents();
  }
  void TearDown() override {
    // Input is cleared while the clock is still virtual; the mask is restored before real time
    // resumes.
    ResetInput_UiEvents();
    SetEventMask_UiEvents(EveryEvent_UiEvents & ~KeyUpMask_UiEvents);
    SetVirtual_SysClock(false);
  }
};

// The result of GetNextEvent is dropped, so callers recognise "nothing matched" by what being
// NullEvent_UiEvents in the returned record.
EventRecord Next(uint16_t mask = EveryEvent_UiEvents) {
  EventRecord e{};
  GetNextEvent_UiEvents(mask, e);
  return e;
}

}  // namespace

TEST_F(UiEventsTest, ClicksCountOnlyWhenSoonAndNearInBothDirections) {
  struct Case {
    const char* name;
    double gap;  // seconds from the first release to the second press
    int16_t dh, dv;
    int16_t second;
  };
  const Case cases[] = {
      {"near and soon", 0.2, 3, 2, 2},
      {"offsets that cancel are still far", 0.2, 10, -10, 1},
      {"too far right", 0.2, 6, 0, 1},
      {"too far down", 0.2, 0, -6, 1},
      {"at the limit", 0.2, 5, 5, 2},
      {"too late", 0.6, 0, 0, 1},
  };
  for (const Case& c : cases) {
    ResetInput_UiEvents();
    // Five seconds of virtual time keep each case's first press from chaining onto the previous
    // case's click, whatever click history the reset keeps.
    Advance_SysClock(5.0);  // far from any earlier click
    ASSERT_TRUE(PostClick_UiEvents(100, 200, 0));
    Advance_SysClock(c.gap);
    ASSERT_TRUE(PostClick_UiEvents(int16_t(100 + c.dh), int16_t(200 + c.dv), 0));
    // Both halves of a click carry the same count, so the down and the up are each compared with
    // the expected value.
    EventRecord down1 = Next(), up1 = Next(), down2 = Next(), up2 = Next();
    EXPECT_EQ(down1.what, MouseDown_UiEvents) << c.name;
    EXPECT_EQ(down1.clickCount, 1) << c.name;
    EXPECT_EQ(up1.what, MouseUp_UiEvents) << c.name;
    EXPECT_EQ(up1.clickCount, 1) << c.name;
    EXPECT_EQ(down2.clickCount, c.second) << c.name;
    EXPECT_EQ(up2.clickCount, c.second) << c.name;
  }
}

// Five clicks 0.1 s apart at one point count 1, 2, 3, then wrap to 1, 2: the count resets after a
// triple.
TEST_F(UiEventsTest, AThirdClickIsATripleAndAFourthStartsAgain) {
  std::vector<int16_t> counts;
  for (int i = 0; i < 5; ++i) {
    PostClick_UiEvents(50, 60, 0);
    Advance_SysClock(0.1);
  }
  EventRecord e{};
  // With only mouse-downs in the mask, the loop takes each press in order and stops when none
  // remain; the ups stay queued.
  while (GetNextEvent_UiEvents(MDownMask_UiEvents, e))
    counts.push_back(e.clickCount);
  EXPECT_EQ(counts, (std::vector<int16_t>{1, 2, 3, 1, 2}));
}

TEST_F(UiEventsTest, KeysymsAndKeyNamesMapToMacKeyCodes) {
  struct Case {
    const char* name;  // NIL: look up by keysym
    uint32_t keysym;
    uint8_t code;
    char character;
  };
  const Case cases[] = {
      {nullptr, 0xFF0D, 36, 13},        // Return
      {nullptr, 0xFF8D, 76, 3},         // KP_Enter
      {nullptr, 0xFF08, 51, 8},         // BackSpace is the Mac's Delete
      {nullptr, 0xFFFF, 117, 127},      // Delete is forward delete
      {nullptr, 0xFF1B, 53, 27},        // Escape
      {nullptr, 0xFF63, 114, 5},        // Insert is Help
      {nullptr, 0xFF51, 123, 28},       // Left
      {nullptr, 0xFF52, 126, 30},       // Up
      {nullptr, 0xFFBE, 122, 16},       // F1
      {nullptr, 0xFFC2, 96, 16},        // F5
      {nullptr, 0xFFCC, 113, 16},       // F15
      {nullptr, 0xFFB7, 89, '7'},       // KP_7
      {nullptr, 0xFFB8, 91, '8'},       // KP_8
      {nullptr, 0x61, 0, 'a'},          // a
      {nullptr, 0x41, 0, 'a'},          // A: the key, unshifted
      {nullptr, 0x21, 18, '1'},         // exclam is shifted 1
      {nullptr, 0x3B, 41, ';'},
      {nullptr, 0xFFE3, 55, 0},         // Control_L: command
      {nullptr, 0xFFE9, 58, 0},         // Alt_L: option
      {nullptr, 0xFFEB, 59, 0},         // Super_L: control
      {nullptr, 0xFFE5, 57, 0},         // Caps_Lock
      {"Prior", 0, 116, 11},
      {"PageUp", 0, 116, 11},
      {"Keypad Enter", 0, 76, 3},
      {"kp_enter", 0, 76, 3},
      {"Left GUI", 0, 59, 0},
      {"Right Ctrl", 0, 55, 0},
      {"Backspace", 0, 51, 8},
      {"F10", 0, 109, 16},
      {"Q", 0, 12, 'q'},
      {"/", 0, 44, '/'},
      {"space", 0, 49, ' '},
  };
  // Sentinel values 0xEE and 0x7F make a lookup that reports success but writes nothing fail the
  // comparisons, except where a case expects those values.
  for (const Case& c : cases) {
    uint8_t code = 0xEE;
    char ch = 0x7F;
    // A case with a name is looked up by name and its keysym field is ignored; otherwise it is
    // looked up by keysym. Letters map to the unshifted key, so 'A' gives 'a' and exclam gives the
    // 1 key with '1'.
    const bool found = c.name ? MacKeyFromName_UiEvents(c.name, code, ch) : MacKeyFromKeysym_UiEvents(c.keysym, code, ch);
    const std::string label = c.name ? c.name : std::to_string(c.keysym);
    ASSERT_TRUE(found) << label;
    EXPECT_EQ(code, c.code) << label;
    EXPECT_EQ(ch, c.character) << label;
  }
  // Only the return value is checked below, so code and ch need no starting values.
  uint8_t code;
  char ch;
  EXPECT_FALSE(MacKeyFromKeysym_UiEvents(0x1008FF11, code, ch));  // a volume key
  EXPECT_FALSE(MacKeyFromName_UiEvents("Volume Up", code, ch));
  // An empty name is rejected like an unknown one.
  EXPECT_FALSE(MacKeyFromName_UiEvents("", code, ch));
}

TEST_F(UiEventsTest, LinuxModifiersAndTheCharactersTheyGive) {
  // The second, third and fourth flags map to command, option and control. The first and fifth
  // flags together give shift plus caps lock.
  EXPECT_EQ(ModifiersFromLinux_UiEvents(false, true, false, false, false), CmdKey_UiEvents);
  EXPECT_EQ(ModifiersFromLinux_UiEvents(false, false, true, false, false), OptionKey_UiEvents);
  EXPECT_EQ(ModifiersFromLinux_UiEvents(false, false, false, true, false), ControlKey_UiEvents);
  EXPECT_EQ(ModifiersFromLinux_UiEvents(true, false, false, false, true), ShiftKey_UiEvents | AlphaLock_UiEvents);

  struct Case {
    uint8_t code;
    uint16_t modifiers;
    char character;
  };
  // Shift and caps lock both capitalise letters, but only shift changes the 1 key to '!'. Control
  // turns 'a' into 1 yet leaves the 0 key as '0'. Command leaves the letter unchanged, and a
  // modifier key gives no character.
  const Case cases[] = {
      {0, 0, 'a'},
      {0, ShiftKey_UiEvents, 'A'},
      {0, AlphaLock_UiEvents, 'A'},
      {0, ControlKey_UiEvents, 1},           // control-A
      {0, CmdKey_UiEvents, 'a'},             // command keeps the letter
      {18, ShiftKey_UiEvents, '!'},
      {18, AlphaLock_UiEvents, '1'},         // caps lock leaves digits alone
      {29, ControlKey_UiEvents, '0'},        // control-0 stays a digit (F10 for the terminal)
      {36, 0, 13},
      {76, 0, 3},
      {KeyF5_UiEvents, 0, 16},
      {KeyRightArrow_UiEvents, 0, 29},
      {KeyCommand_UiEvents, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CharacterOfKey_UiEvents(c.code, c.modifiers), c.character) << int(c.code) << " " << c.modifiers;
}

TEST_F(UiEventsTest, KeyEventsCarryCodeCharacterAndModifiersAndTextIsTyped) {
  // Key events pack the key code into bits 8 to 15 of message and the character into the low byte.
  // Modifier flags sit in the upper byte of modifiers.
  ASSERT_TRUE(PostKeyDown_UiEvents(KeyF5_UiEvents, 16, CmdKey_UiEvents | ShiftKey_UiEvents));
  EventRecord e = Next();
  EXPECT_EQ(e.what, KeyDown_UiEvents);
  EXPECT_EQ((e.message & KeyCodeMask_UiEvents) >> 8, KeyF5_UiEvents);
  EXPECT_EQ(e.message & CharCodeMask_UiEvents, 16u);
  EXPECT_EQ(e.modifiers & 0xFF00, CmdKey_UiEvents | ShiftKey_UiEvents);
  // BtnState is set when the button is up, the reverse of the other modifier bits.
  EXPECT_EQ(e.modifiers & BtnState_UiEvents, BtnState_UiEvents);  // the button is up

  // Each typed character becomes the key-down of its key. Shift is added for capitals and shifted
  // punctuation, and a byte with no key, 0xB5 here, gets KeyOther_UiEvents with the byte kept as
  // its character.
  ASSERT_TRUE(PostText_UiEvents(std::string("Ab!\r") + char(0xB5)));
  struct Typed {
    uint8_t code;
    char ch;
    uint16_t modifiers;
  };
  const Typed typed[] = {{0, 'A', ShiftKey_UiEvents}, {11, 'b', 0}, {18, '!', ShiftKey_UiEvents},
                         {36, 13, 0},                 {KeyOther_UiEvents, char(0xB5), 0}};
  for (const Typed& t : typed) {
    e = Next();
    ASSERT_EQ(e.what, KeyDown_UiEvents);
    EXPECT_EQ((e.message >> 8) & 0xFF, t.code);
    EXPECT_EQ(char(e.message & 0xFF), t.ch);
    EXPECT_EQ(e.modifiers & 0xFF00, t.modifiers);
  }
  // Text posts a key-up for each key, but the fixture's mask discards them, so only the five
  // key-downs arrive.
  EXPECT_FALSE(GetNextEvent_UiEvents(EveryEvent_UiEvents, e));  // the key-ups are not kept
  EXPECT_EQ(e.what, NullEvent_UiEvents);
}

TEST_F(UiEventsTest, KeyUpsAreNotDeliveredByDefaultButReleaseTheKeys) {
  uint8_t keys[16];
  // Key states form a 128-bit map, one bit per key code. Code 55, for example, is bit 7 of byte 6.
  auto held = [&keys](uint8_t code) { return (keys[code / 8] >> (code % 8)) & 1; };
  // A command modifier on the key-down marks the command key as held along with the letter.
  PostKeyDown_UiEvents(0, 'a', CmdKey_UiEvents);
  EventRecord e = Next();
  GetKeys_UiEvents(keys);
  EXPECT_TRUE(held(0));
  EXPECT_TRUE(held(KeyCommand_UiEvents));
  // This key-up carries no modifiers and releases both keys, although the default mask never
  // delivers the event itself.
  PostKeyUp_UiEvents(0, 'a', 0);
  EXPECT_FALSE(GetNextEvent_UiEvents(EveryEvent_UiEvents, e));
  GetKeys_UiEvents(keys);
  EXPECT_FALSE(held(0));
  EXPECT_FALSE(held(KeyCommand_UiEvents));

  // Once key-ups are in the event mask they are queued and delivered like any other event.
  SetEventMask_UiEvents(EveryEvent_UiEvents);
  PostKeyUp_UiEvents(1, 's', 0);
  e = Next();
  EXPECT_EQ(e.what, KeyUp_UiEvents);
}

TEST_F(UiEventsTest, EventsOutsideTheMaskStayQueuedAndEventAvailLeavesThem) {
  PostMouseDown_UiEvents(10, 30, 0);
  PostKey_UiEvents(0, 'a', 0);
  PostMenuChoice_UiEvents(130, 4);

  EventRecord e{};
  // A masked read takes the first matching event and leaves earlier non-matching ones in place.
  // EventAvail only peeks, so the mouse-down and menu choice are still there for the later Next
  // calls.
  ASSERT_TRUE(GetNextEvent_UiEvents(KeyDownMask_UiEvents, e));
  EXPECT_EQ(e.what, KeyDown_UiEvents);
  ASSERT_TRUE(EventAvail_UiEvents(EveryEvent_UiEvents, e));
  EXPECT_EQ(e.what, MouseDown_UiEvents);
  ASSERT_TRUE(EventAvail_UiEvents(MenuChoiceMask_UiEvents, e));
  EXPECT_EQ(MenuOfChoice_UiEvents(e), 130);
  EXPECT_EQ(ItemOfChoice_UiEvents(e), 4);
  EXPECT_EQ(Next().what, MouseDown_UiEvents);
  EXPECT_EQ(Next().what, MenuChoiceEvt_UiEvents);
  EXPECT_FALSE(EventAvail_UiEvents(EveryEvent_UiEvents, e));

  PostKey_UiEvents(0, 'a', 0);
  PostMouseDown_UiEvents(1, 30, 0);
  PostKey_UiEvents(1, 's', 0);
  // Flushing removes key-downs only until it reaches an event in the stop mask, here a mouse-down.
  // The key posted after that mouse-down survives.
  FlushEvents_UiEvents(KeyDownMask_UiEvents, MDownMask_UiEvents);
  EXPECT_EQ(Next().what, MouseDown_UiEvents);  // the first key is gone, flushing stopped here
  EXPECT_EQ(Next().what, KeyDown_UiEvents);
}

TEST_F(UiEventsTest, ActivateEventsComeFirstAndUpdatesLast) {
  PostKey_UiEvents(0, 'a', 0);
  GfxRect r;
  SetRect_Gfx(r, 100, 100, 300, 200);
  const UiWindowRef w = NewCWindow_UiWindows(r, "First", true, DocumentProc_UiWindows, InFront_UiWindows, true,
                                              nullptr);
  ASSERT_NE(w, 0);
  // The activate event is delivered ahead of the key that was queued before the window existed.
  EventRecord e = Next();
  EXPECT_EQ(e.what, ActivateEvt_UiEvents);
  EXPECT_EQ(EventWindow_UiEvents(e), w);
  EXPECT_EQ(e.modifiers & ActiveFlag_UiEvents, ActiveFlag_UiEvents);
  EXPECT_EQ(Next().what, KeyDown_UiEvents);
  // The update arrives only after the queued key, behind every other event.
  e = Next();
  EXPECT_EQ(e.what, UpdateEvt_UiEvents);
  EXPECT_EQ(EventWindow_UiEvents(e), w);
  // An update keeps coming until the window is redrawn.
  EXPECT_EQ(Next().what, UpdateEvt_UiEvents);
  // Begin and End mark the window as redrawn, which stops the repeating update.
  BeginUpdate_UiWindows(w);
  EndUpdate_UiWindows(w);
  EXPECT_EQ(Next().what, NullEvent_UiEvents);
  DisposeWindow_UiWindows(w);
}

TEST_F(UiEventsTest, HighLevelMenuAndWindowEvents) {
  PostQuit_UiEvents();
  PostOpenDocuments_UiEvents({"/data/a b.dat", "/data/c.dat"});
  GfxRect r;
  SetRect_Gfx(r, 10, 40, 110, 140);
  const UiWindowRef w = NewCWindow_UiWindows(r, "W", false, DocumentProc_UiWindows, InFront_UiWindows, true,
                                              nullptr);
  const UiWindowRef gone = NewCWindow_UiWindows(r, "Gone", false, DocumentProc_UiWindows, InFront_UiWindows, true,
                                                 nullptr);
  PostWindowEvent_UiEvents(CloseRequest_UiEvents, gone);
  PostWindowEvent_UiEvents(CloseRequest_UiEvents, w);
  // Disposing a window drops any pending request aimed at it.
  DisposeWindow_UiWindows(gone);

  EventRecord e{};
  ASSERT_TRUE(GetNextEvent_UiEvents(HighLevelEventMask_UiEvents, e));
  EXPECT_EQ(e.what, HighLevelEvent_UiEvents);
  // A high-level event carries its class in message, and the event ID is read separately. For an
  // open, the paths are kept apart from the event and returned intact, spaces included.
  EXPECT_EQ(e.message, CoreEventClass_UiEvents);
  EXPECT_EQ(HighLevelEventID_UiEvents(e), QuitApplication_UiEvents);
  ASSERT_TRUE(GetNextEvent_UiEvents(HighLevelEventMask_UiEvents, e));
  EXPECT_EQ(HighLevelEventID_UiEvents(e), OpenDocuments_UiEvents);
  EXPECT_EQ(OpenDocumentsPaths_UiEvents(), (std::vector<std::string>{"/data/a b.dat", "/data/c.dat"}));

  // The request for the window that is gone went with it.
  ASSERT_TRUE(GetNextEvent_UiEvents(WindowMask_UiEvents, e));
  EXPECT_EQ(EventWindow_UiEvents(e), w);
  EXPECT_EQ(WindowAction_UiEvents(e), CloseRequest_UiEvents);
  EXPECT_FALSE(GetNextEvent_UiEvents(WindowMask_UiEvents, e));
  DisposeWindow_UiWindows(w);
}

TEST_F(UiEventsTest, WaitingPassesVirtualTimeAndRunsTimers) {
  struct Counter {
    std::vector<double> at;
  } counter;
  auto proc = [](int32_t, void* data) { static_cast<Counter*>(data)->at.push_back(Now_SysClock()); };
  const double start = Now_SysClock();
  // The first firing comes after 0.1 s, then every 0.05 s.
  const int32_t timer = InstallEventLoopTimer_UiEvents(0.1, 0.05, proc, &counter);
  ASSERT_NE(timer, 0);
  EventRecord e{};
  // With nothing queued, a 30-tick wait runs the whole timeout: 30 / 60.1667 is about 0.4986 s.
  // Firings at 0.10, 0.15 and so on through 0.45 fit, while 0.50 falls past the end.
  EXPECT_FALSE(WaitNextEvent_UiEvents(EveryEvent_UiEvents, e, 30, nullptr));
  EXPECT_EQ(e.what, NullEvent_UiEvents);
  EXPECT_NEAR(Now_SysClock() - start, 30 / 60.1667, 1e-6);
  // 0.1, 0.15, ..., 0.45 s: eight ticks within the half second.
  ASSERT_EQ(counter.at.size(), 8u);
  EXPECT_NEAR(counter.at[0] - start, 0.1, 1e-9);
  EXPECT_NEAR(counter.at[7] - start, 0.45, 1e-9);

  RemoveEventLoopTimer_UiEvents(timer);
  // After removal, a further half-second wait fires the timer no more.
  WaitNextEvent_UiEvents(EveryEvent_UiEvents, e, 30, nullptr);
  EXPECT_EQ(counter.at.size(), 8u);

  // An event that is there ends the wait at once.
  PostKey_UiEvents(0, 'a', 0);
  const double before = Now_SysClock();
  // An event already queued returns at once, so virtual time does not move.
  EXPECT_TRUE(WaitNextEvent_UiEvents(EveryEvent_UiEvents, e, 600, nullptr));
  EXPECT_EQ(Now_SysClock(), before);
}

TEST_F(UiEventsTest, ATimerIsNotRunInsideATimer) {
  struct Nest {
    int calls = 0;
    int maxDepth = 0;
    int depth = 0;
  } nest;
  auto proc = [](int32_t, void* data) {
    Nest& n = *static_cast<Nest*>(data);
    ++n.calls;
    n.maxDepth = std::max(n.maxDepth, ++n.depth);
    EventRecord e{};
    // The nested wait advances about 0.0997 s, nearly ten intervals, yet the timer is not entered
    // again and RunTimers fires it only once.
    WaitNextEvent_UiEvents(EveryEvent_UiEvents, e, 6, nullptr);  // waits, but runs no timer
    --n.depth;
  };
  const int32_t timer = InstallEventLoopTimer_UiEvents(0.0, 0.01, proc, &nest);
  RunTimers_UiEvents();
  EXPECT_EQ(nest.calls, 1);
  EXPECT_EQ(nest.maxDepth, 1);
  RemoveEventLoopTimer_UiEvents(timer);
  // A timer with no procedure is refused with 0.
  EXPECT_EQ(InstallEventLoopTimer_UiEvents(0.1, 0.1, nullptr, nullptr), 0);
}

TEST_F(UiEventsTest, TrackingFollowsEachMovementUntilTheRelease) {
  PostMouseDown_UiEvents(10, 50, 0);
  PostMouseMove_UiEvents(12, 53, 0);
  PostKey_UiEvents(0, 'a', 0);  // stays for the program
  PostMouseMove_UiEvents(20, 60, ShiftKey_UiEvents);
  PostMouseUp_UiEvents(21, 61, 0);
  EXPECT_EQ(Next(MDownMask_UiEvents).what, MouseDown_UiEvents);
  // The button reads as up because its release is already in the queue.
  EXPECT_TRUE(Button_UiEvents() == false);  // its release is already queued

  GfxPoint p{};
  uint16_t modifiers = 0;
  // Tracking consumes the moves and the release in order and skips the key, which stays queued.
  // The point and modifiers come from each consumed event, so the shift of the second move shows
  // up.
  EXPECT_EQ(TrackMouseLocation_UiEvents(p, modifiers, 0), TrackingMouseDragged_UiEvents);
  EXPECT_EQ(p.h, 12);
  EXPECT_EQ(p.v, 53);
  EXPECT_EQ(TrackMouseLocation_UiEvents(p, modifiers, 0), TrackingMouseDragged_UiEvents);
  EXPECT_EQ(p.h, 20);
  EXPECT_EQ(modifiers & ShiftKey_UiEvents, ShiftKey_UiEvents);
  EXPECT_EQ(TrackMouseLocation_UiEvents(p, modifiers, 0), TrackingMouseUp_UiEvents);
  EXPECT_EQ(p.h, 21);
  EXPECT_EQ(p.v, 61);
  EXPECT_EQ(Next().what, KeyDown_UiEvents);

  // Esc cancels; with nothing more queued tracking ends as a release.
  PostMouseDown_UiEvents(5, 5, 0);
  PostKey_UiEvents(KeyEscape_UiEvents, 27, 0);
  // Esc is seen before any release and reports a cancel. The next call finds no more input and
  // ends as a release with the button up.
  EXPECT_EQ(TrackMouseLocation_UiEvents(p, modifiers, 0), TrackingUserCancelled_UiEvents);
  EXPECT_EQ(TrackMouseLocation_UiEvents(p, modifiers, 0), TrackingMouseUp_UiEvents);
  EXPECT_FALSE(Button_UiEvents());
}

// An open menu takes the wheel and its keys in the order they came; mouse
// tracking elsewhere leaves those keys for the program, and nobody but a menu
// ever gets the wheel.
TEST_F(UiEventsTest, AMenuTakesTheWheelAndItsKeysInOrder) {
  PostMouseDown_UiEvents(10, 50, 0);
  PostMouseWheel_UiEvents(10, 50, 2, 0);
  PostMouseMove_UiEvents(12, 53, 0);
  PostKey_UiEvents(0, 'a', 0);  // not a menu's key: stays for the program
  PostKey_UiEvents(KeyDownArrow_UiEvents, 31, 0);
  PostMouseWheel_UiEvents(12, 53, -1, 0);
  PostKey_UiEvents(KeyReturn_UiEvents, 13, 0);
  EXPECT_EQ(Next(MDownMask_UiEvents).what, MouseDown_UiEvents);
  GfxPoint p{};
  uint16_t modifiers = 0;
  int32_t detail = 0;
  struct Step {
    int16_t what;
    int32_t detail;
  };
  // Wheel steps report their delta as the detail, and key steps report code shifted left 8 bits
  // ORed with the character. The 'a' is not a menu key and is skipped.
  const Step steps[] = {
      {TrackingWheel_UiEvents, 2},
      {TrackingMouseDragged_UiEvents, 0},
      {TrackingKey_UiEvents, (KeyDownArrow_UiEvents << 8) | 31},
      {TrackingWheel_UiEvents, -1},
      {TrackingKey_UiEvents, (KeyReturn_UiEvents << 8) | 13},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(TrackMenuInput_UiEvents(p, modifiers, 0, detail), s.what);
    EXPECT_EQ(detail, s.detail);
  }
  // The point is left at the last consumed move, (12, 53).
  EXPECT_EQ(p.h, 12);
  EXPECT_EQ(Next().what, KeyDown_UiEvents);  // the 'a'
  EventRecord left{};
  // Every menu key and wheel event was consumed, so only the 'a' was left.
  EXPECT_FALSE(EventAvail_UiEvents(EveryEvent_UiEvents, left));

  // Outside a menu: the arrow stays queued for the program, the wheel is
  // neither delivered nor kept.
  PostMouseDown_UiEvents(10, 50, 0);
  PostMouseWheel_UiEvents(10, 50, 1, 0);
  PostKey_UiEvents(KeyUpArrow_UiEvents, 30, 0);
  PostMouseUp_UiEvents(10, 50, 0);
  EXPECT_EQ(Next(MDownMask_UiEvents).what, MouseDown_UiEvents);
  // Plain tracking drops the wheel and leaves the arrow key queued.
  EXPECT_EQ(TrackMouseLocation_UiEvents(p, modifiers, 0), TrackingMouseUp_UiEvents);
  EXPECT_EQ(Next().what, KeyDown_UiEvents);
  EXPECT_EQ(Next().what, NullEvent_UiEvents);
  // With the button up and the queue empty, menu tracking also ends as a release.
  EXPECT_EQ(TrackMenuInput_UiEvents(p, modifiers, 0, detail), TrackingMouseUp_UiEvents);
}

TEST_F(UiEventsTest, StillDownStepsThroughTheMovementsAndEnds) {
  PostMouseDown_UiEvents(0, 100, 0);
  PostMouseMove_UiEvents(1, 100, 0);
  PostMouseMove_UiEvents(2, 100, 0);
  EXPECT_EQ(Next().what, MouseDown_UiEvents);
  std::vector<int16_t> seen;
  int guard = 0;
  // StillDown stays true once per queued move, placing the pointer at that move, then turns false
  // when the moves run out. The guard caps the loop at nine passes if it never ends.
  while (StillDown_UiEvents() && ++guard < 10) {
    GfxPoint p;
    GetGlobalMouse_UiEvents(p);
    seen.push_back(p.h);
  }
  EXPECT_EQ(seen, (std::vector<int16_t>{1, 2}));
  EXPECT_FALSE(Button_UiEvents());

  // A queued release ends it; WaitMouseUp takes the release away.
  PostMouseDown_UiEvents(0, 100, 0);
  PostMouseUp_UiEvents(0, 100, 0);
  PostKey_UiEvents(0, 'a', 0);
  EXPECT_EQ(Next().what, MouseDown_UiEvents);
  // A queued release makes StillDown false without removing it. WaitMouseUp then removes that
  // release, so the key comes next.
  EXPECT_FALSE(StillDown_UiEvents());
  EXPECT_FALSE(WaitMouseUp_UiEvents());
  EXPECT_EQ(Next().what, KeyDown_UiEvents);
}

TEST_F(UiEventsTest, PointerMovementsReachOnlyAWaitWithAMouseRegion) {
  GfxRegion inside;
  SetRectRgn_Gfx(inside, 0, 0, 100, 100);
  PostMouseMove_UiEvents(50, 50, 0);
  PostMouseMove_UiEvents(150, 50, 0);
  EventRecord e{};
  // A wait with a region turns a move that leaves the region into a mouse-moved OS event. The
  // message kind is in the top byte of message, and where holds the point outside the region, h =
  // 150.
  ASSERT_TRUE(WaitNextEvent_UiEvents(EveryEvent_UiEvents, e, 0, &inside));
  EXPECT_EQ(e.what, OsEvt_UiEvents);
  EXPECT_EQ(e.message >> 24, MouseMovedMessage_UiEvents);
  EXPECT_EQ(e.where.h, 150);

  PostMouseMove_UiEvents(300, 40, 0);
  // Without a region, moves are not delivered, yet they are consumed, and the null event reports
  // the latest pointer.
  EXPECT_FALSE(GetNextEvent_UiEvents(EveryEvent_UiEvents, e));
  EXPECT_EQ(e.where.h, 300);  // taken along: the null event has the pointer
  EXPECT_EQ(e.where.v, 40);

  PostSuspendResume_UiEvents(true);
  ASSERT_TRUE(GetNextEvent_UiEvents(OsMask_UiEvents, e));
  EXPECT_EQ(e.message >> 24, SuspendResumeMessage_UiEvents);
  // Posting with true sets the resume flag in the message.
  EXPECT_EQ(e.message & ResumeFlag_UiEvents, ResumeFlag_UiEvents);
}

TEST_F(UiEventsTest, AFullQueueRefusesInputAndIdleTimeCounts) {
  // Filling the queue to its capacity with moves succeeds, and any post after that is refused
  // until the reset empties it.
  for (int32_t i = 0; i < QueueCapacity_UiEvents; ++i)
    ASSERT_TRUE(PostMouseMove_UiEvents(int16_t(i % 100), 30, 0));
  EXPECT_FALSE(PostKey_UiEvents(0, 'a', 0));
  ResetInput_UiEvents();
  EXPECT_TRUE(PostKeyDown_UiEvents(0, 'a', 0));
  Advance_SysClock(12.5);
  // Idle time counts from the last posted input: 12.5 s after the key-down gives 12.5.
  EXPECT_DOUBLE_EQ(IdleTime_UiEvents(), 12.5);
}

TEST_F(UiEventsTest, ABackendIsPumpedForInputWhileWaiting) {
  static int pumps = 0;
  pumps = 0;
  // The lambda captures nothing, so it can convert to the backend's plain function pointer; the
  // counter is static for that reason.
  auto pump = [](double) {
    if (++pumps == 3)
      PostKey_UiEvents(0, 'z', 0);
    else
      Advance_SysClock(0.01);  // the display waited a little
  };
  InstallBackend_UiEvents(InputBackend{pump});
  EventRecord e{};
  // The wait calls the pump repeatedly. The first two calls only advance 0.02 s, well under 60
  // ticks, and the third posts 'z', which ends the wait.
  ASSERT_TRUE(WaitNextEvent_UiEvents(EveryEvent_UiEvents, e, 60, nullptr));
  EXPECT_EQ(char(e.message & 0xFF), 'z');
  EXPECT_EQ(pumps, 3);
  InstallBackend_UiEvents(InputBackend{nullptr});
}

// The pointer is read from the display's last look when that look was within
// the tick: the main loop's wait has just looked, and the notebook asks for
// the pointer on every pass. A second read, or one after a tick, looks again.
TEST_F(UiEventsTest, APointerReadRightAfterALookAsksTheDisplayNoMore) {
  static int pumps = 0;
  pumps = 0;
  auto pump = [](double) {
    ++pumps;
    PostMouseMove_UiEvents(int16_t(10 * pumps), int16_t(10 * pumps), 0);
  };
  InstallBackend_UiEvents(InputBackend{pump});
  EventRecord e{};
  GfxPoint global{0, 0};
  // This look calls the pump once, moving the pointer to (10, 10). The read just after it uses
  // that result instead of asking again.
  EventAvail_UiEvents(0, e);  // the main loop's look
  GetGlobalMouse_UiEvents(global);
  EXPECT_EQ(pumps, 1);
  EXPECT_EQ(global.h, 10);
  // A second read within the same tick calls the pump again and sees (20, 20).
  GetGlobalMouse_UiEvents(global);
  EXPECT_EQ(pumps, 2);
  EXPECT_EQ(global.h, 20);
  EventAvail_UiEvents(0, e);
  // The look calls the pump a third time. Advancing 1/30 s is more than one tick, so the next read
  // calls it a fourth time and gets 40.
  Advance_SysClock(1.0 / 30.0);
  GetGlobalMouse_UiEvents(global);
  EXPECT_EQ(pumps, 4);
  EXPECT_EQ(global.h, 40);
  InstallBackend_UiEvents(InputBackend{nullptr});
}

namespace {
// The value (-1, -1) shows that the warp hook was never called.
GfxPoint warpedTo{-1, -1};
void RecordWarp(GfxPoint global) { warpedTo = global; }
}  // namespace

TEST_F(UiEventsTest, AWarpMovesThePointerTheProgramReadsAndTheDisplays) {
  warpedTo = GfxPoint{-1, -1};
  SetPointerWarp_UiEvents(nullptr);
  PostMouseMove_UiEvents(10, 20, 0);
  Next();
  // The brace order of GfxPoint puts v first, as the checks show, so this warps to h = 400, v =
  // 300. The program's pointer and the screen's pointer both move even with no hook set.
  WarpPointer_UiEvents(GfxPoint{300, 400});
  GfxPoint global{0, 0};
  GetGlobalMouse_UiEvents(global);
  EXPECT_EQ(global.v, 300);
  EXPECT_EQ(global.h, 400);
  EXPECT_EQ(Pointer_UiScreen().h, 400);
  EXPECT_EQ(warpedTo.h, -1);  // no display pointer of its own

  SetPointerWarp_UiEvents(RecordWarp);
  // The hook receives the warped global point, and it is cleared again before the checks.
  WarpPointer_UiEvents(GfxPoint{5, 6});
  SetPointerWarp_UiEvents(nullptr);
  EXPECT_EQ(warpedTo.v, 5);
  EXPECT_EQ(warpedTo.h, 6);
  EventRecord e{};
  // No event is queued, and the null event's where reflects the warp.
  EXPECT_FALSE(GetNextEvent_UiEvents(EveryEvent_UiEvents, e));
  EXPECT_EQ(e.where.h, 6);  // the next event sees the pointer where it went
}
