#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// The program's time stamp: seconds since 1990-01-01 00:00 local wall-clock time,
// run from the monotonic time base so it never jumps, and its date and time texts
// for the notebook, data files, exports and markers.

// Resolution of the time base in ticks per second (1000000.0).
extern double TicsPerSecs_RealTime;
// The time stamp taken during start-up.
extern double StartupTime_RealTime;

void InitModule_RealTime();
// The current time stamp; safe from any thread.
double GetTime_RealTime();
// Wall-clock time stamp now minus GetTime_RealTime (seconds of drift).
double GetTimeDiff_RealTime();
// Moves the time base by d seconds (main thread).
void Resync_RealTime(double d);
// Seconds since the midnight of time stamp t.
double SecSinceMidnight_RealTime(double t);
// The time stamp of today's local midnight.
double Midnight_RealTime();
// str := 'hh:mm:ss' or 'hh:mm:ss.mmm'; "n.a." for a non-finite t; HIGH asterisks
// when str is shorter than HIGH 12.
void ToTime_RealTime(double t, StringRef str, bool withMillis);
// str := 'yyyy/mm/dd', optionally a blank and the time, with or without '.mmm'.
void ToDate_RealTime(double t, StringRef str, bool withTime, bool withMillis);
// str := 'dd-Mon-yyyy', optionally a blank and the time, with or without '.mmm'.
void ToAltDate_RealTime(double t, StringRef str, bool withTime, bool withMillis);
// The time stamp of a date text in either form; 0.0 when it cannot be one.
double FromDate_RealTime(ConstStringRef str);
// The time stamp of a time of day ('hh:mm:ss.fff') today.
double FromTime_RealTime(ConstStringRef str);
// Waits the given seconds (sleeping, then polling the clock for the last 20 ms).
void Wait_RealTime(double seconds);
