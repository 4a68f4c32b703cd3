#include "platform/sys/SysThreads.h"

#include <atomic>
#include <map>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

#include "platform/sys/SysClock.h"
#include "platform/sys/SysClockThreads.h"

namespace {

struct ThreadRecord {
  std::thread Runner;
  std::atomic<bool> Stop{false};
  // A thread nobody joined (still registered when the program ends) is let go
  // rather than taking the whole program down with std::terminate.
  ~ThreadRecord() {
    if (Runner.joinable()) Runner.detach();
  }
};

std::mutex gRegistryLock;
std::map<Thread_SysThreads, std::shared_ptr<ThreadRecord>> gThreads;  // under gRegistryLock
Thread_SysThreads gNextHandle = 1;                                      // under gRegistryLock

// The record of the thread that runs this code, when it was started here.
thread_local ThreadRecord* tCurrent = nullptr;

std::shared_ptr<ThreadRecord> Find(Thread_SysThreads thread) {
  std::lock_guard<std::mutex> guard(gRegistryLock);
  auto it = gThreads.find(thread);
  return it == gThreads.end() ? nullptr : it->second;
}

}  // namespace

Thread_SysThreads Start_SysThreads(void (*proc)()) {
  if (proc == nullptr) return 0;
  return Start_SysThreads([](void* p) { reinterpret_cast<void (*)()>(p)(); },
                          reinterpret_cast<void*>(proc));
}

Thread_SysThreads Start_SysThreads(void (*proc)(void*), void* parameter) {
  if (proc == nullptr) return 0;
  auto record = std::make_shared<ThreadRecord>();
  std::lock_guard<std::mutex> guard(gRegistryLock);
  Thread_SysThreads handle = gNextHandle++;
  // Counted from here on, so virtual time cannot pass the thread's first step.
  TaskStarting_SysClock();
  try {
    // The registry holds the record until the join, so the raw pointer stays valid.
    ThreadRecord* raw = record.get();
    record->Runner = std::thread([raw, proc, parameter] {
      tCurrent = raw;
      TaskRunning_SysClock();
      proc(parameter);
      TaskEnded_SysClock();
      tCurrent = nullptr;
    });
  } catch (const std::system_error&) {
    TaskStartFailed_SysClock();
    return 0;
  } catch (const std::bad_alloc&) {
    TaskStartFailed_SysClock();
    return 0;
  }
  gThreads.emplace(handle, std::move(record));
  return handle;
}

void Join_SysThreads(Thread_SysThreads thread) {
  if (thread == 0) return;
  std::shared_ptr<ThreadRecord> record;
  {
    std::lock_guard<std::mutex> guard(gRegistryLock);
    auto it = gThreads.find(thread);
    if (it == gThreads.end()) return;
    // A thread cannot wait for itself; it stays registered for someone else's join.
    if (it->second.get() == tCurrent) return;
    // Taken out before the join, so two joiners never join the same thread.
    record = std::move(it->second);
    gThreads.erase(it);
  }
  if (record->Runner.joinable()) record->Runner.join();
}

void RequestStop_SysThreads(Thread_SysThreads thread) {
  if (thread == 0) return;
  std::shared_ptr<ThreadRecord> record = Find(thread);
  if (record == nullptr) return;
  record->Stop.store(true, std::memory_order_release);
  WakeSleepers_SysClock();
}

void Stop_SysThreads(Thread_SysThreads thread) {
  RequestStop_SysThreads(thread);
  Join_SysThreads(thread);
}

bool StopRequested_SysThreads() {
  return tCurrent != nullptr && tCurrent->Stop.load(std::memory_order_acquire);
}

bool SleepUntil_SysThreads(double deadline) {
  return SleepUntil_SysClock(deadline, tCurrent != nullptr ? &tCurrent->Stop : nullptr);
}

Mutex_SysThreads* CreateMutex_SysThreads() {
  // The caller owns the mutex from here to DestroyMutex_SysThreads.
  try {
    return std::make_unique<Mutex_SysThreads>().release();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void DestroyMutex_SysThreads(Mutex_SysThreads* mutex) {
  std::unique_ptr<Mutex_SysThreads> owned(mutex);
}

void LockMutex_SysThreads(Mutex_SysThreads* mutex) {
  if (mutex != nullptr) mutex->Lock.lock();
}

void UnlockMutex_SysThreads(Mutex_SysThreads* mutex) {
  if (mutex != nullptr) mutex->Lock.unlock();
}
