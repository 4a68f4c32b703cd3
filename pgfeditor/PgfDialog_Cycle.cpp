// The edit cycle of the pulse generator editor: the gate every item passes
// before it acts, and the refresh after the event by the item processed last.
#include "dialogs/ModDialog.h"
#include "pgfeditor/PgfBase.h"
#include "pgfeditor/PgfDialog.h"
#include "pgfeditor/PgfDialogInternal.h"
#include "pgfeditor/PgfFill.h"
#include "pgfeditor/PgfProcs.h"
#include "runtime/TermIO.h"
#include "terminal/ANSIBase.h"

using namespace pgfeditor;

namespace {

bool In(int32_t item, int32_t first, int32_t last) { return item >= first && item <= last; }

// Writes the alert line and returns true, which CheckModification_PgfDialog passes on as a
// refusal.
bool Refuse(const char* message) {
  WriteAlertLine_TermIO(Ref(message));
  return true;
}

// Outside replay mode the pool counts as modified, and Undo may be offered.
void MarkModified() {
  // In replay mode nothing is marked and Undo is not enabled.
  if (S().ReplayMode) return;
  S().PgfModified = true;
  EnableUndo_PgfProcs();
}

bool IsChannelRowItem(int32_t item) { return In(item, FirstChnItem_PgfFill, LastChnItem_PgfFill); }
// Channel-row items are counted from item 221 in rows of 14: item 237 is position 2 of row 1.
int32_t RowPosition(int32_t item) { return (item - 221) % 14; }
// The channel a row item belongs to, counting the channels scrolled out.
bool RowHasChannel(int32_t item) {
  // Item 237 with scroll offset 1 gives row 1 plus offset 1, which is channel 2. That row has a
  // channel only when the sequence has at least 2 channels.
  const int32_t channel = (item - 221) / 14 + ChnScrollOffset_PgfBase;
  return channel <= Channels(GetCurrentSequence_PgfDialog());
}

// Items that act while a series or protocol runs.
bool ActsWhileRunning(int32_t item) {
  // While running, only this fixed set of items passes, plus the channel and link positions of
  // rows that have a channel.
  if (In(item, 1, 3) || item == List_PgfFill || In(item, 130, 133) || item == AnalEdit_PgfFill ||
      In(item, 216, 220) || item == PictMode_PgfFill || item == WindowSwitch_PgfFill)
    return true;
  if (IsChannelRowItem(item)) {
    const int32_t p = RowPosition(item);
    return (p == Chan_PgfFill || p == ChanLink_PgfFill) && RowHasChannel(item);
  }
  return false;
}

bool ActsWithoutChange(int32_t item) {
  return In(item, 1, 3) || item == List_PgfFill || item == Undo_PgfFill || In(item, 130, 133) ||
         item == Execute_PgfFill || In(item, 137, 141) || item == AnalEdit_PgfFill || item == AnalName_PgfFill ||
         item == ScanRate_PgfFill || item == RelXSeg_PgfFill || item == RelYSeg_PgfFill || In(item, 216, 220) ||
         item == PictMode_PgfFill || item == WindowSwitch_PgfFill;
}

}  // namespace

void CannotModify_PgfDialog() { WriteAlertLine_TermIO("Cannot modify a stored pgf-template."); }

bool CheckModification_PgfDialog(int32_t item) {
  DialogItem* it = It(item);
  // A missing, non-executable, hidden or disabled item is refused without an alert.
  if (it == nullptr || !it->isExecutable || !it->isVisibleItem || !it->isEnabled) return true;
  const ProgramState& s = S();
  // While acquiring or while a protocol runs, every item outside ActsWhileRunning is refused with
  // an alert.
  if (s.Acquiring || s.ProtocolRunning) {
    if (ActsWhileRunning(item)) return false;
    return Refuse("Cannot modify pgf-templates: still executing or acquiring... ");
  }
  // These items pass in every mode and never mark the pool modified.
  if (ActsWithoutChange(item)) return false;
  switch (item) {
    // Load checks only the lock. Save and Merge also refuse a read-only template. None of the
    // three marks the pool modified.
    case Load_PgfFill:
      if (s.ConfigLocked) return Refuse("Cannot load new pgf-template: Configuration is locked.");
      return false;
    case Save_PgfFill:
      if (s.ConfigLocked) return Refuse("Cannot save pgf-template: Configuration is locked.");
      if (s.PgfReadOnly) return Refuse("Cannot save a read-only pgf-template.");
      return false;
    case Merge_PgfFill:
      if (s.ConfigLocked) return Refuse("Cannot merge pgf-template: Configuration is locked.");
      if (s.PgfReadOnly) return Refuse("Cannot modify a read-only pgf-template.");
      return false;
    default: break;
  }
  // Items 5 to 21 and Vmemb are refused only in replay mode and never mark the pool modified.
  if (In(item, 5, 21) || item == Vmemb_PgfFill) {
    if (s.ReplayMode) {
      CannotModify_PgfDialog();
      return true;
    }
    return false;
  }
  if (IsChannelRowItem(item)) {
    const int32_t p = RowPosition(item);
    // On a row with a channel, these positions always pass and are marked modified (a no-op in
    // replay mode). On an empty row they are refused without an alert in replay or read-only mode.
    if (p == Chan_PgfFill || p == ChanCompM_PgfFill || p == ChanLink_PgfFill) {
      if (RowHasChannel(item)) {
        MarkModified();
        return false;
      }
      if (s.ReplayMode || s.PgfReadOnly) return true;
      MarkModified();
      return false;
    }
  }
  // Every other item is refused in replay or read-only mode. Otherwise it passes, and the pool is
  // marked modified before its action runs.
  if (s.ReplayMode) {
    CannotModify_PgfDialog();
    return true;
  }
  if (s.PgfReadOnly) return Refuse("Cannot modify a read-only pgf-template.");
  MarkModified();
  return false;
}

void AfterFilterEvent_PgfDialog(uint8_t& code, char&, uint8_t&) {
  DialogRecord* d = D();
  // A pending full redraw takes precedence over everything else, and its flag is cleared
  // afterwards.
  if (NeedsRedraw_PgfBase) {
    UpdateEverything_PgfBase(true);
    NeedsRedraw_PgfBase = false;
  } else if (d->isActive && !d->isDone && code >= Character_ANSIBase && code <= DoubleClick_ANSIBase) {
    UpdateIfNeeded_PgfDialog();
  } else if (!CheckingEnabled_PgfBase && !S().ReplayMode && !S().PgfReadOnly) {
    DoBlink_PgfProcs();
  }
}

void UpdateIfNeeded_PgfDialog() {
  // The item is consumed and reset to 0 at the end, so each selection triggers at most one
  // refresh.
  const int32_t item = LastSelectedItem_ModDialog;
  if (item == AmplMode_PgfFill) CheckDacUnits_PgfBase();
  // Choosing a sequence row or items 28 to 31 resets the channel list to the first channel,
  // unscrolled, including the saved offset, and then updates everything.
  if (In(item, 5, 22) || In(item, 28, 31)) {
    ActiveChnIndex_PgfBase = 1;
    ChnScrollOffset_PgfBase = 0;
    OldChnScrollOffset_PgfBase = 0;
    UpdateEverything_PgfBase(false);
  } else if (item == Merge_PgfFill) {
    UpdateEverything_PgfBase(false);
  } else if (item == Entry_PgfFill || item == AutoSample_PgfFill || item == AnalName_PgfFill ||
             item == InteractiveMode_PgfFill || item == GapFree_PgfFill || item == AmplMode_PgfFill ||
             item == OwnTime_PgfFill || item == Vmemb_PgfFill || item == HoldLastSeg_PgfFill ||
             item == LeakComp_PgfFill || item == LeakSize_PgfFill || item == LeakHold_PgfFill ||
             item == LeakAlt_PgfFill || item == RelLeakHold_PgfFill || In(item, AutoRange_PgfFill, LastParam_PgfFill)) {
    FirstCheck_PgfBase = true;
    UpdateAll_PgfBase();
  } else if (In(item, 33, 133) || item == SampleInt_PgfFill || item == SweepNo_PgfFill || In(item, 153, 155) ||
             In(item, 158, 160) || item == RelXSeg_PgfFill || item == RelYSeg_PgfFill || item == LeakNo_PgfFill ||
             item == StartSeg_PgfFill || item == StartTime_PgfFill || item == ExtTrigger_PgfFill ||
             In(item, 216, 220) || In(item, 222, 290)) {
    // The remaining value items first select the DAC that the item concerns, then update.
    SetRelevantDac_PgfProcs(item);
    UpdateAll_PgfBase();
  }
  LastSelectedItem_ModDialog = 0;
}
