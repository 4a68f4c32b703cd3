/*
 * Tests the tree tools on the data tree of an empty experiment set from the ReplaySet fixture.
 * Covered are the records a new set starts with, the numbering and defaults of added groups,
 * series, sweeps and traces, showing children and spreading marks, a trace's source channel, node
 * texts and position labels, the temp-file checks and the ForAll walkers. The fixture's Group,
 * Series, Sweep, Trace, Select and AddSequence calls build or target records. Each test then calls
 * tool functions and reads the records' fields back.
 */
#include <gtest/gtest.h>

#include <string>

#include "datafiles/ForAll.h"
#include "datafiles/tests/ReplaySet.h"
#include "platform/sys/tests/Restore.h"

namespace {

using TreeRecords = ReplaySet;

// Label fields need not end in a terminator, so at most capacity characters are read.
std::string Str(const char* s, int32_t capacity = 32) { return std::string(s, strnlen(s, size_t(capacity))); }

}  // namespace

TEST_F(TreeRecords, AnEmptySetHasItsRootItsFirstGroupAsTargetAndEveryTree) {
  TreeHandle& h = Trees();
  auto* root = reinterpret_cast<DataRootRecord*>(h.DataRoot);
  EXPECT_EQ(root->Version, 9);
  EXPECT_EQ(root->RootFlags, 7);
  EXPECT_EQ(root->MaxSamples, State_StimBase.MaxSamplePoints);
  ASSERT_EQ(Entries_Tree(h.DataRoot), 1);
  void* group = Get_Tree(h.DataRoot, 1);
  EXPECT_EQ(h.LastSelection, group);
  EXPECT_EQ(h.LastStart, group);
  EXPECT_EQ(h.Level, 1);
  EXPECT_EQ(Str(static_cast<GroupRecord*>(group)->Label), "E-1");
  EXPECT_EQ(static_cast<GroupRecord*>(group)->GroupCount, 1);
  EXPECT_NE(h.StimRoot, nullptr);
  EXPECT_NE(h.OnlinePlotRoot, nullptr);
  EXPECT_NE(h.MarkerRoot, nullptr);
  EXPECT_NE(h.MethodStore, nullptr);
  EXPECT_EQ(h.AmplTree, nullptr);  // the amplifier does not ask for its state tree
  EXPECT_EQ(h.SolTree, nullptr);   // "SolBaseOn" is off

  // Deleting the trees frees the data tree and the method store and closes the data file.
  DeleteTrees_TreeTools(h);
  EXPECT_EQ(h.DataTree, nullptr);
  EXPECT_EQ(h.MethodStore, nullptr);
  EXPECT_FALSE(h.DataFile.open);
  EXPECT_TRUE(h.Native);
  EXPECT_EQ(h.FileKind, 2);
  EXPECT_EQ(Lookup_Buffer("PulsedBuf.VN"), nullptr);
}

TEST_F(TreeRecords, NewRecordsAreNumberedOnFromTheirElderSisters) {
  void* group = Group();
  EXPECT_EQ(group, Get_Tree(Trees().DataRoot, 1)) << "the empty first group is reused";
  void* series = Series(group);
  EXPECT_EQ(static_cast<SeriesRecord*>(series)->SeriesCount, 1);
  // A group added while the last one is empty is that group, relabelled, count kept.
  void* group2 = nullptr;
  ASSERT_TRUE(AddGroup_TreeTools(Trees().DataTree, Trees().DataRoot, group2, 12, 0));
  EXPECT_EQ(static_cast<GroupRecord*>(group2)->GroupCount, 2);
  void* again = nullptr;
  // The last group is still empty, so it is reused: it takes the label from the number passed and
  // keeps its count.
  ASSERT_TRUE(AddGroup_TreeTools(Trees().DataTree, Trees().DataRoot, again, 13, 0));
  EXPECT_EQ(again, group2);
  EXPECT_EQ(Str(static_cast<GroupRecord*>(again)->Label), "E-13");
  EXPECT_EQ(static_cast<GroupRecord*>(again)->GroupCount, 2);

  Sweep(series, 7);
  void* sweep = Sweep(series);
  EXPECT_EQ(static_cast<SweepRecord*>(sweep)->SweepCount, 8) << "one more than the previous, not the count";

  void* second = Series(group);
  EXPECT_EQ(static_cast<SeriesRecord*>(second)->SeriesCount, 2);

  void* traceSweep = Sweep(second);
  void* trace = nullptr;
  ASSERT_TRUE(AddTrace_TreeTools(Trees().DataTree, traceSweep, trace, 2));
  ASSERT_TRUE(AddTrace_TreeTools(Trees().DataTree, traceSweep, trace, 5));
  // Given 0, the trace is numbered one past its elder sister's 5.
  ASSERT_TRUE(AddTrace_TreeTools(Trees().DataTree, traceSweep, trace, 0));
  auto* t = static_cast<TraceRecord*>(trace);
  EXPECT_EQ(t->TraceCount, 6);
  EXPECT_EQ(Str(t->Label), "Trace6");
  EXPECT_EQ(t->AverageCount, 1);
  EXPECT_EQ(t->RecordingMode, 6);
  EXPECT_EQ(t->DataScaler, 1.0);
  EXPECT_EQ(Str(t->YUnit, 8), "V");
  EXPECT_EQ(Str(t->XUnit, 8), "s");
  EXPECT_EQ(t->Bandwidth, 1.0e6);
}

TEST_F(TreeRecords, ShowLevelDecidesWhichNewRecordsShowTheirChildren) {
  // New records show their children only when they sit above this level: the group does, the
  // series and the sweep do not.
  Settings_Setup.ShowLevel = 2;
  void* group = Group();
  void* series = Series(group);
  void* sweep = Sweep(series);
  EXPECT_TRUE(GetShowChildren_Tree(group));
  EXPECT_FALSE(GetShowChildren_Tree(series));
  EXPECT_FALSE(GetShowChildren_Tree(sweep));
  Select(series);
  // Applies to the target and all records under it, so the sweep opens too.
  ShowChildren_TreeTools(Trees(), false);
  EXPECT_TRUE(GetShowChildren_Tree(series));
  EXPECT_TRUE(GetShowChildren_Tree(sweep));
  HideChildren_TreeTools(Trees(), false);
  EXPECT_FALSE(GetShowChildren_Tree(series));
  EXPECT_TRUE(GetShowChildren_Tree(group)) << "only the target and below";
}

TEST_F(TreeRecords, MarksReachTheAncestorsButNeverTheRoot) {
  void* group = Group();
  void* series = Series(group);
  void* sweep1 = Sweep(series);
  TraceRecord* a = Trace(sweep1, 1);
  TraceRecord* b = Trace(sweep1, 2);
  void* sweep2 = Sweep(series);
  TraceRecord* c = Trace(sweep2, 1);

  // Marking trace a marks its sweep, series and group, but not the root.
  SetMark_TreeTools(a, true, 4);
  EXPECT_TRUE(GetMark_Tree(sweep1) && GetMark_Tree(series) && GetMark_Tree(group));
  EXPECT_FALSE(GetMark_Tree(Trees().DataRoot));
  SetMark_TreeTools(c, true, 4);
  SetMark_TreeTools(a, false, 4);
  EXPECT_FALSE(GetMark_Tree(sweep1)) << "nothing below it is marked";
  EXPECT_TRUE(GetMark_Tree(series)) << "trace c still is";
  SetMark_TreeTools(c, false, 4);
  EXPECT_FALSE(GetMark_Tree(sweep2) || GetMark_Tree(series) || GetMark_Tree(group));

  Select(group);
  EXPECT_FALSE(TargetHasMarks_TreeTools(Trees()));
  // Marking all of sweep1's children marks a and b and, through the ancestors, the group; sweep2's
  // trace c is untouched.
  MarkAllChildren_TreeTools(Trees(), sweep1, false);
  EXPECT_TRUE(GetMark_Tree(a) && GetMark_Tree(b) && GetMark_Tree(group));
  EXPECT_FALSE(GetMark_Tree(c));
  EXPECT_TRUE(TargetHasMarks_TreeTools(Trees()));
  // Unmarking from the group clears every record under it along with the group itself.
  UnmarkAllChildren_TreeTools(Trees(), group, false);
  EXPECT_FALSE(GetMark_Tree(a) || GetMark_Tree(sweep1) || GetMark_Tree(group));
}

TEST_F(TreeRecords, ShiftClickMarksBackToTheFirstSisterAlreadyMarked) {
  void* series = Series(Group());
  void* sweeps[5];
  for (void*& sweep : sweeps) {
    sweep = Sweep(series);
    Trace(sweep, 1);
  }
  // The target as first child: only it.
  Select(sweeps[0]);
  // The third argument true marks and the fourth true unmarks; the cases below show each.
  SetMarkFromLast_TreeTools(Trees(), false, true, false);
  EXPECT_TRUE(GetMark_Tree(sweeps[0]));
  EXPECT_TRUE(GetMark_Tree(Get_Tree(sweeps[0], 1)));
  EXPECT_FALSE(GetMark_Tree(sweeps[1]));
  // From sweep 4 back to sweep 1, which is marked already.
  Select(sweeps[3]);
  SetMarkFromLast_TreeTools(Trees(), false, true, false);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(GetMark_Tree(sweeps[i])) << i;
  EXPECT_FALSE(GetMark_Tree(sweeps[4]));
  // Unmarking from sweep 3 back stops at the first unmarked one: there is none.
  Select(sweeps[2]);
  SetMarkFromLast_TreeTools(Trees(), false, false, true);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(GetMark_Tree(sweeps[i])) << i;
  EXPECT_TRUE(GetMark_Tree(sweeps[3]));
  // Neither flag: nothing.
  Select(sweeps[4]);
  SetMarkFromLast_TreeTools(Trees(), false, false, false);
  EXPECT_FALSE(GetMark_Tree(sweeps[4]));
}

TEST_F(TreeRecords, TheSourceChannelOfATrace) {
  TreeHandle& h = Trees();
  // Channel 2's AdcMode makes it store nothing, so the display indices run through the storing
  // channels 1 and 3 only.
  const int32_t entry = AddSequence(3);
  auto* seq = Sequence_Stim(h.StimRoot, entry);
  seq->NumberLeaks = 4;
  Channel_Stim(seq, 1)->LeakStoreMode = 2;  // stores all its leaks
  Channel_Stim(seq, 2)->AdcMode = 5;         // not a stored AD channel
  Channel_Stim(seq, 3)->LeakStoreMode = 1;   // stores the average leak
  struct Case {
    int32_t displayIndex, adChannel, daChannel;
    uint8_t sourceKind;
    int16_t sourceNumber;
    int32_t channel;
  };
  const Case cases[] = {
      {1, 0, 9, 0, 0, 1},  // first main trace: channel 1
      {2, 0, 9, 0, 0, 3},  // second: channel 3 (channel 2 does not store)
      {3, 0, 9, 0, 0, 1},  // channel 1's leak average
      {5, 0, 9, 0, 0, 1},  // among channel 1's stored leaks (4..7)
      {7, 0, 9, 0, 0, 1},  //
      {8, 0, 9, 0, 0, 3},  // channel 3's leak
      {9, 0, 9, 0, 0, 9},  // none: its DA channel
      {1, 2, 9, 0, 0, 2},  // the recorded AD channel wins
      {1, 0, 6, 4, 3, 6},  // a lock-in result: its DA channel
  };
  void* sweep = Sweep(Series(Group(), "", entry));
  TraceRecord* t = Trace(sweep, 1);
  for (const Case& c : cases) {
    t->DisplayIndex = c.displayIndex;
    t->ADChannel = c.adChannel;
    t->DAChannel = c.daChannel;
    t->SourceKind = c.sourceKind;
    t->SourceNumber = c.sourceNumber;
    EXPECT_EQ(GetSourceChannel_TreeTools(seq, t), c.channel) << c.displayIndex << " " << c.adChannel;
  }
  // With no sequence the channel is 0.
  EXPECT_EQ(GetSourceChannel_TreeTools(nullptr, t), 0);
}

TEST_F(TreeRecords, NodeTextsAndPositionLabels) {
  TreeHandle& h = Trees();
  void* group = Group();
  static_cast<GroupRecord*>(group)->GroupCount = 3;
  void* series = Series(group, "IV");
  static_cast<SeriesRecord*>(series)->SeriesCount = 4;
  void* sweep = Sweep(series, 5);
  Assign_Strings(static_cast<SweepRecord*>(sweep)->Label, "Sweep5");
  TraceRecord* trace = Trace(sweep, 2);
  h.RefSeries = static_cast<TreeNodeHeader*>(series);
  Assign_Strings(h.FileName, "Cell1");
  struct Case {
    void* node;
    int32_t level;
    const char *text, *number, *position;
    bool highlight;
  };
  // The number column is the record's count right-aligned in three places, blank for the root and
  // for nil. The position label joins the counts of the node and its ancestors with "_". Only the
  // series set as RefSeries is highlighted.
  const Case cases[] = {
      {h.DataRoot, 0, "Cell1", "  ", "root", false},
      {group, 1, "E-7", "  3", "3", false},
      {series, 2, "IV", "  4", "3_4", true},
      {sweep, 3, "Sweep5", "  5", "3_4_5", false},
      {trace, 4, "Trace1", "  2", "3_4_5_2", false},
      {nullptr, 1, "nil", "  ", "NIL", false},
  };
  for (const Case& c : cases) {
    char text[64] = "x", number[16] = "", position[64] = "";
    bool highlight = !c.highlight;
    IconPulse_TreeTools(c.node, c.level, &h, text, number, highlight);
    AppendLabel_TreeTools(c.node, position);
    EXPECT_EQ(Str(text, 64), c.text);
    EXPECT_EQ(Str(number, 16), c.number);
    EXPECT_EQ(Str(position, 64), c.position);
    EXPECT_EQ(highlight, c.highlight) << c.text;
  }
  char text[64];
  char number[16];
  bool highlight;
  Clear_Strings(h.FileName);
  IconPulse_TreeTools(h.DataRoot, 0, &h, text, number, highlight);
  // With no file name the root's text falls back to "Root".
  EXPECT_EQ(Str(text, 64), "Root");
  IconPulse_TreeTools(group, 1, nullptr, text, number, highlight);
  // Without a handle the text is "NIL".
  EXPECT_EQ(Str(text, 64), "NIL");
}

TEST_F(TreeRecords, OneTraceInTheTemporaryFileIsEnough) {
  void* series = Series(Group());
  void* sweep = Sweep(series);
  Trace(sweep, 1);
  TraceRecord* temp = Trace(Sweep(series), 1);
  Select(series);
  EXPECT_FALSE(AllTargetsAreInTempfile_TreeTools(Trees()));
  temp->InTempFile = true;
  // One trace in the temporary file is enough for the series target.
  EXPECT_TRUE(AllTargetsAreInTempfile_TreeTools(Trees()));
  EXPECT_FALSE(AllMarkedTargetsAreInTempfile_TreeTools(Trees())) << "it is not marked";
  SetMark_TreeTools(Get_Tree(sweep, 1), true, 4);
  // Marking only the trace that is not in the temporary file is not enough.
  EXPECT_FALSE(AllMarkedTargetsAreInTempfile_TreeTools(Trees()));
  SetMark_TreeTools(temp, true, 4);
  EXPECT_TRUE(AllMarkedTargetsAreInTempfile_TreeTools(Trees()));
}

namespace {

std::vector<std::string> visits;
bool Visit(void*, void*, void*, void* trace) {
  // Collects display indices and returns false on the third visit, ending the walk.
  visits.push_back(std::to_string(static_cast<TraceRecord*>(trace)->DisplayIndex));
  return visits.size() < 3;
}
bool VisitSweep(void*, void*, void* sweep, bool) {
  visits.push_back("s" + std::to_string(static_cast<SweepRecord*>(sweep)->SweepCount));
  // The first visit sets the control status to Wait, so a series walk waits before going to the
  // next sweep.
  if (visits.size() == 1) State_StimBase.ControlStatus = StatusWait_StimBase;
  return true;
}
int polls = 0;
// Counts polls of the abort hook and reports an abort on the second.
bool StopOnSecondPoll() { return ++polls == 2; }

}  // namespace

TEST_F(TreeRecords, WalkersVisitInOrderAndStopOnFalse) {
  void* series = Series(Group());
  void* sweep = Sweep(series);
  for (int i = 1; i <= 4; ++i) Trace(sweep, i);
  visits.clear();
  EXPECT_FALSE(InSweep_ForAll(nullptr, series, sweep, Visit, true));
  // With the last argument true, the traces are visited from the last back; the third call returns
  // false, so trace 1 is never visited and the walk returns false.
  EXPECT_EQ(visits, (std::vector<std::string>{"4", "3", "2"}));
  visits.clear();
  EXPECT_TRUE(InSweep_ForAll(nullptr, series, Sweep(series), Visit, true)) << "no traces, no calls";
  EXPECT_TRUE(visits.empty());

  // Marked-targets mode passes over an unmarked sweep unless unmarked
  // containers are walked.
  State_StimBase.MarkedOnly = true;
  EXPECT_TRUE(InSweep_ForAll(nullptr, series, sweep, Visit, false));
  // The sweep is unmarked, so no trace is visited and the walk counts as completed.
  EXPECT_TRUE(visits.empty());
  State_StimBase.SweepMarksIgnored = true;
  EXPECT_FALSE(InSweep_ForAll(nullptr, series, sweep, Visit, false));
  // Unmarked containers walked forward: 1, 2, 3, then the third call stops the walk.
  EXPECT_EQ(visits, (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(TreeRecords, ASeriesWalkWaitsWhileTheControlWindowSaysWait) {
  void* series = Series(Group());
  Sweep(series);
  Sweep(series);
  // The stop comes while the walk waits after the first sweep.
  polls = 0;
  visits.clear();
  {
    // The hook is replaced only for this block and restored when the block ends.
    Restore aborted(Hook_Aborted_ControlDialog, StopOnSecondPoll);
    EXPECT_FALSE(InSeries_ForAll(nullptr, series, VisitSweep, false));
    EXPECT_EQ(visits, (std::vector<std::string>{"s1"}));
    // Sweep 2 is never visited; the hook was polled once more after the first poll before the stop
    // came.
    EXPECT_EQ(polls, 2);
  }
  // Headless nobody ends the wait: the walk goes on.
  State_StimBase.ControlStatus = StatusNone_StimBase;
  visits.clear();
  // VisitSweep sets Wait again on its first call; with the hook restored the walk still reaches
  // sweep 2 and returns true.
  EXPECT_TRUE(InSeries_ForAll(nullptr, series, VisitSweep, false));
  EXPECT_EQ(visits, (std::vector<std::string>{"s1", "s2"}));
  State_StimBase.ControlStatus = StatusStop_StimBase;
  // A Stop status is what Stopped_ForAll reports as a stop.
  EXPECT_TRUE(Stopped_ForAll());
}
