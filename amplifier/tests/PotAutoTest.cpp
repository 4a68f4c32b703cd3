#include "amplifier/PotAuto.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "amplifier/Amplifier.h"
#include "daq/BrioBase.h"
#include "platform/sys/SysClock.h"
#include "potentiostat/PotBase.h"
#include "storage/StimBase.h"
#include "storage/tests/IOTestFolder.h"
#include "storage/tests/NotebookLines.h"
#include "storage/tests/SetupFileRun.h"

namespace {

// The window's range list, as the ranging sees it: one entry per step.
int32_t listValue = 5;
std::vector<bool> steps;
int32_t ListValue() { return listValue; }
void Step(bool up, bool) {
  steps.push_back(up);
  listValue += up ? -1 : 1;
}

struct PotAuto : ::testing::Test {
  IOTestFolder tmp;

  void SetUp() override {
    ::setenv("QUORIX_HOME", tmp.Root().c_str(), 1);
    SetVirtual_SysClock(true, 500.0);  // the settling waits move virtual time
    StartDeliveredProgram();
    InitModules_Amplifier();
    InitModule_BrioBase();
    State_ZentoTypes = ZentoState{};
    Settings_Setup.ActiveAmpl = 3;
    State_ZentoTypes.CurrentGain = 10.24;  // full scale 1 A at 10.24 V
    PotState_PotBase.AutoRangeMax = 0.9;
    PotState_PotBase.AutoRangeMin = 0.1;
    PotState_PotBase.AutoRangeRMS = 0.01;
    State_StimBase.Acquiring = true;  // no noise measurement
    listValue = 5;
    steps.clear();
    savedValue = Hook_RangeListValue_PotDialog;
    savedStep = Hook_StepGain_PotDialog;
    Hook_RangeListValue_PotDialog = ListValue;
    Hook_StepGain_PotDialog = Step;
  }
  void TearDown() override {
    Hook_RangeListValue_PotDialog = savedValue;
    Hook_StepGain_PotDialog = savedStep;
    State_StimBase.Acquiring = false;
    SetVirtual_SysClock(false);
    Shutdown_Buffer();
  }
  int32_t (*savedValue)() = nullptr;
  void (*savedStep)(bool, bool) = nullptr;
};

TEST_F(PotAuto, StepsOnlyBeyondTheLimits) {
  struct Case {
    const char* name;
    double current, max, min;
    int steps;
    bool up;
  };
  const Case cases[] = {
      {"at the upper limit", 0.9, 0.9, 0.1, 0, false},
      {"above it", -0.95, 0.9, 0.1, 1, true},
      {"above, stepping up off", 0.95, 0.0, 0.1, 0, false},
      {"at the lower limit", 0.1, 0.9, 0.1, 0, false},
      {"below it", 0.05, 0.9, 0.1, 1, false},
      {"below, stepping down off", 0.05, 0.9, 0.0, 0, false},
  };
  for (const Case& c : cases) {
    steps.clear();
    PotState_PotBase.AutoRangeMax = c.max;
    PotState_PotBase.AutoRangeMin = c.min;
    bool up = false, started = false;
    const bool changed = SingleAutoCurrentRange_PotAuto(c.current, up, started);
    EXPECT_EQ(int(steps.size()), c.steps) << c.name;
    EXPECT_EQ(changed, c.steps == 1) << c.name;
    if (c.steps == 1) {
      EXPECT_EQ(steps.front(), c.up) << c.name;
    }
    EXPECT_TRUE(started) << c.name;
  }
}

TEST_F(PotAuto, OneRunMovesOneWayOnly) {
  bool up = false, started = false;
  EXPECT_TRUE(SingleAutoCurrentRange_PotAuto(0.01, up, started));  // down
  EXPECT_FALSE(SingleAutoCurrentRange_PotAuto(5.0, up, started));  // no way back up
  EXPECT_EQ(steps.size(), 1u);

  up = false;
  started = false;
  steps.clear();
  EXPECT_TRUE(SingleAutoCurrentRange_PotAuto(5.0, up, started));   // up
  EXPECT_FALSE(SingleAutoCurrentRange_PotAuto(0.01, up, started)); // no way back down
  EXPECT_EQ(steps.size(), 1u);
}

TEST_F(PotAuto, NothingForAnAmplifierWithoutComputerControl) {
  Settings_Setup.ActiveAmpl = 9;
  bool up = false, started = false;
  EXPECT_FALSE(SingleAutoCurrentRange_PotAuto(5.0, up, started));
  EXPECT_TRUE(steps.empty());
}

TEST_F(PotAuto, FilterIndexTables) {
  struct Case {
    double bandwidth;
    uint8_t z5, z7Fine, z7Coarse;
  };
  const Case cases[] = {
      {20.0, 0, 10, 3},    {20.1, 1, 10, 3},    {600.1, 2, 10, 2},  {1000.1, 2, 9, 2},
      {2000.1, 3, 8, 2},   {5000.1, 3, 6, 1},  {6000.1, 4, 6, 1},  {10000.1, 4, 4, 1},
      {20000.1, 5, 4, 1},  {50000.1, 5, 4, 0}, {60000.1, 6, 4, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Z5BandwidthToFilter_PotAuto(c.bandwidth), c.z5) << c.bandwidth;
    EXPECT_EQ(Z7StimFilterIndex_PotAuto(c.bandwidth, true), c.z7Fine) << c.bandwidth;
    EXPECT_EQ(Z7StimFilterIndex_PotAuto(c.bandwidth, false), c.z7Coarse) << c.bandwidth;
  }
}

TEST_F(PotAuto, CurrentFilterBypassAndNotch) {
  struct Case {
    double presentFrequency;
    uint8_t presentResponse;
    double bandwidth;
    bool changed;
    uint8_t response;
    bool notch;
  };
  const Case cases[] = {
      {1000.0, 0, 21000.0, true, 2, false},   // bypass, the frequency kept
      {1000.0, 2, 30000.0, false, 2, false},  // already bypassed
      {1000.0, 2, 1050.0, true, 0, false},    // leaving the bypass is a change even near the frequency
      {1000.0, 0, 1100.0, false, 0, false},   // within 0.9 .. 1.1 of the present frequency, inclusive
      {1000.0, 0, 1111.2, true, 0, false},
      {70.0, 0, 70.0, false, 0, true},        // 70 Hz switches the notch filters on
      {70.0, 0, 70.1, false, 0, false},
  };
  for (const Case& c : cases) {
    State_ZentoTypes.Z7.CurrFilterFrequency = c.presentFrequency;
    State_ZentoTypes.Z7.CurrFilterResponse = c.presentResponse;
    State_ZentoTypes.Z7.VoltageNotch = !c.notch;
    bool changed = false, notchDone = false;
    double oldFrequency = -1.0, newFrequency = -1.0;
    SetCurrFilterFreq_PotAuto(0, c.bandwidth, changed, notchDone, oldFrequency, newFrequency);
    EXPECT_EQ(changed, c.changed) << c.bandwidth;
    EXPECT_EQ(State_ZentoTypes.Z7.CurrFilterResponse, c.response) << c.bandwidth;
    EXPECT_EQ(State_ZentoTypes.Z7.VoltageNotch, c.notch) << c.bandwidth;
    EXPECT_EQ(State_ZentoTypes.Z7.CurrentNotch, c.notch) << c.bandwidth;
    EXPECT_TRUE(notchDone);
    EXPECT_EQ(oldFrequency, c.changed ? c.presentFrequency : -1.0) << c.bandwidth;
    if (c.response == 2) {
      EXPECT_EQ(State_ZentoTypes.Z7.CurrFilterFrequency, c.presentFrequency);
    }
  }
}

TEST_F(PotAuto, AutoZeroRefusals) {
  State_ZentoTypes.AmplMode = 1;
  AutoZero_PotAuto();
  State_ZentoTypes.AmplMode = 0;
  State_ZentoTypes.CellMode = 2;
  AutoZero_PotAuto();
  const std::vector<std::string> lines = NotebookLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_NE(lines[lines.size() - 2].find("## Auto Zero not allowed in Galvanostatic mode ##"), std::string::npos);
  EXPECT_NE(lines.back().find("## Auto Zero not allowed in OCP mode ##"), std::string::npos);
}

}  // namespace

namespace {

struct AutoSample : PotAuto {
  std::vector<AutoSampleSegment_PotAuto> segments;
  AutoSampleChannel_PotAuto channel{};
  AutoSampleSequence_PotAuto sequence{};
  char error[256] = {};

  void SetUp() override {
    PotAuto::SetUp();
    State_StimBase.MaxStimPoints = 1 << 20;
    Settings_Setup.HoldOut = 0;
  }
  // One stimulus channel with an ADC; the template lasts total seconds.
  bool Run(std::vector<AutoSampleSegment_PotAuto> segs, uint8_t stimToDac, double total, bool continuous = false) {
    segments = std::move(segs);
    channel = AutoSampleChannel_PotAuto{};
    channel.StimToDacMode = stimToDac;
    channel.AdcMode = 1;
    channel.Segments = segments.data();
    channel.SegmentCount = int32_t(segments.size());
    sequence = AutoSampleSequence_PotAuto{};
    sequence.TemplateLength = total;
    sequence.SampleInterval = -1.0;
    sequence.Channels = &channel;
    sequence.ChannelCount = 1;
    error[0] = 0;
    return SetAutoSample_PotAuto(sequence, continuous, error);
  }
};

TEST_F(AutoSample, ConstantSegmentsTakeTotalOver80000) {
  // 1 s: 1.25e-5 s raw, 1e-5 s as 1-2-5 value; 100000 points halve to 6250.
  ASSERT_TRUE(Run({{0, 0.5}, {0, 0.5}}, 1, 1.0));
  EXPECT_DOUBLE_EQ(sequence.SampleInterval, 1e-5);
  EXPECT_EQ(channel.CompressionFactor, 16);
  EXPECT_EQ(channel.CompressionMode, CompressedMode_PotAuto);
  EXPECT_EQ(channel.CompressionSkip, 12);
  EXPECT_EQ(sequence.FilterFactor, 48.0);

  // The same without any DA output: total / 10000, no compression.
  ASSERT_TRUE(Run({{0, 0.5}, {0, 0.5}}, 0, 1.0));
  EXPECT_DOUBLE_EQ(sequence.SampleInterval, 1e-4);
  EXPECT_EQ(channel.CompressionFactor, 1);
  EXPECT_EQ(channel.CompressionMode, 0);
  EXPECT_EQ(sequence.FilterFactor, 3.0);
}

TEST_F(AutoSample, LockInSineTakesACycleOver32) {
  ASSERT_TRUE(Run({{3, 1.0}}, 1, 1.0));
  channel.SineCycle = 0.0032;  // the channel's cycle, then once more
  ASSERT_TRUE(SetAutoSample_PotAuto(sequence, false, error));
  EXPECT_DOUBLE_EQ(sequence.SampleInterval, 1e-4);
  EXPECT_EQ(channel.CompressionFactor, 1);
  EXPECT_EQ(sequence.FilterFactor, 3.0);
}

// A cycle that the 1-2-5 interval does not divide (3.18 ms / 32 gives 0.05
// ms, 63.6 samples a cycle) keeps the sequence's own interval when that one
// divides the cycle (212 samples of 15 us); an own interval that does not
// divide it, or is coarser, gives way to the 1-2-5 one.
TEST_F(AutoSample, LockInKeepsAnOwnIntervalThatDividesTheCycleAndItsQuarter) {
  struct Case {
    double cycle, own, expected;
  };
  const Case cases[] = {
      {0.00318, 15e-6, 15e-6},  // divides, finer: kept
      {0.00318, 17e-6, 5e-5},   // does not divide
      {0.00318, 60e-6, 5e-5},   // divides, but coarser than a 32nd
      {0.0032, 16e-6, 1e-4},    // the 1-2-5 interval divides: it stands
      // The 1-2-5 interval divides the cycle but not its quarter (50 and 30
      // samples): the own one whose quarter is whole is kept.
      {0.001, 5e-6, 5e-6},
      {0.0015, 15e-6, 15e-6},
      {0.001, 40e-6, 2e-5},     // coarser than the 1-2-5 one: that stands
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Run({{3, 1.0}}, 1, 1.0));
    channel.SineCycle = c.cycle;
    sequence.SampleInterval = c.own;
    ASSERT_TRUE(SetAutoSample_PotAuto(sequence, false, error));
    EXPECT_NEAR(sequence.SampleInterval, c.expected, 1e-12) << c.cycle << " " << c.own;
  }
}

TEST_F(AutoSample, RefusalsLeaveTheSequence) {
  struct Case {
    std::vector<AutoSampleSegment_PotAuto> segments;
    uint8_t stimToDac;
    const char* error;
  };
  const Case cases[] = {
      {{{0, 0.1}, {2, 1.0}}, 1, "AutoSample: no \"Continuous\" segments allowed."},
      {{{2, 1.0}}, 0, "AutoSample: no \"Continuous\" segments allowed."},
      {{{5, 1.0}}, 1, "AutoSample: no \"Chirp\" segments allowed."},
      {{}, 1, "AutoSample: no segments found to use."},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(Run(c.segments, c.stimToDac, 1.0)) << c.error;
    EXPECT_STREQ(error, c.error);
    EXPECT_EQ(sequence.SampleInterval, -1.0) << c.error;
  }
  // Allowed, a continuous segment's duration is added to the template's.
  ASSERT_TRUE(Run({{0, 0.5}, {2, 1.0}}, 1, 1.0, true));
  EXPECT_DOUBLE_EQ(sequence.SampleInterval, 2e-5);
}

TEST_F(AutoSample, StimulusPointLimitWidensTheInterval) {
  State_StimBase.MaxStimPoints = 50000;
  // 1e-5 s gives 100000 points; 2.5e-5 s becomes 2e-5 s, still 50000; 5e-5 s fits.
  ASSERT_TRUE(Run({{0, 1.0}}, 1, 1.0));
  EXPECT_DOUBLE_EQ(sequence.SampleInterval, 5e-5);
}

}  // namespace

namespace {

void RangeOfChannel(void* context, int32_t, double holding, double& min, double& max) {
  const double* amplitude = static_cast<const double*>(context);
  min = holding - *amplitude;
  max = holding + *amplitude;
}

TEST_F(PotAuto, StimulusSpanOfAState) {
  State_ZentoTypes.StimDac = 0;
  State_ZentoTypes.EInitial = 0.5;
  double amplitude = 1.0;
  const StimRangeChannel_PotAuto channels[] = {{1, 0, true}, {1, 1, true}, {1, 0, false}};
  StimRangeSequence_PotAuto sequence{channels, 3, &amplitude, RangeOfChannel};
  double min = 0.0, max = 0.0, peak = 0.0;
  EXPECT_TRUE(FindMinMaxAmplitudes_PotAuto(State_ZentoTypes, sequence, min, max, peak));
  EXPECT_DOUBLE_EQ(min, -0.5);
  EXPECT_DOUBLE_EQ(max, 1.5);
  EXPECT_DOUBLE_EQ(peak, 1.8);

  // Only the holding value: no span.
  sequence.ChannelCount = 0;
  EXPECT_FALSE(FindMinMaxAmplitudes_PotAuto(State_ZentoTypes, sequence, min, max, peak));
}

TEST_F(PotAuto, StimRangingWithoutSpanPicksTheLeastSensitiveScale) {
  Settings_Setup.ActiveAmpl = 1;
  Settings_Setup.Pot_StimRange = true;
  State_ZentoTypes.AmplKind = 7;
  State_ZentoTypes.StimDac = 0;
  State_ZentoTypes.Z5.StimInScale = 3;
  State_ZentoTypes.Z5.VoltageSubtractOn = true;  // the holding value is excluded
  const StimRangeChannel_PotAuto channels[] = {{0, 0, true}};  // no DA following the stimulus
  StimRangeSequence_PotAuto sequence{channels, 1, nullptr, nullptr};
  StimRanging_PotAuto(sequence);
  EXPECT_EQ(State_ZentoTypes.Z5.StimInScale, 0);

  // A small span takes the most sensitive scale again.
  State_ZentoTypes.Z5.VoltageSubtractOn = false;
  double amplitude = 0.001;
  const StimRangeChannel_PotAuto following[] = {{1, 0, true}};
  StimRanging_PotAuto(StimRangeSequence_PotAuto{following, 1, &amplitude, RangeOfChannel});
  EXPECT_EQ(State_ZentoTypes.Z5.StimInScale, 3);
  // Without a span the scale stands.
  StimRanging_PotAuto(sequence);
  EXPECT_EQ(State_ZentoTypes.Z5.StimInScale, 3);
}

}  // namespace

namespace {

TEST_F(PotAuto, FiltersFollowTheSequence) {
  Settings_Setup.AutoFilter = true;
  Settings_Setup.HoldOut = 0;
  Settings_Setup.CurrentIn = 0;
  Settings_Setup.VoltageIn = 1;
  State_ZentoTypes.Z7.StimFilter = 0;
  State_ZentoTypes.Z7.VoltageFilter = 3;
  const FilterChannel_PotAuto channels[] = {{1, 0, 1, 0, 0.0}, {0, -1, 1, 1, 0.0}};
  // 1 ms per sample, filter factor 5: 200 Hz to the monitors, 1/3 kHz to the stimulus.
  SetFilterFactor_PotAuto(FilterSequence_PotAuto{1e-3, 5.0, channels, 2});
  EXPECT_EQ(State_ZentoTypes.Z7.StimFilter, 3);     // below 500.1 Hz
  EXPECT_EQ(State_ZentoTypes.Z7.VoltageFilter, 2);  // below 1000.1 Hz
  EXPECT_EQ(State_ZentoTypes.Z7.CurrFilterResponse, 0);

  // Without "AutoFilter" nothing moves.
  Settings_Setup.AutoFilter = false;
  State_ZentoTypes.Z7.VoltageFilter = 3;
  SetFilterFactor_PotAuto(FilterSequence_PotAuto{1e-3, 5.0, channels, 2});
  EXPECT_EQ(State_ZentoTypes.Z7.VoltageFilter, 3);
}

}  // namespace
