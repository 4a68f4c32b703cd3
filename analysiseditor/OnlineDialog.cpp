/*
 * Sets up and runs the Analysis window. InitModules_OnlineDialog clears the module state, hands
 * this file's dialog records to the online analysis, initializes the analysis modules and installs
 * the hooks through which they call back into the window. Initialize_OnlineDialog then builds the
 * dialog, binds the items to their procedures in FillProcs, loads the analysis file and restores
 * the saved method position. Before an item's action, CheckModification refuses items that are
 * unusable or barred during a protocol run or acquisition, and pool changes on a read-only
 * analysis; otherwise it may mark the pool modified. Shutdown_OnlineDialog frees the master pool
 * unless the data file owns it, then shuts the modules and the window down.
 */
#include "analysiseditor/OnlineDialog.h"

#include <cstring>

#include "acquisition/StimRun.h"
#include "amplifier/Amplifier.h"
#include "analysis/OnlineBase.h"
#include "analysis/OnlineExport.h"
#include "analysis/OnlineFile.h"
#include "analysis/OnlineFill.h"
#include "analysis/OnlineGraphs.h"
#include "analysis/OnlineRun.h"
#include "analysis/OnlineTree.h"
#include "analysis/ParametricPlot.h"
#include "analysiseditor/OnlineDialogInternal.h"
#include "analysiseditor/OnlineEntries.h"
#include "analysiseditor/OnlineFunction.h"
#include "analysiseditor/OnlineProcs.h"
#include "analysiseditor/OnlineProcsInternal.h"
#include "analysiseditor/OnlineScale.h"
#include "appenv/Alert.h"
#include "datafiles/FileIO.h"
#include "display/CursorUt.h"
#include "display/OsciDialog.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogIcons.h"
#include "potpanels/PotDialog.h"
#include "protocols/ProtRunProcs.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

// The Analysis window: its life cycle, the handler table, the check that
// refuses or records a change, and the window procedures.

DialogRecord Dialog_OnlineDialog;
// The two graph windows' records; InitModules_OnlineDialog puts them into Dialogs_OnlineGraphs at
// indices 1 and 2, leaving index 0 untouched.
DialogRecord GraphDialog1_OnlineDialog;
DialogRecord GraphDialog2_OnlineDialog;
// ClearModuleVariables empties each of the 16 names by zeroing its first character.
char SeriesName_OnlineDialog[16][32] = {};
double ParserResult_OnlineDialog = 0.0;

using namespace onlineedit;
using namespace onlinedialog;

namespace onlinedialog {

// Value cells of the GraphWin1 and GraphWin2 items, read and written by their set and update
// procedures.
uint16_t GraphWinSet[2] = {};
uint16_t GraphsLabelSet = 0;
// Value cells bound in FillProcs to the control, cursor source and X-trace items, so those items
// keep their state here rather than in the item.
uint8_t ControlValue = 0;
uint8_t CursorSourceValue = 0;
uint8_t XTraceAmplValue = 0;
uint8_t XTraceScaleValue = 0;

}  // namespace onlinedialog

namespace {

// Fixed window width given to InitializeRecord_ModDialogUt; the height comes from
// DialogHeight_OnlineFill instead.
constexpr int32_t Width = 429;

// Items for which Item returns NIL are skipped, so binding an item the window lacks does nothing;
// the update procedure defaults to none.
void Bind(int32_t item, void* address, NoProc_Type action, NoProc_Type update = NoProc_ModDialogUt) {
  if (Item(item) != nullptr) FillProcField_ModDialogUt(D(), item, address, action, update);
}

// The actions that give a result the framework does not want.
void LoadAction() { DoLoad_OnlineProcs(); }
void SaveAction() { DoSave_OnlineProcs(); }
// Switches to the window stored in this window's own slot of the window switch list.
void SwitchToWindow() { Hook_ListSwitch_WindowSwitch(C().WindowSwitch[WindowSwitchEntry_OnlineFill]); }
// Update procedure of both operand items: the current function's operands are checked again before
// the function pool is refreshed.
void UpdateOperand() {
  CheckOperands_OnlineProcs(OnlineFunction_OnlineBase);
  UpdateFunctionPool_OnlineProcs();
}

// Runs at start-up and at shutdown; the read-only flag restarts equal to the configuration lock.
void ClearModuleVariables() {
  InitVariables_OnlineProcs();
  for (auto& name : SeriesName_OnlineDialog) name[0] = '\0';
  LastEntrySelection_OnlineBase = 0;
  IsOnlineAnalysis_OnlineBase = false;
  SendOnlineAnalysis_OnlineBase = 0;
  SendOfflineAnalysis_OnlineBase = 0;
  S().OnlineReadOnly = S().ConfigLocked;
}

// Linear search of the short item lists used by CheckModification.
bool InList(int32_t item, std::initializer_list<int32_t> items) {
  for (int32_t i : items)
    if (i == item) return true;
  return false;
}

// The modification check, before an item's action; TRUE refuses it.
bool CheckModification(int32_t item) {
  // An item that is not executable, hidden or disabled is refused before any other test.
  if (!IsExecutable(D(), item) || !IsVisible_ModDialog(D(), item) || !IsEnabled(D(), item)) return true;
  // Operations that load, store or restructure methods and functions are refused while a protocol
  // runs and while acquiring.
  if (InList(item, {Assign_OnlineFill, Load_OnlineFill, Save_OnlineFill, Merge_OnlineFill, Delete_OnlineFill,
                    New_OnlineFill, Move_OnlineFill, Name_OnlineFill, GrCopy_OnlineFill, NewFunction_OnlineFill,
                    DelFunction_OnlineFill, MoveFunction_OnlineFill, Type_OnlineFill})) {
    if (S().ProtocolRunning || S().Acquiring) {
      WriteAlertLine_TermIO("This analysis operation is not allowed while executing or acquiring. ");
      return true;
    }
  }
  // Display operations, including the "..." buttons of the four entries EMore0 to EMore0+3, are
  // refused only while acquiring, so they still work during a protocol run.
  if (InList(item, {GrSave_OnlineFill, Redraw_OnlineFill, Print_OnlineFill, Cursor_OnlineFill, XScale_OnlineFill,
                    YScale_OnlineFill, ScMore_OnlineFill}) ||
      (item >= EMore0_OnlineFill && item <= EMore0_OnlineFill + 3)) {
    if (S().Acquiring) {
      WriteAlertLine_TermIO("This analysis function is not allowed while acquiring. ");
      return true;
    }
  }
  // The items that change the working pool. The "..." buttons of all four
  // entries count: each opens the editor of its entry.
  const bool modifying =
      item == 1 || item == 2 || item == 20 || (item >= 24 && item <= 27) || (item >= 37 && item <= 40) ||
      (item >= 56 && item <= 58) || (item >= 61 && item <= 63) || item == 66 || item == 68 || item == 69 ||
      (item >= 71 && item <= 73) || (item >= 75 && item <= 79) || (item >= 82 && item <= 84) || item == 86 ||
      item == 87 || item == 89 || item == 90 || item == 92 || (item >= 102 && item <= 104) ||
      (item >= 106 && item <= 113) || (item >= 120 && item <= 123) || (item >= 126 && item <= 129) ||
      (item >= 131 && item <= 134);
  // Items outside the list go through without touching the modified flag or the method.
  if (!modifying) return false;
  // Mode 2 is "Auto Stim Control: Assigned"; there the read-only refusal and the modified flag are
  // both skipped.
  const bool assigned = C().OnlineControl == 2;
  if (!assigned && S().OnlineReadOnly) {
    WriteAlertLine_TermIO("Cannot modify read-only analysis.");
    return true;
  }
  // Example: item 20 in mode 0 with OnlineReadOnly false sets OnlineModified and the action runs.
  if (!assigned) S().OnlineModified = true;
  // Any accepted modifying item, in every mode, collapses the current method.
  if (OnlineMethod_OnlineBase != nullptr) OnlineMethod_OnlineBase->Expanded = false;
  return false;
}

void ResizeProc(int32_t item) {
  // Only item 0 on a shown window stores the new window position.
  if (item == 0 && D()->isShown) UpdateWindowPosition_ModDialogUt(D());
}

// While the window is active, copying goes to ToClipboard_OnlineFill.
void Activate() { Hook_SetCopyPasteProcs_CopyToClipboard(true, ToClipboard_OnlineFill, false, NoProc_ModDialogUt); }

void Deactivate() { Expand_OnlineProcs(); }

// After a key went through the filter, a graph entry that was the last selected is read back; the
// range runs from the first X entry to the last of the four Y entries.
void AfterFilter(uint8_t&, char&, uint8_t&) {
  const int32_t item = LastEntrySelection_OnlineBase;
  if (item >= EnX0_OnlineFill && item <= EnY0_OnlineFill + 3) GetGraphEntry_OnlineProcs();
}

// Closing only hides the window, and TRUE reports the close as handled.
bool HideDialog(int32_t) {
  Hide_ModDialog(D());
  return true;
}

// A closed window is not redrawn.
void RedrawWindow() {
  if (IsOpen()) DoUpdate_ModDialog(D(), true);
}

void PlaceSwitchList(bool shown) {
  if (DialogItem* it = Item(WindowSwitch_OnlineFill)) MoveHideIcon_DialogUt(*it, shown);
}

// Codes 1 redraw, 2 applies the custom colours, 3 the dialog font, 5 shows and 6 hides the window
// switch list; other codes are ignored and TRUE is returned in every case.
bool BroadcastCall(int32_t code) {
  switch (code) {
    case 1: RedrawWindow(); break;
    case 2:
      if (IsOpen()) {
        SetColors_DialogUt(D(), CustomColors_OnlineFill);
        RedrawWindow();
      }
      break;
    case 3:
      SetFont_DialogUt(D(), NoProc_ModDialogUt);
      // The graph entries' names take the sizes they fit in with the new font.
      for (int32_t e = 0; e < EntryCount_OnlineBase; ++e) {
        // Each of the EntryCount_OnlineBase X and Y entry lists is refitted separately.
        FitListChoice_DialogUt(D(), EnX0_OnlineFill + e);
        FitListChoice_DialogUt(D(), EnY0_OnlineFill + e);
      }
      RedrawWindow();
      break;
    case 5:
      PlaceSwitchList(true);
      Redraw(WindowSwitch_OnlineFill);
      break;
    case 6:
      PlaceSwitchList(false);
      RedrawWindow();
      break;
    default: break;
  }
  return true;
}

// "XScale" and "YScale" show their mode in short.
void ScaleFrameProc(int32_t item) {
  DialogItem* it = Item(item);
  if (it == nullptr) return;
  // An item without a value address counts as mode 0; e.g. mode 2 shows "Auto Swp.", and any value
  // other than 1 or 2 shows "Fixed".
  const uint8_t mode = it->valueAddress != nullptr ? *static_cast<const uint8_t*>(it->valueAddress) : 0;
  const char* text = mode == 1 ? "Auto Ser." : mode == 2 ? "Auto Swp." : "Fixed";
  SetItemText(item, ConstStringRef(text, int32_t(std::strlen(text))));
  // The shadow is drawn after the text is set.
  DropShadow_ModDialogIcons(item);
}

// The explicit binds come first: the loop further down only fills items that still have no
// procedures, so moving it ahead would change which items get the plain handling.
void FillProcs() {
  Bind(GraphWin1_OnlineFill, &GraphWinSet[0], SetGraphWin1, UpdateGraphWin1);
  Bind(GraphWin2_OnlineFill, &GraphWinSet[1], SetGraphWin2, UpdateGraphWin2);
  Bind(GraphsLabel_OnlineFill, &GraphsLabelSet, SetGraphWin);
  // The method and function rows sit two items apart, e.g. row 2 binds OA1+4 and Ana1+4.
  for (int32_t r = 0; r < 4; ++r) {
    Bind(OA1_OnlineFill + 2 * r, &MethodRowOn[r], DoSetOnlinePool_OnlineProcs);
    Bind(Ana1_OnlineFill + 2 * r, &FunctionRowOn[r], DoSetActiveFunction_OnlineProcs);
  }
  Bind(OABegin_OnlineFill, nullptr, DoBeginOnlineScroll_OnlineProcs);
  Bind(OAPageLeft_OnlineFill, nullptr, DoLeftOnlineScroll_OnlineProcs);
  Bind(OAPageRight_OnlineFill, nullptr, DoRightOnlineScroll_OnlineProcs);
  Bind(OAEnd_OnlineFill, nullptr, DoEndOnlineScroll_OnlineProcs);
  Bind(Assign_OnlineFill, nullptr, DoAssign);
  Bind(Duplicate_OnlineFill, nullptr, DoDuplicate);
  Bind(CopyToPool_OnlineFill, nullptr, DoCopyToPool);
  Bind(Load_OnlineFill, nullptr, LoadAction);
  Bind(Save_OnlineFill, nullptr, SaveAction);
  Bind(Merge_OnlineFill, nullptr, DoMerge_OnlineProcs);
  Bind(Delete_OnlineFill, nullptr, DoDeleteOnline_OnlineProcs);
  Bind(New_OnlineFill, nullptr, DoNewOnline_OnlineProcs);
  Bind(Move_OnlineFill, nullptr, DoMoveOnline_OnlineProcs);
  Bind(Name_OnlineFill, nullptr, DoNameOnline_OnlineProcs);
  Bind(OnlineControl_OnlineFill, &ControlValue, SetOnlineControl, UpdateOnlineControl);
  // The switch list's value is this window's entry of C().WindowSwitch itself.
  Bind(WindowSwitch_OnlineFill, &C().WindowSwitch[WindowSwitchEntry_OnlineFill], SwitchToWindow);
  Bind(GraphBegin_OnlineFill, nullptr, DoBeginGraphScroll_OnlineProcs);
  Bind(GraphPageLeft_OnlineFill, nullptr, DoLeftGraphScroll_OnlineProcs);
  Bind(GraphPageRight_OnlineFill, nullptr, DoRightGraphScroll_OnlineProcs);
  Bind(GraphEnd_OnlineFill, nullptr, DoEndGraphScroll_OnlineProcs);
  // Three graph rows, each with a selector and an "active" item.
  for (int32_t r = 0; r < 3; ++r) {
    Bind(Gr1_OnlineFill + r, nullptr, SetOnlineGraph_OnlineProcs);
    Bind(Gr1Active_OnlineFill + r, nullptr, SetOnlineWindow_OnlineProcs);
  }
  Bind(GrCopy_OnlineFill, nullptr, CopyGraph_OnlineProcs);
  Bind(Redraw_OnlineFill, nullptr, RedrawActiveGraph_OnlineProcs);
  Bind(Print_OnlineFill, nullptr, DoPrint_OnlineProcs);
  Bind(GrSave_OnlineFill, nullptr, DoSaveGraph);
  Bind(FuncBegin_OnlineFill, nullptr, DoBeginFunctionScroll_OnlineProcs);
  Bind(FuncPageLeft_OnlineFill, nullptr, DoLeftFunctionScroll_OnlineProcs);
  Bind(FuncPageRight_OnlineFill, nullptr, DoRightFunctionScroll_OnlineProcs);
  Bind(FuncEnd_OnlineFill, nullptr, DoEndFunctionScroll_OnlineProcs);
  Bind(NewFunction_OnlineFill, nullptr, DoNewFunction_OnlineProcs);
  Bind(DelFunction_OnlineFill, nullptr, DoDeleteFunction_OnlineProcs);
  Bind(MoveFunction_OnlineFill, nullptr, DoMoveFunction_OnlineProcs);
  Bind(ListFunctionItem_OnlineFill, nullptr, ListFunction_OnlineFill);
  Bind(ChangeFuncKind_OnlineFill, nullptr, DoChangeActiveFunction_OnlineProcs);
  Bind(Cursor_OnlineFill, nullptr, SetCursor);
  Bind(LBound_OnlineFill, nullptr, SyncCursors);
  Bind(RBound_OnlineFill, nullptr, SyncCursors);
  Bind(Type_OnlineFill, nullptr, DoChangeActiveFunction_OnlineProcs);
  // The Y trace item keeps its choice in TraceSelection; the two operand items share its set
  // procedure but update through UpdateOperand.
  Bind(YTrace_OnlineFill, &TraceSelection, SetTraceCount_OnlineProcs, UpdateTraceCount_OnlineProcs);
  Bind(LeftOp_OnlineFill, nullptr, SetTraceCount_OnlineProcs, UpdateOperand);
  Bind(RightOp_OnlineFill, nullptr, SetTraceCount_OnlineProcs, UpdateOperand);
  Bind(SourceVal_OnlineFill, nullptr, UpdateFunctionKind_OnlineFill);
  Bind(TargetVal_OnlineFill, nullptr, UpdateFunctionKind_OnlineFill);
  Bind(DoFit_OnlineFill, nullptr, CheckDoFit_OnlineProcs);
  Bind(CursorSource_OnlineFill, &CursorSourceValue, SetCursorSource, UpdateCursorSource);
  Bind(Baseline_OnlineFill, nullptr, SetBaseline);
  Bind(AvgPoints_OnlineFill, nullptr, MakeAvgPointsOdd_OnlineFill);
  Bind(XTraceAmpl_OnlineFill, &XTraceAmplValue, SetXTraceAmpl, UpdateXTraceAmpl);
  Bind(XTraceScale_OnlineFill, &XTraceScaleValue, SetXTraceScale, UpdateXTraceScale);
  Bind(ParseEdit_OnlineFill, nullptr, EditParseText);
  Bind(ParseText_OnlineFill, nullptr, CheckParserText);
  Bind(FName_OnlineFill, nullptr, SetFName, UpdateFName);
  Bind(XMin_OnlineFill, nullptr, CopyXfixed_OnlineProcs);
  Bind(XMax_OnlineFill, nullptr, CopyXfixed_OnlineProcs);
  Bind(YMin_OnlineFill, nullptr, CopyYfixed_OnlineProcs);
  Bind(YMax_OnlineFill, nullptr, CopyYfixed_OnlineProcs);
  Bind(ScMore_OnlineFill, nullptr, SetScalingProperties_OnlineProcs);
  Bind(SharedX_OnlineFill, nullptr, SetSharedX_OnlineProcs);
  for (int32_t e = 0; e < 4; ++e) Bind(EMore0_OnlineFill + e, nullptr, SetEntryProperties_OnlineProcs);
  // Every other item shows its own text or value.
  for (int32_t item = 1; item <= LastItem_OnlineFill; ++item) {
    DialogItem* it = Item(item);
    // Only items with neither action nor update procedure and whose value is absent or held in the
    // item itself are reset to no value address and no procedures.
    if (it != nullptr && it->actionProc == NoProc_ModDialogUt && it->secondProc == NoProc_ModDialogUt &&
        (it->valueAddress == nullptr || it->valueAddress == &it->value))
      FillProcField_ModDialogUt(D(), item, nullptr, NoProc_ModDialogUt, NoProc_ModDialogUt);
  }
  // The graph items' handlers are bound after the fallback loop.
  BindGraphHandlers();
  // Both name fields accept at most 31 characters.
  if (DialogItem* name = Item(Name_OnlineFill)) name->maxLength = 31;
  if (DialogItem* name = Item(FName_OnlineFill)) name->maxLength = 31;
  for (int32_t item : {OABegin_OnlineFill, OAPageLeft_OnlineFill, GraphBegin_OnlineFill, GraphPageLeft_OnlineFill,
                       FuncBegin_OnlineFill, FuncPageLeft_OnlineFill})
    if (DialogItem* it = Item(item)) it->drawItemProc = LeftArrow_DialogUt;
  for (int32_t item : {OAPageRight_OnlineFill, OAEnd_OnlineFill, GraphPageRight_OnlineFill, GraphEnd_OnlineFill,
                       FuncPageRight_OnlineFill, FuncEnd_OnlineFill})
    if (DialogItem* it = Item(item)) it->drawItemProc = RightArrow_DialogUt;
  // The graph window items and their label get 16 digits.
  for (int32_t item : {GraphWin1_OnlineFill, GraphWin2_OnlineFill, GraphsLabel_OnlineFill})
    if (DialogItem* it = Item(item)) it->digits = 16;
  if (DialogItem* label = Item(GraphsLabel_OnlineFill)) {
    label->drawItemProc = MultiCheckLabel_ModDialogIcons;
    label->specific.check.firstLabel = 1;
  }
  // For these three items a click runs the action at once; the Type item is also made executable
  // so CheckModification does not refuse it.
  for (int32_t item : {GraphsLabel_OnlineFill, WindowSwitch_OnlineFill, Type_OnlineFill})
    if (DialogItem* it = Item(item)) it->clickExecutes = true;
  if (DialogItem* type = Item(Type_OnlineFill)) type->isExecutable = true;
  for (int32_t item : {XScale_OnlineFill, YScale_OnlineFill})
    if (DialogItem* it = Item(item)) it->drawItemProc = ScaleFrameProc;
  // The framework's before and refused filters, draw procedure and execute guard are handed back
  // unchanged; only the other procedures are replaced.
  SetProcs_ModDialog(D(), CheckModification, ResizeProc, Activate, Deactivate, D()->beforeFilter,
                     D()->refusedFilter, AfterFilter, D()->drawProc, HideDialog, BroadcastCall, D()->executeGuard);
}

}  // namespace

// ---------------------------------------------------------------------------
// Life cycle.

void InitModules_OnlineDialog() {
  // The module variables are cleared before the records and sub-modules are set up.
  ClearModuleVariables();
  ClearRecord_ModDialogUt(&Dialog_OnlineDialog);
  ClearRecord_ModDialogUt(&GraphDialog1_OnlineDialog);
  ClearRecord_ModDialogUt(&GraphDialog2_OnlineDialog);
  // The online analysis reaches the Analysis window through this pointer.
  Dialog_OnlineBase = &Dialog_OnlineDialog;
  // The graph windows are drawn by the online analysis in these records.
  Dialogs_OnlineGraphs[1] = &GraphDialog1_OnlineDialog;
  Dialogs_OnlineGraphs[2] = &GraphDialog2_OnlineDialog;
  // The sub-modules start in this order, with OnlineProcs last.
  InitModule_OnlineTree();
  InitModule_OnlineFile();
  InitModule_OnlineRun();
  InitModule_OnlineGraphs();
  InitModule_OnlineEntries();
  InitModule_OnlineScale();
  InitModule_OnlineFunction();
  InitModule_OnlineExport();
  InitModule_ParametricPlot();
  InitModule_OnlineProcs();
  // The folders below reach the window through these.
  Hook_SelectAnalysis_OnlineDialog = SelectAnalysis_OnlineDialog;
  Hook_SetMinValue_OnlineDialog = SetMinValue_OnlineDialog;
  Hook_SetMaxValue_OnlineDialog = SetMaxValue_OnlineDialog;
  // The callers hand the method name of their sequence record, which takes
  // the name of the method actually used.
  Hook_CopyOnlinePlot_OnlineDialog = [](ConstStringRef name) {
    // The const is cast away so that CopyOnlinePlot_OnlineDialog can write the method's name back
    // into the caller's buffer.
    return CopyOnlinePlot_OnlineDialog(StringRef(const_cast<char*>(name.Chars), name.High));
  };
  Hook_CleanAssignedPool_OnlineDialog = CleanAssignedPool_OnlineDialog;
  Hook_CopyCursors_OnlineDialog = CopyCursors_OnlineDialog;
  Hook_UpdateBounds_OnlineDialog = UpdateBounds_OnlineDialog;
  Hook_ExecuteEvent_OnlineDialog = ExecuteEvent_OnlineDialog;
  // The mode arrives as int32_t and is narrowed to uint8_t.
  Hook_SwitchOnlineControl_OnlineDialog = [](int32_t mode) { SwitchOnlineControl_OnlineDialog(uint8_t(mode)); };
  InstallPoolHooks();
}

// A failed graph set-up or run start only makes the result FALSE, while a failed window record,
// dialog or sub-dialog returns FALSE at once.
bool Initialize_OnlineDialog() {
  bool result = Initialize_OnlineGraphs();
  const int32_t height = DialogHeight_OnlineFill();
  // The top passed is C().OnlineTop plus the window height.
  if (!InitializeRecord_ModDialogUt(D(), ItemVector_OnlineBase, true, true, "Analysis", "Analysis", C().DialogFont,
                                    C().DialogFontSize, LastItem_OnlineFill, C().OnlineLeft, C().OnlineTop + height,
                                    Width, height, 900)) {
    OK_Alert("Cannot setup Analysis Dialog");
    return false;
  }
  if (!Initialize_ModDialog(D(), 1, FillDialog_OnlineFill, CreateMenuLists_OnlineFill, true, true, false,
                            C().OnlineShow, false, "A")) {
    OK_Alert("Cannot initialize Analysis Dialog");
    return false;
  }
  // Registers the window in the setup's window table under the analysis slot.
  WindowDialogs_SetupProcs[int32_t(SetupWindow::analysis)] = D();
  FillProcs();
  FillDragFields_OnlineFill();
  CheckAllValues_ModDialogUt(D());
  // In amplifier-only mode no analysis file is loaded; the saved position is restored only when
  // loading succeeds.
  if (!AmplOnly_StimBase && Load_OnlineDialog(false)) {
    int32_t index = C().ActiveMethodIndex;
    int32_t offset = C().MethodScrollOffset;
    // Example: stored index 3 and offset 5 with 6 methods give 8 > 6, so the position resets to
    // index 1, offset 0.
    if (index + offset > MethodCount() || index < 1 || offset < 0) {
      index = 1;
      offset = 0;
    }
    ActiveMethodIndex_OnlineBase = index;
    MethodScrollOffset_OnlineBase = offset;
    SetOnline_OnlineProcs();
  }
  // The working pool is set whether or not a file was loaded.
  SetOnlinePool_OnlineProcs(false);
  InitializeOnlineControl();
  RedrawWindow();
  if (!Initialize_OnlineRun()) result = false;
  // The dialog's state is stored after the run module started, before the sub-dialogs are
  // initialized.
  StoreAndAlert_ModDialog(D(), "Analysis");
  if (!InitDialog_OnlineEntries() || !InitDialog_OnlineFunction() || !InitDialog_OnlineScale()) return false;
  return result;
}

bool Load_OnlineDialog(bool ask) { return Load_OnlineProcs(ask); }

void Shutdown_OnlineDialog() {
  // The data file's pool belongs to the data file; the master pool is ours.
  if (MasterPool_OnlineBase != nullptr && MasterPool_OnlineBase != S().Trees.OnlinePlotTree)
    Shutdown_Tree(MasterPool_OnlineBase);
  // The module variables are cleared before the sub-modules and the window shut down.
  ClearModuleVariables();
  Shutdown_OnlineEntries();
  Shutdown_OnlineScale();
  Shutdown_OnlineFunction();
  Shutdown_OnlineGraphs();
  Shutdown_OnlineRun();
  Shutdown_ModDialog(D());
  Shutdown_ParametricPlot();
  ReleaseSortPlace();
}

// Delegates to OnlineFill.
void SetMatrixLimits_OnlineDialog() { SetMatrixLimits_OnlineFill(); }
