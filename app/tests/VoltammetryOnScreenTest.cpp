// The whole potentiostat program running a cyclic voltammogram as a person
// does: a Zento 70 USB on the Tavi 4+4 with a reversible one-electron couple
// on its disk electrode (the cell's solution resistance and double layer in
// front of it), the cell switched on in the potentiostat window, a new data
// file, and a protocol holding one CV event started from the control
// window's protocol button. The notebook's peaks must be the couple's: a
// separation near 59 mV around E0 and the Randles-Sevcik current.
#include "app/tests/EchemOnScreen.h"

namespace {

using namespace echem_run;

const Couple TheCouple{};
constexpr double Rate = 0.1;  // V/s

// The window's current-range list: its entry for the 100 uA range (1e5 V/A),
// where the couple's ~19 uA peak is a fifth of full scale.
constexpr int32_t RangeIndex = 7;
constexpr double RangeGain = 1e5;

class VoltammetryOnScreen : public OneRunTest {
 protected:
  static void SetUpTestSuite() {
    Plan plan;
    plan.world = Zento70World(CoupleKeys(TheCouple));
    plan.events = CvEvents(Rate);
    plan.rangeIndex = RangeIndex;
    RunOnce(plan);
  }
};

// The voltammogram is one sweep of a few thousand samples, recorded on the
// continuous path: its series stays in the data file with that sweep.
TEST_F(VoltammetryOnScreen, TheSeriesKeepsItsSweep) {
  EXPECT_EQ(TheOutcome().series, 1);
  EXPECT_EQ(TheOutcome().sweeps, std::vector<int32_t>{1});
}

TEST_F(VoltammetryOnScreen, TheNotebookShowsTheCouplesPeaks) {
  EXPECT_DOUBLE_EQ(TheOutcome().gainDuring, RangeGain) << "the range chosen in the window";
  // Sweep, rate, I-Peak_a, E-Peak_a, I-Peak_c, E-Peak_c.
  const std::vector<std::vector<double>> rows = ResultRows("I-Peak_a[A]");
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(rows[0].size(), 6u) << "the CV's peaks in the notebook";
  const double ipa = rows[0][2], epa = rows[0][3], ipc = rows[0][4], epc = rows[0][5];
  EXPECT_NEAR(rows[0][1], Rate, 1e-6);
  // A reversible one-electron couple: 57-59 mV between the peaks, E0 between them.
  EXPECT_GE(epa - epc, 0.056) << epa << " " << epc;
  EXPECT_LE(epa - epc, 0.061) << epa << " " << epc;
  EXPECT_NEAR(0.5 * (epa + epc), TheCouple.e0, 0.002);
  // The anodic peak less the double layer's charging current is Randles-Sevcik's.
  EXPECT_NEAR((ipa - TheCouple.cdl * Rate) / RandlesSevcik(TheCouple, Rate), 1.0, 0.02) << ipa;
  EXPECT_LT(ipc, 0.0);
}

}  // namespace
