/*
 * Tests Forward_FFTLongReal against several references: closed-form spectra of a cosine and an
 * impulse, a directly summed DFT over power-of-two sizes, and the previous transform in
 * fftlongreal_before. It also checks that invalid lengths leave the arrays untouched. Bin computes
 * the reference sum, and RandomSignal fills seeded inputs so any failure reproduces.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "runtime/FFTLongReal.h"
#include "runtime/tests/FFTLongRealBefore.h"

namespace {

const double kPi = 3.141592653589793;

// Bin k of the unscaled DFT with exponent sign -1. The product j*k is reduced mod n before
// scaling, so the angle stays within one turn; for n=8, j=3, k=5 the index is 15 mod 8 = 7.
std::complex<double> Bin(const std::vector<double>& re, const std::vector<double>& im, int k) {
  const std::size_t n = re.size();
  std::complex<double> sum = 0;
  for (std::size_t j = 0; j < n; ++j) {
    const double angle = -2.0 * kPi * double((j * std::size_t(k)) % n) / double(n);
    sum += std::complex<double>(re[j], im[j]) * std::polar(1.0, angle);
  }
  return sum;
}

void RandomSignal(int n, std::vector<double>& re, std::vector<double>& im, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  re.resize(n);
  im.resize(n);
  for (int j = 0; j < n; ++j) {
    re[j] = d(rng);
    im[j] = d(rng);
  }
}

TEST(FFTLongReal, CosineOfEightGivesFourInBinsOneAndSeven) {
  std::vector<double> re(8), im(8, 0.0);
  for (int j = 0; j < 8; ++j) re[j] = std::cos(2.0 * kPi * j / 8);
  Forward_FFTLongReal(8, re, im);
  for (int k = 0; k < 8; ++k) {
    // cos(2 pi j/8) is half of exp(+) plus half of exp(-), so bins 1 and 7 each collect n/2 = 4
    // and every other bin stays zero.
    EXPECT_NEAR(re[k], (k == 1 || k == 7) ? 4.0 : 0.0, 1e-14) << "bin " << k;
    EXPECT_NEAR(im[k], 0.0, 1e-14) << "bin " << k;
  }
}

TEST(FFTLongReal, ImpulseGivesFlatSpectrum) {
  std::vector<double> re(8, 0.0), im(8, 0.0);
  re[0] = 1.0;
  Forward_FFTLongReal(8, re, im);
  for (int k = 0; k < 8; ++k) {
    // EXPECT_EQ demands exact ones and zeros here, not just close values.
    EXPECT_EQ(re[k], 1.0);
    EXPECT_EQ(im[k], 0.0);
  }
}

TEST(FFTLongReal, MatchesDirectSum) {
  // Every bin of every size up to 2048 is checked, seeded by n so each size gets its own input.
  for (int n = 1; n <= 2048; n *= 2) {
    std::vector<double> re, im;
    RandomSignal(n, re, im, unsigned(n));
    std::vector<double> r = re, m = im;
    Forward_FFTLongReal(n, r, m);
    for (int k = 0; k < n; ++k) {
      const std::complex<double> expected = Bin(re, im, k);
      ASSERT_NEAR(r[k], expected.real(), 1e-11) << "n " << n << " bin " << k;
      ASSERT_NEAR(m[k], expected.imag(), 1e-11) << "n " << n << " bin " << k;
    }
  }
  for (int n : {1 << 13, 1 << 14, 1 << 17}) {
    std::vector<double> re, im;
    RandomSignal(n, re, im, 9u);
    std::vector<double> r = re, m = im;
    Forward_FFTLongReal(n, r, m);
    std::mt19937 rng(4);
    for (int sample = 0; sample < 12; ++sample) {
      // The direct sum costs O(n) per bin, so large sizes check only 12 bins: samples 0 and 1 are
      // bins 0 and n-1, and the rest are drawn at random.
      const int k = sample < 2 ? sample * (n - 1) : int(rng() % unsigned(n));
      const std::complex<double> expected = Bin(re, im, k);
      EXPECT_NEAR(r[k], expected.real(), 1e-9) << "n " << n << " bin " << k;
      EXPECT_NEAR(m[k], expected.imag(), 1e-9) << "n " << n << " bin " << k;
    }
  }
}

TEST(FFTLongReal, RefusedLengthsLeaveArraysUnchanged) {
  std::vector<double> re, im;
  RandomSignal(16, re, im, 5u);
  const std::vector<double> re0 = re, im0 = im;
  // 0 and -4 are not positive, 5 and 24 are not powers of two, and 32 is longer than the
  // 16-element arrays.
  for (int n : {0, -4, 5, 24, 32}) {
    Forward_FFTLongReal(n, re, im);
    EXPECT_EQ(re, re0) << n;
    EXPECT_EQ(im, im0) << n;
  }
}

// The transform against the one it replaced (radix-2 stages fused in pairs)
// on random input, every size from 1 to 2^20: the same order and scaling,
// and values within LONGREAL rounding.
TEST(FFTLongReal, MatchesPreviousTransform) {
  for (int bits = 0; bits <= 20; ++bits) {
    const int n = 1 << bits;
    std::vector<double> re, im;
    RandomSignal(n, re, im, unsigned(200 + bits));
    std::vector<double> rBefore = re, mBefore = im;
    Forward_FFTLongReal(n, re, im);
    fftlongreal_before::Forward(n, rBefore, mBefore);
    double diff = 0.0, norm = 0.0;
    for (int k = 0; k < n; ++k) {
      diff += std::norm(std::complex<double>(re[k] - rBefore[k], im[k] - mBefore[k]));
      norm += std::norm(std::complex<double>(rBefore[k], mBefore[k]));
    }
    // Relative L2 error over the whole spectrum: sqrt(sum |new-old|^2 / sum |old|^2).
    EXPECT_LT(std::sqrt(diff / norm), 1e-12) << "n " << n;
  }
}

}  // namespace
