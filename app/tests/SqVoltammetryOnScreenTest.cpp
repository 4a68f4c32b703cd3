// The whole potentiostat program recording square-wave voltammograms: -0.1
// to 0.1 V at 1 V/s with a 10 ms square cycle (20 steps of 100 samples).
// On a plain 10 kOhm cell the difference current is the same at every step,
// 2 Ampl / R.
#include "app/tests/EchemOnScreen.h"

namespace {

using namespace echem_run;

constexpr double R = 10e3;
constexpr double Amplitude = 0.025;

// 10 kOhm between the electrodes: no double layer, the interface a resistor.
std::string ResistorKeys() { return "rs = 0.001\ncdl = 0\nrct = 10000\neoc = 0\n"; }

class SqVoltammetryOnScreen : public OneRunTest {
 protected:
  static void SetUpTestSuite() {
    Plan plan;
    plan.world = Zento70World(ResistorKeys());
    plan.events =
        "SqrVoltamm  ( 0.000s): Rate=1V/s, From=-0.1V, To=0.1V, Ampl=0.025V, Tau=0.01s, Left=80%, Right=100%, "
        "I-mon, E-mon, I-forw, I-rev, AutoPeak\n";
    plan.rangeIndex = 7;  // 100 uA: the largest current, 12.5 uA, an eighth of full scale
    RunOnce(plan);
  }
};

const Outcome::Trace* TraceNamed(const std::string& label) {
  for (const Outcome::Trace& t : TheOutcome().traces)
    if (t.label == label) return &t;
  return nullptr;
}

// 20 steps of one 10 ms square cycle, 100 samples each.
TEST_F(SqVoltammetryOnScreen, TwentyStepsOfAHundredSamples) {
  EXPECT_EQ(TheOutcome().sweeps, std::vector<int32_t>{1});
  const Outcome::Trace* monitor = TraceNamed("I-mon");
  ASSERT_NE(monitor, nullptr);
  EXPECT_EQ(monitor->points.size(), 2000u);
  EXPECT_NEAR(monitor->interval, 1e-4, 1e-12);
  const Outcome::Trace* mean = TraceNamed("E-mean");
  ASSERT_NE(mean, nullptr);
  ASSERT_EQ(mean->points.size(), 20u);
  // The monitors show the interval before each sample: the sweep's first
  // sample still reads the holding potential (0 V), 1.25 mV in the first mean.
  EXPECT_NEAR(mean->points[0], -0.1 + 0.125 / 100.0, 0.0002);
  EXPECT_NEAR(mean->points[19], 0.09, 0.001);
}

// The forward current is taken at the end of the positive half cycle, the
// reverse one at the end of the negative half: on a resistor they differ by
// 2 Ampl / R at every step, and the notebook's peak is that current. The
// last step's window is lost to the skip, as its AD delay pads the end.
TEST_F(SqVoltammetryOnScreen, TheDifferenceCurrentOfAResistorIsTwiceTheAmplitudeOverR) {
  const double expected = 2.0 * Amplitude / R;
  const Outcome::Trace* diff = TraceNamed("I-diff");
  ASSERT_NE(diff, nullptr);
  ASSERT_EQ(diff->points.size(), 20u);
  for (size_t i = 0; i + 1 < diff->points.size(); ++i) EXPECT_NEAR(diff->points[i], expected, 0.01 * expected) << i;
  const std::vector<std::vector<double>> rows = ResultRows("I-peak[A]");
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(rows[0].size(), 3u);
  EXPECT_NEAR(rows[0][2], expected, 0.01 * expected);
}

}  // namespace
