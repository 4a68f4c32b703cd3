#include <cctype>

#include "appenv/Graphics.h"
#include "appenv/MacEnv.h"
#include "appenv/Mouse.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogInternal.h"
#include "dialogs/ModDialogConfig.h"
#include "dialogs/ModDialogPopup.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/ModDialogUt.h"
#include "platform/sys/SysClock.h"
#include "platform/sys/SysServices.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiWindows.h"
#include "terminal/ANSIBase.h"
#include "terminal/ANSITerm.h"

// Where one event meets one dialog, and the one path every item action takes:
// the value saved in lastValue, changed, the action run when the guard and
// the macro recorder allow it, the step reported, the item redrawn.

namespace {

// Only these bits are compared when an item's command key demands exact modifiers; any other bits
// in a modifiers byte are ignored by that test.
constexpr uint8_t ModifierBits =
    Command_ANSIBase | Shift_ANSIBase | CapsLock_ANSIBase | Option_ANSIBase | Control_ANSIBase;

// Tracking a pressed item runs the global filter only from this long after
// the click, so that a quick click is not slowed by periodic work.
constexpr double FilterDelaySeconds = 0.1;

using namespace ModDialogInternal;

// Process_ModDialog flips modes 2 and 3 by Caps Lock, so in that pair configuring means Caps Lock
// is held; mode 1 configures regardless.
bool Configuring() { return ConfigMode_ModDialogTools == 1 || ConfigMode_ModDialogTools == 3; }

// These kinds are tracked as a held press in TrackControl. FramedBool and Pane execute like
// buttons in ExecuteItem but are not tracked, so TrackControl returns true for them at once.
bool IsButtonLike(uint8_t kind) {
  return kind == Button_ItemKind || kind == Switch_ItemKind || kind == RadioButton_ItemKind ||
         kind == CheckBox_ItemKind || kind == MultiCheck_ItemKind;
}

// The pointer in the dialog window's coordinates, as the program has read it.
GfxPoint MouseInWindow(DialogRecord* dialog) {
  GfxPoint p;
  GetGlobalMouse_UiEvents(p);
  GlobalToLocal_UiWindows(dialog->macWindow, p);
  return p;
}

void Redraw(DialogRecord* dialog, int32_t item) {
  if (IsVisible_ModDialog(dialog, item))
    UpdateItem_ModDialog(dialog, item);
}

// The action of an item that was changed and refused (by the dialog's
// executeGuard or by the macro recorder holding it back) must not leave the
// changed value behind: nothing acted on it.
void ReportAndSettle(DialogRecord* dialog, int32_t item, bool ran, bool record) {
  if (record)
    RecordProc_ModDialogTools(dialog, item);
  if (!ran)
    UndoRefusedChange_ModDialog(dialog, item);
}

// Selection mode 3 is set before any toggling. Only a MultiCheck click that misses every box
// lowers it to 0, which skips the action and the report but still unhighlights and redraws. A
// radio button never toggles off: it is set to 1 when offValue is 0, else to 0, so pressing it
// again leaves it as it was.
void DoExecuteItem(bool toggle, GfxPoint point, int32_t item) {
  DialogRecord* dialog = DialogPtr_ModDialog;
  DialogItem& it = Item(dialog, item);
  ActiveSelectionMode_ModDialogTools = 3;
  if (toggle && it.valueAddress != nullptr) {
    uint8_t* flag = static_cast<uint8_t*>(it.valueAddress);
    if (it.kind == RadioButton_ItemKind) {
      *flag = it.specific.check.offValue == 0 ? 1 : 0;
    } else if (it.kind == MultiCheck_ItemKind) {
      // For a MultiCheck the value address holds a 16-bit set, one bit per box.
      uint16_t* set = static_cast<uint16_t*>(it.valueAddress);
      if (it.digits <= 1) {
        it.specific.check.lastToggled = 0;
        *set ^= 1u;
      } else {
        // The first box is grown by one pixel on each side, then shifted right by step per box,
        // and at most 16 are tried. Example: step 20 and a click inside the third box gives k = 2,
        // so bit value 4 is toggled and lastToggled becomes 2.
        GfxRect box = it.specific.check.box;
        InsetRect_Gfx(box, -1, -1);
        const int32_t boxes = it.digits > 16 ? 16 : it.digits;
        it.specific.check.lastToggled = -1;
        for (int32_t k = 0; k < boxes; ++k) {
          if (PtInRect_Gfx(point, box)) {
            it.specific.check.lastToggled = int16_t(k);
            *set ^= uint16_t(1u << k);
            break;
          }
          OffsetRect_Gfx(box, it.specific.check.step, 0);
        }
        if (it.specific.check.lastToggled < 0)
          ActiveSelectionMode_ModDialogTools = 0;  // between the boxes: nothing happened
      }
    } else {
      *flag = *flag != 0 ? 0 : 1;
    }
  }
  // When the macro hook refuses, ran stays false and the change is still reported and then undone
  // by ReportAndSettle.
  if (ActiveSelectionMode_ModDialogTools == 3) {
    bool ran = false;
    if (Hook_DoExecute_MacrosTools(ConstStringRef(dialog->idName), item))
      ran = GuardedAction_ModDialog(item, it.actionProc);
    ReportAndSettle(dialog, item, ran, true);
  }
  // The highlight is cleared before the value update so the item is redrawn unpressed.
  it.isHilited = false;
  DoUpdateItemValue_ModDialog(item, true);
}

// Waits for a second click within the double-click time; other events are
// left for the loop.
bool DoubleClick(uint8_t& modifiers) {
  DialogRecord* dialog = DialogPtr_ModDialog;
  // MouseDoubleTime is the deadline Process_ModDialog stored at the first click, on the same scale
  // as Tick_Count. An empty queue keeps polling until then, and drags between the clicks are
  // skipped.
  while (Tick_Count() <= MouseDoubleTime) {
    EventKeyCode code = 0;
    char character = 0;
    uint8_t mods = 0;
    if (!NextEvent_ANSITerm(dialog->terminal, code, character, mods))
      continue;
    modifiers = mods;
    if (code == MouseDown_ANSIBase || code == DoubleClick_ANSIBase)
      return true;
    if (code == Drag_ANSIBase)
      continue;
    // Any other event is handed back rather than consumed, and the wait ends as a single click.
    ReadAgain_ANSITerm();
    return false;
  }
  return false;
}

// Returns false when the item is not executable, not enabled or refused by the audit, or when its
// kind is unknown. The item, key, character and modifiers are published for the action to read;
// afterwards only the item, key and mode are cleared, so the character and modifiers keep their
// values until the next event.
bool ExecuteItem(int32_t item, uint8_t code, char character, uint8_t modifiers, bool noDelay, bool audit,
                 GfxPoint point) {
  DialogRecord* dialog = DialogPtr_ModDialog;
  if (!IsExecutable(dialog, item) || !IsEnabled(dialog, item))
    return false;
  if (audit && !AuditBeforeProc_ModDialogTools(dialog, item))
    return false;
  ActiveItem_ModDialogTools = item;
  ActiveKey_ModDialogTools = code;
  ActiveChar_ModDialogTools = character;
  ActiveModifiers_ModDialogTools = modifiers;
  LastSelectedItem_ModDialog = item;
  // The value is saved before any toggle or edit so that a refused change can be put back from
  // lastValue.
  StoreItemValue_ModDialog(dialog, item, dialog->lastValue, false);
  DialogItem& it = Item(dialog, item);
  bool result = true;
  switch (it.kind) {
    case Button_ItemKind:
    case Switch_ItemKind:
    case RadioButton_ItemKind:
    case CheckBox_ItemKind:
    case MultiCheck_ItemKind:
    case FramedBool_ItemKind:
    case Pane_ItemKind: {
      // The item is shown pressed while its action runs; DoExecuteItem clears the highlight at the
      // end.
      SetInverted_ModDialog(item, true);
      // While recording, control executes and records without toggling.
      const bool keep = RecordingActive_ModDialog && !Configuring() && (modifiers & Control_ANSIBase) != 0;
      DoExecuteItem(!keep, point, item);
      break;
    }
    case Text_ItemKind:
    case FramedText_ItemKind:
    case FramedNumber_ItemKind:
    case Offscreen_ItemKind:
    case GWindow_ItemKind:
    case User_ItemKind:
      DoExecuteItem(false, point, item);
      break;
    // clickExecutes runs the action directly, without DoExecuteItem's hook check or step report.
    // Otherwise a single click drags the number. A second click inside the double-click time,
    // recording, clickEdits or noDelay opens the number for typing instead.
    case Drag_ItemKind:
      if (it.clickExecutes) {
        SafeExecution_ModDialogTools(item, it.actionProc);
      } else {
        uint8_t secondModifiers = 0;
        // Short-circuiting means DoubleClick waits only when none of the earlier conditions
        // already chose typing.
        if (!RecordingActive_ModDialog && !it.clickEdits && !noDelay && !DoubleClick(secondModifiers))
          DragMenu_ModDialog(item, 0, item);
        else
          EditText_ModDialog(item);
      }
      break;
    // While recording a Drag2 press does nothing, yet the result stays true.
    case Drag2_ItemKind:
      if (!RecordingActive_ModDialog)
        DragMenu_ModDialog(item, it.specific.button.hItem, it.specific.button.vItem);
      break;
    case EditText_ItemKind:
      EditText_ModDialog(item);
      break;
    case List_ItemKind:
      PopupMenu_ModDialogPopup(item);
      break;
    default:
      result = false;
      break;
  }
  if (audit)
    AuditAfterProc_ModDialogTools(dialog, item);
  // The mode the action ran in is kept after the Active state is reset below, so it can still be
  // read afterwards.
  LastSelectionMode_ModDialog = ActiveSelectionMode_ModDialogTools;
  ActiveSelectionMode_ModDialogTools = 0;
  ActiveItem_ModDialogTools = 0;
  ActiveKey_ModDialogTools = 0;
  return result;
}

// `typing`: the click opens a number for typing rather than dragging it.
bool TrackControl(int32_t item, bool typing) {
  DialogRecord* dialog = DialogPtr_ModDialog;
  // False means the click did not land on a usable item.
  if (!IsVisible_ModDialog(dialog, item))
    return false;
  // True lets MouseSelection still reach configuring and help for an item that cannot execute; it
  // checks IsExecutable again before running it.
  if (!IsExecutable(dialog, item) || !IsEnabled(dialog, item))
    return true;
  DialogItem& it = Item(dialog, item);
  // The highlight follows the pointer in and out of the frame until release, abort or noTracking.
  // The result is the highlight at the end, so a release outside the frame counts as no press.
  // With noTracking the loop ends after one pass, and only the pointer position decides.
  if (IsButtonLike(it.kind)) {
    it.isHilited = false;
    const double start = Now_SysClock();
    for (;;) {
      // The button's state first, so that the position read is where it was
      // released (each queued movement before the release is seen).
      const bool down = StillDown_UiEvents();
      SetInverted_ModDialog(item, PtInRect_Gfx(MouseInWindow(dialog), it.frame));
      ForceUpdate_ModDialog(dialog);
      if (it.noTracking || !down || AbortAction_ModDialog)
        break;
      // Example: after a 0.25 s hold the global filter runs on each pass; for the first 0.1 s it
      // never runs.
      if (Now_SysClock() - start >= FilterDelaySeconds)
        RunEmptyFilter(dialog);
    }
    return it.isHilited;
  }
  if (it.kind == Drag_ItemKind || it.kind == Drag2_ItemKind) {
    // A click that opens the number for typing needs no held button: only a
    // drag does. A quick click, or one given while the program was busy, is
    // often read only after its release, and it must not be lost then.
    const bool edits = typing || it.clickEdits || RecordingActive_ModDialog;
    if (it.kind == Drag_ItemKind && !it.clickExecutes && edits)
      return !AbortAction_ModDialog;
    // A drag, or a Drag item whose click executes, needs the button still held, unless the item is
    // not tracked.
    return it.noTracking || (ButtonDown_Mouse() && !AbortAction_ModDialog);
  }
  return true;
}

// Option and command count only while configuring. Option or command also finds disabled items,
// command+shift finds invisible ones, and option+command or command+shift searches from the last
// item down. Example: lastItem 5 searched downwards tries 5, 4, 3, 2, 1 and stops at the first
// hit.
bool MouseSelection(uint8_t modifiers, bool configuring, bool isDouble, NoProc_Type otherUpdate) {
  DialogRecord* dialog = DialogPtr_ModDialog;
  if (AbortAction_ModDialog)
    return false;
  const bool option = configuring && (modifiers & Option_ANSIBase) != 0;
  const bool command = configuring && (modifiers & Command_ANSIBase) != 0;
  const bool shift = (modifiers & Shift_ANSIBase) != 0;
  const bool findInvisible = command && shift;
  const bool findDisabled = option || command;
  // A dialog that is not configurable ignores configuring clicks altogether.
  if (configuring && !dialog->configurable && (option || command))
    return false;

  GfxPoint point = theEvent_MacEnv.where;
  // The dialog frame is tested against the event point before it is converted, so it is compared
  // in the event's coordinates.
  const GfxRect frame{dialog->frame.top, dialog->frame.left, dialog->frame.bottom, dialog->frame.right};
  if (!PtInRect_Gfx(point, frame))
    return false;
  GlobalToLocal_UiWindows(dialog->macWindow, point);

  const bool descending = (option && command) || findInvisible;
  int32_t found = 0;
  for (int32_t k = 1; k <= dialog->lastItem && found == 0; ++k) {
    const int32_t i = descending ? dialog->lastItem + 1 - k : k;
    if ((IsVisible_ModDialog(dialog, i) || findInvisible) && (IsEnabled(dialog, i) || findDisabled) &&
        PtInRect_Gfx(point, Item(dialog, i).frame))
      found = i;
  }
  if (found == 0)
    return false;
  // Option drags the found item to a new place; command is passed along to it.
  if (option) {
    DragItem_ModDialog(found, point, command);
    return true;
  }
  DialogItem& it = Item(dialog, found);
  const GfxPoint mouse = MouseInWindow(dialog);
  // An item with no value address takes the click with no tracking and no action.
  if (it.valueAddress == nullptr)
    return true;
  // Double clicks and control or shift clicks skip the double-click wait. They make TrackControl
  // accept typing unless command is held, and they make ExecuteItem open a Drag item for typing.
  const bool noDelay = isDouble || (modifiers & (Control_ANSIBase | Shift_ANSIBase)) != 0;
  // A press on a list opens its popup wherever the pointer has gone since:
  // a quick drag to an entry, or one made while the program was busy, is
  // read only when the pointer is there already, and its choice is the
  // popup's to settle.
  const bool pointerDecides = it.kind != List_ItemKind;
  // This pointer position was read before tracking. For anything but a list, a click whose pointer
  // had left the frame is dropped, though still reported as used.
  if (!TrackControl(found, noDelay && !command) || (pointerDecides && !PtInRect_Gfx(mouse, it.frame)))
    return true;
  if (command) {
    SetInverted_ModDialog(found, false);
    int32_t configured = found;
    ConfigureDialog_ModDialogConfig(dialog, configured, otherUpdate);
  } else if (SafeHelpProc_ModDialogTools(dialog->helpProc, found)) {
    if (it.isHilited) {
      it.isHilited = false;
      Redraw(dialog, found);
    }
  } else {
    if (!IsExecutable(dialog, found))
      return true;
    const uint8_t code = isDouble ? DoubleClick_ANSIBase : MouseDown_ANSIBase;
    // A refused or unknown execution would otherwise leave the highlight from tracking on screen.
    if (!ExecuteItem(found, code, 0, modifiers, noDelay, true, point) && it.isHilited) {
      it.isHilited = false;
      Redraw(dialog, found);
    }
  }
  return true;
}

bool CommandCharMatches(const DialogItem& it, char character, uint8_t modifiers, uint8_t keyCode, char keyChar) {
  // With anyModifier the modifiers are ignored and the typed character is uppercased before
  // comparing. Example: keyChar 'S' matches a typed 's' or 'S', while keyChar 's' matches neither.
  if (it.anyModifier)
    return keyCode != Character_ANSIBase ||
           std::toupper(static_cast<unsigned char>(character)) == static_cast<unsigned char>(keyChar);
  if ((modifiers & ModifierBits) != (it.keyModifiers & ModifierBits))
    return false;
  // Key codes other than Character match on the code alone, which the caller has already compared.
  return keyCode != Character_ANSIBase || character == keyChar;
}

// A list's own key steps to the next enabled entry, its second key to the
// previous one; FALSE when there is none that way.
bool StepList(DialogRecord* dialog, int32_t item, bool forward) {
  DialogItem& it = Item(dialog, item);
  uint8_t* index = static_cast<uint8_t*>(it.valueAddress);
  if (index == nullptr)
    return false;
  // The stored index counts from 0, while ItemEnabled_ModDialogUt takes entries counted from 1,
  // hence n + 1. At most one disabled entry is skipped. Example: index 2 with entry 4 disabled
  // moves to index 4, and if entry 5 is also disabled the step fails.
  int32_t n = *index;
  if (forward) {
    n += 1;
    if (!ItemEnabled_ModDialogUt(dialog, item, n + 1))
      n += 1;
    if (n >= it.specific.list.count)
      return false;
  } else {
    n -= 1;
    if (!ItemEnabled_ModDialogUt(dialog, item, n + 1))
      n -= 1;
    if (n < 0)
      return false;
  }
  if (!ItemEnabled_ModDialogUt(dialog, item, n + 1))
    return false;
  *index = uint8_t(n);
  return true;
}

bool ScanForCommandChar(uint8_t code, char character, uint8_t modifiers) {
  DialogRecord* dialog = DialogPtr_ModDialog;
  int32_t item = 0;
  // The search runs downward, so when two items share a key the higher-numbered one wins;
  // lastKeyItem is clamped to lastItem.
  const int32_t last = dialog->lastKeyItem > dialog->lastItem ? dialog->lastItem : dialog->lastKeyItem;
  for (int32_t i = last; i >= 1 && item == 0; --i)
    if (CommandKeyMatches_ModDialog(dialog, i, code, character, modifiers))
      item = i;
  if (item == 0)
    return false;
  DialogItem& it = Item(dialog, item);
  // False for a front-only item in a background dialog, or one taken by help, lets OfferKey try
  // the next dialog.
  if (it.frontOnly && !dialog->isInFront)
    return false;
  if (SafeHelpProc_ModDialogTools(dialog->helpProc, item))
    return false;
  // A refused audit still consumes the key.
  if (!AuditBeforeProc_ModDialogTools(dialog, item))
    return true;
  bool execute = true;
  switch (it.kind) {
    case Button_ItemKind:
    case Switch_ItemKind:
      SetInverted_ModDialog(item, true);
      break;
    // A MultiCheck key is matched and consumed but never executed, since no box is named.
    case MultiCheck_ItemKind:
      execute = false;
      break;
    case Drag_ItemKind:
    case EditText_ItemKind:
      EditText_ModDialog(item);
      execute = false;
      break;
    case List_ItemKind:
      if (it.specific.list.secondKeyCode >= 2) {
        // The list's own key steps forward and its second key steps back. When no enabled entry
        // lies that way, nothing executes, though the key is still used.
        const bool primary = code == it.keyCode && CommandCharMatches(it, character, modifiers, it.keyCode, it.keyChar);
        execute = StepList(dialog, item, primary);
      }
      break;
    default:
      break;
  }
  bool result = true;
  if (execute)
    result = ExecuteItem(item, code, character, modifiers, false, false, GfxPoint{0, 0});
  AuditAfterProc_ModDialogTools(dialog, item);
  return result;
}

void ScanForNextEditItem() {
  DialogRecord* dialog = DialogPtr_ModDialog;
  // Indices wrap through 0, which is skipped. Example: lastItem 5 and currentItem 4 try 5, 1, 2, 3
  // and stop back at 4 having found nothing. An out-of-range current item starts the search at 0
  // and tries 1 to lastItem.
  const int32_t count = dialog->lastItem + 1;
  const int32_t start = dialog->currentItem >= 1 && dialog->currentItem <= dialog->lastItem ? dialog->currentItem : 0;
  int32_t i = start;
  for (;;) {
    i = (i + 1) % count;
    if (i == start)
      return;
    if (i == 0 || !IsExecutable(dialog, i))
      continue;
    const uint8_t kind = Item(dialog, i).kind;
    if (kind == Drag_ItemKind || kind == EditText_ItemKind)
      break;
  }
  if (SafeHelpProc_ModDialogTools(dialog->helpProc, i))
    return;
  // noDelay makes a Drag item open for typing straight away rather than wait for a second click.
  ExecuteItem(i, 0, 0, 0, true, true, GfxPoint{0, 0});
}

// Offers a key to the dialog's own command keys and then to every other open
// dialog's, each made current in turn.
bool OfferKey(DialogRecord* dialog, uint8_t code, char character, uint8_t modifiers) {
  // GetState makes the target current for ScanForCommandChar, which always works on
  // DialogPtr_ModDialog. A dialog that cannot be made current is skipped.
  auto offerTo = [&](DialogRecord* target) {
    DialogContext context;
    if (!GetState_ModDialogTools(context, target))
      return false;
    const bool taken = ScanForCommandChar(code, character, modifiers);
    ResetState_ModDialogTools(context);
    return taken;
  };
  if (offerTo(dialog))
    return true;
  for (DialogRecord* other = RootDialog_ModDialogTools.next; other != nullptr; other = other->next) {
    if (other != dialog && offerTo(other))
      return true;
  }
  return false;
}

// The action that GuardedAction_ModDialog hands to SafeExecution, and
// whether it was called; saved around nested executions.
NoProc_Type PendingAction = NoProc_ModDialogUt;
bool PendingActionRan = false;

void RunPendingAction() {
  // Set before the call, so it records that SafeExecution entered the action at all.
  PendingActionRan = true;
  const NoProc_Type action = PendingAction;
  action();
}

}  // namespace

// Returns whether SafeExecution called the action; false means it was refused. The pending pair is
// saved and restored so an action that executes another item does not clobber the outer call's
// flag.
bool GuardedAction_ModDialog(int32_t item, NoProc_Type action) {
  const NoProc_Type savedAction = PendingAction;
  const bool savedRan = PendingActionRan;
  PendingAction = action;
  PendingActionRan = false;
  SafeExecution_ModDialogTools(item, RunPendingAction);
  const bool ran = PendingActionRan;
  PendingAction = savedAction;
  PendingActionRan = savedRan;
  return ran;
}

bool Process_ModDialog(DialogRecord* dialog, uint8_t code, char character, uint8_t modifiers,
                       NoProc_Type otherUpdate) {
  // Returns whether the event was used by this dialog or, for keys, by any open dialog.
  if (dialog == nullptr || !dialog->isOpen)
    return false;
  SavedPort saved;
  if (!SetPort_Graphics(dialog->window, saved))
    return false;
  DialogPtr_ModDialog = dialog;
  ActiveItem_ModDialogTools = 0;
  ActiveKey_ModDialogTools = 0;
  ActiveModifiers_ModDialogTools = modifiers;
  ActiveSelectionMode_ModDialogTools = 0;
  LastSelectionMode_ModDialog = 0;
  ConversionOK_ModDialogTools = true;
  bool used = false;
  bool scan = false;
  // Termination marks the dialog done and cancelled, and the event is not used.
  if (Terminated_MacEnv) {
    dialog->isDone = true;
    dialog->isCancelled = true;
    EndPort_Graphics(dialog->window, saved);
    return false;
  }
  // Modes 0 and 1 are left alone.
  if (ConfigMode_ModDialogTools == 2 || ConfigMode_ModDialogTools == 3)
    ConfigMode_ModDialogTools = (modifiers & CapsLock_ANSIBase) != 0 ? 3 : 2;

  // Events about the window are handled only when the terminal's active window is this dialog; an
  // active window of 0 never matches.
  const bool ownWindow = ActiveWindow_ANSITerm() != 0 && ActiveWindow_ANSITerm() == dialog->macWindow;
  switch (code) {
    case NoEvent_ANSIBase:
    case Consumed_ANSIBase:
    case TripleClick_ANSIBase:
    case Drag_ANSIBase:
      break;
    case Character_ANSIBase:
      // Tab with no modifiers moves to the next editable item; every other character goes to the
      // command-key scan.
      if (character == '\t' && (modifiers & ModifierBits) == 0) {
        ScanForNextEditItem();
        used = true;
      } else {
        scan = true;
      }
      break;
    // Keypad Enter opens the current item for typing, inside the audit pair.
    case KeypadEnter_ANSIBase: {
      const int32_t item = dialog->currentItem;
      if (ValidItem(dialog, item) && IsExecutable(dialog, item) && AuditBeforeProc_ModDialogTools(dialog, item)) {
        ActiveItem_ModDialogTools = item;
        EditText_ModDialog(item);
        AuditAfterProc_ModDialogTools(dialog, item);
        ActiveItem_ModDialogTools = 0;
        used = true;
      }
      break;
    }
    case Help_ANSIBase:
      used = SafeHelpProc_ModDialogTools(dialog->helpProc, 0);
      break;
    case MouseDown_ANSIBase:
      if (ownWindow) {
        const uint32_t when = theEvent_MacEnv.when;
        // This click is a double click when it comes no later than the deadline set by the
        // previous click. Example: a click at 1000 with a double-click time of 30 sets the
        // deadline to 1030, so a click at 1020 is double.
        const bool isDouble = when <= MouseDoubleTime;
        MouseDoubleTime = when + DoubleClickTime_UiEvents();
        used = MouseSelection(modifiers, Configuring(), isDouble, otherUpdate);
      }
      break;
    case DoubleClick_ANSIBase:
      // A double-click event is handled whatever window is active and is never treated as
      // configuring.
      used = MouseSelection(modifiers, false, true, otherUpdate);
      break;
    case Deactivated_ANSIBase:
      if (ownWindow) {
        used = true;
        if (dialog->isVisible)
          ResizeIcon_ModDialogTools(dialog, 0, false);
        // deactivateProc is skipped while the program is in the background, but the dialog still
        // leaves the front.
        if (!gInBackground_MacEnv && dialog->isActive) {
          dialog->deactivateProc();
          dialog->isActive = false;
        }
        dialog->isInFront = false;
      }
      break;
    case Activated_ANSIBase:
      if (ownWindow) {
        used = true;
        if (dialog->isPacked)
          Unpack_ModDialog(dialog);
        if (dialog->isVisible)
          ResizeIcon_ModDialogTools(dialog, 0, false);
        if (!dialog->isActive) {
          dialog->activateProc();
          dialog->isActive = true;
        }
        dialog->isInFront = true;
      }
      break;
    case Update_ANSIBase:
      used = true;
      if (ownWindow)
        Update_ModDialog(dialog);
      else
        otherUpdate();
      break;
    // Unlike Activated, this calls activateProc even when the dialog is already active.
    case BackgroundClick_ANSIBase:
      if (ownWindow && ToFront(dialog, false)) {
        used = true;
        if (dialog->isPacked)
          Unpack_ModDialog(dialog);
        ResizeIcon_ModDialogTools(dialog, 0, true);
        dialog->activateProc();
        dialog->isInFront = true;
        dialog->isActive = true;
      }
      break;
    case WindowMoved_ANSIBase:
      if (ownWindow) {
        used = true;
        UpdateWindowPosition_ModDialogUt(dialog);
      }
      break;
    case WindowResized_ANSIBase:
      if (ownWindow) {
        used = true;
        UpdateWindowPosition_ModDialogUt(dialog);
        dialog->resizeProc(0);
      }
      break;
    // Showing is not limited to the dialog's own window.
    case ShowWindow_ANSIBase:
      Show_ModDialog(dialog);
      used = true;
      break;
    case CloseBox_ANSIBase:
      if (ownWindow)
        used = DoCloseWindow(dialog);
      break;
    case OtherKey_ANSIBase:
      // An unhandled key is recorded as step -2 and the event stays unused.
      RecordProc_ModDialogTools(dialog, -2);
      break;
    case SuspendResume_ANSIBase:
      if (!dialog->isPacked)
        ResizeIcon_ModDialogTools(dialog, 0, character != 0);
      used = true;
      break;
    default:
      scan = true;
      break;
  }
  // The action may have shut the dialog down; its window is gone then.
  if (dialog->isOpen)
    EndPort_Graphics(dialog->window, saved);
  else
    SetPort_Gfx(saved.port);

  // Keys are matched, even against this dialog's own items, only when offerKeysToOthers is set. A
  // key that no dialog takes is published and recorded as step -1.
  if (scan && dialog->isOpen && dialog->offerKeysToOthers) {
    if (OfferKey(dialog, code, character, modifiers)) {
      used = true;
    } else {
      ActiveKey_ModDialogTools = code;
      ActiveChar_ModDialogTools = character;
      ActiveModifiers_ModDialogTools = modifiers;
      RecordProc_ModDialogTools(dialog, -1);
      ActiveKey_ModDialogTools = 0;
    }
    // Offering made other dialogs current, so this dialog is made current again.
    DialogPtr_ModDialog = dialog;
  }
  // Every open dialog gets a conditional update after every event.
  ForAllDo_ModDialogTools(ConditionalUpdate_ModDialogTools);
  return used;
}

bool CommandKeyMatches_ModDialog(DialogRecord* dialog, int32_t item, uint8_t code, char character,
                                 uint8_t modifiers) {
  if (dialog == nullptr || !dialog->isOpen || !ValidItem(dialog, item))
    return false;
  const DialogItem& it = Item(dialog, item);
  // A key code below 2 means the item has no command key.
  if (it.keyCode < 2)
    return false;
  if (it.keyCode == code && CommandCharMatches(it, character, modifiers, it.keyCode, it.keyChar))
    return IsExecutable(dialog, item);
  // A list's second key also matches, but only for lists.
  if (it.kind == List_ItemKind && it.specific.list.secondKeyCode == code &&
      CommandCharMatches(it, character, modifiers, it.specific.list.secondKeyCode, it.specific.list.secondKeyChar))
    return IsExecutable(dialog, item);
  return false;
}

void EditText_ModDialog(int32_t item) {
  DialogRecord* dialog = DialogPtr_ModDialog;
  if (!ValidItem(dialog, item))
    return;
  DialogItem& it = Item(dialog, item);
  StoreItemValue_ModDialog(dialog, item, dialog->lastValue, false);
  dialog->currentItem = int16_t(item);
  LastSelectedItem_ModDialog = item;
  // The action runs only when the editing step returns true; the selection mode is set to 3 only
  // when the macro hook allows it. The report and redraw use currentItem as it stands after
  // editing.
  if (DoEditText_ModDialogTools(item, it.frame, it.kind == EditText_ItemKind, true)) {
    bool ran = false;
    if (Hook_DoExecute_MacrosTools(ConstStringRef(dialog->idName), item)) {
      ActiveSelectionMode_ModDialogTools = 3;
      ran = GuardedAction_ModDialog(item, it.actionProc);
    }
    // A password typed into a dialog never becomes a macro step.
    const bool password = it.kind == EditText_ItemKind && it.isPassword;
    ReportAndSettle(dialog, dialog->currentItem, ran, !password);
  }
  // secondProc runs after every edit, accepted or not.
  it.secondProc();
  if (IsVisible_ModDialog(dialog, dialog->currentItem))
    it.drawItemProc(dialog->currentItem);
}

int32_t GetActiveItem_ModDialog(const DialogRecord* dialog) {
  // Only the current dialog has an active item; any other dialog reads 0.
  return dialog != nullptr && dialog == DialogPtr_ModDialog ? ActiveItem_ModDialogTools : 0;
}

void GetActiveKey_ModDialog(uint8_t& code, char& character, uint8_t& modifiers) {
  code = ActiveKey_ModDialogTools;
  character = ActiveChar_ModDialogTools;
  modifiers = ActiveModifiers_ModDialogTools;
}

uint8_t GetSelectionMode_ModDialog() { return ActiveSelectionMode_ModDialogTools; }

bool SelectingFromList_ModDialog() {
  const DialogRecord* dialog = DialogPtr_ModDialog;
  // True only in selection mode 1 while the active item of the current, open dialog is a list.
  return ActiveSelectionMode_ModDialogTools == 1 && dialog != nullptr && dialog->isOpen &&
         ValidItem(dialog, ActiveItem_ModDialogTools) &&
         dialog->items[ActiveItem_ModDialogTools]->kind == List_ItemKind;
}

uint8_t KeyDown_ModDialog() { return KeyDown_ANSITerm(); }

void GlobalEventFilter_ModDialog(TerminalRecord* terminal, DialogRecord* dialog, uint8_t& code, char& character,
                                 uint8_t& modifiers, bool fromLoop) {
  // The filter runs whether or not the dialog could be made current; the
  // reset undoes only what was entered.
  DialogContext context;
  GetState_ModDialogTools(context, dialog);
  // The event is passed by reference, so the filter can change what the caller goes on to handle.
  UserEventFilter_ModDialogTools(terminal, dialog, code, character, modifiers, fromLoop);
  ResetState_ModDialogTools(context);
}
