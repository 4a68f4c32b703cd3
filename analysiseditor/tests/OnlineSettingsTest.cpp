// The graph, entry and scaling settings of the Analysis window, and the
// scrolling of its lists.
#include <gtest/gtest.h>

#include <string>

#include "analysiseditor/tests/EditorWorld.h"
#include "storage/tests/NotebookLines.h"

using namespace editor;

namespace {

// True when any notebook line contains text as a substring; an empty notebook gives false.
bool NotebookHas(const std::string& text) {
  for (const std::string& line : NotebookLines())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

class OnlineSettingsTest : public EditorWorld {
 protected:
  // Each new method goes under the root and gets default settings and one default function of kind
  // 7.
  void AddMethods(int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
      auto* m = static_cast<MethodRecord*>(Create_Tree(OnlinePool_OnlineBase, OnlineRoot_OnlineBase));
      FillDefaultMethod_OnlineProcs(OnlineRoot_OnlineBase, m);
      FillDefaultFunction_OnlineProcs(static_cast<FunctionRecord*>(Create_Tree(OnlinePool_OnlineBase, m)), 7);
    }
  }
  // Functions go under the current method; the function list is refreshed once, after all are
  // added.
  void AddFunctions(int32_t n, uint8_t kind = 10) {
    for (int32_t i = 0; i < n; ++i)
      FillDefaultFunction_OnlineProcs(
          static_cast<FunctionRecord*>(Create_Tree(OnlinePool_OnlineBase, OnlineMethod_OnlineBase)), kind);
    UpdateFunction_OnlineProcs(true);
  }
  GraphRecord& Graph(int32_t g) { return OnlineMethod_OnlineBase->Graphs[g]; }
  // Text of row n of a list item, read into an 80-character buffer and returned as a string.
  std::string ListText(int32_t item, int32_t n) {
    char text[80] = "";
    GetListText_ModDialogUt(D(), item, n, text);
    return text;
  }
};

TEST_F(OnlineSettingsTest, TheMethodListScrollsAndItsEmptyRowMakesAMethod) {
  // With the world's one method, four more make five.
  AddMethods(4);
  Click(OAEnd_OnlineFill);
  // The current method is offset plus active row: 2 + 3 gives Method(5), the last.
  EXPECT_EQ(MethodScrollOffset_OnlineBase, 2);
  EXPECT_EQ(ActiveMethodIndex_OnlineBase, 3);
  EXPECT_EQ(OnlineMethod_OnlineBase, Method(5));
  EXPECT_EQ(Text(OA1_OnlineFill), "Def-3");
  EXPECT_EQ(Text(OA1_OnlineFill + 4), "Def-5");
  // The row after the last method is empty, and its neighbour shows 6, the number a new method
  // takes.
  EXPECT_EQ(Text(OA1_OnlineFill + 6), "");
  EXPECT_EQ(Text(OA1_OnlineFill + 7), "6");
  PushText_UiResponder("Next");
  // The pushed text and button answer the questions a click on the empty row asks: the new
  // method's name, then whether to copy.
  PushButton_UiResponder(2);  // no copy of the current method
  Click(OA1_OnlineFill + 6);
  ASSERT_EQ(Methods(), 6);
  EXPECT_STREQ(Method(6)->Name, "Next");
  EXPECT_EQ(OnlineMethod_OnlineBase, Method(6));
  Click(OABegin_OnlineFill);
  EXPECT_EQ(MethodScrollOffset_OnlineBase, 0);
  EXPECT_EQ(OnlineMethod_OnlineBase, Method(1));
}

TEST_F(OnlineSettingsTest, TheGraphListScrollsThreeRowsAtATime) {
  Click(GraphEnd_OnlineFill);
  // Sixteen graphs in three rows: the end leaves offset 13, showing graphs 14 to 16, and makes the
  // last, index 15, current, so the third row reads Graph 16.
  EXPECT_EQ(GraphScrollOffset_OnlineBase, 13);
  EXPECT_EQ(ActiveGraphIndex_OnlineBase, 15);
  EXPECT_EQ(Text(Gr1_OnlineFill + 2), "Graph 16");
  Click(GraphBegin_OnlineFill);
  EXPECT_EQ(GraphScrollOffset_OnlineBase, 0);
  EXPECT_EQ(ActiveGraphIndex_OnlineBase, 0);
  Click(Gr1_OnlineFill + 1);
  EXPECT_EQ(ActiveGraphIndex_OnlineBase, 1);
  // A page right moves the offset by three rows, from 0 to 3, and makes the graph in its first
  // row, Graph 4, current.
  Click(GraphPageRight_OnlineFill);
  EXPECT_EQ(GraphScrollOffset_OnlineBase, 3);
  EXPECT_EQ(ActiveGraphIndex_OnlineBase, 3);
  EXPECT_EQ(Text(Gr1_OnlineFill), "Graph 4");
}

TEST_F(OnlineSettingsTest, AFunctionBeyondSixteenIsChosenByItsIndex) {
  // The list offers sixteen functions; entry 17 asks for an index instead.
  AddFunctions(24);
  PushText_UiResponder("20");
  Choose(EnX0_OnlineFill, 17);
  // Index 20 is taken, and row 18 of the list then names the function with its index.
  EXPECT_EQ(Graph(0).Entries[0].XFunction, 20);
  EXPECT_EQ(ListText(EnX0_OnlineFill, 18), "Mean_1 (#20)");
  PushText_UiResponder("30");
  Choose(EnX0_OnlineFill + 1, 17);
  // An index with no function, 30, leaves function 1 and an alert.
  EXPECT_EQ(Graph(0).Entries[1].XFunction, 1);
  EXPECT_EQ(Asked_UiResponder().back().message, "There is no function with index 30.");
  // A function up to sixteen is chosen from the list itself.
  Choose(EnY0_OnlineFill + 2, 4);
  // The list's rows run one below the function indices: row 4 picks function 5.
  EXPECT_EQ(Graph(0).Entries[2].YFunction, 5);
}

TEST_F(OnlineSettingsTest, WrapNeedsFixedLinearAxesAndACurveTakesItsPlace) {
  Graph(0).XScaling.ScaleMode = Fixed_OnlineBase;
  Graph(0).YScaling.ScaleMode = Fixed_OnlineBase;
  Graph(0).XScaling.AxisType = Log_OnlineBase;
  UpdateFunction_OnlineProcs(true);
  // With a logarithmic X axis the wrap choice is refused, reset to 0 and reported in the notebook.
  Choose(Wrap_OnlineFill, 1);
  EXPECT_EQ(Graph(0).Wrap, 0);
  EXPECT_TRUE(NotebookHas("  ## Wrap deactivated: requires fixed X- and Y-scaling, and linear X-axis ! ## "));
  Graph(0).XScaling.AxisType = Linear_OnlineBase;
  // Once X is linear, with both axes still fixed, wrap 2 is kept.
  Choose(Wrap_OnlineFill, 2);
  EXPECT_EQ(Graph(0).Wrap, 2);
  // A trace as the first entry's X: no wrap, the overlay of sweeps instead.
  FillDefaultFunction_OnlineProcs(OnlineFunction_OnlineBase, 39);
  Choose(XScale_OnlineFill, 1);
  // Changing the X scale with a trace function current turns wrap off, hides its choice and shows
  // the overlay of sweeps instead.
  EXPECT_EQ(Graph(0).Wrap, 0);
  EXPECT_FALSE(Item(Wrap_OnlineFill).isVisibleItem);
  EXPECT_TRUE(Item(OvrlSwp_OnlineFill).isVisibleItem);
}

TEST_F(OnlineSettingsTest, FixedWithLastLimitsBringsBackTheLimitsLastEnteredInFixedMode) {
  // X scale entry 0 is fixed mode; limits typed there go into FixedMin and FixedMax.
  Choose(XScale_OnlineFill, 0);
  EXPECT_EQ(Graph(0).XScaling.ScaleMode, Fixed_OnlineBase);
  Type(XMin_OnlineFill, "2");
  Type(XMax_OnlineFill, "7");
  EXPECT_EQ(Graph(0).XScaling.FixedMin, 2.0);
  EXPECT_EQ(Graph(0).XScaling.FixedMax, 7.0);
  Choose(XScale_OnlineFill, 1);
  Graph(0).XScaling.Min = -1.0;
  Graph(0).XScaling.Max = 1.0;
  Graph(0).XScaling.Nice = true;
  // Entry 4 switches back to fixed and copies FixedMin and FixedMax, 2 and 7, over the automatic
  // -1 and 1, clearing Nice.
  Choose(XScale_OnlineFill, 4);
  EXPECT_EQ(Graph(0).XScaling.ScaleMode, Fixed_OnlineBase);
  EXPECT_EQ(Graph(0).XScaling.Min, 2.0);
  EXPECT_EQ(Graph(0).XScaling.Max, 7.0);
  EXPECT_FALSE(Graph(0).XScaling.Nice);
}

TEST_F(OnlineSettingsTest, AGraphSwitchedOnTakesTheXAxisOfTheFirstGraphOfItsWindow) {
  // Graphs 2 and 5 share window 1, in which graph 2 comes first.
  OnlineRoot_OnlineBase->GraphWindow[2] = 1;
  OnlineRoot_OnlineBase->GraphWindow[5] = 1;
  Graph(2).Active = true;
  Graph(2).XScaling.ScaleMode = Fixed_OnlineBase;
  Graph(2).XScaling.Max = 50.0;
  Graph(2).Wrap = 1;
  // Making graph 5 current scrolls the graph list to offset 3, so graph 5 sits in the third row,
  // Gr1Active_OnlineFill + 2.
  DoSetOnlineGraph_OnlineProcs(5);
  ASSERT_EQ(GraphScrollOffset_OnlineBase, 3);
  Choose(Gr1Active_OnlineFill + 2, 1);
  EXPECT_TRUE(Graph(5).Active);
  // Switching graph 5 on copies graph 2's X scaling, with its max of 50, and its wrap.
  EXPECT_EQ(Graph(5).XScaling.Max, 50.0);
  EXPECT_EQ(Graph(5).Wrap, 1);
  EXPECT_EQ(Graph(5).YScaling.Max, 1.0);  // the Y axis stays its own
}

TEST_F(OnlineSettingsTest, OverlayImpliesOverlaidSweepsAndAGraphIsCopiedWhole) {
  Graph(0).OverlaySweeps = false;
  UpdateFunction_OnlineProcs(true);
  // Overlay switches on overlaid sweeps as well.
  Click(Overlay_OnlineFill);
  EXPECT_TRUE(Graph(0).Overlay);
  EXPECT_TRUE(Graph(0).OverlaySweeps);

  std::snprintf(Graph(6).Header, sizeof Graph(6).Header, "Source");
  Graph(6).Entries[2].YFunction = 9;
  // The copy prompt counts graphs from one: 7 names Graph(6), whose header and entries replace
  // graph 0's.
  PushText_UiResponder("7");
  Click(GrCopy_OnlineFill);
  EXPECT_STREQ(Graph(0).Header, "Source");
  EXPECT_EQ(Graph(0).Entries[2].YFunction, 9);
}

TEST_F(OnlineSettingsTest, AFittedCurveCannotKeepCursorsOnTheTrace) {
  FillDefaultFunction_OnlineProcs(OnlineFunction_OnlineBase, 39);
  // A function of kind 39 whose cursors come from the segment.
  OnlineFunction_OnlineBase->CursorSource = CursorsOfSegment_OnlineBase;
  UpdateFunction_OnlineProcs(true);
  Click(DoFit_OnlineFill);  // "Ramps only"
  EXPECT_TRUE(OnlineFunction_OnlineBase->NoFit);
  OnlineFunction_OnlineBase->CursorSource = CursorsOfTrace_OnlineBase;
  // After the source was set to the trace, the check puts it back to the segment because NoFit is
  // set.
  CheckDoFit_OnlineProcs();
  EXPECT_EQ(OnlineFunction_OnlineBase->CursorSource, CursorsOfSegment_OnlineBase);
}

}  // namespace
