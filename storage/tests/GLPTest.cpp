#include "storage/GLP.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/sys/SysClock.h"
#include "runtime/RealTime.h"

namespace {

// A virtual clock at noon in a zone without daylight saving, so a day is
// always 86400 seconds.
class GLP : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TZ");
    hadZone_ = old != nullptr;
    if (hadZone_) oldZone_ = old;
    setenv("TZ", "UTC0", 1);
    tzset();
    SetVirtual_SysClock(true, 1000.0);
    SetVirtualWall_SysClock(double(DaysFromCivil_SysClock(2016, 3, 1) * 86400 + 12 * 3600));
    InitModule_RealTime();
    InitModule_GLP();
  }
  void TearDown() override {
    SetVirtual_SysClock(false);
    if (hadZone_) setenv("TZ", oldZone_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
    InitModule_GLP();
  }
  // The date text of the day that lies the given number of days back.
  static std::string DaysAgo(int days) {
    char text[32];
    ToAltDate_RealTime(GetTime_RealTime() - days * 86400.0, text, false, false);
    return text;
  }

 private:
  bool hadZone_ = false;
  std::string oldZone_;
};

}  // namespace

TEST_F(GLP, StartValues) {
  Check_GLP = true;
  Enforce_GLP = true;
  CalibExpiry_GLP = 3.0;
  InitModule_GLP();
  EXPECT_FALSE(Check_GLP);
  EXPECT_FALSE(Enforce_GLP);
  EXPECT_EQ(CalibExpiry_GLP, 366.0);
}

TEST_F(GLP, ACalibrationExpiresAfterItsPeriod) {
  struct Case {
    std::string date;
    double expiry;
    bool valid;
    std::string dateAfter;  // the date text as the check leaves it
  };
  const std::string year = DaysAgo(365), yearAndDay = DaysAgo(366), today = DaysAgo(0);
  const Case cases[] = {
      {year, 366.0, true, year},
      {yearAndDay, 366.0, false, yearAndDay},
      {today, 366.0, true, today},
      {"", 366.0, false, ""},
      {"2016/03/01", 366.0, false, ""},  // no '-' at the third and seventh character
      {"01-Ma", 366.0, false, ""},
      {"", 0.0, true, ""},
      {yearAndDay, 0.0, true, yearAndDay},
      {yearAndDay, -1.0, true, yearAndDay},
  };
  for (const Case& c : cases) {
    CalibExpiry_GLP = c.expiry;
    char date[16];
    std::strcpy(date, c.date.c_str());
    double age = -1.0;
    EXPECT_EQ(CheckExpiration_GLP(date, age), c.valid) << c.date << " " << c.expiry;
    EXPECT_EQ(std::string(date), c.dateAfter);
    if (c.date == year) {
      EXPECT_NEAR(age, 365.5, 1e-6);  // midnight of that day to noon today
    }
    if (c.dateAfter.empty()) {
      EXPECT_NEAR(age, GetTime_RealTime() / 86400.0, 1e-6);
    }
  }
}
