// The whole potentiostat program recording a cyclic voltammogram of a slow
// couple (k0 0.01 cm/s) at 1 V/s: the electron transfer cannot keep up with
// the sweep, so the peaks move apart, well beyond the reversible 59 mV.
#include "app/tests/EchemOnScreen.h"

namespace {

using namespace echem_run;

Couple Sluggish() {
  Couple c;
  c.k0 = 0.01;
  return c;
}
constexpr double Rate = 1.0;       // V/s
constexpr int32_t RangeIndex = 7;  // the window's 100 uA entry, the ~60 uA peak at 0.6 of full scale

class VoltammetrySluggishOnScreen : public OneRunTest {
 protected:
  static void SetUpTestSuite() {
    Plan plan;
    plan.world = Zento70World(CoupleKeys(Sluggish()));
    plan.events = CvEvents(Rate);
    plan.rangeIndex = RangeIndex;
    RunOnce(plan);
  }
};

TEST_F(VoltammetrySluggishOnScreen, ThePeaksMoveApart) {
  const std::vector<std::vector<double>> rows = ResultRows("I-Peak_a[A]");
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(rows[0].size(), 6u);
  const double ipa = rows[0][2], epa = rows[0][3], epc = rows[0][5];
  EXPECT_NEAR(rows[0][1], Rate, 1e-6);
  // Nicholson's kinetic parameter psi = k0 / sqrt(pi D F v / RT) is 0.29
  // here; his working curve puts the separation between 121 mV (psi 0.35)
  // and 141 mV (psi 0.25).
  EXPECT_GT(epa - epc, 0.121) << epa << " " << epc;
  EXPECT_LT(epa - epc, 0.141) << epa << " " << epc;
  // Symmetric transfer (alpha 0.5): the peaks still lie about E0.
  EXPECT_NEAR(0.5 * (epa + epc), Sluggish().e0, 0.005);
  // Quasi-reversible: the peak falls below the reversible couple's.
  EXPECT_LT(ipa - Sluggish().cdl * Rate, RandlesSevcik(Sluggish(), Rate)) << ipa;
}

}  // namespace
