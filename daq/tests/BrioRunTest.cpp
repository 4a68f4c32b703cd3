// Runs through the loop-back of the simulated boards: DA templates that come
// back sample for sample and on time, gap-free recording over a minute of
// virtual time with and without the FIFO pump, and the failures a run can
// meet (a board that does not start, a run beyond the FIFO, an overflow, a
// read beyond the data).

#include <algorithm>
#include <vector>

#include "daq/ADTimerTask.h"
#include "daq/BrioInternal.h"
#include "daq/tests/BrioFixture.h"
#include "platform/sim/SimBrio.h"

namespace {

using BrioRun = BrioFixture;

// A stimulus value that differs per channel and sample and never repeats within a block.
int16_t Stimulus(int32_t channel, int64_t sample) { return int16_t(((sample * 37 + channel * 5003) % 30000) - 15000); }

struct Channels {
  explicit Channels(int32_t n, int32_t points) : data(size_t(n), std::vector<int16_t>(size_t(points))) {
    for (auto& d : data) pointers.push_back(d.data());
  }
  std::span<int16_t* const> Buffers() { return pointers; }
  std::vector<std::vector<int16_t>> data;
  std::vector<int16_t*> pointers;
};

// Samples that differ from what the stimulus put out.
int64_t Mismatches(Channels& in, int32_t n, int32_t count, int64_t first) {
  int64_t wrong = 0;
  for (int32_t k = 0; k < n; ++k) {
    for (int32_t i = 0; i < count; ++i) wrong += in.data[size_t(k)][size_t(i)] != Stimulus(k, first + i);
  }
  return wrong;
}

TEST_F(BrioRun, TemplateComesBackThroughTheLoopBackOnEveryFrameworkKind) {
  struct Case {
    SimBoardKind kind;
    int32_t channels;
    int32_t points;
    double interval;
  };
  const Case cases[] = {
      {SimBoardKind::Brio2, 2, 5000, 1e-4},
      {SimBoardKind::Brio3, 4, 20000, 2e-5},
      {SimBoardKind::Racks, 2, 5000, 1e-4},
      // A tiny complete stimulus: the Brio-3 plays it out with two extra samples.
      {SimBoardKind::Brio3, 1, 2, 1e-4},
  };
  for (const Case& c : cases) {
    Open(c.kind);
    Channels out(c.channels, c.points);
    Channels in(c.channels, c.points);
    for (int32_t k = 0; k < c.channels; ++k) {
      for (int32_t i = 0; i < c.points; ++i) out.data[size_t(k)][size_t(i)] = Stimulus(k, i);
    }
    const uint16_t list[4] = {0, 1, 2, 3};
    double interval = c.interval;
    const double t0 = Now_SysClock();
    ASSERT_TRUE(PolyStimAndSample_Brio(
        c.channels, c.channels, c.points, c.points, ModeDacOn_Brio, std::span<const uint16_t>(list, c.channels),
        std::span<const uint16_t>(list, c.channels), interval, out.Buffers(), in.Buffers()))
        << Error();
    EXPECT_NEAR(interval, c.interval, 1e-12);
    EXPECT_EQ(Mismatches(in, c.channels, c.points, 0), 0) << int(c.kind);
    // It took the run's time, and not much more.
    const double took = Now_SysClock() - t0;
    EXPECT_GE(took, (c.points - 1) * c.interval);
    EXPECT_LE(took, c.points * c.interval + 0.02);
    EXPECT_EQ(Status_Brio(), Idle_Brio);
    Shutdown_Brio();
  }
}

TEST_F(BrioRun, CompressedRunDeliversOneSampleOfEachGroup) {
  // A Brio-2 at 0.2 s runs 50000 ticks of 1 us with compression 4.
  Open(SimBoardKind::Brio2);
  Channels out(1, 5);
  Channels in(1, 5);
  for (int32_t i = 0; i < 5; ++i) out.data[0][size_t(i)] = Stimulus(0, i);
  const uint16_t list[1] = {0};
  double interval = 0.2;
  const double t0 = Now_SysClock();
  ASSERT_TRUE(PolyStimAndSample_Brio(1, 1, 5, 5, ModeDacOn_Brio, list, list, interval, out.Buffers(), in.Buffers()))
      << Error();
  EXPECT_EQ(Compression_Brio, 4);
  EXPECT_EQ(Mismatches(in, 1, 5, 0), 0);
  EXPECT_GE(Now_SysClock() - t0, 0.95);
}

struct GapFree {
  const char* name;
  SimBoardKind kind;
  int32_t channels;
  double interval;
  int32_t block;  // samples per channel of the first block
  bool pump;
};

class BrioGapFree : public BrioFixture, public ::testing::WithParamInterface<GapFree> {};

// A minute of gap-free recording: the main loop polls every 10 ms of virtual
// time, reads what is there and appends as much stimulus as it read.
TEST_P(BrioGapFree, AMinuteOfVirtualTimeLosesNoSample) {
  const GapFree& c = GetParam();
  Open(c.kind);
  Drive();
  Channels block(c.channels, c.block);
  for (int32_t k = 0; k < c.channels; ++k) {
    for (int32_t i = 0; i < c.block; ++i) block.data[size_t(k)][size_t(i)] = Stimulus(k, i);
  }
  const uint16_t list[4] = {0, 1, 2, 3};
  const std::span<const uint16_t> channels(list, c.channels);
  double interval = c.interval;
  bool immediate = false;
  ASSERT_TRUE(StartStimAndSample_Brio(c.channels, c.channels, c.block, c.block, ModeDacOn_Brio, channels, channels,
                                      interval, block.Buffers(), block.Buffers(), immediate, false, true))
      << Error();
  EXPECT_EQ(IsRunning_ADTimerTask(), c.pump);
  EXPECT_NEAR(interval, c.interval, 1e-12);
  const int32_t chunk = std::max<int32_t>(int32_t(0.05 / c.interval), 16);
  Channels in(c.channels, chunk);
  Channels more(c.channels, chunk);
  int64_t read = 0;
  int64_t appended = c.block;
  int64_t wrong = 0;
  const double t0 = Now_SysClock();
  while (Now_SysClock() - t0 < 60.0) {
    Advance_SysClock(0.01);
    int32_t available = 0;
    bool running = false;
    bool timeout = false;
    ASSERT_TRUE(AvailableStimAndSample_Brio(available, running, timeout)) << Error();
    ASSERT_TRUE(running) << Error() << " at " << Now_SysClock() - t0;
    ASSERT_FALSE(timeout);
    while (available > 0) {
      const int32_t n = std::min(available, chunk);
      ASSERT_TRUE(ReadStimAndSample_Brio(c.channels, n, false, in.Buffers())) << Error();
      wrong += Mismatches(in, c.channels, n, read);
      read += n;
      available -= n;
      for (int32_t k = 0; k < c.channels; ++k) {
        for (int32_t i = 0; i < n; ++i) more.data[size_t(k)][size_t(i)] = Stimulus(k, appended + i);
      }
      ASSERT_TRUE(AppendToFIFO_Brio(c.channels, n, false, more.Buffers())) << Error();
      appended += n;
    }
  }
  EXPECT_EQ(wrong, 0);
  // Everything converted was delivered, up to the last poll's backlog.
  EXPECT_GE(read, int64_t(60.0 / c.interval) - int64_t(0.1 / c.interval));
  EXPECT_EQ(Status_Brio(), Acquiring_Brio);
  Halt_Brio();
  EXPECT_FALSE(IsRunning_ADTimerTask());
}

const GapFree gapFree[] = {
    {"Brio2Pump", SimBoardKind::Brio2, 2, 1e-4, 10000, true},
    // Just beyond the FIFO: the pump soon writes all the cache holds, which
    // in a gap-free run is not the stimulus's last block.
    {"Brio2PumpShortBlock", SimBoardKind::Brio2, 2, 1e-4, 8200, true},
    {"Brio3Normal", SimBoardKind::Brio3, 2, 1e-4, 20000, false},
    // Four channels at the Brio-3's shortest slot of 5 us: 50 kHz each.
    {"Brio3Pump", SimBoardKind::Brio3, 4, 2e-5, 70000, true},
    {"RacksNormal", SimBoardKind::Racks, 2, 1e-4, 20000, false},
};
INSTANTIATE_TEST_SUITE_P(Kinds, BrioGapFree, ::testing::ValuesIn(gapFree),
                         [](const ::testing::TestParamInfo<GapFree>& info) { return info.param.name; });

TEST_F(BrioRun, PumpPeriodKeepsEightPassesPerFifoFillAtMostEveryFiftyMilliseconds) {
  struct Case {
    SimBoardKind kind;
    int32_t channels;
    double interval;
    int32_t points;
    double period;
  };
  const Case cases[] = {
      // A Brio-2 run of 40000 samples at 10 us per slot.
      {SimBoardKind::Brio2, 1, 1e-5, 40000, 16384 * 1e-5 / 8},
      {SimBoardKind::Brio3, 1, 1e-3, 300000, 0.05},
  };
  for (const Case& c : cases) {
    Open(c.kind);
    Channels in(c.channels, c.points);
    const uint16_t list[1] = {0};
    double interval = c.interval;
    bool immediate = false;
    ASSERT_TRUE(StartStimAndSample_Brio(0, 1, 0, c.points, 0, list, list, interval, std::span<int16_t* const>(),
                                        in.Buffers(), immediate, true, false))
        << Error();
    EXPECT_TRUE(IsRunning_ADTimerTask());
    EXPECT_NEAR(Period_ADTimerTask(), c.period, 1e-12);
    // A halt ends the pump at once, although its thread sleeps and nobody moves the time.
    Drive();
    Halt_Brio();
    EXPECT_FALSE(IsRunning_ADTimerTask());
    DetachDriver_SysClock();
    driving_ = false;
    Shutdown_Brio();
  }
}

TEST_F(BrioRun, LongBlockingRunGoesThroughThePumpAndKeepsItsRing) {
  // 40000 samples of two channels on a Brio-2: more than twice its FIFO.
  Open(SimBoardKind::Brio2);
  const int32_t points = 20000;
  Channels out(2, points);
  Channels in(2, points);
  for (int32_t k = 0; k < 2; ++k) {
    for (int32_t i = 0; i < points; ++i) out.data[size_t(k)][size_t(i)] = Stimulus(k, i);
  }
  const uint16_t list[2] = {0, 1};
  double interval = 2e-5;
  ASSERT_TRUE(
      PolyStimAndSample_Brio(2, 2, points, points, ModeDacOn_Brio, list, list, interval, out.Buffers(), in.Buffers()))
      << Error();
  EXPECT_EQ(Mismatches(in, 2, points, 0), 0);
}

TEST_F(BrioRun, WithoutThePumpARunBeyondTheFifoIsRefused) {
  Marker("BrioAllowTimerTask.Off", "");
  Open(SimBoardKind::Brio2);
  Channels in(1, 20000);
  const uint16_t list[1] = {0};
  double interval = 1e-5;
  bool immediate = false;
  EXPECT_FALSE(StartStimAndSample_Brio(0, 1, 0, 20000, 0, list, list, interval, std::span<int16_t* const>(),
                                       in.Buffers(), immediate, true, false));
  EXPECT_EQ(Error(), "Brio-2[PCI-0] error: FIFO overflow.");
  EXPECT_NE(Status_Brio(), Acquiring_Brio);
}

// The most a run may start with is what the start takes: with that many
// samples per channel it starts, with one more it is refused as beyond the
// FIFO. A board whose pump carries long runs takes any number.
TEST_F(BrioRun, ARunStartsWithTheMostItsFifoHoldsAndNoMore) {
  const uint16_t list[2] = {0, 1};
  Open(SimBoardKind::Brio3);
  EXPECT_EQ(MaxStartPoints_Brio(2, 2, list, list, 1e-4), INT32_MAX);

  struct Case {
    SimBoardKind kind;
    int32_t channels;
    double interval;  // 0.2 s: every sample is put out and taken 4 times
    int32_t points;   // the FIFO's samples over channels and compression
  };
  const Case cases[] = {
      {SimBoardKind::Racks, 2, 1e-4, 1048576 / 2},
      {SimBoardKind::Racks, 1, 0.2, 1048576 / 4},
      {SimBoardKind::Brio2, 1, 1e-5, 16383},
  };
  Marker("BrioAllowTimerTask.Off", "");
  for (const Case& c : cases) {
    Open(c.kind);
    const int32_t most = MaxStartPoints_Brio(c.channels, c.channels, list, list, c.interval);
    EXPECT_EQ(most, c.points) << int(c.kind);
    for (const int32_t points : {most, most + 1}) {
      Channels out(c.channels, points);
      Channels in(c.channels, points);
      double interval = c.interval;
      bool immediate = false;
      const bool started = StartStimAndSample_Brio(c.channels, c.channels, points, points, ModeDacOn_Brio, list, list,
                                                   interval, out.Buffers(), in.Buffers(), immediate, false, true);
      EXPECT_EQ(started, points == most) << int(c.kind) << " " << points << " " << Error();
      if (!started) {
        EXPECT_NE(Error().find("FIFO overflow."), std::string::npos) << Error();
      }
      Halt_Brio();
    }
  }
}

TEST_F(BrioRun, ABoardThatRefusesToStartFailsTheStart) {
  const int32_t device = Open(SimBoardKind::Brio3);
  Channels in(1, 100);
  const uint16_t list[1] = {0};
  double interval = 1e-4;
  ASSERT_TRUE(PolyStimAndSample_Brio(0, 1, 0, 100, 0, list, list, interval, std::span<int16_t* const>(), in.Buffers()));
  // The board is reset behind the interface's back: it lost the sequence the
  // interface still takes as loaded, and refuses the start.
  Close_SimBrio(device);
  Open_SimBrio(device);
  Initialize_SimBrio(device, 0);
  bool immediate = false;
  EXPECT_FALSE(StartStimAndSample_Brio(0, 1, 0, 100, 0, list, list, interval, std::span<int16_t* const>(), in.Buffers(),
                                       immediate, true, false));
  EXPECT_EQ(Status_Brio(), Ended_Brio);
  EXPECT_NE(Error().find("Brio-3[PCI-0] error: "), std::string::npos);
}

TEST_F(BrioRun, AReadBeyondTheDataFails) {
  struct Case {
    SimBoardKind kind;
    int32_t points;  // beyond the Brio-2's FIFO the pump's ring delivers
    const char* text;
  };
  const Case cases[] = {
      {SimBoardKind::Brio3, 1000, "Brio-3[PCI-0] error: Input FIFO holds fewer samples than asked for."},
      {SimBoardKind::Brio2, 30000, "Brio-2[PCI-0] error: AD-timer task error."},
  };
  for (const Case& c : cases) {
    Open(c.kind);
    // The pump's thread must not move the time on its own.
    Drive();
    Channels in(1, c.points);
    const uint16_t list[1] = {0};
    double interval = 1e-4;
    bool immediate = false;
    ASSERT_TRUE(StartStimAndSample_Brio(0, 1, 0, c.points, 0, list, list, interval, std::span<int16_t* const>(),
                                        in.Buffers(), immediate, true, false));
    Advance_SysClock(0.01);
    int32_t available = 0;
    bool running = false;
    bool timeout = false;
    ASSERT_TRUE(AvailableStimAndSample_Brio(available, running, timeout));
    ASSERT_GT(available, 0);
    ASSERT_LT(available, 1000);
    EXPECT_FALSE(ReadStimAndSample_Brio(1, 1000, false, in.Buffers()));
    EXPECT_EQ(Error(), c.text);
    EXPECT_NE(Result_Brio.load(), 0);
    // The failure ends the run: the polls fail, and the next shows it ended.
    EXPECT_FALSE(AvailableStimAndSample_Brio(available, running, timeout));
    EXPECT_FALSE(AvailableStimAndSample_Brio(available, running, timeout));
    EXPECT_FALSE(running);
    DetachDriver_SysClock();
    driving_ = false;
    Shutdown_Brio();
  }
}

TEST_F(BrioRun, OneSpuriousOverflowIsToleratedARealOneEndsTheRunAndItsData) {
  const int32_t device = Open(SimBoardKind::Brio2);
  Channels in(1, 1000);
  const uint16_t list[1] = {0};
  double interval = 1e-5;
  bool immediate = false;
  ASSERT_TRUE(StartStimAndSample_Brio(0, 1, 0, 1000, 0, list, list, interval, std::span<int16_t* const>(), in.Buffers(),
                                      immediate, true, false));
  SpuriousOverflow_SimBrio(device);
  Advance_SysClock(0.005);
  int32_t available = 0;
  bool running = false;
  bool timeout = false;
  ASSERT_TRUE(AvailableStimAndSample_Brio(available, running, timeout));
  EXPECT_TRUE(running);
  EXPECT_TRUE(ReadStimAndSample_Brio(1, std::min(available, 400), false, in.Buffers()));
  // Nobody reads for a second: 100000 samples into a FIFO of 16383.
  Advance_SysClock(1.0);
  ASSERT_TRUE(AvailableStimAndSample_Brio(available, running, timeout));
  EXPECT_FALSE(running);
  EXPECT_EQ(Status_Brio(), Ended_Brio);
  // What the FIFO holds after the overflow is not handed out as data.
  EXPECT_FALSE(ReadStimAndSample_Brio(1, 400, false, in.Buffers()));
  EXPECT_EQ(Error(), "Brio-2[PCI-0] error: FIFO overflow.");
}

TEST_F(BrioRun, NoDataForFiveSecondsTimesOutUnlessTheRunWaitsForItsTrigger) {
  const int32_t device = Open(SimBoardKind::Brio3);
  Channels in(1, 1000);
  const uint16_t list[1] = {0};
  int32_t available = 0;
  bool running = false;
  bool timeout = false;
  // Waiting for the external trigger: no data for six seconds is no timeout.
  double interval = 1e-4;
  bool immediate = false;
  ASSERT_TRUE(StartStimAndSample_Brio(0, 1, 0, 1000, ModeExtTrigger_Brio, list, list, interval,
                                      std::span<int16_t* const>(), in.Buffers(), immediate, true, false));
  Advance_SysClock(6.0);
  ASSERT_TRUE(AvailableStimAndSample_Brio(available, running, timeout));
  EXPECT_TRUE(running);
  EXPECT_FALSE(timeout);
  EXPECT_LT(available, 1);
  Trigger_SimBrio(device);
  Advance_SysClock(0.01);
  ASSERT_TRUE(AvailableStimAndSample_Brio(available, running, timeout));
  EXPECT_GT(available, 50);
  // Once the data flowed and were read, a board that stops delivering times out after 5 s.
  ASSERT_TRUE(ReadStimAndSample_Brio(1, available, false, in.Buffers()));
  SetDead_SimWorld(device, true);
  Advance_SysClock(4.9);
  ASSERT_TRUE(AvailableStimAndSample_Brio(available, running, timeout));
  EXPECT_FALSE(timeout);
  Advance_SysClock(0.2);
  ASSERT_TRUE(AvailableStimAndSample_Brio(available, running, timeout));
  EXPECT_TRUE(timeout);
}

TEST_F(BrioRun, AppendsMustFitThePumpsCache) {
  Open(SimBoardKind::Brio2);
  Drive();
  const int32_t points = 10000;
  Channels block(1, points);
  const uint16_t list[1] = {0};
  double interval = 1e-4;
  bool immediate = false;
  ASSERT_TRUE(StartStimAndSample_Brio(1, 1, 20000, 20000, ModeDacOn_Brio, list, list, interval,
                                      Channels(1, 20000).Buffers(), block.Buffers(), immediate, false, true))
      << Error();
  ASSERT_TRUE(IsRunning_ADTimerTask());
  // The cache holds 20000 samples, about 3600 of them still pending: a block
  // of 20000 more would overwrite output not yet played.
  Channels big(1, 20000);
  EXPECT_FALSE(AppendToFIFO_Brio(1, 20000, false, big.Buffers()));
  EXPECT_EQ(Error(), "Brio-2[PCI-0] error: AD-timer task error.");
  EXPECT_TRUE(AppendToFIFO_Brio(1, points, false, block.Buffers())) << Error();
  Halt_Brio();
}

}  // namespace
