// Result kinds, labels and units, the stimulus parameters of lock-in
// channels, the checks of result and stimulus channels, and the settings
// record's accept and reset rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "datafiles/Pulsed.h"
#include "lockin/LockIn.h"
#include "lockin/LockInCalc.h"
#include "stimulus/tests/StimWorld.h"

namespace {

using stim::StimWorld;

// Each case gives the kind, its expected name, and its unit in voltage clamp (false) and in
// current clamp (true). Kinds 15 and 0 are out of range, so they get "-" and empty units.
TEST(LockInKinds, NamesLabelsAndUnitsByRecordingMode) {
  struct Case {
    int32_t kind;
    const char* name;
    const char* vc;
    const char* cc;
  };
  const Case cases[] = {{1, "LockIn_CM", "F", "F"},          {2, "LockIn_GM", "S", "\xBD"},
                        {4, "LockIn_Real(Y)", "S", "S"},     {5, "LockIn_Imag(Y)", "S", "S"},
                        {7, "LockIn_Avg", "A", "V"},         {10, "LockIn_Admit(Y)", "S", "S"},
                        {11, "LockIn_Phase", "\xA1", "\xA1"}, {12, "LockIn_Real(Z)", "\xBD", "\xBD"},
                        {14, "LockIn_Imp|Z|", "\xBD", "\xBD"}, {15, "-", "", ""},
                        {0, "-", "", ""}};
  for (const Case& c : cases) {
    char name[32] = "";
    GetName_LockIn(c.kind, StringRef(name));
    EXPECT_STREQ(name, c.name);
    EXPECT_STREQ(Unit_LockIn(c.kind, false), c.vc) << c.kind;
    // In current clamp a Y trace holds an admittance and a Z trace an
    // impedance all the same, so their units stay.
    EXPECT_STREQ(Unit_LockIn(c.kind, true), c.cc) << c.kind;
  }
  // Recording mode 4 with amplifier 3 gives the label "Avg_3" and unit "V", which is the
  // current-clamp column of kind 7 above. Amplifier index 0 adds no suffix.
  TraceRecord t{};
  t.RecordingMode = 4;
  t.AmplIndex = 3;
  GetLabel_LockIn(&t, Avg_LockIn);
  EXPECT_STREQ(t.Label, "Avg_3");
  EXPECT_STREQ(t.YUnit, "V");
  t.AmplIndex = 0;
  t.RecordingMode = 0;
  GetLabel_LockIn(&t, CM_LockIn);
  EXPECT_STREQ(t.Label, "CM");
  GetLabel_LockIn(&t, 20);  // not a lock-in kind: unchanged
  EXPECT_STREQ(t.Label, "CM");
}

// A virtual ADC channel counts as lock-in for kind 14 but not for 21. A trace with source 7 counts
// as lock-in only once its data kind is computed, and as source 7 it also counts as the average
// kind.
TEST(LockInKinds, PredicatesOnChannelsAndTraces) {
  StimChannelRecord c{};
  c.AdcMode = ModeVirtual_Stim;
  c.AdcChannel = 14;
  EXPECT_TRUE(IsLockInChannel_LockIn(&c));
  c.AdcChannel = 21;  // a chirp result
  EXPECT_FALSE(IsLockInChannel_LockIn(&c));
  TraceRecord t{};
  t.SourceNumber = 7;
  EXPECT_FALSE(IsLockInTrace_LockIn(&t));  // not computed
  t.DataKind = ComputedTrace_Pulsed;
  EXPECT_TRUE(IsLockInTrace_LockIn(&t));
  EXPECT_TRUE(IsLockInAverage_LockIn(&t));
  StimChannelRecord s{};
  s.StimToDac = LockInStim_Stim;
  EXPECT_TRUE(IsLockInStimulus_LockIn(&s));
}

// Each case sets the sine and square kinds on the same channel and checks every derived value
// against the fixed fields set above.
TEST(LockInKinds, StimulusParametersOfSineAndSquare) {
  StimChannelRecord c{};
  c.SineCycle = 1e-3;
  c.SineAmplitude = 0.01;
  c.SquareCycle = 2e-3;
  c.SquarePosAmplitude = 0.02;
  c.SquareNegAmplitude = -0.005;
  c.SquareDurationFactor = 0.25;
  struct Case {
    uint8_t sine, square;
    double cycle, amplitude, pos, neg, factor, squareCycle;
  };
  const Case cases[] = {
      // Both lock-in kinds: the square takes the sine's cycle and amplitude.
      {2, 2, 1e-3, 0.01, 0.01, -0.01, 0.5, 1e-3},
      // A lock-in square with its own asymmetric levels needs the factor.
      {0, 2, 2e-3, 0.02, 0.02, -0.02, 0.5, 2e-3},
      {0, 0, 2e-3, 0.02, 0.02, -0.005, 0.25, 2e-3},
      {0, 1, 2e-3, 0.02, 0.02, -0.005, 0.25, 0.5},
  };
  for (const Case& k : cases) {
    c.SineKind = k.sine;
    c.SquareKind = k.square;
    EXPECT_EQ(GetLockInCycle_LockIn(&c), k.cycle);
    EXPECT_EQ(GetLockInAmplitude_LockIn(&c), k.amplitude);
    EXPECT_EQ(GetSquarePosAmplitude_LockIn(&c), k.pos);
    EXPECT_EQ(GetSquareNegAmplitude_LockIn(&c), k.neg);
    EXPECT_EQ(GetDurationFactor_LockIn(&c), k.factor);
    // The 0.5 passed in comes back only for square kind 1 in the last case. In the other cases the
    // lock-in cycle is returned instead.
    EXPECT_EQ(GetSquareCycleDuration_LockIn(&c, 0.5), k.squareCycle);
  }
  // With sine kind 1 the sine cycle duration is the duration passed in, 0.3, not SineCycle.
  c.SineKind = 1;
  EXPECT_EQ(GetSineCycleDuration_LockIn(&c, 0.3), 0.3);
}

// Each test starts with a fresh calculation module, and the lock-in hooks are installed after it.
class LockInChecks : public StimWorld {
 protected:
  void SetUp() override {
    StimWorld::SetUp();
    InitModule_LockInCalc();
    InstallHooks_LockIn();
  }

  // Channel 1: the lock-in sine (1 ms at 10 us: 100 points) with the parent
  // ADC; channel 2: a CM result linked to it.
  StimulationRecord* LockInSequence(std::vector<std::pair<double, double>> segments) {
    StimulationRecord* s = AddSequence("LockIn ", segments, {0, 0});
    s->SampleInterval = 1e-5;
    StimChannelRecord* d = Channel_Stim(s, 1);
    d->StimToDac = LockInStim_Stim;
    d->SineKind = 2;
    d->LockInSine = true;
    d->SineCycle = 1e-3;
    d->SineAmplitude = 0.01;
    d->AdcMode = ModeAnalog_Stim;
    d->LinkChannel = 1;
    // An average of 2 makes the averaging period 2 sine cycles, 2 ms, which the segment checks
    // round durations up to.
    d->LockInAverage = 2;
    StimChannelRecord* r = Channel_Stim(s, 2);
    r->AdcMode = ModeVirtual_Stim;
    r->AdcChannel = CM_LockIn;
    r->LinkChannel = 1;
    // Every segment is marked as sine so that PgfCheck_LockIn examines them all, since continuous
    // segments are skipped.
    for (int32_t i = 1; i <= Entries_Tree(d); ++i) Segment_Stim(d, i)->SegmentClass = Sine_Stim;
    return s;
  }
};

// Links 0 and 9 both fail because neither points at channel 1, the lock-in stimulus.
TEST_F(LockInChecks, ResultChannelNeedsALockInStimulusBehindItsLink) {
  StimulationRecord* s = LockInSequence({{0.01, -0.06}});
  StimChannelRecord* d = Channel_Stim(s, 1);
  StimChannelRecord* r = Channel_Stim(s, 2);
  EXPECT_TRUE(ValidLockInChannel_LockIn(s, r, false));
  for (int32_t link : {0, 9}) {
    r->LinkChannel = link;
    EXPECT_FALSE(ValidLockInChannel_LockIn(s, r, false));
    EXPECT_EQ(stim::LastQuestion(), "\"use for LockIn\" is not set in LINK channel of the ADC channel!");
  }
  r->LinkChannel = 1;
  // A measured stimulus needs the manual calibration, and skipped cycles.
  d->LockInVChannel = 3;
  LockInPtr_LockInCalc->Calibration = 0;
  // When not silent the check refuses with a question. When silent it passes and clears
  // LockInVChannel to 0. The same holds for skip 0 under calibration 2, which the silent check
  // raises to 1.
  EXPECT_FALSE(ValidLockInChannel_LockIn(s, r, false));
  EXPECT_EQ(stim::LastQuestion(), "\"Stimulus trace\" allowed only with manual calibration.");
  EXPECT_TRUE(ValidLockInChannel_LockIn(s, r, true));
  EXPECT_EQ(d->LockInVChannel, 0);
  d->LockInVChannel = 3;
  LockInPtr_LockInCalc->Calibration = 2;
  d->LockInSkip = 0;
  EXPECT_FALSE(ValidLockInChannel_LockIn(s, r, false));
  EXPECT_EQ(stim::LastQuestion(), "\"LockIn_Skip\" must be > 0 when using second input trace.");
  EXPECT_TRUE(ValidLockInChannel_LockIn(s, r, true));
  EXPECT_EQ(d->LockInSkip, 1);
}

TEST_F(LockInChecks, SegmentsBecomeWholeAveragingPeriods) {
  // Averaging periods of 2 ms: 5 ms (2.5 periods) becomes 6 ms, 0.6 ms one period.
  StimulationRecord* s = LockInSequence({{0.005, -0.06}, {0.0006, -0.06}, {0.004, -0.06}});
  StimChannelRecord* d = Channel_Stim(s, 1);
  // The silent check adjusts without asking. 0.6 ms rounds up to one 2 ms period, and 4 ms is
  // already two periods, so it stays.
  EXPECT_TRUE(PgfCheck_LockIn(s, d, true));
  EXPECT_NEAR(Segment_Stim(d, 1)->Duration, 0.006, 1e-12);
  EXPECT_NEAR(Segment_Stim(d, 2)->Duration, 0.002, 1e-12);
  EXPECT_NEAR(Segment_Stim(d, 3)->Duration, 0.004, 1e-12);
  EXPECT_TRUE(stim::Questions().empty());
}

// Answering "Cancel" to the first question ends the check. Only one question is asked and neither
// segment changes, although segment 2 is also off.
TEST_F(LockInChecks, TheFirstAnswerHoldsForTheWholeCheck) {
  StimulationRecord* s = LockInSequence({{0.005, -0.06}, {0.0006, -0.06}});
  StimChannelRecord* d = Channel_Stim(s, 1);
  PushButton_UiResponder(3);  // "Cancel"
  EXPECT_FALSE(PgfCheck_LockIn(s, d, false));
  ASSERT_EQ(stim::Questions().size(), 1u);
  EXPECT_EQ(stim::Questions()[0],
            "Segment Duration is not an integer multiple of the sine cycle * average. Do you want to adjust it?");
  EXPECT_EQ(Segment_Stim(d, 1)->Duration, 0.005);
  EXPECT_EQ(Segment_Stim(d, 2)->Duration, 0.0006);
  // Continuous segments are never checked.
  Segment_Stim(d, 1)->SegmentClass = Continuous_Stim;
  // Segment 2 is made a whole period, so the only segment left off is continuous and the check
  // passes.
  Segment_Stim(d, 2)->Duration = 0.002;
  EXPECT_TRUE(PgfCheck_LockIn(s, d, false));
}

// The questions name no segment: the notebook does, before the question,
// or checked silently with what the segment became.
TEST_F(LockInChecks, TheNotebookNamesTheSegmentsThatAreNotWholePeriods) {
  // 4 ms is two whole cycles, so only segment 2 is logged, and "Adjust it" rounds its 5 ms up to 6
  // ms. With an average of 1 the period is 1 ms, so the silent check moves 2.5 ms to 3 ms and logs
  // the new value.
  StimulationRecord* s = LockInSequence({{0.004, -0.06}, {0.005, -0.06}});
  std::snprintf(s->EntryName, sizeof s->EntryName, "LockIn");
  StimChannelRecord* d = Channel_Stim(s, 1);
  PushButton_UiResponder(2);  // "Adjust it"
  EXPECT_TRUE(PgfCheck_LockIn(s, d, false));
  EXPECT_EQ(stim::Questions().size(), 1u);
  EXPECT_TRUE(stim::NotebookHas(
      "LockIn: segment 2 of \"LockIn\": its duration 5 ms is not a multiple of 2 sine cycles (2 ms)"));
  EXPECT_FALSE(stim::NotebookHas("segment 1 of"));
  EXPECT_NEAR(Segment_Stim(d, 2)->Duration, 0.006, 1e-12);
  d->LockInAverage = 1;
  Segment_Stim(d, 1)->Duration = 0.0025;
  EXPECT_TRUE(PgfCheck_LockIn(s, d, true));
  EXPECT_TRUE(stim::NotebookHas(
      "LockIn: segment 1 of \"LockIn\": its duration 2.5 ms is not a multiple of the sine cycle (1 ms), set to 3 ms"));
}

// A 1.1 s cycle at 10 us is 110000 points, over the 100000 maximum. The silent check leaves it as
// it is, and an answered check sets it to 100000 times 1e-5, which is 1.0 s.
TEST_F(LockInChecks, TooManyPointsPerCycle) {
  StimulationRecord* s = LockInSequence({{1.1, -0.06}});
  StimChannelRecord* d = Channel_Stim(s, 1);
  d->SineCycle = 110000 * 1e-5;
  d->LockInAverage = 1;
  EXPECT_TRUE(PgfCheck_LockIn(s, d, true));  // silently: left as it is
  EXPECT_EQ(d->SineCycle, 110000 * 1e-5);
  PushButton_UiResponder(2);  // "Adjust it"
  PgfCheck_LockIn(s, d, false);
  EXPECT_NEAR(d->SineCycle, 1.0, 1e-12);
  EXPECT_EQ(stim::Questions()[0],
            "Too many sine points per cycle for Lock In! Max = 100000 points. Do you want to adjust it?");
}

// Calibration 1 is refused in amplifier mode 2. Back in mode 0, SetSkip copies Skip 4 into the
// channel, while VRev stays 0.
TEST_F(LockInChecks, SeriesStartRefusesCalculatedCalibrationInCurrentClamp) {
  StimulationRecord* s = LockInSequence({{0.01, -0.06}});
  StimChannelRecord* d = Channel_Stim(s, 1);
  StimChannelRecord* r = Channel_Stim(s, 2);
  LockInPtr_LockInCalc->Calibration = 1;
  d->AmplMode = 2;
  EXPECT_FALSE(Verify_LockIn(s, d, r));
  EXPECT_EQ(stim::LastQuestion(), "LockIn: \"Calculated Calibration\" not allowed in current clamp mode.");
  d->AmplMode = 0;
  LockInParams& p = *LockInPtr_LockInCalc;
  p.SetSkip = true;
  p.Skip = 4;
  p.Vrev = 0.05;  // not applied: SetVrev is off
  EXPECT_TRUE(Verify_LockIn(s, d, r));
  EXPECT_EQ(d->LockInSkip, 4);
  EXPECT_EQ(d->LockInVRev, 0.0);
  // The compression factor: the raw samples behind one result point.
  EXPECT_EQ(r->CompressionFactor, 200);
}

// The ImpZ result in current clamp takes the unit from the table above, gets compression mode 1
// with factor 200, and its build instruction loses the text before ";NOLOCKIN".
TEST_F(LockInChecks, AcceptedResultChannelGetsItsDefaults) {
  StimulationRecord* s = LockInSequence({{0.01, -0.06}});
  StimChannelRecord* r = Channel_Stim(s, 2);
  r->AmplMode = 2;
  r->AdcChannel = ImpZ_LockIn;
  std::snprintf(r->BuildInstruction, sizeof r->BuildInstruction, "abc;NOLOCKIN");
  GetStimDefaults_LockIn(s, r);
  EXPECT_STREQ(r->AdcUnit, "\xBD");
  EXPECT_EQ(r->CompressionMode, 1);
  EXPECT_EQ(r->CompressionFactor, 200);
  EXPECT_STREQ(r->BuildInstruction, ";NOLOCKIN");
}

// Patch-clamp kind with active amplifier 4, which each loaded record's amplifier type is compared
// against.
class LockInSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule_StimBase();
    std::memset(&Settings_Setup, 0, sizeof Settings_Setup);
    ProgramKind_StimBase = KindPatchClamp_StimBase;
    Settings_Setup.ActiveAmpl = 4;
    InitModule_LockInCalc();
  }
};

// The IDs "LockIn2" and "LOCK9.15" with amplifier type 4 are kept. "LOCK9.14", or a type of 3 that
// does not match, resets the record to ID "LockIn2", drops the preset range and sets the parent
// trace to 0. A manual attenuation of 0 becomes 1 either way, and the extended-fields flag is set
// in every case.
TEST_F(LockInSettings, LoadedRecordIsAcceptedOrReset) {
  struct Case {
    const char* id;
    uint8_t amplType;
    bool kept;
  };
  const Case cases[] = {{"LockIn2", 4, true}, {"LOCK9.15", 4, true}, {"LOCK9.14", 4, false}, {"LockIn2", 3, false}};
  for (const Case& c : cases) {
    // Re-initialized for each case so that no case sees values left by the one before.
    InitModule_LockInCalc();
    LockInParams& p = *LockInPtr_LockInCalc;
    Assign_Strings(p.ID, ConstStringRef(c.id, int32_t(std::strlen(c.id))));
    p.AmplType = c.amplType;
    p.Calibration = 2;
    p.ParentTrace = 2;
    p.ManualAttenuation = 0.0;
    p.YRange_CM = 1e-12;
    Initialize_LockInCalc(false);
    EXPECT_EQ(p.YRange_CM == 1e-12, c.kept) << c.id;
    EXPECT_STREQ(p.ID, c.kept ? c.id : "LockIn2");
    EXPECT_EQ(p.ManualAttenuation, 1.0);  // 0 is never kept
    EXPECT_EQ(p.ParentTrace, c.kept ? 2 : 0);
    EXPECT_TRUE(ExtendedFields_LockInCalc);
  }
}

// InitSettings_LockInCalc resets creation flags, ranges and the write flag to defaults, for
// example YRange_GS to 4e-7, but keeps the mode, calibration, parent trace and IntPhase.
TEST_F(LockInSettings, SetDefaultsKeepsModeCalibrationAndParent) {
  LockInParams& p = *LockInPtr_LockInCalc;
  p.LMode = 3;
  p.Calibration = 2;
  p.ParentTrace = 4;
  p.IntPhase = 12.0;
  p.CreateGS = true;
  p.YRange_GS = 1.0;
  p.WriteFlag = true;
  InitSettings_LockInCalc();
  EXPECT_EQ(p.LMode, 3);
  EXPECT_EQ(p.Calibration, 2);
  EXPECT_EQ(p.ParentTrace, 4);
  EXPECT_EQ(p.IntPhase, 12.0);
  EXPECT_FALSE(p.CreateGS);
  EXPECT_EQ(p.YRange_GS, 4e-7);
  EXPECT_FALSE(p.WriteFlag);
}

}  // namespace
