/*
 * Fits by the normal equations: the x power sums S0..S6 over 0..n-1 come from closed formulas, and
 * the y moments T0..T3 come from one pass. Degrees 0 and 1 are solved directly, degrees 2 and 3 by
 * elimination.
 */
#include "runtime/PolynomialFit.h"

#include "runtime/VectorReal.h"

bool DoFit_PolynomialFit(const float* y, int32_t n, int32_t degree, double (&coefficients)[4]) {
  if (y == nullptr || n < 3 || degree < 0 || degree > 3 || n <= degree) return false;
  const double nn = n;
  const double m = nn - 1.0;
  double S[7];
  // S[k] is the sum of x^k for x = 0..n-1; for n = 3, S[1] = 3*2/2 = 3 = 0+1+2 and S[2] = 3*2*5/6
  // = 5 = 0+1+4.
  S[0] = nn;
  S[1] = nn * m / 2.0;
  S[2] = nn * m * (2.0 * nn - 1.0) / 6.0;
  S[3] = nn * nn * m * m / 4.0;
  S[4] = nn * m * (2.0 * nn - 1.0) * (3.0 * m * m + 3.0 * m - 1.0) / 30.0;
  S[5] = nn * nn * m * m * (2.0 * m * m + 2.0 * m - 1.0) / 12.0;
  S[6] = nn * m * (2.0 * nn - 1.0) * (3.0 * m * m * m * m + 6.0 * m * m * m - 3.0 * m + 1.0) / 42.0;
  double T[4];
  T[0] = Sum_VectorReal(y, n, true);
  T[1] = T[2] = T[3] = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    const double x = i;
    const double v = y[i];
    T[1] += x * v;
    T[2] += x * x * v;
    T[3] += x * x * x * v;
  }
  double a[4] = {0.0, 0.0, 0.0, 0.0};
  if (degree == 0) {
    a[0] = T[0] / nn;
  } else if (degree == 1) {
    // d is n*S2 - S1^2, the determinant of the two-equation system; for n = 3 it is 9*8/12 = 6 =
    // 3*5 - 3*3.
    const double d = nn * nn * (nn * nn - 1.0) / 12.0;
    a[1] = (nn * T[1] - S[1] * T[0]) / d;
    a[0] = (S[2] * T[0] - S[1] * T[1]) / d;
  } else {
    // normal equations: sum over j of a_j*S(j+k) = T_k, eliminating a0 first
    const int32_t size = degree + 1;
    double A[4][5];
    for (int32_t k = 0; k < size; ++k) {
      for (int32_t j = 0; j < size; ++j) A[k][j] = S[j + k];
      A[k][size] = T[k];
    }
    for (int32_t p = 0; p < size - 1; ++p)
      for (int32_t k = p + 1; k < size; ++k) {
        const double f = A[k][p] / A[p][p];
        for (int32_t j = p; j <= size; ++j) A[k][j] -= f * A[p][j];
      }
    for (int32_t k = size - 1; k >= 0; --k) {
      double sum = A[k][size];
      for (int32_t j = k + 1; j < size; ++j) sum -= A[k][j] * a[j];
      a[k] = sum / A[k][k];
    }
  }
  for (int32_t k = 0; k < 4; ++k) coefficients[k] = a[k];
  return true;
}
