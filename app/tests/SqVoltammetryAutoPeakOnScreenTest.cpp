// The whole potentiostat program recording a square-wave voltammogram of the
// reversible couple from 0.1 to 0.3 V with the peak searched automatically
// ("1 Peak, Auto Bounds"): a voltammogram of 20 points still gives its peak.
#include "app/tests/EchemOnScreen.h"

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

TEST_F(SqVoltammetryAutoPeakOnScreen, TheSearchFindsThePeakAtE0) {
  for (const std::string& line : TheOutcome().notebook) std::fprintf(stderr, "NB %s\n", line.c_str());
  for (const Outcome::Trace& t : TheOutcome().traces) {
    std::fprintf(stderr, "TR %s %g:", t.label.c_str(), t.interval);
    for (float v : t.points) std::fprintf(stderr, " %g", v);
    std::fprintf(stderr, "\n");
  }
  const std::vector<std::vector<double>> rows = ResultRows("I-peak[A]");
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(rows[0].size(), 3u);
  EXPECT_NEAR(rows[0][1], TheCouple.e0, 0.010) << "within one step";
  EXPECT_GT(rows[0][2], 0.0);
}

}  // namespace
