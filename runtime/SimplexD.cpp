/*
 * Runs a Nelder-Mead minimisation one evaluation at a time. Each Next_SimplexD call stores the
 * residual of the vector the caller just evaluated, moves to a new state and writes the next
 * vector to evaluate back into par. Init_SimplexD must come first, since it sets the start offsets
 * and state 1. States 1 and 2 build the m + 1 start vertices, 3 judges a reflection, 4 an
 * expansion, 5 a contraction and 6 walks the shrink; each finished step goes back through
 * StartIteration. All state lives in the module globals, so one minimisation runs at a time.
 */
#include "runtime/SimplexD.h"

#include <cmath>

double Simp_SimplexD[20][20];
int32_t State_SimplexD = 0;
double Stepsize_SimplexD = 0.1;
double Resl_SimplexD[20];
double Par_SimplexD[20];
double qrs_SimplexD[20];
int32_t m_SimplexD = 0;
int32_t n_SimplexD = 0;
int32_t l_SimplexD = 0;
double ym_SimplexD = 0.0;
double y_n_SimplexD = 0.0;
double ynSqrt_SimplexD = 0.0;
double PX_SimplexD = 0.0;
double QX_SimplexD = 0.0;
int32_t i_SimplexD = 0;
int32_t i1_SimplexD = 0;
int32_t high_SimplexD = 0;
int32_t low_SimplexD = 0;
bool ConvCheck_SimplexD = false;
// Weight -1 makes the expansion 2P - c, which is P + (P - c): one more reflection step past the
// accepted point.
double ga1_SimplexD = -1.0;

namespace {

using Real = double;

// Writes only the first m entries; Next_SimplexD has already checked that par holds at least m.
void Propose(std::span<Real> par, const Real* vector) {
  for (int32_t k = 0; k < m_SimplexD; ++k) par[k] = vector[k];
}

// Vertex i of the start simplex, offset from vertex 0 relative to the
// vector evaluated last.
void BuildVertex(std::span<Real> par) {
  const int32_t i = i_SimplexD;
  for (int32_t k = 0; k < m_SimplexD; ++k)
    Simp_SimplexD[i][k] = Simp_SimplexD[0][k] + QX_SimplexD * Par_SimplexD[k];
  // The offsets are multiples of the evaluated coordinates, so a coordinate of 0 gives vertex i no
  // offset along that axis.
  Simp_SimplexD[i][i - 1] = Simp_SimplexD[0][i - 1] + PX_SimplexD * Par_SimplexD[i - 1];
  i1_SimplexD = i;
  Propose(par, Simp_SimplexD[i]);
}

// Finds the best and the worst vertex, the centroid of all but the worst,
// and proposes the reflection of the worst through it.
void StartIteration(std::span<Real> par) {
  // The scan starts from the previous low and high and replaces them only on strict improvement,
  // so ties keep the earlier choice; if all residuals are equal, low and high are the same vertex.
  for (int32_t v = 0; v <= m_SimplexD; ++v) {
    if (Resl_SimplexD[v] < Resl_SimplexD[low_SimplexD]) low_SimplexD = v;
    if (Resl_SimplexD[v] > Resl_SimplexD[high_SimplexD]) high_SimplexD = v;
  }
  for (int32_t k = 0; k < m_SimplexD; ++k) {
    Real sum = 0;
    for (int32_t v = 0; v <= m_SimplexD; ++v)
      if (v != high_SimplexD) sum += Simp_SimplexD[v][k];
    qrs_SimplexD[k] = sum / ym_SimplexD;
  }
  Real reflected[20];
  for (int32_t k = 0; k < m_SimplexD; ++k)
    reflected[k] = Real(2) * qrs_SimplexD[k] - Simp_SimplexD[high_SimplexD][k];
  Propose(par, reflected);
  State_SimplexD = 3;
}

void ReplaceWorst(Real residual) {
  for (int32_t k = 0; k < m_SimplexD; ++k) Simp_SimplexD[high_SimplexD][k] = Par_SimplexD[k];
  Resl_SimplexD[high_SimplexD] = residual;
}

void ShrinkVertex(std::span<Real> par) {
  Real* vertex = Simp_SimplexD[i_SimplexD];
  for (int32_t k = 0; k < m_SimplexD; ++k)
    vertex[k] = (vertex[k] + Simp_SimplexD[low_SimplexD][k]) / Real(2);
  Propose(par, vertex);
}

}  // namespace

bool Init_SimplexD(int32_t m) {
  if (m < 1 || m > 19) {
    m_SimplexD = 0;
    State_SimplexD = 0;
    ConvCheck_SimplexD = false;
    return false;
  }
  if (Stepsize_SimplexD < Real(1e-8)) Stepsize_SimplexD = Real(0.1);
  m_SimplexD = m;
  n_SimplexD = m + 1;
  l_SimplexD = m - 1;
  ym_SimplexD = Real(m);
  y_n_SimplexD = Real(m + 1);
  ynSqrt_SimplexD = std::sqrt(y_n_SimplexD);
  // Example: m = 2 and step 0.1 give sqrt(3) ≈ 1.732, PX ≈ 0.2732 / 2.8284 ≈ 0.0966 and QX ≈
  // 0.0732 / 2.8284 ≈ 0.0259.
  PX_SimplexD = Stepsize_SimplexD * (ym_SimplexD - Real(1) + ynSqrt_SimplexD) /
                (Real(1.414213) * ym_SimplexD);
  QX_SimplexD = Stepsize_SimplexD * (ynSqrt_SimplexD - Real(1)) / (Real(1.414213) * ym_SimplexD);
  i_SimplexD = 0;
  i1_SimplexD = 0;
  low_SimplexD = 0;
  high_SimplexD = 0;
  ConvCheck_SimplexD = false;
  State_SimplexD = 1;
  return true;
}

void Next_SimplexD(std::span<Real> par, Real residual) {
  if (m_SimplexD < 1 || par.size() < std::size_t(m_SimplexD)) return;
  ConvCheck_SimplexD = false;
  // Par must take the evaluated vector before any proposal overwrites par, because ReplaceWorst
  // and BuildVertex read it.
  for (int32_t k = 0; k < m_SimplexD; ++k) Par_SimplexD[k] = par[k];
  const Real r = residual;
  switch (State_SimplexD) {
    case 1:
      Resl_SimplexD[0] = r;
      for (int32_t k = 0; k < m_SimplexD; ++k) Simp_SimplexD[0][k] = Par_SimplexD[k];
      i_SimplexD = 1;
      BuildVertex(par);
      State_SimplexD = 2;
      break;
    case 2:
      Resl_SimplexD[i1_SimplexD] = r;
      i_SimplexD += 1;
      if (i_SimplexD > m_SimplexD) {
        low_SimplexD = 0;
        high_SimplexD = 0;
        StartIteration(par);
      } else {
        BuildVertex(par);
      }
      break;
    case 3:
      // A reflection at least as good as the best is kept at once, and the expansion is tried from
      // it.
      if (r <= Resl_SimplexD[low_SimplexD]) {
        ReplaceWorst(r);
        Real expanded[20];
        for (int32_t k = 0; k < m_SimplexD; ++k)
          expanded[k] = Real(2) * Par_SimplexD[k] + ga1_SimplexD * qrs_SimplexD[k];
        Propose(par, expanded);
        State_SimplexD = 4;
      } else if (r < Resl_SimplexD[high_SimplexD]) {
        ReplaceWorst(r);
        ConvCheck_SimplexD = true;
        StartIteration(par);
      } else {
        Real contracted[20];
        for (int32_t k = 0; k < m_SimplexD; ++k)
          contracted[k] = (qrs_SimplexD[k] + Simp_SimplexD[high_SimplexD][k]) / Real(2);
        Propose(par, contracted);
        State_SimplexD = 5;
      }
      break;
    case 4:
      // Resl[low] is still the best residual from before the reflection
      if (r < Resl_SimplexD[low_SimplexD]) ReplaceWorst(r);
      ConvCheck_SimplexD = true;
      StartIteration(par);
      break;
    case 5:
      if (r < Resl_SimplexD[high_SimplexD]) {
        ReplaceWorst(r);
        ConvCheck_SimplexD = true;
        StartIteration(par);
      } else {
        // The shrink starts at vertex 0 and moves every vertex halfway toward the best; the best
        // vertex keeps its place but is evaluated again.
        i_SimplexD = 0;
        ShrinkVertex(par);
        State_SimplexD = 6;
      }
      break;
    case 6:
      Resl_SimplexD[i_SimplexD] = r;
      i_SimplexD += 1;
      if (i_SimplexD > m_SimplexD) {
        ConvCheck_SimplexD = true;
        StartIteration(par);
      } else {
        ShrinkVertex(par);
      }
      break;
    // Reached only when State holds a value outside 1..6 while m is at least 1; the search then
    // restarts from the stored vertices.
    default:
      ConvCheck_SimplexD = true;
      StartIteration(par);
      break;
  }
}

bool RelConv_SimplexD(double tolerance) {
  if (!ConvCheck_SimplexD) return false;
  const double best = Resl_SimplexD[low_SimplexD];
  // Example: worst 1.02 and best 1.0 give 0.02. A best of 0 makes the quotient infinite or NaN,
  // and the comparison then yields false.
  const double spread = std::fabs((Resl_SimplexD[high_SimplexD] - best) / best);
  return spread < tolerance;
}
