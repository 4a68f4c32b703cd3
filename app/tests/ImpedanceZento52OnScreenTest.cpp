// The whole potentiostat program measuring the impedance spectrum of a
// Randles cell (Rs 100 Ohm, Rct 1 kOhm, Cdl 10 uF) on a Zento 52 on the
// Tavi 4+4, from 1 kHz to 0.1 Hz, without its calibration table: the
// current monitor's first-order lag of the range (9 us on range 6) is left
// in the phase, where the table would take it out.
#include "app/tests/EchemOnScreen.h"

#include <complex>

namespace {

using namespace echem_run;

constexpr double Rs = 100.0, Rct = 1000.0, Cdl = 10e-6;
constexpr double RangeLag = 9e-6;  // the simulated board's lag on range 6

class ImpedanceZento52OnScreen : public OneRunTest {
 protected:
  static void SetUpTestSuite() {
    Plan plan;
    plan.world =
        "[tavi44]\nloopback = no\n[zento50]\ntavi44 = 1\nboards = 2\nletter = B\n"
        "cell1.rs = 100\ncell1.cdl = 10e-6\ncell1.rct = 1000\ncell1.eoc = 0\n";
    plan.events =
        "Amplifier  ( 0.000s): Potentiostatic\n"
        "REPEAT  ( 0.000s): Owner=\"EIS\"\n"
        "EIS  ( 0.000s): StartFreq=1000Hz, EndFreq=0.1Hz, Sine=0.01V, FreqPerDec=5, Cycles=3, Skip=1\n"
        "END_REPEAT\n";
    plan.activeAmpl = 1;
    plan.rangeIndex = 8;  // range 6, 25 kV/A: 100 uA at 1 kHz give 2.5 V
    RunOnce(plan);
  }
};

std::complex<double> Randles(double f) {
  return Rs + Rct / (1.0 + std::complex<double>(0.0, 2.0 * M_PI * f * Rct * Cdl));
}
// The lock-in's Imag(Z) counts a capacitive reactance positive.
std::complex<double> Measured(const std::vector<double>& row) { return {row[8], -row[9]}; }
double Degrees(double radians) { return radians * 180.0 / M_PI; }

// Up to 10 Hz the lag turns the phase by less than 0.03 degrees: the
// spectrum is the cell's. At 1 kHz the current comes late by the range's
// lag, and the impedance's phase is the cell's plus atan(2 pi f tau), its
// size the cell's times the lag's attenuation.
TEST_F(ImpedanceZento52OnScreen, TheTableOffLeavesTheRangesLagAtOneKilohertz) {
  const std::vector<std::vector<double>> rows = ResultRows("f1[Hz]");
  ASSERT_EQ(rows.size(), 17u);
  for (const std::vector<double>& row : rows) {
    ASSERT_EQ(row.size(), 12u);
    const double f = row[1];
    const std::complex<double> z = Measured(row), cell = Randles(f);
    const double lag = std::atan(2.0 * M_PI * f * RangeLag);
    if (f <= 10.0) {
      EXPECT_NEAR(std::abs(z) / std::abs(cell), 1.0, 0.01) << f << " Hz: " << z;
      EXPECT_NEAR(Degrees(std::arg(z / cell)), 0.0, 0.5) << f << " Hz: " << z;
    }
    if (f == 1000.0) {
      EXPECT_NEAR(Degrees(std::arg(z / cell)), Degrees(lag), 0.3) << z;
      EXPECT_NEAR(std::abs(z) / std::abs(cell) * std::cos(lag), 1.0, 0.01) << z;
    }
  }
}

}  // namespace
