#pragma once

// Search over a real setting for the zero crossing of a measured value that
// is negative below the zero and positive above it: a bracket is found with
// a growing step, then narrowed by linear interpolation. The caller owns the
// loop and measures each proposed point itself.

struct LinSearchState {
  bool Done;
  bool Failed;  // ended at a limit without a bracket
  bool Started;
  bool Expanding;  // the step doubles with every move of the bracketing
  double LowX;
  double LowY;
  bool LowPositive;  // LowY > 0
  double HighX;
  double HighY;
  bool HighPositive;
  double LowerLimit;
  double UpperLimit;
  double Step;
  double Tolerance;  // the search ends when the bracket is no wider
  double MaxStep;
};

void Init_LinSearch(double lower, double upper, double step, double tolerance, double maxStep,
                    LinSearchState& state);
// Records y at x and sets x to the next point to measure. Also ends, with x
// at the last estimate, when the interpolation stalls: on a curved function
// one bracket end may never move, so the bracket stays wide while the
// estimates already agree to within the tolerance.
void Next_LinSearch(double& x, double y, LinSearchState& state);
