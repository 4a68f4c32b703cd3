// Stimulus preparation and sweep start: the slot tables of a pulse, the
// holdings after it, the sweep's parameter fields, the wait for its due time
// and the start on the interface (or the engine's own slow and demo modes).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "acquisition/StimRunInternal.h"
#include "amplifier/Amplifier.h"
#include "amplifier/Kova5n.h"
#include "amplifier/Monitor.h"
#include "appenv/Alert.h"
#include "datafiles/TreeProcs.h"
#include "daq/Brio.h"
#include "daq/BrioBase.h"
#include "dialogs/DialogUt.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"
#include "stimulus/StimDecode.h"
#include "stimulus/StimGen.h"
#include "storage/ProbeSelector.h"
#include "storage/Setup.h"

namespace {

using stimrun::Channel;
using stimrun::Channels;
using stimrun::In;
using stimrun::Out;

// Digital output shares one slot; its templates sit at entry 8 of the generator's tables.
constexpr int32_t DigitalOut = 8;
constexpr int32_t DigitalIn = 16;

// The leak level of each DA slot of a leak pulse (NoLeakSettle: none), put
// out ahead of the first leak pulse before the main pulse.
constexpr int32_t NoLeakSettle = INT32_MIN;
int32_t LeakSettle[Slots_StimRun];

// The first leak pulse before the main pulse follows the sweep gap, which the
// outputs spend at the holding: the leak level is put out the leak delay
// before the pulse starts, as the main pulse leaves it for leaks after it, so
// that this pulse starts as settled as the ones after it. When the gap is long
// enough the sweep keeps its due time. Returns the earliest start.
double SettleAtLeakLevel(double earliest) {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  if (d.Demo || Hook_IsAcquiring_GapFree()) return earliest;
  const double settle = std::abs(d.FileStim->LeakDelay);
  double now = GetTime_RealTime();
  if (!d.WaitTrigger && earliest - settle > now) {
    Wait_RealTime(earliest - settle - now);
    now = GetTime_RealTime();
  }
  const int32_t slots = std::min(stimrun::DaSlots(), Slots_StimRun);
  bool any = false;
  for (int32_t slot = 0; slot < slots; ++slot) {
    if (LeakSettle[slot] == NoLeakSettle) continue;
    SetDac_Brio(d.DaChannels[slot], LeakSettle[slot]);
    any = true;
  }
  if (!any) return earliest;
  // A trigger starts the pulse whenever it comes: the level settles before it is armed.
  if (d.WaitTrigger) {
    Wait_RealTime(settle);
    return earliest;
  }
  return std::max(earliest, now + settle);
}

bool ValidDac(int32_t dac) { return (dac >= 0 && dac < NumberDacChannels_BrioBase) || dac == 10 || dac == 13; }

void WriteIllegal(const char* what, int32_t n) {
  char text[80];
  std::snprintf(text, sizeof text, " ## StimRun: illegal %s-channel: %d ## ", what, n);
  WriteString_TermIO(ConstStringRef(text, int32_t(sizeof text) - 1));
  WriteLn_TermIO();
}

// A start the interface refused says why in an alert as well as in the
// notebook, where the interface wrote it, as a failure while polling does. A
// refusal the interface gave no text for was told where it arose.
void StartRefused() {
  char text[256] = "";
  ConcatErrorText_Brio(text);
  if (text[0] == 0) return;
  Beep_Alert();
  OK_Alert(text);
}

// Starts stimulation and sampling on the path of this series.
bool StartStimulus(double& startTime, double earliest) {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  StimulationRecord* seq = d.FileStim;
  const int32_t daSlots = stimrun::DaSlots();
  const int32_t adSlots = stimrun::AdSlots();
  d.StartFlags = daSlots > 0 ? HasDac_StimRun : 0;
  const bool gapFree = Hook_IsGapFree_GapFree();
  if (!gapFree) Flush_Amplifier();
  startTime = GetTime_RealTime();
  if (d.WaitTrigger) {
    d.StartFlags |= WaitForTrigger_StimRun;
  } else if (!Hook_WaitBeforeSweep_GapFree(startTime, earliest)) {
    if (earliest > startTime) {
      Wait_RealTime(earliest - startTime);
      startTime = GetTime_RealTime();
    }
  }
  const bool continuous = Hook_Running_Continuous();
  int32_t samples = d.SweepPoints;
  if (continuous) {
    const int64_t limit = int64_t(State_StimBase.MaxStimPoints - AfterStimPoints_StimGen) *
                          State_StimBase.MaxStimTraces / std::max(adSlots, int32_t(1));
    samples = int32_t(std::min<int64_t>(TotalSweepSamples_StimDecode(d.SweepNumber, seq), limit));
  }
  if (d.Demo) {
    d.DemoStartTime = startTime;
    d.DemoSamples = 0;
    if (Hook_IsAcquiring_GapFree()) Hook_StartStimulus_GapFree(startTime);
    AqRunning_StimRun = true;
    return true;
  }
  if (d.Slow) {
    d.SlowSamples = 0;
    d.SlowNextTime = startTime + seq->SampleInterval;
    samples = 1;
    if (!d.WaitTrigger) {
      AqRunning_StimRun = true;
      return true;
    }
  }
  if (continuous || d.WaitTrigger || d.Slow || gapFree)
    d.Immediate = false;
  else
    d.Immediate = ImmediateMode_StimGen(d.SweepDuration, !d.Interactive);
  HardLeakComp_BeforeStim_Amplifier();
  // The interface's text then names what refuses this start, not an older failure.
  Clear_Strings(ErrorText_BrioBase);
  bool started;
  if (!Hook_IsAcquiring_GapFree()) {
    double interval = seq->SampleInterval;
    uint16_t mode = d.StartFlags;
    int16_t* const* adBuffers = AdcBufArray_ContAlloc();
    started = StartStimAndSample_Brio(daSlots, adSlots, d.SweepPoints, samples, mode,
                                      std::span<const uint16_t>(d.DaChannels, Slots_StimRun),
                                      std::span<const uint16_t>(d.AdChannels, Slots_StimRun), interval,
                                      std::span<int16_t* const>(d.DaBuffers, Slots_StimRun),
                                      std::span<int16_t* const>(adBuffers, Slots_StimRun), d.Immediate, true,
                                      continuous);
  } else {
    started = Hook_StartStimulus_GapFree(startTime);
  }
  if (started) stimrun::InstallGuard();
  HardLeakComp_RestoreAdc_Amplifier();
  if (!started) {
    StartRefused();
    return false;
  }
  AqRunning_StimRun = true;
  return true;
}

}  // namespace

namespace stimrun {

bool InvertedLeak(const StimChannelRecord* channel) {
  const AcquisitionDescriptor& d = AqDescr_StimRun;
  if (!channel->LeakAlternate) return false;
  bool inverted = d.LeakIndex % 2 == 0;
  if (channel->AltLeakAverage && d.Sweep != nullptr) {
    const TraceRecord* first = TraceAt(d.Sweep, 1);
    if (first != nullptr && first->AverageCount % 2 != 0) inverted = !inverted;
  }
  return inverted;
}

bool DoStartSweep(int32_t leakIndex, uint8_t pulseKind, bool firstSweep, double& startTime, double earliestStart) {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  State_StimBase.Acquiring = true;
  d.LeakIndex = leakIndex;
  d.PulseKind = pulseKind;
  d.ImagingState = 0;
  d.NextPending = false;
  d.ReadTimeout = false;
  Hook_ImagingSweepStart_Photometry();
  if (!PrepareStimulus_StimRun(firstSweep, pulseKind, true) || !FillAmplFields_StimRun(d.SweepNumber) ||
      !FillSweepFields_StimRun(firstSweep) || !AddSolutions() || !Hook_SetupSweep_Continuous(d.Series, d.Sweep)) {
    d.PoolStim = nullptr;
    return false;
  }
  StimulationRecord* seq = d.FileStim;
  d.StartNextEarly = d.Interactive && d.Sweep->SweepCount < seq->NumberSweeps &&
                     (d.WaitTrigger || seq->SweepInterval >= seq->SampleInterval);
  if (pulseKind == LeakBefore_StimRun && leakIndex == 1) earliestStart = SettleAtLeakLevel(earliestStart);
  if (!StartStimulus(startTime, earliestStart)) return false;
  Hook_WaitingForTrigger_ControlDialog(d.WaitTrigger);
  if (d.WaitTrigger) Hook_UpdateStatus_ControlDialog();
  d.SweepStartTime = startTime;
  d.SweepEndTime = startTime + d.SweepDuration;
  d.NextSweepTime = startTime + seq->SweepInterval;
  d.RepeatStartTime = 0.0;
  if (firstSweep && Settings_Setup.WriteEvents && d.Interactive) {
    char text[80] = "Execute Series: ";
    Concat_Strings(text, seq->EntryName);
    Hook_WriteEvent_ProtRunProcs(In(text));
  }
  NewSelection_TreeProcs(d.Sweep, false);
  Hook_UpdateStatistics_OsciDialog(d.Group, d.Series, d.Sweep, nullptr, seq->NumberSweeps);
  return true;
}

}  // namespace stimrun

bool StartSweep_StimRun(bool firstSweep, double& startTime, double earliestStart) {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  if (d.PoolStim == nullptr || d.Sweep == nullptr) return false;
  d.SweepRead = false;
  if (d.PoolStim->NumberLeaks > 0 && d.PoolStim->LeakDelay < 0.0)
    return stimrun::DoStartSweep(1, LeakBefore_StimRun, firstSweep, startTime, earliestStart);
  return stimrun::DoStartSweep(0, MainPulse_StimRun, firstSweep, startTime, earliestStart);
}

bool PrepareStimulus_StimRun(bool firstSweep, uint8_t pulseKind, bool acceptCorrectedInterval) {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  StimulationRecord* seq = d.FileStim;
  if (seq == nullptr) return false;
  d.SweepPoints = pulseKind == MainPulse_StimRun ? d.MainPoints : d.LeakPoints;
  d.AdChannels[0] = DigitalIn;
  d.SweepDuration = seq->SampleInterval * (d.SweepPoints + 1);
  const int32_t leaks = seq->NumberLeaks;
  switch (seq->TriggerMode) {
    case 2:
      d.WaitTrigger = true;
      break;
    case 3:
      d.WaitTrigger = d.LeakIndex == 0;
      break;
    case 1:
      if (!firstSweep)
        d.WaitTrigger = false;
      else if (pulseKind == LeakBefore_StimRun)
        d.WaitTrigger = d.LeakIndex == 1;
      else if (pulseKind == MainPulse_StimRun)
        d.WaitTrigger = leaks <= 0 || seq->LeakDelay >= 0.0;
      else
        d.WaitTrigger = false;
      break;
    default:
      d.WaitTrigger = false;
  }
  for (int32_t i = 0; i < Slots_StimRun; ++i) d.AdBuffers[i] = AdcBufferAdr_ContAlloc(i);

  bool adUsed[Slots_StimRun] = {};
  bool daUsed[Slots_StimRun] = {};
  StimChannelRecord* daRecord[Slots_StimRun] = {};
  int32_t adCount = 0;
  int32_t daCount = 0;
  bool digitalIn = false;
  bool digitalOut = false;
  const bool main = pulseKind == MainPulse_StimRun;
  for (int32_t i = 1; i <= Channels(seq); ++i) {
    StimChannelRecord* c = Channel(seq, i);
    if (c->AdcMode == ModeAnalog_Stim) {
      const int32_t adc = c->AdcChannel;
      if (adc < 0 || adc >= NumberAdcChannels_BrioBase) {
        WriteIllegal("AD", adc);
        return false;
      }
      if (!adUsed[adc] && adCount < Slots_StimRun) {
        adUsed[adc] = true;
        d.AdChannels[adCount++] = uint16_t(adc);
      }
    } else if ((c->AdcMode == ModeDigitalPort_Stim || c->AdcMode == ModeDigitalBit_Stim) && !digitalIn) {
      digitalIn = true;
      if (adCount < Slots_StimRun) d.AdChannels[adCount++] = DigitalIn;
    }
    if (c->DacMode == ModeAnalog_Stim) {
      const int32_t dac = c->DacChannel;
      if (!ValidDac(dac)) {
        WriteIllegal("DA", dac);
        return false;
      }
      if (daUsed[dac] || daCount >= Slots_StimRun) continue;
      daUsed[dac] = true;
      daRecord[dac] = c;
      d.DaChannels[daCount] = uint16_t(dac);
      const int32_t entry = std::min(dac, Slots_StimGen - 1);
      if (main)
        d.DaBuffers[daCount] = MainPulse_StimGen[entry];
      else
        d.DaBuffers[daCount] = stimrun::InvertedLeak(c) ? AltLPulse_StimGen[entry] : LeakPulse_StimGen[entry];
      ++daCount;
    } else if ((c->DacMode == ModeDigitalPort_Stim || c->DacMode == ModeDigitalBit_Stim) && !digitalOut) {
      digitalOut = true;
      if (daCount >= Slots_StimRun) continue;
      daUsed[DigitalOut] = true;
      daRecord[DigitalOut] = c;
      d.DaChannels[daCount] = uint16_t(d.SwitchSegment == 0 ? DigitalOut : DigitalOut + 1);
      d.DaBuffers[daCount] = main ? MainPulse_StimGen[DigitalOut] : LeakPulse_StimGen[DigitalOut];
      ++daCount;
    }
  }

  // The level each DA slot holds after the pulse: the level the next pulse of
  // the sweep starts from, so that the leak delay settles the cell there. A
  // leak pulse that started from the main holding would record the cell's
  // charging to the leak level, which the subtraction then leaves in the
  // main trace as an artefact at its start.
  for (int32_t slot = 0; slot < Slots_StimRun; ++slot) LeakSettle[slot] = NoLeakSettle;
  for (int32_t slot = 0; slot < daCount; ++slot) {
    const int32_t dac = d.DaChannels[slot] == DigitalOut + 1 ? DigitalOut : d.DaChannels[slot];
    const StimChannelRecord* c = dac < Slots_StimRun ? daRecord[dac] : nullptr;
    if (c == nullptr) continue;
    const int32_t entry = std::min(dac, Slots_StimGen - 1);
    int16_t value = HoldDacUnits_StimGen[entry];
    if (c->LeakOn && leaks >= 1) {
      bool leakHolding;
      if (main)
        leakHolding = seq->LeakDelay >= 0.0;
      else
        leakHolding = d.LeakIndex < leaks;
      if (leakHolding) value = LeakHoldDacUnits_StimGen[entry];
      if (!main && c->DacMode == ModeAnalog_Stim) LeakSettle[slot] = LeakHoldDacUnits_StimGen[entry];
      int16_t* t = d.DaBuffers[slot];
      const int32_t from = std::max(d.SweepPoints - AfterStimPoints_StimGen, int32_t(0));
      if (t != nullptr)
        for (int32_t k = from; k < d.SweepPoints; ++k) t[k] = value;
    }
    d.DaEndHolding[slot] = value;
  }

  double minInterval = 0.0;
  const int32_t slots = GetChannelInfo_StimGen(seq, !acceptCorrectedInterval, minInterval);
  // The Brio boards run every slot of their sequence: the lists are padded.
  if (Settings_Setup.ADBoard == Brio2_Brio || Settings_Setup.ADBoard == Brio3_Brio) {
    for (int32_t i = std::max(adCount, int32_t(1)); i < std::min(slots, Slots_StimRun); ++i) d.AdChannels[i] = d.AdChannels[0];
    if (daCount > 0) {
      for (int32_t i = daCount; i < std::min(slots, Slots_StimRun); ++i) {
        d.DaChannels[i] = d.DaChannels[0];
        d.DaBuffers[i] = d.DaBuffers[0];
      }
    }
  }
  d.SweepDuration = seq->SampleInterval * (d.SweepPoints + 1);
  if (d.PoolStim != nullptr) {
    d.PoolStim->AdcChannelCount = seq->AdcChannelCount;
    d.PoolStim->DacChannelCount = seq->DacChannelCount;
    d.PoolStim->SampleInterval = seq->SampleInterval;
  }
  return true;
}

bool FillAmplFields_StimRun(int32_t sweepNumber) {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  auto* states = reinterpret_cast<ZentoState*>(d.Series->AmplifierState);
  if (!FillAmplSeries_Kova5n(states[0], &states[1], sweepNumber)) return false;
  if (sweepNumber < 2 && Settings_Setup.SECM) Hook_GetSeriesParam_SECMProcs(d.Series);
  return true;
}

bool FillSweepFields_StimRun(bool firstSweep) {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  StimulationRecord* seq = d.FileStim;
  SeriesRecord* series = d.Series;
  SweepRecord* sweep = d.Sweep;
  if (firstSweep) {
    series->NumberSweeps = seq->NumberSweeps;
    Assign_Strings(series->UserParamDescr[0].Name, Settings_Setup.UserParam1.name);
    Assign_Strings(series->UserParamDescr[0].Unit, Settings_Setup.UserParam1.unit);
    Assign_Strings(series->UserParamDescr[1].Name, Settings_Setup.UserParam2.name);
    Assign_Strings(series->UserParamDescr[1].Unit, Settings_Setup.UserParam2.unit);
  }
  sweep->User1 = Settings_Setup.UserParam1.value;
  sweep->User2 = Settings_Setup.UserParam2.value;
  sweep->PipettePressure = Settings_Setup.PipettePressure.value;
  sweep->RmsNoise = Settings_Setup.RMSNoise.value;
  sweep->Temperature = Settings_Setup.Temperature.value;
  sweep->SweepCarryReal = Settings_Setup.LockInExtPhase.value;
  sweep->DigitalIn = State_StimBase.DigitalWords[0];
  sweep->DigitalOut = GetDigitalOutState_Brio();
  const int32_t adSlots = std::min(stimrun::AdSlots(), Slots_StimRun);
  const StimChannelRecord* firstChannel = Channel(seq, 1);
  for (int32_t p = 1; p <= stimrun::Traces(sweep); ++p) {
    TraceRecord* t = stimrun::TraceAt(sweep, p);
    StimChannelRecord* c = GetTraceADSource_StimDecode(t, seq);
    if (c == nullptr) continue;
    if (c->AdcMode >= ModeAnalog_Stim && c->AdcMode <= ModeDigitalBit_Stim) {
      const int32_t adc = c->AdcMode == ModeAnalog_Stim ? c->AdcChannel : DigitalIn;
      bool found = false;
      for (int32_t s = 0; s < adSlots && !found; ++s) found = d.AdChannels[s] == adc;
      if (found) {
        t->TimeOffset = c->AdcDelay - (firstChannel == nullptr ? 0.0 : firstChannel->DacDelay);
        if (c->AdcMode == ModeAnalog_Stim) stimrun::FillTraceParams(t, c, adc);
        if (Hook_IsLockInChannel_LockIn(c) && t->AmplIndex != 0) {
          char suffix[8];
          std::snprintf(suffix, sizeof suffix, "_%d", int(t->AmplIndex));
          Concat_Strings(t->Label, ConstStringRef(suffix, int32_t(sizeof suffix) - 1));
        }
      }
    }
    char message[128] = "";
    Hook_GetTraceKind_TraceMath(t, In(c->BuildInstruction), Out(message));
    if (message[0] != 0) WriteAlertLine_TermIO(In(message));
    Trace_to_TcKind_DialogUt(series, sweep, t, seq, true, false);
    if (Settings_Setup.SECM)
      for (int32_t k = 0; k < 3; ++k) Hook_GetParam_SECMProcs(t, k);
    SetTraceSolution_ProbeSelector();
  }
  AssignDefaultTraceCounts_DialogUt(sweep);
  for (int32_t p = 1; p <= stimrun::Traces(sweep); ++p) {
    TraceRecord* t = stimrun::TraceAt(sweep, p);
    StimChannelRecord* c = GetTraceADSource_StimDecode(t, seq);
    if (c == nullptr) continue;
    char message[128] = "";
    Hook_CopyYRange_TraceMath(t, In(c->BuildInstruction), Out(message));
    if (message[0] != 0) WriteAlertLine_TermIO(In(message));
  }
  return true;
}
