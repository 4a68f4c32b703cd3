#pragma once

// Search over a real setting for the minimum of a measured value: steps on
// while the value falls, turns back with half the step when it rises. The
// caller owns the loop and measures each proposed point itself.

struct MinSearchState {
  bool Done;
  bool Failed;  // a proposed point lies outside the limits
  bool Started;
  double BestValue;
  double BestX;  // the minimum found so far
  double LowerLimit;
  double UpperLimit;
  double Tolerance;  // the search ends when the step is smaller
  double Step;
};

void Init_MinSearch(double lower, double upper, double step, double tolerance,
                    MinSearchState& state);
// Records the value at x and sets x to the next point to measure. Also ends
// when the halved step no longer moves x (a tolerance of 0 would otherwise
// never be reached).
void Next_MinSearch(double& x, double value, MinSearchState& state);
