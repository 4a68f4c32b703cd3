/*
 * Turns the editor state held in the EditState globals into ANSI terminal output and keeps that
 * output in step with the state. Redraw_EditDisplay draws any span of text positions, clipped to
 * the rows from FirstLine_EditState and the columns after FirstColumn_EditState, and switches
 * attributes where the selection begins and ends; most routines here finish by drawing through it
 * or by PlaceCursor. Cursor moves, insertions and deletions first update the cursor, the select
 * point and the first line, then shift terminal rows so that rows still correct are kept and only
 * exposed lines are drawn. Insert_EditDisplay expects the buffer to be changed already, while
 * Delete_EditDisplay changes the buffer itself. The message line holds messages, prompts and
 * optionally the cursor's line and column, and InputKey_EditDisplay replays or records keys in
 * TraceData_EditState.
 */
#include "terminal/EditDisplay.h"

#include <algorithm>
#include <cstdlib>

#include "appenv/ModWindow.h"
#include "runtime/BufferText.h"
#include "runtime/Decode.h"
#include "terminal/ANSITerm.h"
#include "terminal/EditState.h"
#include "terminal/EditUtility.h"
#include "terminal/Editor.h"
#include "terminal/LineEditor.h"
#include "terminal/ScrollBars.h"

namespace {

// Line buffers below hold LineCapacity characters plus the terminating zero.
constexpr int32_t LineCapacity = StringSize_EditState;

int32_t LineCount() { return RecordCount_BufferText(EditBuffer_EditState); }

// The line's text (empty beyond the buffer's end); its length.
int32_t GetLine(int32_t line, char (&text)[LineCapacity + 1]) {
  // Clearing first makes rows past the buffer's last line come out blank, with length 0, so
  // whole-window draws need no separate case for them.
  text[0] = 0;
  if (line >= 1 && line <= LineCount()) Get_BufferText(EditBuffer_EditState, line, text);
  return Length_Strings(text);
}

// The terminal cursor onto the editor's cursor, after the line numbers when
// they are shown.
void PlaceCursor() {
  TerminalRecord* const console = Console_EditState;
  // While a message is shown it keeps the message line, so the position is written only when no
  // message is active.
  if (ShowLineNumbers_EditState && !MessageActive_EditState) {
    char text[64] = "line: ";
    Integer_Decode(CursorLine_EditState, text, 0);
    Concat_Strings(text, ";  column: ");
    Integer_Decode(CursorColumn_EditState, text, 0);
    StartMessage_ANSITerm(console);
    Write_ANSITerm(console, text);
    EndMessage_ANSITerm(console);
  }
  // Terminal column of the cursor after the horizontal scroll: with FirstColumn_EditState 10, text
  // column 15 lands in terminal column 5.
  int32_t column = CursorColumn_EditState - FirstColumn_EditState;
  // Right of the visible columns: the terminal puts it into its last column.
  if (CursorColumn_EditState > FirstColumn_EditState + WindowWidth_EditState) {
    column = FirstColumn_EditState + WindowWidth_EditState + 1;
  }
  CUP_ANSITerm(console, CursorLine_EditState - FirstLine_EditState + 1, column);
}

// The part of the selection that lies in the drawn range [from, to), or
// false when they do not overlap. Inside the range its ends are kept within
// the right edge.
bool HighlightRange(const EditPosition& from, const EditPosition& to, int32_t edge, EditPosition& start,
                    EditPosition& end) {
  // Without an active selection nothing is highlighted, and start and end stay unset.
  if (!SelectActive_EditState) return false;
  GetSelectRange_EditUtility(start.line, start.column, end.line, end.column);
  // The selection must begin before the range ends and end after it begins. A selection
  // (3,5)-(7,2) against a drawn range (5,1)-(6,1) overlaps, and after the clipping below it
  // becomes (5,1)-(6,1).
  if (!Before_EditState(start, to) || !Before_EditState(from, end)) return false;
  if (Before_EditState(start, from)) {
    start = from;
  } else {
    start.column = std::min(start.column, edge);
  }
  if (Before_EditState(to, end)) {
    end = to;
  } else {
    end.column = std::min(end.column, edge);
  }
  return true;
}

// Writes one line's columns from `at` up to (not including) `to`, as far as
// the text reaches and the view shows them; `at` moves on to `to`.
void WriteSpan(const char* text, int32_t length, int32_t& at, int32_t to) {
  // Columns scrolled out on the left are skipped, and nothing past the line's last character is
  // written.
  const int32_t from = std::max(at, FirstColumn_EditState + 1);
  const int32_t upTo = std::min(to, length + 1);
  if (upTo > from) Write_ANSITerm(Console_EditState, ConstStringRef(text + from - 1, upTo - from - 1));
  // `at` only moves forward, so the following span on the same line starts where this one stopped,
  // even when it wrote nothing.
  at = std::max(at, to);
}

// Shifts rows top..bottom of the window by n rows at the top: down (n > 0,
// blank rows come in at the top) or up (n < 0, blank rows at the bottom).
void ShiftRows(int32_t top, int32_t bottom, int32_t n) {
  TerminalRecord* const console = Console_EditState;
  // A scroll region is set only when the rows are not the whole window, and it is reset to the
  // whole window afterwards so that later insertions and deletions act on every row again.
  const bool region = top != 1 || bottom != WindowHeight_EditState;
  if (region) DECSTBM_ANSITerm(console, top, bottom);
  // Line insertion and deletion act at the cursor row, which is the top row of the region.
  CUP_ANSITerm(console, top, 1);
  if (n > 0) {
    IL_ANSITerm(console, n);
  } else {
    DL_ANSITerm(console, -n);
  }
  if (region) DECSTBM_ANSITerm(console, 1, WindowHeight_EditState);
}

// Inserts (n > 0) or deletes (n < 0) rows at a row of the whole window.
void ShiftRowsAt(int32_t row, int32_t n) {
  TerminalRecord* const console = Console_EditState;
  // Without a scroll region the rows from `row` to the window's bottom move: inserted rows push
  // the bottom rows out of view, and deleted rows leave blank rows at the bottom.
  CUP_ANSITerm(console, row, 1);
  if (n > 0) {
    IL_ANSITerm(console, n);
  } else {
    DL_ANSITerm(console, -n);
  }
}

// Draws whole lines first..last, from column 1 of `first` up to column 1 of the line after `last`.
void DrawLines(int32_t first, int32_t last) { Redraw_EditDisplay(first, 1, last + 1, 1); }

}  // namespace

void Redraw_EditDisplay(int32_t startLine, int32_t startColumn, int32_t endLine, int32_t endColumn) {
  TerminalRecord* const console = Console_EditState;
  if (FirstColumn_EditState < 0) FirstColumn_EditState = 0;
  const int32_t edge = FirstColumn_EditState + WindowWidth_EditState;
  const int32_t height = WindowHeight_EditState;
  const int32_t first = FirstLine_EditState;
  // An end beyond the visible columns means "through the right edge": edge + 1 stops WriteSpan
  // right after the last visible column.
  if (endColumn > edge) endColumn = edge + 1;
  // A start right of the window shows nothing on its line, so drawing begins at column 1 of the
  // next line.
  if (startColumn > edge) {
    ++startLine;
    startColumn = 1;
  }
  EditPosition from = {startLine, startColumn};
  EditPosition to = {endLine, endColumn};
  if (Before_EditState(from, EditPosition{first, 1})) from = {first, 1};
  if (to.line >= first + height) to = {first + height, 1};
  // Nothing visible to draw, but the cursor is still placed so callers can rely on the terminal
  // cursor being correct afterwards.
  if (!Before_EditState(from, to)) {
    PlaceCursor();
    return;
  }
  EditPosition hiStart{}, hiEnd{};
  const bool highlight = HighlightRange(from, to, edge, hiStart, hiEnd);
  SGR_ANSITerm(console, Normal_ANSITerm);
  char text[LineCapacity + 1];
  for (EditPosition p = from; Before_EditState(p, to); ++p.line, p.column = 1) {
    int32_t length = GetLine(p.line, text);
    // A line that runs past the right edge shows "|" in the last column.
    if (edge >= 1 && length > edge) {
      text[edge - 1] = '|';
      length = edge;
    }
    // With FirstColumn_EditState 4, a line drawn from column 1 starts at terminal column 1, and
    // one drawn from column 9 starts at column 5.
    CUP_ANSITerm(console, p.line - first + 1, std::max(p.column, FirstColumn_EditState + 1) - FirstColumn_EditState);
    int32_t at = p.column;
    // Text before the selection's start is written plain, then the highlight is switched on. When
    // start and end share a line, both branches run in turn, so only the selected columns are
    // highlighted. Lines strictly inside the selection keep the attribute set on an earlier line.
    if (highlight && p.line == hiStart.line) {
      WriteSpan(text, length, at, hiStart.column);
      SGR_ANSITerm(console, Highlighted_ANSITerm);
    }
    if (highlight && p.line == hiEnd.line) {
      WriteSpan(text, length, at, hiEnd.column);
      SGR_ANSITerm(console, Normal_ANSITerm);
    }
    // The last line of the range is written only up to the end position and not erased, so text
    // drawn right of it stays on screen.
    if (p.line == to.line) {
      WriteSpan(text, length, at, to.column);
    } else {
      WriteSpan(text, length, at, length + 1);
      // After a cut line this erases only the sliver right of the last
      // column, which would otherwise keep what was drawn there before.
      ELe_ANSITerm(console);
    }
  }
  // Plain attributes are restored so that later output, such as the message line, is not
  // highlighted.
  SGR_ANSITerm(console, Normal_ANSITerm);
  PlaceCursor();
}

void DrawDisplay_EditDisplay() {
  // Rows below the buffer's end come out blank through GetLine.
  DrawLines(FirstLine_EditState, FirstLine_EditState + WindowHeight_EditState - 1);
  Update_ScrollBars(Console_EditState);
}

void NewDisplay_EditDisplay() {
  SGR_ANSITerm(Console_EditState, Normal_ANSITerm);
  // The erase also wipes the message line, so the message is written again from
  // MessageText_EditState after the text has been drawn.
  EDc_ANSITerm(Console_EditState);
  DrawDisplay_EditDisplay();
  if (MessageActive_EditState) Message_EditDisplay(MessageText_EditState);
  Validate_ModWindow(Window_EditState);
}

void DoMoveCursor_EditDisplay(int32_t line, int32_t column, int32_t margin) {
  TerminalRecord* const console = Console_EditState;
  const int32_t count = LineCount();
  const int32_t height = WindowHeight_EditState;
  const int32_t first = FirstLine_EditState;
  if (column < 1) column = 1;
  int32_t newFirst = first;
  if (count <= height || line <= margin) {
    newFirst = 1;
  } else if (line > count - margin) {
    newFirst = count - height + 1;
  } else if (line < first + margin) {
    newFirst = line - margin;
  } else if (line >= first + height - margin) {
    newFirst = line - height + margin + 1;
  }
  // The old position is read before the cursor changes. Its line decides whether rows can be
  // shifted, and with a selection it is one end of the span whose highlight changes.
  const EditPosition old = Cursor_EditState();
  CursorLine_EditState = line;
  CursorColumn_EditState = column;
  DesiredColumn_EditState = column;
  // Scrolled_EditState is set by SetPosition_EditDisplay and cleared by any cursor move.
  Scrolled_EditState = false;
  // A jump sideways redraws the window with the cursor at its left or right edge.
  if (column <= FirstColumn_EditState || column > FirstColumn_EditState + WindowWidth_EditState) {
    // Moving left puts the cursor in the first visible column, moving right in the last. With
    // width 80 and FirstColumn_EditState 0, column 95 gives FirstColumn_EditState 15, so column 95
    // is the 80th visible column.
    FirstColumn_EditState = column <= FirstColumn_EditState ? column - 1 : column - WindowWidth_EditState;
    FirstLine_EditState = newFirst;
    NewDisplay_EditDisplay();
    return;
  }
  const int32_t distance = std::abs(newFirst - first);
  // Rows are shifted only when part of the old window is still shown and the old cursor line is in
  // the new one; otherwise the whole window is drawn.
  if (distance < height && old.line >= newFirst && old.line < newFirst + height) {
    // The span between the old and new cursor changes highlight. It is redrawn while
    // FirstLine_EditState still matches the rows on screen, before they shift.
    if (SelectActive_EditState) {
      const EditPosition now = {line, column};
      const EditPosition a = Before_EditState(old, now) ? old : now;
      const EditPosition b = Before_EditState(old, now) ? now : old;
      Redraw_EditDisplay(a.line, a.column, b.line, b.column);
    }
    if (newFirst < first) {
      // Scrolling back inserts blank rows at the top. FirstLine_EditState is updated before
      // drawing because Redraw_EditDisplay clips and places rows by it.
      ShiftRowsAt(1, distance);
      FirstLine_EditState = newFirst;
      DrawLines(newFirst, newFirst + distance - 1);
    } else if (newFirst > first) {
      ShiftRowsAt(1, -distance);
      FirstLine_EditState = newFirst;
      DrawLines(newFirst + height - distance, newFirst + height - 1);
    }
    // Needed also when the window did not scroll, because the cursor moved.
    PlaceCursor();
    Update_ScrollBars(console);
    return;
  }
  FirstLine_EditState = newFirst;
  DrawDisplay_EditDisplay();
}

void MoveCursor_EditDisplay(int32_t line, int32_t column) {
  DoMoveCursor_EditDisplay(line, column, WindowBandSize_EditState);
}

void InsertionPoint_EditDisplay() {
  // Applies the margin rules to the current cursor, for example after the first line or the buffer
  // changed under it.
  DoMoveCursor_EditDisplay(CursorLine_EditState, CursorColumn_EditState, WindowBandSize_EditState);
  Update_ScrollBars(Console_EditState);
}

void Insert_EditDisplay(int32_t line, int32_t column) {
  const int32_t oldLine = CursorLine_EditState;
  const int32_t oldColumn = CursorColumn_EditState;
  // The number of line breaks inserted. The buffer already holds them, which is why oldCount below
  // subtracts them from LineCount().
  const int32_t added = line - oldLine;
  CursorLine_EditState = line;
  CursorColumn_EditState = column;
  DesiredColumn_EditState = column;
  if (SelectLine_EditState > oldLine) {
    SelectLine_EditState += added;
  } else if (SelectLine_EditState == oldLine && SelectColumn_EditState > oldColumn) {
    SelectLine_EditState = line;
    SelectColumn_EditState += column - oldColumn;
  }
  if (added >= 1) {
    const int32_t height = WindowHeight_EditState;
    const int32_t first = FirstLine_EditState;
    const int32_t oldCount = LineCount() - added;
    const int32_t row = oldLine - first + 1;
    const int32_t last = first + height - 1;
    const int32_t middle = first + height / 2;
    // New lines push the text below the cursor down while the window has
    // blank rows or the cursor is in its upper half; the rest scrolls the
    // text above the cursor up.
    int32_t room = 0;
    if (last > oldCount) {
      room = last - oldCount;
    } else if (oldLine < middle) {
      room = middle - oldLine;
    }
    if (room > 0) {
      room = std::min(room, added);
      // When the rows below the cursor could not keep anything after the insertion, no rows are
      // inserted and the redraw below paints them.
      if (height - row > room) ShiftRowsAt(row + 1, room);
    }
    const int32_t rest = added - room;
    if (rest > 0 && rest < row) ShiftRows(1, row, -rest);
    FirstLine_EditState += rest;
  }
  // Draws the changed text, from the old cursor position through the end of the new cursor line,
  // before the margin rules may scroll.
  Redraw_EditDisplay(oldLine, oldColumn, line + 1, 1);
  InsertionPoint_EditDisplay();
}

void Delete_EditDisplay(int32_t line, int32_t column) {
  // The cursor is brought into view before the buffer changes, so that the row arithmetic below
  // starts from a window that shows it.
  InsertionPoint_EditDisplay();
  const EditPosition other = {line, column};
  const EditPosition cursor = Cursor_EditState();
  if (other == cursor) return;
  const EditPosition start = Before_EditState(other, cursor) ? other : cursor;
  const EditPosition end = Before_EditState(other, cursor) ? cursor : other;
  CursorLine_EditState = start.line;
  CursorColumn_EditState = start.column;
  DesiredColumn_EditState = start.column;
  const int32_t removed = end.line - start.line;
  // The select point keeps its place in the text; inside the deleted text it
  // goes to the start.
  if (SelectLine_EditState > end.line) {
    SelectLine_EditState -= removed;
  } else if (SelectLine_EditState == end.line && SelectColumn_EditState >= end.column) {
    SelectLine_EditState = start.line;
    SelectColumn_EditState = start.column + (SelectColumn_EditState - end.column);
  } else if (Before_EditState(start, EditPosition{SelectLine_EditState, SelectColumn_EditState})) {
    SelectLine_EditState = start.line;
    SelectColumn_EditState = start.column;
  }

  BufferDescriptor* const buffer = EditBuffer_EditState;
  char head[LineCapacity + 1];
  char tail[LineCapacity + 1];
  GetLine(start.line, head);
  head[std::clamp(start.column - 1, 0, LineCapacity)] = 0;
  GetLine(end.line, tail);
  const int32_t tailLength = Length_Strings(tail);
  Remove_BufferText(buffer, start.line, removed);
  if (start.line > LineCount()) {
    Append_BufferText(buffer, head);
  } else {
    const int32_t from = std::clamp(end.column - 1, 0, tailLength);
    Concat_Strings(head, ConstStringRef(tail + from, LineCapacity - from));
    Replace_BufferText(buffer, start.line, head);
  }

  if (removed > 0) {
    const int32_t height = WindowHeight_EditState;
    const int32_t count = LineCount();
    int32_t last = FirstLine_EditState + height - 1;
    const int32_t above = FirstLine_EditState - 1;
    // Lines that were below the window before the removal, which can be pulled up into it.
    const int32_t below = std::max(0, removed + count - last);
    const int32_t middle = FirstLine_EditState + height / 2 - 1;
    // Lines come up from below the window while the end of the deletion lies
    // in its lower half; the rest come down from above it.
    int32_t pull = end.line > middle ? std::min({end.line - middle, removed, below}) : 0;
    int32_t down = removed - pull;
    // At most the lines above the window can come down, and pull takes what they cannot supply.
    if (down > above) {
      down = above;
      pull = removed - down;
    }
    if (down > 0) {
      FirstLine_EditState -= down;
      last -= down;
      if (FirstLine_EditState + down >= start.line) {
        // The start lay at or above the old top row: its row shows nothing of
        // it yet, so it is drawn whole along with the lines above it.
        DrawLines(FirstLine_EditState, start.line);
      } else {
        ShiftRows(1, start.line - FirstLine_EditState + 1, down);
        DrawLines(FirstLine_EditState, FirstLine_EditState + down - 1);
      }
    }
    if (pull > 0) {
      // last + down is the old bottom line. When the deletion reached at or past it, no row below
      // the start can be kept, so all of them are drawn.
      if (last + down <= end.line) {
        Redraw_EditDisplay(start.line + 1, 1, FirstLine_EditState + height, 1);
      } else {
        ShiftRowsAt(start.line - FirstLine_EditState + 2, -pull);
        DrawLines(last - pull + 1, last);
      }
    }
  }
  // The joined line is drawn from the cursor on, after any row shifts.
  Redraw_EditDisplay(CursorLine_EditState, CursorColumn_EditState, CursorLine_EditState + 1, 1);
  InsertionPoint_EditDisplay();
}

void SetPosition_EditDisplay(int32_t firstLine, EventKeyCode) {
  const int32_t height = WindowHeight_EditState;
  const int32_t newFirst = std::max(1, std::min(firstLine, LineCount() - height + 1));
  // Set even when nothing scrolls. DoMoveCursor_EditDisplay clears it again.
  Scrolled_EditState = true;
  const int32_t change = newFirst - FirstLine_EditState;
  if (change == 0) return;
  // A one-line scroll shifts the rows and draws only the line that comes into view: the bottom
  // line when moving down, the top line when moving up.
  if (change == 1 || change == -1) {
    ShiftRowsAt(1, -change);
    FirstLine_EditState = newFirst;
    const int32_t line = change == 1 ? newFirst + height - 1 : newFirst;
    DrawLines(line, line);
    Update_ScrollBars(Console_EditState);
    return;
  }
  FirstLine_EditState = newFirst;
  DrawDisplay_EditDisplay();
}

void Scroll_EditDisplay(EventKeyCode code) {
  // A page keeps the margin: with height 24 and WindowBandSize_EditState 3 it moves by 21 lines,
  // so 3 lines of the old view stay on screen.
  const int32_t page = WindowHeight_EditState - WindowBandSize_EditState;
  switch (code) {
    case ArrowUp_ANSIBase:
      SetPosition_EditDisplay(FirstLine_EditState - 1, code);
      break;
    case ArrowDown_ANSIBase:
      SetPosition_EditDisplay(FirstLine_EditState + 1, code);
      break;
    case PageUp_ANSIBase:
      SetPosition_EditDisplay(FirstLine_EditState - page, code);
      break;
    case PageDown_ANSIBase:
      SetPosition_EditDisplay(FirstLine_EditState + page, code);
      break;
    default:
      break;
  }
}

void ResetCursorPosition_EditDisplay() {
  const int32_t line = CursorLine_EditState;
  const int32_t column = CursorColumn_EditState;
  const int32_t desired = DesiredColumn_EditState;
  // The cursor steps one line away and back, so DoMoveCursor_EditDisplay works out the first line
  // again for the current height. The step goes down near the top and up elsewhere.
  const int32_t step = line <= WindowBandSize_EditState ? 1 : -1;
  MoveCursor_EditDisplay(line + step, column);
  MoveCursor_EditDisplay(line, column);
  // MoveCursor_EditDisplay overwrote the desired column with the actual column, so it is restored.
  DesiredColumn_EditState = desired;
  Update_ScrollBars(Console_EditState);
}

void Message_EditDisplay(ConstStringRef text) {
  TerminalRecord* const console = Console_EditState;
  // The full text is kept so NewDisplay_EditDisplay can show it again after an erase. Only the
  // shown copy is cut.
  Assign_Strings(MessageText_EditState, text);
  MessageActive_EditState = true;
  StartMessage_ANSITerm(console);
  char shown[LineCapacity + 1];
  Assign_Strings(shown, text);
  const int32_t width = WindowWidth_EditState;
  // Too long a message ends with "|" in its last cell: with width 40, the first 38 characters are
  // followed by "|".
  if (width > 0 && Length_Strings(shown) > width) {
    const int32_t kept = std::max(1, width - 1);
    shown[kept - 1] = '|';
    shown[kept] = 0;
  }
  SGR_ANSITerm(console, Highlighted_ANSITerm);
  Write_ANSITerm(console, shown);
  EndMessage_ANSITerm(console);
  SGR_ANSITerm(console, Normal_ANSITerm);
}

void MessageClear_EditDisplay() {
  if (!MessageActive_EditState) return;
  MessageActive_EditState = false;
  RestoreLastLine_EditDisplay();
}

void RestoreLastLine_EditDisplay() {
  TerminalRecord* const console = Console_EditState;
  ClearMessage_ANSITerm(console);
  // Without a separate message strip the message covered the last text row. That row is erased
  // when it lies past the buffer's end, and otherwise its line is drawn again.
  if (!HasMessageStrip_ANSITerm(console)) {
    // The message covered the last text row.
    const int32_t lastLine = FirstLine_EditState + WindowHeight_EditState - 1;
    if (LineCount() < lastLine) {
      CUP_ANSITerm(console, WindowHeight_EditState, 1);
      ELe_ANSITerm(console);
    } else {
      DrawLines(lastLine, lastLine);
    }
  }
  // Also writes the line and column again when they are shown.
  PlaceCursor();
}

bool InquireText_EditDisplay(ConstStringRef prompt, StringRef text, EventKeyCode& code, char& character,
                             uint8_t& modifiers) {
  TerminalRecord* const console = Console_EditState;
  SGR_ANSITerm(console, Highlighted_ANSITerm);
  StartMessage_ANSITerm(console);
  Write_ANSITerm(console, prompt);
  // The line editor may use only the cells after the prompt, at least 2, and its own width is
  // restored afterwards.
  const int32_t savedLength = DisplayLength_LineEditor;
  const int32_t room = WindowWidth_EditState - Length_Strings(prompt);
  DisplayLength_LineEditor = room >= 2 ? room : 2;
  ReadEditorString_LineEditor(text);
  DisplayLength_LineEditor = savedLength;
  // The key that ended the input is passed back so that the caller can act on it.
  code = LastKeyCode_LineEditor;
  character = LastKeyChar_LineEditor;
  modifiers = LastModifiers_LineEditor;
  EndMessage_ANSITerm(console);
  RestoreLastLine_EditDisplay();
  PlaceCursor();
  // Event codes from MouseDown_ANSIBase on are mouse or window events, and lower codes are keys.
  if (code < MouseDown_ANSIBase) return true;
  // The click or window event belongs to the window it happened in.
  ReadAgain_ANSITerm();
  return false;
}

void InputKey_EditDisplay(EventKeyCode& code, char& character, uint8_t& modifiers) {
  // SetCursor_Editor is called before every event.
  SetCursor_Editor();
  switch (TraceState_EditState) {
    case TraceExecuting_EditState:
      // Playback returns the recorded events in order. Once they are used up, tracing switches off
      // and this call leaves code, character and modifiers as they were.
      if (TraceEntry_EditState < TraceLimit_EditState) {
        const KeyTraceEntry& entry = TraceData_EditState[TraceEntry_EditState++];
        code = entry.code;
        character = entry.character;
        modifiers = entry.modifiers;
      } else {
        TraceState_EditState = TraceOff_EditState;
      }
      break;
    case TraceLearning_EditState:
      // While learning, only keys that were read are recorded, and only while there is room in
      // TraceData_EditState. The event is returned to the caller either way.
      if (NextEvent_ANSITerm(Console_EditState, code, character, modifiers) && code < MouseDown_ANSIBase &&
          TraceEntry_EditState >= 0 && TraceEntry_EditState < TraceSize_EditState) {
        TraceData_EditState[TraceEntry_EditState++] = KeyTraceEntry{modifiers, code, character};
      }
      break;
    default:
      NextEvent_ANSITerm(Console_EditState, code, character, modifiers);
      break;
  }
}
