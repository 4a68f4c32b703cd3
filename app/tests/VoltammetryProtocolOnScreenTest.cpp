// The whole potentiostat program running one protocol that holds both
// voltammetries as method events, as a person builds it in the protocol
// editor: a cyclic voltammogram (its CV in the owning REPEAT) and then a
// square-wave voltammogram, on a Zento 70 USB whose disk electrode carries a
// reversible one-electron couple at E0 = 0.2 V. Each method's results must be
// the couple's: the CV's peaks 57-65 mV apart beyond their iR drop with the
// Randles-Sevcik current, the square wave's difference current peaking at E0.
#include "app/tests/EchemOnScreen.h"

namespace {

using namespace echem_run;

const Couple TheCouple{};
constexpr double CvRate = 0.1;    // V/s
constexpr double SwvStep = 0.005;  // V: 0.5 V/s over a square cycle of 10 ms

class VoltammetryProtocolOnScreen : public OneRunTest {
 protected:
  static void SetUpTestSuite() {
    Plan plan;
    plan.world = Zento70World(CoupleKeys(TheCouple));
    plan.events = CvEvents(CvRate) +
                  "SqrVoltamm  ( 0.000s): Rate=0.5V/s, From=0.05V, To=0.35V, Ampl=0.025V, Tau=0.01s, Left=80%, "
                  "Right=100%, Peak1=0.05V to 0.35V\n";
    plan.rangeIndex = 6;  // 1 mA: the square wave's forward currents reach ~150 uA
    RunOnce(plan);
  }
};

// Each method event made its own series, the CV's first.
TEST_F(VoltammetryProtocolOnScreen, EachMethodRecordsItsSeries) {
  EXPECT_EQ(TheOutcome().series, 2);
  EXPECT_EQ(TheOutcome().sweeps, (std::vector<int32_t>{1, 1}));
  EXPECT_EQ(TheOutcome().labels, (std::vector<std::string>{"CV", "SWV"}));
}

TEST_F(VoltammetryProtocolOnScreen, TheCyclicVoltammogramHasTheCouplesPeaks) {
  // Sweep, rate, I-Peak_a, E-Peak_a, I-Peak_c, E-Peak_c.
  const std::vector<std::vector<double>> rows = ResultRows("I-Peak_a[A]");
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(rows[0].size(), 6u);
  const double ipa = rows[0][2], epa = rows[0][3], ipc = rows[0][4], epc = rows[0][5];
  EXPECT_NEAR(rows[0][1], CvRate, 1e-6);
  ASSERT_GT(ipa, 0.0);
  ASSERT_LT(ipc, 0.0);
  // The solution resistance moves each peak outward by its current times Rs.
  const double iR = (ipa - ipc) * TheCouple.rs;
  EXPECT_GE(epa - epc - iR, 0.057) << epa << " " << epc;
  EXPECT_LE(epa - epc - iR, 0.065) << epa << " " << epc;
  EXPECT_NEAR(0.5 * (epa + epc), TheCouple.e0, 0.003);
  // The anodic peak less the double layer's charging current.
  EXPECT_NEAR((ipa - TheCouple.cdl * CvRate) / RandlesSevcik(TheCouple, CvRate), 1.0, 0.05) << ipa;
}

// The notebook's E-peak, and the E-mean of the largest point of the
// difference-current trace, sit at E0.
TEST_F(VoltammetryProtocolOnScreen, TheSquareWaveVoltammogramPeaksAtE0) {
  const std::vector<std::vector<double>> rows = ResultRows("I-peak[A]");
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(rows[0].size(), 3u);
  EXPECT_NEAR(rows[0][1], TheCouple.e0, 0.005);
  EXPECT_GT(rows[0][2], 0.0);
  const Outcome::Trace* diff = nullptr;
  const Outcome::Trace* mean = nullptr;
  for (const Outcome::Trace& t : TheOutcome().traces) {
    if (t.label == "I-diff") diff = &t;
    if (t.label == "E-mean") mean = &t;
  }
  ASSERT_TRUE(diff != nullptr && mean != nullptr);
  ASSERT_EQ(diff->points.size(), mean->points.size());
  ASSERT_EQ(mean->points.size(), size_t(std::lround(0.3 / SwvStep)));
  size_t top = 0;
  for (size_t i = 0; i < diff->points.size(); ++i)
    if (diff->points[i] > diff->points[top]) top = i;
  EXPECT_NEAR(mean->points[top], TheCouple.e0, 0.005);
  EXPECT_NEAR(mean->points[top + 1] - mean->points[top], SwvStep, 0.0005);
  EXPECT_NEAR(double(diff->points[top]), rows[0][2], 0.01 * rows[0][2]);
}

}  // namespace
