#include <algorithm>
#include <cmath>
#include <cstring>

#include "appenv/Alert.h"
#include "appenv/Mouse.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogIcons.h"
#include "dialogs/ModDialogTools.h"
#include "runtime/LongMath.h"
#include "terminal/ANSITerm.h"
#include "terminal/EditState.h"
#include "terminal/LineEditor.h"

// Numbers of drag items and texts of edittext items are typed into the
// item's own rectangle through the single-line input; an accepted text goes
// back into the bound variable. Password fields keep the typed characters in
// the bound variable and show stars.

namespace {

constexpr EventKeyCode kCharacter = 2;
constexpr EventKeyCode kKeypadEnter = 17;
constexpr EventKeyCode kDelete = 46;
constexpr EventKeyCode kMouseDown = 48;
constexpr EventKeyCode kLastWindowEvent = 62;
constexpr EventKeyCode kIgnored = 1;

// A password item is being edited.
bool ReadPassword = false;
// The item being edited: the password filter fills its bound array.
int32_t EditedItem = 0;

int32_t CopyLength(const DialogItem& it) {
  return std::min<int32_t>(it.maxLength, InputStringLength_ModDialogTools) - 1;
}

// Copies at most `length` characters and terminates the destination.
void CopyBounded(char* destination, const char* source, int32_t length) {
  if (length < 0) return;
  int32_t i = 0;
  while (i < length && source[i] != '\0') {
    destination[i] = source[i];
    ++i;
  }
  destination[i] = '\0';
}

// The typed password lives in the bound array: at most maxLength - 1
// characters, so that the array stays terminated.
void FilterPasswordKey(DialogItem& it, uint8_t& code, char& character) {
  char* s = static_cast<char*>(it.valueAddress);
  const int32_t length = int32_t(std::strlen(s));
  const uint8_t ch = uint8_t(character);
  if (code == kCharacter) {
    if (ch > 31) {
      if (length < it.maxLength - 1) {
        s[length] = character;
        s[length + 1] = '\0';
        character = '*';
      } else {
        code = kIgnored;
      }
    } else if (ch == 8) {
      if (length > 0) s[length - 1] = '\0';
    } else if (ch == 27) {
      s[0] = '\0';
    } else if (ch != 9 && ch != 13) {
      code = kIgnored;
    }
  } else if (code == kDelete) {
    if (length > 0) s[length - 1] = '\0';
  } else if (code > kIgnored && !(code >= kMouseDown && code <= kLastWindowEvent)) {
    code = kIgnored;
  }
}

// The line editor's filter while an item text is edited: password keys go
// into the bound array, and the program keeps working.
void FilterGlueProc(uint8_t& code, char& character, uint8_t& modifiers) {
  DialogRecord* dialog = DialogPtr_ModDialog;
  DialogContext context;
  if (!GetState_ModDialogTools(context, dialog)) return;
  if (ReadPassword && EditedItem >= 1 && EditedItem <= dialog->lastItem) {
    DialogItem& it = *dialog->items[EditedItem];
    if (it.valueAddress != nullptr) FilterPasswordKey(it, code, character);
  }
  GlobalEventFilter_ModDialog(dialog->terminal, dialog, code, character, modifiers, false);
  ResetState_ModDialogTools(context);
  SGR_ANSITerm(Console_EditState, Highlighted_ANSITerm);
}

// Leading and trailing blanks only: the blank before a unit stays.
void TrimBlanks(StringRef text) {
  TrimLeading_Strings(text, ' ');
  TrimTrailing_Strings(text, ' ');
}

void StoreNumber(DialogItem& it, double value) {
  void* a = it.valueAddress;
  switch (it.valueType) {
    case LongRealValue: *static_cast<double*>(a) = value; break;
    case RealValue: *static_cast<float*>(a) = float(value); break;
    case Int32Value: *static_cast<int32_t*>(a) = Round_LongMath(value); break;
    case Int16Value: *static_cast<int16_t*>(a) = int16_t(std::clamp(Round_LongMath(value), -32768, 32767)); break;
    case IndexValue: *static_cast<uint8_t*>(a) = uint8_t(std::clamp(Round_LongMath(value), 0, 255)); break;
    default: break;  // a set takes no typed number
  }
}

void StoreBoolean(DialogItem& it, char first) {
  bool value = false;
  if (first == 'T' || first == 'H') {
    value = true;
  } else if (first != 'F' && first != 'L') {
    Beep_Alert();
    return;
  }
  *static_cast<bool*>(it.valueAddress) = value;
  ConversionOK_ModDialogTools = true;
}

// The accepted text into the bound variable.
void StoreInputString(DialogItem& it) {
  ConversionOK_ModDialogTools = false;
  StringRef input(InputString_ModDialogTools);
  if (it.valueAddress == nullptr) return;
  if (it.kind == EditText_ItemKind) {
    CopyBounded(static_cast<char*>(it.valueAddress), InputString_ModDialogTools, CopyLength(it));
    return;
  }
  // The editor was given the text without its padding: unchanged means that.
  char shown[sizeof it.text] = {};
  Assign_Strings(shown, it.text);
  TrimBlanks(shown);
  if (input.Chars[0] == '\0' || Equal_Strings(input, shown)) {
    Clear_Strings(input);
    return;
  }
  TrimLeading_Strings(input, ' ');
  char capital[40] = {};
  Capitalize_Strings(input, capital);  // the first 40 characters
  if (it.valueType == BooleanValue) {
    StoreBoolean(it, capital[0]);
    return;
  }
  static const char off[] = "OFF";
  const int32_t offAt = Search_Strings(capital, off, 0);
  if (offAt >= 0) {
    input.Chars[offAt] = ' ';
    input.Chars[offAt + 1] = ' ';
    input.Chars[offAt + 2] = '0';
    // The number reader takes no leading blanks: "Off" must read as 0.
    TrimLeading_Strings(input, ' ');
  } else if (it.unit[0] != '\0') {
    const int32_t unitAt = Search_Strings(input, it.unit, 1);
    if (unitAt >= 1) input.Chars[unitAt] = '\0';
  }
  TrimTrailing_Strings(input, ' ');
  double value = 0.0;
  // Typed "INF" or "NAN" would pass by the item's limits: refused like any
  // other text that is no number.
  ConversionOK_ModDialogTools =
      CheckNumber_ModDialogUt(input, it.minimum, it.maximum, it.scale, value, it.numberFormat != 0, false) &&
      std::isfinite(value);
  if (ConversionOK_ModDialogTools) StoreNumber(it, value);
}

bool AcceptingKey(EventKeyCode code, char character) {
  if (code == kKeypadEnter || code == kMouseDown) return true;
  if (code != kCharacter) return false;
  if (character == 13) return true;
  if (character == 9) {
    // The dialog gets the Tab once more and moves on to its next text item.
    ReadAgain_ANSITerm();
    return true;
  }
  return false;
}

}  // namespace

bool DoEditText_ModDialogTools(int32_t item, const GfxRect& rect, bool asString, bool shadow) {
  DialogRecord* dialog = DialogPtr_ModDialog;
  if (dialog == nullptr || item < 0 || item > dialog->lastItem) return false;
  DialogItem& it = *dialog->items[item];
  GraphicsWindow* window = dialog->window;
  SavedPort port{nullptr};
  if (!SetPort_Graphics(window, port)) return false;

  SetEditCursor_Mouse();
  RGBBackColor_Gfx(White_Graphics);
  EraseRect_Gfx(rect);
  RGBColor fore{};
  if (shadow) {
    GetForeColor_Gfx(fore);
    RGBForeColor_Gfx(Red_Graphics);
    DrawDropShadow_ModDialogIcons(item);
    RGBForeColor_Gfx(fore);
  }

  ReadPassword = it.kind == EditText_ItemKind && it.isPassword && it.valueAddress != nullptr;
  EditedItem = item;
  if (ReadPassword) static_cast<char*>(it.valueAddress)[0] = '\0';

  const int32_t inset = it.justification != 0 ? 3 : it.textH;
  double startX = 0.0;
  double startY = 0.0;
  double endX = 0.0;
  double endY = 0.0;
  LocalToWindow_Graphics(window, rect.left + inset, rect.top + it.textV, startX, startY);
  LocalToWindow_Graphics(window, rect.right - 1, rect.top + it.textV, endX, endY);

  StringRef input(InputString_ModDialogTools);
  Clear_Strings(input);
  if (asString) {
    if (it.valueAddress != nullptr)
      CopyBounded(InputString_ModDialogTools, static_cast<const char*>(it.valueAddress), CopyLength(it));
  } else {
    Assign_Strings(input, it.text);
    TrimBlanks(input);
  }
  const int32_t maxLength =
      std::min<int32_t>(it.kind == EditText_ItemKind ? it.maxLength : 159, InputStringLength_ModDialogTools - 1);

  const FilterProc_LineEditorType savedFilter = FilterProc_LineEditor;
  TerminalRecord* savedConsole = Console_EditState;
  FilterProc_LineEditor = FilterGlueProc;
  LastKeyCode_LineEditor = 0;
  Console_EditState = dialog->terminal;
  SetFont_ModDialogUt(window, it.font, it.fontSize, it.textStyle);
  DECKPNM_ANSITerm(dialog->terminal);

  ReadClearGraphicsString_LineEditor(window, startX, startY, endX - startX, input, maxLength - 1, rect);
  if (ReadPassword) CopyBounded(InputString_ModDialogTools, static_cast<const char*>(it.valueAddress), CopyLength(it));

  DECKPAM_ANSITerm(dialog->terminal);
  ActivateWindowParameters_Graphics(window);
  const DialogItem& windowItem = *dialog->items[0];
  SetFont_ModDialogUt(window, windowItem.font, windowItem.fontSize, windowItem.textStyle);
  FilterProc_LineEditor = savedFilter;
  Console_EditState = savedConsole;
  SetArrowCursor_Mouse();
  if (shadow) DrawDropShadow_ModDialogIcons(item);

  const bool accepted = AcceptingKey(LastKeyCode_LineEditor, LastKeyChar_LineEditor);
  if (accepted) StoreInputString(it);
  ReadPassword = false;
  EndPort_Graphics(window, port);
  return accepted;
}
