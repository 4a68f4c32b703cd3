// Deleting the Replay target and choosing the target that follows.
#include "appenv/Alert.h"
#include "appenv/Mouse.h"
#include "datafiles/FileIO.h"
#include "datafiles/TreeProcs.h"
#include "datafiles/TreeProcsInternal.h"
#include "datafiles/TreeTools.h"
#include "dialogs/DialogUt.h"
#include "runtime/TermIO.h"
#include "storage/Hooks.h"
#include "storage/Tree.h"

namespace {

// Every function here works on the one tree set held in the shared program state.
TreeHandle& Trees() { return State_StimBase.Trees; }

// A target is never empty: the removal may leave nothing at the anchor's
// place (the last series of the only group gone), and then the first group,
// or the root, is the target.
void* Valid(void* node) {
  if (node != nullptr) return node;
  // With nothing left at the anchor's place, the first group is taken, and the root when no group
  // remains either.
  void* first = Get_Tree(Trees().DataRoot, 1);
  return first != nullptr ? first : static_cast<void*>(Trees().DataRoot);
}

}  // namespace

// The anchors of the previous sister, the start and the target are taken before the removal,
// because the nodes may be gone after it; they are turned back into nodes afterwards.
void DeleteTarget_TreeProcs() {
  TreeHandle& t = Trees();
  bool updates = false;
  // Asynchronous window updates stay blocked while the tree is half changed; both exits restore
  // them.
  BlockAsyncUpdates_DialogUt(updates);
  if (t.LastStart == nullptr || t.LastSelection == nullptr) {
    WriteAlertLine_TermIO(t.LastStart == nullptr ? ConstStringRef("Delete: LastStart = NIL.")
                                                 : ConstStringRef("Delete: LastSelection = NIL."));
    RestoreAsyncUpdates_DialogUt(updates);
    return;
  }
  Anchor_TreeProcs previous{}, start{}, target{};
  // hadPrevious is FALSE when the target is the first of its siblings, since the anchor of NIL
  // fails.
  const bool hadPrevious = TargetToAnker_TreeProcs(LastSister_Tree(t.LastSelection), previous);
  TargetToAnker_TreeProcs(t.LastStart, start);
  TargetToAnker_TreeProcs(t.LastSelection, target);

  Remove_FileIO(t.LastSelection, false, true);

  void* stillThere = AnkerToTarget_TreeProcs(t, target);
  // In marked-targets mode the removal may leave the target itself at its place; it then stays
  // selected and its remaining children are unmarked.
  if (State_StimBase.MarkedOnly && TargetAtAnker_TreeProcs(stillThere, target)) {
    t.LastStart = static_cast<TreeNodeHeader*>(Valid(AnkerToTarget_TreeProcs(t, start)));
    t.LastSelection = static_cast<TreeNodeHeader*>(stillThere);
    UnmarkAllChildren_TreeTools(t, stillThere, false);
  } else {
    t.LastStart = static_cast<TreeNodeHeader*>(Valid(AnkerToTarget_TreeProcs(t, start)));
    // Otherwise the selection moves to the sister before the removed target or, without one, to
    // whatever now lies at or before its old place.
    t.LastSelection =
        static_cast<TreeNodeHeader*>(Valid(AnkerToTarget_TreeProcs(t, hadPrevious ? previous : target)));
  }
  t.TracesDeleted = true;
  GetRelatives_TreeTools(t, t.LastSelection);
  UpdateTreeWindow_TreeProcs();
  UpdateParameters_TreeProcs();
  // Every display slot and its grids are erased, since the drawn traces may belong to removed
  // nodes.
  Hook_Erase_Display(true, true);
  RestoreAsyncUpdates_DialogUt(updates);
}

void DeleteIt_TreeProcs() {
  TreeHandle& t = Trees();
  if (!t.DataFile.open) {
    OK_Alert("No open data file!");
    return;
  }
  SetWaitOrWatchCursor_Mouse();
  const ProgramState& s = State_StimBase;
  if (s.Acquiring || s.ProtocolRunning || s.ControlRunning) {
    WriteAlertLine_TermIO("Cannot delete while performing another task such as acquiring! ");
  } else if (s.MarkedOnly ? AllMarkedTargetsAreInTempfile_TreeTools(t) : AllTargetsAreInTempfile_TreeTools(t)) {
    DeleteTarget_TreeProcs();
  } else if (!t.ReadWrite) {
    OK_Alert("Cannot delete: Data file is opend for read-only!");
  } else if (s.GLPMode) {
    OK_Alert("Cannot delete: Data file cannot be modified!");
  } else {
    static constexpr const char* levels[] = {"complete file?", "Group?", "Series?", "Sweep?", "Trace?"};
    char question[256] = "Really delete ";
    if (s.MarkedOnly) {
      Concat_Strings(question, "marked Target and Children? ");
    } else if (t.Level >= 0 && t.Level <= 4) {
      Concat_Strings(question, ConstStringRef(levels[t.Level], 31));
      Concat_Strings(question, LF_Alert);
    }
    // Level 0 asks about the complete file and gets no note about modification.
    if (t.Level != 0) Concat_Strings(question, "Data in file will be modified.");
    if (YesNo_Alert(question, false)) DeleteTarget_TreeProcs();
  }
  SetArrowCursor_Mouse();
}
