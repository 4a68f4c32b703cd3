#include "platform/sim/SimEchemCell.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "platform/sim/SimWorldInternal.h"

namespace {

constexpr double MinRs = 1e-3;

struct Cell {
  SimEchemCellConfig config;
  SimEchemDrive drive = SimEchemDrive::Open;
  double value = 0.0;
  double vdl = 0.0;    // interface potential at `since`
  double since = 0.0;
  bool started = false;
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
  Course out;
  switch (c.drive) {
    case SimEchemDrive::Potential:
      if (blocking) {
        out.final = c.value;
        out.tau = rs * k.cdl;
      } else {
        out.final = (c.value / rs + k.eoc / k.rct) / (1.0 / rs + 1.0 / k.rct);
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

void Advance(Cell& c, double t) {
  if (!c.started) {
    c.vdl = c.config.eoc;
    c.since = t;
    c.started = true;
    return;
  }
  if (t <= c.since) return;
  const Course k = CourseOf(c);
  const double dt = t - c.since;
  if (k.ramp) c.vdl += k.slope * dt;
  else if (k.tau <= 0.0) c.vdl = k.final;
  else c.vdl = k.final + (c.vdl - k.final) * std::exp(-dt / k.tau);
  c.since = t;
}

double CurrentOf(const Cell& c) {
  switch (c.drive) {
    case SimEchemDrive::Potential: {
      // Without a double layer the interface takes its final value at once.
      const Course k = CourseOf(c);
      const double vdl = c.config.cdl <= 0.0 && !k.ramp ? k.final : c.vdl;
      return (c.value - vdl) / std::max(c.config.rs, MinRs);
    }
    case SimEchemDrive::Current:
      return c.value;
    case SimEchemDrive::Open:
      break;
  }
  return 0.0;
}

double InterfaceOf(const Cell& c) {
  const Course k = CourseOf(c);
  return c.config.cdl <= 0.0 && !k.ramp ? k.final : c.vdl;
}

}  // namespace

int32_t Add_SimEchemCell(const SimEchemCellConfig& config) {
  std::lock_guard world(Mutex_SimWorld());  // world first, as the sampling path takes them
  std::lock_guard lock(Lock);
  Refresh();
  Cell c;
  c.config = config;
  c.vdl = config.eoc;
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
  return InterfaceOf(*c) + CurrentOf(*c) * std::max(c->config.rs, MinRs);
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
  if (c != nullptr) c->config = config;
}

void Clear_SimEchemCell() {
  std::lock_guard world(Mutex_SimWorld());  // world first, as the sampling path takes them
  std::lock_guard lock(Lock);
  Cells.clear();
  Generation = Generation_SimWorld();
}
