#pragma once
#include <cstdint>

#include "appenv/Graphics.h"
#include "appenv/ModWindow.h"
#include "platform/ui/UiWindows.h"
#include "runtime/Buffer.h"
#include "runtime/Strings.h"

// Windows on the editor's text buffers and the text primitives on the edit
// buffer. Every text buffer keeps its window state (window, terminal, cursor,
// selection, view and window size) in its own tag area, so that switching
// back to a buffer restores exactly where the user was.

struct TerminalRecord;

// The window state of a buffer, kept whole at the start of its tag area; a
// buffer that never had a window has zeros there.
struct BufferWindowState {
  UiWindowRef macWindow;             // the window of `window` when it was made
  GraphicsWindow* window;            // NIL when closed
  char kindTag[8];                   // "EDIT" once a window was made; first character cleared on removal
  TerminalRecord* terminal;          // NIL when closed
  WindowParameters windowParameters; // top 0: never placed
  int32_t cursorLine;
  int32_t cursorColumn;
  int32_t desiredColumn;
  int32_t selectLine;
  int32_t selectColumn;
  int32_t firstLine;                 // below 1: no state saved
  int32_t firstColumn;
  int32_t windowHeight;
  int32_t windowWidth;
  int32_t windowBandSize;
  bool selectActive;
};

// Window definition of a document window with grow and zoom boxes.
constexpr int16_t BufferWindowKind_EditUtility = 8;

// Rectangle, font and size of new buffer windows.
extern WindowParameters DefaultWindowDescr_EditUtility;

// Window operations. A NIL buffer makes each do nothing (false or NIL).
// Makes a window for the buffer; false when it already has one (the console
// then switches to it) or it cannot be made. The console does not switch to
// the new window (SetupBuffer_EditUtility does).
bool CreateBufferWindow_EditUtility(BufferDescriptor* buffer, const WindowParameters& params, int16_t definition,
                                    bool useDefaultPlace, bool inFront, bool visible);
bool OpenBufferWindow_EditUtility(BufferDescriptor* buffer, bool inFront);
// A window titled like the buffer's window and a terminal on it, neither
// recorded in the buffer; false (and NIL for both) when either cannot be made.
bool CreateEditTerminal_EditUtility(BufferDescriptor* buffer, int16_t resourceID, WindowParameters& params,
                                    int16_t kind, bool inFront, bool closeBox, bool visible,
                                    GraphicsWindow*& window, TerminalRecord*& terminal);
bool CloseBufferWindow_EditUtility(BufferDescriptor* buffer);
// The buffer whose window was the front window and is now closed; NIL else.
BufferDescriptor* CloseFrontWindow_EditUtility();
bool BufferWindowIsOpen_EditUtility(BufferDescriptor* buffer);
// Makes the buffer the edit buffer, saving the old one's state first.
void SetupBuffer_EditUtility(BufferDescriptor* buffer, bool redraw, bool toEnd, bool bringToFront);
// Redraws the buffer's window without changing the edit buffer.
void UpdateBuffer_EditUtility(BufferDescriptor* buffer, bool showEnd);
// For a window of a buffer: redraws it and answers true; else false.
bool UpdateMacWindow_EditUtility(UiWindowRef window);
void ActivateWindow_EditUtility(UiWindowRef window, bool activate);
// For a window of a buffer: makes the buffer the edit buffer in front; true.
bool BringToFront_EditUtility(UiWindowRef window);
void ZoomBufferWindow_EditUtility(BufferDescriptor* buffer, bool zoomOut);
// Stores the editor's position fields into the edit buffer's window state.
void SaveEditState_EditUtility();
void Initialize_EditUtility();
// Installs the making of the start-up console into the application environment.
void InitModule_EditUtility();

// Text primitives on the edit buffer, from the cursor of the editor state;
// none redraws except BufferRead_EditUtility (through the display).
// The cursor and the select point in text order.
void GetSelectRange_EditUtility(int32_t& startLine, int32_t& startColumn, int32_t& endLine, int32_t& endColumn);
// Appends the range's lines to the target; ending at column 1 of the last
// line gives a final empty line (the line break).
void BufferWrite_EditUtility(BufferDescriptor* target, int32_t startLine, int32_t startColumn, int32_t endLine,
                             int32_t endColumn);
// Inserts the source's text at the cursor and moves the cursor behind it.
void BufferRead_EditUtility(BufferDescriptor* source);
// Searches in the current direction (case-sensitive, no wrap-around) and
// moves the cursor to the match.
bool FindString_EditUtility(ConstStringRef pattern);
bool AtString_EditUtility(ConstStringRef pattern);
void CharsForward_EditUtility(int32_t n, int32_t& line, int32_t& column);
void CharsBackward_EditUtility(int32_t n, int32_t& line, int32_t& column);
void WordsForward_EditUtility(int32_t n, int32_t& line, int32_t& column, int32_t& wordStart);
void WordsBackward_EditUtility(int32_t n, int32_t& line, int32_t& column, int32_t& wordEnd);
// Inserts the text count times at the cursor (fewer when the line would pass
// 256 characters); the position behind it. The cursor is not moved.
void InsertString_EditUtility(int32_t count, ConstStringRef text, int32_t& line, int32_t& column);
// Inserts count line breaks, each preceded by the text; the new cursor position.
void InsertLine_EditUtility(int32_t count, ConstStringRef text, int32_t& line, int32_t& column);
