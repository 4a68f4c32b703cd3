/*
 * Tests square-wave voltammetry. AppendName names result traces by index and program kind.
 * CheckParameters corrects an event's timing and builds a gap-free stimulation with a square
 * segment and derived current channels. CreateAnalysis sets the SWV analysis's peak functions
 * according to the Peaks mode.
 */
#include "echem/SqVoltammetry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "echem/tests/MethodWorld.h"
#include "stimulus/Stim.h"
#include "storage/StimBase.h"

namespace {

// The names are appended, and the mean is a potential only in the
// potentiostat program.
TEST(SqVoltammetry, ResultNamesFollowTheProgramKind) {
  struct Case {
    uint8_t kind;
    int32_t index;
    const char* name;
  };
  // Indices 0 to 4 name results; 5 and -1 fall outside and give "-".
  const Case cases[] = {{KindPotentiostat_StimBase, 0, "I-forward"}, {KindPotentiostat_StimBase, 3, "E-mean"},
                        {KindPatchClamp_StimBase, 3, "V-mean"},      {KindChart_StimBase, 4, "I-sub"},
                        {KindPotentiostat_StimBase, 5, "-"},         {KindPotentiostat_StimBase, -1, "-"}};
  for (const Case& c : cases) {
    ProgramKind_StimBase = c.kind;
    // The buffer starts as "SWV_", so the check shows the name is appended rather than copied over
    // it.
    char name[40] = "SWV_";
    AppendName_SqVoltammetry(c.index, name);
    EXPECT_EQ(std::string(name), std::string("SWV_") + c.name) << c.index;
  }
}

class SWV : public MethodWorld {};

// A ramp from -0.1 to 0.1 at Rate 1 takes 0.2 / 1 = 0.2 s. Each 10 ms step raises the potential by
// Tau × Rate = 0.01, giving 20 steps at 1 / Tau = 100 Hz.
ProtSqrVoltammParams Defaults() {
  ProtSqrVoltammParams p{};
  p.From = -0.1;
  p.To = 0.1;
  p.Rate = 1.0;
  p.Amplitude = 0.01;
  p.Tau = 0.01;
  p.LeftLimit = 0.8;
  p.RightLimit = 1.0;
  p.Peak1From = -0.1;
  p.Peak1To = 0.1;
  p.Peak2From = 0.1;
  p.Peak2To = -0.1;
  p.Cycles = 1;
  p.IForw = p.IRev = true;
  p.Peaks = 2;
  return p;
}

// 20 steps of 10 ms, 100 samples each; the forward current the mean of the
// last fifth of the first half cycle, the reverse one of the second.
TEST_F(SWV, BuildsTwentyStepsOfAHundredSamples) {
  ProtocolEventRecord* event = Insert(SqrVoltammEvent_ProtTree);
  event->P.SqrVoltamm = Defaults();
  StimulationRecord* s = CheckParameters_SqVoltammetry(event, true);
  ASSERT_NE(s, nullptr);
  // An interval of 0.1 ms gives 0.01 / 1e-4 = 100 samples per step.
  EXPECT_NEAR(s->SampleInterval, 1e-4, 1e-12);
  EXPECT_NEAR(event->P.SqrVoltamm.Tau, 0.01, 1e-12);
  EXPECT_NEAR(GetTotLength_SqVoltammetry(event), 0.2, 1e-12);
  EXPECT_NEAR(GetPotIncrement_SqVoltammetry(event), 0.01, 1e-12);
  EXPECT_NEAR(GetWaveFrequence_SqVoltammetry(event), 100.0, 1e-9);
  EXPECT_TRUE(s->GapFree);
  ASSERT_EQ(Entries_Tree(s), 6);
  StimChannelRecord* stim = Channel_Stim(s, 1);
  EXPECT_EQ(Segment_Stim(stim, 1)->SegmentClass, Square_Stim);
  EXPECT_NEAR(Segment_Stim(stim, 1)->Duration, 0.2, 1e-12);
  EXPECT_NEAR(stim->SquareCycle, 0.01, 1e-12);
  EXPECT_NEAR(stim->SquareBaseIncrement, 0.01, 1e-12);
  StimChannelRecord* forward = Channel_Stim(s, 3);
  StimChannelRecord* reverse = Channel_Stim(s, 4);
  // Of each 100-sample step, 90 are skipped and 10 averaged: the last fifth of a 50-sample half
  // cycle. The forward offset of -50 moves that window into the first half, and the reverse offset
  // of 0 leaves it at the end of the second.
  EXPECT_EQ(forward->CompressionFactor, 100);
  EXPECT_EQ(forward->CompressionSkip, 90);
  EXPECT_EQ(forward->CompressionOffset, -50);
  EXPECT_EQ(reverse->CompressionOffset, 0);
  const std::string diff = Channel_Stim(s, 5)->BuildInstruction;
  // Channel 5 is trace 3 minus trace 4, named I-diff.
  EXPECT_EQ(diff.rfind("T3-T4;Name=\"I-diff\",Tcount=5,TcKind(11,2),Yrange(1,1)", 0), 0u) << diff;
  EXPECT_EQ(Channel_Stim(s, 5)->AdcChannel, Kind_SqVoltammetry);
  EXPECT_EQ(std::string(Channel_Stim(s, 1)->BuildInstruction), ";Tcount=1,Flush");
  EXPECT_FALSE(Channel_Stim(s, 1)->StoreAdc) << "I-mon not kept";
}

TEST_F(SWV, ParametersAreCorrected) {
  struct Case {
    double tau, left, right;
    double expectTau, expectLeft, expectRight;
  };
  // Tau below 0.5 ms is raised first; the sampling window stays 2 % wide.
  const Case cases[] = {{0.0001, 0.99, 1.0, 0.0005, 0.98, 1.0}, {0.01, 0.5, 0.51, 0.01, 0.5, 0.52}};
  for (const Case& c : cases) {
    ProtocolEventRecord* event = Insert(SqrVoltammEvent_ProtTree);
    ProtSqrVoltammParams p = Defaults();
    p.Tau = c.tau;
    p.LeftLimit = c.left;
    p.RightLimit = c.right;
    event->P.SqrVoltamm = p;
    CheckParameters_SqVoltammetry(event, false);
    EXPECT_NEAR(event->P.SqrVoltamm.Tau, c.expectTau, 1e-12);
    EXPECT_NEAR(event->P.SqrVoltamm.LeftLimit, c.expectLeft, 1e-12);
    EXPECT_NEAR(event->P.SqrVoltamm.RightLimit, c.expectRight, 1e-12);
    // The correction also switches IDiff and EMean on, which Defaults leaves off.
    EXPECT_TRUE(event->P.SqrVoltamm.IDiff && event->P.SqrVoltamm.EMean);
  }
  // A step that does not divide the ramp: 18 whole steps of 100 samples, the
  // rate recomputed so that they span the potentials.
  ProtocolEventRecord* event = Insert(SqrVoltammEvent_ProtTree);
  ProtSqrVoltammParams p = Defaults();
  p.Tau = 0.011;
  event->P.SqrVoltamm = p;
  CheckParameters_SqVoltammetry(event, false);
  const ProtSqrVoltammParams& q = event->P.SqrVoltamm;
  // Tau becomes 100 samples of 111 us, that is 11.1 ms. 0.2 / 0.0111 is not whole, so 18 steps are
  // kept and the Rate is set so they span 0.2: about 1.001.
  EXPECT_NEAR(q.Tau, 100 * 111e-6, 1e-12);
  EXPECT_NEAR(18 * q.Tau * q.Rate, 0.2, 1e-12);
}

TEST_F(SWV, PeakModesSetThePeakFunctions) {
  // Peaks 3 gives six functions with two named peak pairs. Going to 2 cuts them to four with one
  // pair, and 0 leaves two.
  InitModule_SqVoltammetry();
  ProtocolEventRecord* event = Insert(SqrVoltammEvent_ProtTree);
  event->P.SqrVoltamm = Defaults();
  event->P.SqrVoltamm.Peaks = 3;
  ASSERT_TRUE(CreateAnalysis_SqVoltammetry(event));
  MethodRecord* m = Method("SWV");
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(Entries_Tree(m), 6);
  EXPECT_STREQ(Function(m, 3)->Name, "V-peak1");
  EXPECT_STREQ(Function(m, 6)->Name, "I-peak2");
  event->P.SqrVoltamm.Peaks = 2;
  ASSERT_TRUE(CreateAnalysis_SqVoltammetry(event));
  ASSERT_EQ(Entries_Tree(m), 4) << "mode 2 deletes the second pair";
  EXPECT_STREQ(Function(m, 4)->Name, "I-peak");
  EXPECT_STREQ(m->Graphs[0].Header, "Square Wave Voltammogram");
  event->P.SqrVoltamm.Peaks = 0;
  ASSERT_TRUE(CreateAnalysis_SqVoltammetry(event));
  EXPECT_EQ(Entries_Tree(m), 2);
}

}  // namespace
