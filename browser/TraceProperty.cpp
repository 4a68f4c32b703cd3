#include "browser/TraceProperty.h"

#include "dialogs/ModDialog.h"
#include "dialogs/PlainDialog.h"
#include "storage/Setup.h"

DialogRecord Dialog_TraceProperty;

namespace {
DialogItemPtr Items[Items_PlainDialog];
constexpr int32_t Left = 100;
constexpr int32_t Top = 100;
constexpr int32_t Width = 604;
// One row per shown trace below the header rows.
int32_t Height() { return 18 * Settings_Setup.ShownTraces + 101; }
}  // namespace

bool Initialize_TraceProperty() {
  return Open_PlainDialog(Dialog_TraceProperty, Items, "Trace Properties", "TrProperties", Left, Top,
                          Width, Height(), false);
}

void Show_TraceProperty() {
  if (Initialize_TraceProperty()) BringToFront_ModDialog(&Dialog_TraceProperty);
}

void InitModule_TraceProperty() { ClearRecord_ModDialogUt(&Dialog_TraceProperty); }

void Shutdown_TraceProperty() { Shutdown_ModDialog(&Dialog_TraceProperty); }
