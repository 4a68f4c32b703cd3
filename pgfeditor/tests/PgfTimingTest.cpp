/*
 * Tests how the pulse generator editor handles timing: how a ramp's scan rate and its duration set
 * each other, switching scan rates on and off, the sweep interval, the data start, the start-wait
 * and auto-range settings of a potentiostat, and the checking switch. Each test edits the pool's
 * first sequence and acts on the shown window through the helpers of PgfWorld, so every change
 * runs the item's action and then the refresh. PotentiostatTiming differs only in the program kind
 * and configuration, which PgfWorld::SetUp reads before the window is made.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "pgfeditor/tests/PgfWorld.h"
#include "platform/sys/SysClock.h"
#include "stimulus/StimDecode.h"

// Scan rates and durations, the sequence's timing settings and the checking
// switch with its blink.

using namespace pgfworld;

namespace {

class PgfTiming : public PgfWorld {
 protected:
  StimulationRecord* S() { return Seq(1); }
  StimChannelRecord* C1() { return Chn(S(), 1); }
  // A ramp as second segment from the holding of -80 mV to -20 mV.
  StimSegmentRecord* Ramp() {
    C1()->Holding = -0.08;
    StimSegmentRecord* g = Seg(C1(), 2);
    g->SegmentClass = Ramp_Stim;
    g->Voltage = -0.02;
    Seg(C1(), 1)->Voltage = -0.08;
    return g;
  }
};

// PgfWorld::SetUp calls Kind and Configure before InitModules_PgfDialog, so two probes and slow
// acquisition are in place when the window is built.
class PotentiostatTiming : public PgfTiming {
 protected:
  uint8_t Kind() const override { return KindPotentiostat_StimBase; }
  void Configure() override {
    Settings_Setup.Probes = 2;
    State_StimBase.SlowAcqAllowed = true;
  }
};

}  // namespace

TEST_F(PgfTiming, AScanRateGivesTheRampItsDurationAndItsSign) {
  StimSegmentRecord* g = Ramp();
  S()->UseScanRates = true;
  UpdateEverything_PgfBase(false);
  struct Case {
    double rate;
    double duration;
    double rateAfter;
  };
  // Worked cases: 0.06 V at 1 V/s lasts 0.06 s; -1 gives the same duration and is stored as +1; a
  // rate of 0 gives zero duration; a rate of 2 gives 0.03 s.
  const Case cases[] = {{1.0, 0.06, 1.0}, {-1.0, 0.06, 1.0}, {0.0, 0.0, 0.0}, {2.0, 0.03, 2.0}};
  for (const Case& c : cases) {
    EXPECT_TRUE(Type(SegItem_PgfFill(2, ScanRateCol_PgfFill), c.rate));
    EXPECT_NEAR(g->Duration, c.duration, 1e-12) << c.rate;
    EXPECT_NEAR(g->ScanRate, c.rateAfter, 1e-12) << c.rate;
  }
  // A constant segment keeps no scan rate.
  EXPECT_EQ(Seg(C1(), 1)->ScanRate, 0.0);
}

TEST_F(PgfTiming, SwitchingScanRatesOnAndOff) {
  StimSegmentRecord* g = Ramp();
  g->Duration = 0.05;
  g->DeltaTIncrement = 0.002;
  UpdateEverything_PgfBase(false);
  // Switching scan rates on works each ramp's rate out of its duration: 0.06 V over 0.05 s is 1.2
  // V/s.
  EXPECT_TRUE(Choose(ScanRate_PgfFill, 1));
  EXPECT_TRUE(S()->UseScanRates);
  EXPECT_NEAR(g->ScanRate, 1.2, 1e-12);
  EXPECT_EQ(Seg(C1(), 3)->ScanRate, 0.0);
  // The scan-rate row shows with scan rates.
  EXPECT_TRUE(Item(SegRow8_PgfFill)->isVisibleItem);
  EXPECT_STREQ(Item(SegRow7_PgfFill)->text, "Scan-fact./incr.");
  // Switching them off sets every segment's ScanRate back to 1.0 and clears the ramp's duration
  // increment.
  EXPECT_TRUE(Choose(ScanRate_PgfFill, 0));
  EXPECT_FALSE(S()->UseScanRates);
  for (int32_t n = 1; n <= 3; ++n) EXPECT_EQ(Seg(C1(), n)->ScanRate, 1.0);
  EXPECT_EQ(g->DeltaTIncrement, 0.0);
  EXPECT_FALSE(Item(SegRow8_PgfFill)->isVisibleItem);
  EXPECT_STREQ(Item(SegRow7_PgfFill)->text, "t-fact./incr. [ms]");
}

TEST_F(PgfTiming, WithoutScanRatesARampShowsItsSlope) {
  Ramp()->Duration = 0.05;
  UpdateEverything_PgfBase(false);
  const DialogItem* it = Item(SegItem_PgfFill(2, ScanRateCol_PgfFill));
  // Without scan rates the column shows the slope 0.06 / 0.05 = 1.2; at zero duration it shows 0
  // and switches to its zeroText.
  EXPECT_NEAR(*static_cast<double*>(it->valueAddress), 1.2, 1e-12);
  Seg(C1(), 2)->Duration = 0.0;
  UpdateEverything_PgfBase(false);
  EXPECT_EQ(*static_cast<double*>(it->valueAddress), 0.0);
  EXPECT_EQ(it->zeroText, 2);
}

TEST_F(PgfTiming, ASweepIntervalBelowTheSweepIsRaised) {
  S()->NumberSweeps = 3;
  UpdateEverything_PgfBase(false);
  // Zero is taken without an alert; 0.01 s is shorter than three sweeps, so it is raised to
  // MinSweepInterval_StimDecode.
  EXPECT_TRUE(Type(SweepInt_PgfFill, 0.0));
  EXPECT_EQ(S()->SweepInterval, 0.0);
  EXPECT_TRUE(Questions().empty());
  EXPECT_TRUE(Type(SweepInt_PgfFill, 0.01));
  EXPECT_EQ(S()->SweepInterval, MinSweepInterval_StimDecode(S()));
  EXPECT_GT(S()->SweepInterval, 0.01);
  EXPECT_EQ(Questions(), std::vector<std::string>{"Sweep Interval must be at least sweep duration (or zero)."});
}

TEST_F(PgfTiming, TheDataStartFollowsItsSegmentAndTime) {
  struct Case {
    bool segmentTyped;  // else the time
    int32_t segment;
    double time;
    int32_t segmentAfter;
    double timeAfter;
  };
  // A typed segment of 0 or below gives segment 0 with the time cleared. A typed time of 2e-6 on
  // segment 0 moves the start to segment 1, but 0.5e-6 leaves it on segment 0.
  const Case cases[] = {
      {true, 2, 0.001, 2, 0.001},  {true, 0, 0.001, 0, 0.0},    {true, -1, 0.001, 0, 0.0},
      {false, 0, 2e-6, 1, 2e-6},   {false, 0, 0.5e-6, 0, 0.5e-6}, {false, 3, 0.0, 3, 0.0},
  };
  for (const Case& c : cases) {
    S()->DataStartSegment = c.segment;
    S()->DataStartTime = c.time;
    if (c.segmentTyped)
      SetStartSeg_PgfProcs();
    else
      SetStartTime_PgfProcs();
    EXPECT_EQ(S()->DataStartSegment, c.segmentAfter) << c.segment << " " << c.time;
    EXPECT_EQ(S()->DataStartTime, c.timeAfter) << c.segment << " " << c.time;
  }
  // Typed into the window, the sequence check takes the time to whole samples.
  EXPECT_TRUE(Type(StartSeg_PgfFill, 2));
  EXPECT_TRUE(Type(StartTime_PgfFill, 0.00102));
  EXPECT_EQ(S()->DataStartSegment, 2);
  // A tolerance is used because the time is rounded to the sample grid in floating point.
  EXPECT_NEAR(S()->DataStartTime, 0.001, 1e-12);
}

TEST_F(PotentiostatTiming, TheStartWaitMarksSetRedrawAndHtTemplates) {
  const int32_t wait = StartWait_PgfFill;
  S()->ContinuousRedraw = true;  // no continuous redraw
  UpdateEverything_PgfBase(false);
  EXPECT_TRUE(Mark(wait, 0));
  EXPECT_FALSE(S()->ContinuousRedraw);
  // Mark 2 gives HtTemplate 1; mark 3 gives 2 and, toggled again, 0.
  EXPECT_TRUE(Mark(wait, 2));
  EXPECT_EQ(S()->HtTemplate, 1);
  EXPECT_TRUE(Mark(wait, 3));
  EXPECT_EQ(S()->HtTemplate, 2);
  EXPECT_TRUE(Mark(wait, 3));
  EXPECT_EQ(S()->HtTemplate, 0);
  // A template of two channels is refused.
  ASSERT_TRUE(Copy_Tree(PgfPoolTree_PgfBase, C1(), S(), 2));
  // With its output off, the copy still counts as the template's second channel, so the template
  // is refused.
  Chn(S(), 2)->DacMode = ModeOff_Stim;
  UpdateEverything_PgfBase(false);
  EXPECT_TRUE(Mark(wait, 2));
  EXPECT_EQ(S()->HtTemplate, 0);
  EXPECT_EQ(Questions().back(), "A HT-Template cannot have more than one channel!");
  // Continuous segments always redraw.
  Seg(C1(), 3)->SegmentClass = Continuous_Stim;
  UpdateEverything_PgfBase(false);
  EXPECT_TRUE(Mark(wait, 0));
  EXPECT_FALSE(S()->ContinuousRedraw);
  EXPECT_EQ(Lines().back(), "Continuous redraw always active for continuous segments!");
}

TEST_F(PotentiostatTiming, AutoCurrentRangeNeedsASecondPerSample) {
  // Just below one second is refused with an alert and leaves HtTemplate at 0.
  S()->SampleInterval = 0.999999;
  UpdateEverything_PgfBase(false);
  EXPECT_TRUE(Choose(AutoRange_PgfFill, 1));
  EXPECT_EQ(S()->HtTemplate, 0);
  EXPECT_EQ(Questions().front(), "Sample Interval must be >= 1.0s for Auto Current Range!");
  Reset_UiResponder();
  S()->SampleInterval = 1.0;
  // At one second per sample, each segment now lasts ten samples.
  Seg(C1(), 1)->Duration = Seg(C1(), 2)->Duration = Seg(C1(), 3)->Duration = 10.0;
  EXPECT_TRUE(Choose(AutoRange_PgfFill, 1));
  EXPECT_EQ(S()->HtTemplate, 1);
  // Auto current range also sets the channel to store its data as reals.
  EXPECT_TRUE((C1()->CompressionMode & StoreAsReal_Stim) != 0);
}

TEST_F(PgfTiming, TheCheckingSwitchBlinksWhileOff) {
  EXPECT_TRUE(Act(Checking_PgfFill, [] { CheckingEnabled_PgfBase = false; }));
  EXPECT_STREQ(Item(Checking_PgfFill)->text, "NOT Checking");
  // After the events of the window it inverts every half second: the item
  // keeps the time of its next blink.
  uint8_t code = 0;
  char character = 0;
  uint8_t modifiers = 0;
  const double start = Now_SysClock();
  // The first pass after the window's events stores the next blink, half a second on, in the
  // item's value.
  Dialog_PgfDialog.afterFilter(code, character, modifiers);
  EXPECT_DOUBLE_EQ(Item(Checking_PgfFill)->value, start + 0.5);
  Advance_SysClock(0.3);
  Dialog_PgfDialog.afterFilter(code, character, modifiers);
  EXPECT_DOUBLE_EQ(Item(Checking_PgfFill)->value, start + 0.5);
  // Half a second after the start the stored time is reached, so the blink moves another half
  // second on.
  Advance_SysClock(0.2);
  Dialog_PgfDialog.afterFilter(code, character, modifiers);
  EXPECT_DOUBLE_EQ(Item(Checking_PgfFill)->value, start + 1.0);
  // Switched on again, the checks run with their alerts.
  Reset_UiResponder();
  EXPECT_TRUE(Act(Checking_PgfFill, [] { CheckingEnabled_PgfBase = true; }));

  EXPECT_TRUE(CheckingEnabled_PgfBase);
  EXPECT_STREQ(Item(Checking_PgfFill)->text, "Checking");
}
