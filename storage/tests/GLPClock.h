#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/sys/SysClock.h"
#include "runtime/RealTime.h"
#include "storage/GLP.h"

// A test fixture for the dated GLP checks: a virtual clock at noon on 1 March
// 2016 in a zone without daylight saving, so a day is always 86400 seconds, and
// the GLP settings at their start values before and after each test.
class GLPClock : public ::testing::Test {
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

 private:
  bool hadZone_ = false;
  std::string oldZone_;
};
