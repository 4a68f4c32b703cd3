/*
 * Tests that loading a board's default state fills the register shadow and the state record, that
 * Reset keeps the holding potential, and how range switching behaves with and without a timed
 * switch, on a second rack, and with a dead device. Most tests open a simulated board through
 * OpenKova6 and first load the state with the timed switch off, so later calls start from a
 * programmed shadow. Bus words and port runs are recorded only after StartCapture_SimWorld, so
 * each test starts capture just before the step it inspects.
 */
#include <gtest/gtest.h>

#include "patchclamp/tests/K5Fixture.h"

namespace {

class K5StateLoadTest : public K5Fixture {
 protected:
  // A Kova 6 board (letter 'S', test DAC 0, multiplexer on ADC 7) on a Brio-3.
  void OpenKova6()
  {
    // Both copies of the board letter are set after Open and before the default state is fetched.
    Open(SimBoardKind::Brio3);
    BoardVersion_K5Base = 'S';
    State_K5Types.BoardVersion = 'S';
    SendToHardware_K5Set = true;
    GetDefaultState_K5Panel();
  }
};

TEST_F(K5StateLoadTest, LoadingTheDefaultStateProgramsTheRangeAndKeepsTheRecord)
{
  OpenKova6();
  TimedRangeSwitch_K5Base = false;
  StartCapture_SimWorld();
  LoadTheState_K5Panel();
  const std::vector<uint16_t> words = BusWords();
  EXPECT_GT(words.size(), 100u);
  // Every captured bus word must have its top two bits equal to binary 10, so masked with 0xC000
  // it equals 0x8000.
  for (uint16_t w : words) EXPECT_EQ(w & 0xC000, 0x8000);
  const K5State& s = State_K5Types;
  EXPECT_TRUE(s.BaseFieldsSet);
  EXPECT_EQ(s.CurrentRange, 1);
  EXPECT_EQ(s.Gain, 1);
  // The expected current gain is 5e8 times 2, that is 1e9.
  EXPECT_DOUBLE_EQ(s.CurrentGain, 5e8 * 2);
  EXPECT_EQ(s.Filter1, 2);
  // The medium range's probe values are in the shadow.
  EXPECT_EQ(SwitchState_K5Set[19], 619);
  EXPECT_EQ(SwitchState_K5Set[40] & 0xC, 0x8);
  EXPECT_EQ(SwitchState_K5Set[28], 4);
  EXPECT_EQ(SwitchState_K5Set[46], 1) << "board 0 latched";
  EXPECT_EQ(Error_K5Error, 0);
  // Loading again sends the same shadow.
  uint16_t shadow[Registers_K5Set];
  std::copy(std::begin(SwitchState_K5Set), std::end(SwitchState_K5Set), shadow);
  LoadTheState_K5Panel();
  // The comparison spans all Registers_K5Set entries, so any register the second load changed
  // would fail it.
  EXPECT_TRUE(std::equal(std::begin(shadow), std::end(shadow), std::begin(SwitchState_K5Set)));
}

TEST_F(K5StateLoadTest, ResetKeepsTheUsersValues)
{
  OpenKova6();
  TimedRangeSwitch_K5Base = false;
  LoadTheState_K5Panel();
  SetVHold_K5Panel(-0.07);
  SetGain_K5Panel(4);
  SetFilter1_K5Panel(0);
  Reset_K5Panel();
  // The holding potential set above survives Reset within 1 mV, while gain and first filter are
  // expected back at 1 and 2, the values the loaded default state had in the first test.
  EXPECT_NEAR(State_K5Types.VHold, -0.07, 1e-3);
  EXPECT_EQ(State_K5Types.Gain, 1);
  EXPECT_EQ(State_K5Types.Filter1, 2);
}

TEST_F(K5StateLoadTest, TimedRangeSwitchChangesTheResistorMidStimulus)
{
  OpenKova6();
  // The first load runs with the timed switch off; it is turned on only for the range change under
  // test.
  TimedRangeSwitch_K5Base = false;
  LoadTheState_K5Panel();
  TimedRangeSwitch_K5Base = true;
  StartCapture_SimWorld();
  SetRange_K5Panel(2);
  std::vector<uint16_t> command, test;
  for (const SimPortRun& run : CapturedRuns_SimWorld())
    if (run.device == device_ && run.port == 9 && run.samples.size() == 2020) command = run.samples;
  ASSERT_EQ(command.size(), 2020u) << "one stimulus of 2020 samples on the command port";
  // The pair word of registers 40 and 41, the multiplexer on channel 6 meanwhile.
  const uint16_t resistor = uint16_t(0x8000 | 0x2800 | 0x60 | (SwitchState_K5Set[40] & 0xF));
  // Sample 1010 is the middle of the 2020-sample stimulus; it and the two samples after it carry
  // the resistor word with bit 0x4000 set, clear and set again.
  EXPECT_EQ(command[1010], resistor | 0x4000);
  EXPECT_EQ(command[1011], resistor);
  EXPECT_EQ(command[1012], resistor | 0x4000);
  // The stimulus starts with a word whose top two bits are both set.
  EXPECT_EQ(command[0] & 0xC000, 0xC000);
  EXPECT_EQ(State_K5Types.CurrentRange, 2);
  EXPECT_EQ(SwitchState_K5Set[40] & 0xC, 0xC);
  EXPECT_EQ(SwitchState_K5Set[42] & 4, 0) << "injection capacitor off again";
  EXPECT_EQ(SwitchState_K5Set[39] & 0xC, 0) << "integrator source 0 again";
  EXPECT_EQ(Error_K5Error, 0);
  EXPECT_EQ(State_K5Types.MuxChannel, 5) << "multiplexer back where it was";
}

TEST_F(K5StateLoadTest, TimedSwitchWhoseStimulusFailsSwitchesDirectly)
{
  OpenKova6();
  TimedRangeSwitch_K5Base = false;
  LoadTheState_K5Panel();
  TimedRangeSwitch_K5Base = true;
  SetDead_SimWorld(device_, true);
  StartCapture_SimWorld();
  SetRange_K5Panel(2);
  // With the device dead the stimulus cannot run and error 23 is reported, yet registers 40 and 42
  // show the new range just as after a timed switch.
  EXPECT_EQ(Error_K5Error, 23);
  EXPECT_EQ(SwitchState_K5Set[40] & 0xC, 0xC);
  EXPECT_EQ(SwitchState_K5Set[42] & 4, 0);
}

}  // namespace

namespace {

TEST_F(K5StateLoadTest, SecondRackBoardsSwitchThroughTheirOwnCommandPort)
{
  Open(SimBoardKind::Racks, [](SimBoardConfig& c) { c.racks = 2; });
  BoardVersion_K5Base = 'S';
  FirstRackBoards_K5Base = 1;
  SecondRackBoards_K5Base = 1;
  K5Boards_K5Base = 2;
  SendToHardware_K5Set = true;
  GetDefaultState_K5Panel();
  State_K5Types.BoardVersion = 'S';
  State_K5Types.ActiveBoard = 1;
  // FillAdcAndDac_K5Panel derives the state's ports from the active board; the assertion makes
  // command port 12 a precondition of the switch below.
  FillAdcAndDac_K5Panel(State_K5Types);
  ASSERT_EQ(State_K5Types.CommandPort, 12);
  StartCapture_SimWorld();
  NewRange_K5SwitchRange(2);
  size_t onTwelve = 0, onNine = 0;
  for (const SimPortRun& run : CapturedRuns_SimWorld()) {
    // Only 2020-sample runs of this device are counted, the length of one switch stimulus as in
    // the timed-switch test.
    if (run.device != device_ || run.samples.size() != 2020) continue;
    if (run.port == 12) ++onTwelve;
    if (run.port == 9) ++onNine;
  }
  EXPECT_EQ(onTwelve, 1u);
  EXPECT_EQ(onNine, 0u);
}

}  // namespace

namespace {

TEST_F(K5StateLoadTest, GentleSwitchHoldsAtTheMembranePotential)
{
  OpenKova6();
  HardwareVersion_K5Base = 16382;  // 'Q': a voltage monitor of its own
  TimedRangeSwitch_K5Base = false;
  LoadTheState_K5Panel();
  ASSERT_TRUE(State_K5Types.HasVmonAdc);
  struct Case {
    double monitor;  // volts on the voltage monitor (0.1 V per V)
    double hold;
  };
  // The expected holds follow the monitor scaled by 0.1: -0.703 V gives -0.070, and 0.047 V, that
  // is 0.0047, gives 0.004, so the hold is not rounded to nearest; -2.5 V, that is -0.25, expects
  // 0.
  const Case cases[] = {{-0.703, -0.070}, {-2.5, 0.0}, {0.047, 0.004}};
  const int32_t monitor = Net_SimWorld("voltage monitor");
  // The monitor net is wired to whichever ADC the loaded state names as VmonAdc, so the gentle
  // switch reads the driven voltage.
  ConnectInput_SimWorld(device_, State_K5Types.VmonAdc, monitor);
  for (const Case& c : cases) {
    DriveNet_SimWorld(monitor, c.monitor);
    // Each case switches to mode 1 again, starting from the mode the previous case left.
    EXPECT_TRUE(SetModeGently_K5Auto(1));
    EXPECT_NEAR(State_K5Types.VHold, c.hold, 1e-9) << c.monitor;
    EXPECT_EQ(State_K5Types.Mode, 1);
  }
}

}  // namespace
