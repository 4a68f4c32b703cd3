/*
 * Keeps one current cursor kind in module state and shows it through the platform cursor calls,
 * falling back to system cursors when a cursor image is missing. The wait and watch cursors
 * animate by stepping through numbered images when they are set again after their shared time mark
 * has passed; the crosshair steps or jumps among its own images. SetCursorShape_Mouse dispatches
 * by kind and does nothing when that kind is already active, so a caller can save
 * GetCursorShape_Mouse, show the arrow for a dialog and restore it. The two mouse readers turn a
 * screen position into a window's local coordinates and then into the world coordinates of a
 * scaling window.
 */
#include "appenv/Mouse.h"

#include "appenv/MacEnv.h"
#include "appenv/ModWindow.h"
#include "platform/ui/UiCursors.h"
#include "platform/ui/UiEvents.h"
#include "runtime/RealTime.h"
#include "storage/TreeFiles.h"

namespace {

// The kind shown now; SetCursorShape_Mouse and SetWaitOrWatchCursor_Mouse decide from it.
uint8_t ActiveCursor = Arrow_Mouse;
int16_t WaitCursorIndex = 3000;
int16_t WatchCursorIndex = 4000;
int16_t CrossCursorIndex = 5003;
// Time mark shared by the wait and watch cursors: neither steps to its next image before it.
double WaitCursorTime = 0.0;
double CrossCursorTime = 0.0;
// When set, the arrow shows the help arrow image if that image exists.
bool ShowHelp = false;

// Wait images 3000 to 3007 and watch images 4000 to 4007 cycle; crosshair images start at 5003 and
// wrap back at the first missing one.
constexpr int16_t FirstWaitCursor = 3000;
constexpr int16_t LastWaitCursor = 3007;
constexpr int16_t FirstWatchCursor = 4000;
constexpr int16_t LastWatchCursor = 4007;
constexpr int16_t EditCursor = 5002;
constexpr int16_t FirstCrossCursor = 5003;
constexpr int16_t HelpArrowCursor = 5010;
constexpr double AnimationStep = 1.0;
constexpr double CrossAnimationStep = 0.5;

bool CursorExists(int16_t id) { return GetCursor_UiCursors(id) != nullptr; }

// A missing cursor image leaves the cursor as it was.
bool ShowCursorResource(int16_t id) {
  const Cursor* const cursor = GetCursor_UiCursors(id);
  if (cursor == nullptr) return false;
  SetCursor_UiCursors(*cursor);
  return true;
}

enum class SystemCursor { arrow, iBeam, crosshair };
// A missing iBeam or crosshair image falls back to the arrow.
void ShowSystemCursor(SystemCursor kind) {
  const Cursor* cursor = &Arrow_UiCursors;
  if (kind == SystemCursor::iBeam) cursor = GetCursor_UiCursors(IBeamCursor_UiCursors);
  if (kind == SystemCursor::crosshair) cursor = GetCursor_UiCursors(CrossCursor_UiCursors);
  SetCursor_UiCursors(cursor != nullptr ? *cursor : Arrow_UiCursors);
}

// The modifier set of the mouse readers from the event modifier bits.
int32_t ModifierSet(uint16_t modifiers) {
  int32_t set = 0;
  if ((modifiers & CmdKey_UiEvents) != 0) set |= Command_Mouse;
  if ((modifiers & ShiftKey_UiEvents) != 0) set |= Shift_Mouse;
  if ((modifiers & AlphaLock_UiEvents) != 0) set |= CapsLock_Mouse;
  if ((modifiers & OptionKey_UiEvents) != 0) set |= Option_Mouse;
  if ((modifiers & ControlKey_UiEvents) != 0) set |= Control_Mouse;
  // No modifier key gives Plain_Mouse, so a set read while the button is down is never 0, unlike
  // the 0 Read_Mouse returns while it is up.
  return set != 0 ? set : Plain_Mouse;
}

// An off-screen twin reads the mouse through the window it buffers.
GraphicsWindow* OnScreen(GraphicsWindow* w) {
  return w != nullptr && w->Offscreen && w->Parent != nullptr ? w->Parent : w;
}

// World coordinate = local / factor - offset: with h 150, XFactor 2 and XOffset 10, x is 65. A
// zero factor gives 0. True only when the point lies strictly inside Left, Top, Right and Bottom,
// so a point on an edge counts as outside.
bool ToWorld(GraphicsWindow* scaleWindow, GfxPoint local, double& x, double& y) {
  const WindowScaling& s = scaleWindow->WorldScaling;
  x = s.XFactor != 0.0 ? local.h / s.XFactor - s.XOffset : 0.0;
  y = s.YFactor != 0.0 ? local.v / s.YFactor - s.YOffset : 0.0;
  return local.h > scaleWindow->Left && local.h < scaleWindow->Right && local.v > scaleWindow->Top &&
         local.v < scaleWindow->Bottom;
}

void ShowArrow() {
  ActiveCursor = Arrow_Mouse;
  if (ShowHelp && ShowCursorResource(HelpArrowCursor)) return;
  ShowSystemCursor(SystemCursor::arrow);
}

void ShowCross() {
  if (!ShowCursorResource(CrossCursorIndex)) ShowSystemCursor(SystemCursor::crosshair);
  ActiveCursor = Cross_Mouse;
}

int32_t HookedGetCursorShape() { return GetCursorShape_Mouse(); }
void HookedSetCursorShape(int32_t kind) { SetCursorShape_Mouse(kind); }

}  // namespace

void InitModule_Mouse() {
  ActiveCursor = Arrow_Mouse;
  WaitCursorIndex = FirstWaitCursor;
  WatchCursorIndex = FirstWatchCursor;
  CrossCursorIndex = FirstCrossCursor;
  WaitCursorTime = 0.0;
  CrossCursorTime = 0.0;
  ShowHelp = false;
  Hook_GetCursorShape_Mouse = HookedGetCursorShape;
  Hook_SetCursorShape_Mouse = HookedSetCursorShape;
  Hook_SetWaitOrWatchCursor_Mouse = SetWaitOrWatchCursor_Mouse;
}

uint8_t GetCursorShape_Mouse() { return ActiveCursor; }

void SetCursorShape_Mouse(int32_t kind) {
  // A repeated call for the current kind neither redraws nor steps an animated cursor.
  if (kind == ActiveCursor) return;
  switch (kind) {
    case Wait_Mouse: SetWaitCursor_Mouse(); break;
    case Watch_Mouse: SetWatchCursor_Mouse(); break;
    case Edit_Mouse: SetEditCursor_Mouse(); break;
    case Cross_Mouse: SetCrossCursor_Mouse(); break;
    default: SetArrowCursor_Mouse(); break;
  }
}

void SetArrowCursor_Mouse() { ShowArrow(); }

void SetWaitCursor_Mouse() {
  const double now = GetTime_RealTime();
  // Set again while active, the image steps at most once per AnimationStep; coming from another
  // kind it restarts at the first image. Example: 3007 steps to 3008, which wraps to 3000.
  if (ActiveCursor == Wait_Mouse) {
    if (now < WaitCursorTime) return;
    ++WaitCursorIndex;
  } else {
    WaitCursorIndex = FirstWaitCursor;
  }
  if (WaitCursorIndex > LastWaitCursor) WaitCursorIndex = FirstWaitCursor;
  ShowCursorResource(WaitCursorIndex);
  ActiveCursor = Wait_Mouse;
  WaitCursorTime = now + AnimationStep;
}

void SetWatchCursor_Mouse() {
  const double now = GetTime_RealTime();
  // Unlike the wait cursor, the watch keeps its index across other kinds and steps whenever the
  // shared mark has passed, even on the first call; before the mark it is only redrawn when
  // another kind is active.
  if (now >= WaitCursorTime) {
    ++WatchCursorIndex;
  } else if (ActiveCursor == Watch_Mouse) {
    return;
  }
  if (WatchCursorIndex > LastWatchCursor) WatchCursorIndex = FirstWatchCursor;
  ShowCursorResource(WatchCursorIndex);
  ActiveCursor = Watch_Mouse;
  WaitCursorTime = now + AnimationStep;
}

void SetWaitOrWatchCursor_Mouse() {
  if (ActiveCursor == Watch_Mouse)
    SetWatchCursor_Mouse();
  else
    SetWaitCursor_Mouse();
}

void SetEditCursor_Mouse() {
  if (!ShowCursorResource(EditCursor)) ShowSystemCursor(SystemCursor::iBeam);
  ActiveCursor = Edit_Mouse;
}

void SetCrossCursor_Mouse() { ShowCross(); }

// Animated, the index steps at most once per CrossAnimationStep; otherwise it becomes
// FirstCrossCursor + index, so index 2 asks for image 5005. An unchanged index shows nothing; an
// index without an image falls back to 5003.
void SelectCrossCursor_Mouse(int32_t index, bool animate) {
  const int16_t before = CrossCursorIndex;
  if (animate) {
    const double now = GetTime_RealTime();
    if (now > CrossCursorTime) {
      CrossCursorTime = now + CrossAnimationStep;
      ++CrossCursorIndex;
    }
  } else {
    CrossCursorIndex = int16_t(FirstCrossCursor + index);
  }
  if (CrossCursorIndex == before) return;
  if (!CursorExists(CrossCursorIndex)) CrossCursorIndex = FirstCrossCursor;
  ShowCross();
}

void SetHelpCursor_Mouse(bool on) {
  if (ShowHelp == on) return;
  ShowHelp = on;
  // Only a shown arrow is redrawn; other kinds take the help state the next time the arrow is set.
  if (ActiveCursor == Arrow_Mouse) ShowArrow();
}

bool ButtonDown_Mouse() { return Button_UiEvents(); }

bool Read_Mouse(GraphicsWindow* w, GraphicsWindow* scaleWindow, double& x, double& y, int32_t& modifiers) {
  w = OnScreen(w);
  scaleWindow = OnScreen(scaleWindow);
  const UiWindowRef window = GetMacWindow_ModWindow(w);
  if (window == 0 || scaleWindow == nullptr) return false;
  GfxPoint global;
  GetGlobalMouse_UiEvents(global);
  GfxPoint local = global;
  GlobalToLocal_UiWindows(window, local);
  // The modifier set is 0 whenever the button is up.
  modifiers = Button_UiEvents() ? ModifierSet(KeyModifiers_UiEvents()) : 0;
  return ToWorld(scaleWindow, local, x, y);
}

bool ReadEvent_Mouse(GraphicsWindow* w, GraphicsWindow* scaleWindow, double& x, double& y, int32_t& modifiers) {
  w = OnScreen(w);
  scaleWindow = OnScreen(scaleWindow);
  const UiWindowRef window = GetMacWindow_ModWindow(w);
  // Only a mouse-down event is read; position and modifiers come from the event, not from the live
  // mouse and keys.
  if (window == 0 || scaleWindow == nullptr || theEvent_MacEnv.what != MouseDown_UiEvents) return false;
  GfxPoint local = theEvent_MacEnv.where;
  GlobalToLocal_UiWindows(window, local);
  modifiers = ModifierSet(theEvent_MacEnv.modifiers);
  return ToWorld(scaleWindow, local, x, y);
}
