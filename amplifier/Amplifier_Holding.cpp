/*
 * Converts holding and stimulus values into DAC units and writes them, sets the digital output
 * word, and derives input ranges, gain redraws, window-title text and per-trace scale factors for
 * the potentiostat amplifiers. A holding value flows from SetVHold_Amplifier into
 * DoSetVHold_Amplifier, which records it in the digitizer's DAC channel and then either writes it
 * through VoltToDacUnits_Amplifier or, for amplifier type 1, passes it to the Pot58 or Z5Panel
 * routines. The shared state is Settings_Setup, the active State_ZentoTypes and the two-slot
 * States_ZentoTypes array, in which Other() finds the second amplifier through a dialog hook. Both
 * GetDataFactor_Amplifier overloads start from the stored factor with a zero offset, then divide
 * currents by the electrode area or shift voltages by the chosen correction.
 */
#include <cmath>

#include "amplifier/Amplifier.h"
#include "amplifier/Kova5n.h"
#include "amplifier/PotAuto.h"
#include "amplifier/PotCoreInternal.h"
#include "daq/Brio.h"
#include "daq/BrioBase.h"
#include "amplifier/PotAmplInit.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialogUt.h"
#include "potentiostat/Pot58.h"
#include "potentiostat/PotBase.h"
#include "potentiostat/Z5Panel.h"
#include "potentiostat/ZentoTypes.h"
#include "runtime/Decode.h"
#include "runtime/TermIO.h"
#include "storage/Digitizer.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

namespace {

// Clamp bound in DAC units; VoltToDacUnits_Amplifier applies it to both signs.
constexpr double DacLimit = 32767.0;
// The window's voltage and current displays, and its gain displays.
constexpr int32_t DisplayItems[] = {16, 18, 20, 22};
// UpdateGain_Amplifier copies the gain into this item and redraws it together with RangeGainItem
// when the gain changes.
constexpr int32_t GainItem = 34;
constexpr int32_t RangeGainItem = 37;

// Defaults for the IO-controls hooks, so the output paths can call them before any other module
// installs its own.
void NoDac(int32_t, double) {}
void NoGain() {}

// Tests only the active state; the other amplifier is checked with IsKova6Board_ZentoTypes on its
// own state.
bool Kova6Active() { return IsKova6Board_ZentoTypes(State_ZentoTypes); }

// The other amplifier's state, NIL without one.
ZentoState* Other() {
  // The hook fills the slot index; a FALSE return or an index outside 0..1 gives nullptr, so
  // callers test the result before using it.
  int32_t other = 0;
  if (!Hook_SecondAmplifier_PotDialog(other) || other < 0 || other > 1) return nullptr;
  return &States_ZentoTypes[other];
}

// Bounds against the configured channel count, which is also the size used for the adChannels
// lookups below.
bool ValidAdc(int32_t adc) { return adc >= 0 && adc < AdcChannels_Setup; }

// An invalid channel gives 0, so any range computed from it comes out as 0.
double AdcFactor(int32_t adc) { return ValidAdc(adc) ? IO_Digitizer.adChannels[adc].factor : 0.0; }

// A stimulus scale of 0 or less divides nothing: reported once per value.
double CCStimFactor(double tableFactor) {
  // Example: a scale of 2 with CurrentGain 1e-3 gives a factor of 5e-4.
  const double scale = Settings_Setup.CCStimScale;
  if (scale > 0.0) return State_ZentoTypes.CurrentGain / scale;
  // Starts at 1.0, a value this branch can never see (the scale is 0 or less here), so the first
  // bad value always raises the alert.
  static double reported = 1.0;
  if (scale != reported) {
    reported = scale;
    WriteAlertLine_TermIO("\"CCStimScale\" is 0 or less: the stimulus is put out unscaled.");
  }
  return tableFactor;
}

// The state a trace was recorded with; NIL when none is known.
const ZentoState* TraceState(const AmplTrace_Kova5n& trace, bool live, const void* series) {
  // Any AmplIndex other than 1 maps to slot 0.
  const int32_t index = trace.AmplIndex == 1 ? 1 : 0;
  // Live traces, and reviewed ones when the correction does not come from the data, use the
  // present states: the active state itself when its index matches, otherwise the array slot.
  if (live || !PotState_PotBase.ECorrectionFromData) {
    if (State_ZentoTypes.AmplIndex == index) return &State_ZentoTypes;
    return &States_ZentoTypes[index];
  }
  if (series == nullptr) return nullptr;
  // The result is indexed by slot; with the default NoStates hook it is nullptr, so stored traces
  // then get no state.
  const ZentoState* stored = Hook_SeriesStates_Amplifier(series);
  return stored != nullptr ? &stored[index] : nullptr;
}

}  // namespace

// Installed by the IO controls; called after every DAC write and gain update.
void (*Hook_UpdateDac_IOControls)(int32_t, double) = NoDac;
void (*Hook_UpdateGain_IOControls)() = NoGain;

// Returns 0 for a DAC outside the interface's channels; channels past the setup's table use factor
// 1 and offset 0. `value` is in and out: when the output clips, it is rewritten to the volts
// actually put out. Example: factor 1, offset 0, 3276.7 units per volt, 12 V gives 39320.4, which
// clips to 32767 and writes back 10 V.
int32_t VoltToDacUnits_Amplifier(double& value, int32_t dac) {
  if (dac < 0 || dac >= DacChannels_BrioBase) return 0;
  const double unitsPerVolt = DacUnitsPerVolt_BrioBase[dac];
  double factor = 1.0;
  double offset = 0.0;
  if (dac < DacChannels_Setup) {
    const double tableFactor = IO_Digitizer.daChannels[dac].factor;
    // The stimulus scaling applies only to the holding output, only when the amplifier type is not
    // 1 and AmplMode is 1.
    if (Settings_Setup.ActiveAmpl != 1 && dac == Settings_Setup.HoldOut && State_ZentoTypes.AmplMode == 1)
      factor = CCStimFactor(tableFactor);
    else
      factor = tableFactor;
    offset = IO_Digitizer.daChannels[dac].offset;
  }
  double units = (value * factor + offset) * unitsPerVolt;
  // The limit is symmetric: -32768 is never put out.
  if (units > DacLimit || units < -DacLimit) {
    units = units > 0.0 ? DacLimit : -DacLimit;
    if (factor != 0.0 && unitsPerVolt != 0.0) value = (units / unitsPerVolt - offset) / factor;
  }
  // lround rounds halves away from zero; after the clamp the result stays within ±32767.
  return int32_t(std::lround(units));
}

void OutputVoltage_Amplifier(int32_t dac, double& value) {
  // With the interface disabled there is no conversion, so the value is neither clipped nor
  // rewritten before the hook sees it.
  if (EnableBrio_Amplifier) SetDac_Brio(dac, VoltToDacUnits_Amplifier(value, dac));
  Hook_UpdateDac_IOControls(dac, value);
}

void OutputDigital_Amplifier(uint16_t word) {
  // The Zento 70 on the first board generation takes its register strobe
  // from the two top bits.
  if (Settings_Setup.ADBoard == 0 && Settings_Setup.ActiveAmpl == 4) {
    // Sets bit 14 and clears bit 15 of the word.
    word = uint16_t(word | (1u << 14));
    word = uint16_t(word & ~(1u << 15));
  }
  if (EnableBrio_Amplifier) SetDigValue_Brio(word);
}

void DoSetVHold_Amplifier(int32_t dac, int32_t mode, double& value, double /*x*/, double& applied, double* ePtr,
                          double* iPtr) {
  // Snaps near-zero round-off to an exact 0 before it is stored or shown.
  if (std::fabs(value) < 1e-15) value = 0.0;
  applied = value;
  // Mode 4 stores into the current pointer, any other mode into the potential pointer; a null
  // target is skipped.
  if (double* target = mode == 4 ? iPtr : ePtr) *target = value;
  // A negative DAC only updates the values above; nothing is recorded, written or shown.
  if (dac < 0) return;
  // The channel record exists only for DACs within the setup's table.
  if (dac < DacChannels_Setup) {
    DigitizerChannel& channel = IO_Digitizer.daChannels[dac];
    channel.holdingValue = applied;
    channel.presentValue = value;
    channel.holdingMode = uint8_t(mode);
  }
  // Any type other than 1 is written directly; OutputVoltage_Amplifier also updates the hook.
  if (Settings_Setup.ActiveAmpl != 1) {
    OutputVoltage_Amplifier(dac, applied);
    return;
  }
  // The value reported to the IO controls; it becomes 0 where the amplifier panel takes the
  // holding itself.
  double shown = applied;
  if (EnableBrio_Amplifier) {
    // Looked up only with the interface enabled, so with it disabled type 1 only reaches the hook.
    ZentoState* other = Other();
    if (dac == State_ZentoTypes.StimDac) {
      if (Kova6Active()) {
        if (mode == 4)
          SetInitialCurrent_Pot58();
        else
          SetInitialPotential_Pot58();
      } else {
        // The Zento 50 amplifiers take the holding value themselves.
        shown = 0.0;
        UpdateInitDac_Z5Panel();
        UpdateStimDac_Z5Panel();
        Hook_UpdateAdcAndDacValues_PotAmplInit(State_ZentoTypes.AmplIndex);
      }
    } else if (other != nullptr && dac == other->StimDac) {
      if (IsKova6Board_ZentoTypes(*other)) {
        SetHolding_Pot58(applied);
      } else {
        shown = 0.0;
        UpdateInitDacOfOtherAmplifier_Z5Panel();
        UpdateStimDacOfOtherAmplifier_Z5Panel();
        // The slot is derived by comparing the pointer with the second array entry.
        Hook_UpdateAdcAndDacValues_PotAmplInit(other == &States_ZentoTypes[1] ? 1 : 0);
      }
    }
  }
  // For type 1 a DAC that is neither amplifier's stimulus DAC is reported here without being
  // written.
  Hook_UpdateDac_IOControls(dac, shown);
}

// In mode 4 with a stimulus range set on type 1, the holding is first converted into the current
// range, and only then written.
void SetVHold_Amplifier() {
  ProgramState& p = State_StimBase;
  if (Settings_Setup.ActiveAmpl == 1 && Settings_Setup.Pot_StimRange && p.AmplifierMode == 4)
    CurrentToCurrentRange_PotAuto(p.HoldingPotential, State_ZentoTypes, State_ZentoTypes.AmplIndex);
  // The value put out goes into the program state, where the channel scaling
  // takes it as the holding of the Zento 58 board's stimulus DAC.
  DoSetVHold_Amplifier(Settings_Setup.HoldOut, p.AmplifierMode, p.HoldingPotential, 0.0, p.HoldingDac,
                       &State_ZentoTypes.EInitial, &State_ZentoTypes.IInitial);
  // In item-selection mode the displays are not redrawn.
  if (!Hook_ItemSelectionMode_ModDialog()) UpdateVHold_Amplifier();
}

// Redraws the voltage, current and gain displays listed in DisplayItems.
void UpdateVHold_Amplifier() {
  for (const int32_t item : DisplayItems) Hook_DrawItem_PotDialog(item);
}

double MaxImonCurrent_Amplifier() {
  // Example: 10 V maximum input with a factor of 1e-6 gives 1e-5, halved to 5e-6 for type 1
  // without the Kova6 board.
  const double current = State_StimBase.MaxInVolts * AdcFactor(Settings_Setup.CurrentIn);
  return Settings_Setup.ActiveAmpl == 1 && !Kova6Active() ? current * 0.5 : current;
}

double GetYRange_Amplifier(int32_t adc) {
  if (!ValidAdc(adc)) return 0.0;
  double range = std::fabs(State_StimBase.MaxInVolts * AdcFactor(adc));
  // Input-range codes 1, 2 and 3 scale by 0.5, 0.2 and 0.1. Example: 10 V, factor 2, code 2 gives
  // 4; the lowest current range then makes it 0.8.
  switch (Settings_Setup.AdcInputRanges[adc]) {
    case 1: range *= 0.5; break;
    case 2: range *= 0.2; break;
    case 3: range *= 0.1; break;
    default: break;
  }
  const int32_t type = Settings_Setup.ActiveAmpl;
  const ZentoState& s = State_ZentoTypes;
  const ZentoState* other = Other();
  if (type == 1) {
    // The lowest Zento 50 range reads a fifth of full scale.
    if (adc == s.CurrentAdc && !Kova6Active() && s.Z5.CurrentRange5 == 0)
      range *= 0.2;
    else if (other != nullptr && adc == other->CurrentAdc && !IsKova6Board_ZentoTypes(*other) &&
             other->Z5.CurrentRange5 == 0)
      range *= 0.2;
  } else if (type >= 3 && type <= 6) {
    // Types 3 to 6 use the Z7 range field of the active or the second amplifier.
    if (adc == s.CurrentAdc && s.Z7.CurrentRange == 0)
      range *= 0.2;
    else if (other != nullptr && adc == other->CurrentAdc && other->Z7.CurrentRange == 0)
      range *= 0.2;
  }
  return range;
}

bool IsAmplifierChannel_Amplifier(int32_t adc) {
  // Only amplifier kind 0 reports monitor channels; every other kind gives FALSE.
  if (potcore::AmplKind() != 0) return false;
  const ZentoState& s = State_ZentoTypes;
  if (adc == s.CurrentAdc || adc == s.VoltageAdc) return true;
  const ZentoState* other = Other();
  return other != nullptr && (adc == other->CurrentAdc || adc == other->VoltageAdc);
}

double CCStimScaler_Amplifier() {
  const double multiplier = GetMultiplier_Kova5n();
  // Example: a multiplier of 0.5 gives 2; a multiplier of 0 gives 1 instead of a division by zero.
  return multiplier != 0.0 ? 1.0 / multiplier : 1.0;
}

void UpdateGain_Amplifier() {
  // With the window closed or in item-selection mode, even the IO-controls hook is skipped.
  if (!Hook_WindowOpen_PotDialog() || Hook_ItemSelectionMode_ModDialog()) return;
  if (potcore::AmplKind() == 4) {
    // Starts at 0, so an initial gain of 0 draws nothing.
    static double previous = 0.0;
    ParameterChannel& gain = Settings_Setup.IGain;
    DialogItem* item = ItemVector_PotBase[GainItem];
    // Items of kind 13 or 14 are not given the value.
    if (item != nullptr && item->kind != 13 && item->kind != 14) item->value = gain.value;
    if (gain.value != previous) {
      previous = gain.value;
      Hook_DrawItem_PotDialog(RangeGainItem);
      Hook_DrawItem_PotDialog(GainItem);
    }
  }
  Hook_UpdateGain_IOControls();
}

void AddToOsciTitle_Amplifier(StringRef title) {
  const ZentoState& s = State_ZentoTypes;
  if (!Settings_Setup.HideDensityItems) {
    Concat_Strings(title, " / I'=");
    const double area = s.ElectrodeArea;
    // Width and decimals depend on the size: 0.0314 uses 6 and 3, 5.2 uses 4 and 1.
    if (area < 1.0)
      Fixed_Decode(area, title, 6, 3);
    else if (area < 10.0)
      Fixed_Decode(area, title, 4, 1);
    else
      Fixed_Decode(area, title, 6, 1);
    Concat_Strings(title, "cm2");
  }
  // Correction 1 shows E-zero, 2 shows the OCP, and any other value appends nothing.
  switch (PotState_PotBase.ECorrection) {
    case 1:
      Concat_Strings(title, " / E-zero= ");
      Engineering_Decode(s.EZero, title, 9);
      Concat_Strings(title, "V");
      break;
    case 2:
      Concat_Strings(title, " / OCP= ");
      Engineering_Decode(s.OCP, title, 9);
      Concat_Strings(title, "V");
      break;
    default: break;
  }
}

namespace {

// Flag bits that mark current and voltage traces, in both the trace flags and the tree facts' data
// kind.
constexpr uint16_t CurrentTrace = 1u << 3;
constexpr uint16_t VoltageTrace = 1u << 4;

// Current density: the factor per electrode area. An area of 0 or less has
// no density: the trace keeps its current.
void ApplyDensity(const ZentoState& state, double& factor) {
  // Example: a factor of 1e-9 with an area of 0.5 becomes 2e-9.
  if (state.ElectrodeArea > 0.0) {
    factor /= state.ElectrodeArea;
    return;
  }
  // Starts at 1.0, which an area of 0 or less never equals, so the first such area always raises
  // the alert.
  static double reported = 1.0;
  if (state.ElectrodeArea != reported) {
    reported = state.ElectrodeArea;
    WriteAlertLine_TermIO("Electrode area is 0 or less: the current is shown without density.");
  }
}

// The potential correction the settings ask for: E-zero added or OCP taken off.
void ApplyCorrection(const ZentoState& state, double& offset) {
  // The correction is added to the offset, so it shifts the trace without changing its factor.
  switch (PotState_PotBase.ECorrection) {
    case 1: offset += state.EZero; break;
    case 2: offset -= state.OCP; break;
    default: break;
  }
}

}  // namespace

// Factor and offset are reset on each call, so repeated calls don't compound. The voltage branch
// is tested only when the density branch is not taken.
void GetDataFactor_Amplifier(AmplTrace_Kova5n& trace, bool live, const void* series) {
  trace.DataFactor = trace.StoredFactor;
  trace.DataOffset = 0.0;
  const bool current = trace.IsCurrent || (trace.Flags & CurrentTrace) != 0;
  const bool voltage = trace.IsVoltage || (trace.Flags & VoltageTrace) != 0;
  const ZentoState* state = TraceState(trace, live, series);
  // Without a state the stored factor and the zero offset stand.
  if (state == nullptr) return;
  if (current && !Settings_Setup.HideDensityItems) {
    ApplyDensity(*state, trace.DataFactor);
  } else if (voltage) {
    ApplyCorrection(*state, trace.DataOffset);
  }
}

// When the hook finds no facts, both outputs are left untouched; otherwise they start at the
// stored factor and 0.
void GetDataFactor_Amplifier(TreeNodeHeader* trace, bool live, double& dataFactor, double& dataOffset) {
  TraceFacts_PotAmplInit facts{};
  if (!Hook_TraceFacts_PotAmplInit(trace, facts)) return;
  dataFactor = facts.storedFactor;
  dataOffset = 0.0;
  // The series of the patch-clamp program keep no potentiostat state.
  if (ProgramKind_StimBase != KindPotentiostat_StimBase) return;
  ZentoState* state = nullptr;
  if ((facts.dataKind & CurrentTrace) != 0) {
    if (!Settings_Setup.HideDensityItems && GetAmplState_PotAmplInit(trace, live, state)) ApplyDensity(*state, dataFactor);
  } else if ((facts.dataKind & VoltageTrace) != 0 && PotState_PotBase.ECorrection != 0) {
    // The correction follows the live amplifier unless the data's own is asked for.
    if (GetAmplState_PotAmplInit(trace, live || !PotState_PotBase.ECorrectionFromData, state))
      ApplyCorrection(*state, dataOffset);
  }
}

// Enumerators match those of NameMonitor: 2 × slot for current, plus 1 for voltage. Example: a
// voltage trace of slot 1 gives 3; a trace flagged as both counts as current.
bool Trace_to_TcAmplKind_Amplifier(void*, TcTraceFields_DialogUt& trace) {
  const bool current = (trace.flags & CurrentTrace) != 0;
  const bool voltage = (trace.flags & VoltageTrace) != 0;
  if (!current && !voltage) return false;
  // A potentiostat trace names the amplifier that recorded it (the second
  // one of a two-amplifier series is not the active one when reviewed).
  const bool own = ProgramKind_StimBase == KindPotentiostat_StimBase && (trace.amplIndex == 0 || trace.amplIndex == 1);
  const int32_t index = own ? trace.amplIndex : State_StimBase.ActiveAmplifier;
  trace.tcKind = AmplMonitor_TcKind;
  trace.tcEnumerator = 2 * index + (current ? 0 : 1);
  return true;
}
