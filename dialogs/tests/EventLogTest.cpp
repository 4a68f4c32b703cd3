/*
 * Tests the dialog tools' event decoder and logger against exact expected text. Each case sets the
 * terminal layer's last key code and window, then calls DecodeKey_ModDialogTools, which appends to
 * the given buffer. The tests cover the event labels, window names, modifier words, truncation at
 * the buffer's capacity, and that WriteKey_ModDialogTools adds a notebook line only when the
 * description is not empty.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "DialogWorld.h"
#include "dialogs/ModDialogTools.h"
#include "terminal/ANSIBase.h"
#include "terminal/ANSIEvents.h"
#include "terminal/TermWindow.h"
#include "platform/sys/tests/Restore.h"

using namespace world;

namespace {

class EventLogTest : public DialogWorld {
 protected:
  // The terminal layer's record of the last event read: code and window.
  static void LastEvent(uint8_t code, UiWindowRef window) {
    // The decoder takes the window name from these globals rather than from its arguments, so each
    // case must set them before decoding.
    LastKeyCode_ANSIBase = code;
    FoundWindow_ANSIEvents = window;
  }
  static std::string Decode(uint8_t code, char character, uint8_t modifiers) {
    // The buffer starts empty because the decoder appends to what it finds, as the capacity test
    // shows with "ab".
    char text[80] = "";
    DecodeKey_ModDialogTools(code, character, modifiers, text);
    return text;
  }
};

}  // namespace

TEST_F(EventLogTest, DescribesEveryKindOfEvent) {
  DialogRecord* dialog = Open<0>("Alpha", "Alpha");
  ASSERT_NE(dialog, nullptr);
  InstallNotebook(true);
  const UiWindowRef notebook = GetMacWindow_ModWindow(Window_TermWindow);
  ASSERT_NE(notebook, 0);
  const UiWindowRef logo = NewCWindow_UiWindows(GfxRect{40, 40, 80, 200}, "Logo", true, 2, 0, false, nullptr);
  const UiWindowRef plain = NewCWindow_UiWindows(GfxRect{40, 300, 80, 400}, "Plain", true, 2, 0, false, nullptr);
  // Registers Logo as the logo window for this test, so case 52 prints its name "Logo".
  Restore logoWindow(LogoWindowPtr_MacEnv, logo);
  char hex[12] = "";
  // The Plain window is printed as "wind:" plus its handle in eight uppercase hex digits, despite
  // its title.
  std::snprintf(hex, sizeof(hex), "%08X", unsigned(plain));

  struct Case {
    uint8_t code;
    char character;
    uint8_t modifiers;
    UiWindowRef window;  // of the last event
    std::string text;
  };
  // Codes 0 and 1 without modifiers give no text. Modifier words come in the order command, shift,
  // caps, option, control, so 0x1F gives all five. Codes without a label fall back to the "Key: n,
  // Char: c" form.
  const std::vector<Case> cases = {
      {0, 0, 0, 0, ""},
      {1, 0, 0, 0, ""},
      {0, 0, 0x01, 0, " command"},
      {2, 'a', 0x02, 0, "KeyCharacter  :   a shift"},
      {2, 'z', 0x1F, 0, "KeyCharacter  :   z command shift caps option control"},
      {48, 0, 0, notebook, "KeyMouse      :     0   Notebook"},
      {49, 0, 0x08, dialog->macWindow, "KeyDoubleMouse:     0   Alpha option"},
      {50, 0, 0, dialog->macWindow, "KeyTripleMouse:     0   Alpha"},
      {51, 0, 0, dialog->macWindow, "KeyMouseStillDown:  0   Alpha"},
      {52, 0, 0, logo, "KeyDeactivate :     0   Logo"},
      {53, 0, 0, dialog->macWindow, "KeyActivate   :     0   Alpha"},
      {54, 1, 0, dialog->macWindow, "KeyUpdate     :     1   Alpha"},
      {55, 0, 0, plain, std::string("KeyWindow     :     0   wind:") + hex},
      {56, 0, 0, dialog->macWindow, "KeyMoved      :     0   Alpha"},
      {57, 0, 0, dialog->macWindow, "KeyIconize    :     0   Alpha"},
      {58, 0, 0, dialog->macWindow, "KeyResized    :     0   Alpha"},
      {60, 0, 0, dialog->macWindow, "KeyWindowClose:     0   Alpha"},
      {62, 1, 0, 0, "KeyOSEvent    :     1"},
      {3, 0, 0, 0, "Key:   3,   Char:  0"},
      {59, 0, 0, 0, "Key:  59,   Char:  0"},
      {61, 0, 0x01, 0, "Key:  61,   Char:  0 command"},
  };
  for (const Case& c : cases) {
    LastEvent(c.code, c.window);
    EXPECT_EQ(Decode(c.code, c.character, c.modifiers), c.text) << int(c.code);
  }
  DisposeWindow_UiWindows(logo);
  DisposeWindow_UiWindows(plain);
}

TEST_F(EventLogTest, DescriptionsStopAtTheTextsCapacity) {
  // The buffer holds 11 characters plus the terminator. "ab" leaves room for only the nine
  // characters of "KeyCharac".
  char text[12] = "ab";
  DecodeKey_ModDialogTools(2, 'q', 0x1F, text);
  EXPECT_STREQ(text, "abKeyCharac");
}

TEST_F(EventLogTest, WriteKeyWritesOneLineUnlessEmpty) {
  const size_t before = NotebookLines().size();
  // With the last event cleared, no window name is added. The first two calls decode to empty
  // text, so they add no line.
  LastEvent(0, 0);
  WriteKey_ModDialogTools(0, 0, 0);
  WriteKey_ModDialogTools(1, 0, 0);
  WriteKey_ModDialogTools(0, 0, 0x01);
  WriteKey_ModDialogTools(2, 'a', 0x02);
  const std::vector<std::string> lines = NotebookLines();
  const std::vector<std::string> added(lines.begin() + long(before), lines.end());
  EXPECT_EQ(added, (std::vector<std::string>{" command", "KeyCharacter  :   a shift"}));
}
