#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/OnlineBase.h"
#include "analysis/OnlineFit.h"
#include "analysis/tests/TraceWorld.h"
#include "storage/tests/NotebookLines.h"

// The measurements that reach beyond the samples: the stimulus segments of
// the sweep (automatic peak, action potentials) and a second trace.

namespace {

class OnlineFitTrace : public ::testing::Test, public TraceWorld {
 protected:
  void TearDown() override { Free(); }
  static bool Alerted(const std::string& text) {
    for (const std::string& line : NotebookLines())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  FunctionRecord Function(uint8_t kind) {
    FunctionRecord f;
    std::memset(&f, 0, sizeof f);
    f.Kind = kind;
    f.RightBound = 1.0;
    return f;
  }
};

std::vector<float> Pulse(int32_t n, int32_t centre, double width, double height) {
  std::vector<float> s(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) s[size_t(i)] = float(height * std::exp(-0.5 * std::pow((i - centre) / width, 2.0)));
  return s;
}

TEST_F(OnlineFitTrace, AutomaticPeakFindsRiseTopAndFall) {
  // Segment 2 of 1000 samples (100 us) from sample 200 holds a pulse at 400.
  Make({{0.02, 0.0}, {0.1, 0.0}, {0.02, 0.0}}, 2);
  std::vector<float> s(200, 0.0f);
  const std::vector<float> pulse = Pulse(1000, 400, 100.0, 2.0);
  s.insert(s.end(), pulse.begin(), pulse.end());
  s.resize(1400, 0.0f);
  TraceRecord* trace = AddTrace(s, 1e-4);
  FunctionRecord f = Function(76);
  f.Baseline = 2;
  const double t = ComputeAutoPeak_OnlineFit(f, series, sweep, trace, stimulation, trace->SampleBuffer + 200, 200, 1000);
  EXPECT_NEAR(t, 0.040, 0.0003);
  // The cursors move to the steepest rise and fall, one width of the
  // smoothed pulse (about 105 samples) either side.
  EXPECT_NEAR(f.LeftBound, 0.295, 0.01);
  EXPECT_NEAR(f.RightBound, 0.505, 0.01);
  // A segment that only rises has no peak.
  std::vector<float> ramp(1000);
  for (int32_t i = 0; i < 1000; ++i) ramp[size_t(i)] = float(i);
  EXPECT_TRUE(std::isnan(ComputeAutoPeak_OnlineFit(f, series, sweep, trace, stimulation, ramp.data(), 200, 1000)));
  EXPECT_TRUE(std::isnan(ComputeAutoPeak_OnlineFit(f, series, sweep, trace, stimulation, ramp.data(), 200, 3)));
  // A segment shorter than the smoothing filter is refused by the filter.
  EXPECT_TRUE(std::isnan(
      ComputeAutoPeak_OnlineFit(f, series, sweep, trace, stimulation, trace->SampleBuffer + 390, 390, 20)));
}

// A square-wave voltammogram: 20 steps, the difference current against the
// mean potential, whose points stand half a step later (the middle of each
// step's mean). The search reads the potential at the segment's start from
// the mapped index truncated, so the half step before the first mean point
// still reads it, and finds the peak between the means around it.
TEST_F(OnlineFitTrace, AutomaticPeakReadsASecondTraceThatStartsHalfAPointLater) {
  Make({{0.2, 0.0}}, 1);
  const std::vector<float> diff = Pulse(20, 10, 3.0, 1e-4);
  std::vector<float> mean(20);
  for (int32_t i = 0; i < 20; ++i) mean[size_t(i)] = float(0.105 + 0.01 * i);
  TraceRecord* trace = AddTrace(diff, 0.01);
  TraceRecord* second = AddTrace(mean, 0.01, "V");
  second->TimeOffset = 0.005;
  FunctionRecord f = Function(53);
  f.Baseline = 2;
  f.RightOperand = 2;
  const double e = ComputeAutoPeak_OnlineFit(f, series, sweep, trace, stimulation, trace->SampleBuffer, 0, 20);
  ASSERT_FALSE(std::isnan(e));
  EXPECT_NEAR(e, 0.205, 0.006) << "the peak step's potential";
  // Half a point is the most the truncation covers: a second trace that
  // starts a whole point later has no value at the segment's start.
  second->TimeOffset = 0.01;
  EXPECT_TRUE(std::isnan(ComputeAutoPeak_OnlineFit(f, series, sweep, trace, stimulation, trace->SampleBuffer, 0, 20)));
}

TEST_F(OnlineFitTrace, SegmentAmplitudeKeepsTheHolding) {
  Make({{0.01, 0.0}, {0.1, -0.05}}, 2);
  TraceRecord* trace = AddTrace(std::vector<float>(1100, 0.0f), 1e-4);
  channel->Holding = -0.07;
  IsOnlineAnalysis_OnlineBase = true;
  EXPECT_NEAR(SegmentAmplitude_OnlineFit(sweep, trace, stimulation, Segment_Stim(channel, 2)), -0.05, 1e-12);
  IsOnlineAnalysis_OnlineBase = false;
  EXPECT_EQ(channel->Holding, -0.07);
}

TEST_F(OnlineFitTrace, AutomaticPeakNeedsRoomForTwiceTheSegment) {
  Make({{0.02, 0.0}, {0.1, 0.0}, {0.02, 0.0}}, 2, 1500);
  TraceRecord* trace = AddTrace(Pulse(1400, 600, 100.0, 2.0), 1e-4);
  FunctionRecord f = Function(8);
  f.Baseline = 2;
  EXPECT_TRUE(std::isnan(ComputeAutoPeak_OnlineFit(f, series, sweep, trace, stimulation, trace->SampleBuffer + 200, 200, 1000)));
  EXPECT_TRUE(Alerted("Auto Peak: data exceed allocated scratch memory."));
}

// A spike on a baseline of -70: segment 1 (100 samples) the baseline,
// segment 2 rises by 10 a sample to +30 at sample 110, falls by 2.75 a
// sample to -80 at 150, then recovers; segment 3 continues.
std::vector<float> Spike() {
  std::vector<float> s(300, -70.0f);
  for (int32_t k = 0; k <= 10; ++k) s[size_t(100 + k)] = float(-70 + 10 * k);
  for (int32_t k = 0; k <= 40; ++k) s[size_t(110 + k)] = float(30.0 - 2.75 * k);
  for (int32_t i = 151; i < 300; ++i) s[size_t(i)] = float(-70.0 - 10.0 * std::exp(-(i - 150) / 20.0));
  return s;
}

TEST_F(OnlineFitTrace, ActionPotentialParameters) {
  Make({{0.01, 0.0}, {0.01, 1.0}, {0.01, 0.0}}, 2);
  TraceRecord* trace = AddTrace(Spike(), 1e-4, "mV");
  const double dt = 1e-4;
  struct Case {
    uint8_t kind;
    double expected;
  };
  // Levels 10 % and 90 % of the amplitude 100, half 50, all above -70.
  const Case cases[] = {
      {84, -70.0},
      {85, 100.0},
      {86, 10 * dt},
      {87, -10.0},
      {88, 50 * dt},
      {89, 8 * dt},
      {90, 80.0 / (8 * dt)},
      {91, 1 * dt},
      {92, (42.0 + 2.0 / 2.75 - 13.0 - 1.75 / 2.75) * dt},
      {93, -80.0 / ((42.0 + 2.0 / 2.75 - 13.0 - 1.75 / 2.75) * dt)},
      {94, (13.0 + 1.75 / 2.75) * dt},
      {95, (28.0 + 0.5 / 2.75 - 13.0 - 1.75 / 2.75) * dt},
  };
  for (const Case& c : cases) {
    FunctionRecord f = Function(c.kind);
    f.Constant = 0.1;
    EXPECT_NEAR(RiseTimeFit_OnlineFit(stimulation, sweep, trace, f), c.expected, 1e-6 * std::fabs(c.expected))
        << int(c.kind);
  }
  // The segment before segment 1 does not exist: no baseline, no result.
  FunctionRecord early = Function(84);
  early.YSegmentOffset = -1;
  EXPECT_TRUE(std::isnan(RiseTimeFit_OnlineFit(stimulation, sweep, trace, early)));
  early.YSegmentOffset = INT32_MAX;
  EXPECT_TRUE(std::isnan(RiseTimeFit_OnlineFit(stimulation, sweep, trace, early)));
  // An empty analysis range has no maximum.
  FunctionRecord empty = Function(85);
  empty.LeftBound = 0.6;
  empty.RightBound = 0.5;
  EXPECT_TRUE(std::isnan(RiseTimeFit_OnlineFit(stimulation, sweep, trace, empty)));
}

TEST_F(OnlineFitTrace, ActionPotentialEdgeCases) {
  Make({{0.01, 0.0}, {0.01, 1.0}, {0.01, 0.0}}, 2);
  // The minimum before the maximum: the repolarisation is the last value.
  std::vector<float> dip(300, 0.0f);
  dip[120] = -5.0f;
  dip[150] = 10.0f;
  dip[299] = 2.0f;
  TraceRecord* trace = AddTrace(dip, 1e-4);
  FunctionRecord f = Function(87);
  f.Constant = 0.1;
  EXPECT_DOUBLE_EQ(RiseTimeFit_OnlineFit(stimulation, sweep, trace, f), 2.0);
  f.Kind = 88;
  EXPECT_NEAR(RiseTimeFit_OnlineFit(stimulation, sweep, trace, f), 199e-4, 1e-12);
  // A fall from above the half level to below the lower one in one sample:
  // the decay time stands for the half time.
  std::vector<float> drop(300, 0.0f);
  for (int32_t k = 0; k <= 10; ++k) drop[size_t(100 + k)] = float(10 * k);
  drop[111] = 95.0f;
  drop[112] = 60.0f;
  drop[113] = 5.0f;
  TraceRecord* fast = AddTrace(drop, 1e-4);
  FunctionRecord tau = Function(95), decay = Function(92);
  tau.Constant = decay.Constant = 0.1;
  const double d = RiseTimeFit_OnlineFit(stimulation, sweep, fast, decay);
  EXPECT_TRUE(std::isfinite(d));
  EXPECT_DOUBLE_EQ(RiseTimeFit_OnlineFit(stimulation, sweep, fast, tau), d);

  // Decays that stop at the end of the range before a level: up to 100 at
  // sample 110, then 95 and either staying there (never below the upper
  // level 90) or falling by 60 to 40 (below the half level 50, never below
  // the lower level 10). What was not crossed has no time; the half time
  // passed on the way stands.
  const double dt = 1e-4;
  const double tHi = (11.0 + 5.0 / 35.0) * dt;
  const double nan = std::nan("");
  struct Case {
    float after;  // samples 113..299
    uint8_t kind;
    double expected;
  };
  const Case cases[] = {
      {95.0f, 92, nan}, {95.0f, 94, nan}, {95.0f, 95, nan},
      {40.0f, 92, nan}, {40.0f, 93, nan}, {40.0f, 94, tHi}, {40.0f, 95, 12.5 * dt - tHi},
  };
  for (const Case& c : cases) {
    std::vector<float> s(300, 0.0f);
    for (int32_t k = 0; k <= 10; ++k) s[size_t(100 + k)] = float(10 * k);
    s[111] = 95.0f;
    s[112] = c.after == 95.0f ? 95.0f : 60.0f;
    for (int32_t i = 113; i < 300; ++i) s[size_t(i)] = c.after;
    TraceRecord* t = AddTrace(s, dt);
    FunctionRecord g = Function(c.kind);
    g.Constant = 0.1;
    const double r = RiseTimeFit_OnlineFit(stimulation, sweep, t, g);
    if (std::isnan(c.expected))
      EXPECT_TRUE(std::isnan(r)) << int(c.kind) << " after " << c.after << " gave " << r;
    else
      EXPECT_NEAR(r, c.expected, 1e-9 * dt) << int(c.kind) << " after " << c.after;
  }

  // Bounds far beyond the segments are cut to the trace.
  FunctionRecord wide = Function(85);
  wide.LeftBound = 0.0;
  wide.RightBound = 1e12;
  EXPECT_DOUBLE_EQ(RiseTimeFit_OnlineFit(stimulation, sweep, trace, wide), 10.0);
}

TEST_F(OnlineFitTrace, SecondTraceIsReadAtTheSameTime) {
  Make({{0.01, 0.0}, {0.1, -0.05}, {0.01, 0.0}}, 2);
  std::vector<float> current(400, 0.0f), voltage(200);
  current[41] = 5.0f;
  for (int32_t i = 0; i < 200; ++i) voltage[size_t(i)] = float(i);
  TraceRecord* trace = AddTrace(current, 1e-4);
  AddTrace(voltage, 2e-4, "V");
  // The maximum at sample 41 lies at sample 20.5 of a trace sampled half as often.
  FunctionRecord f = Function(104);
  f.NoFit = true;
  f.RightOperand = 2;
  EXPECT_DOUBLE_EQ(MinMax_OnlineFit(f, series, sweep, trace, stimulation, trace->SampleBuffer, 0, 400, 0, 399), 20.5);
  // "Min_x" reports the second trace at the minimum even where the maximum
  // is the larger.
  f.Kind = 103;
  current[7] = -1.0f;
  TraceRecord* other = AddTrace(current, 1e-4);
  EXPECT_DOUBLE_EQ(MinMax_OnlineFit(f, series, sweep, other, stimulation, other->SampleBuffer, 0, 400, 0, 399), 3.5);
  // A position beyond the second trace's last sample has no value.
  f.Kind = 104;
  std::vector<float> late(400, 0.0f);
  late[399] = 1.0f;
  TraceRecord* end = AddTrace(late, 1e-4);
  EXPECT_TRUE(std::isnan(MinMax_OnlineFit(f, series, sweep, end, stimulation, end->SampleBuffer, 0, 400, 0, 399)));
  // Without a second trace the stimulus answers: 0 in segment 1, -0.05 in
  // segment 2 from sample 100.
  f.RightOperand = 0;
  EXPECT_NEAR(MinMax_OnlineFit(f, series, sweep, trace, stimulation, trace->SampleBuffer, 0, 400, 0, 399), 0.0, 1e-12);
  current.assign(400, 0.0f);
  current[150] = 3.0f;
  TraceRecord* inside = AddTrace(current, 1e-4);
  EXPECT_NEAR(MinMax_OnlineFit(f, series, sweep, inside, stimulation, inside->SampleBuffer + 100, 100, 1000, 100, 399),
              -0.05, 1e-12);
}

TEST_F(OnlineFitTrace, ReversalReadsTheSecondTraceWhereTheCurrentCrossesZero) {
  Make({{0.01, 0.0}, {0.1, 0.0}}, 2);
  std::vector<float> current(100), voltage(100);
  for (int32_t i = 0; i < 100; ++i) {
    current[size_t(i)] = float(i - 30.25);
    voltage[size_t(i)] = float(2 * i);
  }
  TraceRecord* trace = AddTrace(current, 1e-3);
  AddTrace(voltage, 1e-3, "mV");
  FunctionRecord f = Function(66);
  char unit[8] = "";
  // Crossing at 30.25; windows of 3 average the neighbours symmetrically.
  EXPECT_NEAR(ComputeThresholdAmpl_OnlineFit(f, stimulation, series, sweep, trace, 2, 0.0, trace->SampleBuffer, 100,
                                             3, 0, unit),
              60.5, 1e-9);
  EXPECT_STREQ(unit, "mV");
  EXPECT_NEAR(f.ResultX, 30.25e-3, 1e-12);
  EXPECT_TRUE(std::isnan(ComputeThresholdAmpl_OnlineFit(f, stimulation, series, sweep, trace, 9, 0.0,
                                                        trace->SampleBuffer, 100, 1, 0, unit)));
}

}  // namespace
