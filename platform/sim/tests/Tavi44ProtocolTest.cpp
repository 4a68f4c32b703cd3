/*
 * Exercises the Tavi44 driver against simulated units through SimFixture. Each test calls the
 * driver's public functions and then inspects each unit's journal of window transfers (direction,
 * offset, size, bytes, sequence), the unit's simulated state, and the status codes returned. The
 * cases cover control-output words, pulse block layout and argument checks, EEPROM block access
 * and locking, firmware update with read-back, the busy state of a continuous run, device grouping
 * by unit index, start and stop order, FIFO faults, the HTML command log, and how much the journal
 * keeps.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/Tavi44/Driver/Tavi44.h"
#include "Common/Tavi44/Driver/Tavi44DeviceSessionClient.h"
#include "Common/Tavi44/Driver/Tavi44Firmware.h"
#include "Common/Tavi44/Driver/Tavi44Unit.h"
#include "Common/Tavi44/Driver/Tavi44UnitCommand.h"
#include "Common/Tavi44/Driver/Tavi44Utility.h"
#include "Common/Tavi44/Driver/tests/HtmlLog.h"
#include "platform/sim/SimTavi44.h"
#include "platform/sim/tests/SimFixture.h"

namespace {

// All-zero slot table used wherever a direction or second slot takes no channel.
const int32_t kZero[8] = {};
const int32_t kAdc0[8] = {1, 1, 1, 1, 1, 1, 1, 1};
const int32_t kDac0[8] = {1, 1, 1, 1, 1, 1, 1, 1};

// Returns the journaled transfers in one direction at one window offset, oldest first.
std::vector<SimTavi44Transfer> Transfers(SimTavi44Unit* unit, bool write, int64_t offset) {
  std::vector<SimTavi44Transfer> found;
  for (auto& t : Journal_SimTavi44(unit))
    if (t.write == write && t.offset == offset) found.push_back(t);
  return found;
}

TEST_F(SimFixture, ControlOutputWordsAtTheirWindow) {
  SimTavi44Unit* unit = OpenOne(Config("A"));
  struct Case {
    int32_t channel;
    double volts;
    int32_t word;
  };
  // The low 12 bits are 2048 for 2.5 V, 0 below 0 V and 0xFFF at 5 V and beyond. The channel sits
  // above them, as 0x1000 for channel 1.
  const Case cases[] = {{1, 2.5, 0x1800}, {1, -1.0, 0x1000}, {1, 5.0, 0x1FFF}, {1, 7.0, 0x1FFF}, {0, 2.5, 0x0800}};
  for (const Case& c : cases) {
    ClearJournal_SimTavi44(unit);
    ASSERT_EQ(Tavi44_ControlOutputWrite(device_, 0, c.channel, c.volts), 0);
    auto writes = Transfers(unit, true, Tavi44Window_CONTROL_OUTPUT);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].size, 4096);
    // The word goes big-endian at the front of a 4,096-byte write.
    EXPECT_EQ(writes[0].bytes[0], c.word >> 8) << c.volts;
    EXPECT_EQ(writes[0].bytes[1], c.word & 0xFF) << c.volts;
    EXPECT_EQ(ControlWord_SimTavi44(unit, c.channel), c.word);
  }
  // Channel 2 is refused with status 22.
  EXPECT_EQ(Tavi44_ControlOutputWrite(device_, 0, 2, 1.0), 22);
}

TEST_F(SimFixture, PulseBlockSizes) {
  SimTavi44Config config = Config("A");
  config.sequence_counter_delay = 0;
  SimTavi44Unit* unit = OpenOne(config);
  std::vector<int16_t> a(1000), b(1000), c(1000);
  int16_t* three[] = {a.data(), b.data(), c.data()};
  int16_t* two[] = {a.data(), b.data()};
  // Inputs only: the pulse block is the 512-byte settings area alone.
  ClearJournal_SimTavi44(unit);
  // These two slot tables give three input streams: 1,000 frames × 3 streams × 2 bytes = 6,000
  // bytes.
  const int32_t in1[] = {1, 3}, in2[] = {2, 0};
  ASSERT_EQ(Tavi44_Pulse(device_, 0, 2, in1, in2, kZero, kZero, 10, 0, two, 1000, three), 0);
  auto pulses = Transfers(unit, true, Tavi44Window_PULSE);
  ASSERT_EQ(pulses.size(), 1u);
  EXPECT_EQ(pulses[0].size, 512);
  // The settings area starts with the input byte count as LE32, and holds the input frame count at
  // byte 26.
  EXPECT_EQ(Tavi44Utility_GetLE32(pulses[0].bytes.data()), 6000u);
  EXPECT_EQ(Tavi44Utility_GetLE32(pulses[0].bytes.data() + 26), 1000u);
  auto reads = Transfers(unit, false, Tavi44Window_FIFO);
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].size, 8192);  // 6,000 bytes rounded up
  // The third buffer holds input stream 2 as the simulated unit produced it.
  EXPECT_EQ(c[999], InputSample_SimTavi44(unit, 999, 2));
  // 100 frames of two outputs: 400 bytes behind the settings area, one 4,096-byte block.
  ClearJournal_SimTavi44(unit);
  for (int i = 0; i < 100; ++i) a[size_t(i)] = int16_t(i), b[size_t(i)] = int16_t(-i);
  const int32_t out2[] = {2, 0};
  ASSERT_EQ(Tavi44_Pulse(device_, 0, 1, kZero, kZero, kDac0, out2, 4, 100, two, 0, three), 0);
  pulses = Transfers(unit, true, Tavi44Window_PULSE);
  ASSERT_EQ(pulses.size(), 1u);
  EXPECT_EQ(pulses[0].size, 4096);
  // The output byte count sits at byte 4: 100 frames × 2 outputs × 2 bytes = 400.
  EXPECT_EQ(Tavi44Utility_GetLE32(pulses[0].bytes.data() + 4), 400u);
  // Output frames are interleaved after the settings area, at 4 bytes per frame, with output 1 in
  // the second half.
  EXPECT_EQ(int16_t(Tavi44Utility_GetLE16(pulses[0].bytes.data() + 512 + 4 * 99)), 99);
  EXPECT_EQ(int16_t(Tavi44Utility_GetLE16(pulses[0].bytes.data() + 512 + 4 * 99 + 2)), -99);
  // With no input frames, the FIFO is not read at all.
  EXPECT_TRUE(Transfers(unit, false, Tavi44Window_FIFO).empty());
}

TEST_F(SimFixture, PulseArgumentChecks) {
  SimTavi44Unit* unit = OpenOne(Config("A"));
  std::vector<int16_t> a(100);
  int16_t* data[] = {a.data(), a.data()};
  ClearJournal_SimTavi44(unit);
  // The third argument is refused with 28 both at 0 and at 9.
  EXPECT_EQ(Tavi44_Pulse(device_, 0, 0, kAdc0, kZero, kZero, kZero, 4, 0, data, 10, data), 28);
  EXPECT_EQ(Tavi44_Pulse(device_, 0, 9, kAdc0, kZero, kZero, kZero, 9, 0, data, 10, data), 28);
  // An input slot with no input frames gives 40, as does a missing input buffer. Output slots
  // without frames give 41.
  EXPECT_EQ(Tavi44_Pulse(device_, 0, 1, kAdc0, kZero, kZero, kZero, 4, 0, data, 0, data), 40);
  EXPECT_EQ(Tavi44_Pulse(device_, 0, 1, kZero, kZero, kDac0, kZero, 4, 0, data, 0, data), 41);
  // 70,000 frames is too many: 43 for inputs and 44 for outputs.
  EXPECT_EQ(Tavi44_Pulse(device_, 0, 1, kAdc0, kZero, kZero, kZero, 4, 0, data, 70000, data), 43);
  EXPECT_EQ(Tavi44_Pulse(device_, 0, 1, kZero, kZero, kDac0, kZero, 4, 70000, data, 0, data), 44);
  EXPECT_EQ(Tavi44_Pulse(device_, 0, 1, kAdc0, kZero, kZero, kZero, 4, 0, data, 1, nullptr), 40);
  // The device has no unit 3, so the call returns 32.
  EXPECT_EQ(Tavi44_Pulse(device_, 3, 1, kAdc0, kZero, kZero, kZero, 4, 0, data, 1, data), 32);
  EXPECT_TRUE(Journal_SimTavi44(unit).empty());  // refused before any transfer
  // No input slot and no input frames is a pulse of outputs alone.
  EXPECT_EQ(Tavi44_Pulse(device_, 0, 1, kZero, kZero, kDac0, kZero, 4, 10, data, 0, data), 0);
}

TEST_F(SimFixture, EEPROMBlocksAndAddressLimits) {
  SimTavi44Unit* unit = AddUnit(Config("A"));
  ASSERT_EQ(Refresh(), 1);
  std::vector<uint8_t> data(512);
  ClearJournal_SimTavi44(unit);
  ASSERT_EQ(Tavi44_ServiceReadEEPROM(driver_, 0, 0, 15872, 512, data.data()), 0);
  auto sizes = Transfers(unit, true, Tavi44Window_TRANSFER_SIZE);
  // 512 bytes are read as eight 64-byte blocks. Each transfer-size write holds the block's address
  // as LE16 at byte 4 and the lock flag at byte 6.
  ASSERT_EQ(sizes.size(), 8u);
  for (size_t i = 0; i < sizes.size(); ++i) {
    EXPECT_EQ(Tavi44Utility_GetLE16(sizes[i].bytes.data() + 4), 15872 + 64 * i);
    EXPECT_EQ(sizes[i].bytes[6], 0);  // locked
  }
  std::vector<uint8_t> eeprom = EEPROM_SimTavi44(unit);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), eeprom.begin() + 15872));
  struct Case {
    int32_t address;
    int32_t size;
    int32_t status;
  };
  // Status 12 means a bad address: not a multiple of 64, negative, or running past 65536. Status
  // 13 means a bad size: zero or not a multiple of 64. The block at 65472 is the last one that
  // fits.
  const Case cases[] = {{32, 64, 12}, {0, 100, 13}, {65472, 128, 12}, {65472, 64, 0}, {-64, 64, 12}, {0, 0, 13}};
  for (const Case& c : cases)
    EXPECT_EQ(Tavi44_ServiceReadEEPROM(driver_, 0, 0, c.address, c.size, data.data()), c.status) << c.address;
  int32_t status = 0;
  // Unit 1 does not exist in this one-unit device.
  EXPECT_EQ(Tavi44_ServiceGetUnitStatus(driver_, 0, 1, &status), 32);
  EXPECT_EQ(Tavi44_ServiceReadEEPROM(driver_, 0, 1, 0, 64, data.data()), 32);
  // Written while locked, the unit keeps its contents.
  std::vector<uint8_t> block(64, 0xAB);
  // A write while locked still returns 0, but the unit ignores it.
  ASSERT_EQ(Tavi44_ServiceWriteEEPROM(driver_, 0, 0, 8192, 64, block.data()), 0);
  EXPECT_EQ(EEPROM_SimTavi44(unit)[8192], 0);
  ASSERT_EQ(Tavi44_ServiceUnlock(driver_, 0, 0, 1), 0);
  ASSERT_EQ(Tavi44_ServiceWriteEEPROM(driver_, 0, 0, 8192, 64, block.data()), 0);
  EXPECT_EQ(EEPROM_SimTavi44(unit)[8192], 0xAB);
  // After the unlock, the transfer-size write carries lock flag 1.
  EXPECT_EQ(Transfers(unit, true, Tavi44Window_TRANSFER_SIZE).back().bytes[6], 1);
}

TEST_F(SimFixture, FirmwareUpdateVerifiesBeforeItSetsTheVersion) {
  SimTavi44Unit* unit = AddUnit(Config("A"));
  ASSERT_EQ(Refresh(), 1);
  const uint8_t* image = nullptr;
  int32_t length = 0;
  uint32_t checksum = 0;
  int32_t version = 0;
  Get_Tavi44Firmware(image, length, checksum, version);
  // A unit whose record names an older firmware, and whose EEPROM is empty.
  std::vector<uint8_t> record(512);
  ASSERT_EQ(Tavi44_ServiceReadEEPROM(driver_, 0, 0, 15872, 512, record.data()), 0);
  // Sets the firmware version at byte 388 of the record to 0.
  Tavi44Utility_PutLE32(record.data() + 388, 0);
  std::vector<uint8_t> zeros(6528, 0);
  ASSERT_EQ(Tavi44_ServiceUnlock(driver_, 0, 0, 1), 0);
  ASSERT_EQ(Tavi44_ServiceWriteEEPROM(driver_, 0, 0, 15872, 512, record.data()), 0);
  // Clears the first 6,528 bytes of the EEPROM. The unlock around these writes is needed for the
  // unit to take them.
  ASSERT_EQ(Tavi44_ServiceWriteEEPROM(driver_, 0, 0, 0, 6528, zeros.data()), 0);
  // Locks again before the update, so the update has to unlock on its own.
  ASSERT_EQ(Tavi44_ServiceUnlock(driver_, 0, 0, 0), 0);
  // One image block the unit silently drops: found by the read-back.
  InjectFault_SimTavi44(unit, SimTavi44Fault::DroppedWrite, Tavi44Window_EEPROM, 1);
  // The read-back finds the dropped block, and the update returns 18 without writing the new
  // version.
  EXPECT_EQ(Update_Tavi44Firmware(driver_, 0, 0), 18);
  std::vector<uint8_t> eeprom = EEPROM_SimTavi44(unit);
  EXPECT_EQ(Tavi44Utility_GetLE32(eeprom.data() + 15872 + 388), 0u);
  // Locked again: a later write is not taken.
  std::vector<uint8_t> block(64, 0xEE);
  ASSERT_EQ(Tavi44_ServiceWriteEEPROM(driver_, 0, 0, 8192, 64, block.data()), 0);
  EXPECT_NE(EEPROM_SimTavi44(unit)[8192], 0xEE);
  ASSERT_EQ(Update_Tavi44Firmware(driver_, 0, 0), 0);
  eeprom = EEPROM_SimTavi44(unit);
  // The image starts at EEPROM address 0.
  EXPECT_TRUE(std::equal(image, image + length, eeprom.begin()));
  EXPECT_EQ(Tavi44Utility_GetLE32(eeprom.data() + 15872 + 388), uint32_t(version));
  // The record's checksum at byte 400 must match the record as updated.
  EXPECT_EQ(Tavi44Utility_GetLE32(eeprom.data() + 15872 + 400), Checksum_Tavi44DeviceInformation(eeprom.data() + 15872));
}

TEST_F(SimFixture, BusyBetweenArmAndStop) {
  OpenOne(Config("A"));
  ASSERT_EQ(Tavi44_ContinuousInitialize(device_, 0, 1, kAdc0, kZero, kZero, kZero, 4, 0, 0), 0);
  AttachDriver_SysClock();
  ASSERT_EQ(Tavi44_ContinuousArm(device_), 0);
  // Each of these calls returns 4 while a run is armed or started. The last call in the list arms
  // a run again.
  auto busy_calls = [this] {
    char serial[32];
    int32_t a = 0, b = 0;
    double s = 0, o = 0;
    int16_t x[8] = {};
    int16_t* data[] = {x};
    return std::vector<int32_t>{
        Tavi44_UnitGetConfiguration(device_, 0, serial, 32, &a, &b), Tavi44_UnitGetClipping(device_, 0, &a),
        Tavi44_ControlOutputWrite(device_, 0, 1, 1.0), Tavi44_UnitGetInputScaling(device_, 0, 1, &s, &o),
        Tavi44_UnitGetOutputScaling(device_, 0, 1, &s, &o),
        Tavi44_ContinuousInitialize(device_, 0, 1, kAdc0, kZero, kZero, kZero, 4, 0, 0),
        Tavi44_Pulse(device_, 0, 1, kAdc0, kZero, kZero, kZero, 4, 0, data, 8, data),
        Tavi44_ContinuousArm(device_)};
  };
  for (int32_t status : busy_calls()) EXPECT_EQ(status, 4);
  ASSERT_EQ(Tavi44_ContinuousStart(device_), 0);
  for (int32_t status : busy_calls()) EXPECT_EQ(status, 4);
  ASSERT_EQ(Tavi44_ContinuousStop(device_), 0);
  DetachDriver_SysClock();
  // Start after Stop returns 37, because the run is no longer armed.
  EXPECT_EQ(Tavi44_ContinuousStart(device_), 37);  // not armed
  // Idle, every call succeeds, and the last one re-arms, so the Start below works.
  for (int32_t status : busy_calls()) EXPECT_EQ(status, 0);  // the last one arms again
  EXPECT_EQ(Tavi44_ContinuousStart(device_), 0);
  EXPECT_EQ(Tavi44_ContinuousStop(device_), 0);
}

TEST_F(SimFixture, DeviceStatusesFromTheUnitsFound) {
  SimTavi44Config u0 = Config("A"), u1 = Config("B");
  u0.unit_count = u1.unit_count = 2;
  u1.unit_index = 1;
  u1.unit_serial_number = "Q44S00000002";
  SimTavi44Unit* second = AddUnit(u1);
  ASSERT_EQ(Refresh(), 1);
  // A two-unit device with only unit 1 present reports 4. Its missing unit 0 reports 19, and the
  // device cannot be opened (7).
  EXPECT_EQ(DeviceStatus(0), 4);  // unit 0 missing
  int32_t status = -1;
  EXPECT_EQ(Tavi44_ServiceGetUnitStatus(driver_, 0, 0, &status), 0);
  EXPECT_EQ(status, 19);
  EXPECT_EQ(Tavi44_DeviceOpen(driver_, 0, 0, &device_), 7);
  EXPECT_EQ(device_, nullptr);
  AddUnit(u0);
  ASSERT_EQ(Refresh(), 1);
  EXPECT_EQ(DeviceStatus(0), 0);
  Destroy_SimTavi44(second);
  SimTavi44Config duplicate = Config("C");
  duplicate.unit_count = 2;
  AddUnit(duplicate);
  ASSERT_EQ(Refresh(), 1);
  // The duplicate keeps the default index 0, so two units claim it and the device reports 5.
  EXPECT_EQ(DeviceStatus(0), 5);  // two units claim index 0
  SimTavi44Config bad = Config("D");
  bad.device_serial_number = "OTHER";
  // Another device serial puts this unit in a device of its own.
  bad.input_fifo_size = 0;  // decodes as far as the index, then fails
  AddUnit(bad);
  SimTavi44Config blank = Config("E");
  blank.blank_eeprom = true;  // cannot be grouped: left out
  AddUnit(blank);
  ASSERT_EQ(Refresh(), 2);
  // The order of the two devices is not fixed, so the bad one is found by its status.
  int32_t bad_index = DeviceStatus(0) == 3 ? 0 : 1;
  EXPECT_EQ(DeviceStatus(bad_index), 3);
  EXPECT_EQ(Tavi44_ServiceGetUnitStatus(driver_, bad_index, 0, &status), 0);
  // The bad unit reports 15, and its device cannot be opened (7).
  EXPECT_EQ(status, 15);
  EXPECT_EQ(Tavi44_DeviceOpen(driver_, bad_index, 0, &device_), 7);
}

TEST_F(SimFixture, SignatureMismatchLeavesUnitStatus2) {
  SimTavi44Config config = Config("A");
  config.bad_signature = true;
  SimTavi44Unit* unit = AddUnit(config);
  Tavi44GlobalContext context;
  Tavi44Unit driver_unit(&context);
  EXPECT_EQ(driver_unit.Open(DeviceFile_SimTavi44(unit).c_str()), 0);
  // Open succeeds but leaves the unit at status 2, and the EEPROM is never read.
  EXPECT_EQ(driver_unit.GetStatus(), 2);
  EXPECT_TRUE(Transfers(unit, false, Tavi44Window_EEPROM).empty());
  Tavi44Unit again(&context);
  // A second open of the same device file gets 8.
  EXPECT_EQ(again.Open(DeviceFile_SimTavi44(unit).c_str()), 8);  // the file is locked
}

TEST_F(SimFixture, UnitsStartFromTheHighestIndex) {
  std::vector<SimTavi44Unit*> units;
  for (int i = 0; i < 3; ++i) {
    SimTavi44Config config = Config(std::string(1, char('A' + i)).c_str());
    config.unit_count = 3;
    config.unit_index = i;
    units.push_back(AddUnit(config));
  }
  ASSERT_EQ(Refresh(), 1);
  ASSERT_EQ(Tavi44_DeviceOpen(driver_, 0, 0, &device_), 0);
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(Tavi44_ContinuousInitialize(device_, i, 1, kAdc0, kZero, kZero, kZero, 4, 0, 0), 0);
  AttachDriver_SysClock();
  ASSERT_EQ(Tavi44_ContinuousArm(device_), 0);
  ASSERT_EQ(Tavi44_ContinuousStart(device_), 0);
  int64_t order[3];
  for (int i = 0; i < 3; ++i) {
    auto ops = Transfers(units[size_t(i)], true, Tavi44Window_CONTROL_STATUS);
    ASSERT_FALSE(ops.empty());
    EXPECT_EQ(ops.back().bytes[0], 1);
    order[i] = ops.back().sequence;
  }
  // Start writes 1 to each unit's control status in order from the highest index down: unit 2,
  // then 1, then 0.
  EXPECT_GT(order[1], order[2]);
  EXPECT_GT(order[0], order[1]);
  // A failed stop is reported, and every unit is stopped all the same.
  InjectFault_SimTavi44(units[1], SimTavi44Fault::WriteError, Tavi44Window_CONTROL_STATUS, 1);
  // The injected error on unit 1 makes Stop return 18, yet units 0 and 2 are still stopped.
  EXPECT_EQ(Tavi44_ContinuousStop(device_), 18);
  DetachDriver_SysClock();
  EXPECT_FALSE(IsRunning_SimTavi44(units[0]));
  EXPECT_FALSE(IsRunning_SimTavi44(units[2]));
}

TEST_F(SimFixture, LostSamplesAndFailedTransfersReachTheRegionStatus) {
  SimTavi44Unit* unit = OpenOne(Config("A"));
  int16_t samples[4096] = {};
  int16_t* data[] = {samples};
  struct Case {
    const char* name;
    const int32_t* in1;
    const int32_t* out1;
    double seconds;  // run without reading or feeding
    int32_t status;
  };
  // Four seconds of input without reading gives 15. Outputs that run out of their 4,096 written
  // frames within half a second give 16.
  const Case cases[] = {
      {"input overflow", kAdc0, kZero, 4.0, 15},
      {"output underflow, nothing pending", kZero, kDac0, 0.5, 16},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Tavi44_ContinuousInitialize(device_, 0, 1, c.in1, kZero, c.out1, kZero, 4, 0, 0), 0) << c.name;
    AttachDriver_SysClock();
    ASSERT_EQ(Tavi44_ContinuousArm(device_), 0);
    if (c.out1 == kDac0) {
      ASSERT_EQ(Tavi44_ContinuousOutputWrite(device_, 0, 4096, data), 0);
    }
    ASSERT_EQ(Tavi44_ContinuousStart(device_), 0);
    int32_t status = 0, clipping = 0, input = 0, output = 0;
    // Polls the unit status in 50 ms steps, as a reading loop would.
    for (int step = 0; step < int(c.seconds / 0.05); ++step) {
      Advance_SysClock(0.05);
      ASSERT_EQ(Tavi44_ContinuousGetUnitStatus(device_, 0, -1, &status, &clipping, &input, &output), 0);
    }
    EXPECT_EQ(status, c.status) << c.name;
    EXPECT_EQ(Tavi44_ContinuousStop(device_), 0);
    DetachDriver_SysClock();
  }
  // A failed FIFO read ends the poll, is returned and stays as the status.
  ASSERT_EQ(Tavi44_ContinuousInitialize(device_, 0, 1, kAdc0, kZero, kZero, kZero, 4, 0, 0), 0);
  AttachDriver_SysClock();
  ASSERT_EQ(Tavi44_ContinuousArm(device_), 0);
  ASSERT_EQ(Tavi44_ContinuousStart(device_), 0);
  Advance_SysClock(0.01);
  // Fails the next 1,000 FIFO reads.
  InjectFault_SimTavi44(unit, SimTavi44Fault::ReadError, Tavi44Window_FIFO, 1000);
  int32_t status = 0, clipping = 0, input = 0, output = 0;
  // The first failed read ends the poll with 18.
  EXPECT_EQ(Tavi44_ContinuousGetUnitStatus(device_, 0, -1, &status, &clipping, &input, &output), 18);
  EXPECT_EQ(Tavi44_ContinuousStop(device_), 0);
  DetachDriver_SysClock();
  // The unit buffer keeps 18 as its status after the run.
  EXPECT_EQ(device_->GetUnitBuffer(0)->GetStatus(), 18);
}

TEST_F(SimFixture, ClippingAndItsFailedRead) {
  SimTavi44Unit* unit = OpenOne(Config("A"));
  // Bits 0 and 2 set: read back as 5.
  SetClipping_SimTavi44(unit, 0x05);
  int32_t clipping = -1;
  EXPECT_EQ(Tavi44_UnitGetClipping(device_, 0, &clipping), 0);
  EXPECT_EQ(clipping, 5);
  InjectFault_SimTavi44(unit, SimTavi44Fault::ShortRead, Tavi44Window_CONTROL_STATUS, 1);
  // A short read of the control status gives 19 and clears the result to 0.
  EXPECT_EQ(Tavi44_UnitGetClipping(device_, 0, &clipping), 19);
  EXPECT_EQ(clipping, 0);
}

TEST_F(SimFixture, ClosingTheDriverEndsOpenHandlesFirst) {
  SimTavi44Unit* unit = OpenOne(Config("A"));
  ASSERT_EQ(Tavi44_ContinuousInitialize(device_, 0, 1, kAdc0, kZero, kZero, kZero, 4, 0, 0), 0);
  AttachDriver_SysClock();
  ASSERT_EQ(Tavi44_ContinuousArm(device_), 0);
  ASSERT_EQ(Tavi44_ContinuousStart(device_), 0);
  Advance_SysClock(0.2);
  Tavi44_DriverClose(driver_);
  driver_ = nullptr;
  DetachDriver_SysClock();
  // Closing the driver ends the running device, which then answers 29. The device handle still has
  // to be closed.
  EXPECT_FALSE(device_->IsActive());
  int32_t status = 0, clipping = 0, input = 0, output = 0;
  EXPECT_EQ(Tavi44_ContinuousGetUnitStatus(device_, 0, -1, &status, &clipping, &input, &output), 29);
  EXPECT_EQ(Tavi44_ContinuousStop(device_), 29);
  Tavi44_DeviceClose(device_);
  device_ = nullptr;
  // The unit file was closed: a new driver opens the unit again.
  ASSERT_EQ(Tavi44_DriverOpen(&driver_, 1), 0);
  ASSERT_EQ(Refresh(), 1);
  ASSERT_EQ(Tavi44_DeviceOpen(driver_, 0, 0, &device_), 0);
  (void)unit;
}

TEST_F(SimFixture, CommandLogOfASessionIsValidHtml) {
  SimTavi44Config config = Config("A");
  config.device_serial_number = "<D&1>";
  // The first byte is outside ASCII. The log must turn it into a numeric character reference.
  config.description = "\x8A" "rger \"x\"";
  AddUnit(config);
  std::string log = base_ + "/command log.html";
  ASSERT_EQ(Tavi44_ServiceLogOpen(driver_, log.c_str()), 0);
  ASSERT_EQ(Tavi44_ServiceLogEnable(driver_, -1), 0);
  ASSERT_EQ(Refresh(), 1);
  ASSERT_EQ(Tavi44_DeviceOpen(driver_, 0, 0, &device_), 0);
  ASSERT_EQ(Tavi44_ControlOutputWrite(device_, 0, 1, 2.5), 0);
  int16_t samples[64] = {};
  int16_t* data[] = {samples};
  ASSERT_EQ(Tavi44_Pulse(device_, 0, 1, kAdc0, kZero, kDac0, kZero, 4, 8, data, 8, data), 0);
  ASSERT_EQ(Tavi44_ContinuousInitialize(device_, 0, 1, kAdc0, kZero, kDac0, kZero, 4, 0, 0), 0);
  AttachDriver_SysClock();
  ASSERT_EQ(Tavi44_ContinuousArm(device_), 0);
  ASSERT_EQ(Tavi44_ContinuousOutputWrite(device_, 0, 64, data), 0);
  ASSERT_EQ(Tavi44_ContinuousStart(device_), 0);
  Advance_SysClock(0.001);
  int32_t status = 0, clipping = 0, input = 0, output = 0;
  ASSERT_EQ(Tavi44_ContinuousGetUnitStatus(device_, 0, -1, &status, &clipping, &input, &output), 0);
  ASSERT_EQ(Tavi44_ContinuousStop(device_), 0);
  DetachDriver_SysClock();
  ASSERT_EQ(Tavi44_ServiceLogClose(driver_), 0);
  std::string text = ReadFile(log);
  // Markup characters in the serial and description are escaped. "value 6144" is 0x1800, the word
  // for 2.5 V on channel 1.
  for (const char* expected : {"<p>Device &lt;D&amp;1&gt; unit 0 Signature read", "Device description &#228;rger &quot;x&quot;",
                               "Control write: value 6144", "Recording settings", "Data output transfer size 4096",
                               "Recording status", "Recording control", "Data transfer size", "EEPROM read"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
  // The text checks above run even when xmllint is missing; only the HTML validation is skipped.
  if (XmllintMissing()) GTEST_SKIP() << "xmllint is not installed";
  ExpectValidHtml(log);
}

}  // namespace

namespace {

// The journal keeps the newest 4,096 transfers in their order, each with its
// own bytes, however often its slots have been reused.
TEST_F(SimFixture, TheJournalKeepsTheNewestTransfersInOrder) {
  SimTavi44Unit* unit = OpenOne(Config("A"));
  ClearJournal_SimTavi44(unit);
  std::vector<int32_t> words;
  for (int32_t k = 0; k < 5000; ++k) {
    // The voltage cycles from −2 V upward in 1 mV steps, so the control words vary across the run.
    ASSERT_EQ(Tavi44_ControlOutputWrite(device_, 0, 1, -2.0 + 0.001 * (k % 3000)), 0);
    words.push_back(ControlWord_SimTavi44(unit, 1));
  }
  const std::vector<SimTavi44Transfer> journal = Journal_SimTavi44(unit);
  // 5,000 writes overflow the journal, which keeps 4,096 transfers. Their sequence numbers run
  // without gaps.
  ASSERT_EQ(journal.size(), 4096u);
  for (size_t i = 1; i < journal.size(); ++i)
    ASSERT_EQ(journal[i].sequence, journal[i - 1].sequence + 1) << i;
  std::vector<SimTavi44Transfer> writes = Transfers(unit, true, Tavi44Window_CONTROL_OUTPUT);
  ASSERT_GE(writes.size(), 1000u);
  for (size_t i = 0; i < writes.size(); ++i) {
    // Matches the newest kept writes with the newest words recorded.
    const int32_t word = words[words.size() - writes.size() + i];
    ASSERT_EQ(writes[i].bytes.size(), 4096u);
    EXPECT_EQ(writes[i].bytes[0] * 256 + writes[i].bytes[1], word) << i;
  }
  // After a clear, the journal holds only what follows.
  ClearJournal_SimTavi44(unit);
  ASSERT_EQ(Tavi44_ControlOutputWrite(device_, 0, 1, 1.0), 0);
  EXPECT_EQ(Transfers(unit, true, Tavi44Window_CONTROL_OUTPUT).size(), 1u);
}

// Blocks of the largest size kept, more of them than the room for their
// bytes holds at once: each block still journaled reads back as written.
TEST_F(SimFixture, TheJournalKeepsEveryBlockItStillHolds) {
  SimTavi44Config config = Config("A");
  config.sequence_counter_delay = 0;
  SimTavi44Unit* unit = OpenOne(config);
  constexpr int32_t kFrames = 2000;  // 512 + 8,000 bytes, of which 8,192 are kept
  constexpr int32_t kPulses = 4300;
  std::vector<int16_t> a(kFrames), b(kFrames);
  int16_t* two[] = {a.data(), b.data()};
  const int32_t out2[] = {2, 0};
  // Every other block ends in a zero word, so that blocks straddle the end
  // of the room for their bytes.
  auto sample = [](int32_t pulse, int32_t i, bool second) {
    // Frame 1919 is the last whole frame kept: (8,192 − 512) / 4 = 1920 frames. Its second word is
    // the final word of the kept bytes, zero on odd pulses.
    if (second && i == 1919 && pulse % 2 == 1) return int16_t(0);
    return int16_t(second ? -1 - pulse - 7 * i : 1 + pulse + 3 * i);
  };
  ClearJournal_SimTavi44(unit);
  for (int32_t k = 0; k < kPulses; ++k) {
    for (int32_t i = 0; i < kFrames; ++i) a[size_t(i)] = sample(k, i, false), b[size_t(i)] = sample(k, i, true);
    ASSERT_EQ(Tavi44_Pulse(device_, 0, 1, kZero, kZero, kDac0, out2, 4, kFrames, two, 0, nullptr), 0) << k;
  }
  const std::vector<SimTavi44Transfer> pulses = Transfers(unit, true, Tavi44Window_PULSE);
  ASSERT_GE(pulses.size(), 1000u);
  for (size_t n = 0; n < pulses.size(); ++n) {
    // Counting back from the last pulse, the n-th kept transfer belongs to pulse k.
    const int32_t k = kPulses - int32_t(pulses.size() - n);
    ASSERT_EQ(pulses[n].bytes.size(), 8192u) << n;
    // Checks the first, a middle and the last whole frame kept, for both outputs.
    for (int32_t i : {0, 1000, 1919}) {
      ASSERT_EQ(int16_t(Tavi44Utility_GetLE16(pulses[n].bytes.data() + 512 + 4 * i)), sample(k, i, false)) << n;
      ASSERT_EQ(int16_t(Tavi44Utility_GetLE16(pulses[n].bytes.data() + 512 + 4 * i + 2)), sample(k, i, true)) << n;
    }
  }
}

}  // namespace
