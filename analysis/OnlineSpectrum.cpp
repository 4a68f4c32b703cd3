/*
 * Computes the two axes of a power spectral density for a log-log plot. The frequency axis comes
 * only from the block length N and the sample interval. The density splits the samples into
 * consecutive whole blocks of N and transforms each block. It sums each bin's one-sided power into
 * a file-level accumulator, then divides by the block count. Every call shares the static work
 * arrays, so a density reflects only the most recent accumulation, and samples after the last
 * whole block are never used.
 */
#include "analysis/OnlineSpectrum.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "runtime/FFTLongReal.h"
#include "runtime/VectorReal.h"

namespace {

// Fixed work arrays: a spectrum never allocates.
double RealPart[MaxPoints_OnlineSpectrum];
// Zeroed again for each block before the transform, because the transform works in place on both
// arrays.
double ImmaginaryPart[MaxPoints_OnlineSpectrum];
double AccumulatedSpectrum[MaxPoints_OnlineSpectrum];

// Converts the float block into RealPart with an all-zero imaginary part, transforms it, and adds
// the scaled power of bins 1..N/2 into AccumulatedSpectrum[0..N/2-1]. With dt = 1e-4 and N = 1024,
// s = sqrt(1e-4/1024) ≈ 3.125e-4.
void AccumulateOneBlock(double dt, const float* samples, int32_t n) {
  ShortToLong_VectorReal(samples, RealPart, n);
  for (int32_t k = 0; k < n; ++k) ImmaginaryPart[k] = 0.0;
  Forward_FFTLongReal(n, std::span<double>(RealPart), std::span<double>(ImmaginaryPart));
  // s = (1/N) / sqrt(1/(N dt)) = sqrt(dt/N); bin 0 (the mean) is left out and
  // the last bin, N/2, is doubled like the others.
  const double s = std::sqrt(dt / double(n));
  const int32_t half = n / 2;
  for (int32_t k = 0; k < half; ++k) {
    const double im = s * ImmaginaryPart[k + 1];
    const double re = s * RealPart[k + 1];
    AccumulatedSpectrum[k] += 2.0 * im * im + 2.0 * re * re;
  }
}

// Resets the accumulator, then consumes whole blocks from the start. For n = 2500: N = 1024, two
// blocks are summed and the last 452 samples are dropped. A null vector or n below 16 (N stays 8)
// gives no spectrum.
bool Accumulate(const float* samples, int32_t n, double dt, int32_t& blockLength, int32_t& blocks) {
  blockLength = GetInputPointsPerSpectrum_OnlineSpectrum(n);
  blocks = 0;
  if (samples == nullptr || blockLength < 16) return false;
  for (double& v : AccumulatedSpectrum) v = 0.0;
  for (int32_t start = 0; n - start >= blockLength; start += blockLength) {
    AccumulateOneBlock(dt, samples + start, blockLength);
    ++blocks;
  }
  return blocks > 0;
}

}  // namespace

int32_t GetInputPointsPerSpectrum_OnlineSpectrum(int32_t n) {
  // For n = 100 the doubling goes 8, 16, 32, 64 and stops because 128 > 100, giving 64. Every n of
  // 1024 or more gives 1024.
  if (n > MaxPoints_OnlineSpectrum - 1) return MaxPoints_OnlineSpectrum;
  int32_t points = 8;
  while (2 * points <= n) points *= 2;
  return points;
}

int32_t GetOutputPointsPerSpectrum_OnlineSpectrum(int32_t n) { return GetInputPointsPerSpectrum_OnlineSpectrum(n) / 2; }

int32_t ComputeFrequency_OnlineSpectrum(double* out, int32_t capacity, const float* samples, int32_t n, double dt) {
  (void)samples;
  const int32_t blockLength = GetInputPointsPerSpectrum_OnlineSpectrum(n);
  if (out == nullptr || blockLength < 16 || n < blockLength) return 0;
  const int32_t count = std::min(blockLength / 2, capacity);
  // With N = 1024 and dt = 1e-4, k = 0 gives 1/0.1024 ≈ 9.77 Hz, stored as about 0.99.
  for (int32_t k = 0; k < count; ++k) out[k] = std::log10(double(k + 1) / (double(blockLength) * dt));
  return count < 0 ? 0 : count;
}

int32_t ComputeDensity_OnlineSpectrum(double* out, int32_t capacity, const float* samples, int32_t n, double dt) {
  int32_t blockLength = 0, blocks = 0;
  if (out == nullptr || !Accumulate(samples, n, dt, blockLength, blocks)) return 0;
  const int32_t count = std::min(blockLength / 2, capacity);
  // The sum is divided by the block count to average it. A bin with zero power gives log10(0),
  // which the standard library returns as minus infinity.
  for (int32_t k = 0; k < count; ++k) out[k] = std::log10(AccumulatedSpectrum[k] / double(blocks));
  return count < 0 ? 0 : count;
}
