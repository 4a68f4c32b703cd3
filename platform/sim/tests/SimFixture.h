/*
 * Gives each test its own temporary folder and points the device manager's second volume prefix at
 * it, so a driver refresh finds the simulated units a test creates there. SetUp saves the old
 * prefix, switches the system clock to virtual time and opens the driver. TearDown undoes this in
 * reverse: it closes any opened device first and deletes the folder last. AddUnit and Refresh
 * combine in OpenOne, which expects exactly one unit and leaves its handle in device_ for TearDown
 * to close.
 */
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "Common/Tavi44/Driver/Tavi44.h"
#include "Common/Tavi44/Driver/Tavi44DeviceManager.h"
#include "platform/sim/SimTavi44.h"
#include "platform/sys/SysClock.h"

// Simulated units in a fresh folder of their own, found through the Linux
// volume prefix, with the driver open and virtual time running.
class SimFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quorix-tavi44sim-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    ASSERT_NE(made, nullptr);
    base_ = made;
    prefix_ = VolumePrefixes_Tavi44DeviceManager[1];
    // The prefix is overwritten in place, so prefix_ is saved first and TearDown copies it back.
    std::strcpy(VolumePrefixes_Tavi44DeviceManager[1], (base_ + "/VORN Tavi44").c_str());
    SetVirtual_SysClock(true, 100.0);
    ASSERT_EQ(Tavi44_DriverOpen(&driver_, 1), 0);
  }
  void TearDown() override {
    if (device_ != nullptr) Tavi44_DeviceClose(device_);
    Tavi44_DriverClose(driver_);
    DestroyAll_SimTavi44();
    SetVirtual_SysClock(false);
    // base_ stays empty when mkdtemp fails, and in that case the prefix was never replaced.
    if (!base_.empty()) {
      std::strcpy(VolumePrefixes_Tavi44DeviceManager[1], prefix_.c_str());
      std::filesystem::remove_all(base_);
    }
  }
  SimTavi44Config Config(const char* volume) {
    SimTavi44Config config;
    config.volume = base_ + "/VORN Tavi44 " + volume;
    config.fresh_eeprom = true;
    return config;
  }
  SimTavi44Unit* AddUnit(const SimTavi44Config& config) {
    SimTavi44Unit* unit = Create_SimTavi44(config);
    EXPECT_NE(unit, nullptr);
    return unit;
  }
  int32_t Refresh() {
    EXPECT_EQ(Tavi44_DriverRefreshConfiguration(driver_), 0);
    int32_t count = -1;
    EXPECT_EQ(Tavi44_DriverGetDeviceCount(driver_, &count), 0);
    return count;
  }
  int32_t DeviceStatus(int32_t index) {
    int32_t status = -1;
    char serial[32];
    EXPECT_EQ(Tavi44_DeviceGetConfiguration(driver_, index, &status, serial, sizeof serial), 0);
    return status;
  }
  // One unit found and opened.
  SimTavi44Unit* OpenOne(SimTavi44Config config) {
    SimTavi44Unit* unit = AddUnit(config);
    EXPECT_EQ(Refresh(), 1);
    EXPECT_EQ(Tavi44_DeviceOpen(driver_, 0, 0, &device_), 0);
    return unit;
  }

  std::string base_;
  std::string prefix_;
  Tavi44Driver* driver_ = nullptr;
  Tavi44DeviceHandle device_ = nullptr;
};
