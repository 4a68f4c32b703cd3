/*
 * Searches for a zero crossing one measurement at a time. Each Next_LinSearch call takes the value
 * measured at x, moves one of the Low/High ends in the shared state and writes the next x. Until
 * the ends differ in sign it steps outward from the end nearer the zero, doubling the step up to
 * MaxStep. Once they differ, it interpolates linearly between them.
 */
#include "runtime/LinSearch.h"

#include <algorithm>
#include <cmath>

void Init_LinSearch(double lower, double upper, double step, double tolerance, double maxStep,
                    LinSearchState& state) {
  state.LowerLimit = lower;
  state.UpperLimit = upper;
  state.Step = step;
  state.Tolerance = tolerance;
  state.MaxStep = maxStep;
  state.Expanding = true;
  state.Done = false;
  state.Failed = false;
  state.Started = false;
}

void Next_LinSearch(double& x, double y, LinSearchState& s) {
  if (y == 0.0) {
    s.Done = true;
    return;
  }
  const bool positive = y > 0.0;
  if (!s.Started) {
    s.LowX = s.HighX = x;
    s.LowY = s.HighY = y;
    s.LowPositive = s.HighPositive = positive;
    s.Started = true;
  }
  if (s.LowPositive != s.HighPositive) {
    if (positive == s.LowPositive && x < s.HighX) {
      s.LowX = x;
      s.LowY = y;
      s.LowPositive = positive;
    } else if (positive == s.HighPositive && x > s.LowX) {
      s.HighX = x;
      s.HighY = y;
      s.HighPositive = positive;
    }
  } else if (s.LowPositive && x < s.LowX) {
    s.HighX = s.LowX;
    s.HighY = s.LowY;
    s.HighPositive = s.LowPositive;
    s.LowX = x;
    s.LowY = y;
    s.LowPositive = positive;
  } else if (!s.LowPositive && x > s.HighX) {
    s.LowX = s.HighX;
    s.LowY = s.HighY;
    s.LowPositive = s.HighPositive;
    s.HighX = x;
    s.HighY = y;
    s.HighPositive = positive;
  }

  if (s.LowPositive != s.HighPositive) {
    const double measured = x;
    s.Expanding = false;
    if (s.HighY != s.LowY) {
      // With Low (1, -2) and High (3, 2): x = 1 + 2*2/4 = 2.
      x = s.LowX - s.LowY * (s.HighX - s.LowX) / (s.HighY - s.LowY);
    } else {
      x = s.LowX;
    }
    const double width = s.HighX - s.LowX;
    if (s.Tolerance >= width || std::fabs(x - measured) < s.Tolerance || x == measured) {
      s.Failed = false;
      s.Done = true;
    } else {
      s.Step = std::max({s.Step / 2.0, width, s.Tolerance});
    }
    return;
  }
  if (s.Expanding) s.Step = std::min(2.0 * s.Step, s.MaxStep);
  s.Expanding = true;
  double from;
  if (s.LowPositive) {
    from = s.LowX;
    x = std::max(from - s.Step, s.LowerLimit);
  } else {
    from = s.HighX;
    x = std::min(from + s.Step, s.UpperLimit);
  }
  // The clamp left x where it started, so a limit was reached without a bracket.
  if (x == from) {
    s.Failed = true;
    s.Done = true;
  }
}
