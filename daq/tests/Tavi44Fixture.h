#pragma once
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Common/Tavi44/Driver/Tavi44DeviceManager.h"
#include "daq/Tavi44Interface.h"
#include "daq/Tavi44Tools.h"
#include "platform/sim/SimTavi44.h"
#include "platform/sim/SimWorld.h"
#include "platform/sys/SysClock.h"
#include "platform/sys/SysFiles.h"

// A world of its own in a fresh folder, with simulated Tavi 4+4 units found
// through the Linux volume prefix, virtual time, and the adapter and the
// record module initialised. The folder is also the user's folder, so the
// marker files a test makes are its own and go with the folder.
class Tavi44Fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quorix-tavi44-XXXXXX";
    base_ = ::mkdtemp(pattern);
    const char* home = std::getenv("QUORIX_HOME");
    hadHome_ = home != nullptr;
    if (hadHome_) home_ = home;
    ::setenv("QUORIX_HOME", base_.c_str(), 1);
    prefix_ = VolumePrefixes_Tavi44DeviceManager[1];
    std::snprintf(VolumePrefixes_Tavi44DeviceManager[1], sizeof VolumePrefixes_Tavi44DeviceManager[1], "%s",
                  (base_ + "/VORN Tavi44").c_str());
    SetVirtual_SysClock(true, 1000.0);
    ASSERT_TRUE(Attach_SimWorld(base_ + "/world"));
    InitModule_Tavi44Interface();
    InitModule_Tavi44Tools();
  }
  void TearDown() override {
    DetachDriver_SysClock();
    Shutdown_Tavi44Interface();
    DestroyAll_SimTavi44();
    Detach_SimWorld();
    for (const std::string& marker : markers_) std::filesystem::remove(marker);
    SetVirtual_SysClock(false);
    std::filesystem::remove_all(base_);
    std::snprintf(VolumePrefixes_Tavi44DeviceManager[1], sizeof VolumePrefixes_Tavi44DeviceManager[1], "%s",
                  prefix_.c_str());
    // The user's folder goes back to the program's, lest a later case write
    // into the folder just removed (and make it again).
    if (hadHome_)
      ::setenv("QUORIX_HOME", home_.c_str(), 1);
    else
      ::unsetenv("QUORIX_HOME");
  }
  // Unit unitIndex of device number `device`, looped back (output i to input i).
  SimTavi44Unit* AddUnit(int32_t device, int32_t unitIndex = 0, int32_t unitCount = 1,
                         void (*adjust)(SimTavi44Config&) = nullptr) {
    SimTavi44Config config = DeviceUnit_SimTavi44(base_, device, unitIndex, unitCount);
    config.fresh_eeprom = true;
    if (adjust != nullptr) adjust(config);
    SimTavi44Unit* unit = Create_SimTavi44(config);
    EXPECT_NE(unit, nullptr);
    if (unit != nullptr) LoopBack_SimWorld(WorldDevice_SimTavi44(unit));
    return unit;
  }
  // A marker file in the test's user folder.
  void Marker(const std::string& name, const std::string& content) {
    const std::string path = base_ + "/" + name;
    FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs(content.c_str(), file);
    std::fclose(file);
    markers_.push_back(path);
  }
  static std::string ErrorText(int32_t code) {
    char text[256] = {};
    GetErrorText_Tavi44Interface(code, text);
    return text;
  }

  std::string base_;
  std::vector<std::string> markers_;

 private:
  bool hadHome_ = false;
  std::string home_;
  std::string prefix_;
};
