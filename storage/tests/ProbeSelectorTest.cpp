/*
 * Tests the probe selector functions in their one-probe form. SegmentAmplitude_ProbeSelector
 * answers through Hook_SegmentTemplateVoltage_StimDecode, so one test installs RecordTemplate,
 * which stores every argument in gCall and returns a fixed voltage. PresentHolding_ProbeSelector
 * is checked against holding values written into IO_Digitizer's DA channel table. The remaining
 * functions are checked for fixed answers, zeroed out-parameters or untouched ones.
 */
#include "storage/ProbeSelector.h"

#include <gtest/gtest.h>

#include "storage/Digitizer.h"
#include "platform/sys/tests/Restore.h"

namespace {

// One field per hook parameter, in the hook's order, so each can be compared with what the caller
// passed.
struct TemplateCall {
  int32_t sweep;
  StimulationRecord* sequence;
  StimChannelRecord* channel;
  StimSegmentRecord* segment;
  double holding;
  bool keep;
};
TemplateCall gCall{};

double RecordTemplate(int32_t sweep, StimulationRecord* sequence, StimChannelRecord* channel,
                      StimSegmentRecord* segment, double holding, bool keep) {
  gCall = TemplateCall{sweep, sequence, channel, segment, holding, keep};
  // -0.125 is exact in binary, so EXPECT_EQ can compare the forwarded result without a tolerance.
  return -0.125;
}

}  // namespace

TEST(ProbeSelector, SegmentAmplitudeIsTheTemplateVoltage) {
  Restore templateVoltage(Hook_SegmentTemplateVoltage_StimDecode);
  // Before the recording hook is installed, the amplitude is expected to be 0.0 whatever sweep and
  // holding are given.
  EXPECT_EQ(SegmentAmplitude_ProbeSelector(3, nullptr, nullptr, nullptr, 0.5, true), 0.0);
  Hook_SegmentTemplateVoltage_StimDecode = RecordTemplate;
  // The ints only supply three distinct addresses. RecordTemplate stores the pointers and never
  // reads through them.
  int a = 0, b = 0, c = 0;
  auto* sequence = reinterpret_cast<StimulationRecord*>(&a);
  auto* channel = reinterpret_cast<StimChannelRecord*>(&b);
  auto* segment = reinterpret_cast<StimSegmentRecord*>(&c);
  EXPECT_EQ(SegmentAmplitude_ProbeSelector(4, sequence, channel, segment, -0.07, false), -0.125);
  EXPECT_EQ(gCall.sweep, 4);
  EXPECT_EQ(gCall.sequence, sequence);
  EXPECT_EQ(gCall.channel, channel);
  EXPECT_EQ(gCall.segment, segment);
  // The holding is passed through as the same double, so exact equality holds for -0.07.
  EXPECT_EQ(gCall.holding, -0.07);
  EXPECT_FALSE(gCall.keep);
}

TEST(ProbeSelector, PresentHoldingIsTheDAChannelsHolding) {
  // Channel i gets 0.01 * (i + 1); for example, channel 3 holds 0.04 and channel 7 holds 0.08.
  for (int32_t i = 0; i < DacChannels_Setup; ++i) IO_Digitizer.daChannels[i].holdingValue = 0.01 * (i + 1);
  struct Case {
    int32_t dacChannel;
    double holding;
  };
  // Digital ports and the special DA numbers have no entry in the table.
  const Case cases[] = {{0, 0.01}, {3, 0.04}, {7, 0.08}, {8, 0.0}, {10, 0.0}, {13, 0.0}, {-1, 0.0}};
  // Numbers 8, 10, 13 and -1 must give 0.0 even though the table was just filled with nonzero
  // values.
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(PresentHolding_ProbeSelector(nullptr, c.dacChannel), c.holding) << c.dacChannel;
}

TEST(ProbeSelector, OneProbeAnswers) {
  char reason[64] = "";
  EXPECT_TRUE(ProcessSolutionIndex_ProbeSelector(1, 5, true, reason));
  EXPECT_TRUE(ProcessSolutionValue_ProbeSelector(1, 1.5, false, "KCl", reason));
  EXPECT_FALSE(SetDASourceHolding_ProbeSelector());
  EXPECT_TRUE(ValidHolding_ProbeSelector());
  EXPECT_TRUE(ExpandStim_ProbeSelector(nullptr, true));
  EXPECT_FALSE(DisableChannels_ProbeSelector(nullptr, nullptr, true));

  // All five start nonzero; their sum of 0 after the call shows the function overwrote them.
  int32_t first = 1, index = 2, count = 3, series = 4, seriesCount = 5;
  EXPECT_TRUE(SetFirstActiveProbe_ProbeSelector(nullptr, first, index, count, series, seriesCount));
  EXPECT_EQ(first + index + count + series + seriesCount, 0);

  // 17 and 12 are arbitrary markers: equality afterwards shows these calls leave their
  // out-parameters alone.
  int32_t trace = 17;
  GetTraceID_ProbeSelector(nullptr, nullptr, trace);
  GetTraceIDLeak_ProbeSelector(nullptr, nullptr, trace);
  CollapseStimSeq_ProbeSelector(nullptr, trace, true);
  EXPECT_EQ(trace, 17);
  int32_t windows = 12;
  AddWindowSelection_ProbeSelector(windows);
  EXPECT_EQ(windows, 12);

  // Both flags start true so the expected false values show EndOfSeries_ProbeSelector clears them;
  // the same holds for flag in Resume_ProbeSelector.
  bool repeat = true, reselect = true;
  EXPECT_TRUE(EndOfSeries_ProbeSelector(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, repeat, reselect, true));
  EXPECT_FALSE(repeat);
  EXPECT_FALSE(reselect);
  bool flag = true;
  EXPECT_TRUE(Resume_ProbeSelector(1, 2, 3, 4, 5, 6, 7, 8, flag));
  EXPECT_FALSE(flag);
}
