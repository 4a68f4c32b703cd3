#pragma once
#include <cstdint>
#include <string>

#include "platform/gfx/Gfx.h"

// The program's windows on the virtual screen: their records, z-order and
// activation, frames and title bars, a drawing port per window whose local
// coordinates start at the content's top-left, the update regions behind the
// update events, and the click handling of the window frame (find, drag, grow,
// close and zoom boxes) driven by the event stream. Titles are Mac OS Roman.

// A window; 0 is none. A reference stays invalid after its window is disposed.
using UiWindowRef = int32_t;

// The "behind" argument of window creation: in front of all windows, or (0)
// behind all of them.
constexpr UiWindowRef InFront_UiWindows = -1;
constexpr UiWindowRef AtBack_UiWindows = 0;

// Window definitions (procID): what frame a window has.
constexpr int16_t DocumentProc_UiWindows = 0;     // title bar, grow box
constexpr int16_t DBoxProc_UiWindows = 1;         // modal dialog box frame
constexpr int16_t PlainDBoxProc_UiWindows = 2;    // a plain line
constexpr int16_t AltDBoxProc_UiWindows = 3;      // a line with a shadow
constexpr int16_t NoGrowDocProc_UiWindows = 4;    // title bar only
constexpr int16_t MovableDBoxProc_UiWindows = 5;  // title bar, no boxes
constexpr int16_t ZoomDocProc_UiWindows = 8;      // title bar, grow and zoom boxes
constexpr int16_t ZoomNoGrow_UiWindows = 12;      // title bar, zoom box

// Window kinds: the owner's classification of a window.
constexpr int16_t DialogKind_UiWindows = 2;
constexpr int16_t UserKind_UiWindows = 8;

// Where a point lies (FindWindow_UiWindows).
constexpr int16_t InDesk_UiWindows = 0;
constexpr int16_t InMenuBar_UiWindows = 1;
constexpr int16_t InContent_UiWindows = 3;
constexpr int16_t InDrag_UiWindows = 4;
constexpr int16_t InGrow_UiWindows = 5;
constexpr int16_t InGoAway_UiWindows = 6;
constexpr int16_t InZoomIn_UiWindows = 7;   // the window is zoomed out: a click zooms it in
constexpr int16_t InZoomOut_UiWindows = 8;

// The frame around the content of a window with a title bar.
constexpr int16_t TitleBarHeight_UiWindows = 20;
// The grow box: the bottom-right square of the content.
constexpr int16_t GrowBoxSize_UiWindows = 15;
// The largest content, in either direction.
constexpr int16_t MaxContentSize_UiWindows = 16384;

// A window template (the WIND resource): content rectangle in global
// coordinates, definition, visibility, close box, reference value and title.
struct WindowTemplate {
  GfxRect boundsRect;
  int16_t procID;
  bool visible;
  bool goAwayFlag;
  void* refCon;
  std::string title;
};

// Window templates: the application defines them; a second definition of a
// number replaces the first.
void DefineWindowTemplate_UiWindows(int16_t windowID, const WindowTemplate& tmpl);

// Creation. The content rectangle is global (put into order when given
// reversed); `behind` places the window (InFront_UiWindows, AtBack_UiWindows or
// behind that window). A visible window in front becomes the active window
// and its whole content is invalid, so an update event follows. The title is
// cut to 255 characters. 0 when the content is larger than MaxContentSize or
// its pixels cannot be had.
UiWindowRef NewCWindow_UiWindows(const GfxRect& boundsRect, const std::string& title, bool visible,
                                 int16_t procID, UiWindowRef behind, bool goAwayFlag, void* refCon);
// From a window template; 0 when no template of that number is defined.
UiWindowRef GetNewCWindow_UiWindows(int16_t windowID, UiWindowRef behind);
// Removes the window from the screen and frees it with its port; pending
// activate, update and window events of it are dropped.
void DisposeWindow_UiWindows(UiWindowRef window);
bool IsValidWindow_UiWindows(UiWindowRef window);

// Order and activation. The active window is the front-most visible one: it
// is highlighted, and every change of it queues a deactivate event for the
// old and an activate event for the new one.
void ShowWindow_UiWindows(UiWindowRef window);  // a hidden window's content becomes invalid
void HideWindow_UiWindows(UiWindowRef window);
// To the front (a hidden window stays hidden and so is not active).
void SelectWindow_UiWindows(UiWindowRef window);
// Puts the window directly behind `behindWindow`; 0: behind all windows.
void SendBehind_UiWindows(UiWindowRef window, UiWindowRef behindWindow);
void HiliteWindow_UiWindows(UiWindowRef window, bool hilite);
bool IsWindowVisible_UiWindows(UiWindowRef window);
bool IsWindowHilited_UiWindows(UiWindowRef window);
// The front-most visible window; 0 when none is shown.
UiWindowRef FrontWindow_UiWindows();
// Every window in z-order, shown or not: the first and the one behind a window
// (0 after the last).
UiWindowRef GetWindowList_UiWindows();
UiWindowRef GetNextWindow_UiWindows(UiWindowRef window);

// Geometry. Moving places the content's top-left at the global point; sizing
// keeps the top-left and the pixels that still fit, and with `fUpdate` makes
// the newly exposed part invalid. Sizes are held within 0..MaxContentSize.
void MoveWindow_UiWindows(UiWindowRef window, int16_t hGlobal, int16_t vGlobal, bool front);
void SizeWindow_UiWindows(UiWindowRef window, int16_t width, int16_t height, bool fUpdate);
// Zooms to the standard state (InZoomOut_UiWindows: the present rectangle is
// kept as the user state) or back to the user state (InZoomIn_UiWindows); the
// newly exposed part becomes invalid; `front` selects the window.
void ZoomWindow_UiWindows(UiWindowRef window, int16_t partCode, bool front);
// The standard state is, unless set, the largest content the available screen
// holds with the frame around it.
void SetWindowStandardState_UiWindows(UiWindowRef window, const GfxRect& global);
void GetWindowStandardState_UiWindows(UiWindowRef window, GfxRect& global);
void SetWindowUserState_UiWindows(UiWindowRef window, const GfxRect& global);
void GetWindowUserState_UiWindows(UiWindowRef window, GfxRect& global);
bool IsWindowInStandardState_UiWindows(UiWindowRef window);
void GetWindowContentRect_UiWindows(UiWindowRef window, GfxRect& global);
// The whole window with its frame.
void GetWindowStructureRect_UiWindows(UiWindowRef window, GfxRect& global);

// Properties.
void SetWTitle_UiWindows(UiWindowRef window, const std::string& title);
std::string GetWTitle_UiWindows(UiWindowRef window);
void SetWRefCon_UiWindows(UiWindowRef window, void* refCon);
void* GetWRefCon_UiWindows(UiWindowRef window);
void SetWindowKind_UiWindows(UiWindowRef window, int16_t kind);
int16_t GetWindowKind_UiWindows(UiWindowRef window);  // 0 for an invalid window; new windows: UserKind
int16_t GetWindowProcID_UiWindows(UiWindowRef window);
bool HasGoAway_UiWindows(UiWindowRef window);
bool HasGrowBox_UiWindows(UiWindowRef window);
bool HasZoomBox_UiWindows(UiWindowRef window);

// The window's port: local coordinates, (0, 0) at the content's top-left until
// the owner moves the origin (SetOrigin_Gfx). It lives as long as the window.
GfxPort* GetWindowPort_UiWindows(UiWindowRef window);
void SetPortWindowPort_UiWindows(UiWindowRef window);
UiWindowRef GetWindowFromPort_UiWindows(const GfxPort* port);
// The port rectangle in local coordinates.
void GetWindowPortBounds_UiWindows(UiWindowRef window, GfxRect& local);
void LocalToGlobal_UiWindows(UiWindowRef window, GfxPoint& pt);
void GlobalToLocal_UiWindows(UiWindowRef window, GfxPoint& pt);
// The part of the content not covered by windows in front or the menu bar,
// in local coordinates; between BeginUpdate and EndUpdate what is to be
// redrawn.
void GetPortVisibleRegion_UiWindows(UiWindowRef window, GfxRegion& local);

// Update regions (local coordinates). An update event is queued for a
// visible window whose update region is not empty until it is redrawn:
// BeginUpdate limits drawing (the port's clip) to the invalid part and empties
// the update region; EndUpdate restores the clip. Windows keep their pixels
// while covered, so a covered invalid part is redrawn too.
void InvalWindowRect_UiWindows(UiWindowRef window, const GfxRect& local);
void InvalWindowRgn_UiWindows(UiWindowRef window, const GfxRegion& local);
void ValidWindowRect_UiWindows(UiWindowRef window, const GfxRect& local);
void ValidWindowRgn_UiWindows(UiWindowRef window, const GfxRegion& local);
void GetWindowUpdateRegion_UiWindows(UiWindowRef window, GfxRegion& local);
void BeginUpdate_UiWindows(UiWindowRef window);
void EndUpdate_UiWindows(UiWindowRef window);
// The front-most visible window with something to update (the event queue
// asks); 0 when none.
UiWindowRef NextUpdateWindow_UiWindows();
// Shows what was drawn into the window's port on the screen (0: every window).
void FlushPortBuffer_UiWindows(UiWindowRef window);
// Draws the visible windows, back to front, frames and contents, into the
// current port (the screen image) within `clip` (global); the screen calls
// this while it composes.
void DrawWindows_UiWindows(const GfxRegion& clip);

// Clicks. Where a global point lies: the part and the window (0 for the desk
// and the menu bar). The boxes of the frame count only in the active window.
int16_t FindWindow_UiWindows(GfxPoint global, UiWindowRef& window);
// The following track the mouse through the event stream from a mouse-down
// at `start` (global) until the button is released (Esc cancels), showing
// the outline or the pressed box meanwhile.
// Moves the window by the mouse's way when it is released inside `bounds`
// (NIL: the available screen); then selects the window unless the command key
// is held.
void DragWindow_UiWindows(UiWindowRef window, GfxPoint start, const GfxRect* bounds);
// The new content size as height * 65536 + width, 0 when unchanged; the window
// is not sized (the caller does it). `sizeConstraints`: left and top the
// smallest width and height, right and bottom the largest (NIL: 64 x 64 up to
// MaxContentSize).
int32_t GrowWindow_UiWindows(UiWindowRef window, GfxPoint start, const GfxRect* sizeConstraints);
// Whether the button was released inside the close box, or the zoom box.
bool TrackGoAway_UiWindows(UiWindowRef window, GfxPoint start);
bool TrackBox_UiWindows(UiWindowRef window, GfxPoint start, int16_t partCode);
