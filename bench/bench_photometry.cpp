// Ratio and calcium of 1e6 points each, as the photometry module computes
// them after a sweep. Goal: 1e8 points per second.
#include <benchmark/benchmark.h>

#include <vector>

#include "photometry/Photometry.h"
#include "storage/Setup.h"

namespace {

constexpr int32_t Points = 1000000;

// w1 runs from 1.0 to just under 1.5 with period 977 and w2 from 2.0 to just under 2.25 with
// period 613, so the pairs vary along the trace.
struct Traces {
  std::vector<float> w1, w2, out;
  Traces() : w1(Points), w2(Points), out(Points) {
    for (int32_t i = 0; i < Points; ++i) {
      w1[size_t(i)] = 1.0f + 0.5f * float(i % 977) / 977.0f;
      w2[size_t(i)] = 2.0f + 0.25f * float(i % 613) / 613.0f;
    }
    // Rmin, Rmax and Kd are set after InitParams_Photometry, so they override its values.
    InitModule_Photometry();
    InitParams_Photometry(*Params_Photometry, 1);
    Params_Photometry->Rmin = 0.3;
    Params_Photometry->Rmax = 6.0;
    Params_Photometry->Kd = 1.2e-6;
  }
};

// Built once on first use and shared by both benchmarks, so filling the data is never timed.
Traces& Data() {
  static Traces t;
  return t;
}

void BM_Ratio(benchmark::State& state) {
  Traces& t = Data();
  for (auto _ : state) {
    ComputeRatio_Photometry(t.w1.data(), t.w2.data(), t.out.data(), Points);
    benchmark::DoNotOptimize(t.out.data());
    // Makes the writes to out count as observed, so the computation cannot be dropped.
    benchmark::ClobberMemory();
  }
  // Points per iteration, so items_per_second compares directly with the 1e8 goal.
  state.SetItemsProcessed(state.iterations() * Points);
}
BENCHMARK(BM_Ratio);

void BM_Calcium(benchmark::State& state) {
  Traces& t = Data();
  for (auto _ : state) {
    ComputeCa_Photometry(t.w1.data(), t.w2.data(), t.out.data(), Points);
    benchmark::DoNotOptimize(t.out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * Points);
}
BENCHMARK(BM_Calcium);

}  // namespace

BENCHMARK_MAIN();
