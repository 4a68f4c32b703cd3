/*
 * Builds the "Line Colors" window, in which each colour is the background of its own button item.
 * Configuration slot s maps to a main item and the dimmed item after it. LoadColours copies the
 * configuration into the items. PickColour edits one item and, for a main item, derives its dimmed
 * companion. Done alone writes the items back into the configuration and broadcasts. Undo and
 * activation reload from the configuration, which Done alone has changed.
 */
#include "app/LineColors.h"

#include <cstring>

#include "app/ConfigWindows.h"
#include "appenv/ModColorPicker.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "runtime/Decode.h"
#include "storage/Setup.h"

namespace {

constexpr int32_t DoneItem = DoneItem_ConfigWindows;
constexpr int32_t UndoItem = UndoItem_ConfigWindows;
constexpr int32_t GridItem = 3;
constexpr int32_t FitsItem = 4;
// 77 is the last slot's dimmed item: MainItem(36) is 76, and its companion is 77.
constexpr int32_t LastItem = 77;
constexpr int32_t Traces = 32;
constexpr int32_t Buffers = 4;
constexpr int32_t Slots = Traces + Buffers;  // configuration slots 1..36
constexpr int32_t RowsPerColumn = 16;

// Slot s (1..36) shows its colour in item 2s + 4 and its dimmed colour in the
// item after it; the buffers' dimmed colours have an item but are not shown.
int32_t MainItem(int32_t slot) { return 2 * slot + 4; }
// Main items are the even items from 6 to 76. For example, item 9 is odd, so it is slot 2's dimmed
// colour, not a main item.
bool IsMainItem(int32_t item) { return item >= MainItem(1) && item <= MainItem(Slots) && item % 2 == 0; }

DialogRecord Dialog;
DialogItemPtr Items[LastItem + 1];

ConstStringRef Text(const char* s) { return ConstStringRef(s, int32_t(std::strlen(s))); }

void LoadColours() {
  const ConfigurationRecord& s = Settings_Setup;
  Items[GridItem]->backColor = s.GridRGB;
  Items[FitsItem]->backColor = s.FitRGB;
  for (int32_t slot = 1; slot <= Slots; ++slot) {
    // The colour arrays are read from index 1 to 36; index 0 is never used here.
    Items[MainItem(slot)]->backColor = s.TraceRGB[slot];
    Items[MainItem(slot) + 1]->backColor = s.DimmedTraceRGB[slot];
  }
}

// The id and the text are each made of prefix, number and suffix. For example, slot 3 dimmed gives
// the id "Trace3Dimmed" and the text "Trace_3 dimmed"; both must fit in 40 characters.
void Declare(int32_t item, const char* idPrefix, const char* textPrefix, int32_t number, const char* idSuffix,
             const char* textSuffix, int32_t x, int32_t y) {
  char idName[40];
  char text[40];
  Assign_Strings(idName, Text(idPrefix));
  Integer_Decode(number, idName, 0);
  Concat_Strings(idName, Text(idSuffix));
  Assign_Strings(text, Text(textPrefix));
  Integer_Decode(number, text, 0);
  Concat_Strings(text, Text(textSuffix));
  FillTextField_ModDialogUt(&Dialog, item, Button_ItemKind, idName, false, text, x, y, 120, 16);
}

// Traces 1 to 16 in the first column, 17 to 32 in the second, the buffers in
// the third; each dimmed companion 130 to the right of its colour.
void Fill() {
  for (int32_t slot = 1; slot <= Slots; ++slot) {
    // Slot 17 gives column 1, x 280, y 23. Slot 36, buffer 4, gives column 2, x 540, y 23 + 19·3 =
    // 80.
    const int32_t column = (slot - 1) / RowsPerColumn;
    const int32_t x = 20 + 260 * column;
    const int32_t y = 23 + 19 * ((slot - 1) % RowsPerColumn);
    if (slot <= Traces) {
      Declare(MainItem(slot), "Trace", "Trace_", slot, "", "", x, y);
      Declare(MainItem(slot) + 1, "Trace", "Trace_", slot, "Dimmed", " dimmed", x + 130, y);
    } else {
      // A buffer declares only its main item, so its dimmed item is never filled.
      Declare(MainItem(slot), "Buffer", "Buffer_", slot - Traces, "", "", x, y);
    }
  }
  FillTextField_ModDialogUt(&Dialog, GridItem, Button_ItemKind, "GridLabels", false, "Grid and Labels", 540, 118,
                            120, 16);
  FillTextField_ModDialogUt(&Dialog, FitsItem, Button_ItemKind, "Fits", false, "Fits", 540, 137, 120, 16);
  FillTextField_ModDialogUt(&Dialog, UndoItem, Button_ItemKind, "Undo", true, "Undo", 540, 308, 53, 16);
  FillTextField_ModDialogUt(&Dialog, DoneItem, Button_ItemKind, "Done", true, "Done", 603, 308, 53, 16);
  SetColors_DialogUt(&Dialog, LoadColours);
}

// A new trace or buffer colour gives its dimmed companion the dimmed variant.
void PickColour() {
  const int32_t item = GetActiveItem_ModDialog(&Dialog);
  // Done (1) and Undo (2) are ignored. Grid, fits and the dimmed items get the picker but no
  // companion update.
  if (item < GridItem || item > LastItem) return;
  PickColour_ConfigWindows(&Dialog, item);
  if (!IsMainItem(item)) return;
  DialogItem& dimmed = *Items[item + 1];
  MakeDimmedRGB_ModColorPicker(Items[item]->backColor, dimmed.backColor);
  // After a background change, the item's invert flag is set again for the new colour. Reload does
  // the same for every item.
  SetInvertFlag_DialogUt(dimmed);
  UpdateItem_ModDialog(&Dialog, item + 1);
}

void Done() {
  ConfigurationRecord& s = Settings_Setup;
  s.GridRGB = Items[GridItem]->backColor;
  s.FitRGB = Items[FitsItem]->backColor;
  for (int32_t slot = 1; slot <= Slots; ++slot) {
    s.TraceRGB[slot] = Items[MainItem(slot)]->backColor;
    // The buffers' dimmed colours are written too, from whatever their undeclared items hold.
    s.DimmedTraceRGB[slot] = Items[MainItem(slot) + 1]->backColor;
  }
  DoBroadcast_ModDialog(LineColors_Broadcast);
  Finish_ConfigWindows(&Dialog);
}

void Reload() {
  LoadColours();
  SetInvertFlags_DialogUt(&Dialog);
}

// The configuration changes only on "Done": undoing shows it again.
void Undo() {
  // Items are reloaded from the configuration, so every pick since the last Done is discarded.
  Reload();
  Update_ModDialog(&Dialog);
}

void Activate() {
  if (!Dialog.isActive) Reload();
}

bool Close(int32_t) {
  // Closing the window counts as Done: the colours are stored and broadcast.
  Done();
  return true;
}

void Bind() {
  // Every button item from Grid onward gets the picker procedure; items that are not buttons are
  // skipped.
  for (int32_t item = GridItem; item <= LastItem; ++item)
    if (Items[item]->kind == Button_ItemKind)
      FillProcField_ModDialogUt(&Dialog, item, nullptr, PickColour, NoProc_ModDialogUt);
}

const ConfigWindow_ConfigWindows Window{&Dialog, Items, "Line Colors", "LineColors", LastItem, 60, 376, 680, 316,
                                        Fill, Bind, Done, Undo, Activate, Close};

}  // namespace

bool InitDialog_LineColors() { return Initialize_ConfigWindows(Window); }

void Select_LineColors() {
  Select_ConfigWindows(&Dialog, InitDialog_LineColors, "Could not initialize Line Colors Dialog");
}

void Shutdown_LineColors() { Shutdown_ModDialog(&Dialog); }

void InitModule_LineColors() { ClearRecord_ModDialogUt(&Dialog); }
