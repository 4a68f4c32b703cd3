#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "Common/Tavi44/Driver/Tavi44Device.h"
#include "Common/Tavi44/Driver/Tavi44UnitSession.h"

// The service side of an open device: one session buffer holding every
// unit's descriptor and region, and a unit session per unit.

class Tavi44DeviceSessionClient;

class Tavi44DeviceSession {
 public:
  explicit Tavi44DeviceSession(Tavi44Device* device) : device_(device) {}
  // 0, 14 when the memory cannot be had, 21 when the units' FIFO sizes ask
  // for more than a ring may hold.
  int32_t Open(int32_t device_index, int32_t buffer_samples);

  int32_t ContinuousArm();
  int32_t ContinuousStart();
  // Stops every unit; the first failure's code (all units are still stopped).
  int32_t ContinuousStop();
  int32_t ContinuousPoll();

  uint8_t* GetBuffer() { return buffer_.get(); }
  int32_t GetBufferSize() const { return buffer_size_; }
  Tavi44Device* GetDevice() { return device_; }
  Tavi44UnitSession* GetUnitSession(int32_t index);
  int32_t GetUnitSessionCount() const { return int32_t(unit_sessions_.size()); }

  // The caller-side handle mapped on this session, so that a rescan or the
  // driver's close can end its polling thread before the buffer goes.
  void SetClient(Tavi44DeviceSessionClient* client) { client_ = client; }
  Tavi44DeviceSessionClient* GetClient() { return client_; }

 private:
  Tavi44Device* device_;
  std::vector<Tavi44UnitSession> unit_sessions_;
  std::unique_ptr<uint8_t[]> buffer_;
  int32_t buffer_size_ = 0;
  Tavi44DeviceSessionClient* client_ = nullptr;
};
