/*
 * Runs the configuration's colour selection window from the Colours table: each entry ties an item
 * to a configuration field through a pointer to member, so Fill, Bind, LoadColours, TryIt and Undo
 * all walk the same list. Activation saves all thirteen colours in Saved and paints each shown
 * item's background; a click on an item opens the colour picker on that background. Try It and
 * Done copy the backgrounds back into the configuration and broadcast the change, and Undo writes
 * Saved back. The entry without text is saved and restored but never shown, bound or read from an
 * item.
 */
#include "app/ButtonColors.h"

#include <cstring>

#include "app/ConfigWindows.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "storage/Setup.h"

namespace {

constexpr int32_t DoneItem = DoneItem_ConfigWindows;
constexpr int32_t UndoItem = UndoItem_ConfigWindows;
// Colour items start after Try It, so a click on items 4 to 16 means a colour.
constexpr int32_t TryItItem = 3;
// Items has LastItem + 1 slots so that index 16 is valid.
constexpr int32_t LastItem = 16;

// One colour of the window: its item, names and place (y is the bottom edge),
// and the configuration field it edits. The terminal window's background has
// no item: it is only kept and restored with the others.
struct ColourItem {
  int32_t item;
  const char* idName;
  const char* text;
  int32_t y;
  // Read and written as Settings_Setup.*field, letting one loop handle every colour.
  RGBColor ConfigurationRecord::*field;
};

constexpr int32_t ColourCount = 13;
// The twelve shown rows sit 21 apart, from 21 to 252, so they never overlap; their order on screen
// differs from their item order.
const ColourItem Colours[ColourCount] = {
    {4, "Static", "Static Text", 21, &ConfigurationRecord::HardRGB},
    {5, "Background", "Background Color", 42, &ConfigurationRecord::BackRGB},
    {6, "Active", "Active Parameter", 84, &ConfigurationRecord::TextRGB},
    {7, "Inactive", "Inactive Parameter", 63, &ConfigurationRecord::TextLowRGB},
    {8, "Button", "Button", 147, &ConfigurationRecord::ButtonRGB},
    {9, "SwitchOn", "Switch ON", 126, &ConfigurationRecord::SwitchOnRGB},
    {10, "SwitchOff", "Switch OFF", 105, &ConfigurationRecord::SwitchOffRGB},
    {11, "TreeField", "Tree Field Color", 168, &ConfigurationRecord::TreeIconRGB},
    {12, "TreeSelection", "Tree Selection", 189, &ConfigurationRecord::TreeSelectRGB},
    {13, "TreeLine", "Tree Line", 210, &ConfigurationRecord::TreeLineRGB},
    {14, "Oscilloscope", "Oscilloscope Background", 231, &ConfigurationRecord::OsciBackRGB},
    {15, nullptr, nullptr, 0, &ConfigurationRecord::TermWBackRGB},
    {16, "Dialog", "Dialog Background", 252, &ConfigurationRecord::WBackRGB},
};

DialogRecord Dialog;
DialogItemPtr Items[LastItem + 1];
// The configuration's colours when the window was activated, for "Undo".
RGBColor Saved[ColourCount];

bool Shown(const ColourItem& c) { return c.text != nullptr; }

// Only called with the names of shown entries, which are never null.
ConstStringRef Text(const char* s) { return ConstStringRef(s, int32_t(std::strlen(s))); }

// Saves the configuration's colours and shows them in the items.
void LoadColours() {
  for (int32_t i = 0; i < ColourCount; ++i) {
    const ColourItem& c = Colours[i];
    // Saved covers all thirteen entries, the terminal background included, so Undo restores it as
    // well.
    Saved[i] = Settings_Setup.*c.field;
    if (Shown(c)) Items[c.item]->backColor = Settings_Setup.*c.field;
  }
}

void Fill() {
  // The three buttons share y 305 at x 35, 115 and 195, 80 apart.
  FillTextField_ModDialogUt(&Dialog, DoneItem, Button_ItemKind, "Done", true, "Done", 195, 305, 70, 16);
  FillTextField_ModDialogUt(&Dialog, UndoItem, Button_ItemKind, "Undo", true, "Undo", 35, 305, 70, 16);
  FillTextField_ModDialogUt(&Dialog, TryItItem, Button_ItemKind, "TryIt", true, "Try It", 115, 305, 70, 16);
  for (const ColourItem& c : Colours)
    if (Shown(c))
      FillTextField_ModDialogUt(&Dialog, c.item, Button_ItemKind, Text(c.idName), false, Text(c.text), 30, c.y,
                                240, 16);
  SetColors_DialogUt(&Dialog, LoadColours);
}

void PickColour() {
  const int32_t item = GetActiveItem_ModDialog(&Dialog);
  // Only colour items reach the picker; clicks on Done, Undo or Try It are ignored here.
  if (item > TryItItem && item <= LastItem) PickColour_ConfigWindows(&Dialog, item);
}

void TryIt() {
  for (const ColourItem& c : Colours)
    if (Shown(c)) Settings_Setup.*c.field = Items[c.item]->backColor;
  DoBroadcast_ModDialog(DialogColors_Broadcast);
}

void Done() {
  TryIt();
  Finish_ConfigWindows(&Dialog);
}

void Undo() {
  // All thirteen saved colours go back, then the items are repainted from them.
  for (int32_t i = 0; i < ColourCount; ++i) Settings_Setup.*Colours[i].field = Saved[i];
  DoBroadcast_ModDialog(DialogColors_Broadcast);
  SetColors_DialogUt(&Dialog, LoadColours);
  Update_ModDialog(&Dialog);
}

void Activate() {
  // A window already active keeps its Saved colours, so a later Undo still returns to the colours
  // found on activation rather than ones Try It has set.
  if (Dialog.isActive) return;
  LoadColours();
  SetInvertFlags_DialogUt(&Dialog);
}

bool Close(int32_t) {
  // Closing the window counts as Done, and the close is always allowed.
  Done();
  return true;
}

void Bind() {
  // Done and Undo are bound by Initialize_ConfigWindows; only Try It and the shown colour items
  // are bound here.
  FillProcField_ModDialogUt(&Dialog, TryItItem, nullptr, TryIt, NoProc_ModDialogUt);
  for (const ColourItem& c : Colours)
    if (Shown(c)) FillProcField_ModDialogUt(&Dialog, c.item, nullptr, PickColour, NoProc_ModDialogUt);
}

const ConfigWindow_ConfigWindows Window{&Dialog, Items, "Color Selection", "ButtonColors", LastItem, 60, 377, 302,
                                        317, Fill, Bind, Done, Undo, Activate, Close};

}  // namespace

bool InitDialog_ButtonColors() { return Initialize_ConfigWindows(Window); }

void Select_ButtonColors() {
  Select_ConfigWindows(&Dialog, InitDialog_ButtonColors, "Could not initialize Color Selection Dialog");
}

void Shutdown_ButtonColors() { Shutdown_ModDialog(&Dialog); }

void InitModule_ButtonColors() { ClearRecord_ModDialogUt(&Dialog); }
