/*
 * Initialises a patch-clamp board on a simulated acquisition unit as a driver would, with
 * calibration taken only from an EEPROM image because both file loaders fail. SetUp starts the
 * unit fixture, then the buffer, bus, board and measuring modules in a fixed order, and the
 * patch-clamp modules last. TearDown removes the simulated boards before shutting the bus layer
 * down. The test builds the EEPROM image, runs the initialisation and checks the message, board
 * letter, serial number and calibration date left in global state.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "daq/ADMeasure.h"
#include "daq/Brio.h"
#include "daq/BrioBase.h"
#include "daq/VornBoards.h"
#include "daq/VornEEPROM.h"
#include "daq/tests/Tavi44Fixture.h"
#include "patchclamp/K5AD.h"
#include "patchclamp/K5Base.h"
#include "patchclamp/K5Panel.h"
#include "patchclamp/K5Set.h"
#include "patchclamp/K5EEPROM.h"
#include "patchclamp/K5Init.h"
#include "patchclamp/K5Scale.h"
#include "patchclamp/K5Types.h"
#include "platform/sim/SimKova6.h"
#include "platform/ui/UiResponder.h"
#include "runtime/Buffer.h"

namespace {

// File loaders that read nothing and return 3 and 4, so initialisation cannot take calibration
// from a scale or CFast file.
int32_t NoScaleFile(StringRef, uint8_t*&, int32_t&, bool) { return 3; }
int32_t NoCFastFile(StringRef, uint8_t*&, int32_t&, bool) { return 4; }

// The Zento 58's patch-clamp board: a Kova 6 USB board ('T') on a Tavi 4+4,
// initialised as the board driver does it (kind 5, the active board only,
// calibration from the amplifier EEPROM).
class K5Tavi44Test : public Tavi44Fixture {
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
    Clear_SimKova6();
    Shutdown_Brio();
    Tavi44Fixture::TearDown();
  }
};

TEST_F(K5Tavi44Test, TheZento58BoardAnswers)
{
  SimTavi44Unit* unit = AddUnit(1);
  ASSERT_NE(unit, nullptr);
  SimKova6Config config;
  config.device = WorldDevice_SimTavi44(unit);
  // The unit's fifth output (T) is the test DAC, its ninth input (M) the multiplexer.
  config.test_dac = 4;
  config.mux_adc = 8;
  config.eeprom_do_bit = 12;
  const int32_t board = Add_SimKova6(config);
  ASSERT_GE(board, 0);
  // The image is 65536 bytes of 0xFF; header text sits at offset 0, serial and letter at 16, the
  // scale record at 4 * 256 = 1024 and the CFast table at 20 * 256 = 5120.
  std::vector<uint8_t> image(65536, 0xFF);
  std::memcpy(image.data(), "EEPROM_Kova", 11);
  // Nine bytes copy "246810T" and two NULs; the test expects them split into serial "246810" and
  // board letter 'T'.
  std::memcpy(image.data() + 16, "246810T\0\0", 9);
  K5ScaleRecord scale;
  DefaultRecord_K5Scale(scale);
  std::strcpy(scale.CalibDate, "03-Mar-2026");
  ScaleToRecord_K5EEPROM(scale, image.data() + 4 * 256);
  K5CFastTable table = {};
  CFastToRecord_K5EEPROM(table, image.data() + 20 * 256);
  SetEEPROMContents_SimWorld(EEPROM_SimKova6(board), image);
  char message[256] = {};
  uint8_t first = 0, last = 0;
  const uint8_t result =
      DoInitializeAndCheckForLife_K5Init(message, first, last, 5, true, false, false, true, NoScaleFile, NoCFastFile);
  // On failure the message and the bus layer's error text are both printed.
  EXPECT_EQ(result, 0) << message << " / " << ErrorText_BrioBase;
  EXPECT_STREQ(message, "Kova5 initialized.");
  EXPECT_EQ(BoardVersion_K5Base, 'T');
  EXPECT_STREQ(SerialNumber_K5Base, "246810");
  // The date written into the scale record at offset 1024 must come back in the state record.
  EXPECT_STREQ(State_K5Types.CalibDate, "03-Mar-2026");
}

}  // namespace
