/*
 * Checks the single-precision vector routines. It covers scaling done in double precision, group
 * compression, sums and means with optional skipping of NaN and infinities, variance, limits, and
 * a histogram with outer counters. It also covers element-wise arithmetic, conversions between
 * int32, float and double, in-place use, and null or empty inputs. Sums, means and products are
 * compared with double arithmetic, so a float accumulator would fail the overflow and precision
 * cases.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "InPlaceCheck.h"
#include "runtime/LongMath.h"
#include "runtime/VectorReal.h"

namespace {

constexpr float FInf = std::numeric_limits<float>::infinity();
constexpr float FNaN = std::numeric_limits<float>::quiet_NaN();

std::vector<float> Scaled(std::vector<float> src, double factor, double offset) {
  // Slots start at -99, so any element left unwritten shows up.
  std::vector<float> dst(src.size(), -99.0f);
  Scale_VectorReal(src.data(), dst.data(), int32_t(src.size()), factor, offset);
  return dst;
}

TEST(VectorReal, ScaleShortcutsAndGeneralCase) {
  EXPECT_EQ(Scaled({1, 2}, 0.0, 4.5), (std::vector<float>{4.5f, 4.5f}));
  EXPECT_EQ(Scaled({1, 2}, 1.0, 0.5), (std::vector<float>{1.5f, 2.5f}));
  EXPECT_EQ(Scaled({1, 2}, 1.0, 0.0), (std::vector<float>{1, 2}));
  EXPECT_EQ(Scaled({1, -2}, -1.0, 0.0), (std::vector<float>{-1, 2}));
  EXPECT_EQ(Scaled({1, -2}, -1.0, 10.0), (std::vector<float>{9, 12}));
  EXPECT_EQ(Scaled({1, -2}, 3.0, 0.0), (std::vector<float>{3, -6}));
  EXPECT_EQ(Scaled({1, -2}, 3.0, 0.5), (std::vector<float>{3.5f, -5.5f}));
  // LONGREAL arithmetic: 2^24 + 1 is formed exactly before the result is
  // rounded to single, where single arithmetic would lose the 1 first.
  const std::vector<float> big = Scaled({16777216.0f}, 1.0000000596046448, 1.0);
  EXPECT_EQ(big[0], float(16777216.0 * 1.0000000596046448 + 1.0));
  // Factor -1 turns 0 into -0.0, which compares equal to 0.0, so the sign bit is checked
  // separately.
  EXPECT_EQ(Scaled({0.0f}, -1.0, 0.0)[0], 0.0f);
  EXPECT_TRUE(std::signbit(Scaled({0.0f}, -1.0, 0.0)[0]));
}

TEST(VectorReal, CompressNeedsWholeGroups) {
  std::vector<float> src = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  std::vector<float> dst(10, -99.0f);
  // Ten samples are not a whole number of groups of three, so nothing is written at all.
  Compress_VectorReal(src.data(), dst.data(), 10, 3, 2.0, 1.0);
  EXPECT_EQ(dst, std::vector<float>(10, -99.0f));
  Compress_VectorReal(src.data(), dst.data(), 9, 3, 2.0, 1.0);
  EXPECT_EQ(std::vector<float>(dst.begin(), dst.begin() + 4), (std::vector<float>{5, 11, 17, -99}));
  // With n below the factor nothing is written, so dst[0] keeps the 5 from the call before.
  Compress_VectorReal(src.data(), dst.data(), 2, 3, 1.0, 0.0);  // n < factor
  EXPECT_EQ(dst[0], 5.0f);
  // Factor 1 only scales and offsets each sample: 10 * 2 + 1 = 21.
  Compress_VectorReal(src.data(), dst.data(), 10, 1, 2.0, 1.0);  // the Scale routine
  EXPECT_EQ(dst[9], 21.0f);
  // Groups of five are averaged in place: (1+2+3+4+5)/5 = 3 and (6+7+8+9+10)/5 = 8.
  Compress_VectorReal(src.data(), src.data(), 10, 5, 1.0, 0.0);  // in place
  EXPECT_EQ(src[0], 3.0f);
  EXPECT_EQ(src[1], 8.0f);
}

TEST(VectorReal, SumsAndMeansWithAndWithoutInvalidValues) {
  const float mixed[] = {1.0f, FNaN, 2.0f, FInf};
  // Skipping NaN and infinity leaves 1 + 2 = 3, and the mean divides by the 2 valid values.
  EXPECT_EQ(Sum_VectorReal(mixed, 4, true), 3.0);
  EXPECT_TRUE(std::isnan(Sum_VectorReal(mixed, 4, false)));
  EXPECT_EQ(Mean_VectorReal(mixed, 4, true), 1.5);

  const float allInvalid[] = {FNaN, FInf};
  EXPECT_TRUE(std::isnan(Mean_VectorReal(allInvalid, 2, true)));
  EXPECT_TRUE(std::isnan(Mean_VectorReal(allInvalid, 2, false)));  // NaN + Inf, IEEE
  const float withInf[] = {1.0f, FInf};
  // Without skipping, a single infinity makes the mean infinite.
  EXPECT_EQ(Mean_VectorReal(withInf, 2, false), std::numeric_limits<double>::infinity());
  EXPECT_EQ(Mean_VectorReal(withInf, 0, true), 0.0);
  EXPECT_EQ(Mean_VectorReal(nullptr, 2, true), 0.0);

  const float a[] = {1.5f, -2.0f, 1e20f};
  const float b[] = {2.0f, 3.0f, 1e20f};
  // 1e20f squared is 1e40, beyond the float range, so the expected value holds only if products
  // are summed in double.
  EXPECT_EQ(ScalarProduct_VectorReal(a, b, 3), 3.0 - 6.0 + double(1e20f) * double(1e20f));
}

TEST(VectorReal, Variance) {
  const float values[] = {1, 2, 3, 4};
  double mean = -1.0;
  // The variance divides by n - 1: the deviations from 2.5 square to 2.25, 0.25, 0.25 and 2.25,
  // which sum to 5, and 5 / 3 is the result.
  EXPECT_NEAR(Variance_VectorReal(values, 4, mean), 5.0 / 3.0, 1e-12);
  EXPECT_EQ(mean, 2.5);
  mean = -1.0;
  // A single value gives 0 and leaves mean untouched.
  EXPECT_EQ(Variance_VectorReal(values, 1, mean), 0.0);
  EXPECT_EQ(mean, -1.0);
}

TEST(VectorReal, LimitsSkipInvalidValuesAndOptionallyZeros) {
  struct Case {
    std::vector<float> values;
    bool includeZeros;
    double min, max;
    int32_t minIndex, maxIndex;
  };
  const Case cases[] = {
      {{0, 0, 5, 3}, false, 3, 5, 3, 2},
      {{0, 0, 5, 3}, true, 0, 5, 0, 2},
      {{0, 0}, false, 0, 0, 0, 0},
      {{FNaN, 2, -FInf, 1}, true, 1, 2, 3, 1},
      {{4, 4, 1, 1, 9, 9}, true, 1, 9, 2, 4},
  };
  for (const Case& c : cases) {
    double min = 111, max = 111;
    int32_t minIndex = 111, maxIndex = 111;
    Limits_VectorReal(c.values.data(), int32_t(c.values.size()), min, max, minIndex, maxIndex,
                      c.includeZeros);
    EXPECT_EQ(min, c.min);
    EXPECT_EQ(max, c.max);
    EXPECT_EQ(minIndex, c.minIndex);
    EXPECT_EQ(maxIndex, c.maxIndex);
  }
  // Nothing counted: both are the first element, whatever it is.
  const float invalid[] = {FNaN, FInf};
  double min = 0, max = 0;
  int32_t minIndex = 7, maxIndex = 7;
  Limits_VectorReal(invalid, 2, min, max, minIndex, maxIndex, true);
  EXPECT_TRUE(std::isnan(min));
  EXPECT_TRUE(std::isnan(max));
  EXPECT_EQ(minIndex, 0);
  EXPECT_EQ(maxIndex, 0);
}

TEST(VectorReal, Histogram) {
  const float values[] = {-1.5f, -0.5f, 0.0f, 0.9f,  1.0f, 2.5f,
                          3.0f,  99.0f, FInf, -FInf, FNaN, 1e30f};
  float bins[3] = {-1, -1, -1};
  int32_t below = -1, above = -1;
  // The bin index is the truncated (x + offset) / width. Here 0.0 and 0.9 also fall in bin 0, 1.0
  // in bin 1 and 2.5 in bin 2. The values 3.0, 99, infinity and 1e30 count above, and -1.5 and
  // -infinity count below.
  Histogram_VectorReal(values, 12, 0.0, 1.0, bins, 3, below, above);
  // -0.5 truncates to bin 0; NaN is counted nowhere; infinities and 1e30
  // saturate to the outer counters.
  EXPECT_EQ(std::vector<float>(bins, bins + 3), (std::vector<float>{3, 1, 1}));
  EXPECT_EQ(below, 2);
  EXPECT_EQ(above, 4);

  // With offset 1 and width 2, -1.5 gives 0.25 and 0.9 gives 0.95, both in bin 0, while 1.0 and
  // 2.5 go to bin 1 and 3.0 to bin 2. The bins start again from zero rather than adding to the
  // previous counts.
  Histogram_VectorReal(values, 12, 1.0, 2.0, bins, 3, below, above);  // with offset and width
  EXPECT_EQ(std::vector<float>(bins, bins + 3), (std::vector<float>{4, 2, 1}));

  float untouched[2] = {7, 7};
  below = above = 42;
  // A zero width, a NaN width and zero bins each return without touching the bins or the outer
  // counters.
  Histogram_VectorReal(values, 12, 0.0, 0.0, untouched, 2, below, above);
  Histogram_VectorReal(values, 12, 0.0, std::nan(""), untouched, 2, below, above);
  Histogram_VectorReal(values, 12, 0.0, 1.0, untouched, 0, below, above);
  EXPECT_EQ(below, 42);
  EXPECT_EQ(above, 42);
  EXPECT_EQ(untouched[0], 7.0f);
}

TEST(VectorReal, ElementArithmetic) {
  std::vector<float> a = {1, 2, 3}, b = {4, 0, -2}, dst(3);
  Add_VectorReal(a.data(), b.data(), dst.data(), 3);
  EXPECT_EQ(dst, (std::vector<float>{5, 2, 1}));
  Subtract_VectorReal(a.data(), b.data(), dst.data(), 3);
  EXPECT_EQ(dst, (std::vector<float>{-3, 2, 5}));
  Multiply_VectorReal(a.data(), b.data(), dst.data(), 3);
  EXPECT_EQ(dst, (std::vector<float>{4, 0, -6}));
  Divide_VectorReal(a.data(), b.data(), dst.data(), 3);
  // 2 / 0 gives infinity in float division.
  EXPECT_EQ(dst, (std::vector<float>{0.25f, FInf, -1.5f}));
  // Inverse divides its last argument by each element: 2 / 4 = 0.5, 2 / 0 = infinity and 2 / -2 =
  // -1.
  Inverse_VectorReal(b.data(), dst.data(), 3, 2.0);
  EXPECT_EQ(dst, (std::vector<float>{0.5f, FInf, -1.0f}));

  // The results show dst = factor * a + b: factor 0 copies b, -1 gives b - a, and 2 gives 2a + b.
  ScaleAndAdd_VectorReal(a.data(), b.data(), dst.data(), 3, 0.0);
  EXPECT_EQ(dst, b);
  ScaleAndAdd_VectorReal(a.data(), b.data(), dst.data(), 3, -1.0);
  EXPECT_EQ(dst, (std::vector<float>{3, -2, -5}));
  ScaleAndAdd_VectorReal(a.data(), b.data(), dst.data(), 3, 2.0);
  EXPECT_EQ(dst, (std::vector<float>{6, 4, 4}));

  // The destination may be either operand.
  Subtract_VectorReal(a.data(), b.data(), b.data(), 3);
  EXPECT_EQ(b, (std::vector<float>{-3, 2, 5}));
  Add_VectorReal(a.data(), a.data(), a.data(), 3);
  EXPECT_EQ(a, (std::vector<float>{2, 4, 6}));

  const int16_t samples[] = {-32768, 1, 32767};
  std::vector<float> acc = {0.5f, 0.5f, 0.5f};
  // Each call adds the 16-bit samples to acc, so two calls add -65536, 2 and 65534 to 0.5.
  Accumulate_VectorReal(samples, acc.data(), acc.data(), 3);
  Accumulate_VectorReal(samples, acc.data(), acc.data(), 3);
  EXPECT_EQ(acc, (std::vector<float>{-65535.5f, 2.5f, 65534.5f}));

  std::vector<float> filled(4, 0.0f);
  // The double 0.1 is stored as the nearest float, 0.1f.
  Set_VectorReal(filled.data(), 3, 0.1);
  EXPECT_EQ(filled, (std::vector<float>{0.1f, 0.1f, 0.1f, 0.0f}));
  std::vector<float> strided(6, 0.0f);
  // The two copied values land three destination slots apart, and the rest stay zero.
  CopySkip_VectorReal(filled.data(), strided.data(), 2, 2, 3);
  EXPECT_EQ(strided, (std::vector<float>{0.1f, 0, 0, 0.1f, 0, 0}));
  std::vector<float> overlap = {1, 2, 3, 4};
  // The result matches memmove for this overlap: each element moves down one slot.
  Copy_VectorReal(overlap.data() + 1, overlap.data(), 3);
  EXPECT_EQ(overlap, (std::vector<float>{2, 3, 4, 4}));
}

TEST(VectorReal, Conversions) {
  const int32_t ints[] = {INT32_MIN, -1, 16777217, INT32_MAX};
  float f[4];
  FromInt32_VectorReal(ints, f, 4);
  // 16777217 is not a float and rounds to 2^24; INT32_MAX rounds up to 2^31.
  EXPECT_EQ(std::vector<float>(f, f + 4),
            (std::vector<float>{-2147483648.0f, -1.0f, 16777216.0f, 2147483648.0f}));
  const double longs[] = {0.1, 1e300, -1e-300, std::nan("")};
  // Narrowing overflows 1e300 to infinity, rounds -1e-300 to -0.0 and keeps NaN.
  LongToShort_VectorReal(longs, f, 4);
  EXPECT_EQ(f[0], 0.1f);
  EXPECT_EQ(f[1], FInf);
  EXPECT_EQ(f[2], -0.0f);
  EXPECT_TRUE(std::isnan(f[3]));
  double d[4];
  ShortToLong_VectorReal(f, d, 4);
  EXPECT_EQ(d[0], double(0.1f));
}

// In place: the narrowing and same-width routines run upward, the widening
// ShortToLong_VectorReal downward; sizes straddle the internal blocks.
TEST(VectorReal, ConversionsInPlaceMatchSeparateArrays) {
  for (int32_t n : {1, 255, 256, 257, 1000}) {
    std::vector<float> reals(n);
    std::vector<double> longs(n);
    std::vector<int32_t> ints(n);
    for (int32_t i = 0; i < n; ++i) {
      reals[i] = float(i) * 0.3f - 17.0f;
      longs[i] = double(i) * 0.1 + 1e-9;
      ints[i] = i * 16777 - 3;
    }
    ExpectInPlaceMatchesSeparate(n, {
        {"ShortToLong",
         [n](const void* s, void* d) {
           // ShortToLong doubles the element width, from 4 bytes to 8, so in place its output
           // outgrows its input.
           ShortToLong_VectorReal(static_cast<const float*>(s), static_cast<double*>(d), n);
         },
         reals.data(), 4, 8},
        {"LongToShort",
         [n](const void* s, void* d) {
           LongToShort_VectorReal(static_cast<const double*>(s), static_cast<float*>(d), n);
         },
         longs.data(), 8, 4},
        {"FromInt32",
         [n](const void* s, void* d) {
           FromInt32_VectorReal(static_cast<const int32_t*>(s), static_cast<float*>(d), n);
         },
         ints.data(), 4, 4},
        {"Scale",
         [n](const void* s, void* d) {
           Scale_VectorReal(static_cast<const float*>(s), static_cast<float*>(d), n, 2.5, 1.0);
         },
         reals.data(), 4, 4},
        {"Inverse",
         [n](const void* s, void* d) {
           Inverse_VectorReal(static_cast<const float*>(s), static_cast<float*>(d), n, 3.0);
         },
         reals.data(), 4, 4},
    });
  }
}

TEST(VectorReal, NothingHappensForNilOrEmpty) {
  std::vector<float> dst = {5, 5};
  const float src[] = {1, 2};
  // A zero length, a null source, a null second operand and a null destination each leave dst as
  // it was.
  Scale_VectorReal(src, dst.data(), 0, 2.0, 1.0);
  Scale_VectorReal(nullptr, dst.data(), 2, 2.0, 1.0);
  Add_VectorReal(src, nullptr, dst.data(), 2);
  FromInt32_VectorReal(nullptr, dst.data(), 2);
  ShortToLong_VectorReal(src, nullptr, 2);
  EXPECT_EQ(dst, (std::vector<float>{5, 5}));
  // A zero-length sum is 0.
  EXPECT_EQ(Sum_VectorReal(src, 0, false), 0.0);
}

}  // namespace
