#pragma once
#include <cstdint>

#include "platform/sys/SysThreads.h"

// The system services under the run-time library: byte order, beep, tick count,
// elapsed seconds, sleeping and waiting, local dates since 1904, starting another
// program, threads and mutexes, and locale-independent real/text conversion.

// The calendar fields of a date.
struct DateTimeFields {
  int32_t year;     // e.g. 2015
  int32_t month;    // 1 to 12
  int32_t day;      // 1 to 31
  int32_t hour;     // 0 to 23
  int32_t minute;
  int32_t second;
  double fraction;  // seconds below one
};

// The time-zone record of the wall clock: minutes west of UTC and a
// daylight-saving flag.
struct TimeZoneRecord {
  int32_t minutesWest;
  int32_t dstFlag;
};

// Rate of Tick_Count in ticks per second.
constexpr double OSTicsPerSecs = 60.1667;
// 1904-01-01 minus 1970-01-01 in seconds.
constexpr double Seconds1904To1970 = 2082844800.0;

using ThreadHandle = Thread_SysThreads;
using MutexHandle = Mutex_SysThreads*;

bool IsLittleEndian();
void Sys_Beep(int16_t n);
// Monotonic seconds since system start (the time base of SysClock).
double ElapsedSeconds();
// 60.1667 x ElapsedSeconds, truncated and held within 0 to 4294967295.
uint32_t Tick_Count();
// Sleeps the calling thread until the monotonic deadline (ElapsedSeconds scale).
void Mach_Sleep(double deadline);
// Sleeps until ElapsedSeconds() + s.
void SleepSeconds(double s);
// Waits s seconds: sleeps all but the last 0.02 s, then polls the clock.
void WaitSeconds(double s);

// Seconds to add to UTC for local time according to a time-zone record.
double UTC_to_LocalTime(const TimeZoneRecord& zone);
// The local correction in force now.
double LocalTimeCorrection();
// The local correction in force at a given 1904 count of UTC seconds.
double LocalTimeCorrectionAt(double utc1904);
// Local wall-clock seconds since 1904.
double DateTimeSecs();
// The calendar fields of a local 1904 count; fraction 0.
void SecondsToDateTime(double s, DateTimeFields& fields);
// Seconds since 1904 in UTC terms of local calendar fields (plus the fraction).
double DateTimeToSeconds(const DateTimeFields& fields);
// The 1904 count (UTC terms) of today's local midnight.
double SecondsSinceMidnight();

// Starts another program; TRUE when it started. The parameters text, when
// not empty, is passed as the program's one argument.
bool ApplicationStart(const char* path, const char* parameters, bool foreground);

ThreadHandle ThreadStart(void (*proc)());
// Waits for the thread to end; the seconds are not used. Nothing for 0.
void ThreadEnd(ThreadHandle thread, double seconds = 0.0);
// Asks the thread to stop, wakes it, and waits for it. Nothing for 0.
void ThreadKill(ThreadHandle thread);
MutexHandle Mutex_Create();
void Mutex_Destroy(MutexHandle mutex);
void Mutex_Lock(MutexHandle mutex);
void Mutex_Release(MutexHandle mutex);

// Text to real, independent of the C locale. code: 0 success, 1 range error
// (errno set, x is +-HUGE_VAL on overflow, 0 on underflow), 2 characters left over,
// 3 empty text (x untouched).
void StrToReal(const char* text, double& x, int32_t& code);
// x as "%.*E" with digits - 1 decimals into dst[0..high]: at most min(high + 1, 40)
// characters, the rest of that span NUL.
void RealToFloat(double x, int32_t digits, char* dst, int32_t high);
// x as "%.*f" with the given decimals into dst[0..high], as RealToFloat.
void RealToFixed(double x, int32_t decimals, char* dst, int32_t high);
