// The whole potentiostat program measuring the impedance spectrum of a
// Randles cell (Rs 100 Ohm, Rct 1 kOhm, Cdl 10 uF) from 1 kHz to 0.1 Hz, an
// EIS event in its owning REPEAT started from the control window.
#include "app/tests/EchemOnScreen.h"

#include <complex>

namespace {

using namespace echem_run;

class ImpedanceOnScreen : public OneRunTest {
 protected:
  static void SetUpTestSuite() {
    Plan plan;
    plan.world = Zento70World("rs = 100\ncdl = 10e-6\nrct = 1000\neoc = 0\n");
    plan.events = "REPEAT  ( 0.000s): Owner=\"EIS\"\nEIS  ( 0.000s): StartFreq=1000Hz, EndFreq=0.1Hz, Sine=0.01V, FreqPerDec=5, Cycles=3, Skip=1\nEND_REPEAT\n";
    plan.rangeIndex = 6;  // 1 mA
    RunOnce(plan);
  }
};

constexpr int32_t Cycles = 3, Skip = 1;

// The notebook's results of every frequency, f1 first.
std::vector<std::vector<double>> Rows() { return ResultRows("f1[Hz]"); }

// Five frequencies per decade from 1 kHz to 0.1 Hz: 17 steps, each a series
// of its own with one sweep and one results row.
TEST_F(ImpedanceOnScreen, OneSeriesPerFrequency) {
  const Outcome& o = TheOutcome();
  EXPECT_EQ(o.series, 17);
  EXPECT_EQ(o.sweeps, std::vector<int32_t>(17, 1));
  const std::vector<std::vector<double>> rows = Rows();
  ASSERT_EQ(rows.size(), 17u);
  EXPECT_NEAR(rows.front()[1], 1000.0, 1e-6);
  EXPECT_NEAR(rows.back()[1], 0.1, 1e-9);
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

// The cell's own impedance, and the measured one of a results row.
constexpr double Rs = 100.0, Rct = 1000.0, Cdl = 10e-6;
std::complex<double> Randles(double rs, double rct, double cdl, double f) {
  return rs + rct / (1.0 + std::complex<double>(0.0, 2.0 * M_PI * f * rct * cdl));
}
// The lock-in's Imag(Z) counts a capacitive reactance positive.
std::complex<double> Measured(const std::vector<double>& row) { return {row[8], -row[9]}; }

// Every frequency, the low ones where the double layer's charging used to
// swamp the current included, measures the cell's impedance. Where the
// automatic interval leaves only 32 to 50 samples a cycle, the staircase's
// steps alias into the averaged current by a few per cent (the filter that
// would smooth the command is not simulated); at 200 samples a cycle they
// do not.
TEST_F(ImpedanceOnScreen, EveryFrequencyMeasuresTheCell) {
  const Outcome& o = TheOutcome();
  const std::vector<std::vector<double>> rows = Rows();
  ASSERT_EQ(rows.size(), o.firstTraces.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::vector<double>& row = rows[i];
    ASSERT_EQ(row.size(), 12u);
    const double perCycle = 1.0 / (row[1] * o.firstTraces[i].first);
    const bool fine = perCycle >= 100.0;
    const std::complex<double> expected = Randles(Rs, Rct, Cdl, row[1]);
    const std::complex<double> z = Measured(row);
    EXPECT_NEAR(std::abs(z) / std::abs(expected), 1.0, fine ? 0.01 : 0.03) << row[1] << " Hz: " << z;
    EXPECT_NEAR(std::arg(z / expected) * 180.0 / M_PI, 0.0, fine ? 0.5 : 1.5) << row[1] << " Hz: " << z;
  }
}

// A least-squares fit of the Randles circuit to the spectrum (residuals
// relative to |Z|, Levenberg-Marquardt on the logarithms of the three
// values) gives back the world's cell: Rs and Rct within 2 %, Cdl within 3 %.
TEST_F(ImpedanceOnScreen, ARandlesFitGivesBackTheCell) {
  const std::vector<std::vector<double>> rows = Rows();
  ASSERT_GE(rows.size(), 10u);
  auto residuals = [&](const double* p, std::vector<double>& r) {
    r.clear();
    for (const std::vector<double>& row : rows) {
      const std::complex<double> z = Measured(row);
      const std::complex<double> d = (z - Randles(std::exp(p[0]), std::exp(p[1]), std::exp(p[2]), row[1])) / std::abs(z);
      r.push_back(d.real());
      r.push_back(d.imag());
    }
  };
  auto cost = [](const std::vector<double>& r) {
    double sum = 0.0;
    for (double x : r) sum += x * x;
    return sum;
  };
  // Started a factor off in each value.
  double p[3] = {std::log(200.0), std::log(300.0), std::log(3e-6)};
  std::vector<double> r, rp;
  residuals(p, r);
  double lambda = 1e-3;
  for (int iteration = 0; iteration < 200; ++iteration) {
    const size_t m = r.size();
    std::vector<double> jac(3 * m);
    for (int k = 0; k < 3; ++k) {
      double q[3] = {p[0], p[1], p[2]};
      q[k] += 1e-6;
      residuals(q, rp);
      for (size_t i = 0; i < m; ++i) jac[k * m + i] = (rp[i] - r[i]) / 1e-6;
    }
    double a[3][3] = {}, g[3] = {};
    for (int j = 0; j < 3; ++j) {
      for (size_t i = 0; i < m; ++i) g[j] -= jac[j * m + i] * r[i];
      for (int k = 0; k < 3; ++k)
        for (size_t i = 0; i < m; ++i) a[j][k] += jac[j * m + i] * jac[k * m + i];
    }
    for (int j = 0; j < 3; ++j) a[j][j] *= 1.0 + lambda;
    // Cramer's rule for the 3 x 3 step.
    auto det = [](const double (&b)[3][3]) {
      return b[0][0] * (b[1][1] * b[2][2] - b[1][2] * b[2][1]) - b[0][1] * (b[1][0] * b[2][2] - b[1][2] * b[2][0]) +
             b[0][2] * (b[1][0] * b[2][1] - b[1][1] * b[2][0]);
    };
    const double d = det(a);
    double q[3];
    for (int k = 0; k < 3; ++k) {
      double b[3][3];
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) b[i][j] = j == k ? g[i] : a[i][j];
      q[k] = p[k] + det(b) / d;
    }
    residuals(q, rp);
    if (cost(rp) < cost(r)) {
      std::copy(q, q + 3, p);
      r = rp;
      lambda *= 0.3;
    } else {
      lambda *= 10.0;
    }
  }
  EXPECT_LT(cost(r) / double(r.size()), 1e-4) << "the circuit does not describe the spectrum";
  EXPECT_NEAR(std::exp(p[0]) / Rs, 1.0, 0.02) << "Rs";
  EXPECT_NEAR(std::exp(p[1]) / Rct, 1.0, 0.02) << "Rct";
  EXPECT_NEAR(std::exp(p[2]) / Cdl, 1.0, 0.03) << "Cdl";
}

}  // namespace
