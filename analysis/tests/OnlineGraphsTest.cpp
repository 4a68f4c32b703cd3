/*
 * Exercises the online-graph layer through the AnalysisWindows fixture. Show places graphs of the
 * fixture's method into analysis window 1 or 2, and Open opens both dialogs.
 * GraphInit_OnlineGraphs then lays the shown graphs out as cells, whose positions the tests read
 * back from GraphDescr_OnlineGraphs. Other tests call the scale, unit, colour, label and
 * measurement-line helpers directly, check how resizing and re-creation marks act, and check that
 * printing takes the descriptors and gives them back.
 */
#include "analysis/OnlineGraphs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/tests/AnalysisWindows.h"
#include "storage/tests/NotebookLines.h"

using analysis_test::AnalysisWindows;

namespace {

// Searches every line the notebook holds for a substring, so a test can check that a message was
// written without matching the whole line.
bool NotebookHas(const std::string& text) {
  for (const std::string& line : NotebookLines())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// Screen rectangle of one graph's window, copied out so assertions can compare the positions of
// several graphs.
struct Cell {
  int32_t left, top, right, bottom;
};
// Returns all -1 when graph g has no window, so a graph that was not set up fails the
// ASSERT_GE(left, 0) checks instead of being dereferenced.
Cell CellOf(int32_t g) {
  const GraphicsWindow* w = GraphDescr_OnlineGraphs[g].Window;
  if (w == nullptr) return {-1, -1, -1, -1};
  return {w->Left, w->Top, w->Right, w->Bottom};
}

}  // namespace

// Item 1 of each dialog is the switch list and item 2 the drawing area. Window 1's area is
// expected to be 300 by 450, the size the layout tests below divide into cells.
TEST_F(AnalysisWindows, BothWindowsOpenWithTheirDrawingAreaAndSwitchList) {
  ASSERT_TRUE(Open());
  EXPECT_EQ(GetWTitle_UiWindows(dialog1.macWindow), "Analysis Window 1");
  EXPECT_EQ(GetWTitle_UiWindows(dialog2.macWindow), "Analysis Window 2");
  EXPECT_STREQ(dialog1.name, "Analysis1");
  EXPECT_STREQ(dialog2.name, "Analysis2");
  for (DialogRecord* d : {&dialog1, &dialog2}) {
    const DialogItem& area = *d->items[2];
    EXPECT_EQ(area.kind, GWindow_ItemKind);
    EXPECT_STREQ(area.name, "GraphWindow");
    EXPECT_NE(area.specific.framed.itemWindow, nullptr);
    const DialogItem& list = *d->items[1];
    EXPECT_EQ(list.kind, List_ItemKind);
    EXPECT_STREQ(list.name, "WindowSwitch");
    EXPECT_LT(list.frame.right, 0) << "the switch list lies out of view";
  }
  const DialogItem& area1 = *dialog1.items[2];
  EXPECT_EQ(area1.frame.right - area1.frame.left, 300);
  EXPECT_EQ(area1.frame.bottom - area1.frame.top, 450);
}

TEST_F(AnalysisWindows, TheSwitchListsComeIntoViewAndGoBackWithTheIcons) {
  ASSERT_TRUE(Open());
  // The broadcast goes to dialog1 only, yet dialog2's list is expected to move too. Icons off
  // brings the lists into view (left edge positive), and icons on moves them back off-screen
  // (right edge negative).
  dialog1.broadcastProc(IconsOff_Broadcast);
  EXPECT_GT(dialog1.items[1]->frame.left, 0);
  EXPECT_GT(dialog2.items[1]->frame.left, 0);
  dialog1.broadcastProc(IconsOn_Broadcast);
  EXPECT_LT(dialog1.items[1]->frame.right, 0);
  EXPECT_LT(dialog2.items[1]->frame.right, 0);
  // LineColors is only checked to be handled, that is, to return true.
  EXPECT_TRUE(dialog1.broadcastProc(LineColors_Broadcast));
}

TEST_F(AnalysisWindows, OneColumnGivesEveryMappedGraphARowEvenWhenSwitchedOff) {
  Show(0, 1);
  Show(3, 1).Active = false;  // mapped but off: keeps its row
  Show(5, 1);
  Show(7, 2);
  ASSERT_TRUE(Open());
  // Window 1 holds graphs 0, 3 and 5, so its 450-pixel height splits into three rows even though
  // graph 3 is switched off. Window 2 holds only graph 7, which gets the full height.
  GraphInit_OnlineGraphs(nullptr, true, true);
  const Cell a = CellOf(0), b = CellOf(3), c = CellOf(5), d = CellOf(7);
  ASSERT_GE(a.left, 0);
  ASSERT_GE(b.left, 0);
  ASSERT_GE(c.left, 0);
  EXPECT_EQ(a.left, b.left);
  EXPECT_EQ(b.left, c.left);
  EXPECT_EQ(b.top - a.top, 150) << "450 pixels in three rows";
  EXPECT_EQ(c.top - b.top, 150);
  EXPECT_EQ(a.right - a.left, 301) << "one column is the width plus one";
  EXPECT_EQ(d.bottom - d.top, 300) << "window 2 holds its one graph alone";
  EXPECT_EQ(GraphDescr_OnlineGraphs[1].Window, nullptr) << "graphs in no window are not set up";
}

TEST_F(AnalysisWindows, TheGridFollowsGraphsZeroAndOneAndWindowTwoKeepsOneColumn) {
  // Two channels give window 1 a two-column grid. The cases are both first graphs on, then graph 0
  // off with graph 1 on.
  Settings_Setup.MultiChannels = 2;
  struct Case {
    bool zeroOn, oneOn;
    bool oneRight;  // graph 1 (and 3) in the right column
  };
  // With graph 0 on, graph 1 lies right of graph 2. With graph 0 off, graph 1 is not right of
  // graph 2, so the columns follow which of graphs 0 and 1 are active.
  const Case cases[] = {{true, true, true}, {false, true, false}};
  for (const Case& k : cases) {
    Show(0, 1).Active = k.zeroOn;
    Show(1, 1).Active = k.oneOn;
    Show(2, 1);
    Show(3, 1);
    Show(6, 2);
    Show(8, 2);
    ASSERT_TRUE(Open());
    GraphInit_OnlineGraphs(nullptr, true, true);
    SCOPED_TRACE(k.zeroOn);
    EXPECT_EQ(GraphDescr_OnlineGraphs[0].Window != nullptr, k.zeroOn) << "a graph switched off leaves its cell empty";
    const Cell one = CellOf(1), two = CellOf(2), three = CellOf(3);
    EXPECT_EQ(one.left > two.left, k.oneRight);
    EXPECT_EQ(three.left, one.left);
    EXPECT_EQ(three.top, two.top) << "graphs 2 and 3 share the second row";
    EXPECT_GT(two.top, one.top);
    // Window 2 is laid out in one column of its own.
    const Cell six = CellOf(6), eight = CellOf(8);
    ASSERT_GE(six.left, 0);
    ASSERT_GE(eight.left, 0);
    EXPECT_EQ(six.left, eight.left);
    EXPECT_EQ(eight.top - six.top, 150);
    // Shut the module down and initialise it again so the next case starts from fresh module state
    // rather than from this case's windows.
    Shutdown_OnlineGraphs();
    InitModule_OnlineGraphs();
  }
}

TEST_F(AnalysisWindows, AGraphThatCannotBeSetUpIsSkippedAndTheRestStillGetTheirCells) {
  Settings_Setup.MultiChannels = 2;  // two rows: graphs 4 and 5 have no row
  Show(0, 1);
  Show(4, 1);
  Show(6, 1);
  Show(7, 2);
  ASSERT_TRUE(Open());
  // Graphs 4 and 6 in window 1 find no cell and stay without a window, while graph 0 and window
  // 2's graph 7 are still set up.
  GraphInit_OnlineGraphs(nullptr, true, true);
  EXPECT_NE(GraphDescr_OnlineGraphs[0].Window, nullptr);
  EXPECT_EQ(GraphDescr_OnlineGraphs[4].Window, nullptr);
  EXPECT_EQ(GraphDescr_OnlineGraphs[6].Window, nullptr);
  EXPECT_NE(GraphDescr_OnlineGraphs[7].Window, nullptr) << "window 2 is set up after window 1's failures";

  // With both first graphs off window 1 has no column: nothing there, but
  // window 2 still gets its graph.
  method->Graphs[0].Active = false;
  // Lay out again with graph 0 switched off as well as graph 1 never shown.
  GraphInit_OnlineGraphs(nullptr, true, true);
  EXPECT_EQ(GraphDescr_OnlineGraphs[0].Window, nullptr);
  EXPECT_NE(GraphDescr_OnlineGraphs[7].Window, nullptr);
}

TEST_F(AnalysisWindows, NoMethodOrNoSelectedGraphSetsNothingUp) {
  Show(0, 1);
  ASSERT_TRUE(Open());
  // The test expects index 16 to be rejected: GraphInit writes the message below to the notebook
  // and sets up no window.
  ActiveGraphIndex_OnlineBase = 16;
  GraphInit_OnlineGraphs(nullptr, true, true);
  EXPECT_TRUE(NotebookHas("Not Active Graph Index"));
  EXPECT_EQ(GraphDescr_OnlineGraphs[0].Window, nullptr);
}

TEST_F(AnalysisWindows, TimeAxesSwitchToTimeOfDayLabels) {
  struct Case {
    uint8_t kind;
    double min, max;
    uint8_t format;
    int16_t digits;
  };
  const Case cases[] = {
      {1, 0.0, 599.0, 4, 6},      // short: engineering
      {1, 0.0, 600.0, 6, 0},      // time of day, seconds only
      {2, 598.0, 601.0, 6, 6},    // narrow range keeps milliseconds
      {3, 100.0, 7200.0, 6, 0},
      {7, 0.0, 7200.0, 4, 6},     // not a time kind
  };
  // Each case reuses graph 2 and changes only the X range and the kind of functions[0]. Per the
  // cases, the time kinds switch from format 4 to format 6 once the maximum reaches 600, with 0
  // digits unless the range is as narrow as 598 to 601.
  for (const Case& k : cases) {
    GraphRecord& g = Show(2, 1);
    g.XScaling.Min = k.min;
    g.XScaling.Max = k.max;
    functions[0]->Kind = k.kind;
    SetGraphScale_OnlineGraphs(2);
    const GraphAxis& axis = GraphDescr_OnlineGraphs[2].Layout.XAxis;
    EXPECT_EQ(axis.LabelFormat, k.format) << int(k.kind) << " " << k.max;
    EXPECT_EQ(axis.LabelDigits, k.digits) << int(k.kind) << " " << k.max;
  }
}

TEST_F(AnalysisWindows, AxisPropertiesComeFromTheScalingsAndUnitsFromTheFirstActiveEntry) {
  GraphRecord& g = Show(1, 1, 3, 4);
  std::strcpy(g.Header, "Peak vs time");
  // Entry 0 off and entry 2 on make entry 2 the first active entry. Its functions 3 and 4 are
  // functions[2] and functions[3], whose units "s" and "A" are expected on the axes.
  g.Entries[0].Active = false;
  g.Entries[2].Active = true;
  g.Entries[2].XFunction = 3;
  g.Entries[2].YFunction = 4;
  g.XScaling.Min = -2.0;
  g.XScaling.Max = 8.0;
  g.XScaling.Nice = true;
  g.XScaling.NiceTicks = 6;
  g.YScaling.TicNr = 4;
  g.YScaling.GridFactor = 0.5;
  g.YScaling.Grid = false;
  std::strcpy(functions[2]->Unit, "s");
  std::strcpy(functions[3]->Unit, "A");
  // The range, tick counts, grid ratio, grid flag and header are copied from the scalings. With
  // Nice set, the X axis takes NiceTicks (6) rather than TicNr.
  InitGraphProperties_OnlineGraphs(method, 1);
  const GraphDescriptor& d = GraphDescr_OnlineGraphs[1];
  EXPECT_EQ(d.XMin, -2.0);
  EXPECT_EQ(d.XMax, 8.0);
  EXPECT_EQ(d.Layout.XAxis.TickCount, 6) << "nice values use the nice tick count";
  EXPECT_EQ(d.Layout.YAxis.TickCount, 4);
  EXPECT_EQ(d.Layout.YAxis.GridRatio, 0.5);
  EXPECT_FALSE(d.Layout.YAxis.Grid);
  EXPECT_STREQ(d.Layout.Texts[0].Text, "Peak vs time");
  EXPECT_STREQ(d.Layout.XAxis.Unit, "s");
  EXPECT_STREQ(d.Layout.YAxis.Unit, "A");

  // NoUnit clears only its own axis's unit: Y is tried first, then X as well.
  g.YScaling.NoUnit = true;
  InitGraphProperties_OnlineGraphs(method, 1);
  EXPECT_STREQ(d.Layout.XAxis.Unit, "s");
  EXPECT_STREQ(d.Layout.YAxis.Unit, "");
  g.XScaling.NoUnit = true;
  InitGraphProperties_OnlineGraphs(method, 1);
  EXPECT_STREQ(d.Layout.XAxis.Unit, "");
  EXPECT_STREQ(d.Layout.YAxis.Unit, "");
}

TEST_F(AnalysisWindows, EntriesTakeTheTraceColourOnlyForATraceFunction) {
  // Trace colour 3 gets components unlike the fixture's red, so the test can tell which colour was
  // applied.
  Settings_Setup.TraceRGB[3] = RGBColor{0x1234, 0x5678, 0x9ABC};
  GraphRecord& g = Show(0, 1);
  g.Entries[0].TraceColor = true;
  ASSERT_TRUE(Open());
  GraphInit_OnlineGraphs(nullptr, true, false);
  GraphicsWindow* w = GraphDescr_OnlineGraphs[0].Layout.Plot;
  ASSERT_NE(w, nullptr);
  struct Case {
    uint8_t kind;
    int16_t trace;
    RGBColor expected;
  };
  const Case cases[] = {
      {7, 3, RGBColor{0x1234, 0x5678, 0x9ABC}},
      {28, 3, analysis_test::Red},  // a constant has no trace
      {7, 0, analysis_test::Red},
  };
  // Per the cases, an entry with TraceColor takes TraceRGB[3] when its function has kind 7 and
  // TraceCount 3. It falls back to red for kind 28 or for a TraceCount of 0.
  for (const Case& k : cases) {
    functions[1]->Kind = k.kind;
    functions[1]->TraceCount = k.trace;
    SetMarkerColor_OnlineGraphs(0, 0, w);
    // Green is not compared; red and blue are enough to tell the two expected colours apart.
    EXPECT_EQ(w->ForeColor.red, k.expected.red) << int(k.kind);
    EXPECT_EQ(w->ForeColor.blue, k.expected.blue) << int(k.kind);
  }
}

TEST_F(AnalysisWindows, ReCreationFollowsTheMarksAndMissingWindowsOfGraphsInUse) {
  Show(0, 1);
  Show(1, 2);
  ASSERT_TRUE(Open());
  // The first call after Open reports that windows must be set up. The same call made again
  // returns false because that first call consumed the marks.
  EXPECT_TRUE(RecreateGraphs_OnlineGraphs(false, true, true)) << "new windows must be set up";
  EXPECT_FALSE(RecreateGraphs_OnlineGraphs(false, true, true)) << "the marks were consumed";
  GraphDescr_OnlineGraphs[1].Active = true;  // in use but without windows
  EXPECT_TRUE(RecreateGraphs_OnlineGraphs(false, false, true));
  EXPECT_FALSE(RecreateGraphs_OnlineGraphs(false, true, false));
  GraphInit_OnlineGraphs(nullptr, true, true);
  GraphDescr_OnlineGraphs[0].ClearPending = false;
  // ClearPending was cleared just before, so seeing it true again shows that marking graph 1 as
  // changed made the re-creation reach graph 0 too.
  MarkAsChanged_OnlineGraphs(1);
  EXPECT_TRUE(RecreateGraphs_OnlineGraphs(false, true, false));
  EXPECT_TRUE(GraphDescr_OnlineGraphs[0].ClearPending);
  EXPECT_TRUE(RecreateGraphs_OnlineGraphs(true, true, false)) << "forced";
}

TEST_F(AnalysisWindows, WindowMaxSizeIsTheLargerSideOfTheShowingWindow) {
  Show(0, 1);
  Show(1, 2);
  EXPECT_EQ(WindowMaxSize_OnlineGraphs(0), 0) << "not open";
  ASSERT_TRUE(Open());
  // Graph 0 gets 450, the larger side of window 1's 300-by-450 area. Graph 1 gets 300, the larger
  // side of window 2's area.
  EXPECT_EQ(WindowMaxSize_OnlineGraphs(0), 450);
  EXPECT_EQ(WindowMaxSize_OnlineGraphs(1), 300);
  EXPECT_EQ(WindowMaxSize_OnlineGraphs(2), 0) << "in no window";
}

TEST_F(AnalysisWindows, PrintingLendsTheDescriptorsAndGetsThemBack) {
  Show(0, 1);
  ASSERT_TRUE(Open());
  GraphInit_OnlineGraphs(nullptr, true, false);
  GraphicsWindow* screen = GraphDescr_OnlineGraphs[0].Window;
  ASSERT_NE(screen, nullptr);
  // XPage is set so the test can check that this screen value returns after printing.
  GraphDescr_OnlineGraphs[0].XPage = 3;
  // Printing takes the screen windows off the descriptors so the print layout can set up windows
  // of its own.
  StartPrinting_OnlineGraphs();
  EXPECT_EQ(GraphDescr_OnlineGraphs[0].Window, nullptr);
  EXPECT_EQ(GraphDescr_OnlineGraphs[0].Layout.Plot, nullptr);
  // The print lays the graph out on a page of its own.
  GraphicsWindow* page = CreateWindowInt_Graphics(dialog2.window, 0, 0, 200, 100);
  ASSERT_NE(page, nullptr);
  SetScaling_Graphics(page, 0.0, 0.0, 20.0, 10.0);
  GraphInit_OnlineGraphs(page, true, false);
  ASSERT_NE(GraphDescr_OnlineGraphs[0].Window, nullptr);
  EXPECT_EQ(GraphDescr_OnlineGraphs[0].Window->Parent, page);
  // EndPrinting is expected to restore the screen window and XPage and to remove the windows made
  // on the page. The page itself is removed by the test.
  EndPrinting_OnlineGraphs();
  EXPECT_EQ(GraphDescr_OnlineGraphs[0].Window, screen);
  EXPECT_EQ(GraphDescr_OnlineGraphs[0].XPage, 3);
  EXPECT_EQ(page->FirstChild, nullptr) << "the page's windows are gone";
  RemoveWindow_Graphics(page);
}

TEST_F(AnalysisWindows, ABufferThatMovedWhilePrintingIsKeptNotTheSavedAddress) {
  GraphDescriptor& d = GraphDescr_OnlineGraphs[0];
  // Buffers of 10 and 4 points. NewestIndex 8 and LastIndex 9 are valid only in the first one.
  std::vector<uint8_t> before(10 * PointSize_OnlineRun), during(4 * PointSize_OnlineRun);
  d.Values = before.data();
  d.ValuesSize = int32_t(before.size());
  d.NewestIndex = 8;
  d.LastIndex = 9;
  StartPrinting_OnlineGraphs();
  d.Values = during.data();  // the print's sweeps made the buffer move
  d.ValuesSize = int32_t(during.size());
  // EndPrinting keeps the moved buffer and its size, and pulls both indices down to 3, the last
  // point of the 4-point buffer.
  EndPrinting_OnlineGraphs();
  EXPECT_EQ(d.Values, during.data());
  EXPECT_EQ(d.ValuesSize, int32_t(during.size()));
  EXPECT_EQ(d.LastIndex, 3);
  EXPECT_EQ(d.NewestIndex, 3);
  // Detach the vectors before they go out of scope, so the shared descriptor keeps no dangling
  // pointer for later tests.
  d.Values = nullptr;
  d.ValuesSize = 0;
}

TEST_F(AnalysisWindows, AResizeBelowTwentyPixelsLeavesTheGraphs) {
  Show(0, 1);
  ASSERT_TRUE(Open());
  GraphInit_OnlineGraphs(nullptr, true, false);
  GraphicsWindow* before = GraphDescr_OnlineGraphs[0].Window;
  ASSERT_NE(before, nullptr);
  // A 19-pixel frame is below the threshold, so the resize leaves graph 0's window in place.
  dialog1.items[0]->frame.bottom = int16_t(dialog1.items[0]->frame.top + 19);
  dialog1.resizeProc(0);
  EXPECT_EQ(GraphDescr_OnlineGraphs[0].Window, before);
  // At 200 pixels the drawing area follows the frame and the graph windows are removed, so
  // RecreateGraphs then reports work to do.
  dialog1.items[0]->frame.bottom = int16_t(dialog1.items[0]->frame.top + 200);
  dialog1.resizeProc(0);
  EXPECT_EQ(GraphDescr_OnlineGraphs[0].Window, nullptr) << "removed, set up again at the next drawing";
  const DialogItem& area = *dialog1.items[2];
  EXPECT_EQ(area.frame.bottom - area.frame.top, 200);
  EXPECT_TRUE(RecreateGraphs_OnlineGraphs(false, true, false));
}

TEST(OnlineGraphs, TheMeasurementLineShowsTheDifferenceOnlyAwayFromTheStart) {
  char line[256];
  // The cursor equals the start point, so there is no diff part. The line opens with two spaces,
  // and the x value carries its unit "s".
  MeasureLine_OnlineGraphs(2.0, 5.0, 2.0, 5.0, "s", "V", false, line);
  EXPECT_EQ(std::string(line).find("diff"), std::string::npos) << line;
  EXPECT_EQ(std::string(line).rfind("  ", 0), 0u) << line;
  EXPECT_NE(std::string(line).find("s,  "), std::string::npos) << line;
  // Moving x from 2 to 3 adds the diff part. The line then ends with the y unit followed by two
  // spaces.
  MeasureLine_OnlineGraphs(3.0, 5.0, 2.0, 5.0, "s", "V", false, line);
  const std::string moved(line);
  EXPECT_NE(moved.find(",   diff: "), std::string::npos) << moved;
  EXPECT_EQ(moved.substr(moved.size() - 3), "V  ") << moved;
  // Time of day with milliseconds on a time axis: 10:00:00.250.
  MeasureLine_OnlineGraphs(36000.25, 1.0, 36000.25, 1.0, "", "", true, line);
  EXPECT_NE(std::string(line).find("10:00:00"), std::string::npos) << line;
}

TEST_F(AnalysisWindows, FunctionLabelsStandInTheEntryColourAtTheirAxes) {
  GraphRecord& g = Show(0, 1, 1, 2);
  g.Entries[1].Active = true;
  g.Entries[1].XFunction = 1;
  g.Entries[1].YFunction = 3;
  std::strcpy(functions[0]->Name, "Time");
  std::strcpy(functions[1]->Name, "Peak");
  std::strcpy(functions[2]->Name, "Base");
  ASSERT_TRUE(Open());
  GraphInit_OnlineGraphs(nullptr, true, false);
  GraphDescriptor& d = GraphDescr_OnlineGraphs[0];
  ASSERT_NE(d.Window, nullptr);
  d.Active = true;
  // Converts a rectangle given in window fractions to global pixels, taking y2 for the top edge
  // and y1 for the bottom. It then screenshots and counts the pixels tinted in colour c inside it.
  auto band = [&](double x1, double y1, double x2, double y2, const RGBColor& c) {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    WindowToGlobal_Graphics(d.Window, x1, y2, left, top);
    WindowToGlobal_Graphics(d.Window, x2, y1, right, bottom);
    analysis_test::Screenshot shot(Home() + "/labels.png");
    EXPECT_TRUE(shot.Ok());
    return shot.CountTinted(left, top, right, bottom, c);
  };
  DrawLabels_OnlineGraphs(0);
  EXPECT_EQ(band(0.0, 0.0, 1.0, 1.0, analysis_test::Red), 0) << "no labels asked for";
  // Entry 0 is expected in red and entry 1 in blue, one label line each.
  g.YScaling.Labels = true;
  DrawLabels_OnlineGraphs(0);
  // Y labels from the top at a fifth of the width, one line per entry.
  EXPECT_GT(band(0.19, 0.75, 0.6, 1.0, analysis_test::Red), 0);
  EXPECT_GT(band(0.19, 0.75, 0.6, 1.0, analysis_test::Blue), 0);
  EXPECT_EQ(band(0.0, 0.0, 0.18, 1.0, analysis_test::Red), 0);
  g.XScaling.Labels = true;
  // Clear first so the Y labels already drawn are not counted in the X band.
  ClearWindow_Graphics(d.Window);
  DrawLabels_OnlineGraphs(0);
  // X labels right-aligned near the right edge, from just above the bottom.
  EXPECT_GT(band(0.6, 0.1, 0.985, 0.45, analysis_test::Red), 0);
  // No red in the last 1.5 percent of the width, so the right-aligned labels keep a margin.
  EXPECT_EQ(band(0.985, 0.0, 1.0, 1.0, analysis_test::Red), 0);
}

TEST_F(AnalysisWindows, ACurveGraphTakesItsUnitsFromTheFirstActiveEntryAtANewSeries) {
  GraphRecord& g = Show(4, 1, 3, 4);
  std::strcpy(functions[2]->Unit, "ms");
  std::strcpy(functions[3]->Unit, "pA");
  GraphAxis& x = GraphDescr_OnlineGraphs[4].Layout.XAxis;
  GraphAxis& y = GraphDescr_OnlineGraphs[4].Layout.YAxis;
  std::strcpy(x.Unit, "old");
  std::strcpy(y.Unit, "old");
  g.XScaling.NoUnit = g.YScaling.NoUnit = true;
  // Both axes have NoUnit, so neither unit is touched. Afterwards each axis whose NoUnit is
  // cleared takes the unit of functions[2] or functions[3], while the other keeps "old".
  SetPlotUnit_OnlineRun(4, series);
  EXPECT_STREQ(x.Unit, "old") << "both without unit: left alone";
  g.XScaling.NoUnit = false;
  SetPlotUnit_OnlineRun(4, series);
  EXPECT_STREQ(x.Unit, "ms");
  EXPECT_STREQ(y.Unit, "old");
  g.YScaling.NoUnit = false;
  SetPlotUnit_OnlineRun(4, series);
  EXPECT_STREQ(y.Unit, "pA");
}
