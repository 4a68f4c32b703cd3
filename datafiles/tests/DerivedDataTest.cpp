/*
 * Runs the tree commands that derive data from marked traces: averaging sweeps or series,
 * duplicating, collapsing single-sweep series, compressing and setting zero offsets. The ReplaySet
 * fixture builds groups, series, sweeps and traces with stored samples. Each test marks targets,
 * selects a node and calls the command, then inspects the new nodes, the samples read back with
 * Samples, the stimulus sequences and the notebook. Dialog answers are queued on the UI responder
 * before a command asks. Two tests cover an unwritable set: derived data then goes to a TempData
 * group backed by a temporary file, which for another user's folder lies in the user's own data
 * folder.
 */
#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "datafiles/DataTempFile.h"
#include "datafiles/tests/ReplaySet.h"
#include "platform/sys/SysFiles.h"
#include "storage/tests/OtherUser.h"

namespace {

using DerivedData = ReplaySet;

// Reads the C string four bytes into a record. That is where the tests find the names given to
// Series, with a '*' prefix on derived ones.
std::string Label(void* record) { return static_cast<char*>(record) + 4; }

// Marks the children of node through MarkAllChildren_TreeTools, which is how most tests choose
// their targets.
void MarkAll(void* node) { MarkAllChildren_TreeTools(State_StimBase.Trees, node, false); }

}  // namespace

TEST_F(DerivedData, AveragingMarkedSweepsMakesOneSeriesOfTheirMeanPerTraceIndex) {
  void* group = Group();
  void* series = Series(group, "IV", AddSequence(2, 4));
  const float values[] = {1.0f, 2.0f, 3.0f, 10.0f};
  for (float v : values) {
    void* sweep = Sweep(series);
    Trace(sweep, 1, {v, 2 * v, 3 * v});
    Trace(sweep, 2, {-v, -v, -v});
  }
  Sweep(series);  // unmarked, left out
  Trace(Get_Tree(series, 5), 1, {100, 100, 100});
  // Only sweeps 1 to 4 are marked; sweep 5 would pull the mean towards 100.
  for (int n = 1; n <= 4; ++n) MarkAll(Get_Tree(series, n));
  Select(series);
  AverageSweep_TreeProcs();

  // The average is appended as the group's second series.
  ASSERT_EQ(Entries_Tree(group), 2);
  void* average = Get_Tree(group, 2);
  EXPECT_EQ(Label(average), "*IV");
  EXPECT_EQ(static_cast<SeriesRecord*>(average)->SeriesCount, 2);
  ASSERT_EQ(Entries_Tree(average), 1);
  void* sweep = Get_Tree(average, 1);
  ASSERT_EQ(Entries_Tree(sweep), 2);
  auto* first = static_cast<TraceRecord*>(Get_Tree(sweep, 1));
  auto* second = static_cast<TraceRecord*>(Get_Tree(sweep, 2));
  // The mean of 1, 2, 3 and 10 is 16 / 4 = 4, so trace 1 reads {4, 8, 12} and trace 2 reads {-4,
  // -4, -4}. AverageCount records the 4 sweeps.
  EXPECT_EQ(first->AverageCount, 4);
  // Each sweep weighs as much as the others: the fourth counts 1 against 3.
  EXPECT_EQ(Samples(first), (std::vector<float>{4, 8, 12}));
  EXPECT_EQ(Samples(second), (std::vector<float>{-4, -4, -4}));
  EXPECT_FALSE(GetMark_Tree(average));
  EXPECT_FALSE(State_StimBase.MarkedOnly) << "the marked-targets mode ends with the command";
  // The average has a sequence of its own, a copy of the source's.
  EXPECT_EQ(Entries_Tree(Trees().StimRoot), 2);
  EXPECT_EQ(static_cast<SweepRecord*>(sweep)->StimCount, 2);
}

TEST_F(DerivedData, AveragingSeriesMatchesSweepsByTheirNumbers) {
  void* group = Group();
  const int32_t stim = AddSequence(1, 2);
  void* a = Series(group, "A", stim);
  Trace(Sweep(a, 1), 1, {1, 1});
  Trace(Sweep(a, 2), 1, {2, 2});
  void* b = Series(group, "B", stim);
  Trace(Sweep(b, 2), 1, {4, 4});
  Trace(Sweep(b, 3), 1, {8, 8});  // no sweep 3 in the first series: passed over
  MarkAll(a);
  MarkAll(b);
  Select(group);
  AverageSeries_TreeProcs();

  ASSERT_EQ(Entries_Tree(group), 3);
  void* average = Get_Tree(group, 3);
  ASSERT_EQ(Entries_Tree(average), 2);
  EXPECT_EQ(Samples(static_cast<TraceRecord*>(Get_Tree(Get_Tree(average, 1), 1))), (std::vector<float>{1, 1}));
  // Sweep 1 exists only in A and carries over unchanged. Sweep 2 averages A's 2 and B's 4 to 3.
  EXPECT_EQ(Samples(static_cast<TraceRecord*>(Get_Tree(Get_Tree(average, 2), 1))), (std::vector<float>{3, 3}));
}

TEST_F(DerivedData, AReadOnlySetGetsItsDerivedDataOnceInAGroupTempData) {
  void* group = Group();
  void* series = Series(group, "IV", AddSequence());
  Trace(Sweep(series), 1, {2, 4});
  Trace(Sweep(series), 1, {4, 8});
  // Marking the set read-only sends the derived data elsewhere.
  Trees().ReadWrite = false;
  MarkAll(series);
  Select(series);
  AverageSweep_TreeProcs();
  ASSERT_EQ(Entries_Tree(Trees().DataRoot), 2);
  void* temp = Get_Tree(Trees().DataRoot, 2);
  // A group named TempData is appended to the root to hold it.
  EXPECT_EQ(Label(temp), "TempData");
  ASSERT_EQ(Entries_Tree(temp), 1);
  auto* averaged = static_cast<TraceRecord*>(Get_Tree(Get_Tree(Get_Tree(temp, 1), 1), 1));
  EXPECT_TRUE(averaged->InTempFile);
  EXPECT_TRUE(Trees().TempFile.open);
  // (2 + 4) / 2 = 3 and (4 + 8) / 2 = 6, read back from the temporary file.
  EXPECT_EQ(Samples(averaged), (std::vector<float>{3, 6}));

  Select(series);
  AverageSweep_TreeProcs();
  EXPECT_EQ(Entries_Tree(Trees().DataRoot), 2) << "the temporary file is open: the last group is used";
  EXPECT_EQ(Entries_Tree(temp), 2);
}

// A colleague's set: a folder of another user (root's, 0755) that this user
// may read but not write. What is derived from it goes to a temporary file
// in the user's own data folder, the notebook says why, the derived sweep
// replays from there, and nothing is written beside the set.
TEST_F(DerivedData, AColleaguesSetKeepsItsDerivedDataInTheUsersDataFolder) {
  void* series = Series(Group(), "IV", AddSequence());
  Trace(Sweep(series), 1, {2, 4});
  Trace(Sweep(series), 1, {4, 8});
  Trees().ReadWrite = false;
  MarkAll(series);
  Select(series);
  // As root, folder modes do not stop writes, so the test needs the nobody user and skips when
  // that user cannot be set up.
  const bool root = ::geteuid() == 0;
  NobodyUser nobody;
  if (root) {
    nobody = Nobody();
    if (!nobody.refused.empty()) GTEST_SKIP() << "root sees no modes and " << nobody.refused;
  }
  IOTestFolder home;
  ::setenv("QUORIX_HOME", home.Root().c_str(), 1);
  if (root) {
    ASSERT_EQ(::chown(home.Root().c_str(), nobody.uid, nobody.gid), 0);
  }
  // The set's folder becomes readable but not writable for the user who runs the command.
  ASSERT_EQ(::chmod(folder.Root().c_str(), root ? 0755 : 0555), 0);
  // The temporary file's path, the derived samples as they load, and what
  // the notebook said of the folder.
  const std::string seen = AsUser(nobody, [this] {
    AverageSweep_TreeProcs();
    std::string text = std::string(Trees().TempFilePath) + "\n";
    // The first trace of the second group, where the average goes; a failed
    // average may leave that group empty.
    void* node = Entries_Tree(Trees().DataRoot) == 2 ? Get_Tree(Trees().DataRoot, 2) : nullptr;
    // Walks from the group down through series and sweep to the first trace, stopping at any empty
    // level.
    for (int32_t level = 2; level <= 4 && node != nullptr; ++level)
      node = Entries_Tree(node) > 0 ? Get_Tree(node, 1) : nullptr;
    if (auto* averaged = static_cast<TraceRecord*>(node); averaged != nullptr) {
      text += averaged->InTempFile ? "in the temporary file:" : "in the data file:";
      for (float v : Samples(averaged)) text += " " + std::to_string(int(v));
    }
    text += "\n";
    for (const std::string& line : NotebookLines())
      if (line.rfind("Cannot write in ", 0) == 0 || line.rfind("Temporary data file", 0) == 0) text += line + "\n";
    return text;
  });
  ::chmod(folder.Root().c_str(), 0700);
  CloseAndDelete_DataTempFile();  // still open here when this process ran it
  // "Set.<host>.<pid>.<start>.tmp" of the process that computed it.
  const std::string made = seen.substr(0, seen.find('\n'));
  EXPECT_EQ(made.rfind(home / "Data/Set.", 0), 0u) << made;
  EXPECT_EQ(made.size() - made.rfind(".tmp"), 4u) << made;
  // The file name can be rebuilt only when this process computed the average itself, which is the
  // case when not running as root.
  if (::geteuid() != 0) {
    EXPECT_EQ(made, home / ("Data/" + ProcessFileName_SysFiles("Set.", ".tmp")));
  }
  // The whole report in order: the path, the average 3 6 from the temporary file, and the two
  // notebook lines.
  EXPECT_EQ(seen, made + "\nin the temporary file: 3 6\nCannot write in \"" + folder.Root() +
                      "\": permissions error (on file open).\nTemporary data file opened: \"" + made + "\".  \n");
  // Nothing but Set.dat exists in the set's folder.
  EXPECT_EQ(folder.Listing(), "Set.dat;");
}

TEST_F(DerivedData, DuplicatesCopyTheMarkedTracesAndTheirSamples) {
  void* group = Group();
  void* series = Series(group, "IV", AddSequence(2));
  void* sweep = Sweep(series);
  TraceRecord* kept = Trace(sweep, 1, {1, 2, 3});
  Trace(sweep, 2, {7, 7, 7});
  // Only this trace is marked.
  SetMark_TreeTools(kept, true, 4);
  std::vector<float> loaded = {1, 2, 3};  // the source's samples as the display loaded them
  kept->SampleBuffer = loaded.data();
  kept->LoadedPoints = 3;
  Select(group);
  Duplicate_TreeProcs();
  // The borrowed buffer is detached again before the checks.
  kept->SampleBuffer = nullptr;
  kept->LoadedPoints = 0;
  ASSERT_EQ(Entries_Tree(group), 2);
  void* copy = Get_Tree(group, 2);
  EXPECT_EQ(Label(copy), "IV");
  ASSERT_EQ(Entries_Tree(copy), 1);
  ASSERT_EQ(Entries_Tree(Get_Tree(copy, 1)), 1) << "only the marked trace";
  auto* copied = static_cast<TraceRecord*>(Get_Tree(Get_Tree(copy, 1), 1));
  // The copy's samples were written anew rather than shared with the source's file position.
  EXPECT_NE(copied->FileOffset, kept->FileOffset);
  EXPECT_EQ(copied->SampleBuffer, nullptr) << "a copy never borrows the source's loaded samples";
  EXPECT_EQ(Samples(copied), (std::vector<float>{1, 2, 3}));
  // Three float samples take 12 bytes, so the write position ends just past the copy.
  EXPECT_EQ(Trees().WritePosition, copied->FileOffset + 12);
}

TEST_F(DerivedData, AverageDuplicateAndCollapseWantASeriesGroupOrRoot) {
  void* series = Series(Group(), "IV", AddSequence());
  void* sweep = Sweep(series);
  Trace(sweep, 1, {1});
  MarkAll(sweep);
  // Selecting a sweep is refused with an alert, and nothing is added.
  Select(sweep);
  AverageSweep_TreeProcs();
  EXPECT_NE(LastAlert().find("The selection in the tree must be a series, group, or root!"), std::string::npos);
  EXPECT_EQ(Entries_Tree(Get_Tree(Trees().DataRoot, 1)), 1);
  Select(series);
  UnmarkAllChildren_TreeTools(Trees(), series, false);
  AverageSweep_TreeProcs();
  EXPECT_TRUE(NotebookHas("There are no Marked Targets in the Replay Tree! "));
}

TEST_F(DerivedData, CollapsingSingleSweepSeriesMovesTheirSweepsIntoTheFirst) {
  void* group = Group();
  const int32_t stim = AddSequence();
  void* series[3];
  for (int i = 0; i < 3; ++i) {
    series[i] = Series(group, "Step", stim);
    Trace(Sweep(series[i], 1), 1, {float(i)});
    MarkAll(series[i]);
  }
  // Saved to show that the moved sweep's trace still points at the same stored samples.
  const int32_t offset3 = static_cast<TraceRecord*>(Get_Tree(Get_Tree(series[2], 1), 1))->FileOffset;
  Select(group);
  Collapse_TreeProcs();
  ASSERT_EQ(Entries_Tree(group), 1) << "the emptied series are gone";
  void* collapsed = Get_Tree(group, 1);
  EXPECT_EQ(Label(collapsed), "*Step");
  ASSERT_EQ(Entries_Tree(collapsed), 3);
  for (int n = 1; n <= 3; ++n) {
    auto* sweep = static_cast<SweepRecord*>(Get_Tree(collapsed, n));
    // Sweeps are renumbered 1 to 3 in the first series, each label starts with '*', and bit 0 of
    // SweepFlags is set on every moved sweep but the first.
    EXPECT_EQ(sweep->SweepCount, n);
    EXPECT_EQ(Label(sweep).substr(0, 1), "*") << n;
    EXPECT_EQ(sweep->StimCount, stim);
    EXPECT_EQ((sweep->SweepFlags & 1) != 0, n > 1);
  }
  EXPECT_EQ(static_cast<TraceRecord*>(Get_Tree(Get_Tree(collapsed, 3), 1))->FileOffset, offset3);
  // The shared sequence now counts 3 sweeps.
  EXPECT_EQ(Sequence_Stim(Trees().StimRoot, stim)->NumberSweeps, 3);

  // A series of two sweeps stops the command.
  void* two = Series(group, "Two", stim);
  Trace(Sweep(two), 1, {1});
  Trace(Sweep(two), 1, {1});
  MarkAll(two);
  Select(group);
  Collapse_TreeProcs();
  EXPECT_TRUE(NotebookHas("Only Series with 1 sweep can be collapsed."));
}

TEST_F(DerivedData, CollapseTakesOnlyTheFirstSweepOfASequenceWithIncrements) {
  void* group = Group();
  const int32_t stim = AddSequence();
  // Gives the sequence a voltage increment on channel 1, segment 1.
  auto* segment = Segment_Stim(Channel_Stim(Sequence_Stim(Trees().StimRoot, stim), 1), 1);
  segment->DeltaVIncrement = 0.01;
  void* later = Series(group, "Later", stim);
  // The series' only sweep is number 2, so the series is refused and the increment stays.
  Trace(Sweep(later, 2), 1, {1})->DAChannel = 1;
  MarkAll(later);
  Select(later);
  Collapse_TreeProcs();
  EXPECT_TRUE(NotebookHas("Only Series without stimulus increments can be collapsed."));
  EXPECT_EQ(segment->DeltaVIncrement, 0.01);

  // Unmarking keeps the refused series out of the next run.
  UnmarkAllChildren_TreeTools(Trees(), later, false);
  void* first = Series(group, "First", stim);
  Trace(Sweep(first, 1), 1, {1})->DAChannel = 1;
  MarkAll(first);
  Select(first);
  Collapse_TreeProcs();
  EXPECT_EQ(segment->DeltaVIncrement, 0.0) << "its increments are cleared";
  EXPECT_EQ(Label(first), "*First");
}

TEST_F(DerivedData, CompressionByAFactorOrUpToAMaximum) {
  void* group = Group();
  const int32_t stim = AddSequence(2);
  auto* sequence = Sequence_Stim(Trees().StimRoot, stim);
  // Only channel 1 starts with a factor of 4.
  Channel_Stim(sequence, 1)->CompressionFactor = 4;
  void* series = Series(group, "IV", stim);
  void* sweep = Sweep(series);
  TraceRecord* t1 = Trace(sweep, 1, std::vector<float>(12, 1.0f));
  t1->ADChannel = 1;
  TraceRecord* t2 = Trace(sweep, 2, std::vector<float>(12, 2.0f));
  t2->ADChannel = 2;
  MarkAll(sweep);
  Select(sweep);
  // Factor 5 with a maximum of 10: the maximum decides, divided by each channel's current factor
  // and rounded up. That takes t1's 12 points to 4 and t2's to 1.
  Compression_TreeProcs = 5;
  MaxCompression_TreeProcs = 10;
  // Queues the answer to the command's dialog; each run below queues its own.
  PushButton_UiResponder(0);
  Compress_TreeProcs();
  EXPECT_EQ(t1->DataPoints, 4) << "10 / 4 rounded up: by 3";
  EXPECT_EQ(t2->DataPoints, 1) << "10 / 1: by 10";
  EXPECT_EQ(Channel_Stim(sequence, 1)->CompressionFactor, 4) << "the channel stays";

  // With no maximum, plain factor 2 halves t1 from 4 to 2 points and multiplies its channel's
  // factor to 4 * 2 = 8.
  MaxCompression_TreeProcs = 0;
  Compression_TreeProcs = 2;
  PushButton_UiResponder(0);
  Compress_TreeProcs();
  EXPECT_EQ(t1->DataPoints, 2);
  EXPECT_EQ(Channel_Stim(sequence, 1)->CompressionFactor, 8);
  EXPECT_EQ(Samples(t1), (std::vector<float>{1, 1}));

  // A read-only set leaves its traces unchanged and names them in the notebook.
  Trees().ReadWrite = false;
  PushButton_UiResponder(0);
  Compress_TreeProcs();
  EXPECT_TRUE(NotebookHas("Trace is read-only: TRACE_1_1_1_1 - Series: IV"));
  EXPECT_EQ(t1->DataPoints, 2);
}

TEST_F(DerivedData, TheZeroOffsetDialogComesBackUntilItsBoundsMakeSense) {
  void* series = Series(Group(), "IV", AddSequence());
  // Segment 0 leaves channel 1 with no zero segment.
  Channel_Stim(Sequence_Stim(Trees().StimRoot, 1), 1)->ZeroOffsetSegment = 0;
  void* sweep = Sweep(series);
  TraceRecord* marked = Trace(sweep, 1, {1, 1});
  marked->ADChannel = 1;
  marked->ZeroOffset = 5.0;
  TraceRecord* other = Trace(sweep, 2, {1, 1});
  other->ADChannel = 1;
  other->ZeroOffset = 5.0;
  // Only the first trace is marked; both share AD channel 1 and an offset of 5.
  SetMark_TreeTools(marked, true, 4);
  Select(series);
  // Answers are taken in order: left 50 against right 40 is refused and its alert acknowledged, -1
  // is refused likewise, then 20 and 40 are accepted.
  PushTexts_UiResponder({"1", "50", "40", "0"});
  PushButton_UiResponder(0);  // the alert's OK
  PushTexts_UiResponder({"1", "-1", "40", "0"});
  PushButton_UiResponder(0);
  PushTexts_UiResponder({"1", "20", "40", "0"});
  ZeroOffset_TreeProcs();
  std::vector<std::string> alerts;
  for (const AskedQuestion& q : Asked_UiResponder())
    if (q.question.kind == QuestionKind::alert) alerts.push_back(q.message);
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_NE(alerts[0].find("Left bound must be < right bound!"), std::string::npos);
  EXPECT_NE(alerts[1].find("Left bound must be >= 0 % !"), std::string::npos);
  // The accepted percentages are kept as fractions: 20 % gives 0.2 and 40 % gives 0.4.
  EXPECT_DOUBLE_EQ(ZeroLeftBound_TreeProcs, 0.2);
  EXPECT_DOUBLE_EQ(ZeroRightBound_TreeProcs, 0.4);
  // Without a zero segment the offset of the marked trace of index 1 is 0.
  EXPECT_EQ(marked->ZeroOffset, 0.0);
  EXPECT_EQ(other->ZeroOffset, 5.0);
  EXPECT_FALSE(State_StimBase.MarkedOnly);

  // Headless, values refused twice end the command instead of asking for ever.
  marked->ZeroOffset = 5.0;
  PushTexts_UiResponder({"40", "20", "40", "0"});
  ZeroOffset_TreeProcs();
  EXPECT_TRUE(NotebookHas("the bounds were refused again; cancelled."));
  // The cancelled command leaves the marked trace's offset at 5.
  EXPECT_EQ(marked->ZeroOffset, 5.0);
}

TEST_F(DerivedData, AFailedAverageLeavesNoSeriesBehind) {
  void* group = Group();
  void* series = Series(group, "IV", AddSequence());
  Trace(Sweep(series), 1, {1, 2, 3});
  Trace(Sweep(series), 1, {3, 4, 5});
  MarkAll(series);
  Select(series);
  State_StimBase.ScratchSize = 8;  // too small to store a trace of three samples
  AverageSweep_TreeProcs();
  EXPECT_TRUE(NotebookHas("Storing trace failed."));
  // The series made for the average held only unmarked traces, and still went.
  EXPECT_EQ(Entries_Tree(group), 1);
  EXPECT_FALSE(State_StimBase.MarkedOnly);
}

TEST_F(DerivedData, ADuplicateOfSamplesInTheOtherByteOrderLeavesTheSourceAsItWas) {
  void* group = Group();
  void* series = Series(group, "IV", AddSequence());
  TraceRecord* source = Trace(Sweep(series), 1, {1.5f, -2.0f, 4.0f});
  // The samples as a machine of the other byte order wrote them.
  std::vector<uint8_t> bytes(12);
  int32_t count = 12;
  // The stored 12 bytes are read, each 4-byte sample is reversed, and the bytes are written back
  // in place.
  ASSERT_TRUE(SetPosition_IOBytes(Trees().DataFile, 0, source->FileOffset));
  ASSERT_TRUE(Read_IOBytes(Trees().DataFile, count, bytes.data()));
  for (size_t i = 0; i < bytes.size(); i += 4) std::swap(bytes[i], bytes[i + 3]), std::swap(bytes[i + 1], bytes[i + 2]);
  ASSERT_TRUE(SetPosition_IOBytes(Trees().DataFile, 0, source->FileOffset));
  ASSERT_TRUE(Write_IOBytes(Trees().DataFile, count, bytes.data()));
  // Flipping the kind's little-endian flag makes the trace still read as the same values.
  source->DataKind ^= LittleEndian_Pulsed;
  const uint16_t kind = source->DataKind;
  MarkAll(series);
  Select(group);
  Duplicate_TreeProcs();
  ASSERT_EQ(Entries_Tree(group), 2);
  auto* copy = static_cast<TraceRecord*>(Get_Tree(Get_Tree(Get_Tree(group, 2), 1), 1));
  // Duplicating leaves the source's kind unchanged, and both source and copy read the original
  // values.
  EXPECT_EQ(source->DataKind, kind);
  EXPECT_EQ(Samples(source), (std::vector<float>{1.5f, -2.0f, 4.0f}));
  EXPECT_EQ(Samples(copy), (std::vector<float>{1.5f, -2.0f, 4.0f}));
}
