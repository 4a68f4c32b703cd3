// The whole potentiostat program finding the current range of a cyclic
// voltammogram itself: the Zento 70 USB starts on its 1 A range, where one
// converter step is ~30 uA and the couple's ~19 uA peak hardly shows; the
// CV's automatic ranging runs it once there, moves to the range that holds
// the peak best, throws that pass away and records the voltammogram again.
#include "app/tests/EchemOnScreen.h"

namespace {

using namespace echem_run;

const Couple TheCouple{};
constexpr double Rate = 0.1;  // V/s

class VoltammetryRangingOnScreen : public OneRunTest {
 protected:
  static void SetUpTestSuite() {
    Plan plan;
    plan.world = Zento70World(CoupleKeys(TheCouple));
    plan.events = CvEvents(Rate, ", Range");
    RunOnce(plan);
  }
};

// Two passes: the first on the 1 A range (its series dropped), the second on
// the 100 uA range (1e5 V/A), where the peak is a fifth of full scale; the
// 10 uA range would clip it.
TEST_F(VoltammetryRangingOnScreen, TheSecondPassRunsOnTheRangeThatHoldsThePeak) {
  const Outcome& o = TheOutcome();
  EXPECT_DOUBLE_EQ(o.gainDuring, 10.0) << "the instrument's 1 A range";
  EXPECT_DOUBLE_EQ(o.gainAfter, 1e5);
  EXPECT_FALSE(NotebookHas("automatic ranging stopped"));
  EXPECT_EQ(ResultRows("I-Peak_a[A]").size(), 2u);
  EXPECT_EQ(o.series, 1) << "the ranging pass is not stored";
  EXPECT_EQ(o.sweeps, std::vector<int32_t>{1});
}

// The kept pass shows the couple. It starts where the first pass left the
// solution at the electrode, not yet mixed back to its bulk, so its peak
// current is a little below the fresh solution's.
TEST_F(VoltammetryRangingOnScreen, TheKeptPassShowsTheCouple) {
  const std::vector<std::vector<double>> rows = ResultRows("I-Peak_a[A]");
  ASSERT_FALSE(rows.empty());
  ASSERT_EQ(rows.back().size(), 6u);
  const double ipa = rows.back()[2], epa = rows.back()[3], epc = rows.back()[5];
  EXPECT_GE(epa - epc, 0.056) << epa << " " << epc;
  EXPECT_LE(epa - epc, 0.061) << epa << " " << epc;
  EXPECT_NEAR(0.5 * (epa + epc), TheCouple.e0, 0.002);
  const double fresh = RandlesSevcik(TheCouple, Rate) + TheCouple.cdl * Rate;
  EXPECT_GT(ipa / fresh, 0.85) << ipa;
  EXPECT_LT(ipa / fresh, 1.0) << ipa;
}

}  // namespace
