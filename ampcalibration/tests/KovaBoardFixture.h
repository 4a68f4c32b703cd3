#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ampcalibration/TestBase.h"
#include "ampcalibration/TestIO.h"
#include "daq/ADMeasure.h"
#include "daq/Brio.h"
#include "daq/BrioBase.h"
#include "daq/VornBoards.h"
#include "daq/VornEEPROM.h"
#include "daq/tests/Tavi44Fixture.h"
#include "patchclamp/K5Base.h"
#include "patchclamp/K5EEPROM.h"
#include "patchclamp/K5Init.h"
#include "patchclamp/K5Panel.h"
#include "patchclamp/K5Scale.h"
#include "patchclamp/K5Set.h"
#include "patchclamp/K5Types.h"
#include "platform/sim/SimKova6.h"
#include "platform/ui/UiResponder.h"
#include "runtime/Buffer.h"

// The Zento 58's patch-clamp board as the calibration meets it: a Kova 6 USB
// board on a Tavi 4+4 unit of the simulated world, initialised as the board
// driver does it, with the hidden truths and the version letter the test
// chooses.
class KovaBoardFixture : public Tavi44Fixture {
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
    InitModule_TestBase();
    InitModule_TestIO();
  }
  void TearDown() override
  {
    Clear_SimKova6();
    Shutdown_Brio();
    Tavi44Fixture::TearDown();
  }
  static int32_t NoScaleFile(StringRef, uint8_t*&, int32_t&, bool) { return 3; }
  static int32_t NoCFastFile(StringRef, uint8_t*&, int32_t&, bool) { return 4; }

  // The board added and the engine started on it (the default scale of both
  // stimulus ranges in its EEPROM); its id in the world.
  int32_t OpenBoard(SimKova6Config config, char letter = 'Y')
  {
    if (unit_ == nullptr) unit_ = AddUnit(1);
    EXPECT_NE(unit_, nullptr);
    config.device = WorldDevice_SimTavi44(unit_);
    // The unit's fifth output (T) is the test DAC, its ninth input (M) the multiplexer.
    config.test_dac = 4;
    config.mux_adc = 8;
    config.eeprom_do_bit = 12;
    board_ = Add_SimKova6(config);
    EXPECT_GE(board_, 0);
    std::vector<uint8_t> image(65536, 0xFF);
    std::memcpy(image.data(), "EEPROM_Kova", 11);
    const std::string serial = std::string("246810") + letter;
    std::memcpy(image.data() + 16, serial.c_str(), serial.size() + 1);
    K5ScaleRecord scale;
    DefaultRecord_K5Scale(scale);
    std::strcpy(scale.CalibDate, "03-Mar-2026");
    ScaleToRecord_K5EEPROM(scale, image.data() + ScalePage_K5EEPROM(0, false) * 256);
    ScaleToRecord_K5EEPROM(scale, image.data() + ScalePage_K5EEPROM(0, true) * 256);
    K5CFastTable table = {};
    CFastToRecord_K5EEPROM(table, image.data() + CFastPage_K5EEPROM(0) * 256);
    SetEEPROMContents_SimWorld(EEPROM_SimKova6(board_), image);
    char message[256] = {};
    uint8_t first = 0, last = 0;
    const uint8_t result =
        DoInitializeAndCheckForLife_K5Init(message, first, last, 5, true, false, false, true, NoScaleFile, NoCFastFile);
    EXPECT_EQ(result, 0) << message << " / " << ErrorText_BrioBase;
    EXPECT_EQ(BoardVersion_K5Base, letter);
    SendToHardware_K5Set = true;
    TimedRangeSwitch_K5Base = false;
    return board_;
  }
  SimTavi44Unit* unit_ = nullptr;
  int32_t board_ = -1;
};
