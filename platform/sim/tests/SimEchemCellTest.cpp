#include <cmath>
#include <complex>

#include "platform/sim/SimEchemCell.h"
#include "platform/sim/tests/SimWorldFixture.h"

using SimEchemCell = SimWorldFixture;

namespace {
SimEchemCellConfig Randles() {
  SimEchemCellConfig c;
  c.rs = 100.0;
  c.cdl = 10e-6;
  c.rct = 900.0;
  c.eoc = 0.2;
  return c;
}
}  // namespace

TEST_F(SimEchemCell, PotentialStepChargesTheDoubleLayerThroughRsParallelRct) {
  const int32_t id = Add_SimEchemCell(Randles());
  EXPECT_DOUBLE_EQ(Potential_SimEchemCell(id, 1.0), 0.2);  // open: at its open-circuit potential
  EXPECT_DOUBLE_EQ(Current_SimEchemCell(id, 1.0), 0.0);
  Drive_SimEchemCell(id, SimEchemDrive::Potential, 0.7, 1.0);
  const double tau = 10e-6 * 100.0 * 900.0 / 1000.0;  // 0.9 ms
  const double initial = 0.5 / 100.0;                  // all through Rs at the step
  const double final = 0.5 / 1000.0;                   // Rs + Rct at the end
  EXPECT_NEAR(Current_SimEchemCell(id, 1.0), initial, 1e-12);
  EXPECT_NEAR(Current_SimEchemCell(id, 1.0 + tau), final + (initial - final) * std::exp(-1.0), 1e-9);
  EXPECT_NEAR(Current_SimEchemCell(id, 1.1), final, 1e-9);
  EXPECT_DOUBLE_EQ(Potential_SimEchemCell(id, 1.1), 0.7);
  EXPECT_NEAR(InterfaceVolts_SimEchemCell(id, 1.1), 0.2 + final * 900.0, 1e-9);
}

TEST_F(SimEchemCell, CurrentDriveShowsTheIrDropAtOnceThenTheInterface) {
  const int32_t id = Add_SimEchemCell(Randles());
  Drive_SimEchemCell(id, SimEchemDrive::Current, 1e-3, 0.0);
  EXPECT_NEAR(Potential_SimEchemCell(id, 0.0), 0.2 + 0.1, 1e-12);
  const double tau = 900.0 * 10e-6;
  EXPECT_NEAR(Potential_SimEchemCell(id, tau), 0.2 + 0.1 + 0.9 * (1.0 - std::exp(-1.0)), 1e-9);
  EXPECT_NEAR(Potential_SimEchemCell(id, 1.0), 0.2 + 1.0, 1e-9);
  EXPECT_DOUBLE_EQ(Current_SimEchemCell(id, 1.0), 1e-3);
  // Opened, the IR drop goes at once and the interface relaxes back.
  Drive_SimEchemCell(id, SimEchemDrive::Open, 0.0, 1.0);
  EXPECT_NEAR(Potential_SimEchemCell(id, 1.0), 0.2 + 0.9, 1e-9);
  EXPECT_NEAR(Potential_SimEchemCell(id, 1.0 + tau), 0.2 + 0.9 * std::exp(-1.0), 1e-9);
  EXPECT_DOUBLE_EQ(Current_SimEchemCell(id, 1.0 + tau), 0.0);
}

TEST_F(SimEchemCell, LimitingCases) {
  // A blocking electrode charges linearly under a current and holds its charge open.
  SimEchemCellConfig blocking = Randles();
  blocking.rct = 0.0;
  const int32_t b = Add_SimEchemCell(blocking);
  Drive_SimEchemCell(b, SimEchemDrive::Current, 1e-6, 0.0);
  EXPECT_NEAR(InterfaceVolts_SimEchemCell(b, 2.0), 0.2 + 2.0 * 1e-6 / 10e-6, 1e-9);
  Drive_SimEchemCell(b, SimEchemDrive::Open, 0.0, 2.0);
  EXPECT_NEAR(Potential_SimEchemCell(b, 50.0), 0.4, 1e-9);
  // Under a potential it draws no steady current.
  Drive_SimEchemCell(b, SimEchemDrive::Potential, 0.0, 50.0);
  EXPECT_NEAR(Current_SimEchemCell(b, 50.0), -0.4 / 100.0, 1e-12);
  EXPECT_NEAR(Current_SimEchemCell(b, 60.0), 0.0, 1e-12);
  // Without a double layer the cell is two resistors.
  SimEchemCellConfig resistive = Randles();
  resistive.cdl = 0.0;
  const int32_t r = Add_SimEchemCell(resistive);
  Drive_SimEchemCell(r, SimEchemDrive::Potential, 1.2, 3.0);
  EXPECT_NEAR(Current_SimEchemCell(r, 3.0), 1.0 / 1000.0, 1e-12);
  // Unknown ids read nothing and change nothing.
  EXPECT_DOUBLE_EQ(Current_SimEchemCell(99, 1.0), 0.0);
  Drive_SimEchemCell(-1, SimEchemDrive::Current, 1.0, 0.0);
}

TEST_F(SimEchemCell, ANewWorldStartsWithoutCells) {
  const int32_t id = Add_SimEchemCell(Randles());
  EXPECT_DOUBLE_EQ(Config_SimEchemCell(id).eoc, 0.2);
  Detach_SimWorld();
  ASSERT_TRUE(Attach_SimWorld(folder_));
  EXPECT_DOUBLE_EQ(Config_SimEchemCell(id).eoc, SimEchemCellConfig{}.eoc);
  EXPECT_EQ(Add_SimEchemCell(Randles()), 0);
}

namespace {

// The couple of the voltammetry checks: ferrocyanide-like, 1 mM of the
// reduced form on a 3 mm disk.
SimEchemCellConfig Couple(double k0) {
  SimEchemCellConfig c;
  c.rs = 10.0;
  c.cdl = 1.4e-6;
  c.rct = 0.0;
  c.n = 1;
  c.e0 = 0.2;
  c.k0 = k0;
  c.alpha = 0.5;
  c.d_o = c.d_r = 1e-5;
  c.c_o = 0.0;
  c.c_r = 1.0;
  c.area = 0.07;
  c.temperature = 25.0;
  return c;
}

struct Peaks {
  double ipa = 0.0, epa = 0.0, ipc = 0.0, epc = 0.0;
};

// One cycle -0.1 -> 0.5 -> -0.1 V at rate v, 10000 samples per ramp, read
// as the potentiostat reads it: the new potential, then the current.
Peaks Voltammogram(const SimEchemCellConfig& config, double v) {
  const int32_t id = Add_SimEchemCell(config);
  const double lo = -0.1, hi = 0.5;
  const int n = 10000;
  const double dt = (hi - lo) / v / n;
  Peaks p;
  p.ipa = -1.0;
  p.ipc = 1.0;
  Drive_SimEchemCell(id, SimEchemDrive::Potential, lo, 0.0);
  for (int k = 1; k <= 2 * n; ++k) {
    const double e = k <= n ? lo + (hi - lo) * k / n : hi - (hi - lo) * (k - n) / n;
    const double t = k * dt;
    Drive_SimEchemCell(id, SimEchemDrive::Potential, e, t);
    const double i = Current_SimEchemCell(id, t);
    if (k <= n && i > p.ipa) p.ipa = i, p.epa = e;
    if (k > n && i < p.ipc) p.ipc = i, p.epc = e;
  }
  return p;
}

// Randles-Sevcik at 25 degrees: 0.4463 n F A C sqrt(n F v D / (R T)).
double RandlesSevcik(const SimEchemCellConfig& c, double v) {
  const double f = 96485.33212 / (8.314462618 * 298.15);
  return 0.4463 * c.n * 96485.33212 * c.area * c.c_r * 1e-6 * std::sqrt(c.n * f * v * c.d_r);
}

}  // namespace

TEST_F(SimEchemCell, ReversibleCoupleGivesTheTextbookVoltammogram) {
  for (const double v : {0.01, 0.1}) {
    const SimEchemCellConfig c = Couple(1.0);
    const Peaks p = Voltammogram(c, v);
    EXPECT_GE(p.epa - p.epc, 0.056) << v;
    EXPECT_LE(p.epa - p.epc, 0.061) << v;
    EXPECT_NEAR(0.5 * (p.epa + p.epc), 0.2, 0.002) << v;
    const double expected = RandlesSevcik(c, v);
    EXPECT_NEAR((p.ipa - c.cdl * v) / expected, 1.0, 0.02) << v << " V/s: " << p.ipa << " A";
  }
}

TEST_F(SimEchemCell, SlowKineticsSpreadThePeaks) {
  const Peaks p = Voltammogram(Couple(0.01), 1.0);
  EXPECT_GT(p.epa - p.epc, 0.100);
}

TEST_F(SimEchemCell, CoupleRestsAtItsNernstPotential) {
  SimEchemCellConfig c = Couple(1.0);
  c.c_o = 2.0;
  c.c_r = 1.0;
  const int32_t id = Add_SimEchemCell(c);
  const double nernst = 0.2 + std::log(2.0) * 8.314462618 * 298.15 / 96485.33212;
  EXPECT_NEAR(Potential_SimEchemCell(id, 0.0), nernst, 1e-9);
  EXPECT_NEAR(Potential_SimEchemCell(id, 10.0), nernst, 1e-6) << "open, nothing flows";
  // Held 50 mV above it the current decays as diffusion (Cottrell) says.
  Drive_SimEchemCell(id, SimEchemDrive::Potential, 0.9, 10.0);
  Current_SimEchemCell(id, 10.0);
  for (int k = 1; k <= 2000; ++k) Current_SimEchemCell(id, 10.0 + k * 1e-3);
  const double i2 = Current_SimEchemCell(id, 12.0);
  const double cottrell = 96485.33212 * 0.07 * 1e-6 * std::sqrt(1e-5 / (3.14159265358979 * 2.0));
  EXPECT_NEAR(i2 / cottrell, 1.0, 0.02) << "all R oxidised at the surface";
}

TEST_F(SimEchemCell, OpenCircuitDriftsTowardsItsLevel) {
  SimEchemCellConfig c = Randles();
  c.drift_rate = 1e-3;
  c.drift_tau = 20.0;
  const int32_t id = Add_SimEchemCell(c);
  EXPECT_DOUBLE_EQ(Potential_SimEchemCell(id, 5.0), 0.2);  // the first look starts the clock
  EXPECT_NEAR(Potential_SimEchemCell(id, 25.0), 0.2 + 1e-3 * 20.0 * (1.0 - std::exp(-1.0)), 1e-9);
  EXPECT_NEAR(Drift_SimEchemCell(id, 1e4), 0.02, 1e-9);
  // Under a potential the drift sits between reference and interface.
  Drive_SimEchemCell(id, SimEchemDrive::Potential, 0.2, 1e4);
  EXPECT_NEAR(Current_SimEchemCell(id, 1e4 + 1.0), -0.02 / 1000.0, 1e-9);
}

namespace {

// The impedance a monitor sees: a sine of `f` as a staircase of 200 DA
// samples a cycle, each applied at its instant, both monitors averaging
// over the interval since their last reading, correlated over whole cycles
// once the start's transient has gone (ten time constants of the cell).
std::complex<double> SampledImpedance(const SimEchemCellConfig& config, double f, bool averaging) {
  const int32_t id = Add_SimEchemCell(config);
  const int perCycle = 200, cycles = 3, settle = 1 + int(0.01 * f);
  const double dt = 1.0 / (f * perCycle), amplitude = 0.01;
  std::complex<double> e(0.0), i(0.0);
  double last = 0.0;
  Drive_SimEchemCell(id, SimEchemDrive::Potential, 0.0, 0.0);
  for (int k = 1; k <= (cycles + settle) * perCycle; ++k) {
    const double t = k * dt, phase = 2.0 * M_PI * k / perCycle;
    Drive_SimEchemCell(id, SimEchemDrive::Potential, amplitude * std::sin(phase), t);
    double current = 0.0, potential = 0.0;
    if (averaging) {
      EXPECT_TRUE(Mean_SimEchemCell(id, last, t, current, potential));
    } else {
      current = Current_SimEchemCell(id, t);
      potential = Potential_SimEchemCell(id, t);
    }
    last = t;
    if (k > settle * perCycle) {
      const std::complex<double> w = std::polar(1.0, -phase);
      e += potential * w;
      i += current * w;
    }
  }
  return e / i;
}

}  // namespace

// A staircase read at the instant of its steps carries the double layer's
// charging spike in every current sample; averaged over the sample interval,
// both monitors give the cell's own impedance at every frequency.
TEST_F(SimEchemCell, AveragedMonitorsSeeTheImpedanceOfTheCell) {
  SimEchemCellConfig c = Randles();
  c.rct = 1000.0;
  c.eoc = 0.0;
  for (const double f : {1000.0, 100.0, 10.0, 1.0, 0.1}) {
    const std::complex<double> jw(0.0, 2.0 * M_PI * f);
    const std::complex<double> expected = c.rs + c.rct / (1.0 + jw * c.rct * c.cdl);
    const std::complex<double> z = SampledImpedance(c, f, true);
    EXPECT_NEAR(std::abs(z) / std::abs(expected), 1.0, 0.002) << f << " Hz";
    EXPECT_NEAR(std::arg(z / expected) * 180.0 / M_PI, 0.0, 0.1) << f << " Hz";
  }
  // The spike the instantaneous reading catches below a few hundred hertz.
  const std::complex<double> spiky = SampledImpedance(c, 10.0, false);
  const std::complex<double> expected = c.rs + c.rct / (1.0 + std::complex<double>(0.0, 2.0 * M_PI * 10.0 * c.rct * c.cdl));
  EXPECT_GT(std::abs(spiky - expected), 0.1 * std::abs(expected));
}

// A reading after a pause averages only the recent past: a second after a
// step the transient is long gone from it. An empty window reads nothing.
TEST_F(SimEchemCell, MeanOfAWindowAfterAPause) {
  const int32_t id = Add_SimEchemCell(Randles());
  Drive_SimEchemCell(id, SimEchemDrive::Potential, 0.2, 0.0);
  Drive_SimEchemCell(id, SimEchemDrive::Potential, 0.7, 1.0);
  double current = 0.0, potential = 0.0;
  ASSERT_TRUE(Mean_SimEchemCell(id, 1.9, 2.0, current, potential));
  EXPECT_NEAR(current, 0.5 / 1000.0, 1e-9);
  EXPECT_NEAR(potential, 0.7, 1e-12);
  // The window over the step: half before at no current, half after it with
  // the whole charge the double layer took.
  ASSERT_TRUE(Mean_SimEchemCell(Add_SimEchemCell(Randles()), 0.0, 0.0, current, potential) == false);
  const int32_t second = Add_SimEchemCell(Randles());
  Drive_SimEchemCell(second, SimEchemDrive::Potential, 0.2, 10.0);
  Drive_SimEchemCell(second, SimEchemDrive::Potential, 0.7, 11.0);
  ASSERT_TRUE(Mean_SimEchemCell(second, 10.5, 11.5, current, potential));
  const double charge = 0.5 * 10e-6 * (900.0 / 1000.0) * (900.0 / 1000.0) + 0.5 / 1000.0 * 0.5;
  EXPECT_NEAR(current, charge / 1.0, 1e-3 * charge);
  EXPECT_NEAR(potential, 0.45, 1e-12);
}
