// The sweep cycle on the simulated boards: what goes out on the DA outputs
// comes back, is converted, compressed, leak-subtracted and stored; the walker
// reads the stored set back.

#include <cstring>

#include "acquisition/tests/AcqHarness.h"

namespace {

using StimRun = AcqHarness;

TEST_F(StimRun, ASeriesComesBackThroughTheLoopBackAndIsStored) {
  OpenBoard(Brio3_Brio);
  StimulationRecord* pool = Sequence({{0.01, 0.0}, {0.02, 0.5}, {0.01, -0.25}}, 1e-4);
  pool->NumberSweeps = 2;
  StartDacJournal_SimWorld();
  ASSERT_TRUE(RunSeries(pool)) << ErrorText_BrioBase;
  const auto runs = JournalRuns(0, 1e-4);
  ASSERT_GE(runs.size(), 2u);
  // What went out is the stimulus itself: 0.5 V in the second segment, -0.25 V in the third.
  ASSERT_GE(runs[0].size(), 400u);
  EXPECT_EQ(runs[0][150], 1600);
  EXPECT_EQ(runs[0][350], -800);
  std::string listing;
  const std::vector<double> samples = Stored(listing);
  ASSERT_EQ(samples.size(), 800u) << listing;
  EXPECT_NE(listing.find("tree .pul 1 1 1 2 2"), std::string::npos) << listing;
  for (size_t sweep = 0; sweep < 2; ++sweep)
    for (size_t i = 0; i < 400; ++i)
      ASSERT_DOUBLE_EQ(samples[sweep * 400 + i], runs[sweep][i] / UnitsPerVolt) << sweep << " " << i;
}

}  // namespace

namespace {

// The value as the int16 samples of a stored trace keep it.
double Quantized(double value) {
  return std::clamp(std::round(value * UnitsPerVolt_AcqHarness), -32768.0, 32767.0) / UnitsPerVolt_AcqHarness;
}

TEST_F(StimRun, LeaksAfterTheMainPulseAreAveragedAndSubtractedOnEveryBoardKind) {
  const uint8_t kinds[] = {Brio2_Brio, Brio3_Brio, Tavi900_Brio};
  for (uint8_t kind : kinds) {
    SCOPED_TRACE(int(kind));
    OpenBoard(kind);
    StimulationRecord* pool = Sequence({{0.005, 0.0}, {0.01, 0.5}, {0.005, 0.1}}, 1e-4);
    pool->NumberSweeps = 2;
    pool->NumberLeaks = 2;
    pool->LeakDelay = 0.02;
    StimChannelRecord* c = ChannelOf(pool, 1);
    c->LeakOn = true;
    c->LeakSize = 0.25;
    c->LeakHolding = -0.1;
    c->LeakStoreMode = 1;
    StartDacJournal_SimWorld();
    const double t0 = Now_SysClock();
    ASSERT_TRUE(RunSeries(pool)) << ErrorText_BrioBase;
    // Main pulse, then its two leak pulses, for each sweep.
    const auto runs = JournalRuns(0, 1e-4);
    ASSERT_GE(runs.size(), 6u);
    const size_t points = 200;
    std::vector<double> expected;
    for (size_t sweep = 0; sweep < 2; ++sweep) {
      const auto& main = runs[sweep * 3];
      const auto& leak1 = runs[sweep * 3 + 1];
      const auto& leak2 = runs[sweep * 3 + 2];
      ASSERT_GE(leak2.size(), points);
      EXPECT_NE(leak1[50], main[50]);
      std::vector<double> leak(points);
      for (size_t i = 0; i < points; ++i)
        leak[i] = (leak1[i] + leak2[i]) / UnitsPerVolt / (0.25 * 2);
      for (size_t i = 0; i < points; ++i) expected.push_back(Quantized(main[i] / UnitsPerVolt - leak[i]));
      for (size_t i = 0; i < points; ++i) expected.push_back(Quantized(leak[i]));
    }
    std::string listing;
    const std::vector<double> samples = Stored(listing);
    ASSERT_EQ(samples.size(), expected.size()) << listing;
    for (size_t i = 0; i < samples.size(); ++i) ASSERT_NEAR(samples[i], expected[i], 1e-9) << i;
    // The first leak pulse started the leak delay after the main pulse's expected end.
    EXPECT_GE(Now_SysClock() - t0, 2 * (0.02 + 3 * 0.0208));
    Shutdown_Brio();
    Detach_SimWorld();
    ASSERT_TRUE(Attach_SimWorld(folder / "world"));
    ReopenSet();
  }
}

}  // namespace
