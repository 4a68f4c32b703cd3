#pragma once
#include <cstdint>
#include <string>

#include "platform/sim/SimEchemCell.h"

// The laboratory a run of the program finds when no world file is named: the
// hardware the configuration names, so that a first run answers as a set-up
// on the bench does. The program says what it is about to initialise (its
// interface, the amplifier or potentiostat on it, the version and the number
// of amplifiers) and the lab puts that instrument on the interface with a
// model cell on its electrodes: the whole-cell model for the patch-clamp
// programs, a Randles cell around its open-circuit potential for the others.

enum class SimLabInstrument : int32_t {
  None = 0,     // an interface with its outputs looped back to its inputs
  Zento5x = 1,  // the Zento 51, 52 and 58 (the last with its Kova 6 patch-clamp board)
  Zento70 = 2,  // the Zento 70 and 74 (the latter with its ring amplifier)
  Zento80 = 3,  // the Zento 80 on a serial line
};

struct SimLabChoice {
  int32_t board = 3;         // the interface: 0 Brio-2, 1 Brio-3, 2 racks, 3 Tavi 4+4, 4 none
  int32_t board_number = 0;  // the framework's number of a board (racks: the device number)
  SimLabInstrument instrument = SimLabInstrument::None;
  char letter = 0;           // the version letter (0: the family's first)
  int32_t amplifiers = 1;    // 2: the instrument's second amplifier is there too
  bool whole_cell = false;   // patch clamp: the whole-cell model in place of the Randles cell
  std::string serial_port;   // the Zento 80's port name (empty: "Zento80")
  bool operator==(const SimLabChoice&) const = default;
};

// The whole-cell model behind the pipette: series resistance, membrane
// resistance and capacitance, and the pipette's own capacitance.
constexpr double WholeCellRs_SimLab = 10e6;
constexpr double WholeCellRm_SimLab = 500e6;
constexpr double WholeCellCm_SimLab = 22e-12;
constexpr double WholeCellCp_SimLab = 3e-12;
// The electrochemical cell of the potentiostats.
SimEchemCellConfig RandlesCell_SimLab();
// The whole-cell model as the cell a potentiostat works on.
SimEchemCellConfig WholeCell_SimLab();

// Builds the choice into the world when it follows the configuration
// (Start_SimWorld without a world file); otherwise, or when that choice is
// built already, nothing happens. A different choice takes the place of the
// one built before: the world starts afresh. False with a message when an
// instrument could not be added.
bool Follow_SimLab(const SimLabChoice& choice, std::string& message);
// What the lab holds now (the default choice while nothing was built).
SimLabChoice Built_SimLab();
// The electrochemical cell on the instrument's first amplifier (-1: none).
int32_t Cell_SimLab();
// The Kova 6 board of a Zento 58 (-1: none).
int32_t Kova6_SimLab();
// The instrument, as its own simulator numbers it (SimZento5x, SimZento70 or
// SimZento80 by the choice's instrument; -1: none).
int32_t Instrument_SimLab();
