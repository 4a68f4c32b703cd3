#include "runtime/RealTime.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "platform/sys/SysServices.h"
#include "runtime/EncodeNext.h"
#include "runtime/LongMath.h"

double TicsPerSecs_RealTime = 1000000.0;
double StartupTime_RealTime = 0.0;

namespace {

// The time stamp at which the monotonic clock read zero. The AD thread reads it
// while the main thread may resynchronise it.
std::atomic<double> BootTime{0.0};

// 1904-01-01 to 1990-01-01: the system services count local seconds from 1904.
constexpr double kEpochDifference = 2713996800.0;
// The double just above 86400: an exact multiple of a day then lands just below
// the day's end, and the millisecond carry takes it to 00:00:00.000.
constexpr double kDay = 86400.00000000001;
// Added to the date's 1904 count so that a time shown as 00:00:00.000 after the
// millisecond carry also shows the new day's date.
constexpr double kDateCarry = 0.0004999000000000001;

const char kMonthNames[12][6] = {"-Jan-", "-Feb-", "-Mar-", "-Apr-", "-May-", "-Jun-",
                                 "-Jul-", "-Aug-", "-Sep-", "-Oct-", "-Nov-", "-Dec-"};

// Time stamps and 1904 counts differ by a whole number of days; the 64-bit reals
// hold every date, so nothing wraps outside 1972-2058.
double TimeFrom1904(double s) { return s - kEpochDifference; }
double SecondsFrom1904(double t) { return t + kEpochDifference; }

// Writes a number zero-padded to `digits` places at text[pos..]; returns the next
// position. Numbers too wide for the places keep all their digits (and a sign).
int32_t PutNumber(char* text, int32_t pos, int64_t value, int32_t digits) {
  char reversed[24];
  int32_t n = 0;
  bool negative = value < 0;
  uint64_t magnitude = negative ? uint64_t(0) - uint64_t(value) : uint64_t(value);
  do {
    reversed[n++] = char('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  while (n < digits) reversed[n++] = '0';
  if (negative) text[pos++] = '-';
  while (n > 0) text[pos++] = reversed[--n];
  return pos;
}

bool ReportNotANumber(double t, StringRef str) {
  if (IsValidNumber_LongMath(t)) return false;
  Assign_Strings(str, "n.a.");
  return true;
}

// A string too short for the text gets HIGH asterisks and a NUL instead.
bool ReportTooShort(StringRef str, int32_t needed) {
  if (str.High >= needed) return false;
  if (str.High < 0) return true;
  std::fill(str.Chars, str.Chars + str.High, '*');
  str.Chars[str.High] = '\0';
  return true;
}

// 'hh:mm:ss' or 'hh:mm:ss.mmm' of t at text[pos..]; returns the next position.
int32_t PutTimeOfDay(char* text, int32_t pos, double t, bool withMillis) {
  double v = SecSinceMidnight_RealTime(t);
  double whole = std::trunc(v);
  int32_t ms = Trunc_LongMath(1000.0 * (v + 0.0005 - whole));
  int64_t seconds = Trunc64_LongMath(whole);
  int32_t sec = int32_t(seconds % 60);
  int32_t min = int32_t(seconds / 60 % 60);
  int32_t hour = int32_t(seconds / 3600 % 24);
  if (ms >= 1000) {
    ms -= 1000;
    if (++sec == 60) {
      sec = 0;
      if (++min == 60) {
        min = 0;
        hour = (hour + 1) % 24;
      }
    }
  }
  pos = PutNumber(text, pos, hour, 2);
  text[pos++] = ':';
  pos = PutNumber(text, pos, min, 2);
  text[pos++] = ':';
  pos = PutNumber(text, pos, sec, 2);
  if (withMillis) {
    text[pos++] = '.';
    pos = PutNumber(text, pos, ms, 3);
  }
  return pos;
}

// Width a date text needs (HIGH), with or without time and milliseconds.
int32_t DateWidth(bool withTime, bool withMillis) {
  if (!withTime) return 11;
  return withMillis ? 24 : 20;
}

// The calendar fields of the date of time stamp t.
DateTimeFields DateOf(double t) {
  DateTimeFields fields{};
  SecondsToDateTime(SecondsFrom1904(t) + kDateCarry, fields);
  return fields;
}

// Copies a finished text into str, cut to the string's capacity.
void Deliver(char* text, int32_t length, StringRef str) {
  text[length] = '\0';
  Assign_Strings(str, ConstStringRef(text, length));
}

// Number reading of the date texts: the digits at pos, then exactly one
// character skipped whatever it is; no digits read as 0.
int32_t NextNumber(ConstStringRef str, int32_t length, int32_t& pos) {
  int64_t value = 0;
  while (pos < length && str.Chars[pos] >= '0' && str.Chars[pos] <= '9') {
    value = std::min<int64_t>(value * 10 + (str.Chars[pos] - '0'), INT32_MAX);
    ++pos;
  }
  ++pos;
  return int32_t(value);
}

char UpperAt(ConstStringRef str, int32_t length, int32_t pos) {
  if (pos < 0 || pos >= length) return '\0';
  char c = str.Chars[pos];
  return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

int32_t MonthFromLetters(ConstStringRef str, int32_t length, int32_t pos) {
  char first = UpperAt(str, length, pos);
  char second = UpperAt(str, length, pos + 1);
  char third = UpperAt(str, length, pos + 2);
  switch (first) {
    case 'A': return third == 'R' ? 4 : 8;
    case 'D': return 12;
    case 'F': return 2;
    case 'J':
      if (second == 'A') return 1;
      return third == 'N' ? 6 : 7;
    case 'M': return third == 'R' ? 3 : 5;
    case 'N': return 11;
    case 'O': return 10;
    case 'S': return 9;
    default: return 0;
  }
}

// A fraction of a second right after the last number read ("...:09.25").
double NextFraction(ConstStringRef str, int32_t length, int32_t& pos) {
  if (pos < 1 || pos - 1 >= length || str.Chars[pos - 1] != '.') return 0.0;
  --pos;
  double fraction = 0.0;
  if (!Real_EncodeNext(str, pos, fraction)) return 0.0;
  return fraction;
}

}  // namespace

void InitModule_RealTime() {
  TicsPerSecs_RealTime = 1000000.0;
  double t0 = TimeFrom1904(DateTimeSecs());
  BootTime.store(t0 - ElapsedSeconds());
  StartupTime_RealTime = GetTime_RealTime();
}

double GetTime_RealTime() { return BootTime.load(std::memory_order_relaxed) + ElapsedSeconds(); }

double GetTimeDiff_RealTime() { return TimeFrom1904(DateTimeSecs()) - GetTime_RealTime(); }

void Resync_RealTime(double d) {
  double old = BootTime.load();
  while (!BootTime.compare_exchange_weak(old, old + d)) {
  }
}

double SecSinceMidnight_RealTime(double t) {
  // Times before 1990 count back from the previous midnight rather than giving
  // negative times of day.
  double days = t >= 0.0 ? std::trunc(t / kDay) : std::floor(t / kDay);
  double v = t - kDay * days;
  // Beyond 2^53 seconds the division is inexact; keep the result a time of day.
  if (!(v >= 0.0)) v = 0.0;
  if (v > kDay) v = std::fmod(v, 86400.0);
  return v;
}

double Midnight_RealTime() {
  // Today's midnight on the local time-stamp scale, whatever the local offset.
  DateTimeFields today{};
  SecondsToDateTime(DateTimeSecs(), today);
  today.hour = 0;
  today.minute = 0;
  today.second = 0;
  double utc = DateTimeToSeconds(today);
  return TimeFrom1904(utc + LocalTimeCorrectionAt(utc));
}

void ToTime_RealTime(double t, StringRef str, bool withMillis) {
  if (ReportNotANumber(t, str) || ReportTooShort(str, 12)) return;
  char text[16];
  Deliver(text, PutTimeOfDay(text, 0, t, withMillis), str);
}

void ToDate_RealTime(double t, StringRef str, bool withTime, bool withMillis) {
  if (ReportNotANumber(t, str) || ReportTooShort(str, DateWidth(withTime, withMillis))) return;
  DateTimeFields date = DateOf(t);
  char text[64];
  int32_t pos = PutNumber(text, 0, date.year, 4);
  text[pos++] = '/';
  pos = PutNumber(text, pos, date.month, 2);
  text[pos++] = '/';
  pos = PutNumber(text, pos, date.day, 2);
  if (withTime) {
    text[pos++] = ' ';
    pos = PutTimeOfDay(text, pos, t, withMillis);
  }
  Deliver(text, pos, str);
}

void ToAltDate_RealTime(double t, StringRef str, bool withTime, bool withMillis) {
  if (ReportNotANumber(t, str) || ReportTooShort(str, DateWidth(withTime, withMillis))) return;
  DateTimeFields date = DateOf(t);
  char text[64];
  int32_t pos = PutNumber(text, 0, date.day, 2);
  const char* month = date.month >= 1 && date.month <= 12 ? kMonthNames[date.month - 1] : "-xxx-";
  std::memcpy(text + pos, month, 5);
  pos += 5;
  pos = PutNumber(text, pos, date.year, 4);
  if (withTime) {
    text[pos++] = ' ';
    pos = PutTimeOfDay(text, pos, t, withMillis);
  }
  Deliver(text, pos, str);
}

double FromDate_RealTime(ConstStringRef str) {
  int32_t length = Length_Strings(str);
  if (length <= 3) return 0.0;
  DateTimeFields fields{};
  int32_t pos = 0;
  if (str.Chars[2] != '-') {
    fields.year = NextNumber(str, length, pos);
    fields.month = NextNumber(str, length, pos);
    fields.day = NextNumber(str, length, pos);
  } else {
    if (length <= 10) return 0.0;
    fields.day = NextNumber(str, length, pos);
    fields.month = MonthFromLetters(str, length, pos);
    pos += 4;
    fields.year = NextNumber(str, length, pos);
  }
  fields.hour = NextNumber(str, length, pos);
  fields.minute = NextNumber(str, length, pos);
  fields.second = NextNumber(str, length, pos);
  fields.fraction = NextFraction(str, length, pos);
  // The local offset of that date, not today's: a summer date read in winter
  // must not come out an hour off.
  double utc = DateTimeToSeconds(fields);
  return TimeFrom1904(utc + LocalTimeCorrectionAt(utc - fields.fraction));
}

double FromTime_RealTime(ConstStringRef str) {
  int32_t length = Length_Strings(str);
  int32_t pos = 0;
  double hour = NextNumber(str, length, pos);
  double minute = NextNumber(str, length, pos);
  double second = NextNumber(str, length, pos);
  double fraction = NextFraction(str, length, pos);
  return hour * 3600.0 + minute * 60.0 + second + fraction + Midnight_RealTime();
}

void Wait_RealTime(double seconds) { WaitSeconds(seconds); }
