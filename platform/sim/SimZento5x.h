#pragma once
#include <cstdint>
#include <string>

// The Zento 50 potentiostat's amplifier boards on the world's amplifier port
// bus: board 1 (the Zento 51, the first amplifier of every version) and, on
// the Zento 52, board 2. Each decodes its 64 registers (8-bit and 12-bit
// DACs, the dual 16-bit DAC loaded through two byte registers, switch
// groups) while its select group holds 14, carries its own paged EEPROM on
// the command port's lines (selected by switch 32.A while the board is
// selected), puts status bits 8-10 on the status input (8 and 9 while a
// board's current or potential monitor is beyond its 10 V, held until they
// are read), and drives its
// monitors from an electrochemical cell of the world or from its own model
// cells (100 ohm, 10 kohm, 1 Mohm). Its multiplexer (8 the 10 V reference,
// 9 analog ground, 14 the booster sense) shares the multiplexer ADC with
// the other board, the selected one driving it. Every board has hidden
// errors that the factory scale written into its erased EEPROM corrects.

// Hidden errors of one board.
struct SimZento5xErrors {
  double mux_gain = 1.0;        // multiplexer reading = gain x volts + offset
  double mux_offset = 0.0;
  double init_factor = 0.9765625;   // initial-value DAC volts per volt (potentiostatic; on the
                                    // ring amplifier of a Zento 52 the DAC drives the opposite way)
  double init_factor_gal = 0.9765625;  // per volt of current x feedback (galvanostatic)
  double init_offset = 0.0;     // DAC volts that give zero
  double subtr_offset = 0.0;    // subtraction DAC volts that subtract nothing
  // Subtraction DAC volts per ampere taken off the current monitor, per
  // feedback (potentiostatic), and per volt taken off the voltage monitor
  // (galvanostatic, the same for every feedback).
  double subtr_factor[3] = {50.0, 5000.0, 500000.0};
  double subtr_factor_gal = 1.0;
  double stim_offset = 0.0;     // volts the stimulus path adds at its input
  double current_factor[12] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};  // monitor volts x factor = ideal
  double current_offset[12] = {};
  // Seconds of the first-order lag of each range's current monitor (the
  // feedback's stray capacitance): what an impedance calibration measures.
  double current_lag[12] = {};
  double voltage_factor[4] = {1, 1, 1, 1};
  double voltage_offset[4] = {};
  // The paths the self-tests measure; the defaults are an ideal board.
  double x100_gain = 100.0;     // multiplexer reading with its x100 = gain x volts + offset
  double x100_offset = 0.0;
  double stim_scale_gain[4] = {1, 1, 1, 1};  // each stimulus-input scale's gain error
  double stim_filter_gain[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  double stim_filter_offset = 0.0;
  double stim_filter_tau[8] = {};     // s, seen on multiplexer channel 0
  double control_tau[8] = {};         // s, per control bandwidth, seen on the counter electrode
  double current_filter_tau[7] = {};  // s, on the current monitor
  double voltage_filter_tau[7] = {};  // s, on the voltage monitor
  double internal_ground = 0.0;       // V on the reference output when grounded
  // Codes of the trim DACs at which their outputs are null.
  double we_null[3] = {2047, 2047, 2047};        // working electrode, per feedback
  double coamp_null[2][3] = {{2047, 2047, 2047}, {2047, 2047, 2047}};
  double coamp_per_unit = 0.001;                 // V per code on the reference output
  double current_null[12] = {2047, 2047, 2047, 2047, 2047, 2047, 2047, 2047, 2047, 2047, 2047, 2047};
  double voltage_null[4] = {2047, 2047, 2047, 2047};
  double current_out_gain[4] = {1, 1, 1, 1};  // the test DAC through the current output amplifier
  double clamp_per_unit = 0.0625;   // counter-electrode gain per clamp-gain code
  double ir_slope = 1.0 / 4096.0;   // IR compensation gain per code
  double ir_offset = 0.0;
  double ir_fix_null = 2047;
  double cmr_null[2] = {2047, 2047};  // CMR-1, CMR-2 (second board)
  double measured_volt_null = 2047;   // second board
  double ocp_null = 127;              // second board, 8-bit
  bool dead_current_path = false;     // the current output amplifier answers nothing
};

struct SimZento5xConfig {
  int32_t device = 0;           // the interface the potentiostat hangs on
  int32_t port = 9;             // register port (command port)
  int32_t status_port = 17;     // status bits and EEPROM data-out
  int32_t eeprom_do_bit = 15;   // the status port's bit carrying EEPROM data-out (12 on a Tavi 4+4 unit)
  int32_t test_dac = 10;        // the interface's test DAC (4, its T output, on a Tavi 4+4 unit)
  int32_t mux_adc = 7;          // the interface input of the multiplexer (8 on a Tavi 4+4 unit)
  int32_t boards = 1;           // 1 a Zento 51 (or the Zento 58's board 1), 2 a Zento 52
  char letter = 'A';            // version letter written into an erased EEPROM ('A', 'B', 'C')
  std::string serial = "500001";  // six digits, likewise
  int32_t booster = 0;          // 0 none, 1 the 20 A, 2 the 50 A booster on mux channel 14
  bool manual_standby = false;  // status bit 10
  bool overload[2] = {};        // status bits 8 and 9 held up whatever the monitors say
  bool factory_scale = true;    // an erased EEPROM gets the scale that matches the errors (else an
                                // empty scale record; the identity it gets either way)
  bool big_endian_images = false;  // the factory wrote its scale on a big-endian host
  SimZento5xErrors errors[2];
  int32_t cell[2] = {-1, -1};   // electrochemical cells (SimEchemCell ids) on the boards, -1 none
  std::string eeprom_file[2];   // images in the world's folder; empty: not kept
};

// Errors that differ from the ideal a little, as every real board's do
// (board 0 or 1 take different ones).
SimZento5xErrors TypicalErrors_SimZento5x(int32_t board);
// Typical errors and, in addition, every path of the self-tests off its
// ideal (trim nulls, x100, scales, filters, clamp gain, IR compensation,
// common-mode bowls): what a calibration has to find.
SimZento5xErrors ServiceErrors_SimZento5x(int32_t board);

// Adds the potentiostat; its id, or -1 when no world is attached or the
// configuration is out of range.
int32_t Add_SimZento5x(const SimZento5xConfig& config);
// A register of board 1 or 2 as the board decoded it (0 outside 0..63).
uint16_t Register_SimZento5x(int32_t id, int32_t board, int32_t reg);
// The EEPROM chip of board 1 or 2.
int32_t EEPROM_SimZento5x(int32_t id, int32_t board);
// The factory's images: the version page and the 1024-byte scale image.
void FactoryImages_SimZento5x(const SimZento5xConfig& config, int32_t board, uint8_t* versionPage,
                              uint8_t* scaleImage);
void SetManualStandby_SimZento5x(int32_t id, bool on);
void SetOverload_SimZento5x(int32_t id, int32_t board, bool on);
// Forgets every potentiostat (the world's detach removes their listeners).
void Clear_SimZento5x();
