/*
 * Tests the cyclic-voltammetry method through the shared method world. The tests cover the
 * sequence built from a CV event's parameters, the correction of parameters that are out of order
 * or out of range, the start that primes the REPEAT placed before the event and builds the nine
 * analysis functions, and the loop of automatic current ranging. Tests that change amplifier or
 * setup state put it back through Restore when they end.
 */
#include "echem/CV_Method.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "amplifier/Amplifier.h"
#include "amplifier/PotAuto.h"
#include "daq/BrioBase.h"
#include "platform/sys/tests/Restore.h"
#include "potentiostat/PotBase.h"
#include "potentiostat/ZentoTypes.h"
#include "protocols/ProtRun.h"
#include "echem/tests/MethodWorld.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "storage/Setup.h"

namespace {

using CV_Method = MethodWorld;

// A 1 V window at 0.05 V/s: each ramp between the reversal potentials -0.1 and 0.9 V takes 1 /
// 0.05 = 20 s, and the peak windows span the whole ramp in both directions.
ProtCvParams Defaults() {
  ProtCvParams p{};
  p.Start = 0.0;
  p.Rate = 0.05;
  p.Reversal1 = -0.1;
  p.Reversal2 = 0.9;
  p.AMin = -0.1;
  p.AMax = 0.9;
  p.CMin = 0.9;
  p.CMax = -0.1;
  p.Cycles = 1;
  return p;
}

TEST_F(CV_Method, BuildsTheRampsBetweenTheReversalPotentials) {
  ProtocolEventRecord* event = Insert(CvEvent_ProtTree);
  event->P.Cv = Defaults();
  StimulationRecord* s = CheckParameters_CV_Method(event, true, false);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->EntryName, "CV");
  EXPECT_TRUE(s->UseScanRates);
  EXPECT_FALSE(s->GapFree) << "one cycle";
  // One ramp between the reversal potentials: 20 s in about 10000 samples.
  EXPECT_NEAR(s->SampleInterval, 2e-3, 1e-9);
  // Two channels: channel 1 holds the potential segments, and channel 2 records the potential in
  // volts with the same timing.
  ASSERT_EQ(Entries_Tree(s), 2);
  StimChannelRecord* c = Channel_Stim(s, 1);
  ASSERT_EQ(Entries_Tree(c), 6);
  struct Row {
    uint8_t store;
    double voltage, duration, rate;
  };
  // The approach from 0 to -0.1 V at 0.05 V/s takes 2 s and is stored in the first sweep only. The
  // two 20 s ramps are stored in every sweep. The return from -0.1 to 0 V takes 2 s and is stored
  // in the last sweep only. Segments 1 and 5 take no time.
  const Row rows[6] = {{FirstSweepOnly_Stim, 0.0, 0.0, 0.0},    {FirstSweepOnly_Stim, -0.1, 2.0, 0.05},
                       {Stored_Stim, 0.9, 20.0, 0.05},           {Stored_Stim, -0.1, 20.0, 0.05},
                       {NotStored_Stim, -0.1, 0.0, 0.05},        {LastSweepOnly_Stim, 0.0, 2.0, 0.05}};
  for (int32_t g = 1; g <= 6; ++g) {
    const StimSegmentRecord* seg = Segment_Stim(c, g);
    EXPECT_EQ(seg->StoreKind, rows[g - 1].store) << g;
    EXPECT_NEAR(seg->Voltage, rows[g - 1].voltage, 1e-12) << g;
    EXPECT_NEAR(seg->Duration, rows[g - 1].duration, 1e-9) << g;
    EXPECT_NEAR(seg->ScanRate, rows[g - 1].rate, 1e-12) << g;
  }
  EXPECT_EQ(std::string(Channel_Stim(s, 2)->AdcUnit), "V");
  EXPECT_EQ(Segment_Stim(Channel_Stim(s, 2), 3)->Duration, Segment_Stim(c, 3)->Duration);
  // The duration sums the segments, 2 + 20 + 20 + 0 + 2 = 44 s, which is shown as
  // hours:minutes:seconds.
  EXPECT_NEAR(event->P.Cv.Duration, 44.0, 1e-6);
  char text[32];
  GetTotLength_CV_Method(event, text);
  EXPECT_EQ(std::string(text).substr(0, 8), "00:00:44");
}

TEST_F(CV_Method, ChecksOrderAndLimitTheParameters) {
  ProtocolEventRecord* event = Insert(CvEvent_ProtTree);
  ProtCvParams p = Defaults();
  p.Rate = -0.1;
  p.Cycles = 0;
  p.AMin = 0.5;  // entered high-first
  p.AMax = 0.1;
  p.Range = true;
  p.Keep = true;
  event->P.Cv = p;
  // With create false the call only corrects: the rate becomes its absolute value, a cycle count
  // of 0 becomes 1, and bounds entered high-first are swapped.
  CheckParameters_CV_Method(event, false, false);
  EXPECT_DOUBLE_EQ(event->P.Cv.Rate, 0.1);
  EXPECT_EQ(event->P.Cv.Cycles, 1);
  EXPECT_FALSE(event->P.Cv.Keep) << "automatic ranging excludes keeping the end potential";
  EXPECT_DOUBLE_EQ(event->P.Cv.AMin, 0.1);
  EXPECT_DOUBLE_EQ(event->P.Cv.AMax, 0.5);
  // A rate below 1e-6 is raised to 1e-6 and reported as a question.
  event->P.Cv.Rate = 1e-9;
  CheckParameters_CV_Method(event, false, false);
  EXPECT_DOUBLE_EQ(event->P.Cv.Rate, 1e-6);
  EXPECT_EQ(pgfworld::Questions().back(), "Cyclic Voltammetry: Scan rate must be >= 1us.");
  // Reversal potentials closer than 1 mV give no sequence.
  event->P.Cv.Reversal2 = event->P.Cv.Reversal1 + 0.0005;
  event->P.Cv.Rate = 0.1;
  EXPECT_EQ(CheckParameters_CV_Method(event, true, false), nullptr);
  EXPECT_EQ(pgfworld::Questions().back(), "Cyclic Voltammetry: Reversal difference must be >= 1mV.");
  char text[32];
  GetTotLength_CV_Method(event, text);
  EXPECT_STREQ(text, "--:--:--");
}

TEST_F(CV_Method, StartPrimesTheOwningRepeatAndBuildsTheNineFunctions) {
  InitModule_CV_Method();
  ProtocolEventRecord* event = Insert(CvEvent_ProtTree);
  ProtCvParams p = Defaults();
  p.Range = true;
  p.AMin = 0.2;
  p.AMax = 0.6;
  event->P.Cv = p;
  // Inserting a CV event puts a REPEAT owned by "CV" right before it, and the start sets that
  // REPEAT to repeat without end.
  ProtocolEventRecord* repeat = GetEvent_ProtBase(Protocol_ProtBase, CurrentEvent_ProtBase - 1);
  ASSERT_EQ(repeat->Type, RepeatEvent_ProtTree);
  ASSERT_STREQ(repeat->P.Repeat.Owner, "CV");
  // Automatic ranging on and stimulus ranging off before the run.
  Restore<bool> autoRange(PotState_PotBase.AutoRange, true);
  Restore<bool> stimRange(Settings_Setup.Pot_StimRange, false);
  int32_t entry = 0;
  ASSERT_NE(StartSequence_CV_Method(event, entry), nullptr);
  // The run ranges the stimulus itself (the event's range switch), not the current.
  EXPECT_FALSE(PotState_PotBase.AutoRange);
  EXPECT_TRUE(Settings_Setup.Pot_StimRange);
  EXPECT_EQ(entry, 1);
  EXPECT_EQ(Entry(1).rfind("CV", 0), 0u) << Entry(1);
  EXPECT_EQ(repeat->P.Repeat.Mode, RepeatInfinite_ProtTree);
  // The extremes start at the opposite ends of the double range, so the first current the run sees
  // replaces both.
  EXPECT_EQ(Largest_CV_Method(event), -std::numeric_limits<double>::max());
  EXPECT_EQ(Smallest_CV_Method(event), std::numeric_limits<double>::max());
  MethodRecord* m = Method("CV");
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(Entries_Tree(m), 9);
  const char* names[9] = {"I-mon", "V-mon", "", "I-Peak_a", "E-Peak_a", "I-Peak_c", "E-Peak_c", "CV-max", "CV-min"};
  // Function 3 has an empty name. The anodic and cathodic peaks pair a current kind (8 or 9) with
  // a potential kind (104 or 103), and CV-max and CV-min reuse kinds 8 and 9.
  const uint8_t kinds[9] = {39, 39, 6, 8, 104, 9, 103, 8, 9};
  for (int32_t n = 1; n <= 9; ++n) {
    EXPECT_STREQ(Function(m, n)->Name, names[n - 1]) << n;
    EXPECT_EQ(Function(m, n)->Kind, kinds[n - 1]) << n;
  }
  // The anodic window 0.2..0.6 V of the ramp from -0.1 to 0.9 V.
  EXPECT_NEAR(Function(m, 4)->LeftBound, 0.3, 1e-12);
  EXPECT_NEAR(Function(m, 4)->RightBound, 0.7, 1e-12);
  // The cathodic peak is searched one segment further on than the anodic peak.
  EXPECT_EQ(Function(m, 4)->YSegmentOffset, 0);
  EXPECT_EQ(Function(m, 6)->YSegmentOffset, 1);
  // E-Peak_a takes its cursors from function 4, I-Peak_a, so both functions read the same window.
  EXPECT_EQ(Function(m, 5)->CursorCopy, 4);
  // A stop gives the amplifier its ranging back.
  AfterBreak_CV_Method();
  EXPECT_TRUE(PotState_PotBase.AutoRange);
  EXPECT_FALSE(Settings_Setup.Pot_StimRange);
}

// Automatic ranging repeats the voltammogram while the range changes; a cell
// whose currents fit no range must not keep the protocol in the loop.
int32_t Range = 0;
// At 1e6 V/A and a 10 V input, 2e-6 A gives 2 V and fits in the first pass. 1 A would need 1e6 V,
// which no range holds, so the loop ends after 12 passes with an alert.
TEST_F(CV_Method, AutomaticRangingEndsWhenTheRangeFitsOrTheRangesRunOut) {
  InitModule_CV_Method();
  Settings_Setup.ActiveAmpl = 2;
  State_ZentoTypes.CurrentGain = 1e6;  // V/A
  MaxInVolts_BrioBase = 10.0;
  // The range limits not set: the adaptation takes its defaults.
  Restore<PotSettings> pot(PotState_PotBase);
  PotState_PotBase.AutoRangeMin = 0.0;
  PotState_PotBase.AutoRangeMax = 0.0;
  // The range list reads the counter Range; stepping the gain up lowers the counter and stepping
  // down raises it, so the method's range changes can be seen without an amplifier.
  Restore<int32_t (*)()> rangeList(Hook_RangeListValue_PotDialog, [] { return Range; });
  Restore<void (*)(bool, bool)> stepGain(Hook_StepGain_PotDialog, [](bool up, bool) { Range += up ? -1 : 1; });
  struct Case {
    double current;  // A, the extremes each series saw
    int32_t passes;  // series until the loop ends
    bool alert;
  };
  const Case cases[] = {{2e-6, 1, false}, {1.0, 12, true}};
  for (const Case& c : cases) {
    ProtocolEventRecord* event = Insert(CvEvent_ProtTree);
    ProtCvParams p = Defaults();
    p.Range = true;
    event->P.Cv = p;
    const int32_t index = CurrentEvent_ProtBase;
    ProtocolEventRecord* repeat = GetEvent_ProtBase(Protocol_ProtBase, index - 1);
    repeat->P.Repeat.Mode = RepeatInfinite_ProtTree;
    State_StimBase.ProtocolRunning = true;
    Run_ProtRun.Index = index;
    pgfworld::Lines().clear();
    int32_t series = 0;
    // The cap of 50 series keeps a loop that never ends from hanging the test. Each pass counts on
    // the REPEAT, then runs the series end and the stop as the run controller would.
    while (repeat->P.Repeat.Mode == RepeatInfinite_ProtTree && series < 50) {
      ++series;
      repeat->P.Repeat.Current += 1;  // the REPEAT's end counts the pass
      event = GetEvent_ProtBase(Protocol_ProtBase, index);
      Largest_CV_Method(event) = c.current;
      Smallest_CV_Method(event) = -c.current;
      AfterSeriesAcquisition_CV_Method();
      AfterBreak_CV_Method();  // the run controller stops every series so
    }
    State_StimBase.ProtocolRunning = false;
    EXPECT_EQ(series, c.passes) << c.current;
    // In either case the REPEAT falls back from infinite to counted repetition, and the pass
    // counter returns to 0.
    EXPECT_EQ(repeat->P.Repeat.Mode, RepeatCount_ProtTree);
    bool alerted = false;
    for (const std::string& line : pgfworld::Lines())
      alerted = alerted || line.find("Cyclic Voltammetry: automatic ranging stopped after 12 passes.") !=
                               std::string::npos;
    EXPECT_EQ(alerted, c.alert) << c.current;
    EXPECT_EQ(RangePasses_CV_Method, 0);
  }
}

}  // namespace
