/*
 * Implements the cursor, selection, typing and deletion commands declared for the edit buffer,
 * sharing the cursor, select point, desired column, direction flag and last-deleted texts kept in
 * the EditState globals. Positions are found by the EditUtility helpers, and the display routines
 * of EditDisplay move the cursor or repair the screen. Deletions capture the deleted unit for
 * undelete and inform undo before Delete_EditDisplay changes the buffer, because the text is gone
 * afterwards. Insertions let a bounded buffer drop its oldest lines first, and then insert through
 * EditUtility, which leaves the display to repair. Every command that needs the buffer returns at
 * once when there is none.
 */
#include <algorithm>
#include <cstdint>

#include "runtime/BufferText.h"
#include "runtime/Strings.h"
#include "terminal/EditDisplay.h"
#include "terminal/EditKeys.h"
#include "terminal/EditState.h"
#include "terminal/EditUndo.h"
#include "terminal/EditUtility.h"

// The editor's commands that move the cursor, select, insert and delete.
// Each computes where the cursor goes or what changes, informs undo first,
// and lets the display repair the screen.

namespace {

// LineText holds one line of at most LineCapacity characters plus its terminating zero.
constexpr int32_t LineCapacity = StringSize_EditState;
using LineText = char[LineCapacity + 1];

bool HasBuffer() { return EditBuffer_EditState != nullptr; }
int32_t LineCount() { return RecordCount_BufferText(EditBuffer_EditState); }
// The cursor may stand on line 1 of an empty buffer.
int32_t LastLine() { return std::max(1, LineCount()); }
int32_t LineLength(int32_t line) { return RecordLength_BufferText(EditBuffer_EditState, line); }
// The column just after the last character, where the cursor stands at the line's end: "abc" gives
// 4.
int32_t EndColumn(int32_t line) { return LineLength(line) + 1; }
EditPosition EndOfLastLine() { return {LastLine(), EndColumn(LastLine())}; }
void GetLine(int32_t line, LineText& text) { Get_BufferText(EditBuffer_EditState, line, text); }

// Columns from..to-1 of a line's text (columns from 1).
void Piece(StringRef piece, const LineText& text, int32_t from, int32_t to) {
  // Converts columns to a zero-based start and a count: from 3 to 6 on "abcdef" gives "cde".
  Substring_Strings(piece, text, from - 1, to - from);
}

// Moves through the display with the usual scroll margin.
void Move(EditPosition p) { MoveCursor_EditDisplay(p.line, p.column); }

EditPosition CharsForward(int32_t n) {
  EditPosition p{};
  // The position n characters ahead, as CharsForward_EditUtility reports it. The cursor moves only
  // when the result is passed to Move.
  CharsForward_EditUtility(n, p.line, p.column);
  return p;
}

EditPosition CharsBackward(int32_t n) {
  EditPosition p{};
  CharsBackward_EditUtility(n, p.line, p.column);
  return p;
}

// One character before a position: the end of the previous line from column
// 1, nothing before (1, 1).
EditPosition CharBefore(EditPosition p) {
  if (p.column > 1) return {p.line, p.column - 1};
  if (p.line > 1) return {p.line - 1, EndColumn(p.line - 1)};
  return {1, 1};
}

// Vertical moves aim at the desired column without scrolling the view to the
// right, and leave the desired column as it was.
void MoveVertically(int32_t line) {
  const int32_t desired = DesiredColumn_EditState;
  // Example with desired column 50: on a 30-character line the cursor goes to 31. On a
  // 60-character line with FirstColumn_EditState 0 and width 40 it goes to 40, the last visible
  // column. MoveCursor_EditDisplay overwrites the desired column, so it is restored.
  int32_t column = std::min(desired, EndColumn(line));
  const int32_t lastVisible = FirstColumn_EditState + WindowWidth_EditState;
  if (column > lastVisible) column = std::max(1, lastVisible);
  MoveCursor_EditDisplay(line, column);
  DesiredColumn_EditState = desired;
}

// The 64-bit argument lets callers add a large repeat count to a line without overflow before
// clamping to 1..LastLine().
int32_t Clamp(int64_t line) { return int32_t(std::clamp<int64_t>(line, 1, LastLine())); }

// Ends an active selection without touching undo.
void DropSelection() {
  if (!SelectActive_EditState) return;
  EditPosition start{}, end{};
  GetSelectRange_EditUtility(start.line, start.column, end.line, end.column);
  // Cleared before the redraw, so the range is drawn without highlight.
  SelectActive_EditState = false;
  if (start != end) Redraw_EditDisplay(start.line, start.column, end.line, end.column);
}

// The start (towards the text's start) or end of the selection.
EditPosition SelectionEdge(bool atStart) {
  EditPosition start{}, end{};
  GetSelectRange_EditUtility(start.line, start.column, end.line, end.column);
  return atStart ? start : end;
}

// Records one deleted unit: the piece for a single step, the whole range for
// several.
void InformUndo(uint8_t kind, int32_t n, ConstStringRef kept, bool lineBreak, bool separate, EditPosition from,
                EditPosition to) {
  // A single step keeps the deleted piece and its line-break flag. A repeated step keeps the
  // positions of the range, taken before the buffer changes.
  if (n == 1) {
    StoreString_EditUndo(kind, kept, lineBreak, separate);
  } else {
    StoreRange_EditUndo(kind, from.line, from.column, to.line, to.column);
  }
}

void Keep(StringRef kept, bool& keptLineBreak, ConstStringRef text, bool lineBreak) {
  Assign_Strings(kept, text);
  keptLineBreak = lineBreak;
}

// Inserts n line breaks, each after the text, at the cursor. A bounded buffer
// (the notebook) first drops its oldest lines so that it keeps below its
// maximum while the user types; answers how many lines went.
int32_t InsertLineBreaks(int32_t n, ConstStringRef text) {
  // Lines are dropped before inserting, so the count stays below the maximum. Dropped lines move
  // every row on screen, so the window is drawn anew rather than repaired by Insert_EditDisplay.
  const int32_t removed = DropOldestLines_EditKeys(n);
  EditPosition p{};
  InsertLine_EditUtility(n, text, p.line, p.column);
  if (removed > 0) {
    CursorLine_EditState = p.line;
    CursorColumn_EditState = p.column;
    DesiredColumn_EditState = p.column;
    NewDisplay_EditDisplay();
    InsertionPoint_EditDisplay();
  } else {
    Insert_EditDisplay(p.line, p.column);
  }
  return removed;
}

// Inserts a text count times at the cursor and repairs the display; the line
// never grows beyond its capacity.
void InsertText(int32_t count, ConstStringRef text) {
  EditPosition p{};
  // EditUtility inserts the text and reports where it ends, which Insert_EditDisplay takes as the
  // new cursor.
  InsertString_EditUtility(count, text, p.line, p.column);
  Insert_EditDisplay(p.line, p.column);
}

void Undelete(ConstStringRef kept, bool lineBreak, int32_t n) {
  if (!HasBuffer() || n < 1) return;
  Store_EditUndo(Typing_EditUndo);
  // A kept unit with a line break is put back as its text followed by the break, n times. An empty
  // unit without a break inserts nothing.
  if (lineBreak) {
    InsertLineBreaks(n, kept);
  } else if (Length_Strings(kept) > 0) {
    InsertText(n, kept);
  }
}

// Blanks a tab inserts at the cursor.
int32_t TabBlanks(int32_t n) {
  const int32_t interval = std::max(1, TabInterval_EditState);
  const int32_t column = CursorColumn_EditState;
  const int32_t length = LineLength(CursorLine_EditState);
  // Blanks up to the next tab stop: with interval 8, column 1 gives 8, column 5 gives 4 and column
  // 9 gives 8.
  const int32_t first = interval - (column - 1) % interval;
  if (FixHorizontalTab_EditState) {
    // Fixed tabs insert nothing when even the first stop does not fit. Otherwise they add up to n
    // - 1 more whole intervals as room allows: column 5 with n 3 gives 4 + 2 * 8 = 20.
    if (length + first > LineCapacity) return 0;
    const int32_t further = std::min(n - 1, (LineCapacity - length - first) / interval);
    return first + std::max(0, further) * interval;
  }
  if (CursorLine_EditState <= 1 || LineLength(CursorLine_EditState - 1) <= 1) return first;
  // Align with the start of the next word of the line above.
  LineText above;
  GetLine(CursorLine_EditState - 1, above);
  const int32_t aboveLength = Length_Strings(above);
  int32_t c = column;
  while (c <= aboveLength && above[c - 1] != ' ') ++c;
  while (c <= aboveLength && above[c - 1] == ' ') ++c;
  const int32_t blanks = c <= aboveLength ? c - column : first;
  return std::min(blanks, LineCapacity - length);
}

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }

// Turns every letter of the range into the other case of its first
// character; a range that starts with anything but a letter stays as it is.
void InvertCase(EditPosition from, EditPosition to) {
  LineText text;
  GetLine(from.line, text);
  const char first = from.column <= Length_Strings(text) ? text[from.column - 1] : ' ';
  if (!IsUpper(first) && !IsLower(first)) return;
  const bool toLower = IsUpper(first);
  for (int32_t line = from.line; line <= to.line; ++line) {
    GetLine(line, text);
    const int32_t length = Length_Strings(text);
    const int32_t start = line == from.line ? from.column : 1;
    // The range's last line stops at its text, so a range ending at a line break changes nothing
    // beyond it.
    const int32_t end = line == to.line ? std::min(to.column, length + 1) : length + 1;
    for (int32_t c = start; c < end; ++c) {
      char& ch = text[c - 1];
      if (toLower && IsUpper(ch)) ch = char(ch - 'A' + 'a');
      if (!toLower && IsLower(ch)) ch = char(ch - 'a' + 'A');
    }
    // Lines are written back only when they had columns in the range.
    if (end > start) Replace_BufferText(EditBuffer_EditState, line, text);
  }
}

}  // namespace

int32_t DropOldestLines_EditKeys(int32_t n) {
  const int32_t maximum = GetMaxRecords_BufferText(EditBuffer_EditState);
  // With maximum 100, 98 lines and n 2, 98 + 2 is not below 100, so the first 2 lines go and 98
  // remain after the insertion. A maximum below 1 means the buffer is unbounded.
  if (!HasBuffer() || n < 1 || maximum < 1 || int64_t(LineCount()) + n < maximum) return 0;
  const int32_t removed = std::min(n, LineCount());
  Remove_BufferText(EditBuffer_EditState, 1, removed);
  if (CursorLine_EditState <= removed) {
    CursorLine_EditState = 1;
    CursorColumn_EditState = 1;
  } else {
    CursorLine_EditState -= removed;
  }
  FirstLine_EditState = std::max(1, FirstLine_EditState - removed);
  return removed;
}

void ArrowLeft_EditKeys(int32_t n) {
  if (!HasBuffer()) return;
  Store_EditUndo(None_EditUndo);
  Move(CharsBackward(n));
}

void ArrowRight_EditKeys(int32_t n) {
  if (!HasBuffer()) return;
  Store_EditUndo(None_EditUndo);
  Move(CharsForward(n));
}

void MoveLeft_EditKeys(int32_t n) {
  if (!HasBuffer()) return;
  // Leaving the selection at its edge uses one of the n steps: with n 3 the cursor goes to the
  // edge, then 2 characters further.
  if (SelectActive_EditState) {
    Store_EditUndo(None_EditUndo);
    const EditPosition start = SelectionEdge(true);
    DropSelection();
    Move(start);
    --n;
  }
  if (n > 0) ArrowLeft_EditKeys(n);
}

void MoveRight_EditKeys(int32_t n) {
  if (!HasBuffer()) return;
  if (SelectActive_EditState) {
    Store_EditUndo(None_EditUndo);
    const EditPosition end = SelectionEdge(false);
    DropSelection();
    Move(end);
    --n;
  }
  if (n > 0) ArrowRight_EditKeys(n);
}

void ArrowUp_EditKeys(int32_t n) {
  if (!HasBuffer()) return;
  ClearUndo_EditUndo();
  // The desired column survives the move, so moving through short lines returns to the same column
  // on long ones.
  MoveVertically(Clamp(int64_t(CursorLine_EditState) - n));
}

void ArrowDown_EditKeys(int32_t n) {
  if (!HasBuffer()) return;
  ClearUndo_EditUndo();
  MoveVertically(Clamp(int64_t(CursorLine_EditState) + n));
}

void MoveUp_EditKeys(int32_t n) {
  // Ending the selection first redraws its range without highlight.
  Reset_EditKeys();
  ArrowUp_EditKeys(n);
}

void MoveDown_EditKeys(int32_t n) {
  Reset_EditKeys();
  ArrowDown_EditKeys(n);
}

void MoveToBOL_EditKeys() {
  if (!HasBuffer()) return;
  Store_EditUndo(None_EditUndo);
  MoveCursor_EditDisplay(CursorLine_EditState, 1);
}

void ToNextLine_EditKeys(int32_t n) {
  if (!HasBuffer()) return;
  Store_EditUndo(None_EditUndo);
  if (Forward_EditState) {
    const int64_t line = int64_t(CursorLine_EditState) + n;
    Move(line > LineCount() ? EndOfLastLine() : EditPosition{int32_t(line), 1});
  } else {
    // From inside a line its own start is the first step.
    const int32_t steps = CursorColumn_EditState != 1 ? n - 1 : n;
    MoveCursor_EditDisplay(Clamp(int64_t(CursorLine_EditState) - steps), 1);
  }
}

void EOL_EditKeys(int32_t n) {
  if (!HasBuffer()) return;
  Store_EditUndo(None_EditUndo);
  int32_t line = 0;
  if (Forward_EditState) {
    const bool atEnd = CursorColumn_EditState == EndColumn(CursorLine_EditState);
    line = Clamp(int64_t(CursorLine_EditState) + (atEnd ? n : n - 1));
  } else if (CursorLine_EditState <= 1) {
    MoveCursor_EditDisplay(1, 1);
    return;
  } else {
    line = Clamp(int64_t(CursorLine_EditState) - n);
  }
  MoveCursor_EditDisplay(line, EndColumn(line));
}

void Char_EditKeys(int32_t n) {
  if (!HasBuffer()) return;
  Store_EditUndo(None_EditUndo);
  Move(Forward_EditState ? CharsForward(n) : CharsBackward(n));
}

void Word_EditKeys(int32_t n) {
  if (!HasBuffer()) return;
  Store_EditUndo(None_EditUndo);
  EditPosition p{};
  int32_t edge = 0;
  if (Forward_EditState) {
    WordsForward_EditUtility(n, p.line, p.column, edge);
  } else {
    WordsBackward_EditUtility(n, p.line, p.column, edge);
  }
  Move(p);
}

void Section_EditKeys(int32_t n) {
  if (!HasBuffer()) return;
  ClearUndo_EditUndo();
  // A section is a window height less the margin, per step, computed in 64 bits before clamping.
  // Unlike MoveVertically, the column may lie right of the view, which then scrolls sideways.
  const int64_t lines = int64_t(WindowHeight_EditState - WindowBandSize_EditState) * n;
  const int32_t line = Clamp(CursorLine_EditState + (Forward_EditState ? lines : -lines));
  const int32_t desired = DesiredColumn_EditState;
  MoveCursor_EditDisplay(line, std::min(desired, EndColumn(line)));
  DesiredColumn_EditState = desired;
}

void Top_EditKeys() {
  if (!HasBuffer()) return;
  ClearUndo_EditUndo();
  MoveCursor_EditDisplay(1, 1);
}

void Bottom_EditKeys() {
  if (!HasBuffer()) return;
  ClearUndo_EditUndo();
  Move(EndOfLastLine());
}

void SetForward_EditKeys() { Forward_EditState = true; }

void SetBackwards_EditKeys() { Forward_EditState = false; }

void Position_EditKeys(int32_t row, int32_t column) {
  if (!HasBuffer()) return;
  ClearUndo_EditUndo();
  row = std::clamp(row, 0, WindowHeight_EditState + 1);
  // Above the text of a window that shows line 1 there is no line 0: the
  // cursor goes to line 1 rather than off the buffer.
  const int32_t line = Clamp(int64_t(FirstLine_EditState) + row - 1);
  // The terminal column is turned into a text column and held within the line's text and its end.
  const int32_t col = std::clamp(column + FirstColumn_EditState, 1, EndColumn(line));
  // Margin 0 keeps a click inside the window from scrolling the view.
  DoMoveCursor_EditDisplay(line, col, 0);
}

void Select_EditKeys() {
  ClearUndo_EditUndo();
  if (SelectActive_EditState) {
    Message_EditDisplay("Select range already active.");
    return;
  }
  // The select point starts at the cursor. Insert_EditDisplay and Delete_EditDisplay keep it on
  // its text afterwards.
  SelectLine_EditState = CursorLine_EditState;
  SelectColumn_EditState = CursorColumn_EditState;
  SelectActive_EditState = true;
}

void Reset_EditKeys() {
  ClearUndo_EditUndo();
  DropSelection();
}

void InsertCharacter_EditKeys(char character, int32_t n) {
  if (!HasBuffer() || n < 1) return;
  Store_EditUndo(Typing_EditUndo);
  const char text[2] = {character, '\0'};
  InsertText(n, text);
}

void Return_EditKeys(int32_t n) {
  if (!HasBuffer() || n < 1) return;
  Store_EditUndo(Typing_EditUndo);
  InsertLineBreaks(n, "");
}

void OpenLine_EditKeys(int32_t n) {
  if (!HasBuffer() || n < 1) return;
  Store_EditUndo(Typing_EditUndo);
  EditPosition back = Cursor_EditState();
  const int32_t removed = InsertLineBreaks(n, "");
  // The cursor returns to where the breaks were inserted, moved up by any dropped lines: (5,3)
  // with 2 dropped gives (3,3). When its line was dropped, it goes to (1,1).
  if (removed >= back.line) {
    back = {1, 1};
  } else {
    back.line -= removed;
  }
  Move(back);
}

void HorizontalTab_EditKeys(int32_t n) {
  if (!HasBuffer()) return;
  Store_EditUndo(Typing_EditUndo);
  char blanks[LineCapacity + 1];
  // The count is held within the array, so the fill and the terminator stay inside it. Zero blanks
  // inserts an empty text.
  const int32_t k = std::clamp(TabBlanks(std::max(1, n)), 0, LineCapacity);
  std::fill(blanks, blanks + k, ' ');
  blanks[k] = '\0';
  InsertText(1, blanks);
}

void SpecialInsert_EditKeys(int32_t code) {
  // Reduces any count into 0..255, negatives included: -1 gives 255, 321 gives 65, and 256 gives
  // 0, which is refused.
  const int32_t character = ((code % 256) + 256) % 256;
  if (character == 0) {
    Message_EditDisplay("Illegal character value for Special Insert.");
    return;
  }
  InsertCharacter_EditKeys(char(uint8_t(character)), 1);
}

// A deletion that would remove nothing (at the buffer's start or end) keeps
// the texts as they were and records nothing, so that undo never puts back
// what was not deleted.

void DeleteChar_EditKeys(int32_t n) {
  if (!HasBuffer() || n < 1) return;
  const EditPosition cursor = Cursor_EditState();
  const EditPosition end = CharsForward(n);
  if (end == cursor) return;
  // An end at column 1 means the last character deleted was a line break. Otherwise it is the
  // character just before the end: from (2,3) with n 1 the end is (2,4), so the character in
  // column 3 is kept.
  if (end.column == 1) {
    Keep(DeletedChar_EditState, DeletedCharCR_EditState, "", true);
  } else {
    LineText text;
    GetLine(end.line, text);
    const char kept[2] = {text[end.column - 2], '\0'};
    Keep(DeletedChar_EditState, DeletedCharCR_EditState, kept, false);
  }
  InformUndo(DeleteRight_EditUndo, n, DeletedChar_EditState, DeletedCharCR_EditState, false, cursor, end);
  Delete_EditDisplay(end.line, end.column);
}

void Rubout_EditKeys(int32_t n) {
  if (!HasBuffer() || n < 1) return;
  const EditPosition cursor = Cursor_EditState();
  const EditPosition start = CharsBackward(n);
  if (start == cursor) return;
  // A start at a line's end means the first character deleted is that line's break. Otherwise the
  // character at the start is kept, the leftmost one deleted.
  if (start.column == EndColumn(start.line)) {
    Keep(DeletedChar_EditState, DeletedCharCR_EditState, "", true);
  } else {
    LineText text;
    GetLine(start.line, text);
    const char kept[2] = {text[start.column - 1], '\0'};
    Keep(DeletedChar_EditState, DeletedCharCR_EditState, kept, false);
  }
  InformUndo(DeleteLeft_EditUndo, n, DeletedChar_EditState, DeletedCharCR_EditState, false, start, cursor);
  Delete_EditDisplay(start.line, start.column);
}

void DeleteWord_EditKeys(int32_t n) {
  if (!HasBuffer() || n < 1) return;
  const EditPosition cursor = Cursor_EditState();
  EditPosition end{};
  int32_t wordStart = 0;
  WordsForward_EditUtility(n, end.line, end.column, wordStart);
  if (end == cursor) return;
  // Keeps the text from wordStart, as WordsForward_EditUtility reports it, up to the end on the
  // end line. When there is none, an empty unit is kept, marked as a line break when the deletion
  // ended on another line.
  if (end.column > wordStart) {
    LineText text;
    GetLine(end.line, text);
    Piece(DeletedWord_EditState, text, wordStart, end.column);
    DeletedWordCR_EditState = false;
  } else {
    Keep(DeletedWord_EditState, DeletedWordCR_EditState, "", end.line != cursor.line);
  }
  InformUndo(DeleteRight_EditUndo, n, DeletedWord_EditState, DeletedWordCR_EditState, false, cursor, end);
  Delete_EditDisplay(end.line, end.column);
}

void DeletePrevWord_EditKeys(int32_t n) {
  if (!HasBuffer() || n < 1) return;
  const EditPosition cursor = Cursor_EditState();
  EditPosition start{};
  int32_t wordEnd = 0;
  WordsBackward_EditUtility(n, start.line, start.column, wordEnd);
  if (start == cursor) return;
  // The same for backward words: the text from the start up to wordEnd, or an empty unit with a
  // line break when the deletion began on another line.
  if (wordEnd > start.column) {
    LineText text;
    GetLine(start.line, text);
    Piece(DeletedWord_EditState, text, start.column, wordEnd);
    DeletedWordCR_EditState = false;
  } else {
    Keep(DeletedWord_EditState, DeletedWordCR_EditState, "", start.line != cursor.line);
  }
  InformUndo(DeleteLeft_EditUndo, n, DeletedWord_EditState, DeletedWordCR_EditState, false, start, cursor);
  Delete_EditDisplay(start.line, start.column);
}

void DeleteLine_EditKeys(int32_t n) {
  if (!HasBuffer() || n < 1) return;
  const EditPosition cursor = Cursor_EditState();
  EditPosition end{};
  int32_t keptLine = 0;
  bool lineBreak = false;
  if (int64_t(cursor.line) + n > LineCount()) {
    end = EndOfLastLine();
    keptLine = end.line;
  } else {
    end = {cursor.line + n, 1};
    keptLine = end.line - 1;
    lineBreak = true;
  }
  if (end == cursor) return;
  LineText text;
  GetLine(keptLine, text);
  const int32_t from = keptLine == cursor.line ? cursor.column : 1;
  Piece(DeletedLine_EditState, text, from, Length_Strings(text) + 1);
  DeletedLineCR_EditState = lineBreak;
  // Only a single line deleted from its first column is recorded as not separate.
  const bool separate = !(keptLine == cursor.line && cursor.column == 1);
  InformUndo(DeleteRight_EditUndo, n, DeletedLine_EditState, lineBreak, separate, cursor, end);
  Delete_EditDisplay(end.line, end.column);
}

void DeleteEOL_EditKeys(int32_t n) {
  if (!HasBuffer() || n < 1) return;
  const EditPosition cursor = Cursor_EditState();
  EditPosition end = cursor;
  // Each step goes to the line's end, or from the end across the break to the next line's start,
  // and stops at the buffer's end. From (5,3) with n 2 the end is (6,1).
  for (int32_t step = 0; step < n; ++step) {
    if (end.column < EndColumn(end.line)) {
      end.column = EndColumn(end.line);
    } else if (end.line < LineCount()) {
      end = {end.line + 1, 1};
    } else {
      break;
    }
  }
  if (end == cursor) return;
  if (end.column != 1) {
    LineText text;
    GetLine(end.line, text);
    const int32_t from = end.line == cursor.line ? cursor.column : 1;
    Piece(DeletedLine_EditState, text, from, Length_Strings(text) + 1);
    DeletedLineCR_EditState = false;
  } else {
    Keep(DeletedLine_EditState, DeletedLineCR_EditState, "", true);
  }
  // Always recorded as a range, whatever the count.
  StoreRange_EditUndo(DeleteRight_EditUndo, cursor.line, cursor.column, end.line, end.column);
  Delete_EditDisplay(end.line, end.column);
}

void DeleteBOL_EditKeys(int32_t n) {
  if (!HasBuffer() || n < 1) return;
  const EditPosition cursor = Cursor_EditState();
  const int32_t counted = cursor.column == 1 && cursor.line > 1 ? cursor.line - 1 : cursor.line;
  const EditPosition start{Clamp(int64_t(counted) - (n - 1)), 1};
  if (start == cursor) return;
  LineText text;
  GetLine(start.line, text);
  const bool wholeLine = start.line != cursor.line;
  // Keeps the whole start line with its break when the deletion spans lines, else the columns
  // before the cursor.
  Piece(DeletedLine_EditState, text, 1, wholeLine ? Length_Strings(text) + 1 : cursor.column);
  DeletedLineCR_EditState = wholeLine;
  InformUndo(DeleteRight_EditUndo, n, DeletedLine_EditState, DeletedLineCR_EditState, false, start, cursor);
  Delete_EditDisplay(start.line, start.column);
}

// Undelete inserts the kept unit at the cursor and leaves the kept texts unchanged, so it can be
// put back again.
void UndeleteChar_EditKeys(int32_t n) { Undelete(DeletedChar_EditState, DeletedCharCR_EditState, n); }

void UndeleteWord_EditKeys(int32_t n) { Undelete(DeletedWord_EditState, DeletedWordCR_EditState, n); }

void UndeleteLine_EditKeys(int32_t n) { Undelete(DeletedLine_EditState, DeletedLineCR_EditState, n); }

void ChangeCase_EditKeys(int32_t n) {
  if (!HasBuffer() || n < 1) return;
  const EditPosition cursor = Cursor_EditState();
  EditPosition from{}, to{}, after = cursor;
  uint8_t kind = CaseAtEnd_EditUndo;
  if (SelectActive_EditState) {
    GetSelectRange_EditUtility(from.line, from.column, to.line, to.column);
    // The selection ends without its own redraw, because the final redraw below covers its range.
    SelectActive_EditState = false;
    // Line and column are compared separately to choose the undo kind.
    const bool atOrAfter = cursor.line >= SelectLine_EditState && cursor.column >= SelectColumn_EditState;
    kind = atOrAfter ? CaseAtEnd_EditUndo : CaseAtStart_EditUndo;
  } else if (AtString_EditUtility(SearchString_EditState)) {
    from = cursor;
    // The search string at the cursor is the range, and the cursor stays at its start.
    to = {cursor.line, cursor.column + Length_Strings(SearchString_EditState)};
    kind = CaseAtStart_EditUndo;
  } else if (Forward_EditState) {
    from = cursor;
    to = CharsForward(n);
    after = to;
  } else {
    // The character at the cursor belongs to the range.
    from = n > 1 ? CharsBackward(n - 1) : cursor;
    to = CharsForward(1);
    after = CharBefore(from);
    kind = CaseBeforeStart_EditUndo;
  }
  // Undo takes the range before the letters change.
  StoreRange_EditUndo(kind, from.line, from.column, to.line, to.column);
  InvertCase(from, to);
  Move(after);
  // Drawn after the move, which may have scrolled, so the changed letters appear on the right
  // rows.
  Redraw_EditDisplay(from.line, from.column, to.line, to.column);
}
