#pragma once
#include <cstdint>

#include "Common/Tavi44/Driver/Tavi44DataLogger.h"
#include "Common/Tavi44/Driver/Tavi44UnitCommand.h"
#include "Common/Tavi44/Driver/Tavi44UnitStatus.h"

// One unit of a Tavi 4+4 interface: its open device file, what it said about
// itself, and the service operations on it (control output, scaling,
// clipping, hardware revisions, EEPROM).

class Tavi44Unit {
 public:
  explicit Tavi44Unit(Tavi44GlobalContext* context) : context_(context), command_(context) {}
  // 0, or 8 when the file cannot be opened, or the failed transfer's code.
  int32_t Open(const char* path);
  void Close() { command_.Close(); }

  void GetUnitSerialNumber(char* target, int32_t size) const;
  void GetDeviceSerialNumber(char* target, int32_t size) const;
  bool IsDeviceSerialNumber(const char* text) const;
  int32_t GetUnitIndex() const { return status_.unit_index; }
  int32_t GetUnitCount() const { return status_.unit_count; }
  int32_t GetStatus() const { return status_.status; }
  void GetFIFODepth(int32_t& input_samples, int32_t& output_samples) const;
  Tavi44UnitStatus* GetUnitStatus() { return &status_; }
  Tavi44UnitCommand* GetUnitCommand() { return &command_; }

  int32_t ControlWrite(int32_t channel, double volts);
  int32_t GetInputScaling(int32_t channel, double& scale, double& offset) const;
  int32_t GetOutputScaling(int32_t channel, double& scale, double& offset) const;
  // The clipping byte, or the failed read's code through status.
  int32_t GetClipping(int32_t& status);
  void ServiceGetHardware(int32_t& firmware, int32_t& logic) const;
  void ServiceUnlock(int32_t flag) { status_.SetupUnlock(flag != 0 ? 1 : 0); }
  int32_t ServiceEEPROMRead(int32_t offset, int32_t size, uint8_t* data);
  int32_t ServiceEEPROMWrite(int32_t offset, int32_t size, const uint8_t* data);

 private:
  int32_t CheckEEPROMRange(int32_t offset, int32_t size, const void* data) const;

  Tavi44GlobalContext* context_;
  Tavi44UnitStatus status_;
  Tavi44UnitCommand command_;
};
