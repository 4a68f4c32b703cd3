#include <algorithm>
#include <cstdint>
#include <cstring>

#include "appenv/ModWindow.h"
#include "appenv/Mouse.h"
#include "appenv/MacEnv.h"
#include "appenv/ScrapUtil.h"
#include "platform/ui/UiWindows.h"
#include "runtime/BufferText.h"
#include "runtime/Encode.h"
#include "runtime/Strings.h"
#include "terminal/ANSITerm.h"
#include "terminal/EditDisplay.h"
#include "terminal/EditKeys.h"
#include "terminal/EditState.h"
#include "terminal/EditUndo.h"
#include "terminal/EditUtility.h"

// The editor's commands that move text through the paste buffer (which
// mirrors the system clipboard), search and replace, read and write other
// named buffers, and show the key assignment help.

namespace {

constexpr int32_t LineCapacity = StringSize_EditState;
using LineText = char[LineCapacity + 1];

// The copy of the edit buffer that reading it into itself inserts.
constexpr char ReadCopyName[] = "Edit.Read";
// Buffers of the default directory that the editor works with itself; writing
// a selection into one of them would corrupt the paste, undo or read text.
constexpr const char* InternalBufferNames[] = {PasteBufferName_EditKeys, "Edit.Undo1", "Edit.Undo2", ReadCopyName};

ConstStringRef Text(const char* text) { return ConstStringRef(text, int32_t(std::strlen(text))); }

bool HasBuffer() { return EditBuffer_EditState != nullptr; }

bool AtSearchString() { return AtString_EditUtility(SearchString_EditState); }

// The paste buffer as a text buffer, made empty (created when missing).
BufferDescriptor* EmptyPasteBuffer() { return Create_Buffer(PasteBufferName_EditKeys, BufferOrganization::text); }

void DeletePasteBuffer() {
  BufferDescriptor* paste = Lookup_Buffer(PasteBufferName_EditKeys);
  if (paste != nullptr) Delete_Buffer(paste);
}

void WriteSelection(BufferDescriptor* target) {
  int32_t l1 = 0, c1 = 0, l2 = 0, c2 = 0;
  GetSelectRange_EditUtility(l1, c1, l2, c2);
  BufferWrite_EditUtility(target, l1, c1, l2, c2);
}

// Ends the selection and deletes its text from the edit buffer.
void DeleteSelectedText() {
  SelectActive_EditState = false;
  Delete_EditDisplay(SelectLine_EditState, SelectColumn_EditState);
}

// Inserts a buffer's text count times at the cursor. A bounded edit buffer
// gives up lines at its top for the new ones.
void InsertBuffer(BufferDescriptor* source, int32_t count) {
  if (source == nullptr || !HasBuffer()) return;
  // Inserting the edit buffer into itself would read lines that the
  // insertion is moving: its text is copied out first.
  BufferDescriptor* copy = nullptr;
  if (source == EditBuffer_EditState) {
    copy = Create_Buffer(ReadCopyName, BufferOrganization::text);
    if (copy == nullptr) return;
    for (int32_t line = 1; line <= RecordCount_BufferText(source); ++line) {
      LineText text;
      Get_BufferText(source, line, text);
      Append_BufferText(copy, text);
    }
    source = copy;
  }
  const int32_t lines = RecordCount_BufferText(source);
  bool removed = false;
  for (int32_t i = 0; i < count && lines > 0; ++i) {
    removed = DropOldestLines_EditKeys(lines) > 0 || removed;
    BufferRead_EditUtility(source);
  }
  InsertionPoint_EditDisplay();
  if (removed) NewDisplay_EditDisplay();
  if (copy != nullptr) Delete_Buffer(copy);
}

void InsertPasteBuffer(int32_t count) { InsertBuffer(GetPasteBuffer_ScrapUtil(), count); }

// The edit buffer itself, or one of the internal buffers, whether it exists
// yet or not.
bool IsInternalBuffer(ConstStringRef path) {
  BufferDescriptor* const found = Lookup_Buffer(path);
  if (found != nullptr && found == EditBuffer_EditState) return true;
  // The directory part, up to and with the last '/'; none is the default directory.
  char directoryPath[StringSize_EditState];
  int32_t slash = -1;
  for (int32_t i = 0; i < Length_Strings(path); ++i) {
    if (path.Chars[i] == '/') slash = i;
  }
  Substring_Strings(directoryPath, path, 0, slash + 1);
  BufferDescriptor* const directory = slash < 0 ? GetDefaultDirectory_Buffer() : Lookup_Buffer(directoryPath);
  if (directory != GetDefaultDirectory_Buffer()) return false;
  const ConstStringRef name(path.Chars + slash + 1, path.High - slash - 1);
  for (const char* internal : InternalBufferNames) {
    if (Equal_Strings(name, Text(internal))) return true;
  }
  return false;
}

// Reads a buffer name on the message line; false when nothing more is to
// happen (a mouse or window event, a wrong terminating key, an empty name).
bool InquireBufferName(ConstStringRef prompt, StringRef name) {
  Clear_Strings(name);
  EventKeyCode code = 0;
  char character = 0;
  uint8_t modifiers = 0;
  if (!InquireText_EditDisplay(prompt, name, code, character, modifiers)) return false;
  const bool accepted = code == KeypadEnter_ANSIBase || (code == Character_ANSIBase && character == 13);
  if (!accepted) {
    Message_EditDisplay("Name must be terminated with RETURN or ENTER");
    return false;
  }
  return Length_Strings(name) > 0;
}

void MessageWithName(ConstStringRef text, ConstStringRef name) {
  char message[StringSize_EditState];
  Assign_Strings(message, text);
  Concat_Strings(message, name);
  Message_EditDisplay(message);
}

// The help window's text.
constexpr const char* HelpLines[] = {
    "Editor Key Assignments:                   +--------+--------+--------+--------+",
    "                                          |        |  help  | fndnxt |  del l |",
    "Control/H  Beginning of line              |  gold  |        |        |        |",
    "Control/J  Delete previous word           |        | FndSel |  FIND  |  UND L |",
    "Control/U  Delete to beginning of line    +--------+--------+--------+--------+",
    "Control/W  Rewrite screen                 |  back  | section| append |  del w |",
    "                                          |        |        |        |        |",
    "GOLD C     Clear paste buffer             | no gold|  ----  | REPLACE|  UND W |",
    "GOLD D     Delete buffer                  +--------+--------+--------+--------+",
    "GOLD E     Set edit buffer                | advance| backup |   cut  |  del c |",
    "GOLD F     Find                           |        |        |        |        |",
    "GOLD L     Learn macro                    | BOTTOM |   TOP  |  PASTE |  UND C |",
    "GOLD M     toggle: one / Multi windows    +--------+--------+--------+--------+",
    "GOLD R     Read from a buffer             |  word  |   eol  |  char  |  enter |",
    "GOLD S     Stop learning macro            |        |        |        |        |",
    "GOLD T     Toggle: fix / align TAB        |CHNGCASE| DEL EOL| SPECINS|        |",
    "GOLD W     Write to a buffer              +-----------------+--------+        +",
    "GOLD X     Execute macro                  |      line       | select |        |",
    "F1         Paste line                     |                 |        |        |",
    "F2         Cut line                       |    OPEN LINE    |  RESET |  SUBS  |",
    "F3         Copy line                      +-----------------+--------+--------+",
    "  ",
    "Mouse:     single  click   position cursor and remove text selection",
    "           double  click   select word",
    "           triple  click   select line",
    "           shift + click   expand text selection",
    "           drag            expand text selection",
    "           click or drag   in first or last line will scroll screen up or down.",
};

constexpr int32_t HelpTabRow = 16;
constexpr int32_t HelpFixColumn = 21;
constexpr int32_t HelpAlignColumn = 27;
constexpr int32_t HelpMaxWidth = 576;
constexpr int32_t HelpMaxHeight = 424;
constexpr int16_t HelpFont = 22;  // Courier
constexpr int16_t HelpFontSize = 10;
constexpr int16_t HelpWindowKind = DBoxProc_UiWindows;  // a dialog box frame

// The help terminal is the console while it is shown, so sizing it sets the
// editor's height and width.
void DrawHelp(TerminalRecord* terminal) {
  SetSize_ANSITerm(terminal);
  EDc_ANSITerm(terminal);
  int32_t row = 1;
  for (const char* line : HelpLines) {
    if (row > WindowHeight_EditState) break;
    CUP_ANSITerm(terminal, row, 2);
    Write_ANSITerm(terminal, Text(line));
    ++row;
  }
  SGR_ANSITerm(terminal, Highlighted_ANSITerm);
  if (FixHorizontalTab_EditState) {
    CUP_ANSITerm(terminal, HelpTabRow, HelpFixColumn);
    Write_ANSITerm(terminal, "FIX");
  } else {
    CUP_ANSITerm(terminal, HelpTabRow, HelpAlignColumn);
    Write_ANSITerm(terminal, "ALIGN");
  }
  StartMessage_ANSITerm(terminal);
  SGR_ANSITerm(terminal, Highlighted_ANSITerm);
  Write_ANSITerm(terminal, " Strike any key or click the mouse to continue... ");
  EndMessage_ANSITerm(terminal);
  SGR_ANSITerm(terminal, Normal_ANSITerm);
  Update_ANSITerm(terminal);
}

// Reads the help terminal's events until a key, a click or a window event
// other than (de)activation; updates draw the help text.
void RunHelp(TerminalRecord* terminal) {
  while (!Terminated_MacEnv) {
    EventKeyCode code = 0;
    char character = 0;
    uint8_t modifiers = 0;
    NextEvent_ANSITerm(terminal, code, character, modifiers);
    if (code == NoEvent_ANSIBase || code == Consumed_ANSIBase || code == Deactivated_ANSIBase ||
        code == Activated_ANSIBase) {
      continue;
    }
    if (code != Update_ANSIBase) return;
    const UiWindowRef updated = ActiveWindow_ANSITerm();
    BeginUpdate_UiWindows(updated);
    DrawHelp(terminal);
    EndUpdate_UiWindows(updated);
  }
}

}  // namespace

void Cut_EditKeys() {
  Store_EditUndo(None_EditUndo);
  if (!SelectActive_EditState) {
    Message_EditDisplay("No select active");
    return;
  }
  DeletePasteBuffer();
  Append_EditKeys();
}

void Append_EditKeys() {
  if (!SelectActive_EditState) {
    Message_EditDisplay("No select range");
    return;
  }
  Store_EditUndo(None_EditUndo);
  BufferDescriptor* const paste = Enter_Buffer(PasteBufferName_EditKeys, BufferOrganization::text);
  if (paste == nullptr || !HasBuffer()) return;
  WriteSelection(paste);
  PutPasteBuffer_ScrapUtil();
  DeleteSelectedText();
}

void CutToPaste_EditKeys() {
  if (!SelectActive_EditState) {
    Message_EditDisplay("No select active");
    return;
  }
  Store_EditUndo(Cut_EditUndo);
  BufferDescriptor* const paste = EmptyPasteBuffer();
  if (paste == nullptr || !HasBuffer()) return;
  WriteSelection(paste);
  DeleteSelectedText();
  PutPasteBuffer_ScrapUtil();
}

void CopyToPaste_EditKeys() {
  if (!SelectActive_EditState) {
    Message_EditDisplay("No select active");
    return;
  }
  Store_EditUndo(Copy_EditUndo);
  BufferDescriptor* const paste = EmptyPasteBuffer();
  if (paste == nullptr || !HasBuffer()) return;
  WriteSelection(paste);
  PutPasteBuffer_ScrapUtil();
}

void CutThenPaste_EditKeys(int32_t n) {
  Store_EditUndo(Paste_EditUndo);
  InsertPasteBuffer(n);
}

void Paste_EditKeys(int32_t n) {
  Store_EditUndo(None_EditUndo);
  InsertPasteBuffer(n);
}

void Clear_EditKeys() {
  Store_EditUndo(Clear_EditUndo);
  DeletePasteBuffer();
  ClearScrap_ScrapUtil();
  Message_EditDisplay("Paste buffer cleared.");
}

void Replace_EditKeys(int32_t n) {
  Store_EditUndo(None_EditUndo);
  if (!HasBuffer()) return;
  if (SelectActive_EditState) {
    DeleteSelectedText();
    InsertPasteBuffer(n);
    return;
  }
  // Each repetition replaces only where the search string really stands at
  // the cursor, never whatever text follows the previous insertion.
  const int32_t length = Length_Strings(SearchString_EditState);
  for (int32_t i = 0; i < n && AtSearchString(); ++i) {
    Delete_EditDisplay(CursorLine_EditState, CursorColumn_EditState + length);
    InsertPasteBuffer(1);
  }
}

void Substitute_EditKeys(int32_t n) {
  Store_EditUndo(None_EditUndo);
  if (!HasBuffer() || !AtSearchString()) return;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t matchLine = CursorLine_EditState;
    const int32_t matchColumn = CursorColumn_EditState;
    Replace_EditKeys(1);
    if (Forward_EditState) {
      // The forward search starts behind the replacement.
      if (!AtSearchString() && !FindString_EditUtility(SearchString_EditState)) break;
    } else {
      // The backward search starts before the replacement, so that a
      // replacement holding the search string is never found again.
      const int32_t afterLine = CursorLine_EditState;
      const int32_t afterColumn = CursorColumn_EditState;
      CursorLine_EditState = matchLine;
      CursorColumn_EditState = matchColumn;
      if (!FindString_EditUtility(SearchString_EditState)) {
        CursorLine_EditState = afterLine;
        CursorColumn_EditState = afterColumn;
        break;
      }
    }
  }
}

void Find_EditKeys(int32_t n) {
  EventKeyCode code = 0;
  char character = 0;
  uint8_t modifiers = 0;
  if (!InquireText_EditDisplay("Find: ", SearchString_EditState, code, character, modifiers)) return;
  if (Length_Strings(SearchString_EditState) == 0) return;
  if (code == Keypad0_ANSIBase + 5) SetBackwards_EditKeys();
  if (code == Keypad0_ANSIBase + 4) SetForward_EditKeys();
  FindNext_EditKeys(n);
}

void FindNext_EditKeys(int32_t n) {
  if (Length_Strings(SearchString_EditState) == 0) {
    Message_EditDisplay("No search string");
  } else if (DoSearchLine_EditState) {
    int32_t line = 0;
    if (Integer_Encode(SearchString_EditState, line) < 0 && line > 0) {
      // A number past the end goes to the last line.
      const int32_t last = std::max(1, RecordCount_BufferText(EditBuffer_EditState));
      if (HasBuffer()) MoveCursor_EditDisplay(std::min(line, last), 1);
    } else {
      Message_EditDisplay("False line number");
    }
  } else if (HasBuffer()) {
    for (int32_t i = 0; i < n; ++i) {
      if (!FindString_EditUtility(SearchString_EditState)) {
        Message_EditDisplay("Search string not found");
        TraceState_EditState = TraceOff_EditState;
        break;
      }
    }
  }
  Store_EditUndo(None_EditUndo);
}

void FindSelection_EditKeys(int32_t n) {
  Store_EditUndo(None_EditUndo);
  if (!SelectActive_EditState || !HasBuffer()) {
    Message_EditDisplay("No select active ");
    return;
  }
  int32_t l1 = 0, c1 = 0, l2 = 0, c2 = 0;
  GetSelectRange_EditUtility(l1, c1, l2, c2);
  LineText text;
  Get_BufferText(EditBuffer_EditState, l1, text);
  const int32_t end = l1 == l2 ? c2 : Length_Strings(text) + 1;
  Substring_Strings(SearchString_EditState, text, c1 - 1, end - c1);
  if (Length_Strings(SearchString_EditState) == 0) {
    Message_EditDisplay("Selection is empty");
    return;
  }
  SelectActive_EditState = false;
  Redraw_EditDisplay(l1, c1, l2, c2);
  // Past the selected text, so that the search does not find it.
  if (Forward_EditState) {
    MoveCursor_EditDisplay(l2, c2);
  } else {
    MoveCursor_EditDisplay(l1, c1);
  }
  const bool searchLine = DoSearchLine_EditState;
  DoSearchLine_EditState = false;
  FindNext_EditKeys(n);
  DoSearchLine_EditState = searchLine;
}

void Read_EditKeys(int32_t n) {
  char name[StringSize_EditState];
  if (!InquireBufferName("Read from buffer: ", name)) return;
  BufferDescriptor* const source = Lookup_Buffer(name);
  if (source == nullptr) {
    MessageWithName("Could not open buffer: ", name);
    return;
  }
  if (!HasBuffer()) return;
  Store_EditUndo(Typing_EditUndo);
  InsertBuffer(source, n);
}

void Write_EditKeys(int32_t n) {
  Store_EditUndo(None_EditUndo);
  if (!SelectActive_EditState ||
      (SelectLine_EditState == CursorLine_EditState && SelectColumn_EditState == CursorColumn_EditState)) {
    Message_EditDisplay("No select range");
    return;
  }
  char name[StringSize_EditState];
  if (!InquireBufferName("Write to buffer: ", name)) return;
  BufferDescriptor* target = nullptr;
  if (!IsInternalBuffer(name)) target = Enter_Buffer(name, BufferOrganization::text);
  if (target == nullptr) MessageWithName("Could not create buffer: ", name);
  for (int32_t i = 0; i < n && target != nullptr; ++i) WriteSelection(target);
  SelectActive_EditState = false;
  NewDisplay_EditDisplay();
}

void Rewrite_EditKeys() { NewDisplay_EditDisplay(); }

void Undo_EditKeys() { DoUndo_EditUndo(); }

void Help_EditKeys() {
  CursorHide_ANSITerm(Console_EditState);
  MessageClear_EditDisplay();
  SaveEditState_EditUtility();

  WindowParameters params = {-32767, -32767, 32767, 32767, HelpFont, HelpFontSize};
  ClipToActiveScreen_ModWindow(params);
  params.top = int16_t(params.top + 10);
  params.left = int16_t(params.left + 12);
  params.right = int16_t(std::min<int32_t>(params.right, params.left + HelpMaxWidth));
  params.bottom = int16_t(std::min<int32_t>(params.bottom, params.top + HelpMaxHeight));
  params.font = HelpFont;
  params.size = HelpFontSize;
  GraphicsWindow* window =
      Create_ModWindow(0, params, HelpWindowKind, "Editor Key Assignment", true, true, true);
  if (window == nullptr) return;
  TerminalRecord* terminal = Create_ANSITerm(false, window);
  if (terminal == nullptr) {
    Remove_ModWindow(window);
    return;
  }

  TerminalRecord* const console = Console_EditState;
  const int32_t height = WindowHeight_EditState;
  const int32_t width = WindowWidth_EditState;
  const int32_t band = WindowBandSize_EditState;
  const uint8_t shape = GetCursorShape_Mouse();
  Console_EditState = terminal;
  SetArrowCursor_Mouse();

  RunHelp(terminal);

  SetCursorShape_Mouse(shape);
  Console_EditState = console;
  WindowHeight_EditState = height;
  WindowWidth_EditState = width;
  WindowBandSize_EditState = band;
  Close_ANSITerm(terminal);
  Remove_ModWindow(window);
  SetupBuffer_EditUtility(EditBuffer_EditState, true, false, true);
}
