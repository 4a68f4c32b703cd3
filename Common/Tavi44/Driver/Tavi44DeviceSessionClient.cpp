/*
 * Implements the caller-side handle of an open device. Setup records the identifiers and unit
 * count, and Map binds one unit buffer client per descriptor at the start of the shared buffer.
 * ContinuousArm starts a polling thread, ContinuousStart switches the state to Running so that the
 * thread begins polling, and ContinuousStop asks the thread to end and then joins it. Polls from
 * the thread and direct polls from the caller share polling_mutex_, so they never overlap inside
 * the server calls.
 */
#include "Common/Tavi44/Driver/Tavi44DeviceSessionClient.h"

#include "Common/Tavi44/Driver/Tavi44.h"
#include "Common/Tavi44/Driver/Tavi44DeviceManager.h"
#include "Common/Tavi44/Driver/Tavi44Utility.h"

namespace {

// This is the sleep between two polls of the worker loop, so a Running session is polled about
// every 80 ms.
constexpr int32_t kPollingIntervalMilliseconds = 80;

}  // namespace

// Stopping here ensures the thread never runs on a destroyed handle.
Tavi44DeviceSessionClient::~Tavi44DeviceSessionClient() { ContinuousStop(); }

void Tavi44DeviceSessionClient::Setup(bool open, int32_t device_index, int32_t session_identifier,
                                      int32_t unit_count) {
  TAVI44_REQUIRE(device_index >= 0 && session_identifier >= 0 && unit_count > 0);
  open_ = open;
  device_index_ = device_index;
  session_identifier_ = session_identifier;
  unit_count_ = unit_count;
  thread_ = 0;
  // Setup does not join a thread; it only resets the state and the thread handle to Idle.
  state_.store(Tavi44ClientState_Idle, std::memory_order_release);
}

bool Tavi44DeviceSessionClient::Map(int32_t buffer_size, uint8_t* buffer) {
  if (!TAVI44_REQUIRE(buffer_size > 0 && buffer != nullptr)) return false;
  buffer_ = buffer;
  // The unit count comes from Setup, so Setup must run before Map. Any earlier unit clients are
  // replaced.
  units_.assign(size_t(unit_count_), Tavi44UnitBufferClient());
  // The descriptors lie one after the other at the buffer's start.
  auto* descriptors = reinterpret_cast<Tavi44UnitDescriptor*>(buffer);
  // Descriptor i lies at byte i times the descriptor size, which is the same descriptor_offset
  // that the session's Open gives each unit.
  for (int32_t i = 0; i < unit_count_; ++i) units_[size_t(i)].Setup(&descriptors[i], buffer);
  return true;
}

void Tavi44DeviceSessionClient::Detach() {
  // The thread is stopped before the buffer is forgotten, so it cannot poll a region that no
  // longer exists.
  ContinuousStop();
  open_ = false;
  buffer_ = nullptr;
  units_.clear();
}

Tavi44UnitBufferClient* Tavi44DeviceSessionClient::GetUnitBuffer(int32_t index) {
  return index >= 0 && index < int32_t(units_.size()) ? &units_[size_t(index)] : nullptr;
}

int32_t Tavi44DeviceSessionClient::ContinuousArm() {
  // Armed is set before the thread exists, so the worker starts its loop without polling until the
  // state becomes Running.
  state_.store(Tavi44ClientState_Armed, std::memory_order_release);
  thread_ = Start_SysThreads(&Tavi44DeviceSessionClient::PollingRoutine, this);
  if (thread_ == 0) {
    // Falling back to Idle lets a later ContinuousStop return early instead of joining a thread
    // that does not exist.
    state_.store(Tavi44ClientState_Idle, std::memory_order_release);
    return Tavi44Status_ThreadCreation;
  }
  return Tavi44Status_NoError;
}

void Tavi44DeviceSessionClient::ContinuousStart() {
  state_.store(Tavi44ClientState_Running, std::memory_order_release);
}

void Tavi44DeviceSessionClient::ContinuousStop() {
  // Returning early when Idle makes ContinuousStop safe to repeat, for instance Detach followed by
  // the destructor.
  if (state_.load(std::memory_order_acquire) == Tavi44ClientState_Idle) return;
  state_.store(Tavi44ClientState_StopRequested, std::memory_order_release);
  // The thread sees the state at its next wake-up, which comes at once.
  Stop_SysThreads(thread_);
  thread_ = 0;
  state_.store(Tavi44ClientState_Idle, std::memory_order_release);
}

int32_t Tavi44DeviceSessionClient::ContinuousPollUnit(int32_t unit, int32_t keep_mask, int32_t& clipping) {
  // This wait serialises the poll with the thread's ContinuousPoll.
  PollingMutexWait();
  int32_t status = Tavi44ServerInterfaceContinuousPoll(session_identifier_, unit, keep_mask, clipping);
  PollingMutexRelease();
  return status;
}

int32_t Tavi44DeviceSessionClient::ContinuousPoll() {
  PollingMutexWait();
  int32_t status = Tavi44ServerInterfaceDeviceContinuousPoll(session_identifier_);
  PollingMutexRelease();
  return status;
}

// The delay is converted to seconds, so 80 ms becomes a wait of 0.08.
int32_t Tavi44DeviceSessionClient::Delay(int32_t milliseconds) { return Tavi44_SystemDelay(milliseconds / 1000.0); }

void Tavi44DeviceSessionClient::PollingWorker() {
  // The loop ends on the handle's own stop state or on the platform's stop request for this
  // thread.
  while (state_.load(std::memory_order_acquire) != Tavi44ClientState_StopRequested && !StopRequested_SysThreads()) {
    Delay(kPollingIntervalMilliseconds);
    // The state is read again after the sleep, so a stop or a still-Armed state during the sleep
    // skips the poll.
    if (state_.load(std::memory_order_acquire) == Tavi44ClientState_Running) ContinuousPoll();
  }
}

void Tavi44DeviceSessionClient::PollingRoutine(void* parameter) {
  // The parameter is the handle that ContinuousArm passed as this.
  if (!TAVI44_REQUIRE(parameter != nullptr)) return;
  static_cast<Tavi44DeviceSessionClient*>(parameter)->PollingWorker();
}
