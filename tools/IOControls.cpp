#include "tools/IOControls.h"

#include "dialogs/ModDialog.h"
#include "dialogs/PlainDialog.h"
#include "storage/Setup.h"

DialogRecord Dialog_IOControls;

namespace {
DialogItemPtr Items[Items_PlainDialog];
constexpr int32_t Width = 360;
constexpr int32_t Height = 300;
}  // namespace

bool Initialize_IOControls() {
  return Open_PlainDialog(Dialog_IOControls, Items, "I/O Control", "IOControl", Settings_Setup.IOParamLeft,
                          Settings_Setup.IOParamTop, Width, Height, false);
}

void InitModule_IOControls() { ClearRecord_ModDialogUt(&Dialog_IOControls); }

void Shutdown_IOControls() { Shutdown_ModDialog(&Dialog_IOControls); }

void UpdateSolutions_IOControls(bool force) {
  if (Dialog_IOControls.isOpen && (force || Dialog_IOControls.isShown)) Update_ModDialog(&Dialog_IOControls);
}
