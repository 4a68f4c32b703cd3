#include "platform/sys/SysClock.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <ctime>
#include <limits>
#include <mutex>
#include <vector>

#include "platform/sys/SysClockThreads.h"

namespace {

std::mutex gLock;                 // guards the virtual state below and the sleepers
std::condition_variable gWake;    // sleepers wait here for time, mode or cancel changes
std::atomic<bool> gVirtual{false};
std::atomic<double> gVirtualTime{0.0};
int gDrivers = 0;                 // attached drivers of virtual time (under gLock)
double gWallBase = 0.0;           // virtual wall clock: utc gWallBase at virtual time gWallBaseAt
double gWallBaseAt = 0.0;

// Everyone asleep on the time base (under gLock).
struct Sleeper {
  double deadline;
  bool task;  // a task thread (SysClockThreads.h)
  const std::atomic<bool>* cancel;
};
std::vector<const Sleeper*> gSleepers;
int gTasksAwake = 0;  // task threads at work, not asleep on the time base (under gLock)
thread_local bool tTask = false;

// True once every task thread has finished the step it was due for: none at
// work, none asleep past its deadline or with its cancel set but not yet out.
bool TasksSettled() {
  if (gTasksAwake > 0) return false;
  const double now = gVirtualTime.load(std::memory_order_relaxed);
  for (const Sleeper* s : gSleepers) {
    if (!s->task) continue;
    if (s->deadline <= now) return false;
    if (s->cancel != nullptr && s->cancel->load(std::memory_order_acquire)) return false;
  }
  return true;
}

// The earliest deadline of any sleeper still waiting (infinity when none).
double NextDeadline() {
  const double now = gVirtualTime.load(std::memory_order_relaxed);
  double next = std::numeric_limits<double>::infinity();
  for (const Sleeper* s : gSleepers)
    if (s->deadline > now) next = std::min(next, s->deadline);
  return next;
}

// Moves virtual time to t, stopping at every task thread's deadline on the
// way and letting the task threads due there do their step first. The caller
// holds the lock; a caller that is itself a task thread does not wait for the
// others (it would wait for itself).
void MoveTimeTo(std::unique_lock<std::mutex>& lock, double t) {
  if (!gVirtual.load(std::memory_order_acquire)) {
    if (t > gVirtualTime.load(std::memory_order_relaxed)) gVirtualTime.store(t, std::memory_order_release);
    return;
  }
  for (;;) {
    if (!tTask) gWake.wait(lock, [] { return TasksSettled() || !gVirtual.load(std::memory_order_acquire); });
    if (!gVirtual.load(std::memory_order_acquire)) return;
    const double now = gVirtualTime.load(std::memory_order_relaxed);
    if (!(t > now)) return;
    double step = t;
    for (const Sleeper* s : gSleepers)
      if (s->task && s->deadline > now) step = std::min(step, s->deadline);
    gVirtualTime.store(step, std::memory_order_release);
    gWake.notify_all();
  }
}

// Keeps steady_clock arithmetic inside its 64-bit nanosecond range.
constexpr double kLongestWait = 1.0e6;

double RealMonotonic() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double RealWall() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return double(ts.tv_sec) + 1.0e-9 * double(ts.tv_nsec);
}

// time_t of any int64 second count that localtime_r can still break down.
time_t ClampTime(int64_t seconds) {
  constexpr int64_t kLimit = 60000000000000000LL;  // about 1.9e9 years
  if (seconds > kLimit) return time_t(kLimit);
  if (seconds < -kLimit) return time_t(-kLimit);
  return time_t(seconds);
}

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

double Now_SysClock() {
  if (gVirtual.load(std::memory_order_acquire)) return gVirtualTime.load(std::memory_order_acquire);
  return RealMonotonic();
}

void SetVirtual_SysClock(bool on, double start) {
  {
    std::lock_guard<std::mutex> guard(gLock);
    if (on) {
      if (!std::isfinite(start)) start = 0.0;
      gVirtualTime.store(start, std::memory_order_release);
      gWallBase = RealWall();
      gWallBaseAt = start;
    }
    gVirtual.store(on, std::memory_order_release);
  }
  gWake.notify_all();
}

bool IsVirtual_SysClock() { return gVirtual.load(std::memory_order_acquire); }

void SetTime_SysClock(double t) {
  std::unique_lock<std::mutex> lock(gLock);
  // Monotonic even when driven: time never runs backwards.
  MoveTimeTo(lock, t);
  lock.unlock();
  gWake.notify_all();
}

void Advance_SysClock(double dt) {
  if (!(dt > 0.0)) return;
  std::unique_lock<std::mutex> lock(gLock);
  MoveTimeTo(lock, gVirtualTime.load(std::memory_order_relaxed) + dt);
  lock.unlock();
  gWake.notify_all();
}

void AttachDriver_SysClock() {
  std::lock_guard<std::mutex> guard(gLock);
  ++gDrivers;
}

void DetachDriver_SysClock() {
  {
    std::lock_guard<std::mutex> guard(gLock);
    if (gDrivers > 0) --gDrivers;
  }
  // Sleepers left without a driver move time on themselves.
  gWake.notify_all();
}

bool SleepUntil_SysClock(double deadline, const std::atomic<bool>* cancel) {
  if (std::isnan(deadline)) return true;
  std::unique_lock<std::mutex> lock(gLock);
  const Sleeper self{deadline, tTask, cancel};
  gSleepers.push_back(&self);
  if (tTask) {
    --gTasksAwake;
    gWake.notify_all();  // whoever waits for the task threads to settle looks again
  }
  bool reached = true;
  for (;;) {
    if (cancel != nullptr && cancel->load(std::memory_order_acquire)) {
      reached = false;
      break;
    }
    if (gVirtual.load(std::memory_order_acquire)) {
      double now = gVirtualTime.load(std::memory_order_relaxed);
      if (now >= deadline) break;
      // Task threads never move time themselves: their steps happen when the
      // driver or the program's own sleeps reach their deadlines.
      if (gDrivers == 0 && !tTask) {
        // Nobody drives the clock: the earliest deadline is the next event,
        // once the task threads have done the steps due by now.
        if (!TasksSettled()) {
          gWake.wait(lock);
          continue;
        }
        double next = NextDeadline();
        if (std::isinf(next)) {
          gWake.wait(lock);  // an endless sleep can only be ended by a cancel
          continue;
        }
        MoveTimeTo(lock, std::min(next, deadline));
        continue;
      }
      gWake.wait(lock);
      continue;
    }
    double now = RealMonotonic();
    if (now >= deadline) break;
    double wait = std::min(deadline - now, kLongestWait);
    gWake.wait_for(lock, std::chrono::duration<double>(wait));
  }
  gSleepers.erase(std::find(gSleepers.begin(), gSleepers.end(), &self));
  if (tTask) {
    ++gTasksAwake;
  } else if (reached && gVirtual.load(std::memory_order_acquire) && gDrivers == 0) {
    // Task threads due at the same instant do their step before the sleeper goes on.
    gWake.wait(lock, [] { return TasksSettled() || !gVirtual.load(std::memory_order_acquire) || gDrivers > 0; });
  }
  lock.unlock();
  gWake.notify_all();
  return reached;
}

int32_t Sleepers_SysClock() {
  std::lock_guard<std::mutex> guard(gLock);
  return int32_t(gSleepers.size());
}

bool SleepFor_SysClock(double s, const std::atomic<bool>* cancel) {
  return SleepUntil_SysClock(Now_SysClock() + s, cancel);
}

void TaskStarting_SysClock() {
  std::lock_guard<std::mutex> guard(gLock);
  ++gTasksAwake;
}

void TaskStartFailed_SysClock() {
  {
    std::lock_guard<std::mutex> guard(gLock);
    --gTasksAwake;
  }
  gWake.notify_all();
}

void TaskRunning_SysClock() { tTask = true; }

void TaskEnded_SysClock() {
  tTask = false;
  {
    std::lock_guard<std::mutex> guard(gLock);
    --gTasksAwake;
  }
  gWake.notify_all();
}

void WakeSleepers_SysClock() {
  // Taking the lock orders the wake-up after a cancel flag set just before it.
  { std::lock_guard<std::mutex> guard(gLock); }
  gWake.notify_all();
}

double WallNow_SysClock() {
  if (gVirtual.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> guard(gLock);
    return gWallBase + (gVirtualTime.load(std::memory_order_relaxed) - gWallBaseAt);
  }
  return RealWall();
}

void SetVirtualWall_SysClock(double utc) {
  std::lock_guard<std::mutex> guard(gLock);
  gWallBase = utc;
  gWallBaseAt = gVirtualTime.load(std::memory_order_relaxed);
}

int64_t LocalOffsetAt_SysClock(int64_t utcSeconds) {
  // tzset re-reads TZ, so a changed zone takes effect at once.
  tzset();
  time_t t = ClampTime(utcSeconds);
  struct tm fields {};
  if (localtime_r(&t, &fields) == nullptr) return 0;
  return int64_t(fields.tm_gmtoff);
}

int64_t LocalOffsetOfLocal_SysClock(int64_t year, int32_t month, int32_t day, int32_t hour,
                                    int32_t minute, int32_t second, int64_t& utcSeconds) {
  tzset();
  struct tm fields {};
  constexpr int64_t kYearLimit = 1000000000;
  int64_t y = year < -kYearLimit ? -kYearLimit : (year > kYearLimit ? kYearLimit : year);
  fields.tm_year = int(y - 1900);
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  fields.tm_isdst = -1;  // the library decides daylight saving for that date
  fields.tm_wday = -1;   // stays -1 only when mktime fails (-1 is also a valid time)
  time_t t = mktime(&fields);
  if (fields.tm_wday == -1) {
    // Out of the library's range: take the field values as calendar arithmetic
    // and the offset of the nearest instant the library still knows.
    int64_t local = DaysFromCivil_SysClock(y, 1, 1) * 86400;
    local += (DaysFromCivil_SysClock(2001, month, day) - DaysFromCivil_SysClock(2001, 1, 1)) * 86400;
    local += int64_t(hour) * 3600 + int64_t(minute) * 60 + second;
    int64_t offset = LocalOffsetAt_SysClock(local);
    utcSeconds = local - offset;
    return offset;
  }
  utcSeconds = int64_t(t);
  return int64_t(fields.tm_gmtoff);
}

int64_t DaysFromCivil_SysClock(int64_t year, int32_t month, int32_t day) {
  // Months outside 1-12 roll into the neighbouring years, as mktime does.
  int64_t m0 = int64_t(month) - 1;
  year += FloorDiv(m0, 12);
  int64_t m = m0 - FloorDiv(m0, 12) * 12 + 1;
  year -= m <= 2 ? 1 : 0;
  int64_t era = FloorDiv(year, 400);
  int64_t yoe = year - era * 400;
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + int64_t(day) - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays_SysClock(int64_t days, int64_t& year, int32_t& month, int32_t& day) {
  int64_t z = days + 719468;
  int64_t era = FloorDiv(z, 146097);
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  day = int32_t(doy - (153 * mp + 2) / 5 + 1);
  month = int32_t(mp < 10 ? mp + 3 : mp - 9);
  year = yoe + era * 400 + (month <= 2 ? 1 : 0);
}
