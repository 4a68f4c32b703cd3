#pragma once
#include <cstdint>
#include <span>

// Linear least squares: the coefficients of a sum of given basis functions
// that best fits REAL data, through the normal equations (the patch-clamp
// amplifier's high-frequency calibration fits its responses with it).

extern float M_LeastSquares[26][26];     // normal-equation matrix, then its inverse
extern float Y_LeastSquares[26];         // right-hand side of the normal equations
extern double Determinant_LeastSquares;  // of the last fit's matrix; 0 = no fit

// Fits data[0..nPoints-1] with functions[0..nFunctions-1] (each at least
// nPoints samples) and writes coefficients[0..nFunctions-1]. When the normal
// matrix cannot be inverted (singular, nFunctions outside 0..25, or fewer
// functions given than nFunctions) Determinant_LeastSquares is 0 and the
// coefficients are NaN.
void Fit_LeastSquares(int32_t nFunctions, std::span<const float* const> functions,
                      const float* data, int32_t nPoints, std::span<float> coefficients);
// dst[i] := sum over k of coefficients[k]*functions[k][i], i < nPoints.
void ComputeFittedFunction_LeastSquares(int32_t nFunctions, std::span<const float* const> functions,
                                        int32_t nPoints, std::span<const float> coefficients,
                                        float* dst);
