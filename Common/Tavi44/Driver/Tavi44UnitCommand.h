#pragma once
#include <cstdint>
#include <vector>

#include "Common/Tavi44/Driver/Tavi44DataLogger.h"
#include "Common/Tavi44/Driver/Tavi44File.h"
#include "Common/Tavi44/Driver/Tavi44UnitStatus.h"

// The command protocol of a unit's device file: fixed byte offsets act as
// command windows, and each command is one block of 4,096 bytes (or a
// multiple) read from or written to its window. Builds and interprets the
// blocks and logs each command while logging is on.

constexpr int64_t Tavi44Window_PULSE = 0x200000;
constexpr int64_t Tavi44Window_FIFO = 0x400000;
constexpr int64_t Tavi44Window_EEPROM = 0x600000;
constexpr int64_t Tavi44Window_COMMAND_SIGNATURE = 0x800000;
constexpr int64_t Tavi44Window_CONTROL_STATUS = 0xA00000;
constexpr int64_t Tavi44Window_SETTINGS = 0xC00000;
constexpr int64_t Tavi44Window_CONTROL_OUTPUT = 0xE00000;
constexpr int64_t Tavi44Window_TRANSFER_SIZE = 0x1200000;

// The pulse block's settings record area; output samples follow it.
constexpr int32_t Tavi44_PULSE_COMMAND_SIZE = 512;
constexpr int32_t Tavi44_SETTINGS_RECORD_SIZE = 35;

// Operation codes of the control block.
constexpr uint8_t Tavi44Operation_START = 1;
constexpr uint8_t Tavi44Operation_STOP = 2;
constexpr uint8_t Tavi44Operation_RESET = 3;

// Status bits of the status block.
constexpr uint8_t Tavi44StatusBit_OUTPUT_UNDERFLOW = 0x01;
constexpr uint8_t Tavi44StatusBit_INPUT_OVERFLOW = 0x02;
constexpr uint8_t Tavi44StatusBit_RUNNING = 0x04;

// Swaps the two bytes of each of the size / 2 samples on a big-endian host.
void ProcessSampleArray(uint8_t* data, int32_t size);

class Tavi44UnitCommand {
 public:
  explicit Tavi44UnitCommand(Tavi44GlobalContext* context) : context_(context) {}
  // 8 when the file cannot be opened for any reason.
  int32_t Open(const char* name);
  void Close() { file_.Close(); }

  int32_t ControlWrite(Tavi44UnitStatus* unit, int32_t channel, int32_t value);
  int32_t ContinuousStatus(Tavi44UnitStatus* unit, int64_t& sequence_counter, uint8_t& status, uint8_t& clipping);
  int32_t ContinuousStart(Tavi44UnitStatus* unit);
  int32_t ContinuousStop(Tavi44UnitStatus* unit);
  int32_t AcquisitionReset(Tavi44UnitStatus* unit);
  int32_t AcquisitionSettings(Tavi44UnitStatus* unit, uint8_t* target, int32_t write_frames, int32_t read_frames);
  int32_t ContinuousInitialize(Tavi44UnitStatus* unit);
  int32_t Pulse(Tavi44UnitStatus* unit, int32_t write_frames, uint8_t* command_area, int32_t read_frames,
                uint8_t* input_area);
  int32_t SetDataTransferSize(Tavi44UnitStatus* unit, int32_t size, int32_t address);
  int32_t EEPROMRead(Tavi44UnitStatus* unit, int32_t address, int32_t size, uint8_t* data);
  int32_t EEPROMWrite(Tavi44UnitStatus* unit, int32_t address, int32_t size, const uint8_t* data);
  int32_t FIFORead(Tavi44UnitStatus* unit, int32_t data_size, int32_t transfer_size, uint8_t* data);
  int32_t FIFOWrite(Tavi44UnitStatus* unit, int32_t data_size, int32_t transfer_size, uint8_t* data);
  int32_t CommandSignatureRead(Tavi44UnitStatus* unit);
  int32_t SignatureRead(Tavi44UnitStatus* unit);

 private:
  Tavi44DataLogger* Logger() const;
  int32_t Operation(Tavi44UnitStatus* unit, uint8_t code, uint8_t control);
  int32_t EEPROMTransfer(Tavi44UnitStatus* unit, int32_t address, int32_t size, uint8_t* read_data,
                         const uint8_t* write_data);

  Tavi44File file_;
  Tavi44GlobalContext* context_;
  std::vector<uint8_t> staging_;  // the FIFO write block, so the ring is never read past its data
};
