#include "platform/sim/SimZento70.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/sim/SimEchemCell.h"
#include "platform/sim/SimWorld.h"
#include "platform/sim/SimWorldInternal.h"

namespace {

// Trim DACs: volts or relative gain per code, around their middle codes.
constexpr double OffsetStep = 50e-6;     // 12-bit offset DACs
constexpr double GainStep = 5e-4;        // 8-bit current gain trim
constexpr double RingCommandStep = 5e-4; // 8-bit stimulus-input offset of the ring
constexpr int32_t Middle12 = 2047;
constexpr int32_t Middle8 = 127;
// The service trims with a hidden null, read on the multiplexer.
constexpr double ServiceStep12 = 2e-3;  // volts per code of a 12-bit offset trim
constexpr double ServiceStep8 = 20e-3;  // of an 8-bit one
constexpr double PathGainStep = 4e-4;   // relative gain per code of a 12-bit gain trim
constexpr double CMRFloor = 0.01;       // the common-mode response at the nulls, per volt
constexpr double CMRStep = 2e-3;        // its growth per code away from a null

enum Kind : int8_t { D8, D12, SW, FR };
// What every address is: the instrument's register map.
constexpr Kind Map[80] = {
    D12, D12, D12, D12, D12, D12, D8,  D8,  SW,  SW,  D8,  D8,  D8,  D8,  D12, D12, D12, D12, D12, D12,
    D12, D12, D12, D12, SW,  SW,  SW,  SW,  SW,  SW,  SW,  SW,  SW,  SW,  SW,  SW,  SW,  SW,  SW,  SW,
    FR,  SW,  D12, D12, D12, D12, D8,  D8,  D8,  D8,  D8,  D8,  SW,  FR,  SW,  SW,  SW,  SW,  SW,  SW,
    SW,  SW,  SW,  SW,  D8,  D8,  D8,  D8,  SW,  SW,  D8,  D8,  D8,  D8,  D8,  D8,  SW,  FR,  D8,  D8,
};

struct Drive {
  SimEchemDrive mode = SimEchemDrive::Open;
  double value = 0.0;
  bool sent = false;
};

struct Unit {
  SimZento70Config config;
  uint16_t regs[80] = {};
  uint16_t pending[80] = {};
  int64_t words = 0;
  int32_t chip = -1;
  int32_t listener = -1;
  int32_t sources[5] = {-1, -1, -1, -1, -1};
  int32_t stimDac[2] = {3, 2}, voltageAdc[2] = {5, 3}, currentAdc[2] = {6, 4};
  int32_t status = -1;  // the digital source of the status bits
  bool two = false;
  Drive drive[2];
  // Each amplifier's cell monitors: 0 potential, 1 current; the status
  // bits' comparators watch the cell through their own.
  SimEchemMonitor monitors[2][2];
  SimEchemMonitor statusMonitors[2][2];
  // Each amplifier's overload as its status bit holds it.
  SimStatusLatch overload[2];
};

std::mutex Lock;
std::vector<std::unique_ptr<Unit>> Units;
uint32_t Generation = 0;

bool Bit(const Unit& u, int32_t address, int32_t bit) { return (u.regs[address] & (1u << bit)) != 0; }

bool HasTwo(char letter) { return letter == 'E' || letter == 'H' || letter == 'K' || letter == 'N'; }
bool HasVoltageRanges(char letter) { return letter == 'L' || letter == 'M' || letter == 'N'; }

double RangeGain(int32_t range) { return std::pow(10.0, range); }

// The hardware range the switches select (0..11).
int32_t Range(const Unit& u, int32_t a) {
  const char letter = u.config.letter;
  if (a == 0) {
    if (Bit(u, 38, 0) && u.config.preamp) {
      if (Bit(u, 38, 3)) return 11;
      if (Bit(u, 34, 1)) return Bit(u, 25, 3) ? 10 : 8;
      return 9;
    }
    if (!Bit(u, 34, 2)) return 0;
    switch (u.regs[24] & 15) {
      case 4: return 5;
      case 2: return 6;
      case 1: return 7;
      default: break;
    }
    switch (u.regs[25] & 7) {
      case 5: return 1;
      case 3: return 2;
      case 1: return 3;
      default: return 4;
    }
  }
  if (Bit(u, 58, 0) && u.config.ring_preamp) {
    if (Bit(u, 58, 3)) return 11;
    if (Bit(u, 8, 1)) return letter > 'H' ? (Bit(u, 60, 0) ? 8 : 10) : (Bit(u, 63, 3) ? 10 : 8);
    return 9;
  }
  if (!Bit(u, 8, 2)) return 0;
  switch (u.regs[63] & 7) {
    case 4: return 1;
    case 2: return 2;
    case 1: return 3;
    default: break;
  }
  switch (u.regs[62] & 15) {
    case 8: return 4;
    case 4: return 5;
    case 2: return 6;
    default: return 7;
  }
}

// Volts on the current monitor per ampere in the present range.
double MonitorGain(const Unit& u, int32_t a, int32_t range) {
  if (a == 0 && range == 2 && !Bit(u, 34, 3)) {
    if (u.config.booster == 1) return 0.5;
    if (u.config.booster == 2) return 0.2;
  }
  return RangeGain(range);
}

// The stimulus input's scale and the potential monitor's, by the voltage range switches.
double StimFactor(const Unit& u) {
  if (!HasVoltageRanges(u.config.letter)) return 1.0;
  if (!Bit(u, 39, 1)) return 0.5;
  if (!Bit(u, 34, 0)) return 0.2;
  return 1.0;
}
double MonitorFactor(const Unit& u) {
  if (!HasVoltageRanges(u.config.letter)) return 1.0;
  if (Bit(u, 39, 3)) return 0.5;
  if (Bit(u, 35, 0)) return 0.2;
  return 1.0;
}

const SimZento70Amplifier& Amp(const Unit& u, int32_t a) { return a == 0 ? u.config.disk : u.config.ring; }

// The command of the control amplifier: potential in volts, or in
// galvanostatic mode the current in amperes.
double Command(const Unit& u, int32_t a, bool& galvanostatic, int32_t range) {
  const SimZento70Amplifier& amp = Amp(u, a);
  const double stim = DacVolts_SimWorld(u.config.device, u.stimDac[a]);
  if (a == 1) {
    galvanostatic = false;
    return stim + amp.command_offset - (u.regs[47] - Middle8) * RingCommandStep;
  }
  galvanostatic = Bit(u, 33, 3);
  const double volts = stim * (galvanostatic ? 1.0 : StimFactor(u)) + amp.command_offset -
                       (u.regs[18] - Middle12) * OffsetStep;
  return galvanostatic ? volts / MonitorGain(u, a, range) : volts;
}

bool Connected(const Unit& u, int32_t a) {
  if (u.config.manual_standby) return false;
  if (a == 0) return Bit(u, 33, 0) && !Bit(u, 33, 1) && !Bit(u, 33, 2) && Bit(u, 39, 0);
  return u.two && Bit(u, 59, 0) && !Bit(u, 54, 2);
}

// The cell runs to t under what the amplifier imposed until now, then takes
// what it imposes from now on.
void Update(Unit& u, int32_t a, double t) {
  const int32_t cell = Amp(u, a).cell;
  if (cell < 0) return;
  Drive next;
  if (Connected(u, a)) {
    bool gal = false;
    next.value = Command(u, a, gal, Range(u, a));
    next.mode = gal ? SimEchemDrive::Current : SimEchemDrive::Potential;
  }
  Drive& d = u.drive[a];
  if (!d.sent || d.mode != next.mode || d.value != next.value) {
    Drive_SimEchemCell(cell, next.mode, next.value, t);
    d = next;
    d.sent = true;
  }
}

// The monitors average the cell over their sample interval, over 10 ms at
// most (SimEchemMonitor).
constexpr double MonitorWindow = 0.01;

// The 10 V of a monitor's full scale: beyond it the amplifier overloads.
constexpr double FullScale = 10.0;

// A monitor as it is sampled: beyond its full scale it sets the overload
// that the next read of the status bits reports.
double Watched(Unit& u, int32_t a, double volts, bool status) {
  if (!status && std::fabs(volts) > FullScale) u.overload[a].Set();
  return volts;
}

double CellMean(Unit& u, int32_t a, int32_t monitor, double t, bool status) {
  SimEchemMonitor& m = (status ? u.statusMonitors : u.monitors)[a][monitor];
  Read_SimEchemMonitor(Amp(u, a).cell, m, t, MonitorWindow);
  return monitor == 0 ? m.potential : m.current;
}

double PotentialMonitor(Unit& u, int32_t a, double t, bool status = false) {
  const SimZento70Amplifier& amp = Amp(u, a);
  Update(u, a, t);
  const int32_t range = Range(u, a);
  const double e = amp.cell >= 0 ? CellMean(u, a, 0, t, status) : 0.0;
  const int32_t trim = u.regs[a == 0 ? 1 : 2];
  const double volts = e + amp.voltage_offset[range] - (trim - Middle12) * OffsetStep;
  return Watched(u, a, volts / (a == 0 ? MonitorFactor(u) : 1.0), status);
}

double CurrentMonitor(Unit& u, int32_t a, double t, bool status = false) {
  const SimZento70Amplifier& amp = Amp(u, a);
  Update(u, a, t);
  const int32_t range = Range(u, a);
  const double i = amp.cell >= 0 ? CellMean(u, a, 1, t, status) : 0.0;
  const double trim = a == 0 ? 1.0 + (u.regs[7] - Middle8) * GainStep : 1.0;
  const int32_t offset = u.regs[a == 0 ? 17 : 43];
  // The head stage's Vp offset reaches the disk's current monitor in the pre-amplifier ranges.
  const int32_t vpNull = u.config.null_code[23];
  const double vp = a == 0 && range >= 8 && vpNull >= 0 ? (u.regs[23] - vpNull) * OffsetStep : 0.0;
  return Watched(u, a,
                 i * MonitorGain(u, a, range) * amp.current_gain[range] * trim + amp.current_offset[range] -
                     (offset - Middle12) * OffsetStep + vp,
                 status);
}

// The reading of an offset trim with a hidden null: zero at the null. The
// fault "never nulled" keeps it far above zero whatever the code.
double TrimVolts(const Unit& u, int32_t address) {
  const int32_t null = u.config.null_code[size_t(address)];
  if (null < 0) return 0.0;
  const double step = Map[address] == D8 ? ServiceStep8 : ServiceStep12;
  const double volts = (u.regs[address] - null) * step;
  return address == u.config.never_nulled ? std::fabs(volts) + 9.0 : volts;
}

// A gain path of the calibration cable: the stimulus times 10 at the trim's
// null, more above it. Dead without the cable or by the fault.
double GainPath(const Unit& u, int32_t amplifier, int32_t address, double relative) {
  if (!u.config.cable || address == u.config.dead_path) return 0.0;
  const int32_t null = u.config.null_code[size_t(address)];
  const double trim = null < 0 ? 1.0 : 1.0 + (u.regs[address] - null) * PathGainStep;
  return DacVolts_SimWorld(u.config.device, u.stimDac[amplifier]) * 10.0 * relative * trim;
}

// The ring's common-mode response: least when CMR-1..3 sit at their nulls.
double CommonMode(const Unit& u) {
  const SimZento70Config& c = u.config;
  const double common = 0.5 * (DacVolts_SimWorld(c.device, u.stimDac[0]) + DacVolts_SimWorld(c.device, u.stimDac[1]));
  double factor = 1.0;
  for (int32_t address : {14, 15, 3}) {
    const int32_t null = c.null_code[size_t(address)];
    if (null >= 0) factor *= 1.0 + std::abs(int32_t(u.regs[address]) - null) * CMRStep / CMRFloor;
  }
  return common * CMRFloor * factor;
}

int32_t Channel(const Unit& u, int32_t address) {
  const uint16_t v = u.regs[address];
  const bool high = u.config.letter > 'H' ? (v & 8) == 0 : (v & 8) != 0;
  return (v & 7) | (high ? 8 : 0);
}

double Mux(Unit& u, double t) {
  const SimZento70Config& c = u.config;
  if (u.two && Bit(u, 54, 3)) {
    // Ring: RE11, AGND1, LOCUR, IPRING, F2POL, ExtPreON, RE11not, FIRING,
    // FI1, StimIn, F1OUT, Nop11, FILO, MCUO, PR2, AGND2.
    switch (Channel(u, 61)) {
      case 0: return PotentialMonitor(u, 1, t);
      case 1: return TrimVolts(u, 42);  // the probe offset shows as the ground's
      case 2: return CommonMode(u);
      case 3: return TrimVolts(u, 78);
      case 4: return TrimVolts(u, 46);
      case 5: return c.ring_preamp ? -5.5 : 0.0;
      case 6: return TrimVolts(u, 79);
      case 7: return CurrentMonitor(u, 1, t);
      case 8: {
        bool gal = false;
        return Command(u, 1, gal, Range(u, 1));
      }
      case 9: return DacVolts_SimWorld(c.device, u.stimDac[1]) * c.ring.mux_gain;
      case 10: return GainPath(u, 1, 45, 1.0);
      case 12: return GainPath(u, 1, 44, 1.0);
      default: return 0.0;
    }
  }
  // Disk: StimIn, AGND1, F2POL1, MSTBY, Filter1, ExtPreON, Booster, CUMO,
  // StimOut, RE2, HVTest, MiRi, F1OUT, MCUO, LOCU, HICU.
  switch (Channel(u, 41)) {
    case 0: return DacVolts_SimWorld(c.device, u.stimDac[0]) * c.disk.mux_gain;
    case 1: return TrimVolts(u, 16);  // the probe offset shows as the ground's
    case 2: return TrimVolts(u, 6);
    case 3: return c.manual_standby ? 5.0 : 0.0;
    case 4: return TrimVolts(u, 19);
    case 5: return c.preamp ? -5.5 : 0.0;
    case 6: return c.booster == 1 ? 5.0 : c.booster == 2 ? 3.0 : 0.0;
    case 7: return CurrentMonitor(u, 0, t);
    case 8: {
      bool gal = false;
      return Command(u, 0, gal, Range(u, 0));
    }
    case 9: return TrimVolts(u, 22);
    case 10: return c.hv_volts;
    case 11: return TrimVolts(u, 0);
    case 12: return GainPath(u, 0, 5, 1.0);
    case 13: return TrimVolts(u, 23);
    case 14: {
      // The current amplifier's gain trim (8 bits), on the range's own gain error.
      const double trim = 1.0 + (u.regs[7] - Middle8) * GainStep;
      return GainPath(u, 0, 7, c.disk.current_gain[Range(u, 0)] * trim);
    }
    case 15: return GainPath(u, 0, 4, 1.0);
    default: return 0.0;
  }
}

// highBit: whether bit 15 carries the seventh address bit. On a Brio-2 it
// does not: there the one output word frames every command with bit 15 (the
// user bits go out with it clear), so the potentiostat sees it on every word.
void Decode(Unit& u, uint16_t word, bool highBit, double t) {
  const int32_t address = ((word >> 8) & 63) | (highBit && (word & 0x8000) != 0 ? 64 : 0);
  const int32_t data = word & 0xFF;
  if (address >= 80) return;
  ++u.words;
  // The cells run to the word under the settings they had.
  for (int32_t a = 0; a < (u.two ? 2 : 1); ++a) Update(u, a, t);
  switch (Map[address]) {
    case D8:
      u.regs[address] = uint16_t(data);
      break;
    case D12: {
      const int32_t reg = (address & ~1) + ((data & 64) != 0 ? 1 : 0);
      const int32_t k = (data >> 4) & 3;
      if (k < 3)
        u.pending[reg] = uint16_t((u.pending[reg] & ~(15u << (4 * k))) | ((data & 15u) << (4 * k)));
      else
        u.regs[reg] = u.pending[reg];
      break;
    }
    case SW:
    case FR: {
      const int32_t even = address & ~1;
      u.regs[even] = uint16_t(data & 15);
      u.regs[even + 1] = uint16_t(data >> 4);
      break;
    }
  }
  for (int32_t a = 0; a < (u.two ? 2 : 1); ++a) Update(u, a, t);
}

// An amplifier overloads while one of its monitors is beyond the 10 V of its
// full scale (the current converter past the range's full current, or the
// potential past the monitor's range); its status bit holds the overload
// until it is read (SimStatusLatch). A world file's overload flag keeps it up
// whatever the monitors say.
bool Overloaded(Unit& u, int32_t a, double t) {
  const bool now =
      std::fabs(CurrentMonitor(u, a, t, true)) > FullScale || std::fabs(PotentialMonitor(u, a, t, true)) > FullScale;
  return u.overload[a].Read(now, t) || u.config.overload[a];
}

uint16_t StatusBits(Unit& u, double t) {
  const uint16_t ringBit = uint16_t(1u << (u.config.letter > 'H' ? 1 : 9));
  uint16_t bits = Overloaded(u, 0, t) ? 1 : 0;
  if (u.two && Overloaded(u, 1, t)) bits |= ringBit;
  return bits;
}

void Refresh() {
  if (Generation != Generation_SimWorld()) {
    Units.clear();
    Generation = Generation_SimWorld();
  }
}

Unit* Find(int32_t id) {
  Refresh();
  if (id < 0 || id >= int32_t(Units.size())) return nullptr;
  return Units[size_t(id)].get();
}

// Little-endian fields of the factory's images.
void Put16(uint8_t* at, uint16_t v) {
  at[0] = uint8_t(v);
  at[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* at, uint32_t v) {
  for (int32_t i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
}
void PutReal(uint8_t* at, double v) {
  uint64_t bits = 0;
  std::memcpy(&bits, &v, 8);
  for (int32_t i = 0; i < 8; ++i) at[i] = uint8_t(bits >> (8 * i));
}

// One 316-byte scale image as the factory's calibration program writes it:
// its measured trims, everything else at the instrument's nominal values.
void ScaleImage(const SimZento70Config& c, int32_t amplifier, uint8_t* p) {
  const SimZento70Trims trims = FactoryTrims_SimZento70(c, amplifier);
  std::memset(p, 0, 316);
  std::memcpy(p, "Z7SCALE", 7);
  Put32(p + 8, 910);
  p[12] = 1;
  p[13] = uint8_t(c.letter);
  std::memcpy(p + 14, c.serial.data(), std::min<size_t>(6, c.serial.size()));
  PutReal(p + 20, 0.01417);
  PutReal(p + 28, 0.01589);
  PutReal(p + 38, 0.01);
  PutReal(p + 46, 0.01);
  p[54] = 1;
  for (int32_t r = 0; r < 12; ++r) {
    Put16(p + 56 + 2 * r, trims.diff_amp_offset[r]);
    Put16(p + 80 + 2 * r, trims.curr_amp_offset[r]);
    Put16(p + 104 + 2 * r, trims.curr_amp_gain[r]);
  }
  static const uint16_t groups[3][3] = {{0, 4095, 3055}, {0, 475, 619}, {2, 1024, 1480}};
  for (int32_t g = 0; g < 3; ++g) {
    uint8_t* o = p + 128 + 16 * g;
    const uint16_t values[8] = {groups[g][0], 2048, 255, 128, 255, 128, groups[g][1], groups[g][2]};
    for (int32_t i = 0; i < 8; ++i) Put16(o + 2 * i, values[i]);
  }
  for (int32_t i = 0; i < 4; ++i) Put16(p + 176 + 2 * i, 2048);
  PutReal(p + 184, 1e-12);
  static const uint16_t stimFilter[6] = {300, 1400, 2200, 3100, 3700, 4095};
  for (int32_t i = 0; i < 6; ++i) Put16(p + 192 + 2 * i, stimFilter[i]);
  const uint16_t co = amplifier == 0 ? trims.command_offset : uint16_t(Middle12);
  for (uint32_t at : {224u, 226u, 294u, 296u, 298u, 300u}) Put16(p + at, co);
  for (uint32_t at : {228u, 230u, 232u, 238u, 240u, 242u}) Put16(p + at, Middle12);
  Put16(p + 234, Middle8);
  p[236] = 1;
  std::memcpy(p + 244, "01-Jan-2026", 11);
  Put16(p + 260, amplifier == 1 ? trims.command_offset : uint16_t(Middle8));
  for (int32_t i = 0; i < 16; ++i) Put16(p + 262 + 2 * i, Middle12);
  Put16(p + 302, Middle8);
  Put16(p + 304, Middle8);
}

void WriteFactory(int32_t chip, const SimZento70Config& c) {
  std::vector<uint8_t> image = EEPROMContents_SimWorld(chip);
  if (image.empty() || image[0] != 0xFF) return;
  FactoryEEPROM_SimZento70(c, image.data(), int32_t(image.size()));
  SetEEPROMContents_SimWorld(chip, image);
}

}  // namespace

SimZento70Amplifier::SimZento70Amplifier() {
  // Offsets and gain errors of a few per mille, different in every range.
  for (int32_t r = 0; r < 12; ++r) {
    current_gain[r] = 1.0 + 0.004 * ((r % 3) - 1) + 0.001 * (r % 2);
    current_offset[r] = (r % 2 == 0 ? 1 : -1) * (0.004 + 0.0005 * r);
    voltage_offset[r] = -0.003 + 0.0004 * r;
  }
}

std::array<int32_t, 80> SimZento70Config::DefaultNulls_SimZento70() {
  std::array<int32_t, 80> nulls{};
  nulls.fill(-1);
  // Offsets: IR compensation, Uwe-Ure, reference electrode, the probes; the
  // Vp offset where the factory's scale puts it.
  for (int32_t a : {0, 19, 22, 16, 42}) nulls[size_t(a)] = Middle12 + (a * 37) % 301 - 150;
  nulls[23] = 2048;
  for (int32_t a : {6, 46, 78, 79}) nulls[size_t(a)] = Middle8 + (a * 13) % 41 - 20;
  // Gain trims of the head stages, and the common-mode trims of the ring.
  for (int32_t a : {4, 5, 44, 45, 14, 15, 3}) nulls[size_t(a)] = Middle12 + (a * 53) % 501 - 250;
  return nulls;
}

SimZento70Trims FactoryTrims_SimZento70(const SimZento70Config& c, int32_t amplifier) {
  const SimZento70Amplifier& a = amplifier == 1 ? c.ring : c.disk;
  SimZento70Trims t{};
  for (int32_t r = 0; r < 12; ++r) {
    t.diff_amp_offset[r] = uint16_t(Middle12 + std::lround(a.voltage_offset[r] / OffsetStep));
    t.curr_amp_offset[r] = uint16_t(Middle12 + std::lround(a.current_offset[r] / OffsetStep));
    t.curr_amp_gain[r] =
        amplifier == 1 ? uint16_t(Middle8)
                       : uint16_t(Middle8 + std::lround((1.0 / a.current_gain[r] - 1.0) / GainStep));
  }
  t.command_offset = amplifier == 1 ? uint16_t(Middle8 + std::lround(a.command_offset / RingCommandStep))
                                    : uint16_t(Middle12 + std::lround(a.command_offset / OffsetStep));
  return t;
}

void FactoryEEPROM_SimZento70(const SimZento70Config& c, uint8_t* image, int32_t size) {
  const std::string id = c.serial.substr(0, 6) + c.letter;
  if (c.eeprom == 1) {
    if (size < int32_t(id.size()) + 1) return;
    std::memcpy(image, id.data(), id.size());
    image[id.size()] = 0;
    return;
  }
  if (size < 2048) return;
  std::memset(image, 0, 256);
  std::memcpy(image, "EEPROM_ZN", 9);
  std::memcpy(image + 16, id.data(), id.size());
  uint8_t* record = image + 1024;
  std::memset(record, 0, 1024);
  if (!c.factory_scale) {
    // Formatted but never calibrated: the record says it is empty.
    record[44] = 173;
    return;
  }
  ScaleImage(c, 0, record + 64);
  if (HasTwo(c.letter)) ScaleImage(c, 1, record + 64 + 320);
  std::memcpy(record, "ZN_ScaleID", 11);
  std::memcpy(record + 20, "01-Jan-2026 12:00:00", 20);
  record[44] = 1;
  uint32_t sum = 0;
  for (int32_t i = 0; i < 1024; ++i) sum += record[i];
  Put32(record + 16, sum);
}

int32_t Add_SimZento70(const SimZento70Config& config) {
  if (!IsAttached_SimWorld()) return -1;
  auto unit = std::make_unique<Unit>();
  Unit& u = *unit;
  u.config = config;
  const char letter = config.letter;
  u.two = HasTwo(letter);
  if (letter <= 'E' && u.two) {
    u.stimDac[0] = 0, u.voltageAdc[0] = 0, u.currentAdc[0] = 1;
    u.stimDac[1] = 1, u.voltageAdc[1] = 2, u.currentAdc[1] = 3;
  }
  const std::string tag = "Zento70 " + std::to_string(config.device) + " ";
  Unit* raw = &u;
  std::lock_guard world(Mutex_SimWorld());
  for (int32_t a = 0; a < (u.two ? 2 : 1); ++a) {
    const std::string amp = a == 0 ? "disk " : "ring ";
    const int32_t stim = Net_SimWorld(tag + amp + "stimulus");
    ConnectOutput_SimWorld(config.device, u.stimDac[a], stim);
    const int32_t e = Net_SimWorld(tag + amp + "potential");
    const int32_t i = Net_SimWorld(tag + amp + "current");
    ConnectInput_SimWorld(config.device, u.voltageAdc[a], e);
    ConnectInput_SimWorld(config.device, u.currentAdc[a], i);
    u.sources[2 * a] = AddNetSource_SimWorld(e, [raw, a](double t) {
      std::lock_guard lock(Lock);  // the world's lock is held while a net is computed
      return PotentialMonitor(*raw, a, t);
    });
    u.sources[2 * a + 1] = AddNetSource_SimWorld(i, [raw, a](double t) {
      std::lock_guard lock(Lock);  // the world's lock is held while a net is computed
      return CurrentMonitor(*raw, a, t);
    });
  }
  const int32_t mux = Net_SimWorld(tag + "mux");
  ConnectInput_SimWorld(config.device, config.mux_adc, mux);
  u.sources[4] = AddNetSource_SimWorld(mux, [raw](double t) {
    std::lock_guard lock(Lock);  // the world's lock is held while a net is computed
    return Mux(*raw, t);
  });
  const bool oneWord = BoardConfig_SimWorld(config.device).kind == SimBoardKind::Brio2;
  if (config.eeprom == 1 || config.eeprom == 2) {
    SimEEPROMConfig chip;
    chip.kind = config.eeprom == 2 ? SimEEPROMKind::Paged : SimEEPROMKind::Byte;
    chip.size = config.eeprom == 2 ? 65536 : 128;
    chip.file = config.eeprom_file;
    chip.device = config.device;
    chip.out_port = config.port;
    chip.in_port = config.eeprom_in_port;
    chip.do_bit = config.eeprom_do_bit;
    if (oneWord) {
      // A Brio-2 has no digital input bit of its own for data-out: pages are
      // clocked in as bit 0 of the sampled input word, the small chip's
      // answer comes as the clipping flag of input 0.
      if (config.eeprom == 2) chip.do_bit = 0;
      else chip.clip_input = 0;
    }
    chip.selected = false;
    // Address 32, switch A; on a Brio-2 bit 15 frames the word and is no address bit.
    chip.select_mask = oneWord ? 0x3F01 : 0xBF01;
    chip.select_on = 0x2001;
    chip.select_off = 0x2000;
    u.chip = AddEEPROM_SimWorld(chip);
    if (u.chip >= 0) WriteFactory(u.chip, config);
    if (u.chip >= 0 && config.eeprom_write_fails) SetEEPROMStuckBusy_SimWorld(u.chip, true);
  }
  u.listener = AddBusListener_SimWorld([raw, oneWord](const SimBusWord& w) {
    if (w.device != raw->config.device) return;
    if (oneWord ? (w.port < 8 || w.port > 13) : w.port != raw->config.port) return;
    std::lock_guard world(Mutex_SimWorld());
    std::lock_guard lock(Lock);
    Decode(*raw, w.word, !oneWord, w.time);
  });
  u.status = AddDigitalSource_SimWorld(config.device, config.status_port, [raw](double t) {
    std::lock_guard lock(Lock);  // the world's lock is held while a port is read
    return StatusBits(*raw, t);
  });
  std::lock_guard lock(Lock);
  Refresh();
  Units.push_back(std::move(unit));
  return int32_t(Units.size()) - 1;
}

SimZento70Config Config_SimZento70(int32_t id) {
  std::lock_guard world(Mutex_SimWorld());  // world first, as the sampling path takes them
  std::lock_guard lock(Lock);
  const Unit* u = Find(id);
  return u == nullptr ? SimZento70Config{} : u->config;
}

uint16_t Register_SimZento70(int32_t id, int32_t address) {
  std::lock_guard world(Mutex_SimWorld());  // world first, as the sampling path takes them
  std::lock_guard lock(Lock);
  const Unit* u = Find(id);
  if (u == nullptr || address < 0 || address >= 80) return 0;
  return u->regs[address];
}

int64_t Words_SimZento70(int32_t id) {
  std::lock_guard world(Mutex_SimWorld());  // world first, as the sampling path takes them
  std::lock_guard lock(Lock);
  const Unit* u = Find(id);
  return u == nullptr ? 0 : u->words;
}

int32_t EEPROM_SimZento70(int32_t id) {
  std::lock_guard world(Mutex_SimWorld());  // world first, as the sampling path takes them
  std::lock_guard lock(Lock);
  const Unit* u = Find(id);
  return u == nullptr ? -1 : u->chip;
}

void SetManualStandby_SimZento70(int32_t id, bool on) {
  std::lock_guard world(Mutex_SimWorld());
  std::lock_guard lock(Lock);
  if (Unit* u = Find(id)) u->config.manual_standby = on;
}

void SetOverload_SimZento70(int32_t id, int32_t amplifier, bool on) {
  std::lock_guard world(Mutex_SimWorld());
  std::lock_guard lock(Lock);
  Unit* u = Find(id);
  if (u == nullptr || amplifier < 0 || amplifier > 1) return;
  u->config.overload[amplifier] = on;
}

void SetMuxGain_SimZento70(int32_t id, int32_t amplifier, double gain) {
  std::lock_guard world(Mutex_SimWorld());
  std::lock_guard lock(Lock);
  Unit* u = Find(id);
  if (u == nullptr) return;
  (amplifier == 1 ? u->config.ring : u->config.disk).mux_gain = gain;
}

void SetPreAmps_SimZento70(int32_t id, bool disk, bool ring) {
  std::lock_guard world(Mutex_SimWorld());
  std::lock_guard lock(Lock);
  if (Unit* u = Find(id)) {
    u->config.preamp = disk;
    u->config.ring_preamp = ring;
  }
}

void SetCable_SimZento70(int32_t id, bool connected) {
  std::lock_guard world(Mutex_SimWorld());
  std::lock_guard lock(Lock);
  if (Unit* u = Find(id)) u->config.cable = connected;
}

void SetEEPROMWriteFails_SimZento70(int32_t id, bool fails) {
  int32_t chip = -1;
  {
    std::lock_guard world(Mutex_SimWorld());
    std::lock_guard lock(Lock);
    Unit* u = Find(id);
    if (u == nullptr) return;
    u->config.eeprom_write_fails = fails;
    chip = u->chip;
  }
  if (chip >= 0) SetEEPROMStuckBusy_SimWorld(chip, fails);
}

void Clear_SimZento70() {
  std::lock_guard world(Mutex_SimWorld());
  std::lock_guard lock(Lock);
  for (auto& u : Units) {
    if (Generation != Generation_SimWorld()) break;  // the world took its listeners along
    if (u->listener >= 0) RemoveBusListener_SimWorld(u->listener);
    if (u->status >= 0) RemoveDigitalSource_SimWorld(u->status);
    for (int32_t id : u->sources)
      if (id >= 0) RemoveNetSource_SimWorld(id);
  }
  Units.clear();
  Generation = Generation_SimWorld();
}
