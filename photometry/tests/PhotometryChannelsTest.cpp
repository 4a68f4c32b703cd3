// Photometry channels of a sequence: the wavelength channel's output and
// segments, the trace channels' links, order and compression.

#include <gtest/gtest.h>

#include <string>

#include "photometry/Photometry.h"
#include "photometry/PhotometryPgf.h"
#include "stimulus/tests/StimWorld.h"

namespace {

// Fixture with photometry kind 1. The 2 ms dead time and ADC signal 3 show up in the compression
// and input settings that SetPhotoChannel_Photometry writes.
class PhotometryChannels : public stim::StimWorld {
 protected:
  void SetUp() override {
    StimWorld::SetUp();
    InitModule_Photometry();
    Settings_Setup.PhotoKind = 1;
    InitParams_Photometry(*Params_Photometry, 1);
    Params_Photometry->DeadTime = 0.002;
    Params_Photometry->Adc1Signal = 3;
  }
  void TearDown() override {
    Settings_Setup.PhotoKind = 0;
    StimWorld::TearDown();
  }
  // A wavelength channel (DAC 1) of two 50 ms segments at 340 and 380 nm and
  // `traces` channels without output, sampled every millisecond.
  StimulationRecord* Sequence(int32_t traces, bool settings = true) {
    // DAC 1 carries the wavelengths; −1 gives the trace channels no output. Passing `settings`
    // false leaves the cycle fields at 0, as a fresh wavelength channel would have them.
    std::vector<int16_t> dacs = {1};
    for (int32_t k = 0; k < traces; ++k) dacs.push_back(-1);
    StimulationRecord* s = AddSequence("Fura", {{0.05, 340.0}, {0.05, 380.0}}, dacs);
    s->SampleInterval = 0.001;
    StimChannelRecord* w = Channel_Stim(s, 1);
    w->StimToDac = Wavelength_Stim;
    if (settings) {
      w->PhotoCycleSegments = 2;
      w->PhotoCyclesPerSweep = 1;
    }
    return s;
  }
  static std::string Text(const char* message) { return message; }
};

TEST_F(PhotometryChannels, EachWTraceAveragesItsOwnSegmentAfterTheDeadTime) {
  StimulationRecord* s = Sequence(4);
  // Kinds 1 and 2 (W1, W2) go to channels 2 and 3; kinds 4 and 5 (ratio, Ca) go to channels 4 and
  // 5.
  for (int32_t kind : {1, 2, 4, 5}) ASSERT_TRUE(SetPhotoChannel_Photometry(s, Channel_Stim(s, kind < 4 ? kind + 1 : kind), kind, true)) << kind;
  StimChannelRecord* w1 = Channel_Stim(s, 2);
  StimChannelRecord* w2 = Channel_Stim(s, 3);
  for (StimChannelRecord* w : {w1, w2}) {
    EXPECT_EQ(w->LinkChannel, 1);
    // At 1 ms sampling, one cycle of two 50 ms segments is 100 samples. 52 equals one segment's 50
    // samples plus the 2 dead-time samples.
    EXPECT_EQ(w->CompressionFactor, 100);
    EXPECT_EQ(w->CompressionSkip, 52);
    EXPECT_EQ(w->CompressionMode, 3);
    EXPECT_EQ(w->AdcMode, 1);
    EXPECT_EQ(w->AdcChannel, 3);
  }
  // The two offsets differ by one segment, 50 samples, so each W trace reads its own segment.
  EXPECT_EQ(w1->CompressionOffset, -50);
  EXPECT_EQ(w2->CompressionOffset, 0);
  StimChannelRecord* ratio = Channel_Stim(s, 4);
  StimChannelRecord* ca = Channel_Stim(s, 5);
  // Ratio and Ca are computed channels; only Ca carries a unit, molar.
  EXPECT_EQ(ratio->AdcMode, 4);
  EXPECT_STREQ(ratio->AdcUnit, "");
  EXPECT_EQ(ca->AdcMode, 4);
  EXPECT_STREQ(ca->AdcUnit, "M");
  char message[256] = "";
  for (int32_t n = 2; n <= 5; ++n) EXPECT_TRUE(ValidPhotoChannel_Photometry(s, Channel_Stim(s, n), false, message)) << message;
}

TEST_F(PhotometryChannels, RefusalsSayWhyAndChangeNothing) {
  struct Case {
    int32_t kind;  // asked for channel 2, the wavelength channel without settings yet
    const char* alert;
  };
  const Case cases[] = {
      {4, "Preceding \"Photo_W2\" channel not found!"},
      {3, "The stimulus has 2 segments but \"Photo_W3\" requires at least 3."},
  };
  for (const Case& c : cases) {
    // A fresh sequence for each case, so that one refusal cannot hide another's side effects.
    StimulationRecord* s = Sequence(3, false);
    StimChannelRecord* w = Channel_Stim(s, 1);
    StimChannelRecord* t = Channel_Stim(s, 2);
    const int16_t adc = t->AdcChannel;
    const uint8_t mode = t->AdcMode;
    Reset_UiResponder();
    EXPECT_FALSE(SetPhotoChannel_Photometry(s, t, c.kind, true)) << c.kind;
    EXPECT_EQ(stim::LastQuestion(), c.alert);
    // Everything the attempt touched is back.
    EXPECT_EQ(t->PhotoKind, 0);
    EXPECT_EQ(t->AdcChannel, adc);
    EXPECT_EQ(t->AdcMode, mode);
    EXPECT_EQ(w->PhotoCycleSegments, 0);
    EXPECT_EQ(w->PhotoCyclesPerSweep, 0);
    EXPECT_EQ(w->PhotoAdaptLength, 0);
  }
  // W1 must come before the first W2.
  StimulationRecord* s = Sequence(3);
  ASSERT_TRUE(SetPhotoChannel_Photometry(s, Channel_Stim(s, 2), 2, false));
  ASSERT_TRUE(SetPhotoChannel_Photometry(s, Channel_Stim(s, 3), 1, false));
  StimChannelRecord* ratio = Channel_Stim(s, 4);
  ratio->PhotoKind = 4;
  char message[256] = "";
  EXPECT_FALSE(ValidPhotoChannel_Photometry(s, ratio, true, message));
  EXPECT_EQ(Text(message), "\"Photo_W1\" channel must precede \"Photo_W2\"!");
}

TEST_F(PhotometryChannels, ASecondChannelOfAKindAlertsOnlyWhenAsked) {
  StimulationRecord* s = Sequence(2);
  ASSERT_TRUE(SetPhotoChannel_Photometry(s, Channel_Stim(s, 2), 1, false));
  Reset_UiResponder();
  // A second W1 is refused silently when no alert is asked for, and with the alert text otherwise;
  // the channel keeps kind 0.
  EXPECT_FALSE(SetPhotoChannel_Photometry(s, Channel_Stim(s, 3), 1, false));
  EXPECT_TRUE(stim::Questions().empty());
  EXPECT_FALSE(SetPhotoChannel_Photometry(s, Channel_Stim(s, 3), 1, true));
  EXPECT_EQ(stim::LastQuestion(), "Photometry: there is already a Photo Channel of this type!");
  EXPECT_EQ(Channel_Stim(s, 3)->PhotoKind, 0);
  EXPECT_FALSE(SetPhotoChannel_Photometry(s, Channel_Stim(s, 3), 6, true));
}

TEST_F(PhotometryChannels, ALostLinkIsFoundAgainBySearch) {
  StimulationRecord* s = Sequence(2);
  StimChannelRecord* t = Channel_Stim(s, 2);
  ASSERT_TRUE(SetPhotoChannel_Photometry(s, t, 1, false));
  t->LinkChannel = 7;  // its wavelength channel was deleted
  char message[256] = "";
  // Link 7 names no channel. Without repair the check fails; with repair it finds and stores
  // channel 1, the wavelength channel.
  EXPECT_FALSE(ValidPhotoChannel_Photometry(s, t, false, message));
  EXPECT_EQ(Text(message), "DA channel with activated \"use for Photometry\" not found!");
  EXPECT_TRUE(ValidPhotoChannel_Photometry(s, t, true, message));
  EXPECT_EQ(t->LinkChannel, 1);
  // Channels of no photometry kind, and imaging channels, pass untouched.
  Channel_Stim(s, 3)->PhotoKind = 12;
  EXPECT_TRUE(ValidPhotoChannel_Photometry(s, Channel_Stim(s, 3), true, message));
}

TEST_F(PhotometryChannels, TheWavelengthChannelDrivesTheConfiguredSource) {
  struct Case {
    uint8_t device;
    int16_t dacFilter;
    uint8_t mode;
    int16_t dac;
    uint8_t wantMode;
    int16_t wantDac;
  };
  // Each case starts from a DA setting that the configured device does not use. The first check
  // reports it and rewrites the mode and DAC to the wanted pair; the second check then passes.
  const Case cases[] = {{2, 0, 1, 2, 2, 0}, {1, 1, 1, 0, 1, 1}, {4, 3, 2, 0, 1, 3}};
  for (const Case& c : cases) {
    InitParams_Photometry(*Params_Photometry, c.device);
    Params_Photometry->DacFilter = c.dacFilter;
    StimulationRecord* s = Sequence(0);
    StimChannelRecord* w = Channel_Stim(s, 1);
    w->DacMode = c.mode;
    w->DacChannel = c.dac;
    char message[128] = "";
    EXPECT_FALSE(ValidStimChannel_Photometry(w, message)) << int(c.device);
    EXPECT_EQ(Text(message), "Photometry: Incorrect DA-channel!");
    EXPECT_EQ(w->DacMode, c.wantMode);
    EXPECT_EQ(w->DacChannel, c.wantDac);
    EXPECT_TRUE(ValidStimChannel_Photometry(w, message)) << message;
  }
  InitParams_Photometry(*Params_Photometry, 1);  // DAC 1, as the channel has
  StimulationRecord* s = Sequence(0);
  StimChannelRecord* w = Channel_Stim(s, 1);
  // The channel claims 3 segments per cycle but the stimulus has only 2.
  w->PhotoCycleSegments = 3;
  char message[128] = "";
  EXPECT_FALSE(ValidStimChannel_Photometry(w, message));
  EXPECT_EQ(Text(message), "Photometry: The stimulus has 2 segments but requires at least 3.");
  // A channel that no longer drives the wavelength fails, and so does a null channel.
  w->StimToDac = 0;
  EXPECT_FALSE(ValidStimChannel_Photometry(w, message));
  EXPECT_FALSE(ValidStimChannel_Photometry(nullptr, message));
}

}  // namespace
