#pragma once
#include <cstdint>
#include <string>

// The Kova 6 patch-clamp amplifier board on the world's amplifier port bus:
// it decodes the 16-bit command words of its 48 registers (14 eight-bit DACs,
// 10 twelve-bit DACs sent as three nibbles and a latch, 24 switch registers
// sent in pairs) while its board latch selects it, routes its monitor
// multiplexer to the multiplexer ADC through its amplifier (channel 10 the
// stimulus DAC inverted through the multiplexer path's gain, or an older
// board's pipette in current clamp, 13 the test
// DAC, 1 and 5 the EEPROM-select sense, and the circuits the calibration
// measures: 0 the reference, 3 the C-slow model membrane, 4 the C-fast
// injection, 6 the probe offset, 14 the current monitor, 15 the test DAC's
// current path),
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
  // time constant of C-fast 1. The farads per unit are those of nominal
  // injection capacitors: C-fast injects through the true ones (inj_cap).
  double pipette_c = 0.0;
  double pipette_tau = 2e-6;
  double cfast_unit = 1e-12 / 170.667;
  double cfast_high_unit = 0.6666666666700001e-11 / 170.667;
  // The DAC units each switch bit of C-fast 1 (3 bits) and C-fast 2 (4 bits)
  // adds, as the calibration's add tables measure them.
  double cfast1_switch_units[3] = {200.0, 400.0, 800.0};
  double cfast2_switch_units[4] = {200.0, 400.0, 800.0, 1600.0};
  double cfast_tau_step = 0.5e-6;
  double cfast1_tau = 0.2e-6;
  // The C-slow circuit: its injection capacitors (C-slow ranges 1..3), and the
  // constants of its capacitance and G-series DACs.
  double cslow_injection[3] = {3e-13, 1e-12, 1e-11};
  double cslow_k = 10000.0;
  double gseries_k = 0.41;
  // The capacitance DAC units each C-slow switch bit adds (5 bits), and the
  // factor of each G-series switch code (codes 7, 3, 1, 0 are the used ones).
  double cslow_switch_units[5] = {2048.0, 4096.0, 8192.0, 16384.0, 32768.0};
  double gseries_factor[8] = {100.0, 10.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.3};
  // The C-slow fraction DAC value at which the model membrane's time
  // constant would vanish (it shrinks in proportion up to there).
  double rs_fraction_k = 171.85;
  // What the calibration measures through the monitor multiplexer: its
  // amplifier's gain and offset (channel 5 is its ground), the gain of the
  // stimulus DAC to the reference (channel 0; five times with the doubled
  // reference), the current-monitor path of the test DAC (channel 15), the
  // Rs compensation (DAC units for unit feedback, and its switch's factor)
  // and the leak subtraction (DAC units for unit gain, its switch's factor).
  double mux_amp_gain = 1.0;
  double mux_offset = 0.0;
  double stim_gain = 0.1;
  double imon_test_gain = 1.0;
  double rs_k = 20500.0;
  double rs_factor = 5.0;
  double gleak_k = 409.6;
  double gleak_factor = 10.0;
  // The stimulus scale path of the test DAC (test DAC path 3): its DAC value
  // for no scaling and its constant; the stimulus's own offset (volts at
  // the stimulus DAC, seen inverted on multiplexer channel 10); the probe's
  // offset per current range (volts at the headstage output) and the step of
  // the probe offset DAC; the probe offset channel 6 shows (a 1.33th of it).
  double stim_scale_b = 128.0;
  double stim_scale_k = -10.0;
  double stim_offset = 0.0;
  double probe_offset[3] = {0.0, 0.0, 0.0};
  double probe_dac_step = 0.15e-3;
  double vp_probe_offset = 0.0;
  // The test integrator on multiplexer channel 4: where its output starts
  // and the time constant with which it settles to 0 (0: it never does).
  double integrator_volts = 0.0;
  double integrator_tau = 1.0;
  // The voltage monitor on its own input (-1: none): volts per stimulus volt
  // and offset, plain and with the x100 gain.
  int32_t vmon_adc = -1;
  double vmon_gain = 1.0;
  double vmon_offset = 0.0;
  double vmon_x100_gain = 10.0;
  double vmon_x100_offset = 0.0;
  // A board with the reference gain trim ('Y'): its DAC takes the place of
  // the Rs compensation DAC, its switch the place of Rs compensation on. The
  // trimmed reference gain is 1 + slope x (zero - DAC), the zero crossing of
  // the normal and of the extended stimulus range hidden.
  bool ref_gain_trim = false;
  double trim_zero[2] = {2321.4, 1875.6};
  double trim_slope = 8e-5;
  // What sits at the probe input: the pipette (in the bath or on the cell
  // above), nothing (shielded), or the MK6 model circuit set to 10 MOhm with
  // the DA-0 cable on the bath side.
  enum class Probe { pipette, shielded, model } probe = Probe::pipette;
  // The bench does what the program asks a person to do: a question that
  // asks to shield the probe input, or for the model circuit at 10 MOhm,
  // answered with anything but Abort, Cancel or No, shields the input or
  // connects the model circuit (so a person at a window can calibrate).
  bool probe_follows = false;
  double model_r = 10e6;
  int32_t da0 = 0;  // the interface output the DA-0 cable comes from
  // One of the oldest boards, without a version in its EEPROM ('A', 'B' or
  // 'P'; 0: a board that carries its version): how it answers the
  // measurement of its version on the multiplexer channels 7, 9 and 13.
  char old_letter = 0;
  // The clipping indicator of the board's current monitor (beyond 10 V): the
  // input flag it raises on the interface (-1: the line its place gives it,
  // as the interface reports it for the board at its latch: the one flag of
  // a Brio board, the rack's input pair of the latch, a Tavi 4+4 unit's
  // input of the latch), and whether it is stuck (cannot be cleared).
  int32_t clip_input = -1;
  bool stuck_clipping = false;
  // Filter 1 on the probe output (first order): its corner (Hz) per
  // setting, seen on multiplexer channel 7 with the test DAC on the probe
  // output (test DAC path 1).
  double f1_corner[4] = {61e3, 29.3e3, 10.4e3, 29.7e3};
  // Filter 2's two second-order sections after the output amplifier (test
  // DAC path 2): section i sits at part DAC / f2_k[i] Hz with high Q on (the
  // derived 1.417 and 1.589 fold constants without it); section 1 shows on
  // multiplexer channel 8, both sections (inverted) on the current monitor.
  // The older filter 2 has a lower Q in its second section.
  double f2_k[2] = {0.0102, 0.0097};
  bool f2_old = false;
  // Filter 2's offset DAC (8 bits) moves the current monitor when filter 2
  // takes source 1, and the voltage monitor when it takes source 2 with the
  // bypass on: volts per unit and the hidden codes of no offset.
  double f2_offset_step = 1e-3;
  double f2_zero[2] = {93.0, 87.0};
  // The injection capacitors, which also carry C-fast's injection (test
  // range 2: the 1 pF one, 3: the 10 pF one), drive the current monitor with the test DAC's volts
  // times capacitance times rate; in range 0 through the gain trim's factor
  // (gain x 4095 / gain-trim DAC).
  double inj_cap[2] = {1.03e-12, 9.86e-12};
  double test_int_rate = 100.0;
  double range0_trim_gain = 0.7570207570207571;
  // The step errors of the medium and high ranges (1, 2) on the test
  // current: the feedback's own time constant, whose lag the
  // HF-compensation DAC's lead path cancels at hf_dac_zero, two first-order
  // errors that the fast and slow terms cancel at their hidden amplitude and
  // time constant, and the range's gain, which the gain-trim DAC sets
  // (gain x 4095 / DAC). The feedback's path is in while an HF-compensation
  // switch is closed.
  double hf_main_tau[3] = {0.0, 60e-6, 450e-6};
  double hf_dac_zero[3] = {0.0, 3000.0, 2900.0};
  double hf_err_amp1[3] = {0.0, 0.05, 0.04};
  double hf_err_tau1[3] = {0.0, 150e-6, 200e-6};
  double hf_err_amp2[3] = {0.0, 0.03, 0.03};
  double hf_err_tau2[3] = {0.0, 1.3e-3, 1.6e-3};
  double hf_gain[3] = {1.0, 0.9, 0.88};
  // Current clamp (newer boards): the current monitor's offset per
  // current-clamp gain 0..3, nulled by the current-clamp offset DAC at the
  // hidden codes, in volts per DAC unit.
  double cc_zero[4] = {2101.0, 1987.0, 2066.0, 2013.0};
  double cc_dac_step = 1.5e-3;
  // Current clamp on an older board (without the current-clamp offset DAC):
  // while register 32 carries its current-clamp stimulus (bits 2 and 3), the
  // stimulus DAC drives current into the open probe input and the pipette
  // runs away from 0 V, at old_cc_rate volts per second per stimulus volt off
  // the hidden null old_cc_null (stimulus volts), up to the amplifier's rail;
  // multiplexer channel 10 shows it inverted, as it shows the command in
  // voltage clamp. The record that switches it on leaves register 32 the
  // same on the x1 and x10 scale, so one null serves both.
  bool old_cc = false;
  double old_cc_null = -0.0492;
  double old_cc_rate = 2000.0;
  double old_cc_rail = 10.5;
  // The probe's current noise (A rms, white) on the current monitor; 0: none.
  double current_noise = 0.0;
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

// Changes what sits at the board's probe input (the operator's hands).
void SetProbe_SimKova6(int32_t id, SimKova6Config::Probe probe);
// Changes the capacitance of the pipette at the probe (a new pipette).
void SetPipetteCapacitance_SimKova6(int32_t id, double farad);
// Forgets every board (the world's detach removes their listeners).
void Clear_SimKova6();
