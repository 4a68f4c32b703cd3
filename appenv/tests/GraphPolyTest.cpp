/*
 * Tests the polyline reduction on a small plot. PolylineReal_GraphPoly and PolylineInt16_GraphPoly
 * turn a trace into a window's polyline slot and draw it. When samples are about a pixel or more
 * apart the slot is in point mode with one entry per sample; otherwise it is in column mode with
 * one min/max row pair per pixel column. The slot is kept, so Draw_GraphPoly can replay it without
 * the data. Further tests cover Y limits, NaN gaps, polyvectors and marker lists, slanted printed
 * columns and backward traces.
 */
#include "appenv/GraphPoly.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "appenv/tests/GraphicsScene.h"

namespace {

// A plot of 100 pixel columns (10..109) whose world is 0..100 in X and Y.
struct Plot {
  GraphicsScene scene{130, 130};
  GraphicsWindow* w = nullptr;
  Plot() {
    w = CreateWindowInt_Graphics(scene.root, 9, 9, 111, 111);
    SetScaling_Graphics(w, 0.0, 0.0, 100.0, 100.0);
    SetScalingInt_Graphics(w, 0.0, 0.0, 100.0, 100.0);
  }
  // Row rounds world Y to a row with the window's own scaling, so expected entries can be compared
  // to stored ones directly.
  int16_t Row(double y) const { return int16_t(std::lround(w->WorldScaling.YFactor * (y + w->WorldScaling.YOffset))); }
  const int16_t* Entries(int32_t slot = 0) const { return w->Polylines[slot].Buffer; }
};

}  // namespace

TEST(GraphPoly, ManySamplesReduceToOneSegmentPerColumn) {
  Plot p;
  const int32_t n = 12800;  // 128 samples per column, an exact binary step
  std::vector<float> s(n);
  // Column c holds c*0.5 with a 5.0 spike at its 64th sample, so its min row is Row(c*0.5) and its
  // max is Row(c*0.5+5).
  for (int32_t i = 0; i < n; ++i) s[i] = float(i / 128) * 0.5f + ((i % 128) == 64 ? 5.0f : 0.0f);
  PolylineReal_GraphPoly(p.w, 0, 0.0, 100.0, s.data(), n, true, false, false);
  const PolylineSlot& slot = p.w->Polylines[0];
  EXPECT_FALSE(slot.PointMode);
  EXPECT_TRUE(slot.Forward);
  EXPECT_EQ(slot.StartColumn, 10);
  ASSERT_EQ(slot.Count, 100);
  for (int32_t c = 0; c < 100; ++c) {
    EXPECT_EQ(p.Entries()[2 * c], p.Row(c * 0.5)) << c;
    EXPECT_EQ(p.Entries()[2 * c + 1], p.Row(c * 0.5 + 5.0)) << c;
  }
  // Replayed from the slot without the data.
  SetPort_Gfx(p.scene.port);
  GfxRect all;
  SetRect_Gfx(all, 0, 0, 130, 130);
  EraseRect_Gfx(all);
  ASSERT_EQ(p.scene.DarkCount(0, 0, 130, 130), 0);
  Draw_GraphPoly(p.w, 0);
  EXPECT_TRUE(p.scene.Dark(10, p.Row(2.5)));
  // The last column, 99, spans 49.5 to 54.5, so Row(52.0) lies on its stroke.
  EXPECT_TRUE(p.scene.Dark(109, p.Row(49.5 + 2.5)));
  ClearWindow_Graphics(p.w);
  // Clearing the window empties the stored slot.
  EXPECT_EQ(p.w->Polylines[0].Count, 0);
}

TEST(GraphPoly, SteepEdgeBecomesOneStroke) {
  Plot p;
  const int32_t n = 12800;
  std::vector<float> s(n);
  for (int32_t i = 0; i < n; ++i) s[i] = i < n / 2 ? 0.0f : 100.0f;
  PolylineReal_GraphPoly(p.w, 0, 0.0, 100.0, s.data(), n, true, false, false);
  ASSERT_EQ(p.w->Polylines[0].Count, 100);
  // Column 50 reaches down to one pixel short of column 49's segment.
  EXPECT_EQ(p.Entries()[2 * 50], p.Row(0.0) - 1);
  EXPECT_EQ(p.Entries()[2 * 50 + 1], p.Row(100.0));
  EXPECT_EQ(p.Entries()[2 * 49], p.Row(0.0));
  // Pixel 60 is column 50; its stroke darkens every row from Row(100) to Row(0)-1.
  for (int16_t v = p.Row(100.0); v <= p.Row(0.0) - 1; ++v) EXPECT_TRUE(p.scene.Dark(60, v)) << v;
}

TEST(GraphPoly, FewSamplesAreJoinedPointToPoint) {
  struct Case {
    int32_t count;
    double xStart;
    bool pointMode;
    int32_t start;
    int32_t last;
  };
  // With 100 world units over 100 columns, 50 samples are 2 pixels apart and give 49 segments, and
  // 100 samples give 99. Entirely right of the window, a trace leaves Count 0.
  const Case cases[] = {
      {50, 0.0, true, 10, 49},    // two pixels per sample
      {100, 0.0, true, 10, 99},   // exactly one pixel per sample is still point mode
      {100, -10.0, true, 9, 90},  // starting left of the window: starts on its left edge
      {100, 200.0, true, 0, 0},   // entirely right of the window: nothing
  };
  for (const Case& c : cases) {
    Plot p;
    std::vector<float> s(size_t(c.count), 50.0f);
    PolylineReal_GraphPoly(p.w, 1, c.xStart, 100.0, s.data(), c.count, true, false, false);
    const PolylineSlot& slot = p.w->Polylines[1];
    EXPECT_EQ(slot.PointMode, c.pointMode) << c.count << " " << c.xStart;
    EXPECT_EQ(slot.Count, c.last) << c.count << " " << c.xStart;
    if (c.last > 0) {
      EXPECT_EQ(slot.StartColumn, c.start) << c.count << " " << c.xStart;
    }
  }
}

TEST(GraphPoly, LastSampleSharingAColumnIsKept) {
  Plot p;
  // Two samples in one column: the column holds both, so a final spike shows.
  float two[2] = {0.0f, 50.0f};
  // Two samples over half a unit are a quarter pixel apart, so they share one column, which holds
  // both values.
  PolylineReal_GraphPoly(p.w, 0, 0.0, 0.5, two, 2, true, false, false);
  ASSERT_EQ(p.w->Polylines[0].Count, 1);
  EXPECT_EQ(p.Entries()[0], p.Row(0.0));
  EXPECT_EQ(p.Entries()[1], p.Row(50.0));

  const int32_t n = 12800;
  std::vector<float> s(n, 10.0f);
  s[n - 1] = 90.0f;
  PolylineReal_GraphPoly(p.w, 0, 0.0, 100.0, s.data(), n, true, false, false);
  ASSERT_EQ(p.w->Polylines[0].Count, 100);
  // The lone 90 is the final sample, yet it still shows as the last column's max.
  EXPECT_EQ(p.Entries()[2 * 99 + 1], p.Row(90.0));
  EXPECT_EQ(p.Entries()[2 * 98 + 1], p.Row(10.0));
}

TEST(GraphPoly, OneSampleIsAMarkerOnlyWhereAllowed) {
  Plot p;
  SetMarker_Graphics(p.w, 5);
  float real[1] = {50.0f};
  int16_t integer[1] = {50};
  PolylineReal_GraphPoly(p.w, 0, 50.0, 1.0, real, 1, true, true, false);
  EXPECT_EQ(p.scene.DarkCount(0, 0, 130, 130), 0);
  // With the same single sample and markers on, the real call leaves the plot blank, while the
  // 2-byte call draws a marker and leaves a point-mode slot with Count 0 and no line.
  PolylineInt16_GraphPoly(p.w, 0, 50.0, 1.0, integer, 1, true, true, false);
  EXPECT_GT(p.scene.DarkCount(0, 0, 130, 130), 0);
  EXPECT_TRUE(p.w->Polylines[0].PointMode);
  EXPECT_FALSE(p.w->Polylines[0].Lines);
  EXPECT_EQ(p.w->Polylines[0].Count, 0);
}

TEST(GraphPoly, NotANumberBreaksTheLine) {
  Plot p;
  float s[5] = {20.0f, 20.0f, std::numeric_limits<float>::quiet_NaN(), 20.0f, 20.0f};
  // Five samples over 100 columns fall on columns 10, 30, 50, 70 and 90. The NaN makes entry 2 a
  // gap, so neither 30 to 50 nor 50 to 70 is drawn.
  PolylineReal_GraphPoly(p.w, 0, 0.0, 100.0, s, 5, true, false, false);
  const PolylineSlot& slot = p.w->Polylines[0];
  ASSERT_TRUE(slot.PointMode);
  ASSERT_EQ(slot.Count, 4);
  EXPECT_EQ(p.Entries()[2 * 2 + 1], Gap_GraphPoly);
  int16_t row = p.Row(20.0);
  EXPECT_TRUE(p.scene.Dark(20, row));   // between points 0 and 1 (columns 10 and 30)
  EXPECT_FALSE(p.scene.Dark(40, row));  // the gap from 30 to 70
  EXPECT_FALSE(p.scene.Dark(60, row));
  EXPECT_TRUE(p.scene.Dark(80, row));   // the line resumes from 70 to 90
}

TEST(GraphPoly, YLimitsKeepSamplesOnTheVisibleRange) {
  Plot p;
  SetPolylineYLimits_GraphPoly(p.w, 0, 10.0, 60.0);
  float s[4] = {30.0f, 1000.0f, -1000.0f, 30.0f};
  // 1000 clamps to Row(60) and -1000 to Row(10).
  PolylineReal_GraphPoly(p.w, 0, 0.0, 100.0, s, 4, true, false, false);
  EXPECT_EQ(p.Entries()[3], p.Row(60.0));
  EXPECT_EQ(p.Entries()[5], p.Row(10.0));
  // Equal limits are stored as the full ±32766 range.
  SetPolylineYLimits_GraphPoly(p.w, 0, 0.0, 0.0);
  EXPECT_EQ(p.w->Polylines[0].LowerLimit, 32766.0);
  EXPECT_EQ(p.w->Polylines[0].UpperLimit, -32766.0);
}

TEST(GraphPoly, PolyvectorsAndMarkerListsSkipGaps) {
  Plot p;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  float x[4] = {10.0f, 40.0f, nan, 90.0f};
  float y[4] = {50.0f, 50.0f, 50.0f, 50.0f};
  // The NaN x breaks the path: 10 to 40 is drawn and nothing spans 40 to 90.
  PolyvectorReal_GraphPoly(p.w, x, y, 4, false);
  int16_t row = p.Row(50.0);
  EXPECT_TRUE(p.scene.Dark(30, row));
  EXPECT_FALSE(p.scene.Dark(70, row));
  ClearWindow_Graphics(p.w);
  double xd[2] = {10.0, 90.0}, yd[2] = {20.0, 20.0};
  PolyvectorLongReal_GraphPoly(p.w, xd, yd, 2, false);
  EXPECT_TRUE(p.scene.Dark(60, p.Row(20.0)));
  ClearWindow_Graphics(p.w);
  SetMarkerSize_Graphics(p.w, 0);
  MarkerListReal_GraphPoly(p.w, x, y, 4, false);
  // The three finite points give exactly three dark pixels.
  EXPECT_EQ(p.scene.DarkCount(0, 0, 130, 130), 3);
}

TEST(GraphPoly, PrintedColumnsSlantToTheNextColumn) {
  struct Case {
    int32_t device;
    bool slanted;
  };
  const Case cases[] = {{0, false}, {1, true}};
  for (const Case& c : cases) {
    Plot p;
    SetOutputDevice_Graphics(p.w, c.device, nullptr);
    const int32_t n = 12800;
    std::vector<float> s(n, 0.0f);
    // Sample 50*128+64 lies in column 50, which is pixel 60.
    s[50 * 128 + 64] = 100.0f;  // a spike in column 50 (pixel 60) alone
    PolylineReal_GraphPoly(p.w, 0, 0.0, 100.0, s.data(), n, true, false, false);
    EXPECT_EQ(p.scene.Dark(61, p.Row(100.0)), c.slanted) << c.device;
    EXPECT_EQ(p.scene.Dark(60, p.Row(100.0)), !c.slanted) << c.device;
    // A stored polyline is not replayed on the printer.
    SetPort_Gfx(p.scene.port);
    GfxRect all;
    SetRect_Gfx(all, 0, 0, 130, 130);
    EraseRect_Gfx(all);
    Draw_GraphPoly(p.w, 0);
    // On the printer the replay draws nothing, so pixel 10 at Row(0) stays light.
    EXPECT_EQ(p.scene.Dark(10, p.Row(0.0)), !c.slanted) << c.device;
  }
}

TEST(GraphPoly, BackwardTraceStaysInsideItsBuffer) {
  Plot p;
  std::vector<float> s(500, 40.0f);
  // Starting at 100 and running back 500 over 500 samples puts one pixel between samples, so the
  // trace stays in point mode going backward.
  PolylineReal_GraphPoly(p.w, 2, 100.0, -500.0, s.data(), 500, true, false, false);
  const PolylineSlot& slot = p.w->Polylines[2];
  EXPECT_TRUE(slot.PointMode);
  EXPECT_FALSE(slot.Forward);
  EXPECT_EQ(slot.StartColumn, 110);
  // The walk stops at one entry per column of the window; every point it
  // keeps, the one beyond the edge included, lies inside the buffer.
  EXPECT_EQ(slot.Count, 111 - 9 + 1);
  // Each entry is two 2-byte rows, so Count+1 entries take (Count+1)*4 bytes.
  EXPECT_GE(slot.BufferSize, (slot.Count + 1) * 4);
  EXPECT_TRUE(p.scene.Dark(50, p.Row(40.0)));
}
