/*
 * Builds the service side of an open device: one unit session per unit of the device, and a single
 * byte buffer laid out as the descriptor array followed by each unit's region. Open must succeed
 * before the continuous calls do anything, because every failure path in Open empties the unit
 * sessions. Arm, Start, Stop and Poll each skip unit sessions that report they are not set up. Arm
 * and Start give up at the first failing unit, while Stop and Poll visit every unit and report the
 * first failure.
 */
#include "Common/Tavi44/Driver/Tavi44DeviceSession.h"

#include <new>

#include "Common/Tavi44/Driver/Tavi44UnitBuffer.h"
#include "Common/Tavi44/Driver/Tavi44Utility.h"

int32_t Tavi44DeviceSession::Open(int32_t device_index, int32_t buffer_samples) {
  int32_t units = device_ != nullptr ? device_->GetUnitCount() : 0;
  // A null device or a device with no units gives a unit count of 0 and fails here with the same
  // code as an oversized layout.
  if (!TAVI44_REQUIRE(device_index >= 0 && buffer_samples >= 0 && units >= 1)) return Tavi44Status_AllocationTooLarge;
  try {
    // Clearing first means a repeated Open rebuilds the unit sessions instead of appending to
    // them.
    unit_sessions_.clear();
    unit_sessions_.reserve(size_t(units));
    for (int32_t i = 0; i < units; ++i) unit_sessions_.emplace_back(device_->GetUnit(i));
  } catch (const std::bad_alloc&) {
    unit_sessions_.clear();
    return Tavi44Status_BufferAllocation;
  }
  // Sizes in 64 bits, so that FIFO sizes from a unit's EEPROM cannot wrap
  // the layout into a buffer smaller than its rings.
  int64_t descriptor_area = Tavi44Utility_RoundUp(int64_t(sizeof(Tavi44UnitDescriptor)) * units, 16);
  // Each SetupOffsets call receives this running offset. After the loop, its value is the total
  // size that is allocated below.
  int64_t offset = descriptor_area;
  for (int32_t i = 0; i < units; ++i) {
    int32_t descriptor_offset = int32_t(i * int64_t(sizeof(Tavi44UnitDescriptor)));
    // When a unit's region is rejected, the whole layout is dropped and no buffer is allocated.
    if (!unit_sessions_[size_t(i)].SetupOffsets(device_->GetUnit(i), offset, descriptor_offset, buffer_samples)) {
      unit_sessions_.clear();
      return Tavi44Status_AllocationTooLarge;
    }
  }
  try {
    // Allocation happens only after every region has been laid out and accepted.
    buffer_ = std::make_unique<uint8_t[]>(size_t(offset));
  } catch (const std::bad_alloc&) {
    unit_sessions_.clear();
    return Tavi44Status_BufferAllocation;
  }
  buffer_size_ = int32_t(offset);
  // The unit pointers can only be bound once the buffer exists, because they point into it. A
  // later Open replaces the buffer and binds them again.
  for (auto& session : unit_sessions_) session.SetupPointers(buffer_.get());
  return Tavi44Status_NoError;
}

Tavi44UnitSession* Tavi44DeviceSession::GetUnitSession(int32_t index) {
  return index >= 0 && index < GetUnitSessionCount() ? &unit_sessions_[size_t(index)] : nullptr;
}

int32_t Tavi44DeviceSession::ContinuousArm() {
  for (auto& session : unit_sessions_) {
    if (!session.IsSetUp()) continue;
    // Units armed before a failing unit stay armed.
    int32_t result = session.ContinuousArm();
    if (result != Tavi44Status_NoError) return result;
  }
  return Tavi44Status_NoError;
}

int32_t Tavi44DeviceSession::ContinuousStart() {
  // Unit 0 starts last.
  for (int32_t i = GetUnitSessionCount() - 1; i >= 0; --i) {
    Tavi44UnitSession& session = unit_sessions_[size_t(i)];
    if (!session.IsSetUp()) continue;
    int32_t result = session.ContinuousStart();
    // The rollback stops only the higher-indexed units that have already started. The failing unit
    // and the lower-indexed units are never started.
    if (result != Tavi44Status_NoError) {
      for (int32_t j = i + 1; j < GetUnitSessionCount(); ++j)
        if (unit_sessions_[size_t(j)].IsSetUp()) unit_sessions_[size_t(j)].ContinuousStop();
      return result;
    }
  }
  return Tavi44Status_NoError;
}

int32_t Tavi44DeviceSession::ContinuousStop() {
  int32_t first = Tavi44Status_NoError;
  for (auto& session : unit_sessions_) {
    if (!session.IsSetUp()) continue;
    int32_t result = session.ContinuousStop();
    // Later failures are dropped, but the loop still stops the remaining units.
    if (first == Tavi44Status_NoError) first = result;
  }
  return first;
}

int32_t Tavi44DeviceSession::ContinuousPoll() {
  int32_t first = Tavi44Status_NoError;
  for (auto& session : unit_sessions_) {
    if (!session.IsSetUp()) continue;
    int32_t clipping = 0;
    // The keep mask is -1 (every bit set), and the clipping result is discarded.
    int32_t result = session.ContinuousPoll(-1, clipping);
    if (first == Tavi44Status_NoError) first = result;
  }
  return first;
}
