/*
 * Tests of the procedures that edit or report on the tree's target: wildcard label matching,
 * marking by name, the clipboard listing, editing texts and labels under the read-only and
 * temporary-data rules, and anchors. An anchor records a node's place by entry numbers and later
 * finds that node or the nearest one left after deletes. Dialogs are driven by answers pushed to
 * UiResponder, and results are read from the last alert, notebook lines or the "Edit.Paste"
 * buffer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datafiles/TreeProcsInternal.h"
#include "datafiles/tests/ReplaySet.h"
#include "runtime/BufferText.h"

namespace {

using TargetEdit = ReplaySet;

// Reads the "Edit.Paste" buffer record by record, from 1 up to its record count. A missing buffer
// gives an empty list.
std::vector<std::string> PasteLines() {
  std::vector<std::string> lines;
  BufferDescriptor* paste = Lookup_Buffer("Edit.Paste");
  for (int32_t i = 1; paste != nullptr && i <= RecordCount_BufferText(paste); ++i) {
    char text[512];
    Get_BufferText(paste, i, text);
    lines.push_back(text);
  }
  return lines;
}

void Label(void* record, const char* label) {
  // Every data record keeps its label right after its first word.
  Assign_Strings(StringRef(static_cast<char*>(record) + 4, 31), ConstStringRef(label, 31));
}

}  // namespace

// Matching is case-sensitive. A trailing star allows any ending, a leading star any beginning, and
// both any inner match. Repeated stars act as one, yet a pattern of stars alone matches nothing,
// not even an empty label.
TEST(LabelMatch, WildcardsAtEitherEnd) {
  struct Case {
    const char *label, *pattern;
    bool match;
  };
  const Case cases[] = {
      {"IV", "IV", true},           {"IV", "iv", false},        {"IV2", "IV", false},
      {"IV-fast", "IV*", true},     {"pre-IV-fast", "IV*", false},  // contains it, does not begin with it
      {"IV-IV", "*IV", true},       {"IV-fast", "*IV", false},  {"a-IV-b", "*IV*", true},
      {"anything", "***", false},   {"", "*", false},           {"I", "*IV*", false},
      {"IV", "**IV**", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LabelMatches_TreeProcs(ConstStringRef(c.label, 31), ConstStringRef(c.pattern, 31)), c.match)
        << c.label << " / " << c.pattern;
}

// From the root with "IV*": series1 matches, so it and all its traces are marked. Series2 does
// not, so its sweeps are tested; sweepB matches and is marked with its trace. SweepC does not, so
// its traces are tested; only c2 matches, and marking it also marks sweepC and series2 above it.
TEST_F(TargetEdit, MarkByNameMarksMatchingContainersWholeAndTestsTheRestOneLevelDown) {
  void* group = Group();
  void* series1 = Series(group, "IV");
  void* sweepA = Sweep(series1);
  TraceRecord* a1 = Trace(sweepA, 1);
  TraceRecord* a2 = Trace(sweepA, 2);
  void* series2 = Series(group, "Ramp");
  void* sweepB = Sweep(series2);
  Label(sweepB, "IV-sweep");
  TraceRecord* b1 = Trace(sweepB, 1);
  void* sweepC = Sweep(series2);
  TraceRecord* c1 = Trace(sweepC, 1);
  TraceRecord* c2 = Trace(sweepC, 2);
  Label(c2, "IV-trace");

  Assign_Strings(LabelToMark_TreeProcs, "IV*");
  Select(Trees().DataRoot);
  MarkByName_TreeProcs();
  EXPECT_TRUE(GetMark_Tree(series1) && GetMark_Tree(a1) && GetMark_Tree(a2));
  EXPECT_TRUE(GetMark_Tree(sweepB) && GetMark_Tree(b1));
  EXPECT_FALSE(GetMark_Tree(c1));
  EXPECT_TRUE(GetMark_Tree(c2) && GetMark_Tree(sweepC) && GetMark_Tree(series2));

  // An empty pattern and a closed file are each reported with a notebook line, not an alert.
  Clear_Strings(LabelToMark_TreeProcs);
  MarkByName_TreeProcs();
  EXPECT_TRUE(NotebookHas("## Mark by Name: no target name defined. ## "));
  Close_IOBytes(Trees().DataFile);
  Assign_Strings(LabelToMark_TreeProcs, "IV");
  MarkByName_TreeProcs();
  EXPECT_TRUE(NotebookHas("## Mark by Name: no file open. ## "));
}

// The listing starts with the set's path, then one line per node, indented three spaces per level.
// Each line gives the node's position numbers, its label and its index; a series adds " - " and
// its comment. The list ends with an empty line.
TEST_F(TargetEdit, TheListingNamesEveryNodeInTreeOrder) {
  // One empty group: the path, the group and the empty last line.
  ToClipboard_TreeProcs();
  EXPECT_EQ(PasteLines(), (std::vector<std::string>{path, "   Group_1: E-1  1", ""}));

  void* group = Group();
  void* series = Series(group, "IV");
  Assign_Strings(static_cast<SeriesRecord*>(series)->Comment, "cell 3");
  void* sweep = Sweep(series);
  Label(sweep, "S1");
  Trace(sweep, 1);
  Trace(sweep, 2);
  Series(Group(), "Ramp");  // a series without sweeps in a second group
  ToClipboard_TreeProcs();
  EXPECT_EQ(PasteLines(), (std::vector<std::string>{
                              path,
                              "   Group_1: E-7  1",  // the empty group taken again, relabelled
                              "      Series_1_1: IV  1 - cell 3",
                              "         Sweep_1_1_1: S1  1",
                              "            Trace_1_1_1_1: Trace1  1",
                              "            Trace_1_1_1_2: Trace2  2",
                              "   Group_2: E-7  2",
                              "      Series_2_1: Ramp  1",
                              "",
                          }));

  Close_IOBytes(Trees().DataFile);
  ToClipboard_TreeProcs();
  // Without an open file, nothing is listed and the notebook says so.
  EXPECT_TRUE(NotebookHas("no file is open."));
}

// With ReadWrite off, root and group texts are only shown, even though an answer is pushed. A
// trace in the temporary file makes the series comment editable, but the root text stays
// read-only.
TEST_F(TargetEdit, TextsOfAReadOnlySetAreShownAndTemporaryDataStayEditable) {
  void* group = Group();
  void* series = Series(group, "IV");
  TraceRecord* trace = Trace(Sweep(series), 1);
  Trees().ReadWrite = false;

  Select(Trees().DataRoot);
  PushText_UiResponder("changed");
  TreeText_TreeProcs();
  EXPECT_NE(LastAlert().find("Root Text (read only):"), std::string::npos);
  Select(group);
  TreeText_TreeProcs();
  EXPECT_NE(LastAlert().find("Group Text (read only):"), std::string::npos);

  // A trace of the temporary file makes group texts and comments editable,
  // never the root text.
  trace->InTempFile = true;
  Select(Trees().DataRoot);
  TreeText_TreeProcs();
  EXPECT_NE(LastAlert().find("Root Text (read only):"), std::string::npos);
  Select(series);
  // Clearing first leaves "new comment" as the only answer, so the comment dialog takes it and
  // stores it.
  ClearAnswers_UiResponder();
  PushText_UiResponder("new comment");
  TreeText_TreeProcs();
  EXPECT_NE(LastAlert().find("Enter Series Comment:"), std::string::npos);
  EXPECT_STREQ(static_cast<SeriesRecord*>(series)->Comment, "new comment");

  Select(trace);
  TreeText_TreeProcs();
  EXPECT_TRUE(NotebookHas("This Level does not have a Text."));
  // A non-stored series is refused in the notebook, even while temporary data make texts editable.
  SetStore_Tree(series, false);
  Select(series);
  TreeText_TreeProcs();
  EXPECT_TRUE(NotebookHas("Target is non-stored."));
}

// A sweep label is changed while the set is writable. With ReadWrite off, the series label is only
// shown and stays "IV". The root has no label at all.
TEST_F(TargetEdit, LabelsAreEditedWhereTheSetIsWritable) {
  void* series = Series(Group(), "IV");
  void* sweep = Sweep(series);
  Trace(sweep, 1);
  Select(sweep);
  PushText_UiResponder("first");
  TreeLabel_TreeProcs();
  EXPECT_NE(LastAlert().find("Enter Sweep Label:"), std::string::npos);
  EXPECT_STREQ(static_cast<SweepRecord*>(sweep)->Label, "first");

  Trees().ReadWrite = false;
  Select(series);
  TreeLabel_TreeProcs();
  EXPECT_NE(LastAlert().find("Series Label (read only):"), std::string::npos);
  EXPECT_STREQ(static_cast<SeriesRecord*>(series)->Label, "IV");

  Select(Trees().DataRoot);
  TreeLabel_TreeProcs();
  EXPECT_TRUE(NotebookHas("This Level does not have a Label."));
}

// An anchor's entry[0] holds the level and the next entries hold the path's entry numbers. For the
// only trace of sweep 2 that gives {4,1,1,2,1,0}: trace level, group 1, series 1, sweep 2, trace
// 1, then 0 because no later trace follows.
TEST_F(TargetEdit, AnchorsFindTheNodeOrTheNearestOneLeftBeforeIt) {
  void* group1 = Group();
  void* series = Series(group1);
  void* sweep1 = Sweep(series);
  Trace(sweep1, 1);
  TraceRecord* lastOfSweep1 = Trace(sweep1, 2);
  void* sweep2 = Sweep(series);
  void* only = Trace(sweep2, 1);
  void* group2 = Group();
  void* series2 = Series(group2);

  Anchor_TreeProcs a{};
  ASSERT_TRUE(TargetToAnker_TreeProcs(only, a));
  EXPECT_EQ(std::vector<int32_t>(a.entry, a.entry + 6), (std::vector<int32_t>{4, 1, 1, 2, 1, 0}));
  Anchor_TreeProcs first{};
  TargetToAnker_TreeProcs(Get_Tree(sweep1, 1), first);
  EXPECT_EQ(first.entry[5], 2) << "the next trace of the sweep";
  EXPECT_TRUE(TargetAtAnker_TreeProcs(only, a));
  EXPECT_FALSE(TargetAtAnker_TreeProcs(sweep2, a));
  // A null target gives no anchor and sets its level to -1.
  EXPECT_FALSE(TargetToAnker_TreeProcs(nullptr, a));
  EXPECT_EQ(a.entry[0], -1);

  // The only trace of sweep 2 gone with its sweep: the trace before it, in sweep 1.
  Anchor_TreeProcs gone{};
  TargetToAnker_TreeProcs(only, gone);
  Delete_Tree(Trees().DataTree, sweep2);
  // Sweep 2 is gone, so the anchor falls back to the trace before it, the last trace of sweep 1.
  EXPECT_EQ(AnkerToTarget_TreeProcs(Trees(), gone), lastOfSweep1);

  // The first group gone: the first node that remains, on the same level.
  Anchor_TreeProcs g1{};
  TargetToAnker_TreeProcs(group1, g1);
  Delete_Tree(Trees().DataTree, group1);
  // Group 2 has moved up to entry 1, so the anchor of the deleted first group now finds it.
  EXPECT_EQ(AnkerToTarget_TreeProcs(Trees(), g1), group2);
  // A series whose group has none left: the deepest node reached.
  Anchor_TreeProcs s{};
  TargetToAnker_TreeProcs(series2, s);
  Delete_Tree(Trees().DataTree, series2);
  // Group 2 has no series left, so the deepest node still reachable on the path is returned.
  EXPECT_EQ(AnkerToTarget_TreeProcs(Trees(), s), group2);
  Anchor_TreeProcs none{};
  none.entry[0] = -1;
  // An anchor whose level is -1 resolves to the root.
  EXPECT_EQ(AnkerToTarget_TreeProcs(Trees(), none), static_cast<void*>(Trees().Root));
}
