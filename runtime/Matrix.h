#pragma once
#include <cstdint>

// In-place inversion of a square REAL matrix by Gauss-Jordan elimination
// with full pivoting; the least-squares fits solve their normal equations
// with it. A matrix is 26 x 26 REAL stored row by row; dimension n uses the
// top-left n x n block.

// Pivot row and pivot column chosen at each step of the last inversion.
extern int16_t lpoint_Matrix[26];
extern int16_t mpoint_Matrix[26];

// Inverts the n x n block of a in place and returns the determinant of the
// matrix passed in: 0.0 when it is singular (a is then left partly
// transformed), 1.0 for n = 0. An n outside 0..25 writes " Matrix- Index out
// of range!" to the notebook and returns 0.0 with a unchanged.
double InvertMat_Matrix(float (&a)[26][26], int32_t n);
