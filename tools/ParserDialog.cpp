#include "tools/ParserDialog.h"

#include "dialogs/ModDialog.h"
#include "dialogs/PlainDialog.h"
#include "storage/Setup.h"

DialogRecord Dialog_ParserDialog;

namespace {
DialogItemPtr Items[Items_PlainDialog];
constexpr int32_t Height = 240;
}  // namespace

bool InitDialog_ParserDialog() {
  const ConfigurationRecord& s = Settings_Setup;
  return Open_PlainDialog(Dialog_ParserDialog, Items, "Equation Editor", "EquationEditor", s.ParserLeft,
                          s.ParserTop, s.ParserWidth, Height, false);
}

void InitModule_ParserDialog() { ClearRecord_ModDialogUt(&Dialog_ParserDialog); }

void Shutdown_ParserDialog() { Shutdown_ModDialog(&Dialog_ParserDialog); }
