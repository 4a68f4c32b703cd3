/*
 * Tests the linear regressions: RealY_LinReg with the index as x, RealXY_LinReg with given x and a
 * start index, and RealLnY_LinReg and RealLnXY_LinReg, which fit ln|y| and skip zero values. count
 * goes in and comes back as the number of points used; the results come back through five
 * references. Result presets each field to -7, so a call that writes nothing can be seen.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "runtime/LinReg.h"

namespace {

struct Result {
  double slope = -7, intercept = -7, slopeError = -7, interceptError = -7, rSquared = -7;
};

TEST(LinReg, IndexAsX) {
  const float y[] = {1, 3, 5, 7};
  int32_t count = 4;
  Result r;
  RealY_LinReg(y, count, 10, r.slope, r.intercept, r.slopeError, r.interceptError, r.rSquared);
  // A maxCount of 10 leaves four points as they are.
  EXPECT_EQ(count, 4);
  EXPECT_DOUBLE_EQ(r.slope, 2.0);
  EXPECT_DOUBLE_EQ(r.intercept, 1.0);
  EXPECT_DOUBLE_EQ(r.rSquared, 1.0);
  EXPECT_EQ(r.slopeError, 0.0);
  EXPECT_EQ(r.interceptError, 0.0);

  // count is cut to maxCount 3, and the first three points 1, 3, 5 still give slope 2.
  count = 9;  // cut to maxCount
  RealY_LinReg(y, count, 3, r.slope, r.intercept, r.slopeError, r.interceptError, r.rSquared);
  EXPECT_EQ(count, 3);
  EXPECT_DOUBLE_EQ(r.slope, 2.0);
}

TEST(LinReg, NoisyLineErrors) {
  // y = 1 + 2x with residuals +-0.1: slope 2, errors from the residual spread
  const float x[] = {0, 1, 2, 3, 4, 5};
  const float y[] = {1.1f, 2.9f, 5.1f, 6.9f, 9.1f, 10.9f};
  int32_t count = 6;
  Result r;
  RealXY_LinReg(x, y, 0, count, 5, r.slope, r.intercept, r.slopeError, r.interceptError,
                r.rSquared);
  // independent of the implementation: the textbook formulas
  double mx = 2.5, sxx = 17.5, sxy = 0, my = 0;
  for (int i = 0; i < 6; ++i) my += y[i] / 6.0;
  for (int i = 0; i < 6; ++i) sxy += (x[i] - mx) * (y[i] - my);
  const double b = sxy / sxx, a = my - b * mx;
  double sse = 0;
  for (int i = 0; i < 6; ++i) sse += std::pow(y[i] - a - b * x[i], 2);
  // Slope error: the residual variance over N - 2 = 4 degrees of freedom, divided by sxx.
  const double se = std::sqrt(sse / 4.0 / sxx);
  EXPECT_NEAR(r.slope, b, 1e-12);
  EXPECT_NEAR(r.intercept, a, 1e-12);
  EXPECT_NEAR(r.slopeError, se, 1e-9);
  // Intercept error is se * sqrt(sum(x^2) / N), with sum(x^2) = sxx + N * mx^2 = 17.5 + 37.5 = 55.
  EXPECT_NEAR(r.interceptError, se * std::sqrt((sxx + 6 * mx * mx) / 6.0), 1e-9);
  EXPECT_GT(r.rSquared, 0.99);
  EXPECT_LT(r.rSquared, 1.0);
}

TEST(LinReg, RangeRules) {
  float x[10], y[10];
  for (int i = 0; i < 10; ++i) {
    x[i] = float(i);
    y[i] = float(3 * i - 1);
  }
  Result r;
  int32_t count = 10;
  RealXY_LinReg(x, y, 0, count, 5, r.slope, r.intercept, r.slopeError, r.interceptError,
                r.rSquared);
  // From start 0 with maxCount 5 the ten points are cut to six, indices 0 to 5, on the exact line
  // y = 3x - 1.
  EXPECT_EQ(count, 6);
  EXPECT_DOUBLE_EQ(r.slope, 3.0);
  EXPECT_DOUBLE_EQ(r.intercept, -1.0);

  count = 4;  // fewer than three points from start on
  RealXY_LinReg(x, y, 5, count, 6, r.slope, r.intercept, r.slopeError, r.interceptError,
                r.rSquared);
  // Here the call reports count 0 and zeroes the results.
  EXPECT_EQ(count, 0);
  EXPECT_EQ(r.slope, 0.0);
  EXPECT_EQ(r.intercept, 0.0);
  EXPECT_EQ(r.rSquared, 0.0);

  Result untouched;
  count = 4;
  // A negative start leaves count and every result as they were.
  RealXY_LinReg(x, y, -1, count, 9, untouched.slope, untouched.intercept, untouched.slopeError,
                untouched.interceptError, untouched.rSquared);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(untouched.slope, -7.0);
  EXPECT_EQ(untouched.rSquared, -7.0);

  count = 1;  // one point sums nothing
  RealXY_LinReg(x, y, 0, count, 9, r.slope, r.intercept, r.slopeError, r.interceptError,
                r.rSquared);
  EXPECT_EQ(r.slope, 0.0);
  EXPECT_EQ(r.slopeError, 0.0);

  count = 2;  // two points: exact line, but the errors divide by N - 2
  RealXY_LinReg(x, y, 3, count, 9, r.slope, r.intercept, r.slopeError, r.interceptError,
                r.rSquared);
  EXPECT_DOUBLE_EQ(r.slope, 3.0);
  EXPECT_FALSE(std::isfinite(r.slopeError));
}

TEST(LinReg, Logarithmic) {
  // The zero is skipped; ln 1 = 0 at x = 0 and ln e^2 = 2 at x = 2 give slope 1 and intercept 0.
  const float y[] = {1.0f, 0.0f, float(std::exp(2.0))};
  int32_t count = 3;
  Result r;
  RealLnY_LinReg(y, count, 3, 0.0, r.slope, r.intercept, r.slopeError, r.interceptError,
                 r.rSquared);
  EXPECT_EQ(count, 3);
  EXPECT_NEAR(r.slope, 1.0, 1e-6);
  EXPECT_NEAR(r.intercept, 0.0, 1e-6);
  EXPECT_NEAR(r.rSquared, 1.0, 1e-6);
  // Only two points are used, so the errors divide by N - 2 = 0.
  EXPECT_FALSE(std::isfinite(r.slopeError));

  // ln|y| on x: y = -5*exp(0.5x), x unevenly spaced, one zero skipped
  const float x[] = {0.0f, 1.0f, 3.0f, 4.0f, 7.0f};
  float ys[5];
  for (int i = 0; i < 5; ++i) ys[i] = float(-5.0 * std::exp(0.5 * x[i]));
  // The zero at x = 4 is skipped; the remaining four points lie exactly on ln|y| = ln 5 + 0.5x.
  ys[3] = 0.0f;
  count = 5;
  RealLnXY_LinReg(x, ys, 0, count, 4, r.slope, r.intercept, r.slopeError, r.interceptError,
                  r.rSquared);
  EXPECT_EQ(count, 5);
  EXPECT_NEAR(r.slope, 0.5, 1e-6);
  EXPECT_NEAR(r.intercept, std::log(5.0), 1e-6);
  // an exact curve: rounding alone must not turn the errors into NaN
  EXPECT_NEAR(r.slopeError, 0.0, 1e-3);
  EXPECT_NEAR(r.interceptError, 0.0, 1e-3);
}

}  // namespace
