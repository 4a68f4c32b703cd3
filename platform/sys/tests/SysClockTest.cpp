#include "platform/sys/SysClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/SysThreads.h"

namespace {

// Central European rules written out, so the tests need no zone database.
constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

class ZoneFixture {
 public:
  explicit ZoneFixture(const char* zone) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneFixture() {
    if (had_) setenv("TZ", old_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

class SysClockVirtual : public ::testing::Test {
 protected:
  void SetUp() override { SetVirtual_SysClock(true, 100.0); }
  void TearDown() override { SetVirtual_SysClock(false); }
};

// Until the sleeper has begun to wait, so that what follows reaches it asleep.
void UntilAsleep(int32_t sleepers) {
  while (Sleepers_SysClock() < sleepers) std::this_thread::yield();
}

// A polling task: every 80 ms it notes the time of its step.
struct PollingTask {
  std::mutex lock;
  std::vector<double> steps;
  std::vector<double> Steps() {
    std::lock_guard<std::mutex> guard(lock);
    return steps;
  }
  static void Run(void* parameter) {
    auto* task = static_cast<PollingTask*>(parameter);
    while (!StopRequested_SysThreads()) {
      if (!SleepUntil_SysThreads(Now_SysClock() + 0.08)) break;
      std::lock_guard<std::mutex> guard(task->lock);
      task->steps.push_back(Now_SysClock());
    }
  }
};

void ExpectStepsAt(const std::vector<double>& steps, size_t count, double first) {
  ASSERT_EQ(steps.size(), count);
  for (size_t i = 0; i < count; ++i) EXPECT_NEAR(steps[i], first + 0.08 * double(i), 1e-9) << i;
}

int64_t Utc(int64_t year, int32_t month, int32_t day, int32_t hour, int32_t minute) {
  return DaysFromCivil_SysClock(year, month, day) * 86400 + hour * 3600 + minute * 60;
}

}  // namespace

TEST_F(SysClockVirtual, TimeMovesOnlyForwardAndOnlyWhenTold) {
  EXPECT_EQ(Now_SysClock(), 100.0);
  Advance_SysClock(2.5);
  EXPECT_EQ(Now_SysClock(), 102.5);
  Advance_SysClock(-1.0);
  SetTime_SysClock(50.0);
  EXPECT_EQ(Now_SysClock(), 102.5);
  SetTime_SysClock(200.0);
  EXPECT_EQ(Now_SysClock(), 200.0);
  EXPECT_TRUE(IsVirtual_SysClock());
}

TEST_F(SysClockVirtual, SleeperWithoutDriverMovesTimeToItsDeadline) {
  EXPECT_TRUE(SleepFor_SysClock(3600.0));
  EXPECT_EQ(Now_SysClock(), 3700.0);
  // A deadline already passed neither waits nor moves time back.
  EXPECT_TRUE(SleepUntil_SysClock(10.0));
  EXPECT_EQ(Now_SysClock(), 3700.0);
}

TEST_F(SysClockVirtual, SleeperWaitsForTheDriverToReachItsDeadline) {
  AttachDriver_SysClock();
  std::atomic<bool> woke{false};
  std::thread sleeper([&] {
    SleepUntil_SysClock(110.0);
    woke = true;
  });
  Advance_SysClock(5.0);
  // The sleeper must not have taken the clock to its own deadline.
  EXPECT_EQ(Now_SysClock(), 105.0);
  Advance_SysClock(5.0);
  sleeper.join();
  EXPECT_TRUE(woke);
  EXPECT_EQ(Now_SysClock(), 110.0);
  DetachDriver_SysClock();
}

TEST_F(SysClockVirtual, DetachingTheLastDriverReleasesSleepers) {
  AttachDriver_SysClock();
  std::thread sleeper([] { SleepUntil_SysClock(500.0); });
  UntilAsleep(1);
  DetachDriver_SysClock();
  sleeper.join();
  EXPECT_GE(Now_SysClock(), 500.0);
}

TEST_F(SysClockVirtual, CancelEndsASleepNobodyWouldEnd) {
  AttachDriver_SysClock();
  std::atomic<bool> cancel{false};
  std::atomic<int> result{-1};
  std::thread sleeper([&] { result = SleepUntil_SysClock(1.0e9, &cancel) ? 1 : 0; });
  UntilAsleep(1);
  cancel = true;
  WakeSleepers_SysClock();
  sleeper.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Now_SysClock(), 100.0);
  DetachDriver_SysClock();
}

// The driver's advance stops at each of a task's deadlines and returns only
// when the task has taken its step there, however the threads are scheduled.
TEST_F(SysClockVirtual, DriverLetsATaskTakeEveryStepBeforeItGoesOn) {
  AttachDriver_SysClock();
  PollingTask task;
  Thread_SysThreads thread = Start_SysThreads(&PollingTask::Run, &task);
  ASSERT_NE(thread, 0u);
  Advance_SysClock(1.0);
  EXPECT_EQ(Now_SysClock(), 101.0);
  ExpectStepsAt(task.Steps(), 12, 100.08);
  Advance_SysClock(0.03);
  EXPECT_EQ(task.Steps().size(), 12u);
  SetTime_SysClock(101.05);
  ExpectStepsAt(task.Steps(), 13, 100.08);
  Stop_SysThreads(thread);
  DetachDriver_SysClock();
}

// Without a driver a task never moves time itself: another thread's sleep
// does, stepping through the task's deadlines on the way.
TEST_F(SysClockVirtual, WithoutADriverASleepStepsThroughTheTasksDeadlines) {
  PollingTask task;
  Thread_SysThreads thread = Start_SysThreads(&PollingTask::Run, &task);
  ASSERT_NE(thread, 0u);
  EXPECT_TRUE(SleepFor_SysClock(0.2));
  EXPECT_EQ(Now_SysClock(), 100.2);
  ExpectStepsAt(task.Steps(), 2, 100.08);
  EXPECT_TRUE(SleepUntil_SysClock(100.25));
  ExpectStepsAt(task.Steps(), 3, 100.08);
  Stop_SysThreads(thread);
  EXPECT_EQ(Now_SysClock(), 100.25);
}

TEST(SysClock, RealSleepEndsOnCancelWithoutWaitingItOut) {
  SetVirtual_SysClock(false);
  std::atomic<bool> cancel{false};
  std::atomic<int> result{-1};
  double start = Now_SysClock();
  std::thread sleeper([&] { result = SleepFor_SysClock(1.0e6, &cancel) ? 1 : 0; });
  UntilAsleep(1);
  cancel = true;
  WakeSleepers_SysClock();
  sleeper.join();
  EXPECT_EQ(result, 0);
  EXPECT_LT(Now_SysClock() - start, 100.0);
}

TEST(SysClock, RealClockIsMonotonicAndNaNDeadlineReturns) {
  double a = Now_SysClock();
  EXPECT_TRUE(SleepUntil_SysClock(std::nan("")));
  EXPECT_TRUE(SleepUntil_SysClock(a - 1.0));
  EXPECT_GE(Now_SysClock(), a);
}

TEST_F(SysClockVirtual, VirtualWallClockRunsWithVirtualTime) {
  SetVirtualWall_SysClock(1.5e9);
  Advance_SysClock(7.25);
  EXPECT_DOUBLE_EQ(WallNow_SysClock(), 1.5e9 + 7.25);
}

TEST(SysClock, LocalOffsetIsThatOfTheDateNotOfToday) {
  ZoneFixture zone(kCentralEurope);
  struct Case {
    int64_t utc;
    int64_t offset;
  } cases[] = {
      {Utc(2015, 1, 15, 12, 0), 3600},
      {Utc(2015, 7, 15, 12, 0), 7200},
      {Utc(2015, 3, 29, 0, 59), 3600},   // last minute before the spring change
      {Utc(2015, 3, 29, 1, 0), 7200},
      {Utc(2015, 10, 25, 0, 59), 7200},  // last minute before the autumn change
      {Utc(2015, 10, 25, 1, 0), 3600},
      {Utc(2100, 7, 1, 0, 0), 7200},     // beyond 2038 and 2058
      {Utc(1950, 1, 1, 0, 0), 3600},
  };
  for (const Case& c : cases) EXPECT_EQ(LocalOffsetAt_SysClock(c.utc), c.offset) << c.utc;
}

TEST(SysClock, LocalFieldsGiveTheirInstantAndOffset) {
  ZoneFixture zone(kCentralEurope);
  int64_t utc = 0;
  EXPECT_EQ(LocalOffsetOfLocal_SysClock(2015, 7, 15, 12, 0, 0, utc), 7200);
  EXPECT_EQ(utc, Utc(2015, 7, 15, 10, 0));
  EXPECT_EQ(LocalOffsetOfLocal_SysClock(2015, 12, 15, 12, 0, 0, utc), 3600);
  EXPECT_EQ(utc, Utc(2015, 12, 15, 11, 0));
  // Fields out of range roll over as the C library does: month 13 is next January.
  EXPECT_EQ(LocalOffsetOfLocal_SysClock(2015, 13, 1, 0, 0, 0, utc), 3600);
  EXPECT_EQ(utc, Utc(2015, 12, 31, 23, 0));
}

TEST(SysClock, CalendarArithmeticHoldsFarFromToday) {
  struct Case {
    int64_t year;
    int32_t month, day;
    int64_t days;
  } cases[] = {
      {1970, 1, 1, 0},      {1904, 1, 1, -24107},  {1990, 1, 1, 7305},   {2000, 2, 29, 11016},
      {2100, 3, 1, 47541},  {1600, 2, 29, -135081}, {-4713, 11, 24, -2440588},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DaysFromCivil_SysClock(c.year, c.month, c.day), c.days) << c.year;
    int64_t y = 0;
    int32_t m = 0, d = 0;
    CivilFromDays_SysClock(c.days, y, m, d);
    EXPECT_EQ(y, c.year);
    EXPECT_EQ(m, c.month);
    EXPECT_EQ(d, c.day);
  }
  // Every day of four centuries goes there and back.
  for (int64_t days = -80000; days < 80000; ++days) {
    int64_t y = 0;
    int32_t m = 0, d = 0;
    CivilFromDays_SysClock(days, y, m, d);
    ASSERT_EQ(DaysFromCivil_SysClock(y, m, d), days);
  }
}
