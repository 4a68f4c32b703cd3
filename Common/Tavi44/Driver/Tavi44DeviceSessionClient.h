#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "Common/Tavi44/Driver/Tavi44UnitBufferClient.h"
#include "platform/sys/SysThreads.h"

// The caller's side of an open device, and the device handle of the call
// interface: it maps the session buffer's unit regions and runs the polling
// thread that services the rings every 80 ms during continuous acquisition.
// The thread is stopped cooperatively: a state it polls plus a wake-up of its
// sleep, then a join.

// Client states.
constexpr int32_t Tavi44ClientState_Idle = 0;
constexpr int32_t Tavi44ClientState_Armed = 1;
constexpr int32_t Tavi44ClientState_Running = 2;
constexpr int32_t Tavi44ClientState_StopRequested = 3;

class Tavi44DeviceSessionClient {
 public:
  ~Tavi44DeviceSessionClient();
  void Setup(bool open, int32_t device_index, int32_t session_identifier, int32_t unit_count);
  bool Map(int32_t buffer_size, uint8_t* buffer);
  // Ends the thread and forgets the buffer: the session is gone, and every
  // later call on this handle finds no session.
  void Detach();

  bool IsOpen() const { return open_; }
  int32_t GetSessionIdentifier() const { return session_identifier_; }
  int32_t GetUnitCount() const { return unit_count_; }
  Tavi44UnitBufferClient* GetUnitBuffer(int32_t index);
  bool IsActive() const { return state_.load(std::memory_order_acquire) != Tavi44ClientState_Idle; }
  int32_t GetState() const { return state_.load(std::memory_order_acquire); }

  // 0 or 48.
  int32_t ContinuousArm();
  void ContinuousStart();
  void ContinuousStop();
  int32_t ContinuousPollUnit(int32_t unit, int32_t keep_mask, int32_t& clipping);
  int32_t ContinuousPoll();
  void PollingMutexWait() { LockMutex_SysThreads(&polling_mutex_); }
  void PollingMutexRelease() { UnlockMutex_SysThreads(&polling_mutex_); }
  // 0 when the whole wait passed; early when the thread is asked to stop.
  int32_t Delay(int32_t milliseconds);
  void PollingWorker();
  static void PollingRoutine(void* parameter);

 private:
  bool open_ = false;
  int32_t session_identifier_ = 0;
  int32_t device_index_ = 0;
  int32_t unit_count_ = 0;
  uint8_t* buffer_ = nullptr;
  std::vector<Tavi44UnitBufferClient> units_;
  Thread_SysThreads thread_ = 0;
  Mutex_SysThreads polling_mutex_;
  std::atomic<int32_t> state_{Tavi44ClientState_Idle};
};
