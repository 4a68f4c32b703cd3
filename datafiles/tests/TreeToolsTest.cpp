/*
 * Tests GetRelatives_TreeTools. The function fills a TreeHandle with the path through a given
 * node: the node's ancestors and, at each lower level, the first child. It also sets the
 * stimulation the sweep names and, when an analysis root is set, the matching analysis nodes. The
 * fixture builds a small data tree and a stimulus tree for each test and wires them into the
 * handle. Each test then calls GetRelatives and compares the handle's fields, reading notebook
 * messages back from the shell list buffer.
 */
#include "datafiles/TreeTools.h"

#include <gtest/gtest.h>

#include <string>

#include "datafiles/Pulsed.h"
#include "runtime/Buffer.h"
#include "runtime/BufferText.h"
#include "runtime/TermIO.h"
#include "storage/Tree.h"

namespace {

// Reads the record numbered by the shell list's record count. A missing buffer gives an empty
// string, so a check against a message fails instead of reading through a null descriptor.
std::string LastNotebookLine() {
  BufferDescriptor* list = Lookup_Buffer("/Shell/List");
  char line[256] = "";
  if (list != nullptr) Get_BufferText(list, RecordCount_BufferText(list), line);
  return line;
}

// Tree records come back as void*, while the handle's root fields take TreeNodeHeader*.
TreeNodeHeader* N(void* record) { return static_cast<TreeNodeHeader*>(record); }

// A data tree of an open set and its stimulus tree:
//   root - group1 (no series)
//        - group2 - series - sweep1 (stimulus 2) - trace1, trace2
//                          - sweep2 (stimulus 0, no traces)
//   stimulus root - seq1, seq2
class Relatives : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule_Buffer();
    InitModule_TermIO();
    // Keeps notebook output off stdout; the message checks read it from the shell list instead.
    EchoToStdout_TermIO = false;
    InitModule_Pulsed();
    data = Define_Tree("PulsedBuf.VN", Levels_Pulsed, RamSizes_Pulsed, RamSizes_Pulsed, nullptr, nullptr, nullptr);
    // Four levels, each record 32 bytes except the second level, where seq1 and seq2 sit, at 248.
    constexpr int32_t stimSizes[] = {32, 248, 32, 32};
    stim = Define_Tree("StimBuf.VN", 4, stimSizes, stimSizes, nullptr, nullptr, nullptr);
    ASSERT_NE(data, nullptr);
    ASSERT_NE(stim, nullptr);
    root = Create_Tree(data, nullptr);
    group1 = Create_Tree(data, root);
    group2 = Create_Tree(data, root);
    series = Create_Tree(data, group2);
    sweep1 = Create_Tree(data, series);
    sweep2 = Create_Tree(data, series);
    trace1 = Create_Tree(data, sweep1);
    trace2 = Create_Tree(data, sweep1);
    // A stimulus count of 2 makes sweep1's path end at seq2, the second child of the stimulus
    // root; sweep2 keeps 0 and so names no stimulation.
    static_cast<SweepRecord*>(sweep1)->StimCount = 2;
    stimRoot = Create_Tree(stim, nullptr);
    seq1 = Create_Tree(stim, stimRoot);
    seq2 = Create_Tree(stim, stimRoot);
    ASSERT_NE(seq2, nullptr);
    handle = TreeHandle{};
    // Any non-null display will do here; a null one makes GetRelatives leave the handle as it was.
    handle.TreeDisplay = &treeView;
    handle.DataTree = data;
    handle.DataRoot = N(root);
    handle.StimTree = stim;
    handle.StimRoot = N(stimRoot);
  }
  void TearDown() override {
    Shutdown_Tree(data);
    Shutdown_Tree(stim);
  }

  // The handle fields one call fills, gathered so a case can be compared in one go.
  struct Path {
    int32_t level;
    void *root, *group, *series, *sweep, *trace, *stimulation;
  };
  static Path PathOf(const TreeHandle& h) {
    return {h.Level, h.Root, h.Group, h.Series, h.Sweep, h.Trace, h.Stimulation};
  }
  static void ExpectPath(const Path& got, const Path& want, const char* what) {
    EXPECT_EQ(got.level, want.level) << what;
    EXPECT_EQ(got.root, want.root) << what;
    EXPECT_EQ(got.group, want.group) << what;
    EXPECT_EQ(got.series, want.series) << what;
    EXPECT_EQ(got.sweep, want.sweep) << what;
    EXPECT_EQ(got.trace, want.trace) << what;
    EXPECT_EQ(got.stimulation, want.stimulation) << what;
  }

  int treeView = 0;
  TreeDescriptor* data = nullptr;
  TreeDescriptor* stim = nullptr;
  void *root, *group1, *group2, *series, *sweep1, *sweep2, *trace1, *trace2;
  void *stimRoot, *seq1, *seq2;
  TreeHandle handle;
};

}  // namespace

TEST_F(Relatives, ThePathRunsThroughTheNodeItsAncestorsAndFirstChildren) {
  struct Case {
    const char* what;
    void* node;
    Path path;
  };
  // group1 has no series, so its path stops at the group; group2 descends through the first
  // series, sweep and trace. A null node clears every entry and sets the level to 0.
  const Case cases[] = {
      {"root", root, {0, root, group1, nullptr, nullptr, nullptr, nullptr}},
      {"group without series", group1, {1, root, group1, nullptr, nullptr, nullptr, nullptr}},
      {"group", group2, {1, root, group2, series, sweep1, trace1, seq2}},
      {"series", series, {2, root, group2, series, sweep1, trace1, seq2}},
      {"sweep without stimulus or traces", sweep2, {3, root, group2, series, sweep2, nullptr, nullptr}},
      {"second trace", trace2, {4, root, group2, series, sweep1, trace2, seq2}},
      {"NIL", nullptr, {0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
  };
  for (const Case& c : cases) {
    GetRelatives_TreeTools(handle, c.node);
    ExpectPath(PathOf(handle), c.path, c.what);
  }
}

TEST_F(Relatives, NothingChangesWithoutTheReplayTreeView) {
  GetRelatives_TreeTools(handle, trace2);
  // With the display removed, the call for group1 is ignored and every entry stays as set for
  // trace2.
  handle.TreeDisplay = nullptr;
  GetRelatives_TreeTools(handle, group1);
  ExpectPath(PathOf(handle), {4, root, group2, series, sweep1, trace2, seq2}, "no tree view");
}

TEST_F(Relatives, ANodeBelowTheTraceLevelIsReportedAndKeepsThePath) {
  constexpr int32_t sizes[] = {16, 16, 16, 16, 16, 16};
  TreeDescriptor* deep = Define_Tree("Deep", 6, sizes, sizes, nullptr, nullptr, nullptr);
  void* node = Create_Tree(deep, nullptr);
  // Five creations below the root put the node at level 5, one past the data tree's trace level 4.
  for (int level = 1; level <= 5; ++level) node = Create_Tree(deep, node);
  ASSERT_NE(node, nullptr);
  GetRelatives_TreeTools(handle, trace1);
  // The level is taken over, but the trace and stimulation from the previous call stay.
  GetRelatives_TreeTools(handle, node);
  EXPECT_EQ(LastNotebookLine(), " ## GetRelatives: illegal Tree Level ## ");
  EXPECT_EQ(handle.Level, 5);
  EXPECT_EQ(handle.Trace, trace1);
  EXPECT_EQ(handle.Stimulation, seq2);
  Shutdown_Tree(deep);
}

TEST_F(Relatives, TheAnalysisTreeFollowsTheEntriesOfTheDataPath) {
  // Analysis root - a1 - ...; a2 - aSeries - first - second - x1, x2.
  constexpr int32_t sizes[] = {16, 16, 16, 16, 16, 16};
  // Analysis levels are matched to the data path by position: group2, the second group, maps to
  // aRoot's second child aGroup2, and the series to aGroup2's first child.
  TreeDescriptor* analysis = Define_Tree("Analysis", 6, sizes, sizes, nullptr, nullptr, nullptr);
  void* aRoot = Create_Tree(analysis, nullptr);
  Create_Tree(analysis, aRoot);
  void* aGroup2 = Create_Tree(analysis, aRoot);
  void* aSeries = Create_Tree(analysis, aGroup2);
  void* first = Create_Tree(analysis, aSeries);
  void* second = Create_Tree(analysis, first);
  void* x1 = Create_Tree(analysis, second);
  void* x2 = Create_Tree(analysis, second);
  ASSERT_NE(x2, nullptr);
  handle.AnalysisRoot = N(aRoot);
  // A nonzero word that the call is expected to reset to 0.
  handle.AnalysisWord = 7;

  // For trace2 under sweep1 the third relative is x1, and for sweep2 it is x2, so that entry
  // follows the sweep's position, not the trace's.
  GetRelatives_TreeTools(handle, trace2);
  EXPECT_EQ(handle.AnalysisGroup, aGroup2);
  EXPECT_EQ(handle.AnalysisSeries, aSeries);
  EXPECT_EQ(handle.AnalysisRelatives[0], first);
  EXPECT_EQ(handle.AnalysisRelatives[1], second);
  EXPECT_EQ(handle.AnalysisRelatives[2], x1);
  EXPECT_EQ(handle.AnalysisWord, 0);
  GetRelatives_TreeTools(handle, sweep2);
  EXPECT_EQ(handle.AnalysisRelatives[2], x2);

  // A series missing there, then a group.
  Delete_Tree(analysis, aSeries);
  GetRelatives_TreeTools(handle, sweep2);
  EXPECT_EQ(LastNotebookLine(), " ASeries Wrong ");
  EXPECT_EQ(handle.AnalysisGroup, aGroup2);
  EXPECT_EQ(handle.AnalysisSeries, nullptr);
  EXPECT_EQ(handle.AnalysisRelatives[2], nullptr);
  // With aGroup2 gone aRoot keeps a single child, so the second data group has no match.
  Delete_Tree(analysis, aGroup2);
  GetRelatives_TreeTools(handle, series);
  EXPECT_EQ(LastNotebookLine(), " AGroup Wrong ");
  EXPECT_EQ(handle.AnalysisGroup, nullptr);
  // The data path itself is complete all the same.
  EXPECT_EQ(handle.Trace, trace1);
  Shutdown_Tree(analysis);
}
