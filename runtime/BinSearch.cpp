/*
 * Init_BinSearch must run first; then the caller measures x and passes its outcome to
 * Next_BinSearch, which updates the bracket and sets the next x, until Done. While every outcome
 * agrees, x moves by a constant Step within the limits: up while FALSE, down while TRUE. Once the
 * two points differ, Step is halved each call and x is proposed at LowX + Step.
 */
#include "runtime/BinSearch.h"

#include <algorithm>

void Init_BinSearch(int32_t lower, int32_t upper, int32_t step, int32_t minStep,
                    BinSearchState& state) {
  state.LowerLimit = lower;
  state.UpperLimit = upper;
  state.MinStep = std::max<int32_t>(minStep, 1);
  state.Step = std::max<int32_t>(step, 1);
  state.Done = false;
  state.Failed = false;
  state.Started = false;
}

void Next_BinSearch(int32_t& x, bool outcome, BinSearchState& s) {
  if (!s.Started) {
    // The first call makes x both bracket points.
    s.LowX = s.HighX = x;
    s.LowOutcome = s.HighOutcome = outcome;
    s.Started = true;
  }
  if (s.LowOutcome != s.HighOutcome) {
    if (outcome == s.LowOutcome && x > s.LowX) {
      s.LowX = x;
    } else if (outcome == s.HighOutcome && x < s.HighX) {
      s.HighX = x;
    }
  } else if (s.LowOutcome && x < s.LowX) {
    // all TRUE so far: the new point goes below, the old low becomes the
    // high point (a FALSE outcome here closes the bracket)
    s.HighX = s.LowX;
    s.HighOutcome = s.LowOutcome;
    s.LowX = x;
    s.LowOutcome = outcome;
  } else if (!s.LowOutcome && x > s.HighX) {
    s.LowX = s.HighX;
    s.LowOutcome = s.HighOutcome;
    s.HighX = x;
    s.HighOutcome = outcome;
  }
  if (s.LowOutcome != s.HighOutcome) {
    // Widened to 64 bits so the difference cannot overflow. Example: LowX 10, HighX 30, Step 16
    // gives Step 8 and next x 18.
    if (int64_t(s.HighX) - s.LowX > s.MinStep) {
      s.Step = std::max<int32_t>(s.Step / 2, s.MinStep);
      x = int32_t(std::min<int64_t>(int64_t(s.LowX) + s.Step, INT32_MAX));
    } else {
      // Ends on the LowX point.
      x = s.LowX;
      s.Failed = false;
      s.Done = true;
    }
  } else if (!s.LowOutcome) {
    const int32_t from = s.HighX;
    x = int32_t(std::min<int64_t>(int64_t(from) + s.Step, s.UpperLimit));
    // No move means x was already at the limit.
    if (x == from) {
      s.Failed = true;
      s.Done = true;
    }
  } else {
    const int32_t from = s.LowX;
    x = int32_t(std::max<int64_t>(int64_t(from) - s.Step, s.LowerLimit));
    if (x == from) {
      s.Failed = true;
      s.Done = true;
    }
  }
}
