/*
 * Tests the panel layer on the fixture's fresh engine. It covers channel assignment by letter, map
 * and rack; names, gains and bandwidths; index checks that set error 25 and change nothing;
 * compensation limits; C-fast in current clamp; stimulus and holding limits; and filters and
 * ranges. A last test checks the version line from Kova5Menus.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "patchclamp/tests/K5Fixture.h"

namespace {

using K5PanelTest = K5Fixture;

// The default state of a fresh engine with the family fields copied.
void DefaultState()
{
  GetDefaultState_K5Panel();
  CopyK5BaseFields_K5Panel();
}

TEST_F(K5PanelTest, ChannelAssignmentByLetterBoardAndRack)
{
  struct Case {
    char letter;
    uint8_t map;
    bool second;
    int16_t imon, vmon, stim, test;
    uint16_t command;
  };
  // 'T' with map 2 uses ADCs 2 and 1, while with map 0 it matches 'Y'. 'S' with map 1 gets test
  // DAC 0. A second-rack board moves to 14, 13, 7, 4 and command port 12.
  const Case cases[] = {
      {'Y', 0, false, 6, 5, 3, 10, 9},  {'T', 2, false, 2, 1, 1, 10, 9}, {'T', 0, false, 6, 5, 3, 10, 9},
      {'S', 1, false, 4, 3, 2, 0, 9},   {'B', 0, false, 6, 5, 3, 2, 9},  {'S', 0, true, 14, 13, 7, 4, 12},
  };
  for (const Case& c : cases) {
    MapActiveBoard_K5Base = c.map;
    FirstRackBoards_K5Base = 1;
    SecondRackBoards_K5Base = c.second ? 1 : 0;
    K5Boards_K5Base = c.second ? 2 : 1;
    State_K5Types.BoardVersion = c.letter;
    State_K5Types.ActiveBoard = c.second ? 1 : 0;
    FillAdcAndDac_K5Panel(State_K5Types);
    const K5State& s = State_K5Types;
    EXPECT_EQ(s.ImonAdc, c.imon) << c.letter;
    EXPECT_EQ(s.VmonAdc, c.vmon) << c.letter;
    EXPECT_EQ(s.StimDac, c.stim) << c.letter;
    EXPECT_EQ(s.TestDac, c.test) << c.letter;
    EXPECT_EQ(s.CommandPort, c.command) << c.letter;
  }
}

TEST_F(K5PanelTest, NamesAndDerivedValues)
{
  char name[16] = {};
  MapActiveBoard_K5Base = 1;
  // The name depends on MapActiveBoard: kind 5 with map 1 is "Zento58/2", with map 0 "Kova6_USB".
  GetName_K5Base(5, name);
  EXPECT_STREQ(name, "Zento58/2");
  MapActiveBoard_K5Base = 0;
  GetName_K5Base(5, name);
  EXPECT_STREQ(name, "Kova6_USB");
  EXPECT_DOUBLE_EQ(GetCurrentGain_K5Panel(1, 3), 5e9);
  // Gain index 6 lies outside the table, so the result is 0 and error 25 is set.
  EXPECT_EQ(GetCurrentGain_K5Panel(1, 6), 0.0);
  EXPECT_EQ(Error_K5Error, 25);
  State_K5Types.BoardVersion = 'Y';
  // The same F1 index gives a different bandwidth per board letter: 15 for 'Y', 30000 for 'T'.
  EXPECT_EQ(GetF1Bandwidth(3), 15.0);
  State_K5Types.BoardVersion = 'T';
  EXPECT_EQ(GetF1Bandwidth(3), 30000.0);
  // Closed interface with the doubled reference.
  InitializeState_K5Panel(State_K5Types, 0, 0, 0, true, false, false);
  EXPECT_EQ(State_K5Types.StimDacScale, 2.0);
  EXPECT_STREQ(State_K5Types.StateVersion, "Kova_v9");
}

TEST_F(K5PanelTest, IndexOutsideItsTableChangesNothing)
{
  DefaultState();
  SetGain_K5Panel(2);
  Error_K5Error = 0;
  // Register 30's shadow is saved to show that a rejected gain sends nothing.
  const uint16_t shadow30 = SwitchState_K5Set[30];
  SetGain_K5Panel(6);
  EXPECT_EQ(Error_K5Error, 25);
  EXPECT_EQ(State_K5Types.Gain, 2);
  EXPECT_EQ(SwitchState_K5Set[30], shadow30);
  Error_K5Error = 0;
  SetCSlowRange_K5Panel(4);
  EXPECT_EQ(Error_K5Error, 25);
  Error_K5Error = 0;
  const uint8_t path = State_K5Types.TestDacPath;
  SetTestDacPath_K5Panel(7);
  EXPECT_EQ(Error_K5Error, 25);
  EXPECT_EQ(State_K5Types.TestDacPath, path);
}

TEST_F(K5PanelTest, CompensationLimits)
{
  DefaultState();
  State_K5Types.RsOn = true;
  SetCSlowRange_K5Panel(2);
  SetCSlow_K5Panel(10e-12);
  SetGSeries_K5Panel(1e-7);
  SetRsComp_K5Panel(0.99);
  // With 10 pF C-slow and 1e-7 S the 0.99 request is limited to 1 − 0.5·√0.02 ≈ 0.929.
  EXPECT_NEAR(State_K5Types.RsFraction, 1 - 0.5 * std::sqrt(0.02), 0.01);

  SetCSlow_K5Panel(2e-12);
  SetGSeries_K5Panel(1e-6);
  // 2 pF / 5 µs = 4e-7 S is the ceiling for a 1e-6 S request.
  EXPECT_LE(State_K5Types.GSeries, 4.01e-7) << "limited to C-slow / 5 us";

  // Without the high range a request above 15.9 pF is that request.
  const K5State before = State_K5Types;
  const K5ScaleRecord scale = Scale_K5Scale;
  SetCFastTot_K5Panel(1.59e-11);
  const double limited = State_K5Types.CFast1 + State_K5Types.CFast2;
  // State and scale are restored so both requests start from the same point; the 15.9 pF result is
  // the reference.
  State_K5Types = before;
  Scale_K5Scale = scale;
  SetCFastTot_K5Panel(5e-11);
  EXPECT_DOUBLE_EQ(State_K5Types.CFast1 + State_K5Types.CFast2, limited);
  EXPECT_GT(limited, 0.0);

  SetGLeak_K5Panel(-1e-9);
  // A negative leak conductance is stored as 0.
  EXPECT_EQ(State_K5Types.GLeak, 0.0);

  State_K5Types.VrefX2 = true;
  SetCSlowRange_K5Panel(1);
  // With the doubled reference, range 1 becomes 3; with current range 2, range 3 becomes 2.
  EXPECT_EQ(State_K5Types.CSlowRange, 3);
  State_K5Types.VrefX2 = false;
  State_K5Types.CurrentRange = 2;
  SetCSlowRange_K5Panel(3);
  EXPECT_EQ(State_K5Types.CSlowRange, 2);
  SetRsOn_K5Panel(true);
  EXPECT_FALSE(State_K5Types.RsOn) << "no Rs compensation in the high range";
}

TEST_F(K5PanelTest, CurrentClampLeavesSomeCFastUncompensated)
{
  DefaultState();
  State_K5Types.Mode = 2;
  // The first call runs with zero C-fast; the second, with 3 pF per section, keeps the stored
  // values.
  SetCCCFast_K5Panel(true);
  State_K5Types.CFast1 = State_K5Types.CFast2 = 3e-12;
  SetCCCFast_K5Panel(true);
  EXPECT_NEAR(State_K5Types.CFast1, 3e-12, 0.02e-12);
  EXPECT_NEAR(State_K5Types.CFast2, 3e-12, 0.02e-12);
  // The DACs got 2.7 pF each: 2.7e-12 x 170.667 / 1 pF = 460.8 DAC units, segment 2.
  EXPECT_EQ(Scale_K5Scale.CFast1Lin.Index, 2);
  // The test adds 400 to the stored Dac to compare it with the 460.8 units.
  EXPECT_NEAR(Scale_K5Scale.CFast1Lin.Dac + 400, 2.7e-12 * 170.667 / 1e-12, 1.0);
}

TEST_F(K5PanelTest, StimulusAndHoldingLimits)
{
  DefaultState();
  SetStimScale_K5Panel(12);
  // 12 is clipped to 10. A negative scale of −0.1 sets registers 4 and 5 to 255 and 127.
  EXPECT_EQ(State_K5Types.StimScale, 10);
  SetStimScale_K5Panel(-0.1);
  EXPECT_EQ(SwitchState_K5Set[4], 255);
  EXPECT_EQ(SwitchState_K5Set[5], 127);
  State_K5Types.HasTrueCC = true;
  SetCCTrackHold_K5Panel(0.5);
  // 0.5 is limited to 0.2047, and a holding of 3.0 V to 2.048 V within one 1/3200 step.
  EXPECT_DOUBLE_EQ(State_K5Types.CCTrackHold, 0.2047);
  MaxSelectors_K5Base = 4;
  State_K5Types.SelectorPosition = 1;
  State_K5Types.StimDacScale = 1.0;
  SetVHold_K5Panel(3.0);
  EXPECT_NEAR(State_K5Types.VHold, 2.048, 1 / 3200.0) << "as the DAC sets it";
  State_K5Types.HasLowGainCC = false;
  State_K5Types.HasCCRange1 = true;
  State_K5Types.HasCCRange0 = true;
  SetCCGain_K5Panel(3);
  // Without low-gain current clamp, CC gain 3 becomes 1.
  EXPECT_EQ(State_K5Types.CCGain, 1);
  State_K5Types.Mode = 1;
  SetTestRange_K5Panel(3);
  EXPECT_EQ(State_K5Types.TestRange, 3);
  EXPECT_EQ(SwitchState_K5Set[39] & 0xC, 0) << "integrator off outside mode 0";
}

TEST_F(K5PanelTest, FiltersAndRanges)
{
  DefaultState();
  State_K5Types.Mode = 2;
  State_K5Types.CCGain = 0;
  SetFilter1_K5Panel(0);
  // Filter 0 at CC gain 0 in mode 2 becomes 2.
  EXPECT_EQ(State_K5Types.Filter1, 2);
  State_K5Types.Mode = 1;
  State_K5Types.F2CalibKind = 0;
  double f = 50;
  SetFilter2Dacs_K5Panel(f, 0);
  EXPECT_NEAR(f, 100, 0.5);
  // 50 Hz is raised to 100 Hz and written back to f. Register 10 gets round(100.5 × 0.01417) = 1.
  EXPECT_EQ(SwitchState_K5Set[10], uint16_t(std::lround(100.5 * 0.01417)));
  // Opened wide: both sections at the top of their DACs, the frequency as set.
  SetF2Bandwidth_K5Panel(State_K5Types.F1Bandwidth + 1);
  EXPECT_EQ(SwitchState_K5Set[12], 255);
  EXPECT_GT(State_K5Types.F2Frequency, 10000);
  State_K5Types.CFastHigh = true;
  State_K5Types.CurrentRange = 1;
  SetRange_K5Panel(2);
  // With CFastHigh set, range 1 stays instead of 2.
  EXPECT_EQ(State_K5Types.CurrentRange, 1);
  SetF2Response_K5Panel(3);
  EXPECT_EQ(State_K5Types.F2Response, 0) << "no voltage-monitor filter on this board";
}

}  // namespace

#include "patchclamp/Kova5Menus.h"

namespace {

TEST_F(K5PanelTest, VersionLine)
{
  // Kind 5 with 2 boards, serial 123456 and letter R gives the full amplifier line; kind 0 gives
  // the interface name alone.
  AmplKind_K5Base = 5;
  MapActiveBoard_K5Base = 0;
  GetName_K5Base(5, Title_K5Base);
  K5Boards_K5Base = 2;
  Assign_Strings(SerialNumber_K5Base, "123456");
  BoardVersion_K5Base = 'R';
  char text[128] = {};
  GetVersionInfo_Kova5Menus(text);
  EXPECT_STREQ(text, "Kova6_USB/2, Serial No 123456-R");
  AmplKind_K5Base = 0;
  SetBoardType_Brio(Brio3_Brio);
  GetVersionInfo_Kova5Menus(text);
  EXPECT_STREQ(text, "Brio-3");
}

}  // namespace
