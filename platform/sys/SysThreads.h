#pragma once
#include <cstdint>
#include <mutex>

// Threads and mutexes for the few tasks that run beside the main thread.
// Stopping a thread is cooperative: a stop flag the thread polls plus a wake-up
// of its sleeps, then a join. A thread is never cancelled from outside.

// A thread handle; 0 is "no thread".
using Thread_SysThreads = uint64_t;

// A mutex owned by whoever created it.
struct Mutex_SysThreads {
  std::mutex Lock;
};

// Starts proc on a new thread; 0 when the thread could not be created.
Thread_SysThreads Start_SysThreads(void (*proc)());
// The same for a procedure that needs its own state: proc(parameter) runs on the thread.
Thread_SysThreads Start_SysThreads(void (*proc)(void*), void* parameter);
// Waits for the thread to end and forgets it; nothing for 0 or an unknown handle,
// nor for the calling thread itself.
void Join_SysThreads(Thread_SysThreads thread);
// Asks the thread to stop and wakes it from any sleep on the time base.
void RequestStop_SysThreads(Thread_SysThreads thread);
// RequestStop_SysThreads, then Join_SysThreads.
void Stop_SysThreads(Thread_SysThreads thread);
// TRUE on a thread started here once it has been asked to stop (FALSE elsewhere).
bool StopRequested_SysThreads();
// Sleeps until the monotonic deadline (Now_SysClock scale); returns early (FALSE)
// when the calling thread is asked to stop.
bool SleepUntil_SysThreads(double deadline);

// Mutexes: nullptr when none can be made; every operation accepts nullptr.
Mutex_SysThreads* CreateMutex_SysThreads();
void DestroyMutex_SysThreads(Mutex_SysThreads* mutex);
void LockMutex_SysThreads(Mutex_SysThreads* mutex);
void UnlockMutex_SysThreads(Mutex_SysThreads* mutex);
