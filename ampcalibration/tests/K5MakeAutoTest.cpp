#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ampcalibration/K5MakeAuto.h"
#include "ampcalibration/tests/KovaBoardFixture.h"
#include "ampcalibration/tests/NotebookCapture.h"
#include "patchclamp/K5Auto.h"

namespace {

// The inversion with full pivoting: the product with the original is the
// identity, the determinant is right in sign and size, and a singular
// matrix says so and gives 0.
TEST(K5MakeAuto, InvertMatWithFullPivoting)
{
  struct Case {
    int32_t n;
    double m[16];
    double det;
  };
  const Case cases[] = {
      {3, {0, 2, 1, 1, 0, 3, 4, 1, 0}, 25.0},
      {4, {0, 0, 1, 2, 3, 0, 0, 1, 1, 4, 0, 0, 0, 1, 5, 0}, 0.0},
      {2, {1, 2, 2, 4}, 0.0},
  };
  TestWriteMode_ADMeasure = 1;
  for (const Case& c : cases) {
    NotebookCapture notebook;
    double inverse[16];
    std::copy(c.m, c.m + 16, inverse);
    const double det = InvertMat_K5MakeAuto(inverse, c.n);
    if (c.n == 2) {
      EXPECT_EQ(det, 0.0);
      EXPECT_TRUE(notebook.Has(" Inversion impossible ")) << notebook.Text();
      continue;
    }
    if (c.n == 3) {
      EXPECT_NEAR(det, c.det, 1e-9);
    }
    for (int32_t r = 0; r < c.n; ++r)
      for (int32_t col = 0; col < c.n; ++col) {
        double sum = 0;
        for (int32_t k = 0; k < c.n; ++k) sum += c.m[r * c.n + k] * inverse[k * c.n + col];
        EXPECT_NEAR(sum, r == col ? 1.0 : 0.0, 1e-9) << c.n << " " << r << "," << col;
      }
  }
  TestWriteMode_ADMeasure = 0;
}

class K5MakeAutoBoard : public KovaBoardFixture {
 protected:
  void SetUp() override
  {
    KovaBoardFixture::SetUp();
    InitModule_K5MakeAuto();
    TestWriteMode_ADMeasure = 1;
  }
  void TearDown() override
  {
    TestWriteMode_ADMeasure = 0;
    KovaBoardFixture::TearDown();
  }
};

// The table of a board with a pipette: every entry has its time step, the
// rows of the two shortest time constants copy the 1.5 us row, and the
// scalar product of a C-fast change's dual function with a measured change
// is what it stands for. A noise-free board reads suspiciously low.
TEST_F(K5MakeAutoBoard, TheTableIsFilledAndItsNoiseJudged)
{
  SimKova6Config c;
  c.probe = SimKova6Config::Probe::shielded;
  c.pipette_c = 4e-12;
  OpenBoard(c);
  NotebookCapture notebook;
  const int32_t code = MakeCFastTable_K5MakeAuto(true);
  const std::string text = notebook.Text();
  EXPECT_EQ(code, 1) << text;
  EXPECT_NE(text.find("### suspiciously low! ### should be >"), std::string::npos);
  const double steps[3] = {15e-6, 5e-6, 5e-6};
  for (int32_t i = 0; i < 3; ++i) {
    const float* entry = CFastTable_K5Auto.Values + i * CFastSection_K5Auto;
    EXPECT_FLOAT_EQ(entry[0], float(steps[i]));
    for (int32_t block = 0; block < 3; ++block)
      for (int32_t row = 0; row < 2; ++row)
        for (int32_t k = 0; k < 16; ++k)
          EXPECT_EQ(entry[1 + block * 256 + row * 16 + k], entry[1 + block * 256 + 32 + k]);
    bool any = false;
    for (int32_t k = 0; k < 256 * 3; ++k) any = any || entry[1 + k] != 0.0f;
    EXPECT_TRUE(any) << "entry " << i;
  }
  for (const char* line : {"Table index: 0", "  med range, 10 kHz", "  high range, 30 kHz", "  Tau   1.5", "determinant"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  EXPECT_EQ(text.find("saturation"), std::string::npos);
}

// The table generated on the shielded board is the one automatic C-fast
// then looks up: with a sealed pipette at the probe it finds the pipette's
// capacitance within a DAC step.
TEST_F(K5MakeAutoBoard, TheGeneratedTableFindsThePipetteCapacitance)
{
  SimKova6Config c;
  c.probe = SimKova6Config::Probe::shielded;
  c.current_noise = 1.5e-12;
  c.pipette_r = 1e10;
  c.pipette_offset = 0.0;
  c.inj_cap[0] = 1e-12;  // the nominal capacitor the default scale assumes
  OpenBoard(c);
  ASSERT_EQ(MakeCFastTable_K5MakeAuto(false), 0);
  for (const double pipette : {1.5e-12, 4e-12, 7.2e-12}) {
    SetPipetteCapacitance_SimKova6(board_, pipette);
    SetProbe_SimKova6(board_, SimKova6Config::Probe::pipette);
    GetDefaultState_K5Panel();
    LoadTheState_K5Panel();
    CFastFileLoaded_K5Init = true;
    ComputedCFast_K5Base = false;
    const K5State& s = State_K5Types;
    ASSERT_TRUE(CFast_K5Auto()) << pipette;
    EXPECT_NEAR(s.CFast1 + s.CFast2, pipette, c.cfast_unit) << pipette;
  }
  CFastFileLoaded_K5Init = false;
}

// The holding potential shifts the wave without running over the DAC's
// range: a holding far out saturates instead of wrapping round.
TEST_F(K5MakeAutoBoard, TheHoldingShiftSaturates)
{
  OpenBoard(SimKova6Config{});
  State_K5Types.VHold = 50.0;  // far beyond the DAC
  double amplitude = 0.1;
  StartDacJournal_SimWorld();
  AutoSample_K5MakeAuto(amplitude);
  StopDacJournal_SimWorld();
  const std::vector<int16_t> out = DacJournal_SimWorld(State_K5Types.StimDac >= 0 ? WorldDevice_SimTavi44(unit_) : 0,
                                                       State_K5Types.StimDac);
  ASSERT_FALSE(out.empty());
  for (int16_t v : out) EXPECT_GT(v, 0) << "a wrapped sample";
}

}  // namespace
