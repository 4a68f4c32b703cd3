/*
 * Tests the stimulus decoding functions. They cover sweep values from increment rules, sweep-list
 * instructions, carrying the last segment's amplitude into the next sweep, and segment durations.
 * They also cover the sample layout of a sweep, page widths and sweep intervals, voltage, leak and
 * scan-rate ranges, and turning a trace sample into a stimulus amplitude. Most tests build a
 * sequence with AddSequence and then change one field at a time, so each expectation follows from
 * the values set just above it. Where a test needs a global hook, it installs it through Restore,
 * which puts the previous hook back when the scope ends.
 */
#include "stimulus/StimDecode.h"

#include <gtest/gtest.h>

#include <cmath>

#include "stimulus/tests/StimWorld.h"
#include "platform/sys/tests/Restore.h"

using namespace stim;

namespace {

class StimDecode : public StimWorld {};

TEST_F(StimDecode, IncrementRulesGiveTheirSweepValues) {
  struct Case {
    const char* name;
    uint8_t mode;
    double v, d, f;
    int32_t sweeps;
    std::vector<double> values;
  };
  // Each row lists the values for sweeps 1 to n in order. For example, "toggle" from 1 with delta
  // 0.25 alternates above and below the start at growing distance: 1, 1.25, 0.75, 1.5, 0.5. Mode
  // 42 is unknown and behaves like a plain increase. "log with factor 0" gives 3, 4, 3.
  const Case cases[] = {
      {"negative factor, no delta", 3, 2.0, 0.0, -1.0, 4, {2, -2, 2, -2}},
      {"negative factor with delta", 0, 2.0, 0.5, -1.0, 4, {2, 1.5, 2, 1.5}},
      {"interleave +", 2, 0.0, 1.0, 1.0, 6, {0, 2, 1, 4, 3, 5}},
      {"interleave -", 3, 0.0, 1.0, 1.0, 6, {5, 3, 4, 1, 2, 0}},
      {"alternate", 4, 0.0, 1.0, 1.0, 5, {0, 4, 1, 3, 2}},
      {"toggle", 10, 1.0, 0.25, 1.0, 5, {1, 1.25, 0.75, 1.5, 0.5}},
      {"log increase", 5, 0.0, 1.0, 2.0, 5, {0, 1, 2, 4, 8}},
      {"linear with factor", 0, 1.0, 0.0, 2.0, 4, {1, 2, 4, 8}},
      {"factor 1 ignores log", 9, 0.0, 1.0, 1.0, 5, {0, 4, 1, 3, 2}},
      {"decrease", 1, 0.0, 1.0, 1.0, 3, {2, 1, 0}},
      {"unknown mode as increase", 42, 0.0, 1.0, 1.0, 3, {0, 1, 2}},
      {"log with factor 0", 5, 3.0, 1.0, 0.0, 3, {3, 4, 3}},
  };
  for (const Case& c : cases) {
    // Only NumberSweeps is set, because rules that count from the far end, such as decrease (2, 1,
    // 0 for three sweeps), need the sweep count.
    StimulationRecord s{};
    s.NumberSweeps = c.sweeps;
    for (int32_t n = 1; n <= c.sweeps; ++n) {
      const double v = IncrementedValue_StimDecode(n, &s, c.v, c.d, c.f, c.mode);
      EXPECT_TRUE(std::isfinite(v));
      EXPECT_DOUBLE_EQ(v, c.values[size_t(n - 1)]) << c.name << " sweep " << n;
    }
  }
  // Without a sequence, the result is 0 rather than the start value of 5.
  EXPECT_EQ(IncrementedValue_StimDecode(1, nullptr, 5.0, 1.0, 1.0, 0), 0.0);
}

TEST_F(StimDecode, SweepListsChooseTheFirstSegmentInOtherSweeps) {
  struct Case {
    const char* instruction;
    std::vector<int32_t> active;  // of sweeps 1..9
  };
  // STIMSWP is found in any letter case anywhere in the text, and ranges such as 3-5 expand. Text
  // with no STIMSWP makes every sweep active. An unclosed list, a semicolon or a non-number makes
  // no sweep active.
  const Case cases[] = {
      {"", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"sum of traces", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"x StimSwp(1,3-5, 8) y", {1, 3, 4, 5, 8}},
      {"STIMSWP(2-3)", {2, 3}},
      {"STIMSWP(1,3", {}},
      {"STIMSWP(1;3)", {}},
      {"STIMSWP(x)", {}},
  };
  StimulationRecord* s = AddSequence("A", {{0.01, 0.1}, {0.01, 0.2}});
  s->NumberSweeps = 9;
  StimChannelRecord* c = Channel_Stim(s, 1);
  for (const Case& k : cases) {
    std::snprintf(c->BuildInstruction, sizeof c->BuildInstruction, "%s", k.instruction);
    for (int32_t n = 1; n <= 9; ++n) {
      const bool active = std::find(k.active.begin(), k.active.end(), n) != k.active.end();
      EXPECT_EQ(SweepActive_StimDecode(c, n), active) << k.instruction << " " << n;
      // In an inactive sweep, segment 2 outputs segment 1's 0.1 V instead of its own 0.2 V.
      EXPECT_DOUBLE_EQ(SegmentVoltage_StimDecode(n, s, c, Segment_Stim(c, 2), 0.0), active ? 0.2 : 0.1);
    }
  }
}

// With "Set Last Seg. Amplitude" each sweep starts where the one before
// ended; the segment that ends a sweep is the last one output in it.
TEST_F(StimDecode, LastSegmentAmplitudeCarriesFromSweepToSweep) {
  StimulationRecord* s = AddSequence("A", {{0.01, 0.0}, {0.01, 0.01}, {0.01, 0.5}});
  s->NumberSweeps = 4;
  StimChannelRecord* c = Channel_Stim(s, 1);
  c->SetLastSegAmpl = true;
  c->StimToDac = RelativeToVmemb_Stim;
  StimSegmentRecord* last = Segment_Stim(c, 3);
  last->StoreKind = LastSweepOnly_Stim;  // output in sweep 4 only
  Segment_Stim(c, 2)->DeltaVIncrement = 0.01;
  // Sweep k ends at segment 2 (k < 4): holding + 0.01 x k.
  EXPECT_DOUBLE_EQ(ChannelHolding_StimDecode(1, s, c, -0.07), -0.07);
  // Sweep 1 ends at segment 2's 0.01 V, measured relative to -0.07, so sweep 2 starts at -0.06.
  EXPECT_NEAR(ChannelHolding_StimDecode(2, s, c, -0.07), -0.06, 1e-12);
  EXPECT_NEAR(ChannelHolding_StimDecode(3, s, c, -0.07), -0.07 + 0.01 + 0.02, 1e-12);
  // The carried level adds up over the sweeps: -0.06, then +0.02 gives -0.04, then +0.03 gives
  // -0.01.
  EXPECT_NEAR(ChannelHolding_StimDecode(4, s, c, -0.07), -0.07 + 0.01 + 0.02 + 0.03, 1e-12);
  c->SetLastSegAmpl = false;
  // With the flag cleared, every sweep starts again from the plain holding value.
  EXPECT_DOUBLE_EQ(ChannelHolding_StimDecode(4, s, c, -0.07), -0.07);
  // The template voltage ignores the carried level unless asked to keep it.
  c->SetLastSegAmpl = true;
  EXPECT_NEAR(SegmentTemplateVoltage_StimDecode(2, s, c, Segment_Stim(c, 1), -0.07, false), -0.07, 1e-12);
  EXPECT_NEAR(SegmentTemplateVoltage_StimDecode(2, s, c, Segment_Stim(c, 1), -0.07, true), -0.06, 1e-12);
  // Asking for the carried level in the template voltage must not change the channel's flag.
  EXPECT_TRUE(c->SetLastSegAmpl);
}

TEST_F(StimDecode, DurationsFromParametersScanRatesAndIncrements) {
  StimulationRecord* s = AddSequence("A", {{0.01, -0.1}, {0.01, 0.1}, {0.01, 0.0}});
  s->NumberSweeps = 3;
  StimChannelRecord* c = Channel_Stim(s, 1);
  auto* r = static_cast<StimRootRecord*>(root);
  // The pool-root hook points at the fixture's root so that parameter lookups read r->Params;
  // Restore resets the hook at the end of the test.
  Restore poolRoot(Hook_PgfPoolRoot_PgfBase, &root);
  r->Params[0] = -0.5;
  StimSegmentRecord* g1 = Segment_Stim(c, 1);
  g1->DurationSource = 2;
  g1->DeltaTIncrement = 0.001;
  // Duration source 2 takes its value from the first parameter, which is -0.5 here.
  EXPECT_DOUBLE_EQ(SegmentDuration_StimDecode(1, s, c, g1), 0.0);  // p1 < 0 counts as 0
  // Sweep 3 adds the increment twice: 0 + 2 x 0.001 = 0.002 s.
  EXPECT_DOUBLE_EQ(SegmentDuration_StimDecode(3, s, c, g1), 0.002);
  // Decoding computes durations without writing them back into the segment.
  EXPECT_DOUBLE_EQ(g1->Duration, 0.0);
  // Scan rates: a ramp from -0.1 to 0.1 at 2 V/s takes 0.1 s; a zero rate 0.
  s->UseScanRates = true;
  StimSegmentRecord* ramp = Segment_Stim(c, 2);
  ramp->SegmentClass = Ramp_Stim;
  ramp->ScanRate = 2.0;
  // The ramp covers 0.2 V at 2 V/s, which takes 0.1 s.
  EXPECT_DOUBLE_EQ(SegmentDuration_StimDecode(1, s, c, ramp), 0.1);
  ramp->ScanRate = 0.0;
  EXPECT_DOUBLE_EQ(SegmentDuration_StimDecode(1, s, c, ramp), 0.0);
  // Other classes ignore the duration factor with scan rates.
  StimSegmentRecord* g3 = Segment_Stim(c, 3);
  g3->DeltaTFactor = 3.0;
  EXPECT_DOUBLE_EQ(SegmentDuration_StimDecode(2, s, c, g3), 0.01);
  s->UseScanRates = false;
  // Without scan rates, the factor scales sweep 2's duration: 0.01 x 3 = 0.03 s.
  EXPECT_NEAR(SegmentDuration_StimDecode(2, s, c, g3), 0.03, 1e-15);
}

TEST_F(StimDecode, TimeLayoutOfASweep) {
  StimulationRecord* s = AddSequence("A", {{0.01, 0.0}, {0.02, -0.08}, {0.01, 0.0}});
  s->SampleInterval = 1e-4;
  StimChannelRecord* c = Channel_Stim(s, 1);
  Segment_Stim(c, 1)->StoreKind = NotStored_Stim;
  double notStored = 0.0;
  // A data start shorter than one sample interval at the sweep's start is 0.
  s->DataStartSegment = 1;
  s->DataStartTime = 5e-5;
  // 5e-5 s is below the 1e-4 s interval, so the delay rounds to none.
  EXPECT_EQ(DataDelay_StimDecode(1, s, notStored), 0.0);
  s->DataStartSegment = 2;
  s->DataStartTime = 0.002;
  // The delay is segment 1's 10 ms plus 2 ms into segment 2. The 10 ms also come back as the
  // not-stored time because segment 1 is NotStored.
  EXPECT_NEAR(DataDelay_StimDecode(1, s, notStored), 0.012, 1e-12);
  EXPECT_NEAR(notStored, 0.01, 1e-12);
  // 12 ms at 0.1 ms per sample gives 120 samples.
  EXPECT_EQ(DelaySamples_StimDecode(1, s), 120);
  int32_t start = 0;
  int32_t count = 0;
  SegmentPoints_StimDecode(1, s, c, s->SampleInterval, 2, start, count);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(count, 180);  // the part of segment 2 after the data start
  SegmentPoints_StimDecode(1, s, c, s->SampleInterval, 3, start, count);
  // Segment 3 starts where the 180 stored points of segment 2 end, and its 10 ms give 100 points.
  EXPECT_EQ(start, 180);
  EXPECT_EQ(count, 100);
  s->DataStartSegment = 0;
  s->DataStartTime = 0.0;
  // 100 points equal the 10 ms of the not-stored segment 1.
  EXPECT_EQ(MaxCondPoints_StimDecode(1, s), 100);
  // The template spans all 40 ms of the sweep (400 points), while the stored sweep length and
  // point count leave out segment 1's 10 ms.
  EXPECT_EQ(SweepTemplatePoints_StimDecode(1, s), 400);
  EXPECT_NEAR(SweepLength_StimDecode(1, s), 0.03, 1e-12);
  EXPECT_EQ(MaxSweepPoints_StimDecode(s), 300);
  double seconds = 0.0;
  SegmentLength_StimDecode(1, s, c, s->SampleInterval, 3, start, seconds);
  // In template samples, segment 3 starts after 10 + 20 ms, which is 200 points.
  EXPECT_EQ(start, 200);
  EXPECT_NEAR(seconds, 0.01, 1e-12);
  // A zero interval gives no points rather than an undefined conversion.
  s->SampleInterval = 0.0;
  EXPECT_EQ(SweepTemplatePoints_StimDecode(1, s), 0);
  EXPECT_EQ(Points_StimDecode(1.0, 0.0), 0);
  // 1e300 / 1e-300 overflows, and the result is 0 points rather than an undefined conversion.
  EXPECT_EQ(Points_StimDecode(1e300, 1e-300), 0);
}

TEST_F(StimDecode, PageWidthsAndSweepIntervals) {
  struct Case {
    double interval;
    int32_t compression;
    double width;
  };
  // Each row gives the sample interval, channel 1's compression factor and the expected page
  // width.
  const Case cases[] = {{5e-5, 1, 1}, {2e-3, 10, 100}, {1.0, 20, 10000}, {1e-3, 1, 1}};
  StimulationRecord* s = AddSequence("A", {{0.01, 0.0}});
  for (const Case& c : cases) {
    s->SampleInterval = c.interval;
    Channel_Stim(s, 1)->CompressionFactor = c.compression;
    EXPECT_EQ(DefPageWidth_StimDecode(s), c.width) << c.interval;
  }
  s->SampleInterval = 1e-4;
  Channel_Stim(s, 1)->CompressionFactor = 1;
  StimSegmentRecord* g = Segment_Stim(Channel_Stim(s, 1), 1);
  g->DeltaTIncrement = 0.01;  // sweep n lasts n x 10 ms
  s->NumberSweeps = 1;
  // With one sweep, the interval is that sweep's 10 ms.
  EXPECT_NEAR(MinSweepInterval_StimDecode(s), 0.01, 1e-12);
  s->NumberSweeps = 5;
  EXPECT_NEAR(MinSweepInterval_StimDecode(s), 0.04, 1e-12);
  // The five sweeps last 10 + 20 + 30 + 40 + 50 ms, which is 0.15 s.
  EXPECT_NEAR(TotalSeriesDuration_StimDecode(s), 0.15, 1e-12);
  EXPECT_EQ(TotalSeriesSamples_StimDecode(s), 500);
}

TEST_F(StimDecode, VoltageAndLeakRanges) {
  StimulationRecord* s = AddSequence("A", {{0.01, 0.0}, {0.02, -0.1}, {0.01, 0.05}});
  s->NumberSweeps = 3;
  s->NumberLeaks = 4;
  StimChannelRecord* c = Channel_Stim(s, 1);
  Segment_Stim(c, 2)->DeltaVIncrement = 0.02;  // -0.1, -0.08, -0.06
  double min = 0.0;
  double max = 0.0;
  // Over 3 sweeps, segment 2 reaches at least -0.1 and segment 3 is at 0.05; the -0.07 holding
  // lies between them.
  GetVoltRange_StimDecode(s, c, -0.07, min, max);
  EXPECT_NEAR(min, -0.1, 1e-12);
  EXPECT_NEAR(max, 0.05, 1e-12);
  c->Holding = -0.07;
  c->LeakSize = 0.25;
  c->LeakHolding = -0.12;
  GetLeakRange_StimDecode(s, c, min, max);
  // Relative to the -0.07 holding, the stimulus goes 0.03 below and 0.12 above. These are scaled
  // by 0.25 about the -0.12 leak holding.
  EXPECT_NEAR(min, -0.12 - 0.25 * 0.03, 1e-12);
  EXPECT_NEAR(max, -0.12 + 0.25 * 0.12, 1e-12);
  c->LeakAlternate = true;  // mirrored about the leak base
  GetLeakRange_StimDecode(s, c, min, max);
  EXPECT_NEAR(min, -0.12 - 0.03, 1e-12);
  // When alternating, the larger scaled excursion (0.03) is applied on both sides.
  EXPECT_NEAR(max, -0.12 + 0.03, 1e-12);
  c->LeakHoldMode = 1;
  GetLeakRange_StimDecode(s, c, min, max);
  // Leak hold mode 1 moves the base by the channel holding: -0.12 + -0.07 = -0.19.
  EXPECT_NEAR(min, -0.19 - 0.03, 1e-12);
  GetScanrateRange_StimDecode(s, c, -0.07, min, max);
  // Without a ramp segment, both scan rates are 0.
  EXPECT_EQ(min, 0.0);
  EXPECT_EQ(max, 0.0);
  // A ramp without increments is evaluated in sweep 1: from -0.1 to 0.05 in 10 ms.
  Segment_Stim(c, 3)->SegmentClass = Ramp_Stim;
  GetScanrateRange_StimDecode(s, c, -0.07, min, max);
  // The ramp goes from -0.1 to 0.05 in 10 ms: 0.15 V / 0.01 s = 15 V/s.
  EXPECT_NEAR(min, 15.0, 1e-9);
  EXPECT_NEAR(max, 15.0, 1e-9);
}

// A recorded trace of the first channel, sampled at 0.1 ms.
bool TraceOfChannelOne(void*, StimTraceFacts& facts) {
  // Matches the trace-facts hook's signature so it can be installed with Restore; it always
  // succeeds.
  facts = StimTraceFacts{1, 1, 1e-4, false, false};
  return true;
}

TEST_F(StimDecode, AmplitudeAtASampleOfARecordedTrace) {
  StimulationRecord* s = AddSequence("A", {{1e-3, -0.1}, {1e-3, 0.1}});
  s->SampleInterval = 1e-4;
  StimChannelRecord* c = Channel_Stim(s, 1);
  c->Holding = -0.05;
  Segment_Stim(c, 1)->SegmentClass = Ramp_Stim;  // from the holding level to -0.1
  int trace = 0;
  double amplitude = 0.0;
  char unit[8] = "";
  // Before the hook is installed, no trace facts are found, and the amplitude is set to NaN.
  EXPECT_FALSE(IndexToAmplitude_StimDecode(&trace, s, 1, 3, amplitude, unit));
  EXPECT_TRUE(std::isnan(amplitude));
  Restore facts(Hook_TraceFacts_Pulsed, TraceOfChannelOne);
  ASSERT_TRUE(IndexToAmplitude_StimDecode(&trace, s, 1, 4, amplitude, unit));
  EXPECT_NEAR(amplitude, -0.05 + (-0.1 + 0.05) * 0.4, 1e-9);  // t = 1 ms - 0.1 ms x (10 - 4)
  EXPECT_STREQ(unit, "V");
  // Index 15 falls in segment 2, which is a constant 0.1 V.
  ASSERT_TRUE(IndexToAmplitude_StimDecode(&trace, s, 1, 15, amplitude, unit));
  EXPECT_DOUBLE_EQ(amplitude, 0.1);
  // The two 1 ms segments hold 20 samples, so index 25 is beyond the sweep.
  EXPECT_FALSE(IndexToAmplitude_StimDecode(&trace, s, 1, 25, amplitude, unit));
  // A current-clamp channel on the stimulus scale shows amperes.
  c->AmplMode = 2;
  c->StimToDac = UseStimScale_Stim;
  ASSERT_TRUE(IndexToAmplitude_StimDecode(&trace, s, 1, 15, amplitude, unit));
  // The same 0.1 comes back as 0.1e-9 A on the stimulus scale.
  EXPECT_DOUBLE_EQ(amplitude, 0.1e-9);
}

}  // namespace
