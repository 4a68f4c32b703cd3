// A graph made to show in Analysis Window 1 from the Analysis window, as a
// person does it in the program's real window: there the display hands the
// program a quick press, drag and release all at once, and the pointer the
// program reads has reached the release before the press is looked at.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/tests/AnalysisWindows.h"
#include "analysiseditor/tests/EditorWorld.h"
#include "platform/sys/tests/Restore.h"

using namespace editor;

namespace {

// A display whose input is all in the queue already: reading the pointer
// takes up the movements queued before the next press or release.
void DisplayPump(double maxWaitSeconds) { Advance_SysClock(maxWaitSeconds > 0.0 ? maxWaitSeconds : 0.0); }

class OnlineGraphWindowTest : public EditorWorld {
 public:
  OnlineGraphWindowTest() { graphWindow1 = true; }

 protected:
  GraphRecord& Graph(int32_t g) { return OnlineMethod_OnlineBase->Graphs[g]; }
  // A series of n sweeps in the data tree, each analysed as it is acquired.
  void AnalyseSeries(int32_t n) {
    TreeHandle& t = State_StimBase.Trees;
    void* group = Create_Tree(t.DataTree, t.DataRoot);
    ASSERT_NE(group, nullptr);
    auto* series = static_cast<SeriesRecord*>(Create_Tree(t.DataTree, group));
    ASSERT_NE(series, nullptr);
    for (int32_t k = 1; k <= n; ++k) {
      auto* sweep = static_cast<SweepRecord*>(Create_Tree(t.DataTree, series));
      ASSERT_NE(sweep, nullptr);
      sweep->SweepCount = k;
      OnlineAnalysis_OnlineRun(series, sweep, nullptr, k == 1, k == n);
    }
  }
};

TEST_F(OnlineGraphWindowTest, AGraphSwitchedOnByAQuickDragShowsItsPointsInItsWindow) {
  AtExit noDisplay([] { InstallBackend_UiEvents(InputBackend{nullptr}); });
  InstallBackend_UiEvents(InputBackend{DisplayPump});
  ASSERT_TRUE(GraphDialog1_OnlineDialog.isShown);
  // The method's function counts the sweeps: each point has its own place.
  FillDefaultFunction_OnlineProcs(OnlineFunction_OnlineBase, 0);
  UpdateFunction_OnlineProcs(true);

  Choose(Gr1Active_OnlineFill, 1);  // "On"
  ASSERT_TRUE(Graph(0).Active) << "the graph's list kept " << Text(Gr1Active_OnlineFill);
  const DialogItem& row = Item(GraphWin1_OnlineFill);
  Click(GraphWin1_OnlineFill, row.specific.check.box.left - row.frame.left + 3);
  ASSERT_EQ(OnlineRoot_OnlineBase->GraphWindow[0], 1);
  Click(ENr1_OnlineFill);
  ASSERT_TRUE(Graph(0).Entries[0].Active);

  AnalyseSeries(5);
  const GraphDescriptor& d = GraphDescr_OnlineGraphs[0];
  ASSERT_EQ(d.LastIndex, 4);
  ASSERT_NE(d.Layout.Plot, nullptr);
  // Each point has a pixel of its entry's colour at its place in the window.
  const uint16_t* c = Graph(0).Entries[0].Color;
  const RGBColor colour{c[0], c[1], c[2]};
  analysis_test::Screenshot shot(folder / "screen.png");
  ASSERT_TRUE(shot.Ok());
  std::vector<int32_t> columns;
  int32_t index = 0;
  int32_t state = 0;
  while (ForEachDo_OnlineRun(0, true, index, state)) {
    int32_t h = 0, v = 0;
    WindowToGlobal_Graphics(d.Layout.Plot, GetResult_X_OnlineRun(index, 0, 0), GetResult_Y_OnlineRun(index, 0, 0),
                            h, v);
    EXPECT_TRUE(shot.Near(h, v, colour, 3)) << "point " << index << " at " << h << "," << v;
    columns.push_back(h);
  }
  EXPECT_EQ(columns.size(), 5u);
  for (size_t k = 1; k < columns.size(); ++k) EXPECT_GT(columns[k], columns[k - 1]);
}

}  // namespace
