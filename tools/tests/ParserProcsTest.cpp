/*
 * Tests the parser extension that resolves names such as v[], f[], p[], x, ampl, icon[], tr[] and
 * tb[] for the expression evaluator, along with trimming, help text and the online trace lookup.
 * Evaluate runs whole expressions through StringToReal_Parser with the extension and a given args
 * record. Call invokes the extension directly for a single name, so that upper-case and lower-case
 * answers can be compared. FakeTraces answers trace lookups from a three-sample array. The fixture
 * fills the settings so that v[n] equals 99+n, and it allows 4 online results and 3 traces;
 * TearDown frees the trace buffers.
 */
#include "tools/ParserProcs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "acquisition/TraceBuffer.h"
#include "appenv/MacEnv.h"
#include "datafiles/Pulsed.h"
#include "datafiles/TreeTools.h"
#include "runtime/Parser.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/tests/SetupFileRun.h"

namespace {

struct Result {
  bool ok;
  double value;
  std::string error;
};

// The position reported by the evaluator is discarded; only the success flag, the value and the
// error text are compared.
Result Evaluate(const std::string& text, ParserExtensionArgs* args) {
  char error[128] = "";
  int32_t position = 0;
  double value = 0.0;
  const bool ok = StringToReal_Parser(ConstStringRef(text.c_str(), int32_t(text.size())), value, error, position,
                                      ParserExtension_ParserProcs, args);
  return Result{ok, value, error};
}

// Trace 2 of the sweep holds three samples; trace 3 is known but has none.
float Samples[3] = {1.5f, 2.5f, 3.5f};
// FakeTraces only compares this address by identity; it never reads through the cast.
SweepRecord* const TheSweep = reinterpret_cast<SweepRecord*>(&Samples);
// Any other sweep, or any count above 3, fails with the fixed text "Trace-9" whatever the count
// was. Count 2 returns the samples, while counts 1 and 3 succeed with null data and 3 points.
bool FakeTraces(int32_t count, SweepRecord* sweep, TraceRecord*& trace, float*& data, int32_t& points,
                StringRef errorText) {
  trace = nullptr;
  data = nullptr;
  if (sweep != TheSweep || count > 3) {
    Assign_Strings(errorText, "Trace-9 not found");
    return false;
  }
  if (count == 2) data = Samples;
  points = 3;
  return true;
}

struct ParserProcs : ::testing::Test {
  ParserExtensionArgs args{};
  void SetUp() override {
    StartDeliveredProgram();
    InitModule_TraceBuffer();
    InitExtensionArgs_ParserProcs(args);
    // v[1] is 100 and v[32] is 131; f[] and p[] are bounded by other counts.
    for (int k = 0; k < 32; ++k) Settings_Setup.Value[k] = 100.0 + k;
    Settings_Setup.OnlineResults = 4;
    Settings_Setup.ShownTraces = 3;
  }
  void TearDown() override { Shutdown_Buffer(); }
};

TEST_F(ParserProcs, NamesWithoutTraceVariables) {
  struct Case {
    const char* text;
    bool ok;
    double value;
    const char* error;
  };
  const Case cases[] = {
      {"v[32]", true, 131.0, ""},
      {"v[1]*2", true, 200.0, ""},
      {"v[33]", false, 0, "Incorrect function index"},
      {"v[0]", false, 0, "Incorrect function index"},
      {"v[1e300]", false, 0, "Incorrect function index"},
      {"v[sqrt(-1)]", false, 0, "Incorrect function index"},
      {"f[0]", false, 0, "Incorrect function index"},
      {"f[5]", false, 0, "Incorrect function index"},
      {"p[0]", false, 0, "Incorrect function index"},
      {"p[32]", false, 0, "Incorrect function index"},
      {"x", false, 0, "Unknown token"},
      {"tr[1]", false, 0, "Unknown token"},
      {"ampl", false, 0, "Unknown token"},
      {"icon[Nowhere_Nothing]", false, 0, "Incorrect function index"},
      {"pi + 1.23*sqrt(4^2)", true, M_PI + 1.23 * 4.0, ""},
  };
  for (const Case& c : cases) {
    // Each case is run with the args and with a null pointer. Names that do not depend on args
    // must answer alike, and without trace variables x, tr and ampl are unknown either way.
    for (ParserExtensionArgs* a : {&args, static_cast<ParserExtensionArgs*>(nullptr)}) {
      const Result r = Evaluate(c.text, a);
      EXPECT_EQ(r.ok, c.ok) << c.text;
      EXPECT_EQ(r.error, c.error) << c.text;
      if (c.ok) {
        EXPECT_NEAR(r.value, c.value, 1e-9) << c.text;
      }
    }
  }
  // ampl is known only once amplGiven is set: 0.25*4 gives 1.
  args.amplGiven = true;
  args.ampl = 0.25;
  EXPECT_DOUBLE_EQ(Evaluate("ampl*4", &args).value, 1.0);
}

TEST_F(ParserProcs, XOfTheEquationEditor) {
  args.inRange = true;
  args.rangeX = 3.0;
  // inRange without rangeXGiven rejects x; once rangeXGiven is set, x takes rangeX, so x*2 gives
  // 6.
  const Result range = Evaluate("x+1", &args);
  EXPECT_FALSE(range.ok);
  EXPECT_EQ(range.error, "X not allowed in range expression");
  args.rangeXGiven = true;
  EXPECT_DOUBLE_EQ(Evaluate("x*2", &args).value, 6.0);
}

TEST_F(ParserProcs, TraceVariables) {
  args.traceVars = true;
  args.x = 0.5;
  args.y = -2.0;
  args.Q = 7.0;
  args.dt = 0.125;
  // i reads index, and index also picks the sample that tr[] reads.
  args.index = 1;
  args.traceContext = TheSweep;
  args.traceCountToData = FakeTraces;
  struct Case {
    const char* text;
    int32_t index;
    bool ok;
    double value;
    const char* error;
  };
  // tr[2] at index k reads Samples[k]: 1 gives 2.5, 2 gives 3.5, and 3 passes the 3 points. Index
  // -1 gives 0 with no error, as it does for tb[1]. tr[4] exceeds the 3 shown traces, and no
  // buffer is installed here, so tb[1] is not found.
  const Case cases[] = {
      {"x + y + Q + dt + i", 1, true, 0.5 - 2.0 + 7.0 + 0.125 + 1.0, ""},
      {"tr[2]", 1, true, 2.5, ""},
      {"tr[2]", 2, true, 3.5, ""},
      {"tr[2]", 3, false, 0, "Overflow of data index of trace-2"},
      {"tr[2]", -1, true, 0.0, ""},
      {"tr[3]", 0, false, 0, "Data of trace-3 not found"},
      {"tr[4]", 0, false, 0, "Incorrect function index"},
      {"tr[0]", 0, false, 0, "Incorrect function index"},
      {"tr[Imon]", 0, false, 0, "Incorrect function index"},  // no oscilloscope list here
      {"tb[5]", 0, false, 0, "Incorrect function index"},
      {"tb[1]", 0, false, 0, "Buffer-1 not found"},
      {"tb[1]", -1, true, 0.0, ""},
  };
  for (const Case& c : cases) {
    args.index = c.index;
    const Result r = Evaluate(c.text, &args);
    EXPECT_EQ(r.ok, c.ok) << c.text << " at " << c.index;
    EXPECT_EQ(r.error, c.error) << c.text << " at " << c.index;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(r.value, c.value) << c.text << " at " << c.index;
    }
  }
  // Without a sweep tr[] reads nothing.
  args.traceContext = nullptr;
  args.index = 1;
  // A null sweep makes tr[] give 0 instead of failing.
  EXPECT_DOUBLE_EQ(Evaluate("tr[2]", &args).value, 0.0);
}

TEST_F(ParserProcs, TrimAndHelp) {
  char text[32] = "  \t\tv[1] + 2   ";
  // Trim removes leading and trailing spaces and tabs in place.
  Trim_ParserProcs(text);
  EXPECT_STREQ(text, "v[1] + 2");

  CombinedNames_MacEnv = false;
  // The two flags decide whether the tb[] line appears; the second call, with both set, adds tb[]
  // and ampl.
  WriteHelp_ParserProcs("Calculator", false, false);
  std::vector<std::string> lines = NotebookLines();
  ASSERT_GE(lines.size(), 20u);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Calculator - "), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "   icon[icon descriptor], e.g. icon[Amplifier_VHold]"), lines.end());
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "   tb[i] = the y-value of i'th buffer"), lines.end());
  EXPECT_EQ(lines.back(), "   by the formula in the equation file with that label.");
  WriteHelp_ParserProcs("Trace", true, true);
  lines = NotebookLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "   tb[i] = the y-value of i'th buffer"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "   ampl = the given amplitude"), lines.end());
}

// The acquisition's procedure, installed for trace math and the equations
// alike: the sweep's traces by trace count, and the trace buffers as 33..36.
TEST_F(ParserProcs, OnlineProcedureServesTheSweepAndTheTraceBuffers) {
  // InitModule_ParserProcs installs this procedure as the online hook.
  InitModule_ParserProcs();
  EXPECT_EQ(Hook_OnlinePulsed_TraceCountToDataAdr_ParserProcs, OnlinePulsed_TraceCountToDataAdr_ParserProcs);
  InitModule_Pulsed();
  TreeHandle& trees = State_StimBase.Trees;
  ASSERT_TRUE(CreateTrees_TreeTools(trees));
  void* group = nullptr;
  void* series = nullptr;
  void* sweep = nullptr;
  // Builds group, series and sweep, then traces 1 and 2 with 3 samples each. The first trace's
  // samples receive the trace-math result checked below.
  ASSERT_TRUE(AddGroup_TreeTools(trees.DataTree, trees.DataRoot, group, 1, 0));
  ASSERT_TRUE(AddSeries_TreeTools(trees.DataTree, group, series, 0));
  ASSERT_TRUE(AddSweep_TreeTools(trees.DataTree, series, sweep, 0));
  std::vector<float> first{0, 0, 0}, second{1, 2, 3}, buffered{10, 20, 30};
  std::vector<float>* samples[] = {&first, &second};
  for (int32_t k = 1; k <= 2; ++k) {
    void* record = nullptr;
    ASSERT_TRUE(AddTrace_TreeTools(trees.DataTree, sweep, record, k));
    auto* t = static_cast<TraceRecord*>(record);
    t->DisplayIndex = k;
    t->DataPoints = t->LoadedPoints = 3;
    t->SampleBuffer = samples[k - 1]->data();
  }
  // Buffer slot 0 is answered as count 33.
  BufferInstance_TraceBuffer[0] = buffered.data();
  Current_TraceBuffer[0].points = 3;
  auto* theSweep = static_cast<SweepRecord*>(sweep);

  struct Case {
    int32_t count;
    bool withSweep;
    int32_t requested;
    const float* data;  // nullptr: not found
    int32_t points;
  };
  // points goes in as the request: 0 gives all 3 points, 2 stays 2, and 7 is clamped to 3. Count
  // 33 works even without a sweep; count 34 has no buffer, count 5 has no trace, and count 2 needs
  // the sweep.
  const Case cases[] = {
      {2, true, 0, second.data(), 3},    {2, true, 2, second.data(), 2},  {2, true, 7, second.data(), 3},
      {33, true, 0, buffered.data(), 3}, {33, false, 1, buffered.data(), 1},
      {34, true, 0, nullptr, 0},         {5, true, 0, nullptr, 0},        {2, false, 0, nullptr, 0},
  };
  for (const Case& c : cases) {
    TraceRecord* trace = nullptr;
    float* data = nullptr;
    int32_t points = c.requested;
    char error[128] = "";
    const bool found = OnlinePulsed_TraceCountToDataAdr_ParserProcs(c.count, c.withSweep ? theSweep : nullptr, trace,
                                                                    data, points, error);
    EXPECT_EQ(found, c.data != nullptr) << c.count;
    EXPECT_EQ(data, c.data) << c.count;
    if (found) {
      EXPECT_EQ(points, c.points) << c.count;
    } else {
      EXPECT_EQ(std::string(error), "Trace-" + std::to_string(c.count) + " not found");
    }
  }

  // Trace math through the installed procedure: a trace and a buffer.
  char message[128] = "";
  // T2+B1 per sample: 1+10, 2+20, 3+30, stored in the first trace.
  ASSERT_TRUE(Compute_TraceMath("T2+B1", nullptr, 1, theSweep, true, message)) << message;
  EXPECT_EQ(first, (std::vector<float>{11, 22, 33}));
  // The buffer slot is global and points into a local vector, so it is cleared before the vector
  // goes out of scope.
  BufferInstance_TraceBuffer[0] = nullptr;
  Current_TraceBuffer[0].points = 0;
  DeleteTrees_TreeTools(trees);
}

}  // namespace

namespace {

// What one call of the extension gave back.
struct Answer {
  bool ok;
  bool isValue;
  double value;
  int32_t position;
  std::string error;
  // NaN counts as equal to NaN, so two answers that both give NaN compare equal.
  bool operator==(const Answer& o) const {
    return ok == o.ok && isValue == o.isValue && position == o.position && error == o.error &&
           ((std::isnan(value) && std::isnan(o.value)) || value == o.value);
  }
};

std::ostream& operator<<(std::ostream& os, const Answer& a) {
  return os << (a.ok ? "ok" : "failed") << " isValue " << a.isValue << " value " << a.value << " at " << a.position
            << " \"" << a.error << "\"";
}

// The name is copied into a zeroed 26-byte buffer, and snprintf cuts it to 25 characters. The
// error starts as "stale" and the value as -7, so fields the extension leaves unwritten still
// compare alike. The error text is kept only on failure.
Answer Call(bool scanning, const char* name, const char* text, int32_t at, double argument, void* data) {
  // The name in a buffer as the evaluator hands it: 26 characters, NUL-ended.
  char buffer[26] = {};
  std::snprintf(buffer, sizeof buffer, "%s", name);
  char error[128] = "stale";
  Answer a{false, false, -7.0, at, ""};
  const std::string source(text);
  a.ok = ParserExtension_ParserProcs(scanning, buffer, ConstStringRef(source.c_str(), int32_t(source.size())),
                                     a.position, argument, a.isValue, a.value, error, data);
  a.error = a.ok ? "" : error;
  return a;
}

std::string Lower(const char* name) {
  std::string s(name);
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// The evaluator hands names in upper case, which the extension answers the
// short way for what a trace equation asks at every sample; a name in lower
// case takes the way every other name takes. Both must give the same answer
// for every name, argument and state of the args.
TEST_F(ParserProcs, EveryNameAnswersAlikeInEitherCase) {
  args.x = 0.5;
  args.y = -2.0;
  args.Q = 7.0;
  args.dt = 0.125;
  args.traceContext = TheSweep;
  args.traceCountToData = FakeTraces;
  args.rangeX = 9.0;
  args.amplGiven = true;
  args.ampl = 0.25;
  std::vector<float> buffered{10, 20};
  // Includes names that are not variables ("XY", "T") and texts that do not index a trace ("tr",
  // "tr(2)").
  const char* const names[] = {"X", "Y", "Q", "DT", "I", "TR", "TB", "V", "F", "P", "AMPL", "XY", "T"};
  const char* const texts[] = {"tr[2]", "tr [ 3 ]", "tr[Imon]", "tr", "tr(2)"};
  // The arguments probe rounding (2.4, 2.5, 1.5, -0.5), the v[] bounds 32 and 33, a value far out
  // of range, and NaN.
  const double arguments[] = {2.0, 1.0, 2.4, 2.5, 1.5, -0.5, 0.0, 4.0, 5.0, 32.0, 33.0, -1.0, 1e7, NAN};
  // 2×2×5×2 states; for each, every name is compared on five scanned texts and fourteen applied
  // arguments.
  for (const bool traceVars : {true, false}) {
    for (const bool inRange : {false, true}) {
      for (const int32_t index : {-1, 0, 1, 2, 3}) {
        for (const bool withBuffer : {false, true}) {
          args.traceVars = traceVars;
          args.inRange = inRange;
          args.index = index;
          // The trace buffer is global state, so both its presence and its absence are part of
          // each state.
          BufferInstance_TraceBuffer[0] = withBuffer ? buffered.data() : nullptr;
          Current_TraceBuffer[0].points = withBuffer ? 2 : 0;
          for (const char* name : names) {
            const std::string lower = Lower(name);
            for (const char* text : texts) {
              const Answer upper = Call(true, name, text, 1, NAN, &args);
              EXPECT_EQ(upper, Call(true, lower.c_str(), text, 1, NAN, &args))
                  << "scanning " << name << " in " << text << " at " << index;
            }
            for (const double argument : arguments) {
              const Answer upper = Call(false, name, "", 0, argument, &args);
              EXPECT_EQ(upper, Call(false, lower.c_str(), "", 0, argument, &args))
                  << "applying " << name << " to " << argument << " at " << index << (traceVars ? " trace" : "");
            }
          }
        }
      }
    }
  }
  BufferInstance_TraceBuffer[0] = nullptr;
  Current_TraceBuffer[0].points = 0;

  // And what the short way gives, through the evaluator: rounded indexes
  // (halves away from zero), the buffer's samples and the sample's values.
  args.traceVars = true;
  args.inRange = false;
  args.index = 1;
  BufferInstance_TraceBuffer[0] = buffered.data();
  Current_TraceBuffer[0].points = 2;
  struct Case {
    const char* text;
    bool ok;
    double value;
    const char* error;
  };
  // Indexes are rounded with halves away from zero. tr[2.4] and tr[1.5] both read trace 2 at index
  // 1, giving 2.5, while tr[2.5] reads trace 3, which has no data. tb[0.6] rounds to 1, so 20+20
  // is 40. tb[1.5] rounds to 2 and tb[4.6] to 5, and v[0.4] rounds to 0, which is rejected.
  // Lower-case q reads Q: -2×1-0.125+7.
  const Case cases[] = {
      {"tr[2.4]", true, 2.5, ""},
      {"tr[1.5]", true, 2.5, ""},
      {"tr[2.5]", false, 0, "Data of trace-3 not found"},
      {"tb[1]+tb[0.6]", true, 40.0, ""},
      {"tb[1.5]", false, 0, "Buffer-2 not found"},
      {"tb[4.6]", false, 0, "Incorrect function index"},
      {"v[1.5]*x", true, 101.0 * 0.5, ""},
      {"v[0.4]", false, 0, "Incorrect function index"},
      {"y*i-dt+q", true, -2.0 - 0.125 + 7.0, ""},
  };
  for (const Case& c : cases) {
    const Result r = Evaluate(c.text, &args);
    EXPECT_EQ(r.ok, c.ok) << c.text;
    EXPECT_EQ(r.error, c.error) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(r.value, c.value) << c.text;
    }
  }
  args.index = 2;
  // Index 2 is past the buffer's 2 points.
  const Result overflow = Evaluate("tb[1]", &args);
  EXPECT_FALSE(overflow.ok);
  EXPECT_EQ(overflow.error, "Data index of buffer-1 overflow");
  // Cleared before the local vector it points into is destroyed.
  BufferInstance_TraceBuffer[0] = nullptr;
  Current_TraceBuffer[0].points = 0;
}
