/*
 * Helpers for ModDialog dialogs. They colour items from the settings, derive each item's invert
 * flag from its background and rescale fonts to the configured dialog font. They also shrink a
 * label's font until its text fits the frame, and wrap a few loop, close and store operations.
 * Item 0 of a DialogRecord is the window and items 1..lastItem are its controls; the colour and
 * font passes treat item 0 apart. SetColors_DialogUt and SetFont_DialogUt run a caller's callback
 * between their steps.
 */
#include "dialogs/DialogUt.h"

#include <cmath>

#include "appenv/Alert.h"
#include "appenv/Graphics.h"
#include "appenv/MacEnv.h"
#include "platform/gfx/Gfx.h"
#include "dialogs/IODialog.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogIcons.h"
#include "dialogs/ModDialogLoop.h"
#include "storage/Setup.h"

namespace {

// Picks the background by item kind. Switches and framed booleans also get their colour for the on
// state. Offscreen and graphics-window items also recolour both of their windows, and user items
// keep their colours.
void ColorsByKind(DialogItem& it) {
  const ConfigurationRecord& s = Settings_Setup;
  switch (it.kind) {
    case Button_ItemKind:
      it.backColor = s.ButtonRGB;
      break;
    case Switch_ItemKind:
      it.backColor = s.SwitchOffRGB;
      it.specific.switchItem.highColor = s.SwitchOnRGB;
      break;
    case FramedBool_ItemKind:
      it.backColor = s.SwitchOffRGB;
      it.specific.framed.highColor = s.SwitchOnRGB;
      break;
    case FramedText_ItemKind:
    case FramedNumber_ItemKind:
    case Drag_ItemKind:
    case Drag2_ItemKind:
    case EditText_ItemKind:
    case List_ItemKind:
    case FramedList_ItemKind:
      it.backColor = s.TextRGB;
      break;
    case Offscreen_ItemKind:
    case GWindow_ItemKind:
      it.backColor = s.OsciBackRGB;
      for (GraphicsWindow* w : {it.specific.framed.offscreenWindow, it.specific.framed.itemWindow})
        if (w != nullptr) SetRGBBackColor_Graphics(w, s.OsciBackRGB);
      break;
    case User_ItemKind:
      break;
    default:
      it.backColor = s.HardRGB;
      break;
  }
}

// The item's text, a one-pixel frame and then the arrow.
void ArrowItem(int32_t item, void (*arrow)(int32_t)) {
  DrawNewText_ModDialog(item, 0);
  SimpleFrame_ModDialogIcons(item);
  arrow(item);
}

}  // namespace

// Controls from 1 take their colours by kind; the window item 0 then gets the window background,
// outside the loop so the kind switch never sees it.
void SetDialogColors_DialogUt(DialogRecord* dialog) {
  if (dialog == nullptr || dialog->items == nullptr) return;
  for (int32_t i = 1; i <= dialog->lastItem; ++i)
    if (dialog->items[i] != nullptr) ColorsByKind(*dialog->items[i]);
  if (dialog->items[0] != nullptr) dialog->items[0]->backColor = Settings_Setup.WBackRGB;
}

void SetInvertFlag_DialogUt(DialogItem& item) {
  // A background below the graphics threshold gets inverted drawing; user items keep the flag they
  // have.
  if (item.kind != User_ItemKind) item.isInverted = ColorLessThanThreshold_Graphics(item.backColor);
}

void SetInvertFlags_DialogUt(DialogRecord* dialog) {
  if (dialog == nullptr || dialog->items == nullptr) return;
  // Starts at 0, so the window item gets its flag too.
  for (int32_t i = 0; i <= dialog->lastItem; ++i)
    if (dialog->items[i] != nullptr) SetInvertFlag_DialogUt(*dialog->items[i]);
}

void SetColors_DialogUt(DialogRecord* dialog, NoProc_Type proc) {
  // The flags are derived last, so colours the callback sets are counted in.
  SetDialogColors_DialogUt(dialog);
  if (proc != nullptr) proc();
  SetInvertFlags_DialogUt(dialog);
}

void SetFont_DialogUt(DialogRecord* dialog, NoProc_Type proc) {
  // Needs an open dialog with a window item, whose size is the base of the scale.
  if (dialog == nullptr || !dialog->isOpen || dialog->items == nullptr || dialog->items[0] == nullptr) return;
  const int32_t windowSize = dialog->items[0]->fontSize;
  // A window without a font size has nothing to scale from: sizes stay.
  const double f = windowSize > 0 ? double(Settings_Setup.DialogFontSize) / double(windowSize) : 1.0;
  for (int32_t i = 0; i <= dialog->lastItem; ++i) {
    DialogItem* it = dialog->items[i];
    if (it == nullptr) continue;
    const int32_t oldSize = it->fontSize;
    // Example: window 12 and setting 10 give f = 0.833. An item of 9 points becomes lround(7.5) =
    // 8 and its textV moves by (8 - 9) / 2 = 0, since integer division truncates. An item of 12
    // becomes 10 and moves up 1.
    const int32_t newSize = int32_t(std::lround(oldSize * f));
    it->font = Settings_Setup.DialogFont;
    it->fontSize = int16_t(newSize);
    it->lineSpacing = int16_t(DefaultLineSpacing_ModDialogUt(newSize));
    it->textV = int16_t(it->textV + (newSize - oldSize) / 2);
  }
  if (proc != nullptr) proc();
  // The window item ends at the setting even when its size was 0 and nothing was scaled, so the
  // next call has a base.
  dialog->items[0]->fontSize = Settings_Setup.DialogFontSize;
}

bool UseOffscreen_DialogUt(DialogRecord* dialog, int32_t item) {
  if (dialog == nullptr || !dialog->isOpen || dialog->items == nullptr || item < 0 || item > dialog->lastItem)
    return false;
  const DialogItem* it = dialog->items[item];
  if (it == nullptr || it->kind != Offscreen_ItemKind) return false;
  const auto& framed = it->specific.framed;
  // True only for an offscreen item with both windows whose item window draws to the screen.
  return framed.offscreenWindow != nullptr && framed.itemWindow != nullptr &&
         GetOutputDevice_Graphics(framed.itemWindow) == Screen_Graphics;
}

void MoveHideIcon_DialogUt(DialogItem& item, bool show) {
  // Hiding mirrors a frame with positive left onto the negative side and showing mirrors it back:
  // left 10, right 30 becomes left -30, right -10. A frame with left 0 never moves, nor does one
  // already on the requested side.
  const bool move = show ? item.frame.left < 0 : item.frame.left > 0;
  if (!move) return;
  const int16_t left = item.frame.left;
  item.frame.left = int16_t(-item.frame.right);
  item.frame.right = int16_t(-left);
}

namespace {

// The largest size of the dialog's font, down to 7 points, plain or else
// condensed, in which the text takes at most `room` pixels; the item is
// drawn in it. A text that fits in none keeps the dialog's size, plain.
void FitFont(DialogRecord* dialog, DialogItem* it, const char* text, int32_t room) {
  constexpr int32_t SmallestSize = 7;
  const DialogItem* window = dialog->items[0];
  // The window's size is the start when it has one, else the item's own.
  const int32_t size = window != nullptr && window->fontSize > 0 ? window->fontSize : it->fontSize;
  it->fontSize = int16_t(size);
  it->textStyle = 0;
  SavedPort saved{};
  // These presets stay when the dialog is closed or the port cannot be set.
  if (!dialog->isOpen || !SetPort_Graphics(dialog->window, saved)) return;
  TextFont_Gfx(it->font);
  bool fits = false;
  for (int32_t s = size; s >= SmallestSize && !fits; --s) {
    // The text is measured at the size times FontFactor_MacEnv, while the item stores the unscaled
    // size.
    TextSize_Gfx(int16_t(std::lround(s * FontFactor_MacEnv)));
    // Plain is tried before condensed at each size, so a larger condensed size wins over any
    // smaller plain one.
    for (uint8_t style : {uint8_t(0), Condense_TextStyle}) {
      TextFace_Gfx(style);
      if (StringWidth_Gfx(text) > room) continue;
      it->fontSize = int16_t(s);
      it->textStyle = style;
      fits = true;
      break;
    }
  }
  if (!fits) {
    it->fontSize = int16_t(size);
    it->textStyle = 0;
  }
  EndPort_Graphics(dialog->window, saved);
}

DialogItem* ItemOf(DialogRecord* dialog, int32_t item) {
  // Item 0, the window, is never returned.
  if (dialog == nullptr || dialog->items == nullptr || item < 1 || item > dialog->lastItem) return nullptr;
  return dialog->items[item];
}

}  // namespace

void SetNameLabel_DialogUt(DialogRecord* dialog, int32_t item, ConstStringRef name) {
  DialogItem* it = ItemOf(dialog, item);
  if (it == nullptr) return;
  Assign_Strings(StringRef(it->text), name);
  // The rounded frame takes a pixel on either side and the text keeps one
  // from it.
  FitFont(dialog, it, it->text, it->frame.right - it->frame.left - 4);
}

void FitListChoice_DialogUt(DialogRecord* dialog, int32_t item) {
  DialogItem* it = ItemOf(dialog, item);
  if (it == nullptr || (it->kind != List_ItemKind && it->kind != FramedList_ItemKind) || it->valueAddress == nullptr)
    return;
  char chosen[256] = "";
  // The stored byte plus one is the choice number asked for, so a stored 0 asks for choice 1.
  GetListText_ModDialogUt(dialog, item, *static_cast<const uint8_t*>(it->valueAddress) + 1, StringRef(chosen));
  // The frame takes the pixel beside either end.
  FitFont(dialog, it, chosen, it->frame.right - it->frame.left - 2);
}

void FitShownText_DialogUt(DialogRecord* dialog, int32_t item, ConstStringRef text) {
  DialogItem* it = ItemOf(dialog, item);
  if (it == nullptr) return;
  char shown[256] = "";
  Assign_Strings(StringRef(shown), text);
  // Left-aligned text begins at its offset; centred text keeps the pixel
  // beside either end free of the frame or shadow.
  const int32_t width = it->frame.right - it->frame.left;
  // Example: width 100 with textH 4 leaves 95 pixels left-aligned and 98 otherwise.
  FitFont(dialog, it, shown, it->justification == 0 ? width - it->textH - 1 : width - 2);
}

void UpdateAll_DialogUt() { UpdateAll_ModDialogLoop(); }

// Saves the flag before clearing it, so nested blocks each put back their own value with
// RestoreAsyncUpdates_DialogUt.
void BlockAsyncUpdates_DialogUt(bool& saved) {
  saved = AllowAsyncUpdates_ModDialogLoop;
  AllowAsyncUpdates_ModDialogLoop = false;
}

void RestoreAsyncUpdates_DialogUt(bool saved) { AllowAsyncUpdates_ModDialogLoop = saved; }

void CloseFront_DialogUt() {
  // Nothing is closed while a recording is active.
  if (!RecordingActive_ModDialog) CloseFrontWindow_ModDialogLoop();
}

void StoreFront_DialogUt() {
  DialogRecord* front = nullptr;
  if (FrontDialog_ModDialog(front) && front != nullptr) {
    char fileName[256] = "";
    // An empty file name is passed to Store_IODialog.
    Store_IODialog(front, fileName);
  } else {
    OK_Alert("Cannot store:  Front Window is not a Dialog!");
  }
}

void LeftArrow_DialogUt(int32_t item) { ArrowItem(item, ArrowLeft_ModDialogIcons); }
void RightArrow_DialogUt(int32_t item) { ArrowItem(item, ArrowRight_ModDialogIcons); }
void UpArrow_DialogUt(int32_t item) { ArrowItem(item, ArrowUp_ModDialogIcons); }
void DownArrow_DialogUt(int32_t item) { ArrowItem(item, ArrowDown_ModDialogIcons); }
