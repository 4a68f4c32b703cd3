/*
 * Gives a dialog item the starting state of its kind: its drawing procedure, the type of its bound
 * variable, and fields only some kinds use. InitializeItemProcs_ModDialogTools first resets the
 * item's procedures, binding, pane, group and marks. It then takes the draw procedure and value
 * type from the Kinds row for the item's kind and runs a switch for labels, text binding, drag
 * state and list marks. It ends with a font update. The module-wide default procedures declared
 * here start as the empty ones from ModDialogUt.
 */
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogIcons.h"
#include "dialogs/ModDialogTools.h"

namespace {

// What a kind draws with and which type its bound variable has.
struct KindDefaults {
  // Copied into the item's drawItemProc.
  ItemProc_Type draw;
  // When false, valueType is left as it was, e.g. a number type set for a drag or framed-number
  // item, and the row's valueType is not used.
  bool setsValueType;
  ValueType valueType;
};

// Indexed directly by the item kind, so the row order must follow the kind numbering
// 0..LastKind_ItemKind, as the trailing names show.
const KindDefaults Kinds[LastKind_ItemKind + 1] = {
    {NoItem_ModDialogUt, false, LongRealValue},                  // notknown
    {FrameButton_ModDialogIcons, true, BooleanValue},            // button
    {FrameButton_ModDialogIcons, true, BooleanValue},            // switch
    {RadioButton_ModDialogIcons, true, BooleanValue},            // radiobutton
    {CheckBox_ModDialogIcons, true, BooleanValue},               // checkbox
    {MultiCheck_ModDialogIcons, true, Set16Value},               // multicheck
    {TextOnly_ModDialogIcons, true, StringValue},                // text
    {FrameText_ModDialogIcons, true, StringValue},               // framedtext
    {FrameNumber_ModDialogIcons, false, LongRealValue},          // framednumber
    {FrameText_ModDialogIcons, true, BooleanValue},              // framedbool
    {DrawDragItem_ModDialogIcons, false, LongRealValue},         // drag
    {FrameButton_ModDialogIcons, true, BooleanValue},            // drag2
    {DropShadow_ModDialogIcons, true, StringValue},              // edittext
    {DrawListItem_ModDialogIcons, true, IndexValue},             // list
    {DrawFramedListItem_ModDialogIcons, true, IndexValue},       // framedlist
    {DrawWindowItem_ModDialogIcons, false, LongRealValue},       // offscreen
    {DrawWindowItem_ModDialogIcons, false, LongRealValue},       // gwindow
    {NoItem_ModDialogUt, false, LongRealValue},                  // user: the module draws it
    {DrawPaneRider_ModDialogIcons, true, BooleanValue},          // pane
};

// Items 1..lastItem only; item 0, the window's own record, is never returned.
DialogItem* CurrentItem(int32_t item) {
  DialogRecord* const dialog = DialogPtr_ModDialog;
  if (dialog == nullptr || dialog->items == nullptr || item < 1 || item > dialog->lastItem) return nullptr;
  return dialog->items[item];
}

// The label points into the item's own text; 79 is the number of characters that text holds.
void LabelIsOwnText(DialogItem& it) {
  it.maxLength = 79;
  it.specific.button.label = it.text;
}

// The bound variable is the item's own text array.
void BindOwnText(DialogItem& it) {
  it.valueAddress = it.text;
  it.maxLength = 79;
}

}  // namespace

// Given to each item's loopProc when it is initialised; a change affects only items initialised
// afterwards.
ItemProc_Type DefaultLoopProc_ModDialogTools = NoItem_ModDialogUt;
uint8_t MinAccessLevel_ModDialogTools = 0;
EventFilter_Type UserEventFilter_ModDialogTools = NoFilterProc_ModDialogUt;
RecordProc_Type RecordProc_ModDialogTools = NoRecordProc_ModDialogUt;
AuditBeforeProc_Type AuditBeforeProc_ModDialogTools = NoAuditBefore_ModDialogUt;
AuditAfterProc_Type AuditAfterProc_ModDialogTools = NoAuditAfter_ModDialogUt;

// Resets valueAddress to the item's own value, so any binding or procedures set before this call
// are lost; call it before the Fill...Proc and edittext bindings.
void InitializeItemProcs_ModDialogTools(int32_t item) {
  DialogItem* it = CurrentItem(item);
  if (it == nullptr) return;
  it->actionProc = NoProc_ModDialogUt;
  it->secondProc = NoProc_ModDialogUt;
  it->loopProc = DefaultLoopProc_ModDialogTools;
  it->drawItemProc = NoItem_ModDialogUt;
  it->valueAddress = &it->value;
  it->toolTipNumber = 0;
  it->pane = 0;
  it->group = 0;
  it->ownPane = 0;
  it->ownGroup = 0;
  it->markFirst = -1;
  it->markLast = -1;

  // An unknown or out-of-range kind is hidden, disabled and not executable, and keeps the empty
  // draw procedure; the table is not read for it.
  if (it->kind == NotKnown_ItemKind || it->kind > LastKind_ItemKind) {
    it->isExecutable = false;
    it->isVisibleItem = false;
    it->isEnabled = false;
  } else {
    const KindDefaults& k = Kinds[it->kind];
    it->drawItemProc = k.draw;
    if (k.setsValueType) it->valueType = k.valueType;
  }
  switch (it->kind) {
    case Button_ItemKind:
    case Switch_ItemKind:
    case Pane_ItemKind:
      LabelIsOwnText(*it);
      break;
    // hItem and vItem are item numbers; InitIncrRecord_23 resets a direction only when the item it
    // is given is a drag item.
    case Drag2_ItemKind:
      LabelIsOwnText(*it);
      InitIncrRecord_23(it->specific.button.hItem);
      InitIncrRecord_23(it->specific.button.vItem);
      break;
    case MultiCheck_ItemKind:
      // 16 bits, the width of the Set16Value the kind binds to.
      it->maxLength = 79;
      it->digits = 16;
      break;
    case Text_ItemKind:
    case FramedText_ItemKind:
    case EditText_ItemKind:
      BindOwnText(*it);
      break;
    case Drag_ItemKind:
      InitIncrRecord_23(item);
      break;
    case List_ItemKind:
    case FramedList_ItemKind:
      // By default the mark set lives inside the item itself, starting empty.
      it->specific.list.markSet = &it->specific.list.ownSet;
      it->specific.list.ownSet = 0;
      it->specific.list.firstMark = 0;
      it->specific.list.firstCheckable = 0;
      break;
    default:
      break;
  }
  UpdateItemFont_ModDialogTools(item);
}

// Looks the item up by number and clears only a drag item's direction.
void InitIncrRecord_23(int32_t item) {
  DialogItem* it = CurrentItem(item);
  // Only a drag item has a drag state; the same bytes mean other things elsewhere.
  if (it != nullptr && it->kind == Drag_ItemKind) it->specific.drag.direction = 0;
}
