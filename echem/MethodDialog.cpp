#include "echem/MethodDialog.h"

#include "dialogs/ModDialog.h"
#include "dialogs/PlainDialog.h"

DialogRecord Dialog_MethodDialog;

namespace {
DialogItemPtr Items[Items_PlainDialog];
}

bool Initialize_MethodDialog() {
  constexpr int32_t left = 120, top = 80, width = 420, height = 360;
  return Open_PlainDialog(Dialog_MethodDialog, Items, "Acquisition Method", "AcquisitionMethods", left,
                          top, width, height, false);
}

void InitModule_MethodDialog() { ClearRecord_ModDialogUt(&Dialog_MethodDialog); }

void Shutdown_MethodDialog() { Shutdown_ModDialog(&Dialog_MethodDialog); }

void Show_MethodDialog() { ToFront_MethodDialog(); }

void ToFront_MethodDialog() {
  if (Initialize_MethodDialog()) BringToFront_ModDialog(&Dialog_MethodDialog);
}
