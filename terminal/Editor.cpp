/*
 * Turns each event that reaches the edit window into an editing command on the edit buffer.
 * ProcessCommand_Editor is the entry point. It sends mouse and window events to
 * MouseOrWindowEvent. Other keys go through the GOLD state (GoldSet, DoRepeatCount, Count), which
 * lasts across calls, so a GOLD key, then digits, then a key make up one command. Keypad keys are
 * looked up in the KeypadKeys table, arrows go to CursorKey, and characters and function keys go
 * through switches. The macro functions drive the shared trace state, and InitModule_Editor
 * installs Initialize_Editor and EditShell_Editor as hooks of the shell.
 */
#include "terminal/Editor.h"

#include <cstdio>

#include "appenv/Mouse.h"
#include "appenv/ScrapUtil.h"
#include "appenv/Shell.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiWindows.h"
#include "runtime/BufferText.h"
#include "runtime/Strings.h"
#include "terminal/ANSITerm.h"
#include "terminal/EditDisplay.h"
#include "terminal/EditKeys.h"
#include "terminal/EditState.h"
#include "terminal/EditUndo.h"
#include "terminal/EditUtility.h"
#include "terminal/ScrollBars.h"

namespace {

// Counts beyond any buffer's lines or any line's characters mean nothing, and
// a count multiplied by a window's height must stay a number: typed counts
// stop here instead of wrapping around.
constexpr uint32_t MaxRepeatCount = 32767;

// As a plain character it deletes towards the line start (or the line end with option). After GOLD
// it cancels the pending count.
constexpr char Escape = 27;
constexpr char InvalidGoldKey[] = "Invalid key following GOLD";

// True while the last key was GOLD, so the next key is read as a count digit or as a GOLD command.
bool GoldSet = false;
// True once a digit has followed GOLD; the next key then runs its plain command with the count
// instead of its GOLD command.
bool DoRepeatCount = false;
// The n handed to every command; it is reset to 1 for each key that does not follow GOLD.
uint32_t Count = 0;
// The passes of a running macro still to go; MacroStop_Editor counts it down.
uint32_t MacroRepeatCount = 0;

// Clears only the GOLD and count state; MacroRepeatCount is cleared separately by
// InitModule_Editor.
void InitModule() {
  GoldSet = false;
  DoRepeatCount = false;
  Count = 0;
}

// The character as an unsigned byte, so codes above 127 compare as 128 to 255 instead of negative
// values.
uint8_t Code(char character) { return static_cast<uint8_t>(character); }

bool Held(uint8_t modifiers, uint8_t bit) { return (modifiers & bit) != 0; }

void ShowNumberMessage(const char* text, uint32_t number) {
  char message[StringSize_EditState];
  std::snprintf(message, sizeof message, "%s%u", text, unsigned(number));
  Message_EditDisplay(message);
}

// Builds the message from the code and character, then adds each held modifier's name in table
// order. For example, character 'a' with shift and control gives "Invalid key: <code>, 97, shift,
// control".
void InvalidKeyAlert(EventKeyCode code, char character, uint8_t modifiers) {
  char message[StringSize_EditState];
  int length =
      std::snprintf(message, sizeof message, "Invalid key: %u, %u", unsigned(code), unsigned(Code(character)));
  constexpr struct {
    uint8_t bit;
    const char* name;
  } names[] = {{Command_ANSIBase, ", command"}, {Shift_ANSIBase, ", shift"}, {CapsLock_ANSIBase, ", cap"},
               {Option_ANSIBase, ", option"},   {Control_ANSIBase, ", control"}};
  for (const auto& name : names) {
    if (Held(modifiers, name.bit)) {
      length += std::snprintf(message + length, sizeof message - size_t(length), "%s", name.name);
    }
  }
  Message_EditDisplay(message);
}

void StartSelectionWhenNone() {
  if (!SelectActive_EditState) Select_EditKeys();
}

void ResetWhenSelected() {
  if (SelectActive_EditState) Reset_EditKeys();
}

// Arrow keys, with or without GOLD; control before option before shift.
void CursorKey(EventKeyCode code, uint8_t modifiers, int32_t n) {
  // The direction is saved here and restored at the end, because option and control on left or
  // right set it for this one key only.
  const bool saved = Forward_EditState;
  const bool control = Held(modifiers, Control_ANSIBase);
  // Only one modifier counts, and control wins. So control-shift-arrow acts as control-arrow and
  // does not extend a selection.
  const bool option = !control && Held(modifiers, Option_ANSIBase);
  const bool shift = !control && !option && Held(modifiers, Shift_ANSIBase);
  // Shift opens a selection at the cursor when none exists, so shifted arrows always extend one.
  // Up has no option or control variant and falls back to MoveUp.
  if (shift) StartSelectionWhenNone();
  switch (code) {
    case ArrowUp_ANSIBase:
      if (shift) {
        ArrowUp_EditKeys(n);
      } else {
        MoveUp_EditKeys(n);
      }
      break;
    case ArrowDown_ANSIBase:
      if (shift) {
        ArrowDown_EditKeys(n);
      } else if (option) {
        ToNextLine_EditKeys(n);
      } else {
        MoveDown_EditKeys(n);
      }
      break;
    case ArrowLeft_ANSIBase:
      if (shift) {
        ArrowLeft_EditKeys(n);
      } else if (option) {
        Forward_EditState = false;
        Word_EditKeys(n);
      } else if (control) {
        // Control-left runs ToNextLine_EditKeys in the backward direction.
        Forward_EditState = false;
        ToNextLine_EditKeys(n);
      } else {
        MoveLeft_EditKeys(n);
      }
      break;
    default:  // right
      if (shift) {
        ArrowRight_EditKeys(n);
      } else if (option) {
        Forward_EditState = true;
        Word_EditKeys(n);
      } else if (control) {
        // Control-right runs EOL_EditKeys forwards.
        Forward_EditState = true;
        EOL_EditKeys(n);
      } else {
        MoveRight_EditKeys(n);
      }
      break;
  }
  Forward_EditState = saved;
}

// Gives 0 with no buffer or for a line outside 1 to the line count, so LineLength + 1 is always a
// usable column behind the line's end.
int32_t LineLength(int32_t line) {
  if (EditBuffer_EditState == nullptr || line < 1 || line > RecordCount_BufferText(EditBuffer_EditState)) return 0;
  return RecordLength_BufferText(EditBuffer_EditState, line);
}

// F3: the cursor line becomes the kept line (with its line break unless it is
// the last line) and the cursor goes on to the next line, or to the end of
// the last one.
void CopyLine() {
  const int32_t count = EditBuffer_EditState != nullptr ? RecordCount_BufferText(EditBuffer_EditState) : 0;
  const int32_t line = CursorLine_EditState;
  if (line >= 1 && line <= count) {
    Get_BufferText(EditBuffer_EditState, line, DeletedLine_EditState);
  } else {
    Clear_Strings(DeletedLine_EditState);
  }
  if (line >= count) {
    DeletedLineCR_EditState = false;
    MoveCursor_EditDisplay(line, LineLength(line) + 1);
  } else {
    DeletedLineCR_EditState = true;
    MoveCursor_EditDisplay(line + 1, 1);
  }
}

bool IsLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Double click: the word around the column the first click placed the cursor
// on. Digits with points make one number (3.14); the line's text decides
// alone, so the scan never reads past its end.
void SelectWord() {
  // Any earlier selection is dropped first, so Select_EditKeys below starts a new one.
  ResetWhenSelected();
  char text[StringSize_EditState];
  Clear_Strings(text);
  if (EditBuffer_EditState != nullptr && CursorLine_EditState >= 1 &&
      CursorLine_EditState <= RecordCount_BufferText(EditBuffer_EditState)) {
    Get_BufferText(EditBuffer_EditState, CursorLine_EditState, text);
  }
  const int32_t length = Length_Strings(text);
  // Gives 0 outside the line, and 0 belongs to no word, so both scans stop at the line's ends.
  auto at = [&](int32_t column) -> uint8_t {
    return column >= 1 && column <= length ? Code(text[column - 1]) : 0;
  };
  const int32_t c0 = CursorColumn_EditState;
  bool number = false;
  int32_t column = c0;
  int32_t start = 1;
  // Walks left from the cursor. Number records whether a digit lay to the right with no letter
  // between, which is what lets a point join a number. Column 1 is never tested, so a word
  // reaching it starts there.
  while (column > 1) {
    const uint8_t c = at(column);
    if (IsLetter(c) || c == '_' || c >= 128) {
      number = false;
    } else if (IsDigit(c)) {
      number = true;
    } else if (!(c == '.' && number)) {
      // Trace for "x = 3.14" with the cursor on column 7: '1' and '4' are digits... more exactly,
      // '1' is a digit, '.' is kept, '3' is a digit, and the blank at 4 gives start 5. The forward
      // scan stops at column 9, so "3.14" is selected.
      start = column + 1;
      break;
    }
    --column;
  }
  // The column is set to the word's start before Select_EditKeys, and the end is set afterwards.
  CursorColumn_EditState = start;
  Select_EditKeys();
  column = c0;
  // With the cursor on an apostrophe, apostrophes do not join a number; otherwise a number may
  // take them, and any word may take '^'.
  const bool apostropheAtStart = at(c0) == '\'';
  while (column <= length) {
    const uint8_t c = at(column);
    const bool belongs = IsLetter(c) || c == '^' || c == '_' || IsDigit(c) || (c >= 128 && !number) ||
                         (c == '.' && number) || (c == '\'' && number && !apostropheAtStart);
    if (!belongs) break;
    ++column;
  }
  CursorColumn_EditState = column;
  DesiredColumn_EditState = column;
  // When the cursor stood on a character that belongs to no word, nothing is selected.
  SelectActive_EditState = column != c0;
  Redraw_EditDisplay(CursorLine_EditState, 1, CursorLine_EditState, column);
}

// Triple click: the cursor line with its line break; the last line, which
// has none, up to its end.
void SelectLine() {
  ResetWhenSelected();
  const int32_t line = CursorLine_EditState;
  // The selection is anchored at column 1 of the cursor line. Ending at column 1 of the next line
  // takes in the line break.
  DoMoveCursor_EditDisplay(line, 1, 0);
  Select_EditKeys();
  const int32_t count = EditBuffer_EditState != nullptr ? RecordCount_BufferText(EditBuffer_EditState) : 0;
  if (line < count) {
    DoMoveCursor_EditDisplay(line + 1, 1, 1);
  } else {
    DoMoveCursor_EditDisplay(line, LineLength(line) + 1, 1);
  }
}

// A window reference of 0 never counts as the edit window.
bool OwnWindow(UiWindowRef window) {
  return window != 0 && Window_EditState != nullptr && window == GetMacWindow_ModWindow(Window_EditState);
}

void MouseRowColumn(int32_t& row, int32_t& column) {
  // Row and column start at 0 before the terminal fills them in.
  row = 0;
  column = 0;
  GetMouseCUP_ANSITerm(Console_EditState, row, column);
}

void Drag(uint8_t modifiers) {
  int32_t row = 0;
  int32_t column = 0;
  MouseRowColumn(row, column);
  // With a selection, or with command held, dragging only moves the cursor. Otherwise a selection
  // starts once the mouse column, plus FirstColumn_EditState, differs from the cursor column. In
  // the same column it starts only off the buffer's first row and while FirstLine_EditState + row
  // stays below the line count.
  if (SelectActive_EditState || Held(modifiers, Command_ANSIBase)) {
    Position_EditKeys(row, column);
  } else if (column + FirstColumn_EditState != CursorColumn_EditState) {
    Select_EditKeys();
    Position_EditKeys(row, column);
  } else if (!(row == 1 && FirstLine_EditState == 1) && EditBuffer_EditState != nullptr &&
             FirstLine_EditState + row < RecordCount_BufferText(EditBuffer_EditState)) {
    Select_EditKeys();
    Position_EditKeys(row, column);
  }
}

// Mouse and window events; false after activation and a click into a window
// that was behind.
bool MouseOrWindowEvent(EventKeyCode code, char character, uint8_t modifiers) {
  const UiWindowRef window = ActiveWindow_ANSITerm();
  bool result = true;
  switch (code) {
    case MouseDown_ANSIBase:
      // Clicks in other windows are ignored here. Shift extends the selection, command keeps it,
      // and a plain click drops it.
      if (OwnWindow(window)) {
        if (Held(modifiers, Shift_ANSIBase)) {
          StartSelectionWhenNone();
        } else if (!Held(modifiers, Command_ANSIBase)) {
          ResetWhenSelected();
        }
        MessageClear_EditDisplay();
        int32_t row = 0;
        int32_t column = 0;
        MouseRowColumn(row, column);
        Position_EditKeys(row, column);
      }
      break;
    case DoubleClick_ANSIBase:
      if (OwnWindow(window)) {
        SelectWord();
        MessageClear_EditDisplay();
      }
      break;
    case TripleClick_ANSIBase:
      if (OwnWindow(window)) SelectLine();
      break;
    // Drags are not checked against the edit window.
    case Drag_ANSIBase:
      Drag(modifiers);
      break;
    case Deactivated_ANSIBase:
      ActivateWindow_EditUtility(window, false);
      break;
    case Activated_ANSIBase:
      ActivateWindow_EditUtility(window, true);
      // Activation answers false, as does a click into a background window.
      result = false;
      break;
    case Update_ANSIBase:
      UpdateMacWindow_EditUtility(window);
      break;
    case BackgroundClick_ANSIBase:
      // The key window flag is cleared before the clicked window's buffer is brought to the front.
      ProcessingKeyWindow_ANSITerm = false;
      BringToFront_EditUtility(window);
      result = false;
      break;
    case WindowResized_ANSIBase:
      if (OwnWindow(window)) {
        // A resize sets up the edit buffer again with a redraw, before the scroll bars and the
        // cursor are fitted to the new size.
        SetupBuffer_EditUtility(EditBuffer_EditState, true, false, false);
        Resize_ScrollBars(Console_EditState);
        ResetCursorPosition_EditDisplay();
      }
      break;
    case CloseBox_ANSIBase:
      CloseFrontWindow_EditUtility();
      break;
    case SuspendResume_ANSIBase:
      ActivateWindow_EditUtility(window, character != 0);
      break;
    default:  // window moved, other keys: nothing
      break;
  }
  CursorShow_ANSITerm(Console_EditState);
  // Every mouse or window event cancels a pending GOLD, but not the count.
  GoldSet = false;
  return result;
}

// Relies on the order of the event codes in ANSIBase: two ranges and one single code.
bool IsMouseOrWindowEvent(EventKeyCode code) {
  return (code >= MouseDown_ANSIBase && code <= WindowMoved_ANSIBase) || code == WindowResized_ANSIBase ||
         (code >= CloseBox_ANSIBase && code <= SuspendResume_ANSIBase);
}

void PlainCharacter(char character, uint8_t modifiers, int32_t n) {
  switch (Code(character)) {
    case 8:
      MoveToBOL_EditKeys();
      break;
    case 9:
      if (Held(modifiers, Option_ANSIBase)) {
        // Toggling the tab mode before and after gives this one option-tab the other tab mode and
        // leaves the setting as it was.
        FixHorizontalTab_EditState = !FixHorizontalTab_EditState;
        HorizontalTab_EditKeys(n);
        FixHorizontalTab_EditState = !FixHorizontalTab_EditState;
      } else {
        HorizontalTab_EditKeys(n);
      }
      break;
    case 10:
      DeletePrevWord_EditKeys(n);
      break;
    case 13:
      Return_EditKeys(n);
      break;
    case 21:
      DeleteBOL_EditKeys(n);
      break;
    case 23:
      Rewrite_EditKeys();
      break;
    case Escape:
      if (Held(modifiers, Option_ANSIBase)) {
        DeleteEOL_EditKeys(n);
      } else {
        DeleteBOL_EditKeys(n);
      }
      break;
    case 28:
      // Codes 28 and 29 only switch DoSearchLine_EditState off and on.
      DoSearchLine_EditState = false;
      break;
    case 29:
      DoSearchLine_EditState = true;
      break;
    default:
      // Other control characters are reported; every code from 32 up is inserted n times.
      if (Code(character) < 32) {
        InvalidKeyAlert(Character_ANSIBase, character, modifiers);
      } else {
        InsertCharacter_EditKeys(character, n);
      }
      break;
  }
}

// Delete (backward) and forward delete.
void DeleteKey(bool backward, uint8_t modifiers, int32_t n) {
  // A selection is deleted whole, and the count and modifiers are ignored.
  if (SelectActive_EditState) {
    DeleteSelection_EditUndo();
  } else if (Held(modifiers, Option_ANSIBase)) {
    if (backward) {
      DeletePrevWord_EditKeys(n);
    } else {
      DeleteWord_EditKeys(n);
    }
  } else if (Held(modifiers, Control_ANSIBase)) {
    UndeleteWord_EditKeys(n);
  } else if (backward) {
    Rubout_EditKeys(n);
  } else {
    DeleteChar_EditKeys(n);
  }
}

// The keypad's keys 7 (keypad 0) to 24 (keypad "*"): the plain command and
// the GOLD command of each; NIL where the key has none of its own.
using KeypadCommand = void (*)(int32_t n, uint8_t modifiers);
struct KeypadKey {
  KeypadCommand plain;
  KeypadCommand gold;
};
// Indexed by code - Keypad0_ANSIBase, so the entries must follow the key codes' order. An empty
// lambda makes a key do nothing silently. A null entry falls through to the other dispatch, which
// ends in an invalid-key message.
const KeypadKey KeypadKeys[KeypadMultiply_ANSIBase - Keypad0_ANSIBase + 1] = {
    {[](int32_t n, uint8_t) { ToNextLine_EditKeys(n); }, [](int32_t n, uint8_t) { OpenLine_EditKeys(n); }},
    {[](int32_t n, uint8_t) { Word_EditKeys(n); }, [](int32_t n, uint8_t) { ChangeCase_EditKeys(n); }},
    {[](int32_t n, uint8_t) { EOL_EditKeys(n); }, [](int32_t n, uint8_t) { DeleteEOL_EditKeys(n); }},
    {[](int32_t n, uint8_t) { Char_EditKeys(n); }, [](int32_t n, uint8_t) { SpecialInsert_EditKeys(n); }},
    {[](int32_t, uint8_t) { SetForward_EditKeys(); }, [](int32_t, uint8_t) { Bottom_EditKeys(); }},
    {[](int32_t, uint8_t) { SetBackwards_EditKeys(); }, [](int32_t, uint8_t) { Top_EditKeys(); }},
    {[](int32_t, uint8_t) { Cut_EditKeys(); }, [](int32_t n, uint8_t) { Paste_EditKeys(n); }},
    {[](int32_t, uint8_t) { InsertionPoint_EditDisplay(); }, [](int32_t, uint8_t) {}},
    {[](int32_t n, uint8_t) { Section_EditKeys(n); }, nullptr},
    {[](int32_t, uint8_t) { Append_EditKeys(); }, [](int32_t n, uint8_t) { Replace_EditKeys(n); }},
    // keypad Enter
    {[](int32_t, uint8_t modifiers) {
       if (Held(modifiers, Option_ANSIBase)) {
         Reset_EditKeys();
       } else {
         Select_EditKeys();
       }
       InsertionPoint_EditDisplay();
     },
     [](int32_t n, uint8_t) { Substitute_EditKeys(n); }},
    // keypad "-", "+", "."
    {[](int32_t n, uint8_t) { DeleteWord_EditKeys(n); }, [](int32_t n, uint8_t) { UndeleteWord_EditKeys(n); }},
    {[](int32_t n, uint8_t) { DeleteChar_EditKeys(n); }, [](int32_t n, uint8_t) { UndeleteChar_EditKeys(n); }},
    {[](int32_t, uint8_t) {
       Select_EditKeys();
       InsertionPoint_EditDisplay();
     },
     [](int32_t, uint8_t) {
       Reset_EditKeys();
       InsertionPoint_EditDisplay();
     }},
    // keypad clear is GOLD itself
    {nullptr, nullptr},
    // keypad "=", "/", "*"
    {[](int32_t, uint8_t) { Help_EditKeys(); }, [](int32_t n, uint8_t) { FindSelection_EditKeys(n); }},
    {[](int32_t n, uint8_t) { FindNext_EditKeys(n); }, [](int32_t n, uint8_t) { Find_EditKeys(n); }},
    {[](int32_t n, uint8_t) { DeleteLine_EditKeys(n); }, [](int32_t n, uint8_t) { UndeleteLine_EditKeys(n); }},
};

const KeypadKey* KeypadKeyOf(EventKeyCode code) {
  // Null outside the keypad range, so PlainKey and GoldKey go on to their other cases.
  if (code < Keypad0_ANSIBase || code > KeypadMultiply_ANSIBase) return nullptr;
  return &KeypadKeys[code - Keypad0_ANSIBase];
}

bool IsArrow(EventKeyCode code) { return code >= ArrowUp_ANSIBase && code <= ArrowRight_ANSIBase; }

void PlainKey(EventKeyCode code, char character, uint8_t modifiers, int32_t n) {
  // Keypad commands come first, then arrows, then the switch.
  if (const KeypadKey* const key = KeypadKeyOf(code); key != nullptr && key->plain != nullptr) {
    key->plain(n, modifiers);
    return;
  }
  if (IsArrow(code)) {
    CursorKey(code, modifiers, n);
    return;
  }
  switch (code) {
    case Character_ANSIBase:
      PlainCharacter(character, modifiers, n);
      break;
    case Help_ANSIBase:
      Help_EditKeys();
      break;
    case F1_ANSIBase:
      UndeleteLine_EditKeys(1);
      break;
    case F1_ANSIBase + 1:
      // F2 deletes the whole cursor line, because it moves to the line's start first.
      MoveToBOL_EditKeys();
      DeleteLine_EditKeys(1);
      break;
    case F1_ANSIBase + 2:
      CopyLine();
      break;
    case Home_ANSIBase:
    case End_ANSIBase:
    case PageUp_ANSIBase:
    case PageDown_ANSIBase:
      // Shift keeps the selection, so these extend it.
      if (!Held(modifiers, Shift_ANSIBase)) ResetWhenSelected();
      if (code == Home_ANSIBase) {
        Top_EditKeys();
      } else if (code == End_ANSIBase) {
        Bottom_EditKeys();
      } else {
        // The page keys have their own direction, for this key only.
        const bool saved = Forward_EditState;
        Forward_EditState = code == PageDown_ANSIBase;
        Section_EditKeys(n);
        Forward_EditState = saved;
      }
      break;
    case Delete_ANSIBase:
    case ForwardDelete_ANSIBase:
      DeleteKey(code == Delete_ANSIBase, modifiers, n);
      break;
    default:  // the other function keys, 45, 57, 59 and 63 on
      InvalidKeyAlert(code, character, modifiers);
      break;
  }
}

// Letters take either case, while symbols and digits after GOLD are handled earlier as counts.
void GoldCharacter(char character, int32_t n) {
  switch (Code(character)) {
    case '!':
      Undo_EditKeys();
      break;
    case '#':
      CopyToPaste_EditKeys();
      break;
    case '$':
      CutThenPaste_EditKeys(n);
      break;
    case '@':
      CutToPaste_EditKeys();
      break;
    case 'C':
    case 'c':
      Clear_EditKeys();
      break;
    case 'F':
    case 'f':
      Find_EditKeys(n);
      break;
    case 'L':
    case 'l':
      MacroLearn_Editor();
      break;
    case 'R':
    case 'r':
      Read_EditKeys(n);
      break;
    case 'S':
    case 's':
      MacroStop_Editor();
      break;
    case 'T':
    case 't': {
      FixHorizontalTab_EditState = !FixHorizontalTab_EditState;
      // "ON" names the aligning mode, which fixed stops switch off.
      if (FixHorizontalTab_EditState) {
        Message_EditDisplay("Align TAB: OFF.");
      } else {
        Message_EditDisplay("Align TAB: ON.");
      }
      break;
    }
    case 'W':
    case 'w':
      Write_EditKeys(n);
      break;
    case 'X':
    case 'x':
      // Count never exceeds 32767, so n is never negative here.
      MacroExecute_Editor(uint32_t(n));
      break;
    default:
      Message_EditDisplay(InvalidGoldKey);
      break;
  }
}

void GoldKey(EventKeyCode code, char character, uint8_t modifiers, int32_t n) {
  if (const KeypadKey* const key = KeypadKeyOf(code); key != nullptr && key->gold != nullptr) {
    key->gold(n, modifiers);
  } else if (IsArrow(code)) {
    // Arrows act the same with or without GOLD; only their n differs.
    CursorKey(code, modifiers, n);
  } else if (code == Character_ANSIBase) {
    GoldCharacter(character, n);
  } else if (code >= F1_ANSIBase && code <= F15_ANSIBase) {
    Message_EditDisplay("Undefined function key with GOLD.");
  } else {
    Message_EditDisplay(InvalidGoldKey);
  }
}

// Keypad clear or F11 (F1 + 10).
bool IsGoldKey(EventKeyCode code) { return code == KeypadClear_ANSIBase || code == F1_ANSIBase + 10; }

}  // namespace

bool ProcessCommand_Editor(EventKeyCode& code, char& character, uint8_t& modifiers) {
  // The mouse cursor is updated on every call, even for empty events.
  SetCursor_Editor();
  // Undo is dropped whenever it was recorded for another buffer, so it is never applied to a
  // buffer it was not made for.
  if (UndoOwner_EditUndo != EditBuffer_EditState) ClearUndo_EditUndo();
  if (code == NoEvent_ANSIBase || code == Consumed_ANSIBase) return true;
  if (IsMouseOrWindowEvent(code)) return MouseOrWindowEvent(code, character, modifiers);

  // Count is reset only when no GOLD is pending, so digits typed after GOLD survive until the
  // command key arrives.
  if (!GoldSet) {
    Count = 1;
    DoRepeatCount = false;
  }
  MessageClear_EditDisplay();
  if (IsGoldKey(code)) {
    GoldSet = true;
    // A second GOLD ends digit entry. Later digits start a new count, and a command key then runs
    // its GOLD command.
    DoRepeatCount = false;
  } else if (GoldSet && code == Character_ANSIBase && IsDigit(Code(character))) {
    if (!DoRepeatCount) {
      Count = 0;
      DoRepeatCount = true;
    }
    // For example, GOLD, 1, 2 gives 0 * 10 + 1 = 1, then 12. Because Count is at most 32767 before
    // the multiplication, it cannot overflow; typing 99999 stops at 32767.
    Count = Count * 10 + uint32_t(Code(character) - '0');
    if (Count > MaxRepeatCount) Count = MaxRepeatCount;
    ShowNumberMessage("Repeat count: ", Count);
    return true;
  } else if (GoldSet && code == Character_ANSIBase && character == Escape) {
    GoldSet = false;
    Message_EditDisplay("Repeat count cancelled");
    return true;
  } else if (GoldSet) {
    GoldSet = false;
    if (DoRepeatCount) {
      // Without digits, Count is still the 1 set when GOLD was pressed.
      PlainKey(code, character, modifiers, int32_t(Count));
    } else {
      GoldKey(code, character, modifiers, int32_t(Count));
    }
  } else {
    PlainKey(code, character, modifiers, int32_t(Count));
  }
  CursorShow_ANSITerm(Console_EditState);
  return true;
}

void SetCursor_Editor() {
  TerminalRecord* const console = Console_EditState;
  if (console != nullptr && IsOpen_ANSITerm(console) && Window_EditState != nullptr &&
      FrontWindow_UiWindows() == GetMacWindow_ModWindow(Window_EditState)) {
    GfxPoint mouse{};
    GetGlobalMouse_UiEvents(mouse);
    GlobalToLocal_UiWindows(console->macWindow, mouse);
    if (mouse.h >= console->textLeft && mouse.h < console->textRight && mouse.v >= console->textTop &&
        mouse.v < console->textBottom) {
      SetEditCursor_Mouse();
      return;
    }
  }
  SetArrowCursor_Mouse();
}

void MacroLearn_Editor() {
  // Undo is cleared on every macro command.
  ClearUndo_EditUndo();
  TraceState_EditState = TraceLearning_EditState;
  // Learning records from entry 0.
  TraceEntry_EditState = 0;
  Message_EditDisplay("Learning a macro ...");
}

void MacroExecute_Editor(uint32_t count) {
  ClearUndo_EditUndo();
  if (TraceState_EditState == TraceLearning_EditState) {
    Message_EditDisplay("Macro execution not allowed in macro definition.  Ignored.");
    // The learning position steps back one entry, and learning goes on.
    if (TraceEntry_EditState > 0) --TraceEntry_EditState;
  } else if (TraceLimit_EditState > 0) {
    TraceState_EditState = TraceExecuting_EditState;
    TraceEntry_EditState = 0;
    MacroRepeatCount = count;
  } else {
    Message_EditDisplay("No macro defined.");
  }
}

void MacroStop_Editor() {
  ClearUndo_EditUndo();
  if (TraceState_EditState == TraceLearning_EditState) {
    TraceState_EditState = TraceOff_EditState;
    // The entries learned become the macro's length.
    TraceLimit_EditState = TraceEntry_EditState;
    Message_EditDisplay("Stop learning a macro.");
  } else if (TraceState_EditState == TraceExecuting_EditState) {
    // A count of 0 runs one pass, as a count of 1 does.
    if (MacroRepeatCount <= 1) {
      MacroRepeatCount = 0;
      TraceState_EditState = TraceOff_EditState;
    } else {
      // For example, a count of 3: the first stop gives 2, the second gives 1, and the third ends
      // execution. That is three passes, each restarting at entry 0.
      --MacroRepeatCount;
      TraceEntry_EditState = 0;
    }
  } else {
    Message_EditDisplay("No macro definition in progress.");
  }
}

void Initialize_Editor() {
  ListConsole_EditState = nullptr;
  // The console starts as the shell's root terminal, and there is no edit buffer until
  // SetupBuffer_EditUtility sets one.
  Console_EditState = RootTerminal_Shell;
  WindowBandSize_EditState = 1;
  TabInterval_EditState = 3;
  FixHorizontalTab_EditState = false;
  MessageActive_EditState = false;
  ShowLineNumbers_EditState = false;
  DoSearchLine_EditState = false;
  Scrolled_EditState = false;
  TraceState_EditState = TraceOff_EditState;
  TraceLimit_EditState = 0;
  Clear_Strings(SearchString_EditState);
  Clear_Strings(DeletedChar_EditState);
  Clear_Strings(DeletedWord_EditState);
  Clear_Strings(DeletedLine_EditState);
  DeletedCharCR_EditState = false;
  DeletedWordCR_EditState = false;
  DeletedLineCR_EditState = false;
  EditBuffer_EditState = nullptr;
  // The state is set first, then undo and the buffer windows are initialised.
  Initialize_EditUndo();
  Initialize_EditUtility();
}

void EditShell_Editor() {
  InitModule();
  // The paste buffer is fetched before the start-up procedure runs, which only happens when one is
  // set.
  GetPasteBuffer_ScrapUtil();
  if (StartupProc_Shell != nullptr) StartupProc_Shell();
}

void InitModule_Editor() {
  InitModule();
  MacroRepeatCount = 0;
  // The shell reaches the editor's initialisation and start-up only through these hooks.
  Hook_Initialize_Editor = Initialize_Editor;
  Hook_EditShell_Editor = EditShell_Editor;
}
