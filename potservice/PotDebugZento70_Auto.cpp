// The Zento 70 panel's automatic adjustments (offset, gain, common-mode
// rejection, the engineering auto zero) and its three tests. A failed
// adjustment leaves the DAC at the last value sent, says so in the notebook
// and sets CalibError; it shows no alert, so a script goes on and the
// calibration frame judges the run at its end.
#include <cmath>
#include <cstdio>
#include <string>

#include "appenv/Alert.h"
#include "appenv/Mouse.h"
#include "dialogs/ModDialog.h"
#include "potentiostat/PotBase.h"
#include "potentiostat/Z7Panel.h"
#include "potentiostat/Z7Scale.h"
#include "potentiostat/Z7Set.h"
#include "potentiostat/ZentoTypes.h"
#include "potpanels/PotDialog.h"
#include "potservice/PotCalib.h"
#include "potservice/PotDebugZento70.h"
#include "potservice/PotDebugZento70Internal.h"
#include "potservice/ZentoMeasure.h"
#include "runtime/BinSearch.h"
#include "runtime/Decode.h"
#include "runtime/MinSearch.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"

namespace z7panel {

uint8_t AutoOffsetParam = 0;
bool AutoOffsetInvert = false;
uint8_t AutoGainParam = 0;
uint8_t AutoCMRParam = 0;

namespace {

// The field each entry of the parameter lists adjusts (0: a separator).
constexpr int32_t OffsetFields[] = {DiffAmpOffsetItem_PotDebugZento70,
                                    CurrAmpOffsetItem_PotDebugZento70,
                                    CoAmpOffsetItem_PotDebugZento70,
                                    UweUreOffsetItem_PotDebugZento70,
                                    RefElectrodeOffsetItem_PotDebugZento70,
                                    IRCompensationOffsetItem_PotDebugZento70,
                                    CurrF2OffsetItem_PotDebugZento70,
                                    StimInOffsetItem_PotDebugZento70,
                                    0,
                                    ProbeOffsetItem_PotDebugZento70,
                                    VpOffsetItem_PotDebugZento70,
                                    0,
                                    OCPPreampOffsetItem_PotDebugZento70,
                                    OCPWEOffsetItem_PotDebugZento70};
constexpr int32_t GainFields[] = {CurrAmpGainDacItem_PotDebugZento70, 0, HFCompDacItem_PotDebugZento70,
                                  HFGainTrimItem_PotDebugZento70};
constexpr int32_t CMRFields[] = {CMR1DacItem_PotDebugZento70, CMR2DacItem_PotDebugZento70,
                                 CMR3DacItem_PotDebugZento70};

template <size_t N>
const DacField* Selected(const int32_t (&fields)[N], uint8_t entry) {
  return entry < N && fields[entry] != 0 ? FindDacField(fields[entry]) : nullptr;
}

void Fail(const std::string& line) {
  CalibError_PotDebugZento70 = true;
  Line(line);
}

std::string Fixed(double value, int32_t width, int32_t decimals) {
  char text[64] = "";
  Fixed_Decode(value, text, width, decimals);
  return text;
}

std::string Engineering(double value, int32_t width) {
  char text[64] = "";
  Engineering_Decode(value, text, width);
  return text;
}

// The send procedure of the field being adjusted.
const DacField* Adjusted = nullptr;
void SendAdjusted() {
  if (Adjusted != nullptr) Adjusted->send();
}

void ShowVolt(const std::string& label, double volts) {
  const std::string text = label + Fixed(volts, 7, 3) + " V.";
  Line(text);
  if (!Calibrating_PotDebugZento70) OK_Alert(Ref(text));
}

bool Usable(double gain) { return std::isfinite(gain) && gain != 0.0; }

}  // namespace

void DoAutoOffset() {
  const DacField* f = Selected(OffsetFields, AutoOffsetParam);
  if (f == nullptr || !InterfaceOpen()) return;
  Adjusted = f;
  // The search starts from what the field holds: the hardware must hold it too.
  f->send();
  if (!AdjustOffset_ZentoMeasure(FieldValue(*f), AutoOffsetAdc_PotDebugZento70, SendAdjusted, f->largest,
                                 AutoOffsetInvert))
    Fail("Error computing AutoOffset");
  Adjusted = nullptr;
  Redraw(f->item);
  SetArrowCursor_Mouse();
}

// The path gain divided by 10, at an amplitude that keeps the response
// between 0.3 and 0.7 V (or at full amplitude when the gain is small).
// NaN when the measurement gives no usable number or the amplitude never
// settles within 10 rounds: the caller fails the adjustment then.
double AutoGain(int32_t dac, int32_t adc, double estimate) {
  double amplitude = 0.0;
  double g = estimate;
  SetWaitCursor_Mouse();
  for (int32_t round = 0; round < 10; ++round) {
    if (std::fabs(g) < 1.0 && amplitude < 0.8)
      amplitude = 0.8;
    else
      amplitude = std::fabs(0.5 / g);
    g = Gain_ZentoMeasure(dac, adc, amplitude) / 10.0;
    if (!std::isfinite(g)) return std::nan("");
    if (amplitude >= 0.8 && std::fabs(g) < 1.0) return g;
    const double response = std::fabs(amplitude * g);
    if (response >= 0.3 && response < 0.7) return g;
  }
  return std::nan("");
}

void DoAutoGain() {
  const DacField* f = Selected(GainFields, AutoGainParam);
  if (f == nullptr || !InterfaceOpen()) return;
  const double deadline = GetTime_RealTime() + OffsetTimeout_ZentoTypes;
  BinSearchState search{};
  Init_BinSearch(0, f->largest, (f->largest + 1) / 8, 1, search);
  const int32_t stim = State_ZentoTypes.StimDac;
  f->send();
  for (int32_t iteration = 1; iteration <= 21; ++iteration) {
    int32_t x = FieldValue(*f);
    const double g = std::fabs(AutoGain(stim, AutoGainAdc_PotDebugZento70, 1.0));
    // A dead path or a failed measurement gives no gain to search on.
    if (!Usable(g)) {
      Fail("AutoGain failed: no gain measured");
      return;
    }
    Next_BinSearch(x, g >= 1.0, search);
    if (!Calibrating_PotDebugZento70)
      Line(std::to_string(iteration) + ": measured gain =" + Fixed(g, 7, 3) + " -> " + std::to_string(x));
    FieldValue(*f) = uint16_t(x < 0 ? 0 : x > f->largest ? f->largest : x);
    f->send();
    Redraw(f->item);
    ShowProgress_PotCalib();
    if (search.Done) {
      // A search that ran into a limit never saw the gain cross 10.
      if (search.Failed) Fail("AutoGain failed: gain 10 not reached");
      return;
    }
    if (GetTime_RealTime() > deadline) {
      Fail("AutoGain failed: timeout");
      return;
    }
  }
  Fail("AutoGain failed: too many iterations");
}

void DoAutoCMR() {
  if (!InterfaceOpen()) return;
  if (State_ZentoTypes.AmplIndex != 1) {
    Fail("Error computing AutoCRC: Ring Ampl. not active");
    return;
  }
  if (AutoCMRParam == 1 && State_ZentoTypes.CellMode == 2) {
    Fail("Error computing AutoCMR-2: OCP cannot be active");
    return;
  }
  if (AutoCMRDac1_PotDebugZento70 == AutoCMRDac2_PotDebugZento70) {
    Fail("Error computing AutoCMR: both Dacs are equal");
    return;
  }
  const DacField* f = Selected(CMRFields, AutoCMRParam);
  if (f == nullptr) return;
  MinSearchState search{};
  Init_MinSearch(0.0, double(f->largest), 32.0, 1.0, search);
  double x = FieldValue(*f) > 0 ? double(FieldValue(*f)) : 1.0;
  f->send();
  for (int32_t iteration = 1; iteration <= 100; ++iteration) {
    SetWaitCursor_Mouse();
    const double c = CMR_ZentoMeasure(2, AutoCMRDac1_PotDebugZento70, AutoCMRDac2_PotDebugZento70,
                                      AutoCMRAdc_PotDebugZento70, 1.0);
    Next_MinSearch(x, c, search);
    // At its end the search names the last point tried; the field keeps the best.
    if (search.Done) x = search.BestX;
    const double rounded = std::round(x);
    FieldValue(*f) = uint16_t(rounded < 0.0 ? 0.0 : rounded > f->largest ? f->largest : rounded);
    f->send();
    Redraw(f->item);
    if (!Calibrating_PotDebugZento70)
      Line(std::to_string(iteration) + ": measured CMR = " + Engineering(c, 8) + " -> " +
           std::to_string(FieldValue(*f)));
    ShowProgress_PotCalib();
    if (search.Done) return;
  }
  Fail("AutoCMR failed: too many iterations.");
}

void HVTest() {
  double volts = 0.0;
  MuxChannelIsHigh_Z7Panel(10, 4.0, 6.0, volts);
  ShowVolt("High Voltage Test:", volts);
}

void TestExtPreAmpActive() {
  double volts = 0.0;
  if (State_ZentoTypes.AmplIndex == 1) {
    RingMuxChannelIsHigh_Z7Panel(5, -7.0, -4.0, volts);
    ShowVolt("Volts on R-mux-R_ExtPreON:", volts);
  } else {
    MuxChannelIsHigh_Z7Panel(5, -7.0, -4.0, volts);
    ShowVolt("Volts on mux-ExtPreON:", volts);
  }
}

void NoiseTest() {
  WriteString_TermIO("noise [rms]:");
  WriteString_TermIO(Ref(" " + Engineering(Noise_ZentoMeasure(), 7)));
  WriteLn_TermIO();
}

void SetExtPreAmpActive() {
  if (GetSelectionMode_ModDialog() == 1) return;
  ZentoState& z = State_ZentoTypes;
  bool on = z.Z7.ExtPreAmpActive;
  if (on && !GetExternalPreAmplifierPresent_Z7Panel()) {
    TestExtPreAmpActive();
    on = YesNo_Alert("Force External Pre-Amplifier to ON ?", false);
    z.Z7.ExtPreAmpPresent = on;
  }
  z.Z7.ExtPreAmpActive = on;
  SetExternalPreAmplifier_Z7Panel(on);
  ActivateCurrentRange_PotDialog();
  RedrawWindow();
}

}  // namespace z7panel

void AutoZero_PotDebugZento70() {
  using namespace z7panel;
  const ZentoState& z = State_ZentoTypes;
  const int32_t h = z.Z7.PreAmpRange;
  if (h < 0 || h > 2 || !InterfaceOpen()) return;
  static uint16_t* vp = nullptr;
  vp = &Scale_Z7Scale.PreAmpGroup[h].VpOffset;
  if (!AdjustOffset_ZentoMeasure(*vp, z.CurrentAdc, [] { VpOffsetDac_Z7Set(*vp); }, 4095, false)) {
    char range[32] = "";
    DecodeCurrentGain_Z7Panel(z.Z7.CurrentRange, range);
    CalibError_PotDebugZento70 = true;
    Line(std::string("Error computing AutoZero[") + range + "] ");
  }
  Redraw(VpOffsetItem_PotDebugZento70);
}
