/*
 * Packs and checks the 512-byte device-information record, decodes the 12-byte command signature,
 * and turns a caller's channel sequence into sequence entries, FIFO frame counts and the control
 * register. Pack_Tavi44DeviceInformation and EEPROMDecode share one little-endian layout: the
 * serial number as a USB string descriptor at byte 0, texts at 32 and 64, integers from 96 and
 * calibration doubles from 128. The decoders return unit status codes that name the failing step,
 * while SetupAcquisition returns driver status codes and fills the acquisition fields that the
 * session reads.
 */
#include "Common/Tavi44/Driver/Tavi44UnitStatus.h"

#include <cstring>

#include "Common/Tavi44/Driver/Tavi44Utility.h"

namespace {

// Control register bits the driver sets.
constexpr int32_t kInternalTrigger = 0x02;
constexpr int32_t kExternalTrigger = 0x04;
constexpr int32_t kIntervalCounter = 0x10;
constexpr int32_t kAD7MainBoard = 0x20;

// Fills every sequence slot past sequence_count.
constexpr int32_t kEmptyEntry = 0xFFFF;

void PutDouble(uint8_t* bytes, double value) {
  // The bit pattern is copied and stored little-endian, so the record bytes do not depend on the
  // host's byte order.
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  Tavi44Utility_PutLE64(bytes, bits);
}

void PutDoubles(uint8_t* bytes, const double* values, int32_t count) {
  for (int32_t i = 0; i < count; ++i) PutDouble(bytes + 8 * i, values[i]);
}

const uint8_t* ReadDoubles(double* target, int32_t count, const uint8_t* bytes) {
  for (int32_t i = 0; i < count; ++i) bytes = Tavi44UnitStatus::ReadDouble(target[i], bytes);
  return bytes;
}

// The chip fields of a sequence entry for the input codes of the first and
// second input slot; -1 for an unknown code.
int32_t InputSlotBits(int32_t code, bool second) {
  // First-slot codes fill bits 0 to 2 and second-slot codes fill bits 3 to 5. Example: first-slot
  // code 5 gives 4 + 2 = 6, second-slot code 6 gives 6 << 3 = 48, and second-slot code 8 or 9
  // gives 56. Codes 10 and 11 set 0x40 or 0x80 in either slot.
  switch (code) {
    case 0: return 0;
    case 10: return 0x40;
    case 11: return 0x80;
    default: break;
  }
  if (!second) {
    if (code == 1 || code == 3 || code == 5 || code == 7) return 4 + (code - 1) / 2;
    return -1;
  }
  if (code == 2 || code == 4 || code == 6) return (4 + (code - 2) / 2) << 3;
  if (code == 8 || code == 9) return 7 << 3;
  return -1;
}

// The 4-bit output field of an output code; -1 for an unknown code.
int32_t OutputField(int32_t code) {
  // Example: codes 1 to 5 map to 0 to 4, 6 to 5, 7 to 6, and code 0 maps to 7.
  if (code == 0) return 7;
  if (code >= 1 && code <= 5) return code - 1;
  if (code == 6) return 5;
  if (code == 7) return 6;
  return -1;
}

}  // namespace

void Pack_Tavi44DeviceInformation(const Tavi44DeviceInformation& record, uint8_t* bytes) {
  std::memset(bytes, 0, Tavi44DeviceInformation_SIZE);
  // At most 15 characters, each stored as a 16-bit value. Example: 12 characters give a length
  // byte of 26, the smallest length EEPROMDecode accepts.
  size_t n = strnlen(record.unit_serial_number, 15);
  bytes[0] = uint8_t(2 + 2 * n);
  bytes[1] = 3;
  for (size_t i = 0; i < n; ++i) Tavi44Utility_PutLE16(bytes + 2 + 2 * i, uint8_t(record.unit_serial_number[i]));
  Tavi44Utility_CopyText(reinterpret_cast<char*>(bytes + 32), 32, record.device_serial_number);
  Tavi44Utility_CopyText(reinterpret_cast<char*>(bytes + 64), 32, record.description);
  const int32_t ints[] = {record.model, record.unit_count, record.unit_index, record.input_fifo_size,
                          record.output_fifo_size, record.sequence_counter_delay, record.pipeline_length};
  // Seven integers fill bytes 96 to 123. EEPROMDecode reads only the first six, so pipeline_length
  // at 120 is written but not decoded.
  for (int32_t i = 0; i < 7; ++i) Tavi44Utility_PutLE32(bytes + 96 + 4 * i, uint32_t(ints[i]));
  PutDoubles(bytes + 128, record.input_calibration_scale, 9);
  PutDoubles(bytes + 200, record.input_calibration_offset, 9);
  PutDoubles(bytes + 272, record.output_calibration_scale, 5);
  PutDoubles(bytes + 312, record.output_calibration_offset, 5);
  Tavi44Utility_PutLE32(bytes + 384, uint32_t(record.revision));
  Tavi44Utility_PutLE32(bytes + Tavi44DeviceInformation_FIRMWARE_OFFSET, uint32_t(record.firmware));
  Tavi44Utility_PutLE32(bytes + 392, uint32_t(record.production));
  Tavi44Utility_CopyText(reinterpret_cast<char*>(bytes + 396), 4, record.EEPROM_version);
  Tavi44Utility_CopyText(reinterpret_cast<char*>(bytes + 404), 32, record.write_date);
  // Computed last, over the finished bytes; the checksum field itself is left out of the sum.
  Tavi44Utility_PutLE32(bytes + Tavi44DeviceInformation_CHECKSUM_OFFSET, Checksum_Tavi44DeviceInformation(bytes));
}

uint32_t Checksum_Tavi44DeviceInformation(const uint8_t* bytes) {
  uint32_t sum = 0;
  for (int32_t i = 0; i < Tavi44DeviceInformation_SIZE; ++i) {
    bool inChecksum = i >= Tavi44DeviceInformation_CHECKSUM_OFFSET && i < Tavi44DeviceInformation_CHECKSUM_OFFSET + 4;
    if (!inChecksum) sum += bytes[i];
  }
  return sum;
}

void Tavi44UnitStatus::Reset() {
  status = Tavi44UnitStatus_Good;
  unlocked = 0;
  port_e_enable = 0;
  unit_serial_number[0] = 0;
  device_serial_number[0] = 0;
  description[0] = 0;
  unit_index = 0;
}

int32_t Tavi44UnitStatus::SignatureReadDecode(const uint8_t* block, int32_t size) {
  // Layout: 4 tag bytes, three 16-bit values, then the firmware and logic revision bytes.
  if (!TAVI44_REQUIRE(block != nullptr && size >= 12)) return Tavi44UnitStatus_SignatureMismatch;
  if (std::memcmp(block, "VORN", 4) != 0) return Tavi44UnitStatus_SignatureMismatch;
  device_information_location = Tavi44Utility_GetLE16(block + 4);
  device_information_length = Tavi44Utility_GetLE16(block + 6);
  timer_unit = Tavi44Utility_GetLE16(block + 8);
  firmware_revision = block[10];
  logic_revision = block[11];
  return Tavi44UnitStatus_Good;
}

int32_t Tavi44UnitStatus::EEPROMDecode(const uint8_t* record, int32_t size) {
  if (!TAVI44_REQUIRE(record != nullptr && size >= Tavi44DeviceInformation_SIZE)) return 4;
  // The length byte is read as signed, so a value of 128 or more turns negative and fails the
  // first check. Only even lengths from 26 to 32 pass, which gives 12 to 15 characters; for
  // example, 30 gives 14.
  int32_t length = int8_t(record[0]);
  if (length < 26) return 4;
  if (length > 32) return 5;
  if (length % 2 != 0) return 6;
  if (record[1] != 3) return 8;
  int32_t characters = length / 2 - 1;
  for (int32_t i = 0; i < characters; ++i) {
    uint16_t c = Tavi44Utility_GetLE16(record + 2 + 2 * i);
    bool good = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
    if (!good) {
      // The serial number is terminated at the bad character, so the characters read so far stay
      // usable.
      unit_serial_number[i] = 0;
      return 9;
    }
    unit_serial_number[i] = char(c);
  }
  unit_serial_number[characters] = 0;
  Tavi44Utility_CopyText(device_serial_number, 32, reinterpret_cast<const char*>(record + 32));
  Tavi44Utility_CopyText(description, 32, reinterpret_cast<const char*>(record + 64));
  const uint8_t* p = ReadInt(model, record + 96);
  // Checks run in read order, so the code returned names the first bad field, and the fields after
  // it are not updated.
  if (model < 0) return 10;
  if (model > 1) return 11;
  p = ReadInt(unit_count, p);
  if (unit_count < 1 || unit_count > Tavi44_MAXIMUM_UNIT_COUNT) return Tavi44UnitStatus_UnitCount;
  p = ReadInt(unit_index, p);
  if (unit_index < 0) return 13;
  if (unit_index >= unit_count) return 14;
  p = ReadInt(input_fifo_size, p);
  if (input_fifo_size < 1) return 15;
  p = ReadInt(output_fifo_size, p);
  if (output_fifo_size < 1) return 16;
  p = ReadInt(sequence_counter_delay, p);
  if (sequence_counter_delay < 0) return 17;
  if (sequence_counter_delay > 100) return 18;
  // The doubles start at byte 128 regardless of p, which skips pipeline_length and bytes 124 to
  // 127.
  p = ReadDoubles(input_calibration_scale, 9, record + 128);
  p = ReadDoubles(input_calibration_offset, 9, p);
  p = ReadDoubles(output_calibration_scale, 5, p);
  ReadDoubles(output_calibration_offset, 5, p);
  return Tavi44UnitStatus_Good;
}

int32_t Tavi44UnitStatus::SetupAcquisition(int32_t sequence_count, const int32_t* input_slot_1,
                                           const int32_t* input_slot_2, const int32_t* output_slot_1,
                                           const int32_t* output_slot_2, int32_t interval,
                                           int32_t trigger_mode) {
  if (sequence_count < 1 || sequence_count > Tavi44_MAXIMUM_SEQUENCE_COUNT) return Tavi44Status_InvalidSequence;
  if (!TAVI44_REQUIRE(input_slot_1 != nullptr && input_slot_2 != nullptr && output_slot_1 != nullptr &&
                      output_slot_2 != nullptr))
    return Tavi44Status_InvalidSequence;
  if (interval < sequence_count) return Tavi44Status_InvalidInterval;
  // The frame interval count travels in 16 bits: a longer interval would
  // silently run the unit at a different rate.
  if (int64_t(interval) - sequence_count + 1 > 0xFFFF) return Tavi44Status_InvalidInterval;
  acquisition_input_frame_samples = 0;
  acquisition_output_frame_samples = 0;
  bool externalAD7 = false;
  bool internalAD7 = false;
  for (int32_t i = 0; i < sequence_count; ++i) {
    int32_t first = InputSlotBits(input_slot_1[i], false);
    int32_t second = InputSlotBits(input_slot_2[i], true);
    if (first < 0 || second < 0) return Tavi44Status_InvalidSequence;
    // Both flags stay set across the whole sequence, so code 8 in one entry and code 9 in another
    // are also rejected.
    externalAD7 = externalAD7 || input_slot_2[i] == 8;
    internalAD7 = internalAD7 || input_slot_2[i] == 9;
    if (externalAD7 && internalAD7) return Tavi44Status_ConflictingAD7;
    int32_t out1 = OutputField(output_slot_1[i]);
    int32_t out2 = OutputField(output_slot_2[i]);
    if (out1 < 0 || out2 < 0) return Tavi44Status_InvalidSequence;
    // Bits 0 to 7 hold the input fields, 8 to 11 the first output and 12 to 15 the second.
    // Example: inputs 1 and 2 with outputs 1 and 0 give 4 | 32 | 0 | 0x7000 = 0x7024.
    sequence_entries[i] = first | second | (out1 << 8) | (out2 << 12);
    // Each non-zero code adds one sample to the frame in its direction.
    acquisition_input_frame_samples += (input_slot_1[i] != 0) + (input_slot_2[i] != 0);
    acquisition_output_frame_samples += (output_slot_1[i] != 0) + (output_slot_2[i] != 0);
  }
  for (int32_t i = sequence_count; i < Tavi44_MAXIMUM_SEQUENCE_COUNT; ++i) sequence_entries[i] = kEmptyEntry;
  // Only whole frames count. Example: 4096 FIFO samples with 3-sample frames give 1365 frames.
  input_fifo_frames = acquisition_input_frame_samples > 0 ? input_fifo_size / acquisition_input_frame_samples : 0;
  output_fifo_frames = acquisition_output_frame_samples > 0 ? output_fifo_size / acquisition_output_frame_samples : 0;
  control_register = externalAD7 ? kAD7MainBoard : 0;
  if (trigger_mode == 0) control_register |= kInternalTrigger;
  else if (trigger_mode == 1) control_register |= kExternalTrigger;
  else return Tavi44Status_InvalidTrigger;
  if (interval > sequence_count) {
    control_register |= kIntervalCounter;
    // Example: interval 100 with 4 entries gives 97. When the interval equals the sequence count,
    // the interval counter bit stays off and the count is 0.
    frame_interval_count = interval - sequence_count + 1;
  } else {
    frame_interval_count = 0;
  }
  return Tavi44Status_NoError;
}

const uint8_t* Tavi44UnitStatus::ReadInt(int32_t& target, const uint8_t* bytes) {
  target = int32_t(Tavi44Utility_GetLE32(bytes));
  return bytes + 4;
}

const uint8_t* Tavi44UnitStatus::ReadDouble(double& target, const uint8_t* bytes) {
  uint64_t bits = Tavi44Utility_GetLE64(bytes);
  std::memcpy(&target, &bits, sizeof target);
  return bytes + 8;
}
