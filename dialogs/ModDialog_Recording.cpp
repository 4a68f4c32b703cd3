/*
 * Replays one recorded macro step on an open dialog. PlaybackItem_ModDialog copies the step and
 * sets up the dialog tools' context. It then dispatches on the step's item number: a menu step
 * runs a menu command or assigns it a key, a refused-key step goes to the dialog's refused-key
 * filter, and an item step either assigns a command key or has its value applied, checked and,
 * when executing, its action run. The macro tools' RelativeChange and WasRelativeChange flags are
 * shared state between steps. When an action is refused, the dialog's lastValue is replayed as an
 * absolute step.
 */
#include <cctype>

#include "appenv/ModMenus.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogInternal.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/ModDialogUt.h"
#include "runtime/Strings.h"

// Macro steps applied to dialogs: a value set absolutely or relatively, a
// command key assigned, a menu command run, a refused key replayed; and the
// previous value given back when an action rejects a new one.

namespace {

// Item numbers below 1 mark steps that belong to no dialog item; a menu step searches menus
// FirstMenu through LastMenu by name.
constexpr int32_t MenuStep = -2;
constexpr int32_t RefusedKeyStep = -1;
constexpr int32_t FirstMenu = 2;
constexpr int32_t LastMenu = 40;
// The bit number of a relative 16-bit set step that changed no bit.
constexpr int16_t NoBit = 16;

using ModDialogInternal::Item;

// Takes the first menu whose name EqualCap_Strings matches to the recorded text, with the item
// number in the low 16 bits of value.int32. A key assignment is made even when execute is false. A
// step with no matching menu does nothing.
void PlayMenu(const ItemValueRecord& record, bool execute) {
  if (record.text[0] == 0)
    return;
  char name[80];
  for (int16_t menu = FirstMenu; menu <= LastMenu; ++menu) {
    // Cleared for each menu, so a menu that gives no name cannot match with the previous menu's
    // name.
    name[0] = 0;
    GetMenuName_ModMenus(menu, name);
    if (!EqualCap_Strings(name, record.text))
      continue;
    const int16_t menuItem = int16_t(record.value.int32);
    if (record.keyAssignment)
      SetCommandKey_ModMenus(menu, menuItem, record.character);
    else if (execute)
      ExecuteMenuProc_ModMenus(menu, menuItem);
    return;
  }
}

// A second key is kept only by list items. With anyModifier set and key code 2, the character is
// stored upper-case, so 'a' becomes 'A'.
void AssignKey(DialogRecord* dialog, int32_t item, const ItemValueRecord& record) {
  DialogItem& it = Item(dialog, item);
  if (record.secondKey) {
    if (it.kind != List_ItemKind)
      return;
    char character = record.character;
    if (it.anyModifier && record.keyCode == 2)
      character = char(std::toupper(static_cast<unsigned char>(character)));
    it.specific.list.secondKeyChar = character;
    it.specific.list.secondKeyCode = record.keyCode;
    return;
  }
  SetCommandKey_ModDialogUt(dialog, item, record.keyCode, record.character, record.modifiers, record.anyModifier,
                            record.frontOnly);
}

// A relative step of a list index: toward the recorded direction, skipping one
// disabled entry; nothing when it lands on a disabled one.
void StepListIndex(DialogRecord* dialog, int32_t item, uint8_t& bound, const ItemValueRecord& record, bool relative) {
  // Worked example: bound 3, recorded +2, count 10 gives n = 5. If entry 6 (entries are counted
  // from 1) is disabled, n becomes 6, and bound becomes 6 only if entry 7 is enabled. A relative
  // step ORs its marks into the mark set; an absolute one replaces it.
  DialogItem& it = Item(dialog, item);
  const int32_t count = it.specific.list.count;
  const int32_t recorded = record.value.words.index;
  int16_t* marks = it.specific.list.markSet;
  if (relative) {
    // Clamped to 0 … count-1 before the skip, so +20 on a 10-entry list aims at the last entry.
    int32_t n = bound + recorded;
    if (n > count - 1)
      n = count - 1;
    if (n < 0)
      n = 0;
    if (recorded > 0 && n < count && !ItemEnabled_ModDialogUt(dialog, item, n + 1))
      n += 1;
    else if (recorded < 0 && n > 0 && !ItemEnabled_ModDialogUt(dialog, item, n + 1))
      n -= 1;
    if (ItemEnabled_ModDialogUt(dialog, item, n + 1)) {
      bound = uint8_t(n);
      if (marks != nullptr)
        *marks = int16_t(*marks | record.value.words.marks);
    }
  } else if (ItemEnabled_ModDialogUt(dialog, item, recorded + 1)) {
    bound = uint8_t(recorded);
    if (marks != nullptr)
      *marks = record.value.words.marks;
  }
}

// A 16-bit set step. Relative: the value word holds +b or -b, and a cleared
// bit is also flagged in the bit-number word, which alone tells a cleared
// bit 0 from a set one; a bit number of 16 means no bit changed.
void StepSet(DialogItem& it, uint16_t& bound, const ItemValueRecord& record, bool relative) {
  // Examples: index -3 clears bit 3; index 0 with ClearedBit in the word clears bit 0; index 0
  // with bit number 16 leaves the set as it is. Bit numbers of 16 or more never change the set.
  const int16_t word = record.value.words.bitNumber;
  const int16_t bitNumber = relative ? int16_t(word & ~ClearedBit_ModDialogTools) : word;
  if (relative) {
    const int32_t n = record.value.words.index;
    const bool cleared = n < 0 || (word & ClearedBit_ModDialogTools) != 0;
    const int32_t bit = n < 0 ? -n : n;
    const bool nothingChanged = n == 0 && bitNumber == NoBit;
    if (!nothingChanged && bit < 16) {
      if (cleared)
        bound = uint16_t(bound & ~(1u << bit));
      else
        bound = uint16_t(bound | (1u << bit));
    }
  } else {
    bound = uint16_t(record.value.words.index);
  }
  // For a relative step, lastToggled gets the bit number with the cleared flag removed.
  if (it.kind == MultiCheck_ItemKind)
    it.specific.check.lastToggled = bitNumber;
}

// Most types read the relative mode from WasRelativeChange_ModDialogTools, but booleans read
// RelativeChange_ModDialogTools and store the inverse of the recorded value.
void ApplyValue(DialogRecord* dialog, int32_t item, const ItemValueRecord& record) {
  DialogItem& it = Item(dialog, item);
  const bool relative = WasRelativeChange_ModDialogTools;
  void* address = it.valueAddress;
  switch (it.valueType) {
    case LongRealValue: {
      double& v = *static_cast<double*>(address);
      v = relative ? v + record.value.longReal : record.value.longReal;
      break;
    }
    case RealValue: {
      float& v = *static_cast<float*>(address);
      v = relative ? v + record.value.real : record.value.real;
      break;
    }
    case Int32Value: {
      int32_t& v = *static_cast<int32_t*>(address);
      // Adding through unsigned types wraps instead of overflowing; for example, an int16 value of
      // 32767 plus 1 becomes -32768.
      v = relative ? int32_t(uint32_t(v) + uint32_t(record.value.int32)) : record.value.int32;
      break;
    }
    case Int16Value: {
      int16_t& v = *static_cast<int16_t*>(address);
      v = relative ? int16_t(uint16_t(v) + uint16_t(record.value.int16)) : record.value.int16;
      break;
    }
    case Set16Value:
      StepSet(it, *static_cast<uint16_t*>(address), record, relative);
      break;
    case BooleanValue: {
      const uint8_t recorded = record.value.boolean ? 1 : 0;
      *static_cast<uint8_t*>(address) = RelativeChange_ModDialogTools ? uint8_t(1 - recorded) : recorded;
      break;
    }
    case IndexValue: {
      uint8_t& bound = *static_cast<uint8_t*>(address);
      if (it.kind == List_ItemKind) {
        StepListIndex(dialog, item, bound, record, relative);
      } else if (relative) {
        const int32_t n = bound + record.value.words.index;
        // A non-list index is held to 0…255, so 250 plus 10 gives 255.
        bound = uint8_t(n <= 0 ? 0 : (n > 255 ? 255 : n));
      } else {
        bound = uint8_t(record.value.words.index);
      }
      break;
    }
    case StringValue:
      // The copy is limited both by the record's text size and by the item's maxLength plus its
      // terminator.
      CopyString_ModDialogUt(record.text, static_cast<char*>(address), int32_t(sizeof record.text),
                             it.maxLength + 1);
      break;
    default:
      break;
  }
}

// The step is skipped, with no global state touched, when the item cannot execute, when the help
// procedure takes it, when the before-audit refuses it, or when no variable is bound.
void PlayValue(DialogRecord* dialog, int32_t item, const ItemValueRecord& record, bool execute) {
  DialogItem& it = Item(dialog, item);
  if (!IsExecutable(dialog, item) || SafeHelpProc_ModDialogTools(dialog->helpProc, item) ||
      !AuditBeforeProc_ModDialogTools(dialog, item) || it.valueAddress == nullptr)
    return;
  ApplyValue(dialog, item, record);
  CheckOneValue_ModDialogUt(dialog, item);
  if (!execute) {
    WasRelativeChange_ModDialogTools = RelativeChange_ModDialogTools;
    RelativeChange_ModDialogTools = false;
  }
  // The Active globals let the action and the audits see which item and key played the step; they
  // are cleared again at the end.
  ActiveItem_ModDialogTools = item;
  ActiveKey_ModDialogTools = record.keyCode;
  ActiveChar_ModDialogTools = record.character;
  ActiveModifiers_ModDialogTools = record.modifiers;
  ActiveSelectionMode_ModDialogTools = 3;
  bool refused = false;
  if (execute) {
    // Both a hook that declines the execution and a guarded action that fails count as refused.
    refused = true;
    if (Hook_DoExecute_MacrosTools(ConstStringRef(dialog->idName), item)) {
      if ((it.kind == Button_ItemKind || it.kind == Switch_ItemKind) && IsVisible_ModDialog(dialog, item))
        SetInverted_ModDialog(item, true);
      refused = !GuardedAction_ModDialog(item, it.actionProc);
    }
  }
  it.isHilited = false;
  // A step whose action was refused leaves the value it found (the
  // interpreter stored it in lastValue before playing the step).
  if (refused)
    UndoRefusedChange_ModDialog(dialog, item);
  DoUpdateItemValue_ModDialog(item, true);
  AuditAfterProc_ModDialogTools(dialog, item);
  ActiveItem_ModDialogTools = 0;
  ActiveKey_ModDialogTools = 0;
  ActiveSelectionMode_ModDialogTools = 0;
}

}  // namespace

void StoreItemValue_ModDialog(DialogRecord* dialog, int32_t item, ItemValueRecord& record, bool relative) {
  StoreItemValue_ModDialogTools(dialog, item, record, relative);
}

void PlaybackItem_ModDialog(DialogRecord* dialog, const ItemValueRecord& step, bool execute) {
  if (dialog == nullptr || !dialog->isOpen)
    return;
  // The step may be the dialog's own lastValue, which the step overwrites.
  const ItemValueRecord record = step;
  DialogContext context;
  if (!GetState_ModDialogTools(context, dialog))
    return;
  const int32_t item = record.item;
  if (item == MenuStep) {
    PlayMenu(record, execute);
  } else if (item == RefusedKeyStep) {
    if (execute) {
      uint8_t code = record.keyCode;
      char character = record.character;
      uint8_t modifiers = record.modifiers;
      dialog->refusedFilter(code, character, modifiers);
    }
  } else if (item >= 1 && item <= dialog->lastItem && dialog->items != nullptr) {
    // A key-assignment step never changes the item's value.
    if (record.keyAssignment)
      AssignKey(dialog, item, record);
    else
      PlayValue(dialog, item, record, execute);
  }
  // Each step consumes the relative flag: the next step sees it only through WasRelativeChange
  // unless it is set again.
  WasRelativeChange_ModDialogTools = RelativeChange_ModDialogTools;
  RelativeChange_ModDialogTools = false;
  ResetState_ModDialogTools(context);
}

// The replay runs without execution, so no action runs and no refusal can trigger a further undo.
void RestoreLastValue_ModDialog(DialogRecord* dialog) {
  if (dialog == nullptr)
    return;
  ConversionOK_ModDialogTools = true;
  PlaybackItem_ModDialog(dialog, dialog->lastValue, false);
}

// Only a lastValue recorded for this same item is put back. If RelativeChange stayed set, the
// stored value would be added to the current one instead of replacing it. Both flags are restored
// afterwards for the steps that follow.
void UndoRefusedChange_ModDialog(DialogRecord* dialog, int32_t item) {
  if (dialog == nullptr || dialog->lastValue.item != item)
    return;
  // lastValue is an absolute step whatever relative mode the macro tools
  // have set up for the steps around this one.
  const bool relative = RelativeChange_ModDialogTools;
  const bool wasRelative = WasRelativeChange_ModDialogTools;
  RelativeChange_ModDialogTools = false;
  WasRelativeChange_ModDialogTools = false;
  PlaybackItem_ModDialog(dialog, dialog->lastValue, false);
  RelativeChange_ModDialogTools = relative;
  WasRelativeChange_ModDialogTools = wasRelative;
}
