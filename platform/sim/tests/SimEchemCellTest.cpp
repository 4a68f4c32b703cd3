#include <cmath>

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
