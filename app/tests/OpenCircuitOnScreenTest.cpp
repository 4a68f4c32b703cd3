// The whole potentiostat program measuring the open-circuit potential of a
// drifting cell for 12 s: a 10 s constant segment and a 2 s continuous one.
// The notebook's OCP-value is the mean of the last 5 % of the record, which
// on a cell drifting at a known rate is the cell's own mean over that time.
#include "app/tests/EchemOnScreen.h"

#include "platform/sim/SimEchemCell.h"

namespace {

using namespace echem_run;

constexpr double Eoc = 0.15;        // V
constexpr double DriftRate = 2e-3;  // V/s
constexpr double DriftTau = 20.0;   // s

std::string DriftingKeys() {
  char text[256];
  std::snprintf(text, sizeof text, "rs = 100\ncdl = 20e-6\nrct = 10000\neoc = %g\ndrift_rate = %g\ndrift_tau = %g\n",
                Eoc, DriftRate, DriftTau);
  return text;
}

double CellPotential();

class OpenCircuitOnScreen : public OneRunTest {
 protected:
  static void SetUpTestSuite() {
    Plan plan;
    plan.world = Zento70World(DriftingKeys());
    plan.events = "OCP  ( 0.000s): Duration=12.000s\n";
    plan.probe = CellPotential;
    RunOnce(plan);
  }
};

// The cell's potential as the world has it, the test's look at the truth.
double CellPotential() { return Potential_SimEchemCell(0, Now_SysClock()); }

TEST_F(OpenCircuitOnScreen, TwelveSecondsInTwoSegments) {
  EXPECT_EQ(TheOutcome().sweeps, std::vector<int32_t>{1});
  ASSERT_FALSE(TheOutcome().traces.empty());
  const Outcome::Trace& e = TheOutcome().traces[0];
  EXPECT_EQ(e.label, "E-mon");
  EXPECT_NEAR(double(e.points.size()) * e.interval, 12.0, 1e-6);
}

// The OCP-value is the mean over the last 5 % of the record, 0.6 s; the
// cell's own potential, looked at every 50 ms while the run went on, gives
// that mean over the 0.6 s before the run was last seen going on.
TEST_F(OpenCircuitOnScreen, TheValueIsTheDriftingCellsMeanOverTheLastFivePercent) {
  const std::vector<std::vector<double>> rows = ResultRows("OCP-value[V]");
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(rows[0].size(), 2u);
  const Outcome& o = TheOutcome();
  double sum = 0.0;
  int32_t count = 0;
  for (const auto& [t, v] : o.probed) {
    if (t < o.lastRunning - 0.6) continue;
    sum += v;
    ++count;
  }
  ASSERT_GE(count, 8);
  const double truth = sum / count;
  EXPECT_GT(truth, Eoc + 0.01) << "the cell drifted";
  EXPECT_NEAR(rows[0][1], truth, 0.0005);
}

}  // namespace
