#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The light path of a fluorescence set-up: one light source (a grating
// monochromator, a linear source or a filter changer), an optional shutter,
// and either a reference in the path (the lamp's own spectrum reaches the
// detector, for calibrating a monochromator) or a fluorescent cell loaded
// with a ratio dye. The source follows the board's outputs (a control DAC, or
// the digital output word); the emission ADCs read the cell's region 1 (or
// the reference) plus a dark level. Everything that a calibration or a
// measurement should recover is hidden here: the grating's constants, the
// dye's Rmin, Rmax and Kd x Sf, the calcium of each region over time.

// ---- Light sources ----

enum class SimLightKind : int32_t {
  None = 0,
  Monochromator = 1,  // control volts on a DAC; wavelength by the grating formula
  FilterChanger = 2,  // filter position in bits 0..3 of the digital output word
  FilterWheel = 3,    // the same, the speed in bits 4..6
  Linear = 4          // control volts on a DAC; wavelength linear in the volts
};

enum class SimShutterKind : int32_t {
  None = 0,        // always open
  Controller = 1,  // the whole output word: 170 opens, 172 closes
  Line7 = 2        // line 7 of the output word: set opens
};

struct SimLightConfig {
  SimLightKind kind = SimLightKind::None;
  int32_t device = 0;  // the board (world device id) whose outputs drive it
  int32_t dac = 1;     // kinds 1 and 4: the control DAC
  int32_t port = 8;    // kinds 2 and 3, and the shutter: the digital output port
  // Kind 1, the grating: wavelength = k sin((V slope + offset) / 6.283185307179585),
  // k = cos(degree x pi / 360) x 1666.67 nm.
  double grating_offset = 1.80;
  double grating_slope = 0.0730;
  double degree = 30.0;
  // Kind 4: wavelength = linear_offset + V / linear_slope.
  double linear_offset = 450.0;
  double linear_slope = -0.0214;
  double settling = 0.0003;  // s: first-order time constant of the grating or source
  // Kinds 2 and 3: the wavelength behind each filter position (16 positions).
  std::vector<double> filters = {340, 380, 360, 400, 430, 470, 490, 505, 520, 540, 560, 580, 600, 620, 640, 660};
  // Kinds 2 and 3: seconds to move one position at speed 0..7 (kind 2: the
  // speed-0 value); while moving, no light.
  double switch_time = 0.002;
  SimShutterKind shutter = SimShutterKind::None;
  // The lamp: a continuum of 1.0 with narrow lines (nm; relative heights and
  // their Gaussian width).
  std::vector<double> lines = {380.0, 505.0};
  std::vector<double> line_heights = {5.0, 5.0};
  double line_width = 1.0;  // nm, standard deviation
};

// Sets the world's light source (one per world; a new one replaces it).
// False when no world is attached.
bool SetSource_SimLight(const SimLightConfig& config);
SimLightConfig Source_SimLight();
// The wavelength (nm) reaching the preparation at time t, the lamp's
// intensity there (0 while the shutter is closed or a filter moves).
double Wavelength_SimLight(double t);
double Intensity_SimLight(double t);
bool ShutterOpen_SimLight(double t);
// Kind 1: the control voltage that gives the wavelength (the truth a
// calibration should find); kind 4 the same for the linear source.
double VoltsFor_SimLight(double wavelength);

// The journal of the digital output word as the light path saw it: every
// word written to its port that differs from the one before.
struct SimLightWord {
  uint16_t word;
  double time;
};
void ClearJournal_SimLight();
std::vector<SimLightWord> Journal_SimLight();

// ---- What the detector sees ----

constexpr int32_t MaxRegions_SimLight = 6;

// A ratio dye: excitation of its free and bound form at the two wavelengths
// w1 and w2 (linear between them, flat beyond), so that the ratio
// F(w1)/F(w2) runs from rmin (no calcium) to rmax (saturated) and the
// calcium is kd_sf x (R - rmin) / (rmax - R) with sf the free/bound
// brightness at w2.
struct SimFluorCellConfig {
  int32_t device = 0;       // the board whose inputs read the emission
  int32_t emit1_adc = 1;    // region 1 plus the dark level; -1 none
  int32_t emit2_adc = -1;   // a second detector (the same light, its own gain); -1 none
  double dark = 0.05;       // V on the emission inputs without light
  double gain = 1.0;        // V per unit of emitted light on emit1 (emit2: gain2)
  double gain2 = 0.5;
  double w1 = 340.0, w2 = 380.0;  // nm
  double rmin = 0.3, rmax = 6.0, kd_sf = 1.2e-6, sf = 4.0;
  // Calcium (M) of each region over time: (time s, calcium M) points,
  // linear between them, held before the first and after the last; regions
  // without points hold 100e-9. brightness: light per region.
  std::vector<std::vector<std::pair<double, double>>> calcium;
  std::vector<double> brightness = {1.0, 0.8, 0.6, 0.9, 0.7, 0.5};
  int32_t regions = 1;      // 1..6
  // No cell: a reference in the path, the detector sees the lamp.
  bool reference = false;
  // With the reference: a band-pass (nm, +-5 nm) that passes one line of the
  // lamp; 0 passes all.
  double reference_band = 0.0;
};

// Sets the world's cell (one per world); its emission drives the inputs.
bool SetCell_SimLight(const SimFluorCellConfig& config);
SimFluorCellConfig Cell_SimLight();
// Calcium (M) of region 1..6 at time t: the truth.
double Calcium_SimLight(int32_t region, double t);
// Light a region emits at time t under the source's light (no dark level,
// detector gain 1) — what a camera sees of that region.
double RegionEmission_SimLight(int32_t region, double t);
// The same for a given excitation wavelength and intensity (a camera frame
// taken while the light is held at that wavelength).
double RegionEmissionAt_SimLight(int32_t region, double wavelength, double intensity, double t);
// Hidden constants of the dye as the set-up measures them.
void DyeTruth_SimLight(double& rmin, double& rmax, double& kdSf);
// Removes source and cell (a detached world forgets them too).
void Clear_SimLight();
