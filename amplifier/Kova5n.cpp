/*
 * Links acquisition with Zento-type potentiostats. It decides which ADC and DAC channels are the
 * current monitor, voltage monitor or stimulus of the active amplifier slot (State_ZentoTypes) or
 * of the other slot that Other() returns. It supplies the stimulus and ADC scale factors, flags
 * channel kinds and mode conflicts, and processes each acquired block: the monitor means go to the
 * displays, current is integrated to charge, and the block is tested for the channel's break
 * condition. Display, holding and hardware calls go through hook pointers whose defaults do
 * nothing or stay local. The settings' CurrentIn, VoltageIn and HoldOut always mean the active
 * slot.
 */
#include "amplifier/Kova5n.h"

#include <algorithm>
#include <cmath>

#include "amplifier/Amplifier.h"
#include "amplifier/PotAuto.h"
#include "amplifier/PotCoreInternal.h"
#include "storage/Hooks.h"
#include "daq/BrioBase.h"
#include "potentiostat/Pot58.h"
#include "potentiostat/PotBase.h"
#include "potentiostat/Z5Panel.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"
#include "storage/Digitizer.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

namespace {

bool DefaultSecondAmplifier(int32_t& other) {
  // A second amplifier exists only for amplifier kind 0 with HasSecondAmpl set. The other slot is
  // the index not in use: AmplIndex 1 gives 0, and any other value gives 1.
  if (potcore::AmplKind() != 0 || !State_ZentoTypes.HasSecondAmpl) return false;
  other = State_ZentoTypes.AmplIndex != 0 ? 0 : 1;
  return true;
}

void NoShow(int32_t, double, bool) {}

// The window's displays show the current as density and the voltage against
// the chosen reference; a reading goes back through the inverse.
void UndoDensity(double& value) {
  // Multiplies back by the electrode area, only when the area is positive.
  if (State_ZentoTypes.ElectrodeArea > 0.0) value *= State_ZentoTypes.ElectrodeArea;
}

void UndoVoltageReference(double& value) {
  // Reverses the displayed reference: correction 1 subtracts EZero, correction 2 adds OCP, and any
  // other value leaves the reading as it is.
  switch (PotState_PotBase.ECorrection) {
    case 1: value -= State_ZentoTypes.EZero; break;
    case 2: value += State_ZentoTypes.OCP; break;
    default: break;
  }
}

bool ZentoAmpl() { return potcore::ZentoType(); }
void NoOverloadCheck(bool) {}
void NoAdcUpdate(int32_t) {}
void NoHolding() {}
void NoDoHolding(int32_t, int32_t, double, double&, double&) {}
void NoOutput(int32_t, double) {}
void NoRefresh(int32_t) {}
void NoDataFactor(const AmplTrace_Kova5n& trace, double& factor, double& offset) {
  // The default takes the trace's own data factor and offset.
  factor = trace.DataFactor;
  offset = trace.DataOffset;
}

// The other amplifier's slot, when there is one.
ZentoState* Other() {
  int32_t other = 0;
  // Null when the hook reports no second amplifier or an index outside 0..1.
  if (!Hook_SecondAmplifier_PotDialog(other) || other < 0 || other > 1) return nullptr;
  return &States_ZentoTypes[other];
}

bool Kova6Active() { return potcore::Type() == 1 && Kova6_is_Active_Z5Panel(); }

bool InRange(int32_t channel, int32_t count) { return channel >= 0 && channel < count; }

double TableFactor(int32_t dac) {
  // DAC channels outside the table use factor 1 and offset 0.
  return InRange(dac, DacChannels_Setup) ? IO_Digitizer.daChannels[dac].factor : 1.0;
}
double TableOffset(int32_t dac) {
  return InRange(dac, DacChannels_Setup) ? IO_Digitizer.daChannels[dac].offset : 0.0;
}

// A current-clamp stimulus divides by the current gain and the configured
// scale; a zero or negative divisor would put out nonsense at full scale, so
// the stimulus falls back to the table's factor and the notebook says why.
double CurrentClampFactor(const ZentoState& s, int32_t dac) {
  const double scale = Settings_Setup.CCStimScale;
  if (scale <= 0.0 || s.CurrentGain <= 0.0) {
    WriteAlertLine_TermIO("Stimulus scaling skipped: \"CCStimScale\" or current gain is not positive.");
    return TableFactor(dac);
  }
  // For example, current gain 2 and CCStimScale 4 give 0.5.
  return s.CurrentGain / scale;
}

// The Zento 50 front panel's stimulus scale of one amplifier slot.
void Zento50StimScale(const ZentoState& s, double& factor, double& offset) {
  // A Kova6 board takes the Pot58 scales unchanged. Other boards shift the offset by the holding
  // value times the factor, so factor 2, offset 1 and holding 0.5 give offset 0.
  if (IsKova6Board_ZentoTypes(s)) {
    if (s.AmplMode == 1) GetCurrentStimScale_Pot58(factor, offset);
    else GetVoltageStimScale_Pot58(factor, offset);
    return;
  }
  if (s.AmplMode == 1) {
    GetCurrentStimScale_Z5Panel(s.AmplIndex, factor, offset);
    offset -= s.IInitial * factor;
  } else {
    GetVoltageStimScale_Z5Panel(s.AmplIndex, factor, offset);
    offset -= s.EInitial * factor;
  }
}

// One pass over a block gives everything the sweep's processing needs: the
// sums of the positive and of the negative neighbour pairs (a + b) for the
// trapezoid charge, and the smallest and largest sample for the break test.
// Eight independent lanes let the compiler run the loop as wide as the
// processor allows, so a gap-free run never waits for it.
struct BlockSums {
  double positive = 0.0;
  double negative = 0.0;
  float lowest = 0.0f;
  float highest = 0.0f;
};

// Needs count ≥ 1, since samples[0] seeds the extremes.
BlockSums Scan(const float* samples, int32_t count) {
  constexpr int32_t Lanes = 8;
  double pos[Lanes] = {};
  double neg[Lanes] = {};
  float lo[Lanes], hi[Lanes];
  for (int32_t l = 0; l < Lanes; ++l) lo[l] = hi[l] = samples[0];
  int32_t i = 0;
  // The bound i + 8 < count keeps samples[i + l + 1] inside the block, and the tail loop takes the
  // rest. For count 20 the lanes cover pairs 0..15 and the tail covers pairs 16..18, so each
  // neighbour pair is counted exactly once.
  for (; i + Lanes < count; i += Lanes) {
    for (int32_t l = 0; l < Lanes; ++l) {
      const float a = samples[i + l];
      const double s = double(a) + double(samples[i + l + 1]);
      pos[l] += s > 0.0 ? s : 0.0;
      neg[l] += s < 0.0 ? s : 0.0;
      lo[l] = a < lo[l] ? a : lo[l];
      hi[l] = a > hi[l] ? a : hi[l];
    }
  }
  BlockSums r;
  r.lowest = lo[0];
  r.highest = hi[0];
  for (int32_t l = 0; l < Lanes; ++l) {
    r.positive += pos[l];
    r.negative += neg[l];
    r.lowest = std::min(r.lowest, lo[l]);
    r.highest = std::max(r.highest, hi[l]);
  }
  // The tail also covers blocks of up to 8 samples entirely. A single sample adds no pair.
  for (; i < count; ++i) {
    r.lowest = std::min(r.lowest, samples[i]);
    r.highest = std::max(r.highest, samples[i]);
    if (i + 1 < count) {
      const double s = double(samples[i]) + double(samples[i + 1]);
      if (s > 0.0) r.positive += s;
      else r.negative += s;
    }
  }
  return r;
}

bool BreakMet(uint8_t mode, double level, float lowest, float highest) {
  // Unknown modes never break. The magnitude test uses the larger absolute extreme.
  switch (mode) {
    case BreakAbove_Kova5n: return highest > level;
    case BreakBelow_Kova5n: return lowest < level;
    case BreakMagnitude_Kova5n: return std::fabs(double(lowest)) > level || std::fabs(double(highest)) > level;
    default: return false;
  }
}

// The window's display item of a monitor of the amplifier slot s.
void ShowMonitor(const ZentoState& s, bool current, double mean, bool update) {
  // The item depends on the monitor (current or voltage) and on whether the slot is the second
  // amplifier.
  const int32_t item = current ? (s.IsSecondAmpl ? CurrentItem2_Kova5n : CurrentItem1_Kova5n)
                               : (s.IsSecondAmpl ? VoltageItem2_Kova5n : VoltageItem1_Kova5n);
  Hook_ShowValue_PotDialog(item, mean, update);
}

void ModeOfState(const ZentoState& s, uint8_t& mode, double& holding) {
  // AmplMode 1 gives mode 4 with IInitial as holding; any other mode gives 3 with EInitial.
  if (s.AmplMode == 1) {
    mode = 4;
    holding = s.IInitial;
  } else {
    mode = 3;
    holding = s.EInitial;
  }
}

}  // namespace

bool (*Hook_SecondAmplifier_PotDialog)(int32_t&) = DefaultSecondAmplifier;
void (*Hook_ShowValue_PotDialog)(int32_t, double, bool) = NoShow;
void (*Hook_UndoCorrectCurrent_PotDialog)(double&) = UndoDensity;
void (*Hook_UndoCorrectVoltage_PotDialog)(double&) = UndoVoltageReference;
bool (*Hook_IsZentoAmpl_PotDialog)() = ZentoAmpl;
void (*Hook_CheckOverload_PotDialog)(bool) = NoOverloadCheck;
void (*Hook_UpdateAdc_IOControls)(int32_t) = NoAdcUpdate;
void (*Hook_SetVHold_Amplifier)() = NoHolding;
void (*Hook_DoSetVHold_Amplifier)(int32_t, int32_t, double, double&, double&) = NoDoHolding;
void (*Hook_OutputVoltage_Amplifier)(int32_t, double) = NoOutput;
void (*Hook_RefreshAdcAndDacValues_PotAmplInit)(int32_t) = NoRefresh;
void (*Hook_DataFactor_Kova5n)(const AmplTrace_Kova5n&, double&, double&) = NoDataFactor;

bool IsImonAdcNumber_Kova5n(int32_t adc) {
  // The configured current input always counts; the slots' own channels count only for amplifier
  // kind 0.
  if (adc == Settings_Setup.CurrentIn) return true;
  if (potcore::AmplKind() != 0) return false;
  if (adc == State_ZentoTypes.CurrentAdc) return true;
  const ZentoState* other = Other();
  return other != nullptr && adc == other->CurrentAdc;
}

bool IsVmonAdcNumber_Kova5n(int32_t adc) {
  if (adc == Settings_Setup.VoltageIn) return true;
  if (potcore::AmplKind() != 0) return false;
  if (adc == State_ZentoTypes.VoltageAdc) return true;
  const ZentoState* other = Other();
  return other != nullptr && adc == other->VoltageAdc;
}

bool IsImonAdc_Kova5n(AmplChannel_Kova5n& channel) {
  // Only ADC mode 1 qualifies, and the result is also recorded in the channel.
  const bool is = channel.AdcMode == 1 && IsImonAdcNumber_Kova5n(channel.AdcChannel);
  channel.IsCurrent = is;
  return is;
}

bool IsVmonAdc_Kova5n(AmplChannel_Kova5n& channel) {
  const bool is = channel.AdcMode == 1 && IsVmonAdcNumber_Kova5n(channel.AdcChannel);
  channel.IsVoltage = is;
  return is;
}

bool IsStimDac_Kova5n(int32_t dac) {
  if (dac == Settings_Setup.HoldOut) return true;
  if (potcore::AmplKind() != 0) return false;
  if (dac == State_ZentoTypes.StimDac) return true;
  const ZentoState* other = Other();
  return other != nullptr && dac == other->StimDac;
}

// Type 1 scales through the front panel of the slot whose StimDac matches. Other types use HoldOut
// for the active slot, and types 3 and 4 also the other slot's StimDac. On false, factor and
// offset are left as passed in.
bool AmplStimFactor_Kova5n(int32_t dac, double& factor, double& offset) {
  const int32_t type = potcore::Type();
  const ZentoState& active = State_ZentoTypes;
  const ZentoState* other = Other();
  if (type == 1) {
    if (dac == active.StimDac) Zento50StimScale(active, factor, offset);
    else if (other != nullptr && dac == other->StimDac) Zento50StimScale(*other, factor, offset);
    else return false;
  } else if (dac == Settings_Setup.HoldOut) {
    factor = active.AmplMode == 1 ? CurrentClampFactor(active, dac) : TableFactor(dac);
    offset = TableOffset(dac);
  } else if ((type == 3 || type == 4) && other != nullptr && dac == other->StimDac) {
    factor = other->AmplMode == 1 ? CurrentClampFactor(*other, dac) : TableFactor(dac);
    offset = TableOffset(dac);
  } else {
    return false;
  }
  // The scale is then turned into DAC units: with 10 units per volt, a factor of 0.5 becomes 5.
  const double units = InRange(dac, DacChannels_BrioBase) ? DacUnitsPerVolt_BrioBase[dac] : 1.0;
  factor *= units;
  offset *= units;
  return true;
}

double GetMultiplier_Kova5n() {
  const ZentoState& s = State_ZentoTypes;
  switch (potcore::Type()) {
    case 1:
      if (Kova6Active()) return 1.0;
      // Current range codes 13 and 12 scale by 0.2 and 0.5. Types 5 and 6 scale by 0.1 while the
      // booster is active.
      if (s.Z5.CurrentRange5 == 13) return 0.2;
      if (s.Z5.CurrentRange5 == 12) return 0.5;
      return 1.0;
    case 3: case 4:
      if (s.Z7.CurrentRange == 13) return 0.2;
      if (s.Z7.CurrentRange == 12) return 0.5;
      return 1.0;
    case 5: case 6: return s.BoosterActive ? 0.1 : 1.0;
    default: return 1.0;
  }
}

double GetCCMultiplier_Kova5n(int32_t dac) {
  // DACs that are no stimulus output keep factor 1.
  if (!IsStimDac_Kova5n(dac)) return 1.0;
  switch (potcore::Type()) {
    case 1: return Kova6Active() ? 1.0 : 0.2;
    case 3: case 4: return 0.2;
    default: return 5.0;
  }
}

double MaxDacVolt_Kova5n(int32_t dac, bool currentClamp) {
  if (IsStimDac_Kova5n(dac)) {
    double volts = 0.0;
    // For type 1 a Pot58 limit takes precedence. Otherwise a current-clamp stimulus is limited to
    // 50 and everything else to MaxOutVolts.
    if (potcore::Type() == 1 && MaxStimVolt_Pot58(dac, currentClamp, volts)) return volts;
    if (currentClamp) return 50.0;
  }
  return State_StimBase.MaxOutVolts;
}

void FillTraceParams_Kova5n(AmplTrace_Kova5n& trace, const AmplChannel_Kova5n& channel, int32_t adc) {
  const ConfigurationRecord& c = Settings_Setup;
  trace.AmplIndex = 0;
  trace.CellPotential = c.CellPotential.value;
  trace.SealResistance = c.SealResistance.value;
  trace.PipetteResistance = c.PipetteResistance.value;
  trace.CSlow = 0.0;
  trace.GSeries = 0.0;
  trace.ExternalSolution = c.ExtSols[0];
  // Fills the trace from the slot that owns this ADC, either as its current or its voltage
  // monitor, and reports whether it did.
  const auto fromState = [&](const ZentoState& s) {
    const bool current = adc == s.CurrentAdc;
    if (!current && adc != s.VoltageAdc) return false;
    trace.AmplIndex = s.IsSecondAmpl ? 1 : 0;
    trace.Bandwidth = current ? s.CurrentBandwidth : s.VoltageBandwidth;
    ModeOfState(s, trace.RecordingMode, trace.Holding);
    if (IsKova6Board_ZentoTypes(s)) GetCSlowCompensation_Pot58(trace.CSlow, trace.GSeries);
    return true;
  };
  if (potcore::AmplKind() != 0) {
    // Kinds other than 0 only take the configured bandwidth, and only for the current input.
    if (adc == c.CurrentIn) trace.Bandwidth = c.Bandwidth.value;
  } else if (!fromState(State_ZentoTypes)) {
    if (const ZentoState* other = Other()) fromState(*other);
  }
  // Compression lowers the effective bandwidth: 10000 with factor 4 gives 2500.
  if (channel.Compressed && channel.CompressionFactor > 0) trace.Bandwidth /= channel.CompressionFactor;
}

void FixupAdcFactor_Kova5n(AmplTrace_Kova5n& trace, int32_t adc, double& factor, double& offset, bool raw) {
  double perVolt = 1.0;
  // Raw data skips the per-volt conversion, as do channels without a positive unit count.
  if (!raw && InRange(adc, AdcChannels_BrioBase) && AdcUnitsPerVolt_BrioBase[adc] > 0.0)
    perVolt = 1.0 / AdcUnitsPerVolt_BrioBase[adc];
  if (potcore::Type() == 1) {
    // The trace's AmplIndex selects the slot. Without another slot the active one is used.
    const ZentoState& s = trace.AmplIndex == (State_ZentoTypes.IsSecondAmpl ? 1 : 0) || Other() == nullptr
                              ? State_ZentoTypes
                              : *Other();
    if (!IsKova6Board_ZentoTypes(s)) {
      // A correction is set only for a monitor in the opposite mode: a current monitor during
      // voltage mode, or a voltage monitor during current mode.
      if (trace.IsCurrent && s.AmplMode != 1) trace.Correction = GetIdcCorrection_Z5Panel(s.AmplIndex);
      else if (trace.IsVoltage && s.AmplMode == 1) trace.Correction = GetEdcCorrection_Z5Panel(s.AmplIndex);
    }
  }
  double dataFactor = 1.0, dataOffset = 0.0;
  Hook_DataFactor_Kova5n(trace, dataFactor, dataOffset);
  const bool known = InRange(adc, AdcChannels_Setup);
  offset = (known ? IO_Digitizer.adChannels[adc].offset : 0.0) + dataOffset;
  // For example, table factor 1, 0.001 per volt, data factor 2 and stored factor 4 give 0.0005. A
  // stored factor of 0 leaves the data factor undivided.
  factor = (known ? IO_Digitizer.adChannels[adc].factor : 1.0) * perVolt *
           (trace.StoredFactor != 0.0 ? dataFactor / trace.StoredFactor : dataFactor);
}

int32_t SetFilterFactor_Kova5n(const FilterSequence_PotAuto& sequence) { return SetFilterFactor_PotAuto(sequence); }
int32_t SetFilterFactor_Kova5n(StimulationRecord* sequence) { return Hook_SetFilterFactor_StimGen(sequence); }

bool FillAmplSeries_Kova5n(ZentoState& first, ZentoState* second, int32_t count) {
  // Copies the slots only when fewer than two series are requested, and succeeds either way.
  if (count < 2) {
    first = State_ZentoTypes;
    if (second != nullptr) {
      if (const ZentoState* other = Other()) *second = *other;
    }
  }
  return true;
}

int32_t AddAmplSeries_Kova5n() { return 0; }
bool AddSolutions_Kova5n() { return true; }

bool ProcessData_Kova5n(const AmplChannel_Kova5n& channel, const AmplTrace_Kova5n& trace, const float* samples,
                        int32_t count, bool setTime, bool firstBlock, bool& checkTime, bool& update) {
  // An empty or missing block counts as processed, and its break test is skipped.
  if (samples == nullptr || count <= 0) return true;
  // The display value is the mean of the last 16 samples, or of all of them when the block is
  // shorter.
  const int32_t n = std::min<int32_t>(count, 16);
  double sum = 0.0;
  for (int32_t i = count - n; i < count; ++i) sum += samples[i];
  const double mean = sum / n;

  // The time check runs once per call that asks for it. Otherwise update keeps the caller's value.
  if (checkTime) {
    checkTime = false;
    const double now = GetTime_RealTime();
    // Updates are due when UpdateDelay has passed since NextMonitorTime. Only callers with setTime
    // restart that interval.
    if (now >= State_StimBase.NextMonitorTime + PotState_PotBase.UpdateDelay) {
      update = true;
      if (setTime) State_StimBase.NextMonitorTime = now;
    } else {
      update = false;
    }
  }

  const int32_t adc = channel.AdcChannel;
  if (InRange(adc, AdcChannels_StimBase)) {
    // The stored reading reverses the display correction and the ADC factor, with a zero factor
    // skipped.
    double reading = mean;
    if (channel.IsCurrent) Hook_UndoCorrectCurrent_PotDialog(reading);
    else if (channel.IsVoltage) Hook_UndoCorrectVoltage_PotDialog(reading);
    if (channel.AdcFactor != 0.0) reading /= channel.AdcFactor;
    State_StimBase.AdcValues[adc] = reading;
    if (update) Hook_UpdateAdc_IOControls(adc);
  }

  const ConfigurationRecord& c = Settings_Setup;
  ZentoState* other = Other();
  if (adc == c.CurrentIn || adc == c.VoltageIn) {
    ShowMonitor(State_ZentoTypes, adc == c.CurrentIn, mean, update);
  } else if (other != nullptr && (adc == other->CurrentAdc || adc == other->VoltageAdc)) {
    ShowMonitor(*other, adc == other->CurrentAdc, mean, update);
  }

  // Charge is integrated only for a current input of either slot.
  ZentoState* integrating = adc == c.CurrentIn                                   ? &State_ZentoTypes
                            : (other != nullptr && adc == other->CurrentAdc) ? other
                                                                               : nullptr;
  const BlockSums sums = Scan(samples, count);
  if (integrating != nullptr) {
    if (ZentoAmpl() && integrating->CellMode == 0) {
      // A block continuing a trace pairs its first sample with the one before it.
      double positive = sums.positive, negative = sums.negative;
      if (!firstBlock) {
        // Needs the sample just before this block to be readable whenever firstBlock is false.
        const double s = double(samples[-1]) + double(samples[0]);
        if (s > 0.0) positive += s;
        else negative += s;
      }
      // Trapezoid rule: each pair sum (a + b) times half the interval. A positive total of 4 with
      // interval 0.001 adds 0.002 to AnodicCharge. The negative sum is subtracted, so
      // CathodicCharge grows as a positive number.
      const double half = 0.5 * trace.SampleInterval;
      integrating->AnodicCharge += positive * half;
      integrating->CathodicCharge -= negative * half;
    }
    QTime_PotBase[integrating->IsSecondAmpl ? 1 : 0] = 0.0;
  }
  if (integrating == &State_ZentoTypes) {
    Hook_ShowValue_PotDialog(AnodicItem_Kova5n, State_ZentoTypes.AnodicCharge, update);
    Hook_ShowValue_PotDialog(CathodicItem_Kova5n, State_ZentoTypes.CathodicCharge, update);
  }

  // Returns false when the block's extremes meet the channel's break condition.
  return !BreakMet(channel.BreakMode, channel.BreakLevel, sums.lowest, sums.highest);
}

// The sweep's processing put the means of the last samples, in amperes and
// volts, into the displays; the last readings of the inputs are volts at the
// ADCs, no cell readings. What is left is to draw them.
void UpdateAfterAq_Kova5n() {
  for (const int32_t item : {CurrentItem1_Kova5n, VoltageItem1_Kova5n, CurrentItem2_Kova5n, VoltageItem2_Kova5n})
    Hook_DrawItem_PotDialog(item);
}

bool AutoCurrentRange_Kova5n(const AmplSweepDac_Kova5n* dacs, int32_t dacCount, int32_t sweepPoints) {
  ZentoState* other = Other();
  // The last stimulus values are marked valid only for the duration of AutoCurrentRange_PotAuto,
  // and the flags are cleared afterwards.
  if (sweepPoints > 0 && dacs != nullptr) {
    for (int32_t i = 0; i < dacCount; ++i) {
      if (dacs[i].Dac == State_ZentoTypes.StimDac) {
        State_ZentoTypes.LastStimDacValue = dacs[i].LastValue;
        State_ZentoTypes.LastStimDacValid = true;
      } else if (other != nullptr && dacs[i].Dac == other->StimDac) {
        other->LastStimDacValue = dacs[i].LastValue;
        other->LastStimDacValid = true;
      }
    }
  }
  const bool result = AutoCurrentRange_PotAuto();
  State_ZentoTypes.LastStimDacValid = false;
  if (other != nullptr) other->LastStimDacValid = false;
  return result;
}

void SetLastSegAmpl_Kova5n(const AmplChannel_Kova5n& channel, double value, int32_t dac) {
  ZentoState* other = Other();
  if (dac == Settings_Setup.HoldOut) {
    // On a Zento 50 panel, relative values add the current holding, so 0.05 on a holding of 0.2
    // sets 0.25.
    if (potcore::Type() == 1 && !Kova6Active() && channel.RelativeToHolding) value += State_StimBase.HoldingPotential;
    State_StimBase.HoldingPotential = value;
    Hook_SetVHold_Amplifier();
    Hook_ShowValue_PotDialog(EInitialItem_Kova5n, value, true);
  } else if (other != nullptr && dac == other->StimDac) {
    uint8_t mode = 3;
    double old = 0.0;
    ModeOfState(*other, mode, old);
    const bool zento50 = potcore::Type() == 1 && !IsKova6Board_ZentoTypes(*other);
    if (zento50 && channel.RelativeToHolding) value += old;
    // The other slot's holding is set through the hook, which writes its EInitial or IInitial. A
    // Zento 50 panel then has its ADC and DAC values refreshed.
    Hook_DoSetVHold_Amplifier(dac, mode, value, other->EInitial, other->IInitial);
    if (zento50) Hook_RefreshAdcAndDacValues_PotAmplInit(other == &States_ZentoTypes[1] ? 1 : 0);
  } else {
    Hook_OutputVoltage_Amplifier(dac, value);
  }
}

bool CheckMode_Kova5n(AmplChannel_Kova5n* channels, int32_t count) {
  const ConfigurationRecord& c = Settings_Setup;
  const ZentoState* other = Other();
  for (int32_t i = 0; i < count; ++i) {
    AmplChannel_Kova5n& ch = channels[i];
    if (ch.DacMode == 1) {
      bool checked = false, galvanostatic = false;
      if (ch.DacChannel == c.HoldOut) {
        checked = true;
        // The active slot counts as galvanostatic when the amplifier mode is 4. The first conflict
        // alerts and returns false, leaving earlier channels already updated.
        galvanostatic = State_StimBase.AmplifierMode == 4;
      } else if (other != nullptr && ch.DacChannel == other->StimDac) {
        checked = true;
        galvanostatic = other->AmplMode == 1;
      }
      if (checked && ch.AmplMode == 1 && galvanostatic) {
        Hook_Beep_Alert();
        Hook_OK_Alert(ConstStringRef("Channel is for Potentiostatic Mode only !"));
        return false;
      }
      if (checked && ch.AmplMode == 2 && !galvanostatic) {
        Hook_Beep_Alert();
        Hook_OK_Alert(ConstStringRef("Channel is for Galvanostatic Mode only !"));
        return false;
      }
    }
    // Channels are reset to kind 6 with no monitor flags, and then classified by their ADC.
    ch.TraceKind = 6;
    ch.IsCurrent = false;
    ch.IsVoltage = false;
    if (ch.AdcMode != 1) continue;
    if (ch.AdcChannel == c.CurrentIn || ch.AdcChannel == c.VoltageIn) {
      ch.TraceKind = State_StimBase.AmplifierMode;
      ch.IsCurrent = ch.AdcChannel == c.CurrentIn;
      ch.IsVoltage = ch.AdcChannel == c.VoltageIn;
    } else if (other != nullptr && (ch.AdcChannel == other->CurrentAdc || ch.AdcChannel == other->VoltageAdc)) {
      ch.TraceKind = other->AmplMode == 1 ? 4 : 3;
      ch.IsCurrent = ch.AdcChannel == other->CurrentAdc;
      ch.IsVoltage = ch.AdcChannel == other->VoltageAdc;
    }
  }
  return true;
}

void FixupClipping_Kova5n(AmplTrace_Kova5n* traces, int32_t count) {
  if (!Hook_IsZentoAmpl_PotDialog()) return;
  // Overload states are refreshed first, then current traces of overloaded amplifiers are flagged.
  Hook_CheckOverload_PotDialog(false);
  for (int32_t i = 0; i < count; ++i) {
    AmplTrace_Kova5n& t = traces[i];
    if (t.IsCurrent && Overload_Kova5n(t.AmplIndex)) t.Flags |= OverloadFlag_Kova5n;
  }
}

bool Overload_Kova5n(int32_t amplIndex) {
  if (!Hook_IsZentoAmpl_PotDialog()) return false;
  // Index 0 means the active slot when that slot is not the second amplifier. For example, index 1
  // with an active second amplifier also selects the active slot.
  const bool activeIsIndex = (amplIndex == 0) == !State_ZentoTypes.IsSecondAmpl;
  const ZentoState* s = activeIsIndex ? &State_ZentoTypes : Other();
  return s != nullptr && s->Overload;
}

void SetDefaultSettings_Kova5n() {
  ConfigurationRecord& c = Settings_Setup;
  c.TestTrigMode = 0;
  // For kind 0 the configured channels follow the active slot, and the three scales are set to 1.
  if (potcore::AmplKind() == 0) {
    c.CurrentIn = State_ZentoTypes.CurrentAdc;
    c.VoltageIn = State_ZentoTypes.VoltageAdc;
    c.HoldOut = State_ZentoTypes.StimDac;
    c.LastK5 = State_ZentoTypes.VersionLetter;
    c.VCStimScale = 1.0;
    c.CCStimScale = c.VCStimScale;
    c.VmonInScale = c.VCStimScale;
  } else {
    c.LastK5 = 0;
  }
}
