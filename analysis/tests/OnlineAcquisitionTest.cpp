// Sweeps acquired on the simulated board pass through the online analysis as
// the acquisition hands them over; the results are checked against what the
// stored samples and the stimulus say, computed here.

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "acquisition/tests/AcqHarness.h"
#include "analysis/tests/OnlinePool.h"
#include "display/Display.h"

namespace {

class OnlineAcquisition : public AcqHarness, public AnalysisPool {
 protected:
  void SetUp() override {
    AcqHarness::SetUp();
    MakePool();
    InstallLookups_Display();
  }
  void TearDown() override {
    FreePool();
    AcqHarness::TearDown();
  }
};

TEST_F(OnlineAcquisition, FiveSweepsFillTheResultMatrixAndTheGraphPoints) {
  OpenBoard(Brio3_Brio);
  // Segment 2 steps up by 0.1 V per sweep: 0.5, 0.6, ... 0.9 V.
  StimulationRecord* sequence = Sequence({{0.01, 0.0}, {0.02, 0.5}, {0.01, -0.25}}, 1e-4);
  sequence->NumberSweeps = 5;
  StimChannelRecord* channel = ChannelOf(sequence, 1);
  channel->RelevantXSegment = 2;
  channel->RelevantYSegment = 2;
  channel->IsFixed = false;  // as the sequence check finds it
  auto* step = static_cast<StimSegmentRecord*>(Get_Tree(channel, 2));
  step->DeltaVIncrement = 0.1;
  step->DeltaVFactor = 1.0;
  step->VoltageIncMode = 0;
  // Segment 3 ramps from the step down to -0.25 V in 10 ms.
  static_cast<StimSegmentRecord*>(Get_Tree(channel, 3))->SegmentClass = 1;

  AddFunction(0);                            // 1 sweep count
  FunctionRecord* mean = AddFunction(10);    // 2 mean of segment 2
  mean->CursorSource = 0;
  AddFunction(5);                            // 3 duration of segment 2
  AddFunction(54);                           // 4 its start from the stimulus start
  AddFunction(31, 1, 2);                     // 5 count x mean
  AddFunction(52);                           // 6 analysis index
  AddFunction(4);                            // 7 amplitude of segment 2
  AddFunction(6);                            // 8 segment 2 is no ramp
  AddFunction(6)->XSegmentOffset = 1;        // 9 the ramp's rate
  AddFunction(26);                           // 10 segment 2's start in the trace
  ShowGraph(0, 1, {{1, 5}});
  ShowGraph(1, 1, {{1, 2}});

  ASSERT_TRUE(RunSeries(sequence)) << Messages();

  // The last sweep's results.
  EXPECT_EQ(GetLastResult_OnlineRun(1), 5.0);
  EXPECT_EQ(GetLastResult_OnlineRun(6), 5.0);
  EXPECT_NEAR(GetLastResult_OnlineRun(3), 0.02, 1e-12);
  EXPECT_NEAR(GetLastResult_OnlineRun(4), 0.01, 1e-12);
  EXPECT_NEAR(GetLastResult_OnlineRun(7), 0.9, 1e-9);
  EXPECT_TRUE(std::isnan(GetLastResult_OnlineRun(8)));
  EXPECT_NEAR(GetLastResult_OnlineRun(9), (-0.25 - 0.9) / 0.01, 1e-6);
  EXPECT_NEAR(GetLastResult_OnlineRun(10), 0.01, 1e-12);
  const std::vector<double> counts = Xs(0);
  const std::vector<double> products = Ys(0);
  const std::vector<double> means = Ys(1);
  ASSERT_EQ(counts, (std::vector<double>{1, 2, 3, 4, 5}));
  ASSERT_EQ(products.size(), 5u);
  ASSERT_EQ(means.size(), 5u);

  // The stored samples of each sweep: the mean over segment 2 (samples 100..299).
  std::string listing;
  const std::vector<double> samples = Stored(listing);
  ASSERT_EQ(samples.size(), 5u * 400u) << listing;
  for (size_t sweep = 0; sweep < 5; ++sweep) {
    const auto first = samples.begin() + std::ptrdiff_t(sweep * 400 + 100);
    const double expected = std::accumulate(first, first + 200, 0.0) / 200.0;
    EXPECT_NEAR(means[sweep], expected, 1e-6) << "sweep " << sweep + 1;
    EXPECT_NEAR(means[sweep], 0.5 + 0.1 * double(sweep), 1e-3) << "sweep " << sweep + 1;
    EXPECT_NEAR(products[sweep], double(sweep + 1) * expected, 1e-6) << "sweep " << sweep + 1;
  }
  EXPECT_NEAR(GetLastResult_OnlineRun(2), means.back(), 1e-12);
  EXPECT_NEAR(GetLastResult_OnlineRun(5), products.back(), 1e-12);
}

}  // namespace
