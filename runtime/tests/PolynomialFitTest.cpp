#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "runtime/PolynomialFit.h"

namespace {

TEST(PolynomialFit, KnownPolynomials) {
  struct Case {
    std::vector<float> y;
    int32_t degree;
    double expected[4];
  };
  std::vector<float> cubic(12), line(7);
  for (int i = 0; i < 12; ++i) cubic[i] = float(1.0 - 2.0 * i + 0.5 * i * i - 0.25 * i * i * i);
  for (int i = 0; i < 7; ++i) line[i] = float(4.0 - 1.5 * i);
  const Case cases[] = {
      {{2, 3, 6, 11}, 2, {2, 0, 1, 0}}, {{2, 3, 6, 11}, 0, {5.5, 0, 0, 0}},
      {{2, 3, 6, 11}, 1, {1, 3, 0, 0}},  // least-squares line through 2 + x^2
      {line, 1, {4, -1.5, 0, 0}},       {line, 3, {4, -1.5, 0, 0}},
      {cubic, 3, {1, -2, 0.5, -0.25}},
  };
  for (const Case& c : cases) {
    double coefficients[4] = {9, 9, 9, 9};
    ASSERT_TRUE(DoFit_PolynomialFit(c.y.data(), int32_t(c.y.size()), c.degree, coefficients));
    for (int k = 0; k < 4; ++k)
      EXPECT_NEAR(coefficients[k], c.expected[k], 1e-6) << "degree " << c.degree << " a" << k;
  }
}

TEST(PolynomialFit, InvalidValuesLeftOutOfTheConstantSum) {
  // T0 skips NaN; with degree 0 the mean is taken over n all the same
  const float y[] = {3, std::nanf(""), 3, 3};
  double coefficients[4];
  ASSERT_TRUE(DoFit_PolynomialFit(y, 4, 0, coefficients));
  EXPECT_DOUBLE_EQ(coefficients[0], 9.0 / 4.0);
}

// A cubic through three points has no unique fit: the elimination divides
// by zero, so it is refused like any other bad argument.
TEST(PolynomialFit, BadArguments) {
  const float y[] = {1, 2, 3, 4};
  struct Case {
    const float* y;
    int32_t n, degree;
  };
  const Case cases[] = {{y, 2, 0}, {nullptr, 4, 1}, {y, 4, -1}, {y, 4, 4}, {y, 3, 3}};
  for (const Case& c : cases) {
    double coefficients[4] = {7, 7, 7, 7};
    EXPECT_FALSE(DoFit_PolynomialFit(c.y, c.n, c.degree, coefficients)) << c.n << " " << c.degree;
    for (double v : coefficients) EXPECT_EQ(v, 7.0);
  }
}

}  // namespace
