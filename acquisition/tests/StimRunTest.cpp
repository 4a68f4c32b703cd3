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
