// FFT forward + reverse against FFTW on the same split real/imaginary layout,
// for 2^10 .. 2^20 points; prints the ratio of our time to FFTW's per size
// beside its goal. The LONGREAL transform (forward only) is measured the
// same way against FFTW's double precision.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <string>
#include <vector>

#include "bench/BenchGoal.h"
#include "runtime/FFTLongReal.h"
#include "runtime/FFTReal.h"

namespace {

template <typename T>
void FillSignal(std::vector<T>& re, std::vector<T>& im)
{
    for (size_t i = 0; i < re.size(); ++i) {
        re[i] = T(std::sin(0.01 * double(i)) + 0.25 * std::cos(0.37 * double(i)));
        im[i] = T(0);
    }
}

// Neither transform scales; dividing by n after each pair keeps the values
// finite over many iterations and costs both sides the same.
template <typename T>
void Rescale(T* re, T* im, int n)
{
    const T s = T(1) / T(n);
    for (int i = 0; i < n; ++i) {
        re[i] *= s;
        im[i] *= s;
    }
}

void BM_Quorix(benchmark::State& state)
{
    const int n = 1 << state.range(0);
    std::vector<float> re(n), im(n);
    FillSignal(re, im);
    for (auto _ : state) {
        Forward_FFTReal(n, re, im);
        Reverse_FFTReal(n, re, im);
        Rescale(re.data(), im.data(), n);
        benchmark::DoNotOptimize(re.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(n));
}

void BM_FFTW(benchmark::State& state)
{
    const int n = 1 << state.range(0);
    float* re = fftwf_alloc_real(n);
    float* im = fftwf_alloc_real(n);
    fftwf_iodim dim{n, 1, 1};
    // The split-array interface transforms in place; the reverse transform is the
    // forward one with the real and imaginary arrays exchanged.
    fftwf_plan forward = fftwf_plan_guru_split_dft(1, &dim, 0, nullptr, re, im, re, im, FFTW_MEASURE);
    fftwf_plan reverse = fftwf_plan_guru_split_dft(1, &dim, 0, nullptr, im, re, im, re, FFTW_MEASURE);
    std::vector<float> r(n), i(n);
    FillSignal(r, i);
    std::copy(r.begin(), r.end(), re);
    std::copy(i.begin(), i.end(), im);
    for (auto _ : state) {
        fftwf_execute_split_dft(forward, re, im, re, im);
        fftwf_execute_split_dft(reverse, im, re, im, re);
        Rescale(re, im, n);
        benchmark::DoNotOptimize(re);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(n));
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(reverse);
    fftwf_free(re);
    fftwf_free(im);
}

void BM_QuorixLong(benchmark::State& state)
{
    const int n = 1 << state.range(0);
    std::vector<double> re(n), im(n);
    FillSignal(re, im);
    for (auto _ : state) {
        Forward_FFTLongReal(n, re, im);
        Rescale(re.data(), im.data(), n);
        benchmark::DoNotOptimize(re.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(n));
}

void BM_FFTWLong(benchmark::State& state)
{
    const int n = 1 << state.range(0);
    double* re = fftw_alloc_real(n);
    double* im = fftw_alloc_real(n);
    fftw_iodim dim{n, 1, 1};
    fftw_plan forward = fftw_plan_guru_split_dft(1, &dim, 0, nullptr, re, im, re, im, FFTW_MEASURE);
    std::vector<double> r(n), i(n);
    FillSignal(r, i);
    std::copy(r.begin(), r.end(), re);
    std::copy(i.begin(), i.end(), im);
    for (auto _ : state) {
        fftw_execute_split_dft(forward, re, im, re, im);
        Rescale(re, im, n);
        benchmark::DoNotOptimize(re);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(n));
    fftw_destroy_plan(forward);
    fftw_free(re);
    fftw_free(im);
}

// Every size, each run three times: the fastest run of each side counts, so
// that a moment's load on a shared machine does not decide a ratio.
BENCHMARK(BM_Quorix)->DenseRange(10, 20)->Repetitions(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FFTW)->DenseRange(10, 20)->Repetitions(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QuorixLong)->DenseRange(10, 20)->Repetitions(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FFTWLong)->DenseRange(10, 20)->Repetitions(3)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::RunWithGoals(argc, argv, [](const bench::GoalReporter& r) {
        for (int log2n = 10; log2n <= 20; ++log2n) {
            const std::string size = std::to_string(log2n);
            const double ours = r.Seconds("BM_Quorix/" + size);
            const double fftw = r.Seconds("BM_FFTW/" + size);
            if (ours <= 0.0 || fftw <= 0.0) continue;  // filtered out
            bench::ReportGoal("FFT 2^" + size + " forward+reverse / FFTW", ours / fftw, "", 1.2,
                              bench::Goal::AtMost);
        }
        for (int log2n = 10; log2n <= 20; ++log2n) {
            const std::string size = std::to_string(log2n);
            const double ours = r.Seconds("BM_QuorixLong/" + size);
            const double fftw = r.Seconds("BM_FFTWLong/" + size);
            if (ours <= 0.0 || fftw <= 0.0) continue;
            bench::ReportGoal("FFT LONGREAL 2^" + size + " forward / FFTW", ours / fftw, "", 1.2,
                              bench::Goal::AtMost);
        }
    });
}
