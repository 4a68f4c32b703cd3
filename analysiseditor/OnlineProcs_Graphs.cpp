/*
 * Dialog items are tied by address (FillAdrField) to fields of the current function record and
 * graph record, so editing an item writes straight into the method. When there is no current
 * function or graph, they are tied to the placeholder records instead. The scroll handlers move a
 * current index and scroll offset, then rebind everything through UpdateFunction_OnlineProcs,
 * ShowGraphRows and UpdateWave_OnlineProcs. A graph's entries are edited through shadow arrays:
 * XWaveCopy/YWaveCopy hold function numbers and XWaveDisp/YWaveDisp hold the list rows.
 * SetGraphEntries writes them back. Scaling changes pass through CheckWrap and
 * SyncSharedX_OnlineProcs, which copy the active graph's X scaling to the other active graphs of
 * its window.
 */
#include <cstdio>
#include <cstring>

#include "analysis/OnlineBase.h"
#include "analysis/OnlineFill.h"
#include "analysis/OnlineGraphs.h"
#include "analysis/OnlineRun.h"
#include "analysis/ParametricPlot.h"
#include "analysiseditor/OnlineDialog.h"
#include "analysiseditor/OnlineEntries.h"
#include "analysiseditor/OnlineProcs.h"
#include "analysiseditor/OnlineProcsInternal.h"
#include "analysiseditor/OnlineScale.h"
#include "appenv/Alert.h"
#include "appenv/InputDialog.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogUt.h"
#include "pgfeditor/PgfProcs.h"
#include "runtime/Decode.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/Tree.h"

// The lower half of the Analysis dialog: the scrolling of the three lists,
// the binding of the function and graph items to the current function and
// graph, graphs switched on and off, the entries of a graph, the axes'
// scaling, the shared X axis, wrap and overlay, copy, redraw and print.

void (*Hook_PrintGraphs_ExpPrinter)() = [] {};

using namespace onlineedit;

namespace {

// What the items show while there is no current function or method.
FunctionRecord NoFunction{};
// Edits made while the graph items point here change no method.
GraphRecord NoGraph{};

// One flag per visible graph row, bound to the Gr1 items. Only the row that shows the active graph
// is true. Three is the most rows GraphRows returns.
bool GraphRowOn[3] = {};
// Bound to the SharedX check box. It mirrors the method's SharedX flag for the active graph's
// window, and is false unless that window is 1 or 2.
bool SharedXValue = false;

// Three graph rows while C().MultiChannels is below 2, otherwise two.
int32_t GraphRows() { return C().MultiChannels < 2 ? 3 : 2; }

// The scroll arithmetic the sequence lists share.
void Scroll(int32_t& row, int32_t& offset, int32_t count, int32_t rows, bool openEnd, int32_t direction) {
  // The wrappers use 0 left, 1 right, 2 begin and 3 end. Direction 5 (and 4) is not passed on, so
  // row and offset stay as they are and the caller only reloads the current position.
  if (direction < 4) DoScroll_PgfProcs(row, offset, count, rows, 3, openEnd, direction);
}

// Used with size 2 for the int16_t fields bound below, so the helper receives 1.
void* LowByte(void* address, int32_t size) { return LowByteAdr_ModDialogUt(address, size - 1); }

// Every function item reads and writes f directly. ScrollFunction and BindGraphHandlers pass
// NoFunction when no function is current.
void BindFunctionItems(FunctionRecord& f) {
  FillAdrField(LBound_OnlineFill, &f.LeftBound);
  FillAdrField(RBound_OnlineFill, &f.RightBound);
  FillAdrField(XOffs_OnlineFill, &f.XSegmentOffset);
  FillAdrField(YOffs_OnlineFill, &f.YSegmentOffset);
  FillAdrField(SourceVal_OnlineFill, LowByte(&f.SourceValue, 2));
  FillAdrField(TargetVal_OnlineFill, LowByte(&f.TargetValue, 2));
  FillAdrField(Notebook_OnlineFill, &f.Notebook);
  FillAdrField(DoFit_OnlineFill, &f.NoFit);
  FillAdrField(Constant_OnlineFill, &f.Constant);
  // The equation field is bound only when its item exists, with a length one below
  // EquationSize_OnlineBase.
  if (Item(ParseText_OnlineFill) != nullptr)
    FillEdittextField_ModDialogUt(D(), ParseText_OnlineFill, f.Equation, EquationSize_OnlineBase - 1);
  FillAdrField(AvgPoints_OnlineFill, &f.LeftOperand);
  FillAdrField(CursorAnker_OnlineFill, LowByte(&f.CursorAnchor, 2));
  FillAdrField(Baseline_OnlineFill, &f.Baseline);
  FillAdrField(SearchDir_OnlineFill, &f.SearchDir);
  FillAdrField(LeftOp_OnlineFill, &f.LeftOperand);
  FillAdrField(RightOp_OnlineFill, &f.RightOperand);
}

// Only the graph-wide items are bound here. The entry check boxes are bound in
// UpdateWave_OnlineProcs.
void BindGraphItems(GraphRecord& g) {
  FillAdrField(Wrap_OnlineFill, &g.Wrap);
  FillAdrField(XScale_OnlineFill, &g.XScaling.ScaleMode);
  FillAdrField(YScale_OnlineFill, &g.YScaling.ScaleMode);
  FillAdrField(Overlay_OnlineFill, &g.Overlay);
  FillAdrField(OvrlSwp_OnlineFill, &g.OverlaySweeps);
  FillAdrField(XMin_OnlineFill, &g.XScaling.Min);
  FillAdrField(XMax_OnlineFill, &g.XScaling.Max);
  FillAdrField(YMin_OnlineFill, &g.YScaling.Min);
  FillAdrField(YMax_OnlineFill, &g.YScaling.Max);
}

// Each visible row r (1-based) shows graph g = offset + r - 1. For example, offset 2 and row 1
// give g = 2, labelled "Graph 3". Rows past GraphCount, or rows with no method, bind their Active
// box to NoGraph.Active.
void ShowGraphRows() {
  MethodRecord* m = OnlineMethod_OnlineBase;
  for (int32_t r = 1; r <= GraphRows(); ++r) {
    const int32_t g = GraphScrollOffset_OnlineBase + r - 1;
    char text[32] = "";
    std::snprintf(text, sizeof text, "Graph %d", int(g + 1));
    SetItemText(Gr1_OnlineFill + r - 1, ConstStringRef(text));
    GraphRowOn[r - 1] = g == ActiveGraphIndex_OnlineBase;
    // The row of the active graph reloads the entry shadow arrays from that graph.
    if (GraphRowOn[r - 1]) GetGraphEntries();
    FillAdrField(Gr1Active_OnlineFill + r - 1,
                 m != nullptr && g >= 0 && g < GraphCount_OnlineBase ? &m->Graphs[g].Active : &NoGraph.Active);
    Redraw(Gr1_OnlineFill + r - 1);
    Redraw(Gr1Active_OnlineFill + r - 1);
  }
}

// row is 0-based here. ScrollGraph(5) then rebinds without moving the list.
void SetOnlineGraphByItem(int32_t row) {
  ActiveGraphIndex_OnlineBase = GraphScrollOffset_OnlineBase + row;
  ScrollGraph(5);
}

// Maps an item to its entry index within the group starting at first. For example, EnX0 + 2 gives
// 2. It returns -1 outside 0..EntryCount_OnlineBase-1.
int32_t EntryOf(int32_t item, int32_t first) {
  const int32_t e = item - first;
  return e >= 0 && e < EntryCount_OnlineBase ? e : -1;
}

// The inverse of GetGraphEntries for the function numbers; the list rows in the Disp arrays are
// not stored.
void SetGraphEntries() {
  GraphRecord* g = ActiveGraph();
  if (g == nullptr) return;
  for (int32_t e = 0; e < EntryCount_OnlineBase; ++e) {
    g->Entries[e].XFunction = XWaveCopy_OnlineBase[e];
    g->Entries[e].YFunction = YWaveCopy_OnlineBase[e];
  }
}

// An active entry that IsEntryValid_ParametricPlot rejects is switched off and its box redrawn
// before the alert shows the returned message. A parametric graph then forces linear X and Y axes,
// whatever happened to the entry.
void CheckEntry(int32_t e) {
  GraphRecord* g = ActiveGraph();
  if (g == nullptr) return;
  EntryRecord& entry = g->Entries[e];
  char message[81] = "";
  if (entry.Active && !IsEntryValid_ParametricPlot(entry, StringRef(message))) {
    entry.Active = false;
    Redraw(ENr1_OnlineFill + e);
    OK_Alert(ConstStringRef(message));
  }
  if (IsParametric_ParametricPlot(*g)) {
    g->XScaling.AxisType = Linear_OnlineBase;
    g->YScaling.AxisType = Linear_OnlineBase;
  }
}

// The label of function `number` for the lists: " (#n)" follows a label
// that exists.
void IndexLabel(int32_t number, StringRef text) {
  GenerateFunctionLabel_OnlineProcs(text, number, true);
  // An empty label stays empty, with no index appended. Otherwise function 20 reads "<label>
  // (#20)".
  if (Length_Strings(ConstStringRef(text)) == 0) return;
  char tail[24] = "";
  std::snprintf(tail, sizeof tail, " (#%d)", int(number));
  Concat_Strings(text, ConstStringRef(tail));
}

// Rewrites rows 1..16 of entry e's X or Y list. Rows up to the visible function count n get their
// labels and stay enabled. The rest read "Function-i" and are disabled; with n = 5, rows 6..16 are
// greyed. The last row (EntryListCount_OnlineFill) is the "Select by index..." row.
void UpdateFunctionList(int32_t e, bool x) {
  const int32_t item = (x ? EnX0_OnlineFill : EnY0_OnlineFill) + e;
  if (Item(item) == nullptr) return;
  const int32_t n = GetVisibleFunctions_OnlineProcs(OnlineMethod_OnlineBase);
  for (int32_t i = 1; i <= 16; ++i) {
    char label[80] = "";
    if (i <= n) {
      GenerateFunctionLabel_OnlineProcs(StringRef(label), i, true);
    } else {
      std::snprintf(label, sizeof label, "Function-%d", int(i));
    }
    ChangeListText_ModDialogUt(D(), item, i, ConstStringRef(label));
    EnableItemInList_ModDialogUt(D(), item, i, i <= n);
  }
  const int16_t disp = x ? XWaveDisp_OnlineBase[e] : YWaveDisp_OnlineBase[e];
  const int16_t copy = x ? XWaveCopy_OnlineBase[e] : YWaveCopy_OnlineBase[e];
  char label[80] = "Select by index...";
  // When the entry is on the index row, that row shows the chosen function's label and number
  // instead.
  if (disp >= SelectByIndex_OnlineFill) IndexLabel(copy, StringRef(label));
  ChangeListText_ModDialogUt(D(), item, EntryListCount_OnlineFill, ConstStringRef(label));
  // Four entries share the box: a long name ("time_to_max_1") reads whole
  // in a smaller or condensed size of the list's font.
  FitListChoice_DialogUt(D(), item);
}

// Only these function kinds keep their row enabled in the cursor-anchor list. Every other kind is
// greyed out there.
bool FindsPosition(uint8_t k) {
  switch (k) {
    case 7: case 8: case 9: case 14: case 53: case 66: case 75: case 76: case 77: case 79: case 103: case 104:
      return true;
    default: return false;
  }
}

// Function i sits on row i + 1 of the anchor list, so row 1 is never rewritten here. Rows past the
// visible count, or with no function record, are disabled.
void UpdateAnkerList() {
  if (Item(CursorAnker_OnlineFill) == nullptr) return;
  const int32_t n = GetVisibleFunctions_OnlineProcs(OnlineMethod_OnlineBase);
  for (int32_t i = 1; i <= 16; ++i) {
    char label[80] = "";
    FunctionRecord* f = FunctionOf(OnlineMethod_OnlineBase, i);
    if (i <= n && f != nullptr) {
      GenerateFunctionLabel_OnlineProcs(StringRef(label), i, true);
      ChangeListText_ModDialogUt(D(), CursorAnker_OnlineFill, i + 1, ConstStringRef(label));
      EnableItemInList_ModDialogUt(D(), CursorAnker_OnlineFill, i + 1, FindsPosition(f->Kind));
    } else {
      std::snprintf(label, sizeof label, "Function-%d", int(i));
      ChangeListText_ModDialogUt(D(), CursorAnker_OnlineFill, i + 1, ConstStringRef(label));
      EnableItemInList_ModDialogUt(D(), CursorAnker_OnlineFill, i + 1, false);
    }
  }
}

// The update procedure of every ENr box. It colours each box from its entry's Color and sets the
// invert flag; it does nothing while there is no graph. If the active item is one of these boxes,
// that entry is then checked.
void UpdateMarkerColor() {
  GraphRecord* g = ActiveGraph();
  for (int32_t e = 0; e < EntryCount_OnlineBase; ++e) {
    DialogItem* it = Item(ENr1_OnlineFill + e);
    if (it == nullptr || g == nullptr) continue;
    const EntryRecord& entry = g->Entries[e];
    it->backColor = RGBColor{entry.Color[0], entry.Color[1], entry.Color[2]};
    SetInvertFlag_DialogUt(*it);
  }
  const int32_t e = EntryOf(GetActiveItem_ModDialog(D()), ENr1_OnlineFill);
  if (e >= 0) CheckEntry(e);
}

// Wrap travels with the X scaling, so graphs sharing an X axis also share wrapping.
void CopyXScaling(const GraphRecord& from, GraphRecord& to) {
  to.Wrap = from.Wrap;
  to.XScaling = from.XScaling;
}

bool ScaleRecsAreValid() { return ActiveGraph() != nullptr; }

// Only in Fixed mode are the current Min/Max kept as the fixed limits. While Operating() it does
// nothing.
void DoCopyFixed(ScalingRecord& s) {
  if (Operating()) return;
  if (s.ScaleMode == Fixed_OnlineBase) {
    s.FixedMin = s.Min;
    s.FixedMax = s.Max;
  }
}

// A mode above AutoSweep_OnlineBase is turned back into Fixed with the stored fixed limits
// restored. In that case it returns true, so the caller redraws the Min, Max and mode items. Fixed
// mode always clears Nice, and the wrap check runs with alerts.
bool DoSetScaleMode(ScalingRecord& s) {
  if (Operating()) return false;
  bool changed = false;
  if (s.ScaleMode > AutoSweep_OnlineBase) {
    s.ScaleMode = Fixed_OnlineBase;
    s.Min = s.FixedMin;
    s.Max = s.FixedMax;
    changed = true;
  }
  if (s.ScaleMode == Fixed_OnlineBase) s.Nice = false;
  CheckWrap(true);
  return changed;
}

// Wrap and OvrlSwp take turns: exactly one is shown, and this records which.
bool WrapShown = true;

// wrap true shows Wrap and hides OvrlSwp. Erasing and redrawing happen only when the choice
// changes, but the visibility of both items is set on every call.
void HideShowWrapItem(bool wrap) {
  const int32_t hide = wrap ? OvrlSwp_OnlineFill : Wrap_OnlineFill;
  const int32_t show = wrap ? Wrap_OnlineFill : OvrlSwp_OnlineFill;
  const bool changed = wrap != WrapShown;
  WrapShown = wrap;
  if (changed) EraseItem_OnlineFill(hide);
  HideShow_OnlineFill(hide, false);
  HideShow_OnlineFill(show, true);
  if (changed) Redraw(show);
}

// Sharing runs before the mode change; the CheckWrap inside DoSetScaleMode syncs again afterwards.
void SetXScaleMode() {
  SyncSharedX_OnlineProcs();
  if (!ScaleRecsAreValid()) return;
  if (DoSetScaleMode(ActiveGraph()->XScaling)) {
    Redraw(XMin_OnlineFill);
    Redraw(XMax_OnlineFill);
    Redraw(XScale_OnlineFill);
  }
  RedrawActiveGraph_OnlineProcs();
}

// Only the X axis is shared between graphs, so the Y mode does no sync.
void SetYScaleMode() {
  if (!ScaleRecsAreValid()) return;
  if (DoSetScaleMode(ActiveGraph()->YScaling)) {
    Redraw(YMin_OnlineFill);
    Redraw(YMax_OnlineFill);
    Redraw(YScale_OnlineFill);
  }
  RedrawActiveGraph_OnlineProcs();
}

// verbose, so a wrap that is turned off again is reported.
void DoCheckWrap() { CheckWrap(true); }

// Turning Overlay on also turns OverlaySweeps on. Together with CheckOvrlSwp this keeps Overlay
// from being set without OverlaySweeps.
void CheckOverlay() {
  GraphRecord* g = ActiveGraph();
  if (g != nullptr && g->Overlay) {
    g->OverlaySweeps = true;
    Redraw(OvrlSwp_OnlineFill);
  }
}

void CheckOvrlSwp() {
  GraphRecord* g = ActiveGraph();
  if (g != nullptr && !g->OverlaySweeps) {
    g->Overlay = false;
    Redraw(Overlay_OnlineFill);
  }
}

// The graph-entry list of that item: TRUE for X, with its entry.
void SetEntryFromList(bool x) {
  // The item is recorded before SetGraphEntry, which clears it again unless Operating() makes it
  // return first.
  const int32_t item = GetActiveItem_ModDialog(D());
  const int32_t e = EntryOf(item, x ? EnX0_OnlineFill : EnY0_OnlineFill);
  if (e < 0) return;
  LastEntrySelection_OnlineBase = item;
  if (x) {
    SetGraphEntry(e, item, XWaveDisp_OnlineBase[e], XWaveCopy_OnlineBase[e]);
  } else {
    SetGraphEntry(e, item, YWaveDisp_OnlineBase[e], YWaveCopy_OnlineBase[e]);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared with the other sources.

namespace onlineedit {

// Actions go only to items that exist. The ENr boxes get UpdateMarkerColor as their update
// procedure and no action. After this call every value item points at the placeholders, GraphRowOn
// or SharedXValue until a function and graph become current.
void BindGraphHandlers() {
  auto bind = [](int32_t item, NoProc_Type action, NoProc_Type update) {
    if (Item(item) != nullptr) FillProcField_ModDialogUt(D(), item, nullptr, action, update);
  };
  bind(Wrap_OnlineFill, DoCheckWrap, NoProc_ModDialogUt);
  bind(XScale_OnlineFill, SetXScaleMode, NoProc_ModDialogUt);
  bind(YScale_OnlineFill, SetYScaleMode, NoProc_ModDialogUt);
  bind(Overlay_OnlineFill, CheckOverlay, NoProc_ModDialogUt);
  bind(OvrlSwp_OnlineFill, CheckOvrlSwp, NoProc_ModDialogUt);
  for (int32_t e = 0; e < EntryCount_OnlineBase; ++e) {
    bind(ENr1_OnlineFill + e, NoProc_ModDialogUt, UpdateMarkerColor);
    bind(EnX0_OnlineFill + e, SetGraphXEntry_OnlineProcs, NoProc_ModDialogUt);
    bind(EnY0_OnlineFill + e, SetGraphYEntry_OnlineProcs, NoProc_ModDialogUt);
    // The lists are bound to the row choice (Disp), not to the function number (Copy).
    FillAdrField(EnX0_OnlineFill + e, LowByte(&XWaveDisp_OnlineBase[e], 2));
    FillAdrField(EnY0_OnlineFill + e, LowByte(&YWaveDisp_OnlineBase[e], 2));
  }
  for (int32_t r = 0; r < 3; ++r) FillAdrField(Gr1_OnlineFill + r, &GraphRowOn[r]);
  FillAdrField(SharedX_OnlineFill, &SharedXValue);
  BindFunctionItems(NoFunction);
  BindGraphItems(NoGraph);
  for (int32_t r = 0; r < 3; ++r) FillAdrField(Gr1Active_OnlineFill + r, &NoGraph.Active);
  for (int32_t e = 0; e < EntryCount_OnlineBase; ++e) FillAdrField(ENr1_OnlineFill + e, &NoGraph.Entries[e].Active);
}

// Direction 4 creates a method and then jumps to the end. The method list has four rows and an
// open end, so landing on the row past the last method creates one. If creation fails, only the
// pool list is refreshed and the current method stays.
void ScrollOnline(int32_t direction) {
  if (direction == 4) {
    if (CreateOnline()) ScrollOnline(3);
    return;
  }
  // ActiveMethodIndex_OnlineBase is the row, and row plus offset names the method.
  Scroll(ActiveMethodIndex_OnlineBase, MethodScrollOffset_OnlineBase, MethodCount(), 4, true, direction);
  MethodRecord* m = MethodOf(OnlineRoot_OnlineBase, MethodScrollOffset_OnlineBase + ActiveMethodIndex_OnlineBase);
  if (m == nullptr) {
    // The empty row after the last method makes a new one.
    if (!CreateOnline()) {
      UpdateOnlinePool_OnlineProcs(true);
      return;
    }
    m = OnlineMethod_OnlineBase;
  }
  SwitchMethod(m);
  UpdateActiveGraph_OnlineDialog();
  ReInitialize(true);
}

// The absolute function index becomes a row for Scroll and is rebuilt afterwards. For example,
// index 6 with offset 4 gives row 2, and the result is row + new offset.
void ScrollFunction(int32_t direction) {
  int32_t row = ActiveFunctionIndex_OnlineBase - FunctionScrollOffset_OnlineBase;
  Scroll(row, FunctionScrollOffset_OnlineBase, GetVisibleFunctions_OnlineProcs(OnlineMethod_OnlineBase), 4, true,
         direction);
  ActiveFunctionIndex_OnlineBase = row + FunctionScrollOffset_OnlineBase;
  OnlineFunction_OnlineBase = FunctionOf(OnlineMethod_OnlineBase, ActiveFunctionIndex_OnlineBase);
  if (OnlineFunction_OnlineBase == nullptr) {
    // The empty row: nothing to show but the list.
    BindFunctionItems(NoFunction);
    UpdateFunctionPool_OnlineProcs();
    return;
  }
  UpdateFunction_OnlineProcs(true);
}

// The row is 1-based here, and the list has no empty row after the last graph. For example, index
// 4 with offset 3 gives row 2, and 3 + 2 - 1 gives back 4. UpdateFunction_OnlineProcs rebinds
// rows, graph and entries; wrap is then checked without alerts.
void ScrollGraph(int32_t direction) {
  const int32_t rows = GraphRows();
  int32_t row = ActiveGraphIndex_OnlineBase - GraphScrollOffset_OnlineBase + 1;
  Scroll(row, GraphScrollOffset_OnlineBase, GraphCount_OnlineBase, rows, false, direction);
  ActiveGraphIndex_OnlineBase = GraphScrollOffset_OnlineBase + row - 1;
  UpdateActiveGraph_OnlineDialog();
  UpdateFunction_OnlineProcs(true);
  UpdateSharedX();
  CheckWrap(false);
}

// Function numbers below 1 become 1. Numbers 1..16 select list row number - 1, and larger ones the
// index row. For example, XFunction 20 gives copy 20 on the index row, and XFunction 0 gives copy
// 1 on row 0.
void GetGraphEntries() {
  GraphRecord* g = ActiveGraph();
  if (g == nullptr) return;
  for (int32_t e = 0; e < EntryCount_OnlineBase; ++e) {
    const int16_t x = g->Entries[e].XFunction < 1 ? int16_t(1) : g->Entries[e].XFunction;
    const int16_t y = g->Entries[e].YFunction < 1 ? int16_t(1) : g->Entries[e].YFunction;
    XWaveCopy_OnlineBase[e] = x;
    YWaveCopy_OnlineBase[e] = y;
    XWaveDisp_OnlineBase[e] = x < 17 ? int16_t(x - 1) : SelectByIndex_OnlineFill;
    YWaveDisp_OnlineBase[e] = y < 17 ? int16_t(y - 1) : SelectByIndex_OnlineFill;
  }
}

// Only windows 1 and 2 have a SharedX flag (index w - 1). The && keeps SharedX[w - 1] unread for
// any other w, including 0 when no graph is active. In that case the box shows false and is
// disabled.
void UpdateSharedX() {
  GraphRecord* g = ActiveGraph();
  const int32_t w = g != nullptr && OnlineRoot_OnlineBase != nullptr
                        ? OnlineRoot_OnlineBase->GraphWindow[ActiveGraphIndex_OnlineBase]
                        : 0;
  const bool window = w == 1 || w == 2;
  SharedXValue = window && OnlineMethod_OnlineBase->SharedX[w - 1];
  EnableItem_OnlineFill(SharedX_OnlineFill, window);
  Redraw(SharedX_OnlineFill);
}

// Does nothing while Operating(), without an active graph, or when the first entry's X function is
// missing.
void CheckWrap(bool verbose) {
  if (Operating()) return;
  GraphRecord* g = ActiveGraph();
  if (g == nullptr) return;
  FunctionRecord* x = FunctionOf(OnlineMethod_OnlineBase, g->Entries[0].XFunction);
  if (x == nullptr) return;
  // With an exportable X function, wrap is off and the OvrlSwp item is shown in its place.
  if (IsExportable_ParametricPlot(x)) {
    g->Wrap = NoWrap_OnlineBase;
    HideShowWrapItem(false);
  } else {
    HideShowWrapItem(true);
    // Wrap survives only with fixed X and Y scaling and a linear X axis. The Wrap item is not
    // redrawn while it is itself the active item.
    if (g->Wrap != NoWrap_OnlineBase &&
        (g->XScaling.ScaleMode != Fixed_OnlineBase || g->YScaling.ScaleMode != Fixed_OnlineBase ||
         g->XScaling.AxisType != Linear_OnlineBase)) {
      if (verbose)
        WriteAlertLine_TermIO("  ## Wrap deactivated: requires fixed X- and Y-scaling, and linear X-axis ! ## ");
      g->Wrap = NoWrap_OnlineBase;
      if (GetActiveItem_ModDialog(D()) != Wrap_OnlineFill) Redraw(Wrap_OnlineFill);
    }
  }
  // Runs on every path past the early returns, so a cleared wrap also reaches the graphs sharing
  // the X axis.
  SyncSharedX_OnlineProcs();
}

// A plain row sets the function number to row + 1. The index row asks for a number, with the
// current one as the default. With selection mode 2 it instead restores the list's last value.
void SetGraphEntry(int32_t e, int32_t item, int16_t& disp, int16_t& copy) {
  if (Operating()) return;
  LastEntrySelection_OnlineBase = 0;
  char label[80] = "Select by index...";
  if (disp != SelectByIndex_OnlineFill) {
    copy = int16_t(disp + 1);
  } else {
    if (GetSelectionMode_ModDialog() == 2) {
      RestoreLastValue_ModDialog(D());
      return;
    }
    const int32_t k = Number_Alert("Enter function index:", copy);
    // Accepted numbers are 1..visible count. k = 3 moves the list to row 2, while k = 20 keeps the
    // index row and labels it "<label> (#20)". A number out of range alerts and restores the
    // previous choice.
    if (k >= 1 && k <= GetVisibleFunctions_OnlineProcs(OnlineMethod_OnlineBase)) {
      copy = int16_t(k);
      if (k > 16) {
        IndexLabel(k, StringRef(label));
      } else {
        disp = int16_t(k - 1);
      }
    } else {
      char message[80] = "";
      std::snprintf(message, sizeof message, "There is no function with index %d.", int(k));
      OK_Alert(ConstStringRef(message));
      RestoreLastValue_ModDialog(D());
      return;
    }
  }
  // Resets the index row to "Select by index..." unless it was relabelled just above.
  ChangeListText_ModDialogUt(D(), item, EntryListCount_OnlineFill, ConstStringRef(label));
  SetGraphEntries();
  CheckEntry(e);
  CheckWrap(false);
  FitListChoice_DialogUt(D(), item);
  Redraw(item);
  Redraw(GrSave_OnlineFill);
}

}  // namespace onlineedit

// ---------------------------------------------------------------------------
// Scrolling.

void DoBeginOnlineScroll_OnlineProcs() { ScrollOnline(2); }
void DoLeftOnlineScroll_OnlineProcs() { ScrollOnline(0); }
void DoRightOnlineScroll_OnlineProcs() { ScrollOnline(1); }
void DoEndOnlineScroll_OnlineProcs() { ScrollOnline(3); }
void DoBeginFunctionScroll_OnlineProcs() { ScrollFunction(2); }
void DoLeftFunctionScroll_OnlineProcs() { ScrollFunction(0); }
void DoRightFunctionScroll_OnlineProcs() { ScrollFunction(1); }
void DoEndFunctionScroll_OnlineProcs() { ScrollFunction(3); }
void DoBeginGraphScroll_OnlineProcs() { ScrollGraph(2); }
void DoLeftGraphScroll_OnlineProcs() { ScrollGraph(0); }
void DoRightGraphScroll_OnlineProcs() { ScrollGraph(1); }
void DoEndGraphScroll_OnlineProcs() { ScrollGraph(3); }
// 5 is beyond the directions Scroll handles, so the current method is reloaded without moving.
void SetOnline_OnlineProcs() { ScrollOnline(5); }

// ---------------------------------------------------------------------------
// Graphs.

void SetOnlineGraph_OnlineProcs() {
  // The row is 0-based; items outside the visible graph rows are ignored.
  const int32_t row = GetActiveItem_ModDialog(D()) - Gr1_OnlineFill;
  if (row < 0 || row >= GraphRows()) return;
  SetOnlineGraphByItem(row);
}

// The offset starts the page of rows that holds g and is clamped so that the last page is full.
// For example, with 3 rows and 8 graphs, g = 7 gives 6, clamped to 5, so the rows show graphs 6 to
// 8.
void DoSetOnlineGraph_OnlineProcs(int32_t g) {
  if (g < 0 || g >= GraphCount_OnlineBase) return;
  const int32_t rows = GraphRows();
  ActiveGraphIndex_OnlineBase = g;
  GraphScrollOffset_OnlineBase = (g / rows) * rows;
  if (GraphScrollOffset_OnlineBase > GraphCount_OnlineBase - rows) GraphScrollOffset_OnlineBase = GraphCount_OnlineBase - rows;
  ScrollGraph(5);
}

// The box has already stored the new value. RestoreLastValue_ModDialog brings back the old one for
// comparison, and the new one is then put back. An unchanged value does nothing more.
void SetOnlineWindow_OnlineProcs() {
  if (Operating()) return;
  const int32_t row = GetActiveItem_ModDialog(D()) - Gr1Active_OnlineFill;
  MethodRecord* m = OnlineMethod_OnlineBase;
  if (row < 0 || row >= GraphRows() || m == nullptr) return;
  const int32_t g = GraphScrollOffset_OnlineBase + row;
  if (g < 0 || g >= GraphCount_OnlineBase) return;
  bool& on = m->Graphs[g].Active;
  const bool now = on;
  RestoreLastValue_ModDialog(D());
  const bool before = on;
  on = now;
  if (now == before) return;
  if (C().MultiChannels > 1) MarkAsChanged_OnlineGraphs(1);
  SetOnlineGraphByItem(row);
  // Only a graph switched on that GraphActive_OnlineGraphs accepts takes the X scaling of the
  // first graph in its window. When it is that first graph itself, nothing is copied.
  if (now && GraphActive_OnlineGraphs(g)) {
    // A graph switched on takes the X axis of the first graph of its window.
    const uint8_t window = OnlineRoot_OnlineBase->GraphWindow[g];
    for (int32_t first = 0; first < GraphCount_OnlineBase; ++first) {
      if (OnlineRoot_OnlineBase->GraphWindow[first] != window) continue;
      if (first != g) CopyXScaling(m->Graphs[first], m->Graphs[g]);
      break;
    }
    if (IsOpen()) DoUpdate_ModDialog(D(), true);
  }
  Expand_OnlineProcs();
  // Both graph windows are redrawn, since the graph may have left or joined either one.
  DrawLast_OnlineRun(1);
  DrawLast_OnlineRun(2);
}

// The index asked for is 1-based; 0 on entry. Out-of-range numbers and the active graph's own
// number are ignored. The whole record, entries included, replaces the active graph before the
// items are rebound.
void CopyGraph_OnlineProcs() {
  GraphRecord* g = ActiveGraph();
  if (g == nullptr) return;
  int16_t index = 0;
  if (!One_InputDialog("Index of Graph from which to copy:", "Index:", &index, Int16_InputDialog)) return;
  if (index < 1 || index > GraphCount_OnlineBase || index - 1 == ActiveGraphIndex_OnlineBase) return;
  *g = OnlineMethod_OnlineBase->Graphs[index - 1];
  UpdateFunction_OnlineProcs(true);
}

void RedrawActiveGraph_OnlineProcs() {
  if (Operating()) return;
  SyncSharedX_OnlineProcs();
  Expand_OnlineProcs();
  // Only the window of the active graph is redrawn.
  if (ActiveGraph() != nullptr && OnlineRoot_OnlineBase != nullptr)
    DrawLast_OnlineRun(OnlineRoot_OnlineBase->GraphWindow[ActiveGraphIndex_OnlineBase]);
}

void DoPrint_OnlineProcs() {
  Expand_OnlineProcs();
  // The hook starts as an empty lambda, so printing does nothing until it is replaced.
  Hook_PrintGraphs_ExpPrinter();
}

// ---------------------------------------------------------------------------
// Entries.

void SetGraphXEntry_OnlineProcs() { SetEntryFromList(true); }
void SetGraphYEntry_OnlineProcs() { SetEntryFromList(false); }

void GetGraphEntry_OnlineProcs() {
  // Finishes a pending "Select by index..." on the recorded entry list, X group first, then Y.
  // Selection mode 2 skips it. The record is cleared in every case.
  const int32_t item = LastEntrySelection_OnlineBase;
  const bool closedWithout = GetSelectionMode_ModDialog() == 2;
  int32_t e = EntryOf(item, EnX0_OnlineFill);
  if (e >= 0) {
    if (!closedWithout && XWaveDisp_OnlineBase[e] == SelectByIndex_OnlineFill)
      SetGraphEntry(e, item, XWaveDisp_OnlineBase[e], XWaveCopy_OnlineBase[e]);
  } else if ((e = EntryOf(item, EnY0_OnlineFill)) >= 0) {
    if (!closedWithout && YWaveDisp_OnlineBase[e] == SelectByIndex_OnlineFill)
      SetGraphEntry(e, item, YWaveDisp_OnlineBase[e], YWaveCopy_OnlineBase[e]);
  }
  LastEntrySelection_OnlineBase = 0;
}

void CheckGraphEntries_OnlineProcs() {
  for (int32_t e = 0; e < EntryCount_OnlineBase; ++e) CheckEntry(e);
}

void UpdateWave_OnlineProcs() {
  // The shadow arrays must be reloaded first, since UpdateFunctionList reads them.
  GetGraphEntries();
  GraphRecord* g = ActiveGraph();
  for (int32_t e = 0; e < EntryCount_OnlineBase; ++e) {
    // With no graph the entry boxes point at the placeholder's flags, so they toggle nothing real.
    FillAdrField(ENr1_OnlineFill + e, g != nullptr ? &g->Entries[e].Active : &NoGraph.Entries[e].Active);
    UpdateFunctionList(e, true);
    UpdateFunctionList(e, false);
    Redraw(ENr1_OnlineFill + e);
    Redraw(EnX0_OnlineFill + e);
    Redraw(EnY0_OnlineFill + e);
  }
  UpdateAnkerList();
  Redraw(CursorAnker_OnlineFill);
}

void SetEntryProperties_OnlineProcs() {
  // EMore0 + e is the properties button of entry e.
  const int32_t e = EntryOf(GetActiveItem_ModDialog(D()), EMore0_OnlineFill);
  GraphRecord* g = ActiveGraph();
  if (e < 0 || g == nullptr) return;
  SetEntryProperties_OnlineEntries(g->Entries[e]);
  RedrawActiveGraph_OnlineProcs();
}

// ---------------------------------------------------------------------------
// Scaling and the shared X axis.

void CopyXfixed_OnlineProcs() {
  if (!ScaleRecsAreValid()) return;
  DoCopyFixed(ActiveGraph()->XScaling);
  // The new fixed X limits also go to the graphs sharing the X axis. The Y version needs no such
  // step.
  SyncSharedX_OnlineProcs();
}

void CopyYfixed_OnlineProcs() {
  if (ScaleRecsAreValid()) DoCopyFixed(ActiveGraph()->YScaling);
}

void SetScalingProperties_OnlineProcs() {
  // The dialog position is updated before the Scale Properties dialog opens.
  UpdateWindowPosition_ModDialogUt(D());
  SetScaleProperties_OnlineScale();
}

void SetSharedX_OnlineProcs() {
  // The box value is stored only for an active graph shown in window 1 or 2. UpdateSharedX then
  // reads the stored flag back, so an unstored click reverts.
  if (ActiveGraph() != nullptr && GraphActive_OnlineGraphs(ActiveGraphIndex_OnlineBase)) {
    const int32_t w = OnlineRoot_OnlineBase->GraphWindow[ActiveGraphIndex_OnlineBase];
    if (w == 1 || w == 2) OnlineMethod_OnlineBase->SharedX[w - 1] = SharedXValue;
  }
  UpdateSharedX();
  SyncSharedX_OnlineProcs();
}

// Copies the active graph's X scaling and wrap into each other active graph of the same window. It
// does nothing while Operating() or while sharing is off.
void SyncSharedX_OnlineProcs() {
  if (Operating() || !SharedXValue) return;
  GraphRecord* g = ActiveGraph();
  const int32_t current = ActiveGraphIndex_OnlineBase;
  if (g == nullptr || !GraphActive_OnlineGraphs(current)) return;
  const uint8_t window = OnlineRoot_OnlineBase->GraphWindow[current];
  for (int32_t other = 0; other < GraphCount_OnlineBase; ++other) {
    if (other == current || OnlineRoot_OnlineBase->GraphWindow[other] != window) continue;
    if (GraphActive_OnlineGraphs(other)) CopyXScaling(*g, OnlineMethod_OnlineBase->Graphs[other]);
  }
}

void CheckDoFit_OnlineProcs() {
  FunctionRecord* f = OnlineFunction_OnlineBase;
  if (f == nullptr) return;
  // An exportable function with NoFit set moves its cursor source from the trace to the segment.
  if (IsExportable_ParametricPlot(f) && f->NoFit && f->CursorSource == CursorsOfTrace_OnlineBase) {
    f->CursorSource = CursorsOfSegment_OnlineBase;
    Redraw(Cursor_OnlineFill);
    Redraw(CursorSource_OnlineFill);
  }
}

// ---------------------------------------------------------------------------
// Binding.

void UpdateFunction_OnlineProcs(bool redraw) {
  // Without a current function nothing is rebound; ScrollFunction handles that case with
  // NoFunction.
  FunctionRecord* f = OnlineFunction_OnlineBase;
  if (f == nullptr) return;
  BindFunctionItems(*f);
  ShowGraphRows();
  GraphRecord* g = ActiveGraph();
  // An out-of-range graph index is reported and leaves the graph items as they were.
  if (ActiveGraphIndex_OnlineBase < 0 || ActiveGraphIndex_OnlineBase >= GraphCount_OnlineBase) {
    WriteAlertLine_TermIO("Graph Index out of range.");
  } else if (g != nullptr) {
    BindGraphItems(*g);
    UpdateWave_OnlineProcs();
  }
  // Redrawing the items is only needed when redraw is true.
  ActivateFunctionKind_OnlineFill(redraw);
  if (!redraw) return;
  UpdateWave_OnlineProcs();
  for (int32_t item : {Overlay_OnlineFill, OvrlSwp_OnlineFill, Wrap_OnlineFill, XScale_OnlineFill, XMin_OnlineFill,
                       XMax_OnlineFill, YScale_OnlineFill, YMin_OnlineFill, YMax_OnlineFill})
    Redraw(item);
  UpdateFunctionPool_OnlineProcs();
}
