#pragma once
#include <cstdint>

#include "platform/gfx/Gfx.h"

// The one virtual screen of the program: a desktop holding the windows in
// global coordinates, the menu bar across its top and the cursor, composed back
// to front into one image that the display shows and screenshots are made of.
// Only the parts that changed are composed again.

struct Cursor;

// Who draws the menu bar: the bar itself into its rectangle, and the menus open
// while one is tracked (over the windows). Both draw into the current port, the
// screen image, in global coordinates, clipped to the part being composed.
struct MenuBarDrawer {
  void (*drawBar)(const GfxRect& bar);
  void (*drawMenus)();
};

constexpr int16_t DefaultWidth_UiScreen = 1440;
constexpr int16_t DefaultHeight_UiScreen = 900;
constexpr int16_t MinWidth_UiScreen = 320;
constexpr int16_t MinHeight_UiScreen = 200;
constexpr int16_t MaxWidth_UiScreen = 8192;
constexpr int16_t MaxHeight_UiScreen = 8192;
constexpr int16_t MenuBarHeight_UiScreen = 20;

// The screen's size; held within the limits above. Everything is composed anew.
void SetSize_UiScreen(int16_t width, int16_t height);
// (0, 0) to (height, width).
void GetBounds_UiScreen(GfxRect& bounds);
void GetMenuBarRect_UiScreen(GfxRect& bar);
// The screen below the menu bar: where windows may be placed and dragged.
void GetAvailableBounds_UiScreen(GfxRect& bounds);

// The menu module installs its drawing procedures here; NIL procedures draw an
// empty white bar and no menus.
void InstallMenuBarDrawer_UiScreen(const MenuBarDrawer& drawer);
// Marks a part of the screen (global coordinates) to be composed again.
void Invalidate_UiScreen(const GfxRect& global);
void InvalidateRgn_UiScreen(const GfxRegion& global);
void InvalidateMenuBar_UiScreen();

// Where the pointer is (set by the event queue as input arrives) and the
// cursor image drawn there: NIL shows no cursor (hidden). An obscured cursor
// stays invisible until the pointer moves.
void SetPointer_UiScreen(GfxPoint global);
GfxPoint Pointer_UiScreen();
void SetCursorImage_UiScreen(const Cursor* cursor);
void ObscureCursor_UiScreen();
// The rubber-band outline of a window being dragged or sized (NIL: none).
void SetOutline_UiScreen(const GfxRect* global);

// Composes what changed since the last composition; false when nothing did.
// `changed` is the bounding rectangle of what was composed. Window contents are
// taken as they were last flushed (FlushPortBuffer_UiWindows; every read of
// the event queue flushes them all).
bool Compose_UiScreen(GfxRect& changed);
// The same, with the region that was composed (global).
bool ComposeRegion_UiScreen(GfxRegion& changed);
// The screen image, composed up to date. It stays the screen's: read only.
const GfxPort* Image_UiScreen();
// Flushes every window, composes and writes the screen image as a PNG file;
// the file system's result code (0 no error).
int16_t SaveScreenshot_UiScreen(const char* path);
