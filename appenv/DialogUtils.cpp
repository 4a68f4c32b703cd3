/*
 * Holds what the modal questions share: one key filter with two entry points (Return answers OK,
 * or Return goes into the text), helpers that read and change items in the responder's item list,
 * two drawn user items, and the exchange between the "Edit.Paste" buffer and the edit fields'
 * scrap. InitModule_DialogUtils must run first, because the four handles stay nullptr until then.
 * ToTextEditScrap_DialogUtils fills the scrap and notes in `offered` what it put there.
 * FromTextEditScrap_DialogUtils later writes the scrap back only if the dialog changed it.
 */
#include "appenv/DialogUtils.h"

#include <cstring>

#include "appenv/ScrapUtil.h"
#include "runtime/Buffer.h"
#include "runtime/BufferText.h"
#include "runtime/Strings.h"

DialogFilterProc FilterUPP_DialogUtils = nullptr;
DialogFilterProc FilterNoCRUPP_DialogUtils = nullptr;
UserItemProc OutlineButtonUPP_DialogUtils = nullptr;
UserItemProc FrameItemUPP_DialogUtils = nullptr;
std::string TextEditScrap_DialogUtils;

namespace {

constexpr char Return = 13;
constexpr char Enter = 3;
constexpr char Escape = 27;
constexpr int16_t OKItem = 1;
constexpr int16_t CancelItem = 2;
constexpr size_t MaxScrapIn = 257;   // of the clipboard's first line
constexpr size_t MaxScrapOut = 256;  // back to the clipboard

// The clipboard line last offered to the edit fields.
std::string offered;

// Only key-down events are examined. Every command key is taken, with item 0 unless the key is
// Cmd-'.', which answers Cancel. Cmd-C, V and X ask for an edit only when a field has focus. Enter
// always answers OK, and Return does so only when acceptReturn is set. Escape answers Cancel only
// when a field has focus.
bool Filter(EventRecord& event, bool hasFocus, bool acceptReturn, int16_t& item,
            DialogEdit& edit) {
  edit = DialogEdit::none;
  if (event.what != KeyDown_UiEvents) return false;
  // The character code is the masked low part of the event's message.
  const char ch = char(event.message & CharCodeMask_UiEvents);
  if ((event.modifiers & CmdKey_UiEvents) != 0) {
    // Every command key stops here: the menu bar must not act (Cmd-Q would
    // quit with the question open).
    item = 0;
    if (ch == '.') {
      item = CancelItem;
    } else if (hasFocus) {
      if (ch == 'c' || ch == 'C') edit = DialogEdit::copy;
      if (ch == 'v' || ch == 'V') edit = DialogEdit::paste;
      if (ch == 'x' || ch == 'X') edit = DialogEdit::cut;
    }
    return true;
  }
  if ((ch == Return && acceptReturn) || ch == Enter) {
    item = OKItem;
    return true;
  }
  if (ch == Escape && hasFocus) {
    item = CancelItem;
    // The Escape key is turned into a null event so the focused field does not also receive it.
    event.what = NullEvent_UiEvents;
    return true;
  }
  return false;
}

bool FilterWithReturn(EventRecord& event, bool hasFocus, int16_t& item, DialogEdit& edit) {
  return Filter(event, hasFocus, true, item, edit);
}

bool FilterWithoutReturn(EventRecord& event, bool hasFocus, int16_t& item,
                         DialogEdit& edit) {
  return Filter(event, hasFocus, false, item, edit);
}

void OutlineButton(const GfxRect& itemRect) {
  GfxPenState saved;
  GetPenState_Gfx(saved);
  GfxRect r = itemRect;
  InsetRect_Gfx(r, -4, -4);
  PenSize_Gfx(3, 3);
  FrameRoundRect_Gfx(r, 16, 16);
  SetPenState_Gfx(saved);
}

void FrameItem(const GfxRect& itemRect) { FrameRect_Gfx(itemRect); }

// Items are numbered from 1. With 3 items, item 3 maps to index 2, while item 0 or item 4 gives
// nullptr.
ModalItem* ItemAt(ModalQuestion& dialog, int16_t item) {
  if (item < 1 || size_t(item) > dialog.items.size()) return nullptr;
  return &dialog.items[size_t(item) - 1];
}

}  // namespace

void InitModule_DialogUtils() {
  FilterUPP_DialogUtils = FilterWithReturn;
  FilterNoCRUPP_DialogUtils = FilterWithoutReturn;
  OutlineButtonUPP_DialogUtils = OutlineButton;
  FrameItemUPP_DialogUtils = FrameItem;
}

void SetItemProc_DialogUtils(ModalQuestion& dialog, int16_t item, UserItemProc /*proc*/) {
  dialog.defaultItem = item;
  dialog.cancelItem = CancelItem;
}

void GetItemText_DialogUtils(const ModalQuestion& dialog, int16_t item, std::string& text) {
  // Edit and static texts and a control's title are all the item's text here.
  text = ItemText_UiResponder(dialog.items, item);
}

void SetItemText_DialogUtils(ModalQuestion& dialog, int16_t item, const std::string& text) {
  SetItemText_UiResponder(dialog.items, item, text);
}

void SetRadioButton_DialogUtils(ModalQuestion& dialog, int16_t item, int16_t value) {
  SetItemValue_UiResponder(dialog.items, item, value);
}

void ShowControl_DialogUtils(ModalQuestion& dialog, int16_t item, bool show) {
  if (ItemAt(dialog, item) != nullptr) ShowItem_UiResponder(dialog.items, item, show);
}

void ToTextEditScrap_DialogUtils() {
  BufferDescriptor* paste = GetPasteBuffer_ScrapUtil();
  if (paste == nullptr) return;
  // Room for MaxScrapIn characters plus the terminator.
  char line[MaxScrapIn + 1];
  // Cleared first, so an empty paste buffer gives an empty scrap.
  Clear_Strings(line);
  if (RecordCount_BufferText(paste) > 0) Get_BufferText(paste, 1, line);
  TextEditScrap_DialogUtils.assign(line, strnlen(line, MaxScrapIn));
  // This is remembered so FromTextEditScrap_DialogUtils can tell whether a field copied or cut
  // something new.
  offered = TextEditScrap_DialogUtils;
}

void FromTextEditScrap_DialogUtils() {
  if (TextEditScrap_DialogUtils.empty()) return;
  // Only what was copied or cut in the dialog goes back: the clipboard's
  // further lines must not be lost because a prompt was opened.
  if (TextEditScrap_DialogUtils == offered) return;
  const std::string first = TextEditScrap_DialogUtils.substr(0, MaxScrapOut);
  // The old buffer is deleted and a new one made, so "Edit.Paste" holds this single line and
  // nothing else.
  BufferDescriptor* old = Lookup_Buffer("Edit.Paste");
  if (old != nullptr) Delete_Buffer(old);
  BufferDescriptor* paste = Create_Buffer("Edit.Paste", BufferOrganization::text);
  if (paste == nullptr) return;
  Append_BufferText(paste, ConstStringRef(first.c_str(), int32_t(first.size())));
  // Runs only once the new buffer holds the line. Returning early on a failed creation publishes
  // nothing.
  PutPasteBuffer_ScrapUtil();
}
