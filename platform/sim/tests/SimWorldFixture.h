/*
 * Gives each SimWorld test a world attached in its own empty temporary folder, named after the
 * test and the process id, with the system clock on virtual time. TearDown undoes SetUp in reverse
 * order: Tavi44 units, world, clock, then the folder itself.
 */
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "platform/sim/SimTavi44.h"
#include "platform/sim/SimWorld.h"
#include "platform/sys/SysClock.h"

// A world attached in a fresh folder of the test's own, on virtual time.
class SimWorldFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = ::testing::TempDir() + "simworld_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
              "_" + std::to_string(::getpid());
    std::filesystem::remove_all(folder_);
    SetVirtual_SysClock(true, 100.0);
    ASSERT_TRUE(Attach_SimWorld(folder_));
  }
  void TearDown() override {
    DestroyAll_SimTavi44();
    Detach_SimWorld();
    SetVirtual_SysClock(false);
    std::filesystem::remove_all(folder_);
  }
  // Adds a board of the given kind and number and flags a refused board (an id below zero) as a
  // test failure, but still returns the id to the caller.
  int32_t AddBoard(SimBoardKind kind, int32_t number = 0) {
    SimBoardConfig config;
    config.kind = kind;
    config.number = number;
    const int32_t id = AddBoard_SimWorld(config);
    EXPECT_GE(id, 0);
    return id;
  }
  std::string folder_;
};
