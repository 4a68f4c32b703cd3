/*
 * Fits straight lines from running sums. Sums accumulates x, y, their squares and their cross
 * product, and Line turns them into slope, intercept, both standard errors and r squared. The
 * entry points differ only in which points they feed: a checked index range of two arrays, the
 * index as x, or ln|y| in place of y, with points whose logarithm is not finite skipped. Range
 * applies the shared start/count/last rule of the two array variants before any summing.
 */
#include "runtime/LinReg.h"

#include <cmath>

#include "runtime/LongMath.h"

namespace {

struct Sums {
  double Sx = 0, Sy = 0, Sxx = 0, Syy = 0, Sxy = 0;
  int32_t N = 0;
  void Add(double x, double y) {
    Sx += x;
    Sy += y;
    Sxx += x * x;
    Syy += y * y;
    Sxy += x * y;
    ++N;
  }
};

void Line(const Sums& s, double& slope, double& intercept, double& slopeError,
          double& interceptError, double& rSquared) {
  if (s.N < 2) {
    slope = intercept = slopeError = interceptError = rSquared = 0.0;
    return;
  }
  const double n = s.N;
  // n times the centred sums; for (0,1),(1,3),(2,5): qxx = 15-9 = 6, qxy = 39-27 = 12, qyy =
  // 105-81 = 24.
  const double qxx = n * s.Sxx - s.Sx * s.Sx;
  const double qyy = n * s.Syy - s.Sy * s.Sy;
  const double qxy = n * s.Sxy - s.Sy * s.Sx;
  // With the numbers above b = 2, intercept = (9-6)/3 = 1, rSquared = 144/144 = 1, and v =
  // (24-24)/6 = 0, so both errors are 0.
  const double b = qxy / qxx;
  slope = b;
  intercept = (s.Sy - s.Sx * b) / n;
  rSquared = qxy * qxy / (qxx * qyy);
  double v = (qyy - b * b * qxx) / ((n - 2.0) * qxx);  // variance of the slope
  // Points on an exact line leave only rounding in the numerator, which may
  // come out below zero; its square root would be NaN instead of no error.
  if (v < 0.0 && s.N > 2) v = 0.0;
  slopeError = std::sqrt(v);
  // The intercept's error is derived from the same slope variance, scaled by the mean of x
  // squared.
  interceptError = std::sqrt(s.Sxx * v / n);
}

// The range rule of the x/y regressions; false when the results are final.
bool Range(int32_t start, int32_t& count, int32_t last, int32_t& end, double& slope,
           double& intercept, double& slopeError, double& interceptError, double& rSquared) {
  // Computed in 64 bits so that a start near the int32 maximum cannot wrap; start 8, last 10
  // passes with three points, start 9 does not.
  if (int64_t(start) + 2 > last) {
    count = 0;
    slope = intercept = slopeError = interceptError = rSquared = 0.0;
    return false;
  }
  end = start - 1;  // a count of 1 or less sums nothing
  if (count > 1) {
    // A count reaching past last is cut: start 5, count 10, last 9 gives end 9 and count 5.
    if (int64_t(start) + count - 1 > last) {
      end = last;
      count = last - start + 1;
    } else {
      end = start + count - 1;
    }
  }
  return true;
}

}  // namespace

void RealXY_LinReg(const float* x, const float* y, int32_t start, int32_t& count, int32_t last,
                   double& slope, double& intercept, double& slopeError, double& interceptError,
                   double& rSquared) {
  if (start < 0) return;
  int32_t end;
  if (!Range(start, count, last, end, slope, intercept, slopeError, interceptError, rSquared))
    return;
  Sums s;
  for (int32_t i = start; i <= end; ++i) s.Add(x[i], y[i]);
  Line(s, slope, intercept, slopeError, interceptError, rSquared);
}

void RealY_LinReg(const float* y, int32_t& count, int32_t maxCount, double& slope,
                  double& intercept, double& slopeError, double& interceptError, double& rSquared) {
  if (count > maxCount) count = maxCount;
  Sums s;
  if (count > 1)
    for (int32_t i = 0; i < count; ++i) s.Add(double(i), y[i]);
  Line(s, slope, intercept, slopeError, interceptError, rSquared);
}

void RealLnY_LinReg(const float* y, int32_t& count, int32_t maxCount, double x0, double& slope,
                    double& intercept, double& slopeError, double& interceptError,
                    double& rSquared) {
  if (count > maxCount) count = maxCount;
  Sums s;
  double x = x0;
  for (int32_t i = 0; i < count; ++i) {
    const double lnY = std::log(std::fabs(double(y[i])));
    if (IsValidNumber_LongMath(lnY)) s.Add(x, lnY);
    // x advances also for a skipped point, so each kept point keeps x = x0 + i.
    x += 1.0;
  }
  Line(s, slope, intercept, slopeError, interceptError, rSquared);
}

void RealLnXY_LinReg(const float* x, const float* y, int32_t start, int32_t& count, int32_t last,
                     double& slope, double& intercept, double& slopeError, double& interceptError,
                     double& rSquared) {
  if (start < 0) return;
  int32_t end;
  if (!Range(start, count, last, end, slope, intercept, slopeError, interceptError, rSquared))
    return;
  Sums s;
  for (int32_t i = start; i <= end; ++i) {
    const double lnY = std::log(std::fabs(double(y[i])));
    // A skipped point does not reduce count, which reports the range, not the points summed.
    if (IsValidNumber_LongMath(lnY)) s.Add(x[i], lnY);
  }
  Line(s, slope, intercept, slopeError, interceptError, rSquared);
}
