#pragma once
#include <cstdint>

#include "platform/gfx/Gfx.h"
#include "platform/ui/UiWindows.h"

// Scroll-bar controls in windows: each has a rectangle in its window's local
// coordinates, a value between a minimum and a maximum, a highlight state and
// visibility. They draw themselves into their window's port, find the part
// under a point and track a press through the event stream, calling an action
// procedure while an arrow or a page part is held. A bar is horizontal when
// its rectangle is wider than high. Controls go with their window.

struct UiControl;

// Control definition of a standard scroll bar.
constexpr int16_t ScrollBarProc_UiScrollBars = 16;

// Parts.
constexpr int16_t NoPart_UiScrollBars = 0;
constexpr int16_t UpButton_UiScrollBars = 20;    // left arrow of a horizontal bar
constexpr int16_t DownButton_UiScrollBars = 21;  // right arrow
constexpr int16_t PageUp_UiScrollBars = 22;      // page left
constexpr int16_t PageDown_UiScrollBars = 23;    // page right
constexpr int16_t Thumb_UiScrollBars = 129;

// Highlight states: 0 active, 255 inactive (drawn empty, finds no part).
constexpr uint8_t Active_UiScrollBars = 0;
constexpr uint8_t Inactive_UiScrollBars = 255;

// How long a held arrow or page part waits between repeats, in seconds.
constexpr double RepeatInterval_UiScrollBars = 0.05;

// Called once when an arrow or page part is pressed and again for every
// repeat while the pointer stays on that part.
using ControlAction_UiScrollBars = void (*)(UiControl* control, int16_t part);

// A new scroll bar (the definition must be ScrollBarProc_UiScrollBars); the
// value is held within minimum and maximum. NIL for an invalid window or
// another definition. A visible bar is drawn at once.
UiControl* NewControl_UiScrollBars(UiWindowRef window, const GfxRect& bounds, bool visible, int16_t value,
                                   int16_t minimum, int16_t maximum, int16_t procID, int32_t refCon);
void DisposeControl_UiScrollBars(UiControl* control);
// Every control of the window.
void KillControls_UiScrollBars(UiWindowRef window);
// The control exists and its window too. Every operation below does nothing
// (0, false) for a control that does not.
bool IsValidControl_UiScrollBars(const UiControl* control);
UiWindowRef GetControlOwner_UiScrollBars(const UiControl* control);
int32_t GetControlReference_UiScrollBars(const UiControl* control);

void GetControlBounds_UiScrollBars(const UiControl* control, GfxRect& bounds);
// Hiding erases the bar's rectangle; showing draws it.
void ShowControl_UiScrollBars(UiControl* control);
void HideControl_UiScrollBars(UiControl* control);
bool IsControlVisible_UiScrollBars(const UiControl* control);
// Top-left to the local point / new width and height; a visible bar is
// erased at its old place and drawn at its new one.
void MoveControl_UiScrollBars(UiControl* control, int16_t h, int16_t v);
void SizeControl_UiScrollBars(UiControl* control, int16_t width, int16_t height);

// Setting the value holds it within the limits; setting a limit holds the
// other limit and the value in step. Each change redraws a visible bar.
void SetControlValue_UiScrollBars(UiControl* control, int16_t value);
int16_t GetControlValue_UiScrollBars(const UiControl* control);
void SetControlMinimum_UiScrollBars(UiControl* control, int16_t minimum);
int16_t GetControlMinimum_UiScrollBars(const UiControl* control);
void SetControlMaximum_UiScrollBars(UiControl* control, int16_t maximum);
int16_t GetControlMaximum_UiScrollBars(const UiControl* control);
void HiliteControl_UiScrollBars(UiControl* control, uint8_t hilite);
uint8_t GetControlHilite_UiScrollBars(const UiControl* control);

// Drawing goes into the window's port within its current clip.
void Draw1Control_UiScrollBars(UiControl* control);
void DrawControls_UiScrollBars(UiWindowRef window);

// The visible, active control under the local point and the part hit;
// NoPart (and NIL) when none.
int16_t FindControl_UiScrollBars(GfxPoint local, UiWindowRef window, UiControl*& control);
// Follows a press at the local point until the button is released. Arrows
// and pages: the part shown pressed and the action run while the pointer
// stays on it; the part when released on it. Thumb: an outline follows the
// pointer along the bar; released within reach of the bar, the value becomes
// the outline's and the result is the thumb part. NoPart when the press was
// released elsewhere or cancelled (Esc).
int16_t TrackControl_UiScrollBars(UiControl* control, GfxPoint localStart, ControlAction_UiScrollBars action);
// The thumb's rectangle for the present value (empty when the bar is inactive
// or too short for a thumb).
void GetThumbRect_UiScrollBars(const UiControl* control, GfxRect& thumb);
