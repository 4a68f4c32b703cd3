#include "storage/GLP.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "GLPClock.h"
#include "runtime/RealTime.h"

namespace {

class GLP : public GLPClock {
 protected:
  // The date text of the day that lies the given number of days back.
  static std::string DaysAgo(int days) {
    char text[32];
    ToAltDate_RealTime(GetTime_RealTime() - days * 86400.0, text, false, false);
    return text;
  }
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
