#include "terminal/LineEditor.h"

#include <string>

#include "TerminalFixture.h"
#include "appenv/MacEnv.h"
#include "platform/sys/tests/Restore.h"
#include "runtime/BufferText.h"

namespace {

struct LineEditorTest : TerminalFixture {
  double x = 0, y = 0, width = 0;
  GfxRect clip{};
  void SetUp() override {
    TerminalFixture::SetUp();
    InitModule_LineEditor();
    SetConsole_EditState(terminal, nullptr, window);
    double x2 = 0, y2 = 0;
    LocalToWindow_Graphics(window, 20, 40, x, y);
    LocalToWindow_Graphics(window, 220, 40, x2, y2);
    width = x2 - x;
    clip = GfxRect{20, 15, 50, 230};
  }
  // The line editor goes back to its start: no filter, inserting, an empty
  // history; the editor's prompts of a later case read through it.
  void TearDown() override {
    InitModule_LineEditor();
    TerminalFixture::TearDown();
  }
  static void Type(const char* keys) {
    for (const char* k = keys; *k != 0; ++k) PostKeyDown_UiEvents(0, *k, 0);
  }
  static void Key(uint8_t key, char character = 0, uint16_t modifiers = 0) {
    PostKeyDown_UiEvents(key, character, modifiers);
  }
  static void Return() { Key(KeyReturn_UiEvents, 13); }
  std::string ReadClear(const char* preset, int32_t maxLength = 20) {
    char text[32];
    Assign_Strings(text, ConstStringRef(preset, int32_t(std::string(preset).size())));
    ReadClearGraphicsString_LineEditor(window, x, y, width, text, maxLength, clip);
    return text;
  }
  std::string ReadPlain(const char* preset, int32_t maxLength = 20) {
    char text[32];
    Assign_Strings(text, ConstStringRef(preset, int32_t(std::string(preset).size())));
    ReadGraphicsString_LineEditor(window, x, y, width, text, maxLength, clip);
    return text;
  }
};

TEST_F(LineEditorTest, TheFirstKeyReplacesOrClearsAPresetText) {
  Type("4");
  Return();
  EXPECT_EQ(ReadClear("123"), "4");
  EXPECT_EQ(LastKeyCode_LineEditor, Character_ANSIBase);
  EXPECT_EQ(LastKeyChar_LineEditor, 13);
  Key(KeyDelete_UiEvents, 8);
  Return();
  EXPECT_EQ(ReadClear("123"), "");
  // Starting with an insertion point, typing appends and delete takes one.
  Type("45");
  Key(KeyDelete_UiEvents, 8);
  Return();
  EXPECT_EQ(ReadPlain("123"), "1234");
  EXPECT_FALSE(Editting_LineEditor);
}

TEST_F(LineEditorTest, EditingKeysMoveDeleteAndRestore) {
  struct Case {
    const char* preset;
    void (*keys)();
    const char* result;
  };
  const Case cases[] = {
      {"abc", [] { Key(KeyLeftArrow_UiEvents, 28); Type("X"); }, "Xabc"},  // left from whole text: start
      {"abc", [] { Type("\x08" "X"); }, "Xabc"},                             // control-H: to the start
      {"abc", [] { Type("\x05" "\x01" "\x04" "Z"); }, "abZ"},                 // overwrite the last
      {"one two", [] { Type("\x05" "\x0a"); }, "one "},                      // control-J: word left
      {"one two", [] { Type("\x05" "\x04\x04" "\x15"); }, "wo"},             // control-U: all left
      {"abc", [] { Type("\x05" "xyz" "\x1a"); }, "abc"},                     // control-Z: as entered
      {"abc", [] { Type("\x05"); Key(KeyForwardDelete_UiEvents); Type("\x08"); Key(KeyForwardDelete_UiEvents); },
       "bc"},
  };
  for (const Case& c : cases) {
    InitModule_LineEditor();
    c.keys();
    Return();
    EXPECT_EQ(ReadClear(c.preset), c.result) << c.preset;
  }
}

TEST_F(LineEditorTest, AFullTextTakesNoMoreCharacters) {
  Type("\x05" "9");
  Return();
  EXPECT_EQ(ReadClear("12345", 5), "12345");
}

TEST_F(LineEditorTest, FunctionAndWindowKeysEndTheInputAndComeAgain) {
  Type("\x05" "7");
  Key(KeyF6_UiEvents, 16);
  EXPECT_EQ(ReadClear("1"), "17");
  EXPECT_EQ(LastKeyCode_LineEditor, 30);
  Read again = Next();
  EXPECT_TRUE(again.got);
  EXPECT_EQ(again.code, 30);
  // Tab ends it too, and is not delivered again by the editor itself.
  Key(KeyTab_UiEvents, 9);
  EXPECT_EQ(ReadClear("1"), "1");
  EXPECT_EQ(LastKeyChar_LineEditor, 9);
  EXPECT_FALSE(Poll_ANSITerm());
}

TEST_F(LineEditorTest, HistoryKeepsTheLastTenLines) {
  for (int i = 0; i < 11; ++i) {
    Type("\x15");
    Type(std::to_string(i).c_str());
    Return();
    ReadPlain("");
  }
  // Up from the fresh slot: the newest entries, newest first.
  Key(KeyUpArrow_UiEvents, 30);
  Return();
  EXPECT_EQ(ReadPlain("now"), "10");
  int32_t kept = 0;
  for (const auto& entry : Stack_LineEditor) kept += entry[0] == '0' ? 1 : 0;
  EXPECT_EQ(kept, 0);  // "0" fell out of the ring
  // Up then down comes back to the text being typed.
  Type("\x05" "x");
  Key(KeyUpArrow_UiEvents, 30);
  Key(KeyDownArrow_UiEvents, 31);
  Return();
  EXPECT_EQ(ReadPlain("new"), "newx");
}

TEST_F(LineEditorTest, FilterSeesEveryEventAndMayChangeIt) {
  static std::string seen;
  seen.clear();
  FilterProc_LineEditor = [](uint8_t& code, char& character, uint8_t&) {
    if (code == Character_ANSIBase && character >= 'a' && character <= 'z') {
      seen.push_back(character);
      character = '*';
    }
  };
  Type("pw");
  Return();
  EXPECT_EQ(ReadClear(""), "**");
  EXPECT_EQ(seen, "pw");
}

// A quit while a field is being edited (SIGTERM, or the quit question
// answered from the filter) ends the edit with the text the field had, in the
// window and on the terminal; nothing more is read.
TEST_F(LineEditorTest, AQuitEndsTheEditWithTheOldText) {
  Restore<bool> terminated(Terminated_MacEnv, false);
  FilterProc_LineEditor = [](uint8_t& code, char& character, uint8_t&) {
    if (code == Character_ANSIBase && character == '!') Terminate_MacEnv();
  };
  for (const bool onTerminal : {false, true}) {
    SCOPED_TRACE(onTerminal ? "on the terminal" : "in the window");
    Terminated_MacEnv = false;
    Type("xy!");
    std::string text;
    if (onTerminal) {
      char field[16] = "old";
      ReadEditorString_LineEditor(field);
      text = field;
    } else {
      text = ReadPlain("old");
    }
    EXPECT_EQ(text, "old");
    EXPECT_TRUE(Terminated_MacEnv);
    EXPECT_FALSE(Editting_LineEditor);
  }
}

TEST_F(LineEditorTest, CopyAndCutNeedTheWholeText) {
  BufferDescriptor* paste = Enter_Buffer("Edit.Paste", BufferOrganization::text);
  ASSERT_NE(paste, nullptr);
  // With an insertion point Copy does nothing.
  DoCopy_LineEditor();
  Return();
  EXPECT_EQ(ReadPlain("kept"), "kept");
  EXPECT_EQ(RecordCount_BufferText(paste), 0);
  DoCut_LineEditor();
  Return();
  EXPECT_EQ(ReadClear("taken"), "");
  ASSERT_EQ(RecordCount_BufferText(paste), 1);
  char line[32];
  Get_BufferText(paste, 1, line);
  EXPECT_STREQ(line, "taken");
  // Paste inserts the clipboard's first line at the cursor.
  DoPaste_LineEditor();
  Return();
  EXPECT_EQ(ReadPlain("x:"), "x:taken");
}

TEST_F(LineEditorTest, ADoubleClickSelectsAndAClickOutsideEndsTheInput) {
  GfxPoint inside = {35, 21};  // on the left half of the first character
  LocalToGlobal_UiWindows(terminal->macWindow, inside);
  PostClick_UiEvents(inside.h, inside.v, 0);
  Type("!");  // a single click into the text puts the insertion point there
  Return();
  EXPECT_EQ(ReadPlain("abc"), "!abc");
  Advance_SysClock(2.0);
  PostClick_UiEvents(inside.h, inside.v, 0);
  Advance_SysClock(0.1);
  PostClick_UiEvents(inside.h, inside.v, 0);
  Type("Q");
  Return();
  EXPECT_EQ(ReadPlain("abc"), "Q");
  GfxPoint outside = {200, 300};
  LocalToGlobal_UiWindows(terminal->macWindow, outside);
  Advance_SysClock(2.0);
  PostClick_UiEvents(outside.h, outside.v, 0);
  EXPECT_EQ(ReadPlain("abc"), "abc");
  EXPECT_EQ(LastKeyCode_LineEditor, MouseDown_ANSIBase);
}

TEST_F(LineEditorTest, OnTheTerminalAClickAbandonsTheInput) {
  CUP_ANSITerm(terminal, 2, 10);
  Type("xy");
  GfxPoint p = {60, 60};
  LocalToGlobal_UiWindows(terminal->macWindow, p);
  PostClick_UiEvents(p.h, p.v, 0);
  char text[16] = "old";
  ReadEditorString_LineEditor(text);
  EXPECT_STREQ(text, "old");
  EXPECT_EQ(LastKeyCode_LineEditor, MouseDown_ANSIBase);
  EXPECT_FALSE(Editting_LineEditor);
  // Typed keys replace the whole text; Return accepts it.
  FlushEvents_UiEvents(EveryEvent_UiEvents, 0);
  CUP_ANSITerm(terminal, 2, 10);
  Type("new");
  Return();
  ReadEditorString_LineEditor(text);
  EXPECT_STREQ(text, "new");
  int32_t row = 0, column = 0;
  GetCUP_ANSITerm(terminal, row, column);
  EXPECT_EQ(row, 2);
  EXPECT_EQ(column, 13);
}

}  // namespace
