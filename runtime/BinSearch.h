#pragma once
#include <cstdint>

// Search over an integer setting for the point where a yes/no outcome
// switches from FALSE (below) to TRUE (above): a bracket is found with a
// constant step, then bisected. The caller owns the loop and measures each
// proposed point itself (offset and gain trimming of the amplifiers).

struct BinSearchState {
  bool Done;         // the search has ended
  bool Failed;       // it ended at a limit without finding the switch
  bool Started;      // the first result has been recorded
  int32_t LowX;      // the lower bracket point
  bool LowOutcome;   // the outcome at LowX
  int32_t HighX;     // the upper bracket point
  bool HighOutcome;  // the outcome at HighX
  int32_t LowerLimit;
  int32_t UpperLimit;
  int32_t Step;     // the current step
  int32_t MinStep;  // the search ends when the bracket is no wider
};

// A step or minimum step below 1 is taken as 1: with 0 the search could
// never end.
void Init_BinSearch(int32_t lower, int32_t upper, int32_t step, int32_t minStep,
                    BinSearchState& state);
// Records the outcome at x and sets x to the next point to measure.
void Next_BinSearch(int32_t& x, bool outcome, BinSearchState& state);
