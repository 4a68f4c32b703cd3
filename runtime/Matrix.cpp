/*
 * Inverts a matrix in place by Gauss-Jordan elimination with full pivoting. Each step takes the
 * largest remaining element as pivot, swaps it into place with a sign change, eliminates with it
 * and multiplies it into the determinant. lpoint_Matrix and mpoint_Matrix record the swaps, and
 * the final loop undoes them in reverse order.
 */
#include "runtime/Matrix.h"

#include <cmath>

#include "runtime/TermIO.h"

int16_t lpoint_Matrix[26];
int16_t mpoint_Matrix[26];

double InvertMat_Matrix(float (&a)[26][26], int32_t n) {
  if (n < 0 || n >= 26) {
    static const char message[] = " Matrix- Index out of range!";
    WriteLine_TermIO(message);
    return 0.0;
  }
  double d = 1.0;
  for (int32_t k = 0; k < n; ++k) {
    lpoint_Matrix[k] = int16_t(k);
    mpoint_Matrix[k] = int16_t(k);
    double pivot = a[k][k];
    // the first largest element, searched column by column, wins
    for (int32_t j = k; j < n; ++j)
      for (int32_t i = k; i < n; ++i)
        if (std::fabs(double(a[i][j])) > std::fabs(pivot)) {
          pivot = a[i][j];
          lpoint_Matrix[k] = int16_t(i);
          mpoint_Matrix[k] = int16_t(j);
        }
    // interchanges with a change of sign keep the determinant's sign
    const int32_t r = lpoint_Matrix[k];
    if (r > k)
      for (int32_t j = 0; j < n; ++j) {
        const float hold = -a[k][j];
        a[k][j] = a[r][j];
        a[r][j] = hold;
      }
    const int32_t c = mpoint_Matrix[k];
    if (c > k)
      for (int32_t i = 0; i < n; ++i) {
        const float hold = -a[i][k];
        a[i][k] = a[i][c];
        a[i][c] = hold;
      }
    // A zero pivot means every remaining element is zero, so the matrix is singular.
    if (pivot == 0.0) return 0.0;
    for (int32_t i = 0; i < n; ++i)
      if (i != k) a[i][k] = float(-double(a[i][k]) / pivot);
    for (int32_t i = 0; i < n; ++i) {
      if (i == k) continue;
      for (int32_t j = 0; j < n; ++j)
        if (j != k) a[i][j] = a[i][j] + a[i][k] * a[k][j];
    }
    for (int32_t j = 0; j < n; ++j)
      if (j != k) a[k][j] = float(double(a[k][j]) / pivot);
    // Negating the swapped row or column keeps the determinant, so d needs no sign fix:
    // [[0,1],[1,0]] yields pivots 1 and -1, d = -1.
    d = d * pivot;
    a[k][k] = float(1.0 / pivot);
  }
  // Starts at n-2 because the last step has nothing left to swap.
  for (int32_t k = n - 2; k >= 0; --k) {
    const int32_t r = lpoint_Matrix[k];
    if (r > k)
      for (int32_t j = 0; j < n; ++j) {
        const float hold = a[j][k];
        a[j][k] = -a[j][r];
        a[j][r] = hold;
      }
    const int32_t c = mpoint_Matrix[k];
    if (c > k)
      for (int32_t i = 0; i < n; ++i) {
        const float hold = a[k][i];
        a[k][i] = -a[c][i];
        a[c][i] = hold;
      }
  }
  return d;
}
