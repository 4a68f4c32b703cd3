#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pgfeditor/tests/PgfWorld.h"
#include "stimulus/StimDecode.h"

// Segment editing: the class popup's classes and list commands, the rules of
// continuous segments and common timing, wave defaults and increment modes.

using namespace pgfworld;

namespace {

class PgfSegment : public PgfWorld {
 protected:
  StimulationRecord* S() { return Seq(1); }
  StimChannelRecord* C1() { return Chn(S(), 1); }
  int32_t Class(int32_t column) { return SegItem_PgfFill(column, Class_PgfFill); }
  // The channel's segments by a letter each: their voltages in mV as tags.
  std::string Shape(StimChannelRecord* c) {
    std::string s;
    for (int32_t n = 1; n <= Entries_Tree(c); ++n) s += char('A' + int(Seg(c, n)->Voltage * 1000.0 + 0.5));
    return s;
  }
  // The first channel tagged A, B, C.
  void Tag() {
    for (int32_t n = 1; n <= 3; ++n) Seg(C1(), n)->Voltage = (n - 1) / 1000.0;
  }
  // A second channel of common timing, a copy of the first.
  StimChannelRecord* SecondChannel() {
    EXPECT_TRUE(Copy_Tree(PgfPoolTree_PgfBase, C1(), S(), 2));
    StimChannelRecord* c = Chn(S(), 2);
    c->DacMode = ModeOff_Stim;
    c->AdcChannel = 1;
    c->OwnSegmentTime = false;
    UpdateEverything_PgfBase(false);
    return c;
  }
};

}  // namespace

TEST_F(PgfSegment, DuplicatingTwoSegmentsThreeTimesRepeatsTheBlockInFront) {
  Tag();
  UpdateEverything_PgfBase(false);
  ScriptedAnswer counts{};
  counts.texts = {"2", "3"};
  Reset_UiResponder();
  PushAnswer_UiResponder(counts);
  EXPECT_TRUE(Choose(Class(1), 10));
  EXPECT_EQ(Shape(C1()), "ABABABABC");
  EXPECT_EQ(Questions(), std::vector<std::string>{"Consecutive Segments to duplicate:\r     How many\r     How often"});
  // More than 100 asks first; No leaves the segments.
  Reset_UiResponder();
  counts.texts = {"2", "51"};
  PushAnswer_UiResponder(counts);
  AnswerButton(0);  // No, the default
  EXPECT_TRUE(Choose(Class(1), 10));
  EXPECT_EQ(Shape(C1()), "ABABABABC");
  EXPECT_EQ(Questions().back(), "Are you sure you want to insert more than 100 segments?");
}

TEST_F(PgfSegment, TheListCommandsInsertDuplicateAndDelete) {
  Tag();
  UpdateEverything_PgfBase(false);
  EXPECT_TRUE(Choose(Class(2), 8));  // Duplicate B
  EXPECT_EQ(Shape(C1()), "ABBC");
  EXPECT_EQ(Seg(C1(), 2)->SegmentClass, Constant_Stim);
  EXPECT_TRUE(Choose(Class(1), 7));  // Insert a default segment in front
  EXPECT_EQ(Shape(C1()), "AABBC");
  EXPECT_EQ(Seg(C1(), 1)->Duration, 0.01);
  EXPECT_TRUE(Choose(Class(2), 9));  // Delete
  EXPECT_EQ(Shape(C1()), "ABBC");
  ScriptedAnswer count{};
  count.texts = {"2"};
  PushAnswer_UiResponder(count);
  EXPECT_TRUE(Choose(Class(2), 11));  // Delete... two from B on
  EXPECT_EQ(Shape(C1()), "AC");
  EXPECT_EQ(Questions().back(), "Segments to delete:\r    How many");
  // A class chosen in the first empty column appends a segment of that class.
  EXPECT_TRUE(Choose(Class(3), Ramp_Stim));
  ASSERT_EQ(Entries_Tree(C1()), 3);
  EXPECT_EQ(Seg(C1(), 3)->SegmentClass, Ramp_Stim);
  // The popup shows the class, not the command.
  EXPECT_EQ(Seg(C1(), 1)->SegmentClass, Constant_Stim);
}

TEST_F(PgfSegment, TheLastSegmentOfAChannelStays) {
  Reset_UiResponder();
  EXPECT_TRUE(Choose(Class(1), 9));
  EXPECT_TRUE(Choose(Class(1), 9));
  EXPECT_EQ(Entries_Tree(C1()), 1);
  EXPECT_TRUE(Choose(Class(1), 9));
  EXPECT_EQ(Entries_Tree(C1()), 1);
  EXPECT_EQ(Questions().back(), "You cannot delete all segments of a Stimulus channel!");
}

TEST_F(PgfSegment, ContinuousSegmentsFollowTheirRules) {
  struct Case {
    int32_t column;
    const char* alert;  // nullptr: allowed
  };
  Tag();
  UpdateEverything_PgfBase(false);
  EXPECT_TRUE(Choose(Class(2), Continuous_Stim));
  EXPECT_EQ(Questions(), std::vector<std::string>{"Continuous segment must be last one!"});
  EXPECT_EQ(Seg(C1(), 2)->SegmentClass, Constant_Stim);
  Reset_UiResponder();
  EXPECT_TRUE(Choose(Class(3), Continuous_Stim));
  EXPECT_TRUE(Questions().empty());
  EXPECT_EQ(Seg(C1(), 3)->SegmentClass, Continuous_Stim);
  // Nothing goes after a continuous segment, and it is not duplicated.
  EXPECT_TRUE(Choose(Class(4), Constant_Stim));
  EXPECT_EQ(Questions().back(), "Cannot append a segment after a continuous segment!");
  EXPECT_EQ(Entries_Tree(C1()), 3);
  EXPECT_TRUE(Choose(Class(3), 8));
  EXPECT_EQ(Questions().back(), "There cannot be more than one continuous segment !");
  EXPECT_EQ(Entries_Tree(C1()), 3);
}

TEST_F(PgfSegment, AContinuousOnlySegmentSwitchesTheSingleChannelsOutputOff) {
  EXPECT_TRUE(Choose(Class(1), 9));
  EXPECT_TRUE(Choose(Class(1), 9));
  ASSERT_EQ(Entries_Tree(C1()), 1);
  S()->SampleInterval = 1e-4;
  EXPECT_TRUE(Choose(Class(1), Continuous_Stim));
  EXPECT_EQ(C1()->DacMode, ModeOff_Stim);
  // A day, or 2.5e8 sample intervals when that is shorter.
  EXPECT_DOUBLE_EQ(Seg(C1(), 1)->Duration, 25000.0);
}

TEST_F(PgfSegment, CommonTimingChangesEveryChannelOfIt) {
  Tag();
  StimChannelRecord* c2 = SecondChannel();
  EXPECT_TRUE(Choose(Class(2), 7));
  EXPECT_EQ(Entries_Tree(C1()), 4);
  EXPECT_EQ(Entries_Tree(c2), 4);
  EXPECT_TRUE(Choose(Class(2), 9));
  EXPECT_EQ(Entries_Tree(C1()), 3);
  EXPECT_EQ(Entries_Tree(c2), 3);
  // A channel of its own timing is changed alone.
  c2->OwnSegmentTime = true;
  EXPECT_TRUE(Choose(Class(1), 7));
  EXPECT_EQ(Entries_Tree(C1()), 4);
  EXPECT_EQ(Entries_Tree(c2), 3);
}

TEST_F(PgfSegment, AWaveSegmentGetsItsChannelsDefaults) {
  C1()->SineCycle = 0.0;
  Seg(C1(), 2)->Duration = 0.02;
  UpdateEverything_PgfBase(false);
  EXPECT_TRUE(Choose(Class(2), Sine_Stim));
  EXPECT_EQ(C1()->SineCycle, 0.02);
  EXPECT_EQ(C1()->SineAmplitude, 0.01);
  C1()->SquareCycle = 0.0;
  EXPECT_TRUE(Choose(Class(3), Square_Stim));
  EXPECT_EQ(C1()->SquareCycle, 0.01);
  EXPECT_EQ(C1()->SquarePosAmplitude, 0.01);
  EXPECT_EQ(C1()->SquareNegAmplitude, 0.0);
  // The wave buttons show for the classes present.
  EXPECT_TRUE(Item(SineWave_PgfFill)->isVisibleItem);
  EXPECT_TRUE(Item(SquareWave_PgfFill)->isVisibleItem);
  EXPECT_FALSE(Item(ChirpWave_PgfFill)->isVisibleItem);
}

TEST_F(PgfSegment, WithScanRatesANewRampTakesItsDurationFromItsRate) {
  S()->UseScanRates = true;
  UpdateEverything_PgfBase(false);
  Seg(C1(), 2)->Duration = 0.05;
  EXPECT_TRUE(Choose(Class(2), Ramp_Stim));
  EXPECT_EQ(Seg(C1(), 2)->SegmentClass, Ramp_Stim);
  EXPECT_EQ(Seg(C1(), 2)->ScanRate, 0.0);
  EXPECT_EQ(Seg(C1(), 2)->Duration, 0.0);
}

TEST_F(PgfSegment, IncrementModesMapToTheirPopupAndMarks) {
  struct Case {
    uint8_t mode;
    uint8_t entry;
    uint16_t marks;
  };
  const Case cases[] = {{0, 0, 1}, {4, 4, 1}, {5, 0, 2}, {9, 4, 2}, {10, 5, 1}, {11, 5, 2}, {12, 0, 1}, {200, 0, 1}};
  for (const Case& c : cases) {
    uint8_t entry = 99;
    uint16_t marks = 99;
    IncModeToChar_PgfProcs(c.mode, entry, marks);
    EXPECT_EQ(entry, c.entry) << int(c.mode);
    EXPECT_EQ(marks, c.marks) << int(c.mode);
  }
  // "Alternate", then the increment times the factor marked and unmarked.
  const int32_t vmode = SegItem_PgfFill(2, Vmode_PgfFill);
  EXPECT_TRUE(Choose(vmode, 4));
  EXPECT_EQ(Seg(C1(), 2)->VoltageIncMode, 4);
  EXPECT_TRUE(Mark(vmode, 1));
  EXPECT_EQ(Seg(C1(), 2)->VoltageIncMode, 9);
  EXPECT_TRUE(Mark(vmode, 1));
  EXPECT_EQ(Seg(C1(), 2)->VoltageIncMode, 4);
  // "Toggle" with the second mark; the duration popup has no Toggle.
  EXPECT_TRUE(Mark(vmode, 1));
  EXPECT_TRUE(Choose(vmode, 5));
  EXPECT_EQ(Seg(C1(), 2)->VoltageIncMode, 11);
  EXPECT_TRUE(Choose(SegItem_PgfFill(1, Tmode_PgfFill), 1));
  EXPECT_EQ(Seg(C1(), 1)->DurationIncMode, 6);
}
