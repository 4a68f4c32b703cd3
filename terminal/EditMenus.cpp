/*
 * Builds the text editor's Edit menu and carries out its commands on the edit buffer. While a key
 * macro is being learned, each command first records the keypad and character keys that do the
 * same thing, then calls the matching keyboard command. Find and Replace run a modal dialog whose
 * item-hit callback copies the search text, replacement and direction into locals; the command
 * then stores them in the shared editor state. Replace puts the replacement into the paste buffer
 * as its one line and pastes it over each occurrence. While a single-line input is active, Cut,
 * Copy and Paste go to it and are not recorded.
 */
#include "terminal/EditMenus.h"

#include <string>

#include "appenv/Alert.h"
#include "appenv/DialogUtils.h"
#include "appenv/ModMenus.h"
#include "appenv/Printer.h"
#include "appenv/ScrapUtil.h"
#include "platform/ui/UiDialogTables.h"
#include "platform/ui/UiResponder.h"
#include "platform/ui/UiWindows.h"
#include "runtime/Buffer.h"
#include "runtime/BufferText.h"
#include "runtime/Encode.h"
#include "terminal/ANSITerm.h"
#include "terminal/EditDisplay.h"
#include "terminal/EditKeys.h"
#include "terminal/EditState.h"
#include "terminal/EditUndo.h"
#include "terminal/EditUtility.h"
#include "terminal/LineEditor.h"

namespace {

// Items of the Find (155) and Replace (154) dialogs.
constexpr int16_t DefaultItem = 1;
constexpr int16_t CancelItem = 2;
constexpr int16_t BackwardItem = 4;
constexpr int16_t LineNumberItem = 5;
constexpr int16_t SearchLabelItem = 6;
constexpr int16_t SearchItem = 7;
constexpr int16_t ReplacementItem = 9;
constexpr int16_t ReplaceAllItem = 10;
constexpr int16_t FindOnlyItem = 11;

// The keys a menu command stands for in a learned macro.
constexpr char Exclamation = 33;
constexpr char NumberSign = 35;
constexpr char Dollar = 36;
constexpr char AtSign = 64;
// Learned as a plain character when Find turns its line-number choice on or off (see
// DoFind_EditMenus).
constexpr char LineNumberOff = 28;
constexpr char LineNumberOn = 29;
constexpr char Return = 13;

// Copies exactly Length_Strings(s) characters, so nothing past the string's length is taken.
std::string Text(ConstStringRef s) { return std::string(s.Chars, size_t(Length_Strings(s))); }

void Store(StringRef s, const std::string& text) {
  Assign_Strings(s, ConstStringRef(text.c_str(), int32_t(text.size())));
}

// One step of a macro being learned; nothing otherwise, and nothing once the
// macro is full.
void Record(EventKeyCode code, char character = 0) {
  // Nothing is recorded while macros are off or while one is being played back.
  if (TraceState_EditState != TraceLearning_EditState) return;
  // Once all TraceSize_EditState (512) entries are used the index stops advancing, so every later
  // step is dropped.
  if (TraceEntry_EditState < 0 || TraceEntry_EditState >= TraceSize_EditState) return;
  TraceData_EditState[TraceEntry_EditState] = KeyTraceEntry{0, code, character};
  ++TraceEntry_EditState;
}

// A GOLD command is the keypad Clear key followed by one character; Undo, for example, is learned
// as Clear then character 33.
void RecordGold(char character) {
  Record(KeypadClear_ANSIBase);
  Record(Character_ANSIBase, character);
}

// Shift held searches backward; a change of direction is learned as the
// advance or backup key.
void Direction() {
  // The shift state is read when the command runs, so each Find or Replace command can flip the
  // direction.
  const bool forward = (KeyDown_ANSITerm() & Shift_ANSIBase) == 0;
  if (forward != Forward_EditState) {
    Forward_EditState = forward;
    // Only a change is learned, because the direction persists in Forward_EditState between
    // commands.
    Record(forward ? EventKeyCode(Keypad0_ANSIBase + 4) : EventKeyCode(Keypad0_ANSIBase + 5));
  }
  MessageClear_EditDisplay();
}

// An active selection ends (learned as GOLD keypad ".") and its undo step goes.
void Reset() {
  if (!SelectActive_EditState) return;
  Record(KeypadClear_ANSIBase);
  Record(KeypadPoint_ANSIBase);
  Reset_EditKeys();
}

bool NoSearchString() {
  if (Length_Strings(SearchString_EditState) > 0) return false;
  Message_EditDisplay("No search string");
  return true;
}

// The search field's label shows whether its text will be read as a line number.
void SetLineNumberChoice(ModalQuestion& q, bool on) {
  SetRadioButton_DialogUtils(q, LineNumberItem, on ? 1 : 0);
  SetItemText_DialogUtils(q, SearchLabelItem, on ? "Line to Find:" : "Find:");
}

// The Find (155) or Replace (154) dialog; the item that ended it, 0 when the
// dialog could not be made. On the buttons that search, the texts and the
// direction are taken over; a line number must be a positive integer.
int16_t FindReplaceDialog(std::string& search, std::string& replacement, int16_t dialogID, bool withReplace,
                          bool& lineNumber) {
  ModalQuestion q;
  // Empties all four substitution texts before the dialog is built.
  ParamText_UiResponder("", "", "", "");
  if (!NewDialog_UiResponder(dialogID, QuestionKind::dialog, q)) {
    OK_Alert("Fatal Error: out of memory for Find dialog!");
    // Returns 0, which callers never take for a button that searches.
    return 0;
  }
  SetItemText_DialogUtils(q, SearchItem, search);
  // The Backward button is on exactly when the current direction is backward.
  SetRadioButton_DialogUtils(q, BackwardItem, Forward_EditState ? 0 : 1);
  SetItemProc_DialogUtils(q, DefaultItem, OutlineButtonUPP_DialogUtils);
  if (withReplace) {
    SetItemText_DialogUtils(q, ReplacementItem, replacement);
  } else if (dialogID == DialogFind_UiDialogTables) {
    SetLineNumberChoice(q, lineNumber);
  }
  // Paired with FromTextEditScrap_DialogUtils after Ask_UiResponder, so the scrap is moved only
  // around the modal loop.
  ToTextEditScrap_DialogUtils();
  // The radio buttons hold the choices, so that a value set directly (by a
  // script) counts the same as one clicked.
  q.itemHit = [&](int16_t item, ModalQuestion& state) {
    switch (item) {
      case CancelItem:
        return true;
      case BackwardItem:
        // A click flips the button.
        SetRadioButton_DialogUtils(state, BackwardItem, ItemValue_UiResponder(state.items, BackwardItem) != 0 ? 0 : 1);
        return false;
      case LineNumberItem:
        if (dialogID == DialogFind_UiDialogTables) {
          // The value still holds the state before the click, so 0 means the choice is now turned
          // on.
          lineNumber = ItemValue_UiResponder(state.items, LineNumberItem) == 0;
          SetLineNumberChoice(state, lineNumber);
        } else {
          lineNumber = !lineNumber;
        }
        return false;
      case DefaultItem:
      case ReplaceAllItem:
      case FindOnlyItem: {
        if (dialogID == DialogFind_UiDialogTables) {
          // The direction and the line-number choice are re-read from the buttons, not from the
          // click handlers.
          lineNumber = ItemValue_UiResponder(state.items, LineNumberItem) != 0;
        }
        Forward_EditState = ItemValue_UiResponder(state.items, BackwardItem) == 0;
        GetItemText_DialogUtils(state, SearchItem, search);
        if (lineNumber) {
          int32_t line = 0;
          char digits[StringSize_EditState];
          // Integer_Encode needs the text as a fixed-size string.
          Store(digits, search);
          // The dialog ends only when Integer_Encode returns a negative result and the line is
          // above 0. Any other text beeps and leaves the dialog open, for example "0".
          if (Integer_Encode(digits, line) < 0 && line > 0) return true;
          Beep_Alert();
          return false;
        }
        if (withReplace) GetItemText_DialogUtils(state, ReplacementItem, replacement);
        return true;
      }
      // Every other item keeps the dialog open.
      default:
        return false;
    }
  };
  const ModalAnswer answer = Ask_UiResponder(q);
  FromTextEditScrap_DialogUtils();
  return answer.item;
}

// The paste buffer's text replaces the search string at the cursor, once or
// at every occurrence from the cursor on in the search direction. Searching
// backward the cursor returns to the replacement's start and the next
// occurrence is looked for before it, so a replacement that itself begins
// with the search string is never taken for the next occurrence.
void ReplaceOccurrences(bool all) {
  const int32_t length = Length_Strings(SearchString_EditState);
  // When the cursor is not at an occurrence, the next one is found. A single replace stops there,
  // so the first Replace Same only moves to the occurrence.
  if (!AtString_EditUtility(SearchString_EditState)) {
    if (!FindString_EditUtility(SearchString_EditState) || !all) return;
  }
  while (AtString_EditUtility(SearchString_EditState)) {
    const int32_t line = CursorLine_EditState;
    const int32_t column = CursorColumn_EditState;
    const int32_t linesBefore = RecordCount_BufferText(EditBuffer_EditState);
    // Deletes the occurrence: from the cursor to length columns further on the same line.
    Delete_EditDisplay(line, column + length);
    Paste_EditKeys(1);
    if (Forward_EditState) {
      // Forward, the next occurrence may begin right where the paste left the cursor, so that
      // place is checked before searching on.
      if (!AtString_EditUtility(SearchString_EditState) && !FindString_EditUtility(SearchString_EditState)) {
        return;
      }
    } else {
      // A paste into a full buffer drops lines from its top; the
      // replacement's start moved up with them.
      BufferDescriptor* paste = Lookup_Buffer(PasteBufferName_EditKeys);
      const int32_t pasted = paste != nullptr ? RecordCount_BufferText(paste) : 0;
      const int32_t linesAfter = RecordCount_BufferText(EditBuffer_EditState);
      // A paste of p lines adds p-1 lines. For example, 100 lines before, a 3-line paste and 101
      // lines after give 100 + 2 - 101 = 1 dropped line.
      const int32_t dropped = linesBefore + (pasted > 0 ? pasted - 1 : 0) - linesAfter;
      // If the start itself was dropped, the search resumes from the buffer's top.
      if (line - dropped >= 1) {
        MoveCursor_EditDisplay(line - dropped, column);
      } else {
        MoveCursor_EditDisplay(1, 1);
      }
      if (!FindString_EditUtility(SearchString_EditState)) return;
    }
    if (!all) return;
  }
}

// The front window is a terminal window (its reference value a living
// terminal), not a dialog.
bool TerminalInFront() { return TerminalOfWindow_ANSITerm(FrontWindow_UiWindows()) != nullptr; }

}  // namespace

void CreateAndAppend_EditMenus() {
  int16_t& menu = EditMenu_ModMenus;
  CreateMenu_ModMenus(menu, "Edit");
  struct Item {
    const char* text;
    char key;
    ItemProc_ModMenus proc;
  };
  // Menu item numbers follow this order, separators included. They must match the item constants
  // in the header (Undo 1, Cut 3, ... Replace Same 13).
  const Item items[] = {
      {"Undo", 'Z', DoUndo_EditMenus},
      {"-", 0, nullptr},
      {"Cut", 'X', DoCut_EditMenus},
      {"Copy", 'C', DoCopy_EditMenus},
      {"Paste", 'V', DoPaste_EditMenus},
      {"Clear", 0, DoClear_EditMenus},
      {"Select All", 0, DoSelectAll_EditMenus},
      {"-", 0, nullptr},
      {"Find...", 0, DoFind_EditMenus},
      {"Find Same", 0, DoFindSame_EditMenus},
      {"Find Selection...", 0, DoFindSelect_EditMenus},
      {"Replace...", 0, DoReplace_EditMenus},
      {"Replace Same", 0, DoReplaceSame_EditMenus},
  };
  for (const Item& item : items) {
    AppendItem_ModMenus(menu, ConstStringRef(item.text, int32_t(std::char_traits<char>::length(item.text))));
  }
  // The Undo item starts without a check mark.
  CheckItem_ModMenus(menu, UndoItem_EditMenus, false);
  AppendMenu_ModMenus(menu);
  int16_t number = 1;
  // The second pass runs after the menu is on the menu bar and numbers items from 1 in the same
  // order as the first.
  for (const Item& item : items) {
    if (item.key != 0) SetCommandKey_ModMenus(menu, number, item.key);
    if (item.proc != nullptr) SetItemProc_ModMenus(menu, number, item.proc);
    ++number;
  }
}

void SetUndoText_EditMenus(ConstStringRef text) { SetItemText_ModMenus(EditMenu_ModMenus, UndoItem_EditMenus, text); }

void DoUndo_EditMenus() {
  // Learned as GOLD "!".
  RecordGold(Exclamation);
  Undo_EditKeys();
}

void DoCut_EditMenus() {
  // The line editor takes the command and nothing is learned.
  if (Editting_LineEditor) {
    DoCut_LineEditor();
    return;
  }
  RecordGold(AtSign);
  CutToPaste_EditKeys();
}

void DoCopy_EditMenus() {
  if (Editting_LineEditor) {
    DoCopy_LineEditor();
    return;
  }
  RecordGold(NumberSign);
  CopyToPaste_EditKeys();
}

void DoPaste_EditMenus() {
  if (Editting_LineEditor) {
    DoPaste_LineEditor();
    return;
  }
  RecordGold(Dollar);
  // GOLD "$" is learned even when a dialog is in front and nothing is pasted.
  if (TerminalInFront()) CutThenPaste_EditKeys(1);
}

void DoClear_EditMenus() {
  // Learned as the Delete key. DeleteSelection_EditUndo does nothing without an active selection.
  Record(Delete_ANSIBase);
  DeleteSelection_EditUndo();
}

void DoSelectAll_EditMenus() {
  // Learned as Home, keypad "." (start selecting), End, even when there is no edit buffer.
  Record(Home_ANSIBase);
  Record(KeypadPoint_ANSIBase);
  Record(End_ANSIBase);
  if (EditBuffer_EditState == nullptr) return;
  const int32_t last = RecordCount_BufferText(EditBuffer_EditState);
  SelectLine_EditState = 1;
  SelectColumn_EditState = 1;
  SelectActive_EditState = true;
  CursorLine_EditState = last > 0 ? last : 1;
  CursorColumn_EditState = last > 0 ? RecordLength_BufferText(EditBuffer_EditState, last) + 1 : 1;
  DesiredColumn_EditState = CursorColumn_EditState;
  // Redraws the whole view before Bottom_EditKeys.
  NewDisplay_EditDisplay();
  Bottom_EditKeys();
}

void DoFind_EditMenus() {
  Direction();
  // The dialog opens with the current search string and line-number mode.
  std::string search = Text(SearchString_EditState);
  std::string unused;
  bool lineNumber = DoSearchLine_EditState;
  // Only the default button goes on; Cancel and a failed dialog leave the state as it was.
  if (FindReplaceDialog(search, unused, DialogFind_UiDialogTables, false, lineNumber) != DefaultItem) return;
  Store(SearchString_EditState, search);
  // An empty search string stops before anything is learned.
  if (Length_Strings(SearchString_EditState) == 0) return;
  Reset();
  if (lineNumber != DoSearchLine_EditState) {
    DoSearchLine_EditState = lineNumber;
    Record(Character_ANSIBase, lineNumber ? LineNumberOn : LineNumberOff);
  }
  // Learned as if typed: GOLD keypad "/", each character of the string, then Return.
  Record(KeypadClear_ANSIBase);
  Record(KeypadDivide_ANSIBase);
  for (int32_t i = 0; i < Length_Strings(SearchString_EditState); ++i) {
    Record(Character_ANSIBase, SearchString_EditState[i]);
  }
  Record(Character_ANSIBase, Return);
  FindNext_EditKeys(1);
}

void DoFindSame_EditMenus() {
  Direction();
  if (NoSearchString()) return;
  Reset();
  // Without GOLD, keypad "/" repeats the last search.
  Record(KeypadDivide_ANSIBase);
  FindNext_EditKeys(1);
}

void DoFindSelect_EditMenus() {
  Direction();
  Record(KeypadClear_ANSIBase);
  // Learned as GOLD keypad "=". There is no check for a search string here.
  Record(KeypadEquals_ANSIBase);
  FindSelection_EditKeys(1);
}

void DoReplace_EditMenus() {
  Direction();
  std::string replacement;
  // The first line of the clipboard, when there is one, fills the replacement field.
  if (BufferDescriptor* clipboard = GetPasteBuffer_ScrapUtil();
      clipboard != nullptr && RecordCount_BufferText(clipboard) > 0) {
    char line[StringSize_EditState];
    Get_BufferText(clipboard, 1, line);
    replacement = Text(line);
  }
  std::string search = Text(SearchString_EditState);
  // Replace always starts in plain-text mode, whatever DoSearchLine_EditState holds.
  bool lineNumber = false;
  const int16_t item = FindReplaceDialog(search, replacement, DialogReplace_UiDialogTables, true, lineNumber);
  // Only the three buttons that search go on.
  if (item != DefaultItem && item != ReplaceAllItem && item != FindOnlyItem) return;
  Store(SearchString_EditState, search);
  // The selection ends without being learned, unlike Reset().
  if (SelectActive_EditState) Reset_EditKeys();
  DoSearchLine_EditState = false;
  BufferDescriptor* paste = Create_Buffer(PasteBufferName_EditKeys, BufferOrganization::text);
  if (paste == nullptr) return;
  char line[StringSize_EditState];
  // The replacement becomes the one line of the paste buffer that Paste_EditKeys inserts for each
  // occurrence.
  Store(line, replacement);
  Append_BufferText(paste, line);
  // The new paste buffer is handed on to the system clipboard.
  PutPasteBuffer_ScrapUtil();
  if (item == FindOnlyItem) {
    // Find Only searches without replacing.
    FindNext_EditKeys(1);
  } else {
    ReplaceOccurrences(item == ReplaceAllItem);
  }
}

void DoReplaceSame_EditMenus() {
  Direction();
  if (NoSearchString()) return;
  Reset();
  Record(KeypadClear_ANSIBase);
  // Learned as GOLD keypad Enter. The replacement is whatever the paste buffer holds now.
  Record(KeypadEnter_ANSIBase);
  ReplaceOccurrences(false);
}

void ZoomIn_EditMenus() { ZoomBufferWindow_EditUtility(EditBuffer_EditState, false); }

void ZoomOut_EditMenus() { ZoomBufferWindow_EditUtility(EditBuffer_EditState, true); }

void DoPageSetup_EditMenus() { PageSetupDialog_Printer(); }

bool DoPageMargins_EditMenus() { return SetMargins_Printer(); }

void DoPrint_EditMenus() {
  if (!NewJob_Printer()) return;
  // Margins are asked for on the first print only. Cancelling them closes the job without
  // printing.
  if (!MarginsSet_Printer && !SetMargins_Printer()) {
    CloseJob_Printer();
    return;
  }
  // Font and size come from the printer defaults, not from the console.
  const int32_t font = Defaults_Printer.font;
  const int32_t size = Defaults_Printer.size;
  if (SelectActive_EditState) {
    int32_t startLine, startColumn, endLine, endColumn;
    GetSelectRange_EditUtility(startLine, startColumn, endLine, endColumn);
    PrintRange_Printer(EditBuffer_EditState, startLine, startColumn, endLine, endColumn, font, size);
  } else {
    PrintBuffer_Printer(EditBuffer_EditState, font, size);
  }
  CloseJob_Printer();
}
