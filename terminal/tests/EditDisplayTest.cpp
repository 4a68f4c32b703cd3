/*
 * Tests how the edit display keeps a 10-row by 30-column console in step with the edit buffer and
 * the shared *_EditState globals. Each case sets the buffer lines, cursor, first line and column,
 * margin band and selection directly, calls one display routine, and compares console pixels
 * against one of two things. Either rows are written straight onto an erased terminal by Expected,
 * or the screen is redrawn in full by NewDisplay_EditDisplay. The full-redraw comparison after
 * each step shows that in-place repairs after moves, inserts, deletes and scrolls give the same
 * picture. The routines read and change the globals, so every case resets them first.
 */
#include "terminal/EditDisplay.h"

#include <algorithm>
#include <string>
#include <vector>

#include "EditDisplayFixture.h"

namespace {

using EditDisplayTest = EditDisplayFixture;

TEST_F(EditDisplayTest, RowsShowTheVisibleColumnsCutLinesAndBlankRowsBelow) {
  const std::string longLine = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGH";  // 44 characters
  SetLines({"short", longLine, "", "tail"});
  struct Case {
    int32_t firstColumn;
    std::vector<Row> rows;
  };
  // At first column 0 the 44-character line shows 29 characters and a '|' in the 30th column,
  // because it runs on. Scrolled by 5 it still overruns. Scrolled by 20 its last 24 characters fit
  // with no mark. Lines shorter than the first column show as blank rows.
  const Case cases[] = {
      {0, {{"short"}, {longLine.substr(0, 29) + "|"}, {""}, {"tail"}}},
      // Scrolled sideways by 5: the long line still runs past the edge.
      {5, {{""}, {longLine.substr(5, 29) + "|"}, {""}, {""}}},
      // By 20: the rest of the long line fits; "short" is wholly left of the view.
      {20, {{""}, {longLine.substr(20)}, {""}, {""}}},
  };
  for (const Case& c : cases) {
    FirstColumn_EditState = c.firstColumn;
    SetCursor(1, c.firstColumn + 1);
    NewDisplay_EditDisplay();
    const std::vector<uint32_t> shown = Snapshot();
    EXPECT_EQ(FirstDifferentRow(shown, Expected(c.rows)), 0) << "first column " << c.firstColumn;
  }
}

// The selection runs from (1, 3) to the cursor at (3, 2). The first line is highlighted from
// column 3 to the end of the row, the middle line across the whole row, and the last line only in
// column 1, which stops short of the cursor column.
TEST_F(EditDisplayTest, TheSelectionIsHighlightedThroughTheLineBreaks) {
  SetLines({"abcdef", "ghij", "klmno"});
  SelectActive_EditState = true;
  SelectLine_EditState = 1;
  SelectColumn_EditState = 3;
  SetCursor(3, 2);
  NewDisplay_EditDisplay();
  const std::vector<uint32_t> shown = Snapshot();
  EXPECT_EQ(FirstDifferentRow(shown, Expected({{"abcdef", 3, 0}, {"ghij", 1, 0}, {"klmno", 1, 2}})), 0);
  // The cursor before the select point gives the same highlight.
  SelectLine_EditState = 3;
  SelectColumn_EditState = 2;
  SetCursor(1, 3);
  NewDisplay_EditDisplay();
  EXPECT_EQ(FirstDifferentRow(Snapshot(), shown), 0);
}

TEST_F(EditDisplayTest, MovingTheCursorScrollsToKeepTheMargin) {
  struct Case {
    const char* what;
    int32_t lines, first, band;
    int32_t line, margin;  // margin -1: the band
    int32_t wantFirst;
  };
  // The console has 10 rows.
  const Case cases[] = {
      {"into the bottom margin scrolls by one row", 50, 1, 1, 10, -1, 2},
      {"back to line 1 shows line 1 first", 50, 2, 1, 1, -1, 1},
      {"into the top margin", 50, 20, 2, 21, -1, 19},
      {"within the last band lines shows the last line last", 50, 1, 2, 49, -1, 41},
      {"fewer lines than rows start at line 1", 6, 1, 3, 6, -1, 1},
      {"without margin only a line outside scrolls, by the distance", 50, 1, 1, 11, 0, 2},
      {"without margin upwards", 50, 20, 1, 17, 0, 17},
      {"without margin inside the window nothing scrolls", 50, 20, 1, 20, 0, 20},
      {"a jump far away", 50, 1, 1, 30, -1, 22},
  };
  for (const Case& c : cases) {
    Numbered(c.lines);
    WindowBandSize_EditState = c.band;
    FirstLine_EditState = c.first;
    // The starting cursor sits at most four lines below the first line, clamped to the last line,
    // so it is in the window before the move.
    SetCursor(std::min(c.lines, c.first + 4), 1);
    NewDisplay_EditDisplay();
    if (c.margin < 0) {
      MoveCursor_EditDisplay(c.line, 3);
    } else {
      DoMoveCursor_EditDisplay(c.line, 3, c.margin);
    }
    EXPECT_EQ(FirstLine_EditState, c.wantFirst) << c.what;
    EXPECT_EQ(CursorLine_EditState, c.line) << c.what;
    EXPECT_EQ(DesiredColumn_EditState, 3) << c.what;
    int32_t row = 0, column = 0;
    GetCUP_ANSITerm(terminal, row, column);
    // The terminal row is the line's offset from the first shown line, counted from 1.
    EXPECT_EQ(row, c.line - c.wantFirst + 1) << c.what;
    EXPECT_EQ(column, 3) << c.what;
    ExpectSameAsFullRedraw(c.what);
  }
}

TEST_F(EditDisplayTest, MovingPastTheVisibleColumnsScrollsSideways) {
  SetLines({std::string(100, 'x'), "y"});
  struct Case {
    int32_t column;
    int32_t wantFirstColumn, wantTerminalColumn;
  };
  // 30 columns are shown.
  const Case cases[] = {{45, 15, 30}, {40, 15, 25}, {16, 15, 1}, {15, 14, 1}, {3, 2, 1}, {0, 0, 1}};
  for (const Case& c : cases) {
    MoveCursor_EditDisplay(1, c.column);
    EXPECT_EQ(FirstColumn_EditState, c.wantFirstColumn) << c.column;
    int32_t row = 0, column = 0;
    GetCUP_ANSITerm(terminal, row, column);
    EXPECT_EQ(column, c.wantTerminalColumn) << c.column;
  }
  EXPECT_EQ(CursorColumn_EditState, 1);  // a column below 1 counts as 1
}

TEST_F(EditDisplayTest, DeletingJoinsLinesAndKeepsTheSelectPointInTheText) {
  struct Case {
    const char* what;
    int32_t cursorLine, cursorColumn, line, column;
    int32_t selectLine, selectColumn;
    std::vector<std::string> want;
    int32_t wantCursorColumn, wantSelectLine, wantSelectColumn;
  };
  // The text runs "abcdef", "ghij", "klm". For example, from (1, 3) to (2, 2) removes "cdef", the
  // line break and 'g', leaving "abhij". A select point after the range moves with its text: (3,
  // 2) becomes (2, 2), and (2, 4) on the end line becomes (1, 5). A point inside the range goes to
  // the start, (1, 3).
  const Case cases[] = {
      {"forward across a line break", 1, 3, 2, 2, 3, 2, {"abhij", "klm"}, 3, 2, 2},
      {"backward gives the same", 2, 2, 1, 3, 3, 2, {"abhij", "klm"}, 3, 2, 2},
      {"a select point inside goes to the start", 1, 3, 2, 2, 1, 5, {"abhij", "klm"}, 3, 1, 3},
      {"a select point behind on the end line moves along", 1, 3, 2, 2, 2, 4, {"abhij", "klm"}, 3, 1, 5},
      {"before the start it stays", 1, 3, 2, 2, 1, 2, {"abhij", "klm"}, 3, 1, 2},
      {"within one line", 1, 2, 1, 5, 1, 6, {"aef", "ghij", "klm"}, 2, 1, 3},
      {"up to the end of the last line", 2, 1, 3, 4, 1, 1, {"abcdef", ""}, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SetLines({"abcdef", "ghij", "klm"});
    FirstLine_EditState = 1;
    SetCursor(c.cursorLine, c.cursorColumn);
    SelectLine_EditState = c.selectLine;
    SelectColumn_EditState = c.selectColumn;
    NewDisplay_EditDisplay();
    Delete_EditDisplay(c.line, c.column);
    EXPECT_EQ(Lines(), c.want) << c.what;
    // The cursor ends at whichever end of the range comes first.
    EXPECT_EQ(CursorLine_EditState, std::min(c.cursorLine, c.line)) << c.what;
    EXPECT_EQ(CursorColumn_EditState, c.wantCursorColumn) << c.what;
    EXPECT_EQ(DesiredColumn_EditState, c.wantCursorColumn) << c.what;
    EXPECT_EQ(SelectLine_EditState, c.wantSelectLine) << c.what;
    EXPECT_EQ(SelectColumn_EditState, c.wantSelectColumn) << c.what;
    ExpectSameAsFullRedraw(c.what);
  }
}

// Deleting an empty range leaves the text, the cursor and the pixels as they were.
TEST_F(EditDisplayTest, DeletingToTheCursorItselfChangesNothing) {
  SetLines({"abc", "def"});
  SetCursor(2, 2);
  NewDisplay_EditDisplay();
  const std::vector<uint32_t> before = Snapshot();
  Delete_EditDisplay(2, 2);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"abc", "def"}));
  EXPECT_EQ(CursorLine_EditState, 2);
  EXPECT_EQ(CursorColumn_EditState, 2);
  EXPECT_EQ(FirstDifferentRow(before, Snapshot()), 0);
}

TEST_F(EditDisplayTest, InsertingMovesTheCursorAndTheSelectPointBehindTheText) {
  struct Case {
    const char* what;
    int32_t selectLine, selectColumn;
    std::vector<std::string> after;  // the buffer once the text is in
    int32_t line, column;            // the end of the inserted text
    int32_t wantSelectLine, wantSelectColumn;
  };
  // The text goes in at (2, 3) of "ab", "cdef", "gh".
  const Case cases[] = {
      {"right of the cursor on its line", 2, 5, {"ab", "cdXYef", "gh"}, 2, 5, 2, 7},
      {"on a later line", 3, 1, {"ab", "cdX", "", "Yef", "gh"}, 4, 2, 5, 1},
      {"behind on the cursor line after line breaks", 2, 4, {"ab", "cdX", "Yef", "gh"}, 3, 2, 3, 3},
      {"before the cursor it stays", 2, 2, {"ab", "cdX", "Yef", "gh"}, 3, 2, 2, 2},
  };
  for (const Case& c : cases) {
    SetLines({"ab", "cdef", "gh"});
    FirstLine_EditState = 1;
    SetCursor(2, 3);
    SelectLine_EditState = c.selectLine;
    SelectColumn_EditState = c.selectColumn;
    NewDisplay_EditDisplay();
    // The text is replaced after the first display, so the screen still shows the old lines before
    // the insert is reported.
    SetLines(c.after);
    Insert_EditDisplay(c.line, c.column);
    EXPECT_EQ(CursorLine_EditState, c.line) << c.what;
    EXPECT_EQ(CursorColumn_EditState, c.column) << c.what;
    EXPECT_EQ(SelectLine_EditState, c.wantSelectLine) << c.what;
    EXPECT_EQ(SelectColumn_EditState, c.wantSelectColumn) << c.what;
    ExpectSameAsFullRedraw(c.what);
  }
}

// A fixed pseudo-random run of cursor moves, insertions, deletions, scrolls
// and selections on a buffer taller and wider than the window: after every
// step the rows repaired in place must equal a full redraw.
TEST_F(EditDisplayTest, RepairingInPlaceShowsWhatAFullRedrawShows) {
  // A fixed seed and a linear congruential step give the same run every time, so a failing step
  // number can be replayed. The value drops the state's low 8 bits before taking it modulo n.
  uint32_t seed = 12345;
  auto random = [&seed](int32_t n) {
    seed = seed * 1103515245u + 12345u;
    return int32_t((seed >> 8) % uint32_t(n));
  };
  std::vector<std::string> lines;
  for (int32_t i = 1; i <= 40; ++i) {
    // About a third of the lines are 35 to 54 characters long, so they run past the 30 columns.
    // Each line ends in its number, so no two lines are alike.
    lines.push_back(std::string(size_t(random(3) == 0 ? 35 + random(20) : random(12)), char('a' + i % 26)) +
                    std::to_string(i));
  }
  SetLines(lines);
  NewDisplay_EditDisplay();
  auto lineLength = [this](int32_t n) { return RecordLength_BufferText(buffer, n); };
  auto randomPosition = [&](int32_t& line, int32_t& column) {
    line = 1 + random(std::max(1, RecordCount_BufferText(buffer)));
    column = 1 + random(lineLength(line) + 1);
  };
  for (int32_t step = 0; step < 400; ++step) {
    std::string what;
    const int32_t op = random(8);
    int32_t line = 0, column = 0;
    if (op == 0 || op == 1) {
      randomPosition(line, column);
      WindowBandSize_EditState = 1 + random(3);
      what = "move to " + std::to_string(line) + "," + std::to_string(column);
      MoveCursor_EditDisplay(line, column);
    } else if (op == 2) {
      randomPosition(line, column);
      what = "mouse to " + std::to_string(line) + "," + std::to_string(column);
      DoMoveCursor_EditDisplay(line, column, 0);
    } else if (op == 3 || op == 4) {
      InsertionPoint_EditDisplay();
      const int32_t added = random(3) == 0 ? 0 : random(12);
      // The test builds the new lines itself: head + "AB", then `added` lines "new1" to "newN",
      // with the old tail appended to the last. When nothing is added the end column is 2 past the
      // cursor, so (5, 4) ends at (5, 6). Otherwise it is just past the last "newN".
      const int32_t l0 = CursorLine_EditState, c0 = CursorColumn_EditState;
      std::vector<std::string> now = Lines();
      // An empty buffer is treated as one empty line, so indexing the cursor's line still works.
      if (now.empty()) now.emplace_back();
      const std::string head = now[size_t(l0 - 1)].substr(0, size_t(c0 - 1));
      const std::string tail = now[size_t(l0 - 1)].substr(size_t(c0 - 1));
      std::vector<std::string> inserted = {head + "AB"};
      for (int32_t k = 1; k <= added; ++k) inserted.push_back("new" + std::to_string(k));
      inserted.back() += tail;
      now.erase(now.begin() + (l0 - 1));
      now.insert(now.begin() + (l0 - 1), inserted.begin(), inserted.end());
      SetLines(now);
      const int32_t endColumn = added == 0 ? c0 + 2 : int32_t(("new" + std::to_string(added)).size()) + 1;
      what = "insert " + std::to_string(added) + " lines at " + std::to_string(l0) + "," + std::to_string(c0);
      Insert_EditDisplay(l0 + added, endColumn);
    } else if (op == 5) {
      const int32_t count = RecordCount_BufferText(buffer);
      // The far end of the deletion lies within 15 lines of the cursor, clamped to the buffer.
      line = std::clamp(CursorLine_EditState + random(31) - 15, 1, std::max(1, count));
      column = 1 + random(lineLength(line) + 1);
      // Skipping also skips this step's comparison with a full redraw.
      if (count < 8) continue;
      what = "delete from " + std::to_string(CursorLine_EditState) + "," + std::to_string(CursorColumn_EditState) +
             " to " + std::to_string(line) + "," + std::to_string(column);
      Delete_EditDisplay(line, column);
    } else if (op == 6) {
      // Four of the five cases use a scroll key. The fifth scrolls to a line from -5 to 54, which
      // reaches past both ends of the text.
      const int32_t kind = random(5);
      const EventKeyCode codes[] = {ArrowUp_ANSIBase, ArrowDown_ANSIBase, PageUp_ANSIBase, PageDown_ANSIBase};
      if (kind < 4) {
        what = "scroll " + std::to_string(codes[kind]);
        Scroll_EditDisplay(codes[kind]);
      } else {
        line = random(60) - 5;
        what = "scroll to " + std::to_string(line);
        SetPosition_EditDisplay(line, 0);
      }
    } else if (!SelectActive_EditState) {
      what = "select";
      SelectActive_EditState = true;
      SelectLine_EditState = CursorLine_EditState;
      SelectColumn_EditState = CursorColumn_EditState;
    } else {
      what = "end the selection";
      int32_t l1 = 0, c1 = 0, l2 = 0, c2 = 0;
      GetSelectRange_EditUtility(l1, c1, l2, c2);
      SelectActive_EditState = false;
      Redraw_EditDisplay(l1, c1, l2, c2);
    }
    // After every step the repaired screen must equal a fresh full redraw, the first line must
    // stay at 1 or more, and the cursor line must stay within the buffer.
    const std::vector<uint32_t> repaired = Snapshot();
    NewDisplay_EditDisplay();
    ASSERT_EQ(FirstDifferentRow(repaired, Snapshot()), 0) << "step " << step << ": " << what;
    ASSERT_GE(FirstLine_EditState, 1);
    ASSERT_EQ(CursorLine_EditState >= 1 && CursorLine_EditState <= std::max(1, RecordCount_BufferText(buffer)), true);
  }
}

TEST_F(EditDisplayTest, ScrollBarPositionsAreKeptWithinTheText) {
  Numbered(50);
  SetCursor(5, 1);
  NewDisplay_EditDisplay();
  struct Case {
    int32_t first;
    EventKeyCode code;  // 0: scroll to `first`
    int32_t wantFirst;
  };
  WindowBandSize_EditState = 2;
  const Case cases[] = {
      {1000, 0, 41}, {-5, 0, 1}, {0, PageDown_ANSIBase, 9}, {0, PageDown_ANSIBase, 17}, {0, ArrowUp_ANSIBase, 16},
      {0, PageUp_ANSIBase, 8}, {0, ArrowDown_ANSIBase, 9}, {0, Help_ANSIBase, 9},
  };
  for (const Case& c : cases) {
    if (c.code == 0) {
      SetPosition_EditDisplay(c.first, 0);
    } else {
      Scroll_EditDisplay(c.code);
    }
    EXPECT_EQ(FirstLine_EditState, c.wantFirst);
    EXPECT_TRUE(Scrolled_EditState);
    EXPECT_EQ(CursorLine_EditState, 5);
  }
  // The next cursor move brings the cursor back into view.
  MoveCursor_EditDisplay(5, 2);
  EXPECT_FALSE(Scrolled_EditState);
  EXPECT_EQ(FirstLine_EditState, 3);
  ExpectSameAsFullRedraw("back to the cursor");
}

TEST_F(EditDisplayTest, AfterASizeChangeTheMarginRulesHoldAgain) {
  Numbered(50);
  WindowBandSize_EditState = 2;
  FirstLine_EditState = 21;
  SetCursor(30, 4);
  DesiredColumn_EditState = 17;
  NewDisplay_EditDisplay();  // the cursor sits in the last row, inside the bottom margin
  // The reset must scroll so the row lies between the margins. The cursor line, column and desired
  // column keep their values.
  ResetCursorPosition_EditDisplay();
  EXPECT_EQ(CursorLine_EditState, 30);
  EXPECT_EQ(CursorColumn_EditState, 4);
  EXPECT_EQ(DesiredColumn_EditState, 17);
  const int32_t row = CursorLine_EditState - FirstLine_EditState + 1;
  EXPECT_GT(row, WindowBandSize_EditState);
  EXPECT_LE(row, WindowHeight_EditState - WindowBandSize_EditState);
  ExpectSameAsFullRedraw("after the reset");
}

TEST_F(EditDisplayTest, AMessageIsCutToTheWidthAndTheLastRowComesBack) {
  Numbered(20);
  NewDisplay_EditDisplay();
  const std::string text(40, 'm');
  Message_EditDisplay(Ref(text));
  EXPECT_TRUE(MessageActive_EditState);
  EXPECT_EQ(std::string(MessageText_EditState), text);  // kept whole for redraws
  std::vector<Row> rows;
  for (int32_t i = 1; i <= 9; ++i) rows.push_back({"line " + std::to_string(i)});
  // The whole width of 29 columns is highlighted, from column 1 up to column 30.
  rows.push_back({std::string(28, 'm') + "|", 1, 30});  // width 30: 29 characters, the last "|"
  const std::vector<uint32_t> shown = Snapshot();
  EXPECT_EQ(FirstDifferentRow(shown, Expected(rows)), 0);
  // A full redraw shows the message again.
  NewDisplay_EditDisplay();
  EXPECT_EQ(FirstDifferentRow(Snapshot(), shown), 0);
  MessageClear_EditDisplay();
  EXPECT_FALSE(MessageActive_EditState);
  ExpectSameAsFullRedraw("message cleared");
  rows.back() = {"line 10"};
  EXPECT_EQ(FirstDifferentRow(Snapshot(), Expected(rows)), 0);
}

TEST_F(EditDisplayTest, AMessageStripLeavesTheRowsAlone) {
  struct Case {
    bool scrollBars;
    int16_t size;
    bool rowsChange;
  };
  // At size 12 with scroll bars, the message goes to the strip below the text and the 8 rows are
  // untouched. At size 18, or without scroll bars, it takes the last row. Clearing it restores the
  // rows in every case.
  const Case cases[] = {{true, 12, false}, {true, 18, true}, {false, 12, true}};
  for (const Case& c : cases) {
    MakeConsole(8, 30, c.scrollBars, c.size);
    Numbered(20);
    FirstLine_EditState = 1;
    SetCursor(3, 1);
    NewDisplay_EditDisplay();
    const std::vector<uint32_t> before = Snapshot();
    Message_EditDisplay("Paste buffer cleared.");
    EXPECT_EQ(FirstDifferentRow(before, Snapshot()) != 0, c.rowsChange) << c.size;
    MessageClear_EditDisplay();
    EXPECT_EQ(FirstDifferentRow(before, Snapshot()), 0) << c.size;
  }
}

TEST_F(EditDisplayTest, LineNumbersAreShownOnTheMessageLine) {
  SetLines({"abc", "defgh"});
  ShowLineNumbers_EditState = true;
  NewDisplay_EditDisplay();
  // With line numbers on, the last row shows the cursor's line and column in the format given
  // below it.
  MoveCursor_EditDisplay(2, 5);
  std::vector<Row> rows = {{"abc"}, {"defgh"}};
  rows.resize(9);
  rows.push_back({"line: 2;  column: 5"});
  EXPECT_EQ(FirstDifferentRow(Snapshot(), Expected(rows)), 0);
  // A message has the line to itself.
  Message_EditDisplay("Find: ");
  MoveCursor_EditDisplay(1, 2);
  // While the message is up, the cursor move leaves it alone, and only its own 6 columns are
  // highlighted.
  rows.back() = {"Find: ", 1, 7};
  EXPECT_EQ(FirstDifferentRow(Snapshot(), Expected(rows)), 0);
}

TEST_F(EditDisplayTest, APromptReadsTheTextOrGivesWayToAClick) {
  SetLines({"alpha", "beta"});
  NewDisplay_EditDisplay();
  const std::vector<uint32_t> before = Snapshot();
  char text[256] = "old";
  PostText_UiEvents("alpha");
  PostKeyDown_UiEvents(KeyReturn_UiEvents, 13, 0);
  EventKeyCode code = 0;
  char character = 0;
  uint8_t modifiers = 0;
  // Typed text up to Return lands in `text`, and the ending key is reported as Character 13.
  EXPECT_TRUE(InquireText_EditDisplay("Find: ", text, code, character, modifiers));
  EXPECT_EQ(std::string(text), "alpha");
  EXPECT_EQ(code, Character_ANSIBase);
  EXPECT_EQ(character, 13);
  EXPECT_EQ(FirstDifferentRow(before, Snapshot()), 0);  // the message line is restored

  GfxPoint p = {int16_t(terminal->textTop + 2), int16_t(terminal->textLeft + 2)};
  LocalToGlobal_UiWindows(terminal->macWindow, p);
  PostClick_UiEvents(p.h, p.v, 0);
  // A click ends the prompt with false and MouseDown, and `text` keeps its earlier contents.
  EXPECT_FALSE(InquireText_EditDisplay("Find: ", text, code, character, modifiers));
  EXPECT_EQ(code, MouseDown_ANSIBase);
  EXPECT_EQ(std::string(text), "alpha");
  // The click is delivered again to whoever reads next.
  const Read again = NextDelivered();
  ASSERT_TRUE(again.got);
  EXPECT_EQ(again.code, MouseDown_ANSIBase);
}

TEST_F(EditDisplayTest, LearningRecordsKeysOnlyAndAtMost512) {
  TraceState_EditState = TraceLearning_EditState;
  // Learning starts two entries short of the 512 limit.
  TraceEntry_EditState = 510;
  GfxPoint p = {int16_t(terminal->textTop + 2), int16_t(terminal->textLeft + 2)};
  LocalToGlobal_UiWindows(terminal->macWindow, p);
  PostKeyDown_UiEvents(0, 'a', 0);
  PostClick_UiEvents(p.h, p.v, 0);
  PostKeyDown_UiEvents(0, 'b', 0);
  PostKeyDown_UiEvents(0, 'c', 0);
  std::vector<EventKeyCode> read;
  // Up to 16 reads, until four events have come, since a read may return NoEvent.
  for (int i = 0; i < 16 && read.size() < 4; ++i) {
    EventKeyCode code = 0;
    char character = 0;
    uint8_t modifiers = 0;
    InputKey_EditDisplay(code, character, modifiers);
    if (code != NoEvent_ANSIBase) read.push_back(code);
  }
  ASSERT_GE(read.size(), 4u);
  EXPECT_EQ(read[1], MouseDown_ANSIBase);
  EXPECT_EQ(TraceEntry_EditState, 512);
  EXPECT_EQ(TraceData_EditState[510].character, 'a');
  EXPECT_EQ(TraceData_EditState[511].character, 'b');  // the click is not recorded, "c" finds no room

  // Playing delivers the entries, then stops and delivers nothing.
  TraceState_EditState = TraceExecuting_EditState;
  TraceEntry_EditState = 510;
  TraceLimit_EditState = 512;
  PostKeyDown_UiEvents(0, 'z', 0);
  std::string played;
  for (int i = 0; i < 3; ++i) {
    EventKeyCode code = 99;
    char character = 0;
    uint8_t modifiers = 0;
    InputKey_EditDisplay(code, character, modifiers);
    // Once playback stops, the code is left at 99 and the queued 'z' is not delivered; such a read
    // is recorded as '-'.
    played += code == 99 ? '-' : character;
  }
  EXPECT_EQ(played, "ab-");
  EXPECT_EQ(TraceState_EditState, TraceOff_EditState);
}

}  // namespace
