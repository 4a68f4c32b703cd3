/*
 * Minimises a residual over up to 19 parameters by the reflect, expand, contract and shrink steps
 * of a simplex search, with the caller doing every evaluation. After Init_Simplex the caller
 * evaluates its start vector and passes it with the residual to Next_Simplex. Next_Simplex records
 * it, writes into par the next vector to evaluate, and the caller repeats. State_Simplex remembers
 * which step the proposal belongs to: 1 start, 2 building vertices, 3 reflection, 4 expansion, 5
 * contraction, 6 shrinking. ConvCheck_Simplex turns TRUE on each call that completes an iteration.
 */
#include "runtime/Simplex.h"

#include <cmath>

// Up to m+1 = 20 vertices of at most 19 coordinates; Resl_Simplex holds each vertex's residual.
float Simp_Simplex[20][20];
int32_t State_Simplex = 0;
float Stepsize_Simplex = 0.1f;
float Resl_Simplex[20];
float Par_Simplex[20];
float qrs_Simplex[20];
int32_t m_Simplex = 0;
int32_t n_Simplex = 0;
int32_t l_Simplex = 0;
float ym_Simplex = 0.0f;
float y_n_Simplex = 0.0f;
float ynSqrt_Simplex = 0.0f;
float PX_Simplex = 0.0f;
float QX_Simplex = 0.0f;
int32_t i_Simplex = 0;
int32_t i1_Simplex = 0;
int32_t high_Simplex = 0;
int32_t low_Simplex = 0;
bool ConvCheck_Simplex = false;

namespace {

using Real = float;

void Propose(std::span<Real> par, const Real* vector) {
  for (int32_t k = 0; k < m_Simplex; ++k) par[k] = vector[k];
}

// Vertex i of the start simplex, offset from vertex 0 relative to the
// vector evaluated last.
void BuildVertex(std::span<Real> par) {
  const int32_t i = i_Simplex;
  for (int32_t k = 0; k < m_Simplex; ++k)
    Simp_Simplex[i][k] = Simp_Simplex[0][k] + QX_Simplex * Par_Simplex[k];
  Simp_Simplex[i][i - 1] = Simp_Simplex[0][i - 1] + PX_Simplex * Par_Simplex[i - 1];
  i1_Simplex = i;
  Propose(par, Simp_Simplex[i]);
}

// Finds the best and the worst vertex, the centroid of all but the worst,
// and proposes the reflection of the worst through it.
void StartIteration(std::span<Real> par) {
  for (int32_t v = 0; v <= m_Simplex; ++v) {
    if (Resl_Simplex[v] < Resl_Simplex[low_Simplex]) low_Simplex = v;
    if (Resl_Simplex[v] > Resl_Simplex[high_Simplex]) high_Simplex = v;
  }
  for (int32_t k = 0; k < m_Simplex; ++k) {
    Real sum = 0;
    for (int32_t v = 0; v <= m_Simplex; ++v)
      if (v != high_Simplex) sum += Simp_Simplex[v][k];
    // Divides by m: the centroid of the m vertices other than the worst.
    qrs_Simplex[k] = sum / ym_Simplex;
  }
  Real reflected[20];
  for (int32_t k = 0; k < m_Simplex; ++k)
    reflected[k] = Real(2) * qrs_Simplex[k] - Simp_Simplex[high_Simplex][k];
  Propose(par, reflected);
  State_Simplex = 3;
}

void ReplaceWorst(Real residual) {
  for (int32_t k = 0; k < m_Simplex; ++k) Simp_Simplex[high_Simplex][k] = Par_Simplex[k];
  Resl_Simplex[high_Simplex] = residual;
}

void ShrinkVertex(std::span<Real> par) {
  Real* vertex = Simp_Simplex[i_Simplex];
  for (int32_t k = 0; k < m_Simplex; ++k)
    vertex[k] = (vertex[k] + Simp_Simplex[low_Simplex][k]) / Real(2);
  Propose(par, vertex);
}

}  // namespace

bool Init_Simplex(int32_t m) {
  if (m < 1 || m > 19) {
    m_Simplex = 0;
    State_Simplex = 0;
    ConvCheck_Simplex = false;
    return false;
  }
  // A step below 1e-8 falls back to 0.1.
  if (Stepsize_Simplex < Real(1e-8)) Stepsize_Simplex = Real(0.1);
  m_Simplex = m;
  n_Simplex = m + 1;
  l_Simplex = m - 1;
  ym_Simplex = Real(m);
  y_n_Simplex = Real(m + 1);
  ynSqrt_Simplex = std::sqrt(y_n_Simplex);
  // PX and QX place the start vertices; for m = 1, PX = 0.1*1.414/1.414 = 0.1, so vertex 1 is the
  // start value times 1.1. Offsets scale with the parameter, so a parameter at 0 gets none.
  PX_Simplex =
      Stepsize_Simplex * (ym_Simplex - Real(1) + ynSqrt_Simplex) / (Real(1.414213) * ym_Simplex);
  QX_Simplex = Stepsize_Simplex * (ynSqrt_Simplex - Real(1)) / (Real(1.414213) * ym_Simplex);
  i_Simplex = 0;
  i1_Simplex = 0;
  low_Simplex = 0;
  high_Simplex = 0;
  ConvCheck_Simplex = false;
  State_Simplex = 1;
  return true;
}

void Next_Simplex(std::span<Real> par, Real residual) {
  // Does nothing, leaving par as it was, before a successful Init_Simplex or when par is shorter
  // than m.
  if (m_Simplex < 1 || par.size() < std::size_t(m_Simplex)) return;
  ConvCheck_Simplex = false;
  // Par_Simplex keeps the vector just evaluated, which the step helpers read after par is
  // overwritten with the next proposal.
  for (int32_t k = 0; k < m_Simplex; ++k) Par_Simplex[k] = par[k];
  const Real r = residual;
  switch (State_Simplex) {
    case 1:
      Resl_Simplex[0] = r;
      for (int32_t k = 0; k < m_Simplex; ++k) Simp_Simplex[0][k] = Par_Simplex[k];
      i_Simplex = 1;
      BuildVertex(par);
      State_Simplex = 2;
      break;
    case 2:
      Resl_Simplex[i1_Simplex] = r;
      i_Simplex += 1;
      if (i_Simplex > m_Simplex) {
        low_Simplex = 0;
        high_Simplex = 0;
        StartIteration(par);
      } else {
        BuildVertex(par);
      }
      break;
    case 3:
      if (r <= Resl_Simplex[low_Simplex]) {
        ReplaceWorst(r);
        Real expanded[20];
        for (int32_t k = 0; k < m_Simplex; ++k)
          expanded[k] = Real(2) * Par_Simplex[k] - qrs_Simplex[k];
        Propose(par, expanded);
        State_Simplex = 4;
      } else if (r < Resl_Simplex[high_Simplex]) {
        ReplaceWorst(r);
        ConvCheck_Simplex = true;
        StartIteration(par);
      } else {
        Real contracted[20];
        for (int32_t k = 0; k < m_Simplex; ++k)
          contracted[k] = (qrs_Simplex[k] + Simp_Simplex[high_Simplex][k]) / Real(2);
        Propose(par, contracted);
        State_Simplex = 5;
      }
      break;
    case 4:
      // Resl[low] is still the best residual from before the reflection
      if (r < Resl_Simplex[low_Simplex]) ReplaceWorst(r);
      ConvCheck_Simplex = true;
      StartIteration(par);
      break;
    case 5:
      if (r < Resl_Simplex[high_Simplex]) {
        ReplaceWorst(r);
        ConvCheck_Simplex = true;
        StartIteration(par);
      } else {
        // The contraction was no better than the worst vertex, so every vertex, starting at 0,
        // moves halfway toward the best one and is re-evaluated in state 6.
        i_Simplex = 0;
        ShrinkVertex(par);
        State_Simplex = 6;
      }
      break;
    case 6:
      Resl_Simplex[i_Simplex] = r;
      i_Simplex += 1;
      if (i_Simplex > m_Simplex) {
        ConvCheck_Simplex = true;
        StartIteration(par);
      } else {
        ShrinkVertex(par);
      }
      break;
    default:
      ConvCheck_Simplex = true;
      StartIteration(par);
      break;
  }
}

void Centroid_Simplex(std::span<float> c) {
  for (int32_t k = 0; k < m_Simplex && std::size_t(k) < c.size(); ++k) {
    float sum = 0.0f;
    for (int32_t v = 0; v <= m_Simplex; ++v) sum += Simp_Simplex[v][k];
    c[k] = sum / y_n_Simplex;
  }
}
