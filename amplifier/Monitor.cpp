/*
 * Runs the idle monitor pass. AllParameters_Monitor first watches the manual standby switch, then
 * lets PaceAllowsRead decide whether enough time has passed since the last read. On a read it
 * fetches all ADCs and digital words into State_StimBase, runs the Z8Ampl periodic task and
 * evaluates the parameter channels of Settings_Setup, writing ADC factors back into IO_Digitizer.
 * The overload check runs on every pass, and the charge integration only while nothing acquires.
 * Window and acquisition calls go through hooks whose defaults do nothing or use the front panel.
 */
#include "amplifier/Monitor.h"

#include <algorithm>
#include <span>

#include "amplifier/Amplifier.h"
#include "amplifier/Kova5n.h"
#include "amplifier/PotAuto.h"
#include "amplifier/PotCoreInternal.h"
#include "amplifier/Z8Ampl.h"
#include "daq/Brio.h"
#include "daq/BrioBase.h"
#include "daq/VornBoards.h"
#include "potentiostat/PotBase.h"
#include "potentiostat/Z5Panel.h"
#include "potentiostat/Z7Panel.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"
#include "storage/Hooks.h"
#include "storage/StimBase.h"
#include "storage/TellTaleFile.h"

double UpdateParamsDelay_Monitor = 0.3;
bool UpdateAllEnabled_Monitor = true;

namespace {

// The read interval used at module start and whenever the monitor time is unset.
constexpr double StartDelay = 0.3;
// Sources below this are ADC numbers, this one keeps the stored value, and any higher one gives 0.
constexpr uint8_t KeepValue = 16;

void StandbyByPanel() {
  // Type 1 sets standby through the Z5 panel, every other type through the Z7 panel.
  if (potcore::Type() == 1) SetCellMode_Z5Panel(1);
  else SetCellMode_Z7Panel(1);
}
void Nothing() {}
void NoIntegration(bool) {}
bool NotAcquiring() { return false; }

bool AnalysisOnly() { return ProgramKind_StimBase == KindAnalysis_StimBase; }

// Decides whether this pass reads the ADCs; due tells whether the displays
// are to be refreshed. The monitor time is the last read, the next-monitor
// time the last display refresh.
bool PaceAllowsRead(bool& due) {
  due = false;
  if (AnalysisOnly()) return false;
  ProgramState& p = State_StimBase;
  const double updateDelay = PotState_PotBase.UpdateDelay;
  // A monitor time of 0 or less means nothing has been read yet: the pace restarts at StartDelay
  // and the first read is also a display refresh.
  if (p.MonitorTime <= 0.0) {
    p.NextMonitorTime = 0.0;
    UpdateParamsDelay_Monitor = StartDelay;
  }
  // The read interval never exceeds the display interval, and lowering it also makes the displays
  // due.
  if (UpdateParamsDelay_Monitor > updateDelay) {
    UpdateParamsDelay_Monitor = updateDelay;
    p.NextMonitorTime = 0.0;
  }
  const double now = GetTime_RealTime();
  // Example: last read at 10.0 s with a 0.3 s interval; a pass at 10.2 s returns FALSE and leaves
  // both times alone.
  if (now < p.MonitorTime + UpdateParamsDelay_Monitor) return false;
  p.MonitorTime = now;
  // Example: UpdateDelay 1.0 and last refresh at 9.5 s; a read at 10.6 s sets due.
  if (now >= p.NextMonitorTime + updateDelay) {
    p.NextMonitorTime = now;
    due = true;
  }
  return true;
}

// A non-empty table file name means the value comes from the lookup table instead of factor and
// offset.
bool TableInUse(const ParameterChannel& channel) { return channel.tableFile[0] != 0; }

const LookupTable& SourceTable(const ParameterChannel& channel) {
  static const LookupTable none{1.0, {}, -1, false};
  // Sources at or beyond the ADC count get an unloaded empty table, so a table channel on such a
  // source keeps its value.
  return channel.source < AdcChannels_Setup ? IO_Digitizer.adTables[channel.source] : none;
}

void Evaluate(ParameterChannel& channel) { Evaluate_Monitor(channel, SourceTable(channel)); }

bool FromAdc(const ParameterChannel& channel) { return channel.source < KeepValue; }

void ManualStandby() {
  const ZentoState& s = State_ZentoTypes;
  // Only AmplKind 0 with a cell mode other than 1 checks the switch; type 1 reads it from the
  // state, other types from the Z7 panel.
  if (potcore::AmplKind() != 0 || s.CellMode == 1) return;
  const bool on = potcore::Type() == 1 ? s.ManualStandby : GetManualStandby_Z7Panel();
  if (!on) return;
  Hook_SetStandbyMode_PotDialog();
  WriteAlertLine_TermIO("  ## Manual Standby Switch is ON ! ##  ");
}

void ReadParameters() {
  ConfigurationRecord& c = Settings_Setup;
  // When Hook_IsZentoAmpl_PotDialog says no, the current gain comes from the digitizer's gain
  // table and, for an ADC source, becomes the current input's factor too.
  if (!Hook_IsZentoAmpl_PotDialog()) {
    Evaluate_Monitor(c.IGain, IO_Digitizer.gainTable);
    if (FromAdc(c.IGain) && c.CurrentIn >= 0 && c.CurrentIn < AdcChannels_Setup) {
      c.AdcTheo[c.CurrentIn].value = c.IGain.value;
      IO_Digitizer.adChannels[c.CurrentIn].factor = c.IGain.value;
    }
  }
  Evaluate(c.CellPotential);
  if (Hook_IsZentoAmpl_PotDialog()) {
    // Otherwise the bandwidth is taken from the amplifier state rather than evaluated.
    c.Bandwidth.value = State_ZentoTypes.CurrentBandwidth;
    c.Bandwidth.storedValue = State_ZentoTypes.CurrentBandwidth;
  } else {
    Evaluate(c.Bandwidth);
  }
  // Each ADC-sourced definition's value becomes that digitizer channel's factor.
  for (int32_t i = 0; i < AdcChannels_Setup; ++i) {
    ParameterChannel& adc = c.AdcTheo[i];
    if (!FromAdc(adc)) continue;
    Evaluate(adc);
    IO_Digitizer.adChannels[i].factor = adc.value;
  }
  Evaluate(c.SealResistance);
  Evaluate(c.Temperature);
  Evaluate(c.UserParam1);
  Evaluate(c.UserParam2);
  Hook_UpdateElectrodeArea_PotDialog();
  CheckAutoCurrentRange_PotAuto();
  Hook_Refresh_IOControls();
}

}  // namespace

void (*Hook_SetStandbyMode_PotDialog)() = StandbyByPanel;
void (*Hook_Refresh_IOControls)() = Nothing;
void (*Hook_Integrate_PotDialog)(bool) = NoIntegration;
bool (*Hook_IsAcquiring_GapFree)() = NotAcquiring;

void InitModule_Monitor() {
  UpdateParamsDelay_Monitor = StartDelay;
  // With the marker file present at start, every monitor pass returns at once.
  UpdateAllEnabled_Monitor = !Exists_TellTaleFile("Monitor.Off");
}

double Lookup_Monitor(const LookupTable& table, double value) {
  // A damaged record may claim more ranges than the table holds.
  const int32_t last = std::clamp(table.lastRange, -1, LookupPairs_Digitizer - 2);
  for (int32_t i = 0; i <= last; ++i)
    if (value > table.entries[i].threshold) return table.entries[i].value;
  // Example: lastRange 1 with thresholds 5 and 2; value 3 returns entry 1's value, value 1 returns
  // entry 2's.
  return table.entries[last + 1].value;
}

void Evaluate_Monitor(ParameterChannel& channel, const LookupTable& table) {
  if (channel.source < KeepValue) {
    const double raw = State_StimBase.AdcValues[channel.source];
    // Without a table the value is raw volts × factor + offset; with a table that is not loaded
    // the old value stays.
    if (!TableInUse(channel)) channel.value = raw * channel.factor + channel.offset;
    else if (table.loaded) channel.value = Lookup_Monitor(table, raw);
    // Kept so that a later switch to the kept-value source reuses it.
    channel.storedValue = channel.value;
  } else if (channel.source == KeepValue) {
    channel.value = channel.storedValue;
  } else {
    channel.value = 0.0;
  }
}

void AllParameters_Monitor(double, bool read, bool, bool) {
  if (!UpdateAllEnabled_Monitor) return;
  ManualStandby();
  bool due = false;
  if (PaceAllowsRead(due)) {
    // With read FALSE the parameters are still evaluated, from the last ADC values.
    if (read) AllAdc_Monitor();
    PeriodicTask_Z8Ampl();
    ReadParameters();
  }
  // Runs on every pass, even when the pace skipped the read.
  Hook_CheckOverload_PotDialog(true);
  if (!State_StimBase.Acquiring) Hook_Integrate_PotDialog(due);
}

void AllAdc_Monitor() {
  // Nothing is read while the gap-free hook reports acquisition or the interface is disabled.
  if (Hook_IsAcquiring_GapFree() || !EnableBrio_Amplifier) return;
  ProgramState& p = State_StimBase;
  const ConfigurationRecord& c = Settings_Setup;
  const auto set = [&](int32_t adc, double volts) {
    if (adc >= 0 && adc < AdcChannels_StimBase) p.AdcValues[adc] = volts;
  };
  // With the interface closed, type 1 without the Kova 6 board reads 0 on both inputs. Other
  // set-ups put the holding potential on the current input, and holding potential divided by the
  // voltage factor on the voltage input, skipped when that factor is 0.
  if (Status_Brio() == Closed_Brio) {
    if (potcore::Type() == 1 && !Kova6_is_Active_Z5Panel()) {
      set(c.CurrentIn, 0.0);
      set(c.VoltageIn, 0.0);
    } else {
      set(c.CurrentIn, p.HoldingPotential);
      const double factor =
          c.VoltageIn >= 0 && c.VoltageIn < AdcChannels_Setup ? IO_Digitizer.adChannels[c.VoltageIn].factor : 0.0;
      if (factor != 0.0) set(c.VoltageIn, p.HoldingPotential / factor);
    }
    return;
  }
  FlushCache_VornBoards();
  // A TRUE result from the read ends the pass normally.
  if (ReadAll_Brio(std::span<double>(p.AdcValues, AdcChannels_StimBase), std::span<uint16_t>(p.DigitalWords, 2),
                   1e-05))
    return;
  // After a failed read the interface is shut down, so later passes take the closed branch above.
  Shutdown_Brio();
  Hook_Beep_Alert();
  char name[64] = {};
  // The message names the interface for amplifier kinds other than 0, and the amplifier otherwise.
  if (potcore::AmplKind() != 0) ToInterfaceName_BrioBase(Settings_Setup.ADBoard, name);
  else Assign_Strings(name, p.AmplifierName);
  char text[160] = {};
  Assign_Strings(text, "The ");
  Concat_Strings(text, name);
  Concat_Strings(text, " failed to acquire and was shutdown!");
  Hook_OK_Alert(ConstStringRef(text));
}

void DoExtPhase_Monitor() { Evaluate(Settings_Setup.LockInExtPhase); }
