// The whole potentiostat program recording a square-wave voltammogram of the
// reversible couple from 0.1 to 0.3 V with the peak searched automatically
// ("1 Peak, Auto Bounds"): a voltammogram of 20 points still gives its peak.
#include "app/tests/EchemOnScreen.h"

#include <algorithm>

namespace {

using namespace echem_run;

const Couple TheCouple{};

class SqVoltammetryAutoPeakOnScreen : public OneRunTest {
 protected:
  static void SetUpTestSuite() {
    Plan plan;
    plan.world = Zento70World(CoupleKeys(TheCouple));
    plan.events =
        "SqrVoltamm  ( 0.000s): Rate=1V/s, From=0.1V, To=0.3V, Ampl=0.025V, Tau=0.01s, Left=80%, Right=100%, "
        "AutoPeak\n";
    plan.rangeIndex = 6;  // 1 mA
    RunOnce(plan);
  }
};

// The search finds its own bounds on the 20-point difference current and
// reports the peak's potential from the mean-potential trace, whose points
// stand half a step later: E-peak is E0 within one step, I-peak the top of
// the trace.
TEST_F(SqVoltammetryAutoPeakOnScreen, TheSearchFindsThePeakAtE0) {
  const std::vector<std::vector<double>> rows = ResultRows("I-peak[A]");
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(rows[0].size(), 3u);
  EXPECT_NEAR(rows[0][1], TheCouple.e0, 0.010) << "within one step";
  const Outcome::Trace* diff = nullptr;
  for (const Outcome::Trace& t : TheOutcome().traces)
    if (t.label == "I-diff") diff = &t;
  ASSERT_NE(diff, nullptr);
  ASSERT_EQ(diff->points.size(), 20u);
  const float top = *std::max_element(diff->points.begin(), diff->points.end());
  // The mean of the three points around the peak.
  EXPECT_NEAR(rows[0][2], top, 0.05 * top);
}

}  // namespace
