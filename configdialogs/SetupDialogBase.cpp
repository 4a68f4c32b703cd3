/*
 * Holds the storage that the Configuration window's modules share, and the lookup that turns an
 * item number into that window's live item.
 */
#include "configdialogs/SetupDialogBase.h"

#include "configdialogs/SetupDialog.h"

DialogItemPtr ItemVector_SetupDialogBase[LastItem_SetupDialogBase + 1];
double DacFactors_SetupDialogBase[8];
bool DacTheoChanged_SetupDialogBase = false;
int32_t SelectedAdcTheo_SetupDialogBase = 0;
int32_t SelectedDacTheo_SetupDialogBase = 0;

// Bounds come from Dialog_SetupDialog's own lastItem, not from LastItem_SetupDialogBase. It gives
// NIL when the window has no item vector, the number is out of range, or the slot is empty or of
// NotKnown kind.
DialogItem* Item_SetupDialogBase(int32_t item) {
  const DialogRecord& d = Dialog_SetupDialog;
  if (d.items == nullptr || item < 0 || item > d.lastItem) return nullptr;
  DialogItem* it = d.items[item];
  if (it == nullptr || it->kind == NotKnown_ItemKind) return nullptr;
  return it;
}
