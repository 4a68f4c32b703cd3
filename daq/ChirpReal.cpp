/*
 * Measures a frequency response with a chirp. MakeChirp_ChirpReal builds a real test signal with
 * unit magnitude and quadratic phase in work[2n, 3n). AcquireAverage_ChirpReal plays it through
 * the DAC and averages the ADC's answer into work[0, n). TransformResponse_ChirpReal turns that
 * average into gains at work[0, n) and phases at work[n, 2n), so the three must share n and the
 * work buffer and run in that order. TransferFunctionRatio_ChirpReal divides one such response by
 * another, and the Find functions bisect a response for a phase or gain crossing, interpolate
 * between the two points around it, and convert the point index to hertz.
 */
#include "daq/ChirpReal.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "daq/ADMeasure.h"
#include "daq/Brio.h"
#include "daq/BrioBase.h"
#include "runtime/FFTReal.h"
#include "runtime/TermIO.h"
#include "runtime/BinSearch.h"

namespace {

// Averaged ADC values beyond ±32000 make AcquireAverage_ChirpReal return false, a margin inside
// the int16 range the samples are held in.
constexpr double ClipLimit = 32000.0;
// Board type compared with GetBoardType_Brio(); on that board the input filter's gain correction
// is applied squared.
constexpr int32_t Tavi44Kind = 3;

bool Fits(std::span<const float> a, size_t needed) { return a.size() >= needed; }

// The chirp's quadratic phase reaches 360 * n / 4 degrees at the highest
// point: whole turns are taken off at once, not one at a time.
double IntoBounds(double phase, double lowest)
{
  // NaN and infinities pass through unchanged; the floor below would only turn them into NaN.
  if (!std::isfinite(phase)) return phase;
  // E.g. phase 725 with lowest -180: floor(905/360) = 2, so 725 - 720 = 5. The two checks below
  // catch rounding that leaves the result just outside [lowest, lowest + 360).
  phase -= 360.0 * std::floor((phase - lowest) / 360.0);
  if (phase < lowest) phase += 360.0;
  if (phase >= lowest + 360.0) phase -= 360.0;
  return phase;
}

// The start index of both searches: the start frequency's point, or a
// quarter of the points when the start lies at or above a quarter of the
// sample rate; at least 1.
int32_t StartIndex(int32_t n, double startFrequency, double interval)
{
  // f is the start frequency in cycles per sample; e.g. n = 1024, interval 1e-5 s and 2000 Hz give
  // f = 0.02 and a start of trunc(20.48) = 20.
  const double f = startFrequency * interval;
  const int32_t start = f < 0.25 ? int32_t(std::trunc(n * f)) : n / 4;
  return std::max(start, 1);
}

// Trace output of a response laid out as gains at [0, n/2) and phases at [n, n + n/2), with the
// point index beside each value.
void WriteGainAndPhaseLists(int32_t n, std::span<const float> response)
{
  WriteLine_TermIO("Gain");
  for (int32_t i = 0; i < n / 2; ++i) {
    WriteInt_TermIO(i, 5);
    WriteEngineering_TermIO(response[size_t(i)], 12, 11);
    WriteLn_TermIO();
  }
  WriteLine_TermIO("Phase");
  for (int32_t i = 0; i < n / 2; ++i) {
    WriteInt_TermIO(i, 5);
    WriteRealFixed_TermIO(response[size_t(n + i)], 8, 2);
    WriteLn_TermIO();
  }
}

// The integer bisection over the frequency points 1 .. n/2 - 1 (the only
// ones the transform writes); outcome(x) is FALSE below the crossing and
// TRUE above it. x ends as the lower of the two points around the crossing.
template <typename Outcome>
bool Bisect(int32_t n, int32_t start, Outcome outcome, int32_t& x)
{
  // With n below 4 no point remains to search, and x falls back to 1 with a failed result.
  const int32_t last = n / 2 - 1;
  if (last < 1) {
    x = 1;
    return false;
  }
  x = std::clamp(start, 1, last);
  BinSearchState state{};
  Init_BinSearch(1, last, std::max(x / 2, 1), 1, state);
  // The guard caps the steps at 4n + 64 so a search that never reports Done still ends; it then
  // counts as failed.
  for (int32_t guard = 0; guard < 4 * n + 64 && !state.Done; ++guard) Next_BinSearch(x, outcome(x), state);
  // Clamped so the callers' reads at x, x + 1 and n + x stay within the written points, whatever
  // the search left.
  x = std::clamp(x, 1, last);
  return state.Done && !state.Failed;
}

}  // namespace

void MakeChirp_ChirpReal(int32_t n, std::span<float> work)
{
  // Needs n to be a power of two of at least 4 and 4n floats; otherwise it returns with work
  // untouched. The other quarters of work end as scratch.
  if (n < 4 || (n & (n - 1)) != 0 || !Fits(work, size_t(4) * size_t(n))) return;
  std::span<float> b1 = work.subspan(0, size_t(n)), b2 = work.subspan(size_t(n), size_t(n)),
                   b3 = work.subspan(size_t(2 * n), size_t(n)), b4 = work.subspan(size_t(3 * n), size_t(n));
  std::fill(work.begin(), work.begin() + 4 * n, 0.0f);
  b1[1] = 1.0f;
  Forward_FFTReal(n, b1, b2);
  int32_t j = 0;
  // Point k takes the value at index k² mod n, so its phase grows with k²; e.g. n = 8 reads
  // indices 1, 4, 1 for k = 1, 2, 3. Mirroring with the imaginary sign flipped makes b3/b4
  // conjugate-symmetric, so the reverse transform yields a real signal in b3.
  for (int32_t k = 1; k <= n / 2 - 1; ++k) {
    j += 2 * k - 1;  // k^2 from (k-1)^2
    while (j >= n) j -= n;
    b3[size_t(k)] = b1[size_t(j)];
    b3[size_t(n - k)] = b1[size_t(j)];
    b4[size_t(k)] = b2[size_t(j)];
    b4[size_t(n - k)] = -b2[size_t(j)];
  }
  // Point 0 stays zero, and the Nyquist point is given magnitude 1 with no imaginary part.
  b3[size_t(n / 2)] = 1.0f;
  b4[size_t(n / 2)] = 0.0f;
  Reverse_FFTReal(n, b3, b4);
  // TransformResponseExt_ChirpReal's factor sqrt(2)/(sqrt(n)·amplitude) is the matching scale on
  // the way back.
  const float scale = float(std::sqrt(0.5 / n));
  for (float& v : b3) v *= scale;
}

bool AcquireAverage_ChirpReal(int32_t dac, int32_t adc, double amplitude, double& interval, int32_t n,
                              int32_t repeats, int32_t averages, std::span<float> work,
                              std::span<int16_t> buffer, double& dacAmplitude)
{
  // Reads the chirp MakeChirp_ChirpReal left in work[2n, 3n), so that must run first with the same
  // n; the average lands in work[0, n) in ADC units.
  if (n < 4 || !Fits(work, size_t(4) * size_t(n))) return false;
  std::span<float> b1 = work.subspan(0, size_t(n)), b3 = work.subspan(size_t(2 * n), size_t(n)),
                   b4 = work.subspan(size_t(3 * n), size_t(n));
  std::fill(b1.begin(), b1.end(), 0.0f);
  double volts = amplitude;
  dacAmplitude = double(VoltsToDacUnits_Brio(dac, volts));
  // Nothing to average: a division by zero below, and no response at all.
  const int64_t total64 = int64_t(repeats + 1) * n;
  if (averages < 1 || repeats < 1 || total64 > int64_t(buffer.size())) return false;
  // total = (repeats + 1)·n, and period 0 is never summed below; e.g. repeats 3 and n 256 give
  // 1024 samples, of which the last 768 are averaged.
  const int32_t total = int32_t(total64);
  for (int32_t i = 0; i < n; ++i) b4[size_t(i)] = float(b3[size_t(i)] * dacAmplitude);
  const int32_t latency = GetAdcLatency_ADMeasure(interval);
  // A separate copy of the output samples is needed because StimAndSample_Brio overwrites buffer
  // with the input samples.
  std::vector<int16_t> stimulus(size_t(total), 0);
  const bool trace = TestWriteMode_ADMeasure >= 3;
  for (int32_t run = 0; run < averages; ++run) {
    for (int32_t i = 0; i < n; ++i) {
      // Rounded and saturated to the int16 range.
      const double v = std::clamp(std::nearbyint(double(b4[size_t(i)])), -32768.0, 32767.0);
      buffer[size_t(i)] = int16_t(v);
    }
    // Copies the first period into periods 1 .. repeats.
    for (int32_t k = 1; k <= repeats; ++k)
      std::copy(buffer.begin(), buffer.begin() + n, buffer.begin() + ptrdiff_t(k) * n);
    std::copy(buffer.begin(), buffer.begin() + total, stimulus.begin());
    if (trace && run == 0) {
      WriteLn_TermIO();
      WriteString_TermIO("AcquireAverage:  sample interval=");
      WriteEngineering_TermIO(interval, 12, 11);
      WriteLn_TermIO();
      WriteString_TermIO("  out: ");
      for (int32_t i = 0; i < n; ++i)
        WriteRealFixed_TermIO(volts == 0.0 ? 0.0 : double(stimulus[size_t(i)]) / dacAmplitude, 7, 3);
    }
    StimAndSample_Brio(dac, adc, interval, std::span<const int16_t>(stimulus.data(), size_t(total)),
                       buffer.subspan(0, size_t(total)), total);
    SetDacReal_Brio(dac, 0.0);
    // Aligns the capture with the stimulus by ADC latency L. L = 0 shifts the samples one place
    // later and keeps buffer[0]; L = 1 leaves them as they are. L ≥ 2 shifts them L − 1 places
    // earlier, leaving the last L − 1 samples stale.
    if (latency == 0) {
      for (int32_t k = total - 1; k >= 1; --k) buffer[size_t(k)] = buffer[size_t(k - 1)];
    } else if (latency >= 2) {
      const int32_t shift = latency - 1;
      for (int32_t k = 0; k + shift < total; ++k) buffer[size_t(k)] = buffer[size_t(k + shift)];
    }
    if (trace && run == 0) {
      WriteLn_TermIO();
      WriteString_TermIO("   in: ");
      for (int32_t i = 0; i < n; ++i)
        WriteRealFixed_TermIO(volts == 0.0 ? 0.0 : AdcUnitsToVolts_Brio(adc, buffer[size_t(i)]) / volts, 7, 3);
    }
    // Sums periods 1 .. repeats only; the lead-in period 0 is skipped.
    for (int32_t k = 1; k <= repeats; ++k)
      for (int32_t i = 0; i < n; ++i) b1[size_t(i)] += float(buffer[size_t(k * n + i)]);
  }
  // Each point received averages·repeats samples; e.g. 4 runs of 3 periods divide by 12.
  const float divisor = float(averages) * float(repeats);
  bool good = true;
  for (float& v : b1) {
    v /= divisor;
    // Every point is still divided; a mean beyond ±ClipLimit only turns the result false.
    if (v < -ClipLimit || v > ClipLimit) good = false;
  }
  return good;
}

void ConvertToPolar_ChirpReal(double x, double y, double& magnitude, double& phase)
{
  magnitude = std::sqrt(x * x + y * y);
  // On a zero magnitude the phase output keeps the caller's value, which
  // TransformResponseExt_ChirpReal relies on to carry the previous point's phase.
  if (magnitude == 0.0) return;
  double angle;
  // The angle is built in [0, 2π): first quadrant from atan, fourth from 2π + atan, second and
  // third from π + atan. Near the y axis the huge ratio y/x is avoided by using π/2 − x/y or 3π/2
  // − x/y, the first term of the arc tangent's expansion there.
  if (std::fabs(x) > 0.001 * std::fabs(y)) {
    if (x > 0.0 && y > 0.0)
      angle = std::atan(y / x);
    else if (x > 0.0)
      angle = 2.0 * M_PI + std::atan(y / x);
    else
      angle = M_PI + std::atan(y / x);
  } else if (y > 0.0) {
    angle = M_PI / 2.0 - x / y;
  } else {
    angle = 3.0 * M_PI / 2.0 - x / y;
  }
  // Shifted down by one turn into [−360, 0); e.g. x = y = 1 gives 45° and a phase of −315.
  phase = angle * 180.0 / M_PI - 360.0;
}

// Gain of a first-order low-pass with time constant tau at angular frequency omega: 1 at omega 0
// and 1/sqrt(2) at tau·omega = 1.
double TimeConstant_ChirpReal(double tau, double omega) { return 1.0 / std::sqrt(1.0 + (tau * omega) * (tau * omega)); }

void TransformResponseExt_ChirpReal(int32_t n, double amplitude, double lowestPhase, int32_t dac, int32_t adc,
                                    double interval, std::span<float> re, std::span<float> im,
                                    std::span<float> magnitudes, std::span<float> phases, int32_t divisor)
{
  // e = divisor/2, at least 1, narrows the analysed range to m = n/e points with steps e times
  // wider. TransformResponse_ChirpReal passes 2, so e = 1 and m = n.
  const int32_t e = std::max(divisor / 2, 1);
  if (n < 4 || (n & (n - 1)) != 0 || !Fits(re, size_t(n)) || !Fits(im, size_t(n)) || amplitude == 0.0 ||
      interval <= 0.0)
    return;
  // Normalises by the stimulus amplitude and the chirp's scale; im is zeroed because the input is
  // real.
  const double factor = std::sqrt(2.0) / (std::sqrt(double(n)) * amplitude);
  for (int32_t i = 0; i < n; ++i) {
    re[size_t(i)] = float(re[size_t(i)] * factor);
    im[size_t(i)] = 0.0f;
  }
  Forward_FFTReal(n, re, im);
  // The DAC-to-ADC phase figure is divided by e and enters the phase below as a term linear in w.
  const double delay = GetDacToAdcPhase_ADMeasure(int16_t(dac), int16_t(adc), interval) / e;
  const int32_t m = n / e;
  const double dw = 2.0 * M_PI / (m * interval);
  const double tauIn = InputFilterTau_ADMeasure, tauOut = OutputFilterTau_ADMeasure;
  const bool tavi44 = GetBoardType_Brio() == Tavi44Kind;
  // A zero magnitude at point 1 has no previous point: it keeps the phase of
  // a flat response, 0 degrees (brought into the bounds below).
  double r = 0.0, p = 0.0;
  for (int32_t k = 1; k <= m / 2 - 1; ++k) {
    // Stops early when an output span is shorter than the point range.
    if (size_t(k) >= magnitudes.size() || size_t(k) >= phases.size()) break;
    const double w = k * dw;
    ConvertToPolar_ChirpReal(re[size_t(k)], im[size_t(k)], r, p);
    double gIn = 1.0 / std::sqrt(1.0 + (tauIn * w) * (tauIn * w));
    if (tavi44) gIn *= gIn;
    // Without a filter its lag is 0: no arc tangent for it.
    const double lagIn = tauIn != 0.0 ? (180.0 / M_PI) * std::atan(tauIn * w) : 0.0;
    const double lagOut = tauOut != 0.0 ? (180.0 / M_PI) * std::atan(tauOut * w) : 0.0;
    // Removes the chirp's own phase 360·k²/m, adds 180·k/n and both filter lags, and subtracts
    // w·delay converted to degrees.
    const double phase = p + 360.0 * double(k) * k / m + 180.0 * double(k) / n - (180.0 / M_PI) * w * delay +
                         lagIn + lagOut;
    const double x = M_PI * k / n;
    // Divides out sin(x)/x with x = πk/n and the input filter's gain, and multiplies by the
    // inverse output filter gain; e.g. k = n/4 gives x = π/4 and a correction of about 1.11.
    const double magnitude = r / std::sqrt(double(e)) * x / std::sin(x) / gIn * std::sqrt(1.0 + (tauOut * w) * (tauOut * w));
    magnitudes[size_t(k)] = float(magnitude);
    phases[size_t(k)] = float(IntoBounds(phase, lowestPhase));
  }
}

void TransformResponse_ChirpReal(int32_t n, double amplitude, double lowestPhase, int32_t dac, int32_t adc,
                                 double interval, std::span<float> work)
{
  // work[0, n) holds the averaged samples and work[n, 2n) serves as the imaginary part. Both are
  // overwritten with gains and phases at points 1 .. n/2 − 1.
  if (n < 4 || !Fits(work, size_t(2) * size_t(n))) return;
  std::span<float> b1 = work.subspan(0, size_t(n)), b2 = work.subspan(size_t(n), size_t(n));
  // In place: the spectrum's real and imaginary parts are read at point k
  // before its magnitude and phase are written there.
  TransformResponseExt_ChirpReal(n, amplitude, lowestPhase, dac, adc, interval, b1, b2, b1, b2, 2);
}

void TransferFunctionRatioExt_ChirpReal(int32_t n, std::span<float> magnitudes1, std::span<float> phases1,
                                        std::span<const float> magnitudes2, std::span<const float> phases2,
                                        double lowestPhase)
{
  // Only the points the transform writes: point 0 and n/2 hold no response,
  // and a division by them is meaningless (or by zero).
  for (int32_t i = 1; i <= n / 2 - 1; ++i) {
    const size_t k = size_t(i);
    if (k >= magnitudes1.size() || k >= phases1.size() || k >= magnitudes2.size() || k >= phases2.size()) break;
    // A zero divisor gives gain 0 instead of a division by zero; the phases subtract because
    // dividing complex gains subtracts their angles.
    magnitudes1[k] = magnitudes2[k] == 0.0f ? 0.0f : magnitudes1[k] / magnitudes2[k];
    phases1[k] = float(IntoBounds(double(phases1[k]) - phases2[k], lowestPhase));
  }
}

void TransferFunctionRatio_ChirpReal(int32_t n, std::span<float> work1, std::span<const float> work2,
                                     double lowestPhase)
{
  // Both buffers hold gains at [0, n) and phases at [n, 2n); work1 receives the ratio.
  if (n < 4 || !Fits(work1, size_t(2) * size_t(n)) || work2.size() < size_t(2) * size_t(n)) return;
  TransferFunctionRatioExt_ChirpReal(n, work1.subspan(0, size_t(n)), work1.subspan(size_t(n), size_t(n)),
                                     work2.subspan(0, size_t(n)), work2.subspan(size_t(n), size_t(n)), lowestPhase);
}

bool FindCornerFrequencyAndQ_ChirpReal(double interval, int32_t n, std::span<const float> response,
                                       double seekPhase, double startFrequency, double& cornerFrequency,
                                       double& q)
{
  // Both outputs are zeroed first, so an early return leaves 0 in each.
  cornerFrequency = 0.0;
  q = 0.0;
  if (n < 8 || response.size() < size_t(2) * size_t(n) || interval <= 0.0) return false;
  const double s = seekPhase;
  const bool trace = TestWriteMode_ADMeasure >= 3;
  if (trace) {
    WriteLn_TermIO();
    WriteLine_TermIO("FindCornerFrequencyAndQ");
    WriteString_TermIO("SeekPhase, MinDegrees, MaxDegrees: ");
    WriteEngineering_TermIO(s, 12, 11);
    WriteEngineering_TermIO(s - 180.0, 12, 11);
    WriteEngineering_TermIO(s + 180.0, 12, 11);
    WriteLn_TermIO();
    WriteGainAndPhaseLists(n, response);
  }
  // Wraps each phase into [s − 180, s + 180) so that whole turns don't upset the comparison with
  // s.
  auto phaseAt = [&](int32_t x) {
    double p = response[size_t(n + x)];
    while (p < s - 180.0) p += 360.0;
    while (p >= s + 180.0) p -= 360.0;
    return p;
  };
  double lastTested = 0.0;
  int32_t x = 1;
  const bool found = Bisect(n, StartIndex(n, startFrequency, interval), [&](int32_t at) {
    lastTested = phaseAt(at);
    // TRUE once the phase has fallen below s, so the search assumes the phase falls through s as
    // frequency rises.
    return s > lastTested;
  }, x);
  if (!found && TestWriteMode_ADMeasure != 0) {
    WriteLn_TermIO();
    WriteString_TermIO("FindCornerFrequencyAndQ: seeking=");
    WriteRealFixed_TermIO(s, 8, 2);
    WriteString_TermIO(", found=");
    WriteRealFixed_TermIO(lastTested, 8, 2);
    WriteLn_TermIO();
  }
  const int32_t last = n / 2 - 1;
  double g = response[size_t(x)];
  const double p0 = response[size_t(n + x)];
  double fx = x;
  // Linear interpolation between points x and x + 1 on the raw phases. The fraction t is used only
  // if it lies strictly between them, and the gain is interpolated with the same t.
  if (x + 1 <= last) {
    const double g1x = response[size_t(x + 1)];
    const double p1 = response[size_t(n + x + 1)];
    if (std::fabs(p1 - p0) > 0.01) {
      const double t = (s - p0) / (p1 - p0);
      if (t > 0.0 && t < 1.0) {
        fx += t;
        g = t * g1x + (1.0 - t) * g;
      }
    }
  }
  const double g1 = response[1];
  // Point k is at k/(n·interval) hertz; e.g. n = 1024, interval 1e-5 s and fx = 10.5 give about
  // 1025.4 Hz.
  cornerFrequency = fx / (n * interval);
  // Q is the gain at the crossing relative to the gain at point 1; a point-1 gain near zero gives
  // Q = 0.
  q = std::fabs(g1) > 1e-6 * g ? g / g1 : 0.0;
  if (trace) {
    WriteString_TermIO("index=");
    WriteInt_TermIO(x, 5);
    WriteString_TermIO(", max.index=");
    WriteInt_TermIO(n / 2, 5);
    WriteLn_TermIO();
    WriteString_TermIO("seeking=");
    WriteRealFixed_TermIO(s, 8, 2);
    WriteString_TermIO(", found=");
    WriteRealFixed_TermIO(p0, 8, 2);
    WriteString_TermIO(", Gain: ");
    WriteEngineering_TermIO(g, 12, 11);
    WriteLn_TermIO();
    WriteString_TermIO("Frequency: ");
    WriteEngineering_TermIO(cornerFrequency, 12, 11);
    WriteString_TermIO(", Q: ");
    WriteEngineering_TermIO(q, 12, 11);
    WriteLn_TermIO();
  }
  // The frequency and Q are set from the last x even when the search failed.
  return found;
}

bool FindFrequency_ChirpReal(double gainRatio, double interval, int32_t n, std::span<const float> response,
                             double startFrequency, double& frequency)
{
  frequency = 0.0;
  if (n < 8 || response.size() < size_t(2) * size_t(n) || interval <= 0.0) return false;
  const bool trace = TestWriteMode_ADMeasure >= 3;
  if (trace) {
    WriteLn_TermIO();
    WriteLine_TermIO("FindFrequency");
    WriteString_TermIO("StartHz: ");
    WriteEngineering_TermIO(startFrequency, 12, 11);
    WriteLn_TermIO();
    WriteGainAndPhaseLists(n, response);
  }
  const double g1 = response[1];
  // The target is a fraction of the gain at point 1, the lowest point written; e.g. gainRatio
  // 0.707 and g1 2.0 give 1.414.
  const double target = gainRatio * g1;
  int32_t x = 1;
  // TRUE once the gain has dropped under the target, so the gain is assumed to fall as frequency
  // rises.
  const bool found =
      Bisect(n, StartIndex(n, startFrequency, interval), [&](int32_t at) { return target > response[size_t(at)]; }, x);
  const int32_t last = n / 2 - 1;
  const double g = response[size_t(x)];
  double fx = x;
  if (x + 1 <= last && g1 != 0.0) {
    const double g2 = response[size_t(x + 1)];
    // Interpolates only when the step between the two points exceeds 1% of g1; e.g. g 1.5, g2 1.3
    // and target 1.414 give t = 0.43.
    if (std::fabs((g2 - g) / g1) > 0.01) {
      const double t = (target - g) / (g2 - g);
      if (t > 0.0 && t < 1.0) fx += t;
    }
  }
  // Same index-to-hertz rule as the corner search, and set even when the search failed.
  frequency = fx / (n * interval);
  if (trace) {
    WriteString_TermIO("index=");
    WriteInt_TermIO(x, 5);
    WriteString_TermIO(", max.index=");
    WriteInt_TermIO(n / 2, 5);
    WriteLn_TermIO();
    WriteString_TermIO("Gain:");
    WriteEngineering_TermIO(g, 12, 11);
    WriteString_TermIO(", Frequency: ");
    WriteEngineering_TermIO(frequency, 12, 11);
    WriteLn_TermIO();
  }
  return found;
}

bool FindMinus3db_ChirpReal(double interval, int32_t n, std::span<const float> response, double startFrequency,
                            double& frequency)
{
  // The ratio as the instruments have always been calibrated with: 0.707,
  // not 1/sqrt(2).
  return FindFrequency_ChirpReal(0.707, interval, n, response, startFrequency, frequency);
}
