/*
 * Tests how Compute_TraceMath checks and evaluates trace expressions: syntax messages, precedence,
 * typed numbers, shifts, integrals and the differential, means, the temporary-buffer limit and
 * quoted equations. The fixture fills a fake sweep of five eight-point traces, with trace 5 as the
 * target. It installs the plain function Resolve, which reaches that sweep through the global
 * world pointer. Run passes a sweep record and checks results in the target's data. Check passes
 * no sweep and looks only at messages. SetUp resets data, settings and module state, and tests
 * that evaluate several times call it again between evaluations.
 */
#include "acquisition/TraceMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "acquisition/TraceBuffer.h"
#include "datafiles/Pulsed.h"
#include "runtime/Buffer.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

namespace {

constexpr int32_t Points = 8;
// Trace count 5 is both the highest operand index and the target every evaluation writes to.
constexpr int32_t TargetCount = 5;

// Four operand traces and the target, resolved by trace count.
struct Sweep {
  // Arrays have one extra slot so a trace count indexes them directly. Slot 0 is never used.
  TraceRecord traces[TargetCount + 1] = {};
  std::vector<float> data[TargetCount + 1];
};
// Resolve is a plain function pointer with no context argument, so the sweep is reached through
// this global. It is set in SetUp and cleared in TearDown.
Sweep* world = nullptr;

// The callback reports the trace record and its samples for a trace count, and may set the point
// count. Counts outside 1..5, or no world, fail with a message.
bool Resolve(int32_t count, SweepRecord*, TraceRecord*& trace, float*& data, int32_t& points, StringRef message) {
  trace = nullptr;
  data = nullptr;
  if (world == nullptr || count < 1 || count > TargetCount) {
    Assign_Strings(message, "Trace-? not found");
    return false;
  }
  trace = &world->traces[count];
  data = world->data[count].data();
  // A point count of 0 or one above Points is replaced by Points, so every evaluation covers all
  // eight samples.
  if (points == 0 || points > Points) points = Points;
  return true;
}

ConstStringRef Ref(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size())); }

class TraceMath : public ::testing::Test {
 public:
  void SetUp() override {
    InitModule_Buffer();
    // MaxSamplePoints must be set before InitModule_TraceMath, which sizes temporary buffers from
    // it, as the buffer-limit test shows.
    State_StimBase.MaxSamplePoints = 64;
    State_StimBase.ScratchHeap = nullptr;
    State_StimBase.ScratchVector = nullptr;
    State_StimBase.ScratchSize = 0;
    InitModule_TraceMath();
    for (int32_t t = 1; t <= TargetCount; ++t) {
      sweep.traces[t].XInterval = 0.001;
      // ZeroOffset is 0.25 × count, so Z1 is 0.25 and Z3 is 0.75.
      sweep.traces[t].ZeroOffset = 0.25 * t;
      sweep.data[t].resize(Points);
      // Operand t holds 10t + j at point j, so T2 at point 3 is 23. The target starts at -99,
      // which shows any point left unwritten.
      for (int32_t j = 0; j < Points; ++j) sweep.data[t][size_t(j)] = t == TargetCount ? -99.0f : float(t * 10 + j);
    }
    // These settings back V1 = 3 and V2 = 4.
    Settings_Setup.Value[0] = 3.0;
    Settings_Setup.Value[1] = 4.0;
    world = &sweep;
  }
  void TearDown() override { world = nullptr; }

  // Evaluates with data; the message on failure.
  std::string Run(const std::string& text) {
    char message[128] = "";
    SweepRecord record{};
    const bool ok = Compute_TraceMath(Ref(text), Resolve, TargetCount, &record, true, message);
    // Success must coincide with an empty message in every call.
    EXPECT_EQ(ok, message[0] == '\0') << text;
    return message;
  }
  std::string Check(const std::string& text, int32_t target = TargetCount) {
    char message[128] = "";
    // The target parameter lets a test pass an invalid target such as 0.
    const bool ok = Compute_TraceMath(Ref(text), Resolve, target, nullptr, true, message);
    EXPECT_EQ(ok, message[0] == '\0') << text;
    return message;
  }
  float T(int32_t t, int32_t j) const { return sweep.data[t][size_t(j)]; }
  float Out(int32_t j) const { return sweep.data[TargetCount][size_t(j)]; }

  Sweep sweep;
};

TEST_F(TraceMath, SyntaxCheckRefusesMalformedExpressionsWithTheirTexts) {
  struct Case {
    const char* text;
    const char* message;
  };
  // T5 and S(5,…) are refused because trace 5 is the target, yet M(5,…) and Z5 are accepted.
  // Letters may be lower case. Text after ";" holds keywords, not expression.
  const Case cases[] = {
      {"T1+T2*T3", ""},
      {"-T1", "Math. Error: operation symbol misplaced."},
      {"T1*-2", "Math. Error: operation symbol misplaced."},
      {"T2+I1", "Math. Error: integration only as first operation."},
      {"T2*D1", "Math. Error: differantial only as first operation."},
      {"T2+(I1)", ""},
      {"()", "Math. Error: there is no text inbetween brackets."},
      {"(T1", "Math. Error: closing bracket is missing."},
      {"T1)", "Math. Error: too many closing brackets."},
      {"T1+", "Math. Error: synthax error."},
      {"(T1+)", "Math. Error: closing bracket not allowed after operation symbol."},
      {"T1 T2", "Math. Error: missing operation symbol."},
      {"M(1,0,0)", ""},
      {"M1,0,0)", "Math. Error: opening \"(\" missing."},
      {"M(1;0,0)", "Math. Error: 1. comma missing."},
      {"M(1,0)", "Math. Error: 2. comma missing."},
      {"M(1,0,0", "Math. Error: closing \")\" missing."},
      {"M(1,x,0)", "Math. Error: error converting offset."},
      {"M(x,0,0)", "Math. Error: syntax error in trace index."},
      {"S(1,x)", "Math. Error: syntax error in shift points."},
      {"T5", "Math. Error: target trace cannot be used as operand."},
      {"S(5,1)", "Math. Error: target trace cannot be used as operand."},
      {"M(5,0,1m)+Z5", ""},
      {"T37", "Math. Error: illegal trace index."},
      {"T", "Math. Error: illegal trace index."},
      {"B5", "Math. Error: illegal buffer index."},
      {"V33", "Math. Error: illegal value index."},
      {"Z0", "Math. Error: illegal zero index."},
      {"N", "Math. Error: illegal character."},
      {";NAME=\"x\"", ""},
      {"t1+b2*v3", ""},
      {"\"x*2", "Math. Error: matching double quote (\") not found."},
      {"\"x;\"", "Math. Error: matching double quote (\") not found before semicolon."},
  };
  for (const Case& c : cases) EXPECT_EQ(Check(c.text), c.message) << c.text;
  EXPECT_EQ(Check("T1", 0), "Math. Error: target trace must be >= 1.");
  std::string longSum = "T1";
  for (int32_t k = 0; k < 40; ++k) longSum += "+T2";
  // 127 characters of "T1+T2+…" exceed what the parser can expand.
  EXPECT_EQ(Check(longSum.substr(0, 127)), "Math. Error: string expansion overflow.");
  // The default resolver is back after an evaluation with another.
  EXPECT_EQ(OperandToTraceAdr_TraceMath, Hook_OnlinePulsed_TraceCountToDataAdr_ParserProcs);
}

TEST_F(TraceMath, ArithmeticFollowsPrecedenceAndOperandOrder) {
  struct Case {
    const char* text;
    float (*expected)(const TraceMath&, int32_t);
  };
  // Each row pairs a text with the expected value at each point. "2(T1+T2)" and "(T1)(T2)" show
  // implicit multiplication, and "T2-T1-T1" shows left-to-right subtraction.
  const Case cases[] = {
      {"T1+T2*T3", [](const TraceMath& m, int32_t j) { return m.T(1, j) + m.T(2, j) * m.T(3, j); }},
      {"T1*T2+T3*T4", [](const TraceMath& m, int32_t j) { return m.T(1, j) * m.T(2, j) + m.T(3, j) * m.T(4, j); }},
      {"(T1+T2)/2", [](const TraceMath& m, int32_t j) { return (m.T(1, j) + m.T(2, j)) / 2.0f; }},
      {"T1*2*3", [](const TraceMath& m, int32_t j) { return 6.0f * m.T(1, j); }},
      {"2*T1", [](const TraceMath& m, int32_t j) { return 2.0f * m.T(1, j); }},
      {"V1-T1", [](const TraceMath& m, int32_t j) { return 3.0f - m.T(1, j); }},
      {"T1/V2", [](const TraceMath& m, int32_t j) { return m.T(1, j) / 4.0f; }},
      {"V2/T1", [](const TraceMath& m, int32_t j) { return 4.0f / m.T(1, j); }},
      {"T2-T1-T1", [](const TraceMath& m, int32_t j) { return m.T(2, j) - 2.0f * m.T(1, j); }},
      {"2(T1+T2)", [](const TraceMath& m, int32_t j) { return 2.0f * (m.T(1, j) + m.T(2, j)); }},
      {"(T1)(T2)", [](const TraceMath& m, int32_t j) { return m.T(1, j) * m.T(2, j); }},
      {"t3-z1", [](const TraceMath& m, int32_t j) { return m.T(3, j) - 0.25f; }},
      {"T4", [](const TraceMath& m, int32_t j) { return m.T(4, j); }},
      {"T2+(I1)", [](const TraceMath& m, int32_t j) {
         // T1 is linear (10 + j), so the summed trapezoids equal a single trapezoid from point 0
         // to j. At j = 2 that is 2 × 0.001 × (10 + 12) / 2 = 0.022.
         return m.T(2, j) + (j == 0 ? 0.0f : float(j) * 0.001f * (m.T(1, 0) + m.T(1, j)) / 2.0f);
       }},
      {"5", [](const TraceMath&, int32_t) { return 5.0f; }},
      {"5;YRANGE=2", [](const TraceMath&, int32_t) { return 5.0f; }},
      {"2*3+1", [](const TraceMath&, int32_t) { return 7.0f; }},
  };
  for (const Case& c : cases) {
    // SetUp runs again so the target starts at -99 before each row.
    SetUp();
    ASSERT_EQ(Run(c.text), "") << c.text;
    for (int32_t j = 0; j < Points; ++j) EXPECT_FLOAT_EQ(Out(j), c.expected(*this, j)) << c.text << " at " << j;
  }
}

// Magnitude letters keep the case they were typed in: m is milli, M mega.
TEST_F(TraceMath, NumbersAreReadAsTyped) {
  ASSERT_EQ(Run("5m*T1"), "");
  // "5m" is 0.005, so point 3 is 0.005 × 13.
  EXPECT_FLOAT_EQ(Out(3), 0.005f * T(1, 3));
  ASSERT_EQ(Run("5M"), "");
  EXPECT_FLOAT_EQ(Out(0), 5.0e6f);
  ASSERT_EQ(Run("t1*2u"), "");
  EXPECT_FLOAT_EQ(Out(7), 2.0e-6f * T(1, 7));
}

TEST_F(TraceMath, ShiftsLeaveNaNWherePointsHaveNoPartner) {
  ASSERT_EQ(Run("S(1,3)"), "");
  // S(1,3) takes point j from T1's point j+3. The last three points have no partner and must be
  // NaN.
  for (int32_t j = 0; j < Points - 3; ++j) EXPECT_EQ(Out(j), T(1, j + 3));
  for (int32_t j = Points - 3; j < Points; ++j) EXPECT_TRUE(std::isnan(Out(j))) << j;
  ASSERT_EQ(Run("S(1,-3)+T2"), "");
  for (int32_t j = 0; j < 3; ++j) EXPECT_TRUE(std::isnan(Out(j))) << j;
  for (int32_t j = 3; j < Points; ++j) EXPECT_EQ(Out(j), T(1, j - 3) + T(2, j));
  // A shift of the whole trace or more has nothing to compute.
  EXPECT_EQ(Run("S(1,8)"), "Math. Error: shift of at least the point count.");
  // A shift magnitude of 9 is at least the 8 points, whatever its sign.
  EXPECT_EQ(Run("T2+S(1,-9)"), "Math. Error: shift of at least the point count.");
}

TEST_F(TraceMath, IntegralsAndDifferentialRunOverTheSamples) {
  // Mixed signs make the anodic and cathodic sums differ from the plain integral.
  sweep.data[1] = {0, 1, -1, -1, 2, 0, 0, 3};
  const double dx = 0.001;
  double i = 0, a = 0, c = 0;
  std::vector<double> integral{0}, anodic{0}, cathodic{0}, differential{0};
  for (int32_t j = 1; j < Points; ++j) {
    // Each interval's trapezoid goes into the integral. Positive trapezoids add to A, and negative
    // ones add their magnitude to C. For example, points -1 and -1 give -0.001, which adds 0.001
    // to C. The differential is the forward difference divided by dx, and point 0 of every result
    // is 0.
    const double v = (sweep.data[1][size_t(j - 1)] + sweep.data[1][size_t(j)]) * dx / 2.0;
    i += v;
    if (v > 0) a += v;
    if (v < 0) c -= v;
    integral.push_back(i);
    anodic.push_back(a);
    cathodic.push_back(c);
    differential.push_back((sweep.data[1][size_t(j)] - sweep.data[1][size_t(j - 1)]) / dx);
  }
  const std::pair<const char*, std::vector<double>*> cases[] = {
      {"I1", &integral}, {"A1", &anodic}, {"C1", &cathodic}, {"D1", &differential}};
  for (const auto& [text, expected] : cases) {
    ASSERT_EQ(Run(text), "") << text;
    for (int32_t j = 0; j < Points; ++j) EXPECT_NEAR(Out(j), (*expected)[size_t(j)], 1e-6) << text << " at " << j;
  }
}

TEST_F(TraceMath, MeanTakesItsWindowInXUnits) {
  // Offset and length are x values. With XInterval 1m, 2m becomes point 2 and 3m becomes three
  // points, so the mean covers points 2, 3 and 4.
  ASSERT_EQ(Run("M(1,2m,3m)"), "");
  EXPECT_FLOAT_EQ(Out(0), (T(1, 2) + T(1, 3) + T(1, 4)) / 3.0f);
  EXPECT_EQ(Run("M(1,0,0)"), "Math. Error: illegal mean parameters.");
  // A start at point 6 plus 3 points runs past the 8 points.
  EXPECT_EQ(Run("M(1,6m,3m)"), "Math. Error: illegal mean parameters.");
  EXPECT_EQ(Run("M(9,0,1m)"), "Math. Error: trace index points to no trace.");
  // The target's own samples may be averaged.
  EXPECT_EQ(Run("M(5,0,1m)"), "");
}

TEST_F(TraceMath, EvaluationLongerThanATemporaryBufferIsRefused) {
  // Seven points per temporary buffer is one short for the bracketed sum. InitModule_TraceMath is
  // called again so the new size takes effect.
  State_StimBase.MaxSamplePoints = Points - 1;
  InitModule_TraceMath();
  EXPECT_EQ(Run("(T1+T2)*T3"), "Math. Error: more points than a temporary buffer holds.");
  State_StimBase.MaxSamplePoints = Points;
  InitModule_TraceMath();
  EXPECT_EQ(Run("(T1+T2)*T3"), "");
  EXPECT_FLOAT_EQ(Out(2), (T(1, 2) + T(2, 2)) * T(3, 2));
}

TEST_F(TraceMath, EquationsInQuotesGoToTheEquationEvaluator) {
  // The expected values show x as XStart + j × XInterval and dt as XInterval. For example, point 0
  // is 1.0 × 2 + 0.001.
  sweep.traces[TargetCount].XStart = 1.0;
  ASSERT_EQ(Run("\"x*2+dt\";NAME=\"a\""), "");
  for (int32_t j = 0; j < Points; ++j) EXPECT_FLOAT_EQ(Out(j), float((1.0 + 0.001 * j) * 2 + 0.001));
  // In a quoted equation, y is accepted as a name and q is rejected.
  EXPECT_EQ(Check("\"y+1\""), "");
  EXPECT_NE(Check("\"q+1\""), "");
}

}  // namespace
