#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "Common/Tavi44/Driver/Tavi44UnitStatus.h"

// The command log: every command exchanged with a unit, decoded, as an HTML
// file for service work. One logger per service, switched by the global
// context's logging switch. Entries may come from a polling thread, so each
// is built whole and written under the logger's own lock.

class Tavi44DataLogger {
 public:
  ~Tavi44DataLogger() { Close(); }
  // 0 or 33; the path is a program text (Mac OS Roman).
  int32_t Open(const char* path);
  void Close();
  bool IsOpen();

  void ControlWrite(int32_t status, const Tavi44UnitStatus& unit, const uint8_t* block);
  void RecordingControl(int32_t status, const Tavi44UnitStatus& unit, const uint8_t* block);
  void RecordingSettings(int32_t status, const Tavi44UnitStatus& unit, const uint8_t* block);
  void RecordingStatus(int32_t status, const Tavi44UnitStatus& unit, const uint8_t* block);
  void DataTransferSize(int32_t status, const Tavi44UnitStatus& unit, const uint8_t* block);
  void DataOutput(int32_t status, const Tavi44UnitStatus& unit, int32_t data_bytes, int32_t transfer_bytes);
  void DataInput(int32_t status, const Tavi44UnitStatus& unit, int32_t data_bytes, int32_t transfer_bytes);
  void EEPROMRead(int32_t status, const Tavi44UnitStatus& unit, const uint8_t* block);
  void EEPROMWrite(int32_t status, const Tavi44UnitStatus& unit, const uint8_t* block);
  void CommandSignatureRead(int32_t status, const Tavi44UnitStatus& unit, const uint8_t* block);
  void SignatureRead(int32_t status, const Tavi44UnitStatus& unit);

  // Decoders appending to an entry's text.
  static void DecodeControlRegister(std::string& entry, int32_t value);
  static void DecodeSequenceEntry(std::string& entry, int32_t number, int32_t value);

 private:
  void Write(const std::string& entry);
  std::mutex lock_;
  FILE* file_ = nullptr;  // under lock_
};

// What every unit and unit command of a service shares: the logging switch
// and the logger.
class Tavi44GlobalContext {
 public:
  // Switches logging on only while the log is open.
  void EnableLogging() { logging_.store(logger_.IsOpen(), std::memory_order_release); }
  void DisableLogging() { logging_.store(false, std::memory_order_release); }
  bool IsLogging() const { return logging_.load(std::memory_order_acquire); }
  Tavi44DataLogger* GetDataLogger() { return &logger_; }

 private:
  std::atomic<bool> logging_{false};
  Tavi44DataLogger logger_;
};
