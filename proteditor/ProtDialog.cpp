#include "proteditor/ProtDialog.h"

#include "dialogs/ModDialog.h"
#include "dialogs/PlainDialog.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtRun.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

DialogRecord Dialog_ProtDialog;

namespace {
DialogItemPtr Items[Items_PlainDialog];
}

bool Initialize_ProtDialog() {
  const ConfigurationRecord& s = Settings_Setup;
  return Open_PlainDialog(Dialog_ProtDialog, Items, "Protocol Editor", "Protocol", s.ProtLeft,
                          s.ProtTop, s.ProtWidth, s.ProtHeight, false);
}

void InitModules_ProtDialog() {
  State_StimBase.ProtReadOnly = false;
  ClearRecord_ModDialogUt(&Dialog_ProtDialog);
  InitModule_ProtBase();
  InitModule_ProtRun();
}

void Shutdown_ProtDialog() {
  // All protocols go with their tree; nothing may find them afterwards.
  Shutdown_Tree(ProtocolTree_ProtBase);
  ProtocolRoot_ProtBase = nullptr;
  Shutdown_ModDialog(&Dialog_ProtDialog);
}

// The ".pro" reader and writer come with the protocol editor's pool commands;
// until then no protocol file is read and a pool in memory cannot be written.
bool Load_ProtDialog(bool /*askForFile*/, bool /*silent*/) { return false; }

bool Save_ProtDialog() { return ProtocolTree_ProtBase == nullptr; }
