// The impedance method's frequency plan: the logarithmic grid, the sines its
// frequencies are played as, the length of a plan and the parameter limits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "daq/BrioBase.h"
#include "echem/EIS_Method.h"
#include "protocols/ProtTree.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

namespace {

class EISPlan : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule_TermIO();
    EchoToStdout_TermIO = false;
    InitModule_StimBase();
    std::memset(&Settings_Setup, 0, sizeof Settings_Setup);
    Settings_Setup.ADBoard = 3;  // a Tavi 4+4: 1 us ticks from 5 us
    SecPerTick_BrioBase = 1e-6;
    MinSamplingTime_BrioBase = 5e-6;
    MaxSamplingTime_BrioBase = 1.0;
    State_StimBase.MaxSamplePoints = 500000;
    params.StartFrequency = 100.0;
    params.EndFrequency = 1.0;
    params.Amplitude = 0.01;
    params.PerDecade = 10;
    params.Cycles = 10;
    params.Skip = 1;
  }
  ProtEisParams params{};
};

TEST_F(EISPlan, GridOfPMinusOneIntervalsPerDecade) {
  struct Case {
    double fs, fe;
    int32_t p, n;
    double first, last;
  };
  const Case cases[] = {
      {1.0, 100.0, 10, 19, 1.0, 100.0},       // kept as the system has it: 9 intervals a decade
      {100.0, 1.0, 10, 19, 100.0, 1.0},       // descending
      {1.0, 1000.0, 1, 4, 1.0, 1000.0},       // one per decade: whole decades, no division by zero
      {1.0, 100.0, 2, 3, 1.0, 100.0},
      {50.0, 50.0, 10, 1, 50.0, 50.0},         // one step of the snapped frequency
  };
  for (const Case& c : cases) {
    const EisPlan_EIS_Method plan = GetFrequencyRangeProperties_EIS_Method(c.fs, c.fe, c.p);
    ASSERT_EQ(plan.n, c.n) << c.fs << " " << c.fe << " " << c.p;
    EXPECT_TRUE(std::isfinite(plan.step));
    if (c.n > 1) {
      EXPECT_NEAR(NominalFrequency_EIS_Method(plan, 0), c.first, 1e-9 * c.first);
      EXPECT_NEAR(NominalFrequency_EIS_Method(plan, plan.n - 1), c.last, 1e-9 * c.last);
    }
  }
  EXPECT_NEAR(NominalFrequency_EIS_Method(GetFrequencyRangeProperties_EIS_Method(1.0, 100.0, 10), 1),
              std::pow(10.0, 1.0 / 9.0), 1e-12);
}

TEST_F(EISPlan, SinesHaveWholeSamplesAndAMultipleOfFourPoints) {
  for (double f : {25000.0, 1234.5, 1.0, 0.001}) {
    const EisSine_EIS_Method s = GetSineProperties_EIS_Method(f);
    EXPECT_EQ(s.ppc % 4, 0) << f;
    EXPECT_NEAR(s.T, s.dt * s.ppc, 1e-15 * s.T) << f;
    EXPECT_NEAR(s.f * s.T, 1.0, 1e-12) << f;
    EXPECT_LE(s.dt, 0.01) << f;
    EXPECT_NEAR(std::round(s.dt / 1e-6), s.dt / 1e-6, 1e-6) << f;
  }
  // At 25 kHz the 200 points a cycle would need 0.2 us: the board's 5 us gives 8.
  EXPECT_EQ(GetSineProperties_EIS_Method(25000.0).ppc, 8);
  // A short step is stretched to the whole periods of 0.5 s.
  const EisSine_EIS_Method s = GetSineProperties_EIS_Method(1000.0);
  EXPECT_NEAR(StepDuration_EIS_Method(params, s), std::trunc(0.5 / s.T) * s.T, 1e-12);
}

TEST_F(EISPlan, DuplicateSinesAreCountedOnce) {
  params.StartFrequency = 25000.0;
  params.EndFrequency = 10000.0;
  params.PerDecade = 100;
  int32_t m = 0;
  double total = 0.0;
  DoGetTotLength_EIS_Method(params, true, m, total);
  const EisPlan_EIS_Method plan = GetFrequencyRangeProperties_EIS_Method(25000.0, 10000.0, 100);
  EXPECT_LT(m, plan.n);  // several grid steps play as the same sine
  EXPECT_GT(m, 0);
  EXPECT_NEAR(total, m * (0.5 + 0.25), 0.01 * m);
  // More than 1000 steps (twelve decades at 100): no plan.
  params.StartFrequency = 1e6;
  params.EndFrequency = 1e-6;
  DoGetTotLength_EIS_Method(params, false, m, total);
  EXPECT_EQ(m, 0);
  EXPECT_EQ(total, 0.0);
}

TEST_F(EISPlan, ParametersAreKeptInTheirLimits) {
  params.StartFrequency = 30000.0;
  params.EndFrequency = 0.0001;
  params.Cycles = 10;
  params.Skip = 0;
  params.Amplitude = 0.0;
  params.PerDecade = 7;
  params.Range = true;
  State_StimBase.AmplKind = 0;
  CheckParameters_EIS_Method(params);
  EXPECT_EQ(params.StartFrequency, 25000.0);
  EXPECT_EQ(params.EndFrequency, 0.001);
  EXPECT_EQ(params.Skip, 1);
  EXPECT_EQ(params.Amplitude, 0.001);
  EXPECT_EQ(params.PerDecade, 10);
  EXPECT_TRUE(params.Range);  // descending on a register-controlled potentiostat
  // The lowest frequency's sweep: 0.001 Hz at 10 ms a sample is 100000
  // points a cycle, 500000 allow 5 cycles, less the one skipped.
  EXPECT_EQ(params.Cycles, 4);
  params.Cycles = 0;
  CheckParameters_EIS_Method(params);
  EXPECT_EQ(params.Cycles, 1);
  Settings_Setup.ADBoard = 0;
  double f = 20000.0;
  EXPECT_FALSE(FrequencyIsOK_EIS_Method(f));
  EXPECT_EQ(f, 12500.0);
  params.StartFrequency = 1.0;
  params.EndFrequency = 10.0;
  CheckParameters_EIS_Method(params);
  EXPECT_FALSE(params.Range);  // ascending plans do not range
}

TEST(EISPlanLists, FrequenciesPerDecadeBothWays) {
  const int32_t counts[] = {1, 2, 5, 10, 20, 50, 100};
  for (int32_t i = 0; i < 7; ++i) {
    EXPECT_EQ(FreqPerDecade_to_Integer_EIS_Method(i), counts[i]);
    EXPECT_EQ(FreqPerDecade_to_Enumeration_EIS_Method(counts[i]), i);
  }
  EXPECT_EQ(FreqPerDecade_to_Integer_EIS_Method(9), 10);
  EXPECT_EQ(FreqPerDecade_to_Enumeration_EIS_Method(3), 3);
}

}  // namespace
