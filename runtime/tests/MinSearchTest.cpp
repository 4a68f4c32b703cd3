#include <gtest/gtest.h>

#include <vector>

#include "runtime/MinSearch.h"

namespace {

TEST(MinSearch, StepsTurnsAndHalvesToTheMinimum) {
  MinSearchState state;
  Init_MinSearch(-10, 10, 1, 0.1, state);
  double x = 0;
  std::vector<double> points;
  for (int calls = 0; calls < 100 && !state.Done; ++calls) {
    points.push_back(x);
    Next_MinSearch(x, (x - 3) * (x - 3), state);
  }
  EXPECT_EQ(points, (std::vector<double>{0, 1, 2, 3, 4, 2.5, 3.25, 2.875}));
  EXPECT_TRUE(state.Done);
  EXPECT_FALSE(state.Failed);
  EXPECT_EQ(state.BestX, 3.0);
  EXPECT_EQ(state.BestValue, 0.0);
  EXPECT_EQ(x, 2.875);  // left at the point just measured
}

TEST(MinSearch, PointOutsideLimitsSetsFailedNotDone) {
  MinSearchState state;
  Init_MinSearch(0, 2, 1, 0.1, state);
  double x = 1;
  Next_MinSearch(x, 5.0, state);
  EXPECT_EQ(x, 2.0);
  EXPECT_FALSE(state.Failed);
  Next_MinSearch(x, 4.0, state);  // still falling: the next step leaves the range
  EXPECT_EQ(x, 3.0);
  EXPECT_TRUE(state.Failed);
  EXPECT_FALSE(state.Done);

  Init_MinSearch(0, 10, 1, 0.1, state);
  x = 0.25;
  Next_MinSearch(x, 1.0, state);
  Next_MinSearch(x, 2.0, state);  // worse: turns back to 0.25 - 0.5
  EXPECT_EQ(x, -0.25);
  EXPECT_TRUE(state.Failed);
  EXPECT_FALSE(state.Done);
}

// A tolerance of 0 can never exceed the step; the search ends once the step
// no longer moves x.
TEST(MinSearch, ZeroToleranceStillEnds) {
  MinSearchState state;
  Init_MinSearch(-10, 10, 1, 0.0, state);
  double x = 0;
  int calls = 0;
  for (; calls < 5000 && !state.Done; ++calls) Next_MinSearch(x, (x - 1.3) * (x - 1.3), state);
  EXPECT_TRUE(state.Done);
  EXPECT_NEAR(state.BestX, 1.3, 1e-7);
  EXPECT_LT(calls, 5000);
}

}  // namespace
