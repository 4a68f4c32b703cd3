/*
 * Keeps one window per text buffer and switches the editor's global cursor, selection and view
 * state between buffers. Each buffer's tag area holds a BufferWindowState that records its window,
 * terminal and placement along with its editing position. LoadState copies that record into the
 * editor globals and SaveState copies it back, so the outgoing buffer must be saved before another
 * buffer is loaded. MakeWindow builds the window, terminal and scroll bars and registers the
 * terminal in Made, and the terminal's redraw and resize events come back through RedrawTerminal
 * and ResizeTerminal. The rest are helpers on the current edit buffer: ordering a selection,
 * copying text out and in, searching, moving by characters or words, and inserting text.
 */
#include "terminal/EditUtility.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "appenv/Mouse.h"
#include "appenv/Shell.h"
#include "platform/ui/UiScrollBars.h"
#include "runtime/BufferText.h"
#include "terminal/ANSITerm.h"
#include "terminal/EditDisplay.h"
#include "terminal/EditState.h"
#include "terminal/ScrollBars.h"

// Initialize_EditUtility puts Courier_Graphics in the fifth field, where this initial value has 0.
WindowParameters DefaultWindowDescr_EditUtility = {46, 20, 472, 536, 0, 10};

namespace {

static_assert(sizeof(BufferWindowState) <= TagSize_Buffer, "the window state lives in a buffer's tag area");

// Characters of a line; one more slot keeps a full line terminated.
constexpr int32_t LineLength = 256;
using LineText = char[LineLength + 1];
// MakeWindow copies these four characters into a new window's record, and
// CloseBufferWindow_EditUtility clears the record's first byte.
constexpr char KindTag[] = "EDIT";
// Pixels by which each further default-placed window is moved.
constexpr int16_t Stagger = 16;

// The staggering counter of default-placed windows.
int32_t OpenWindows = 1;

// The terminals made here; their owner is the buffer they show. A terminal
// closed elsewhere drops out when next looked at.
std::vector<TerminalRecord*> Made;

// True only for a terminal made here that is still open, which lets callers treat its owner as a
// BufferDescriptor; a closed terminal is removed from Made on this first lookup.
bool IsOurs(TerminalRecord* terminal) {
  auto it = std::find(Made.begin(), Made.end(), terminal);
  if (it == Made.end()) return false;
  if (IsOpen_ANSITerm(terminal)) return true;
  Made.erase(it);
  return false;
}

// Called before the terminal is closed, so Made never holds a pointer to a closed terminal.
void Forget(TerminalRecord* terminal) { Made.erase(std::remove(Made.begin(), Made.end(), terminal), Made.end()); }

// Callers work on a copy of the record, so a changed field lasts only after a matching WriteState.
BufferWindowState ReadState(BufferDescriptor* buffer) {
  BufferWindowState state{};
  GetTagField_Buffer(buffer, &state, int32_t(sizeof state));
  return state;
}

void WriteState(BufferDescriptor* buffer, const BufferWindowState& state) {
  SetTagField_Buffer(buffer, &state, int32_t(sizeof state));
}

// The open-window test. A window removed by other means leaves a stale record
// behind: its window and terminal are looked at only while the screen still
// has that window and the terminal is alive, so nothing freed is touched.
bool IsOpen(BufferDescriptor* buffer, const BufferWindowState& state) {
  if (buffer == nullptr || GetOrganization_Buffer(buffer) != BufferOrganization::text) return false;
  if (state.window == nullptr || state.terminal == nullptr || !IsValidWindow_UiWindows(state.macWindow)) return false;
  // The terminal is read only after IsOpen_ANSITerm says it is alive, and it must still point at
  // both recorded windows; otherwise the record describes a window that has since been replaced.
  if (!IsOpen_ANSITerm(state.terminal) || state.terminal->macWindow != state.macWindow ||
      state.terminal->window != state.window) {
    return false;
  }
  return GetMacWindow_ModWindow(state.window) == state.macWindow;
}

int32_t LineCount() { return RecordCount_BufferText(EditBuffer_EditState); }

// Clearing first makes the result empty whenever Get_BufferText leaves the text untouched.
void GetLine(int32_t n, LineText& text) {
  Clear_Strings(text);
  Get_BufferText(EditBuffer_EditState, n, text);
}

int32_t LengthOfLine(int32_t n) { return RecordLength_BufferText(EditBuffer_EditState, n); }

// Copies every editing global but leaves the window, terminal and placement fields alone, since
// only the window functions set those.
void StorePosition(BufferWindowState& state) {
  state.cursorLine = CursorLine_EditState;
  state.cursorColumn = CursorColumn_EditState;
  state.desiredColumn = DesiredColumn_EditState;
  state.selectLine = SelectLine_EditState;
  state.selectColumn = SelectColumn_EditState;
  state.selectActive = SelectActive_EditState;
  state.firstLine = FirstLine_EditState;
  state.firstColumn = FirstColumn_EditState;
  state.windowHeight = WindowHeight_EditState;
  state.windowWidth = WindowWidth_EditState;
  state.windowBandSize = WindowBandSize_EditState;
}

// Reads before writing so the window fields and placement kept in the tag survive.
void SaveState(BufferDescriptor* buffer) {
  if (buffer == nullptr) return;
  BufferWindowState state = ReadState(buffer);
  StorePosition(state);
  WriteState(buffer, state);
}

// A position within the buffer: a line from 1 to the line count (line 1 of
// an empty buffer), a column from 1 to the end of that line.
void ClampPosition(BufferDescriptor* buffer, int32_t& line, int32_t& column) {
  line = std::clamp(line, 1, std::max(1, RecordCount_BufferText(buffer)));
  column = std::clamp(column, 1, RecordLength_BufferText(buffer, line) + 1);
}

// Makes the buffer the edit buffer even when it is null; a null buffer gets a zeroed record.
void LoadState(BufferDescriptor* buffer) {
  EditBuffer_EditState = buffer;
  BufferWindowState state{};
  if (buffer != nullptr) state = ReadState(buffer);
  // The buffer may have lost lines while it was not shown.
  ClampPosition(buffer, state.cursorLine, state.cursorColumn);
  ClampPosition(buffer, state.selectLine, state.selectColumn);
  // A smaller view offset than 0 is not a valid offset, and a band size below 1 falls back to the
  // current global.
  if (state.firstColumn < 0) state.firstColumn = 0;
  if (state.windowBandSize < 1) state.windowBandSize = WindowBandSize_EditState;
  CursorLine_EditState = state.cursorLine;
  CursorColumn_EditState = state.cursorColumn;
  DesiredColumn_EditState = state.desiredColumn;
  SelectActive_EditState = state.selectActive;
  SelectLine_EditState = state.selectLine;
  SelectColumn_EditState = state.selectColumn;
  FirstLine_EditState = state.firstLine;
  FirstColumn_EditState = state.firstColumn;
  WindowHeight_EditState = state.windowHeight;
  WindowWidth_EditState = state.windowWidth;
  WindowBandSize_EditState = state.windowBandSize;
  Forward_EditState = true;
  // A buffer without its own open window is edited in the shell's root terminal and window.
  if (IsOpen(buffer, state)) {
    Console_EditState = state.terminal;
    Window_EditState = state.window;
  } else {
    Console_EditState = RootTerminal_Shell;
    Window_EditState = RootWindow_Shell;
  }
  // A first line below 1, as in a zeroed record, resets the view to the top with no selection;
  // this runs after the clamping, so it overrides the clamped cursor.
  if (state.firstLine < 1) {
    CursorLine_EditState = 1;
    CursorColumn_EditState = 1;
    DesiredColumn_EditState = 1;
    FirstLine_EditState = 1;
    FirstColumn_EditState = 0;
    SelectActive_EditState = false;
  }
}

void TitleOf(BufferDescriptor* buffer, StringRef title) {
  if (buffer == List_Shell) {
    Assign_Strings(title, ListTitle_Shell);
  } else {
    GetName_Buffer(buffer, title);
  }
}

// The buffer a window of the screen shows, when it is a buffer window.
BufferDescriptor* BufferOfWindow(UiWindowRef window) {
  TerminalRecord* const terminal = TerminalOfWindow_ANSITerm(window);
  if (terminal == nullptr || !IsOurs(terminal)) return nullptr;
  BufferDescriptor* const buffer = static_cast<BufferDescriptor*>(terminal->owner);
  const BufferWindowState state = ReadState(buffer);
  return IsOpen(buffer, state) && state.macWindow == window ? buffer : nullptr;
}

// Goes through UpdateBuffer_EditUtility, which reloads the current edit buffer afterwards, so a
// redraw never changes which buffer is being edited.
void RedrawTerminal(TerminalRecord* terminal) {
  if (IsOurs(terminal)) UpdateBuffer_EditUtility(static_cast<BufferDescriptor*>(terminal->owner), false);
}

// A resize makes the resized buffer the edit buffer, brings its window to the front and re-sizes
// the terminal through SetupBuffer_EditUtility.
void ResizeTerminal(TerminalRecord* terminal) {
  if (!IsOurs(terminal)) return;
  SetupBuffer_EditUtility(static_cast<BufferDescriptor*>(terminal->owner), true, false, true);
  ResetCursorPosition_EditDisplay();
}

// Window, terminal, scroll bars and their links to the buffer, into the
// record's window fields.
bool MakeWindow(BufferDescriptor* buffer, BufferWindowState& state, int16_t resourceID, int16_t definition,
                bool inFront, bool closeBox, bool visible) {
  LineText title;
  TitleOf(buffer, title);
  // A hidden window is never placed in front.
  const bool front = inFront && visible;
  GraphicsWindow* window =
      Create_ModWindow(resourceID, state.windowParameters, definition, title, front, closeBox, visible);
  // On any failure the record is left unchanged; if the terminal cannot be made, the window made
  // for it is removed first.
  if (window == nullptr) return false;
  if (resourceID > 0) SetTitle_ModWindow(window, title);
  TerminalRecord* const terminal = Create_ANSITerm(true, window);
  if (terminal == nullptr) {
    Remove_ModWindow(window);
    return false;
  }
  std::memset(state.kindTag, 0, sizeof state.kindTag);
  std::memcpy(state.kindTag, KindTag, 4);
  state.window = window;
  state.terminal = terminal;
  state.macWindow = GetMacWindow_ModWindow(window);
  Create_ScrollBars(terminal);
  SetWRefCon_UiWindows(state.macWindow, terminal);
  // The redraw and resize procedures receive the buffer as the terminal's owner, which
  // RedrawTerminal and ResizeTerminal read back.
  SetEventProcs_ANSITerm(terminal, RedrawTerminal, ResizeTerminal, buffer);
  Made.push_back(terminal);
  Show_ScrollBars(terminal, front);
  return true;
}

// Installed as Hook_CreateEditTerminal_EditUtility by InitModule_EditUtility; it passes a zero
// rectangle together with the requested font and size.
bool StartupConsole(int16_t resourceID, BufferDescriptor* buffer, int16_t kind, int16_t font, int16_t size,
                    GraphicsWindow*& window, TerminalRecord*& terminal) {
  WindowParameters params = {0, 0, 0, 0, font, size};
  return CreateEditTerminal_EditUtility(buffer, resourceID, params, kind, false, true, true, window, terminal);
}

// Moves the cursor to the end of the buffer and the view with it, drawing
// nothing on the screen: the caller draws the whole window afterwards.
void MoveToEndUnseen() {
  // Drawing is clipped to a single pixel, so the redisplay below changes nothing visible; the port
  // and the clip are restored afterwards.
  GfxPort* const savedPort = GetPort_Gfx();
  SetPortWindowPort_UiWindows(Console_EditState->macWindow);
  GfxRegion* const savedClip = NewRgn_Gfx();
  GetClip_Gfx(*savedClip);
  GfxRect dot;
  SetRect_Gfx(dot, 0, 0, 1, 1);
  ClipRect_Gfx(dot);
  const int32_t count = LineCount();
  CursorLine_EditState = std::max(1, count);
  // The cursor goes onto the last character rather than past it: a line of 5 characters gives
  // column 5, and an empty line gives 1.
  CursorColumn_EditState = std::max(1, LengthOfLine(CursorLine_EditState));
  FirstLine_EditState = std::max(1, count - WindowHeight_EditState + 1);
  NewDisplay_EditDisplay();
  InsertionPoint_EditDisplay();
  SetPortWindowPort_UiWindows(Console_EditState->macWindow);
  SetClip_Gfx(*savedClip);
  DisposeRgn_Gfx(savedClip);
  SetPort_Gfx(savedPort);
}

// The editor's message is kept in the state and shown again from a copy:
// showing it stores the text anew.
void ShowMessageAgain() {
  char text[StringSize_EditState];
  Assign_Strings(text, MessageText_EditState);
  Message_EditDisplay(text);
}

// The first n characters of a text (all of a shorter one), and what follows them.
void Head(LineText& head, const LineText& text, int32_t n) {
  // Head("abcdef", 3) is "abc" and Tail("abcdef", 3) is "def"; a start beyond the length gives an
  // empty tail.
  Substring_Strings(head, text, 0, std::min(n, Length_Strings(text)));
}

void Tail(LineText& tail, const LineText& text, int32_t from) {
  const int32_t length = Length_Strings(text);
  Substring_Strings(tail, text, std::min(from, length), length - std::min(from, length));
}

// The last match of the pattern lying wholly within the first `limit`
// characters of the text; -1 when none.
int32_t LastMatch(const LineText& text, ConstStringRef pattern, int32_t limit) {
  // Cutting the text to `limit` characters keeps any match from reaching past it. For "abab", "ab"
  // and a limit of 3 the part searched is "aba", so the result is 0.
  LineText part;
  Head(part, text, limit);
  int32_t last = -1;
  for (int32_t at = Search_Strings(part, pattern, 0); at >= 0; at = Search_Strings(part, pattern, at + 1)) {
    last = at;
  }
  return last;
}

}  // namespace

// Returns false both on failure and when the buffer already has an open window. In that second
// case the existing window becomes the console and nothing new is made.
bool CreateBufferWindow_EditUtility(BufferDescriptor* buffer, const WindowParameters& params, int16_t definition,
                                    bool useDefaultPlace, bool inFront, bool visible) {
  if (buffer == nullptr) return false;
  MessageClear_EditDisplay();
  CursorHide_ANSITerm(Console_EditState);
  // The outgoing edit buffer's position is saved before its console is possibly replaced below.
  SaveEditState_EditUtility();
  BufferWindowState state = ReadState(buffer);
  if (IsOpen(buffer, state)) {
    Console_EditState = state.terminal;
    Window_EditState = state.window;
    return false;
  }
  if (useDefaultPlace) {
    OpenWindows = std::max(1, OpenWindows);
    // Each open window moves the default place by 16 pixels: with OpenWindows at 2 the offset is
    // 32. The count is capped at 1000 so the product fits an int16_t.
    const int16_t offset = int16_t(Stagger * std::min(OpenWindows, 1000));
    WindowParameters& place = state.windowParameters;
    // A top of 0 means no place was kept. A window closed earlier keeps its own place, which
    // CloseBufferWindow_EditUtility stored, and that place is reused.
    if (place.top == 0) {
      place = DefaultWindowDescr_EditUtility;
      place.top = int16_t(place.top + offset);
      place.left = int16_t(place.left + offset);
      place.bottom = int16_t(place.bottom + offset);
      place.right = int16_t(place.right + offset);
    }
    ClipToActiveScreen_ModWindow(place);
  } else {
    state.windowParameters = params;
  }
  // The placement is written before the window is made so that it persists even if making the
  // window fails; the second write records the new window fields.
  WriteState(buffer, state);
  if (!MakeWindow(buffer, state, 0, definition, inFront, true, visible)) return false;
  WriteState(buffer, state);
  // The list buffer's window does not add to the stagger count.
  if (buffer == List_Shell) {
    ListConsole_EditState = state.terminal;
  } else {
    ++OpenWindows;
  }
  return true;
}

bool OpenBufferWindow_EditUtility(BufferDescriptor* buffer, bool inFront) {
  // The placement passed here is ignored, because the default place is asked for.
  return CreateBufferWindow_EditUtility(buffer, DefaultWindowDescr_EditUtility, BufferWindowKind_EditUtility, true,
                                        inFront, true);
}

bool CreateEditTerminal_EditUtility(BufferDescriptor* buffer, int16_t resourceID, WindowParameters& params,
                                    int16_t kind, bool inFront, bool closeBox, bool visible,
                                    GraphicsWindow*& window, TerminalRecord*& terminal) {
  window = nullptr;
  terminal = nullptr;
  if (buffer == nullptr) return false;
  // Works on a copy that is never written back, so the buffer's own record keeps its earlier
  // window fields.
  BufferWindowState copy = ReadState(buffer);
  copy.windowParameters = params;
  if (!MakeWindow(buffer, copy, resourceID, kind, inFront, closeBox, visible)) return false;
  window = copy.window;
  terminal = copy.terminal;
  return true;
}

bool CloseBufferWindow_EditUtility(BufferDescriptor* buffer) {
  if (buffer == nullptr) return false;
  BufferWindowState state = ReadState(buffer);
  if (!IsOpen(buffer, state)) return false;
  // The shell's root window and root terminal are never removed; only the buffer's link to them is
  // dropped.
  const bool rootWindow = state.window == RootWindow_Shell;
  const bool wasConsole = Window_EditState == state.window || Console_EditState == state.terminal;
  // The current place is saved so that reopening the window puts it where it was.
  if (!rootWindow) GetWindowParameters_ModWindow(state.window, state.windowParameters);
  if (state.terminal != RootTerminal_Shell) {
    Forget(state.terminal);
    Close_ANSITerm(state.terminal);
  }
  if (!rootWindow) {
    KillControls_UiScrollBars(state.macWindow);
    Remove_ModWindow(state.window);
  }
  // The editor must not keep drawing into (or lending the printer) a window
  // that is gone.
  if (wasConsole && !rootWindow) {
    Console_EditState = RootTerminal_Shell;
    Window_EditState = RootWindow_Shell;
  }
  // Clearing these fields makes IsOpen false for the record from now on.
  state.kindTag[0] = 0;
  state.terminal = nullptr;
  state.macWindow = 0;
  state.window = nullptr;
  if (buffer == List_Shell) ListConsole_EditState = nullptr;
  --OpenWindows;
  WriteState(buffer, state);
  return true;
}

// Returns the buffer whose window was closed, or null when the front window is not a buffer
// window.
BufferDescriptor* CloseFrontWindow_EditUtility() {
  BufferDescriptor* const buffer = BufferOfWindow(FrontWindow_UiWindows());
  if (buffer == nullptr) return nullptr;
  MessageClear_EditDisplay();
  SaveEditState_EditUtility();
  CloseBufferWindow_EditUtility(buffer);
  return buffer;
}

bool BufferWindowIsOpen_EditUtility(BufferDescriptor* buffer) {
  return buffer != nullptr && IsOpen(buffer, ReadState(buffer));
}

void SetupBuffer_EditUtility(BufferDescriptor* buffer, bool redraw, bool toEnd, bool bringToFront) {
  if (buffer == nullptr) return;
  // The outgoing buffer is saved and its last line restored with line numbers and the message off;
  // the line-number setting is then put back.
  if (EditBuffer_EditState != nullptr) {
    SaveState(EditBuffer_EditState);
    const bool lineNumbers = ShowLineNumbers_EditState;
    ShowLineNumbers_EditState = false;
    MessageActive_EditState = false;
    RestoreLastLine_EditDisplay();
    ShowLineNumbers_EditState = lineNumbers;
  }
  MessageActive_EditState = false;
  LoadState(buffer);
  if (bringToFront) BringToFront_ModWindow(Window_EditState);
  LineText title;
  TitleOf(buffer, title);
  SetTitle_ModWindow(Window_EditState, title);
  SetSize_ANSITerm(Console_EditState);
  // Moving to the end draws the whole window itself, so redraw matters only when toEnd is false.
  if (toEnd) {
    if (IsOpen_ANSITerm(Console_EditState)) MoveToEndUnseen();
  } else if (redraw) {
    NewDisplay_EditDisplay();
  }
  Show_ScrollBars(Console_EditState, bringToFront);
}

// Loads the buffer into the editor globals only for the time of the redraw; the state it drew is
// saved, and the edit buffer and the graphics port are restored.
void UpdateBuffer_EditUtility(BufferDescriptor* buffer, bool showEnd) {
  if (buffer == nullptr) return;
  SaveEditState_EditUtility();
  BufferDescriptor* const editBuffer = EditBuffer_EditState;
  const bool messageWasActive = MessageActive_EditState;
  MessageActive_EditState = false;
  GfxPort* const savedPort = GetPort_Gfx();
  LoadState(buffer);
  SetSize_ANSITerm(Console_EditState);
  if (showEnd) FirstLine_EditState = std::max(1, LineCount() - WindowHeight_EditState + 1);
  NewDisplay_EditDisplay();
  // The message belongs to the edit buffer, so it is shown again only in that buffer's window.
  if (messageWasActive && buffer == editBuffer) ShowMessageAgain();
  SaveState(buffer);
  LoadState(editBuffer);
  SetPort_Gfx(savedPort);
}

bool UpdateMacWindow_EditUtility(UiWindowRef window) {
  BufferDescriptor* const buffer = BufferOfWindow(window);
  if (buffer == nullptr) return false;
  UpdateBuffer_EditUtility(buffer, false);
  return true;
}

void ActivateWindow_EditUtility(UiWindowRef window, bool activate) {
  BufferDescriptor* const buffer = BufferOfWindow(window);
  if (buffer == nullptr) return;
  TerminalRecord* const terminal = ReadState(buffer).terminal;
  CursorHide_ANSITerm(terminal);
  if (activate) {
    if (buffer == EditBuffer_EditState && MessageActive_EditState) ShowMessageAgain();
    Update_ScrollBars(terminal);
  } else {
    SetArrowCursor_Mouse();
  }
  Show_ScrollBars(terminal, activate);
}

bool BringToFront_EditUtility(UiWindowRef window) {
  // The cursor is hidden in the current console before another buffer may take its place.
  CursorHide_ANSITerm(Console_EditState);
  BufferDescriptor* const buffer = BufferOfWindow(window);
  if (buffer == nullptr) return false;
  SetupBuffer_EditUtility(buffer, false, false, true);
  return true;
}

// Resets the horizontal scroll to column 0 and zooms the window. A buffer without an open window
// zooms the editor's current window instead.
void ZoomBufferWindow_EditUtility(BufferDescriptor* buffer, bool zoomOut) {
  if (buffer == nullptr) return;
  const BufferWindowState state = ReadState(buffer);
  const bool open = IsOpen(buffer, state);
  TerminalRecord* const terminal = open ? state.terminal : Console_EditState;
  GraphicsWindow* const window = open ? state.window : Window_EditState;
  FirstColumn_EditState = 0;
  if (IsOpen_ANSITerm(terminal) && terminal->horizontalScrollBar != nullptr) {
    SetControlValue_UiScrollBars(terminal->horizontalScrollBar, 0);
  }
  if (zoomOut) {
    ZoomOut_ModWindow(window);
  } else {
    ZoomIn_ModWindow(window);
  }
  // Stores the current editor globals into this buffer's record.
  SaveState(buffer);
}

void SaveEditState_EditUtility() { SaveState(EditBuffer_EditState); }

void Initialize_EditUtility() {
  DefaultWindowDescr_EditUtility = {46, 20, 472, 536, Courier_Graphics, 10};
  OpenWindows = 1;
}

void InitModule_EditUtility() {
  Made.clear();
  OpenWindows = 1;
  Hook_CreateEditTerminal_EditUtility = StartupConsole;
}

// Orders the cursor and the selection anchor; when the two positions are equal, the anchor counts
// as the start. A cursor at (3, 5) with the anchor at (3, 2) gives the range (3, 2) to (3, 5).
void GetSelectRange_EditUtility(int32_t& startLine, int32_t& startColumn, int32_t& endLine, int32_t& endColumn) {
  const bool cursorFirst = CursorLine_EditState < SelectLine_EditState ||
                           (CursorLine_EditState == SelectLine_EditState &&
                            CursorColumn_EditState < SelectColumn_EditState);
  if (cursorFirst) {
    startLine = CursorLine_EditState;
    startColumn = CursorColumn_EditState;
    endLine = SelectLine_EditState;
    endColumn = SelectColumn_EditState;
  } else {
    startLine = SelectLine_EditState;
    startColumn = SelectColumn_EditState;
    endLine = CursorLine_EditState;
    endColumn = CursorColumn_EditState;
  }
}

// Copies lines of the edit buffer into target as records, with the end column excluded. For
// "abcdef" from column 2 to 5 on one line, truncating at index 4 gives "abcd", and deleting 1
// character gives "bcd".
void BufferWrite_EditUtility(BufferDescriptor* target, int32_t startLine, int32_t startColumn, int32_t endLine,
                             int32_t endColumn) {
  if (target == nullptr) return;
  for (int32_t l = startLine; l <= endLine; ++l) {
    LineText text;
    GetLine(l, text);
    if (l == endLine && endColumn >= 1 && endColumn - 1 < Length_Strings(text)) text[endColumn - 1] = 0;
    if (l == startLine && startColumn > 1) {
      DelString_Strings(text, 0, std::min(startColumn - 1, Length_Strings(text)));
    }
    Append_BufferText(target, text);
  }
}

void BufferRead_EditUtility(BufferDescriptor* source) {
  BufferDescriptor* const buffer = EditBuffer_EditState;
  const int32_t n = RecordCount_BufferText(source);
  if (buffer == nullptr || n == 0) return;
  const int32_t count = LineCount();
  int32_t line = CursorLine_EditState;
  const bool exists = line >= 1 && line <= count;
  // A cursor past the end stands at the end: there is no other place to put the text.
  if (!exists) line = count + 1;
  LineText old;
  GetLine(line, old);
  // The insertion index is 0-based and held within the line.
  const int32_t at = std::clamp(CursorColumn_EditState - 1, 0, Length_Strings(old));
  if (n == 1) {
    LineText first;
    Get_BufferText(source, 1, first);
    LineText joined;
    Assign_Strings(joined, old);
    Insert_Strings(joined, first, at);
    // Into an empty buffer (or past its end) the line is appended, as typing
    // there does; replacing a line that does not exist would lose the text.
    if (exists) {
      if (!Replace_BufferText(buffer, line, joined)) return;
    } else {
      Append_BufferText(buffer, joined);
      if (RecordCount_BufferText(buffer) == count) return;
    }
    // The cursor goes just after the inserted text: for an old line "abc", an index of 1 and the
    // text "XY", the joined line is "aXYbc" and the cursor goes to column 4.
    Insert_EditDisplay(line, at + 1 + Length_Strings(joined) - Length_Strings(old));
    return;
  }
  // An existing cursor line is split, so it needs n-1 new records; past the end there is nothing
  // to split, so n records are needed.
  if (!(exists ? Insert_BufferText(buffer, line, n - 1) : Insert_BufferText(buffer, line, n))) return;
  LineText head;
  LineText tail;
  Head(head, old, at);
  Tail(tail, old, at);
  LineText text;
  Get_BufferText(source, 1, text);
  Concat_Strings(head, text);
  Replace_BufferText(buffer, line, head);
  for (int32_t k = 2; k < n; ++k) {
    Clear_Strings(text);
    Get_BufferText(source, k, text);
    Replace_BufferText(buffer, line + k - 1, text);
  }
  Clear_Strings(text);
  Get_BufferText(source, n, text);
  const int32_t lastLength = Length_Strings(text);
  Concat_Strings(text, tail);
  Replace_BufferText(buffer, line + n - 1, text);
  // The old line "abcd" split at index 2 with the source lines "X", "Y", "Z" becomes "abX", "Y",
  // "Zcd", and the cursor goes to column 2 of the last of these lines.
  Insert_EditDisplay(line + n - 1, lastLength + 1);
}

bool FindString_EditUtility(ConstStringRef pattern) {
  const int32_t count = LineCount();
  LineText text;
  if (Forward_EditState) {
    for (int32_t l = CursorLine_EditState; l <= count; ++l) {
      GetLine(l, text);
      // The 1-based cursor column used as a 0-based index starts the search one character after
      // the cursor, so a repeated search moves past the match it is on.
      const int32_t from = l == CursorLine_EditState ? CursorColumn_EditState : 0;
      const int32_t at = Search_Strings(text, pattern, from);
      if (at >= 0) {
        MoveCursor_EditDisplay(l, at + 1);
        return true;
      }
    }
    return false;
  }
  for (int32_t l = std::min(CursorLine_EditState, count); l >= 1; --l) {
    GetLine(l, text);
    // On the cursor line a match must end before the cursor; every other line is searched whole.
    const int32_t limit = l == CursorLine_EditState ? CursorColumn_EditState - 1 : LineLength;
    const int32_t at = LastMatch(text, pattern, limit);
    if (at >= 0) {
      MoveCursor_EditDisplay(l, at + 1);
      return true;
    }
  }
  return false;
}

bool AtString_EditUtility(ConstStringRef pattern) {
  // An empty pattern never matches; otherwise the result is true only when a match begins exactly
  // at the cursor.
  if (Length_Strings(pattern) == 0) return false;
  LineText text;
  GetLine(CursorLine_EditState, text);
  const int32_t at = CursorColumn_EditState - 1;
  return at >= 0 && Search_Strings(text, pattern, at) == at;
}

void CharsForward_EditUtility(int32_t n, int32_t& line, int32_t& column) {
  const int32_t count = LineCount();
  line = CursorLine_EditState;
  int64_t p = int64_t(CursorColumn_EditState) + n - 1;
  for (;;) {
    const int32_t length = LengthOfLine(line);
    if (p < length + 1) break;
    if (line >= count) {
      column = length + 1;
      return;
    }
    p -= length + 1;
    ++line;
  }
  column = int32_t(p) + 1;
}

void CharsBackward_EditUtility(int32_t n, int32_t& line, int32_t& column) {
  line = CursorLine_EditState;
  int64_t k = n;
  int64_t c = CursorColumn_EditState;
  while (k >= c) {
    if (line <= 1) {
      line = 1;
      column = 1;
      return;
    }
    k -= c;
    --line;
    c = LengthOfLine(line) + 1;
  }
  column = int32_t(c - k);
}

// A word is a run of non-spaces plus the spaces after it, and each line break costs one count. In
// "ab cd" from column 1 with n = 1, the result is column 4, at "cd". wordStart is the column where
// the last word moved over began.
void WordsForward_EditUtility(int32_t n, int32_t& line, int32_t& column, int32_t& wordStart) {
  const int32_t count = LineCount();
  line = CursorLine_EditState;
  column = CursorColumn_EditState;
  wordStart = column;
  for (;;) {
    LineText text;
    GetLine(line, text);
    const int32_t length = Length_Strings(text);
    while (column <= length && n > 0) {
      wordStart = column;
      while (column <= length && text[column - 1] != ' ') ++column;
      while (column <= length && text[column - 1] == ' ') ++column;
      --n;
    }
    if (n <= 0) return;
    if (line >= count) {
      column = length + 1;
      return;
    }
    ++line;
    column = 1;
    --n;
    wordStart = 1;
  }
}

// c counts the characters before the cursor. Spaces are skipped first and then the word. In "ab
// cd" from column 6 with n = 1, c goes from 5 to 3, which gives column 4 and wordEnd 6. Stepping
// back to the previous line costs one count.
void WordsBackward_EditUtility(int32_t n, int32_t& line, int32_t& column, int32_t& wordEnd) {
  line = CursorLine_EditState;
  LineText text;
  GetLine(line, text);
  int32_t c = std::min(CursorColumn_EditState - 1, Length_Strings(text));
  int32_t end = c;
  for (;;) {
    while (c >= 1 && n > 0) {
      end = c;
      while (c >= 1 && text[c - 1] == ' ') --c;
      while (c >= 1 && text[c - 1] != ' ') --c;
      --n;
    }
    if (n <= 0) {
      column = c + 1;
      wordEnd = end + 1;
      return;
    }
    if (line <= 1) {
      line = 1;
      column = 1;
      wordEnd = end + 1;
      return;
    }
    --line;
    GetLine(line, text);
    c = Length_Strings(text);
    end = c;
    --n;
  }
}

void InsertString_EditUtility(int32_t count, ConstStringRef text, int32_t& line, int32_t& column) {
  line = CursorLine_EditState;
  column = CursorColumn_EditState;
  const int32_t length = Length_Strings(text);
  if (length == 0 || count <= 0) return;
  LineText current;
  GetLine(line, current);
  const int32_t room = LineLength - Length_Strings(current);
  // The repetitions are cut down to fit the line: a line of 250 characters leaves room for 6, so a
  // 4-character text asked 3 times is inserted once. The 64-bit product avoids overflow.
  if (int64_t(length) * count > room) count = room / length;
  if (count == 0) return;
  column = CursorColumn_EditState + length * count;
  LineText repeated = {};
  for (int32_t k = 0; k < count; ++k) Concat_Strings(repeated, text);
  Insert_Strings(current, repeated, std::min(CursorColumn_EditState - 1, Length_Strings(current)));
  // A cursor at column 1 past the last line adds a new line instead of replacing one that does not
  // exist.
  if (CursorColumn_EditState == 1 && line > LineCount()) {
    Append_BufferText(EditBuffer_EditState, current);
  } else {
    Replace_BufferText(EditBuffer_EditState, line, current);
  }
}

// Column 1 inserts count lines of text at the cursor line. A later column splits the line: "abcd"
// at column 3 with count 2 and text "X" gives "abX", "X", "cd". In both cases the cursor ends at
// column 1 of line at + count.
void InsertLine_EditUtility(int32_t count, ConstStringRef text, int32_t& line, int32_t& column) {
  BufferDescriptor* const buffer = EditBuffer_EditState;
  line = CursorLine_EditState;
  column = CursorColumn_EditState;
  if (buffer == nullptr || count < 1) return;
  const int32_t at = line;
  if (column >= 2) {
    LineText current;
    GetLine(at, current);
    LineText head;
    LineText tail;
    Head(head, current, column - 1);
    Tail(tail, current, column - 1);
    Concat_Strings(head, text);
    if (!Insert_BufferText(buffer, at + 1, count)) return;
    Replace_BufferText(buffer, at, head);
    for (int32_t k = 1; k < count; ++k) Replace_BufferText(buffer, at + k, text);
    Replace_BufferText(buffer, at + count, tail);
  } else {
    if (!Insert_BufferText(buffer, at, count)) return;
    for (int32_t k = 0; k < count; ++k) Replace_BufferText(buffer, at + k, text);
  }
  line = at + count;
  column = 1;
}
