#pragma once
#include <string>
#include <vector>

#include "TerminalFixture.h"
#include "appenv/DialogUtils.h"
#include "appenv/ModMenus.h"
#include "appenv/Shell.h"
#include "platform/ui/UiClipboard.h"
#include "platform/ui/UiResponder.h"
#include "runtime/BufferText.h"
#include "terminal/EditDisplay.h"
#include "terminal/EditState.h"
#include "terminal/EditUtility.h"
#include "terminal/Editor.h"
#include "terminal/LineEditor.h"
#include "terminal/ScrollBars.h"

// The editor as the program starts it, editing the text buffer "/Doc" in a
// buffer window of its own in front; keys typed into it as a person types
// them, and what the editor shows of the buffer.

// A key as a person presses it: the virtual key, its character, the
// modifier keys held.
struct Key {
  uint8_t key;
  char character;
  uint16_t modifiers;
};

constexpr Key Gold = {KeyPadClear_UiEvents, 0, 0};
constexpr Key Return = {KeyReturn_UiEvents, 13, 0};
constexpr Key PadEnter = {KeyPadEnter_UiEvents, 0, 0};
constexpr Key Char(char c, uint16_t modifiers = 0) { return Key{0, c, modifiers}; }
constexpr Key Pad(int digit) {
  return Key{uint8_t(digit <= 7 ? KeyPad0_UiEvents + digit : KeyPad8_UiEvents + digit - 8), char('0' + digit), 0};
}

// The editor's state as the program's start leaves it, without a root console.
// Its prompts read through the line editor, started here as well.
inline void StartEditor() {
  InitModule_LineEditor();
  InitModule_ScrollBars();
  InitModule_Editor();
  RootTerminal_Shell = nullptr;
  RootWindow_Shell = nullptr;
  Initialize_Editor();
}

// An empty menu bar and no scripted answers.
inline void ResetMenus() {
  for (int16_t h = 1; h <= MaxMenus_ModMenus; ++h) {
    int16_t handle = h;
    if (Info_ModMenus[h].menu != 0) DeleteMenu_ModMenus(handle);
  }
  InitModule_ModMenus();
  InitModule_DialogUtils();
  Reset_UiResponder();
}

struct EditWindowFixture : TerminalFixture {
  BufferDescriptor* buffer = nullptr;
  std::vector<bool> results;  // of every ProcessCommand_Editor call of Pump, in order

  void SetUp() override {
    TerminalFixture::SetUp();
    StartEditor();
    ZeroScrap_UiClipboard();
    buffer = Enter_Buffer("/Doc", BufferOrganization::text);
    ASSERT_NE(buffer, nullptr);
    WindowParameters params = {60, 40, 460, 640, Courier_Graphics, 12};
    ASSERT_TRUE(CreateBufferWindow_EditUtility(buffer, params, BufferWindowKind_EditUtility, false, true, true));
    SetupBuffer_EditUtility(buffer, true, false, true);
    ASSERT_NE(Console_EditState, nullptr);
  }
  void TearDown() override {
    CloseBufferWindow_EditUtility(buffer);
    ZeroScrap_UiClipboard();
    TerminalFixture::TearDown();
  }

  // The buffer holds the lines, shown from line 1 with the cursor at (line,
  // column), no selection or message, searching forward.
  void SetText(const std::vector<std::string>& lines, int32_t line = 1, int32_t column = 1) {
    Remove_BufferText(buffer, 1, RecordCount_BufferText(buffer));
    for (const std::string& l : lines) Append_BufferText(buffer, Ref(l));
    SelectActive_EditState = false;
    Forward_EditState = true;
    SetupBuffer_EditUtility(buffer, true, false, true);
    MoveCursor_EditDisplay(line, column);
  }
  std::vector<std::string> Text() const { return LinesOf(buffer); }
  static std::string Message() { return MessageActive_EditState ? MessageText_EditState : ""; }
  static std::string Clipboard() {
    std::string text;
    GetText_UiClipboard(text);
    return text;
  }
  static void ExpectCursor(int32_t line, int32_t column, const char* what = "") {
    EXPECT_EQ(CursorLine_EditState, line) << what;
    EXPECT_EQ(CursorColumn_EditState, column) << what;
  }

  // Every delivered event of the edit window goes to the interpreter, as the
  // notebook window hands them on; menu choices are run while reading.
  void Pump() {
    PumpEvents(Console_EditState, [this](EventKeyCode code, char character, uint8_t modifiers) {
      const UiWindowRef other = FoundWindow_ANSIEvents;
      if (code == Update_ANSIBase && TerminalOfWindow_ANSITerm(other) == nullptr) {
        // A window without a terminal has nothing to draw here.
        BeginUpdate_UiWindows(other);
        EndUpdate_UiWindows(other);
        return;
      }
      results.push_back(ProcessCommand_Editor(code, character, modifiers));
    });
  }
  static void Post(const std::vector<Key>& keys) {
    for (const Key& k : keys) ASSERT_TRUE(PostKeyDown_UiEvents(k.key, k.character, k.modifiers));
  }
  // The keys all go into the queue first: a prompt waits for its keys.
  void Type(const std::vector<Key>& keys) {
    Post(keys);
    Pump();
  }
};
