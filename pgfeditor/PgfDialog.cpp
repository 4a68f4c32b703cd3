#include "pgfeditor/PgfDialog.h"

#include "dialogs/ModDialog.h"
#include "dialogs/PlainDialog.h"
#include "pgfeditor/PgfBase.h"
#include "storage/Setup.h"

DialogRecord Dialog_PgfDialog;

namespace {
DialogItemPtr Items[Items_PlainDialog];
// Width of the editor's full view, and its height.
constexpr int32_t FullWidth = 604;
constexpr int32_t Height = 420;
}  // namespace

bool Initialize_PgfDialog() {
  return Open_PlainDialog(Dialog_PgfDialog, Items, "PGF-Editor", "PgfEditor", Settings_Setup.PgfLeft,
                          Settings_Setup.PgfTop + Height, FullWidth, Height, false);
}

void InitModules_PgfDialog() {
  InitModule_PgfBase();
  ClearRecord_ModDialogUt(&Dialog_PgfDialog);
}

void Shutdown_PgfDialog() { Shutdown_ModDialog(&Dialog_PgfDialog); }

void UpdateWindow_PgfDialog() {
  if (Dialog_PgfDialog.isOpen) Update_ModDialog(&Dialog_PgfDialog);
}
