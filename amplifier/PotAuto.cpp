/*
 * Sets the potentiostat's current range, input and stimulus filters, stimulus range and sample
 * interval automatically, from the measured current, the stimulus sequence and its sample timing.
 * Every setter acts on the active amplifier's state in State_ZentoTypes. Activate and Restore
 * bracket a change to the other amplifier by switching the active one over and then back.
 * potcore::Type picks the panel calls, with 1 the Zento 50 family and the others the Zento 70/80
 * panel. The hooks below start with window-less behaviour that drives the front panel directly,
 * and the owning modules may replace them.
 */
#include "amplifier/PotAuto.h"

#include <algorithm>
#include <cmath>

#include "amplifier/Amplifier.h"
#include "amplifier/Kova5n.h"
#include "amplifier/Monitor.h"
#include "amplifier/PotCoreInternal.h"
#include "amplifier/Z8Ampl.h"
#include "daq/ADMeasure.h"
#include "daq/Brio.h"
#include "daq/BrioBase.h"
#include "daq/VornBoards.h"
#include "potentiostat/Pot58.h"
#include "potentiostat/PotBase.h"
#include "potentiostat/Z5Panel.h"
#include "potentiostat/Z7Panel.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"
#include "storage/Digitizer.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

namespace {

// Z7 panel range numbers run from 0 to 11. StepPresentRange never leaves this span, and
// LookAheadGains stops at its top.
constexpr int32_t Z7LowestRange = 0;
constexpr int32_t Z7HighestRange = 11;
// Item numbers passed to Hook_DrawItem_PotAuto so a dialog can redraw the control a setting
// changed. The default hook, NoItem, ignores them.
constexpr int32_t EInitialItem = 30;
constexpr int32_t Z7RangeListItem = 37;
constexpr int32_t Kova6GainListItem = 36;
constexpr int32_t VoltageFilterItem = 40;
constexpr int32_t CurrentFilterItem = 41;
constexpr int32_t StimFilterItem = 42;
constexpr int32_t NotchItem = 43;
constexpr int32_t StimRangeItem = 102;

// A Kova6 board counts only in the Zento 50 family (Type 1).
bool Kova6Active() { return potcore::Type() == 1 && Kova6_is_Active_Z5Panel(); }

// Without the window the range list is the front panel's present range.
int32_t PresentRange() {
  const ZentoState& s = State_ZentoTypes;
  return potcore::Type() == 1 ? s.Z5.CurrentRange5 : s.Z7.CurrentRange;
}

// A new range changes the current input's amperes per volt: the channel
// scaling follows at once, else the next reading is converted with the old
// range's factor.
void SetPresentRange(int32_t range) {
  if (potcore::Type() == 1) SetCurrentRange_Z5Panel(range);
  else SetCurrentRange_Z7Panel(range);
  UpdateAdcAndDacValues_Amplifier();
}

// A larger range number is the more sensitive range in both families; up
// (towards larger currents) steps to the next smaller number.
void StepPresentRange(bool up, bool force) {
  // Kova6 gains are stepped elsewhere, so this is a no-op for them.
  if (Kova6Active()) return;
  const int32_t present = PresentRange();
  // Example: at range 5, up asks for 4 and down asks for 6.
  int32_t next = up ? present - 1 : present + 1;
  if (potcore::Type() == 1) {
    const char letter = State_ZentoTypes.VersionLetter;
    // For the Zento 50, MaxCurrentRange is the smallest allowed number (the largest currents) and
    // MinCurrentRange the largest. A step outside them falls back to the present range.
    if (next < MaxCurrentRange_Z5Panel(letter) || next > MinCurrentRange_Z5Panel(letter)) next = present;
  } else {
    if (next < Z7LowestRange || next > Z7HighestRange) next = present;
  }
  // When the range is unchanged, force still re-sends it, which also refreshes the channel
  // scaling.
  if (next != present || force) SetPresentRange(next);
}

// Returns TRUE, so CheckAutoCurrentRange_PotAuto is not stopped by the window test.
bool NoWindowOpen() { return true; }
bool NoSelectionMode() { return false; }
// Without the I/O controls window their refresh is the idle monitor's pass,
// a reset of the monitor time forcing a fresh read.
void MonitorPass(double time, bool readAdcs, bool flag2, bool flag3, bool forceNow) {
  if (forceNow) State_StimBase.MonitorTime = 0.0;
  // An analysis-only program, or one barred from the hardware, skips the read altogether.
  if (ProgramKind_StimBase != KindAnalysis_StimBase && State_StimBase.HardwareAccessAllowed)
    AllParameters_Monitor(time, readAdcs, flag2, flag3);
}
// The current input in amperes: volts through the AD/DA table's factor.
double ScaledInput(int32_t adc) {
  // A channel outside the table reads as 0 A, which never triggers a range step down.
  if (adc < 0 || adc >= AdcChannels_StimBase) return 0.0;
  return State_StimBase.AdcValues[adc] * IO_Digitizer.adChannels[adc].factor;
}
void NoBreak() {}
bool CellModeByPanel(int32_t cellMode, int32_t) {
  // The Zento 50 family accepts the cell mode without a panel call. The Z7 panel reports whether
  // the switch succeeded.
  if (potcore::Type() == 1) return true;
  return SetCellMode_Z7Panel(cellMode);
}
void RangeByPanel(int32_t range) { SetPresentRange(range); }
void NoPanel() {}
void NoItem(int32_t) {}
double SameInterval(double interval) { return interval; }

// Volts per DA unit of the amplifier's stimulus: the Zento 50 family scales
// its stimulus input, every other family puts the DAC's volts out as they are.
double StimVoltsPerDaUnit(bool galvanostatic) {
  const int32_t dac = Settings_Setup.HoldOut;
  // A DAC outside the table, or one with no units, gives 0 V per unit. SetAutoSample_PotAuto then
  // derives an interval of 0 for ramps.
  const double units = dac >= 0 && dac < DacChannels_BrioBase ? DacUnitsPerVolt_BrioBase[dac] : 0.0;
  const double perUnit = units > 0.0 ? 1.0 / units : 0.0;
  if (potcore::Type() != 1) return perUnit;
  double scale = 1.0;
  if (galvanostatic) {
    if (Kova6Active()) {
      scale = GetCCStimDacScale_Pot58();
    } else {
      double offset = 0.0;
      GetCurrentStimScale_Z5Panel(State_ZentoTypes.AmplIndex, scale, offset);
    }
  } else {
    scale = Kova6Active() ? GetVCStimDacScale_Pot58() : StimInScaleToFactor_Z5Panel(State_ZentoTypes.Z5.StimInScale);
  }
  // Example: with 3200 units per volt and a scale of 2, the result is 1/6400 V per unit. A scale
  // of 0 or less leaves the value unscaled.
  return scale > 0.0 ? perUnit / scale : perUnit;
}

// Full-scale current of the active amplifier; 0 when the gain is not known.
double FullScale() {
  const double gain = State_ZentoTypes.CurrentGain;
  if (gain <= 0.0) return 0.0;
  double volts = 0.0;
  if (Kova6Active()) volts = MaxOutput_Pot58();
  else if (potcore::Type() == 1) volts = MaxOutput_Z5Panel();
  else volts = MaxOutput_Z7Panel();
  // Amperes at full output. Example: 10 V at a gain of 1e6 V/A gives 1e-5 A.
  return volts / gain;
}

// Gains of the present and the next more sensitive range; FALSE when there
// is none. The Zento 80 keeps its range in CurrentRange only, so its
// look-ahead follows that instead of the Zento 70's hardware range.
bool LookAheadGains(double& g0, double& g1) {
  const ZentoState& s = State_ZentoTypes;
  // Kova6 gains come from its own board's range table.
  if (Kova6Active()) return NextCurrentRangeGain_Pot58(g0, g1);
  if (potcore::Type() == 1) {
    // The Zento 50's most sensitive range has no next one.
    if (s.Z5.RangeIndex + 1 > MinCurrentRange_Z5Panel(s.VersionLetter)) return false;
    g0 = RealCurrentGain_Z5Panel(s.Z5.RangeIndex);
    g1 = RealCurrentGain_Z5Panel(s.Z5.RangeIndex + 1);
    return true;
  }
  const int32_t range = potcore::AmplKind() == 1 ? s.Z7.CurrentRange : s.Z7.HardwareRange;
  if (range + 1 > Z7HighestRange) return false;
  g0 = RealCurrentGain_Z7Panel(range);
  g1 = RealCurrentGain_Z7Panel(range + 1);
  return true;
}

// Only the Type 5 amplifier can be waiting for a reply about its current range.
bool RemoteReplyPending() { return potcore::Type() == 5 && IsWaitingForCurrentRange_Z8Ampl(); }

// Activates amplifier i when it is not the active one; returns the former index.
int32_t Activate(int32_t amplifier, bool& switched) {
  const int32_t former = State_ZentoTypes.AmplIndex;
  // Switches only when a second amplifier exists and a different one is asked for. Otherwise the
  // caller's setters act on the active amplifier as it stands.
  switched = amplifier != former && State_ZentoTypes.HasSecondAmpl;
  if (switched) {
    if (potcore::Type() == 1) SetActiveAmpl_Z5Panel(amplifier);
    else SetActiveAmpl_Z7Panel(amplifier);
  }
  return former;
}

// Switches back when Activate switched. Otherwise the active amplifier's control item is redrawn.
void Restore(int32_t former, bool switched, int32_t item) {
  if (switched) {
    if (potcore::Type() == 1) SetActiveAmpl_Z5Panel(former);
    else SetActiveAmpl_Z7Panel(former);
  } else {
    Hook_DrawItem_PotAuto(item);
  }
}

void Z7Notch(double bandwidth, bool& notchDone) {
  // Each amplifier's notch is decided once per pass of SetFilterFactor_PotAuto, however many of
  // its inputs are filtered.
  if (notchDone) return;
  notchDone = true;
  // The notch is on for bandwidths of 70 Hz and below. The voltage and current notches are set
  // together and compared through the voltage notch alone.
  const bool on = bandwidth <= 70.0;
  if (on != State_ZentoTypes.Z7.VoltageNotch) {
    SetVoltageNotchFilter_Z7Panel(on);
    SetCurrentNotchFilter_Z7Panel(on);
    Hook_DrawItem_PotAuto(NotchItem);
  }
}

uint8_t Z7VmonIndex(double bandwidth) {
  // Each threshold carries a 0.1 Hz tolerance, so exactly 10 Hz gives index 0 and 50 Hz gives
  // index 1.
  if (bandwidth < 10.1) return 0;
  if (bandwidth < 100.1) return 1;
  if (bandwidth < 1000.1) return 2;
  return 3;
}

}  // namespace

// Default hooks, so ranging and filtering work without the potentiostat, I/O or debug windows.
// Their owning modules may install their own.
int32_t (*Hook_RangeListValue_PotDialog)() = PresentRange;
void (*Hook_StepGain_PotDialog)(bool, bool) = StepPresentRange;
bool (*Hook_WindowOpen_PotDialog)() = NoWindowOpen;
bool (*Hook_ItemSelectionMode_ModDialog)() = NoSelectionMode;
void (*Hook_UpdateAll_IOControls)(double, bool, bool, bool, bool) = MonitorPass;
double (*Hook_ScaledAdcInput_Amplifier)(int32_t) = ScaledInput;
void (*Hook_SetBreak_ControlDialog)() = NoBreak;
bool (*Hook_SetAmplCellMode_PotDialog)(int32_t, int32_t) = CellModeByPanel;
void (*Hook_SetZ7CurrentRange_PotDialog)(int32_t) = RangeByPanel;
void (*Hook_AutoZero_PotDebug)() = NoPanel;
void (*Hook_UpdateCurrentRange_PotDialog)() = NoPanel;
void (*Hook_Update_PotDebug)() = NoPanel;
void (*Hook_DrawItem_PotAuto)(int32_t) = NoItem;
double (*Hook_NearestSampleInterval_StimGen)(double) = SameInterval;

// Makes at most one range step, and returns TRUE only when the range list actually moved. The
// caller keeps up and started across calls: once a run has begun in one direction, the bounds test
// no longer reverses it, which prevents oscillation between two ranges.
bool SingleAutoCurrentRange_PotAuto(double current, bool& up, bool& started) {
  if (!potcore::ZentoType()) return false;
  const PotSettings& p = PotState_PotBase;
  const double full = FullScale();
  // Example: a full scale of 1e-5 A with AutoRangeMax 0.9 gives an upper bound of 9e-6 A, so
  // 1.2e-5 A steps up. With a full scale of 0, any nonzero current exceeds the upper bound.
  const double upper = p.AutoRangeMax * full;
  const double lower = p.AutoRangeMin * full;
  const double magnitude = std::fabs(current);
  bool step = false;
  if (magnitude > upper && p.AutoRangeMax > 0.0) {
    if (!started || up) {
      up = true;
      step = true;
    }
  } else if (lower > magnitude && p.AutoRangeMin > 0.0) {
    if (!started || !up) {
      up = false;
      step = true;
    }
  }
  if (!State_StimBase.Acquiring) {
    double mean = 0.0, rms = 0.0;
    MeanAndRms_ADMeasure(State_ZentoTypes.CurrentAdc, 1e-5, 1000, mean, rms);
    // Excess noise steps up whatever the run's direction, overriding the started test above.
    if (p.AutoRangeRMS > 0.0 && rms > p.AutoRangeRMS) {
      up = true;
      step = true;
    } else if (step && !up) {
      double g0 = 0.0, g1 = 0.0;
      // Predicts the noise on the next more sensitive range. Example: rms 0.002 with a gain ratio
      // g1/g0 of 10 predicts 0.02. Above an AutoRangeRMS of 0.01, the downward step is cancelled.
      if (LookAheadGains(g0, g1) && g0 > 0.0 && p.AutoRangeRMS > 0.0 && rms * g1 / g0 > p.AutoRangeRMS)
        step = false;
    }
  }
  bool changed = false;
  if (step) {
    const int32_t before = Hook_RangeListValue_PotDialog();
    Hook_StepGain_PotDialog(up, false);
    // At a range limit the step keeps the present range, so no change is reported and the caller's
    // loop ends.
    changed = Hook_RangeListValue_PotDialog() != before;
    if (changed) {
      FlushCache_VornBoards();
      // The cache flush and the 0.2 s pause come before the caller reads the current again.
      Wait_VornBoards(0.2);
      Hook_DrawItem_PotAuto(Kova6Active() ? Kova6GainListItem : Z7RangeListItem);
    }
  }
  // Later calls of the same run keep their direction.
  started = true;
  return changed;
}

bool AutoCurrentRange_PotAuto() {
  bool up = false, started = false;
  // The whole search is bounded to 0.6 s.
  const double deadline = GetTime_RealTime() + 0.6;
  Hook_UpdateAll_IOControls(0.0, true, false, false, true);
  if (potcore::ZentoType()) {
    for (;;) {
      // While a remote amplifier has not confirmed its range, the loop only refreshes the
      // readings, until the reply arrives or the deadline passes.
      if (!RemoteReplyPending()) {
        const double current = Hook_ScaledAdcInput_Amplifier(State_ZentoTypes.CurrentAdc);
        // No step means the present range fits, so the search ends.
        if (!SingleAutoCurrentRange_PotAuto(current, up, started)) break;
      }
      Hook_UpdateAll_IOControls(0.0, true, false, false, true);
      if (State_ZentoTypes.ManualStandby) break;
      if (GetTime_RealTime() > deadline) break;
    }
  }
  // Manual standby breaks off whatever waits on the ranging.
  if (State_ZentoTypes.ManualStandby) {
    Hook_SetBreak_ControlDialog();
  } else if (RemoteReplyPending()) {
    // Otherwise a still-pending remote reply gets up to a further 0.25 s, polled every 10 ms.
    const double last = GetTime_RealTime() + 0.25;
    while (RemoteReplyPending() && GetTime_RealTime() < last) {
      Wait_RealTime(0.01);
      Hook_UpdateAll_IOControls(0.0, true, false, false, true);
    }
  }
  return true;
}

void CheckAutoCurrentRange_PotAuto() {
  if (!Hook_WindowOpen_PotDialog() || State_StimBase.Acquiring || !PotState_PotBase.AutoRange ||
      Hook_ItemSelectionMode_ModDialog() || IsWaitingForCurrentRange_Z8Ampl())
    return;
  bool up = false, started = false;
  // A single step between idle readings. up and started are fresh each time, so either direction
  // is allowed.
  SingleAutoCurrentRange_PotAuto(Hook_ScaledAdcInput_Amplifier(State_ZentoTypes.CurrentAdc), up, started);
}

void AutoZero_PotAuto() {
  ZentoState& s = State_ZentoTypes;
  // AmplMode 1 is galvanostatic and CellMode 2 is OCP. Both refuse with an alert and change
  // nothing.
  if (s.AmplMode == 1) {
    WriteAlertLine_TermIO(" ## Auto Zero not allowed in Galvanostatic mode ## ");
    return;
  }
  if (s.CellMode == 2) {
    WriteAlertLine_TermIO(" ## Auto Zero not allowed in OCP mode ## ");
    return;
  }
  if (Kova6Active()) {
    AutoZero_Pot58();
    return;
  }
  const uint8_t cellMode = s.CellMode;
  // Switches from any cell mode other than 1 to mode 0 first. A refused switch aborts before the
  // potential is touched.
  if (cellMode != 1 && !Hook_SetAmplCellMode_PotDialog(0, s.AmplMode)) return;
  // Zeroes the holding potential, sends it and redraws its item before the offsets are measured.
  State_StimBase.HoldingPotential = 0.0;
  s.EInitial = 0.0;
  Hook_SetInitialPotential_PotDialog();
  Hook_DrawItem_PotAuto(EInitialItem);
  if (potcore::Type() != 1) {
    const int32_t range = s.Z7.CurrentRange;
    const bool notch = s.Z7.VoltageNotch;
    const bool zento70 = potcore::Type() == 3 || potcore::Type() == 4;
    // The Zento 70 types (3 and 4) measure with the voltage notch on, and their own notch setting
    // is restored afterwards.
    if (zento70) SetVoltageNotchFilter_Z7Panel(true);
    // Ranges 8 to 11 are the most sensitive Z7 ranges. Each is zeroed after a 0.1 s pause, then
    // the user's range is restored.
    for (int32_t r = 8; r <= 11; ++r) {
      Hook_SetZ7CurrentRange_PotDialog(r);
      Wait_VornBoards(0.1);
      Hook_AutoZero_PotDebug();
    }
    Hook_SetZ7CurrentRange_PotDialog(range);
    if (zento70) SetVoltageNotchFilter_Z7Panel(notch);
  }
  // Restores the cell mode only when it was switched.
  if (State_ZentoTypes.CellMode != cellMode) Hook_SetAmplCellMode_PotDialog(cellMode, State_ZentoTypes.AmplMode);
}

// Maps a bandwidth in Hz to a filter index from 0 to 6, with 0.1 Hz tolerance. Example: 600 Hz
// gives 1 and 1000 Hz gives 2.
uint8_t Z5BandwidthToFilter_PotAuto(double b) {
  if (b < 20.1) return 0;
  if (b < 600.1) return 1;
  if (b < 2000.1) return 2;
  if (b < 6000.1) return 3;
  if (b < 20000.1) return 4;
  if (b < 60000.1) return 5;
  return 6;
}

// fineSet, bit 7 of the panel's capabilities, selects indices 10 down to 4 as the bandwidth rises.
// Otherwise the coarse indices 3 down to 0 apply. Example: 2500 Hz gives 8 when fine and 2 when
// coarse.
uint8_t Z7StimFilterIndex_PotAuto(double b, bool fineSet) {
  if (fineSet) {
    if (b < 1000.1) return 10;
    if (b < 2000.1) return 9;
    if (b < 3000.1) return 8;
    if (b < 5000.1) return 7;
    if (b < 7000.1) return 6;
    if (b < 10000.1) return 5;
    return 4;
  }
  if (b < 500.1) return 3;
  if (b < 5000.1) return 2;
  if (b < 50000.1) return 1;
  return 0;
}

void SetVmonBandwidth_PotAuto(int32_t amplifier, double bandwidth, bool& notchDone) {
  bool switched = false;
  const int32_t former = Activate(amplifier, switched);
  ZentoState& s = State_ZentoTypes;
  if (potcore::Type() == 1) {
    if (Kova6_is_Active_State_Z5Panel(s)) {
      SetVmonBandwidth_Pot58(bandwidth);
    } else {
      const uint8_t index = Z5BandwidthToFilter_PotAuto(bandwidth);
      // The Zento 50's voltage and current filters share an index. A change of one brings the
      // other into step.
      if (index != s.Z5.VoltageFilter5) {
        SetVoltageFilter_Z5Panel(index);
        if (s.Z5.CurrentFilter != index) SetCurrentFilter_Z5Panel(index);
      }
    }
  } else {
    const uint8_t index = Z7VmonIndex(bandwidth);
    if (index != s.Z7.VoltageFilter) SetVoltageFilter_Z7Panel(index);
    Z7Notch(bandwidth, notchDone);
  }
  Restore(former, switched, VoltageFilterItem);
}

void SetCurrFilterFreq_PotAuto(int32_t amplifier, double bandwidth, bool& changed, bool& notchDone,
                               double& oldFrequency, double& newFrequency) {
  bool switched = false;
  const int32_t former = Activate(amplifier, switched);
  ZentoState& s = State_ZentoTypes;
  if (potcore::Type() == 1) {
    if (Kova6_is_Active_State_Z5Panel(s)) {
      SetImonBandwidth_Pot58(bandwidth);
    } else {
      const uint8_t index = Z5BandwidthToFilter_PotAuto(bandwidth);
      if (index != s.Z5.CurrentFilter) {
        SetCurrentFilter_Z5Panel(index);
        if (s.Z5.VoltageFilter5 != index) SetVoltageFilter_Z5Panel(index);
      }
    }
  } else {
    // From 21 kHz the filter is bypassed (response 2) at its present frequency. Otherwise response
    // 0 is set at the bandwidth.
    const bool bypass = bandwidth >= 21000.0;
    const uint8_t response = bypass ? 2 : 0;
    const double present = s.Z7.CurrFilterFrequency;
    const double frequency = bypass ? present : bandwidth;
    const bool same = response == s.Z7.CurrFilterResponse &&
                      (bypass || (present >= 0.9 * bandwidth && present <= 1.1 * bandwidth));
    if (!same) {
      // old and new frequencies are recorded only for the first change in a pass. The settling
      // wait then spans from the first setting to the filter as it was actually set.
      if (!changed) oldFrequency = present;
      SetCurrFilter_Z7Panel(frequency, response);
      if (!changed) newFrequency = State_ZentoTypes.Z7.CurrFilterFrequency;
      changed = true;
    }
    Z7Notch(bandwidth, notchDone);
  }
  Restore(former, switched, CurrentFilterItem);
}

void SetStimFilter_PotAuto(double bandwidth) {
  // The stimulus filter sits on amplifier 0 only.
  ZentoState* target = nullptr;
  // If the active amplifier is 1, the stored state of amplifier 0 is compared. Without a second
  // amplifier there is nothing to set.
  if (State_ZentoTypes.AmplIndex == 0) target = &State_ZentoTypes;
  else if (State_ZentoTypes.HasSecondAmpl) target = &States_ZentoTypes[0];
  if (potcore::Type() == 1) {
    const uint8_t index = Z5BandwidthToFilter_PotAuto(bandwidth);
    if (target != nullptr && index != target->Z5.StimFilter5) {
      bool switched = false;
      const int32_t former = Activate(0, switched);
      SetStimulusFilter_Z5Panel(index);
      Restore(former, switched, StimFilterItem);
    }
    // A Kova6 board on either amplifier also receives the bandwidth, even when no Zento 50 target
    // was found.
    if (State_ZentoTypes.HasSecondAmpl && (State_ZentoTypes.Z5.Kova6Board || States_ZentoTypes[1].Z5.Kova6Board))
      SetStimFilter_Pot58(bandwidth);
    return;
  }
  if (target == nullptr) return;
  const uint8_t index = Z7StimFilterIndex_PotAuto(bandwidth, (target->Z7.Capabilities & (1u << 7)) != 0);
  if (index == target->Z7.StimFilter) return;
  bool switched = false;
  const int32_t former = Activate(0, switched);
  SetStimFilter_Z7Panel(index);
  Restore(former, switched, StimFilterItem);
}

void CurrentToCurrentRange_PotAuto(double current, const ZentoState& state, int32_t amplifier) {
  // Only plain Zento 50 boards are ranged here, never Kova6 boards or a booster.
  if (potcore::Type() != 1 || IsKova6Board_ZentoTypes(state) || state.BoosterActive) return;
  int32_t range = state.Z5.CurrentRange5;
  const int32_t highest = MaxCurrentRange_Z5Panel(state.VersionLetter);
  while (range > highest && RealCurrentGain_Z5Panel(range) * current >= MaxOutVolts_BrioBase) --range;
  if (range == state.Z5.CurrentRange5) return;
  bool switched = false;
  const int32_t former = Activate(amplifier, switched);
  SetCurrentRange_Z5Panel(range);
  // The channel scaling follows the new range at once.
  Hook_RefreshAdcAndDacValues_PotAmplInit(amplifier);
  if (switched) {
    // Item 0 is passed because the switch back needs no redraw.
    Restore(former, switched, 0);
  } else {
    Hook_UpdateCurrentRange_PotDialog();
    Hook_Update_PotDebug();
  }
}

// Publishes AutoZero_PotAuto to the modules that call it through the hook.
void InitModule_PotAuto() { Hook_AutoZero_PotAuto = AutoZero_PotAuto; }

namespace {

bool WholeSamplesPerCycle(double cycle, double interval) {
  if (!(cycle > 0.0) || !(interval > 0.0)) return false;
  const double n = cycle / interval;
  // Relative tolerance. Example: a 0.02 s cycle at 5e-4 s gives 40 samples and counts as whole. At
  // 3e-3 s it gives 6.67 and does not.
  return std::fabs(n - std::round(n)) <= 1e-6 * n;
}

}  // namespace

// Rounds down to 1, 2 or 5 times a power of ten, then lets the interface and the stimulus
// generator adjust the interval. Example: 3.7e-5 gives 2e-5 and 7e-4 gives 5e-4. An interval of 0
// or less passes through unrounded.
double NearestSampleInterval_PotAuto(double interval) {
  if (interval > 0.0) {
    const double decade = std::pow(10.0, std::floor(std::log10(interval)));
    const double mantissa = interval / decade;
    // A hair of tolerance keeps 2e-5 from becoming 1e-5 through rounding.
    interval = decade * (mantissa >= 5.0 - 1e-9 ? 5.0 : mantissa >= 2.0 - 1e-9 ? 2.0 : 1.0);
  }
  return Hook_NearestSampleInterval_StimGen(CheckSampleInterval_Brio(interval));
}

bool SetAutoSample_PotAuto(AutoSampleSequence_PotAuto& sequence, bool allowContinuous, StringRef errorText) {
  constexpr char NoContinuous[] = "AutoSample: no \"Continuous\" segments allowed.";
  // Starts at the lowest double, so the first ramp channel's scan rate always wins.
  double maxScanRate = -1.797693134862314e308;
  double extraTime = 0.0;
  double cycle = 0.0;
  bool noDaOutput = true, found = false, lockIn = false, anyRamp = false, galvanostatic = false;
  for (int32_t i = 0; i < sequence.ChannelCount; ++i) {
    const AutoSampleChannel_PotAuto& ch = sequence.Channels[i];
    bool hasRamp = false;
    // Channels without DA output are checked only for a continuous last segment. They count as
    // found even with no segments.
    if (ch.StimToDacMode == 0) {
      if (ch.SegmentCount > 0) {
        const AutoSampleSegment_PotAuto& last = ch.Segments[ch.SegmentCount - 1];
        if (last.SegmentClass == 2) {
          if (!allowContinuous) {
            Assign_Strings(errorText, NoContinuous);
            return false;
          }
          // Only the first continuous segment's duration extends the total.
          if (extraTime <= 0.0) extraTime = last.Duration;
        }
      }
      found = true;
    } else {
      noDaOutput = false;
      for (int32_t k = 0; k < ch.SegmentCount; ++k) {
        const AutoSampleSegment_PotAuto& seg = ch.Segments[k];
        if (ch.AmplMode == 2) galvanostatic = true;
        switch (seg.SegmentClass) {
          case 1: hasRamp = true; found = true; break;
          case 2:
            if (!allowContinuous) {
              Assign_Strings(errorText, NoContinuous);
              return false;
            }
            if (extraTime <= 0.0) extraTime = seg.Duration;
            found = true;
            break;
          case 3:
          case 4:
            // Class 3, or class 4 on a lock-in stimulus, marks lock-in. The first such channel's
            // sine cycle is the one used.
            if (!lockIn && (seg.SegmentClass == 3 || ch.LockInStimulus)) {
              lockIn = true;
              cycle = ch.SineCycle;
            }
            found = true;
            break;
          case 5:
            Assign_Strings(errorText, "AutoSample: no \"Chirp\" segments allowed.");
            return false;
          default: found = true; break;
        }
      }
    }
    if (found && hasRamp) {
      maxScanRate = std::max(maxScanRate, ch.MaxScanRate);
      anyRamp = true;
    }
  }
  if (!found) {
    Assign_Strings(errorText, "AutoSample: no segments found to use.");
    return false;
  }
  const double total = sequence.TemplateLength + extraTime;
  double interval = 0.0;
  // A ramp advances 0.4 DA unit per sample. Example: 1/3200 V per unit at 1 V/s gives 1.25e-4 s,
  // rounded to 1e-4. A lock-in cycle of 0.01 s gives 3.125e-4, rounded to 2e-4. Otherwise 8 s with
  // DA output gives 1e-4.
  if (anyRamp && maxScanRate > 0.0) interval = 0.4 * StimVoltsPerDaUnit(galvanostatic) / maxScanRate;
  else if (lockIn) interval = cycle / 32.0;
  else interval = total / (noDaOutput ? 10000.0 : 80000.0);
  interval = NearestSampleInterval_PotAuto(interval);
  if (lockIn) {
    // The lock-in correlates over whole cycles, against the stimulus and the
    // stimulus a quarter cycle (N div 4 samples) back: a 1-2-5 interval that
    // does not divide the cycle leaves part of a sample at every cycle's
    // end, and one that does not divide its quarter turns the quadrature by
    // half a sample or more (3.6 degrees at 50 samples a cycle). The
    // sequence's own interval stands when it divides them at least as finely
    // and the interface runs it as it stands.
    const double own = sequence.SampleInterval;
    const bool ownRuns = own > 0.0 && own <= interval * (1.0 + 1e-9) &&
                         std::fabs(Hook_NearestSampleInterval_StimGen(CheckSampleInterval_Brio(own)) - own) <= 1e-9 * own;
    if (ownRuns) {
      if (!WholeSamplesPerCycle(cycle, 4.0 * interval) && WholeSamplesPerCycle(cycle, 4.0 * own)) interval = own;
      else if (!WholeSamplesPerCycle(cycle, interval) && WholeSamplesPerCycle(cycle, own)) interval = own;
    }
  }
  if (!lockIn) {
    const int32_t limit = State_StimBase.MaxStimPoints;
    // The interface's tick bounds the interval from below; a limit of 0 or
    // less would never be met, so it is not looked for.
    while (limit > 0 && interval > 0.0 && std::llround(total / interval) >= limit)
      interval = NearestSampleInterval_PotAuto(interval * 2.5);
  }
  int32_t factor = 1;
  double points = interval > 0.0 ? total / interval : 0.0;
  if (!noDaOutput && !lockIn) {
    // With DA output and no lock-in, the points are compressed by powers of two down to about
    // 10000, until the compressed interval reaches 1 s. Example: 80000 points give a factor of 8.
    while (points > 10000.0 && factor * interval < 1.0) {
      factor *= 2;
      points /= 2.0;
    }
  }
  sequence.SampleInterval = interval;
  for (int32_t i = 0; i < sequence.ChannelCount; ++i) {
    AutoSampleChannel_PotAuto& ch = sequence.Channels[i];
    if (ch.AdcMode == 0 || ch.AdcMode == 4) continue;
    // The sequence's filter factor is three times the compression. It is set only when some
    // channel records.
    sequence.FilterFactor = 3.0 * factor;
    ch.CompressionFactor = 1;
    ch.CompressionSkip = 0;
    ch.CompressionPoints = 0;
    ch.CompressionMode = 0;
    if (factor > 1) {
      ch.CompressionFactor = factor;
      ch.CompressionMode = CompressedMode_PotAuto;
      // Example: a factor of 8 skips 6 points and a factor of 2 skips none. Lock-in never
      // compresses, because its factor stays 1.
      if (!lockIn) ch.CompressionSkip = (factor / 4) * 3;
    }
  }
  return found;
}

bool FindMinMaxAmplitudes_PotAuto(const ZentoState& state, const StimRangeSequence_PotAuto& sequence,
                                  double& min, double& max, double& peak) {
  constexpr double Largest = 1.797693134862314e308;
  // The holding level comes from IInitial when galvanostatic and from EInitial otherwise. With its
  // subtraction on, the holding level is left out of the extremes.
  const bool galvanostatic = state.AmplMode == 1;
  const double holding = galvanostatic ? state.IInitial : state.EInitial;
  const bool subtracted = galvanostatic ? state.Z5.CurrentSubtractOn : state.Z5.VoltageSubtractOn;
  min = subtracted ? Largest : holding;
  max = subtracted ? -Largest : holding;
  for (int32_t i = 0; i < sequence.ChannelCount; ++i) {
    const StimRangeChannel_PotAuto& ch = sequence.Channels[i];
    // Only channels that drive this amplifier's stimulus DAC with scaling, and only when a range
    // callback exists, are counted.
    if (ch.StimToDacMode != 1 || ch.DacChannel != state.StimDac || !ch.StimScale || sequence.VoltRange == nullptr)
      continue;
    double lo = 0.0, hi = 0.0;
    sequence.VoltRange(sequence.Context, i, holding, lo, hi);
    min = std::min(min, lo);
    max = std::max(max, hi);
  }
  // The untouched extremes give an infinite peak: the least sensitive setting.
  peak = 1.2 * std::max(std::fabs(min), std::fabs(max));
  if (sequence.ChannelCount <= 0) return false;
  // A flat stimulus, or no channels, reports no span, and the callers then leave the setting as it
  // is.
  return min != max;
}

namespace {

// Ranges the active amplifier's stimulus input or current range; TRUE on a change.
bool RangeActive(const StimRangeSequence_PotAuto& sequence) {
  ZentoState& s = State_ZentoTypes;
  double min = 0.0, max = 0.0, peak = 0.0;
  const bool span = FindMinMaxAmplitudes_PotAuto(s, sequence, min, max, peak);
  const bool kova6 = Kova6_is_Active_State_Z5Panel(s);
  const double limit = MaxOutVolts_BrioBase;
  if (s.AmplMode != 1) {
    if (kova6) {
      if (!span) return false;
      bool changed = false;
      // Kova6 picks its own stimulus range from the peak. Any span is reported as a change.
      SetStimRangeByVolt_Pot58(peak, changed);
      return true;
    }
    int32_t scale = s.Z5.StimInScale;
    if (span) {
      // Starts at scale 3 and lowers it while the scaled peak reaches the output limit. An
      // infinite peak runs down to scale 0.
      scale = 3;
      while (scale > 0 && StimInScaleToFactor_Z5Panel(scale) * peak >= limit) --scale;
    }
    if (scale == s.Z5.StimInScale) return false;
    SetStimInScale_Z5Panel(uint8_t(scale));
    // The voltage output gain is kept equal to the stimulus input scale.
    SetVoltageOutputAmplifierGain_Z5Panel(uint8_t(scale));
    Hook_RefreshAdcAndDacValues_PotAmplInit(s.AmplIndex);
    return true;
  }
  if (kova6) return false;
  int32_t range = s.Z5.CurrentRange5;
  if (span && !s.BoosterActive) {
    // Starts at the most sensitive range and steps towards larger currents while the gain times
    // the peak reaches the limit. A booster keeps its range.
    range = MinCurrentRange_Z5Panel(s.VersionLetter);
    while (range > MaxCurrentRange_Z5Panel(s.VersionLetter) && RealCurrentGain_Z5Panel(range) * peak >= limit) --range;
  }
  if (range == s.Z5.CurrentRange5) return false;
  SetCurrentRange_Z5Panel(range);
  Hook_RefreshAdcAndDacValues_PotAmplInit(s.AmplIndex);
  return true;
}

}  // namespace

void StimRanging_PotAuto(const StimRangeSequence_PotAuto& sequence) {
  // Only the Zento 50 family ranges its stimulus, and only when the configuration asks for it.
  if (potcore::Type() != 1 || !Settings_Setup.Pot_StimRange) return;
  bool changed = false;
  if (State_ZentoTypes.HasSecondAmpl) {
    bool switched = false;
    // The inactive amplifier is ranged first, against its own stimulus DAC, and then the former
    // one is made active again.
    const int32_t former = Activate(State_ZentoTypes.AmplIndex == 0 ? 1 : 0, switched);
    changed = RangeActive(sequence);
    if (switched) {
      if (potcore::Type() == 1) SetActiveAmpl_Z5Panel(former);
    }
  }
  // Then the active amplifier is ranged. Only this one updates the current range control.
  if (RangeActive(sequence)) {
    changed = true;
    Hook_UpdateCurrentRange_PotDialog();
  }
  if (changed) {
    Hook_DrawItem_PotAuto(StimRangeItem);
    Hook_Update_PotDebug();
  }
}

int32_t SetFilterFactor_PotAuto(const FilterSequence_PotAuto& sequence) {
  // Runs only with auto filtering, amplifier kind 0 and a positive filter factor. It always
  // returns 0.
  if (!Settings_Setup.AutoFilter || potcore::AmplKind() != 0 || sequence.FilterFactor <= 0.0) return 0;
  const ConfigurationRecord& c = Settings_Setup;
  const ZentoState& active = State_ZentoTypes;
  const bool second = active.HasSecondAmpl;
  const int32_t otherIndex = active.AmplIndex == 0 ? 1 : 0;
  const ZentoState& other = States_ZentoTypes[otherIndex];
  double cycle = 0.0;
  // The first DA channel with a lock-in cycle sets the cycle for every filter below.
  for (int32_t i = 0; i < sequence.ChannelCount && cycle <= 0.0; ++i)
    if (sequence.Channels[i].StimToDacMode == 1 && sequence.Channels[i].LockInCycle > 0.0)
      cycle = sequence.Channels[i].LockInCycle;
  const bool lockIn = cycle > 0.0;
  for (int32_t i = 0; i < sequence.ChannelCount; ++i) {
    const FilterChannel_PotAuto& ch = sequence.Channels[i];
    if (ch.StimToDacMode != 1) continue;
    int32_t amplifier = -1;
    // The first DA channel that drives an amplifier's stimulus decides alone, and the stimulus
    // filter is set unless that amplifier is 1. Example: a 0.01 s cycle gives 300 Hz, and 1e-4 s
    // gives 3333 Hz.
    if (ch.DacChannel == c.HoldOut) amplifier = active.AmplIndex;
    else if (second && ch.DacChannel == other.StimDac) amplifier = otherIndex;
    if (amplifier < 0) continue;
    if (amplifier != 1 && sequence.SampleInterval > 0.0)
      SetStimFilter_PotAuto(lockIn ? 3.0 / cycle : 1.0 / (3.0 * sequence.SampleInterval));
    break;
  }
  // Example: 1e-4 s with a filter factor of 3 gives 3333 Hz, and with a factor of 24 gives 417 Hz.
  // A lock-in cycle of 0.01 s gives 300 Hz.
  const double bandwidth = lockIn ? 3.0 / cycle
                           : sequence.SampleInterval > 0.0 ? 1.0 / (sequence.SampleInterval * sequence.FilterFactor)
                                                           : 0.0;
  if (bandwidth <= 0.0) return 0;
  bool changed = false;
  // One notch flag per amplifier, so each amplifier's notch is decided once even when both its
  // inputs are filtered.
  bool notchDone[2] = {false, false};
  double oldFrequency = 0.0, newFrequency = 0.0;
  const int32_t activeIndex = active.AmplIndex;
  // The current and voltage inputs of the second amplifier as they are now,
  // before any setter switches the active one.
  const int16_t otherCurrent = other.CurrentAdc;
  const int16_t otherVoltage = other.VoltageAdc;
  for (int32_t i = 0; i < sequence.ChannelCount; ++i) {
    const FilterChannel_PotAuto& ch = sequence.Channels[i];
    // Only channels with ADC mode 1 are filtered. The configured current and voltage inputs belong
    // to the active amplifier.
    if (ch.AdcMode != 1) continue;
    if (ch.AdcChannel == c.CurrentIn) {
      SetCurrFilterFreq_PotAuto(activeIndex, bandwidth, changed, notchDone[activeIndex & 1], oldFrequency,
                                newFrequency);
    } else if (ch.AdcChannel == c.VoltageIn) {
      SetVmonBandwidth_PotAuto(activeIndex, bandwidth, notchDone[activeIndex & 1]);
    } else if (second && ch.AdcChannel == otherCurrent) {
      SetCurrFilterFreq_PotAuto(otherIndex, bandwidth, changed, notchDone[otherIndex], oldFrequency, newFrequency);
    } else if (second && ch.AdcChannel == otherVoltage) {
      SetVmonBandwidth_PotAuto(otherIndex, bandwidth, notchDone[otherIndex]);
    }
  }
  // The Z7 current filter needs time to settle, and this waits on it only when the interface
  // reports a nonzero status.
  if (changed && potcore::Type() != 1 && Status_Brio() != 0) WaitCurrFilterSettling_Z7Panel(oldFrequency, newFrequency);
  return 0;
}
