// The whole potentiostat program measuring the impedance spectrum of a
// Randles cell (Rs 100 Ohm, Rct 1 kOhm, Cdl 10 uF) from 1 kHz to 1 Hz, an
// EIS event in its owning REPEAT started from the control window.
#include "app/tests/EchemOnScreen.h"

namespace {

using namespace echem_run;

class ImpedanceOnScreen : public OneRunTest {
 protected:
  static void SetUpTestSuite() {
    Plan plan;
    plan.world = Zento70World("rs = 100\ncdl = 10e-6\nrct = 1000\neoc = 0\n");
    plan.events = "REPEAT  ( 0.000s): Owner=\"EIS\"\nEIS  ( 0.000s): StartFreq=1000Hz, EndFreq=1Hz, Sine=0.01V, FreqPerDec=5, Cycles=3, Skip=1\nEND_REPEAT\n";
    plan.rangeIndex = 6;  // 1 mA
    RunOnce(plan);
  }
};

constexpr int32_t Cycles = 3, Skip = 1;

// The notebook's results of every frequency, f1 first.
std::vector<std::vector<double>> Rows() { return ResultRows("f1[Hz]"); }

// Five frequencies per decade from 1 kHz to 1 Hz: 13 steps, each a series
// of its own with one sweep and one results row.
TEST_F(ImpedanceOnScreen, OneSeriesPerFrequency) {
  const Outcome& o = TheOutcome();
  EXPECT_EQ(o.series, 13);
  EXPECT_EQ(o.sweeps, std::vector<int32_t>(13, 1));
  const std::vector<std::vector<double>> rows = Rows();
  ASSERT_EQ(rows.size(), 13u);
  EXPECT_NEAR(rows.front()[1], 1000.0, 1e-6);
  EXPECT_NEAR(rows.back()[1], 1.0, 1e-9);
  for (size_t i = 1; i < rows.size(); ++i) EXPECT_LT(rows[i][1], rows[i - 1][1]) << i;
}

// The automatic sample interval the run controller asks for must leave
// every cycle a whole number of samples: the lock-in's correlation over
// whole cycles depends on it.
TEST_F(ImpedanceOnScreen, EveryCycleHoldsWholeSamples) {
  const Outcome& o = TheOutcome();
  const std::vector<std::vector<double>> rows = Rows();
  ASSERT_EQ(rows.size(), o.firstTraces.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const double f = rows[i][1];
    const auto [dt, points] = o.firstTraces[i];
    ASSERT_GT(dt, 0.0) << i;
    const double perCycle = 1.0 / (f * dt);
    // The notebook gives f to five digits.
    EXPECT_NEAR(perCycle, std::round(perCycle), 6e-5 * perCycle) << "at " << f << " Hz, dt " << dt;
    EXPECT_GE(std::round(perCycle), 32.0) << f;
    // At least the cycles asked for, all of them whole.
    const double cycles = points / std::round(perCycle);
    EXPECT_GE(cycles, Cycles + Skip) << f;
    EXPECT_DOUBLE_EQ(cycles, std::round(cycles)) << f;
  }
}

// At 1 kHz the double layer shorts the charge transfer: the impedance is
// the solution resistance with a small capacitive part,
// Z = Rs + Rct / (1 + j w Rct Cdl) = 100.25 - 15.9j Ohm.
TEST_F(ImpedanceOnScreen, TheHighFrequencyEndIsTheSolutionResistance) {
  const std::vector<std::vector<double>> rows = Rows();
  ASSERT_FALSE(rows.empty());
  ASSERT_EQ(rows[0].size(), 12u);
  EXPECT_NEAR(rows[0][8], 100.25, 0.02 * 100.25) << "RealZ";
}

}  // namespace
