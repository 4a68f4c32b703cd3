#include "terminal/LineEditor.h"

#include <algorithm>
#include <cstring>

#include "appenv/Alert.h"
#include "appenv/MacEnv.h"
#include "appenv/ModWindow.h"
#include "appenv/ScrapUtil.h"
#include "platform/sys/SysServices.h"
#include "platform/ui/UiEvents.h"
#include "runtime/BufferText.h"
#include "terminal/ANSIEvents.h"
#include "terminal/ANSITerm.h"
#include "terminal/EditDisplay.h"
#include "terminal/EditState.h"

char InputBuffer_LineEditor[LineSize_LineEditor];
char Stack_LineEditor[HistorySize_LineEditor][LineSize_LineEditor];
int32_t StackIndex_LineEditor = 0;
bool Inserting_LineEditor = true;
bool Editting_LineEditor = false;
int32_t DisplayLength_LineEditor = 79;
FilterProc_LineEditorType FilterProc_LineEditor = DummyFilter_LineEditor;
EventKeyCode LastKeyCode_LineEditor = Consumed_ANSIBase;
char LastKeyChar_LineEditor = 0;
uint8_t LastModifiers_LineEditor = 0;

namespace {

constexpr int32_t BufferHigh = LineSize_LineEditor - 1;
// Pending clipboard requests from the Edit menu.
constexpr int32_t NoAction = 0;
constexpr int32_t PasteAction = 1;
constexpr int32_t CutAction = 2;
constexpr int32_t CopyAction = 3;
// A second click this near the first (pixels, each way) selects the whole text.
constexpr int32_t DoubleClickNear = 4;
constexpr int32_t ShortestShown = 3;

int32_t Position = 0;
int32_t AktInputLength = 0;
bool CursorMode = true;  // false: the whole text counts as selected
bool DeleteAll = true;
bool finished = true;
int32_t Action = NoAction;
bool OnTerminal = false;
char EntryText[LineSize_LineEditor];

// The field of the graphics front end, in the window's local pixels.
struct Field {
  GraphicsWindow* window;
  int32_t left;
  int32_t baseline;
  int32_t width;
  int32_t ascent;
  int32_t height;
  GfxRect clip;
  bool cursorShown;
  uint32_t blinkTime;
  uint32_t clickDeadline;
  GfxPoint lastClick;
};
Field G{};

// The terminal front end: the field starts at this column (from 1).
TerminalRecord* Console = nullptr;
int32_t FieldColumn = 1;
int32_t FieldRow = 1;

void SetText(ConstStringRef text) {
  Assign_Strings(InputBuffer_LineEditor, text);
  AktInputLength = Length_Strings(InputBuffer_LineEditor);
  Position = AktInputLength;
}

void InsertAt(int32_t at, ConstStringRef text, int32_t limit) {
  char copy[LineSize_LineEditor];
  Assign_Strings(copy, text);
  int32_t n = std::min(Length_Strings(copy), limit - AktInputLength);
  if (n <= 0) return;
  copy[n] = 0;
  Insert_Strings(InputBuffer_LineEditor, copy, at);
  AktInputLength = Length_Strings(InputBuffer_LineEditor);
  Position = std::min(at + n, AktInputLength);
}

void DeleteRange(int32_t from, int32_t count) {
  if (count <= 0) return;
  DelString_Strings(InputBuffer_LineEditor, from, count);
  AktInputLength = Length_Strings(InputBuffer_LineEditor);
  Position = std::min(from, AktInputLength);
}

// ---- graphics front end ----

// The longest beginning of the text whose width fits (at least three
// characters), with the character before the cursor in its last place when
// the cursor lies beyond it; whether the cursor then is a bar under it.
int32_t ShownText(char (&shown)[LineSize_LineEditor], bool& underBar) {
  Assign_Strings(shown, InputBuffer_LineEditor);
  int32_t count = AktInputLength;
  while (count > ShortestShown && TextWidth_Gfx(shown, 0, int16_t(count)) > G.width) --count;
  underBar = false;
  if (count < AktInputLength && Position > count - 1 && count > 0) {
    shown[count - 1] = InputBuffer_LineEditor[Position - 1];
    underBar = true;
  }
  shown[count] = 0;
  return count;
}

void DrawCursorLine(bool visible) {
  char shown[LineSize_LineEditor];
  bool underBar = false;
  const int32_t count = ShownText(shown, underBar);
  RGBForeColor_Gfx(visible ? Black_Graphics : White_Graphics);
  const int32_t below = G.baseline + G.height / 10;
  if (underBar) {
    const int32_t w = CharWidth_Gfx(shown[count - 1]);
    const int32_t end = G.left + TextWidth_Gfx(shown, 0, int16_t(count));
    MoveTo_Gfx(int16_t(end - w), int16_t(below));
    LineTo_Gfx(int16_t(end - 1), int16_t(below));
  } else {
    int32_t x = G.left + TextWidth_Gfx(shown, 0, int16_t(std::min(Position, count)));
    if (Position > 0 && Position < AktInputLength) --x;
    MoveTo_Gfx(int16_t(x), int16_t(below - G.height));
    LineTo_Gfx(int16_t(x), int16_t(below));
  }
  RGBForeColor_Gfx(Black_Graphics);
  G.cursorShown = visible;
  G.blinkTime = Tick_Count() + CaretTime_UiEvents();
}

// The text in black (or erased, in white); highlighted while all of it counts
// as selected.
void DrawGraphicsText(bool black) {
  char shown[LineSize_LineEditor];
  bool underBar = false;
  const int32_t count = ShownText(shown, underBar);
  ClipRect_Gfx(G.clip);
  const bool highlighted = black && !CursorMode;
  RGBBackColor_Gfx(highlighted ? HiliteColor_Graphics : White_Graphics);
  const GfxRect cell = {int16_t(G.baseline - G.ascent), int16_t(G.left), int16_t(G.baseline - G.ascent + G.height),
                        int16_t(G.left + TextWidth_Gfx(shown, 0, int16_t(count)))};
  EraseRect_Gfx(cell);
  RGBForeColor_Gfx(black ? Black_Graphics : White_Graphics);
  TextMode_Gfx(SrcOr_Gfx);
  MoveTo_Gfx(int16_t(G.left), int16_t(G.baseline));
  DrawText_Gfx(shown, 0, int16_t(count));
  RGBBackColor_Gfx(White_Graphics);
  RGBForeColor_Gfx(Black_Graphics);
}

void GraphicsMouse(int32_t limit);

// ---- terminal front end ----

void TerminalRewrite() {
  if (!IsOpen_ANSITerm(Console)) return;
  const int32_t width = std::max(2, DisplayLength_LineEditor);
  char cells[LineSize_LineEditor + 1];
  int32_t first = 0;
  if (Position >= width - 1) first = Position - (width - 1);
  int32_t n = 0;
  for (int32_t i = first; i < first + width && n < LineSize_LineEditor; ++i) {
    cells[n++] = i < AktInputLength ? InputBuffer_LineEditor[i] : ' ';
  }
  cells[n] = 0;
  CUP_ANSITerm(Console, FieldRow, FieldColumn);
  Write_ANSITerm(Console, ConstStringRef(cells, n));
  CUP_ANSITerm(Console, FieldRow, FieldColumn + std::min(Position, width - 1));
}

void Redisplay() {
  if (OnTerminal) TerminalRewrite();
}

// ---- the interpreter ----

void EndAndReadAgain() {
  finished = true;
  ReadAgain_ANSITerm();
}

void CarryOutAction(int32_t limit) {
  if (Action == PasteAction) {
    BufferDescriptor* const paste = GetPasteBuffer_ScrapUtil();
    char line[LineSize_LineEditor] = "";
    if (paste != nullptr && RecordCount_BufferText(paste) >= 1) Get_BufferText(paste, 1, line);
    if (CursorMode) {
      InsertAt(Position, line, limit);
    } else {
      InputBuffer_LineEditor[0] = 0;
      AktInputLength = 0;
      InsertAt(0, line, limit);
      CursorMode = true;
    }
  } else if (!CursorMode) {
    CursorMode = true;
    BufferDescriptor* const paste = Enter_Buffer("Edit.Paste", BufferOrganization::text);
    if (paste != nullptr) {
      Remove_BufferText(paste, 1, RecordCount_BufferText(paste));
      Append_BufferText(paste, InputBuffer_LineEditor);
      PutPasteBuffer_ScrapUtil();
    }
    if (Action == CutAction) DeleteRange(0, AktInputLength);
  }
  Action = NoAction;
  Redisplay();
}

void WordLeft() {
  int32_t start = Position;
  while (start > 0 && InputBuffer_LineEditor[start - 1] == ' ') --start;
  while (start > 0 && InputBuffer_LineEditor[start - 1] != ' ') --start;
  DeleteRange(start, Position - start);
}

void ControlCharacter(char c) {
  CursorMode = true;
  switch (c) {
    case 1: Inserting_LineEditor = !Inserting_LineEditor; break;
    case 4: if (Position > 0) --Position; break;
    case 5: Position = AktInputLength; break;
    case 6: if (Position < AktInputLength) ++Position; break;
    case 8: Position = 0; break;
    case 9:
    case 13: finished = true; break;
    case 10: WordLeft(); break;
    case 21:
    case 27: DeleteRange(0, Position); break;
    case 23: break;  // the rewrite below
    case 26: SetText(EntryText); break;
    default: break;
  }
  Redisplay();
}

void TypedCharacter(char c, int32_t limit) {
  if (!CursorMode) {
    InputBuffer_LineEditor[0] = 0;
    AktInputLength = 0;
    Position = 0;
    CursorMode = true;
  }
  if (!Inserting_LineEditor && Position < AktInputLength) {
    InputBuffer_LineEditor[Position++] = c;
  } else if (AktInputLength < limit) {
    const char one[2] = {c, 0};
    InsertAt(Position, one, limit);
  } else {
    Beep_Alert();
  }
  Redisplay();
}

// Ctrl+A, the system's "select all" key, which no menu of ours claims: it
// comes as a command key the terminal layer names no further.
bool SelectAllKey(EventKeyCode code) {
  const EventRecord& event = theEvent_MacEnv;
  if (code != OtherKey_ANSIBase || (event.what != KeyDown_UiEvents && event.what != AutoKey_UiEvents)) return false;
  const char typed = char(event.message & CharCodeMask_UiEvents);
  return (event.modifiers & CmdKey_UiEvents) != 0 && (typed == 'a' || typed == 'A');
}

// The field's own window becoming the active one: the click that opened the
// field was the one that brought its window to the front, and the window's
// activation comes after it. The field stays open for what is typed next.
bool OwnWindowActivated(EventKeyCode code) {
  return code == Activated_ANSIBase && !OnTerminal && G.window != nullptr &&
         FoundWindow_ANSIEvents == GetMacWindow_ModWindow(G.window);
}

void History(int32_t step) {
  Assign_Strings(Stack_LineEditor[StackIndex_LineEditor], InputBuffer_LineEditor);
  StackIndex_LineEditor = (StackIndex_LineEditor + step + HistorySize_LineEditor) % HistorySize_LineEditor;
  SetText(Stack_LineEditor[StackIndex_LineEditor]);
  Redisplay();
}

void Interpret(int32_t limit) {
  if (Action != NoAction) {
    CarryOutAction(limit);
    return;
  }
  const EventKeyCode code = LastKeyCode_LineEditor;
  const char c = LastKeyChar_LineEditor;
  if (code == Character_ANSIBase) {
    if (uint8_t(c) < 32) {
      ControlCharacter(c);
    } else {
      TypedCharacter(c, limit);
    }
  } else if (code == ArrowUp_ANSIBase) {
    History(HistorySize_LineEditor - 1);
  } else if (code == ArrowDown_ANSIBase) {
    History(1);
  } else if (code == ArrowLeft_ANSIBase) {
    if (!CursorMode) {
      Position = 0;
      CursorMode = true;
    } else if (Position > 0) {
      --Position;
    }
    Redisplay();
  } else if (code == ArrowRight_ANSIBase) {
    if (Position < AktInputLength) ++Position;
    CursorMode = true;
    Redisplay();
  } else if (code >= Keypad0_ANSIBase && code <= KeypadMultiply_ANSIBase) {
    finished = true;
  } else if (SelectAllKey(code)) {
    // The whole text is selected, as a double click selects it: the next
    // character typed replaces it. Ending the line here would lose it.
    CursorMode = false;
    Position = AktInputLength;
    Redisplay();
  } else if (OwnWindowActivated(code)) {
    // Nothing to do: the window is in front with the field open.
  } else if ((code >= F1_ANSIBase && code <= F15_ANSIBase) ||
             (code >= Activated_ANSIBase && code <= SuspendResume_ANSIBase)) {
    EndAndReadAgain();
  } else if (code == Delete_ANSIBase || code == ForwardDelete_ANSIBase) {
    if (!CursorMode && DeleteAll) {
      DeleteRange(0, AktInputLength);
    } else if (code == Delete_ANSIBase) {
      if (Position > 0) DeleteRange(Position - 1, 1);
    } else if (Position < AktInputLength) {
      DeleteRange(Position, 1);
    }
    CursorMode = true;
    Redisplay();
  } else if (code == MouseDown_ANSIBase || code == DoubleClick_ANSIBase) {
    if (!OnTerminal) GraphicsMouse(limit);
  }
  if (finished) {
    Assign_Strings(Stack_LineEditor[StackIndex_LineEditor], InputBuffer_LineEditor);
    StackIndex_LineEditor = (StackIndex_LineEditor + 1) % HistorySize_LineEditor;
  }
}

void GraphicsMouse(int32_t) {
  GfxPoint local = theEvent_MacEnv.where;
  GlobalToLocal_UiWindows(GetMacWindow_ModWindow(G.window), local);
  const uint32_t when = theEvent_MacEnv.when;
  const bool near = std::abs(local.h - G.lastClick.h) < DoubleClickNear &&
                    std::abs(local.v - G.lastClick.v) < DoubleClickNear;
  if (when < G.clickDeadline && near) {
    CursorMode = false;
    Position = AktInputLength;
  } else {
    G.clickDeadline = when + DoubleClickTime_UiEvents();
    const int32_t top = G.baseline - G.ascent;
    if (local.h >= G.left && local.h <= G.left + G.width && local.v >= top && local.v <= top + G.height) {
      CursorMode = true;
      int32_t p = AktInputLength;
      while (p > 0) {
        const int32_t upTo = TextWidth_Gfx(InputBuffer_LineEditor, 0, int16_t(p));
        const int32_t less = TextWidth_Gfx(InputBuffer_LineEditor, 0, int16_t(p - 1));
        if (local.h - G.left >= (upTo + less) / 2) break;
        --p;
      }
      Position = p;
    } else {
      EndAndReadAgain();
    }
  }
  G.lastClick = local;
}

// One event for the graphics field, the program's filter running meanwhile.
void WaitGraphicsEvent() {
  DrawCursorLine(true);
  LastKeyCode_LineEditor = NoEvent_ANSIBase;
  // A clipboard request from the Edit menu is carried out before any further event.
  while (Action == NoAction) {
    LastKeyCode_LineEditor = NoEvent_ANSIBase;
    LastKeyChar_LineEditor = 0;
    LastModifiers_LineEditor = 0;
    NextEvent_ANSITerm(Console_EditState, LastKeyCode_LineEditor, LastKeyChar_LineEditor, LastModifiers_LineEditor);
    FilterProc_LineEditor(LastKeyCode_LineEditor, LastKeyChar_LineEditor, LastModifiers_LineEditor);
    if (LastKeyCode_LineEditor != NoEvent_ANSIBase || Terminated_MacEnv) break;
    if (Tick_Count() > G.blinkTime) DrawCursorLine(!G.cursorShown);
  }
  if (G.cursorShown) DrawCursorLine(false);
}

void ReadGraphics(GraphicsWindow* window, double x, double y, double width, StringRef text, int32_t maxLength,
                  const GfxRect& clip, bool wholeText) {
  if (window == nullptr || !IsOpen_ANSITerm(Console_EditState)) return;
  Editting_LineEditor = true;
  DeleteAll = true;
  OnTerminal = false;
  SavedPort saved;
  if (!SetPort_Graphics(window, saved)) {
    Editting_LineEditor = false;
    return;
  }
  const int32_t limit = std::min({maxLength, text.High, BufferHigh});
  int32_t h = 0, v = 0, right = 0, ignored = 0;
  WorldToPixel_Graphics(window->WorldScaling, x, y, h, v);
  WorldToPixel_Graphics(window->WorldScaling, x + width, y, right, ignored);
  GfxFontInfo info;
  GetFontInfo_Gfx(info);
  G = Field{window, h, v, std::max(0, right - h), info.ascent, info.ascent + info.descent, clip, false, 0, 0,
            GfxPoint{-100, -100}};
  // A field a click opened counts that click: a second one soon after, as a
  // person double-clicks a number, keeps the whole text to be typed over
  // instead of putting the caret into it.
  if (theEvent_MacEnv.what == MouseDown_UiEvents) {
    GfxPoint local = theEvent_MacEnv.where;
    GlobalToLocal_UiWindows(GetMacWindow_ModWindow(window), local);
    G.lastClick = local;
    G.clickDeadline = theEvent_MacEnv.when + DoubleClickTime_UiEvents();
  }
  SetText(text);
  Assign_Strings(EntryText, InputBuffer_LineEditor);
  CursorMode = !wholeText;
  finished = false;
  DrawGraphicsText(true);
  while (!finished) {
    WaitGraphicsEvent();
    // The program quits (a signal or a quit answered in the filter): the
    // field ends with the text it had, as the undo key gives it back.
    if (Terminated_MacEnv) {
      SetText(EntryText);
      break;
    }
    DrawGraphicsText(false);
    Interpret(limit);
    DrawGraphicsText(true);
  }
  Assign_Strings(text, InputBuffer_LineEditor);
  CursorMode = true;
  DrawGraphicsText(true);
  EndPort_Graphics(window, saved);
  Editting_LineEditor = false;
}

}  // namespace

void ReadGraphicsString_LineEditor(GraphicsWindow* window, double x, double y, double width, StringRef text,
                                   int32_t maxLength, const GfxRect& clip) {
  ReadGraphics(window, x, y, width, text, maxLength, clip, false);
}

void ReadClearGraphicsString_LineEditor(GraphicsWindow* window, double x, double y, double width, StringRef text,
                                        int32_t maxLength, const GfxRect& clip) {
  ReadGraphics(window, x, y, width, text, maxLength, clip, true);
}

void ReadEditorString_LineEditor(StringRef text) {
  Console = Console_EditState;
  if (!IsOpen_ANSITerm(Console)) return;
  Editting_LineEditor = true;
  DeleteAll = false;
  OnTerminal = true;
  GfxPort* const saved = GetPort_Gfx();
  GetCUP_ANSITerm(Console, FieldRow, FieldColumn);
  SetText(text);
  Assign_Strings(EntryText, InputBuffer_LineEditor);
  finished = false;
  CursorMode = false;
  TerminalRewrite();
  CursorOn_ANSITerm(Console);
  const int32_t limit = std::min(text.High, BufferHigh);
  bool showCursor = true;
  while (!finished) {
    LastKeyCode_LineEditor = NoEvent_ANSIBase;
    LastKeyChar_LineEditor = 0;
    LastModifiers_LineEditor = 0;
    if (Action == NoAction) {
      // The editor's key reader polls, so the filter sees the idle time too;
      // it learns and replays key macros, which makes a learned prompt replay.
      if (showCursor) {
        Update_ANSITerm(Console);
        CursorShow_ANSITerm(Console);
      }
      InputKey_EditDisplay(LastKeyCode_LineEditor, LastKeyChar_LineEditor, LastModifiers_LineEditor);
      showCursor = LastKeyCode_LineEditor != NoEvent_ANSIBase;
      if (LastKeyCode_LineEditor > ForwardDelete_ANSIBase) {
        // Mouse and window events abandon the input; the caller takes them.
        SetPort_Gfx(saved);
        CursorMode = true;
        Editting_LineEditor = false;
        return;
      }
      FilterProc_LineEditor(LastKeyCode_LineEditor, LastKeyChar_LineEditor, LastModifiers_LineEditor);
      if (Terminated_MacEnv) {
        SetText(EntryText);
        break;
      }
    }
    Interpret(limit);
  }
  Assign_Strings(text, InputBuffer_LineEditor);
  SGR_ANSITerm(Console, Normal_ANSITerm);
  SetPort_Gfx(saved);
  CursorMode = true;
  Editting_LineEditor = false;
}

void DoPaste_LineEditor() { Action = PasteAction; }
void DoCut_LineEditor() { Action = CutAction; }
void DoCopy_LineEditor() { Action = CopyAction; }

void DummyFilter_LineEditor(uint8_t&, char&, uint8_t&) {}

void InitModule_LineEditor() {
  Editting_LineEditor = false;
  Action = NoAction;
  Inserting_LineEditor = true;
  finished = true;
  CursorMode = true;
  DeleteAll = true;
  DisplayLength_LineEditor = 79;
  for (auto& entry : Stack_LineEditor) entry[0] = 0;
  StackIndex_LineEditor = 0;
  LastKeyCode_LineEditor = Consumed_ANSIBase;
  LastKeyChar_LineEditor = 0;
  LastModifiers_LineEditor = 0;
  FilterProc_LineEditor = DummyFilter_LineEditor;
  InputBuffer_LineEditor[0] = 0;
}
