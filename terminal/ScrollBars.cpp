/*
 * Keeps a terminal window's two scroll bars in step with the editor state and turns clicks in them
 * into editor scrolling. SetBars derives each bar's maximum and value from the edit buffer's line
 * count, the window height and the first shown line and column. Track_ScrollBars finds the bar
 * that was hit and sets Scrolling and ScrollTerminal while the mouse is tracked, so the action
 * procedures and SetBars know a drag is under way. Every drawing goes through BarDrawing, which
 * points the port at the window and gives the text clip and the previous port back at scope end.
 */
#include "terminal/ScrollBars.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "appenv/MacEnv.h"
#include "appenv/ModWindow.h"
#include "platform/ui/UiScrollBars.h"
#include "platform/ui/UiWindows.h"
#include "runtime/BufferText.h"
#include "terminal/ANSITerm.h"
#include "terminal/EditDisplay.h"
#include "terminal/EditState.h"

namespace {

// Above this range the vertical bar's values stand for several lines each.
constexpr int32_t LargestRange = 255;
// With this many columns the text cannot be shifted any further.
constexpr int32_t WidestShift = 254;
// The shortest horizontal bar, in pixels.
constexpr int32_t ShortestBar = 4 * ScrollBarWidth_ScrollBars - 4;

// A click in a bar is being tracked: updates then only move the values.
bool Scrolling = false;
// Set only while Track_ScrollBars runs: the horizontal action procedure gets no terminal from the
// control, so it reads the terminal from here.
TerminalRecord* ScrollTerminal = nullptr;

GfxRect WindowRect(const TerminalRecord* terminal) {
  GfxRect r;
  GetWindowPortBounds_UiWindows(terminal->macWindow, r);
  return r;
}

GfxRect VerticalRect(const GfxRect& r) {
  constexpr int32_t W = ScrollBarWidth_ScrollBars;
  // One pixel past the top and right edges, ending W - 2 above the bottom; with W = 16 and a
  // window of 0..400 by 0..500 this gives {-1, 485, 386, 501}.
  return GfxRect{int16_t(r.top - 1), int16_t(r.right - W + 1), int16_t(r.bottom - W + 2), int16_t(r.right + 1)};
}

GfxRect HorizontalRect(const GfxRect& r) {
  constexpr int32_t W = ScrollBarWidth_ScrollBars;
  // Its right end lies one pixel into the vertical bar's left edge, which starts at right - W + 1.
  return GfxRect{int16_t(r.bottom - W + 1), int16_t(LeftPosition_ScrollBars(r)), int16_t(r.bottom + 1),
                 int16_t(r.right - W + 2)};
}

// The bars draw into their window with the whole window as clip; the text
// drawing that follows gets its own clip back.
class BarDrawing {
 public:
  // The previous port is saved before switching; only wholeWindow widens the clip to the window's
  // bounds.
  BarDrawing(const TerminalRecord* terminal, bool wholeWindow) : terminal_(terminal), saved_(GetPort_Gfx()) {
    SetPortWindowPort_UiWindows(terminal->macWindow);
    if (wholeWindow) ClipRect_Gfx(WindowRect(terminal));
  }
  // Always ends with the text rectangle as clip, whatever the constructor set.
  ~BarDrawing() {
    SetPortWindowPort_UiWindows(terminal_->macWindow);
    ClipRect_Gfx(terminal_->textRect);
    SetPort_Gfx(saved_);
  }
  BarDrawing(const BarDrawing&) = delete;
  BarDrawing& operator=(const BarDrawing&) = delete;

 private:
  const TerminalRecord* terminal_;
  GfxPort* saved_;
};

bool HasBars(const TerminalRecord* terminal) {
  return IsOpen_ANSITerm(terminal) && terminal->verticalScrollBar != nullptr;
}

// The update step: both bars from the editor state.
void SetBars(TerminalRecord* terminal) {
  UiControl* const vertical = terminal->verticalScrollBar;
  // The lines that do not fit in the window; zero or less leaves nothing to scroll, so the bar
  // goes inactive.
  const int32_t range = RecordCount_BufferText(EditBuffer_EditState) - WindowHeight_EditState;
  if (range <= 0) {
    HiliteControl_UiScrollBars(vertical, Inactive_UiScrollBars);
  } else {
    int32_t value;
    int32_t maximum;
    if (range > LargestRange) {
      terminal->verticalScale = 256.0 / range;
      value = int32_t(std::lround(FirstLine_EditState * terminal->verticalScale)) - 1;
      maximum = LargestRange;
    } else {
      terminal->verticalScale = 1.0;
      value = FirstLine_EditState - 1;
      maximum = range;
    }
    // While a drag is tracked, only the value moves, so the thumb under the mouse keeps its scale.
    if (!Scrolling) {
      SetControlMaximum_UiScrollBars(vertical, int16_t(maximum));
      HiliteControl_UiScrollBars(vertical, Active_UiScrollBars);
    }
    SetControlValue_UiScrollBars(vertical, int16_t(std::clamp(value, 0, maximum)));
  }
  UiControl* const horizontal = terminal->horizontalScrollBar;
  if (horizontal == nullptr) return;
  // Narrower terminals get a maximum equal to their column count; the value is clamped into the
  // control's 16-bit range.
  if (terminal->columns < WidestShift) {
    if (!Scrolling) {
      SetControlMaximum_UiScrollBars(horizontal, int16_t(terminal->columns));
      HiliteControl_UiScrollBars(horizontal, Active_UiScrollBars);
    }
    SetControlValue_UiScrollBars(horizontal, int16_t(std::clamp(FirstColumn_EditState, 0, 32767)));
  } else {
    HiliteControl_UiScrollBars(horizontal, Inactive_UiScrollBars);
  }
}

// Called repeatedly during tracking of an arrow or page part; each call scrolls the editor by one
// step of that kind.
void VerticalAction(UiControl*, int16_t part) {
  switch (part) {
    case UpButton_UiScrollBars: Scroll_EditDisplay(ArrowUp_ANSIBase); break;
    case DownButton_UiScrollBars: Scroll_EditDisplay(ArrowDown_ANSIBase); break;
    case PageUp_UiScrollBars: Scroll_EditDisplay(PageUp_ANSIBase); break;
    case PageDown_UiScrollBars: Scroll_EditDisplay(PageDown_ANSIBase); break;
    default: break;
  }
}

void HorizontalAction(UiControl*, int16_t part) {
  if (ScrollTerminal == nullptr) return;
  // Example: 80 columns and first column 10 with a page-left click give -30, which becomes 0; no
  // step is bounded above here.
  const int32_t half = ScrollTerminal->columns / 2;
  int32_t first = FirstColumn_EditState;
  switch (part) {
    case UpButton_UiScrollBars: first -= 1; break;
    case DownButton_UiScrollBars: first += 1; break;
    case PageUp_UiScrollBars: first -= half; break;
    case PageDown_UiScrollBars: first += half; break;
    default: break;
  }
  first = std::max(0, first);
  // An unchanged column means nothing to redraw.
  if (first == FirstColumn_EditState) return;
  FirstColumn_EditState = first;
  NewDisplay_EditDisplay();
}

void TrackVertical(TerminalRecord* terminal, UiControl* bar, GfxPoint local, int16_t part) {
  if (part == Thumb_UiScrollBars) {
    // With no action procedure, the result is Thumb only when the thumb was released inside the
    // bar.
    if (TrackControl_UiScrollBars(bar, local, nullptr) == Thumb_UiScrollBars) {
      // (value + 1) / scale, with the scale's own terms: the division by a
      // rounded scale could fall just short of a whole line.
      const int64_t value = GetControlValue_UiScrollBars(bar) + 1;
      const int32_t range = RecordCount_BufferText(EditBuffer_EditState) - WindowHeight_EditState;
      // Example: range 1000 and value 127 give 128 * 1000 / 256 = 500, the first line that SetBars
      // turned into 127.
      const int64_t first = terminal->verticalScale < 1.0 ? value * range / 256 : value;
      SetPosition_EditDisplay(int32_t(first), NoEvent_ANSIBase);
    }
    return;
  }
  TrackControl_UiScrollBars(bar, local, VerticalAction);
}

void TrackHorizontal(UiControl* bar, GfxPoint local, int16_t part) {
  if (part != Thumb_UiScrollBars) {
    TrackControl_UiScrollBars(bar, local, HorizontalAction);
    return;
  }
  if (TrackControl_UiScrollBars(bar, local, nullptr) != Thumb_UiScrollBars) return;
  // The value is the first column itself, as SetBars set it.
  FirstColumn_EditState = GetControlValue_UiScrollBars(bar);
  NewDisplay_EditDisplay();
}

}  // namespace

void InitModule_ScrollBars() {
  Scrolling = false;
  ScrollTerminal = nullptr;
  Hook_Resize_ScrollBars = Resize_ScrollBars;
}

void Create_ScrollBars(TerminalRecord* terminal) {
  // Does nothing when the bars exist already, so repeated calls make no second pair; all values
  // start at 0 until SetBars runs.
  if (!IsOpen_ANSITerm(terminal) || !terminal->hasScrollBars || terminal->verticalScrollBar != nullptr) return;
  BarDrawing drawing(terminal, true);
  const GfxRect r = WindowRect(terminal);
  terminal->verticalScrollBar =
      NewControl_UiScrollBars(terminal->macWindow, VerticalRect(r), true, 0, 0, 0, ScrollBarProc_UiScrollBars, 0);
  terminal->horizontalScrollBar =
      NewControl_UiScrollBars(terminal->macWindow, HorizontalRect(r), true, 0, 0, 0, ScrollBarProc_UiScrollBars, 0);
  terminal->verticalScale = 1.0;
}

void Update_ScrollBars(TerminalRecord* terminal) {
  if (!HasBars(terminal) || gInBackground_MacEnv) return;
  // Only the front window gets the whole window as clip; behind, the port's present clip stays.
  BarDrawing drawing(terminal, FrontWindow_UiWindows() == terminal->macWindow);
  SetBars(terminal);
}

void Show_ScrollBars(TerminalRecord* terminal, bool show) {
  if (!HasBars(terminal)) return;
  BarDrawing drawing(terminal, true);
  UiControl* const bars[] = {terminal->verticalScrollBar, terminal->horizontalScrollBar};
  for (UiControl* bar : bars) {
    // In the background both bars are hidden whatever show asks.
    if (show && !gInBackground_MacEnv) {
      ShowControl_UiScrollBars(bar);
    } else {
      HideControl_UiScrollBars(bar);
    }
  }
}

void Resize_ScrollBars(TerminalRecord* terminal) {
  if (!HasBars(terminal)) return;
  BarDrawing drawing(terminal, true);
  const GfxRect r = WindowRect(terminal);
  const struct {
    UiControl* bar;
    GfxRect place;
  } bars[] = {{terminal->verticalScrollBar, VerticalRect(r)}, {terminal->horizontalScrollBar, HorizontalRect(r)}};
  for (const auto& b : bars) {
    // The horizontal bar may be absent; HasBars has only checked the vertical one.
    if (b.bar == nullptr) continue;
    HideControl_UiScrollBars(b.bar);
    MoveControl_UiScrollBars(b.bar, b.place.left, b.place.top);
    SizeControl_UiScrollBars(b.bar, int16_t(b.place.right - b.place.left), int16_t(b.place.bottom - b.place.top));
    ShowControl_UiScrollBars(b.bar);
  }
}

bool Track_ScrollBars(TerminalRecord* terminal) {
  if (!HasBars(terminal)) return false;
  GfxPoint local = theEvent_MacEnv.where;
  GlobalToLocal_UiWindows(terminal->macWindow, local);
  UiControl* bar = nullptr;
  const int16_t part = FindControl_UiScrollBars(local, terminal->macWindow, bar);
  // A hit on any other control of the window is left to the caller.
  if (bar == nullptr || (bar != terminal->verticalScrollBar && bar != terminal->horizontalScrollBar)) return false;
  {
    BarDrawing drawing(terminal, true);
    Scrolling = true;
    ScrollTerminal = terminal;
    if (bar == terminal->verticalScrollBar) {
      TrackVertical(terminal, bar, local, part);
      // Still inside the tracking state, so this only moves the value to the position the editor
      // scrolled to.
      SetBars(terminal);
    } else {
      TrackHorizontal(bar, local, part);
    }
    Scrolling = false;
    ScrollTerminal = nullptr;
  }
  // Set even when the thumb was released outside the bar and nothing scrolled.
  Scrolled_EditState = true;
  return true;
}

int32_t LeftPosition_ScrollBars(const GfxRect& windowRect) {
  const int32_t available = windowRect.right - windowRect.left - ScrollBarWidth_ScrollBars + 2;
  // ShortestBar is 4 * 16 - 4 = 60; a 500-pixel-wide window gives available 486, length max(121,
  // 60) = 121 and a left edge at 365.
  const int32_t length = std::min(available, std::max(available / 4, ShortestBar));
  return windowRect.left + available - length;
}
