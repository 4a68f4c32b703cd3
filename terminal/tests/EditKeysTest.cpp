/*
 * Unit tests for the edit-key commands, run against the fixture's edit window on the buffer
 * "/Doc". Each test sets the buffer's lines and the cursor, sets editor state such as the
 * direction, the selection, the search string or the clipboard, then calls a command directly with
 * its count. It then checks the lines, the cursor, the kept deleted text, the status message, the
 * paste buffer or the clipboard. Commands that prompt read keys posted to the event queue
 * beforehand. The help test installs a timer that inspects the help window and then posts the key
 * that closes it.
 */
#include "terminal/EditKeys.h"

#include <string>
#include <vector>

#include "EditWindowFixture.h"
#include "appenv/Shell.h"
#include "platform/ui/UiClipboard.h"
#include "runtime/BufferText.h"
#include "terminal/EditDisplay.h"
#include "terminal/EditState.h"
#include "terminal/EditUndo.h"
#include "terminal/EditUtility.h"
#include "terminal/Editor.h"
#include "terminal/ScrollBars.h"

namespace {

using Lines = std::vector<std::string>;

constexpr Key Pad5 = Pad(5);
constexpr Key Pad3 = Pad(3);
// The third member is ASCII 9, the tab character, so a name ended with this key reads as ended by
// Tab, not Return.
constexpr Key Tab = {KeyTab_UiEvents, 9, 0};

// The edit window on the buffer "/Doc"; the commands are called as the
// command interpreter calls them, and what they prompt for is typed into the
// event queue beforehand, as a person types ahead.
struct EditKeysTest : EditWindowFixture {
  void SetUp() override {
    EditWindowFixture::SetUp();
    // Runs Next on the console sixteen times before any test posts its own keys.
    Drain(Console_EditState);
  }
  void Drain(TerminalRecord* t) {
    // A fixed sixteen calls to the fixture's Next; the Read refusals call this so their later
    // prompts begin from what is posted next.
    for (int i = 0; i < 16; ++i) Next(t);
  }
  // Sets the selection's anchor only; the cursor, set separately, is the other end of the range.
  void Select(int32_t line, int32_t column) {
    SelectLine_EditState = line;
    SelectColumn_EditState = column;
    SelectActive_EditState = true;
  }
  // Posts each character as its own key, then the end key, which decides how the prompt is ended
  // (Return by default, Tab or keypad Enter in the refusal cases).
  static void PostText(const std::string& text, Key end = Return) {
    for (const char c : text) Post({Char(c)});
    Post({end});
  }
};

using Command = void (*)(int32_t);

// ---- Movement ----

TEST_F(EditKeysTest, MovesStopAtTheBufferEdges) {
  // "last line" has 9 characters, so column 10 is the position after its last character, where
  // forward moves of any size stop.
  const Lines text = {"abcd", "", "xy z", "last line"};
  struct Case {
    const char* what;
    int32_t line, column;
    bool forward;
    Command command;
    int32_t n;
    int32_t toLine, toColumn;
  };
  // "line backward counts its own start": from 3,3 two steps backward go first to 3,1, then to
  // 2,1. From a line start, one step reaches the line above.
  const Case cases[] = {
      {"right past the end", 3, 2, true, ArrowRight_EditKeys, 100, 4, 10},
      {"right over a line break", 1, 5, true, ArrowRight_EditKeys, 1, 2, 1},
      {"left past the start", 3, 2, true, ArrowLeft_EditKeys, 100, 1, 1},
      {"left from a line start", 4, 1, true, ArrowLeft_EditKeys, 1, 3, 5},
      {"line forward", 1, 3, true, ToNextLine_EditKeys, 2, 3, 1},
      {"line forward past the end", 3, 3, true, ToNextLine_EditKeys, 5, 4, 10},
      {"line backward counts its own start", 3, 3, false, ToNextLine_EditKeys, 2, 2, 1},
      {"line backward from a line start", 3, 1, false, ToNextLine_EditKeys, 1, 2, 1},
      {"line backward not above line 1", 2, 1, false, ToNextLine_EditKeys, 9, 1, 1},
      {"end of this line", 1, 2, true, EOL_EditKeys, 1, 1, 5},
      {"end of the next line from an end", 1, 5, true, EOL_EditKeys, 1, 2, 1},
      {"end of line not below the last", 3, 1, true, EOL_EditKeys, 9, 4, 10},
      {"end of the line above", 3, 2, false, EOL_EditKeys, 2, 1, 5},
      {"end backward on line 1", 1, 3, false, EOL_EditKeys, 1, 1, 1},
      {"characters backward", 3, 2, false, Char_EditKeys, 3, 1, 5},
      {"word forward from a line end", 1, 5, true, Word_EditKeys, 1, 2, 1},
      {"word forward within a line", 3, 1, true, Word_EditKeys, 1, 3, 4},
      {"word backward over a line break", 4, 6, false, Word_EditKeys, 2, 3, 5},
  };
  // Each case resets text and cursor, so no case depends on the one before; the description labels
  // any failure.
  for (const Case& c : cases) {
    SetText(text, c.line, c.column);
    Forward_EditState = c.forward;
    c.command(c.n);
    ExpectCursor(c.toLine, c.toColumn, c.what);
  }
  // Bottom goes past the last character of the last line, 4,10, not to its start.
  SetText(text, 2, 1);
  Bottom_EditKeys();
  ExpectCursor(4, 10);
  Top_EditKeys();
  ExpectCursor(1, 1);
}

TEST_F(EditKeysTest, VerticalMovesKeepTheDesiredColumn) {
  const std::string longLine(60, 'x');
  // "short line" has 10 characters, so column 11 is its end, where the first move down lands.
  SetText({longLine, "short line", longLine, "ab"}, 1, 40);
  ArrowDown_EditKeys(1);
  ExpectCursor(2, 11);
  ArrowDown_EditKeys(1);
  // The desired column, 40, survives passing through the short line, so the next line down returns
  // to column 40.
  ExpectCursor(3, 40);
  MoveDown_EditKeys(5);  // not below the last line
  ExpectCursor(4, 3);
  MoveUp_EditKeys(3);
  ExpectCursor(1, 40);
  // A section moves a window less the margin, here past the end.
  Section_EditKeys(1);
  ExpectCursor(4, 3);
  // The section move clamps the cursor to column 3 but leaves the remembered column at 40.
  EXPECT_EQ(DesiredColumn_EditState, 40);
}

TEST_F(EditKeysTest, MousePositionsAreHeldToTheText) {
  struct Case {
    const char* what;
    Lines text;
    int32_t row, column;
    int32_t line, toColumn;
  };
  const Case cases[] = {
      {"a cell of the text", {"abc", "defgh"}, 2, 3, 2, 3},
      {"right of a line", {"abc", "defgh"}, 1, 30, 1, 4},
      {"below the text", {"abc", "defgh"}, 20, 2, 2, 2},
      {"above the text of a window at line 1", {"abc", "defgh"}, -3, 2, 1, 2},
      {"an empty buffer", {}, 0, 5, 1, 1},
  };
  for (const Case& c : cases) {
    SetText(c.text);
    Position_EditKeys(c.row, c.column);
    ExpectCursor(c.line, c.toColumn, c.what);
  }
}

// Starting a second selection is refused with a message; a plain arrow keeps the selection, while
// the Move commands end it.
TEST_F(EditKeysTest, SelectionStartsOnceAndMovesEndIt) {
  SetText({"one two three"}, 1, 5);
  Select_EditKeys();
  EXPECT_TRUE(SelectActive_EditState);
  Select_EditKeys();
  EXPECT_EQ(Message(), "Select range already active.");
  ArrowRight_EditKeys(4);  // plain moves extend the selection
  EXPECT_TRUE(SelectActive_EditState);
  MoveLeft_EditKeys(2);  // to the selection's start, then one more
  EXPECT_FALSE(SelectActive_EditState);
  ExpectCursor(1, 4);
  // The anchor is at 1,2 and the cursor at 1,4; after MoveRight the selection is gone and the
  // cursor is still at 1,4.
  Select(1, 2);
  MoveRight_EditKeys(1);
  EXPECT_FALSE(SelectActive_EditState);
  ExpectCursor(1, 4);
  Select(1, 1);
  MoveDown_EditKeys(1);
  EXPECT_FALSE(SelectActive_EditState);
}

// ---- Insertion ----

TEST_F(EditKeysTest, TypingReturnsAndOpenLines) {
  SetText({"headtail"}, 1, 5);
  // Splitting at column 5 of "headtail" with a count of 3 leaves "head", two empty lines and
  // "tail", and the cursor at the start of "tail".
  Return_EditKeys(3);
  EXPECT_EQ(Text(), (Lines{"head", "", "", "tail"}));
  ExpectCursor(4, 1);
  InsertCharacter_EditKeys('-', 3);
  EXPECT_EQ(Text()[3], "---tail");
  ExpectCursor(4, 4);
  // Open line inserts the two breaks after the cursor, so "---tail" becomes "---", "", "tail" and
  // the cursor stays at 4,4.
  OpenLine_EditKeys(2);
  EXPECT_EQ(Text(), (Lines{"head", "", "", "---", "", "tail"}));
  ExpectCursor(4, 4);
  // Typing into an empty buffer makes its first line.
  SetText({});
  // The empty buffer gets a first line, and the count of 2 gives "zz".
  InsertCharacter_EditKeys('z', 2);
  EXPECT_EQ(Text(), (Lines{"zz"}));
}

TEST_F(EditKeysTest, ABoundedBufferDropsItsOldestLinesForNewOnes) {
  SetText({"1", "2", "3", "4", "5"}, 5, 2);
  SetMaxRecords_BufferText(buffer, 5);
  // Two new lines make seven, so the two oldest, "1" and "2", are dropped; the cursor follows its
  // line to 5,1 and the window's first line stays 1.
  Return_EditKeys(2);
  EXPECT_EQ(Text(), (Lines{"3", "4", "5", "", ""}));
  ExpectCursor(5, 1);
  EXPECT_EQ(FirstLine_EditState, 1);
  // The clipboard separates lines with a carriage return, so "a\rb" pastes as two lines.
  PutText_UiClipboard("a\rb");
  Paste_EditKeys(1);
  EXPECT_EQ(Text(), (Lines{"5", "", "a", "b"}));
  ExpectCursor(4, 2);
}

TEST_F(EditKeysTest, TabsGoToFixedStopsOrUnderTheNextWordAbove) {
  struct Case {
    const char* what;
    bool fixed;
    Lines text;
    int32_t line, column, n;
    std::string result;
  };
  const std::string nearlyFull(254, 'x');
  const std::string long250(250, 'x');
  // Fixed stops fall three columns apart: from column 2, one tab reaches 4 and three reach 10. Two
  // tabs bring 250 characters to 256, and a third does not fit. A 255-character line takes no tab
  // at all.
  const Case cases[] = {
      {"fixed from column 2", true, {"ab"}, 1, 2, 1, "a  b"},
      {"three fixed tabs", true, {"ab"}, 1, 2, 3, "a        b"},
      {"fixed tabs stop at the line's capacity", true, {long250}, 1, 1, 5, "      " + long250},
      {"a fixed tab that does not fit", true, {nearlyFull + "x"}, 1, 1, 1, nearlyFull + "x"},
      {"aligned under the next word", false, {"abc   def", "z"}, 2, 1, 1, "      z"},
      {"aligned with a short line above", false, {"a", "z"}, 2, 1, 4, "   z"},
      {"aligned past the line above", false, {"ab cd", "zzzzzzzz"}, 2, 8, 1, "zzzzzzz  z"},
  };
  for (const Case& c : cases) {
    // The tab mode is set before SetText and kept for the whole case.
    FixHorizontalTab_EditState = c.fixed;
    SetText(c.text, c.line, c.column);
    HorizontalTab_EditKeys(c.n);
    EXPECT_EQ(Text()[size_t(c.line - 1)], c.result) << c.what;
  }
}

TEST_F(EditKeysTest, SpecialInsertTakesTheCountModulo256) {
  struct Case {
    int32_t code;
    std::string line;
    std::string message;
  };
  const Case cases[] = {
      {65, "Ax", ""}, {321, "Ax", ""}, {256, "x", "Illegal character value for Special Insert."}};
  for (const Case& c : cases) {
    SetText({"x"});
    SpecialInsert_EditKeys(c.code);
    EXPECT_EQ(Text()[0], c.line) << c.code;
    EXPECT_EQ(Message(), c.message) << c.code;
  }
  // The same typed as a person does: GOLD, the count, GOLD, keypad 3.
  SetText({"x"});
  // GOLD, then the digits, then GOLD again gives the count 65 to the next key, keypad 3, which
  // runs special insert.
  Type({Gold, Char('6'), Char('5'), Gold, Pad3});
  EXPECT_EQ(Text()[0], "Ax");
}

// ---- Deletion ----

TEST_F(EditKeysTest, DeletionsKeepTheirLastUnit) {
  // Each delete command keeps only its last unit in one of three kept slots: character, word or
  // line. Each slot has a flag for whether a line break was part of it.
  enum Kept { KeptChar, KeptWord, KeptLine };
  struct Case {
    const char* what;
    Command command;
    int32_t line, column, n;
    Lines result;
    int32_t toLine, toColumn;
    Kept kept;
    std::string keptText;
    bool keptBreak;
  };
  const Lines text = {"one two", "three four", "five", "six", "seven"};
  // In "two chars", deleting from 2,2 removes "hr" but keeps only "r". In "rubout", rubbing out
  // backward from 1,4 removes "ne" and keeps "n". The last unit deleted is the one kept.
  const Case cases[] = {
      {"char at a line end joins", DeleteChar_EditKeys, 1, 8, 1,
       {"one twothree four", "five", "six", "seven"}, 1, 8, KeptChar, "", true},
      {"two chars", DeleteChar_EditKeys, 2, 2, 2, {"one two", "tee four", "five", "six", "seven"}, 2, 2,
       KeptChar, "r", false},
      {"rubout over a line break", Rubout_EditKeys, 2, 1, 1, {"one twothree four", "five", "six", "seven"}, 1, 8,
       KeptChar, "", true},
      {"rubout", Rubout_EditKeys, 1, 4, 2, {"o two", "three four", "five", "six", "seven"}, 1, 2, KeptChar,
       "n", false},
      {"word", DeleteWord_EditKeys, 2, 1, 1, {"one two", "four", "five", "six", "seven"}, 2, 1, KeptWord,
       "three ", false},
      {"word over a line break", DeleteWord_EditKeys, 1, 8, 1, {"one twothree four", "five", "six", "seven"}, 1,
       8, KeptWord, "", true},
      {"previous word", DeletePrevWord_EditKeys, 2, 11, 1, {"one two", "three ", "five", "six", "seven"}, 2, 7,
       KeptWord, "four", false},
      {"line from its middle", DeleteLine_EditKeys, 3, 3, 1, {"one two", "three four", "fisix", "seven"}, 3, 3,
       KeptLine, "ve", true},
      {"the last line to its end only", DeleteLine_EditKeys, 5, 2, 1, {"one two", "three four", "five", "six", "s"},
       5, 2, KeptLine, "even", false},
      {"two lines", DeleteLine_EditKeys, 2, 1, 2, {"one two", "six", "seven"}, 2, 1, KeptLine, "five", true},
      {"end of line and its break", DeleteEOL_EditKeys, 2, 4, 2, {"one two", "thrfive", "six", "seven"}, 2, 4,
       KeptLine, "", true},
      {"end of line", DeleteEOL_EditKeys, 2, 4, 1, {"one two", "thr", "five", "six", "seven"}, 2, 4, KeptLine,
       "ee four", false},
      {"beginning of line", DeleteBOL_EditKeys, 2, 4, 1, {"one two", "ee four", "five", "six", "seven"}, 2, 1,
       KeptLine, "thr", false},
      {"beginning of line from column 1", DeleteBOL_EditKeys, 5, 1, 1, {"one two", "three four", "five", "seven"},
       4, 1, KeptLine, "six", true},
  };
  for (const Case& c : cases) {
    SetText(text, c.line, c.column);
    c.command(c.n);
    EXPECT_EQ(Text(), c.result) << c.what;
    ExpectCursor(c.toLine, c.toColumn, c.what);
    // Chooses the kept slot by the case's kind so one table can check all three commands.
    const char* keptText = c.kept == KeptChar ? DeletedChar_EditState
                           : c.kept == KeptWord ? DeletedWord_EditState
                                                : DeletedLine_EditState;
    const bool keptBreak = c.kept == KeptChar ? DeletedCharCR_EditState
                           : c.kept == KeptWord ? DeletedWordCR_EditState
                                                : DeletedLineCR_EditState;
    EXPECT_EQ(keptText, c.keptText) << c.what;
    EXPECT_EQ(keptBreak, c.keptBreak) << c.what;
  }
}

TEST_F(EditKeysTest, DeletingNothingKeepsTheKeptTextAndRecordsNothing) {
  // The first delete fills the kept character slot with "b"; each later command must leave it at
  // "b".
  SetText({"ab"}, 1, 2);
  DeleteChar_EditKeys(1);
  ASSERT_STREQ(DeletedChar_EditState, "b");
  // Clears the undo record so that any record made by the later no-op commands shows up as a
  // changed undo mode.
  ClearUndo_EditUndo();
  const struct {
    Command command;
    int32_t line, column;
  } nothing[] = {{Rubout_EditKeys, 1, 1}, {DeleteChar_EditKeys, 1, 2}, {DeleteEOL_EditKeys, 1, 2},
                 {DeleteBOL_EditKeys, 1, 1}, {DeletePrevWord_EditKeys, 1, 1}};
  for (const auto& c : nothing) {
    MoveCursor_EditDisplay(c.line, c.column);
    c.command(1);
    EXPECT_EQ(Text(), (Lines{"a"}));
    EXPECT_STREQ(DeletedChar_EditState, "b");
    EXPECT_EQ(UndoMode_EditUndo, None_EditUndo);
  }
}

TEST_F(EditKeysTest, UndeleteRestoresWhatWasDeleted) {
  struct Case {
    const char* what;
    Command remove;
    Command restore;
    int32_t line, column;
  };
  const Case cases[] = {
      {"a line break by delete character", DeleteChar_EditKeys, UndeleteChar_EditKeys, 1, 4},
      {"the rest of a line by delete line", DeleteLine_EditKeys, UndeleteLine_EditKeys, 1, 2},
      {"a word", DeleteWord_EditKeys, UndeleteWord_EditKeys, 2, 1},
  };
  for (const Case& c : cases) {
    SetText({"abc", "def ghi", "jkl"}, c.line, c.column);
    c.remove(1);
    // Makes sure the deletion changed the text, so a command pair that does nothing cannot pass
    // the restore check.
    ASSERT_NE(Text(), (Lines{"abc", "def ghi", "jkl"})) << c.what;
    c.restore(1);
    EXPECT_EQ(Text(), (Lines{"abc", "def ghi", "jkl"})) << c.what;
  }
  // Copies of the kept text, n at a time.
  SetText({"x"}, 1, 2);
  Rubout_EditKeys(1);
  // The kept "x" is inserted three times for a count of 3.
  UndeleteChar_EditKeys(3);
  EXPECT_EQ(Text(), (Lines{"xxx"}));
}

TEST_F(EditKeysTest, ConsecutiveDeletionsUndoAsOneStep) {
  SetText({"abcdef"}, 1, 2);
  // Three separate single deletes from column 2 take "b", "c" and "d"; the one Undo restores all
  // three.
  for (int i = 0; i < 3; ++i) DeleteChar_EditKeys(1);
  EXPECT_EQ(Text(), (Lines{"aef"}));
  Undo_EditKeys();
  EXPECT_EQ(Text(), (Lines{"abcdef"}));
  SetText({"abcdef"}, 1, 6);
  // Rubouts from column 6 remove "e", "d" and "c" going backward.
  for (int i = 0; i < 3; ++i) Rubout_EditKeys(1);
  EXPECT_EQ(Text(), (Lines{"abf"}));
  Undo_EditKeys();
  EXPECT_EQ(Text(), (Lines{"abcdef"}));
}

TEST_F(EditKeysTest, ChangeCaseFollowsTheRangesFirstCharacter) {
  struct Case {
    const char* what;
    int32_t column;
    bool forward;
    int32_t n;
    const char* search;
    bool select;  // from column 1 to the cursor
    std::string line;
    int32_t toColumn;
  };
  // The first character of the range decides: a lower-case "a" makes the range upper case, an
  // upper-case "E" makes it lower case, and a digit changes nothing. In every case the cursor
  // still moves past the range.
  const Case cases[] = {
      {"a digit first changes nothing", 1, true, 4, "", false, "1aB cd Ef", 5},
      {"lower first: all upper", 2, true, 2, "", false, "1AB cd Ef", 4},
      {"upper first: all lower", 8, true, 2, "", false, "1aB cd ef", 10},
      {"backward takes the character at the cursor", 6, false, 2, "", false, "1aB CD Ef", 4},
      {"the search string at the cursor", 5, true, 1, "cd", false, "1aB CD Ef", 5},
      {"the selection", 4, true, 1, "", true, "1AB cd Ef", 4},
  };
  for (const Case& c : cases) {
    SetText({"1aB cd Ef"}, 1, c.column);
    Forward_EditState = c.forward;
    Assign_Strings(SearchString_EditState, Ref(c.search));
    // The selection runs from column 2 to the cursor, so column 4 selects "aB".
    if (c.select) Select(1, 2);
    ChangeCase_EditKeys(c.n);
    EXPECT_EQ(Text()[0], c.line) << c.what;
    EXPECT_EQ(CursorColumn_EditState, c.toColumn) << c.what;
    // Every form of change case ends any selection.
    EXPECT_FALSE(SelectActive_EditState) << c.what;
  }
  // Undo puts the old case back.
  SetText({"word"});
  ChangeCase_EditKeys(4);
  ASSERT_EQ(Text()[0], "WORD");
  Undo_EditKeys();
  EXPECT_EQ(Text()[0], "word");
}

// ---- Paste buffer ----

TEST_F(EditKeysTest, CopyCutAndAppendFillThePasteBufferAndTheClipboard) {
  SetText({"one two", "three"}, 1, 5);
  Select(1, 1);
  // Copy leaves the selection active and puts the same text in the paste buffer and on the
  // clipboard.
  CopyToPaste_EditKeys();
  EXPECT_TRUE(SelectActive_EditState);
  EXPECT_EQ(LinesOf(Lookup_Buffer("Edit.Paste")), (Lines{"one "}));
  EXPECT_EQ(Clipboard(), "one ");

  MoveCursor_EditDisplay(1, 8);
  Select(1, 5);
  Cut_EditKeys();  // empties the paste buffer first
  EXPECT_FALSE(SelectActive_EditState);
  EXPECT_EQ(Text(), (Lines{"one ", "three"}));
  EXPECT_EQ(LinesOf(Lookup_Buffer("Edit.Paste")), (Lines{"two"}));

  MoveCursor_EditDisplay(2, 3);
  // From 1,4 to 2,3 the range is the space after "one", the line break and "th". That is two lines
  // appended after "two", and the source joins into "oneree".
  Select(1, 4);
  Append_EditKeys();  // after the paste buffer's last line
  EXPECT_FALSE(SelectActive_EditState);
  EXPECT_EQ(Text(), (Lines{"oneree"}));
  EXPECT_EQ(LinesOf(Lookup_Buffer("Edit.Paste")), (Lines{"two", " ", "th"}));
  // The clipboard holds the whole paste buffer, its lines joined by carriage returns.
  EXPECT_EQ(Clipboard(), "two\r \rth");

  MoveCursor_EditDisplay(1, 1);
  Select(1, 4);
  CutToPaste_EditKeys();
  EXPECT_EQ(Text(), (Lines{"ree"}));
  EXPECT_EQ(LinesOf(Lookup_Buffer("Edit.Paste")), (Lines{"one"}));
  // Undo restores the cut text and selects it again.
  Undo_EditKeys();  // the cut text comes back, selected
  EXPECT_EQ(Text(), (Lines{"oneree"}));
  EXPECT_TRUE(SelectActive_EditState);

  struct Refusal {
    void (*command)();
    const char* message;
  };
  // Without a selection each command only reports, and the messages differ: Append says "No select
  // range", the others "No select active".
  for (const Refusal r : {Refusal{Cut_EditKeys, "No select active"}, Refusal{Append_EditKeys, "No select range"},
                          Refusal{CutToPaste_EditKeys, "No select active"},
                          Refusal{CopyToPaste_EditKeys, "No select active"}}) {
    SetText({"abc"});
    r.command();
    EXPECT_EQ(Message(), r.message);
    EXPECT_EQ(Text(), (Lines{"abc"}));
  }
}

TEST_F(EditKeysTest, PastingTakesTheClipboardOfOtherProgramsToo) {
  PutText_UiClipboard("AB\rC");
  SetText({"xyz"}, 1, 2);
  // Pasting the two-line text twice at 1,2 gives "x"+"AB", "C"+"AB", "C"+"yz". The cursor ends
  // after the last "C", at 3,2.
  Paste_EditKeys(2);
  EXPECT_EQ(Text(), (Lines{"xAB", "CAB", "Cyz"}));
  ExpectCursor(3, 2);
  PutText_UiClipboard("Q");
  Select(1, 1);
  MoveCursor_EditDisplay(1, 3);
  // The selection from 1,1 to 1,3 is "xA", which "Q" replaces, leaving "QB".
  CutThenPaste_EditKeys(1);  // replaces the selection
  EXPECT_EQ(Text()[0], "QB");
  // One line pasted into an empty buffer becomes its line.
  SetText({});
  Paste_EditKeys(1);
  EXPECT_EQ(Text(), (Lines{"Q"}));
  ExpectCursor(1, 2);
  Clear_EditKeys();
  EXPECT_EQ(Message(), "Paste buffer cleared.");
  // Clear removes the paste buffer entirely and empties the clipboard too.
  EXPECT_EQ(Lookup_Buffer("Edit.Paste"), nullptr);
  EXPECT_EQ(Clipboard(), "");
}

// ---- Replace and substitute ----

TEST_F(EditKeysTest, ReplaceOnlyWhereTheSearchStringStands) {
  struct Case {
    const char* what;
    std::string line;
    int32_t column, n;
    bool select;  // from column 1 to the cursor
    std::string result;
  };
  // The clipboard text is the replacement. A count replaces successive matches only while the
  // search string stands at the cursor: "foo bar" with a count of 3 stops after one.
  const Case cases[] = {
      {"one occurrence", "foo bar", 1, 1, false, "X bar"},
      {"occurrences in a row", "foofoofoo bar", 1, 2, false, "XXfoo bar"},
      {"the count never eats what follows", "foo bar", 1, 3, false, "X bar"},
      {"not at the cursor", "a foo", 1, 1, false, "a foo"},
      {"the selection, n times", "abc foo", 4, 2, true, "XX foo"},
  };
  for (const Case& c : cases) {
    PutText_UiClipboard("X");
    Assign_Strings(SearchString_EditState, "foo");
    SetText({c.line}, 1, c.column);
    if (c.select) Select(1, 1);
    Replace_EditKeys(c.n);
    EXPECT_EQ(Text()[0], c.result) << c.what;
  }
}

TEST_F(EditKeysTest, SubstituteNeverFindsItsOwnReplacement) {
  struct Case {
    const char* what;
    bool forward;
    int32_t column;
    std::string result;
  };
  // The replacement holds the search string: replacing everything must end.
  const Case cases[] = {
      {"forward", true, 1, "aa-aa-aa"},
      {"backward", false, 5, "aa-aa-aa"},
      {"forward from the middle", true, 3, "a-aa-aa"},
  };
  for (const Case& c : cases) {
    PutText_UiClipboard("aa");
    Assign_Strings(SearchString_EditState, "a");
    SetText({"a-a-a"}, 1, c.column);
    Forward_EditState = c.forward;
    // A count of 32767 acts here as "replace all", so termination depends on skipping each
    // inserted replacement.
    Substitute_EditKeys(32767);
    EXPECT_EQ(Text()[0], c.result) << c.what;
  }
  PutText_UiClipboard("X");
  Assign_Strings(SearchString_EditState, "ab");
  SetText({"ab ab", "ab"}, 1, 1);
  Substitute_EditKeys(2);  // a count stops early
  EXPECT_EQ(Text(), (Lines{"X X", "ab"}));
}

// ---- Search ----

TEST_F(EditKeysTest, FindPromptsAndItsKeySetsTheDirection) {
  SetText({"foo one", "two foo", "foo three"}, 2, 3);
  // "foo" is typed ahead with Return, which searches in the current direction.
  PostText("foo");
  Find_EditKeys(1);
  EXPECT_STREQ(SearchString_EditState, "foo");
  // From 2,3 forward, the first "foo" starts at 2,5.
  ExpectCursor(2, 5);
  EXPECT_TRUE(Forward_EditState);
  // The prompt offers the search string again; keypad 5 ends it backward.
  Post({Pad5});
  Find_EditKeys(1);
  EXPECT_FALSE(Forward_EditState);
  ExpectCursor(1, 1);
  // Keypad Enter keeps the direction.
  MoveCursor_EditDisplay(3, 9);
  Post({PadEnter});
  Find_EditKeys(1);
  EXPECT_FALSE(Forward_EditState);
  ExpectCursor(3, 1);
}

TEST_F(EditKeysTest, FindNextStopsOnTheLastMatchAndEndsAMacro) {
  SetText({"x ab", "ab ab", "y"});
  Assign_Strings(SearchString_EditState, "ab");
  // Matches are at 1,3, 2,1 and 2,4; a count of 2 stops on the second, 2,1.
  FindNext_EditKeys(2);
  ExpectCursor(2, 1);
  EXPECT_EQ(Message(), "");
  TraceState_EditState = TraceExecuting_EditState;
  // Only one match, 2,4, is left for a count of 3. The cursor stays there, the message is set and
  // the macro being executed is stopped.
  FindNext_EditKeys(3);
  ExpectCursor(2, 4);
  EXPECT_EQ(Message(), "Search string not found");
  EXPECT_EQ(TraceState_EditState, TraceOff_EditState);
  Clear_Strings(SearchString_EditState);
  FindNext_EditKeys(1);
  EXPECT_EQ(Message(), "No search string");
}

TEST_F(EditKeysTest, LineNumberSearchGoesToTheLineWithinTheBuffer) {
  struct Case {
    const char* search;
    int32_t line;
    std::string message;
  };
  const Case cases[] = {
      {"12", 12, ""}, {"0", 3, "False line number"}, {"abc", 3, "False line number"}, {"999", 20, ""}};
  Lines text;
  for (int i = 1; i <= 20; ++i) text.push_back("line " + std::to_string(i));
  for (const Case& c : cases) {
    SetText(text, 3, 4);
    DoSearchLine_EditState = true;
    Assign_Strings(SearchString_EditState, Ref(c.search));
    FindNext_EditKeys(1);
    EXPECT_EQ(CursorLine_EditState, c.line) << c.search;
    EXPECT_EQ(Message(), c.message) << c.search;
  }
}

TEST_F(EditKeysTest, FindSelectionSearchesForTheSelectionsFirstLine) {
  SetText({"a bc", "d", "bc bc"}, 2, 2);
  // The range is 1,3 to 2,2; its first line's part, "bc", becomes the search string.
  Select(1, 3);
  DoSearchLine_EditState = true;
  FindSelection_EditKeys(1);
  EXPECT_STREQ(SearchString_EditState, "bc");
  EXPECT_FALSE(SelectActive_EditState);
  // The forward search from 2,2 finds "bc" at 3,1 as text, even though line search is on; the flag
  // itself is left set.
  ExpectCursor(3, 1);
  EXPECT_TRUE(DoSearchLine_EditState);
  // An empty first line keeps the selection.
  SetText({"a", "bc"}, 2, 2);
  // The anchor sits at the end of "a", so the selection's first line holds nothing.
  Select(1, 2);
  FindSelection_EditKeys(1);
  EXPECT_EQ(Message(), "Selection is empty");
  EXPECT_TRUE(SelectActive_EditState);
  SelectActive_EditState = false;
  FindSelection_EditKeys(1);
  EXPECT_EQ(Message(), "No select active ");
}

// ---- Buffer transfer ----

TEST_F(EditKeysTest, ReadInsertsANamedBuffer) {
  BufferDescriptor* source = Enter_Buffer("/Src", BufferOrganization::text);
  ASSERT_NE(source, nullptr);
  Append_BufferText(source, "12");
  Append_BufferText(source, "3");
  SetText({"abcd"}, 1, 3);
  PostText("/Src");
  // The source's two lines inserted twice at 1,3 give "ab"+"12", "3"+"12", "3"+"cd". The cursor
  // ends after the last inserted "3".
  Read_EditKeys(2);
  EXPECT_EQ(Text(), (Lines{"ab12", "312", "3cd"}));
  ExpectCursor(3, 2);

  struct Case {
    std::string name;
    Key end;
    std::string message;
  };
  // A name ended with Tab, a buffer that does not exist, and an empty name are each refused with
  // the text unchanged. The empty name gives no message.
  const Case refusals[] = {
      {"/Src", Tab, "Name must be terminated with RETURN or ENTER"},
      {"/Nothing", PadEnter, "Could not open buffer: /Nothing"},
      {"", Return, ""},
  };
  for (const Case& c : refusals) {
    SetText({"abcd"});
    PostText(c.name, c.end);
    Read_EditKeys(1);
    EXPECT_EQ(Message(), c.message) << c.name;
    EXPECT_EQ(Text(), (Lines{"abcd"})) << c.name;
    // Consumes input left queued after a refused prompt so it cannot reach the next case's prompt.
    Drain(Console_EditState);
  }

  // The edit buffer read into itself: a copy of what it held.
  SetText({"ab", "cd"}, 2, 2);
  PostText("/Doc");
  Read_EditKeys(1);
  // Reading "/Doc" into itself at 2,2 inserts its earlier content: "c"+"ab" and "cd"+"d".
  EXPECT_EQ(Text(), (Lines{"ab", "cab", "cdd"}));
}

TEST_F(EditKeysTest, WriteAppendsTheSelectionToANamedBuffer) {
  SetText({"one two", "three"}, 2, 3);
  Select(1, 5);
  PostText("/Out");
  Write_EditKeys(1);
  EXPECT_FALSE(SelectActive_EditState);
  // From 1,5 to 2,3 the selection is "two" and "th", and writing appends them to a new "/Out" and
  // ends the selection.
  EXPECT_EQ(LinesOf(Lookup_Buffer("/Out")), (Lines{"two", "th"}));
  Select(1, 1);
  MoveCursor_EditDisplay(1, 4);
  PostText("/Out");
  Write_EditKeys(2);
  // A count of 2 appends the selected "one" twice, after what "/Out" already held, and the source
  // is unchanged.
  EXPECT_EQ(LinesOf(Lookup_Buffer("/Out")), (Lines{"two", "th", "one", "one"}));
  EXPECT_EQ(Text(), (Lines{"one two", "three"}));

  // Without a selection nothing is asked.
  Write_EditKeys(1);
  EXPECT_EQ(Message(), "No select range");
  // An anchor equal to the cursor, 1,4, is an empty range and counts as none.
  Select(1, 4);
  Write_EditKeys(1);
  EXPECT_EQ(Message(), "No select range");

  // The editor's own buffers and the edit buffer are refused.
  BufferDescriptor* paste = Create_Buffer("Edit.Paste", BufferOrganization::text);
  Append_BufferText(paste, "kept");
  // The paste buffer, the undo buffers and the edit buffer are refused as targets. The selection
  // still ends and the text stays as it was.
  for (const std::string name : {"Edit.Paste", "Edit.Undo1", "/Doc", "/Edit.Undo2"}) {
    SetText({"one two"}, 1, 4);
    Select(1, 1);
    PostText(name);
    Write_EditKeys(1);
    EXPECT_EQ(Message(), "Could not create buffer: " + name) << name;
    EXPECT_FALSE(SelectActive_EditState) << name;
    EXPECT_EQ(Text(), (Lines{"one two"})) << name;
  }
  // The refused write left the existing paste buffer's content alone and did not create
  // "Edit.Undo2".
  EXPECT_EQ(LinesOf(Lookup_Buffer("Edit.Paste")), (Lines{"kept"}));
  EXPECT_EQ(Lookup_Buffer("Edit.Undo2"), nullptr);
}

// ---- Help ----

// While the help window is shown, a timer looks at it and then presses a key.
struct HelpSeen {
  // Set by the timer callback while the help window is open, and read by the test after help
  // returns.
  bool shown = false;
  bool highlighted = false;  // the tab mode's mark
  std::string title;
};

// Samples the pixel one in from the top-left of the character cell. For row 16, column 22 that is
// x = textLeft + 21 * charWidth + 1. The current port is switched to the terminal's window and
// restored after.
bool IsHighlighted(TerminalRecord* t, int32_t row, int32_t column) {
  GfxPort* const saved = GetPort_Gfx();
  SetPortWindowPort_UiWindows(t->macWindow);
  RGBColor c;
  GetCPixel_Gfx(int16_t(t->textLeft + (column - 1) * t->charWidth + 1), int16_t(t->textTop + (row - 1) * t->lineHeight + 1),
                c);
  SetPort_Gfx(saved);
  // Compares only the high byte of red and blue with the highlight colour, and excludes pure
  // white.
  return c.red >> 8 == HiliteColor_Graphics.red >> 8 && c.blue >> 8 == HiliteColor_Graphics.blue >> 8 &&
         !(c.red == 0xFFFF && c.green == 0xFFFF && c.blue == 0xFFFF);
}

// Runs from the event loop while help waits for a key, when the console is the help window.
void LookAtHelp(int32_t timer, void* data) {
  HelpSeen& seen = *static_cast<HelpSeen*>(data);
  TerminalRecord* const help = Console_EditState;
  seen.shown = true;
  seen.title = GetWTitle_UiWindows(help->macWindow);
  // The tab mode's mark must be at column 22 on row 16 when tabs are fixed, or at column 28
  // otherwise, and not at the other column.
  seen.highlighted = FixHorizontalTab_EditState ? IsHighlighted(help, 16, 22) && !IsHighlighted(help, 16, 28)
                                                : IsHighlighted(help, 16, 28) && !IsHighlighted(help, 16, 22);
  // Removes the timer so it fires once, then posts 'q' so help's wait for a key ends.
  RemoveEventLoopTimer_UiEvents(timer);
  PostKeyDown_UiEvents(0, 'q', 0);
}

TEST_F(EditKeysTest, HelpShowsTheKeysUntilAKeyIsPressed) {
  SetText({"text"}, 1, 3);
  TerminalRecord* const console = Console_EditState;
  for (const bool fixed : {true, false}) {
    FixHorizontalTab_EditState = fixed;
    HelpSeen seen;
    // The timer first fires after 0.2 seconds, while Help_EditKeys is running.
    ASSERT_NE(InstallEventLoopTimer_UiEvents(0.2, 0.2, LookAtHelp, &seen), 0);
    Help_EditKeys();
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.title, "Editor Key Assignment");
    EXPECT_TRUE(seen.highlighted) << fixed;
    // After help closes, the console and the edit buffer are the editor's again. The cursor and
    // the text show that the 'q' was taken by help.
    EXPECT_EQ(Console_EditState, console);
    EXPECT_EQ(EditBuffer_EditState, buffer);
    ExpectCursor(1, 3);
    EXPECT_EQ(Text(), (Lines{"text"}));  // the key was the help's, not typed
  }
}

}  // namespace
