// The whole potentiostat program measuring its impedance calibration table
// on a Zento 52: the calibration protocol (an EIS event with its calibration
// flag inside its owned REPEAT, inside the REPEAT "EIS_Calibrate") runs
// once per current range on the range's model cell, and the ".EIS" file it
// stores holds each range's phase and attenuation. A short plan (1 kHz to
// 1 Hz, one step a decade) keeps the run short; its 1 Hz sweeps of 4 s are
// recorded as long sweeps, whose traces the lock-in reads back as stored.
#include "app/tests/EchemOnScreen.h"

#include <filesystem>
#include <sstream>

namespace {

using namespace echem_run;

class ImpedanceCalibrationOnScreen : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Plan plan;
    plan.world = "[tavi44]\nloopback = no\n[zento50]\ntavi44 = 1\nboards = 2\nletter = B\n";
    plan.events =
        "REPEAT  ( 0.000s): Owner=\"EIS_Calibrate\"\n"
        "REPEAT  ( 0.000s): Owner=\"EIS\"\n"
        "EIS  ( 0.000s): StartFreq=1000Hz, EndFreq=1Hz, Sine=0.015V, FreqPerDec=2, Cycles=3, Skip=1, Table, Calib\n"
        "END_REPEAT\nEND_REPEAT\n";
    plan.activeAmpl = 1;
    plan.limit = 900.0;
    RunOnce(plan);
  }
};

// The numbers of every line of the stored ".EIS" file.
std::vector<std::vector<double>> CalibrationFile(std::string& name) {
  std::vector<std::vector<double>> rows;
  for (const auto& entry : std::filesystem::directory_iterator(HomeFolder())) {
    if (entry.path().extension() != ".EIS") continue;
    name = entry.path().filename().string();
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line)) {
      std::vector<double> row;
      std::istringstream fields(line);
      double v = 0.0;
      while (fields >> v) row.push_back(v);
      rows.push_back(row);
    }
  }
  return rows;
}

// Ten current ranges of two frequencies each: the file named after the
// amplifier and its serial number, a line per frequency with the counter,
// the frequency and a phase and an attenuation per range.
TEST_F(ImpedanceCalibrationOnScreen, TheFileHoldsEveryRangeAtEveryFrequency) {
  ASSERT_TRUE(TheOutcome().done);
  EXPECT_EQ(TheOutcome().failure, "");
  EXPECT_TRUE(NotebookHas("EIS Calibration file stored:"));
  std::string name;
  const std::vector<std::vector<double>> rows = CalibrationFile(name);
  EXPECT_EQ(name, "Zento52_USB_500001.EIS");
  ASSERT_EQ(rows.size(), 4u);
  for (size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 22u) << i;
    EXPECT_EQ(rows[i][0], double(i + 1));
    EXPECT_DOUBLE_EQ(rows[i][1], 1000.0 / std::pow(10.0, double(i))) << i;
  }
}

// Each range's current monitor lags by its own first-order time constant
// (the simulated board's: 1 us on the fastest range to 100 us on the
// slowest); the table holds, range by range and at every frequency, that
// lag's phase, atan(2 pi f tau), within 0.5 degrees and its attenuation,
// cos of the phase, within 0.5 %: nothing of the inputs' timing, and no
// range overloaded by its sine.
TEST_F(ImpedanceCalibrationOnScreen, EveryRangeHoldsItsLag) {
  std::string name;
  const std::vector<std::vector<double>> rows = CalibrationFile(name);
  ASSERT_EQ(rows.size(), 4u);
  const double lags[10] = {1e-6, 1.5e-6, 3e-6, 8e-6, 9e-6, 12e-6, 60e-6, 65e-6, 75e-6, 100e-6};
  for (const std::vector<double>& row : rows) {
    ASSERT_EQ(row.size(), 22u);
    const double f = row[1];
    for (int r = 0; r < 10; ++r) {
      const double phase = std::atan(2.0 * M_PI * f * lags[r]);
      EXPECT_NEAR(row[2 + 2 * r], phase * 180.0 / M_PI, 0.5) << "range " << r << " at " << f << " Hz";
      EXPECT_NEAR(row[3 + 2 * r] / std::cos(phase), 1.0, 0.005) << "range " << r << " at " << f << " Hz";
    }
  }
}

}  // namespace
