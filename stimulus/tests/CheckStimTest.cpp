/*
 * Tests the sequence check on small sequences that each test builds in the StimWorld tree. Each
 * test shows one behaviour: refusals and their text, limits on traces and sample points, repairs
 * that still pass, the fixed-channel flags, rounding durations to whole samples, and aligning
 * channels to channel one. Most cases start by shutting down the tree and setting root to null, so
 * that AddSequence starts a fresh tree. The refusal text is read back from ErrorMessage_CheckStim,
 * or from the last question when the check runs interactively.
 */
#include "stimulus/CheckStim.h"

#include <gtest/gtest.h>

#include "stimulus/tests/StimWorld.h"

using namespace stim;

namespace {

// The fixture gives every test the same output limits and a short call for the full check, with
// reporting switched on.
class CheckStim : public StimWorld {
 protected:
  void SetUp() override {
    StimWorld::SetUp();
    // 10.2396875 V is printed as "10.24 V" in the limit messages, so an 11 V holding or a -15 V
    // segment is past the limit.
    State_StimBase.MaxOutVolts = 10.2396875;
    State_StimBase.MaxDigOutBit = 15;
  }
  // report is passed as a local variable, so the caller never sees any change the check makes to
  // it.
  bool Check(StimulationRecord* s, bool interactive = false) {
    bool report = true;
    return Check_CheckStim(tree, s, report, interactive, false);
  }
  std::string Message() const { return ErrorMessage_CheckStim; }
};

// Each case spoils one field of a valid two-segment, two-channel sequence and expects the exact
// message, which names the sequence and, where it applies, the channel.
TEST_F(CheckStim, RefusalsNameTheSequenceAndChannel) {
  struct Case {
    const char* name;
    void (*spoil)(StimulationRecord*);
    const char* message;
  };
  const Case cases[] = {
      {"same DAC", [](StimulationRecord* s) { Channel_Stim(s, 2)->DacChannel = 0; },
       "Error in sequence \"A\", channel-2: DAC is already used."},
      {"bad DAC", [](StimulationRecord* s) { Channel_Stim(s, 2)->DacChannel = 9; },
       "Error in sequence \"A\", channel-2: Illegal DAC."},
      {"bad link", [](StimulationRecord* s) { Channel_Stim(s, 1)->LinkChannel = 5; },
       "Error in sequence \"A\", channel-1: LINK channel does not exist."},
      {"no sweeps", [](StimulationRecord* s) { s->NumberSweeps = 0; }, "Error in sequence \"A\": Negative number of sweeps."},
      {"continuous first",
       [](StimulationRecord* s) {
         // Segment 1 of two is made continuous, which is refused because only the last segment may
         // be continuous.
         Segment_Stim(Channel_Stim(s, 1), 1)->SegmentClass = Continuous_Stim;
       },
       "Error in sequence \"A\", channel-1: Only last segment can be continuous."},
      {"holding", [](StimulationRecord* s) { Channel_Stim(s, 1)->Holding = 11.0; },
       "Error in sequence \"A\", channel-1: Holding Voltage too large, maximum is:+  10.24 V"},
      {"compression", [](StimulationRecord* s) { Channel_Stim(s, 1)->CompressionFactor = 0; },
       "Error in sequence \"A\", channel-1: Compression Factor must be >= 1."},
      {"leak store", [](StimulationRecord* s) { Channel_Stim(s, 1)->LeakStoreMode = 1; },
       "Error in sequence \"A\", channel-1: Leak correction requires activation of Leak Pulses."},
      {"start segment", [](StimulationRecord* s) { s->DataStartSegment = 7; s->DataStartTime = 1.0; },
       "Error in sequence \"A\": DataStartSegment does not exist."},
  };
  for (const Case& c : cases) {
    // The tree is shut down and root cleared so that each case's sequence is the only one and is
    // again named "A".
    Shutdown_Tree(tree);
    root = nullptr;
    StimulationRecord* s = AddSequence("A", {{0.01, 0.0}, {0.02, -0.08}}, {0, 1});
    c.spoil(s);
    EXPECT_FALSE(Check(s)) << c.name;
    // A refused sequence is also marked invalid, not only reported.
    EXPECT_FALSE(s->Valid);
    EXPECT_EQ(Message(), c.message) << c.name;
  }
  // Interactive: the same text after a line break, in an "OK" alert.
  Shutdown_Tree(tree);
  root = nullptr;
  // Both channels are put on DAC 0, the same fault as the first case.
  StimulationRecord* s = AddSequence("A", {{0.01, 0.0}}, {0, 0});
  EXPECT_FALSE(Check(s, true));
  EXPECT_EQ(LastQuestion(), "Error in sequence \"A\", channel-2: \rDAC is already used.");
}

TEST_F(CheckStim, TracesTimeRangesAndSizes) {
  // There is one -1 entry per channel, and the AD channels are set just after, which gives 33
  // traces against a maximum of 32.
  std::vector<int16_t> offChannels(33, -1);
  StimulationRecord* s = AddSequence("T", {{0.01, 0.0}}, offChannels);
  for (int32_t i = 1; i <= Entries_Tree(s); ++i) Channel_Stim(s, i)->AdcChannel = 0;
  EXPECT_FALSE(Check(s));
  EXPECT_EQ(Message(), "Error in sequence \"T\": Too many Traces:   required: 33   maximum:  32");
  StimChannelRecord* c = Channel_Stim(s, 1);
  c->StoreAdc = true;
  c->LeakStoreMode = 2;
  s->NumberLeaks = 4;
  // Channels are deleted from the last one down, so the indices of those still to go do not shift.
  for (int32_t i = Entries_Tree(s); i > 1; --i) {
    void* extra = Get_Tree(s, i);
    Delete_Tree(tree, extra);
  }
  EXPECT_EQ(GetNumberOfTraces_CheckStim(s), 6);

  struct Case {
    double seconds;
    const char* requested;
  };
  // MaxStimPoints is the limit tested here, because MaxSamplePoints is set far above any of these
  // cases.
  State_StimBase.MaxStimPoints = 2000000;
  State_StimBase.MaxSamplePoints = 400000000;
  // At 0.1 ms per sample, 300 s is 3,000,000 points and 20,000 s is 200,000,000 points, both over
  // 2,000,000; 9 s is 90,000 points and fits.
  for (Case k : {Case{300.0, "3001 k"}, Case{20000.0, "201 M"}, Case{9.0, "90000 "}}) {
    StimulationRecord* t = AddSequence("R", {{k.seconds, 0.0}});
    t->SampleInterval = 1e-4;
    double bytes = 0.0;
    char message[257] = "";
    const bool fits = CheckTimeRange_CheckStim(t, Channel_Stim(t, 1), Channel_Stim(t, 1), bytes, message);
    if (k.seconds < 100.0) {
      EXPECT_TRUE(fits);
      // 90,000 points give 180,000 bytes, which is two bytes per point.
      EXPECT_NEAR(bytes, 180000.0, 1e-6);
      continue;
    }
    EXPECT_FALSE(fits);
    // The requested count is printed with a k or M suffix after the number, and the text ends with
    // "samples".
    EXPECT_EQ(std::string(message),
              std::string("Too many stimulus points:\rmax:   2000 ksamples\r      requesting:   ") + k.requested + "samples");
  }
}

// Each channel's time range is taken over the sequence as the channels before
// it left it: a wavelength channel takes its own timing in its check, and
// its longer segments count for the page width of the channels after it.
TEST_F(CheckStim, TimingThatAChannelsCheckChangesCountsForTheChannelsAfterIt) {
  StimulationRecord* s = AddSequence("W", {{0.01, 0.0}}, {0, 1, 2});
  s->SampleInterval = 1e-4;
  StimChannelRecord* wavelength = Channel_Stim(s, 2);
  wavelength->StimToDac = Wavelength_Stim;
  Segment_Stim(wavelength, 1)->Duration = 1.0;
  // The wavelength segment of 1 s at 0.1 ms is 10,000 samples, twice this limit.
  State_StimBase.MaxSamplePoints = 5000;
  EXPECT_FALSE(Check(s));
  EXPECT_TRUE(wavelength->OwnSegmentTime);
  // The refusal names channel 3 rather than channel 2, because the wavelength channel's longer
  // timing is applied during its own check.
  EXPECT_EQ(Message().rfind("Error in sequence \"W\", channel-3: Too many sample points:", 0), 0u) << Message();
}

TEST_F(CheckStim, RepairsThatDoNotRefuse) {
  // Channel 1 has no DA, and the other three channels use DAC 0, 1 and 2.
  StimulationRecord* s = AddSequence("A", {{0.01, -15.0}, {0.02, 0.3}}, {-1, 0, 1, 2});
  s->SampleInterval = 5e-3;
  // At a 5 ms interval, segment 1 of 10 ms is two samples; a start time of 3 ms in segment 1 is
  // reset to 0 along with the segment.
  s->DataStartTime = 3e-3;
  s->DataStartSegment = 1;
  StimChannelRecord* adOnly = Channel_Stim(s, 1);
  // A holding value and a Vmemb-relative flag on a channel without a DA are cleared, and its
  // stimulus-scale flag is kept.
  adOnly->Holding = 0.5;
  adOnly->StimToDac = UseStimScale_Stim | RelativeToVmemb_Stim;
  State_StimBase.MaxDigOutBit = 7;
  StimChannelRecord* bit = Channel_Stim(s, 3);
  bit->DacMode = ModeDigitalBit_Stim;
  bit->DacBit = 2;
  // On a digital-bit channel, -5 V becomes -1 and 0.3 V becomes 1, and a ramp becomes a constant
  // segment.
  Segment_Stim(bit, 1)->Voltage = -5.0;
  Segment_Stim(bit, 1)->SegmentClass = Ramp_Stim;
  StimChannelRecord* word = Channel_Stim(s, 4);
  word->DacMode = ModeDigitalPort_Stim;
  // A port value of 300 is clamped to 255, and the notebook records it.
  Segment_Stim(word, 2)->Voltage = 300.0;
  // The check still passes, even though it records the -15 V segment as an error message.
  EXPECT_TRUE(Check(s));
  EXPECT_TRUE(s->Valid);
  EXPECT_EQ(s->DataStartTime, 0.0);
  EXPECT_EQ(s->DataStartSegment, 0);
  EXPECT_EQ(adOnly->Holding, 0.0);
  EXPECT_EQ(adOnly->StimToDac, UseStimScale_Stim);
  EXPECT_EQ(Segment_Stim(bit, 1)->Voltage, -1.0);
  EXPECT_EQ(Segment_Stim(bit, 1)->SegmentClass, Constant_Stim);
  EXPECT_EQ(Segment_Stim(bit, 2)->Voltage, 1.0);
  EXPECT_EQ(Segment_Stim(word, 2)->Voltage, 255.0);
  EXPECT_TRUE(NotebookHas("Digital word out of range."));
  // The -15 V segment is reported once and does not refuse.
  EXPECT_EQ(Message(), "Error in sequence \"A\", channel-2: Segment Voltage too low, minimum is:-  10.24 V");
  // A data start segment of 2 stays.
  s->DataStartSegment = 2;
  // The data start segment and start time are set again here because the first check reset them.
  s->DataStartTime = 3e-3;
  EXPECT_TRUE(Check(s));
  EXPECT_EQ(s->DataStartSegment, 2);
}

// A sweep count from a damaged file does not keep the check walking sweeps
// that all look the same.
TEST_F(CheckStim, FixedSegmentsAreCheckedOnceHoweverManySweeps) {
  StimulationRecord* s = AddSequence("Many", {{0.01, 0.0}, {0.02, -0.08}, {0.01, 0.0}});
  // The sweep count is far beyond the editor's range, yet the check still finishes and passes.
  s->NumberSweeps = 2000000000;
  s->DataStartSegment = 2;
  s->DataStartTime = 1e-3;
  EXPECT_TRUE(Check(s));
  // A negative duration for segment 2 moves the start time past the data start segment, and the
  // check now refuses.
  Segment_Stim(Channel_Stim(s, 1), 2)->Duration = -0.01;
  EXPECT_FALSE(Check(s));
  EXPECT_EQ(Message(), "Error in sequence \"Many\": DataStartTime begins after DataStartSegment.");
}

TEST_F(CheckStim, SampleIntervalLimits) {
  StimulationRecord* s = AddSequence("A", {{3.0, 0.0}});
  s->SampleInterval = 1.5;
  // A zero sweep count would be refused as well, but the non-interactive check reports the sample
  // interval.
  s->NumberSweeps = 0;
  EXPECT_FALSE(Check(s));
  EXPECT_NE(Message().find("Sample interval too long, maximum is:  "), std::string::npos);
  // Interactive, the default "Set Max." sets 1 s and the sweep count is not looked at.
  EXPECT_TRUE(Check(s, true));
  // The default answer sets the interval to the 1 s maximum, and the check then passes.
  EXPECT_EQ(s->SampleInterval, 1.0);
  EXPECT_NE(Asked_UiResponder().back().buttons.size(), 0u);
  EXPECT_EQ(Asked_UiResponder().back().defaultButton, "Set Max.");
}

TEST_F(CheckStim, FixedFlagsNeedNoIncrementAtAll) {
  StimulationRecord* s = AddSequence("A", {{0.01, 0.0}, {0.02, 0.1}});
  StimChannelRecord* c = Channel_Stim(s, 1);
  StimSegmentRecord* g = Segment_Stim(c, 2);
  struct Case {
    bool scanRates;
    double dtFactor;
    double dvIncrement;
    int32_t voltageSource;
    bool fixed;
    bool paramDependent;
  };
  // Fields per row are scan rates, DeltaTFactor, DeltaVIncrement, VoltageSource, the expected
  // IsFixed and the expected ParamDependent. A voltage increment unfixes the channel only while
  // voltage source is 0, a zero time factor unfixes it with scan rates on, and voltage source 6
  // keeps it fixed but parameter dependent.
  const Case cases[] = {
      {false, 1.0, 0.0, 0, true, false}, {true, 1.0, 0.0, 0, true, false}, {true, 0.0, 0.0, 0, false, false},
      {false, 1.0, 0.01, 0, false, false}, {false, 1.0, 0.01, 1, true, false}, {false, 1.0, 0.0, 6, true, true},
  };
  for (const Case& k : cases) {
    s->UseScanRates = k.scanRates;
    g->DeltaTFactor = k.dtFactor;
    g->DeltaVIncrement = k.dvIncrement;
    g->VoltageSource = k.voltageSource;
    ComputeChannelIsFixed_CheckStim(s, c);
    EXPECT_EQ(c->IsFixed, k.fixed) << k.dtFactor << " " << k.dvIncrement << " " << k.voltageSource;
    EXPECT_EQ(c->ParamDependent, k.paramDependent);
  }
  g->VoltageSource = 0;
  // A duration source of 11 alone also makes the channel parameter dependent.
  g->DurationSource = 11;
  ComputeChannelIsFixed_CheckStim(s, c);
  EXPECT_TRUE(c->ParamDependent);
  // Asking for the last segment's amplitude unfixes a channel that the table rows left fixed.
  c->SetLastSegAmpl = true;
  ComputeChannelIsFixed_CheckStim(s, c);
  EXPECT_FALSE(c->IsFixed);
}

TEST_F(CheckStim, DurationsInWholeSamples) {
  struct Case {
    std::vector<std::pair<double, double>> segments;
    std::vector<double> repaired;
  };
  // At 0.1 ms, 0.26 ms becomes 3 samples (0.3 ms), and 0.04 ms becomes one whole sample (0.1 ms).
  const Case cases[] = {
      {{{2.6e-4, 0.0}, {2.6e-4, 0.0}}, {3e-4, 3e-4}},
      {{{4e-5, 0.0}, {1e-3, 0.0}}, {1e-4, 1e-3}},
  };
  for (const Case& k : cases) {
    Shutdown_Tree(tree);
    root = nullptr;
    StimulationRecord* s = AddSequence("A", k.segments);
    s->SampleInterval = 1e-4;
    bool change = false;
    bool changed = false;
    // With change false, off-grid durations make the call fail and nothing is repaired; with
    // change true, the same call repairs and passes.
    EXPECT_FALSE(CheckSampleInterval_CheckStim(s, false, change, changed));
    change = true;
    EXPECT_TRUE(CheckSampleInterval_CheckStim(s, false, change, changed));
    EXPECT_TRUE(changed);
    for (size_t j = 0; j < k.repaired.size(); ++j)
      EXPECT_NEAR(Segment_Stim(Channel_Stim(s, 1), int32_t(j + 1))->Duration, k.repaired[j], 1e-12);
  }
  // One sample is too short: "Fix" makes the first segment two intervals.
  Shutdown_Tree(tree);
  root = nullptr;
  // A 0.1 ms segment at a 0.1 ms interval is one sample, but at least two are needed.
  StimulationRecord* s = AddSequence("A", {{1e-4, 0.0}});
  s->SampleInterval = 1e-4;
  bool change = false;
  bool changed = false;
  EXPECT_FALSE(CheckSampleInterval_CheckStim(s, true, change, changed));
  EXPECT_EQ(LastQuestion(), "Error in sequence \"A\", channel-1: \rThere must be at least 2 points per DA channel: \rfix  1. segment ?");
  PushButton_UiResponder(2);  // the first button, "Fix"
  EXPECT_TRUE(CheckSampleInterval_CheckStim(s, true, change, changed));
  EXPECT_NEAR(Segment_Stim(Channel_Stim(s, 1), 1)->Duration, 2e-4, 1e-15);
  // Durations from a damaged pool, far beyond any sample count: refused,
  // their clamped counts never summed past the integer range.
  Shutdown_Tree(tree);
  root = nullptr;
  // Durations of plus and minus 1e300 test that the sample counts stay within the integer range.
  s = AddSequence("Huge", {{-1e300, 0.0}, {-1e300, 0.0}, {1e300, 0.0}});
  s->SampleInterval = 1e-4;
  change = false;
  EXPECT_FALSE(CheckSampleInterval_CheckStim(s, false, change, changed));
}

TEST_F(CheckStim, LockInCyclesInWholeSamples) {
  struct Case {
    double interval, cycle, result;
  };
  // A 1.03 ms cycle at 0.1 ms (10.3 samples) becomes 1 ms; a 0.5 ms cycle at 0.2 ms (2.5 samples)
  // becomes 0.8 ms.
  for (Case k : {Case{1e-4, 1.03e-3, 1e-3}, Case{2e-4, 5e-4, 8e-4}}) {
    Shutdown_Tree(tree);
    root = nullptr;
    StimulationRecord* s = AddSequence("L", {{0.01, 0.0}});
    s->SampleInterval = k.interval;
    StimChannelRecord* c = Channel_Stim(s, 1);
    c->StimToDac = LockInStim_Stim;
    c->LockInSine = true;
    c->SineCycle = k.cycle;
    Segment_Stim(c, 1)->SegmentClass = Sine_Stim;
    bool change = true;
    bool changed = false;
    EXPECT_TRUE(CheckSampleInterval_CheckStim(s, false, change, changed));
    EXPECT_NEAR(c->SineCycle, k.result, 1e-12);
  }
}

// "Test" with segment 2 a lock-in sine of one 20 ms cycle: every segment of
// the channel becomes whole cycles, not only the first, each change told in
// the notebook; the one lock-in channel conflicts with no other.
TEST_F(CheckStim, ALockInChannelsSegmentsAllBecomeWholeCyclesInTheOpen) {
  StimulationRecord* s = AddSequence("Test ", {{0.01, 0.0}, {0.02, -0.08}, {0.01, 0.0}});
  // The entry name is set to "Test" after creation, so the notebook lines quote exactly that name.
  std::snprintf(s->EntryName, sizeof s->EntryName, "Test");
  s->SampleInterval = 5e-5;
  StimChannelRecord* c = Channel_Stim(s, 1);
  c->StimToDac = LockInStim_Stim;
  c->SineKind = 2;
  c->LockInSine = true;
  c->SineCycle = 0.02;
  Segment_Stim(c, 2)->SegmentClass = Sine_Stim;
  bool change = true;
  bool changed = false;
  EXPECT_TRUE(CheckSampleInterval_CheckStim(s, false, change, changed));
  // The 10 ms segments 1 and 3 become one 20 ms cycle each; segment 2 is already 20 ms and is not
  // reported.
  for (int32_t j = 1; j <= 3; ++j) EXPECT_NEAR(Segment_Stim(c, j)->Duration, 0.02, 1e-12) << j;
  EXPECT_TRUE(NotebookHas("## LockIn: segment 1 of \"Test\" changed from 10 ms to 20 ms, whole LockIn cycles ##"));
  EXPECT_TRUE(NotebookHas("## LockIn: segment 3 of \"Test\" changed from 10 ms to 20 ms, whole LockIn cycles ##"));
  EXPECT_FALSE(NotebookHas("segment 2 of"));
  EXPECT_FALSE(NotebookHas("multiple LockIn Channels"));
  // Whole cycles already: nothing more to change or tell.
  const size_t lines = NotebookLines().size();
  EXPECT_TRUE(CheckSampleInterval_CheckStim(s, false, change, changed));
  EXPECT_EQ(NotebookLines().size(), lines);
}

TEST_F(CheckStim, ChannelsFollowTheTimingOfChannelOne) {
  StimulationRecord* s = AddSequence("A", {{0.01, 0.0}, {0.02, 0.1}, {0.01, 0.0}}, {0, 1, -1, 2, -1});
  StimChannelRecord* second = Channel_Stim(s, 2);
  // Channel 2 keeps only segment 1, while channel 1 has three segments and a 50 ms last segment.
  void* extra = Get_Tree(second, 3);
  Delete_Tree(tree, extra);
  extra = Get_Tree(second, 2);
  Delete_Tree(tree, extra);
  Segment_Stim(Channel_Stim(s, 1), 3)->Duration = 0.05;
  // Channel 4 gets a fourth default segment, one more than channel 1 has.
  auto* added = static_cast<StimSegmentRecord*>(Create_Tree(tree, Channel_Stim(s, 4)));
  FillDefaultStimSegment_PgfPool(s, added);
  // Channel 5 has no DA, and with its AD off it is used in neither direction.
  Channel_Stim(s, 5)->AdcMode = ModeOff_Stim;
  // Sync gives channel 2 a third segment at holding with channel 1's 50 ms, and trims channel 4
  // back to three segments.
  ASSERT_TRUE(SyncTimeSegments_CheckStim(tree, s, false));
  EXPECT_EQ(Entries_Tree(second), 3);
  EXPECT_EQ(Segment_Stim(second, 3)->VoltageSource, HoldingSource_Stim);
  EXPECT_EQ(Segment_Stim(second, 3)->Duration, 0.05);
  EXPECT_EQ(Entries_Tree(Channel_Stim(s, 4)), 3);
  // The trailing channel used in neither direction goes; the off DA of
  // channel 3 stays, its AD is in use.
  EXPECT_EQ(Entries_Tree(s), 4);

  Channel_Stim(s, 2)->LeakOn = true;
  Channel_Stim(s, 2)->DacMode = ModeOff_Stim;
  Channel_Stim(s, 2)->LeakStoreMode = 1;
  s->NumberLeaks = 4;
  // Leak pulses on a channel whose DA is off are refused, and the leak settings are cleared:
  // LeakOn, the leak count and the store mode.
  EXPECT_FALSE(CheckForLeak_CheckStim(s, true));
  EXPECT_FALSE(Channel_Stim(s, 2)->LeakOn);
  EXPECT_EQ(s->NumberLeaks, 0);
  EXPECT_EQ(Channel_Stim(s, 2)->LeakStoreMode, 0);
}

}  // namespace
