// The sequence acquisition loop: every series of sweeps is started and paced
// here, one bounded pass per main-loop tick.

#include "acquisition/Continuous.h"
#include "acquisition/GapFree.h"
#include "acquisition/StimRun.h"
#include "amplifier/Amplifier.h"
#include "amplifier/PotAuto.h"
#include "appenv/Alert.h"
#include "daq/Brio.h"
#include "datafiles/FileIO.h"
#include "datafiles/Pulsed.h"
#include "dialogs/ModDialog.h"
#include "display/ControlDialog.h"
#include "display/Display.h"
#include "display/OsciDialog.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtRun.h"
#include "protocols/ProtRunInternal.h"
#include "protocols/ProtRunProcs.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"
#include "stimulus/CheckStim.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"
#include "stimulus/StimGen.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

using namespace protrun;

namespace {

uint8_t Status() { return State_StimBase.ControlStatus; }

// Enables or disables the control dialog's average item and redraws it only when its state
// changes. A missing item is ignored. A continuous recording turns the item off when a sweep
// starts, and it is turned back on when a sweep is read out or acquisition stops.
void EnableAverageItem(bool enabled) {
  DialogItemPtr item = ItemVector_ControlDialog[AverageItem_ControlDialog];
  if (item == nullptr || item->isEnabled == enabled) return;
  item->isEnabled = enabled;
  UpdateItem_ModDialog(&Dialog_ControlDialog, AverageItem_ControlDialog);
}

void ResetRunningAverage() {
  // OldRunningAverage holds 0 when ApplyRunningAverage has saved nothing, so the call does
  // nothing. Clearing it after the restore lets the next Series or Sweep event save whatever count
  // is active at that time.
  if (OldRunningAverage_ControlDialog == 0) return;
  RunningAverage_ControlDialog = OldRunningAverage_ControlDialog;
  OldRunningAverage_ControlDialog = 0;
  UpdateItem_ModDialog(&Dialog_ControlDialog, AverageItem_ControlDialog);
}

// The run's flags and the descriptor's fields of a running series.
void InitAqVariables() {
  // Clears only the state of the series. StopAcquiring calls this alone, so the REPEAT counters
  // and the wait key that InitVariables also clears stay as they are after a stop.
  State_StimBase.Acquiring = false;
  AcquiringAD_ProtRun = false;
  WaitingForTrigger_ControlDialog = false;
  Run_ProtRun.Sequence = nullptr;
  Run_ProtRun.SweepEvent = 0;
  Clear_Strings(Run_ProtRun.SeriesLabel);
  AcquisitionDescriptor& d = AqDescr_StimRun;
  d.PoolStim = nullptr;
  d.Sweep = nullptr;
  d.ImagingState = 0;
  d.NextPending = false;
  d.NextSweepTime = 0.0;
  d.SweepStartTime = 0.0;
  d.SweepEndTime = 0.0;
  d.ProbeFirst = 0;
  d.ProbeSeries = 0;
  d.ProbeSeriesCount = 0;
  d.ProbeMode = 0;
}

bool ProbeRepetition() {
  const AcquisitionDescriptor& d = AqDescr_StimRun;
  // True while a probe repetition is under way. For example, ProbeCount 3 gives true for
  // ProbeIndex 1 to 3 and false at 4. A ProbeCount of 0 or 1 is never a repetition.
  return d.ProbeCount > 1 && d.ProbeIndex <= d.ProbeCount;
}

// Starts sweep n of the sequence (0 or 1: the first of the series).
bool StartAcquiring(StimulationRecord* sequence, int32_t n, double time) {
  (void)time;
  AcquisitionDescriptor& d = AqDescr_StimRun;
  // Sweep number 0 or 1 starts the series.
  bool first = n < 2;
  double due = d.NextSweepTime;
  bool refresh = DoUpdateRmemb_ProtRun;
  // For a probe repetition the descriptor's sweep number replaces n. The sweep starts at once (due
  // 0). It never counts as a series start, and the membrane values are not refreshed.
  const bool probe = n > 0 && ProbeRepetition();
  if (probe) {
    n = d.SweepNumber;
    if (!first) Run_ProtRun.Sweep = d.SweepNumber;
    due = 0.0;
    first = false;
    refresh = false;
  }
  bool demo = State_StimBase.SimulatedData;
  // When there is neither simulated data nor a ready AD board, the user is asked whether to
  // acquire demo data; declining resets the run and fails. After a yes, ShowDenoAlert stays false,
  // so later sweeps go on in demo mode without asking. A working board sets the flag again for the
  // next time.
  if (!demo && Status_Brio() == 0) {
    if (ShowDenoAlert_ProtRun) {
      const int32_t answer = Choice_Alert(
          "Cannot start acquiring: AD-board is not initialized.\r\rAcquire demo data?", "Yes", "Cancel", "", 1);
      if (answer != 1) {
        InitVariables();
        return false;
      }
      ShowDenoAlert_ProtRun = false;
    }
    demo = true;
  } else {
    ShowDenoAlert_ProtRun = true;
  }
  // A pending Next status is cleared only at a series start, and only when EndOfRepeat lets IsNext
  // see it.
  if (n < 2 && IsNext()) SetStatus_ControlDialog(StatusNone_StimBase);
  if (refresh) Hook_UpdateAll_IOControls(0.0, true, false, false, false);
  double start = 0.0;
  if (SetupSweep_StimRun(Run_ProtRun.SeriesLabel, sequence, first, n, Run_ProtRun.Interactive, !probe, demo) &&
      StartSweep_StimRun(first, start, due)) {
    // Clock only moves forward: it takes the sweep's start time when that is later. DoAcquireSeq
    // then waits until real time passes it before starting another sweep.
    if (start > Run_ProtRun.Clock) Run_ProtRun.Clock = start;
    if (Running_Continuous) EnableAverageItem(false);
    return true;
  }
  // A series whose set-up or start failed ends as every series ends: its
  // sweep that was never read goes, with the series when that leaves it
  // empty, and a gap-free run gives back what its build took. Clearing the
  // run's variables alone would leave both for the next series to meet.
  if (d.Series != nullptr || IsAcquiring_GapFree()) {
    bool repeat = false;
    EndOfSeries_StimRun(repeat, true);
  }
  InitVariables();
  return false;
}

// Polls the current sweep; busy while it goes on.
bool DoAcquire(double& time, bool& busy, bool stop) {
  // Returns false only when there is no pool stimulus, or when starting or resuming a sweep fails.
  // busy tells the caller that a sweep is still running or the next one is waiting for its time.
  AcquisitionDescriptor& d = AqDescr_StimRun;
  busy = false;
  if (d.PoolStim == nullptr) return false;
  // The imaging start command was sent and its answer has not yet been applied, so there is
  // nothing to poll.
  if (d.ImagingState == 1 || d.ImagingState == 2) {
    busy = true;
    return true;
  }
  // Early start: the next sweep starts once time reaches NextSweepTime minus MinWaitTime. With the
  // next sweep at 10.0 s and MinWaitTime 0.05 s, it starts from 9.95 s. A Sweep below 1 comes from
  // DoStartSeq's start wait, so the first sweep is started with n 0 and counted as 1.
  if (d.NextPending && !stop && !IsWaiting()) {
    busy = true;
    if (time < d.NextSweepTime - Settings_Setup.MinWaitTime) return true;
    if (Run_ProtRun.Sweep < 1) {
      Run_ProtRun.Sweep = 1;
      return StartAcquiring(d.PoolStim, 0, time);
    }
    ++Run_ProtRun.Sweep;
    return StartAcquiring(d.PoolStim, Run_ProtRun.Sweep, time);
  }
  bool running = true;
  bool resume = false;
  if (!AqRunning_StimRun && d.RepeatStartTime <= 0.0 &&
      !(Running_Continuous && d.Sweep != nullptr && d.Sweep->Acquiring)) {
    // No pulse is under way (the last one was read out, the next not yet
    // started): nothing to poll and nothing to read out again. A continuous
    // recording has taken its last samples before it has processed them:
    // its sweep is polled on until the path says it is finished, else the
    // series would end with the sweep unread and throw it away.
    running = false;
  } else if (!StillAcquiring_StimRun(Run_ProtRun.Clock, time, running)) {
    // A continuous recording that is stopped or on Break turns this read-out into a stop.
    if (Running_Continuous && (Stopped_Continuous || (Status() == StatusBreak_StimBase && !Stopped_Continuous)))
      stop = true;
    resume = true;
  } else if (stop) {
    // On a stop while the sweep runs, it is still read out and stored only when BreakStore is set,
    // no next sweep is pending, and no trigger is awaited. The sequence must also have no leaks,
    // or the pulse must be the main pulse or none.
    resume = running && Settings_Setup.BreakStore && !d.NextPending &&
             !d.WaitTrigger && (d.PoolStim->NumberLeaks == 0 || d.PulseKind == MainPulse_StimRun ||
                                d.PulseKind == PulseNone_StimRun);
  } else {
    // Still acquiring and not stopping, so the next tick polls again.
    busy = true;
    return true;
  }
  // A stop, a Stop status or an active Next makes this sweep the last, so the series ends after
  // it.
  const bool finishing = stop || Status() == StatusStop_StimBase || IsNext();
  bool last = finishing || LastSweepOfSeries(d.PoolStim, d.SweepNumber);
  bool pending = true;
  if (resume) {
    if (!ResumeMainOrLeak_StimRun(time, busy, stop, last)) return false;
    if (!stop && busy) return true;
    if (d.Sweep != nullptr && d.Sweep->Acquiring) {
      // Within a probe repetition, only probe index 1 is displayed. For the others pending stays
      // false, so the series is not ended and no early start is armed.
      if (ProbeRepetition() && d.ProbeIndex != 1) {
        pending = false;
      } else {
        last = finishing || LastSweepOfSeries(d.PoolStim, d.SweepNumber);
        d.Sweep->Acquiring = false;
        if (d.ProbeSeriesCount < 2) DisplaySweep_StimRun(last);
        EnableAverageItem(true);
        // Early start times the next sweep from this one: its time plus the sweep interval times
        // the running average, less MinWaitTime. For example, sweep at 2.0 s, interval 0.5 s,
        // average 4 and MinWaitTime 0.1 s give Clock 3.9 and NextSweepTime 4.0.
        if (d.StartNextEarly && !last && d.FileStim != nullptr) {
          const double due = d.Sweep->Time + d.FileStim->SweepInterval * RunningAverage_ControlDialog -
                             Settings_Setup.MinWaitTime;
          if (due >= Run_ProtRun.Clock) {
            Run_ProtRun.Clock = due;
            d.NextSweepTime = due + Settings_Setup.MinWaitTime;
          }
        }
      }
    }
  }
  if (pending && last) {
    bool repeat = false;
    // A failed end of series turns into a stop. A repeating series resets Sweep to 0 so its next
    // sweep starts as the first. Otherwise the probe series count goes back to 0.
    if (!EndOfSeries_StimRun(repeat, stop)) stop = true;
    ResetRunningAverage();
    if (!stop && repeat) {
      Run_ProtRun.Sweep = 0;
    } else {
      d.ProbeSeriesCount = 0;
    }
  }
  // An early start is armed only after a sweep that was fully read out.
  d.NextPending = pending ? d.StartNextEarly : false;
  return true;
}

void PauseAcquisition() {
  // Keeps the sequence and its sweep number, so the next Sweep event of the same sequence goes on
  // from here through DoStartSeq.
  State_StimBase.Acquiring = false;
  WaitingForTrigger_ControlDialog = false;
  if (Run_ProtRun.Interactive) UpdateStatus_ControlDialog();
}

bool DoAcquireSeq(double time) {
  const AcquisitionDescriptor& d = AqDescr_StimRun;
  if (d.PoolStim == nullptr) return false;
  // A status above Stop ends the tick, except for a continuous recording with no imaging and no
  // pending sweep, which must still be polled until its sweep is read.
  if (Status() > StatusStop_StimBase && !(Running_Continuous && d.ImagingState == 0 && !d.NextPending)) return false;
  bool busy = false;
  if (!DoAcquire(time, busy, false)) return false;
  if (busy) return true;
  if (DoUpdateRmemb_ProtRun) Hook_UpdateAll_IOControls(0.0, true, true, true, true);
  switch (Status()) {
    case StatusNext_StimBase:
      // Next sets Sweep to the sequence's sweep count and pulls Clock back to now. This makes the
      // last sweep count as reached, so this same pass stops the series.
      if (IsNext() && Run_ProtRun.Sequence != nullptr) {
        Run_ProtRun.Sweep = Run_ProtRun.Sequence->NumberSweeps;
        if (Run_ProtRun.Clock > time) Run_ProtRun.Clock = time;
      }
      break;
    case StatusStop_StimBase:
    case StatusBreak_StimBase:
      StopAcquiring(false);
      return true;
    case StatusWait_StimBase:
      if (IsWaiting()) {
        // While waiting, Clock follows real time, so the sweep after the wait starts without a
        // further delay.
        if (time > Run_ProtRun.Clock) Run_ProtRun.Clock = time;
        return true;
      }
      break;
    default:
      break;
  }
  // Sweep by sweep (protocol Sweep events): each event acquires one sweep, then acquisition pauses
  // until the next event.
  if (Run_ProtRun.SweepBySweep) {
    PauseAcquisition();
    return true;
  }
  // Waits for Clock. Protocol runs always wait; a manual series waits only while sweeps remain.
  if ((Run_ProtRun.FromProtocol ||
       (Run_ProtRun.Sequence != nullptr && Run_ProtRun.Sweep <= Run_ProtRun.Sequence->NumberSweeps)) &&
      Run_ProtRun.Clock > time)
    return true;
  if (Run_ProtRun.Sequence == nullptr || LastSweepOfSeries(Run_ProtRun.Sequence, Run_ProtRun.Sweep)) {
    StopAcquiring(false);
    return true;
  }
  // A pending early start is left for DoAcquire to start.
  if (AqDescr_StimRun.NextPending) return true;
  ++Run_ProtRun.Sweep;
  return StartAcquiring(Run_ProtRun.Sequence, Run_ProtRun.Sweep, time);
}

// Applies a Series or Sweep event's running average.
void ApplyRunningAverage(const ProtocolEventRecord* event) {
  const int32_t averages = Get<int32_t>(event, 272);
  // A cleared flag or a non-positive count leaves the average as it is. The count from before the
  // first override is saved only once, so ResetRunningAverage restores it even after several
  // events.
  if (!Flag(event, 276) || averages <= 0) return;
  if (OldRunningAverage_ControlDialog == 0) OldRunningAverage_ControlDialog = RunningAverage_ControlDialog;
  RunningAverage_ControlDialog = averages;
  UpdateItem_ModDialog(&Dialog_ControlDialog, AverageItem_ControlDialog);
}

// Shows the counters of the REPEAT enclosing the Sweep event.
void UpdateRepeatSweepsCounter(const ProtocolEventRecord* sweepEvent) {
  int32_t index = Run_ProtRun.Index;
  bool found = false;
  // Searches backwards from the current protocol line, at the Sweep event's level, for the
  // enclosing REPEAT. found is not checked: a non-null result alone updates the counter, at the
  // returned index plus one.
  const ProtocolEventRecord* repeat =
      Hook_FindPreviousEvent_ProtProcs(index, Level(sweepEvent), RepeatEvent, false, false, false, found);
  if (repeat != nullptr) UpdateRepeatCounter_ProtRun(index + 1, repeat);
}

}  // namespace

namespace protrun {

bool LastSweepOfSeries(const StimulationRecord* sequence, int32_t n) {
  // For example, NumberSweeps 5 and n 5 with ProbeCount 3 and ProbeIndex 2 gives false; with
  // ProbeIndex 4 it gives true. A null sequence is never at its last sweep.
  if (sequence == nullptr || n < sequence->NumberSweeps) return false;
  const AcquisitionDescriptor& d = AqDescr_StimRun;
  return d.ProbeCount < 2 || d.ProbeIndex > d.ProbeCount;
}

bool EndOfRepeat() {
  const AcquisitionDescriptor& d = AqDescr_StimRun;
  // Without probe repetitions, a repeat boundary comes when fewer than two probe series are
  // counted or the sweep has reached the sequence's count. With them, it comes once the index has
  // passed the count. Next and Wait act only at these boundaries.
  if (d.ProbeCount < 2)
    return d.ProbeSeriesCount < 2 ||
           (Run_ProtRun.Sequence != nullptr && d.SweepNumber >= Run_ProtRun.Sequence->NumberSweeps);
  return d.ProbeIndex > d.ProbeCount;
}

bool IsNext() { return Status() == StatusNext_StimBase && EndOfRepeat(); }
bool IsWaiting() { return Status() == StatusWait_StimBase && EndOfRepeat(); }

void InitVariables() {
  InitAqVariables();
  Run_ProtRun.RepeatCounter = 0;
  Run_ProtRun.RepeatCount = 0;
  Run_ProtRun.RepeatLine = 0;
  Run_ProtRun.RepeatMode = 0;
  Run_ProtRun.AnyKey = false;
  ReplayNewSelection_ProtBase = false;
  Run_ProtRun.WaitKey = ProtocolKeyRecord{0, 0};
}

bool AcquireSeq(double time) {
  // Guards against re-entry: a nested call during a pass returns true without doing anything.
  if (InAcquireSeq_ProtRun) return true;
  InAcquireSeq_ProtRun = true;
  const bool result = DoAcquireSeq(time);
  InAcquireSeq_ProtRun = false;
  return result;
}

void StopAcquiring(bool keep) {
  double time = GetTime_RealTime();
  // With keep set, the current sweep is polled once with stop set. A running sweep is then read
  // out, and stored when BreakStore allows, before the series ends.
  if (keep) {
    bool busy = false;
    DoAcquire(time, busy, true);
  }
  bool repeat = false;
  if (AqDescr_StimRun.PoolStim != nullptr) EndOfSeries_StimRun(repeat, true);
  ResetRunningAverage();
  InitAqVariables();
  EnableAverageItem(true);
  Hook_AfterBreak_CV_Method();
  Hook_AfterBreak_EIS_Method();
  Hook_AfterBreak_OCP_Method();
  Hook_AfterBreak_SqVoltammetry();
  if (Run_ProtRun.Interactive) UpdateStatus_ControlDialog();
}

bool BreakKeyEncountered(bool show) {
  const ProtocolEventRecord* event = static_cast<const ProtocolEventRecord*>(Event_ProtBase);
  // Break keys count only on Series and Sweep events. Eight key records are read, two bytes apart.
  if (event == nullptr || (Type(event) != SeriesEvent && Type(event) != SweepEvent)) return false;
  for (int32_t k = 0; k < 8; ++k) {
    const ProtocolKeyRecord key = KeyAt(event, 278 + 2 * k);
    if (ValidKey(key) && Hook_IsLast_ProtProcs(key, false, show)) return true;
  }
  return false;
}

bool ProcessPgfEvent(ProtocolEventRecord* event) {
  const ConstStringRef name = Text(event, 48, 32);
  StimulationRecord* sequence = Hook_FindSequence_PgfProcs(name);
  // An unknown sequence name writes an alert line and fails the event.
  if (sequence == nullptr) {
    char line[96] = " ## PGF-sequence not found: ";
    Concat_Strings(line, name);
    Concat_Strings(line, " ## ");
    WriteAlertLine_TermIO(line);
    return false;
  }
  const bool sweepEvent = Type(event) == SweepEvent;
  // A Sweep event for the same sequence with sweeps left continues it. The break key and the
  // series comment are handled only when a series starts.
  const bool continuing =
      sweepEvent && Run_ProtRun.Sequence == sequence && !LastSweepOfSeries(sequence, Run_ProtRun.Sweep);
  if (!continuing) {
    if (BreakKeyEncountered(false)) Hook_InvalidateLast_ProtProcs();
    const ConstStringRef comment = Text(event, 192, 80);
    if (Length_Strings(comment) > 0) {
      Assign_Strings(State_StimBase.SeriesComment, comment);
      UpdateComment_ControlDialog();
    }
  }
  const ConstStringRef label = Text(event, 80, 32);
  if (Length_Strings(label) > 0) Assign_Strings(Run_ProtRun.SeriesLabel, label);
  ApplyRunningAverage(event);
  const bool ok = DoStartSeq(sequence, "", 0, GetTime_RealTime(), true, sweepEvent, false, Flag(event, 277),
                             Run_ProtRun.Interactive);
  if (sweepEvent) {
    // On success, SweepEvent records the protocol line after the current index.
    if (ok) Run_ProtRun.SweepEvent = Run_ProtRun.Index + 1;
    UpdateRepeatSweepsCounter(event);
  }
  return ok;
}

bool ProcessMethodEvent(ProtocolEventRecord* event) {
  int32_t entry = 0;
  StimulationRecord* sequence = nullptr;
  const uint8_t type = Type(event);
  // Each method hook builds its sequence and entry; any event type not listed goes to the EIS
  // hook. Square-wave voltammetry runs without auto-sampling and the others with it.
  switch (type) {
    case SqrVoltammEvent: sequence = Hook_StartSequence_SqVoltammetry(event, entry); break;
    case OcpEvent: sequence = Hook_StartSequence_OCP_Method(event, entry); break;
    case CvEvent: sequence = Hook_StartSequence_CV_Method(event, entry); break;
    default: sequence = Hook_StartSequence_EIS_Method(event, entry); break;
  }
  if (sequence == nullptr) return false;
  return DoStartSeq(sequence, ConstStringRef(sequence->EntryName), entry, GetTime_RealTime(), true, false, false,
                    type != SqrVoltammEvent, true);
}

}  // namespace protrun

// ---------------------------------------------------------------------------

bool DoStartSeq(StimulationRecord* sequence, ConstStringRef methodName, int32_t methodEntry, double time,
                bool fromProtocol, bool sweepBySweep, bool imagingAnswer, bool autoSample, bool interactive) {
  // An analysis program reports success without acquiring.
  if (ProgramKind_StimBase == KindAnalysis_StimBase) return true;
  if (sequence == nullptr) return false;
  AcquisitionDescriptor& d = AqDescr_StimRun;
  if (interactive) StopTestPulse_Amplifier();
  Hook_CloseIfShowReplay_PgfDialog();
  // Auto-sampling is set up only for sweeps before the second in a potentiostat program. The
  // stimulus is then checked against the pool tree. Either failure returns before any run state
  // changes.
  if (autoSample && ProgramKind_StimBase == KindPotentiostat_StimBase && Run_ProtRun.Sweep < 2) {
    char error[256] = "";
    if (!SetAutoSample_Amplifier(sequence, true, true, error)) {
      OK_Alert(error);
      return false;
    }
    bool report = false;
    if (Hook_PgfPoolTree_PgfBase == nullptr || !Check_CheckStim(*Hook_PgfPoolTree_PgfBase, sequence, report, true, false))
      return false;
  }
  Run_ProtRun.SweepBySweep = sweepBySweep;
  Run_ProtRun.FromProtocol = fromProtocol;
  Run_ProtRun.Interactive = interactive;
  // A manual start resets the generator and the run. Protocol runs keep Sequence, Sweep and Clock
  // so that Sweep events can continue.
  if (!fromProtocol) {
    Reset_StimGen();
    Run_ProtRun.Sequence = nullptr;
    Run_ProtRun.Sweep = 0;
    Run_ProtRun.Clock = 0.0;
  }
  int32_t toStart = 0;
  bool pending = false;
  // Sweep by sweep on the same sequence: after its last sweep it wraps to sweep 1 and keeps any
  // pending early start. Otherwise it advances by one sweep.
  if (Run_ProtRun.SweepBySweep && Run_ProtRun.Sequence == sequence && d.ImagingState == 0) {
    if (LastSweepOfSeries(sequence, Run_ProtRun.Sweep)) {
      Run_ProtRun.Sweep = 1;
      toStart = 1;
      pending = d.NextPending;
    } else {
      ++Run_ProtRun.Sweep;
      toStart = Run_ProtRun.Sweep;
      pending = false;
    }
  } else {
    // With imaging, a start first sends the photometry command and waits (state 1 for manual, 2
    // for protocol). An answer in state 2 sets state 3 and returns.
    if (d.ImagingState == 2 && imagingAnswer) {
      d.ImagingState = 3;
      return true;
    }
    if (d.ImagingState == 0 && !imagingAnswer && Hook_ImagingSendStartCommand_Photometry(sequence)) {
      State_StimBase.Acquiring = true;
      if (!fromProtocol) {
        d.ImagingState = 1;
      } else {
        d.ImagingState = 2;
        Run_ProtRun.Sequence = sequence;
      }
      return true;
    }
    d.ImagingState = 0;
    Run_ProtRun.Sweep = 1;
    toStart = 0;
    // Start wait: the first sweep is due one sweep interval later, for example at 102.0 s for a
    // start at 100.0 s with a 2 s interval. Sweep 0 and NextPending let DoAcquire start it.
    if (!sequence->NoStartWait && sequence->SweepInterval >= sequence->SampleInterval && interactive) {
      State_StimBase.Acquiring = true;
      d.PoolStim = sequence;
      d.NextPending = true;
      d.SweepStartTime = time;
      d.NextSweepTime = time + sequence->SweepInterval;
      Run_ProtRun.Sweep = 0;
    }
    pending = d.NextPending;
  }
  Run_ProtRun.Sequence = sequence;
  AcquiringAD_ProtRun = true;
  d.MethodEntry = methodEntry;
  Assign_Strings(d.MethodName, methodName);
  if (toStart < 2 && interactive) SetStatus_ControlDialog(StatusNone_StimBase);
  // Marks the sequence's 1-based position in the pool in the control dialog.
  if (Hook_PgfPoolRoot_PgfBase != nullptr && *Hook_PgfPoolRoot_PgfBase != nullptr) {
    void* root = *Hook_PgfPoolRoot_PgfBase;
    for (int32_t n = 1; n <= Entries_Tree(root); ++n)
      if (Get_Tree(root, n) == static_cast<void*>(sequence)) UpdateSeqPool_ControlDialog(n);
  }
  // With a pending start, DoAcquire starts the sweep later.
  if (!pending && !StartAcquiring(sequence, toStart, time)) return false;
  return true;
}

bool StartSeq_ProtRun(StimulationRecord* sequence, bool imagingAnswer, bool interactive) {
  if (ProgramKind_StimBase == KindAnalysis_StimBase || AmplOnly_StimBase) return true;
  if (sequence == nullptr) return false;
  const AcquisitionDescriptor& d = AqDescr_StimRun;
  // An imaging answer for a sequence other than the awaited one is refused. Without an answer, a
  // series cannot start while another is acquiring.
  if (imagingAnswer && d.ImagingState != 0) {
    if (Run_ProtRun.Sequence != nullptr && Run_ProtRun.Sequence != sequence) {
      char text[160] = "Cannot start sequence \"";
      Concat_Strings(text, sequence->EntryName);
      Concat_Strings(text, "\": waiting for sequence \"");
      Concat_Strings(text, Run_ProtRun.Sequence->EntryName);
      Concat_Strings(text, "\".");
      Choice_Alert(text, "Ok", "", "", 1);
      return false;
    }
  } else {
    if (State_StimBase.Acquiring) {
      WriteAlertLine_TermIO("Cannot start a Series while acquiring one!");
      return false;
    }
    if (interactive) {
      if (Settings_Setup.WipeAtStart) Wipe_Display();
      SetStatus_ControlDialog(StatusNone_StimBase);
    }
  }
  if (!DoStartSeq(sequence, "", 0, GetTime_RealTime(), false, false, imagingAnswer, false, interactive)) return false;
  OldRunningAverage_ControlDialog = 0;
  return true;
}

void StopSeq_ProtRun() {
  const bool acquiring = State_StimBase.Acquiring;
  // Logs the stop time when events are written. StopAcquiring receives the acquiring flag, so a
  // running sweep is read out before the sequence and the descriptor are cleared.
  if (acquiring && Settings_Setup.WriteEvents && Run_ProtRun.Interactive) {
    char line[64] = "   sequence stop: ";
    ConcatTime_OsciDialog(line, GetTime_RealTime());
    WriteEvent_ProtRunProcs(line);
  }
  StopAcquiring(acquiring);
  Run_ProtRun.Sequence = nullptr;
  InitAqDescr_StimRun();
}
