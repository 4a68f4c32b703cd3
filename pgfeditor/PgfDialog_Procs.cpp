// The table of item procedures of the pulse generator editor and the window's
// small handlers: views, window switch, auto range, the analysis button, the
// sequence parameters, automatic sample interval, listing and copy, the break
// menu, the read-only pool buttons and the answers to broadcasts.
#include <cmath>

#include "amplifier/Amplifier.h"
#include "analysis/OnlineRun.h"
#include "appenv/Alert.h"
#include "datafiles/TreeProcs.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "display/OsciProcs.h"
#include "pgfeditor/PgfBase.h"
#include "pgfeditor/PgfDialog.h"
#include "pgfeditor/PgfDialogInternal.h"
#include "pgfeditor/PgfFill.h"
#include "pgfeditor/PgfIcons.h"
#include "pgfeditor/PgfProcs.h"
#include "runtime/RealTime.h"
#include "stimulus/PgfPool.h"

using namespace pgfeditor;

namespace {

// The configuration's window-switch entry that the editor's list is bound to.
constexpr int32_t WindowSwitchEntry = 72;

// Items the layout does not define are skipped, so the table may name items that are absent from a
// layout.
void FillProcField(int32_t item, NoProc_Type action, NoProc_Type second) {
  if (Laid(item)) FillProcField_ModDialogUt(D(), item, nullptr, action, second);
}

// Same as FillProcField, but binds the item to address.
void FillProcAndPointerField(int32_t item, void* address, NoProc_Type action, NoProc_Type second) {
  if (Laid(item)) FillProcField_ModDialogUt(D(), item, address, action, second);
}

void SetDraw(int32_t item, ItemProc_Type draw) {
  if (DialogItem* it = It(item); it != nullptr && it->kind != NotKnown_ItemKind) it->drawItemProc = draw;
}

// Only list items get a first mark, stored as a 16-bit value.
void SetFirstMark(int32_t item, int32_t entry) {
  if (DialogItem* it = It(item); it != nullptr && it->kind == List_ItemKind) it->specific.list.firstMark = int16_t(entry);
}

// Used for the window switch and the segment columns' Store and Class lists, where choosing the
// entry already shown must still run the action.
void ActsOnSameEntry(int32_t item) {
  if (DialogItem* it = It(item); it != nullptr && it->kind != NotKnown_ItemKind) it->clickExecutes = true;
}

// ---------------------------------------------------------------------------
// Small handlers.

void ShowFullViewItems() { ShowViewItems_PgfFill(true, false, false, true); }
void ShowCondensedViewItems() { ShowViewItems_PgfFill(false, true, false, true); }
void ShowCartoonViewItems() { ShowViewItems_PgfFill(false, false, true, true); }

// Passes the switch list's selected entry, 0-based, to the window switch.
void SwitchToWindow() { Hook_ListSwitch_WindowSwitch(ListValue(WindowSwitch_PgfFill)); }

void SetAutoRange() {
  StimulationRecord* s = GetCurrentSequence_PgfDialog();
  // Nothing happens without a sequence, while HtTemplate is 0, or in selection mode 1.
  if (s == nullptr || s->HtTemplate == 0 || GetSelectionMode_ModDialog() == 1) return;
  // The negated test also catches a NaN interval. For example, 0.5 alerts and clears HtTemplate,
  // while 1.0 passes.
  if (!(s->SampleInterval > 0.999999)) {
    OK_Alert("Sample Interval must be >= 1.0s for Auto Current Range!");
    s->HtTemplate = 0;
    return;
  }
  // Sets StoreAsReal_Stim on every channel and keeps its other compression bits.
  for (int32_t n = 1; n <= Channels(s); ++n) Channel_Stim(s, n)->CompressionMode |= StoreAsReal_Stim;
}

void EditAnalysis() {
  StimulationRecord* s = GetCurrentSequence_PgfDialog();
  if (s == nullptr || !AllowToSwitch_PgfProcs()) return;
  // If the sequence's analysis is found, the analysis editor comes to the front when its hook
  // returns a window. Otherwise an alert quotes the analysis name.
  if (Hook_SelectAnalysis_OnlineDialog(ConstStringRef(s->AnalysisName))) {
    if (DialogRecord* editor = Hook_Dialog_OnlineDialog()) BringToFront_ModDialog(editor);
    return;
  }
  char text[96] = "Analysis \"";
  Concat_Strings(text, s->AnalysisName);
  Concat_Strings(text, "\" not found.");
  OK_Alert(text);
}

void CheckParam() {
  // Any NaN or infinite pool parameter is reset to 0. This cleans the whole array, whichever
  // parameter item triggered it; a null pool root is skipped.
  auto* root = static_cast<StimRootRecord*>(PgfPoolRoot_PgfBase);
  if (root == nullptr) return;
  for (double& p : root->Params)
    if (!std::isfinite(p)) p = 0.0;
}

void BlinkSampleInt() {
  // Flashes the item: inverts it, forces it onto the screen, waits 0.1 s, then restores and shows
  // it again.
  InvertItem_ModDialog(D(), SampleInt_PgfFill);
  ForceUpdate_ModDialog(D());
  Wait_RealTime(0.1);
  UpdateItem_ModDialog(D(), SampleInt_PgfFill);
  ForceUpdate_ModDialog(D());
}

void SetAutoSample() {
  StimulationRecord* s = GetCurrentSequence_PgfDialog();
  if (s == nullptr) return;
  char message[256] = "";
  // On success the interval flashes unless PeriodicHold is set, and checks are re-enabled when
  // checking is on. On failure the amplifier's message is shown.
  if (SetAutoSample_Amplifier(s, false, true, StringRef(message))) {
    if (!S().PeriodicHold) BlinkSampleInt();
    if (CheckingEnabled_PgfBase) EnableChecks_PgfProcs();
  } else {
    OK_Alert(message);
  }
}

void DoList() {
  if (StimulationRecord* s = GetCurrentSequence_PgfDialog()) ShowStimulation_PgfPool(s, false);
}

void SetCondBreak() {
  if (GetSelectionMode_ModDialog() == 1) return;
  // Reads the marks the click chose, then restores the previous value, so XOR gives the changed
  // bits. Chosen 0b100001 against a restored 0b000001 gives bit 5, which turns BreakOnNext on.
  const uint16_t chosen = ListMarks(CondBreakH_PgfFill);
  RestoreLastValue_ModDialog(D());
  const uint16_t changed = uint16_t(chosen ^ ListMarks(CondBreakH_PgfFill));
  StimulationRecord* s = GetCurrentSequence_PgfDialog();
  StimChannelRecord* c = GetCurrentChannel_PgfDialog();
  if (s == nullptr || c == nullptr) return;
  // A change in bit 5 wins. Otherwise the lowest changed bit from 0 to 3 becomes the channel's
  // BreakMode, and other bits are ignored.
  if ((changed & (1 << 5)) != 0) {
    s->BreakOnNext = (chosen & (1 << 5)) != 0;
    return;
  }
  for (uint8_t mode = 0; mode <= 3; ++mode) {
    if ((changed & (1u << mode)) != 0) {
      c->BreakMode = mode;
      return;
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------

void FillProcs_PgfDialog() {
  DialogRecord* d = D();
  FillProcField(FullView_PgfFill, ShowFullViewItems, NoProc_ModDialogUt);
  FillProcField(CondensedView_PgfFill, ShowCondensedViewItems, NoProc_ModDialogUt);
  FillProcField(CartoonView_PgfFill, ShowCartoonViewItems, NoProc_ModDialogUt);
  // Each view button owns its group, 1 to 3.
  SetGroupOwner_ModDialogUt(d, 1, FullView_PgfFill);
  SetGroupOwner_ModDialogUt(d, 2, CondensedView_PgfFill);
  SetGroupOwner_ModDialogUt(d, 3, CartoonView_PgfFill);
  FillProcField(PgfWindow_PgfFill, NoProc_ModDialogUt, UpdateWindow_PgfBase);
  FillProcAndPointerField(WindowSwitch_PgfFill, &C().WindowSwitch[WindowSwitchEntry], SwitchToWindow,
                          NoProc_ModDialogUt);
  ActsOnSameEntry(WindowSwitch_PgfFill);
  // Lambdas read the hook pointers when clicked, so a hook installed after this fill is still the
  // one called.
  FillProcField(SineWave_PgfFill, [] { Hook_SineExtension_LockInPgf(); }, NoProc_ModDialogUt);
  FillProcField(SquareWave_PgfFill, [] { Hook_SquareExtension_LockInPgf(); }, NoProc_ModDialogUt);
  FillProcField(Photometry_PgfFill, [] { Hook_Show_PhotometryPgf(); }, NoProc_ModDialogUt);
  // Photometry and Imaging both open the photometry panel.
  FillProcField(Imaging_PgfFill, [] { Hook_Show_PhotometryPgf(); }, NoProc_ModDialogUt);
  FillProcField(ChirpWave_PgfFill, [] { Hook_PgfExtension_ChirpPgf(); }, NoProc_ModDialogUt);
  FillProcField(Load_PgfFill, DoLoad_PgfProcs, NoProc_ModDialogUt);
  FillProcField(Save_PgfFill, DoSave_PgfProcs, NoProc_ModDialogUt);
  FillProcField(Merge_PgfFill, DoMerge_PgfProcs, NoProc_ModDialogUt);
  FillProcField(Entry_PgfFill, DoEntryName_PgfProcs, NoProc_ModDialogUt);
  FillProcField(List_PgfFill, DoList, NoProc_ModDialogUt);
  FillProcField(Copy_PgfFill, DoCopy_PgfProcs, NoProc_ModDialogUt);
  FillProcField(Move_PgfFill, DoMove_PgfProcs, NoProc_ModDialogUt);
  FillProcField(Undo_PgfFill, DoUndo_PgfProcs, NoProc_ModDialogUt);
  FillProcField(Delete_PgfFill, DoDelete_PgfProcs, NoProc_ModDialogUt);
  // Pool sequence rows are items 2*row+3: row 1 is item 5 and row 2 is item 7, up to
  // SeqRows_PgfBase.
  for (int32_t row = 1; row <= SeqRows_PgfBase; ++row)
    FillProcField(2 * row + 3, DoSetPoolSequence_PgfProcs, NoProc_ModDialogUt);
  FillProcField(BeginSeq_PgfFill, DoBeginSeqScroll_PgfProcs, NoProc_ModDialogUt);
  FillProcField(LeftSeq_PgfFill, DoLeftSeqScroll_PgfProcs, NoProc_ModDialogUt);
  FillProcField(RightSeq_PgfFill, DoRightSeqScroll_PgfProcs, NoProc_ModDialogUt);
  FillProcField(EndSeq_PgfFill, DoEndSeqScroll_PgfProcs, NoProc_ModDialogUt);
  SetDraw(BeginSeq_PgfFill, LeftArrow_DialogUt);
  SetDraw(LeftSeq_PgfFill, LeftArrow_DialogUt);
  SetDraw(RightSeq_PgfFill, RightArrow_DialogUt);
  SetDraw(EndSeq_PgfFill, RightArrow_DialogUt);
  FillProcField(BeginSeg_PgfFill, DoBeginSegScroll_PgfProcs, NoProc_ModDialogUt);
  FillProcField(LeftSeg_PgfFill, DoLeftSegScroll_PgfProcs, NoProc_ModDialogUt);
  FillProcField(RightSeg_PgfFill, DoRightSegScroll_PgfProcs, NoProc_ModDialogUt);
  FillProcField(EndSeg_PgfFill, DoEndSegScroll_PgfProcs, NoProc_ModDialogUt);
  SetDraw(BeginSeg_PgfFill, LeftArrow_DialogUt);
  SetDraw(LeftSeg_PgfFill, LeftArrow_DialogUt);
  SetDraw(RightSeg_PgfFill, RightArrow_DialogUt);
  SetDraw(EndSeg_PgfFill, RightArrow_DialogUt);
  FillProcField(PageUpChan_PgfFill, DoPageUpChnScroll_PgfProcs, NoProc_ModDialogUt);
  FillProcField(UpChan_PgfFill, DoUpChnScroll_PgfProcs, NoProc_ModDialogUt);
  FillProcField(DownChan_PgfFill, DoDownChnScroll_PgfProcs, NoProc_ModDialogUt);
  FillProcField(PageDownChan_PgfFill, DoPageDownChnScroll_PgfProcs, NoProc_ModDialogUt);
  SetDraw(PageUpChan_PgfFill, UpArrow_DialogUt);
  SetDraw(UpChan_PgfFill, UpArrow_DialogUt);
  SetDraw(DownChan_PgfFill, DownArrow_DialogUt);
  SetDraw(PageDownChan_PgfFill, DownArrow_DialogUt);
  FillProcField(SetChan_PgfFill, DoSetChn_PgfProcs, UpdateActiveChannel_PgfProcs);
  FillProcField(OwnTime_PgfFill, CheckTimeSegments_PgfProcs, NoProc_ModDialogUt);
  FillProcField(AutoSample_PgfFill, SetAutoSample, NoProc_ModDialogUt);
  FillProcField(SampleInt_PgfFill, CheckIfSampleMultiple_PgfProcs, NoProc_ModDialogUt);
  SetDraw(SampleInt_PgfFill, DrawSampleInterval_PgfIcons);
  FillProcField(SweepInt_PgfFill, CheckSweepInterval_PgfProcs, NoProc_ModDialogUt);
  FillProcField(AnalEdit_PgfFill, EditAnalysis, NoProc_ModDialogUt);
  FillProcField(AnalName_PgfFill, DoAnalName_PgfProcs, NoProc_ModDialogUt);
  FillProcField(StartWait_PgfFill, DoStartWait_PgfProcs, NoProc_ModDialogUt);
  SetFirstMark(StartWait_PgfFill, 4);
  FillProcField(CondBreakH_PgfFill, SetCondBreak, NoProc_ModDialogUt);
  SetFirstMark(CondBreakH_PgfFill, 1);
  FillProcField(ScanRate_PgfFill, ToggleScanRate_PgfProcs, NoProc_ModDialogUt);
  FillProcField(LeakComp_PgfFill, SetLeakComp_PgfProcs, NoProc_ModDialogUt);
  FillProcField(LeakNo_PgfFill, SetNoLeaks_PgfProcs, NoProc_ModDialogUt);
  FillProcField(StartSeg_PgfFill, SetStartSeg_PgfProcs, NoProc_ModDialogUt);
  FillProcField(StartTime_PgfFill, SetStartTime_PgfProcs, NoProc_ModDialogUt);
  FillProcField(AutoRange_PgfFill, SetAutoRange, NoProc_ModDialogUt);
  FillProcField(Execute_PgfFill, ExecuteSequence_PgfProcs, NoProc_ModDialogUt);
  // The Checking box writes CheckingEnabled_PgfBase directly; Activate sets this flag, and
  // AfterFilterEvent reads it.
  FillProcAndPointerField(Checking_PgfFill, &CheckingEnabled_PgfBase, EnableChecks_PgfProcs, UpdateChecks_PgfProcs);
  FillProcAndPointerField(PictMode_PgfFill, &C().PgfPictMode, UpdateWindow_PgfBase, NoProc_ModDialogUt);
  for (int32_t item = FirstParam_PgfFill; item <= LastParam_PgfFill; ++item)
    FillProcField(item, CheckParam, NoProc_ModDialogUt);
  SetDraw(FiltFactor_PgfFill, DrawFilterFactor_PgfIcons);
  for (int32_t item : {StimChnTime_PgfFill, TotSwpTime_PgfFill, StoredSwpTime_PgfFill}) SetDraw(item, DrawTime_PgfIcons);
  for (int32_t c = 1; c <= SegColumns_PgfFill; ++c) {
    FillProcField(SegItem_PgfFill(c, Store_PgfFill), DoCheckStore_PgfProcs, NoProc_ModDialogUt);
    FillProcField(SegItem_PgfFill(c, Class_PgfFill), DoInsertDelete_PgfProcs, NoProc_ModDialogUt);
    // An empty column shows "Constant" and "Not Stored": choosing them adds a segment.
    ActsOnSameEntry(SegItem_PgfFill(c, Store_PgfFill));
    ActsOnSameEntry(SegItem_PgfFill(c, Class_PgfFill));
    // Amplitude and its type share SetVoltage; duration and its type share SetDuration.
    FillProcField(SegItem_PgfFill(c, Ampl_PgfFill), SetVoltage_PgfProcs, NoProc_ModDialogUt);
    FillProcField(SegItem_PgfFill(c, Vtype_PgfFill), SetVoltage_PgfProcs, NoProc_ModDialogUt);
    FillProcField(SegItem_PgfFill(c, Dur_PgfFill), SetDuration_PgfProcs, NoProc_ModDialogUt);
    FillProcField(SegItem_PgfFill(c, Ttype_PgfFill), SetDuration_PgfProcs, NoProc_ModDialogUt);
    FillProcField(SegItem_PgfFill(c, Vmode_PgfFill), DoSetVIncMode_PgfProcs, NoProc_ModDialogUt);
    SetFirstMark(SegItem_PgfFill(c, Vmode_PgfFill), 8);
    FillProcField(SegItem_PgfFill(c, Tmode_PgfFill), DoSetTIncMode_PgfProcs, NoProc_ModDialogUt);
    SetFirstMark(SegItem_PgfFill(c, Tmode_PgfFill), 7);
    FillProcField(SegItem_PgfFill(c, ScanRateCol_PgfFill), SetScanRate_PgfProcs, NoProc_ModDialogUt);
  }
  // Indexed by row minus one, so ChnRows_PgfFill must not exceed 4.
  const NoProc_Type updateDac[] = {UpdateDac1_PgfProcs, UpdateDac2_PgfProcs, UpdateDac3_PgfProcs, UpdateDac4_PgfProcs};
  const NoProc_Type updateAdc[] = {UpdateAdc1_PgfProcs, UpdateAdc2_PgfProcs, UpdateAdc3_PgfProcs, UpdateAdc4_PgfProcs};
  for (int32_t r = 1; r <= ChnRows_PgfFill; ++r) {
    FillProcField(ChnItem_PgfFill(r, Chan_PgfFill), DoSetPoolChn_PgfProcs, NoProc_ModDialogUt);
    FillProcField(ChnItem_PgfFill(r, ChanDA_PgfFill), SetDac_PgfProcs, updateDac[r - 1]);
    FillProcField(ChnItem_PgfFill(r, ChanAD_PgfFill), SetAdc_PgfProcs, updateAdc[r - 1]);
    SetDraw(ChnItem_PgfFill(r, ChanAD_PgfFill), DrawFittedList_PgfIcons);
    SetDraw(ChnItem_PgfFill(r, ChanLMode_PgfFill), DrawFittedList_PgfIcons);
    FillProcField(ChnItem_PgfFill(r, ChanCompM_PgfFill), DoSetCompMode_PgfProcs, NoProc_ModDialogUt);
    SetDraw(ChnItem_PgfFill(r, ChanCompM_PgfFill), DrawCommandList_PgfIcons);
    SetFirstMark(ChnItem_PgfFill(r, ChanCompM_PgfFill), 2);
    FillProcField(ChnItem_PgfFill(r, ChanLink_PgfFill), DoSetLink_PgfProcs, NoProc_ModDialogUt);
    FillProcField(ChnItem_PgfFill(r, ChanStimID_PgfFill), DoSetStimID_PgfProcs, NoProc_ModDialogUt);
    SetDraw(ChnItem_PgfFill(r, ChanStimID_PgfFill), DrawStimToDacID_PgfIcons);
    SetFirstMark(ChnItem_PgfFill(r, ChanStimID_PgfFill), StimIDItemsOffset_PgfFill);
    FillProcField(ChnItem_PgfFill(r, ChanLeakOn_PgfFill), DoSetLeakOn_PgfProcs, NoProc_ModDialogUt);
  }
  // The lock state is applied after every item has its procedures, and the dialog's own procedures
  // are installed last.
  SetReadOnly_PgfDialog();
  InstallDialogProcs();
}

void SetReadOnly_PgfDialog() {
  // On a closed window nothing changes; broadcast code 7 reapplies the lock state.
  if (!IsOpen()) return;
  const bool unlocked = !S().ConfigLocked;
  for (int32_t item : {Load_PgfFill, Save_PgfFill, Merge_PgfFill, Copy_PgfFill, Move_PgfFill, Delete_PgfFill})
    if (DialogItem* it = It(item)) it->isEnabled = unlocked;
}

bool BroadcastCall_PgfDialog(int32_t code) {
  DialogRecord* d = D();
  // Codes 1, 3, 6 and 7 update the whole dialog, 2 resets colours, and 5 only redraws the switch
  // item. Other codes do nothing, and the function always returns true.
  switch (code) {
    case 1: Update_ModDialog(d); break;
    case 2: ResetColors_PgfBase(); break;
    case 3:
      SetFont_DialogUt(d, NoProc_ModDialogUt);
      Update_ModDialog(d);
      break;
    case 5:
      if (DialogItem* it = It(WindowSwitch_PgfFill)) MoveHideIcon_DialogUt(*it, false);
      Redraw(WindowSwitch_PgfFill);
      break;
    case 6:
      if (DialogItem* it = It(WindowSwitch_PgfFill)) MoveHideIcon_DialogUt(*it, true);
      Update_ModDialog(d);
      break;
    case 7:
      SetReadOnly_PgfDialog();
      Update_ModDialog(d);
      break;
    default: break;
  }
  return true;
}

void ToClipboard_PgfDialog() {
  // When the option-copy dialog takes the copy, nothing more is done.
  if (Hook_OptionCopyDialog_CopyToClipboard()) return;
  // View kind 1 copies the picture; any other kind copies the listing.
  if (C().PgfViewKind == 1) {
    CartoonToClipboard_PgfDialog();
    return;
  }
  // The same listing as DoList, but with the second argument true instead of false.
  if (StimulationRecord* s = GetCurrentSequence_PgfDialog()) ShowStimulation_PgfPool(s, true);
}

void CartoonToClipboard_PgfDialog() {
  StimulationRecord* s = GetCurrentSequence_PgfDialog();
  DialogItem* it = It(PgfWindow_PgfFill);
  if (s == nullptr || it == nullptr) return;
  char name[256] = "";
  Hook_DefaultName_CopyToClipboard(StringRef(name));
  // The default name gets "_" and the entry name appended: default "Copy" and entry "IV" give
  // "Copy_IV".
  Concat_Strings(name, "_");
  Concat_Strings(name, s->EntryName);
  GraphicsWindow* window = it->specific.framed.itemWindow;
  bool saved = false;
  // If output cannot be redirected, nothing is drawn. Otherwise the picture is redrawn into the
  // clipboard output, and the previous output is restored using the saved flag.
  if (!Hook_SetOutput_CopyToClipboard(window, saved, StringRef(name))) return;
  UpdateWindow_PgfBase();
  Hook_ResetOutput_CopyToClipboard(window, saved);
}
