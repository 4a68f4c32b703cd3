#pragma once
#include <cstdint>

// Least-squares polynomial of degree 0 to 3 through equally spaced REAL
// points x = 0, 1, ..., n-1, by closed formulas for the power sums (online
// analysis locates extrema with it).

// Coefficients a0..a3 of a0 + a1*x + a2*x^2 + a3*x^3, those above the degree
// 0.0. FALSE, coefficients unchanged, unless y is given, n >= 3,
// 0 <= degree <= 3 and there are more points than the degree (a cubic
// through three points has no unique fit).
bool DoFit_PolynomialFit(const float* y, int32_t n, int32_t degree, double (&coefficients)[4]);
