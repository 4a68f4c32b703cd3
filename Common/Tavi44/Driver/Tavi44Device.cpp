/*
 * Holds the units of one device in slots indexed by unit index, and keeps a device status that
 * AddUnit updates as units arrive. The constructor fixes the slot count. AddUnit fills slots and
 * takes ownership, Clear empties them, and GetUnit reads them with a range check.
 */
#include "Common/Tavi44/Driver/Tavi44Device.h"

#include "Common/Tavi44/Driver/Tavi44Utility.h"

Tavi44Device::Tavi44Device(const char* serial_number, int32_t unit_count, Tavi44GlobalContext* context)
    : context_(context) {
  TAVI44_REQUIRE(serial_number != nullptr && serial_number[0] != 0);
  Tavi44Utility_CopyText(serial_number_, sizeof serial_number_, serial_number);
  // The unit count comes from a unit's EEPROM: a count no device can have
  // leaves the device without slots rather than sizing its table.
  if (TAVI44_REQUIRE(unit_count >= 1 && unit_count <= Tavi44_MAXIMUM_UNIT_COUNT)) units_.resize(size_t(unit_count));
}

int32_t Tavi44Device::AddUnit(std::unique_ptr<Tavi44Unit>& unit) {
  if (!TAVI44_REQUIRE(unit != nullptr)) return 0;
  if (!unit->IsDeviceSerialNumber(serial_number_)) return 0;
  int32_t index = unit->GetUnitIndex();
  // An index outside the table is handled like a taken slot: the unit is destroyed, but it still
  // counts as belonging here.
  if (index < 0 || index >= GetUnitCount() || units_[size_t(index)] != nullptr) {
    unit.reset();
    status_ = Tavi44DeviceStatus_DuplicateIndex;
  } else {
    if (unit->GetStatus() != Tavi44UnitStatus_Good) status_ = Tavi44DeviceStatus_UnitStatus;
    units_[size_t(index)] = std::move(unit);
  }
  // Only Empty and UnitMissing are recomputed; UnitStatus and DuplicateIndex stay once set. For a
  // two-slot device, adding index 0 gives UnitMissing, then a good index 1 fills both slots and
  // gives Available.
  if (status_ == Tavi44DeviceStatus_Empty || status_ == Tavi44DeviceStatus_UnitMissing) {
    bool all = !units_.empty();
    for (const auto& u : units_) all = all && u != nullptr;
    status_ = all ? Tavi44DeviceStatus_Available : Tavi44DeviceStatus_UnitMissing;
  }
  return 1;
}

void Tavi44Device::Clear() {
  for (auto& u : units_) u.reset();
  status_ = Tavi44DeviceStatus_Empty;
}

void Tavi44Device::GetSerialNumber(char* target, int32_t size) const {
  Tavi44Utility_CopyText(target, size, serial_number_);
}

Tavi44Unit* Tavi44Device::GetUnit(int32_t index) const {
  return index >= 0 && index < GetUnitCount() ? units_[size_t(index)].get() : nullptr;
}
