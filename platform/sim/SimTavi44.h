#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sim/SimWorld.h"

// A simulated Tavi 4+4 unit behind the driver's device-file backend. A folder
// stands in for the unit's volume: it is added to the mount table and its
// "DAQM/VORN/DATA" file is served in-process. The unit keeps its command
// signature, a persisted EEPROM holding the firmware image and its
// device-information record, the settings and operation blocks, input and
// output FIFOs filled and drained at the programmed sample interval on the
// program's time base (real or virtual), the sequence counter with overflow
// and underflow, and faults that tests inject.
//
// In virtual time a pulse's data are ready at the pulse's end: the read that
// fetches them sleeps until then like any sleeper on the time base.
//
// By default the unit describes itself as a real one does: a valid
// device-information record ("v03", 15-digit serial numbers whose digits repeat
// revision, firmware, production and unit type, "VORN Tavi44", firmware 8)
// and logic 16, with a factory calibration that corrects its converters'
// hidden gain and offset errors. Created while a world is attached
// (SimWorld.h), the unit is a device of that world: its five outputs (four
// analog and T) and nine inputs (eight analog and M) are world converters
// with those errors, its digital words D and E are the world's ports (8, 9 and
// 16, 17 for the first unit of a device; 11, 12 and 19, 20 for the second),
// and the second unit's inputs lag by lag_frames frames. Without a world the
// inputs carry a pattern of frame and slot, so that a lost, repeated or
// reordered frame shows.

struct SimTavi44Config {
  std::string volume;  // the folder standing in for the unit's volume (created)
  std::string unit_serial_number = "440001010800010";
  std::string device_serial_number = "440001010800010";
  std::string description = "VORN Tavi44";
  int32_t model = 1;
  int32_t unit_count = 1;
  int32_t unit_index = 0;
  int32_t input_fifo_size = 65536;
  int32_t output_fifo_size = 65536;
  int32_t sequence_counter_delay = 2;
  int32_t timer_unit = 5;  // microseconds per sequence step
  uint8_t firmware_revision = 8;  // the controller's, as its signature reports it
  uint8_t logic_revision = 16;
  // Record fields.
  int32_t revision = 1;
  int32_t firmware = 8;
  int32_t production = 1;
  std::string eeprom_version = "v03";
  // Hidden converter errors (the factory calibration in the record corrects
  // them); defaults from InputError_SimTavi44 and OutputError_SimTavi44.
  SimConverterError input_error[9];
  SimConverterError output_error[5];
  bool default_errors = true;  // take the defaults, ignoring the two arrays
  double noise = 0.0;          // rms volts on every input (world units only)
  int32_t lag_frames = 0;      // the inputs' lag behind the first unit (world units only)
  bool fresh_eeprom = false;   // build the EEPROM anew even when one was persisted
  bool blank_eeprom = false;   // a fresh EEPROM erased to 0xFF
  bool bad_signature = false;  // a command signature not beginning with "VORN"
};

// The unit's EEPROM: 16 KiB, the record at the interface layer's address.
constexpr int32_t SimTavi44_EEPROM_SIZE = 16384;
// The file in the volume that keeps the EEPROM between simulator runs.
constexpr const char* SimTavi44_EEPROM_FILE = "/DAQM/VORN/EEPROM";

struct SimTavi44Unit;

// Creates the unit and its volume folder; null when the folder cannot be made.
SimTavi44Unit* Create_SimTavi44(const SimTavi44Config& config);
void Destroy_SimTavi44(SimTavi44Unit* unit);
void DestroyAll_SimTavi44();

// The default hidden errors of input 1..9 and output 1..5.
SimConverterError InputError_SimTavi44(int32_t channel);
SimConverterError OutputError_SimTavi44(int32_t channel);
// The factory calibration that corrects an error: the record's scale (volts
// per unit, nominal 1/3200) and offset (volts).
double CalibrationScale_SimTavi44(SimConverterError error);
double InputCalibrationOffset_SimTavi44(SimConverterError error);
double OutputCalibrationOffset_SimTavi44(SimConverterError error);
// A valid configuration for unit unitIndex of a device of unitCount units:
// serial numbers from the device number, the volume under base.
SimTavi44Config DeviceUnit_SimTavi44(const std::string& base, int32_t device, int32_t unitIndex, int32_t unitCount);

// The calibration the simulator writes into a fresh record with the default errors.
double InputScale_SimTavi44(int32_t channel);
double InputOffset_SimTavi44(int32_t channel);
double OutputScale_SimTavi44(int32_t channel);
double OutputOffset_SimTavi44(int32_t channel);

// The sample the unit acquires in a frame (counted from the start) for an
// input slot of its frame: a function of both, so that a lost, repeated or
// reordered frame shows.
int16_t InputSample_SimTavi44(const SimTavi44Unit* unit, int64_t frame, int32_t slot);

// What the unit has done, for tests.
struct SimTavi44Transfer {
  int64_t sequence;  // counts the transfers of all simulated units
  bool write;
  int64_t offset;
  int32_t size;
  std::vector<uint8_t> bytes;  // a written block's first bytes (at most 8,192)
};
std::vector<SimTavi44Transfer> Journal_SimTavi44(SimTavi44Unit* unit);
void ClearJournal_SimTavi44(SimTavi44Unit* unit);
// Output samples the unit has played, in order, interleaved by frame (a unit
// of a world puts them on its converters and ports instead).
std::vector<int16_t> PlayedOutput_SimTavi44(SimTavi44Unit* unit);
int64_t SequenceCounter_SimTavi44(SimTavi44Unit* unit);
bool IsRunning_SimTavi44(SimTavi44Unit* unit);
// The last control-output word of channel 0 or 1, and its volts (0..5 V).
int32_t ControlWord_SimTavi44(SimTavi44Unit* unit, int32_t channel);
double ControlVolts_SimTavi44(SimTavi44Unit* unit, int32_t channel);
// The unit's device in the world, -1 when it was made without a world.
int32_t WorldDevice_SimTavi44(SimTavi44Unit* unit);
std::vector<uint8_t> EEPROM_SimTavi44(SimTavi44Unit* unit);
std::string DeviceFile_SimTavi44(const SimTavi44Unit* unit);

// Faults. A fault hits the next count transfers on the window (an offset of
// the device file; -1 any window) in its direction.
enum class SimTavi44Fault {
  ReadError,    // the read fails
  ShortRead,    // half the bytes come back
  WriteError,   // the write fails
  ShortWrite,   // half the bytes are taken, none applied
  FlushError,   // the write is applied, the flush fails
  DroppedWrite  // the write reports success, the unit ignores it
};
void InjectFault_SimTavi44(SimTavi44Unit* unit, SimTavi44Fault fault, int64_t window, int32_t count);
// Clipping bits reported (and cleared) by the next status read.
void SetClipping_SimTavi44(SimTavi44Unit* unit, uint8_t bits);
// The external trigger input: a unit started on external trigger runs from now.
void Trigger_SimTavi44(SimTavi44Unit* unit);
