#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "daq/Brio.h"
#include "potentiostat/Z7Init.h"
#include "potentiostat/tests/PotFixture.h"
#include "potservice/ZentoMeasure.h"

namespace {

// A looped-back Brio-3: the "trim DAC" is output 0, reading itself on input
// 0 with a hidden offset the search has to null.
class ZentoMeasureTest : public PotFixture {
 protected:
  void SetUp() override {
    PotFixture::SetUp();
    Open(SimBoardKind::Brio3, [](SimBoardConfig& c) {
      c.adc[0].offset = -0.25;
      c.noise = 0.0005;
    });
    sent_.clear();
  }
  // 1 V per 100 codes around code 1000: the input reads zero at code 1025.
  static void Send() {
    sent_.push_back(value_);
    SetDacReal_Brio(0, (value_ - 1000) / 100.0);
  }
  static inline uint16_t value_ = 0;
  static inline std::vector<uint16_t> sent_;
};

TEST_F(ZentoMeasureTest, OffsetSearchNullsTheInput) {
  value_ = 0;
  EXPECT_TRUE(AdjustOffset_ZentoMeasure(value_, 0, Send, 4095, false));
  ASSERT_FALSE(sent_.empty());
  EXPECT_EQ(sent_.front(), 1) << "a search from 0 starts at 1";
  EXPECT_NEAR(value_, 1025, 1);
  EXPECT_EQ(Error_ZentoTypes, 0);
  // A DAC that acts against the input: reversed, the same search works.
  value_ = 2000;
  const auto against = [] {
    sent_.push_back(value_);
    SetDacReal_Brio(0, -(value_ - 1000) / 100.0);
  };
  against();  // the trim DAC holds its value when the search starts
  EXPECT_TRUE(AdjustOffset_ZentoMeasure(value_, 0, against, 4095, true));
  EXPECT_NEAR(value_, 975, 1);
}

TEST_F(ZentoMeasureTest, EightBitSearchEndsAtItsLimit) {
  // The input stays positive whatever the 8-bit DAC does: the search runs
  // into its lower limit within its iteration limit.
  value_ = 128;
  const auto stuck = [] {
    sent_.push_back(value_);
    SetDacReal_Brio(0, 2.0);
  };
  stuck();
  sent_.clear();
  EXPECT_FALSE(AdjustOffset_ZentoMeasure(value_, 0, stuck, 255, false));
  EXPECT_EQ(Error_ZentoTypes, 0) << "a limit is no timeout and no exhaustion";
  EXPECT_LE(sent_.size(), 13u);
  EXPECT_LE(value_, 1);
}

TEST_F(ZentoMeasureTest, NoSamplesNoNull) {
  // With the interface closed nothing is sampled: the search must not take
  // the empty buffer's zero for a null.
  Shutdown_Brio();
  value_ = 700;
  EXPECT_FALSE(AdjustOffset_ZentoMeasure(value_, 0, Send, 4095, false));
  EXPECT_EQ(Error_ZentoTypes, MeasureError_ZentoTypes);
  EXPECT_EQ(value_, 700) << "nothing was tried";
}

TEST_F(ZentoMeasureTest, GainCommonModeAndNoise) {
  EXPECT_NEAR(Gain_ZentoMeasure(1, 1, 1.0), 1.0, 3e-3);
  Error_ZentoTypes = 0;
  EXPECT_EQ(CMR_ZentoMeasure(1, 1, 2, 1, 0.0), 3.4028234663852886e38);
  EXPECT_EQ(Error_ZentoTypes, MeasureError_ZentoTypes);
  Error_ZentoTypes = Timeout_ZentoTypes;
  CMR_ZentoMeasure(1, 1, 2, 1, 0.0);
  EXPECT_EQ(Error_ZentoTypes, Timeout_ZentoTypes) << "an earlier error stays";
  // The whole sine comes back on a loop-back: the rms of the averaged
  // period over its amplitude, sqrt(100 / 2).
  EXPECT_NEAR(CMR_ZentoMeasure(1, 1, 2, 1, 1.0), std::sqrt(50.0), 0.1);
  // An input nothing drives rejects it all.
  EXPECT_LT(CMR_ZentoMeasure(2, 1, 2, 9, 1.0), 0.05);
  State_ZentoTypes.CurrentAdc = 3;
  State_ZentoTypes.CurrentGain = 1000.0;
  EXPECT_NEAR(Noise_ZentoMeasure(), 0.0005 / 1000.0, 0.0002 / 1000.0);
}

}  // namespace
