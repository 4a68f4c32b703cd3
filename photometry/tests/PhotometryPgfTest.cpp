// Imaging timing of a sequence and the expansion of its cycles.

#include "photometry/PhotometryPgf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "photometry/Photometry.h"
#include "stimulus/tests/StimWorld.h"

namespace {

// Fixture with imaging kind 1, a dead time of 1 ms, a resting wavelength of 360 and trace creation
// limited to W1, W2 and ratio. The count of three channels per region checked below follows from
// these three flags.
class PhotometryPgf : public stim::StimWorld {
 protected:
  void SetUp() override {
    StimWorld::SetUp();
    InitModule_Photometry();
    InitModule_PhotometryPgf();
    Settings_Setup.ImagingKind = 1;
    InitParams_Photometry(*Params_Photometry, 1);
    Params_Photometry->DeadTime = 0.001;
    Params_Photometry->Resting = 360.0;
    Params_Photometry->CameraTrigger = 2;
    Params_Photometry->CreateW1 = Params_Photometry->CreateW2 = true;
    Params_Photometry->CreateW3 = false;
    Params_Photometry->CreateRatio = true;
    Params_Photometry->CreateCa = false;
  }
  // Undoes the imaging kind set in SetUp before the base world is torn down.
  void TearDown() override {
    Settings_Setup.ImagingKind = 0;
    StimWorld::TearDown();
  }

  // A sequence with one ordinary stimulus channel of 6 s and imaging primed.
  StimulationRecord* Primed(double et2, double et3, int32_t cycles, int32_t rois) {
    // The sequence is 6 s long, so fifty 90 ms cycles plus the start segment still fit. The first
    // exposure is fixed at 20 ms; callers choose exposures 2 and 3, the cycle count and the region
    // count.
    StimulationRecord* s = AddSequence("Fura", {{6.0, -0.07}}, {0});
    s->SampleInterval = 1e-4;
    ImagingTiming_PhotometryPgf t{};
    t.Wavelength[0] = 340.0;
    t.Wavelength[1] = 380.0;
    t.Exposure[0] = 0.02;
    t.Exposure[1] = et2;
    t.Exposure[2] = et3;
    t.StartWait = 0.05;
    t.Readout = 0.03;
    t.Cycles = cycles;
    t.RoiCount = rois;
    EXPECT_TRUE(SetImagingParameters_PhotometryPgf(tree, s, t, true));
    return s;
  }

  // Finds the channel whose role is Imaging_Stim. If the sequence has none, c stays at its initial
  // nullptr, which lets the tests assert that no camera was written.
  static StimChannelRecord* Camera(StimulationRecord* s) {
    StimChannelRecord* c = nullptr;
    int32_t position = 0;
    GetTargetDASource_PhotometryPgf(s, Imaging_Stim, c, position);
    return c;
  }
};

// A segment's duration in milliseconds, rounded to whole microseconds. For example, 0.0090000001 s
// gives 9000.0001, which rounds to 9000 and yields 9.0, so an exact comparison survives floating
// noise.
double Ms(StimChannelRecord* c, int32_t n) { return std::round(Segment_Stim(c, n)->Duration * 1e6) / 1e3; }

TEST_F(PhotometryPgf, PrimingWritesOneCycleWithGapsFromReadout) {
  struct Case {
    double cycleTime;
    bool overlap;
    double gap1, gap2, gap3, cycle;
  };
  // Both exposures are 20 ms and the readout is 30 ms. With overlap, the free-running cycle is 60
  // ms; a cycle time of 0.1 s adds a third gap of 40 ms to reach 100. Without overlap, each gap
  // grows to 29 ms and the cycle to 100.
  const Case cases[] = {
      {0.0, true, 9, 9, 0, 60},
      {0.1, true, 9, 9, 40, 100},
      {0.0, false, 29, 29, 0, 100},
  };
  for (const Case& c : cases) {
    // Overlap readout is module-wide state, so the closing call turns it back on for the tests
    // that follow.
    DoEnableOverlapReadout_PhotometryPgf(c.overlap);
    StimulationRecord* s = AddSequence("Fura", {{1.0, 0.0}}, {0});
    s->SampleInterval = 1e-4;
    ImagingTiming_PhotometryPgf t{};
    t.Exposure[0] = t.Exposure[1] = 0.02;
    t.Readout = 0.03;
    t.CycleTime = c.cycleTime;
    t.Cycles = 1;
    ASSERT_TRUE(SetImagingParameters_PhotometryPgf(tree, s, t, false));
    StimChannelRecord* camera = Camera(s);
    ASSERT_NE(camera, nullptr);
    // The DAC channel equals the camera trigger of 2 set in SetUp.
    EXPECT_EQ(camera->DacChannel, 2);
    // Ten segments make one start segment plus nine per cycle; the expansion test's 451 = 1 + 9 ×
    // 50 uses the same layout.
    EXPECT_EQ(Entries_Tree(camera), 10);
    EXPECT_DOUBLE_EQ(Ms(camera, 4), c.gap1) << c.cycleTime << c.overlap;
    EXPECT_DOUBLE_EQ(Ms(camera, 7), c.gap2);
    EXPECT_DOUBLE_EQ(Ms(camera, 10), c.gap3);
    EXPECT_NEAR(GetCycleDuration_PhotometryPgf(s, camera) * 1e3, c.cycle, 1e-6);
    EXPECT_EQ(Segment_Stim(camera, 3)->Voltage, 5.0);
    EXPECT_EQ(Segment_Stim(camera, 4)->Voltage, 0.0);
    EXPECT_EQ(GetFramesPerCycle_PhotometryPgf(s, camera), 2);
  }
  DoEnableOverlapReadout_PhotometryPgf(true);
}

TEST_F(PhotometryPgf, PrimingChecksExposuresAndReadsTheTimingBack) {
  StimulationRecord* s = AddSequence("Fura", {{1.0, 0.0}}, {0});
  s->SampleInterval = 1e-4;
  ImagingTiming_PhotometryPgf t{};
  t.Readout = 0.03;
  // An all-zero timing is refused before anything is written, so no camera channel exists
  // afterwards.
  EXPECT_FALSE(SetImagingParameters_PhotometryPgf(tree, s, t, true));
  EXPECT_EQ(stim::LastQuestion(), "Imaging: Exposure Time 1 must be > zero!");
  EXPECT_EQ(Camera(s), nullptr);
  t.Exposure[0] = 0.01;
  t.Exposure[2] = 0.01;
  // Exposure 3 is refused while exposure 2 is zero.
  EXPECT_FALSE(SetImagingParameters_PhotometryPgf(tree, s, t, true));
  EXPECT_EQ(stim::LastQuestion(), "Imaging: Exposure Time 3 cannot be > zero, if Exposure Time 2 = zero!");

  // One wavelength, overlap readout: the readout given comes back.
  t.Exposure[2] = 0.0;
  t.Wavelength[0] = 340.0;
  t.Wavelength[1] = 380.0;
  t.Cycles = 7;
  t.RoiCount = 9;
  ASSERT_TRUE(SetImagingParameters_PhotometryPgf(tree, s, t, true));
  ImagingTiming_PhotometryPgf back{};
  ASSERT_TRUE(GetImagingParameters_PhotometryPgf(s, true, back));
  EXPECT_NEAR(back.Readout, 0.03, 1e-9);
  EXPECT_EQ(back.Cycles, 7);
  // A region count of 9 reads back as 6.
  EXPECT_EQ(back.RoiCount, 6);
  EXPECT_EQ(back.Wavelength[0], 340.0);
  // Wavelength 2 reads back as the resting 360 because exposure 2 is zero, leaving one frame per
  // cycle.
  EXPECT_EQ(back.Wavelength[1], 360.0);  // no exposure 2: the resting wavelength
  EXPECT_EQ(GetFramesPerCycle_PhotometryPgf(s, Camera(s)), 1);
  EXPECT_EQ(GetImagingWavelength_PhotometryPgf(s, 11), 340);
  // The same call returns 340 under imaging kind 1 and 0 under kind 5.
  Settings_Setup.ImagingKind = 5;
  EXPECT_EQ(GetImagingWavelength_PhotometryPgf(s, 11), 0);
}

TEST_F(PhotometryPgf, ExpansionRepeatsTheCycleAndCutsBack) {
  StimulationRecord* s = Primed(0.02, 0.0, 50, 0);
  StimChannelRecord* camera = Camera(s);
  char message[128] = "";
  // Fifty cycles of nine segments after the start segment give 1 + 450 = 451. Every later cycle
  // must copy the first one's durations and levels.
  ASSERT_TRUE(ExpandImaging_PhotometryPgf(tree, s, message)) << message;
  EXPECT_EQ(Entries_Tree(camera), 451);
  for (int32_t cycle = 1; cycle < 50; ++cycle)
    for (int32_t k = 2; k <= 10; ++k) {
      const StimSegmentRecord* first = Segment_Stim(camera, k);
      const StimSegmentRecord* copy = Segment_Stim(camera, k + 9 * cycle);
      ASSERT_EQ(copy->Duration, first->Duration);
      ASSERT_EQ(copy->Voltage, first->Voltage);
    }
  StimChannelRecord* wave = nullptr;
  int32_t position = 0;
  ASSERT_TRUE(GetTargetDASource_PhotometryPgf(s, Wavelength_Stim, wave, position));
  // The wavelength channel is expanded alongside the camera to the same length and still carries
  // 340 in the last cycle.
  EXPECT_EQ(Entries_Tree(wave), 451);
  EXPECT_EQ(Segment_Stim(wave, 3 + 9 * 49)->Voltage, 340.0);

  camera->PhotoCyclesPerSweep = 20;
  // Re-expanding with 20 cycles cuts the camera back to 1 + 9 × 20 = 181 segments.
  ASSERT_TRUE(ExpandImaging_PhotometryPgf(tree, s, message)) << message;
  EXPECT_EQ(Entries_Tree(camera), 181);
}

TEST_F(PhotometryPgf, RegionChannelsPerRoiAndKind) {
  // Two regions with three kinds each give six region channels on the ADC numbers listed below.
  StimulationRecord* s = Primed(0.02, 0.0, 10, 2);
  char message[128] = "";
  ASSERT_TRUE(ExpandImaging_PhotometryPgf(tree, s, message)) << message;
  std::vector<int32_t> numbers;
  StimChannelRecord* camera = Camera(s);
  const double cycle = GetCycleDuration_PhotometryPgf(s, camera);
  for (int32_t c = 1; c <= Entries_Tree(s); ++c) {
    StimChannelRecord* channel = Channel_Stim(s, c);
    if (!IsImagingChannel_PhotometryPgf(channel)) continue;
    numbers.push_back(channel->AdcChannel);
    EXPECT_GE(Entries_Tree(channel), 10);  // the camera and wavelength channels record too
    // Each region channel compresses one cycle into one point: the factor is the cycle length over
    // the 1e-4 s sample interval, and the skip is the negated offset.
    EXPECT_EQ(channel->CompressionFactor, int32_t(std::lround(cycle / 1e-4)));
    EXPECT_EQ(channel->CompressionSkip, -channel->CompressionOffset);
  }
  EXPECT_EQ(numbers, (std::vector<int32_t>{31, 32, 34, 36, 37, 39}));

  // One region fewer: the channels of region 2 lose their role and go.
  camera->PhotoRoiCount = 1;
  // Dropping to one region leaves that region's three channels.
  ASSERT_TRUE(ExpandImaging_PhotometryPgf(tree, s, message)) << message;
  int32_t regions = 0;
  for (int32_t c = 1; c <= Entries_Tree(s); ++c) regions += IsImagingChannel_PhotometryPgf(Channel_Stim(s, c));
  EXPECT_EQ(regions, 3);
}

TEST_F(PhotometryPgf, ExpansionFailures) {
  // A camera channel whose cycle lacks a segment: no cycle length.
  StimulationRecord* s = Primed(0.02, 0.0, 10, 0);
  StimChannelRecord* camera = Camera(s);
  void* last = Segment_Stim(camera, 10);
  // Priming wrote ten segments; deleting the last leaves the single cycle incomplete, which both
  // reports a message and asks a question.
  Delete_Tree(tree, last);
  char message[128] = "";
  EXPECT_FALSE(ExpandImaging_PhotometryPgf(tree, s, message));
  EXPECT_STREQ(message, "Expand Photo/Imaging channel: too few cycles defined.");
  EXPECT_EQ(stim::LastQuestion(), "Photometry stimulus: too few segments.");

  // Too many channels for the second new region channel.
  StimulationRecord* t = Primed(0.02, 0.0, 10, 1);
  // The sequence is filled with analog-recording channels, each with one default child entry, up
  // to 31. With ratio creation off, a new region then needs more channels than are allowed.
  for (int32_t c = 1; c <= Entries_Tree(t); ++c) Channel_Stim(t, c)->AdcMode = ModeAnalog_Stim;
  while (Entries_Tree(t) < 31) {
    auto* c = static_cast<StimChannelRecord*>(Create_Tree(tree, t));
    FillDefaultChannel_PgfPool(c);
    Create_Tree(tree, c);
  }
  Params_Photometry->CreateRatio = false;
  EXPECT_FALSE(ExpandImaging_PhotometryPgf(tree, t, message));
  EXPECT_STREQ(message, "Append ROI: creating too many channels,");
}

TEST_F(PhotometryPgf, RemovingImagingKeepsAnOutputOfARegionChannel) {
  StimulationRecord* s = Primed(0.02, 0.0, 10, 1);
  char message[128] = "";
  ASSERT_TRUE(ExpandImaging_PhotometryPgf(tree, s, message)) << message;
  StimChannelRecord* withOutput = nullptr;
  for (int32_t c = 1; c <= Entries_Tree(s); ++c)
    if (IsImagingChannel_PhotometryPgf(Channel_Stim(s, c))) withOutput = Channel_Stim(s, c);
  ASSERT_NE(withOutput, nullptr);
  // This region channel is given its own analog output on DAC 3, and removal must keep that output
  // alive.
  withOutput->DacMode = ModeAnalog_Stim;
  withOutput->DacChannel = 3;
  RemoveImaging_PhotometryPgf(tree, s);
  int32_t regions = 0, cameras = 0, waves = 0, withDac3 = 0;
  for (int32_t c = 1; c <= Entries_Tree(s); ++c) {
    StimChannelRecord* channel = Channel_Stim(s, c);
    regions += IsImagingChannel_PhotometryPgf(channel);
    cameras += (channel->StimToDac & Imaging_Stim) != 0;
    waves += (channel->StimToDac & Wavelength_Stim) != 0;
    withDac3 += channel->DacMode == ModeAnalog_Stim && channel->DacChannel == 3;
  }
  EXPECT_EQ(regions, 0);
  EXPECT_EQ(cameras, 0);
  EXPECT_EQ(waves, 0);
  EXPECT_EQ(withDac3, 1);
  // Removal clears every imaging, camera and wavelength role, while the original stimulus channel
  // keeps its single segment.
  EXPECT_EQ(Entries_Tree(Channel_Stim(s, 1)), 1);  // the stimulus channel itself stays
}

}  // namespace
