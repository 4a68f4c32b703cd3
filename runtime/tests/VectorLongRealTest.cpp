/*
 * Checks the double-precision vector routines on small hand-worked arrays. It covers sign
 * flipping, scaling with its special factors, offsets, group compression, means that may skip NaN
 * and infinities, limits, filling, overlapping copies and int32 conversion. The Scaled helper runs
 * Scale_VectorLongReal into a fresh vector, so each case reads as one expression.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "runtime/LongMath.h"
#include "runtime/VectorLongReal.h"

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();

std::vector<double> Scaled(std::vector<double> src, double factor, double offset) {
  // Slots start at -99, so an element the routine fails to write shows up in the comparison.
  std::vector<double> dst(src.size(), -99.0);
  Scale_VectorLongReal(src.data(), dst.data(), int32_t(src.size()), factor, offset);
  return dst;
}

TEST(VectorLongReal, NegateFlipsTheSignBitOfEverything) {
  const double src[] = {0.0, -0.0, NaN_LongMath, 1.5, -Inf};
  double dst[5];
  // Negation flips the sign bit even of zero and NaN: 0.0 becomes -0.0, and the NaN gains its sign
  // bit.
  Negate_VectorLongReal(src, dst, 5);
  EXPECT_TRUE(std::signbit(dst[0]));
  EXPECT_FALSE(std::signbit(dst[1]));
  EXPECT_TRUE(std::isnan(dst[2]));
  EXPECT_TRUE(std::signbit(dst[2]));
  EXPECT_EQ(dst[3], -1.5);
  EXPECT_EQ(dst[4], Inf);
}

TEST(VectorLongReal, ScaleShortcutsAndGeneralCase) {
  EXPECT_EQ(Scaled({1, 2}, 0.0, 0.1), (std::vector<double>{0.1, 0.1}));
  EXPECT_EQ(Scaled({1, 2}, 1.0, 0.5), (std::vector<double>{1.5, 2.5}));
  EXPECT_EQ(Scaled({1, -2}, -1.0, 0.0), (std::vector<double>{-1, 2}));
  EXPECT_EQ(Scaled({1, -2}, -1.0, 10.0), (std::vector<double>{9, 12}));
  EXPECT_EQ(Scaled({1, -2}, 0.1, 0.0), (std::vector<double>{0.1, -0.2}));
  EXPECT_EQ(Scaled({1, -2}, 0.1, 1.0), (std::vector<double>{1.1, 0.8}));

  std::vector<double> data = {1, 2, 3};
  Scale_VectorLongReal(data.data(), data.data(), 3, 2.0, 1.0);
  EXPECT_EQ(data, (std::vector<double>{3, 5, 7}));
  Offset_VectorLongReal(data.data(), data.data(), 3, -3.0);
  EXPECT_EQ(data, (std::vector<double>{0, 2, 4}));
}

TEST(VectorLongReal, CompressAndMean) {
  std::vector<double> src = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  std::vector<double> dst(9, -99.0);
  // Each group of three is averaged, then scaled and offset: mean 2 gives 2 * 2 + 1 = 5, and the
  // next groups give 11 and 17.
  Compress_VectorLongReal(src.data(), dst.data(), 9, 3, 2.0, 1.0);
  EXPECT_EQ(std::vector<double>(dst.begin(), dst.begin() + 4),
            (std::vector<double>{5, 11, 17, -99}));
  dst.assign(9, -99.0);
  // Eight samples do not divide into groups of three, so nothing is written.
  Compress_VectorLongReal(src.data(), dst.data(), 8, 3, 1.0, 0.0);
  EXPECT_EQ(dst, std::vector<double>(9, -99.0));

  const double mixed[] = {2.0, NaN_LongMath, 4.0, -Inf};
  // With invalid values skipped, NaN and -infinity drop out and the mean is (2 + 4) / 2 = 3.
  EXPECT_EQ(Mean_VectorLongReal(mixed, 4, true), 3.0);
  EXPECT_TRUE(std::isnan(Mean_VectorLongReal(mixed, 4, false)));
  EXPECT_TRUE(std::isnan(Mean_VectorLongReal(mixed + 1, 1, true)));  // all invalid
  EXPECT_EQ(Mean_VectorLongReal(mixed, 0, true), 0.0);
}

TEST(VectorLongReal, Limits) {
  const double values[] = {0.0, 0.0, 5.0, Inf, 3.0};
  double min = 111, max = 111;
  int32_t minIndex = 111, maxIndex = 111;
  // Zeros and infinity are skipped, so min is 3 at index 4 and max is 5 at index 2.
  Limits_VectorLongReal(values, 5, min, max, minIndex, maxIndex, false);
  EXPECT_EQ(min, 3.0);
  EXPECT_EQ(max, 5.0);
  EXPECT_EQ(minIndex, 4);
  EXPECT_EQ(maxIndex, 2);
  Limits_VectorLongReal(values, 5, min, max, minIndex, maxIndex, true);
  EXPECT_EQ(min, 0.0);
  EXPECT_EQ(minIndex, 0);
  EXPECT_EQ(max, 5.0);
  Limits_VectorLongReal(values, 2, min, max, minIndex, maxIndex, false);
  EXPECT_EQ(min, 0.0);
  EXPECT_EQ(max, 0.0);
  EXPECT_EQ(maxIndex, 0);
}

TEST(VectorLongReal, SetCopyAndConversion) {
  std::vector<double> data(4, 0.0);
  Set_VectorLongReal(data.data(), 3, 2.5);
  EXPECT_EQ(data, (std::vector<double>{2.5, 2.5, 2.5, 0.0}));
  data = {1, 2, 3, 4};
  Copy_VectorLongReal(data.data(), data.data() + 1, 3);
  EXPECT_EQ(data, (std::vector<double>{1, 1, 2, 3}));
  // A null source leaves the destination as it was, as do the null and zero-length conversions
  // below.
  Copy_VectorLongReal(nullptr, data.data(), 3);
  EXPECT_EQ(data[0], 1.0);

  const int32_t ints[] = {INT32_MIN, -1, INT32_MAX};
  double d[3] = {7, 7, 7};
  FromInt32_VectorLongReal(ints, d, 3);
  EXPECT_EQ(std::vector<double>(d, d + 3),
            (std::vector<double>{-2147483648.0, -1.0, 2147483647.0}));
  FromInt32_VectorLongReal(nullptr, d, 3);
  FromInt32_VectorLongReal(ints, d, 0);
  EXPECT_EQ(d[0], -2147483648.0);
}

}  // namespace
