#pragma once
#include <cstdint>

// What a Tavi 4+4 unit says about itself (its command signature and the
// device-information record in its EEPROM), how reading them went (the unit
// status code), its EEPROM write enable, and the acquisition setup derived
// from the caller's channel sequence.

// Unit status codes (0 good, 1 to 18 the step that failed; 7 unused).
constexpr int32_t Tavi44UnitStatus_Good = 0;
constexpr int32_t Tavi44UnitStatus_SignatureUnreadable = 1;
constexpr int32_t Tavi44UnitStatus_SignatureMismatch = 2;
constexpr int32_t Tavi44UnitStatus_RecordUnreadable = 3;
// The unit count is below 1 or above what a device can hold.
constexpr int32_t Tavi44UnitStatus_UnitCount = 12;
// Reported by the service for a unit its device lacks.
constexpr int32_t Tavi44UnitStatus_Missing = 19;

// The device-information record: 512 bytes, little-endian, in the EEPROM.
constexpr int32_t Tavi44DeviceInformation_SIZE = 512;
constexpr int32_t Tavi44DeviceInformation_ADDRESS = 15872;  // where the interface layer keeps it
constexpr int32_t Tavi44DeviceInformation_FIRMWARE_OFFSET = 388;
constexpr int32_t Tavi44DeviceInformation_CHECKSUM_OFFSET = 400;
// The most units one device can hold. Every unit is a USB device of its own,
// and one bus addresses at most 127 of them; a record that claims more is
// damaged, and its count must never size anything.
constexpr int32_t Tavi44_MAXIMUM_UNIT_COUNT = 127;

struct Tavi44DeviceInformation {
  char unit_serial_number[16];  // 12 to 15 digits and capital letters
  char device_serial_number[32];
  char description[32];
  int32_t model;
  int32_t unit_count;
  int32_t unit_index;
  int32_t input_fifo_size;
  int32_t output_fifo_size;
  int32_t sequence_counter_delay;
  int32_t pipeline_length;
  double input_calibration_scale[9];
  double input_calibration_offset[9];
  double output_calibration_scale[5];
  double output_calibration_offset[5];
  int32_t revision;
  int32_t firmware;
  int32_t production;
  char EEPROM_version[4];
  char write_date[32];
};

// Writes the record's 512 bytes: the unit serial number as a USB string
// descriptor, the texts zero-terminated, reserved bytes zero, and the checksum.
void Pack_Tavi44DeviceInformation(const Tavi44DeviceInformation& record, uint8_t* bytes);
// The sum of the 512 bytes taken with the checksum field zero.
uint32_t Checksum_Tavi44DeviceInformation(const uint8_t* bytes);

class Tavi44UnitStatus {
 public:
  // From the command signature.
  int32_t timer_unit = 0;
  int32_t device_information_location = 0;
  int32_t device_information_length = 0;
  int32_t firmware_revision = 0;
  int32_t logic_revision = 0;
  // From the device-information record.
  char unit_serial_number[16] = {};
  char device_serial_number[32] = {};
  char description[32] = {};
  int32_t model = 0;
  int32_t unit_count = 0;
  int32_t unit_index = 0;
  int32_t input_fifo_size = 0;
  int32_t output_fifo_size = 0;
  int32_t sequence_counter_delay = 0;
  double input_calibration_scale[9] = {};
  double input_calibration_offset[9] = {};
  double output_calibration_scale[5] = {};
  double output_calibration_offset[5] = {};
  int32_t status = 0;
  uint8_t unlocked = 0;
  uint8_t port_e_enable = 0;
  // The current acquisition setup.
  int32_t acquisition_input_frame_samples = 0;
  int32_t acquisition_output_frame_samples = 0;
  int32_t input_fifo_frames = 0;
  int32_t output_fifo_frames = 0;
  int32_t frame_interval_count = 0;
  int32_t control_register = 0;
  int32_t sequence_entries[8] = {};

  Tavi44UnitStatus() { Reset(); }
  void Reset();
  void SetupUnlock(uint8_t flag) { unlocked = flag; }
  // 0 or 2; requires size >= 12.
  int32_t SignatureReadDecode(const uint8_t* block, int32_t size);
  // 0 or 4 to 18; requires size >= 512.
  int32_t EEPROMDecode(const uint8_t* record, int32_t size);
  // 0 or 2, 27, 28, 31.
  int32_t SetupAcquisition(int32_t sequence_count, const int32_t* input_slot_1,
                           const int32_t* input_slot_2, const int32_t* output_slot_1,
                           const int32_t* output_slot_2, int32_t interval, int32_t trigger_mode);

  static const uint8_t* ReadInt(int32_t& target, const uint8_t* bytes);
  static const uint8_t* ReadDouble(double& target, const uint8_t* bytes);
};
