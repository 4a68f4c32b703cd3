/*
 * Holds the global scale record and the conversions that turn physical values into DAC codes and
 * switch indices. DefaultRecord zeroes the record and fills in built-in defaults. AddLinearize and
 * MulLinearize choose a table step (an additive offset or a multiplicative factor per switch
 * index) that brings the remaining DAC code into range. DacValue handles a single plain DAC. Each
 * conversion rewrites its value argument to what the chosen code actually represents.
 */
#include "patchclamp/K5Scale.h"

#include <cmath>
#include <cstring>

#include "patchclamp/K5Init.h"

// Two representable doubles above 4095, so values that round to 4095 pass the d > top test without
// being clipped.
const double Dac12Top_K5Scale = std::nextafter(std::nextafter(4095.0, 5000.0), 5000.0);

K5ScaleRecord Scale_K5Scale = {};

namespace {

// Entry i gets switch i and offset i*step. DacStepDown stays 0 from the reset.
void AddDefaults(AddLinType& table, uint16_t maxIndex, double dacMax, double step)
{
  table = {};
  table.MaxIndex = maxIndex;
  table.DacMax = dacMax;
  for (uint16_t i = 0; i <= maxIndex; ++i) {
    table.Switches[i] = i;
    table.Add[i] = step * i;
  }
}

void MulDefaults(MulLinType& table, uint16_t maxIndex, const uint16_t* switches, const double* factors)
{
  table = {};
  table.MaxIndex = maxIndex;
  table.DacMax = Dac12Top_K5Scale;
  // The search steps down to a smaller factor while the quotient there stays at least 3000.
  table.DacStepDown = 3000.0;
  for (uint16_t i = 0; i <= maxIndex; ++i) {
    table.Switches[i] = switches[i];
    table.Factor[i] = factors[i];
  }
}

// Nearest integer, halves away from zero.
int32_t RoundAway(double d) { return int32_t(std::lround(d)); }

}  // namespace

void DefaultRecord_K5Scale(K5ScaleRecord& s)
{
  // Fields not set below, such as VpOffsetRange, stay zero.
  std::memset(&s, 0, sizeof s);
  const uint16_t tRange[3] = {0, 0, 2}, resistor[3] = {0, 2, 3}, hfSwitches[3] = {0, 1, 2};
  const uint16_t hfDac[3] = {4095, 475, 1024}, gainTrim[3] = {3055, 619, 1480};
  const double gains[3] = {5e6, 5e8, 5e10};
  for (int32_t r = 0; r < 3; ++r) {
    RangeVars& v = s.Range[r];
    v.TRangeSwitches = tRange[r];
    v.ProbeResistor = resistor[r];
    v.ProbeOffsetDac = 2048;
    v.TFastDac0 = 255;
    v.TFastDac1 = 128;
    v.TSlowDac2 = 255;
    v.TSlowDac3 = 128;
    v.HFCompSwitches = hfSwitches[r];
    v.HFCompDac = hfDac[r];
    v.GainTrimDac = gainTrim[r];
    v.RangeGain = gains[r];
  }
  const double injCap[4] = {0, 3e-13, 1e-12, 1e-11}, rangeRef[4] = {0, 3e-12, 1e-11, 1e-10};
  for (int32_t i = 0; i < 4; ++i) {
    s.InjCap[i] = injCap[i];
    s.CSlowRangeRef[i] = rangeRef[i];
  }
  s.CCStimScale[0] = 1.000000000000001e-9;
  s.CCStimScale[1] = 1e-8;
  s.F2Var[0] = {false, 0.01417, 0.01589};
  s.F2Var[1] = {true, 0.01, 0.01};
  // Tau table runs from 0.5 µs to 8 µs in 0.5 µs steps.
  for (int32_t i = 0; i < 16; ++i) s.CFastTau[i] = 5.000000000000001e-7 * (i + 1);
  s.kCFastAmp = 170.667;
  s.kCSlow = 10000.0;
  s.kGSeries = 0.41;
  s.kRs = 20500.0;
  s.kRsFraction = 171.85;
  s.kGLeak = 409.6;
  s.kStimScale = -10.0;
  s.bStimScale = 128.0;
  s.kVpOffset = 10240.0;
  s.bVpOffset = 2048.0;
  s.StimDacGain = 0.1;
  s.F2OffsetDac[0] = s.F2OffsetDac[1] = 26;
  s.MuxAmpGain = 1.0;
  AddDefaults(s.CSlowLin, 31, Dac12Top_K5Scale, 2048.0);
  AddDefaults(s.CFast1Lin, 7, 255.0, 200.0);
  AddDefaults(s.CFast2Lin, 15, 255.0, 200.0);
  const uint16_t gsSwitches[4] = {7, 3, 1, 0};
  const double gsFactors[4] = {0.3, 1.0, 10.0, 100.0};
  MulDefaults(s.GSeriesLin, 3, gsSwitches, gsFactors);
  const uint16_t twoSwitches[2] = {0, 1};
  const double twoFactors[2] = {1.0, 10.0};
  MulDefaults(s.RsCompLin, 1, twoSwitches, twoFactors);
  MulDefaults(s.GLeakLin, 1, twoSwitches, twoFactors);
  for (int32_t i = 0; i < 3; ++i) s.ExtGainCorrection[i] = 1.0;
  for (int32_t i = 0; i < 4; ++i) s.CCOffsetDac[i] = 2048;
  s.VmonX100Factor = 0.01;
  s.RefGainTrimDac = 2550;
}

void LoadDefaults_K5Scale()
{
  DefaultRecord_K5Scale(Scale_K5Scale);
  ScaleFileLoaded_K5Init = false;
}

void AddLinearize_K5Scale(double& value, double factor, AddLinType& t)
{
  // A zero, NaN or infinite factor yields DAC 0 and value 0.
  if (!(factor != 0.0) || !std::isfinite(factor)) {
    t.Dac = 0;
    value = 0.0;
    return;
  }
  const double x = value * factor;
  // A table read from a file may carry any index: keep it within the table.
  const int32_t top = t.MaxIndex > 31 ? 31 : t.MaxIndex;
  // Starts from the last index used, capped at MaxIndex and 31. It steps down while the remainder
  // is below DacStepDown, and up while it exceeds DacMax. For example, the default C-slow table
  // with x = 10000 from index 0 gives remainders 10000, 7952, 5904 and 3856, so index 3 and DAC
  // 3856.
  int32_t i = t.Index > top ? top : t.Index;
  if (!(x - t.Add[i] > t.DacMax))
    while (x - t.Add[i] < t.DacStepDown && i > 0) --i;
  while (x - t.Add[i] > t.DacMax && i < top) ++i;
  double d = x - t.Add[i];
  if (d > t.DacMax) d = t.DacMax;
  // A negative or NaN remainder gives DAC 0.
  if (!(d > 0.0)) d = 0.0;
  t.Dac = uint16_t(RoundAway(d));
  t.Switch = t.Switches[i];
  t.Index = uint16_t(i);
  value = (t.Dac + t.Add[i]) / factor;
}

void MulLinearize_K5Scale(double& value, double factor, MulLinType& t)
{
  if (!(factor != 0.0) || !std::isfinite(factor)) {
    t.Dac = 0;
    value = 0.0;
    return;
  }
  const double x = value * factor;
  const int32_t top = t.MaxIndex > 15 ? 15 : t.MaxIndex;
  int32_t i = t.Index > top ? top : t.Index;
  // Same search using quotients. For example, the default G-series factors (0.3, 1, 10, 100) with
  // x = 5000 from index 0 give 16667, 5000 and then 500, so index 2, switch 1, DAC 500.
  if (!(x / t.Factor[i] > t.DacMax))
    while (i > 0 && x / t.Factor[i - 1] < t.DacStepDown) --i;
  while (x / t.Factor[i] > t.DacMax && i < top) ++i;
  double q = x / t.Factor[i];
  if (q > t.DacMax) q = t.DacMax;
  // A quotient below 0.5, or NaN, gives DAC 0.
  if (!(q >= 0.5)) q = 0.0;
  t.Dac = uint16_t(int32_t(q + 0.5));
  t.Switch = t.Switches[i];
  t.Index = uint16_t(i);
  value = t.Factor[i] * t.Dac / factor;
  if (!std::isfinite(value)) value = 0.0;
}

int32_t DacValue(int32_t bits, double& value, double factor)
{
  // A negative product gives code 0 and value 0. Above the top (255, or just over 4095 when bits
  // is 12) the code is full scale and value is set to top/factor. Otherwise value is unchanged and
  // the product is rounded.
  const double d = value * factor;
  if (d < 0.0) {
    value = 0.0;
    return 0;
  }
  const double top = bits == 12 ? Dac12Top_K5Scale : 255.0;
  if (d > top) {
    value = top / factor;
    return bits == 12 ? 4095 : 255;
  }
  return RoundAway(d);
}
