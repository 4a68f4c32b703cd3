// The sweep cycle on the simulated boards: what goes out on the DA outputs
// comes back, is converted, compressed, leak-subtracted and stored; the walker
// reads the stored set back.

#include <cstring>

#include "acquisition/tests/AcqHarness.h"
#include "platform/sys/tests/Restore.h"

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

// A computed trace is evaluated into its own trace count (the display index
// the configuration's trace list gives it), which its operands name too; with
// the list turned round its trace ID differs from that count, and the result
// must still land in it, not in the trace that merely has its ID as count.
TEST_F(StimRun, AComputedTraceIsEvaluatedIntoItsTraceCount) {
  struct Case {
    const char* name;
    bool swapped;             // the list shows trace 2 first, trace 1 second
    const char* instruction;  // names the recorded trace by its trace count
    int32_t recordedCount;
    int32_t computedCount;
  };
  const Case cases[] = {{"list in order", false, "T1*2", 1, 2}, {"list turned round", true, "T2*2", 2, 1}};
  OpenBoard(NoBoard_Brio);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReopenSet();
    Settings_Setup.TcEnumerator[1] = int16_t(c.swapped ? 1 : 0);
    Settings_Setup.TcEnumerator[2] = int16_t(c.swapped ? 0 : 1);
    StimulationRecord* pool = Sequence({{0.02, 0.25}, {0.02, -0.125}}, 1e-4, {{0, 0}, {-1, -1}});
    StimChannelRecord* computed = ChannelOf(pool, 2);
    computed->AdcMode = ModeVirtual_Stim;
    computed->LinkChannel = 1;
    computed->CompressionMode |= StoreAsReal_Stim;
    Assign_Strings(computed->BuildInstruction, ConstStringRef(c.instruction, int32_t(std::strlen(c.instruction))));
    int32_t counts[2] = {};
    int32_t ids[2] = {};
    beforePass = [&](int32_t, int32_t) {
      for (int32_t p = 0; p < 2; ++p) {
        const auto* t = static_cast<const TraceRecord*>(Get_Tree(AqDescr_StimRun.Sweep, p + 1));
        counts[p] = t == nullptr ? 0 : t->DisplayIndex;
        ids[p] = t == nullptr ? 0 : t->TraceCount;
      }
    };
    Reset_UiResponder();
    ASSERT_TRUE(RunSeries(pool, true)) << Messages();
    EXPECT_EQ(counts[0], c.recordedCount);
    EXPECT_EQ(counts[1], c.computedCount);
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[1], 2);
    std::string listing;
    const std::vector<double> samples = Stored(listing);
    ASSERT_EQ(samples.size() % 2, 0u) << listing;
    const size_t n = samples.size() / 2;
    ASSERT_GT(n, 300u) << listing;
    EXPECT_DOUBLE_EQ(samples[100], 0.25) << listing;
    EXPECT_DOUBLE_EQ(samples[300], -0.125) << listing;
    for (size_t i = 0; i < n; ++i) ASSERT_DOUBLE_EQ(samples[n + i], 2.0 * samples[i]) << "point " << i;
  }
  beforePass = nullptr;
}

}  // namespace

namespace {

// A channel that holds its last level after the sweep makes the last segment's
// amplitude the new holding. Only the channel's relative-to-holding flag adds
// the old holding to it; a segment that merely takes the holding as its level
// does not make the amplitudes relative.
TEST_F(StimRun, TheLastLevelHeldIsRelativeOnlyForARelativeChannel) {
  struct Case {
    const char* name;
    bool relative;       // the channel's relative-to-holding flag
    bool holdingSource;  // the first segment takes the holding as its level
  };
  const Case cases[] = {{"relative channel", true, false}, {"segment at the holding", false, true}};
  OpenBoard(NoBoard_Brio);
  Settings_Setup.ActiveAmpl = 1;
  Settings_Setup.HoldOut = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReopenSet();
    const double old = 0.125;
    State_StimBase.HoldingPotential = old;
    StimulationRecord* pool = Sequence({{0.01, 0.05}, {0.01, 0.25}}, 1e-4);
    StimChannelRecord* channel = ChannelOf(pool, 1);
    channel->SetLastSegAmpl = true;
    if (c.relative) channel->StimToDac |= RelativeToVmemb_Stim;
    if (c.holdingSource) static_cast<StimSegmentRecord*>(Get_Tree(channel, 1))->VoltageSource = HoldingSource_Stim;
    ASSERT_TRUE(RunSeries(pool, true)) << Messages();
    const double last = LastAmplitudes_StimGen[0];
    EXPECT_DOUBLE_EQ(State_StimBase.HoldingPotential, c.relative ? last + old : last) << "last " << last;
  }
  Settings_Setup.ActiveAmpl = 0;
}

}  // namespace

namespace {

// The value as the int16 samples of a stored trace keep it.
double Quantized(double value) {
  return std::clamp(std::round(value * UnitsPerVolt_AcqHarness), -32768.0, 32767.0) / UnitsPerVolt_AcqHarness;
}

// The series of the done-when list: two leak pulses after the main pulse, a
// running average of 3 (and of 1), on every simulated board kind; each stored
// sample derived from the DA journal: leaks averaged by 1 / (size x count) and
// subtracted, the three repeats averaged.
TEST_F(StimRun, LeaksAfterTheMainPulseAndARunningAverageOnEveryBoardKind) {
  const uint8_t kinds[] = {Brio2_Brio, Brio3_Brio, Tavi900_Brio, Tavi44_Brio};
  Restore average(Hook_RunningAverage_ControlDialog);
  for (uint8_t kind : kinds) {
    for (int32_t average : {1, 3}) {
      SCOPED_TRACE(std::to_string(kind) + " average " + std::to_string(average));
      static int32_t n;
      n = average;
      Hook_RunningAverage_ControlDialog = [] { return n; };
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
      ASSERT_TRUE(RunSeries(pool, false, 0, true)) << ErrorText_BrioBase;
      // Per sweep and repeat: the main pulse, then its two leak pulses.
      const auto runs = JournalRuns(0, 1e-4);
      ASSERT_EQ(runs.size(), size_t(2 * average * 3));
      const size_t points = 200;
      std::vector<double> expected;
      for (size_t sweep = 0; sweep < 2; ++sweep) {
        std::vector<double> main(points, 0.0);
        std::vector<double> leak(points, 0.0);
        for (size_t r = 0; r < size_t(average); ++r) {
          const size_t first = (sweep * average + r) * 3;
          const auto& m = runs[first];
          const auto& l1 = runs[first + 1];
          const auto& l2 = runs[first + 2];
          ASSERT_GE(l2.size(), points);
          EXPECT_NE(l1[50], m[50]);
          for (size_t i = 0; i < points; ++i) {
            const double averagedLeak = (l1[i] + l2[i]) / UnitsPerVolt / (0.25 * 2);
            main[i] += (m[i] / UnitsPerVolt - averagedLeak) / average;
            leak[i] += averagedLeak / average;
          }
        }
        for (size_t i = 0; i < points; ++i) expected.push_back(Quantized(main[i]));
        for (size_t i = 0; i < points; ++i) expected.push_back(Quantized(leak[i]));
      }
      std::string listing;
      const std::vector<double> samples = Stored(listing);
      ASSERT_EQ(samples.size(), expected.size()) << listing;
      for (size_t i = 0; i < samples.size(); ++i) ASSERT_NEAR(samples[i], expected[i], 1e-9) << i;
      // The first leak pulse started the leak delay after the main pulse's expected end.
      EXPECT_GE(Now_SysClock() - t0, 2 * average * (0.02 + 3 * 0.0208));
      Shutdown_Brio();
      Shutdown_Tavi44Interface();
      DestroyAll_SimTavi44();
      Detach_SimWorld();
      ASSERT_TRUE(Attach_SimWorld(folder / "world"));
      ReopenSet();
    }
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
  // The build instructions' "TCOUNT=" is read by the trace-math keywords.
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
}

}  // namespace

namespace {

struct ErrorCase {
  const char* name;
  uint8_t board;
  double interval;
  double passTime;
  void (*fault)(int32_t device);  // before the first pass of the first sweep
  bool ok;                        // the sweep loop went through
  const char* alert;              // the OK alert (empty: none)
  const char* line;               // a notebook line (empty: none)
  bool breakPressed;
  int32_t sweepsLeft;             // in the data tree afterwards
};

TEST_F(StimRun, ErrorsEndTheSeriesCleanlyWithTheirTexts) {
  const ErrorCase cases[] = {
      {"the interface stops answering", Brio3_Brio, 1e-4, 0.01, [](int32_t d) { FailCalls_SimBrio(d, -1); }, false,
       "Brio-3[PCI-0] error: ", "", true, 0},
      {"a stalled board times out and keeps what arrived", Brio3_Brio, 1e-4, 0.5,
       [](int32_t d) { SetDead_SimWorld(d, true); }, true, "", " ## Read Timeout! ## ", false, 1},
      {"an overflow ends the run", Brio2_Brio, 1e-4, 0.001, [](int32_t d) { CauseOverflow_SimBrio(d); }, false,
       "Brio-2[PCI-0] error: FIFO overflow.", "", true, 0},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t board = OpenBoard(c.board);
    passTime = c.passTime;
    beforePass = [&](int32_t sweep, int32_t pass) {
      if (sweep == 1 && pass == 0 && c.fault != nullptr) c.fault(board);
    };
    StimulationRecord* pool = Sequence({{0.002, 0.0}, {0.004, 0.5}, {0.002, 0.0}}, c.interval);
    Reset_UiResponder();
    const size_t linesBefore = NotebookLines().size();
    EXPECT_EQ(RunSeries(pool), c.ok);
    bool alerted = false;
    for (const AskedQuestion& q : Asked_UiResponder()) alerted = alerted || q.message.rfind(c.alert, 0) == 0;
    EXPECT_EQ(alerted, c.alert[0] != 0) << (Asked_UiResponder().empty() ? "" : Asked_UiResponder().back().message);
    if (c.line[0] != 0) {
      bool found = false;
      const std::vector<std::string> lines = NotebookLines();
      for (size_t i = linesBefore; i < lines.size(); ++i) found = found || lines[i].find(c.line) != std::string::npos;
      EXPECT_TRUE(found);
    }
    EXPECT_EQ(State_StimBase.ControlStatus == StatusBreak_StimBase, c.breakPressed);
    EXPECT_EQ(AqDescr_StimRun.PoolStim, nullptr);
    EXPECT_FALSE(AqRunning_StimRun);
    // Tree and file agree: the walker reads the set with the sweeps kept; a
    // set left without a sweep leaves nothing on disk.
    std::string listing;
    Stored(listing);
    if (c.sweepsLeft == 0) {
      const std::string base = path.substr(0, path.size() - 4);
      for (const char* extension : {".dat", ".pul", ".pgf", ".amp"})
        EXPECT_FALSE(std::filesystem::exists(base + extension)) << extension;
    } else {
      EXPECT_EQ(listing.find("rror"), std::string::npos) << listing;
      int32_t root = 0, groups = 0, series = 0, sweeps = -1;
      const size_t at = listing.find("tree .pul ");
      EXPECT_NE(at, std::string::npos) << listing;
      if (at != std::string::npos)
        std::sscanf(listing.c_str() + at, "tree .pul %d %d %d %d", &root, &groups, &series, &sweeps);
      EXPECT_EQ(sweeps, c.sweepsLeft) << listing;
    }
    beforePass = nullptr;
    Shutdown_Brio();
    Detach_SimWorld();
    ASSERT_TRUE(Attach_SimWorld(folder / "world"));
    ReopenSet();
  }
}

}  // namespace

namespace {

// A trace that cannot be written stops the series with an alert naming it;
// its sweep goes, the file's write position returns, the set stays readable.
TEST_F(StimRun, ATraceThatCannotBeWrittenBreaksTheSeriesAndTheSetStaysConsistent) {
  OpenBoard(Brio3_Brio);
  StimulationRecord* pool = Sequence({{0.002, 0.0}, {0.004, 0.5}, {0.002, 0.0}}, 1e-4);
  pool->NumberSweeps = 3;
  // Before the second sweep the file reaches its size limit.
  beforePass = [](int32_t sweep, int32_t pass) {
    if (sweep == 2 && pass == 0) State_StimBase.Trees.WritePosition = MaxFileEnd_DataFile - 100;
  };
  Reset_UiResponder();
  EXPECT_FALSE(RunSeries(pool));
  bool named = false;
  for (const AskedQuestion& q : Asked_UiResponder())
    named = named || q.message == "Trace \"Adc-0\" (sweep 2) could not be written; the series is stopped.";
  EXPECT_TRUE(named);
  EXPECT_EQ(State_StimBase.ControlStatus, StatusBreak_StimBase);
  EXPECT_EQ(State_StimBase.Trees.WritePosition, HeaderSize_DataFile + 80 * 2);
  std::string listing;
  const std::vector<double> samples = Stored(listing);
  EXPECT_NE(listing.find("tree .pul 1 1 1 1 1"), std::string::npos) << listing;
  EXPECT_EQ(samples.size(), 80u);
}

struct CompressionCase {
  const char* name;
  int32_t factor;
  int32_t skip;    // the AD delay in raw samples
  int32_t offset;
  const char* alert;  // empty: accepted
};

// The AD delay shifts the data earlier and pads the end with zeros; a delay
// and offset that would read before the AD buffer are refused at series set-up.
TEST_F(StimRun, CompressionTakesEveryFactorthSampleAfterTheAdDelay) {
  const CompressionCase cases[] = {
      {"factor 3, delay 4", 3, 4, 0, ""},
      {"a negative delay", 3, -1, 0, "## CompressionSkip must be >= 0 and < CompressionFactor! ##"},
      {"an offset before the delay", 3, 1, -2, "## CompressionOffset must be <= 0 and >= -CompressionSkip! ##"},
      {"an offset after the delay", 1, 0, 1, "## CompressionOffset must be <= 0 and >= -CompressionSkip! ##"},
  };
  for (const CompressionCase& c : cases) {
    SCOPED_TRACE(c.name);
    OpenBoard(Brio3_Brio);
    StimulationRecord* pool = Sequence({{0.01, 0.0}, {0.01, 0.5}, {0.01, -0.2}}, 1e-4);
    StimChannelRecord* ch = ChannelOf(pool, 1);
    ch->CompressionFactor = c.factor;
    ch->CompressionSkip = c.skip;
    ch->CompressionOffset = c.offset;
    Reset_UiResponder();
    StartDacJournal_SimWorld();
    EXPECT_EQ(RunSeries(pool), c.alert[0] == 0);
    if (c.alert[0] != 0) {
      ASSERT_FALSE(Asked_UiResponder().empty());
      EXPECT_EQ(Asked_UiResponder().front().message, c.alert);
    } else {
      const auto runs = JournalRuns(0, 1e-4);
      ASSERT_FALSE(runs.empty());
      std::string listing;
      const std::vector<double> samples = Stored(listing);
      ASSERT_EQ(samples.size(), 100u) << listing;
      for (size_t j = 0; j < 98; ++j) ASSERT_DOUBLE_EQ(samples[j], runs[0][4 + 3 * j] / UnitsPerVolt) << j;
      EXPECT_EQ(samples[98], 0.0);
      EXPECT_EQ(samples[99], 0.0);
      EXPECT_NE(samples[40], 0.0);
    }
    Shutdown_Brio();
    Detach_SimWorld();
    ASSERT_TRUE(Attach_SimWorld(folder / "world"));
    ReopenSet();
  }
}

// A mean with a skip below the factor is the window of each group that the
// chunk-wise read takes: the c - skip samples from skip + offset on. Every
// point is such a mean, the last one too; none straddles two groups.
TEST_F(StimRun, AMeanWithASkipBelowTheFactorAveragesItsWindowOfEachGroup) {
  OpenBoard(Brio3_Brio);
  StimulationRecord* pool = Sequence({{0.01, 0.0}, {0.01, 0.5}, {0.01, -0.2}}, 1e-4);
  StimChannelRecord* ch = ChannelOf(pool, 1);
  ch->CompressionFactor = 4;
  ch->CompressionSkip = 2;
  ch->CompressionOffset = -1;
  ch->CompressionMode = CompressMean_Stim;
  StartDacJournal_SimWorld();
  ASSERT_TRUE(RunSeries(pool)) << Messages();
  const auto runs = JournalRuns(0, 1e-4);
  ASSERT_FALSE(runs.empty());
  ASSERT_GE(runs[0].size(), 300u);
  std::string listing;
  const std::vector<double> samples = Stored(listing);
  ASSERT_EQ(samples.size(), 75u) << listing;
  for (size_t j = 0; j < 75; ++j) {
    const double mean = (runs[0][4 * j + 1] + runs[0][4 * j + 2]) / 2.0 / UnitsPerVolt;
    ASSERT_NEAR(samples[j], mean, 1e-6) << j;
  }
  // The group that holds the step to 0.5 V: its window sees the step's start.
  EXPECT_NEAR(samples[25], 0.5, 1e-3);
}

// Break in the middle of a pulse: "BreakStore" keeps what was read, else the
// sweep is dropped; a pulse broken off before its first sample is dropped
// whatever "BreakStore" says, never stored as traces without samples.
TEST_F(StimRun, ABreakKeepsThePartialSweepOnlyWithBreakStore) {
  struct Case {
    const char* what;
    bool breakStore;
    double passTime;  // 0: the Break comes before any sample arrived
    bool kept;
  };
  const Case cases[] = {
      {"BreakStore on", true, 0.01, true},
      {"BreakStore off", false, 0.01, false},
      {"BreakStore on, no sample yet", true, 0.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenBoard(Brio3_Brio);
    Settings_Setup.BreakStore = c.breakStore;
    passTime = c.passTime;
    StimulationRecord* pool = Sequence({{0.05, 0.3}, {0.05, -0.3}}, 1e-4);
    StartDacJournal_SimWorld();
    RunSeries(pool, false, 6);
    std::string listing;
    const std::vector<double> samples = Stored(listing);
    if (c.kept) {
      const auto runs = JournalRuns(0, 1e-4);
      ASSERT_FALSE(runs.empty());
      EXPECT_GT(samples.size(), 500u) << listing;
      EXPECT_LT(samples.size(), 700u) << listing;
      for (size_t i = 0; i < samples.size(); ++i) ASSERT_DOUBLE_EQ(samples[i], runs[0][i] / UnitsPerVolt) << i;
    } else {
      // Nothing was kept, so no set was left behind.
      EXPECT_TRUE(samples.empty()) << listing;
      EXPECT_FALSE(std::filesystem::exists(path)) << listing;
    }
    Shutdown_Brio();
    Detach_SimWorld();
    ASSERT_TRUE(Attach_SimWorld(folder / "world"));
    ReopenSet();
  }
}

}  // namespace

namespace {

// A slow series (1 s per sample): the engine puts out one stimulus point per
// due time and takes the inputs' present values; the continuous path stores them.
TEST_F(StimRun, ASlowSeriesTakesOneSamplePerInterval) {
  OpenBoard(Brio3_Brio);
  State_StimBase.SlowAcqAllowed = true;
  passTime = 0.25;
  StimulationRecord* pool = Sequence({{3.0, 0.2}, {4.0, -0.3}, {3.0, 0.1}}, 1.0);
  StartDacJournal_SimWorld();
  const double t0 = Now_SysClock();
  ASSERT_TRUE(RunSeries(pool)) << Messages();
  // The output converts continuously: its levels, in the order they went out.
  std::vector<int16_t> levels;
  for (const SimDacSample& s : DacJournal_SimWorld())
    if (s.device == device && s.channel == 0 && (levels.empty() || levels.back() != s.code)) levels.push_back(s.code);
  ASSERT_GE(levels.size(), 3u);
  EXPECT_EQ(levels[0], int16_t(0.2 * UnitsPerVolt));
  EXPECT_EQ(levels[1], int16_t(-0.3 * UnitsPerVolt));
  std::string listing;
  const std::vector<double> samples = Stored(listing);
  ASSERT_EQ(samples.size(), 10u) << listing;
  // One sample per second: 3 of the first level, 4 of the second, 3 of the third.
  const int32_t counts[3] = {3, 4, 3};
  size_t k = 0;
  for (int32_t level = 0; level < 3; ++level)
    for (int32_t i = 0; i < counts[level]; ++i, ++k)
      EXPECT_NEAR(samples[k], levels[size_t(level)] / UnitsPerVolt, 0.5 / UnitsPerVolt) << k;
  // One sample per second of virtual time, taken by the engine on its own.
  EXPECT_GE(Now_SysClock() - t0, 10.0);
  EXPECT_LT(Now_SysClock() - t0, 12.0);
}

}  // namespace

namespace {

// Trigger mode 1 waits for the external trigger before the series' first
// pulse only; the sweep is stamped from its first samples.
TEST_F(StimRun, TheFirstSweepWaitsForTheTrigger) {
  const int32_t board = OpenBoard(Brio3_Brio);
  StimulationRecord* pool = Sequence({{0.002, 0.0}, {0.004, 0.5}, {0.002, 0.0}}, 1e-4);
  pool->NumberSweeps = 2;
  pool->TriggerMode = 1;
  double fired = 0.0;
  bool waited = false;
  beforePass = [&](int32_t sweep, int32_t pass) {
    if (sweep == 1 && pass == 50) {
      // Half a second went by without data.
      waited = AqDescr_StimRun.WaitTrigger && AqDescr_StimRun.Sweep->Time <= 0.0;
      fired = Now_SysClock();
      Trigger_SimBrio(board);
    }
    if (sweep == 2 && pass == 0) {
      EXPECT_FALSE(AqDescr_StimRun.WaitTrigger);
    }
  };
  StartDacJournal_SimWorld();
  ASSERT_TRUE(RunSeries(pool)) << Messages();
  EXPECT_TRUE(waited);
  const std::vector<SimDacSample> journal = DacJournal_SimWorld();
  ASSERT_FALSE(journal.empty());
  EXPECT_GE(journal.front().time, fired);
  const auto runs = JournalRuns(0, 1e-4);
  ASSERT_GE(runs.size(), 2u);
  std::string listing;
  const std::vector<double> samples = Stored(listing);
  ASSERT_EQ(samples.size(), 160u) << listing;
  for (size_t sweep = 0; sweep < 2; ++sweep)
    for (size_t i = 0; i < 80; ++i) ASSERT_DOUBLE_EQ(samples[sweep * 80 + i], runs[sweep][i] / UnitsPerVolt) << i;
}

// Leak pulses before the main pulse (negative leak delay), alternating in
// polarity: the second is inverted, and the average undoes the inversion.
TEST_F(StimRun, AlternatingLeaksBeforeTheMainPulse) {
  OpenBoard(Brio3_Brio);
  StimulationRecord* pool = Sequence({{0.005, 0.0}, {0.01, 0.4}, {0.005, 0.0}}, 1e-4);
  pool->NumberLeaks = 2;
  pool->LeakDelay = -0.01;
  StimChannelRecord* c = ChannelOf(pool, 1);
  c->LeakOn = true;
  c->LeakSize = 0.25;
  c->LeakHolding = 0.0;
  c->LeakAlternate = true;
  c->LeakStoreMode = 1;
  StartDacJournal_SimWorld();
  ASSERT_TRUE(RunSeries(pool)) << Messages();
  auto runs = JournalRuns(0, 1e-4);
  // The leak level put out ahead of the first leak pulse is a single conversion.
  std::erase_if(runs, [](const std::vector<int16_t>& run) { return run.size() < 2; });
  ASSERT_GE(runs.size(), 3u);
  // Leak 1, leak 2 (inverted), then the main pulse.
  EXPECT_EQ(runs[0][100], int16_t(0.1 * UnitsPerVolt));
  EXPECT_EQ(runs[1][100], int16_t(-0.1 * UnitsPerVolt));
  EXPECT_EQ(runs[2][100], int16_t(0.4 * UnitsPerVolt));
  std::vector<double> expected;
  std::vector<double> leak(200);
  for (size_t i = 0; i < 200; ++i) leak[i] = (runs[0][i] - runs[1][i]) / UnitsPerVolt / (0.25 * 2);
  for (size_t i = 0; i < 200; ++i) expected.push_back(Quantized(runs[2][i] / UnitsPerVolt - leak[i]));
  for (size_t i = 0; i < 200; ++i) expected.push_back(Quantized(leak[i]));
  std::string listing;
  const std::vector<double> samples = Stored(listing);
  ASSERT_EQ(samples.size(), expected.size()) << listing;
  for (size_t i = 0; i < samples.size(); ++i) ASSERT_NEAR(samples[i], expected[i], 1e-9) << i;
  EXPECT_NEAR(samples[100], 0.0, 1e-9);
}

}  // namespace

namespace {

// Leak subtraction on a passive cell (10 MOhm in series with 22 pF and
// 500 MOhm, its current monitored at 1 V per nA) leaves the cell's holding
// current: the leak pulses scaled up cancel the main pulse's capacitive and
// resistive current at every point. That holds only when every leak pulse
// starts from its settled leak level, whether the leaks follow the main pulse
// or come before it after the sweep gap, and in every leak holding mode.
TEST_F(StimRun, LeakSubtractionOnAPassiveCellLeavesItsHoldingCurrent) {
  struct Case {
    double leakDelay;
    uint8_t leakHoldMode;
  };
  const Case cases[] = {{0.01, 0}, {0.01, 1}, {0.01, 2}, {-0.01, 0}, {-0.01, 1}, {-0.01, 2}};
  constexpr double rs = 10e6, cm = 22e-12, rm = 500e6, gain = 1e9;
  constexpr double interval = 2e-5;
  // In DA codes of 1/3200 V: holding -200, step +160, leak holding -400, the
  // leak step a quarter of the main step, so that the scaled leaks match it exactly.
  constexpr double holding = -0.0625;
  constexpr size_t points = 1000;
  for (const Case& k : cases) {
    SCOPED_TRACE("leak delay " + std::to_string(k.leakDelay) + ", leak hold mode " + std::to_string(k.leakHoldMode));
    const int32_t board = OpenBoard(Brio3_Brio);
    SimCellConfig cell;
    cell.command_net = Net_SimWorld("command");
    cell.monitor_net = Net_SimWorld("monitor");
    cell.rs = rs;
    cell.cm = cm;
    cell.rm = rm;
    cell.gain = gain;
    ConnectOutput_SimWorld(board, 0, cell.command_net);
    ConnectInput_SimWorld(board, 1, cell.monitor_net);
    ASSERT_GE(AddCell_SimWorld(cell), 0);
    StimulationRecord* pool =
        Sequence({{0.005, holding}, {0.01, holding + 0.05}, {0.005, holding}}, interval, {{0, 1}});
    pool->NumberSweeps = 2;
    pool->NumberLeaks = 4;
    pool->LeakDelay = k.leakDelay;
    StimChannelRecord* c = ChannelOf(pool, 1);
    c->Holding = holding;
    IO_Digitizer.daChannels[0].presentValue = holding;
    c->ZeroOffsetSegment = 1;
    c->LeakOn = true;
    c->LeakSize = 0.25;
    c->LeakHolding = -0.125;
    c->LeakHoldMode = k.leakHoldMode;
    c->LeakStoreMode = 1;
    // The cell starts settled at the holding, as it sits between series.
    SetDac_Brio(0, int32_t(holding * UnitsPerVolt));
    Advance_SysClock(0.1);
    ASSERT_TRUE(RunSeries(pool)) << Messages();
    std::string listing;
    const std::vector<double> samples = Stored(listing);
    ASSERT_EQ(samples.size(), 2 * 2 * points) << listing;
    const double held = holding / (rs + rm);
    for (size_t sweep = 0; sweep < 2; ++sweep) {
      SCOPED_TRACE("sweep " + std::to_string(sweep + 1));
      std::vector<double> subtracted(points);
      for (size_t i = 0; i < points; ++i) subtracted[i] = samples[2 * sweep * points + i] / gain - held;
      // The averaged leak is the cell's own answer to a step of 50 mV.
      EXPECT_NEAR(samples[(2 * sweep + 1) * points + 250] / gain, 0.05 / rs, 0.05e-9);
      EXPECT_NEAR(subtracted[0], 0.0, 5e-12);
      double steady = 0.0;
      for (size_t i = 500; i < 750; ++i) steady += subtracted[i] / 250;
      EXPECT_NEAR(steady, 0.0, 2e-12);
      const auto extremum = std::max_element(subtracted.begin(), subtracted.end(),
                                             [](double a, double b) { return std::abs(a) < std::abs(b); });
      EXPECT_NEAR(*extremum, 0.0, 10e-12) << "at " << extremum - subtracted.begin();
    }
    Shutdown_Brio();
    Detach_SimWorld();
    ASSERT_TRUE(Attach_SimWorld(folder / "world"));
    ReopenSet();
  }
}

}  // namespace

namespace {

// A demo with a trigger wait delivers nothing until the control window's
// "Resume" item is set; it then starts 1.5 sample intervals in the past.
TEST_F(StimRun, ADemoWaitsForResumeAsItsTrigger) {
  OpenBoard(NoBoard_Brio);
  static bool resume;
  resume = false;
  Restore resumeHook(Hook_Resume_ControlDialog, [] { return resume; });
  const double interval = 1e-4;
  StimulationRecord* pool = Sequence({{0.01, 0.2}}, interval);
  pool->TriggerMode = 2;
  char label[32] = "";
  ASSERT_TRUE(SetupSweep_StimRun(label, pool, true, 1, false, false, true));
  double start = 0.0;
  ASSERT_TRUE(StartSweep_StimRun(true, start, 0.0));
  ASSERT_TRUE(AqDescr_StimRun.WaitTrigger);
  double clock = 0.0;
  double now = 0.0;
  bool running = false;
  Advance_SysClock(1.0);
  EXPECT_TRUE(StillAcquiring_StimRun(clock, now, running));
  EXPECT_LE(AqDescr_StimRun.Sweep->Time, 0.0);
  resume = true;
  Advance_SysClock(0.001);
  EXPECT_TRUE(StillAcquiring_StimRun(clock, now, running));
  EXPECT_DOUBLE_EQ(AqDescr_StimRun.DemoStartTime, now - 1.5 * interval);
  // The sweep is stamped from its first sample, and its expected end moves.
  EXPECT_FALSE(AqDescr_StimRun.WaitTrigger);
  EXPECT_NEAR(AqDescr_StimRun.Sweep->Time, now - interval, 1e-9);
  EXPECT_DOUBLE_EQ(AqDescr_StimRun.SweepEndTime, now + AqDescr_StimRun.SweepDuration);
  EXPECT_GE(clock, AqDescr_StimRun.SweepEndTime);
  bool repeat = false;
  EndOfSeries_StimRun(repeat, true);
}

}  // namespace

namespace {

struct SlotCase {
  const char* name;
  std::vector<std::pair<int16_t, int16_t>> channels;  // (DA, AD) per channel; -1 none
  std::vector<uint8_t> adKinds;                        // trace kind per channel (1 AD, 2 digital word)
  bool ok;
  std::vector<uint16_t> da;                            // DA slots
  std::vector<uint16_t> ad;                            // AD slots
  const char* line;                                    // a notebook line on refusal
};

// The slot tables of a pulse: each DA and AD channel once, the digital input
// once, DA channels 10 and 13 always allowed, others checked against the board.
TEST_F(StimRun, SlotTablesListEachChannelOnce) {
  const SlotCase cases[] = {
      {"two channels on one output", {{0, 0}, {0, 1}}, {1, 1}, true, {0}, {0, 1}, ""},
      {"digital inputs share channel 16", {{0, 0}, {-1, 3}, {-1, 5}}, {1, 2, 2}, true, {0}, {0, 16}, ""},
      {"outputs 10 and 13 are special", {{10, 0}, {13, 1}}, {1, 1}, true, {10, 13}, {0, 1}, ""},
      {"output 11 is refused", {{11, 0}}, {1}, false, {}, {}, " ## StimRun: illegal DA-channel: 11 ## "},
      {"an input the board lacks", {{0, 16}}, {1}, false, {}, {}, " ## StimRun: illegal AD-channel: 16 ## "},
  };
  OpenBoard(Brio3_Brio);
  for (const SlotCase& c : cases) {
    SCOPED_TRACE(c.name);
    StimulationRecord* pool = Sequence({{0.005, 0.1}}, 1e-4, c.channels);
    for (size_t i = 0; i < c.channels.size(); ++i) {
      StimChannelRecord* ch = ChannelOf(pool, int32_t(i + 1));
      ch->AdcMode = c.adKinds[i];
      if (c.channels[i].first < 0) ch->LinkChannel = 1;
    }
    char label[32] = "";
    ASSERT_TRUE(SetupSweep_StimRun(label, pool, true, 1, false, false, false)) << Messages();
    const size_t lines = NotebookLines().size();
    ASSERT_EQ(PrepareStimulus_StimRun(true, MainPulse_StimRun, true), c.ok);
    if (c.ok) {
      const AcquisitionDescriptor& d = AqDescr_StimRun;
      // The Brio boards pad the lists to the slot count with their first entries.
      for (size_t k = 0; k < c.da.size(); ++k) EXPECT_EQ(d.DaChannels[k], c.da[k]) << k;
      for (size_t k = 0; k < c.ad.size(); ++k) EXPECT_EQ(d.AdChannels[k], c.ad[k]) << k;
      EXPECT_NE(d.DaBuffers[0], nullptr);
    } else {
      const std::vector<std::string> after = NotebookLines();
      ASSERT_GT(after.size(), lines);
      EXPECT_EQ(after.back(), c.line);
    }
    bool repeat = false;
    EndOfSeries_StimRun(repeat, false);
  }
}

}  // namespace

namespace {

// Series set-up: refusals before anything is added, and the series label.
TEST_F(StimRun, TheSeriesSetUpRefusesAndLabels) {
  OpenBoard(NoBoard_Brio);
  {
    SCOPED_TRACE("an invalid sequence never reaches the data tree");
    StimulationRecord* pool = Sequence({{0.005, 0.1}}, 1e-4);
    pool->Valid = false;
    Reset_UiResponder();
    char label[32] = "";
    EXPECT_FALSE(SetupSweep_StimRun(label, pool, true, 1, false, false, true));
    ASSERT_EQ(Asked_UiResponder().size(), 1u);
    EXPECT_EQ(Asked_UiResponder()[0].message, "This stimulus template is not valid !");
    EXPECT_EQ(Entries_Tree(Trees().Group), 0);
  }
  {
    SCOPED_TRACE("a caller's label replaces the sequence name once; a stored series has no '#'");
    StimulationRecord* pool = Sequence({{0.005, 0.1}}, 1e-4);
    char label[32] = "Mine";
    ASSERT_TRUE(SetupSweep_StimRun(label, pool, true, 1, false, false, true)) << Messages();
    EXPECT_STREQ(AqDescr_StimRun.Series->Label, "Mine");
    EXPECT_EQ(label[0], 0);
    EXPECT_TRUE(AqDescr_StimRun.Stored);
    bool repeat = false;
    EndOfSeries_StimRun(repeat, true);
    ASSERT_TRUE(SetupSweep_StimRun(label, pool, true, 1, false, false, true)) << Messages();
    EXPECT_STREQ(AqDescr_StimRun.Series->Label, "Test");
    EndOfSeries_StimRun(repeat, true);
  }
  {
    SCOPED_TRACE("a series that stores nothing is marked '#' and reuses one sweep record");
    StimulationRecord* pool = Sequence({{0.005, 0.1}}, 1e-4);
    pool->NumberSweeps = 3;
    ChannelOf(pool, 1)->StoreAdc = false;
    ASSERT_TRUE(RunSeries(pool, true)) << Messages();
    auto* series = static_cast<SeriesRecord*>(SearchLast_Tree(Trees().DataRoot, 2));
    ASSERT_NE(series, nullptr);
    EXPECT_STREQ(series->Label, "#Test");
    EXPECT_FALSE(GetStore_Tree(series));
    EXPECT_EQ(Entries_Tree(series), 1);
    auto* sweep = static_cast<SweepRecord*>(Get_Tree(series, 1));
    EXPECT_EQ(sweep->Label[0], '#');
  }
  {
    SCOPED_TRACE("no group in the tree");
    StimulationRecord* pool = Sequence({{0.005, 0.1}}, 1e-4);
    void* root = Trees().DataRoot;
    while (Entries_Tree(root) > 0) {
      void* group = Get_Tree(root, 1);
      Delete_Tree(Trees().DataTree, group);
    }
    Reset_UiResponder();
    char label[32] = "";
    EXPECT_FALSE(SetupSweep_StimRun(label, pool, true, 1, false, false, true));
    ASSERT_FALSE(Asked_UiResponder().empty());
    EXPECT_EQ(Asked_UiResponder()[0].message, "There is no Group in the Tree !");
    EXPECT_EQ(AqDescr_StimRun.PoolStim, nullptr);
  }
}

}  // namespace

namespace {

// A running average of 3 with a sweep interval of 1 s: each repeat starts at
// the first poll at which now - "MinWaitTime" has reached NextSweepTime; with
// an interval of 0 the repeats follow at once.
TEST_F(StimRun, RunningAverageRepeatsWaitForTheSweepInterval) {
  OpenBoard(NoBoard_Brio);
  Restore average(Hook_RunningAverage_ControlDialog, [] { return int32_t(3); });
  passTime = 0.05;
  for (double interval : {1.0, 0.0}) {
    SCOPED_TRACE(interval);
    StimulationRecord* pool = Sequence({{0.01, 0.1}}, 1e-4);
    pool->SweepInterval = interval;
    std::vector<double> starts;
    beforePass = [&](int32_t, int32_t) {
      if (starts.empty() || AqDescr_StimRun.SweepStartTime != starts.back())
        starts.push_back(AqDescr_StimRun.SweepStartTime);
    };
    ASSERT_TRUE(RunSeries(pool, true, 0, true)) << Messages();
    ASSERT_EQ(starts.size(), 3u);
    for (size_t r = 1; r < 3; ++r) {
      const double gap = starts[r] - starts[r - 1];
      if (interval > 0.0) {
        EXPECT_GE(gap, interval + Settings_Setup.MinWaitTime - 1e-9) << r;
        EXPECT_LT(gap, interval + Settings_Setup.MinWaitTime + passTime + 1e-9) << r;
      } else {
        EXPECT_LT(gap, 0.01 + 2 * passTime) << r;
      }
    }
  }
}

}  // namespace

namespace {

// Ending a series after a Break in the middle of a leak pulse returns the
// sequence's analog outputs to their present values.
TEST_F(StimRun, ABreakDuringALeakPulseReturnsTheOutputsToTheirPresentValues) {
  const int32_t board = OpenBoard(Brio3_Brio);
  Restore amplifier(EnableBrio_Amplifier, true);
  IO_Digitizer.daChannels[0].presentValue = -0.07;  // a level no template has
  StimulationRecord* pool = Sequence({{0.05, 0.0}, {0.1, 0.5}, {0.05, 0.2}}, 1e-4);
  pool->NumberLeaks = 2;
  pool->LeakDelay = 0.0;
  StimChannelRecord* c = ChannelOf(pool, 1);
  c->LeakOn = true;
  c->LeakSize = 0.25;
  c->LeakStoreMode = 1;
  bool inLeak = false;
  beforePass = [&](int32_t, int32_t) {
    if (AqDescr_StimRun.PulseKind == LeakAfter_StimRun && !inLeak) {
      inLeak = true;
      State_StimBase.ControlStatus = StatusBreak_StimBase;
    }
  };
  RunSeries(pool);
  EXPECT_TRUE(inLeak);
  EXPECT_NEAR(DacVolts_SimWorld(board, 0), -0.07, 1.0 / UnitsPerVolt);
}

}  // namespace
