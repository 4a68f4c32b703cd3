/*
 * Checks the system services layer against the C library and a controlled clock: byte order,
 * text-to-real and real-to-text conversion, tick counts and sleeps, local-time corrections,
 * calendar conversions, threads, mutexes and program launching. The date tests share a fixture
 * that pins TZ to fixed Central European rules and runs a virtual clock, restoring both
 * afterwards. Helpers build a UTC count from 1970 and a local count from 1904 out of calendar
 * fields, so expected values are written as dates. The kill test turns the virtual clock off so
 * that its sleeps take real time.
 */
#include "platform/sys/SysServices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/sys/SysClock.h"
#include "platform/sys/SysText.h"

namespace {

// POSIX TZ rule: UTC+1 in winter, one hour more from the last Sunday of March (02:00) to the last
// Sunday of October (03:00 local).
constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

// Central European rules and a virtual clock whose wall clock can be put on any date.
class SysServicesDates : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TZ");
    hadZone_ = old != nullptr;
    // The value is copied because setenv may overwrite the storage that getenv's pointer refers
    // to.
    if (hadZone_) oldZone_ = old;
    setenv("TZ", kCentralEurope, 1);
    // tzset makes the C library reread TZ, so local-time conversions follow the new rule.
    tzset();
    SetVirtual_SysClock(true, 0.0);
  }
  void TearDown() override {
    // The virtual clock is switched off before the zone is restored, so the next test starts on
    // the real clock and the old zone.
    SetVirtual_SysClock(false);
    if (hadZone_) setenv("TZ", oldZone_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  bool hadZone_ = false;
  std::string oldZone_;
};

double Utc1970(int64_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second) {
  // The day count times 86400 plus the time of day. The fields are taken as UTC, so no zone offset
  // is applied.
  return double(DaysFromCivil_SysClock(year, month, day) * 86400 + hour * 3600 + minute * 60 + second);
}

// A local wall-clock count from 1904 of the given fields.
double Local1904(int64_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second) {
  // The 1970 count is shifted to the 1904 epoch without any zone offset, so the fields stand for
  // local wall-clock time.
  return Utc1970(year, month, day, hour, minute, second) + Seconds1904To1970;
}

std::string Printf(const char* format, int precision, double x) {
  char text[2000];
  // The precision is passed through "*", so one helper serves %.*E and %.*f. The 2000-byte buffer
  // holds even %f of 1.8e308, which has 309 integer digits.
  std::snprintf(text, sizeof text, format, precision, x);
  return text;
}

}  // namespace

TEST(SysServices, ByteOrderMatchesMemory) {
  uint16_t probe = 1;
  unsigned char first = 0;
  // The lowest-addressed byte of 1 is 1 only on a little-endian machine.
  std::memcpy(&first, &probe, 1);
  EXPECT_EQ(IsLittleEndian(), first == 1);
}

TEST(SysServices, StrToRealReadsWhatStrtodReadsInTheCLocale) {
  struct Case {
    const char* text;
    int32_t code;
    double x;
  } cases[] = {
      {"1.5", 0, 1.5},          {"  -2.5e3", 0, -2500.0}, {"+4", 0, 4.0},      {".25", 0, 0.25},
      {"1e5", 0, 1e5},          {"0x1p4", 0, 16.0},        {"-0X.8", 0, -0.5},  {"inf", 0, HUGE_VAL},
      {"-Infinity", 0, -HUGE_VAL}, {"12abc", 2, 12.0},     {"1,5", 2, 1.0},     {"abc", 2, 0.0},
      {"+-3", 2, 0.0},          {"1.5 ", 2, 1.5},          {"1e", 2, 1.0},      {"0x", 2, 0.0},
      {"1e400", 1, HUGE_VAL},   {"-1e400", 1, -HUGE_VAL},  {"1e-400", 1, 0.0},  {"0.00000001e-400", 1, 0.0},
      {"123456789e-410", 1, 0.0}, {"0.01e311", 1, HUGE_VAL}, {"0.0001e310", 0, 1e306},
  };
  // Code 0 is a full parse and code 2 is text left over, including a trailing space or a bare
  // "1e". Code 1 is a range error, which also sets ERANGE. "0.0001e310" is 1e306 and fits, while
  // "0.01e311" is 1e309 and overflows.
  for (const Case& c : cases) {
    double x = 99.0;
    int32_t code = -1;
    // errno is cleared so the ERANGE check reflects only this call.
    errno = 0;
    StrToReal(c.text, x, code);
    EXPECT_EQ(code, c.code) << c.text;
    EXPECT_EQ(x, c.x) << c.text;
    if (c.code == 1) {
      EXPECT_EQ(errno, ERANGE) << c.text;
    }
  }
  double x = 99.0;
  int32_t code = -1;
  StrToReal("nan", x, code);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(std::isnan(x));
  // x still holds NaN from the call above, so isnan shows that empty input (code 3) leaves x
  // unwritten.
  StrToReal("", x, code);
  EXPECT_EQ(code, 3);
  EXPECT_TRUE(std::isnan(x));  // untouched
}

TEST(SysServices, RealTextMatchesPrintfInTheCLocale) {
  const double values[] = {0.0, -0.0, 1.0, -1234.5, 0.125, 2.5, 1e-300, 6.02214076e23, 9.9999996,
                           1e100, -3.0e-7, 5e-324, 1.7976931348623157e308};
  const int precisions[] = {0, 1, 3, 6, 15};
  for (double x : values) {
    for (int p : precisions) {
      char dst[64];
      // RealToFloat takes significant digits where %E takes decimals, hence p + 1: for 0.125 with
      // p = 3, both give "1.250E-01". Both outputs stop at 40 characters.
      RealToFloat(x, p + 1, dst, 63);
      EXPECT_EQ(std::string(dst), Printf("%.*E", p, x).substr(0, 40)) << x << " " << p;
      RealToFixed(x, p, dst, 63);
      EXPECT_EQ(std::string(dst), Printf("%.*f", p, x).substr(0, 40)) << x << " " << p;
    }
  }
  struct Special {
    double x;
    const char* floatText;
    const char* fixedText;
  } specials[] = {{HUGE_VAL, "INF", "inf"}, {-HUGE_VAL, "-INF", "-inf"}, {std::nan(""), "NAN", "nan"}};
  for (const Special& s : specials) {
    char dst[16];
    RealToFloat(s.x, 5, dst, 15);
    EXPECT_STREQ(dst, s.floatText);
    RealToFixed(s.x, 2, dst, 15);
    EXPECT_STREQ(dst, s.fixedText);
  }
  // A negative precision is printf's default of 6 decimals.
  char dst[32];
  RealToFixed(1.0 / 3.0, -1, dst, 31);
  EXPECT_STREQ(dst, "0.333333");
  // Zero digits falls back the same way: six decimals after the leading digit.
  RealToFloat(1.0 / 3.0, 0, dst, 31);
  EXPECT_STREQ(dst, "3.333333E-01");
}

TEST(SysServices, RealTextIsCutToTheSpanAndNeverRunsOn) {
  // A short string takes what fits and nothing beyond its last slot.
  char small[12];
  std::memset(small, '#', sizeof small);
  // The last argument is the index of the last slot. Here 7 gives eight slots, filled by
  // "-1234.56" with no terminator, and slot 8 stays untouched.
  RealToFixed(-1234.5678, 3, small, 7);
  EXPECT_EQ(std::string(small, 8), "-1234.56");
  EXPECT_EQ(small[8], '#');
  // A long text stops at 40 characters and is still terminated.
  char big[64];
  std::memset(big, '#', sizeof big);
  RealToFixed(1e60, 2, big, 63);
  EXPECT_EQ(std::strlen(big), 40u);
  EXPECT_EQ(std::string(big), Printf("%.*f", 2, 1e60).substr(0, 40));
  // A short text leaves NUL in the rest of the span.
  std::memset(big, '#', sizeof big);
  RealToFixed(1.5, 1, big, 63);
  for (int i = 3; i < 40; ++i) EXPECT_EQ(big[i], '\0') << i;
  EXPECT_EQ(big[40], '#');
}

TEST_F(SysServicesDates, TickCountFollowsTheTimeBaseAndSaturates) {
  EXPECT_EQ(ElapsedSeconds(), 0.0);
  EXPECT_EQ(Tick_Count(), 0u);
  SetTime_SysClock(100.0);
  // 100 seconds gives 6016 ticks, about 60 per second. At that rate 7.2e7 seconds exceeds 2^32, so
  // the count clamps at 4294967295.
  EXPECT_EQ(Tick_Count(), 6016u);
  SetTime_SysClock(7.2e7);
  EXPECT_EQ(Tick_Count(), 4294967295u);
  SetTime_SysClock(1.0e300);
  EXPECT_EQ(Tick_Count(), 4294967295u);
  // A negative elapsed time clamps to 0 instead of wrapping.
  SetVirtual_SysClock(true, -50.0);
  EXPECT_EQ(Tick_Count(), 0u);
}

TEST_F(SysServicesDates, SleepingAndWaitingRunOnVirtualTime) {
  // On the virtual clock a sleep or wait advances the time by exactly its length and returns at
  // once.
  SleepSeconds(2.0);
  EXPECT_EQ(ElapsedSeconds(), 2.0);
  WaitSeconds(1.5);
  EXPECT_DOUBLE_EQ(ElapsedSeconds(), 3.5);
  WaitSeconds(0.01);
  EXPECT_DOUBLE_EQ(ElapsedSeconds(), 3.51);
  // Mach_Sleep takes an absolute time: from 3.51 it moves to 10, not to 13.51.
  Mach_Sleep(10.0);
  EXPECT_EQ(ElapsedSeconds(), 10.0);
  // With a driver attached, a wait of 0 or less must not depend on it.
  AttachDriver_SysClock();
  WaitSeconds(0.0);
  WaitSeconds(-4.0);
  SleepSeconds(0.0);
  EXPECT_EQ(ElapsedSeconds(), 10.0);
  DetachDriver_SysClock();
}

TEST_F(SysServicesDates, LocalCorrectionIsThatOfTheWallClockDate) {
  // The first value is minutes west of UTC and the second adds an hour: -60 with 1 gives 3600 +
  // 3600 = 7200, and 300 with 0 gives -18000.
  EXPECT_EQ(UTC_to_LocalTime({-60, 1}), 7200.0);
  EXPECT_EQ(UTC_to_LocalTime({300, 0}), -18000.0);
  SetVirtualWall_SysClock(Utc1970(2015, 1, 15, 12, 0, 0));
  EXPECT_EQ(LocalTimeCorrection(), 3600.0);
  SetVirtualWall_SysClock(Utc1970(2015, 7, 15, 12, 0, 0));
  EXPECT_EQ(LocalTimeCorrection(), 7200.0);
  // Asked for a winter date while the wall clock stands in summer.
  EXPECT_EQ(LocalTimeCorrectionAt(Utc1970(2015, 1, 15, 12, 0, 0) + Seconds1904To1970), 3600.0);
}

TEST_F(SysServicesDates, DateTimeSecsIsLocalWallClockFrom1904) {
  // 10:00 UTC in July is 12:00 local under summer time. In December the same UTC hour is 11:00
  // local. The quarter second carries through.
  SetVirtualWall_SysClock(Utc1970(2015, 7, 15, 10, 0, 0) + 0.25);
  EXPECT_NEAR(DateTimeSecs(), Local1904(2015, 7, 15, 12, 0, 0) + 0.25, 1e-6);
  SetVirtualWall_SysClock(Utc1970(2015, 12, 15, 10, 0, 0));
  EXPECT_NEAR(DateTimeSecs(), Local1904(2015, 12, 15, 11, 0, 0), 1e-6);
}

TEST_F(SysServicesDates, CalendarFieldsOfLocalCountsInEitherSeasonAndEveryCentury) {
  struct Case {
    int64_t year;
    int32_t month, day, hour, minute, second;
  } cases[] = {
      {2015, 10, 3, 14, 5, 9}, {2015, 1, 3, 14, 5, 9}, {1904, 1, 1, 0, 0, 0}, {1960, 5, 1, 23, 59, 59},
      {2058, 1, 19, 3, 14, 8}, {2100, 2, 28, 12, 0, 0}, {1800, 7, 4, 6, 30, 0},
  };
  // The cases cover both seasons, the 1904 epoch itself, a date before it (1800), and 28 February
  // of 2100, which is not a leap year.
  for (const Case& c : cases) {
    DateTimeFields fields{};
    // The added 0.75 is dropped: the second is not rounded up and the fraction reads 0.
    SecondsToDateTime(Local1904(c.year, c.month, c.day, c.hour, c.minute, c.second) + 0.75, fields);
    EXPECT_EQ(fields.year, c.year);
    EXPECT_EQ(fields.month, c.month);
    EXPECT_EQ(fields.day, c.day);
    EXPECT_EQ(fields.hour, c.hour);
    EXPECT_EQ(fields.minute, c.minute);
    EXPECT_EQ(fields.second, c.second) << c.year;
    EXPECT_EQ(fields.fraction, 0.0);
  }
}

TEST_F(SysServicesDates, DateTimeToSecondsCountsInUtcTermsWithTheDatesOffset) {
  DateTimeFields summer{2015, 7, 15, 12, 0, 0, 0.5};
  // Local fields give a UTC count from 1904 using the offset of that date, unlike DateTimeSecs,
  // which counts local time. The summer rule still applies in 2100, and the 0.5 fraction is kept.
  EXPECT_EQ(DateTimeToSeconds(summer), Utc1970(2015, 7, 15, 10, 0, 0) + Seconds1904To1970 + 0.5);
  DateTimeFields winter{2015, 12, 15, 12, 0, 0, 0.0};
  EXPECT_EQ(DateTimeToSeconds(winter), Utc1970(2015, 12, 15, 11, 0, 0) + Seconds1904To1970);
  DateTimeFields late{2100, 7, 1, 0, 0, 0, 0.0};
  EXPECT_EQ(DateTimeToSeconds(late), Utc1970(2100, 6, 30, 22, 0, 0) + Seconds1904To1970);
  DateTimeFields early{1950, 1, 1, 0, 0, 0, 0.0};
  EXPECT_EQ(DateTimeToSeconds(early), Utc1970(1949, 12, 31, 23, 0, 0) + Seconds1904To1970);
}

TEST_F(SysServicesDates, SecondsSinceMidnightIsTodaysMidnightInUtcTerms) {
  SetVirtualWall_SysClock(Utc1970(2015, 7, 15, 10, 0, 0));
  // 10:00 UTC is 12:00 local, so today's local midnight is 22:00 UTC of the day before.
  EXPECT_EQ(SecondsSinceMidnight(), Utc1970(2015, 7, 14, 22, 0, 0) + Seconds1904To1970);
  // 00:30 local in winter is still the same local day.
  SetVirtualWall_SysClock(Utc1970(2015, 12, 14, 23, 30, 0));
  EXPECT_EQ(SecondsSinceMidnight(), Utc1970(2015, 12, 14, 23, 0, 0) + Seconds1904To1970);
}

namespace {
// State shared with the thread procedures below. gInside is true only while the poller holds
// gShared.
std::atomic<int> gRuns{0};
MutexHandle gShared = nullptr;
std::atomic<bool> gInside{false};

void CountOnce() { ++gRuns; }

// Holds the mutex across its sleeps, the way a polling task does.
void PollWithMutex() {
  while (!StopRequested_SysThreads()) {
    Mutex_Lock(gShared);
    gInside = true;
    SleepSeconds(1.0e6);
    gInside = false;
    Mutex_Release(gShared);
  }
}
}  // namespace

TEST(SysServices, ThreadRunsItsProcedureOnceAndIsJoined) {
  gRuns = 0;
  ThreadHandle thread = ThreadStart(CountOnce);
  ASSERT_NE(thread, 0u);
  // The join returns only after CountOnce has run, so gRuns can be read safely.
  ThreadEnd(thread, 5.0);
  EXPECT_EQ(gRuns, 1);
  // A null procedure yields handle 0, which ThreadEnd and ThreadKill must ignore.
  EXPECT_EQ(ThreadStart(nullptr), 0u);
  ThreadEnd(0);
  ThreadKill(0);
  ThreadEnd(thread);  // already joined: nothing happens
}

TEST(SysServices, KillingAThreadStopsItWithoutLeavingItsMutexHeld) {
  // The virtual clock is off, so the poller really blocks in its long sleep and the wait loop
  // below takes real time.
  SetVirtual_SysClock(false);
  gShared = Mutex_Create();
  ASSERT_NE(gShared, nullptr);
  ThreadHandle thread = ThreadStart(PollWithMutex);
  ASSERT_NE(thread, 0u);
  while (!gInside) SleepSeconds(0.001);
  ThreadKill(thread);
  // gInside being false shows that the kill woke the sleep and let the loop release the mutex on
  // its way out.
  EXPECT_FALSE(gInside);
  // try_lock on the underlying lock confirms that no owner remains.
  ASSERT_TRUE(gShared->Lock.try_lock());
  gShared->Lock.unlock();
  Mutex_Lock(gShared);
  Mutex_Release(gShared);
  Mutex_Destroy(gShared);
  gShared = nullptr;
  // The three calls with null handles must return without effect.
  Mutex_Lock(nullptr);
  Mutex_Release(nullptr);
  Mutex_Destroy(nullptr);
}

TEST(SysServices, ApplicationStartRunsProgramsByPathOrName) {
  // A bare name is looked up and a path is run directly. A missing path, an unknown name and an
  // empty name each give false.
  EXPECT_TRUE(ApplicationStart("true.app", "", true));
  EXPECT_TRUE(ApplicationStart("/bin/true", "document.dat", false));
  EXPECT_FALSE(ApplicationStart("/nonexistent/Imaging.app", "", true));
  EXPECT_FALSE(ApplicationStart("quorix-no-such-program", "", true));
  EXPECT_FALSE(ApplicationStart("", "", true));
}

// The program names the program and its document in Mac OS Roman; on the
// disk and in the started program's arguments they are UTF-8.
TEST(SysServices, ApplicationStartInAFolderNamedBeyondAscii) {
  char pattern[] = "/tmp/quorix-start-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string folder = std::string(pattern) + "/Mess \u00fc \u03a9";
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  const std::string script = folder + "/Imaging";
  // The argument is written to .part and then renamed, so the waiting loop never sees a
  // half-written .out file.
  std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.part\" && mv \"$0.part\" \"$0.out\"\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  char roman[256] = "";
  // ApplicationStart expects Mac OS Roman, so the UTF-8 path is converted first. 255 is the last
  // usable slot of roman.
  EXPECT_TRUE(RomanFromUtf8_SysText(script.c_str(), int32_t(script.size()), roman, 255));
  const bool started = ApplicationStart(roman, "Exp \x8e \xbd.dat", true);
  EXPECT_TRUE(started);
  // The started program runs on its own: its answer is waited for.
  for (int i = 0; started && i < 500 && !std::filesystem::exists(script + ".out"); ++i) SleepSeconds(0.01);
  std::ifstream in(script + ".out");
  const std::string argument((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(argument, "Exp \u00e9 \u03a9.dat");
  // Removes the temporary folder with the script and its output.
  std::filesystem::remove_all(pattern);
}
