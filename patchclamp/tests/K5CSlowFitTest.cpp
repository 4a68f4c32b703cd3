/*
 * Tests the C-slow fit and its subtraction on synthetic sums. A helper builds a two-exponential
 * current response. The fit must recover the slow component into RSeries2 and CSlow2, and a result
 * that is not a finite number must leave the stored values alone. Subtraction must remove the
 * stored component from a start index on, and it refuses when CSlow2 is zero.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "patchclamp/K5Auto.h"
#include "patchclamp/K5CSlowFit.h"
#include "patchclamp/K5Types.h"

namespace {

class K5CSlowFitTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    // The state is global, so each test starts from all zeros with Filter1 at 2 before the module
    // is initialised.
    std::memset(&State_K5Types, 0, sizeof State_K5Types);
    State_K5Types.Filter1 = 2;
    InitModule_K5CSlowFit();
  }
};

// A response of two exponentials of known components, in sum units.
void Response(int32_t* sums, int32_t n, double a, double dt, double scale, double r1, double c1, double r2,
              double c2)
{
  // Sample i lies at i·dt plus the filter delay. Each component contributes a/R decaying with time
  // constant R·C, and the sum is divided by scale and rounded.
  const double fd = CSlowFilterDelay_K5Auto();
  for (int32_t i = 0; i < n; ++i) {
    const double t = i * dt + fd;
    sums[i] = int32_t(std::lround((a / r1 * std::exp(-t / (r1 * c1)) + a / r2 * std::exp(-t / (r2 * c2))) / scale));
  }
}

TEST_F(K5CSlowFitTest, FitFindsTheSlowComponent)
{
  const double a = 0.02, dt = 20e-6, scale = 1e-13;
  int32_t sums[200];
  Response(sums, 200, a, dt, scale, 5e6, 20e-12, 50e6, 10e-12);
  // The starting series conductance (1/5.5 MΩ) and C-slow (18 pF) lie near the fast component's 5
  // MΩ and 20 pF; the slow result must come within 10 %.
  State_K5Types.GSeries = 1 / 5.5e6;
  State_K5Types.CSlow = 18e-12;
  ASSERT_TRUE(DoFit_K5CSlowFit(sums, 200, a, dt, scale, 0));
  EXPECT_NEAR(State_K5Types.RSeries2, 50e6, 50e6 * 0.1);
  EXPECT_NEAR(State_K5Types.CSlow2, 10e-12, 10e-12 * 0.1);
}

TEST_F(K5CSlowFitTest, ResultsThatAreNoNumbersAreNotStored)
{
  int32_t sums[50] = {};
  State_K5Types.GSeries = 1e-7;
  // A C-slow without bound gives time constants and a second capacitance
  // without bound: no number to store.
  State_K5Types.CSlow = INFINITY;
  State_K5Types.RSeries2 = 3e6;
  State_K5Types.CSlow2 = 2e-12;
  EXPECT_FALSE(DoFit_K5CSlowFit(sums, 50, 0.01, 1e-5, 1e-13, 0));
  EXPECT_EQ(State_K5Types.RSeries2, 3e6);
  EXPECT_EQ(State_K5Types.CSlow2, 2e-12);
}

TEST_F(K5CSlowFitTest, SubtractionRemovesTheStoredComponent)
{
  const double a = 0.02, dt = 20e-6, scale = 1e-13;
  int32_t sums[100];
  State_K5Types.RSeries2 = 50e6;
  State_K5Types.CSlow2 = 10e-12;
  // With R2 at 1e30 the second amplitude a/R2 vanishes, so the sums hold the fast component alone.
  Response(sums, 100, a, dt, scale, 5e6, 20e-12, 1e30, 1e-30);  // fast part only
  int32_t expected[100];
  std::memcpy(expected, sums, sizeof sums);
  const double fd = CSlowFilterDelay_K5Auto();
  // The stored component has time constant 50 MΩ × 10 pF = 5e-4 s and is removed at 1/(0.6·scale),
  // only from index 3, the start passed to the subtraction.
  for (int32_t i = 3; i < 100; ++i)
    expected[i] -= int32_t(std::lround(a / 50e6 * std::exp(-(i * dt + fd) / 5e-4) / (0.6 * scale)));
  ASSERT_TRUE(DoSubtract_K5CSlowFit(sums, 100, a, dt, scale, 3));
  for (int32_t i = 0; i < 100; ++i) EXPECT_EQ(sums[i], expected[i]) << i;
  // With no stored capacitance there is nothing to subtract and the call reports FALSE.
  State_K5Types.CSlow2 = 0;
  EXPECT_FALSE(DoSubtract_K5CSlowFit(sums, 100, a, dt, scale, 3));
}

}  // namespace
