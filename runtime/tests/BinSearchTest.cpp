#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "runtime/BinSearch.h"

namespace {

struct SearchRun {
  std::vector<int32_t> points;  // every x measured, in order
  BinSearchState state;
  int32_t x;
};

// Drives the search the way the calibration routines do; the cap only
// catches a search that would not end.
SearchRun Drive(int32_t lower, int32_t upper, int32_t step, int32_t minStep, int32_t start,
                const std::function<bool(int32_t)>& outcome) {
  SearchRun run{};
  Init_BinSearch(lower, upper, step, minStep, run.state);
  run.x = start;
  for (int calls = 0; calls < 1000 && !run.state.Done; ++calls) {
    run.points.push_back(run.x);
    Next_BinSearch(run.x, outcome(run.x), run.state);
  }
  return run;
}

TEST(BinSearch, BracketsThenBisectsToLastFalsePoint) {
  const SearchRun run = Drive(0, 100, 10, 1, 0, [](int32_t x) { return x >= 37; });
  EXPECT_EQ(run.points, (std::vector<int32_t>{0, 10, 20, 30, 40, 35, 37, 36}));
  EXPECT_TRUE(run.state.Done);
  EXPECT_FALSE(run.state.Failed);
  EXPECT_EQ(run.x, 36);
}

TEST(BinSearch, SearchesDownwardWhenStartIsAboveTheSwitch) {
  const SearchRun run = Drive(-1000, 1000, 64, 1, 500, [](int32_t x) { return x > 123; });
  EXPECT_TRUE(run.state.Done);
  EXPECT_FALSE(run.state.Failed);
  EXPECT_EQ(run.x, 123);
}

TEST(BinSearch, EndsFailedAtTheLimit) {
  const SearchRun up = Drive(0, 100, 10, 1, 95, [](int32_t) { return false; });
  EXPECT_EQ(up.points, (std::vector<int32_t>{95, 100}));
  EXPECT_TRUE(up.state.Done);
  EXPECT_TRUE(up.state.Failed);
  EXPECT_EQ(up.x, 100);

  const SearchRun down = Drive(-20, 100, 10, 1, 0, [](int32_t) { return true; });
  EXPECT_EQ(down.points, (std::vector<int32_t>{0, -10, -20}));
  EXPECT_TRUE(down.state.Failed);
}

TEST(BinSearch, ResolutionOfMinStep) {
  const SearchRun run = Drive(0, 1000, 100, 8, 0, [](int32_t x) { return x >= 555; });
  EXPECT_TRUE(run.state.Done);
  EXPECT_FALSE(run.state.Failed);
  EXPECT_LT(run.x, 555);
  EXPECT_GE(run.x, 555 - 8);
}

// With a minimum step (or step) of 0 or less the bisection would repeat the
// same point for ever; such values count as 1.
TEST(BinSearch, StepsBelowOneStillEnd) {
  struct Case {
    int32_t step, minStep;
  };
  const Case cases[] = {{10, 0}, {10, -3}, {0, 0}, {-5, 1}};
  for (const Case& c : cases) {
    const SearchRun run = Drive(0, 100, c.step, c.minStep, 0, [](int32_t x) { return x >= 37; });
    EXPECT_TRUE(run.state.Done) << c.step << " " << c.minStep;
    EXPECT_FALSE(run.state.Failed);
    EXPECT_EQ(run.x, 36);
    EXPECT_LT(run.points.size(), 60u);
  }
}

}  // namespace
