// Vector conversions and checksums over 1e8 samples.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "runtime/VectorInt.h"
#include "runtime/VectorReal.h"

namespace {

// 1e8 samples take 200 MB as int16, 400 MB as float and 800 MB as double. Each benchmark allocates
// its own destination once, outside the timed loop.
constexpr int32_t kSamples = 100'000'000;

std::vector<int16_t>& Samples16()
{
    // Built once, on first use, from a linear congruential generator with a fixed seed, so every
    // run sees the same data. Only the high 16 bits are kept, because the low bits of such a
    // generator repeat with short periods.
    static std::vector<int16_t> v = [] {
        std::vector<int16_t> s(kSamples);
        uint32_t x = 12345;
        for (auto& e : s) {
            x = x * 1664525u + 1013904223u;
            e = int16_t(x >> 16);
        }
        return s;
    }();
    return v;
}

std::vector<float>& SamplesReal()
{
    // Derived from Samples16, so the first call also builds the int16 pool.
    static std::vector<float> v = [] {
        std::vector<float> s(kSamples);
        Float_VectorInt(Samples16().data(), s.data(), kSamples);
        return s;
    }();
    return v;
}

void BM_IntToReal(benchmark::State& state)
{
    auto& src = Samples16();
    std::vector<float> dst(kSamples);
    for (auto _ : state) {
        Float_VectorInt(src.data(), dst.data(), kSamples);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSamples));
}

void BM_RealToIntRound(benchmark::State& state)
{
    auto& src = SamplesReal();
    std::vector<int16_t> dst(kSamples);
    for (auto _ : state) {
        Round_VectorInt(src.data(), dst.data(), kSamples);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSamples));
}

void BM_ScaleAndRoundClipped(benchmark::State& state)
{
    auto& src = SamplesReal();
    std::vector<int16_t> dst(kSamples);
    for (auto _ : state) {
        ScaleAndRound_VectorInt(src.data(), dst.data(), kSamples, 1.7, 3.0, true);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSamples));
}

void BM_ShortToLong(benchmark::State& state)
{
    auto& src = SamplesReal();
    std::vector<double> dst(kSamples);
    for (auto _ : state) {
        ShortToLong_VectorReal(src.data(), dst.data(), kSamples);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSamples));
}

// Takes the checksum function as a template argument, so the three checksums share one body.
// Name() gives each registration a readable label.
template <int32_t (*Checksum)(const void*, int32_t)>
void BM_Checksum(benchmark::State& state)
{
    auto& src = Samples16();
    // 1e8 samples × 2 bytes = 2e8 bytes, which still fits in int32.
    const int32_t bytes = int32_t(src.size() * sizeof(int16_t));
    for (auto _ : state)
        benchmark::DoNotOptimize(Checksum(src.data(), bytes));
    state.SetItemsProcessed(state.iterations() * int64_t(kSamples));
    state.SetBytesProcessed(state.iterations() * int64_t(bytes));
}

BENCHMARK(BM_IntToReal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RealToIntRound)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScaleAndRoundClipped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShortToLong)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Checksum<Checksum8_VectorInt>)->Name("BM_Checksum8")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Checksum<Checksum16_VectorInt>)->Name("BM_Checksum16")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Checksum<Checksum32_VectorInt>)->Name("BM_Checksum32")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
