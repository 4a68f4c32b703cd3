/*
 * Turns one key or window event, given as a code, a character and modifier bits, into a readable
 * line and writes it to the terminal output. DecodeKey_ModDialogTools picks the text by code: code
 * 2 shows the typed character; a code in the label table shows its label, the character number and
 * the name of the active window; code 62 shows the character number; any other code above 1 shows
 * both numbers. The names of the set modifier bits follow. WriteKey_ModDialogTools builds the line
 * in its own buffer and skips an empty result.
 */
#include <cstdint>
#include <cstring>

#include "appenv/MacEnv.h"
#include "appenv/ModWindow.h"
#include "dialogs/ModDialogTools.h"
#include "runtime/Decode.h"
#include "runtime/TermIO.h"
#include "terminal/ANSITerm.h"
#include "terminal/TermWindow.h"

namespace {

// The labels of the window events, each 18 characters, by code 48..60.
struct WindowLabel {
  // The event code searched for; 59 has no row, so it falls to the generic "Key:" form.
  uint8_t code;
  const char* label;
};
constexpr WindowLabel WindowLabels[] = {
    {48, "KeyMouse      :   "}, {49, "KeyDoubleMouse:   "}, {50, "KeyTripleMouse:   "},
    {51, "KeyMouseStillDown:"}, {52, "KeyDeactivate :   "}, {53, "KeyActivate   :   "},
    {54, "KeyUpdate     :   "}, {55, "KeyWindow     :   "}, {56, "KeyMoved      :   "},
    {57, "KeyIconize    :   "}, {58, "KeyResized    :   "}, {60, "KeyWindowClose:   "},
};

// Indexed by modifier bit 0..4. Each word carries its own leading blank, so several set bits join
// directly, e.g. bits 1 and 4 give " shift control".
constexpr const char* ModifierWords[] = {" command", " shift", " caps", " option", " control"};

ConstStringRef Text(const char* text) { return ConstStringRef(text, int32_t(std::strlen(text))); }

// Linear search, so the row order of WindowLabels does not matter; nullptr sends the caller on to
// its later cases.
const char* WindowLabelOf(uint8_t code) {
  for (const WindowLabel& w : WindowLabels)
    if (w.code == code) return w.label;
  return nullptr;
}

// The dialog's name comes first; the window != 0 tests keep a zero window from matching the logo
// or notebook references.
void AppendWindowName(StringRef text) {
  const UiWindowRef window = ActiveWindow_ANSITerm();
  const DialogRecord* const dialog = MacWindowToDialogPtr_ModDialogTools(window);
  if (dialog != nullptr) {
    Concat_Strings(text, dialog->name);
  } else if (window != 0 && window == LogoWindowPtr_MacEnv) {
    Concat_Strings(text, "Logo");
  } else if (window != 0 && window == GetMacWindow_ModWindow(Window_TermWindow)) {
    Concat_Strings(text, "Notebook");
  } else {
    char hex[12] = "";
    Hexadecimal_Decode(uint32_t(window), hex, 8);
    // The reference always shows all eight digits.
    for (char& c : hex)
      if (c == ' ') c = '0';
    Concat_Strings(text, "wind:");
    Concat_Strings(text, hex);
  }
}

}  // namespace

// The label, the character number in a field of 3, three blanks, then the window name.
void ListWindow(ConstStringRef label, uint8_t character, StringRef text) {
  Concat_Strings(text, label);
  Integer_Decode(character, text, 3);
  Concat_Strings(text, "   ");
  AppendWindowName(text);
}

// Appends and never clears, so the caller passes an empty buffer. Codes 0 and 1 add nothing, and
// only modifier words can follow.
void DecodeKey_ModDialogTools(uint8_t code, char character, uint8_t modifiers, StringRef text) {
  const uint8_t value = uint8_t(character);
  if (code == 2) {
    const char letter[2] = {character, '\0'};
    Concat_Strings(text, "KeyCharacter  :   ");
    Concat_Strings(text, letter);
  } else if (const char* label = WindowLabelOf(code)) {
    ListWindow(Text(label), value, text);
  } else if (code == 62) {
    Concat_Strings(text, "KeyOSEvent    :   ");
    Integer_Decode(value, text, 3);
  } else if (code > 1) {
    Concat_Strings(text, "Key: ");
    Integer_Decode(code, text, 3);
    Concat_Strings(text, ",   Char:");
    Integer_Decode(value, text, 3);
  }
  for (int32_t bit = 0; bit < 5; ++bit)
    if ((modifiers & (1u << bit)) != 0) Concat_Strings(text, Text(ModifierWords[bit]));
}

void WriteKey_ModDialogTools(uint8_t code, char character, uint8_t modifiers) {
  char line[80] = "";
  DecodeKey_ModDialogTools(code, character, modifiers, line);
  // Codes 0 and 1 with no modifier bits leave the line empty, and nothing is written.
  if (line[0] != '\0') WriteLine_TermIO(line);
}
