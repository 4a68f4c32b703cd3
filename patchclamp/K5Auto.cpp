/*
 * Runs the amplifier's automatic adjustments: mode changes that carry the holding level over,
 * noise, pipette offset, C-fast by computation or by lookup table, and C-slow with series
 * conductance. Each adjustment stores the panel settings it will disturb and sets up a
 * measurement, mostly gain, filter and multiplexer channel 14. It then plays square waves through
 * AcquireSquare into the shared Stimulus and Response buffers, sums the cycles into Sums,
 * integrates, sets the panel and restores the setup. Failures go to Error_K5Error, 18 for a passed
 * deadline and 19 for no convergence. SaveTempState_K5Auto and ResetTempState_K5Auto pair around
 * disturbed settings, and CSlow_K5Auto with keep may leave them saved for the next call.
 */
#include "patchclamp/K5Auto.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "daq/ADMeasure.h"
#include "daq/Brio.h"
#include "daq/VornBoards.h"
#include "patchclamp/K5AD.h"
#include "patchclamp/K5Base.h"
#include "patchclamp/K5CSlowFit.h"
#include "patchclamp/K5Panel.h"
#include "patchclamp/K5Scale.h"
#include "patchclamp/K5Error.h"
#include "patchclamp/K5Init.h"
#include "patchclamp/K5Types.h"
#include "platform/sys/SysClock.h"
#include "runtime/LinSearch.h"

// Zeroed by InitModule_K5Auto; the table lookup reads each section's sample interval and matrices
// from it.
K5CFastTable CFastTable_K5Auto = {};
// When false, the adjustment loops ignore their deadlines.
bool CheckTimeout_K5Auto = true;

double Sample_K5Auto(int32_t adc, int32_t points, bool addMuxOffset)
{
  // Twelve extra samples are taken and the first 10 and last 2 are dropped, with the total held to
  // 16..400. So 500 points gives 400 samples averaged over 388, and 2 points gives 16 samples
  // averaged over 4.
  int32_t total = points + 12;
  if (total < 16) total = 16;
  if (total > 400) total = 400;
  const int32_t n = total - 12;
  int16_t buffer[400] = {};
  double interval = 1e-4;
  Sample_K5AD(adc, interval, std::span<int16_t>(buffer, size_t(total)), total, true);
  double sum = 0;
  for (int32_t i = 10; i < 10 + n; ++i) sum += buffer[i];
  double mean = sum / n;
  // The offset is added in ADC units, before conversion.
  if (addMuxOffset) mean += Scale_K5Scale.MuxAdcOffset;
  return AdcRealUnitsToVolts_Brio(adc, mean);
}

double ReadImon_K5Auto(int32_t points)
{
  const K5State& s = State_K5Types;
  const double volts = Sample_K5Auto(s.ImonAdc, points, false);
  // A zero current gain gives 0 instead of a division by zero.
  return s.CurrentGain != 0 ? volts / s.CurrentGain : 0.0;
}

double ReadVmon_K5Auto(int32_t points)
{
  const K5State& s = State_K5Types;
  // When neither IsKova5N nor HasVmonAdc is set, the potential is read on multiplexer channel 10.
  // The channel is switched only if needed and back afterwards, and the value is scaled by minus
  // the stimulus DAC scale.
  if (!s.IsKova5N && !s.HasVmonAdc) {
    const uint8_t mux = s.MuxChannel;
    if (mux != 10) SetMux_K5Panel(10);
    const double volts = Sample_K5Auto(s.MuxAdc, points, true);
    if (mux != 10) SetMux_K5Panel(mux);
    return s.StimDacScale != 0 ? volts / -s.StimDacScale : 0.0;
  }
  // Otherwise a linear calibration of the Vmon ADC applies.
  return s.VmonFactor * Sample_K5Auto(s.VmonAdc, points, false) - s.VmonOffset;
}

// Filter setting 1 gives 32 µs and any other 59 µs; C-slow uses this to skip the start of each
// half period.
double CSlowFilterDelay_K5Auto() { return State_K5Types.Filter1 == 1 ? 32e-6 : 59e-6; }

// CSlowRange, CSlow and GSeries are stored too, but ResetTempState_K5Auto does not apply them;
// CSlow_K5Auto restores them itself.
void SaveTempState_K5Auto()
{
  const K5State& s = State_K5Types;
  K5BoardState& b = BoardState_K5Base;
  b.SavedCSlowRange = s.CSlowRange;
  b.SavedMux = s.MuxChannel;
  b.SavedFilter1 = s.Filter1;
  b.SavedF2Frequency = s.F2Frequency;
  b.SavedGain = s.Gain;
  b.SavedRsOn = s.RsOn;
  b.SavedRsFraction = s.RsFraction;
  b.SavedStimScale = s.StimScale;
  b.SavedStimFilter = s.StimFilter;
  b.SavedCSlow = s.CSlow;
  b.SavedGSeries = s.GSeries;
  b.TempStateSaved = true;
}

void ResetTempState_K5Auto()
{
  K5BoardState& b = BoardState_K5Base;
  // Returns unless a save is pending, so a second call changes nothing.
  if (!b.TempStateSaved) return;
  SetMux_K5Panel(b.SavedMux);
  SetFilter1_K5Panel(b.SavedFilter1);
  SetF2Frequency_K5Panel(b.SavedF2Frequency);
  SetGain_K5Panel(b.SavedGain);
  SetRsOn_K5Panel(b.SavedRsOn);
  SetRsFraction_K5Panel(b.SavedRsFraction);
  SetStimFilter_K5Panel(b.SavedStimFilter);
  // Rs compensation is reapplied only when on, after both its switch and its fraction are back.
  if (State_K5Types.RsOn) SetRsComp_K5Panel(State_K5Types.RsFraction);
  b.TempStateSaved = false;
}

void InitTempState_K5Auto()
{
  K5BoardState& b = BoardState_K5Base;
  b.TempStateSaved = false;
  // Defaults: 50 C-slow cycles and an offset loop gain of 0.001.
  b.CSlowCycles = 50;
  b.LastCSlowVHold = 0;
  b.VpOffsetLoopGain = 0.001;
  b.VpOffsetTime = 0;
  SaveTempState_K5Auto();
  // Recorded only: nothing was disturbed yet.
  b.TempStateSaved = false;
}

void InitModule_K5Auto()
{
  CheckTimeout_K5Auto = true;
  InitTempState_K5Auto();
  std::memset(&CFastTable_K5Auto, 0, sizeof CFastTable_K5Auto);
}

bool SetModeGently_K5Auto(int32_t mode)
{
  ResetTempState_K5Auto();
  K5State& s = State_K5Types;
  if (mode != 2) {
    double v = ReadVmon_K5Auto(500);
    // Readings outside -0.2..0.1 are taken as 0, and the rest round to 2 mV steps: -0.0613 / 0.002
    // = -30.65 rounds to -31, giving -0.062.
    if (v < -0.2 || v > 0.1) v = 0.0;
    s.VHold = std::round(v / 0.002) * 0.002;
  } else {
    // Range 0 is kept only when already there and HasLowGainCC is set; otherwise the target is 1.
    // Going up, the gain is dropped to 0 first; going down, it is set to 5 afterwards.
    const int32_t target = (s.CurrentRange == 0 && s.HasLowGainCC) ? 0 : 1;
    if (s.CurrentRange < target) {
      SetGain_K5Panel(0);
      SetRange_K5Panel(target);
    } else if (s.CurrentRange > target) {
      SetRange_K5Panel(target);
      SetGain_K5Panel(5);
    }
    // 500 points asks for the maximum, 388 averaged samples.
    s.CCIHold = ReadImon_K5Auto(500);
  }
  SetMode_K5Panel(mode);
  return true;
}

void MeasureVariance_K5Auto(int32_t adc, double interval, double& mean, double& variance, bool qMuxAdc)
{
  SetQMuxAdc_K5Panel(qMuxAdc);
  double withinBlock = 0, blockMeans = 0;
  // Only the within-block variance is passed on. The block-mean figure is dropped, and the mean is
  // read separately.
  Variance_ADMeasure(adc, interval, withinBlock, blockMeans);
  mean = SampleMean_ADMeasure(adc);
  variance = withinBlock;
}

double MeasureNoise_K5Auto()
{
  ResetTempState_K5Auto();
  const K5State& s = State_K5Types;
  double mean = 0, variance = 0;
  MeasureVariance_K5Auto(s.ImonAdc, 1e-4, mean, variance, false);
  // A negative variance counts as 0. Subtracting the conversion at 0 removes the ADC offset, so
  // only the volts per unit remain before dividing by the gain.
  const double units = std::sqrt(variance > 0 ? variance : 0.0);
  const double volts = AdcRealUnitsToVolts_Brio(s.ImonAdc, units) - AdcRealUnitsToVolts_Brio(s.ImonAdc, 0.0);
  return s.CurrentGain != 0 ? volts / s.CurrentGain : 0.0;
}

namespace {

// Shared by the offset search and by every square-wave run; at most 4800 samples are written.
int16_t Response[4801];

// One adjustment of the pipette offset with the loop gain as the first step.
bool AdjustOffset(double loopGain, double deadline)
{
  K5State& s = State_K5Types;
  const K5ScaleRecord& k = Scale_K5Scale;
  // r is the smallest search step, 0.0003125 over the stimulus DAC scale (10 when that scale is
  // 0); the loop gain is held to r..20r.
  const double r = 0.0003125 / (s.StimDacScale != 0 ? s.StimDacScale : 10.0);
  if (loopGain < r) loopGain = r;
  if (loopGain > 20 * r) loopGain = 20 * r;
  if (k.kVpOffset == 0) return false;
  // lo and hi are the offsets the calibration maps to DAC codes 0 and 4095. rounds allows one
  // sweep of that span at the loop-gain step, and running out of rounds counts as failure.
  const double lo = -k.bVpOffset / k.kVpOffset, hi = (4095 - k.bVpOffset) / k.kVpOffset;
  const int32_t rounds = int32_t((hi - lo) / loopGain);
  LinSearchState search;
  Init_LinSearch(lo, hi, loopGain, r, 200 * r, search);
  double x = s.VpOffset;
  for (int32_t round = 0; round < rounds; ++round) {
    double interval = 20e-6;
    // 4800 samples at 20 µs last 96 ms. Only the second half is averaged, after the response to
    // the last step has settled.
    Sample_K5AD(s.ImonAdc, interval, std::span<int16_t>(Response, 4800), 4800, true);
    double sum = 0;
    for (int32_t i = 2400; i < 4800; ++i) sum += Response[i];
    Next_LinSearch(x, sum / 2400.0, search);
    SetVpOffset_K5Panel(x);
    if (search.Done) return !search.Failed;
    if (CheckTimeout_K5Auto && Now_SysClock() > deadline) {
      Error_K5Error = 18;
      return false;
    }
  }
  return false;
}

}  // namespace

bool VpOffset_K5Auto()
{
  ResetTempState_K5Auto();
  K5State& s = State_K5Types;
  const uint8_t filter1 = s.Filter1, gain = s.Gain, mux = s.MuxChannel;
  const double f2 = s.F2Frequency, vpOffset = s.VpOffset, gLeak = s.GLeak;
  // The search runs first at gain 0 and then again at the user's gain if that is not 0, each time
  // with a loop gain of 2e7 over the current gain. The probe holds minus the liquid junction
  // potential, on multiplexer channel 14, with filter 2 and no leak subtraction.
  const double deadline = Now_SysClock() + TimeoutOffset_K5Base;
  SetGLeak_K5Panel(0);
  SetGain_K5Panel(0);
  SetFilter1_K5Panel(2);
  SetMux_K5Panel(14);
  SetVHold_K5Panel(-s.VLiquidJunction);
  bool ok = AdjustOffset(s.CurrentGain != 0 ? 2e7 / s.CurrentGain : 0.0, deadline);
  // The second pass runs only after a successful first. The user's gain ends up set either way,
  // because a zero gain is already in place.
  if (gain != 0) {
    SetGain_K5Panel(gain);
    if (ok) ok = AdjustOffset(s.CurrentGain != 0 ? 2e7 / s.CurrentGain : 0.0, deadline);
  }
  BoardState_K5Base.VpOffsetLoopGain = s.CurrentGain != 0 ? 2e7 / s.CurrentGain : 0.0;
  SetMux_K5Panel(mux);
  SetFilter1_K5Panel(filter1);
  SetF2Frequency_K5Panel(f2);
  SetGLeak_K5Panel(gLeak);
  // On failure the starting offset goes back; on success the found offset stays.
  if (!ok) SetVpOffset_K5Panel(vpOffset);
  BoardState_K5Base.VpOffsetTime = Now_SysClock();
  FlushCache_VornBoards();
  return ok;
}

namespace {

// The module's measurement buffers, reused by every adjustment: a stimulus of
// at most 4800 points and the per-point sums of one period.
constexpr int32_t StimPoints = 4800;
// One longer than StimPoints, so the holding value can follow the last stimulus point.
int16_t Stimulus[StimPoints + 1];
int32_t Sums[401];

struct SquareResult {
  double amplitude = 0.0;  // command volts used last
  bool usable = false;
};

// A square wave of half period h and c cycles (one more cycle before and
// after), backed off by halving until the multiplexer's peak stays below 8 V.
SquareResult AcquireSquare(double amplitude, int32_t h, int32_t c, double& dt, double deadline, bool allowExt)
{
  K5State& s = State_K5Types;
  SquareResult result;
  // n spans c + 2 periods of 2h points, so h 50 and c 10 give 1200. Bad or oversized shapes return
  // amplitude 0, marked unusable.
  const int32_t n = (c + 2) * 2 * h;
  if (h <= 0 || c <= 0 || n > StimPoints) return result;
  // The deadline is moved earlier by the run's length, so no run starts that would end past it.
  deadline -= n * dt;
  // The test DAC is used only when allowed, CSlowStimByTestDac is set and ExtStimPath is 1; it
  // then gets no holding offset.
  const bool testDac = allowExt && s.CSlowStimByTestDac && s.ExtStimPath == 1;
  const int32_t dac = testDac ? s.TestDac : s.StimDac;
  double holdVolts = s.StimDacScale * s.VHold;
  const int32_t hold = testDac ? 0 : VoltsToDacUnits_Brio(dac, holdVolts);
  double a = amplitude;
  for (;;) {
    if (Error_K5Error != 0) return result;
    if (CheckTimeout_K5Auto && Now_SysClock() > deadline) {
      Error_K5Error = 18;
      return result;
    }
    double volts = s.StimDacScale * a;
    const int32_t units = VoltsToDacUnits_Brio(dac, volts);
    MakeSquareWave_ADMeasure(units, h, c, Stimulus, n);
    // The holding level is added to each point, clipped to the int16 range.
    for (int32_t i = 0; i < n; ++i) Stimulus[i] = int16_t(std::clamp(Stimulus[i] + hold, -32768, 32767));
    Stimulus[n] = int16_t(hold);
    double interval = dt;
    StimAndSample_K5AD(dac, s.MuxAdc, interval, std::span<const int16_t>(Stimulus, size_t(n)),
                       std::span<int16_t>(Response, size_t(n)), n, testDac, true);
    // dt takes the interval the run actually used, so callers integrate with it.
    dt = interval;
    int32_t peak = 0;
    // The peak covers the first 3h samples: the lead cycle and half of the next. Converting the
    // peak minus 0 removes the ADC offset.
    for (int32_t i = 0; i < 3 * h && i < n; ++i) peak = std::max(peak, std::abs(int32_t(Response[i])));
    const double peakVolts = AdcRealUnitsToVolts_Brio(s.MuxAdc, peak) - AdcRealUnitsToVolts_Brio(s.MuxAdc, 0.0);
    result.amplitude = a;
    result.usable = std::fabs(peakVolts) < 8.0;
    if (result.usable) return result;
    // Each overload halves the amplitude. Once half would be 3 DAC units or fewer, the last,
    // unusable result is returned.
    a /= 2;
    double half = s.StimDacScale * a;
    if (std::abs(VoltsToDacUnits_Brio(dac, half)) <= 3) return result;
  }
}

// The cycles summed per point of one period; then the second half is
// subtracted from the first, point by point, in Sums[0..h-1].
void SumHalves(int32_t h, int32_t c)
{
  int16_t averages[401];
  // Sums[i] becomes the sum over cycles of point i of one 2h period; with h 15, Sums[0..14] then
  // holds the first half minus Sums[15..29].
  AverageCycles_ADMeasure(h, c, Response, StimPoints, Sums, 400, averages, 400);
  for (int32_t i = 0; i < h; ++i) Sums[i] -= Sums[i + h];
}

// Volts per multiplexer ADC unit.
double AdcVoltsPerUnit()
{
  const int32_t adc = State_K5Types.MuxAdc;
  return AdcRealUnitsToVolts_Brio(adc, 1.0) - AdcRealUnitsToVolts_Brio(adc, 0.0);
}

// The delta integral of the half-difference: charge per 4a of command.
double DeltaIntegral(int32_t start, int32_t m, double dt, double a)
{
  double sum = 0;
  // Needs SumHalves first: points start..start+m-1 minus the next m, scaled by volts per unit, dt,
  // and 1/(4a).
  for (int32_t i = start; i < start + m; ++i) sum += Sums[i] - Sums[i + m];
  return a != 0 ? AdcVoltsPerUnit() * sum * dt / (4 * a) : 0.0;
}

// The capacitance error left by C-fast (delta charge over half period 2n + 1).
double CFastError(int32_t n, double& dt, double deadline, bool& ok)
{
  const int32_t cycles = 10;
  // The half period is 2n+1, so n 7 gives 15 points, over 10 cycles at 10 mV from the stimulus
  // DAC. An unusable amplitude is still integrated; only an error stops the run.
  const int32_t h = 2 * n + 1;
  const SquareResult r = AcquireSquare(0.01, h, cycles, dt, deadline, false);
  ok = Error_K5Error == 0;
  if (!ok) return 0.0;
  SumHalves(h, cycles);
  const double g = State_K5Types.CurrentGain;
  // The window skips point 0 and compares points 1..n with n+1..2n, per cycle and per unit of
  // current gain.
  return g != 0 ? DeltaIntegral(1, n, dt, r.amplitude) / cycles / g : 0.0;
}

// Amplitude of C-fast until the delta charge is within tolerance, then the
// tau step with the smallest short-window charge.
bool AdjustCFast(int32_t n, int32_t m, double tolerance, double deadline)
{
  K5State& s = State_K5Types;
  double dt = 5e-6;
  bool ok = true;
  // Up to six rounds add the error to C-fast 2. When C-fast 2 would go negative, the whole total
  // moves to C-fast 1, clipped at 0: 3 pF + 0.5 pF - 1 pF puts 2.5 pF on C-fast 1 and 0 on C-fast
  // 2.
  for (int32_t round = 0; round < 6; ++round) {
    const double e = CFastError(n, dt, deadline, ok);
    if (!ok) return false;
    if (s.CFast2 + e < 0) {
      const double total = s.CFast1 + s.CFast2 + e;
      SetCFast1_K5Panel(total > 0 ? total : 0.0);
      SetCFast2_K5Panel(0.0);
    } else {
      SetCFast2_K5Panel(s.CFast2 + e);
    }
    if (std::fabs(e) < tolerance) break;
  }
  double best = 1e20;
  int32_t bestStep = -1;
  // All 16 tau steps are then tried with the shorter window m, and the one with the smallest error
  // magnitude is kept.
  for (int32_t step = 0; step < 16; ++step) {
    SetCFastTau_K5Panel(Scale_K5Scale.CFastTau[step]);
    const double d = std::fabs(CFastError(m, dt, deadline, ok));
    if (!ok) return false;
    if (d < best) {
      best = d;
      bestStep = step;
    }
  }
  if (bestStep < 0) return false;
  SetCFastTau_K5Panel(Scale_K5Scale.CFastTau[bestStep]);
  return true;
}

bool CFastComputed()
{
  ResetTempState_K5Auto();
  K5State& s = State_K5Types;
  const double deadline = Now_SysClock() + TimeoutCFast_K5Base;
  Error_K5Error = 0;
  const uint8_t filter1 = s.Filter1, gain = s.Gain, mux = s.MuxChannel;
  const bool stimFilter = s.StimFilter, rsOn = s.RsOn;
  const double f2 = s.F2Frequency, c1 = s.CFast1, c2 = s.CFast2;
  // Ranges above 2 have no table entries; returns before anything has been changed.
  if (s.CurrentRange > 2) return false;
  static const double tolerances[2][3] = {{1e-13, 2e-14, 1e-14}, {1e-12, 2e-13, 1e-13}};
  static const int32_t gains[2][3] = {{5, 3, 0}, {4, 1, 0}};
  // Rows are chosen by CFastHigh and columns by current range; high mode uses windows n 9 and m 3,
  // otherwise 7 and 2.
  const int32_t high = s.CFastHigh ? 1 : 0;
  const int32_t n = high ? 9 : 7, m = high ? 3 : 2;
  SetGain_K5Panel(gains[high][s.CurrentRange]);
  SetFilter1_K5Panel(1);
  SetMux_K5Panel(14);
  SetStimFilter_K5Panel(false);
  SetRsOn_K5Panel(false);
  bool ok = AdjustCFast(n, m, tolerances[high][s.CurrentRange], deadline);
  // A second full pass follows a first without error, and its result replaces the first's.
  if (Error_K5Error == 0) ok = AdjustCFast(n, m, tolerances[high][s.CurrentRange], deadline);
  if (Error_K5Error != 0) {
    SetCFast1_K5Panel(c1);
    SetCFast2_K5Panel(c2);
  }
  SetFilter1_K5Panel(filter1);
  SetF2Frequency_K5Panel(f2);
  SetGain_K5Panel(gain);
  SetMux_K5Panel(mux);
  SetStimFilter_K5Panel(stimFilter);
  SetRsOn_K5Panel(rsOn);
  ok = ok && Error_K5Error == 0;
  if (!ok) {
    // A timeout keeps 18, and every other failure becomes 19.
    if (Error_K5Error != 18) Error_K5Error = 19;
    s.CFastComputedState = 2;
  } else {
    s.CFastComputedState = 1;
  }
  return ok;
}

// The plain integral of the half-difference, per 4a of command.
double PlainIntegral(int32_t start, int32_t m, double dt, double a)
{
  double sum = 0;
  for (int32_t i = start; i < start + m; ++i) sum += Sums[i];
  return a != 0 ? AdcVoltsPerUnit() * sum * dt / (4 * a) : 0.0;
}

// One C-slow run: the state of its rounds.
struct CSlowRun {
  double deadline = 0;
  int32_t cycles = 0;
  double scale = 0;      // (1 / c) / CurrentGain
  double amplitude = 0;
  double tau = 0;
  double dt = 5e-6, fd = 0;
  int32_t estimates = 0;
  bool usable = false;
};

// The sample interval that resolves tau, with the current-monitor filter
// that goes with it.
void GoodInterval(CSlowRun& run, double tau)
{
  // dt is a quarter of tau, but not below 5 µs. Below 11 µs filter 1 is used, else filter 2: tau
  // 160 µs gives 40 µs, filter 2 and a 59 µs delay. Brio may adjust the interval.
  double dt = std::max(5e-6, tau / 4);
  const uint8_t filter = dt < 11e-6 ? 1 : 2;
  if (State_K5Types.Filter1 != filter) SetFilter1_K5Panel(filter);
  run.dt = CheckSampleInterval_Brio(dt);
  run.fd = CSlowFilterDelay_K5Auto();
}

// Adds the estimates (after a reset to 0 when asked); the fit leaves the slow
// compensation practically off.
void SetCSlowValues(CSlowRun& run, double c, double g, bool reset)
{
  K5State& s = State_K5Types;
  // In fit mode both values are zeroed and the estimates ignored; otherwise the estimates are
  // added. The lower bounds 5e-14 and 1e-10 keep tau = CSlow / GSeries finite.
  if (s.CSlowFit) {
    s.CSlow = s.GSeries = 0;
  } else {
    if (reset) s.CSlow = s.GSeries = 0;
    s.CSlow += c;
    s.GSeries += g;
  }
  s.GSeries = std::max(s.GSeries, 1e-10);
  s.CSlow = std::max(s.CSlow, 5e-14);
  const double gs = s.GSeries;
  SetCSlow_K5Panel(s.CSlow);
  SetGSeries_K5Panel(gs);
  run.tau = s.GSeries > 0 ? s.CSlow / s.GSeries : run.tau;
}

double PerPointScale(int32_t cycles)
{
  const double g = State_K5Types.CurrentGain;
  const double u = 1.0 / AdcVoltsPerUnit();
  // Volts per ADC unit, per unit of current gain and per cycle; 0 when the gain or the cycle count
  // is 0.
  return g != 0 && cycles > 0 ? 1.0 / u / g / cycles : 0.0;
}

// The first estimate from the time constant of the uncompensated response.
void InitialCSlowEstimate(CSlowRun& run)
{
  K5State& s = State_K5Types;
  K5BoardState& b = BoardState_K5Base;
  // Starts at 160 µs with C-slow range 0, so the response is uncompensated, and a fixed half
  // period of 50.
  run.tau = 160e-6;
  ++run.estimates;
  const uint8_t range = s.CSlowRange;
  SetCSlowRange_K5Panel(0);
  constexpr int32_t h = 50;
  bool found = false;
  double T = 0;
  // Up to six tries, with tau capped at 16 ms for the interval. T is tau in samples: above 10 tau
  // doubles, and below 3 with dt above 5 µs tau is cut to 0.4 times.
  for (int32_t attempt = 0; attempt < 6 && Error_K5Error == 0; ++attempt) {
    GoodInterval(run, std::min(run.tau, 16e-3));
    const int32_t nDelay = int32_t(2 * run.fd / run.dt) + 1;
    const SquareResult r = AcquireSquare(run.amplitude, h, run.cycles, run.dt, run.deadline, true);
    b.CSlowCycles = h;
    b.LastCSlowVHold = s.VHold;
    if (Error_K5Error != 0) break;
    run.amplitude = r.amplitude;
    int16_t averages[401];
    AverageCycles_ADMeasure(h, run.cycles, Response, StimPoints, Sums, 400, averages, 400);
    // A failed subtraction turns the subtract-fit option off for later rounds.
    if (s.CSlowSubtractFit && !s.CSlowFit &&
        !DoSubtract_K5CSlowFit(Sums, h, 2 * run.amplitude, run.dt, PerPointScale(run.cycles), nDelay))
      s.CSlowSubtractFit = false;
    double amplitude = 0, base = 0;
    if (!GetTauFromSquareWave_ADMeasure(nDelay, h, run.cycles, run.dt, true, Sums, 400, T, amplitude, base)) continue;
    if (T > 10) {
      run.tau *= 2;
      continue;
    }
    if (T < 3 && run.dt > 5e-6) {
      run.tau *= 0.4;
      continue;
    }
    found = true;
    break;
  }
  if (found) {
    // With T 5, dt 40 µs and a 59 µs delay: nTau is 5, nDelay is 2, and 22 < 50. C is the delta
    // integral over 2nTau points divided by 0.75, and G = C/(T dt), so the new tau is T dt = 200
    // µs.
    const int32_t nTau = std::max(1, int32_t(std::lround(T)));
    const int32_t nDelay = std::max(1, int32_t(1 + run.fd / run.dt));
    if (4 * nTau + nDelay < h) {
      for (int32_t i = 0; i < h; ++i) Sums[i] -= Sums[i + h];
      const double c = run.scale * DeltaIntegral(nDelay, 2 * nTau, run.dt, run.amplitude) / 0.75;
      SetCSlowValues(run, c, c / T / run.dt, true);
      run.usable = true;
    }
    // The rounds that follow use the user's amplitude again, whatever halving happened here.
    run.amplitude = s.CSlowAutoAmplitude;
  }
  SetCSlowRange_K5Panel(range);
}

}  // namespace

bool CSlow_K5Auto(bool keep)
{
  K5State& s = State_K5Types;
  K5BoardState& b = BoardState_K5Base;
  CSlowRun run;
  run.deadline = Now_SysClock() + s.CSlowAutoTimeout;
  Error_K5Error = 0;
  // h = 50 at most: (c + 2) x 100 points in the buffer.
  if (s.CSlowAutoCycles > StimPoints / 100 - 2) s.CSlowAutoCycles = int16_t(StimPoints / 100 - 2);
  if (s.CSlowAutoCycles < 1) s.CSlowAutoCycles = 1;
  run.cycles = s.CSlowAutoCycles;
  // With keep and a pending save, the previous call's setup is reused. Otherwise the settings are
  // saved, Rs compensation goes off, multiplexer 14 and the stimulus filter are set, and the gain
  // follows the current range.
  if (!(keep && b.TempStateSaved)) {
    SaveTempState_K5Auto();
    SetRsOn_K5Panel(false);
    SetRsFraction_K5Panel(0);
    SetMux_K5Panel(14);
    SetStimFilter_K5Panel(true);
    static const int32_t gains[3] = {5, 2, 0};
    SetGain_K5Panel(gains[s.CurrentRange <= 2 ? s.CurrentRange : 2]);
  }
  // Fit mode runs at range 0. Otherwise an unset range is picked: 2 for current range 2, 3 with
  // CFastHigh, else 2 up to 80 pF and 3 above.
  if (s.CSlowFit)
    SetCSlowRange_K5Panel(0);
  else if (s.CSlowRange == 0)
    SetCSlowRange_K5Panel(s.CurrentRange == 2 ? 2 : s.CFastHigh ? 3 : s.CSlow <= 8e-11 ? 2 : 3);
  run.scale = s.CurrentGain != 0 ? (1.0 / run.cycles) / s.CurrentGain : 0.0;

  // The rounds.
  run.amplitude = s.CSlowAutoAmplitude;
  // After the first call, tau comes from the present CSlow and GSeries; the first call runs the
  // initial estimate instead.
  if (b.CSlowInitialized) {
    run.tau = s.GSeries > 0 ? s.CSlow / s.GSeries : 160e-6;
    run.usable = true;
  } else {
    b.CSlowInitialized = true;
    InitialCSlowEstimate(run);
  }
  bool converged = false;
  double lastD = 0, lastI4 = 0, lastI2 = 0, lastDt = run.dt;
  int32_t lastNTau = 1;
  for (int32_t round = 0; Error_K5Error == 0 && !converged && round < 11; ++round) {
    GoodInterval(run, run.tau);
    const int32_t nTau = std::max(1, int32_t(std::lround(run.tau / run.dt)));
    const int32_t nDelay = std::max(1, int32_t(1 + run.fd / run.dt));
    // The half period is four tau plus the delay. Tau 100 µs gives dt 25 µs, filter 2, nTau 4,
    // nDelay 3 and h 19, if Brio keeps that interval. Above 50 the half period is capped, and the
    // round ends after acquiring.
    int32_t h = 4 * nTau + nDelay;
    bool last = false;
    if (h > 50) {
      h = 50;
      last = true;
    }
    if (s.CSlowFit) h = 50;
    const SquareResult r = AcquireSquare(run.amplitude, h, run.cycles, run.dt, run.deadline, true);
    b.CSlowCycles = h;
    b.LastCSlowVHold = s.VHold;
    if (Error_K5Error != 0 || !r.usable || last) break;
    SumHalves(h, run.cycles);
    const double perPoint = PerPointScale(run.cycles);
    if (s.CSlowFit && !DoFit_K5CSlowFit(Sums, h, 4 * r.amplitude, run.dt, perPoint, nDelay))
      s.CSlowSubtractFit = false;
    if (s.CSlowSubtractFit && !DoSubtract_K5CSlowFit(Sums, h, 4 * r.amplitude, run.dt, perPoint, nDelay))
      s.CSlowSubtractFit = false;
    const double d = run.scale * DeltaIntegral(nDelay, nTau, run.dt, r.amplitude);
    const double i4 = run.scale * PlainIntegral(nDelay, 4 * nTau, run.dt, r.amplitude);
    const double i2 = run.scale * PlainIntegral(2 * nTau + nDelay, 2 * nTau, run.dt, r.amplitude);
    lastD = d, lastI4 = i4, lastI2 = i2, lastDt = run.dt, lastNTau = nTau;
    // Weighted sums of the three integrals give the corrections to C-slow and G-series.
    const double cEstimate = -0.469 * i2 + 1.235 * i4 - 0.392 * d;
    const double gEstimate = (-0.418 * i4 + 2.995 * d + 1.84 * i2) / (run.dt * nTau);
    // rc and rg compare each correction with the present value. A correction larger than the value
    // restarts from the initial estimate, and after more than three estimates the loop stops.
    const double rc = s.CSlow > 0 ? std::fabs(cEstimate / s.CSlow) : 1.0;
    const double rg = s.GSeries > 0 ? std::fabs(gEstimate / s.GSeries) : 1.0;
    if (rc <= 1 && rg <= 1)
      SetCSlowValues(run, cEstimate, gEstimate, false);
    else
      InitialCSlowEstimate(run);
    if (s.CSlowFit || run.estimates > 3) break;
    // Convergence needs both ratios below 2% in the first three rounds and below 10% after.
    const double tolerance = round < 3 ? 0.02 : 0.1;
    converged = rc < tolerance && rg < tolerance;
  }

  bool ok;
  // Fit mode always reports success after restoring the saved C-slow, G-series, range and temp
  // state.
  if (s.CSlowFit) {
    s.CSlowFit = false;
    s.CSlow = b.SavedCSlow;
    s.GSeries = b.SavedGSeries;
    SetCSlowRange_K5Panel(b.SavedCSlowRange);
    ResetTempState_K5Auto();
    ok = true;
  } else {
    if (converged) {
      // The membrane conductance comes from series and total conductance as Gs gT / (Gs - gT): Gs
      // 1e-7 and gT 0.9e-7 give 9e-7.
      const double gTotal = (-0.826 * lastI4 + 1.25 * lastD + 2.65 * lastI2) / (lastDt * lastNTau);
      if (s.GSeries != gTotal) s.GMembrane = s.GSeries * gTotal / (s.GSeries - gTotal);
    }
    // On an error or without keep, an unconverged run gets the saved values back and the setup is
    // restored. With keep, the save stays pending for the next call.
    if (Error_K5Error != 0 || !keep) {
      if (!converged) {
        s.CSlow = b.SavedCSlow;
        s.GSeries = b.SavedGSeries;
        SetCSlowRange_K5Panel(b.SavedCSlowRange);
      }
      ResetTempState_K5Auto();
    } else {
      b.TempStateSaved = true;
    }
    if (!converged) {
      if (Error_K5Error == 0) Error_K5Error = 19;
      s.CSlowAutoState = 2;
    } else {
      s.CSlowAutoState = 1;
    }
    ok = converged;
  }
  FlushCache_VornBoards();
  return ok;
}

namespace {

// One step of the table lookup: the 16-point response as conductance per
// point, the table's corrections for the present tau row, and the move.
struct LookupStep {
  int32_t section = 0;
  uint8_t filter = 1;
  int32_t cycles = 40;
  double deadline = 0;
};

bool SetAmpsAndTau(const LookupStep& step, bool adjustTau, bool& converging, bool& usable)
{
  K5State& s = State_K5Types;
  // row = round(2e6 tau) - 1, clamped to 0..15, so tau 3 µs gives row 5.
  const int32_t row = std::clamp(int32_t(std::lround(2e6 * s.CFastTau)) - 1, 0, 15);
  constexpr int32_t h = 16;
  int32_t section = step.section;
  float v[16];
  auto measure = [&](bool& usable) {
    // Each section starts with its sample interval, followed by 16x16 float matrices; 5 µs is used
    // when the interval is not positive.
    const float* values = CFastTable_K5Auto.Values + section * CFastSection_K5Auto;
    double dt = values[0] > 0 ? values[0] : 5e-6;
    const SquareResult r = AcquireSquare(0.01, h, step.cycles, dt, step.deadline, false);
    if (Error_K5Error != 0) return false;
    int16_t averages[401];
    AverageCycles_ADMeasure(h, step.cycles, Response, StimPoints, Sums, 400, averages, 400);
    const double u = 1.0 / AdcVoltsPerUnit();
    const double denominator = u * r.amplitude * s.CurrentGain * 2 * step.cycles;
    // v[i] is second half minus first half per point, divided by units per volt, amplitude,
    // current gain, 2 and the cycle count.
    for (int32_t i = 0; i < 16; ++i) v[i] = denominator != 0 ? float((Sums[16 + i] - Sums[i]) / denominator) : 0.0f;
    // Usable only when the peak stayed in range and the amplitude was not halved from 10 mV.
    usable = r.usable && r.amplitude >= 0.009;
    return true;
  };
  usable = false;
  if (!measure(usable)) return false;
  const double tau0 = s.CFastTau, c10 = s.CFast1, c20 = s.CFast2;
  converging = usable;
  // With filter 1, an unusable response is measured again with filter 2 and section 0; converging
  // then stays false.
  if (!usable && step.filter == 1) {
    SetFilter1_K5Panel(2);
    section = 0;
    if (!measure(usable)) return false;
  }
  const float* values = CFastTable_K5Auto.Values + section * CFastSection_K5Auto;
  auto dot = [&](int32_t matrix) {
    double sum = 0;
    // Matrix 0 gives the C-fast 1 correction, matrix 1 the C-fast 2 correction and matrix 2 the
    // tau step, from the row for the present tau.
    const float* coefficients = values + 1 + matrix * 256 + row * 16;
    for (int32_t i = 0; i < 16; ++i) sum += double(coefficients[i]) * double(v[i]);
    return sum;
  };
  const double c1 = dot(0), c2 = dot(1);
  if (adjustTau && usable) {
    // The tau ratio is clamped to ±2.5, so tau moves by at most 0.75 µs per round and never below
    // 1.5 µs.
    const double t = std::clamp(dot(2) / (std::fabs(s.CFast2) + 2e-13), -2.5, 2.5);
    SetCFastTau_K5Panel(std::max(s.CFastTau - 3e-7 * t, 1.5e-6));
  }
  double f1 = s.CFast1 - c1, f2 = s.CFast2 - c2;
  // A negative share is taken from the other: f1 -0.2 pF and f2 1 pF become 0 and 0.8 pF.
  if (f1 < 0) {
    f2 = std::max(f2 + f1, 0.0);
    f1 = 0;
  } else if (f2 < 0) {
    f1 = std::max(f1 + f2, 0.0);
    f2 = 0;
  }
  SetCFast1_K5Panel(f1);
  // Each DAC lands on its own step; C-fast 2 takes up what C-fast 1's
  // rounding left, so that the total the table asked for is met to half a
  // step instead of drifting by up to a whole one.
  SetCFast2_K5Panel(std::max(f2 + f1 - s.CFast1, 0.0));
  // Converging means the total moved by less than 0.1 pF and tau by less than 1 µs.
  if (converging)
    converging = std::fabs(s.CFast1 + s.CFast2 - c10 - c20) < 1e-13 && std::fabs(s.CFastTau - tau0) < 1e-6;
  // The filter goes back in case the fallback measurement switched it.
  if (s.Filter1 != step.filter) SetFilter1_K5Panel(step.filter);
  return true;
}

bool CFastByTable()
{
  ResetTempState_K5Auto();
  K5State& s = State_K5Types;
  LookupStep step;
  step.deadline = Now_SysClock() + TimeoutCFast_K5Base;
  Error_K5Error = 0;
  const uint8_t filter1 = s.Filter1, mux = s.MuxChannel, gain = s.Gain;
  const bool rsOn = s.RsOn, stimFilter = s.StimFilter;
  const double f2 = s.F2Frequency, rsFraction = s.RsFraction, c1 = s.CFast1, c2 = s.CFast2;
  SetRsOn_K5Panel(false);
  SetRsFraction_K5Panel(0);
  SetMux_K5Panel(14);
  SetStimFilter_K5Panel(false);
  SetGain_K5Panel(0);
  if (s.Filter1 != 1 && s.Filter1 != 2) SetFilter1_K5Panel(1);
  step.filter = s.Filter1;
  // Section 0 with filter 2; with filter 1, section 1 for current ranges 0 and 1 and section 2
  // above.
  step.section = s.Filter1 == 2 ? 0 : s.CurrentRange <= 1 ? 1 : 2;
  K5BoardState& b = BoardState_K5Base;
  int32_t rounds = 11, converged = 1;
  // The first lookup on this board gets 21 rounds with the count starting at 0; later lookups get
  // 11 rounds starting at 1, so two converging rounds suffice.
  if (!b.CFastLookupDone) {
    b.CFastLookupDone = true;
    rounds = 21;
    converged = 0;
  }
  bool converging = false, lastUsable = false;
  for (int32_t round = 0; round < rounds && Error_K5Error == 0 && converged <= 2; ++round) {
    if (!SetAmpsAndTau(step, true, converging, lastUsable)) break;
    if (converging) ++converged;
  }
  // A last pass corrects the amplitudes without moving tau.
  if (Error_K5Error == 0) SetAmpsAndTau(step, false, converging, lastUsable);
  const bool failed = Error_K5Error != 0;
  if (failed) {
    SetCFast1_K5Panel(c1);
    SetCFast2_K5Panel(c2);
  }
  SetFilter1_K5Panel(filter1);
  SetF2Frequency_K5Panel(f2);
  SetRsOn_K5Panel(rsOn);
  SetRsFraction_K5Panel(rsFraction);
  SetMux_K5Panel(mux);
  SetGain_K5Panel(gain);
  SetStimFilter_K5Panel(stimFilter);
  // Success needs no error, a usable last response and at least three converging counts.
  if (!failed && lastUsable && converged >= 3) {
    s.CFastComputedState = 1;
    return true;
  }
  if (Error_K5Error == 0) Error_K5Error = 19;
  s.CFastComputedState = 2;
  return false;
}

}  // namespace

bool CFast_K5Auto()
{
  const K5State& s = State_K5Types;
  // The table is used only when CFastHigh is off, ComputedCFast_K5Base is not set and the table
  // file is loaded.
  const bool ok = !s.CFastHigh && !ComputedCFast_K5Base && CFastFileLoaded_K5Init ? CFastByTable() : CFastComputed();
  FlushCache_VornBoards();
  return ok;
}
