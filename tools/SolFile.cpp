#include "tools/SolFile.h"

#include "dialogs/ModDialog.h"
#include "dialogs/PlainDialog.h"
#include "storage/Setup.h"
#include "storage/SetupFile.h"
#include "storage/StimBase.h"

DialogRecord Dialog_SolFile;

namespace {
DialogItemPtr Items[Items_PlainDialog];
constexpr int32_t Width = 420;
constexpr int32_t Height = 330;
}  // namespace

bool Initialize_SolFile() {
  if (!Open_PlainDialog(Dialog_SolFile, Items, "Solution Base", "SolutionBase", Settings_Setup.SolLeft,
                        Settings_Setup.SolTop, Width, Height, false))
    return false;
  // Solutions are switched through the board's outputs.
  if (Settings_Setup.ADBoard == NoInterface_SetupFile) Settings_Setup.SolBaseOn = false;
  return true;
}

void InitAllModules_SolFile() { ClearRecord_ModDialogUt(&Dialog_SolFile); }

void Shutdown_SolFile() { Shutdown_ModDialog(&Dialog_SolFile); }

bool Save_SolFile() { return !State_StimBase.SolModified; }

void Edit_SolFile() {
  if (Initialize_SolFile()) BringToFront_ModDialog(&Dialog_SolFile);
}
