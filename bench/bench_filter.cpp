// The Gaussian filter at its widest (249 taps each side, 499 in all) over
// 1e6 samples.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "runtime/Filter.h"
#include "runtime/LongMath.h"

namespace {

constexpr int32_t kSamples = 1'000'000;

void BM_Gauss499Taps(benchmark::State& state)
{
    InitModule_LongMath();
    GaussFilterParams params{};
    // The widest filter: 249 taps on each side of the centre.
    double fc = 3.5 * 0.132505 / 249.5;
    if (SetGaussFilterParam_Filter(params, fc, 0.0, false) != 249) {
        state.SkipWithError("filter set-up did not give 249 taps per side");
        return;
    }
    params.MirrorAtEnd = true;
    std::vector<float> src(kSamples), dst(kSamples);
    for (int32_t i = 0; i < kSamples; ++i)
        src[i] = float(std::sin(0.002 * i) + 0.1 * std::sin(1.3 * i));
    for (auto _ : state) {
        if (!RealParam_Filter(params, src.data(), dst.data(), kSamples)) {
            state.SkipWithError("filter refused the trace");
            return;
        }
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSamples));
}

BENCHMARK(BM_Gauss499Taps)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
