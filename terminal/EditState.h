#pragma once
#include <cstdint>

#include "appenv/Graphics.h"
#include "runtime/Buffer.h"
#include "terminal/ANSIBase.h"

// The text editor's one state, shared by the terminal layer, the display, the
// commands, undo and the Edit menu: which terminal is the console, which
// buffer is edited, where the cursor, the selection and the view stand, the
// search string, the texts kept by the last deletions and the key macro.
// The position fields are loaded from a buffer's window state whenever the
// buffer becomes the edit buffer (EditUtility).

struct TerminalRecord;

constexpr int32_t StringSize_EditState = 256;   // capacity of the editor's strings
constexpr int32_t TraceSize_EditState = 512;    // entries of the learned key macro

// TraceState_EditState.
constexpr uint8_t TraceOff_EditState = 0;
constexpr uint8_t TraceExecuting_EditState = 1;
constexpr uint8_t TraceLearning_EditState = 2;

// One key of a learned key macro.
struct KeyTraceEntry {
  uint8_t modifiers;
  EventKeyCode code;
  char character;
};

extern TerminalRecord* Console_EditState;      // the edit buffer's terminal: all editor output goes there
extern GraphicsWindow* Window_EditState;       // the window of the console
extern TerminalRecord* ListConsole_EditState;  // the notebook's terminal; NIL while its window does not exist
extern BufferDescriptor* EditBuffer_EditState; // the text buffer being edited; NIL: none

// Positions count from 1 (column c is the place before the c-th character).
extern int32_t CursorLine_EditState;
extern int32_t CursorColumn_EditState;
extern int32_t DesiredColumn_EditState;  // the column moving up and down aims for
extern bool SelectActive_EditState;
extern int32_t SelectLine_EditState;     // the select point; the selection runs to the cursor
extern int32_t SelectColumn_EditState;
extern int32_t FirstLine_EditState;      // buffer line in the window's first row; at least 1
extern int32_t FirstColumn_EditState;    // columns scrolled out at the left; at least 0
extern int32_t WindowHeight_EditState;   // rows of the console
extern int32_t WindowWidth_EditState;    // columns of the console
extern int32_t WindowBandSize_EditState; // rows kept in view above and below the cursor when scrolling

extern bool Forward_EditState;           // direction of the direction-dependent commands
extern char SearchString_EditState[StringSize_EditState];
extern bool DoSearchLine_EditState;      // find next takes the search string as a line number
extern int32_t TabInterval_EditState;
extern bool FixHorizontalTab_EditState;  // tab goes to fixed stops, else aligns with the words above
extern bool MessageActive_EditState;
extern char MessageText_EditState[StringSize_EditState];
extern bool ShowLineNumbers_EditState;
extern bool Scrolled_EditState;          // the view moved through the scroll bars, the cursor did not

// What the last deletions kept.
extern char DeletedChar_EditState[2];
extern bool DeletedCharCR_EditState;     // a line break was deleted instead of a character
extern char DeletedWord_EditState[StringSize_EditState];
extern bool DeletedWordCR_EditState;
extern char DeletedLine_EditState[StringSize_EditState];
extern bool DeletedLineCR_EditState;     // the text ends with a line break

// The key macro.
extern uint8_t TraceState_EditState;
extern KeyTraceEntry TraceData_EditState[TraceSize_EditState];
extern int32_t TraceEntry_EditState;     // the next entry to record or to play
extern int32_t TraceLimit_EditState;     // entries of the learned macro

// A place in the edit buffer, counted as the position fields are.
struct EditPosition {
  int32_t line;
  int32_t column;
  bool operator==(const EditPosition&) const = default;
};

// a lies before b in the text.
bool Before_EditState(const EditPosition& a, const EditPosition& b);
// The cursor's place.
EditPosition Cursor_EditState();

// Sets the three references (also the application environment's hook).
void SetConsole_EditState(TerminalRecord* console, TerminalRecord* listConsole, GraphicsWindow* window);
// Every variable to its value at the start of a run (references NIL, band 1,
// tab interval 3, direction forward, strings empty, no macro) and installs
// the hooks of the application environment (the console, and the edit window
// that lends the printer its page).
void InitModule_EditState();
