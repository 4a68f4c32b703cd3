// The calibration steps for filters 1 and 2, the injection capacitors, the
// current-clamp offsets and the wrapper of the high-frequency compensation.
#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "ampcalibration/K5AutoCal.h"
#include "ampcalibration/K5AutoCalInternal.h"
#include "ampcalibration/K5CCTest.h"
#include "ampcalibration/K5CalHF.h"
#include "ampcalibration/K5ChirpReal.h"
#include "ampcalibration/K5Tester.h"
#include "ampcalibration/TestIO.h"
#include "daq/ChirpReal.h"
#include "daq/VornBoards.h"
#include "patchclamp/K5Base.h"
#include "patchclamp/K5Panel.h"
#include "patchclamp/K5Set.h"
#include "runtime/LinSearch.h"

using namespace k5autocal;

namespace {

// The chirp length used by every acquisition in this file; each work array holds four blocks of it
// (4 × 256 = 1024).
constexpr int32_t ChirpPoints = 256;
// Two chirp work arrays (four blocks of the chirp's points each) and the
// samples of one acquisition.
std::vector<float> ChirpA(1024), ChirpB(1024);
std::vector<int16_t> ChirpSamples(1280);

// The filter-2 offset search of one monitor: the offset DAC value that nulls
// what `measure` reports.
template <typename Measure>
void F2OffsetSearch(uint16_t& dac, const char* name, Measure measure)
{
  // The search starts at 90 within 0 to 255. It takes at least six and at most 21 readings,
  // because Done only ends the loop after the fifth iteration.
  double x = 90.0;
  LinSearchState search{};
  Init_LinSearch(0.0, 255.0, 32.0, 4.0, 32.0, search);
  int32_t iterations = 0;
  while (iterations < 21 && !(search.Done && iterations > 5)) {
    ++iterations;
    Fixed(x, 10, 1);
    // dac keeps the last value applied, truncated and clamped, even when the search does not
    // converge.
    dac = uint16_t(std::clamp(std::trunc(x), 0.0, 255.0));
    F2OffsetDac_K5Set(dac);
    // Each step waits 2 s, so a full 21-step search takes more than 40 s.
    Wait_VornBoards(2.0);
    const double y = measure();
    Fixed(1000.0 * y, 10, 2);
    Text(" mV");
    Next_LinSearch(x, y, search);
  }
  if (search.Failed || !search.Done) {
    Text(std::string(" no convergence of ") + name + ". Final value:");
    Int(dac, 4);
    Ln();
  }
}

}  // namespace

void Filter2_K5AutoCal()
{
  K5ScaleRecord& k = K();
  double q = 0.0;
  // The tester's answer selects calibration kind 1 or 2. The kind sets the section DAC value s (5
  // or 50), which later scales both corner results.
  const uint8_t kind = IsF2Orig_K5Tester(q) ? 1 : 2;
  k.F2CalibKind = kind;
  const uint16_t s = kind == 1 ? 5 : 50;
  InitHardware_K5Set();
  F2Part1Dacs_K5Set(s);
  F2Part2Dacs_K5Set(s);
  Filter2HighQ_K5Set(true);
  SetTestDacPath_K5Panel(0);
  SetMux_K5Panel(5);
  Filter2Source_K5Set(false, true, false);
  F2ImonBypass_K5Set(false);
  Wait_VornBoards(2.0);
  Text("Filter2 Offset Dac Imon:");
  const double offset = k.AdcOffset;
  // The reading is taken relative to AdcOffset from InitialSetup, so the search drives Imon to
  // that offset rather than to 0 V.
  F2OffsetSearch(k.F2OffsetDac[0], "F2Offset_Imon", [&] { return Mean(S().ImonAdc, 50e-6, 512, false) - offset; });
  Ln();
  // Only units with a doubled reference and a Vmon ADC search the Vmon offset separately; other
  // units copy the Imon value.
  if (S().HasVrefX2 && S().VmonAdc >= 0) {
    const int32_t vmon = S().VmonAdc;
    // r is the Vmon reading taken before the source switch; the search then nulls the difference
    // from it.
    const double r = Mean(vmon, 50e-6, 512, false);
    Filter2Source_K5Set(false, false, true);
    F2ImonBypass_K5Set(true);
    Wait_VornBoards(2.0);
    Text("Filter2 Offset Dac Vmon:");
    F2OffsetSearch(k.F2OffsetDac[1], "F2Offset_Vmon", [&] { return r - Mean(vmon, 50e-6, 512, false); });
    Ln();
    // Filter 2 returns to its first source with the Imon bypass off before the chirp measurements.
    Filter2Source_K5Set(true, false, false);
    F2ImonBypass_K5Set(false);
    Wait_VornBoards(2.0);
  } else {
    k.F2OffsetDac[1] = k.F2OffsetDac[0];
  }

  // The sections: the output amplifier's test input through section 1 on the
  // multiplexer, through both on the current monitor (inverted); section 2
  // is their ratio.
  SetGain_K5Panel(0);
  SetF2Source_K5Panel(0);
  SetTestDacPath_K5Panel(2);
  SetFilter1_K5Panel(0);
  SetMux_K5Panel(8);
  double interval = 20e-6;
  MakeChirp_ChirpReal(ChirpPoints, ChirpA);
  MakeChirp_ChirpReal(ChirpPoints, ChirpB);
  double dacAmplitude = 0.0, corner = 0.0, sectionQ = 0.0;
  // If the acquisition fails the step returns, and the scale keeps its earlier kSection values.
  if (!AcquireAverage_K5ChirpReal(S().TestDac, S().MuxAdc, 3.0, interval, ChirpPoints, 4, 1, ChirpA, ChirpSamples,
                                  dacAmplitude, true, true)) {
    Line("Error acquiring signal OutAmp to Filter 2 Pol 1");
    return;
  }
  TransformResponse_ChirpReal(ChirpPoints, dacAmplitude, -270.0, S().TestDac, S().MuxAdc, interval, ChirpA);
  if (FindCornerFrequencyAndQ_ChirpReal(interval, ChirpPoints, ChirpA, -90.0, 3000.0, corner, sectionQ) &&
      corner > 0.0) {
    // The section constant is s over the corner frequency; for example s = 50 and a 10 kHz corner
    // give 0.005. F2Var[0] gets that value times 1.417.
    k.F2Var[1].kSection1 = s / corner;
    k.F2Var[0].kSection1 = 1.417 * k.F2Var[1].kSection1;
    Text("Filter 2: kSection1 = ");
    Fixed(k.F2Var[1].kSection1, 10, 3);
    Ln();
  } else {
    Line("Error in FindCornerFrequency for Filter 2 section 1");
  }
  if (!AcquireAverage_K5ChirpReal(S().TestDac, S().ImonAdc, 3.0, interval, ChirpPoints, 4, 1, ChirpB, ChirpSamples,
                                  dacAmplitude, true, false)) {
    Line("Error acquiring signal OutAmp to Filter 2");
    return;
  }
  // The path through both sections inverts the signal, so the samples are negated before the
  // transform.
  for (int32_t i = 0; i < ChirpPoints; ++i) ChirpB[size_t(i)] = -ChirpB[size_t(i)];
  TransformResponse_ChirpReal(ChirpPoints, dacAmplitude, -90.0, S().TestDac, S().ImonAdc, interval, ChirpB);
  // Dividing by section 1's response in ChirpA leaves section 2 alone in ChirpB for the corner
  // search.
  TransferFunctionRatio_ChirpReal(ChirpPoints, ChirpB, ChirpA, -270.0);
  if (FindCornerFrequencyAndQ_ChirpReal(interval, ChirpPoints, ChirpB, -90.0, 3000.0, corner, sectionQ) &&
      corner > 0.0) {
    k.F2Var[1].kSection2 = s / corner;
    // The same rule as section 1: s over the corner frequency, with F2Var[0] scaled by 1.589.
    k.F2Var[0].kSection2 = 1.589 * k.F2Var[1].kSection2;
    Text("          kSection2 = ");
    Fixed(k.F2Var[1].kSection2, 10, 3);
    Ln();
  } else {
    Line("Error in FindCornerFrequency for Filter 2 section 2");
  }
}

void CCStimOffsets_K5AutoCal() { CCStimOffsets_K5CCTest(); }

void InjectionCapacitors_K5AutoCal()
{
  K5ScaleRecord& k = K();
  InitHardware_K5Set();
  Line("Injection capacitors:");
  // The probe offset is nulled first in the present range; the DAC value is already applied, so
  // the returned value is not kept.
  SimpleProbeOffset_K5AutoCal();
  RangeVars& r = k.Range[0];
  // Range 0 receives fixed switch and DAC settings before the measurement, and these values stay
  // in the scale afterwards.
  r.TRangeSwitches = 0;
  r.ProbeResistor = 0;
  r.HFCompSwitches = 0;
  r.RangeGain = 5.048e6;
  r.TFastDac0 = 255;
  r.TSlowDac2 = 255;
  r.TFastDac1 = 128;
  r.TSlowDac3 = 128;
  r.HFCompDac = 4095;
  r.GainTrimDac = 3055;
  SetMode_K5Panel(0);
  SetRange_K5Panel(0);
  SetGain_K5Panel(5);
  SetTestDacPath_K5Panel(4);
  SetMux_K5Panel(14);
  GainTrimDac_K5Set(1240);
  WaitForIntegrator_K5AutoCal();
  // High C-fast mode is off for the main measurement and switched on only for the extended one
  // below.
  if (ForceCFastHigh_K5Base) SetCFastHigh_K5Panel(false);

  const double scaler = StimScaler_K5AutoCal();
  auto measure = [&](double factor, double& c1, double& c10) {
    const double a = 8.0 * scaler;
    SetTestRange_K5Panel(2);
    double sum = 0.0;
    for (int32_t i = 0; i < 5; ++i) sum += Gain(S().TestDac, S().MuxAdc, factor * a, true, true);
    // Five gains at test range 2 are summed, not averaged, and one gain at range 3 is taken. With
    // scaler 1, five gains of -0.1 give -0.5 / -2.5e11 = 2 pF.
    c1 = sum * scaler / -2.5e11;
    SetTestRange_K5Panel(3);
    c10 = Gain(S().TestDac, S().MuxAdc, a, true, true) * scaler / -5e10;
  };
  double c1 = 0.0, c10 = 0.0;
  measure(1.0, c1, c10);
  Text("  1 pF: ");
  Fixed(c1 * 1e12, 10, 3);
  // A value outside 0.3 to 3 pF, or NaN, is flagged as a fault and replaced by 1 pF.
  if (!(c1 >= 3e-13 && c1 <= 3e-12)) {
    SetError_K5AutoCal("Injection Capacitor: Measured value out of range.");
    Text(" -> Injection Capacitor: Measured value out of range.");
    c1 = 1e-12;
  }
  Ln();
  Text(" 10 pF: ");
  Fixed(c10 * 1e12, 10, 3);
  Ln();
  // The scale keeps its capacitors by C-slow range: 1 the 0.3 pF, 2 the
  // 1 pF (C-fast's too), 3 the 10 pF one.
  k.InjCap[1] = 0.319 * c1;
  k.InjCap[2] = c1;
  k.InjCap[3] = c10;
  if (ForceCFastHigh_K5Base) {
    SetCFastHigh_K5Panel(true);
    RecordState();
    double c = 0.0;
    // The extended measurement uses a fifth of the amplitude and its results are only printed.
    // InjCap was stored before, so overwriting c10 does not reach the scale.
    measure(0.2, c, c10);
    Text("7.7 pF: ");
    Fixed(c * 1e12, 10, 3);
    Line("    Extended CFast");
    Text(" 10 pF: ");
    Fixed(c10 * 1e12, 10, 3);
    Line("    Extended CFast");
  }
  SetTestRange_K5Panel(0);
  SetTestDacPath_K5Panel(0);
}

void F1Bandwidth_K5AutoCal()
{
  K5ScaleRecord& k = K();
  InitHardware_K5Set();
  Line("Filter 1 Bandwidth:");
  SetTestDacPath_K5Panel(1);
  SetMux_K5Panel(7);
  MakeChirp_ChirpReal(ChirpPoints, ChirpA);
  // Only four reserved values exist, so the tester's last filter index is capped at 3.
  const int32_t last = std::min(LastF1Filter_K5Tester(), 3);
  for (int32_t f = 0; f <= last; ++f) {
    double& bandwidth = k.ReservedValues[f];
    // Zero means not measured; it stays zero when the acquisition fails, and no message is printed
    // in that case.
    bandwidth = 0.0;
    SetFilter1_K5Panel(f);
    RecordState();
    double interval = 5e-6, dacAmplitude = 0.0;
    if (AcquireAverage_K5ChirpReal(S().TestDac, S().MuxAdc, 3.0, interval, ChirpPoints, 4, 1, ChirpA, ChirpSamples,
                                   dacAmplitude, true, true)) {
      TransformResponse_ChirpReal(ChirpPoints, dacAmplitude, -270.0, S().TestDac, S().MuxAdc, interval, ChirpA);
      if (!FindMinus3db_ChirpReal(interval, ChirpPoints, ChirpA, 5000.0, bandwidth)) {
        bandwidth = 0.0;
        Text("Error in FindMinus3db for Filter1");
      }
    }
    Fixed(bandwidth / 1000.0, 10, 2);
    Text(" kHz");
    Ln();
  }
  SetTestDacPath_K5Panel(0);
}

void FullHFCompensation_K5AutoCal(K5HFResults& results)
{
  // The HF calibration runs only when no fault occurred before. If it fails, TestIO's text becomes
  // the module fault. The probe offsets are redone only when there is no fault, and the results
  // are written in every case.
  if (!Error_K5AutoCal && !CompleteCalibration_K5CalHF(results, true, true)) SetError_K5AutoCal(ErrorText_TestIO);
  if (!Error_K5AutoCal) ProbeOffset_K5AutoCal();
  WriteResults_K5CalHF(results);
}
