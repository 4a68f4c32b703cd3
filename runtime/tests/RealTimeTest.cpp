/*
 * Checks the local time stamp (seconds since 1990-01-01 00:00 local wall-clock time): how it is
 * written as time and date texts, how those texts are read back, and how the time base follows the
 * clocks. The helpers below wrap each formatter in a char array just large enough for its longest
 * text, and wrap each parsed C string with its exact length. The RealTimeClock fixture sets a
 * fixed zone and a virtual clock before it starts the module, and restores both afterwards, so
 * that clock-dependent results are the same on any machine.
 */
#include "runtime/RealTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/sys/SysClock.h"

namespace {

// A POSIX TZ rule: one hour east of UTC, with summer time from the last Sunday of March (02:00 by
// default) to the last Sunday of October at 03:00.
constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

// Central European rules (no zone database needed) and a virtual clock whose
// wall clock stands on a winter day, so "today's" offset is +1 h.
class RealTimeClock : public ::testing::Test {
 protected:
  // The old zone is saved before it is replaced so TearDown can restore it. tzset makes the C
  // library re-read TZ. InitModule_RealTime comes last so that it starts from this zone and from
  // the virtual clock, whose monotonic reading begins at 1000 s.
  void SetUp() override {
    const char* old = std::getenv("TZ");
    hadZone_ = old != nullptr;
    if (hadZone_) oldZone_ = old;
    setenv("TZ", kCentralEurope, 1);
    tzset();
    SetVirtual_SysClock(true, 1000.0);
    SetVirtualWall_SysClock(Utc(2015, 12, 15, 9, 30, 0));
    InitModule_RealTime();
  }
  // Without the final tzset, later tests would keep converting with the Central European rules.
  void TearDown() override {
    SetVirtual_SysClock(false);
    if (hadZone_) setenv("TZ", oldZone_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

  // UTC seconds for SetVirtualWall_SysClock. Unlike Stamp, no 1990 origin is subtracted and no
  // zone is applied.
  static double Utc(int64_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, double second) {
    return double(DaysFromCivil_SysClock(year, month, day) * 86400 + hour * 3600 + minute * 60) + second;
  }

 private:
  // Kept apart from oldZone_ so that an unset TZ is removed again, rather than being set to a
  // text.
  bool hadZone_ = false;
  std::string oldZone_;
};

// The time stamp of a local wall-clock date: seconds since 1990-01-01 00:00 local.
double Stamp(int64_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, double second) {
  // Taking the difference of two day numbers makes the stamp independent of
  // DaysFromCivil_SysClock's own origin. Example: Stamp(1990, 1, 2, 3, 4, 5.678) = 86400 +
  // 11045.678 = 97445.678.
  return double((DaysFromCivil_SysClock(year, month, day) - DaysFromCivil_SysClock(1990, 1, 1)) * 86400 +
                hour * 3600 + minute * 60) +
         second;
}

// Thirteen bytes hold "HH:MM:SS.mmm" and its NUL.
std::string TimeText(double t, bool millis) {
  char text[13];
  ToTime_RealTime(t, text, millis);
  return text;
}

// Twenty-five bytes hold the longest form, "DD-Mon-YYYY HH:MM:SS.mmm" (24 characters), and its
// NUL.
std::string DateText(double t, bool withTime, bool millis) {
  char text[25];
  ToDate_RealTime(t, text, withTime, millis);
  return text;
}

std::string AltDateText(double t, bool withTime, bool millis) {
  char text[25];
  ToAltDate_RealTime(t, text, withTime, millis);
  return text;
}

double ReadDate(const char* text) { return FromDate_RealTime(ConstStringRef(text, int32_t(std::strlen(text)))); }

}  // namespace

// Milliseconds are rounded before the fields are split, so a stamp 0.4 ms short of a second
// carries up through minutes, hours and the day. The plain text is the millisecond text cut short,
// not rounded: −0.6 ms before midnight gives 23:59:59.999, so plain 23:59:59.
TEST(RealTime, TimeOfDayTexts) {
  const double day = 86400.0;
  struct Case {
    double t;
    const char* plain;
    const char* millis;
  } cases[] = {
      {0.0, "00:00:00", "00:00:00.000"},
      {3723.25, "01:02:03", "01:02:03.250"},
      {day * 9131, "00:00:00", "00:00:00.000"},            // an exact multiple of a day
      {day * 9131 - 0.0004, "00:00:00", "00:00:00.000"},   // 0.4 ms before midnight carries
      {day * 9131 - 0.0006, "23:59:59", "23:59:59.999"},
      {day * 9131 + 59.9996, "00:01:00", "00:01:00.000"},  // carry through the minutes
      {day * 9131 + 3599.9997, "01:00:00", "01:00:00.000"},
      {-1.5, "23:59:58", "23:59:58.500"},                  // before 1990: the previous day's clock
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TimeText(c.t, false), c.plain) << c.t;
    EXPECT_EQ(TimeText(c.t, true), c.millis) << c.t;
  }
  // Stamps before 1990 wrap into the day: −3600 is 23:00 of the previous day, 82800 s after its
  // midnight.
  EXPECT_NEAR(SecSinceMidnight_RealTime(day * 3 + 4.5), 4.5, 1e-9);
  EXPECT_NEAR(SecSinceMidnight_RealTime(-3600.0), 82800.0, 1e-9);
}

// altMillis + 20 skips "03-Oct-2015 14:05:09" and leaves ".250", so the slash form with
// milliseconds is checked against the same fraction.
TEST(RealTime, DateTexts) {
  struct Case {
    double t;
    const char* date;
    const char* dateTime;
    const char* alt;
    const char* altMillis;
  } cases[] = {
      {Stamp(2015, 10, 3, 14, 5, 9.25), "2015/10/03", "2015/10/03 14:05:09", "03-Oct-2015",
       "03-Oct-2015 14:05:09.250"},
      {Stamp(2015, 10, 4, 0, 0, 0) - 0.0004, "2015/10/04", "2015/10/04 00:00:00", "04-Oct-2015",
       "04-Oct-2015 00:00:00.000"},
      {Stamp(1990, 1, 1, 0, 0, 0), "1990/01/01", "1990/01/01 00:00:00", "01-Jan-1990", "01-Jan-1990 00:00:00.000"},
      // Dates outside 1972-2058 keep their true calendar.
      {Stamp(1960, 5, 1, 23, 59, 59), "1960/05/01", "1960/05/01 23:59:59", "01-May-1960",
       "01-May-1960 23:59:59.000"},
      {Stamp(2100, 12, 31, 12, 0, 0), "2100/12/31", "2100/12/31 12:00:00", "31-Dec-2100",
       "31-Dec-2100 12:00:00.000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DateText(c.t, false, false), c.date);
    EXPECT_EQ(DateText(c.t, true, false), c.dateTime);
    EXPECT_EQ(DateText(c.t, true, true), std::string(c.dateTime) + std::string(c.altMillis + 20));
    EXPECT_EQ(AltDateText(c.t, false, true), c.alt);
    EXPECT_EQ(AltDateText(c.t, true, true), c.altMillis);
  }
}

// A text that does not fit fills the whole capacity with asterisks. The time formatter needs
// twelve characters even without milliseconds, which is why a capacity of 11 fails for "00:00:00".
// NaN and both infinities give "n.a." whatever the flags.
TEST(RealTime, TooShortStringsGetAsterisksAndInvalidTimesNa) {
  char text[32];
  ToDate_RealTime(0.0, StringRef(text, 10), false, false);
  EXPECT_STREQ(text, "**********");
  ToDate_RealTime(0.0, StringRef(text, 19), true, false);
  EXPECT_STREQ(text, std::string(19, '*').c_str());
  ToAltDate_RealTime(0.0, StringRef(text, 23), true, true);
  EXPECT_STREQ(text, std::string(23, '*').c_str());
  ToTime_RealTime(0.0, StringRef(text, 11), false);
  EXPECT_STREQ(text, "***********");
  // The smallest strings that fit take the whole text.
  ToAltDate_RealTime(Stamp(2015, 10, 3, 14, 5, 9.25), StringRef(text, 24), true, true);
  EXPECT_STREQ(text, "03-Oct-2015 14:05:09.250");
  ToDate_RealTime(Stamp(2015, 10, 3, 0, 0, 0), StringRef(text, 11), false, false);
  EXPECT_STREQ(text, "2015/10/03");
  for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    ToTime_RealTime(bad, text, true);
    EXPECT_STREQ(text, "n.a.");
    ToDate_RealTime(bad, text, true, true);
    EXPECT_STREQ(text, "n.a.");
    ToAltDate_RealTime(bad, text, false, false);
    EXPECT_STREQ(text, "n.a.");
  }
}

// Each date takes the offset of its own season, not today's. The last round trip is the final
// second before the 1999 spring change.
TEST_F(RealTimeClock, DatesReadBackInEitherDaylightSavingPeriod) {
  // Today is a winter day; a summer date must still read back to itself.
  struct Case {
    const char* text;
    double t;
  } cases[] = {
      {"2015/10/03 14:05:09.25", Stamp(2015, 10, 3, 14, 5, 9.25)},
      {"03-Oct-2015 14:05:09.25", Stamp(2015, 10, 3, 14, 5, 9.25)},
      {"2015 10 3 14 5 9", Stamp(2015, 10, 3, 14, 5, 9)},
      {"2015/12/03", Stamp(2015, 12, 3, 0, 0, 0)},
      {"03-dec-2015", Stamp(2015, 12, 3, 0, 0, 0)},
      {"1960/05/01 23:59:59", Stamp(1960, 5, 1, 23, 59, 59)},
      {"2100/07/01 08:00:00.5", Stamp(2100, 7, 1, 8, 0, 0.5)},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(ReadDate(c.text), c.t) << c.text;
  for (double t : {Stamp(2015, 7, 15, 12, 0, 0), Stamp(2015, 1, 15, 12, 0, 0.5), Stamp(1999, 3, 28, 1, 59, 59)}) {
    EXPECT_DOUBLE_EQ(ReadDate(DateText(t, true, true).c_str()), t);
    EXPECT_DOUBLE_EQ(ReadDate(AltDateText(t, true, true).c_str()), t);
  }
}

// Month names match in any letter case. Text that cannot be read gives the stamp 0.0.
TEST_F(RealTimeClock, MonthNamesAndUnreadableDates) {
  const char* names[] = {"jan", "FEB", "Mar", "apr", "May", "jun", "Jul", "aug", "Sep", "oct", "Nov", "dec"};
  for (int month = 1; month <= 12; ++month) {
    std::string text = std::string("15-") + names[month - 1] + "-2015 12:00:00";
    EXPECT_DOUBLE_EQ(ReadDate(text.c_str()), Stamp(2015, month, 15, 12, 0, 0)) << text;
  }
  EXPECT_EQ(ReadDate("abc"), 0.0);
  EXPECT_EQ(ReadDate(""), 0.0);
  EXPECT_EQ(ReadDate("03-Oct-15"), 0.0);  // a dash at index 2 needs more than 10 characters
  // Unknown letters give month 0, which the calendar takes as the previous December.
  EXPECT_DOUBLE_EQ(ReadDate("15-Xyz-2015 12:00:00"), Stamp(2014, 12, 15, 12, 0, 0));
}

// The virtual wall clock reads 09:30 UTC, which is 10:30 local in winter. TicsPerSecs_RealTime
// shows microsecond tics.
TEST_F(RealTimeClock, TimeBaseRunsFromTheMonotonicClockAndOnlyDrifts) {
  const double now = Stamp(2015, 12, 15, 10, 30, 0);  // 09:30 UTC is 10:30 local
  EXPECT_NEAR(GetTime_RealTime(), now, 1e-6);
  EXPECT_NEAR(StartupTime_RealTime, now, 1e-6);
  EXPECT_EQ(TicsPerSecs_RealTime, 1000000.0);
  Advance_SysClock(10.0);
  EXPECT_NEAR(GetTime_RealTime(), now + 10.0, 1e-6);
  EXPECT_NEAR(GetTimeDiff_RealTime(), 0.0, 1e-6);
  // The wall clock jumps: the time base does not, the drift shows it.
  SetVirtualWall_SysClock(Utc(2015, 12, 15, 9, 30, 30.0));
  EXPECT_NEAR(GetTime_RealTime(), now + 10.0, 1e-6);
  // The drift is wall-clock time minus the time base: 30 s of wall-clock change against 10 s of
  // monotonic time gives 20 s.
  EXPECT_NEAR(GetTimeDiff_RealTime(), 20.0, 1e-6);
  // Resyncing by the drift itself moves the base onto the wall clock and brings the drift back to
  // zero.
  Resync_RealTime(GetTimeDiff_RealTime());
  EXPECT_NEAR(GetTime_RealTime(), now + 30.0, 1e-6);
  EXPECT_NEAR(GetTimeDiff_RealTime(), 0.0, 1e-6);
}

// Midnight_RealTime and FromTime_RealTime follow the wall clock, not the unresynced time base:
// after the wall clock jumps to July, "today" becomes the 15th under the summer offset.
// FromTime_RealTime also accepts a one-digit hour without seconds.
TEST_F(RealTimeClock, MidnightAndTimesOfDayAreLocalOnEitherSeason) {
  EXPECT_NEAR(Midnight_RealTime(), Stamp(2015, 12, 15, 0, 0, 0), 1e-6);
  EXPECT_NEAR(FromTime_RealTime("14:05:09.5"), Stamp(2015, 12, 15, 14, 5, 9.5), 1e-6);
  char text[13];
  ToTime_RealTime(FromTime_RealTime("14:05:09.5"), text, true);
  EXPECT_STREQ(text, "14:05:09.500");
  SetVirtualWall_SysClock(Utc(2015, 7, 14, 23, 30, 0));  // 01:30 local on the 15th
  EXPECT_NEAR(Midnight_RealTime(), Stamp(2015, 7, 15, 0, 0, 0), 1e-6);
  EXPECT_NEAR(FromTime_RealTime("8:00"), Stamp(2015, 7, 15, 8, 0, 0), 1e-6);
}

// Wait_RealTime advances the virtual monotonic clock by exactly the wait, and a zero wait does not
// move it.
TEST_F(RealTimeClock, WaitRunsOnVirtualTime) {
  Wait_RealTime(2.5);
  EXPECT_DOUBLE_EQ(Now_SysClock(), 1002.5);
  Wait_RealTime(0.0);
  EXPECT_DOUBLE_EQ(Now_SysClock(), 1002.5);
}
