#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "patchclamp/K5EEPROM.h"
#include "patchclamp/K5Init.h"
#include "patchclamp/tests/K5Fixture.h"
#include "platform/sim/SimKova6.h"
#include "platform/sim/SimWorld.h"
#include "platform/sys/SysClock.h"

namespace {

class K5SimBoardTest : public K5Fixture {
 protected:
  void SetUp() override
  {
    K5Fixture::SetUp();
    Clear_SimKova6();
  }
  void TearDown() override
  {
    Clear_SimKova6();
    K5Fixture::TearDown();
  }
  // A Kova 6 Plus (letter 'Q') on a Brio-3, with its board in the world.
  int32_t OpenBoard(double muxGain = 1.0, double mediumGain = 5e8)
  {
    Open(SimBoardKind::Brio3);
    SimKova6Config config;
    config.device = device_;
    config.mux_gain = muxGain;
    config.range_gain[1] = mediumGain;
    board_ = Add_SimKova6(config);
    EXPECT_GE(board_, 0);
    BoardVersion_K5Base = 'Q';
    AmplKind_K5Base = 4;
    ADBoard_K5Base = 1;
    State_K5Types.BoardVersion = 'Q';
    SendToHardware_K5Set = true;
    GetDefaultState_K5Panel();
    return board_;
  }
  int32_t board_ = -1;
};

TEST_F(K5SimBoardTest, TheBoardDecodesTheWholeStateLoad)
{
  OpenBoard();
  TimedRangeSwitch_K5Base = false;
  LoadTheState_K5Panel();
  SetVpOffset_K5Panel(0.0123);
  SetCSlowRange_K5Panel(2);
  SetCSlow_K5Panel(5e-12);
  FlushCache_VornBoards();
  for (int32_t n = 0; n < 47; ++n) EXPECT_EQ(Register_SimKova6(board_, n), SwitchState_K5Set[n]) << "register " << n;
  EXPECT_GT(Words_SimKova6(board_), 100);
}

TEST_F(K5SimBoardTest, AnotherBoardsLatchShutsThisOneOut)
{
  OpenBoard();
  SendDAC12_K5Set(20, 1000);
  K5BoardLatch_K5Set(1);
  SendDAC12_K5Set(20, 3000);
  FlushCache_VornBoards();
  EXPECT_EQ(Register_SimKova6(board_, 20), 1000);
  K5BoardLatch_K5Set(0);
  SendDAC12_K5Set(20, 3000);
  FlushCache_VornBoards();
  EXPECT_EQ(Register_SimKova6(board_, 20), 3000);
}

TEST_F(K5SimBoardTest, CalibrationRecordsRoundTripThroughTheAmplifierEEPROM)
{
  OpenBoard();
  State_K5Types.EEPROMKind = 2;
  Scale_K5Scale.kRs = 20321.0;
  std::strcpy(Scale_K5Scale.CalibDate, "05-Mar-2026");
  for (int32_t i = 0; i < CFastValues_K5Auto; ++i) CFastTable_K5Auto.Values[i] = float(i);
  char message[256] = {};
  ASSERT_TRUE(WriteScale_K5EEPROM(message)) << message;
  ASSERT_TRUE(WriteCFast_K5EEPROM(message)) << message;
  // The records sit on their pages of the chip.
  const std::vector<uint8_t> image = EEPROMContents_SimWorld(EEPROM_SimKova6(board_));
  EXPECT_EQ(std::memcmp(image.data() + 4 * 256, "KovaScaleID", 12), 0);
  EXPECT_EQ(std::memcmp(image.data() + 20 * 256, "KovaCFastID", 12), 0);
  LoadDefaults_K5Scale();
  std::memset(&CFastTable_K5Auto, 0, sizeof CFastTable_K5Auto);
  ASSERT_TRUE(ReadScale_K5EEPROM(message)) << message;
  ASSERT_TRUE(ReadCFast_K5EEPROM(message)) << message;
  EXPECT_FLOAT_EQ(float(Scale_K5Scale.kRs), 20321.0f);
  EXPECT_STREQ(Scale_K5Scale.CalibDate, "05-Mar-2026");
  EXPECT_EQ(CFastTable_K5Auto.Values[2306], 2306.0f);
  EXPECT_TRUE(ScaleFileLoaded_K5Init);
  EXPECT_TRUE(CFastFileLoaded_K5Init);
}

TEST_F(K5SimBoardTest, EmptyAndUndatedRecords)
{
  OpenBoard();
  State_K5Types.EEPROMKind = 2;
  char message[256] = {};
  // An erased chip: the scale record reads as empty, the C-fast record as foreign.
  EXPECT_FALSE(ReadScale_K5EEPROM(message));
  EXPECT_STREQ(message, "Reading Scale from EEPROM failed: is empty");
  EXPECT_FALSE(ReadCFast_K5EEPROM(message));
  EXPECT_STREQ(message, "Reading CFast table from EEPROM failed: not a CFast record.");
  // A record without date reads with an empty date and nothing is written back.
  Clear_Strings(Scale_K5Scale.CalibDate);
  ASSERT_TRUE(WriteScale_K5EEPROM(message)) << message;
  const std::vector<uint8_t> before = EEPROMContents_SimWorld(EEPROM_SimKova6(board_));
  ASSERT_TRUE(ReadScale_K5EEPROM(message)) << message;
  EXPECT_STREQ(Scale_K5Scale.CalibDate, "");
  EXPECT_EQ(EEPROMContents_SimWorld(EEPROM_SimKova6(board_)), before);
}

}  // namespace

namespace {

TEST_F(K5SimBoardTest, AutomaticPipetteOffsetFindsTheElectrodesOffset)
{
  OpenBoard();
  TimedRangeSwitch_K5Base = false;
  LoadTheState_K5Panel();
  ASSERT_TRUE(VpOffset_K5Auto()) << int(Error_K5Error);
  // The board's electrode adds 3.1 mV; the DAC sets 1/10240 V steps.
  EXPECT_NEAR(State_K5Types.VpOffset, 0.0031, 1.5 / 10240);
  EXPECT_EQ(State_K5Types.Gain, 1) << "settings restored";
  EXPECT_EQ(State_K5Types.MuxChannel, 5);
}

}  // namespace

namespace {

TEST_F(K5SimBoardTest, TheDefaultScaleShowsTheHiddenGainError)
{
  OpenBoard(1.0, 5.2e8);
  TimedRangeSwitch_K5Base = false;
  LoadTheState_K5Panel();
  // 10 mV across the 5 MOhm pipette beyond the electrode's 3.1 mV: 2 nA.
  SetVpOffset_K5Panel(0.0131);
  FlushCache_VornBoards();
  EXPECT_NEAR(ReadImon_K5Auto(100), 2.08e-9, 0.01e-9) << "default scale: 4 % high";
  Scale_K5Scale.Range[1].RangeGain = 5.2e8;  // as the board's calibration says
  SetGain_K5Panel(State_K5Types.Gain);
  EXPECT_NEAR(ReadImon_K5Auto(100), 2.0e-9, 0.01e-9);
}

}  // namespace

namespace {

// A pipette of 4 pF charged with the headstage's 2 us: automatic C-fast ends
// at its capacitance and time constant within a step of the DACs.
TEST_F(K5SimBoardTest, AutomaticCFastFindsThePipettesCapacitanceAndTau)
{
  Open(SimBoardKind::Brio3);
  SimKova6Config config;
  config.device = device_;
  config.pipette_c = 4e-12;
  config.pipette_tau = 2e-6;
  config.inj_cap[0] = 1e-12;  // the nominal capacitor the default scale assumes
  board_ = Add_SimKova6(config);
  ASSERT_GE(board_, 0);
  BoardVersion_K5Base = 'Q';
  AmplKind_K5Base = 4;
  ADBoard_K5Base = 1;
  State_K5Types.BoardVersion = 'Q';
  SendToHardware_K5Set = true;
  GetDefaultState_K5Panel();
  TimedRangeSwitch_K5Base = false;
  LoadTheState_K5Panel();
  K5State& s = State_K5Types;
  const uint8_t gain = s.Gain, mux = s.MuxChannel;
  CFastFileLoaded_K5Init = false;  // no table: the computed method
  ASSERT_TRUE(CFast_K5Auto()) << int(Error_K5Error);
  EXPECT_EQ(s.CFastComputedState, 1);
  const double total = s.CFast1 + s.CFast2;
  EXPECT_NEAR(total, 4e-12, 1e-12 / 170.667) << "within a step of the C-fast DACs";
  EXPECT_NEAR(GetCFastTauReal_K5Panel(s.CFast1, s.CFast2, s.CFastTau), 2e-6, 0.25e-6) << "the tau step of 2 us";
  EXPECT_EQ(s.Gain, gain) << "settings restored";
  EXPECT_EQ(s.MuxChannel, mux);

  // Out of time at once: timeout, the C-fast values as they were.
  const double timeout = TimeoutCFast_K5Base;
  TimeoutCFast_K5Base = 0;
  SetCFast1_K5Panel(1e-12);
  SetCFast2_K5Panel(0);
  EXPECT_FALSE(CFast_K5Auto());
  EXPECT_EQ(Error_K5Error, 18);
  EXPECT_EQ(s.CFastComputedState, 2);
  EXPECT_NEAR(s.CFast1 + s.CFast2, 1e-12, 1e-14);
  TimeoutCFast_K5Base = timeout;
}

}  // namespace

namespace {

// The pipette's capacitance is at the probe input only while the pipette
// is: with the input shielded automatic C-fast finds nothing to compensate.
TEST_F(K5SimBoardTest, AShieldedInputHasNoPipetteCapacitance)
{
  Open(SimBoardKind::Brio3);
  SimKova6Config config;
  config.device = device_;
  config.pipette_c = 4e-12;
  config.inj_cap[0] = 1e-12;  // the nominal capacitor the default scale assumes
  board_ = Add_SimKova6(config);
  ASSERT_GE(board_, 0);
  BoardVersion_K5Base = 'Q';
  AmplKind_K5Base = 4;
  ADBoard_K5Base = 1;
  State_K5Types.BoardVersion = 'Q';
  SendToHardware_K5Set = true;
  GetDefaultState_K5Panel();
  TimedRangeSwitch_K5Base = false;
  LoadTheState_K5Panel();
  CFastFileLoaded_K5Init = false;  // no table: the computed method
  const K5State& s = State_K5Types;
  struct Case {
    SimKova6Config::Probe probe;
    double found;
  };
  const Case cases[] = {{SimKova6Config::Probe::shielded, 0.0}, {SimKova6Config::Probe::pipette, 4e-12}};
  for (const Case& c : cases) {
    SetProbe_SimKova6(board_, c.probe);
    SetCFast1_K5Panel(0);
    SetCFast2_K5Panel(0);
    CFast_K5Auto();
    EXPECT_NEAR(s.CFast1 + s.CFast2, c.found, 2e-12 / 170.667) << int(c.probe);
  }
}

// A cell of 22 pF behind 5 MOhm with 500 MOhm of membrane: automatic C-slow
// ends at its capacitance and series conductance.
TEST_F(K5SimBoardTest, AutomaticCSlowFindsTheCellsCapacitanceAndSeriesConductance)
{
  Open(SimBoardKind::Brio3);
  SimKova6Config config;
  config.device = device_;
  config.pipette_offset = 0;
  config.pipette_r = 5e6;
  config.cell_cm = 22e-12;
  config.cell_rm = 500e6;
  board_ = Add_SimKova6(config);
  ASSERT_GE(board_, 0);
  BoardVersion_K5Base = 'Q';
  AmplKind_K5Base = 4;
  ADBoard_K5Base = 1;
  State_K5Types.BoardVersion = 'Q';
  SendToHardware_K5Set = true;
  GetDefaultState_K5Panel();
  TimedRangeSwitch_K5Base = false;
  LoadTheState_K5Panel();
  K5State& s = State_K5Types;
  const uint8_t gain = s.Gain, mux = s.MuxChannel;
  const bool ok = CSlow_K5Auto(false);
  ASSERT_TRUE(ok) << int(Error_K5Error);
  EXPECT_EQ(s.CSlowAutoState, 1);
  // Within the 2 % the rounds converge to.
  EXPECT_NEAR(s.CSlow, 22e-12, 0.02 * 22e-12);
  EXPECT_NEAR(s.GSeries, 1 / 5e6, 0.02 / 5e6);
  EXPECT_EQ(s.Gain, gain) << "settings restored";
  EXPECT_EQ(s.MuxChannel, mux);

  // Out of time at once: timeout, C-slow and G-series as they were; the
  // cycles are limited to what one stimulus buffer holds.
  const double c = s.CSlow, g = s.GSeries, timeout = s.CSlowAutoTimeout;
  s.CSlowAutoCycles = 60;
  s.CSlowAutoTimeout = 0;
  EXPECT_FALSE(CSlow_K5Auto(false));
  EXPECT_EQ(Error_K5Error, 18);
  EXPECT_EQ(s.CSlowAutoState, 2);
  EXPECT_EQ(s.CSlowAutoCycles, 46);
  EXPECT_DOUBLE_EQ(s.CSlow, c);
  EXPECT_DOUBLE_EQ(s.GSeries, g);
  s.CSlowAutoTimeout = timeout;
}

}  // namespace

namespace {

// The table lookup with a table whose C-fast 2 rows integrate the response's
// charge (conductance per point times half the interval, the two halves
// holding it twice): it ends at the
// pipette's capacitance; a response that keeps clipping never converges.
TEST_F(K5SimBoardTest, CFastByTableFollowsTheTablesCorrections)
{
  Open(SimBoardKind::Brio3);
  SimKova6Config config;
  config.device = device_;
  config.pipette_c = 3e-12;
  config.pipette_r = 1e10;  // sealed: no current through the tip
  config.inj_cap[0] = 1e-12;  // the nominal capacitor the default scale assumes
  board_ = Add_SimKova6(config);
  ASSERT_GE(board_, 0);
  BoardVersion_K5Base = 'Q';
  AmplKind_K5Base = 4;
  ADBoard_K5Base = 1;
  State_K5Types.BoardVersion = 'Q';
  SendToHardware_K5Set = true;
  GetDefaultState_K5Panel();
  TimedRangeSwitch_K5Base = false;
  LoadTheState_K5Panel();
  std::memset(&CFastTable_K5Auto, 0, sizeof CFastTable_K5Auto);
  const float intervals[3] = {15e-6f, 5e-6f, 5e-6f};
  for (int32_t section = 0; section < 3; ++section) {
    float* values = CFastTable_K5Auto.Values + section * CFastSection_K5Auto;
    values[0] = intervals[section];
    for (int32_t i = 0; i < 256; ++i) values[1 + 256 + i] = intervals[section] / 2;
  }
  CFastFileLoaded_K5Init = true;
  ComputedCFast_K5Base = false;
  K5State& s = State_K5Types;
  ASSERT_TRUE(CFast_K5Auto()) << int(Error_K5Error);
  EXPECT_EQ(s.CFastComputedState, 1);
  // The lookup measures at the lowest gain: it resolves about two DAC steps.
  EXPECT_NEAR(s.CFast1 + s.CFast2, 3e-12, 3 * 1e-12 / 170.667);
  EXPECT_GE(s.CFastTau, 1.5e-6);

  // A pipette so large that every response clips, even backed off.
  SetCFast1_K5Panel(0);
  SetCFast2_K5Panel(0);
  SetStuckClipping_SimKova6(board_, false);
  Clear_SimKova6();
  config.pipette_c = 1e-9;
  board_ = Add_SimKova6(config);
  LoadTheState_K5Panel();
  EXPECT_FALSE(CFast_K5Auto());
  EXPECT_EQ(Error_K5Error, 19);
  EXPECT_EQ(s.CFastComputedState, 2);
  CFastFileLoaded_K5Init = false;
}

}  // namespace

namespace {

// The oldest boards on a Brio-2 carry no version: they are told apart by how
// they answer on the multiplexer (the probe offset on channel 7, the x64
// gain of the test DAC on channel 13).
TEST_F(K5SimBoardTest, TheOldestBoardsAreToldByTheirAnswers)
{
  const struct {
    char board;
    char expected;
    uint8_t error;
  } cases[] = {{'A', 'A', 0}, {'P', 'P', 0}, {'B', 'B', 0}};
  for (const auto& c : cases) {
    Clear_SimKova6();
    Open(SimBoardKind::Brio2);
    SimKova6Config config;
    config.device = device_;
    config.select_sense = false;
    config.test_dac = 2;
    config.old_letter = c.board;
    board_ = Add_SimKova6(config);
    ASSERT_GE(board_, 0);
    BoardVersion_K5Base = 'C';
    AmplKind_K5Base = 2;
    ADBoard_K5Base = 0;
    State_K5Types.BoardVersion = 'C';
    SendToHardware_K5Set = true;
    GetDefaultState_K5Panel();
    EXPECT_EQ(GetVersion_K5Init(), c.error == 0) << c.board;
    EXPECT_EQ(Error_K5Error, c.error) << c.board;
    EXPECT_EQ(BoardVersion_K5Base, c.expected) << c.board;
  }
}

}  // namespace

namespace {

// A Tavi 900 rack gives no serial through the interface: its version string
// is read from the rack's extension EEPROM, selected while no amplifier board
// is latched; the second rack's through its own amplifier ports.
TEST_F(K5SimBoardTest, TheTavi900RackStringComesFromTheExtensionEEPROM)
{
  device_ = AddBoard(SimBoardKind::Racks, [](SimBoardConfig& c) { c.racks = 2; });
  ASSERT_TRUE(InitInterface_K5AD(3, Tavi900_Brio, false)) << ErrorText_BrioBase;
  ASSERT_EQ(ADBoard_K5Base, Tavi900_Brio);
  struct Rack {
    int32_t port, in;
    const char* line;
  } racks[] = {{9, 17, "900123A"}, {12, 20, "910456A"}};
  for (const Rack& r : racks) {
    SimRackExtensionConfig config;
    config.device = device_;
    config.port = r.port;
    config.eeprom_in_port = r.in;
    config.eeprom_do_bit = 1;  // the Tavi 900 reads the data line on bit 1
    const int32_t chip = AddRackExtension_SimKova6(config);
    ASSERT_GE(chip, 0);
    std::vector<uint8_t> image(128, 0xFF);
    std::memcpy(image.data(), r.line, std::strlen(r.line) + 1);
    SetEEPROMContents_SimWorld(chip, image);
  }
  // The first rack's amplifier board shares the data line with the rack's
  // EEPROM; not selected, it must leave the line to the one that is.
  SimKova6Config board;
  board.device = device_;
  board.eeprom_do_bit = 1;
  ASSERT_GE(Add_SimKova6(board), 0);
  Error_K5Error = 0;
  EXPECT_TRUE(IsTaviBoard_K5Init(false, true)) << ErrorText_BrioBase;
  EXPECT_STREQ(ExtEEPROMVersion1_K5Base, "900123A");
  // The second rack's string is read, and refused by its prefix.
  Clear_Strings(ErrorText_BrioBase);
  EXPECT_FALSE(IsTaviBoard_K5Init(true, true));
  EXPECT_EQ(Error_K5Error, 8);
  EXPECT_STREQ(ErrorText_BrioBase, "Tavi 900 error: version string faulty (2). ");
  EXPECT_STREQ(ExtEEPROMVersion2_K5Base, "");
}

}  // namespace

namespace {

// The whole cell (10 MOhm to 22 pF and 500 MOhm, tau 0.22 ms) follows the
// stimulus as the DAC converts it, not at the monitor's next conversion: a
// level put out 10 ms before a run (as the leak level ahead of leak pulses
// before the main pulse) has settled the cell when the run starts.
TEST_F(K5SimBoardTest, TheCellFollowsTheStimulusBetweenConversions)
{
  Open(SimBoardKind::Brio3);
  SimKova6Config config;
  config.device = device_;
  config.pipette_offset = 0;
  config.pipette_r = 10e6;
  config.cell_cm = 22e-12;
  config.cell_rm = 500e6;
  board_ = Add_SimKova6(config);
  ASSERT_GE(board_, 0);
  auto monitor = [&](double t) { return double(ReadAdc_SimWorld(device_, config.imon_adc, t, 3200.0)); };
  const double held = monitor(1.0);
  // -0.1 V on the DAC: -10 mV on the pipette.
  WriteDac_SimWorld(device_, config.stim_dac, -320, 2.0);
  const double first = monitor(2.010);
  const double later = monitor(2.020);
  EXPECT_NEAR(first, later, 1.0) << "the cell charged at the first conversion, 10 ms after the step";
  // The settled current (-10 mV through 510 MOhm) is well above a unit.
  EXPECT_GT(std::abs(later - held), 100.0);
}

}  // namespace

namespace {

// A board's current monitor beyond its 10 V raises the clipping line the
// rack reports for the board at its latch, and the engine reads it as that
// board's clipping; on a gain the pipette's current fits (3.1 mV through
// 5 MOhm, 0.6 nA) nothing clips.
TEST_F(K5SimBoardTest, AMonitorBeyondItsRangeClipsItsOwnBoard)
{
  Open(SimBoardKind::Racks);
  BoardVersion_K5Base = 'S';
  AmplKind_K5Base = 3;
  ADBoard_K5Base = 2;
  K5Boards_K5Base = 4;
  FirstRackBoards_K5Base = 4;
  SendToHardware_K5Set = true;
  TimedRangeSwitch_K5Base = false;
  struct Case {
    int32_t latch;
    int32_t range, gain;
    bool clips;
  };
  const Case cases[] = {
      {1, 0, 0, false},  // 5e7 V/A: 30 mV
      {1, 2, 5, true},   // 2e12 V/A
      {3, 1, 0, false},  // 5e8 V/A: 0.3 V
      {3, 2, 0, true},   // 5e10 V/A
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("latch " + std::to_string(c.latch) + ", range " + std::to_string(c.range) + ", gain " +
                 std::to_string(c.gain));
    Clear_SimKova6();
    SimKova6Config config;
    config.device = device_;
    config.board = c.latch;
    board_ = Add_SimKova6(config);
    ASSERT_GE(board_, 0);
    GetDefaultState_K5Panel();
    State_K5Types.BoardVersion = 'S';
    State_K5Types.ActiveBoard = uint8_t(c.latch);
    K5BoardLatch_K5Set(c.latch);
    SetRange_K5Panel(c.range);
    SetGain_K5Panel(c.gain);
    FlushCache_VornBoards();
    ReadClipping_K5Panel();  // what the set-up left
    ReadAdc_SimWorld(device_, config.imon_adc, Now_SysClock() + 0.01, 3200.0);
    EXPECT_EQ(IsClipping_K5Panel(), c.clips);
    EXPECT_EQ(ClippingSet_K5Base, c.clips ? 1u << c.latch : 0u);
  }
}

}  // namespace
