#pragma once
#include <cstdint>
#include <span>

// Nelder-Mead minimisation of a residual over up to 19 LONGREAL
// parameters, driven from outside: the caller evaluates each proposed vector
// and hands back its residual. One minimisation at a time; its state is kept
// in the module variables below.

// The vertex store: 20 vertices of 20 coordinates, so at most 19 parameters.
extern double Simp_SimplexD[20][20];
extern int32_t State_SimplexD;    // 1..6, see Next_SimplexD
extern double Stepsize_SimplexD;  // relative size of the start simplex; below 1e-8 means 0.1
extern double Resl_SimplexD[20];  // the residual of each vertex
extern double Par_SimplexD[20];   // the vector proposed to the caller and passed back
extern double qrs_SimplexD[20];   // centroid of all vertices but the worst
extern int32_t m_SimplexD;        // number of parameters (0 after a refused Init)
extern int32_t n_SimplexD;        // m + 1 vertices
extern int32_t l_SimplexD;        // m - 1
extern double ym_SimplexD;        // m as a real
extern double y_n_SimplexD;       // m + 1 as a real
extern double ynSqrt_SimplexD;    // sqrt(m + 1)
extern double PX_SimplexD;        // the two offsets of the start simplex
extern double QX_SimplexD;
extern int32_t i_SimplexD;       // the vertex being built or shrunk
extern int32_t i1_SimplexD;      // the vertex last proposed
extern int32_t high_SimplexD;    // the worst vertex (largest residual)
extern int32_t low_SimplexD;     // the best vertex
extern bool ConvCheck_SimplexD;  // the last Next completed an iteration
extern double ga1_SimplexD;      // -1.0, the centroid's weight in the expansion

// Prepares a new minimisation of m parameters (state 1). An m outside 1..19
// does not fit the vertex store and is refused: FALSE, and Next leaves par
// alone until the next accepted Init.
bool Init_SimplexD(int32_t m);
// Records the residual of par (its first m values) and writes the next
// vector to evaluate into par. A par shorter than m is left alone.
void Next_SimplexD(std::span<double> par, double residual);
// FALSE unless the last Next completed an iteration; then
// abs((worst - best) / best) < tolerance (FALSE for a best residual of 0).
bool RelConv_SimplexD(double tolerance);
