/*
 * Checks how Translate_DisplaySdl turns SDL keyboard, text, mouse, wheel, window and quit events
 * into the records GetNextEvent_UiEvents hands out: Mac key codes, characters in the program's
 * character set and modifier bits. Small builders make the SDL_Event values, and Drain empties the
 * queue after each input. The fixture runs on a virtual clock and opens the event mask to
 * everything before each test; only one case starts SDL's own event queue, and it stops it again
 * itself.
 */
#include "platform/display/DisplaySdl.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sys/SysClock.h"
#include "platform/ui/UiEvents.h"

// SDL's input as the program receives it: SDL events made here go through the
// backend's translation into the event queue, no window needed.

namespace {

// Sets both the scancode and the keycode, since the cases check that the key code follows the
// key's position (scancode) while the character follows the layout (keycode); state follows the
// type and repeat marks an auto-repeated key down.
SDL_Event Key(uint32_t type, SDL_Scancode scancode, SDL_Keycode sym, uint16_t mod, bool repeat = false) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.scancode = scancode;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  e.key.repeat = repeat ? 1 : 0;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  return e;
}

// SDL_strlcpy cuts the text to SDL's fixed buffer and always ends it with a NUL, so the malformed
// one-byte case arrives exactly as written.
SDL_Event Text(const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
  return e;
}

// Only button events; x and y are window pixels, which the tests expect to come out unchanged as
// global coordinates.
SDL_Event Mouse(uint32_t type, uint8_t button, int32_t x, int32_t y) {
  SDL_Event e{};
  e.type = type;
  e.button.button = button;
  e.button.x = x;
  e.button.y = y;
  return e;
}

// What is the window event's sub-type, such as focus lost or gained.
SDL_Event Window(uint8_t what) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = what;
  return e;
}

// Takes every kind of event, so anything posted by mistake shows up in the count.
std::vector<EventRecord> Drain() {
  std::vector<EventRecord> events;
  EventRecord e{};
  while (GetNextEvent_UiEvents(EveryEvent_UiEvents, e)) events.push_back(e);
  return events;
}

class DisplaySdlTest : public ::testing::Test {
 protected:
  // The virtual clock keeps event times independent of the real one; the mask lets key ups
  // through, and TearDown sets it back to every event except key up.
  void SetUp() override {
    SetVirtual_SysClock(true, 1000.0);
    ResetInput_UiEvents();
    SetEventMask_UiEvents(EveryEvent_UiEvents);
    // Whatever an earlier test left held is let go.
    Translate_DisplaySdl(Window(SDL_WINDOWEVENT_FOCUS_LOST));
    Drain();
  }
  void TearDown() override {
    ResetInput_UiEvents();
    Drain();
    SetEventMask_UiEvents(EveryEvent_UiEvents & ~KeyUpMask_UiEvents);
    SetVirtual_SysClock(false);
  }
};

}  // namespace

TEST_F(DisplaySdlTest, KeysBecomeMacKeyEvents) {
  struct Case {
    const char* what;
    std::vector<SDL_Event> input;
    uint16_t eventWhat;
    uint8_t keyCode;
    uint8_t character;
    uint16_t modifiers;
  };
  // A key with a typed character waits for its SDL text before it posts, so each case still makes
  // one event; keys with Ctrl (command) or no printable character post at once. The expected
  // characters give, for example, 3 for keypad enter, 28 to 30 for the arrows and 16 for every
  // function key.
  const Case cases[] = {
      {"a letter types through its text",
       {Key(SDL_KEYDOWN, SDL_SCANCODE_A, 'a', 0), Text("a")}, KeyDown_UiEvents, 0, 'a', 0},
      {"shifted", {Key(SDL_KEYDOWN, SDL_SCANCODE_A, 'a', KMOD_LSHIFT), Text("A")},
       KeyDown_UiEvents, 0, 'A', ShiftKey_UiEvents},
      {"caps lock", {Key(SDL_KEYDOWN, SDL_SCANCODE_S, 's', KMOD_CAPS), Text("S")},
       KeyDown_UiEvents, 1, 'S', AlphaLock_UiEvents},
      {"Alt is option", {Key(SDL_KEYDOWN, SDL_SCANCODE_M, 'm', KMOD_LALT), Text("m")},
       KeyDown_UiEvents, 46, 'm', OptionKey_UiEvents},
      {"Ctrl is command, no text needed", {Key(SDL_KEYDOWN, SDL_SCANCODE_Z, 'z', KMOD_LCTRL)},
       KeyDown_UiEvents, 6, 'z', CmdKey_UiEvents},
      {"command with shift", {Key(SDL_KEYDOWN, SDL_SCANCODE_Z, 'z', KMOD_RCTRL | KMOD_LSHIFT)},
       KeyDown_UiEvents, 6, 'Z', CmdKey_UiEvents | ShiftKey_UiEvents},
      {"command letter of the keyboard's layout", {Key(SDL_KEYDOWN, SDL_SCANCODE_Y, 'z', KMOD_LCTRL)},
       KeyDown_UiEvents, 16, 'z', CmdKey_UiEvents},
      {"command with a digit", {Key(SDL_KEYDOWN, SDL_SCANCODE_1, '1', KMOD_LCTRL)},
       KeyDown_UiEvents, 18, '1', CmdKey_UiEvents},
      {"Super is control", {Key(SDL_KEYDOWN, SDL_SCANCODE_C, 'c', KMOD_LGUI)},
       KeyDown_UiEvents, 8, 0x03, ControlKey_UiEvents},
      {"return", {Key(SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN, 0)}, KeyDown_UiEvents, 36, 13, 0},
      {"keypad enter", {Key(SDL_KEYDOWN, SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 0)}, KeyDown_UiEvents, 76, 3, 0},
      {"tab", {Key(SDL_KEYDOWN, SDL_SCANCODE_TAB, SDLK_TAB, 0)}, KeyDown_UiEvents, 48, 9, 0},
      {"escape", {Key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0)}, KeyDown_UiEvents, 53, 27, 0},
      {"backspace", {Key(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 0)}, KeyDown_UiEvents, 51, 8, 0},
      {"forward delete", {Key(SDL_KEYDOWN, SDL_SCANCODE_DELETE, SDLK_DELETE, 0)}, KeyDown_UiEvents, 117, 127, 0},
      {"left arrow", {Key(SDL_KEYDOWN, SDL_SCANCODE_LEFT, SDLK_LEFT, 0)}, KeyDown_UiEvents, 123, 28, 0},
      {"up arrow with shift", {Key(SDL_KEYDOWN, SDL_SCANCODE_UP, SDLK_UP, KMOD_LSHIFT)},
       KeyDown_UiEvents, 126, 30, ShiftKey_UiEvents},
      {"home", {Key(SDL_KEYDOWN, SDL_SCANCODE_HOME, SDLK_HOME, 0)}, KeyDown_UiEvents, 115, 1, 0},
      {"page down", {Key(SDL_KEYDOWN, SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, 0)}, KeyDown_UiEvents, 121, 12, 0},
      {"F5", {Key(SDL_KEYDOWN, SDL_SCANCODE_F5, SDLK_F5, 0)}, KeyDown_UiEvents, 96, 16, 0},
      {"F15", {Key(SDL_KEYDOWN, SDL_SCANCODE_F15, SDLK_F15, 0)}, KeyDown_UiEvents, 113, 16, 0},
      {"keypad digit types", {Key(SDL_KEYDOWN, SDL_SCANCODE_KP_7, SDLK_KP_7, 0), Text("7")},
       KeyDown_UiEvents, 89, '7', 0},
      {"held key repeats", {Key(SDL_KEYDOWN, SDL_SCANCODE_B, 'b', 0, true), Text("b")}, AutoKey_UiEvents, 11, 'b', 0},
      {"repeated return", {Key(SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN, 0, true)}, AutoKey_UiEvents, 36, 13, 0},
      {"text in the program's characters", {Key(SDL_KEYDOWN, SDL_SCANCODE_M, 'm', KMOD_LALT), Text("\xC2\xB5")},
       KeyDown_UiEvents, 46, 0xB5, OptionKey_UiEvents},
      {"text without a key (an input method)", {Text("\xCE\xA9")}, KeyDown_UiEvents, KeyOther_UiEvents, 0xBD, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const SDL_Event& e : c.input) Translate_DisplaySdl(e);
    const std::vector<EventRecord> events = Drain();
    // Exactly one event: a key down and the text that follows it are merged, never posted twice.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].what, c.eventWhat);
    // The key code sits in bits 8 to 15 of the message and the character in the low byte; only the
    // modifiers' high byte is compared.
    EXPECT_EQ((events[0].message & KeyCodeMask_UiEvents) >> 8, c.keyCode);
    EXPECT_EQ(events[0].message & CharCodeMask_UiEvents, c.character);
    EXPECT_EQ(events[0].modifiers & 0xFF00, c.modifiers);
    // Held keys are let go between cases so the next case starts with no key down.
    ResetInput_UiEvents();
  }
}

TEST_F(DisplaySdlTest, KeysThatTypeNothingPostNothing) {
  struct Case {
    const char* what;
    std::vector<SDL_Event> input;
  };
  const Case cases[] = {
      {"a modifier key on its own", {Key(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT),
                                     Key(SDL_KEYDOWN, SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_LCTRL),
                                     Key(SDL_KEYDOWN, SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, KMOD_CAPS)}},
      {"a dead key whose text never comes", {Key(SDL_KEYDOWN, SDL_SCANCODE_EQUALS, '=', 0)}},
      {"a character the program's character set lacks", {Text("\xE2\x86\x92")}},
      {"a malformed text", {Text("\xC3")}},
      {"the middle button", {Mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 5, 5)}},
  };
  // Translate_DisplaySdl's return is summed over the inputs: each of these must post nothing and
  // leave the queue empty.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t posted = 0;
    for (const SDL_Event& e : c.input) posted += Translate_DisplaySdl(e);
    EXPECT_EQ(posted, 0);
    EXPECT_TRUE(Drain().empty());
  }
  // A pending key is forgotten by the next pass, so later text is not taken for it.
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
  SDL_Event dead = Key(SDL_KEYDOWN, SDL_SCANCODE_EQUALS, '=', 0);
  SDL_PushEvent(&dead);
  // The dead key alone posts nothing in this pass.
  EXPECT_EQ(PollInput_DisplaySdl(0), 0);
  SDL_Event composed = Text("\xC3\xA9");
  SDL_PushEvent(&composed);
  // Text arriving in a later pass is not joined to the dead key: it posts alone, with the key code
  // KeyOther_UiEvents as for an input method.
  EXPECT_EQ(PollInput_DisplaySdl(0), 1);
  const std::vector<EventRecord> events = Drain();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ((events[0].message & KeyCodeMask_UiEvents) >> 8, KeyOther_UiEvents);
  EXPECT_EQ(events[0].message & CharCodeMask_UiEvents, 0x8Eu);  // e acute
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

// The wheel reaches an open menu in notches, positive toward the person
// whichever way the system's scrolling is set; nothing else is posted for it.
TEST_F(DisplaySdlTest, TheWheelReachesAnOpenMenuInNotches) {
  struct Case {
    int32_t y;
    uint32_t direction;
    int32_t notches;
  };
  // Normal scrolling negates y and flipped scrolling keeps it: y 1 gives -1 notch, y -2 gives 2,
  // and flipped y -1 gives -1.
  const Case cases[] = {{1, SDL_MOUSEWHEEL_NORMAL, -1}, {-2, SDL_MOUSEWHEEL_NORMAL, 2}, {-1, SDL_MOUSEWHEEL_FLIPPED, -1}};
  for (const Case& c : cases) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = c.y;
    e.wheel.direction = c.direction;
    // Each wheel event counts as one posted input, yet it is read only through
    // TrackMenuInput_UiEvents.
    EXPECT_EQ(Translate_DisplaySdl(e), 1);
    GfxPoint p{};
    uint16_t modifiers = 0;
    int32_t notches = 0;
    EXPECT_EQ(TrackMenuInput_UiEvents(p, modifiers, 0, notches), TrackingWheel_UiEvents);
    EXPECT_EQ(notches, c.notches);
  }
  // A wheel event nobody tracks afterwards still leaves the ordinary queue empty.
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = 1;
  Translate_DisplaySdl(e);
  EXPECT_TRUE(Drain().empty());
}

// The key up is sent without shift, yet its message repeats the 'A' the shifted key down typed,
// with key code 0 for A.
TEST_F(DisplaySdlTest, KeyUpCarriesTheCharacterTheKeyTyped) {
  Translate_DisplaySdl(Key(SDL_KEYDOWN, SDL_SCANCODE_A, 'a', KMOD_LSHIFT));
  Translate_DisplaySdl(Text("A"));
  Translate_DisplaySdl(Key(SDL_KEYUP, SDL_SCANCODE_A, 'a', 0));
  const std::vector<EventRecord> events = Drain();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].what, KeyUp_UiEvents);
  EXPECT_EQ(events[1].message, (0u << 8) | 'A');
}

TEST_F(DisplaySdlTest, MouseButtonsAndMotionInGlobalCoordinates) {
  Translate_DisplaySdl(Mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 120, 45));
  Translate_DisplaySdl(Mouse(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 121, 46));
  std::vector<EventRecord> events = Drain();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].what, MouseDown_UiEvents);
  EXPECT_EQ(events[0].where.h, 120);
  EXPECT_EQ(events[0].where.v, 45);
  // A plain left click carries no control bit, unlike the right button below.
  EXPECT_EQ(events[0].modifiers & ControlKey_UiEvents, 0);
  EXPECT_EQ(events[1].what, MouseUp_UiEvents);
  EXPECT_EQ(events[1].where.h, 121);

  // The secondary button clicks with the control key, as a contextual click.
  Translate_DisplaySdl(Mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 300, 200));
  Translate_DisplaySdl(Mouse(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 300, 200));
  events = Drain();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].what, MouseDown_UiEvents);
  EXPECT_NE(events[0].modifiers & ControlKey_UiEvents, 0);
  EXPECT_EQ(events[1].what, MouseUp_UiEvents);

  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.x = 640;
  motion.motion.y = 480;
  // Motion counts as one input; only its effect on the global mouse position is checked.
  EXPECT_EQ(Translate_DisplaySdl(motion), 1);
  Drain();
  GfxPoint where{};
  GetGlobalMouse_UiEvents(where);
  EXPECT_EQ(where.h, 640);
  EXPECT_EQ(where.v, 480);

  // One button at a time, as on the Mac: the other one pressed meanwhile does nothing.
  EXPECT_EQ(Translate_DisplaySdl(Mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 10)), 1);
  EXPECT_EQ(Translate_DisplaySdl(Mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 10, 10)), 0);
  EXPECT_EQ(Translate_DisplaySdl(Mouse(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 10, 10)), 0);
  EXPECT_EQ(Translate_DisplaySdl(Mouse(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 10, 10)), 1);
  // Only the left button's down and up were posted.
  EXPECT_EQ(Drain().size(), 2u);
}

// Quit becomes a high-level event of the core class with the quit ID; losing the focus posts a
// suspend (resume flag clear) and gaining it a resume, in the order they came.
TEST_F(DisplaySdlTest, WindowCloseAsksToQuitAndFocusSuspendsAndResumes) {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  Translate_DisplaySdl(quit);
  Translate_DisplaySdl(Window(SDL_WINDOWEVENT_FOCUS_LOST));
  Translate_DisplaySdl(Window(SDL_WINDOWEVENT_FOCUS_GAINED));
  const std::vector<EventRecord> events = Drain();
  ASSERT_EQ(events.size(), 3u);  // the input before the focus went away stays
  EXPECT_EQ(events[0].what, HighLevelEvent_UiEvents);
  EXPECT_EQ(events[0].message, CoreEventClass_UiEvents);
  EXPECT_EQ(HighLevelEventID_UiEvents(events[0]), QuitApplication_UiEvents);
  EXPECT_EQ(events[1].what, OsEvt_UiEvents);
  EXPECT_EQ(events[1].message >> 24, SuspendResumeMessage_UiEvents);
  EXPECT_EQ(events[1].message & ResumeFlag_UiEvents, 0u);
  EXPECT_EQ(events[2].what, OsEvt_UiEvents);
  EXPECT_EQ(events[2].message & ResumeFlag_UiEvents, ResumeFlag_UiEvents);
}

// Two keys and the left button are held when the focus goes away.
TEST_F(DisplaySdlTest, LosingTheFocusReleasesKeysAndButton) {
  Translate_DisplaySdl(Key(SDL_KEYDOWN, SDL_SCANCODE_X, 'x', 0));
  Translate_DisplaySdl(Text("x"));
  Translate_DisplaySdl(Key(SDL_KEYDOWN, SDL_SCANCODE_RIGHT, SDLK_RIGHT, 0));
  Translate_DisplaySdl(Mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 50, 60));
  Translate_DisplaySdl(Window(SDL_WINDOWEVENT_FOCUS_LOST));
  const std::vector<EventRecord> events = Drain();
  // Three presses, two key ups, one mouse up and the suspend.
  ASSERT_EQ(events.size(), 7u);
  EXPECT_EQ(events[0].what, KeyDown_UiEvents);
  EXPECT_EQ(events[1].what, KeyDown_UiEvents);
  EXPECT_EQ(events[2].what, MouseDown_UiEvents);
  // Released in key-code order: x (7), then the right arrow (124).
  EXPECT_EQ(events[3].what, KeyUp_UiEvents);
  EXPECT_EQ(events[3].message, (7u << 8) | 'x');
  EXPECT_EQ(events[4].what, KeyUp_UiEvents);
  EXPECT_EQ(events[4].message, (124u << 8) | 29u);
  EXPECT_EQ(events[5].what, MouseUp_UiEvents);
  // The mouse up is posted where the button went down.
  EXPECT_EQ(events[5].where.h, 50);
  EXPECT_EQ(events[5].where.v, 60);
  EXPECT_EQ(events[6].what, OsEvt_UiEvents);
  // The button is no longer reported as down once the focus is gone.
  EXPECT_FALSE(Button_UiEvents());
  // A key let go afterwards is not released twice.
  EXPECT_EQ(Translate_DisplaySdl(Key(SDL_KEYUP, SDL_SCANCODE_X, 'x', 0)), 0);
}
