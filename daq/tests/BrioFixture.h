#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "daq/Brio.h"
#include "daq/BrioBase.h"
#include "daq/BrioInternal.h"
#include "daq/VornBoards.h"
#include "platform/sim/SimWorld.h"
#include "platform/sys/SysClock.h"
#include "platform/sys/SysFiles.h"

// A world of its own in a fresh folder on virtual time, the interface
// modules initialised, and the boards a test adds looped back (output i to
// input i). The folder is also the user's folder, so the marker files a test
// makes are its own and go with the folder.
class BrioFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quorix-brio-XXXXXX";
    base_ = ::mkdtemp(pattern);
    const char* home = std::getenv("QUORIX_HOME");
    hadHome_ = home != nullptr;
    if (hadHome_) home_ = home;
    ::setenv("QUORIX_HOME", base_.c_str(), 1);
    SetVirtual_SysClock(true, 1000.0);
    ASSERT_TRUE(Attach_SimWorld(base_ + "/world"));
    InitModule_BrioBase();
    InitModule_VornBoards();
    InitModule_Brio();
  }
  void TearDown() override {
    if (driving_) DetachDriver_SysClock();
    Shutdown_Brio();
    Detach_SimWorld();
    for (const std::string& marker : markers_) std::filesystem::remove(marker);
    SetVirtual_SysClock(false);
    std::filesystem::remove_all(base_);
    // The user's folder goes back to the program's, lest a later case write
    // into the folder just removed (and make it again).
    if (hadHome_)
      ::setenv("QUORIX_HOME", home_.c_str(), 1);
    else
      ::unsetenv("QUORIX_HOME");
  }
  // A looped-back board of that kind; its world device id.
  int32_t AddBoard(SimBoardKind kind, void (*adjust)(SimBoardConfig&) = nullptr) {
    SimBoardConfig config;
    config.kind = kind;
    if (adjust != nullptr) adjust(config);
    const int32_t known = FindBoard_SimWorld(kind, config.number);
    if (known >= 0) return known;
    const int32_t device = AddBoard_SimWorld(config);
    EXPECT_GE(device, 0);
    if (device >= 0) LoopBack_SimWorld(device);
    return device;
  }
  // The board added and the interface opened on it.
  int32_t Open(SimBoardKind kind, void (*adjust)(SimBoardConfig&) = nullptr) {
    const int32_t device = AddBoard(kind, adjust);
    EXPECT_TRUE(InitInterface_Brio(uint8_t(kind))) << ErrorText_BrioBase;
    // A Tavi 900 numbers its input connectors differently from the framework's
    // ports: the loop-back cable goes from output k to the connector the
    // program calls input k.
    if (kind == SimBoardKind::Racks) {
      for (int32_t k = 0; k < NumberDacChannels_BrioBase; ++k) {
        const int32_t rack = k / 4;
        Wire_SimWorld(device, k, device, AdcMappings_Brio[8 * rack + k % 4]);
      }
    }
    return device;
  }
  // From now on the test moves virtual time itself (the pump thread sleeps on it).
  void Drive() {
    AttachDriver_SysClock();
    driving_ = true;
  }
  void Marker(const std::string& name, const std::string& content) {
    const std::string path = base_ + "/" + name;
    FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs(content.c_str(), file);
    std::fclose(file);
    markers_.push_back(path);
  }
  static std::string Error() { return ErrorText_BrioBase; }

  std::string base_;
  std::vector<std::string> markers_;
  bool driving_ = false;

 private:
  bool hadHome_ = false;
  std::string home_;
};
