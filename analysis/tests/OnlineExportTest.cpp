/*
 * Tests the online-analysis graph export for each export target: ASCII text (target 0), Igor text
 * (1), MATLAB (2) and a format that writes no graphs (4). Each test builds a scene with
 * AnalysisScene (functions, graphs with entries, and rings of scalar values or of curves taken
 * from sweeps). It then calls Export_OnlineExport for one occasion (after a series, after a sweep,
 * or overlaid) and compares the written file, or a Python script's listing of it, with exact text.
 * Settings_Setup.ExportTarget picks the writer, and FileBody_ExpBase gives the prefix of every
 * Igor wave and MATLAB variable name.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "AnalysisScene.h"
#include "analysis/OnlineBase.h"
#include "analysis/OnlineExport.h"
#include "analysis/OnlineGraphs.h"
#include "analysis/OnlineRun.h"
#include "analysis/OnlineTree.h"
#include "analysis/ParametricPlot.h"
#include "datafiles/Pulsed.h"
#include "datafiles/PulsedFile.h"
#include "export/ExpBase.h"
#include "export/MatFile.h"
#include "export/tests/ExportFile.h"
#include "runtime/Buffer.h"
#include "runtime/Decode.h"
#include "runtime/TermIO.h"
#include "storage/IOBase.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

using namespace analysis_scene;

namespace {

// Exports the graphs of the occasion as Igor text or MATLAB, with this file
// body, and gives back the listing of the file's check script.
std::string IgorExport(const char* body, uint8_t mode) {
  // The file is closed before the check script runs, so the script reads the finished export.
  ExportFile file("analysis.itx");
  Assign_Strings(FileBody_ExpBase, ConstStringRef(body, int32_t(std::strlen(body))));
  Settings_Setup.ExportTarget = 1;
  // Resetting the window counter makes each call name its graphs from Online1, which the expected
  // listings rely on.
  WindowCounter_ExpBase = 0;
  EXPECT_TRUE(Export_OnlineExport(nullptr, mode));
  file.Close();
  return RunPython("../igor_text_check.py", file.Path());
}

// The unnamed ExportFile serves only as a folder and is closed at once. The MAT file is opened at
// its own path, filled and closed, and only then listed as one line per variable: its shape and
// its values column by column.
std::string MatExport(const char* body, uint8_t mode) {
  ExportFile folder;
  folder.Close();
  Assign_Strings(FileBody_ExpBase, ConstStringRef(body, int32_t(std::strlen(body))));
  Settings_Setup.ExportTarget = 2;
  const std::string path = folder / "graphs.mat";
  EXPECT_TRUE(Open_MatFile(ConstStringRef(path.c_str(), int32_t(path.size()))));
  EXPECT_TRUE(Export_OnlineExport(nullptr, mode));
  EXPECT_TRUE(Close_MatFile());
  return RunPython("../../../export/tests/mat_listing.py", path);
}

// Splits on newlines. getline yields no empty last entry after a final newline, so the size equals
// the number of written lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Formats a value with the same 16-character scientific notation the ASCII export writes, so
// expected rows can be compared digit for digit.
std::string Sci(double v) {
  char s[32] = "";
  Scientific_Decode(v, s, 16);
  return s;
}

// Graph 1 of 3 points and graph 2 of 5, both plotting f2 against f1; graph 3
// holds points but has no active entry, graph 4 has an entry but no points.
void TwoScalarGraphs(AnalysisScene& scene) {
  // Function 1 is Index (kind 52, no unit) and function 2 is Peak (kind 7, unit A). Every entry
  // here plots function 2 (Y) against function 1 (X), and Color[0] = 65535 is the red part of the
  // Igor rgb=65535,0,0.
  scene.AddFunction(52, "Index", "");
  scene.AddFunction(7, "Peak", "A");
  AnalysisScene::Entry(scene.Graph(0, "Peaks"), 0, 1, 2).Color[0] = 65535;
  EntryRecord& e2 = AnalysisScene::Entry(scene.Graph(1, "More"), 0, 1, 2);
  // MarkerKind 2 with Connect makes Igor write mode 4, marker 2, while graph 1's defaults give
  // mode 3, marker 8.
  e2.MarkerKind = 2;
  e2.Connect = true;
  scene.Ring(0, 3);
  scene.Ring(1, 5, 2);
  // Graph 1 holds (1,10), (2,20), (3,30), and graph 2 holds (1,-0.5) up to (5,-2.5).
  for (int k = 0; k < 3; ++k) scene.SetValue(0, 0, k, k + 1, 10.0 * (k + 1));
  for (int k = 0; k < 5; ++k) scene.SetValue(1, 0, k, k + 1, -0.5 * (k + 1));
  // Neither of these graphs appears in any export: "Off" has points but no entry, and "Empty" has
  // an entry but no ring.
  scene.Graph(2, "Off");
  scene.Ring(2, 2);
  AnalysisScene::Entry(scene.Graph(3, "Empty"), 0, 1, 2);
}

}  // namespace

// The ASCII layout is a title line, a summary line naming each column's graph, and a label line of
// function name with the unit in brackets. Then come rows up to the longest graph, numbered from
// 0, where rows 3 and 4 leave graph 1's two columns blank.
TEST(OnlineExport, AsciiGraphsOfThreeAndFivePointsGiveFiveRows) {
  AnalysisScene scene;
  TwoScalarGraphs(scene);
  ExportFile file;
  Settings_Setup.ExportTarget = 0;
  ASSERT_TRUE(Export_OnlineExport(nullptr, AfterSeries_OnlineExport));
  const std::vector<std::string> lines = Lines(file.Text());
  ASSERT_EQ(lines.size(), 3u + 5u);
  EXPECT_EQ(lines[0], "OnlineAnalysis: Cell");
  EXPECT_EQ(lines[1], "Summary,          \"Peaks\",          \"Peaks\",           \"More\",           \"More\"");
  EXPECT_EQ(lines[2], "         \"Index\",          \"Index\",        \"Peak[A]\",          \"Index\",        \"Peak[A]\"");
  const std::string blank = ",                 ";
  for (int r = 0; r < 5; ++r) {
    char index[8] = "";
    // The row number is right-aligned in 7 characters, as the exporter writes it.
    Integer_Decode(r, index, 7);
    std::string expected = index;
    expected += r < 3 ? ", " + Sci(r + 1) + ", " + Sci(10.0 * (r + 1)) : blank + blank;
    expected += ", " + Sci(r + 1) + ", " + Sci(-0.5 * (r + 1));
    EXPECT_EQ(lines[3 + size_t(r)], expected) << r;
  }
}

// 16 graphs of 4 entries each give 16 × 4 × 2 = 128 value columns, each preceded by ", ". A count
// of 128 on the summary, label and data lines shows that no line is shortened.
TEST(OnlineExport, AsciiRowsOfManyColumnsAreNotCut) {
  AnalysisScene scene;
  scene.AddFunction(52, "Index", "");
  scene.AddFunction(7, "Peak", "A");
  for (int g = 0; g < 16; ++g) {
    GraphRecord& graph = scene.Graph(g, "Wide");
    for (int e = 0; e < 4; ++e) AnalysisScene::Entry(graph, e, 1, 2);
    scene.Ring(g, 1);
    for (int e = 0; e < 4; ++e) scene.SetValue(g, e, 0, g, e);
  }
  ExportFile file;
  Settings_Setup.ExportTarget = 0;
  ASSERT_TRUE(Export_OnlineExport(nullptr, AfterSeries_OnlineExport));
  const std::vector<std::string> lines = Lines(file.Text());
  // Each graph has a ring of one point, so there is a single data row after the three header
  // lines.
  ASSERT_EQ(lines.size(), 4u);
  for (size_t i = 1; i < 4; ++i) {
    size_t columns = 0;
    for (size_t p = lines[i].find(", "); p != std::string::npos; p = lines[i].find(", ", p + 1)) ++columns;
    EXPECT_EQ(columns, 128u) << i;
  }
  // The last 36 characters are two ", " separators and two 16-character numbers: graph 15's entry
  // 3 has X = 15 and Y = 3.
  EXPECT_EQ(lines[3].substr(lines[3].size() - 36), ", " + Sci(15) + ", " + Sci(3));
}

// Wave and graph names are capped at 31 characters, so the 31-character body is shortened to fit.
// For example, "a_long_export_file__" plus "1_1_Index_X" makes 31 characters, and
// "a_long_export_file_body" plus "_Online1" also makes 31.
TEST(OnlineExport, IgorTextReadsBackWithUniqueShortNames) {
  AnalysisScene scene;
  TwoScalarGraphs(scene);
  GraphRecord& more = *&OnlineMethod_OnlineBase->Graphs[1];
  // A manual X range of 0 to 6 on graph 2 produces "SetAxis bottom 0, 6". Grid on the Y axis
  // produces "ModifyGraph grid(left)=2" in place of a left SetAxis.
  more.XScaling.ScaleMode = 0;
  more.XScaling.Min = 0;
  more.XScaling.Max = 6;
  more.YScaling.ScaleMode = 4;  // fixed with last min/max: no SetAxis line
  more.YScaling.Grid = true;
  // A body that alone fills a wave name: the graph, entry and X/Y parts still tell the names apart.
  EXPECT_EQ(IgorExport("a_long_export_file_body_of_31ch", AfterSeries_OnlineExport),
            "wave a_long_export_file__1_1_Index_X [] 1 2 3\n"
            "wave a_long_export_file_b_1_1_Peak_Y [A] 10 20 30\n"
            "wave a_long_export_file__2_1_Index_X [] 1 2 3 4 5\n"
            "wave a_long_export_file_b_2_1_Peak_Y [A] -0.5 -1 -1.5 -2 -2.5\n"
            "graph a_long_export_file_body_Online1 \"Cell_Online1\" "
            "a_long_export_file_b_1_1_Peak_Y vs a_long_export_file__1_1_Index_X | "
            "mode(a_long_export_file_b_1_1_Peak_Y)=3, marker(a_long_export_file_b_1_1_Peak_Y)=8,rgb=65535,0,0 | "
            "SetAxis bottom 0.000000000E+00, 0.000000000E+00; SetAxis left 0.000000000E+00, 0.000000000E+00\n"
            "graph a_long_export_file_body_Online2 \"Cell_Online2\" "
            "a_long_export_file_b_2_1_Peak_Y vs a_long_export_file__2_1_Index_X | "
            "mode(a_long_export_file_b_2_1_Peak_Y)=4, marker(a_long_export_file_b_2_1_Peak_Y)=2,rgb=0,0,0 | "
            "SetAxis bottom 0.000000000E+00, 6.000000000E+00; ModifyGraph grid(left)=2\n");
}

// There is one matrix per graph, with rows as points and columns X then Y. The listing is
// column-major, so graph 1 reads 1 2 3 and then 10 20 30.
TEST(OnlineExport, MatlabMatricesHoldEachGraphsColumns) {
  AnalysisScene scene;
  TwoScalarGraphs(scene);
  EXPECT_EQ(MatExport("exp", AfterSeries_OnlineExport),
            "exp_Online1 (3, 2) 1.0 2.0 3.0 10.0 20.0 30.0\n"
            "exp_Online2 (5, 2) 1.0 2.0 3.0 4.0 5.0 -0.5 -1.0 -1.5 -2.0 -2.5\n");
}

// This graph has three points, each holding a whole curve (TraceX against Trace): the first a
// curve of 3 samples, the second of 5, and the third from sweep 9, which the scene does not hold.
TEST(OnlineExport, CurveGraphsPadShortCurvesAndMissingSweepsWithNaN) {
  AnalysisScene scene;
  scene.Sweeps({{1, 2, 3}, {5, 4, 3, 2, 1}});
  scene.AddFunction(47, "TraceX", "s");
  scene.AddFunction(39, "Trace", "A");
  // A connected entry gets only a colour in Igor, so no mode or marker is written.
  AnalysisScene::Entry(scene.Graph(0, "Curves"), 0, 1, 2).Connect = true;  // lines: a colour, no markers
  scene.Ring(0, 3);
  scene.SetCurve(0, 0, 0, 1, 47, 39, 3);
  scene.SetCurve(0, 0, 1, 2, 47, 39, 5);
  scene.SetCurve(0, 0, 2, 9, 47, 39, 5);  // its sweep is gone
  ASSERT_TRUE(IsParametric_ParametricPlot(OnlineMethod_OnlineBase->Graphs[0]));

  // The matrix is (5, 6): 5 rows for the longest curve and an X and a Y column for each of the 3
  // points. The 3-sample curve is padded with two NaNs per column, and the point whose sweep is
  // gone is NaN throughout.
  EXPECT_EQ(MatExport("exp", AfterSweep_OnlineExport),
            "exp_Online1 (5, 6) 1.0 1.5 2.0 nan nan 1.0 2.0 3.0 nan nan "
            "1.0 1.5 2.0 2.5 3.0 5.0 4.0 3.0 2.0 1.0 "
            "nan nan nan nan nan nan nan nan nan nan\n");

  // Igor: a pair of waves per point that has curves, and the graph shows only those.
  EXPECT_EQ(IgorExport("exp", AfterSweep_OnlineExport),
            "wave exp_1_1_1_TraceX_X [s] 1 1.5 2\n"
            "wave exp_1_1_1_Trace_Y [A] 1 2 3\n"
            "wave exp_1_1_2_TraceX_X [s] 1 1.5 2 2.5 3\n"
            "wave exp_1_1_2_Trace_Y [A] 5 4 3 2 1\n"
            "graph exp_Online1 \"Cell_Online1\" exp_1_1_1_Trace_Y vs exp_1_1_1_TraceX_X; "
            "exp_1_1_2_Trace_Y vs exp_1_1_2_TraceX_X | rgb=0,0,0; rgb=0,0,0 | "
            "SetAxis bottom 0.000000000E+00, 0.000000000E+00; SetAxis left 0.000000000E+00, 0.000000000E+00\n");

  // ASCII: a block of at least 1024 rows, the shorter curve's slots blank past its end.
  ExportFile text;
  // In ASCII, the point with no sweep is left out, so the label line names one graph and one X/Y
  // label pair.
  Settings_Setup.ExportTarget = 0;
  ASSERT_TRUE(Export_OnlineExport(nullptr, AfterSweep_OnlineExport));
  const std::vector<std::string> lines = Lines(text.Text());
  // Three header lines are followed by the 1024-row block, even though the longest curve has 5
  // samples.
  ASSERT_EQ(lines.size(), 1u + 1u + 1u + 1024u);
  EXPECT_EQ(lines[2], "Parametric,         \"Curves\",      \"TraceX[s]\",       \"Trace[A]\"");
  const std::string blank = ",                 ";
  EXPECT_EQ(lines[3], "      0, " + Sci(1.0) + ", " + Sci(1) + ", " + Sci(1.0) + ", " + Sci(5));
  // Row 4 is past the first curve's 3 samples, so its two slots are blank while the second curve
  // still has (3, 1).
  EXPECT_EQ(lines[7], "      4" + blank + blank + ", " + Sci(3.0) + ", " + Sci(1));
  EXPECT_EQ(lines[8], "      5" + blank + blank + blank + blank);
}

// ExportOnline_OnlineExport reports whether anything was written for the occasion. The "no
// analysis data" notice is kept from repeating until ResetSomethingToExport_OnlineExport, which is
// why two failing calls give one line. SomethingToExport_OnlineExport prints the same notice after
// a reset.
TEST(OnlineExport, OccasionsSelectGraphsAndTheNoticeComesOncePerExport) {
  AnalysisScene scene;
  TwoScalarGraphs(scene);
  ExportFile file;
  Settings_Setup.ExportTarget = 0;
  EXPECT_TRUE(ExportOnline_OnlineExport(nullptr, AfterSeries_OnlineExport));
  // No overlaid graph uses a function: the notice, once per export.
  ResetSomethingToExport_OnlineExport();
  EXPECT_FALSE(ExportOnline_OnlineExport(nullptr, Overlaid_OnlineExport));
  EXPECT_FALSE(ExportOnline_OnlineExport(nullptr, Overlaid_OnlineExport));
  EXPECT_EQ(Notebook, " ## No analysis data to export ## \n");
  ResetSomethingToExport_OnlineExport();
  EXPECT_FALSE(SomethingToExport_OnlineExport(Overlaid_OnlineExport));
  EXPECT_EQ(Notebook, " ## No analysis data to export ## \n ## No analysis data to export ## \n");

  // An overlaid graph goes out at the end only.
  OnlineMethod_OnlineBase->Graphs[1].Overlay = true;
  EXPECT_TRUE(ExportOnline_OnlineExport(nullptr, Overlaid_OnlineExport));
  EXPECT_TRUE(OverlayInGraphs_OnlineExport(1, true));
  EXPECT_FALSE(OverlayInGraphs_OnlineExport(2, true));
  ASSERT_TRUE(Export_OnlineExport(nullptr, Overlaid_OnlineExport));
  const std::vector<std::string> lines = Lines(file.Text());
  ASSERT_EQ(lines.size(), 3u + 5u);
  EXPECT_EQ(lines[0], "OnlineAnalysis: Cell - overlayed graph(s)");

  // "Analysis - Notebook" and formats without graphs write nothing.
  Settings_Setup.ExportOnline = 2;
  EXPECT_FALSE(ExportOnline_OnlineExport(nullptr, AfterSeries_OnlineExport));
  EXPECT_FALSE(ParametricPlotToExport_OnlineExport());
  Settings_Setup.ExportOnline = 1;
  // Target 4 is accepted, since Export_OnlineExport returns true, but the file stays empty.
  Settings_Setup.ExportTarget = 4;
  ExportFile pict;
  EXPECT_TRUE(Export_OnlineExport(nullptr, Overlaid_OnlineExport));
  EXPECT_EQ(pict.Text(), "");
}
