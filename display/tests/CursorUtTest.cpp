#include "display/CursorUt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "display/OsciDialog.h"
#include "display/tests/DisplayScene.h"
#include "storage/tests/NotebookLines.h"

using namespace display_test;

namespace {

double FunctionLeft = 0.0;
double FunctionRight = 1.0;
int32_t FunctionSeg = 0;

bool SelectedFunction(bool, bool, double*& left, double*& right, int32_t*& seg, int32_t& count, double& offset) {
  left = &FunctionLeft;
  right = &FunctionRight;
  seg = &FunctionSeg;
  count = 1;
  offset = 0.0;
  return true;
}
bool NoFunction(bool, bool, double*&, double*&, int32_t*&, int32_t&, double&) { return false; }

bool NotebookHas(const std::string& text) {
  for (const std::string& line : NotebookLines())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// A drawn sweep of one ramp trace at count 1 (100 points of 10 ms, the
// value of point i is i), the analysis function selected.
class CursorUtTest : public DisplayScene {
 protected:
  void SetUp() override {
    DisplayScene::SetUp();
    InitModule_CursorUt();
    SelectedTrace_OsciDialog = 1;
    Hook_FunctionCursors_OnlineBase = SelectedFunction;
    series = NewSeries();
    sweep = NewSweep(series);
    trace = Add(sweep, 1, 0.0f);
    for (int32_t i = 0; i < 100; ++i) samples.back()[size_t(i)] = float(i);
    trace->YRange = 100.0;
    ASSERT_TRUE(DoSweep_Display(group, series, sweep, false, false, false, true));
    TreeHandle& t = State_StimBase.Trees;
    t.LastValid = true;
    t.LastSeries = reinterpret_cast<TreeNodeHeader*>(series);
    t.LastSweep = reinterpret_cast<TreeNodeHeader*>(sweep);
    State_StimBase.CursorOnline = State_StimBase.CursorActive = State_StimBase.CursorScan = false;
  }
  void TearDown() override {
    Hook_FunctionCursors_OnlineBase = NoFunction;
    State_StimBase.CursorOnline = State_StimBase.CursorActive = State_StimBase.CursorScan = false;
    DisplayScene::TearDown();
  }
  SeriesRecord* series = nullptr;
  SweepRecord* sweep = nullptr;
  TraceRecord* trace = nullptr;
};

}  // namespace

TEST_F(CursorUtTest, WithoutAFunctionOrATraceNothingCanBeSelected) {
  Hook_FunctionCursors_OnlineBase = NoFunction;
  EXPECT_FALSE(GetTrace_CursorUt());
  EXPECT_TRUE(NotebookHas("  ## Cannot select: no analysis function selected. ## "));
  Hook_FunctionCursors_OnlineBase = SelectedFunction;
  State_StimBase.CursorActive = true;
  SelectedTrace_OsciDialog = 2;  // the sweep has no trace 2
  EXPECT_FALSE(GetTrace_CursorUt());
  EXPECT_TRUE(NotebookHas(" is undefined. ## "));
  SelectedTrace_OsciDialog = 1;
  trace->SampleBuffer = nullptr;
  EXPECT_FALSE(GetTrace_CursorUt());
  EXPECT_TRUE(NotebookHas(" not allocated. ## "));
}

TEST_F(CursorUtTest, MeasureCrossStartsInTheCentreAndStepsOnePixel) {
  State_StimBase.CursorActive = true;
  ResetMeasure_CursorUt();
  ShowCursors_CursorUt(false);
  const DisplaySlot& s = State_StimBase.Displays[1];
  const double cx = (s.Xstart + s.Xend) / 2.0;
  const double cy = (s.Ymin + s.Ymax) / 2.0;
  EXPECT_DOUBLE_EQ(MeasureXpos_CursorUt, cx);
  EXPECT_DOUBLE_EQ(MeasureYpos_CursorUt, cy);
  // One pixel of the drawing area in the slot's coordinates.
  double resX = 0.0, resY = 0.0;
  SetScaling_Graphics(area, s.Xstart, s.Ymin, s.Xend, s.Ymax);
  GetResolution_Graphics(area, resX, resY);
  MoveLeftBoundRight_CursorUt();
  EXPECT_NEAR(MeasureXpos_CursorUt, cx + resX, 1e-9);
  MoveRightBoundRight_CursorUt();
  EXPECT_NEAR(std::fabs(MeasureYpos_CursorUt - cy), std::fabs(resY), 1e-9);
  // "To Notebook" writes the text of the last display.
  ToNotebook_CursorUt();
  ASSERT_FALSE(NotebookLines().empty());
  EXPECT_EQ(NotebookLines().back().rfind("   ", 0), 0u);
  EXPECT_NE(NotebookLines().back().find(",  "), std::string::npos);
}

TEST_F(CursorUtTest, ScanStepsOneOrTenPointsAndWritesThePoint) {
  State_StimBase.CursorScan = true;
  ShowCursors_CursorUt(false);
  MoveRightBoundRight_CursorUt();  // 10 points
  MoveLeftBoundRight_CursorUt();   // 1 point
  ToNotebook_CursorUt();
  EXPECT_TRUE(NotebookHas("[11]:  ")) << (NotebookLines().empty() ? "" : NotebookLines().back());
  // The marker never leaves the loaded points.
  for (int32_t i = 0; i < 20; ++i) MoveRightBoundRight_CursorUt();
  ToNotebook_CursorUt();
  EXPECT_TRUE(NotebookHas("[99]:  ")) << NotebookLines().back();
  for (int32_t i = 0; i < 20; ++i) MoveRightBoundLeft_CursorUt();
  ToNotebook_CursorUt();
  EXPECT_TRUE(NotebookHas("[0]:  ")) << NotebookLines().back();
}

TEST_F(CursorUtTest, BoundsAreNeverStoredCrossed) {
  State_StimBase.CursorOnline = true;
  FunctionLeft = 0.5;
  FunctionRight = 0.5;
  ShowCursors_CursorUt(false);
  // Left bound stepped right past the right one: the two are exchanged.
  MoveLeftBoundRight_CursorUt();
  EXPECT_LE(FunctionLeft, FunctionRight);
  EXPECT_DOUBLE_EQ(FunctionLeft, 0.5);
  EXPECT_GT(FunctionRight, 0.5);
}

// Taking the Y ranges of the last drawn sweep over when "FixedYScale" is
// toggled; the drawn ramp's slot gives the range.
using OsciTakeOver = CursorUtTest;

TEST_F(OsciTakeOver, YRangesBecomeGainAndOffsetOrTheFixedRange) {
  ConfigurationRecord& c = Settings_Setup;
  DisplaySlot& slot = State_StimBase.Displays[1];
  slot.Ymin = -20.0;
  slot.Ymax = 60.0;
  c.FixedYScale = false;
  c.FreezeZeroLine = true;
  ConfigureFixedYScale_OsciDialog();
  EXPECT_DOUBLE_EQ(c.DispGain[1], 2.0 * 100.0 / 80.0);
  EXPECT_DOUBLE_EQ(c.DispOffset[1], -0.5 * 40.0 / 80.0);
  c.FixedYScale = true;
  ConfigureFixedYScale_OsciDialog();
  EXPECT_DOUBLE_EQ(c.FixedYmin[1], -20.0);
  EXPECT_DOUBLE_EQ(c.FixedYmax[1], 60.0);
  // A flat slot has no span to divide by: the scaling stays as it was.
  c.FixedYScale = false;
  c.DispGain[1] = 3.0;
  c.DispOffset[1] = 0.25;
  slot.Ymin = slot.Ymax = 0.5;
  ConfigureFixedYScale_OsciDialog();
  EXPECT_DOUBLE_EQ(c.DispGain[1], 3.0);
  EXPECT_DOUBLE_EQ(c.DispOffset[1], 0.25);
}

TEST_F(CursorUtTest, WithSeveralViewportsTheMeasureCrossStaysInItsViewport) {
  Settings_Setup.MultiChannels = 2;  // bands of 100: trace 1 above 0, trace 2 below
  Add(sweep, 2, 0.0f)->YRange = 100.0;
  ASSERT_TRUE(DoSweep_Display(group, series, sweep, false, false, false, true));
  State_StimBase.CursorActive = true;
  ResetMeasure_CursorUt();
  ShowCursors_CursorUt(false);
  EXPECT_DOUBLE_EQ(MeasureYpos_CursorUt, 50.0);  // the centre of the top band, not of the whole area
  // Stepped up past the band's top, the value shown stays at its edge.
  double resX = 0.0, resY = 0.0;
  const DisplaySlot& s = State_StimBase.Displays[1];
  SetScaling_Graphics(area, s.Xstart, s.Ymin, s.Xend, s.Ymax);
  GetResolution_Graphics(area, resX, resY);
  MeasureYpos_CursorUt = 150.0;
  MoveRightBoundRight_CursorUt();
  ToNotebook_CursorUt();
  ASSERT_FALSE(NotebookLines().empty());
  EXPECT_NE(NotebookLines().back().find(" 100"), std::string::npos) << NotebookLines().back();
  Settings_Setup.MultiChannels = 1;
}
