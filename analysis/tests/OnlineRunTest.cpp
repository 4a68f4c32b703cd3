/*
 * Drives OfflineAnalysis_OnlineRun over a series of three sweeps, each with one trace, whose
 * stored parameters differ from sweep to sweep. Results are checked through
 * GetLastResult_OnlineRun, the graph ring descriptors and the notebook. Each test adds analysis
 * functions to the pool in order, so function n is the nth AddFunction call, and then analyses
 * sweeps by their index in sweeps. Hooks for method selection, plot copying and batch replies are
 * swapped in through Restore objects held by one test. Global settings such as OnlineControl are
 * changed in place, and a test sets them back itself wherever its later steps rely on them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "acquisition/StimRun.h"
#include "protocols/ProtRunProcs.h"
#include "analysis/tests/OnlinePool.h"
#include "display/Display.h"
#include "storage/SECMProcs.h"
#include "runtime/RealTime.h"
#include "platform/sys/tests/Restore.h"

namespace {

// These expected values only IEEE arithmetic gives; NaN cases are checked with isnan, since NaN
// never compares equal to itself.
const double Inf = std::numeric_limits<double>::infinity();
const double NaN = std::numeric_limits<double>::quiet_NaN();

// A stored series of sweeps, each with one trace carrying its parameters.
class OnlineRun : public OnlinePool {
 protected:
  void SetUp() override {
    OnlinePool::SetUp();
    const int32_t stim = AddSequence(1, 3);
    group = Group();
    series = static_cast<SeriesRecord*>(Series(group, "", stim));
    // 23:59:50 local time of some day: the sweeps run over midnight.
    series->Time = Midnight_RealTime() - 10.0;
    for (int32_t i = 0; i < 3; ++i) {
      auto* s = static_cast<SweepRecord*>(Sweep(series, i + 1));
      // Sweep i starts 5 + 7.5 i seconds after the series, which begins 10 s before midnight, so
      // the third sweep lies 10 s past midnight, 15 s after the first sweep and 20 s after the
      // series.
      s->Time = series->Time + 5.0 + 7.5 * i;
      // Timer and User1 grow by one per sweep, so the third sweep gives 3602 and 3.5, which tells
      // it apart from the others.
      s->Timer = 3600.0 + i;
      s->User1 = 1.5 + i;
      s->User2 = -2.0;
      s->Temperature = 21.5;
      s->PipettePressure = 0.25;
      s->DigitalIn = 0x8005;
      TraceRecord* t = Trace(s, 1);
      t->CSlow = 12e-12;
      t->GSeries = 2e-8;
      t->CellPotential = -0.07;
      t->SealResistance = 1e9;
      t->RsValue = 5e6;
      t->GLeak = 1e-9;
      t->MConductance = 3e-9;
      t->InternalSolution = 4;
      t->ExternalSolution = 7;
      t->XPosition = 1e-6;
      t->YPosition = 2e-6;
      t->ZPosition = 3e-6;
      // sweeps[i] is sweep number i + 1 of the series.
      sweeps.push_back(s);
    }
  }
  // Runs one analysis of sweep i without a sequence, so no method is chosen by name; forceFirst
  // treats the sweep as the start of a new series, and count false leaves the analysis index
  // unchanged, as the tests below show.
  void Analyse(int32_t i, bool forceFirst = false, bool count = true) {
    OfflineAnalysis_OnlineRun(series, sweeps[i], nullptr, forceFirst, count);
  }
  void* group = nullptr;
  SeriesRecord* series = nullptr;
  std::vector<SweepRecord*> sweeps;
};

TEST_F(OnlineRun, EveryKindComputedFromTheRecordsAndOtherResults) {
  // Value[4] is what the function with SourceValue 5 reads, so function 28 is expected to give 42.
  Settings_Setup.Value[4] = 42.0;
  ProgramKind_StimBase = 0;  // patch clamp: the series conductance is shown as a resistance
  struct Case {
    uint8_t kind;
    int16_t left, right;
    double constant;
    double expected;  // of the third sweep
  };
  // Functions 1..6 are constants the operators use.
  const Case cases[] = {
      {28, 1, 1, 3.0, 3.0},                       // 1 a
      {28, 1, 1, 8.0, 8.0},                       // 2 b
      {28, 1, 1, 16.0, 16.0},                     // 3
      {28, 1, 1, 0.0, 0.0},                       // 4
      {28, 1, 1, -4.0, -4.0},                     // 5
      {28, 1, 1, 1e-32, 1e-32},                   // 6
      {29, 1, 2, 0, 11.0},                        // a + b
      {30, 1, 2, 0, -5.0},                        // a - b
      {31, 1, 2, 0, 24.0},                        // a * b
      {32, 1, 2, 0, 0.375},                       // a / b
      {32, 1, 4, 0, Inf},                         // IEEE results are kept
      {32, 4, 4, 0, NaN},
      {33, 99, 5, 0, 4.0},                        // one operand: b; a missing left does not matter
      {34, 1, 6, 0, -32.0},
      {34, 1, 4, 0, -Inf},
      {35, 1, 3, 0, 4.0},                         // the square root, not the square
      {36, 1, 4, 0, Inf},
      {37, 1, 3, 0, 1.0 / std::log10(16.0)},
      {38, 1, 3, 0, 0.25},
      {73, 1, 2, 0, std::atan(8.0)},
      {74, 1, 2, 0, 1.0 / std::atan(8.0)},
      {65, 1, 2, 0, 1.0},                         // bit 3 of 8
      {65, 1, 3, 0, 0.0},                         // bit 3 of 16
      {29, 1, 30, 0, NaN},                        // a later function has no result yet
      {0, 1, 1, 0, 3.0},                          // sweep count
      {52, 1, 1, 0, 3.0},                         // analysis index
      {28, 1, 1, 2.0, 2.0},                       // 27
      {28, 1, 1, 0.0, 42.0},                      // 28: the configuration's value 5 (below)
      {1, 1, 1, 0, 15.0},                         // time since the first sweep, over midnight
      {24, 1, 1, 0, 20.0},                        // time since the series, over midnight
      {3, 1, 1, 0, SecSinceMidnight_RealTime(Midnight_RealTime() + 10.0)},
      {2, 1, 1, 0, SecSinceMidnight_RealTime(3602.0)},
      {19, 1, 1, 0, 3.5},
      {20, 1, 1, 0, -2.0},
      {60, 1, 1, 0, 21.5},
      {61, 1, 1, 0, 0.25},
      {64, 1, 1, 0, double(0x8005)},
      {17, 1, 1, 0, 12e-12},
      {18, 1, 1, 0, 5e7},                         // stored as a conductance
      {55, 1, 1, 0, -0.07},
      {56, 1, 1, 0, 1e9},
      {57, 1, 1, 0, 5e6},
      {58, 1, 1, 0, 1e-9},
      {59, 1, 1, 0, 3e-9},
      {62, 1, 1, 0, 4.0},
      {63, 1, 1, 0, 7.0},
      {80, 1, 1, 0, 1e-6},
      {81, 1, 1, 0, 2e-6},
      {82, 1, 1, 0, 3e-6},
      {69, 1, 1, 0, NaN},                         // no longer offered: "unknown"
  };
  // Function n is cases[n-1], so operands 1 and 2 name function 1 (3.0) and function 2 (8.0); for
  // example, case 10 divides 3 by 8, giving 0.375, and case 11 divides 3 by function 4's zero,
  // giving infinity.
  for (const Case& c : cases) AddFunction(c.kind, c.left, c.right, c.constant);
  FunctionRecord* fromValue = nullptr;
  // Function 28 takes its value from the configuration and not from its constant, which is 0 here.
  ASSERT_TRUE(GetFunction_OnlineFill(28, fromValue));
  fromValue->SourceValue = 5;
  // Three runs, so that the sweep count and the times hold the third sweep's values when they are
  // read.
  Analyse(0);
  Analyse(1);
  Analyse(2);
  int32_t n = 0;
  for (const Case& c : cases) {
    ++n;
    const double r = GetLastResult_OnlineRun(n);
    // Infinities need exact equality and finite values a relative tolerance of 1e-12, which
    // demands exactly 0 wherever 0 is expected.
    if (std::isnan(c.expected))
      EXPECT_TRUE(std::isnan(r)) << "function " << n << " kind " << int(c.kind) << " gave " << r;
    else if (std::isinf(c.expected))
      EXPECT_EQ(r, c.expected) << "function " << n << " kind " << int(c.kind);
    else
      EXPECT_NEAR(r, c.expected, std::fabs(c.expected) * 1e-12) << "function " << n << " kind " << int(c.kind);
  }
  // The last function has a kind no longer offered, and after the run it must not be marked for
  // the notebook.
  FunctionRecord* unknown = nullptr;
  ASSERT_TRUE(GetFunction_OnlineFill(n, unknown));
  EXPECT_FALSE(unknown->Notebook);
}

TEST_F(OnlineRun, OperatorsTakeTheTraceOfTheirOperands) {
  // Function 1 has trace count 3 and function 2 is the constant 2.0, so the sum takes its trace
  // from its left operand while function 4 keeps its own count of 1.
  FunctionRecord* a = AddFunction(17);
  a->TraceCount = 3;
  AddFunction(28, 1, 1, 2.0);
  FunctionRecord* sum = AddFunction(29, 1, 2);
  FunctionRecord* half = AddFunction(36, 1, 2);
  Analyse(0);
  EXPECT_EQ(sum->TraceCount, 3) << "the right operand is a constant: the left one's trace";
  EXPECT_EQ(half->TraceCount, 1) << "a one-operand kind whose operand is a constant keeps its own";
}

TEST_F(OnlineRun, TheEquationReadsEarlierResultsAndReportsItsErrors) {
  AddFunction(28, 1, 1, 3.0);
  FunctionRecord* good = AddFunction(27);
  // f[1] is function 1's result, 3, so 3*2+1 gives 7; the unknown name zz makes function 3 NaN and
  // writes a notebook line naming the position of the error.
  Assign_Strings(StringRef(good->Equation), ConstStringRef("f[1]*2+1"));
  FunctionRecord* bad = AddFunction(27);
  Assign_Strings(StringRef(bad->Equation), ConstStringRef("f[1]*zz"));
  Analyse(0);
  EXPECT_EQ(GetLastResult_OnlineRun(2), 7.0);
  EXPECT_TRUE(std::isnan(GetLastResult_OnlineRun(3)));
  EXPECT_TRUE(NotebookHas(" at position "));
}

TEST_F(OnlineRun, NoRunInControlModeThreeOrWithoutARoot) {
  AddFunction(0);
  Analyse(0);
  // After the first sweep the sweep count is 1; neither OnlineControl 3 nor a null online root may
  // run the analysis again, so the count stays 1.
  ASSERT_EQ(GetLastResult_OnlineRun(1), 1.0);
  Settings_Setup.OnlineControl = 3;
  Analyse(1);
  EXPECT_EQ(GetLastResult_OnlineRun(1), 1.0);
  Settings_Setup.OnlineControl = 0;
  OnlineRoot_OnlineBase = nullptr;
  Analyse(2);
  EXPECT_EQ(GetLastResult_OnlineRun(1), 1.0);
}

TEST_F(OnlineRun, AnUncountedSweepLeavesTheAnalysisIndex) {
  AddFunction(52);
  Analyse(0);
  EXPECT_EQ(GetLastResult_OnlineRun(1), 1.0);
  // The uncounted sweep still evaluates with index 2, but the next counted sweep takes index 2
  // again.
  Analyse(1, false, false);
  EXPECT_EQ(GetLastResult_OnlineRun(1), 2.0);
  Analyse(2);
  EXPECT_EQ(GetLastResult_OnlineRun(1), 2.0) << "the uncounted sweep gave its number back";
}

TEST_F(OnlineRun, AMarkedReplayStartsTheSeriesAtItsFirstMarkedSweep) {
  AddFunction(1);
  // With MarkedOnly set, the first marked sweep is sweeps[1], so analysing it opens a new series;
  // at sweeps[2] the time since the first sweep is then 7.5 s, not 15.
  State_StimBase.MarkedOnly = true;
  SetMark_Tree(sweeps[1], true);
  SetMark_Tree(sweeps[2], true);
  Analyse(1);
  EXPECT_TRUE(NewSeries_OnlineRun);
  Analyse(2);
  EXPECT_FALSE(NewSeries_OnlineRun);
  EXPECT_EQ(GetLastResult_OnlineRun(1), 7.5);
}

TEST_F(OnlineRun, APlotOnlyRunStoresNoPoint) {
  AddFunction(0);
  AddFunction(19);
  ShowGraph(0, 1, {{1, 2}});
  Analyse(0);
  Analyse(1);
  // After two runs the ring holds points 0 and 1; OnlinePlot_OnlineRun for the third sweep must
  // leave both indices, and the sweep count of 2, untouched.
  const int32_t newest = GraphDescr_OnlineGraphs[0].NewestIndex;
  const int32_t last = GraphDescr_OnlineGraphs[0].LastIndex;
  ASSERT_EQ(last, 1);
  OnlinePlot_OnlineRun(series, sweeps[2], nullptr, false);
  EXPECT_EQ(GraphDescr_OnlineGraphs[0].NewestIndex, newest);
  EXPECT_EQ(GraphDescr_OnlineGraphs[0].LastIndex, last);
  EXPECT_EQ(GetLastResult_OnlineRun(1), 2.0) << "nothing evaluated";
}

TEST_F(OnlineRun, TheSweepsOfASeriesBecomeThePointsOfTheGraph) {
  AddFunction(0);
  AddFunction(19);
  ShowGraph(0, 1, {{1, 2}});
  for (int32_t i = 0; i < 3; ++i) Analyse(i);
  // X follows function 1, the sweep count, and Y follows function 2, User1 = 1.5 + i.
  EXPECT_EQ(Xs(0), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(Ys(0), (std::vector<double>{1.5, 2.5, 3.5}));
  // A new series without overlay starts the graph again.
  Analyse(0, true);
  EXPECT_EQ(Xs(0), std::vector<double>{1});
  // With overlay the earlier points stay.
  method->Graphs[0].Overlay = true;
  Analyse(1, true);
  EXPECT_EQ(Xs(0), (std::vector<double>{1, 2}));
}

}  // namespace

namespace {

// Records every name the selection hook is asked for; only names beginning with K count as found.
std::vector<std::string> selected;
bool SelectMethod(ConstStringRef name) {
  selected.emplace_back(name.Chars);
  return name.Chars[0] == 'K';
}
// Makes every copy from the master pool fail.
bool NoCopy(ConstStringRef) { return false; }

TEST_F(OnlineRun, AtANewSeriesTheSequenceNamesTheMethod) {
  AddFunction(0);
  Restore select(Hook_SelectAnalysis_OnlineDialog, SelectMethod);
  Restore copy(Hook_CopyOnlinePlot_OnlineDialog, NoCopy);
  auto* sequence = static_cast<StimulationRecord*>(Get_Tree(Trees().StimRoot, 1));
  struct Case {
    uint8_t mode;
    const char* name;
    bool first;
    std::vector<std::string> asked;
    bool copyFailed;
  };
  // mode is the OnlineControl value; first picks sweeps[0], the series' first sweep, or else
  // sweeps[1]; asked lists the names the hook must see; copyFailed expects the allocation alert in
  // the notebook.
  const Case cases[] = {
      {0, "Known", true, {}, false},          // the selected method serves every sweep
      {1, "Known", true, {"Known"}, false},
      {1, "Known", false, {}, false},         // only at a new series
      {1, "", true, {}, false},               // an empty name changes nothing
      {1, "Missing", true, {"Missing"}, false},
      {2, "Missing", true, {"Missing"}, true},  // copied from the master pool, which fails here
  };
  for (const Case& c : cases) {
    selected.clear();
    Settings_Setup.OnlineControl = c.mode;
    Assign_Strings(StringRef(sequence->AnalysisName), ConstStringRef(c.name, int32_t(std::strlen(c.name))));
    // Only the notebook lines added by this run are searched for the alert.
    const size_t lines = NotebookLines().size();
    OfflineAnalysis_OnlineRun(series, sweeps[c.first ? 0 : 1], sequence, false, true);
    EXPECT_EQ(selected, c.asked) << int(c.mode) << " " << c.name;
    bool alerted = false;
    for (size_t i = lines; i < NotebookLines().size(); ++i)
      alerted = alerted || NotebookLines()[i].find("Allocation of Analysis-Plot failed") != std::string::npos;
    EXPECT_EQ(alerted, c.copyFailed) << int(c.mode) << " " << c.name;
  }
}

TEST_F(OnlineRun, WithoutTheAnalysisDialogTheNamedMethodOfThePoolBecomesCurrent) {
  AddFunction(28, 1, 1, 1.0);
  // A second method in the pool, named Other, whose one function is the constant 5.
  auto* other = static_cast<MethodRecord*>(Create_Tree(pool, root));
  for (GraphRecord& g : other->Graphs) DefaultGraph(g);
  Assign_Strings(StringRef(other->Name), ConstStringRef("Other"));
  auto* f = static_cast<FunctionRecord*>(Create_Tree(pool, other));
  f->Kind = 28;
  f->Constant = 5.0;
  f->Notebook = true;
  Settings_Setup.OnlineControl = 1;
  auto* sequence = static_cast<StimulationRecord*>(Get_Tree(Trees().StimRoot, 1));
  // OTHER differs from the method's name only in case and still selects that method.
  Assign_Strings(StringRef(sequence->AnalysisName), ConstStringRef("OTHER"));
  OfflineAnalysis_OnlineRun(series, sweeps[0], sequence, true, true);
  EXPECT_EQ(OnlineMethod_OnlineBase, other);
  // The two values add up to 2 because the second method of the pool is now the active one.
  EXPECT_EQ(MethodScrollOffset_OnlineBase + ActiveMethodIndex_OnlineBase, 2);
  EXPECT_EQ(GetLastResult_OnlineRun(1), 5.0);
}

}  // namespace

namespace {

TEST_F(OnlineRun, ACurveGraphKeepsWhichSweepAndFunctionsEachPointDraws) {
  AddFunction(47);                       // 1 trace X
  AddFunction(39);                       // 2 trace
  FunctionRecord* bins = AddFunction(51, 20);
  FunctionRecord* amplitudes = AddFunction(50, 3);
  amplitudes->TraceCount = 2;
  ShowGraph(0, 1, {{1, 2}, {3, 4}});
  Analyse(0);
  ASSERT_TRUE(IsParametric_OnlineRun(0));
  // The histogram's pair agrees on its trace and bins.
  EXPECT_EQ(bins->TraceCount, 2);
  // After the run, the bins have taken the amplitudes' trace count of 2, and the amplitudes have
  // taken the bins' left operand of 20.
  EXPECT_EQ(amplitudes->LeftOperand, 20);
  Analyse(1);
  // Point 1 was stored by the second run, the one for sweep 2.
  const ValuePoint* p = Point_OnlineRun(0, 1);
  ASSERT_NE(p, nullptr);
  const CurveSlot& c = p->Slots[0].Curve;
  // The slots are packed: their fields are read by value, never bound to references.
  EXPECT_EQ(int32_t{c.GroupEntry}, GetEntry_Tree(group));
  EXPECT_EQ(int32_t{c.SeriesEntry}, GetEntry_Tree(series));
  EXPECT_EQ(int32_t{c.SweepEntry}, 2);
  EXPECT_EQ(int32_t{c.XParams.Kind}, 47);
  EXPECT_EQ(int32_t{c.YParams.Kind}, 39);
  EXPECT_EQ(int32_t{c.YParams.TraceCount}, 1);
  EXPECT_EQ(int32_t{p->Slots[1].Curve.XParams.TraceCount}, 2);
  // An entry without functions holds the default block.
  EXPECT_EQ(int32_t{p->Slots[2].Curve.XParams.Kind}, int32_t{DefaultParamsKind_OnlineRun});
  EXPECT_EQ(int32_t{p->Slots[2].Curve.SweepEntry}, 0);
  SeriesRecord* targetSeries = nullptr;
  SweepRecord* targetSweep = nullptr;
  // Entry 0 of point 1 leads back to the series and to sweeps[1]; entry 2 has no functions, and
  // point 5 was never stored.
  EXPECT_TRUE(GetEntryTarget_OnlineRun(0, 0, 1, targetSeries, targetSweep));
  EXPECT_EQ(targetSeries, series);
  EXPECT_EQ(targetSweep, sweeps[1]);
  EXPECT_FALSE(GetEntryTarget_OnlineRun(0, 2, 1, targetSeries, targetSweep)) << "no functions";
  EXPECT_FALSE(GetEntryTarget_OnlineRun(0, 0, 5, targetSeries, targetSweep)) << "beyond the points";
  // Curve graphs keep "Max. Sweep Redrawn" points.
  for (int32_t i = 0; i < 9; ++i) Analyse(1 + i % 2);
  EXPECT_EQ(GraphDescr_OnlineGraphs[0].NewestIndex, 0);
  EXPECT_EQ(GraphDescr_OnlineGraphs[0].LastIndex, 9);
}

}  // namespace

namespace {

TEST_F(OnlineRun, ScanKindsReadTheMatrixPositionAndAZeroGroupWidthGivesNaN) {
  // The scan record is copied into the series' raw ScanParams bytes, which gives the matrix
  // position (3, 2).
  SecmScanRecord scan{};
  scan.matrixXIndex = 3;
  scan.matrixYIndex = 2;
  std::memcpy(series->ScanParams, &scan, sizeof scan);
  auto* g = static_cast<GroupRecord*>(group);
  g->MatrixWidth = 4.0;
  g->MatrixHeight = 0.5;
  Settings_Setup.GraphdX = 10.0;
  Settings_Setup.GraphdY = 3.0;
  TraceRecord* t = nullptr;
  ASSERT_TRUE(TraceCountToTrace_Display(sweeps[0], 1, t));
  t->YRange = 2.0;
  AddFunction(28, 1, 1, 1.0);  // 1: the offset both 3D kinds add
  AddFunction(96);
  AddFunction(97);
  AddFunction(100, 1);
  AddFunction(101, 1);
  Analyse(0);
  EXPECT_EQ(GetLastResult_OnlineRun(2), 3.0);
  EXPECT_EQ(GetLastResult_OnlineRun(3), 2.0);
  // Worked numbers: 2 * (0.5 * 10) + 1 gives 11 for kind 100, and 2 * (0.5 / 4) * 3 * 2 + 1 gives
  // 2.5 for kind 101.
  EXPECT_DOUBLE_EQ(GetLastResult_OnlineRun(4), 2.0 * (0.5 * 10.0) + 1.0);
  EXPECT_DOUBLE_EQ(GetLastResult_OnlineRun(5), 2.0 * (0.5 / 4.0) * 3.0 * 2.0 + 1.0);
  // A zero group width must make kind 101 give NaN.
  g->MatrixWidth = 0.0;
  Analyse(0);
  EXPECT_TRUE(std::isnan(GetLastResult_OnlineRun(5)));
}

}  // namespace

namespace {

std::vector<std::string> replies;
// Collects the text of each batch reply; the flag and the number are ignored.
void Reply(ConstStringRef text, bool, int32_t) { replies.emplace_back(text.Chars); }

TEST_F(OnlineRun, RepliesFollowOnlyARunThatEvaluated) {
  // Function 1 is kept out of the notebook, so send mode 1 has no value to send for it.
  AddFunction(19)->Notebook = false;
  Settings_Setup.BatchCommKind = 1;
  State_StimBase.BatchActive = true;
  replies.clear();
  Restore reply(Hook_WriteToOutFile_StelCommIO, Reply);
  Restore sendMode(SendOfflineAnalysis_OnlineBase, uint8_t(2));
  Analyse(0);
  ASSERT_EQ(replies.size(), 2u) << "the series' header and the sweep's values";
  // The first reply is the series' header and starts with GetOfflineAnalysis.
  EXPECT_EQ(replies[0].rfind("GetOfflineAnalysis ", 0), 0u) << replies[0];
  EXPECT_EQ(SendAnalysiMode_OnlineRun, 0) << "the send mode holds only during the run";
  Settings_Setup.OnlineControl = 3;
  Analyse(1);
  EXPECT_EQ(replies.size(), 2u) << "nothing evaluated, nothing sent";
  Settings_Setup.OnlineControl = 0;
  SendOfflineAnalysis_OnlineBase = 1;
  Analyse(2);
  // Send mode 1 sends only the notebook's functions: the sweep's line carries no value.
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(replies.back().substr(replies.back().size() - 2), ", ") << replies.back();
  // The second reply, sent in mode 2, ends in a value instead.
  EXPECT_NE(replies[1].substr(replies[1].size() - 2), ", ") << replies[1];
}

}  // namespace
