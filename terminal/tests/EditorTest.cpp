/*
 * Drives the editor as a person would: keys and mouse events are posted to the event queue and
 * pumped through ProcessCommand_Editor. The test then reads back the buffer lines, the cursor and
 * selection globals, the message line, the clipboard and the macro trace state. Each test starts
 * from the fixture's /Doc buffer window, and SetText resets the text, selection and direction
 * between cases. Clicks go through Cell, which turns a text row and column into a global point.
 * The system clock moves on between clicks, briefly within a series and by two seconds between
 * series, so that series are not merged into one multi-click.
 */
#include "terminal/Editor.h"

#include <string>
#include <vector>

#include "EditWindowFixture.h"
#include "appenv/Mouse.h"
#include "terminal/EditMenus.h"
#include "terminal/EditUndo.h"

namespace {

// Most named keys carry character 0; Escape, Delete and Left carry the characters 27, 8 and 28
// that come with them from the keyboard.
constexpr Key F11 = {KeyF11_UiEvents, 0, 0};
constexpr Key Escape = {KeyEscape_UiEvents, 27, 0};
constexpr Key OptionEscape = {KeyEscape_UiEvents, 27, OptionKey_UiEvents};
constexpr Key PadPlus = {KeyPadPlus_UiEvents, 0, 0};
constexpr Key PadPoint = {KeyPadDecimal_UiEvents, 0, 0};
constexpr Key Home = {KeyHome_UiEvents, 0, 0};
constexpr Key ShiftHome = {KeyHome_UiEvents, 0, ShiftKey_UiEvents};
constexpr Key End = {KeyEnd_UiEvents, 0, 0};
constexpr Key F1 = {KeyF1_UiEvents, 0, 0};
constexpr Key F2 = {KeyF2_UiEvents, 0, 0};
constexpr Key F3 = {KeyF3_UiEvents, 0, 0};
constexpr Key F4 = {KeyF4_UiEvents, 0, 0};
constexpr Key F5 = {KeyF5_UiEvents, 0, 0};
constexpr Key Delete = {KeyDelete_UiEvents, 8, 0};
constexpr Key Left = {KeyLeftArrow_UiEvents, 28, 0};

struct EditorTest : EditWindowFixture {
  void SetUp() override {
    EditWindowFixture::SetUp();
    // Pumping once drains whatever is already queued, so each test's events and results start from
    // its own keys.
    Pump();
  }
  // A point in the middle of a cell of the edit window (row and column from 1).
  GfxPoint Cell(int32_t row, int32_t column) const {
    // Row r's centre is textTop + (r - 1) * lineHeight + lineHeight / 2, and column c is one point
    // into its cell at textLeft + (c - 1) * charWidth; the point is then made global for the
    // posted events.
    const TerminalRecord* t = Console_EditState;
    GfxPoint p = {int16_t(t->textTop + (row - 1) * t->lineHeight + t->lineHeight / 2),
                  int16_t(t->textLeft + (column - 1) * t->charWidth + 1)};
    LocalToGlobal_UiWindows(t->macWindow, p);
    return p;
  }
  void Click(int32_t row, int32_t column, int times = 1, uint16_t modifiers = 0) {
    const GfxPoint p = Cell(row, column);
    // Each click first moves the clock 0.05 seconds, so times clicks in a row fall into one click
    // series; the queue is pumped after each.
    for (int i = 0; i < times; ++i) {
      Advance_SysClock(0.05);
      ASSERT_TRUE(PostClick_UiEvents(p.h, p.v, modifiers));
      Pump();
    }
  }
  // Rebuilds the selected text from the buffer lines over the ordered range, end column exclusive,
  // joining lines with a newline. A line past the buffer's end counts as empty, and an end at
  // column 1 adds nothing from its line, so a whole-line selection ends in a newline.
  std::string Selected() const {
    if (!SelectActive_EditState) return "";
    int32_t l1 = 0, c1 = 0, l2 = 0, c2 = 0;
    GetSelectRange_EditUtility(l1, c1, l2, c2);
    const std::vector<std::string> lines = Text();
    std::string s;
    for (int32_t l = l1; l <= l2; ++l) {
      const std::string& line = l <= int32_t(lines.size()) ? lines[size_t(l - 1)] : std::string();
      const size_t from = l == l1 ? size_t(c1 - 1) : 0;
      const size_t to = l == l2 ? size_t(c2 - 1) : line.size();
      if (from < line.size()) s += line.substr(from, to - from);
      if (l < l2) s += '\n';
    }
    return s;
  }
};

// GOLD and digits set a repeat count for the next key: 12 with keypad plus deletes 12 characters.
// Before a GOLD key the count is a character code, 65 typing A and 66 typing B. The count stops at
// 32767.
TEST_F(EditorTest, GoldCountsAndTheirMessages) {
  struct Case {
    const char* what;
    std::vector<Key> keys;
    std::string line;   // line 1 afterwards
    int32_t column;     // cursor column afterwards
    std::string message;
  };
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyz";
  const Case cases[] = {
      {"count, plain key", {Gold, Char('1'), Char('2'), PadPlus}, alphabet.substr(12), 1, ""},
      {"count, GOLD key", {Gold, Char('6'), Char('5'), Gold, Pad(3)}, "A" + alphabet, 2, ""},
      {"F11 is GOLD too", {F11, Char('6'), Char('6'), F11, Pad(3)}, "B" + alphabet, 2, ""},
      {"digits show the count", {Gold, Char('1'), Char('2')}, alphabet, 1, "Repeat count: 12"},
      {"escape cancels", {Gold, Char('5'), Escape}, alphabet, 1, "Repeat count cancelled"},
      {"next key runs once", {Gold, Char('5'), Escape, PadPlus}, alphabet.substr(1), 1, ""},
      {"keypad 8 after GOLD", {Gold, Pad(8)}, alphabet, 1, "Invalid key following GOLD"},
      {"D after GOLD", {Gold, Char('D')}, alphabet, 1, "Invalid key following GOLD"},
      {"F5 after GOLD", {Gold, F5}, alphabet, 1, "Undefined function key with GOLD."},
      {"control-A", {Char(1, ControlKey_UiEvents)}, alphabet, 1, "Invalid key: 2, 1, control"},
      {"F4", {F4}, alphabet, 1, "Invalid key: 28, 0"},
      {"GOLD T", {Gold, Char('t')}, alphabet, 1, "Align TAB: OFF."},
      {"a huge count stops at its bound",
       {Gold, Char('9'), Char('9'), Char('9'), Char('9'), Char('9'), Char('9'), Char('9'), Char('9'), Char('9'),
        Char('9'), Char('9')},
       alphabet,
       1,
       "Repeat count: 32767"},
  };
  for (const Case& c : cases) {
    SetText({alphabet});
    // The tab mode is reset for every case so the GOLD T case always starts from the same setting.
    FixHorizontalTab_EditState = false;
    Type(c.keys);
    EXPECT_EQ(Text()[0], c.line) << c.what;
    EXPECT_EQ(CursorColumn_EditState, c.column) << c.what;
    EXPECT_EQ(Message(), c.message) << c.what;
    Type({Escape});  // drops a GOLD still pending, deletes nothing at column 1
  }
}

// Escape deletes from the line start to the cursor, so from 1:7 hello and its blank go and the
// cursor goes to 1:1; option-escape deletes from the cursor to the end, so from 1:3 only wo is
// left.
TEST_F(EditorTest, EscapeDeletesToTheLineStartAndOptionEscapeToItsEnd) {
  SetText({"hello world"});
  MoveCursor_EditDisplay(1, 7);
  Type({Escape});
  EXPECT_EQ(Text()[0], "world");
  ExpectCursor(1, 1);
  MoveCursor_EditDisplay(1, 3);
  Type({OptionEscape});
  EXPECT_EQ(Text()[0], "wo");
}

TEST_F(EditorTest, PlainControlCharactersAndTheTabInTheOtherMode) {
  SetText({"one two three", "x"});
  MoveCursor_EditDisplay(1, 9);
  // From 1:9, control-J deletes the word before the cursor together with its blank, two.
  Type({Char(10, ControlKey_UiEvents)});  // control-J: previous word
  EXPECT_EQ(Text()[0], "one three");
  Type({Char(8, ControlKey_UiEvents)});  // control-H: line start
  ExpectCursor(1, 1);
  // Characters 28 and 29 come from the keyboard as arrows; recorded steps
  // hand them over as characters.
  for (const char c : {char(29), char(28)}) {
    EventKeyCode code = Character_ANSIBase;
    char character = c;
    uint8_t modifiers = 0;
    EXPECT_TRUE(ProcessCommand_Editor(code, character, modifiers));
    EXPECT_EQ(DoSearchLine_EditState, c == 29);
  }
  // Option-tab uses fixed stops for this one key: from column 2, interval 3,
  // the next stop is column 4, where the aligned tab would go under "two".
  MoveCursor_EditDisplay(2, 2);
  Type({{KeyTab_UiEvents, 9, OptionKey_UiEvents}});
  EXPECT_EQ(Text()[1], "x  ");
  // Option-tab leaves the aligned-tab setting as it was.
  EXPECT_FALSE(FixHorizontalTab_EditState);
}

// Delete removes the character before the cursor, option-delete the word before it, forward delete
// the character at it and option-forward-delete the word there. With two and its blank selected,
// each of them removes just the selection.
TEST_F(EditorTest, DeleteKeysByModifierAndSelection) {
  constexpr Key ForwardDelete = {KeyForwardDelete_UiEvents, 0, 0};
  struct Case {
    Key key;
    int32_t column;
    bool select;  // "two " selected, the cursor at its end
    std::string line;
  };
  const Case cases[] = {
      {Delete, 8, false, "one tw three"},
      {{KeyDelete_UiEvents, 8, OptionKey_UiEvents}, 8, false, "one  three"},
      {ForwardDelete, 5, false, "one wo three"},
      {{KeyForwardDelete_UiEvents, 0, OptionKey_UiEvents}, 5, false, "one three"},
      {Delete, 9, true, "one three"},
      {ForwardDelete, 9, true, "one three"},
      {{KeyDelete_UiEvents, 8, OptionKey_UiEvents}, 9, true, "one three"},
  };
  for (const Case& c : cases) {
    SetText({"one two three"});
    if (c.select) {
      MoveCursor_EditDisplay(1, 5);
      // Keypad point starts a selection at 1:5; the move to column 9 below then covers two and its
      // blank.
      Type({PadPoint});
    }
    MoveCursor_EditDisplay(1, c.column);
    Type({c.key});
    EXPECT_EQ(Text()[0], c.line) << int(c.key.key) << " " << c.key.modifiers << " " << c.select;
  }
}

TEST_F(EditorTest, ArrowKeysByModifierKeepTheDirection) {
  struct Case {
    Key key;
    int32_t column;
    bool selected;
  };
  const Case cases[] = {
      {Left, 6, false},
      {{KeyLeftArrow_UiEvents, 28, OptionKey_UiEvents}, 5, false},   // word back
      {{KeyLeftArrow_UiEvents, 28, ControlKey_UiEvents}, 1, false},  // line start
      {{KeyRightArrow_UiEvents, 29, ControlKey_UiEvents}, 14, false},  // line end
      {{KeyRightArrow_UiEvents, 29, OptionKey_UiEvents}, 9, false},    // next word
      {{KeyRightArrow_UiEvents, 29, ShiftKey_UiEvents}, 8, true},
      // control is tested before shift
      {{KeyRightArrow_UiEvents, 29, ShiftKey_UiEvents | ControlKey_UiEvents}, 14, false},
  };
  for (const Case& c : cases) {
    // Each arrow case runs in both search directions, and the direction flag must come back
    // unchanged.
    for (bool forward : {true, false}) {
      SetText({"one two three"});
      Forward_EditState = forward;
      MoveCursor_EditDisplay(1, 7);
      Type({c.key});
      EXPECT_EQ(CursorColumn_EditState, c.column) << int(c.key.key) << " " << c.key.modifiers;
      EXPECT_EQ(SelectActive_EditState, c.selected) << int(c.key.key);
      EXPECT_EQ(Forward_EditState, forward);
    }
  }
}

TEST_F(EditorTest, HomeWithShiftExtendsTheSelectionAndWithoutRemovesIt) {
  SetText({"first", "second", "third"});
  MoveCursor_EditDisplay(2, 3);
  // The selection mark stays at 2:3, so shift-Home to the buffer start selects first, the break
  // and se; plain Home then drops the selection, and End goes to the end of the last line, 3:6.
  Type({PadPoint, Pad(3), ShiftHome});
  ExpectCursor(1, 1);
  EXPECT_EQ(Selected(), "first\nse");
  MoveCursor_EditDisplay(2, 3);
  Type({Home});
  EXPECT_FALSE(SelectActive_EditState);
  Type({End});
  ExpectCursor(3, 6);
}

TEST_F(EditorTest, SelectKeysAndTheirGoldCounterparts) {
  SetText({"abcdef"});
  MoveCursor_EditDisplay(1, 2);
  // Keypad Enter starts a selection at 1:2, and two keypad 3 presses extend it over bc.
  Type({PadEnter, Pad(3), Pad(3)});
  EXPECT_EQ(Selected(), "bc");
  Type({PadEnter});
  EXPECT_EQ(Message(), "Select range already active.");
  // GOLD keypad point and option keypad Enter each end a selection without keeping it active.
  Type({Gold, PadPoint});
  EXPECT_FALSE(SelectActive_EditState);
  Type({PadPoint, Pad(3), {KeyPadEnter_UiEvents, 0, OptionKey_UiEvents}});
  EXPECT_FALSE(SelectActive_EditState);
}

TEST_F(EditorTest, FunctionKeysCopyPasteAndCutLines) {
  SetText({"alpha", "beta", "gamma"});
  MoveCursor_EditDisplay(1, 3);
  Type({F3});
  ExpectCursor(2, 1);
  EXPECT_STREQ(DeletedLine_EditState, "alpha");
  EXPECT_TRUE(DeletedLineCR_EditState);
  Type({F1});
  EXPECT_EQ(Text(), (std::vector<std::string>{"alpha", "alpha", "beta", "gamma"}));
  MoveCursor_EditDisplay(3, 3);
  Type({F2});
  EXPECT_EQ(Text(), (std::vector<std::string>{"alpha", "alpha", "gamma"}));
  // On the last line the copy has no line break and the cursor stops at its end.
  MoveCursor_EditDisplay(3, 2);
  Type({F3});
  ExpectCursor(3, 6);
  EXPECT_FALSE(DeletedLineCR_EditState);
}

TEST_F(EditorTest, ClicksPlaceSelectWordsAndLines) {
  SetText({"x = 3.14 + y", "second line", "last"});
  Click(1, 8);  // on the 4 of 3.14
  ExpectCursor(1, 8);
  // The second click on the same cell, 0.05 seconds later, selects the number under it, point and
  // all.
  Click(1, 8);
  EXPECT_EQ(Selected(), "3.14");
  // The two-second gaps keep each click series apart from the one before.
  Advance_SysClock(2.0);
  Click(1, 2, 2);  // the blank after x
  EXPECT_FALSE(SelectActive_EditState);
  Advance_SysClock(2.0);
  // Three clicks select the whole line with its break, which leaves the cursor at the start of the
  // next line.
  Click(2, 4, 3);
  EXPECT_EQ(Selected(), "second line\n");
  ExpectCursor(3, 1);
  Advance_SysClock(2.0);
  Click(3, 2, 3);  // the last line has no line break to take
  EXPECT_EQ(Selected(), "last");
  ExpectCursor(3, 5);
  Advance_SysClock(2.0);
  Click(1, 3);  // a plain click removes the selection
  EXPECT_FALSE(SelectActive_EditState);
  ExpectCursor(1, 3);
  Advance_SysClock(2.0);
  Click(2, 4, 1, ShiftKey_UiEvents);  // shift-click selects from the cursor
  EXPECT_EQ(Selected(), "= 3.14 + y\nsec");
}

TEST_F(EditorTest, DraggingAboveTheTextSelectsUpToTheFirstLine) {
  SetText({"first line", "second line", "third line"});
  const GfxPoint down = Cell(2, 3);
  ASSERT_TRUE(PostMouseDown_UiEvents(down.h, down.v, 0));
  Pump();
  ExpectCursor(2, 3);
  const GfxPoint above = {int16_t(down.v - 3 * Console_EditState->lineHeight), down.h};
  ASSERT_TRUE(PostMouseMove_UiEvents(above.h, above.v, 0));
  Pump();
  ASSERT_TRUE(PostMouseUp_UiEvents(above.h, above.v, 0));
  Pump();
  // The window shows line 1: there is no line above it to go to.
  ExpectCursor(1, 3);
  EXPECT_EQ(Selected(), "rst line\nse");
}

// A double click selects letters, digits and underscores; a point and an exponent letter join only
// inside a number such as 12.5e3, an apostrophe ends the word, and an empty line selects nothing.
TEST_F(EditorTest, WordSelectionRules) {
  struct Case {
    const char* line;
    int32_t column;
    const char* word;
  };
  const Case cases[] = {
      {"call my_var2 now", 8, "my_var2"},
      {"x=12.5e3;", 4, "12.5e3"},
      {"a.b", 3, "b"},  // the point belongs only to numbers
      {"it's", 2, "it"},
      {"", 1, ""},
  };
  for (const Case& c : cases) {
    SetText({c.line, "next"});
    Advance_SysClock(2.0);
    Click(1, c.column, 2);
    EXPECT_EQ(Selected(), c.word) << c.line;
  }
}

TEST_F(EditorTest, ActivationAndBackgroundClicksAnswerFalseAndKeysTrue) {
  SetText({"text"});
  results.clear();
  // Each key read here answers true: the typed a, the GOLD and the digit 3 that follows it.
  Type({Char('a'), Gold, Char('3')});
  EXPECT_EQ(results, (std::vector<bool>{true, true, true}));
  EventKeyCode code = Activated_ANSIBase;
  char character = 0;
  uint8_t modifiers = 0;
  // An activation answers false and drops the pending GOLD count, which is why the next 3 lands as
  // text, giving a3text.
  EXPECT_FALSE(ProcessCommand_Editor(code, character, modifiers));
  // The window event dropped the pending GOLD: the digit is typed.
  Type({Char('3')});
  EXPECT_EQ(Text()[0], "a3text");
  code = BackgroundClick_ANSIBase;
  EXPECT_FALSE(ProcessCommand_Editor(code, character, modifiers));
  for (EventKeyCode c : {NoEvent_ANSIBase, Consumed_ANSIBase, WindowMoved_ANSIBase, OtherKey_ANSIBase}) {
    code = c;
    EXPECT_TRUE(ProcessCommand_Editor(code, character, modifiers)) << int(c);
  }
}

// A window event of the edit window as the event reader leaves it behind.
bool WindowEvent(EventKeyCode code, UiWindowRef window) {
  // The last key code and the window it was found in are set as the event reader would leave them
  // before the code goes to the editor.
  LastKeyCode_ANSIBase = code;
  FoundWindow_ANSIEvents = window;
  char character = 0;
  uint8_t modifiers = 0;
  return ProcessCommand_Editor(code, character, modifiers);
}

TEST_F(EditorTest, ResizeAdoptsTheNewSizeAndTheCloseBoxClosesTheBufferWindow) {
  SetText({"text"});
  const UiWindowRef window = Console_EditState->macWindow;
  const int32_t rows = WindowHeight_EditState;
  SizeWindow_UiWindows(window, 400, 200, true);
  // After the edit window shrinks, its resize event makes WindowHeight_EditState follow the
  // terminal's new row count.
  EXPECT_TRUE(WindowEvent(WindowResized_ANSIBase, window));
  EXPECT_LT(WindowHeight_EditState, rows);
  EXPECT_EQ(WindowHeight_EditState, Console_EditState->rows);
  // Another window's resize is not the editor's.
  const int32_t resized = WindowHeight_EditState;
  SizeWindow_UiWindows(window, 400, 300, true);
  // The event names the fixture's terminal window, so the height stays as it was even though the
  // edit window changed size again.
  EXPECT_TRUE(WindowEvent(WindowResized_ANSIBase, terminal->macWindow));
  EXPECT_EQ(WindowHeight_EditState, resized);
  SelectWindow_UiWindows(window);
  // The edit window is brought to front first; its close box then closes the buffer window.
  EXPECT_TRUE(WindowEvent(CloseBox_ANSIBase, window));
  EXPECT_FALSE(BufferWindowIsOpen_EditUtility(buffer));
}

TEST_F(EditorTest, MacroStatesAndMessages) {
  SetText({"text"});
  // Without a macro, GOLD x and GOLD s only report; GOLD L starts learning.
  Type({Gold, Char('x')});
  EXPECT_EQ(Message(), "No macro defined.");
  Type({Gold, Char('s')});
  EXPECT_EQ(Message(), "No macro definition in progress.");
  Type({Gold, Char('L')});
  EXPECT_EQ(Message(), "Learning a macro ...");
  EXPECT_EQ(TraceState_EditState, TraceLearning_EditState);
  // A menu command is learned as its keys (GOLD, "!"); keys the interpreter
  // reads from the window are not.
  DoUndo_EditMenus();
  // The menu command adds two trace entries while learning.
  EXPECT_EQ(TraceEntry_EditState, 2);
  // GOLD X while learning is refused, and the trace entry falls back to 1; stopping with GOLD S
  // then sets the limit to 1.
  Type({Gold, Char('X')});
  EXPECT_EQ(Message(), "Macro execution not allowed in macro definition.  Ignored.");
  EXPECT_EQ(TraceEntry_EditState, 1);
  Type({Gold, Char('S')});
  EXPECT_EQ(Message(), "Stop learning a macro.");
  EXPECT_EQ(TraceState_EditState, TraceOff_EditState);
  EXPECT_EQ(TraceLimit_EditState, 1);
}

TEST_F(EditorTest, ALearnedFindReplaysInItsPromptForItsCountOfPasses) {
  SetText({"alpha beta", "beta gamma", "gamma beta"});
  // The keys typed into the Find prompt are learned; GOLD F, read by the
  // interpreter from the window, is not.
  Type({Gold, Char('l'), Gold, Char('f'), Char('b'), Char('e'), Char('t'), Char('a'), Return});
  ExpectCursor(1, 7);
  Type({Gold, Char('s')});
  ASSERT_EQ(TraceLimit_EditState, 5);
  // Another search string in between: only the replay brings "beta" back.
  Assign_Strings(SearchString_EditState, "gamma");
  MoveCursor_EditDisplay(1, 1);
  // GOLD 2 GOLD x runs the macro for two passes.
  Type({Gold, Char('2'), Gold, Char('x')});
  EXPECT_EQ(TraceState_EditState, TraceExecuting_EditState);
  // Each pass feeds the learned keys to the prompt; GOLD S ends a pass, the
  // last one ends the execution.
  const int32_t found[][2] = {{1, 7}, {2, 1}};
  // Each GOLD F prompt is fed the five learned keys, so the search string becomes beta again
  // whatever was assigned; pass 1 from 1:1 finds 1:7, and pass 2 from there finds 2:1.
  for (int pass = 1; pass <= 2; ++pass) {
    Assign_Strings(SearchString_EditState, "gamma");
    Type({Gold, Char('f')});
    EXPECT_STREQ(SearchString_EditState, "beta") << pass;
    ExpectCursor(found[pass - 1][0], found[pass - 1][1]);
    EXPECT_EQ(TraceEntry_EditState, 5) << pass;
    Type({Gold, Char('s')});
    EXPECT_EQ(TraceState_EditState, pass == 1 ? TraceExecuting_EditState : TraceOff_EditState) << pass;
    EXPECT_EQ(TraceEntry_EditState, pass == 1 ? 0 : 5) << pass;
  }
  // Played out, the prompt takes the typed keys again.
  Type({Gold, Char('f'), Char('g'), Char('a'), Char('m'), Char('m'), Char('a'), Return});
  EXPECT_STREQ(SearchString_EditState, "gamma");
  ExpectCursor(2, 6);
}

TEST_F(EditorTest, CursorFollowsTheMouseOverTheText) {
  // SetCursor_Editor reads the pointer position: over text cell 2:2 the shape is 3, at global
  // point 5, 5 it is another shape.
  WarpPointer_UiEvents(Cell(2, 2));
  SetCursor_Editor();
  EXPECT_EQ(GetCursorShape_Mouse(), 3);  // the text cursor
  WarpPointer_UiEvents(GfxPoint{5, 5});
  SetCursor_Editor();
  EXPECT_NE(GetCursorShape_Mouse(), 3);
}

TEST_F(EditorTest, TheShellStartsThroughTheEditorWithTheClipboardInThePasteBuffer) {
  const char text[] = "from\rclipboard";
  ZeroScrap_UiClipboard();
  // The length leaves out the terminating NUL of the array, so only the 14 text characters go to
  // the clipboard.
  PutScrap_UiClipboard(int32_t(sizeof text - 1), TextType_UiClipboard, text);
  Type({Gold});  // a GOLD left pending
  bool ran = false;
  // The lambda captures nothing, so a static pointer carries the test's local flag into it.
  static bool* probe = nullptr;
  probe = &ran;
  Run_Shell([] { *probe = true; });
  EXPECT_TRUE(ran);
  BufferDescriptor* const paste = Lookup_Buffer("Edit.Paste");
  ASSERT_NE(paste, nullptr);
  // The clipboard text, split at its carriage return, becomes two lines in Edit.Paste, the second
  // being clipboard.
  ASSERT_EQ(RecordCount_BufferText(paste), 2);
  char line[StringSize_EditState];
  Get_BufferText(paste, 2, line);
  EXPECT_STREQ(line, "clipboard");
  SetText({""});
  // The GOLD left pending before Run_Shell is gone, so the digit is typed as text.
  Type({Char('7')});  // no GOLD any more: the digit is typed
  EXPECT_EQ(Text()[0], "7");
}

}  // namespace
