#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dialogs/tests/InputScene.h"
#include "platform/display/DisplaySdl.h"
#include "platform/ui/UiMenus.h"

// A number field used the way a person uses it in a real window: SDL's events
// arrive at their own instants, go through the window's translation into the
// event queue, and the program reads them whenever it gets round to it, so a
// press may be read long after its release.

namespace {

constexpr int32_t kNumber = 1;
constexpr int32_t kText = 2;
constexpr int32_t kList = 3;
constexpr int32_t kEntries = 5;

double number = 0.0;
char text[20] = "";
uint8_t choice = 0;
int32_t actions = 0;

void Action() { ++actions; }

void Fill() {
  DialogRecord* d = InputScene::Current;
  FillTextField_ModDialogUt(d, kNumber, Drag_ItemKind, Str("Number"), true, Str(""), 20, 40, 80, 20);
  FillTextField_ModDialogUt(d, kText, EditText_ItemKind, Str("Text"), true, Str(""), 20, 80, 120, 20);
  FillTextField_ModDialogUt(d, kList, List_ItemKind, Str("Choice"), true, Str(""), 20, 110, 120, 16);
}

void Lists() {
  DialogRecord* d = InputScene::Current;
  CreateMenuList_ModDialogUt(d, kList, Str(""));
  for (int32_t k = 1; k <= kEntries; ++k) {
    char entry[16];
    std::snprintf(entry, sizeof entry, "Entry %d", int(k));
    AddListItem_ModDialogUt(d, kList, Str(entry));
  }
}

// One SDL event and the instant (seconds from the start) it comes from X.
// Mouse events are made where X's pointer is then; a relative movement moves
// it from there, as the person's hand does after the program parked it.
struct Timed {
  double at;
  SDL_Event event;
  bool relative = false;
};

std::vector<Timed> script;
size_t nextInScript = 0;
double scriptStart = 0.0;
GfxPoint xPointer{0, 0};

SDL_Event Button(uint32_t type, uint8_t button) {
  SDL_Event e{};
  e.type = type;
  e.button.button = button;
  return e;
}

SDL_Event Motion(int32_t h, int32_t v) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = h;
  e.motion.y = v;
  return e;
}

// X's side of a pointer warp: the pointer is there, and the movement comes
// back as input.
std::vector<SDL_Event> warps;
void Warp(GfxPoint global) {
  xPointer = global;
  warps.push_back(Motion(global.h, global.v));
}

SDL_Event Key(uint32_t type, SDL_Scancode scancode, SDL_Keycode sym) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.scancode = scancode;
  e.key.keysym.sym = sym;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  return e;
}

SDL_Event Text(char c) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  e.text.text[0] = c;
  return e;
}

bool ScriptDone() { return nextInScript >= script.size(); }

int32_t Deliver(Timed t) {
  SDL_Event& e = t.event;
  if (e.type == SDL_MOUSEMOTION) {
    if (t.relative)
      xPointer = GfxPoint{int16_t(xPointer.v + e.motion.y), int16_t(xPointer.h + e.motion.x)};
    else
      xPointer = GfxPoint{int16_t(e.motion.y), int16_t(e.motion.x)};
    e.motion.x = xPointer.h;
    e.motion.y = xPointer.v;
  } else if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) {
    e.button.x = xPointer.h;
    e.button.y = xPointer.v;
  }
  return Translate_DisplaySdl(e);
}

// The window's side: what X has delivered by now goes through the
// translation; with nothing due, a wait lasts until the next input or the
// time asked for, as the window's wait does.
void Pump(double maxWait) {
  int32_t posted = 0;
  auto take = [&] {
    for (const SDL_Event& w : warps) posted += Translate_DisplaySdl(w);
    warps.clear();
    while (!ScriptDone() && script[nextInScript].at + scriptStart <= Now_SysClock())
      posted += Deliver(script[nextInScript++]);
  };
  take();
  if (posted == 0 && maxWait <= 0.0) {
    // A look into the window's queue takes its moment too: a loop that only
    // looks (a drag following the mouse) sees the person's time pass.
    Advance_SysClock(0.001);
  } else if (posted == 0) {
    double until = Now_SysClock() + maxWait;
    if (!ScriptDone() && script[nextInScript].at + scriptStart < until) until = script[nextInScript].at + scriptStart;
    SleepUntil_SysClock(until);
    take();
  }
}

bool stop = false;
// The program's global filter: the loop ends once the person has given
// everything and the program has read it all.
void Filter(TerminalRecord*, DialogRecord*, uint8_t& code, char&, uint8_t&, bool fromLoop) {
  EventRecord pending;
  if (fromLoop && code == 0 && ScriptDone() && !EventAvail_UiEvents(EveryEvent_UiEvents, pending)) stop = true;
}

// Digits and Return typed from `from` on: a key-down, the text it typed and
// its key-up each, as X gives them.
void AddTyping(double from, const char* typed) {
  double at = from;
  for (const char* c = typed; *c; ++c) {
    if (*c == '\r') {
      script.push_back({at, Key(SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN)});
      script.push_back({at + 0.03, Key(SDL_KEYUP, SDL_SCANCODE_RETURN, SDLK_RETURN)});
    } else {
      const SDL_Scancode code = *c == '0' ? SDL_SCANCODE_0 : SDL_Scancode(SDL_SCANCODE_1 + (*c - '1'));
      script.push_back({at, Key(SDL_KEYDOWN, code, SDL_Keycode(*c))});
      script.push_back({at, Text(*c)});
      script.push_back({at + 0.03, Key(SDL_KEYUP, code, SDL_Keycode(*c))});
    }
    at += 0.1;
  }
}

class WindowInput : public ::testing::Test {
 protected:
  InputScene scene;

  void SetUp() override {
    number = 5.0;
    std::memset(text, 0, sizeof text);
    choice = 1;
    actions = 0;
    ASSERT_TRUE(scene.Open("Typing", kList, 200, 120, Fill, Lists));
    FillDragField_ModDialogUt(&scene.dialog, kNumber, Str(""), 1, LongRealValue, 8, 2, 1.0, 0.0, 1000.0, 1.0, false,
                              0);
    FillProcField_ModDialogUt(&scene.dialog, kNumber, &number, Action, NoProc_ModDialogUt);
    FillEdittextField_ModDialogUt(&scene.dialog, kText, text, 19);
    FillProcField_ModDialogUt(&scene.dialog, kList, &choice, Action, NoProc_ModDialogUt);
    scene.Run();  // the opening's activation and update
    actions = 0;
    Begin();
  }
  void TearDown() override {
    InstallBackend_UiEvents(InputBackend{nullptr});
    SetPointerWarp_UiEvents(nullptr);
    // Nothing the window translated stays held for the next test.
    SDL_Event lost{};
    lost.type = SDL_WINDOWEVENT;
    lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    Translate_DisplaySdl(lost);
    ResetInput_UiEvents();
  }

  void Begin() {
    script.clear();
    nextInScript = 0;
    warps.clear();
    // Well after any earlier click: this one starts no double click.
    Advance_SysClock(2.0);
  }

  GfxPoint Inside(int32_t item) {
    const GfxRect& f = scene.Item(item).frame;
    return scene.Global(f.left + 10, (f.top + f.bottom) / 2);
  }
  // The middle of entry k of the list's popup while it is open: it opens
  // with the current entry under the item's text, each entry 18 pixels high
  // below a border of 1.
  GfxPoint Entry(int32_t k) {
    const DialogItem& it = scene.Item(kList);
    const GfxPoint anchor = scene.Global(it.frame.left, it.frame.top + it.textV - 12);
    return GfxPoint{int16_t(anchor.v + 1 + 18 * (k - 1 - choice) + 9), int16_t(anchor.h + 30)};
  }
  void MoveTo(double at, GfxPoint p) { script.push_back({at, Motion(p.h, p.v)}); }
  void MoveBy(double at, int32_t dh, int32_t dv) { script.push_back({at, Motion(dh, dv), true}); }
  void Press(double at, uint8_t button = SDL_BUTTON_LEFT) {
    script.push_back({at, Button(SDL_MOUSEBUTTONDOWN, button)});
  }
  void Release(double at, uint8_t button = SDL_BUTTON_LEFT) {
    script.push_back({at, Button(SDL_MOUSEBUTTONUP, button)});
  }

  // Runs the dialog's loop, reading the input from `late` seconds after the
  // person began: a program busy elsewhere gets round to it only then.
  void Run(double late = 0.0) {
    scriptStart = Now_SysClock();
    if (late > 0.0) Advance_SysClock(late);
    stop = false;
    SetPointerWarp_UiEvents(Warp);
    InstallBackend_UiEvents(InputBackend{Pump});
    Execute_ModDialogLoop(scene.dialog.terminal, &scene.dialog, Filter, stop);
    InstallBackend_UiEvents(InputBackend{nullptr});
    SetPointerWarp_UiEvents(nullptr);
  }
};

}  // namespace

TEST_F(WindowInput, DoubleClickOnANumberOpensItForTypingHoweverQuick) {
  struct Case {
    const char* what;
    double firstHold;  // how long the first click is held
    double gap;        // from its release to the second press
    double secondHold;
    double late;  // how long after the person began the program reads the input
  };
  const Case cases[] = {
      {"a person's double click", 0.08, 0.10, 0.08, 0.0},
      {"clicks released at once, as a tool sends them", 0.0, 0.06, 0.0, 0.0},
      {"the first click released at once, the second held", 0.0, 0.06, 0.1, 0.0},
      {"the first click held, the second released at once", 0.1, 0.06, 0.0, 0.0},
      {"read only after both releases: the program was busy", 0.05, 0.06, 0.05, 0.3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    number = 5.0;
    actions = 0;
    Begin();
    MoveTo(0.0, Inside(kNumber));
    Press(0.0);
    Release(c.firstHold);
    Press(c.firstHold + c.gap);
    const double released = c.firstHold + c.gap + c.secondHold;
    Release(released);
    AddTyping(std::max(released, c.late) + 0.5, "42\r");
    Run(c.late);
    EXPECT_EQ(number, 42.0);
    EXPECT_EQ(actions, 1);
    EXPECT_FALSE(Editting_LineEditor);
  }
}

TEST_F(WindowInput, OneClickOpensForTypingWhereAClickEditsHoweverQuick) {
  struct Case {
    const char* what;
    bool clickEdits;
    uint8_t button;
  };
  const Case cases[] = {
      {"a field that edits on a click", true, SDL_BUTTON_LEFT},
      {"the secondary button, a control-click", false, SDL_BUTTON_RIGHT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    number = 5.0;
    actions = 0;
    scene.Item(kNumber).clickEdits = c.clickEdits;
    Begin();
    MoveTo(0.0, Inside(kNumber));
    Press(0.0, c.button);
    Release(0.0, c.button);
    AddTyping(0.5, "42\r");
    Run();
    EXPECT_EQ(number, 42.0);
    EXPECT_EQ(actions, 1);
  }
}

TEST_F(WindowInput, SingleClickReleasedBeforeItIsReadLeavesTheNumberAlone) {
  MoveTo(0.0, Inside(kNumber));
  Press(0.0);
  Release(0.0);
  // Digits typed afterwards go to no field.
  AddTyping(1.0, "7\r");
  Run();
  EXPECT_EQ(number, 5.0);
  EXPECT_EQ(actions, 0);
}

TEST_F(WindowInput, PressAndDragStillChangesTheNumber) {
  // Held past the double-click time, then moved up 30 pixels in six moves:
  // the program parks the pointer on the field after each movement, and the
  // hand moves on from there. Each move steps the number (one per 2 pixels)
  // and acts; the release acts once more.
  MoveTo(0.0, Inside(kNumber));
  Press(0.0);
  for (int32_t k = 1; k <= 6; ++k) MoveBy(0.6 + 0.05 * k, 0, -5);
  Release(1.2);
  Run();
  EXPECT_EQ(number, 20.0);
  EXPECT_EQ(actions, 7);
  EXPECT_FALSE(StillDown_UiEvents());
}

TEST_F(WindowInput, TextItemTakesTypedText) {
  MoveTo(0.0, Inside(kText));
  Press(0.0);
  Release(0.0);
  AddTyping(0.5, "1201\r");
  Run();
  EXPECT_STREQ(text, "1201");
}

// A popup answers a click as the menus do: the click opens it, and it stays
// open until the next click, which chooses the entry under it; a person's
// press, drag and release chooses as well.
TEST_F(WindowInput, AClickOpensAPopupAndTheNextClickChooses) {
  struct Case {
    const char* what;
    double hold;     // how long the press on the list is held
    bool drag;       // held and moved onto the entry, released there
    double late;     // how long after the person began the program reads the input
    int32_t entry;   // the entry clicked or released on; 0: outside the menu
    uint8_t chosen;  // the list's index afterwards
  };
  const Case cases[] = {
      {"a person's click, then a click on entry 4", 0.08, false, 0.0, 4, 3},
      {"clicks released at once, as a tool sends them", 0.0, false, 0.0, 5, 4},
      {"the first click read only after its release", 0.05, false, 0.3, 1, 0},
      {"a click, then a click outside the menu", 0.08, false, 0.0, 0, 1},
      {"press, drag onto entry 3 and release", 0.3, true, 0.0, 3, 2},
      {"a quick drag onto entry 4, read only after its release", 0.05, true, 0.3, 4, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    choice = 1;
    actions = 0;
    Begin();
    const GfxPoint target = c.entry > 0 ? Entry(c.entry) : scene.Global(190, 5);
    MoveTo(0.0, Inside(kList));
    Press(0.0);
    if (c.drag) {
      MoveTo(c.hold / 2, target);
      Release(c.hold);
    } else {
      Release(c.hold);
      MoveTo(1.0, target);
      Press(1.5);
      Release(1.58);
    }
    Run(c.late);
    EXPECT_EQ(choice, c.chosen);
    char shown[16];
    std::snprintf(shown, sizeof shown, "Entry %d", int(c.chosen) + 1);
    EXPECT_EQ(std::string(scene.Item(kList).text).rfind(shown, 0), 0u) << scene.Item(kList).text;
    EXPECT_FALSE(StillDown_UiEvents());
    EXPECT_EQ(GetMenuHandle_UiMenus(scene.Item(kList).specific.list.menuNumber), 0) << "the popup closed";
  }
}
