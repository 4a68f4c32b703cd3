// Editing the Replay target: anchors that outlive a deletion, marking by
// name, the texts and labels of the nodes, and the listing of the tree.
#include "appenv/Alert.h"
#include "appenv/ScrapUtil.h"
#include "datafiles/ForAll.h"
#include "datafiles/Pulsed.h"
#include "datafiles/TreeProcs.h"
#include "datafiles/TreeProcsInternal.h"
#include "datafiles/TreeTools.h"
#include "runtime/Buffer.h"
#include "runtime/BufferText.h"
#include "runtime/TermIO.h"
#include "storage/Tree.h"

namespace {

// Every procedure below reads and changes the single tree handle kept in the shared StimBase
// state, through this accessor.
TreeHandle& Trees() { return State_StimBase.Trees; }

// The number a node has among its sisters on its level.
int32_t NumberOf(void* node, int32_t level) {
  // Levels 1 to 4 are group, series, sweep and trace; the root and any other level give 0.
  switch (level) {
    case 1:
      return static_cast<GroupRecord*>(node)->GroupCount;
    case 2:
      return static_cast<SeriesRecord*>(node)->SeriesCount;
    case 3:
      return static_cast<SweepRecord*>(node)->SweepCount;
    case 4:
      return static_cast<TraceRecord*>(node)->TraceCount;
    default:
      return 0;
  }
}

// The scan of rule 1 and 2 of a lookup: the hit, or the child that ended it
// (0 when none did).
void* ScanChildren(void* parent, int32_t level, const Anchor_TreeProcs& a, int32_t& endedAt) {
  // endedAt stays 0 when the whole list is scanned with neither a hit nor an end, which the caller
  // reads as every child lying before the anchor.
  endedAt = 0;
  for (int32_t n = 1; n <= Entries_Tree(parent); ++n) {
    void* child = Get_Tree(parent, n);
    const int32_t number = NumberOf(child, level);
    // A child with the recorded number is the anchored node itself, still present.
    if (number == a.entry[level]) return child;
    // For traces, entry 5 holds the number of the trace's next sister, so meeting that sister
    // means the wanted trace is gone. On higher levels the first larger number ends the scan.
    // Example: series numbered 1, 3, 6 and an anchor of 5 end the scan at the third child.
    const bool ends = level == 4 ? number == a.entry[5] : number > a.entry[level];
    if (ends) {
      endedAt = n;
      return nullptr;
    }
  }
  return nullptr;
}

// ---- Marking by name.

bool MatchOf(void* node, int32_t level) {
  // Any level other than 1 to 3 is read as a trace.
  const char* label = level == 1   ? static_cast<GroupRecord*>(node)->Label
                      : level == 2 ? static_cast<SeriesRecord*>(node)->Label
                      : level == 3 ? static_cast<SweepRecord*>(node)->Label
                                   : static_cast<TraceRecord*>(node)->Label;
  return LabelMatches_TreeProcs(ConstStringRef(label, 31), LabelToMark_TreeProcs);
}

// Walk callback that marks each record it reaches; its result goes back to the walk.
bool MarkWhole(void* record, void*, int32_t level) { return SetMark_TreeTools(record, true, level); }

// Per-trace callback of the sweep walk; it returns true whether or not the label matched, so the
// walk goes on to the next trace.
bool TestTrace(void*, void*, void*, void* trace) {
  if (MatchOf(trace, 4)) SetMark_TreeTools(trace, true, 4);
  return true;
}

// A container whose label matches is marked with everything below it;
// otherwise its children are tested one by one.
bool TestNode(void* node, int32_t level);
// These adapters fit the ForAll callback shapes, dropping the ancestors and flag they are handed,
// and pass each node to TestNode with its level.
bool TestSweep(void*, void*, void* sweep, bool) { return TestNode(sweep, 3); }
bool TestSeries(void*, void* series, bool) { return TestNode(series, 2); }
bool TestGroup(void* group, bool) { return TestNode(group, 1); }

bool TestNode(void* node, int32_t level) {
  // A match marks the node and its whole subtree in one walk, so its children are not tested one
  // by one.
  if (MatchOf(node, level))
    return DoInTargetAndChildren_Tree(node, nullptr, level, Levels_Pulsed, true, true, MarkWhole);
  switch (level) {
    case 3:
      // The sweep walk is handed the sweep's two ancestors as well as the sweep, and calls
      // TestTrace for each trace.
      return InSweep_ForAll(GetAncestor_Tree(node, 2), GetParent_Tree(node), node, TestTrace, false);
    case 2:
      return InSeries_ForAll(GetParent_Tree(node), node, TestSweep, false);
    // Level 1, and any level not handled above, is walked as a group.
    default:
      return InGroup_ForAll(node, TestSeries, false);
  }
}

// ---- Texts and labels.

bool TargetIsStored() {
  TreeHandle& t = Trees();
  // The checks run in order (open file, non-null target, stored target); each failure reports and
  // stops.
  if (!t.DataFile.open) {
    OK_Alert("No open data file!");
    return false;
  }
  void* node = LevelNode_TreeProcs(t);
  if (node == nullptr) {
    WriteAlertLine_TermIO("Target is nil.");
    return false;
  }
  if (!GetStore_Tree(node)) {
    WriteAlertLine_TermIO("Target is non-stored.");
    return false;
  }
  return true;
}

bool TraceInTempFile(void* record, void*, int32_t level) {
  // Gives false only for a trace in the temporary file, so a false result of the walk in
  // HoldsTempTrace is read as such a trace being found.
  return level != 4 || !static_cast<TraceRecord*>(record)->InTempFile;
}

// A trace at or below node lies in the temporary data file, which stays
// writable in a read-only set.
bool HoldsTempTrace(void* node) {
  // The walk starts at the node's own level and covers its subtree; a null node holds nothing.
  return node != nullptr &&
         !DoInTargetAndChildren_Tree(node, nullptr, GetLevel_Tree(node), Levels_Pulsed, true, true, TraceInTempFile);
}

// Editing is allowed in a read-write file, or in a read-only one when every target lies in the
// temporary file.
bool Editable() { return Trees().ReadWrite || AllTargetsAreInTempfile_TreeTools(Trees()); }

// ---- The listing.

void ListNode(BufferDescriptor* paste, void* node, int32_t level) {
  // Indexed by level, with three more spaces of indent per level; index 0 is never reached, since
  // the listing starts at groups.
  static constexpr const char* prefixes[] = {"", "   Group_", "      Series_", "         Sweep_",
                                             "            Trace_"};
  char line[512] = "";
  char text[256] = "";
  char number[32] = "";
  bool highlight = false;
  Assign_Strings(line, ConstStringRef(prefixes[level], 31));
  AppendLabel_TreeTools(node, line);
  Concat_Strings(line, ": ");
  IconPulse_TreeTools(node, level, &Trees(), text, number, highlight);
  Concat_Strings(line, text);
  Concat_Strings(line, number);
  if (level == 2) {
    const auto* series = static_cast<SeriesRecord*>(node);
    // Only series carry a comment, added after " - " when it is not empty.
    if (Length_Strings(series->Comment) > 0) {
      Concat_Strings(line, " - ");
      Concat_Strings(line, series->Comment);
    }
  }
  Append_BufferText(paste, line);
  // Each call goes one level deeper and stops below traces, so the recursion is at most four deep.
  for (int32_t n = 1; level < 4 && n <= Entries_Tree(node); ++n) ListNode(paste, Get_Tree(node, n), level + 1);
}

}  // namespace

// ---- Anchors.

bool TargetToAnker_TreeProcs(void* node, Anchor_TreeProcs& a) {
  // Every entry is cleared, so levels deeper than the node, and entry 5, read 0.
  for (int32_t& e : a.entry) e = 0;
  if (node == nullptr) {
    // -1 in entry 0 marks an anchor of no node; AnkerToTarget returns the start node for it.
    a.entry[0] = -1;
    return false;
  }
  const int32_t level = GetLevel_Tree(node);
  // Entry 0 holds the level, and entries 1 up to the level hold the numbers of the ancestors and
  // the node. Example: trace 3 of sweep 2 of series 1 of group 4 gives 4, 4, 1, 2, 3.
  a.entry[0] = level;
  void* n = node;
  for (int32_t l = level; l >= 1 && l <= 4; --l, n = GetParent_Tree(n)) a.entry[l] = NumberOf(n, l);
  if (level == 4) {
    // For a trace, the number of its next sister is kept too, so a lookup after the trace's
    // deletion can find where it stood; the last trace leaves entry 5 at 0.
    void* next = Get_Tree(GetParent_Tree(node), GetEntry_Tree(node) + 1);
    if (next != nullptr) a.entry[5] = NumberOf(next, 4);
  }
  return true;
}

bool TargetAtAnker_TreeProcs(void* node, const Anchor_TreeProcs& a) {
  if (node == nullptr) return false;
  const int32_t level = GetLevel_Tree(node);
  // The level must agree, and so must the number on every level up to the root; an anchor of the
  // root (entry 0 equal to 0) matches any level-0 node.
  if (level != a.entry[0] || level > 4) return false;
  void* n = node;
  for (int32_t l = level; l >= 1; --l, n = GetParent_Tree(n))
    if (NumberOf(n, l) != a.entry[l]) return false;
  return true;
}

void* AnkerToTarget_TreeProcs(const TreeHandle& t, const Anchor_TreeProcs& a) {
  // Lookups start at Root, or at DataRoot when Root is null.
  void* current = t.Root != nullptr ? static_cast<void*>(t.Root) : static_cast<void*>(t.DataRoot);
  // An anchor of the root or of no node gives the start node itself.
  if (a.entry[0] < 1) return current;
  bool missed = false;
  bool byFirst = false;
  for (int32_t level = 1; level <= a.entry[0] && level <= 4; ++level) {
    // After a miss, each deeper level takes the last child, or the first when the miss fell before
    // all sisters with none before them. The target is then the nearest node before the missing
    // one.
    if (missed) {
      void* child = Get_Tree(current, byFirst ? 1 : Entries_Tree(current));
      if (child == nullptr) break;  // nothing deeper is left: the node reached stays the target
      current = child;
      continue;
    }
    int32_t endedAt = 0;
    void* hit = ScanChildren(current, level, a, endedAt);
    if (hit != nullptr) {
      current = hit;
      continue;
    }
    missed = true;
    // A node without children stays the target.
    if (Entries_Tree(current) == 0) break;
    // Example: anchor series 5 among series 1, 3, 6 ends at the third child, so the second child
    // (series 3) is taken, then its last descendants down to the anchor's level.
    if (endedAt > 1) {
      current = Get_Tree(current, endedAt - 1);
    } else if (endedAt == 0) {
      // Every child lies before the anchor, so the last one is taken.
      current = Get_Tree(current, Entries_Tree(current));
    } else {
      // The first child already lies past the anchor, so the node before it from LastSister_Tree
      // is taken. When there is none, the first child is taken and the descent goes on by first
      // children.
      void* first = Get_Tree(current, 1);
      void* before = LastSister_Tree(first);
      byFirst = before == nullptr;
      current = byFirst ? first : before;
    }
  }
  return current;
}

void* LevelNode_TreeProcs(const TreeHandle& t) {
  TreeNodeHeader* const path[] = {t.Root, t.Group, t.Series, t.Sweep, t.Trace};
  // Level indexes the path root, group, series, sweep, trace; a level outside 0 to 4 gives null.
  return t.Level >= 0 && t.Level <= 4 ? static_cast<void*>(path[t.Level]) : nullptr;
}

bool TargetHasMarks_TreeProcs() {
  if (TargetHasMarks_TreeTools(Trees())) return true;
  WriteAlertLine_TermIO("There are no Marked Targets in the Replay Tree! ");
  return false;
}

// ---- Marking by name.

bool LabelMatches_TreeProcs(ConstStringRef label, ConstStringRef pattern) {
  // The pattern is copied into a local buffer so its stars can be counted and trimmed.
  char rest[64] = "";
  Assign_Strings(rest, pattern);
  int32_t length = Length_Strings(rest);
  int32_t start = 0;
  while (start < length && rest[start] == '*') ++start;
  // One or more leading stars set leading; stars at the end set trailing and are cut off the
  // length.
  const bool leading = start > 0;
  const bool trailing = length > start && rest[length - 1] == '*';
  while (length > start && rest[length - 1] == '*') --length;
  const int32_t n = length - start;
  const int32_t labelLength = Length_Strings(label);
  // A pattern made only of stars, or one longer than the label, never matches.
  if (n <= 0 || labelLength < n) return false;
  const ConstStringRef core(rest + start, n - 1);
  char part[64] = "";
  // Without stars, the label must equal the pattern. Example: "abc" matches exactly, "*abc" as a
  // suffix, "abc*" as a prefix and "*abc*" anywhere.
  if (!leading && !trailing) {
    Substring_Strings(part, rest, start, n);
    return Equal_Strings(label, part);
  }
  if (leading && !trailing) {
    // Leading star only: the label's last n characters are compared with the core.
    Substring_Strings(part, label, labelLength - n, n);
    return Equal_Strings(part, core);
  }
  if (!leading) {
    // Trailing star only: the label's first n characters are compared.
    Substring_Strings(part, label, 0, n);
    return Equal_Strings(part, core);
  }
  // Stars at both ends: the core may lie anywhere in the label.
  return Search_Strings(label, core, 0) >= 0;
}

void MarkByName_TreeProcs() {
  TreeHandle& t = Trees();
  if (!t.DataFile.open) {
    WriteAlertLine_TermIO("## Mark by Name: no file open. ## ");
    return;
  }
  if (Length_Strings(LabelToMark_TreeProcs) == 0) {
    WriteAlertLine_TermIO("## Mark by Name: no target name defined. ## ");
    return;
  }
  // Called before the switch, which reads t.Level and the path fields for the last selection.
  GetRelatives_TreeTools(t, t.LastSelection);
  switch (t.Level) {
    case 4:
      // A selected trace is tested alone.
      TestTrace(t.Group, t.Series, t.Sweep, t.Trace);
      break;
    case 3:
    case 2:
    case 1:
      // A selected group, series or sweep is tested itself: all of it is marked on a match,
      // otherwise its children are tested.
      if (LevelNode_TreeProcs(t) != nullptr) TestNode(LevelNode_TreeProcs(t), t.Level);
      break;
    case 0:
      // With the root selected, every group is tested.
      if (t.Root != nullptr) InRoot_ForAll(t.Root, TestGroup, false);
      break;
    default:
      break;
  }
  // The selection is reset after every run, whatever was marked.
  ResetSelection_TreeProcs();
}

// ---- Texts and labels.

bool SetRootText_TreeProcs(void* root) {
  if (root == nullptr) return false;
  auto* r = static_cast<DataRootRecord*>(root);
  // The root text can be changed only in a read-write file; temporary-file traces do not open it
  // for editing.
  if (!Trees().ReadWrite) {
    ShowBigString_Alert("Root Text (read only):", r->RootText);
    return false;
  }
  return EditBigString_Alert("Enter the Root Text:", r->RootText, true);
}

bool SetGroupText_TreeProcs(void* group) {
  if (group == nullptr) return false;
  auto* g = static_cast<GroupRecord*>(group);
  // In a read-only file, the group text stays editable when a trace under the group lies in the
  // temporary file.
  if (!Trees().ReadWrite && !HoldsTempTrace(group)) {
    ShowBigString_Alert("Group Text (read only):", g->Text);
    return false;
  }
  return EditBigString_Alert("Enter Group Text:", g->Text, false);
}

bool SetSeriesComment_TreeProcs(void* series) {
  if (series == nullptr) return false;
  auto* s = static_cast<SeriesRecord*>(series);
  // Same rule as the group text: a temporary-file trace below the series keeps the comment
  // editable.
  if (!Trees().ReadWrite && !HoldsTempTrace(series)) {
    ShowBigString_Alert("Series Comment (read only):", s->Comment);
    return false;
  }
  return EditBigString_Alert("Enter Series Comment:", s->Comment, true);
}

void TreeText_TreeProcs() {
  if (!TargetIsStored()) return;
  TreeHandle& t = Trees();
  // Taken before the edit; parameters are updated only when a text was changed and the file is
  // editable.
  const bool editable = Editable();
  bool edited = false;
  switch (t.Level) {
    // Only the root, groups and series have a text; sweeps and traces are refused.
    case 0:
      edited = SetRootText_TreeProcs(t.Root);
      break;
    case 1:
      edited = SetGroupText_TreeProcs(t.Group);
      break;
    case 2:
      edited = SetSeriesComment_TreeProcs(t.Series);
      break;
    default:
      WriteAlertLine_TermIO("This Level does not have a Text.");
      return;
  }
  if (edited && editable) UpdateParameters_TreeProcs();
}

void TreeLabel_TreeProcs() {
  if (!TargetIsStored()) return;
  TreeHandle& t = Trees();
  static constexpr const char* words[] = {"", "Group", "Series", "Sweep", "Trace"};
  // The root has no label; levels 1 to 4 use their record's label.
  if (t.Level == 0) {
    WriteAlertLine_TermIO("This Level does not have a Label.");
    return;
  }
  void* node = LevelNode_TreeProcs(t);
  char* label = t.Level == 1   ? static_cast<GroupRecord*>(node)->Label
                : t.Level == 2 ? static_cast<SeriesRecord*>(node)->Label
                : t.Level == 3 ? static_cast<SweepRecord*>(node)->Label
                               : static_cast<TraceRecord*>(node)->Label;
  char title[64] = "";
  const bool editable = Editable();
  // An edit that changes the label redraws the tree window; otherwise the label is only shown.
  if (editable) {
    Assign_Strings(title, "Enter ");
    Concat_Strings(title, ConstStringRef(words[t.Level], 15));
    Concat_Strings(title, " Label:");
    if (EditString_Alert(title, StringRef(label, 31))) UpdateTreeWindow_TreeProcs();
    return;
  }
  Assign_Strings(title, ConstStringRef(words[t.Level], 15));
  Concat_Strings(title, " Label (read only):");
  ShowString_Alert(title, ConstStringRef(label, 31));
}

// ---- The listing.

void ToClipboard_TreeProcs() {
  // A hook that returns true has done the copy itself.
  if (Hook_OptionCopyDialog_CopyToClipboard()) return;
  TreeHandle& t = Trees();
  if (!t.DataFile.open) {
    WriteAlertLine_TermIO("no file is open.");
    return;
  }
  BufferDescriptor* paste = Create_Buffer("Edit.Paste", BufferOrganization::text);
  if (paste == nullptr) {
    WriteAlertLine_TermIO("Could not create paste buffer.");
    return;
  }
  // The listing is the file path, then one line per node from the groups down, then an empty
  // closing line, before it goes to the paste buffer.
  Append_BufferText(paste, t.FilePath);
  for (int32_t n = 1; n <= Entries_Tree(t.DataRoot); ++n) ListNode(paste, Get_Tree(t.DataRoot, n), 1);
  Append_BufferText(paste, "");
  PutPasteBuffer_ScrapUtil();
}
