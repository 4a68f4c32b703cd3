/*
 * Tests initialisation across two racks on a simulated Tavi 4+4, where each unit may carry a Kova
 * 6 USB board whose EEPROM holds a version string. The fixture initialises the DAQ and engine
 * modules and runs the check as kind 5 with both file loaders failing. Tests cover keeping an
 * answering second rack, giving up a silent one while still reading its identity from the unit
 * serial, not probing when not allowed, the rack letter taken from the unit serial, and the Tavi
 * 900 rack-string checks read through a marker file.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "daq/ADMeasure.h"
#include "daq/Brio.h"
#include "daq/BrioBase.h"
#include "daq/VornBoards.h"
#include "daq/VornEEPROM.h"
#include "daq/tests/Tavi44Fixture.h"
#include "patchclamp/K5AD.h"
#include "patchclamp/K5Base.h"
#include "patchclamp/K5EEPROM.h"
#include "patchclamp/K5Error.h"
#include "patchclamp/K5Init.h"
#include "patchclamp/K5Types.h"
#include "platform/sim/SimKova6.h"
#include "platform/ui/UiResponder.h"
#include "runtime/Buffer.h"

namespace {

int32_t NoFile(StringRef, uint8_t*&, int32_t&, bool) { return 3; }

// Two racks on a Tavi 4+4: unit 1 and unit 2 of one device, each of which
// may carry a Kova 6 USB board.
class K5RackTest : public Tavi44Fixture {
 protected:
  void SetUp() override
  {
    Tavi44Fixture::SetUp();
    Reset_UiResponder();
    InitModule_Buffer();
    InitModule_BrioBase();
    InitModule_VornBoards();
    InitModule_Brio();
    InitModule_VornEEPROM();
    InitModule_ADMeasure();
    Clear_SimKova6();
    InitAllModules_K5Init();
  }
  void TearDown() override
  {
    // A global that the Tavi 900 test turns on, so it is reset for later tests.
    DoProtocol_VornBoards = false;
    Clear_SimKova6();
    Shutdown_Brio();
    Tavi44Fixture::TearDown();
  }
  // A Kova 6 USB board on the unit whose EEPROM carries the version string.
  void AddBoard(SimTavi44Unit* unit, const char* version, bool secondUnit)
  {
    SimKova6Config config;
    config.device = WorldDevice_SimTavi44(unit);
    // The second unit's amplifier port words are the world's ports 12 and 20.
    if (secondUnit) config.port = 12, config.eeprom_in_port = 20;
    // The board's test DAC, multiplexer ADC and EEPROM data bit on this interface, as the
    // simulation is told.
    config.test_dac = 4;
    config.mux_adc = 8;
    config.eeprom_do_bit = 12;
    const int32_t board = Add_SimKova6(config);
    ASSERT_GE(board, 0);
    std::vector<uint8_t> image(65536, 0xFF);
    std::memcpy(image.data(), "EEPROM_Kova", 11);
    // The version is copied with its terminator at offset 16; the rest stays erased.
    std::memcpy(image.data() + 16, version, std::strlen(version) + 1);
    SetEEPROMContents_SimWorld(EEPROM_SimKova6(board), image);
  }
  uint8_t Initialize(StringRef message, uint8_t& first)
  {
    uint8_t last = 0;
    // The flag after false allows a second rack to be probed; the not-allowed test passes false
    // there.
    return DoInitializeAndCheckForLife_K5Init(message, first, last, 5, false, true, false, false, NoFile, NoFile);
  }
};

void SecondSerial(SimTavi44Config& config) { config.unit_serial_number = "440002730000020"; }

// Global so that UseGivenSerial, a plain function passed as a callback, can read it.
std::string GivenSerial;
void UseGivenSerial(SimTavi44Config& config) { config.unit_serial_number = GivenSerial; }

TEST_F(K5RackTest, AnAnsweringSecondRackIsKept)
{
  SimTavi44Unit* unit1 = AddUnit(1, 0, 2);
  SimTavi44Unit* unit2 = AddUnit(1, 1, 2);
  ASSERT_NE(unit1, nullptr);
  ASSERT_NE(unit2, nullptr);
  AddBoard(unit1, "111111T", false);
  AddBoard(unit2, "222222T", true);
  char message[256] = {};
  uint8_t first = 0;
  EXPECT_EQ(Initialize(message, first), 0) << message << " / " << ErrorText_BrioBase;
  EXPECT_STREQ(message, "Kova5 initialized.");
  EXPECT_EQ(FirstRackBoards_K5Base, 1);
  EXPECT_EQ(SecondRackBoards_K5Base, 1);
  EXPECT_EQ(K5Boards_K5Base, 2);
  EXPECT_STREQ(SerialNumber1_K5Base, "111111");
  EXPECT_STREQ(SerialNumber2_K5Base, "222222");
  // With both racks answering, the first board stays active.
  EXPECT_EQ(State_K5Types.ActiveBoard, 0);
}

TEST_F(K5RackTest, ASilentSecondRackIsGivenUpWithItsIdentityRead)
{
  SimTavi44Unit* unit1 = AddUnit(1, 0, 2);
  SimTavi44Unit* unit2 = AddUnit(1, 1, 2, SecondSerial);
  ASSERT_NE(unit1, nullptr);
  ASSERT_NE(unit2, nullptr);
  AddBoard(unit1, "111111T", false);
  char message[256] = {};
  uint8_t first = 0;
  EXPECT_EQ(Initialize(message, first), 0) << message << " / " << ErrorText_BrioBase;
  EXPECT_EQ(first, 0);
  EXPECT_STREQ(message, "Kova5 initialized.");
  EXPECT_EQ(SecondRackBoards_K5Base, 0);
  // The second unit has a serial but no board, so it is dropped and not remapped.
  EXPECT_EQ(K5Boards_K5Base, 1);
  EXPECT_FALSE(RemapRack2_K5Base);
  EXPECT_EQ(State_K5Types.ActiveBoard, 0);
  // 8th digit 3: the letter 'A' + 3 takes the 7th place.
  EXPECT_STREQ(ExtEEPROMVersion2_K5Base, "440002D");
}

TEST_F(K5RackTest, ASecondRackIsNotProbedWhenNotAllowed)
{
  SimTavi44Unit* unit1 = AddUnit(1, 0, 2);
  ASSERT_NE(AddUnit(1, 1, 2), nullptr);
  AddBoard(unit1, "111111T", false);
  char message[256] = {};
  uint8_t first = 0, last = 0;
  EXPECT_EQ(DoInitializeAndCheckForLife_K5Init(message, first, last, 5, false, false, false, false, NoFile, NoFile),
            0);
  EXPECT_EQ(K5Boards_K5Base, 1);
  EXPECT_STREQ(ExtEEPROMVersion2_K5Base, "");
}

TEST_F(K5RackTest, TheTavi44UnitSerialGivesTheRackLetter)
{
  struct Case {
    const char* serial;
    int32_t unit;
    const char* expected;
  } cases[] = {
      {"440001010800010", 1, "440001B"},
      {"440002730000020", 2, "440002D"},
      {"123456789012345", 1, "123456I"},
  };
  // The first six characters are kept and the 8th digit d gives 'A' + d. For example,
  // "123456789012345" has 8th digit 8, which gives "123456I".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.serial);
    // Units are rebuilt each round so the new pair carries the given serial; the interface is shut
    // down after each read.
    DestroyAll_SimTavi44();
    GivenSerial = c.serial;
    SimTavi44Unit* unit1 = AddUnit(1, 0, 2, c.unit == 1 ? UseGivenSerial : nullptr);
    SimTavi44Unit* unit2 = AddUnit(1, 1, 2, c.unit == 2 ? UseGivenSerial : nullptr);
    ASSERT_NE(unit1, nullptr);
    ASSERT_NE(unit2, nullptr);
    ASSERT_TRUE(InitInterface_K5AD(5, Tavi44_Brio, false)) << ErrorText_BrioBase;
    char text[16] = {};
    EXPECT_TRUE(ReadExtEEPROM_K5Init(text, c.unit == 2, true));
    EXPECT_STREQ(text, c.expected);
    Shutdown_Brio();
  }
}

// On a Tavi 900 with the protocol on, the marker file's line stands in for
// the rack's extension EEPROM.
TEST_F(K5RackTest, TheTavi900RackStringIsChecked)
{
  struct Case {
    const char* line;
    bool ok;
    uint8_t error;
    const char* text;
  } cases[] = {
      {"900123A", true, 0, ""},
      {"", false, 0, "Tavi 900 error: error reading version. "},
      {"900123", false, 7, "Tavi 900 error: version string faulty (1). "},
      {"900123AB", false, 7, "Tavi 900 error: version string faulty (1). "},
      {"910123A", false, 8, "Tavi 900 error: version string faulty (2). "},
      {"900123B", false, 14, "Tavi 900 error: unknown version. "},
  };
  SetKovaType_K5AD(3, 2);
  ASSERT_EQ(ADBoard_K5Base, Tavi900_Brio);
  DoProtocol_VornBoards = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Marker("Tavi900Version.On", std::string(c.line) + "\n");
    Error_K5Error = 0;
    Clear_Strings(ErrorText_BrioBase);
    char text[16] = "old";
    EXPECT_EQ(ReadExtEEPROM_K5Init(text, true, true), c.ok);
    EXPECT_EQ(Error_K5Error, c.error);
    EXPECT_STREQ(ErrorText_BrioBase, c.text);
    EXPECT_STREQ(text, c.ok ? c.line : "");
  }
  std::filesystem::remove(base_ + "/Tavi900Version.On");
  // Without the marker file and with reporting off, the read fails and leaves the last case's
  // error text in place.
  EXPECT_FALSE(ReadExtEEPROM_K5Init(ExtEEPROMVersion2_K5Base, true, false));
  EXPECT_STREQ(ErrorText_BrioBase, "Tavi 900 error: unknown version. ") << "not reported when not asked";
}

}  // namespace
