/*
 * Fits data with a sum of basis functions through the normal equations. Fit_LeastSquares fills the
 * shared M_LeastSquares with the scalar products of every pair of functions and inverts it in
 * place through InvertMat_Matrix. It fills Y_LeastSquares with each function's product with the
 * data and multiplies the inverse by it. Determinant_LeastSquares keeps the inversion's result and
 * decides between coefficients and NaN. ComputeFittedFunction_LeastSquares rebuilds the fitted
 * curve from the coefficients.
 */
#include "runtime/LeastSquares.h"

#include <algorithm>

#include "runtime/LongMath.h"
#include "runtime/Matrix.h"
#include "runtime/VectorReal.h"

float M_LeastSquares[26][26];
float Y_LeastSquares[26];
double Determinant_LeastSquares = 0.0;

void Fit_LeastSquares(int32_t nFunctions, std::span<const float* const> functions,
                      const float* data, int32_t nPoints, std::span<float> coefficients) {
  // No more coefficients are written than the span holds, and a negative nFunctions writes none.
  const int32_t written =
      int32_t(std::min<std::size_t>(std::size_t(std::max(nFunctions, 0)), coefficients.size()));
  if (nFunctions >= 0 && nFunctions < 26 && std::size_t(nFunctions) > functions.size()) {
    // fewer basis functions than announced: nothing to build a matrix from
    Determinant_LeastSquares = 0.0;
  } else if (nFunctions >= 0 && nFunctions < 26) {
    // Only j <= i is computed: the matrix is symmetric, so each product fills both mirrored cells.
    for (int32_t i = 0; i < nFunctions; ++i)
      for (int32_t j = 0; j <= i; ++j) {
        const float product = float(ScalarProduct_VectorReal(functions[i], functions[j], nPoints));
        M_LeastSquares[i][j] = product;
        M_LeastSquares[j][i] = product;
      }
    Determinant_LeastSquares = InvertMat_Matrix(M_LeastSquares, nFunctions);
    for (int32_t i = 0; i < nFunctions; ++i)
      Y_LeastSquares[i] = float(ScalarProduct_VectorReal(functions[i], data, nPoints));
  } else {
    // too many functions for the matrix: the inversion refuses with its message
    Determinant_LeastSquares = InvertMat_Matrix(M_LeastSquares, nFunctions);
  }
  if (Determinant_LeastSquares == 0.0) {
    // a partly transformed matrix gives numbers that only look like a fit
    for (int32_t i = 0; i < written; ++i) coefficients[i] = float(NaN_LongMath);
    return;
  }
  // Row i of the inverse times Y gives coefficient i; with one function the inverse is 1/<f,f>, so
  // the coefficient is <f,data>/<f,f>.
  for (int32_t i = 0; i < written; ++i) {
    double sum = 0.0;
    for (int32_t j = 0; j < nFunctions; ++j)
      sum += double(M_LeastSquares[i][j]) * double(Y_LeastSquares[j]);
    coefficients[i] = float(sum);
  }
}

void ComputeFittedFunction_LeastSquares(int32_t nFunctions, std::span<const float* const> functions,
                                        int32_t nPoints, std::span<const float> coefficients,
                                        float* dst) {
  Set_VectorReal(dst, nPoints, 0.0);
  // Only functions that have both a pointer and a coefficient are added; with a negative
  // nFunctions dst stays all zero.
  const std::size_t count =
      std::min({std::size_t(std::max(nFunctions, 0)), functions.size(), coefficients.size()});
  for (std::size_t k = 0; k < count; ++k)
    ScaleAndAdd_VectorReal(functions[k], dst, dst, nPoints, coefficients[k]);
}
