#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <span>
#include <vector>

#include "daq/Brio.h"
#include "daq/BrioBase.h"
#include "daq/VornBoards.h"
#include "daq/tests/Tavi44Fixture.h"
#include "daq/tests/Tavi44Stream.h"

// The Tavi 4+4 through the interface's own entry points (interface kind 3),
// on a looped-back simulated unit.

namespace {

class Tavi44Brio : public Tavi44Fixture {
 protected:
  void SetUp() override {
    Tavi44Fixture::SetUp();
    InitModule_BrioBase();
    InitModule_VornBoards();
    InitModule_Brio();
  }
  void TearDown() override {
    Shutdown_Brio();
    Tavi44Fixture::TearDown();
  }
  // The interface's start-up runs a counting run: its own waits move virtual
  // time, and the driver's polling thread takes its steps on the way.
  bool Init() { return InitInterface_Brio(Tavi44_Brio); }
  // A DA template of `points` samples on each of four outputs, back on four
  // inputs; the samples whose volts are more than 4 units off. With the
  // units' calibration in the interface's units-per-volt tables, volts are
  // what must agree.
  int64_t Template(int32_t points, double interval, double& took) {
    std::vector<std::vector<int16_t>> out(4, std::vector<int16_t>(size_t(points)));
    std::vector<std::vector<int16_t>> in(4, std::vector<int16_t>(size_t(points)));
    std::vector<int16_t*> outData, inData;
    for (int32_t k = 0; k < 4; ++k) {
      for (int32_t i = 0; i < points; ++i) out[size_t(k)][size_t(i)] = Wave(k, i);
      outData.push_back(out[size_t(k)].data());
      inData.push_back(in[size_t(k)].data());
    }
    const uint16_t list[4] = {0, 1, 2, 3};
    double asked = interval;
    const double t0 = Now_SysClock();
    const bool done = PolyStimAndSample_Brio(4, 4, points, points, ModeDacOn_Brio, list, list, asked, outData, inData);
    took = Now_SysClock() - t0;
    if (!done) {
      ADD_FAILURE() << ErrorText_BrioBase;
      return -1;
    }
    EXPECT_NEAR(asked, interval, 1e-12);
    int64_t wrong = 0;
    for (int32_t k = 0; k < 4; ++k)
      for (int32_t i = 0; i < points; ++i)
        if (std::abs(in[size_t(k)][size_t(i)] / AdcUnitsPerVolt_BrioBase[k] -
                     out[size_t(k)][size_t(i)] / DacUnitsPerVolt_BrioBase[k]) > 4.0 / 3200.0)
          ++wrong;
    return wrong;
  }
};

TEST_F(Tavi44Brio, TemplateComesBackThroughTheLoopBack) {
  AddUnit(1);
  ASSERT_TRUE(Init()) << ErrorText_BrioBase;
  EXPECT_EQ(NumberDacChannels_BrioBase, 4);
  EXPECT_EQ(NumberAdcChannels_BrioBase, 8);
  struct Case {
    int32_t points;
    double interval;
  } cases[] = {{500, 1e-4},      // pulsed: within the start
               {16000, 1e-4},    // 1.6 s: streamed
               {16000, 5e-5}};   // 20 kHz, streamed
  for (const Case& c : cases) {
    double took = 0.0;
    EXPECT_EQ(Template(c.points, c.interval, took), 0) << c.points;
    EXPECT_GE(took, (c.points - 1) * c.interval) << c.points;
    // The caller's own waits move virtual time: it notices the end within one
    // 80 ms polling period of the driver and its own last 10 ms wait.
    EXPECT_LE(took, c.points * c.interval + 0.09) << c.points;
    EXPECT_EQ(Status_Brio(), Idle_Brio);
  }
}

}  // namespace

namespace {

// The acquisition's cycle on the Tavi 4+4 through the interface: a first
// block, then every 10 ms of virtual time poll, read what came and append as
// much stimulus as was read, for a minute.
TEST_F(Tavi44Brio, SixtySecondsGapFreeThroughTheInterface) {
  AddUnit(1);
  ASSERT_TRUE(Init()) << ErrorText_BrioBase;
  const int32_t channels = 4;
  const int32_t block = 16000;
  const double interval = 1e-4;
  std::vector<std::vector<int16_t>> first(channels, std::vector<int16_t>(block));
  std::vector<int16_t*> firstData;
  for (int32_t k = 0; k < channels; ++k) {
    for (int32_t i = 0; i < block; ++i) first[size_t(k)][size_t(i)] = Wave(k, i);
    firstData.push_back(first[size_t(k)].data());
  }
  const int32_t chunk = 2000;
  std::vector<std::vector<int16_t>> in(channels, std::vector<int16_t>(chunk)), out(channels, std::vector<int16_t>(chunk));
  std::vector<int16_t*> inData, outData;
  for (int32_t k = 0; k < channels; ++k) {
    inData.push_back(in[size_t(k)].data());
    outData.push_back(out[size_t(k)].data());
  }
  const uint16_t list[4] = {0, 1, 2, 3};
  double actual = interval;
  bool immediate = false;
  // The test is the clock from the start on: the run's time is the test's.
  AttachDriver_SysClock();
  const double t0 = Now_SysClock();
  ASSERT_TRUE(StartStimAndSample_Brio(channels, channels, block, block, ModeDacOn_Brio, list, list, actual, firstData,
                                      firstData, immediate, false, true))
      << ErrorText_BrioBase;
  EXPECT_FALSE(immediate);
  int64_t read = 0, appended = block, wrong = 0;
  bool failed = false;
  while (Now_SysClock() - t0 < 60.0 && !failed) {
    Advance_SysClock(0.01);
    int32_t available = 0;
    bool running = false, timeout = false;
    if (!AvailableStimAndSample_Brio(available, running, timeout) || !running) failed = true;
    while (available > 0 && !failed) {
      const int32_t n = std::min(available, chunk);
      if (!ReadStimAndSample_Brio(channels, n, false, inData)) failed = true;
      for (int32_t k = 0; k < channels && !failed; ++k) {
        for (int32_t i = 0; i < n; ++i) {
          double got = in[size_t(k)][size_t(i)] / AdcUnitsPerVolt_BrioBase[k];
          double sent = Wave(k, read + i) / DacUnitsPerVolt_BrioBase[k];
          if (std::abs(got - sent) > 4.0 / 3200.0) ++wrong;
          out[size_t(k)][size_t(i)] = Wave(k, appended + i);
        }
      }
      if (!failed && !AppendToFIFO_Brio(channels, n, false, outData)) failed = true;
      read += n;
      appended += n;
      available -= n;
    }
  }
  const double elapsed = Now_SysClock() - t0;
  Halt_Brio();
  DetachDriver_SysClock();
  EXPECT_FALSE(failed) << ErrorText_BrioBase;
  // Every frame of the minute, give or take what the last poll had not yet
  // fetched (the driver moves data every 80 ms).
  EXPECT_LE(double(read), elapsed / interval + 1.0);
  EXPECT_GE(double(read), (elapsed - 0.2) / interval);
  EXPECT_EQ(wrong, 0);
}

}  // namespace
