/*
 * Replays one series of three sweeps, each with two traces, through the tree procedures, and
 * records every call they make to the display, the listings and the analysis as a line in calls.
 * The calls reach the test through hooks that SetUp swaps in. The fixture builds a stimulus
 * sequence of two channels and three sweeps and points the series at it. Each test selects a node
 * or names the nodes directly, then compares the recorded calls in order. The expected lists show
 * each sweep drawn last trace first, then analysed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datafiles/ForAll.h"
#include "datafiles/tests/ReplaySet.h"
#include "platform/sys/tests/Restore.h"

namespace {

// What the display, the listings and the analysis were asked to do, in order.
std::vector<std::string> calls;

// Gives the node's label as AppendLabel_TreeTools writes it into a 64-character buffer, such as
// 1_1_2_1 for the first trace of the second sweep in the expectations below; a null node gives
// nil.
std::string Name(void* node) {
  if (node == nullptr) return "nil";
  char label[64] = "";
  AppendLabel_TreeTools(node, label);
  return label;
}
// Stands in for the trace display, logging draw for offline replay and draw online for
// acquisition.
bool DrawTrace(void*, void*, void*, void* trace, bool offline) {
  calls.push_back(std::string(offline ? "draw " : "draw online ") + Name(trace));
  return true;
}
// Logs the offline analysis of a sweep with its first and send flags, so the tests see which sweep
// opens a series and whether send was set.
void Offline(void*, void* sweep, void*, bool first, bool send) {
  calls.push_back("analyse " + Name(sweep) + (first ? " first" : "") + (send ? " send" : ""));
}
void Online(void*, void* sweep, void*, int32_t, bool send) {
  calls.push_back("online " + Name(sweep) + (send ? " send" : ""));
}
void SeriesInfo(void*, void*, void* series, void*, void*) { calls.push_back("info " + Name(series)); }
void SweepInfo(void*, void*, void*, void* sweep, void*) { calls.push_back("info " + Name(sweep)); }
void Erase(bool, bool) { calls.push_back("erase"); }
// The user presses "next" while the first sweep is drawn.
bool NextAfterFirst(void*, void*, void*, void* trace, bool) {
  calls.push_back("draw " + Name(trace));
  // Setting the control status while the first trace is drawn makes replay skip the rest of the
  // series; the test expects the status back at none afterwards.
  State_StimBase.ControlStatus = StatusNext_StimBase;
  return true;
}

class Replay : public ReplaySet {
 protected:
  void SetUp() override {
    ReplaySet::SetUp();
    calls.clear();
    Hook_Trace_Display = DrawTrace;
    Hook_OfflineAnalysis_OnlineRun = Offline;
    Hook_OnlineAnalysis_OnlineRun = Online;
    Hook_SeriesInfo_ShowPulsed = SeriesInfo;
    Hook_SweepInfo_ShowPulsed = SweepInfo;
    Hook_Erase_Display = Erase;
    // The entry number returned becomes the series' stimulus, which Sweep copies into each sweep's
    // StimCount.
    const int32_t stim = AddSequence(2, 3);
    group = Group();
    series = Series(group, "IV", stim);
    // Each sweep gets traces of display index 1 and 2 and no stored samples.
    for (void*& sweep : sweeps) {
      sweep = Sweep(series);
      Trace(sweep, 1);
      Trace(sweep, 2);
    }
  }
  void* group = nullptr;
  void* series = nullptr;
  void* sweeps[3] = {};
};

}  // namespace

TEST_F(Replay, ASeriesIsReplayedSweepBySweepLastTraceFirstAndAnalysed) {
  Select(series);
  ASSERT_TRUE(ShowAndAnalyze_TreeProcs(true, false));
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "draw 1_1_1_2", "draw 1_1_1_1", "analyse 1_1_1 first send",  //
                       "draw 1_1_2_2", "draw 1_1_2_1", "analyse 1_1_2 send",        //
                       "draw 1_1_3_2", "draw 1_1_3_1", "analyse 1_1_3 send",
                   }));
  // After a finished replay the flag is cleared, analysis stays on, and the last series and sweep
  // point at what was replayed.
  EXPECT_FALSE(Replaying_TreeProcs);
  EXPECT_TRUE(DoAnalyze_TreeProcs);
  EXPECT_EQ(Trees().LastSeries, series);
  EXPECT_EQ(Trees().LastSweep, sweeps[2]);

  // A trace target is drawn without analysis; a sweep target with the sendFlag given.
  calls.clear();
  // Get_Tree takes the second sweep's second trace, so only 1_1_2_2 is drawn.
  Select(Get_Tree(sweeps[1], 2));
  ASSERT_TRUE(ShowAndAnalyze_TreeProcs(true, true));
  EXPECT_EQ(calls, (std::vector<std::string>{"draw 1_1_2_2"}));
  calls.clear();
  Select(sweeps[1]);
  ASSERT_TRUE(ShowSelection_TreeProcs(true));
  EXPECT_EQ(calls, (std::vector<std::string>{"draw 1_1_2_2", "draw 1_1_2_1", "analyse 1_1_2"}));
  calls.clear();
  ASSERT_TRUE(ShowSelection_TreeProcs(false));
  EXPECT_EQ(calls, (std::vector<std::string>{"draw 1_1_2_2", "draw 1_1_2_1"}));
}

TEST_F(Replay, NextSkipsTheRestOfTheSeriesAndThenRunsOn) {
  Restore trace(Hook_Trace_Display, NextAfterFirst);
  Select(series);
  EXPECT_TRUE(ShowAndAnalyze_TreeProcs(true, false));
  // Only the first sweep's last trace is drawn before its analysis; the other trace and the
  // remaining sweeps are skipped.
  EXPECT_EQ(calls, (std::vector<std::string>{"draw 1_1_1_2", "analyse 1_1_1 first send"}));
  EXPECT_EQ(State_StimBase.ControlStatus, StatusNone_StimBase);
}

TEST_F(Replay, InMarkedModeOnlyMarkedNodesAreListedAndAnalysedButAllAreDrawn) {
  Settings_Setup.ShowTreeInfo = true;
  State_StimBase.MarkedOnly = true;
  State_StimBase.SweepMarksIgnored = true;
  // Only the first trace of the second sweep is marked, yet the expected calls draw every sweep,
  // list only the series and analyse only the second sweep.
  SetMark_TreeTools(Get_Tree(sweeps[1], 1), true, 4);
  Select(group);
  ASSERT_TRUE(ShowAndAnalyze_TreeProcs(true, false));
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "info 1_1",                                                 //
                       "draw 1_1_1_2", "draw 1_1_1_1",                             //
                       "draw 1_1_2_2", "draw 1_1_2_1", "analyse 1_1_2 send",       //
                       "draw 1_1_3_2", "draw 1_1_3_1",
                   }));
}

TEST_F(Replay, NothingIsReplayedWithoutATraceOrWhileReplaying) {
  // A new group holds no trace, so nothing is drawn and no replay line reaches the notebook.
  Select(Group());  // a new empty group
  EXPECT_FALSE(ShowAndAnalyze_TreeProcs(true, false));
  EXPECT_TRUE(calls.empty());
  EXPECT_FALSE(NotebookHas("replay"));

  // While the replay flag is set, both series and single-sweep display refuse and write the reason
  // to the notebook.
  Replaying_TreeProcs = true;
  Select(series);
  EXPECT_FALSE(ShowAndAnalyze_TreeProcs(true, false));
  EXPECT_FALSE(DisplaySweep_TreeProcs(group, series, sweeps[0]));
  EXPECT_TRUE(NotebookHas("Cannot replay while replaying... "));
  EXPECT_TRUE(calls.empty());
  Replaying_TreeProcs = false;

  // A replay step gives way to an acquisition that wants to draw.
  Interrupt_TreeProcs = true;
  EXPECT_FALSE(DisplaySeries_TreeProcs(group, series, true));
  EXPECT_TRUE(NotebookHas("Interrupting replay for acquisition... "));
  Interrupt_TreeProcs = false;
}

TEST_F(Replay, AnAcquiredSweepIsDrawnOnlineAndTheFirstOfASeriesErases) {
  // The first sweep of a series erases before its traces are drawn online, and the online analysis
  // gets send.
  ASSERT_TRUE(DisplayOnlineSweep_TreeProcs(group, series, sweeps[0], true));
  EXPECT_EQ(calls, (std::vector<std::string>{"erase", "draw online 1_1_1_2", "draw online 1_1_1_1",
                                             "online 1_1_1 send"}));
  EXPECT_EQ(Trees().DrawLevel, 3);
  EXPECT_TRUE(OfflineMode_TreeProcs);
  EXPECT_FALSE(Replaying_TreeProcs);
  EXPECT_FALSE(Interrupt_TreeProcs);

  // Overlaid sweeps: the second is drawn over the first.
  Settings_Setup.OverlaySweeps = true;
  calls.clear();
  ASSERT_TRUE(DisplayOnlineSweep_TreeProcs(group, series, sweeps[1], false));
  EXPECT_EQ(calls.front(), "draw online 1_1_2_2");
  // An overlaid later sweep leaves the draw level at 2, where the first sweep left 3.
  EXPECT_EQ(Trees().DrawLevel, 2);
  // "OverlayAll" keeps even the first sweep of a series.
  Settings_Setup.OverlayAll = true;
  calls.clear();
  ASSERT_TRUE(DisplayOnlineSweep_TreeProcs(group, series, sweeps[0], false));
  EXPECT_EQ(calls.front(), "draw online 1_1_1_2");
  // A null sweep is refused.
  EXPECT_FALSE(DisplayOnlineSweep_TreeProcs(group, series, nullptr, false));
}
