// Photometry traces of a sweep: fields, background, ratio and calcium, and
// the offline recompute of stored series.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "datafiles/tests/ReplaySet.h"
#include "photometry/Photometry.h"
#include "stimulus/StimFile.h"

namespace {

class PhotometryTraces : public ReplaySet {
 protected:
  void SetUp() override {
    ReplaySet::SetUp();
    InitModule_Photometry();
    Settings_Setup.PhotoKind = 1;
    InitParams_Photometry(*Params_Photometry, 1);
    stim = AddSequence(6);
    seq = Sequence_Stim(Trees().StimRoot, stim);
    seq->SampleInterval = 0.001;
    // Channel 1 the wavelength channel, 2..6 W1, W2, W3, ratio, calcium.
    StimChannelRecord* w = Channel_Stim(seq, 1);
    w->StimToDac = Wavelength_Stim;
    w->DacMode = 1;
    w->PhotoCycleSegments = 2;
    w->PhotoCyclesPerSweep = 1;
    for (int32_t k = 1; k <= 5; ++k) {
      Channel_Stim(seq, k + 1)->PhotoKind = k;
      Channel_Stim(seq, k + 1)->LinkChannel = 1;
    }
    group = Group();
    series = static_cast<SeriesRecord*>(Series(group, "Fura", stim));
    sweep = static_cast<SweepRecord*>(Sweep(series, 1));
  }
  void TearDown() override {
    Settings_Setup.PhotoKind = 0;
    ReplaySet::TearDown();
  }
  // A trace of photometry kind k (its channel k + 1) with samples in memory.
  TraceRecord* InMemory(int32_t kind, std::vector<float>& samples) {
    TraceRecord* t = Trace(sweep, kind);
    t->ADChannel = kind + 1;
    t->SampleBuffer = samples.data();
    t->BufferBytes = int32_t(samples.size() * 4);
    t->DataPoints = t->LoadedPoints = int32_t(samples.size());
    return t;
  }
  int32_t Compute(int32_t kind, TraceRecord* t, int32_t count) {
    ComputePhotoTraces_Photometry(seq, Channel_Stim(seq, kind + 1), series, sweep, t, count, true);
    return count;
  }
  int32_t stim = 0;
  StimulationRecord* seq = nullptr;
  void* group = nullptr;
  SeriesRecord* series = nullptr;
  SweepRecord* sweep = nullptr;
};

TEST_F(PhotometryTraces, RatioAndCalciumWithTheirInfinities) {
  PhotometryParameters& p = *Params_Photometry;
  p.Rmin = 0.0;
  p.Rmax = 1.0;
  p.Kd = 1.0;
  std::vector<float> w1 = {1, 1, 0, 2, 1};
  std::vector<float> w2 = {2, 0, 0, 2, 2};
  std::vector<float> ratio(5, -7.0f), ca(5, -7.0f);
  InMemory(1, w1);
  InMemory(2, w2);
  TraceRecord* r = InMemory(4, ratio);
  TraceRecord* c = InMemory(5, ca);
  EXPECT_EQ(Compute(4, r, 5), 5);
  EXPECT_EQ(Compute(5, c, 5), 5);
  EXPECT_FLOAT_EQ(ratio[0], 0.5f);
  EXPECT_TRUE(std::isinf(ratio[1]));
  EXPECT_TRUE(std::isnan(ratio[2]));
  EXPECT_FLOAT_EQ(ca[0], 1.0f);
  EXPECT_TRUE(std::isinf(ca[3]));  // R = Rmax
  // The constants went into the series.
  EXPECT_STREQ(series->AuxParamDescr[3].Name, "PhotoCa_Kd");
  EXPECT_STREQ(series->AuxParamDescr[5].Name, "PhotoCa_Rmax");
  EXPECT_EQ(series->AuxParams[5], 1.0);
}

TEST_F(PhotometryTraces, CountIsLimitedByTheShorterWTrace) {
  std::vector<float> w1(100, 3.0f), w2(90, 1.5f), ratio(100, -1.0f);
  InMemory(1, w1);
  InMemory(2, w2);
  TraceRecord* r = InMemory(4, ratio);
  EXPECT_EQ(Compute(4, r, 100), 90);
  EXPECT_EQ(ratio[89], 2.0f);
  EXPECT_EQ(ratio[90], -1.0f);
}

TEST_F(PhotometryTraces, GrowingTracesNeverReadPastW2) {
  // Continuous recording: W1 has 30 points, W2 only 20 (its chunk is late),
  // the ratio 10 so far. W2's buffer holds poison beyond its samples.
  std::vector<float> w1(30, 4.0f), w2(40, 2.0f), ratio(40, -1.0f);
  for (size_t i = 20; i < w2.size(); ++i) w2[i] = std::numeric_limits<float>::quiet_NaN();
  InMemory(1, w1);
  TraceRecord* t2 = InMemory(2, w2);
  t2->LoadedPoints = 20;
  TraceRecord* r = InMemory(4, ratio);
  r->LoadedPoints = 10;
  EXPECT_EQ(Compute(4, r, 0), 10);
  EXPECT_EQ(ratio[9], -1.0f);
  EXPECT_EQ(ratio[10], 2.0f);
  EXPECT_EQ(ratio[19], 2.0f);
  EXPECT_EQ(ratio[20], -1.0f);
  // Nothing new: nothing computed.
  r->LoadedPoints = 20;
  EXPECT_EQ(Compute(4, r, 0), 0);
}

TEST_F(PhotometryTraces, BackgroundTouchesOnlyTheNewPoints) {
  Params_Photometry->Background1 = 0.5;
  std::vector<float> w1(50, 1.0f);
  TraceRecord* t = InMemory(1, w1);
  EXPECT_EQ(Compute(1, t, 10), 10);
  EXPECT_EQ(w1[39], 1.0f);
  EXPECT_EQ(w1[40], 0.5f);
  EXPECT_EQ(w1[49], 0.5f);
  EXPECT_STREQ(series->AuxParamDescr[0].Name, "Photo1_Background");
  EXPECT_EQ(series->AuxParams[0], 0.5);
}

TEST_F(PhotometryTraces, AMissingWTraceIsReportedAndChangesNothing) {
  std::vector<float> w2(5, 1.0f), ratio(5, -1.0f);
  InMemory(2, w2);
  TraceRecord* r = InMemory(4, ratio);
  series->AuxParams[0] = 9.0;
  // The count comes back as it went in: after a sweep the trace keeps its points.
  EXPECT_EQ(Compute(4, r, 5), 5);
  EXPECT_TRUE(NotebookHas("Photometry: Photo_W1 trace not found"));
  EXPECT_EQ(ratio[0], -1.0f);
  EXPECT_EQ(series->AuxParams[0], 9.0);
}

TEST_F(PhotometryTraces, FieldsOfNewTraces) {
  StimChannelRecord* w = Channel_Stim(seq, 1);
  Segment_Stim(w, 1)->Voltage = 339.6;
  Segment_Stim(w, 1)->Duration = 0.05;
  TraceRecord* t = Trace(sweep, 1);
  FillTraceFields_Photometry(series, sweep, t, seq, Channel_Stim(seq, 2));
  EXPECT_STREQ(t->Label, "W340");
  TraceRecord* r = Trace(sweep, 4);
  FillTraceFields_Photometry(series, sweep, r, seq, Channel_Stim(seq, 5));
  EXPECT_STREQ(r->Label, "Ratio");
  EXPECT_EQ(r->YRange, 10.024);
  TraceRecord* c = Trace(sweep, 5);
  FillTraceFields_Photometry(series, sweep, c, seq, Channel_Stim(seq, 6));
  EXPECT_STREQ(c->Label, "Ca");
  EXPECT_EQ(c->YRange, 0.0001024);
  // A channel of no photometry kind: nothing.
  TraceRecord* other = Trace(sweep, 6);
  Assign_Strings(other->Label, ConstStringRef("Imon"));
  Channel_Stim(seq, 6)->PhotoKind = 0;
  FillTraceFields_Photometry(series, sweep, other, seq, Channel_Stim(seq, 6));
  EXPECT_STREQ(other->Label, "Imon");
  // Names by kind; other kinds keep the name they had.
  char name[9] = "keep";
  GetName_Photometry(6, name);
  EXPECT_STREQ(name, "keep");
  GetName_Photometry(14, name);
  EXPECT_STREQ(name, "Image_R");
}

TEST_F(PhotometryTraces, RecomputeSwapsTheBackgroundOnce) {
  // A stored series whose W1 had 0.1 subtracted when it was recorded.
  series->AuxParams[0] = 0.1;
  TraceRecord* t = Trace(sweep, 1, {1.0f, 2.0f, 3.0f});
  t->ADChannel = 2;
  SetMark_Tree(series, true);
  SetMark_Tree(sweep, true);
  Select(series);
  Params_Photometry->Background1 = 0.3;
  RecomputeMarked_Photometry();
  std::vector<float> stored = Samples(t);
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_NEAR(stored[0], 0.8f, 1e-6);
  EXPECT_NEAR(stored[2], 2.8f, 1e-6);
  EXPECT_EQ(series->AuxParams[0], 0.3);
  // Again with the same background: the values stay.
  RecomputeMarked_Photometry();
  stored = Samples(t);
  EXPECT_NEAR(stored[0], 0.8f, 1e-6);
}

TEST_F(PhotometryTraces, AFailedRecomputeLeavesEverythingAsItWas) {
  series->AuxParams[0] = 0.1;
  TraceRecord* t = Trace(sweep, 1, {1.0f, 2.0f});
  t->ADChannel = 2;
  // A second trace whose samples cannot be read: the walk stops there.
  TraceRecord* broken = Trace(sweep, 2, {5.0f, 5.0f});
  broken->ADChannel = 3;
  broken->FileOffset = 1 << 30;
  SetMark_Tree(series, true);
  SetMark_Tree(sweep, true);
  Select(series);
  Params_Photometry->Background1 = 0.3;
  RecomputeMarked_Photometry();
  std::vector<float> stored = Samples(t);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0], 1.0f);  // put back, not corrected halfway
  EXPECT_EQ(series->AuxParams[0], 0.1);
}

}  // namespace
