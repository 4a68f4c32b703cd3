#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "acquisition/Continuous.h"
#include "display/tests/DisplayScene.h"

using namespace display_test;
using DisplayDraw = DisplayScene;

TEST_F(DisplayDraw, ASweepIsComposedOffScreenLastTraceFirstAndCopiedOnce) {
  SeriesRecord* series = NewSeries();
  SweepRecord* sweep = NewSweep(series);
  TraceRecord* one = Add(sweep, 1, 2.0f);
  Add(sweep, 2, 2.0f);    // the same samples: trace 1 ends on top
  Add(sweep, 3, -6.0f);
  Settings_Setup.TraceRGB[3] = Green;
  ASSERT_TRUE(DoSweep_Display(group, series, sweep, false, false, false, true));
  EXPECT_TRUE(ColourAt(2.0, Red));
  EXPECT_FALSE(ColourAt(2.0, Green));
  EXPECT_TRUE(ColourAt(-6.0, Green));
  const TreeHandle& t = State_StimBase.Trees;
  EXPECT_TRUE(t.LastValid);
  EXPECT_TRUE(t.LastSweepDrawn);
  EXPECT_EQ(t.LastTrace, reinterpret_cast<TreeNodeHeader*>(one));
  EXPECT_DOUBLE_EQ(State_StimBase.Displays[1].Ymin, -10.0);
  EXPECT_DOUBLE_EQ(State_StimBase.Displays[1].Xend, 1.0);

  // A hidden count is neither drawn nor set up.
  Settings_Setup.DrawKind[3] = 0;
  Erase_Display(true, true);
  EXPECT_EQ(Coloured(), 0);
  ASSERT_TRUE(DoSweep_Display(group, series, sweep, false, false, false, true));
  EXPECT_FALSE(ColourAt(-6.0, Green));
  EXPECT_EQ(DoSweep_Display(group, series, nullptr, false, false, false, true), false);
}

TEST_F(DisplayDraw, OverlaidSweepsKeepTheSeriesAndDimThePreviousTraceUntilANewSeries) {
  Settings_Setup.OverlaySweeps = true;
  Settings_Setup.GrayBackTrace = true;
  SeriesRecord* series = NewSeries();
  SweepRecord* first = NewSweep(series);
  Add(first, 1, 5.0f);
  ASSERT_TRUE(DoSweep_Display(group, series, first, false, false, false, true));
  SweepRecord* second = NewSweep(series);
  Add(second, 1, -5.0f);
  ASSERT_TRUE(DoSweep_Display(group, series, second, false, false, false, true));
  EXPECT_TRUE(ColourAt(5.0, Dim));  // the previous sweep, dimmed
  EXPECT_TRUE(ColourAt(-5.0, Red));

  SeriesRecord* next = NewSeries();
  SweepRecord* other = NewSweep(next);
  Add(other, 1, 0.0f);
  ASSERT_TRUE(DoSweep_Display(group, next, other, false, false, false, true));
  EXPECT_FALSE(ColourAt(5.0, Dim));
  EXPECT_FALSE(ColourAt(-5.0, Red));
  EXPECT_TRUE(ColourAt(0.0, Red));
}

TEST_F(DisplayDraw, WithoutOverlayATargetedTraceErasesAndANewSeriesReturnsToPageOne) {
  SeriesRecord* series = NewSeries();
  SweepRecord* sweep = NewSweep(series);
  TraceRecord* a = Add(sweep, 1, 5.0f);
  TraceRecord* b = Add(sweep, 2, -5.0f);
  State_StimBase.Trees.Level = 4;
  ASSERT_TRUE(Trace_Display(group, series, sweep, a, false));
  ASSERT_TRUE(Trace_Display(group, series, sweep, b, false));
  EXPECT_FALSE(ColourAt(5.0, Red));
  EXPECT_TRUE(ColourAt(-5.0, Green));
  State_StimBase.Trees.Level = 3;  // a sweep targeted: traces of one sweep stay
  ASSERT_TRUE(Trace_Display(group, series, sweep, a, false));
  EXPECT_TRUE(ColourAt(-5.0, Green));

  State_StimBase.DisplayPage = 3.0;
  SeriesRecord* next = NewSeries();
  SweepRecord* later = NewSweep(next);
  Add(later, 1, 0.0f);
  ASSERT_TRUE(DoSweep_Display(group, next, later, false, false, false, true));
  EXPECT_DOUBLE_EQ(State_StimBase.DisplayPage, 1.0);
  EXPECT_TRUE(ColourAt(0.0, Red));
}

TEST_F(DisplayDraw, AFrozenOscilloscopeDrawsNothingAndKeepsTheLastNodes) {
  SeriesRecord* series = NewSeries();
  SweepRecord* sweep = NewSweep(series);
  Add(sweep, 1, 5.0f);
  Frozen = true;
  EXPECT_TRUE(DoSweep_Display(group, series, sweep, false, false, false, true));
  EXPECT_EQ(Coloured(), 0);
  EXPECT_FALSE(State_StimBase.Trees.LastValid);
  EXPECT_EQ(State_StimBase.Trees.LastSweep, nullptr);
}

TEST_F(DisplayDraw, ALaterPartOfATraceIsDrawnAtItsTrueX) {
  SeriesRecord* series = NewSeries();
  SweepRecord* sweep = NewSweep(series);
  TraceRecord* t = Add(sweep, 1, 0.0f);
  // Page 2 (1..2 s) holds points 100..199; the buffer's samples rise from 0
  // to 9.9 over that second.
  for (int32_t i = 0; i < 100; ++i) samples.back()[size_t(i)] = float(i) * 0.099f;
  t->FirstLoaded = 100;
  t->DataPoints = 200;
  State_StimBase.DisplayPage = 2.0;
  ASSERT_TRUE(Trace_Display(group, series, sweep, t, false));
  int32_t h = 0, v = 0;
  WindowToGlobal_Graphics(twin, 1.5, 4.95, h, v);  // the middle of the page
  bool found = false;
  for (int32_t dv = -2; dv <= 2; ++dv) found = found || Same(Pixel(h, v + dv), Red);
  EXPECT_TRUE(found);
}

TEST_F(DisplayDraw, PageArithmetic) {
  SeriesRecord* series = NewSeries();
  SweepRecord* sweep = NewSweep(series);
  Add(sweep, 1, 0.0f)->DataPoints = 350;  // 3.5 s
  Settings_Setup.EndTime = 0.5;
  EXPECT_DOUBLE_EQ(GetLastPage_Display(series, sweep), 7.0);
  EXPECT_DOUBLE_EQ(GetLastPage_Display(nullptr, sweep), 0.0);
  Settings_Setup.StartTime = Settings_Setup.EndTime = 0.25;  // no width: no division by it
  EXPECT_DOUBLE_EQ(GetLastPage_Display(series, sweep), 1.0);

  Settings_Setup.StartTime = 0.25;
  Settings_Setup.EndTime = 0.75;
  State_StimBase.DisplayPage = 0.5;
  AbsolutePageNumber_Display();
  EXPECT_DOUBLE_EQ(Settings_Setup.StartTime, 0.0);
  EXPECT_DOUBLE_EQ(Settings_Setup.EndTime, 0.5);
  EXPECT_DOUBLE_EQ(State_StimBase.DisplayPage, 1.0);
  Settings_Setup.FixedXWidth = true;
  Settings_Setup.FixedXmin = 2.0;
  Settings_Setup.FixedXmax = 5.0;
  AbsolutePageNumber_Display();
  EXPECT_DOUBLE_EQ(Settings_Setup.FixedXmin, 0.0);
  EXPECT_DOUBLE_EQ(Settings_Setup.FixedXmax, 3.0);
}

// A trace over frequency is drawn whole in its own unit on every page,
// beside a trace over time drawn by the page: a chirp's 2047 frequencies to
// 250 Hz with pages of one second. Its rise from -9 to 9 ends at the
// window's right edge at its last value; the page's seconds would have shown
// its first 1 Hz, a line near -9, and 250 pages of it. The pages are the
// time trace's.
TEST_F(DisplayDraw, ATraceOverFrequencyIsDrawnWholeOnEveryPage) {
  SeriesRecord* series = NewSeries();
  SweepRecord* sweep = NewSweep(series);
  Add(sweep, 1, 0.0f)->DataPoints = 300;  // 3 s, the first second in memory
  TraceRecord* hz = Add(sweep, 2, 0.0f);
  constexpr int32_t Points = 2047;
  constexpr double Step = 1.0 / 8.192;
  samples.back().resize(Points);
  for (int32_t i = 0; i < Points; ++i) samples.back()[size_t(i)] = -9.0f + 18.0f * float(i) / float(Points - 1);
  hz->SampleBuffer = samples.back().data();
  hz->LoadedPoints = hz->DataPoints = Points;
  hz->XInterval = hz->XStart = Step;
  hz->XStartUsed = true;
  std::strcpy(hz->XUnit, "Hz");
  EXPECT_DOUBLE_EQ(GetLastPage_Display(series, sweep), 3.0);
  for (double page : {1.0, 2.0}) {
    State_StimBase.DisplayPage = page;
    Erase_Display(true, true);
    ASSERT_TRUE(DoSweep_Display(group, series, sweep, false, false, false, true));
    EXPECT_DOUBLE_EQ(State_StimBase.Displays[1].Xstart, page - 1.0);
    EXPECT_DOUBLE_EQ(State_StimBase.Displays[1].Xend, page);
    EXPECT_DOUBLE_EQ(State_StimBase.Displays[2].Xstart, 0.0);
    EXPECT_NEAR(State_StimBase.Displays[2].Xend, Points * Step, 1e-9);
    // Where the first and the last frequency's values lie in the window.
    SetScaling_Graphics(twin, 0.0, -10.0, Points * Step, 10.0);
    for (const auto& [x, y] : {std::pair{0.0, -9.0}, std::pair{(Points - 1) * Step, 9.0}}) {
      int32_t h = 0, v = 0;
      WindowToGlobal_Graphics(twin, x, y, h, v);
      bool found = false;
      for (int32_t dh = -1; dh <= 1; ++dh)
        for (int32_t dv = -2; dv <= 2; ++dv) found = found || Same(Pixel(h + dh, v + dv), Green);
      EXPECT_TRUE(found) << "page " << page << ", " << y << " at " << x << " Hz";
    }
  }
}

TEST_F(DisplayDraw, AnXYTraceIsDrawnAgainstItsXTraceWhichIsNotDrawnItself) {
  SeriesRecord* series = NewSeries();
  SweepRecord* sweep = NewSweep(series);
  TraceRecord* x = Add(sweep, 1, 0.0f);
  for (int32_t i = 0; i < 100; ++i) samples.back()[size_t(i)] = float(i) / 99.0f;  // 0..1 s
  TraceRecord* y = Add(sweep, 2, 5.0f);
  x->TraceAuxByte = y->TraceAuxByte = 0;  // parametric: y against x
  y->TraceAuxInt = 1;
  ASSERT_TRUE(DoSweep_Display(group, series, sweep, false, false, false, true));
  EXPECT_TRUE(ColourAt(5.0, Green));
  EXPECT_FALSE(ColourAt(0.5, Red));  // the X trace's own time course
}

TEST_F(DisplayDraw, StackedViewportsClipEachTraceToItsBandAndSeparateThem) {
  Settings_Setup.MultiChannels = 3;  // bands of 6.67: 3.33..10, -3.33..3.33, -10..-3.33
  SeriesRecord* series = NewSeries();
  SweepRecord* sweep = NewSweep(series);
  Add(sweep, 1, 6.0f);
  Add(sweep, 3, 9.0f);  // above its band: drawn at the band's top
  Settings_Setup.TraceRGB[3] = Green;
  ASSERT_TRUE(DoSweep_Display(group, series, sweep, false, false, false, true));
  EXPECT_TRUE(ColourAt(6.0, Red));
  EXPECT_FALSE(ColourAt(9.0, Green));
  int32_t h = 0, v = 0;
  WindowToGlobal_Graphics(twin, 0.5, -10.0 / 3.0, h, v);
  int32_t black = 0;
  for (int32_t dv = -1; dv <= 1; ++dv)
    for (int32_t col = 10; col < 190; ++col) black += Same(Pixel(col, v + dv), RGBColor{0, 0, 0}) ? 1 : 0;
  EXPECT_GT(black, 170);  // the separator along the top of band 3
}


// A continuous recording draws each chunk from the trace's own buffer, which
// the display's slot does not hold while the sweep runs; each trace is
// labelled in its own slot's ranges (not in those of the trace drawn before
// it), and only the first trace after an erase draws the grid.
TEST_F(DisplayDraw, AContinuousChunkIsDrawnFromTheRecordingsBufferInItsOwnSlotsRanges) {
  Settings_Setup.GridMode = 1;
  SeriesRecord* series = NewSeries();
  SweepRecord* sweep = NewSweep(series);
  TraceRecord* one = Add(sweep, 1, 2.0f);
  TraceRecord* two = Add(sweep, 2, -60.0f);
  // The slots as the recording sets them up for its page: trace 2 on a
  // range ten times wider.
  DisplaySlot* slots = State_StimBase.Displays;
  for (int32_t c : {1, 2}) {
    slots[c].Xstart = 0.0;
    slots[c].Xend = 1.0;
    slots[c].Ymin = c == 1 ? -10.0 : -100.0;
    slots[c].Ymax = c == 1 ? 10.0 : 100.0;
  }
  ASSERT_EQ(GetTraceData_Display(series, sweep, one, false), nullptr) << "the slot does not hold it";
  Erase_Display(true, true);
  SetScaling_Graphics(twin, 0.0, -1.0, 1.0, 1.0);  // as some earlier drawing left it
  // The chunk step of the recording, its last trace first.
  for (TraceRecord* t : {two, one}) {
    Hook_DrawLabels_Display(sweep, t, t->DisplayIndex);
    if (t == two) { EXPECT_DOUBLE_EQ(Grid_Display.GridYmax, 100.0) << "the grid of trace 2's range"; }
    Hook_DrawTrace_Display(group, series, sweep, t);
  }
  EXPECT_DOUBLE_EQ(Grid_Display.GridYmax, 100.0) << "one grid after the erase";
  Hook_Update_FastGraph();
  EXPECT_TRUE(ColourAt(2.0, Red));
  SetScaling_Graphics(twin, 0.0, -100.0, 1.0, 100.0);
  EXPECT_TRUE(ColourAt(-60.0, Green));
  // The drawn nodes are what "Auto Swp" and a redraw start from.
  const TreeHandle& t = State_StimBase.Trees;
  EXPECT_EQ(t.LastSeries, reinterpret_cast<TreeNodeHeader*>(series));
  EXPECT_EQ(t.LastTrace, reinterpret_cast<TreeNodeHeader*>(one));
}
