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

class OpenCircuitOnScreen : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Plan plan;
    plan.world = Zento70World(DriftingKeys());
    plan.events = "OCP  ( 0.000s): Duration=12.000s\n";
    RunOnce(plan);
  }
  void SetUp() override {
    ASSERT_TRUE(TheOutcome().done);
    ASSERT_EQ(TheOutcome().failure, "");
  }
};

TEST_F(OpenCircuitOnScreen, Dump) {
  const Outcome& o = TheOutcome();
  for (auto& l : o.notebook) printf("NB %s\n", l.c_str());
  for (auto& t : o.traces) { printf("TR %s dt=%g n=%zu:", t.label.c_str(), t.interval, t.points.size()); for (size_t i = 0; i < t.points.size(); i += t.points.size()/20+1) printf(" %.5g", t.points[i]); if (!t.points.empty()) printf(" last %.6g", t.points.back()); printf("\n"); }
}

}  // namespace
