// A photometry series on the simulated set-up: a monochromator driven by the
// wavelength channel, a cell loaded with a ratio dye, W1, W2, ratio and
// calcium traces stored and read back by the data files' walker.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "acquisition/tests/AcqHarness.h"
#include "photometry/Photometry.h"
#include "photometry/PhotometryPgf.h"
#include "platform/sim/SimLight.h"

namespace {

class PhotometrySeries : public AcqHarness {
 protected:
  void SetUp() override {
    AcqHarness::SetUp();
    InitModule_Photometry();
    InitModule_PhotometryPgf();
    // The expansion works on the pool's tree.
    Hook_PgfPoolTree_PgfBase = &poolTree;
  }
  void TearDown() override {
    Clear_SimLight();
    Hook_PgfPoolTree_PgfBase = nullptr;
    Settings_Setup.PhotoKind = 0;
    AcqHarness::TearDown();
  }
};

// Both read paths: ten cycles make a one-second sweep, read chunk by chunk
// as the samples arrive; four cycles a short one, read whole after its end.
// Either way the W traces lose the dark level (the backgrounds), and ratio
// and calcium, computed from them, follow what the cell's dye reports.
TEST_F(PhotometrySeries, RatioAndCalciumFollowTheCell) {
  struct Case {
    int32_t cycles;
    bool chunkWise;
  };
  const Case cases[] = {{10, true}, {4, false}};
  const int32_t board = OpenBoard(Brio3_Brio);
  ASSERT_GE(board, 0);
  SimLightConfig light;
  light.kind = SimLightKind::Monochromator;
  light.device = board;
  light.dac = 1;
  ASSERT_TRUE(SetSource_SimLight(light));
  SimFluorCellConfig cell;
  cell.device = board;
  cell.emit1_adc = 3;
  // A dark level of the size of the light: a W trace that kept it would
  // put calcium several per cent off.
  cell.dark = 0.5;
  cell.gain = 1.0;
  // Calcium rises slowly over the sweep (one cycle changes it by little).
  cell.calcium = {{{0.0, 100e-9}, {5.0, 600e-9}}};
  ASSERT_TRUE(SetCell_SimLight(cell));

  Settings_Setup.PhotoKind = 1;
  PhotometryParameters& p = *Params_Photometry;
  InitParams_Photometry(p, 1);
  p.FOffset = light.grating_offset;  // as a calibration finds them
  p.FSlope = light.grating_slope;
  p.DegreeOffset = light.degree;
  p.DacFilter = 1;
  p.Adc1Signal = 3;
  p.DeadTime = 0.002;
  p.Background1 = p.Background2 = cell.dark;
  DyeTruth_SimLight(p.Rmin, p.Rmax, p.Kd);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.cycles);
    ReopenSet();
    // The wavelength channel and four trace channels; one cycle of 340 and
    // 380 nm, 50 ms each.
    std::vector<std::pair<double, double>> cycles;
    for (int32_t k = 0; k < c.cycles; ++k) {
      cycles.emplace_back(0.05, 340.0);
      cycles.emplace_back(0.05, 380.0);
    }
    StimulationRecord* s = Sequence(cycles, 0.001, {{1, -1}, {-1, 3}, {-1, 3}, {-1, -1}, {-1, -1}});
    StimChannelRecord* w = ChannelOf(s, 1);
    w->StimToDac = Wavelength_Stim;
    w->PhotoCycleSegments = 2;
    w->PhotoCyclesPerSweep = c.cycles;
    w->PhotoAdaptLength = 0;
    for (int32_t kind = 1; kind <= 4; ++kind)
      ASSERT_TRUE(SetPhotoChannel_Photometry(s, ChannelOf(s, kind + 1), kind == 3 ? 4 : kind == 4 ? 5 : kind, true))
          << Messages();
    EXPECT_EQ(ChannelOf(s, 2)->CompressionFactor, 100);
    EXPECT_EQ(ChannelOf(s, 2)->CompressionSkip, 52);
    EXPECT_EQ(ChannelOf(s, 2)->CompressionOffset, -50);
    EXPECT_EQ(ChannelOf(s, 3)->CompressionOffset, 0);
    // The sequence expanded to its cycles before its slots are counted, as
    // the pulse generator's check leaves a pool sequence.
    char reason[128] = "";
    ASSERT_TRUE(AdjustStimulus_Photometry(s, reason)) << reason;
    EXPECT_EQ(Entries_Tree(w), 2 * c.cycles);
    bool chunkWise = false;
    beforePass = [&chunkWise](int32_t, int32_t) { chunkWise = chunkWise || Running_Continuous; };
    const double start = Now_SysClock();
    ASSERT_TRUE(RunSeries(s)) << Messages();
    beforePass = nullptr;
    EXPECT_EQ(chunkWise, c.chunkWise);

    std::string listing;
    const std::vector<double> stored = Stored(listing);
    // The walker lists the traces one after the other: W1, W2, ratio,
    // calcium, a point per cycle each.
    const size_t n = size_t(c.cycles);
    ASSERT_EQ(stored.size(), 4 * n) << listing;
    double rmin = 0, rmax = 0, kdSf = 0;
    DyeTruth_SimLight(rmin, rmax, kdSf);
    for (size_t i = 0; i < n; ++i) {
      // Each cycle's calcium where its two means sit, about its middle.
      const double truth = Calcium_SimLight(1, start + 0.1 * double(i) + 0.05);
      const double ratio = stored[2 * n + i];
      EXPECT_NEAR(kdSf * (ratio - rmin) / (rmax - ratio), truth, 0.01 * truth) << "cycle " << i << "\n" << listing;
      const double ca = stored[3 * n + i];
      EXPECT_NEAR(ca, truth, 0.01 * truth) << "cycle " << i;
    }
  }
}

}  // namespace
