/*
 * Exercises the tools that read, check, write and export the 512-byte device-information record in
 * a simulated unit's EEPROM, and that decide on and carry out firmware and record upgrades. Each
 * test first adds simulated units through the fixture and opens the adapter, and only then calls
 * the tools. The tools work on the shared DeviceInformation_Tavi44Tools buffer and report failures
 * through ErrorMessage_Tavi44Tools. Helpers copy the record straight out of the simulated EEPROM,
 * read and patch its little-endian 32-bit fields, and plant spoiled records through the driver's
 * service calls. This lets what the tools hold be compared byte for byte with what the unit holds.
 */
#include "daq/Tavi44Tools.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Common/Tavi44/Driver/Tavi44.h"
#include "Common/Tavi44/Driver/Tavi44Firmware.h"
#include "Tavi44Fixture.h"
#include "daq/Brio.h"
#include "storage/IOBase.h"
#include "storage/IOBytes.h"
#include "storage/TextFile.h"

// The device-information record in the simulated units' EEPROMs, its text
// file and the firmware update.

namespace {

// RecordOf and Store both take the record as the 512 bytes starting here.
constexpr int32_t kAddress = DeviceInformationAddress_Tavi44Tools;

// Copies the record straight from the simulator, not through the driver, so it shows what the unit
// really holds rather than what the tools believe they wrote.
std::vector<uint8_t> RecordOf(SimTavi44Unit* unit) {
  std::vector<uint8_t> eeprom = EEPROM_SimTavi44(unit);
  return {eeprom.begin() + kAddress, eeprom.begin() + kAddress + 512};
}

// Little-endian: bytes 01 02 03 04 at the offset give 0x04030201. There is no bounds check, so
// offset + 3 must lie inside the vector.
uint32_t Get32(const std::vector<uint8_t>& r, int32_t offset) {
  return uint32_t(r[size_t(offset)]) | uint32_t(r[size_t(offset) + 1]) << 8 | uint32_t(r[size_t(offset) + 2]) << 16 |
         uint32_t(r[size_t(offset) + 3]) << 24;
}

// Least significant byte first, so Get32 at the same offset returns the value just put.
void Put32(std::vector<uint8_t>& r, int32_t offset, uint32_t value) {
  for (int32_t i = 0; i < 4; ++i) r[size_t(offset + i)] = uint8_t(value >> (8 * i));
}

// A file name as the file layer takes it.
ConstStringRef Name(const std::string& text) { return ConstStringRef(text.c_str(), int32_t(text.size())); }

// Opened in binary so CR LF line ends reach the parsing below unchanged. A file that cannot be
// opened yields an empty string, which the callers treat as failure.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// Extends the shared fixture with a way to plant arbitrary records, so that validation can be
// tested on bytes the tools never wrote.
class Tavi44Tools : public Tavi44Fixture {
 protected:
  // Puts a record into unit 0's EEPROM through the driver's service calls.
  void Store(const std::vector<uint8_t>& record) {
    // The write is bracketed by unlocking and relocking. A failing ASSERT here returns from Store
    // only, so the calling test goes on with whatever the EEPROM then holds.
    ASSERT_EQ(Tavi44_ServiceUnlock(Driver_Tavi44Interface, 0, 0, 1), 0);
    ASSERT_EQ(Tavi44_ServiceWriteEEPROM(Driver_Tavi44Interface, 0, 0, kAddress, 512, record.data()), 0);
    ASSERT_EQ(Tavi44_ServiceUnlock(Driver_Tavi44Interface, 0, 0, 0), 0);
  }
};

TEST_F(Tavi44Tools, ReadsTheFactoryRecordAndHandsOnItsCalibration) {
  SimTavi44Unit* unit = AddUnit(12);
  ASSERT_EQ(Open_Tavi44Interface(0, 3), 0);
  // Zeroing the scales first proves that the read, and not Open, fills them from the record.
  for (double& scale : UnitDescr_Tavi44Interface[0].InputScale) scale = 0.0;
  ASSERT_TRUE(ReadDeviceInformation_Tavi44Tools(0)) << ErrorMessage_Tavi44Tools;
  EXPECT_EQ(0, std::memcmp(DeviceInformation_Tavi44Tools, RecordOf(unit).data(), 512));
  char serial[80] = {};
  GetUnitSerialNumber_Tavi44Tools(serial);
  EXPECT_STREQ(serial, "440012010800120");
  // Nine input scales, compared with the simulator's values for channels numbered from 1.
  for (int32_t i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(UnitDescr_Tavi44Interface[0].InputScale[i], InputScale_SimTavi44(i + 1));
  EXPECT_TRUE(UnitConnected_Tavi44Tools(0));
  EXPECT_FALSE(UnitConnected_Tavi44Tools(1));
  // With a single unit added, index 1 is not ready, and the message counts units from 1.
  EXPECT_STREQ(ErrorMessage_Tavi44Tools, "Unit 2 is not ready.");
}

TEST_F(Tavi44Tools, ValidationNamesTheFirstBadItem) {
  SimTavi44Unit* unit = AddUnit(1);
  ASSERT_EQ(Open_Tavi44Interface(0, 3), 0);
  const std::vector<uint8_t> good = RecordOf(unit);
  struct Case {
    const char* name;
    void (*spoil)(std::vector<uint8_t>&);
    const char* failure;  // nullptr: accepted
  } cases[] = {
      {"v03 with checksum 0", [](std::vector<uint8_t>& r) { Put32(r, 400, 0); }, nullptr},
      {"v03 with a wrong checksum", [](std::vector<uint8_t>& r) { Put32(r, 400, Get32(r, 400) + 1); }, "EEPROM_CRC"},
      {"v01 with a wrong checksum",
       [](std::vector<uint8_t>& r) {
         // Marks the record as v01. The arbitrary checksum set next must then not make the read
         // fail.
         r[398] = '1';
         Put32(r, 400, 12345);
       },
       nullptr},
      {"a serial character with a high byte", [](std::vector<uint8_t>& r) { r[5] = 1; }, "unit_serial_number_1"},
      {"a serial descriptor of odd length", [](std::vector<uint8_t>& r) { r[0] = 31; }, "unit_serial_number_1"},
      {"a letter in the serial", [](std::vector<uint8_t>& r) { r[2] = 'A'; }, "unit_serial_number_2"},
      {"a device serial of 14 digits", [](std::vector<uint8_t>& r) { r[32 + 14] = 0; }, "device_serial_number"},
      {"another description", [](std::vector<uint8_t>& r) { r[64] = 'W'; }, "description"},
      {"version v04", [](std::vector<uint8_t>& r) { r[398] = '4'; }, "EEPROM_version"},
  };
  // Each case starts from an unspoiled copy, so exactly one item is wrong and the message must
  // name that item.
  for (const Case& c : cases) {
    std::vector<uint8_t> record = good;
    c.spoil(record);
    Store(record);
    // Resets the buffer to a fresh record before every read, so a rejected read can be recognised
    // by the fresh serial still being there.
    InitDeviceInformation_Tavi44Tools(0, 1, "");
    bool read = ReadDeviceInformation_Tavi44Tools(0);
    if (c.failure == nullptr) {
      EXPECT_TRUE(read) << c.name << ": " << ErrorMessage_Tavi44Tools;
      // An older record takes the computed checksum; v03 keeps its own.
      if (record[398] == '1') {
        // The checksum held in memory must equal one computed over the same 512 bytes.
        EXPECT_EQ(Checksum_Tavi44Tools(DeviceInformation_Tavi44Tools),
                  Get32(std::vector<uint8_t>(DeviceInformation_Tavi44Tools, DeviceInformation_Tavi44Tools + 512), 400));
      }
    } else {
      EXPECT_FALSE(read) << c.name;
      // A failure message always takes the form "Compare failed (item).", naming the first bad
      // item.
      EXPECT_EQ(std::string(ErrorMessage_Tavi44Tools), std::string("Compare failed (") + c.failure + ").") << c.name;
      // The record in memory stays the fresh one.
      char serial[80] = {};
      GetUnitSerialNumber_Tavi44Tools(serial);
      EXPECT_STREQ(serial, "000000000000000") << c.name;
    }
  }
}

TEST_F(Tavi44Tools, FreshRecordWrittenAndReadBack) {
  SimTavi44Unit* unit = AddUnit(1);
  ASSERT_EQ(Open_Tavi44Interface(0, 3), 0);
  InitDeviceAndVornInformation_Tavi44Tools(0, 2, 3, 9, 4711, "12345678");
  char serial[80] = {};
  GetUnitSerialNumber_Tavi44Tools(serial);
  // Padded with '0', then revision 03, firmware 09, production 4711, first of two.
  EXPECT_STREQ(serial, "123456030947111");
  // The write must leave the EEPROM equal to the buffer, including the version, checksum and date
  // checked below.
  ASSERT_TRUE(WriteDeviceInformation_Tavi44Tools(0)) << ErrorMessage_Tavi44Tools;
  std::vector<uint8_t> stored = RecordOf(unit);
  EXPECT_EQ(0, std::memcmp(stored.data(), DeviceInformation_Tavi44Tools, 512));
  EXPECT_EQ(Get32(stored, 400), Checksum_Tavi44Tools(stored.data()));
  // Text fields are read as C strings, which relies on a terminating zero inside the record.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stored.data() + 396)), "v03");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stored.data() + 32)), "123456030947111");
  EXPECT_EQ(Get32(stored, 108), 262136u);
  // "dd-Mon-yyyy hh:mm:ss"
  std::string date(reinterpret_cast<const char*>(stored.data() + 404));
  // Only the shape of the date is checked, not its value.
  EXPECT_EQ(date.size(), 20u) << date;
  EXPECT_EQ(date[2], '-');
  EXPECT_EQ(date[6], '-');
  // Resetting and reading again proves that the record round-trips through the EEPROM.
  InitDeviceInformation_Tavi44Tools(0, 1, "");
  ASSERT_TRUE(ReadDeviceInformation_Tavi44Tools(0)) << ErrorMessage_Tavi44Tools;
  EXPECT_EQ(0, std::memcmp(stored.data(), DeviceInformation_Tavi44Tools, 512));
  // The written calibration is nominal: the adapter's record follows it.
  EXPECT_DOUBLE_EQ(UnitDescr_Tavi44Interface[0].OutputOffset[0], 0.0);
  EXPECT_DOUBLE_EQ(UnitDescr_Tavi44Interface[0].InputScale[8], 0.0003125);
}

TEST_F(Tavi44Tools, WriteFailingPartWayIsRetriedAndVerified) {
  SimTavi44Unit* unit = AddUnit(1);
  ASSERT_EQ(Open_Tavi44Interface(0, 3), 0);
  ASSERT_TRUE(ReadDeviceInformation_Tavi44Tools(0));
  // Two blocks dropped silently: the read-back shows it, the write is repeated.
  DeviceInformation_Tavi44Tools[130] ^= 0x01;
  // The last argument is the number of writes the simulator drops.
  InjectFault_SimTavi44(unit, SimTavi44Fault::DroppedWrite, 0x600000, 2);
  ASSERT_TRUE(WriteDeviceInformation_Tavi44Tools(0)) << ErrorMessage_Tavi44Tools;
  EXPECT_EQ(0, std::memcmp(RecordOf(unit).data(), DeviceInformation_Tavi44Tools, 512));
  // Dropped every time: six attempts, then the compare failure.
  DeviceInformation_Tavi44Tools[130] ^= 0x01;
  // A thousand drops outlast every retry.
  InjectFault_SimTavi44(unit, SimTavi44Fault::DroppedWrite, 0x600000, 1000);
  EXPECT_FALSE(WriteDeviceInformation_Tavi44Tools(0));
  EXPECT_STREQ(ErrorMessage_Tavi44Tools, "Compare failed (EEPROM_compare).");
}

TEST_F(Tavi44Tools, CalibrationFileOnceUnderItsSerialNumberWithAGoodChecksum) {
  AddUnit(12);
  ASSERT_EQ(Open_Tavi44Interface(0, 3), 0);
  ASSERT_TRUE(ReadDeviceInformation_Tavi44Tools(0));
  const std::string folder = base_ + "/";
  // Given a folder, the file is named after the unit serial, so the path is known beforehand.
  const std::string path = folder + "Tavi44Calib_440012010800120.txt";
  ASSERT_TRUE(SaveCalibInfoAsASCII_Tavi44Tools(Name(folder), false)) << ErrorMessage_Tavi44Tools;
  std::string text = ReadText(path);
  ASSERT_FALSE(text.empty());
  // Keys in the record's order, texts quoted, numbers plain, the CRC last.
  std::vector<std::string> keys;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // Strips a trailing CR, so keys are found whether lines end in LF or CR LF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) keys.push_back(line.substr(0, line.find(' ')));
  }
  // Fifteen record items, then 18 input lines (a scale and an offset for each of 9 inputs), 10
  // output lines for 5 outputs, and the CRC line at index 43.
  ASSERT_EQ(keys.size(), 15u + 18u + 10u + 1u);
  EXPECT_EQ(keys[0], "unit_serial_number");
  EXPECT_EQ(keys[14], "write_date");
  EXPECT_EQ(keys[15], "input_calibration_scale0");
  EXPECT_EQ(keys[16], "input_calibration_offset0");
  EXPECT_EQ(keys[33], "output_calibration_scale0");
  EXPECT_EQ(keys.back(), "CRC");
  EXPECT_NE(text.find("unit_serial_number \"440012010800120\""), std::string::npos) << text;
  EXPECT_NE(text.find("description \"VORN Tavi44\""), std::string::npos);
  EXPECT_NE(text.find("firmware 8"), std::string::npos);
  // The independent checker agrees with the checksum line.
  std::string script =
      (std::filesystem::path(QUORIX_TEST_DATA).parent_path().parent_path().parent_path() / "storage" / "tests" /
       "set_checksum.py")
          .string();
  // Runs the external checker. It must exit with status 0 and start its first output line with "OK
  // ".
  std::string command = "/usr/bin/python3 '" + script + "' '" + path + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char output[128] = {};
  // Only the first line of output is kept; it is also printed when either check fails.
  std::fgets(output, sizeof output, pipe);
  EXPECT_EQ(::pclose(pipe), 0) << output;
  EXPECT_EQ(std::string(output).rfind("OK ", 0), 0u) << output;
  // Read back through the settings-file reader: the same record, the
  // calibration to the digits the file keeps.
  {
    ByteFile file{};
    // Read with the settings-file reader, so the file must parse like any other settings file.
    ASSERT_TRUE(Open_IOBytes(Name(path), nullptr, ModeRead_IOBase, file));
    // Prepares the reader on the open file. The Process calls below then fill their variables from
    // it.
    InitVariables_TextFile(file, false);
    char serial[80] = {}, description[80] = {}, version[8] = {};
    int32_t firmware = 0, count = 0;
    double scale[9] = {}, offset[5] = {};
    ProcessString_TextFile("unit_serial_number", serial);
    ProcessString_TextFile("description", description);
    ProcessString_TextFile("EEPROM_version", version);
    ProcessInt32_TextFile("firmware", firmware);
    ProcessInt32_TextFile("unit_count", count);
    for (int32_t i = 0; i < 9; ++i) ProcessIndexedLongReal_TextFile("input_calibration_scale", scale[i], i);
    for (int32_t i = 0; i < 5; ++i) ProcessIndexedLongReal_TextFile("output_calibration_offset", offset[i], i);
    uint32_t stored = 0, computed = 0;
    // Returns both the CRC stored in the file and one computed over what was read, so a mismatch
    // shows both values.
    EXPECT_TRUE(ProcessCRC_TextFile(stored, computed));
    EXPECT_EQ(stored, computed);
    EXPECT_EQ(ErrorNumber_TextFile, 0) << ErrorDescr_TextFile;
    Close_IOBytes(file);
    EXPECT_STREQ(serial, "440012010800120");
    EXPECT_STREQ(description, "VORN Tavi44");
    EXPECT_STREQ(version, "v03");
    EXPECT_EQ(firmware, 8);
    EXPECT_EQ(count, 1);
    // Scales are compared relative to their size and offsets absolutely, because the file keeps
    // only a limited number of digits.
    for (int32_t i = 0; i < 9; ++i) EXPECT_NEAR(scale[i], InputScale_SimTavi44(i + 1), 1e-8 * InputScale_SimTavi44(i + 1));
    for (int32_t i = 0; i < 5; ++i) EXPECT_NEAR(offset[i], OutputOffset_SimTavi44(i + 1), 1e-9);
  }
  // Without overwrite an existing file stays as it is.
  { std::ofstream(path, std::ios::app) << "kept\n"; }
  // Without overwrite the save still reports success but leaves the file, marker line included, as
  // it was.
  ASSERT_TRUE(SaveCalibInfoAsASCII_Tavi44Tools(Name(folder), false));
  EXPECT_NE(ReadText(path).find("kept"), std::string::npos);
  ASSERT_TRUE(SaveCalibInfoAsASCII_Tavi44Tools(Name(folder), true));
  EXPECT_EQ(ReadText(path).find("kept"), std::string::npos);
  // A name of its own is taken as it is; a folder that is not there fails.
  EXPECT_TRUE(SaveCalibInfoAsASCII_Tavi44Tools(Name(folder + "mine.txt"), true));
  EXPECT_FALSE(ReadText(folder + "mine.txt").empty());
  // A folder that does not exist makes the save fail and leaves a non-empty message.
  EXPECT_FALSE(SaveCalibInfoAsASCII_Tavi44Tools(Name(folder + "none/mine.txt"), true));
  EXPECT_STRNE(ErrorMessage_Tavi44Tools, "");
}

// The firmware update with the driver's own image: its length, sum and
// version, whatever they are.
TEST_F(Tavi44Tools, OldFirmwareIsUploadedOnlyWhereNeeded) {
  // Image, length, sum and version come from the driver, so the test holds for whatever firmware
  // is built in.
  const uint8_t* image = nullptr;
  int32_t length = 0;
  uint32_t sum = 0;
  // Static, so the captureless lambdas passed to AddUnit can read it without capturing.
  static int32_t version = 0;
  Get_Tavi44Firmware(image, length, sum, version);
  ASSERT_GE(version, 1);
  // Unit 1 below the built-in version with a blank image area, unit 2 current.
  SimTavi44Unit* first = AddUnit(3, 0, 2, [](SimTavi44Config& c) { c.firmware = version - 1; });
  SimTavi44Unit* second = AddUnit(3, 1, 2, [](SimTavi44Config& c) { c.firmware = version; });
  std::vector<uint8_t> secondBefore = EEPROM_SimTavi44(second);
  ASSERT_EQ(Open_Tavi44Interface(0, 3), 0);
  // The old unit's image area erased, so that only the upload can fill it.
  std::vector<uint8_t> zeros(size_t((length + 63) / 64 * 64), 0);
  ASSERT_EQ(Tavi44_ServiceUnlock(Driver_Tavi44Interface, 0, 0, 1), 0);
  ASSERT_EQ(Tavi44_ServiceWriteEEPROM(Driver_Tavi44Interface, 0, 0, 0, int32_t(zeros.size()), zeros.data()), 0);
  ASSERT_EQ(Tavi44_ServiceUnlock(Driver_Tavi44Interface, 0, 0, 0), 0);
  // Each firmware test sets the board type before asking whether an update is needed.
  SetBoardType_Brio(3);
  ASSERT_TRUE(ReadDeviceInformation_Tavi44Tools(0));
  EXPECT_TRUE(FirmwareNeedsUpdating_Tavi44Tools());
  char message[128] = {};
  bool updated = false;
  // After an update the call returns false, sets updated and reports what was done in the message.
  // The driver is closed afterwards.
  EXPECT_FALSE(UpdateFirmware_Tavi44Tools(message, updated));
  EXPECT_TRUE(updated);
  EXPECT_STREQ(message, "Tavi4+4 Firmware has been updated.");
  EXPECT_FALSE(DriverIsOpen_Tavi44Interface());
  std::vector<uint8_t> eeprom = EEPROM_SimTavi44(first);
  // The uploaded image must sit at address 0, byte for byte.
  EXPECT_EQ(0, std::memcmp(eeprom.data(), image, size_t(length)));
  std::vector<uint8_t> record = RecordOf(first);
  // The record now names the built-in version at 388 and carries a checksum recomputed over the
  // new bytes.
  EXPECT_EQ(int32_t(Get32(record, 388)), version);
  EXPECT_EQ(Get32(record, 400), Checksum_Tavi44Tools(record.data()));
  // Serial digits 8 and 9 show the new version.
  char digits[12];
  // Two digits of the version modulo 100: 7 gives "07" and 123 gives "23".
  std::snprintf(digits, sizeof digits, "%02d", version % 100);
  // Serial characters take two bytes each after a two-byte header, so digit d sits at 2 + 2d.
  EXPECT_EQ(record[2 + 2 * 8], uint8_t(digits[0]));
  EXPECT_EQ(record[2 + 2 * 9], uint8_t(digits[1]));
  // The current unit's EEPROM must be untouched.
  EXPECT_EQ(EEPROM_SimTavi44(second), secondBefore);
}

TEST_F(Tavi44Tools, CurrentFirmwareNeedsNothing) {
  AddUnit(1);
  ASSERT_EQ(Open_Tavi44Interface(0, 3), 0);
  SetBoardType_Brio(3);
  EXPECT_FALSE(FirmwareNeedsUpdating_Tavi44Tools());
  char message[128] = {};
  bool updated = true;
  // With nothing to do the call returns true, clears updated, leaves the message empty and keeps
  // the device open.
  EXPECT_TRUE(UpdateFirmware_Tavi44Tools(message, updated));
  EXPECT_FALSE(updated);
  EXPECT_STREQ(message, "");
  EXPECT_TRUE(DeviceIsOpen_Tavi44Interface());
}

TEST_F(Tavi44Tools, OldRecordGetsTheLargeFifoSizes) {
  static int32_t version = 0;
  const uint8_t* image = nullptr;
  int32_t length = 0;
  uint32_t sum = 0;
  Get_Tavi44Firmware(image, length, sum, version);
  // A v01 record on current firmware, so only the record needs upgrading.
  SimTavi44Unit* unit = AddUnit(1, 0, 1, [](SimTavi44Config& c) {
    c.eeprom_version = "v01";
    c.firmware = version;
  });
  ASSERT_EQ(Open_Tavi44Interface(0, 3), 0);
  SetBoardType_Brio(3);
  ASSERT_TRUE(ReadDeviceInformation_Tavi44Tools(0));
  char message[128] = {};
  bool updated = false;
  // A record-only upgrade reports like a firmware one: false, with updated set.
  EXPECT_FALSE(UpdateFirmware_Tavi44Tools(message, updated));
  EXPECT_TRUE(updated);
  EXPECT_STREQ(message, "Tavi4+4 EEPROM has been updated.");
  std::vector<uint8_t> record = RecordOf(unit);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data() + 396)), "v03");
  // Both FIFO size fields, at 108 and 112, get the same large value.
  EXPECT_EQ(Get32(record, 108), 262136u);
  EXPECT_EQ(Get32(record, 112), 262136u);
}

TEST_F(Tavi44Tools, MarkerSwitchesTheAutomaticUpdateOff) {
  static int32_t version = 0;
  const uint8_t* image = nullptr;
  int32_t length = 0;
  uint32_t sum = 0;
  Get_Tavi44Firmware(image, length, sum, version);
  // The marker is set before the unit is added and opened. With it, even outdated firmware reports
  // that no update is needed.
  Marker("Tavi44AutoFirmware.Off", "");
  AddUnit(1, 0, 1, [](SimTavi44Config& c) { c.firmware = version - 1; });
  ASSERT_EQ(Open_Tavi44Interface(0, 3), 0);
  SetBoardType_Brio(3);
  EXPECT_FALSE(FirmwareNeedsUpdating_Tavi44Tools());
}

}  // namespace
