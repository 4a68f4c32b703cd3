#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "Common/Tavi44/Driver/Tavi44DataLogger.h"
#include "Common/Tavi44/Driver/Tavi44Unit.h"

// A Tavi 4+4 device: the units found among the mounted volumes that carry the
// same device serial number, each in the slot of its unit index.

// Device statuses.
constexpr int32_t Tavi44DeviceStatus_Available = 0;
constexpr int32_t Tavi44DeviceStatus_InSession = 1;
constexpr int32_t Tavi44DeviceStatus_Empty = 2;
constexpr int32_t Tavi44DeviceStatus_UnitStatus = 3;
constexpr int32_t Tavi44DeviceStatus_UnitMissing = 4;
constexpr int32_t Tavi44DeviceStatus_DuplicateIndex = 5;

class Tavi44Device {
 public:
  // Requires a non-empty serial number and a unit count of 1 to
  // Tavi44_MAXIMUM_UNIT_COUNT; with any other count the unit table is empty
  // (GetUnitCount 0).
  Tavi44Device(const char* serial_number, int32_t unit_count, Tavi44GlobalContext* context);
  // 1 when the unit belongs here (it is then owned here, or destroyed as a
  // duplicate), 0 otherwise (the caller keeps it).
  int32_t AddUnit(std::unique_ptr<Tavi44Unit>& unit);
  void Clear();
  void GetSerialNumber(char* target, int32_t size) const;
  Tavi44Unit* GetUnit(int32_t index) const;
  int32_t GetUnitCount() const { return int32_t(units_.size()); }
  int32_t GetStatus() const { return status_; }
  Tavi44Device* GetNext() const { return next_; }
  void SetNext(Tavi44Device* next) { next_ = next; }

 private:
  Tavi44Device* next_ = nullptr;
  Tavi44GlobalContext* context_;
  std::vector<std::unique_ptr<Tavi44Unit>> units_;
  int32_t status_ = Tavi44DeviceStatus_Empty;
  char serial_number_[32] = {};
};
