/*
 * Keeps the best value and its x in the shared state across Next_MinSearch calls. A value no
 * better than the best reverses and halves the step from BestX, for example 1, then -0.5, then
 * 0.25.
 */
#include "runtime/MinSearch.h"

#include <cmath>

void Init_MinSearch(double lower, double upper, double step, double tolerance,
                    MinSearchState& state) {
  state.LowerLimit = lower;
  state.UpperLimit = upper;
  state.Step = step;
  state.Tolerance = tolerance;
  state.Done = false;
  state.Failed = false;
  state.Started = false;
}

void Next_MinSearch(double& x, double value, MinSearchState& s) {
  if (!s.Started) {
    s.BestValue = 1.797693134862314e308;
    s.BestX = x;
    s.Started = true;
  }
  if (value < s.BestValue) {
    s.BestValue = value;
    s.BestX = x;
    x = x + s.Step;
  } else {
    s.Step = -0.5 * s.Step;
    if (std::fabs(s.Step) < s.Tolerance || s.BestX + s.Step == s.BestX) {
      s.Done = true;
    } else {
      x = s.BestX + s.Step;
    }
  }
  if (x < s.LowerLimit || x > s.UpperLimit) s.Failed = true;
}
