/*
 * Checks the graph module's rounding of numbers, its axis label text, and how it builds and draws
 * layouts. Results are compared against fixed tables, or checked by counting inked pixels in an
 * off-screen GraphicsScene. The pure helpers NiceValue_Graph, NiceValues_Graph and LabelText_Graph
 * are tested on plain values. The layout tests get a graph from the GraphScene fixture, which
 * creates it in a fixed 400 by 300 scene, and then rescale, draw or delete it.
 * GetTextPos_GraphicsUt and the XValue and YValue helpers are checked against the root window's
 * world scaling.
 */
#include "appenv/Graph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "appenv/GraphicsUt.h"
#include "appenv/MacEnv.h"
#include "appenv/tests/GraphicsScene.h"

TEST(Graph, NiceValuesInEveryMode) {
  struct Case {
    double value;
    // One expected result per mode, indexed by the mode number 0 to 4; zero and one come back
    // unchanged in every mode, while 37 ends as 50 in modes 0 and 1 but as 20 in mode 2.
    double modes[5];
  };
  const Case cases[] = {
      {37.0, {50.0, 50.0, 20.0, 40.0, 35.0}},
      {123.0, {100.0, 200.0, 100.0, 140.0, 120.0}},
      {0.0, {0.0, 0.0, 0.0, 0.0, 0.0}},
      {7.6, {10.0, 10.0, 5.0, 8.0, 7.0}},
      {1.0, {1.0, 1.0, 1.0, 1.0, 1.0}},
  };
  for (const Case& c : cases) {
    for (int32_t mode = 0; mode < 5; ++mode) {
      // The tolerance absorbs floating-point error; the streamed value and mode name the failing
      // row.
      EXPECT_NEAR(NiceValue_Graph(c.value, mode), c.modes[mode], 1e-9) << c.value << " mode " << mode;
    }
  }
  // A negative value moves in its own direction in modes 3 and 4.
  EXPECT_NEAR(NiceValue_Graph(-37.0, 3), -35.0, 1e-9);
  EXPECT_NEAR(NiceValue_Graph(-37.0, 4), -40.0, 1e-9);
}

TEST(Graph, NiceRangesAndTickCounts) {
  struct Case {
    double min, max;
    // The number of intervals asked for; the count that comes back can differ, as the 3..37 rows
    // show with 17 for 10 wanted and 9 for 5.
    int32_t wanted;
    double niceMin, niceMax;
    int32_t count;
  };
  const Case cases[] = {
      {3.0, 37.0, 10, 0.0, 40.0, 17},
      {3.0, 37.0, 5, 0.0, 40.0, 9},
      {-2.3, 7.7, 5, -3.0, 8.0, 12},
      {-9.0, -1.0, 5, -9.0, -1.0, 9},
      {0.0, 0.0, 7, 0.0, 0.0, 7},  // no interval: untouched, the wanted count
  };
  for (const Case& c : cases) {
    double lo = c.min, hi = c.max;
    int32_t count = 0;
    // lo and hi are widened in place to the nice limits and count receives the tick count, so each
    // row starts from fresh copies of its inputs.
    NiceValues_Graph(lo, hi, c.wanted, count);
    EXPECT_NEAR(lo, c.niceMin, 1e-9) << c.min << ".." << c.max;
    EXPECT_NEAR(hi, c.niceMax, 1e-9) << c.min << ".." << c.max;
    EXPECT_EQ(count, c.count) << c.min << ".." << c.max;
  }
}

TEST(Graph, LabelsJoinTheUnitToTheMagnitudeLetter) {
  // Value-initialised so every field not set below starts at zero.
  GraphAxis axis{};
  axis.Start = 0.0;
  axis.End = 0.01;
  axis.LabelFormat = 4;
  axis.LabelDigits = 7;
  struct Case {
    bool vertical;
    const char* unit;
    double value;
    const char* label;
  };
  const Case cases[] = {
      {true, " V", 0.001, "1.000 mV"},
      {true, "V", 0.001, "1.000mV"},
      {false, "V", 0.001, "  1.000mV "},  // the field keeps its leading blank on the X axis
      {true, " V", 0.0, "0.000 V"},
      {true, " V", 1e-9, "0.000 V"},  // below 0.0001 of the axis span: shown as 0
  };
  for (const Case& c : cases) {
    axis.Vertical = c.vertical;
    // Unit is copied from the C string each round, so the leading blank of " V" survives and ends
    // up between the number and the magnitude letter, as "1.000 mV" against "1.000mV" shows.
    Assign_Strings(axis.Unit, ConstStringRef(c.unit, int32_t(std::strlen(c.unit))));
    char label[80];
    LabelText_Graph(axis, c.value, label);
    EXPECT_STREQ(label, c.label) << c.unit << " " << c.value;
  }
  // A second axis on the same record prints the transformed value with no decimals, so 3 becomes
  // "9 s".
  axis.Vertical = true;
  axis.LabelFormat = 1;
  axis.LabelTransform = 3;  // squares
  Assign_Strings(axis.Unit, " s");
  char label[80];
  LabelText_Graph(axis, 3.0, label);
  EXPECT_STREQ(label, "9 s");
}

namespace {

struct GraphScene {
  // Members are built in declaration order, so the scene and its root exist before the constructor
  // body hands scene.root to Create_Graph.
  GraphicsScene scene{400, 300};
  GraphLayout layout{};
  GraphScene() {
    // Set before Create_Graph so every scene measures its text with the same factor.
    FontFactor_MacEnv = 1.0;
    SetScaling_Graphics(scene.root, 0.0, 0.0, 1.0, 1.0);
    double x1 = 0.2, y1 = 0.2, x2 = 0.9, y2 = 0.9;
    // The graph spans 0.2 to 0.9 of the root's 0..1 world on both axes and shows world 0..4 in x
    // and y; EXPECT reports a refused creation without stopping the test that owns the scene.
    EXPECT_TRUE(Create_Graph(layout, scene.root, x1, y1, x2, y2, 0.0, 0.0, 4.0, 4.0, 0, 0, Helvetica_Graphics,
                             12, Helvetica_Graphics, 10));
  }
};

// Columns in which a row of the plot area has ink.
std::set<int16_t> InkColumns(const GraphicsScene& s, int16_t v, int16_t left, int16_t right) {
  std::set<int16_t> columns;
  for (int16_t h = left; h < right; ++h) {
    // The row below counts too, so a line that rounds onto v + 1 still marks its column.
    if (s.Dark(h, v) || s.Dark(h, int16_t(v + 1))) columns.insert(h);
  }
  return columns;
}

}  // namespace

TEST(Graph, FrameAndPlotShareDataPixels) {
  GraphScene g;
  int32_t ph, pv, fh, fv;
  // The same world point is mapped in the plot and in the frame window; agreement within one pixel
  // means both scalings describe the same data rectangle.
  WorldToPixel_Graphics(g.layout.Plot->WorldScaling, 1.5, 2.5, ph, pv);
  WorldToPixel_Graphics(g.layout.Frame->WorldScaling, 1.5, 2.5, fh, fv);
  EXPECT_NEAR(ph, fh, 1);
  EXPECT_NEAR(pv, fv, 1);
  EXPECT_TRUE(g.layout.CrossingAxes);
  EXPECT_EQ(g.layout.XAxis.LabelFormat, 4);
  EXPECT_EQ(g.layout.YAxis.LabelSide, 0);

  // Box frame: the X axis on yMin with ticks upwards, the Y axis on xMin.
  g.layout.CrossingAxes = false;
  // Here y runs 1..5 in world units, so the X axis is expected at 1.0 and the Y axis at x = 0.
  RescaleGraphWindow_Graph(g.layout, 0.0, 1.0, 4.0, 5.0, 2.0, 3.0);
  EXPECT_EQ(g.layout.XAxis.Position, 1.0);
  EXPECT_EQ(g.layout.XAxis.TickStyle, 0);
  EXPECT_EQ(g.layout.YAxis.Position, 0.0);
  EXPECT_EQ(g.layout.YAxis.TickStyle, 1);

  // A vertical title of five characters stands centred in its column.
  Assign_Strings(g.layout.YAxis.Title.Text, "Volts");
  RescaleGraphWindow_Graph(g.layout, 0.0, 1.0, 4.0, 5.0, 0.0, 1.0);
  double h = TextHeight_Graphics(g.layout.Frame);
  // Rearranged, the check asks for Title.X = 3 + 1.5 * h: the midpoint 3 of the 1..5 range,
  // shifted by a multiple of the text height h.
  EXPECT_NEAR(g.layout.YAxis.Title.X - 4.0 * h, 0.5 * (1.0 + 5.0 - 5.0 * h), 1e-9);

  // Deletion nulls the layout's window pointers and leaves the root with no children, so no window
  // of the graph outlives it.
  Delete_Graph(g.layout);
  EXPECT_EQ(g.layout.Plot, nullptr);
  EXPECT_EQ(g.layout.Frame, nullptr);
  EXPECT_EQ(g.scene.root->FirstChild, nullptr);
}

TEST(Graph, PlotOutsideTheParentIsRefused) {
  GraphicsScene scene(100, 100);
  SetScaling_Graphics(scene.root, 0.0, 0.0, 1.0, 1.0);
  GraphLayout layout{};
  double x1 = 0.2, y1 = 0.2, x2 = 1.5, y2 = 0.9;
  // x2 = 1.5 lies beyond the root's 0..1 world, so creation fails without leaving a child behind;
  // a null parent fails as well.
  EXPECT_FALSE(Create_Graph(layout, scene.root, x1, y1, x2, y2, 0, 0, 1, 1, 0, 0, 3, 12, 3, 10));
  EXPECT_EQ(scene.root->FirstChild, nullptr);
  EXPECT_FALSE(Create_Graph(layout, nullptr, x1, y1, x2, y2, 0, 0, 1, 1, 0, 0, 3, 12, 3, 10));
}

TEST(Graph, GridRatioSetsTheLinesPerTickInterval) {
  struct Case {
    double ratio;
    size_t interiorLines;
  };
  // Each halving of the ratio doubles the spaces between grid lines, 2, 4 and 8, always one more
  // than the interior lines counted.
  const Case cases[] = {{0.5, 7}, {1.0, 3}, {2.0, 1}};
  for (const Case& c : cases) {
    GraphScene g;
    g.layout.XAxis.LabelFormat = 5;
    g.layout.YAxis.LabelFormat = 5;
    g.layout.XAxis.Grid = true;
    g.layout.XAxis.GridRatio = c.ratio;
    // Clearing first means every dark pixel in the scanned row comes from DrawGraph_Graph.
    ClearWindow_Graphics(g.scene.root);
    DrawGraph_Graph(g.layout);
    int32_t left, top, right, bottom;
    WorldToPixel_Graphics(g.layout.Frame->WorldScaling, 0.0, 1.3, left, top);
    WorldToPixel_Graphics(g.layout.Frame->WorldScaling, 4.0, 1.3, right, bottom);
    // The scan at world y 1.3 starts two pixels right of world x 0 and stops one short of world x
    // 4, so only lines between those columns are counted.
    std::set<int16_t> columns = InkColumns(g.scene, int16_t(top), int16_t(left + 2), int16_t(right - 1));
    EXPECT_EQ(columns.size(), c.interiorLines) << c.ratio;
  }
}

TEST(Graph, ScaleBarHasANiceLength) {
  GraphicsScene scene(1002, 120);
  // 1002 pixels, less a one-pixel margin on each side, leave 1000 for the 0..1000 world: one pixel
  // per world unit.
  SetScaling_Graphics(scene.root, 0.0, 0.0, 1000.0, 100.0);
  DrawXScaleBar_Graph(scene.root, 0, 0.1, 0.5, 0.2, " V", 6);
  int32_t h, v;
  WorldToPixel_Graphics(scene.root->WorldScaling, 100.0, 50.0, h, v);
  // The bar starts at world (100, 50) and covers 201 pixels of its row: 200 units at one pixel
  // each, plus the end pixel.
  EXPECT_EQ(scene.DarkCount(0, int16_t(v), 1002, int16_t(v + 1)), 201);
  EXPECT_TRUE(scene.Dark(int16_t(h), int16_t(v)));
  EXPECT_TRUE(scene.Dark(int16_t(h + 200), int16_t(v)));
  // The label lies below the bar.
  EXPECT_GT(scene.DarkCount(int16_t(h), int16_t(v + 2), int16_t(h + 201), 120), 0);
  // No ink above the bar's row at all.
  EXPECT_EQ(scene.DarkCount(0, 0, 1002, int16_t(v)), 0);
}

TEST(Graph, TextAnchors) {
  GraphicsScene scene(200, 200);
  SetScaling_Graphics(scene.root, 0.0, 0.0, 100.0, 100.0);
  double w = TextWidth_Graphics(scene.root, "abc"), h = TextHeight_Graphics(scene.root);
  struct Case {
    int32_t anchor;
    double tx, ty;
  };
  // Anchors 0 to 2 shift x by 0, w/2 and w with y at 50 - h; anchor 4 centres on both axes; 6 and
  // 8 keep y at 50; anchor 9 answers the text's width and height instead of a position.
  const Case cases[] = {{0, 50, 50 - h},         {1, 50 - w / 2, 50 - h}, {2, 50 - w, 50 - h},
                        {4, 50 - w / 2, 50 - h / 2}, {6, 50, 50},             {8, 50 - w, 50},
                        {9, w, h}};
  for (const Case& c : cases) {
    double tx, ty;
    GetTextPos_GraphicsUt(scene.root, 50, 50, "abc", c.anchor, tx, ty);
    EXPECT_NEAR(tx, c.tx, 1e-9) << c.anchor;
    EXPECT_NEAR(ty, c.ty, 1e-9) << c.anchor;
  }
  // A fraction of the window becomes a world value: 0.25 of the 0..100 range is 25.
  EXPECT_NEAR(XValue_GraphicsUt(scene.root, 0.25), 25.0, 1e-12);
  EXPECT_NEAR(YValue_GraphicsUt(scene.root, 0.75), 75.0, 1e-12);
}
