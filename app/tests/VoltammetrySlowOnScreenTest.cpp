// The whole potentiostat program recording a slow cyclic voltammogram, 0.01
// V/s (two minutes of program time, a few seconds of the test's): the
// couple's peaks on the 10 uA range, where its ~6 uA peak is more than half
// of full scale.
#include "app/tests/EchemOnScreen.h"

namespace {

using namespace echem_run;

const Couple TheCouple{};
constexpr double Rate = 0.01;  // V/s
constexpr int32_t RangeIndex = 8;  // the window's 10 uA entry
constexpr double RangeGain = 1e6;

class VoltammetrySlowOnScreen : public OneRunTest {
 protected:
  static void SetUpTestSuite() {
    Plan plan;
    plan.world = Zento70World(CoupleKeys(TheCouple));
    plan.events = CvEvents(Rate);
    plan.rangeIndex = RangeIndex;
    RunOnce(plan);
  }
};

TEST_F(VoltammetrySlowOnScreen, TheNotebookShowsTheCouplesPeaks) {
  EXPECT_DOUBLE_EQ(TheOutcome().gainDuring, RangeGain);
  EXPECT_EQ(TheOutcome().sweeps, std::vector<int32_t>{1});
  const std::vector<std::vector<double>> rows = ResultRows("I-Peak_a[A]");
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(rows[0].size(), 6u);
  const double ipa = rows[0][2], epa = rows[0][3], ipc = rows[0][4], epc = rows[0][5];
  EXPECT_NEAR(rows[0][1], Rate, 1e-7);
  EXPECT_GE(epa - epc, 0.056) << epa << " " << epc;
  EXPECT_LE(epa - epc, 0.061) << epa << " " << epc;
  EXPECT_NEAR(0.5 * (epa + epc), TheCouple.e0, 0.002);
  EXPECT_NEAR((ipa - TheCouple.cdl * Rate) / RandlesSevcik(TheCouple, Rate), 1.0, 0.02) << ipa;
  EXPECT_LT(ipc, 0.0);
}

}  // namespace
