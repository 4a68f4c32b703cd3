#pragma once
#include <array>
#include <cstdint>
#include <string>

// The Zento 70 potentiostat on the world's amplifier port bus: it decodes
// the 16-bit register words of its 80 addresses (8-bit DACs, dual 12-bit DACs
// sent as three nibbles and a latch, switch groups sent in pairs), drives an
// electrochemical cell from each of its amplifiers (the disk, and on the
// Zento 74 editions the ring) and puts their potential and current monitors
// on the interface's inputs, with hidden per-range gains and offsets that the
// trim DACs of its scale correct. Its multiplexer carries the stimulus input
// (the check for life measures its gain), the manual standby switch, the
// pre-amplifier and booster senses, onto the multiplexer input; the overload
// status bits sit on a digital input, set while an amplifier's current or
// potential monitor is beyond its 10 V full scale and held until they are
// read. A large paged or a small byte EEPROM (or none) answers on the command
// port's lines while switch A of address 32 selects it; an erased large one
// gets the factory's identity and the scale the factory measured, an erased
// small one the identity.

// The hidden errors of one amplifier, per hardware range 0..11 (the booster
// ranges use range 2's).
struct SimZento70Amplifier {
  double mux_gain = 1.0;          // stimulus input to the multiplexer
  double current_gain[12];        // relative gain of the current monitor (1.0 ideal)
  double current_offset[12];      // volts on the current monitor
  double voltage_offset[12];      // volts on the potential monitor
  double command_offset = 0.002;  // volts the control amplifier adds to the command
  int32_t cell = -1;              // the SimEchemCell on its electrodes; -1: none (open)
  SimZento70Amplifier();
};

struct SimZento70Config {
  int32_t device = 0;          // the interface board it hangs on
  int32_t port = 9;            // command port
  char letter = 'N';           // edition (A..N); the channels follow from it
  std::string serial = "123456";
  int32_t booster = 0;         // 0 none, 1 the 20 A booster, 2 the 50 A booster
  bool preamp = false;         // external pre-amplifier attached
  bool manual_standby = false; // the front panel's standby switch
  bool overload[2] = {false, false};  // disk, ring report overload whatever their monitors say
  int32_t eeprom = 2;          // 0 none, 1 small (byte), 2 large (paged)
  std::string eeprom_file;     // image in the world's folder; empty: not kept
  int32_t eeprom_in_port = 17;
  int32_t eeprom_do_bit = 15;
  int32_t status_port = 16;    // digital input carrying the overload bits
  int32_t mux_adc = 7;         // the interface input of the multiplexer (8 on a Tavi 4+4 unit)
  bool factory_scale = true;   // an erased large EEPROM gets the factory's scale record
                               // (else a record marked empty, flag 173)
  double noise = 0.0;          // rms volts on both monitors
  SimZento70Amplifier disk, ring;
  // The service side. Every trim DAC without a model of its own above has a
  // hidden null: the code at which its reading on the multiplexer crosses
  // zero (offsets), the path gain crosses 10 (gain trims) or the common-mode
  // response is least (CMR-1..3); -1 where the address has none.
  std::array<int32_t, 80> null_code = DefaultNulls_SimZento70();
  bool ring_preamp = false;    // the ring amplifier's external pre-amplifier attached
  bool cable = false;          // the calibration cable from "Reference 1" to "Working Electrode":
                               // without it the gain paths read nothing
  double hv_volts = 5.0;       // the high-voltage supply on disk multiplexer channel 10
  // Faults: the trim at this address never brings its reading through zero;
  // the gain path of this address is dead; the EEPROM never finishes a write.
  int32_t never_nulled = -1;
  int32_t dead_path = -1;
  bool eeprom_write_fails = false;
  static std::array<int32_t, 80> DefaultNulls_SimZento70();
};

// Adds the potentiostat; its id, or -1 when no world is attached.
int32_t Add_SimZento70(const SimZento70Config& config);
SimZento70Config Config_SimZento70(int32_t id);
// A decoded register: the 8-bit or 12-bit DAC value, or the switch nibble.
uint16_t Register_SimZento70(int32_t id, int32_t address);
int64_t Words_SimZento70(int32_t id);
int32_t EEPROM_SimZento70(int32_t id);
// The trim DAC codes that null an amplifier's hidden errors (what the
// factory's calibration finds): current offset, current gain, potential
// offset per range, and the command offset code.
struct SimZento70Trims {
  uint16_t diff_amp_offset[12];
  uint16_t curr_amp_offset[12];
  uint16_t curr_amp_gain[12];
  uint16_t command_offset;  // disk: co-amplifier offset (12-bit); ring: stimulus-input offset (8-bit)
};
SimZento70Trims FactoryTrims_SimZento70(const SimZento70Config& config, int32_t amplifier);
// The scale record the factory writes to pages 4..7 of the large EEPROM
// (1024 bytes, the host's byte order), and the identification page 0.
void FactoryEEPROM_SimZento70(const SimZento70Config& config, uint8_t* image, int32_t size);
// Knobs a test or the world file turns while the program runs.
void SetManualStandby_SimZento70(int32_t id, bool on);
void SetOverload_SimZento70(int32_t id, int32_t amplifier, bool on);
void SetMuxGain_SimZento70(int32_t id, int32_t amplifier, double gain);
// The pre-amplifiers and the calibration cable, and the failing EEPROM.
void SetPreAmps_SimZento70(int32_t id, bool disk, bool ring);
void SetCable_SimZento70(int32_t id, bool connected);
void SetEEPROMWriteFails_SimZento70(int32_t id, bool fails);
// Forgets every potentiostat.
void Clear_SimZento70();
