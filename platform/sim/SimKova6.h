#pragma once
#include <cstdint>
#include <string>

// The Kova 6 patch-clamp amplifier board on the world's amplifier port bus:
// it decodes the 16-bit command words of its 48 registers (14 eight-bit DACs,
// 10 twelve-bit DACs sent as three nibbles and a latch, 24 switch registers
// sent in pairs) while its board latch selects it, routes its monitor
// multiplexer to the multiplexer ADC (channel 10 the stimulus DAC through the
// multiplexer path's gain, 13 the test DAC, 1 and 5 the EEPROM-select sense),
// and carries its large paged EEPROM on the command port's lines, selected
// (active low) by bit 2 of register 24. Its current monitor follows the
// stimulus at every conversion: the current of the pipette (in the bath, or
// through a cell) against the pipette-offset DAC, through the range's gain.

struct SimKova6Config {
  int32_t device = 0;       // the interface board the amplifier hangs on
  int32_t port = 9;         // command port
  int32_t board = 0;        // latch bit of this board (0..3)
  int32_t stim_dac = 3;     // interface output of the stimulus
  int32_t test_dac = 0;     // interface output of the test DAC
  int32_t mux_adc = 7;      // interface input of the multiplexer
  double mux_gain = 1.0;    // hidden gain of the stimulus path to the multiplexer (channel 10)
  bool select_sense = true; // the board tells on channels 1 and 5 that its EEPROM has a chip select
  int32_t imon_adc = 6;     // interface input of the current monitor
  // The pipette in the bath: its resistance and the offset its electrode
  // adds; the current reaches the monitor through the range's true gain.
  double pipette_r = 5e6;           // ohm
  double pipette_offset = 0.0031;   // volts
  double range_gain[3] = {5e6, 5e8, 5e10};  // V/A at output gain x1
  // A cell sealed onto the pipette (cell_cm > 0): the pipette resistance is
  // then the series resistance to a membrane of cell_cm in parallel with
  // cell_rm (0: no leak); without it the pipette sits in the bath.
  double cell_cm = 0.0;             // farad
  double cell_rm = 0.0;             // ohm
  // The pipette's own capacitance, charged with the time constant of the
  // headstage at every step of the pipette potential (0: none), and the
  // C-fast injections against it: farad per DAC unit (and added in the high
  // range), DAC units per switched step, the tau steps of C-fast 2, and the
  // time constant of C-fast 1.
  double pipette_c = 0.0;
  double pipette_tau = 2e-6;
  double cfast_unit = 1e-12 / 170.667;
  double cfast_high_unit = 0.6666666666700001e-11 / 170.667;
  double cfast_switch_units = 200.0;
  double cfast_tau_step = 0.5e-6;
  double cfast1_tau = 0.2e-6;
  // The C-slow circuit: its injection capacitors (C-slow ranges 1..3), and the
  // constants of its capacitance and G-series DACs.
  double cslow_injection[3] = {3e-13, 1e-12, 1e-11};
  double cslow_k = 10000.0;
  double gseries_k = 0.41;
  // One of the oldest boards, without a version in its EEPROM ('A', 'B' or
  // 'P'; 0: a board that carries its version): how it answers the
  // measurement of its version on the multiplexer channels 7, 9 and 13.
  char old_letter = 0;
  // The clipping indicator of the board's current monitor: the input flag it
  // raises on the interface, and whether it is stuck (cannot be cleared).
  int32_t clip_input = 0;
  bool stuck_clipping = false;
  double vp_slope = 10240.0;        // pipette-offset DAC units per volt
  double vp_zero = 2048.0;          // its units at 0 V
  std::string eeprom_file;  // image in the world's folder; empty: not kept
  int32_t eeprom_in_port = 17;
  int32_t eeprom_do_bit = 15;
};

// Adds the board; its id, or -1 when no world is attached.
int32_t Add_SimKova6(const SimKova6Config& config);
// The register as the board decoded it (0 for a number outside 0..47).
uint16_t Register_SimKova6(int32_t id, int32_t reg);
// Words the board took (latched to it) since it was added.
int64_t Words_SimKova6(int32_t id);
// The EEPROM chip of the board (for images written at the factory).
int32_t EEPROM_SimKova6(int32_t id);
// The factory's identity written into the board's EEPROM while it is erased:
// its header and the serial number (up to six digits) with the board letter.
void WriteIdentity_SimKova6(int32_t id, char letter, const std::string& serial);
// Sticks or frees the board's clipping indicator.
void SetStuckClipping_SimKova6(int32_t id, bool stuck);
// The membrane potential of the board's cell now (0 without a cell).
double MembraneVolts_SimKova6(int32_t id);
// The extension board of a Tavi rack: its small byte EEPROM (the rack's
// version string from address 0) sits on the amplifier port's lines and is selected while no amplifier board
// is latched (board latch 8) and register 45 routes the EEPROM data path with
// the extension select (bit 3 set, bit 1 clear).
struct SimRackExtensionConfig {
  int32_t device = 0;
  int32_t port = 9;            // command port of the rack (12 for the second)
  int32_t eeprom_in_port = 17; // data-out input port (20 for the second rack)
  int32_t eeprom_do_bit = 15;
  std::string eeprom_file;     // image in the world's folder; empty: not kept
};
// Adds the rack extension; the id of its EEPROM chip, or -1.
int32_t AddRackExtension_SimKova6(const SimRackExtensionConfig& config);

// Forgets every board (the world's detach removes their listeners).
void Clear_SimKova6();
