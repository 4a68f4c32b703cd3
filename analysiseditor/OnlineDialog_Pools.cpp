/*
 * Keeps two analysis pools and decides which one is the working pool: the master pool
 * (MasterPool/MasterRoot) and the assigned pool of the open data file. A working pool is a set of
 * globals: OnlinePool, OnlineRoot, OnlineMethod and OnlineFunction_OnlineBase, which every switch
 * must keep consistent. Control mode 2 works on the assigned pool; values above 3 count as 1.
 * MasterMethod_OnlineBase remembers the master method's position across switches. A switch looks
 * up the current method by name in the other pool, and going to the assigned pool copies the
 * method in when it is absent. A series names its method through its stimulation's AnalysisName.
 * The graph-window layout is copied from the master root to the assigned root only once.
 */
#include <cstdio>
#include <cstring>

#include "analysis/OnlineBase.h"
#include "analysis/OnlineFill.h"
#include "analysis/OnlineGraphs.h"
#include "analysis/OnlineRun.h"
#include "analysiseditor/OnlineDialog.h"
#include "analysiseditor/OnlineDialogInternal.h"
#include "analysiseditor/OnlineProcs.h"
#include "analysiseditor/OnlineProcsInternal.h"
#include "appenv/Alert.h"
#include "datafiles/FileIO.h"
#include "datafiles/TreeProcs.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogUt.h"
#include "runtime/TermIO.h"
#include "stimulus/Stim.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

// The two analysis pools: the master pool of the analysis file and the
// assigned pool of the open data file, the control mode that chooses the
// working pool, how a series' method reaches the data file, the protocol
// event "Analysis", the graph windows and the engine's automatic limits.

using namespace onlineedit;
using namespace onlinedialog;

namespace {

TreeDescriptor* AssignedTree() { return S().Trees.OnlinePlotTree; }
OnlineRootRecord* AssignedRoot() {
  return static_cast<OnlineRootRecord*>(static_cast<void*>(S().Trees.OnlinePlotRoot));
}
// A file set with its analysis pool is open.
bool AssignedPoolOpen() { return S().Trees.DataFile.open && AssignedTree() != nullptr && AssignedRoot() != nullptr; }

// Folds control values above 3 to 1, so callers only ever see the modes 0 to 3.
uint8_t Mode() { return C().OnlineControl > 3 ? 1 : C().OnlineControl; }

// The method's 1-based position in its pool, or 0 when there is no method.
int32_t Position(MethodRecord* m) { return m != nullptr ? GetEntry_Tree(m) : 0; }

// The method becomes current with its first function.
void MakeCurrent(MethodRecord* m) {
  // The function index and scroll offset are reset together with the function, so the function
  // list starts at the top.
  OnlineMethod_OnlineBase = m;
  OnlineFunction_OnlineBase = FunctionOf(m, 1);
  ActiveFunctionIndex_OnlineBase = 1;
  FunctionScrollOffset_OnlineBase = 0;
}

void UseAssignedPool() {
  OnlinePool_OnlineBase = AssignedTree();
  OnlineRoot_OnlineBase = AssignedRoot();
}

void UseMasterPool() {
  OnlinePool_OnlineBase = MasterPool_OnlineBase;
  OnlineRoot_OnlineBase = MasterRoot_OnlineBase;
}

// A pool that the operations of the editor may rely on: a method with a
// function.
void CompletePool(TreeDescriptor* pool, OnlineRootRecord* root) {
  if (pool == nullptr || root == nullptr) return;
  if (Entries_Tree(root) == 0) {
    auto* m = static_cast<MethodRecord*>(Create_Tree(pool, root));
    FillDefaultMethod_OnlineProcs(root, m);
  }
  MethodRecord* first = MethodOf(root, 1);
  if (first != nullptr && Entries_Tree(first) == 0)
    FillDefaultFunction_OnlineProcs(static_cast<FunctionRecord*>(Create_Tree(pool, first)), 7);
}

// Bit g of the window's set means that graph g is shown in this window. A cleared bit removes a
// graph only when it was in this window. A set bit moves the graph in, and marks the other window
// changed too when the graph came from there. Example: set 0b101 for window 1 while graph 2 is in
// window 2 moves graph 2 to window 1 and marks both windows.
void DoSetGraphWin(int32_t window, int32_t clickedBox) {
  OnlineRootRecord* root = OnlineRoot_OnlineBase;
  if (root == nullptr) return;
  const uint16_t set = GraphWinSet[window - 1];
  const uint8_t other = window == 1 ? Window2_OnlineBase : Window1_OnlineBase;
  for (int32_t g = 0; g < GraphCount_OnlineBase; ++g) {
    const bool bit = (set >> g) & 1u;
    uint8_t& entry = root->GraphWindow[g];
    if (!bit && entry == window) {
      entry = NoWindow_OnlineBase;
      MarkAsChanged_OnlineGraphs(window);
    } else if (bit && entry != window) {
      if (entry == other) MarkAsChanged_OnlineGraphs(other);
      MarkAsChanged_OnlineGraphs(window);
      entry = uint8_t(window);
    }
  }
  // A clicked box whose graph is now in some window becomes the online graph.
  if (clickedBox >= 0 && clickedBox < GraphCount_OnlineBase && root->GraphWindow[clickedBox] != NoWindow_OnlineBase)
    DoSetOnlineGraph_OnlineProcs(clickedBox);
  // Records that the root has a layout, which CopyWinNrToAssignedPool checks before copying over
  // it.
  root->GraphWindowSet = true;
}

int32_t ClickedBox(int32_t item) {
  const DialogItem* it = Item(item);
  // Gives the last toggled box only while this item is the dialog's active item; otherwise gives
  // -1, so calls from elsewhere select no graph.
  return it != nullptr && GetActiveItem_ModDialog(D()) == item ? it->specific.check.lastToggled : -1;
}

// The inverse of DoSetGraphWin: builds the bit set from the root. With no root it gives 0.
void UpdateGraphWin(int32_t window) {
  uint16_t set = 0;
  if (OnlineRoot_OnlineBase != nullptr) {
    for (int32_t g = 0; g < GraphCount_OnlineBase; ++g)
      if (OnlineRoot_OnlineBase->GraphWindow[g] == window) set = uint16_t(set | (1u << g));
  }
  GraphWinSet[window - 1] = set;
}

void Highlight(int32_t item, int32_t box) {
  if (DialogItem* it = Item(item)) {
    it->markFirst = int16_t(box);
    it->markLast = int16_t(box);
  }
}

// Leaves Fixed scalings and unchanged values alone. The item is not redrawn while the display is
// printed or copied.
void SetScaleLimit(int32_t graph, double value, bool isX, bool maximum) {
  MethodRecord* m = OnlineMethod_OnlineBase;
  if (m == nullptr || graph < 0 || graph >= GraphCount_OnlineBase) return;
  ScalingRecord& s = isX ? m->Graphs[graph].XScaling : m->Graphs[graph].YScaling;
  if (s.ScaleMode == Fixed_OnlineBase) return;
  double& limit = maximum ? s.Max : s.Min;
  if (limit == value) return;
  limit = value;
  if (S().PrintingDisplay || S().CopyingDisplay) return;
  Redraw(isX ? (maximum ? XMax_OnlineFill : XMin_OnlineFill) : (maximum ? YMax_OnlineFill : YMin_OnlineFill));
}

// Another method of the working pool than self has the name.
bool OtherHasName(ConstStringRef name, MethodRecord* self) {
  return !NameIsUnique_OnlineProcs(name, OnlineRoot_OnlineBase, self);
}

// A duplicate's name is its original's followed by "_" and one or two
// digits; only such a number is taken off, so that "Ramp_ab" or "X_Y" stay
// whole and their duplicates are "Ramp_ab_1" and "X_Y_1". TRUE when the name
// carried a number.
bool StripDuplicateNumber(char (&name)[32]) {
  const int32_t length = Length_Strings(ConstStringRef(name));
  const auto digit = [&](int32_t i) { return name[i] >= '0' && name[i] <= '9'; };
  // The number part is one or two digits. For example, "Ramp_12": with one digit, name[5] is '1'
  // rather than '_'; with two, name[4] is '_' and "12" are digits, so "Ramp" is left.
  for (int32_t digits = 1; digits <= 2; ++digits) {
    const int32_t at = length - digits - 1;
    if (at < 0 || name[at] != '_') continue;
    bool allDigits = true;
    for (int32_t i = at + 1; i < length; ++i) allDigits = allDigits && digit(i);
    // An underscore followed by non-digits ends the search at once, so "Ramp_ab" is not checked
    // again with a different length.
    if (!allDigits) return false;
    name[at] = '\0';
    return true;
  }
  return false;
}

}  // namespace

namespace onlinedialog {

// Makes sure the working pool has a current method, creating a default one when the root is empty.
// It also makes sure the method has a function and that the current function belongs to it;
// otherwise it makes the method current from its first function.
void CheckMethodExists() {
  TreeDescriptor* pool = OnlinePool_OnlineBase;
  OnlineRootRecord* root = OnlineRoot_OnlineBase;
  if (pool == nullptr || root == nullptr) return;
  if (OnlineMethod_OnlineBase == nullptr) {
    MethodRecord* first = MethodOf(root, 1);
    if (first == nullptr) {
      first = static_cast<MethodRecord*>(Create_Tree(pool, root));
      FillDefaultMethod_OnlineProcs(root, first);
    }
    OnlineMethod_OnlineBase = first;
  }
  MethodRecord* m = OnlineMethod_OnlineBase;
  if (m == nullptr) return;
  if (Entries_Tree(m) == 0)
    FillDefaultFunction_OnlineProcs(static_cast<FunctionRecord*>(Create_Tree(pool, m)), 7);
  if (OnlineFunction_OnlineBase == nullptr || GetParent_Tree(OnlineFunction_OnlineBase) != m) MakeCurrent(m);
}

void EnableOnlineControlItems() {
  // Only mode 2 shows Assign, Duplicate and Copy-to-pool; every other mode shows Load, Save, Merge
  // and Delete instead.
  const bool assigned = C().OnlineControl == 2;
  for (int32_t item : {Assign_OnlineFill, Duplicate_OnlineFill, CopyToPool_OnlineFill}) HideShow_OnlineFill(item, assigned);
  for (int32_t item : {Load_OnlineFill, Save_OnlineFill, Merge_OnlineFill, Delete_OnlineFill})
    HideShow_OnlineFill(item, !assigned);
  SetItemText(OABack_OnlineFill, assigned ? "Analysis Methods:  Assigned Pool" : "Analysis Methods:  Analysis Pool");
}

// Keeps position inside a three-row window of the method list. Example: offset 0 and position 5
// gives offset 2 and index 3. Position 2 with offset 2 moves back to offset 0 and index 2.
void ActivateAnalysis(int32_t position, bool force) {
  int32_t offset = MethodScrollOffset_OnlineBase;
  if (position <= offset) offset = position - 2;
  if (position - offset > 3) offset = position - 3;
  if (offset < 0) offset = 0;
  const int32_t index = position - offset;
  const bool changed = offset != MethodScrollOffset_OnlineBase || index != ActiveMethodIndex_OnlineBase;
  MethodScrollOffset_OnlineBase = offset;
  ActiveMethodIndex_OnlineBase = index;
  // The list is rebuilt only when forced or when the offset or index changed.
  if (force || changed) SetOnline_OnlineProcs();
}

// Copies the master layout only into an assigned root that has none yet, and only from a master
// root that has one. TRUE when it copied.
bool CopyWinNrToAssignedPool() {
  OnlineRootRecord* assigned = AssignedRoot();
  OnlineRootRecord* master = MasterRoot_OnlineBase;
  if (assigned == nullptr || assigned->GraphWindowSet || master == nullptr || !master->GraphWindowSet) return false;
  std::memcpy(assigned->GraphWindow, master->GraphWindow, sizeof assigned->GraphWindow);
  assigned->GraphWindowSet = true;
  return true;
}

// Deletes only when the pool holds exactly one method and no stimulation names it. The current
// pointers are cleared first when that method is current, so they never point at a deleted record.
bool DeleteFirstUnassignedMethod(TreeDescriptor* pool, OnlineRootRecord* root) {
  if (root == nullptr || Entries_Tree(root) != 1) return false;
  MethodRecord* m = MethodOf(root, 1);
  StimulationRecord* stim = nullptr;
  if (MethodInStimTree_OnlineDialog(ConstStringRef(m->Name), stim)) return false;
  if (m == OnlineMethod_OnlineBase) {
    OnlineMethod_OnlineBase = nullptr;
    OnlineFunction_OnlineBase = nullptr;
  }
  void* record = m;
  Delete_Tree(pool, record);
  return true;
}

// Takes the current pool as the master, so it must run while the master pool is the working pool.
// In mode 2 with an open data file it then switches to the assigned pool.
void InitializeOnlineControl() {
  MasterPool_OnlineBase = OnlinePool_OnlineBase;
  MasterRoot_OnlineBase = OnlineRoot_OnlineBase;
  MasterMethod_OnlineBase = Position(OnlineMethod_OnlineBase);
  if (C().OnlineControl == 2 && AssignedPoolOpen()) {
    UseAssignedPool();
    MakeCurrent(MethodOf(OnlineRoot_OnlineBase, 1));
    CopyWinNrToAssignedPool();
  }
  // Folded after the mode-2 test above, so a stored value above 3 never selects the assigned pool
  // here.
  if (C().OnlineControl > 3) C().OnlineControl = 1;
  CheckMethodExists();
  EnableOnlineControlItems();
  if (OnlineMethod_OnlineBase != nullptr) ActivateAnalysis(Position(OnlineMethod_OnlineBase), true);
}

void SetOnlineControl() {
  // Mode changes are refused while Operating() is true; otherwise the selector value goes through
  // the full switch.
  if (Operating()) return;
  SwitchOnlineControl_OnlineDialog(ControlValue);
}

void UpdateOnlineControl() { ControlValue = Mode(); }

// Writes the current method's name into the selected stimulation's AnalysisName and refreshes the
// replay.
void DoAssign() {
  MethodRecord* m = OnlineMethod_OnlineBase;
  if (m == nullptr) return;
  auto* stim = static_cast<StimulationRecord*>(static_cast<void*>(S().Trees.Stimulation));
  if (S().Trees.Series == nullptr || stim == nullptr) {
    OK_Alert("Assign failed: no Series is selected in the tree.");
    return;
  }
  Assign_Strings(StringRef(stim->AnalysisName), ConstStringRef(m->Name));
  Hook_UpdateReplay_PgfDialog(true);
}

void DoDuplicate() {
  MethodRecord* m = OnlineMethod_OnlineBase;
  if (m == nullptr) return;
  auto* stim = static_cast<StimulationRecord*>(static_cast<void*>(S().Trees.Stimulation));
  if (S().Trees.Series == nullptr || stim == nullptr) {
    OK_Alert("Duplicate failed: no Series is selected in the tree.");
    return;
  }
  // base is cut at 28 characters, so "_" and up to two digits still fit in 32 with the terminator.
  char base[32] = "";
  Assign_Strings(StringRef(base), ConstStringRef(m->Name));
  const bool numbered = StripDuplicateNumber(base);
  base[28] = '\0';
  Concat_Strings(StringRef(base), "_");
  // For a name that already carries a number: when the series already names this method and no
  // other method shares the name, nothing is done. When the series has no method, the name is
  // assigned without copying. Example: "Ramp_2" on a series with no method is just assigned.
  if (numbered) {
    const ConstStringRef assigned(stim->AnalysisName);
    const bool empty = Length_Strings(assigned) == 0;
    if (!empty && EqualCap_Strings(assigned, ConstStringRef(m->Name)) && !OtherHasName(ConstStringRef(m->Name), m)) {
      OK_Alert("Duplicate: this method is already assigned to the selected series.");
      return;
    }
    if (empty && !OtherHasName(ConstStringRef(m->Name), m)) {
      Assign_Strings(StringRef(stim->AnalysisName), ConstStringRef(m->Name));
      Hook_UpdateReplay_PgfDialog(true);
      return;
    }
  }
  char candidate[32] = "";
  bool found = false;
  // Tries base_1 to base_99 and takes the first name no method of the working pool has. Example:
  // "Ramp_2", which was stripped to "Ramp_", first tries "Ramp_1".
  for (int32_t n = 1; n <= 99 && !found; ++n) {
    std::snprintf(candidate, sizeof candidate, "%s%d", base, int(n));
    found = NameIsUnique_OnlineProcs(ConstStringRef(candidate), OnlineRoot_OnlineBase, nullptr);
  }
  if (!found) {
    OK_Alert("Duplicate failed: could not generate new name.");
    return;
  }
  // The copy goes to the end of the pool, becomes current under the new name and is assigned to
  // the series.
  const int32_t position = MethodCount() + 1;
  if (!Copy_Tree(OnlinePool_OnlineBase, m, OnlineRoot_OnlineBase, position)) {
    OK_Alert("Duplicate failed: method could not be copied.");
    return;
  }
  MethodRecord* copy = MethodOf(OnlineRoot_OnlineBase, position);
  Assign_Strings(StringRef(copy->Name), ConstStringRef(candidate));
  MakeCurrent(copy);
  Assign_Strings(StringRef(stim->AnalysisName), ConstStringRef(candidate));
  ActivateAnalysis(position, false);
  Hook_UpdateReplay_PgfDialog(true);
}

// Asks for a name until it is free in the master pool, or until the user replaces or cancels. Each
// round starts again from the method's own name.
void DoCopyToPool() {
  MethodRecord* m = OnlineMethod_OnlineBase;
  if (m == nullptr || MasterPool_OnlineBase == nullptr || MasterRoot_OnlineBase == nullptr) return;
  char name[32] = "";
  int32_t target = 0;
  for (;;) {
    Assign_Strings(StringRef(name), ConstStringRef(m->Name));
    if (!EditString_Alert("Name of new analysis method:", StringRef(name))) return;
    Trim_Strings(StringRef(name), ' ');
    MethodRecord* existing = nullptr;
    int32_t index = 0;
    NameToMethod_OnlineDialog(ConstStringRef(name), MasterRoot_OnlineBase, existing, index);
    if (existing == nullptr) {
      target = Entries_Tree(MasterRoot_OnlineBase) + 1;
      break;
    }
    char message[80] = "Method \"";
    Concat_Strings(StringRef(message), ConstStringRef(name));
    Concat_Strings(StringRef(message), "\" already exists in pool:");
    const int32_t answer = Choice_Alert(ConstStringRef(message), "Cancel", "Replace", "New Name", 3);
    // Replace deletes the existing method and puts the copy at its index; New Name asks again;
    // Cancel, or any other answer, stops.
    if (answer == 2) {
      void* record = existing;
      Delete_Tree(MasterPool_OnlineBase, record);
      target = index;
      break;
    }
    if (answer != 3) return;
  }
  if (!Copy_Tree(MasterPool_OnlineBase, m, MasterRoot_OnlineBase, target)) {
    OK_Alert("\"CopyToPool\" failed: method could not be copied.");
    return;
  }
  Assign_Strings(StringRef(MethodOf(MasterRoot_OnlineBase, target)->Name), ConstStringRef(name));
  // Marks the master pool as changed, so it counts as modified.
  S().OnlineModified = true;
}

void SetGraphWin1() { DoSetGraphWin(1, ClickedBox(GraphWin1_OnlineFill)); }

void SetGraphWin2() {
  // Window 2 is only set while MultiChannels is below 2.
  if (C().MultiChannels < 2) DoSetGraphWin(2, ClickedBox(GraphWin2_OnlineFill));
}

void SetGraphWin() {
  // A click on the label row selects that graph without changing any window.
  const int32_t box = ClickedBox(GraphsLabel_OnlineFill);
  // The label row has no state of its own.
  GraphsLabelSet = 0;
  if (box >= 0) DoSetOnlineGraph_OnlineProcs(box);
}

void UpdateGraphWin1() { UpdateGraphWin(1); }
void UpdateGraphWin2() { UpdateGraphWin(2); }

void InstallPoolHooks() { Hook_ResetOnlineControl_OnlineDialog = ResetOnlineControl_OnlineDialog; }

}  // namespace onlinedialog

// ---------------------------------------------------------------------------
// The control mode.

void SwitchOnlineControl_OnlineDialog(uint8_t mode) {
  // Switching to the current value does nothing. Switches among 0, 1 and 3 only change the mode
  // and redraw the selector. Switches into or out of 2 exchange the working pool and rebuild the
  // whole dialog.
  if (mode == C().OnlineControl) return;
  if (mode > 3) mode = 1;
  bool full = false;
  if (mode == 2) {
    // Entering mode 2 needs an open assigned pool. The master method's position is remembered. The
    // method with the same name in the assigned pool becomes current; if none exists, a single
    // unused method is dropped and the master method is copied to the end. If that copy fails, the
    // first method is used.
    if (Mode() != 2) {
      if (!AssignedPoolOpen()) {
        OK_Alert("OnlineControl: cannot switch - target is NIL");
        Redraw(OnlineControl_OnlineFill);
        return;
      }
      MethodRecord* master = OnlineMethod_OnlineBase;
      MasterMethod_OnlineBase = Position(master);
      MethodRecord* found = nullptr;
      int32_t index = 0;
      if (master != nullptr) NameToMethod_OnlineDialog(ConstStringRef(master->Name), AssignedRoot(), found, index);
      UseAssignedPool();
      if (found != nullptr) {
        MakeCurrent(found);
      } else {
        OnlineMethod_OnlineBase = nullptr;
        OnlineFunction_OnlineBase = nullptr;
        DeleteFirstUnassignedMethod(AssignedTree(), AssignedRoot());
        const int32_t position = Entries_Tree(AssignedRoot()) + 1;
        if (master != nullptr && Copy_Tree(AssignedTree(), master, AssignedRoot(), position)) {
          MakeCurrent(MethodOf(AssignedRoot(), position));
        } else {
          if (master != nullptr) WriteAlertLine_TermIO("Method failed to be copied to data tree.");
          MakeCurrent(MethodOf(AssignedRoot(), 1));
        }
      }
      full = true;
      if (CopyWinNrToAssignedPool()) full = true;
    }
  } else if (Mode() == 2) {
    if (MasterPool_OnlineBase == nullptr || MasterRoot_OnlineBase == nullptr) {
      OK_Alert("OnlineControl: cannot switch - target is NIL");
      Redraw(OnlineControl_OnlineFill);
      return;
    }
    MethodRecord* assigned = OnlineMethod_OnlineBase;
    MasterMethod_OnlineBase = Position(assigned);
    MethodRecord* found = nullptr;
    int32_t index = 0;
    if (assigned != nullptr)
      NameToMethod_OnlineDialog(ConstStringRef(assigned->Name), MasterRoot_OnlineBase, found, index);
    UseMasterPool();
    MakeCurrent(found != nullptr ? found : MethodOf(MasterRoot_OnlineBase, MasterMethod_OnlineBase));
    full = true;
  }
  // The mode is stored only after the pool exchange has succeeded, so an alert above leaves the
  // mode unchanged.
  CheckMethodExists();
  C().OnlineControl = mode;
  EnableOnlineControlItems();
  if (OnlineMethod_OnlineBase != nullptr) ActivateAnalysis(Position(OnlineMethod_OnlineBase), full);
  if (full) {
    if (IsOpen()) DoUpdate_ModDialog(D(), true);
  } else {
    Redraw(OnlineControl_OnlineFill);
  }
}

// Installed as a hook. An open assigned pool is always completed first. The working pool is
// re-pointed only in mode 2: to the assigned pool's first method, or, when no data file is open,
// to the master method at the remembered position or the first one.
void ResetOnlineControl_OnlineDialog() {
  const bool open = AssignedPoolOpen();
  if (open) CompletePool(AssignedTree(), AssignedRoot());
  if (Mode() != 2) return;
  if (open) {
    UseAssignedPool();
    MakeCurrent(MethodOf(OnlineRoot_OnlineBase, 1));
    CopyWinNrToAssignedPool();
  } else {
    UseMasterPool();
    MethodRecord* m = MethodOf(OnlineRoot_OnlineBase, MasterMethod_OnlineBase);
    MakeCurrent(m != nullptr ? m : MethodOf(OnlineRoot_OnlineBase, 1));
  }
  if (OnlineMethod_OnlineBase != nullptr) {
    ActivateAnalysis(Position(OnlineMethod_OnlineBase), true);
  } else {
    onlinedialog::CheckMethodExists();
  }
}

// Deletes every method that no stimulation names. It walks backward, so deleting a method does not
// move the methods not yet visited.
void CleanAssignedPool_OnlineDialog() {
  TreeDescriptor* pool = AssignedTree();
  OnlineRootRecord* root = AssignedRoot();
  if (pool == nullptr || root == nullptr || Entries_Tree(root) == 0) return;
  bool deleted = false;
  for (int32_t n = Entries_Tree(root); n >= 1; --n) {
    MethodRecord* m = MethodOf(root, n);
    StimulationRecord* stim = nullptr;
    if (MethodInStimTree_OnlineDialog(ConstStringRef(m->Name), stim)) continue;
    if (m == OnlineMethod_OnlineBase) {
      OnlineMethod_OnlineBase = nullptr;
      OnlineFunction_OnlineBase = nullptr;
    }
    void* record = m;
    Delete_Tree(pool, record);
    deleted = true;
  }
  // The position is taken before CheckMethodExists; when the current method was deleted, 0 becomes
  // 1.
  int32_t position = Position(OnlineMethod_OnlineBase);
  if (position == 0) position = 1;
  CheckMethodExists();
  ActivateAnalysis(position, deleted);
}

// ---------------------------------------------------------------------------
// The method of a series.

bool CopyOnlinePlot_OnlineDialog(StringRef name) {
  const uint8_t mode = C().OnlineControl;
  if (mode > 2) return true;
  if (!AssignedPoolOpen()) return true;
  MethodRecord* method = nullptr;
  if (mode == 0 || Length_Strings(ConstStringRef(name)) == 0) {
    method = OnlineMethod_OnlineBase;
  } else {
    int32_t index = 0;
    NameToMethod_OnlineDialog(ConstStringRef(name), MasterRoot_OnlineBase, method, index);
  }
  bool deleted = false;
  if (method != nullptr) {
    MethodRecord* there = nullptr;
    int32_t index = 0;
    NameToMethod_OnlineDialog(ConstStringRef(method->Name), AssignedRoot(), there, index);
    if (there == nullptr) {
      deleted = DeleteFirstUnassignedMethod(AssignedTree(), AssignedRoot());
      if (!Copy_Tree(AssignedTree(), method, AssignedRoot(), Entries_Tree(AssignedRoot()) + 1)) return false;
    }
    // When the stored name differs from the method's name by EqualCap_Strings, the series' name is
    // rewritten from the method and the replay is refreshed.
    if (!EqualCap_Strings(ConstStringRef(name), ConstStringRef(method->Name))) {
      Assign_Strings(name, ConstStringRef(method->Name));
      Hook_UpdateReplay_PgfDialog(true);
    }
  } else {
    char line[120] = "Creating Analysis-Plot failed: Analysis method \"";
    Concat_Strings(StringRef(line), ConstStringRef(name));
    Concat_Strings(StringRef(line), "\" not found");
    WriteAlertLine_TermIO(ConstStringRef(line));
  }
  CopyWinNrToAssignedPool();
  // In mode 2 a deleted placeholder may have been the current method, so the first method becomes
  // current again and the list is rebuilt.
  if (deleted && mode == 2) {
    if (OnlineMethod_OnlineBase == nullptr) MakeCurrent(MethodOf(OnlineRoot_OnlineBase, 1));
    SetOnline_OnlineProcs();
  }
  return true;
}

// ---------------------------------------------------------------------------
// Finding methods.

void NameToMethod_OnlineDialog(ConstStringRef name, OnlineRootRecord* root, MethodRecord*& method, int32_t& index) {
  method = nullptr;
  index = 0;
  if (Length_Strings(name) == 0 || root == nullptr) return;
  for (int32_t n = 1; n <= Entries_Tree(root); ++n) {
    MethodRecord* m = MethodOf(root, n);
    if (EqualCap_Strings(ConstStringRef(m->Name), name)) {
      method = m;
      index = n;
      return;
    }
  }
}

bool AnalysisFound_OnlineDialog(ConstStringRef name) {
  MethodRecord* m = nullptr;
  int32_t index = 0;
  NameToMethod_OnlineDialog(name, OnlineRoot_OnlineBase, m, index);
  return index > 0;
}

// TRUE at once when the current method already has the name. Otherwise it scrolls to the found
// method; a name not found gives FALSE.
bool SelectAnalysis_OnlineDialog(ConstStringRef name) {
  if (Length_Strings(name) == 0 || OnlineMethod_OnlineBase == nullptr) return false;
  if (EqualCap_Strings(ConstStringRef(OnlineMethod_OnlineBase->Name), name)) return true;
  MethodRecord* m = nullptr;
  int32_t index = 0;
  NameToMethod_OnlineDialog(name, OnlineRoot_OnlineBase, m, index);
  if (m == nullptr) return false;
  ActivateAnalysis(index, false);
  return true;
}

// Searches only the stimulations directly under StimRoot, and gives the first one whose
// AnalysisName matches.
bool MethodInStimTree_OnlineDialog(ConstStringRef name, StimulationRecord*& stimulation) {
  stimulation = nullptr;
  void* root = S().Trees.StimRoot;
  if (root == nullptr || Length_Strings(name) == 0) return false;
  for (int32_t n = 1; n <= Entries_Tree(root); ++n) {
    auto* s = static_cast<StimulationRecord*>(Get_Tree(root, n));
    if (s != nullptr && EqualCap_Strings(ConstStringRef(s->AnalysisName), name)) {
      stimulation = s;
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------
// The protocol event, the graph selectors and the engine's limits.

void ExecuteEvent_OnlineDialog(ConstStringRef name, uint8_t select, uint8_t clear, bool setWindows, uint16_t window1,
                               uint16_t window2) {
  if (OnlinePool_OnlineBase == nullptr) return;
  switch (select) {
    case 1:
      if (SelectAnalysis_OnlineDialog(name)) SwitchOnlineControl_OnlineDialog(0);
      break;
    case 2: SwitchOnlineControl_OnlineDialog(0); break;
    case 3: SwitchOnlineControl_OnlineDialog(1); break;
    case 4: SwitchOnlineControl_OnlineDialog(2); break;
    case 5: SwitchOnlineControl_OnlineDialog(3); break;
    default: break;
  }
  if (clear == 1) {
    ClearGraphs_OnlineRun();
  } else if (clear > 1) {
    ClearGraph_OnlineRun(clear - 2);
  }
  // Window sets are applied only while MultiChannels is below 2, and both windows are applied with
  // no clicked box.
  if (setWindows && C().MultiChannels < 2) {
    GraphWinSet[0] = window1;
    GraphWinSet[1] = window2;
    DoSetGraphWin(1, -1);
    DoSetGraphWin(2, -1);
    Redraw(GraphWin1_OnlineFill);
    Redraw(GraphWin2_OnlineFill);
  }
}

// The label row marks the active graph. Both window rows are cleared, then the row holding the
// graph is marked when the graph is active. Any window value other than Window2 marks row 1.
void UpdateActiveGraph_OnlineDialog() {
  const int32_t g = ActiveGraphIndex_OnlineBase;
  Highlight(GraphsLabel_OnlineFill, g);
  Highlight(GraphWin1_OnlineFill, -1);
  Highlight(GraphWin2_OnlineFill, -1);
  if (OnlineRoot_OnlineBase != nullptr && g >= 0 && g < GraphCount_OnlineBase && GraphActive_OnlineGraphs(g)) {
    const uint8_t w = OnlineRoot_OnlineBase->GraphWindow[g];
    Highlight(w == Window2_OnlineBase ? GraphWin2_OnlineFill : GraphWin1_OnlineFill, g);
  }
  for (int32_t item : {GrSave_OnlineFill, GraphsLabel_OnlineFill, GraphWin2_OnlineFill, GraphWin1_OnlineFill})
    Redraw(item);
}

void SetMinValue_OnlineDialog(int32_t graph, double value, bool isX) { SetScaleLimit(graph, value, isX, false); }

void SetMaxValue_OnlineDialog(int32_t graph, double value, bool isX) { SetScaleLimit(graph, value, isX, true); }
