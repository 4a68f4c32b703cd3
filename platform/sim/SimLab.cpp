#include "platform/sim/SimLab.h"

#include <algorithm>
#include <iterator>

#include "platform/sim/SimKova6.h"
#include "platform/sim/SimWorld.h"
#include "platform/sim/SimWorldInternal.h"
#include "platform/sim/SimZento5x.h"
#include "platform/sim/SimZento70.h"
#include "platform/sim/SimZento80.h"

namespace {

// What the lab holds; the delivered Tavi 4+4 unit comes with the world.
struct Lab {
  bool built = false;
  SimLabChoice choice;
  int32_t taviDevice = -1;
  int32_t cell = -1;
  int32_t kova = -1;
  int32_t instrument = -1;
};
Lab TheLab;

char LetterIn(char letter, char first, char last, char otherwise) {
  return letter >= first && letter <= last ? letter : otherwise;
}

// The interface the instrument hangs on: the delivered Tavi 4+4 unit, or the
// board of that kind and number, made now as the program would make it.
int32_t Interface(const SimLabChoice& c) {
  switch (c.board) {
    case 0: return BoardOnDemand_SimWorld(SimBoardKind::Brio2, c.board_number);
    case 1: return BoardOnDemand_SimWorld(SimBoardKind::Brio3, c.board_number);
    case 2: return BoardOnDemand_SimWorld(SimBoardKind::Racks, c.board_number);
    case 3: return TheLab.taviDevice;
    default: return -1;
  }
}

SimEchemCellConfig CellFor(const SimLabChoice& c) { return c.whole_cell ? WholeCell_SimLab() : RandlesCell_SimLab(); }

bool AddZento5x(const SimLabChoice& c, int32_t device, std::string& message) {
  SimZento5xConfig z;
  z.device = device;
  // The patch-clamp programs drive the Zento 58, whose second board is the
  // Kova 6 patch-clamp amplifier.
  z.letter = LetterIn(c.letter, 'A', 'C', c.whole_cell ? 'C' : c.amplifiers > 1 ? 'B' : 'A');
  z.boards = z.letter == 'B' ? 2 : 1;
  z.serial = "500001";
  z.eeprom_file[0] = "zento5x-1.eep";
  z.eeprom_file[1] = "zento5x-2.eep";
  if (c.board == 3) {
    // A Tavi 4+4 unit: its ninth input is the multiplexer, its digital input
    // bit 12 the EEPROM's data-out.
    z.mux_adc = 8;
    z.eeprom_do_bit = 12;
    z.test_dac = 4;
  } else {
    z.eeprom_do_bit = EEPROMDataOutBit_SimWorld(device);
  }
  for (int32_t b = 0; b < z.boards; ++b) {
    z.cell[b] = Add_SimEchemCell(CellFor(c));
    // The boards are ideal but for their filters and control amplifier, which
    // have the bandwidths of a board on the bench: the self-tests of a
    // calibration measure them.
    const SimZento5xErrors bench = ServiceErrors_SimZento5x(b);
    SimZento5xErrors& e = z.errors[b];
    std::copy(std::begin(bench.stim_filter_tau), std::end(bench.stim_filter_tau), e.stim_filter_tau);
    std::copy(std::begin(bench.control_tau), std::end(bench.control_tau), e.control_tau);
    std::copy(std::begin(bench.current_filter_tau), std::end(bench.current_filter_tau), e.current_filter_tau);
    std::copy(std::begin(bench.voltage_filter_tau), std::end(bench.voltage_filter_tau), e.voltage_filter_tau);
  }
  TheLab.cell = z.cell[0];
  TheLab.instrument = Add_SimZento5x(z);
  if (TheLab.instrument < 0) {
    message = "The simulated Zento 50 could not be added.";
    return false;
  }
  if (z.letter != 'C') return true;
  SimKova6Config k;
  k.device = device;
  k.board = 1;
  k.stim_dac = 2;
  k.imon_adc = 4;
  k.vmon_adc = 3;
  k.mux_adc = z.mux_adc;
  k.eeprom_do_bit = z.eeprom_do_bit;
  if (c.board == 3) k.test_dac = 4;
  k.eeprom_file = "kova6.eep";
  // The whole cell sealed onto the pipette, and an electrode without an offset
  // of its own, so that the current is the cell's alone; the pipette's
  // capacitance is what C-fast compensates.
  k.pipette_r = WholeCellRs_SimLab;
  k.cell_cm = WholeCellCm_SimLab;
  k.cell_rm = WholeCellRm_SimLab;
  k.pipette_offset = 0.0;
  k.pipette_c = WholeCellCp_SimLab;
  // The headstage's own current noise, as every probe has it: the C-fast
  // table's calibration checks it against its limits.
  k.current_noise = 1e-12;
  // The bench does what the calibration asks of a person: it shields the
  // probe input, or connects the MK6 model circuit at 10 MOhm.
  k.probe_follows = true;
  TheLab.kova = Add_SimKova6(k);
  if (TheLab.kova < 0) {
    message = "The simulated Kova 6 board of the Zento 58 could not be added.";
    return false;
  }
  // The Zento 58 USB carries a Kova 6 USB board ('T'), the others an 'R'.
  WriteIdentity_SimKova6(TheLab.kova, c.board == 3 ? 'T' : 'R', "580001");
  return true;
}

bool AddZento70(const SimLabChoice& c, int32_t device, std::string& message) {
  SimZento70Config z;
  z.device = device;
  const bool usb = c.board == 3;
  z.letter = LetterIn(c.letter, 'A', 'N', c.amplifiers > 1 ? (usb ? 'N' : 'H') : (usb ? 'L' : 'F'));
  z.eeprom_file = "zento70.eep";
  if (usb) {
    z.mux_adc = 8;
    z.eeprom_do_bit = 12;
  } else {
    z.eeprom_do_bit = EEPROMDataOutBit_SimWorld(device);
  }
  z.disk.cell = TheLab.cell = Add_SimEchemCell(CellFor(c));
  z.ring.cell = Add_SimEchemCell(CellFor(c));
  TheLab.instrument = Add_SimZento70(z);
  if (TheLab.instrument < 0) {
    message = "The simulated Zento 70 could not be added.";
    return false;
  }
  return true;
}

bool AddZento80(const SimLabChoice& c, int32_t device, std::string& message) {
  if (!LinkFolderForSerialPorts_SimWorld(message)) return false;
  SimZento80Config z;
  if (!c.serial_port.empty()) z.name = c.serial_port;
  z.device = device;
  // Its signals on the channels the program gives a Zento 80.
  z.stim_dac = 3;
  z.voltage_adc = 5;
  z.current_adc = 6;
  z.echem_cell = TheLab.cell = Add_SimEchemCell(CellFor(c));
  TheLab.instrument = Add_SimZento80(z);
  if (TheLab.instrument < 0) {
    message = "The simulated Zento 80 \"" + z.name + "\" could not be added.";
    return false;
  }
  return true;
}

}  // namespace

SimEchemCellConfig RandlesCell_SimLab() {
  SimEchemCellConfig c;
  c.name = "Randles cell";
  c.rs = 100.0;
  c.cdl = 20e-6;
  c.rct = 10e3;
  c.eoc = 0.25;
  return c;
}

SimEchemCellConfig WholeCell_SimLab() {
  SimEchemCellConfig c;
  c.name = "whole cell";
  c.rs = WholeCellRs_SimLab;
  c.cdl = WholeCellCm_SimLab;
  c.rct = WholeCellRm_SimLab;
  c.eoc = 0.0;
  return c;
}

void StartLab_SimWorld(int32_t taviDevice) { TheLab = Lab{false, SimLabChoice{}, taviDevice, -1, -1, -1}; }

bool Follow_SimLab(const SimLabChoice& choice, std::string& message) {
  message.clear();
  if (!FollowsConfiguration_SimWorld()) return true;
  if (TheLab.built ? choice == TheLab.choice : choice.instrument == SimLabInstrument::None) return true;
  if (TheLab.built) {
    // Instruments stay on their lines until the world goes: a new choice
    // starts the world afresh, as a new bench would.
    Stop_SimWorld();
    if (!Start_SimWorld("", message)) return false;
  }
  TheLab.built = true;
  TheLab.choice = choice;
  if (choice.instrument == SimLabInstrument::None) return true;
  const int32_t device = Interface(choice);
  if (device < 0 && choice.instrument != SimLabInstrument::Zento80) {
    message = "The simulated world has no interface for the instrument.";
    return false;
  }
  switch (choice.instrument) {
    case SimLabInstrument::Zento5x: return AddZento5x(choice, device, message);
    case SimLabInstrument::Zento70: return AddZento70(choice, device, message);
    case SimLabInstrument::Zento80: return AddZento80(choice, device, message);
    default: return true;
  }
}

SimLabChoice Built_SimLab() { return TheLab.choice; }

int32_t Cell_SimLab() { return TheLab.cell; }

int32_t Kova6_SimLab() { return TheLab.kova; }

int32_t Instrument_SimLab() { return TheLab.instrument; }
