/*
 * Encodes each request to one unit as transfers on windows of its device file, and passes each
 * block to the data logger when logging is on. Most commands are one zeroed block of the transfer
 * size. EEPROM access goes block by block, each block preceded by a transfer-size command carrying
 * its address. Pulse writes a settings record with output samples, then reads input samples from
 * the FIFO. Sample bytes pass through ProcessSampleArray in both directions, and FIFOWrite reuses
 * one staging buffer between calls.
 */
#include "Common/Tavi44/Driver/Tavi44UnitCommand.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "Common/Tavi44/Driver/Tavi44Utility.h"

namespace {

using Block = uint8_t[Tavi44_TRANSFER_SIZE];

}  // namespace

// Samples travel little-endian. On a big-endian host each byte pair is swapped, which converts in
// either direction; a trailing odd byte stays as it is.
void ProcessSampleArray(uint8_t* data, int32_t size) {
  if (!TAVI44_REQUIRE(data != nullptr && size > 0)) return;
  if constexpr (std::endian::native != std::endian::little) {
    for (int32_t i = 0; i + 1 < size; i += 2) std::swap(data[i], data[i + 1]);
  }
}

Tavi44DataLogger* Tavi44UnitCommand::Logger() const {
  // Null without a context or while logging is off, so each caller logs only inside its if.
  return context_ != nullptr && context_->IsLogging() ? context_->GetDataLogger() : nullptr;
}

int32_t Tavi44UnitCommand::Open(const char* name) {
  return file_.Open(name) == Tavi44Status_NoError ? Tavi44Status_NoError : Tavi44Status_UnitAccess;
}

int32_t Tavi44UnitCommand::ControlWrite(Tavi44UnitStatus* unit, int32_t channel, int32_t value) {
  if (!TAVI44_REQUIRE(unit != nullptr)) return Tavi44Status_InvalidUnit;
  if (channel != 0 && channel != 1) return Tavi44Status_InvalidChannel;
  Block block = {};
  // The 12-bit value sits in bits 0..11 and bit 12 selects channel 1, sent high byte first. Value
  // 2048 on channel 1 gives 0x1800, which is sent as bytes 0x18 and 0x00.
  int32_t word = (value & 0xFFF) | (channel == 1 ? 0x1000 : 0);
  block[0] = uint8_t(word >> 8);
  block[1] = uint8_t(word);
  int32_t status = file_.Write(Tavi44Window_CONTROL_OUTPUT, Tavi44_TRANSFER_SIZE, block);
  if (Tavi44DataLogger* log = Logger()) log->ControlWrite(status, *unit, block);
  return status;
}

int32_t Tavi44UnitCommand::ContinuousStatus(Tavi44UnitStatus* unit, int64_t& sequence_counter, uint8_t& status,
                                            uint8_t& clipping) {
  if (!TAVI44_REQUIRE(unit != nullptr)) return Tavi44Status_InvalidUnit;
  Block block = {};
  // Bytes 0..7 hold the counter little-endian, byte 8 the status and byte 9 the clipping bits.
  // They are decoded even when the read fails, so callers must check the returned code first.
  int32_t result = file_.Read(Tavi44Window_CONTROL_STATUS, Tavi44_TRANSFER_SIZE, block);
  sequence_counter = int64_t(Tavi44Utility_GetLE64(block));
  status = block[8];
  clipping = block[9];
  if (Tavi44DataLogger* log = Logger()) log->RecordingStatus(result, *unit, block);
  return result;
}

int32_t Tavi44UnitCommand::Operation(Tavi44UnitStatus* unit, uint8_t code, uint8_t control) {
  if (!TAVI44_REQUIRE(unit != nullptr)) return Tavi44Status_InvalidUnit;
  Block block = {};
  block[0] = code;
  // Start and stop pass the low byte of the control register as the control byte; reset passes 0.
  block[1] = control;
  int32_t status = file_.Write(Tavi44Window_CONTROL_STATUS, Tavi44_TRANSFER_SIZE, block);
  if (Tavi44DataLogger* log = Logger()) log->RecordingControl(status, *unit, block);
  return status;
}

int32_t Tavi44UnitCommand::ContinuousStart(Tavi44UnitStatus* unit) {
  return Operation(unit, Tavi44Operation_START, unit != nullptr ? uint8_t(unit->control_register) : 0);
}

int32_t Tavi44UnitCommand::ContinuousStop(Tavi44UnitStatus* unit) {
  return Operation(unit, Tavi44Operation_STOP, unit != nullptr ? uint8_t(unit->control_register) : 0);
}

int32_t Tavi44UnitCommand::AcquisitionReset(Tavi44UnitStatus* unit) { return Operation(unit, Tavi44Operation_RESET, 0); }

int32_t Tavi44UnitCommand::AcquisitionSettings(Tavi44UnitStatus* unit, uint8_t* target, int32_t write_frames,
                                               int32_t read_frames) {
  if (!TAVI44_REQUIRE(unit != nullptr && target != nullptr)) return Tavi44Status_InvalidUnit;
  // Little-endian record: bytes 0..3 hold the input bytes and 4..7 the output bytes, 8..9 the
  // frame interval, and the sequence entries sit below byte 26. Bytes 26..29 hold the larger frame
  // count and byte 34 the control register; the rest stays zero.
  std::memset(target, 0, Tavi44_SETTINGS_RECORD_SIZE);
  // Byte counts are samples per frame times frames times 2: 4 input samples and 100 read frames
  // give 800.
  Tavi44Utility_PutLE32(target, uint32_t(unit->acquisition_input_frame_samples * read_frames * 2));
  Tavi44Utility_PutLE32(target + 4, uint32_t(unit->acquisition_output_frame_samples * write_frames * 2));
  Tavi44Utility_PutLE16(target + 8, uint16_t(unit->frame_interval_count));
  // Entry 8 first, entry 1 last.
  for (int32_t k = 1; k <= Tavi44_MAXIMUM_SEQUENCE_COUNT; ++k)
    Tavi44Utility_PutLE16(target + 26 - 2 * k, uint16_t(unit->sequence_entries[k - 1]));
  Tavi44Utility_PutLE32(target + 26, uint32_t(std::max(write_frames, read_frames)));
  target[34] = uint8_t(unit->control_register);
  return Tavi44Status_NoError;
}

int32_t Tavi44UnitCommand::ContinuousInitialize(Tavi44UnitStatus* unit) {
  if (!TAVI44_REQUIRE(unit != nullptr)) return Tavi44Status_InvalidUnit;
  Block block = {};
  // Zero frames give zero byte counts, so only the frame interval, the sequence and the control
  // register matter on the settings window.
  AcquisitionSettings(unit, block, 0, 0);
  int32_t status = file_.Write(Tavi44Window_SETTINGS, Tavi44_TRANSFER_SIZE, block);
  if (Tavi44DataLogger* log = Logger()) log->RecordingSettings(status, *unit, block);
  return status;
}

int32_t Tavi44UnitCommand::Pulse(Tavi44UnitStatus* unit, int32_t write_frames, uint8_t* command_area,
                                 int32_t read_frames, uint8_t* input_area) {
  if (!TAVI44_REQUIRE(unit != nullptr && command_area != nullptr && write_frames >= 0 && read_frames >= 0))
    return Tavi44Status_InvalidUnit;
  // The settings record goes at the start of command_area, and the output samples are expected
  // from Tavi44_PULSE_COMMAND_SIZE on.
  AcquisitionSettings(unit, command_area, write_frames, read_frames);
  int32_t output_bytes = unit->acquisition_output_frame_samples * write_frames * 2;
  int32_t block_size = Tavi44_PULSE_COMMAND_SIZE;
  if (write_frames >= 1) {
    // Command and samples go as one write rounded up to whole transfers; without write frames only
    // the command size is sent. The samples are byte-swapped in place in the caller's area.
    block_size = int32_t(Tavi44Utility_RoundUp(int64_t(output_bytes) + Tavi44_PULSE_COMMAND_SIZE, Tavi44_TRANSFER_SIZE));
    if (output_bytes > 0) ProcessSampleArray(command_area + Tavi44_PULSE_COMMAND_SIZE, output_bytes);
  }
  int32_t status = file_.Write(Tavi44Window_PULSE, block_size, command_area);
  if (Tavi44DataLogger* log = Logger()) {
    log->RecordingSettings(status, *unit, command_area);
    if (output_bytes > 0) log->DataOutput(status, *unit, output_bytes, block_size);
  }
  if (status != Tavi44Status_NoError) return status;
  // Input is read only after the write succeeds. input_area must hold the byte count rounded up to
  // whole transfers, and only the meaningful bytes are swapped.
  int32_t input_bytes = unit->acquisition_input_frame_samples * read_frames * 2;
  if (read_frames > 0 && input_bytes > 0) {
    if (!TAVI44_REQUIRE(input_area != nullptr)) return Tavi44Status_InputBufferMissing;
    int32_t transfer = int32_t(Tavi44Utility_RoundUp(input_bytes, Tavi44_TRANSFER_SIZE));
    status = file_.Read(Tavi44Window_FIFO, transfer, input_area);
    if (Tavi44DataLogger* log = Logger()) log->DataInput(status, *unit, input_bytes, transfer);
    if (status != Tavi44Status_NoError) return status;
    ProcessSampleArray(input_area, input_bytes);
  }
  return Tavi44Status_NoError;
}

int32_t Tavi44UnitCommand::SetDataTransferSize(Tavi44UnitStatus* unit, int32_t size, int32_t address) {
  if (!TAVI44_REQUIRE(unit != nullptr)) return Tavi44Status_InvalidUnit;
  Block block = {};
  // The address is cut to 16 bits here, which is why Tavi44Unit's EEPROM range check stops at
  // 65536. Byte 6 carries the unlock flag.
  Tavi44Utility_PutLE32(block, uint32_t(size));
  Tavi44Utility_PutLE16(block + 4, uint16_t(address));
  block[6] = unit->unlocked ? 1 : 0;
  block[7] = 0;
  int32_t status = file_.Write(Tavi44Window_TRANSFER_SIZE, Tavi44_TRANSFER_SIZE, block);
  if (Tavi44DataLogger* log = Logger()) log->DataTransferSize(status, *unit, block);
  return status;
}

int32_t Tavi44UnitCommand::EEPROMTransfer(Tavi44UnitStatus* unit, int32_t address, int32_t size,
                                          uint8_t* read_data, const uint8_t* write_data) {
  if (!TAVI44_REQUIRE(unit != nullptr && size > 0 && (read_data != nullptr || write_data != nullptr)))
    return Tavi44Status_EEPROMSize;
  // Each block is a transfer-size command pointing at its address, followed by one transfer on the
  // EEPROM window. The first failure ends the loop, leaving the earlier blocks read or written.
  for (int32_t offset = 0; offset < size; offset += Tavi44_SERVICE_EEPROM_BLOCK_SIZE) {
    int32_t status = SetDataTransferSize(unit, 0, address + offset);
    if (status != Tavi44Status_NoError) return status;
    Block block = {};
    int32_t piece = std::min(Tavi44_SERVICE_EEPROM_BLOCK_SIZE, size - offset);
    // With both pointers given, the read wins. A read copies only the part of each block that size
    // covers, and only on success.
    if (read_data != nullptr) {
      status = file_.Read(Tavi44Window_EEPROM, Tavi44_TRANSFER_SIZE, block);
      if (status == Tavi44Status_NoError) std::memcpy(read_data + offset, block, size_t(piece));
      if (Tavi44DataLogger* log = Logger()) log->EEPROMRead(status, *unit, block);
    } else {
      std::memcpy(block, write_data + offset, size_t(piece));
      status = file_.Write(Tavi44Window_EEPROM, Tavi44_TRANSFER_SIZE, block);
      if (Tavi44DataLogger* log = Logger()) log->EEPROMWrite(status, *unit, block);
    }
    if (status != Tavi44Status_NoError) return status;
  }
  return Tavi44Status_NoError;
}

int32_t Tavi44UnitCommand::EEPROMRead(Tavi44UnitStatus* unit, int32_t address, int32_t size, uint8_t* data) {
  return EEPROMTransfer(unit, address, size, data, nullptr);
}

int32_t Tavi44UnitCommand::EEPROMWrite(Tavi44UnitStatus* unit, int32_t address, int32_t size, const uint8_t* data) {
  if (!TAVI44_REQUIRE(data != nullptr)) return Tavi44Status_EEPROMSize;
  return EEPROMTransfer(unit, address, size, nullptr, data);
}

int32_t Tavi44UnitCommand::FIFORead(Tavi44UnitStatus* unit, int32_t data_size, int32_t transfer_size, uint8_t* data) {
  // data must hold transfer_size bytes. Only the first data_size bytes are samples, and they are
  // swapped after a successful read.
  if (!TAVI44_REQUIRE(unit != nullptr && data != nullptr && data_size > 0 && data_size <= transfer_size &&
                      transfer_size % Tavi44_TRANSFER_SIZE == 0))
    return Tavi44Status_InvalidReadCount;
  int32_t status = file_.Read(Tavi44Window_FIFO, transfer_size, data);
  if (Tavi44DataLogger* log = Logger()) log->DataInput(status, *unit, data_size, transfer_size);
  if (status == Tavi44Status_NoError) ProcessSampleArray(data, data_size);
  return status;
}

int32_t Tavi44UnitCommand::FIFOWrite(Tavi44UnitStatus* unit, int32_t data_size, int32_t transfer_size, uint8_t* data) {
  if (!TAVI44_REQUIRE(unit != nullptr && data != nullptr && data_size > 0 && data_size <= transfer_size &&
                      transfer_size % Tavi44_TRANSFER_SIZE == 0))
    return Tavi44Status_InvalidWriteCount;
  // The bytes behind the data carry no meaning; taking them from a copy keeps
  // the transfer off ring frames the caller may be writing at this moment.
  staging_.resize(size_t(transfer_size));
  // The tail up to the transfer size is zeroed and only the copy is swapped, so the caller's ring
  // is never modified.
  std::memcpy(staging_.data(), data, size_t(data_size));
  std::memset(staging_.data() + data_size, 0, size_t(transfer_size - data_size));
  ProcessSampleArray(staging_.data(), data_size);
  int32_t status = file_.Write(Tavi44Window_FIFO, transfer_size, staging_.data());
  if (Tavi44DataLogger* log = Logger()) log->DataOutput(status, *unit, data_size, transfer_size);
  return status;
}

int32_t Tavi44UnitCommand::CommandSignatureRead(Tavi44UnitStatus* unit) {
  if (!TAVI44_REQUIRE(unit != nullptr)) return Tavi44Status_InvalidUnit;
  Block block = {};
  int32_t status = file_.Read(Tavi44Window_COMMAND_SIGNATURE, Tavi44_TRANSFER_SIZE, block);
  // The unit status records either the failed read or the decoder's verdict, which
  // Tavi44Unit::Open tests.
  if (status != Tavi44Status_NoError) unit->status = Tavi44UnitStatus_SignatureUnreadable;
  else unit->status = unit->SignatureReadDecode(block, Tavi44_TRANSFER_SIZE);
  if (Tavi44DataLogger* log = Logger()) log->CommandSignatureRead(status, *unit, block);
  return status;
}

int32_t Tavi44UnitCommand::SignatureRead(Tavi44UnitStatus* unit) {
  if (!TAVI44_REQUIRE(unit != nullptr)) return Tavi44Status_InvalidUnit;
  // Location and length are masked to block boundaries, and the length is capped at the record
  // buffer.
  int32_t location = unit->device_information_location & ~(Tavi44_SERVICE_EEPROM_BLOCK_SIZE - 1);
  int32_t length = std::min(unit->device_information_length & ~(Tavi44_SERVICE_EEPROM_BLOCK_SIZE - 1),
                            Tavi44DeviceInformation_SIZE);
  // What is not read decodes as zeros: a record too short to hold a
  // descriptor fails its first check.
  uint8_t record[Tavi44DeviceInformation_SIZE] = {};
  int32_t status = length > 0 ? EEPROMRead(unit, location, length, record) : Tavi44Status_NoError;
  // A failed read marks the record unreadable; otherwise the decoder sets the status from the
  // whole buffer.
  if (status != Tavi44Status_NoError) unit->status = Tavi44UnitStatus_RecordUnreadable;
  else unit->status = unit->EEPROMDecode(record, Tavi44DeviceInformation_SIZE);
  if (Tavi44DataLogger* log = Logger()) log->SignatureRead(status, *unit);
  return status;
}
