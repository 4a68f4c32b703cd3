/*
 * Keeps one process-wide queue of input events, filled by the Post functions (from a backend's
 * pump or directly when there is none) and read by GetNextEvent, WaitNextEvent, EventAvail, the
 * polling calls and the tracking loops. Each entry is marked at post time as deliverable or
 * state-only, and the input state the program sees (pointer, button, modifiers, key bitmap)
 * changes only when an entry is read, drained or flushed, through Apply. Click counting instead
 * looks at input as it arrives. Activate events wait in their own queue ahead of the FIFO, and
 * update events are made on demand from the window list. Timers fire from the reading loops and
 * cannot nest, and lookup tables turn characters, X keysyms and key names into US-layout key
 * codes.
 */
#include "platform/ui/UiEvents.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>

#include "platform/sys/SysClock.h"
#include "platform/sys/SysServices.h"
#include "platform/ui/UiScreen.h"

namespace {

// One posted event. `paths` is filled only for an open-documents event, and Apply copies it into
// lastDocuments when the entry is read.
struct Entry {
  EventRecord event;
  bool stateOnly;  // not delivered (outside the event mask), only changes the input state
  std::vector<std::string> paths;
};

// `due` is an absolute Now_SysClock time. An `interval` of 0 makes the timer fire once, and
// RunTimers removes it before calling `proc`.
struct Timer {
  int32_t id;
  double due;
  double interval;
  TimerProc_UiEvents proc;
  void* userData;
};

// The single instance lives in Q().
struct Queue {
  std::deque<Entry> fifo;
  std::deque<std::pair<UiWindowRef, bool>> activates;
  // Every event but key-up is delivered by default. Key-ups are still queued as state-only, so
  // reading past them releases their keys in `keys`.
  uint16_t systemMask = EveryEvent_UiEvents & ~KeyUpMask_UiEvents;
  // The input state as the program has read it.
  GfxPoint mouse = {int16_t(DefaultHeight_UiScreen / 2), int16_t(DefaultWidth_UiScreen / 2)};
  // The button as read, which Button_UiEvents, StillDown_UiEvents and CurrentModifiers report. It
  // can lag `downOpen`, which follows arrival.
  bool button = false;
  // Where the last press that was read was made.
  GfxPoint pressed = mouse;
  // Holds only the kKeyBits part of the last read event's modifiers.
  uint16_t keyModifiers = 0;
  // Bitmap of 128 key codes: code c is bit c % 8 of byte c / 8, so code 58 is bit 2 of byte 7.
  uint8_t keys[16] = {};
  // The input as it arrives: what the click counting looks at.
  bool downOpen = false;
  // Set by a release and cleared by a press, so a press can continue a series only when the
  // previous press was released.
  bool haveUp = false;
  // Tick_Count of that release, compared against the next press's `when` in ticks.
  uint32_t lastUpWhen = 0;
  GfxPoint lastDownWhere = {0, 0};
  // Click count of the last accepted press: 1 to 3.
  int16_t lastCount = 0;
  // Negative until something is enqueued, in which case IdleTime_UiEvents reports 0.
  double lastInput = -1.0;
  uint32_t doubleClickTime = DefaultDoubleClickTime_UiEvents;
  // The backend exists only while its `pump` is non-null.
  InputBackend backend{nullptr};
  // Optional hook that WarpPointer_UiEvents calls with the new global point.
  void (*warp)(GfxPoint global) = nullptr;
  std::vector<Timer> timers;
  // Ids start at 1 and only grow, so 0 can mean a refused install.
  int32_t nextTimer = 1;
  // True while a timer proc runs. RunTimers returns at once and NextTimerDue reports no timer, so
  // procs never nest.
  bool inTimer = false;
  std::vector<std::string> lastDocuments;
  // The last look into the window system, not yet read for the pointer: the
  // main loop's wait has just looked, and a second look within the same tick
  // (the notebook's cursor asks for the pointer on every pass) costs calls to
  // the X server and finds nothing new.
  bool pointerFresh = false;
  // While set, DrainHead stops at a wheel entry instead of draining it.
  bool keepWheel = false;  // a menu is open
  // Time of the last pump, for the PointerFreshSeconds test in GetGlobalMouse_UiEvents.
  double lastPump = -1.0;
};

// Built on first use.
Queue& Q() {
  static Queue q;
  return q;
}

// Only these modifier bits are stored. The button bit is rebuilt from `button` by
// CurrentModifiers.
constexpr uint16_t kKeyBits = 0xFF00;

// Kind `what` below 16 maps to bit 1 << what, so kind 3 gives 0x0008. High-level events have a
// mask of their own, and any other kind gets 0, matches no mask and is queued as state-only.
uint16_t MaskOf(uint16_t what) {
  if (what == HighLevelEvent_UiEvents)
    return HighLevelEventMask_UiEvents;
  return what < 16 ? uint16_t(1u << what) : 0;
}

// Mouse movement and wheel turns share the OS event kind and differ only in the top byte of
// `message`.
bool IsMouseMoved(const EventRecord& e) {
  return e.what == OsEvt_UiEvents && (e.message >> 24) == MouseMovedMessage_UiEvents;
}

bool IsWheel(const EventRecord& e) {
  return e.what == OsEvt_UiEvents && (e.message >> 24) == MouseWheelMessage_UiEvents;
}

bool IsMouseButton(const EventRecord& e) {
  return e.what == MouseDown_UiEvents || e.what == MouseUp_UiEvents;
}

bool HasBackend() {
  return Q().backend.pump != nullptr;
}

// Negative waits are clamped to 0, and the backend may post events during the call. The fresh flag
// and time let a pointer read within PointerFreshSeconds skip a second pump.
void Pump(double maxWait) {
  Queue& q = Q();
  if (!q.backend.pump)
    return;
  q.backend.pump(std::max(0.0, maxWait));
  q.pointerFresh = true;
  q.lastPump = Now_SysClock();
}

// A pointer read once more within the tick of the last look is read from
// what that look brought in.
constexpr double PointerFreshSeconds = 1.0 / 60.0;

// `when` is the current tick count. The click count stays 0 except on mouse button events.
EventRecord Make(uint16_t what, uint32_t message, GfxPoint where, uint16_t modifiers) {
  EventRecord e{};
  e.what = what;
  e.message = message;
  e.when = Tick_Count();
  e.where = where;
  e.modifiers = modifiers;
  e.clickCount = 0;
  return e;
}

// A full queue refuses the event and changes nothing, so callers such as PostMouseDown_UiEvents
// leave their click state alone. `stateOnly` is decided once, against the mask in force now, so
// later mask changes do not reclassify queued entries.
bool Enqueue(const EventRecord& event, std::vector<std::string> paths = {}) {
  Queue& q = Q();
  if (int32_t(q.fifo.size()) >= QueueCapacity_UiEvents)
    return false;
  // The wheel is never delivered as an event: only an open menu takes it.
  const bool stateOnly = (MaskOf(event.what) & q.systemMask) == 0 || IsWheel(event);
  q.fifo.push_back(Entry{event, stateOnly, std::move(paths)});
  q.lastInput = Now_SysClock();
  return true;
}

// The button bit is set while the button is up. Key bits come from the last read event, not from
// input still queued.
uint16_t CurrentModifiers() {
  const Queue& q = Q();
  return uint16_t((q.keyModifiers & kKeyBits) | (q.button ? 0 : BtnState_UiEvents));
}

// Codes of 128 and above lie outside the 16-byte bitmap and are ignored.
void SetKey(uint8_t code, bool down) {
  if (code >= 128)
    return;
  if (down)
    Q().keys[code / 8] = uint8_t(Q().keys[code / 8] | (1u << (code % 8)));
  else
    Q().keys[code / 8] = uint8_t(Q().keys[code / 8] & ~(1u << (code % 8)));
}

// What reading an event changes of the input state.
void Apply(const Entry& entry) {
  Queue& q = Q();
  const EventRecord& e = entry.event;
  switch (e.what) {
    case MouseDown_UiEvents:
      q.mouse = e.where;
      q.pressed = e.where;
      q.button = true;
      q.keyModifiers = uint16_t(e.modifiers & kKeyBits);
      break;
    case MouseUp_UiEvents:
      q.mouse = e.where;
      q.button = false;
      q.keyModifiers = uint16_t(e.modifiers & kKeyBits);
      break;
    case KeyDown_UiEvents:
    case AutoKey_UiEvents:
      // The key code sits in bits 8..15 of `message`.
      SetKey(uint8_t((e.message & KeyCodeMask_UiEvents) >> 8), true);
      q.keyModifiers = uint16_t(e.modifiers & kKeyBits);
      break;
    case KeyUp_UiEvents:
      SetKey(uint8_t((e.message & KeyCodeMask_UiEvents) >> 8), false);
      q.keyModifiers = uint16_t(e.modifiers & kKeyBits);
      break;
    case OsEvt_UiEvents:
      if (IsMouseMoved(e)) {
        q.mouse = e.where;
        q.keyModifiers = uint16_t(e.modifiers & kKeyBits);
      }
      break;
    // Only an open-documents core event carries paths, and reading it replaces the previous list.
    case HighLevelEvent_UiEvents:
      if (e.message == CoreEventClass_UiEvents && HighLevelEventID_UiEvents(e) == OpenDocuments_UiEvents)
        q.lastDocuments = entry.paths;
      break;
    default:
      break;
  }
}

// Input that is never delivered still changes the state once it is reached;
// an open menu keeps the wheel's turns for itself.
void DrainHead(bool keepWheel = false) {
  // Only state-only entries at the very front are taken, stopping at the first deliverable one.
  // The state therefore never runs ahead of an event the program has not read. A kept wheel entry
  // stops the drain as well, and so holds back whatever lies behind it.
  Queue& q = Q();
  keepWheel = keepWheel || q.keepWheel;
  while (!q.fifo.empty() && q.fifo.front().stateOnly && !(keepWheel && IsWheel(q.fifo.front().event))) {
    Apply(q.fifo.front());
    q.fifo.pop_front();
  }
}

// Takes up the pointer movements at the head of the queue; `limit` of them at most.
int32_t CatchUpPointer(int32_t limit) {
  // The loop stops at the first deliverable entry that is not a movement, such as a press or
  // release. This keeps the button state in step with the pointer.
  Queue& q = Q();
  int32_t taken = 0;
  for (;;) {
    DrainHead();
    if (taken >= limit || q.fifo.empty() || !IsMouseMoved(q.fifo.front().event))
      return taken;
    Apply(q.fifo.front());
    q.fifo.pop_front();
    ++taken;
  }
}

// Looks through the whole queue, not just its front, for a deliverable press or release.
bool MouseButtonPending() {
  for (const Entry& e : Q().fifo)
    if (!e.stateOnly && IsMouseButton(e.event))
      return true;
  return false;
}

// A null event carries the pointer as read and the current modifiers.
void NullEvent(EventRecord& event) {
  event = Make(NullEvent_UiEvents, 0, Q().mouse, CurrentModifiers());
}

// The next event of the mask, taken out of the queue when `remove`.
bool Take(uint16_t mask, EventRecord& event, const GfxRegion* mouseRgn, bool remove) {
  Queue& q = Q();
  DrainHead();
  if ((mask & ActivMask_UiEvents) && !q.activates.empty()) {
    // `message` is the window ref, and the active flag in `modifiers` tells an activation from a
    // deactivation.
    const auto [window, active] = q.activates.front();
    event = Make(ActivateEvt_UiEvents, uint32_t(window), q.mouse,
                 uint16_t(CurrentModifiers() | (active ? ActiveFlag_UiEvents : 0)));
    if (remove)
      q.activates.pop_front();
    return true;
  }
  // With a mouse or OS mask, a removing read consumes movements it passes over, so the pointer
  // state keeps up with the events read.
  const bool readsMouse = (mask & (MDownMask_UiEvents | MUpMask_UiEvents | OsMask_UiEvents)) != 0;
  for (auto it = q.fifo.begin(); it != q.fifo.end();) {
    if (it->stateOnly) {
      ++it;
      continue;
    }
    const EventRecord& e = it->event;
    if (IsMouseMoved(e)) {
      // A movement is delivered only for the OS mask, and only when it leaves `mouseRgn`. With no
      // region it is never delivered here.
      const bool leaves = (mask & OsMask_UiEvents) && mouseRgn && !PtInRgn_Gfx(e.where, *mouseRgn);
      if (leaves) {
        event = e;
        if (remove) {
          Apply(*it);
          q.fifo.erase(it);
        }
        return true;
      }
      if (remove && readsMouse) {
        Apply(*it);
        it = q.fifo.erase(it);
        continue;
      }
      ++it;
      continue;
    }
    if (MaskOf(e.what) & mask) {
      event = e;
      if (remove) {
        Apply(*it);
        q.fifo.erase(it);
      }
      return true;
    }
    ++it;
  }
  // Update events are made from the window list each time and never queued. `remove` has no effect
  // on them, so they repeat while NextUpdateWindow_UiWindows keeps returning a window.
  if (mask & UpdateMask_UiEvents) {
    const UiWindowRef w = NextUpdateWindow_UiWindows();
    if (w) {
      event = Make(UpdateEvt_UiEvents, uint32_t(w), q.mouse, CurrentModifiers());
      return true;
    }
  }
  return false;
}

// Infinity when there are no timers or a proc is running, so a wait runs to its own deadline
// rather than waking for a timer that cannot fire.
double NextTimerDue() {
  const Queue& q = Q();
  double due = std::numeric_limits<double>::infinity();
  if (q.inTimer)
    return due;
  for (const Timer& t : q.timers)
    due = std::min(due, t.due);
  return due;
}

bool QueueEmpty() {
  return Q().fifo.empty() && Q().activates.empty();
}

// Waits until `until` (or new input with a backend).
void WaitUntil(double until) {
  const double now = Now_SysClock();
  if (HasBackend()) {
    // With a backend, the pump itself waits up to the remaining time and returns when the backend
    // does.
    Pump(until - now);
    // A backend that came back early without input must not make us spin.
    if (QueueEmpty() && Now_SysClock() < until)
      SleepUntil_SysClock(std::min(until, Now_SysClock() + 1.0 / 60.0));
  } else if (until > now) {
    // With no backend nothing can arrive, so this is a plain sleep.
    SleepUntil_SysClock(until);
  }
}

// US layout: the character of each key code without and with Shift.
struct KeyChars {
  // A code the table leaves unset has 0 for both, which the lookups treat as no character.
  char plain;
  char shifted;
};

// Built once on first call: the first ten codes from the letter string, then the fixed list, then
// the function keys.
const KeyChars* UsLayout() {
  static KeyChars table[128] = {};
  static bool made = false;
  if (made)
    return table;
  made = true;
  const char* letters = "asdfhgzxcv";
  for (int i = 0; i < 10; ++i)
    table[i] = {letters[i], char(std::toupper(letters[i]))};
  struct Fixed {
    uint8_t code;
    char plain;
    char shifted;
  };
  static const Fixed fixed[] = {
      {11, 'b', 'B'},  {12, 'q', 'Q'},  {13, 'w', 'W'},  {14, 'e', 'E'},   {15, 'r', 'R'},  {16, 'y', 'Y'},
      {17, 't', 'T'},  {18, '1', '!'},  {19, '2', '@'},  {20, '3', '#'},   {21, '4', '$'},  {22, '6', '^'},
      {23, '5', '%'},  {24, '=', '+'},  {25, '9', '('},  {26, '7', '&'},   {27, '-', '_'},  {28, '8', '*'},
      {29, '0', ')'},  {30, ']', '}'},  {31, 'o', 'O'},  {32, 'u', 'U'},   {33, '[', '{'},  {34, 'i', 'I'},
      {35, 'p', 'P'},  {36, 13, 13},    {37, 'l', 'L'},  {38, 'j', 'J'},   {39, '\'', '"'}, {40, 'k', 'K'},
      {41, ';', ':'},  {42, '\\', '|'}, {43, ',', '<'},  {44, '/', '?'},   {45, 'n', 'N'},  {46, 'm', 'M'},
      {47, '.', '>'},  {48, 9, 9},      {49, ' ', ' '},  {50, '`', '~'},   {51, 8, 8},      {52, 3, 3},
      {53, 27, 27},    {65, '.', '.'},  {67, '*', '*'},  {69, '+', '+'},   {71, 27, 27},    {75, '/', '/'},
      {76, 3, 3},      {78, '-', '-'},  {81, '=', '='},  {82, '0', '0'},   {83, '1', '1'},  {84, '2', '2'},
      {85, '3', '3'},  {86, '4', '4'},  {87, '5', '5'},  {88, '6', '6'},   {89, '7', '7'},  {91, '8', '8'},
      {92, '9', '9'},  {114, 5, 5},     {115, 1, 1},     {116, 11, 11},    {117, 127, 127}, {119, 4, 4},
      {121, 12, 12},   {123, 28, 28},   {124, 29, 29},   {125, 31, 31},    {126, 30, 30},
  };
  for (const Fixed& f : fixed)
    table[f.code] = {f.plain, f.shifted};
  // Function keys give the function-key character.
  const uint8_t fkeys[] = {122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111, 105, 107, 113};
  for (uint8_t k : fkeys)
    table[k] = {16, 16};
  return table;
}

// Decided by the unshifted character, so only keys producing 'a'..'z' count as letters.
bool IsLetterKey(uint8_t code) {
  const char c = UsLayout()[code].plain;
  return c >= 'a' && c <= 'z';
}

// The key of a typed character (letters, digits, punctuation, Return, Tab);
// false when the US layout has none.
bool KeyOfCharacter(char ch, uint8_t& code, bool& shift) {
  // A newline is looked up as the Return character, 13.
  if (ch == '\n')
    ch = 13;
  const KeyChars* t = UsLayout();
  // The main keys come first, so '1' is the digit key and not the keypad's.
  for (uint8_t k = 0; k < 64; ++k) {
    // The first matching key wins, with its plain character tried before its shifted one. For 'A',
    // code 0's shifted character matches, giving code 0 with shift; a 0 character never matches.
    if (t[k].plain == ch && ch != 0) {
      code = k;
      shift = false;
      return true;
    }
    if (t[k].shifted == ch && ch != 0) {
      code = k;
      shift = true;
      return true;
    }
  }
  return false;
}

struct KeysymEntry {
  uint32_t keysym;
  uint8_t code;
};

// X keysyms of the keys without a plain character of their own.
const KeysymEntry kKeysyms[] = {
    {0xFF08, 51},  {0xFF09, 48},  {0xFE20, 48},  {0xFF0D, 36},  {0xFF1B, 53},  {0xFFFF, 117}, {0xFF63, 114},
    {0xFF6A, 114}, {0xFF50, 115}, {0xFF57, 119}, {0xFF55, 116}, {0xFF56, 121}, {0xFF51, 123}, {0xFF53, 124},
    {0xFF52, 126}, {0xFF54, 125}, {0xFF8D, 76},  {0xFFAA, 67},  {0xFFAB, 69},  {0xFFAC, 65},  {0xFFAD, 78},
    {0xFFAE, 65},  {0xFFAF, 75},  {0xFFBD, 81},  {0xFF7F, 71},  {0xFF0B, 71},  {0xFFB0, 82},  {0xFFB1, 83},
    {0xFFB2, 84},  {0xFFB3, 85},  {0xFFB4, 86},  {0xFFB5, 87},  {0xFFB6, 88},  {0xFFB7, 89},  {0xFFB8, 91},
    {0xFFB9, 92},  {0xFF9E, 82},  {0xFF9C, 83},  {0xFF99, 84},  {0xFF9B, 85},  {0xFF96, 86},  {0xFF9D, 87},
    {0xFF98, 88},  {0xFF95, 89},  {0xFF97, 91},  {0xFF9A, 92},  {0xFF9F, 65},  {0xFFBE, 122}, {0xFFBF, 120},
    {0xFFC0, 99},  {0xFFC1, 118}, {0xFFC2, 96},  {0xFFC3, 97},  {0xFFC4, 98},  {0xFFC5, 100}, {0xFFC6, 101},
    {0xFFC7, 109}, {0xFFC8, 103}, {0xFFC9, 111}, {0xFFCA, 105}, {0xFFCB, 107}, {0xFFCC, 113}, {0xFFE1, 56},
    {0xFFE2, 56},  {0xFFE5, 57},  {0xFFE3, 55},  {0xFFE4, 55},  {0xFFE9, 58},  {0xFFEA, 58},  {0xFFE7, 58},
    {0xFFE8, 58},  {0xFE03, 58},  {0xFFEB, 59},  {0xFFEC, 59},
};

// Several spellings may share one keysym, and lookup is case-insensitive.
struct NameEntry {
  const char* name;
  uint32_t keysym;
};

// Key names as X and SDL spell them.
const NameEntry kNames[] = {
    {"BackSpace", 0xFF08},    {"Backspace", 0xFF08},     {"Tab", 0xFF09},          {"ISO_Left_Tab", 0xFE20},
    {"Return", 0xFF0D},       {"Escape", 0xFF1B},        {"Delete", 0xFFFF},       {"Insert", 0xFF63},
    {"Help", 0xFF6A},         {"Home", 0xFF50},          {"End", 0xFF57},          {"Prior", 0xFF55},
    {"Page_Up", 0xFF55},      {"PageUp", 0xFF55},        {"Next", 0xFF56},         {"Page_Down", 0xFF56},
    {"PageDown", 0xFF56},     {"Left", 0xFF51},          {"Right", 0xFF53},        {"Up", 0xFF52},
    {"Down", 0xFF54},         {"KP_Enter", 0xFF8D},      {"Keypad Enter", 0xFF8D}, {"KP_Multiply", 0xFFAA},
    {"Keypad *", 0xFFAA},     {"KP_Add", 0xFFAB},        {"Keypad +", 0xFFAB},     {"KP_Separator", 0xFFAC},
    {"KP_Subtract", 0xFFAD},  {"Keypad -", 0xFFAD},      {"KP_Decimal", 0xFFAE},   {"Keypad .", 0xFFAE},
    {"KP_Divide", 0xFFAF},    {"Keypad /", 0xFFAF},      {"KP_Equal", 0xFFBD},     {"Keypad =", 0xFFBD},
    {"Num_Lock", 0xFF7F},     {"Numlock", 0xFF7F},       {"Clear", 0xFF0B},        {"KP_0", 0xFFB0},
    {"KP_1", 0xFFB1},         {"KP_2", 0xFFB2},          {"KP_3", 0xFFB3},         {"KP_4", 0xFFB4},
    {"KP_5", 0xFFB5},         {"KP_6", 0xFFB6},          {"KP_7", 0xFFB7},         {"KP_8", 0xFFB8},
    {"KP_9", 0xFFB9},         {"Keypad 0", 0xFFB0},      {"Keypad 1", 0xFFB1},     {"Keypad 2", 0xFFB2},
    {"Keypad 3", 0xFFB3},     {"Keypad 4", 0xFFB4},      {"Keypad 5", 0xFFB5},     {"Keypad 6", 0xFFB6},
    {"Keypad 7", 0xFFB7},     {"Keypad 8", 0xFFB8},      {"Keypad 9", 0xFFB9},     {"KP_Insert", 0xFF9E},
    {"KP_End", 0xFF9C},       {"KP_Down", 0xFF99},       {"KP_Next", 0xFF9B},      {"KP_Left", 0xFF96},
    {"KP_Begin", 0xFF9D},     {"KP_Right", 0xFF98},      {"KP_Home", 0xFF95},      {"KP_Up", 0xFF97},
    {"KP_Prior", 0xFF9A},     {"KP_Delete", 0xFF9F},     {"F1", 0xFFBE},           {"F2", 0xFFBF},
    {"F3", 0xFFC0},           {"F4", 0xFFC1},            {"F5", 0xFFC2},           {"F6", 0xFFC3},
    {"F7", 0xFFC4},           {"F8", 0xFFC5},            {"F9", 0xFFC6},           {"F10", 0xFFC7},
    {"F11", 0xFFC8},          {"F12", 0xFFC9},           {"F13", 0xFFCA},          {"F14", 0xFFCB},
    {"F15", 0xFFCC},          {"Shift_L", 0xFFE1},       {"Shift_R", 0xFFE2},      {"Left Shift", 0xFFE1},
    {"Right Shift", 0xFFE2},  {"Caps_Lock", 0xFFE5},     {"CapsLock", 0xFFE5},     {"Control_L", 0xFFE3},
    {"Control_R", 0xFFE4},    {"Left Ctrl", 0xFFE3},     {"Right Ctrl", 0xFFE4},   {"Alt_L", 0xFFE9},
    {"Alt_R", 0xFFEA},        {"Left Alt", 0xFFE9},      {"Right Alt", 0xFFEA},    {"Meta_L", 0xFFE7},
    {"Meta_R", 0xFFE8},       {"ISO_Level3_Shift", 0xFE03}, {"Super_L", 0xFFEB},   {"Super_R", 0xFFEC},
    {"Left GUI", 0xFFEB},     {"Right GUI", 0xFFEC},     {"space", 0x20},          {"Space", 0x20},
    {"exclam", 0x21},         {"quotedbl", 0x22},        {"numbersign", 0x23},     {"dollar", 0x24},
    {"percent", 0x25},        {"ampersand", 0x26},       {"apostrophe", 0x27},     {"parenleft", 0x28},
    {"parenright", 0x29},     {"asterisk", 0x2A},        {"plus", 0x2B},           {"comma", 0x2C},
    {"minus", 0x2D},          {"period", 0x2E},          {"slash", 0x2F},          {"colon", 0x3A},
    {"semicolon", 0x3B},      {"less", 0x3C},            {"equal", 0x3D},          {"greater", 0x3E},
    {"question", 0x3F},       {"at", 0x40},              {"bracketleft", 0x5B},    {"backslash", 0x5C},
    {"bracketright", 0x5D},   {"asciicircum", 0x5E},     {"underscore", 0x5F},     {"grave", 0x60},
    {"braceleft", 0x7B},      {"bar", 0x7C},             {"braceright", 0x7D},     {"asciitilde", 0x7E},
};

// Equal only when both strings end together, so "tab" matches "Tab" but "Ta" does not.
bool EqualNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
      return false;
  return *a == *b;
}

}  // namespace

bool HasBackend_UiEvents() { return HasBackend(); }

// Installs a copy of the backend, and its `pump` decides HasBackend.
void InstallBackend_UiEvents(const InputBackend& backend) {
  Q().backend = backend;
}

// The arguments come as h, v, but GfxPoint is built {v, h}. A series goes 1, 2, 3 while each press
// follows a release within doubleClickTime ticks and within the slop in both directions; a fourth
// such press starts again at 1. Click state changes only after the event is queued.
// SetPointer_UiScreen moves the screen pointer at once, while `mouse` changes only when the press
// is read.
bool PostMouseDown_UiEvents(int16_t h, int16_t v, uint16_t modifiers) {
  Queue& q = Q();
  EventRecord e = Make(MouseDown_UiEvents, 0, GfxPoint{v, h}, uint16_t(modifiers & kKeyBits));
  // A click continues the last one when it comes soon after its release and
  // near it in both directions; the third ends the series.
  int16_t count = 1;
  if (q.haveUp && q.lastCount > 0 && q.lastCount < 3 && e.when - q.lastUpWhen < q.doubleClickTime &&
      std::abs(h - q.lastDownWhere.h) <= DoubleClickSlop_UiEvents &&
      std::abs(v - q.lastDownWhere.v) <= DoubleClickSlop_UiEvents)
    count = int16_t(q.lastCount + 1);
  e.clickCount = count;
  if (!Enqueue(e))
    return false;
  q.lastCount = count;
  q.lastDownWhere = e.where;
  q.downOpen = true;
  q.haveUp = false;
  SetPointer_UiScreen(e.where);
  return true;
}

// The release always carries the button-up bit. It takes the open press's count, or 0 when no
// press is open.
bool PostMouseUp_UiEvents(int16_t h, int16_t v, uint16_t modifiers) {
  Queue& q = Q();
  EventRecord e = Make(MouseUp_UiEvents, 0, GfxPoint{v, h}, uint16_t((modifiers & kKeyBits) | BtnState_UiEvents));
  e.clickCount = q.downOpen ? q.lastCount : 0;
  if (!Enqueue(e))
    return false;
  q.downOpen = false;
  q.haveUp = true;
  q.lastUpWhen = e.when;
  SetPointer_UiScreen(e.where);
  return true;
}

// The button bit follows `downOpen`, the input as it arrives, rather than the button as read.
bool PostMouseMove_UiEvents(int16_t h, int16_t v, uint16_t modifiers) {
  Queue& q = Q();
  const uint16_t btn = q.downOpen ? 0 : BtnState_UiEvents;
  const EventRecord e = Make(OsEvt_UiEvents, uint32_t(MouseMovedMessage_UiEvents) << 24, GfxPoint{v, h},
                             uint16_t((modifiers & kKeyBits) | btn));
  if (!Enqueue(e))
    return false;
  SetPointer_UiScreen(e.where);
  return true;
}

// Zero notches queue nothing and still report success. The count is kept as 16 bits, so -2 is
// stored as 0xFFFE and Track reads it back as -2.
bool PostMouseWheel_UiEvents(int16_t h, int16_t v, int16_t notches, uint16_t modifiers) {
  if (notches == 0)
    return true;
  const uint16_t btn = Q().downOpen ? 0 : BtnState_UiEvents;
  const uint32_t message = (uint32_t(MouseWheelMessage_UiEvents) << 24) | uint16_t(notches);
  return Enqueue(Make(OsEvt_UiEvents, message, GfxPoint{v, h}, uint16_t((modifiers & kKeyBits) | btn)));
}

// When the release cannot be queued, the press stays in the queue.
bool PostClick_UiEvents(int16_t h, int16_t v, uint16_t modifiers) {
  return PostMouseDown_UiEvents(h, v, modifiers) && PostMouseUp_UiEvents(h, v, modifiers);
}

namespace {

// The key code goes in bits 8..15 and the character in the low byte. The position is the screen
// pointer when the key is posted.
bool PostKeyEvent(uint16_t what, uint8_t keyCode, char character, uint16_t modifiers) {
  const Queue& q = Q();
  const uint32_t message = (uint32_t(keyCode) << 8) | uint8_t(character);
  const uint16_t btn = q.downOpen ? 0 : BtnState_UiEvents;
  return Enqueue(Make(what, message, Pointer_UiScreen(), uint16_t((modifiers & kKeyBits) | btn)));
}

}  // namespace

bool PostKeyDown_UiEvents(uint8_t keyCode, char character, uint16_t modifiers) {
  return PostKeyEvent(KeyDown_UiEvents, keyCode, character, modifiers);
}

bool PostKeyUp_UiEvents(uint8_t keyCode, char character, uint16_t modifiers) {
  return PostKeyEvent(KeyUp_UiEvents, keyCode, character, modifiers);
}

bool PostAutoKey_UiEvents(uint8_t keyCode, char character, uint16_t modifiers) {
  return PostKeyEvent(AutoKey_UiEvents, keyCode, character, modifiers);
}

// When the key-up cannot be queued, the key-down stays in the queue.
bool PostKey_UiEvents(uint8_t keyCode, char character, uint16_t modifiers) {
  return PostKeyDown_UiEvents(keyCode, character, modifiers) && PostKeyUp_UiEvents(keyCode, character, modifiers);
}

// A character with no US key keeps its own value under KeyOther_UiEvents. Shift is set when the
// character is a key's shifted one. Posting stops at the first refusal, and characters already
// queued stay queued.
bool PostText_UiEvents(const std::string& text) {
  for (char ch : text) {
    uint8_t code = KeyOther_UiEvents;
    bool shift = false;
    if (!KeyOfCharacter(ch, code, shift))
      code = KeyOther_UiEvents;
    if (ch == '\n')
      ch = 13;
    if (!PostKey_UiEvents(code, ch, shift ? ShiftKey_UiEvents : 0))
      return false;
  }
  return true;
}

// The menu goes in the high 16 bits and the item in the low 16.
bool PostMenuChoice_UiEvents(int16_t menuID, int16_t item) {
  const uint32_t message = (uint32_t(uint16_t(menuID)) << 16) | uint16_t(item);
  return Enqueue(Make(MenuChoiceEvt_UiEvents, message, Pointer_UiScreen(), CurrentModifiers()));
}

namespace {

// The event id travels in `where`, high half in `v` and low half in `h`, and
// HighLevelEventID_UiEvents joins them back. `message` holds the core class.
EventRecord HighLevel(uint32_t eventID) {
  const GfxPoint where = {int16_t(eventID >> 16), int16_t(eventID & 0xFFFF)};
  return Make(HighLevelEvent_UiEvents, CoreEventClass_UiEvents, where, 0);
}

}  // namespace

bool PostQuit_UiEvents() {
  return Enqueue(HighLevel(QuitApplication_UiEvents));
}

bool PostOpenDocuments_UiEvents(const std::vector<std::string>& paths) {
  return Enqueue(HighLevel(OpenDocuments_UiEvents), paths);
}

bool PostSuspendResume_UiEvents(bool resumed) {
  const uint32_t message = (uint32_t(SuspendResumeMessage_UiEvents) << 24) | (resumed ? ResumeFlag_UiEvents : 0);
  return Enqueue(Make(OsEvt_UiEvents, message, Pointer_UiScreen(), CurrentModifiers()));
}

// The window ref must fit the low 24 bits because the action takes the top byte, so refs of 0 or
// 2^24 and above are refused.
bool PostWindowEvent_UiEvents(uint8_t action, UiWindowRef window) {
  if (window <= 0 || window > 0xFFFFFF)
    return false;
  const uint32_t message = (uint32_t(action) << 24) | uint32_t(window);
  return Enqueue(Make(WindowEvt_UiEvents, message, Pointer_UiScreen(), CurrentModifiers()));
}

// Activations have no capacity limit and are not counted against QueueCapacity_UiEvents.
void PostActivate_UiEvents(UiWindowRef window, bool active) {
  Q().activates.emplace_back(window, active);
}

// Removes the window's activations and queued window events. Update events are never queued, and
// mouse or key events name no window, so both are untouched.
void ForgetWindow_UiEvents(UiWindowRef window) {
  Queue& q = Q();
  std::erase_if(q.activates, [window](const auto& a) { return a.first == window; });
  std::erase_if(q.fifo, [window](const Entry& e) {
    return e.event.what == WindowEvt_UiEvents && EventWindow_UiEvents(e.event) == window;
  });
}

// Affects only events posted from now on.
void SetEventMask_UiEvents(uint16_t mask) {
  Q().systemMask = mask;
}

uint16_t GetEventMask_UiEvents() {
  return Q().systemMask;
}

// Timers run first. When nothing matches, one pump is tried and the queue looked at again. The
// fallback null event carries the pointer as read, and the result is false.
bool GetNextEvent_UiEvents(uint16_t mask, EventRecord& event) {
  RunTimers_UiEvents();
  FlushPortBuffer_UiWindows(0);
  if (Take(mask, event, nullptr, true))
    return true;
  if (HasBackend()) {
    Pump(0.0);
    if (Take(mask, event, nullptr, true))
      return true;
  }
  NullEvent(event);
  return false;
}

// sleepTicks becomes a deadline in seconds. Each pass runs timers and tries the queue, then waits
// until the deadline or the next timer. At the deadline, one last Pump(0) pass is made only if the
// last wait did not pump. With sleepTicks 0 and a backend, that means one pump and one more look
// before the null event.
bool WaitNextEvent_UiEvents(uint16_t mask, EventRecord& event, uint32_t sleepTicks, const GfxRegion* mouseRgn) {
  FlushPortBuffer_UiWindows(0);
  const double deadline = Now_SysClock() + double(sleepTicks) / OSTicsPerSecs;
  bool pumped = false;
  for (;;) {
    RunTimers_UiEvents();
    if (Take(mask, event, mouseRgn, true))
      return true;
    const double now = Now_SysClock();
    if (now >= deadline) {
      if (HasBackend() && !pumped) {
        Pump(0.0);
        pumped = true;
        continue;
      }
      break;
    }
    WaitUntil(std::min(deadline, NextTimerDue()));
    pumped = HasBackend();
  }
  NullEvent(event);
  return false;
}

// Only a quit that is the first high-level event in the queue counts, so a quit behind an
// open-documents event reads as false.
bool QuitPending_UiEvents() {
  EventRecord pending{};
  return EventAvail_UiEvents(HighLevelEventMask_UiEvents, pending) && pending.message == CoreEventClass_UiEvents &&
         HighLevelEventID_UiEvents(pending) == QuitApplication_UiEvents;
}

// Leaves the event queued, but Take's DrainHead still applies state-only entries at the front.
bool EventAvail_UiEvents(uint16_t mask, EventRecord& event) {
  if (Take(mask, event, nullptr, false))
    return true;
  if (HasBackend()) {
    Pump(0.0);
    if (Take(mask, event, nullptr, false))
      return true;
  }
  NullEvent(event);
  return false;
}

// Works from the front and stops at the first deliverable event matching stopMask. Before it,
// state-only entries and events matching whichMask are applied and removed, and other events stay.
// Update events are not affected.
void FlushEvents_UiEvents(uint16_t whichMask, uint16_t stopMask) {
  Queue& q = Q();
  for (auto it = q.fifo.begin(); it != q.fifo.end();) {
    const uint16_t m = MaskOf(it->event.what);
    if (!it->stateOnly && (m & stopMask))
      break;
    if (it->stateOnly || (m & whichMask)) {
      // Flushed input is gone, but the keys and button it released are released.
      Apply(*it);
      it = q.fifo.erase(it);
    } else {
      ++it;
    }
  }
  if (whichMask & ActivMask_UiEvents)
    q.activates.clear();
}

// Leaves the pointer, the last press position, timers, the event mask and the double-click time as
// they are.
void ResetInput_UiEvents() {
  Queue& q = Q();
  q.fifo.clear();
  q.activates.clear();
  q.button = false;
  q.keyModifiers = 0;
  std::memset(q.keys, 0, sizeof q.keys);
  q.downOpen = false;
  q.haveUp = false;
  q.lastCount = 0;
  q.lastDocuments.clear();
  q.pointerFresh = false;
}

// Window events keep the ref in the low 24 bits, under the action byte.
UiWindowRef EventWindow_UiEvents(const EventRecord& event) {
  switch (event.what) {
    case UpdateEvt_UiEvents:
    case ActivateEvt_UiEvents:
      return UiWindowRef(event.message);
    case WindowEvt_UiEvents:
      return UiWindowRef(event.message & 0xFFFFFF);
    default:
      return 0;
  }
}

uint8_t WindowAction_UiEvents(const EventRecord& event) {
  return event.what == WindowEvt_UiEvents ? uint8_t(event.message >> 24) : 0;
}

int16_t MenuOfChoice_UiEvents(const EventRecord& event) {
  return event.what == MenuChoiceEvt_UiEvents ? int16_t(event.message >> 16) : 0;
}

int16_t ItemOfChoice_UiEvents(const EventRecord& event) {
  return event.what == MenuChoiceEvt_UiEvents ? int16_t(event.message & 0xFFFF) : 0;
}

// Rebuilds the id that HighLevel split across `where`, taking each half as unsigned 16 bits.
uint32_t HighLevelEventID_UiEvents(const EventRecord& event) {
  if (event.what != HighLevelEvent_UiEvents)
    return 0;
  return (uint32_t(uint16_t(event.where.v)) << 16) | uint16_t(event.where.h);
}

std::vector<std::string> OpenDocumentsPaths_UiEvents() {
  return Q().lastDocuments;
}

// Reports the button as read, not as it arrives.
bool LastPress_UiEvents(GfxPoint& global) {
  global = Q().pressed;
  return Q().button;
}

// Pumps unless the last pump is under PointerFreshSeconds old and has not yet been used for the
// pointer. The flag is cleared either way, so the next call pumps. The movements queued at the
// front are then taken, stopping before any button event.
void GetGlobalMouse_UiEvents(GfxPoint& global) {
  if (HasBackend()) {
    Queue& q = Q();
    if (!q.pointerFresh || Now_SysClock() - q.lastPump >= PointerFreshSeconds)
      Pump(0.0);
    q.pointerFresh = false;
    CatchUpPointer(std::numeric_limits<int32_t>::max());
  }
  global = Q().mouse;
}

// Same pointer as GetGlobalMouse_UiEvents, converted by GlobalToLocal_Gfx.
void GetMouse_UiEvents(GfxPoint& local) {
  GetGlobalMouse_UiEvents(local);
  GlobalToLocal_Gfx(local);
}

// The pointer as read moves at once, but movements still queued will move it again when they are
// read.
void WarpPointer_UiEvents(GfxPoint global) {
  Queue& q = Q();
  q.mouse = global;
  SetPointer_UiScreen(global);
  if (q.warp != nullptr)
    q.warp(global);
}

void SetPointerWarp_UiEvents(void (*warp)(GfxPoint global)) {
  Q().warp = warp;
}

// A release already queued makes this false even before it is read, so a quick click reads as
// released.
bool Button_UiEvents() {
  if (HasBackend())
    Pump(0.0);
  DrainHead();
  if (!Q().button)
    return false;
  for (const Entry& e : Q().fifo)
    if (!e.stateOnly && e.event.what == MouseUp_UiEvents)
      return false;
  return true;
}

// A press or release still queued ends the hold.
bool StillDown_UiEvents() {
  Queue& q = Q();
  int32_t taken;
  if (HasBackend()) {
    Pump(0.0);
    taken = CatchUpPointer(std::numeric_limits<int32_t>::max());
  } else {
    // Headless the queue is all the input there will be: one movement per call.
    taken = CatchUpPointer(1);
  }
  // With a backend all queued movements are taken each call.
  if (!q.button || MouseButtonPending())
    return false;
  // Headless, a held button with three queued movements gives true three times, and the fourth
  // call finds none, releases the button and returns false.
  if (!HasBackend() && taken == 0) {
    q.button = false;  // nobody is left to release it
    return false;
  }
  return true;
}

// When the hold has ended, the first queued press or release is looked at. A release is consumed
// and applied; a press is left for the event loop.
bool WaitMouseUp_UiEvents() {
  if (StillDown_UiEvents())
    return true;
  Queue& q = Q();
  for (auto it = q.fifo.begin(); it != q.fifo.end(); ++it) {
    if (it->stateOnly || !IsMouseButton(it->event))
      continue;
    if (it->event.what == MouseUp_UiEvents) {
      Apply(*it);
      q.fifo.erase(it);
    }
    break;
  }
  return false;
}

uint16_t KeyModifiers_UiEvents() {
  DrainHead();
  return CurrentModifiers();
}

// The result is a copy of the key bitmap with the bits of the modifier keys set from the read
// modifiers. The stored bitmap is left unchanged.
void GetKeys_UiEvents(uint8_t keyMap[16]) {
  DrainHead();
  const Queue& q = Q();
  std::memcpy(keyMap, q.keys, 16);
  const struct {
    uint16_t bit;
    uint8_t code;
  } mods[] = {{CmdKey_UiEvents, KeyCommand_UiEvents},
              {ShiftKey_UiEvents, KeyShift_UiEvents},
              {AlphaLock_UiEvents, KeyCapsLock_UiEvents},
              {OptionKey_UiEvents, KeyOption_UiEvents},
              {ControlKey_UiEvents, KeyControl_UiEvents}};
  for (const auto& m : mods)
    if (q.keyModifiers & m.bit)
      keyMap[m.code / 8] = uint8_t(keyMap[m.code / 8] | (1u << (m.code % 8)));
}

// Seconds since the last event was queued.
double IdleTime_UiEvents() {
  const double last = Q().lastInput;
  return last < 0.0 ? 0.0 : std::max(0.0, Now_SysClock() - last);
}

namespace {

// Only key-downs and auto-repeats of these key codes count.
bool IsMenuKey(const EventRecord& e) {
  if (e.what != KeyDown_UiEvents && e.what != AutoKey_UiEvents)
    return false;
  const uint8_t code = uint8_t((e.message & KeyCodeMask_UiEvents) >> 8);
  return code == KeyUpArrow_UiEvents || code == KeyDownArrow_UiEvents || code == KeyReturn_UiEvents ||
         code == KeyEnter_UiEvents || code == KeyPadEnter_UiEvents;
}

// Follows the mouse; with `detail` (an open menu) the wheel and the menu's
// keys as well.
int16_t Track(GfxPoint& global, uint16_t& modifiers, double timeoutSeconds, int32_t* detail) {
  Queue& q = Q();
  // A timeout of 0 or less means no deadline.
  const double deadline =
      timeoutSeconds > 0.0 ? Now_SysClock() + timeoutSeconds : std::numeric_limits<double>::infinity();
  for (;;) {
    RunTimers_UiEvents();
    DrainHead(detail != nullptr);
    for (auto it = q.fifo.begin(); it != q.fifo.end();) {
      const EventRecord e = it->event;
      // The wheel is taken even though it is state-only, and its notches go into `detail`
      // sign-extended from 16 bits.
      if (detail != nullptr && IsWheel(e)) {
        q.fifo.erase(it);
        global = q.mouse;
        modifiers = CurrentModifiers();
        *detail = int16_t(uint16_t(e.message & 0xFFFF));
        return TrackingWheel_UiEvents;
      }
      if (it->stateOnly) {
        ++it;
        continue;
      }
      // Movements and releases are applied first, so the returned point and modifiers are those of
      // this event.
      if (IsMouseMoved(e) || e.what == MouseUp_UiEvents) {
        Apply(*it);
        q.fifo.erase(it);
        global = q.mouse;
        modifiers = CurrentModifiers();
        if (e.what == MouseUp_UiEvents)
          return TrackingMouseUp_UiEvents;
        // After the movement is applied, a held button makes it a drag.
        return q.button ? TrackingMouseDragged_UiEvents : TrackingMouseMoved_UiEvents;
      }
      if (e.what == MouseDown_UiEvents) {
        // The press that started the tracking, when nobody read it.
        Apply(*it);
        it = q.fifo.erase(it);
        continue;
      }
      const uint8_t code = uint8_t((e.message & KeyCodeMask_UiEvents) >> 8);
      // Escape is recognised by its key code or by character 27 in the low byte.
      if (e.what == KeyDown_UiEvents && (code == KeyEscape_UiEvents || (e.message & CharCodeMask_UiEvents) == 27)) {
        Apply(*it);
        q.fifo.erase(it);
        global = q.mouse;
        modifiers = CurrentModifiers();
        return TrackingUserCancelled_UiEvents;
      }
      // Menu keys hand over the whole message, so the caller gets both key code and character.
      if (detail != nullptr && IsMenuKey(e)) {
        Apply(*it);
        q.fifo.erase(it);
        global = q.mouse;
        modifiers = CurrentModifiers();
        *detail = int32_t(e.message);
        return TrackingKey_UiEvents;
      }
      ++it;
    }
    global = q.mouse;
    modifiers = CurrentModifiers();
    // Headless, a pass that finds nothing ends tracking as a release.
    if (!HasBackend()) {
      q.button = false;  // no release will ever be posted: it is released where it is
      return TrackingMouseUp_UiEvents;
    }
    const double now = Now_SysClock();
    if (now >= deadline)
      return TrackingTimedOut_UiEvents;
    WaitUntil(std::min(deadline, NextTimerDue()));
  }
}

}  // namespace

int16_t TrackMouseLocation_UiEvents(GfxPoint& global, uint16_t& modifiers, double timeoutSeconds) {
  return Track(global, modifiers, timeoutSeconds, nullptr);
}

// Read by every DrainHead, so while set a wheel turn at the front holds back the state-only
// entries behind it everywhere, not only in Track.
void KeepWheel_UiEvents(bool keep) {
  Q().keepWheel = keep;
}

// `detail` is cleared first, so a return without a wheel turn or menu key leaves it at 0.
int16_t TrackMenuInput_UiEvents(GfxPoint& global, uint16_t& modifiers, double timeoutSeconds, int32_t& detail) {
  detail = 0;
  return Track(global, modifiers, timeoutSeconds, &detail);
}

uint32_t DoubleClickTime_UiEvents() {
  return Q().doubleClickTime;
}

// Measured in ticks, like the `when` differences PostMouseDown_UiEvents compares it with.
void SetDoubleClickTime_UiEvents(uint32_t ticks) {
  Q().doubleClickTime = ticks;
}

uint32_t CaretTime_UiEvents() {
  return DefaultCaretTime_UiEvents;
}

// Returns 0 for a null proc, non-finite times or a negative interval. A negative first delay
// counts as 0, and an interval of 0 makes a one-shot timer.
int32_t InstallEventLoopTimer_UiEvents(double firstDelay, double interval, TimerProc_UiEvents proc,
                                       void* userData) {
  if (!proc || !std::isfinite(firstDelay) || !std::isfinite(interval) || interval < 0.0)
    return 0;
  Queue& q = Q();
  const int32_t id = q.nextTimer++;
  q.timers.push_back(Timer{id, Now_SysClock() + std::max(0.0, firstDelay), interval, proc, userData});
  return id;
}

// An unknown id changes nothing.
void RemoveEventLoopTimer_UiEvents(int32_t timer) {
  std::erase_if(Q().timers, [timer](const Timer& t) { return t.id == timer; });
}

// `now` is fixed for the whole call, so a repeating timer rescheduled past it does not fire again
// in the same call. Due timers fire earliest first, one per search.
void RunTimers_UiEvents() {
  Queue& q = Q();
  if (q.inTimer)
    return;
  const double now = Now_SysClock();
  for (;;) {
    auto due = q.timers.end();
    for (auto it = q.timers.begin(); it != q.timers.end(); ++it)
      if (it->due <= now && (due == q.timers.end() || it->due < due->due))
        due = it;
    if (due == q.timers.end())
      return;
    const Timer fired = *due;
    // A repeating timer is moved on before its proc runs. With interval 0.5, due 10.0 and now
    // 11.2, the next due would be 10.5, which has already passed, so it becomes 11.7 instead.
    if (fired.interval > 0.0) {
      due->due += fired.interval;
      if (due->due <= now)
        due->due = now + fired.interval;  // late: no catching up with missed ticks
    } else {
      q.timers.erase(due);
    }
    // `fired` is a copy, and the vector is searched again after each call.
    q.inTimer = true;
    fired.proc(fired.id, fired.userData);
    q.inTimer = false;
  }
}

// The table is tried first, and its key's character is the one with no modifiers.
bool MacKeyFromKeysym_UiEvents(uint32_t keysym, uint8_t& keyCode, char& character) {
  for (const KeysymEntry& k : kKeysyms)
    if (k.keysym == keysym) {
      keyCode = k.code;
      character = CharacterOfKey_UiEvents(k.code, 0);
      return true;
    }
  // Printable ASCII is lowercased and looked up in the US layout. The character returned is the
  // key's unshifted one, so an uppercase letter's keysym gives its lowercase letter.
  if (keysym >= 0x20 && keysym < 0x7F) {
    const char ch = char(std::tolower(int(keysym)));
    bool shift = false;
    if (KeyOfCharacter(ch, keyCode, shift)) {
      character = UsLayout()[keyCode].plain;
      return true;
    }
  }
  return false;
}

bool MacKeyFromName_UiEvents(const char* name, uint8_t& keyCode, char& character) {
  if (!name || !*name)
    return false;
  // A one-character name is taken as the keysym of its byte, so bytes of 128 and above fall
  // outside the printable range and fail.
  if (name[1] == 0)
    return MacKeyFromKeysym_UiEvents(uint8_t(name[0]), keyCode, character);
  // Matches case-insensitively, and the first match is used.
  for (const NameEntry& n : kNames)
    if (EqualNoCase(n.name, name))
      return MacKeyFromKeysym_UiEvents(n.keysym, keyCode, character);
  return false;
}

// Control sets the command bit and super sets the control bit.
uint16_t ModifiersFromLinux_UiEvents(bool shift, bool ctrl, bool alt, bool super, bool capsLock) {
  uint16_t m = 0;
  if (shift)
    m |= ShiftKey_UiEvents;
  if (ctrl)
    m |= CmdKey_UiEvents;
  if (alt)
    m |= OptionKey_UiEvents;
  if (super)
    m |= ControlKey_UiEvents;
  if (capsLock)
    m |= AlphaLock_UiEvents;
  return m;
}

char CharacterOfKey_UiEvents(uint8_t keyCode, uint16_t modifiers) {
  if (keyCode >= 128)
    return 0;
  const KeyChars& k = UsLayout()[keyCode];
  const bool shift = (modifiers & ShiftKey_UiEvents) != 0;
  // On letter keys the control modifier keeps the low five bits of the plain letter, so 'a' (0x61)
  // gives 1.
  if (IsLetterKey(keyCode)) {
    if (modifiers & ControlKey_UiEvents)
      return char(k.plain & 0x1F);
    // Caps lock acts like shift only on letters.
    return (shift || (modifiers & AlphaLock_UiEvents)) ? k.shifted : k.plain;
  }
  // Other keys ignore control and caps lock.
  return shift ? k.shifted : k.plain;
}
