// The analysis graphs as they appear on the screen: sweeps analysed into
// three graphs of window 1, screenshots taken as PNG files and read back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/OnlineExport.h"
#include "analysis/OnlineGraphs.h"
#include "analysis/OnlineRun.h"
#include "analysis/tests/AnalysisWindows.h"
#include "appenv/Graphics.h"
#include "display/OsciProcs.h"
#include "export/ExpPict.h"
#include "platform/gfx/tests/PictWalker.h"
#include "appenv/MacEnv.h"
#include "appenv/Shell.h"
#include "dialogs/ModDialog.h"
#include "runtime/TermIO.h"
#include "platform/ui/UiEvents.h"
#include "runtime/LongMath.h"
#include "storage/tests/NotebookLines.h"
#include "platform/sys/tests/Restore.h"

using analysis_test::AnalysisWindows;
using analysis_test::Blue;
using analysis_test::Green;
using analysis_test::Red;
using analysis_test::Screenshot;

namespace {

// Graph 2's flat entry is drawn in black, so its pixels never count toward the red, green or blue
// checks made on the other lines.
constexpr RGBColor Black{0, 0, 0};

// Colour copies the channels into the entry in red, green, blue order. The picture tests below
// look for these same three values on an "rgbFg" line.
void Colour(EntryRecord& e, const RGBColor& c) {
  e.Color[0] = c.red;
  e.Color[1] = c.green;
  e.Color[2] = c.blue;
}

// CountOf counts matching lines, not matches: a line that holds the text twice still counts once.
int32_t CountOf(const std::vector<std::string>& lines, const std::string& text) {
  int32_t n = 0;
  for (const std::string& line : lines) n += line.find(text) != std::string::npos ? 1 : 0;
  return n;
}

// Three graphs in window 1, lines only: graph 0 red rising, graph 1 green
// falling, graph 2 a black flat entry and a blue rising one whose third
// result is missing.
class ThreeGraphs : public AnalysisWindows {
 protected:
  // Graph g goes into window 1 with result 2+g as its Y. FiveSweeps fills results 2, 3 and 4 with
  // x, 6-x and 8, which gives the rising, falling and flat lines.
  void SetUp() override {
    AnalysisWindows::SetUp();
    for (int32_t g = 0; g < 3; ++g) {
      GraphRecord& graph = Show(g, 1, 1, int16_t(2 + g));
      // Both entries use point markers, so only connecting lines reach the screen. The blue entry
      // of graph 2 is set up this way too.
      graph.Entries[0].MarkerKind = MarkerPoint_OnlineBase;
      graph.Entries[1].MarkerKind = MarkerPoint_OnlineBase;
    }
    Colour(method->Graphs[0].Entries[0], Red);
    Colour(method->Graphs[1].Entries[0], Green);
    GraphRecord& third = method->Graphs[2];
    Colour(third.Entries[0], Black);
    // Graph 2's second entry plots result 5 against result 1. FiveSweeps leaves result 5 missing
    // in the third sweep.
    third.Entries[1].Active = true;
    third.Entries[1].XFunction = 1;
    third.Entries[1].YFunction = 5;
    Colour(third.Entries[1], Blue);
    // Open comes only after all graphs and colours are set.
    ASSERT_TRUE(Open());
  }
  void FiveSweeps() {
    // Sweep i hands over {i, i, 6-i, 8, i}, with NaN in place of the fifth value when i is 3. For
    // example, sweep 2 gives {2, 2, 4, 8, 2}. The second argument of Analyse is true only for the
    // fifth sweep.
    const double nan = NaN_LongMath;
    for (int32_t i = 1; i <= 5; ++i) {
      const double x = i;
      Analyse({x, x, 6.0 - x, 8.0, i == 3 ? nan : x}, i == 5);
    }
  }
  // The colour near the screen pixel of data point (x, y) of graph g.
  bool ShownAt(const Screenshot& shot, int32_t g, double x, double y, const RGBColor& c, int32_t radius = 1) {
    // ScreenOf turns the data point into a global screen pixel for graph g. Near then looks for
    // the colour within radius pixels of it.
    int32_t h = 0, v = 0;
    ScreenOf(g, x, y, h, v);
    return shot.Near(h, v, c, radius);
  }
  // Pixels of a colour inside graph g's cell on the screen.
  int32_t InCell(const Screenshot& shot, int32_t g, const RGBColor& c) {
    // The cell's global rectangle comes from two corners of graph g's window: (0, 1) goes into
    // left/top and (1, 0) into right/bottom. Count then counts matching pixels inside that
    // rectangle.
    const GraphicsWindow* w = GraphDescr_OnlineGraphs[g].Window;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    WindowToGlobal_Graphics(const_cast<GraphicsWindow*>(w), 0.0, 1.0, left, top);
    WindowToGlobal_Graphics(const_cast<GraphicsWindow*>(w), 1.0, 0.0, right, bottom);
    return shot.Count(left, top, right, bottom, c);
  }
};

}  // namespace

// The points at x = 1.5 and 4.5 lie halfway between stored points. Red there shows the connecting
// line, since the markers are only points.
TEST_F(ThreeGraphs, EachGraphDrawsInItsOwnCellAndAMissingValueBreaksTheLine) {
  FiveSweeps();
  Screenshot shot(Home() + "/window1.png");
  ASSERT_TRUE(shot.Ok());
  // Each line in its own cell, and only there.
  EXPECT_TRUE(ShownAt(shot, 0, 1.5, 1.5, Red));
  EXPECT_TRUE(ShownAt(shot, 0, 4.5, 4.5, Red));
  // Graph 1 falls as 6-x, so its midpoint at x = 1.5 sits at y = 4.5.
  EXPECT_TRUE(ShownAt(shot, 1, 1.5, 4.5, Green));
  EXPECT_TRUE(ShownAt(shot, 2, 2.5, 8.0, Black));
  EXPECT_GT(InCell(shot, 0, Red), 0);
  EXPECT_EQ(InCell(shot, 1, Red), 0);
  EXPECT_EQ(InCell(shot, 2, Red), 0);
  EXPECT_GT(InCell(shot, 1, Green), 0);
  EXPECT_EQ(InCell(shot, 0, Green), 0);
  EXPECT_EQ(InCell(shot, 0, Blue), 0);
  // Y = 10 maps to a smaller screen row in graph 0 than in graph 1, and in graph 1 than in graph
  // 2. That puts the cells one below the other in index order.
  int32_t top0 = 0, top1 = 0, top2 = 0, h = 0;
  ScreenOf(0, 0.0, 10.0, h, top0);
  ScreenOf(1, 0.0, 10.0, h, top1);
  ScreenOf(2, 0.0, 10.0, h, top2);
  EXPECT_LT(top0, top1);
  EXPECT_LT(top1, top2) << "three cells one below the other";
  // The blue line joins 1-2 and 4-5 but nothing across the missing third.
  EXPECT_TRUE(ShownAt(shot, 2, 1.5, 1.5, Blue));
  EXPECT_TRUE(ShownAt(shot, 2, 4.5, 4.5, Blue));
  // Both segments that touch the missing third point must be absent. Nothing blue appears within 2
  // pixels of (3, 3), or exactly on the midpoints 2.5 and 3.5.
  EXPECT_FALSE(ShownAt(shot, 2, 3.0, 3.0, Blue, 2));
  EXPECT_FALSE(ShownAt(shot, 2, 2.5, 2.5, Blue, 0));
  EXPECT_FALSE(ShownAt(shot, 2, 3.5, 3.5, Blue, 0));
}

TEST_F(ThreeGraphs, ARedrawShowsTheStoredPointsAgainButNotAfterAClear) {
  FiveSweeps();
  // ClearGraphs_OnlineGraphs wipes only what is on the screen. DrawLast_OnlineRun(1) then redraws
  // window 1 from the points still stored.
  ClearGraphs_OnlineGraphs();  // the window was covered
  {
    Screenshot shot(Home() + "/covered.png");
    ASSERT_TRUE(shot.Ok());
    EXPECT_EQ(InCell(shot, 0, Red), 0);
  }
  DrawLast_OnlineRun(1);
  {
    Screenshot shot(Home() + "/redrawn.png");
    ASSERT_TRUE(shot.Ok());
    EXPECT_TRUE(ShownAt(shot, 0, 2.5, 2.5, Red));
    EXPECT_TRUE(ShownAt(shot, 2, 1.5, 1.5, Blue));
    EXPECT_FALSE(ShownAt(shot, 2, 3.0, 3.0, Blue, 2)) << "still broken at the missing value";
  }
  // The window's own update draws the graphs again through its drawing area.
  ClearGraphs_OnlineGraphs();
  // With the screen wiped again, the dialog's own update must put the points back with no call to
  // DrawLast.
  Update_ModDialog(&dialog1);
  {
    Screenshot shot(Home() + "/updated.png");
    ASSERT_TRUE(shot.Ok());
    EXPECT_TRUE(ShownAt(shot, 0, 2.5, 2.5, Red));
  }
  // ClearGraphs_OnlineRun drops the stored points themselves. The DrawLast that follows has
  // nothing to draw, and both red and blue stay out of their cells.
  ClearGraphs_OnlineRun();
  DrawLast_OnlineRun(1);
  Screenshot shot(Home() + "/cleared.png");
  ASSERT_TRUE(shot.Ok());
  EXPECT_EQ(InCell(shot, 0, Red), 0) << "nothing plotted since the clear";
  EXPECT_EQ(InCell(shot, 2, Blue), 0);
}

TEST_F(ThreeGraphs, MarkersWithoutLinesAndLinesWithoutMarkers) {
  struct Case {
    bool connect;
    uint8_t marker;
    bool line;
    bool square;  // a square marker around the point
  };
  // Each case pairs connect and marker kind with the expected midpoint line and the expected
  // square corner pixel.
  const Case cases[] = {
      {true, MarkerPoint_OnlineBase, true, false},    // lines only
      {false, MarkerPoint_OnlineBase, false, false},  // point markers
      {false, MarkerSquare_OnlineBase, false, true},
      {true, MarkerSquare_OnlineBase, true, true},
  };
  for (const Case& k : cases) {
    // Red comes from ThreeGraphs' setup. Only graph 0's first entry changes from case to case.
    EntryRecord& e = method->Graphs[0].Entries[0];
    e.Connect = k.connect;
    e.MarkerKind = k.marker;
    e.MarkerSize = 2;
    // Clearing the stored points first means each case draws only its own two points, (2, 2) and
    // (6, 6).
    ClearGraphs_OnlineRun();
    Analyse({2.0, 2.0});
    Analyse({6.0, 6.0});
    Screenshot shot(Home() + "/markers.png");
    ASSERT_TRUE(shot.Ok());
    // (4, 4) is the midpoint of the segment, so it is red only when the points are connected. The
    // endpoints are red in every case, because a point marker still marks them.
    EXPECT_EQ(ShownAt(shot, 0, 4.0, 4.0, Red), k.line) << int(k.marker);
    EXPECT_TRUE(ShownAt(shot, 0, 6.0, 6.0, Red, 3)) << int(k.marker);
    EXPECT_TRUE(ShownAt(shot, 0, 2.0, 2.0, Red, 3)) << int(k.marker);
    int32_t h = 0, v = 0;
    ScreenOf(0, 2.0, 2.0, h, v);
    // On screen the line from (2, 2) climbs up and to the right, so the pixel one step right and
    // one step down lies off the line. That pixel is red only when a size-2 square is drawn around
    // the point.
    EXPECT_EQ(shot.Is(h + 1, v + 1, Red), k.square) << int(k.marker);
  }
}

TEST_F(AnalysisWindows, WrappedPagesFoldIntoTheShownPageByTheStoringRule) {
  // X 5..15 pages of 10: points at 8, 18 and 28 lie 3 into pages 0, 1 and 2.
  GraphRecord& g = Show(0, 1);
  // With WrapNoWipe, older pages' points are kept rather than wiped. The range 5..15 gives pages
  // 10 wide, starting at 5.
  g.Wrap = WrapNoWipe_OnlineBase;
  g.XScaling.Min = 5.0;
  g.XScaling.Max = 15.0;
  g.Entries[0].Connect = false;
  g.Entries[0].MarkerKind = MarkerSquare_OnlineBase;
  g.Entries[0].MarkerSize = 2;
  ASSERT_TRUE(Open());
  // Pages count from the minimum: (8-5)/10, (18-5)/10 and (28-5)/10 put the points on pages 0, 1
  // and 2. The last point makes page 2, 25..35, the shown page.
  Analyse({8.0, 2.0});
  Analyse({18.0, 5.0});
  Analyse({28.0, 8.0}, true);
  const GraphDescriptor& d = GraphDescr_OnlineGraphs[0];
  EXPECT_EQ(d.XPage, 2);
  EXPECT_DOUBLE_EQ(d.XMin, 25.0);
  EXPECT_DOUBLE_EQ(d.XMax, 35.0);
  Screenshot shot(Home() + "/wrapped.png");
  ASSERT_TRUE(shot.Ok());
  // Each point is 3 into its page, so each folds onto 25+3 = 28. Folding by x mod 10 would instead
  // put 8 at 25+8 = 33, and that spot must stay empty.
  for (double y : {2.0, 5.0, 8.0}) {
    int32_t h = 0, v = 0;
    ScreenOf(0, 28.0, y, h, v);
    EXPECT_TRUE(shot.Near(h, v, Red, 1)) << y;
    ScreenOf(0, 33.0, y, h, v);
    EXPECT_FALSE(shot.Near(h, v, Red, 1)) << "folded from the page's start, not from zero: " << y;
  }
}

TEST_F(ThreeGraphs, TheClipboardPictureIsNamedAfterTheSeriesAndHoldsTheGraphs) {
  FiveSweeps();
  std::string offered;
  const std::string path = Home() + "/Anal1.pict";
  // The hook lambdas capture nothing, so they reach the test's strings through these statics. They
  // are set again on every run.
  static std::string* name = nullptr;
  static const std::string* file = nullptr;
  name = &offered;
  file = &path;
  Restore defaultName(Hook_DefaultName_CopyToClipboard, [](StringRef n) { Assign_Strings(n, "Data"); });
  // The output hook records the offered name and sends the drawing to a PICT file at path instead
  // of the clipboard.
  Restore setOutput(Hook_SetOutput_CopyToClipboard, [](GraphicsWindow* w, bool& saved, StringRef n) {
    *name = std::string(n.Chars);
    saved = false;
    SetOutputDevice_Graphics(w, PictFile_Graphics, file->c_str());
    return true;
  });
  Restore resetOutput(Hook_ResetOutput_CopyToClipboard,
                      [](GraphicsWindow* w, bool) { SetOutputDevice_Graphics(w, Screen_Graphics, nullptr); });
  static NoProc_Type copy = nullptr;
  copy = nullptr;
  // Activating window 1's dialog installs its copy procedure through this hook. The test then
  // calls that procedure directly.
  Restore copyPaste(Hook_SetCopyPaste_CopyToClipboard, [](bool, NoProc_Type c, bool, NoProc_Type) { copy = c; });
  State_StimBase.Trees.Group = reinterpret_cast<TreeNodeHeader*>(group);
  State_StimBase.Trees.Series = reinterpret_cast<TreeNodeHeader*>(series);
  // With default name "Data", window "Anal1", group count 2 and series count 7, the offered name
  // is "Data_Anal1_2_7".
  group->GroupCount = 2;
  series->SeriesCount = 7;
  dialog1.activateProc();
  ASSERT_NE(copy, nullptr);
  copy();
  EXPECT_EQ(offered, "Data_Anal1_2_7");
  EXPECT_FALSE(State_StimBase.CopyingDisplay);
  const std::vector<std::string> lines = WalkPicture_PictWalker(path);
  EXPECT_EQ(CountOf(lines, "walker failed"), 0);
  // The walker writes each foreground colour as four-digit hexadecimal channels. Full red, green
  // and blue show up as the three graphs' entry colours.
  EXPECT_GT(CountOf(lines, "rgbFg ffff 0000 0000"), 0) << "graph 0's red";
  EXPECT_GT(CountOf(lines, "rgbFg 0000 ffff 0000"), 0) << "graph 1's green";
  EXPECT_GT(CountOf(lines, "rgbFg 0000 0000 ffff"), 0) << "graph 2's blue";
  EXPECT_GT(CountOf(lines, "line "), 8) << "the lines of the graphs and axes";
}

// The PICT export saves an analysis window through the analysis: its last
// analysis as the window shows it, then the positioning marker in the grid
// colour.
TEST_F(ThreeGraphs, ThePictExportSavesTheWindowWithItsGraphs) {
  FiveSweeps();
  InitModule_OnlineExport();
  // The grid colour is set to a value no graph uses, so its "rgbFg" line can only come from the
  // positioning marker.
  Settings_Setup.GridRGB = RGBColor{0x1234, 0x5678, 0x9abc};
  const std::string path = Home() + "/Analysis1_1_1.Pict";
  ASSERT_TRUE(SaveAnalysisPicture_ExpPict(1, path.c_str()));
  EXPECT_FALSE(State_StimBase.CopyingDisplay);
  const std::vector<std::string> lines = WalkPicture_PictWalker(path);
  EXPECT_EQ(CountOf(lines, "walker failed"), 0);
  EXPECT_GT(CountOf(lines, "rgbFg ffff 0000 0000"), 0) << "graph 0's red";
  EXPECT_GT(CountOf(lines, "rgbFg 0000 0000 ffff"), 0) << "graph 2's blue";
  EXPECT_GT(CountOf(lines, "rgbFg 1234 5678 9abc"), 0) << "the positioning marker";
  // No graph of this fixture is in window 3, and saving it is expected to fail.
  EXPECT_FALSE(SaveAnalysisPicture_ExpPict(3, (Home() + "/none.Pict").c_str()));
}

TEST_F(ThreeGraphs, ACursorDragInAGraphMeasuresIntoOneNotebookLine) {
  FiveSweeps();
  // The units set here are the ones expected in the notebook line, as "s" after X.
  std::strcpy(GraphDescr_OnlineGraphs[0].Layout.XAxis.Unit, "s");
  std::strcpy(GraphDescr_OnlineGraphs[0].Layout.YAxis.Unit, "V");
  int32_t h0 = 0, v0 = 0, h1 = 0, v1 = 0;
  ScreenOf(0, 2.0, 3.0, h0, v0);
  ScreenOf(0, 6.0, 4.0, h1, v1);
  // Pending events are drained first, so the mouse-down posted next is the event taken into
  // theEvent_MacEnv, where the drag handler reads it.
  EventRecord pending{};
  while (GetNextEvent_UiEvents(0xFFFF, pending)) {
  }
  ASSERT_TRUE(PostMouseDown_UiEvents(int16_t(h0), int16_t(v0), 0));
  ASSERT_TRUE(GetNextEvent_UiEvents(0xFFFF, theEvent_MacEnv));
  // Headless the button stays down while movements wait, one taken per step.
  PostMouseMove_UiEvents(int16_t(h0), int16_t(v0), 0);
  PostMouseMove_UiEvents(int16_t(h0 + 10), int16_t(v0), 0);
  PostMouseMove_UiEvents(int16_t(h1), int16_t(v1), 0);
  PostMouseMove_UiEvents(int16_t(h1), int16_t(v1), 0);
  // The notebook as the program has it, so that its last line can be rewritten.
  WriteLine_TermIO("Measure:");
  List_Shell = Lookup_Buffer("/Shell/List");
  ASSERT_NE(List_Shell, nullptr);
  const size_t before = NotebookLines().size();
  dialog1.items[2]->actionProc();
  std::vector<std::string> lines = NotebookLines();
  ASSERT_EQ(lines.size(), before + 1) << "later positions rewrite the measurement's line";
  const std::string& line = lines.back();
  // The measured line starts with two spaces, lists the X value with its unit, and carries a
  // difference part.
  EXPECT_EQ(line.rfind("  ", 0), 0u) << line;
  EXPECT_NE(line.find("s,  "), std::string::npos) << line;
  EXPECT_NE(line.find(",   diff: "), std::string::npos) << line;
  EXPECT_NE(line.find("4.0"), std::string::npos) << "the last position: " << line;

  // A click within a tenth of a second of the last start measures nothing.
  ASSERT_TRUE(PostMouseDown_UiEvents(int16_t(h0), int16_t(v0), 0));
  ASSERT_TRUE(GetNextEvent_UiEvents(0xFFFF, theEvent_MacEnv));
  PostMouseMove_UiEvents(int16_t(h1), int16_t(v1), 0);
  dialog1.items[2]->actionProc();
  EXPECT_EQ(NotebookLines().size(), before + 1);
  // List_Shell is reset so later tests do not see this test's buffer.
  List_Shell = nullptr;
}

TEST_F(AnalysisWindows, ALogAxisLeavesOutValuesItCannotShow) {
  GraphRecord& g = Show(0, 1);
  // The log X axis runs from 0.1 to 100. ScreenOf takes log10 values here, so -1 is the axis
  // minimum 0.1.
  g.XScaling.AxisType = Log_OnlineBase;
  g.XScaling.Min = 0.1;
  g.XScaling.Max = 100.0;
  g.XScaling.Grid = g.YScaling.Grid = false;
  g.Entries[0].MarkerKind = MarkerPoint_OnlineBase;  // lines only
  ASSERT_TRUE(Open());
  // The values -1 and 0 have no logarithm. Only 1 and 10 can be placed.
  Analyse({-1.0, 5.0});
  Analyse({0.0, 5.0});
  Analyse({1.0, 5.0});
  Analyse({10.0, 5.0}, true);
  Screenshot shot(Home() + "/log.png");
  ASSERT_TRUE(shot.Ok());
  int32_t h1 = 0, v = 0, h10 = 0, hMin = 0;
  ScreenOf(0, 0.0, 5.0, h1, v);   // log10(1)
  ScreenOf(0, 1.0, 5.0, h10, v);  // log10(10)
  ScreenOf(0, -1.0, 5.0, hMin, v);
  // More than half the pixels between x = 1 and x = 10 are red, so the segment is drawn. Left of x
  // = 1 there is no red, so no line was drawn to the two invalid values.
  EXPECT_GT(shot.Count(h1 + 1, v - 1, h10, v + 2, Red), (h10 - h1) / 2) << "1 and 10 are joined";
  EXPECT_EQ(shot.Count(hMin, v - 2, h1 - 1, v + 3, Red), 0) << "nothing for -1 and 0";
}

TEST_F(AnalysisWindows, ZeroLinesStandWhereTheRangeCrossesZero) {
  struct Case {
    bool zeroLine;
    double min;
    bool shown;
  };
  // The cases are: zero line off over -5..5, zero line on over -5..5, and zero line on over 1..6,
  // where zero lies outside the range.
  const Case cases[] = {{false, -5.0, false}, {true, -5.0, true}, {true, 1.0, false}};
  for (const Case& k : cases) {
    GraphRecord& g = Show(0, 1);
    g.XScaling.Min = k.min;
    // The maximum is 5 when the minimum is -5, and 6 when it is 1.
    g.XScaling.Max = 5.0 + std::max(0.0, k.min);
    g.XScaling.ZeroLine = k.zeroLine;
    g.XScaling.Grid = g.YScaling.Grid = false;
    g.Entries[0].Active = false;
    // The only drawn point, (4, 9), lies away from x = 0 and above the counted band of y 2..8.
    // Black in that band can come only from the zero line.
    g.Entries[1].Active = true;  // blue points far from the zero line
    g.Entries[1].XFunction = 1;
    g.Entries[1].YFunction = 2;
    ASSERT_TRUE(Open());
    Analyse({4.0, 9.0}, true);
    Screenshot shot(Home() + "/zero.png");
    ASSERT_TRUE(shot.Ok());
    int32_t h = 0, top = 0, bottom = 0;
    ScreenOf(0, 0.0, 8.0, h, top);
    ScreenOf(0, 0.0, 2.0, h, bottom);
    const int32_t black = shot.Count(h - 1, top, h + 2, bottom, RGBColor{0, 0, 0});
    // The zero line counts as shown when black fills more than half the band's height in the
    // three-pixel column around x = 0.
    EXPECT_EQ(black > (bottom - top) / 2, k.shown) << k.zeroLine << " " << k.min;
    // The graphs module and stored points are reset, so the next case's Show and Open start
    // afresh.
    Shutdown_OnlineGraphs();
    InitModule_OnlineGraphs();
    ClearGraphs_OnlineRun();
  }
}

TEST_F(ThreeGraphs, PrintingDrawsTheSeriesOnThePageAndGivesTheWindowsBack) {
  FiveSweeps();
  GraphicsWindow* screen0 = GraphDescr_OnlineGraphs[0].Window;
  // The "page": the drawing area of window 2, in world units of its own.
  GraphicsWindow* area = dialog2.items[2]->specific.framed.itemWindow;
  ASSERT_NE(area, nullptr);
  GraphicsWindow* page = CreateWindowInt_Graphics(area, area->Left, area->Top, area->Right, area->Bottom);
  ASSERT_NE(page, nullptr);
  SetScaling_Graphics(page, 0.0, 0.0, 30.0, 30.0);
  ClearWindow_Graphics(page);
  State_StimBase.PrintingDisplay = true;
  StartPrinting_OnlineGraphs();
  // During printing, graph descriptors point at windows made on the page. ShownAt therefore checks
  // the printed graphs.
  PrintGraph_OnlineRun(series, page, 1);
  const GraphicsWindow* printed0 = GraphDescr_OnlineGraphs[0].Window;
  const GraphicsWindow* printed2 = GraphDescr_OnlineGraphs[2].Window;
  ASSERT_NE(printed0, nullptr);
  ASSERT_NE(printed2, nullptr);
  EXPECT_EQ(printed0->Parent, page);
  EXPECT_NE(printed0->Top, printed2->Top) << "one row each";
  {
    Screenshot shot(Home() + "/printed.png");
    ASSERT_TRUE(shot.Ok());
    EXPECT_TRUE(ShownAt(shot, 0, 2.5, 2.5, Red)) << "graph 0 on the page";
    EXPECT_TRUE(ShownAt(shot, 2, 1.5, 1.5, Blue));
    EXPECT_FALSE(ShownAt(shot, 2, 3.0, 3.0, Blue, 2)) << "broken at the missing value on paper too";
  }
  EndPrinting_OnlineGraphs();
  State_StimBase.PrintingDisplay = false;
  // After EndPrinting, graph 0 is back in its screen window and the page has no child windows
  // left.
  EXPECT_EQ(GraphDescr_OnlineGraphs[0].Window, screen0);
  EXPECT_EQ(page->FirstChild, nullptr);
  RemoveWindow_Graphics(page);
}
