// FFT forward + reverse against FFTW on the same split real/imaginary layout,
// for 2^10 .. 2^20 points; prints the ratio of our time to FFTW's per size.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "runtime/FFTReal.h"

namespace {

void FillSignal(std::vector<float>& re, std::vector<float>& im)
{
    for (size_t i = 0; i < re.size(); ++i) {
        re[i] = float(std::sin(0.01 * double(i)) + 0.25 * std::cos(0.37 * double(i)));
        im[i] = 0.0f;
    }
}

// Neither transform scales; dividing by n after each pair keeps the values
// finite over many iterations and costs both sides the same.
void Rescale(std::vector<float>& re, std::vector<float>& im, int n)
{
    const float s = 1.0f / float(n);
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
        Rescale(re, im, n);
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
        const float s = 1.0f / float(n);
        for (int k = 0; k < n; ++k) {
            re[k] *= s;
            im[k] *= s;
        }
        benchmark::DoNotOptimize(re);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(n));
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(reverse);
    fftwf_free(re);
    fftwf_free(im);
}

BENCHMARK(BM_Quorix)->DenseRange(10, 20, 2)->Arg(15)->Arg(17)->Arg(19)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FFTW)->DenseRange(10, 20, 2)->Arg(15)->Arg(17)->Arg(19)->Unit(benchmark::kMicrosecond);

// Collects the times per size to print the ratio after the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            const std::string name = run.benchmark_name();
            const auto slash = name.find('/');
            if (slash == std::string::npos)
                continue;
            const int log2n = std::stoi(name.substr(slash + 1));
            const double t = run.GetAdjustedRealTime();
            if (name.rfind("BM_Quorix", 0) == 0)
                ours[log2n] = t;
            else if (name.rfind("BM_FFTW", 0) == 0)
                fftw[log2n] = t;
        }
    }
    void PrintRatios() const
    {
        std::printf("\nFFT forward+reverse, time relative to FFTW (split complex, single precision)\n");
        std::printf("%10s %14s %14s %8s\n", "points", "Quorix us", "FFTW us", "ratio");
        for (const auto& [log2n, t] : ours) {
            auto it = fftw.find(log2n);
            if (it == fftw.end() || it->second <= 0.0)
                continue;
            std::printf("%10d %14.2f %14.2f %8.2f\n", 1 << log2n, t, it->second, t / it->second);
        }
    }

private:
    std::map<int, double> ours, fftw;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
