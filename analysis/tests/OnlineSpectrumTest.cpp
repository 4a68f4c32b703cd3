/*
 * Checks the block spectra of OnlineSpectrum: how the block length follows the sample count, the
 * output count under capacity and null output, the log10 frequency axis, and that the log10
 * density over whole blocks obeys Parseval's relation with the block means left out. The test
 * signals are integer-valued sines with a small integer ripple, so they stay exact as float.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/OnlineSpectrum.h"

namespace {

// Whole-numbered samples, so that adding an offset stays exact in REAL.
std::vector<float> Sine(int32_t n, double cyclesPerSample, double offset = 0.0) {
  // The ripple (i * 7919) % 13 adds whole numbers 0..12, so the spectrum is not that of a pure
  // sine.
  std::vector<float> s(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i)
    s[size_t(i)] = float(offset + std::round(1000.0 * std::sin(2.0 * M_PI * cyclesPerSample * i)) + (i * 7919) % 13);
  return s;
}

TEST(OnlineSpectrum, BlockLengthFollowsTheSampleCount) {
  struct Case {
    int32_t n, block;
  };
  // The block is the largest power of two not above n, but at least 8 and at most 1024: 1000 gives
  // 512 and 3000 gives 1024.
  const Case cases[] = {{0, 8}, {15, 8}, {16, 16}, {31, 16}, {1000, 512}, {1023, 512}, {1024, 1024}, {3000, 1024}};
  for (const Case& c : cases) {
    EXPECT_EQ(GetInputPointsPerSpectrum_OnlineSpectrum(c.n), c.block) << c.n;
    EXPECT_EQ(GetOutputPointsPerSpectrum_OnlineSpectrum(c.n), c.block / 2) << c.n;
  }
}

TEST(OnlineSpectrum, FifteenSamplesGiveNoSpectrumAndSixteenGiveEightValues) {
  const std::vector<float> s = Sine(16, 0.25);
  double out[1024];
  // Fewer than 16 samples, or no output buffer, give no values.
  EXPECT_EQ(ComputeDensity_OnlineSpectrum(out, 1024, s.data(), 15, 1e-3), 0);
  EXPECT_EQ(ComputeFrequency_OnlineSpectrum(out, 1024, s.data(), 15, 1e-3), 0);
  EXPECT_EQ(ComputeDensity_OnlineSpectrum(nullptr, 1024, s.data(), 16, 1e-3), 0);
  EXPECT_EQ(ComputeFrequency_OnlineSpectrum(nullptr, 1024, s.data(), 16, 1e-3), 0);
  // Sixteen samples at 1 ms make one block of 16 and 8 values: bin 1 is 1/(16 ms) = 62.5 Hz and
  // bin 8 is 500 Hz, both given as log10.
  ASSERT_EQ(ComputeFrequency_OnlineSpectrum(out, 1024, s.data(), 16, 1e-3), 8);
  // Value k is the frequency of bin k + 1: 1/(16 ms) .. 8/(16 ms).
  EXPECT_NEAR(out[0], std::log10(62.5), 1e-12);
  EXPECT_NEAR(out[7], std::log10(500.0), 1e-12);
  EXPECT_EQ(ComputeDensity_OnlineSpectrum(out, 1024, s.data(), 16, 1e-3), 8);
}

TEST(OnlineSpectrum, CapacityBoundsTheOutput) {
  const std::vector<float> s = Sine(1024, 0.1);
  double out[600];
  // out[100] is a sentinel: a capacity of 100 must stop the writes at out[99], although a block of
  // 1024 has 512 values.
  out[100] = 42.0;
  EXPECT_EQ(ComputeDensity_OnlineSpectrum(out, 100, s.data(), 1024, 1e-4), 100);
  EXPECT_EQ(ComputeFrequency_OnlineSpectrum(out, 100, s.data(), 1024, 1e-4), 100);
  EXPECT_EQ(out[100], 42.0);
}

TEST(OnlineSpectrum, ParsevalOverWholeBlocksAndTheMeanIsLeftOut) {
  // 3000 samples: two blocks of 1024, the rest unused. Without bin 0, the
  // one-sided density (Nyquist doubled) integrates to the mean power of the
  // blocks less the squared block means, plus the Nyquist bin's power again.
  const double dt = 2e-4;
  // A sine with a period of 16 samples on an offset of 5000.
  const std::vector<float> s = Sine(3000, 0.0625, 5000.0);
  double density[512], shifted[512];
  ASSERT_EQ(ComputeDensity_OnlineSpectrum(density, 512, s.data(), 3000, dt), 512);
  std::vector<float> moved(s);
  // Shifting every sample by 1000 changes only the block means, which bin 0 would hold, so every
  // density must stay the same.
  for (float& v : moved) v += 1000.0f;
  ASSERT_EQ(ComputeDensity_OnlineSpectrum(shifted, 512, moved.data(), 3000, dt), 512);
  double integral = 0.0, peak = 0.0;
  for (int32_t k = 0; k < 512; ++k) peak = std::max(peak, std::pow(10.0, density[k]));
  for (int32_t k = 0; k < 512; ++k) {
    // Bins lie 1/(1024 dt) apart, so the sum of each density times that width is the integral.
    integral += std::pow(10.0, density[k]) / (1024 * dt);
    EXPECT_NEAR(std::pow(10.0, shifted[k]), std::pow(10.0, density[k]), 1e-9 * peak) << k;
  }
  double expected = 0.0;
  for (int32_t b = 0; b < 2; ++b) {
    double sum = 0.0, squares = 0.0, nyquist = 0.0;
    for (int32_t i = 0; i < 1024; ++i) {
      const double v = s[size_t(b * 1024 + i)];
      sum += v, squares += v * v, nyquist += (i % 2 == 0 ? v : -v);
    }
    // Per block, the mean square less the squared mean, plus the Nyquist power once more because
    // the doubling counts it twice; halving the sum then averages the two blocks.
    expected += squares / 1024 - (sum / 1024) * (sum / 1024) + (nyquist / 1024) * (nyquist / 1024);
  }
  EXPECT_NEAR(integral, expected / 2.0, 1e-9 * expected);
}

TEST(OnlineSpectrum, ZeroSamplesGiveMinusInfinity) {
  const std::vector<float> zero(64, 0.0f);
  double out[32];
  // All-zero samples have zero power, and its log10 is minus infinity in every bin.
  ASSERT_EQ(ComputeDensity_OnlineSpectrum(out, 32, zero.data(), 64, 1e-3), 32);
  for (double v : out) EXPECT_TRUE(std::isinf(v) && v < 0.0);
}

}  // namespace
