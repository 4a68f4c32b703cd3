#pragma once
#include <cstdint>

#include "platform/gfx/Gfx.h"

// The cursors: the program's cursor table (the animated wait and watch frames,
// the edit, drag, crosshair and help cursors) and the system's arrow, I-beam,
// crosshair, plus and watch, each a 16 x 16 image with a mask and a hot spot;
// and the one current cursor, drawn onto the screen where the pointer is.

// A cursor: bit 15 of row 0 is the top-left pixel. Where the mask is set the
// pixel is black (data set) or white; outside the mask a set data bit inverts
// the screen and a clear one leaves it.
struct Cursor {
  uint16_t data[16];
  uint16_t mask[16];
  GfxPoint hotSpot;
};

// The system cursors.
constexpr int16_t IBeamCursor_UiCursors = 1;
constexpr int16_t CrossCursor_UiCursors = 2;
constexpr int16_t PlusCursor_UiCursors = 3;
constexpr int16_t WatchCursor_UiCursors = 4;
// The program's cursor table.
constexpr int16_t FirstWaitCursor_UiCursors = 3000;   // 3000..3007: the wait animation
constexpr int16_t FirstWatchCursor_UiCursors = 4000;  // 4000..4007: the watch animation
constexpr int16_t FirstDragCursor_UiCursors = 4998;   // 4998..5001: the drag cursors (below)
constexpr int16_t EditCursor_UiCursors = 5002;        // the I-beam
constexpr int16_t FirstCrossCursor_UiCursors = 5003;  // 5003..5006: the crosshair variants
constexpr int16_t LastCrossCursor_UiCursors = 5006;
constexpr int16_t HelpCursor_UiCursors = 5010;        // the arrow with a question mark
// Drag cursors: 5000 up-and-down arrows, 5001 arrows in four directions; 4998
// and 4999 are the same on a dark highlight (white arrows).

extern const Cursor Arrow_UiCursors;

// The cursor of a number (system or table); NIL when there is none.
const Cursor* GetCursor_UiCursors(int16_t cursorID);

// The current cursor. HideCursor and ShowCursor nest: the cursor shows while
// as many shows as hides were made (never more). ObscureCursor hides it until
// the pointer moves. InitCursor: the arrow, shown.
void SetCursor_UiCursors(const Cursor& cursor);
void InitCursor_UiCursors();
void HideCursor_UiCursors();
void ShowCursor_UiCursors();
void ObscureCursor_UiCursors();
const Cursor& CurrentCursor_UiCursors();
// 0 shown, below 0 hidden.
int16_t CursorLevel_UiCursors();
