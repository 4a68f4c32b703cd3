/*
 * Tests the output side and the scalings of the amplifier module against a simulated Brio-2 board.
 * The cases cover volts to DAC units with clipping, where the holding potential goes for each
 * amplifier family, and the digital output word. They also cover the Y range of the monitor
 * inputs, the oscilloscope title, and the data factor and offset of recorded monitor traces. SetUp
 * saves the configuration and the I/O controls' DAC hook, opens the simulated board, and gives
 * every DA and AD channel factor 1 and offset 0 so that volts pass through unchanged. It also
 * records in Shown each DAC value the I/O controls are asked to show. TearDown restores the hook
 * and the configuration.
 */
#include "amplifier/Amplifier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "amplifier/Kova5n.h"
#include "amplifier/PotAmplInit.h"
#include "potentiostat/Pot58.h"
#include "daq/BrioBase.h"
#include "platform/sim/SimWorld.h"
#include "potentiostat/PotBase.h"
#include "potentiostat/Z5Panel.h"
#include "potentiostat/tests/PotFixture.h"
#include "storage/Digitizer.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "platform/sys/tests/Restore.h"

namespace {

// Pairs of DAC number and value handed to the I/O controls' hook, in call order; emptied in SetUp.
std::vector<std::pair<int32_t, double>> Shown;

// A Brio-2 looped back, the potentiostat program's channels: current on
// ADC 0, voltage on ADC 1, the stimulus on DAC 0.
class AmplifierHolding : public PotFixture {
 protected:
  void SetUp() override {
    PotFixture::SetUp();
    saved_ = Settings_Setup;
    savedShow_ = Hook_UpdateDac_IOControls;
    // The simulated board opened here is what DacVolts_SimWorld and DigitalOut_SimWorld read back
    // from in the tests.
    device_ = Open(SimBoardKind::Brio2);
    Settings_Setup.ActiveAmpl = 3;
    Settings_Setup.ADBoard = 0;
    Settings_Setup.HoldOut = 0;
    Settings_Setup.CurrentIn = 0;
    Settings_Setup.VoltageIn = 1;
    Settings_Setup.CCStimScale = 1.0;
    // With factor 1 and offset 0 on every channel, the expected DAC volts in the cases equal the
    // values asked for, with no conversion to trace.
    for (DigitizerChannel& c : IO_Digitizer.daChannels) {
      c.factor = 1.0;
      c.offset = 0.0;
    }
    for (DigitizerChannel& c : IO_Digitizer.adChannels) {
      c.factor = 1.0;
      c.offset = 0.0;
    }
    // EnableBrio_Amplifier lets the amplifier functions write to the board; the digital-word test
    // turns it off to show that nothing is sent then.
    EnableBrio_Amplifier = true;
    Shown.clear();
    Hook_UpdateDac_IOControls = [](int32_t dac, double value) { Shown.push_back({dac, value}); };
  }
  void TearDown() override {
    Hook_UpdateDac_IOControls = savedShow_;
    Settings_Setup = saved_;
    PotFixture::TearDown();
  }
  ConfigurationRecord saved_;
  void (*savedShow_)(int32_t, double) = nullptr;
};

TEST_F(AmplifierHolding, DacUnitsClipSymmetricallyAndGiveBackWhatFits) {
  // Units per volt of DAC 0 are read from the interface module, so the expected unit counts follow
  // whatever scale the simulated board reports.
  const double perVolt = DacUnitsPerVolt_BrioBase[0];
  ASSERT_GT(perVolt, 0.0);
  struct Case {
    double value, factor, offset;
    int32_t units;
    double clipped;
  };
  // A value within range becomes value x units per volt, rounded. A value past full scale is
  // clipped to +32767 or -32767, and the value argument is rewritten to what was really output,
  // traced back through the channel's offset and factor. For example, 1000 V with factor 2 and
  // offset 0.5 clips at 32767 units and gives back (32767 / perVolt - 0.5) / 2.
  const Case cases[] = {
      {1.0, 1.0, 0.0, int32_t(std::lround(perVolt)), 1.0},
      {1.0e3, 1.0, 0.0, 32767, 32767.0 / perVolt},
      {-1.0e3, 1.0, 0.0, -32767, -32767.0 / perVolt},  // never -32768
      {1.0e3, 2.0, 0.5, 32767, (32767.0 / perVolt - 0.5) / 2.0},
  };
  for (const Case& c : cases) {
    IO_Digitizer.daChannels[1].factor = c.factor;
    IO_Digitizer.daChannels[1].offset = c.offset;
    double value = c.value;
    EXPECT_EQ(VoltToDacUnits_Amplifier(value, 1), c.units) << c.value;
    EXPECT_DOUBLE_EQ(value, c.clipped) << c.value;
  }
  double value = 1.0;
  // Channel -1 and channel DacChannels_BrioBase lie outside the interface's DACs and both give 0
  // units.
  EXPECT_EQ(VoltToDacUnits_Amplifier(value, -1), 0);
  EXPECT_EQ(VoltToDacUnits_Amplifier(value, DacChannels_BrioBase), 0);

  // Galvanostatic on the stimulus output: current gain over the stimulus scale.
  State_ZentoTypes.AmplMode = 1;
  // Gain 1e6 over stimulus scale 1e6 is a factor of 1, so 0.5 V stays 0.5 V and gives 0.5 x
  // perVolt units.
  State_ZentoTypes.CurrentGain = 1e6;
  Settings_Setup.CCStimScale = 1e6;
  value = 0.5;
  EXPECT_EQ(VoltToDacUnits_Amplifier(value, 0), int32_t(std::lround(0.5 * perVolt)));
  // No scale: the table's factor, and a note, once for each value that
  // comes (a negative one first, so that 0 is new here).
  Settings_Setup.CCStimScale = -1.0;
  // The note for -1 is written before CaptureNotebook starts, so the capture holds only what the
  // value 0 produces.
  VoltToDacUnits_Amplifier(value, 0);
  Settings_Setup.CCStimScale = 0.0;
  CaptureNotebook();
  value = 0.5;
  // With a scale of 0, the table's factor of 1 set in SetUp is used, so the units are the same as
  // in the scaled case above.
  EXPECT_EQ(VoltToDacUnits_Amplifier(value, 0), int32_t(std::lround(0.5 * perVolt)));
  EXPECT_NE(notebook_.find("\"CCStimScale\" is 0 or less"), std::string::npos) << notebook_;
  notebook_.clear();
  VoltToDacUnits_Amplifier(value, 0);
  EXPECT_EQ(notebook_, "") << "the same value again: no second note";
}

// Amplifier mode 3 puts the holding on DAC 0 and stores the same 0.25 V in HoldingDac, in the
// Zento state's E-initial, and in the DA channel's holding value with holding mode 3. The last
// value shown is 0.25 on DAC 0.
TEST_F(AmplifierHolding, HoldingGoesToTheDacOrIntoTheZento50) {
  State_StimBase.AmplifierMode = 3;
  State_StimBase.HoldingPotential = 0.25;
  State_ZentoTypes.EInitial = 0.0;
  SetVHold_Amplifier();
  EXPECT_NEAR(DacVolts_SimWorld(device_, 0), 0.25, 1e-3);
  EXPECT_EQ(State_StimBase.HoldingDac, 0.25);
  EXPECT_EQ(State_ZentoTypes.EInitial, 0.25);
  EXPECT_EQ(IO_Digitizer.daChannels[0].holdingValue, 0.25);
  EXPECT_EQ(IO_Digitizer.daChannels[0].holdingMode, 3);
  ASSERT_FALSE(Shown.empty());
  EXPECT_EQ(Shown.back(), (std::pair<int32_t, double>{0, 0.25}));

  // A vanishing holding value is exactly 0, in the galvanostatic I-initial.
  State_StimBase.AmplifierMode = 4;
  // 1e-16 V comes out exactly 0 in I-initial, HoldingDac and on the DAC, while E-initial keeps the
  // 0.25 V of the first step.
  State_StimBase.HoldingPotential = 1e-16;
  State_ZentoTypes.AmplMode = 0;
  SetVHold_Amplifier();
  EXPECT_EQ(State_ZentoTypes.IInitial, 0.0);
  EXPECT_EQ(State_ZentoTypes.EInitial, 0.25);
  EXPECT_EQ(State_StimBase.HoldingDac, 0.0);
  EXPECT_NEAR(DacVolts_SimWorld(device_, 0), 0.0, 1e-3);

  // The Zento 50 takes the holding potential itself: its stimulus DAC stays
  // at 0 and the I/O controls show 0.0.
  InitAllModules_Z5Panel();
  // Version 'C' with amplifier 0 active and stimulus DAC 0: the 0.4 V lands in E-initial only, and
  // DAC 0 stays at 0.
  Settings_Setup.ActiveAmpl = 1;
  AssignVersion_Z5Panel('C');
  SetActiveAmpl_Z5Panel(0);
  State_ZentoTypes.StimDac = 0;
  State_StimBase.AmplifierMode = 3;
  State_StimBase.HoldingPotential = 0.4;
  Shown.clear();
  SetVHold_Amplifier();
  EXPECT_NEAR(DacVolts_SimWorld(device_, 0), 0.0, 1e-3);
  EXPECT_EQ(State_ZentoTypes.EInitial, 0.4);
  ASSERT_FALSE(Shown.empty());
  EXPECT_EQ(Shown.back(), (std::pair<int32_t, double>{0, 0.0}));
}

// The Zento 58 board adds no holding of its own: its stimulus DAC keeps the
// holding the series' templates start from, also after the board's
// channels were scaled again for the new holding.
TEST_F(AmplifierHolding, TheZento58BoardsStimulusDacKeepsItsHolding) {
  // The scaling hook is pointed at the real PotAmplInit function for this test, so
  // SetVHold_Amplifier's rescaling of the board's channels really runs.
  Restore<void (*)(int32_t)> scaling{Hook_UpdateAdcAndDacValues_PotAmplInit, UpdateAdcAndDacValues_PotAmplInit};
  InitAllModules_Z5Panel();
  Settings_Setup.ActiveAmpl = 1;
  AssignVersion_Z5Panel('C');
  SetActiveAmpl_Z5Panel(1);
  // Amplifier 1 of version 'C' must be the Zento 58 board for the rest of the test to mean
  // anything, hence ASSERT and not EXPECT.
  ASSERT_TRUE(Kova6_is_Active_Z5Panel());
  // HoldOut is pointed at the board's stimulus DAC so that the checks below read that DA channel;
  // the ASSERT rejects a board without one.
  Settings_Setup.HoldOut = State_ZentoTypes.StimDac;
  ASSERT_GE(Settings_Setup.HoldOut, 0);
  State_StimBase.AmplifierMode = 3;
  // A negative and a positive holding are each expected unchanged in HoldingDac and in the
  // channel's holding and present values.
  for (const double holding : {-0.05, 0.08}) {
    State_StimBase.HoldingPotential = holding;
    SetVHold_Amplifier();
    EXPECT_EQ(State_StimBase.HoldingDac, holding);
    EXPECT_EQ(IO_Digitizer.daChannels[Settings_Setup.HoldOut].holdingValue, holding);
    EXPECT_EQ(IO_Digitizer.daChannels[Settings_Setup.HoldOut].presentValue, holding);
  }
}

TEST_F(AmplifierHolding, DigitalWordOfTheFirstBoardGeneration) {
  struct Case {
    uint8_t type, board;
    uint16_t word, out;
  };
  // With type 4 on board 0, word 0 comes out as 16384 (bit 14 set) and 0xFFFF as 0x7FFF (bit 15
  // cleared). With type 3, or with type 4 on board 1, 0x8001 goes out unchanged. The output is
  // read back from digital output 8.
  const Case cases[] = {{4, 0, 0, 16384}, {4, 0, 0xFFFF, 0x7FFF}, {3, 0, 0x8001, 0x8001}, {4, 1, 0x8001, 0x8001}};
  for (const Case& c : cases) {
    Settings_Setup.ActiveAmpl = c.type;
    Settings_Setup.ADBoard = c.board;
    OutputDigital_Amplifier(c.word);
    EXPECT_EQ(DigitalOut_SimWorld(device_, 8), c.out) << int(c.type) << " " << int(c.board);
  }
  // Without hardware access nothing goes out.
  EnableBrio_Amplifier = false;
  // With board access off, output 8 keeps 0x8001 from the last case.
  OutputDigital_Amplifier(0x0003);
  EXPECT_EQ(DigitalOut_SimWorld(device_, 8), 0x8001);
}

TEST_F(AmplifierHolding, RangesAndChannelsOfTheAmplifiers) {
  // Both amplifier states are reset first so that fields left by earlier tests cannot change the
  // ranges.
  State_ZentoTypes = ZentoState{};
  States_ZentoTypes[1] = ZentoState{};
  State_StimBase.MaxInVolts = 10.0;
  IO_Digitizer.adChannels[0].factor = 1e-6;
  State_ZentoTypes.CurrentAdc = 0;
  State_ZentoTypes.VoltageAdc = 1;
  State_ZentoTypes.AmplIndex = 0;
  State_ZentoTypes.HasSecondAmpl = true;
  States_ZentoTypes[1].CurrentAdc = 2;
  States_ZentoTypes[1].VoltageAdc = 3;
  IO_Digitizer.adChannels[2].factor = 1e-6;
  // 10 V full scale x 1e-6 A/V on the active current input gives a largest monitored current of
  // 1e-5 A.
  EXPECT_DOUBLE_EQ(MaxImonCurrent_Amplifier(), 1e-5);

  struct Case {
    uint8_t type;
    int32_t adc;
    uint8_t inputRange;
    uint8_t activeRange, otherRange;
    double range;
  };
  // Each case sets the amplifier type, the ADC's input-range code, and the current range of the
  // active and the second amplifier in both the Z7 and Z5 fields. For type 3 on ADC 0, range 1
  // gives the full 1e-5, while range 0 or input-range code 2 gives 2e-6. ADC 2 follows the second
  // amplifier's range. Type 7 gives 1e-5 here.
  const Case cases[] = {
      {3, 0, 0, 1, 1, 1e-5},   {3, 0, 0, 0, 1, 2e-6},   {3, 0, 2, 1, 1, 2e-6},  {3, 2, 0, 1, 0, 2e-6},
      {1, 0, 0, 0, 5, 2e-6},   {1, 1, 0, 0, 0, 10.0},  // a voltage channel keeps its range
      {1, 2, 1, 5, 0, 1e-6},   {7, 0, 0, 0, 0, 1e-5},
  };
  for (const Case& c : cases) {
    Settings_Setup.ActiveAmpl = c.type;
    Settings_Setup.AdcInputRanges[c.adc] = c.inputRange;
    State_ZentoTypes.Z7.CurrentRange = c.activeRange;
    State_ZentoTypes.Z5.CurrentRange5 = c.activeRange;
    States_ZentoTypes[1].Z7.CurrentRange = c.otherRange;
    States_ZentoTypes[1].Z5.CurrentRange5 = c.otherRange;
    EXPECT_DOUBLE_EQ(GetYRange_Amplifier(c.adc), c.range) << int(c.type) << " adc " << c.adc;
    // The input-range code goes back to 0, so each case starts with every ADC at code 0.
    Settings_Setup.AdcInputRanges[c.adc] = 0;
  }

  // Type 4 with a second amplifier counts ADC 0 to 3 as amplifier channels and ADC 4 as not.
  // Without the second amplifier, ADC 2 drops out, and type 5 claims ADC 0 as well.
  Settings_Setup.ActiveAmpl = 4;
  for (int32_t adc : {0, 1, 2, 3}) EXPECT_TRUE(IsAmplifierChannel_Amplifier(adc)) << adc;
  EXPECT_FALSE(IsAmplifierChannel_Amplifier(4));
  State_ZentoTypes.HasSecondAmpl = false;
  EXPECT_FALSE(IsAmplifierChannel_Amplifier(2));
  Settings_Setup.ActiveAmpl = 5;  // the Zento 80's channels are not register-assigned
  EXPECT_FALSE(IsAmplifierChannel_Amplifier(0));
}

TEST_F(AmplifierHolding, OscilloscopeTitle) {
  struct Case {
    double area;
    bool hide;
    uint8_t correction;
    const char* expected;
  };
  // The area is appended as " / I'= " plus number and "cm2": 0.5 as "0.500", 2.5 as "2.5" and 12.5
  // padded to " 12.5". Hidden density items leave the title as it was.
  const Case cases[] = {
      {0.5, false, 0, "T / I'= 0.500cm2"},
      {2.5, false, 0, "T / I'= 2.5cm2"},
      {12.5, false, 0, "T / I'=  12.5cm2"},
      {0.5, true, 0, "T"},
  };
  for (const Case& c : cases) {
    State_ZentoTypes.ElectrodeArea = c.area;
    Settings_Setup.HideDensityItems = c.hide;
    PotState_PotBase.ECorrection = c.correction;
    char title[80] = "T";
    AddToOsciTitle_Amplifier(title);
    EXPECT_STREQ(title, c.expected);
  }
  // Correction 1 appends E-zero and correction 2 the OCP. The number appears as 200 for 0.2 and as
  // -150 for -0.15, and the title ends in 'V'.
  Settings_Setup.HideDensityItems = true;
  State_ZentoTypes.EZero = 0.2;
  State_ZentoTypes.OCP = -0.15;
  for (uint8_t correction : {uint8_t(1), uint8_t(2)}) {
    PotState_PotBase.ECorrection = correction;
    char title[80] = "T";
    AddToOsciTitle_Amplifier(title);
    const std::string t = title;
    EXPECT_EQ(t.rfind(correction == 1 ? "T / E-zero= " : "T / OCP= ", 0), 0u) << t;
    EXPECT_NE(t.find(correction == 1 ? "200" : "-150"), std::string::npos) << t;
    EXPECT_EQ(t.back(), 'V') << t;
  }
  PotState_PotBase.ECorrection = 0;
}

TEST_F(AmplifierHolding, DataFactorOfCurrentDensityAndPotentialReference) {
  static ZentoState stored[2];
  stored[0] = ZentoState{};
  stored[1] = ZentoState{};
  stored[1].ElectrodeArea = 0.25;
  stored[1].EZero = 0.3;
  // The series-states hook returns the two stored states, which the cases with live set to false
  // read instead of the present ones.
  Restore states(Hook_SeriesStates_Amplifier, [](const void*) -> const ZentoState* { return stored; });
  Restore potSettings(PotState_PotBase);
  State_ZentoTypes = ZentoState{};
  States_ZentoTypes[1] = ZentoState{};
  State_ZentoTypes.ElectrodeArea = 0.5;
  State_ZentoTypes.EZero = 0.2;
  State_ZentoTypes.OCP = -0.1;
  PotState_PotBase.ECorrectionFromData = true;
  // Only the address of this int is passed, as the series argument the hook receives.
  int series = 0;  // stands for the trace's series record

  struct Case {
    bool current;
    uint8_t amplifier;
    bool live, hide;
    uint8_t correction;
    double factor, offset;
  };
  // A current trace (flag 8) gets the stored factor 2 divided by the area: 2 / 0.5 = 4 live, 2 /
  // 0.25 = 8 from the stored second state, and 2 when densities are hidden. A voltage trace (flag
  // 16) keeps factor 2 and gets offset E-zero for correction 1 (0.2 live, 0.3 stored), minus the
  // OCP for correction 2 (-(-0.1) = 0.1), and 0 otherwise. The preset offset of 9 never survives.
  const Case cases[] = {
      {true, 0, true, false, 0, 4.0, 0.0},    // per 0.5 cm2
      {true, 0, true, true, 0, 2.0, 0.0},     // density hidden
      {true, 1, false, false, 0, 8.0, 0.0},   // the series' second state: 0.25 cm2
      {false, 0, true, false, 1, 2.0, 0.2},   // plus E-zero
      {false, 0, true, false, 2, 2.0, 0.1},   // minus the OCP
      {false, 1, false, false, 1, 2.0, 0.3},  // the stored E-zero
      {false, 0, true, false, 0, 2.0, 0.0},
  };
  for (const Case& c : cases) {
    Settings_Setup.HideDensityItems = c.hide;
    PotState_PotBase.ECorrection = c.correction;
    AmplTrace_Kova5n trace{};
    trace.AmplIndex = c.amplifier;
    trace.Flags = c.current ? 8 : 16;
    trace.StoredFactor = 2.0;
    trace.DataOffset = 9.0;
    GetDataFactor_Amplifier(trace, c.live, &series);
    EXPECT_DOUBLE_EQ(trace.DataFactor, c.factor) << c.current << int(c.amplifier) << c.live;
    EXPECT_DOUBLE_EQ(trace.DataOffset, c.offset) << c.current << int(c.amplifier) << c.live;
  }

  // No area: the current stays a current, and the notebook says why, once
  // for each area that comes (a negative one first, so that 0 is new here).
  Settings_Setup.HideDensityItems = false;
  AmplTrace_Kova5n trace{};
  trace.Flags = 8;
  trace.StoredFactor = 2.0;
  State_ZentoTypes.ElectrodeArea = -1.0;
  // The call with area -1 writes its note before the capture begins, so only the note for area 0
  // is checked.
  GetDataFactor_Amplifier(trace, true, nullptr);
  CaptureNotebook();
  State_ZentoTypes.ElectrodeArea = 0.0;
  trace.StoredFactor = 2.0;
  GetDataFactor_Amplifier(trace, true, nullptr);
  // Without an area the factor stays the stored factor 2, a plain current.
  EXPECT_EQ(trace.DataFactor, 2.0);
  EXPECT_NE(notebook_.find("Electrode area is 0 or less"), std::string::npos) << notebook_;
  notebook_.clear();
  GetDataFactor_Amplifier(trace, true, nullptr);
  EXPECT_EQ(notebook_, "") << "the same area again: no second note";
}

}  // namespace
