#pragma once
#include <cstdint>

#include "platform/gfx/Gfx.h"

// The two scroll bars of a terminal window that shows an editor buffer: a
// vertical one along the right edge over the buffer's lines, and a short
// horizontal one at the right end of the bottom edge that shifts the text
// sideways. Their values follow the editor's first shown line and column, and
// clicks in them scroll the editor's view without moving its cursor.

struct TerminalRecord;

// Width of a scroll bar in pixels.
constexpr int32_t ScrollBarWidth_ScrollBars = 16;

// Resets the tracking state; installs the bars' operations for the
// application environment (resizing with the window).
void InitModule_ScrollBars();
// Makes both bars in the terminal's window (and sets its vertical scale to 1).
void Create_ScrollBars(TerminalRecord* terminal);
// Sets both bars from the editor state, unless the program is in the
// background.
void Update_ScrollBars(TerminalRecord* terminal);
// Shows both bars with the grow box, or hides them; in the background they
// are always hidden.
void Show_ScrollBars(TerminalRecord* terminal, bool show);
// Places both bars for the window's present size.
void Resize_ScrollBars(TerminalRecord* terminal);
// Handles the mouse-down of the current event; true when it hit one of the
// terminal's bars.
bool Track_ScrollBars(TerminalRecord* terminal);
// Left edge of the horizontal bar in a window of that rectangle.
int32_t LeftPosition_ScrollBars(const GfxRect& windowRect);
