// The whole potentiostat program recording a square-wave voltammogram of the
// reversible couple from 0.1 to 0.3 V (20 steps of 10 mV, 25 mV square
// amplitude): the difference current peaks at the couple's formal potential.
#include "app/tests/EchemOnScreen.h"

namespace {

using namespace echem_run;

const Couple TheCouple{};

class SqVoltammetryCoupleOnScreen : public OneRunTest {
 protected:
  static void SetUpTestSuite() {
    Plan plan;
    plan.world = Zento70World(CoupleKeys(TheCouple));
    plan.events =
        "SqrVoltamm  ( 0.000s): Rate=1V/s, From=0.1V, To=0.3V, Ampl=0.025V, Tau=0.01s, Left=80%, Right=100%, "
        "Peak1=0.1V to 0.3V\n";
    plan.rangeIndex = 6;  // 1 mA: the forward currents reach ~100 uA
    RunOnce(plan);
  }
};

// The peak search between 0.1 and 0.3 V: the notebook's E-peak, and the
// largest point of the difference-current trace, sit at E0 within one step.
TEST_F(SqVoltammetryCoupleOnScreen, TheDifferenceCurrentPeaksAtE0) {
  const std::vector<std::vector<double>> rows = ResultRows("I-peak[A]");
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(rows[0].size(), 3u);
  EXPECT_NEAR(rows[0][1], TheCouple.e0, 0.010) << "within one step";
  EXPECT_GT(rows[0][2], 0.0);
  const Outcome::Trace* diff = nullptr;
  const Outcome::Trace* mean = nullptr;
  for (const Outcome::Trace& t : TheOutcome().traces) {
    if (t.label == "I-diff") diff = &t;
    if (t.label == "E-mean") mean = &t;
  }
  ASSERT_TRUE(diff != nullptr && mean != nullptr);
  ASSERT_EQ(diff->points.size(), mean->points.size());
  size_t top = 0;
  for (size_t i = 0; i < diff->points.size(); ++i)
    if (diff->points[i] > diff->points[top]) top = i;
  EXPECT_NEAR(mean->points[top], TheCouple.e0, 0.010);
  // Rising to the peak from both ends of the scan.
  EXPECT_LT(diff->points.front(), 0.2 * diff->points[top]);
  EXPECT_LT(diff->points[diff->points.size() - 2], 0.5 * diff->points[top]);
}

}  // namespace
