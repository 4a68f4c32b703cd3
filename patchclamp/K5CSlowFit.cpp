/*
 * Fits two decaying exponentials plus a constant to an averaged square-wave response and keeps the
 * second component as RSeries2 and CSlow2 in State_K5Types. DoSubtract_K5CSlowFit later removes
 * that stored component from new response sums. Residual reads the file-level Times and Values
 * arrays that DoFit_K5CSlowFit fills.
 */
#include "patchclamp/K5CSlowFit.h"

#include <cmath>

#include "patchclamp/K5Auto.h"
#include "patchclamp/K5Types.h"
#include "runtime/SimplexD.h"

namespace {

double Times[MaxPoints_K5CSlowFit];
double Values[MaxPoints_K5CSlowFit];

double Residual(const double* p, int32_t n, int32_t first)
{
  double sum = 0;
  for (int32_t i = first; i < n; ++i) {
    // p[0] and p[2] are the amplitudes, p[1] and p[3] the time constants of the two exponentials,
    // p[4] the offset.
    const double model = p[4] + p[0] * std::exp(-Times[i] / p[1]) + p[2] * std::exp(-Times[i] / p[3]);
    const double d = Values[i] - model;
    sum += d * d;
  }
  // RMS with one degree subtracted: n 100 and first 10 give sqrt(sum / 89).
  const int32_t count = n - first - 1;
  return count > 0 ? std::sqrt(sum / count) : std::sqrt(sum);
}

bool Valid(double x) { return std::isfinite(x); }

}  // namespace

bool DoFit_K5CSlowFit(int32_t* sums, int32_t n, double amplitude, double dt, double scale, int32_t latency)
{
  K5State& s = State_K5Types;
  if (n > MaxPoints_K5CSlowFit) n = MaxPoints_K5CSlowFit;
  if (n < 1 || s.GSeries <= 0 || s.CSlow <= 0 || amplitude == 0) return false;
  const double rs = 1.0 / s.GSeries, c = s.CSlow;
  // Without an earlier RSeries2 above rs, the guess is ten times rs at the same capacitance:
  // GSeries 1e-7 S and CSlow 1e-11 F give rs 1e7 ohm, tau 100 µs, r2 1e8 ohm, tau2 1 ms.
  double r2 = 10 * rs, c2 = c;
  if (s.RSeries2 > rs) r2 = s.RSeries2, c2 = s.CSlow2;
  const double fd = CSlowFilterDelay_K5Auto();
  for (int32_t i = 0; i < n; ++i) {
    Times[i] = i * dt + fd;
    Values[i] = sums[i] * scale;
  }
  // Points before twice the latency stay out of the residual unless that skips everything: latency
  // 5, n 100 gives first 10; latency 60 gives 0.
  const int32_t first = 2 * latency < n ? 2 * latency : 0;
  double par[20] = {amplitude / rs, c * rs, amplitude / r2, c2 * r2, 0.0};
  double best[5] = {par[0], par[1], par[2], par[3], par[4]};
  double bestResidual = 0;
  Stepsize_SimplexD = 0.05;
  if (!Init_SimplexD(5)) return false;
  for (int32_t evaluation = 0; evaluation < 1000; ++evaluation) {
    const double residual = Residual(par, n, first);
    if (evaluation >= 1 && Valid(residual) && (evaluation == 1 || residual < bestResidual)) {
      bestResidual = residual;
      for (int32_t k = 0; k < 5; ++k) best[k] = par[k];
    }
    Next_SimplexD(std::span<double>(par, 5), Valid(residual) ? residual : 1e300);
    if (RelConv_SimplexD(1e-6)) break;
  }
  // Amplitude 0.01 and best[2] 1e-9 give R2 1e7; best[3] 1e-4 then gives C2 1e-11.
  const double fittedR2 = best[2] != 0 ? amplitude / best[2] : NAN;
  const double fittedC2 = fittedR2 != 0 ? best[3] / fittedR2 : NAN;
  // A result that is no number would poison the next subtraction and the
  // display: keep the previous component then.
  if (!Valid(fittedR2) || !Valid(fittedC2)) return false;
  s.RSeries2 = fittedR2;
  s.CSlow2 = fittedC2;
  return true;
}

bool DoSubtract_K5CSlowFit(int32_t* sums, int32_t n, double amplitude, double dt, double scale, int32_t latency)
{
  const K5State& s = State_K5Types;
  if (!(Valid(s.CSlow2) && s.CSlow2 > 0 && Valid(s.RSeries2) && s.RSeries2 > 0) || scale == 0) return false;
  if (n > MaxPoints_K5CSlowFit) n = MaxPoints_K5CSlowFit;
  const double tau2 = s.RSeries2 * s.CSlow2, a2 = amplitude / s.RSeries2, k = 0.6 * scale;
  const double fd = CSlowFilterDelay_K5Auto();
  if (s.CSlowFit) return true;
  for (int32_t i = latency < 0 ? 0 : latency; i < n; ++i) {
    const double e = a2 * std::exp(-(i * dt + fd) / tau2);
    // Each sum loses the component at that sample's time in units of 0.6 * scale, rounded to a
    // whole number.
    sums[i] -= int32_t(std::lround(e / k));
  }
  return true;
}

void InitModule_K5CSlowFit()
{
  for (int32_t i = 0; i < MaxPoints_K5CSlowFit; ++i) Times[i] = Values[i] = 0;
}
