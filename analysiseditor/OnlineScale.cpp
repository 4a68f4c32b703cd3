/*
 * Builds the "Scale Properties" dialog in code on a row grid. Every value item is bound to the
 * copy V rather than to the graph itself. SetScaleProperties_OnlineScale records the method and
 * graph number, sets which boxes apply, and loads the graph's scaling into V. Done writes V back
 * only while that method is still in the pool, then re-expands and rescales the graph; Cancel and
 * closing the window drop the edits. InitModule_OnlineScale must run before the first use, and
 * InitDialog_OnlineScale before items are looked up.
 */
#include "analysiseditor/OnlineScale.h"

#include <cstring>

#include "analysis/OnlineBase.h"
#include "analysis/OnlineGraphs.h"
#include "analysis/ParametricPlot.h"
#include "analysiseditor/OnlineProcs.h"
#include "appenv/Alert.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

// The "Scale Properties" dialog: the axis details of one graph, a column for
// the X axis and one for the Y axis, and the graph's header, normalisation
// and sorting.

DialogRecord Dialog_OnlineScale;

namespace {

// Item lookups are bounded by this; the enumerators run from 1 to 44.
constexpr int32_t LastItem = 45;
// The literal numbers in CheckModification follow this order, so inserting an enumerator shifts
// them.
enum : int32_t {
  DoneItem = 1, CancelItem, Header, HeaderH, XMScAx, YMScAx, XUnit, YUnit, UnitH, XNice, YNice, NiceH, XLabel,
  YLabel, LabelH, Normalize, NormalizeH, Sort, SortH, XCentered, YCentered, CenteredH, XIncludeZero, YIncludeZero,
  IncludeZeroH, XZLine, YZLine, ZLineH, XLevel, YLevel, LevelH, XScType, YScType, ScTypeH, XTicNr, YTicNr, XTicDir,
  YTicDir, TicH, XGrid, XGridFac, YGrid, YGridFac, GridH
};

// Indexed 1..LastItem and handed to InitializeRecord_ModDialogUt.
DialogItemPtr ItemVector[LastItem + 1] = {};

// The values of one axis as the dialog holds them.
struct Axis {
  // unit is the inverse of the record's NoUnit.
  bool unit, zeroLine, nice, labels, centered, includeZero, grid;
  uint8_t level, type, ticDir;
  int16_t ticNr;
  double gridFactor;
};

// Edits stay here until Done. header holds 31 characters plus the terminator, matching its edit
// field.
struct Values {
  Axis x, y;
  char header[32];
  uint8_t normalize;
  bool sort;
} V{};

// The graph the dialog was opened for: its method (to see that it still
// exists) and its number.
MethodRecord* TheMethod = nullptr;
// -1 while no graph has been chosen.
int32_t TheGraphIndex = -1;

DialogRecord* D() { return &Dialog_OnlineScale; }
ConstStringRef Ref(const char* text) { return ConstStringRef(text, int32_t(std::strlen(text))); }

DialogItem* Item(int32_t item) {
  // Returns null outside 1..LastItem, before the items exist, and for slots of kind
  // NotKnown_ItemKind.
  if (item < 1 || item > LastItem || D()->items == nullptr) return nullptr;
  DialogItem* it = ItemVector[item];
  return it != nullptr && it->kind != NotKnown_ItemKind ? it : nullptr;
}

void Redraw(int32_t item) {
  if (D()->isOpen && Item(item) != nullptr) UpdateItem_ModDialog(D(), item);
}

// The method pointer is only trusted while it is still one of the pool's entries, numbered
// 1..Entries_Tree.
GraphRecord* TheGraph() {
  if (TheMethod == nullptr || TheGraphIndex < 0 || TheGraphIndex >= GraphCount_OnlineBase) return nullptr;
  // A method deleted meanwhile is no longer among the pool's methods.
  OnlineRootRecord* root = OnlineRoot_OnlineBase;
  for (int32_t n = 1; n <= Entries_Tree(root); ++n)
    if (Get_Tree(root, n) == TheMethod) return &TheMethod->Graphs[TheGraphIndex];
  return nullptr;
}

constexpr int32_t LabelLeft = 6, XLeft = 100, YLeft = 190, ColumnWidth = 86;

// Rows are 15 apart starting at 6, so row 3 has its top at 51.
int32_t RowTop(int32_t row) { return 6 + 15 * row; }

void Fill(int32_t item, ItemKind kind, const char* name, const char* text, int32_t left, int32_t top, int32_t width,
          int32_t height = 14) {
  FillTextField_ModDialogUt(D(), item, kind, Ref(name), false, Ref(text), left, top + height, width, height);
  // Drag, list and edit items get justification 1.
  if (kind == Drag_ItemKind || kind == List_ItemKind || kind == EditText_ItemKind) Item(item)->justification = 1;
}

// A row of the grid: its label and one check box per axis.
void CheckRow(int32_t row, int32_t label, const char* labelName, const char* text, int32_t x, const char* xName,
              int32_t y, const char* yName) {
  Fill(label, Text_ItemKind, labelName, text, LabelLeft, RowTop(row), 92);
  // The boxes sit 34 into each 86-wide column: X at 134, Y at 224.
  Fill(x, CheckBox_ItemKind, xName, "", XLeft + 34, RowTop(row), 18);
  Fill(y, CheckBox_ItemKind, yName, "", YLeft + 34, RowTop(row), 18);
}

void FillDialog() {
  Fill(XMScAx, Text_ItemKind, "XMScAx", "X-axis", XLeft, RowTop(0), ColumnWidth);
  Fill(YMScAx, Text_ItemKind, "YMScAx", "Y-axis", YLeft, RowTop(0), ColumnWidth);
  Item(XMScAx)->justification = 1;
  Item(YMScAx)->justification = 1;
  CheckRow(1, UnitH, "UnitH", "Unit", XUnit, "XUnit", YUnit, "YUnit");
  CheckRow(2, ZLineH, "ZLineH", "Zero-line", XZLine, "XZLine", YZLine, "YZLine");
  Fill(LevelH, Text_ItemKind, "LevelH", "Position", LabelLeft, RowTop(3), 92);
  Fill(XLevel, List_ItemKind, "XLevel", "", XLeft, RowTop(3), ColumnWidth);
  Fill(YLevel, List_ItemKind, "YLevel", "", YLeft, RowTop(3), ColumnWidth);
  Fill(ScTypeH, Text_ItemKind, "ScTypeH", "Mode", LabelLeft, RowTop(4), 92);
  Fill(XScType, List_ItemKind, "XScType", "", XLeft, RowTop(4), ColumnWidth);
  Fill(YScType, List_ItemKind, "YScType", "", YLeft, RowTop(4), ColumnWidth);
  Fill(TicH, Text_ItemKind, "TicH", "Tics / Direction", LabelLeft, RowTop(5), 92);
  Fill(XTicNr, Drag_ItemKind, "XTicNr", "", XLeft, RowTop(5), 38);
  Fill(XTicDir, List_ItemKind, "XTicDir", "", XLeft + 40, RowTop(5), 46);
  Fill(YTicNr, Drag_ItemKind, "YTicNr", "", YLeft, RowTop(5), 38);
  Fill(YTicDir, List_ItemKind, "YTicDir", "", YLeft + 40, RowTop(5), 46);
  Fill(GridH, Text_ItemKind, "GridH", "Grid, Factor", LabelLeft, RowTop(6), 92);
  Fill(XGrid, CheckBox_ItemKind, "XGrid", "", XLeft, RowTop(6), 18);
  Fill(XGridFac, Drag_ItemKind, "XGridFac", "", XLeft + 20, RowTop(6), 66);
  Fill(YGrid, CheckBox_ItemKind, "YGrid", "", YLeft, RowTop(6), 18);
  Fill(YGridFac, Drag_ItemKind, "YGridFac", "", YLeft + 20, RowTop(6), 66);
  CheckRow(7, IncludeZeroH, "IncludeZeroH", "Include Zero", XIncludeZero, "XIncludeZero", YIncludeZero,
           "YIncludeZero");
  CheckRow(8, NiceH, "NiceH", "Nice Values", XNice, "XNice", YNice, "YNice");
  CheckRow(9, CenteredH, "CenteredH", "Centered", XCentered, "XCentered", YCentered, "YCentered");
  CheckRow(10, LabelH, "LabelH", "Labels", XLabel, "XLabel", YLabel, "YLabel");
  // The extra 4, 6 and 8 open gaps below the grid for the header, normalisation and sort rows.
  Fill(HeaderH, Text_ItemKind, "HeaderH", "Header", LabelLeft, RowTop(11) + 4, 92);
  Fill(Header, EditText_ItemKind, "Header", "", XLeft, RowTop(11) + 4, 176);
  Fill(NormalizeH, Text_ItemKind, "NormalizeH", "Normalize", LabelLeft, RowTop(12) + 6, 92);
  Fill(Normalize, List_ItemKind, "Normalize", "", XLeft, RowTop(12) + 6, 176);
  Fill(SortH, Text_ItemKind, "SortH", "Sort", LabelLeft, RowTop(13) + 8, 92);
  Fill(Sort, CheckBox_ItemKind, "Sort", "", XLeft, RowTop(13) + 8, 18);
  // The buttons share a row at 242 in the 272-high window.
  Fill(CancelItem, Button_ItemKind, "Cancel", "Cancel", 110, 242, 76, 20);
  Fill(DoneItem, Button_ItemKind, "Done", "Done", 196, 242, 76, 20);
  SetColors_DialogUt(D(), NoProc_ModDialogUt);
}

void List(int32_t item, std::initializer_list<const char*> entries) {
  CreateMenuList_ModDialogUt(D(), item, "");
  for (const char* e : entries) AddListItem_ModDialogUt(D(), item, Ref(e));
}

void CreateLists() {
  // The X axis is placed at a Y position and the Y axis at an X position. The chosen row is stored
  // through V.x.level or V.y.level.
  List(XLevel, {"Y-min", "Y-zero", "Y-max"});
  List(YLevel, {"X-min", "X-zero", "X-max"});
  for (int32_t item : {XScType, YScType}) List(item, {"linear", "log", "inverse", "sqrt", "square"});
  List(XTicDir, {"up", "down", "both"});
  List(YTicDir, {"left", "right", "both"});
  List(Normalize, {"None", "y' = y / max", "y' = ( y - min ) / ( max - min )"});
}

// Hiding also disables, so a hidden item cannot be used.
void Show(int32_t item, bool show) {
  if (DialogItem* it = Item(item)) {
    it->isVisibleItem = show;
    it->isEnabled = show;
  }
}

void Enable(int32_t item, bool enable) {
  if (DialogItem* it = Item(item)) it->isEnabled = enable;
}

void ToDialog(const ScalingRecord& s, Axis& a) {
  a.unit = !s.NoUnit;
  a.zeroLine = s.ZeroLine;
  a.nice = s.Nice;
  a.labels = s.Labels;
  a.centered = s.Centered;
  a.includeZero = s.IncludeZero;
  a.grid = s.Grid;
  a.level = s.Level;
  a.type = s.AxisType;
  a.ticDir = s.TicDir;
  a.ticNr = s.TicNr;
  a.gridFactor = s.GridFactor;
}

// NoUnit, ScaleMode and the limits are left alone. HandleDone sets NoUnit itself, because the Y
// unit depends on the normalisation.
void FromDialog(const Axis& a, ScalingRecord& s) {
  s.GridFactor = a.gridFactor;
  s.TicNr = a.ticNr;
  s.TicDir = a.ticDir;
  s.Level = a.level;
  s.AxisType = a.type;
  s.Nice = a.nice;
  s.Labels = a.labels;
  s.Centered = a.centered;
  s.ZeroLine = a.zeroLine;
  s.Grid = a.grid;
  s.IncludeZero = a.includeZero;
}

// Whether or not the graph still exists, the dialog is hidden and marked done.
void HandleDone() {
  D()->isDone = true;
  D()->isCancelled = false;
  // Only into the graph the dialog was opened for, while it exists.
  if (GraphRecord* g = TheGraph()) {
    FromDialog(V.x, g->XScaling);
    FromDialog(V.y, g->YScaling);
    g->XScaling.NoUnit = !V.x.unit;
    // With the Y unit checked and normalisation "y' = y / max", NoUnit becomes true.
    g->YScaling.NoUnit = !(V.y.unit && V.normalize == NormalizeNone_OnlineBase);
    g->Normalize = V.normalize;
    g->Sort = V.sort;
    Assign_Strings(StringRef(g->Header), ConstStringRef(V.header));
    // Clearing Expanded makes Expand_OnlineProcs rebuild the method with the new scaling.
    TheMethod->Expanded = false;
    SyncSharedX_OnlineProcs();
    SetGraphScale_OnlineGraphs(TheGraphIndex);
    Expand_OnlineProcs();
  }
  Hide_ModDialog(D());
}

void HandleCancel() {
  D()->isDone = true;
  D()->isCancelled = true;
  Hide_ModDialog(D());
}

// Closing the window counts as Cancel.
bool CloseProc(int32_t) {
  HandleCancel();
  return true;
}

void HandleNormalize() {
  // Selection mode 1 is ignored. With "None" the Y unit box is shown again; otherwise it is erased
  // (only while the dialog is visible) and hidden.
  if (GetSelectionMode_ModDialog() == 1) return;
  if (V.normalize == NormalizeNone_OnlineBase) {
    Show(YUnit, true);
    Redraw(YUnit);
  } else {
    if (DialogItem* it = Item(YUnit); it != nullptr && D()->isVisible) HideItem_ModDialog(D(), YUnit);
    Show(YUnit, false);
  }
}

bool CheckModification(int32_t item) {
  // Returns true for items that are not executable, visible or enabled, and for a value item while
  // the analysis is read-only. Otherwise it returns false, after marking the analysis modified for
  // a value item.
  if (!IsExecutable(D(), item) || !IsVisible_ModDialog(D(), item) || !IsEnabled(D(), item)) return true;
  switch (item) {
    case 3: case 5: case 6: case 7: case 8: case 10: case 11: case 13: case 14: case 20: case 21: case 23: case 24:
    case 26: case 27: case 29: case 30: case 32: case 33: case 35: case 36: case 37: case 38: case 40: case 41:
    case 42: case 43:
      if (State_StimBase.OnlineReadOnly) {
        WriteAlertLine_TermIO("Cannot modify read-only analysis.");
        return true;
      }
      State_StimBase.OnlineModified = true;
      return false;
    default: return false;
  }
}

bool BroadcastCall(int32_t code) {
  // Code 2 reapplies colours, 3 the font and 1 only refreshes. Other codes return at once.
  switch (code) {
    case 2: SetColors_DialogUt(D(), NoProc_ModDialogUt); break;
    case 3: SetFont_DialogUt(D(), NoProc_ModDialogUt); break;
    case 1: break;
    default: return true;
  }
  if (D()->isOpen) Update_ModDialog(D());
  return true;
}

void Bind(int32_t item, void* address, NoProc_Type action = NoProc_ModDialogUt) {
  FillProcField_ModDialogUt(D(), item, address, action, NoProc_ModDialogUt);
}

void FillProcs() {
  Bind(DoneItem, nullptr, HandleDone);
  Bind(CancelItem, nullptr, HandleCancel);
  // Label items are bound with no address.
  for (int32_t item : {HeaderH, XMScAx, YMScAx, UnitH, NiceH, LabelH, NormalizeH, SortH, CenteredH, IncludeZeroH,
                       ZLineH, LevelH, ScTypeH, TicH, GridH})
    Bind(item, nullptr);
  FillEdittextField_ModDialogUt(D(), Header, V.header, 31);
  Bind(XUnit, &V.x.unit);
  Bind(YUnit, &V.y.unit);
  Bind(XNice, &V.x.nice);
  Bind(YNice, &V.y.nice);
  Bind(XLabel, &V.x.labels);
  Bind(YLabel, &V.y.labels);
  Bind(XCentered, &V.x.centered);
  Bind(YCentered, &V.y.centered);
  Bind(XIncludeZero, &V.x.includeZero);
  Bind(YIncludeZero, &V.y.includeZero);
  Bind(XZLine, &V.x.zeroLine);
  Bind(YZLine, &V.y.zeroLine);
  Bind(XLevel, &V.x.level);
  Bind(YLevel, &V.y.level);
  Bind(XScType, &V.x.type);
  Bind(YScType, &V.y.type);
  Bind(XTicNr, &V.x.ticNr);
  Bind(YTicNr, &V.y.ticNr);
  Bind(XTicDir, &V.x.ticDir);
  Bind(YTicDir, &V.y.ticDir);
  Bind(XGrid, &V.x.grid);
  Bind(YGrid, &V.y.grid);
  Bind(XGridFac, &V.x.gridFactor);
  Bind(YGridFac, &V.y.gridFactor);
  Bind(Normalize, &V.normalize, HandleNormalize);
  Bind(Sort, &V.sort);
  // Tic counts are edited as 16-bit integers and grid factors as long reals.
  for (int32_t item : {XTicNr, YTicNr})
    FillDragField_ModDialogUt(D(), item, "", 0, Int16Value, 5, 0, 1.0, 2.0, 100.0, 1.0, false, 0);
  for (int32_t item : {XGridFac, YGridFac})
    FillDragField_ModDialogUt(D(), item, "", 3, LongRealValue, 9, 6, 0.0, 0.01, 100.0, 1.0, true, 0);
  // Return presses Done and Escape presses Cancel.
  SetCommandKey_ModDialogUt(D(), DoneItem, 2, char(13), 0, true, true);
  SetCommandKey_ModDialogUt(D(), CancelItem, 2, char(27), 0, true, true);
  // The dialog's other procedures are kept; only the check, close and broadcast procedures are
  // replaced.
  SetProcs_ModDialog(D(), CheckModification, D()->resizeProc, D()->activateProc, D()->deactivateProc,
                     D()->beforeFilter, D()->refusedFilter, D()->afterFilter, D()->drawProc, CloseProc, BroadcastCall,
                     D()->executeGuard);
}

// Centring goes with automatic scaling, nice values with fixed scaling.
void ShowAxisBoxes(ScalingRecord& s, int32_t centered, int32_t nice, int32_t includeZero) {
  // This writes into the graph's record before the dialog opens, even if it is later cancelled.
  // Automatic scaling clears Centered and shows only Nice and Include Zero. Fixed scaling clears
  // Nice and shows only Centered.
  const bool automatic = s.ScaleMode != Fixed_OnlineBase;
  if (automatic) {
    s.Centered = false;
  } else {
    s.Nice = false;
  }
  Show(centered, !automatic);
  Show(nice, automatic);
  Show(includeZero, automatic);
}

bool Shown(int32_t item) {
  const DialogItem* it = Item(item);
  return it != nullptr && it->isVisibleItem;
}

}  // namespace

bool InitDialog_OnlineScale() {
  // While the dialog is open it is reused as it is. Otherwise the record and items are built
  // afresh, and a failure alerts and returns false.
  if (D()->isOpen) return true;
  const ConfigurationRecord& c = Settings_Setup;
  if (!InitializeRecord_ModDialogUt(D(), ItemVector, false, false, "Scale Properties", "OnlineScale", c.DialogFont,
                                    c.DialogFontSize, LastItem, 60, 332, 280, 272, 0) ||
      !Initialize_ModDialog(D(), 2, FillDialog, CreateLists, true, false, false, false, true, "")) {
    OK_Alert("OnlineScale: setup failed");
    return false;
  }
  FillProcs();
  StoreAndAlert_ModDialog(D(), "OnlineScale");
  return true;
}

void SetScaleProperties_OnlineScale() {
  MethodRecord* m = OnlineMethod_OnlineBase;
  const int32_t g = ActiveGraphIndex_OnlineBase;
  // Nothing happens without a method or with the active graph out of range.
  if (m == nullptr || g < 0 || g >= GraphCount_OnlineBase) return;
  TheMethod = m;
  TheGraphIndex = g;
  if (!InitDialog_OnlineScale()) return;
  GraphRecord& graph = m->Graphs[g];
  ShowAxisBoxes(graph.XScaling, XCentered, XNice, XIncludeZero);
  ShowAxisBoxes(graph.YScaling, YCentered, YNice, YIncludeZero);
  // A row label is enabled only while one of its boxes is shown.
  Enable(CenteredH, Shown(XCentered) || Shown(YCentered));
  Enable(NiceH, Shown(XNice) || Shown(YNice));
  Enable(IncludeZeroH, Shown(XIncludeZero) || Shown(YIncludeZero));
  const bool parametric = IsParametric_ParametricPlot(graph);
  // Parametric graphs keep their axis type; CheckEntry forces it to linear.
  Enable(XScType, !parametric);
  Enable(YScType, !parametric);
  // Loaded after ShowAxisBoxes, so V already has the cleared Centered or Nice flag.
  ToDialog(graph.XScaling, V.x);
  ToDialog(graph.YScaling, V.y);
  V.normalize = graph.Normalize;
  V.sort = graph.Sort;
  Assign_Strings(StringRef(V.header), ConstStringRef(graph.Header));
  Show(YUnit, true);
  // Unlike HandleNormalize, this only disables the Y unit box under normalisation and keeps it
  // visible.
  Enable(YUnit, V.normalize == NormalizeNone_OnlineBase);
  if (!BringToFront_ModDialog(D())) {
    OK_Alert("OnlineGraph: BringToFront failed");
    return;
  }
  Update_ModDialog(D());
}

void Shutdown_OnlineScale() { Shutdown_ModDialog(D()); }

void InitModule_OnlineScale() {
  // Also forgets the graph the dialog was opened for.
  ClearRecord_ModDialogUt(D());
  TheMethod = nullptr;
  TheGraphIndex = -1;
}
