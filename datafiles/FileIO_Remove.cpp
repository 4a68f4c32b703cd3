/*
 * Removes records from the data tree of the open set, level by level from root (0) down to trace
 * (4), always working upward from the leaves. Each removal deletes its traces first, then any
 * sweep, series or group left empty. A removed series takes its amplifier states and its method
 * text with it, and any stimulation record no other series uses. Remove_FileIO is the entry point:
 * it finds the target's ancestors, runs the matching removal, drops trailing unstored records of
 * the last group, repairs the selection and then resets or stores the tree files.
 */
#include "datafiles/FileIO.h"
#include "datafiles/FileIOInternal.h"

#include "datafiles/AmplTree.h"
#include "datafiles/DataFile.h"
#include "datafiles/Pulsed.h"
#include "datafiles/TempBuffer.h"
#include "datafiles/TreeProcs.h"
#include "storage/Setup.h"
#include "storage/Tree.h"
#include "storage/TreeFiles.h"

// Removing records from the data tree of the open set, bottom-up: traces
// first, then every parent left empty, with the stimulation record, the
// method text and the amplifier states of a removed series.

void* CommentSeries_FileIO = nullptr;

namespace {

TreeHandle& Set() { return OpenSet_FileIO(); }

SeriesRecord* AsSeries(void* record) { return static_cast<SeriesRecord*>(record); }
SweepRecord* AsSweep(void* record) { return static_cast<SweepRecord*>(record); }

// Looks up the sweep's stimulation record by the sweep's StimCount, so it returns null for a null
// sweep or when no stimulation tree is loaded.
void* StimulationOf(void* sweep) {
  const TreeHandle& h = Set();
  if (sweep == nullptr || h.StimRoot == nullptr) return nullptr;
  return Get_Tree(h.StimRoot, AsSweep(sweep)->StimCount);
}

// Every series of the data tree, in order.
template <typename Proc>
void ForEachSeries(Proc proc) {
  void* root = Set().DataRoot;
  for (int32_t g = 1; g <= Entries_Tree(root); ++g) {
    void* group = Get_Tree(root, g);
    for (int32_t s = 1; s <= Entries_Tree(group); ++s) proc(Get_Tree(group, s));
  }
}

// After a series went, its stimulation record and method text go too and the
// numbers above them follow. A number some other series still uses keeps its
// record and every number stays: two series may share one (merged sets, or a
// protocol repeating a sequence), and removing one must not take the other's.
void ForgetStimulationAndMethod(int32_t tag, void*& stimulation) {
  TreeHandle& h = Set();
  // Tags below 1 name no method text. When tag 3 goes and no series still uses it, a series tagged
  // 5 becomes 4, keeping tags dense.
  if (tag >= 1) {
    bool named = false;
    ForEachSeries([&](void* s) { named = named || AsSeries(s)->MethodTag == tag; });
    if (!named) {
      ForEachSeries([&](void* s) {
        if (AsSeries(s)->MethodTag > tag) --AsSeries(s)->MethodTag;
      });
      Hook_Delete_MethodProcs(tag);
    }
  }
  if (stimulation != nullptr) {
    // The record's position in the stimulation tree is the number sweeps store in StimCount; for
    // example removing entry 2 turns every StimCount 3 into 2.
    const int32_t entry = GetEntry_Tree(stimulation);
    bool named = false;
    ForEachSeries([&](void* s) {
      for (int32_t w = 1; w <= Entries_Tree(s); ++w) named = named || AsSweep(Get_Tree(s, w))->StimCount == entry;
    });
    if (!named) {
      ForEachSeries([&](void* s) {
        for (int32_t w = 1; w <= Entries_Tree(s); ++w) {
          SweepRecord* sweep = AsSweep(Get_Tree(s, w));
          if (sweep->StimCount > entry) --sweep->StimCount;
        }
      });
      Delete_Tree(h.StimTree, stimulation);
    }
    // Nulled in every case, so a caller never reuses a record that may have just been deleted.
    stimulation = nullptr;
  }
}

void CheckRefSeries(void* series) {
  TreeHandle& h = Set();
  if (h.RefSeries == series) h.RefSeries = nullptr;
}

void DeleteSweepIfEmpty(void* root, void* group, void*& series, void*& sweep) {
  if (root == nullptr || group == nullptr || series == nullptr || sweep == nullptr) return;
  // A sweep that still holds traces, for example unmarked ones kept by a marked-only removal,
  // stays in place.
  if (Entries_Tree(sweep) == 0) Delete_Tree(Set().DataTree, sweep);
}

void DeleteSeriesIfEmpty(void* root, void* group, void*& series, void*& stimulation) {
  if (root == nullptr || group == nullptr || series == nullptr || Entries_Tree(series) > 0) return;
  TreeHandle& h = Set();
  const int32_t tag = AsSeries(series)->MethodTag;
  // The series leaves the tree before the numbers are looked at, so that it
  // does not count as a series still naming them.
  DeleteSeries_AmplTree(series);
  // The comment series and reference series point at this record and would dangle once it is
  // deleted.
  if (series == CommentSeries_FileIO) CommentSeries_FileIO = nullptr;
  CheckRefSeries(series);
  Delete_Tree(h.DataTree, series);
  if (stimulation != nullptr || tag >= 1) ForgetStimulationAndMethod(tag, stimulation);
  // Once nothing stored is left, writing starts again at the start of the data file.
  if (PulsedTreeIsEmpty_FileIO()) h.WritePosition = StartPosition_DataFile(h.DataFile);
}

bool RemoveSeries(void* root, void*& group, void*& series, bool keepGroup);

void DeleteGroupIfEmpty(void* root, void*& group) {
  Clear_TempBuffer();
  // The only group of the root is never deleted, so the tree always keeps at least one group.
  if (root == nullptr || group == nullptr || Entries_Tree(root) <= 1) return;
  // A lone unstored series does not keep its group alive. It is removed with keepGroup set so that
  // this function is not re-entered.
  if (Entries_Tree(group) == 1 && !GetStore_Tree(Get_Tree(group, 1))) {
    void* series = Get_Tree(group, 1);
    RemoveSeries(root, group, series, true);
  }
  if (Entries_Tree(group) == 0) Delete_Tree(Set().DataTree, group);
}

void AdvanceCursor() {
  // Called once per trace, so long removals show the wait cursor. A cursor shape of 0 is left as
  // it is.
  if (Hook_GetCursorShape_Mouse() != 0) Hook_SetWaitOrWatchCursor_Mouse();
}

bool RemoveTrace(void* root, void*& group, void*& series, void*& sweep, void*& trace, void*& stimulation,
                 bool keepGroup) {
  if (root == nullptr || group == nullptr || series == nullptr || sweep == nullptr || trace == nullptr) return false;
  AdvanceCursor();
  // In marked-only mode an unmarked trace is skipped, and that still counts as success so the
  // caller's loop goes on.
  if (State_StimBase.MarkedOnly && !GetMark_Tree(trace)) return true;
  DeallocateTrace_DataFile(static_cast<TraceRecord*>(trace));
  Delete_Tree(Set().DataTree, trace);
  DeleteSweepIfEmpty(root, group, series, sweep);
  DeleteSeriesIfEmpty(root, group, series, stimulation);
  // Callers that remove many traces pass keepGroup so the group is checked once at the end, not
  // after every trace.
  if (!keepGroup) DeleteGroupIfEmpty(root, group);
  return true;
}

bool RemoveSeries(void* root, void*& group, void*& series, bool keepGroup) {
  if (root == nullptr || group == nullptr || series == nullptr) return false;
  // The whole series is assumed to use its first sweep's stimulation record.
  void* stimulation = StimulationOf(Get_Tree(series, 1));
  // Walking from the last child down keeps lower indices valid while children are deleted. The
  // loop stops once the series reference has become null.
  for (int32_t i = Entries_Tree(series); i >= 1 && series != nullptr; --i) {
    void* sweep = Get_Tree(series, i);
    if (!RemoveSweep_FileIO(root, group, series, sweep, stimulation, true)) return false;
  }
  DeleteSeriesIfEmpty(root, group, series, stimulation);
  if (!keepGroup) DeleteGroupIfEmpty(root, group);
  return true;
}

bool RemoveGroup(void* root, void*& group) {
  for (int32_t i = Entries_Tree(group); i >= 1 && group != nullptr; --i) {
    void* series = Get_Tree(group, i);
    if (!RemoveSeries(root, group, series, false)) return false;
  }
  DeleteGroupIfEmpty(root, group);
  return true;
}

bool RemoveRoot(void* root) {
  TreeHandle& h = Set();
  for (int32_t i = Entries_Tree(root); i >= 1; --i) {
    void* group = Get_Tree(root, i);
    if (!RemoveGroup(root, group)) return false;
  }
  // The root keeps at least one group, so the selection moves to whatever group is now first.
  h.LastStart = static_cast<TreeNodeHeader*>(Get_Tree(root, 1));
  h.LastSelection = h.LastStart;
  return true;
}

bool IsSelection(void* record) {
  const TreeHandle& h = Set();
  return record != nullptr && (record == h.LastStart || record == h.LastSelection);
}

}  // namespace

bool PulsedTreeIsEmpty_FileIO() {
  void* root = Set().DataRoot;
  const int32_t groups = Entries_Tree(root);
  // The tree counts as empty when it has no groups, or a single group with fewer than two series
  // whose first series is missing or unstored.
  if (groups == 0) return true;
  if (groups > 1) return false;
  void* group = Get_Tree(root, 1);
  void* first = Get_Tree(group, 1);
  return Entries_Tree(group) < 2 && (first == nullptr || !GetStore_Tree(first));
}

bool RemoveSweep_FileIO(void* root, void*& group, void*& series, void*& sweep, void*& stimulation, bool keepGroup) {
  if (root == nullptr || group == nullptr || series == nullptr || sweep == nullptr) return false;
  for (int32_t i = Entries_Tree(sweep); i >= 1 && sweep != nullptr; --i) {
    void* trace = Get_Tree(sweep, i);
    if (!RemoveTrace(root, group, series, sweep, trace, stimulation, true)) return false;
  }
  DeleteSweepIfEmpty(root, group, series, sweep);
  DeleteSeriesIfEmpty(root, group, series, stimulation);
  if (!keepGroup) DeleteGroupIfEmpty(root, group);
  return true;
}

void RemoveNonStored_FileIO(void* group, bool& selectionChanged, bool keepGroup) {
  if (group == nullptr) return;
  void* root = GetParent_Tree(group);
  // An empty group is removed only when keepGroup is false; either way nothing more is done.
  if (Entries_Tree(group) == 0) {
    if (!keepGroup) {
      selectionChanged = true;
      RemoveGroup(root, group);
    }
    return;
  }
  void* series = Get_Tree(group, Entries_Tree(group));
  // An unstored last series is removed whole, then the function returns.
  if (!GetStore_Tree(series)) {
    if (IsSelection(series)) selectionChanged = true;
    RemoveSeries(root, group, series, true);
    return;
  }
  for (;;) {
    // Repeatedly takes the last level-4 record under the group and removes it while it is
    // unstored. The first stored trace ends the walk.
    void* trace = SearchLast_Tree(group, 4);
    if (trace == nullptr || GetLevel_Tree(trace) != 4 || GetStore_Tree(trace)) return;
    void* sweep = GetParent_Tree(trace);
    void* traceSeries = GetParent_Tree(sweep);
    const bool sweepSelected = IsSelection(sweep);
    const bool seriesSelected = IsSelection(traceSeries);
    if (IsSelection(trace)) selectionChanged = true;
    void* stimulation = StimulationOf(sweep);
    // A trace left in place (marked-only removal) ends the walk.
    if (!RemoveTrace(root, group, traceSeries, sweep, trace, stimulation, true) || trace != nullptr) return;
    // A removed sweep or series that held the selection changes the selection as well.
    if ((sweepSelected && sweep == nullptr) || (seriesSelected && traceSeries == nullptr)) selectionChanged = true;
  }
}

bool Remove_FileIO(void* target, bool keepGroup, bool truncate) {
  // Levels above 4 are not part of the tree, so such a target fails at once.
  if (target == nullptr || GetLevel_Tree(target) > 4) return false;
  TreeHandle& h = Set();
  const int32_t cursor = Hook_GetCursorShape_Mouse();
  h.LastValid = false;
  h.LastSweepDrawn = false;
  Hook_FlushTraces_Display();
  const int32_t level = GetLevel_Tree(target);
  void* path[5] = {};
  // Fills path by level: a trace at level 4 sets path[4] to itself, path[3] to its sweep, and so
  // on up to the root in path[0].
  for (void* r = target; r != nullptr; r = GetParent_Tree(r)) path[GetLevel_Tree(r)] = r;
  void* root = path[0];
  bool result = false;
  switch (level) {
  case 0: result = RemoveRoot(root); break;
  case 1: result = RemoveGroup(root, path[1]); break;
  case 2: result = RemoveSeries(root, path[1], path[2], keepGroup); break;
  default: {
    void* stimulation = StimulationOf(path[3]);
    result = level == 3 ? RemoveSweep_FileIO(root, path[1], path[2], path[3], stimulation, keepGroup)
                        : RemoveTrace(root, path[1], path[2], path[3], path[4], stimulation, keepGroup);
  }
  }
  bool selectionChanged = false;
  // Trailing unstored records of the last group are cleared after every removal. keepGroup stays
  // true so that group itself survives.
  RemoveNonStored_FileIO(Get_Tree(root, Entries_Tree(root)), selectionChanged, true);
  void* first = Get_Tree(root, 1);
  // An empty first group becomes the new start and selection.
  if (first != nullptr && Entries_Tree(first) == 0) {
    h.LastStart = static_cast<TreeNodeHeader*>(first);
    h.LastSelection = h.LastStart;
  }
  // With FileFlush 0 the tree files are reset; otherwise they are stored now.
  if (Settings_Setup.FileFlush == 0) {
    for (TreeDescriptor* tree : {h.DataTree, h.StimTree, h.AmplTree})
      if (tree != nullptr) Reset_TreeFiles(tree);
  } else {
    StoreTreeFiles();
  }
  // Truncation flushes the set first, so the reset write position reflects what is left.
  if (truncate) {
    FlushSet_FileIO();
    ResetCurrWritePos_DataFile();
  }
  Hook_SetCursorShape_Mouse(cursor);
  return result;
}
