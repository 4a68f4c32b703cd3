#pragma once
#include <atomic>
#include <cstdint>

// The one time base of the program: a monotonic clock in seconds and the wall
// clock with the local UTC offset of any date. A virtual mode lets tests and the
// hardware simulators run time as fast as they like, so nothing waits real seconds.

// Monotonic seconds since an arbitrary origin (system start in real mode,
// the virtual clock's value in virtual mode). Safe from any thread.
double Now_SysClock();

// Virtual mode. Switching it on sets virtual time to `start` (and the virtual
// wall clock to the real wall clock of that moment unless set later); switching
// it off returns to the real clocks and wakes every sleeper.
void SetVirtual_SysClock(bool on, double start = 0.0);
bool IsVirtual_SysClock();
// Sets virtual time (never backwards) and wakes sleepers whose deadline is
// reached; returns once the tasks due by then are asleep again (see below).
void SetTime_SysClock(double t);
// Advances virtual time by dt seconds (negative or NaN dt does nothing), as SetTime_SysClock.
void Advance_SysClock(double dt);

// A driver (a test thread or a simulator) that advances virtual time itself
// registers here; while one is attached, sleepers wait for it to reach their
// deadline. Without a driver a sleeper moves virtual time to its own deadline
// and returns at once, so single-threaded code never blocks.
// Threads started by Start_SysThreads (SysThreads.h) are tasks beside the
// program: in virtual time their work happens at the instants they wake. A
// task's sleep never moves time itself; whoever moves time (the driver, or
// without one another thread's sleep) stops at every task's deadline on the
// way and goes on only once the tasks due there are asleep again or ended. So
// what a test sees never depends on how the threads were scheduled. A thread
// must therefore not sleep on this clock while it holds a lock a task needs.
void AttachDriver_SysClock();
void DetachDriver_SysClock();

// Sleeps until Now_SysClock() >= deadline, or until *cancel becomes true
// (checked whenever WakeSleepers_SysClock is called). Returns false when
// cancelled before the deadline. NaN deadlines return at once.
bool SleepUntil_SysClock(double deadline, const std::atomic<bool>* cancel = nullptr);
// Sleeps s seconds on the monotonic clock (same rules as SleepUntil_SysClock).
bool SleepFor_SysClock(double s, const std::atomic<bool>* cancel = nullptr);
// Wakes every sleeper so it can look at its cancel flag.
void WakeSleepers_SysClock();
// The threads inside a sleep now (entered and not yet returned).
int32_t Sleepers_SysClock();

// Wall clock: UTC seconds since 1970-01-01 with microseconds. In virtual mode it
// runs with virtual time from the wall time set by SetVirtualWall_SysClock.
double WallNow_SysClock();
// Fixes the virtual wall clock: at the current virtual time it reads utc.
void SetVirtualWall_SysClock(double utc);

// Seconds to add to UTC to get local wall-clock time, as in force at the
// given UTC instant (daylight saving of that date, not of today).
int64_t LocalOffsetAt_SysClock(int64_t utcSeconds);
// Seconds to add to UTC for a local wall-clock date given by its fields
// (year e.g. 2015, month 1-12, ...), as the local rules of that date say.
// The UTC instant of those fields is returned in utcSeconds.
int64_t LocalOffsetOfLocal_SysClock(int64_t year, int32_t month, int32_t day, int32_t hour,
                                    int32_t minute, int32_t second, int64_t& utcSeconds);

// Calendar arithmetic without any time zone (proleptic Gregorian, 64-bit):
// days since 1970-01-01 of a date and back.
int64_t DaysFromCivil_SysClock(int64_t year, int32_t month, int32_t day);
void CivilFromDays_SysClock(int64_t days, int64_t& year, int32_t& month, int32_t& day);
