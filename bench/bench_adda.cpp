// Gap-free recording through the AD/DA interface on a simulated Brio-3 with
// its outputs looped back to its inputs: a first block larger than the board's
// FIFO, so the FIFO pump carries the run, then the acquisition's cycle (poll,
// read, append as much as was read) every 10 ms of virtual time. The Brio-3's
// shortest slot is 5 us: four channels run at 50 kHz each, two at 100 kHz.
// The Tavi 4+4 continuous path likewise, four channels at 100 kHz (below).
// Counters: virtual seconds per real second (goal >= 100), samples lost,
// samples that came back different from what went out.
#include <benchmark/benchmark.h>

#include "BenchGoal.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "daq/ADTimerTask.h"
#include "daq/Brio.h"
#include "daq/BrioBase.h"
#include "daq/VornBoards.h"
#include "platform/sim/SimTavi44.h"
#include "Common/Tavi44/Driver/Tavi44DeviceManager.h"
#include "platform/sim/SimWorld.h"
#include "platform/sys/SysClock.h"

namespace {

// Differs per channel and sample within 32768 samples, and costs next to nothing to check.
int16_t Stimulus(int32_t channel, int64_t sample) { return int16_t(((sample * 37 + channel * 5003) & 0x7FFF) - 16384); }

struct Result {
  double virtualSeconds = 0.0;
  int64_t read = 0;
  int64_t expected = 0;
  int64_t wrong = 0;
  bool failed = false;
};

// The acquisition's cycle on the open interface. A Tavi 4+4 calibrates its
// data, so there volts must agree (input units per volt against output
// units per volt), and its driver's polling thread sleeps on the clock, so
// the benchmark holds the clock from before the start.
Result GapFree(int32_t channels, double interval, double seconds, int32_t block, bool tavi) {
  Result result;
  std::vector<std::vector<int16_t>> first(size_t(channels), std::vector<int16_t>(size_t(block), 0));
  std::vector<int16_t*> firstPointers;
  for (int32_t k = 0; k < channels; ++k) {
    for (int32_t i = 0; i < block; ++i) first[size_t(k)][size_t(i)] = Stimulus(k, i);
    firstPointers.push_back(first[size_t(k)].data());
  }
  const int32_t chunk = int32_t(0.05 / interval);
  std::vector<std::vector<int16_t>> in(size_t(channels), std::vector<int16_t>(size_t(chunk), 0));
  std::vector<std::vector<int16_t>> out(size_t(channels), std::vector<int16_t>(size_t(chunk), 0));
  std::vector<int16_t*> inPointers;
  std::vector<int16_t*> outPointers;
  for (int32_t k = 0; k < channels; ++k) {
    inPointers.push_back(in[size_t(k)].data());
    outPointers.push_back(out[size_t(k)].data());
  }
  const uint16_t list[4] = {0, 1, 2, 3};
  const std::span<const uint16_t> lists(list, channels);
  double inVolts[4];
  double outVolts[4];
  for (int32_t k = 0; k < channels; ++k) {
    inVolts[k] = 1.0 / AdcUnitsPerVolt_BrioBase[k];
    outVolts[k] = 1.0 / DacUnitsPerVolt_BrioBase[k];
  }
  double actual = interval;
  bool immediate = false;
  if (tavi) AttachDriver_SysClock();
  double t0 = Now_SysClock();
  if (!StartStimAndSample_Brio(channels, channels, block, block, 1, lists, lists, actual, firstPointers, firstPointers,
                               immediate, false, true) ||
      (!tavi && !IsRunning_ADTimerTask())) {
    if (tavi) DetachDriver_SysClock();
    result.failed = true;
    return result;
  }
  if (!tavi) {
    AttachDriver_SysClock();
    t0 = Now_SysClock();
  }
  int64_t appended = block;
  while (Now_SysClock() - t0 < seconds && !result.failed) {
    Advance_SysClock(0.01);
    int32_t available = 0;
    bool running = false;
    bool timeout = false;
    if (!AvailableStimAndSample_Brio(available, running, timeout) || !running) result.failed = true;
    while (available > 0 && !result.failed) {
      const int32_t n = std::min(available, chunk);
      if (!ReadStimAndSample_Brio(channels, n, false, inPointers)) result.failed = true;
      for (int32_t k = 0; k < channels; ++k) {
        const int16_t* got = in[size_t(k)].data();
        int16_t* next = out[size_t(k)].data();
        for (int32_t i = 0; i < n; ++i) {
          const int16_t sent = Stimulus(k, result.read + i);
          result.wrong += tavi ? std::abs(got[i] * inVolts[k] - sent * outVolts[k]) > 4.0 / 3200.0 : got[i] != sent;
          next[i] = Stimulus(k, appended + i);
        }
      }
      result.read += n;
      available -= n;
      if (!AppendToFIFO_Brio(channels, n, false, outPointers)) result.failed = true;
      appended += n;
    }
  }
  result.virtualSeconds = Now_SysClock() - t0;
  result.expected = int64_t(result.virtualSeconds / actual);
  Halt_Brio();
  DetachDriver_SysClock();
  return result;
}

void BM_Brio3PumpGapFree(benchmark::State& state) {
  const int32_t channels = int32_t(state.range(0));
  const double interval = channels == 4 ? 2e-5 : 1e-5;
  char pattern[] = "/tmp/quorix-bench-adda-XXXXXX";
  const std::string base = ::mkdtemp(pattern);
  ::setenv("QUORIX_HOME", base.c_str(), 1);
  SetVirtual_SysClock(true, 1000.0);
  Attach_SimWorld(base + "/world");
  SimBoardConfig config;
  config.kind = SimBoardKind::Brio3;
  LoopBack_SimWorld(AddBoard_SimWorld(config));
  InitModule_BrioBase();
  InitModule_VornBoards();
  InitModule_Brio();
  if (!InitInterface_Brio(1)) {
    state.SkipWithError(ErrorText_BrioBase);
    return;
  }
  const double seconds = 10.0;
  double virtualSeconds = 0.0;
  double realSeconds = 0.0;
  int64_t lost = 0;
  int64_t wrong = 0;
  int64_t samples = 0;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    const Result r = GapFree(channels, interval, seconds, 300000 / channels + 1, false);  // beyond the FIFO
    realSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    if (r.failed) {
      state.SkipWithError(ErrorText_BrioBase);
      break;
    }
    virtualSeconds += r.virtualSeconds;
    // What the last poll had not yet seen (at most one poll's worth) is not lost.
    lost += std::max<int64_t>(0, r.expected - r.read - int64_t(0.02 / interval));
    wrong += r.wrong;
    samples += r.read * channels;
  }
  state.counters["x_real_time"] = realSeconds > 0.0 ? virtualSeconds / realSeconds : 0.0;
  state.counters["samples_lost"] = double(lost);
  state.counters["samples_wrong"] = double(wrong);
  state.SetItemsProcessed(samples);
  Shutdown_Brio();
  Detach_SimWorld();
  SetVirtual_SysClock(false);
  std::filesystem::remove_all(base);
}

BENCHMARK(BM_Brio3PumpGapFree)->Arg(4)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);


// The Tavi 4+4 continuous path: a looped-back simulated unit, four outputs
// and four inputs at 100 kHz each, the same cycle through the interface.
void BM_Tavi44ContinuousGapFree(benchmark::State& state) {
  const double interval = 1e-5;
  char pattern[] = "/tmp/quorix-bench-tavi44-XXXXXX";
  const std::string base = ::mkdtemp(pattern);
  ::setenv("QUORIX_HOME", base.c_str(), 1);
  std::snprintf(VolumePrefixes_Tavi44DeviceManager[1], sizeof VolumePrefixes_Tavi44DeviceManager[1], "%s",
                (base + "/VORN Tavi44").c_str());
  SetVirtual_SysClock(true, 1000.0);
  Attach_SimWorld(base + "/world");
  SimTavi44Config config = DeviceUnit_SimTavi44(base, 1, 0, 1);
  config.fresh_eeprom = true;
  SimTavi44Unit* unit = Create_SimTavi44(config);
  if (unit != nullptr) LoopBack_SimWorld(WorldDevice_SimTavi44(unit));
  InitModule_BrioBase();
  InitModule_VornBoards();
  InitModule_Brio();
  // The start-up's counting run: its own waits move virtual time, and the
  // driver's polling thread takes its steps on the way.
  const bool opened = unit != nullptr && InitInterface_Brio(3);
  if (!opened) {
    state.SkipWithError(ErrorText_BrioBase);
    return;
  }
  const double seconds = 5.0;
  double virtualSeconds = 0.0;
  double realSeconds = 0.0;
  int64_t lost = 0;
  int64_t wrong = 0;
  int64_t samples = 0;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    const Result r = GapFree(4, interval, seconds, 16000, true);  // a first block the FIFO holds
    realSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    if (r.failed) {
      state.SkipWithError(ErrorText_BrioBase);
      break;
    }
    virtualSeconds += r.virtualSeconds;
    // The driver moves data every 80 ms: what it had not yet moved is not lost.
    lost += std::max<int64_t>(0, r.expected - r.read - int64_t(0.1 / interval));
    wrong += r.wrong;
    samples += r.read * 4;
  }
  state.counters["x_real_time"] = realSeconds > 0.0 ? virtualSeconds / realSeconds : 0.0;
  state.counters["samples_lost"] = double(lost);
  state.counters["samples_wrong"] = double(wrong);
  state.SetItemsProcessed(samples);
  Shutdown_Brio();
  DestroyAll_SimTavi44();
  Detach_SimWorld();
  SetVirtual_SysClock(false);
  std::filesystem::remove_all(base);
}

BENCHMARK(BM_Tavi44ContinuousGapFree)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithGoals(argc, argv, [](const bench::GoalReporter& r) {
    bench::ReportGoal("Tavi 4+4 continuous path, 4 channels at 100 kHz",
                      r.Counter("BM_Tavi44ContinuousGapFree", "x_real_time"), "x real time", 100);
  });
}
