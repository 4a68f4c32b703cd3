// Scan rates and durations of ramps, the sequence's timing settings and the
// checking state of the pulse generator editor.
#include "appenv/Alert.h"
#include "dialogs/ModDialog.h"
#include "pgfeditor/PgfBase.h"
#include "pgfeditor/PgfDialogInternal.h"
#include "pgfeditor/PgfFill.h"
#include "pgfeditor/PgfProcs.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"
#include "stimulus/CheckStim.h"
#include "stimulus/StimDecode.h"

using namespace pgfeditor;

namespace {

using SegmentProc = void (*)(StimSegmentRecord* segment, StimChannelRecord* channel, double& previous);

// Only the first channel's segments are converted; channels of common timing
// follow it through the sequence check.
void ForAllSegmentsDo(StimulationRecord* s, SegmentProc proc) {
  // Runs proc on each segment of channel 1 in order, from index 1 to Segments(first), and does
  // nothing when the sequence has no channel 1. previous starts at the channel's holding level and
  // each proc may move it on, so a ramp is measured from the level the segment before it ended at,
  // or from holding for the first segment.
  StimChannelRecord* first = Channel_Stim(s, 1);
  if (first == nullptr) return;
  double previous = first->Holding;
  for (int32_t n = 1; n <= Segments(first); ++n) proc(Segment_Stim(first, n), first, previous);
}

// A segment whose VoltageSource is HoldingSource_Stim sits at the channel's holding level; any
// other segment uses its own Voltage.
double LevelOf(const StimSegmentRecord* segment, const StimChannelRecord* channel) {
  return segment->VoltageSource == HoldingSource_Stim ? channel->Holding : segment->Voltage;
}

void SegScanRateToDuration(StimSegmentRecord* g, StimChannelRecord* channel, double& previous) {
  const double v = LevelOf(g, channel);
  if (g->DurationSource == 1) g->DurationSource = 0;
  // Only ramps get a new duration; other segments keep theirs but still pass their level on
  // through previous.
  if (g->SegmentClass == Ramp_Stim) {
    // A zero rate gives a zero duration rather than a division by zero.
    if (g->ScanRate == 0.0) {
      g->Duration = 0.0;
    } else {
      // From previous -0.1 to v 0.1 at ScanRate -0.05 this gives -4; the lines below turn it into
      // Duration 4 with ScanRate 0.05, because the level rises.
      g->Duration = (v - previous) / g->ScanRate;
      // The duration is positive; the rate carries the direction.
      if (g->Duration < 0.0) {
        g->Duration = -g->Duration;
        g->ScanRate = -g->ScanRate;
      }
    }
  }
  previous = v;
}

void SegDurationToScanRate(StimSegmentRecord* g, StimChannelRecord* channel, double& previous) {
  const double v = LevelOf(g, channel);
  if (g->DurationSource == 1) g->DurationSource = 0;
  // Only ramps of positive duration get a rate, and every other segment gets 0. Falling from 0.1
  // to -0.1 over 4 gives -0.05, so the sign carries the direction, as SegScanRateToDuration leaves
  // it in ScanRate.
  g->ScanRate = g->SegmentClass == Ramp_Stim && g->Duration > 0.0 ? (v - previous) / g->Duration : 0.0;
  previous = v;
}

// Used when scan rates are switched off: each segment's rate becomes 1.0 and a ramp's
// DeltaTIncrement becomes 0.
void SegScanRateOff(StimSegmentRecord* g, StimChannelRecord*, double&) {
  g->ScanRate = 1.0;
  if (g->SegmentClass == Ramp_Stim) g->DeltaTIncrement = 0.0;
}

// With scan rates on, only ramps keep a rate; every other segment's rate is set to 0.
void CheckScanRateSegment(StimSegmentRecord* g, StimChannelRecord*, double&) {
  if (g->SegmentClass != Ramp_Stim) g->ScanRate = 0.0;
}

// With scan rates off, a zero DeltaTFactor becomes 1.
void CheckDurationSegment(StimSegmentRecord* g, StimChannelRecord*, double&) {
  if (g->DeltaTFactor == 0.0) g->DeltaTFactor = 1.0;
}

// Picks the per-segment repair by UseScanRates; both conversions below call it after converting,
// so the segments match the mode.
void CheckStimulus(StimulationRecord* s) {
  ForAllSegmentsDo(s, s->UseScanRates ? CheckScanRateSegment : CheckDurationSegment);
}

void ScanRateToDuration(StimulationRecord* s) {
  ForAllSegmentsDo(s, SegScanRateToDuration);
  CheckStimulus(s);
}

void DurationToScanRate(StimulationRecord* s) {
  ForAllSegmentsDo(s, SegDurationToScanRate);
  CheckStimulus(s);
}

// Selection mode 1 of the dialog counts as browsing; the procs below that test it then leave the
// sequence unchanged.
bool Browsing() { return GetSelectionMode_ModDialog() == 1; }

}  // namespace

void SetScanRate_PgfProcs() {
  StimulationRecord* s = GetCurrentSequence_PgfDialog();
  // A changed rate gives the ramps new durations; with scan rates off nothing is recomputed.
  if (s != nullptr && !Browsing() && s->UseScanRates) ScanRateToDuration(s);
}

// A ramp's duration depends on the levels at both its ends, so a changed voltage takes the same
// path as a changed rate.
void SetVoltage_PgfProcs() { SetScanRate_PgfProcs(); }

void SetDuration_PgfProcs() {
  StimulationRecord* s = GetCurrentSequence_PgfDialog();
  // The reverse path: a changed duration gives the ramps new rates.
  if (s != nullptr && !Browsing() && s->UseScanRates) DurationToScanRate(s);
}

void ToggleScanRate_PgfProcs() {
  StimulationRecord* s = GetCurrentSequence_PgfDialog();
  if (s == nullptr || Browsing()) return;
  // Reads UseScanRates as it stands. When it is set, the rates are derived from the current
  // durations. When it is clear, every rate is reset and the sequence is checked for duration
  // mode.
  if (s->UseScanRates) {
    DurationToScanRate(s);
  } else {
    ForAllSegmentsDo(s, SegScanRateOff);
    CheckStimulus(s);
  }
}

// Relabels segment row 7 for the mode, and shows row 8 and the scan-rate column's items only with
// scan rates. The ms suffix is added only when ProgramKind_StimBase is at most
// KindAnalysis_StimBase.
void AddaptScanRate_PgfProcs(bool scanRates, bool redraw) {
  if (DialogItem* it = It(SegRow7_PgfFill)) {
    if (scanRates) {
      Assign_Strings(it->text, "Scan-fact./incr.");
    } else {
      Assign_Strings(it->text, "t-fact./incr.");
      if (ProgramKind_StimBase <= KindAnalysis_StimBase) Concat_Strings(it->text, " [ms]");
    }
  }
  DialogItem* row = It(SegRow8_PgfFill);
  // Taken before the assignment below, so a redraw is asked for only when row 8's visibility
  // really flips; the column items alone never ask for one.
  const bool changed = row != nullptr && row->isVisibleItem != scanRates;
  if (row != nullptr) row->isVisibleItem = scanRates;
  // Column items of kind NotKnown_ItemKind are left as they are.
  for (int32_t c = 1; c <= SegColumns_PgfFill; ++c)
    if (DialogItem* it = It(SegItem_PgfFill(c, ScanRateCol_PgfFill)); it != nullptr && it->kind != NotKnown_ItemKind)
      it->isVisibleItem = scanRates;
  if (redraw && changed) NeedsRedraw_PgfBase = true;
}

void CheckSampleInterval_PgfProcs(StimulationRecord* s, bool redraw) {
  if (s == nullptr) return;
  // When CorrectSampleInterval_CheckStim returns false, the sample interval field is redrawn, but
  // only if redraw is set.
  if (!CorrectSampleInterval_CheckStim(s) && redraw) Redraw(SampleInt_PgfFill);
  if (CheckingEnabled_PgfBase) {
    bool first = false;
    // The full check runs only while checking is on, and its result becomes the new state, so one
    // failing check switches checking off.
    CheckingEnabled_PgfBase = Check_CheckStim(GetCurrentTree_PgfProcs(), s, first, true, false);
  }
}

void CheckIfSampleMultiple_PgfProcs() {
  if (S().ReplayMode || Browsing()) return;
  CheckSampleInterval_PgfProcs(GetCurrentSequence_PgfDialog(), false);
}

void CheckSweepInterval_PgfProcs() {
  if (S().ReplayMode || Browsing()) return;
  StimulationRecord* s = GetCurrentSequence_PgfDialog();
  if (s == nullptr) return;
  CheckSampleInterval_PgfProcs(s, false);
  // An interval of 0 runs the sweeps as fast as they can go.
  if (s->NumberSweeps < 2 || s->SweepInterval < s->SampleInterval) return;
  const double shortest = MinSweepInterval_StimDecode(s);
  // Otherwise the interval is raised to the shortest sweep interval: with a shortest of 0.5 s and
  // a SweepInterval of 0.2 s it becomes 0.5 s and the alert is shown.
  if (shortest > s->SweepInterval) {
    s->SweepInterval = shortest;
    OK_Alert("Sweep Interval must be at least sweep duration (or zero).");
  }
}

void DoStartWait_PgfProcs() {
  StimulationRecord* s = GetCurrentSequence_PgfDialog();
  if (s == nullptr || Browsing()) return;
  const uint16_t marks = ListMarks(StartWait_PgfFill);
  // The record's flag is the sequence's "no continuous redraw".
  s->ContinuousRedraw = (marks & 1) == 0;
  // A sequence with a continuous segment keeps ContinuousRedraw false and gets the alert line.
  if (s->ContinuousRedraw && ContinuousSegmentInSequence_CheckStim(s)) {
    s->ContinuousRedraw = false;
    WriteAlertLine_TermIO("Continuous redraw always active for continuous segments!");
  }
  // Without probes the HT template fields are left as they were, while ContinuousRedraw has
  // already been set.
  if (C().Probes < 1) return;
  const bool sweeps = (marks & (1 << 2)) != 0;
  const bool series = (marks & (1 << 3)) != 0;
  // Bit 2 marks sequential sweeps (mode 1) and bit 3 sequential series (mode 2). With both marked
  // the mode moves away from the stored one: HtTemplate 2 becomes 1, and anything else becomes 2.
  uint8_t mode = 0;
  if (sweeps && series)
    mode = s->HtTemplate == 2 ? 1 : 2;
  else if (series)
    mode = 2;
  else if (sweeps)
    mode = 1;
  // An HT template is refused for a sequence of more than one channel; after the beep and alert
  // the mode falls back to 0.
  if (mode != 0 && Channels(s) > 1) {
    Beep_Alert();
    OK_Alert("A HT-Template cannot have more than one channel!");
    mode = 0;
  }
  s->HtTemplate = mode;
  // HtMultiChannel is cleared whatever mode was chosen.
  s->HtMultiChannel = false;
}

void SetStartSeg_PgfProcs() {
  StimulationRecord* s = GetCurrentSequence_PgfDialog();
  // Acts only when DataStartSegment is 0 or negative: a negative value becomes 0, and the start
  // time goes to 0 with it.
  if (s == nullptr || s->DataStartSegment > 0) return;
  s->DataStartSegment = 0;
  s->DataStartTime = 0.0;
}

void SetStartTime_PgfProcs() {
  StimulationRecord* s = GetCurrentSequence_PgfDialog();
  // A start time above 1 us with no start segment gets segment 1.
  if (s != nullptr && s->DataStartTime > 1e-6 && s->DataStartSegment == 0) s->DataStartSegment = 1;
}

void CheckTimeSegments_PgfProcs() {
  StimulationRecord* s = GetCurrentSequence_PgfDialog();
  // Time segments are synced only while checking is on.
  if (s != nullptr && CheckingEnabled_PgfBase) SyncTimeSegments_CheckStim(GetCurrentTree_PgfProcs(), s, false);
}

void UpdateChecks_PgfProcs() {
  DialogItem* it = It(Checking_PgfFill);
  // Replay and read-only templates turn checking off. The item then shows Read only, and its
  // valueAddress points at its own value, set true, so the check box no longer reads or writes
  // CheckingEnabled_PgfBase.
  if (S().ReplayMode || S().PgfReadOnly) {
    CheckingEnabled_PgfBase = false;
    if (it != nullptr) {
      Assign_Strings(it->text, "Read only");
      it->valueAddress = &it->value;
      *static_cast<bool*>(it->valueAddress) = true;
    }
    return;
  }
  StimulationRecord* s = GetCurrentSequence_PgfDialog();
  // An invalid sequence turns checking off; nothing in this function turns it back on.
  if (s != nullptr && !s->Valid) CheckingEnabled_PgfBase = false;
  if (it != nullptr) {
    it->valueAddress = &CheckingEnabled_PgfBase;
    Assign_Strings(it->text, Ref(CheckingEnabled_PgfBase ? "Checking" : "NOT Checking"));
  }
}

void EnableChecks_PgfProcs() {
  // Re-activates the checks only when checking is already enabled.
  if (CheckingEnabled_PgfBase) ActivateChecks_PgfProcs(true, true);
}

void DoBlink_PgfProcs() {
  DialogItem* it = It(Checking_PgfFill);
  // Nothing blinks when the item is missing or the dialog is not open.
  if (it == nullptr || !IsOpen()) return;
  const double now = GetTime_RealTime();
  // The item's own value holds the time of its next blink.
  if (now < it->value) return;
  // The next blink is half a second on, so the item inverts every 0.5 s as long as DoBlink is
  // called often enough.
  it->value = now + 0.5;
  InvertItem_ModDialog(D(), Checking_PgfFill);
}
