// Drawing the analysis graphs: the pass after each analysed sweep, the redraw
// of a window from the stored points (after it was covered, for a picture or
// for printing), and the clearing of graphs.

#include <cmath>
#include <cstring>

#include "analysis/OnlineBase.h"
#include "analysis/OnlineGraphs.h"
#include "analysis/OnlineRun.h"
#include "analysis/ParametricPlot.h"
#include "appenv/Graph.h"
#include "appenv/Graphics.h"
#include "datafiles/Pulsed.h"
#include "dialogs/DialogUt.h"
#include "runtime/Strings.h"
#include "stimulus/Stim.h"
#include "runtime/LongMath.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

namespace {

// Largest finite double: SetClearedFlags_OnlineRun sets each entry's NormMax to its negative and
// NormMin to it, so the first value that is compared replaces both.
constexpr double MaxLongReal = 1.797693134862314e308;

bool Printing() { return State_StimBase.PrintingDisplay; }
// Printing and copying to the clipboard both count as picture output, and then
// EraseGraphWindow_OnlineRun leaves the screen window alone.
bool PictureOutput() { return State_StimBase.PrintingDisplay || State_StimBase.CopyingDisplay; }

// 0 when there is no online root or the graph's stored window is neither 1 nor 2; DrawWindows and
// the redraw loop of DoDraw_OnlineRun skip such graphs.
int32_t WindowOf(int32_t g) {
  if (OnlineRoot_OnlineBase == nullptr) return 0;
  const uint8_t w = OnlineRoot_OnlineBase->GraphWindow[g];
  return w == 1 || w == 2 ? w : 0;
}

// A stored value as the axis shows it; false when the axis cannot show it.
bool OnAxis(double value, uint8_t axisType, double& shown) {
  // Both the stored value and its transformed form must be valid numbers; on false DrawEntry
  // breaks the connecting line at that point.
  if (!IsValidNumber_LongMath(value) || !CheckValidAxisValue_OnlineRun(value, axisType)) return false;
  shown = TransformToAxisType_OnlineRun(value, axisType);
  return IsValidNumber_LongMath(shown);
}

// The line at x = 0 is left out when the Y axis crosses at zero (Y Level 1), because the axis
// already lies there; the line at y = 0 is left out likewise for X Level 1. Either line is drawn
// only when zero lies strictly inside its range.
void DrawZeroLines(const GraphDescriptor& d, const GraphRecord& graph) {
  GraphicsWindow* frame = d.Layout.Frame;
  if (graph.XScaling.ZeroLine && d.XMin < 0.0 && d.XMax > 0.0 && graph.YScaling.Level != 1)
    Line_Graphics(frame, 0.0, d.YMin, 0.0, d.YMax);
  if (graph.YScaling.ZeroLine && d.YMin < 0.0 && d.YMax > 0.0 && graph.XScaling.Level != 1)
    Line_Graphics(frame, d.XMin, 0.0, d.XMax, 0.0);
}

// Where an axis crosses the other one, by the other axis' Level: its
// minimum (0), its zero (1) or its maximum (2).
double Crossing(uint8_t level, double min, double max) { return level == 2 ? max : level == 0 ? min : 0.0; }

// SetGraphScale_OnlineGraphs refreshes the descriptor's range first; a wrapping graph then shifts
// X to its current page, e.g. XMin 0, XMax 10, XPage 2 gives 20..30.
void RescaleAndFrame(int32_t g, GraphDescriptor& d, const GraphRecord& graph) {
  SetGraphScale_OnlineGraphs(g);
  if (graph.Wrap != 0) {
    const double width = d.XMax - d.XMin;
    d.XMin = d.XPage * width + d.XMin;
    d.XMax = d.XMin + width;
  }
  const uint8_t xType = graph.XScaling.AxisType;
  const uint8_t yType = graph.YScaling.AxisType;
  const double xAxisY = Crossing(graph.XScaling.Level, d.YMin, d.YMax);
  // The crossings are taken from the untransformed ranges and transformed with the rest, so they
  // agree with the axis type.
  const double yAxisX = Crossing(graph.YScaling.Level, d.XMin, d.XMax);
  RescaleGraphWindow_Graph(d.Layout, TransformToAxisType_OnlineRun(d.XMin, xType),
                           TransformToAxisType_OnlineRun(d.YMin, yType), TransformToAxisType_OnlineRun(d.XMax, xType),
                           TransformToAxisType_OnlineRun(d.YMax, yType), TransformToAxisType_OnlineRun(yAxisX, xType),
                           TransformToAxisType_OnlineRun(xAxisY, yType));
  // When only the page changed and the window was not cleared, only the X tic labels are redrawn
  // instead of the whole frame.
  if (!d.WindowCleared && d.PageWrapped) {
    DrawTicLabels_Graph(d.Layout.Frame, d.Layout.XAxis);
    return;
  }
  DrawGraph_Graph(d.Layout);
  DrawZeroLines(d, graph);
  DrawLabels_OnlineGraphs(g);
}

// Draws one entry's stored points, either all of them (DrawAllPoints) or only the newest, which
// then joins to the ring point before it.
void DrawEntry(int32_t g, int32_t e, GraphDescriptor& d, const GraphRecord& graph) {
  const EntryRecord& entry = graph.Entries[e];
  GraphicsWindow* plot = d.Layout.Plot;
  // With Connect set and MarkerKind 0 the entry is a bare line, so neither the marker setup nor
  // the markers are drawn.
  const bool markers = !(entry.Connect && entry.MarkerKind == 0);
  if (markers) {
    SetMarkerSize_Graphics(plot, entry.MarkerSize);
    SetMarker_Graphics(plot, entry.MarkerKind);
  }
  SetMarkerColor_OnlineGraphs(g, e, plot);
  const uint8_t xType = graph.XScaling.AxisType;
  const uint8_t yType = graph.YScaling.AxisType;
  const double min = graph.XScaling.Min;
  const double width = graph.XScaling.Max - graph.XScaling.Min;
  // When every point is drawn, the first one has nothing to join to. When only the newest is
  // drawn, it joins only if the ring holds more than one point (LastIndex > 0).
  bool connect = d.DrawAllPoints ? false : entry.Connect && d.LastIndex > 0;
  bool havePrevious = false;
  double px = 0.0, py = 0.0;
  int32_t index = 0;
  int32_t state = 0;
  while (ForEachDo_OnlineRun(g, d.DrawAllPoints, index, state)) {
    double x = 0.0, y = 0.0;
    if (!OnAxis(GetResult_X_OnlineRun(index, g, e), xType, x) ||
        !OnAxis(GetResult_Y_OnlineRun(index, g, e), yType, y)) {
      connect = false;
      havePrevious = false;
      continue;
    }
    // Points of earlier pages show where they lie within their page, with the
    // same page rule as storing uses.
    if (d.DrawAllPoints && d.PageWrapped && width > 0.0)
      x = d.XMin + (x - min - WrapPage_OnlineRun(x, min, width) * width);
    if (connect) {
      if (!d.DrawAllPoints) {
        // The previous ring index, wrapping at the start: with LastIndex 9, index 5 gives 4 and
        // index 0 gives 9.
        const int32_t before = (d.LastIndex + index) % (d.LastIndex + 1);
        havePrevious = OnAxis(GetResult_X_OnlineRun(before, g, e), xType, px) &&
                       OnAxis(GetResult_Y_OnlineRun(before, g, e), yType, py);
      }
      // On a wrapped page no line runs leftward, so the jump from one page's end to the next
      // page's start stays open.
      if (havePrevious && (!d.PageWrapped || px < x)) Line_Graphics(plot, px, py, x, y);
    }
    if (markers) Marker_Graphics(plot, x, y);
    px = x;
    py = y;
    havePrevious = true;
    // After the first valid point, joining follows the entry's own Connect setting.
    connect = entry.Connect;
  }
}

// A pending clear erases the window even when plotOnly then skips a non-parametric graph. Drawing
// happens only with DrawPending, and the state flags are reset only after a draw.
void DrawGraph(int32_t g, bool plotOnly) {
  GraphDescriptor& d = GraphDescr_OnlineGraphs[g];
  if (d.Window == nullptr || d.Layout.Frame == nullptr || d.Layout.Plot == nullptr) return;
  if (!GraphActive_OnlineGraphs(g) || !d.Active) return;
  GraphRecord& graph = OnlineMethod_OnlineBase->Graphs[g];
  if (!IsGraphValid_ParametricPlot(graph)) return;
  if (d.ClearPending) {
    d.ClearPending = false;
    d.WindowCleared = true;
    d.ScaleChanged = true;
    EraseGraphWindow_OnlineRun(g);
  }
  if (plotOnly && !IsParametric_OnlineRun(g)) return;
  if (!d.DrawPending) return;
  if (d.ScaleChanged) RescaleAndFrame(g, d, graph);
  if (IsGraphable_ParametricPlot(graph)) {
    Draw_ParametricPlot(g, d, graph, Cleared_OnlineRun);
  } else {
    // Records which method the graph's points belong to; DrawWindows' filter and the
    // method-by-method redraw of DoDraw_OnlineRun match on it.
    d.MethodEntry = GetEntry_Tree(OnlineMethod_OnlineBase);
    for (int32_t e = 0; e < 4; ++e)
      if (graph.Entries[e].Active) DrawEntry(g, e, d, graph);
  }
  d.ClearPending = false;
  d.WindowCleared = false;
  d.PageWrapped = false;
  d.RangeCheckPending = false;
  d.ScaleChanged = false;
}

// An onlyMethod of 0 or less draws every graph in the chosen windows; a positive one draws only
// that method's graphs.
void DrawWindows(bool plotOnly, int32_t windowA, int32_t windowB, int32_t onlyMethod) {
  for (int32_t g = 0; g < Graphs_OnlineGraphs; ++g) {
    const int32_t w = WindowOf(g);
    if (w == 0 || (w != windowA && w != windowB)) continue;
    if (onlyMethod > 0 && GraphDescr_OnlineGraphs[g].MethodEntry != onlyMethod) continue;
    DrawGraph(g, plotOnly);
  }
}

// Redraws one window as a new series from the stored points, with asynchronous updates blocked;
// the saved state is restored afterwards.
void SuspendedDraw(SeriesRecord* series, GraphicsWindow* printLayout, int32_t sweepEntry, int32_t window) {
  bool saved = false;
  BlockAsyncUpdates_DialogUt(saved);
  DoDraw_OnlineRun(series, printLayout, sweepEntry, true, true, true, false, true, window, 0);
  RestoreAsyncUpdates_DialogUt(saved);
}

// The sweep the replay shows; NIL series and entry 0 when none.
void ShownSweep(SeriesRecord*& series, int32_t& sweepEntry) {
  const TreeHandle& t = State_StimBase.Trees;
  series = nullptr;
  sweepEntry = 0;
  if (!t.LastValid || t.LastSweep == nullptr || t.LastSeries == nullptr) return;
  series = reinterpret_cast<SeriesRecord*>(t.LastSeries);
  sweepEntry = GetEntry_Tree(t.LastSweep);
}

// The unit a curve function's values have in the first sweep of the series:
// the driving stimulus channel's for the stimulus (25), the trace's Y unit
// for a trace (39) and its inverse (41), the trace's X unit for kind 47;
// the function's own unit for the other kinds.
void FunctionUnit(int32_t index, SeriesRecord* series, StringRef unit) {
  const auto* function = static_cast<const FunctionRecord*>(Get_Tree(OnlineMethod_OnlineBase, index));
  if (function == nullptr) return;
  const uint8_t kind = function->Kind;
  if (kind != 25 && kind != 39 && kind != 41 && kind != 47) {
    Assign_Strings(unit, function->Unit);
    return;
  }
  auto* sweep = static_cast<SweepRecord*>(Get_Tree(series, 1));
  if (sweep == nullptr) return;
  auto* stimulation = static_cast<StimulationRecord*>(Get_Tree(State_StimBase.Trees.StimRoot, sweep->StimCount));
  TraceRecord* trace = nullptr;
  StimChannelRecord* driving = nullptr;
  StimChannelRecord* recording = nullptr;
  StimSegmentRecord* segment = nullptr;
  int32_t segmentNumber = 0;
  if (!GetPointers_OnlineRun(*function, sweep, stimulation, trace, driving, recording, segment, segmentNumber) ||
      trace == nullptr)
    return;
  char text[16];
  StringRef t(text);
  Clear_Strings(t);
  if (kind == 25) {
    if (driving == nullptr) return;
    Assign_Strings(t, driving->DacUnit);
  } else if (kind == 47) {
    Assign_Strings(t, trace->XUnit);
  } else {
    if (kind == 41) Assign_Strings(t, "1/");
    Concat_Strings(t, trace->YUnit);
  }
  Assign_Strings(unit, text);
}

}  // namespace

// The graphs are set up again into the print layout when printing, or on screen when they must be
// recreated; at a new series only the active flags are refreshed. Shared X axes are combined
// before the results are scaled and stored.
void DoDraw_OnlineRun(SeriesRecord* series, GraphicsWindow* printLayout, int32_t sweepEntry, bool newSeries, bool redraw,
                      bool last, bool plotOnly, bool seriesStartAllowed, int32_t windowA, int32_t windowB) {
  // A sweep entry below 1 draws nothing; callers such as DrawLast_OnlineRun rely on this when no
  // sweep is shown.
  if (sweepEntry < 1 || OnlineMethod_OnlineBase == nullptr) return;
  const bool draw1 = windowA == 1 || windowB == 1;
  const bool draw2 = windowA == 2 || windowB == 2;
  bool used1 = false, used2 = false;
  if (Printing()) {
    SetActive_OnlineRun(used1, used2);
    GraphInit_OnlineGraphs(printLayout, draw1, draw2);
  } else if (RecreateGraphs_OnlineGraphs(redraw, draw1, draw2)) {
    SetActive_OnlineRun(used1, used2);
    GraphInit_OnlineGraphs(nullptr, draw1, draw2);
  } else if (newSeries) {
    SetActive_OnlineRun(used1, used2);
  }
  if (draw1 && OnlineMethod_OnlineBase->SharedX[0]) CombineSharedXaxis_OnlineRun(1);
  if (draw2 && OnlineMethod_OnlineBase->SharedX[1]) CombineSharedXaxis_OnlineRun(2);
  if (!redraw) {
    ScaleAndStoreAllGraphs_OnlineRun(series, sweepEntry, newSeries, redraw, last, plotOnly, seriesStartAllowed, draw1,
                                     draw2);
    DrawWindows(plotOnly, windowA, windowB, 0);
    MarkForUpdate_OnlineGraphs(draw1, draw2);
    return;
  }
  // Each graph shows the method whose results it holds, even after the
  // current method changed: redraw method by method.
  MethodRecord* const current = OnlineMethod_OnlineBase;
  // The first graph carrying each method entry handles that method. The later graphs with the same
  // entry are skipped by the inner check, so each method is switched to once.
  for (int32_t g = 0; g < Graphs_OnlineGraphs; ++g) {
    const int32_t entry = GraphDescr_OnlineGraphs[g].MethodEntry;
    bool taken = entry <= 0;
    for (int32_t h = 0; h < g && !taken; ++h) taken = GraphDescr_OnlineGraphs[h].MethodEntry == entry;
    if (taken) continue;
    auto* method = static_cast<MethodRecord*>(Get_Tree(OnlineRoot_OnlineBase, entry));
    if (method == nullptr) continue;
    OnlineMethod_OnlineBase = method;
    SetActive_OnlineRun(used1, used2);
    for (int32_t h = 0; h < Graphs_OnlineGraphs; ++h) {
      const int32_t w = WindowOf(h);
      if (GraphDescr_OnlineGraphs[h].MethodEntry != entry || !GraphActive_OnlineGraphs(h)) continue;
      if ((w == 1 && draw1) || (w == 2 && draw2))
        ScaleAndStoreOneGraph_OnlineRun(series, sweepEntry, h, newSeries, true, last, seriesStartAllowed);
    }
    DrawWindows(plotOnly, windowA, windowB, entry);
  }
  // The current method and its active flags are restored after the loop switched methods.
  OnlineMethod_OnlineBase = current;
  SetActive_OnlineRun(used1, used2);
  MarkForUpdate_OnlineGraphs(draw1, draw2);
}

void EraseGraphWindow_OnlineRun(int32_t graph) {
  if (graph < 0 || graph >= Graphs_OnlineGraphs || PictureOutput()) return;
  ClearWindow_Graphics(GraphDescr_OnlineGraphs[graph].Window);
}

void SetPlotUnit_OnlineRun(int32_t graph, SeriesRecord* series) {
  if (graph < 0 || graph >= Graphs_OnlineGraphs || OnlineMethod_OnlineBase == nullptr) return;
  const GraphRecord& g = OnlineMethod_OnlineBase->Graphs[graph];
  // Nothing to set when both axes hide their unit; otherwise the first active entry's X and Y
  // functions supply the units.
  if (g.XScaling.NoUnit && g.YScaling.NoUnit) return;
  int32_t e = 0;
  while (e < 4 && !g.Entries[e].Active) ++e;
  if (e == 4) return;
  GraphLayout& layout = GraphDescr_OnlineGraphs[graph].Layout;
  if (!g.XScaling.NoUnit) FunctionUnit(g.Entries[e].XFunction, series, StringRef(layout.XAxis.Unit));
  if (!g.YScaling.NoUnit) FunctionUnit(g.Entries[e].YFunction, series, StringRef(layout.YAxis.Unit));
}

// After this the ring counts as empty (indices -1), the next DrawGraph erases and rescales, and
// the normalisation range is inverted so the first value sets it.
void SetClearedFlags_OnlineRun(int32_t graph) {
  if (graph < 0 || graph >= Graphs_OnlineGraphs) return;
  GraphDescriptor& d = GraphDescr_OnlineGraphs[graph];
  d.ClearPending = true;
  d.WindowCleared = false;
  d.PageWrapped = false;
  d.RangeCheckPending = false;
  d.ScaleChanged = true;
  d.DrawPending = false;
  d.DrawAllPoints = false;
  d.XPage = 0;
  d.NewestIndex = -1;
  d.LastIndex = -1;
  d.MethodEntry = 0;
  d.GroupEntry = 0;
  d.SeriesEntry = 0;
  for (int32_t e = 0; e < 4; ++e) {
    d.NormMax[e] = -MaxLongReal;
    d.NormMin[e] = MaxLongReal;
  }
}

// Also resets the sweep counter and the plotted flags, so DrawLast_OnlineRun redraws nothing until
// a window shows results again.
void SetAllClearedFlags_OnlineRun() {
  for (int32_t g = 0; g < Graphs_OnlineGraphs; ++g) SetClearedFlags_OnlineRun(g);
  SweepNumber_OnlineRun = 0;
  Cleared_OnlineRun = true;
  Plotted1_OnlineRun = false;
  Plotted2_OnlineRun = false;
}

// Only marks the graph; the window is erased at its next DrawGraph.
void ClearGraph_OnlineRun(int32_t graph) { SetClearedFlags_OnlineRun(graph); }

void ClearGraphs_OnlineRun() {
  SetAllClearedFlags_OnlineRun();
  ClearGraphs_OnlineGraphs();
}

// Only a window that showed something since the last clear is redrawn, from the sweep the replay
// shows.
void DrawLast_OnlineRun(int32_t window) {
  SeriesRecord* series = nullptr;
  int32_t sweepEntry = 0;
  ShownSweep(series, sweepEntry);
  if ((window == 1 && Plotted1_OnlineRun) || (window == 2 && Plotted2_OnlineRun))
    SuspendedDraw(series, nullptr, sweepEntry, window);
}

void ToClipboard_OnlineRun(int32_t window) {
  SeriesRecord* series = nullptr;
  int32_t sweepEntry = 0;
  ShownSweep(series, sweepEntry);
  if (sweepEntry < 1) return;
  // CopyingDisplay is set for the draw so the window is not erased, then restored to its previous
  // value rather than cleared.
  const bool copying = State_StimBase.CopyingDisplay;
  State_StimBase.CopyingDisplay = true;
  SuspendedDraw(series, nullptr, sweepEntry, window);
  State_StimBase.CopyingDisplay = copying;
}

void PrintGraph_OnlineRun(SeriesRecord* series, GraphicsWindow* printLayout, int32_t window) {
  // The series' Entries_Tree value serves as the sweep entry; when it is below 1, DoDraw_OnlineRun
  // returns without drawing.
  SuspendedDraw(series, printLayout, Entries_Tree(series), window);
}
