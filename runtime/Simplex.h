#pragma once
#include <cstdint>
#include <span>

// Nelder-Mead minimisation of a residual over up to 19 REAL parameters,
// driven from outside: the caller evaluates each proposed vector (often by a
// measurement) and hands back its residual. One minimisation at a time; its
// state is kept in the module variables below.

// The vertex store: 20 vertices of 20 coordinates, so at most 19 parameters.
extern float Simp_Simplex[20][20];
extern int32_t State_Simplex;   // 1..6, see Next_Simplex
extern float Stepsize_Simplex;  // relative size of the start simplex; below 1e-8 means 0.1
extern float Resl_Simplex[20];  // the residual of each vertex
extern float Par_Simplex[20];   // the vector proposed to the caller and passed back
extern float qrs_Simplex[20];   // centroid of all vertices but the worst
extern int32_t m_Simplex;       // number of parameters (0 after a refused Init)
extern int32_t n_Simplex;       // m + 1 vertices
extern int32_t l_Simplex;       // m - 1
extern float ym_Simplex;        // m as a real
extern float y_n_Simplex;       // m + 1 as a real
extern float ynSqrt_Simplex;    // sqrt(m + 1)
extern float PX_Simplex;        // the two offsets of the start simplex
extern float QX_Simplex;
extern int32_t i_Simplex;       // the vertex being built or shrunk
extern int32_t i1_Simplex;      // the vertex last proposed
extern int32_t high_Simplex;    // the worst vertex (largest residual)
extern int32_t low_Simplex;     // the best vertex
extern bool ConvCheck_Simplex;  // the last Next completed an iteration

// Prepares a new minimisation of m parameters (state 1). An m outside 1..19
// does not fit the vertex store and is refused: FALSE, and Next leaves par
// alone until the next accepted Init.
bool Init_Simplex(int32_t m);
// Records the residual of par (its first m values) and writes the next
// vector to evaluate into par. A par shorter than m is left alone.
void Next_Simplex(std::span<float> par, float residual);
// c[k] := mean of coordinate k over all m + 1 vertices, k < m (and < c's length).
void Centroid_Simplex(std::span<float> c);
