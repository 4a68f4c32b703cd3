/*
 * Tests the Kova5n data path. ProcessData_Kova5n adds up anodic and cathodic charge, stops on
 * break levels and averages readings. Further tests check stimulus multipliers and factors, trace
 * parameters, mode checks and overload marking. All of it runs on global state. The fixture
 * restores setup and potentiostat settings and sets type 3 with current on ADC 0, voltage on ADC 1
 * and the stimulus on DAC 0.
 */
#include "amplifier/Kova5n.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "amplifier/Amplifier.h"
#include "daq/BrioBase.h"
#include "storage/Digitizer.h"
#include "storage/tests/IOTestFolder.h"
#include "storage/tests/NotebookLines.h"
#include "storage/tests/SetupFileRun.h"
#include "platform/sys/tests/Restore.h"
#include "potentiostat/Pot58.h"
#include "potentiostat/PotBase.h"
#include "patchclamp/K5Types.h"

namespace {

struct Kova5n : ::testing::Test {
  IOTestFolder tmp;
  Restore<ConfigurationRecord> settings{Settings_Setup};
  Restore<PotSettings> potSettings{PotState_PotBase};

  void SetUp() override {
    StartDeliveredProgram();
    InitModules_Amplifier();
    InitModule_BrioBase();
    State_ZentoTypes = ZentoState{};
    States_ZentoTypes[0] = States_ZentoTypes[1] = ZentoState{};
    Settings_Setup.ActiveAmpl = 3;
    Settings_Setup.CurrentIn = 0;
    Settings_Setup.VoltageIn = 1;
    Settings_Setup.HoldOut = 0;
    State_ZentoTypes.CurrentAdc = 0;
    State_ZentoTypes.VoltageAdc = 1;
    State_ZentoTypes.StimDac = 0;
    State_ZentoTypes.CellMode = 0;
  }
  void TearDown() override { Shutdown_Buffer(); }

  // A current channel on ADC 0 with factor 1, so samples reach the checks unscaled.
  static AmplChannel_Kova5n CurrentChannel() {
    AmplChannel_Kova5n c{};
    c.AdcChannel = 0;
    c.AdcMode = 1;
    c.AdcFactor = 1.0;
    c.IsCurrent = 1;
    return c;
  }
};

TEST_F(Kova5n, ChargeIntegratesTrapezoidsSplitBySign) {
  struct Case {
    const char* name;
    std::vector<float> samples;  // with firstBlock FALSE the first is the sample before the block
    bool firstBlock;
    double anodic, cathodic;     // in units of the sample interval
  };
  // Each pair adds (a + b) / 2 times the interval, to the anodic charge if positive and to the
  // cathodic one as a magnitude if negative.
  const Case cases[] = {
      // 10 samples of 1: 9 pairs of 1 each.
      {"first block", std::vector<float>(10, 1.0f), true, 9.0, 0.0},
      // a following block of 10 pairs with the sample before it: 10 pairs.
      {"continuing block", std::vector<float>(11, 1.0f), false, 10.0, 0.0},
      // -1, -1, 3: pairs -1 (cathodic 1) and +1 (anodic 1).
      {"both signs", {-1.0f, -1.0f, 3.0f}, true, 1.0, 1.0},
      // long enough for the wide loop and its tail: 37 samples of -2 give 36 pairs of -2.
      {"long negative", std::vector<float>(37, -2.0f), true, 0.0, 72.0},
  };
  for (const Case& c : cases) {
    State_ZentoTypes.AnodicCharge = 0.0;
    State_ZentoTypes.CathodicCharge = 0.0;
    AmplTrace_Kova5n trace{};
    trace.SampleInterval = 0.5;
    // A continuing block starts one sample in and counts one fewer, so the sample before it is
    // read at block[-1]. For example, 11 ones give count 10 and 10 pairs, 10 × 0.5 = 5.0 anodic.
    const float* block = c.firstBlock ? c.samples.data() : c.samples.data() + 1;
    const int32_t count = int32_t(c.samples.size()) - (c.firstBlock ? 0 : 1);
    bool checkTime = false, update = false;
    EXPECT_TRUE(ProcessData_Kova5n(CurrentChannel(), trace, block, count, false, c.firstBlock, checkTime, update));
    // Expected values are in intervals, scaled by 0.5; long negative gives 36 pairs of 2, so 72 ×
    // 0.5 = 36 cathodic.
    EXPECT_DOUBLE_EQ(State_ZentoTypes.AnodicCharge, c.anodic * 0.5) << c.name;
    EXPECT_DOUBLE_EQ(State_ZentoTypes.CathodicCharge, c.cathodic * 0.5) << c.name;
  }
}

TEST_F(Kova5n, ChargeOnlyWhileTheCellIsOn) {
  // With CellMode 1 no charge builds up, unlike the fixture's 0.
  State_ZentoTypes.CellMode = 1;
  const std::vector<float> samples(8, 1.0f);
  AmplTrace_Kova5n trace{};
  trace.SampleInterval = 1.0;
  bool checkTime = false, update = false;
  ProcessData_Kova5n(CurrentChannel(), trace, samples.data(), 8, false, true, checkTime, update);
  EXPECT_EQ(State_ZentoTypes.AnodicCharge, 0.0);
}

TEST_F(Kova5n, BreakModesStopTheAcquisition) {
  struct Case {
    uint8_t mode;
    double level;
    float sample;
    bool goesOn;
  };
  // Mode 1 stops above the level (1.0 itself goes on) and mode 2 below it. Mode 3 stops when the
  // magnitude exceeds it, and modes 0 and 7 never stop. A false return is the stop.
  const Case cases[] = {
      {3, 1.0, -1.5f, false}, {3, 1.0, 0.5f, true},  {1, 1.0, 1.5f, false}, {1, 1.0, 1.0f, true},
      {2, -1.0, -1.5f, false}, {2, -1.0, 0.0f, true}, {0, 0.0, 100.0f, true}, {7, 0.0, 100.0f, true},
  };
  for (const Case& c : cases) {
    AmplChannel_Kova5n channel = CurrentChannel();
    channel.BreakMode = c.mode;
    channel.BreakLevel = c.level;
    std::vector<float> samples(20, 0.0f);
    samples[3] = c.sample;
    AmplTrace_Kova5n trace{};
    bool checkTime = false, update = false;
    EXPECT_EQ(ProcessData_Kova5n(channel, trace, samples.data(), 20, false, true, checkTime, update), c.goesOn)
        << int(c.mode) << " " << c.sample;
  }
}

TEST_F(Kova5n, ReadingIsTheMeanOfTheLastSixteenSamples) {
  PotState_PotBase.ECorrection = 0;
  State_ZentoTypes.ElectrodeArea = 2.0;  // the current display is a density
  AmplChannel_Kova5n channel = CurrentChannel();
  channel.AdcFactor = 4.0;
  std::vector<float> longTrace(40, 100.0f);
  // Only the last 16 of 40 samples are 1, so the mean is 1; times area 2 and divided by AdcFactor
  // 4 gives 0.5, and the leading 100s must not count.
  for (int i = 24; i < 40; ++i) longTrace[i] = 1.0f;
  std::vector<float> shortTrace = {1.0f, 3.0f};
  AmplTrace_Kova5n trace{};
  bool checkTime = false, update = false;
  ProcessData_Kova5n(channel, trace, longTrace.data(), 40, false, true, checkTime, update);
  EXPECT_DOUBLE_EQ(State_StimBase.AdcValues[0], 1.0 * 2.0 / 4.0);
  // A block shorter than 16 averages what it has: (1 + 3) / 2 = 2, so 2 × 2 / 4 = 1.0.
  ProcessData_Kova5n(channel, trace, shortTrace.data(), 2, false, true, checkTime, update);
  EXPECT_DOUBLE_EQ(State_StimBase.AdcValues[0], 2.0 * 2.0 / 4.0);
  // A null block with a count still lets acquisition go on.
  EXPECT_TRUE(ProcessData_Kova5n(channel, trace, nullptr, 5, false, true, checkTime, update));
}

// After a series the window's cell readings keep the sweep's mean in amperes
// and volts and are redrawn: the last reading of an input in volts at the
// ADC is no current (on the 20 uA range, -0.345 uA read -172.4 mA).
TEST_F(Kova5n, AfterASeriesTheCellReadingsKeepTheSweepsMeans) {
  // Static so the captureless lambdas below, which convert to the hooks' plain function pointers,
  // can reach them.
  static std::map<int32_t, double> shown;
  static std::vector<int32_t> drawn;
  shown.clear();
  drawn.clear();
  Restore<void (*)(int32_t, double, bool)> show{Hook_ShowValue_PotDialog,
                                                [](int32_t item, double value, bool) { shown[item] = value; }};
  Restore<void (*)(int32_t)> draw{Hook_DrawItem_PotDialog, [](int32_t item) { drawn.push_back(item); }};
  PotState_PotBase.ECorrection = 0;
  State_ZentoTypes.ElectrodeArea = 1.0;
  Settings_Setup.HideDensityItems = true;
  AmplChannel_Kova5n channel = CurrentChannel();
  channel.AdcFactor = 2e-6;  // the 20 uA range: 2 uA per volt
  const std::vector<float> samples(32, -0.345e-6f);
  AmplTrace_Kova5n trace{};
  bool checkTime = false, update = false;
  ProcessData_Kova5n(channel, trace, samples.data(), int32_t(samples.size()), false, true, checkTime, update);
  // -0.345e-6 / 2e-6 = -0.1725 volts at the ADC.
  ASSERT_NEAR(State_StimBase.AdcValues[0], -0.1725, 1e-6) << "volts at the ADC";
  UpdateAfterAq_Kova5n();
  // The shown current is the sweep's mean in amperes, not the volts left in AdcValues.
  EXPECT_NEAR(shown[CurrentItem1_Kova5n], -0.345e-6, 1e-12);
  for (int32_t item : {VoltageItem1_Kova5n, VoltageItem2_Kova5n, CurrentItem1_Kova5n, CurrentItem2_Kova5n})
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), item), drawn.end()) << item;
}

TEST_F(Kova5n, MultipliersOfTheStimulus) {
  struct Case {
    uint8_t type;
    int32_t dac;
    double cc;
  };
  // On DAC 0 type 5 gives 5 and type 3 gives 0.2; DAC 3 gives 1 for both.
  const Case cases[] = {{5, 0, 5.0}, {5, 3, 1.0}, {3, 0, 0.2}, {3, 3, 1.0}};
  for (const Case& c : cases) {
    Settings_Setup.ActiveAmpl = c.type;
    EXPECT_EQ(GetCCMultiplier_Kova5n(c.dac), c.cc) << int(c.type) << " " << c.dac;
  }
  Settings_Setup.ActiveAmpl = 3;
  // For type 3 range 13 gives 0.2 and 12 gives 0.5; type 6 with the booster on gives 0.1.
  State_ZentoTypes.Z7.CurrentRange = 13;
  EXPECT_EQ(GetMultiplier_Kova5n(), 0.2);
  State_ZentoTypes.Z7.CurrentRange = 12;
  EXPECT_EQ(GetMultiplier_Kova5n(), 0.5);
  Settings_Setup.ActiveAmpl = 6;
  State_ZentoTypes.BoosterActive = true;
  EXPECT_EQ(GetMultiplier_Kova5n(), 0.1);
}

TEST_F(Kova5n, CurrentClampFactorNeedsAPositiveDivisor) {
  IO_Digitizer.daChannels[0].factor = 1.0;
  IO_Digitizer.daChannels[0].offset = 0.0;
  State_ZentoTypes.AmplMode = 1;
  State_ZentoTypes.CurrentGain = 1e6;
  Settings_Setup.CCStimScale = 0.5;
  double factor = 0.0, offset = 0.0;
  ASSERT_TRUE(AmplStimFactor_Kova5n(0, factor, offset));
  // CurrentGain 1e6 over CCStimScale 0.5 is 2e6, times the units per volt of DAC 0.
  EXPECT_DOUBLE_EQ(factor, 2e6 * DacUnitsPerVolt_BrioBase[0]);

  // A zero scale leaves just the units per volt and notes CCStimScale in the notebook.
  Settings_Setup.CCStimScale = 0.0;
  ASSERT_TRUE(AmplStimFactor_Kova5n(0, factor, offset));
  EXPECT_DOUBLE_EQ(factor, DacUnitsPerVolt_BrioBase[0]);
  const std::vector<std::string> lines = NotebookLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("CCStimScale"), std::string::npos);

  // A DAC index of 5 makes the call fail.
  EXPECT_FALSE(AmplStimFactor_Kova5n(5, factor, offset));
}

TEST_F(Kova5n, TraceRecordsTheAmplifierAndCompressedBandwidth) {
  State_ZentoTypes.CurrentBandwidth = 8000.0;
  State_ZentoTypes.AmplMode = 1;
  State_ZentoTypes.IInitial = 2e-6;
  AmplChannel_Kova5n channel = CurrentChannel();
  channel.Compressed = true;
  channel.CompressionFactor = 4;
  AmplTrace_Kova5n trace{};
  FillTraceParams_Kova5n(trace, channel, 0);
  // 8000 over compression factor 4 gives 2000; with AmplMode 1 the holding is IInitial.
  EXPECT_DOUBLE_EQ(trace.Bandwidth, 2000.0);
  EXPECT_EQ(trace.RecordingMode, 4);
  EXPECT_DOUBLE_EQ(trace.Holding, 2e-6);
}

// A trace of the Zento 58's patch-clamp board carries the C-slow and
// G-series the board compensates, so that the lock-in can add them back; a
// C-slow range "Off" compensates nothing, whatever values the board keeps,
// and a potentiostat has none.
TEST_F(Kova5n, TraceRecordsTheCSlowTheBoardCompensates) {
  Restore<K5State> board{State_K5Types};
  struct Case {
    const char* name;
    bool kova6;
    uint8_t range;
    double cslow, gseries;
  };
  const Case cases[] = {
      {"board, C-slow on", true, 2, 22e-12, 1e-7},
      {"board, C-slow off", true, 0, 0.0, 0.0},
      {"potentiostat", false, 2, 0.0, 0.0},
  };
  // Only a second-amplifier board with a C-slow range other than 0 reports the values. The -1
  // presets show that every case overwrites them.
  for (const Case& c : cases) {
    State_ZentoTypes.IsSecondAmpl = c.kova6;
    State_ZentoTypes.Z5.Kova6Board = c.kova6;
    State_K5Types.CSlow = 22e-12;
    State_K5Types.GSeries = 1e-7;
    State_K5Types.CSlowRange = c.range;
    AmplTrace_Kova5n trace{};
    trace.CSlow = trace.GSeries = -1.0;  // a reused record's old values
    FillTraceParams_Kova5n(trace, CurrentChannel(), 0);
    EXPECT_DOUBLE_EQ(trace.CSlow, c.cslow) << c.name;
    EXPECT_DOUBLE_EQ(trace.GSeries, c.gseries) << c.name;
  }
}

TEST_F(Kova5n, CheckModeRefusesAChannelOfTheOtherMode) {
  AmplChannel_Kova5n channels[2] = {};
  channels[0].DacMode = 1;
  channels[0].DacChannel = 0;
  channels[0].AmplMode = 2;  // galvanostatic only
  channels[1] = CurrentChannel();
  State_StimBase.AmplifierMode = 3;
  // Mode 3 refuses channel 0's galvanostatic-only stimulus with an alert.
  EXPECT_FALSE(CheckMode_Kova5n(channels, 2));
  ASSERT_FALSE(RecordedAlerts().empty());
  EXPECT_EQ(RecordedAlerts().back(), "Channel is for Galvanostatic Mode only !");

  State_StimBase.AmplifierMode = 4;
  channels[1].IsCurrent = 0;
  // Mode 4 accepts it and sets TraceKind and the flags from the mode, making channel 1 a current
  // trace again despite the cleared IsCurrent.
  EXPECT_TRUE(CheckMode_Kova5n(channels, 2));
  EXPECT_EQ(channels[0].TraceKind, 6);
  EXPECT_EQ(channels[1].TraceKind, 4);
  EXPECT_EQ(channels[1].IsCurrent, 1);
  EXPECT_EQ(channels[1].IsVoltage, 0);
}

TEST_F(Kova5n, ClippingMarksOverloadedCurrentTraces) {
  State_ZentoTypes.Overload = true;
  AmplTrace_Kova5n traces[2] = {};
  traces[0].IsCurrent = true;
  traces[1].IsVoltage = true;
  // Only the current trace gets the overload flag; the voltage trace stays unmarked.
  FixupClipping_Kova5n(traces, 2);
  EXPECT_EQ(traces[0].Flags & OverloadFlag_Kova5n, OverloadFlag_Kova5n);
  EXPECT_EQ(traces[1].Flags & OverloadFlag_Kova5n, 0);
}

}  // namespace
