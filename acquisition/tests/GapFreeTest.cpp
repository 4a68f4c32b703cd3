// Gap-free series through the sweep cycle on the simulated boards: the whole
// stimulus written to the temporary file first, fed to the FIFO while the run
// goes on, the AD data written back where the DA data were and read out pulse
// by pulse. What went out is the DA journal of the simulated world; the file,
// the stored set (read by the walker) and the sweep time stamps must agree
// with it sample for sample.

#include "acquisition/GapFree.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "acquisition/TraceBuffer.h"
#include "acquisition/tests/AcqHarness.h"
#include "Common/Tavi44/Driver/Tavi44DeviceManager.h"
#include "daq/Tavi44Interface.h"
#include "daq/Tavi44Tools.h"
#include "platform/sim/SimBrio.h"
#include "platform/sim/SimTavi44.h"
#include "platform/sys/SysFiles.h"
#include "platform/ui/UiResponder.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"
#include "stimulus/Stim.h"
#include "storage/Tree.h"
#include "platform/sys/tests/Restore.h"

namespace {

class GapFreeRun : public AcqHarness {
 protected:
  void SetUp() override {
    AcqHarness::SetUp();
    InitModule_TraceBuffer();
    InitModule_GapFree();
    Settings_Setup.SubtractLeak = false;
    State_StimBase.MaxStimTraces = 4;
  }
  void TearDown() override {
    if (tavi != nullptr) {
      Shutdown_Brio();
      Shutdown_Tavi44Interface();
      DestroyAll_SimTavi44();
    }
    SetFaultProvider_SysFiles(nullptr);
    Hook_RunningAverage_ControlDialog = [] { return int32_t(1); };
    Shutdown_GapFree();
    AcqHarness::TearDown();
  }

  // A gap-free sequence of 10 ms at holding, a step that rises by 0.1 V from
  // sweep to sweep, and 10 ms back at holding, on each (DA, AD) pair.
  StimulationRecord* GapFreeSequence(int32_t sweeps, int32_t leaks, double leakDelay, double interval,
                                     std::vector<std::pair<int16_t, int16_t>> channels = {{0, 0}},
                                     double step = 0.02) {
    StimulationRecord* s = Sequence({{0.01, 0.0}, {step, 0.5}, {0.01, 0.0}}, interval, channels);
    s->GapFree = true;
    s->NumberSweeps = sweeps;
    s->NumberLeaks = leaks;
    s->LeakDelay = leakDelay;
    for (int32_t n = 1; n <= Entries_Tree(s); ++n) {
      ChannelOf(s, n)->IsFixed = false;  // as the sequence check finds it
      StimSegmentRecord* g = Segment_Stim(ChannelOf(s, n), 2);
      g->VoltageIncMode = Increase_Stim;
      g->DeltaVIncrement = 0.1 + 0.05 * (n - 1);
    }
    return s;
  }
  // The interface opened on that kind; a Tavi 4+4 unit is looped back as the
  // other boards are, behind the USB driver's device files.
  void OpenKind(uint8_t kind) {
    if (kind != Tavi44_Brio) {
      OpenBoard(kind);
      return;
    }
    std::snprintf(VolumePrefixes_Tavi44DeviceManager[1], sizeof VolumePrefixes_Tavi44DeviceManager[1], "%s",
                  (folder.Root() + "/VORN Tavi44").c_str());
    InitModule_Tavi44Interface();
    InitModule_Tavi44Tools();
    SimTavi44Config config = DeviceUnit_SimTavi44(folder.Root(), 1, 0, 1);
    config.fresh_eeprom = true;
    tavi = Create_SimTavi44(config);
    ASSERT_NE(tavi, nullptr);
    device = WorldDevice_SimTavi44(tavi);
    LoopBack_SimWorld(device);
    Settings_Setup.ADBoard = Tavi44_Brio;
    ASSERT_TRUE(InitInterface_Brio(Tavi44_Brio)) << ErrorText_BrioBase;
  }
  // The volts of an input sample and of an output code. A Tavi 4+4 corrects
  // its converters' errors in the codes, so there the two agree within what
  // the correction leaves (a step of the stimulus is hundreds of units).
  static double InVolts(int32_t channel, int16_t code) { return code / AdcUnitsPerVolt_BrioBase[channel]; }
  static double OutVolts(int32_t channel, int16_t code) { return code / DacUnitsPerVolt_BrioBase[channel]; }
  double Tolerance(double volts) const {
    return tavi != nullptr ? 0.01 * std::abs(volts) + 8.0 / UnitsPerVolt : 0.5 / UnitsPerVolt;
  }

  // A Brio-3 chosen whose interface is not open: its channels are known, but
  // nothing is transferred.
  static void ClosedInterface() {
    Settings_Setup.ADBoard = Brio3_Brio;
    SetBoardType_Brio(Brio3_Brio);
    ASSERT_EQ(Status_Brio(), Closed_Brio);
  }
  static void Average(int32_t n) {
    static int32_t count;
    count = n;
    Hook_RunningAverage_ControlDialog = [] { return count; };
  }

  // The samples of one channel in the temporary file, by its layout: block b
  // holds one segment of ChannelBlockSize samples per channel.
  static std::vector<int16_t> FileSamples(int32_t channel, int64_t first, int64_t count) {
    std::ifstream in(TempFileName_GapFree, std::ios::binary);
    std::vector<int16_t> samples(size_t(count), 0);
    const int64_t size = ChannelBlockSize_GapFree;
    for (int64_t k = 0; k < count; ++k) {
      const int64_t at = first + k;
      in.seekg(2 * (size * ((at / size) * ActiveChannels_GapFree + channel) + at % size));
      in.read(reinterpret_cast<char*>(&samples[size_t(k)]), 2);
    }
    return samples;
  }

  // The AD data in the file equal what the looped-back outputs put out, from
  // the run's first sample to the last one acquired.
  void ExpectFileHoldsJournal(int32_t channels, double interval) {
    const int64_t acquired = TotalAdcSamplesWritten_GapFree();
    ASSERT_GT(acquired, 0);
    for (int32_t c = 0; c < channels; ++c) {
      const auto runs = JournalRuns(c, interval);
      ASSERT_FALSE(runs.empty());
      // One uninterrupted output for the whole series (the longest run: the
      // outputs' resets around it are single conversions). A run acquired to
      // its very end may lack the last conversions of the holding appended
      // after the last sweep (a Brio-2 plays a sample only once the next one
      // is queued): that holding is there so that the stimulus comes through whole.
      const std::vector<int16_t>& run = *std::max_element(
          runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.size() < b.size(); });
      const int64_t stimulus = TotalDacSamplesWritten_GapFree() - DacExcessSamples_GapFree;
      ASSERT_GE(int64_t(run.size()), std::min(acquired, stimulus)) << "channel " << c;
      const int64_t compared = std::min(acquired, int64_t(run.size()));
      const std::vector<int16_t> file = FileSamples(c, 0, compared);
      int64_t wrong = 0;
      int64_t firstWrong = -1;
      for (int64_t k = 0; k < compared; ++k) {
        const double out = OutVolts(c, run[size_t(k)]);
        if (std::abs(InVolts(c, file[size_t(k)]) - out) > Tolerance(out)) {
          if (firstWrong < 0) firstWrong = k;
          ++wrong;
        }
      }
      EXPECT_EQ(wrong, 0) << "channel " << c << " from sample " << firstWrong;
    }
  }

  SimTavi44Unit* tavi = nullptr;

  // The series' sweeps in the data tree.
  std::vector<SweepRecord*> Sweeps() {
    std::vector<SweepRecord*> sweeps;
    void* series = SearchLast_Tree(Trees().DataRoot, 2);
    for (int32_t k = 1; k <= Entries_Tree(series); ++k) sweeps.push_back(static_cast<SweepRecord*>(Get_Tree(series, k)));
    return sweeps;
  }

  // Every sweep is stamped with the run's start plus its first pulse's first
  // sample times the interval, exactly as the run counts it.
  void ExpectSweepStamps(int32_t entriesPerSweep, double interval) {
    const std::vector<SweepRecord*> sweeps = Sweeps();
    ASSERT_FALSE(sweeps.empty());
    const double start = sweeps[0]->Time;
    EXPECT_GT(start, 0.0);
    for (size_t s = 0; s < sweeps.size(); ++s) {
      const AqBlock& first = AqBlockSequence_GapFree[s * size_t(entriesPerSweep)];
      EXPECT_EQ(sweeps[s]->Time, start + first.Start * interval) << "sweep " << s + 1;
    }
  }
};

// Three sweeps with two leak pulses before the main pulse and a running
// average of 2 in an interactive series (the kind that takes the average) on
// every simulated board kind: 18 pulses in the order leak, leak, main per
// repeat, fed through the FIFO as one run.
class GapFreeBoards : public GapFreeRun, public ::testing::WithParamInterface<uint8_t> {};

TEST_P(GapFreeBoards, LeaksAndAveragesRunAsOneStimulus) {
  ASSERT_NO_FATAL_FAILURE(OpenKind(GetParam()));
  const double interval = 1e-4;
  StimulationRecord* pool = GapFreeSequence(3, 2, -0.005, interval, {{0, 0}, {1, 1}});
  pool->SweepInterval = 0.5;
  Average(2);
  StartDacJournal_SimWorld();
  ASSERT_TRUE(RunSeries(pool, false, 0, true)) << ErrorText_BrioBase << LastAlert();
  EXPECT_FALSE(IsAcquiring_GapFree());
  EXPECT_EQ(AfterStimPoints_StimGen, 8);  // given back at the end of the series

  ASSERT_EQ(AqOutputBlock_GapFree, 18);
  const int32_t main = AqDescr_StimRun.MainPoints;
  const int32_t leakWait = int32_t(0.005 / interval);
  for (int32_t e = 0; e < 18; ++e) {
    const AqBlock& b = AqBlockSequence_GapFree[e];
    if (e > 0) {
      const AqBlock& a = AqBlockSequence_GapFree[e - 1];
      EXPECT_EQ(b.Start, a.Start + a.Samples + a.Wait) << e;
    }
    if (e % 3 == 1) {
      EXPECT_EQ(b.Wait, leakWait) << e;  // the leak delay follows the second leak
    } else if (e % 3 == 2) {
      EXPECT_EQ(b.Samples, main) << e;
    }
  }
  // The sweeps start a sweep interval apart, and the leak delays (which the
  // sweep interval does not count) later.
  for (int32_t s = 1; s < 3; ++s) EXPECT_EQ(AqBlockSequence_GapFree[6 * s].Start, s * (5000 + 2 * leakWait)) << s;

  ASSERT_NO_FATAL_FAILURE(ExpectFileHoldsJournal(2, interval));
  ExpectSweepStamps(6, interval);

  // The main pulse of sweep 2's first repeat, before any average was taken,
  // is entry (2 - 1) x 2 x 3 + 2 = 8.
  std::string listing;
  const std::vector<double> stored = Stored(listing);
  const auto runs0 = JournalRuns(0, interval);
  const auto runs1 = JournalRuns(1, interval);
  ASSERT_EQ(stored.size(), size_t(3 * 2 * main)) << listing;
  for (int32_t s = 0; s < 3; ++s) {
    // Both repeats put out the same pulse, so their average is that pulse.
    const int32_t start = AqBlockSequence_GapFree[6 * s + 2].Start;
    for (int32_t i = 0; i < main; ++i) {
      const double out0 = OutVolts(0, runs0[0][size_t(start + i)]);
      const double out1 = OutVolts(1, runs1[0][size_t(start + i)]);
      ASSERT_NEAR(stored[size_t((2 * s) * main + i)], out0, Tolerance(out0)) << "sweep " << s + 1 << " point " << i;
      ASSERT_NEAR(stored[size_t((2 * s + 1) * main + i)], out1, Tolerance(out1)) << "sweep " << s + 1 << " point " << i;
    }
  }
}

std::string KindName(const ::testing::TestParamInfo<uint8_t>& info) {
  static const char* names[] = {"Brio2", "Brio3", "Racks", "Tavi44"};
  return names[info.param];
}
INSTANTIATE_TEST_SUITE_P(Kinds, GapFreeBoards, ::testing::Values(Brio2_Brio, Brio3_Brio, Tavi900_Brio, Tavi44_Brio),
                         KindName);

// What the board puts out and what is stored agree for both kinds of series
// with a running average of 2: an interactive series stimulates each sweep
// twice and stores the average, any other stimulates it once and stores it.
TEST_F(GapFreeRun, TheBoardStimulatesOnlyTheRepeatsTheSeriesRecords) {
  struct Case {
    bool interactive;
    int32_t pulses;  // main pulses the board puts out for the three sweeps
  };
  const Case cases[] = {{false, 3}, {true, 6}};
  OpenBoard(Brio3_Brio);
  const double interval = 1e-4;
  for (const Case& c : cases) {
    ASSERT_NO_FATAL_FAILURE(ReopenSet());
    StimulationRecord* pool = GapFreeSequence(3, 0, 0.0, interval);
    pool->SweepInterval = 0.0;
    Average(2);
    StartDacJournal_SimWorld();
    ASSERT_TRUE(RunSeries(pool, false, 0, c.interactive)) << ErrorText_BrioBase << LastAlert();
    EXPECT_EQ(AqOutputBlock_GapFree, c.pulses) << "interactive " << c.interactive;
    const int32_t main = AqDescr_StimRun.MainPoints;
    ASSERT_EQ(main, 400);

    // The one run of the output: holding, then a step per pulse.
    const auto runs = JournalRuns(0, interval);
    ASSERT_FALSE(runs.empty());
    const std::vector<int16_t>& run = *std::max_element(
        runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.size() < b.size(); });
    int32_t steps = 0;
    for (size_t k = 1; k < run.size(); ++k) steps += run[k - 1] == 0 && run[k] != 0;
    EXPECT_EQ(steps, c.pulses) << "interactive " << c.interactive;

    // Every stored sweep is what the board put out for that sweep: the step
    // of 0.5 V rising by 0.1 V from sweep to sweep, in the middle 200 points.
    std::string listing;
    const std::vector<double> stored = Stored(listing);
    ASSERT_EQ(stored.size(), size_t(3 * main)) << listing;
    const int32_t perSweep = c.pulses / 3;
    for (int32_t s = 0; s < 3; ++s) {
      for (int32_t r = 0; r < perSweep; ++r) {
        const int32_t start = AqBlockSequence_GapFree[s * perSweep + r].Start;
        for (int32_t i = 0; i < main; ++i) {
          const double out = OutVolts(0, run[size_t(start + i)]);
          ASSERT_NEAR(stored[size_t(s * main + i)], out, Tolerance(out))
              << "interactive " << c.interactive << " sweep " << s + 1 << " repeat " << r + 1 << " point " << i;
        }
      }
      EXPECT_NEAR(stored[size_t(s * main + 200)], 0.5 + 0.1 * s, Tolerance(0.5 + 0.1 * s)) << s;
    }
  }
}

TEST_F(GapFreeRun, PulseIndexCountsSweepsRepeatsAndLeaks) {
  OpenBoard(Brio3_Brio);
  StimulationRecord* pool = GapFreeSequence(3, 2, -0.005, 1e-4);
  Average(2);
  char label[32] = "";
  ASSERT_TRUE(SetupSweep_StimRun(label, pool, true, 1, true, false, false)) << LastAlert();
  ASSERT_TRUE(IsAcquiring_GapFree());
  ASSERT_EQ(AqOutputBlock_GapFree, 18);
  // Sweep 2, first repeat (no average taken yet), main pulse: entry 8; its
  // read-out begins where entry 7 ends.
  AqDescr_StimRun.Sweep->SweepCount = 2;
  AqDescr_StimRun.PulseKind = MainPulse_StimRun;
  AqDescr_StimRun.LeakIndex = 0;
  double start = -1.0;
  ASSERT_TRUE(StartStimulus_GapFree(start));
  EXPECT_EQ(AqInputBlock_GapFree, 8);
  const AqBlock& before = AqBlockSequence_GapFree[7];
  EXPECT_EQ(SamplesBeforeSweep_GapFree, before.Start + before.Samples + before.Wait);
  EXPECT_EQ(start, -1.0);  // only the run's first pulse gives a start time
  // Its second leak before: entry 7.
  AqDescr_StimRun.PulseKind = LeakBefore_StimRun;
  AqDescr_StimRun.LeakIndex = 2;
  ASSERT_TRUE(StartStimulus_GapFree(start));
  EXPECT_EQ(AqInputBlock_GapFree, 7);
  bool repeat = false;
  EndOfSeries_StimRun(repeat, true);
  EXPECT_FALSE(IsAcquiring_GapFree());
}

// Ten minutes of virtual time: 600 sweeps of one second back to back, not a
// sample lost or shifted, every sweep stamped from the run's first sample. A
// block is larger than the Brio-2's FIFO, so its pump thread carries the run.
TEST_F(GapFreeRun, TenMinutesLoseNoSample) {
  OpenBoard(Brio2_Brio);
  const double interval = 1e-3;
  StimulationRecord* pool = Sequence({{0.3, 0.0}, {0.4, 0.2}, {0.3, -0.1}}, interval);
  pool->GapFree = true;
  pool->NumberSweeps = 600;
  pool->SweepInterval = 0.0;
  ChannelOf(pool, 1)->IsFixed = false;
  StimSegmentRecord* step = Segment_Stim(ChannelOf(pool, 1), 2);
  step->VoltageIncMode = Increase_Stim;
  step->DeltaVIncrement = 0.001;
  StartDacJournal_SimWorld();
  ASSERT_TRUE(RunSeries(pool)) << ErrorText_BrioBase << LastAlert();
  ASSERT_EQ(AqOutputBlock_GapFree, 600);
  const int32_t points = AqDescr_StimRun.MainPoints;
  ASSERT_EQ(points, 1000);
  for (int32_t e = 0; e < 600; ++e) ASSERT_EQ(AqBlockSequence_GapFree[e].Start, e * points) << e;
  EXPECT_GE(TotalAdcSamplesWritten_GapFree(), 600 * points);
  ASSERT_NO_FATAL_FAILURE(ExpectFileHoldsJournal(1, interval));
  ExpectSweepStamps(1, interval);
  std::string listing;
  const std::vector<double> stored = Stored(listing);
  const auto runs = JournalRuns(0, interval);
  ASSERT_EQ(stored.size(), size_t(600 * points)) << listing;
  int64_t wrong = 0;
  // The stored scaling is a REAL: a tenth of a unit tells a sample from its neighbours.
  for (size_t k = 0; k < stored.size(); ++k) wrong += std::abs(stored[k] - runs[0][k] / UnitsPerVolt) > 0.1 / UnitsPerVolt;
  EXPECT_EQ(wrong, 0);
}

// A gap-free series records for as long as it has sweeps. While it runs, the
// tree files on disk name every sweep complete for more than a few seconds,
// whatever "Write Trees" says but "After Update File", so that a crash loses
// no more; "After Series" extends them every couple of seconds, not with each
// sweep of 40 ms.
TEST_F(GapFreeRun, TheTreeFilesOnDiskFollowTheRecordingWithinSeconds) {
  struct Case {
    uint8_t flush;       // "Write Trees"
    bool followed;       // the tree files are there and follow the run
    int32_t mostWrites;  // times they may grow in the 12 s; -1: not bounded
  };
  const Case cases[] = {{1, true, 6}, {2, true, -1}, {0, false, -1}};
  OpenBoard(Brio3_Brio);
  for (const Case& c : cases) {
    SCOPED_TRACE("FileFlush " + std::to_string(c.flush));
    ASSERT_NO_FATAL_FAILURE(ReopenSet());
    Settings_Setup.FileFlush = c.flush;
    // 300 sweeps of 40 ms back to back at 10 kHz: 12 s.
    StimulationRecord* pool = Sequence({{0.01, 0.0}, {0.02, 0.5}, {0.01, 0.0}}, 1e-4);
    pool->GapFree = true;
    pool->NumberSweeps = 300;
    pool->SweepInterval = 0.0;
    const Followed f = FollowOnDisk(pool, 3.0);
    EXPECT_EQ(AqOutputBlock_GapFree, 300);  // one run of the whole series
    EXPECT_TRUE(f.whole);
    EXPECT_EQ(f.everOnDisk, c.followed);
    if (c.followed) {
      EXPECT_EQ(f.missed, 0);
      EXPECT_EQ(f.miscounted, 0) << "the series record named other than the sweeps on disk";
      EXPECT_EQ(f.unopenable, 0) << "the new set had no tree files after its first sweep";
      EXPECT_EQ(f.atEnd, 300);
      EXPECT_EQ(f.namedAtEnd, 300);  // the series record written early is brought up to date
    } else {
      EXPECT_EQ(f.atEnd, -1);
    }
    if (c.mostWrites >= 0) {
      EXPECT_LE(f.grew, c.mostWrites);
    }
  }
}

// A Tavi 4+4 has no pump to carry a run beyond its FIFO: the run starts with
// what the FIFO holds and the rest streams pass by pass. A recording of more
// than twice the FIFO keeps every sweep, each the stimulus the loop-back
// brought back.
TEST_F(GapFreeRun, ATavi44RecordsBeyondItsFifo) {
  ASSERT_NO_FATAL_FAILURE(OpenKind(Tavi44_Brio));
  const double interval = 1e-4;
  const int32_t sweeps = 36;
  StimulationRecord* pool = GapFreeSequence(sweeps, 0, 0.0, interval, {{0, 0}}, 0.38);
  StartDacJournal_SimWorld();
  ASSERT_TRUE(RunSeries(pool)) << ErrorText_BrioBase << LastAlert();
  const int32_t main = AqDescr_StimRun.MainPoints;
  ASSERT_EQ(main, 4000);
  ASSERT_GT(TotalDacSamplesWritten_GapFree(), 2 * int64_t(FIFOLength_BrioBase));
  EXPECT_GE(TotalAdcSamplesWritten_GapFree(), int64_t(sweeps) * main);
  ASSERT_NO_FATAL_FAILURE(ExpectFileHoldsJournal(1, interval));
  ExpectSweepStamps(1, interval);

  std::string listing;
  const std::vector<double> stored = Stored(listing);
  ASSERT_EQ(stored.size(), size_t(sweeps * main)) << listing;
  for (int32_t s = 0; s < sweeps; ++s) {
    // 10 ms at holding, the step of 0.5 V rising 0.1 V a sweep, 10 ms at holding.
    const double step = 0.5 + 0.1 * s;
    for (int32_t i = 0; i < main; ++i) {
      const double volts = (i >= 100 && i < main - 100) ? step : 0.0;
      ASSERT_NEAR(stored[size_t(s * main + i)], volts, Tolerance(volts)) << "sweep " << s + 1 << " point " << i;
    }
  }
}

// The wait for a sweep's planned time keeps the data moving: with only 0.1 s
// queued in the FIFO, a second of waiting would otherwise run it dry.
TEST_F(GapFreeRun, WaitingForASweepKeepsTheTransfersRunning) {
  OpenBoard(Brio3_Brio);
  State_StimBase.MaxStimPoints = 1000;
  const double interval = 1e-4;
  StimulationRecord* pool = GapFreeSequence(3, 0, 0.0, interval);
  pool->SweepInterval = 1.0;
  StartDacJournal_SimWorld();
  ASSERT_TRUE(RunSeries(pool)) << ErrorText_BrioBase << LastAlert();
  ASSERT_EQ(ChannelBlockSize_GapFree, 1000);
  for (int32_t s = 0; s < 3; ++s) EXPECT_EQ(AqBlockSequence_GapFree[s].Start, s * 10000);
  ASSERT_NO_FATAL_FAILURE(ExpectFileHoldsJournal(1, interval));
  ExpectSweepStamps(1, interval);
}

// Leak pulses whose delay is under one sample interval are written without
// a wait, on either side of the main pulse: the engine runs them, and the
// pulses after them must find their own data.
class GapFreeShortLeakDelay : public GapFreeRun, public ::testing::WithParamInterface<double> {};

TEST_P(GapFreeShortLeakDelay, LeaksAreWrittenWithoutWait) {
  const double interval = 1e-4;
  const double delay = GetParam() * interval;
  OpenBoard(Brio3_Brio);
  StimulationRecord* pool = GapFreeSequence(2, 1, delay, interval);
  StartDacJournal_SimWorld();
  ASSERT_TRUE(RunSeries(pool)) << ErrorText_BrioBase << LastAlert();
  ASSERT_EQ(AqOutputBlock_GapFree, 4);
  const bool before = delay < 0.0;
  for (int32_t s = 0; s < 2; ++s) {
    const AqBlock& first = AqBlockSequence_GapFree[2 * s];
    EXPECT_EQ(first.Samples, before ? AqDescr_StimRun.LeakPoints : AqDescr_StimRun.MainPoints);
    EXPECT_EQ(first.Wait, 0);  // the leak delay rounds down to no sample
  }
  ASSERT_NO_FATAL_FAILURE(ExpectFileHoldsJournal(1, interval));
  std::string listing;
  const std::vector<double> stored = Stored(listing);
  const auto runs = JournalRuns(0, interval);
  const int32_t main = AqDescr_StimRun.MainPoints;
  ASSERT_EQ(stored.size(), size_t(2 * main)) << listing;
  for (int32_t s = 0; s < 2; ++s) {
    const int32_t start = AqBlockSequence_GapFree[2 * s + (before ? 1 : 0)].Start;
    for (int32_t i = 0; i < main; ++i)
      ASSERT_DOUBLE_EQ(stored[size_t(s * main + i)], runs[0][size_t(start + i)] / UnitsPerVolt) << s << " " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Delays, GapFreeShortLeakDelay, ::testing::Values(0.4, -0.4, 0.0),
                         [](const ::testing::TestParamInfo<double>& info) {
                           return std::string(info.param > 0 ? "After" : info.param < 0 ? "Before" : "Zero");
                         });

// The transfer buffers carry whole blocks: a lower stimulus limit after the
// first run (which fixed the block size) does not make later ones smaller.
TEST_F(GapFreeRun, TransferBuffersHoldABlockAfterTheLimitWasLowered) {
  OpenBoard(Brio3_Brio);
  const double interval = 1e-4;
  State_StimBase.MaxStimPoints = 5000;
  StimulationRecord* first = GapFreeSequence(2, 0, 0.0, interval);
  ASSERT_TRUE(RunSeries(first)) << LastAlert();
  State_StimBase.MaxStimPoints = 400;
  passTime = 0.1;  // a thousand samples per pass
  StimulationRecord* second = GapFreeSequence(2, 0, 0.0, interval, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, 0.01);
  StartDacJournal_SimWorld();
  ASSERT_TRUE(RunSeries(second)) << LastAlert();
  EXPECT_EQ(ChannelBlockSize_GapFree, 5000);
  ASSERT_NO_FATAL_FAILURE(ExpectFileHoldsJournal(4, interval));
}

// Without the interface the samples come at the pace of the clock, not ahead of it.
TEST_F(GapFreeRun, WithoutTheInterfaceSamplesComeAtThePaceOfTheClock) {
  ClosedInterface();
  const double interval = 1e-4;
  StimulationRecord* pool = GapFreeSequence(2, 0, 0.0, interval);
  char label[32] = "";
  ASSERT_TRUE(SetupSweep_StimRun(label, pool, true, 1, false, false, false)) << LastAlert();
  double start = 0.0;
  ASSERT_TRUE(StartSweep_StimRun(true, start, 0.0)) << LastAlert();
  EXPECT_EQ(start, AqStartTime_GapFree);
  for (int32_t pass = 1; pass <= 5; ++pass) {
    Advance_SysClock(0.01);
    PeriodicTask_GapFree();
    const int32_t due = int32_t((GetTime_RealTime() - AqStartTime_GapFree) / interval);
    EXPECT_EQ(AquiredSeriesSamples_GapFree, due) << pass;
  }
  bool repeat = false;
  EndOfSeries_StimRun(repeat, true);
}

// Without the interface the AD data of the DA channels are the DA data: what
// is stored is the stimulus, sample for sample.
TEST_F(GapFreeRun, WithoutTheInterfaceTheStimulusComesBack) {
  ClosedInterface();
  StimulationRecord* pool = GapFreeSequence(2, 0, 0.0, 1e-4);
  ASSERT_TRUE(RunSeries(pool)) << LastAlert();
  std::string listing;
  const std::vector<double> stored = Stored(listing);
  ASSERT_EQ(stored.size(), 2u * 400u) << listing;
  for (int32_t s = 0; s < 2; ++s) {
    for (int32_t i = 0; i < 400; ++i) {
      const double volts = (i >= 100 && i < 300) ? 0.5 + 0.1 * s : 0.0;
      ASSERT_NEAR(stored[size_t(s * 400 + i)], volts, 0.5 / UnitsPerVolt) << s << " " << i;
    }
  }
}

// A run that waits for its trigger has no start time until the first
// samples arrive; then it is counted back from the pass that sees them.
TEST_F(GapFreeRun, ATriggeredRunStartsWithItsFirstSamples) {
  OpenBoard(Brio3_Brio);
  const double interval = 1e-4;
  StimulationRecord* pool = GapFreeSequence(2, 0, 0.0, interval);
  pool->TriggerMode = 1;
  char label[32] = "";
  ASSERT_TRUE(SetupSweep_StimRun(label, pool, true, 1, false, false, false)) << LastAlert();
  double start = -1.0;
  ASSERT_TRUE(StartSweep_StimRun(true, start, 0.0)) << ErrorText_BrioBase;
  EXPECT_TRUE(TriggerPending_GapFree);
  EXPECT_EQ(start, 0.0);
  for (int32_t pass = 0; pass < 3; ++pass) {
    Pass();
    PeriodicTask_GapFree();
    EXPECT_EQ(AqStartTime_GapFree, 0.0);
    EXPECT_EQ(AquiredSeriesSamples_GapFree, 0);
  }
  const double fired = GetTime_RealTime();
  Trigger_SimBrio(device);
  Pass();
  PeriodicTask_GapFree();
  EXPECT_FALSE(TriggerPending_GapFree);
  ASSERT_GT(AquiredSeriesSamples_GapFree, 0);
  EXPECT_EQ(AqStartTime_GapFree, GetTime_RealTime() - interval * AquiredSeriesSamples_GapFree);
  EXPECT_NEAR(AqStartTime_GapFree, fired, 0.002);
  // The engine stamps the sweep with it.
  double clock = 0.0;
  double now = 0.0;
  bool running = false;
  StillAcquiring_StimRun(clock, now, running);
  EXPECT_EQ(AqDescr_StimRun.Sweep->Time, AqStartTime_GapFree);
  bool repeat = false;
  EndOfSeries_StimRun(repeat, true);
}

// A sequence without outputs records its inputs: one holding channel stands
// in for the file, nothing is fed to the FIFO.
TEST_F(GapFreeRun, ASequenceWithoutOutputsOnlyRecords) {
  OpenBoard(Brio3_Brio);
  SetDac_Brio(0, 1600);  // the input is looped back from an output held at 0.5 V
  StimulationRecord* pool = GapFreeSequence(3, 0, 0.0, 1e-4, {{-1, 0}});
  StartDacJournal_SimWorld();
  ASSERT_TRUE(RunSeries(pool)) << ErrorText_BrioBase << LastAlert();
  EXPECT_FALSE(ActiveDacEnabled_GapFree);
  EXPECT_EQ(ActiveDacChannels_GapFree, 1);
  EXPECT_EQ(AqOutputBlock_GapFree, 3);
  EXPECT_TRUE(DacJournal_SimWorld(device, 0).empty());
  std::string listing;
  const std::vector<double> stored = Stored(listing);
  ASSERT_EQ(stored.size(), 3u * 400u) << listing;
  for (size_t k = 0; k < stored.size(); ++k) ASSERT_NEAR(stored[k], 0.5, 0.1 / UnitsPerVolt) << k;
}

int16_t RefuseTempWrites(int16_t operation, const char* path) {
  return operation == WriteOp_SysFiles && std::strstr(path, "TempTemplate.") != nullptr ? DiskFull_SysFiles : 0;
}

// A transfer pass that cannot write the AD data breaks the series with the
// file error; the alert is not repeated by later passes.
TEST_F(GapFreeRun, AFailedTransferBreaksTheSeries) {
  OpenBoard(Brio3_Brio);
  StimulationRecord* pool = GapFreeSequence(2, 0, 0.0, 1e-4);
  char label[32] = "";
  ASSERT_TRUE(SetupSweep_StimRun(label, pool, true, 1, false, false, false)) << LastAlert();
  double start = 0.0;
  ASSERT_TRUE(StartSweep_StimRun(true, start, 0.0)) << ErrorText_BrioBase;
  State_StimBase.ControlStatus = StatusNone_StimBase;
  SetFaultProvider_SysFiles(RefuseTempWrites);
  const size_t asked = Asked_UiResponder().size();
  for (int32_t pass = 0; pass < 3; ++pass) {
    Advance_SysClock(0.01);
    PeriodicTask_GapFree();
  }
  EXPECT_EQ(State_StimBase.ControlStatus, StatusBreak_StimBase);
  ASSERT_EQ(Asked_UiResponder().size(), asked + 1);
  EXPECT_EQ(LastAlert().rfind("GapFree - Error writing Adc data", 0), 0u) << LastAlert();
  int32_t count = 0;
  bool running = false;
  bool timeout = false;
  EXPECT_FALSE(AvailableSamples_GapFree(count, running, timeout));
  EXPECT_EQ(Asked_UiResponder().size(), asked + 1);
  bool repeat = false;
  EndOfSeries_StimRun(repeat, true);
  EXPECT_FALSE(IsAcquiring_GapFree());
  EXPECT_EQ(AfterStimPoints_StimGen, 8);
}

int16_t FullVolume(int16_t operation, const char*) {
  return operation == FreeSpaceOp_SysFiles ? DiskFull_SysFiles : 0;
}

// Whether the folder held a template each time an alert was asked.
std::string TemplateFolder;
std::vector<bool> TemplateAtAlert;
ModalAnswer NoteTemplate(ModalQuestion&) {
  bool there = false;
  for (const auto& entry : std::filesystem::directory_iterator(TemplateFolder))
    there = there || entry.path().filename().string().rfind("TempTemplate.", 0) == 0;
  TemplateAtAlert.push_back(there);
  return ModalAnswer{};
}

// The AD channels without a DA stimulus are written only while the run goes
// on: the build makes sure the disk has room for them. A run refused for a
// full disk, by that check or by a write of the stimulus, has removed its
// template (which would keep the room it took) before the alert is shown,
// and the alert names the folder whose disk is full.
TEST_F(GapFreeRun, TheBuildChecksTheDiskHoldsTheRecording) {
  struct Case {
    const char* name;
    FaultProvider_SysFiles disk;
    const char* reason;
  };
  const Case cases[] = {
      {"no room for the recording", FullVolume, "GapFree - Not enough disk space for the temporary file: disk full"},
      {"a write of the stimulus", RefuseTempWrites, "GapFree - Error writing Dac data: disk full"},
  };
  const std::string temp = folder.Root();
  Assign_Strings(Settings_Setup.TempPath, ConstStringRef(temp.c_str(), int32_t(temp.size())));
  TemplateFolder = temp;
  Install_UiResponder(ModalResponder{NoteTemplate});
  AtExit drawn([] { Install_UiResponder(ModalResponder{nullptr}); });
  OpenBoard(Brio3_Brio);
  StimulationRecord* pool = GapFreeSequence(2, 0, 0.0, 1e-4, {{0, 0}, {-1, 1}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemplateAtAlert.clear();
    SetFaultProvider_SysFiles(c.disk);
    EXPECT_FALSE(RunSeries(pool));
    SetFaultProvider_SysFiles(nullptr);
    EXPECT_EQ(LastAlert(), std::string(c.reason) + "\rin the folder \"" + temp + "\"");
    EXPECT_EQ(TemplateAtAlert, std::vector<bool>{false});
    EXPECT_FALSE(IsAcquiring_GapFree());
    EXPECT_EQ(AfterStimPoints_StimGen, 8);
    EXPECT_FALSE(TempFileHandle_GapFree.open);
    EXPECT_EQ(folder.Listing().find("TempTemplate."), std::string::npos) << folder.Listing();
  }
  // With room the same series runs.
  EXPECT_TRUE(RunSeries(pool)) << LastAlert();
}

// The template is named after the program that records into it: a start
// removes one that a program ended by a crash left in the temporary folder,
// and keeps the one in use.
TEST_F(GapFreeRun, AStartRemovesTheTemplateACrashLeftBehind) {
  const std::string temp = folder.Root();
  Assign_Strings(Settings_Setup.TempPath, ConstStringRef(temp.c_str(), int32_t(temp.size())));
  OpenBoard(Brio3_Brio);
  ASSERT_TRUE(RunSeries(GapFreeSequence(2, 0, 0.0, 1e-4))) << LastAlert();
  const std::filesystem::path own = TempFileName_GapFree;
  ASSERT_TRUE(std::filesystem::equivalent(own.parent_path(), temp)) << own;
  ASSERT_TRUE(std::filesystem::exists(own));
  // "TempTemplate.<host>.<pid>.<start>.tmp": the same name with the pid of a
  // process that has ended.
  const std::string name = own.filename().string();
  const std::string pid = "." + std::to_string(::getpid()) + ".";
  const size_t at = name.find(pid);
  ASSERT_EQ(name.rfind("TempTemplate.", 0), 0u) << name;
  ASSERT_NE(at, std::string::npos) << name;
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ASSERT_GT(ended, 0);
  ::waitpid(ended, nullptr, 0);
  const std::filesystem::path left =
      own.parent_path() / (name.substr(0, at) + "." + std::to_string(ended) + "." + name.substr(at + pid.size()));
  std::ofstream(left) << "samples";
  const std::filesystem::path other = own.parent_path() / "TempTemplate.tmp";
  std::ofstream(other) << "not named after a program";

  RemoveStaleTempFiles_GapFree();
  EXPECT_FALSE(std::filesystem::exists(left));
  EXPECT_TRUE(std::filesystem::exists(own));
  EXPECT_TRUE(std::filesystem::exists(other));
  // The one in use goes at the quit.
  Shutdown_GapFree();
  EXPECT_FALSE(std::filesystem::exists(own));
}

TEST_F(GapFreeRun, SweepIntervalShorterThanTheSweepFailsTheBuild) {
  OpenBoard(Brio3_Brio);
  StimulationRecord* pool = GapFreeSequence(2, 0, 0.0, 1e-4);
  pool->SweepInterval = 0.03;  // the sweep lasts 0.04 s
  EXPECT_FALSE(RunSeries(pool));
  EXPECT_TRUE(NotebookHas("GapFree: Sweep Interval must be at least sweep duration (or zero)."));
  EXPECT_FALSE(IsAcquiring_GapFree());
  EXPECT_EQ(AfterStimPoints_StimGen, 8);
}

// A running average counts as repeats only where the series takes it: an
// interactive one.
TEST_F(GapFreeRun, OnlyMultiPulseSequencesRunGapFree) {
  struct Case {
    bool flag;
    int32_t sweeps;
    int32_t leaks;
    int32_t average;
    bool interactive;
    bool demo;
    bool gapFree;
  };
  const Case cases[] = {
      {true, 1, 0, 1, true, false, false}, {true, 2, 0, 1, false, false, true}, {true, 1, 1, 1, false, false, true},
      {true, 1, 0, 2, true, false, true},  {true, 1, 0, 2, false, false, false}, {true, 2, 0, 1, false, true, false},
      {false, 2, 0, 1, false, false, false},
  };
  StimulationRecord* pool = GapFreeSequence(1, 0, 0.0, 1e-4);
  for (const Case& c : cases) {
    pool->GapFree = c.flag;
    pool->NumberSweeps = c.sweeps;
    pool->NumberLeaks = c.leaks;
    AqDescr_StimRun.PoolStim = pool;
    AqDescr_StimRun.RunningAverage = c.average;
    AqDescr_StimRun.Interactive = c.interactive;
    AqDescr_StimRun.Demo = c.demo;
    EXPECT_EQ(IsGapFree_GapFree(), c.gapFree) << c.sweeps << c.leaks << c.average << c.interactive << c.demo;
    // A sequence that does not run gap-free passes every hook untouched.
    if (!c.gapFree) {
      EXPECT_TRUE(BuildStimulus_GapFree());
      EXPECT_FALSE(IsAcquiring_GapFree());
      double start = 0.0;
      EXPECT_FALSE(StartStimulus_GapFree(start));
    }
  }
  AqDescr_StimRun.PoolStim = nullptr;
}

TEST_F(GapFreeRun, SequenceCheckRefusesWhatTheRunCannotDo) {
  struct Case {
    uint8_t kind;
    uint8_t htTemplate;
    int16_t probes;
    uint8_t trigger;
    uint8_t leakMode;
    const char* build;
    const char* refusal;  // nullptr: accepted
  };
  const Case cases[] = {
      {KindPatchClamp_StimBase, 1, 2, 0, 0, "", "No active probe selector allowed during gap-free acquisition."},
      {KindPatchClamp_StimBase, 1, 1, 0, 0, "", nullptr},
      {KindPotentiostat_StimBase, 1, 1, 0, 0, "", "No auto-ranging allowed during gap-free acquisition."},
      {KindPatchClamp_StimBase, 0, 1, 2, 0, "", "Illegal trigger mode for gap-free acquisition."},
      {KindPatchClamp_StimBase, 0, 1, 1, 0, "", nullptr},
      {KindPatchClamp_StimBase, 0, 1, 0, 1, "", "Hardware leak not allowed for gap-free acquisition."},
      {KindPatchClamp_StimBase, 0, 1, 0, 0, "VC-SWITCH=2", "Mode switching not allowed for gap-free acquisition."},
      {KindPatchClamp_StimBase, 0, 1, 0, 0, "name=x slave", "Loading external traces not allowed for gap-free acquisition."},
  };
  StimulationRecord* pool = GapFreeSequence(2, 0, 0.0, 1e-4, {{0, 0}, {8, -1}});
  StimChannelRecord* channel = ChannelOf(pool, 1);
  ChannelOf(pool, 2)->DacMode = ModeDigitalPort_Stim;  // the word output a mode switch goes through
  Restore kind(ProgramKind_StimBase);
  for (const Case& c : cases) {
    ProgramKind_StimBase = c.kind;
    pool->HtTemplate = c.htTemplate;
    Settings_Setup.Probes = c.probes;
    pool->TriggerMode = c.trigger;
    pool->LeakCompMode = c.leakMode;
    std::snprintf(channel->BuildInstruction, sizeof channel->BuildInstruction, "%s", c.build);
    char message[128] = "untouched";
    EXPECT_EQ(CheckStimulus_GapFree(pool, message), c.refusal == nullptr) << c.build;
    EXPECT_STREQ(message, c.refusal == nullptr ? "untouched" : c.refusal);
    // A sequence that does not run gap-free is never refused.
    pool->GapFree = false;
    EXPECT_TRUE(CheckStimulus_GapFree(pool, message));
    pool->GapFree = true;
  }
}

// "GapFreeWrite.On" switches the debug log on at the first build; its level
// is the number on its first line, 3 when there is none.
struct DebugCase {
  const char* name;
  const char* marker;
  int32_t level;
  bool notes;   // the procedures' entry notes
  bool pulses;  // the pulse and transfer lines
};
class GapFreeDebugLog : public GapFreeRun, public ::testing::WithParamInterface<DebugCase> {};

TEST_P(GapFreeDebugLog, TheMarkerFileSetsTheLevel) {
  const DebugCase& c = GetParam();
  std::ofstream(folder / "GapFreeWrite.On") << c.marker;
  OpenBoard(Brio3_Brio);
  StimulationRecord* pool = GapFreeSequence(2, 0, 0.0, 1e-4);
  ASSERT_TRUE(RunSeries(pool)) << LastAlert();
  EXPECT_EQ(DebugWrite_GapFree, c.level);
  int32_t entries = 0;
  for (const std::string& line : NotebookLines()) entries += line.rfind("   BuildStimulus: sweep =", 0) == 0;
  EXPECT_EQ(entries, 2);
  EXPECT_TRUE(NotebookHas("   BuildStimulus: Dac-total =     909, file length =  200000, block size =  100000"));
  EXPECT_TRUE(NotebookHas("   BuildStimulus: sweep =  2, start =     400, samples =     400, wait =     109"));
  EXPECT_EQ(NotebookHas("GapFree.BuildStimulus      - FALSE"), c.notes);
  EXPECT_EQ(NotebookHas("GapFree.ReadSamples        -  TRUE"), c.notes);
  EXPECT_EQ(NotebookHas("   Next_Stimulus: prev. aqblock = 0, next aqblock = 1, before =     400, MainPulse"), c.pulses);
  EXPECT_EQ(NotebookHas("   All samples acquired:      809,      909,"), c.pulses);
  // Level 1, and 3 and above, list the reads of the pulses' data.
  EXPECT_EQ(NotebookHas("   LoadAdcBlock-1:  channel =  0, offset =       0, bytes =     800"), c.level != 2);
}

const DebugCase debugCases[] = {
    {"One", "1\n", 1, false, false}, {"Two", "2\n", 2, true, false}, {"NoNumber", "none\n", 3, true, true}};
INSTANTIATE_TEST_SUITE_P(Levels, GapFreeDebugLog, ::testing::ValuesIn(debugCases),
                         [](const ::testing::TestParamInfo<DebugCase>& info) { return std::string(info.param.name); });

}  // namespace
