#include "stimulus/StimDecode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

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
    StimulationRecord s{};
    s.NumberSweeps = c.sweeps;
    for (int32_t n = 1; n <= c.sweeps; ++n) {
      const double v = IncrementedValue_StimDecode(n, &s, c.v, c.d, c.f, c.mode);
      EXPECT_TRUE(std::isfinite(v));
      EXPECT_DOUBLE_EQ(v, c.values[size_t(n - 1)]) << c.name << " sweep " << n;
    }
  }
  EXPECT_EQ(IncrementedValue_StimDecode(1, nullptr, 5.0, 1.0, 1.0, 0), 0.0);
}

TEST_F(StimDecode, SweepListsChooseTheFirstSegmentInOtherSweeps) {
  struct Case {
    const char* instruction;
    std::vector<int32_t> active;  // of sweeps 1..9
  };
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
  EXPECT_NEAR(ChannelHolding_StimDecode(2, s, c, -0.07), -0.06, 1e-12);
  EXPECT_NEAR(ChannelHolding_StimDecode(3, s, c, -0.07), -0.07 + 0.01 + 0.02, 1e-12);
  EXPECT_NEAR(ChannelHolding_StimDecode(4, s, c, -0.07), -0.07 + 0.01 + 0.02 + 0.03, 1e-12);
  c->SetLastSegAmpl = false;
  EXPECT_DOUBLE_EQ(ChannelHolding_StimDecode(4, s, c, -0.07), -0.07);
  // The template voltage ignores the carried level unless asked to keep it.
  c->SetLastSegAmpl = true;
  EXPECT_NEAR(SegmentTemplateVoltage_StimDecode(2, s, c, Segment_Stim(c, 1), -0.07, false), -0.07, 1e-12);
  EXPECT_NEAR(SegmentTemplateVoltage_StimDecode(2, s, c, Segment_Stim(c, 1), -0.07, true), -0.06, 1e-12);
  EXPECT_TRUE(c->SetLastSegAmpl);
}

TEST_F(StimDecode, DurationsFromParametersScanRatesAndIncrements) {
  StimulationRecord* s = AddSequence("A", {{0.01, -0.1}, {0.01, 0.1}, {0.01, 0.0}});
  s->NumberSweeps = 3;
  StimChannelRecord* c = Channel_Stim(s, 1);
  auto* r = static_cast<StimRootRecord*>(root);
  Restore poolRoot(Hook_PgfPoolRoot_PgfBase, &root);
  r->Params[0] = -0.5;
  StimSegmentRecord* g1 = Segment_Stim(c, 1);
  g1->DurationSource = 2;
  g1->DeltaTIncrement = 0.001;
  EXPECT_DOUBLE_EQ(SegmentDuration_StimDecode(1, s, c, g1), 0.0);  // p1 < 0 counts as 0
  EXPECT_DOUBLE_EQ(SegmentDuration_StimDecode(3, s, c, g1), 0.002);
  EXPECT_DOUBLE_EQ(g1->Duration, 0.0);
  // Scan rates: a ramp from -0.1 to 0.1 at 2 V/s takes 0.1 s; a zero rate 0.
  s->UseScanRates = true;
  StimSegmentRecord* ramp = Segment_Stim(c, 2);
  ramp->SegmentClass = Ramp_Stim;
  ramp->ScanRate = 2.0;
  EXPECT_DOUBLE_EQ(SegmentDuration_StimDecode(1, s, c, ramp), 0.1);
  ramp->ScanRate = 0.0;
  EXPECT_DOUBLE_EQ(SegmentDuration_StimDecode(1, s, c, ramp), 0.0);
  // Other classes ignore the duration factor with scan rates.
  StimSegmentRecord* g3 = Segment_Stim(c, 3);
  g3->DeltaTFactor = 3.0;
  EXPECT_DOUBLE_EQ(SegmentDuration_StimDecode(2, s, c, g3), 0.01);
  s->UseScanRates = false;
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
  EXPECT_EQ(DataDelay_StimDecode(1, s, notStored), 0.0);
  s->DataStartSegment = 2;
  s->DataStartTime = 0.002;
  EXPECT_NEAR(DataDelay_StimDecode(1, s, notStored), 0.012, 1e-12);
  EXPECT_NEAR(notStored, 0.01, 1e-12);
  EXPECT_EQ(DelaySamples_StimDecode(1, s), 120);
  int32_t start = 0;
  int32_t count = 0;
  SegmentPoints_StimDecode(1, s, c, s->SampleInterval, 2, start, count);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(count, 180);  // the part of segment 2 after the data start
  SegmentPoints_StimDecode(1, s, c, s->SampleInterval, 3, start, count);
  EXPECT_EQ(start, 180);
  EXPECT_EQ(count, 100);
  s->DataStartSegment = 0;
  s->DataStartTime = 0.0;
  EXPECT_EQ(MaxCondPoints_StimDecode(1, s), 100);
  EXPECT_EQ(SweepTemplatePoints_StimDecode(1, s), 400);
  EXPECT_NEAR(SweepLength_StimDecode(1, s), 0.03, 1e-12);
  EXPECT_EQ(MaxSweepPoints_StimDecode(s), 300);
  double seconds = 0.0;
  SegmentLength_StimDecode(1, s, c, s->SampleInterval, 3, start, seconds);
  EXPECT_EQ(start, 200);
  EXPECT_NEAR(seconds, 0.01, 1e-12);
  // A zero interval gives no points rather than an undefined conversion.
  s->SampleInterval = 0.0;
  EXPECT_EQ(SweepTemplatePoints_StimDecode(1, s), 0);
  EXPECT_EQ(Points_StimDecode(1.0, 0.0), 0);
  EXPECT_EQ(Points_StimDecode(1e300, 1e-300), 0);
}

TEST_F(StimDecode, PageWidthsAndSweepIntervals) {
  struct Case {
    double interval;
    int32_t compression;
    double width;
  };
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
  EXPECT_NEAR(MinSweepInterval_StimDecode(s), 0.01, 1e-12);
  s->NumberSweeps = 5;
  EXPECT_NEAR(MinSweepInterval_StimDecode(s), 0.04, 1e-12);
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
  GetVoltRange_StimDecode(s, c, -0.07, min, max);
  EXPECT_NEAR(min, -0.1, 1e-12);
  EXPECT_NEAR(max, 0.05, 1e-12);
  c->Holding = -0.07;
  c->LeakSize = 0.25;
  c->LeakHolding = -0.12;
  GetLeakRange_StimDecode(s, c, min, max);
  EXPECT_NEAR(min, -0.12 - 0.25 * 0.03, 1e-12);
  EXPECT_NEAR(max, -0.12 + 0.25 * 0.12, 1e-12);
  c->LeakAlternate = true;  // mirrored about the leak base
  GetLeakRange_StimDecode(s, c, min, max);
  EXPECT_NEAR(min, -0.12 - 0.03, 1e-12);
  EXPECT_NEAR(max, -0.12 + 0.03, 1e-12);
  c->LeakHoldMode = 1;
  GetLeakRange_StimDecode(s, c, min, max);
  EXPECT_NEAR(min, -0.19 - 0.03, 1e-12);
  GetScanrateRange_StimDecode(s, c, -0.07, min, max);
  EXPECT_EQ(min, 0.0);
  EXPECT_EQ(max, 0.0);
  // A ramp without increments is evaluated in sweep 1: from -0.1 to 0.05 in 10 ms.
  Segment_Stim(c, 3)->SegmentClass = Ramp_Stim;
  GetScanrateRange_StimDecode(s, c, -0.07, min, max);
  EXPECT_NEAR(min, 15.0, 1e-9);
  EXPECT_NEAR(max, 15.0, 1e-9);
}

// The sweep-by-sweep definitions the fast scans must agree with: every sweep
// is looked at, and the holding of sweep n is walked from sweep 1.
namespace every {

bool Relative(const StimChannelRecord* c) { return c != nullptr && (c->StimToDac & RelativeToVmemb_Stim) != 0; }

double WithHolding(int32_t k, StimulationRecord* s, StimChannelRecord* c, StimSegmentRecord* g, double h) {
  double v = VoltageParameter_StimDecode(g->Voltage, g->VoltageSource);
  if (Relative(c)) v += h;
  return IncrementedValue_StimDecode(k, s, v, g->DeltaVIncrement, g->DeltaVFactor, g->VoltageIncMode);
}

double Holding(int32_t n, StimulationRecord* s, StimChannelRecord* c, double h) {
  if (c == nullptr) c = Channel_Stim(s, 1);
  if (c == nullptr || !c->SetLastSegAmpl || n < 2) return h;
  for (int32_t k = 1; k < n; ++k) {
    for (int32_t j = Entries_Tree(c); j >= 1; --j) {
      StimSegmentRecord* g = Segment_Stim(c, j);
      if (!SegmentInTemplate_StimDecode(k, s, g)) continue;
      if (g->VoltageSource != HoldingSource_Stim)
        h = WithHolding(k, s, c, SweepActive_StimDecode(c, k) ? g : Segment_Stim(c, 1), h);
      break;
    }
  }
  return h;
}

double Voltage(int32_t n, StimulationRecord* s, StimChannelRecord* c, StimSegmentRecord* g, double h) {
  if (!SweepActive_StimDecode(c, n)) g = Segment_Stim(c, 1);
  if (g->VoltageSource == HoldingSource_Stim) return Holding(n, s, c, h);
  return WithHolding(n, s, c, g, Relative(c) ? Holding(n, s, c, h) : h);
}

double Plain(int32_t n, StimulationRecord* s, StimSegmentRecord* g) {
  return IncrementedValue_StimDecode(n, s, g->Voltage, g->DeltaVIncrement, g->DeltaVFactor, g->VoltageIncMode);
}

double Duration(int32_t n, StimulationRecord* s, StimChannelRecord* c, StimSegmentRecord* g) {
  if (!s->UseScanRates || g->SegmentClass != Ramp_Stim)
    return IncrementedValue_StimDecode(n, s, g->Duration, g->DeltaTIncrement, s->UseScanRates ? 1.0 : g->DeltaTFactor,
                                       g->DurationIncMode);
  const double rate = IncrementedValue_StimDecode(n, s, g->ScanRate, g->DeltaTIncrement, g->DeltaTFactor,
                                                  g->DurationIncMode);
  if (rate == 0.0) return 0.0;
  const double holding = Holding(n, s, c, c->Holding);
  const int32_t entry = GetEntry_Tree(g);
  StimSegmentRecord* previous = entry > 1 ? Segment_Stim(c, entry - 1) : nullptr;
  const double start =
      previous != nullptr && previous->VoltageSource != HoldingSource_Stim ? Plain(n, s, previous) : holding;
  const double end = g->VoltageSource == HoldingSource_Stim ? holding : Plain(n, s, g);
  return std::fabs(end - start) / rate;
}

// Start of segment last of a channel and the time not stored before it
// after limit; FALSE when a segment up to last is missing.
bool Start(int32_t n, StimulationRecord* s, StimChannelRecord* c, int32_t last, double limit, double& start,
           double& notStoredAfter) {
  start = 0.0;
  notStoredAfter = 0.0;
  for (int32_t j = 1; j < last; ++j) {
    StimSegmentRecord* g = Segment_Stim(c, j);
    if (g == nullptr) return false;
    const double d = Duration(n, s, c, g);
    if (g->StoreKind != Stored_Stim) notStoredAfter += d - std::clamp(limit - start, 0.0, std::max(d, 0.0));
    start += d;
  }
  return Segment_Stim(c, last) != nullptr;
}

// A segment without an increment (and a holding of its own) is read in
// sweep 1 only; a square widens the levels by its cycle's bounds.
void VoltRange(StimulationRecord* s, StimChannelRecord* c, double h, double& min, double& max) {
  const int32_t sweeps = std::max(s->NumberSweeps, 1);
  min = max = h;
  double p = 0.0;
  double q = 0.0;
  for (int32_t j = 1; j <= Entries_Tree(c); ++j) {
    StimSegmentRecord* g = Segment_Stim(c, j);
    const bool once = !c->SetLastSegAmpl && (g->VoltageSource == HoldingSource_Stim ||
                                             (g->DeltaVFactor == 1.0 && g->DeltaVIncrement == 0.0));
    for (int32_t n = 1; n <= (once ? 1 : sweeps); ++n) {
      const double v = Voltage(n, s, c, g, h);
      min = std::min(min, v);
      max = std::max(max, v);
      if (g->SegmentClass != Square_Stim) continue;
      const double w = std::round(g->Duration / c->SquareCycle);
      for (int32_t sign = 1; sign <= (!(g->DeltaVFactor >= 0.0) && sweeps > 1 ? 2 : 1); ++sign) {
        const double b = w * c->SquareBaseIncrement * SegmentBaseSign_StimDecode(sign, s, g);
        p = std::max(p, c->SquarePosAmplitude + std::max(b, 0.0));
        q = std::min(q, -c->SquarePosAmplitude + std::min(b, 0.0));
        min = std::min(min, v - std::fabs(q));
        max = std::max(max, v + std::fabs(p));
      }
    }
  }
  const double last = Holding(sweeps, s, c, h);
  min = std::min(min, last);
  max = std::max(max, last);
}

double PageWidth(StimulationRecord* s) {
  StimChannelRecord* first = Channel_Stim(s, 1);
  double most = 0.0;
  for (int32_t i = 1; i <= Entries_Tree(s); ++i) {
    StimChannelRecord* source = GetChannelTimeSource_StimDecode(Channel_Stim(s, i));
    const int32_t sweeps = VariableDuration_StimDecode(s, source) ? std::max(s->NumberSweeps, 1) : 1;
    for (int32_t n = 1; n <= sweeps; ++n) {
      double delay = 0.0;
      double start = 0.0;
      double ignored = 0.0;
      if (s->DataStartSegment > 0 && Start(n, s, first, s->DataStartSegment, 0.0, start, ignored))
        delay = start + s->DataStartTime < s->SampleInterval ? 0.0 : start + s->DataStartTime;
      else if (s->DataStartSegment > 0)
        delay = s->DataStartTime < s->SampleInterval ? 0.0 : s->DataStartTime;
      double sum = 0.0;
      for (int32_t j = std::max(s->DataStartSegment, 1); j <= Entries_Tree(source); ++j) {
        StimSegmentRecord* g = Segment_Stim(source, j);
        if (g->SegmentClass == Continuous_Stim) continue;
        double notStored = 0.0;
        Start(n, s, source, j, delay, start, notStored);
        double d = g->StoreKind == Stored_Stim ? Duration(n, s, source, g) : 0.0;
        if (d > 0.0) start = start - delay - notStored;
        if (start < 0.0) d += start;
        sum += std::max(d, 0.0);
      }
      most = std::max(most, sum);
    }
  }
  return most;
}

}  // namespace every

bool Near(double a, double b) { return a == b || std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b)); }

// Random sequences of every increment rule, sweep list, store kind and
// holding mode: the scans that look only at the sweeps that can matter, and
// carry the holding from sweep to sweep, agree with every sweep taken.
TEST_F(StimDecode, ScansOverTheSweepsAgreeWithEverySweep) {
  std::mt19937 random(20231);
  auto pick = [&random](auto values) { return values[random() % values.size()]; };
  const std::vector<int32_t> sweepCounts = {1, 2, 3, 5, 8, 13, 40, 41, 300};
  const std::vector<double> factors = {1.0, 1.0, 0.5, 1.5, 2.0, 0.9, 0.0, -1.0, -0.5};
  const std::vector<double> increments = {0.0, 0.001, -0.002, 0.01};
  const std::vector<double> voltages = {-0.08, 0.0, 0.05, 0.002};
  const std::vector<double> durations = {0.001, 0.01, 0.02};
  const std::vector<const char*> lists = {"", "", "", "STIMSWP(2-4,7)", "STIMSWP(1,3,x)", "STIMSWP(5"};
  for (int32_t trial = 0; trial < 400; ++trial) {
    Shutdown_Tree(tree);
    root = nullptr;
    const int32_t channels = 1 + int32_t(random() % 3);
    StimulationRecord* s = AddSequence("R", {}, std::vector<int16_t>(size_t(channels), 0));
    s->NumberSweeps = pick(sweepCounts);
    s->UseScanRates = random() % 3 == 0;
    s->SampleInterval = 1e-4;
    s->DataStartSegment = int32_t(random() % 4);
    s->DataStartTime = random() % 2 == 0 ? 0.0 : 0.003;
    for (int32_t i = 1; i <= channels; ++i) {
      StimChannelRecord* c = Channel_Stim(s, i);
      c->SetLastSegAmpl = random() % 2 == 0;
      c->StimToDac = random() % 2 == 0 ? RelativeToVmemb_Stim : 0;
      c->OwnSegmentTime = random() % 2 == 0;
      c->Holding = pick(voltages);
      c->SquareKind = 0;  // a cycle of its own, the negative level the positive one mirrored
      c->SquareCycle = 0.002;
      c->SquareBaseIncrement = pick(increments);
      std::snprintf(c->BuildInstruction, sizeof c->BuildInstruction, "%s", pick(lists));
      const int32_t segments = 1 + int32_t(random() % 5);
      for (int32_t j = 0; j < segments; ++j) {
        auto* g = static_cast<StimSegmentRecord*>(Create_Tree(tree, c));
        FillDefaultStimSegment_PgfPool(s, g);
        g->SegmentClass = pick(std::vector<uint8_t>{Constant_Stim, Ramp_Stim, Ramp_Stim, Square_Stim});
        g->StoreKind = uint8_t(random() % 4);
        g->VoltageSource = random() % 4 == 0 ? HoldingSource_Stim : OwnValue_Stim;
        g->Voltage = pick(voltages);
        g->VoltageIncMode = uint8_t(random() % 13);
        g->DeltaVIncrement = pick(increments);
        g->DeltaVFactor = pick(factors);
        g->Duration = pick(durations);
        g->ScanRate = pick(std::vector<double>{1.0, 10.0, -5.0});
        g->DurationIncMode = uint8_t(random() % 13);
        g->DeltaTIncrement = pick(increments);
        g->DeltaTFactor = std::fabs(pick(factors));
      }
    }
    SCOPED_TRACE("trial " + std::to_string(trial));
    for (int32_t i = 1; i <= channels; ++i) {
      StimChannelRecord* c = Channel_Stim(s, i);
      for (int32_t n = 1; n <= s->NumberSweeps + 1; ++n)
        ASSERT_EQ(ChannelHolding_StimDecode(n, s, c, 0.01), every::Holding(n, s, c, 0.01)) << "sweep " << n;
      double min = 0.0;
      double max = 0.0;
      GetVoltRange_StimDecode(s, c, c->Holding, min, max);
      double lowest = 0.0;
      double highest = 0.0;
      every::VoltRange(s, c, c->Holding, lowest, highest);
      EXPECT_PRED2(Near, min, lowest) << "channel " << i;
      EXPECT_PRED2(Near, max, highest) << "channel " << i;
      StimChannelRecord* timing = GetChannelTimeSource_StimDecode(c);
      for (int32_t j = 1; j <= Entries_Tree(timing); ++j) {
        StimSegmentRecord* g = Segment_Stim(timing, j);
        double shortest = 0.0;
        double longest = 0.0;
        SegmentDurationRange_StimDecode(s->NumberSweeps, s, timing, g, shortest, longest);
        double fewest = every::Duration(1, s, timing, g);
        double most = fewest;
        for (int32_t n = 2; n <= s->NumberSweeps; ++n) {
          fewest = std::min(fewest, every::Duration(n, s, timing, g));
          most = std::max(most, every::Duration(n, s, timing, g));
        }
        EXPECT_PRED2(Near, shortest, fewest) << "segment " << j;
        EXPECT_PRED2(Near, longest, most) << "segment " << j;
      }
    }
    EXPECT_PRED2(Near, PageWidth_StimDecode(s), every::PageWidth(s));
  }
}

// A recorded trace of the first channel, sampled at 0.1 ms.
bool TraceOfChannelOne(void*, StimTraceFacts& facts) {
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
  EXPECT_FALSE(IndexToAmplitude_StimDecode(&trace, s, 1, 3, amplitude, unit));
  EXPECT_TRUE(std::isnan(amplitude));
  Restore facts(Hook_TraceFacts_Pulsed, TraceOfChannelOne);
  ASSERT_TRUE(IndexToAmplitude_StimDecode(&trace, s, 1, 4, amplitude, unit));
  EXPECT_NEAR(amplitude, -0.05 + (-0.1 + 0.05) * 0.4, 1e-9);  // t = 1 ms - 0.1 ms x (10 - 4)
  EXPECT_STREQ(unit, "V");
  ASSERT_TRUE(IndexToAmplitude_StimDecode(&trace, s, 1, 15, amplitude, unit));
  EXPECT_DOUBLE_EQ(amplitude, 0.1);
  EXPECT_FALSE(IndexToAmplitude_StimDecode(&trace, s, 1, 25, amplitude, unit));
  // A current-clamp channel on the stimulus scale shows amperes.
  c->AmplMode = 2;
  c->StimToDac = UseStimScale_Stim;
  ASSERT_TRUE(IndexToAmplitude_StimDecode(&trace, s, 1, 15, amplitude, unit));
  EXPECT_DOUBLE_EQ(amplitude, 0.1e-9);
}

}  // namespace
