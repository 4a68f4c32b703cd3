#include "configdialogs/SerialDialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/tests/IOTestFolder.h"
#include "storage/tests/SetupFileRun.h"

namespace {

void (*const NoSerialBlock)() = Hook_ProcessSettings_SerialDialog;
void (*const NoSerialDefaults)() = Hook_DefaultState_SerialDialog;

struct SerialDialog : ::testing::Test {
  IOTestFolder tmp;
  std::string path;

  void SetUp() override {
    StartDeliveredProgram();
    InitModule_SerialDialog();
    path = tmp / "Quorix.set";
  }
  void TearDown() override {
    Hook_ProcessSettings_SerialDialog = NoSerialBlock;
    Hook_DefaultState_SerialDialog = NoSerialDefaults;
    Shutdown_Buffer();
  }
};

TEST_F(SerialDialog, TheConfigurationDefaultsIncludeTheSerialPort) {
  SerialParams_SerialDialog.PortNumber = 3;
  InitSettings_SetupProcs(false);
  const SerialParameters& p = SerialParams_SerialDialog;
  EXPECT_STREQ(p.Version, "2.12");
  EXPECT_STREQ(p.PortName, "");
  EXPECT_STREQ(p.StartupString, "");
  EXPECT_EQ(p.PortNumber, 0);
  EXPECT_EQ(std::vector<int>(p.PortSettings, p.PortSettings + 6),
            (std::vector<int>{8, 0, 0, 3, 1, 0}));
}

TEST_F(SerialDialog, BlockFollowsTheSerialString) {
  InitSettings_SetupProcs(false);
  SerialParameters& p = SerialParams_SerialDialog;
  Assign_Strings(p.PortName, "ttyUSB1");
  const std::string startup = "*RST\\r" + std::string(1000, 'x') + "\\033[0m\\l";
  Assign_Strings(p.StartupString, ConstStringRef(startup.c_str(), int32_t(startup.size())));
  p.PortSettings[0] = 11;
  p.PortSettings[5] = 1;
  ASSERT_TRUE(WriteSetFile(path));
  const std::string text = ReadFileText(path);
  EXPECT_EQ(KeysBetween(text, "SerialString", "DacTheo1"),
            (std::vector<std::string>{"SerialVersion", "SerialPortName", "SerialStartupString",
                                      "SerialPortSettings"}));
  EXPECT_NE(text.find("\nSerialPortSettings 11,0,0,3,1,1\n"), std::string::npos);
  EXPECT_NE(text.find("\nSerialVersion \"2.12\"\n"), std::string::npos);
  EXPECT_EQ(ChecksumCheck(path), "OK " + std::to_string(Settings_Setup.CRC));

  ASSERT_TRUE(ReadSetFile(path));  // the configuration's reset gives the defaults first
  EXPECT_STREQ(p.Version, "2.12");
  EXPECT_STREQ(p.PortName, "ttyUSB1");
  EXPECT_EQ(std::string(p.StartupString), startup);
  EXPECT_EQ(std::vector<int>(p.PortSettings, p.PortSettings + 6),
            (std::vector<int>{11, 0, 0, 3, 1, 1}));
}

}  // namespace
