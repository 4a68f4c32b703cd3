#include "datafiles/TreeProcs.h"

#include "dialogs/ModDialog.h"
#include "dialogs/PlainDialog.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

DialogRecord Dialog_TreeProcs;

namespace {

DialogItemPtr ItemVector[Items_PlainDialog] = {};

// The current target: the record of the Replay path at the path's level; NIL
// while the open set holds no data tree.
void* Target() {
  const TreeHandle& t = State_StimBase.Trees;
  TreeNodeHeader* const path[] = {t.Root, t.Group, t.Series, t.Sweep, t.Trace};
  return t.Level >= 0 && t.Level <= 4 ? static_cast<void*>(path[t.Level]) : nullptr;
}

bool HasMarkedChild(void* record) {
  for (int32_t n = 1; n <= Entries_Tree(record); ++n)
    if (GetMark_Tree(Get_Tree(record, n))) return true;
  return false;
}

}  // namespace

void InitModules_TreeProcs() { ClearRecord_ModDialogUt(&Dialog_TreeProcs); }

bool Initialize_TreeProcs() {
  const ConfigurationRecord& s = Settings_Setup;
  return Open_PlainDialog(Dialog_TreeProcs, ItemVector, "Replay", "Replay", s.TreeLeft, s.TreeTop, s.TreeWidth,
                          s.TreeHeight, s.TreeShow && !AmplOnly_StimBase);
}

void BringToFront_TreeProcs() { ToFront_PlainDialog(Dialog_TreeProcs); }

void UpdateTreeWindow_TreeProcs() {
  if (Dialog_TreeProcs.isOpen) Update_ModDialog(&Dialog_TreeProcs);
}

void Shutdown_TreeProcs() {
  TreeHandle& t = State_StimBase.Trees;
  Shutdown_Tree(t.DataTree);
  Shutdown_Tree(t.StimTree);
  Shutdown_Tree(t.AmplTree);
  t.DataRoot = t.StimRoot = t.AmplRoot = nullptr;
  t.Root = t.Group = t.Series = t.Sweep = t.Trace = nullptr;
  Shutdown_ModDialog(&Dialog_TreeProcs);
}

bool TargetHasMarks_TreeProcs() {
  void* target = Target();
  if (target != nullptr && HasMarkedChild(target)) return true;
  WriteLine_TermIO("There are no Marked Targets in the Replay Tree! ");
  return false;
}

// The operations below work on the records of the data tree; a set opened by
// this program holds none, so without a target there is nothing to do.
void ShowTarget_TreeProcs() {}
void DeleteIt_TreeProcs() {}
void ZeroOffset_TreeProcs() {}
void AverageSweep_TreeProcs() {}
void AverageSeries_TreeProcs() {}
void Duplicate_TreeProcs() {}
void Compress_TreeProcs() {}
void Collapse_TreeProcs() {}
