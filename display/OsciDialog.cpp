/*
 * Runs the oscilloscope dialog: it builds and lays out its items, binds each item to a value and
 * to action and update routines, and keeps the drawing area, cursor modes and Y/X scaling in step
 * with the shared configuration and program state. Item edits land in the scratch values in V. The
 * Store/Set routines copy them into per-slot arrays of the configuration, spread them over all
 * channels when several are shown, and redraw the last data. The Update routines fill V from the
 * configuration, choosing fixed, automatic or display scaling. Lower layers reach the dialog only
 * through the Hook_ pointers that InitModule_OsciDialog installs, so it must run before them, and
 * Initialize_OsciDialog must run before any item routine does work.
 */
#include "display/OsciDialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "acquisition/Continuous.h"
#include "amplifier/Amplifier.h"
#include "acquisition/TraceBuffer.h"
#include "appenv/Alert.h"
#include "appenv/FastGraph.h"
#include "datafiles/TreeProcs.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "display/CursorUt.h"
#include "display/Display.h"
#include "display/OsciDialogInternal.h"
#include "display/OsciProcs.h"
#include "runtime/Decode.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

DialogRecord Dialog_OsciDialog;
// Indexed by item number from 0 to LastItem_OsciDialog; entry 0 is the dialog's own window item,
// whose frame gives the dialog size and whose text holds the title.
DialogItemPtr ItemVector_OsciBase[LastItem_OsciDialog + 1] = {};
// Trace number from 1 to 36 chosen in the trace list; 33 to 36 are the entries checked against
// TBufScale.
int32_t SelectedTrace_OsciDialog = 1;

namespace {

bool NoFunction() { return false; }
void NoCopy() {}

}  // namespace

// Both hooks are defaults until another module replaces them: with the default, no analysis
// function counts as selected, so every cursor mode is refused.
bool (*Hook_FunctionSelected_OnlineBase)() = NoFunction;
void (*Hook_CopyCursors_OnlineDialog)() = NoCopy;

namespace osci {

// Scratch values that the dialog items are bound to; they hold a copy of configuration values only
// between an Update routine and the matching Store or Set routine.
OsciValues V;

ConfigurationRecord& C() { return Settings_Setup; }
ProgramState& S() { return State_StimBase; }
DialogRecord* D() { return &Dialog_OsciDialog; }
// Yields null while the dialog is closed or the item number is out of range, so callers can use it
// as a guard before touching an item.
DialogItem* Item(int32_t item) {
  return D()->isOpen && item >= 0 && item <= LastItem_OsciDialog ? ItemVector_OsciBase[item] : nullptr;
}
void Redraw(int32_t item) {
  if (Item(item) != nullptr) UpdateItem_ModDialog(D(), item);
}

// Precondition: item must be a valid index whose entry exists, since the vector is indexed without
// the checks that Item makes.
void SetItemText(int32_t item, const char* text) {
  char* target = ItemVector_OsciBase[item]->text;
  // Longer texts are cut to the item's capacity.
  std::snprintf(target, sizeof(DialogItem::text), "%s", text);
}

// True while any of the three cursor modes (online cursors, measure, scan) is on.
bool AnyMode() { return S().CursorOnline || S().CursorActive || S().CursorScan; }

}  // namespace osci

using namespace osci;

namespace {

// ---------------------------------------------------------------------------
// Freeze.

void DoUnfreeze(bool redraw) {
  // Does nothing when closed or already running, so calling it twice is harmless.
  if (!D()->isOpen || !V.frozen) return;
  V.frozen = false;
  Redraw(Freeze_OsciDialog_Item);
  // The display is erased before the optional redraw, so the frozen picture does not stay under
  // the new drawing.
  Erase_Display(true, true);
  if (redraw) DrawLast_OsciProcs();
}

// The flag is set to the opposite state before each call so that the shared routine does its full
// work: DoUnfreeze returns at once unless frozen is true, and Freeze_OsciDialog sets it again
// itself.
void ToggleFreeze() {
  if (V.frozen) {
    V.frozen = false;
    Freeze_OsciDialog();
  } else {
    V.frozen = true;
    Unfreeze_OsciDialog(true);
  }
}

// ---------------------------------------------------------------------------
// Y items.

bool ScaleItemsEnabled() {
  // Traces 33 to 36 map onto TBufScale[0..3]; when that entry is nonzero the scale items are
  // locked. For example trace 34 with TBufScale[1] = 2 gives false.
  const int32_t t = SelectedTrace_OsciDialog;
  return !(t >= 33 && t <= 36 && C().TBufScale[t - 33] != 0);
}

void StoreYValues() {
  // The target slot follows the same three-way choice as UpdateYScale and UpdateYOffset: fixed
  // min/max, then automatic gain/offset, then display gain/offset.
  const int32_t i = SelectedIndex_OsciDialog();
  if (C().FixedYScale) {
    C().FixedYmax[i] = V.yScale;
    C().FixedYmin[i] = V.yOffset;
  } else if (C().AutoYScaling) {
    C().AutoGain[i] = V.yScale;
    C().AutoOffset[i] = V.yOffset;
  } else {
    C().DispGain[i] = V.yScale;
    C().DispOffset[i] = V.yOffset;
  }
  // With several channels, slot 0 is the master, and this recomputes the per-channel slots from
  // it.
  HandleMultiChannels_OsciDialog();
}

void UpdateYScale() {
  const int32_t i = SelectedIndex_OsciDialog();
  V.yScale = C().FixedYScale ? C().FixedYmax[i] : C().AutoYScaling ? C().AutoGain[i] : C().DispGain[i];
}

void UpdateYOffset() {
  const int32_t i = SelectedIndex_OsciDialog();
  V.yOffset = C().FixedYScale ? C().FixedYmin[i] : C().AutoYScaling ? C().AutoOffset[i] : C().DispOffset[i];
}

void DoYScale() {
  StoreYValues();
  // A new scale changes the offset drag resolution in non-fixed mode, so the offset field is
  // reconfigured before drawing.
  SetYOffsetDrag_OsciDialog();
  DrawLast_OsciProcs();
}

void DoYOffset() {
  StoreYValues();
  DrawLast_OsciProcs();
}

// The command items: both values from the items, stepped, stored back.
void StepY(int32_t item, int32_t command) {
  if (!D()->isOpen) return;
  DialogItem* it = Item(item);
  if (it == nullptr || !it->isEnabled || !ScaleItemsEnabled()) return;
  D()->currentItem = int16_t(item);
  // The values are reloaded from the configuration first, so a step starts from the stored state
  // and not from a half-edited field.
  UpdateYScale();
  UpdateYOffset();
  double& hi = V.yScale;
  double& lo = V.yOffset;
  if (C().FixedYScale) {
    // In fixed mode hi and lo are Y-max and Y-min. Example hi = 10, lo = 0 gives c = 5, d = 10: a
    // scale increase makes 7.5/2.5 (half the span), a decrease makes 15/-5 (double the span), and
    // an offset increase shifts both down by 1.
    const double c = (hi + lo) / 2.0;
    const double d = hi - lo;
    switch (command) {
      case YScaleInc_OsciDialog: hi = c + d / 4.0; lo = c - d / 4.0; break;
      case YScaleDec_OsciDialog: hi = c + d; lo = c - d; break;
      case YOffsetInc_OsciDialog: hi -= d / 10.0; lo -= d / 10.0; break;
      default: hi += d / 10.0; lo += d / 10.0; break;
    }
  } else {
    // For plain display scaling the offset is stored divided by the gain, so one step moves by 0.1
    // screen units. For example hi = 4 gives a step of 0.025. With a frozen zero line or automatic
    // scaling the step is a flat 0.1.
    const bool plain = !C().FreezeZeroLine && !C().AutoYScaling;
    switch (command) {
      case YScaleInc_OsciDialog: hi *= 2.0; break;
      case YScaleDec_OsciDialog: hi /= 2.0; break;
      case YOffsetInc_OsciDialog: lo += plain ? 0.1 / hi : 0.1; break;
      default: lo -= plain ? 0.1 / hi : 0.1; break;
    }
  }
  StoreYValues();
  Redraw(YScale_OsciDialog);
  Redraw(YOffset_OsciDialog);
  DrawLast_OsciProcs();
}

void YScaleInc() { StepY(YScale_OsciDialog, YScaleInc_OsciDialog); }
void YScaleDec() { StepY(YScale_OsciDialog, YScaleDec_OsciDialog); }
void YOffsetInc() { StepY(YOffset_OsciDialog, YOffsetInc_OsciDialog); }
void YOffsetDec() { StepY(YOffset_OsciDialog, YOffsetDec_OsciDialog); }

// ---------------------------------------------------------------------------
// Digital filter.

void UpdateDigFilter() { V.filter = C().DigBandwidth[SelectedIndex_OsciDialog()]; }

void SetDigFilter() {
  C().DigBandwidth[SelectedIndex_OsciDialog()] = V.filter;
  HandleMultiChannels_OsciDialog();
  ReloadLast_OsciProcs();
}

// ---------------------------------------------------------------------------
// X range and page.

void GetStartEndTime() {
  // While the user is typing in Xmin or Xmax, the field keeps its text; reloading it from the
  // configuration would overwrite the edit.
  const int32_t active = GetActiveItem_ModDialog(D());
  if (D()->isOpen && (active == Xmin_OsciDialog || active == Xmax_OsciDialog) && Hook_Editing_OsciDialog(active))
    return;
  V.xMin = C().FixedXWidth ? C().FixedXmin : C().StartTime;
  V.xMax = C().FixedXWidth ? C().FixedXmax : C().EndTime;
}

void SetStartEndTime() {
  if (C().FixedXWidth) {
    C().FixedXmin = V.xMin;
    C().FixedXmax = V.xMax;
  } else {
    // A reversed or empty range is repaired. In selection mode 1 the value being edited yields by
    // 0.01: for example start 5, end 3 with Xmin active gives start 2.99. Otherwise both values
    // return to the stored times.
    if (V.xMin >= V.xMax) {
      if (GetSelectionMode_ModDialog() == 1) {
        if (GetActiveItem_ModDialog(D()) == Xmin_OsciDialog) V.xMin = V.xMax - 0.01;
        else V.xMax = V.xMin + 0.01;
      } else {
        // The previous value comes back, as if it had been entered again.
        WriteAlertLine_TermIO("StartTime cannot be after EndTime!");
        V.xMin = C().StartTime;
        V.xMax = C().EndTime;
      }
    }
    // Start times are never negative, and the end stays at least 0.01 above the start, even after
    // the repair above. For example -1 and -0.5 become 0 and 0.01.
    if (V.xMin < 0.0) V.xMin = 0.0;
    if (V.xMax <= V.xMin) V.xMax = V.xMin + 0.01;
    C().StartTime = V.xMin;
    C().EndTime = V.xMax;
    // The program state gets the same times, so acquisition and display use the new window without
    // reading the configuration again.
    S().StartTime = V.xMin;
    S().EndTime = V.xMax;
  }
  Redraw(Xmin_OsciDialog);
  Redraw(Xmax_OsciDialog);
  DrawLast_OsciProcs();
}

void ResetPage() {
  // The page number is made absolute before it is reset and refreshed afterwards; the data is
  // reloaded for page 1.
  AbsolutePageNumber_Display();
  S().DisplayPage = 1.0;
  UpdatePageNumber_Display();
  ReloadLast_OsciProcs();
}

// ---------------------------------------------------------------------------
// Overlays, trace selection, wipe.

void SetOverlaySweeps() {
  // Overlaying whole series only makes sense with sweep overlay on, so switching sweeps off also
  // clears OverlayAll and its item.
  if (!C().OverlaySweeps) {
    C().OverlayAll = false;
    Redraw(OverlSer_OsciDialog);
  }
  UpdateOverlays_OsciProcs();
}

// The colour square in the selected trace's colour near the top right corner
// of the drawing area.
void PaintColourSquare() {
  DialogItem* area = Item(Window_OsciDialog);
  if (area == nullptr || area->specific.framed.itemWindow == nullptr) return;
  GraphicsWindow* w = area->specific.framed.itemWindow;
  const double width = area->frame.right - area->frame.left;
  const double height = area->frame.bottom - area->frame.top;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  // The current scaling is saved and the window is switched to a pixel frame, so the square sits
  // at fixed fractions of the area, then the scaling is restored. For example a 400 by 300 area
  // gets the square from 360,270 to 380,285.
  GetScaling_Graphics(w, x1, y1, x2, y2);
  SetScaling_Graphics(w, 0.0, 0.0, width, height);
  // The clamp keeps the index inside 0 to 36, even for an unexpected trace number.
  SetRGBForeColor_Graphics(w, C().TraceRGB[std::clamp(SelectedTrace_OsciDialog, 0, 36)]);
  FilledRectangle_Graphics(w, 0.90 * width, 0.90 * height, 0.95 * width, 0.95 * height);
  SetScaling_Graphics(w, x1, y1, x2, y2);
}

void SetSelectedTrace() {
  const int32_t count = TraceSelectionToTraceCount_TraceBuffer(V.traceIndex);
  // A trace count outside 1 to 36 leaves the previous selection in place.
  if (count >= 1 && count <= 36) SelectedTrace_OsciDialog = count;
  // In selection mode 1 only the colour square is repainted; the full trace setup and redraw are
  // left for the final choice.
  if (GetSelectionMode_ModDialog() == 1) {
    PaintColourSquare();
    return;
  }
  ConfigureTrace_OsciDialog();
  Redraw(Window_OsciDialog);
  Redraw(TraceColor_OsciDialog);
}

void UpdateSelectedTrace() {
  // The list index is held in a byte, so the mapping is clamped to 0 to 255.
  V.traceIndex = uint8_t(std::clamp(TraceCountToTraceSelection_TraceBuffer(SelectedTrace_OsciDialog), 0, 255));
}

void SetTraceItemColor() {
  if (DialogItem* it = Item(TraceColor_OsciDialog))
    it->backColor = C().TraceRGB[std::clamp(SelectedTrace_OsciDialog, 0, 36)];
}

void HandleWipe() {
  // With the shift key down on a page past the first, the page is reset to 1 before wiping. The
  // small margin above 1.0 keeps a page of exactly 1 from counting as later through rounding.
  if (ShiftKey_OsciProcs() && S().DisplayPage > 1.0000001) {
    AbsolutePageNumber_Display();
    S().DisplayPage = 1.0;
    UpdatePageNumber_Display();
  }
  // The display is unfrozen without redrawing, because the wipe clears it next anyway.
  Unfreeze_OsciDialog(false);
  Wipe_Display();
}

void DoUpdateWindow() {
  UpdateWindow_OsciDialog();
  if (AnyMode()) UpdateCursors_CursorUt();
}

void SwitchToWindow() { SwitchToWindow_OsciProcs(); }

// ---------------------------------------------------------------------------
// Measurement modes.

void DoCursors(int32_t item, bool fromAnalysis) {
  // Only the first other mode found to be on is switched off, and its item redrawn. This relies on
  // at most one mode being on at a time.
  if (item != Cursors_OsciDialog && S().CursorOnline) {
    S().CursorOnline = false;
    Redraw(Cursors_OsciDialog);
  } else if (item != Measure_OsciDialog && S().CursorActive) {
    S().CursorActive = false;
    Redraw(Measure_OsciDialog);
  } else if (item != Scan_OsciDialog && S().CursorScan) {
    S().CursorScan = false;
    Redraw(Scan_OsciDialog);
  }
  // The flag of the requested item is read back through its bound address, so it holds the state
  // the button now shows.
  const bool on = item == Cursors_OsciDialog ? S().CursorOnline
                  : item == Measure_OsciDialog ? S().CursorActive
                                               : S().CursorScan;
  if (on && GetTrace_CursorUt()) {
    // During continuous acquisition only measuring is allowed; dragging cursors and scanning are
    // refused with an alert.
    if (Running_Continuous && item != Measure_OsciDialog) {
      if (item == Cursors_OsciDialog) WriteAlertLine_TermIO("Cannot drag cursors during continuous acquisition!");
      else WriteAlertLine_TermIO("Cannot scan during continuous acquisition!");
      return;
    }
    ResetMeasure_CursorUt();
    ShowCursorItems_OsciDialog();
    UpdateWindow_OsciDialog();
    ShowCursors_CursorUt(fromAnalysis);
  } else {
    SetCursorsOff_OsciDialog();
  }
}

void OsciCursors() { DoCursors(Cursors_OsciDialog, false); }

void SetScan() {
  // Checked before any state changes, so a refused scan leaves the reading flag untouched.
  if (Running_Continuous) {
    WriteAlertLine_TermIO("Cannot scan during continuous acquisition!");
    return;
  }
  S().CursorReading = false;
  DoCursors(Scan_OsciDialog, false);
}

void UpdateCursors() {
  // Runs as the update routine of the three mode buttons: without a selected analysis function,
  // all cursor flags are cleared before the buttons show them.
  if (!Hook_FunctionSelected_OnlineBase()) {
    S().CursorOnline = false;
    S().CursorReading = false;
    S().CursorActive = false;
    S().CursorScan = false;
  }
}

// ---------------------------------------------------------------------------
// Dialog procedures.

bool HelpProc(int32_t item) {
  if (item == TraceList_OsciDialog) PaintColourSquare();
  // Items 1 to 6 and 8 to 10 leave the cursor modes alone; a help request on any other item turns
  // them off.
  const bool cursorGroup = (item >= 1 && item <= 6) || (item >= 8 && item <= 10);
  if (!cursorGroup) CursorsOff_OsciDialog();
  return false;
}

void ResizeProc(int32_t) {
  // A packed dialog has no drawing area to resize.
  if (D()->isPacked) return;
  DialogItem* window = ItemVector_OsciBase[0];
  const int32_t width = window->frame.right - window->frame.left;
  const int32_t height = window->frame.bottom - window->frame.top;
  // Items are laid out for the new size against the previous size still held in the configuration,
  // so the configuration is updated only afterwards.
  ResizeItems_OsciFill(width, height, C().OsciWidth, C().OsciHeight);
  // The drawing area's window is rebuilt at the new size and reattached to the display before
  // erasing.
  CreateItemWindow_ModDialogUt(D(), Window_OsciDialog);
  AttachWindows_OsciDialog();
  Erase_Display(false, true);
  C().OsciWidth = int16_t(width);
  C().OsciHeight = int16_t(height);
}

void Activate() {
  SetCopyToClipboard_OsciProcs();
  UpdateCursors();
}

void Deactivate() { CursorsOff_OsciDialog(); }

bool HideDialog(int32_t) {
  // Always reports the request as handled; the dialog is hidden rather than closed.
  Hide_ModDialog(D());
  return true;
}

bool BroadcastCall(int32_t message) {
  // Message 1 redraws, 2 reapplies colours, 3 reapplies the dialog font, and 5 and 6 show or hide
  // the switch list. Other messages are ignored, but every message is reported as handled.
  switch (message) {
    case 1: Redraw_OsciDialog(); break;
    case 2:
      CustomColors_OsciFill();
      Redraw_OsciDialog();
      break;
    case 3:
      SetFont_DialogUt(D(), NoProc_ModDialogUt);
      Redraw_OsciDialog();
      break;
    case 5:
    case 6:
      ShowSwitchList_OsciFill(message == 5);
      // Showing or hiding the switch list changes the drawing area's size, so its window is
      // rebuilt and reattached as after a resize.
      if (!D()->isPacked) {
        CreateItemWindow_ModDialogUt(D(), Window_OsciDialog);
        AttachWindows_OsciDialog();
        Erase_Display(false, true);
      }
      Redraw_OsciDialog();
      break;
    default: break;
  }
  return true;
}

// The update routine fills the bound value before the item is shown, and the action routine runs
// after the user changes it.
void Bind(int32_t item, void* address, NoProc_Type action, NoProc_Type update) {
  FillProcField_ModDialogUt(D(), item, address, action, update);
}

void FillProcs() {
  Bind(MoveLLeft_OsciDialog, nullptr, MoveLeftBoundLeft_CursorUt, NoProc_ModDialogUt);
  Bind(MoveLRight_OsciDialog, nullptr, MoveLeftBoundRight_CursorUt, NoProc_ModDialogUt);
  Bind(ToNotebook_OsciDialog, nullptr, ToNotebook_CursorUt, NoProc_ModDialogUt);
  Bind(MoveRLeft_OsciDialog, nullptr, MoveRightBoundLeft_CursorUt, NoProc_ModDialogUt);
  Bind(MoveRRight_OsciDialog, nullptr, MoveRightBoundRight_CursorUt, NoProc_ModDialogUt);
  Bind(Window_OsciDialog, nullptr, HandleMouseClick_CursorUt, DoUpdateWindow);
  Bind(Measure_OsciDialog, &S().CursorActive, SetMeasure_OsciDialog, UpdateCursors);
  Bind(Scan_OsciDialog, &S().CursorScan, SetScan, UpdateCursors);
  Bind(Cursors_OsciDialog, &S().CursorOnline, OsciCursors, UpdateCursors);
  // The freeze button's value is V.frozen itself, which is why ToggleFreeze works from the flag's
  // current value.
  Bind(Freeze_OsciDialog_Item, &V.frozen, ToggleFreeze, NoProc_ModDialogUt);
  Bind(Repaint_OsciDialog, nullptr, Repaint_OsciProcs, NoProc_ModDialogUt);
  Bind(Wipe_OsciDialog, nullptr, HandleWipe, NoProc_ModDialogUt);
  Bind(OverlSer_OsciDialog, &C().OverlayAll, UpdateOverlays_OsciDialog, NoProc_ModDialogUt);
  Bind(OverlSwp_OsciDialog, &C().OverlaySweeps, SetOverlaySweeps, NoProc_ModDialogUt);
  Bind(TraceColor_OsciDialog, nullptr, NoProc_ModDialogUt, SetTraceItemColor);
  Bind(TraceList_OsciDialog, &V.traceIndex, SetSelectedTrace, UpdateSelectedTrace);
  Bind(DFilter_OsciDialog, &V.filter, SetDigFilter, UpdateDigFilter);
  Bind(ResetY_OsciDialog, nullptr, ResetY_OsciProcs, NoProc_ModDialogUt);
  Bind(YScale_OsciDialog, &V.yScale, DoYScale, UpdateYScale);
  Bind(YCenter_OsciDialog, nullptr, AutoCenter_OsciProcs, NoProc_ModDialogUt);
  Bind(YOffset_OsciDialog, &V.yOffset, DoYOffset, UpdateYOffset);
  Bind(ResetX_OsciDialog, nullptr, ResetX_OsciProcs, NoProc_ModDialogUt);
  Bind(AutoSweep_OsciDialog, nullptr, AutoYScaleSweep_OsciProcs, NoProc_ModDialogUt);
  Bind(AutoSeries_OsciDialog, nullptr, AutoYScaleSeries_OsciProcs, NoProc_ModDialogUt);
  Bind(Xmin_OsciDialog, &V.xMin, SetStartEndTime, GetStartEndTime);
  Bind(Xmax_OsciDialog, &V.xMax, SetStartEndTime, GetStartEndTime);
  Bind(ResetP_OsciDialog, nullptr, ResetPage, NoProc_ModDialogUt);
  Bind(PageLeft_OsciDialog, nullptr, MoveLeft_OsciProcs, NoProc_ModDialogUt);
  Bind(Page_OsciDialog, &S().DisplayPage, SetPage_OsciProcs, NoProc_ModDialogUt);
  Bind(PageRight_OsciDialog, nullptr, MoveRight_OsciProcs, NoProc_ModDialogUt);
  Bind(YScaleInc_OsciDialog, nullptr, YScaleInc, NoProc_ModDialogUt);
  Bind(YScaleDec_OsciDialog, nullptr, YScaleDec, NoProc_ModDialogUt);
  Bind(YOffsetInc_OsciDialog, nullptr, YOffsetInc, NoProc_ModDialogUt);
  Bind(YOffsetDec_OsciDialog, nullptr, YOffsetDec, NoProc_ModDialogUt);
  // The switch button is bound to this dialog's own entry in the WindowSwitch array.
  Bind(WindowSwitch_OsciDialog, &C().WindowSwitch[WindowSwitchEntry_OsciDialog], SwitchToWindow,
       NoProc_ModDialogUt);
  FillDragField_ModDialogUt(D(), DFilter_OsciDialog, " Hz", 3, LongRealValue, 6, 6, 1.0, 0.0, 200000.0, 1.0, true, 1);
  FillDragField_ModDialogUt(D(), Page_OsciDialog, "", 1, LongRealValue, 7, 1, 0.1, 1.0, 10000.0, 1.0, false, 0);
  ItemVector_OsciBase[PageLeft_OsciDialog]->drawItemProc = LeftArrow_DialogUt;
  ItemVector_OsciBase[PageRight_OsciDialog]->drawItemProc = RightArrow_DialogUt;
  // Page arrows act on the mouse-down, so that holding them repeats.
  ItemVector_OsciBase[PageLeft_OsciDialog]->noTracking = true;
  ItemVector_OsciBase[PageRight_OsciDialog]->noTracking = true;
  ItemVector_OsciBase[WindowSwitch_OsciDialog]->clickExecutes = true;
  // Every drag field is set to justification 0 here, so the page field's own setting must follow
  // the loop or it would be overwritten.
  for (int32_t item = 1; item <= LastItem_OsciDialog; ++item) {
    DialogItem* it = ItemVector_OsciBase[item];
    if (it->kind == Drag_ItemKind) it->justification = 0;
  }
  // The page number centred between its arrows: blanks padded up to seven
  // characters would push it under the right arrow in our wider screen font.
  ItemVector_OsciBase[Page_OsciDialog]->justification = 1;
  ShowCursorItems_OsciDialog();
  DoConfigureTrace_OsciDialog();
  DoConfigureXWidth_OsciDialog();
  // Only the help, resize, activate, deactivate, hide and broadcast procedures are replaced; the
  // filters, draw procedure and execute guard are passed back unchanged.
  SetProcs_ModDialog(D(), HelpProc, ResizeProc, Activate, Deactivate, D()->beforeFilter, D()->refusedFilter,
                     D()->afterFilter, D()->drawProc, HideDialog, BroadcastCall, D()->executeGuard);
}

// ---------------------------------------------------------------------------
// Hooks of the lower layers.

void StatisticsHook(void* group, void* series, void* sweep, void* trace, int32_t count) {
  UpdateStatistics_OsciDialog(group, series, sweep, trace, count);
}
void TitleHook(void* series) { SetTitle_OsciDialog(series, true); }
void TitleNilHook() { SetTitle_OsciDialog(nullptr, true); }
void ClearStatistics() {
  // A closed dialog has no text to clear; Redraw checks the same condition itself.
  if (Item(Statistics_OsciDialog) != nullptr) SetItemText(Statistics_OsciDialog, "");
  Redraw(Statistics_OsciDialog);
}
// Set while the drawing area is being refreshed, which erases and marks it
// itself: a mark then only asks for the copy to the screen.
bool Refreshing = false;

// Called by the display layer when the area changed; during a refresh only the flag is set, which
// avoids a nested full redraw.
void MarkForUpdate() {
  if (!D()->isOpen) return;
  if (Refreshing) D()->needsUpdate = true;
  else Redraw_OsciDialog();
}
void SetUpdate() { MarkForUpdate(); }
// Answers whether the given item is the one being edited now, which GetStartEndTime uses to leave
// typed text alone.
bool Editing(int32_t item) { return D()->isOpen && D()->currentItem == item; }
int32_t Selected() { return SelectedTrace_OsciDialog; }
void UpdateOne(int32_t item) { Redraw(item); }
// The enable state is changed only on an open dialog, and the item is redrawn at once to show it.
void EnableOne(int32_t item, bool enabled) {
  if (DialogItem* it = Item(item)) {
    it->isEnabled = enabled;
    Redraw(item);
  }
}
void SetCurrent(int32_t item) {
  if (D()->isOpen) D()->currentItem = int16_t(item);
}
void Invert(int32_t item) {
  if (Item(item) != nullptr) InvertItem_ModDialog(D(), item);
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared with the layout source.

namespace osci {

void AttachWindows_OsciDialog() {
  DialogItem* area = Item(Window_OsciDialog);
  if (area == nullptr) return;
  GraphicsWindow* on = area->specific.framed.itemWindow;
  GraphicsWindow* off = area->specific.framed.offscreenWindow;
  // Without an off-screen twin, the on-screen window serves as both the drawing target and the
  // copy source.
  SetWindows_Display(on, off != nullptr ? off : on);
}

// Limits of item 23 follow the present value of item 21.
void SetYOffsetDrag_OsciDialog() {
  if (!D()->isOpen) return;
  // R is the largest finite single-precision float, so the offset field has in effect no range
  // limit.
  constexpr double R = 3.402823466385288e38;
  if (C().FixedYScale) {
    FillDragField_ModDialogUt(D(), YOffset_OsciDialog, "", 3, LongRealValue, 7, 6, 0.0, -R, R, 1.0, true, 0);
  } else {
    // The drag resolution matches the StepY offset steps: 0.01 in screen units, or 0.01 divided by
    // the gain for plain display scaling. For example a gain of 4 gives 0.0025. A zero gain is
    // treated as 1.
    const double resolution =
        C().FreezeZeroLine || C().AutoYScaling ? 0.01 : 0.01 / (V.yScale != 0.0 ? V.yScale : 1.0);
    FillDragField_ModDialogUt(D(), YOffset_OsciDialog, "", 3, LongRealValue, 7, 6, resolution, -R, R, 2.0, false, 0);
  }
  ItemVector_OsciBase[YOffset_OsciDialog]->justification = 0;
  // In fixed mode the field holds Y-min, and dragging moves in the reverse direction.
  ItemVector_OsciBase[YOffset_OsciDialog]->specific.drag.reverseDirection = C().FixedYScale;
}

void DoConfigureTrace_OsciDialog() {
  if (!D()->isOpen) return;
  constexpr double R = 3.402823466385288e38;
  // Fixed mode shows Y-max/Y-min with unbounded fields; otherwise the fields show a gain and an
  // offset.
  const bool fixed = C().FixedYScale;
  if (fixed)
    FillDragField_ModDialogUt(D(), YScale_OsciDialog, "", 3, LongRealValue, 7, 6, 0.0, -R, R, 1.0, true, 0);
  else
    FillDragField_ModDialogUt(D(), YScale_OsciDialog, "", 3, LongRealValue, 7, 6, 0.01, 1e-32, R, 1.0, false, 0);
  ItemVector_OsciBase[YScale_OsciDialog]->justification = 0;
  ItemVector_OsciBase[YScale_OsciDialog]->specific.drag.reverseDirection = fixed;
  // The values are loaded before the offset field is set up, because its resolution depends on the
  // new V.yScale.
  UpdateYScale();
  UpdateYOffset();
  SetYOffsetDrag_OsciDialog();
  SetItemText(YScaleT_OsciDialog, fixed ? "Y-max" : "Y-scale");
  SetItemText(YOffsetT_OsciDialog, fixed ? "Y-min" : "Y-offs.");
  const bool enabled = ScaleItemsEnabled();
  // The loop relies on the Y items lying contiguously from ResetY to YOffset in the item
  // numbering.
  for (int32_t item = ResetY_OsciDialog; item <= YOffset_OsciDialog; ++item)
    ItemVector_OsciBase[item]->isEnabled = enabled;
}

void DoConfigureXWidth_OsciDialog() {
  if (!D()->isOpen) return;
  constexpr double R = 3.402823466385288e38;
  const bool fixed = C().FixedXWidth;
  // A fixed width edits absolute X limits; otherwise Start and End are edited as the percentage
  // fields of the start and end times.
  for (int32_t item : {Xmin_OsciDialog, Xmax_OsciDialog}) {
    if (fixed)
      FillDragField_ModDialogUt(D(), item, "", 3, LongRealValue, 7, 6, 1e-6, -R, R, 1.0, true, 0);
    else
      FillDragField_ModDialogUt(D(), item, " %", 1, LongRealValue, 10, 1, 0.001, -R, R, 100.0, false, 0);
    ItemVector_OsciBase[item]->justification = 0;
  }
  SetItemText(XmaxT_OsciDialog, fixed ? "X-max" : "End");
  SetItemText(XminT_OsciDialog, fixed ? "X-min" : "Start Time");
  V.xMin = fixed ? C().FixedXmin : C().StartTime;
  V.xMax = fixed ? C().FixedXmax : C().EndTime;
}

void ShowCursorItems_OsciDialog() {
  // The display is unfrozen first, so a cursor mode works on live drawing.
  Unfreeze_OsciDialog(true);
  // A mode set without a selected analysis function is cancelled here, before any item reflects
  // it.
  if (AnyMode() && !Hook_FunctionSelected_OnlineBase()) {
    WriteAlertLine_TermIO("An analysis function must be selected beforehand!");
    S().CursorOnline = false;
    S().CursorActive = false;
    S().CursorScan = false;
  }
  if (!D()->isOpen) return;
  const bool cursors = S().CursorOnline;
  const bool measure = S().CursorActive;
  const bool scan = S().CursorScan;
  const bool any = cursors || measure || scan;
  // The four move buttons appear in any mode; the notebook button appears only for measuring and
  // scanning.
  for (int32_t item : {MoveLLeft_OsciDialog, MoveLRight_OsciDialog, MoveRLeft_OsciDialog, MoveRRight_OsciDialog})
    ItemVector_OsciBase[item]->isVisibleItem = any;
  ItemVector_OsciBase[ToNotebook_OsciDialog]->isVisibleItem = measure || scan;
  // The right-hand pair gets mode-specific labels; with no mode on they are hidden and keep their
  // last text.
  if (cursors) {
    SetItemText(MoveRLeft_OsciDialog, "<-");
    SetItemText(MoveRRight_OsciDialog, "->");
  } else if (measure) {
    SetItemText(MoveRLeft_OsciDialog, "v");
    SetItemText(MoveRRight_OsciDialog, "^");
  } else if (scan) {
    SetItemText(MoveRLeft_OsciDialog, "<<-");
    SetItemText(MoveRRight_OsciDialog, "->>");
  }
  DialogItem* c = ItemVector_OsciBase[Cursors_OsciDialog];
  if (cursors) {
    c->isVisibleItem = true;
    Redraw(Cursors_OsciDialog);
  } else if (c->isVisibleItem || D()->isShown) {
    // Painted once in the window's background, which erases it, then hidden.
    c->isVisibleItem = true;
    PaintItem_ModDialog(D(), Cursors_OsciDialog, C().WBackRGB);
    c->isVisibleItem = false;
  }
}

void SetCursorsOff_OsciDialog() {
  // The cursor properties are reset and the cursors copied out through the hook while the mode
  // flags still show what was active.
  ResetCursorPropertiesProc_CursorUt();
  Hook_CopyCursors_OnlineDialog();
  S().CursorOnline = false;
  S().CursorReading = false;
  S().CursorActive = false;
  S().CursorScan = false;
  ShowCursorItems_OsciDialog();
  Redraw(Cursors_OsciDialog);
  UpdateWindow_OsciDialog();
}

void InstallProcs_OsciDialog() { FillProcs(); }

}  // namespace osci

// ---------------------------------------------------------------------------
// Exported operations.

void InitModule_OsciDialog() {
  // Starts from the first trace and fresh scratch values.
  SelectedTrace_OsciDialog = 1;
  V = OsciValues{};
  ClearRecord_ModDialogUt(&Dialog_OsciDialog);
  InstallLookups_Display();
  // Installs the routines the lower layers call back through; until this runs those hooks do not
  // reach this dialog.
  Hook_Frozen_OsciDialog = Frozen_OsciDialog;
  Hook_SetTitleNil_OsciDialog = TitleNilHook;
  Hook_MarkForUpdate_OsciDialog = MarkForUpdate;
  Hook_Editing_OsciDialog = Editing;
  Hook_ClearStatistics_OsciDialog = ClearStatistics;
  Hook_HandleMultiChannels_OsciDialog = HandleMultiChannels_OsciDialog;
  Hook_UpdateStatistics_OsciDialog = StatisticsHook;
  Hook_SetTitle_OsciDialog = TitleHook;
  Hook_SetUpdate_OsciDialog = SetUpdate;
  Hook_SelectedTrace_OsciDialog = Selected;
  Hook_SelectedIndex_OsciDialog = SelectedIndex_OsciDialog;
  Hook_Unfreeze_OsciDialog = Unfreeze_OsciDialog;
  Hook_SetCurrentItem_OsciDialog = SetCurrent;
  Hook_InvertItem_OsciDialog = Invert;
  Hook_UpdateItem_OsciDialog = UpdateOne;
  Hook_EnableItem_OsciDialog = EnableOne;
  Hook_SetLastChangedItem_OsciDialog = SetCurrent;
}

void Shutdown_OsciDialog() {
  // The display is detached from the dialog's windows before they go away.
  if (Dialog_OsciDialog.isOpen) SetWindows_Display(nullptr, nullptr);
  Shutdown_ModDialog(&Dialog_OsciDialog);
}

void Redraw_OsciDialog() {
  if (Dialog_OsciDialog.isOpen) Update_ModDialog(&Dialog_OsciDialog);
}

bool Frozen_OsciDialog() { return Dialog_OsciDialog.isOpen && V.frozen; }

void Freeze_OsciDialog() {
  if (!Dialog_OsciDialog.isOpen) return;
  V.frozen = true;
  Redraw(Freeze_OsciDialog_Item);
}

void Unfreeze_OsciDialog(bool redraw) { DoUnfreeze(redraw); }

void UpdateStatistics_OsciDialog(void* group, void* series, void* sweep, void* trace, int32_t count) {
  if (!Dialog_OsciDialog.isOpen) return;
  // The target ID is built first, then the count is appended. For example a trace showing index 3
  // of 10 adds " (3) of 10". A sweep without a count adds nothing.
  char text[256] = "";
  AppendTargetID_DialogUt(text, group, series, sweep, nullptr);
  if (sweep != nullptr && count >= 1) {
    char more[48] = "";
    if (trace != nullptr)
      std::snprintf(more, sizeof more, " (%d) of %d", int(static_cast<TraceRecord*>(trace)->DisplayIndex), int(count));
    else
      std::snprintf(more, sizeof more, " of %d", int(count));
    Concat_Strings(text, more);
  }
  // The text is cut to 79 characters before it goes to the item.
  text[79] = '\0';
  SetItemText(Statistics_OsciDialog, text);
  Redraw(Statistics_OsciDialog);
}

void SetTitle_OsciDialog(void* series, bool withAmplifier) {
  if (AmplOnly_StimBase || !Dialog_OsciDialog.isOpen) return;
  char title[128] = "";
  const TreeHandle& t = S().Trees;
  // The title starts with the data file name, or "no file" when no file is open or its name is
  // empty.
  Assign_Strings(title, t.DataFile.open && t.FileName[0] != '\0' ? ConstStringRef(t.FileName) : "no file");
  if (series != nullptr) {
    Concat_Strings(title, " / ");
    char label[33] = "";
    CopyString_ModDialogUt(static_cast<SeriesRecord*>(series)->Label, label, 33, 33);
    Concat_Strings(title, label);
  } else if (withAmplifier) {
    AddToOsciTitle_Amplifier(StringRef(title, 128));
  }
  // The stored title in item 0 is cut to 80 characters, while the window gets the full text.
  CopyString_ModDialogUt(title, ItemVector_OsciBase[0]->text, 128, 80);
  SetTitle_ModDialog(&Dialog_OsciDialog, title);
}

void ConcatTime_OsciDialog(StringRef text, double time) {
  char clock[41] = "";
  // The time is formatted into a 41-byte buffer and appended to the caller's text.
  ToTime_RealTime(time, clock, true);
  Concat_Strings(text, clock);
}

void CursorsOff_OsciDialog() {
  // Does nothing while no cursor mode is on.
  if (!AnyMode()) return;
  SetCursorsOff_OsciDialog();
  Redraw(Measure_OsciDialog);
  Redraw(Scan_OsciDialog);
}

void SetCursors_OsciDialog() { DoCursors(Cursors_OsciDialog, true); }

void SetMeasure_OsciDialog() {
  S().CursorReading = false;
  DoCursors(Measure_OsciDialog, false);
}

int32_t SelectedIndex_OsciDialog() {
  // With several channels every edit goes to master slot 0, which HandleMultiChannels_OsciDialog
  // then spreads; otherwise the slot is the selected trace.
  return C().MultiChannels < 2 ? std::clamp(SelectedTrace_OsciDialog, 0, 36) : 0;
}

void HandleMultiChannels_OsciDialog() {
  const int32_t n = C().MultiChannels;
  if (n < 2) return;
  ConfigurationRecord& c = C();
  // Each channel k gets 1/n of the height, with channel 1 at the top (j = n). For example n = 4: k
  // = 1 has centre 0.375 and k = 4 has -0.375. For fixed limits 0..1 with n = 2, channel 1 gets
  // -1..1 and channel 2 gets 0..2, so each fills its half.
  for (int32_t k = 1; k <= n && k <= 36; ++k) {
    const int32_t j = n - k + 1;
    const double centre = double(2 * j - 1) / double(2 * n) - 0.5;
    c.DispGain[k] = c.DispGain[0] / n;
    // With a frozen zero line the offset is stored in screen units; otherwise it is divided by the
    // channel's gain.
    c.DispOffset[k] = c.FreezeZeroLine ? c.DispOffset[0] + centre : c.DispOffset[0] + centre / c.DispGain[k];
    c.AutoGain[k] = c.AutoGain[0] / n;
    c.AutoOffset[k] = c.AutoOffset[0] + centre;
    c.FixedYmin[k] = c.FixedYmin[0] - (j - 1) * (c.FixedYmax[0] - c.FixedYmin[0]);
    c.FixedYmax[k] = c.FixedYmin[k] + n * (c.FixedYmax[0] - c.FixedYmin[0]);
    c.DigBandwidth[k] = c.DigBandwidth[0];
  }
}

void ConfigureFreezeZero_OsciDialog() {
  ConfigurationRecord& c = C();
  for (int32_t i = 0; i < DisplaySlots_Setup; ++i) {
    // Converts every slot between the two offset units. For example gain 2: 0.25 becomes 0.5 when
    // freezing and 0.5 becomes 0.25 when releasing. A zero gain leaves the offset as it is.
    if (c.FreezeZeroLine) c.DispOffset[i] *= c.DispGain[i];
    else if (c.DispGain[i] != 0.0) c.DispOffset[i] /= c.DispGain[i];
  }
  HandleMultiChannels_OsciDialog();
  UpdateYOffset();
  SetYOffsetDrag_OsciDialog();
  Redraw(YOffset_OsciDialog);
}

void ConfigureFixedYScale_OsciDialog() {
  ConfigurationRecord& c = C();
  const TreeHandle& t = S().Trees;
  auto* sweep = reinterpret_cast<SweepRecord*>(t.LastSweep);
  // Only a valid last sweep gives limits to take; otherwise the configuration is left as it is
  // before the reconfigure.
  if (t.LastValid && t.LastSeries != nullptr && sweep != nullptr) {
    const int32_t n = c.MultiChannels;
    // With several channels only the first trace is used, and its limits set the master slot.
    const int32_t traces = n >= 2 ? std::min(1, Entries_Tree(sweep)) : Entries_Tree(sweep);
    for (int32_t k = 1; k <= traces; ++k) {
      auto* trace = static_cast<TraceRecord*>(Get_Tree(sweep, k));
      const int32_t s = GetScaleIndex_Display(trace);
      if (s < 0 || s > 36) continue;
      const DisplaySlot& slot = S().Displays[s];
      const double ymin = slot.Ymin, ymax = slot.Ymax;
      const double span = ymax - ymin;
      double gain = c.DispGain[s];
      if (c.FixedYScale) {
        c.FixedYmin[s] = ymin;
        c.FixedYmax[s] = ymax;
      } else if (span != 0.0) {
        // A slot without a span keeps its scaling: there is nothing to take.
        gain = 2.0 * trace->YRange / span;
        c.DispGain[s] = gain;
        c.DispOffset[s] = -0.5 * (ymax + ymin) / span;
        if (!c.FreezeZeroLine && gain != 0.0) c.DispOffset[s] /= gain;
      }
      if (n >= 2) {
        if (c.FixedYScale) {
          // The master's fixed limits cover the top 1/n of the slot's span, matching the layout
          // HandleMultiChannels_OsciDialog builds from it.
          c.FixedYmin[0] = ymax - span / n;
          c.FixedYmax[0] = ymax;
        } else if (span != 0.0 && gain != 0.0) {
          // The master is set so that the top channel, after division by n, lands on this trace's
          // scaling: its centre (2n-1)/(2n) - 0.5 is taken back out.
          const double centre = double(2 * n - 1) / double(2 * n) - 0.5;
          c.DispGain[0] = gain * n;
          c.DispOffset[0] = c.FreezeZeroLine ? c.DispOffset[s] - centre : c.DispOffset[s] - centre / gain;
        }
      }
    }
  }
  HandleMultiChannels_OsciDialog();
  ConfigureTrace_OsciDialog();
}

void ConfigureTrace_OsciDialog() {
  DoConfigureTrace_OsciDialog();
  Redraw_OsciDialog();
}

void ConfigureXWidth_OsciDialog() {
  DoConfigureXWidth_OsciDialog();
  Redraw(XmaxT_OsciDialog);
  Redraw(XminT_OsciDialog);
  Redraw(ResetX_OsciDialog);
  Redraw(Xmin_OsciDialog);
  Redraw(Xmax_OsciDialog);
  UpdatePageNumber_Display();
}

void UpdateOverlays_OsciDialog() { UpdateOverlays_OsciProcs(); }

void UpdateWindow_OsciDialog() {
  DialogItem* area = Item(Window_OsciDialog);
  if (area == nullptr) return;
  GraphicsWindow* on = area->specific.framed.itemWindow;
  // A window whose output device is not 0 sends its drawing to the clipboard path instead of a
  // screen refresh.
  if (on != nullptr && GetOutputDevice_Graphics(on) != 0) {
    DrawToClipboard_OsciProcs();
    return;
  }
  GraphicsWindow* off = area->specific.framed.offscreenWindow;
  const bool refreshing = Refreshing;
  // The previous value is saved and restored, so nested refreshes keep the outer one's state.
  Refreshing = true;
  // An area without valid last data or without a twin is erased to the background.
  if (!S().Trees.LastValid || off == nullptr) Erase_Display(true, false);
  if (off != nullptr && on != nullptr) {
    // The off-screen twin is brought up to date, then only marked for copying to the screen.
    Update_FastGraph(off);
    MarkForUpdate_Display();
  }
  Refreshing = refreshing;
  // The move buttons overlap the drawing area, so they are repainted after it when visible.
  if (ItemVector_OsciBase[MoveLLeft_OsciDialog]->isVisibleItem)
    for (int32_t item = MoveLLeft_OsciDialog; item <= MoveRRight_OsciDialog; ++item) Redraw(item);
}

bool Initialize_OsciDialog() {
  DialogRecord* d = D();
  const ConfigurationRecord& c = C();
  // The dialog is placed from the stored left, top and size; a failure here or in the next step is
  // reported and stops the setup.
  if (!InitializeRecord_ModDialogUt(d, ItemVector_OsciBase, true, true, "Oscilloscope", "Oscilloscope",
                                    c.DialogFont, c.DialogFontSize, LastItem_OsciDialog, c.OsciLeft,
                                    c.OsciTop + c.OsciHeight, c.OsciWidth, c.OsciHeight, 900)) {
    OK_Alert("Cannot setup OsciDialog");
    return false;
  }
  if (!Initialize_ModDialog(d, 0, FillDialog_OsciFill, CreateMenuLists_OsciFill, true, true, false,
                            c.OsciShow, false, "O")) {
    OK_Alert("Cannot initialize OsciDialog");
    return false;
  }
  // Registers the dialog under the oscilloscope window entry before its procedures and windows are
  // set up.
  WindowDialogs_SetupProcs[int32_t(SetupWindow::oscilloscope)] = d;
  InstallProcs_OsciDialog();
  AttachWindows_OsciDialog();
  // The fresh off-screen twin in the background colour before the first
  // update copies it to the screen.
  Erase_Display(false, true);
  CheckAllValues_ModDialogUt(d);
  Update_ModDialog(d);
  UpdateWindowPosition_ModDialogUt(d);
  // Erased again after the first update and repositioning, which may have rebuilt the area.
  Erase_Display(false, true);
  DialogItem* window = ItemVector_OsciBase[0];
  // The actual size after setup is stored, so a later ResizeProc compares against it.
  C().OsciWidth = int16_t(window->frame.right - window->frame.left);
  C().OsciHeight = int16_t(window->frame.bottom - window->frame.top);
  StoreAndAlert_ModDialog(d, "Oscilloscope");
  return true;
}
