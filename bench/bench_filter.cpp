// The Gaussian filter at its widest (249 taps each side, 499 in all) over
// 1e6 samples; its rate is printed beside its goal.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/BenchGoal.h"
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

// Best of three runs, so that a moment's load on a shared machine does not
// decide the figure.
BENCHMARK(BM_Gauss499Taps)->Repetitions(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::RunWithGoals(argc, argv, [](const bench::GoalReporter& r) {
        const double rate = r.Counter("BM_Gauss499Taps", "items_per_second");
        if (rate > 0.0) bench::ReportGoal("Gaussian filter 499 taps", rate / 1e6, "Msample/s", 100.0);
    });
}
