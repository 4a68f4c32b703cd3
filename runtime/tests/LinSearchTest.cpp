/*
 * Tests Init_LinSearch and Next_LinSearch, a zero search driven from outside: the caller evaluates
 * f at x and passes the value in, Next_LinSearch sets the next x in place, and LinSearchState
 * carries the search until Done, with Failed marking an end without a zero. Drive runs that loop
 * and records every x evaluated.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "runtime/LinSearch.h"

namespace {

struct SearchRun {
  std::vector<double> points;
  LinSearchState state;
  double x;
};

SearchRun Drive(double lower, double upper, double step, double tolerance, double maxStep,
                double start, const std::function<double(double)>& f) {
  SearchRun run{};
  Init_LinSearch(lower, upper, step, tolerance, maxStep, run.state);
  run.x = start;
  // Stops after 200 evaluations, so a search that never sets Done still returns.
  for (int calls = 0; calls < 200 && !run.state.Done; ++calls) {
    run.points.push_back(run.x);
    Next_LinSearch(run.x, f(run.x), run.state);
  }
  return run;
}

TEST(LinSearch, DoublesStepThenInterpolatesALine) {
  const SearchRun run = Drive(-100, 100, 1, 0.01, 4, 0, [](double x) { return x - 2.5; });
  // From 0 the steps are 2 and then 4, capped by maxStep; the sign changes between 2 and 6, and on
  // a straight line the interpolation lands exactly on 2.5.
  EXPECT_EQ(run.points, (std::vector<double>{0, 2, 6, 2.5}));
  EXPECT_TRUE(run.state.Done);
  EXPECT_FALSE(run.state.Failed);
  EXPECT_EQ(run.x, 2.5);
}

TEST(LinSearch, ZeroOnFirstCallEndsAtOnce) {
  LinSearchState state;
  Init_LinSearch(-10, 10, 1, 0.1, 4, state);
  double x = 3.0;
  // A value of exactly 0 ends the search on the first call and leaves x as it is.
  Next_LinSearch(x, 0.0, state);
  EXPECT_TRUE(state.Done);
  EXPECT_FALSE(state.Failed);
  EXPECT_EQ(x, 3.0);
}

TEST(LinSearch, SearchesDownwardFromAbove) {
  const SearchRun run = Drive(-100, 100, 1, 0.001, 8, 20, [](double x) { return 3.0 * (x + 4.0); });
  EXPECT_TRUE(run.state.Done);
  EXPECT_FALSE(run.state.Failed);
  EXPECT_NEAR(run.x, -4.0, 1e-9);
}

// On a curved function the interpolation keeps one bracket end for ever,
// so the bracket never narrows to the tolerance; the search still ends once
// the estimates agree.
TEST(LinSearch, CurvedFunctionConvergesAndEnds) {
  const SearchRun run = Drive(0, 10, 0.5, 1e-6, 2, 0, [](double x) { return x * x - 2.0; });
  EXPECT_TRUE(run.state.Done);
  EXPECT_FALSE(run.state.Failed);
  EXPECT_NEAR(run.x, std::sqrt(2.0), 1e-5);
  EXPECT_LT(run.points.size(), 100u);
}

TEST(LinSearch, EndsFailedAtTheLimit) {
  const SearchRun run = Drive(-5, 5, 1, 0.01, 4, 0, [](double) { return -1.0; });
  // The value never changes sign: 0, 2, then the step is clipped at the upper limit 5, where the
  // search ends as Failed.
  EXPECT_EQ(run.points, (std::vector<double>{0, 2, 5}));
  EXPECT_TRUE(run.state.Done);
  EXPECT_TRUE(run.state.Failed);
  EXPECT_EQ(run.x, 5);
}

}  // namespace
