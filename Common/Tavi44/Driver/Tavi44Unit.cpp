/*
 * Represents one unit on top of its command object: Open fills status_ from the unit, and the
 * getters only read what Open left there, so they mean something only after it succeeds. Control
 * output, scaling and clipping are converted or range-checked here. EEPROM service calls must pass
 * a block-alignment and 16-bit address check before they reach the command layer.
 */
#include "Common/Tavi44/Driver/Tavi44Unit.h"

#include <cstring>

#include "Common/Tavi44/Driver/Tavi44Utility.h"

namespace {

// The transfer-size command carries a 16-bit EEPROM address.
constexpr int64_t kEEPROMAddressSpace = 65536;

}  // namespace

int32_t Tavi44Unit::Open(const char* path) {
  if (!TAVI44_REQUIRE(path != nullptr && path[0] != 0)) return Tavi44Status_UnitAccess;
  if (command_.Open(path) != Tavi44Status_NoError) return Tavi44Status_UnitAccess;
  status_.Reset();
  int32_t result = command_.CommandSignatureRead(&status_);
  // A signature that does not decode as good skips the record read but leaves result at 0, so the
  // acquisition reset still runs and Open returns 0. The caller then sees the problem only through
  // GetStatus.
  if (result == Tavi44Status_NoError && status_.status == Tavi44UnitStatus_Good)
    result = command_.SignatureRead(&status_);
  if (result == Tavi44Status_NoError) result = command_.AcquisitionReset(&status_);
  // Any failing transfer closes the file again, so a failed Open leaves no device file open.
  if (result != Tavi44Status_NoError) command_.Close();
  return result;
}

void Tavi44Unit::GetUnitSerialNumber(char* target, int32_t size) const {
  Tavi44Utility_CopyText(target, size, status_.unit_serial_number);
}

void Tavi44Unit::GetDeviceSerialNumber(char* target, int32_t size) const {
  Tavi44Utility_CopyText(target, size, status_.device_serial_number);
}

bool Tavi44Unit::IsDeviceSerialNumber(const char* text) const {
  return text != nullptr && std::strcmp(text, status_.device_serial_number) == 0;
}

void Tavi44Unit::GetFIFODepth(int32_t& input_samples, int32_t& output_samples) const {
  input_samples = status_.input_fifo_size;
  output_samples = status_.output_fifo_size;
}

int32_t Tavi44Unit::ControlWrite(int32_t channel, double volts) {
  if (!TAVI44_REQUIRE(channel >= 0) || channel > 1) return Tavi44Status_InvalidChannel;
  // The negated test also sends NaN to 0 V, and the next line holds the value at 5 V or below.
  if (!(volts > 0.0)) volts = 0.0;
  if (volts >= 5.0) volts = 5.0;
  // 819.2 is 4096 / 5, so 2.5 V gives 2048 and 5 V gives 4096, which the next line holds at the
  // 12-bit maximum 4095.
  int32_t value = int32_t(volts * 819.2);
  if (value > 4095) value = 4095;
  return command_.ControlWrite(&status_, channel, value);
}

int32_t Tavi44Unit::GetInputScaling(int32_t channel, double& scale, double& offset) const {
  // Channels are numbered from 1, so input channel 1..9 reads calibration element 0..8 and output
  // channel 1..5 reads element 0..4.
  if (channel < 1 || channel > 9) return Tavi44Status_InvalidChannel;
  scale = status_.input_calibration_scale[channel - 1];
  offset = status_.input_calibration_offset[channel - 1];
  return Tavi44Status_NoError;
}

int32_t Tavi44Unit::GetOutputScaling(int32_t channel, double& scale, double& offset) const {
  if (channel < 1 || channel > 5) return Tavi44Status_InvalidChannel;
  scale = status_.output_calibration_scale[channel - 1];
  offset = status_.output_calibration_offset[channel - 1];
  return Tavi44Status_NoError;
}

int32_t Tavi44Unit::GetClipping(int32_t& status) {
  int64_t counter = 0;
  uint8_t bits = 0;
  uint8_t clipping = 0;
  // The sequence counter and status byte are read but dropped. On a failed read the result is 0
  // and the code arrives only through status.
  status = command_.ContinuousStatus(&status_, counter, bits, clipping);
  return status == Tavi44Status_NoError ? clipping : 0;
}

void Tavi44Unit::ServiceGetHardware(int32_t& firmware, int32_t& logic) const {
  firmware = status_.firmware_revision;
  logic = status_.logic_revision;
}

int32_t Tavi44Unit::CheckEEPROMRange(int32_t offset, int32_t size, const void* data) const {
  if (!TAVI44_REQUIRE(offset >= 0 && data != nullptr)) return Tavi44Status_EEPROMOffset;
  if (!TAVI44_REQUIRE(size > 0)) return Tavi44Status_EEPROMSize;
  // Offset and size must both be whole EEPROM blocks, because the command layer addresses the
  // EEPROM one block at a time.
  if (offset % Tavi44_SERVICE_EEPROM_BLOCK_SIZE != 0) return Tavi44Status_EEPROMOffset;
  if (size % Tavi44_SERVICE_EEPROM_BLOCK_SIZE != 0) return Tavi44Status_EEPROMSize;
  // Beyond the 16-bit address the unit would wrap around and overwrite the
  // start of its EEPROM, where its firmware lives.
  if (int64_t(offset) + size > kEEPROMAddressSpace) return Tavi44Status_EEPROMOffset;
  return Tavi44Status_NoError;
}

int32_t Tavi44Unit::ServiceEEPROMRead(int32_t offset, int32_t size, uint8_t* data) {
  int32_t status = CheckEEPROMRange(offset, size, data);
  return status != Tavi44Status_NoError ? status : command_.EEPROMRead(&status_, offset, size, data);
}

int32_t Tavi44Unit::ServiceEEPROMWrite(int32_t offset, int32_t size, const uint8_t* data) {
  int32_t status = CheckEEPROMRange(offset, size, data);
  return status != Tavi44Status_NoError ? status : command_.EEPROMWrite(&status_, offset, size, data);
}
