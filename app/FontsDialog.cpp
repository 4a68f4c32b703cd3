/*
 * Builds the "Font Selection" window from a table of four font items, each tied by member pointers
 * to one font field and one size field of the configuration. Fill declares the three buttons and
 * the font items, then LoadFonts copies the configuration's values both into the items and into
 * the saved arrays. PickFont changes one item's font and size. TryIt or Done writes every item
 * back into the configuration and broadcasts. Undo writes the saved arrays back, broadcasts, then
 * loads the items again and redraws.
 */
#include "app/FontsDialog.h"

#include <cstring>

#include "app/ConfigWindows.h"
#include "appenv/FontPicker.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "storage/Setup.h"

namespace {

constexpr int32_t DoneItem = DoneItem_ConfigWindows;
constexpr int32_t UndoItem = UndoItem_ConfigWindows;
// Items 1 and 2 are Done and Undo, 3 is Try It, and 4 to 7 are the fonts, so LastItem equals the
// last font's item.
constexpr int32_t TryItItem = 3;
constexpr int32_t LastItem = 7;

// One font of the window: its item, names, place (y is the bottom edge) and
// the configuration fields of font and size.
struct FontItem {
  int32_t item;
  const char* idName;
  const char* text;
  int32_t y;
  // Member pointers let the loops read and write any of the four configuration fields as
  // Settings_Setup.*f.font without a case per font.
  int16_t ConfigurationRecord::*font;
  int16_t ConfigurationRecord::*size;
};

constexpr int32_t FontCount = 4;
const FontItem Fonts[FontCount] = {
    {4, "General", "General Dialog Font", 40, &ConfigurationRecord::DialogFont,
     &ConfigurationRecord::DialogFontSize},
    {5, "Replay", "Replay Tree Font", 70, &ConfigurationRecord::TreeFont, &ConfigurationRecord::TreeFontSize},
    {6, "Analysis", "Analysis Font", 100, &ConfigurationRecord::OnlineFont, &ConfigurationRecord::OnlineFontSize},
    {7, "Protocol", "Protocol Editor List Font", 130, &ConfigurationRecord::ProtListFont,
     &ConfigurationRecord::ProtListFontSize},
};

DialogRecord Dialog;
DialogItemPtr Items[LastItem + 1];
// The configuration's fonts and sizes when the items were loaded, for "Undo".
int16_t SavedFont[FontCount];
int16_t SavedSize[FontCount];

// The argument must be a null-terminated string; its length comes from strlen.
ConstStringRef Text(const char* s) { return ConstStringRef(s, int32_t(std::strlen(s))); }

// The label's vertical place follows its font: computed anew from the metrics.
void RecomputeTextPlace(int32_t item) {
  Items[item]->textV = 0;
  UpdateItemFont_ModDialogTools(item);
}

// Saves the configuration's fonts and shows them in the items. Once the
// window is open the labels are placed anew for their fonts (opening does
// that for the first loading).
void LoadFonts() {
  DialogContext context{};
  // The drawing state is taken only when the window is open, and it is reset at the end under the
  // same condition.
  const bool open = GetState_ModDialogTools(context, &Dialog);
  for (int32_t i = 0; i < FontCount; ++i) {
    const FontItem& f = Fonts[i];
    // The saved values are overwritten on every load, so Undo goes back to the fonts found at the
    // most recent load, not at the first.
    SavedFont[i] = Settings_Setup.*f.font;
    SavedSize[i] = Settings_Setup.*f.size;
    Items[f.item]->font = SavedFont[i];
    Items[f.item]->fontSize = SavedSize[i];
    if (open) RecomputeTextPlace(f.item);
  }
  if (open) ResetState_ModDialogTools(context);
}

void Fill() {
  FillTextField_ModDialogUt(&Dialog, DoneItem, Button_ItemKind, "Done", true, "Done", 195, 165, 70, 18);
  FillTextField_ModDialogUt(&Dialog, UndoItem, Button_ItemKind, "Undo", true, "Undo", 35, 165, 70, 18);
  FillTextField_ModDialogUt(&Dialog, TryItItem, Button_ItemKind, "TryIt", true, "Try It", 115, 165, 70, 18);
  for (const FontItem& f : Fonts)
    FillTextField_ModDialogUt(&Dialog, f.item, Button_ItemKind, Text(f.idName), false, Text(f.text), 30, f.y, 242,
                              18);
  LoadFonts();
  SetColors_DialogUt(&Dialog, NoProc_ModDialogUt);
}

void PickFont() {
  const int32_t item = GetActiveItem_ModDialog(&Dialog);
  // Only font items open the picker. A click on Done (1), Undo (2) or Try It (3), or on any item
  // above 7, returns at once.
  if (item <= TryItItem || item > LastItem) return;
  int32_t left = 0;
  int32_t top = 0;
  PickerOrigin_ConfigWindows(&Dialog, left, top);
  DialogItem& it = *Items[item];
  GetFont_FontPicker(it.font, it.fontSize, true, left, top);
  // The label's vertical place is recomputed because the chosen font may have different metrics.
  RecomputeTextPlace(item);
}

void TryIt() {
  for (const FontItem& f : Fonts) {
    // The saved arrays are left as they are, so after Try It, Undo still returns to the fonts from
    // the last load.
    Settings_Setup.*f.font = Items[f.item]->font;
    Settings_Setup.*f.size = Items[f.item]->fontSize;
  }
  DoBroadcast_ModDialog(Fonts_Broadcast);
}

void Done() {
  TryIt();
  Finish_ConfigWindows(&Dialog);
}

void Undo() {
  for (int32_t i = 0; i < FontCount; ++i) {
    Settings_Setup.*Fonts[i].font = SavedFont[i];
    Settings_Setup.*Fonts[i].size = SavedSize[i];
  }
  DoBroadcast_ModDialog(Fonts_Broadcast);
  // Loading again makes the items show the restored fonts and re-saves those same values.
  LoadFonts();
  Update_ModDialog(&Dialog);
}

void Activate() {
  if (!Dialog.isActive) LoadFonts();
}

bool Close(int32_t) {
  // Closing the window counts as Done: the items' fonts are applied and broadcast before it
  // closes.
  Done();
  return true;
}

void Bind() {
  // Only Try It and the four font items receive a procedure here.
  FillProcField_ModDialogUt(&Dialog, TryItItem, nullptr, TryIt, NoProc_ModDialogUt);
  for (const FontItem& f : Fonts) FillProcField_ModDialogUt(&Dialog, f.item, nullptr, PickFont, NoProc_ModDialogUt);
}

const ConfigWindow_ConfigWindows Window{&Dialog, Items, "Font Selection", "FontSelection", LastItem, 60, 237, 302,
                                        177, Fill, Bind, Done, Undo, Activate, Close};

}  // namespace

bool InitDialog_FontsDialog() { return Initialize_ConfigWindows(Window); }

void Select_FontsDialog() {
  Select_ConfigWindows(&Dialog, InitDialog_FontsDialog, "Could not initialize Font Selection Dialog");
}

void Shutdown_FontsDialog() { Shutdown_ModDialog(&Dialog); }

void InitModule_FontsDialog() { ClearRecord_ModDialogUt(&Dialog); }
