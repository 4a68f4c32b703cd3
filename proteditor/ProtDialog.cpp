#include "proteditor/ProtDialog.h"

#include "dialogs/ModDialog.h"
#include "dialogs/PlainDialog.h"
#include "proteditor/ProtProcs.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtFile.h"
#include "protocols/ProtTree.h"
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
  InitModule_ProtTree();
  InitModule_ProtFile();
  InitModule_ProtBase();
  InitModule_ProtProcs();
  InitEvents_ProtProcs();
  ItemVector_ProtBase = Items;
  InitModule_ProtRun();
}

void Shutdown_ProtDialog() {
  // All protocols go with their tree; nothing may find them afterwards.
  Shutdown_Tree(ProtocolTree_ProtBase);
  InitEvents_ProtProcs();
  Shutdown_ModDialog(&Dialog_ProtDialog);
}

bool Load_ProtDialog(bool ask, bool useDefault) { return Load_ProtProcs(ask, useDefault); }

// Quitting asks only while the pool differs from its file; without a pool nothing is left unsaved.
bool Save_ProtDialog() { return ProtocolTree_ProtBase == nullptr || Save_ProtProcs(); }
