/*
 * Tests the buffer-window and editing helpers against the shared edit state. Each test builds text
 * buffers through the fixture and points the Edit*_EditState globals at one of them. It then calls
 * an _EditUtility function and reads back the globals, the buffer's lines or the window state
 * stored in the buffer's tag field. Setup saves and restores each buffer's cursor and selection.
 * The window functions open, place, recognise and close buffer windows. The motion, search, insert
 * and copy functions work on whatever buffer EditBuffer_EditState names, and the fixture's
 * terminal and window serve as the console when a buffer has no window.
 */
#include "terminal/EditUtility.h"

#include <cstring>
#include <string>
#include <vector>

#include "BufferWindowFixture.h"
#include "runtime/BufferText.h"
#include "terminal/EditDisplay.h"

namespace {

// Wraps a NUL-terminated literal as a reference of its strlen length, without the terminator, so
// an empty literal gives a zero-length reference.
ConstStringRef Ref(const char* text) { return ConstStringRef(text, int32_t(std::strlen(text))); }

// Buffers in the heap, edited on the fixture's terminal, which stands for the
// application's root console.
struct EditUtilityTest : BufferWindowFixture {
  // The base fixture runs first so the root console exists before List_Shell is made as an empty
  // text buffer; the title set here is what the notebook test reads back from its window.
  void SetUp() override {
    BufferWindowFixture::SetUp();
    List_Shell = Text("List", {});
    Assign_Strings(ListTitle_Shell, "Notebook");
  }
  void TearDown() override {
    BufferWindowFixture::TearDown();
    // List_Shell is cleared after the base teardown, so the next test's SetUp starts without this
    // test's list buffer.
    List_Shell = nullptr;
  }

  // Creates a named text buffer, appends each line in order and records it in shown; EXPECT_NE
  // only reports a failed creation, and the test goes on with whatever pointer came back.
  BufferDescriptor* Text(const char* name, const std::vector<std::string>& lines) {
    BufferDescriptor* b = Create_Buffer(Ref(name), BufferOrganization::text);
    EXPECT_NE(b, nullptr);
    for (const std::string& l : lines) Append_BufferText(b, ConstStringRef(l.c_str(), int32_t(l.size())));
    shown.push_back(b);
    return b;
  }
  static std::vector<std::string> Lines(BufferDescriptor* b) { return LinesOf(b); }
  // The buffer is edited with the cursor there (its window state untouched).
  void Edit(BufferDescriptor* b, int32_t line, int32_t column) {
    EditBuffer_EditState = b;
    CursorLine_EditState = line;
    CursorColumn_EditState = column;
    DesiredColumn_EditState = column;
    FirstLine_EditState = 1;
    FirstColumn_EditState = 0;
  }
  static BufferWindowState State(BufferDescriptor* b) {
    // The struct is value-initialised and its size is passed as the limit of what the tag field
    // may copy into it.
    BufferWindowState s{};
    GetTagField_Buffer(b, &s, int32_t(sizeof s));
    return s;
  }
  static GfxRect Content(BufferDescriptor* b) {
    GfxRect r{};
    // Reads macWindow from a fresh copy of the tag field on each call, so it follows a window that
    // was closed and opened again.
    GetWindowContentRect_UiWindows(State(b).macWindow, r);
    return r;
  }
  static int32_t WindowCount() {
    int32_t n = 0;
    // Follows the next links from the head of the window list until a null reference, counting
    // every window.
    for (UiWindowRef w = GetWindowList_UiWindows(); w != 0; w = GetNextWindow_UiWindows(w)) ++n;
    return n;
  }
};

TEST_F(EditUtilityTest, BufferNeverShownStartsAtTheTopOnTheRootConsole) {
  BufferDescriptor* b = Text("Fresh", {"one", "two"});
  // Stale values are planted first, so each expectation below shows a reset rather than a
  // leftover.
  Forward_EditState = false;
  CursorLine_EditState = 7;
  SelectActive_EditState = true;
  SetupBuffer_EditUtility(b, true, false, false);
  EXPECT_EQ(EditBuffer_EditState, b);
  EXPECT_EQ(CursorLine_EditState, 1);
  EXPECT_EQ(CursorColumn_EditState, 1);
  EXPECT_EQ(DesiredColumn_EditState, 1);
  EXPECT_EQ(FirstLine_EditState, 1);
  EXPECT_EQ(FirstColumn_EditState, 0);
  EXPECT_FALSE(SelectActive_EditState);
  EXPECT_TRUE(Forward_EditState);
  EXPECT_EQ(Console_EditState, terminal);
  EXPECT_EQ(Window_EditState, window);
  EXPECT_EQ(GetWTitle_UiWindows(terminal->macWindow), "Fresh");
}

TEST_F(EditUtilityTest, SwitchingBackRestoresThePositionClampedToWhatIsLeft) {
  BufferDescriptor* a = Text("A", {"a1", "a2", "a3 long line", "a4", "a5", "a6"});
  BufferDescriptor* b = Text("B", {"b1"});
  SetupBuffer_EditUtility(a, true, false, false);
  CursorLine_EditState = 3;
  CursorColumn_EditState = 10;
  SelectActive_EditState = true;
  SelectLine_EditState = 2;
  SelectColumn_EditState = 2;
  SetupBuffer_EditUtility(b, true, false, false);
  EXPECT_EQ(CursorLine_EditState, 1);

  // Coming back to a restores exactly what was stored, selection mark included, because all six
  // lines are still there.
  SetupBuffer_EditUtility(a, true, false, false);
  EXPECT_EQ(CursorLine_EditState, 3);
  EXPECT_EQ(CursorColumn_EditState, 10);
  EXPECT_TRUE(SelectActive_EditState);
  EXPECT_EQ(SelectLine_EditState, 2);

  // Lines lost while another buffer was edited: the cursor comes back on the
  // last line that is left, within that line.
  CursorLine_EditState = 6;
  CursorColumn_EditState = 3;
  SetupBuffer_EditUtility(b, true, false, false);
  Remove_BufferText(a, 2, 4);
  SetupBuffer_EditUtility(a, true, false, false);
  EXPECT_EQ(CursorLine_EditState, 2);
  EXPECT_EQ(CursorColumn_EditState, 3);
  // Removing the remaining two lines empties the buffer, and the restored cursor falls back to (1,
  // 1).
  Remove_BufferText(a, 1, 2);
  SetupBuffer_EditUtility(b, true, false, false);
  SetupBuffer_EditUtility(a, true, false, false);
  EXPECT_EQ(CursorLine_EditState, 1);
  EXPECT_EQ(CursorColumn_EditState, 1);
}

// Windows opened without a given place are staggered: the second content rect is 16 lower and 16
// further right than the first (78 against 62, 52 against 36). Closing clears the kind tag and
// terminal in the stored state but keeps the place for the next open.
TEST_F(EditUtilityTest, DefaultPlacedWindowsStaggerAndReopenWhereTheyWere) {
  BufferDescriptor* a = Text("Alpha", {"x"});
  BufferDescriptor* b = Text("Beta", {"y"});
  ASSERT_TRUE(OpenBufferWindow_EditUtility(a, true));
  EXPECT_TRUE(BufferWindowIsOpen_EditUtility(a));
  const GfxRect ra = Content(a);
  EXPECT_EQ(ra.top, 62);
  EXPECT_EQ(ra.left, 36);
  EXPECT_EQ(ra.bottom, 488);
  EXPECT_EQ(ra.right, 552);
  EXPECT_EQ(GetWTitle_UiWindows(State(a).macWindow), "Alpha");
  EXPECT_EQ(std::string(State(a).kindTag), "EDIT");
  // The console does not switch by itself.
  EXPECT_EQ(Console_EditState, terminal);

  // The second default window is placed relative to the first one still open.
  ASSERT_TRUE(OpenBufferWindow_EditUtility(b, true));
  EXPECT_EQ(Content(b).top, 78);
  EXPECT_EQ(Content(b).left, 52);

  // A second window for the same buffer: none is made, the console switches.
  const int32_t windows = WindowCount();
  EXPECT_FALSE(OpenBufferWindow_EditUtility(a, true));
  EXPECT_EQ(WindowCount(), windows);
  EXPECT_EQ(Console_EditState, State(a).terminal);

  // The move before closing shows the place is read back at close: the reopened content rect
  // starts at left 200, top 150.
  MoveWindow_UiWindows(State(a).macWindow, 200, 150, false);
  ASSERT_TRUE(CloseBufferWindow_EditUtility(a));
  EXPECT_FALSE(BufferWindowIsOpen_EditUtility(a));
  EXPECT_EQ(State(a).kindTag[0], 0);
  EXPECT_EQ(State(a).terminal, nullptr);
  // A second close finds no window and answers false.
  EXPECT_FALSE(CloseBufferWindow_EditUtility(a));
  ASSERT_TRUE(OpenBufferWindow_EditUtility(a, true));
  EXPECT_EQ(Content(a).left, 200);
  EXPECT_EQ(Content(a).top, 150);
}

// With a given place and no default placement, the content rect equals the given rectangle, read
// as top 300, left 400, bottom 500, right 700, and the font size 12 is stored with the window
// state.
TEST_F(EditUtilityTest, GivenPlaceIsTakenWithoutDefaultPlace) {
  BufferDescriptor* b = Text("Placed", {});
  const WindowParameters place = {300, 400, 500, 700, Courier_Graphics, 12};
  ASSERT_TRUE(CreateBufferWindow_EditUtility(b, place, BufferWindowKind_EditUtility, false, true, true));
  const GfxRect r = Content(b);
  EXPECT_EQ(r.top, 300);
  EXPECT_EQ(r.left, 400);
  EXPECT_EQ(r.bottom, 500);
  EXPECT_EQ(r.right, 700);
  EXPECT_EQ(State(b).windowParameters.size, 12);
}

// The notebook buffer's window takes its title from ListTitle_Shell rather than the buffer name,
// and its terminal is published as ListConsole_EditState.
TEST_F(EditUtilityTest, ClosingTheNotebookWindowAndTheConsoleWindow) {
  ASSERT_TRUE(OpenBufferWindow_EditUtility(List_Shell, true));
  EXPECT_EQ(GetWTitle_UiWindows(State(List_Shell).macWindow), "Notebook");
  EXPECT_EQ(ListConsole_EditState, State(List_Shell).terminal);
  SetupBuffer_EditUtility(List_Shell, true, false, true);
  EXPECT_EQ(Console_EditState, State(List_Shell).terminal);

  // Closing the notebook window clears ListConsole_EditState, and because the console was on that
  // window it falls back to the fixture's terminal and window.
  ASSERT_TRUE(CloseBufferWindow_EditUtility(List_Shell));
  EXPECT_EQ(ListConsole_EditState, nullptr);
  // Nothing keeps drawing into the window that is gone.
  EXPECT_EQ(Console_EditState, terminal);
  EXPECT_EQ(Window_EditState, window);
}

// A window whose terminal and module window were removed by other code counts as closed: it is not
// open, its reference is not recognised, setup uses the fixture's terminal, close finds nothing,
// and open makes a new one.
TEST_F(EditUtilityTest, WindowRemovedElsewhereCountsAsClosed) {
  BufferDescriptor* b = Text("Stale", {"s"});
  ASSERT_TRUE(OpenBufferWindow_EditUtility(b, true));
  // The state is copied before the removal so the old terminal, window and UI window references
  // are still at hand.
  BufferWindowState s = State(b);
  const UiWindowRef mac = s.macWindow;
  Close_ANSITerm(s.terminal);
  Remove_ModWindow(s.window);
  EXPECT_FALSE(BufferWindowIsOpen_EditUtility(b));
  EXPECT_FALSE(UpdateMacWindow_EditUtility(mac));
  SetupBuffer_EditUtility(b, true, false, false);
  EXPECT_EQ(Console_EditState, terminal);
  EXPECT_FALSE(CloseBufferWindow_EditUtility(b));
  // A new window is made in its place.
  EXPECT_TRUE(OpenBufferWindow_EditUtility(b, true));
}

// UpdateMacWindow and BringToFront answer true only for a buffer window; bringing one to front
// also makes its buffer the edit buffer and its terminal the console.
TEST_F(EditUtilityTest, WindowsOfBuffersAreRecognised) {
  BufferDescriptor* b = Text("Front", {"f"});
  ASSERT_TRUE(OpenBufferWindow_EditUtility(b, true));
  const UiWindowRef mac = State(b).macWindow;
  EXPECT_TRUE(UpdateMacWindow_EditUtility(mac));
  EXPECT_FALSE(UpdateMacWindow_EditUtility(terminal->macWindow));
  EXPECT_TRUE(BringToFront_EditUtility(mac));
  EXPECT_EQ(EditBuffer_EditState, b);
  EXPECT_EQ(Console_EditState, State(b).terminal);
  EXPECT_FALSE(BringToFront_EditUtility(terminal->macWindow));

  // The window just opened must be frontmost, or the close below would act on some other window.
  ASSERT_EQ(FrontWindow_UiWindows(), mac);
  // CloseFrontWindow closes the front window when it belongs to a buffer and returns that buffer;
  // the UI reference is invalid afterwards.
  EXPECT_EQ(CloseFrontWindow_EditUtility(), b);
  EXPECT_FALSE(IsValidWindow_UiWindows(mac));
  // The fixture's console is in front now, and it is no buffer window.
  EXPECT_EQ(CloseFrontWindow_EditUtility(), nullptr);
}

// Every entry rejects a null buffer: the window calls answer false, and setup or update with null
// leave the edit buffer from the last real setup in place.
TEST_F(EditUtilityTest, NilBufferDoesNothing) {
  EXPECT_FALSE(CreateBufferWindow_EditUtility(nullptr, DefaultWindowDescr_EditUtility, 8, true, true, true));
  EXPECT_FALSE(OpenBufferWindow_EditUtility(nullptr, true));
  EXPECT_FALSE(CloseBufferWindow_EditUtility(nullptr));
  EXPECT_FALSE(BufferWindowIsOpen_EditUtility(nullptr));
  BufferDescriptor* b = Text("Kept", {"k"});
  SetupBuffer_EditUtility(b, true, false, false);
  SetupBuffer_EditUtility(nullptr, true, false, false);
  UpdateBuffer_EditUtility(nullptr, true);
  EXPECT_EQ(EditBuffer_EditState, b);
}

TEST_F(EditUtilityTest, SetupToEndPlacesTheCursorBeforeTheLastCharacter) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 100; ++i) lines.push_back("line " + std::to_string(i));
  BufferDescriptor* b = Text("Long", lines);
  // The window is opened first so that WindowHeight_EditState has a real row count to scroll by.
  ASSERT_TRUE(OpenBufferWindow_EditUtility(b, true));
  SetupBuffer_EditUtility(b, true, true, true);
  EXPECT_EQ(CursorLine_EditState, 100);
  EXPECT_EQ(CursorColumn_EditState, 8);
  EXPECT_GT(WindowHeight_EditState, 0);
  EXPECT_EQ(FirstLine_EditState, 100 - WindowHeight_EditState + 1);
}

TEST_F(EditUtilityTest, UpdateBufferKeepsTheEditBuffer) {
  std::vector<std::string> lines(60, "text");
  BufferDescriptor* shown = Text("Shown", lines);
  BufferDescriptor* edited = Text("Edited", {"e1", "e2", "e3"});
  ASSERT_TRUE(OpenBufferWindow_EditUtility(shown, false));
  SetupBuffer_EditUtility(edited, true, false, false);
  CursorLine_EditState = 2;
  CursorColumn_EditState = 2;
  UpdateBuffer_EditUtility(shown, true);
  EXPECT_EQ(EditBuffer_EditState, edited);
  EXPECT_EQ(CursorLine_EditState, 2);
  EXPECT_EQ(CursorColumn_EditState, 2);
  const BufferWindowState s = State(shown);
  EXPECT_EQ(s.firstLine, 60 - s.windowHeight + 1);
}

// The cursor and the select mark come out as start and end in text order, by line first and then
// by column on the same line; for example, cursor 4:1 with mark 2:5 gives 2:5 to 4:1.
TEST_F(EditUtilityTest, SelectRangeIsInTextOrder) {
  struct Case {
    int32_t cursorLine, cursorColumn, selectLine, selectColumn;
    int32_t l1, c1, l2, c2;
  };
  const Case cases[] = {
      {2, 5, 4, 1, 2, 5, 4, 1},
      {4, 1, 2, 5, 2, 5, 4, 1},
      {3, 2, 3, 7, 3, 2, 3, 7},
      {3, 7, 3, 2, 3, 2, 3, 7},
  };
  for (const Case& c : cases) {
    CursorLine_EditState = c.cursorLine;
    CursorColumn_EditState = c.cursorColumn;
    SelectLine_EditState = c.selectLine;
    SelectColumn_EditState = c.selectColumn;
    int32_t l1, c1, l2, c2;
    GetSelectRange_EditUtility(l1, c1, l2, c2);
    EXPECT_EQ(std::vector<int32_t>({l1, c1, l2, c2}), std::vector<int32_t>({c.l1, c.c1, c.l2, c.c2}));
  }
}

// Character steps count each line break as one character and stop at the end of the last line or
// at (1, 1). From 1:4, just after abc, two steps pass the break and the empty line's break to 3:1.
TEST_F(EditUtilityTest, StepsByCharacters) {
  BufferDescriptor* b = Text("Chars", {"abc", "", "defgh", "ij", "klm"});
  struct Case {
    bool forward;
    int32_t line, column, n;
    int32_t toLine, toColumn;
  };
  const Case cases[] = {
      {true, 1, 1, 2, 1, 3},      // within the line
      {true, 1, 3, 1, 1, 4},      // to the end of the line
      {true, 1, 4, 1, 2, 1},      // the line break is one character
      {true, 1, 4, 2, 3, 1},      // and an empty line is one more
      {true, 4, 2, 100, 5, 4},    // stops at the end of the last line
      {false, 3, 3, 2, 3, 1},
      {false, 5, 1, 1, 4, 3},     // back from column 1: the end of the line above
      {false, 3, 1, 2, 1, 4},
      {false, 2, 1, 50, 1, 1},    // stops at (1, 1)
  };
  for (const Case& c : cases) {
    Edit(b, c.line, c.column);
    // The out values start at 0, so a result that was never written shows up as 0.
    int32_t line = 0, column = 0;
    if (c.forward) {
      CharsForward_EditUtility(c.n, line, column);
    } else {
      CharsBackward_EditUtility(c.n, line, column);
    }
    EXPECT_EQ(line, c.toLine) << c.forward << " " << c.line << ":" << c.column << " n " << c.n;
    EXPECT_EQ(column, c.toColumn) << c.forward << " " << c.line << ":" << c.column << " n " << c.n;
  }
}

// A word takes the blanks that follow it, so from 1:5 one step passes two and both blanks to 1:10.
// From 1:1, two words stop at 1:10 with mark 5.
TEST_F(EditUtilityTest, StepsByWords) {
  BufferDescriptor* b = Text("Words", {"one two  three", "four", "five six"});
  struct Case {
    bool forward;
    int32_t line, column, n;
    int32_t toLine, toColumn, mark;
  };
  const Case cases[] = {
      {true, 1, 1, 1, 1, 5, 1},
      {true, 1, 1, 2, 1, 10, 5},
      {true, 1, 10, 1, 1, 15, 10},   // the last word runs to the end of the line
      {true, 1, 15, 1, 2, 1, 1},     // the line break is a word
      {true, 1, 5, 4, 2, 5, 1},
      {true, 3, 6, 5, 3, 9, 6},      // stops at the end of the last line
      {false, 1, 15, 1, 1, 10, 15},
      {false, 1, 10, 1, 1, 5, 10},   // blanks before the cursor go with the word
      {false, 2, 1, 1, 1, 15, 15},   // to the end of the line above
      {false, 3, 5, 4, 1, 15, 15},
      {false, 1, 3, 9, 1, 1, 3},     // stops at (1, 1)
  };
  for (const Case& c : cases) {
    Edit(b, c.line, c.column);
    // The mark comes back through its own out parameter and is checked with the position.
    int32_t line = 0, column = 0, mark = 0;
    if (c.forward) {
      WordsForward_EditUtility(c.n, line, column, mark);
    } else {
      WordsBackward_EditUtility(c.n, line, column, mark);
    }
    const std::string where = std::to_string(c.forward) + " " + std::to_string(c.line) + ":" +
                              std::to_string(c.column) + " n " + std::to_string(c.n);
    EXPECT_EQ(line, c.toLine) << where;
    EXPECT_EQ(column, c.toColumn) << where;
    EXPECT_EQ(mark, c.mark) << where;
  }
}

// Searching follows Forward_EditState, is case-sensitive and stops at the buffer's end without
// wrapping. Forward, a match at the cursor is skipped. Backward, a match must lie wholly before
// the cursor: from 4:6 the abc at 4:4 covers columns 4 to 6 and is passed over, while from 4:7 it
// is taken. A failed search leaves the cursor where it was.
TEST_F(EditUtilityTest, FindsInTheCurrentDirectionWithoutWrapping) {
  BufferDescriptor* b = Text("Find", {"abc abc", "xx ABC", "", "abcabc"});
  struct Case {
    bool forward;
    int32_t line, column;
    const char* pattern;
    bool found;
    int32_t toLine, toColumn;
  };
  const Case cases[] = {
      {true, 1, 1, "abc", true, 1, 5},    // the match at the cursor is skipped
      {true, 1, 5, "abc", true, 4, 1},    // capitals do not match
      {true, 4, 1, "abc", true, 4, 4},
      {true, 4, 4, "abc", false, 4, 4},   // no wrap-around
      {true, 2, 1, "ABC", true, 2, 4},
      {false, 4, 6, "abc", true, 4, 1},   // the match reaching beyond the cursor is not taken
      {false, 4, 7, "abc", true, 4, 4},
      {false, 2, 6, "abc", true, 1, 5},   // the last match of the line above
      {false, 1, 5, "abc", true, 1, 1},
      {false, 1, 1, "abc", false, 1, 1},
      {true, 1, 1, "", false, 1, 1},
  };
  for (const Case& c : cases) {
    Edit(b, c.line, c.column);
    Forward_EditState = c.forward;
    EXPECT_EQ(FindString_EditUtility(Ref(c.pattern)), c.found) << c.line << ":" << c.column << " " << c.pattern;
    EXPECT_EQ(CursorLine_EditState, c.toLine) << c.line << ":" << c.column << " " << c.pattern;
    EXPECT_EQ(CursorColumn_EditState, c.toColumn) << c.line << ":" << c.column << " " << c.pattern;
  }
}

// True only when the pattern matches, with case, starting exactly at the cursor column; an empty
// pattern gives false, and so does one running past the line, like lo from column 9 of the
// nine-character line.
TEST_F(EditUtilityTest, AtStringOnlyExactlyAtTheCursor) {
  BufferDescriptor* b = Text("At", {"say hello"});
  struct Case {
    int32_t column;
    const char* pattern;
    bool at;
  };
  const Case cases[] = {{5, "hello", true}, {4, "hello", false}, {5, "Hello", false}, {5, "", false},
                        {1, "say", true}, {9, "lo", false}};
  for (const Case& c : cases) {
    Edit(b, 1, c.column);
    EXPECT_EQ(AtString_EditUtility(Ref(c.pattern)), c.at) << c.column << " " << c.pattern;
  }
}

// The repeat count shrinks so the line stays within 256 characters. From column 251 of a
// 250-character line, 100 copies of abc shrink to 2, six characters, and the returned column, 257,
// is just after them.
TEST_F(EditUtilityTest, InsertStringReducesTheCountToTheRoom) {
  BufferDescriptor* b = Text("Insert", {std::string(250, 'a'), "xy"});
  int32_t line = 0, column = 0;
  Edit(b, 1, 251);
  InsertString_EditUtility(100, "abc", line, column);
  EXPECT_EQ(Lines(b)[0], std::string(250, 'a') + "abcabc");
  EXPECT_EQ(column, 257);
  EXPECT_EQ(CursorColumn_EditState, 251);  // the caller moves the cursor

  // A full line takes nothing, and a huge count does not overflow.
  Edit(b, 1, 1);
  // Two billion copies of three characters exceed the int32_t range; with the line already full
  // nothing goes in, and the returned column is the cursor's own, 1.
  InsertString_EditUtility(2000000000, "abc", line, column);
  EXPECT_EQ(Lines(b)[0].size(), 256u);
  EXPECT_EQ(column, 1);

  // Three dashes go in before column 2, giving x---y, and the returned column 5 is just after
  // them.
  Edit(b, 2, 2);
  InsertString_EditUtility(3, "-", line, column);
  EXPECT_EQ(Lines(b)[1], "x---y");
  EXPECT_EQ(line, 2);
  EXPECT_EQ(column, 5);

  BufferDescriptor* empty = Text("Empty", {});
  Edit(empty, 1, 1);
  InsertString_EditUtility(2, "ab", line, column);
  EXPECT_EQ(Lines(empty), std::vector<std::string>({"abab"}));
  EXPECT_EQ(column, 5);
}

// Each copy is the string followed by a line break, inserted at the cursor. Splitting abcd at 1:3
// with three x gives abx, x, x, cd, and the returned position is 4:1, the start of the tail.
TEST_F(EditUtilityTest, InsertLineSplitsTheLine) {
  BufferDescriptor* b = Text("Split", {"abcd", "next"});
  int32_t line = 0, column = 0;
  Edit(b, 1, 3);
  InsertLine_EditUtility(3, "x", line, column);
  EXPECT_EQ(Lines(b), std::vector<std::string>({"abx", "x", "x", "cd", "next"}));
  EXPECT_EQ(line, 4);
  EXPECT_EQ(column, 1);

  Edit(b, 5, 1);
  InsertLine_EditUtility(2, "", line, column);
  EXPECT_EQ(Lines(b), std::vector<std::string>({"abx", "x", "x", "cd", "", "", "next"}));
  EXPECT_EQ(line, 7);
  EXPECT_EQ(column, 1);
}

TEST_F(EditUtilityTest, WriteCopiesARangeAsLines) {
  BufferDescriptor* b = Text("Source", {"zero", "abcdef", "middle", "last", "after"});
  BufferDescriptor* out = Text("Out", {"old"});
  EditBuffer_EditState = b;
  BufferWrite_EditUtility(out, 2, 3, 4, 1);
  EXPECT_EQ(Lines(out), std::vector<std::string>({"old", "cdef", "middle", ""}));
  // Columns 2 to 4 on one line take b and c.
  BufferWrite_EditUtility(out, 2, 2, 2, 4);
  EXPECT_EQ(Lines(out).back(), "bc");
  // An end before the start appends nothing: the count stays 1 + 3 + 1.
  BufferWrite_EditUtility(out, 3, 1, 2, 1);
  EXPECT_EQ(Lines(out).size(), 5u);
  BufferWrite_EditUtility(nullptr, 1, 1, 2, 1);
}

// The source's first line joins the text before the cursor, its last line the text after it, and
// the cursor ends just after the inserted text: abcd at 2:3 becomes abS1, S2, S3cd with the cursor
// at 4:3.
TEST_F(EditUtilityTest, ReadInsertsAtTheCursor) {
  BufferDescriptor* b = Text("Target", {"first", "abcd", "end"});
  BufferDescriptor* three = Text("Three", {"S1", "S2", "S3"});
  Edit(b, 2, 3);
  BufferRead_EditUtility(three);
  EXPECT_EQ(Lines(b), std::vector<std::string>({"first", "abS1", "S2", "S3cd", "end"}));
  EXPECT_EQ(CursorLine_EditState, 4);
  EXPECT_EQ(CursorColumn_EditState, 3);

  BufferDescriptor* one = Text("One", {"XY"});
  Edit(b, 1, 2);
  BufferRead_EditUtility(one);
  EXPECT_EQ(Lines(b)[0], "fXYirst");
  EXPECT_EQ(CursorLine_EditState, 1);
  EXPECT_EQ(CursorColumn_EditState, 4);

  // Past the end of a line of 256 characters the inserted text is cut.
  BufferDescriptor* full = Text("Full", {std::string(255, 'f')});
  // Only X fits in the 256-character line, and the cursor lands at 257, after it.
  Edit(full, 1, 256);
  BufferRead_EditUtility(one);
  EXPECT_EQ(Lines(full)[0], std::string(255, 'f') + "X");
  EXPECT_EQ(CursorColumn_EditState, 257);

  BufferDescriptor* none = Text("None", {});
  Edit(b, 1, 1);
  BufferRead_EditUtility(none);
  EXPECT_EQ(Lines(b)[0], "fXYirst");
}

// Reading into a buffer with no lines copies the lines as they are and leaves the cursor after the
// last one: hello gives 1:6, and a, b gives 2:2.
TEST_F(EditUtilityTest, ReadIntoAnEmptyBufferKeepsTheText) {
  BufferDescriptor* one = Text("Line", {"hello"});
  BufferDescriptor* empty = Text("Empty", {});
  Edit(empty, 1, 1);
  BufferRead_EditUtility(one);
  EXPECT_EQ(Lines(empty), std::vector<std::string>({"hello"}));
  EXPECT_EQ(CursorLine_EditState, 1);
  EXPECT_EQ(CursorColumn_EditState, 6);

  BufferDescriptor* two = Text("Two", {"a", "b"});
  BufferDescriptor* other = Text("Other", {});
  Edit(other, 1, 1);
  BufferRead_EditUtility(two);
  EXPECT_EQ(Lines(other), std::vector<std::string>({"a", "b"}));
  EXPECT_EQ(CursorLine_EditState, 2);
  EXPECT_EQ(CursorColumn_EditState, 2);
}

}  // namespace
