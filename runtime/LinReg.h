#pragma once
#include <cstdint>

// Straight-line regression y = intercept + slope*x of REAL data, with x from
// an array or the index, and on ln|y| for exponential fits (online analysis
// and the potentiostat calibration lines). Sums and results are LONGREAL.
// Fewer than two points give zeros; zero spread or exactly two points give
// IEEE infinities or NaN in the results that divide by them. Points on an
// exact line give errors of 0 (rounding never makes them NaN).

// Points start .. start+count-1 of x and y, limited to last (the highest
// valid index of both); count is cut to what was used. A negative start
// leaves every result as it was; fewer than three points from start on set
// count to 0 and all results to 0.0.
void RealXY_LinReg(const float* x, const float* y, int32_t start, int32_t& count, int32_t last,
                   double& slope, double& intercept, double& slopeError, double& interceptError,
                   double& rSquared);
// y[i] on x = i for i < min(count, maxCount); count is cut to maxCount.
void RealY_LinReg(const float* y, int32_t& count, int32_t maxCount, double& slope,
                  double& intercept, double& slopeError, double& interceptError, double& rSquared);
// ln|y[i]| on x = x0 + i; points whose logarithm is not a valid number
// (zeros) are left out.
void RealLnY_LinReg(const float* y, int32_t& count, int32_t maxCount, double x0, double& slope,
                    double& intercept, double& slopeError, double& interceptError,
                    double& rSquared);
// ln|y[i]| on x[i], range rules of RealXY_LinReg, invalid logarithms left out.
void RealLnXY_LinReg(const float* x, const float* y, int32_t start, int32_t& count, int32_t last,
                     double& slope, double& intercept, double& slopeError, double& interceptError,
                     double& rSquared);
