#include "pgfeditor/PgfDialog.h"

#include "appenv/Alert.h"
#include "datafiles/TreeTools.h"
#include "dialogs/ModDialog.h"
#include "dialogs/PlainDialog.h"
#include "pgfeditor/PgfBase.h"
#include "stimulus/PgfTempPool.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

DialogRecord Dialog_PgfDialog;

namespace {
DialogItemPtr Items[Items_PlainDialog];
// Width of the editor's full view, and its height.
constexpr int32_t FullWidth = 604;
constexpr int32_t Height = 420;
}  // namespace

bool Initialize_PgfDialog() {
  return Open_PlainDialog(Dialog_PgfDialog, Items, "PGF-Editor", "PgfEditor", Settings_Setup.PgfLeft,
                          Settings_Setup.PgfTop, FullWidth, Height, false);
}

void InitModules_PgfDialog() {
  InitModule_PgfBase();
  ClearRecord_ModDialogUt(&Dialog_PgfDialog);
  Hook_GetCurrentSequence_PgfDialog = GetCurrentSequence_PgfDialog;
}

void Shutdown_PgfDialog() { Shutdown_ModDialog(&Dialog_PgfDialog); }

void UpdateWindow_PgfDialog() {
  if (Dialog_PgfDialog.isOpen) Update_ModDialog(&Dialog_PgfDialog);
}

StimulationRecord* GetCurrentSequence_PgfDialog() {
  if (State_StimBase.ReplayMode) return static_cast<StimulationRecord*>(static_cast<void*>(State_StimBase.Trees.Stimulation));
  return static_cast<StimulationRecord*>(Get_Tree(PgfPoolRoot_PgfBase, ActiveSeqIndex_PgfBase + SeqScrollOffset_PgfBase));
}

bool AllowToActivate_PgfDialog() {
  if (!State_StimBase.ReplayMode) {
    if (GetCurrentSequence_PgfDialog() != nullptr) return true;
    OK_Alert("The Stimulation Tree is empty!");
    return false;
  }
  TreeHandle& trees = State_StimBase.Trees;
  if (!trees.DataFile.open) {
    OK_Alert("No data file is open!");
    return false;
  }
  // The target may have changed in the Replay window since the path was taken.
  GetRelatives_TreeTools(trees, trees.LastSelection);
  if (trees.Stimulation != nullptr) return true;
  OK_Alert("You must select a target in the data tree first!");
  return false;
}
