#include "platform/sim/SimZento5x.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/sim/SimEchemCell.h"
#include "platform/sim/SimWorld.h"
#include "platform/sim/SimWorldInternal.h"
#include "platform/sys/SysClock.h"

namespace {

// Element kinds of the two boards' addresses: S switch group (free
// addresses take pair words like groups), 1 half of a 12-bit DAC, 8 an 8-bit
// DAC, X a channel of the 16-bit DAC, B a byte register.
constexpr char Kinds[2][65] = {
    "SSSSSSSSSSSSSSSS11111111SSSSSSSSSSSSSSSSSSXXBSSSBSSSSS88SSSSSSSS",
    "SSSSSSSSSSSSSSSS1111SS11SSSS88SSSSSSSSSSSSXXBSSSBSSSSSSSSSSSSSSS",
};
constexpr int32_t SelectGroup[2] = {14, 12};
constexpr int32_t CurrentAdc[2] = {6, 4};
constexpr int32_t VoltageAdc[2] = {5, 3};
constexpr int32_t StimDac[2] = {3, 2};

constexpr double Feedback[3] = {50.0, 5000.0, 500000.0};
constexpr double OutputGain[4] = {1.0, 5.0, 50.0, 500.0};
constexpr double StimScale[4] = {1.0, 5.0, 50.0, 500.0};
constexpr double VoltageGain[4] = {1.0, 0.2, 0.02, 0.002};
// The ring amplifier's initial-value DAC enters its control loop inverted:
// its working electrode, which the multiplexer reads, follows the DAC, and
// the potential is the opposite of that. Its calibration finds a negative
// factor for it.
constexpr double InitPolarity[2] = {1.0, -1.0};

struct LagState {
  double in = 0.0, out = 0.0, time = 0.0;
  bool started = false;
};

struct Board {
  uint16_t regs[64] = {};
  uint16_t pending[64] = {};
  int32_t chip = -1;
  int32_t currentNet = -1, voltageNet = -1, muxNet = -1;
  int32_t sources[3] = {-1, -1, -1};
  int32_t claim = -1;
  double lastTime = 0.0;
  bool chipSelected = false;
  // The current monitor's lag, the signal filters' and the multiplexer's.
  LagState currentLag, currentFilterLag, voltageFilterLag, stimFilterLag, controlLag;
  // The monitors of a cell of the world average it over their sample
  // interval, 10 ms at most (SimEchemMonitor).
  SimEchemMonitor cellMonitor;
  // The board's overload as its status bit holds it.
  SimStatusLatch overload;
};

constexpr double CellMonitorWindow = 0.01;

// A first-order lag of tau whose input runs linearly from the last input to
// x over the time since: exact for a signal sampled finely enough to be
// straight between the samples.
double Lag(LagState& l, double x, double t, double tau) {
  const double dt = t - l.time;
  if (!l.started || tau <= 0.0) {
    l.out = x;
  } else if (dt > 0.0) {
    const double slope = (x - l.in) / dt;
    l.out = x - tau * slope + (l.out - l.in + tau * slope) * std::exp(-dt / tau);
  } else {
    return l.out;
  }
  l.in = x;
  l.time = t;
  l.started = true;
  return l.out;
}

struct Pot {
  SimZento5xConfig config;
  Board boards[2];
  int32_t listener = -1;
  int32_t status = -1;  // the digital source of the overload bits
};

std::mutex Lock;
std::vector<std::unique_ptr<Pot>> Pots;

bool Selected(const Board& b, int32_t index) { return b.regs[SelectGroup[index]] == 14; }

double Dac16Volts(uint16_t code) { return (double(code) - 32768.0) / 3200.0; }

int32_t FeedbackIndex(const Board& b) {
  if (b.regs[24] & 8) return 0;
  if (b.regs[24] & 4) return 1;
  return 2;
}

int32_t OutputGainIndex(const Board& b) {
  switch (b.regs[37] & 7) {
    case 5: return 1;
    case 6: return 2;
    case 4: return 3;
    default: return 0;
  }
}

int32_t StimScaleIndex(const Board& b) {
  switch (b.regs[30] & 14) {
    case 8: return 1;
    case 2: return 2;
    case 14: return 3;
    default: return 0;
  }
}

int32_t VoltageGainIndex(const Board& b, int32_t index) {
  if (index == 0) {
    switch (b.regs[52] & 14) {
      case 14: return 0;
      case 12: return 1;
      case 8: return 2;
      default: return 3;
    }
  }
  const bool b52 = (b.regs[52] & 2) != 0, a24 = (b.regs[24] & 1) != 0, b24 = (b.regs[24] & 2) != 0;
  if (b52 && a24) return 0;
  if (a24) return 1;
  if (b24) return 2;
  return 3;
}

double ModelCellOhm(const Board& b, int32_t index) {
  const int32_t v = b.regs[25] & 7;
  if (index == 0) return v == 6 ? 100.0 : v == 5 ? 1e4 : v == 3 ? 1e6 : 0.0;
  return v == 7 ? 100.0 : v == 4 ? 1e4 : v == 6 ? 1e6 : 0.0;
}

// The current range whose calibration applies, from feedback and output gain.
int32_t RangeIndex(int32_t feedback, int32_t gain) {
  static const int32_t table[3][4] = {{2, 3, 4, 4}, {5, 6, 7, 7}, {8, 9, 10, 11}};
  return table[feedback][gain];
}

bool Galvanostatic(const Board& b, int32_t index) {
  return index == 0 ? (b.regs[33] & 8) != 0 : (b.regs[34] & 1) != 0;
}

// Open circuit: the cell is off the control amplifier, its potential still read.
bool OpenCircuit(const Board& b, int32_t index) {
  if (index == 0) return (b.regs[33] & 4) != 0;
  return (b.regs[27] & 8) != 0 && !Galvanostatic(b, 1);
}

bool Connected(const Board& b, int32_t index) {
  if (index == 0) return (b.regs[33] & 1) != 0 && (b.regs[33] & 2) == 0 && (b.regs[30] & 1) != 0;
  return (b.regs[30] & 1) != 0;
}

// Index of a 4-bit group pair in a table of (first, second) groups, -1 none.
int32_t GroupIndex(const Board& b, int32_t first, int32_t second, const uint8_t (*table)[2], int32_t n) {
  for (int32_t i = 0; i < n; ++i)
    if (b.regs[first] == table[i][0] && b.regs[second] == table[i][1]) return i;
  return -1;
}

int32_t StimFilterIndex(const Board& b) {
  static const uint8_t groups[8][2] = {{0, 4}, {0, 2}, {0, 1}, {8, 0}, {4, 0}, {2, 0}, {1, 0}, {0, 8}};
  return GroupIndex(b, 62, 63, groups, 8);
}

int32_t ControlBandwidthIndex(const Board& b) {
  static const uint8_t groups[8][2] = {{4, 0}, {1, 0}, {0, 1}, {0, 2}, {0, 4}, {0, 8}, {8, 0}, {2, 0}};
  return GroupIndex(b, 26, 36, groups, 8);
}

// The current (first 60, second 39, bits 53.A/B) and voltage (61, 38, 53.C/D)
// filters share one table.
int32_t SignalFilterIndex(const Board& b, int32_t first, int32_t second, int32_t bit) {
  static const uint8_t groups[7][2] = {{0, 15}, {8, 15}, {0, 15}, {4, 0}, {2, 0}, {1, 0}, {0, 0}};
  static const bool a[7] = {false, false, false, false, false, false, true};
  static const bool bb[7] = {false, false, true, false, false, false, false};
  for (int32_t i = 0; i < 7; ++i)
    if (b.regs[first] == groups[i][0] && b.regs[second] == groups[i][1] && ((b.regs[53] >> bit) & 1) == a[i] &&
        ((b.regs[53] >> (bit + 1)) & 1) == bb[i])
      return i;
  return -1;
}

int32_t TestDacPath(const Board& b) { return (b.regs[31] & 3) == 2 ? 1 : (b.regs[31] & 3) == 1 ? 2 : 0; }

double TauOf(const double* taus, int32_t n, int32_t index) { return index >= 0 && index < n ? taus[index] : 0.0; }

struct Reading {
  double current = 0.0;  // monitor volts
  double voltage = 0.0;
};

// What the control amplifier is told: the stimulus after its input scale and
// filter, plus the initial value; and what the multiplexer sees of it.
struct Command {
  double scaled = 0.0;     // the stimulus-input scaling's output
  double potential = 0.0;  // potentiostatic command, V
  double weVolts = 0.0;    // galvanostatic command as the current-to-voltage stage shows it
};

Command CommandOf(Pot& p, int32_t index) {
  const Board& b = p.boards[index];
  const SimZento5xErrors& e = p.config.errors[index];
  const int32_t s = StimScaleIndex(b);
  const int32_t sf = StimFilterIndex(b);
  Command c;
  c.scaled = DacVolts_SimWorld(p.config.device, StimDac[index]) / StimScale[s] * e.stim_scale_gain[s] - e.stim_offset;
  const double stim = c.scaled * (sf >= 0 ? e.stim_filter_gain[sf] : 1.0) + e.stim_filter_offset;
  const double initVolts = Dac16Volts(b.regs[43]);
  c.potential = InitPolarity[index] * (initVolts - e.init_offset) / e.init_factor + stim;
  c.weVolts = (initVolts - e.init_offset) / e.init_factor_gal + stim;
  return c;
}

// A board overloads while one of its monitors is beyond the 10 V of its full
// scale (the current converter past the range, or the potential past the
// monitor's gain).
constexpr double FullScale = 10.0;

bool Beyond(const Reading& r) { return std::fabs(r.current) > FullScale || std::fabs(r.voltage) > FullScale; }

// The amplifier at time t: what it commands, what the cell answers, and
// what its monitors show through the hidden errors.
Reading Evaluate(Pot& p, int32_t index, double t) {
  Board& b = p.boards[index];
  const SimZento5xErrors& e = p.config.errors[index];
  if (t < b.lastTime) t = b.lastTime;
  b.lastTime = t;
  const int32_t f = FeedbackIndex(b);
  const double rf = Feedback[f];
  const double initVolts = Dac16Volts(b.regs[43]);
  const double subtrVolts = Dac16Volts(b.regs[42]);
  const Command command = CommandOf(p, index);
  const bool galvanostatic = Galvanostatic(b, index);
  const double initPotential = InitPolarity[index] * (initVolts - e.init_offset) / e.init_factor;
  const double initCurrent = (initVolts - e.init_offset) / (e.init_factor_gal * rf);
  const double ohm = ModelCellOhm(b, index);
  const int32_t cell = p.config.cell[index];
  double potential = 0.0, current = 0.0;
  // A model cell sits on the board itself: the control amplifier drives it
  // whatever the cell relay does.
  const bool open = ohm == 0.0 && (!Connected(b, index) || OpenCircuit(b, index));
  if (!open) {
    if (galvanostatic) {
      current = command.weVolts / rf;
      if (ohm > 0.0) {
        potential = current * ohm;
      } else if (cell >= 0) {
        Drive_SimEchemCell(cell, SimEchemDrive::Current, current, t);
        Read_SimEchemMonitor(cell, b.cellMonitor, t, CellMonitorWindow);
        potential = b.cellMonitor.potential;
      } else {
        current = 0.0;  // nothing to drive a current through
      }
    } else {
      potential = command.potential;
      if (ohm > 0.0) {
        current = potential / ohm;
      } else if (cell >= 0) {
        Drive_SimEchemCell(cell, SimEchemDrive::Potential, potential, t);
        Read_SimEchemMonitor(cell, b.cellMonitor, t, CellMonitorWindow);
        potential = b.cellMonitor.potential;
        current = b.cellMonitor.current;
      }
    }
  } else if (ohm == 0.0 && cell >= 0) {
    Drive_SimEchemCell(cell, SimEchemDrive::Open, 0.0, t);
    Read_SimEchemMonitor(cell, b.cellMonitor, t, CellMonitorWindow);
    potential = b.cellMonitor.potential;
  }
  const int32_t g = OutputGainIndex(b);
  const int32_t range = RangeIndex(f, g);
  current = Lag(b.currentLag, current, t, e.current_lag[range]);
  const int32_t v = VoltageGainIndex(b, index);
  // The subtraction stages take a dc value off the monitors, so that a small
  // signal on it is seen with the sensitive gains: the initial value in the
  // mode's own quantity, the subtraction DAC in the other (the higher its
  // code, the lower the monitor). The read scale's dc correction adds them
  // back.
  double currentShift = 0.0, voltageShift = 0.0;
  if (b.regs[35] & 2)
    currentShift = galvanostatic ? -initCurrent : -(subtrVolts - e.subtr_offset) / e.subtr_factor[f];
  if ((b.regs[35] & 1) && !OpenCircuit(b, index))
    voltageShift = galvanostatic ? -(subtrVolts - e.subtr_offset) / e.subtr_factor_gal : -initPotential;
  const int32_t path = TestDacPath(b);
  const double testDac = path != 0 ? DacVolts_SimWorld(p.config.device, p.config.test_dac) : 0.0;
  Reading r;
  r.current = (current + currentShift) * rf * OutputGain[g] / e.current_factor[range] + e.current_offset[range] +
              (e.current_null[range] - b.regs[23]) * 0.0025;
  if (path == 2) r.current += testDac * OutputGain[g] / 2.0 * e.current_out_gain[g];
  if (e.dead_current_path) r.current = 0.0;
  r.current = Lag(b.currentFilterLag, r.current, t, TauOf(e.current_filter_tau, 7, SignalFilterIndex(b, 60, 39, 0)));
  r.voltage = (potential + voltageShift) / (e.voltage_factor[v] * VoltageGain[v]) + e.voltage_offset[v] +
              (b.regs[19] - e.voltage_null[v]) * 0.0025;
  if (path == 1) r.voltage += index == 0 ? testDac : -testDac;
  r.voltage = Lag(b.voltageFilterLag, r.voltage, t, TauOf(e.voltage_filter_tau, 7, SignalFilterIndex(b, 61, 38, 2)));
  return r;
}

double MuxVolts(Pot& p, int32_t index, double t) {
  Board& b = p.boards[index];
  const SimZento5xErrors& e = p.config.errors[index];
  if (t < b.lastTime) t = b.lastTime;
  const Command c = CommandOf(p, index);
  const int32_t f = FeedbackIndex(b);
  const int32_t mode = Galvanostatic(b, index) ? 1 : 0;
  const bool second = index == 1;
  // The second board's open-cell potential is switched on the first board.
  const bool ocp = second && (p.boards[0].regs[37] & 8) != 0;
  double v = 0.0;
  switch (b.regs[41] & 15) {
    case 0:
      v = Lag(b.stimFilterLag, c.scaled * e.stim_filter_gain[std::max(StimFilterIndex(b), 0)], t,
              TauOf(e.stim_filter_tau, 8, StimFilterIndex(b))) +
          e.stim_filter_offset;
      break;
    case 1:
      v = e.internal_ground;
      if (!second && (b.regs[27] & 8) != 0) v += (b.regs[18] - e.coamp_null[mode][f]) * e.coamp_per_unit;
      break;
    case 2:
      if (second) {
        v = -c.potential;  // the ring's working electrode
      } else {
        const double clamp = (b.regs[52] & 1) != 0 ? 1.0 + e.clamp_per_unit * b.regs[55] : 1.0;
        v = -Lag(b.controlLag, c.potential * clamp, t, TauOf(e.control_tau, 8, ControlBandwidthIndex(b)));
      }
      break;
    case 3:
      if (!second)
        v = c.potential * 0.5 * (e.ir_offset + e.ir_slope * b.regs[20]) + (b.regs[22] - e.ir_fix_null) * 0.001;
      break;
    case 5: v = c.scaled; break;
    case 6:
      if (ocp) {
        v = (e.ocp_null - b.regs[28]) * 0.01;
      } else {
        v = (mode == 1 ? c.weVolts : 0.0) + e.internal_ground + (b.regs[17] - e.we_null[f]) * 0.001;
      }
      break;
    case 8: v = 10.0; break;
    case 11: v = Dac16Volts(b.regs[43]) - e.init_offset; break;
    case 12: v = Dac16Volts(b.regs[42]) - e.subtr_offset; break;
    case 13:
      if (second) v = (e.measured_volt_null - b.regs[18]) * 0.001;
      break;
    case 14: v = index == 0 ? (p.config.booster == 1 ? 5.0 : p.config.booster == 2 ? 3.0 : 0.0) : 0.0; break;
    case 15:
      if (second) {
        const double s0 = DacVolts_SimWorld(p.config.device, StimDac[0]);
        const double s1 = DacVolts_SimWorld(p.config.device, StimDac[1]);
        v = (s0 * (b.regs[16] - e.cmr_null[0]) + s1 * (b.regs[22] - e.cmr_null[1])) * 1e-4;
      }
      break;
    default: break;
  }
  if ((b.regs[27] & 4) != 0) return e.x100_gain * v + e.x100_offset;
  return e.mux_gain * v + e.mux_offset;
}

void UpdateSelection(Pot& p) {
  for (int32_t i = 0; i < p.config.boards; ++i) {
    Board& b = p.boards[i];
    const bool selected = Selected(b, i) && (b.regs[32] & 1) != 0;
    if (selected != b.chipSelected && b.chip >= 0) SelectEEPROM_SimWorld(b.chip, selected);
    b.chipSelected = selected;
  }
}

void DecodeBoard(Board& b, int32_t index, uint16_t word) {
  const int32_t address = (word >> 8) & 63;
  const uint16_t data = word & 0xFF;
  const int32_t even = address & ~1;
  if (even == SelectGroup[index]) {
    b.regs[even] = data & 15;
    b.regs[even + 1] = data >> 4;
    return;
  }
  if (!Selected(b, index)) return;
  switch (Kinds[index][address]) {
    case '1': Dac12Word_SimWorld(b.regs, b.pending, even, data); break;
    case '8':
    case 'B': b.regs[address] = data; break;
    case 'X': b.regs[address] = uint16_t((b.regs[48] << 8) | (b.regs[44] & 0xFF)); break;
    default:
      b.regs[even] = data & 15;
      b.regs[even + 1] = data >> 4;
      break;
  }
}

// The monitors as a converter samples them: one beyond its full scale sets
// the overload that the next read of the status reports.
Reading Sampled(Pot& p, int32_t index, double t) {
  const Reading r = Evaluate(p, index, t);
  if (Beyond(r)) p.boards[index].overload.Set();
  return r;
}

// Status bits 8 and 9 hold a board's overload until they are read
// (SimStatusLatch).
uint16_t OverloadBits(Pot& p, double t) {
  uint16_t bits = 0;
  for (int32_t i = 0; i < p.config.boards; ++i) {
    const bool now = Beyond(Evaluate(p, i, t));
    if (p.boards[i].overload.Read(now, t)) bits |= uint16_t(0x100u << i);
  }
  return bits;
}

void PutStatus(const Pot& p) {
  const SimZento5xConfig& c = p.config;
  const uint16_t bits = uint16_t((c.overload[0] ? 0x100 : 0) | (c.overload[1] ? 0x200 : 0) | (c.manual_standby ? 0x400 : 0));
  SetDigitalInput_SimWorld(c.device, c.status_port, 0x0700, bits);
}

// Little helpers of the factory's image writer, in the writer's byte order.
struct Image {
  uint8_t* bytes;
  bool big;
  void Put(size_t at, const void* value, size_t size) {
    const auto* v = static_cast<const uint8_t*>(value);
    for (size_t i = 0; i < size; ++i) bytes[at + i] = big ? v[size - 1 - i] : v[i];
  }
  void Real(size_t at, double value) { Put(at, &value, 8); }
  void Card16(size_t at, uint16_t value) { Put(at, &value, 2); }
};

}  // namespace

SimZento5xErrors TypicalErrors_SimZento5x(int32_t board) {
  SimZento5xErrors e;
  const double s = board == 0 ? 1.0 : -0.7;
  e.mux_gain = 1.0 + 0.012 * s;
  e.mux_offset = 0.0023 * s;
  e.init_factor = 0.9765625 * (1.0 + 0.004 * s);
  e.init_factor_gal = 0.9765625 * (1.0 - 0.003 * s);
  e.init_offset = 0.0031 * s;
  e.subtr_offset = -0.0017 * s;
  e.stim_offset = 0.0009 * s;
  for (int32_t r = 0; r < 12; ++r) {
    e.current_factor[r] = 1.0 + 0.003 * s * ((r % 5) - 2);
    e.current_offset[r] = 0.0015 * s * ((r % 3) - 1) + 0.0004 * s;
  }
  // The larger the feedback resistor and the output gain, the slower.
  static const double lag[12] = {1e-6, 1e-6, 1e-6, 1.5e-6, 3e-6, 8e-6, 9e-6, 12e-6, 60e-6, 65e-6, 75e-6, 100e-6};
  for (int32_t r = 0; r < 12; ++r) e.current_lag[r] = lag[r] * (board == 0 ? 1.0 : 1.1);
  for (int32_t g = 0; g < 4; ++g) {
    e.voltage_factor[g] = 1.0 - 0.002 * s * (g + 1);
    e.voltage_offset[g] = -0.0021 * s + 0.0003 * g;
  }
  return e;
}

SimZento5xErrors ServiceErrors_SimZento5x(int32_t board) {
  SimZento5xErrors e = TypicalErrors_SimZento5x(board);
  const double s = board == 0 ? 1.0 : -0.7;
  constexpr double TwoPi = 6.283185307179586;
  // Offsets of the 16-bit DACs on whole codes: the searches find them to the
  // code, and what a test leaves of them shows in every null found later.
  e.init_offset = std::round(e.init_offset * 3200.0) / 3200.0;
  e.subtr_offset = std::round(e.subtr_offset * 3200.0) / 3200.0;
  for (int32_t f = 0; f < 3; ++f) e.subtr_factor[f] = Feedback[f] * (1.0 + 0.015 * s * (f + 1));
  e.subtr_factor_gal = 1.0 - 0.02 * s;
  e.x100_gain = 100.0 * (1.0 + 0.006 * s);
  e.x100_offset = 0.012 * s;
  for (int32_t k = 0; k < 4; ++k) e.stim_scale_gain[k] = 1.0 + 0.002 * s * (k + 1);
  // One gain for every stimulus filter: the scale keeps a single factor.
  for (double& g : e.stim_filter_gain) g = 1.0 - 0.003 * s;
  // The stimulus DAC levels that cancel these offsets fall on whole codes, so
  // that a null found through the stimulus path is the board's alone.
  e.stim_filter_offset = e.stim_scale_gain[0] * std::round(0.0012 * s * 3200.0) / 3200.0;
  e.stim_offset = e.stim_filter_offset + e.stim_scale_gain[0] * std::round(0.0009 * s * 3200.0) / 3200.0;
  static const double stimCorner[8] = {20, 600, 2e3, 6e3, 20e3, 60e3, 200e3, 400e3};
  static const double controlCorner[8] = {30, 100, 1e3, 3e3, 10e3, 30e3, 100e3, 300e3};
  static const double signalCorner[7] = {20, 600, 2e3, 6e3, 20e3, 60e3, 200e3};
  for (int32_t i = 0; i < 8; ++i) {
    e.stim_filter_tau[i] = 1.0 / (TwoPi * stimCorner[i] * (1.0 + 0.02 * s));
    e.control_tau[i] = 1.0 / (TwoPi * controlCorner[i] * (1.0 - 0.03 * s));
  }
  for (int32_t i = 0; i < 7; ++i) {
    e.current_filter_tau[i] = 1.0 / (TwoPi * signalCorner[i] * (1.0 + 0.015 * s));
    e.voltage_filter_tau[i] = 1.0 / (TwoPi * signalCorner[i] * (1.0 - 0.015 * s));
  }
  e.internal_ground = 0.0004 * s;
  for (int32_t f = 0; f < 3; ++f) {
    e.we_null[f] = 2047 + std::round(s * (35.0 + 22.0 * f));
    e.coamp_null[0][f] = 2047 + std::round(s * (-60.0 + 41.0 * f));
    e.coamp_null[1][f] = 2047 + std::round(s * (18.0 - 27.0 * f));
  }
  e.coamp_per_unit = 0.00098 * (1.0 + 0.01 * s);
  for (int32_t r = 0; r < 12; ++r) e.current_null[r] = 2047 + std::round(s * (13.0 * r - 40.0));
  for (int32_t g = 0; g < 4; ++g) {
    e.voltage_null[g] = 2047 + std::round(s * (50.0 - 31.0 * g));
    e.current_out_gain[g] = 1.0 + 0.002 * s * (g - 1.5);
  }
  e.clamp_per_unit = 0.0625 * (1.0 + 0.01 * s);
  e.ir_slope = (1.0 + 0.02 * s) / 4096.0;
  e.ir_offset = 0.004 * s;
  e.ir_fix_null = 2047 + std::round(100.0 * s);
  e.cmr_null[0] = 2047 - std::round(250.0 * s);
  e.cmr_null[1] = 2047 + std::round(230.0 * s);
  e.measured_volt_null = 2047 - std::round(150.0 * s);
  e.ocp_null = 127 + std::round(13.0 * s);
  return e;
}

void FactoryImages_SimZento5x(const SimZento5xConfig& config, int32_t board, uint8_t* versionPage, uint8_t* scaleImage) {
  std::memset(versionPage, 0, 256);
  std::memcpy(versionPage, "EEPROM_ZN500", 12);
  const std::string version = config.serial.substr(0, 6) + config.letter;
  std::memcpy(versionPage + 16, version.data(), version.size());
  const SimZento5xErrors& e = config.errors[board == 1 ? 1 : 0];
  std::memset(scaleImage, 0, 1024);
  Image im{scaleImage, config.big_endian_images};
  std::memcpy(scaleImage, "Z5SCALE", 7);
  std::memcpy(scaleImage + 8, "12-Dec-2026", 11);
  std::memcpy(scaleImage + 24, config.serial.data(), std::min<size_t>(config.serial.size(), 6));
  scaleImage[36] = config.big_endian_images ? 0 : 1;
  scaleImage[37] = 3;
  scaleImage[38] = uint8_t(config.letter);
  // Corrected multiplexer = MuxGain x (reading + MuxOffset).
  im.Real(40, 1.0 / e.mux_gain);
  im.Real(48, -e.mux_offset);
  im.Real(56, 100.0);
  im.Real(72, 1.0);
  for (int32_t k = 0; k < 4; ++k) {
    im.Real(88 + 8 * size_t(k), 1.0);
    im.Real(120 + 8 * size_t(k), e.stim_offset);
  }
  im.Real(152, 1.0);
  im.Real(176, 0.0625);
  for (int32_t r = 0; r < 12; ++r) {
    im.Real(208 + 8 * size_t(r), e.current_factor[r]);
    // Read scales add their offset: it takes the monitor's own offset off.
    im.Real(304 + 8 * size_t(r), -e.current_offset[r]);
    im.Card16(482 + 2 * size_t(r), 2047);
  }
  for (int32_t g = 0; g < 4; ++g) {
    im.Real(400 + 8 * size_t(g), e.voltage_factor[g]);
    im.Real(432 + 8 * size_t(g), -e.voltage_offset[g]);
    im.Card16(506 + 2 * size_t(g), 2047);
  }
  for (size_t i = 0; i < 9; ++i) im.Card16(464 + 2 * i, 2047);
  for (size_t i = 0; i < 3; ++i) im.Card16(514 + 2 * i, 2047);
  im.Real(520, InitPolarity[board == 1 ? 1 : 0] * e.init_factor);
  im.Real(528, e.init_factor_gal);
  im.Real(536, e.init_offset);
  for (int32_t m = 0; m < 2; ++m)
    for (int32_t f = 0; f < 3; ++f)
      im.Real(544 + 24 * size_t(m) + 8 * size_t(f), m == 0 ? e.subtr_factor[f] : e.subtr_factor_gal);
  im.Real(592, e.subtr_offset);
  im.Card16(600, 127);
  uint32_t sum = 0;
  for (int32_t i = 0; i < 1024; ++i) sum += scaleImage[i];
  im.Put(32, &sum, 4);
}

int32_t Add_SimZento5x(const SimZento5xConfig& config) {
  if (!IsAttached_SimWorld() || config.boards < 1 || config.boards > 2) return -1;
  std::lock_guard world(Mutex_SimWorld());
  auto pot = std::make_unique<Pot>();
  Pot* raw = pot.get();
  raw->config = config;
  const std::string tag = "Zento5x " + std::to_string(Pots.size()) + ".";
  for (int32_t i = 0; i < config.boards; ++i) {
    Board& b = raw->boards[i];
    const std::string name = tag + std::to_string(i + 1) + " ";
    b.currentNet = Net_SimWorld(name + "current monitor");
    b.voltageNet = Net_SimWorld(name + "voltage monitor");
    b.muxNet = Net_SimWorld(name + "mux");
    ConnectInput_SimWorld(config.device, CurrentAdc[i], b.currentNet);
    ConnectInput_SimWorld(config.device, VoltageAdc[i], b.voltageNet);
    b.sources[0] = AddNetSource_SimWorld(b.currentNet, [raw, i](double t) {
      std::lock_guard lock(Lock);
      return Sampled(*raw, i, t).current;
    });
    b.sources[1] = AddNetSource_SimWorld(b.voltageNet, [raw, i](double t) {
      std::lock_guard lock(Lock);
      return Sampled(*raw, i, t).voltage;
    });
    b.sources[2] = AddNetSource_SimWorld(b.muxNet, [raw, i](double t) {
      std::lock_guard lock(Lock);
      return MuxVolts(*raw, i, t);
    });
    // The board drives the multiplexer ADC while it is selected and its
    // multiplexer output is enabled (35.D clear).
    b.claim = JoinInput_SimWorld(config.device, config.mux_adc, [raw, i]() {
      std::lock_guard lock(Lock);
      const Board& board = raw->boards[i];
      return Selected(board, i) && (board.regs[35] & 8) == 0 ? board.muxNet : -1;
    });
    SimEEPROMConfig chip;
    chip.kind = SimEEPROMKind::Paged;
    chip.file = config.eeprom_file[i];
    chip.device = config.device;
    chip.out_port = config.port;
    chip.in_port = config.status_port;
    chip.do_bit = config.eeprom_do_bit;
    chip.selected = false;
    b.chip = AddEEPROM_SimWorld(chip);
    if (b.chip >= 0) {
      // An erased chip gets the board's identity (its version letter names
      // the model: a Zento 58 is a 'C'), and the factory's scale only when
      // the board left the factory calibrated: without it the scale record
      // says it is empty, and the board is calibrated in the program.
      std::vector<uint8_t> image = EEPROMContents_SimWorld(b.chip);
      if (image.size() >= 2048 && image[0] == 0xFF) {
        FactoryImages_SimZento5x(config, i, image.data(), image.data() + 1024);
        std::memset(image.data() + 256, 0, 768);
        if (!config.factory_scale) {
          std::memset(image.data() + 1024, 0, 1024);
          image[1024 + 36] = 173;
        }
        SetEEPROMContents_SimWorld(b.chip, image);
      }
    }
  }
  const bool oneWord = BoardConfig_SimWorld(config.device).kind == SimBoardKind::Brio2;
  raw->listener = AddBusListener_SimWorld([raw, oneWord](const SimBusWord& w) {
    if (w.device != raw->config.device) return;
    if (oneWord ? (w.port < 8 || w.port > 13) : w.port != raw->config.port) return;
    std::lock_guard lock(Lock);
    for (int32_t i = 0; i < raw->config.boards; ++i) {
      // The cells run to the word with the settings they had.
      Evaluate(*raw, i, w.time);
      DecodeBoard(raw->boards[i], i, w.word);
    }
    UpdateSelection(*raw);
  });
  raw->status = AddDigitalSource_SimWorld(config.device, config.status_port, [raw](double t) {
    std::lock_guard lock(Lock);  // the world's lock is held while a port is read
    return OverloadBits(*raw, t);
  });
  std::lock_guard lock(Lock);
  PutStatus(*raw);
  Pots.push_back(std::move(pot));
  return int32_t(Pots.size()) - 1;
}

uint16_t Register_SimZento5x(int32_t id, int32_t board, int32_t reg) {
  std::lock_guard lock(Lock);
  if (id < 0 || id >= int32_t(Pots.size()) || board < 1 || board > 2 || reg < 0 || reg >= 64) return 0;
  return Pots[size_t(id)]->boards[board - 1].regs[reg];
}

int32_t EEPROM_SimZento5x(int32_t id, int32_t board) {
  std::lock_guard lock(Lock);
  if (id < 0 || id >= int32_t(Pots.size()) || board < 1 || board > Pots[size_t(id)]->config.boards) return -1;
  return Pots[size_t(id)]->boards[board - 1].chip;
}

void SetManualStandby_SimZento5x(int32_t id, bool on) {
  std::lock_guard world(Mutex_SimWorld());
  std::lock_guard lock(Lock);
  if (id < 0 || id >= int32_t(Pots.size())) return;
  Pots[size_t(id)]->config.manual_standby = on;
  PutStatus(*Pots[size_t(id)]);
}

void SetOverload_SimZento5x(int32_t id, int32_t board, bool on) {
  std::lock_guard world(Mutex_SimWorld());
  std::lock_guard lock(Lock);
  if (id < 0 || id >= int32_t(Pots.size()) || board < 1 || board > 2) return;
  Pots[size_t(id)]->config.overload[board - 1] = on;
  PutStatus(*Pots[size_t(id)]);
}

void Clear_SimZento5x() {
  std::lock_guard world(Mutex_SimWorld());
  std::lock_guard lock(Lock);
  for (auto& p : Pots) {
    if (p->listener >= 0) RemoveBusListener_SimWorld(p->listener);
    if (p->status >= 0) RemoveDigitalSource_SimWorld(p->status);
    for (Board& b : p->boards) {
      for (int32_t id : b.sources)
        if (id >= 0) RemoveNetSource_SimWorld(id);
      if (b.claim >= 0) LeaveInput_SimWorld(b.claim);
    }
  }
  Pots.clear();
}
