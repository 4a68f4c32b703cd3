#pragma once
#include <cstdint>

#include "runtime/Strings.h"
#include "terminal/ANSIBase.h"

// The editor's display: keeps the console terminal showing the edit buffer
// (rows from the first line on, columns after the scrolled-out ones, the
// selection highlighted, the terminal cursor on the editor's cursor) and its
// message line. After an edit only what changed is drawn again; rows are
// shifted with the terminal's line insertion and deletion inside scroll
// regions, and the cursor is kept a scroll margin away from the window's top
// and bottom. Prompts read their keys here, which is where key macros are
// learned and played.

// Moves the cursor keeping the scroll margin WindowBandSize_EditState.
void MoveCursor_EditDisplay(int32_t line, int32_t column);
// Moves the cursor and scrolls so that it stays margin rows inside the window.
void DoMoveCursor_EditDisplay(int32_t line, int32_t column, int32_t margin);
// Brings the cursor into view and updates the scroll bars.
void InsertionPoint_EditDisplay();
// After text was inserted into the buffer at the cursor: repairs the display
// and moves the cursor to (line, column), the end of the inserted text.
void Insert_EditDisplay(int32_t line, int32_t column);
// Deletes the text between the cursor and (line, column), in either order,
// from the buffer and repairs the display.
void Delete_EditDisplay(int32_t line, int32_t column);
// Draws the visible part of the text from the start position up to, not
// including, the end position.
void Redraw_EditDisplay(int32_t startLine, int32_t startColumn, int32_t endLine, int32_t endColumn);
// Draws all rows, places the cursor and updates the scroll bars.
void DrawDisplay_EditDisplay();
// Erases the terminal and draws everything again, the message included, and
// marks the window's content valid.
void NewDisplay_EditDisplay();
// Scrolls the window to a first line without moving the cursor (scroll bars).
void SetPosition_EditDisplay(int32_t firstLine, EventKeyCode code);
// Arrow up or down: one line; page up or down: a window less the margin.
void Scroll_EditDisplay(EventKeyCode code);
// After a size change: lets the margin rules act on the new size.
void ResetCursorPosition_EditDisplay();
// Shows a message highlighted on the message line (kept for redraws).
void Message_EditDisplay(ConstStringRef text);
void MessageClear_EditDisplay();
// Restores the message line: the strip is cleared, a covered text row drawn.
void RestoreLastLine_EditDisplay();
// Reads a line of text on the message line after the prompt; the text starts
// with its previous content. False when a mouse or window event ended it (the
// event is then read again by its window).
bool InquireText_EditDisplay(ConstStringRef prompt, StringRef text, EventKeyCode& code, char& character,
                             uint8_t& modifiers);
// The editor's key source for prompts, with key macro learning and playback.
void InputKey_EditDisplay(EventKeyCode& code, char& character, uint8_t& modifiers);
