/*
 * Tests the edit undo module directly, without the menus' command handlers. The fixture acts out
 * each editing command by hand: it first tells undo which kind of step is coming (typing, a
 * deleted string or range, cut, copy, clear, change of case), then changes the buffer through the
 * edit utilities and display. The tests then call undo, once or twice for redo, and check the
 * buffer's lines, the selection, the Undo item's text and the named paste and undo buffers. After
 * many undos they also check that the display matches a full redraw. Consecutive steps of the same
 * kind join into one step; a cursor move, another buffer or a leftover selection ends the step.
 */
#include "terminal/EditUndo.h"

#include <string>
#include <vector>

#include "EditDisplayFixture.h"
#include "appenv/ModMenus.h"
#include "terminal/EditMenus.h"
#include "terminal/EditUtility.h"

namespace {

using TextLines = std::vector<std::string>;

// The editing commands reduced to what they tell undo and do to the buffer.
struct EditUndoTest : EditDisplayFixture {
  void SetUp() override {
    EditDisplayFixture::SetUp();
    // Every existing menu is deleted and the module reinitialised, so the Edit menu whose Undo
    // item the tests read is created fresh; the call takes a copy, which keeps the loop counter as
    // it is.
    for (int16_t h = 1; h <= MaxMenus_ModMenus; ++h) {
      int16_t handle = h;
      if (Info_ModMenus[h].menu != 0) DeleteMenu_ModMenus(handle);
    }
    InitModule_ModMenus();
    CreateAndAppend_EditMenus();
    ASSERT_NE(EditMenu_ModMenus, 0);
    // Undo starts each test with no step.
    ClearUndo_EditUndo();
  }

  void Start(const TextLines& lines, int32_t line, int32_t column) {
    SetLines(lines);
    SetCursor(line, column);
    FirstLine_EditState = 1;
    SelectActive_EditState = false;
    // A full new display is built before the incremental insert and delete calls draw on it.
    NewDisplay_EditDisplay();
  }
  void Select(int32_t line, int32_t column) {
    SelectActive_EditState = true;
    SelectLine_EditState = line;
    SelectColumn_EditState = column;
  }
  void Type(const std::string& text) {
    for (char ch : text) {
      // Every character announces typing first, so the characters join one step.
      Store_EditUndo(Typing_EditUndo);
      const char one[2] = {ch, 0};
      int32_t line = 0, column = 0;
      // The insert reports a position in line and column, which the display update then takes.
      InsertString_EditUtility(1, one, line, column);
      Insert_EditDisplay(line, column);
    }
  }
  // Delete character (forward) and rubout (backward), one unit each.
  void DeleteChar() {
    int32_t line = 0, column = 0;
    CharsForward_EditUtility(1, line, column);
    // Column 1 after one step forward means a line break was crossed; otherwise the deleted
    // character sits at index column - 2, so from 1, 3 in "abcdef" the step reaches 1, 4 and keeps
    // 'c'.
    const bool lineBreak = column == 1;
    char kept[2] = {0, 0};
    if (!lineBreak) kept[0] = Lines()[size_t(line - 1)][size_t(column - 2)];
    StoreString_EditUndo(DeleteRight_EditUndo, kept, lineBreak, false);
    Delete_EditDisplay(line, column);
  }
  void Rubout() {
    int32_t line = 0, column = 0;
    CharsBackward_EditUtility(1, line, column);
    const std::string text = Lines()[size_t(line - 1)];
    // One past the line's end means the break was crossed; otherwise the character is at index
    // column - 1, so from 1, 5 in "abcdef" the step reaches 1, 4 and keeps 'd'.
    const bool lineBreak = column == int32_t(text.size()) + 1;
    char kept[2] = {0, 0};
    if (!lineBreak) kept[0] = text[size_t(column - 1)];
    StoreString_EditUndo(DeleteLeft_EditUndo, kept, lineBreak, false);
    Delete_EditDisplay(line, column);
  }
  void DeleteRange(uint8_t kind, int32_t line, int32_t column) {
    // The range runs from the cursor to the given point, in either direction.
    StoreRange_EditUndo(kind, CursorLine_EditState, CursorColumn_EditState, line, column);
    Delete_EditDisplay(line, column);
  }
  std::string MenuText() const {
    char text[256] = {};
    GetItemText_ModMenus(EditMenu_ModMenus, UndoItem_EditMenus, text);
    return text;
  }
  // The selection as (select line, select column, cursor line, cursor column); empty when none.
  std::vector<int32_t> Selection() const {
    if (!SelectActive_EditState) return {};
    return {SelectLine_EditState, SelectColumn_EditState, CursorLine_EditState, CursorColumn_EditState};
  }
};

TEST_F(EditUndoTest, TypingIsUndoneAndThenRedoneSelected) {
  Start({"hello world"}, 1, 6);
  Type("abc");
  EXPECT_EQ(Lines(), TextLines{"helloabc world"});
  EXPECT_EQ(UndoMode_EditUndo, Typing_EditUndo);
  EXPECT_EQ(MenuText(), "Undo Typing");
  DoUndo_EditUndo();
  EXPECT_EQ(Lines(), TextLines{"hello world"});
  EXPECT_EQ(Selection(), std::vector<int32_t>{});
  EXPECT_EQ(CursorColumn_EditState, 6);
  EXPECT_EQ(MenuText(), "Undo last Undo");
  DoUndo_EditUndo();
  EXPECT_EQ(Lines(), TextLines{"helloabc world"});
  // Redo puts the typed text back selected, from column 6 to 9.
  EXPECT_EQ(Selection(), (std::vector<int32_t>{1, 6, 1, 9}));
  // Undo once more removes the selected text again.
  DoUndo_EditUndo();
  EXPECT_EQ(Lines(), TextLines{"hello world"});
  ExpectSameAsFullRedraw("after undo");
}

TEST_F(EditUndoTest, TypingOverASelectionGivesTheSelectionBack) {
  Start({"hello world", "next"}, 2, 1);
  Select(1, 7);
  // The selection from 1, 7 to 2, 1 covers "world" and the line break.
  SetCursor(2, 1);  // "world" and the line break
  Type("X");
  EXPECT_EQ(Lines(), (TextLines{"hello Xnext"}));
  EXPECT_FALSE(SelectActive_EditState);
  DoUndo_EditUndo();
  EXPECT_EQ(Lines(), (TextLines{"hello world", "next"}));
  // Undo gives the replaced text back, selected as it was.
  EXPECT_EQ(Selection(), (std::vector<int32_t>{1, 7, 2, 1}));
  ExpectSameAsFullRedraw("after undo");
}

TEST_F(EditUndoTest, ConsecutiveDeletionsComeBackInTheirOrder) {
  struct Case {
    const char* what;
    TextLines lines;
    int32_t line, column;
    bool right;
    int32_t times;
    TextLines after;
    std::vector<int32_t> selection;
  };
  const Case cases[] = {
      {"three to the right", {"abcdef"}, 1, 3, true, 3, {"abf"}, {1, 3, 1, 6}},
      {"three to the left", {"abcdef"}, 1, 5, false, 3, {"aef"}, {1, 2, 1, 5}},
      {"to the right over a line break", {"ab", "cd"}, 1, 2, true, 3, {"ad"}, {1, 2, 2, 2}},
      {"to the left over a line break", {"ab", "cd"}, 2, 2, false, 3, {"ad"}, {1, 2, 2, 2}},
  };
  for (const Case& c : cases) {
    Start(c.lines, c.line, c.column);
    // Each case starts its own step rather than joining the previous case's state.
    ClearUndo_EditUndo();
    for (int32_t i = 0; i < c.times; ++i) c.right ? DeleteChar() : Rubout();
    EXPECT_EQ(Lines(), c.after) << c.what;
    EXPECT_EQ(MenuText(), "Undo Delete") << c.what;
    DoUndo_EditUndo();
    EXPECT_EQ(Lines(), c.lines) << c.what;
    EXPECT_EQ(Selection(), c.selection) << c.what;
    ExpectSameAsFullRedraw(c.what);
  }
}

// A deleted piece that ends with its line break comes back with its text,
// whether or not it began its line.
TEST_F(EditUndoTest, DeletedLinesComeBackWithTheirText) {
  Start({"abc", "def", "ghi"}, 2, 2);
  // Delete line in the middle of line 2, then once more on what is now the last line.
  StoreString_EditUndo(DeleteRight_EditUndo, "ef", true, true);
  Delete_EditDisplay(3, 1);
  EXPECT_EQ(Lines(), (TextLines{"abc", "dghi"}));
  StoreString_EditUndo(DeleteRight_EditUndo, "ghi", false, true);
  Delete_EditDisplay(2, 5);
  EXPECT_EQ(Lines(), (TextLines{"abc", "d"}));
  DoUndo_EditUndo();
  EXPECT_EQ(Lines(), (TextLines{"abc", "def", "ghi"}));

  // A whole line from column 1.
  Start({"abc", "def"}, 1, 1);
  ClearUndo_EditUndo();
  StoreString_EditUndo(DeleteRight_EditUndo, "abc", true, false);
  Delete_EditDisplay(2, 1);
  EXPECT_EQ(Lines(), (TextLines{"def"}));
  DoUndo_EditUndo();
  EXPECT_EQ(Lines(), (TextLines{"abc", "def"}));

  // Deleting to the beginning of the line from column 1 takes the previous line.
  Start({"abc", "def"}, 2, 1);
  ClearUndo_EditUndo();
  StoreString_EditUndo(DeleteLeft_EditUndo, "abc", true, false);
  Delete_EditDisplay(1, 1);
  EXPECT_EQ(Lines(), (TextLines{"def"}));
  DoUndo_EditUndo();
  EXPECT_EQ(Lines(), (TextLines{"abc", "def"}));
}

TEST_F(EditUndoTest, RangesJoinTheDeletionStepOnEitherSide) {
  const TextLines text = {"abc", "def", "ghi"};
  // Right: a range, then one character more.
  Start(text, 1, 2);
  // The range from 1, 2 to 3, 2 removes "bc", "def" and "g", leaving "ahi".
  DeleteRange(DeleteRight_EditUndo, 3, 2);
  EXPECT_EQ(Lines(), TextLines{"ahi"});
  DeleteChar();
  EXPECT_EQ(Lines(), TextLines{"ai"});
  DoUndo_EditUndo();
  EXPECT_EQ(Lines(), text);
  EXPECT_EQ(Selection(), (std::vector<int32_t>{1, 2, 3, 3}));
  // Left: a range handed over from the cursor back, then one character more.
  Start(text, 3, 2);
  ClearUndo_EditUndo();
  // Backward from 3, 2 to 1, 3 leaves "ab" joined with "hi".
  DeleteRange(DeleteLeft_EditUndo, 1, 3);
  EXPECT_EQ(Lines(), TextLines{"abhi"});
  Rubout();
  EXPECT_EQ(Lines(), TextLines{"ahi"});
  DoUndo_EditUndo();
  EXPECT_EQ(Lines(), text);
  // An empty range adds nothing but still belongs to the step.
  Start(text, 1, 2);
  ClearUndo_EditUndo();
  DeleteRange(DeleteRight_EditUndo, 1, 2);
  // An empty range still sets the delete step.
  EXPECT_EQ(UndoMode_EditUndo, Delete_EditUndo);
  DoUndo_EditUndo();
  EXPECT_EQ(Lines(), text);
}

TEST_F(EditUndoTest, AMoveBetweenDeletionsStartsANewStep) {
  Start({"abcdef"}, 1, 3);
  DeleteChar();
  // Storing none ends the step, and the Undo item becomes "Can't Undo".
  Store_EditUndo(None_EditUndo);  // a cursor move
  EXPECT_EQ(MenuText(), "Can't Undo");
  DeleteChar();
  EXPECT_EQ(Lines(), TextLines{"abef"});
  DoUndo_EditUndo();
  // Only the second deletion, of 'd', is undone.
  EXPECT_EQ(Lines(), TextLines{"abdef"});
}

TEST_F(EditUndoTest, UndoInAnotherBufferOnlyForgetsTheStep) {
  Start({"abc"}, 1, 4);
  Type("d");
  BufferDescriptor* other = Create_Buffer("Other", BufferOrganization::text);
  Append_BufferText(other, "xyz");
  EditBuffer_EditState = other;
  SetCursor(1, 4);
  // Undo with another buffer in the edit state drops the step and changes neither buffer.
  DoUndo_EditUndo();
  EXPECT_EQ(UndoMode_EditUndo, None_EditUndo);
  EXPECT_EQ(MenuText(), "Can't Undo");
  EXPECT_EQ(Lines(), TextLines{"abcd"});
  EXPECT_EQ(RecordCount_BufferText(other), 1);
  EditBuffer_EditState = buffer;
  DoUndo_EditUndo();
  EXPECT_EQ(Lines(), TextLines{"abcd"});  // the step is gone
}

std::vector<std::string> TextOf(const char* name) {
  BufferDescriptor* b = Lookup_Buffer(ConstStringRef(name, int32_t(std::string(name).size())));
  if (b == nullptr) return {"<none>"};
  return LinesOf(b);
}

void SetText(const char* name, const TextLines& lines) {
  BufferDescriptor* b = Create_Buffer(ConstStringRef(name, int32_t(std::string(name).size())), BufferOrganization::text);
  for (const std::string& l : lines) Append_BufferText(b, Ref(l));
}

TEST_F(EditUndoTest, UndoingACutPutsTheTextBackSelected) {
  Start({"one two three"}, 1, 9);
  SetText("Edit.Paste", {"old"});
  Select(1, 5);
  // Cut: the old paste buffer is kept, the selection goes into a new one.
  Store_EditUndo(Cut_EditUndo);
  EXPECT_EQ(MenuText(), "Undo Cut");
  EXPECT_EQ(TextOf("Edit.Undo1"), TextLines{"old"});
  SetText("Edit.Paste", {"two "});
  Delete_EditDisplay(1, 5);
  SelectActive_EditState = false;
  EXPECT_EQ(Lines(), TextLines{"one three"});
  DoUndo_EditUndo();
  EXPECT_EQ(Lines(), TextLines{"one two three"});
  // The cut text comes back selected, and afterwards "Edit.Undo1" holds it while "Edit.Paste" no
  // longer exists.
  EXPECT_EQ(Selection(), (std::vector<int32_t>{1, 5, 1, 9}));
  EXPECT_EQ(UndoMode_EditUndo, None_EditUndo);
  EXPECT_EQ(TextOf("Edit.Undo1"), TextLines{"two "});
  EXPECT_EQ(TextOf("Edit.Paste"), TextLines{"<none>"});
  ExpectSameAsFullRedraw("after undoing the cut");
}

TEST_F(EditUndoTest, UndoingACopyOrClearExchangesThePasteBuffer) {
  struct Case {
    uint8_t mode;
    const char* menu;
    TextLines pasteAfterCommand;  // empty: the command deleted the paste buffer
  };
  const Case cases[] = {{Copy_EditUndo, "Undo Copy", {"new"}}, {Clear_EditUndo, "Undo Clear", {}}};
  for (const Case& c : cases) {
    Start({"text"}, 1, 1);
    SetText("Edit.Paste", {"old", "lines"});
    // Storing a copy or a clear removes "Edit.Paste"; the copy case then gives it new text.
    Store_EditUndo(c.mode);
    EXPECT_EQ(MenuText(), c.menu);
    EXPECT_EQ(TextOf("Edit.Paste"), TextLines{"<none>"});
    if (!c.pasteAfterCommand.empty()) SetText("Edit.Paste", c.pasteAfterCommand);
    DoUndo_EditUndo();
    // Undo brings the old paste buffer back and keeps the command's text, if any, as "Edit.Undo1".
    EXPECT_EQ(TextOf("Edit.Paste"), (TextLines{"old", "lines"}));
    EXPECT_EQ(TextOf("Edit.Undo1"), c.pasteAfterCommand.empty() ? TextLines{"<none>"} : c.pasteAfterCommand);
    EXPECT_EQ(TextOf("Edit.Undo2"), TextLines{"<none>"});
    EXPECT_EQ(UndoMode_EditUndo, None_EditUndo);
    EXPECT_EQ(Lines(), TextLines{"text"});
  }
}

TEST_F(EditUndoTest, ChangeOfCaseIsUndoneWhereverTheCursorWasLeft) {
  struct Case {
    uint8_t mode;
    int32_t cursorLine, cursorColumn;  // where the command left the cursor
  };
  // The range (1, 3) to (2, 3) of "abCDe", "FGhi" changes case.
  const Case cases[] = {
      {CaseAtEnd_EditUndo, 2, 3}, {CaseAtStart_EditUndo, 1, 3}, {CaseBeforeStart_EditUndo, 1, 2}};
  for (const Case& c : cases) {
    Start({"abCDe", "FGhi"}, 1, 3);
    // The stored range stays (1, 3) to (2, 3) whatever cursor position each mode says the command
    // left.
    StoreRange_EditUndo(c.mode, 1, 3, 2, 3);
    EXPECT_EQ(MenuText(), "Undo Change Case");
    SetLines({"abcde", "fghi"});
    SetCursor(c.cursorLine, c.cursorColumn);
    NewDisplay_EditDisplay();
    DoUndo_EditUndo();
    EXPECT_EQ(Lines(), (TextLines{"abCDe", "FGhi"})) << int(c.mode);
    EXPECT_EQ(Selection(), (std::vector<int32_t>{1, 3, 2, 3})) << int(c.mode);
    // And redone.
    DoUndo_EditUndo();
    EXPECT_EQ(Lines(), (TextLines{"abcde", "fghi"})) << int(c.mode);
  }
}

TEST_F(EditUndoTest, DeletingTheSelection) {
  Start({"abcdef"}, 1, 3);
  Select(1, 3);
  // A select point equal to the cursor is an empty selection: it is dropped and no step is stored.
  DeleteSelection_EditUndo();  // empty: only dropped
  EXPECT_FALSE(SelectActive_EditState);
  EXPECT_EQ(UndoMode_EditUndo, None_EditUndo);
  Select(1, 5);
  // From select point 1, 5 to cursor 1, 3, "cd" is deleted and starts a delete step.
  DeleteSelection_EditUndo();
  EXPECT_EQ(Lines(), TextLines{"abef"});
  EXPECT_FALSE(SelectActive_EditState);
  EXPECT_EQ(MenuText(), "Undo Delete");
  // A rubout right after belongs to the same step.
  Rubout();
  EXPECT_EQ(Lines(), TextLines{"aef"});
  DoUndo_EditUndo();
  EXPECT_EQ(Lines(), TextLines{"abcdef"});
  // The selection and the rubbed-out 'b' come back together, selected from 2 to 5.
  EXPECT_EQ(Selection(), (std::vector<int32_t>{1, 2, 1, 5}));
  ExpectSameAsFullRedraw("after undo");
}

TEST_F(EditUndoTest, TypingWithASelectionLeftOverCannotBeUndone) {
  Start({"abc"}, 1, 4);
  Type("de");
  Select(1, 1);
  // A selection set after typing makes undo drop the step and leave the text as it is.
  DoUndo_EditUndo();
  EXPECT_EQ(UndoMode_EditUndo, None_EditUndo);
  EXPECT_EQ(Lines(), TextLines{"abcde"});
}

}  // namespace
