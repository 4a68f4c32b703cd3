// The first steps of the calibration: the measurement paths and the
// compensation circuits (C-fast 1 and 2, C-slow, series conductance, Rs
// compensation and fraction, leak conductance).
#include <algorithm>
#include <cmath>
#include <string>

#include "ampcalibration/K5AutoCal.h"
#include "ampcalibration/K5AutoCalInternal.h"
#include "ampcalibration/TestIO.h"
#include "daq/BrioBase.h"
#include "patchclamp/K5AD.h"
#include "patchclamp/K5Panel.h"
#include "patchclamp/K5Set.h"
#include "runtime/LinSearch.h"

using namespace k5autocal;

// True unless the C-slow step's gain was too low; GSeries refuses to run while it is false.
bool k5autocal::CSlowMeasured = true;

namespace {

// The DAC full-scale value used in the kRs and kGLeak ratios.
constexpr double DacTop = 4095.000000000001;

void SetTestDacZero() { SetDacReal_K5AD(S().TestDac, 0.0, true); }

// The add table of a C-fast or C-slow switch set, measured step by step from
// the gain of its test DAC value.
void AddTable(AddLinType& table, double k, double& g, void (*switches)(int32_t), const char* heading)
{
  Text(heading);
  table.Add[0] = 0.0;
  // Each switch is set in turn while the caller keeps the DAC at 0. Its gain, measured with
  // AutoGain starting from the previous gain, times k gives Add[i]. The index stops at MaxIndex
  // and at 31 at most.
  for (int32_t i = 1; i <= table.MaxIndex && i < 32; ++i) {
    switches(table.Switches[i]);
    g = AutoGain_K5AutoCal(g);
    table.Add[i] = k * g;
    Fixed(table.Add[i], 10, 1);
  }
  Ln();
}

}  // namespace

bool InitialSetup_K5AutoCal()
{
  InitHardware_K5Set();
  // Clears any earlier fault, so the return value reports only this step's checks.
  Error_K5AutoCal = false;
  const double scaler = StimScaler_K5AutoCal();
  SetMux_K5Panel(13);
  // The multiplexer amplifier gain on channel 13 is expected between 0.9 and 1.1; AutoGain and
  // StimScale divide later gains by it.
  K().MuxAmpGain = Gain(S().TestDac, S().MuxAdc, 5.0, true, true);
  SetTestDacZero();
  SetMux_K5Panel(5);
  // AdcOffset is the channel-5 mean with the test DAC at 0; the Imon, stimulus-offset and
  // Vp-offset searches null against it.
  K().AdcOffset = Mean(S().MuxAdc, 50e-6, 512);
  const int32_t adc = S().MuxAdc;
  const double unitsPerVolt = adc >= 0 && adc < AdcChannels_BrioBase ? AdcUnitsPerVolt_BrioBase[adc] : 3200.0;
  // Converted to ADC counts with the channel's units per volt (3200 when the channel index is out
  // of range) and clamped to int16; for example 0.01 V × 3200 gives 32.
  K().MuxAdcOffset = int16_t(std::lround(std::clamp(K().AdcOffset * unitsPerVolt, -32768.0, 32767.0)));
  Text("MuxAmp gain =");
  Fixed(K().MuxAmpGain, 6, 3);
  if (!(K().MuxAmpGain >= 0.9 && K().MuxAmpGain <= 1.1)) {
    SetError_K5AutoCal("Error in InitialSetup: StimDac to Mux gain is wrong");
    Text(" => Error in InitialSetup: StimDac to Mux gain should be 1.0");
  }
  Ln();
  SetMux_K5Panel(0);
  K().StimDacGain = Gain(S().StimDac, S().MuxAdc, 8.0 * scaler, false, true);
  Text("StimDac gain =");
  Fixed(K().StimDacGain, 6, 3);
  // StimDacGain × scaler must lie within 0.08 to 0.12, so the expected raw gain is 0.1 / scaler.
  if (!(std::fabs(K().StimDacGain * scaler - 0.1) <= 0.02)) {
    SetError_K5AutoCal("Error in InitialSetup: StimDac to Vref gain is wrong");
    Text(" => Error in InitialSetup: StimDac to Vref gain should be");
    Fixed(0.1 / scaler, 6, 3);
  }
  Ln();
  return !Error_K5AutoCal;
}

void CFast1_K5AutoCal()
{
  InitHardware_K5Set();
  AddLinType& table = K().CFast1Lin;
  CFastAmp2Dac_K5Set(0);
  CFastAmp2Switches_K5Set(0);
  CFastAmp1Switches_K5Set(0);
  const double test = table.DacMax;
  // The test value is the table's DacMax, truncated and clamped to 8 bits.
  CFastAmp1Dac_K5Set(uint16_t(std::clamp(std::trunc(test), 0.0, 255.0)));
  SetMux_K5Panel(4);
  double g = Gain(S().StimDac, S().MuxAdc, 8.0, false, true);
  // The negated comparison also rejects NaN, and the step stops before any table entry is written.
  if (!(g >= 0.05)) {
    SetError_K5AutoCal("CFast1 gain is too low.");
    Text("CFast1 gain is too low: ");
    Fixed(g, 10, 3);
    Ln();
    return;
  }
  // Example: DacMax 200, gain 0.5 and StimDacGain 0.1 give 200 / 5 = 40.
  K().kCFastAmp = test / (g / K().StimDacGain);
  Text("kCFastAmp = ");
  Fixed(K().kCFastAmp, 10, 3);
  Ln();
  CFastAmp1Dac_K5Set(0);
  // The DAC goes back to 0 so that each switch is measured alone. test / g turns a gain into DAC
  // units of the first reading; for example test 200, g 0.5 and a switch gain of 0.25 give Add
  // 100.
  AddTable(table, test / g, g, CFastAmp1Switches_K5Set, "CFast1Lin.Add[]:");
  CFastAmp1Switches_K5Set(0);
}

void CFast2_K5AutoCal()
{
  InitHardware_K5Set();
  AddLinType& table = K().CFast2Lin;
  CFastAmp1Switches_K5Set(0);
  CFastAmp1Dac_K5Set(0);
  // Unlike C-fast 1, switch set 0 stays on during the DAC measurement here.
  CFastAmp2Switches_K5Set(table.Switches[0]);
  const double test = table.DacMax;
  CFastAmp2Dac_K5Set(uint16_t(std::clamp(std::trunc(test), 0.0, 255.0)));
  SetMux_K5Panel(4);
  // AutoGain picks the amplitude, starting from an expected 0.15, where CFast1 uses a fixed 8.
  double g = AutoGain_K5AutoCal(0.15);
  if (!(g >= 0.05)) {
    SetError_K5AutoCal("CFast2 gain is too low.");
    Text("CFast2 gain is too low:");
    Fixed(g, 10, 3);
    Ln();
    return;
  }
  CFastAmp2Dac_K5Set(0);
  AddTable(table, test / g, g, CFastAmp2Switches_K5Set, "CFast2Lin.Add[]:");
  CFastAmp2Switches_K5Set(0);
}

void CSlow_K5AutoCal()
{
  InitHardware_K5Set();
  AddLinType& table = K().CSlowLin;
  // The series conductance is set to switch 1 and DAC 1024 while C-slow is measured.
  GSeriesSwitches_K5Set(1);
  GSeriesDac_K5Set(1024);
  CSlowSwitches_K5Set(0);
  const double test = table.DacMax;
  CSlowDac_K5Set(uint16_t(std::clamp(std::trunc(test), 0.0, 4095.0)));
  SetMux_K5Panel(3);
  const double g = AutoGain_K5AutoCal(0.25);
  // The C-slow gain is negative, and its magnitude must reach 0.1; NaN fails as well.
  if (!(-g >= 0.1)) {
    SetError_K5AutoCal("CSlow gain is too low.");
    Text("CSlow gain is too low.  Should be 0.25; is:");
    Fixed(-g, 10, 3);
    Ln();
    // Nothing was measured: the C-slow constant stays as it was, and the
    // series-conductance step that needs a measured one is skipped.
    CSlowMeasured = false;
    return;
  }
  CSlowMeasured = true;
  CSlowDac_K5Set(0);
  // p is DacMax times the gain magnitude, and each Add[i] is p over that switch's gain. For
  // example test 2000 and gain 0.25 give p 500, and a switch gain of 0.5 gives Add 1000.
  const double p = test * -g;
  Text("CSlowLin.Add[]:");
  table.Add[0] = 0.0;
  double previous = -g;
  for (int32_t i = 1; i <= table.MaxIndex && i < 32; ++i) {
    CSlowSwitches_K5Set(table.Switches[i]);
    const double gi = -AutoGain_K5AutoCal(previous);
    // A gain of 0.01 or less gives Add 0 and does not become the next AutoGain start.
    table.Add[i] = gi > 0.01 ? p / gi : 0.0;
    if (gi > 0.01) previous = gi;
    Fixed(table.Add[i], 10, 1);
  }
  Ln();
  CSlowSwitches_K5Set(0);
  // For example p 500 and StimDacGain 0.1 give kCSlow 5000.
  K().kCSlow = p / K().StimDacGain;
  Text("kCSlow = ");
  Fixed(K().kCSlow, 10, 3);
  Ln();
}

void GSeries_K5AutoCal()
{
  InitHardware_K5Set();
  // Without a measured C-slow constant there is nothing to divide by: the
  // step is skipped as a fault of its own rather than computed from the
  // previous calibration's constant.
  if (!CSlowMeasured || !(K().kCSlow > 0.0)) {
    SetError_K5AutoCal("kGSeries not measured: the C-slow gain is too low.");
    Line("kGSeries not measured: the C-slow gain is too low.");
    return;
  }
  MulLinType& table = K().GSeriesLin;
  const double scaler = StimScaler_K5AutoCal();
  GSeriesSwitches_K5Set(3);
  // The C-slow DAC is set to a tenth of kCSlow, rounded and clamped to 0 to 4095; c keeps that
  // value for the kGSeries formula.
  double cslow = K().kCSlow / 10.0;
  const int32_t c = int32_t(Dac12Val_K5AutoCal(cslow));
  CSlowDac_K5Set(uint16_t(c));
  CSlowSwitches_K5Set(0);
  SetMux_K5Panel(3);
  // At most 15 factors are measured, stored at indices 1 to n of ratios.
  const int32_t n = table.MaxIndex > 15 ? 15 : table.MaxIndex;
  double ratios[16] = {};
  for (int32_t i = 1; i <= n; ++i) {
    // The G-series DAC is 12000 over the stored factor, so larger factors get lower DAC values; a
    // zero factor gives DAC 0.
    double dac = table.Factor[i] != 0.0 ? 12000.0 / table.Factor[i] : 0.0;
    const int32_t d = int32_t(Dac12Val_K5AutoCal(dac));
    GSeriesDac_K5Set(uint16_t(d));
    GSeriesSwitches_K5Set(table.Switches[i - 1]);
    double tau1 = 0.0, a1 = 0.0, tau2 = 0.0, a2 = 0.0;
    // tau1 uses the previous switch set with 200 µs sampling and tau2 uses this one with 20 µs;
    // their ratio is this switch's step.
    const bool ok1 = Tau(S().StimDac, S().MuxAdc, 6.0 * scaler, 200e-6, tau1, a1);
    GSeriesSwitches_K5Set(table.Switches[i]);
    const bool ok2 = Tau(S().StimDac, S().MuxAdc, 6.0 * scaler, 20e-6, tau2, a2);
    if (i == 1) {
      if (ok2) {
        // kGSeries comes only from the first switch: d × tau2 × c / kCSlow.
        K().kGSeries = d * tau2 * c / K().kCSlow;
      } else {
        SetError_K5AutoCal("Error measuring tau in LoadGSeriesLin.");
        Line("kGSeries could not be estimated:");
        Text("Error measuring tau in LoadGSeriesLin. Tau, amp =");
        Fixed(tau2, 10, 2);
        Text("  ");
        Fixed(a2, 10, 2);
        Ln();
      }
    }
    // A failed fit or a zero tau2 gives the ratio 0.0001, which then triggers the monotonic
    // warning below.
    ratios[i] = ok1 && ok2 && tau2 != 0.0 ? tau1 / tau2 : 0.0001;
  }
  Text("kGSeries = ");
  Fixed(K().kGSeries, 10, 3);
  Ln();
  // Factor[0] is the reciprocal of the first ratio, and each later factor chains the ratios:
  // ratios 2 and 3 give factors 0.5, 1 and 3.
  table.Factor[0] = ratios[1] != 0.0 ? 1.0 / ratios[1] : 0.0;
  Text("GSeriesLin.Factor[]:");
  Fixed(table.Factor[0], 10, 3);
  for (int32_t i = 1; i <= n; ++i) {
    // A ratio below 1.01 is reported but still stored.
    if (ratios[i] < 1.01) {
      Ln();
      Line("GSeriesLin not monotonic at index " + std::to_string(i));
    }
    table.Factor[i] = ratios[i] * table.Factor[i - 1];
    Fixed(table.Factor[i], 10, 3);
  }
  Ln();
}

void RsComp_K5AutoCal()
{
  InitHardware_K5Set();
  const double scaler = StimScaler_K5AutoCal();
  Line("RsComp");
  SetTestDacPath_K5Panel(1);
  SetMux_K5Panel(15);
  // g1 is the test DAC gain on mux 15; it must exceed 0.2 before kRs is assigned.
  const double g1 = Gain(S().TestDac, S().MuxAdc, 5.0 * scaler, true, true);
  Fixed(g1, 10, 3);
  // With the stimulus scale at 0 and Rs compensation full on (DAC 4095, switch 0), g2 is read on
  // mux 0; switch 1 then gives g3 at a fifth of the amplitude.
  SetStimScale_K5Panel(0.0);
  SetMux_K5Panel(0);
  RsCompSwitch_K5Set(0);
  RsCompSlow_K5Set(false);
  RsCompDac_K5Set(4095);
  SetRsOn_K5Panel(true);
  const double g2 = Gain(S().TestDac, S().MuxAdc, 4.0 * scaler, true, true);
  Fixed(g2, 10, 3);
  RsCompSwitch_K5Set(1);
  const double g3 = Gain(S().TestDac, S().MuxAdc, 0.8 * scaler, true, true);
  Fixed(g3, 10, 3);
  Ln();
  RsCompSwitch_K5Set(0);
  RsCompDac_K5Set(0);
  SetRsOn_K5Panel(false);
  if (g1 > 0.2 && g2 != 0.0) {
    // kRs = -DacTop × g1 / g2; for example g1 = 1 and g2 = -0.5 give 8190.
    K().kRs = -DacTop / (g2 / g1);
    Text("kRs = ");
    Fixed(K().kRs, 10, 3);
  } else {
    Text("kRs could not be assigned; IMonGain= ");
    Fixed(g1, 10, 3);
  }
  Ln();
  MulLinType& table = K().RsCompLin;
  Text("RsCompLin.Factor[]:");
  table.Factor[0] = 1.0;
  // Factor[1] is g3 / g2 when |g2| > 0.06, else 0.001, which then falls in the out-of-range report
  // below.
  table.Factor[1] = std::fabs(g2) > 0.06 ? g3 / g2 : 0.001;
  Fixed(table.Factor[0], 10, 3);
  Fixed(table.Factor[1], 10, 3);
  Ln();
  // A factor outside 3 to 8 is printed without setting the fault flag.
  if (!(table.Factor[1] >= 3.0 && table.Factor[1] <= 8.0)) {
    Text("RsLin.Factor[1] is out of range: ");
    Fixed(table.Factor[1], 10, 3);
    Ln();
    Fixed(g2, 10, 3);
    Text("  ");
    Fixed(g3, 10, 3);
    Ln();
  }
}

void RsFraction_K5AutoCal()
{
  InitHardware_K5Set();
  const double scaler = StimScaler_K5AutoCal();
  // C-slow and G-series are set for a starting time constant that the check below expects near 3
  // ms, accepting 1.5 to 6 ms.
  CSlowDac_K5Set(1024);
  CSlowSwitches_K5Set(0);
  GSeriesDac_K5Set(1500);
  GSeriesSwitches_K5Set(K().GSeriesLin.Switches[1]);
  SetMux_K5Panel(3);
  CSlowFractionDac_K5Set(0);
  double tau0 = 0.0, amp = 0.0;
  Tau(S().StimDac, S().MuxAdc, 0.5 * scaler, 200e-6, tau0, amp);
  Text(" Starting tau (ms)");
  Fixed(1000.0 * tau0, 10, 3);
  Ln();
  // Outside that range the step ends, and kRsFraction is not changed.
  if (!(tau0 <= 6e-3 && tau0 >= 1.5e-3)) {
    Text("C-Slow time constant out of range.  Should be 3 ms; is");
    Fixed(tau0, 10, 3);
    Ln();
    SetCSlowRange_K5Panel(0);
    return;
  }
  double x = 64.0;
  LinSearchState search{};
  // The fraction DAC, starting at 64 within 0 to 255, is searched until tau falls to a tenth of
  // tau0; a failed fit counts as tau 0.
  Init_LinSearch(0.0, 255.0, 16.0, 8.0, 16.0, search);
  double tau = 0.0;
  for (int32_t i = 0; i < 26 && !search.Done; ++i) {
    CSlowFractionDac_K5Set(uint16_t(Dac8Val_K5AutoCal(x)));
    if (!Tau(S().StimDac, S().MuxAdc, 0.5 * scaler, 100e-6, tau, amp)) tau = 0.0;
    Next_LinSearch(x, 0.1 * tau0 - tau, search);
  }
  Text(" tau1 = ");
  Fixed(1000.0 * tau, 10, 3);
  // For example a final DAC value of 72 gives kRsFraction 80.
  K().kRsFraction = x / 0.9;
  // A miss of more than 5% is only reported; kRsFraction is stored either way.
  if (std::fabs(0.1 * tau0 - tau) / tau0 > 0.05) {
    Text(" Poor convergence; Final Dac value");
    Fixed(x, 10, 3);
  }
  Text(" kRsFraction = ");
  Fixed(K().kRsFraction, 8, 1);
  Ln();
  SetCSlowRange_K5Panel(0);
}

void GLeak_K5AutoCal()
{
  InitHardware_K5Set();
  SetTestDacZero();
  SetTestDacPath_K5Panel(1);
  SetGain_K5Panel(0);
  SetMux_K5Panel(14);
  GLeakDac_K5Set(4095);
  GLeakSwitch_K5Set(0);
  // With the GLeak DAC at 4095, AutoGain measures switch 0 starting from 1, and switch 1 below
  // starting from 10.
  const double g0 = AutoGain_K5AutoCal(1.0);
  Text("GLGain0 = ");
  Fixed(g0, 10, 3);
  Ln();
  GLeakSwitch_K5Set(1);
  const double g1 = AutoGain_K5AutoCal(10.0);
  Text("GLGain1 = ");
  Fixed(g1, 10, 3);
  Ln();
  GLeakDac_K5Set(0);
  GLeakSwitch_K5Set(0);
  if (std::fabs(g0) > 0.7) {
    // kGLeak = -DacTop × StimDacGain / g0; for example g0 = 1 and StimDacGain 0.1 give -409.5.
    K().kGLeak = -DacTop / (g0 / K().StimDacGain);
    Text("kGLeak = ");
    Fixed(K().kGLeak, 10, 3);
    Ln();
    MulLinType& table = K().GLeakLin;
    table.Factor[0] = 1.0;
    // Factor[1] is g1 / g0 only when |g1| > 7, else 0.001; a value outside 7 to 15 is only
    // reported.
    table.Factor[1] = std::fabs(g1) > 7.0 ? g1 / g0 : 0.001;
    if (!(table.Factor[1] >= 7.0 && table.Factor[1] <= 15.0)) {
      Text("GLeakLin.Factor[1] is out of range: ");
      Fixed(table.Factor[1], 10, 3);
      Ln();
    }
  } else {
    SetError_K5AutoCal("kGLeak could not be assigned.");
    Text("kGLeak could not be assigned; GLGain= ");
    Fixed(g0, 10, 3);
    Ln();
  }
}
