#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "AnalysisScene.h"
#include "analysis/OnlineBase.h"
#include "analysis/OnlineFill.h"
#include "analysis/OnlineGraphs.h"
#include "analysis/OnlineRun.h"
#include "analysis/ParametricPlot.h"
#include "appenv/tests/GraphicsScene.h"
#include "datafiles/Pulsed.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "stimulus/StimFile.h"
#include "storage/Setup.h"

using namespace analysis_scene;

namespace {

// The curves of point 0 of graph 0, entry 0; empty when the point gives none.
struct Curves {
  bool ok = false;
  std::vector<double> x;
  std::vector<double> y;
};

Curves Load() {
  SeriesRecord* series = nullptr;
  SweepRecord* sweep = nullptr;
  TraceRecord* xTrace = nullptr;
  TraceRecord* yTrace = nullptr;
  void* x = nullptr;
  void* y = nullptr;
  int32_t count = 0;
  bool isLong = false;
  Curves c;
  c.ok = LoadOne_ParametricPlot(0, 0, 0, series, sweep, xTrace, yTrace, x, y, count, isLong);
  for (int32_t i = 0; c.ok && i < count; ++i) {
    c.x.push_back(isLong ? static_cast<double*>(x)[i] : static_cast<float*>(x)[i]);
    c.y.push_back(isLong ? static_cast<double*>(y)[i] : static_cast<float*>(y)[i]);
  }
  return c;
}

// Graph 0, entry 0 plots function 2 against function 1 over one stored point
// of sweep 1.
void OnePoint(AnalysisScene& scene, uint8_t xKind, uint8_t yKind, int32_t samples) {
  scene.AddFunction(xKind, "X", "");
  scene.AddFunction(yKind, "Y", "");
  AnalysisScene::Entry(scene.Graph(0, "G"), 0, 1, 2);
  scene.Ring(0, 1);
  scene.SetCurve(0, 0, 0, 1, xKind, yKind, samples);
}

}  // namespace

TEST(ParametricPlot, EntryValidityByFunctionCategories) {
  AnalysisScene scene;
  scene.AddFunction(39, "Trace", "A");        // 1
  scene.AddFunction(48, "Freq", "Hz");        // 2
  scene.AddFunction(50, "HistoAmpl", "");     // 3
  scene.AddFunction(51, "HistoBins", "A");    // 4
  scene.AddFunction(40, "Q", "C")->NoFit = true;  // 5
  scene.AddFunction(7, "Mean", "A");          // 6
  scene.AddFunction(50, "HistoAmpl2", "");    // 7
  scene.AddFunction(49, "Dens", "");          // 8
  struct Case {
    int16_t x, y;
    const char* error;  // nullptr: valid
  };
  const Case cases[] = {
      {1, 2, "Entry contains invalid combination of function types."},
      {3, 7, "Entry contains invalid combination of function types."},
      {4, 3, nullptr},
      {1, 5, "The \"Ramps\" flag must be equal in both entries."},
      {6, 6, nullptr},
      {2, 8, nullptr},
      {1, 9, "NIL function."},
      {0, -3, nullptr},  // both raised to function 1
  };
  for (const Case& c : cases) {
    EntryRecord entry{};
    entry.XFunction = c.x;
    entry.YFunction = c.y;
    char error[80] = "";
    EXPECT_EQ(IsEntryValid_ParametricPlot(entry, error), c.error == nullptr) << c.x << " " << c.y;
    EXPECT_STREQ(error, c.error == nullptr ? "" : c.error) << c.x << " " << c.y;
    EXPECT_GE(entry.XFunction, 1);
    EXPECT_GE(entry.YFunction, 1);
  }

  FunctionRecord* mean = nullptr;
  FunctionRecord* trace = nullptr;
  ASSERT_TRUE(GetFunction_OnlineFill(6, mean) && GetFunction_OnlineFill(1, trace));
  EXPECT_FALSE(IsExportable_ParametricPlot(nullptr));
  EXPECT_FALSE(IsExportable_ParametricPlot(mean));
  EXPECT_TRUE(IsExportable_ParametricPlot(trace));

  // A graph draws curves when an active, valid entry's X function gives one.
  GraphRecord& graph = scene.Graph(0, "G");
  AnalysisScene::Entry(graph, 0, 6, 6);
  EXPECT_TRUE(IsGraphValid_ParametricPlot(graph));
  EXPECT_FALSE(IsParametric_ParametricPlot(graph));
  AnalysisScene::Entry(graph, 1, 1, 1).Active = false;
  EXPECT_FALSE(IsParametric_ParametricPlot(graph));
  graph.Entries[1].Active = true;
  EXPECT_TRUE(IsParametric_ParametricPlot(graph));
  EXPECT_TRUE(IsGraphable_ParametricPlot(graph));
}

TEST(ParametricPlot, CurvesOfTheTraceKinds) {
  struct Case {
    uint8_t kind;
    std::vector<double> y;
  };
  // Samples 2, 4, 8, 1e-33 at 0.5 s; the X side is the trace's time axis.
  const Case cases[] = {
      {39, {2, 4, 8, 1e-33}},
      {40, {1.5, 4.5, 6.5}},   // charge: running trapezoid, one value fewer
      {70, {4, 8, -16}},       // derivative, one value fewer
      {41, {0.5, 0.25, 0.125, 1e33}},
      {43, {std::log(2.0), std::log(4.0), std::log(8.0), -73.682724}},
      {45, {std::log10(2.0), std::log10(4.0), std::log10(8.0), -32.0}},
  };
  for (const Case& c : cases) {
    AnalysisScene scene;
    scene.Sweeps({{2, 4, 8, 1e-33f}});
    OnePoint(scene, 47, c.kind, 4);
    const Curves curves = Load();
    ASSERT_TRUE(curves.ok) << int(c.kind);
    ASSERT_EQ(curves.y.size(), c.y.size()) << int(c.kind);
    for (size_t i = 0; i < c.y.size(); ++i) {
      EXPECT_NEAR(curves.x[i], 1.0 + 0.5 * double(i), 1e-6) << int(c.kind);
      EXPECT_NEAR(curves.y[i] / c.y[i], 1.0, 1e-6) << int(c.kind) << " " << i;
    }
  }
}

TEST(ParametricPlot, TooShortCurvesGiveNoPoint) {
  struct Case {
    std::vector<float> samples;
    uint8_t kind;
  };
  const Case cases[] = {{{3}, 39}, {{3, 4}, 40}, {{3, 4}, 70}};
  for (const Case& c : cases) {
    AnalysisScene scene;
    scene.Sweeps({c.samples});
    OnePoint(scene, 47, c.kind, int32_t(c.samples.size()));
    EXPECT_FALSE(Load().ok) << int(c.kind) << " " << c.samples.size();
  }
}

TEST(ParametricPlot, HistogramCountsOnlyInsideItsRange) {
  AnalysisScene scene;
  // -1.2 lies less than a bin below the range: no bin, not bin 0.
  scene.Sweeps({{-3, -1.2f, -0.5f, 0.2f, 0.9f, 1.0f, 5}});
  OnePoint(scene, 51, 50, 7);
  CurveSlot& slot = scene.Curve(0, 0, 0);
  slot.XParams.LeftOperand = slot.YParams.LeftOperand = 4;
  GraphDescr_OnlineGraphs[0].HistoRange[0] = 1.0;
  Curves curves = Load();
  ASSERT_TRUE(curves.ok);
  EXPECT_EQ(curves.x, (std::vector<double>{-1.0, -0.5, 0.0, 0.5}));
  EXPECT_EQ(curves.y, (std::vector<double>{0, 1, 1, 1}));

  // More bins than the count buffer holds are cut to it.
  slot.XParams.LeftOperand = slot.YParams.LeftOperand = 5000;
  curves = Load();
  ASSERT_TRUE(curves.ok);
  EXPECT_EQ(curves.x.size(), size_t(MaxHistoBins_ParametricPlot));

  // No range, no bins: no curve. A range check takes the trace's Y range.
  slot.XParams.LeftOperand = slot.YParams.LeftOperand = 4;
  GraphDescr_OnlineGraphs[0].HistoRange[0] = 0.0;
  EXPECT_FALSE(Load().ok);
  scene.Trace(1)->YRange = 2.0;
  GraphDescr_OnlineGraphs[0].RangeCheckPending = true;
  curves = Load();
  ASSERT_TRUE(curves.ok);
  EXPECT_EQ(curves.x, (std::vector<double>{-2.0, -1.0, 0.0, 1.0}));
  EXPECT_EQ(curves.y, (std::vector<double>{1, 1, 2, 1}));
}

TEST(ParametricPlot, GrowOnlyRangeNeverShrinksUntilCleared) {
  AnalysisScene scene;
  scene.Sweeps({{0, 10}, {2, 4}, {-5, 1}});
  OnePoint(scene, 47, 39, 2);
  GraphRecord& graph = OnlineMethod_OnlineBase->Graphs[0];
  graph.OverlaySweeps = true;
  graph.XScaling.ScaleMode = Fixed_OnlineBase;
  graph.XScaling.Min = 0;
  graph.XScaling.Max = 1;
  graph.YScaling.ScaleMode = AutoSeries_OnlineBase;
  GraphDescriptor& d = GraphDescr_OnlineGraphs[0];
  d.RangeCheckPending = true;
  struct Step {
    int sweep;
    bool clear;
    double min, max;
  };
  const Step steps[] = {
      {1, true, -0.2, 10.2},    // a cleared graph takes the curve's range and 2 % more
      {2, false, -0.2, 10.2},   // a narrower curve does not shrink it
      {3, false, -5.12, 10.2},  // a wider one widens it where it is wider
      {2, true, 1.96, 4.04},    // cleared again: the curve's own range
  };
  for (const Step& s : steps) {
    scene.SetCurve(0, 0, 0, s.sweep, 47, 39, 2);
    d.ClearPending = s.clear;
    d.ScaleChanged = false;
    AutoRange_ParametricPlot(0, graph, d, false, false);
    EXPECT_NEAR(d.YMin, s.min, 1e-9) << s.sweep;
    EXPECT_NEAR(d.YMax, s.max, 1e-9) << s.sweep;
  }
}

TEST(ParametricPlot, CompressionWithoutAWindowKeepsEveryValue) {
  AnalysisScene scene;
  SeriesRecord* series = scene.Sweeps({{1, 2, 3, 4, 5, 6, 7, 8}});
  series->PageWidth = 1000.0;  // far more samples than any window shows
  Settings_Setup.CompressVectors = true;
  OnePoint(scene, 47, 39, 8);
  // No analysis window is open, so there is no window size to compress for.
  const Curves curves = Load();
  ASSERT_TRUE(curves.ok);
  EXPECT_EQ(curves.y, (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(ParametricPlot, StimulusAndRampsOnlyStayPaired) {
  AnalysisScene scene;
  scene.Sweeps({{0, 1, 2, 3, 4, 5, 6, 7}});
  TraceRecord* trace = scene.Trace(1);
  trace->XInterval = 1e-3;
  trace->DAChannel = 1;
  // 2 ms at 10, a ramp of 4 ms to 30, 2 ms at 0, sampled every 1 ms.
  InitModule_Stim();
  InitModule_StimFile();
  InitModule_StimDecode();
  TreeDescriptor* stim = Define_StimFile("ParametricStim.VN");
  void* root = Create_Tree(stim, nullptr);
  auto* sequence = static_cast<StimulationRecord*>(Create_Tree(stim, root));
  sequence->SampleInterval = 1e-3;
  auto* channel = static_cast<StimChannelRecord*>(Create_Tree(stim, sequence));
  channel->DacMode = ModeAnalog_Stim;
  const struct {
    uint8_t cls;
    double duration, voltage;
  } segments[] = {{0, 2e-3, 10}, {1, 4e-3, 30}, {0, 2e-3, 0}};
  for (const auto& g : segments) {
    auto* segment = static_cast<StimSegmentRecord*>(Create_Tree(stim, channel));
    segment->SegmentClass = g.cls;
    segment->StoreKind = Stored_Stim;
    segment->Duration = g.duration;
    segment->Voltage = g.voltage;
  }
  State_StimBase.Trees.StimRoot = static_cast<TreeNodeHeader*>(root);
  static_cast<SweepRecord*>(Get_Tree(scene.Series(), 1))->StimCount = 1;
  scene.AddFunction(25, "Stimulus", "V");
  scene.AddFunction(39, "Trace", "A");
  AnalysisScene::Entry(scene.Graph(0, "G"), 0, 1, 2);
  scene.Ring(0, 1);

  struct Case {
    int32_t first;
    bool rampsOnly;
    std::vector<double> x;  // the stimulus
    std::vector<double> y;  // the trace
  };
  const Case cases[] = {
      {0, false, {10, 10, 15, 20, 25, 30, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7}},
      // From inside the ramp: its slope goes on, then the next segment follows.
      {3, false, {20, 25, 30, 0, 0}, {3, 4, 5, 6, 7}},
      // Ramps only: constant segments add nothing on either side.
      {0, true, {15, 20, 25, 30}, {2, 3, 4, 5}},
      {3, true, {20, 25, 30}, {3, 4, 5}},
  };
  for (const Case& c : cases) {
    scene.SetCurve(0, 0, 0, 1, 25, 39, 8 - c.first);
    CurveSlot& slot = scene.Curve(0, 0, 0);
    slot.XParams.FirstSample = slot.YParams.FirstSample = c.first;
    slot.XParams.NoFit = slot.YParams.NoFit = c.rampsOnly;
    const Curves curves = Load();
    ASSERT_TRUE(curves.ok) << c.first << c.rampsOnly;
    EXPECT_EQ(curves.x, c.x) << c.first << c.rampsOnly;
    EXPECT_EQ(curves.y, c.y) << c.first << c.rampsOnly;
  }
  State_StimBase.Trees.StimRoot = nullptr;
  Shutdown_Tree(stim);
}

TEST(ParametricPlot, DrawsLinesOrMarkersAtTheCurvesPoints) {
  struct Case {
    uint8_t marker;
    bool connect;
    bool between;  // the pixel halfway between two points is drawn
  };
  const Case cases[] = {{0, false, true}, {5, false, false}, {5, true, true}};
  for (const Case& c : cases) {
    // The window first: its set-up starts the buffer module afresh.
    GraphicsScene window(100, 100);
    AnalysisScene scene;
    scene.Sweeps({{20, 40, 60, 80}});
    scene.Trace(1)->TimeOffset = 10;
    scene.Trace(1)->XInterval = 20;
    OnePoint(scene, 47, 39, 4);
    EntryRecord& entry = OnlineMethod_OnlineBase->Graphs[0].Entries[0];
    entry.MarkerKind = c.marker;
    entry.MarkerSize = 2;
    entry.Connect = c.connect;
    window.PixelWorld(window.root);
    GraphDescriptor& d = GraphDescr_OnlineGraphs[0];
    d.Layout.Plot = window.root;
    d.DrawAllPoints = true;
    Draw_ParametricPlot(0, d, OnlineMethod_OnlineBase->Graphs[0], false);
    // The points are (10,20), (30,40), (50,60), (70,80) in pixels; a marker
    // is a hollow square around its point, a line passes its corner too.
    EXPECT_TRUE(window.Dark(29, 39)) << int(c.marker);
    EXPECT_EQ(window.Dark(40, 50), c.between) << int(c.marker);
    EXPECT_FALSE(window.Dark(40, 20)) << int(c.marker);
    d.Layout.Plot = nullptr;
  }
}
