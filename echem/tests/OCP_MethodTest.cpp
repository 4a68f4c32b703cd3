/*
 * Tests the open-circuit-potential method. CheckParameters turns an event's Duration into a
 * single-sweep stimulation that records the voltage input with the stimulus off, over one or two
 * segments. StartSequence adds the method text to the open set's store, builds the OCP analysis
 * and turns stimulus ranging off. AfterBreak turns ranging back on.
 */
#include "echem/OCP_Method.h"

#include <gtest/gtest.h>

#include <vector>

#include "amplifier/Amplifier.h"
#include "echem/tests/MethodWorld.h"
#include "stimulus/Stim.h"
#include "storage/Setup.h"

namespace {

using OCP_Method = MethodWorld;

TEST_F(OCP_Method, DurationSetsOneOrTwoSegments) {
  InitModule_OCP_Method();
  struct Case {
    double duration, expected;
    std::vector<double> segments;
    double samples;
  };
  // About a thousand samples per sweep, as far as the board's fastest interval (5 us) allows.
  const Case cases[] = {
      {0.0, 0.001, {0.001}, 200.0}, {10.0, 10.0, {10.0}, 1000.0}, {12.0, 12.0, {10.0, 2.0}, 1000.0}};
  // A zero duration is raised to 1 ms. 10 s fits one constant segment, and 12 s adds a continuous
  // segment for the rest: 10 + 2.
  for (const Case& c : cases) {
    ProtocolEventRecord* event = Insert(OcpEvent_ProtTree);
    event->P.Ocp.Duration = c.duration;
    StimulationRecord* s = CheckParameters_OCP_Method(event, true);
    ASSERT_NE(s, nullptr) << c.duration;
    EXPECT_DOUBLE_EQ(event->P.Ocp.Duration, c.expected);
    EXPECT_STREQ(s->EntryName, "OCP");
    EXPECT_STREQ(s->AnalysisName, "OCP");
    EXPECT_EQ(s->NumberSweeps, 1);
    EXPECT_TRUE(s->BreakOnNext);
    ASSERT_EQ(Entries_Tree(s), 1);
    StimChannelRecord* channel = Channel_Stim(s, 1);
    EXPECT_EQ(channel->DacMode, ModeOff_Stim) << "no stimulus";
    EXPECT_EQ(channel->AdcChannel, Settings_Setup.VoltageIn);
    ASSERT_EQ(Entries_Tree(channel), int32_t(c.segments.size())) << c.duration;
    double total = 0.0;
    for (size_t g = 0; g < c.segments.size(); ++g) {
      StimSegmentRecord* seg = Segment_Stim(channel, int32_t(g) + 1);
      EXPECT_NEAR(seg->Duration, c.segments[g], 1e-9);
      EXPECT_EQ(seg->SegmentClass, g == 0 ? Constant_Stim : Continuous_Stim);
      total += seg->Duration;
    }
    // The sample count is the total duration over SampleInterval. At the 5 us floor, 1 ms gives
    // 0.001 / 5e-6 = 200, and the tolerance of 10 allows for rounding of the interval.
    EXPECT_NEAR(total / s->SampleInterval, c.samples, 10.0) << c.duration;
  }
}

TEST_F(OCP_Method, StartAddsAnEntryAndTheAnalysisAndRestoresRanging) {
  InitModule_OCP_Method();
  ProtocolEventRecord* event = Insert(OcpEvent_ProtTree);
  event->P.Ocp.Duration = 12.0;
  // Ranging is switched on first, so the test can see StartSequence record it and turn it off, and
  // AfterBreak turn it back on.
  SetStimRanging_Amplifier(true);
  int32_t entry = 0;
  ASSERT_NE(StartSequence_OCP_Method(event, entry), nullptr);
  // The store starts empty, so the method text becomes entry 1.
  EXPECT_EQ(entry, 1);
  EXPECT_EQ(Entry(1).rfind("OCP", 0), 0u) << Entry(1);
  EXPECT_TRUE(OldStimRangingDefined_OCP_Method);
  EXPECT_FALSE(Settings_Setup.Pot_StimRange);
  MethodRecord* m = Method("OCP");
  ASSERT_NE(m, nullptr);
  // The analysis gets three functions, and its graph's X axis is scaled to the 12 s duration.
  ASSERT_EQ(Entries_Tree(m), 3);
  EXPECT_STREQ(Function(m, 1)->Name, "OCP-value");
  EXPECT_EQ(Function(m, 1)->Kind, 10);
  EXPECT_DOUBLE_EQ(Function(m, 1)->LeftBound, 0.95);
  EXPECT_STREQ(Function(m, 3)->Name, "time");
  EXPECT_STREQ(m->Graphs[0].Header, "Open Circuit Potential");
  EXPECT_DOUBLE_EQ(m->Graphs[0].XScaling.Max, 12.0);
  AfterBreak_OCP_Method();
  EXPECT_TRUE(Settings_Setup.Pot_StimRange);
  EXPECT_FALSE(OldStimRangingDefined_OCP_Method);
}

}  // namespace
