// The whole potentiostat program recording a cyclic voltammogram on a Zento
// 52 (two amplifier boards) on the Tavi 4+4, the couple on its first
// board's electrodes: an amplifier event puts it in potentiostatic mode, the
// CV's automatic ranging finds the range, and the kept pass shows the same
// peaks as on the Zento 70; the screen shows the kept pass's current in the
// oscilloscope and its whole cycle in Analysis Window 1.
#include "app/tests/EchemOnScreen.h"

namespace {

using namespace echem_run;

const Couple TheCouple{};
constexpr double Rate = 0.1;  // V/s
// The current's colour, which nothing else on the screen has.
const RGBColor Current{0xFFFF, 0, 0xFFFF};

class VoltammetryZento52OnScreen : public OneRunTest {
 protected:
  static void SetUpTestSuite() {
    Plan plan;
    plan.world = "[tavi44]\nloopback = no\n[zento50]\ntavi44 = 1\nboards = 2\nletter = B\n" + CoupleKeys(TheCouple, "cell1.");
    plan.events = "Amplifier  ( 0.000s): Potentiostatic\n" + CvEvents(Rate, ", Range");
    plan.activeAmpl = 1;
    plan.prepare = [] { Settings_Setup.TraceRGB[1] = Current; };
    plan.keepScreen = true;
    RunOnce(plan);
  }
};

TEST_F(VoltammetryZento52OnScreen, TheRangingFindsARangeThatHoldsThePeak) {
  const Outcome& o = TheOutcome();
  EXPECT_GT(o.gainAfter, o.gainDuring) << "more sensitive than the start";
  // The ~19 uA peak between a tenth and all of the range's full scale.
  const double fullScale = 10.0 / o.gainAfter;  // the Tavi 4+4 reads +-10 V
  EXPECT_GT(fullScale, 19e-6);
  EXPECT_LT(fullScale, 10 * 19e-6);
  EXPECT_FALSE(NotebookHas("automatic ranging stopped"));
  EXPECT_EQ(o.sweeps, std::vector<int32_t>{1});
}

TEST_F(VoltammetryZento52OnScreen, TheKeptPassShowsTheCouple) {
  const std::vector<std::vector<double>> rows = ResultRows("I-Peak_a[A]");
  ASSERT_GE(rows.size(), 2u);
  ASSERT_EQ(rows.back().size(), 6u);
  const double ipa = rows.back()[2], epa = rows.back()[3], ipc = rows.back()[4], epc = rows.back()[5];
  EXPECT_GE(epa - epc, 0.056) << epa << " " << epc;
  EXPECT_LE(epa - epc, 0.061) << epa << " " << epc;
  EXPECT_NEAR(0.5 * (epa + epc), TheCouple.e0, 0.002);
  // A pass after the ranging pass: the solution at the electrode not yet
  // back to its bulk (as on the Zento 70).
  const double fresh = RandlesSevcik(TheCouple, Rate) + TheCouple.cdl * Rate;
  EXPECT_GT(ipa / fresh, 0.85) << ipa;
  EXPECT_LT(ipa / fresh, 1.0) << ipa;
  EXPECT_LT(ipc, 0.0);
}

// The graph's curves are the whole traces: both ramps of the cycle.
TEST_F(VoltammetryZento52OnScreen, TheGraphTakesTheWholeCycle) {
  const Outcome& o = TheOutcome();
  ASSERT_FALSE(o.traces.empty());
  EXPECT_EQ(o.graphSamples, int32_t(o.traces.front().points.size()));
}

TEST_F(VoltammetryZento52OnScreen, TheScreenShowsTheVoltammogram) {
  const std::vector<std::vector<double>> rows = ResultRows("I-Peak_a[A]");
  ASSERT_FALSE(rows.empty());
  ASSERT_EQ(rows.back().size(), 6u);
  const double ipa = rows.back()[2], ipc = rows.back()[4];
  // The oscilloscope: the current along the whole page, up to both peaks.
  const Drawn scope = DrawnIn(TheOutcome().scope, Current);
  EXPECT_GT(scope.columns, 0.95);
  EXPECT_GT(scope.yMax, 0.8 * ipa) << scope.yMax;
  EXPECT_LT(scope.yMin, 0.8 * ipc) << scope.yMin;
  // Analysis Window 1: current against potential over the whole cycle, the
  // forward ramp's peak and the backward one's.
  const Drawn graph = DrawnIn(TheOutcome().graph, Current);
  EXPECT_LT(graph.xMin, -0.08);
  EXPECT_GT(graph.xMax, 0.48);
  EXPECT_GT(graph.yMax, 0.8 * ipa) << graph.yMax;
  EXPECT_LT(graph.yMin, 0.8 * ipc) << graph.yMin;
}

}  // namespace
