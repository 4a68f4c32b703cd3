// A protocol started from the control window runs a series on the simulated
// board, paced by the run controller's sweep loop, then its SetDAC and Value
// events: the data file holds the series, the notebook the event log.

#include "acquisition/tests/AcqHarness.h"

#include <cstring>

#include "acquisition/GapFree.h"
#include "display/ControlDialog.h"
#include "platform/sys/SysFiles.h"
#include "platform/sys/tests/Restore.h"
#include "proteditor/ProtDialog.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtRun.h"
#include "protocols/ProtRunProcs.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"
#include "terminal/ANSIBase.h"

namespace {

std::vector<std::string> Lines;
std::string Pending;

class ProtSeries : public AcqHarness {
 protected:
  void SetUp() override {
    AcqHarness::SetUp();
    virtualStart = Now_SysClock();
    poolRootHook = Hook_PgfPoolRoot_PgfBase;
    poolTreeHook = Hook_PgfPoolTree_PgfBase;
    Hook_PgfPoolRoot_PgfBase = &poolRoot;
    AmplOnly_StimBase = false;
    Settings_Setup.WriteEvents = true;
    Settings_Setup.WipeAtStart = false;
    State_StimBase.ControlStatus = StatusNone_StimBase;
    InitModules_ProtDialog();
    InitModule_ProtRun();
    constexpr int32_t sizes[] = {10, 48, 304};
    ProtocolTree_ProtBase = Define_Tree("Protocol.VN", 3, sizes, sizes, nullptr, nullptr, nullptr);
    ProtocolRoot_ProtBase = Create_Tree(ProtocolTree_ProtBase, nullptr);
    Lines.clear();
    Pending.clear();
    EchoToStdout_TermIO = false;
    Output_TermIO = [](ConstStringRef text, bool, bool lineEnd) {
      if (!lineEnd) {
        Pending.append(text.Chars, size_t(Length_Strings(text)));
        return;
      }
      Lines.push_back(Pending);
      Pending.clear();
    };
  }
  void TearDown() override {
    StopProtocol_ProtRun();
    Output_TermIO = nullptr;
    Shutdown_Tree(ProtocolTree_ProtBase);
    ProtocolTree_ProtBase = nullptr;
    ProtocolRoot_ProtBase = nullptr;
    Protocol_ProtBase = nullptr;
    Hook_PgfPoolRoot_PgfBase = poolRootHook;
    Hook_PgfPoolTree_PgfBase = poolTreeHook;
    // Every protocol here ends within seconds of its own time; one that
    // never ends spins its passes to their limit, minutes of virtual time.
    EXPECT_LT(Now_SysClock() - virtualStart, 20.0) << "seconds on the virtual clock";
    AcqHarness::TearDown();
  }

  uint8_t* AddEvent(void* protocol, uint8_t type) {
    auto* record = static_cast<uint8_t*>(Create_Tree(ProtocolTree_ProtBase, protocol));
    record[6] = type;
    return record;
  }

  static bool HasLineStarting(const std::string& text) {
    for (const std::string& line : Lines)
      if (line.rfind(text, 0) == 0) return true;
    return false;
  }

  void** poolRootHook = nullptr;
  TreeDescriptor** poolTreeHook = nullptr;
  double virtualStart = 0.0;
  // The control window's running average as a fresh window has it.
  Restore<int32_t> average{RunningAverage_ControlDialog, 1};
  Restore<int32_t> oldAverage{OldRunningAverage_ControlDialog, 1};
};

TEST_F(ProtSeries, AProtocolRunsASeriesThenItsOutputEvents) {
  OpenBoard(Brio3_Brio);
  StimulationRecord* pool = Sequence({{0.01, 0.0}, {0.02, 0.5}}, 1e-4);
  std::strcpy(pool->EntryName, "IV");
  pool->NumberSweeps = 3;
  pool->SweepInterval = 2.0;
  pool->NoStartWait = false;
  double shortest = 0.0;
  GetChannelInfo_StimGen(pool, true, shortest);

  void* protocol = Create_Tree(ProtocolTree_ProtBase, ProtocolRoot_ProtBase);
  std::strcpy(static_cast<char*>(protocol) + 4, "Run IV");
  // The harness sets the inputs' factors itself: no monitor refresh of the amplifier's.
  uint8_t* acquire = AddEvent(protocol, 1);
  acquire[66] = 1;
  acquire[67] = 0;
  std::strcpy(reinterpret_cast<char*>(AddEvent(protocol, 2) + 48), "IV");  // Series "IV"
  uint8_t* dac = AddEvent(protocol, 24);                                   // SetDAC 1 V on DA-1
  const double volts = 1.0;
  std::memcpy(dac + 48, &volts, sizeof volts);
  dac[192] = 1;
  uint8_t* value = AddEvent(protocol, 29);  // Value-1 := 42
  value[192] = 3;
  const double answer = 42.0;
  std::memcpy(value + 48, &answer, sizeof answer);
  Settings_Setup.Value[0] = 0.0;

  StartDacJournal_SimWorld();
  const double t0 = Now_SysClock();
  char message[128] = "";
  ASSERT_TRUE(ExecProtocol_ControlDialog(1, message)) << message;
  int32_t passes = 0;
  bool valueSetDuringSeries = false;
  double handOver = -1.0;
  while (State_StimBase.ProtocolRunning && passes < 200000) {
    const double before = Now_SysClock();
    const bool wasRunning = AqRunning_StimRun;
    NextProtocol_ProtRun();
    if (!wasRunning && AqRunning_StimRun && handOver < 0.0) handOver = before - t0;
    if (State_StimBase.Acquiring && Settings_Setup.Value[0] != 0.0) valueSetDuringSeries = true;
    Pass();
    ++passes;
  }
  ASSERT_FALSE(State_StimBase.ProtocolRunning) << Messages();
  EXPECT_FALSE(valueSetDuringSeries) << "the protocol advanced while its series was acquired";
  EXPECT_EQ(Settings_Setup.Value[0], 42.0);
  EXPECT_NEAR(DacVolts_SimWorld(device, 1), 1.0, 0.01);

  // Three sweeps, the first after the sweep interval, then 2 s apart.
  std::vector<double> starts;
  double last = -1.0;
  for (const SimDacSample& s : DacJournal_SimWorld()) {
    if (s.device != device || s.channel != 0) continue;
    if (starts.empty() || s.time - last > 0.5) starts.push_back(s.time);
    last = s.time;
  }
  ASSERT_EQ(starts.size(), 3u) << Messages();
  EXPECT_NEAR(starts[0] - t0, 2.0, 0.05);
  // The first sweep is handed to the engine "MinWaitTime" (0.1 s) before it is due.
  EXPECT_NEAR(handOver, 1.9, 0.011);
  EXPECT_NEAR(starts[1] - starts[0], 2.0, 0.02);
  EXPECT_NEAR(starts[2] - starts[1], 2.0, 0.02);

  std::string listing;
  const std::vector<double> samples = Stored(listing);
  EXPECT_EQ(samples.size(), 900u) << listing;
  EXPECT_TRUE(HasLineStarting("Execute protocol:   Run IV"));
  EXPECT_TRUE(HasLineStarting("         execute ("));
}

// The demo question is asked once: with the interface closed the first
// start asks; "Yes" acquires simulated data, and the next start does not ask.
TEST_F(ProtSeries, TheDemoQuestionIsAskedOnce) {
  StimulationRecord* pool = Sequence({{0.01, 0.0}, {0.01, 0.5}}, 1e-4);
  std::strcpy(pool->EntryName, "Demo");
  pool->NumberSweeps = 1;
  pool->NoStartWait = true;
  double shortest = 0.0;
  GetChannelInfo_StimGen(pool, true, shortest);
  auto asked = [] {
    int32_t n = 0;
    for (const AskedQuestion& q : Asked_UiResponder())
      if (q.message.find("Acquire demo data?") != std::string::npos) ++n;
    return n;
  };
  DoUpdateRmemb_ProtRun = false;
  for (int32_t run = 0; run < 2; ++run) {
    ASSERT_TRUE(StartSeq_ProtRun(pool, false, true));
    int32_t passes = 0;
    while (State_StimBase.Acquiring && passes++ < 100000) {
      NextProtocol_ProtRun();
      Pass();
    }
    EXPECT_FALSE(State_StimBase.Acquiring);
  }
  EXPECT_EQ(asked(), 1);
  std::string listing;
  EXPECT_EQ(Stored(listing).size(), 400u) << listing;
}

// A Sweep event inside a once-per-sweep REPEAT acquires the sequence's four
// sweeps into one series, one sweep per pass of the loop.
TEST_F(ProtSeries, ASweepEventInsideAOncePerSweepRepeat) {
  OpenBoard(Brio3_Brio);
  StimulationRecord* pool = Sequence({{0.01, 0.0}, {0.02, 0.5}}, 1e-4);
  std::strcpy(pool->EntryName, "IV");
  pool->NumberSweeps = 4;
  pool->SweepInterval = 0.5;
  pool->NoStartWait = true;
  double shortest = 0.0;
  GetChannelInfo_StimGen(pool, true, shortest);

  void* protocol = Create_Tree(ProtocolTree_ProtBase, ProtocolRoot_ProtBase);
  std::strcpy(static_cast<char*>(protocol) + 4, "Sweeps");
  uint8_t* acquire = AddEvent(protocol, 1);
  acquire[66] = 1;
  acquire[67] = 0;
  uint8_t* repeat = AddEvent(protocol, 22);  // REPEAT once per sweep
  repeat[112] = 2;
  uint8_t* sweep = AddEvent(protocol, 3);  // Sweep "IV"
  std::strcpy(reinterpret_cast<char*>(sweep + 48), "IV");
  uint8_t* count = AddEvent(protocol, 29);  // Value-1 := Value-1 + 1
  count[192] = 3;
  count[194] = 1;
  const double one = 1.0;
  std::memcpy(count + 48, &one, sizeof one);
  AddEvent(protocol, 35);  // END_REPEAT
  for (uint8_t* body : {sweep, count}) {
    const int16_t level = 1;
    std::memcpy(body + 4, &level, sizeof level);
  }
  uint8_t* end = static_cast<uint8_t*>(Get_Tree(protocol, 5));
  const int16_t endLevel = 1;
  std::memcpy(end + 4, &endLevel, sizeof endLevel);
  Settings_Setup.Value[0] = 0.0;

  char message[128] = "";
  ASSERT_TRUE(ExecProtocol_ControlDialog(1, message)) << message;
  int32_t passes = 0;
  while (State_StimBase.ProtocolRunning && passes++ < 200000) {
    NextProtocol_ProtRun();
    Pass();
  }
  ASSERT_FALSE(State_StimBase.ProtocolRunning) << Messages();
  EXPECT_EQ(Settings_Setup.Value[0], 4.0);
  void* group = Trees().Group;
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(Entries_Tree(group), 1) << "one series";
  EXPECT_EQ(Entries_Tree(Get_Tree(group, 1)), 4) << "of four sweeps";
  EXPECT_TRUE(HasLineStarting("          repeat: sweep 2 of 4"));
  std::string listing;
  EXPECT_EQ(Stored(listing).size(), 1200u) << listing;
}

// Next during sweep 2 of 5 ends the series after that sweep; Wait between
// sweeps pauses the series and the pause postpones the next sweep.
TEST_F(ProtSeries, NextAndWaitBetweenSweeps) {
  OpenBoard(Brio3_Brio);
  StimulationRecord* pool = Sequence({{0.01, 0.0}, {0.02, 0.5}}, 1e-4);
  pool->NumberSweeps = 5;
  pool->SweepInterval = 1.0;
  pool->NoStartWait = true;
  double shortest = 0.0;
  GetChannelInfo_StimGen(pool, true, shortest);
  DoUpdateRmemb_ProtRun = false;
  StartDacJournal_SimWorld();

  // Wait after sweep 1 for 3 s: sweep 2 comes once the wait is released.
  ASSERT_TRUE(StartSeq_ProtRun(pool, false, true));
  bool waited = false;
  double released = 0.0;
  bool nextPressed = false;
  int32_t passes = 0;
  while (State_StimBase.Acquiring && passes++ < 200000) {
    const AcquisitionDescriptor& d = AqDescr_StimRun;
    if (!waited && d.SweepNumber == 1 && !AqRunning_StimRun) {
      SetWait_ControlDialog(true);
      waited = true;
      released = Now_SysClock() + 3.0;
    }
    if (waited && released > 0.0 && Now_SysClock() >= released &&
        State_StimBase.ControlStatus == StatusWait_StimBase)
      SetWait_ControlDialog(false);
    if (!nextPressed && d.SweepNumber == 2 && AqRunning_StimRun) {
      SetStatus_ControlDialog(StatusNext_StimBase);
      nextPressed = true;
    }
    NextProtocol_ProtRun();
    Pass();
  }
  EXPECT_FALSE(State_StimBase.Acquiring);
  std::vector<double> starts;
  double last = -1.0;
  for (const SimDacSample& s : DacJournal_SimWorld()) {
    if (s.device != device || s.channel != 0) continue;
    if (starts.empty() || s.time - last > 0.2) starts.push_back(s.time);
    last = s.time;
  }
  ASSERT_EQ(starts.size(), 2u) << Messages();
  EXPECT_GE(starts[1] - starts[0], 3.0) << "the pause postpones the next sweep";
  void* group = Trees().Group;
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(Entries_Tree(group), 1);
  EXPECT_EQ(Entries_Tree(Get_Tree(group, 1)), 2) << "Next ends the series after sweep 2";
}

// A break key of the Series event stops its series keeping the sweeps read
// so far; the protocol goes on with its next event.
TEST_F(ProtSeries, ABreakKeyStopsTheSeries) {
  OpenBoard(Brio3_Brio);
  StimulationRecord* pool = Sequence({{0.01, 0.0}, {0.02, 0.5}}, 1e-4);
  std::strcpy(pool->EntryName, "Long");
  pool->NumberSweeps = 10;
  pool->SweepInterval = 1.0;
  pool->NoStartWait = true;
  double shortest = 0.0;
  GetChannelInfo_StimGen(pool, true, shortest);

  void* protocol = Create_Tree(ProtocolTree_ProtBase, ProtocolRoot_ProtBase);
  std::strcpy(static_cast<char*>(protocol) + 4, "Breakable");
  uint8_t* acquire = AddEvent(protocol, 1);
  acquire[66] = 1;
  acquire[67] = 0;
  uint8_t* series = AddEvent(protocol, 2);
  std::strcpy(reinterpret_cast<char*>(series + 48), "Long");
  series[278] = 26;  // F2
  uint8_t* value = AddEvent(protocol, 29);  // Value-1 := 7
  value[192] = 3;
  const double seven = 7.0;
  std::memcpy(value + 48, &seven, sizeof seven);
  Settings_Setup.Value[0] = 0.0;

  char message[128] = "";
  ASSERT_TRUE(ExecProtocol_ControlDialog(1, message)) << message;
  int32_t passes = 0;
  bool pressed = false;
  while (State_StimBase.ProtocolRunning && passes++ < 200000) {
    if (!pressed && AqDescr_StimRun.SweepNumber == 3 && !AqRunning_StimRun) {
      LastKeyCode_ANSIBase = 26;
      LastCharacter_ANSIBase = 0;
      pressed = true;
    }
    NextProtocol_ProtRun();
    Pass();
  }
  ASSERT_TRUE(pressed);
  EXPECT_FALSE(State_StimBase.ProtocolRunning);
  EXPECT_EQ(Settings_Setup.Value[0], 7.0);
  void* group = Trees().Group;
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(Entries_Tree(group), 1);
  EXPECT_EQ(Entries_Tree(Get_Tree(group, 1)), 3) << Messages();
}

// The program quit at any pass of a series, from the control window or from a
// protocol: the quit's status stops the passes, the shutdown breaks the
// series off, and only then is the set closed. No stored sweep is left with
// traces that never got their samples, and the series counts the sweeps it
// holds (Replay's "n of m"); "BreakStore" keeps a pulse cut short as a Break
// keeps it.
TEST_F(ProtSeries, AQuitAtAnyPassLeavesNoSweepWithoutItsSamples) {
  OpenBoard(Brio3_Brio);
  StimulationRecord* pool = Sequence({{0.01, 0.0}, {0.02, 0.5}}, 1e-4);
  std::strcpy(pool->EntryName, "IV");
  pool->NumberSweeps = 3;
  pool->SweepInterval = 0.1;
  pool->NoStartWait = true;
  double shortest = 0.0;
  GetChannelInfo_StimGen(pool, true, shortest);
  constexpr int32_t Points = 300;
  DoUpdateRmemb_ProtRun = false;

  void* protocol = Create_Tree(ProtocolTree_ProtBase, ProtocolRoot_ProtBase);
  std::strcpy(static_cast<char*>(protocol) + 4, "Run IV");
  AddEvent(protocol, 1)[66] = 1;
  std::strcpy(reinterpret_cast<char*>(AddEvent(protocol, 2) + 48), "IV");

  struct Case {
    const char* what;
    bool fromProtocol;
    bool breakStore;
  };
  const Case cases[] = {
      {"control window", false, false},
      {"control window, BreakStore", false, true},
      {"protocol", true, false},
  };
  Restore<bool> breakStore(Settings_Setup.BreakStore, false);
  Restore<bool> stopLoop(State_StimBase.StopLoop, false);
  Restore<uint8_t> status(State_StimBase.ControlStatus);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Settings_Setup.BreakStore = c.breakStore;
    int32_t inFlight = 0;
    int32_t cutShort = 0;
    for (int32_t quitAt = 1;; ++quitAt) {
      SCOPED_TRACE(quitAt);
      ReopenSet();
      State_StimBase.StopLoop = false;
      State_StimBase.ControlStatus = StatusNone_StimBase;
      if (c.fromProtocol) {
        char message[128] = "";
        ASSERT_TRUE(ExecProtocol_ControlDialog(1, message)) << message;
      } else {
        ASSERT_TRUE(StartSeq_ProtRun(pool, false, true)) << Messages();
      }
      auto running = [] { return State_StimBase.Acquiring || State_StimBase.ProtocolRunning; };
      for (int32_t pass = 0; pass < quitAt && running(); ++pass) {
        NextProtocol_ProtRun();
        Pass();
      }
      if (!running()) break;
      const AcquisitionDescriptor& d = AqDescr_StimRun;
      if (d.Sweep != nullptr && !d.SweepRead) ++inFlight;
      // As the quit ends the main loop, then the shutdown before the set is closed.
      SetStatus_ControlDialog(StatusQuit_StimBase);
      BreakOffAtQuit_ProtRun();
      EXPECT_FALSE(State_StimBase.Acquiring);
      EXPECT_FALSE(State_StimBase.ProtocolRunning);
      EXPECT_EQ(State_StimBase.ControlStatus, StatusQuit_StimBase);
      void* group = Trees().Group;
      ASSERT_NE(group, nullptr);
      for (int32_t s = 1; s <= Entries_Tree(group); ++s) {
        auto* series = static_cast<SeriesRecord*>(Get_Tree(group, s));
        EXPECT_EQ(series->NumberSweeps, Entries_Tree(series));
        for (int32_t w = 1; w <= Entries_Tree(series); ++w) {
          void* sweep = Get_Tree(series, w);
          ASSERT_EQ(Entries_Tree(sweep), 1);
          const int32_t points = static_cast<TraceRecord*>(Get_Tree(sweep, 1))->DataPoints;
          if (c.breakStore) {
            EXPECT_GE(points, 1) << "sweep " << w;
            EXPECT_LE(points, Points) << "sweep " << w;
            if (points < Points) ++cutShort;
          } else {
            EXPECT_EQ(points, Points) << "sweep " << w;
          }
        }
      }
    }
    // The quits met pulses under way, and a cut-short pulse was kept where
    // "BreakStore" asks for it.
    EXPECT_GT(inFlight, 0);
    EXPECT_EQ(cutShort > 0, c.breakStore);
  }
}

// A quit in the middle of a sweep stored chunk-wise: with "BreakStore" the
// sweep keeps the samples recorded, as after a Break, and claims no more.
TEST_F(ProtSeries, AQuitDuringAChunkWiseSweepKeepsWhatWasRecorded) {
  OpenBoard(Brio3_Brio);
  Restore<bool> breakStore(Settings_Setup.BreakStore, true);
  Restore<bool> stopLoop(State_StimBase.StopLoop, false);
  Restore<uint8_t> status(State_StimBase.ControlStatus);
  StimulationRecord* pool = Sequence({{0.5, 0.0}, {2.5, 0.5}}, 1e-3);
  pool->NumberSweeps = 1;
  pool->NoStartWait = true;
  double shortest = 0.0;
  GetChannelInfo_StimGen(pool, true, shortest);
  DoUpdateRmemb_ProtRun = false;
  ASSERT_TRUE(StartSeq_ProtRun(pool, false, true)) << Messages();
  ASSERT_TRUE(Running_Continuous);
  for (int32_t pass = 0; pass < 150 && State_StimBase.Acquiring; ++pass) {
    NextProtocol_ProtRun();
    Pass();
  }
  ASSERT_TRUE(State_StimBase.Acquiring);
  SetStatus_ControlDialog(StatusQuit_StimBase);
  BreakOffAtQuit_ProtRun();
  void* series = Get_Tree(Trees().Group, 1);
  ASSERT_EQ(Entries_Tree(series), 1);
  const int32_t points = static_cast<TraceRecord*>(Get_Tree(Get_Tree(series, 1), 1))->DataPoints;
  EXPECT_NEAR(points, 1500, 50) << "of the 3000 the sweep was to have";
  ASSERT_FALSE(State_StimBase.Acquiring);
  std::string listing;
  const std::vector<double> stored = Stored(listing);
  ASSERT_EQ(stored.size(), size_t(points)) << listing;
  EXPECT_NEAR(stored[400], 0.0, 0.01);
  EXPECT_NEAR(stored.back(), 0.5, 0.01) << "recorded to its last point";
}

// A Series event with averages sets the control window's running average for
// its series and puts the previous count back at its end.
TEST_F(ProtSeries, ASeriesEventsRunningAverage) {
  OpenBoard(Brio3_Brio);
  StimulationRecord* pool = Sequence({{0.01, 0.0}, {0.02, 0.5}}, 1e-4);
  std::strcpy(pool->EntryName, "Avg");
  pool->NumberSweeps = 2;
  pool->NoStartWait = true;
  double shortest = 0.0;
  GetChannelInfo_StimGen(pool, true, shortest);
  void* protocol = Create_Tree(ProtocolTree_ProtBase, ProtocolRoot_ProtBase);
  std::strcpy(static_cast<char*>(protocol) + 4, "Averaged");
  uint8_t* acquire = AddEvent(protocol, 1);
  acquire[66] = 1;
  uint8_t* series = AddEvent(protocol, 2);
  std::strcpy(reinterpret_cast<char*>(series + 48), "Avg");
  std::strcpy(reinterpret_cast<char*>(series + 80), "averaged");
  const int32_t four = 4;
  std::memcpy(series + 272, &four, sizeof four);
  series[276] = 1;
  RunningAverage_ControlDialog = 2;
  char message[128] = "";
  ASSERT_TRUE(ExecProtocol_ControlDialog(1, message)) << message;
  int32_t during = 0;
  int32_t passes = 0;
  while (State_StimBase.ProtocolRunning && passes++ < 200000) {
    NextProtocol_ProtRun();
    if (State_StimBase.Acquiring) during = RunningAverage_ControlDialog;
    Pass();
  }
  EXPECT_EQ(during, 4);
  EXPECT_EQ(RunningAverage_ControlDialog, 2);
  EXPECT_EQ(OldRunningAverage_ControlDialog, 0);
  void* group = Trees().Group;
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(Entries_Tree(group), 1);
  EXPECT_STREQ(static_cast<SeriesRecord*>(Get_Tree(group, 1))->Label, "averaged") << "the event's label names the series";
}

// A sequence that drives the imaging program waits for its answer: the
// protocol holds at its Series event until the batch link's start request
// answers the handshake, then the series runs.
TEST_F(ProtSeries, TheImagingHandshakeHoldsTheSeries) {
  OpenBoard(Brio3_Brio);
  StimulationRecord* pool = Sequence({{0.01, 0.0}, {0.02, 0.5}}, 1e-4);
  std::strcpy(pool->EntryName, "Img");
  pool->NumberSweeps = 1;
  pool->NoStartWait = true;
  double shortest = 0.0;
  GetChannelInfo_StimGen(pool, true, shortest);
  static int32_t commands = 0;
  commands = 0;
  Restore imaging(Hook_ImagingSendStartCommand_Photometry, [](StimulationRecord*) {
    ++commands;
    return true;
  });
  void* protocol = Create_Tree(ProtocolTree_ProtBase, ProtocolRoot_ProtBase);
  std::strcpy(static_cast<char*>(protocol) + 4, "Imaging");
  uint8_t* acquire = AddEvent(protocol, 1);
  acquire[66] = 1;
  std::strcpy(reinterpret_cast<char*>(AddEvent(protocol, 2) + 48), "Img");
  char message[128] = "";
  ASSERT_TRUE(ExecProtocol_ControlDialog(1, message)) << message;
  for (int32_t i = 0; i < 500; ++i) {
    NextProtocol_ProtRun();
    Pass();
  }
  EXPECT_EQ(commands, 1);
  EXPECT_EQ(AqDescr_StimRun.ImagingState, 2);
  EXPECT_EQ(Entries_Tree(Trees().Group), 0) << "no series before the answer";
  EXPECT_TRUE(StartSeq_ProtRun(pool, true, false));
  int32_t passes = 0;
  while (State_StimBase.ProtocolRunning && passes++ < 100000) {
    NextProtocol_ProtRun();
    Pass();
  }
  EXPECT_FALSE(State_StimBase.ProtocolRunning);
  EXPECT_EQ(commands, 1);
  ASSERT_EQ(Entries_Tree(Trees().Group), 1) << Messages();
  EXPECT_EQ(Entries_Tree(Get_Tree(Trees().Group, 1)), 1);
}

}  // namespace

// A gap-free series driven sweep by sweep: an Acquire or a SetDAC after the
// first sweep would touch the interface the recording holds, so the protocol
// stops with the alert, the output is left alone, the recording ends with the
// run and the sweep recorded so far stays in the data.
TEST_F(ProtSeries, AnEventRefusedDuringAGapFreeSeriesStopsTheProtocol) {
  InitModule_GapFree();
  Settings_Setup.SubtractLeak = false;
  OpenBoard(Brio3_Brio);
  StimulationRecord* pool = Sequence({{0.01, 0.0}, {0.02, 0.5}, {0.01, 0.0}}, 0.1);
  std::strcpy(pool->EntryName, "GF");
  pool->GapFree = true;
  pool->NumberSweeps = 3;
  pool->NoStartWait = true;
  double shortest = 0.0;
  GetChannelInfo_StimGen(pool, true, shortest);

  const uint8_t refused[] = {1, 24};  // Acquire; SetDAC 1 V on DA-1
  for (const uint8_t type : refused) {
    void* protocol = Create_Tree(ProtocolTree_ProtBase, ProtocolRoot_ProtBase);
    std::strcpy(static_cast<char*>(protocol) + 4, type == 1 ? "GF Acquire" : "GF SetDAC");
    uint8_t* acquire = AddEvent(protocol, 1);
    acquire[66] = 1;
    acquire[67] = 0;
    uint8_t* repeat = AddEvent(protocol, 22);  // REPEAT once per sweep
    repeat[112] = 2;
    uint8_t* sweep = AddEvent(protocol, 3);  // Sweep "GF"
    std::strcpy(reinterpret_cast<char*>(sweep + 48), "GF");
    uint8_t* event = AddEvent(protocol, type);
    const double volts = 1.0;
    std::memcpy(event + 48, &volts, sizeof volts);
    event[192] = 1;
    uint8_t* end = AddEvent(protocol, 35);  // END_REPEAT
    for (uint8_t* body : {sweep, event, end}) {
      const int16_t level = 1;
      std::memcpy(body + 4, &level, sizeof level);
    }

    Reset_UiResponder();
    PushButton_UiResponder(1);
    char message[128] = "";
    ASSERT_TRUE(ExecProtocol_ControlDialog(Entries_Tree(ProtocolRoot_ProtBase), message)) << message;
    bool gapFreeSeen = false;
    int32_t passes = 0;
    while ((State_StimBase.ProtocolRunning || State_StimBase.Acquiring) && passes++ < 200000) {
      NextProtocol_ProtRun();
      gapFreeSeen = gapFreeSeen || IsAcquiring_GapFree();
      Pass();
    }
    EXPECT_TRUE(gapFreeSeen) << Messages();
    EXPECT_FALSE(State_StimBase.ProtocolRunning);
    EXPECT_FALSE(IsAcquiring_GapFree()) << "the recording ends with the protocol";
    bool alerted = false;
    for (const AskedQuestion& q : Asked_UiResponder())
      alerted = alerted || q.message == "Protocol aborted: This event is not allowed during gap-free acquisition!";
    EXPECT_TRUE(alerted) << int(type) << Messages();
    EXPECT_LT(std::abs(DacVolts_SimWorld(device, 1)), 0.01);
    void* group = Trees().Group;
    const int32_t series = type == 1 ? 1 : 2;
    EXPECT_TRUE(group != nullptr && Entries_Tree(group) == series && Entries_Tree(Get_Tree(group, series)) == 1)
        << int(type);
  }
  Shutdown_GapFree();
}

namespace {

// The temporary file's disk is full.
int16_t TempFileDiskFull(int16_t operation, const char* path) {
  const bool grows = operation == WriteOp_SysFiles || operation == SetLengthOp_SysFiles;
  return grows && std::strstr(path, "TempTemplate.") != nullptr ? DiskFull_SysFiles : 0;
}

// A gap-free start that is refused leaves nothing behind: no series in the
// data, no gap-free run, the template generator as it was, no template when
// the build refused it (the disk's refusal meets a template made anew), and
// the reason in an alert and in the notebook. The next ordinary series then records
// its one sweep, the only series of the file. Refused here by the unit (its
// status fails to come right after the start; the next start opens it
// again), by the build (a sweep interval shorter than the sweep) and by the
// disk the temporary file is written to.
TEST_F(ProtSeries, ARefusedGapFreeStartLeavesNothingBehind) {
  struct Case {
    const char* name;
    double sweepInterval;
    int32_t faults;                     // failing status reads of the unit from the start on
    FaultProvider_SysFiles disk;        // the file layer's faults
    const char* reason;                 // the alert's and a notebook line's text begin so
  };
  const Case cases[] = {
      {"unit", 0.0, 1, nullptr, "Tavi 4+4 error: An error occured communicating with the device."},
      {"build", 0.03, 0, nullptr, "GapFree: Sweep Interval must be at least sweep duration (or zero)."},
      {"disk", 0.0, 0, TempFileDiskFull, "GapFree - Error setting file length.: disk full"},
  };
  InitModule_GapFree();
  Settings_Setup.SubtractLeak = false;
  OpenBoard(Tavi44_Brio);
  ASSERT_NE(taviUnit, nullptr);
  StimulationRecord* gapFree = Sequence({{0.01, 0.0}, {0.02, 0.5}, {0.01, 0.0}}, 1e-4);
  std::strcpy(gapFree->EntryName, "GF");
  gapFree->GapFree = true;
  gapFree->NumberSweeps = 3;
  gapFree->NoStartWait = true;
  StimulationRecord* ordinary = Sequence({{0.01, 0.0}, {0.02, 0.5}, {0.01, 0.0}}, 1e-4);
  std::strcpy(ordinary->EntryName, "One");
  ordinary->NoStartWait = true;
  double shortest = 0.0;
  GetChannelInfo_StimGen(gapFree, true, shortest);
  GetChannelInfo_StimGen(ordinary, true, shortest);
  const int32_t afterStim = AfterStimPoints_StimGen;
  // The harness sets the inputs' factors itself: no monitor refresh of the amplifier's.
  DoUpdateRmemb_ProtRun = false;
  // The main loop's passes, with gap-free acquisition's tick.
  auto passes = [&] {
    int32_t n = 0;
    do {
      NextProtocol_ProtRun();
      PeriodicTask_GapFree();
      Pass();
    } while (State_StimBase.Acquiring && ++n < 100000);
  };

  for (const Case& c : cases) {
    ASSERT_NO_FATAL_FAILURE(ReopenSet());
    Reset_UiResponder();
    Lines.clear();
    // Someone answers the alert: what the notebook holds is the program's own line.
    PushButton_UiResponder(1);
    gapFree->SweepInterval = c.sweepInterval;
    if (c.faults > 0) InjectFault_SimTavi44(taviUnit, SimTavi44Fault::ReadError, 0xA00000, c.faults);
    SetFaultProvider_SysFiles(c.disk);
    EXPECT_FALSE(StartSeq_ProtRun(gapFree, false, true)) << c.name;
    SetFaultProvider_SysFiles(nullptr);
    passes();
    EXPECT_FALSE(IsAcquiring_GapFree()) << c.name;
    EXPECT_EQ(TempFileHandle_GapFree.open, c.faults > 0) << c.name << ": the template stays only past the build";
    EXPECT_EQ(AfterStimPoints_StimGen, afterStim) << c.name;
    EXPECT_EQ(Entries_Tree(Trees().Group), 0) << c.name << Messages();
    bool told = false;
    for (const AskedQuestion& q : Asked_UiResponder()) told = told || q.message.rfind(c.reason, 0) == 0;
    EXPECT_TRUE(told) << c.name << Messages();
    EXPECT_TRUE(HasLineStarting(c.reason)) << c.name << Messages();

    ASSERT_TRUE(StartSeq_ProtRun(ordinary, false, true)) << c.name << Messages();
    passes();
    ASSERT_EQ(Entries_Tree(Trees().Group), 1) << c.name << Messages();
    EXPECT_EQ(Entries_Tree(Get_Tree(Trees().Group, 1)), 1) << c.name;
    std::string listing;
    const std::vector<double> stored = Stored(listing);
    ASSERT_EQ(stored.size(), 400u) << c.name << listing;
    // The file's tree: its root, the group, one series of one sweep of one trace.
    EXPECT_NE(listing.find("tree .pul 1 1 1 1 1\n"), std::string::npos) << c.name << listing;
    for (size_t i = 0; i < stored.size(); ++i) {
      const double volts = (i >= 100 && i < 300) ? 0.5 : 0.0;
      ASSERT_NEAR(stored[i], volts, 0.01) << c.name << " point " << i;
    }
  }
  Shutdown_GapFree();
}

}  // namespace

namespace {

// A gap-free series of sweeps far shorter than a tick, as a fast interface
// records them: 6 ms sweeps (holding, then a step) at 0.1 ms, one after
// the other.
constexpr int32_t FastSweepSamples = 60;
constexpr double Tick = 1.0 / 60.0;

class FastGapFree : public ProtSeries {
 protected:
  void SetUp() override {
    ProtSeries::SetUp();
    InitModule_GapFree();
    Settings_Setup.SubtractLeak = false;
    DoUpdateRmemb_ProtRun = false;
    passTime = Tick;
    OpenBoard(Brio3_Brio);
    pool = Sequence({{0.002, 0.0}, {0.004, 0.5}}, 1e-4);
    std::strcpy(pool->EntryName, "Fast");
    pool->GapFree = true;
    pool->NumberSweeps = 60;
    pool->NoStartWait = true;
    double shortest = 0.0;
    GetChannelInfo_StimGen(pool, true, shortest);
  }
  void TearDown() override {
    Shutdown_GapFree();
    ProtSeries::TearDown();
  }

  // The sweeps whose samples have all come in, while the run goes on.
  static int32_t Arrived() { return AquiredSeriesSamples_GapFree / FastSweepSamples; }

  // Every sweep stored whole: its samples as the stimulus went out.
  void ExpectEverySweepStored() {
    std::string listing;
    const std::vector<double> stored = Stored(listing);
    ASSERT_EQ(stored.size(), size_t(pool->NumberSweeps * FastSweepSamples)) << listing;
    for (size_t i = 0; i < stored.size(); ++i) {
      const double volts = i % FastSweepSamples >= 20 ? 0.5 : 0.0;
      ASSERT_NEAR(stored[i], volts, 0.01) << "sample " << i;
    }
  }

  StimulationRecord* pool = nullptr;
  // The sweeps read out, stored and shown.
  static inline int32_t processed = 0;
  // What processing one sweep costs on the program's clock.
  static inline double sweepCost = 0.0;
  Restore<void (*)()> afterSweep{Hook_AfterSweepAcquisition_CV_Method, [] {
                                   ++processed;
                                   Advance_SysClock(sweepCost);
                                 }};
};

// The main loop passes at its tick, far slower than such sweeps arrive: the
// pass of the gap-free task takes every sweep that has come in since the
// last, so the display, the storing and the trees keep up with the
// recording, and the series ends a pass after its last samples, every
// sample of it in the data file.
TEST_F(FastGapFree, APassProcessesEverySweepThatHasArrived) {
  processed = 0;
  sweepCost = 0.0;
  ASSERT_TRUE(StartSeq_ProtRun(pool, false, true)) << Messages();
  int32_t passes = 0;
  int32_t mostBehind = 0;
  while (State_StimBase.Acquiring && passes++ < 1000) {
    NextProtocol_ProtRun();
    PeriodicTask_GapFree();
    if (IsAcquiring_GapFree()) mostBehind = std::max(mostBehind, Arrived() - processed);
    Pass();
  }
  EXPECT_FALSE(State_StimBase.Acquiring);
  EXPECT_EQ(mostBehind, 0) << "sweeps that had arrived were left for later passes";
  EXPECT_EQ(processed, pool->NumberSweeps);
  // 0.36 s of recording: 22 ticks, and the pass that ends it.
  const int32_t recordingTicks = int32_t(std::ceil(pool->NumberSweeps * FastSweepSamples * 1e-4 / Tick));
  EXPECT_LE(passes, recordingTicks + 2);
  ExpectEverySweepStored();
}

// Processing takes time: a pass goes on while its budget lasts and stops
// once it is spent, so the window answers keys, menus and the link in
// between, and leaves the sweeps that had arrived to the next pass, which
// goes on with them. Nothing is lost, and the series ends once the last of
// them is processed.
TEST_F(FastGapFree, APassStopsWhenItsBudgetIsSpent) {
  processed = 0;
  sweepCost = 0.004;
  ASSERT_TRUE(StartSeq_ProtRun(pool, false, true)) << Messages();
  int32_t passes = 0;
  double longest = 0.0;
  double shortestBehind = 1.0;  // the least a pass spent that left sweeps behind
  int32_t leftBehind = 0;       // passes that stopped with arrived sweeps unprocessed
  int32_t wentOn = 0;           // of those, passes after which the next one processed more
  int32_t before = 0;
  bool behind = false;
  while (State_StimBase.Acquiring && passes++ < 1000) {
    NextProtocol_ProtRun();
    const double start = Now_SysClock();
    PeriodicTask_GapFree();
    const double spent = Now_SysClock() - start;
    longest = std::max(longest, spent);
    if (behind && processed > before) ++wentOn;
    behind = IsAcquiring_GapFree() && Arrived() > processed;
    if (behind) {
      ++leftBehind;
      shortestBehind = std::min(shortestBehind, spent);
    }
    before = processed;
    Pass();
  }
  EXPECT_FALSE(State_StimBase.Acquiring);
  EXPECT_EQ(processed, pool->NumberSweeps);
  ASSERT_GT(leftBehind, 0) << "the sweeps never cost more than the budget";
  EXPECT_GE(shortestBehind, PassBudget_GapFree) << "a pass left sweeps behind before its budget was spent";
  // The budget, and the sweep under way when it ran out.
  EXPECT_LE(longest, PassBudget_GapFree + sweepCost + 1e-9);
  EXPECT_EQ(wentOn, leftBehind);
  ExpectEverySweepStored();
}

}  // namespace
