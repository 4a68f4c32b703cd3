/*
 * Checks the double-precision simplex minimiser, which the caller drives in a loop. Each
 * Next_SimplexD call passes the last point tried together with its residual, and gets back the
 * next point to try. State_SimplexD goes from 1 (start), through 2 (building vertices), to 3
 * (iterating). Because all state is global, each test calls Init_SimplexD first.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "runtime/SimplexD.h"

namespace {

double Valley(const double* p) {
  const double a = p[0] - 1.0, b = p[1] + 2.0;
  return 1.0 + a * a + 10.0 * b * b + a * b;
}

TEST(SimplexD, StartOffsets) {
  Stepsize_SimplexD = 0.05;
  ASSERT_TRUE(Init_SimplexD(4));
  // For m = 4 the offsets are (m − 1 + √(m+1)) and (√(m+1) − 1), each scaled by the step over
  // 1.414213·m.
  EXPECT_DOUBLE_EQ(PX_SimplexD, 0.05 * (3.0 + std::sqrt(5.0)) / (1.414213 * 4.0));
  EXPECT_DOUBLE_EQ(QX_SimplexD, 0.05 * (std::sqrt(5.0) - 1.0) / (1.414213 * 4.0));
  EXPECT_EQ(ga1_SimplexD, -1.0);
}

TEST(SimplexD, NoConvergenceTestBeforeTheFirstIteration) {
  Stepsize_SimplexD = 0.1;
  ASSERT_TRUE(Init_SimplexD(2));
  double par[2] = {2.0, 1.0};
  for (int vertex = 0; vertex < 3; ++vertex) {
    EXPECT_EQ(State_SimplexD, vertex == 0 ? 1 : 2);
    Next_SimplexD(par, 5.0);  // equal residuals would pass any test
    EXPECT_FALSE(RelConv_SimplexD(1.0));
  }
  EXPECT_EQ(State_SimplexD, 3);
}

TEST(SimplexD, MinimisesAValleyUntilRelativeConvergence) {
  Stepsize_SimplexD = 0.1;
  ASSERT_TRUE(Init_SimplexD(2));
  double par[2] = {4.0, 3.0};
  int calls = 0;
  for (; calls < 5000; ++calls) {
    Next_SimplexD(par, Valley(par));
    if (RelConv_SimplexD(1e-12)) break;
  }
  EXPECT_LT(calls, 5000);
  const double* best = Simp_SimplexD[low_SimplexD];
  // minimum of the valley: 2a + b = 0, 20b + a = 0 -> a = b = 0
  EXPECT_NEAR(best[0], 1.0, 1e-4);
  EXPECT_NEAR(best[1], -2.0, 1e-4);
  // The valley's minimum value is 1, reached at a = b = 0.
  EXPECT_NEAR(Resl_SimplexD[low_SimplexD], 1.0, 1e-9);
}

// With a best residual of 0 the relative test never reports convergence, even when every residual
// is equal.
TEST(SimplexD, ZeroBestResidualNeverConverges) {
  Stepsize_SimplexD = 0.1;
  ASSERT_TRUE(Init_SimplexD(1));
  double par[1] = {1.0};
  for (int calls = 0; calls < 20; ++calls) {
    Next_SimplexD(par, 0.0);
    EXPECT_FALSE(RelConv_SimplexD(1.0));
  }
}

// A refused Init_SimplexD leaves Next_SimplexD with no work, so it does not touch the vector.
TEST(SimplexD, TooManyOrNoParametersAreRefused) {
  for (int32_t m : {0, 20}) {
    EXPECT_FALSE(Init_SimplexD(m)) << m;
    double par[20] = {};
    par[0] = 7.0;
    Next_SimplexD(par, 1.0);
    EXPECT_EQ(par[0], 7.0);
    EXPECT_FALSE(RelConv_SimplexD(1.0));
  }
}

}  // namespace
