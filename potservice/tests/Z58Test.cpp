#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "patchclamp/K5Base.h"
#include "patchclamp/K5EEPROM.h"
#include "patchclamp/K5Init.h"
#include "patchclamp/K5Scale.h"
#include "patchclamp/K5Types.h"
#include "platform/sim/SimKova6.h"
#include "platform/sim/SimZento5x.h"
#include "potentiostat/Pot58.h"
#include "potentiostat/Z5Init.h"
#include "potentiostat/Z5Panel.h"
#include "potentiostat/Z5Scale.h"
#include "potentiostat/Z5Set.h"
#include "potentiostat/Z5Set_58.h"
#include "potentiostat/tests/PotFixture.h"
#include "potservice/Z5Measure.h"

namespace {

// A Zento 58: a Zento 51 board as board 1 and a Kova 6 board on latch bit 1
// of the same bus, its channels those of the second amplifier.
class Z58Test : public PotFixture {
 protected:
  void SetUp() override {
    PotFixture::SetUp();
    Clear_SimKova6();
    InitModule_Z5Measure();
    InitAllModules_Z5Panel();
    device_ = AddBoard(SimBoardKind::Brio3);
    SimZento5xConfig zento;
    zento.device = device_;
    zento.letter = 'C';
    zento.serial = "580001";
    zento.errors[0] = TypicalErrors_SimZento5x(0);
    zento.errors[0].mux_gain = diskMuxGain_;
    ASSERT_GE(Add_SimZento5x(zento), 0);
    SimKova6Config kova;
    kova.device = device_;
    kova.board = 1;
    kova.stim_dac = 2;
    kova.imon_adc = 4;
    kova.mux_adc = 7;
    kova_ = Add_SimKova6(kova);
    ASSERT_GE(kova_, 0);
    std::vector<uint8_t> image(65536, 0xFF);
    std::memcpy(image.data(), "EEPROM_Kova", 11);
    std::memcpy(image.data() + 16, "654321R\0\0", 9);
    K5ScaleRecord scale;
    DefaultRecord_K5Scale(scale);
    scale.Range[1].RangeGain = 5.1e8;
    std::strcpy(scale.CalibDate, "01-Feb-2026");
    std::strcpy(scale.SerialNumber, "654321");
    ScaleToRecord_K5EEPROM(scale, image.data() + 4 * 256);
    K5CFastTable table;
    for (int32_t i = 0; i < CFastValues_K5Auto; ++i) table.Values[i] = 1.0f;
    CFastToRecord_K5EEPROM(table, image.data() + 20 * 256);
    SetEEPROMContents_SimWorld(EEPROM_SimKova6(kova_), image);
  }
  void TearDown() override {
    Clear_SimKova6();
    PotFixture::TearDown();
  }
  int32_t kova_ = -1;
  double diskMuxGain_ = 1.0;
};

// The same Zento 58 whose disk amplifier is silent.
class Z58SilentDiskTest : public Z58Test {
 protected:
  void SetUp() override {
    diskMuxGain_ = 0.0;
    Z58Test::SetUp();
  }
};

TEST_F(Z58SilentDiskTest, TheEngineDoesNotHideAFailedDisk) {
  char message[256] = {};
  uint8_t first = 0, last = 0;
  InitializeAndCheckForLife_Z5Init(message, first, last, 1, true);
  EXPECT_EQ(first, NoMuxGain_ZentoTypes);
  EXPECT_STREQ(message, "Zento58_USB NOT responding! Please, check power and connections.");
}

TEST_F(Z58Test, TheRingIsCheckedThroughTheEngineOnThePotentiostatsInterface) {
  char message[256] = {};
  uint8_t first = 0, last = 0;
  EXPECT_EQ(InitializeAndCheckForLife_Z5Init(message, first, last, 1, true), 0) << message;
  EXPECT_STREQ(message, "Zento58 initialized.");
  EXPECT_EQ(State_ZentoTypes.VersionLetter, 'C');
  EXPECT_TRUE(State_ZentoTypes.Z5.Kova6Board);
  EXPECT_EQ(State_ZentoTypes.AmplIndex, 0);
  // The engine ran on the interface the potentiostat opened, took its
  // calibration from the board's EEPROM, and the ring state follows it.
  EXPECT_NE(Status_Brio(), 0) << "still open";
  EXPECT_TRUE(ScaleFileLoaded_K5Init);
  EXPECT_DOUBLE_EQ(float(Scale_K5Scale.Range[1].RangeGain), float(5.1e8));
  EXPECT_STREQ(States_ZentoTypes[1].SerialNumber, "654321");
  EXPECT_EQ(States_ZentoTypes[1].CurrentAdc, 4);
  EXPECT_EQ(State_K5Types.CCGain, 1);
  EXPECT_EQ(Words_SimKova6(kova_) > 0, true);
}

// Initialising again while the Kova board is the active amplifier (as after
// its calibration, or chosen in the window) checks the Zento 51 board as the
// disk: its scale is read through its own board, not through the Kova's,
// which left the EEPROM unselected and read as a CRC error.
TEST_F(Z58Test, InitialisingAgainWithTheKovaActiveReadsTheDisksScale) {
  char message[256] = {};
  uint8_t first = 0, last = 0;
  ASSERT_EQ(InitializeAndCheckForLife_Z5Init(message, first, last, 1, true), 0) << message;
  const Z5ScaleRecord disk = Scales_Z5Scale[0];
  SetActiveAmpl_Z5Panel(1);
  ASSERT_TRUE(Kova6_is_Active_Z5Panel());
  EXPECT_EQ(InitializeAndCheckForLife_Z5Init(message, first, last, 1, true), 0) << message;
  EXPECT_EQ(first, 0);
  EXPECT_STREQ(message, "Zento58 initialized.");
  EXPECT_EQ(State_ZentoTypes.AmplIndex, 0);
  EXPECT_EQ(State_ZentoTypes.CalibrationState, 2) << "the disk's scale was read";
  EXPECT_EQ(Scale_Z5Scale.Checksum, disk.Checksum);
  EXPECT_TRUE(ScaleFileLoaded_K5Init) << "and the Kova's through the engine";
}

TEST_F(Z58Test, TheBoardControlsActOnTheEngine) {
  char message[256] = {};
  uint8_t first = 0, last = 0;
  ASSERT_EQ(InitializeAndCheckForLife_Z5Init(message, first, last, 1, true), 0) << message;
  SetActiveAmpl_Z5Panel(1);
  ASSERT_TRUE(Kova6_is_Active_Z5Panel());
  // Potentiostatic at 20 mV through the engine's holding potential.
  State_ZentoTypes.EInitial = 0.02;
  SetInitialPotential_Pot58();
  EXPECT_NEAR(State_K5Types.VHold, 0.02, 1e-9);
  EXPECT_NEAR(State_ZentoTypes.EInitial, 0.02, 1e-9) << "the ring state follows the engine";
  // The gain list walks the ranges, the gain never rising before the range.
  FillProcs_Pot58();
  CreateMenuLists_Pot58();
  Item_Pot58(36)->value = 13;
  Item_Pot58(36)->action();
  EXPECT_EQ(State_K5Types.CurrentRange, 2);
  EXPECT_EQ(State_K5Types.Gain, 1);
  EXPECT_DOUBLE_EQ(State_ZentoTypes.CurrentGain, State_K5Types.CurrentGain);
  double g0 = 0, g1 = 0;
  EXPECT_TRUE(NextCurrentRangeGain_Pot58(g0, g1));
  EXPECT_GT(g1, g0);
  // Current clamp: galvanostatic in the ring's state.
  State_ZentoTypes.AmplMode = 1;
  State_ZentoTypes.TakeOverOnModeSwitch = false;
  SetAmplMode_Pot58();
  EXPECT_EQ(State_K5Types.Mode, 2);
  EXPECT_EQ(State_ZentoTypes.AmplMode, 1);
  EXPECT_EQ(Item_Pot58(36)->disabledEntries, 0x3F000u) << "no range 2 in current clamp";
}

TEST(Pot58, GainListConversions) {
  for (int32_t i = 0; i < 18; ++i) EXPECT_EQ(GainToEnum_Pot58(EnumToGain_Pot58(i)), i) << i;
  EXPECT_EQ(GainToEnum_Pot58(2e-7), 0);
  EXPECT_EQ(GainToEnum_Pot58(8.9e-13), 17);
  EXPECT_EQ(GainToEnum_Pot58(1.8e-7), 0);
  EXPECT_EQ(GainToEnum_Pot58(1.79e-7), 1);
}

}  // namespace
