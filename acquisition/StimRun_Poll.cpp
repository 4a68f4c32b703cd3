// Polling a running pulse, the leak/main cycle with its running-average
// repeats, the display of a finished sweep and the end of the series.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "acquisition/StimRunInternal.h"
#include "amplifier/Amplifier.h"
#include "amplifier/Kova5n.h"
#include "amplifier/Monitor.h"
#include "appenv/Alert.h"
#include "daq/Brio.h"
#include "daq/BrioBase.h"
#include "datafiles/DataFile.h"
#include "datafiles/FileIO.h"
#include "datafiles/TreeProcs.h"
#include "datafiles/TreeTools.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"
#include "stimulus/StimGen.h"
#include "storage/Digitizer.h"
#include "storage/ProbeSelector.h"
#include "storage/Setup.h"

namespace {

using stimrun::Channel;
using stimrun::Channels;

constexpr int32_t DigitalIn = 16;

// The demo's trigger is the control window's "Resume" item.
bool WaitForDemoTrigger(double now) {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  // Returns true while the demo still waits, with the caller reporting no samples and a running
  // pulse. Once Resume is chosen, the demo's clock starts here and the call falls through to count
  // samples.
  if (!Hook_Resume_ControlDialog()) return true;
  Beep_Alert();
  // The start is placed 1.5 intervals back so that this very poll already counts one sample
  // (trunc(1.5) = 1). StillAcquiring then sees samples and clears WaitTrigger; with a start at
  // exactly now the count would stay 0 until the next interval.
  d.DemoStartTime = now - 1.5 * stimrun::SampleInterval();
  return false;
}

// One stimulus point per DA slot, the slow path's step.
bool StimulateSlow() {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  // Slots beyond the DA count, or those without a buffer, keep null pointers. The call is still
  // given all Slots_StimRun entries of each array.
  const int32_t daSlots = std::min(stimrun::DaSlots(), Slots_StimRun);
  int16_t* points[Slots_StimRun] = {};
  // Each slot's point is the one at index SlowSamples of its DA template, so successive calls walk
  // the template one sample at a time.
  for (int32_t s = 0; s < daSlots; ++s) points[s] = d.DaBuffers[s] == nullptr ? nullptr : d.DaBuffers[s] + d.SlowSamples;
  double interval = MinSamplingTime_BrioBase;
  return PolyStimAndSample_Brio(daSlots, 0, 1, 0, ModeDacOn_Brio, std::span<const uint16_t>(d.DaChannels, Slots_StimRun),
                                std::span<const uint16_t>(d.AdChannels, Slots_StimRun), interval,
                                std::span<int16_t* const>(points, Slots_StimRun),
                                std::span<int16_t* const>(d.AdBuffers, Slots_StimRun));
}

// Slow mode yields at most one sample per call, so count ends as 0 or 1. When triggered, the
// interface reporting any sample halts it and starts the software clock at now. Otherwise a sample
// is due once now reaches SlowNextTime.
bool GetAvailableAqSlow(int32_t& count, double now, bool& running, bool& timeout) {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  running = true;
  timeout = false;
  bool sample = false;
  bool byTime = false;
  if (d.WaitTrigger) {
    int32_t available = 0;
    bool brioRunning = false;
    bool brioTimeout = false;
    if (!AvailableStimAndSample_Brio(available, brioRunning, brioTimeout)) return false;
    if (available > 0) {
      Halt_Brio();
      sample = true;
      d.SlowSamples = 1;
      d.SlowNextTime = now;
    }
  } else {
    sample = now >= d.SlowNextTime;
    byTime = sample;
  }
  count = 0;
  if (!sample) return true;
  // The next due time advances from the scheduled time, not from now. A late poll therefore does
  // not shift the grid: the following calls sample at once until they catch up.
  d.SlowNextTime += stimrun::SampleInterval();
  // Only time-driven samples put out a DA point; the triggered first sample does not. Output stops
  // once SweepPoints points have been sent.
  if (byTime && stimrun::DaSlots() > 0 && d.SlowSamples < d.SweepPoints) {
    running = StimulateSlow();
    ++d.SlowSamples;
  }
  if (running) {
    AmplSweepDac_Kova5n dacs[Slots_StimRun];
    const int32_t daSlots = std::min(stimrun::DaSlots(), Slots_StimRun);
    for (int32_t s = 0; s < daSlots; ++s) {
      dacs[s].Dac = int16_t(d.DaChannels[s]);
      // The index of the last point sent is clamped into the buffer. SlowSamples 0 or 1 both give
      // 0, and with SweepPoints 0 the index is 0 as well.
      const int32_t last = std::clamp(d.SlowSamples - 1, int32_t(0), std::max(d.SweepPoints - 1, int32_t(0)));
      dacs[s].LastValue = d.DaBuffers[s] == nullptr ? 0 : d.DaBuffers[s][last];
    }
    // The amplifier's automatic current range sees each DA's latest output, and its result decides
    // whether the pulse goes on.
    running = AutoCurrentRange_Kova5n(dacs, daSlots, d.SweepPoints);
  }
  // The inputs are recorded even when the range step stopped the run. At most SlowSlots_StimRun
  // values are kept.
  const int32_t adSlots = std::min(stimrun::AdSlots(), SlowSlots_StimRun);
  for (int32_t s = 0; s < adSlots; ++s) {
    const int32_t adc = d.AdChannels[s];
    if (adc == DigitalIn) {
      d.SlowValues[s] = float(State_StimBase.DigitalWords[0]);
    } else if (adc >= 0 && adc < AdcChannels_StimBase) {
      const DigitizerChannel& ch = IO_Digitizer.adChannels[adc];
      // The offset is applied in ADC units, as offset/factor; a factor of 0 adds nothing. Example:
      // offset 0.5 and factor 2 add 0.25 to the ADC value.
      d.SlowValues[s] = float(State_StimBase.AdcValues[adc] + (ch.factor != 0.0 ? ch.offset / ch.factor : 0.0));
    }
  }
  count = 1;
  return true;
}

// What the tree files do not hold of the series yet is written to them.
void FlushSeries() {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  if (!d.Stored || Settings_Setup.FileFlush == 0) return;
  // A plain series appends all that is recorded. With probes, only the sweep is appended, and only
  // at the last probe series or when there are fewer than two.
  if (d.ProbeCount <= 1 && d.ProbeSeriesCount <= 1)
    AppendRecorded_FileIO(d.Group, d.Series);
  else if (d.ProbeMode != 0 && (d.ProbeSeriesCount < 2 || d.ProbeSeries == d.ProbeSeriesCount))
    AppendSweep_FileIO(d.Group, d.Series, d.Sweep, true);
}

void ResetDacs() {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  // busy is taken before ResetState, which clears AqRunning, the flag BrioIsBusy reads in slow
  // mode.
  const bool busy = stimrun::BrioIsBusy();
  stimrun::ResetState();
  StimulationRecord* pool = d.PoolStim;
  // A main pulse ending normally, with no break, abort or running interface, leaves the outputs as
  // they are and only updates the amplifier. Every other case halts the interface and puts the
  // outputs back.
  if (pool != nullptr && !busy && d.PulseKind != LeakBefore_StimRun && d.PulseKind != LeakAfter_StimRun &&
      !stimrun::BreakPending() && !Hook_Aborted_Continuous()) {
    UpdateAfterAq_Kova5n();
    return;
  }
  if (busy) Halt_Brio();
  bool digital = false;
  // A null pool gives Channels 0, so the loop does not run. The digital outputs are reset once,
  // after all channels are seen.
  for (int32_t i = 1; i <= Channels(pool); ++i) {
    StimChannelRecord* c = Channel(pool, i);
    if (c->DacMode == ModeAnalog_Stim) stimrun::ResetDac(c->DacChannel);
    digital = digital || c->DacMode == ModeDigitalPort_Stim || c->DacMode == ModeDigitalBit_Stim;
  }
  if (digital) Hook_ResetDigs_IOControls();
  UpdateAfterAq_Kova5n();
}

}  // namespace

namespace stimrun {

void InterfaceError() {
  char text[256] = "";
  ConcatErrorText_Brio(text);
  // A fallback text is used when the interface reports none, so the alert is never empty.
  if (text[0] == 0) Assign_Strings(text, ConstStringRef("The AD/DA interface stopped the acquisition."));
  Beep_Alert();
  OK_Alert(text);
  PressBreak();
}

void ResetDac(int32_t dac) {
  // Only DA channels 0 to 7 have a present value here; other numbers are ignored.
  if (dac < 0 || dac > 7) return;
  double value = IO_Digitizer.daChannels[dac].presentValue;
  OutputVoltage_Amplifier(dac, value);
}

bool GetAvailableData(int32_t& count, double now, bool& running, bool& timeout) {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  count = 0;
  if (d.Demo) {
    // WaitTrigger stays set until StillAcquiring sees samples, so every poll before Resume reports
    // none.
    if (d.WaitTrigger && WaitForDemoTrigger(now)) {
      running = true;
      timeout = false;
      return true;
    }
    if (Hook_IsAcquiring_GapFree()) return Hook_AvailableSamples_GapFree(count, running, timeout);
    running = true;
    timeout = false;
    const double interval = SampleInterval();
    // Samples the clock has produced since the start, less those handed out:
    // the data read, and in a continuous recording the start delay's samples
    // already dropped, which the data count does not include.
    const int32_t handed = d.DemoSamples + Hook_DelayRead_Continuous();
    // Example: an interval of 0.001 s and 0.0255 s since the start give trunc(25.5) = 25 samples.
    // With 20 already read and 3 dropped, count is 2. A negative result is raised to 0.
    count = interval > 0.0 ? int32_t(std::trunc((now - d.DemoStartTime) / interval)) - handed : 0;
    count = std::max(count, int32_t(0));
    return true;
  }
  if (d.Slow) return GetAvailableAqSlow(count, now, running, timeout);
  if (d.Immediate) {
    // An immediate pulse counts as completely available at once.
    count = d.SweepPoints;
    running = true;
    timeout = false;
    return true;
  }
  if (Hook_IsAcquiring_GapFree()) return Hook_AvailableSamples_GapFree(count, running, timeout);
  return AvailableStimAndSample_Brio(count, running, timeout);
}

}  // namespace stimrun

// Returns true while the pulse must still be polled. It returns false when the pulse is complete,
// and also with running false when there is no sweep or the interface failed.
bool StillAcquiring_StimRun(double& runnerClock, double& now, bool& running) {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  running = true;
  now = GetTime_RealTime();
  if (d.Sweep == nullptr) {
    running = false;
    return false;
  }
  if (d.RepeatStartTime > 0.0) {
    // A running-average repeat waits here for NextSweepTime, less the minimum wait. Example: with
    // NextSweepTime 10.0 and MinWaitTime 0.05, now 10.04 waits and now 10.05 starts the repeat.
    if (now - Settings_Setup.MinWaitTime < d.NextSweepTime) return true;
    double start = now;
    if (StartSweep_StimRun(false, start, d.NextSweepTime)) return true;
    running = false;
    return false;
  }
  int32_t available = 0;
  bool timeout = false;
  if (!stimrun::GetAvailableData(available, now, running, timeout)) {
    running = false;
    stimrun::InterfaceError();
    return false;
  }
  const double interval = stimrun::SampleInterval();
  if (available > 0 && d.Sweep->Time <= 0.0) {
    double time = 0.0;
    // Without a gap-free start time, the sweep's time is dated back by the samples already there.
    // Example: now 5.0, interval 0.001 and 20 samples give 4.98. This is done once, while Time is
    // still 0 or below.
    if (!Hook_SweepStartTime_GapFree(time)) time = now - interval * available;
    d.Sweep->Time = time;
    // Only the first sweep sets the series time.
    if (d.Sweep->SweepCount < 2 && d.Series != nullptr) d.Series->Time = time;
    d.Sweep->Timer = time - State_StimBase.TimerBase;
    d.NextSweepTime = time + (d.FileStim != nullptr ? d.FileStim->SweepInterval : 0.0);
  }
  if (d.WaitTrigger && available > 0) {
    d.WaitTrigger = false;
    Hook_WaitingForTrigger_ControlDialog(false);
    Hook_UpdateStatus_ControlDialog();
    // The sweep's end is counted from the trigger's arrival, and the runner's clock is only ever
    // moved later.
    d.SweepEndTime = now + d.SweepDuration;
    runnerClock = std::max(runnerClock, d.SweepEndTime);
  }
  bool complete;
  if (Hook_Running_Continuous()) {
    complete = Hook_ReadNow_Continuous(available);
  } else {
    // Completion needs more than SweepPoints minus the after-stimulus points. Example: 1000 and 10
    // need 991 samples.
    complete = d.Immediate || available > d.SweepPoints - AfterStimPoints_StimGen;
    if (complete) complete = Hook_ImagingSweepAcquired_Photometry(false);
  }
  if (!complete && !running && !timeout && !Hook_Running_Continuous() && !Hook_IsAcquiring_GapFree()) {
    // The interface stopped the run before the pulse was complete (an
    // overflow, a failure): it will never be; waiting for it would hang the
    // series. (The continuous and gap-free paths keep reading what is left.)
    stimrun::InterfaceError();
    return false;
  }
  // A timeout completes the pulse with ReadTimeout set, and ReadOut then keeps what arrived. A
  // break completes it outside continuous recording.
  if (!complete && timeout) {
    complete = true;
    d.ReadTimeout = true;
    WriteAlertLine_TermIO(ConstStringRef(" ## Read Timeout! ## "));
  } else if (!complete && !Hook_Running_Continuous() && stimrun::BreakPending()) {
    complete = true;
  }
  return !complete;
}

// Decides and starts the pulse after the finished one. After the main pulse, trailing leaks wait
// LeakDelay past the sweep end; a negative delay means the leaks came before, so the sweep is
// done. Leading leaks run in turn, and after the last one the main pulse waits |LeakDelay|. busy
// true tells the caller to call again later.
bool ResumeMainOrLeak_StimRun(double& now, bool& busy, bool breakPressed, bool) {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  busy = false;
  if (d.FileStim == nullptr || d.Sweep == nullptr) return false;
  StimulationRecord* seq = d.FileStim;
  const int32_t leaks = std::max(seq->NumberLeaks, 0);
  const double delay = seq->LeakDelay;
  uint8_t next = d.PulseKind;
  int32_t nextLeak = d.LeakIndex;
  now = GetTime_RealTime();
  if (!d.NextPending) {
    bool decided = false;
    switch (d.PulseKind) {
      case MainPulse_StimRun:
        if (leaks == 0 || delay < 0.0) {
          next = PulseNone_StimRun;
          decided = true;
        } else if (d.SweepEndTime + delay > now) {
          busy = true;
        } else {
          next = LeakAfter_StimRun;
          nextLeak = 1;
          decided = true;
        }
        break;
      case LeakAfter_StimRun:
        if (d.LeakIndex >= leaks)
          next = PulseNone_StimRun;
        else
          nextLeak = d.LeakIndex + 1;
        decided = true;
        break;
      case LeakBefore_StimRun:
        if (d.LeakIndex >= leaks) {
          if (d.SweepEndTime + std::abs(delay) > now) {
            busy = true;
          } else {
            next = MainPulse_StimRun;
            nextLeak = 0;
            decided = true;
          }
        } else {
          nextLeak = d.LeakIndex + 1;
          decided = true;
        }
        break;
      default:
        break;
    }
    // The finished pulse is read before the next starts. last is true only when no pulse follows,
    // so leak averaging and storing run once per sweep.
    if (decided && !d.SweepRead && !stimrun::StopSweep(next == PulseNone_StimRun, now)) return false;
  }
  if (!d.NextPending && !breakPressed && !busy) {
    if (next >= LeakBefore_StimRun && next <= LeakAfter_StimRun) {
      double start = now;
      // A new leak or main pulse starts at once; the first-sweep flag comes from SweepCount below
      // 2.
      if (!stimrun::DoStartSweep(nextLeak, next, d.Sweep->SweepCount < 2, start, 0.0)) return false;
      busy = true;
    } else if (next == PulseNone_StimRun) {
      if (Hook_StillAveraging_TraceBuffer()) {
        // With a sweep interval, the repeat is left to StillAcquiring through RepeatStartTime;
        // without one it starts here.
        if (seq->SweepInterval > 0.0) {
          d.RepeatStartTime = d.SweepStartTime;
        } else {
          double start = now;
          if (!StartSweep_StimRun(false, start, 0.0)) return false;
        }
        busy = true;
      } else {
        // PulseNone lets the probe selector step below run.
        d.PulseKind = PulseNone_StimRun;
      }
    }
  }
  if (!busy && d.PulseKind == PulseNone_StimRun) {
    bool flag = false;
    if (!Resume_ProbeSelector(d.ProbeFirst, d.ProbeIndex, d.ProbeCount, d.ProbeSeries, d.ProbeSeriesCount,
                              d.SweepNumber, d.ProbeMode, 0, flag))
      return false;
    // The probe selector may clear the sweep, in which case the series' last sweep (tree level 3)
    // is taken again.
    if (d.Sweep == nullptr && d.Series != nullptr) {
      d.Sweep = static_cast<SweepRecord*>(SearchLast_Tree(d.Series, 3));
      GetRelatives_TreeTools(State_StimBase.Trees, d.Series);
    }
  }
  return true;
}

void DisplaySweep_StimRun(bool lastSweep) {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  if (d.Sweep == nullptr || d.Series == nullptr) return;
  NewSelection_TreeProcs(d.Sweep, false);
  // The series' sweep count follows the sweep just shown.
  d.Series->NumberSweeps = d.Sweep->SweepCount;
  if (!Hook_Displayed_Continuous()) DisplayOnlineSweep_TreeProcs(d.Group, d.Series, d.Sweep, lastSweep);
  Hook_AfterSweepAcquisition_CV_Method();
  Hook_AfterSweepAcquisition_EIS_Method();
  Hook_AfterSweepAcquisition_OCP_Method();
  Hook_AfterSweepAcquisition_SqVoltammetry();
}

// Ends the series in this order: probe selector, re-finding the series and sweep, dropping an
// unread sweep, syncing the sweep count, flushing, reselection, then the outputs and the add-ons.
// The descriptor is cleared last. breakPressed is not used.
bool EndOfSeries_StimRun(bool& repeat, bool breakPressed) {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  bool result = true;
  repeat = false;
  (void)breakPressed;
  if (d.Series != nullptr && d.Sweep != nullptr) {
    bool reselect = false;
    if (!EndOfSeries_ProbeSelector(d.ProbeFirst, d.ProbeIndex, d.ProbeCount, d.ProbeSeries, d.ProbeSeriesCount,
                                   d.SweepNumber, 0, 0, 0, 0, 0, repeat, reselect, d.ProbeMode != 0))
      result = false;
    if (d.Series == nullptr && d.Group != nullptr) {
      d.Series = static_cast<SeriesRecord*>(SearchLast_Tree(d.Group, 2));
      if (d.Series != nullptr) GetRelatives_TreeTools(State_StimBase.Trees, d.Series);
      d.Sweep = d.Series == nullptr ? nullptr : static_cast<SweepRecord*>(SearchLast_Tree(d.Series, 3));
    }
    // A sweep whose read failed or was broken off before its samples is removed, and the write
    // position is reset. This happens before the sweeps are counted, so the count excludes it.
    if (!d.SweepRead && d.Sweep != nullptr) {
      stimrun::RemoveSweep();
      ResetCurrWritePos_DataFile();
    }
    if (d.Series != nullptr) {
      const int32_t sweeps = Entries_Tree(d.Series);
      // NumberSweeps takes the tree's entry count; for example, 5 sweeps left after a removal give
      // 5.
      if (d.Series->NumberSweeps != sweeps) {
        d.Series->NumberSweeps = sweeps;
        UpdateParameters_TreeProcs();
      }
      if (d.Sweep == nullptr) d.Sweep = static_cast<SweepRecord*>(SearchLast_Tree(d.Series, 3));
      FlushSeries();
    } else {
      State_StimBase.CurrentSeries = nullptr;
    }
    if (reselect || d.Series == nullptr || d.Sweep == nullptr) stimrun::ResetTreeSelection();
    if (d.ProbeSeriesCount > 1 && d.ProbeSeries >= d.ProbeSeriesCount && d.Series != nullptr) {
      const bool acquiring = State_StimBase.Acquiring;
      // Acquiring is cleared only while the finished probe series is displayed, then restored.
      State_StimBase.Acquiring = false;
      stimrun::ResetTreeSelection();
      if (!DisplaySeries_TreeProcs(d.Group, d.Series, true)) result = false;
      UpdateParameters_TreeProcs();
      State_StimBase.Acquiring = acquiring;
    }
  }
  Hook_FinishedSequence_Continuous();
  if (Hook_IsAcquiring_GapFree()) {
    Hook_EndOfSeries_GapFree();
    stimrun::UpdateAmplifierSettings();
    // The last sweep's overload comes only now, after the series was written.
    if (d.Stored && Settings_Setup.FileFlush != 0) RewriteChanged_FileIO(d.Series);
  }
  ResetDacs();
  Hook_Close_StelCommIO();
  HardLeakComp_EndOfSeries_Amplifier();
  Hook_CheckCalibration_LockIn();
  if (d.PoolStim != nullptr) {
    int32_t count = d.ProbeMode;
    CollapseStimSeq_ProbeSelector(d.PoolStim, count, true);
  }
  if (!Hook_ImagingSeriesAcquired_Photometry()) Hook_ImagingStopAcquisition_Photometry();
  if (d.Series != nullptr) {
    Hook_AfterSeriesAcquisition_CV_Method();
    Hook_AfterSeriesAcquisition_EIS_Method();
    Hook_AfterSeriesAcquisition_OCP_Method();
    Hook_AfterSeriesAcquisition_SqVoltammetry();
  }
  // A null sweep makes StillAcquiring stop polling at once.
  d.Series = nullptr;
  d.Sweep = nullptr;
  d.PoolStim = nullptr;
  d.FileStim = nullptr;
  return result;
}
