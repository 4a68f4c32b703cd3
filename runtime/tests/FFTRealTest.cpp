#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "runtime/FFTReal.h"
#include "runtime/tests/FFTRealBefore.h"

namespace {

const double kPi = 3.141592653589793;

// Bin k of the unscaled DFT with exponent sign s, summed in LONGREAL.
std::complex<double> Bin(const std::vector<float>& re, const std::vector<float>& im, int k,
                         double s) {
  const std::size_t n = re.size();
  std::complex<double> sum = 0;
  for (std::size_t j = 0; j < n; ++j) {
    const double angle = s * 2.0 * kPi * double((j * std::size_t(k)) % n) / double(n);
    sum += std::complex<double>(re[j], im[j]) * std::polar(1.0, angle);
  }
  return sum;
}

void RandomSignal(int n, std::vector<float>& re, std::vector<float>& im, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  re.resize(n);
  im.resize(n);
  for (int j = 0; j < n; ++j) {
    re[j] = d(rng);
    im[j] = d(rng);
  }
}

TEST(FFTReal, CosineOfEightGivesFourInBinsOneAndSeven) {
  std::vector<float> re(8), im(8, 0.0f);
  for (int j = 0; j < 8; ++j) re[j] = float(std::cos(2.0 * kPi * j / 8));
  Forward_FFTReal(8, re, im);
  for (int k = 0; k < 8; ++k) {
    const double expected = (k == 1 || k == 7) ? 4.0 : 0.0;
    EXPECT_NEAR(re[k], expected, 1e-6) << "bin " << k;
    EXPECT_NEAR(im[k], 0.0, 1e-6) << "bin " << k;
  }
}

TEST(FFTReal, ImpulseGivesFlatSpectrum) {
  std::vector<float> re(8, 0.0f), im(8, 0.0f);
  re[0] = 1.0f;
  Forward_FFTReal(8, re, im);
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(re[k], 1.0f);
    EXPECT_EQ(im[k], 0.0f);
  }
}

// The exponent sign: exp(+2 pi i j/n) is bin 1 forward (sign -1 cancels it)
// and bin n-1 in reverse.
TEST(FFTReal, SignOfExponent) {
  const int n = 16;
  std::vector<float> re(n), im(n);
  for (int j = 0; j < n; ++j) {
    re[j] = float(std::cos(2.0 * kPi * j / n));
    im[j] = float(std::sin(2.0 * kPi * j / n));
  }
  std::vector<float> re2 = re, im2 = im;
  Forward_FFTReal(n, re, im);
  Reverse_FFTReal(n, re2, im2);
  for (int k = 0; k < n; ++k) {
    EXPECT_NEAR(re[k], k == 1 ? n : 0.0, 1e-5) << k;
    EXPECT_NEAR(im[k], 0.0, 1e-5) << k;
    EXPECT_NEAR(re2[k], k == n - 1 ? n : 0.0, 1e-5) << k;
    EXPECT_NEAR(im2[k], 0.0, 1e-5) << k;
  }
}

// Every size up to 2^11 against the direct sum, both directions: covers the
// first fused stages, single trailing stages of odd sizes and the tiled bit
// reversal from 2^10 on.
TEST(FFTReal, MatchesDirectSumUpTo2048) {
  for (int n = 1; n <= 2048; n *= 2) {
    std::vector<float> re, im;
    RandomSignal(n, re, im, unsigned(n));
    for (double s : {-1.0, 1.0}) {
      std::vector<float> r = re, m = im;
      if (s < 0)
        Forward_FFTReal(n, r, m);
      else
        Reverse_FFTReal(n, r, m);
      const double tolerance = 2e-6 * std::sqrt(double(n)) * std::log2(2.0 * n);
      for (int k = 0; k < n; ++k) {
        const std::complex<double> expected = Bin(re, im, k, s);
        ASSERT_NEAR(r[k], expected.real(), tolerance) << "n " << n << " bin " << k;
        ASSERT_NEAR(m[k], expected.imag(), tolerance) << "n " << n << " bin " << k;
      }
    }
  }
}

// Large sizes run through the cache-blocked recursion: sampled bins against
// the direct sum, even and odd numbers of stages.
TEST(FFTReal, LargeSizesMatchDirectSumInSampledBins) {
  for (int n : {1 << 14, 1 << 15, 1 << 17}) {
    std::vector<float> re, im;
    RandomSignal(n, re, im, 7u);
    std::vector<float> r = re, m = im;
    Forward_FFTReal(n, r, m);
    std::mt19937 rng(3);
    for (int sample = 0; sample < 12; ++sample) {
      const int k = sample < 2 ? sample * (n - 1) : int(rng() % unsigned(n));
      const std::complex<double> expected = Bin(re, im, k, -1.0);
      EXPECT_NEAR(r[k], expected.real(), 5e-3) << "n " << n << " bin " << k;
      EXPECT_NEAR(m[k], expected.imag(), 5e-3) << "n " << n << " bin " << k;
    }
  }
}

TEST(FFTReal, ForwardThenReverseGivesNTimesInput) {
  for (int n : {8, 1024, 1 << 16, 1 << 18}) {
    std::vector<float> re, im;
    RandomSignal(n, re, im, 11u);
    std::vector<float> r = re, m = im;
    Forward_FFTReal(n, r, m);
    Reverse_FFTReal(n, r, m);
    double worst = 0.0;
    for (int j = 0; j < n; ++j) {
      worst = std::max(worst, std::fabs(double(r[j]) / n - re[j]));
      worst = std::max(worst, std::fabs(double(m[j]) / n - im[j]));
    }
    EXPECT_LT(worst, 1e-5) << "n " << n;
  }
}

// Lengths that are not a power of two, not positive or longer than the
// arrays would index past them: the arrays stay as they are.
TEST(FFTReal, RefusedLengthsLeaveArraysUnchanged) {
  std::vector<float> re, im;
  RandomSignal(16, re, im, 5u);
  const std::vector<float> re0 = re, im0 = im;
  for (int n : {0, -8, 3, 6, 12, 32}) {
    Forward_FFTReal(n, re, im);
    Reverse_FFTReal(n, re, im);
    EXPECT_EQ(re, re0) << n;
    EXPECT_EQ(im, im0) << n;
  }
  Forward_FFTReal(16, re, std::span<float>(im).first(8));
  EXPECT_EQ(re, re0);
  Forward_FFTReal(1, re, im);  // one point is its own transform
  EXPECT_EQ(re, re0);
  EXPECT_EQ(im, im0);
}

// Only the first n elements take part; the rest of a longer array is left.
TEST(FFTReal, TransformsOnlyTheFirstN) {
  std::vector<float> re(12, 5.0f), im(12, 0.0f);
  Forward_FFTReal(8, re, im);
  EXPECT_FLOAT_EQ(re[0], 40.0f);
  for (int k = 1; k < 8; ++k) EXPECT_NEAR(re[k], 0.0f, 1e-5);
  for (int k = 8; k < 12; ++k) EXPECT_EQ(re[k], 5.0f);
}

// The transform against the one it replaced (rotations in LONGREAL) on
// random input, both directions, every size from 1 to 2^20: the same
// order, scaling and packing, and values within REAL rounding.
TEST(FFTReal, MatchesPreviousTransform) {
  for (int bits = 0; bits <= 20; ++bits) {
    const int n = 1 << bits;
    std::vector<float> re, im;
    RandomSignal(n, re, im, unsigned(100 + bits));
    for (bool forward : {true, false}) {
      std::vector<float> r = re, m = im, rBefore = re, mBefore = im;
      if (forward) {
        Forward_FFTReal(n, r, m);
        fftreal_before::Forward(n, rBefore, mBefore);
      } else {
        Reverse_FFTReal(n, r, m);
        fftreal_before::Reverse(n, rBefore, mBefore);
      }
      double diff = 0.0, norm = 0.0;
      for (int k = 0; k < n; ++k) {
        diff += std::norm(std::complex<double>(r[k] - double(rBefore[k]), m[k] - double(mBefore[k])));
        norm += std::norm(std::complex<double>(rBefore[k], mBefore[k]));
      }
      EXPECT_LT(std::sqrt(diff / norm), 1e-6) << "n " << n << (forward ? " forward" : " reverse");
    }
  }
}

}  // namespace
