/*
 * Tests the potentiostat's automatic sample interval on sequences built by the StimWorld fixture.
 * Before each test, SetUp switches the program kind to potentiostat and sets every DA channel's
 * factor to 1. AutoSample then hands the fixture's text buffer to SetAutoSample_Amplifier, so a
 * refusal can be compared word for word. The tests check four things: the chosen interval and
 * filter factor, the compression fields written to channel 1, the bound a ramp puts on the
 * interval, and that refused sequences keep the values they had.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "amplifier/Amplifier.h"
#include "amplifier/PotAuto.h"
#include "stimulus/tests/StimWorld.h"
#include "storage/Digitizer.h"

namespace {

using stim::StimWorld;

// The potentiostat's automatic sample interval reads the sequence's own
// records: durations, classes, DA output, ramps; its result lands in the
// sequence and its channels.
class StimAutomatics : public StimWorld {
 protected:
  void SetUp() override {
    StimWorld::SetUp();
    // This runs after the base SetUp, so every test in this fixture sees the potentiostat kind.
    ProgramKind_StimBase = KindPotentiostat_StimBase;
    // With a factor of 1 on every DA channel, the ramp bound depends only on the DA units per volt
    // and the scan rate.
    for (DigitizerChannel& c : IO_Digitizer.daChannels) c.factor = 1.0;
  }
  bool AutoSample(StimulationRecord* s, bool allowContinuous = false) {
    // The passed length is 256, so the last of the 257 zeroed bytes always stays a terminator for
    // std::string(text).
    return SetAutoSample_Amplifier(s, false, allowContinuous, StringRef(text, sizeof text - 1));
  }
  char text[257] = {};
};

TEST_F(StimAutomatics, IntervalAndCompressionFollowTheSequence) {
  // 8 s of constant segments on a stimulus DA: 8 s / 80000 = 100 us, 80000
  // points halved three times to 10000: factor 8, skip 6, filter factor 24.
  StimulationRecord* s = AddSequence("Steps", {{2.0, 0.0}, {4.0, 0.1}, {2.0, 0.0}});
  s->SampleInterval = 1e-3;
  ASSERT_TRUE(AutoSample(s)) << text;
  EXPECT_DOUBLE_EQ(s->SampleInterval, 1e-4);
  EXPECT_DOUBLE_EQ(s->FilterFactor, 24.0);
  const StimChannelRecord* c = Channel_Stim(s, 1);
  EXPECT_EQ(c->CompressionFactor, 8);
  EXPECT_EQ(c->CompressionSkip, 6);
  EXPECT_EQ(c->CompressionMode, CompressedMode_PotAuto);

  // Without any DA output: 8 s / 10000 = 0.8 ms, made 0.5 ms, no compression.
  StimulationRecord* quiet = AddSequence("Quiet", {{2.0, 0.0}, {4.0, 0.1}, {2.0, 0.0}}, {-1});
  ASSERT_TRUE(AutoSample(quiet)) << text;
  EXPECT_DOUBLE_EQ(quiet->SampleInterval, 5e-4);
  EXPECT_DOUBLE_EQ(quiet->FilterFactor, 3.0);
  EXPECT_EQ(Channel_Stim(quiet, 1)->CompressionFactor, 1);
  EXPECT_EQ(Channel_Stim(quiet, 1)->CompressionMode, 0);
}

TEST_F(StimAutomatics, ARampMovesAtMostFourTenthsOfADaUnitPerSample) {
  StimulationRecord* s = AddSequence("Ramp", {{0.1, 0.0}, {0.5, 2.0}});
  Segment_Stim(Channel_Stim(s, 1), 2)->SegmentClass = Ramp_Stim;
  double minRate = 0.0, maxRate = 0.0;
  GetScanrateRange_StimDecode(s, Channel_Stim(s, 1), 0.0, minRate, maxRate);
  ASSERT_GT(maxRate, 0.0);
  // Converts 0.4 DA units to volts, then divides by the fastest ramp rate in V/s to get the
  // longest allowed interval in seconds.
  const double raw = 0.4 / DacUnitsPerVolt_BrioBase[0] / maxRate;
  ASSERT_TRUE(AutoSample(s)) << text;
  // The chosen interval may be rounded down from the raw bound, but by less than a factor of 5.
  EXPECT_LE(s->SampleInterval, raw);
  EXPECT_GT(s->SampleInterval, raw / 5.0);
}

TEST_F(StimAutomatics, RefusedSequencesKeepTheirIntervalAndCompression) {
  struct Case {
    uint8_t lastClass;
    bool allowContinuous;
    const char* refusal;  // nullptr: accepted
  };
  const Case cases[] = {
      {Chirp_Stim, true, "AutoSample: no \"Chirp\" segments allowed."},
      {Continuous_Stim, false, "AutoSample: no \"Continuous\" segments allowed."},
      {Continuous_Stim, true, nullptr},
  };
  for (const Case& k : cases) {
    StimulationRecord* s = AddSequence("Refused", {{2.0, 0.0}, {6.0, 0.1}});
    // Segment 2 is the last segment, so only its class changes between cases.
    Segment_Stim(Channel_Stim(s, 1), 2)->SegmentClass = k.lastClass;
    s->SampleInterval = 2e-3;
    Channel_Stim(s, 1)->CompressionFactor = 1;
    // The buffer is cleared so that a refusal text from an earlier case cannot match by accident.
    text[0] = 0;
    // The class is streamed as int because a uint8_t would print as a character.
    EXPECT_EQ(AutoSample(s, k.allowContinuous), k.refusal == nullptr) << int(k.lastClass);
    if (k.refusal != nullptr) {
      EXPECT_EQ(std::string(text), k.refusal);
      EXPECT_DOUBLE_EQ(s->SampleInterval, 2e-3);
      EXPECT_EQ(Channel_Stim(s, 1)->CompressionFactor, 1);
    } else {
      // An accepted sequence must get a new interval, which shows that the continuous segment did
      // not stop the computation.
      EXPECT_NE(s->SampleInterval, 2e-3);
    }
  }
  // A sequence without channels finds nothing to use.
  StimulationRecord* empty = AddSequence("Empty", {}, {});
  EXPECT_FALSE(AutoSample(empty));
  EXPECT_EQ(std::string(text), "AutoSample: no segments found to use.");
}

}  // namespace
