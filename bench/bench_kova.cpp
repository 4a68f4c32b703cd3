// The Kova amplifier engine on a simulated Brio-3 with a Kova 6 board on its
// amplifier port: a full state load (every register word built, cached in the
// command port, merged into digital stimuli and decoded by the simulated
// board). The interface time it stands for is the stimulus the words make on
// the port: the port's samples at its cached sample interval. Counter ratio:
// real time per load over that interface time (goal below 0.05).
//
// And one C-slow fit of a 50-point two-exponential response, against the
// acquisition it follows: 10 cycles of a square wave of 50 points per half
// period at 20 us ((10 + 2) x 100 points, 24 ms).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "daq/ADMeasure.h"
#include "daq/Brio.h"
#include "daq/BrioBase.h"
#include "daq/VornBoards.h"
#include "daq/VornEEPROM.h"
#include "patchclamp/K5Auto.h"
#include "patchclamp/K5Base.h"
#include "patchclamp/K5CSlowFit.h"
#include "patchclamp/K5Init.h"
#include "patchclamp/K5Panel.h"
#include "patchclamp/K5Set.h"
#include "patchclamp/K5Types.h"
#include "platform/sim/SimKova6.h"
#include "platform/sim/SimWorld.h"
#include "platform/sys/SysClock.h"
#include "runtime/Buffer.h"

namespace {

void StateLoad(benchmark::State& state)
{
  char pattern[] = "/tmp/quorix-bench-kova-XXXXXX";
  const std::string folder = ::mkdtemp(pattern);
  SetVirtual_SysClock(true, 1000.0);
  Attach_SimWorld(folder + "/world");
  InitModule_Buffer();
  InitModule_BrioBase();
  InitModule_VornBoards();
  InitModule_Brio();
  InitModule_VornEEPROM();
  InitModule_ADMeasure();
  SimBoardConfig board;
  board.kind = SimBoardKind::Brio3;
  const int32_t device = AddBoard_SimWorld(board);
  LoopBack_SimWorld(device);
  InitInterface_Brio(1);
  SimKova6Config kova;
  kova.device = device;
  const int32_t id = Add_SimKova6(kova);
  InitAllModules_K5Init();
  BoardVersion_K5Base = 'Q';
  State_K5Types.BoardVersion = 'Q';
  TimedRangeSwitch_K5Base = false;
  SendToHardware_K5Set = true;
  SetProperties_VornBoards(true, false);
  GetDefaultState_K5Panel();
  LoadTheState_K5Panel();

  double seconds = 0.0, interfaceSeconds = 0.0;
  int64_t loads = 0;
  for (auto _ : state) {
    MaxSamples_VornBoards = 0;
    const int64_t before = Words_SimKova6(id);
    const auto start = std::chrono::steady_clock::now();
    LoadTheState_K5Panel();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Each word is three samples on the port at the cache's interval.
    interfaceSeconds += double(Words_SimKova6(id) - before) * 3 * CacheInterval_VornBoards;
    ++loads;
  }
  state.counters["words_per_load"] = double(Words_SimKova6(id)) / double(loads + 1);
  state.counters["ratio"] = interfaceSeconds > 0 ? seconds / interfaceSeconds : 0.0;
  Clear_SimKova6();
  Shutdown_Brio();
  Detach_SimWorld();
  SetVirtual_SysClock(false);
  std::filesystem::remove_all(folder);
}
BENCHMARK(StateLoad)->Unit(benchmark::kMicrosecond);

void CSlowFit(benchmark::State& state)
{
  const double a = 0.02, dt = 20e-6, scale = 1e-13;
  std::memset(&State_K5Types, 0, sizeof State_K5Types);
  State_K5Types.Filter1 = 2;
  int32_t sums[50];
  const double fd = CSlowFilterDelay_K5Auto();
  for (int32_t i = 0; i < 50; ++i) {
    const double t = i * dt + fd;
    sums[i] = int32_t(std::lround((a / 5e6 * std::exp(-t / 1e-4) + a / 5e7 * std::exp(-t / 5e-4)) / scale));
  }
  double seconds = 0.0;
  int64_t fits = 0;
  for (auto _ : state) {
    State_K5Types.GSeries = 1 / 5.5e6;
    State_K5Types.CSlow = 18e-12;
    State_K5Types.RSeries2 = 0;
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(DoFit_K5CSlowFit(sums, 50, a, dt, scale, 0));
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++fits;
  }
  const double acquisition = (10 + 2) * 100 * dt;
  state.counters["ratio"] = seconds / double(fits) / acquisition;
}
BENCHMARK(CSlowFit)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
