#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/OnlineRun.h"
#include "analysis/tests/OnlinePool.h"
#include "analysis/tests/TraceWorld.h"
#include "datafiles/DataTempFile.h"
#include "datafiles/TreeTools.h"
#include "display/Display.h"

// Which samples a trace-measuring function looks at, and what it makes of
// them: segment and cursors, automatic bounds, anchors, units, failures.

namespace {

class OnlineEvaluate : public ::testing::Test, public TraceWorld, public AnalysisPool {
 protected:
  // Segment 2 of 1000 samples (1 ms) from sample 200 is the analysed one.
  void SetUp() override {
    Make({{0.2, 0.0}, {1.0, -0.05}, {0.2, 0.0}}, 2);
    MakePool();
  }
  void TearDown() override {
    FreePool();
    Free();
  }
  // Evaluates f on the sweep; its result as the result store got it.
  double Evaluate(FunctionRecord& f, bool newSeries = true) {
    NewSeries_OnlineRun = newSeries;
    ResultNumber_OnlineRun = 1;
    EvaluateTrace_OnlineRun(f, series, sweep, stimulation);
    return GetLastResult_OnlineRun(1);
  }
  static std::vector<float> Ramp(int32_t n) {
    std::vector<float> s(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) s[size_t(i)] = float(i);
    return s;
  }
};

TEST_F(OnlineEvaluate, CursorsInTheSegmentOrTheWholeTrace) {
  AddTrace(Ramp(1400), 1e-3);
  FunctionRecord* f = AddFunction(10);
  struct Case {
    uint8_t source;
    double left, right;
    int32_t first, last;
  };
  const Case cases[] = {
      {1, 0.25, 0.75, 350, 1049},  // 1400 samples of the trace
      {0, 0.25, 0.75, 450, 949},   // 1000 samples of segment 2 from 200
      {0, -0.5, 1.5, 0, 1399},     // cut to the trace
      {0, 0.25, 1e12, 450, 1399},  // however far beyond it
  };
  for (const Case& c : cases) {
    f->CursorSource = c.source;
    f->LeftBound = c.left;
    f->RightBound = c.right;
    EXPECT_DOUBLE_EQ(Evaluate(*f), (c.first + c.last) / 2.0);
    EXPECT_EQ(f->FirstSample, c.first);
    EXPECT_EQ(f->FirstSample + f->SampleCount - 1, c.last);
  }
  // The segment after the last does not exist.
  f->YSegmentOffset = 2;
  EXPECT_TRUE(std::isnan(Evaluate(*f)));
  // Nor does one as far off as a file can say.
  f->YSegmentOffset = INT32_MAX;
  EXPECT_TRUE(std::isnan(Evaluate(*f)));
}

TEST_F(OnlineEvaluate, AnchorMovesBothCursors) {
  AddTrace(Ramp(1400), 1e-3);
  FunctionRecord* anchor = AddFunction(10);
  FunctionRecord* f = AddFunction(10);
  anchor->ResultX = 2e-3;
  f->CursorAnchor = 1;
  f->LeftBound = 0.1;
  f->RightBound = 0.2;
  Evaluate(*f);
  EXPECT_EQ(f->FirstSample, 302);
  EXPECT_EQ(f->SampleCount, 100);
}

TEST_F(OnlineEvaluate, AutomaticBoundsSpanTheSegment) {
  AddTrace(Ramp(1400), 1e-3);
  FunctionRecord* f = AddFunction(8);
  f->Baseline = 2;
  f->LeftBound = 0.4;
  f->RightBound = 0.6;
  // A ramp has no peak, but the cursors are reset to the whole segment.
  EXPECT_TRUE(std::isnan(Evaluate(*f)));
  EXPECT_EQ(f->LeftBound, 0.0);
  EXPECT_EQ(f->RightBound, 1.0);
  EXPECT_EQ(f->FirstSample, 200);
  EXPECT_EQ(f->SampleCount, 1000);
}

TEST_F(OnlineEvaluate, IntegralVarianceAndUnits) {
  // Three samples of 1 s from the start of the trace.
  std::vector<float> s = {1, 2, 3};
  s.resize(1400, 0.0f);
  AddTrace(s, 1.0);
  FunctionRecord* f = AddFunction(11);
  f->CursorSource = 1;
  f->RightBound = 3.0 / 1400.0;
  EXPECT_DOUBLE_EQ(Evaluate(*f), 6.0);
  EXPECT_STREQ(f->Unit, "As");
  f->Baseline = 1;
  EXPECT_DOUBLE_EQ(Evaluate(*f), 0.0);
  f->Kind = 12;
  EXPECT_DOUBLE_EQ(Evaluate(*f), 1.0);
  EXPECT_STREQ(f->Unit, "A^2");
  f->RightBound = 1.0 / 1400.0;
  EXPECT_DOUBLE_EQ(Evaluate(*f), 0.0);
  // Units are taken at a new series only.
  f->Kind = 10;
  Evaluate(*f, false);
  EXPECT_STREQ(f->Unit, "A^2");
}

TEST_F(OnlineEvaluate, ValueAtAPosition) {
  AddTrace(Ramp(1400), 1e-3);
  FunctionRecord* f = AddFunction(98);
  f->Constant = 0.5;
  EXPECT_DOUBLE_EQ(Evaluate(*f), 500.0);
  EXPECT_EQ(f->FirstSample, 500);
  EXPECT_EQ(f->SampleCount, 1);
  f->Constant = 2.0;
  EXPECT_TRUE(std::isnan(Evaluate(*f)));
  EXPECT_EQ(f->FirstSample, 0);
  // From a configuration value instead of the constant.
  Settings_Setup.Value[4] = 0.25;
  f->SourceValue = 5;
  EXPECT_DOUBLE_EQ(Evaluate(*f), 250.0);
}

TEST_F(OnlineEvaluate, RegressionsAndTheirXTrace) {
  std::vector<float> line(1400), decay(1400);
  for (int32_t i = 0; i < 1400; ++i) {
    line[size_t(i)] = float(3.0 + 0.5 * i);
    decay[size_t(i)] = float(4.0 * std::exp(-i / 250.0));
  }
  AddTrace(line, 1e-3);
  AddTrace(Ramp(1400), 1e-3, "V");
  AddTrace(decay, 1e-3);
  FunctionRecord* f = AddFunction(13, 1, 0);
  f->CursorSource = 1;
  EXPECT_NEAR(Evaluate(*f), 500.0, 1e-6);  // per second
  EXPECT_STREQ(f->Unit, "A/s");
  f->Kind = 102;
  EXPECT_NEAR(Evaluate(*f), 3.0, 1e-6);
  // Against the second trace (the index as volts).
  f->Kind = 13;
  f->RightOperand = 2;
  EXPECT_NEAR(Evaluate(*f), 0.5, 1e-9);
  EXPECT_STREQ(f->Unit, "A/V");
  f->Kind = 105;
  f->RightOperand = 0;
  f->TraceCount = 3;
  EXPECT_NEAR(Evaluate(*f), 0.25, 1e-6);
  // A flat trace has no decay: its zero slope gives no time constant.
  AddTrace(std::vector<float>(1400, 1.0f), 1e-3);
  f->TraceCount = 4;
  EXPECT_TRUE(std::isnan(Evaluate(*f)));
  f->TraceCount = 3;
  f->RightOperand = 9;
  EXPECT_TRUE(std::isnan(Evaluate(*f)));
  bool alerted = false;
  for (const std::string& line : NotebookLines()) alerted |= line.find("Second trace not found!") != std::string::npos;
  EXPECT_TRUE(alerted);
}

// The average of a set opened read-only (a colleague's) has its samples in
// the temporary data file: it is measured from there as a writable set's
// average is from the data file, not given up as NaN.
using OnlineTempData = OnlinePool;

TEST_F(OnlineTempData, AnAverageOfAReadOnlySetIsMeasuredFromTheTemporaryFile) {
  const int32_t stim = AddSequence();
  // Recorded by the sequence's channel, measured in its segment.
  Channel_Stim(static_cast<StimulationRecord*>(Get_Tree(Trees().StimRoot, stim)), 1)->RelevantYSegment = 1;
  void* series = Series(Group(), "IV", stim);
  Trace(Sweep(series), 1, {1, -4, 2})->ADChannel = 1;
  Trace(Sweep(series), 1, {3, 0, 6})->ADChannel = 1;
  Trees().ReadWrite = false;
  MarkAllChildren_TreeTools(Trees(), series, false);
  Select(series);
  AverageSweep_TreeProcs();
  ASSERT_EQ(Entries_Tree(Trees().DataRoot), 2);
  auto* average = static_cast<SeriesRecord*>(Get_Tree(Get_Tree(Trees().DataRoot, 2), 1));
  auto* sweep = static_cast<SweepRecord*>(Get_Tree(average, 1));
  auto* trace = static_cast<TraceRecord*>(Get_Tree(sweep, 1));
  ASSERT_TRUE(trace->InTempFile);
  // Nothing held from the averaging: the samples are read from the file.
  FlushTraces_Display();
  auto* stimulation = static_cast<StimulationRecord*>(Get_Tree(Trees().StimRoot, sweep->StimCount));
  // The mean is {2, -2, 4}: its extremum, maximum and minimum over the trace.
  struct Case {
    uint8_t kind;
    double value;
  };
  const Case cases[] = {{7, 4.0}, {8, 4.0}, {9, -2.0}};
  for (const Case& c : cases) {
    FunctionRecord* f = AddFunction(c.kind);
    f->CursorSource = 1;
    NewSeries_OnlineRun = true;
    ResultNumber_OnlineRun = 1;
    EvaluateTrace_OnlineRun(*f, average, sweep, stimulation);
    EXPECT_EQ(GetLastResult_OnlineRun(1), c.value) << int(c.kind);
  }
  CloseAndDelete_DataTempFile();
}

TEST_F(OnlineEvaluate, CurveFunctionsGetTheirRanges) {
  AddTrace(Ramp(1400), 1e-3);
  FunctionRecord* scalar = AddFunction(10);
  FunctionRecord* curve = AddFunction(39);
  curve->CursorSource = 1;
  curve->NoFit = true;
  curve->LeftBound = 0.5;
  scalar->FirstSample = -7;
  GetParametricPointsAndOffsets_OnlineRun(series, sweep, stimulation);
  EXPECT_EQ(curve->FirstSample, 700);
  EXPECT_EQ(curve->SampleCount, 700);
  EXPECT_FALSE(curve->NoFit);
  EXPECT_EQ(scalar->FirstSample, -7);
}

}  // namespace
