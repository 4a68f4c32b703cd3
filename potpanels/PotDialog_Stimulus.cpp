// Stimulus range, filters, notch filters, IR compensation, electrode mode and
// external input of the potentiostat window, the Zento 5x DC subtraction
// with its automatic adjustment, and a changed electrode area.

#include <algorithm>

#include "amplifier/Amplifier.h"
#include "amplifier/Z8Ampl.h"
#include "daq/VornBoards.h"
#include "dialogs/ModDialog.h"
#include "potentiostat/Pot58.h"
#include "potentiostat/Z5Panel.h"
#include "potentiostat/Z7Panel.h"
#include "potpanels/PotDialog.h"
#include "potpanels/PotDialogInternal.h"

using namespace potdialog;

namespace {

void NoSubtraction(double) {}
void NoTitle(void*) {}
void NoErase(bool, bool) {}
void NoFlush() {}

// The Zento 70's stimulus filter lists: "500 kHz" .. "0.5 kHz", or with
// option bit 7 "Bypass" .. "1 kHz" for the codes 4 and up.
constexpr int32_t StimFilterEntries = 4;
constexpr int32_t SecondStimFilterEntries = 7;
constexpr int32_t SecondStimFilterFirstCode = 4;

bool SecondStimFilterSet() { return Z7Option(7); }

}  // namespace

void (*Hook_ComputeAutoSubtraction_Z5Measure)(double extra) = NoSubtraction;
void (*Hook_UpdateElectrodeArea_IOControls)() = UpdateElectrodeArea_PotDialog;
void (*Hook_SetTitle_OsciDialog)(void* series) = NoTitle;
void (*Hook_Erase_Display)(bool all, bool grids) = NoErase;
void (*Hook_FlushTraces_Display)() = NoFlush;

// ---------------------------------------------------------------------------
// Stimulus range.

void SetStimRange_PotDialog() {
  if (IsZento70()) {
    SetVoltageRange_Z7Panel(S().Z7.VoltageRange);
  } else if (IsZento5x()) {
    if (Kova6Active()) {
      SetStimRange_Pot58();
    } else {
      SetVoltageOutputAmplifierGain_Z5Panel(S().Z5.VoltOutAmplGain);
      if (S().AmplMode == 0) SetStimInScale_Z5Panel(S().Z5.VoltOutAmplGain);
    }
  }
  UpdateAdcAndDacValues_Amplifier();
  // The holding value is clipped to the new range and sent again.
  DoSetInitialPotential();
  UpdateInitDensity_PotDialog();
  Redraw(InitUItem_PotDialog);
}

void DoSetStimRange_PotDialog(double range) {
  if (IsZento5x() && Kova6Active()) {
    if (!ChangeStimRange_Pot58(range)) return;
  } else if (IsZento5x()) {
    int32_t gain = 0;
    for (int32_t g = 3; g >= 1; --g) {
      if (1.01 * 10.0 * VoltOutAmplGainToFactor_Z5Panel(g) > range) {
        gain = g;
        break;
      }
    }
    if (gain == S().Z5.VoltOutAmplGain) return;
    S().Z5.VoltOutAmplGain = uint8_t(gain);
  } else if (IsZento70()) {
    const uint8_t index = range < 2.02 ? 2 : range < 5.05 ? 1 : 0;
    if (index == S().Z7.VoltageRange) return;
    S().Z7.VoltageRange = index;
  } else {
    return;
  }
  SetStimRange_PotDialog();
}

// ---------------------------------------------------------------------------
// Filters.

void potdialog::UpdateZ7StimFilter() {
  const int32_t code = S().Z7.StimFilter;
  if (SecondStimFilterSet())
    SetValue(OutVoltBandwItem_PotDialog,
             std::clamp(code - SecondStimFilterFirstCode, 0, SecondStimFilterEntries - 1));
  else
    SetValue(OutVoltBandwItem_PotDialog, std::clamp(code, 0, StimFilterEntries - 1));
}

void potdialog::SetZ7StimFilter() {
  const int32_t index = std::max(int32_t(Value(OutVoltBandwItem_PotDialog)), 0);
  SetStimFilter_Z7Panel(SecondStimFilterSet() ? index + SecondStimFilterFirstCode : index);
}

void potdialog::SetZ5StimFilter() { SetStimulusFilter_Z5Panel(uint8_t(Value(OutVoltBandwItem_PotDialog))); }

void potdialog::SetZ7VoltageBandwidth() { SetVoltageFilter_Z7Panel(S().Z7.VoltageFilter); }

void potdialog::SetZ5InputBandwidth() {
  const uint8_t index = uint8_t(Value(IFilterItem_PotDialog));
  SetVoltageFilter_Z5Panel(index);
  SetCurrentFilter_Z5Panel(index);
}

void potdialog::SetZ7CurrFilterFreq() {
  SetCurrFilter_Z7Panel(S().CurrentBandwidth, S().Z7.CurrFilterResponse);
  if (!Tracking()) Redraw(IFilterRespItem_PotDialog);
}

void SetIFilterLimits_PotDialog() {
  DialogItem* it = Item(IFilterItem_PotDialog);
  if (it == nullptr || it->kind != Drag_ItemKind) return;
  const double b = S().CurrentBandwidth;
  it->digits = int16_t(b > 20001.0 ? 0 : b > 2001.0 ? 1 : b > 201.0 ? 2 : 3);
}

void potdialog::SetZ7CurrFilterResp() {
  SetCurrFilter_Z7Panel(S().CurrentBandwidth, S().Z7.CurrFilterResponse);
  if (Tracking()) return;
  UpdateAutoFilter_PotDialog();
  Redraw(IFilterItem_PotDialog);
}

void potdialog::SetNotchFilters() {
  const bool on = Value(NotchItem_PotDialog) != 0.0;
  SetVoltageNotchFilter_Z7Panel(on);
  SetCurrentNotchFilter_Z7Panel(on);
}

// ---------------------------------------------------------------------------
// IR compensation, electrode mode, external input, auto filter.

void potdialog::SetIRCompensation() {
  if (IsZento5x()) {
    if (!Kova6Active()) SetIRCompensation_Z5Panel(S().IRCompOn, S().IRCompensation);
  } else if (IsZento70()) {
    SetIRCompensation_Z7Panel(S().IRCompOn, S().IRCompensation);
  }
}

void potdialog::ToggleIRCompensation() {
  SetIRCompensation();
  Redraw(IRCompItem_PotDialog);
}

// The settings keep the mode the user chose: applied again later (the
// Configuration window's lists and its closing), an older one would switch
// the amplifier back.
void potdialog::SetZ7ElectrodeMode() {
  SetElectrodeMode_Z7Panel(S().ElectrodeMode);
  KeepElectrodeMode_Amplifier();
}

void potdialog::SetZ5ElectrodeMode() {
  SetElectrodeMode_Z5Panel(S().ElectrodeMode);
  KeepElectrodeMode_Amplifier();
}

void potdialog::SetExternalInput() {
  if (Tracking()) return;
  // The driver stores the setting once it took it; until then the item shows the previous one.
  const int32_t choice = S().Z7.ExternalInput;
  RestoreLastValue_ModDialog(&Dialog_PotBase);
  if (IsZento70())
    SetExternalInput_Z7Panel(choice);
  else if (Type() == Zento80Remote)
    SetExternalInput_Z8Ampl(choice);
}

void potdialog::SetAutoFilter() { SetAutoFilter_Amplifier(Settings_Setup.AutoFilter); }

// ---------------------------------------------------------------------------
// Zento 5x subtraction.

void potdialog::SetSubtractionActive() {
  SetSubtractionActive_Z5Panel(S().Z5.SubtractionActive);
  Z5AutoSubtraction();
}

void potdialog::SetSubtractionValue() {
  if (S().Z5.SubtractionActive)
    SetSubtractionValue_Z5Panel(S().Z5.SubtractionValue);
  else
    UpdateSubtractionDac_Z5Panel();
  UpdateAdcAndDacValues_Amplifier();
}

void potdialog::UpdateSubtractionValue() { Enable(SubtractionValueItem_PotDialog, S().Z5.SubtractionActive); }

void potdialog::Z5AutoSubtraction() {
  if (GetSelectionMode_ModDialog() != 3 || Kova6Active()) return;
  if (S().Z5.SubtractionActive) Hook_ComputeAutoSubtraction_Z5Measure(0.0);
  // The amplifier settles within six time constants of the signal's filter.
  const double bandwidth = S().AmplMode == 1 ? S().CurrentBandwidth : S().VoltageBandwidth;
  if (bandwidth > 0.0) Wait_VornBoards(6.0 / bandwidth);
  UpdateAdcAndDacValues_Amplifier();
  Redraw(SubtractionValueItem_PotDialog);
  Redraw(SubtractionActiveItem_PotDialog);
}

// ---------------------------------------------------------------------------
// Electrode area.

void SetElectrodArea_PotDialog() {
  if (GetSelectionMode_ModDialog() != 3) return;
  Hook_UpdateElectrodeArea_IOControls();
}

void UpdateElectrodeArea_PotDialog() {
  const double area = Settings_Setup.SealResistance.value;
  if (S().ElectrodeArea == area) return;
  S().ElectrodeArea = area;
  if (!IsZento5x()) States_ZentoTypes[S().AmplIndex == 1 ? 1 : 0].ElectrodeArea = area;
  // The settings keep the area as typed: applied again later (the
  // Configuration window's closing), an older one would replace it.
  KeepElectrodeArea_Amplifier();
  // What the oscilloscope shows was scaled by the old area.
  Hook_Erase_Display(true, true);
  Hook_FlushTraces_Display();
  Redraw(IDensityItem_PotDialog);
  Redraw(ElectrAreaItem_PotDialog);
  Redraw(Pot58ElectrodeAreaItem);
  ResetOsciTitle_PotDialog();
}
