// What the Replay window shows of a node, which stimulus channel recorded a
// trace, the marks and show-children flags over a target, and where the
// target's samples lie.
#include "datafiles/Pulsed.h"
#include "datafiles/TreeProcs.h"
#include "datafiles/TreeTools.h"
#include "runtime/Decode.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "storage/Tree.h"

namespace {

// The level bound handed to every target walk.
constexpr int32_t BelowTrace = Levels_Pulsed;  // deepest level a target walk descends to

int32_t LevelOf(void* node) { return GetLevel_Tree(node); }

// Depth-first over all descendants, stopping at the first marked one.
bool HasMarkedDescendant(void* node) {
  for (int32_t n = 1; n <= Entries_Tree(node); ++n) {
    void* child = Get_Tree(node, n);
    if (GetMark_Tree(child) || HasMarkedDescendant(child)) return true;
  }
  return false;
}

bool ShowChildrenOf(void* record, void*, int32_t) {
  SetShowChildren_Tree(record, true);
  return true;
}
bool HideChildrenOf(void* record, void*, int32_t) {
  SetShowChildren_Tree(record, false);
  return true;
}
bool MarkIt(void* record, void*, int32_t level) { return SetMark_TreeTools(record, true, level); }
bool UnmarkIt(void* record, void*, int32_t level) { return SetMark_TreeTools(record, false, level); }
// A FALSE answer ends the walk: it found what was looked for.
bool NotMarked(void*, void*, int32_t) { return false; }
bool NotInTempFile(void* record, void*, int32_t level) {
  // Only trace-level records are tested. The walk stops at the first trace found in the temporary
  // file, and other levels always continue.
  return level != Levels_Pulsed - 1 || !static_cast<TraceRecord*>(record)->InTempFile;
}

void WalkTarget(void* node, bool all, TreeTargetProc proc, bool& stopped) {
  // stopped is TRUE when some call of proc returned FALSE. With all FALSE, the callers below rely
  // on only marked records being visited.
  stopped = !DoInTargetAndChildren_Tree(node, nullptr, LevelOf(node), BelowTrace, all, true, proc);
}

void ApplyToTarget(const TreeHandle& h, TreeTargetProc proc, bool redraw) {
  // With no selection, nothing is changed and nothing is redrawn.
  if (h.LastSelection == nullptr) return;
  bool stopped = false;
  WalkTarget(h.LastSelection, true, proc, stopped);
  if (redraw) ResetSelection_TreeProcs();
}

}  // namespace

int32_t GetSourceChannel_TreeTools(StimulationRecord* stimulation, const TraceRecord* trace) {
  if (stimulation == nullptr || trace == nullptr) return 0;
  // A recorded AD channel number is used directly.
  if (trace->ADChannel != 0) return trace->ADChannel;
  StimTraceFacts facts{};
  // Lock-in and chirp result traces belong to the channel named by DAChannel.
  if (Hook_TraceFacts_Pulsed(const_cast<TraceRecord*>(trace), facts) && (facts.lockInResult || facts.chirpResult))
    return trace->DAChannel;
  const int32_t channels = Entries_Tree(stimulation);
  int32_t count = 0;
  for (int32_t n = 1; n <= channels; ++n) {
    const StimChannelRecord* c = Channel_Stim(stimulation, n);
    // Main traces are numbered in channel order over channels storing ADC data in modes 1 to 4.
    // For example, if only channels 1 and 3 qualify, DisplayIndex 2 gives channel 3.
    if (c->StoreAdc && c->AdcMode >= 1 && c->AdcMode <= 4 && ++count == trace->DisplayIndex) return n;
  }
  // The leak traces a channel stores follow all the channels' main traces.
  for (int32_t n = 1; n <= channels; ++n) {
    const StimChannelRecord* c = Channel_Stim(stimulation, n);
    if (!c->StoreAdc || c->AdcMode != 1 || (c->LeakStoreMode != 1 && c->LeakStoreMode != 2)) continue;
    if (++count == trace->DisplayIndex) return n;
    // Mode 2 also claims the next NumberLeaks indices. If count reaches 5 here and NumberLeaks is
    // 3, indices 6 to 8 map to this channel as well.
    if (c->LeakStoreMode == 2) {
      count += stimulation->NumberLeaks;
      if (trace->DisplayIndex > count - stimulation->NumberLeaks && trace->DisplayIndex <= count) return n;
    }
  }
  // When no index matches, the trace falls back to its DA channel.
  return trace->DAChannel;
}

void IconPulse_TreeTools(void* node, int32_t level, const TreeHandle* handle, StringRef text, StringRef number,
                         bool& highlight) {
  Assign_Strings(number, "  ");
  highlight = false;
  // A missing node shows "nil" and a missing handle shows "NIL"; number stays two blanks in both
  // cases.
  if (node == nullptr) {
    Assign_Strings(text, "nil");
    return;
  }
  if (handle == nullptr) {
    Assign_Strings(text, "NIL");
    return;
  }
  switch (level) {
    case 0:
      Assign_Strings(text, Length_Strings(handle->FileName) == 0 ? ConstStringRef("Root")
                                                                  : ConstStringRef(handle->FileName));
      return;
    case 1: {
      const auto* g = static_cast<const GroupRecord*>(node);
      Assign_Strings(text, Length_Strings(g->Label) == 0 ? ConstStringRef("Group") : ConstStringRef(g->Label));
      Integer_Decode(g->GroupCount, number, 0);
      return;
    }
    case 2: {
      const auto* s = static_cast<const SeriesRecord*>(node);
      Assign_Strings(text, s->Label);
      Integer_Decode(s->SeriesCount, number, 0);
      // Only the handle's reference series is highlighted.
      highlight = node == static_cast<const void*>(handle->RefSeries);
      return;
    }
    case 3: {
      const auto* s = static_cast<const SweepRecord*>(node);
      Assign_Strings(text, s->Label);
      Integer_Decode(s->SweepCount, number, 0);
      return;
    }
    case 4: {
      const auto* t = static_cast<const TraceRecord*>(node);
      Assign_Strings(text, t->Label);
      Integer_Decode(t->DisplayIndex, number, 0);
      return;
    }
    default:
      Assign_Strings(text, "invalid");
  }
}

void AppendLabel_TreeTools(void* node, StringRef string) {
  if (node == nullptr) {
    Concat_Strings(string, "NIL");
    return;
  }
  const int32_t level = LevelOf(node);
  if (level == 0) {
    Concat_Strings(string, "root");
    return;
  }
  if (level >= Levels_Pulsed) {
    Concat_Strings(string, "???");
    return;
  }
  void* path[Levels_Pulsed] = {};
  path[level] = node;
  // Climbs only to level 1, since the root adds no number. A trace at group 1, series 2, sweep 3,
  // index 4 appends "1_2_3_4".
  for (int32_t l = level; l > 1; --l) path[l - 1] = GetParent_Tree(path[l]);
  Integer_Decode(static_cast<GroupRecord*>(path[1])->GroupCount, string, 0);
  if (level >= 2) {
    Concat_Strings(string, "_");
    Integer_Decode(static_cast<SeriesRecord*>(path[2])->SeriesCount, string, 0);
  }
  if (level >= 3) {
    Concat_Strings(string, "_");
    Integer_Decode(static_cast<SweepRecord*>(path[3])->SweepCount, string, 0);
  }
  if (level >= 4) {
    Concat_Strings(string, "_");
    Integer_Decode(static_cast<TraceRecord*>(path[4])->DisplayIndex, string, 0);
  }
}

void ShowChildren_TreeTools(TreeHandle& handle, bool redraw) { ApplyToTarget(handle, ShowChildrenOf, redraw); }
void HideChildren_TreeTools(TreeHandle& handle, bool redraw) { ApplyToTarget(handle, HideChildrenOf, redraw); }

bool SetMark_TreeTools(void* node, bool mark, int32_t level) {
  if (node == nullptr) return true;
  SetMark_Tree(node, mark);
  void* parent = GetParent_Tree(node);
  if (mark) {
    // Marks ancestors from level-1 up to level 1, so the root is never marked. The loop counts
    // down from the level argument, so that argument must match the node's true level.
    for (int32_t l = level - 1; l >= 1 && parent != nullptr; --l, parent = GetParent_Tree(parent))
      SetMark_Tree(parent, true);
    return true;
  }
  // A container stays marked while anything below it is.
  while (parent != nullptr && GetLevel_Tree(parent) > 0 && !HasMarkedDescendant(parent)) {
    SetMark_Tree(parent, false);
    parent = GetParent_Tree(parent);
  }
  return true;
}

void MarkAllChildren_TreeTools(TreeHandle&, void* node, bool redraw) {
  bool stopped = false;
  if (node != nullptr) WalkTarget(node, true, MarkIt, stopped);
  // The redraw runs even when node is NIL.
  if (redraw) ResetSelection_TreeProcs();
}

void UnmarkAllChildren_TreeTools(TreeHandle&, void* node, bool redraw) {
  bool stopped = false;
  if (node != nullptr) WalkTarget(node, true, UnmarkIt, stopped);
  if (redraw) ResetSelection_TreeProcs();
}

void SetMarkFromLast_TreeTools(TreeHandle& h, bool redraw, bool mark, bool unmark) {
  // Nothing happens when neither mark nor unmark is requested; when both are set, marking wins.
  if ((!mark && !unmark) || h.LastSelection == nullptr) return;
  const bool wanted = mark;
  void* parent = GetParent_Tree(h.LastSelection);
  // Walks the elder sisters from the nearest one backwards and stops at the first one already in
  // the wanted state. For a target at entry 5 whose sister 3 is marked, sister 4 and then the
  // target are marked.
  for (int32_t n = GetEntry_Tree(h.LastSelection) - 1; parent != nullptr && n >= 1; --n) {
    void* sister = Get_Tree(parent, n);
    if (GetMark_Tree(sister) == wanted) break;
    if (wanted) {
      MarkAllChildren_TreeTools(h, sister, false);
    } else {
      UnmarkAllChildren_TreeTools(h, sister, false);
    }
  }
  if (wanted) {
    // Sisters are changed without redrawing, so there is a single redraw at the end.
    MarkAllChildren_TreeTools(h, h.LastSelection, redraw);
  } else {
    UnmarkAllChildren_TreeTools(h, h.LastSelection, redraw);
  }
}

bool TargetHasMarks_TreeTools(const TreeHandle& h) {
  if (h.LastSelection == nullptr) return false;
  bool found = false;
  // NotMarked stops the walk at the first marked record visited, so found means any mark exists.
  WalkTarget(h.LastSelection, false, NotMarked, found);
  return found;
}

bool AllTargetsAreInTempfile_TreeTools(const TreeHandle& h) {
  if (h.LastSelection == nullptr) return false;
  bool found = false;
  // TRUE as soon as one trace at or below the target lies in the temporary file; it does not
  // require all of them.
  WalkTarget(h.LastSelection, true, NotInTempFile, found);
  return found;
}

bool AllMarkedTargetsAreInTempfile_TreeTools(const TreeHandle& h) {
  if (h.LastSelection == nullptr) return false;
  bool found = false;
  WalkTarget(h.LastSelection, false, NotInTempFile, found);
  return found;
}
