/*
 * Tests the amplifier's block in the setup file, covering PotState_PotBase written by WriteSetFile
 * and read back by ReadSetFile. It also checks the defaults kept when a file lacks the block and
 * the model and interface names. SetUp starts the program and installs the amplifier module. Tests
 * call InitModules_Amplifier again to return to defaults. TearDown puts the settings hook back to
 * the value it had before any SetUp.
 */
#include "amplifier/Amplifier.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "potentiostat/Z7Init.h"
#include "storage/tests/IOTestFolder.h"
#include "storage/tests/SetupFileRun.h"
#include "platform/sys/tests/Restore.h"

namespace {

// Taken during static initialisation, before any SetUp runs InitModules_Amplifier. Installing it
// again leaves the amplifier block out of the written file.
const ProcessSettingsProc_SetupFile NoAmplifierBlock = Hook_ProcessSettings_Amplifier;

// The 27 keys in the order the block writes them; a file without the block makes the reader count
// exactly these as new parameters.
const std::vector<std::string> PotKeys = {
    "Pot_Version",           "Pot_UpdateDelay",          "Pot_AutoRangeMin",
    "Pot_AutoRangeMax",      "Pot_AutoRangeRMS",         "Pot_CellActivateDelay",
    "Pot_OffsetTimeout",     "Pot_ElectrodeMode",        "Pot_ElectrodeArea",
    "Pot_ElectrodeArea2",    "Pot_pH",                   "Pot_Ezero",
    "Pot_RelativeMode",      "Pot_EzeroMode",            "Pot_RefElectrode",
    "Pot_UserRefElectrodePot", "Pot_UserRefElectrodeName", "Pot_ECorrection",
    "Pot_ECorrectionFromData", "Pot_AddEzeroToComment",  "Pot_AutoRange",
    "Pot_AutoFilterZento58", "Pot_StimRange",            "Pot_ScaleFromDisk",
    "Pot_DeviceNumber",      "Pot_SerialNumber",         "Pot_SerialPortName"};

struct Amplifier : ::testing::Test {
  IOTestFolder tmp;
  std::string path;

  void SetUp() override {
    StartDeliveredProgram();
    InitModules_Amplifier();
    path = tmp / "Quorix.set";
  }
  void TearDown() override {
    Hook_ProcessSettings_Amplifier = NoAmplifierBlock;
    Shutdown_Buffer();
  }
};

void SetOtherSettings(PotSettings& p) {
  p.UpdateDelay = 0.5;
  p.AutoRangeMin = 0.125;
  p.AutoRangeMax = 0.875;
  p.AutoRangeRMS = 0.25;
  p.CellActivateDelay = 3.0;
  p.OffsetTimeout = 7.5;
  p.ElectrodeArea = 0.0625;
  p.ElectrodeArea2 = 2.0;
  p.PH = 4.5;
  p.EZero = -0.25;
  p.UserRefElectrodePot = 0.197;
  Assign_Strings(p.UserRefElectrodeName, "Ag/AgCl (3 M KCl)");
  p.RelativeMode = false;
  p.EZeroMode = 2;
  p.RefElectrode = 'S';
  p.ECorrection = 2;
  p.ECorrectionFromData = false;
  p.AddEzeroToComment = true;
  p.AutoRange = true;
  p.AutoFilterZento58 = true;
  p.ElectrodeMode = 1;
  Assign_Strings(p.SerialNumber, "123-456");
  Assign_Strings(p.DeviceNumber, "D4711");
  Assign_Strings(p.SerialPortName, "/dev/ttyUSB0");
}

TEST_F(Amplifier, SettingsBlockReadsBackInItsPlace) {
  SetOtherSettings(PotState_PotBase);
  // ScaleFromDisk_Z7Init and Settings_Setup.Pot_StimRange live outside PotState_PotBase but travel
  // with the block, as the last two checks show.
  Restore scaleFromDisk(ScaleFromDisk_Z7Init, true);
  Settings_Setup.Pot_StimRange = true;
  const PotSettings written = PotState_PotBase;
  ASSERT_TRUE(WriteSetFile(path));
  const std::string text = ReadFileText(path);
  // Checks both which keys lie between the neighbouring blocks and their order, then that the
  // stored checksum matches the CRC of the write.
  EXPECT_EQ(KeysBetween(text, "ShowPgfLeaks", "GLPParams1"), PotKeys);
  EXPECT_EQ(ChecksumCheck(path), "OK " + std::to_string(Settings_Setup.CRC));

  InitSettings_SetupProcs(false);  // the amplifier's defaults come with the configuration's
  // Resetting and then changing ScaleFromDisk and SerialNumber makes every check below depend on
  // the read, not on values left in memory.
  ScaleFromDisk_Z7Init = false;
  ASSERT_STREQ(PotState_PotBase.UserRefElectrodeName, "");
  Assign_Strings(PotState_PotBase.SerialNumber, "other");
  ASSERT_TRUE(ReadSetFile(path));
  const PotSettings& read = PotState_PotBase;
  // Version is not set by SetOtherSettings; both tests see the same default.
  EXPECT_STREQ(read.Version, "v2x74");
  EXPECT_EQ(read.UpdateDelay, written.UpdateDelay);
  EXPECT_EQ(read.AutoRangeMin, written.AutoRangeMin);
  EXPECT_EQ(read.AutoRangeMax, written.AutoRangeMax);
  EXPECT_EQ(read.AutoRangeRMS, written.AutoRangeRMS);
  EXPECT_EQ(read.CellActivateDelay, written.CellActivateDelay);
  EXPECT_EQ(read.OffsetTimeout, written.OffsetTimeout);
  EXPECT_EQ(read.ElectrodeArea, written.ElectrodeArea);
  EXPECT_EQ(read.ElectrodeArea2, written.ElectrodeArea2);
  EXPECT_EQ(read.PH, written.PH);
  EXPECT_EQ(read.EZero, written.EZero);
  EXPECT_EQ(read.UserRefElectrodePot, written.UserRefElectrodePot);
  EXPECT_STREQ(read.UserRefElectrodeName, written.UserRefElectrodeName);
  EXPECT_EQ(read.RelativeMode, written.RelativeMode);
  EXPECT_EQ(read.EZeroMode, written.EZeroMode);
  EXPECT_EQ(read.RefElectrode, written.RefElectrode);
  EXPECT_EQ(read.ECorrection, written.ECorrection);
  EXPECT_EQ(read.ECorrectionFromData, written.ECorrectionFromData);
  EXPECT_EQ(read.AddEzeroToComment, written.AddEzeroToComment);
  EXPECT_EQ(read.AutoRange, written.AutoRange);
  EXPECT_EQ(read.AutoFilterZento58, written.AutoFilterZento58);
  EXPECT_EQ(read.ElectrodeMode, written.ElectrodeMode);
  EXPECT_STREQ(read.SerialNumber, written.SerialNumber);
  EXPECT_STREQ(read.DeviceNumber, written.DeviceNumber);
  EXPECT_STREQ(read.SerialPortName, written.SerialPortName);
  EXPECT_TRUE(ScaleFromDisk_Z7Init);
  EXPECT_TRUE(Settings_Setup.Pot_StimRange);
}

TEST_F(Amplifier, AFileWithoutTheBlockKeepsTheDefaults) {
  Hook_ProcessSettings_Amplifier = NoAmplifierBlock;
  ASSERT_TRUE(WriteSetFile(path));
  // Reinitialising after the write restores the defaults, so the read can only keep or overwrite
  // them.
  InitModules_Amplifier();
  Assign_Strings(PotState_PotBase.SerialNumber, "kept");
  ASSERT_TRUE(ReadSetFile(path));
  EXPECT_STREQ(PotState_PotBase.Version, "v2x74");
  EXPECT_EQ(PotState_PotBase.UpdateDelay, 0.25);
  EXPECT_EQ(PotState_PotBase.PH, 7.0);
  EXPECT_TRUE(PotState_PotBase.RelativeMode);
  EXPECT_TRUE(PotState_PotBase.ECorrectionFromData);
  EXPECT_STREQ(PotState_PotBase.SerialNumber, "kept");  // the defaults never touch it
  // All 27 keys of PotKeys are absent from the file, so all 27 count as new.
  EXPECT_EQ(NotebookLines().back(),
            "Configuration file successfully loaded, 27 new parameter(s) added.");
}

TEST_F(Amplifier, ModelAndInterfaceNames) {
  // Indexed by type; types 0, 2 and 9 to 11 give Undefined.
  const char* const models[] = {"Undefined",     "Zento51_USB", "Undefined", "Zento70_USB",
                                "Zento70",       "Zento80_Remote", "Zento80_Local", "Zento25",
                                "Zento24",       "Undefined",   "Undefined", "Undefined"};
  for (int32_t type = 0; type < 12; ++type) {
    // The x start proves the call wrote the buffer rather than leaving it.
    char name[32] = "x";
    ToAmplifierName_Amplifier(type, 'A', name);
    EXPECT_STREQ(name, models[type]) << type;
  }
  // Boards 4 and 5 share one name.
  const char* const boards[] = {"Brio-2", "Brio-3", "Tavi 900", "Tavi 4+4", "No AD-Board",
                                "No AD-Board"};
  for (int32_t board = 0; board < 6; ++board) {
    char name[32] = "x";
    ToInterfaceName_Amplifier(board, name);
    EXPECT_STREQ(name, boards[board]) << board;
  }
}

}  // namespace
