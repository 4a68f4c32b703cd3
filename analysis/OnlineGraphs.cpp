/*
 * Runs the two analysis windows, the dialogs in slots 1 and 2 of Dialogs_OnlineGraphs, and lays
 * out the method's graphs inside them as grid cells. The root's GraphWindow says which window
 * shows each graph; GraphInit_OnlineGraphs counts those graphs and calls SetupGraph, which fills
 * each graph's GraphDescriptor with a sub-window and an axis layout. NeedsRecreation flags per
 * window and the ClearPending flag per descriptor tell the drawing code when a graph must be
 * redrawn from scratch, and RecreateGraphs_OnlineGraphs gathers them. The window procedures handle
 * mouse measurement into the terminal, clipboard copies, resizing and broadcast messages.
 * StartPrinting_OnlineGraphs and EndPrinting_OnlineGraphs bracket a print by saving the
 * descriptors and restoring them afterwards.
 */
#include "analysis/OnlineGraphs.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "analysis/OnlineBase.h"
#include "analysis/OnlineRun.h"
#include "appenv/Alert.h"
#include "appenv/FastGraph.h"
#include "appenv/Mouse.h"
#include "datafiles/Pulsed.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogLoop.h"
#include "dialogs/ModDialogUt.h"
#include "platform/ui/UiEvents.h"
#include "display/OsciProcs.h"
#include "runtime/Decode.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "terminal/TermWindow.h"

// Drawing state of each graph, indexed like the method's Graphs.
GraphDescriptor GraphDescr_OnlineGraphs[Graphs_OnlineGraphs];

// Supplies label text for DrawLabels_OnlineGraphs; when NIL, the function's Name, or else its
// AutoName, is used.
void (*Hook_GenerateFunctionLabel_OnlineProcs)(StringRef text, int32_t capacity, int32_t function,
                                               bool storedOnly) = nullptr;
// Indexed by window number; GetDialog accepts only 1 and 2.
DialogRecord* Dialogs_OnlineGraphs[3] = {nullptr, nullptr, nullptr};

namespace {

// Copies of the descriptors held while printing replaces them.
GraphDescriptor StoreDescr[Graphs_OnlineGraphs];
// Per window number; set means the window's background and contents must be reset before the next
// drawing.
bool NeedsRecreation[3];
double NextMeasureTime = 0.0;

// Item 1 is the window-switch list and item 2 the graph area; LastItem is passed as the item
// count.
constexpr int32_t LastItem = 3;
constexpr int32_t SwitchItem = 1;
constexpr int32_t AreaItem = 2;
DialogItemPtr GraphVector1[LastItem + 1];
DialogItemPtr GraphVector2[LastItem + 1];

ConfigurationRecord& C() { return Settings_Setup; }
// While the display is printed or copied, update marking is skipped and SetupGraph does not clear
// the new window.
bool Printing() { return State_StimBase.PrintingDisplay || State_StimBase.CopyingDisplay; }

// NIL without a current method or for an out-of-range index.
GraphRecord* GraphOf(int32_t g) {
  if (OnlineMethod_OnlineBase == nullptr || g < 0 || g >= Graphs_OnlineGraphs) return nullptr;
  return &OnlineMethod_OnlineBase->Graphs[g];
}

// The window (0 none, 1, 2) the root shows graph g in.
int32_t WindowOf(int32_t g) {
  if (OnlineRoot_OnlineBase == nullptr || g < 0 || g >= Graphs_OnlineGraphs) return 0;
  const uint8_t w = OnlineRoot_OnlineBase->GraphWindow[g];
  // Any other stored value counts as not shown.
  return w == 1 || w == 2 ? w : 0;
}

// Function `index` (1-based) of the current method; NIL when there is none.
FunctionRecord* FunctionOf(int32_t index) {
  if (OnlineMethod_OnlineBase == nullptr) return nullptr;
  return static_cast<FunctionRecord*>(Get_Tree(OnlineMethod_OnlineBase, index));
}

// The first active entry of graph g; -1 when none.
int32_t FirstActiveEntry(int32_t g) {
  const GraphRecord* graph = GraphOf(g);
  if (graph == nullptr) return -1;
  for (int32_t e = 0; e < 4; ++e)
    if (graph->Entries[e].Active) return e;
  return -1;
}

bool GetDialog(int32_t w, DialogRecord*& dialog) {
  if (w != 1 && w != 2) return false;
  dialog = Dialogs_OnlineGraphs[w];
  // TRUE only for window 1 or 2 whose dialog exists and is open.
  return dialog != nullptr && dialog->isOpen;
}

DialogItem* AreaOf(DialogRecord* dialog) {
  if (dialog == nullptr || dialog->items == nullptr || dialog->lastItem < AreaItem) return nullptr;
  return dialog->items[AreaItem];
}
GraphicsWindow* GetOnScreenWindow(DialogRecord* dialog) {
  DialogItem* area = AreaOf(dialog);
  return area == nullptr ? nullptr : area->specific.framed.itemWindow;
}
GraphicsWindow* GetOffScreenWindow(DialogRecord* dialog) {
  DialogItem* area = AreaOf(dialog);
  return area == nullptr ? nullptr : area->specific.framed.offscreenWindow;
}
// The window graphs are drawn into: the off-screen twin when there is one.
GraphicsWindow* DrawingWindow(DialogRecord* dialog) {
  GraphicsWindow* off = GetOffScreenWindow(dialog);
  return off != nullptr ? off : GetOnScreenWindow(dialog);
}
bool AreaVisible(DialogRecord* dialog) {
  DialogItem* area = AreaOf(dialog);
  return area != nullptr && area->isVisibleItem && area->specific.framed.itemWindow != nullptr;
}

// ---------------------------------------------------------------------------
// Graphs and their windows.

void ShutdownGraph(int32_t g) {
  // ClearPending is set before teardown so the next drawing starts from an empty graph.
  GraphDescriptor& d = GraphDescr_OnlineGraphs[g];
  d.ClearPending = true;
  Delete_Graph(d.Layout);
  d.Layout.Frame = nullptr;
  d.Layout.Plot = nullptr;
  d.Layout.Parent = nullptr;
  RemoveWindow_Graphics(d.Window);
  d.Window = nullptr;
}

void ShutdownWindow(int32_t w) {
  for (int32_t g = 0; g < Graphs_OnlineGraphs; ++g)
    if (WindowOf(g) == w) ShutdownGraph(g);
}

// Both the visible area and its off-screen twin are cleared, so a later copy from the twin does
// not bring the old picture back.
void ClearGraph(int32_t w) {
  DialogRecord* dialog = nullptr;
  if (!GetDialog(w, dialog) || !AreaVisible(dialog)) return;
  ClearWindow_Graphics(GetOnScreenWindow(dialog));
  if (GraphicsWindow* off = GetOffScreenWindow(dialog)) ClearWindow_Graphics(off);
  dialog->needsUpdate = true;
}

// Window 0 is included so its recreation flag is set too, though it has no dialog to clear.
void ShutdownGraphs(bool clear) {
  if (clear) {
    for (int32_t w = 0; w <= 2; ++w) {
      ClearGraph(w);
      NeedsRecreation[w] = true;
    }
  }
  for (int32_t g = 0; g < Graphs_OnlineGraphs; ++g) ShutdownGraph(g);
}

// Column of graph g in the grid: even graphs left; odd graphs right of graph 0
// when that one is switched on.
int32_t ActiveXPosition(int32_t g) {
  // For example, graph 3 sits in column 1 when graph 0 is active and in column 0 otherwise.
  if (g % 2 == 0) return 0;
  const GraphRecord* first = GraphOf(0);
  return first != nullptr && first->Active ? 1 : 0;
}

void SetGraphUnits(int32_t g) {
  GraphDescriptor& d = GraphDescr_OnlineGraphs[g];
  Clear_Strings(d.Layout.XAxis.Unit);
  Clear_Strings(d.Layout.YAxis.Unit);
  const GraphRecord* graph = GraphOf(g);
  // Units come from the functions of the first active entry, each axis only when its scaling shows
  // units.
  if (graph == nullptr || (graph->XScaling.NoUnit && graph->YScaling.NoUnit)) return;
  const int32_t e = FirstActiveEntry(g);
  if (e < 0) return;
  const EntryRecord& entry = graph->Entries[e];
  if (!graph->XScaling.NoUnit)
    if (const FunctionRecord* f = FunctionOf(entry.XFunction)) Assign_Strings(d.Layout.XAxis.Unit, f->Unit);
  if (!graph->YScaling.NoUnit)
    if (const FunctionRecord* f = FunctionOf(entry.YFunction)) Assign_Strings(d.Layout.YAxis.Unit, f->Unit);
}

void AxisProperties(GraphAxis& axis, const ScalingRecord& s) {
  axis.GridColor = C().GridRGB;
  axis.LabelFormat = 4;
  axis.LabelDigits = 6;
  // Nice scaling uses its own tick count.
  axis.TickCount = s.Nice ? s.NiceTicks : s.TicNr;
  axis.TickStyle = s.TicDir;
  axis.GridRatio = s.GridFactor;
  axis.Grid = s.Grid;
}

// Gives graph g a sub-window in cell index of a columns-by-rows grid in window, either in parent's
// coordinates or in the window's drawing area, then builds its axes. FALSE when the cell or window
// cannot be made.
bool SetupGraph(int32_t window, GraphicsWindow* parent, int32_t g, int32_t index, int32_t columns, int32_t rows) {
  ShutdownGraph(g);
  const GraphRecord* graph = GraphOf(g);
  if (graph == nullptr || columns < 1 || rows < 1) return false;
  int32_t column = 0;
  int32_t row = index;
  // With several channels, window 1 places each active graph by its number rather than by its
  // order: row g / 2, column from ActiveXPosition. An inactive graph succeeds with no window.
  if (C().MultiChannels >= 2 && window == 1) {
    if (!graph->Active) return true;
    column = ActiveXPosition(g);
    row = g / 2;
  }
  // A cell outside the grid has no room in the window.
  if (column >= columns || row >= rows) return false;
  GraphDescriptor& d = GraphDescr_OnlineGraphs[g];
  double W = 0.0;
  double H = 0.0;
  if (parent != nullptr) {
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
    GetScaling_Graphics(parent, x0, y0, x1, y1);
    const double width = (x1 - x0) / columns;
    const double height = (y1 - y0) / rows;
    double left = x0 + column * width;
    double right = x0 + (column + 1) * width;
    double bottom = y0 + row * height;
    double top = y0 + (row + 1) * height;
    // Cells are inset by 2 percent on each side only when there is more than one row.
    if (rows > 1) {
      left += 0.02 * width;
      right -= 0.02 * width;
      bottom += 0.02 * height;
      top -= 0.02 * height;
    }
    d.Window = CreateWindow_Graphics(parent, left, bottom, right, top);
    double dx = 0.0, dy = 0.0;
    GetResolution_Graphics(parent, dx, dy);
    // W and H are the parent's size in device units, so the layout below can be sized in pixels.
    W = (dx > 0.0 ? std::trunc(std::fabs(x1 - x0) / dx) : 0.0) + 1.0;
    H = dy > 0.0 ? std::trunc(std::fabs(y1 - y0) / dy) : 0.0;
  } else {
    DialogRecord* dialog = nullptr;
    if (!GetDialog(window, dialog)) return false;
    GraphicsWindow* area = DrawingWindow(dialog);
    if (area == nullptr) return false;
    const int32_t w = area->Right - area->Left;
    const int32_t h = area->Bottom - area->Top;
    // With a 401-pixel area and 2 columns each cell is 201 pixels wide.
    const int32_t cellW = w / columns + 1;
    const int32_t cellH = h / rows;
    d.Window = CreateWindowInt_Graphics(area, area->Left + column * cellW, area->Top + row * cellH,
                                        area->Left + (column + 1) * cellW,
                                        area->Top + (row + 1) * cellH);
    W = cellW;
    H = cellH;
  }
  if (d.Window == nullptr) return false;
  SetScaling_Graphics(d.Window, 3.0, 0.0, W, H);
  SetFont_Graphics(d.Window, C().OnlineFont, C().OnlineFontSize, 0);
  const double th = TextHeight_Graphics(d.Window);
  const double tw = TextWidth_Graphics(d.Window, "-8.88mA");
  // Margins leave room for axis labels: 1.8 widths of a sample label on the left, two text heights
  // below, one above.
  double px1 = 1.8 * tw, py1 = 2.0 * th, px2 = W - 0.57 * tw, py2 = H - th;
  if (!Create_Graph(d.Layout, d.Window, px1, py1, px2, py2, 0.0, 0.0, 1.0, 1.0, graph->XScaling.AxisType,
                    graph->YScaling.AxisType, C().OnlineFont, C().OnlineFontSize, C().OnlineFont,
                    C().OnlineFontSize)) {
    WriteAlertLine_TermIO("Error - Graph.Create failed");
    return false;
  }
  // After the layout exists, the window is scaled to the unit square; DrawLabels_OnlineGraphs
  // places its text in these coordinates.
  SetScaling_Graphics(d.Window, 0.0, 0.0, 1.0, 1.0);
  InitGraphProperties_OnlineGraphs(OnlineMethod_OnlineBase, g);
  if (!Printing()) ClearWindow_Graphics(d.Window);
  // The window no longer needs recreation, and the flags below make the next drawing clear,
  // range-check and rescale the graph.
  NeedsRecreation[window] = false;
  d.ClearPending = true;
  d.RangeCheckPending = true;
  d.ScaleChanged = true;
  d.PageWrapped = false;
  d.XPage = 0;
  return true;
}

bool RecreateIfNeeded(int32_t w) {
  DialogRecord* dialog = nullptr;
  // Only an open window whose flag is set is reset; the flag is cleared first, so the reset
  // happens once.
  if (!NeedsRecreation[w] || !GetDialog(w, dialog)) return false;
  NeedsRecreation[w] = false;
  if (GraphicsWindow* off = GetOffScreenWindow(dialog)) SetRGBBackColor_Graphics(off, C().OsciBackRGB);
  if (GraphicsWindow* on = GetOnScreenWindow(dialog)) SetRGBBackColor_Graphics(on, C().OsciBackRGB);
  SetRGBBackColor_Graphics(dialog->window, C().OsciBackRGB);
  ClearGraph(w);
  return true;
}

// flag accumulates over the graphs of window w: once set it stays set, and RecreateIfNeeded is
// tried only while it is still clear. An active graph without a plot or window also forces it.
void MustRecreate(bool& flag, int32_t g, int32_t w) {
  if (WindowOf(g) != w) return;
  bool recreated = false;
  if (!flag) recreated = RecreateIfNeeded(w);
  const GraphDescriptor& d = GraphDescr_OnlineGraphs[g];
  if (flag || recreated || (d.Active && (d.Layout.Plot == nullptr || d.Window == nullptr))) {
    flag = true;
    GraphDescr_OnlineGraphs[g].ClearPending = true;
  }
}

void DoMarkForUpdate(int32_t w) {
  DialogRecord* dialog = nullptr;
  if (!GetDialog(w, dialog) || !dialog->isShown || !AreaVisible(dialog)) return;
  // The off-screen picture is copied to the screen, and the area is flagged for the dialog to
  // redraw.
  if (GraphicsWindow* off = GetOffScreenWindow(dialog)) Update_FastGraph(off);
  dialog->needsUpdate = true;
  AreaOf(dialog)->needsRedraw = true;
}

void UpdateGraph(int32_t w) {
  DialogRecord* dialog = nullptr;
  if (!GetDialog(w, dialog) || !dialog->isShown || !AreaVisible(dialog)) return;
  // The area's update proc: copying the off-screen picture is enough unless the window awaits
  // recreation or has no twin; then the graphs are drawn again.
  if (GetOffScreenWindow(dialog) != nullptr && !NeedsRecreation[w])
    DoMarkForUpdate(w);
  else
    DrawLast_OnlineRun(w);
}
void UpdateGraph1() { UpdateGraph(1); }
void UpdateGraph2() { UpdateGraph(2); }

// ---------------------------------------------------------------------------
// Cursor measurement.

void AppendNumber(char* line, double value, bool time) {
  // Times are formatted as times, other values in engineering notation with seven digits; the line
  // is treated as holding up to 255 characters.
  char number[80] = "";
  if (time)
    ToTime_RealTime(value, number, true);
  else
    Engineering_Decode(value, number, 7);
  Concat_Strings(StringRef(line, 255), number);
}

bool Differs(double a, double b) {
  // Relative difference of more than 1e-6: 1 and 1.0000001 are equal here. When the sum is zero,
  // as for 1 and -1, any inequality counts.
  const double sum = a + b;
  if (sum == 0.0) return a != b;
  return std::fabs((a - b) / sum) > 1e-6;
}

}  // namespace

// The measurement line for a cursor at (x, y) when the measurement started at
// (x1, y1): position, and the difference once the cursor has moved away.
void MeasureLine_OnlineGraphs(double x, double y, double x1, double y1, ConstStringRef xUnit, ConstStringRef yUnit,
                              bool time, StringRef line) {
  char text[256] = "  ";
  StringRef t(text);
  AppendNumber(text, x, time);
  Concat_Strings(t, xUnit);
  Concat_Strings(t, ",  ");
  AppendNumber(text, y, false);
  Concat_Strings(t, yUnit);
  // The difference part appears only once the cursor has moved off the starting point.
  if (Differs(x, x1) || Differs(y, y1)) {
    Concat_Strings(t, ",   diff: ");
    AppendNumber(text, x - x1, time);
    Concat_Strings(t, xUnit);
    Concat_Strings(t, ",  ");
    AppendNumber(text, y - y1, false);
    Concat_Strings(t, yUnit);
    Concat_Strings(t, "  ");
  }
  Assign_Strings(line, text);
}

namespace {

// Follows the mouse in graph g while the button is held. The dialog's
// updates may set the graph up anew, so its plot window is looked up afresh
// at every step.
void HandleMeasure(DialogRecord* dialog, int32_t g, ConstStringRef xUnit, ConstStringRef yUnit, bool time) {
  // A click within 0.1 s of the last start is ignored.
  const double now = GetTime_RealTime();
  if (NextMeasureTime > now) return;
  NextMeasureTime = now + 0.1;
  bool haveFirst = false;
  bool haveLast = false;
  bool lineStarted = false;
  double x1 = 0.0, y1 = 0.0;
  int32_t lastH = 0, lastV = 0;
  for (bool first = true; !AbortAction_ModDialog; first = false) {
    // The mouse is followed at the pace of the event loop, not in a busy loop.
    if (!first) Wait_RealTime(0.02);
    Update_ModDialog(dialog);
    Poll_ModDialogLoop();
    // Still down takes up the pointer's next movement before it is read.
    if (!StillDown_UiEvents()) break;
    GraphicsWindow* plot = GraphDescr_OnlineGraphs[g].Layout.Plot;
    if (plot == nullptr) break;
    double x = 0.0, y = 0.0;
    int32_t modifiers = 0;
    const bool inside = Read_Mouse(plot, plot, x, y, modifiers);
    // Measurement ends when the control status goes beyond StatusBreak_StimBase.
    if (State_StimBase.ControlStatus > StatusBreak_StimBase) break;
    SelectCrossCursor_Mouse((modifiers & Control_Mouse) != 0 ? 1 : 0, false);
    if (!inside) continue;
    // The first position inside the plot becomes the reference for the differences.
    if (!haveFirst) {
      haveFirst = true;
      x1 = x;
      y1 = y;
    }
    int32_t h = 0, v = 0;
    WindowToGlobal_Graphics(plot, x, y, h, v);
    // The line is rewritten only when the pointer lands on a new pixel.
    if (haveLast && h == lastH && v == lastV) continue;
    haveLast = true;
    lastH = h;
    lastV = v;
    char line[256];
    MeasureLine_OnlineGraphs(x, y, x1, y1, xUnit, yUnit, time, StringRef(line));
    // The first line is written as new; later ones replace it, so one measurement keeps one
    // terminal line.
    if (!lineStarted) {
      WriteLine_TermIO(line);
      lineStarted = true;
    } else {
      ReplaceLastLine_TermWindow(line);
    }
  }
}

void DoMeasure(int32_t w) {
  if (OnlineMethod_OnlineBase == nullptr) return;
  DialogRecord* dialog = nullptr;
  if (!GetDialog(w, dialog)) return;
  for (int32_t g = 0; g < Graphs_OnlineGraphs && !AbortAction_ModDialog; ++g) {
    GraphDescriptor& d = GraphDescr_OnlineGraphs[g];
    // Graphs of other windows, graphs awaiting a clear and graphs without a plot cannot be
    // measured.
    if (WindowOf(g) != w || d.ClearPending || d.Layout.Plot == nullptr) continue;
    double x = 0.0, y = 0.0;
    int32_t modifiers = 0;
    // The first graph of this window whose plot takes the mouse event is measured; the others are
    // not tried.
    if (!ReadEvent_Mouse(d.Layout.Plot, d.Layout.Plot, x, y, modifiers)) continue;
    const uint8_t shape = GetCursorShape_Mouse();
    char xUnit[16];
    char yUnit[16];
    Assign_Strings(xUnit, d.Layout.XAxis.Unit);
    Assign_Strings(yUnit, d.Layout.YAxis.Unit);
    // Label format 6 is the time format chosen by SetLabelType_OnlineGraphs.
    HandleMeasure(dialog, g, xUnit, yUnit, d.Layout.XAxis.LabelFormat == 6);
    Update_ModDialog(dialog);
    // The cursor shape changed by the measurement is put back.
    SetCursorShape_Mouse(shape);
    return;
  }
}
void DoMeasure1() { DoMeasure(1); }
void DoMeasure2() { DoMeasure(2); }

// ---------------------------------------------------------------------------
// Pictures of a window.

void ToClipboard(DialogRecord* dialog, int32_t w) {
  if ((KeyDown_ModDialog() & 0x08) != 0) return;  // option: the framework copies the window's image
  const auto* group = reinterpret_cast<const GroupRecord*>(State_StimBase.Trees.Group);
  const auto* series = reinterpret_cast<const SeriesRecord*>(State_StimBase.Trees.Series);
  if (group == nullptr || series == nullptr) return;
  char name[256];
  StringRef n(name);
  Clear_Strings(n);
  Hook_DefaultName_CopyToClipboard(n);
  // The picture's name is the default name, the window tag, the group count and the series count
  // joined by underscores.
  Concat_Strings(n, w == 1 ? "_Anal1_" : "_Anal2_");
  Integer_Decode(group->GroupCount, n, 0);
  Concat_Strings(n, "_");
  Integer_Decode(series->SeriesCount, n, 0);
  GraphicsWindow* on = GetOnScreenWindow(dialog);
  bool saved = false;
  // Nothing is drawn when the output cannot be redirected to the clipboard; the previous output is
  // restored afterwards through saved.
  if (on == nullptr || !Hook_SetOutput_CopyToClipboard(on, saved, n)) return;
  ToClipboard_OnlineRun(w);
  Hook_ResetOutput_CopyToClipboard(on, saved);
  Update_ModDialog(dialog);
}
void ToClipboard1() { ToClipboard(Dialogs_OnlineGraphs[1], 1); }
void ToClipboard2() { ToClipboard(Dialogs_OnlineGraphs[2], 2); }

// ---------------------------------------------------------------------------
// Window procedures.

void DoFillDialog(DialogRecord* dialog, int32_t width, int32_t height) {
  // The graph area takes the window's configured width and height.
  FillTextField_ModDialogUt(dialog, AreaItem, GWindow_ItemKind, "GraphWindow", false, "", 0, height, width, height);
  FillTextField_ModDialogUt(dialog, SwitchItem, List_ItemKind, "WindowSwitch", true, "", -4 - SwitchListWidth_DialogUt,
                            16, SwitchListWidth_DialogUt, 14);
  dialog->items[0]->backColor = C().OsciBackRGB;
}
void FillDialog1() { DoFillDialog(Dialogs_OnlineGraphs[1], C().Graph1Width, C().Graph1Height); }
void FillDialog2() { DoFillDialog(Dialogs_OnlineGraphs[2], C().Graph2Width, C().Graph2Height); }

void CreateMenuLists1() { Hook_CreateMenuList_WindowSwitch(Dialogs_OnlineGraphs[1], SwitchItem); }
void CreateMenuLists2() { Hook_CreateMenuList_WindowSwitch(Dialogs_OnlineGraphs[2], SwitchItem); }

void SwitchToWindow1() { Hook_ListSwitch_WindowSwitch(C().WindowSwitch[85]); }
void SwitchToWindow2() { Hook_ListSwitch_WindowSwitch(C().WindowSwitch[86]); }

void ResizeProc(int32_t phase, int32_t w) {
  DialogRecord* dialog = nullptr;
  if (phase != 0 || !GetDialog(w, dialog) || !dialog->isShown) return;
  // The dialog's frame item gives the new size.
  const DialogItem& frame = *dialog->items[0];
  const int32_t width = frame.frame.right - frame.frame.left;
  const int32_t height = frame.frame.bottom - frame.frame.top;
  // Frames 19 pixels high or less are left alone.
  if (height <= 19) return;
  // Graphs of this window lose their sub-windows before the area item is resized and its window
  // created again; the flag makes the next drawing set them up anew.
  ShutdownWindow(w);
  NeedsRecreation[w] = true;
  DialogItem& area = *dialog->items[AreaItem];
  area.frame.right = int16_t(area.frame.left + width);
  area.frame.bottom = int16_t(area.frame.top + height);
  CreateItemWindow_ModDialogUt(dialog, AreaItem);
}
void ResizeProc1(int32_t phase) { ResizeProc(phase, 1); }
void ResizeProc2(int32_t phase) { ResizeProc(phase, 2); }

// The edit menu's Copy puts the active analysis window's graphs on the clipboard.
void Activate1() { Hook_SetCopyPaste_CopyToClipboard(true, ToClipboard1, false, NoProc_ModDialogUt); }
void Activate2() { Hook_SetCopyPaste_CopyToClipboard(true, ToClipboard2, false, NoProc_ModDialogUt); }

// TRUE lets the framework hide the window.
bool HideDialog1(int32_t) {
  Hide_ModDialog(Dialogs_OnlineGraphs[1]);
  return true;
}
bool HideDialog2(int32_t) {
  Hide_ModDialog(Dialogs_OnlineGraphs[2]);
  return true;
}

void RedrawBoth() {
  for (int32_t w = 1; w <= 2; ++w) {
    DialogRecord* dialog = nullptr;
    if (GetDialog(w, dialog)) Update_ModDialog(dialog);
  }
}

void ResetColors() {
  for (int32_t w = 1; w <= 2; ++w) {
    DialogRecord* dialog = nullptr;
    if (!GetDialog(w, dialog)) continue;
    dialog->items[0]->backColor = C().OsciBackRGB;
    SetRGBBackColor_Graphics(dialog->window, C().OsciBackRGB);
    if (GraphicsWindow* on = GetOnScreenWindow(dialog)) SetRGBBackColor_Graphics(on, C().OsciBackRGB);
    if (GraphicsWindow* off = GetOffScreenWindow(dialog)) SetRGBBackColor_Graphics(off, C().OsciBackRGB);
    Update_ModDialog(dialog);
  }
}

// The window-switch lists go out of view while the windows show icons and
// come back afterwards.
void ShowSwitchLists(bool show) {
  for (int32_t w = 1; w <= 2; ++w) {
    DialogRecord* dialog = nullptr;
    if (!GetDialog(w, dialog)) continue;
    MoveHideIcon_DialogUt(*dialog->items[SwitchItem], show);
    if (!show) UpdateItem_ModDialog(dialog, SwitchItem);
  }
}

// Messages 1 and 3 redraw, 2 resets colours, 3 also applies the font, 5 and 6 hide or show the
// switch lists; all others are ignored and every message returns TRUE.
bool BroadcastCall(int32_t message) {
  switch (message) {
    case 1: RedrawBoth(); break;
    case 2: ResetColors(); break;
    case 3:
      for (int32_t w = 1; w <= 2; ++w) {
        DialogRecord* dialog = nullptr;
        if (GetDialog(w, dialog)) SetFont_DialogUt(dialog, NoProc_ModDialogUt);
      }
      RedrawBoth();
      break;
    case 5: ShowSwitchLists(false); break;
    case 6:
      ShowSwitchLists(true);
      RedrawBoth();
      break;
    default: break;
  }
  return true;
}

void FillProcs(DialogRecord* dialog, int32_t w) {
  const bool one = w == 1;
  // A click in the area starts a measurement; its update proc draws the graphs.
  FillProcField_ModDialogUt(dialog, AreaItem, nullptr, one ? DoMeasure1 : DoMeasure2,
                            one ? UpdateGraph1 : UpdateGraph2);
  FillProcField_ModDialogUt(dialog, SwitchItem, nullptr, one ? SwitchToWindow1 : SwitchToWindow2, nullptr);
  // Resize, activate, hide and broadcast procs are this window's; the rest are kept as the dialog
  // has them.
  SetProcs_ModDialog(dialog, dialog->helpProc, one ? ResizeProc1 : ResizeProc2, one ? Activate1 : Activate2,
                     dialog->deactivateProc, dialog->beforeFilter, dialog->refusedFilter, dialog->afterFilter,
                     dialog->drawProc, one ? HideDialog1 : HideDialog2, BroadcastCall, dialog->executeGuard);
}

}  // namespace


// ---------------------------------------------------------------------------
// Exported operations.

bool GraphActive_OnlineGraphs(int32_t graph) {
  // Both the root and a method must exist, since GraphOf is read without a check.
  if (OnlineRoot_OnlineBase == nullptr || OnlineMethod_OnlineBase == nullptr) return false;
  return WindowOf(graph) != 0 && GraphOf(graph)->Active;
}

void SetGraphScale_OnlineGraphs(int32_t graph) {
  if (graph < 0 || graph >= Graphs_OnlineGraphs) return;
  InitGraphProperties_OnlineGraphs(OnlineMethod_OnlineBase, graph);
}

// Copies the method's scaling, header, units and label type for graph into its descriptor.
void InitGraphProperties_OnlineGraphs(const MethodRecord* method, int32_t graph) {
  if (method == nullptr || graph < 0 || graph >= Graphs_OnlineGraphs) return;
  const GraphRecord& g = method->Graphs[graph];
  GraphDescriptor& d = GraphDescr_OnlineGraphs[graph];
  d.XMin = g.XScaling.Min;
  d.XMax = g.XScaling.Max;
  d.YMin = g.YScaling.Min;
  d.YMax = g.YScaling.Max;
  d.Layout.CrossingAxes = true;
  AxisProperties(d.Layout.XAxis, g.XScaling);
  AxisProperties(d.Layout.YAxis, g.YScaling);
  char header[33];
  // The header has 32 characters with no guaranteed terminator, so one is added.
  std::memcpy(header, g.Header, 32);
  header[32] = '\0';
  Assign_Strings(d.Layout.Texts[0].Text, header);
  SetGraphUnits(graph);
  SetLabelType_OnlineGraphs(graph);
}

void SetLabelType_OnlineGraphs(int32_t graph) {
  const int32_t e = FirstActiveEntry(graph);
  if (e < 0) return;
  const FunctionRecord* x = FunctionOf(GraphOf(graph)->Entries[e].XFunction);
  if (x == nullptr) return;
  GraphDescriptor& d = GraphDescr_OnlineGraphs[graph];
  GraphAxis& axis = d.Layout.XAxis;
  axis.LabelFormat = 4;
  axis.LabelDigits = 6;
  // A time function with XMax of at least 600 gets time labels; for example XMin 0 and XMax 3600
  // also get 0 digits, since the span exceeds 3.5.
  if (x->Kind >= 1 && x->Kind <= 3 && d.XMax >= 600.0) {
    axis.LabelFormat = 6;
    if (d.XMax - d.XMin > 3.5) axis.LabelDigits = 0;
  }
}

void GraphInit_OnlineGraphs(GraphicsWindow* parent, bool setup1, bool setup2) {
  if (OnlineMethod_OnlineBase == nullptr || ActiveGraphIndex_OnlineBase < 0 ||
      ActiveGraphIndex_OnlineBase >= Graphs_OnlineGraphs) {
    WriteAlertLine_TermIO("Not Active Graph Index");
    return;
  }
  // mapped1 and mapped2 count the graphs each window shows; outside multichannel mode that is the
  // row count.
  int32_t mapped1 = 0, mapped2 = 0;
  for (int32_t g = 0; g < Graphs_OnlineGraphs; ++g) {
    mapped1 += WindowOf(g) == 1 ? 1 : 0;
    mapped2 += WindowOf(g) == 2 ? 1 : 0;
  }
  int32_t columns1 = 1, rows1 = mapped1;
  // Window 2 always shows its graphs in one column: the grid follows the
  // oscilloscope's channels, which only window 1 mirrors.
  const int32_t columns2 = 1, rows2 = mapped2;
  if (C().MultiChannels >= 2) {
    // Columns are the number of active graphs among 0 and 1; when neither is active no graph of
    // window 1 gets a cell.
    columns1 = (OnlineMethod_OnlineBase->Graphs[0].Active ? 1 : 0) + (OnlineMethod_OnlineBase->Graphs[1].Active ? 1 : 0);
    rows1 = C().MultiChannels;
  }
  int32_t k1 = 0, k2 = 0;
  // A graph that cannot be set up keeps no window; the others still get theirs.
  for (int32_t g = 0; g < Graphs_OnlineGraphs; ++g) {
    const int32_t w = WindowOf(g);
    if (w == 1) {
      if (setup1) SetupGraph(1, parent, g, k1, columns1, rows1);
      // Indices count every graph mapped to a window, so a graph's row does not depend on whether
      // the window is set up this time.
      ++k1;
    } else if (w == 2) {
      if (setup2) SetupGraph(2, parent, g, k2, columns2, rows2);
      ++k2;
    }
  }
}

void MarkForUpdate_OnlineGraphs(bool window1, bool window2) {
  // While printing, screen updates are left alone.
  if (Printing()) return;
  if (window1) DoMarkForUpdate(1);
  if (window2) DoMarkForUpdate(2);
}

void ClearGraphs_OnlineGraphs() {
  for (int32_t w = 0; w <= 2; ++w) ClearGraph(w);
}

// TRUE when any graph of the chosen windows must be redrawn from scratch; force makes every graph
// of a window count.
bool RecreateGraphs_OnlineGraphs(bool force, bool window1, bool window2) {
  bool flag1 = force;
  bool flag2 = force;
  for (int32_t g = 0; g < Graphs_OnlineGraphs; ++g) {
    if (window1) MustRecreate(flag1, g, 1);
    if (window2) MustRecreate(flag2, g, 2);
  }
  return flag1 || flag2;
}

void MarkAsChanged_OnlineGraphs(int32_t window) {
  if (window >= 0 && window <= 2) NeedsRecreation[window] = true;
}

// Larger of the on-screen area's width and height; 0 when the graph's window is not open.
int32_t WindowMaxSize_OnlineGraphs(int32_t graph) {
  DialogRecord* dialog = nullptr;
  if (!GetDialog(WindowOf(graph), dialog)) return 0;
  const GraphicsWindow* area = GetOnScreenWindow(dialog);
  if (area == nullptr) return 0;
  return std::max(area->Right - area->Left, area->Bottom - area->Top);
}

void SetMarkerColor_OnlineGraphs(int32_t graph, int32_t entry, GraphicsWindow* window) {
  const GraphRecord* g = GraphOf(graph);
  if (g == nullptr || entry < 0 || entry > 3) return;
  const EntryRecord& e = g->Entries[entry];
  // The entry's colour, or with TraceColor the display colour of the Y function's trace slot, for
  // kinds other than 28 and slots from 1 to DisplaySlots_Setup - 1.
  RGBColor colour{e.Color[0], e.Color[1], e.Color[2]};
  if (e.TraceColor) {
    const FunctionRecord* y = FunctionOf(e.YFunction);
    if (y != nullptr && y->Kind != 28 && y->TraceCount > 0 && y->TraceCount < DisplaySlots_Setup)
      colour = C().TraceRGB[y->TraceCount];
  }
  SetRGBForeColor_Graphics(window, colour);
}

void DrawLabels_OnlineGraphs(int32_t graph) {
  const GraphRecord* g = GraphOf(graph);
  if (g == nullptr) return;
  GraphDescriptor& d = GraphDescr_OnlineGraphs[graph];
  if (!d.Active || d.Window == nullptr) return;
  const double line = 1.2 * TextHeight_Graphics(d.Window);
  char label[64];
  auto labelOf = [&label](int32_t function) {
    Clear_Strings(label);
    if (Hook_GenerateFunctionLabel_OnlineProcs != nullptr) {
      Hook_GenerateFunctionLabel_OnlineProcs(StringRef(label), sizeof label, function, false);
    } else if (const FunctionRecord* f = FunctionOf(function)) {
      if (f->Name[0] != '\0')
        Assign_Strings(label, f->Name);
      else
        Assign_Strings(label, f->AutoName);
    }
  };
  // Y labels stack downward from the top left, X labels upward from the lower right, right-aligned
  // at 0.98, one line apart.
  if (g->YScaling.Labels) {
    double y = 1.0;
    for (int32_t e = 0; e < 4; ++e) {
      if (!g->Entries[e].Active) continue;
      y -= line;
      labelOf(g->Entries[e].YFunction);
      SetMarkerColor_OnlineGraphs(graph, e, d.Window);
      Text_Graphics(d.Window, 0.2, y, label);
    }
  }
  if (g->XScaling.Labels) {
    const double x = 0.98;
    double y = 0.16;
    for (int32_t e = 0; e < 4; ++e) {
      if (!g->Entries[e].Active) continue;
      labelOf(g->Entries[e].XFunction);
      SetMarkerColor_OnlineGraphs(graph, e, d.Window);
      Text_Graphics(d.Window, x - TextWidth_Graphics(d.Window, label), y, label);
      y += line;
    }
  }
}

// The descriptors are saved and their window pointers cleared, so a print sets up its own windows
// while the screen's are kept in StoreDescr.
void StartPrinting_OnlineGraphs() {
  for (int32_t g = 0; g < Graphs_OnlineGraphs; ++g) {
    StoreDescr[g] = GraphDescr_OnlineGraphs[g];
    GraphDescriptor& d = GraphDescr_OnlineGraphs[g];
    d.Window = nullptr;
    d.Layout.Parent = d.Layout.Frame = d.Layout.Plot = nullptr;
  }
}

void EndPrinting_OnlineGraphs() {
  // The print's layouts and windows are removed before each saved descriptor comes back.
  for (int32_t g = Graphs_OnlineGraphs - 1; g >= 0; --g) {
    GraphDescriptor& d = GraphDescr_OnlineGraphs[g];
    Delete_Graph(d.Layout);
    RemoveWindow_Graphics(d.Window);
    // The printed sweeps were stored in the graph's buffer; when that made
    // the buffer move or change size, the saved address is gone and the
    // buffer now in use stays, with the saved indices kept inside it.
    void* const values = d.Values;
    const int32_t size = d.ValuesSize;
    d = StoreDescr[g];
    if (values != d.Values) {
      d.Values = values;
      d.ValuesSize = size;
      // For example, a buffer that shrinks to 10 points caps LastIndex at 9, and NewestIndex at no
      // more than that.
      const int32_t points = values == nullptr ? 0 : size / PointSize_OnlineRun;
      d.LastIndex = std::min(d.LastIndex, points - 1);
      d.NewestIndex = std::min(d.NewestIndex, d.LastIndex);
    }
  }
}

// The on-screen area of window 1 or 2 after bringing it to the front; NIL when that fails.
GraphicsWindow* WindowInFront_OnlineGraphs(int32_t window) {
  if (window < 1 || window > 2) return nullptr;
  DialogRecord* dialog = Dialogs_OnlineGraphs[window];
  if (dialog == nullptr || !BringToFront_ModDialog(dialog)) return nullptr;
  Update_ModDialog(dialog);
  return GetOnScreenWindow(dialog);
}

bool Initialize_OnlineGraphs() {
  const ConfigurationRecord& c = C();
  DialogRecord* d1 = Dialogs_OnlineGraphs[1];
  DialogRecord* d2 = Dialogs_OnlineGraphs[2];
  // Both records are set up before either dialog is initialized; any failure raises an alert and
  // stops.
  if (d1 == nullptr || !InitializeRecord_ModDialogUt(d1, GraphVector1, true, true, "Analysis Window 1", "Analysis1", c.DialogFont,
                                    c.DialogFontSize, LastItem, c.Graph1Left, c.Graph1Top + c.Graph1Height,
                                    c.Graph1Width, c.Graph1Height, 0)) {
    OK_Alert("Cannot setup Analysis Graph1");
    return false;
  }
  if (d2 == nullptr || !InitializeRecord_ModDialogUt(d2, GraphVector2, true, true, "Analysis Window 2", "Analysis2", c.DialogFont,
                                    c.DialogFontSize, LastItem, c.Graph2Left, c.Graph2Top + c.Graph2Height,
                                    c.Graph2Width, c.Graph2Height, 0)) {
    OK_Alert("Cannot setup Analysis Graph2");
    return false;
  }
  if (!Initialize_ModDialog(d2, 0, FillDialog2, CreateMenuLists2, true, true, false, c.Graph2Show, false, "V")) {
    OK_Alert("Cannot initialize Analysis Graph2");
    return false;
  }
  if (!Initialize_ModDialog(d1, 0, FillDialog1, CreateMenuLists1, true, true, false, c.Graph1Show, false, "U")) {
    OK_Alert("Cannot initialize Analysis Graph1");
    return false;
  }
  // Registering the dialogs lets the setup code store and restore the windows.
  WindowDialogs_SetupProcs[int32_t(SetupWindow::graph1)] = d1;
  WindowDialogs_SetupProcs[int32_t(SetupWindow::graph2)] = d2;
  FillProcs(d1, 1);
  FillProcs(d2, 2);
  CheckAllValues_ModDialogUt(d1);
  CheckAllValues_ModDialogUt(d2);
  Update_ModDialog(d1);
  Update_ModDialog(d2);
  StoreAndAlert_ModDialog(d1, "Analysis1");
  StoreAndAlert_ModDialog(d2, "Analysis2");
  return true;
}

void Shutdown_OnlineGraphs() {
  // Graphs are released without clearing, since the dialogs close right after.
  ShutdownGraphs(false);
  Shutdown_ModDialog(Dialogs_OnlineGraphs[2]);
  Shutdown_ModDialog(Dialogs_OnlineGraphs[1]);
}

void InitModule_OnlineGraphs() {
  for (int32_t g = 0; g < Graphs_OnlineGraphs; ++g) {
    GraphDescriptor& d = GraphDescr_OnlineGraphs[g];
    d.Window = nullptr;
    d.Layout.Parent = d.Layout.Frame = d.Layout.Plot = nullptr;
    d.MethodEntry = 0;
    d.Active = false;
    StoreDescr[g] = d;
  }
  ClearRecord_ModDialogUt(Dialogs_OnlineGraphs[1]);
  ClearRecord_ModDialogUt(Dialogs_OnlineGraphs[2]);
  NextMeasureTime = 0.0;
  // Every window starts flagged, so its first drawing resets it.
  for (bool& n : NeedsRecreation) n = true;
}
