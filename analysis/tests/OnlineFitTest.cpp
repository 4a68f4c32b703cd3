#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "acquisition/TraceBuffer.h"
#include "analysis/OnlineBase.h"
#include "analysis/OnlineFit.h"
#include "datafiles/Pulsed.h"
#include "runtime/Buffer.h"
#include "runtime/LongMath.h"
#include "runtime/TermIO.h"
#include "storage/StimBase.h"
#include "storage/tests/NotebookLines.h"
#include "platform/sys/tests/Restore.h"

namespace {

const double NaN = std::nan("");

class OnlineFit : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule_Buffer();
    InitModule_TermIO();
    EchoToStdout_TermIO = false;
    InitModule_StimBase();
    UseScratch(100000);
    std::memset(&trace, 0, sizeof trace);
    trace.XInterval = 1e-3;
    std::memset(&function, 0, sizeof function);
  }
  void UseScratch(int32_t reals) {
    scratch.assign(size_t(reals), 0.0f);
    State_StimBase.ScratchVector = scratch.data();
    State_StimBase.ScratchSize = reals * 4;
  }
  double Extremum(uint8_t kind, const std::vector<float>& s, bool noFit = false, uint8_t baseline = 0,
                  int32_t segmentLength = 0, int32_t left = 0, int32_t segmentStart = 0) {
    function.Kind = kind;
    function.NoFit = noFit;
    function.Baseline = baseline;
    return MinMax_OnlineFit(function, nullptr, nullptr, &trace, nullptr, s.data(), segmentStart,
                            segmentLength > 0 ? segmentLength : int32_t(s.size()), left, left + int32_t(s.size()) - 1);
  }
  bool Alerted(const std::string& text) {
    for (const std::string& line : NotebookLines())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  std::vector<float> scratch;
  TraceRecord trace;
  FunctionRecord function;
};

TEST_F(OnlineFit, MeanAndChargeSumsSkipWhatIsNotANumber) {
  const float nan = std::nanf("");
  const float inf = INFINITY;
  const std::vector<float> mixed = {1.0f, nan, 3.0f, inf, -2.0f};
  const std::vector<float> none = {nan, nan};
  EXPECT_DOUBLE_EQ(ComputeMean_OnlineFit(&trace, mixed.data(), 5), 2.0 / 3.0);
  EXPECT_TRUE(std::isnan(ComputeMean_OnlineFit(&trace, none.data(), 2)));
  EXPECT_TRUE(std::isnan(ComputeMean_OnlineFit(&trace, mixed.data(), 0)));
  EXPECT_TRUE(std::isnan(ComputeMean_OnlineFit(&trace, nullptr, 3)));
  const std::vector<float> charge = {1.0f, nan, 3.0f, -2.0f, -0.5f, 0.0f};
  EXPECT_DOUBLE_EQ(ComputeAnodicIntegral_OnlineFit(charge.data(), 6), 4.0);
  EXPECT_DOUBLE_EQ(ComputeCathodicIntegral_OnlineFit(charge.data(), 6), 2.5);
  EXPECT_DOUBLE_EQ(ComputeAnodicIntegral_OnlineFit(none.data(), 2), 0.0);
}

TEST_F(OnlineFit, SampleExtremaWithoutRefinement) {
  // "Extr" takes the larger magnitude and the maximum on a tie; the position
  // is the sample's index and ResultX its time.
  struct Case {
    uint8_t kind;
    std::vector<float> s;
    double value, resultX;
  };
  const Case cases[] = {
      {7, {0, 2, -2, 1}, 2.0, 1e-3},   {7, {0, 2, -3, 1}, -3.0, 2e-3}, {8, {0, 2, -3, 1}, 2.0, 1e-3},
      {9, {0, 2, -3, 1}, -3.0, 2e-3},  {14, {0, 1, 5, 2}, 2e-3, 2e-3}, {75, {0, 1, 5, -1}, 3e-3, 3e-3},
      {76, {0, 1, 5, -1}, 2e-3, 2e-3},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(Extremum(c.kind, c.s, true), c.value) << int(c.kind);
    EXPECT_DOUBLE_EQ(function.ResultX, c.resultX) << int(c.kind);
  }
  // Two samples are never refined.
  EXPECT_DOUBLE_EQ(Extremum(8, {1.0f, 4.0f}, false), 4.0);
  EXPECT_DOUBLE_EQ(function.ResultX, 1e-3);
}

TEST_F(OnlineFit, TimesCountFromTheSegmentStartAndAddTheXStart) {
  std::vector<float> s(20, 0.0f);
  s[5] = 3.0f;
  // Range from sample 30 in a segment starting at 10: 25 samples in.
  EXPECT_NEAR(Extremum(76, s, true, 0, 100, 30, 10), 25e-3, 1e-15);
  trace.XStartUsed = true;
  trace.XStart = 1.0;
  EXPECT_NEAR(Extremum(76, s, true, 0, 100, 30, 10), 1.025, 1e-12);
}

TEST_F(OnlineFit, CubicRefinementFindsTheTurningPointBetweenSamples) {
  // A parabola peaking between samples, and u^3 - 3u with its local minimum
  // -2 at u = 1 and maximum 2 at u = -1: the fit is exact, so the refined
  // extremum is the curve's own.
  std::vector<float> parabola(41), rising(41), falling(41);
  for (int32_t i = 0; i < 41; ++i) {
    parabola[size_t(i)] = float(5.0 - 0.01 * (i - 20.3) * (i - 20.3));
    const double u = (i - 18) / 10.0, v = (i - 22) / 10.0;
    rising[size_t(i)] = float(u * u * u - 3.0 * u);
    falling[size_t(i)] = float(v * v * v - 3.0 * v);
  }
  EXPECT_NEAR(Extremum(8, parabola, false, 0, 400), 5.0, 1e-5);
  EXPECT_NEAR(function.ResultX, 20.3e-3, 1e-6);
  EXPECT_NEAR(Extremum(9, rising, false, 0, 400), -2.0, 1e-5);
  EXPECT_NEAR(function.ResultX, 28e-3, 1e-6);
  EXPECT_NEAR(Extremum(8, falling, false, 0, 400), 2.0, 1e-5);
  EXPECT_NEAR(function.ResultX, 12e-3, 1e-6);
}

TEST_F(OnlineFit, ThreeSamplesAreRefinedByTheirParabola) {
  // A cubic through three samples is not unique; the parabola through them
  // is, and its vertex is the refined maximum.
  EXPECT_NEAR(Extremum(8, {1.0f, 3.0f, 2.0f}, false, 0, 100), 1.0 + 3.5 * 3.5 / 3.0 - 1.5 * (3.5 / 3.0) * (3.5 / 3.0),
              1e-6);
  EXPECT_NEAR(function.ResultX, 3.5 / 3.0 * 1e-3, 1e-9);
}

TEST_F(OnlineFit, StraightRampRefinesToTheWindowEnds) {
  std::vector<float> ramp(30);
  for (int32_t i = 0; i < 30; ++i) ramp[size_t(i)] = float(2.0 * i + 1.0);
  // The maximum lies at the last sample; the window is 5 samples back from it.
  EXPECT_NEAR(Extremum(8, ramp, false, 0, 60), 59.0, 1e-4);
  EXPECT_NEAR(function.ResultX, 29e-3, 1e-9);
  EXPECT_NEAR(Extremum(9, ramp, false, 0, 60), 1.0, 1e-4);
  EXPECT_NEAR(function.ResultX, 0.0, 1e-9);
}

TEST_F(OnlineFit, BaselineThroughTheCursorIntersectionsFlattensARamp) {
  // Up to 49 samples the line runs through the end samples themselves.
  std::vector<float> ramp(40);
  for (int32_t i = 0; i < 40; ++i) ramp[size_t(i)] = float(0.5 * i - 7.0);
  EXPECT_NEAR(Extremum(8, ramp, true, 1), 0.0, 1e-5);
  EXPECT_NEAR(Extremum(9, ramp, true, 1), 0.0, 1e-5);
  // A bump on the ramp stands out by its height above the line.
  ramp[25] += 10.0f;
  EXPECT_NEAR(Extremum(8, ramp, true, 1), 10.0, 1e-5);
  EXPECT_NEAR(function.ResultX, 25e-3, 1e-12);
  // From 100 samples on the line runs through the means of the first and
  // last five, two samples in from either end.
  std::vector<float> longer(200);
  for (int32_t i = 0; i < 200; ++i) longer[size_t(i)] = float(i);
  EXPECT_NEAR(Extremum(9, longer, true, 1), -2.0, 1e-4);
  EXPECT_NEAR(Extremum(8, longer, true, 1), 2.0, 1e-4);
  // Without room in the scratch vector there is no corrected copy.
  UseScratch(100);
  EXPECT_TRUE(std::isnan(Extremum(8, longer, true, 1)));
}

TEST_F(OnlineFit, ThresholdCrossingsByDirection) {
  // Up through 1 at 2.5 and down through 1 at 6.5, up again at 10.5.
  const std::vector<float> s = {0, 0, 0, 2, 2, 2, 2, 0, 0, 0, 0, 2, 2};
  const int32_t c = int32_t(s.size());
  EXPECT_EQ(ComputeThresholdCrossings_OnlineFit(1.0, s.data(), c, 1, 0), 3.0);
  EXPECT_EQ(ComputeThresholdCrossings_OnlineFit(1.0, s.data(), c, 1, 1), 2.0);
  EXPECT_EQ(ComputeThresholdCrossings_OnlineFit(1.0, s.data(), c, 1, 2), 1.0);
  EXPECT_EQ(ComputeThresholdCrossings_OnlineFit(1.0, s.data(), c, 1, 3), -1.0);
  function.SearchDir = 0;
  EXPECT_DOUBLE_EQ(ComputeThresholdTime_OnlineFit(function, &trace, 1.0, s.data(), c, 1, 0, 0), 2.5e-3);
  EXPECT_DOUBLE_EQ(function.ResultX, 2.5e-3);
  function.SearchDir = 2;
  EXPECT_DOUBLE_EQ(ComputeThresholdTime_OnlineFit(function, &trace, 1.0, s.data(), c, 1, 0, 0), 6.5e-3);
  // A trace that starts above the level: direction 1 waits until it has come
  // down, then reports the next rise.
  const std::vector<float> high = {2, 2, 0, 0, 2};
  function.SearchDir = 1;
  EXPECT_DOUBLE_EQ(ComputeThresholdTime_OnlineFit(function, &trace, 1.0, high.data(), 5, 1, 0, 0), 3.5e-3);
}

TEST_F(OnlineFit, ThresholdWithoutACrossingHasNoTime) {
  const std::vector<float> flat(50, 1.0f);
  const std::vector<float> below(50, 0.0f);
  function.SearchDir = 0;
  EXPECT_TRUE(std::isnan(ComputeThresholdTime_OnlineFit(function, &trace, 1.0, flat.data(), 50, 1, 0, 0)));
  EXPECT_TRUE(std::isnan(ComputeThresholdTime_OnlineFit(function, &trace, 1.0, below.data(), 50, 4, 0, 0)));
  EXPECT_EQ(ComputeThresholdCrossings_OnlineFit(1.0, flat.data(), 50, 1, 0), 0.0);
  // A width of 0 counts as 1; a width beyond the range has no window.
  const std::vector<float> step = {0, 0, 2, 2};
  EXPECT_DOUBLE_EQ(ComputeThresholdTime_OnlineFit(function, &trace, 1.0, step.data(), 4, 0, 0, 0), 1.5e-3);
  EXPECT_TRUE(std::isnan(ComputeThresholdTime_OnlineFit(function, &trace, 1.0, step.data(), 4, 9, 0, 0)));
}

TEST_F(OnlineFit, CoarseSearchFindsTheSameCrossingAsSampleBySample) {
  // 10 x width < count: strides of the width first. A crossing in the first
  // stride must not start the fine search before the range.
  std::vector<float> late(400, 0.0f), early(400, 5.0f);
  for (int32_t i = 253; i < 400; ++i) late[size_t(i)] = 4.0f;
  for (int32_t i = 0; i < 6; ++i) early[size_t(i)] = 0.0f;
  function.SearchDir = 1;
  const double t = ComputeThresholdTime_OnlineFit(function, &trace, 2.0, late.data(), 400, 8, 0, 0);
  // Windows of 8 reach a mean of 2 when half of the window is past sample 253.
  EXPECT_NEAR(t, 253e-3, 0.5e-3);
  // The first window is already below: the fine search starts at it, and
  // the rise comes between the windows at 1 (mean 1.875) and 2 (2.5).
  EXPECT_NEAR(ComputeThresholdTime_OnlineFit(function, &trace, 2.0, early.data(), 400, 8, 0, 0), 5.2e-3, 1e-12);
}

TEST_F(OnlineFit, TraceEquationReplacesTheSamplesAndKnowsTheTraceVariables) {
  std::vector<float> s = {1, 2, 4, 7};
  char error[128] = "";
  EXPECT_EQ(ComputeTraceEquation_OnlineFit(nullptr, 0.0, 0.5, 4, 0, s.data(), "y*2.5+1", nullptr, error), 4);
  EXPECT_STREQ(error, "");
  EXPECT_EQ(s, (std::vector<float>{3.5f, 6.0f, 11.0f, 18.5f}));
  // Q: trapezoid integral up to the sample; dt: slope from the one before;
  // x from the x start; i from the first index.
  struct Case {
    const char* equation;
    std::vector<float> expected;
  };
  const Case cases[] = {
      {"Q", {0.0f, 0.75f, 2.25f, 5.0f}},
      {"dt", {0.0f, 2.0f, 4.0f, 6.0f}},
      {"x", {10.0f, 10.5f, 11.0f, 11.5f}},
      {"i", {7.0f, 8.0f, 9.0f, 10.0f}},
  };
  for (const Case& c : cases) {
    s = {1, 2, 4, 7};
    ASSERT_EQ(ComputeTraceEquation_OnlineFit(nullptr, 10.0, 0.5, 4, 7, s.data(),
                                             ConstStringRef(c.equation, int32_t(std::strlen(c.equation))), nullptr,
                                             error),
              4)
        << c.equation << ": " << error;
    EXPECT_EQ(s, c.expected) << c.equation;
  }
}

TEST_F(OnlineFit, TraceEquationReadsOtherTracesAndTheTraceBuffers) {
  static float other[3] = {10, 20, 30};
  float buffer[2] = {-1, -2};
  BufferInstance_TraceBuffer[0] = buffer;
  Current_TraceBuffer[0].points = 2;
  const OperandResolver_TraceMath resolver = [](int32_t count, SweepRecord*, TraceRecord*& t, float*& data,
                                                int32_t& points, StringRef message) {
    t = nullptr;
    data = count == 1 ? other : nullptr;
    points = 3;
    if (data == nullptr) Assign_Strings(message, "Trace-2 not found");
    return data != nullptr;
  };
  auto* source = reinterpret_cast<SweepRecord*>(other);
  char error[128] = "";
  std::vector<float> s = {1, 2};
  EXPECT_EQ(ComputeTraceEquation_OnlineFit(source, 0.0, 1.0, 2, 0, s.data(), "tr[1]+tb[1]+y", resolver, error), 2);
  EXPECT_EQ(s, (std::vector<float>{10.0f, 20.0f}));
  // Sample 2 lies beyond the buffer's two samples, and beyond other traces'.
  struct Case {
    const char* equation;
    int32_t first;
    const char* error;
  };
  const Case cases[] = {
      {"tb[1]", 2, "Data index of buffer-1 overflow"},
      {"tb[2]", 0, "Buffer-2 not found"},
      {"tb[5]", 0, "Incorrect function index"},
      {"tr[2]", 0, "Trace-2 not found"},
      {"tr[1]", 3, "Overflow of data index of trace-1"},
  };
  for (const Case& c : cases) {
    s = {1, 2};
    EXPECT_EQ(ComputeTraceEquation_OnlineFit(source, 0.0, 1.0, 1, c.first, s.data(),
                                             ConstStringRef(c.equation, int32_t(std::strlen(c.equation))), resolver,
                                             error),
              0)
        << c.equation;
    EXPECT_STREQ(error, c.error) << c.equation;
  }
  // Without a trace source tr[] is 0.
  s = {1, 2};
  EXPECT_EQ(ComputeTraceEquation_OnlineFit(nullptr, 0.0, 1.0, 2, 0, s.data(), "tr[1]+y", resolver, error), 2);
  EXPECT_EQ(s, (std::vector<float>{1.0f, 2.0f}));
  BufferInstance_TraceBuffer[0] = nullptr;
  Current_TraceBuffer[0].points = 0;
}

TEST_F(OnlineFit, TraceEquationFailures) {
  char error[128] = "";
  EXPECT_EQ(ComputeTraceEquation_OnlineFit(nullptr, 0.0, 1.0, 2, 0, nullptr, "y+1", nullptr, error), 0);
  EXPECT_STREQ(error, "Equation: calling with illegal parameters");
  EXPECT_EQ(ComputeTraceEquation_OnlineFit(nullptr, 0.0, 1.0, 1, 0, nullptr, "y+1", nullptr, error), 1);
  EXPECT_STREQ(error, "");
  // An expression that does not evaluate stops with the evaluator's text and
  // keeps the samples already done.
  std::vector<float> s = {1, 2, 3};
  EXPECT_EQ(ComputeTraceEquation_OnlineFit(nullptr, 0.0, 1.0, 3, 0, s.data(), "y+bogus", nullptr, error), 0);
  EXPECT_STRNE(error, "");
  EXPECT_EQ(s, (std::vector<float>{1, 2, 3}));
  std::vector<float> one = {1};
  EXPECT_EQ(ComputeTraceEquation_OnlineFit(nullptr, 0.0, 1.0, 0, 0, one.data(), "y+1", nullptr, error), 0);
}

TEST_F(OnlineFit, TraceMathAndTraceBuffersCallTheTraceEquation) {
  char message[128] = "";
  std::vector<float> s = {1, 2, 4};
  Restore equation(Hook_ComputeTraceEquation_OnlineFit);
  InitModule_OnlineFit();
  Hook_ComputeTraceEquation_OnlineFit(nullptr, 0.0, 1.0, 3, 0, s.data(), ConstStringRef("Q*2"), nullptr, StringRef(message));
  EXPECT_STREQ(message, "");
  EXPECT_EQ(s, (std::vector<float>{0.0f, 3.0f, 9.0f}));
  Hook_ComputeTraceEquation_OnlineFit(nullptr, 0.0, 1.0, 2, 0, nullptr, ConstStringRef("y"), nullptr, StringRef(message));
  EXPECT_STREQ(message, "Equation: calling with illegal parameters");
}

TEST_F(OnlineFit, SolutionValueFromTheListOrTheTrace) {
  trace.InternalSolution = 3;
  trace.InternalSolutionValue = 1.5;
  trace.ExternalSolution = 4;
  trace.ExternalSolutionValue = 2.5;
  EXPECT_EQ(SolutionToValue_OnlineFit(&trace, true), 1.5);
  EXPECT_EQ(SolutionToValue_OnlineFit(&trace, false), 2.5);
  Restore solutions(Hook_GetDataEntry_SolFile, [](int32_t number, double& value) {
    value = 10.0 * number;
    return number == 4;
  });
  EXPECT_EQ(SolutionToValue_OnlineFit(&trace, true), 1.5);
  EXPECT_EQ(SolutionToValue_OnlineFit(&trace, false), 40.0);
}

}  // namespace
