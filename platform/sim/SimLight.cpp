/*
 * Simulates a light source and a fluorescent cell on the world's interface, under one shared state
 * that is discarded whenever the world's generation changes. SetSource_SimLight registers port and
 * DAC listeners: OnPort keeps a journal of the words written to the source's port and moves the
 * filter, and OnDac starts the grating or linear source settling toward a new control voltage.
 * SetCell_SimLight connects one or two emission nets to interface inputs, and their net sources
 * sample the detector each time they are read. The detector's value combines the wavelength and
 * shutter state at that moment with the dye's excitation for the scripted calcium of region 1, or
 * the lamp's spectrum through a reference filter. The public calls take the world's mutex before
 * touching the state.
 */
#include "platform/sim/SimLight.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/sim/SimWorld.h"
#include "platform/sim/SimWorldInternal.h"
#include "platform/sys/SysClock.h"

namespace {

constexpr double TwoPi = 6.283185307179585;
constexpr double GratingConstant = 1666.67;  // nm
constexpr double FilterBand = 5.0;           // nm either side of a reference band-pass
constexpr double AnchorFlat = 3.0;           // nm of flat excitation around each dye anchor

struct Light {
  uint32_t generation = 0;  // the world the state belongs to
  bool sourceSet = false;
  SimLightConfig source;
  // Listener ids are kept so that a second SetSource_SimLight or Clear_SimLight removes them
  // instead of stacking a second listener.
  int32_t portListener = -1;
  // The word the source's port holds, and when it last changed.
  uint16_t word = 0;
  // Holds only words that differ from the one before, since OnPort drops repeats; the controller's
  // shutter state is read back from it.
  std::vector<SimLightWord> journal;
  // Kinds 1 and 4: the target volts and where the source was when they came.
  double targetVolts = 0.0;
  double startWavelength = 0.0;
  // A time far in the past, so a curve with no recorded change counts as long settled.
  double changeTime = -1e300;
  int32_t dacListener = -1;
  bool targetKnown = false;
  // Kinds 2 and 3: the position and when a move ends.
  int32_t position = 0;
  // Filters give no light until this time; far in the past means no move is under way.
  double moveEnd = -1e300;
  bool cellSet = false;
  SimFluorCellConfig cell;
  double cellStart = 0.0;  // time base seconds at which the calcium script starts
  // One entry per emission output: index 0 uses emit1_adc and gain, index 1 uses emit2_adc and
  // gain2; -1 means not connected.
  int32_t emitNet[2] = {-1, -1};
  int32_t emitSource[2] = {-1, -1};
};

Light& State() {
  static Light light;
  return light;
}

// A state left from an earlier world is forgotten: its ids mean nothing now.
Light& Current() {
  Light& l = State();
  // A new world makes every stored listener and net id meaningless, so the state is reset instead
  // of used.
  if (l.generation != Generation_SimWorld()) {
    l = Light{};
    l.generation = Generation_SimWorld();
  }
  return l;
}

double GratingK(const SimLightConfig& c) { return std::cos(c.degree * 0.008726646259971648) * GratingConstant; }

double SourceWavelengthOfVolts(const SimLightConfig& c, double v) {
  if (c.kind == SimLightKind::Monochromator) return GratingK(c) * std::sin((v * c.grating_slope + c.grating_offset) / TwoPi);
  if (c.kind == SimLightKind::Linear) return c.linear_offset + v / c.linear_slope;
  return 0.0;
}

// The controller's state is a latch: follow the journal back to its last
// command word.
bool ControllerOpen(const Light& l) {
  // The newest open (170) or close (172) word wins, so clearing the journal also closes the
  // shutter.
  for (auto it = l.journal.rbegin(); it != l.journal.rend(); ++it) {
    if (it->word == 170) return true;
    if (it->word == 172) return false;
  }
  return false;  // a controller starts closed
}

bool ShutterOpenLocked(const Light& l) {
  // With no source configured, the shutter counts as open.
  if (!l.sourceSet) return true;
  if (l.source.shutter == SimShutterKind::Controller) return ControllerOpen(l);
  if (l.source.shutter == SimShutterKind::Line7) return (l.word & 0x80) != 0;
  return true;
}

// Where the grating or linear source stands at time t: settling from where
// it was when its control voltage last changed.
double SettledCurve(const Light& l, double t) {
  const SimLightConfig& c = l.source;
  const double settled = SourceWavelengthOfVolts(c, l.targetVolts);
  // With no settling time set, the source jumps straight to the target.
  if (c.settling <= 0) return settled;
  if (t <= l.changeTime) return l.startWavelength;
  // Example: start 400 nm, target 500 nm, settling 1 ms, queried 1 ms after the change: 500 - 100
  // * e^-1 gives about 463 nm.
  return settled + (l.startWavelength - settled) * std::exp(-(t - l.changeTime) / c.settling);
}

double WavelengthLocked(Light& l, double t) {
  const SimLightConfig& c = l.source;
  if (c.kind == SimLightKind::Monochromator || c.kind == SimLightKind::Linear) {
    // The first query reads the DAC as it stands, and the curve is dated long ago, so the source
    // starts out already settled.
    if (!l.targetKnown) {
      l.targetKnown = true;
      l.targetVolts = DacVolts_SimWorld(c.device, c.dac);
      l.startWavelength = SourceWavelengthOfVolts(c, l.targetVolts);
      l.changeTime = -1e300;
    }
    return SettledCurve(l, t);
  }
  if (c.kind == SimLightKind::FilterChanger || c.kind == SimLightKind::FilterWheel) {
    // Only the low four bits select a filter; a position past the end of the list gives wavelength
    // 0.
    const size_t p = static_cast<size_t>(l.position & 15);
    return p < c.filters.size() ? c.filters[p] : 0.0;
  }
  return 0.0;
}

void OnDac(int32_t device, int32_t channel, double volts, double t) {
  Light& l = Current();
  const SimLightConfig& c = l.source;
  if (!l.sourceSet || device != c.device || channel != c.dac) return;
  if (c.kind != SimLightKind::Monochromator && c.kind != SimLightKind::Linear) return;
  // Rewriting the same voltage must not restart the settling from the current point.
  if (l.targetKnown && volts == l.targetVolts) return;  // the same value again: nothing moves
  // A new target set in the middle of a move starts from where the curve is now, so the motion
  // stays continuous.
  const double from = l.targetKnown ? SettledCurve(l, t) : SourceWavelengthOfVolts(c, volts);
  l.targetKnown = true;
  l.startWavelength = from;
  l.targetVolts = volts;
  l.changeTime = t;
}

// The spectrum is a flat 1 plus one Gaussian per line (height 1 when none is given); the width is
// floored so it never divides by zero.
double LampAt(const SimLightConfig& c, double wavelength) {
  double v = 1.0;
  for (size_t i = 0; i < c.lines.size(); ++i) {
    const double h = i < c.line_heights.size() ? c.line_heights[i] : 1.0;
    const double d = (wavelength - c.lines[i]) / std::max(c.line_width, 1e-6);
    v += h * std::exp(-0.5 * d * d);
  }
  return v;
}

// Relative light on the preparation: 0 with the shutter closed or a filter
// on its way, else 1 (the lamp's spectrum matters only through the reference).
double RelativeIntensityLocked(Light& l, double t) {
  if (!l.sourceSet || l.source.kind == SimLightKind::None) return 0.0;
  if (!ShutterOpenLocked(l)) return 0.0;
  // A filter changer or wheel gives no light until its move ends.
  if ((l.source.kind == SimLightKind::FilterChanger || l.source.kind == SimLightKind::FilterWheel) && t < l.moveEnd)
    return 0.0;
  return 1.0;
}

double CalciumLocked(const Light& l, int32_t region, double t) {
  const auto& c = l.cell;
  if (region < 1 || region > MaxRegions_SimLight) return 0.0;
  const size_t r = static_cast<size_t>(region - 1);
  // Any region with no script sits at 100e-9.
  if (r >= c.calcium.size() || c.calcium[r].empty()) return 100e-9;
  const auto& pts = c.calcium[r];
  const double s = t - l.cellStart;
  // The script is held at its first and last values outside its time span and interpolated
  // linearly inside it: points (0 s, 100 nM) and (2 s, 500 nM) give 300 nM at 1 s.
  if (s <= pts.front().first) return pts.front().second;
  if (s >= pts.back().first) return pts.back().second;
  for (size_t i = 1; i < pts.size(); ++i) {
    if (s <= pts[i].first) {
      const double span = pts[i].first - pts[i - 1].first;
      const double f = span > 0 ? (s - pts[i - 1].first) / span : 1.0;
      return pts[i - 1].second + f * (pts[i].second - pts[i - 1].second);
    }
  }
  return pts.back().second;
}

// The dye's excitation at a wavelength for a bound fraction f: anchors at w1
// and w2 chosen so that the ratio runs from rmin to rmax and the calcium
// formula with kd_sf gives the truth back.
double DyeAt(const SimFluorCellConfig& c, double wavelength, double calcium) {
  const double sf = c.sf > 0 ? c.sf : 1.0;
  const double kd = c.kd_sf / sf;
  // With sf 1, calcium equal to kd gives a bound fraction of 0.5.
  const double f = calcium / (calcium + kd);
  // Because at1/at2 is rmin at f = 0 and (rmax/sf)/(1/sf) = rmax at f = 1, the two-wavelength
  // ratio spans exactly rmin to rmax.
  const double at1 = c.rmin * (1.0 - f) + c.rmax / sf * f;
  const double at2 = (1.0 - f) + f / sf;
  const double lo = std::min(c.w1, c.w2), hi = std::max(c.w1, c.w2);
  const double atLo = c.w1 <= c.w2 ? at1 : at2;
  const double atHi = c.w1 <= c.w2 ? at2 : at1;
  if (wavelength <= lo + AnchorFlat) return atLo;
  if (wavelength >= hi - AnchorFlat) return atHi;
  // Example: anchors at 340 and 380 nm are flat up to 343 and from 377; 360 nm gives x = 17/34 =
  // 0.5, halfway between the anchors.
  const double x = (wavelength - (lo + AnchorFlat)) / ((hi - AnchorFlat) - (lo + AnchorFlat));
  return atLo + x * (atHi - atLo);
}

double RegionLocked(Light& l, int32_t region, double wavelength, double intensity, double t) {
  const auto& c = l.cell;
  // A reference cell has no regions, and any region outside 1..regions gives 0.
  if (!l.cellSet || c.reference || region < 1 || region > c.regions) return 0.0;
  const size_t r = static_cast<size_t>(region - 1);
  const double b = r < c.brightness.size() ? c.brightness[r] : 1.0;
  return b * intensity * DyeAt(c, wavelength, CalciumLocked(l, region, t));
}

// What detector 1 sees before its gain: region 1, or the lamp through the
// reference.
double DetectorLocked(Light& l, double t) {
  const double wl = WavelengthLocked(l, t);
  const double rel = RelativeIntensityLocked(l, t);
  const auto& c = l.cell;
  if (c.reference) {
    // With a reference band set, only wavelengths within 5 nm of it get through; with no band,
    // every wavelength passes.
    if (c.reference_band > 0 && std::fabs(wl - c.reference_band) > FilterBand) return 0.0;
    return rel * LampAt(l.source, wl);
  }
  return RegionLocked(l, 1, wl, rel, t);
}

void OnPort(int32_t device, int32_t port, uint16_t word, double t) {
  Light& l = Current();
  if (!l.sourceSet || device != l.source.device || port != l.source.port) return;
  // A repeated word is neither journalled nor allowed to restart a filter move.
  if (!l.journal.empty() && l.journal.back().word == word) return;
  l.journal.push_back(SimLightWord{word, t});
  l.word = word;
  const SimLightConfig& c = l.source;
  if (c.kind == SimLightKind::FilterChanger || c.kind == SimLightKind::FilterWheel) {
    // With a controller shutter, its open and close words share the port with filter words and
    // must not move the filter.
    if (c.shutter == SimShutterKind::Controller && (word == 170 || word == 172)) return;  // a shutter command
    const int32_t p = word & 15;
    if (p != l.position) {
      // Bits 4..6 of a wheel's word lengthen the move: word 0x35 selects filter 5 at speed 3, so
      // the move lasts four switch times.
      const int32_t speed = c.kind == SimLightKind::FilterWheel ? (word >> 4) & 7 : 0;
      l.moveEnd = t + c.switch_time * (1.0 + speed);
      l.position = p;
    }
  }
}

void RemoveEmitSources(Light& l) {
  // Ids are set to -1 so that a later call removes nothing twice.
  for (int32_t& id : l.emitSource) {
    if (id >= 0) RemoveNetSource_SimWorld(id);
    id = -1;
  }
}

}  // namespace

bool SetSource_SimLight(const SimLightConfig& config) {
  std::lock_guard lock(Mutex_SimWorld());
  if (!IsAttached_SimWorld()) return false;
  Light& l = Current();
  if (l.portListener >= 0) RemovePortListener_SimWorld(l.portListener);
  if (l.dacListener >= 0) RemoveDacListener_SimWorld(l.dacListener);
  l.source = config;
  l.sourceSet = true;
  l.journal.clear();
  l.targetKnown = false;
  // The position is taken from the word already on the port, so the filter starts where the port
  // stands rather than at 0.
  l.word = DigitalOut_SimWorld(config.device, config.port);
  l.position = l.word & 15;
  l.moveEnd = -1e300;
  l.portListener = AddPortListener_SimWorld(OnPort);
  l.dacListener = AddDacListener_SimWorld(OnDac);
  return true;
}

SimLightConfig Source_SimLight() {
  std::lock_guard lock(Mutex_SimWorld());
  return Current().source;
}

double Wavelength_SimLight(double t) {
  std::lock_guard lock(Mutex_SimWorld());
  Light& l = Current();
  return l.sourceSet ? WavelengthLocked(l, t) : 0.0;
}

double Intensity_SimLight(double t) {
  std::lock_guard lock(Mutex_SimWorld());
  Light& l = Current();
  if (!l.sourceSet) return 0.0;
  return RelativeIntensityLocked(l, t) * LampAt(l.source, WavelengthLocked(l, t));
}

bool ShutterOpen_SimLight(double /*t*/) {
  std::lock_guard lock(Mutex_SimWorld());
  return ShutterOpenLocked(Current());
}

double VoltsFor_SimLight(double wavelength) {
  std::lock_guard lock(Mutex_SimWorld());
  const SimLightConfig& c = Current().source;
  if (c.kind == SimLightKind::Monochromator)
    return (std::asin(wavelength / GratingK(c)) * TwoPi - c.grating_offset) / c.grating_slope;
  if (c.kind == SimLightKind::Linear) return (wavelength - c.linear_offset) * c.linear_slope;
  return 0.0;
}

void ClearJournal_SimLight() {
  std::lock_guard lock(Mutex_SimWorld());
  Current().journal.clear();
}

std::vector<SimLightWord> Journal_SimLight() {
  std::lock_guard lock(Mutex_SimWorld());
  return Current().journal;
}

bool SetCell_SimLight(const SimFluorCellConfig& config) {
  std::lock_guard lock(Mutex_SimWorld());
  if (!IsAttached_SimWorld()) return false;
  Light& l = Current();
  RemoveEmitSources(l);
  l.cell = config;
  // Regions are clamped to 1..MaxRegions_SimLight, so the region test in RegionLocked never passes
  // a region beyond the calcium limit.
  l.cell.regions = std::clamp(config.regions, 1, MaxRegions_SimLight);
  l.cellSet = true;
  // Time 0 of the calcium script is the moment the cell is set.
  l.cellStart = Now_SysClock();
  const int32_t adcs[2] = {config.emit1_adc, config.emit2_adc};
  for (int k = 0; k < 2; ++k) {
    if (adcs[k] < 0) continue;
    l.emitNet[k] = Net_SimWorld(k == 0 ? "emission 1" : "emission 2");
    ConnectInput_SimWorld(config.device, adcs[k], l.emitNet[k]);
    const double gain = k == 0 ? config.gain : config.gain2;
    // The gain is captured by value, and every read of the net recomputes dark plus gain times the
    // detector, so the emission follows the port, the DAC and the calcium script live.
    l.emitSource[k] = AddNetSource_SimWorld(l.emitNet[k], [gain](double t) {
      Light& s = Current();
      return s.cell.dark + gain * DetectorLocked(s, t);
    });
  }
  return true;
}

SimFluorCellConfig Cell_SimLight() {
  std::lock_guard lock(Mutex_SimWorld());
  return Current().cell;
}

double Calcium_SimLight(int32_t region, double t) {
  std::lock_guard lock(Mutex_SimWorld());
  return CalciumLocked(Current(), region, t);
}

double RegionEmission_SimLight(int32_t region, double t) {
  std::lock_guard lock(Mutex_SimWorld());
  Light& l = Current();
  return RegionLocked(l, region, WavelengthLocked(l, t), RelativeIntensityLocked(l, t), t);
}

double RegionEmissionAt_SimLight(int32_t region, double wavelength, double intensity, double t) {
  std::lock_guard lock(Mutex_SimWorld());
  return RegionLocked(Current(), region, wavelength, intensity, t);
}

void DyeTruth_SimLight(double& rmin, double& rmax, double& kdSf) {
  std::lock_guard lock(Mutex_SimWorld());
  const SimFluorCellConfig& c = Current().cell;
  rmin = c.rmin;
  rmax = c.rmax;
  kdSf = c.kd_sf;
}

void Clear_SimLight() {
  std::lock_guard lock(Mutex_SimWorld());
  Light& l = Current();
  RemoveEmitSources(l);
  if (l.portListener >= 0) RemovePortListener_SimWorld(l.portListener);
  if (l.dacListener >= 0) RemoveDacListener_SimWorld(l.dacListener);
  // The generation is kept, so the cleared state stays valid for the current world instead of
  // being reset again by Current().
  const uint32_t g = l.generation;
  l = Light{};
  l.generation = g;
}
