// A cyclic voltammogram on the simulated redox cell as the potentiostat
// samples it: -0.1 -> 0.5 -> -0.1 V at 0.1 V/s, 10 kHz (12 s of the world's
// virtual time, 120000 samples), each sample a new potential and the current
// read back. The counter "x_real_time" is virtual seconds per second of the
// benchmark's own (CPU) time, which a loaded machine does not spoil.
// Goal: >= 20.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "platform/sim/SimEchemCell.h"
#include "platform/sim/SimWorld.h"
#include "platform/sys/SysClock.h"

namespace {

SimEchemCellConfig Couple() {
  SimEchemCellConfig c;
  c.rs = 10.0;
  c.cdl = 1.4e-6;
  c.rct = 0.0;
  c.n = 1;
  c.e0 = 0.2;
  c.k0 = 1.0;
  c.alpha = 0.5;
  c.c_r = 1.0;
  c.area = 0.07;
  return c;
}

void CyclicVoltammogram(benchmark::State& state) {
  const std::string folder = "/tmp/quorix-bench-echem-" + std::to_string(::getpid());
  SetVirtual_SysClock(true, 100.0);
  if (!Attach_SimWorld(folder)) {
    state.SkipWithError("no simulated world");
    return;
  }
  constexpr double rate = 0.1, lo = -0.1, hi = 0.5, interval = 1e-4;
  const int n = int((hi - lo) / rate / interval);
  double peak = 0.0;
  for (auto _ : state) {
    const int32_t id = Add_SimEchemCell(Couple());
    Drive_SimEchemCell(id, SimEchemDrive::Potential, lo, 0.0);
    for (int k = 1; k <= 2 * n; ++k) {
      const double e = k <= n ? lo + (hi - lo) * k / n : hi - (hi - lo) * (k - n) / n;
      Drive_SimEchemCell(id, SimEchemDrive::Potential, e, k * interval);
      const double i = Current_SimEchemCell(id, k * interval);
      if (i > peak) peak = i;
    }
    Clear_SimEchemCell();
  }
  benchmark::DoNotOptimize(peak);
  state.counters["x_real_time"] =
      benchmark::Counter(2.0 * n * interval * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["samples"] = 2.0 * n;
  Detach_SimWorld();
  SetVirtual_SysClock(false);
  std::filesystem::remove_all(folder);
}
BENCHMARK(CyclicVoltammogram)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
