/*
 * Builds the C-fast compensation table for three set-ups, two in the medium and one in the high
 * current range. For each set-up the noise is checked against the limits in Nominal_K5MakeAuto;
 * then for each C-fast time constant the current response to a square-wave step is measured
 * together with its changes when C-fast 1, C-fast 2 and tau are nudged, and dual functions that
 * pick out each change are stored. AutoSample_K5MakeAuto plays the stimulus and halves it until
 * the response stays within 6 V; the shared Stim, Samples and Interval carry data from it to
 * GetFunction. InitModule_K5MakeAuto must run first to set the noise limits.
 */
#include "ampcalibration/K5MakeAuto.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "ampcalibration/K5TestGraphics.h"
#include "ampcalibration/TestBase.h"
#include "ampcalibration/TestIO.h"
#include "appenv/Mouse.h"
#include "daq/ADMeasure.h"
#include "daq/BrioBase.h"
#include "daq/VornBoards.h"
#include "patchclamp/K5AD.h"
#include "patchclamp/K5Auto.h"
#include "patchclamp/K5Panel.h"
#include "patchclamp/K5Set.h"
#include "patchclamp/K5Types.h"

// Per table index: [0] the last measured noise, [1] the lower and [2] the upper limit, in amperes
// (printed times 1e12).
double Nominal_K5MakeAuto[3][3] = {};

namespace {

// Samples per half period; a record of 42 periods holds (40 + 2) * 2 * 16 = 1344 points.
constexpr int32_t Half = 16;
constexpr int32_t Cycles = 40;
constexpr int32_t RecordPoints = (Cycles + 2) * 2 * Half;
using Function = float[16];

K5State& S() { return State_K5Types; }

void Text(const char* s) { WriteString_TestIO(ConstStringRef(s, int32_t(std::char_traits<char>::length(s)))); }

// Falls back to 3200 units per volt when the multiplexer ADC is out of range or has no positive
// factor.
double AdcUnitsPerVolt()
{
  const int32_t adc = S().MuxAdc;
  const double u = adc >= 0 && adc < AdcChannels_BrioBase ? AdcUnitsPerVolt_BrioBase[adc] : 0.0;
  return u > 0.0 ? u : 3200.0;
}

std::vector<int16_t> Stim(RecordPoints), Samples(RecordPoints);
// The sample interval of the set-up being measured.
double Interval = 5e-6;

// The holding potential in stimulus DAC units, added to a wave without
// running over the DAC's range.
int16_t Shifted(int32_t value, int32_t shift) { return int16_t(std::clamp(value + shift, -32768, 32767)); }

}  // namespace

// The square wave of the step amplitude around the holding potential,
// halved until the response stays within 6 V; TRUE when the last one did.
bool AutoSample_K5MakeAuto(double& amplitude)
{
  K5State& s = S();
  const int32_t channel = s.StimDac;
  // The same fallback of 3200 units per volt for the stimulus DAC.
  const double upv = channel >= 0 && channel < DacChannels_BrioBase && DacUnitsPerVolt_BrioBase[channel] > 0.0
                         ? DacUnitsPerVolt_BrioBase[channel]
                         : 3200.0;
  // Stimulus volts to DAC units.
  const double units = s.StimDacScale * upv;
  double dac = amplitude * units;
  // The holding potential in DAC units with the stimulus offset, clamped before it is added to
  // each point.
  const double hold = s.VHold * units + s.StimDacOffset;
  const int32_t shift = int32_t(std::clamp(hold, -65536.0, 65536.0));
  const bool show = Pausing_TestBase && DataPlotting_TestBase;
  bool good = false;
  double used = dac;
  for (;;) {
    used = dac;
    MakeSquareWave_ADMeasure(int32_t(dac), Half, Cycles, Stim.data(), RecordPoints - 1);
    for (int16_t& v : Stim) v = Shifted(v, shift);
    double interval = Interval;
    StimAndSample_K5AD(s.StimDac, s.MuxAdc, interval, Stim, Samples, RecordPoints, false, true);
    double peak = 0.0;
    // The peak is taken over samples 33 to 80 in volts.
    for (int32_t i = 33; i < 33 + 48 && i < RecordPoints; ++i)
      peak = std::max(peak, std::fabs(double(Samples[size_t(i)])) / AdcUnitsPerVolt());
    good = peak <= 6.0;
    if (show) {
      PlotData_K5TestGraphics(DataPlot_K5TestGraphics, std::span<const int16_t>(Samples.data(), 80), -32768, 32767);
      WriteRealFixed_TestIO(units != 0.0 ? dac / units : 0.0, 9, 4);
      WriteRealFixed_TestIO(peak, 8, 4);
    }
    // Halved before the test, so used keeps the amplitude actually played.
    dac /= 2.0;
    // Also stops once the halved amplitude truncates to zero, e.g. 1.5 units halve to 0.75 and the
    // loop ends with the last response still too large.
    if (good || std::trunc(dac) == 0.0) break;
  }
  if (show) Text(good ? " ok." : " not ok.");
  // The played amplitude back in stimulus volts, e.g. 160 units at 3200 units per volt give 0.05
  // V.
  amplitude = units != 0.0 ? used / units : amplitude;
  SetVHold_K5Panel(s.VHold);
  return good;
}

namespace {

// The change of the current from the first to the second half period per
// volt of step, for 16 samples.
bool GetFunction(double dt, double& amplitude, float* out)
{
  // AutoSample_K5MakeAuto reads the sample interval from Interval.
  Interval = dt;
  const bool good = AutoSample_K5MakeAuto(amplitude);
  int32_t sums[2 * Half];
  int16_t averages[2 * Half];
  AverageCycles_ADMeasure(Half, Cycles, Samples.data(), RecordPoints - 1, sums, 2 * Half - 1, averages, 2 * Half - 1);
  // Scales the summed half-period difference to one cycle, one volt of step and the current gain.
  const double denominator = AdcUnitsPerVolt() * amplitude * S().CurrentGain * 2 * Cycles;
  for (int32_t k = 0; k < 16; ++k) out[k] = denominator != 0.0 ? float((sums[k + 16] - sums[k]) / denominator) : 0.0f;
  return good;
}

// Measures the base response, then f1 and f2 as its change per C-fast 1 and C-fast 2 nudge divided
// by the nudge and the frequency, f3 as the change between tau minus and plus 0.5 µs divided by
// twice C-fast 2 and the frequency, and f0 from f2. Gain, multiplexer and holding potential are
// restored on both exits.
bool MakeCFastFcns(double dt, double frequency, Function (&f)[4])
{
  K5State& s = S();
  const K5State copy = s;
  SetRsOn_K5Panel(false);
  SetRsFraction_K5Panel(0.0);
  SetMux_K5Panel(14);
  SetGain_K5Panel(0);
  SetVHold_K5Panel(-0.02);
  // The high range gets half the step and a fifth of the capacitance nudge.
  const bool high = s.CurrentRange == 2;
  double amplitude = high ? 0.05 : 0.1;
  const double dc = high ? 0.2e-12 : 1e-12;
  Function base{};
  bool good = GetFunction(dt, amplitude, base);
  if (!good) {
    SetGain_K5Panel(copy.Gain);
    SetMux_K5Panel(copy.MuxChannel);
    SetVHold_K5Panel(copy.VHold);
    return false;
  }
  // After the first saturated measurement the later ones are skipped and their functions keep what
  // they held.
  auto respond = [&](float* out) {
    if (good) good = GetFunction(dt, amplitude, out);
  };
  const double c1 = s.CFast1, c2 = s.CFast2, tau = s.CFastTau;
  SetCFast1_K5Panel(c1 + dc);
  respond(f[1]);
  for (int32_t k = 0; k < 16; ++k) f[1][k] = float((f[1][k] - base[k]) / (dc * frequency));
  SetCFast1_K5Panel(c1);
  SetCFast2_K5Panel(c2 + dc);
  respond(f[2]);
  for (int32_t k = 0; k < 16; ++k) f[2][k] = float((f[2][k] - base[k]) / (dc * frequency));
  // This pair is measured with C-fast 2 still raised; the lower one becomes the reference for f3.
  SetCFastTau_K5Panel(tau - 0.5e-6);
  respond(base);
  SetCFastTau_K5Panel(tau + 0.5e-6);
  respond(f[3]);
  const double twice = 2.0 * s.CFast2 * frequency;
  for (int32_t k = 0; k < 16; ++k) f[3][k] = twice != 0.0 ? float((f[3][k] - base[k]) / twice) : 0.0f;
  SetCFastTau_K5Panel(tau);
  SetCFast2_K5Panel(c2);
  respond(base);
  // f0: the trapezoid integral of f2.
  const double factor = dt * frequency;
  double sum = 0.0;
  f[0][0] = 0.0f;
  for (int32_t k = 1; k < 16; ++k) {
    sum += 0.5 * (f[2][k - 1] + f[2][k]);
    f[0][k] = float(factor * sum);
  }
  SetGain_K5Panel(copy.Gain);
  SetMux_K5Panel(copy.MuxChannel);
  SetVHold_K5Panel(copy.VHold);
  return good;
}

}  // namespace

// In-place Gauss-Jordan inversion of an n by n row-major matrix with full pivoting, n at most 4.
// Returns the determinant, or 0 when a zero pivot was met; e.g. n = 1 and m = {2} returns 2 and
// leaves m = {0.5}.
double InvertMat_K5MakeAuto(double* m, int32_t n)
{
  int32_t rowSwap[4], colSwap[4];
  double det = 1.0;
  bool singular = false;
  auto at = [&](int32_t r, int32_t c) -> double& { return m[r * n + c]; };
  for (int32_t k = 0; k < n; ++k) {
    int32_t pr = k, pc = k;
    double best = -1.0;
    for (int32_t r = k; r < n; ++r)
      for (int32_t c = k; c < n; ++c)
        if (std::fabs(at(r, c)) > best) best = std::fabs(at(r, c)), pr = r, pc = c;
    rowSwap[k] = pr;
    colSwap[k] = pc;
    if (pr != k) {
      for (int32_t c = 0; c < n; ++c) std::swap(at(k, c), at(pr, c));
      // Each row or column swap flips the determinant's sign.
      det = -det;
    }
    if (pc != k) {
      for (int32_t r = 0; r < n; ++r) std::swap(at(r, k), at(r, pc));
      det = -det;
    }
    const double pivot = at(k, k);
    // A zero pivot is reported and its column skipped, and the determinant returned becomes 0.
    if (pivot == 0.0) {
      WriteLn_TestIO();
      Text(" Inversion impossible ");
      WriteLn_TestIO();
      WriteLn_TestIO();
      singular = true;
      continue;
    }
    det *= pivot;
    // Setting the pivot to 1 before dividing leaves 1/pivot there, so the inverse's column forms
    // in place; the same holds for the zeroed entries below.
    at(k, k) = 1.0;
    for (int32_t c = 0; c < n; ++c) at(k, c) /= pivot;
    for (int32_t r = 0; r < n; ++r) {
      if (r == k) continue;
      const double factor = at(r, k);
      at(r, k) = 0.0;
      for (int32_t c = 0; c < n; ++c) at(r, c) -= factor * at(k, c);
    }
  }
  // The swaps undone in reverse order (rows of the matrix were columns of
  // its inverse and the other way round).
  for (int32_t k = n - 1; k >= 0; --k) {
    if (colSwap[k] != k)
      for (int32_t c = 0; c < n; ++c) std::swap(at(k, c), at(colSwap[k], c));
    if (rowSwap[k] != k)
      for (int32_t r = 0; r < n; ++r) std::swap(at(r, k), at(r, rowSwap[k]));
  }
  return singular ? 0.0 : det;
}

namespace {

// e_r[k] := (1 / frequency) sum_j M[r][j] f_j[k], M the inverse of the
// scalar products of the first n functions.
double DualFunction(const Function (&f)[4], int32_t n, int32_t r, double frequency, float* out)
{
  double m[16] = {};
  for (int32_t a = 0; a < n; ++a)
    for (int32_t b = 0; b < n; ++b) {
      double dot = 0.0;
      for (int32_t k = 0; k < 16; ++k) dot += double(f[a][k]) * double(f[b][k]);
      m[a * n + b] = dot;
    }
  const double det = InvertMat_K5MakeAuto(m, n);
  for (int32_t k = 0; k < 16; ++k) {
    double sum = 0.0;
    for (int32_t j = 0; j < n; ++j) sum += m[r * n + j] * f[j][k];
    out[k] = float(sum / frequency);
  }
  return det;
}

}  // namespace

// Returns 0, or the code of the last fault met: 1 noise too low, 2 noise too high, 3 saturation; a
// later fault overwrites an earlier code. The panel state is restored at the end.
int32_t MakeCFastTable_K5MakeAuto(bool verbose)
{
  K5State& s = S();
  const K5State saved = s;
  SetWaitCursor_Mouse();
  GetDefaultState_K5Panel();
  LoadTheState_K5Panel();
  InitHardware_K5Set();
  SetStimFilter_K5Panel(false);
  SetMux_K5Panel(14);
  SetCFast1_K5Panel(0.5e-12);
  SetCFast2_K5Panel(0.4e-12);
  SetCFastTau_K5Panel(1.5e-6);
  SetF2Frequency_K5Panel(25000.0);
  SetF2Response_K5Panel(1);
  struct Setup {
    const char* text;
    int32_t range, filter, gain;
    double dt, frequency;
  };
  static const Setup setups[3] = {{"  med range, 10 kHz", 1, 2, 3, 15e-6, 10000.0},
                                  {"  med range, 30 kHz", 1, 1, 2, 5e-6, 30000.0},
                                  {"  high range, 30 kHz", 2, 1, 0, 5e-6, 30000.0}};
  int32_t code = 0;
  for (int32_t index = 0; index < 3; ++index) {
    const Setup& u = setups[index];
    // Each section holds dt at [0], then three blocks of 256 floats, 16 samples for each of 16
    // time constants.
    float* entry = CFastTable_K5Auto.Values + index * CFastSection_K5Auto;
    if (verbose) {
      WriteLn_TestIO();
      WriteLn_TestIO();
      Text("Table index:");
      WriteInt_TestIO(index, 2);
    }
    // The high range gets its gain before the range switch, the medium ranges after it.
    SetRange_K5Panel(1);
    if (index == 2) {
      SetGain_K5Panel(u.gain);
      SetRange_K5Panel(u.range);
    } else {
      SetRange_K5Panel(u.range);
      SetGain_K5Panel(u.gain);
    }
    SetFilter1_K5Panel(u.filter);
    entry[0] = float(u.dt);
    if (verbose) Text(u.text);
    // One second for the set-up to settle before the noise is measured.
    Wait_VornBoards(1.0);
    const double noise = MeasureNoise_K5Auto();
    Nominal_K5MakeAuto[index][0] = noise;
    if (noise < Nominal_K5MakeAuto[index][1]) {
      WriteLn_TestIO();
      Text("  noise");
      WriteRealFixed_TestIO(noise * 1e12, 10, 2);
      Text(" ### suspiciously low! ### should be >");
      WriteRealFixed_TestIO(Nominal_K5MakeAuto[index][1] * 1e12, 10, 2);
      code = 1;
    } else if (noise > Nominal_K5MakeAuto[index][2]) {
      WriteLn_TestIO();
      Text("  noise");
      WriteRealFixed_TestIO(noise * 1e12, 10, 2);
      Text("  ### is high! ### should be <");
      WriteRealFixed_TestIO(Nominal_K5MakeAuto[index][2] * 1e12, 10, 2);
      code = 2;
    } else if (verbose) {
      Text("  noise");
      WriteRealFixed_TestIO(noise * 1e12, 10, 2);
    }
    // Time constants 1.5 µs to 8 µs in steps of 0.5 µs.
    for (int32_t t = 2; t < 16; ++t) {
      SetCFastTau_K5Panel(0.5e-6 * (t + 1));
      Function f[4] = {};
      const bool good = MakeCFastFcns(u.dt, u.frequency, f);
      float* rows[3] = {entry + 1 + t * 16, entry + 1 + 256 + t * 16, entry + 1 + 512 + t * 16};
      // Blocks one and two pick out C-fast 1 and C-fast 2 among the first three functions; block
      // three picks out tau among all four.
      const double det = DualFunction(f, 3, 1, u.frequency, rows[0]);
      DualFunction(f, 3, 2, u.frequency, rows[1]);
      if (verbose) {
        WriteLn_TestIO();
        Text("  Tau");
        WriteRealFixed_TestIO(0.5 * (t + 1), 6, 1);
        Text("  determinant ");
        WriteEngineering_TestIO(det, 10, 2);
      }
      if (!good) {
        Text("   ### saturation ### ");
        code = 3;
      }
      DualFunction(f, 4, 3, u.frequency, rows[2]);
    }
    // The rows for 0.5 µs and 1 µs are not measured; they are copies of the 1.5 µs row.
    for (int32_t block = 0; block < 3; ++block)
      for (int32_t t = 0; t < 2; ++t)
        std::copy_n(entry + 1 + block * 256 + 2 * 16, 16, entry + 1 + block * 256 + t * 16);
  }
  s = saved;
  LoadTheState_K5Panel();
  SetArrowCursor_Mouse();
  return code;
}

void InitModule_K5MakeAuto()
{
  // The lower limit is a ninth of the upper, e.g. 4.5e-12 gives 0.5e-12.
  const double maxima[3] = {4.5e-12, 6e-12, 2.4e-12};
  for (int32_t i = 0; i < 3; ++i) {
    Nominal_K5MakeAuto[i][0] = 0.0;
    Nominal_K5MakeAuto[i][1] = maxima[i] / 9.0;
    Nominal_K5MakeAuto[i][2] = maxima[i];
  }
}
