/*
 * Measures DA-to-AD paths and single AD inputs on the interface. For a path measurement, a
 * square-wave stimulus is built into the shared stimulus array and played out while the input is
 * sampled into the shared data array. The periods are then summed and averaged, and gain and
 * time-constant fits read the result. Other routines give mean and RMS, a within-block and
 * between-block noise variance, and quick means of one or two inputs. It also supplies the
 * per-interface timing corrections and the DA-to-AD phase built from them. The module-wide arrays
 * and LastPoints_ADMeasure carry each run's data to the later analysis and to
 * DataArrayInfo_ADMeasure, so each measurement overwrites what the one before it left.
 */
#include "daq/ADMeasure.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "daq/Brio.h"
#include "daq/BrioBase.h"
#include "runtime/TermIO.h"

uint8_t TestWriteMode_ADMeasure = 0;
double DacToAdcDelay_ADMeasure = 0.0;
double InputFilterTau_ADMeasure = 0.0;
double OutputFilterTau_ADMeasure = 0.0;
double SampleCorrection_ADMeasure = 0.0;
// Points the last measurement put into DataArray_ADMeasure; DataArrayInfo_ADMeasure reports at
// most that many.
int32_t LastPoints_ADMeasure = 0;
int16_t StimArray_ADMeasure[ArrayHigh_ADMeasure + 1];
int16_t DataArray_ADMeasure[ArrayHigh_ADMeasure + 1];
int32_t SumArray_ADMeasure[ArrayHigh_ADMeasure + 1];
int16_t AvgArray_ADMeasure[ArrayHigh_ADMeasure + 1];

namespace {

// The square wave has 100-sample periods. Its 1200 points hold a half-period lead-in, 11 periods
// and a half-period tail. The 10 averaged periods start at sample 100 on a step up, so the first
// half of the averaged period is the high level.
constexpr int32_t SquareHalfPeriod = 50;
constexpr int32_t SquareCycles = 10;
constexpr int32_t SquarePoints = 1200;
// The peak estimate uses 40 of each half period's 50 samples, leaving 5 at each edge.
constexpr int32_t PeakWindow = 40;
// Noise variance: 10 runs of 512 samples, each cut into 8 blocks of 64.
constexpr int32_t VariancePoints = 512;
constexpr int32_t VarianceBlock = 64;
constexpr int32_t VarianceRuns = 10;
// Quick means average 50 samples taken 20 µs apart, 1 ms in all.
constexpr int32_t QuickPoints = 50;
constexpr double QuickInterval = 20e-6;

// Appends up to n points of value while the count stays below the limit;
// FALSE when the block had to be cut.
bool AppendBlock(int16_t* templ, int32_t limit, int32_t& count, int32_t value, int32_t n)
{
  for (int32_t i = 0; i < n; ++i) {
    if (count >= limit) return false;
    templ[count++] = int16_t(value);
  }
  return true;
}

// The 1200-point square wave of the quantised amplitude through the path,
// its periods averaged; the quantised amplitude in volts, 0 when the
// amplitude cannot be put out at all.
double AcquireSquareWave(int32_t dac, int32_t adc, double amplitude, double interval)
{
  LastPoints_ADMeasure = SquarePoints;
  double volts = amplitude;
  const int32_t units = VoltsToDacUnits_Brio(dac, volts);
  MakeSquareWave_ADMeasure(units, SquareHalfPeriod, SquareCycles, StimArray_ADMeasure, ArrayHigh_ADMeasure);
  StimArray_ADMeasure[SquarePoints] = 0;
  StimAndSample_Brio(dac, adc, interval, std::span<const int16_t>(StimArray_ADMeasure, SquarePoints),
                     std::span<int16_t>(DataArray_ADMeasure, SquarePoints), SquarePoints);
  // The sums of the 10 periods go to SumArray_ADMeasure and their averages to AvgArray_ADMeasure.
  // The time-constant fit reads the sums and the gain reads the averages.
  AverageCycles_ADMeasure(SquareHalfPeriod, SquareCycles, DataArray_ADMeasure, ArrayHigh_ADMeasure,
                          SumArray_ADMeasure, ArrayHigh_ADMeasure, AvgArray_ADMeasure, ArrayHigh_ADMeasure);
  // Zero DA units yield 0, which Gain_ADMeasure and TimeConstant_ADMeasure turn into their failure
  // results.
  return units == 0 ? 0.0 : volts;
}

// One acquisition without stimulation of the listed inputs; FALSE when the
// interface is not ready or the run fails.
bool QuickSample(std::span<const uint16_t> channels, int16_t (*buffers)[QuickPoints])
{
  const uint8_t state = Status_Brio();
  // No run is started while the interface is closed or already acquiring.
  if (state == Closed_Brio || state == Acquiring_Brio) return false;
  // Only the first channels.size() of the two buffer pointers are passed, so at most two channels
  // can be listed.
  int16_t* adcBuffers[2] = {buffers[0], buffers[1]};
  double interval = QuickInterval;
  return PolyStimAndSample_Brio(0, int32_t(channels.size()), 0, QuickPoints, 0, {}, channels, interval, {},
                                std::span<int16_t* const>(adcBuffers, channels.size()));
}

// The fit's result line at test level 3 and above.
void WriteTauLine(double tau, double amplitude, double base)
{
  WriteString_TermIO("Tau:");
  WriteEngineering_TermIO(tau, 8, 7);
  WriteString_TermIO(",  Amp:");
  WriteEngineering_TermIO(amplitude, 8, 7);
  WriteString_TermIO(",  Base:");
  WriteEngineering_TermIO(base, 8, 7);
  WriteLn_TermIO();
}

// Plain average of n samples. An n of zero divides by zero and gives a NaN result.
double Mean(const int16_t* samples, int32_t n)
{
  double sum = 0.0;
  for (int32_t i = 0; i < n; ++i) sum += samples[i];
  return sum / n;
}

}  // namespace

// Resets the corrections, the point count and the test level to zero; the arrays keep their
// contents.
void InitModule_ADMeasure()
{
  DacToAdcDelay_ADMeasure = 0.0;
  InputFilterTau_ADMeasure = 0.0;
  OutputFilterTau_ADMeasure = 0.0;
  SampleCorrection_ADMeasure = 0.0;
  LastPoints_ADMeasure = 0;
  TestWriteMode_ADMeasure = 0;
}

// Copies the row for the interface kind into the four outputs; a kind past the table leaves all
// four at zero. Every row's correction of -1 makes GetDacToAdcPhase_ADMeasure subtract one sample
// interval.
void GetCorrections_ADMeasure(uint8_t kind, double& delay, double& inputFilterTau, double& outputFilterTau,
                              double& sampleCorrection)
{
  struct Row {
    double delay, inputTau, outputTau, correction;
  };
  static constexpr Row rows[] = {
      {-1.1e-6, 0.0, 0.45e-6, -1.0},      // Brio-2
      {-1.5e-6, 1.1e-6, 0.45e-6, -1.0},   // Brio-3
      {3.2e-6, 1.1e-6, 0.45e-6, -1.0},    // Tavi 900
      {-4.65e-6, 0.15e-6, 0.4e-6, -1.0},  // Tavi 4+4
  };
  delay = inputFilterTau = outputFilterTau = sampleCorrection = 0.0;
  if (kind >= std::size(rows)) return;
  delay = rows[kind].delay;
  inputFilterTau = rows[kind].inputTau;
  outputFilterTau = rows[kind].outputTau;
  sampleCorrection = rows[kind].correction;
}

// The AD latency is zero samples at every interval, so the offsets that the fit and
// MeanAndRms_ADMeasure add from it are zero.
int32_t GetAdcLatency_ADMeasure(double /*interval*/) { return 0; }

// The phase in seconds is the fixed interface delay, plus the DA offset less the AD offset, plus
// the sample correction times the interval. With a correction of -1 and 10 µs sampling, the last
// term takes 10 µs off.
double GetDacToAdcPhase_ADMeasure(int16_t dac, int16_t adc, double interval)
{
  const uint16_t dacList[1] = {uint16_t(dac)};
  const uint16_t adcList[1] = {uint16_t(adc)};
  double dacOffset[1] = {0.0};
  double adcOffset[1] = {0.0};
  double slotInterval = interval;
  GetOffsets_Brio(0, 1, 1, dacList, adcList, slotInterval, dacOffset, adcOffset);
  return DacToAdcDelay_ADMeasure + (dacOffset[0] - adcOffset[0]) + interval * SampleCorrection_ADMeasure;
}

// The wave starts with a half period at half the amplitude, then one period of -amplitude and
// +amplitude halves. It copies that period up to cycles more times while it fits, and ends with a
// half period at minus half the amplitude. With halfPeriod 50, 10 cycles and a highest index of
// 1201, indices 0–1199 are filled: lead-in, 11 periods, tail.
void MakeSquareWave_ADMeasure(int32_t amplitude, int32_t halfPeriod, int32_t cycles, int16_t* templ,
                              int32_t templateHigh)
{
  if (templ == nullptr || templateHigh <= 0 || halfPeriod <= 0) return;
  const int32_t limit = templateHigh;
  const int32_t h = halfPeriod;
  int32_t count = 0;
  int32_t lastComplete = -1;  // index of the last element of the last complete block
  int32_t copies = 0;
  auto block = [&](int32_t value, int32_t n) {
    if (!AppendBlock(templ, limit, count, value, n)) return false;
    lastComplete = count - 1;
    return true;
  };
  // The later blocks only run if the earlier ones fitted whole; a cut block still leaves its
  // partial points and count.
  bool whole = block(amplitude / 2, h) && block(-amplitude, h) && block(amplitude, h);
  if (whole) {
    // The first full period begins after the lead-in, at index h, and each copy repeats it from
    // there.
    const int32_t periodStart = h;
    for (int32_t k = 0; k < cycles && count + 2 * h <= limit; ++k) {
      for (int32_t j = 0; j < 2 * h; ++j) templ[count + j] = templ[periodStart + j];
      count += 2 * h;
      lastComplete = count - 1;
      ++copies;
    }
    block(-(amplitude / 2), h);
  }
  // The output starts at zero. When at least one copy was made, the last point of the last whole
  // block is zeroed too, which is index 1199 in the example above.
  templ[0] = 0;
  if (copies > 0 && lastComplete >= 0) templ[lastComplete] = 0;
}

// Zeroes the template, writes one sine period starting at halfPeriod (a negative half, then a
// positive half), and repeats it until cycles + 1 periods are in place or the next one would not
// fit.
void MakeSineWave_ADMeasure(int32_t amplitude, int32_t halfPeriod, int32_t cycles, int16_t* templ,
                            int32_t templateHigh)
{
  if (templ == nullptr || templateHigh <= 0) return;
  const int32_t limit = templateHigh;
  for (int32_t i = 0; i < limit; ++i) templ[i] = 0;
  const int32_t h = halfPeriod;
  if (h <= 0 || 2 * h > limit) return;
  // A period that reaches beyond the template is not built beyond it.
  auto put = [&](int32_t index, int32_t value) {
    if (index < limit) templ[index] = int16_t(value);
  };
  // Only the first quarter is computed. Each value is mirrored within its half and copied with the
  // opposite sign to the other half. With h = 50, k runs 1..25 and fills 51..99 negative and
  // 101..149 positive; indices 50 and 100 stay 0 where the sine crosses zero.
  for (int32_t k = 1; k <= h / 2; ++k) {
    const int32_t s = int32_t(std::trunc(amplitude * std::sin(k * M_PI / h)));
    put(h + k, -s);
    put(h + (h - k), -s);
    put(h + h + k, s);
    put(h + 2 * h - k, s);
  }
  int32_t count = h;
  int32_t copies = 0;
  // The first pass only counts the period already built at index h; later passes copy it behind
  // the last one.
  for (int32_t k = 0; k <= cycles && count + 2 * h <= limit; ++k) {
    if (count != h)
      for (int32_t j = 0; j < 2 * h; ++j) templ[count + j] = templ[h + j];
    count += 2 * h;
    ++copies;
  }
  if (copies > 0) templ[count - 1] = 0;
}

// Sums cycles periods of 2·halfPeriod samples, starting with the second period of data so the
// first is left out, then divides by cycles with integer truncation. Only n = min(period, sumsHigh
// + 1, averagesHigh + 1) indices are formed, and a period running past dataHigh adds only its
// samples within it.
void AverageCycles_ADMeasure(int32_t halfPeriod, int32_t cycles, const int16_t* data, int32_t dataHigh,
                             int32_t* sums, int32_t sumsHigh, int16_t* averages, int32_t averagesHigh)
{
  const int32_t period = 2 * halfPeriod;
  if (period <= 0) return;
  const int32_t n = std::min({period, sumsHigh + 1, averagesHigh + 1});
  for (int32_t j = 0; j < n; ++j) sums[j] = 0;
  for (int32_t k = 1; k <= cycles; ++k) {
    const int32_t start = period + (k - 1) * period;
    for (int32_t j = 0; j < n && start + j <= dataHigh; ++j) sums[j] += data[start + j];
  }
  for (int32_t j = 0; j < n; ++j) {
    // Zero cycles marks every average with 32767, and cycles of magnitude 32768 or more give 0.
    // Otherwise the sum is divided by cycles: a sum of 995 over 10 cycles averages 99.
    if (cycles == 0)
      averages[j] = 32767;
    else if (cycles >= 32768 || cycles <= -32768)
      averages[j] = 0;
    else
      averages[j] = int16_t(sums[j] / cycles);
  }
}

// Returns half the difference between the means of a centred window in each half period, or 0 when
// the window does not fit. With halfPeriod 50 and window 40, s = 5, so indices 5–44 and 55–94 are
// used; levels of +800 and -800 give 800.
double PeakAmplitude_ADMeasure(const int16_t* averaged, int32_t averagedHigh, int32_t halfPeriod, int32_t window)
{
  if (window <= 0 || window > halfPeriod) return 0.0;
  const int32_t s = (halfPeriod - window + 1) / 2;
  if (halfPeriod + s + window - 1 > averagedHigh) return 0.0;
  double first = 0.0, second = 0.0;
  for (int32_t i = 0; i < window; ++i) {
    first += averaged[s + i];
    second += averaged[halfPeriod + s + i];
  }
  return (first - second) / window / 2.0;
}

// Fits an exponential through three points s0, i and 2i − s0, spaced delta apart. Here i is the
// first index past s0 where the sums reach halfway between their value at s0 and at the first half
// period's end. Each point is the difference between a sum and the sum half a period later.
bool GetTauFromSquareWave_ADMeasure(int32_t startIndex, int32_t halfPeriod, int32_t cycles, double interval,
                                    bool exponential, const int32_t* sums, int32_t sumsHigh, double& tau,
                                    double& amplitude, double& base)
{
  (void)interval;
  const int32_t L = GetAdcLatency_ADMeasure(interval);
  const int32_t h = halfPeriod;
  const int32_t s0 = startIndex + L;
  amplitude = 0.0;
  base = 0.0;
  // tau starts at its failure value: 1e6 samples for the exponential fit, 0 otherwise.
  tau = exponential ? 1e6 : 0.0;
  // Every index below reaches at most one half period past 2i - s0 < h + L.
  if (h <= 0 || s0 < 0 || L + 2 * h - 1 > sumsHigh || s0 >= L + h) return false;
  const int64_t y1 = sums[s0];
  const int64_t y3 = sums[L + h - 1];
  const int64_t mid = (y1 + y3) / 2;
  const bool rising = y1 <= y3;
  int32_t i = s0;
  // The search stays in the first half of the first half period: below 25 for h = 50 and L = 0.
  while (i < (L + h) / 2) {
    if (rising ? sums[i] >= mid : sums[i] <= mid) break;
    ++i;
  }
  const int32_t delta = i - s0;
  auto d = [&](int32_t k) { return double(int64_t(sums[k]) - int64_t(sums[k + h])); };
  const int32_t third = 2 * i - s0;
  // Every difference compares a point with the one half a period later, and
  // both must lie in the averaged period (its last index is L + 2h - 1): the
  // sums beyond it belong to no period at all.
  if (third < 0 || third + h > std::min(sumsHigh, L + 2 * h - 1)) return false;
  const double D1 = d(s0), D2 = d(i), D3 = d(third);
  // First estimate of the base. It is left in place when a later check fails and overwritten only
  // on success.
  base = double(int64_t(D1 - D3) / 4);
  const bool trace = TestWriteMode_ADMeasure >= 3;
  if (trace) {
    WriteLn_TermIO();
    WriteLine_TermIO("GetTauFromSquareWave");
    WriteString_TermIO("  start: ");
    WriteInt_TermIO(s0, 0);
    if (rising)
      WriteString_TermIO(", up: ");
    else
      WriteString_TermIO(", down: ");
    WriteInt_TermIO(i, 0);
    WriteString_TermIO(" -> ");
    for (int32_t k = 0; k < 10 && k <= sumsHigh; ++k) WriteInt_TermIO(sums[k], 8);
    WriteLn_TermIO();
    WriteString_TermIO("   y1:");
    WriteInt_TermIO(int32_t(y1), 8);
    WriteString_TermIO(",  y2:");
    WriteInt_TermIO(int32_t(mid), 8);
    WriteString_TermIO(",  y3:");
    WriteInt_TermIO(int32_t(y3), 8);
    WriteString_TermIO(",  y1:");
    WriteInt_TermIO(int32_t(D1), 8);
    WriteString_TermIO(",  y2:");
    WriteInt_TermIO(int32_t(D2), 8);
    WriteString_TermIO(",  y3:");
    WriteInt_TermIO(int32_t(D3), 8);
    WriteLn_TermIO();
  }
  // Equal second and third differences leave no ratio to take.
  if (D2 == D3) {
    tau = exponential ? 1e6 : 0.0;
    return false;
  }
  // For D = C + A·e^(−t/τ) sampled delta apart, r = e^(delta/τ), so tau = delta / ln r. With D1 =
  // 900, D2 = 500, D3 = 300 and delta 10, r = 2 and tau ≈ 14.4 samples.
  const double r = (D1 - D2) / (D2 - D3);
  if (exponential) {
    // Ratios at or below 1.01, and NaN, count as no measurable decay.
    if (!(r > 1.01)) {
      tau = 1e6;
      return false;
    }
    tau = delta / std::log(r);
  } else {
    const double q = std::fabs(D3 - D2) / std::fabs(D3 - D1);
    if (!(q >= 0.01)) {
      tau = 0.0;
      return false;
    }
    tau = -delta / std::log(q);
  }
  // A is the exponential's coefficient at s0; in the example above it is 400 · 2 / 1 = 800.
  const double A = (D1 - D2) * r / (r - 1.0);
  if (cycles == 0) return false;
  // Dividing by cycles turns the sums into one period's values; amplitude takes a quarter of the
  // coefficient, so 800 over 10 cycles gives 20.
  amplitude = A * 0.25 / cycles;
  // With a nonzero startIndex, the exponential amplitude is carried back from s0 to index 0 by
  // e^(startIndex/τ).
  if (exponential && startIndex != 0) amplitude *= std::exp(startIndex / tau);
  // D1 − A is the constant the differences settle to: 900 − 800 = 100 gives a base of 5 over 10
  // cycles.
  base = (D1 - A) * 0.5 / cycles;
  if (trace) {
    WriteString_TermIO("amp1:");
    WriteEngineering_TermIO(A * 0.25 / cycles, 8, 7);
    WriteString_TermIO(", ratio:");
    WriteEngineering_TermIO(r, 8, 7);
    WriteLn_TermIO();
    WriteTauLine(tau, amplitude, base);
  }
  return true;
}

double Gain_ADMeasure(int32_t dac, int32_t adc, double amplitude, double interval)
{
  if (amplitude == 0.0) return 1e-10;
  const double volts = AcquireSquareWave(dac, adc, amplitude, interval);
  if (volts == 0.0) return 1e-10;
  const double peak = PeakAmplitude_ADMeasure(AvgArray_ADMeasure, ArrayHigh_ADMeasure, SquareHalfPeriod, PeakWindow);
  return AdcRealUnitsToVolts_Brio(adc, peak) / volts;
}

// Plays the square wave and fits the period sums. tau is converted from samples to seconds by the
// interval, and amplitude and base from AD units to volts relative to the stimulus volts. Returns
// true only when the fit succeeded and the stimulus was not zero, but the outputs are filled
// either way.
bool TimeConstant_ADMeasure(int32_t dac, int32_t adc, double amplitude, double interval, int32_t startIndex,
                            bool exponential, double& tau, double& amp, double& base)
{
  // A zero request reports a tau of 1 µs with no amplitude or base.
  if (amplitude == 0.0) {
    tau = 1e-6;
    amp = 0.0;
    base = 0.0;
    return false;
  }
  const double volts = AcquireSquareWave(dac, adc, amplitude, interval);
  double tauSamples = 0.0, ampUnits = 0.0, baseUnits = 0.0;
  const bool ok = GetTauFromSquareWave_ADMeasure(startIndex, SquareHalfPeriod, SquareCycles, interval, exponential,
                                                 SumArray_ADMeasure, ArrayHigh_ADMeasure, tauSamples, ampUnits,
                                                 baseUnits);
  tau = interval * tauSamples;
  amp = volts == 0.0 ? 0.0 : AdcRealUnitsToVolts_Brio(adc, ampUnits) / volts;
  base = volts == 0.0 ? 0.0 : AdcRealUnitsToVolts_Brio(adc, baseUnits) / volts;
  if (TestWriteMode_ADMeasure >= 3) {
    WriteTauLine(tau, amp, base);
  }
  return ok && volts != 0.0;
}

void ComputeMeanAndRms_ADMeasure(int32_t adc, int16_t* samples, int32_t count, double& mean, double& rms)
{
  mean = 0.0;
  rms = 0.0;
  if (samples == nullptr || count <= 0) return;
  const double m = Mean(samples, count);
  mean = AdcRealUnitsToVolts_Brio(adc, m);
  // The deviations are taken in 32 bits: a level near one end of the range
  // less a mean near the other does not fit 16 bits, and a wrapped deviation
  // would turn a large swing into a small one. The samples keep the deviation
  // as far as 16 bits hold it.
  const int32_t whole = int32_t(std::trunc(m));
  // The sum of squares is divided by count − 1. For example, samples 10, 11 and 13 give whole =
  // 11, deviations −1, 0 and 2, and an RMS of √(5/2) ≈ 1.58 units.
  double squares = 0.0;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t deviation = int32_t(samples[i]) - whole;
    samples[i] = int16_t(std::clamp(deviation, -32768, 32767));
    squares += double(deviation) * deviation;
  }
  // One sample has no spread to speak of.
  if (count > 1) rms = AdcRealUnitsToVolts_Brio(adc, std::sqrt(squares / (count - 1)));
}

// Samples up to 1202 points into DataArray_ADMeasure and passes all but the first 1 + latency of
// them on, so the array is left holding deviations. Fewer than two points give zeros.
void MeanAndRms_ADMeasure(int32_t adc, double interval, int32_t points, double& mean, double& rms)
{
  mean = 0.0;
  rms = 0.0;
  if (points <= 1) return;
  const int32_t n = std::min(points, ArrayHigh_ADMeasure + 1);
  LastPoints_ADMeasure = n;
  Sample_Brio(adc, interval, std::span<int16_t>(DataArray_ADMeasure, size_t(n)), n);
  const int32_t first = 1 + GetAdcLatency_ADMeasure(interval);
  ComputeMeanAndRms_ADMeasure(adc, DataArray_ADMeasure + first, n - first, mean, rms);
}

// withinBlock is the pooled variance of the samples about their block's integer mean, and
// blockMeans is the variance of the 8 block means about their average. The divisors are degrees of
// freedom: 10 × 8 × 63 = 5040 and 10 × 7 = 70.
void Variance_ADMeasure(int32_t adc, double interval, double& withinBlock, double& blockMeans)
{
  LastPoints_ADMeasure = VariancePoints;
  double within = 0.0, between = 0.0;
  for (int32_t run = 1; run <= VarianceRuns; ++run) {
    Sample_Brio(adc, interval, std::span<int16_t>(DataArray_ADMeasure, VariancePoints), VariancePoints);
    if (TestWriteMode_ADMeasure >= 3 && run <= 3) {
      WriteString_TermIO("Variance-");
      WriteInt_TermIO(run, 0);
      WriteString_TermIO(":");
      for (int32_t i = 0; i < 16; ++i) WriteInt_TermIO(DataArray_ADMeasure[i], 7);
      WriteLn_TermIO();
    }
    int32_t means[VariancePoints / VarianceBlock];
    for (int32_t b = 0; b < VariancePoints / VarianceBlock; ++b) {
      int16_t* block = DataArray_ADMeasure + b * VarianceBlock;
      int32_t sum = 0;
      for (int32_t i = 0; i < VarianceBlock; ++i) sum += block[i];
      // Block means are truncated integers, and the samples are replaced in place by their
      // deviations from them.
      means[b] = sum / VarianceBlock;
      for (int32_t i = 0; i < VarianceBlock; ++i) {
        block[i] = int16_t(block[i] - means[b]);
        within += double(block[i]) * block[i];
      }
    }
    double average = 0.0;
    for (int32_t m : means) average += m;
    average /= std::size(means);
    for (int32_t m : means) between += (m - average) * (m - average);
  }
  withinBlock = within / 5040.0;
  blockMeans = between / 70.0;
}

// Mean of one input in volts from a quick 50-point run; 0 for an invalid channel or a failed run.
double SampleMean_ADMeasure(int32_t adc)
{
  int16_t buffers[2][QuickPoints];
  const uint16_t channels[1] = {uint16_t(adc)};
  if (adc < 0 || adc >= AdcChannels_BrioBase || !QuickSample(channels, buffers)) return 0.0;
  return Mean(buffers[0], QuickPoints) / AdcUnitsPerVolt_BrioBase[adc];
}

// Two inputs are sampled in one run, each into its own buffer. Both means stay 0 when either
// channel is invalid or the run fails.
void Sample2Means_ADMeasure(int32_t adc1, int32_t adc2, double& mean1, double& mean2)
{
  mean1 = 0.0;
  mean2 = 0.0;
  int16_t buffers[2][QuickPoints];
  const uint16_t channels[2] = {uint16_t(adc1), uint16_t(adc2)};
  if (adc1 < 0 || adc1 >= AdcChannels_BrioBase || adc2 < 0 || adc2 >= AdcChannels_BrioBase ||
      !QuickSample(channels, buffers))
    return;
  mean1 = Mean(buffers[0], QuickPoints) / AdcUnitsPerVolt_BrioBase[adc1];
  mean2 = Mean(buffers[1], QuickPoints) / AdcUnitsPerVolt_BrioBase[adc2];
}

// At test level 2 only, prints the point count and the extremes of the last run's data. A new
// maximum above 32766 is flagged as overflow and a new minimum below −32767 as underflow.
void DataArrayInfo_ADMeasure(ConstStringRef label)
{
  if (TestWriteMode_ADMeasure != 2) return;
  const int32_t count = std::min(LastPoints_ADMeasure, ArrayHigh_ADMeasure + 1);
  WriteString_TermIO("         DataArrayInfo - ");
  WriteString_TermIO(label);
  WriteString_TermIO(":  points= ");
  WriteInt_TermIO(LastPoints_ADMeasure, 5);
  if (count > 0) {
    int32_t maximum = DataArray_ADMeasure[0], minimum = DataArray_ADMeasure[0];
    bool overflow = false, underflow = false;
    for (int32_t i = 1; i < count; ++i) {
      const int32_t v = DataArray_ADMeasure[i];
      if (v > maximum) {
        maximum = v;
        if (v > 32766) overflow = true;
      } else if (v < minimum) {
        minimum = v;
        if (v < -32767) underflow = true;
      }
    }
    WriteString_TermIO(",  max= ");
    WriteInt_TermIO(maximum, 6);
    WriteString_TermIO(",  min= ");
    WriteInt_TermIO(minimum, 6);
    if (overflow) WriteString_TermIO(" overflow ");
    if (underflow) WriteString_TermIO(" underflow ");
  }
  WriteLn_TermIO();
}
