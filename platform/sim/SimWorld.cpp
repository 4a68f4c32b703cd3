/*
 * Simulates a bench of data-acquisition devices in one process-wide world guarded by a recursive
 * mutex. The world holds devices with analog outputs, analog inputs and 16-bit digital ports,
 * named nets that add up voltages, RC cells driven from one net and monitored on another, and
 * serial EEPROM chips clocked through port bits. The *Locked functions take no lock, so their
 * callers must hold Mutex_SimWorld; the public wrappers take it themselves. Attach_SimWorld clears
 * the world and sets the folder where chip images persist, and the add calls for devices, nets,
 * sources, chips and cells return -1 until it succeeds. Reads evaluate nets lazily at the
 * requested time and first advance any cells involved up to that time.
 */
#include "platform/sim/SimWorld.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>

#include "platform/sim/SimWorldInternal.h"
#include "platform/sys/SysClock.h"

namespace {

// Accepted port numbers are 0..21. PortOf folds board ports onto fewer words, and the per-device
// arrays are indexed by the folded number.
constexpr int32_t PortCount = 22;
constexpr double IdealUnitsPerVolt = IdealUnitsPerVolt_SimWorld;

// One simulated device. It is either a board (board true, with a board state) or a plain unit from
// AddDevice_SimWorld. Its index in World::devices is the device id that every other call takes.
struct Device {
  std::string name;
  bool board = false;
  SimBoardConfig config;
  // The numbers of outputs and inputs. Each call checks its channel number against these counts.
  int32_t dacs = 0;
  int32_t adcs = 0;
  double dacVolts[MaxConverters_SimWorld] = {};
  // The net each input reads, or -1 when the input is unconnected. The constructor fills every
  // entry with -1.
  int32_t adcNet[MaxConverters_SimWorld];
  // Sticky flags set by input conversions and RaiseClipping_SimWorld. TakeClippingLocked_SimWorld
  // reports them and then clears them.
  uint32_t clipping = 0;
  uint32_t heldClipping = 0;  // flags an instrument holds up (a stuck indicator)
  // The last word written to each folded output port. Chips and the rell5 logic read their lines
  // from here.
  uint16_t digOut[PortCount] = {};
  // Only bits set in digInMask take part in reads, and they take their value from digInBits.
  // SetDigitalInput_SimWorld only ever adds bits to the mask.
  uint16_t digInMask[PortCount] = {};
  uint16_t digInBits[PortCount] = {};
  // The run counter bumped by BeginRun_SimWorld. Captured port samples are grouped by device, port
  // and this value.
  int64_t run = 0;
  bool rell5 = false;
  uint16_t rell5Last = 0;
  // The xorshift state for noise. It must stay nonzero, because a zero state would stay zero on
  // every step.
  uint64_t rng = 1;
  // Owned by this device and freed through DeleteBoardState_SimBrio in ClearWorld. Only boards get
  // one.
  SimBoardState* state = nullptr;
  Device() { std::fill(std::begin(adcNet), std::end(adcNet), -1); }
};

struct DacRef {
  int32_t device;
  int32_t channel;
};

// NetVoltsLocked sums what reaches a net at time t. That is external, plus each attached output's
// present volts, plus each listed cell's monitor, plus each finite source result.
struct Net {
  std::string name;
  std::vector<DacRef> dacs;
  double external = 0.0;
  std::vector<int32_t> cells;  // cells whose monitor is this net
  std::vector<int32_t> sources;  // instruments that compute what the net carries
};

// A callback voltage added to one net. busy stops a source from being entered again while its own
// evaluation reads the same net.
struct Source {
  int32_t net = -1;
  SimNetSource compute;
  bool busy = false;  // evaluation in progress (guards a net loop)
};

// An RC cell integrated only when someone looks at it: AdvanceCell carries vc, applied and lagged
// forward from `time` to the requested time.
struct Cell {
  SimCellConfig config;
  double vc = 0.0;       // voltage across the capacitance
  double command = 0.0;  // command volts since `time`
  double applied = 0.0;  // what reaches the cell through the output filter, at `time`
  double time = 0.0;
  // False until the first AdvanceCell. That first call only latches the starting values and does
  // not integrate.
  bool started = false;
  bool busy = false;  // evaluation in progress (guards a net loop)
  double lagged = 0.0;   // the monitor chain's output current at `time`
};

// A serial EEPROM of one of two kinds. The paged kind takes an 8-bit instruction, three address
// bytes and 256-byte pages. The byte kind takes a start bit, a 2-bit opcode and a 7-bit address.
// Some fields are used by only one kind.
struct Chip {
  SimEEPROMConfig config;
  std::vector<uint8_t> memory;
  bool selected = false;
  bool stuckBusy = false;
  // The end of the current write cycle. Starting at -1 means the chip is not busy at any time of
  // -1 or later.
  double busyUntil = -1.0;
  // lines as last seen
  bool clk = false, cs = false;
  // paged: the byte being shifted in, the instruction phase
  int32_t bits = 0;
  uint32_t shift = 0;
  // The number of whole bytes received in the current paged instruction. Byte 0 is the
  // instruction, bytes 1..3 are the address and the rest are data.
  int32_t bytes = 0;
  // The paged instruction byte. It is recorded as 0 if the chip was busy when the byte arrived, so
  // nothing after it takes effect.
  uint8_t instruction = 0;
  uint32_t address = 0;
  // The paged write-enable latch. Instruction 6 sets it and 4 clears it, and both take effect only
  // when chip select is released. A completed page write also clears it.
  bool wel = false;
  bool pendingWel = false, pendingWrdi = false;
  std::vector<uint8_t> pageBuffer;
  int32_t readBit = -1;  // next bit to put out in a read (7..0), -1 not reading
  bool out = true;       // data-out level while driven
  // byte kind
  enum class Phase { Idle, Opcode, Address, Data, Reading, Done } phase = Phase::Idle;
  // The 2-bit byte-kind opcode. 2 reads, 1 writes, 3 erases one byte, and 0 is decided by the top
  // address bits.
  uint32_t opcode = 0;
  // A byte-kind write or erase is only armed here. ByteLines commits it when chip select falls.
  bool pendingWrite = false;
  uint32_t pendingAddress = 0;
  uint8_t pendingValue = 0;
  // Byte-kind write enable, changed by opcode 0. Writes and erases arm only while it is set.
  bool ewen = false;
};

// Redirects one input to the net its callback returns. In ReadAdcLocked_SimWorld the first claim
// in id order that returns a valid net index wins.
struct Claim {
  int32_t device = -1;
  int32_t channel = -1;
  SimInputClaim claim;
};

// A callback whose bits are ORed into reads of one device port.
struct DigitalSource {
  int32_t device = -1;
  int32_t port = -1;
  SimDigitalSource bits;
};

// All simulator state, behind one recursive mutex. The next* counters only increase and ClearWorld
// does not reset them, so an id from a removed listener, claim or source is not handed out again.
struct World {
  std::recursive_mutex mutex;
  bool attached = false;
  // Bumped by Attach_SimWorld and Detach_SimWorld. Callers can compare it to tell that the world
  // they cached has been replaced.
  uint32_t generation = 1;
  // The seed for per-device noise. Each device's generator is seeded from this value and the
  // device's index.
  uint32_t seed = 1;
  std::string folder;
  std::vector<std::unique_ptr<Device>> devices;
  std::vector<Net> nets;
  std::vector<Cell> cells;
  std::map<int32_t, Source> sources;
  int32_t nextSource = 1;
  std::vector<std::unique_ptr<Chip>> chips;
  std::map<int32_t, SimBusListener> listeners;
  int32_t nextListener = 1;
  std::map<int32_t, SimPortListener> portListeners;
  std::map<int32_t, SimDacListener> dacListeners;
  int32_t nextDacListener = 1;
  int32_t nextPortListener = 1;
  std::map<int32_t, Claim> claims;
  int32_t nextClaim = 1;
  std::map<int32_t, DigitalSource> digitalSources;
  int32_t nextDigitalSource = 1;
  // While true, Latch records words and WriteDigitalLocked_SimWorld records port runs.
  bool capture = false;
  bool dacJournal = false;
  std::vector<SimDacSample> dacSamples;  // the DA journal, in output order
  // While true, BoardOnDemand_SimWorld creates a board that was asked for but does not exist.
  bool follow = false;
  std::vector<SimBusWord> words;
  std::vector<SimPortRun> runs;
};

// Noise: normal deviates drawn from a table by a fast generator, so that a
// board converting millions of samples spends its time on the samples.
constexpr size_t NoiseTableSize = 1 << 12;  // small enough to stay in the first-level cache

// Builds the 4096 deviates once, on the first call, from a fixed engine seed. The table is
// therefore the same on every run, and only the per-device generator state varies.
const std::vector<float>& NoiseTable() {
  static const std::vector<float> table = [] {
    std::vector<float> t(NoiseTableSize);
    std::mt19937 engine(12345);
    std::normal_distribution<double> normal(0.0, 1.0);
    for (float& v : t) v = static_cast<float>(normal(engine));
    return t;
  }();
  return table;
}

// One xorshift step followed by a multiply. The product's top 12 bits (r >> 52, range 0..4095)
// pick the table entry, which matches NoiseTableSize exactly.
double NextNormal(uint64_t& state) {
  state ^= state >> 12;
  state ^= state << 25;
  state ^= state >> 27;
  const uint64_t r = state * 0x2545F4914F6CDD1Dull;
  return NoiseTable()[static_cast<size_t>(r >> 52)];
}

// Mixes the seed, shifted up 20 bits, with the device index so that each device gets its own
// stream. Zero is replaced by 1 because NextNormal's xorshift would otherwise stay at zero.
uint64_t SeedOf(uint32_t seed, size_t index) {
  uint64_t z = (static_cast<uint64_t>(seed) << 20) + index + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return z != 0 ? z : 1;
}

// One world for the program, made before main runs and used only after.
World TheWorldObject;
inline World& TheWorld() { return TheWorldObject; }

// Returns null for any id out of range. Public callers treat null as "do nothing" or as a zero
// result.
Device* DeviceAt(World& w, int32_t device) {
  if (device < 0 || device >= static_cast<int32_t>(w.devices.size())) return nullptr;
  return w.devices[static_cast<size_t>(device)].get();
}

// The boards have fewer digital words than the program has channel numbers:
// the Brio-2 one output and one input word, the Brio-3 the amplifier port (9)
// and one more output word, and one input word. Every number a board has no
// word of its own for names the word it does have.
int32_t PortOf(const Device& d, int32_t port) {
  // Units and the rack kind keep every port number. On the other boards ports 16 and up fold to
  // 16, and 8 and up fold to 8, except port 9 on the kind that has its own word 9. For example, on
  // that kind 12 becomes 8, 20 becomes 16, 9 stays 9 and 3 stays 3.
  if (!d.board || d.config.kind == SimBoardKind::Racks) return port;
  if (port >= 16) return 16;
  if (port >= 8 && !(port == 9 && d.config.kind == SimBoardKind::Brio3)) return 8;
  return port;
}

bool ValidPort(int32_t port) { return port >= 0 && port < PortCount; }

// Frees board states before their devices are destroyed. It leaves generation, seed, folder,
// follow, the DA journal and the id counters alone, so callers reset those as they need.
void ClearWorld(World& w) {
  for (auto& d : w.devices) {
    if (d->state != nullptr) DeleteBoardState_SimBrio(d->state);
  }
  w.devices.clear();
  w.nets.clear();
  w.cells.clear();
  w.sources.clear();
  w.chips.clear();
  w.listeners.clear();
  w.portListeners.clear();
  w.dacListeners.clear();
  w.claims.clear();
  w.digitalSources.clear();
  w.words.clear();
  w.runs.clear();
  w.capture = false;
}

// Whole-file save: a crash never leaves a truncated image.
void SaveImage(const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::string temp = path + ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  size_t done = 0;
  bool ok = true;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // A write returning zero or an error abandons the save rather than looping.
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // The fsync comes before the rename, so that the file that takes the image's name already holds
  // all its bytes on disk.
  ok = ok && ::fsync(fd) == 0;
  ::close(fd);
  if (ok) {
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
  } else {
    ::unlink(temp.c_str());
  }
}

// An empty result disables persistence. That happens when the chip names no file or the world has
// no folder.
std::string ImagePath(const World& w, const Chip& chip) {
  if (chip.config.file.empty() || w.folder.empty()) return {};
  return w.folder + "/" + chip.config.file;
}

void Persist(const World& w, const Chip& chip) {
  const std::string path = ImagePath(w, chip);
  if (!path.empty()) SaveImage(path, chip.memory);
}

// ---- cells and nets ----

double NetVoltsLocked(World& w, int32_t net, double t);

// The command at the cell: the held one, or through the output filter.
double Applied(const Cell& cell) { return cell.config.command_tau > 0.0 ? cell.applied : cell.command; }

// The current into the cell's place for the command held and the present
// voltage across the capacitance.
double CellCurrent(const Cell& cell) {
  // The resistor model draws command/ModelResistor_SimWorld and the open model draws nothing. Any
  // other model draws the current through rs into the capacitance. rs is floored at 1e-3 so that a
  // zero resistance cannot divide by zero.
  const SimCellConfig& c = cell.config;
  switch (c.model) {
    case ResistorModel_SimWorld:
      return Applied(cell) / ModelResistor_SimWorld;
    case OpenModel_SimWorld:
      return 0.0;
    default:
      return (Applied(cell) - cell.vc) / std::max(c.rs, 1e-3);
  }
}

// The capacitance in force at t: the step is on in the second half of each period.
double CellCm(const SimCellConfig& c, double t) {
  double cm = c.cm;
  // For example, with a period of 10 ms, t = 7 ms gives fmod 7 ms, which is at least 5 ms, so
  // cm_step is added. The floor keeps cm, and so the time constant, positive when the step is
  // negative.
  if (c.cm_step_period > 0.0 && std::fmod(t, c.cm_step_period) >= c.cm_step_period / 2.0) cm += c.cm_step;
  return std::max(cm, 1e-18);
}

// Moves a cell from cell.time to t under the command held since then. A dt that is zero, negative
// or NaN leaves the state untouched, so repeated or out-of-order reads do no harm.
void AdvanceCell(Cell& cell, double t) {
  const SimCellConfig& c = cell.config;
  if (!cell.started) {
    cell.started = true;
    cell.applied = cell.command;
    cell.time = t;
    cell.lagged = CellCurrent(cell);
    return;
  }
  const double dt = t - cell.time;
  if (!(dt > 0.0)) return;
  // The command is held over dt; the RC part and the monitor's lag follow it
  // exactly. The monitor lag is driven by the current at the interval's start,
  // which is exact for the resistor and the open place and close for the cell
  // while its time constant is long against the lag's.
  const double drive = CellCurrent(cell);
  const double rs = std::max(c.rs, 1e-3);
  // The capacitance in force at the start of the interval is used for the whole interval, so a
  // step edge inside dt takes effect from the next interval.
  const double cm = CellCm(c, cell.time);
  // The capacitance charges towards what the command gives it across rm.
  const auto charge = [&](double command, double span) {
    double vinf = command;
    double tau = rs * cm;
    if (c.rm > 0.0) {
      vinf = command * c.rm / (rs + c.rm);
      tau = cm * rs * c.rm / (rs + c.rm);
    }
    cell.vc = vinf + (cell.vc - vinf) * std::exp(-span / tau);
  };
  if (c.command_tau > 0.0) {
    // Behind the output filter the command moves during the interval; the
    // cell follows it in short steps, each driven by the step's mean command.
    constexpr int32_t Steps = 32;
    const double span = dt / Steps;
    // The decay of the output filter over one sub-step. 32 sub-steps of span each cover dt, so
    // applied ends where a single exact step over dt would leave it.
    const double keep = std::exp(-span / c.command_tau);
    for (int32_t i = 0; i < Steps; ++i) {
      const double before = cell.applied;
      cell.applied = cell.command + (before - cell.command) * keep;
      // Each sub-step charges the capacitance with the mean of the filtered command at its start
      // and end, which is a trapezoid approximation of the moving command.
      charge(0.5 * (before + cell.applied), span);
    }
  } else {
    charge(cell.command, dt);
  }
  // A first-order lag toward a constant drive over dt, which is exact for that constant input.
  if (c.monitor_tau > 0.0)
    cell.lagged = drive + (cell.lagged - drive) * std::exp(-dt / c.monitor_tau);
  else
    cell.lagged = CellCurrent(cell);
  cell.time = t;
}

// While the cell is being evaluated, busy makes a re-entry contribute 0 instead of recursing.
// Re-entry happens when the command net leads back to this cell's monitor through sources or other
// cells.
double CellMonitor(World& w, int32_t index, double t) {
  Cell& cell = w.cells[static_cast<size_t>(index)];
  if (cell.busy) return 0.0;
  cell.busy = true;
  // The command held since the last look drives the cell up to t; from t on
  // it holds the command's present value.
  AdvanceCell(cell, t);
  cell.command = cell.config.command_net >= 0 ? NetVoltsLocked(w, cell.config.command_net, t) : 0.0;
  cell.busy = false;
  const double current = cell.config.monitor_tau > 0.0 ? cell.lagged : CellCurrent(cell);
  // The monitor output is the current scaled by the nominal gain and by the multiplicative gain
  // error.
  return cell.config.gain * cell.config.monitor_gain_error * current;
}

double NetVoltsLocked(World& w, int32_t net, double t) {
  // A net index out of range reads 0 V.
  if (net < 0 || net >= static_cast<int32_t>(w.nets.size())) return 0.0;
  Net& n = w.nets[static_cast<size_t>(net)];
  double v = n.external;
  for (const DacRef& r : n.dacs) {
    const Device* d = DeviceAt(w, r.device);
    // r.channel is below the device's output count, because ConnectOutput_SimWorld checks it
    // before attaching.
    if (d != nullptr) v += d->dacVolts[r.channel];
  }
  for (int32_t c : n.cells) v += CellMonitor(w, c, t);
  // The fast path: with no sources there is no callback that could change the world during
  // evaluation.
  if (n.sources.empty()) return v;
  // A source may read other nets (and add or remove sources) while it runs:
  // the ids are copied, and one that is busy further up contributes nothing.
  const std::vector<int32_t> sources = n.sources;
  for (int32_t id : sources) {
    auto it = w.sources.find(id);
    if (it == w.sources.end() || it->second.busy) continue;
    it->second.busy = true;
    // The callable is copied so that a source that removes itself during the call does not destroy
    // the function that is still running.
    const SimNetSource compute = it->second.compute;
    const double volts = compute(t);
    // Found again, because the callback may have erased this entry, and erasing would invalidate
    // the old iterator.
    it = w.sources.find(id);
    if (it != w.sources.end()) it->second.busy = false;
    // A non-finite result is dropped rather than poisoning the whole net.
    if (std::isfinite(volts)) v += volts;
  }
  return v;
}

// ---- EEPROM chips ----

bool Bit(uint16_t word, int32_t bit) { return bit >= 0 && bit < 16 && ((word >> bit) & 1) != 0; }

bool Busy(const Chip& chip, double t) { return chip.stuckBusy || t < chip.busyUntil; }

// Clears the state of one instruction. The write-enable latch wel survives, because it spans
// instructions.
void StartPaged(Chip& chip) {
  chip.bits = 0;
  chip.shift = 0;
  chip.bytes = 0;
  chip.instruction = 0;
  chip.address = 0;
  chip.readBit = -1;
  chip.pageBuffer.clear();
  chip.pendingWel = chip.pendingWrdi = false;
}

// The end of a paged instruction (chip select released): what was asked
// takes effect now, a page write starts its write cycle.
void EndPaged(World& w, Chip& chip, double t) {
  if (chip.pendingWel) chip.wel = true;
  if (chip.pendingWrdi) chip.wel = false;
  // Only a page program (instruction 2) writes, and only when the latch is set, the data is not
  // empty and the chip is not busy.
  if (chip.instruction == 2 && chip.wel && !chip.pageBuffer.empty() && !Busy(chip, t)) {
    const uint32_t size = static_cast<uint32_t>(chip.memory.size());
    const uint32_t base = chip.address & ~0xFFu;
    for (size_t i = 0; i < chip.pageBuffer.size(); ++i) {
      // The address wraps within its 256-byte page. For example, 20 bytes at 0x1F0 fill
      // 0x1F0..0x1FF, and the last four land at 0x100..0x103. The result is then taken modulo the
      // memory size.
      const uint32_t at = (base + ((chip.address + i) & 0xFFu)) % size;
      chip.memory[at] = chip.pageBuffer[i];
    }
    chip.wel = false;
    // Starts the write cycle. Busy() reports true until t + write_time, and a busy chip records
    // instruction 0 for anything sent meanwhile.
    chip.busyUntil = t + chip.config.write_time;
    Persist(w, chip);
  }
  StartPaged(chip);
  chip.instruction = 0;
}

void ByteLines(World& w, Chip& chip, bool cs, bool clk, bool di, double t);

// For the byte kind, release acts like chip select falling, so a pending write is committed. The
// paged kind acts only on changes: selecting starts an instruction and releasing ends it.
void SetSelected(World& w, Chip& chip, bool selected, double t) {
  if (chip.config.kind != SimEEPROMKind::Paged) {
    // Released, the chip sees its select line fall; selected, it follows
    // the lines from the next word on.
    if (!selected) ByteLines(w, chip, false, false, false, t);
    chip.selected = selected;
    return;
  }
  if (selected == chip.selected) return;
  chip.selected = selected;
  if (selected) {
    StartPaged(chip);
  } else {
    EndPaged(w, chip, t);
  }
}

// Shifts data-in most significant bit first. After 8 bits the byte is handled by its position:
// instruction, one of three address bytes, or a data byte buffered for a page program. Bytes past
// 256 are dropped.
void PagedRisingClock(Chip& chip, bool di, double t) {
  // Once a read has its three address bytes the chip only talks, so any further data-in bits are
  // ignored.
  if (chip.instruction == 3 && chip.bytes >= 4) return;  // data phase: the chip talks
  chip.shift = (chip.shift << 1) | (di ? 1u : 0u);
  if (++chip.bits < 8) return;
  const uint8_t byte = static_cast<uint8_t>(chip.shift & 0xFF);
  chip.bits = 0;
  chip.shift = 0;
  if (chip.bytes == 0) {
    chip.instruction = Busy(chip, t) ? 0 : byte;  // a busy chip ignores what comes
    // Enable (6) and disable (4) are only noted here. EndPaged applies them when chip select is
    // released, and only if the chip was not busy.
    if (byte == 6) chip.pendingWel = chip.instruction == 6;
    if (byte == 4) chip.pendingWrdi = chip.instruction == 4;
  } else if (chip.bytes <= 3) {
    chip.address = (chip.address << 8) | byte;
  } else if (chip.instruction == 2 && chip.pageBuffer.size() < 256) {
    chip.pageBuffer.push_back(byte);
  }
  ++chip.bytes;
  // The 24-bit address is wrapped into the memory, and the first data bit goes out on the next
  // falling clock edge.
  if (chip.instruction == 3 && chip.bytes == 4) {
    chip.address %= static_cast<uint32_t>(chip.memory.size());
    chip.readBit = 7;  // put out on the next falling edge
  }
}

// Shifts the read byte out most significant bit first, then moves to the next address. The address
// wraps at the end of memory, so a long read runs on around the whole chip.
void PagedFallingClock(Chip& chip) {
  if (chip.instruction != 3 || chip.readBit < 0) return;
  chip.out = ((chip.memory[chip.address] >> chip.readBit) & 1) != 0;
  if (--chip.readBit < 0) {
    chip.readBit = 7;
    chip.address = (chip.address + 1) % static_cast<uint32_t>(chip.memory.size());
  }
}

// Idle waits for a 1 (the start bit). Then come two opcode bits and seven address bits, which
// limits the byte kind to 128 bytes as AddEEPROM_SimWorld requires. A write or erase only arms
// pendingWrite. A busy chip goes straight to Done.
void ByteRisingClock(World& w, Chip& chip, bool di, double t) {
  (void)w;
  const uint32_t bit = di ? 1u : 0u;
  switch (chip.phase) {
    case Chip::Phase::Idle:
      if (bit != 0) {
        chip.phase = Chip::Phase::Opcode;
        chip.bits = 0;
        chip.shift = 0;
      }
      return;
    case Chip::Phase::Opcode:
      chip.shift = (chip.shift << 1) | bit;
      if (++chip.bits == 2) {
        chip.opcode = chip.shift;
        chip.phase = Chip::Phase::Address;
        chip.bits = 0;
        chip.shift = 0;
      }
      return;
    case Chip::Phase::Address:
      chip.shift = (chip.shift << 1) | bit;
      if (++chip.bits < 7) return;
      chip.address = chip.shift & 0x7F;
      chip.bits = 0;
      chip.shift = 0;
      if (Busy(chip, t)) {
        chip.phase = Chip::Phase::Done;
      } else if (chip.opcode == 2) {  // read: a leading 0, then the data
        // A read puts out a dummy 0 on this edge. The data bits, from bit 7, follow on the next
        // rising edges, so this kind shifts out on rising edges where the paged kind uses falling
        // edges.
        chip.phase = Chip::Phase::Reading;
        chip.out = false;
        chip.readBit = 7;
      } else if (chip.opcode == 1) {  // write: the data byte follows
        chip.phase = Chip::Phase::Data;
      } else if (chip.opcode == 0) {
        // Opcode 0 is decided by the top two address bits. For example, address 0x60 gives 0x60 >>
        // 5 = 3 and enables writes, and 0x00 gives 0 and disables them.
        if ((chip.address >> 5) == 3) chip.ewen = true;
        if ((chip.address >> 5) == 0) chip.ewen = false;
        chip.phase = Chip::Phase::Done;
      } else {  // 3: erase one byte
        if (chip.ewen) {
          chip.pendingWrite = true;
          chip.pendingAddress = chip.address;
          chip.pendingValue = 0xFF;
        }
        chip.phase = Chip::Phase::Done;
      }
      return;
    case Chip::Phase::Data:
      chip.shift = (chip.shift << 1) | bit;
      if (++chip.bits == 8) {
        if (chip.ewen) {
          chip.pendingWrite = true;
          chip.pendingAddress = chip.address;
          chip.pendingValue = static_cast<uint8_t>(chip.shift);
        }
        chip.phase = Chip::Phase::Done;
      }
      return;
    case Chip::Phase::Reading:
      chip.out = ((chip.memory[chip.address] >> chip.readBit) & 1) != 0;
      if (--chip.readBit < 0) {
        chip.readBit = 7;
        chip.address = (chip.address + 1) % static_cast<uint32_t>(chip.memory.size());
      }
      return;
    case Chip::Phase::Done:
      return;
  }
}

void ByteLines(World& w, Chip& chip, bool cs, bool clk, bool di, double t) {
  if (!cs) {
    // The commit needs chip select to have been high before, so that a release while it is already
    // low does not write twice. The modulo keeps a 7-bit address inside a smaller memory.
    if (chip.cs && chip.pendingWrite) {  // chip select falls: the write cycle starts
      chip.memory[chip.pendingAddress % chip.memory.size()] = chip.pendingValue;
      chip.busyUntil = t + chip.config.write_time;
      Persist(w, chip);
    }
    chip.pendingWrite = false;
    chip.phase = Chip::Phase::Idle;
  } else if (clk && !chip.clk && chip.cs) {
    ByteRisingClock(w, chip, di, t);
  }
  // The lines are remembered so that the next call can detect edges.
  chip.cs = cs;
  chip.clk = clk;
}

// For the byte kind, chip select is the configured bit ANDed with the latched selection. The paged
// kind clocks only while selected, but it tracks the clock line even while unselected, so
// selecting it in mid-high does not invent an edge.
void ChipLines(World& w, Chip& chip, uint16_t word, double t) {
  const bool clk = Bit(word, chip.config.clk_bit);
  const bool di = Bit(word, chip.config.di_bit);
  if (chip.config.kind == SimEEPROMKind::Byte) {
    ByteLines(w, chip, chip.selected && Bit(word, chip.config.cs_bit), clk, di, t);
    return;
  }
  if (chip.selected) {
    if (clk && !chip.clk) PagedRisingClock(chip, di, t);
    if (!clk && chip.clk) PagedFallingClock(chip);
  }
  chip.clk = clk;
}

// Data-out: driven only while the chip is selected (byte kind: chip select
// high); a line nobody drives reads high through its pull-up.
bool ChipDriven(const Chip& chip) {
  return chip.config.kind == SimEEPROMKind::Byte ? chip.cs : chip.selected;
}

// A line no chip drives reads high. An idle byte-kind chip reports ready (high) or busy (low). The
// paged kind puts data out only during the data phase of a read.
bool ChipOut(const Chip& chip, double t) {
  if (!ChipDriven(chip)) return true;
  if (chip.config.kind == SimEEPROMKind::Byte) {
    // Between instructions a selected chip reports ready (high) or busy (low).
    if (chip.phase == Chip::Phase::Idle) return !Busy(chip, t);
    if (chip.phase == Chip::Phase::Reading) return chip.out;
    return true;
  }
  return chip.instruction == 3 && chip.bytes >= 4 ? chip.out : true;
}

// ---- digital ports ----

void Latch(World& w, int32_t device, int32_t port, uint16_t word, double t) {
  // A word is latched when bit 14 of a port falls (see WriteDigitalLocked_SimWorld). Chips with a
  // select mask are selected or released here.
  const SimBusWord latched{device, port, word, t};
  for (auto& chip : w.chips) {
    const SimEEPROMConfig& c = chip->config;
    if (c.select_mask == 0 || c.device != device) continue;
    // Masked bits equal to select_on select the chip and bits equal to select_off release it. Any
    // other pattern leaves the selection unchanged.
    if ((word & c.select_mask) == c.select_on) SetSelected(w, *chip, true, t);
    else if ((word & c.select_mask) == c.select_off) SetSelected(w, *chip, false, t);
  }
  if (w.capture) w.words.push_back(latched);
  // A copy: a listener may add or remove listeners.
  const auto listeners = w.listeners;
  for (const auto& [id, listener] : listeners) {
    if (listener) listener(latched);
  }
}

}  // namespace

// ---- lock and generation ----

std::recursive_mutex& Mutex_SimWorld() { return TheWorld().mutex; }

// A value that changes means that cached device ids, board states and chip ids from before may no
// longer exist.
uint32_t Generation_SimWorld() {
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  return w.generation;
}

// The pointer is owned by the world and freed when the world is cleared by Attach_SimWorld or
// Detach_SimWorld.
SimBoardState* BoardState_SimWorld(int32_t device) {
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  Device* d = DeviceAt(w, device);
  return d != nullptr ? d->state : nullptr;
}

// ---- the world ----

bool Attach_SimWorld(const std::string& folder) {
  // Each attach starts from an empty world and a new generation, even if the folder later proves
  // unusable. Failure leaves attached false.
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  ClearWorld(w);
  ResetGlobals_SimBrio();
  w.attached = false;
  w.follow = false;
  ++w.generation;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // create_directories reports an error through ec rather than throwing. is_directory catches a
  // path that exists but is not a directory.
  if (ec || !std::filesystem::is_directory(folder, ec)) return false;
  w.folder = folder;
  w.attached = true;
  return true;
}

void SetFollowConfiguration_SimWorld(bool on) {
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  w.follow = on;
}

bool FollowsConfiguration_SimWorld() {
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  return w.follow;
}

// Returns an existing board's id. A missing board is created only while following the
// configuration and attached, and its outputs are then looped back to its inputs. The recursive
// mutex lets it call public functions that take the lock again.
int32_t BoardOnDemand_SimWorld(SimBoardKind kind, int32_t number) {
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  int32_t id = FindBoard_SimWorld(kind, number);
  if (id >= 0 || !w.follow || !w.attached) return id;
  SimBoardConfig config;
  config.kind = kind;
  config.number = number;
  id = AddBoard_SimWorld(config);
  if (id >= 0) LoopBack_SimWorld(id);
  return id;
}

void Detach_SimWorld() {
  {
    World& w = TheWorld();
    std::lock_guard lock(w.mutex);
    ClearWorld(w);
    w.attached = false;
    w.follow = false;
    w.folder.clear();
    ++w.generation;
  }
  // The instruments went with the world: a world attached again builds the
  // ones its configuration names afresh.
  StartLab_SimWorld(-1);
}

bool IsAttached_SimWorld() {
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  return w.attached;
}

std::string Folder_SimWorld() {
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  return w.folder;
}

// The order of precedence is: the program's own home variable plus /sim, then XDG_DATA_HOME plus a
// program subfolder, then HOME/.local/share. "." stands in when HOME is unset. An empty variable
// counts as unset.
std::string DefaultFolder_SimWorld() {
  const char* home = std::getenv("QUORIX_HOME");
  if (home != nullptr && home[0] != 0) return std::string(home) + "/sim";
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] != 0) return std::string(data) + "/quorix/sim";
  const char* user = std::getenv("HOME");
  return std::string(user != nullptr ? user : ".") + "/.local/share/quorix/sim";
}

// Reseeds the devices that already exist, by their index. A device added later is seeded from this
// seed when it is added, so the same seed and the same order of adds give the same noise.
void SetSeed_SimWorld(uint32_t seed) {
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  w.seed = seed;
  for (size_t i = 0; i < w.devices.size(); ++i) w.devices[i]->rng = SeedOf(seed, i);
}

// ---- devices ----

namespace {
// The new id is the device's index, and devices are not removed individually, so the id stays
// valid until the world is cleared.
int32_t AddDeviceLocked(World& w, std::unique_ptr<Device> d) {
  d->rng = SeedOf(w.seed, w.devices.size());
  for (int32_t p = 0; p < PortCount; ++p) d->digOut[p] = 0;
  w.devices.push_back(std::move(d));
  return static_cast<int32_t>(w.devices.size()) - 1;
}

// The gain must be finite and positive, and the offset finite and under 10 V in size. The !(x >=
// 0) style checks elsewhere also turn away NaN.
bool FiniteError(const SimConverterError& e) {
  return std::isfinite(e.gain) && std::isfinite(e.offset) && e.gain > 0.0 && std::fabs(e.offset) < 10.0;
}
}  // namespace

// Rejects everything not attached, racks other than 1 or 2, a negative FIFO size, negative or NaN
// noise, the Unit kind, any bad converter error, a negative number, or a duplicate kind and
// number.
int32_t AddBoard_SimWorld(const SimBoardConfig& config) {
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  if (!w.attached) return -1;
  if (config.racks < 1 || config.racks > 2 || config.fifo_size < 0 || !(config.noise >= 0.0)) return -1;
  if (config.kind == SimBoardKind::Unit) return -1;
  for (int32_t i = 0; i < MaxConverters_SimWorld; ++i) {
    if (!FiniteError(config.dac[i]) || !FiniteError(config.adc[i])) return -1;
  }
  if (config.number < 0) return -1;
  for (const auto& d : w.devices) {
    if (d->board && d->config.kind == config.kind && d->config.number == config.number) return -1;
  }
  auto d = std::make_unique<Device>();
  d->board = true;
  d->config = config;
  const bool racks = config.kind == SimBoardKind::Racks;
  // The rack kind has 4 outputs and 8 inputs per rack, so 2 racks give 8 outputs and 16 inputs.
  // The other board kinds have 4 outputs and 8 inputs.
  d->dacs = racks ? 4 * config.racks : 4;
  d->adcs = racks ? 8 * config.racks : 8;
  d->name = !config.name.empty() ? config.name
            : config.kind == SimBoardKind::Brio2 ? "Brio-2"
            : config.kind == SimBoardKind::Brio3 ? "Brio-3"
                                                 : "Tavi 900";
  const int32_t id = AddDeviceLocked(w, std::move(d));
  // The board state is created only after the id is known, because NewBoardState_SimBrio receives
  // the id.
  w.devices.back()->state = NewBoardState_SimBrio(id, config);
  return id;
}

// A plain unit with the given channel counts and no board state. Unlike boards, units may share a
// name.
int32_t AddDevice_SimWorld(const std::string& name, int32_t dacs, int32_t adcs) {
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  if (!w.attached || dacs < 0 || adcs < 0 || dacs > MaxConverters_SimWorld || adcs > MaxConverters_SimWorld)
    return -1;
  auto d = std::make_unique<Device>();
  d->name = name;
  d->config.kind = SimBoardKind::Unit;
  d->dacs = dacs;
  d->adcs = adcs;
  return AddDeviceLocked(w, std::move(d));
}

int32_t DeviceCount_SimWorld() {
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  return static_cast<int32_t>(w.devices.size());
}

// A linear scan over the boards only, so plain units never match.
int32_t FindBoard_SimWorld(SimBoardKind kind, int32_t number) {
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  for (size_t i = 0; i < w.devices.size(); ++i) {
    const Device& d = *w.devices[i];
    if (d.board && d.config.kind == kind && d.config.number == number) return static_cast<int32_t>(i);
  }
  return -1;
}

SimBoardConfig BoardConfig_SimWorld(int32_t device) {
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  const Device* d = DeviceAt(w, device);
  return d != nullptr ? d->config : SimBoardConfig{};
}

// The data-out bit is 1 on the rack kind and 15 on every other kind.
int32_t EEPROMDataOutBit_SimWorld(int32_t device) {
  return BoardConfig_SimWorld(device).kind == SimBoardKind::Racks ? 1 : 15;
}

void SetDead_SimWorld(int32_t device, bool dead) {
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  if (Device* d = DeviceAt(w, device)) d->config.dead = dead;
}

void SetResponding_SimWorld(int32_t device, bool responding) {
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  if (Device* d = DeviceAt(w, device)) d->config.responding = responding;
}

void SetLinkFailures_SimWorld(int32_t device, int32_t failures) {
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  if (Device* d = DeviceAt(w, device)) d->config.link_failures = failures;
}

// A negative or non-finite value is ignored and the previous noise kept.
void SetNoise_SimWorld(int32_t device, double rmsVolts) {
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  Device* d = DeviceAt(w, device);
  if (d != nullptr && rmsVolts >= 0.0 && std::isfinite(rmsVolts)) d->config.noise = rmsVolts;
}

void SetConverterError_SimWorld(int32_t device, bool output, int32_t channel, SimConverterError error) {
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  Device* d = DeviceAt(w, device);
  if (d == nullptr || channel < 0 || channel >= MaxConverters_SimWorld || !FiniteError(error)) return;
  (output ? d->config.dac : d->config.adc)[channel] = error;
}

SimConverterError ConverterError_SimWorld(int32_t device, bool output, int32_t channel) {
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  const Device* d = DeviceAt(w, device);
  if (d == nullptr || channel < 0 || channel >= MaxConverters_SimWorld) return {};
  return (output ? d->config.dac : d->config.adc)[channel];
}

// ---- converters ----

void WriteDacLocked_SimWorld(int32_t device, int32_t channel, int16_t code, double t) {
  World& w = TheWorld();
  Device* d = DeviceAt(w, device);
  if (d == nullptr || channel < 0 || channel >= d->dacs) return;
  // Cells on this output's net run up to now with the old command, then hold the new one.
  auto drives = [&](const Cell& c) {
    if (c.config.command_net < 0) return false;
    for (const DacRef& r : w.nets[static_cast<size_t>(c.config.command_net)].dacs) {
      if (r.device == device && r.channel == channel) return true;
    }
    return false;
  };
  // Cells on this output's net run up to t with the old command, before the volts change, so the
  // interval before the write is integrated with the command that was really applied.
  for (Cell& c : w.cells) {
    if (drives(c)) AdvanceCell(c, t);
  }
  const SimConverterError& e = d->config.dac[channel];
  // code/IdealUnitsPerVolt is the ideal voltage. The gain scales it and the offset adds to it, so
  // gain 1.01 and offset 0.002 turn an ideal 1 V into 1.012 V.
  d->dacVolts[channel] = e.gain * (code / IdealUnitsPerVolt) + e.offset;
  if (w.dacJournal) w.dacSamples.push_back({device, channel, code, t});
  // Listeners are called with the lock held, from the map itself rather than a copy.
  for (auto& [id, listener] : w.dacListeners) listener(device, channel, d->dacVolts[channel], t);
  for (Cell& c : w.cells) {
    // The command is sampled again from the whole net, including any other outputs on it, and the
    // cell holds this value from t on.
    if (drives(c)) c.command = NetVoltsLocked(w, c.config.command_net, t);
  }
}

// Reads the wired net unless a claim returns a valid net. Noise is added in volts before
// ConvertInput_SimWorld applies the input error, scales to codes and sets clipping bits.
int16_t ReadAdcLocked_SimWorld(int32_t device, int32_t channel, double t, double unitsPerVolt) {
  World& w = TheWorld();
  Device* d = DeviceAt(w, device);
  if (d == nullptr || channel < 0 || channel >= d->adcs) return 0;
  int32_t net = d->adcNet[channel];
  for (const auto& [id, c] : w.claims) {
    if (c.device != device || c.channel != channel) continue;
    const int32_t claimed = c.claim();
    if (claimed >= 0 && claimed < static_cast<int32_t>(w.nets.size())) {
      net = claimed;
      break;
    }
  }
  double volts = net >= 0 ? NetVoltsLocked(w, net, t) : 0.0;
  if (d->config.noise > 0.0) volts += d->config.noise * NextNormal(d->rng);
  return ConvertInput_SimWorld(d->config.adc[channel], volts, unitsPerVolt, d->clipping, channel);
}

// Offers a fast path for inputs whose reading is a plain sum: external plus the listed output
// volts. It returns false whenever the reading needs the full evaluation (noise, a claim, cells or
// sources on the net, or too many outputs). The pointers refer to device storage and last as long
// as the devices do.
bool PlainInputLocked_SimWorld(int32_t device, int32_t channel, SimPlainInput_SimWorld& input) {
  World& w = TheWorld();
  Device* d = DeviceAt(w, device);
  if (d == nullptr || channel < 0 || channel >= d->adcs || d->config.noise > 0.0) return false;
  for (const auto& [id, c] : w.claims)
    if (c.device == device && c.channel == channel) return false;
  input = SimPlainInput_SimWorld{};
  input.error = &d->config.adc[channel];
  input.clipping = &d->clipping;
  input.channel = channel;
  const int32_t net = d->adcNet[channel];
  if (net < 0) return true;
  if (net >= static_cast<int32_t>(w.nets.size())) return true;  // reads 0 V, as NetVoltsLocked gives
  const Net& n = w.nets[static_cast<size_t>(net)];
  if (!n.cells.empty() || !n.sources.empty()) return false;
  input.external = n.external;
  for (const DacRef& r : n.dacs) {
    Device* source = DeviceAt(w, r.device);
    if (source == nullptr) continue;
    if (input.dacCount == MaxConverters_SimWorld) return false;
    input.dacs[input.dacCount++] = &source->dacVolts[r.channel];
  }
  return true;
}

// Returns false when a write must have side effects: the DA journal is on, a DA listener exists,
// or the output commands a cell that must be advanced first. Otherwise the caller may write volts
// directly through the returned pointers.
bool PlainOutputLocked_SimWorld(int32_t device, int32_t channel, SimPlainOutput_SimWorld& output) {
  World& w = TheWorld();
  Device* d = DeviceAt(w, device);
  if (d == nullptr || channel < 0 || channel >= d->dacs || w.dacJournal || !w.dacListeners.empty()) return false;
  for (const Cell& c : w.cells) {
    if (c.config.command_net < 0) continue;
    for (const DacRef& r : w.nets[static_cast<size_t>(c.config.command_net)].dacs)
      if (r.device == device && r.channel == channel) return false;
  }
  output.error = &d->config.dac[channel];
  output.volts = &d->dacVolts[channel];
  return true;
}

// Returns the sticky flags together with the held flags and clears only the sticky ones. A chip
// with clip_input reports its data-out as that clipping bit while bit 15 of its out port is set.
// For example, clip_input 3 sets 0x8.
uint32_t TakeClippingLocked_SimWorld(int32_t device) {
  World& w = TheWorld();
  Device* d = DeviceAt(w, device);
  if (d == nullptr) return 0;
  uint32_t bits = d->clipping | d->heldClipping;
  d->clipping = 0;
  for (const auto& chip : w.chips) {
    const SimEEPROMConfig& c = chip->config;
    if (c.device != device || c.clip_input < 0 || c.clip_input >= 32) continue;
    const uint16_t lines = d->digOut[PortOf(*d, c.out_port)];
    if ((lines & 0x8000) != 0 && ChipDriven(*chip) && ChipOut(*chip, Now_SysClock())) bits |= 1u << c.clip_input;
  }
  return bits;
}

// The order of steps is: store the word, capture it, record rell5, call the port listeners, let
// the chips see their lines, and finally latch when bit 14 falls. A chip therefore sees its clock
// and data before the latch on the same word can change its selection.
void WriteDigitalLocked_SimWorld(int32_t device, int32_t port, uint16_t word, double t) {
  World& w = TheWorld();
  Device* d = DeviceAt(w, device);
  if (d == nullptr || !ValidPort(port)) return;
  port = PortOf(*d, port);
  const uint16_t old = d->digOut[port];
  d->digOut[port] = word;
  if (w.capture) {
    // In the common case the same run on the same port keeps appending to the last entry.
    // Otherwise the search walks back for an open run of this device, port and run number.
    if (w.runs.empty() || w.runs.back().device != device || w.runs.back().port != port ||
        w.runs.back().run != d->run) {
      // Samples of a run on one port are kept together, even when another
      // port's samples come between.
      auto it = std::find_if(w.runs.rbegin(), w.runs.rend(), [&](const SimPortRun& r) {
        return r.device == device && r.port == port && r.run == d->run;
      });
      if (it == w.runs.rend()) {
        w.runs.push_back(SimPortRun{device, port, d->run, {}});
        w.runs.back().samples.push_back(word);
      } else {
        it->samples.push_back(word);
      }
    } else {
      w.runs.back().samples.push_back(word);
    }
  }
  // Keeps the last word on port 8 that has both bit 6 and bit 7 set.
  if (d->rell5 && port == 8 && (word & 0x00C0) == 0x00C0) d->rell5Last = word;
  for (auto& [id, listener] : w.portListeners) listener(device, port, word, t);
  for (auto& chip : w.chips) {
    // Chips are matched by folded port, so a chip configured on port 12 of a board without word 12
    // follows word 8.
    if (chip->config.device == device && PortOf(*d, chip->config.out_port) == port) ChipLines(w, *chip, word, t);
  }
  if ((old & 0x4000) != 0 && (word & 0x4000) == 0) Latch(w, device, port, word, t);
}

// Builds the input word from the masked input bits, then ORs in the digital sources. Each chip
// data-out bit is then forced high and pulled low by any chip that drives 0, a wired-AND through
// the pull-up.
uint16_t ReadDigitalLocked_SimWorld(int32_t device, int32_t port, double t) {
  World& w = TheWorld();
  Device* d = DeviceAt(w, device);
  if (d == nullptr || !ValidPort(port)) return 0;
  port = PortOf(*d, port);
  uint16_t word = d->digInBits[port] & d->digInMask[port];
  for (const auto& [id, source] : w.digitalSources)
    if (source.device == device && PortOf(*d, source.port) == port) word = static_cast<uint16_t>(word | source.bits(t));
  // Chips share their data line through its pull-up: it reads high unless a
  // chip that drives it pulls it low, so a chip not selected leaves alone
  // what another one says.
  uint16_t pulledLow = 0;
  for (const auto& chip : w.chips) {
    const SimEEPROMConfig& c = chip->config;
    // Chips that report through a clipping input are left out here, and their data-out appears
    // only in TakeClippingLocked_SimWorld.
    if (c.device != device || c.clip_input >= 0 || PortOf(*d, c.in_port) != port) continue;
    if (c.do_bit < 0 || c.do_bit > 15) continue;
    const uint16_t bit = static_cast<uint16_t>(1u << c.do_bit);
    word = static_cast<uint16_t>(word | bit);
    if (!ChipOut(*chip, t)) pulledLow = static_cast<uint16_t>(pulledLow | bit);
  }
  word = static_cast<uint16_t>(word & ~pulledLow);
  // With rell5, bit 14 of input port 16 mirrors bit 15 of output word 8.
  if (d->rell5 && port == 16) {
    word = static_cast<uint16_t>((d->digOut[8] & 0x8000) != 0 ? (word | 0x4000) : (word & ~0x4000));
  }
  return word;
}

void WriteDac_SimWorld(int32_t device, int32_t channel, int16_t code, double t) {
  // The public wrappers take the recursive lock, so a listener or callback that already holds it
  // may still call them.
  std::lock_guard lock(Mutex_SimWorld());
  WriteDacLocked_SimWorld(device, channel, code, t);
}

int16_t ReadAdc_SimWorld(int32_t device, int32_t channel, double t, double unitsPerVolt) {
  std::lock_guard lock(Mutex_SimWorld());
  return ReadAdcLocked_SimWorld(device, channel, t, unitsPerVolt);
}

double DacVolts_SimWorld(int32_t device, int32_t channel) {
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  const Device* d = DeviceAt(w, device);
  return d != nullptr && channel >= 0 && channel < d->dacs ? d->dacVolts[channel] : 0.0;
}

void HoldClipping_SimWorld(int32_t device, int32_t input, bool held) {
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  Device* d = DeviceAt(w, device);
  if (d == nullptr || input < 0 || input >= 32) return;
  // Held flags are reported by every take until they are released. RaiseClipping_SimWorld's flags
  // are reported once.
  if (held)
    d->heldClipping |= 1u << input;
  else
    d->heldClipping &= ~(1u << input);
}

void RaiseClipping_SimWorld(int32_t device, int32_t input) {
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  Device* d = DeviceAt(w, device);
  if (d != nullptr && input >= 0 && input < 32) d->clipping |= 1u << input;
}

uint32_t TakeClipping_SimWorld(int32_t device) {
  std::lock_guard lock(Mutex_SimWorld());
  return TakeClippingLocked_SimWorld(device);
}

void WriteDigital_SimWorld(int32_t device, int32_t port, uint16_t word, double t) {
  std::lock_guard lock(Mutex_SimWorld());
  WriteDigitalLocked_SimWorld(device, port, word, t);
}

uint16_t DigitalOut_SimWorld(int32_t device, int32_t port) {
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  const Device* d = DeviceAt(w, device);
  return d != nullptr && ValidPort(port) ? d->digOut[PortOf(*d, port)] : 0;
}

uint16_t ReadDigital_SimWorld(int32_t device, int32_t port, double t) {
  std::lock_guard lock(Mutex_SimWorld());
  return ReadDigitalLocked_SimWorld(device, port, t);
}

void SetDigitalInput_SimWorld(int32_t device, int32_t port, uint16_t mask, uint16_t bits) {
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  Device* d = DeviceAt(w, device);
  if (d == nullptr || !ValidPort(port)) return;
  port = PortOf(*d, port);
  // The mask only grows, and bits outside this call's mask keep their value. For example, mask
  // 0x0F with bits 0x05, followed by mask 0xF0 with bits 0x30, gives mask 0xFF and bits 0x35.
  d->digInMask[port] |= mask;
  d->digInBits[port] = static_cast<uint16_t>((d->digInBits[port] & ~mask) | (bits & mask));
}

int32_t AddDigitalSource_SimWorld(int32_t device, int32_t port, SimDigitalSource source) {
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  // Rejected when not attached, with an empty callable, for an unknown device or for a port out of
  // range.
  if (!w.attached || !source || DeviceAt(w, device) == nullptr || !ValidPort(port)) return -1;
  const int32_t id = w.nextDigitalSource++;
  w.digitalSources[id] = DigitalSource{device, port, std::move(source)};
  return id;
}

void RemoveDigitalSource_SimWorld(int32_t id) {
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  w.digitalSources.erase(id);
}

// Readings less than 1 ms after the last fresh reading count as the same reading: they return what
// that reading reported ORed with now, and add now into since. A later reading reports since||now
// and restarts. For example, true at 0, false at 0.5 ms, false at 2 ms and false at 4 ms return
// true, true, true, false. A time before readAt counts as fresh.
bool SimStatusLatch::Read(bool now, double t) {
  constexpr double SameReading = 1e-3;
  if (t >= readAt && t - readAt < SameReading) {
    since = since || now;
    return reported || now;
  }
  reported = since || now;
  since = now;
  readAt = t;
  return reported;
}

// ---- nets ----

int32_t Net_SimWorld(const std::string& name) {
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  if (!w.attached) return -1;
  // Finds a net by name, or creates it. Nets are only removed by clearing the world, so an index
  // stays valid until then.
  for (size_t i = 0; i < w.nets.size(); ++i) {
    if (w.nets[i].name == name) return static_cast<int32_t>(i);
  }
  w.nets.push_back(Net{name, {}, 0.0, {}, {}});
  return static_cast<int32_t>(w.nets.size()) - 1;
}

void ConnectOutput_SimWorld(int32_t device, int32_t channel, int32_t net) {
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  Device* d = DeviceAt(w, device);
  if (d == nullptr || channel < 0 || channel >= d->dacs || net < 0 || net >= static_cast<int32_t>(w.nets.size()))
    return;
  // An output sits on at most one net, so it is detached from every net before it joins the new
  // one.
  for (Net& n : w.nets) {
    std::erase_if(n.dacs, [&](const DacRef& r) { return r.device == device && r.channel == channel; });
  }
  w.nets[static_cast<size_t>(net)].dacs.push_back(DacRef{device, channel});
}

void ConnectInput_SimWorld(int32_t device, int32_t channel, int32_t net) {
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  Device* d = DeviceAt(w, device);
  // A net of -1 disconnects the input, which then reads 0 V.
  if (d == nullptr || channel < 0 || channel >= d->adcs || net < -1 || net >= static_cast<int32_t>(w.nets.size()))
    return;
  d->adcNet[channel] = net;
}

int32_t JoinInput_SimWorld(int32_t device, int32_t channel, SimInputClaim claim) {
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  Device* d = DeviceAt(w, device);
  // Claims do not check that the world is attached, but they need an existing device, and devices
  // exist only while attached.
  if (d == nullptr || channel < 0 || channel >= d->adcs || !claim) return -1;
  const int32_t id = w.nextClaim++;
  w.claims[id] = Claim{device, channel, std::move(claim)};
  return id;
}

void LeaveInput_SimWorld(int32_t id) {
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  w.claims.erase(id);
}

void Wire_SimWorld(int32_t fromDevice, int32_t output, int32_t toDevice, int32_t input) {
  std::lock_guard lock(Mutex_SimWorld());
  // The net is named after the output, so wiring the same output again reuses its net and several
  // inputs share it. For example, Wire_SimWorld(0, 2, 1, 5) uses the net "wire 0.2".
  const int32_t net = Net_SimWorld("wire " + std::to_string(fromDevice) + "." + std::to_string(output));
  ConnectOutput_SimWorld(fromDevice, output, net);
  ConnectInput_SimWorld(toDevice, input, net);
}

void LoopBack_SimWorld(int32_t device) {
  std::lock_guard lock(Mutex_SimWorld());
  const Device* d = DeviceAt(TheWorld(), device);
  if (d == nullptr) return;
  // Output i is wired to input i for every channel that exists on both sides.
  const int32_t n = std::min(d->dacs, d->adcs);
  for (int32_t i = 0; i < n; ++i) Wire_SimWorld(device, i, device, i);
}

void DriveNet_SimWorld(int32_t net, double volts) {
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  // A non-finite value is ignored and the previous external voltage kept.
  if (net >= 0 && net < static_cast<int32_t>(w.nets.size()) && std::isfinite(volts))
    w.nets[static_cast<size_t>(net)].external = volts;
}

int32_t AddNetSource_SimWorld(int32_t net, SimNetSource source) {
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  // The id is stored both in the map and in the net's list. RemoveNetSource_SimWorld takes it out
  // of both.
  if (!w.attached || !source || net < 0 || net >= static_cast<int32_t>(w.nets.size())) return -1;
  const int32_t id = w.nextSource++;
  w.sources[id] = Source{net, std::move(source)};
  w.nets[static_cast<size_t>(net)].sources.push_back(id);
  return id;
}

void RemoveNetSource_SimWorld(int32_t id) {
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  const auto it = w.sources.find(id);
  if (it == w.sources.end()) return;
  // Removal during the source's own evaluation is allowed, because NetVoltsLocked looks the entry
  // up again after the call.
  std::erase(w.nets[static_cast<size_t>(it->second.net)].sources, id);
  w.sources.erase(it);
}

double NetVolts_SimWorld(int32_t net, double t) {
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  return NetVoltsLocked(w, net, t);
}

// ---- bus ----

int32_t AddBusListener_SimWorld(SimBusListener listener) {
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  const int32_t id = w.nextListener++;
  w.listeners[id] = std::move(listener);
  return id;
}

int32_t AddPortListener_SimWorld(SimPortListener listener) {
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  const int32_t id = w.nextPortListener++;
  w.portListeners[id] = std::move(listener);
  return id;
}

int32_t AddDacListener_SimWorld(SimDacListener listener) {
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  const int32_t id = w.nextDacListener++;
  w.dacListeners[id] = std::move(listener);
  return id;
}

void RemoveDacListener_SimWorld(int32_t id) {
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  w.dacListeners.erase(id);
}

void RemovePortListener_SimWorld(int32_t id) {
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  w.portListeners.erase(id);
}

void RemoveBusListener_SimWorld(int32_t id) {
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  w.listeners.erase(id);
}

// Starting a capture discards what an earlier capture recorded. Words come only from Latch and
// runs only from digital writes.
void StartCapture_SimWorld() {
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  w.words.clear();
  w.runs.clear();
  w.capture = true;
}

// Journal entries hold the raw codes in output order, across all devices, until the next start.
void StartDacJournal_SimWorld() {
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  w.dacSamples.clear();
  w.dacJournal = true;
}

void StopDacJournal_SimWorld() {
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  w.dacJournal = false;
}

std::vector<SimDacSample> DacJournal_SimWorld() {
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  return w.dacSamples;
}

// Returns one channel's codes, in the order they were written.
std::vector<int16_t> DacJournal_SimWorld(int32_t device, int32_t channel) {
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  std::vector<int16_t> codes;
  for (const SimDacSample& s : w.dacSamples)
    if (s.device == device && s.channel == channel) codes.push_back(s.code);
  return codes;
}

void StopCapture_SimWorld() {
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  w.capture = false;
}

std::vector<SimBusWord> CapturedWords_SimWorld() {
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  return w.words;
}

std::vector<SimPortRun> CapturedRuns_SimWorld() {
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  return w.runs;
}

void BeginRun_SimWorld(int32_t device) {
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  if (Device* d = DeviceAt(w, device)) ++d->run;
}

// ---- EEPROM chips ----

int32_t AddEEPROM_SimWorld(const SimEEPROMConfig& config) {
  // The size limits follow the address widths: 128 bytes for the byte kind's 7 bits and 16 MiB for
  // the paged kind's 24 bits. The file must be a plain name inside the folder, and the write time
  // must lie in 0..1 s; the negated comparison also turns away NaN.
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  if (!w.attached || DeviceAt(w, config.device) == nullptr) return -1;
  const bool byteKind = config.kind == SimEEPROMKind::Byte;
  if (!ValidPort(config.out_port) || !ValidPort(config.in_port)) return -1;
  if (config.size < 1 || config.size > (byteKind ? 128 : (1 << 24))) return -1;
  if (config.di_bit < 0 || config.di_bit > 15 || config.clk_bit < 0 || config.clk_bit > 15 ||
      (byteKind && (config.cs_bit < 0 || config.cs_bit > 15)) || config.do_bit < 0 || config.do_bit > 15)
    return -1;
  if (config.file.find('/') != std::string::npos || config.file == "." || config.file == "..") return -1;
  if (!(config.write_time >= 0.0) || config.write_time > 1.0) return -1;
  auto chip = std::make_unique<Chip>();
  chip->config = config;
  // A new chip starts erased to 0xFF. An image read over it fills only as many bytes as the file
  // has, so a short file leaves the rest 0xFF and a long one is cut to size.
  chip->memory.assign(static_cast<size_t>(config.size), 0xFF);
  const std::string path = ImagePath(w, *chip);
  if (!path.empty()) {
    std::ifstream in(path, std::ios::binary);
    if (in) {
      in.read(reinterpret_cast<char*>(chip->memory.data()), static_cast<std::streamsize>(chip->memory.size()));
    }
  }
  chip->selected = byteKind ? config.selected : false;
  // A paged chip configured as selected goes through SetSelected at time 0, so its instruction
  // state starts fresh.
  if (!byteKind && config.selected) SetSelected(w, *chip, true, 0.0);
  w.chips.push_back(std::move(chip));
  return static_cast<int32_t>(w.chips.size()) - 1;
}

namespace {
Chip* ChipAt(World& w, int32_t chip) {
  if (chip < 0 || chip >= static_cast<int32_t>(w.chips.size())) return nullptr;
  return w.chips[static_cast<size_t>(chip)].get();
}
}  // namespace

void SelectEEPROM_SimWorld(int32_t chip, bool selected) {
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  // Selection from outside uses the system clock time, which is the time a release commits a
  // pending write at.
  if (Chip* c = ChipAt(w, chip)) SetSelected(w, *c, selected, Now_SysClock());
}

std::vector<uint8_t> EEPROMContents_SimWorld(int32_t chip) {
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  const Chip* c = ChipAt(w, chip);
  return c != nullptr ? c->memory : std::vector<uint8_t>{};
}

void SetEEPROMContents_SimWorld(int32_t chip, const std::vector<uint8_t>& bytes) {
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  Chip* c = ChipAt(w, chip);
  if (c == nullptr) return;
  // Bytes past the end of the given data stay erased (0xFF). Bytes beyond the chip's size are
  // dropped, and the result is persisted at once.
  std::fill(c->memory.begin(), c->memory.end(), 0xFF);
  std::copy_n(bytes.begin(), std::min(bytes.size(), c->memory.size()), c->memory.begin());
  Persist(w, *c);
}

void SetEEPROMStuckBusy_SimWorld(int32_t chip, bool stuck) {
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  // While stuck, Busy() is true whatever busyUntil says.
  if (Chip* c = ChipAt(w, chip)) c->stuckBusy = stuck;
}

// ---- Rell5 ----

void AddRell5_SimWorld(int32_t device) {
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  if (Device* d = DeviceAt(w, device)) d->rell5 = true;
}

uint16_t Rell5LastWord_SimWorld(int32_t device) {
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  const Device* d = DeviceAt(w, device);
  return d != nullptr ? d->rell5Last : 0;
}

// ---- cells ----

int32_t AddCell_SimWorld(const SimCellConfig& config) {
  // Both nets must exist and be different, rs and cm must be positive and rm non-negative, where 0
  // means no membrane path. gain, rs, cm and rm must all be finite.
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  const int32_t nets = static_cast<int32_t>(w.nets.size());
  if (!w.attached || config.command_net < 0 || config.command_net >= nets || config.monitor_net < 0 ||
      config.monitor_net >= nets || config.command_net == config.monitor_net)
    return -1;
  if (!(config.rs > 0.0) || !(config.cm > 0.0) || !(config.rm >= 0.0) || !std::isfinite(config.gain) ||
      !std::isfinite(config.rs) || !std::isfinite(config.cm) || !std::isfinite(config.rm))
    return -1;
  // Only the configuration is given. The integration state starts at zero and is latched on the
  // first AdvanceCell.
  w.cells.push_back(Cell{config});
  const int32_t id = static_cast<int32_t>(w.cells.size()) - 1;
  // The cell is listed only on its monitor net. The command net is read through command_net and
  // not listed.
  w.nets[static_cast<size_t>(config.monitor_net)].cells.push_back(id);
  return id;
}

void SetCellModel_SimWorld(int32_t id, int32_t model) {
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  if (id < 0 || id >= static_cast<int32_t>(w.cells.size())) return;
  // Models outside the range from CellModel_SimWorld to OpenModel_SimWorld are ignored.
  if (model < CellModel_SimWorld || model > OpenModel_SimWorld) return;
  w.cells[static_cast<size_t>(id)].config.model = model;
}

// The frequency response of the sampled monitor and command filters alone, without the cell's own
// RC part. Each stage is H = (1-a)z⁻¹/(1-a·z⁻¹) with a = exp(-T/tau). For example, tau = T gives a
// ≈ 0.368, and as f approaches 0 the attenuation approaches 1 and the phase 0.
bool CellMonitorTruth_SimWorld(int32_t id, double frequency, double sampleInterval, double& attenuation,
                               double& phaseDegrees) {
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  if (id < 0 || id >= static_cast<int32_t>(w.cells.size()) || !(sampleInterval > 0.0)) return false;
  const SimCellConfig& c = w.cells[static_cast<size_t>(id)].config;
  const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * frequency * sampleInterval);
  std::complex<double> h = 1.0;
  // Both first-order stages, sampled: y[k] = a y[k-1] + (1 - a) x[k-1].
  for (const double tau : {c.monitor_tau, c.command_tau})
    if (tau > 0.0) {
      const double a = std::exp(-sampleInterval / tau);
      h *= (1.0 - a) * z1 / (1.0 - a * z1);
    }
  attenuation = std::abs(h);
  phaseDegrees = std::arg(h) * 180.0 / M_PI;
  return true;
}

void RemoveCell_SimWorld(int32_t id) {
  World& w = TheWorld();
  std::lock_guard lock(w.mutex);
  // The cell is only detached from its monitor net, so reads skip it. Its entry stays in the
  // vector, so the ids of the other cells keep their index.
  for (Net& n : w.nets) std::erase(n.cells, id);
}
