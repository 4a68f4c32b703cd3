/*
 * Draws the traces, sweeps and trace buffers of the tree into the oscilloscope's off-screen
 * window, copies the result to the screen, keeps a record of what was drawn last and turns the
 * page. Each trace goes through the same three steps: LoadTrace_Display, then SetupGrid (erase
 * decision, X and Y ranges, world coordinates, labels and the previous trace dimmed), then
 * DrawTraceData, which picks the colour-coded, X-Y or plain polyline path. These functions share
 * the tree's Last* nodes, LastValid, LastSweepDrawn and the pending-redraw flag. DrawSamples sets
 * the last nodes, Erase_Display raises the flag, SetupGrid lowers it, and GetDrawingConditions
 * reads them all to decide on erasing. A sweep loads and grids every trace before drawing any of
 * them, and InstallDrawing_Display routes the lower modules' hooks here.
 */
#include <algorithm>

#include "acquisition/Continuous.h"
#include "acquisition/StimRun.h"
#include "acquisition/TraceBuffer.h"
#include "appenv/FastGraph.h"
#include "appenv/GraphPoly.h"
#include "datafiles/ForAll.h"
#include "datafiles/TempBuffer.h"
#include "datafiles/TreeProcs.h"
#include "dialogs/ModDialog.h"
#include "display/Display.h"
#include "display/OsciDialog.h"
#include "display/OsciProcs.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

namespace {

// Set only by SetWindows_Display; OffScreen is the same window as OnScreen when there is no
// separate twin.
GraphicsWindow* OnScreen = nullptr;
GraphicsWindow* OffScreen = nullptr;

ProgramState& S() { return State_StimBase; }
TreeHandle& T() { return State_StimBase.Trees; }
ConfigurationRecord& C() { return Settings_Setup; }

// The program state's flag that the area was erased and needs its labels.
bool& RedrawPending() { return State_StimBase.FirstYScaling; }
// While printing or copying, drawing goes straight into the on-screen window, labels are drawn
// again every time, and no redraw request is sent.
bool Printing() { return S().PrintingDisplay || S().CopyingDisplay; }

// Reinterprets a tree node as the given record type; the caller must know which level the node
// belongs to.
template <typename Record>
Record* As(TreeNodeHeader* node) {
  return reinterpret_cast<Record*>(node);
}
TreeNodeHeader* Node(void* record) { return static_cast<TreeNodeHeader*>(record); }
// Trace n of the sweep, counted from 1 up to Entries_Tree(sweep).
TraceRecord* Child(void* sweep, int32_t n) { return static_cast<TraceRecord*>(Get_Tree(sweep, n)); }

// What was drawn before, compared with this series and sweep: newSeries and newSweep are also TRUE
// whenever nothing valid was drawn.
struct Conditions {
  bool lastValid, keepDimmed, newSeries, newSweep, overlay;
};

Conditions GetDrawingConditions(SeriesRecord* series, SweepRecord* sweep) {
  Conditions c{};
  const bool drawn = T().LastValid;
  c.lastValid = drawn;
  // The dimmed previous trace is kept only when something was drawn and colour coding (Graph3D bit
  // 1) is off.
  c.keepDimmed = drawn && (C().Graph3D & 2u) == 0;
  c.newSeries = !(T().LastSeries == Node(series) && drawn);
  c.newSweep = !(T().LastSweep == Node(sweep) && drawn);
  // In test-pulse mode only TestOverlay decides overlaying; otherwise any of the three overlay
  // settings does.
  c.overlay = S().TestPulseMode != 0 ? C().TestOverlay : C().OverlayAll || C().OverlaySweeps || C().OverlayTraces;
  return c;
}

// Decides the erase, sets the trace's X and Y ranges and the window's world
// coordinates, draws grid and labels when they are due and the previous
// trace of the count dimmed.
void SetupGrid(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace, GraphicsWindow* window,
               const Conditions& k, bool first, bool draw, bool& needLabels) {
  // A parametric X trace or an out-of-range count gets no grid and reports no labels; the X trace
  // is drawn through its Y trace.
  needLabels = false;
  if (trace == nullptr || IsParametricXTrace_Display(trace)) return;
  const int32_t c = trace->DisplayIndex;
  if (c < 0 || c > LastSlot_Display) return;
  DisplaySlot& slot = S().Displays[c];
  // Cleared until DrawSamples records this trace, so a failure before drawing leaves nothing
  // recorded as drawn.
  T().LastValid = false;
  S().Offset3DX = 0.0;
  S().Offset3DY = 0.0;
  // An area that was just erased is not erased again. Otherwise: nothing drawn before erases;
  // test-pulse mode erases on a new series unless overlaid; OverlayAll never erases; OverlaySweeps
  // erases on a new series; OverlayTraces or tree level 3 or lower erases on a new sweep; anything
  // else erases before every trace.
  if (!RedrawPending()) {
    bool erase = false;
    if (!k.lastValid) erase = true;
    else if (S().TestPulseMode != 0) erase = k.newSeries && !C().TestOverlay;
    else if (C().OverlayAll) erase = false;
    else if (C().OverlaySweeps) erase = k.newSeries;
    else if (C().OverlayTraces || T().Level <= 3) erase = k.newSweep;
    else erase = true;
    if (draw && erase) Erase_Display(false, true);
  }
  const double xSpan = slot.Xend - slot.Xstart, ySpan = slot.Ymax - slot.Ymin;
  // A trace over frequency or cycles is drawn whole in its own unit; the
  // page, a window of seconds, is no window on it.
  TraceBounds_Display(series, trace, slot.Xstart, slot.Xend);
  if ((C().Graph3D & 1u) != 0 && (C().OverlayAll || C().OverlaySweeps) && series != nullptr &&
      Entries_Tree(series) > 0) {
    auto* last = static_cast<SweepRecord*>(Get_Tree(series, Entries_Tree(series)));
    S().Offset3DX = (last->SweepCount - 1) * C().GraphdX;
    S().Offset3DY = (last->SweepCount - 1) * C().GraphdY;
  }
  // The Y range is set before the X widening so that it does not depend on the stack.
  SetYScaling_Display(series, trace, k.newSeries, false);
  if (S().Offset3DX > 0.0) slot.Xend += (slot.Xend - slot.Xstart) * S().Offset3DX;
  if (window != nullptr) SetScaling_Graphics(window, slot.Xstart, slot.Ymin, slot.Xend, slot.Ymax);
  // Printing or a changed span forces new labels; a leak trace keeps the labels of its main trace
  // unless the area has just been erased.
  if (Printing() || xSpan != slot.Xend - slot.Xstart || ySpan != slot.Ymax - slot.Ymin) slot.LabelsDrawn = false;
  else if ((trace->DataKind & LeakTrace_Pulsed) != 0) slot.LabelsDrawn = !RedrawPending();
  needLabels = !slot.LabelsDrawn;
  // In the image mode no labels are drawn, and the slot's LabelsDrawn stays as it was.
  const bool imageMode = (C().Graph3D & 3u) == 2u;
  if (needLabels && !imageMode) {
    // The labels count as first after an erase, on a new series, or when the caller says so.
    if (draw) SetScaleAndDrawLabels_Display(sweep, trace, c, RedrawPending() || k.newSeries || first, window);
    slot.LabelsDrawn = true;
  }
  // Strokes the polyline last recorded for this count again in the dimmed colour, so the previous
  // trace stays visible under the new one.
  if (draw && k.overlay && !RedrawPending() && C().GrayBackTrace && k.keepDimmed && !Printing() &&
      window != nullptr) {
    SetRGBForeColor_Graphics(window, C().DimmedTraceRGB[c]);
    Draw_GraphPoly(window, c);
  }
  // Lowered after the first grid, so later traces no longer count as drawn on a fresh area.
  RedrawPending() = false;
}

void XYTrace(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace, GraphicsWindow* window, bool line,
             bool markers, const float* y) {
  int32_t points = 0;
  const float* x = GetParametricXTraceData_Display(series, sweep, trace, points);
  if (x == nullptr || points < 1) return;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  GetScaling_Graphics(window, x0, y0, x1, y1);
  // With a used X start and a free X width, the window is shifted by the correction just for this
  // drawing and then restored.
  const bool shifted = trace->XStartUsed && !C().FixedXWidth;
  const double correction = State_StimBase.FixedXWidth;  // the X correction
  if (shifted) SetScaling_Graphics(window, x0 + correction, y0, x1 + correction, y1);
  // Both polylines use the X trace's point count for X and Y alike.
  if (line) PolyvectorReal_GraphPoly(window, x, y, points, false);
  if (markers) MarkerListReal_GraphPoly(window, x, y, points, false);
  if (shifted) SetScaling_Graphics(window, x0, y0, x1, y1);
}

// samples: where the trace's loaded points are; NIL takes the display's own
// (the trace's buffer or its slot).
void DrawTraceData(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace, int32_t c, GraphicsWindow* window,
                   bool dimmed, const float* samples = nullptr) {
  // c is the slot 0..36; trace buffers pass 33..36.
  if (window == nullptr || c < 0 || c > LastSlot_Display) return;
  const DisplaySlot& slot = S().Displays[c];
  const bool multi = C().MultiChannels > 1;
  // Real and integer scalings both start from the slot; Set3DCoords_Display then shifts only the
  // real one.
  SetScaling_Graphics(window, slot.Xstart, slot.Ymin, slot.Xend, slot.Ymax);
  SetScalingInt_Graphics(window, slot.Xstart, slot.Ymin, slot.Xend, slot.Ymax);
  Set3DCoords_Display(series, sweep, trace, window);
  SetRGBForeColor_Graphics(window, dimmed ? C().DimmedTraceRGB[c] : C().TraceRGB[c]);
  bool line = false, markers = false;
  uint8_t markerKind = 0;
  DrawProperties_Display(c, line, markers, markerKind);
  // The marker shape is set only when markers are drawn.
  if (markers) SetMarker_Graphics(window, markerKind);
  const float* data = samples != nullptr ? samples : GetTraceData_Display(series, sweep, trace, false);
  // Colour coding comes before the X-Y and plain paths; Draw3dColor_Display fetches its own
  // samples, so a samples argument has no effect there.
  if ((C().Graph3D & 2u) != 0) {
    Draw3dColor_Display(series, sweep, trace, c, window, line, markers);
  } else if (IsParametricTrace_Display(trace)) {
    if (data != nullptr) XYTrace(series, sweep, trace, window, line, markers, data);
  } else if (data != nullptr) {
    const double dx = trace->XInterval;
    const int32_t f = trace->FirstLoaded;
    // A buffer holding a later part of the trace: its first sample at its true X.
    if (f > 0) SetScaling_Graphics(window, slot.Xstart - f * dx, slot.Ymin, slot.Xend - f * dx, slot.Ymax);
    double low = slot.Ymin, high = slot.Ymax;
    if (multi) GetViewportRange_Display(c, low, high);
    // With stacked channels the polyline is held inside count c's viewport.
    SetPolylineYLimits_GraphPoly(window, c, low, high);
    // The polyline is recorded under count c; Draw_GraphPoly and Clear_GraphPoly later redraw it
    // dimmed or wipe it.
    PolylineReal_GraphPoly(window, c, trace->TimeOffset, trace->LoadedPoints * dx, data, trace->LoadedPoints, line,
                           markers, false);
    if (f > 0) SetScaling_Graphics(window, slot.Xstart, slot.Ymin, slot.Xend, slot.Ymax);
  }
  // From count 2 on, a black separator is drawn at the top of each stacked viewport, unless the
  // dialog's selection mode is 1.
  if (multi && c >= 2 && GetSelectionMode_ModDialog() != 1) {
    double low = 0.0, high = 0.0;
    GetViewportRange_Display(c, low, high);
    SetRGBForeColor_Graphics(window, Black_Graphics);
    Line_Graphics(window, slot.Xstart, high, slot.Xend, high);
  }
}

// Draws the samples (NIL: the display's own) and records the drawn nodes.
void DrawSamples(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace,
                 GraphicsWindow* window, bool update, bool dimmed, const float* samples) {
  // Only counts 0..32 are drawn and recorded; trace buffers go through DrawTraceData directly and
  // never become the last trace.
  if (trace == nullptr || trace->DisplayIndex < 0 || trace->DisplayIndex > LastTraceID_Display) return;
  if (window == nullptr) return;
  DrawTraceData(series, sweep, trace, trace->DisplayIndex, window, dimmed, samples);
  if (update) {
    Update_FastGraph(window);
    MarkForUpdate_Display();
  }
  // These nodes are what GetDrawingConditions, LastTrace_Display and LastSweep_Display read.
  T().LastGroup = Node(group);
  T().LastSeries = Node(series);
  T().LastSweep = Node(sweep);
  T().LastTrace = Node(trace);
  T().LastValid = true;
}

// The trace buffers shown with a trace, over the freshly labelled picture.
void DrawAllTBuffers(SeriesRecord* series, SweepRecord* sweep, GraphicsWindow* window) {
  // Buffers 0..3 are counts 33..36; a buffer is skipped when it is hidden, absent or cannot be set
  // up.
  for (int32_t b = 0; b < 4; ++b) {
    const int32_t count = 33 + b;
    TraceRecord* t = Trace_TraceBuffer(b);
    if ((C().DrawKind[count] & Show_Display) == 0 || t == nullptr || !SetupDrawing_TraceBuffer(b)) continue;
    bool need = false;
    // With draw FALSE this only sets the buffer's ranges and world coordinates: nothing is erased
    // and no labels are drawn.
    SetupGrid(series, sweep, t, window, Conditions{false, false, false, false, true}, false, false, need);
    DrawTraceData(series, sweep, t, count, window, false);
  }
}

double PageWidth(SeriesRecord* series) {
  // For example, PageWidth 2 with StartTime 0 and EndTime 0.5 gives 1 s without a fixed width.
  if (C().FixedXWidth) return C().FixedXmax - C().FixedXmin;
  return series != nullptr ? series->PageWidth * (C().EndTime - C().StartTime) : 0.0;
}

// ---- Adapters for the lower modules' hooks.

bool LoadAndGrids(void* series, void* sweep, bool fromFile, int32_t, bool checkPage) {
  return LoadTracesAndDrawGrids_Display(static_cast<SeriesRecord*>(series), static_cast<SweepRecord*>(sweep),
                                        fromFile, false, checkPage);
}
bool OneTrace(void* group, void* series, void* sweep, void* trace, bool fromFile) {
  return Trace_Display(static_cast<GroupRecord*>(group), static_cast<SeriesRecord*>(series),
                       static_cast<SweepRecord*>(sweep), static_cast<TraceRecord*>(trace), fromFile);
}
bool OneSweep(void* group, void* series, void* sweep, bool fromFile, bool checkBreak, bool dimmed, bool checkPage) {
  return DoSweep_Display(static_cast<GroupRecord*>(group), static_cast<SeriesRecord*>(series),
                         static_cast<SweepRecord*>(sweep), fromFile, checkBreak, dimmed, checkPage);
}
// TRUE from Erase_Display until the next SetupGrid or ChunkLabels.
bool FreshlyErased() { return RedrawPending(); }
// A continuous recording's trace set up for its chunk: the labels are those
// of its own slot's ranges, not of the trace drawn before it; the first
// trace after an erase draws the grid, the others only their labels.
void ChunkLabels(SweepRecord* sweep, TraceRecord* trace, int32_t count) {
  GraphicsWindow* window = GetOffScreenWindow_Display();
  if (window != nullptr && count >= 0 && count <= LastSlot_Display) {
    const DisplaySlot& slot = S().Displays[count];
    // SetScaleAndDrawLabels_Display draws in the window's current scaling, so the slot's ranges
    // are set first.
    SetScaling_Graphics(window, slot.Xstart, slot.Ymin, slot.Xend, slot.Ymax);
  }
  SetScaleAndDrawLabels_Display(sweep, trace, count, RedrawPending(), window);
  // Only the first chunk trace after an erase counts as first.
  RedrawPending() = false;
}
// A continuous recording's chunk: its page is in the trace's own buffer
// (the recording's, not the display's heap), which the recording points at
// the page before drawing; the slot does not hold it while the sweep runs.
void ChunkTrace(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace) {
  DrawSamples(group, series, sweep, trace, GetOffScreenWindow_Display(), false, false,
              trace != nullptr ? trace->SampleBuffer : nullptr);
}
void ChunkMarkers() {
  // Draws markers for the tree's current sweep, in blue.
  DrawEventMarkers_Display(As<SweepRecord>(T().Sweep), GetOffScreenWindow_Display(), Blue_Graphics);
}
void CopyToScreen() {
  if (GraphicsWindow* w = GetOffScreenWindow_Display(); w != nullptr) Update_FastGraph(w);
}
// Strokes the polyline recorded for count again, in the given colour.
void RedrawPolyline(int32_t count, uint16_t red, uint16_t green, uint16_t blue) {
  GraphicsWindow* w = GetOffScreenWindow_Display();
  if (w == nullptr) return;
  SetRGBForeColor_Graphics(w, RGBColor{red, green, blue});
  Draw_GraphPoly(w, count);
}
void TBuffer(void* series, void* sweep, int32_t t, bool hide) {
  DrawTBuffer_Display(static_cast<SeriesRecord*>(series), static_cast<SweepRecord*>(sweep), t, hide);
}

// Defaults so the hooks can be called before the dialogs install their own: no editing and no
// statistics to clear.
void Nothing() {}
bool NotEditing(int32_t) { return false; }

}  // namespace

void (*Hook_MarkForUpdate_OsciDialog)() = Redraw_OsciDialog;
bool (*Hook_Editing_OsciDialog)(int32_t) = NotEditing;
void (*Hook_ClearStatistics_OsciDialog)() = Nothing;
void (*Hook_ClearGraphs_OnlineRun)() = Nothing;

// ---- Windows ----

void SetWindows_Display(GraphicsWindow* onScreen, GraphicsWindow* offScreen) {
  OnScreen = onScreen;
  // Without a twin, Erase_Display and the copy to the screen both act on the one window.
  OffScreen = offScreen != nullptr ? offScreen : onScreen;
}

// While frozen every drawing path receives NIL and draws nothing.
GraphicsWindow* GetOnScreenWindow_Display() { return Hook_Frozen_OsciDialog() ? nullptr : OnScreen; }
// While the picture goes to the clipboard, a picture file or the printer it
// is drawn straight into the window whose output was redirected.
GraphicsWindow* GetOffScreenWindow_Display() {
  if (Hook_Frozen_OsciDialog()) return nullptr;
  return Printing() ? OnScreen : OffScreen;
}

void Erase_Display(bool onScreen, bool full) {
  // A full erase clears the twin, or forces the on-screen clear when there is no separate twin. It
  // drops every recorded polyline, raises the pending flag, marks every slot unlabelled and clears
  // the temporary buffers.
  if (full) {
    GraphicsWindow* off = GetOffScreenWindow_Display();
    if (off == nullptr || off == GetOnScreenWindow_Display()) {
      onScreen = true;
    } else {
      SetRGBBackColor_Graphics(off, C().OsciBackRGB);
      ClearWindow_Graphics(off);
    }
    if (off != nullptr)
      for (int32_t slot = 0; slot <= LastSlot_Display; ++slot) Clear_GraphPoly(off, slot);
    RedrawPending() = true;
    for (DisplaySlot& slot : S().Displays) slot.LabelsDrawn = false;
    Clear_TempBuffer();
  }
  if (onScreen) {
    GraphicsWindow* on = GetOnScreenWindow_Display();
    // While copying, the picture being copied is drawn into the on-screen window, so that window
    // is left as it is.
    if (!S().CopyingDisplay) {
      if (on != nullptr) {
        SetRGBBackColor_Graphics(on, C().OsciBackRGB);
        ClearWindow_Graphics(on);
      }
      MarkForUpdate_Display();
    }
  }
}

void MarkForUpdate_Display() {
  // No redraw request is sent while printing or copying.
  if (!Printing()) Hook_MarkForUpdate_OsciDialog();
}

void Wipe_Display() {
  // Also clears the dialog's statistics and the online graphs before the full erase.
  Hook_ClearStatistics_OsciDialog();
  Hook_ClearGraphs_OnlineRun();
  Erase_Display(true, true);
}

// ---- Traces and sweeps ----

void DrawTrace_Display(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace,
                       GraphicsWindow* window, bool update, bool dimmed) {
  DrawSamples(group, series, sweep, trace, window, update, dimmed, nullptr);
}

bool DoTrace_Display(GraphicsWindow* window, GroupRecord* group, SeriesRecord* series, SweepRecord* sweep,
                     TraceRecord* trace, bool first, bool fromFile, bool dimmed) {
  if (trace == nullptr) return false;
  // In marked-only mode an unmarked trace is skipped but counts as success, and so does a frozen
  // window.
  if (S().MarkedOnly && !GetMark_Tree(trace)) return true;
  if (window == nullptr) return true;  // frozen: nothing is drawn
  const Conditions k = GetDrawingConditions(series, sweep);
  // LastSweepDrawn is cleared while drawing, so a failed load leaves it FALSE. It is restored only
  // when this trace belongs to the sweep drawn before, so LastSweep_Display redraws a whole sweep
  // only when it was whole.
  const bool sweepDrawn = T().LastSweepDrawn;
  const bool sameSweep = T().LastSweep == Node(sweep);
  T().LastSweepDrawn = false;
  if (!LoadTrace_Display(series, sweep, trace, fromFile)) return false;
  bool labels = false;
  SetupGrid(series, sweep, trace, window, k, first, true, labels);
  // New labels mean the area was just redrawn, so the shown trace buffers go on top of it before
  // the trace.
  if (labels) DrawAllTBuffers(series, sweep, window);
  // update TRUE: a single trace is copied to the screen at once.
  DrawTrace_Display(group, series, sweep, trace, window, true, dimmed);
  T().LastSweepDrawn = sameSweep && sweepDrawn;
  return true;
}

bool Trace_Display(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace, bool fromFile) {
  return DoTrace_Display(GetOffScreenWindow_Display(), group, series, sweep, trace, false, fromFile, false);
}

bool LoadTracesAndDrawGrids_Display(SeriesRecord* series, SweepRecord* sweep, bool fromFile, bool /*dimmed*/,
                                    bool checkPage) {
  if (sweep == nullptr) return false;
  // SweepMarksIgnored lets unmarked sweeps through in marked-only mode.
  if (S().MarkedOnly && !GetMark_Tree(sweep) && !S().SweepMarksIgnored) return true;
  GraphicsWindow* window = GetOffScreenWindow_Display();
  T().LastSweepDrawn = false;
  Conditions k = GetDrawingConditions(series, sweep);
  // The small tolerance treats a page just above 1 as page 1. A new series moves back to page 1
  // and then erases as if nothing had been drawn.
  if (checkPage && k.newSeries && S().DisplayPage > 1.0000001) {
    // A new series starts on page 1.
    AbsolutePageNumber_Display();
    S().DisplayPage = 1.0;
    k.lastValid = false;
    k.newSweep = true;
    UpdatePageNumber_Display();
  }
  bool labels = false;
  // Every trace is loaded, visible or not; the first load that fails stops the sweep with FALSE.
  for (int32_t n = 1; n <= Entries_Tree(sweep); ++n) {
    TraceRecord* t = Child(sweep, n);
    if (!LoadTrace_Display(series, sweep, t, fromFile)) return false;
    if (!IsVisible_Display(t)) continue;
    const int32_t c = t->DisplayIndex;
    // Freshly acquired traces with the Center bit are centred on the mean of the first 10% of the
    // page's samples.
    if (!fromFile && c >= 0 && c <= LastSlot_Display && (C().DrawKind[c] & Center_Display) != 0)
      SetTraceCenter_OsciProcs(t, CenterOffset_Display(t, 0.1), c);
    // Without a window the traces are still loaded, but no grids are set up.
    if (window == nullptr) continue;
    bool need = false;
    SetupGrid(series, sweep, t, window, k, false, true, need);
    labels = labels || need;
    // After the first grid, the rest of the sweep counts as the same series and sweep, so it is
    // not erased between traces.
    k.newSeries = false;
    k.newSweep = false;
    k.lastValid = true;
  }
  if (labels) DrawAllTBuffers(series, sweep, window);
  return true;
}

bool DoSweep_Display(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep, bool fromFile, bool checkBreak,
                     bool dimmed, bool checkPage) {
  if (sweep == nullptr) return false;
  if (S().MarkedOnly && !GetMark_Tree(sweep) && !S().SweepMarksIgnored) return true;
  // A failed load leaves the sweep undrawn, yet it still returns TRUE.
  if (!LoadTracesAndDrawGrids_Display(series, sweep, fromFile, dimmed, checkPage)) return true;
  GraphicsWindow* window = GetOffScreenWindow_Display();
  if (window == nullptr) return true;
  // The last child first, so that trace 1 ends on top.
  for (int32_t n = Entries_Tree(sweep); n >= 1; --n) {
    TraceRecord* t = Child(sweep, n);
    if (IsVisible_Display(t)) DrawTrace_Display(group, series, sweep, t, window, false, dimmed);
  }
  // One copy to the screen after all traces are drawn.
  Update_FastGraph(window);
  MarkForUpdate_Display();
  T().LastSweepDrawn = true;
  // The user's break is checked only when checkBreak is set.
  return !checkBreak || !Hook_Aborted_ControlDialog();
}

bool Sweep_Display(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep, bool fromFile, bool checkBreak,
                   bool checkPage) {
  return DoSweep_Display(group, series, sweep, fromFile, checkBreak, false, checkPage);
}

void LastTrace_Display() {
  if (!T().LastValid) return;
  // Redraws the recorded trace from the file on the same window.
  DoTrace_Display(GetOffScreenWindow_Display(), As<GroupRecord>(T().LastGroup), As<SeriesRecord>(T().LastSeries),
                  As<SweepRecord>(T().LastSweep), As<TraceRecord>(T().LastTrace), false, true, false);
}

void LastSweep_Display() {
  if (!T().LastValid) return;
  // When the last drawing was a single trace, only that trace is redrawn.
  if (!T().LastSweepDrawn) {
    LastTrace_Display();
    return;
  }
  // With checkBreak FALSE this fails only for a NIL sweep, and then the next call redraws the
  // single trace.
  if (!DoSweep_Display(As<GroupRecord>(T().LastGroup), As<SeriesRecord>(T().LastSeries),
                       As<SweepRecord>(T().LastSweep), true, false, false, true))
    T().LastSweepDrawn = false;
}

namespace {

// Invisible traces are skipped; it always returns TRUE.
bool RedrawTrace(void* group, void* series, void* sweep, void* trace) {
  auto* t = static_cast<TraceRecord*>(trace);
  if (IsVisible_Display(t))
    Trace_Display(static_cast<GroupRecord*>(group), static_cast<SeriesRecord*>(series),
                  static_cast<SweepRecord*>(sweep), t, true);
  return true;
}

// One sweep of the last series: its grids, then its traces last to first.
bool RedrawSweep(void* group, void* series, void* sweep, bool) {
  if (!LoadTracesAndDrawGrids_Display(static_cast<SeriesRecord*>(series), static_cast<SweepRecord*>(sweep), true,
                                      false, true))
    return false;
  // Recording this sweep as drawn makes each following Trace_Display treat it as the same sweep,
  // so no trace erases the others.
  T().LastValid = true;
  T().LastSeries = Node(series);
  T().LastSweep = Node(sweep);
  InSweep_ForAll(group, series, sweep, RedrawTrace, true);
  T().LastSweepDrawn = true;
  return true;
}

}  // namespace

void LastSeries_Display() {
  // Nothing is redrawn when no series has been drawn.
  if (T().LastSeries == nullptr) return;
  InSeries_ForAll(T().LastGroup, T().LastSeries, RedrawSweep, false);
}

void DrawTBuffer_Display(SeriesRecord* series, SweepRecord* sweep, int32_t buffer, bool hide) {
  TraceRecord* t = Trace_TraceBuffer(buffer);
  GraphicsWindow* window = GetOffScreenWindow_Display();
  if (t == nullptr || series == nullptr || sweep == nullptr || window == nullptr || !SetupDrawing_TraceBuffer(buffer))
    return;
  const int32_t count = 33 + buffer;
  const bool drawn = T().LastValid;
  // Only this buffer's Show bit stays set while it is drawn, so the stacking positions count it
  // alone; all four bits are restored at the end.
  uint16_t kinds[4];
  for (int32_t b = 0; b < 4; ++b) {
    kinds[b] = C().DrawKind[33 + b];
    C().DrawKind[33 + b] &= uint16_t(~Show_Display);
  }
  C().DrawKind[count] |= Show_Display;
  bool need = false;
  const bool pending = RedrawPending();
  // The grid and labels are drawn only when the area is waiting for them.
  SetupGrid(series, sweep, t, window, Conditions{false, false, false, false, true}, pending, pending, need);
  // Hiding strokes the recorded polyline in the background colour and then drops it.
  if (hide) {
    SetRGBForeColor_Graphics(window, C().OsciBackRGB);
    Draw_GraphPoly(window, count);
    Clear_GraphPoly(window, count);
  } else {
    DrawTraceData(series, sweep, t, count, window, false);
  }
  Update_FastGraph(window);
  for (int32_t b = 0; b < 4; ++b) C().DrawKind[33 + b] = kinds[b];
  // SetupGrid cleared LastValid; trace buffers are never recorded, so the earlier value is put
  // back.
  T().LastValid = drawn;
}

// ---- Pages ----

void UpdatePageNumber_Display() {
  Hook_UpdateItem_OsciDialog(31);
  // Items 27 and 28 are refreshed only while neither is being edited, so an entry in progress is
  // not overwritten.
  if (!Hook_Editing_OsciDialog(27) && !Hook_Editing_OsciDialog(28)) {
    Hook_UpdateItem_OsciDialog(27);
    Hook_UpdateItem_OsciDialog(28);
  }
}

double GetLastPage_Display(SeriesRecord* series, SweepRecord* sweep) {
  if (series == nullptr) return 0.0;
  const double w = PageWidth(series);
  double longest = 0.0;
  // For example, a 1 s page with a visible trace of 25000 points at 0.0001 s gives a last page of
  // 2.5.
  for (int32_t n = 1; sweep != nullptr && n <= Entries_Tree(sweep); ++n) {
    TraceRecord* t = Child(sweep, n);
    if (!IsVisible_Display(t)) continue;
    // A trace shown whole is all on the first page; no later page shows more of it.
    longest = std::max(longest, ShownWhole_Display(t) ? w : t->XInterval * t->DataPoints);
  }
  // A page of no width shows everything on its one page.
  return w > 0.0 ? longest / w : 1.0;
}

void AbsolutePageNumber_Display() {
  // For example, an X window of 2.0 to 2.5 becomes 0 to 0.5.
  if (C().FixedXWidth) {
    const double w = C().FixedXmax - C().FixedXmin;
    C().FixedXmin = 0.0;
    C().FixedXmax = w;
  } else {
    const double w = C().EndTime - C().StartTime;
    C().StartTime = 0.0;
    C().EndTime = w;
  }
  // The page number is at least 1.
  S().DisplayPage = std::max(1.0, S().DisplayPage);
}

// Must run before the lower modules call their hooks; the oscilloscope's commands are installed as
// part of it.
void InstallDrawing_Display() {
  Hook_LoadTracesAndDrawGrids_Display = LoadAndGrids;
  Hook_Trace_Display = OneTrace;
  Hook_DoSweep_Display = OneSweep;
  Hook_Erase_Display = Erase_Display;
  Hook_FreshlyErased_Display = FreshlyErased;
  Hook_DrawPage_Display = UpdatePageNumber_Display;
  Hook_Wipe_Display = Wipe_Display;
  Hook_LastTrace_Display = LastTrace_Display;
  Hook_DrawLabels_Display = ChunkLabels;
  Hook_DrawTrace_Display = ChunkTrace;
  Hook_DrawEventMarkers_Display = ChunkMarkers;
  Hook_Update_FastGraph = CopyToScreen;
  Hook_MarkForUpdate_Display = MarkForUpdate_Display;
  Hook_Draw_GraphPoly = RedrawPolyline;
  InstallCommands_OsciProcs();
  Hook_AbsolutePageNumber_Display = AbsolutePageNumber_Display;
  Hook_UpdatePageNumber_Display = UpdatePageNumber_Display;
  Hook_DrawTBuffer_Display = TBuffer;
}
