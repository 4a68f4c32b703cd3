#include "configdialogs/SetupDialog.h"

#include "dialogs/ModDialog.h"
#include "dialogs/PlainDialog.h"
#include "storage/Setup.h"

DialogRecord Dialog_SetupDialog;

namespace {
DialogItemPtr Items[Items_PlainDialog];
constexpr int32_t Width = 520;
constexpr int32_t Height = 420;
}  // namespace

bool Initialize_SetupDialog() {
  return Open_PlainDialog(Dialog_SetupDialog, Items, "Configuration", "Configuration", Settings_Setup.SetupLeft,
                          Settings_Setup.SetupTop, Width, Height, false);
}

void InitModule_SetupDialog() { ClearRecord_ModDialogUt(&Dialog_SetupDialog); }

void Shutdown_SetupDialog() { Shutdown_ModDialog(&Dialog_SetupDialog); }
