/*
 * Decides, from the kind of the function shown in the Analysis dialog, which of its function items
 * are visible, which are enabled and how some are labelled, then applies that to the dialog.
 * RulesOf turns a FunctionRecord into a Rules record. ActivateFunctionKind_OnlineFill adjusts that
 * record by the function's cursor settings, clamps the operands some kinds use as counts, and
 * pushes each flag to its items through Show, EnableItem_OnlineFill and the ModDialogUt list
 * calls. Redrawing is shared state: ActivateFunctionKind_OnlineFill sets it before its Show calls,
 * so that Show can erase items it hides while the window is being drawn.
 */
#include <array>
#include <cstring>

#include "analysis/OnlineFill.h"
#include "analysis/OnlineFillInternal.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogUt.h"
#include "storage/Tree.h"

// Which function items of the Analysis dialog the current function's kind
// shows, enables and relabels.

using namespace onlinefill;

namespace {

// What the kind asks of the function items.
struct Rules {
  bool output = false;        // "TargetVal", "Notebook"
  bool yTrace = false;        // "YTrace", "YTraceH"
  bool cursorButton = false;  // "Cursor" enabled
  bool bounds = false;        // "LBound", "RBound" enabled
  // Only enables "XOffs"; kinds 4, 5, 6, 26 and 54 are the only ones that set it.
  bool xOffs = false;
  // Enables "YOffs"; ActivateFunctionKind_OnlineFill still disables it when the cursor button is
  // on and the cursors come from the trace.
  bool yOffs = false;
  bool anchor = false;        // "CursorAnker", "CursorAnkerH"
  bool baseline = false;
  bool autoBounds = false;    // the baseline list's "Auto Bounds"
  const char* doFit = nullptr;  // "Fit", "Ramps only" or hidden
  bool xTraceAmpl = false;
  bool xTraceScale = false;
  const char* avgPoints = nullptr;  // "Average Points", "Histogram Bins" or hidden
  bool searchDir = false;
  const char* sourceVal = nullptr;  // the first entry of "SourceVal", or hidden
  // Shows "Constant"; DefineConstant first sets the field up as a threshold or as a free value.
  bool constant = false;
  bool threshold = false;     // "Constant" as a threshold in percent
  bool leftOp = false;
  bool rightOp = false;
  bool operation = false;     // "OperationH"
  bool equation = false;      // "ParseEdit", "ParseText", "ParseTextH"
};

// Enables the cursor button and both bounds; the bounds are disabled again when the function's
// CursorCopy is non-zero.
void Cursors(Rules& r) { r.cursorButton = r.bounds = true; }

// Kinds 10 and 12, on which several measurements build.
void MeasureRules(Rules& r) {
  r.yTrace = r.output = r.yOffs = r.anchor = true;
  Cursors(r);
}

// Every flag starts false and every label NIL, and each kind group turns on only what it needs; a
// kind missing from the cases gets the trace and output items alone.
Rules RulesOf(const FunctionRecord& f) {
  Rules r;
  const uint8_t k = f.Kind;
  switch (k) {
    case 0: case 1: case 2: case 3: case 19: case 20: case 24: case 52: case 60: case 61: case 64:
      r.output = true;
      break;
    case 4: case 5: case 6: case 26: case 54:
      r.yTrace = r.output = r.cursorButton = r.xOffs = true;
      break;
    case 7: case 8: case 9: case 14: case 75: case 76: case 53: case 103: case 104:
      MeasureRules(r);
      r.baseline = r.autoBounds = true;
      // With the baseline set to auto bounds, the "Fit" check box stays hidden.
      if (f.Baseline != AutoBounds_OnlineBase) r.doFit = "Fit";
      // Kinds 53, 103 and 104 read a second trace, so they also show its amplitude choice.
      r.xTraceAmpl = k == 53 || k == 103 || k == 104;
      break;
    case 10: case 12:
      MeasureRules(r);
      break;
    case 11: case 15: case 16:
      MeasureRules(r);
      r.baseline = true;
      break;
    case 13: case 102: case 105:
      MeasureRules(r);
      r.xTraceScale = true;
      break;
    case 66:
      MeasureRules(r);
      r.xTraceAmpl = true;
      r.avgPoints = "Average Points";
      break;
    case 77: case 79: case 99:
      MeasureRules(r);
      r.searchDir = true;
      r.avgPoints = "Average Points";
      r.sourceVal = "Use Given Value";
      // "Constant" is shown only while SourceValue is 0 or below; kinds 28 and 98 follow the same
      // rule.
      r.constant = f.SourceValue <= 0;
      r.xTraceAmpl = k == 79;
      break;
    case 84:
      r.yTrace = r.output = r.yOffs = true;
      break;
    case 85: case 86: case 87: case 88:
      r.yTrace = r.output = r.yOffs = true;
      Cursors(r);
      break;
    case 89: case 90: case 91: case 92: case 93: case 94: case 95:
      r.yTrace = r.output = r.yOffs = true;
      Cursors(r);
      r.constant = r.threshold = r.operation = true;
      break;
    case 25: case 39: case 40: case 41: case 42: case 43: case 44: case 45: case 46: case 47: case 70: case 78:
      r.yTrace = true;
      Cursors(r);
      // Cursors taken from the stimulus segment add the Y offset and offer "Ramps only" in place
      // of "Fit".
      if (f.CursorSource == CursorsOfSegment_OnlineBase) {
        r.yOffs = true;
        r.doFit = "Ramps only";
      }
      r.equation = k == 78;
      break;
    case 27:
      r.output = r.equation = true;
      break;
    case 28:
      r.output = true;
      r.sourceVal = "Use Constant Value";
      r.constant = f.SourceValue <= 0;
      break;
    case 98:
      r.yTrace = r.output = true;
      r.sourceVal = "Use Given Value";
      r.constant = f.SourceValue <= 0;
      break;
    case 29: case 30: case 31: case 32: case 65:
      r.output = r.leftOp = r.rightOp = r.operation = true;
      break;
    case 33: case 34: case 35: case 36: case 37: case 38: case 73: case 74:
      r.output = r.rightOp = r.operation = true;
      break;
    case 100: case 101:
      r.yTrace = r.output = r.leftOp = r.operation = true;
      break;
    case 48: case 49:
      r.yTrace = true;
      break;
    case 50:
      r.yTrace = r.yOffs = true;
      Cursors(r);
      break;
    case 51:
      r.avgPoints = "Histogram Bins";
      break;
    default:  // the parameters of the trace and the scanner, and kind 69
      r.yTrace = r.output = true;
      break;
  }
  return r;
}

// Set by each ActivateFunctionKind_OnlineFill call and left as it was set; only Show reads it.
bool Redrawing = false;

// An item that disappears while the window is drawn is painted over first.
void Show(int32_t item, bool show) {
  const DialogItem* it = Item(item);
  // Erasing is needed only when a visible item is hidden during a redraw; every other case just
  // changes the item's flags.
  if (Redrawing && !show && it != nullptr && it->isVisibleItem) EraseItem_OnlineFill(item);
  HideShow_OnlineFill(item, show);
}

// The length comes from strlen, so text must end in a NUL.
void SetItemText(int32_t item, const char* text) { SetText(item, ConstStringRef(text, int32_t(std::strlen(text)))); }

// The "Constant" field as a threshold in percent, or as a free value.
void DefineConstant(bool threshold) {
  DialogRecord* d = Dialog();
  if (threshold) {
    FillDragField_ModDialogUt(d, Constant_OnlineFill, " %", 1, LongRealValue, 7, 1, 0.001, 0.01, 0.99, 100.0, false,
                              0);
  } else {
    FillDragField_ModDialogUt(d, Constant_OnlineFill, "", 3, LongRealValue, 9, 6, 0.0, -9.999999999999995E31,
                              9.999999999999995E31, 1.0, true, 0);
  }
}

}  // namespace

// The kinds whose cursors can come from a source other than the trace itself; NIL gives false.
// Example: kind 84 is not listed, though kinds 85 to 95 are.
bool CursorSourceVisible_OnlineFill(const FunctionRecord* f) {
  if (f == nullptr) return false;
  const uint8_t k = f->Kind;
  return (k >= 7 && k <= 16) || k == 25 || (k >= 39 && k <= 47) || k == 50 || k == 53 || k == 66 || k == 70 ||
         (k >= 75 && k <= 79) || (k >= 85 && k <= 95) || k == 99 || (k >= 102 && k <= 105);
}

// Visibility and the enabled state move together, so an item shown here also ends up enabled;
// ActivateFunctionKind_OnlineFill uses EnableItem_OnlineFill only for items it never hides.
void HideShow_OnlineFill(int32_t item, bool show) {
  if (DialogItem* it = Item(item)) {
    it->isVisibleItem = show;
    it->isEnabled = show;
  }
}

void EnableItem_OnlineFill(int32_t item, bool enable) {
  if (DialogItem* it = Item(item)) it->isEnabled = enable;
}

// Paints the item's frame in the colour of the background behind it, so a hidden item leaves
// nothing on screen. Nothing happens while the dialog is closed or invisible, or when the item is
// already hidden.
void EraseItem_OnlineFill(int32_t item) {
  DialogRecord* d = Dialog();
  const DialogItem* it = Item(item);
  if (!IsOpen() || !d->isVisible || it == nullptr || !it->isVisibleItem) return;
  // The innermost box that holds the item gives the colour.
  RGBColor colour = d->items[0]->backColor;
  // Zero means no box has been found yet: the first box that holds the item is taken, and after
  // that only a smaller one replaces it.
  int32_t area = 0;
  for (int32_t box : {FInputH_OnlineFill, FOptionsH_OnlineFill, FOutputH_OnlineFill, FCursorH_OnlineFill,
                      GraphWinBack_OnlineFill, AxisBack_OnlineFill, EntriesBack_OnlineFill, FuncBack_OnlineFill,
                      GraphsBack_OnlineFill, OABack_OnlineFill}) {
    const DialogItem* b = Item(box);
    // A box never gives the colour for itself, and hidden boxes are passed over.
    if (b == nullptr || box == item || !b->isVisibleItem) continue;
    const GfxRect& r = b->frame;
    const GfxRect& f = it->frame;
    // The item's frame must lie wholly inside the box, with equal edges allowed.
    if (f.left < r.left || f.right > r.right || f.top < r.top || f.bottom > r.bottom) continue;
    const int32_t size = (r.right - r.left) * (r.bottom - r.top);
    if (area == 0 || size < area) {
      area = size;
      colour = b->backColor;
    }
  }
  PaintItem_ModDialog(d, item, colour);
}

// For kinds 66, 77, 79 and 99, LeftOperand is the number of points to average, kept odd between 3
// and 251. A value of 0 or less becomes 3, 252 or more becomes 251, and an even count rises by
// one, so 8 becomes 9.
void MakeAvgPointsOdd_OnlineFill() {
  FunctionRecord* f = OnlineFunction_OnlineBase;
  if (f == nullptr) return;
  if (f->Kind != 66 && f->Kind != 77 && f->Kind != 79 && f->Kind != 99) return;
  int16_t& n = f->LeftOperand;
  if (n <= 0) {
    n = 3;
  } else if (n >= 252) {
    n = 251;
  } else if (n % 2 == 0) {
    ++n;
  }
}

void ActivateFunctionKind_OnlineFill(bool redraw) {
  FunctionRecord* f = OnlineFunction_OnlineBase;
  // Nothing changes while the dialog is closed, while no function is active, or while the
  // selection mode is 1.
  if (!IsOpen() || f == nullptr || GetSelectionMode_ModDialog() == 1) return;
  ActiveFunctionIndex_OnlineBase = GetEntry_Tree(f);
  if (f->Kind != 69) {
    const FunctionKind_OnlineFill kind = Kind_OnlineFill(f->Kind);
    SetItemText(Type_OnlineFill, kind.TypeLabel);
    // Threshold kinds 89 to 95 label the operation "Threshold"; kind 69 keeps the texts it already
    // has.
    SetItemText(OperationH_OnlineFill, f->Kind >= 89 && f->Kind <= 95 ? "Threshold" : kind.TypeLabel);
  }
  FunctionName_OnlineFill(*f);

  Redrawing = redraw;
  Rules r = RulesOf(*f);
  bool cursorSource = CursorSourceVisible_OnlineFill(f);
  bool yOffsEnabled = r.yOffs;
  bool boundsEnabled = r.bounds;
  // Cursors taken from the trace leave no Y offset to set.
  if (r.cursorButton && f->CursorSource == CursorsOfTrace_OnlineBase) yOffsEnabled = false;
  // A copied cursor fixes the bounds, so the bounds are disabled and the anchor items are hidden.
  if (f->CursorCopy != 0) {
    boundsEnabled = false;
    r.anchor = false;
  }
  // Kind 51 keeps its histogram bins in LeftOperand: 0 becomes 128, and 2000 becomes 1024.
  if (f->Kind == 51) {
    if (f->LeftOperand <= 1) f->LeftOperand = 128;
    else if (f->LeftOperand > 1024) f->LeftOperand = 1024;
  }
  MakeAvgPointsOdd_OnlineFill();

  Show(YTrace_OnlineFill, r.yTrace);
  Show(YTraceH_OnlineFill, r.yTrace);
  Show(TargetVal_OnlineFill, r.output);
  Show(Notebook_OnlineFill, r.output);
  EnableItem_OnlineFill(Cursor_OnlineFill, r.cursorButton);
  EnableItem_OnlineFill(LBound_OnlineFill, boundsEnabled);
  EnableItem_OnlineFill(RBound_OnlineFill, boundsEnabled);
  EnableItem_OnlineFill(XOffs_OnlineFill, r.xOffs);
  EnableItem_OnlineFill(YOffs_OnlineFill, yOffsEnabled);
  Show(CursorSource_OnlineFill, cursorSource);
  Show(CursorAnker_OnlineFill, r.anchor);
  Show(CursorAnkerH_OnlineFill, r.anchor);
  // While "Constant" is hidden, its definition is left as it was.
  if (r.constant) DefineConstant(r.threshold);
  Show(Constant_OnlineFill, r.constant);
  if (r.sourceVal != nullptr) {
    // Entry 1 of the "SourceVal" list takes the kind's wording before the list is shown.
    ChangeListText_ModDialogUt(Dialog(), SourceVal_OnlineFill, 1,
                               ConstStringRef(r.sourceVal, int32_t(std::strlen(r.sourceVal))));
  }
  Show(SourceVal_OnlineFill, r.sourceVal != nullptr);
  Show(LeftOp_OnlineFill, r.leftOp);
  Show(RightOp_OnlineFill, r.rightOp);
  Show(OperationH_OnlineFill, r.operation);
  if (DialogItem* fit = Item(DoFit_OnlineFill)) {
    // The label and the check box's off value are set only when the kind offers the box; "Ramps
    // only" gets off value 0.
    if (r.doFit != nullptr) {
      SetItemText(DoFit_OnlineFill, r.doFit);
      // "Fit" is crossed while the refinement is on, that is while NoFit is clear.
      fit->specific.check.offValue = r.doFit[0] == 'F' ? 1 : 0;
    }
  }
  Show(DoFit_OnlineFill, r.doFit != nullptr);
  Show(Baseline_OnlineFill, r.baseline);
  // Entry 3 of the Baseline list, Auto Bounds, is enabled only for extremum kinds whose rules ask
  // for it.
  EnableItemInList_ModDialogUt(Dialog(), Baseline_OnlineFill, 3, r.autoBounds && IsExtremumKind(f->Kind));
  Show(SearchDir_OnlineFill, r.searchDir);
  if (r.avgPoints != nullptr) SetItemText(AvgPointsH_OnlineFill, r.avgPoints);
  Show(AvgPoints_OnlineFill, r.avgPoints != nullptr);
  Show(AvgPointsH_OnlineFill, r.avgPoints != nullptr);
  Show(XTraceAmpl_OnlineFill, r.xTraceAmpl);
  Show(XTraceScale_OnlineFill, r.xTraceScale);
  Show(XTraceH_OnlineFill, r.xTraceAmpl || r.xTraceScale);
  Show(ParseEdit_OnlineFill, r.equation);
  Show(ParseText_OnlineFill, r.equation);
  Show(ParseTextH_OnlineFill, r.equation);

  if (redraw) {
    Hook_UpdateFunctionPool_OnlineProcs();
    // Redraws every item number from FCursorH_OnlineFill down to Cursor_OnlineFill, after the
    // function pool hook has run.
    for (int32_t item = FCursorH_OnlineFill; item >= Cursor_OnlineFill; --item) Redraw(item);
  }
}

// Always redraws, so items hidden by the new kind are erased first.
void UpdateFunctionKind_OnlineFill() { ActivateFunctionKind_OnlineFill(true); }
