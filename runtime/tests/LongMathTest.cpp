/*
 * Tests the LongMath routines: the NaN and infinity constants with their bit patterns, the
 * validity and infinity tests, integer and real powers, degree and radian conversion with the
 * stored factor, and rounding and truncation to 32 and 64 bits, which saturate at the type's
 * limits and give 0 for NaN.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "runtime/LongMath.h"

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double QNaN = std::numeric_limits<double>::quiet_NaN();

TEST(LongMath, ConstantsHaveTheirBitPatternsBeforeAndAfterInit) {
  // Two passes check the constants both before InitModule_LongMath runs and after it.
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(std::bit_cast<uint64_t>(NaN_LongMath), 0x7FFF000000000000ULL);
    EXPECT_EQ(std::bit_cast<uint64_t>(Inf_LongMath), 0x7FF0000000000000ULL);
    EXPECT_EQ(NaN_Short_LongMath, 0x7FF80000U);
    // The short NaN pattern must itself read as a float NaN.
    EXPECT_TRUE(std::isnan(std::bit_cast<float>(NaN_Short_LongMath)));
    EXPECT_TRUE(std::isnan(NaN_LongMath));
    EXPECT_FALSE(NaN_LongMath == NaN_LongMath);
    EXPECT_EQ(Inf_LongMath, Inf);
    InitModule_LongMath();
  }
}

TEST(LongMath, ValidityAndInfinityTests) {
  struct Case {
    double x;
    bool valid;
    bool inf;
  };
  const Case cases[] = {
      {0.0, true, false},
      {-0.0, true, false},
      {std::numeric_limits<double>::denorm_min(), true, false},
      {std::numeric_limits<double>::max(), true, false},
      {std::numeric_limits<double>::lowest(), true, false},
      {NaN_LongMath, false, false},
      {-QNaN, false, false},
      {std::bit_cast<double>(0x7FF0000000000001ULL), false, false},  // signalling NaN
      {Inf_LongMath, false, true},
      {-Inf_LongMath, false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsValidNumber_LongMath(c.x), c.valid) << c.x;
    EXPECT_EQ(IsInf_LongMath(c.x), c.inf) << c.x;
  }
}

TEST(LongMath, Powers) {
  struct Case {
    double x;
    int32_t n;
    double expected;
  };
  // Includes the cases the table defines specially: 0 to a negative power gives 0, a NaN base
  // gives 0, and any base to the power 0 gives 1.
  const Case integral[] = {
      {-2.0, 3, -8.0}, {-2.0, 2, 4.0},     {0.0, -1, 0.0}, {5.0, 0, 1.0},  {0.0, 0, 1.0},
      {2.0, -2, 0.25}, {-2.0, -3, -0.125}, {QNaN, 3, 0.0}, {-0.0, 3, 0.0}, {10.0, 3, 1000.0},
  };
  for (const Case& c : integral)
    EXPECT_EQ(powerI_LongMath(c.x, c.n), c.expected) << c.x << "^" << c.n;

  // power_LongMath also gives 1 for an exponent of 0, even with a NaN base.
  EXPECT_EQ(power_LongMath(0.0, 0.0), 1.0);
  EXPECT_EQ(power_LongMath(QNaN, 0.0), 1.0);
  EXPECT_EQ(power_LongMath(2.0, 10.0), 1024.0);
  // A negative base with a fractional exponent gives NaN.
  EXPECT_TRUE(std::isnan(power_LongMath(-8.0, 1.0 / 3.0)));
}

TEST(LongMath, AngleConversionUsesTheStoredFactorBothWays) {
  // Both directions use the same stored factor, so 1 degree and 90 degrees convert back exactly.
  EXPECT_EQ(DegToRad_LongMath(1.0), 0.01745329251994329);
  EXPECT_EQ(RadToDeg_LongMath(0.01745329251994329), 1.0);
  EXPECT_EQ(RadToDeg_LongMath(DegToRad_LongMath(90.0)), 90.0);
  // The stored factor lies two units in the last place below pi/180.
  const double nearest = 3.14159265358979323846 / 180.0;
  EXPECT_EQ(std::nextafter(std::nextafter(nearest, 0.0), 0.0), 0.01745329251994329);
}

TEST(LongMath, RoundAndTruncSaturate) {
  struct Case {
    double x;
    int32_t round;
    int32_t trunc;
  };
  // Round goes half away from zero and Trunc toward zero; both saturate at INT32_MIN and INT32_MAX
  // and give 0 for NaN.
  const Case cases[] = {
      {2.5, 3, 2},
      {-2.5, -3, -2},
      {1.5, 2, 1},
      {0.49999999999999994, 0, 0},  // x + 0.5 would round up to 1
      {-0.49999999999999994, 0, 0},
      {-0.5, -1, 0},
      {2.9, 3, 2},
      {-2.9, -3, -2},
      {2147483646.5, INT32_MAX, 2147483646},
      {2147483647.4, INT32_MAX, INT32_MAX},
      {2147483647.5, INT32_MAX, INT32_MAX},
      {2147483648.0, INT32_MAX, INT32_MAX},
      {-2147483647.5, INT32_MIN, -2147483647},
      {-2147483648.0, INT32_MIN, INT32_MIN},
      {-2147483648.9, INT32_MIN, INT32_MIN},
      {-2147483649.0, INT32_MIN, INT32_MIN},
      {1e300, INT32_MAX, INT32_MAX},
      {-1e300, INT32_MIN, INT32_MIN},
      {Inf, INT32_MAX, INT32_MAX},
      {-Inf, INT32_MIN, INT32_MIN},
      {QNaN, 0, 0},
      {-QNaN, 0, 0},
  };
  for (const Case& c : cases) {
    // hexfloat prints the exact input of a failing case.
    EXPECT_EQ(Round_LongMath(c.x), c.round) << std::hexfloat << c.x;
    EXPECT_EQ(Trunc_LongMath(c.x), c.trunc) << std::hexfloat << c.x;
  }
}

TEST(LongMath, Round64AndTrunc64Saturate) {
  constexpr double below2p63 = 9223372036854774784.0;  // largest double below 2^63
  struct Case {
    double x;
    int64_t round;
    int64_t trunc;
  };
  const Case cases[] = {
      {2.5, 3, 2},
      {-2.5, -3, -2},
      {0.49999999999999994, 0, 0},
      {4503599627370497.0, 4503599627370497, 4503599627370497},  // 2^52 + 1, whole
      {1e10 + 0.5, 10000000001, 10000000000},
      {below2p63, 9223372036854774784, 9223372036854774784},
      {9223372036854775808.0, INT64_MAX, INT64_MAX},
      {-9223372036854775808.0, INT64_MIN, INT64_MIN},
      {-1e19, INT64_MIN, INT64_MIN},
      {Inf, INT64_MAX, INT64_MAX},
      {-Inf, INT64_MIN, INT64_MIN},
      {QNaN, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Round64_LongMath(c.x), c.round) << std::hexfloat << c.x;
    EXPECT_EQ(Trunc64_LongMath(c.x), c.trunc) << std::hexfloat << c.x;
  }
}

}  // namespace
