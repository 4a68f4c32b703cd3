#include "platform/sim/SimTavi44.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "Common/Tavi44/Driver/Tavi44.h"
#include "platform/sim/tests/SimFixture.h"
#include "platform/sys/SysClock.h"

namespace {

// Two entries: ADC 0, ADC 1, DAC 0 / ADC 2: three inputs and one output per frame.
const int32_t kIn1[] = {1, 3}, kIn2[] = {2, 0}, kOut1[] = {1, 0}, kOut2[] = {0, 0};

TEST_F(SimFixture, FolderUnitIsFoundAndDescribesItself) {
  SimTavi44Unit* unit = OpenOne(Config("A"));
  EXPECT_EQ(DeviceStatus(0), 1);  // open in a session
  int32_t units = 0;
  Tavi44_DeviceGetUnitCount(device_, &units);
  EXPECT_EQ(units, 1);
  char serial[32];
  int32_t input_fifo = 0, output_fifo = 0;
  ASSERT_EQ(Tavi44_UnitGetConfiguration(device_, 0, serial, sizeof serial, &input_fifo, &output_fifo), 0);
  EXPECT_STREQ(serial, "440001010800010");
  EXPECT_EQ(input_fifo, 65536);
  EXPECT_EQ(output_fifo, 65536);
  double scale = 0, offset = 0;
  for (int32_t channel = 1; channel <= 9; ++channel) {
    ASSERT_EQ(Tavi44_UnitGetInputScaling(device_, 0, channel, &scale, &offset), 0);
    EXPECT_DOUBLE_EQ(scale, InputScale_SimTavi44(channel));
    EXPECT_DOUBLE_EQ(offset, InputOffset_SimTavi44(channel));
  }
  ASSERT_EQ(Tavi44_UnitGetOutputScaling(device_, 0, 5, &scale, &offset), 0);
  EXPECT_DOUBLE_EQ(scale, OutputScale_SimTavi44(5));
  EXPECT_EQ(Tavi44_UnitGetInputScaling(device_, 0, 10, &scale, &offset), 22);
  EXPECT_EQ(Tavi44_UnitGetOutputScaling(device_, 0, 6, &scale, &offset), 22);
  int32_t firmware = 0, logic = 0;
  EXPECT_EQ(Tavi44_ServiceGetUnitHardware(driver_, 0, 0, &firmware, &logic), 0);
  EXPECT_EQ(firmware, 8);
  EXPECT_EQ(logic, 16);
  Tavi44_DeviceClose(device_);
  device_ = nullptr;
  EXPECT_EQ(DeviceStatus(0), 0);
  EXPECT_FALSE(IsRunning_SimTavi44(unit));
}

TEST_F(SimFixture, PulseReturnsTheFramesTheUnitAcquired) {
  SimTavi44Unit* unit = OpenOne(Config("A"));
  std::vector<int16_t> out(100), in0(100), in1(100), in2(100);
  for (int i = 0; i < 100; ++i) out[size_t(i)] = int16_t(1000 + i);
  int16_t* output[] = {out.data()};
  int16_t* input[] = {in0.data(), in1.data(), in2.data()};
  ASSERT_EQ(Tavi44_Pulse(device_, 0, 2, kIn1, kIn2, kOut1, kOut2, 10, 100, output, 100, input), 0);
  for (int f = 0; f < 100; ++f) {
    ASSERT_EQ(in0[size_t(f)], InputSample_SimTavi44(unit, f, 0)) << f;
    ASSERT_EQ(in1[size_t(f)], InputSample_SimTavi44(unit, f, 1)) << f;
    ASSERT_EQ(in2[size_t(f)], InputSample_SimTavi44(unit, f, 2)) << f;
  }
  std::vector<int16_t> played = PlayedOutput_SimTavi44(unit);
  ASSERT_GE(played.size(), 100u);
  EXPECT_EQ(std::vector<int16_t>(played.begin(), played.begin() + 100), out);
  // The unit ran the delay frames more than asked for.
  EXPECT_EQ(SequenceCounter_SimTavi44(unit), 102);
}

// Five seconds of continuous acquisition in virtual time: the caller polls
// every 10 ms while the polling thread services the rings every 80 ms.
TEST_F(SimFixture, ContinuousRunDeliversEverySampleInOrder) {
  SimTavi44Unit* unit = OpenOne(Config("A"));
  // Interval 20 steps of 5 us: a frame every 100 us.
  ASSERT_EQ(Tavi44_ContinuousInitialize(device_, 0, 2, kIn1, kIn2, kOut1, kOut2, 20, 0, 0), 0);
  // The test drives virtual time, so the polling thread's sleeps wait for it.
  AttachDriver_SysClock();
  ASSERT_EQ(Tavi44_ContinuousArm(device_), 0);
  int16_t next_out = 0;
  auto feed = [&](int32_t frames) {
    std::vector<int16_t> out(static_cast<size_t>(frames));
    for (auto& v : out) v = next_out++;
    int16_t* data[] = {out.data()};
    return Tavi44_ContinuousOutputWrite(device_, 0, frames, data);
  };
  ASSERT_EQ(feed(20000), 0);
  ASSERT_EQ(Tavi44_ContinuousStart(device_), 0);
  int64_t frame = 0;
  bool in_order = true;
  for (int step = 0; step < 500; ++step) {
    Advance_SysClock(0.01);
    int32_t status = -1, clipping = -1, input = 0, output = 0;
    ASSERT_EQ(Tavi44_ContinuousGetUnitStatus(device_, 0, -1, &status, &clipping, &input, &output), 0);
    ASSERT_EQ(status, 0) << step;
    if (input > 0) {
      std::vector<int16_t> s0(static_cast<size_t>(input)), s1(static_cast<size_t>(input)), s2(static_cast<size_t>(input));
      int16_t* data[] = {s0.data(), s1.data(), s2.data()};
      ASSERT_EQ(Tavi44_ContinuousInputRead(device_, 0, input, data), 0);
      for (int32_t i = 0; i < input; ++i, ++frame) {
        in_order = in_order && s0[size_t(i)] == InputSample_SimTavi44(unit, frame, 0) &&
                   s1[size_t(i)] == InputSample_SimTavi44(unit, frame, 1) &&
                   s2[size_t(i)] == InputSample_SimTavi44(unit, frame, 2);
      }
    }
    if (output > 0) {
      ASSERT_EQ(feed(output), 0);
    }
  }
  EXPECT_EQ(Tavi44_ContinuousStop(device_), 0);
  DetachDriver_SysClock();
  EXPECT_TRUE(in_order);
  // 50,000 frames ran; all but the last transfer's worth have arrived.
  int64_t ran = SequenceCounter_SimTavi44(unit);
  EXPECT_GE(ran, 50000);
  EXPECT_GT(frame, ran - 2000);
  std::vector<int16_t> played = PlayedOutput_SimTavi44(unit);
  ASSERT_EQ(int64_t(played.size()), ran);
  for (size_t i = 0; i < played.size(); ++i) ASSERT_EQ(played[i], int16_t(i)) << i;
  EXPECT_FALSE(IsRunning_SimTavi44(unit));
}

// The volume lies in the user's folder, whose name may hold any letter the
// program can spell: the unit is made and found there, and what its EEPROM
// keeps is kept in that folder, under its UTF-8 name.
TEST_F(SimFixture, EEPROMPersistsAcrossSimulatorRuns) {
  for (const char* folder : {"", "/Mess \u00fc \u03a9"}) {
    SCOPED_TRACE(folder);
    const std::string parent = base_ + folder;
    std::filesystem::create_directories(parent);
    std::strcpy(VolumePrefixes_Tavi44DeviceManager[1], (parent + "/VORN Tavi44").c_str());
    SimTavi44Config config = Config("A");
    config.volume = parent + "/VORN Tavi44 A";
    ASSERT_NE(AddUnit(config), nullptr);
    ASSERT_EQ(Refresh(), 1);
    std::vector<uint8_t> block(128);
    for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i * 7);
    ASSERT_EQ(Tavi44_ServiceUnlock(driver_, 0, 0, 1), 0);
    ASSERT_EQ(Tavi44_ServiceWriteEEPROM(driver_, 0, 0, 8192, 128, block.data()), 0);
    ASSERT_EQ(Tavi44_ServiceUnlock(driver_, 0, 0, 0), 0);
    EXPECT_TRUE(std::filesystem::is_regular_file(config.volume + SimTavi44_EEPROM_FILE));
    Tavi44_DriverClose(driver_);
    DestroyAll_SimTavi44();
    config.fresh_eeprom = false;
    AddUnit(config);
    ASSERT_EQ(Tavi44_DriverOpen(&driver_, 1), 0);
    ASSERT_EQ(Refresh(), 1);
    std::vector<uint8_t> back(128);
    ASSERT_EQ(Tavi44_ServiceReadEEPROM(driver_, 0, 0, 8192, 128, back.data()), 0);
    EXPECT_EQ(back, block);
    Tavi44_DriverClose(driver_);
    DestroyAll_SimTavi44();
    ASSERT_EQ(Tavi44_DriverOpen(&driver_, 1), 0);
  }
}

}  // namespace
