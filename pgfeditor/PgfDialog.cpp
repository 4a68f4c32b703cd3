/*
 * Runs the pulse generator editor's window. The module init clears the dialog record and installs
 * the hooks that the lower editor sources call. Initialize fills the item procedures and records
 * each item's zero text. Activate and Deactivate decide, each time, whether the window may be
 * shown or left. The window has two modes, switched by S().ReplayMode: editing the pool, or
 * showing the stimulation record of a target selected in the data tree. EnterReplay and
 * LeaveReplay save and restore the pool's scroll offsets and active indices around that switch.
 * The extension hooks start as stubs that report no panel open, so the editor works even when no
 * higher subsystem replaces them.
 */
#include "pgfeditor/PgfDialog.h"

#include "appenv/Alert.h"
#include "datafiles/FileIO.h"
#include "datafiles/TreeProcs.h"
#include "datafiles/TreeTools.h"
#include "dialogs/ModDialog.h"
#include "display/ControlDialog.h"
#include "display/OsciDialog.h"
#include "display/OsciProcs.h"
#include "pgfeditor/PgfBase.h"
#include "pgfeditor/PgfDialogInternal.h"
#include "pgfeditor/PgfFill.h"
#include "pgfeditor/PgfProcs.h"
#include "protocols/ProtRunProcs.h"
#include "stimulus/PgfTempPool.h"
#include "stimulus/StimGen.h"
#include "storage/SetupProcs.h"

using namespace pgfeditor;

DialogRecord Dialog_PgfDialog;
// Zero-initialised, so every entry starts as a null item pointer.
DialogItemPtr ItemVector_PgfDialog[401] = {};

namespace {

// Defaults for the hooks below: no panel open, no action, and no analysis window.
bool NotOpen() { return false; }
void Nothing() {}
DialogRecord* NoDialog() { return nullptr; }

}  // namespace

// Callers invoke these hooks without a null check, so a subsystem may replace a hook but must
// never set it to null.
bool (*Hook_InPgfExtension_ChirpPgf)() = NotOpen;
void (*Hook_ClearInPgfExtension_ChirpPgf)() = Nothing;
void (*Hook_DoCancel_ChirpPgf)() = Nothing;
bool (*Hook_InPgfExtension_LockInPgf)() = NotOpen;
void (*Hook_ClearInPgfExtension_LockInPgf)() = Nothing;
void (*Hook_DoCancel_LockInPgf)() = Nothing;
bool (*Hook_InPgfExtension_PhotometryPgf)() = NotOpen;
void (*Hook_ClearInPgfExtension_PhotometryPgf)() = Nothing;
void (*Hook_DoCancel_PhotometryPgf)() = Nothing;
void (*Hook_SineExtension_LockInPgf)() = Nothing;
void (*Hook_SquareExtension_LockInPgf)() = Nothing;
void (*Hook_Show_PhotometryPgf)() = Nothing;
void (*Hook_PgfExtension_ChirpPgf)() = Nothing;
DialogRecord* (*Hook_Dialog_OnlineDialog)() = NoDialog;

namespace {

// While this is true, Deactivate leaves the window untouched.
bool AnyExtensionOpen() {
  return Hook_InPgfExtension_ChirpPgf() || Hook_InPgfExtension_LockInPgf() || Hook_InPgfExtension_PhotometryPgf();
}

// Cancels the extension panels and hides the window.
void CloseDialog() {
  // Each panel's Cancel runs before the window is hidden, so no extension panel is left open over
  // a hidden editor.
  Hook_DoCancel_ChirpPgf();
  Hook_DoCancel_LockInPgf();
  Hook_DoCancel_PhotometryPgf();
  Hide_ModDialog(D());
}

// The close box: refused while the sequence may not be left.
bool HideDialog(int32_t) {
  // Returning false keeps the window open when the current sequence may not be left.
  if (!AllowToSwitch_PgfProcs()) return false;
  CloseDialog();
  return true;
}

// The items that belong to the pool only, last first: the frame of the pool
// buttons (25) is drawn before the buttons inside it.
constexpr int32_t PoolItems[] = {AutoSample_PgfFill, Checking_PgfFill, Execute_PgfFill, ScanRate_PgfFill};

// Items are shown or hidden in descending order within each group: the parameter items, the listed
// pool items, items 31 to 28, then items 25 to 5.
void ShowPoolItems(bool shown) {
  for (int32_t item = LastParam_PgfFill; item >= FirstParam_PgfFill; --item) ShowItem_PgfBase(item, shown);
  for (int32_t item : PoolItems) ShowItem_PgfBase(item, shown);
  for (int32_t item = 31; item >= 28; --item) ShowItem_PgfBase(item, shown);
  for (int32_t item = 25; item >= 5; --item) ShowItem_PgfBase(item, shown);
}

// Uses the same items and order as ShowPoolItems; Activate calls it only in pool mode, after the
// full update.
void RedrawPoolItems() {
  for (int32_t item = LastParam_PgfFill; item >= FirstParam_PgfFill; --item) Redraw(item);
  for (int32_t item : PoolItems) Redraw(item);
  for (int32_t item = 31; item >= 28; --item) Redraw(item);
  for (int32_t item = 25; item >= 5; --item) Redraw(item);
}

// Adapter for Hook_GetIndexedSequence_PgfDialog. When entry n is missing or its name begins with
// an underscore, it returns false and leaves name and valid unchanged.
bool GetIndexedSequence(int32_t n, StringRef name, bool& valid) {
  StimulationRecord* s = GetIndexedSequence_PgfDialog(n);
  if (s == nullptr) return false;
  Assign_Strings(name, ConstStringRef(s->EntryName));
  valid = s->Valid;
  return true;
}

// The control window pages the sequence buttons: -2 to the first page, -1 back,
// 1 on, 2 to the last page; the editor's list follows.
void ScrollSeq(int32_t step) {
  // Any step other than -2, -1 or 1 scrolls to the end, so an unexpected value also goes to the
  // last page.
  switch (step) {
    case -2: DoBeginSeqScroll_PgfProcs(); break;
    case -1: DoLeftSeqScroll_PgfProcs(); break;
    case 1: DoRightSeqScroll_PgfProcs(); break;
    default: DoEndSeqScroll_PgfProcs(); break;
  }
}

void UpdateParamItem(int32_t index) {
  // Parameter items are two apart, so index 3 redraws FirstParam_PgfFill + 6. Indexes outside
  // 0..ParamCount_Stim-1 are ignored.
  if (index >= 0 && index < ParamCount_Stim) Redraw(FirstParam_PgfFill + 2 * index);
}

// The lower sources reach this dialog only through these hooks, so InitModule_PgfDialog must run
// before any of them calls one.
void InstallHooks() {
  Hook_GetCurrentSequence_PgfDialog = GetCurrentSequence_PgfDialog;
  Hook_EnableUndo_PgfProcs = EnableUndo_PgfProcs;
  Hook_UpdateParamItem_PgfDialog = UpdateParamItem;
  Hook_GetIndexedSequence_PgfDialog = GetIndexedSequence;
  // Unlike GetIndexedSequence, this also counts entries whose names begin with an underscore.
  Hook_SequenceExists_PgfBase = [](int32_t n) { return Sequence_Stim(PgfPoolRoot_PgfBase, n) != nullptr; };
  Hook_SetPoolSequence_PgfProcs = SetPoolSequence_PgfProcs;
  Hook_LeaveReplay_PgfProcs = CloseIfShowReplay_PgfDialog;
  Hook_CheckScrollOffset_PgfProcs = CheckScrollOffset_PgfProcs;
  Hook_ScrollSeq_PgfProcs = ScrollSeq;
  Hook_UpdateAll_PgfBase = UpdateAll_PgfBase;
  Hook_FindSequence_PgfProcs = FindSequence_PgfProcs;
  Hook_CloseIfShowReplay_PgfDialog = CloseIfShowReplay_PgfDialog;
  Hook_UpdateReplay_PgfDialog = UpdateReplay_PgfDialog;
  Hook_UpdateK5Lists_PgfFill = UpdateK5Lists_PgfFill;
}

}  // namespace

void InitModule_PgfDialog() {
  ClearRecord_ModDialogUt(&Dialog_PgfDialog);
  InstallHooks();
}

void InitModules_PgfDialog() {
  // PgfBase's start values are set first, then this module's record and hooks.
  InitModule_PgfBase();
  InitModule_PgfDialog();
}

bool Initialize_PgfDialog() {
  // When PgfBase fails, nothing else is built and false is returned.
  if (!Initialize_PgfBase()) return false;
  // FillProcs_PgfDialog ends by installing the dialog's own procedures, so they are in place
  // before the values are checked and the window is refreshed.
  FillProcs_PgfDialog();
  FillDragFields_PgfFill();
  // Copies each item's zero text into ZeroModes_PgfBase, indexed by item number; numbers without
  // an item record are skipped.
  for (int32_t item = 0; item <= LastItem_PgfFill; ++item)
    if (DialogItem* it = It(item)) ZeroModes_PgfBase[item] = it->zeroText;
  CheckAllValues_ModDialogUt(D());
  UpdateEverything_PgfBase(false);
  return true;
}

void Shutdown_PgfDialog() {
  Delete_PgfTempPool();
  Shutdown_ModDialog(D());
}

StimulationRecord* GetCurrentSequence_PgfDialog() {
  // In replay mode the data tree's stimulation node is the sequence, and the pool is not
  // consulted.
  if (S().ReplayMode) return reinterpret_cast<StimulationRecord*>(S().Trees.Stimulation);
  // Pool entry = visible row + scroll offset, so row 2 with offset 10 gives entry 12.
  return Sequence_Stim(PgfPoolRoot_PgfBase, ActiveSeqIndex_PgfBase + SeqScrollOffset_PgfBase);
}

StimChannelRecord* GetCurrentChannel_PgfDialog() {
  return Channel_Stim(GetCurrentSequence_PgfDialog(), ActiveChnIndex_PgfBase);
}

StimulationRecord* GetIndexedSequence_PgfDialog(int32_t n) {
  StimulationRecord* s = Sequence_Stim(PgfPoolRoot_PgfBase, n);
  // A leading underscore hides an entry from callers, exactly as if it were missing.
  if (s == nullptr || s->EntryName[0] == '_') return nullptr;
  return s;
}

StimulationRecord* FindSequence_PgfDialog(ConstStringRef name) { return FindSequence_PgfProcs(name); }

void UpdateWindow_PgfDialog() { UpdateWindow_PgfBase(); }

void UpdateReplay_PgfDialog(bool force) {
  if (!IsOpen() || !D()->isShown || !S().ReplayMode) return;
  // Without force, the window refreshes only when the tree's stimulation node differs from
  // CurrentReplaySeq_PgfBase.
  if (force || reinterpret_cast<StimulationRecord*>(S().Trees.Stimulation) != CurrentReplaySeq_PgfBase)
    UpdateEverything_PgfBase(false);
}

namespace {

// The template of a stored series can be shown: a data file is open and a
// target with its stimulation record is selected in its tree.
bool ReplayAllowed() {
  TreeHandle& trees = S().Trees;
  if (!trees.DataFile.open) {
    OK_Alert("No data file is open!");
    return false;
  }
  // The target may have changed in the Replay window since the path was taken.
  GetRelatives_TreeTools(trees, trees.LastSelection);
  // GetRelatives_TreeTools fills trees.Stimulation; null there means no target with a stimulation
  // record is selected.
  if (trees.Stimulation != nullptr) return true;
  OK_Alert("You must select a target in the data tree first!");
  return false;
}

}  // namespace

bool AllowToActivate_PgfDialog() {
  // In replay mode only the data tree matters; in pool mode the pool needs a current sequence.
  if (S().ReplayMode) return ReplayAllowed();
  if (GetCurrentSequence_PgfDialog() != nullptr) return true;
  OK_Alert("The Stimulation Tree is empty!");
  return false;
}

void Activate_PgfDialog() {
  // While a panel is open, activation only clears the flag of the first open panel (chirp, then
  // lock-in, then photometry) and refreshes the checking item and the picture. The mode and the
  // item layout stay as they were.
  if (Hook_InPgfExtension_ChirpPgf() || Hook_InPgfExtension_LockInPgf() || Hook_InPgfExtension_PhotometryPgf()) {
    if (Hook_InPgfExtension_ChirpPgf())
      Hook_ClearInPgfExtension_ChirpPgf();
    else if (Hook_InPgfExtension_LockInPgf())
      Hook_ClearInPgfExtension_LockInPgf();
    else
      Hook_ClearInPgfExtension_PhotometryPgf();
    Redraw(Checking_PgfFill);
    UpdateWindow_PgfBase();
    return;
  }
  if (!AllowToActivate_PgfDialog()) {
    // On refusal the window closes, and the oscilloscope window comes forward if it is open and
    // shown.
    CloseDialog();
    if (Dialog_OsciDialog.isOpen && Dialog_OsciDialog.isShown) BringToFront_ModDialog(&Dialog_OsciDialog);
    return;
  }
  SetTitle_PgfBase();
  CheckingEnabled_PgfBase = true;
  const bool pool = !S().ReplayMode;
  ShowPoolItems(pool);
  // The relative segment fields go up to 16000 in pool mode. In replay mode the limit is the
  // current channel's segment count: a channel with 5 segments gives 5, and no channel gives 0.
  const double segments = pool ? 16000.0 : double(Segments(GetCurrentChannel_PgfDialog()));
  if (DialogItem* it = It(RelXSeg_PgfFill)) it->maximum = segments;
  if (DialogItem* it = It(RelYSeg_PgfFill)) it->maximum = segments;
  UpdateEverything_PgfBase(false);
  if (pool) RedrawPoolItems();
  // Makes ToClipboard_PgfDialog the Copy handler while the editor is active.
  Hook_SetCopyPaste_CopyToClipboard(true, ToClipboard_PgfDialog, false, NoProc_ModDialogUt);
}

void Deactivate_PgfDialog() {
  if (AnyExtensionOpen()) return;
  // If the window is active and its sequence may not be left, it beeps and returns to the front
  // instead of deactivating.
  if (D()->isActive && !AllowToSwitch_PgfProcs()) {
    Beep_Alert();
    BringToFront_ModDialog(D());
    return;
  }
  // Only in pool mode are the control window's pool buttons refreshed.
  if (!S().ReplayMode) UpdatePGFPool_ControlDialog();
}

void CloseIfShowReplay_PgfDialog() {
  // Pool mode is restored and the window hidden. The saved Old* positions are left untouched.
  if (!S().ReplayMode) return;
  S().ReplayMode = false;
  CloseDialog();
}

void EnterReplay_PgfDialog() {
  if (S().ReplayMode) {
    BringToFront_ModDialog(D());
    return;
  }
  if (!ReplayAllowed()) return;
  // The active state is read before deactivating, so the window can be re-activated in the new
  // mode.
  const bool active = D()->isActive;
  // Deactivation runs while still in pool mode, so the control window's pool buttons are updated
  // for the pool.
  Deactivate_PgfDialog();
  S().ReplayMode = true;
  // UpdateReplay_PgfDialog compares the tree's node against this remembered target.
  CurrentReplaySeq_PgfBase = reinterpret_cast<StimulationRecord*>(S().Trees.Stimulation);
  OldSeqScrollOffset_PgfBase = SeqScrollOffset_PgfBase;
  OldChnScrollOffset_PgfBase = ChnScrollOffset_PgfBase;
  OldActiveSeqIndex_PgfBase = ActiveSeqIndex_PgfBase;
  OldActiveChnIndex_PgfBase = ActiveChnIndex_PgfBase;
  // Replay starts at the first sequence and channel, with no scrolling.
  SeqScrollOffset_PgfBase = 0;
  ChnScrollOffset_PgfBase = 0;
  ActiveSeqIndex_PgfBase = 1;
  ActiveChnIndex_PgfBase = 1;
  // An active window is rebuilt for the new mode by Activate; an inactive one is only brought
  // forward.
  if (active)
    Activate_PgfDialog();
  else
    BringToFront_ModDialog(D());
}

void LeaveReplay_PgfDialog() {
  if (!S().ReplayMode) {
    BringToFront_ModDialog(D());
    return;
  }
  const bool active = D()->isActive;
  // Deactivation runs while ReplayMode is still true, so no pool update happens on the way out.
  Deactivate_PgfDialog();
  S().ReplayMode = false;
  // Restores the positions saved by EnterReplay_PgfDialog.
  SeqScrollOffset_PgfBase = OldSeqScrollOffset_PgfBase;
  ChnScrollOffset_PgfBase = OldChnScrollOffset_PgfBase;
  ActiveSeqIndex_PgfBase = OldActiveSeqIndex_PgfBase;
  ActiveChnIndex_PgfBase = OldActiveChnIndex_PgfBase;
  if (active)
    Activate_PgfDialog();
  else
    BringToFront_ModDialog(D());
}

namespace pgfeditor {

void InstallDialogProcs() {
  // The resize, filter, draw and execute-guard procedures already in the record are passed back
  // unchanged; only scan, activate, deactivate, after-event, close and broadcast are replaced.
  SetProcs_ModDialog(D(), CheckModification_PgfDialog, D()->resizeProc, Activate_PgfDialog, Deactivate_PgfDialog,
                     D()->beforeFilter, D()->refusedFilter, AfterFilterEvent_PgfDialog, D()->drawProc, HideDialog,
                     BroadcastCall_PgfDialog, D()->executeGuard);
}

}  // namespace pgfeditor
