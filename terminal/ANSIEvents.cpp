/*
 * Turns platform events into the program's key code, character and modifier triple for one
 * terminal. NextEvent_ANSIEvents first replays a saved event if one is pending. Otherwise it waits
 * for a platform event and lets Relevant do the window system's share of the work. It then tries
 * UserEvent for content clicks, keys, updates, activation and suspend, then SystemEvent for frame
 * clicks, menu choices and window requests, and finally polls a mouse drag or blinks the cursor.
 * Each delivered result is stored in the ANSIBase Last* globals, which CountClicks and the drag
 * poll read on later calls. FoundWindow_ANSIEvents and Dragging_ANSIEvents carry a mouse down over
 * to its later drag. ProcessUserProc lets the terminal that owns a window handle its own update,
 * activation and resize, and may turn the code into Consumed.
 */
#include "terminal/ANSIEvents.h"

#include "appenv/Graphics.h"
#include "appenv/MacEnv.h"
#include "appenv/ModMenus.h"
#include "appenv/ModWindow.h"
#include "appenv/Mouse.h"
#include "platform/gfx/Gfx.h"
#include "platform/sys/SysClock.h"
#include "platform/ui/UiMenus.h"
#include "terminal/ANSITerm.h"
#include "terminal/ScrollBars.h"

// One-shot replay: when set, the next NextEvent_ANSIEvents call clears it and returns the three
// Again values without reading any event.
bool Again_ANSIEvents = false;
EventKeyCode AgainKey_ANSIEvents = NoEvent_ANSIBase;
char AgainCharacter_ANSIEvents = 0;
uint8_t AgainModifiers_ANSIEvents = 0;
// Window of the latest mouse down, update, activation or window request. It is 0 after keys and
// menu choices, and the drag poll only goes on while this is the front window.
UiWindowRef FoundWindow_ANSIEvents = 0;
bool Dragging_ANSIEvents = false;

// Seconds until the program wants its next pass. The default of 1.0 is not under a tick, so
// NextEvent_ANSIEvents keeps its one-tick wait.
double (*Hook_SecondsToNextPass_ANSIEvents)() = [] { return 1.0; };

namespace {

// Key-up events are never read: the program acts on presses alone.
constexpr uint16_t ReadMask = EveryEvent_UiEvents & ~KeyUpMask_UiEvents;
// WaitNextEvent may sleep this many ticks, of TickSeconds each, when nothing is pending.
constexpr uint32_t SleepTicks = 1;
constexpr double TickSeconds = 1.0 / 60.0;
// The smallest size a window may be grown to.
constexpr int16_t MinGrowWidth = 84;
constexpr int16_t MinGrowHeight = 32;
constexpr int16_t MaxGrowSize = 32767;

// The high byte of the 16-bit modifiers is the ANSIBase modifier set, e.g. 0x0300 gives 0x03,
// Command and Shift.
uint8_t ModifierBits(const EventRecord& event) { return uint8_t(event.modifiers >> 8); }

// Only dialog and user-kind windows count as the program's own, for updates and activation.
bool IsProgramWindow(UiWindowRef window) {
  const int16_t kind = GetWindowKind_UiWindows(window);
  return kind == DialogKind_UiWindows || kind == UserKind_UiWindows;
}

// An empty visible region means nothing of the window shows, so an update for it needs no drawing.
bool HasVisibleContent(UiWindowRef window) {
  GfxRegion visible;
  GetPortVisibleRegion_UiWindows(window, visible);
  return !EmptyRgn_Gfx(visible);
}

// Converts a copy of the global point into the terminal window's local coordinates.
GfxPoint LocalPoint(const TerminalRecord* terminal, GfxPoint global) {
  GlobalToLocal_UiWindows(terminal->macWindow, global);
  return global;
}

// Rounds toward minus infinity rather than zero, so points above or left of the text give cells
// below 1. For example, FloorDiv(-3, 10): q is 0, the remainder is nonzero and a is negative, so
// the result is -1. A divisor of 0 or less returns 0 instead of dividing.
int32_t FloorDiv(int32_t a, int32_t b) {
  if (b <= 0) return 0;
  const int32_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

// The cell under a local point becomes the terminal's mouse cell.
void CellOfPoint(TerminalRecord* terminal, GfxPoint local) {
  // A block cursor picks the cell containing the point. Otherwise half a character is added, so
  // columns split mid-character. With charWidth 8, textLeft 2 and h 15, a block gives
  // FloorDiv(13,8)+1=2, while a bar gives FloorDiv(17,8)+1=3.
  const int32_t half = CursorShape_ANSITerm == BlockCursor_ANSITerm ? 0 : terminal->charWidth / 2;
  terminal->mouseRow = FloorDiv(local.v - terminal->textTop, terminal->lineHeight) + 1;
  terminal->mouseColumn = FloorDiv(local.h - terminal->textLeft + half, terminal->charWidth) + 1;
}

// What the window system does with an event before the program sees it, and
// whether the event is one the user translation looks at.
bool Relevant(EventRecord& event) {
  // A menu bar click yields true, but UserEvent then finds no front window and SystemEvent reports
  // it as OtherKey after the menu command ran here.
  switch (event.what) {
    case MouseDown_UiEvents: {
      UiWindowRef window = 0;
      const int16_t part = FindWindow_UiWindows(event.where, window);
      if (part == InMenuBar_UiWindows) {
        const int32_t command = MenuSelect_UiMenus(event.where);
        if (command != 0) {
          ProcessMenuCommand_ModMenus(command);
        } else {
          // No item was chosen, so only the menu title's highlight is removed.
          HiliteMenu_UiMenus(0);
        }
        return true;
      }
      // Clicks on the frame, drag bar or grow box return false, which skips UserEvent and leaves
      // them to SystemEvent.
      return part == InContent_UiWindows;
    }
    case KeyDown_UiEvents:
    case AutoKey_UiEvents:
      // The command key shortcut goes to the menus, but the key still travels on, and
      // TranslateCharacterCode_ANSIEvents gives it a code.
      if ((event.modifiers & CmdKey_UiEvents) != 0) {
        ProcessMenuKey_ModMenus(char(event.message & CharCodeMask_UiEvents));
      }
      return true;
    case UpdateEvt_UiEvents: {
      const UiWindowRef window = EventWindow_UiEvents(event);
      if (IsProgramWindow(window) && HasVisibleContent(window)) return true;
      // Nobody draws it: the update is taken off so that it does not come
      // back on every read.
      BeginUpdate_UiWindows(window);
      EndUpdate_UiWindows(window);
      return false;
    }
    case ActivateEvt_UiEvents:
      return IsProgramWindow(EventWindow_UiEvents(event));
    case OsEvt_UiEvents:
      // The top byte of the message marks suspend or resume. A clear resume flag means the program
      // went to the background.
      if ((event.message >> 24) == SuspendResumeMessage_UiEvents) {
        gInBackground_MacEnv = (event.message & ResumeFlag_UiEvents) == 0;
        return true;
      }
      return false;
    case HighLevelEvent_UiEvents:
      // Apple events are handled entirely here and never reach the terminal.
      ProcessAppleEvent_MacEnv(event);
      return false;
    default:
      return false;
  }
}

// What a window event needs of the terminal that owns the window (a NIL
// window is the reading terminal's).
void ProcessUserProc(TerminalRecord* terminal, UiWindowRef window, EventKeyCode& code) {
  // A window that no terminal owns is ignored.
  TerminalRecord* target = window == 0 ? terminal : TerminalOfWindow_ANSITerm(window);
  if (target == nullptr) return;
  switch (code) {
    case Update_ANSIBase:
      // Without an updateProc the code stays Update, so the caller draws. The Begin/End pair
      // clears the update region either way.
      if (target->updateProc != nullptr) {
        const UiWindowRef own = target->macWindow;
        BeginUpdate_UiWindows(own);
        target->updateProc(target);
        EndUpdate_UiWindows(own);
        code = Consumed_ANSIBase;
      }
      break;
    case Deactivated_ANSIBase:
      Show_ScrollBars(target, false);
      break;
    case Activated_ANSIBase:
      Show_ScrollBars(target, true);
      break;
    case SuspendResume_ANSIBase:
      Show_ScrollBars(target, !gInBackground_MacEnv);
      break;
    // A changed and a resized window are treated alike: the scroll bars fit the new size, then
    // resizeProc runs and the event is consumed.
    case WindowChanged_ANSIBase:
    case WindowResized_ANSIBase:
      Resize_ScrollBars(target);
      if (target->resizeProc != nullptr) target->resizeProc(target);
      code = Consumed_ANSIBase;
      break;
    default:
      break;
  }
}

// Returns false when the event is not one for the terminal's content, leaving it to SystemEvent.
bool UserEvent(TerminalRecord* terminal, EventRecord& event, EventKeyCode& code, char& character) {
  if (event.what == MouseDown_UiEvents) {
    // While ProcessingKeyWindow_ANSITerm is set, the previous call's event is handled again
    // against the window recorded then, instead of searching anew.
    if (!ProcessingKeyWindow_ANSITerm) FindWindow_UiWindows(event.where, FoundWindow_ANSIEvents);
    // A click outside the front window ends any drag and goes on to SystemEvent.
    if (FoundWindow_ANSIEvents != FrontWindow_UiWindows()) {
      Dragging_ANSIEvents = false;
      return false;
    }
  }
  // Cleared here so that the next call reads a fresh event.
  ProcessingKeyWindow_ANSITerm = false;
  switch (event.what) {
    case MouseDown_UiEvents: {
      const GfxPoint local = LocalPoint(terminal, event.where);
      // Scroll bar tracking, or a click right of the text beside a vertical scroll bar, is
      // consumed rather than reported as a click.
      if (Track_ScrollBars(terminal) ||
          (terminal->verticalScrollBar != nullptr && local.h > terminal->textRight)) {
        code = Consumed_ANSIBase;
        return true;
      }
      CellOfPoint(terminal, local);
      code = MouseDown_ANSIBase;
      Dragging_ANSIEvents = true;
      return true;
    }
    case KeyDown_UiEvents:
    case AutoKey_UiEvents:
      FoundWindow_ANSIEvents = 0;
      // Keypad application mode applies only when it is enabled globally and the terminal has it
      // on.
      TranslateCharacterCode_ANSIEvents(event, EnableApplicationMode_ANSITerm && terminal->keypadApplicationMode,
                                        code, character);
      return true;
    case UpdateEvt_UiEvents: {
      const UiWindowRef window = EventWindow_UiEvents(event);
      code = Update_ANSIBase;
      FoundWindow_ANSIEvents = window;
      // A character of 1 marks an update to the terminal's own window, 0 an update to another
      // window.
      character = window == terminal->macWindow ? 1 : 0;
      terminal->windowChanged = true;
      ProcessUserProc(terminal, window, code);
      return true;
    }
    case ActivateEvt_UiEvents: {
      const UiWindowRef window = EventWindow_UiEvents(event);
      FoundWindow_ANSIEvents = window;
      if ((event.modifiers & ActiveFlag_UiEvents) != 0) {
        code = Activated_ANSIBase;
        CursorShow_ANSITerm(terminal);
      } else {
        code = Deactivated_ANSIBase;
        CursorHide_ANSITerm(terminal);
      }
      ProcessUserProc(terminal, window, code);
      return true;
    }
    case OsEvt_UiEvents:
      code = SuspendResume_ANSIBase;
      if (!gInBackground_MacEnv) {
        // On resume the highlight colour is fetched again and the current cursor shape is set
        // again.
        GetHiliteColor_Graphics();
        SetCursorShape_Mouse(GetCursorShape_Mouse());
      } else {
        CursorHide_ANSITerm(terminal);
      }
      ProcessUserProc(terminal, 0, code);
      return true;
    default:
      return false;
  }
}

// The window moved, was resized or zoomed: the terminal takes the new size.
void AfterWindowChange(TerminalRecord* terminal, UiWindowRef window, EventKeyCode& code) {
  // Marks the terminal changed, then lets the owning terminal handle the code.
  terminal->windowChanged = true;
  if (GraphicsWindow* const root = GraphicsWindowOf_ANSITerm(window)) {
    WindowParameters params{};
    GetWindowParameters_ModWindow(root, params);
  }
  ProcessUserProc(terminal, window, code);
}

void ClearZoomed(UiWindowRef window) {
  GraphicsWindow* const root = GraphicsWindowOf_ANSITerm(window);
  // A user move or resize leaves the zoomed-out state.
  if (root != nullptr && root->Owner != nullptr) root->Owner->zoomedOut = false;
}

// Zooms out of the user state or back into it; false when the window cannot zoom.
bool Zoom(UiWindowRef window, bool out) {
  GraphicsWindow* const root = GraphicsWindowOf_ANSITerm(window);
  if (root == nullptr || root->Owner == nullptr || !root->Owner->zoomable || !HasZoomBox_UiWindows(window)) {
    return false;
  }
  GfxRect rect;
  DoZoom_ModWindow(root, rect, out, true);
  return true;
}

void Grow(UiWindowRef window, GfxPoint where, EventKeyCode& code) {
  SetArrowCursor_Mouse();
  // The grow limits: 32 pixels high by 84 wide at least, and 32767, the largest int16_t, at most.
  const GfxRect limits = {MinGrowHeight, MinGrowWidth, MaxGrowSize, MaxGrowSize};
  // GrowWindow returns 0 when the size is unchanged, which leaves the code untouched. Otherwise
  // the height is in the high word and the width in the low word, so 0x012C0200 means a width of
  // 512 and a height of 300.
  const int32_t size = GrowWindow_UiWindows(window, where, &limits);
  if (size == 0) return;
  code = WindowResized_ANSIBase;
  ClearZoomed(window);
  // Erasing needs the window's port, so the caller's port is saved and restored around it.
  GfxPort* const saved = GetPort_Gfx();
  SetPortWindowPort_UiWindows(window);
  GfxRect bounds;
  GetWindowPortBounds_UiWindows(window, bounds);
  // The whole old content is erased and flushed before the resize, then the new bounds are
  // invalidated so that an update redraws everything.
  EraseRect_Gfx(bounds);
  FlushPortBuffer_UiWindows(window);
  SizeWindow_UiWindows(window, int16_t(size & 0xFFFF), int16_t(size >> 16), true);
  GetWindowPortBounds_UiWindows(window, bounds);
  InvalWindowRect_UiWindows(window, bounds);
  SetPort_Gfx(saved);
}

bool MouseDownOnFrame(TerminalRecord* terminal, EventRecord& event, EventKeyCode& code) {
  UiWindowRef window = 0;
  const int16_t part = FindWindow_UiWindows(event.where, window);
  if (part == InMenuBar_UiWindows) {
    // The menu was already handled in Relevant, so the click is only reported.
    code = OtherKey_ANSIBase;
    FoundWindow_ANSIEvents = 0;
    return true;
  }
  if (window == 0) return false;
  FoundWindow_ANSIEvents = window;
  // A plain click in a background window becomes BackgroundClick, with the window carried in
  // event.message. A command-click falls through and is handled like a frame click on the front
  // window.
  if (window != FrontWindow_UiWindows() && (event.modifiers & CmdKey_UiEvents) == 0) {
    CursorHide_ANSITerm(terminal);
    code = BackgroundClick_ANSIBase;
    event.message = uint32_t(window);
    // When ReportFrontClick_ANSITerm is set, the next call skips reading and gives this same click
    // to UserEvent.
    ProcessingKeyWindow_ANSITerm = ReportFrontClick_ANSITerm;
    ProcessUserProc(terminal, window, code);
    return true;
  }
  CursorHide_ANSITerm(terminal);
  switch (part) {
    case InDrag_UiWindows:
      code = WindowMoved_ANSIBase;
      ClearZoomed(window);
      SetArrowCursor_Mouse();
      DragWindow_UiWindows(window, event.where, nullptr);
      break;
    case InGrow_UiWindows:
      Grow(window, event.where, code);
      break;
    case InGoAway_UiWindows:
      // A release outside the close box reports nothing.
      if (!TrackGoAway_UiWindows(window, event.where)) return false;
      code = CloseBox_ANSIBase;
      ProcessUserProc(terminal, window, code);
      return true;
    case InZoomIn_UiWindows:
    case InZoomOut_UiWindows:
      if (!TrackBox_UiWindows(window, event.where, part)) return false;
      // A window that cannot zoom has the click consumed, while a successful zoom reports a
      // resize.
      code = Zoom(window, part == InZoomOut_UiWindows) ? WindowResized_ANSIBase : Consumed_ANSIBase;
      if (code == Consumed_ANSIBase) return true;
      break;
    default:
      return false;
  }
  // A cancelled grow leaves the code at NoEvent, which ProcessUserProc ignores and SystemEvent
  // turns into false.
  AfterWindowChange(terminal, window, code);
  return true;
}

// What the display asks of a window without a click on its frame.
bool WindowRequest(TerminalRecord* terminal, const EventRecord& event, EventKeyCode& code) {
  const UiWindowRef window = EventWindow_UiEvents(event);
  // Requests for windows that are no longer valid are ignored.
  if (!IsValidWindow_UiWindows(window)) return false;
  FoundWindow_ANSIEvents = window;
  switch (WindowAction_UiEvents(event)) {
    case CloseRequest_UiEvents:
      code = CloseBox_ANSIBase;
      ProcessUserProc(terminal, window, code);
      return true;
    case WindowMoved_UiEvents:
      code = WindowMoved_ANSIBase;
      ClearZoomed(window);
      break;
    case WindowResized_UiEvents:
      code = WindowResized_ANSIBase;
      ClearZoomed(window);
      break;
    case WindowZoomed_UiEvents: {
      GraphicsWindow* const root = GraphicsWindowOf_ANSITerm(window);
      // Zooms out unless already zoomed out. A window without an owner gets false here, and Zoom
      // then refuses it anyway.
      const bool out = root != nullptr && root->Owner != nullptr && !root->Owner->zoomedOut;
      if (!Zoom(window, out)) {
        code = Consumed_ANSIBase;
        return true;
      }
      code = WindowResized_ANSIBase;
      break;
    }
    default:
      return false;
  }
  AfterWindowChange(terminal, window, code);
  return true;
}

bool SystemEvent(TerminalRecord* terminal, EventRecord& event, EventKeyCode& code) {
  switch (event.what) {
    case MouseDown_UiEvents:
      return MouseDownOnFrame(terminal, event, code) && code != NoEvent_ANSIBase;
    case MouseUp_UiEvents:
      // The double-click window is timed from the release.
      terminal->clickDeadline = event.when + DoubleClickTime_UiEvents();
      Dragging_ANSIEvents = false;
      return false;
    case MenuChoiceEvt_UiEvents:
      // The menu id goes into the high 16 bits and the item into the low bits, the form
      // ProcessMenuCommand_ModMenus also receives from MenuSelect_UiMenus in Relevant.
      ProcessMenuCommand_ModMenus((int32_t(MenuOfChoice_UiEvents(event)) << 16) | ItemOfChoice_UiEvents(event));
      code = OtherKey_ANSIBase;
      FoundWindow_ANSIEvents = 0;
      return true;
    case WindowEvt_UiEvents:
      return WindowRequest(terminal, event, code);
    default:
      return false;
  }
}

// A second click soon after the first and near it is a double click, a third
// a triple click. Each offset on its own must stay within the slop: their sum
// cancels for a click far off on the diagonal.
void CountClicks(TerminalRecord* terminal, const EventRecord& event, GfxPoint local, EventKeyCode& code) {
  const int32_t dv = local.v - terminal->lastClick.v;
  const int32_t dh = local.h - terminal->lastClick.h;
  const bool near = dv >= -DoubleClickSlop_UiEvents && dv <= DoubleClickSlop_UiEvents &&
                    dh >= -DoubleClickSlop_UiEvents && dh <= DoubleClickSlop_UiEvents;
  // A click that is far off or past the deadline stays a plain MouseDown.
  if (!near || terminal->clickDeadline <= event.when) return;
  if (LastKeyCode_ANSIBase == MouseDown_ANSIBase) {
    code = DoubleClick_ANSIBase;
    // A double click renews the deadline so a third click can follow. A triple click sets it to 0,
    // and a fourth click stays MouseDown because the last code is then TripleClick.
    terminal->clickDeadline = event.when + DoubleClickTime_UiEvents();
  } else if (LastKeyCode_ANSIBase == DoubleClick_ANSIBase) {
    code = TripleClick_ANSIBase;
    terminal->clickDeadline = 0;
  }
}

void StoreLast(EventKeyCode code, char character, uint8_t modifiers) {
  LastKeyCode_ANSIBase = code;
  LastCharacter_ANSIBase = character;
  LastModifiers_ANSIBase = modifiers;
}

// Virtual key codes of the digit row on the US layout, 0 to 9.
constexpr uint8_t DigitKeys[10] = {29, 18, 19, 20, 21, 23, 22, 26, 28, 25};

// Prefers the typed character and falls back to the key's place in DigitKeys; -1 when it is
// neither.
int32_t DigitOf(char character, uint8_t key) {
  if (character >= '0' && character <= '9') return character - '0';
  for (int32_t d = 0; d < 10; ++d) {
    if (DigitKeys[d] == key) return d;
  }
  return -1;
}

// True for the listed key codes and the range 81 to 89. Outside application mode, these keys pass
// on their typed character.
bool IsNumericKeypadKey(uint8_t key) {
  switch (key) {
    case 67: case 69: case 71: case 75: case 78: case 91: case 92:
      return true;
    default:
      return key >= 81 && key <= 89;
  }
}

// The code of a key by its virtual key code without command; 0 for none.
EventKeyCode CodeOfKey(uint8_t key) {
  switch (key) {
    case KeyDelete_UiEvents: return Delete_ANSIBase;
    case KeyEnter_UiEvents: return KeypadEnter_ANSIBase;
    case KeyPadDecimal_UiEvents: return KeypadPoint_ANSIBase;
    case KeyPadMultiply_UiEvents: return KeypadMultiply_ANSIBase;
    case KeyPadPlus_UiEvents: return KeypadPlus_ANSIBase;
    case KeyPadClear_UiEvents: return KeypadClear_ANSIBase;
    case KeyPadDivide_UiEvents: return KeypadDivide_ANSIBase;
    case KeyPadEnter_UiEvents: return KeypadEnter_ANSIBase;
    case KeyPadMinus_UiEvents: return KeypadMinus_ANSIBase;
    case KeyPadEquals_UiEvents: return KeypadEquals_ANSIBase;
    // Keys 91 and 92 give keypad 8 and 9 (15 and 16). The default branch maps 82..89 to keypad
    // 0..7, e.g. 85 gives 7+3=10, keypad 3.
    case 91: return EventKeyCode(Keypad0_ANSIBase + 8);
    case 92: return EventKeyCode(Keypad0_ANSIBase + 9);
    // Literal codes matching F1_ANSIBase through F15_ANSIBase (25..39).
    case KeyF1_UiEvents: return 25;
    case KeyF2_UiEvents: return 26;
    case KeyF3_UiEvents: return 27;
    case KeyF4_UiEvents: return 28;
    case KeyF5_UiEvents: return 29;
    case KeyF6_UiEvents: return 30;
    case KeyF7_UiEvents: return 31;
    case KeyF8_UiEvents: return 32;
    case KeyF9_UiEvents: return 33;
    case KeyF10_UiEvents: return 34;
    case KeyF11_UiEvents: return 35;
    case KeyF12_UiEvents: return 36;
    case KeyF13_UiEvents: return 37;
    case KeyF14_UiEvents: return 38;
    case KeyF15_UiEvents: return 39;
    case KeyHelp_UiEvents: return Help_ANSIBase;
    case KeyHome_UiEvents: return Home_ANSIBase;
    case KeyEnd_UiEvents: return End_ANSIBase;
    case KeyPageUp_UiEvents: return PageUp_ANSIBase;
    case KeyPageDown_UiEvents: return PageDown_ANSIBase;
    case KeyForwardDelete_UiEvents: return ForwardDelete_ANSIBase;
    default:
      if (key >= 82 && key <= 89) return EventKeyCode(Keypad0_ANSIBase + (key - 82));
      return NoEvent_ANSIBase;
  }
}

// Arrows by virtual key code, and by the control characters 28 to 31 that
// some keyboards send for them; 0 for none.
EventKeyCode ArrowOf(uint8_t key, char character) {
  switch (key) {
    case KeyLeftArrow_UiEvents: return ArrowLeft_ANSIBase;
    case KeyRightArrow_UiEvents: return ArrowRight_ANSIBase;
    case KeyDownArrow_UiEvents: return ArrowDown_ANSIBase;
    case KeyUpArrow_UiEvents: return ArrowUp_ANSIBase;
    default: break;
  }
  switch (character) {
    case 28: return ArrowLeft_ANSIBase;
    case 29: return ArrowRight_ANSIBase;
    case 30: return ArrowUp_ANSIBase;
    case 31: return ArrowDown_ANSIBase;
    default: return NoEvent_ANSIBase;
  }
}

}  // namespace

void TranslateCharacterCode_ANSIEvents(const EventRecord& event, bool applicationMode, EventKeyCode& code,
                                       char& character) {
  // The virtual key code is the message's second byte and the typed character its low byte.
  const uint8_t key = uint8_t((event.message & KeyCodeMask_UiEvents) >> 8);
  const char typed = char(event.message & CharCodeMask_UiEvents);
  character = 0;
  // With Command held, Delete becomes ForwardDelete, arrows stay arrows, '/' or '?' gives Help and
  // anything else gives OtherKey. The character stays 0 in every case.
  if ((event.modifiers & CmdKey_UiEvents) != 0) {
    code = key == KeyDelete_UiEvents ? ForwardDelete_ANSIBase : ArrowOf(key, typed);
    if (code == NoEvent_ANSIBase) code = (typed == '/' || typed == '?') ? Help_ANSIBase : OtherKey_ANSIBase;
    return;
  }
  if ((event.modifiers & ControlKey_UiEvents) != 0) {
    const int32_t digit = DigitOf(typed, key);
    if (digit >= 0) {
      // Control with a digit gives a function key: 1..9 give F1..F9, so Control+3 gives 25+2=27,
      // and 0 gives 34, which is F10.
      code = EventKeyCode(digit == 0 ? 34 : F1_ANSIBase + digit - 1);
      return;
    }
  }
  // Outside application mode, keypad keys act as their characters: the decimal key gives '.' and
  // Enter gives 13.
  if (!applicationMode) {
    if (IsNumericKeypadKey(key)) {
      code = Character_ANSIBase;
      character = typed;
      return;
    }
    if (key == KeyPadDecimal_UiEvents || key == KeyPadEnter_UiEvents) {
      code = Character_ANSIBase;
      character = key == KeyPadDecimal_UiEvents ? '.' : char(13);
      return;
    }
  }
  if (key == KeyEscape_UiEvents) {
    code = Character_ANSIBase;
    character = char(27);
    return;
  }
  // The order is named keys first, then arrows, then the typed character as a plain Character
  // event.
  code = CodeOfKey(key);
  if (code != NoEvent_ANSIBase) return;
  code = ArrowOf(key, typed);
  if (code != NoEvent_ANSIBase) return;
  code = Character_ANSIBase;
  character = typed;
}

// Reads the live keyboard map; key k is bit k%8 of byte k/8. Bit i of the result is the key i
// places after KeyCommand_UiEvents.
uint8_t KeyDown_ANSIEvents() {
  uint8_t keys[16];
  GetKeys_UiEvents(keys);
  uint8_t bits = 0;
  for (uint8_t k = KeyCommand_UiEvents; k <= KeyControl_UiEvents; ++k) {
    if ((keys[k / 8] >> (k % 8)) & 1) bits |= uint8_t(1u << (k - KeyCommand_UiEvents));
  }
  return bits;
}

// Returns true with a code, or false after a drag ends or when nothing was pending, in which case
// the cursor blinks.
bool NextEvent_ANSIEvents(TerminalRecord* terminal, EventKeyCode& code, char& character, uint8_t& modifiers) {
  if (terminal == nullptr) return false;
  // The caller's port is restored on every return path. The terminal window's port is current
  // meanwhile.
  GfxPort* const saved = GetPort_Gfx();
  code = NoEvent_ANSIBase;
  character = 0;
  modifiers = 0;
  SetPortWindowPort_UiWindows(terminal->macWindow);

  if (Again_ANSIEvents) {
    Again_ANSIEvents = false;
    code = AgainKey_ANSIEvents;
    character = AgainCharacter_ANSIEvents;
    modifiers = AgainModifiers_ANSIEvents;
    // A replayed code still passes through ProcessUserProc, which may consume it. Only a NoEvent
    // code returns false.
    ProcessUserProc(terminal, FoundWindow_ANSIEvents, code);
    SetPort_Gfx(saved);
    return code != NoEvent_ANSIBase;
  }

  // The event lives in the shared theEvent_MacEnv, so when no new event is read the previous one
  // is used again.
  EventRecord& event = theEvent_MacEnv;
  bool relevant = true;
  if (!ProcessingKeyWindow_ANSITerm) {
    // A pass wanted sooner than a tick from now: wait only until then.
    uint32_t ticks = SleepTicks;
    // A pass wanted under a tick from now turns off WaitNextEvent's sleep. For a wait of 0.005 s
    // with nothing pending, the code sleeps 5 ms instead; zero or less means no sleep.
    const double wait = Hook_SecondsToNextPass_ANSIEvents();
    if (wait < TickSeconds) {
      ticks = 0;
      EventRecord pending;
      if (wait > 0.0 && !EventAvail_UiEvents(ReadMask, pending)) SleepFor_SysClock(wait);
    }
    // No event, or an irrelevant one, skips UserEvent but still goes to SystemEvent.
    relevant = WaitNextEvent_UiEvents(ReadMask, event, ticks, nullptr) && Relevant(event);
  }
  if (relevant) {
    modifiers = ModifierBits(event);
    if (UserEvent(terminal, event, code, character)) {
      // OtherKey, from menus and command keys, leaves the cursor as it is.
      if (code != OtherKey_ANSIBase) CursorHide_ANSITerm(terminal);
      const GfxPoint local = LocalPoint(terminal, event.where);
      if (code == MouseDown_ANSIBase) CountClicks(terminal, event, local, code);
      // lastClick follows every user event, not only clicks.
      terminal->lastClick = local;
      StoreLast(code, character, modifiers);
      SetPort_Gfx(saved);
      return true;
    }
  }
  modifiers = ModifierBits(event);
  character = 0;
  if (SystemEvent(terminal, event, code)) {
    if (code != OtherKey_ANSIBase) CursorHide_ANSITerm(terminal);
    StoreLast(code, character, modifiers);
    Dragging_ANSIEvents = false;
    SetPort_Gfx(saved);
    return true;
  }
  code = NoEvent_ANSIBase;
  modifiers = 0;

  // With nothing read, a drag goes on only after a plain MouseDown, not a double click, and only
  // in the same front window.
  if (Dragging_ANSIEvents && LastKeyCode_ANSIBase == MouseDown_ANSIBase &&
      FrontWindow_UiWindows() == FoundWindow_ANSIEvents) {
    if (!Button_UiEvents()) {
      Dragging_ANSIEvents = false;
      SetPort_Gfx(saved);
      return false;
    }
    const int32_t row = terminal->mouseRow;
    const int32_t column = terminal->mouseColumn;
    // Uses the position of the event last read.
    CellOfPoint(terminal, LocalPoint(terminal, event.where));
    // A drag reports when the cell changes, and on every pass while the mouse is on the first row
    // or on or past the last row.
    if (terminal->mouseRow != row || terminal->mouseColumn != column || terminal->mouseRow <= 1 ||
        terminal->mouseRow >= terminal->rows) {
      CursorHide_ANSITerm(terminal);
      code = Drag_ANSIBase;
      modifiers = ModifierBits(event);
      SetPort_Gfx(saved);
      return true;
    }
  }
  DoBlinkCursor_ANSITerm(terminal);
  SetPort_Gfx(saved);
  return false;
}

// Peeks without removing the event. Keys, menu choices, window events, clicks off the desk and
// suspend or resume all count, as do activations and visible updates of program windows.
bool EventAvailable_ANSIEvents() {
  EventRecord event;
  if (!EventAvail_UiEvents(ReadMask, event)) return false;
  switch (event.what) {
    case KeyDown_UiEvents:
    case AutoKey_UiEvents:
      return true;
    case OsEvt_UiEvents:
      if ((event.message >> 24) == SuspendResumeMessage_UiEvents) return true;
      break;
    case MouseDown_UiEvents: {
      UiWindowRef window = 0;
      const int16_t part = FindWindow_UiWindows(event.where, window);
      if (part != InDesk_UiWindows) return true;
      break;
    }
    case ActivateEvt_UiEvents:
      return IsProgramWindow(EventWindow_UiEvents(event));
    case UpdateEvt_UiEvents: {
      const UiWindowRef window = EventWindow_UiEvents(event);
      if (IsProgramWindow(window) && HasVisibleContent(window)) return true;
      break;
    }
    case MenuChoiceEvt_UiEvents:
    case WindowEvt_UiEvents:
      return true;
    default:
      break;
  }
  // Any other event is taken off with a zero wait so that Relevant can give it the window system's
  // handling.
  EventRecord scratch;
  if (!WaitNextEvent_UiEvents(ReadMask, scratch, 0, nullptr)) return false;
  return Relevant(scratch);
}

// Clears the replay, drag and found-window state and forgets the last key code.
void InitModule_ANSIEvents() {
  Again_ANSIEvents = false;
  Dragging_ANSIEvents = false;
  FoundWindow_ANSIEvents = 0;
  LastKeyCode_ANSIBase = NoEvent_ANSIBase;
}
