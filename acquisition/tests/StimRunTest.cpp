// The sweep cycle on the simulated boards: what goes out on the DA outputs
// comes back, is converted, compressed, leak-subtracted and stored; the walker
// reads the stored set back.

#include <cstring>

#include "acquisition/tests/AcqHarness.h"

namespace {

using StimRun = AcqHarness;

TEST_F(StimRun, ASeriesComesBackThroughTheLoopBackAndIsStored) {
  OpenBoard(Brio3_Brio);
  StimulationRecord* pool = Sequence({{0.01, 0.0}, {0.02, 0.5}, {0.01, -0.25}}, 1e-4);
  pool->NumberSweeps = 2;
  StartDacJournal_SimWorld();
  ASSERT_TRUE(RunSeries(pool)) << ErrorText_BrioBase;
  const auto runs = JournalRuns(0, 1e-4);
  ASSERT_GE(runs.size(), 2u);
  // What went out is the stimulus itself: 0.5 V in the second segment, -0.25 V in the third.
  ASSERT_GE(runs[0].size(), 400u);
  EXPECT_EQ(runs[0][150], 1600);
  EXPECT_EQ(runs[0][350], -800);
  std::string listing;
  const std::vector<double> samples = Stored(listing);
  ASSERT_EQ(samples.size(), 800u) << listing;
  EXPECT_NE(listing.find("tree .pul 1 1 1 2 2"), std::string::npos) << listing;
  for (size_t sweep = 0; sweep < 2; ++sweep)
    for (size_t i = 0; i < 400; ++i)
      ASSERT_DOUBLE_EQ(samples[sweep * 400 + i], runs[sweep][i] / UnitsPerVolt) << sweep << " " << i;
}

}  // namespace

namespace {

// The value as the int16 samples of a stored trace keep it.
double Quantized(double value) {
  return std::clamp(std::round(value * UnitsPerVolt_AcqHarness), -32768.0, 32767.0) / UnitsPerVolt_AcqHarness;
}

TEST_F(StimRun, LeaksAfterTheMainPulseAreAveragedAndSubtractedOnEveryBoardKind) {
  const uint8_t kinds[] = {Brio2_Brio, Brio3_Brio, Tavi900_Brio};
  for (uint8_t kind : kinds) {
    SCOPED_TRACE(int(kind));
    OpenBoard(kind);
    StimulationRecord* pool = Sequence({{0.005, 0.0}, {0.01, 0.5}, {0.005, 0.1}}, 1e-4);
    pool->NumberSweeps = 2;
    pool->NumberLeaks = 2;
    pool->LeakDelay = 0.02;
    StimChannelRecord* c = ChannelOf(pool, 1);
    c->LeakOn = true;
    c->LeakSize = 0.25;
    c->LeakHolding = -0.1;
    c->LeakStoreMode = 1;
    StartDacJournal_SimWorld();
    const double t0 = Now_SysClock();
    ASSERT_TRUE(RunSeries(pool)) << ErrorText_BrioBase;
    // Main pulse, then its two leak pulses, for each sweep.
    const auto runs = JournalRuns(0, 1e-4);
    ASSERT_GE(runs.size(), 6u);
    const size_t points = 200;
    std::vector<double> expected;
    for (size_t sweep = 0; sweep < 2; ++sweep) {
      const auto& main = runs[sweep * 3];
      const auto& leak1 = runs[sweep * 3 + 1];
      const auto& leak2 = runs[sweep * 3 + 2];
      ASSERT_GE(leak2.size(), points);
      EXPECT_NE(leak1[50], main[50]);
      std::vector<double> leak(points);
      for (size_t i = 0; i < points; ++i)
        leak[i] = (leak1[i] + leak2[i]) / UnitsPerVolt / (0.25 * 2);
      for (size_t i = 0; i < points; ++i) expected.push_back(Quantized(main[i] / UnitsPerVolt - leak[i]));
      for (size_t i = 0; i < points; ++i) expected.push_back(Quantized(leak[i]));
    }
    std::string listing;
    const std::vector<double> samples = Stored(listing);
    ASSERT_EQ(samples.size(), expected.size()) << listing;
    for (size_t i = 0; i < samples.size(); ++i) ASSERT_NEAR(samples[i], expected[i], 1e-9) << i;
    // The first leak pulse started the leak delay after the main pulse's expected end.
    EXPECT_GE(Now_SysClock() - t0, 2 * (0.02 + 3 * 0.0208));
    Shutdown_Brio();
    Detach_SimWorld();
    ASSERT_TRUE(Attach_SimWorld(folder / "world"));
    ReopenSet();
  }
}

}  // namespace

namespace {

// Demo acquisition on "no board": the template echoed; a pulse of 1000
// points, 8 of them after the stimulus, is complete at 993 samples.
TEST_F(StimRun, ADemoEchoesTheTemplateAndAnInputWithoutOutputReadsZeros) {
  OpenBoard(NoBoard_Brio);
  const double interval = 1e-4;
  StimulationRecord* pool = Sequence({{0.0302, 0.2}, {0.04, -0.3}, {0.029, 0.05}}, interval, {{0, 0}, {-1, 1}});
  char label[32] = "";
  ASSERT_TRUE(SetupSweep_StimRun(label, pool, true, 1, false, false, true));
  ASSERT_EQ(AqDescr_StimRun.MainPoints, 1000);
  ASSERT_EQ(AfterStimPoints_StimGen, 8);
  std::vector<int16_t> echo(MainPulse_StimGen[0], MainPulse_StimGen[0] + 1000);
  double start = 0.0;
  ASSERT_TRUE(StartSweep_StimRun(true, start, 0.0));
  double clock = 0.0;
  double now = 0.0;
  bool running = false;
  SetTime_SysClock(start + 992.5 * interval);
  EXPECT_TRUE(StillAcquiring_StimRun(clock, now, running));
  SetTime_SysClock(start + 993.5 * interval);
  EXPECT_FALSE(StillAcquiring_StimRun(clock, now, running));
  EXPECT_TRUE(running);
  bool busy = true;
  ASSERT_TRUE(ResumeMainOrLeak_StimRun(now, busy, false, true));
  EXPECT_FALSE(busy);
  bool repeat = true;
  EXPECT_TRUE(EndOfSeries_StimRun(repeat, false));
  EXPECT_FALSE(repeat);
  std::string listing;
  const std::vector<double> samples = Stored(listing);
  ASSERT_EQ(samples.size(), 2u * 992) << listing;
  for (size_t i = 0; i < 992; ++i) {
    ASSERT_DOUBLE_EQ(samples[i], echo[i] / UnitsPerVolt) << i;
    ASSERT_EQ(samples[992 + i], 0.0) << i;
  }
  EXPECT_EQ(echo[100], int16_t(0.2 * UnitsPerVolt));
  EXPECT_EQ(echo[500], int16_t(-0.3 * UnitsPerVolt));
}

}  // namespace

namespace {

// "TCOUNT=n" in a build instruction, as the trace-math keywords read it.
int32_t TraceCountKeyword(ConstStringRef text, StringRef) {
  const char* at = std::strstr(text.Chars, "TCOUNT=");
  return at == nullptr ? 0 : std::atoi(at + 7);
}

struct IdCase {
  const char* name;
  std::vector<const char*> instructions;  // one channel each, AD 0, 1, 2, ...
  std::vector<uint8_t> leakModes;
  int32_t leaks;
  bool ok;
  const char* alert;                      // the alert of a refused sweep
  std::vector<std::pair<std::string, int32_t>> traces;  // label and ID, in tree order
};

TEST_F(StimRun, TraceIdsAreFixedByBuildInstructionsFilledFromOneAndNeverPass32) {
  auto saved = Hook_GetTraceID_TraceMath;
  Hook_GetTraceID_TraceMath = TraceCountKeyword;
  const IdCase cases[] = {
      {"explicit IDs leave 1 to the channel without one",
       {"TCOUNT=2", "TCOUNT=3", ""}, {0, 0, 0}, 0, true, "", {{"Adc-0", 2}, {"Adc-1", 3}, {"Adc-2", 1}}},
      {"single leaks follow their averaged leak; the next leak ID follows them",
       {"", "", ""}, {2, 1, 0}, 2, true, "",
       {{"Adc-0", 1}, {"Adc-1", 2}, {"Adc-2", 3}, {"Leak_1", 4}, {"Leak1_1", 5}, {"Leak2_1", 6}, {"Leak_2", 7}}},
      {"two leak-mode-2 channels", {"", ""}, {2, 2}, 3, true, "",
       {{"Adc-0", 1}, {"Adc-1", 2}, {"Leak_1", 3}, {"Leak1_1", 4}, {"Leak2_1", 5}, {"Leak3_1", 6}, {"Leak_2", 7},
        {"Leak1_2", 8}, {"Leak2_2", 9}, {"Leak3_2", 10}}},
      {"a duplicated ID", {"TCOUNT=2", "TCOUNT=2"}, {0, 0}, 0, false,
       "Duplicated TraceCount definition in build instruction!", {}},
      {"an ID above 32", {"TCOUNT=33"}, {0}, 0, false, "TraceCount value in build instruction too large!", {}},
      {"single leaks past 32", {"TCOUNT=30"}, {2}, 2, false, "TraceCount for Leak Trace too large!", {}},
  };
  OpenBoard(NoBoard_Brio);
  for (const IdCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<int16_t, int16_t>> channels;
    // One output drives every input.
    for (size_t i = 0; i < c.instructions.size(); ++i) channels.push_back({int16_t(i == 0 ? 0 : -1), int16_t(i)});
    StimulationRecord* pool = Sequence({{0.01, 0.1}}, 1e-4, channels);
    pool->NumberLeaks = c.leaks;
    pool->LeakDelay = 0.01;
    for (size_t i = 0; i < c.instructions.size(); ++i) {
      StimChannelRecord* ch = ChannelOf(pool, int32_t(i + 1));
      Assign_Strings(ch->BuildInstruction, ConstStringRef(c.instructions[i], int32_t(std::strlen(c.instructions[i]))));
      ch->LeakStoreMode = c.leakModes[i];
      if (i > 0) ch->LinkChannel = 1;
      ch->LeakSize = 0.25;
    }
    Reset_UiResponder();
    char label[32] = "";
    ASSERT_EQ(SetupSweep_StimRun(label, pool, true, 1, false, false, true), c.ok)
        << (Asked_UiResponder().empty() ? std::string() : Asked_UiResponder().back().message) << " | "
        << (NotebookLines().empty() ? std::string() : NotebookLines().back());
    if (c.ok) {
      std::vector<std::pair<std::string, int32_t>> traces;
      for (int32_t p = 1; p <= Entries_Tree(AqDescr_StimRun.Sweep); ++p) {
        auto* t = static_cast<TraceRecord*>(Get_Tree(AqDescr_StimRun.Sweep, p));
        traces.push_back({t->Label, t->TraceCount});
      }
      EXPECT_EQ(traces, c.traces);
    } else {
      // The particular alert, then the sweep set-up's own.
      const auto& asked = Asked_UiResponder();
      ASSERT_EQ(asked.size(), 2u);
      EXPECT_EQ(asked[0].message, c.alert);
      EXPECT_EQ(asked[1].message, "Error computing TraceCount !");
      EXPECT_EQ(AqDescr_StimRun.PoolStim, nullptr);
    }
    bool repeat = false;
    EndOfSeries_StimRun(repeat, false);
  }
  Hook_GetTraceID_TraceMath = saved;
}

}  // namespace
