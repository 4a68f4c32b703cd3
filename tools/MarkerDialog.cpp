#include "tools/MarkerDialog.h"

#include "dialogs/ModDialog.h"
#include "dialogs/PlainDialog.h"
#include "storage/Setup.h"

DialogRecord Dialog_MarkerDialog;

namespace {
DialogItemPtr Items[Items_PlainDialog];
constexpr int32_t Width = 300;
constexpr int32_t Height = 260;
}  // namespace

bool Initialize_MarkerDialog() {
  return Open_PlainDialog(Dialog_MarkerDialog, Items, "Markers", "Markers", Settings_Setup.MarkerLeft,
                          Settings_Setup.MarkerTop, Width, Height, false);
}

void InitModule_MarkerDialog() { ClearRecord_ModDialogUt(&Dialog_MarkerDialog); }

void Shutdown_MarkerDialog() { Shutdown_ModDialog(&Dialog_MarkerDialog); }
