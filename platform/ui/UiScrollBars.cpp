/*
 * Keeps every scroll bar in one list owned by this file, each tied to its window by reference.
 * Each public operation first looks the caller's pointer up in that list and checks that the
 * window still exists, so an unknown pointer is ignored. Drawing and hit testing share one
 * geometry taken from the bounds: the longer side is the bar's length and the shorter side its
 * thickness. Drawing switches to the window's offscreen port and puts back the port, pen and
 * colours afterwards. Tracking reads the pointer from the event queue in a loop and redraws the
 * pressed part or the dragged thumb outline; because timers run between reads, the control is
 * checked again after each one.
 */
#include "platform/ui/UiScrollBars.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/ui/UiEvents.h"

// One scroll bar. bounds are in the window's local coordinates. minimum <= value <= maximum is
// kept at creation and by SetLimitsAndValue. Only hilite == Inactive_UiScrollBars makes the bar
// inactive; any other value counts as active.
struct UiControl {
  UiWindowRef window;
  GfxRect bounds;
  int16_t value;
  int16_t minimum;
  int16_t maximum;
  int32_t refCon;
  uint8_t hilite;
  bool visible;
  int16_t pressedPart;  // drawn pressed while a press on it is tracked
  bool dragging;        // the thumb outline follows the pointer
  int32_t dragStart;    // where along the bar the outline's thumb begins
};

namespace {

// How far beyond the bar a dragged thumb may be released and still count.
constexpr int16_t ThumbSlop = 24;
const RGBColor White = {0xFFFF, 0xFFFF, 0xFFFF};
const RGBColor Black = {0, 0, 0};

// The list owns every control and is created on first use. Its order matters: FindControl searches
// from the back and DrawControls paints from the front, so a later control wins both the hit and
// the overlap.
std::vector<std::unique_ptr<UiControl>>& Controls() {
  static std::vector<std::unique_ptr<UiControl>> controls;
  return controls;
}

// Controls of windows that are gone go with them.
void DropOrphans() {
  // Runs only when a control is made and when a window's controls are killed. Until then, controls
  // of disposed windows stay in the list, but Valid rejects them.
  auto& controls = Controls();
  controls.erase(std::remove_if(controls.begin(), controls.end(),
                                [](const std::unique_ptr<UiControl>& c) { return !IsValidWindow_UiWindows(c->window); }),
                 controls.end());
}

// The caller's pointer is only compared by address against the owned controls and is never
// dereferenced itself. A pointer to a disposed control therefore yields nullptr.
UiControl* Valid(const UiControl* control) {
  if (control == nullptr) return nullptr;
  for (const auto& c : Controls()) {
    if (c.get() == control) return IsValidWindow_UiWindows(c->window) ? c.get() : nullptr;
  }
  return nullptr;
}

// The bar's geometry along its length: the arrows at both ends (as long as the
// bar is thick), the track between them with a square thumb in it.
struct Geometry {
  bool horizontal;
  int32_t start;       // the bar's first pixel along its length
  int32_t end;         // one past its last
  int32_t size;        // the bar's thickness, the arrows' and the thumb's length
  int32_t trackStart;
  int32_t trackEnd;
};

// Example: bounds left 0, right 200, top 0, bottom 16 give a horizontal bar of size 16 with
// trackStart 15 and trackEnd 185. A square bar counts as vertical.
Geometry GeometryOf(const UiControl& c) {
  Geometry g{};
  const int32_t width = c.bounds.right - c.bounds.left;
  const int32_t height = c.bounds.bottom - c.bounds.top;
  g.horizontal = width > height;
  g.start = g.horizontal ? c.bounds.left : c.bounds.top;
  g.end = g.horizontal ? c.bounds.right : c.bounds.bottom;
  g.size = g.horizontal ? height : width;
  // Arrow and track frames share their border line.
  g.trackStart = g.start + g.size - 1;
  g.trackEnd = g.end - g.size + 1;
  return g;
}

bool IsActive(const UiControl& c) { return c.hilite != Inactive_UiScrollBars; }

// Requires an active bar, a non-empty range and a track at least as long as the thumb. Every
// caller of ThumbStartFor checks this first, so its division never meets a zero range.
bool HasThumb(const UiControl& c, const Geometry& g) {
  return IsActive(c) && c.maximum > c.minimum && g.trackEnd - g.trackStart >= g.size;
}

// Maps the value linearly onto the room the thumb can move in, using a 64-bit product so wide
// ranges do not overflow. Example: track 15..185 with size 16 gives room 154; for range 0..100 and
// value 50, the thumb starts at 15 + 7700/100 = 92.
int32_t ThumbStartFor(const UiControl& c, const Geometry& g, int32_t value) {
  const int32_t room = g.trackEnd - g.trackStart - g.size;
  return g.trackStart + int32_t((int64_t(value - c.minimum) * room) / (c.maximum - c.minimum));
}

// The inverse of ThumbStartFor, rounded to nearest by adding half the room before dividing.
// Example with room 154 and range 0..100: a thumb start of 92 gives (77*100 + 77)/154 = 50. With
// no room the result is the minimum.
int32_t ValueFor(const UiControl& c, const Geometry& g, int32_t thumbStart) {
  const int32_t room = g.trackEnd - g.trackStart - g.size;
  if (room <= 0) return c.minimum;
  const int64_t span = c.maximum - c.minimum;
  return c.minimum + int32_t((int64_t(thumbStart - g.trackStart) * span + room / 2) / room);
}

// A rectangle of the bar from `from` to `to` along its length.
GfxRect Span(const UiControl& c, const Geometry& g, int32_t from, int32_t to) {
  // Keeps the thickness from bounds and replaces only the two coordinates along the length.
  GfxRect r = c.bounds;
  if (g.horizontal) {
    r.left = int16_t(from);
    r.right = int16_t(to);
  } else {
    r.top = int16_t(from);
    r.bottom = int16_t(to);
  }
  return r;
}

int32_t Along(const Geometry& g, GfxPoint p) { return g.horizontal ? p.h : p.v; }

// A part is decided by the position along the length alone: before trackStart is the up arrow,
// from trackEnd on is the down arrow, and inside the track the thumb divides page up, thumb and
// page down. A track with no thumb still lets the arrows answer.
int16_t PartAt(const UiControl& c, GfxPoint p) {
  if (!c.visible || !IsActive(c) || !PtInRect_Gfx(p, c.bounds)) return NoPart_UiScrollBars;
  const Geometry g = GeometryOf(c);
  const int32_t a = Along(g, p);
  if (a < g.trackStart) return UpButton_UiScrollBars;
  if (a >= g.trackEnd) return DownButton_UiScrollBars;
  if (!HasThumb(c, g)) return NoPart_UiScrollBars;
  const int32_t thumb = ThumbStartFor(c, g, c.value);
  if (a < thumb) return PageUp_UiScrollBars;
  if (a >= thumb + g.size) return PageDown_UiScrollBars;
  return Thumb_UiScrollBars;
}

// A small triangle pointing away from the bar's middle, filled when pressed.
void DrawArrow(const GfxRect& box, bool horizontal, bool towardsStart, bool pressed) {
  if (pressed) {
    GfxRect inner = box;
    InsetRect_Gfx(inner, 1, 1);
    PaintRect_Gfx(inner);
    RGBForeColor_Gfx(White);
  }
  const int16_t ch = int16_t((box.left + box.right) / 2);
  const int16_t cv = int16_t((box.top + box.bottom) / 2);
  for (int16_t i = 0; i < 4; ++i) {
    // i == 0 is the tip: -2 points towards the bar's start and +2 towards its end.
    const int16_t tip = int16_t(towardsStart ? -2 + i : 2 - i);
    if (horizontal) {
      MoveTo_Gfx(int16_t(ch + tip), int16_t(cv - i));
      LineTo_Gfx(int16_t(ch + tip), int16_t(cv + i));
    } else {
      MoveTo_Gfx(int16_t(ch - i), int16_t(cv + tip));
      LineTo_Gfx(int16_t(ch + i), int16_t(cv + tip));
    }
  }
  RGBForeColor_Gfx(Black);
}

// Draws into the window's offscreen port and saves and restores the current port, colours and pen,
// so a caller that is in the middle of its own drawing is unaffected. An inactive bar gets only
// the white box and its frame.
void Draw(const UiControl& c) {
  if (!c.visible) return;
  GfxPort* const saved = GetPort_Gfx();
  SetPortWindowPort_UiWindows(c.window);
  RGBColor fore, back;
  GetForeColor_Gfx(fore);
  GetBackColor_Gfx(back);
  GfxPenState pen;
  GetPenState_Gfx(pen);
  PenNormal_Gfx();
  RGBForeColor_Gfx(Black);
  RGBBackColor_Gfx(White);
  EraseRect_Gfx(c.bounds);
  FrameRect_Gfx(c.bounds);
  if (IsActive(c)) {
    const Geometry g = GeometryOf(c);
    const GfxRect up = Span(c, g, g.start, g.start + g.size);
    const GfxRect down = Span(c, g, g.end - g.size, g.end);
    FrameRect_Gfx(up);
    FrameRect_Gfx(down);
    DrawArrow(up, g.horizontal, true, c.pressedPart == UpButton_UiScrollBars);
    DrawArrow(down, g.horizontal, false, c.pressedPart == DownButton_UiScrollBars);
    // A track narrower than 3 pixels has nothing left after the inset. An empty range leaves the
    // track white.
    if (g.trackEnd - g.trackStart > 2) {
      GfxRect track = Span(c, g, g.trackStart, g.trackEnd);
      InsetRect_Gfx(track, 1, 1);
      if (c.maximum > c.minimum) FillRect_Gfx(track, LtGrayPattern_Gfx);
    }
    if (HasThumb(c, g)) {
      // While dragging, the thumb is drawn at the outline's position, so the value itself changes
      // only on release.
      const int32_t at = c.dragging ? c.dragStart : ThumbStartFor(c, g, c.value);
      const GfxRect thumb = Span(c, g, at, at + g.size);
      EraseRect_Gfx(thumb);
      FrameRect_Gfx(thumb);
    }
  }
  SetPenState_Gfx(pen);
  RGBForeColor_Gfx(fore);
  RGBBackColor_Gfx(back);
  SetPort_Gfx(saved);
}

// Whites out the whole bounds whatever the visibility. Used before a bar is hidden, moved or
// resized, so the old pixels do not stay behind.
void Erase(const UiControl& c) {
  GfxPort* const saved = GetPort_Gfx();
  SetPortWindowPort_UiWindows(c.window);
  RGBColor back;
  GetBackColor_Gfx(back);
  RGBBackColor_Gfx(White);
  EraseRect_Gfx(c.bounds);
  RGBBackColor_Gfx(back);
  SetPort_Gfx(saved);
}

// If the window is gone, the point comes back unchanged.
GfxPoint ToLocal(UiWindowRef window, GfxPoint global) {
  GlobalToLocal_UiWindows(window, global);
  return global;
}

// Holds the value within the limits; redraws a visible bar when anything changed.
void SetLimitsAndValue(UiControl& c, int16_t minimum, int16_t maximum, int16_t value) {
  // A maximum below the minimum is raised to it, so the range is never inverted. Example: minimum
  // 10, maximum 5, value 0 become 10, 10, 10.
  maximum = std::max(minimum, maximum);
  value = std::clamp(value, minimum, maximum);
  if (c.minimum == minimum && c.maximum == maximum && c.value == value) return;
  c.minimum = minimum;
  c.maximum = maximum;
  c.value = value;
  Draw(c);
}

// grab is the pointer's offset inside the thumb, so the outline moves without jumping under the
// pointer. Reach is the bounds widened by ThumbSlop on each side; outside it the outline returns
// to its home position. The geometry is taken once at the press.
int16_t TrackThumb(UiControl* control, GfxPoint start) {
  const UiWindowRef window = control->window;
  const Geometry g = GeometryOf(*control);
  const int32_t home = ThumbStartFor(*control, g, control->value);
  const int32_t grab = Along(g, start) - home;
  GfxRect reach = control->bounds;
  InsetRect_Gfx(reach, -ThumbSlop, -ThumbSlop);
  int32_t at = home;
  bool inReach = true;
  for (;;) {
    GfxPoint global{};
    uint16_t modifiers = 0;
    const int16_t r = TrackMouseLocation_UiEvents(global, modifiers, 0.0);
    // Timers run meanwhile and may have removed the window.
    UiControl* const c = Valid(control);
    if (c == nullptr) return NoPart_UiScrollBars;
    if (r == TrackingUserCancelled_UiEvents) {
      c->dragging = false;
      Draw(*c);
      return NoPart_UiScrollBars;
    }
    const GfxPoint local = ToLocal(window, global);
    inReach = PtInRect_Gfx(local, reach);
    // Example: track 15..185, size 16, grab 5 and a pointer at 300 that is still within reach
    // clamp the outline's start to 169.
    at = inReach ? std::clamp(Along(g, local) - grab, g.trackStart, g.trackEnd - g.size) : home;
    c->dragging = true;
    c->dragStart = at;
    Draw(*c);
    if (r == TrackingMouseUp_UiEvents) break;
  }
  // The loop leaves only on mouse-up after Valid succeeded, so control is still valid here.
  control->dragging = false;
  if (!inReach) {
    Draw(*control);
    return NoPart_UiScrollBars;
  }
  const int16_t value = int16_t(ValueFor(*control, g, at));
  // SetLimitsAndValue draws only when something changes, so an unchanged value needs this draw to
  // replace the outline with the thumb.
  if (value == control->value) Draw(*control);
  SetLimitsAndValue(*control, control->minimum, control->maximum, value);
  return Thumb_UiScrollBars;
}

// The action runs once at the press and then after every later read that is not a release while
// the pointer is on the part; timeouts every RepeatInterval_UiScrollBars make it repeat even when
// the pointer stays still. The pressed look follows whether the pointer is over the part.
int16_t TrackPart(UiControl* control, GfxPoint start, int16_t part, ControlAction_UiScrollBars action) {
  const UiWindowRef window = control->window;
  control->pressedPart = part;
  Draw(*control);
  if (action != nullptr) action(control, part);
  bool inside = true;
  for (;;) {
    GfxPoint global{};
    uint16_t modifiers = 0;
    const int16_t r = TrackMouseLocation_UiEvents(global, modifiers, RepeatInterval_UiScrollBars);
    UiControl* const c = Valid(control);
    if (c == nullptr) return NoPart_UiScrollBars;
    if (r == TrackingUserCancelled_UiEvents) {
      inside = false;
      break;
    }
    // A page part shrinks as the thumb comes towards the pointer: the part
    // under it is looked at again each time.
    const GfxPoint local = r == TrackingTimedOut_UiEvents ? start : ToLocal(window, global);
    // A timeout brings no new position, so the last known local point is used again.
    if (r != TrackingTimedOut_UiEvents) start = local;
    inside = PartAt(*c, local) == part;
    const int16_t shown = inside ? part : NoPart_UiScrollBars;
    if (c->pressedPart != shown) {
      c->pressedPart = shown;
      Draw(*c);
    }
    if (r == TrackingMouseUp_UiEvents) break;
    if (inside && action != nullptr) action(c, part);
  }
  // The action or a timer may have disposed of the control, so it is looked up again before the
  // pressed look is cleared.
  if (UiControl* const c = Valid(control)) {
    c->pressedPart = NoPart_UiScrollBars;
    Draw(*c);
  }
  return inside ? part : NoPart_UiScrollBars;
}

}  // namespace

// Orphans are dropped before the new control is added, so the list does not keep controls of
// closed windows. make_unique value-initialises the control, so pressedPart starts as NoPart and
// dragging as false. The list keeps ownership; the caller gets a borrowed pointer.
UiControl* NewControl_UiScrollBars(UiWindowRef window, const GfxRect& bounds, bool visible, int16_t value,
                                   int16_t minimum, int16_t maximum, int16_t procID, int32_t refCon) {
  if (!IsValidWindow_UiWindows(window) || procID != ScrollBarProc_UiScrollBars) return nullptr;
  DropOrphans();
  auto made = std::make_unique<UiControl>();
  UiControl& c = *made;
  c.window = window;
  c.bounds = bounds;
  c.minimum = minimum;
  c.maximum = std::max(minimum, maximum);
  c.value = std::clamp(value, c.minimum, c.maximum);
  c.refCon = refCon;
  c.hilite = Active_UiScrollBars;
  c.visible = visible;
  Controls().push_back(std::move(made));
  Draw(c);
  return &c;
}

// Removes by address; an unknown pointer removes nothing. The bar's pixels stay in the window's
// port.
void DisposeControl_UiScrollBars(UiControl* control) {
  auto& controls = Controls();
  controls.erase(std::remove_if(controls.begin(), controls.end(),
                                [control](const std::unique_ptr<UiControl>& c) { return c.get() == control; }),
                 controls.end());
}

void KillControls_UiScrollBars(UiWindowRef window) {
  auto& controls = Controls();
  controls.erase(std::remove_if(controls.begin(), controls.end(),
                                [window](const std::unique_ptr<UiControl>& c) { return c->window == window; }),
                 controls.end());
  // Also drops the controls of any other window that has gone.
  DropOrphans();
}

bool IsValidControl_UiScrollBars(const UiControl* control) { return Valid(control) != nullptr; }

UiWindowRef GetControlOwner_UiScrollBars(const UiControl* control) {
  const UiControl* c = Valid(control);
  return c != nullptr ? c->window : 0;
}

int32_t GetControlReference_UiScrollBars(const UiControl* control) {
  const UiControl* c = Valid(control);
  return c != nullptr ? c->refCon : 0;
}

void GetControlBounds_UiScrollBars(const UiControl* control, GfxRect& bounds) {
  const UiControl* c = Valid(control);
  bounds = c != nullptr ? c->bounds : GfxRect{0, 0, 0, 0};
}

void ShowControl_UiScrollBars(UiControl* control) {
  UiControl* c = Valid(control);
  if (c == nullptr || c->visible) return;
  c->visible = true;
  Draw(*c);
}

void HideControl_UiScrollBars(UiControl* control) {
  UiControl* c = Valid(control);
  if (c == nullptr || !c->visible) return;
  c->visible = false;
  Erase(*c);
}

bool IsControlVisible_UiScrollBars(const UiControl* control) {
  const UiControl* c = Valid(control);
  return c != nullptr && c->visible;
}

// The offset is taken from the current top-left, so h and v are absolute positions. A hidden bar
// is not erased, and Draw skips it.
void MoveControl_UiScrollBars(UiControl* control, int16_t h, int16_t v) {
  UiControl* c = Valid(control);
  if (c == nullptr) return;
  if (c->visible) Erase(*c);
  OffsetRect_Gfx(c->bounds, int16_t(h - c->bounds.left), int16_t(v - c->bounds.top));
  Draw(*c);
}

void SizeControl_UiScrollBars(UiControl* control, int16_t width, int16_t height) {
  UiControl* c = Valid(control);
  if (c == nullptr) return;
  if (c->visible) Erase(*c);
  // Negative sizes become zero; only the right and bottom edges move.
  c->bounds.right = int16_t(c->bounds.left + std::max<int16_t>(0, width));
  c->bounds.bottom = int16_t(c->bounds.top + std::max<int16_t>(0, height));
  Draw(*c);
}

void SetControlValue_UiScrollBars(UiControl* control, int16_t value) {
  if (UiControl* c = Valid(control)) SetLimitsAndValue(*c, c->minimum, c->maximum, value);
}

int16_t GetControlValue_UiScrollBars(const UiControl* control) {
  const UiControl* c = Valid(control);
  return c != nullptr ? c->value : 0;
}

void SetControlMinimum_UiScrollBars(UiControl* control, int16_t minimum) {
  // Raising the minimum above the maximum lifts the maximum with it; the value is then clamped.
  if (UiControl* c = Valid(control)) SetLimitsAndValue(*c, minimum, std::max(minimum, c->maximum), c->value);
}

int16_t GetControlMinimum_UiScrollBars(const UiControl* control) {
  const UiControl* c = Valid(control);
  return c != nullptr ? c->minimum : 0;
}

void SetControlMaximum_UiScrollBars(UiControl* control, int16_t maximum) {
  // Lowering the maximum below the minimum pulls the minimum down with it.
  if (UiControl* c = Valid(control)) SetLimitsAndValue(*c, std::min(c->minimum, maximum), maximum, c->value);
}

int16_t GetControlMaximum_UiScrollBars(const UiControl* control) {
  const UiControl* c = Valid(control);
  return c != nullptr ? c->maximum : 0;
}

void HiliteControl_UiScrollBars(UiControl* control, uint8_t hilite) {
  UiControl* c = Valid(control);
  if (c == nullptr || c->hilite == hilite) return;
  c->hilite = hilite;
  Draw(*c);
}

uint8_t GetControlHilite_UiScrollBars(const UiControl* control) {
  const UiControl* c = Valid(control);
  return c != nullptr ? c->hilite : Inactive_UiScrollBars;
}

void Draw1Control_UiScrollBars(UiControl* control) {
  if (UiControl* c = Valid(control)) Draw(*c);
}

// Draws in creation order, so newer bars paint over older ones that overlap them.
void DrawControls_UiScrollBars(UiWindowRef window) {
  for (const auto& c : Controls()) {
    if (c->window == window && IsValidWindow_UiWindows(window)) Draw(*c);
  }
}

int16_t FindControl_UiScrollBars(GfxPoint local, UiWindowRef window, UiControl*& control) {
  control = nullptr;
  if (!IsValidWindow_UiWindows(window)) return NoPart_UiScrollBars;
  // The newest control lies on top.
  auto& controls = Controls();
  for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
    UiControl& c = **it;
    if (c.window != window) continue;
    // PartAt already skips hidden and inactive bars, so they never take a hit.
    const int16_t part = PartAt(c, local);
    if (part != NoPart_UiScrollBars) {
      control = &c;
      return part;
    }
  }
  return NoPart_UiScrollBars;
}

int16_t TrackControl_UiScrollBars(UiControl* control, GfxPoint localStart, ControlAction_UiScrollBars action) {
  UiControl* c = Valid(control);
  if (c == nullptr) return NoPart_UiScrollBars;
  // The part is found again from the start point, so a press on a bar that has since become hidden
  // or inactive tracks nothing.
  const int16_t part = PartAt(*c, localStart);
  if (part == NoPart_UiScrollBars) return NoPart_UiScrollBars;
  if (part == Thumb_UiScrollBars) return TrackThumb(c, localStart);
  return TrackPart(c, localStart, part, action);
}

void GetThumbRect_UiScrollBars(const UiControl* control, GfxRect& thumb) {
  thumb = GfxRect{0, 0, 0, 0};
  const UiControl* c = Valid(control);
  if (c == nullptr) return;
  const Geometry g = GeometryOf(*c);
  if (!HasThumb(*c, g)) return;
  // Follows the stored value, not a thumb outline being dragged.
  const int32_t at = ThumbStartFor(*c, g, c->value);
  thumb = Span(*c, g, at, at + g.size);
}
