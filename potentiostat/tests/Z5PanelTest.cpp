/*
 * Tests the Zento 50 family's panel layer over the simulated interface and the board register
 * shadows. It covers the current range table with booster ranges, DAC codes from the default
 * scale, the read and stimulus scalings, and refusal of values the registers do not take. It also
 * covers keeping the two potentiostats' cell modes apart, settings copied to the other board, the
 * booster marker file, manual standby, and version names with channel assignments.
 */
#include <gtest/gtest.h>

#include <vector>

#include "potentiostat/Z5Panel.h"
#include "potentiostat/Z5Scale.h"
#include "potentiostat/Z5Set.h"
#include "potentiostat/Z5Set_51.h"
#include "potentiostat/Z5Set_52.h"
#include "potentiostat/tests/PotFixture.h"

namespace {

class Z5PanelTest : public PotFixture {
 protected:
  void SetUp() override {
    PotFixture::SetUp();
    InitAllModules_Z5Panel();
    // A zero delay keeps cell-mode changes from waiting.
    CellActivateDelay_ZentoTypes = 0.0;
  }
  // Assigns the version letter and then makes the first amplifier (the disk) active.
  void Version(char letter) {
    AssignVersion_Z5Panel(letter);
    SetActiveAmpl_Z5Panel(0);
  }
};

TEST_F(Z5PanelTest, CurrentRangesClampAndBoosterRanges) {
  // Asking 0 is raised to range 2, gain 50. Range 12 without a booster falls back to range 2. With
  // booster kind 2, asking 12 gives range 13 at gain 0.2 and switches the booster on, while its
  // RangeIndex stays 2. Range 7 with a booster present stays an ordinary range.
  const struct {
    int32_t asked;
    uint8_t booster;
    uint8_t range, index, feedback;
    double gain;
    bool boosterOn;
  } cases[] = {
      {0, 0, 2, 2, 0, 50.0, false},        {14, 0, 11, 11, 2, 250e6, false}, {12, 0, 2, 2, 0, 50.0, false},
      {12, 2, 13, 2, 0, 0.2, true},        {13, 1, 12, 2, 0, 0.5, true},     {7, 1, 7, 7, 1, 250000.0, false},
  };
  for (const auto& c : cases) {
    State_ZentoTypes.BoosterPresent = c.booster;
    SetCurrentRange_Z5Panel(c.asked);
    const ZentoState& s = State_ZentoTypes;
    EXPECT_EQ(s.Z5.CurrentRange5, c.range) << c.asked;
    EXPECT_EQ(s.Z5.RangeIndex, c.index) << c.asked;
    EXPECT_EQ(s.Z5.Feedback, c.feedback) << c.asked;
    EXPECT_DOUBLE_EQ(s.CurrentGain, c.gain) << c.asked;
    EXPECT_EQ(s.BoosterActive, c.boosterOn) << c.asked;
  }
  int32_t range = 20;
  uint8_t feedback = 9, gain = 9;
  // Range 20 is out of the table and comes back as range 1, with feedback 0 and gain index 0.
  CurrentRangeToFactors_Z5Panel(range, feedback, gain);
  EXPECT_EQ(range, 1);
  EXPECT_EQ(feedback, 0);
  EXPECT_EQ(gain, 0);
  State_ZentoTypes.AmplMode = 1;
  SetCurrentRange_Z5Panel(2);
  // Galvanostatic range 2: 10.2396875 V divided by the range's gain of 50 gives a limit of about
  // 0.2048.
  EXPECT_DOUBLE_EQ(MaxOutput_Z5Panel(), 10.2396875 / 50.0);
  EXPECT_FALSE(Has90V_Z5Panel());
  EXPECT_EQ(MaxCurrentRange_Z5Panel('C'), 2);
}

TEST_F(Z5PanelTest, CalibratedDacCodesFromTheDefaultScale) {
  SelectedBoard_Z5Set = 1;
  ZentoState& s = State_ZentoTypes;
  s.EInitial = 0.5;
  // With the default scale on board 1, 0.5 V gives code 34331 in register 43.
  UpdateInitDac_Z5Panel();
  EXPECT_EQ(SwitchState_Z5Set_51[43], 34331);
  s.AmplMode = 1;
  s.Z5.Feedback = 0;
  s.IInitial = 0.0078125;
  UpdateInitDac_Z5Panel();
  // In galvanostatic mode with feedback 0, the initial current sets the same register, to 33989.
  EXPECT_EQ(SwitchState_Z5Set_51[43], 33989);

  s.AmplMode = 0;
  const struct {
    bool on;
    double ohm, stored;
    uint16_t code;
  } ir[] = {{true, 100.0, 100.0, 2}, {true, 75.0, 100.0, 2}, {false, 75.0, 75.0, 0}};
  for (const auto& c : ir) {
    SetIRCompensation_Z5Panel(c.on, c.ohm);
    EXPECT_EQ(SwitchState_Z5Set_51[20], c.code) << c.ohm;
    EXPECT_DOUBLE_EQ(s.IRCompensation, c.stored) << c.ohm;
    EXPECT_EQ((SwitchState_Z5Set_51[32] & 2) != 0, c.on) << c.ohm;
  }

  SetClampGain_Z5Panel(1.0);
  EXPECT_EQ(SwitchState_Z5Set_51[55], 16);
  EXPECT_EQ(SwitchState_Z5Set_51[52] & 1, 1);
  // The default record has no co-amplifier calibration: the correction is
  // left out instead of dividing by zero.
  EXPECT_EQ(SwitchState_Z5Set_51[18], 2047);
  Scale_Z5Scale.CoAmpOffsetPerUnit = 0.5;
  Scale_Z5Scale.ClampOffsetIntercept = 10.0;
  SetClampGain_Z5Panel(1.0);
  // With these two calibration values, the correction adds 20 counts to register 18's midpoint of
  // 2047.
  EXPECT_EQ(SwitchState_Z5Set_51[18], 2047 + 20);
  SetClampGain_Z5Panel(0.0);
  EXPECT_EQ(SwitchState_Z5Set_51[55], 0);
  EXPECT_EQ(SwitchState_Z5Set_51[52] & 1, 0);

  // Subtraction is active but current subtraction is off, so the DAC receives only the scale's
  // 0.25 V offset and the subtraction value drops to zero.
  s.Z5.SubtractionActive = true;
  s.Z5.CurrentSubtractOn = false;
  s.Z5.PotSubtractionValue = 1e-3;
  Scale_Z5Scale.SubtrDacOffset = 0.25;
  UpdateSubtractionDac_Z5Panel();
  EXPECT_EQ(SwitchState_Z5Set_51[42], VoltToDac16_Z5Set(0.25));
  EXPECT_EQ(s.Z5.SubtractionValue, 0.0);
}

TEST_F(Z5PanelTest, ScalingsAndTheirCorrections) {
  ZentoState& s = State_ZentoTypes;
  s.EInitial = 0.3;
  s.CellMode = 2;
  // Cell mode 2 is open circuit; with the cell on, the correction is EInitial.
  EXPECT_EQ(GetEdcCorrection_Z5Panel(0), 0.0) << "no E correction at open-cell potential";
  s.CellMode = 0;
  EXPECT_EQ(GetEdcCorrection_Z5Panel(0), 0.3);
  Scale_Z5Scale.CurrentOutFactor[5] = 1.01;
  Scale_Z5Scale.CurrentOutOffset[5] = 0.002;
  SetCurrentRange_Z5Panel(5);
  double factor = 0, offset = 0;
  GetCurrentReadScale_Z5Panel(0, factor, offset);
  // Range 5 has a gain of 5000, so the factor is 1.01/5000 and the offset is the scale offset
  // times that factor.
  EXPECT_DOUBLE_EQ(factor, 1.01 / 5000.0);
  EXPECT_DOUBLE_EQ(offset, 0.002 * 1.01 / 5000.0);
  s.Z5.StimInScale = 2;
  Scale_Z5Scale.StimScaleFactor[2] = 0.98;
  Scale_Z5Scale.StimScaleOffset[2] = 0.001;
  GetVoltageStimScale_Z5Panel(0, factor, offset);
  // Stimulus input scale 2 multiplies by 50. The current stimulus scale also multiplies by the
  // 5000 gain of range 5.
  EXPECT_DOUBLE_EQ(factor, 0.98 * 50.0);
  EXPECT_DOUBLE_EQ(offset, 0.001 * 0.98 * 50.0);
  GetCurrentStimScale_Z5Panel(0, factor, offset);
  EXPECT_DOUBLE_EQ(factor, 0.98 * 50.0 * 5000.0);
}

TEST_F(Z5PanelTest, ThePanelKeepsOnlyWhatTheRegistersTook) {
  SelectedBoard_Z5Set = 1;
  // Filter 9 is refused and filter 3 stays, with its 6000 Hz bandwidth.
  SetCurrentFilter_Z5Panel(3);
  SetCurrentFilter_Z5Panel(9);
  EXPECT_EQ(State_ZentoTypes.Z5.CurrentFilter, 3);
  EXPECT_EQ(State_ZentoTypes.CurrentBandwidth, 6000.0);
  SetModelCell_Z5Panel(4);  // board 1 knows 0..3
  EXPECT_EQ(State_ZentoTypes.Z5.ModelCell, 0);
  EXPECT_EQ(Error_ZentoTypes, RangeError_ZentoTypes);
  // Scale 7 is refused and the scale stays at 0.
  SetStimInScale_Z5Panel(7);
  EXPECT_EQ(State_ZentoTypes.Z5.StimInScale, 0);
}

TEST_F(Z5PanelTest, TwoPotentiostatsAreNeverOnAndAtOpenCellTogether) {
  Version('B');
  const struct {
    const char* what;
    int32_t active;
    uint8_t disk, ring, galvanostaticDisk, asked;
    uint8_t diskAfter, ringAfter;
  } cases[] = {
      {"ring switched on while the disk is at OCP", 1, 2, 1, 0, 0, 1, 0},
      {"ring set to OCP", 1, 0, 0, 0, 2, 1, 2},
      {"disk set to OCP", 0, 0, 0, 0, 2, 2, 1},
      {"galvanostatic disk: a ring at OCP goes to standby", 0, 0, 2, 1, 0, 0, 1},
      {"both on", 0, 1, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SetActiveAmpl_Z5Panel(0);
    State_ZentoTypes.CellMode = c.disk;
    State_ZentoTypes.AmplMode = c.galvanostaticDisk;
    States_ZentoTypes[1].CellMode = c.ring;
    SetActiveAmpl_Z5Panel(c.active);
    EXPECT_TRUE(SetCellMode_Z5Panel(c.asked)) << c.what;
    EXPECT_EQ(GetDiskStatePtr_Z5Panel()->CellMode, c.diskAfter) << c.what;
    EXPECT_EQ(GetRingStatePtr_Z5Panel()->CellMode, c.ringAfter) << c.what;
  }
  // Board 1's switches follow the disk, board 2's working electrode the ring.
  EXPECT_EQ(SwitchState_Z5Set_51[33] & 3, 1) << "cell on, standby off";
  EXPECT_EQ(SwitchState_Z5Set_52[30] & 1, 1);
}

TEST_F(Z5PanelTest, BothAmplifierSettingsReachTheOtherBoard) {
  // The simulated Brio3 together with SendToHardware lets the register writes reach the interface.
  Open(SimBoardKind::Brio3);
  SendToHardware_Z5Set = true;
  Version('B');
  // The voltage filter chosen on the disk is also copied into the ring's state and written to
  // board 2's registers.
  SetVoltageFilter_Z5Panel(2);
  EXPECT_EQ(States_ZentoTypes[1].Z5.VoltageFilter5, 2);
  EXPECT_EQ(SwitchState_Z5Set_52[61], 0);
  EXPECT_EQ(SwitchState_Z5Set_52[53] & 8, 8);
  EXPECT_EQ(SelectedBoard_Z5Set, 1) << "the selection comes back";

  // The Zento 58 with its Kova 6 board active: nothing on board 2, the disk's
  // filter on board 1 and in copy 0.
  InitModule_Z5Set_52();
  Version('C');
  SetActiveAmpl_Z5Panel(1);
  StartCapture_SimWorld();
  SetCurrentFilter_Z5Panel(1);
  // Flushes the register cache so the captured words reach the interface before the checks.
  FlushCache_VornBoards();
  EXPECT_EQ(States_ZentoTypes[0].Z5.CurrentFilter, 1);
  EXPECT_EQ(SwitchState_Z5Set_51[60], 8);
  // Only the select group (12) is written for both boards, whatever they are.
  for (uint16_t a = 0; a < 64; ++a) {
    if (a != 12) {
      EXPECT_EQ(SwitchState_Z5Set_52[a], 0) << a;
    }
  }
  // This time the selection is left on board 2.
  EXPECT_EQ(SelectedBoard_Z5Set, 2);
}

TEST_F(Z5PanelTest, BoosterMarkerFileWinsOverTheMultiplexer) {
  Open(SimBoardKind::Brio3);
  // The marker file sets BoosterPresent to 2, and a later GetDefaultState keeps it.
  Marker("ZentoBooster.On", "50\n");
  SetActiveAmpl_Z5Panel(0);
  LoadTheState_Z5Panel();
  EXPECT_EQ(State_ZentoTypes.BoosterPresent, 2);
  GetDefaultState_Z5Panel();
  EXPECT_EQ(State_ZentoTypes.BoosterPresent, 2);
}

TEST_F(Z5PanelTest, ManualStandbyWinsOverTheAskedCellMode) {
  const int32_t device = Open(SimBoardKind::Brio3);
  // Sets simulated status bits on input 17. With them, the request to switch the cell on fails:
  // the cell goes to standby and Overload is set.
  SetDigitalInput_SimWorld(device, 17, 0x0700, 0x0500);
  SetActiveAmpl_Z5Panel(0);
  EXPECT_FALSE(SetCellMode_Z5Panel(0));
  EXPECT_EQ(State_ZentoTypes.CellMode, 1);
  EXPECT_TRUE(State_ZentoTypes.Overload);
}

TEST_F(Z5PanelTest, VersionsNamesAndChannels) {
  // ',' and 'D' are not known letters; an unknown letter such as 'X' still gets the family's
  // generic name.
  EXPECT_TRUE(KnownVersion_Z5Panel('B'));
  EXPECT_FALSE(KnownVersion_Z5Panel(','));
  EXPECT_FALSE(KnownVersion_Z5Panel('D'));
  char name[16] = {};
  VersionToName_Z5Panel('C', name);
  EXPECT_STREQ(name, "Zento58_USB");
  VersionToName_Z5Panel('X', name);
  EXPECT_STREQ(name, "Zento50_USB");
  Version('C');
  EXPECT_TRUE(Kova6_is_Present_Z5Panel());
  EXPECT_FALSE(Kova6_is_Active_Z5Panel());
  // With the ring active as the Kova 6 board, its channels are current ADC 4 and stimulus DAC 2,
  // while the disk's copy keeps current ADC 6.
  SetActiveAmpl_Z5Panel(1);
  EXPECT_TRUE(Kova6_is_Active_Z5Panel());
  EXPECT_EQ(State_ZentoTypes.CurrentAdc, 4);
  EXPECT_EQ(State_ZentoTypes.StimDac, 2);
  EXPECT_EQ(States_ZentoTypes[0].CurrentAdc, 6);
}

}  // namespace
