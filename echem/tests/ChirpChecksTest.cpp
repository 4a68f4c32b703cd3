// The checks of chirp stimulus and result channels and the chirp waveform.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "datafiles/tests/ReplaySet.h"
#include "daq/ChirpReal.h"
#include "echem/Chirp.h"
#include "stimulus/CheckStim.h"

namespace {

// Sampling at 100 kHz, so a chirp segment of 1024 samples lasts 10.24 ms.
constexpr double Dt = 1e-5;

// Each test initialises the chirp modules on top of the replay set and shuts them down before the
// replay set is torn down, the reverse of the setup order.
class ChirpChecks : public ReplaySet {
 protected:
  void SetUp() override {
    ReplaySet::SetUp();
    InitModules_Chirp();
  }
  void TearDown() override {
    Shutdown_Chirp();
    ReplaySet::TearDown();
  }
  // A spectroscopy chirp channel with one constant segment and chirp
  // segments of the given points.
  StimChannelRecord* Channel(std::vector<int32_t> chirpPoints, uint8_t kind = SpectroscopyKind_Chirp) {
    TreeHandle& h = Trees();
    seq = static_cast<StimulationRecord*>(Create_Tree(h.StimTree, h.StimRoot));
    seq->SampleInterval = Dt;
    auto* c = static_cast<StimChannelRecord*>(Create_Tree(h.StimTree, seq));
    c->DacMode = ModeAnalog_Stim;
    c->StimToDac = Spectroscopy_Stim;
    c->ChirpKind = kind;
    // At 4 points per cycle, the top of the spectroscopy band is 100 kHz / 4 = 25 kHz.
    c->ChirpMinPoints = 4.0;
    // The constant segment of 100 samples comes first, so the chirp segments are segments 2
    // onward.
    Segment(c, Constant_Stim, 100 * Dt);
    for (int32_t n : chirpPoints) Segment(c, Chirp_Stim, n * Dt);
    return c;
  }
  StimSegmentRecord* Segment(StimChannelRecord* c, uint8_t segmentClass, double duration) {
    auto* g = static_cast<StimSegmentRecord*>(Create_Tree(Trees().StimTree, c));
    g->SegmentClass = segmentClass;
    g->StoreKind = Stored_Stim;
    g->Duration = duration;
    return g;
  }
  // A refusal as its alert shows it: the sequence, the channel, the text.
  std::string Refusal(const std::string& text, int32_t channel = 1) const {
    return "Error in sequence \"" + std::string(seq->EntryName) + "\", channel-" + std::to_string(channel) + ": \r" +
           text;
  }
  int32_t Points(StimChannelRecord* c, int32_t segment) {
    // Durations are stored in seconds; rounding back to samples keeps a product such as 1023.9999
    // from reading as 1023.
    return int32_t(std::lround(Segment_Stim(c, segment)->Duration / Dt));
  }
  // The sequence last built by Channel, which Refusal names; tests that build a sequence by hand
  // assign it themselves.
  StimulationRecord* seq = nullptr;
};

TEST_F(ChirpChecks, RefusedOrAdapted) {
  struct Case {
    const char* what;
    std::vector<int32_t> points;
    double minPoints;
    int32_t skip;
    const char* refusal;
  };
  const Case cases[] = {
      {"1000 points", {1000}, 4.0, 0, "Chirp: samples per segment must be a multiple of 2 for quadratic chirps."},
      {"unequal", {1024, 2048}, 4.0, 0, "Chirp: all segments must be of equal length for Spectroscopy or quadratic chirps."},
      {"skip all", {1024, 1024, 1024}, 4.0, 3, "Chirp: chirps to skip > number of chirps."},
      {"3 per cycle", {1024}, 3.0, 0, "Chirp: min. points per cycle must be a multiple of 2 for spectroscopy chirps."},
  };
  // Each bad channel must be refused with exactly one alert, then accepted when adapting without
  // asking again, and then pass without adapting.
  for (const Case& k : cases) {
    StimChannelRecord* c = Channel(k.points);
    c->ChirpMinPoints = k.minPoints;
    c->ChirpSkip = k.skip;
    const size_t asked = Asked_UiResponder().size();
    EXPECT_FALSE(CheckChannel_Chirp(seq, c, false)) << k.what;
    ASSERT_EQ(Asked_UiResponder().size(), asked + 1) << k.what;
    EXPECT_EQ(LastAlert(), Refusal(k.refusal)) << k.what;
    EXPECT_TRUE(CheckChannel_Chirp(seq, c, true)) << k.what;
    EXPECT_EQ(Asked_UiResponder().size(), asked + 1) << k.what;  // adapting asks nothing
    EXPECT_TRUE(CheckChannel_Chirp(seq, c, false)) << k.what << ": adapted channel passes";
  }
  // What the adaptions made of them.
  StimChannelRecord* c = Channel({1000});
  ASSERT_TRUE(CheckChannel_Chirp(seq, c, true));
  EXPECT_EQ(Points(c, 2), 1024);
  c = Channel({1024, 2048});
  ASSERT_TRUE(CheckChannel_Chirp(seq, c, true));
  EXPECT_EQ(Points(c, 3), 1024);
  c = Channel({1024, 1024, 1024});
  c->ChirpSkip = 3;
  ASSERT_TRUE(CheckChannel_Chirp(seq, c, true));
  EXPECT_EQ(c->ChirpSkip, 1);
  c = Channel({1024});
  c->ChirpMinPoints = 3.0;
  ASSERT_TRUE(CheckChannel_Chirp(seq, c, true));
  EXPECT_EQ(c->ChirpMinPoints, 4.0);
  c = Channel({1024});
  c->ChirpMinPoints = 1.5;  // silently the least there is
  EXPECT_TRUE(CheckChannel_Chirp(seq, c, false));
  EXPECT_EQ(c->ChirpMinPoints, 2.0);
  // Segments of 128 to 2048 samples pass as they are.
  for (int32_t n : {128, 256, 512, 2048}) EXPECT_TRUE(CheckChannel_Chirp(seq, Channel({n}), false)) << n;
}

TEST_F(ChirpChecks, TheSpectroscopyBandFollowsTheSegment) {
  StimChannelRecord* c = Channel({1024, 1024});
  ASSERT_TRUE(CheckChannel_Chirp(seq, c, false));
  // The band starts at one cycle per segment, 1 / (1e-5 x 1024) = 97.66 Hz.
  EXPECT_NEAR(c->ChirpStartFreq, 1.0 / (Dt * 1024), 1e-9);
  EXPECT_NEAR(c->ChirpEndFreq, 25000.0, 1e-9);
}

TEST_F(ChirpChecks, WithoutAChirpSegmentEvenAdaptingRefuses) {
  StimChannelRecord* c = Channel({});
  // With no chirp segment there is nothing to adapt, so both calls refuse the channel.
  EXPECT_FALSE(CheckChannel_Chirp(seq, c, true));
  EXPECT_FALSE(CheckChannel_Chirp(seq, c, false));
  EXPECT_EQ(LastAlert(), Refusal("Chirp: at least one chirp segment is needed."));
}

TEST_F(ChirpChecks, ExponentialChirpWithoutFrequencies) {
  StimChannelRecord* c = Channel({1000}, ExponentialKind_Chirp);
  // With StimToDac cleared the frequencies are not derived, and zeros are refused. Adapting sets
  // the start to 1 / (2 x 1e-5) = 50 kHz, the end to a hundredth of that (500 Hz), and the points
  // per cycle to 2.
  c->StimToDac = 0;
  EXPECT_FALSE(CheckChannel_Chirp(seq, c, false));
  EXPECT_EQ(LastAlert(), Refusal("Chirp: start and end frequencies cannot be zero."));
  ASSERT_TRUE(CheckChannel_Chirp(seq, c, true));
  EXPECT_DOUBLE_EQ(c->ChirpStartFreq, 1.0 / (2 * Dt));
  EXPECT_DOUBLE_EQ(c->ChirpEndFreq, 0.01 / (2 * Dt));
  EXPECT_DOUBLE_EQ(c->ChirpMinPoints, 2.0);
}

// A sequence is checked channel by channel: the refusal says which one, as
// the checker's other refusals do.
TEST_F(ChirpChecks, ARefusalNamesTheSequenceAndTheChannel) {
  StimChannelRecord* first = Channel({1024});
  Assign_Strings(seq->EntryName, "Chirp");
  auto* second = static_cast<StimChannelRecord*>(Create_Tree(Trees().StimTree, seq));
  second->DacMode = ModeAnalog_Stim;
  second->ChirpKind = LinearKind_Chirp;
  second->ChirpStartFreq = 10.0;
  second->ChirpEndFreq = 1.0 / Dt;  // above half the sampling rate
  Segment(second, Constant_Stim, 100 * Dt);
  Segment(second, Chirp_Stim, 1024 * Dt);
  // The first channel passes, so the refusal comes from channel 2. The alert names that channel,
  // and the checker's error message keeps the same text.
  EXPECT_TRUE(CheckChannel_Chirp(seq, first, false));
  EXPECT_FALSE(CheckChannel_Chirp(seq, second, false));
  const std::string alert = "Error in sequence \"Chirp\", channel-2: \r"
                            "Chirp: end frequency must be >= min_cycle_points * sampling_frequency.";
  EXPECT_EQ(LastAlert(), alert);
  EXPECT_EQ(std::string(ErrorMessage_CheckStim), alert);
}

TEST_F(ChirpChecks, PreChirpNeedsAConstantSegmentBefore) {
  TreeHandle& h = Trees();
  seq = static_cast<StimulationRecord*>(Create_Tree(h.StimTree, h.StimRoot));
  seq->SampleInterval = Dt;
  auto* c = static_cast<StimChannelRecord*>(Create_Tree(h.StimTree, seq));
  c->StimToDac = Spectroscopy_Stim;
  c->ChirpKind = SpectroscopyKind_Chirp;
  c->ChirpMinPoints = 4.0;
  c->PreChirp = 1;
  // A ramp in front of the chirp gives the pre-chirp no constant segment to follow; adapting turns
  // the pre-chirp off instead.
  Segment(c, Ramp_Stim, 100 * Dt);
  Segment(c, Chirp_Stim, 1024 * Dt);
  EXPECT_FALSE(CheckChannel_Chirp(seq, c, false));
  EXPECT_EQ(LastAlert(), Refusal("Chirp: \"Pre-Chirp\" requires a preceding constant segment."));
  ASSERT_TRUE(CheckChannel_Chirp(seq, c, true));
  EXPECT_EQ(c->PreChirp, 0);
}

TEST_F(ChirpChecks, ResultChannelLinks) {
  TreeHandle& h = Trees();
  seq = static_cast<StimulationRecord*>(Create_Tree(h.StimTree, h.StimRoot));
  auto* d = static_cast<StimChannelRecord*>(Create_Tree(h.StimTree, seq));
  d->ChirpKind = SpectroscopyKind_Chirp;
  d->LinkChannel = 1;
  d->CompressionFactor = 1;
  d->ChirpMinPoints = 8.0;
  auto* r = static_cast<StimChannelRecord*>(Create_Tree(h.StimTree, seq));
  r->AdcMode = ModeVirtual_Stim;
  r->AdcChannel = ImpZ_Chirp;
  char message[256] = "";
  r->LinkChannel = 0;
  // The checks run in order: a link channel must exist, it must have CompressionFactor 1, and it
  // must be marked for spectroscopy. Each failure writes its own message and returns false.
  EXPECT_FALSE(ValidChirpChannel_Chirp(seq, r, false, StringRef(message)));
  EXPECT_STREQ(message, "Chirp: there is no LINK channel.");
  r->LinkChannel = 1;
  d->CompressionFactor = 2;
  EXPECT_FALSE(ValidChirpChannel_Chirp(seq, r, false, StringRef(message)));
  EXPECT_STREQ(message, "Chirp: LINK channel must have a CompressionFactor = 1.");
  d->CompressionFactor = 1;
  EXPECT_FALSE(ValidChirpChannel_Chirp(seq, r, false, StringRef(message)));
  EXPECT_STREQ(message, "\"Use for Spectroscopy\" is not set in LINK channel of the DA-channel.");
  d->StimToDac = Spectroscopy_Stim;
  EXPECT_TRUE(ValidChirpChannel_Chirp(seq, r, false, StringRef(message)));
  // Defaults follow the result kind: ImpZ compresses by the link channel's 8 points per cycle and
  // stores reals, while Avg keeps every point and reads in amperes.
  GetStimDefaults_Chirp(seq, r);
  EXPECT_EQ(r->CompressionFactor, 8);  // one result point per frequency
  EXPECT_EQ(r->CompressionMode, StoreAsReal_Stim);
  EXPECT_STREQ(r->AdcUnit, "\xBD");
  r->AdcChannel = Avg_Chirp;
  GetStimDefaults_Chirp(seq, r);
  EXPECT_EQ(r->CompressionFactor, 1);
  EXPECT_STREQ(r->AdcUnit, "A");
}

TEST_F(ChirpChecks, PreChirpStaysInTheRoomBeforeTheSegment) {
  StimChannelRecord* c = Channel({1024});
  c->PreChirp = 1;
  // Eight samples of room before the segment, all set to 7, so any write beyond the room allowed
  // shows.
  std::vector<float> buffer(8 + 1024, 7.0f);
  float* samples = buffer.data() + 8;
  struct Case {
    int32_t room;
  };
  for (const Case k : {Case{3}, Case{8}}) {
    std::fill(buffer.begin(), buffer.end(), 7.0f);
    int32_t lead = k.room;
    // lead passes in the room before the samples and comes back as the number of samples the
    // pre-chirp used: at least 1 and at most the room.
    MakeChirpTemplate_Chirp(seq, c, Segment_Stim(c, 2), 1, 1024 * Dt, 1024, samples, lead);
    EXPECT_GE(lead, 1) << k.room;
    EXPECT_LE(lead, k.room);
    for (int32_t i = 0; i < 8 - k.room; ++i) EXPECT_EQ(buffer[size_t(i)], 7.0f) << k.room;
    std::span<const float> t = Create_FFT_Template(1024);
    // The sample just before the segment is the mean of the template's last two values, so the
    // periodic chirp leads in from its own end; values inside the segment are the template
    // unchanged.
    EXPECT_FLOAT_EQ(samples[-1], 0.5f * (t[1022] + t[1023]));
    EXPECT_FLOAT_EQ(samples[500], t[500]);
  }
}

// The template is one period of the chirp taken from offset 2n of a working buffer of 4n, with its
// start smoothed.
TEST(ChirpTemplate, FlatSpectrumSmoothedAtItsStart) {
  std::span<const float> t = Create_FFT_Template(256);
  ASSERT_EQ(t.size(), 256u);
  // Only the first 2 sqrt(n) + 1 values are smoothed; the rest is the chirp's.
  std::vector<float> work(4 * 256);
  MakeChirp_ChirpReal(256, work);
  // 2 sqrt(256) + 1 = 33 values are smoothed, so from index 40 on the template must equal the raw
  // chirp.
  for (int32_t i = 40; i < 256; ++i) EXPECT_FLOAT_EQ(t[size_t(i)], work[size_t(512 + i)]) << i;
  EXPECT_FLOAT_EQ(t[0], 0.5f * (work[512] + work[513]));
  // A length of 1000 gives no template. GetMultipleOf2 rounds up as shown: 1000 with 128 gives
  // 1024, 100 with 128 gives 128, and 3 with 2 gives 4.
  EXPECT_TRUE(Create_FFT_Template(1000).empty());
  EXPECT_EQ(GetMultipleOf2_Chirp(1000, 128), 1024);
  EXPECT_EQ(GetMultipleOf2_Chirp(100, 128), 128);
  EXPECT_EQ(GetMultipleOf2_Chirp(3, 2), 4);
}

}  // namespace
