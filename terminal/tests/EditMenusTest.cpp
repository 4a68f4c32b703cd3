/*
 * Tests the Edit menu end to end through the UI event queue: its items, command keys and
 * procedures, undo naming, the clipboard commands, Find and Replace, key learning, copy and paste
 * inside a field input, and printing. The fixture builds the Edit menu on top of the edit window
 * fixture, posts menu choices or key events, and pumps so the handlers run. Dialogs take their
 * answers in order from the scripted responder queue, and the responder records each question
 * asked. TearDown resets the responder, so answers and recorded questions do not carry over from
 * one test to the next.
 */
#include "terminal/EditMenus.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "EditWindowFixture.h"
#include "appenv/ModMenus.h"
#include "appenv/Printer.h"
#include "platform/ui/UiResponder.h"
#include "storage/tests/IOTestFolder.h"
#include "terminal/LineEditor.h"

namespace {

// A key with code 0, the character c and the command modifier, as the menus' command keys are
// typed.
constexpr Key Command(char c) { return Key{0, c, CmdKey_UiEvents}; }

// The dialogs' items that the tests press or set.
constexpr int16_t BackwardRadio = 4;
constexpr int16_t LineNumberRadio = 5;
// Buttons of the replace dialog; an answer's item says which button closed it.
constexpr int16_t ReplaceAll = 10;
constexpr int16_t FindOnly = 11;

// Builds a scripted answer: texts fill the dialog's text fields in order, item is the item that
// ends the dialog (0 when none is named), and values sets controls as (item, value) pairs, such as
// a radio turned on or off.
ScriptedAnswer Answer(std::vector<std::string> texts, int16_t item = 0,
                      std::vector<std::pair<int16_t, int16_t>> values = {}) {
  ScriptedAnswer a{};
  a.texts = std::move(texts);
  a.item = item;
  a.values = std::move(values);
  return a;
}

struct EditMenusTest : EditWindowFixture {
  // The menus are reset before the Edit menu is appended, so EditMenu_ModMenus names a fresh menu;
  // the pump lets posted setup events be handled before the test starts.
  void SetUp() override {
    EditWindowFixture::SetUp();
    ResetMenus();
    CreateAndAppend_EditMenus();
    ASSERT_NE(EditMenu_ModMenus, 0);
    Pump();
  }
  void TearDown() override {
    Reset_UiResponder();
    EditWindowFixture::TearDown();
  }

  // Reads the item's text into a buffer of the menu module's name length.
  static std::string ItemText(int16_t item) {
    char text[NameLength_ModMenus];
    GetItemText_ModMenus(EditMenu_ModMenus, item, text);
    return text;
  }
  // The selection between the cursor and the select point, from 1 on.
  static void SelectRange(int32_t line, int32_t column, int32_t toLine, int32_t toColumn) {
    // The select point is taken where the cursor first sits, then the cursor moves on;
    // SelectRange(1, 5, 1, 9) on "one two three" selects "two ".
    MoveCursor_EditDisplay(line, column);
    SelectActive_EditState = true;
    SelectLine_EditState = line;
    SelectColumn_EditState = column;
    MoveCursor_EditDisplay(toLine, toColumn);
  }

  void Choose(int16_t item) {
    // The post must succeed; Pump then runs the menu procedure.
    ASSERT_TRUE(PostMenuChoice_UiEvents(EditMenu_ModMenus, item));
    Pump();
  }
  // A menu choice made with the shift key held.
  void ChooseShifted(int16_t item) {
    // Shift goes down before the choice so the handler sees it held, and the key up is pumped so
    // the next step starts without shift.
    ASSERT_TRUE(PostKeyDown_UiEvents(KeyShift_UiEvents, 0, ShiftKey_UiEvents));
    Choose(item);
    ASSERT_TRUE(PostKeyUp_UiEvents(KeyShift_UiEvents, 0, 0));
    Pump();
  }
  static std::vector<int> Learned() {
    std::vector<int> keys;
    for (int32_t i = 0; i < TraceEntry_EditState; ++i) {
      const KeyTraceEntry& e = TraceData_EditState[i];
      // Character entries are encoded as 1000 plus their byte and other entries keep their code,
      // so 'b' becomes 1098; Ch builds the same values for the expectations.
      keys.push_back(e.code == Character_ANSIBase ? 1000 + uint8_t(e.character) : e.code);
    }
    return keys;
  }
};

constexpr int Ch(char c) { return 1000 + uint8_t(c); }

TEST_F(EditMenusTest, MenuItemsCommandKeysAndProcedures) {
  struct Case {
    int16_t item;
    const char* text;
    char key;
  };
  const Case cases[] = {
      {1, "Undo", 'Z'},       {2, "-", 0},           {3, "Cut", 'X'},
      {4, "Copy", 'C'},       {5, "Paste", 'V'},     {6, "Clear", 0},
      {7, "Select All", 0},   {8, "-", 0},           {9, "Find...", 0},
      {10, "Find Same", 0},   {11, "Find Selection...", 0},
      {12, "Replace...", 0},  {13, "Replace Same", 0},
  };
  EXPECT_EQ(CountItems_ModMenus(EditMenu_ModMenus), 13);
  for (const Case& c : cases) {
    EXPECT_EQ(ItemText(c.item), c.text) << c.item;
    char key = 0;
    GetCommandKey_ModMenus(EditMenu_ModMenus, c.item, key);
    EXPECT_EQ(key, c.key) << c.item;
    const bool separator = c.text[0] == '-';
    // Separators have no procedure; every other item has one.
    EXPECT_EQ(Info_ModMenus[EditMenu_ModMenus].procs[c.item] != nullptr, !separator) << c.item;
  }
  EXPECT_FALSE(GetItemChecked_ModMenus(EditMenu_ModMenus, 1));
  SetUndoText_EditMenus("Undo Paste");
  EXPECT_EQ(ItemText(1), "Undo Paste");
}

TEST_F(EditMenusTest, UndoNamesTheStepAndUndoesAndRedoesIt) {
  SetText({""});
  Type({Char('a'), Char('b'), Char('c')});
  EXPECT_EQ(Text()[0], "abc");
  EXPECT_EQ(ItemText(1), "Undo Typing");
  // Undo removes all three typed characters as one step, leaves no selection and renames the item
  // for redoing.
  Choose(1);
  EXPECT_EQ(Text()[0], "");
  EXPECT_FALSE(SelectActive_EditState);
  EXPECT_EQ(ItemText(1), "Undo last Undo");
  Type({Command('z')});
  // Command-Z redoes the typing and leaves it selected.
  EXPECT_EQ(Text()[0], "abc");
  EXPECT_TRUE(SelectActive_EditState);
}

TEST_F(EditMenusTest, CutCopyPasteAndClearOfTheSelection) {
  SetText({"one two three"});
  SelectRange(1, 5, 1, 9);
  Type({Command('c')});
  // Columns 5 to 8 hold "two "; Copy keeps the selection.
  EXPECT_EQ(Clipboard(), "two ");
  EXPECT_TRUE(SelectActive_EditState);
  EXPECT_EQ(ItemText(1), "Undo Copy");

  Choose(3);  // Cut
  EXPECT_EQ(Text()[0], "one three");
  EXPECT_EQ(Clipboard(), "two ");
  EXPECT_FALSE(SelectActive_EditState);

  // Column 10 is just past the end of "one three", so the paste appends.
  MoveCursor_EditDisplay(1, 10);
  Type({Command('v')});
  EXPECT_EQ(Text()[0], "one threetwo ");
  EXPECT_EQ(ItemText(1), "Undo Paste");

  SelectRange(1, 1, 1, 5);
  Choose(6);  // Clear
  // Clear removes "one " and leaves the clipboard as Cut left it.
  EXPECT_EQ(Text()[0], "threetwo ");
  EXPECT_EQ(Clipboard(), "two ");
  EXPECT_EQ(ItemText(1), "Undo Delete");
}

TEST_F(EditMenusTest, PasteWithADialogInFrontDoesNothing) {
  SetText({"text"}, 1, 5);
  PutText_UiClipboard("!");
  WindowParameters params = {500, 700, 600, 900, Courier_Graphics, 12};
  // A second window in front of the edit window makes Paste do nothing until the edit window is in
  // front again.
  GraphicsWindow* dialog = Create_ModWindow(0, params, ZoomDocProc_UiWindows, "Dialog", true, true, true);
  ASSERT_NE(dialog, nullptr);
  Choose(5);
  EXPECT_EQ(Text()[0], "text");
  Remove_ModWindow(dialog);
  BringToFront_ModWindow(Window_EditState);
  Choose(5);
  EXPECT_EQ(Text()[0], "text!");
}

TEST_F(EditMenusTest, SelectAllRunsFromTheStartToTheEndOfTheLastLine) {
  SetText({"ab", "cd", "efg"}, 2, 2);
  Choose(7);
  EXPECT_TRUE(SelectActive_EditState);
  EXPECT_EQ(SelectLine_EditState, 1);
  EXPECT_EQ(SelectColumn_EditState, 1);
  // The cursor ends after the last character of "efg", column 4, with the select point at 1, 1.
  ExpectCursor(3, 4);
  Choose(4);
  // Copied lines are joined with carriage returns.
  EXPECT_EQ(Clipboard(), "ab\rcd\refg");
}

TEST_F(EditMenusTest, FindTakesTheDialogsTextOrLineNumber) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 20; ++i) lines.push_back("line " + std::to_string(i));
  lines[14] = "a needle here";
  struct Case {
    const char* what;
    ScriptedAnswer answer;
    std::string search;
    bool lineNumber;
    int32_t line, column;
  };
  ScriptedAnswer cancel{};
  cancel.cancel = true;
  const Case cases[] = {
      {"text", Answer({"needle"}), "needle", false, 15, 3},
      {"line number", Answer({"12"}, 0, {{LineNumberRadio, 1}}), "12", true, 12, 1},
      {"cancel", cancel, "old", false, 2, 1},
      {"empty text", Answer({""}), "", false, 2, 1},
  };
  for (const Case& c : cases) {
    SetText(lines, 2, 1);
    Assign_Strings(SearchString_EditState, "old");
    DoSearchLine_EditState = false;
    PushAnswer_UiResponder(c.answer);
    Choose(9);
    EXPECT_EQ(SearchString_EditState, c.search) << c.what;
    EXPECT_EQ(DoSearchLine_EditState, c.lineNumber) << c.what;
    ExpectCursor(c.line, c.column);
    ASSERT_FALSE(Asked_UiResponder().empty());
    const AskedQuestion& asked = Asked_UiResponder().back();
    EXPECT_EQ(asked.question.templateID, 155) << c.what;
    // Dialog item 7 shows the previous search string.
    EXPECT_EQ(ItemText_UiResponder(asked.question.items, 7), "old") << c.what;
  }
}

TEST_F(EditMenusTest, ABadLineNumberKeepsTheFindDialogOpen) {
  SetText({"1", "2", "3", "4"}, 1, 1);
  DoSearchLine_EditState = true;
  // "0" and "abc" are not valid line numbers, so the same dialog takes the next answer; all three
  // answers are used by one question.
  PushAnswer_UiResponder(Answer({"0"}));
  PushAnswer_UiResponder(Answer({"abc"}));
  PushAnswer_UiResponder(Answer({"3"}));
  Choose(9);
  EXPECT_EQ(Asked_UiResponder().size(), 1u);
  EXPECT_EQ(PendingAnswers_UiResponder(), 0);
  const AskedQuestion& asked = Asked_UiResponder().back();
  // With line numbers on, item 6 reads "Line to Find:" and the radio is set.
  EXPECT_EQ(ItemText_UiResponder(asked.question.items, 6), "Line to Find:");
  EXPECT_EQ(ItemValue_UiResponder(asked.question.items, LineNumberRadio), 1);
  EXPECT_EQ(asked.answer.item, 1);
  ExpectCursor(3, 1);

  // Clicking the radio turns the line numbers off again, and the label with it.
  PushAnswer_UiResponder(Answer({}, LineNumberRadio));
  PushAnswer_UiResponder(Answer({"4"}));
  Choose(9);
  EXPECT_FALSE(DoSearchLine_EditState);
  EXPECT_EQ(ItemText_UiResponder(Asked_UiResponder().back().answer.items, 6), "Find:");
  ExpectCursor(4, 1);
}

TEST_F(EditMenusTest, FindSameWithShiftSearchesBackwardAndLearnsTheBackupKey) {
  SetText({"key one", "key two", "key three"}, 3, 1);
  Assign_Strings(SearchString_EditState, "key");
  // GOLD then L starts learning; the trace state must be learning before the choices.
  Type({Gold, Char('L')});
  ASSERT_EQ(TraceState_EditState, TraceLearning_EditState);
  ChooseShifted(10);
  EXPECT_FALSE(Forward_EditState);
  ExpectCursor(2, 1);
  // Without shift the direction changes back, learned as the advance key.
  Choose(10);
  EXPECT_TRUE(Forward_EditState);
  ExpectCursor(3, 1);
  // Each choice is learned as two entries: its direction's key, then an entry both choices share.
  EXPECT_EQ(Learned(), (std::vector<int>{12, 23, 11, 23}));
}

TEST_F(EditMenusTest, FindSameWithoutASearchStringOnlySaysSo) {
  SetText({"abc"}, 1, 2);
  Clear_Strings(SearchString_EditState);
  Choose(10);
  // Neither Find Same nor Replace Same moves the cursor or changes the text when there is no
  // search string.
  EXPECT_EQ(Message(), "No search string");
  ExpectCursor(1, 2);
  Choose(13);
  EXPECT_EQ(Message(), "No search string");
  EXPECT_EQ(Text()[0], "abc");
}

TEST_F(EditMenusTest, AFindIsLearnedAsItsKeys) {
  struct Case {
    const char* what;
    bool selection;
    bool lineNumber;
    std::vector<int> learned;
  };
  const Case cases[] = {
      // GOLD keypad "/", the four characters, return: n + 3 entries.
      {"plain", false, false, {21, 23, Ch('b'), Ch('e'), Ch('t'), Ch('a'), Ch('\r')}},
      // A selection is reset first (GOLD keypad "."), the flag's change is its key.
      {"reset and flag", true, true, {21, 20, Ch(28), 21, 23, Ch('b'), Ch('e'), Ch('t'), Ch('a'), Ch('\r')}},
  };
  for (const Case& c : cases) {
    SetText({"alpha", "beta", "gamma beta"}, 1, 1);
    DoSearchLine_EditState = c.lineNumber;
    if (c.selection) SelectRange(1, 1, 1, 3);
    Type({Gold, Char('L')});
    // The answer turns the line-number radio off, so the "reset and flag" case also learns the
    // flag's change.
    PushAnswer_UiResponder(Answer({"beta"}, 0, {{LineNumberRadio, 0}}));
    Choose(9);
    EXPECT_FALSE(SelectActive_EditState) << c.what;
    ExpectCursor(2, 1);
    EXPECT_EQ(Learned(), c.learned) << c.what;
    // GOLD then S ends learning; the limit equals the number of learned entries.
    Type({Gold, Char('S')});
    EXPECT_EQ(TraceLimit_EditState, int32_t(c.learned.size())) << c.what;
  }
}

TEST_F(EditMenusTest, LearnedMenuCommandsAreTheirKeys) {
  SetText({"one two"}, 1, 1);
  Type({Gold, Char('L')});
  Choose(7);   // Select All
  Choose(4);   // Copy
  Choose(1);   // Undo
  Choose(11);  // Find Selection
  // Each menu command is learned as the keys that do the same work.
  EXPECT_EQ(Learned(), (std::vector<int>{40, 20, 41, 21, Ch('#'), 21, Ch('!'), 21, 22}));
}

TEST_F(EditMenusTest, ReplaceAllForwardReplacesEveryOccurrenceAfterTheCursor) {
  SetText({"cat cat", "a cat", "cat"}, 1, 3);
  PushAnswer_UiResponder(Answer({"cat", "dog"}, ReplaceAll));
  Choose(12);
  EXPECT_EQ(Text(), (std::vector<std::string>{"cat dog", "a dog", "dog"}));
  EXPECT_STREQ(SearchString_EditState, "cat");
  // The search string keeps the find text and the clipboard receives the replacement.
  EXPECT_EQ(Clipboard(), "dog");
  const AskedQuestion& asked = Asked_UiResponder().back();
  EXPECT_EQ(asked.question.templateID, 154);
}

TEST_F(EditMenusTest, ReplaceAllNeverFindsItsOwnReplacement) {
  struct Case {
    const char* what;
    bool backward;
    int32_t line, column;
  };
  const Case cases[] = {{"forward", false, 1, 1}, {"backward", true, 2, 3}};
  for (const Case& c : cases) {
    SetText({"ab ab", "ab"}, c.line, c.column);
    // "abab" contains "ab"; each occurrence must be replaced once, and the cursor starts past the
    // last occurrence when searching backward.
    PushAnswer_UiResponder(Answer({"ab", "abab"}, ReplaceAll, {{BackwardRadio, c.backward ? 1 : 0}}));
    Choose(12);
    EXPECT_EQ(Text(), (std::vector<std::string>{"abab abab", "abab"})) << c.what;
    // The direction radio also sets the forward flag.
    EXPECT_EQ(Forward_EditState, !c.backward) << c.what;
  }
}

TEST_F(EditMenusTest, ReplaceAllBackwardInAFullBufferFollowsTheDroppedLines) {
  // Each paste into the full buffer drops its top line; the replacement's
  // start moves up with it.
  SetText({"top", "ab", "ab ab", "end"}, 3, 6);
  // A five-record limit on the four lines makes each paste drop the top line.
  SetMaxRecords_BufferText(buffer, 5);
  PushAnswer_UiResponder(Answer({"ab", "abab"}, ReplaceAll, {{BackwardRadio, 1}}));
  Choose(12);
  EXPECT_EQ(Text(), (std::vector<std::string>{"abab", "abab abab", "end"}));
  // The cursor is left at the last replacement's start after the lines above it are dropped.
  ExpectCursor(1, 1);
}

TEST_F(EditMenusTest, ReplaceFindsFirstThenReplaceSameReplacesOnce) {
  SetText({"x cat cat"}, 1, 1);
  PutText_UiClipboard("old clipboard\rsecond line");
  PushAnswer_UiResponder(Answer({"cat", "dog"}));
  Choose(12);
  // The replacement field is prefilled with the clipboard's first line.
  EXPECT_EQ(ItemText_UiResponder(Asked_UiResponder().back().question.items, 9), "old clipboard");
  EXPECT_EQ(Text()[0], "x cat cat");
  // Without Replace All, the first answer only finds: the cursor moves to "cat" at column 3.
  ExpectCursor(1, 3);
  Choose(13);
  EXPECT_EQ(Text()[0], "x dog cat");
  // Replace Same replaces at the cursor, then moves to the next "cat" at column 7.
  ExpectCursor(1, 7);
  Choose(13);
  EXPECT_EQ(Text()[0], "x dog dog");
  Choose(13);
  // With no occurrence left, Replace Same changes nothing.
  EXPECT_EQ(Text()[0], "x dog dog");

  // The find-only button moves to the occurrence and replaces nothing.
  SetText({"x cat cat"}, 1, 1);
  PushAnswer_UiResponder(Answer({"cat", "cow"}, FindOnly));
  Choose(12);
  EXPECT_EQ(Text()[0], "x cat cat");
  ExpectCursor(1, 3);
  // The find-only button still puts the replacement on the clipboard.
  EXPECT_EQ(Clipboard(), "cow");
}

TEST_F(EditMenusTest, CopyAndPasteDuringAFieldInputGoToTheField) {
  SetText({"editor text"});
  SelectRange(1, 1, 1, 7);
  double x = 0, y = 0, x2 = 0, y2 = 0;
  // The field runs from local x 20 to 220 at y 40, in window coordinates.
  LocalToWindow_Graphics(window, 20, 40, x, y);
  LocalToWindow_Graphics(window, 220, 40, x2, y2);
  const GfxRect clip{20, 15, 50, 230};
  // The field's whole text is shown selected: Copy takes all of it.
  char field[64] = "field text";
  // The events are posted before the read so its loop takes them: command-C, then return to end
  // the field.
  ASSERT_TRUE(PostKeyDown_UiEvents(0, 'c', CmdKey_UiEvents));
  ASSERT_TRUE(PostKeyDown_UiEvents(KeyReturn_UiEvents, 13, 0));
  ReadClearGraphicsString_LineEditor(window, x, y, x2 - x, field, 63, clip);
  EXPECT_STREQ(field, "field text");
  EXPECT_EQ(Clipboard(), "field text");
  // The editor's own selection is untouched by the field's copy.
  EXPECT_TRUE(SelectActive_EditState);
  // Paste inserts the clipboard's line at the field's insertion point.
  PutText_UiClipboard("pasted");
  char other[64] = "x:";
  ASSERT_TRUE(PostMenuChoice_UiEvents(EditMenu_ModMenus, 5));
  ASSERT_TRUE(PostKeyDown_UiEvents(KeyReturn_UiEvents, 13, 0));
  // This read starts with the insertion point after "x:", so the pasted line goes there.
  ReadGraphicsString_LineEditor(window, x, y, x2 - x, other, 63, clip);
  EXPECT_STREQ(other, "x:pasted");
  EXPECT_EQ(Text()[0], "editor text");
}

// The pages of a PDF as pdftotext reads them, joined.
std::string PdfText(const std::string& pdf) {
  const std::string txt = pdf + ".txt";
  const std::string command = "/usr/bin/pdftotext -layout '" + pdf + "' '" + txt + "' 2>/dev/null";
  // A failed command gives an empty string, so the checks for present words fail.
  if (std::system(command.c_str()) != 0) return "";
  std::ifstream in(txt, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(EditMenusTest, PrintsTheSelectionOrTheWholeBuffer) {
  Initialize_Printer();
  SetText({"first line", "second line", "third line"}, 1, 1);
  SelectRange(2, 1, 2, 7);
  IOTestFolder folder;
  // Printing asks three questions in this order: page setup, the print dialog with the output
  // path, then the text wrapping options.
  PushAnswer_UiResponder(ScriptedAnswer{});  // page setup
  ScriptedAnswer print{};
  print.path = folder / "Selection.pdf";
  PushAnswer_UiResponder(print);
  PushAnswer_UiResponder(ScriptedAnswer{});  // the text wrapping options
  DoPrint_EditMenus();
  EXPECT_TRUE(MarginsSet_Printer);
  const std::string selection = PdfText(folder / "Selection.pdf");
  EXPECT_NE(selection.find("second"), std::string::npos);
  EXPECT_EQ(selection.find("line"), std::string::npos);
  EXPECT_EQ(selection.find("first"), std::string::npos);

  SelectActive_EditState = false;
  print.path = folder / "Whole.pdf";
  // Only the print dialog's answer is queued for the second print; the empty queue at the end
  // shows it was taken.
  PushAnswer_UiResponder(print);
  DoPrint_EditMenus();
  const std::string whole = PdfText(folder / "Whole.pdf");
  EXPECT_NE(whole.find("first line"), std::string::npos);
  EXPECT_NE(whole.find("third line"), std::string::npos);
  EXPECT_EQ(PendingAnswers_UiResponder(), 0);
}

}  // namespace
