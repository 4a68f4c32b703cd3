/*
 * Runs a background pump that moves whole scans from the board's AD FIFO into a ring each period,
 * and as many samples from a cyclic DA cache into the DA FIFO. All of its state lives in the one
 * Task record under its mutex. Start_ADTimerTask sets up the ring and cache positions and starts
 * the thread. Callers then poll GetAvailableData_ADTimerTask, which also pumps, take scans split
 * per channel with ReadData_ADTimerTask, and in continuous runs refill the cache with
 * AppendData_ADTimerTask. A full ring or an ended board run turns the state to Overflow, which
 * halts pumping until Stop_ADTimerTask ends the thread.
 */
#include "daq/ADTimerTask.h"

#include <algorithm>
#include <atomic>

#include "daq/Brio.h"
#include "daq/BrioBase.h"
#include "daq/BrioDebug.h"
#include "platform/sys/SysClock.h"
#include "platform/sys/SysThreads.h"
#include "runtime/Buffer.h"
#include "runtime/Decode.h"
#include "runtime/RealTime.h"
#include "runtime/VectorInt.h"

namespace {

constexpr uint8_t Idle = 0;
constexpr uint8_t Starting = 1;
constexpr uint8_t StopRequested = 2;
constexpr uint8_t Running = 3;
constexpr uint8_t Overflow = 4;

// The ring holds at least 1 048 576 samples however small the cache, and the pump sleeps at most
// 50 ms.
constexpr int32_t MinRingSamples = 1048576;
constexpr double LongestPeriod = 0.05;

// The pump record. The mutex guards every field and every board FIFO access
// made for the pump; the state is atomic because the stop request and the
// thread's answer cross without the lock.
struct ADTask {
  // Sleep between pump passes, in seconds.
  double period = 0.0;
  Thread_SysThreads thread = 0;
  Mutex_SysThreads* mutex = nullptr;
  int16_t* dacData = nullptr;
  // Length of the DA cache and also the wrap point of the ring. After a successful start it is a
  // whole number of groups and never above ringCapacity.
  int32_t cacheLength = 0;
  // Next cache index to hand to the DA FIFO; dacRemaining counts the cache samples not yet handed
  // over.
  int32_t dacReadPos = 0;
  int32_t dacRemaining = 0;
  int32_t dacTotal = 0;
  int32_t dacWritten = 0;
  // Samples per scan; FIFO reads and deliveries move whole groups of this many interleaved
  // samples.
  int32_t group = 1;
  BufferDescriptor* ringBuffer = nullptr;
  int16_t* ring = nullptr;
  int32_t ringCapacity = 0;
  // Next ring index to fill. inRing counts the waiting samples, the oldest at writePos − inRing
  // modulo cacheLength.
  int32_t writePos = 0;
  int32_t inRing = 0;
  int32_t adcTotal = 0;
  int32_t adcRead = 0;
  std::atomic<uint8_t> state{Idle};
  bool continuous = false;
  std::atomic<bool> debug{false};
  // Pump wake-ups since the last start.
  uint32_t passes = 0;
};

ADTask Task;

// Logs only while debug is on and the debug status is 3; Start and Stop switch the status between
// 3 and 4.
void Trace(ConstStringRef title, ConstStringRef fields) {
  if (!Task.debug.load() || DebugStatus_BrioDebug != 3) return;
  char line[256];
  DebugTitleAndTime_BrioDebug(title, line);
  Concat_Strings(line, fields);
  DebugWrite_BrioDebug(line);
}

void Field(StringRef line, int32_t value, bool separator) {
  if (separator) Concat_Strings(line, " - ");
  Integer_Decode(value, line, 7);
}

void DeleteRing() {
  if (Task.ringBuffer != nullptr) Delete_Buffer(Task.ringBuffer);
  Task.ringBuffer = nullptr;
  Task.ring = nullptr;
  Task.ringCapacity = 0;
}

// One pass, under the mutex: what waits in the input FIFO goes into the ring,
// as many output samples from the cache go to the output FIFO.
void ReadAndWriteFIFO(bool fromThread) {
  int32_t n = GetReadAvailable_Brio();
  // Only whole scans are read: with a group of 3 and 10 samples waiting, 9 are taken.
  n = n > 0 ? (n / Task.group) * Task.group : 0;
  if (Status_Brio() == 3) {
    // The run ended (a real overflow or a failure): what the FIFO holds now
    // does not continue the ring, so nothing more is taken.
    Task.state.store(Overflow);
    n = 0;
  }
  if (n <= 0) return;
  // A finite run reads no more than the samples still due.
  if (!Task.continuous) n = std::min(n, Task.adcTotal - Task.adcRead);
  // What does not fit in the ring is left in the FIFO, and the state turns to Overflow.
  const int32_t room = Task.cacheLength - Task.inRing;
  if (n > room) {
    n = room;
    Task.state.store(Overflow);
  }
  int32_t toWrite = 0;
  bool last = false;
  if (Task.dacTotal >= 1) {
    // Output is paced by input: as many samples go out as came in, capped by what a finite run
    // still owes and by what the cache holds.
    toWrite = n;
    if (!Task.continuous) toWrite = std::min(toWrite, Task.dacTotal - Task.dacWritten);
    toWrite = std::min(toWrite, Task.dacRemaining);
    // A continuous run only pauses when the cache runs dry: its block is not the last.
    last = !Task.continuous && toWrite > 0 && toWrite == Task.dacRemaining;
  }
  if (n > 0) {
    // A read crossing the ring end is split. With cacheLength 1000, writePos 900 and n 250, 100
    // samples land at 900 and 150 at 0, and writePos becomes 150.
    const int32_t first = std::min(n, Task.cacheLength - Task.writePos);
    ReadFromAdcFIFO_Brio(Task.ring + Task.writePos, first);
    if (n > first) ReadFromAdcFIFO_Brio(Task.ring, n - first);
    Task.writePos = (Task.writePos + n) % Task.cacheLength;
    Task.inRing += n;
    Task.adcRead += n;
  }
  if (toWrite > 0) {
    const int32_t first = std::min(toWrite, Task.cacheLength - Task.dacReadPos);
    // Only the piece that ends the block carries the last flag, so a wrapped final block flags its
    // second write.
    WriteToDacFIFO_Brio(Task.dacData + Task.dacReadPos, first, last && first == toWrite);
    if (toWrite > first) WriteToDacFIFO_Brio(Task.dacData, toWrite - first, last);
    Task.dacReadPos = (Task.dacReadPos + toWrite) % Task.cacheLength;
    Task.dacRemaining -= toWrite;
    Task.dacWritten += toWrite;
  }
  if (Task.debug.load() && DebugStatus_BrioDebug == 3) {
    char fields[200] = "";
    Field(fields, n, false);
    Field(fields, Task.inRing, true);
    Field(fields, Task.adcRead, true);
    Concat_Strings(fields, ", ");
    Field(fields, toWrite, false);
    Field(fields, Task.dacRemaining, true);
    Field(fields, Task.dacWritten, true);
    if (last) Concat_Strings(fields, " => end");
    if (Task.state.load() == Overflow) Concat_Strings(fields, " => overflow");
    Trace(fromThread ? "ReadWrite TASK   " : "ReadWrite        ", fields);
  }
}

// Sleeps one period, then pumps only while Running. The state is read once unlocked to skip the
// mutex when idle or overflowed, and again under the lock because a stop can land in between.
void ThreadLoop() {
  while (Task.state.load() != StopRequested && !StopRequested_SysThreads()) {
    SleepUntil_SysThreads(Now_SysClock() + Task.period);
    ++Task.passes;
    if (Task.state.load() == Running) {
      LockMutex_SysThreads(Task.mutex);
      if (Task.state.load() == Running) ReadAndWriteFIFO(true);
      UnlockMutex_SysThreads(Task.mutex);
    }
  }
}

// Delivered samples of the ring into the buffers, from ring position pos.
void Deliver(int32_t pos, int32_t samples, int32_t offset, int32_t compression, int32_t average, int32_t channels,
             int32_t buffersUsed, std::span<int16_t* const> buffers) {
  // samples counts scans, and offset is the destination index in scans. With one channel the ring
  // is copied straight into buffer 0. Otherwise buffer k takes every group-th sample from channel
  // k, compressed when compression and average are both 2 or more; null buffers are skipped.
  if (samples <= 0) return;
  const int16_t* src = Task.ring + pos;
  if (Task.group == 1) {
    Copy_VectorInt(src, buffers[0] + offset, samples);
    return;
  }
  for (int32_t k = 0; k < buffersUsed; ++k) {
    if (buffers[k] == nullptr) continue;
    if (compression < 2 || average < 2) {
      CopySkip_VectorInt(src + k, buffers[k] + offset, samples, Task.group, 1);
    } else {
      CompressData_Brio(src + k, buffers[k] + offset, samples, compression, average, channels);
    }
  }
}

}  // namespace

// Returns 0 on success, -1 when no mutex can be made, -2 when the thread fails to start, and -3
// for bad arguments or a ring that cannot be allocated. Any run in progress is stopped first.
int32_t Start_ADTimerTask(int16_t* dacData, int32_t adcTotal, int32_t dacTotal, int32_t prefill, int32_t cacheSamples,
                          int32_t group, double slotTime, bool continuous) {
  Stop_ADTimerTask();
  // Status 4 marks a stopped log; a new start resumes writing.
  if (Task.debug.load() && DebugStatus_BrioDebug == 4) DebugStatus_BrioDebug = 3;
  if (dacData == nullptr || group < 1 || cacheSamples < group) return -3;
  if (Task.mutex == nullptr) Task.mutex = CreateMutex_SysThreads();
  if (Task.mutex == nullptr) return -1;
  const int32_t needed = std::max(cacheSamples, MinRingSamples);
  // A ring too small for this cache is freed; one large enough is reused.
  if (Task.ring != nullptr && Task.ringCapacity < needed) DeleteRing();
  if (Task.ring == nullptr) {
    // Bytes are rounded up to whole KiB: 1 048 577 samples need 2 097 154 bytes, which gives 2 098
    // 176 and a capacity of 1 049 088 samples.
    const int64_t bytes = ((int64_t(needed) * 2 + 1023) / 1024) * 1024;
    if (bytes > INT32_MAX) return -3;
    Task.ringBuffer = Create_Buffer("TimerTaskAdcFifo", BufferOrganization::block);
    void* address = nullptr;
    if (Task.ringBuffer != nullptr) AllocateBlock_Buffer(Task.ringBuffer, int32_t(bytes), address);
    if (address == nullptr) {
      DeleteRing();
      return -3;
    }
    Task.ring = static_cast<int16_t*>(address);
    Task.ringCapacity = int32_t(bytes / 2);
  }
  Task.continuous = continuous;
  Task.dacData = dacData;
  Task.group = group;
  // The cache is cut to whole scans: 1000 samples in groups of 3 give 999.
  Task.cacheLength = (cacheSamples / group) * group;
  // prefill samples of the cache were handed to the board before the start, so output resumes
  // after them.
  Task.dacReadPos = prefill % Task.cacheLength;
  Task.dacRemaining = dacTotal - prefill;
  Task.dacTotal = dacTotal;
  Task.dacWritten = prefill;
  Task.writePos = 0;
  Task.inRing = 0;
  Task.adcRead = 0;
  Task.adcTotal = adcTotal;
  Task.passes = 0;
  // The period is one eighth of the time the FIFO takes to fill, capped at 50 ms. For 65 536 slots
  // of 10 µs that is 81.92 ms, cut to 50 ms.
  Task.period = std::min((FIFOLength_BrioBase + 1) * slotTime / 8.0, LongestPeriod);
  if (Task.debug.load() && DebugStatus_BrioDebug == 3) {
    char fields[40] = "";
    Engineering_Decode(Task.period, fields, 8);
    Concat_Strings(fields, "s");
    Trace("Start            ", fields);
  }
  // Running is stored before the thread starts, so its first pass already pumps.
  Task.state.store(Running);
  Task.thread = Start_SysThreads(ThreadLoop);
  if (Task.thread == 0) {
    Task.state.store(Idle);
    return -2;
  }
  return 0;
}

// The stop request is stored before the mutex is taken, so a pass in progress finishes and the
// loop's next check sees the request. The state ends Idle whatever it was.
void Stop_ADTimerTask() {
  const uint8_t state = Task.state.load();
  if (state == Running || state == Overflow || state == Starting) {
    Task.state.store(StopRequested);
    LockMutex_SysThreads(Task.mutex);
    Trace("Stop             ", "");
    UnlockMutex_SysThreads(Task.mutex);
    // The thread leaves its loop at the stop request, woken from its sleep.
    Stop_SysThreads(Task.thread);
    Task.thread = 0;
    // The log records the pump's runs: from the initialisation to the first
    // stop, then from each start to its stop.
    if (Task.debug.load() && DebugStatus_BrioDebug == 3) DebugStatus_BrioDebug = 4;
  }
  Task.state.store(Idle);
}

// Overflow still counts as running: the thread lives and the ring can still be read.
bool IsRunning_ADTimerTask() {
  const uint8_t state = Task.state.load();
  return state == Running || state == Overflow;
}

// Pumps on the caller's thread as well, so the count is current without waiting for the next pass.
// Returns samples, not scans, and reports whether the state is Overflow.
int32_t GetAvailableData_ADTimerTask(bool& overflow) {
  LockMutex_SysThreads(Task.mutex);
  if (Task.state.load() == Running) ReadAndWriteFIFO(false);
  const int32_t inRing = Task.inRing;
  overflow = Task.state.load() == Overflow;
  UnlockMutex_SysThreads(Task.mutex);
  return inRing;
}

// count asks for scans and returns the scans delivered, at most what the ring holds. The read
// starts at the oldest sample and splits at the ring end. With cacheLength 999, group 3, writePos
// 30 and inRing 90, start is 939, and a count of 30 takes 20 scans from 939 and 10 from index 0,
// placed from scan 20.
void ReadData_ADTimerTask(int32_t& count, int32_t compression, int32_t average, int32_t channels, int32_t buffersUsed,
                          std::span<int16_t* const> buffers) {
  LockMutex_SysThreads(Task.mutex);
  buffersUsed = std::min<int32_t>(buffersUsed, int32_t(buffers.size()));
  if (Task.ring == nullptr || Task.group < 1 || buffersUsed < 1) {
    count = 0;
    UnlockMutex_SysThreads(Task.mutex);
    return;
  }
  count = std::clamp(count, 0, Task.inRing / Task.group);
  const int32_t start = (Task.writePos - Task.inRing + Task.cacheLength) % Task.cacheLength;
  int32_t first = count;
  if (Task.inRing > Task.writePos) first = std::min((Task.inRing - Task.writePos) / Task.group, count);
  Deliver(start, first, 0, compression, average, channels, buffersUsed, buffers);
  Deliver(0, count - first, first, compression, average, channels, buffersUsed, buffers);
  Task.inRing -= Task.group * count;
  if (Task.debug.load() && DebugStatus_BrioDebug == 3) {
    char fields[80] = "";
    Field(fields, count, false);
    Field(fields, start, true);
    Trace("ReadData         ", fields);
  }
  UnlockMutex_SysThreads(Task.mutex);
}

// Continuous runs only: writes count scans from the buffers into the cache right after the pending
// output and adds them to dacRemaining. Returns false when the run is finite, has no output, or
// the block does not fit.
bool AppendData_ADTimerTask(int32_t count, int32_t compression, int32_t channels, std::span<int16_t* const> buffers) {
  LockMutex_SysThreads(Task.mutex);
  const int64_t samples = int64_t(count) * Task.group;
  // The block has to fit behind the output still pending, or it would
  // overwrite samples the board has not been given yet.
  const bool fits = samples >= 1 && samples <= Task.cacheLength - Task.dacRemaining;
  if (!Task.continuous || Task.dacTotal < 1 || Task.dacData == nullptr || !fits) {
    UnlockMutex_SysThreads(Task.mutex);
    return false;
  }
  // With cacheLength 999, dacReadPos 900 and dacRemaining 200, pos is 101 and room is 299 scans.
  const int32_t pos = (Task.dacReadPos + Task.dacRemaining) % Task.cacheLength;
  const int32_t room = (Task.cacheLength - pos) / Task.group;
  char fields[80] = "";
  // A block reaching the cache end continues at index 0.
  if (count >= room) {
    FillDacCache_Brio(channels, room, compression, buffers, 0, Task.dacData + pos);
    FillDacCache_Brio(channels, count - room, compression, buffers, room, Task.dacData);
    Field(fields, room, false);
    Field(fields, pos, true);
    Trace("AppendData       ", fields);
    Clear_Strings(fields);
    Field(fields, count - room, false);
    Field(fields, 0, true);
  } else {
    FillDacCache_Brio(channels, count, compression, buffers, 0, Task.dacData + pos);
    Field(fields, count, false);
    Field(fields, pos, true);
  }
  Trace("AppendData       ", fields);
  Task.dacRemaining += int32_t(samples);
  UnlockMutex_SysThreads(Task.mutex);
  return true;
}

void SetDebug_ADTimerTask(bool on) { Task.debug.store(on); }

double Period_ADTimerTask() { return Task.period; }

// Resets the record without freeing anything and without stopping a running thread.
void InitModule_ADTimerTask() {
  Task.thread = 0;
  Task.mutex = nullptr;
  Task.ringBuffer = nullptr;
  Task.ring = nullptr;
  Task.ringCapacity = 0;
  Task.state.store(Idle);
  Task.debug.store(false);
  Task.inRing = 0;
  Task.dacData = nullptr;
}

// Stops the pump, then frees the mutex and the ring; Start_ADTimerTask creates both again when
// needed.
void Shutdown_ADTimerTask() {
  Stop_ADTimerTask();
  DestroyMutex_SysThreads(Task.mutex);
  Task.mutex = nullptr;
  DeleteRing();
}
