#include "platform/sim/SimEchemCell.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/sim/SimWorldInternal.h"

namespace {

constexpr double MinRs = 1e-3;
constexpr double Faraday = 96485.33212;  // C/mol
constexpr double GasConstant = 8.314462618;  // J/(mol K)

// The solution in front of the electrode: nodes from the surface outwards,
// spaced finely where the gradients are and ever wider towards the bulk,
// which sits at the last node.
struct Diffusion {
  std::vector<double> h;     // h[i]: distance from node i to node i + 1
  std::vector<double> co;    // mol/cm^3 at the nodes
  std::vector<double> cr;
  // The profile one unit of surface flux makes in one step of dtUnit from
  // nothing: every step's answer is the no-flux step plus the flux times it.
  std::vector<double> uo, ur;
  double dtUnit = -1.0;
  // The implicit step's matrix, eliminated once per step length and species:
  // the reciprocal pivots, the multipliers, the upper diagonal and the node volumes.
  struct Factors {
    std::vector<double> pivot, lower, upper, volume;
    double far = 0.0;  // coupling of the last unknown node to the bulk
  } fo, fr;
  std::vector<double> ao, ar, rhs;  // scratch of one step
};

struct Cell {
  SimEchemCellConfig config;
  SimEchemDrive drive = SimEchemDrive::Open;
  double value = 0.0;
  double vdl = 0.0;    // interface potential at `since`
  double since = 0.0;
  double origin = 0.0; // the first use: the drift starts there
  bool started = false;
  Diffusion solution;
  // With a couple: the current of the last step, which is its mean over the
  // step (the charge the double layer took in it included), as a monitor
  // whose input filter averages the steps of a staircase shows it.
  double stepCurrent = 0.0;
  // What has flowed and what was applied since the first use (coulomb,
  // volt-seconds), and a short record of both at the instants the cell was
  // advanced to, so that a monitor can average over any recent window.
  double charge = 0.0, voltSeconds = 0.0;
  struct Mark {
    double t, charge, voltSeconds;
  };
  std::deque<Mark> marks;
};

std::mutex Lock;
std::vector<Cell> Cells;
uint32_t Generation = 0;

// Cells of an earlier world are gone with it.
void Refresh() {
  if (Generation != Generation_SimWorld()) {
    Cells.clear();
    Generation = Generation_SimWorld();
  }
}

Cell* Find(int32_t id) {
  Refresh();
  if (id < 0 || id >= int32_t(Cells.size())) return nullptr;
  return &Cells[size_t(id)];
}

bool HasCouple(const Cell& c) { return c.config.n > 0 && c.config.k0 > 0.0; }

double DriftAt(const Cell& c, double t) {
  const SimEchemCellConfig& k = c.config;
  if (!c.started || k.drift_rate == 0.0) return 0.0;
  const double dt = std::max(0.0, t - c.origin);
  if (k.drift_tau > 0.0) return k.drift_rate * k.drift_tau * (1.0 - std::exp(-dt / k.drift_tau));
  return k.drift_rate * dt;
}

// What the drive asks of the interface: the potential behind the drift.
double DrivenPotential(const Cell& c) { return c.value - DriftAt(c, c.since); }

// ---- The redox couple --------------------------------------------------------

double F_RT(const SimEchemCellConfig& k) { return Faraday / (GasConstant * (k.temperature + 273.15)); }

void MakeGrid(Cell& c) {
  const SimEchemCellConfig& k = c.config;
  Diffusion& d = c.solution;
  // Fine enough for a scan of 10 V/s, deep enough for an hour of diffusion.
  const double dmax = std::max({k.d_o, k.d_r, 1e-9});
  const double depth = 6.0 * std::sqrt(dmax * 3600.0);
  const double first = std::min(2e-6, depth / 100.0), growth = 1.1;
  d.h.clear();
  double x = 0.0, step = first;
  while (x < depth) {
    d.h.push_back(step);
    x += step;
    step *= growth;
  }
  const size_t nodes = d.h.size() + 1;
  d.co.assign(nodes, std::max(k.c_o, 0.0) * 1e-6);  // mM = 1e-6 mol/cm^3
  d.cr.assign(nodes, std::max(k.c_r, 0.0) * 1e-6);
  d.dtUnit = -1.0;
}

// The implicit step's tridiagonal matrix for diffusion coefficient D and
// step dt, eliminated (Thomas) so that each step only sweeps its right side.
void Factor(const std::vector<double>& h, double D, double dt, Diffusion::Factors& f) {
  const size_t m = h.size();  // unknown nodes 0..m-1; node m is the bulk
  f.pivot.assign(m, 0.0);
  f.lower.assign(m, 0.0);
  f.upper.assign(m, 0.0);
  f.volume.assign(m, 0.0);
  for (size_t i = 0; i < m; ++i) {
    const double left = i == 0 ? 0.0 : D / h[i - 1];
    const double right = D / h[i];
    f.volume[i] = ((i == 0 ? 0.0 : h[i - 1]) + h[i]) * 0.5 / dt;
    f.lower[i] = -left;
    f.upper[i] = i + 1 < m ? -right : 0.0;
    f.pivot[i] = f.volume[i] + left + right;
  }
  f.far = D / h[m - 1];
  for (size_t i = 1; i < m; ++i) {
    f.lower[i] /= f.pivot[i - 1];  // the multiplier
    f.pivot[i] -= f.lower[i] * f.upper[i - 1];
  }
  for (double& p : f.pivot) p = 1.0 / p;  // kept as reciprocals: the sweeps multiply
}

// One implicit step: out := the profile from `old` with `flux` mol/(cm^2 s)
// entering at the surface and the bulk value at the far end.
void Step(const Diffusion::Factors& f, const std::vector<double>& old, double flux, double bulk,
          std::vector<double>& rhs, std::vector<double>& out) {
  const size_t m = f.pivot.size();
  rhs.resize(m);
  for (size_t i = 0; i < m; ++i) rhs[i] = f.volume[i] * old[i];
  rhs[0] += flux;
  rhs[m - 1] += f.far * bulk;
  for (size_t i = 1; i < m; ++i) rhs[i] -= f.lower[i] * rhs[i - 1];
  out.resize(m + 1);
  out[m] = bulk;
  out[m - 1] = rhs[m - 1] * f.pivot[m - 1];
  for (size_t i = m - 1; i-- > 0;) out[i] = (rhs[i] - f.upper[i] * out[i + 1]) * f.pivot[i];
}

// The rate (mol/(cm^2 s) of R turned into O) at interface potential v,
// given the surfaces of the no-flux step (ao, ar) and the unit responses.
double Rate(const SimEchemCellConfig& k, double v, double ao, double ar, double uo, double ur,
            double* slope = nullptr) {
  const double nf = F_RT(k) * k.n;
  const double eta = nf * (v - k.e0);
  // Kept inside what a double holds; beyond it the kinetics are long mass-transport limited.
  const double x = std::clamp(eta, -600.0, 600.0);
  const double kr = k.k0 * std::exp((1.0 - k.alpha) * x), ko = k.k0 * std::exp(-k.alpha * x);
  // O's surface = ao + rate x uo, R's = ar - rate x ur.
  const double num = kr * ar - ko * ao, den = 1.0 + kr * ur + ko * uo;
  if (slope != nullptr) {
    const double dkr = x == eta ? (1.0 - k.alpha) * nf * kr : 0.0, dko = x == eta ? -k.alpha * nf * ko : 0.0;
    *slope = ((dkr * ar - dko * ao) * den - num * (dkr * ur + dko * uo)) / (den * den);
  }
  return num / den;
}

// Advances the couple and the double layer by one implicit step.
void StepCouple(Cell& c, double dt) {
  const SimEchemCellConfig& k = c.config;
  Diffusion& d = c.solution;
  if (d.h.empty()) MakeGrid(c);
  if (std::fabs(d.dtUnit - dt) > 1e-12 * dt) {
    Factor(d.h, k.d_o, dt, d.fo);
    Factor(d.h, k.d_r, dt, d.fr);
    const std::vector<double> zero(d.co.size(), 0.0);
    Step(d.fo, zero, 1.0, 0.0, d.rhs, d.uo);
    Step(d.fr, zero, 1.0, 0.0, d.rhs, d.ur);
    d.dtUnit = dt;
  }
  std::vector<double>& ao = d.ao;
  std::vector<double>& ar = d.ar;
  Step(d.fo, d.co, 0.0, k.c_o * 1e-6, d.rhs, ao);
  Step(d.fr, d.cr, 0.0, k.c_r * 1e-6, d.rhs, ar);
  const double charge = k.n * Faraday * k.area;  // coulomb per mol
  const double rs = std::max(k.rs, MinRs);
  const double e = DrivenPotential(c);
  auto outside = [&](double v) {  // current the drive pushes into the interface
    switch (c.drive) {
      case SimEchemDrive::Potential: return (e - v) / rs;
      case SimEchemDrive::Current: return c.value;
      case SimEchemDrive::Open: break;
    }
    return 0.0;
  };
  // The double layer takes what the drive gives and the reaction does not:
  // g rises with v, so its root is bracketed and halved down.
  const double gs = c.drive == SimEchemDrive::Potential ? 1.0 / rs : 0.0;  // -d(outside)/dv
  auto g = [&](double v, double* slope = nullptr) {
    double dr = 0.0;
    const double r = Rate(k, v, ao[0], ar[0], d.uo[0], d.ur[0], slope != nullptr ? &dr : nullptr);
    if (slope != nullptr) *slope = k.cdl / dt + gs + charge * dr;
    return k.cdl * (v - c.vdl) / dt - outside(v) + charge * r;
  };
  // Newton from where the interface was, kept inside a bracket that halves
  // whenever a step would leave it.
  double lo = c.vdl - 0.01, hi = c.vdl + 0.01;
  double glo = g(lo), ghi = g(hi);
  for (int tries = 0; glo > 0.0 && tries < 60; ++tries) glo = g(lo -= (hi - lo));
  for (int tries = 0; ghi < 0.0 && tries < 60; ++tries) ghi = g(hi += (hi - lo));
  double v = c.vdl;
  if (glo <= 0.0 && ghi >= 0.0) {
    v = std::clamp(c.vdl, lo, hi);
    for (int i = 0; i < 100; ++i) {
      double slope = 0.0;
      const double gv = g(v, &slope);
      if (gv == 0.0) break;
      (gv < 0.0 ? lo : hi) = v;
      double next = slope > 0.0 ? v - gv / slope : 0.5 * (lo + hi);
      if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
      const bool done = std::fabs(next - v) < 1e-12 || hi - lo < 1e-12;
      v = next;
      if (done) break;
    }
  }
  const double rate = Rate(k, v, ao[0], ar[0], d.uo[0], d.ur[0]);
  for (size_t i = 0; i < d.co.size(); ++i) {
    d.co[i] = std::max(0.0, ao[i] + rate * d.uo[i]);
    d.cr[i] = std::max(0.0, ar[i] - rate * d.ur[i]);
  }
  c.vdl = v;
  c.stepCurrent = outside(v);
  // Implicit steps: the end values stand for the whole step.
  c.charge += c.stepCurrent * dt;
  c.voltSeconds += (c.drive == SimEchemDrive::Potential
                        ? c.value
                        : DriftAt(c, c.since) + v + c.stepCurrent * rs) * dt;
}

double InterfaceOf(const Cell& c);

// ---- The resistive interface --------------------------------------------------

// Where the interface runs under the present drive, and how fast; a tau of
// zero means at once, an infinite final value a ramp at `slope`.
struct Course {
  double final = 0.0;
  double tau = 0.0;
  bool ramp = false;
  double slope = 0.0;
};

Course CourseOf(const Cell& c) {
  const SimEchemCellConfig& k = c.config;
  const double rs = std::max(k.rs, MinRs);
  const bool blocking = k.rct <= 0.0;
  const double e = DrivenPotential(c);
  Course out;
  switch (c.drive) {
    case SimEchemDrive::Potential:
      if (blocking) {
        out.final = e;
        out.tau = rs * k.cdl;
      } else {
        out.final = (e / rs + k.eoc / k.rct) / (1.0 / rs + 1.0 / k.rct);
        out.tau = k.cdl * rs * k.rct / (rs + k.rct);
      }
      break;
    case SimEchemDrive::Current:
      if (blocking) {
        out.ramp = true;
        out.slope = k.cdl > 0.0 ? c.value / k.cdl : 0.0;
      } else {
        out.final = k.eoc + c.value * k.rct;
        out.tau = k.rct * k.cdl;
      }
      break;
    case SimEchemDrive::Open:
      if (blocking) {
        out.ramp = true;  // nothing moves the charge of a blocking interface
      } else {
        out.final = k.eoc;
        out.tau = k.rct * k.cdl;
      }
      break;
  }
  return out;
}

// The couple's own rest potential when both species are there; else the
// configured open-circuit potential.
double RestPotential(const SimEchemCellConfig& k) {
  if (k.n > 0 && k.k0 > 0.0 && k.c_o > 0.0 && k.c_r > 0.0) return k.e0 + std::log(k.c_o / k.c_r) / (k.n * F_RT(k));
  return k.eoc;
}

// Long idle stretches go in steps that grow, so that a cell left alone for
// minutes costs no more than a few hundred steps.
constexpr double FineStep = 0.01;

void AdvanceTo(Cell& c, double t) {
  if (!c.started) {
    c.vdl = RestPotential(c.config);
    c.since = t;
    c.origin = t;
    c.started = true;
    return;
  }
  if (t <= c.since) return;
  if (HasCouple(c)) {
    double remaining = t - c.since;
    const double step = std::max(FineStep, remaining / 200.0);
    while (remaining > 0.0) {
      const double dt = remaining > step * 1.5 ? step : remaining;
      StepCouple(c, dt);
      remaining -= dt;
    }
    c.since = t;
    return;
  }
  const Course k = CourseOf(c);
  const double dt = t - c.since;
  // The interface's mean over the stretch gives what flowed through Rs.
  double meanV = 0.0;
  if (k.ramp) {
    meanV = c.vdl + 0.5 * k.slope * dt;
    c.vdl += k.slope * dt;
  } else if (k.tau <= 0.0) {
    meanV = k.final;
    c.vdl = k.final;
  } else {
    const double decay = std::exp(-dt / k.tau);
    meanV = k.final + (c.vdl - k.final) * k.tau / dt * (1.0 - decay);
    c.vdl = k.final + (c.vdl - k.final) * decay;
  }
  const double rs = std::max(c.config.rs, MinRs);
  double meanI = 0.0;
  switch (c.drive) {
    case SimEchemDrive::Potential: meanI = (DrivenPotential(c) - meanV) / rs; break;
    case SimEchemDrive::Current: meanI = c.value; break;
    case SimEchemDrive::Open: break;
  }
  c.charge += meanI * dt;
  c.voltSeconds += (c.drive == SimEchemDrive::Potential
                        ? c.value
                        : 0.5 * (DriftAt(c, c.since) + DriftAt(c, t)) + meanV + meanI * rs) * dt;
  c.since = t;
}

// A window this long back is all a monitor ever averages over.
constexpr double MarkSpan = 1.0;

void Advance(Cell& c, double t) {
  const bool moves = !c.started || t > c.since;
  AdvanceTo(c, t);
  if (!moves) return;
  c.marks.push_back({c.since, c.charge, c.voltSeconds});
  while (c.marks.size() > 2 && c.marks[1].t < c.since - MarkSpan) c.marks.pop_front();
}

// The integrals at time t (not after the last mark), straight between the
// marks around it: between two marks the drive was the same, and a window
// reaching past the marks' span reads the oldest mark.
void IntegralsAt(const Cell& c, double t, double& charge, double& voltSeconds) {
  const auto& m = c.marks;
  size_t i = m.size() - 1;
  while (i > 0 && m[i].t > t) --i;
  if (m[i].t >= t || i + 1 >= m.size()) {
    charge = m[i].charge, voltSeconds = m[i].voltSeconds;
    return;
  }
  const double f = (t - m[i].t) / (m[i + 1].t - m[i].t);
  charge = m[i].charge + f * (m[i + 1].charge - m[i].charge);
  voltSeconds = m[i].voltSeconds + f * (m[i + 1].voltSeconds - m[i].voltSeconds);
}

double InterfaceOf(const Cell& c) {
  if (HasCouple(c)) return c.vdl;
  const Course k = CourseOf(c);
  return c.config.cdl <= 0.0 && !k.ramp ? k.final : c.vdl;
}

double CurrentOf(const Cell& c) {
  switch (c.drive) {
    case SimEchemDrive::Potential:
      if (HasCouple(c)) return c.stepCurrent;
      // Without a double layer the interface takes its final value at once.
      return (DrivenPotential(c) - InterfaceOf(c)) / std::max(c.config.rs, MinRs);
    case SimEchemDrive::Current:
      return c.value;
    case SimEchemDrive::Open:
      break;
  }
  return 0.0;
}

}  // namespace

int32_t Add_SimEchemCell(const SimEchemCellConfig& config) {
  std::lock_guard world(Mutex_SimWorld());  // world first, as the sampling path takes them
  std::lock_guard lock(Lock);
  Refresh();
  Cell c;
  c.config = config;
  c.vdl = RestPotential(config);
  Cells.push_back(c);
  return int32_t(Cells.size()) - 1;
}

void Drive_SimEchemCell(int32_t id, SimEchemDrive drive, double value, double t) {
  std::lock_guard world(Mutex_SimWorld());  // world first, as the sampling path takes them
  std::lock_guard lock(Lock);
  Cell* c = Find(id);
  if (c == nullptr) return;
  Advance(*c, t);
  c->vdl = InterfaceOf(*c);
  c->drive = drive;
  c->value = value;
}

double Potential_SimEchemCell(int32_t id, double t) {
  std::lock_guard world(Mutex_SimWorld());  // world first, as the sampling path takes them
  std::lock_guard lock(Lock);
  Cell* c = Find(id);
  if (c == nullptr) return 0.0;
  Advance(*c, t);
  if (c->drive == SimEchemDrive::Potential) return c->value;
  return DriftAt(*c, t) + InterfaceOf(*c) + CurrentOf(*c) * std::max(c->config.rs, MinRs);
}

double Current_SimEchemCell(int32_t id, double t) {
  std::lock_guard world(Mutex_SimWorld());  // world first, as the sampling path takes them
  std::lock_guard lock(Lock);
  Cell* c = Find(id);
  if (c == nullptr) return 0.0;
  Advance(*c, t);
  return CurrentOf(*c);
}

double InterfaceVolts_SimEchemCell(int32_t id, double t) {
  std::lock_guard world(Mutex_SimWorld());  // world first, as the sampling path takes them
  std::lock_guard lock(Lock);
  Cell* c = Find(id);
  if (c == nullptr) return 0.0;
  Advance(*c, t);
  return InterfaceOf(*c);
}

SimEchemCellConfig Config_SimEchemCell(int32_t id) {
  std::lock_guard world(Mutex_SimWorld());  // world first, as the sampling path takes them
  std::lock_guard lock(Lock);
  Cell* c = Find(id);
  return c == nullptr ? SimEchemCellConfig{} : c->config;
}

void SetConfig_SimEchemCell(int32_t id, const SimEchemCellConfig& config) {
  std::lock_guard world(Mutex_SimWorld());  // world first, as the sampling path takes them
  std::lock_guard lock(Lock);
  Cell* c = Find(id);
  if (c == nullptr) return;
  c->config = config;
  c->solution = Diffusion{};  // the new couple starts from its bulk
}

bool Mean_SimEchemCell(int32_t id, double from, double t, double& current, double& potential) {
  std::lock_guard world(Mutex_SimWorld());  // world first, as the sampling path takes them
  std::lock_guard lock(Lock);
  Cell* c = Find(id);
  if (c == nullptr) return false;
  // A window that starts after the last change is marked at its start, so
  // that it does not share a straight line with what came before.
  if (c->started && from > c->since && from < t) Advance(*c, from);
  Advance(*c, t);
  if (!(from < c->since)) return false;
  double q0 = 0.0, p0 = 0.0;
  IntegralsAt(*c, from, q0, p0);
  const double span = c->since - std::max(from, c->marks.front().t);
  if (span <= 0.0) return false;
  current = (c->charge - q0) / span;
  potential = (c->voltSeconds - p0) / span;
  return true;
}

void Read_SimEchemMonitor(int32_t id, SimEchemMonitor& m, double t, double window) {
  if (m.at >= 0.0 && t <= m.at) return;
  const double from = m.at < 0.0 ? t - window : std::max(m.at, t - window);
  if (!Mean_SimEchemCell(id, from, t, m.current, m.potential)) {
    m.current = Current_SimEchemCell(id, t);
    m.potential = Potential_SimEchemCell(id, t);
  }
  m.at = t;
}

double Drift_SimEchemCell(int32_t id, double t) {
  std::lock_guard world(Mutex_SimWorld());  // world first, as the sampling path takes them
  std::lock_guard lock(Lock);
  Cell* c = Find(id);
  return c == nullptr ? 0.0 : DriftAt(*c, t);
}

void Clear_SimEchemCell() {
  std::lock_guard world(Mutex_SimWorld());  // world first, as the sampling path takes them
  std::lock_guard lock(Lock);
  Cells.clear();
  Generation = Generation_SimWorld();
}
