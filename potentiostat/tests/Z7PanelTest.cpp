/*
 * Tests the Zento 70 panel layer in two parts. The first part covers lookups from the version
 * letter: model name, capability word, second amplifier, and ADC and DAC channels. It also covers
 * the range, gain and filter tables. The second part, through the Z7PanelSettings fixture, covers
 * setters that change only the register image in SwitchState_Z7Set. Each fixture test first calls
 * Letter, so it starts from a known version with no leftover error. Results are read from
 * State_ZentoTypes and its two slots, from the register image, and from the notebook text
 * PotFixture captures.
 */
#include <gtest/gtest.h>

#include <string>

#include "potentiostat/Z7Panel.h"
#include "potentiostat/ZentoTypes.h"

namespace {

TEST(Z7PanelTest, VersionLettersGiveNameCapabilitiesAndChannels) {
  // The state-field mapping reads the module's BoardType, so the module is reset before the loop
  // sets the board for each case.
  InitModule_ZentoTypes();
  const struct {
    char letter;
    uint8_t board;
    const char* name;
    uint16_t caps;
    bool ring;
  } cases[] = {{'A', 0, "Zento71", 28, false},    {'B', 3, "Zento79_USB", 13, false},
               {'E', 0, "Zento74", 26, true},     {'K', 0, "Zento74_USB", 26, true},
               {'L', 0, "Zento71_USB", 250, false}, {'M', 0, "Zento79_USB", 235, false},
               {'N', 0, "Zento74_USB", 250, true}, {'Z', 0, "Zento70", 26, false}};
  for (const auto& c : cases) {
    State_ZentoTypes.BoardType = c.board;
    char name[16] = {};
    // Letter 'B' is the only case run with board 3, and the only one expected to set TestDac (10).
    VersionToName_Z7Panel(c.letter, name);
    EXPECT_STREQ(name, c.name) << c.letter;
    ZentoState s{};
    s.VersionLetter = c.letter;
    // AmplKind 1 with CurrentRange 3 must give CurrentGain 1000. This fits ranges 0, 7, 9 and 11
    // giving 1, 1e7, 1e9 and 1e11 in the settings tests below.
    s.AmplKind = 1;
    s.Z7.CurrentRange = 3;
    VersionToStateFields_Z7Panel(s);
    EXPECT_EQ(s.Z7.Capabilities, c.caps) << c.letter;
    EXPECT_EQ(s.HasSecondAmpl, c.ring) << c.letter;
    EXPECT_EQ(s.TestDac, c.board == 3 ? 10 : 0);
    EXPECT_EQ(s.CurrentGain, 1000.0);
    EXPECT_EQ(s.StatusInput, 1);
  }
  // KnownVersion_Z7Panel is only queried after InitModule_Z7Panel has run.
  InitModule_Z7Panel();
  for (char letter : {'A', 'N'}) EXPECT_TRUE(KnownVersion_Z7Panel(letter)) << letter;
  for (char letter : {'O', ',', ' '}) EXPECT_FALSE(KnownVersion_Z7Panel(letter)) << letter;
}

TEST(Z7PanelTest, ChannelAssignmentFollowsLetterAndAmplifier) {
  InitModule_ZentoTypes();
  // Each case gives the letter, the amplifier index and the expected stimulus DAC, voltage ADC and
  // current ADC. 'N' and 'C' put amplifier 0 on DAC 3 with ADCs 5 and 6; 'E' puts it on DAC 0 with
  // ADCs 0 and 1.
  const struct {
    char letter;
    uint8_t index;
    int16_t stim, volt, curr;
  } cases[] = {{'N', 0, 3, 5, 6}, {'N', 1, 2, 3, 4}, {'E', 0, 0, 0, 1}, {'E', 1, 1, 2, 3}, {'C', 0, 3, 5, 6}};
  for (const auto& c : cases) {
    ZentoState s{};
    s.VersionLetter = c.letter;
    // Unlike kind 1 above, AmplKind 2 is expected to give StatusInput 0 and the mux on ADC 7.
    s.AmplKind = 2;
    s.AmplIndex = c.index;
    VersionToStateFields_Z7Panel(s);
    EXPECT_EQ(s.StimDac, c.stim) << c.letter << int(c.index);
    EXPECT_EQ(s.VoltageAdc, c.volt) << c.letter << int(c.index);
    EXPECT_EQ(s.CurrentAdc, c.curr) << c.letter << int(c.index);
    EXPECT_EQ(s.StatusInput, 0);
    EXPECT_EQ(s.MuxAdc, 7);
  }
  ZentoState none{};
  none.VersionLetter = 'N';
  // Kind 5 gets no capability word, so even letter 'N', which gives 250 under kind 1, leaves it
  // zero.
  none.AmplKind = 5;
  VersionToStateFields_Z7Panel(none);
  EXPECT_EQ(none.Z7.Capabilities, 0) << "only the register-controlled kinds";
}

TEST(Z7PanelTest, RangeAndFilterTables) {
  char text[8];
  DecodeCurrentGain_Z7Panel(13, text);
  EXPECT_STREQ(text, "50A");
  DecodeCurrentGain_Z7Panel(14, text);
  EXPECT_STREQ(text, "???");
  // Range code 11 gives a gain of 1e11, while 12 drops to 0.5, the value the booster range reaches
  // in the settings test below.
  EXPECT_EQ(RealCurrentGain_Z7Panel(11), 1e11);
  EXPECT_EQ(RealCurrentGain_Z7Panel(12), 0.5);
  EXPECT_EQ(MaxCurrent_Z7Panel(0), 2.0);
  // A negative range code is expected to give the same 2.0 as range 0.
  EXPECT_EQ(MaxCurrent_Z7Panel(-1), 2.0);
  // The flag changes the result for one code: code 3 gives 1e6 without it and 100e3 with it.
  EXPECT_EQ(VoltageFilterToBandidth_Z7Panel(0, true), 10.0);
  EXPECT_EQ(VoltageFilterToBandidth_Z7Panel(2, false), 1e3);
  EXPECT_EQ(VoltageFilterToBandidth_Z7Panel(3, false), 1e6);
  EXPECT_EQ(VoltageFilterToBandidth_Z7Panel(3, true), 100e3);
}

}  // namespace

#include "potentiostat/Z7Scale.h"
#include "potentiostat/Z7Set.h"
#include "potentiostat/tests/PotFixture.h"

namespace {

// The panel on the register image alone (nothing sent), with the default
// scale and a state of the given letter.
class Z7PanelSettings : public PotFixture {
 protected:
  void SetUp() override {
    PotFixture::SetUp();
    // The scale module is reinitialised for every test, so Scale_Z7Scale holds its default tables
    // when the setters read from it.
    InitModule_Z7Scale();
    InitModule_Z7Panel();
    // Overrides the 2.0 that InitModule_ZentoTypes gives the cell activation delay, for the
    // cell-mode tests.
    CellActivateDelay_ZentoTypes = 0.0;
  }
  // The state is reset first, then the letter is applied. Error_ZentoTypes is cleared last, so a
  // test sees only the errors its own calls raise.
  void Letter(char letter) {
    InitState_Z7Panel();
    AssignVersion_Z7Panel(letter);
    Error_ZentoTypes = 0;
  }
};

TEST_F(Z7PanelSettings, RangesMapToTheHardwareThereIs) {
  Letter('L');
  struct Case {
    uint8_t booster;
    bool preamp;
    int32_t request, range, hardware;
    double gain;
  };
  // With booster 1, request 13 ends on range 12 (gain 0.5); with booster 2, request 12 ends on
  // range 13 (gain 0.2). Both run on hardware range 2. Without a booster, request 13 falls back to
  // range 0. Request 9 becomes 7 without the external preamp and stays 9 with it. With the preamp,
  // request 3 goes up to 11.
  const Case cases[] = {
      {1, false, 13, 12, 2, 0.5}, {2, false, 12, 13, 2, 0.2}, {0, false, 13, 0, 0, 1.0},
      {0, false, 9, 7, 7, 1e7},   {0, true, 3, 11, 11, 1e11}, {0, true, 9, 9, 9, 1e9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    State_ZentoTypes.BoosterPresent = c.booster;
    State_ZentoTypes.Z7.ExtPreAmpActive = c.preamp;
    // The offsets are seeded so registers 16 and 17 can be traced to their source. For example,
    // hardware range 7 expects 2007 in register 17.
    Scale_Z7Scale.ProbeOffset[3] = 1111;
    Scale_Z7Scale.CurrAmpOffset[c.hardware < 12 ? c.hardware : 0] = uint16_t(2000 + c.hardware);
    SetCurrentRange_Z7Panel(c.request);
    EXPECT_EQ(State_ZentoTypes.Z7.CurrentRange, c.range);
    EXPECT_EQ(State_ZentoTypes.Z7.HardwareRange, c.hardware);
    EXPECT_EQ(State_ZentoTypes.CurrentGain, c.gain);
    // The booster counts as active only when one is present and the hardware range is 2.
    EXPECT_EQ(State_ZentoTypes.BoosterActive, c.booster != 0 && c.hardware == 2);
    EXPECT_EQ((SwitchState_Z7Set[34] & 8) == 0, State_ZentoTypes.BoosterActive) << "booster switch, active low";
    EXPECT_EQ(SwitchState_Z7Set[17], 2000 + c.hardware) << "the range's current offset";
    if (c.preamp && c.range == 11) {
      EXPECT_EQ(State_ZentoTypes.Z7.PreAmpRange, 2);
      EXPECT_EQ(SwitchState_Z7Set[16], 1111) << "probe offset 3";
    }
  }
}

TEST_F(Z7PanelSettings, IRCompensationSteps) {
  Letter('L');
  SetCurrentRange_Z7Panel(3);
  // Range 3 sets the ohm scale. 5000 ohm lies beyond its full scale, so the code clamps to 4095.
  SetIRCompensation_Z7Panel(true, 5000.0);
  EXPECT_EQ(SwitchState_Z7Set[20], 4095);
  EXPECT_TRUE(State_ZentoTypes.IRCompOn);
  // Range 3's full scale is 100 ohm in a hair more than 4095 steps: the
  // largest code, 4095, stands for just under 100 ohm.
  EXPECT_LT(State_ZentoTypes.IRCompensation, 100.0);
  EXPECT_NEAR(State_ZentoTypes.IRCompensation, 100.0, 1e-12);
  SetIRCompensation_Z7Panel(true, 0.01);  // below one step: off in the hardware
  EXPECT_EQ(SwitchState_Z7Set[20], 0);
  EXPECT_EQ(SwitchState_Z7Set[30] & 8, 0);
  // With the external preamp on range 8, compensation stays off and its code stays 0. The
  // requested 5000 ohm is still stored.
  State_ZentoTypes.Z7.ExtPreAmpActive = true;
  SetCurrentRange_Z7Panel(8);
  SetIRCompensation_Z7Panel(true, 5000.0);
  EXPECT_FALSE(State_ZentoTypes.IRCompOn);
  EXPECT_EQ(State_ZentoTypes.IRCompensation, 5000.0);
  EXPECT_EQ(SwitchState_Z7Set[20], 0);
}

TEST_F(Z7PanelSettings, FiltersAndBandwidthsByVersion) {
  Letter('L');  // stimulus filter by DAC (bit 7)
  // For 'L', code 2 is stored as 4 with a 1e6 bandwidth. Letter 'C' below keeps code 2 and gives
  // 5e3.
  SetStimFilter_Z7Panel(2);
  EXPECT_EQ(State_ZentoTypes.Z7.StimFilter, 4);
  EXPECT_EQ(State_ZentoTypes.StimFilterBandwidth, 1e6);
  SetStimFilter_Z7Panel(6);
  // Code 6 puts the scale's second stimulus-filter DAC value into register 21.
  EXPECT_EQ(SwitchState_Z7Set[21], Scale_Z7Scale.StimFilterDac[1]);
  Letter('C');
  SetStimFilter_Z7Panel(2);
  EXPECT_EQ(State_ZentoTypes.Z7.StimFilter, 2);
  EXPECT_EQ(State_ZentoTypes.StimFilterBandwidth, 5e3);
  // For 'C', code 9 is accepted, and the stored value is read from slot 1 of States_ZentoTypes.
  SetControlBandwidth_Z7Panel(9);
  EXPECT_EQ(Error_ZentoTypes, 0);
  EXPECT_EQ(States_ZentoTypes[1].Z7.ControlBandwidth, 9);
  Letter('A');
  SetControlBandwidth_Z7Panel(9);
  // For 'A', the same code raises a range error, and the default 6 is kept.
  EXPECT_EQ(Error_ZentoTypes, RangeError_ZentoTypes);
  EXPECT_EQ(State_ZentoTypes.Z7.ControlBandwidth, 6) << "unchanged";
  // 20 Hz asks for the lowest codes of the Bessel group.
  SetCurrFilter_Z7Panel(20.0, 0);
  EXPECT_EQ(SwitchState_Z7Set[10], 1);
  EXPECT_EQ(SwitchState_Z7Set[12], 1);
  // Code 1 in each group is the floor. The bandwidth is the mean of about 70.57 and 62.93, roughly
  // 66.75 Hz, which is above the 20 Hz requested. MinCurrentBandwidth_Z7Panel reports the same
  // floor.
  EXPECT_DOUBLE_EQ(State_ZentoTypes.CurrentBandwidth, 0.5 * (1 / 0.01417 + 1 / 0.01589));
  EXPECT_DOUBLE_EQ(MinCurrentBandwidth_Z7Panel(), State_ZentoTypes.CurrentBandwidth);
  // Far above the top code both groups stop at 255.
  SetCurrFilter_Z7Panel(1e6, 1);
  EXPECT_EQ(SwitchState_Z7Set[10], 255);
  EXPECT_EQ(SwitchState_Z7Set[12], 255);
  // A request of 0 with response 2 gives a 300 kHz bandwidth and stores 1 as the last response.
  SetCurrFilter_Z7Panel(0.0, 2);
  EXPECT_EQ(State_ZentoTypes.CurrentBandwidth, 300000.0);
  EXPECT_EQ(State_ZentoTypes.Z7.CurrFilterLastResponse, 1);
}

TEST_F(Z7PanelSettings, OnlyOneAmplifierInOpenCircuit) {
  Letter('N');
  // The ring starts in open circuit (mode 2). The disk's OCP request must push it to standby (mode
  // 1).
  States_ZentoTypes[1].CellMode = 2;
  EXPECT_TRUE(SetCellMode_Z7Panel(2));
  EXPECT_EQ(States_ZentoTypes[0].CellMode, 2);
  EXPECT_EQ(States_ZentoTypes[1].CellMode, 1) << "the ring goes to standby";
  EXPECT_NE(SwitchState_Z7Set[33] & 4, 0) << "disk OCP switch";
  // A galvanostatic disk keeps the ring out of OCP, also when the ring asks.
  SetCellMode_Z7Panel(1);
  SetAmplMode_Z7Panel(1);
  SetActiveAmpl_Z7Panel(1);
  EXPECT_EQ(State_ZentoTypes.AmplIndex, 1);
  // With the ring now active, its OCP request becomes standby because the disk stays
  // galvanostatic.
  SetCellMode_Z7Panel(2);
  EXPECT_EQ(State_ZentoTypes.CellMode, 1);
  EXPECT_EQ(States_ZentoTypes[0].AmplMode, 1) << "the ring's change leaves the disk galvanostatic";
}

TEST_F(Z7PanelSettings, IdentificationStringFromTheMarkerFile) {
  struct Case {
    const char* line;
    bool accepted;
    uint8_t error;
    char letter;
    const char* serial;
  };
  // Six digits alone are faulty, and six digits plus an unknown letter are an unknown version.
  // Both leave letter 'F' and empty serials. A known trailing letter becomes the version, and the
  // digits become the serial.
  const Case cases[] = {{"123456", false, EEPROMStringFaulty_ZentoTypes, 'F', ""},
                        {"123456Q", false, UnknownVersion_ZentoTypes, 'F', ""},
                        {"123456N", true, 0, 'N', "123456"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Letter('A');
    State_ZentoTypes.BoardType = 0;
    // The identification line is read from this marker file and ends with a newline.
    Marker("Zento70Version.On", std::string(c.line) + "\n");
    CaptureNotebook();
    EXPECT_EQ(ReadSerialString_Z7Panel(), c.accepted);
    // The line is echoed in quotes as FileVersion whether or not it is accepted.
    EXPECT_NE(notebook_.find(std::string("\nFileVersion: \"") + c.line + "\"\n"), std::string::npos) << notebook_;
    if (!c.accepted) {
      EXPECT_EQ(Error_ZentoTypes, c.error);
    }
    // Letter and serial must agree across State_ZentoTypes, slot 1 of States_ZentoTypes and slot 1
    // of Scales_Z7Scale.
    EXPECT_EQ(State_ZentoTypes.VersionLetter, c.letter);
    EXPECT_STREQ(State_ZentoTypes.SerialNumber, c.serial);
    EXPECT_STREQ(Scales_Z7Scale[1].SerialNumber, c.serial);
    EXPECT_EQ(States_ZentoTypes[1].VersionLetter, c.letter);
  }
}

TEST_F(Z7PanelSettings, DefaultStateKeepsTheInstrumentAndTheChemistry) {
  Letter('N');
  State_ZentoTypes.PH = 7.4;
  // pH, serial and letter are set to values that must survive the defaults; range 5 and cell mode
  // 0 must be reset.
  State_ZentoTypes.Z7.CurrentRange = 5;
  State_ZentoTypes.CellMode = 0;
  Assign_Strings(State_ZentoTypes.SerialNumber, "222333");
  // A booster marker file holding 50 is expected to yield BoosterPresent 2.
  Marker("ZentoBooster.On", "50\n");
  GetDefaultState_Z7Panel();
  EXPECT_EQ(State_ZentoTypes.PH, 7.4);
  EXPECT_STREQ(State_ZentoTypes.SerialNumber, "222333");
  EXPECT_EQ(State_ZentoTypes.VersionLetter, 'N');
  EXPECT_STREQ(State_ZentoTypes.StateID, "Z7STATE");
  EXPECT_EQ(State_ZentoTypes.Z7.CurrentRange, 1);
  EXPECT_EQ(State_ZentoTypes.CellMode, 1);
  EXPECT_EQ(State_ZentoTypes.Z7.ControlBandwidth, 6);
  EXPECT_EQ(State_ZentoTypes.Z7.RingMuxChannel, 1);
  EXPECT_EQ(State_ZentoTypes.BoosterPresent, 2);
  EXPECT_TRUE(State_ZentoTypes.TakeOverOnModeSwitch);
  // Capabilities come back as the 250 that the letter table gives 'N'.
  EXPECT_EQ(State_ZentoTypes.Z7.Capabilities, 250);
}

TEST_F(Z7PanelSettings, OverloadBitsByLetter) {
  // For 'H', bit 9 is the second amplifier's overload. It marks slot 1 and leaves the active state
  // clear.
  Letter('H');
  EXPECT_TRUE(Overload_Z7Panel(1u << 9));
  EXPECT_TRUE(States_ZentoTypes[1].Overload);
  EXPECT_FALSE(State_ZentoTypes.Overload);
  // From 'N' on, bit 9 no longer counts, and the value 2 signals overload instead.
  Letter('N');
  EXPECT_FALSE(Overload_Z7Panel(1u << 9));
  EXPECT_TRUE(Overload_Z7Panel(2));
  Letter('L');  // no ring: its bit means nothing
  EXPECT_FALSE(Overload_Z7Panel(2));
  // Bit 0 is the active amplifier's overload and sets State_ZentoTypes.Overload.
  EXPECT_TRUE(Overload_Z7Panel(1));
  EXPECT_TRUE(State_ZentoTypes.Overload);
}

}  // namespace
