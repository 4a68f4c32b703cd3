/*
 * Defines the text editor's shared state and its start values, and two helpers that compare and
 * report positions. InitModule_EditState sets every variable back to the value it has here. It
 * then installs SetConsole_EditState and a getter for Window_EditState as the application
 * environment's hooks. It must therefore run before anything uses those hooks.
 */
#include "terminal/EditState.h"

#include "appenv/Printer.h"
#include "appenv/Shell.h"

// All three references stay NIL until SetConsole_EditState is called.
TerminalRecord* Console_EditState = nullptr;
GraphicsWindow* Window_EditState = nullptr;
TerminalRecord* ListConsole_EditState = nullptr;
BufferDescriptor* EditBuffer_EditState = nullptr;

int32_t CursorLine_EditState = 1;
int32_t CursorColumn_EditState = 1;
int32_t DesiredColumn_EditState = 1;
bool SelectActive_EditState = false;
int32_t SelectLine_EditState = 1;
int32_t SelectColumn_EditState = 1;
int32_t FirstLine_EditState = 1;
// This value is a count of columns, not a position, so it starts at 0.
int32_t FirstColumn_EditState = 0;
int32_t WindowHeight_EditState = 0;
int32_t WindowWidth_EditState = 0;
int32_t WindowBandSize_EditState = 1;

bool Forward_EditState = true;
// Zero-filled, so the search string starts empty.
char SearchString_EditState[StringSize_EditState] = {};
bool DoSearchLine_EditState = false;
int32_t TabInterval_EditState = 3;
bool FixHorizontalTab_EditState = false;
bool MessageActive_EditState = false;
char MessageText_EditState[StringSize_EditState] = {};
bool ShowLineNumbers_EditState = false;
bool Scrolled_EditState = false;

// One character and its terminator.
char DeletedChar_EditState[2] = {};
bool DeletedCharCR_EditState = false;
char DeletedWord_EditState[StringSize_EditState] = {};
bool DeletedWordCR_EditState = false;
char DeletedLine_EditState[StringSize_EditState] = {};
bool DeletedLineCR_EditState = false;

uint8_t TraceState_EditState = TraceOff_EditState;
KeyTraceEntry TraceData_EditState[TraceSize_EditState] = {};
int32_t TraceEntry_EditState = 0;
int32_t TraceLimit_EditState = 0;

namespace {

// Reads Window_EditState each time it is called, so the hook follows later SetConsole_EditState
// calls.
GraphicsWindow* CurrentWindow() { return Window_EditState; }

}  // namespace

bool Before_EditState(const EditPosition& a, const EditPosition& b) {
  // Compares lines first, then columns: (3,9) lies before (4,1). Equal positions give false.
  return a.line < b.line || (a.line == b.line && a.column < b.column);
}

EditPosition Cursor_EditState() { return {CursorLine_EditState, CursorColumn_EditState}; }

void SetConsole_EditState(TerminalRecord* console, TerminalRecord* listConsole, GraphicsWindow* window) {
  Console_EditState = console;
  ListConsole_EditState = listConsole;
  Window_EditState = window;
}

void InitModule_EditState() {
  SetConsole_EditState(nullptr, nullptr, nullptr);
  EditBuffer_EditState = nullptr;
  CursorLine_EditState = 1;
  CursorColumn_EditState = 1;
  DesiredColumn_EditState = 1;
  SelectActive_EditState = false;
  SelectLine_EditState = 1;
  SelectColumn_EditState = 1;
  FirstLine_EditState = 1;
  FirstColumn_EditState = 0;
  WindowHeight_EditState = 0;
  WindowWidth_EditState = 0;
  WindowBandSize_EditState = 1;
  Forward_EditState = true;
  Clear_Strings(SearchString_EditState);
  DoSearchLine_EditState = false;
  TabInterval_EditState = 3;
  FixHorizontalTab_EditState = false;
  MessageActive_EditState = false;
  Clear_Strings(MessageText_EditState);
  ShowLineNumbers_EditState = false;
  Scrolled_EditState = false;
  Clear_Strings(DeletedChar_EditState);
  DeletedCharCR_EditState = false;
  Clear_Strings(DeletedWord_EditState);
  DeletedWordCR_EditState = false;
  Clear_Strings(DeletedLine_EditState);
  DeletedLineCR_EditState = false;
  TraceState_EditState = TraceOff_EditState;
  // Every macro entry is zeroed, not only the ones that were used.
  for (KeyTraceEntry& entry : TraceData_EditState) entry = KeyTraceEntry{};
  TraceEntry_EditState = 0;
  TraceLimit_EditState = 0;
  Hook_SetConsole_EditState = SetConsole_EditState;
  Hook_Window_EditState = CurrentWindow;
}
