// World files: a plain text description of the boards, EEPROM chips, cells
// and hidden errors of a simulated world, read with every value checked
// before anything is built.
//
//   # a comment
//   [board]
//   kind = brio3            brio2 | brio3 | racks
//   number = 0
//   fifo = 262144           samples, 0 = the kind's
//   racks = 2               racks only
//   serial1 = 55050241      rack serial numbers
//   serial2 = 55050242
//   link_failures = 3       racks: initialisations failing on the optical link, -1 always
//   dead = no               opens, but never converts
//   responding = yes        no: opening it answers "not responding"
//   noise = 0.0002          rms volts on every input
//   driver_major = 19       driver version
//   driver_minor = 1
//   loopback = yes          output i wired to input i
//   rell5 = no              the Rell5 box on the board's digital ports
//   dac0.gain = 1.002       hidden errors per converter (dac0..dac15, adc0..adc15)
//   adc3.offset = -0.004
//   [eeprom]
//   kind = paged            paged | byte
//   board = 1               the board section it sits on (1 = the first)
//   file = kova.eep         image in the world's folder
//   size = 65536
//   out_port = 9  in_port = 17  di_bit = 8  clk_bit = 9  cs_bit = 10  do_bit = 15
//   clip_input = -1         >= 0: data-out through that input's clipping flag
//   selected = no
//   select_mask = 0xF000  select_on = 0xA000  select_off = 0xB000
//   [cell]
//   board = 1  command = 1  monitor = 1     output and input of that board
//   rs = 10e6  cm = 22e-12  rm = 500e6  gain = 1e9
//   model = cell | resistor | open   what sits at the cell's place (resistor: 10 MOhm)
//   cm_step = 100e-15  cm_step_period = 0.2   a step of cm in each period's second half
//   monitor_gain_error = 1.0  monitor_tau = 0   the monitor chain's hidden errors
//   command_tau = 0         s, the output filter between the command and the cell (0: none)
//   [kova6]                 a Kova 6 amplifier on a board's amplifier port
//   board = 1  latch = 0    the board section it hangs on, its latch bit (0..3)
//   tavi44 = 1              or the Tavi 4+4 section on whose first unit's amplifier port it hangs
//   letter = Q  serial = 123456   the identity written into an erased EEPROM
//   file = kova6.eep        its EEPROM image in the world's folder
//   pipette_r = 5e6  pipette_offset = 0.0031  pipette_c = 4e-12  pipette_tau = 2e-6
//   cell_cm = 22e-12  cell_rm = 500e6      a cell behind the pipette (cell_cm 0: in the bath)
//   mux_gain = 1.0  range0_gain = 5e6  range1_gain = 5e8  range2_gain = 5e10   hidden errors
//   select_sense = yes  stuck_clipping = no
//   probe = pipette | shielded | model   what sits at the probe input (model: the MK6 at 10 MOhm)
//   probe_follows = no      yes: the bench shields the probe or connects the model circuit when
//                           a question asking for it is answered (a person calibrating at a window)
//   ref_gain_trim = yes  trim_zero0 = 2321.4  trim_zero1 = 1875.6   a 'Y' board's reference gain trim
//   mux_amp_gain = 1.0  mux_offset = 0  stim_gain = 0.1  stim_offset = 0 ...   the truths its calibration
//                           measures: every real field of SimKova6Config by its name, the switch
//                           weights as cfast1_switch0..2, cfast2_switch0..3, cslow_switch0..4 and
//                           gseries_factor0..7, the probe offsets as probe_offset0..2; the filters
//                           f1_corner0..3, f2_k0..1, f2_old = no, f2_zero0..1; inj_cap0..1; the HF
//                           step errors hf_main_tau1, hf_dac_zero1, hf_err_amp1_1, hf_err_tau2_2,
//                           hf_gain2 ...; the current-clamp nulls cc_zero0..3; current_noise (A rms);
//                           an older board's current clamp old_cc = no, old_cc_null, old_cc_rate
//   vmon_adc = 5  da0 = 0   the voltage-monitor input (-1: none), the output of the DA-0 cable
//   stim_dac = 3  imon_adc = 6  its stimulus output and current-monitor input (a Zento 58's
//                           board: 2 and 4, beside a [zento50] with letter C)
//   [zento50]               a Zento 50 potentiostat on a board's amplifier port
//   board = 1 | tavi44 = 1  the board section, or the Tavi 4+4 section whose first unit it hangs on
//   boards = 2              1 board (Zento 51, 58) or 2 (Zento 52)
//   letter = B  serial = 500123   the identity written into erased EEPROMs
//   booster = 0             0 none, 1 the 20 A, 2 the 50 A booster
//   manual_standby = no  overload1 = no  overload2 = no   status bits
//   errors = typical        typical | ideal; then b1.mux_gain, b1.mux_offset, b1.init_offset,
//   b2.stim_offset ...      b1.subtr_offset, b1.stim_offset override (b1, b2 the boards)
//   file1 = zn51.eep  file2 = zn52.eep   EEPROM images in the world's folder
//   factory_scale = yes  big_endian = no the factory's scale in erased EEPROMs (no: an empty
//                           scale record beside the identity), its byte order
//   cell1.rs = 100  cell1.cdl = 20e-6  cell1.rct = 1e4  cell1.eoc = 0.1   an electrochemical
//                           cell on a board (cell1, cell2; any of its keys puts it there)
//   [echem]                 an electrochemical cell, numbered by its order among [echem] sections
//   rs = 100  cdl = 20e-6  rct = 1e4  eoc = 0.1
//   n = 1  e0 = 0.2  k0 = 1  alpha = 0.5   a redox couple in place of rct (n = 0: none),
//   d_o = 1e-5  d_r = 1e-5  c_o = 0  c_r = 1   cm^2/s and mM of its oxidised and reduced forms,
//   area = 0.07  temperature = 25           cm^2 and degrees Celsius
//   drift_rate = 1e-4  drift_tau = 30       the open-circuit drift, V/s levelling off in s
//   [zento70]               a Zento 70 potentiostat on a board's (or a Tavi 4+4 unit's) amplifier port
//   board = 1 | tavi44 = 1  the board section, or the Tavi 4+4 section whose first unit it hangs on
//   letter = N  serial = 123456   edition and identity, written into an erased EEPROM
//   eeprom = large          large | small | none;  file = zn7.eep  its image in the world's folder
//   factory_scale = yes     the factory's scale in an erased large EEPROM
//   booster = 0  preamp = no  manual_standby = no  overload_disk = no  overload_ring = no
//   mux_gain = 1.0  ring_mux_gain = 1.0  command_offset = 0.002  ring_command_offset = 0.002
//   current_gain3 = 1.002  current_offset3 = 0.004  voltage_offset3 = -0.002   hidden errors per
//   ring.current_offset3 = 0.001 ...                range 0..11 (ring. for the ring amplifier)
//   disk_cell = 1  ring_cell = 2   the [echem] cells on its electrodes
//   ring_preamp = no  cable = no    the ring's pre-amplifier, the calibration cable
//   noise = 0.0                     rms volts on the monitors
//   never_nulled = 19  dead_path = 7  eeprom_write_fails = no   faults: a trim (register
//                                   address) that never nulls, a dead gain path, a stuck EEPROM
//   [tavi44]                a Tavi 4+4 device, its volumes in the world's folder
//   number = 1              device number (its serial numbers follow from it)
//   units = 2
//   noise = 0.0001
//   lag_frames = 1          the second unit's inputs behind the first's
//   loopback = yes          analog outputs 1-4 wired to inputs 1-4 of each unit
//   input1.gain = 1.002     hidden errors (input1..input9, output1..output5);
//   output2.offset = 0.003  the factory calibration in the record corrects the defaults only
//   [zento80]               a Zento 80 on a pseudo-terminal, linked into the serial layer's link
//                           folder (the world's folder "serial" when none is set)
//   name = Zento80          the port's name
//   serial = 123456E        seven characters; the seventh names the model (A-D a Zento 91,
//                           99, 81 or 89, any other the Zento 80)
//   booster = 0  overload = no
//   board = 1               the board section whose converters carry its signals (0: none)
//   stim_dac = 0  voltage_adc = 0  current_adc = 1
//   cell = 1                the [echem] cell on its electrodes (0: a resistor of cell_r ohm)
//   cell_r = 1000
//   e_gain = 1.0  e_offset = 0.0  i_gain = 1.0  i_offset = 0.0   hidden monitor errors
//   fault = none            none | silence | x | order | split
//   [light]                 the light source of a fluorescence set-up (one per world)
//   kind = monochromator    monochromator | changer | wheel | linear
//   board = 1  dac = 1  port = 8   the board section, its control DAC, its digital output port
//   grating_offset = 1.80  grating_slope = 0.0730  degree = 30   the grating's hidden constants
//   linear_offset = 450  linear_slope = -0.0214   a linear source: nm at 0 V, volts per nm
//   settling = 0.0003       s, first-order settling of a grating or linear source
//   filters = 340, 380, 360 nm behind filter positions 0.. (16 at most)
//   switch_time = 0.002     s a filter move takes (a wheel: x (1 + speed))
//   shutter = none          none | controller (words 170 open, 172 close) | line7
//   lines = 380, 505  line_heights = 5, 5  line_width = 1.0   the lamp's lines (nm)
//   [fluorcell]             a cell loaded with a ratio dye, read by the emission inputs
//   board = 1  emit1 = 1  emit2 = -1   the board section and its inputs (-1: none)
//   dark = 0.05  gain = 1.0  gain2 = 0.5   V without light, V per unit of light
//   w1 = 340  w2 = 380  rmin = 0.3  rmax = 6  kd_sf = 1.2e-6  sf = 4   the dye's hidden constants
//   regions = 2  brightness = 1, 0.8   regions (1..6) and their light
//   ca1 = 0:100e-9, 0.5:1e-6, 1:200e-9   calcium (M) of region 1 over time (s from the load); ca2 .. ca6
//   reference = no  reference_band = 0   a reference in place of the cell (the lamp reaches the
//                           detector), with a band-pass of +-5 nm around reference_band (0: none)
//   [camera]                a camera beside the set-up: a frame per rising edge of its trigger
//   board = 1  dac = 0      the board section and its trigger DAC (-1: none)
//   port = -1  line = 0     or a line of a digital output port (-1: none)
//   threshold = 2.5         V on the trigger DAC
//   file = frames.txt       the frame file in the world's folder
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <fstream>
#include <sstream>
#include <vector>

#include "Common/Tavi44/Driver/Tavi44DeviceManager.h"
#include "platform/sim/SimEchemCell.h"
#include "platform/sim/SimZento70.h"
#include "platform/sim/SimKova6.h"
#include "platform/sim/SimCamera.h"
#include "platform/sim/SimLight.h"
#include "platform/sim/SimZento5x.h"
#include "platform/sim/SimTavi44.h"
#include "platform/sim/SimWorld.h"
#include "platform/sim/SimWorldInternal.h"
#include "platform/sim/SimZento80.h"
#include "platform/sys/SysFiles.h"
#include "platform/sys/SysSerial.h"

#include <sys/stat.h>

namespace {

constexpr std::streamsize MaxFileBytes = 65536;
constexpr size_t MaxLineLength = 256;
constexpr size_t MaxSections = 64;

struct Entry {
  std::string key;
  std::string value;
  int32_t line;
};

struct Section {
  std::string name;
  int32_t line;
  std::vector<Entry> entries;
};

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return {};
  const size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

class Reader {
 public:
  explicit Reader(std::string path) : path_(std::move(path)) {}

  bool Fail(int32_t line, const std::string& what) {
    if (message_.empty()) message_ = "World file \"" + path_ + "\", line " + std::to_string(line) + ": " + what;
    return false;
  }
  const std::string& Message() const { return message_; }

  bool Int(const Entry& e, int64_t low, int64_t high, int64_t& out) {
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(e.value.c_str(), &end, 0);
    if (e.value.empty() || errno != 0 || *end != 0 || v < low || v > high)
      return Fail(e.line, "\"" + e.key + "\" needs a whole number from " + std::to_string(low) + " to " +
                              std::to_string(high) + ".");
    out = v;
    return true;
  }
  bool Real(const Entry& e, double low, double high, double& out) {
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(e.value.c_str(), &end);
    if (e.value.empty() || errno != 0 || *end != 0 || !std::isfinite(v) || v < low || v > high) {
      std::ostringstream range;
      range << low << " to " << high;
      return Fail(e.line, "\"" + e.key + "\" needs a number from " + range.str() + ".");
    }
    out = v;
    return true;
  }
  bool Bool(const Entry& e, bool& out) {
    if (e.value == "yes" || e.value == "true" || e.value == "1") out = true;
    else if (e.value == "no" || e.value == "false" || e.value == "0") out = false;
    else return Fail(e.line, "\"" + e.key + "\" needs yes or no.");
    return true;
  }

 private:
  std::string path_;
  std::string message_;
};

bool Parse(const std::string& path, Reader& r, std::vector<Section>& sections) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return r.Fail(0, "cannot be read.");
  std::string text(static_cast<size_t>(MaxFileBytes) + 1, '\0');
  in.read(text.data(), MaxFileBytes + 1);
  if (in.gcount() > MaxFileBytes) return r.Fail(0, "is larger than 64 KB.");
  text.resize(static_cast<size_t>(in.gcount()));
  std::istringstream lines(text);
  std::string raw;
  int32_t number = 0;
  while (std::getline(lines, raw)) {
    ++number;
    if (raw.size() > MaxLineLength) return r.Fail(number, "longer than 256 characters.");
    for (char c : raw) {
      if (c == 0) return r.Fail(number, "holds a NUL character.");
    }
    const size_t hash = raw.find('#');
    const std::string line = Trim(hash == std::string::npos ? raw : raw.substr(0, hash));
    if (line.empty()) continue;
    if (line.front() == '[') {
      if (line.back() != ']') return r.Fail(number, "a section name ends with ].");
      const std::string name = Trim(line.substr(1, line.size() - 2));
      if (name != "board" && name != "eeprom" && name != "cell" && name != "tavi44" && name != "kova6" &&
          name != "zento50" && name != "zento70" && name != "echem" && name != "zento80" && name != "light" &&
          name != "fluorcell" && name != "camera")
        return r.Fail(number, "unknown section [" + name +
                                  "] (board, eeprom, cell, tavi44, kova6, zento50, zento70, echem, zento80, light,"
                                  " fluorcell, camera).");
      if (sections.size() >= MaxSections) return r.Fail(number, "more than 64 sections.");
      sections.push_back(Section{name, number, {}});
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return r.Fail(number, "expected key = value.");
    if (sections.empty()) return r.Fail(number, "a key before the first section.");
    sections.back().entries.push_back(Entry{Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)), number});
  }
  return true;
}

// A converter's hidden error named by a key such as "adc3.gain": the prefix,
// a channel number within first..last and the field; null when the key is none.
struct ConverterKind {
  const char* prefix;
  long first, last;
  SimConverterError* errors;  // indexed from first
};

SimConverterError* ConverterKey(const std::string& key, std::initializer_list<ConverterKind> kinds) {
  const size_t dot = key.find('.');
  if (dot == std::string::npos) return nullptr;
  const std::string field = key.substr(dot + 1);
  if (field != "gain" && field != "offset") return nullptr;
  for (const ConverterKind& k : kinds) {
    const size_t n = std::strlen(k.prefix);
    if (key.compare(0, n, k.prefix) != 0 || dot <= n) continue;
    const std::string index = key.substr(n, dot - n);
    char* end = nullptr;
    const long ch = std::strtol(index.c_str(), &end, 10);
    if (*end != 0 || index[0] < '0' || index[0] > '9' || ch < k.first || ch > k.last) return nullptr;
    return &k.errors[ch - k.first];
  }
  return nullptr;
}

bool ConverterValue(Reader& r, const Entry& e, SimConverterError& err) {
  return e.key.substr(e.key.find('.') + 1) == "gain" ? r.Real(e, 0.5, 2.0, err.gain)
                                                      : r.Real(e, -1.0, 1.0, err.offset);
}

struct BoardPlan {
  SimBoardConfig config;
  bool loopback = true;
  bool rell5 = false;
};

bool ReadBoard(Reader& r, const Section& s, BoardPlan& plan) {
  SimBoardConfig& c = plan.config;
  bool kindGiven = false;
  for (const Entry& e : s.entries) {
    int64_t i = 0;
    if (e.key == "kind") {
      kindGiven = true;
      if (e.value == "brio2") c.kind = SimBoardKind::Brio2;
      else if (e.value == "brio3") c.kind = SimBoardKind::Brio3;
      else if (e.value == "racks") c.kind = SimBoardKind::Racks;
      else return r.Fail(e.line, "board kind must be brio2, brio3 or racks.");
    } else if (e.key == "name") {
      c.name = e.value.substr(0, 63);
    } else if (e.key == "number") {
      if (!r.Int(e, 0, 65536 + 255, i)) return false;
      c.number = static_cast<int32_t>(i);
    } else if (e.key == "fifo") {
      if (!r.Int(e, 0, 16 * 1048576, i)) return false;
      c.fifo_size = static_cast<int32_t>(i);
    } else if (e.key == "racks") {
      if (!r.Int(e, 1, 2, i)) return false;
      c.racks = static_cast<int32_t>(i);
    } else if (e.key == "serial1" || e.key == "serial2") {
      if (!r.Int(e, 0, 0xFFFFFFFFll, i)) return false;
      (e.key == "serial1" ? c.serial1 : c.serial2) = static_cast<uint32_t>(i);
    } else if (e.key == "link_failures") {
      if (!r.Int(e, -1, 1000, i)) return false;
      c.link_failures = static_cast<int32_t>(i);
    } else if (e.key == "dead") {
      if (!r.Bool(e, c.dead)) return false;
    } else if (e.key == "responding") {
      if (!r.Bool(e, c.responding)) return false;
    } else if (e.key == "noise") {
      if (!r.Real(e, 0.0, 1.0, c.noise)) return false;
    } else if (e.key == "driver_major" || e.key == "driver_minor") {
      if (!r.Int(e, -1, 100000, i)) return false;
      (e.key == "driver_major" ? c.driver_major : c.driver_minor) = static_cast<int32_t>(i);
    } else if (e.key == "loopback") {
      if (!r.Bool(e, plan.loopback)) return false;
    } else if (e.key == "rell5") {
      if (!r.Bool(e, plan.rell5)) return false;
    } else if (SimConverterError* err = ConverterKey(e.key, {{"dac", 0, 15, c.dac}, {"adc", 0, 15, c.adc}})) {
      if (!ConverterValue(r, e, *err)) return false;
    } else {
      return r.Fail(e.line, "unknown key \"" + e.key + "\" in [board].");
    }
  }
  if (!kindGiven) return r.Fail(s.line, "[board] needs a kind.");
  return true;
}

bool ReadEEPROM(Reader& r, const Section& s, size_t boards, SimEEPROMConfig& c, int64_t& board) {
  board = 1;
  bool kindGiven = false;
  for (const Entry& e : s.entries) {
    int64_t i = 0;
    if (e.key == "kind") {
      kindGiven = true;
      if (e.value == "paged") c.kind = SimEEPROMKind::Paged;
      else if (e.value == "byte") c.kind = SimEEPROMKind::Byte, c.size = 128;
      else return r.Fail(e.line, "EEPROM kind must be paged or byte.");
    } else if (e.key == "board") {
      if (!r.Int(e, 1, static_cast<int64_t>(boards), board)) return false;
    } else if (e.key == "file") {
      if (e.value.empty() || e.value.size() > 64 || e.value.find('/') != std::string::npos || e.value[0] == '.')
        return r.Fail(e.line, "\"file\" needs a plain file name (no folders).");
      c.file = e.value;
    } else if (e.key == "size") {
      if (!r.Int(e, 1, 1 << 24, i)) return false;
      c.size = static_cast<int32_t>(i);
    } else if (e.key == "selected") {
      if (!r.Bool(e, c.selected)) return false;
    } else if (e.key == "select_mask" || e.key == "select_on" || e.key == "select_off") {
      if (!r.Int(e, 0, 0xFFFF, i)) return false;
      (e.key == "select_mask" ? c.select_mask : e.key == "select_on" ? c.select_on : c.select_off) =
          static_cast<uint16_t>(i);
    } else if (e.key == "write_time") {
      if (!r.Real(e, 0.0, 1.0, c.write_time)) return false;
    } else {
      struct Field {
        const char* key;
        int32_t* value;
        int64_t low, high;
      };
      const Field fields[] = {{"out_port", &c.out_port, 8, 13}, {"in_port", &c.in_port, 16, 21},
                              {"di_bit", &c.di_bit, 0, 15},     {"clk_bit", &c.clk_bit, 0, 15},
                              {"cs_bit", &c.cs_bit, 0, 15},     {"do_bit", &c.do_bit, 0, 15},
                              {"clip_input", &c.clip_input, -1, 15}};
      bool known = false;
      for (const Field& f : fields) {
        if (e.key != f.key) continue;
        known = true;
        if (!r.Int(e, f.low, f.high, i)) return false;
        *f.value = static_cast<int32_t>(i);
      }
      if (!known) return r.Fail(e.line, "unknown key \"" + e.key + "\" in [eeprom].");
    }
  }
  if (!kindGiven) return r.Fail(s.line, "[eeprom] needs a kind.");
  if (c.kind == SimEEPROMKind::Byte && c.size > 128) return r.Fail(s.line, "a byte EEPROM holds at most 128 bytes.");
  return true;
}

struct CellPlan {
  SimCellConfig config;
  int64_t board = 1, command = 0, monitor = 0;
};

bool ReadCell(Reader& r, const Section& s, size_t boards, CellPlan& p) {
  for (const Entry& e : s.entries) {
    if (e.key == "board") {
      if (!r.Int(e, 1, static_cast<int64_t>(boards), p.board)) return false;
    } else if (e.key == "command") {
      if (!r.Int(e, 0, 7, p.command)) return false;
    } else if (e.key == "monitor") {
      if (!r.Int(e, 0, 15, p.monitor)) return false;
    } else if (e.key == "rs") {
      if (!r.Real(e, 1.0, 1e12, p.config.rs)) return false;
    } else if (e.key == "cm") {
      if (!r.Real(e, 1e-15, 1.0, p.config.cm)) return false;
    } else if (e.key == "rm") {
      if (!r.Real(e, 0.0, 1e13, p.config.rm)) return false;
    } else if (e.key == "gain") {
      if (!r.Real(e, -1e13, 1e13, p.config.gain)) return false;
    } else if (e.key == "name") {
      p.config.name = e.value.substr(0, 63);
    } else if (e.key == "model") {
      if (e.value == "cell")
        p.config.model = CellModel_SimWorld;
      else if (e.value == "resistor")
        p.config.model = ResistorModel_SimWorld;
      else if (e.value == "open")
        p.config.model = OpenModel_SimWorld;
      else
        return r.Fail(e.line, "model is cell, resistor or open.");
    } else if (e.key == "cm_step") {
      if (!r.Real(e, -1.0, 1.0, p.config.cm_step)) return false;
    } else if (e.key == "cm_step_period") {
      if (!r.Real(e, 0.0, 1e6, p.config.cm_step_period)) return false;
    } else if (e.key == "monitor_gain_error") {
      if (!r.Real(e, 1e-3, 1e3, p.config.monitor_gain_error)) return false;
    } else if (e.key == "monitor_tau") {
      if (!r.Real(e, 0.0, 1.0, p.config.monitor_tau)) return false;
    } else if (e.key == "command_tau") {
      if (!r.Real(e, 0.0, 1.0, p.config.command_tau)) return false;
    } else {
      return r.Fail(e.line, "unknown key \"" + e.key + "\" in [cell].");
    }
  }
  return true;
}

struct KovaPlan {
  SimKova6Config config;
  int64_t board = 1, tavi = 0;  // a board section, or (tavi > 0) the Tavi 4+4 section, 1-based
  char letter = 0;      // 0: the EEPROM is left as it is
  std::string serial;
};

// The hidden truths of a Kova 6 that its calibration measures, each with the
// span a board can have.
struct KovaReal {
  std::string key;
  double* value;
  double low, high;
};

std::vector<KovaReal> KovaReals(SimKova6Config& c) {
  std::vector<KovaReal> keys = {
      {"mux_amp_gain", &c.mux_amp_gain, 0.5, 2.0},     {"mux_offset", &c.mux_offset, -1.0, 1.0},
      {"stim_gain", &c.stim_gain, 0.01, 1.0},          {"stim_offset", &c.stim_offset, -0.5, 0.5},
      {"imon_test_gain", &c.imon_test_gain, 0.1, 10.0}, {"rs_k", &c.rs_k, 1e3, 1e6},
      {"rs_factor", &c.rs_factor, 1.0, 20.0},          {"gleak_k", &c.gleak_k, 10.0, 1e5},
      {"gleak_factor", &c.gleak_factor, 1.0, 50.0},    {"cfast_unit", &c.cfast_unit, 1e-16, 1e-13},
      {"cslow_k", &c.cslow_k, 1e3, 1e5},               {"gseries_k", &c.gseries_k, 0.01, 10.0},
      {"rs_fraction_k", &c.rs_fraction_k, 10.0, 1000.0}, {"stim_scale_b", &c.stim_scale_b, 0.0, 255.0},
      {"stim_scale_k", &c.stim_scale_k, -100.0, -0.1}, {"probe_dac_step", &c.probe_dac_step, 1e-5, 1e-3},
      {"vp_probe_offset", &c.vp_probe_offset, -0.5, 0.5}, {"vp_zero", &c.vp_zero, 0.0, 4095.0},
      {"vp_slope", &c.vp_slope, 1e3, 1e5},             {"vmon_gain", &c.vmon_gain, 0.1, 10.0},
      {"vmon_offset", &c.vmon_offset, -1.0, 1.0},      {"vmon_x100_gain", &c.vmon_x100_gain, 1.0, 100.0},
      {"vmon_x100_offset", &c.vmon_x100_offset, -1.0, 1.0}, {"trim_slope", &c.trim_slope, 1e-7, 1e-3},
      {"model_r", &c.model_r, 1e5, 1e10}};
  for (int32_t k = 0; k < 3; ++k) keys.push_back({"probe_offset" + std::to_string(k), &c.probe_offset[k], -1.0, 1.0});
  for (int32_t k = 0; k < 2; ++k) keys.push_back({"trim_zero" + std::to_string(k), &c.trim_zero[k], -10000.0, 10000.0});
  for (int32_t k = 0; k < 3; ++k)
    keys.push_back({"cfast1_switch" + std::to_string(k), &c.cfast1_switch_units[k], 0.0, 4096.0});
  for (int32_t k = 0; k < 4; ++k)
    keys.push_back({"cfast2_switch" + std::to_string(k), &c.cfast2_switch_units[k], 0.0, 4096.0});
  for (int32_t k = 0; k < 5; ++k)
    keys.push_back({"cslow_switch" + std::to_string(k), &c.cslow_switch_units[k], 0.0, 65536.0});
  for (int32_t k = 0; k < 8; ++k)
    keys.push_back({"gseries_factor" + std::to_string(k), &c.gseries_factor[k], 0.0, 1000.0});
  // Filters, offsets, injection capacitors, the high-frequency step errors
  // and the current-clamp offsets.
  for (int32_t k = 0; k < 4; ++k) keys.push_back({"f1_corner" + std::to_string(k), &c.f1_corner[k], 0.0, 1e6});
  for (int32_t k = 0; k < 2; ++k) {
    keys.push_back({"f2_k" + std::to_string(k), &c.f2_k[k], 1e-5, 1.0});
    keys.push_back({"f2_zero" + std::to_string(k), &c.f2_zero[k], 0.0, 255.0});
    keys.push_back({"inj_cap" + std::to_string(k), &c.inj_cap[k], 1e-14, 1e-10});
  }
  keys.push_back({"f2_offset_step", &c.f2_offset_step, 1e-5, 1e-1});
  keys.push_back({"test_int_rate", &c.test_int_rate, 1.0, 1e4});
  keys.push_back({"range0_trim_gain", &c.range0_trim_gain, 0.01, 10.0});
  keys.push_back({"cc_dac_step", &c.cc_dac_step, 1e-5, 1e-1});
  keys.push_back({"current_noise", &c.current_noise, 0.0, 1e-9});
  keys.push_back({"old_cc_null", &c.old_cc_null, -1.0, 1.0});
  keys.push_back({"old_cc_rate", &c.old_cc_rate, 1.0, 1e6});
  for (int32_t k = 0; k < 4; ++k) keys.push_back({"cc_zero" + std::to_string(k), &c.cc_zero[k], 0.0, 4095.0});
  for (int32_t k = 1; k < 3; ++k) {
    const std::string n = std::to_string(k);
    keys.push_back({"hf_main_tau" + n, &c.hf_main_tau[k], 0.0, 1e-2});
    keys.push_back({"hf_dac_zero" + n, &c.hf_dac_zero[k], 0.0, 4095.0});
    keys.push_back({"hf_err_amp1_" + n, &c.hf_err_amp1[k], -0.3, 0.3});
    keys.push_back({"hf_err_tau1_" + n, &c.hf_err_tau1[k], 1e-7, 1e-2});
    keys.push_back({"hf_err_amp2_" + n, &c.hf_err_amp2[k], -0.3, 0.3});
    keys.push_back({"hf_err_tau2_" + n, &c.hf_err_tau2[k], 1e-7, 1e-1});
    keys.push_back({"hf_gain" + n, &c.hf_gain[k], 0.1, 1.0});
  }
  return keys;
}

bool ReadKova(Reader& r, const Section& s, size_t boards, size_t tavis, KovaPlan& p) {
  int64_t i = 0;
  bool board = false;
  const std::vector<KovaReal> reals = KovaReals(p.config);
  for (const Entry& e : s.entries) {
    const auto real = std::find_if(reals.begin(), reals.end(), [&e](const KovaReal& k) { return k.key == e.key; });
    if (real != reals.end()) {
      if (!r.Real(e, real->low, real->high, *real->value)) return false;
    } else if (e.key == "probe") {
      if (e.value == "pipette") p.config.probe = SimKova6Config::Probe::pipette;
      else if (e.value == "shielded") p.config.probe = SimKova6Config::Probe::shielded;
      else if (e.value == "model") p.config.probe = SimKova6Config::Probe::model;
      else return r.Fail(e.line, "\"probe\" needs pipette, shielded or model.");
    } else if (e.key == "ref_gain_trim") {
      if (!r.Bool(e, p.config.ref_gain_trim)) return false;
    } else if (e.key == "vmon_adc") {
      if (!r.Int(e, -1, 15, i)) return false;
      p.config.vmon_adc = static_cast<int32_t>(i);
    } else if (e.key == "da0") {
      if (!r.Int(e, 0, 7, i)) return false;
      p.config.da0 = static_cast<int32_t>(i);
    } else if (e.key == "board") {
      if (boards == 0) return r.Fail(e.line, "[kova6] names a board before any [board].");
      if (!r.Int(e, 1, static_cast<int64_t>(boards), p.board)) return false;
      board = true;
    } else if (e.key == "tavi44") {
      if (tavis == 0) return r.Fail(e.line, "[kova6] names a Tavi 4+4 before any [tavi44].");
      if (!r.Int(e, 1, static_cast<int64_t>(tavis), p.tavi)) return false;
    } else if (e.key == "latch") {
      if (!r.Int(e, 0, 3, i)) return false;
      p.config.board = static_cast<int32_t>(i);
    } else if (e.key == "letter") {
      if (e.value.size() != 1 || e.value[0] < 'A' || e.value[0] > 'Z')
        return r.Fail(e.line, "\"letter\" needs one capital letter.");
      p.letter = e.value[0];
    } else if (e.key == "serial") {
      if (e.value.empty() || e.value.size() > 6 ||
          !std::all_of(e.value.begin(), e.value.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return r.Fail(e.line, "\"serial\" needs one to six digits.");
      p.serial = e.value;
    } else if (e.key == "file") {
      if (e.value.empty() || e.value.size() > 64 || e.value.find('/') != std::string::npos || e.value[0] == '.')
        return r.Fail(e.line, "\"file\" needs a plain file name (no folders).");
      p.config.eeprom_file = e.value;
    } else if (e.key == "pipette_r") {
      if (!r.Real(e, 1e3, 1e12, p.config.pipette_r)) return false;
    } else if (e.key == "pipette_offset") {
      if (!r.Real(e, -0.2, 0.2, p.config.pipette_offset)) return false;
    } else if (e.key == "pipette_c") {
      if (!r.Real(e, 0.0, 1e-9, p.config.pipette_c)) return false;
    } else if (e.key == "pipette_tau") {
      if (!r.Real(e, 1e-8, 1e-3, p.config.pipette_tau)) return false;
    } else if (e.key == "cell_cm") {
      if (!r.Real(e, 0.0, 1e-6, p.config.cell_cm)) return false;
    } else if (e.key == "cell_rm") {
      if (!r.Real(e, 0.0, 1e13, p.config.cell_rm)) return false;
    } else if (e.key == "mux_gain") {
      if (!r.Real(e, 0.0, 2.0, p.config.mux_gain)) return false;
    } else if (e.key == "range0_gain" || e.key == "range1_gain" || e.key == "range2_gain") {
      if (!r.Real(e, 1e3, 1e13, p.config.range_gain[e.key[5] - '0'])) return false;
    } else if (e.key == "stim_dac") {
      if (!r.Int(e, 0, 7, i)) return false;
      p.config.stim_dac = static_cast<int32_t>(i);
    } else if (e.key == "imon_adc") {
      if (!r.Int(e, 0, 15, i)) return false;
      p.config.imon_adc = static_cast<int32_t>(i);
    } else if (e.key == "select_sense") {
      if (!r.Bool(e, p.config.select_sense)) return false;
    } else if (e.key == "stuck_clipping") {
      if (!r.Bool(e, p.config.stuck_clipping)) return false;
    } else if (e.key == "f2_old") {
      if (!r.Bool(e, p.config.f2_old)) return false;
    } else if (e.key == "probe_follows") {
      if (!r.Bool(e, p.config.probe_follows)) return false;
    } else if (e.key == "old_cc") {
      if (!r.Bool(e, p.config.old_cc)) return false;
    } else {
      return r.Fail(e.line, "unknown key \"" + e.key + "\" in [kova6].");
    }
  }
  if ((p.letter == 0) != p.serial.empty()) return r.Fail(s.line, "[kova6] needs both \"letter\" and \"serial\", or neither.");
  if (board && p.tavi > 0) return r.Fail(s.line, "[kova6] needs either \"board\" or \"tavi44\".");
  if (p.tavi == 0 && boards == 0) return r.Fail(s.line, "[kova6] before any [board].");
  if (p.tavi > 0) p.board = 0;
  return true;
}

// One key of an electrochemical cell ([echem], or cell1./cell2. of a
// [zento50]): 1 read, 0 not a cell key, -1 a bad value (reported).
int CellKey(Reader& r, const Entry& e, const std::string& key, SimEchemCellConfig& c) {
  struct Real {
    const char* key;
    double lo, hi;
    double SimEchemCellConfig::*field;
  };
  static const Real reals[] = {
      {"rs", 1e-3, 1e9, &SimEchemCellConfig::rs},         {"cdl", 0.0, 1.0, &SimEchemCellConfig::cdl},
      {"rct", 0.0, 1e12, &SimEchemCellConfig::rct},       {"eoc", -5.0, 5.0, &SimEchemCellConfig::eoc},
      {"e0", -5.0, 5.0, &SimEchemCellConfig::e0},         {"k0", 0.0, 1e3, &SimEchemCellConfig::k0},
      {"alpha", 0.01, 0.99, &SimEchemCellConfig::alpha},  {"d_o", 1e-9, 1e-3, &SimEchemCellConfig::d_o},
      {"d_r", 1e-9, 1e-3, &SimEchemCellConfig::d_r},      {"c_o", 0.0, 1e4, &SimEchemCellConfig::c_o},
      {"c_r", 0.0, 1e4, &SimEchemCellConfig::c_r},        {"area", 1e-6, 1e3, &SimEchemCellConfig::area},
      {"temperature", -20.0, 120.0, &SimEchemCellConfig::temperature},
      {"drift_rate", -1.0, 1.0, &SimEchemCellConfig::drift_rate},
      {"drift_tau", 0.0, 1e6, &SimEchemCellConfig::drift_tau},
  };
  for (const Real& x : reals)
    if (key == x.key) return r.Real(e, x.lo, x.hi, c.*(x.field)) ? 1 : -1;
  if (key == "n") {
    int64_t n = 0;
    if (!r.Int(e, 0, 4, n)) return -1;
    c.n = static_cast<int32_t>(n);
    return 1;
  }
  return 0;
}

struct ZentoPlan {
  SimZento5xConfig config;
  int64_t board = 1, tavi = 0;  // a board section, or (tavi > 0) the Tavi 4+4 section, 1-based
  bool cell[2] = {};
  SimEchemCellConfig cells[2];
};

bool ReadZento50(Reader& r, const Section& s, size_t boards, size_t tavis, ZentoPlan& p) {
  int64_t i = 0;
  bool board = false;
  p.config.errors[0] = TypicalErrors_SimZento5x(0);
  p.config.errors[1] = TypicalErrors_SimZento5x(1);
  for (const Entry& e : s.entries) {
    const std::string& k = e.key;
    if (k == "board") {
      if (boards == 0) return r.Fail(e.line, "[zento50] names a board before any [board].");
      if (!r.Int(e, 1, static_cast<int64_t>(boards), p.board)) return false;
      board = true;
    } else if (k == "tavi44") {
      if (tavis == 0) return r.Fail(e.line, "[zento50] names a Tavi 4+4 before any [tavi44].");
      if (!r.Int(e, 1, static_cast<int64_t>(tavis), p.tavi)) return false;
    } else if (k == "boards") {
      if (!r.Int(e, 1, 2, i)) return false;
      p.config.boards = static_cast<int32_t>(i);
    } else if (k == "letter") {
      if (e.value != "A" && e.value != "B" && e.value != "C") return r.Fail(e.line, "\"letter\" needs A, B or C.");
      p.config.letter = e.value[0];
    } else if (k == "serial") {
      if (e.value.size() != 6 ||
          !std::all_of(e.value.begin(), e.value.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return r.Fail(e.line, "\"serial\" needs six digits.");
      p.config.serial = e.value;
    } else if (k == "booster") {
      if (!r.Int(e, 0, 2, i)) return false;
      p.config.booster = static_cast<int32_t>(i);
    } else if (k == "manual_standby") {
      if (!r.Bool(e, p.config.manual_standby)) return false;
    } else if (k == "overload1" || k == "overload2") {
      if (!r.Bool(e, p.config.overload[k[8] - '1'])) return false;
    } else if (k == "factory_scale") {
      if (!r.Bool(e, p.config.factory_scale)) return false;
    } else if (k == "big_endian") {
      if (!r.Bool(e, p.config.big_endian_images)) return false;
    } else if (k == "errors") {
      if (e.value == "ideal") {
        p.config.errors[0] = p.config.errors[1] = SimZento5xErrors{};
      } else if (e.value != "typical") {
        return r.Fail(e.line, "\"errors\" needs typical or ideal.");
      }
    } else if (k == "file1" || k == "file2") {
      if (e.value.empty() || e.value.size() > 64 || e.value.find('/') != std::string::npos || e.value[0] == '.')
        return r.Fail(e.line, "\"" + k + "\" needs a plain file name (no folders).");
      p.config.eeprom_file[k[4] - '1'] = e.value;
    } else if (k.size() > 3 && (k.compare(0, 3, "b1.") == 0 || k.compare(0, 3, "b2.") == 0)) {
      SimZento5xErrors& x = p.config.errors[k[1] - '1'];
      const std::string what = k.substr(3);
      double* target = what == "mux_gain"       ? &x.mux_gain
                       : what == "mux_offset"   ? &x.mux_offset
                       : what == "init_offset"  ? &x.init_offset
                       : what == "subtr_offset" ? &x.subtr_offset
                       : what == "stim_offset"  ? &x.stim_offset
                                                : nullptr;
      if (target == nullptr) return r.Fail(e.line, "unknown key \"" + k + "\" in [zento50].");
      if (what == "mux_gain" ? !r.Real(e, 0.0, 2.0, *target) : !r.Real(e, -1.0, 1.0, *target)) return false;
    } else if (k.size() > 6 && (k.compare(0, 6, "cell1.") == 0 || k.compare(0, 6, "cell2.") == 0)) {
      const int32_t b = k[4] - '1';
      SimEchemCellConfig& c = p.cells[b];
      p.cell[b] = true;
      const int read = CellKey(r, e, k.substr(6), c);
      if (read < 0) return false;
      if (read == 0) return r.Fail(e.line, "unknown key \"" + k + "\" in [zento50].");
    } else {
      return r.Fail(e.line, "unknown key \"" + k + "\" in [zento50].");
    }
  }
  if (p.cell[1] && p.config.boards < 2) return r.Fail(s.line, "[zento50] has a cell2 but one board.");
  if (board && p.tavi > 0) return r.Fail(s.line, "[zento50] needs either \"board\" or \"tavi44\".");
  if (p.tavi == 0 && boards == 0) return r.Fail(s.line, "[zento50] before any [board].");
  if (p.tavi > 0) p.board = 0;
  return true;
}

bool ReadEchem(Reader& r, const Section& s, SimEchemCellConfig& c) {
  for (const Entry& e : s.entries) {
    if (e.key == "name") {
      c.name = e.value.substr(0, 63);
      continue;
    }
    const int read = CellKey(r, e, e.key, c);
    if (read < 0) return false;
    if (read == 0) return r.Fail(e.line, "unknown key \"" + e.key + "\" in [echem].");
  }
  return true;
}

struct Zento70Plan {
  SimZento70Config config;
  int64_t board = 0, tavi = 0;   // one of them, 1-based
  int64_t cell[2] = {0, 0};      // [echem] sections, 1-based; 0 none
  int32_t line = 0;
};

// A per-range hidden error named "current_gain3" and the like; null when the key is none.
double* RangeError(SimZento70Amplifier& a, const std::string& key, bool& gain) {
  static const char* const names[3] = {"current_gain", "current_offset", "voltage_offset"};
  double* const arrays[3] = {a.current_gain, a.current_offset, a.voltage_offset};
  for (int32_t n = 0; n < 3; ++n) {
    const size_t len = std::strlen(names[n]);
    if (key.compare(0, len, names[n]) != 0 || key.size() == len || key.size() > len + 2) continue;
    const std::string index = key.substr(len);
    if (!std::all_of(index.begin(), index.end(), [](char c) { return c >= '0' && c <= '9'; })) return nullptr;
    const int32_t range = std::atoi(index.c_str());
    if (range > 11) return nullptr;
    gain = n == 0;
    return &arrays[n][range];
  }
  return nullptr;
}

bool ReadZento70(Reader& r, const Section& s, size_t boards, size_t tavis, size_t echems, Zento70Plan& p) {
  int64_t i = 0;
  SimZento70Config& c = p.config;
  p.line = s.line;
  for (const Entry& e : s.entries) {
    const std::string& k = e.key;
    if (k == "board") {
      if (boards == 0) return r.Fail(e.line, "[zento70] names a board before any [board].");
      if (!r.Int(e, 1, static_cast<int64_t>(boards), p.board)) return false;
    } else if (k == "tavi44") {
      if (tavis == 0) return r.Fail(e.line, "[zento70] names a Tavi 4+4 before any [tavi44].");
      if (!r.Int(e, 1, static_cast<int64_t>(tavis), p.tavi)) return false;
    } else if (k == "letter") {
      if (e.value.size() != 1 || e.value[0] < 'A' || e.value[0] > 'N')
        return r.Fail(e.line, "\"letter\" needs one letter from A to N.");
      c.letter = e.value[0];
    } else if (k == "serial") {
      if (e.value.size() != 6 ||
          !std::all_of(e.value.begin(), e.value.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
        return r.Fail(e.line, "\"serial\" needs six digits.");
      c.serial = e.value;
    } else if (k == "eeprom") {
      if (e.value == "none") c.eeprom = 0;
      else if (e.value == "small") c.eeprom = 1;
      else if (e.value == "large") c.eeprom = 2;
      else return r.Fail(e.line, "\"eeprom\" needs large, small or none.");
    } else if (k == "file") {
      if (e.value.empty() || e.value.size() > 64 || e.value.find('/') != std::string::npos || e.value[0] == '.')
        return r.Fail(e.line, "\"file\" needs a plain file name (no folders).");
      c.eeprom_file = e.value;
    } else if (k == "factory_scale") {
      if (!r.Bool(e, c.factory_scale)) return false;
    } else if (k == "booster") {
      if (!r.Int(e, 0, 2, i)) return false;
      c.booster = static_cast<int32_t>(i);
    } else if (k == "preamp") {
      if (!r.Bool(e, c.preamp)) return false;
    } else if (k == "ring_preamp") {
      if (!r.Bool(e, c.ring_preamp)) return false;
    } else if (k == "cable") {
      if (!r.Bool(e, c.cable)) return false;
    } else if (k == "eeprom_write_fails") {
      if (!r.Bool(e, c.eeprom_write_fails)) return false;
    } else if (k == "never_nulled" || k == "dead_path") {
      if (!r.Int(e, 0, 79, i)) return false;
      (k == "never_nulled" ? c.never_nulled : c.dead_path) = static_cast<int32_t>(i);
    } else if (k == "noise") {
      if (!r.Real(e, 0.0, 0.1, c.noise)) return false;
    } else if (k == "manual_standby") {
      if (!r.Bool(e, c.manual_standby)) return false;
    } else if (k == "overload_disk" || k == "overload_ring") {
      if (!r.Bool(e, c.overload[k == "overload_ring" ? 1 : 0])) return false;
    } else if (k == "mux_gain" || k == "ring_mux_gain") {
      if (!r.Real(e, 0.0, 2.0, (k == "mux_gain" ? c.disk : c.ring).mux_gain)) return false;
    } else if (k == "command_offset" || k == "ring_command_offset") {
      if (!r.Real(e, -0.05, 0.05, (k == "command_offset" ? c.disk : c.ring).command_offset)) return false;
    } else if (k == "disk_cell" || k == "ring_cell") {
      if (echems == 0) return r.Fail(e.line, "[zento70] names a cell before any [echem].");
      if (!r.Int(e, 1, static_cast<int64_t>(echems), p.cell[k == "ring_cell" ? 1 : 0])) return false;
    } else {
      const bool ring = k.compare(0, 5, "ring.") == 0;
      bool gain = false;
      double* target = RangeError(ring ? c.ring : c.disk, ring ? k.substr(5) : k, gain);
      if (target == nullptr) return r.Fail(e.line, "unknown key \"" + k + "\" in [zento70].");
      if (gain ? !r.Real(e, 0.9, 1.1, *target) : !r.Real(e, -0.05, 0.05, *target)) return false;
    }
  }
  if ((p.board == 0) == (p.tavi == 0)) return r.Fail(s.line, "[zento70] needs either \"board\" or \"tavi44\".");
  return true;
}

struct Zento80Plan {
  SimZento80Config config;
  int64_t board = 0;
  int64_t cell = 0;  // an [echem] section, 1-based; 0 none
};

bool ReadZento80(Reader& r, const Section& s, size_t boards, size_t echems, Zento80Plan& p) {
  SimZento80Config& c = p.config;
  for (const Entry& e : s.entries) {
    int64_t i = 0;
    if (e.key == "name") {
      if (e.value.empty() || e.value.size() > 31 || e.value.find('/') != std::string::npos || e.value[0] == '.')
        return r.Fail(e.line, "\"name\" needs a plain port name of at most 31 characters.");
      c.name = e.value;
    } else if (e.key == "serial") {
      if (e.value.size() != 7) return r.Fail(e.line, "\"serial\" needs seven characters.");
      c.serial = e.value;
    } else if (e.key == "booster") {
      if (!r.Int(e, 0, 2, i)) return false;
      c.booster = static_cast<int32_t>(i);
    } else if (e.key == "overload") {
      if (!r.Bool(e, c.overload)) return false;
    } else if (e.key == "board") {
      if (!r.Int(e, 0, static_cast<int64_t>(boards), p.board)) return false;
    } else if (e.key == "cell") {
      if (!r.Int(e, 0, static_cast<int64_t>(echems), p.cell)) return false;
    } else if (e.key == "stim_dac" || e.key == "voltage_adc" || e.key == "current_adc") {
      if (!r.Int(e, 0, e.key == "stim_dac" ? 7 : 15, i)) return false;
      (e.key == "stim_dac" ? c.stim_dac : e.key == "voltage_adc" ? c.voltage_adc : c.current_adc) =
          static_cast<int32_t>(i);
    } else if (e.key == "cell_r") {
      if (!r.Real(e, 1e-3, 1e12, c.cell_r)) return false;
    } else if (e.key == "e_gain" || e.key == "i_gain") {
      if (!r.Real(e, 0.5, 2.0, e.key == "e_gain" ? c.e_gain : c.i_gain)) return false;
    } else if (e.key == "e_offset" || e.key == "i_offset") {
      if (!r.Real(e, -1.0, 1.0, e.key == "e_offset" ? c.e_offset : c.i_offset)) return false;
    } else if (e.key == "fault") {
      const char* const names[] = {"none", "silence", "x", "order", "split"};
      const auto* found = std::find(std::begin(names), std::end(names), e.value);
      if (found == std::end(names)) return r.Fail(e.line, "\"fault\" needs none, silence, x, order or split.");
      c.fault = static_cast<SimZento80Fault>(found - std::begin(names));
    } else {
      return r.Fail(e.line, "unknown key \"" + e.key + "\" in [zento80].");
    }
  }
  return true;
}

}  // namespace

bool LinkFolderForSerialPorts_SimWorld(std::string& message) {
  if (!LinkFolder_SysSerial().empty()) return true;
  const std::string folder = Folder_SimWorld() + "/serial";
  if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
    message = "The simulated world's serial folder \"" + folder + "\" cannot be made.";
    return false;
  }
  SetLinkFolder_SysSerial(folder);
  return true;
}

namespace {

struct TaviPlan {
  int64_t number = 1;
  int64_t units = 1;
  double noise = 0.0;
  int64_t lag = 0;
  bool loopback = true;
  bool errorsGiven = false;
  SimConverterError input[9];
  SimConverterError output[5];
};

bool ReadTavi(Reader& r, const Section& s, TaviPlan& p) {
  for (int32_t i = 0; i < 9; ++i) p.input[i] = InputError_SimTavi44(i + 1);
  for (int32_t i = 0; i < 5; ++i) p.output[i] = OutputError_SimTavi44(i + 1);
  for (const Entry& e : s.entries) {
    if (e.key == "number") {
      if (!r.Int(e, 1, 9999, p.number)) return false;
    } else if (e.key == "units") {
      if (!r.Int(e, 1, 2, p.units)) return false;
    } else if (e.key == "noise") {
      if (!r.Real(e, 0.0, 1.0, p.noise)) return false;
    } else if (e.key == "lag_frames") {
      if (!r.Int(e, 0, 1000, p.lag)) return false;
    } else if (e.key == "loopback") {
      if (!r.Bool(e, p.loopback)) return false;
    } else if (SimConverterError* err = ConverterKey(e.key, {{"input", 1, 9, p.input}, {"output", 1, 5, p.output}})) {
      if (!ConverterValue(r, e, *err)) return false;
      p.errorsGiven = true;
    } else {
      return r.Fail(e.line, "unknown key \"" + e.key + "\" in [tavi44].");
    }
  }
  return true;
}

// The driver finds the units' volumes under the world's folder.
bool PointDriverAtWorld(const std::string& folder, std::string& message) {
  const std::string prefix = folder + "/VORN Tavi44";
  if (prefix.size() >= sizeof VolumePrefixes_Tavi44DeviceManager[1]) {
    message = "The simulated world's folder \"" + folder + "\" is too long for a Tavi 4+4 volume.";
    return false;
  }
  std::snprintf(VolumePrefixes_Tavi44DeviceManager[1], sizeof VolumePrefixes_Tavi44DeviceManager[1], "%s",
                prefix.c_str());
  return true;
}

bool AddTavi(const std::string& folder, const TaviPlan& p, std::string& message, int32_t* firstDevice = nullptr) {
  if (!PointDriverAtWorld(folder, message)) return false;
  for (int32_t u = 0; u < p.units; ++u) {
    SimTavi44Config config =
        DeviceUnit_SimTavi44(folder, static_cast<int32_t>(p.number), u, static_cast<int32_t>(p.units));
    config.default_errors = !p.errorsGiven;
    std::copy(std::begin(p.input), std::end(p.input), config.input_error);
    std::copy(std::begin(p.output), std::end(p.output), config.output_error);
    config.noise = p.noise;
    config.lag_frames = u > 0 ? static_cast<int32_t>(p.lag) : 0;
    SimTavi44Unit* unit = Create_SimTavi44(config);
    if (unit == nullptr) {
      message = "The simulated Tavi 4+4 unit's volume \"" + config.volume + "\" cannot be made.";
      return false;
    }
    const int32_t device = WorldDevice_SimTavi44(unit);
    if (u == 0 && firstDevice != nullptr) *firstDevice = device;
    if (p.loopback && device >= 0) {
      for (int32_t i = 0; i < 4; ++i) Wire_SimWorld(device, i, device, i);
    }
  }
  return true;
}

// A comma-separated list of numbers, at most max of them, each in low..high.
bool RealList(Reader& r, const Entry& e, size_t max, double low, double high, std::vector<double>& out) {
  out.clear();
  std::istringstream in(e.value);
  std::string item;
  while (std::getline(in, item, ',')) {
    Entry one{e.key, Trim(item), e.line};
    double v = 0;
    if (out.size() >= max) return r.Fail(e.line, "\"" + e.key + "\" holds more than " + std::to_string(max) + " numbers.");
    if (!r.Real(one, low, high, v)) return false;
    out.push_back(v);
  }
  if (out.empty()) return r.Fail(e.line, "\"" + e.key + "\" needs at least one number.");
  return true;
}

struct CameraPlan {
  SimCameraConfig config;
  int64_t board = 1;
};

bool ReadCamera(Reader& r, const Section& s, size_t boards, CameraPlan& p) {
  SimCameraConfig& c = p.config;
  c.dac = 0;
  for (const Entry& e : s.entries) {
    int64_t i = 0;
    const std::string& k = e.key;
    if (k == "board") {
      if (!r.Int(e, 1, static_cast<int64_t>(boards), p.board)) return false;
    } else if (k == "dac" || k == "port") {
      if (!r.Int(e, -1, 31, i)) return false;
      (k == "dac" ? c.dac : c.port) = static_cast<int32_t>(i);
    } else if (k == "line") {
      if (!r.Int(e, 0, 15, i)) return false;
      c.line = static_cast<int32_t>(i);
    } else if (k == "threshold") {
      if (!r.Real(e, -10.0, 10.0, c.threshold)) return false;
    } else if (k == "file") {
      // A plain name in the world's folder: nothing that leads out of it.
      if (e.value.empty() || e.value.find('/') != std::string::npos || e.value == "." || e.value == "..")
        return r.Fail(e.line, "\"file\" must name a file in the world's folder.");
      c.file = e.value;
    } else {
      return r.Fail(e.line, "unknown key \"" + k + "\" in [camera].");
    }
  }
  if (c.dac < 0 && c.port < 0) return r.Fail(s.line, "[camera] needs a trigger dac or port.");
  return true;
}

struct LightPlan {
  SimLightConfig config;
  int64_t board = 1;
};

bool ReadLight(Reader& r, const Section& s, size_t boards, LightPlan& p) {
  SimLightConfig& c = p.config;
  bool kindGiven = false;
  for (const Entry& e : s.entries) {
    int64_t i = 0;
    const std::string& k = e.key;
    if (k == "kind") {
      kindGiven = true;
      if (e.value == "monochromator") c.kind = SimLightKind::Monochromator;
      else if (e.value == "changer") c.kind = SimLightKind::FilterChanger;
      else if (e.value == "wheel") c.kind = SimLightKind::FilterWheel;
      else if (e.value == "linear") c.kind = SimLightKind::Linear;
      else return r.Fail(e.line, "light kind must be monochromator, changer, wheel or linear.");
    } else if (k == "board") {
      if (!r.Int(e, 1, static_cast<int64_t>(boards), p.board)) return false;
    } else if (k == "dac") {
      if (!r.Int(e, 0, 15, i)) return false;
      c.dac = static_cast<int32_t>(i);
    } else if (k == "port") {
      if (!r.Int(e, 8, 13, i)) return false;
      c.port = static_cast<int32_t>(i);
    } else if (k == "grating_offset") {
      if (!r.Real(e, -100.0, 100.0, c.grating_offset)) return false;
    } else if (k == "grating_slope") {
      if (!r.Real(e, -10.0, 10.0, c.grating_slope)) return false;
      if (c.grating_slope == 0.0) return r.Fail(e.line, "\"grating_slope\" cannot be 0.");
    } else if (k == "degree") {
      if (!r.Real(e, -89.0, 89.0, c.degree)) return false;
    } else if (k == "linear_offset") {
      if (!r.Real(e, 0.0, 2000.0, c.linear_offset)) return false;
    } else if (k == "linear_slope") {
      if (!r.Real(e, -10.0, 10.0, c.linear_slope)) return false;
      if (c.linear_slope == 0.0) return r.Fail(e.line, "\"linear_slope\" cannot be 0.");
    } else if (k == "settling") {
      if (!r.Real(e, 0.0, 1.0, c.settling)) return false;
    } else if (k == "switch_time") {
      if (!r.Real(e, 0.0, 1.0, c.switch_time)) return false;
    } else if (k == "filters") {
      if (!RealList(r, e, 16, 0.0, 2000.0, c.filters)) return false;
    } else if (k == "lines") {
      if (!RealList(r, e, 16, 0.0, 2000.0, c.lines)) return false;
    } else if (k == "line_heights") {
      if (!RealList(r, e, 16, 0.0, 1000.0, c.line_heights)) return false;
    } else if (k == "line_width") {
      if (!r.Real(e, 0.01, 100.0, c.line_width)) return false;
    } else if (k == "shutter") {
      if (e.value == "none") c.shutter = SimShutterKind::None;
      else if (e.value == "controller") c.shutter = SimShutterKind::Controller;
      else if (e.value == "line7") c.shutter = SimShutterKind::Line7;
      else return r.Fail(e.line, "shutter must be none, controller or line7.");
    } else {
      return r.Fail(e.line, "unknown key \"" + k + "\" in [light].");
    }
  }
  if (!kindGiven) return r.Fail(s.line, "[light] needs a kind.");
  return true;
}

struct FluorPlan {
  SimFluorCellConfig config;
  int64_t board = 1;
};

bool ReadFluorCell(Reader& r, const Section& s, size_t boards, FluorPlan& p) {
  SimFluorCellConfig& c = p.config;
  c.calcium.assign(MaxRegions_SimLight, {});
  for (const Entry& e : s.entries) {
    int64_t i = 0;
    const std::string& k = e.key;
    if (k == "board") {
      if (!r.Int(e, 1, static_cast<int64_t>(boards), p.board)) return false;
    } else if (k == "emit1" || k == "emit2") {
      if (!r.Int(e, -1, 15, i)) return false;
      (k == "emit1" ? c.emit1_adc : c.emit2_adc) = static_cast<int32_t>(i);
    } else if (k == "dark") {
      if (!r.Real(e, -10.0, 10.0, c.dark)) return false;
    } else if (k == "gain" || k == "gain2") {
      if (!r.Real(e, 0.0, 100.0, k == "gain" ? c.gain : c.gain2)) return false;
    } else if (k == "w1" || k == "w2") {
      if (!r.Real(e, 200.0, 1000.0, k == "w1" ? c.w1 : c.w2)) return false;
    } else if (k == "rmin" || k == "rmax") {
      if (!r.Real(e, 0.0, 1000.0, k == "rmin" ? c.rmin : c.rmax)) return false;
    } else if (k == "kd_sf") {
      if (!r.Real(e, 1e-12, 1.0, c.kd_sf)) return false;
    } else if (k == "sf") {
      if (!r.Real(e, 0.01, 100.0, c.sf)) return false;
    } else if (k == "regions") {
      if (!r.Int(e, 1, MaxRegions_SimLight, i)) return false;
      c.regions = static_cast<int32_t>(i);
    } else if (k == "brightness") {
      if (!RealList(r, e, MaxRegions_SimLight, 0.0, 1000.0, c.brightness)) return false;
    } else if (k.size() == 3 && k[0] == 'c' && k[1] == 'a' && k[2] >= '1' && k[2] <= '6') {
      auto& points = c.calcium[static_cast<size_t>(k[2] - '1')];
      points.clear();
      std::istringstream in(e.value);
      std::string item;
      while (std::getline(in, item, ',')) {
        const size_t colon = item.find(':');
        if (colon == std::string::npos) return r.Fail(e.line, "\"" + k + "\" needs time:calcium pairs.");
        double t = 0, ca = 0;
        if (!r.Real(Entry{k, Trim(item.substr(0, colon)), e.line}, 0.0, 1e6, t) ||
            !r.Real(Entry{k, Trim(item.substr(colon + 1)), e.line}, 0.0, 1.0, ca))
          return false;
        if (!points.empty() && t < points.back().first) return r.Fail(e.line, "\"" + k + "\" times must not fall.");
        if (points.size() >= 64) return r.Fail(e.line, "\"" + k + "\" holds more than 64 points.");
        points.emplace_back(t, ca);
      }
    } else if (k == "reference") {
      if (!r.Bool(e, c.reference)) return false;
    } else if (k == "reference_band") {
      if (!r.Real(e, 0.0, 2000.0, c.reference_band)) return false;
    } else {
      return r.Fail(e.line, "unknown key \"" + k + "\" in [fluorcell].");
    }
  }
  if (!(c.rmax > c.rmin)) return r.Fail(s.line, "[fluorcell] needs rmax above rmin.");
  return true;
}

}  // namespace

bool Load_SimWorld(const std::string& path, std::string& message) {
  message.clear();
  Reader r(path);
  std::vector<Section> sections;
  std::vector<BoardPlan> boards;
  std::vector<std::pair<SimEEPROMConfig, int64_t>> chips;
  std::vector<CellPlan> cells;
  std::vector<TaviPlan> tavis;
  std::vector<KovaPlan> kovas;
  std::vector<SimEchemCellConfig> echems;
  std::vector<Zento70Plan> zento70s;
  std::vector<ZentoPlan> zentos;
  std::vector<Zento80Plan> zento80s;
  std::vector<LightPlan> lights;
  std::vector<FluorPlan> fluors;
  std::vector<CameraPlan> cameras;
  bool ok = Parse(path, r, sections);
  // Everything is read and checked before anything is built.
  for (size_t i = 0; ok && i < sections.size(); ++i) {
    const Section& s = sections[i];
    if (s.name == "board") {
      boards.emplace_back();
      ok = ReadBoard(r, s, boards.back());
      for (size_t k = 0; ok && k + 1 < boards.size(); ++k) {
        if (boards[k].config.kind == boards.back().config.kind && boards[k].config.number == boards.back().config.number)
          ok = r.Fail(s.line, "two boards of one kind with the same number.");
      }
    } else if (s.name == "eeprom") {
      SimEEPROMConfig c;
      int64_t board = 1;
      if (boards.empty()) ok = r.Fail(s.line, "[eeprom] before any [board].");
      else ok = ReadEEPROM(r, s, boards.size(), c, board);
      chips.emplace_back(c, board);
    } else if (s.name == "tavi44") {
      tavis.emplace_back();
      ok = ReadTavi(r, s, tavis.back());
      for (size_t k = 0; ok && k + 1 < tavis.size(); ++k) {
        if (tavis[k].number == tavis.back().number) ok = r.Fail(s.line, "two Tavi 4+4 devices with the same number.");
      }
    } else if (s.name == "zento80") {
      zento80s.emplace_back();
      ok = ReadZento80(r, s, boards.size(), echems.size(), zento80s.back());
      for (size_t k = 0; ok && k + 1 < zento80s.size(); ++k) {
        if (zento80s[k].config.name == zento80s.back().config.name)
          ok = r.Fail(s.line, "two Zento 80 with the same name.");
      }
    } else if (s.name == "kova6") {
      kovas.emplace_back();
      ok = ReadKova(r, s, boards.size(), tavis.size(), kovas.back());
      for (size_t k = 0; ok && k + 1 < kovas.size(); ++k) {
        if (kovas[k].board == kovas.back().board && kovas[k].tavi == kovas.back().tavi &&
            kovas[k].config.board == kovas.back().config.board)
          ok = r.Fail(s.line, "two Kova 6 boards on one latch bit of a board.");
      }
    } else if (s.name == "light") {
      lights.emplace_back();
      if (boards.empty()) ok = r.Fail(s.line, "[light] before any [board].");
      else if (lights.size() > 1) ok = r.Fail(s.line, "more than one [light].");
      else ok = ReadLight(r, s, boards.size(), lights.back());
    } else if (s.name == "fluorcell") {
      fluors.emplace_back();
      if (boards.empty()) ok = r.Fail(s.line, "[fluorcell] before any [board].");
      else if (fluors.size() > 1) ok = r.Fail(s.line, "more than one [fluorcell].");
      else ok = ReadFluorCell(r, s, boards.size(), fluors.back());
    } else if (s.name == "camera") {
      cameras.emplace_back();
      if (boards.empty()) ok = r.Fail(s.line, "[camera] before any [board].");
      else if (cameras.size() > 1) ok = r.Fail(s.line, "more than one [camera].");
      else ok = ReadCamera(r, s, boards.size(), cameras.back());
    } else if (s.name == "echem") {
      echems.emplace_back();
      ok = ReadEchem(r, s, echems.back());
    } else if (s.name == "zento70") {
      zento70s.emplace_back();
      ok = ReadZento70(r, s, boards.size(), tavis.size(), echems.size(), zento70s.back());
      for (size_t k = 0; ok && k + 1 < zento70s.size(); ++k) {
        const Zento70Plan& a = zento70s[k];
        const Zento70Plan& b = zento70s.back();
        if (a.board == b.board && a.tavi == b.tavi) ok = r.Fail(s.line, "two Zento 70 potentiostats on one port.");
      }
    } else if (s.name == "zento50") {
      zentos.emplace_back();
      ok = ReadZento50(r, s, boards.size(), tavis.size(), zentos.back());
      for (size_t k = 0; ok && k + 1 < zentos.size(); ++k) {
        if (zentos[k].board == zentos.back().board && zentos[k].tavi == zentos.back().tavi)
          ok = r.Fail(s.line, "two Zento 50 potentiostats on one board.");
      }
    } else {
      CellPlan p;
      if (boards.empty()) ok = r.Fail(s.line, "[cell] before any [board].");
      else ok = ReadCell(r, s, boards.size(), p);
      cells.push_back(p);
    }
  }
  if (ok && !IsAttached_SimWorld()) ok = r.Fail(0, "no world is attached.");
  if (!ok) {
    message = r.Message();
    return false;
  }
  std::lock_guard lock(Mutex_SimWorld());
  std::vector<int32_t> ids;
  for (const BoardPlan& b : boards) {
    const int32_t id = AddBoard_SimWorld(b.config);
    if (id < 0) {
      message = "World file \"" + path + "\": a board could not be added (a board of that kind and number exists).";
      return false;
    }
    ids.push_back(id);
    if (b.loopback) LoopBack_SimWorld(id);
    if (b.rell5) AddRell5_SimWorld(id);
  }
  for (auto& [c, board] : chips) {
    c.device = ids[static_cast<size_t>(board - 1)];
    if (AddEEPROM_SimWorld(c) < 0) {
      message = "World file \"" + path + "\": an EEPROM could not be added (check its lines and size).";
      return false;
    }
  }
  for (size_t i = 0; i < cells.size(); ++i) {
    CellPlan& p = cells[i];
    const int32_t device = ids[static_cast<size_t>(p.board - 1)];
    const std::string name = "cell " + std::to_string(i + 1);
    p.config.command_net = Net_SimWorld(name + " command");
    p.config.monitor_net = Net_SimWorld(name + " monitor");
    ConnectOutput_SimWorld(device, static_cast<int32_t>(p.command), p.config.command_net);
    ConnectInput_SimWorld(device, static_cast<int32_t>(p.monitor), p.config.monitor_net);
    if (AddCell_SimWorld(p.config) < 0) {
      message = "World file \"" + path + "\": a cell could not be added.";
      return false;
    }
  }
  std::vector<int32_t> taviDevices;
  for (const TaviPlan& p : tavis) {
    int32_t device = -1;
    if (!AddTavi(Folder_SimWorld(), p, message, &device)) return false;
    taviDevices.push_back(device);
  }
  for (KovaPlan& p : kovas) {
    if (p.tavi > 0) {
      // On a unit's amplifier port as the Zento 58 has it: its fifth output
      // the test DAC, its ninth input the multiplexer, bit 12 the EEPROM's data-out.
      p.config.device = taviDevices[static_cast<size_t>(p.tavi - 1)];
      p.config.test_dac = 4;
      p.config.mux_adc = 8;
      p.config.eeprom_do_bit = 12;
    } else {
      p.config.device = ids[static_cast<size_t>(p.board - 1)];
      p.config.eeprom_do_bit = EEPROMDataOutBit_SimWorld(p.config.device);
    }
    const int32_t id = p.config.device < 0 ? -1 : Add_SimKova6(p.config);
    if (id < 0) {
      message = "World file \"" + path + "\": a Kova 6 could not be added.";
      return false;
    }
    if (p.letter != 0) WriteIdentity_SimKova6(id, p.letter, p.serial);
  }
  for (ZentoPlan& p : zentos) {
    if (p.tavi > 0) {
      // As a Zento 70 there: the unit's ninth input, its digital input bit 12.
      p.config.device = taviDevices[static_cast<size_t>(p.tavi - 1)];
      p.config.mux_adc = 8;
      p.config.eeprom_do_bit = 12;
      p.config.test_dac = 4;
    } else {
      p.config.device = ids[static_cast<size_t>(p.board - 1)];
      p.config.eeprom_do_bit = EEPROMDataOutBit_SimWorld(p.config.device);
    }
    for (int32_t b = 0; b < 2; ++b)
      if (p.cell[b]) p.config.cell[b] = Add_SimEchemCell(p.cells[b]);
    if (p.config.device < 0 || Add_SimZento5x(p.config) < 0) {
      message = "World file \"" + path + "\": a Zento 50 could not be added.";
      return false;
    }
  }
  std::vector<int32_t> echemIds;
  for (const SimEchemCellConfig& c : echems) echemIds.push_back(Add_SimEchemCell(c));
  for (Zento70Plan& p : zento70s) {
    SimZento70Config& c = p.config;
    if (p.tavi > 0) {
      // A unit's ninth input is its multiplexer, its digital input bit 12 the EEPROM's data-out.
      c.device = taviDevices[static_cast<size_t>(p.tavi - 1)];
      c.mux_adc = 8;
      c.eeprom_do_bit = 12;
    } else {
      c.device = ids[static_cast<size_t>(p.board - 1)];
      c.eeprom_do_bit = EEPROMDataOutBit_SimWorld(c.device);
    }
    if (p.cell[0] > 0) c.disk.cell = echemIds[static_cast<size_t>(p.cell[0] - 1)];
    if (p.cell[1] > 0) c.ring.cell = echemIds[static_cast<size_t>(p.cell[1] - 1)];
    if (c.device < 0 || Add_SimZento70(c) < 0) {
      message = "World file \"" + path + "\": a Zento 70 could not be added.";
      return false;
    }
  }
  for (LightPlan& p : lights) {
    p.config.device = ids[static_cast<size_t>(p.board - 1)];
    SetSource_SimLight(p.config);
  }
  for (FluorPlan& p : fluors) {
    p.config.device = ids[static_cast<size_t>(p.board - 1)];
    SetCell_SimLight(p.config);
  }
  for (CameraPlan& p : cameras) {
    p.config.device = ids[static_cast<size_t>(p.board - 1)];
    SetCamera_SimCamera(p.config);
  }
  for (Zento80Plan& p : zento80s) {
    if (!LinkFolderForSerialPorts_SimWorld(message)) return false;
    p.config.device = p.board > 0 ? ids[static_cast<size_t>(p.board - 1)] : -1;
    if (p.cell > 0) p.config.echem_cell = echemIds[static_cast<size_t>(p.cell - 1)];
    if (Add_SimZento80(p.config) < 0) {
      message = "World file \"" + path + "\": the Zento 80 \"" + p.config.name + "\" could not be added.";
      return false;
    }
  }
  return true;
}

bool Start_SimWorld(const std::string& worldFile, std::string& message) {
  message.clear();
  // The world's folder lies in the user's folder: that is made first, as the
  // program makes it (for the user alone), not as a mere parent of this one.
  char user[1024];
  UserFolder_SysFiles(user, 1023);
  const std::string folder = DefaultFolder_SimWorld();
  if (!Attach_SimWorld(folder)) {
    message = "The simulated world's folder \"" + folder + "\" cannot be made.";
    return false;
  }
  if (!worldFile.empty()) {
    if (Load_SimWorld(worldFile, message)) return true;
    Detach_SimWorld();
    return false;
  }
  SetFollowConfiguration_SimWorld(true);
  // The interface as delivered is a Tavi 4+4: one unit, its outputs looped
  // back, its volume in the world's folder. The instrument on it, and the
  // cell, come when the program says what its configuration names (SimLab).
  int32_t tavi = -1;
  AddTavi(folder, TaviPlan{}, message, &tavi);  // on failure the framework's boards still work
  StartLab_SimWorld(tavi);
  return true;
}

void Stop_SimWorld() {
  Clear_SimLight();
  Clear_SimZento80();
  DestroyAll_SimTavi44();
  Clear_SimKova6();
  Clear_SimZento70();
  Clear_SimEchemCell();
  Clear_SimZento5x();
  Detach_SimWorld();
  StartLab_SimWorld(-1);
}
