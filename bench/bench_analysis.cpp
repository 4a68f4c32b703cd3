// The trace measurements of the online analysis over one trace of 1e6
// samples: mean, integral, variance, the refined extremum, the threshold
// time, the slope, the action-potential analysis, the trace equation (with
// its time per sample beside the formula evaluator's "X*2.5+1" of the same
// run) and the power spectrum.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <vector>

#include "analysis/OnlineBase.h"
#include "analysis/OnlineFit.h"
#include "analysis/OnlineSpectrum.h"
#include "bench/BenchGoal.h"
#include "analysis/tests/TraceWorld.h"
#include "runtime/EncodeUt.h"
#include "runtime/LinReg.h"
#include "runtime/LongMath.h"
#include "runtime/Parser.h"
#include "runtime/VectorReal.h"

namespace {

constexpr int32_t kSamples = 1'000'000;

// A noisy sine that stays below 0.9 until its last samples, where it rises.
const std::vector<float>& Trace() {
  static const std::vector<float> samples = [] {
    std::vector<float> s(kSamples);
    uint32_t noise = 12345;
    for (int32_t i = 0; i < kSamples; ++i) {
      noise = noise * 1664525u + 1013904223u;
      s[size_t(i)] = float(0.5 * std::sin(0.0005 * i) + 0.01 * (double(noise >> 8) / 16777216.0 - 0.5));
    }
    for (int32_t i = kSamples - 100; i < kSamples; ++i) s[size_t(i)] = 2.0f;
    return s;
  }();
  return samples;
}

FunctionRecord Function(uint8_t kind) {
  FunctionRecord f;
  std::memset(&f, 0, sizeof f);
  f.Kind = kind;
  f.RightBound = 1.0;
  return f;
}

void Items(benchmark::State& state) { state.SetItemsProcessed(state.iterations() * int64_t(kSamples)); }

void BM_Mean(benchmark::State& state) {
  const std::vector<float>& s = Trace();
  for (auto _ : state) benchmark::DoNotOptimize(ComputeMean_OnlineFit(nullptr, s.data(), kSamples));
  Items(state);
}

// Kind 11: the sum of the valid samples times the interval.
void BM_Integral(benchmark::State& state) {
  const std::vector<float>& s = Trace();
  for (auto _ : state) benchmark::DoNotOptimize(1e-5 * Sum_VectorReal(s.data(), kSamples, true));
  Items(state);
}

void BM_Variance(benchmark::State& state) {
  const std::vector<float>& s = Trace();
  double mean = 0.0;
  for (auto _ : state) benchmark::DoNotOptimize(Variance_VectorReal(s.data(), kSamples, mean));
  Items(state);
}

void BM_ExtremumWithRefinement(benchmark::State& state) {
  const std::vector<float>& s = Trace();
  TraceRecord trace;
  std::memset(&trace, 0, sizeof trace);
  trace.XInterval = 1e-5;
  FunctionRecord f = Function(9);
  for (auto _ : state)
    benchmark::DoNotOptimize(
        MinMax_OnlineFit(f, nullptr, nullptr, &trace, nullptr, s.data(), 0, kSamples, 0, kSamples - 1));
  Items(state);
}

void BM_ThresholdTime(benchmark::State& state) {
  const std::vector<float>& s = Trace();
  TraceRecord trace;
  std::memset(&trace, 0, sizeof trace);
  trace.XInterval = 1e-5;
  FunctionRecord f = Function(77);
  f.SearchDir = 1;
  for (auto _ : state)
    benchmark::DoNotOptimize(ComputeThresholdTime_OnlineFit(f, &trace, 0.9, s.data(), kSamples, 1, 0, 0));
  Items(state);
}

// Kind 13 on the trace itself: the regression against the sample index.
void BM_Slope(benchmark::State& state) {
  const std::vector<float>& s = Trace();
  for (auto _ : state) {
    int32_t count = kSamples;
    double slope = 0, intercept = 0, e1 = 0, e2 = 0, r2 = 0;
    RealY_LinReg(s.data(), count, kSamples, slope, intercept, e1, e2, r2);
    benchmark::DoNotOptimize(slope / 1e-5);
  }
  Items(state);
}

// A spike in segment 2 of three (2e5, 4e5 and 4e5 samples): the decay time
// walks the whole range after the baseline.
void BM_ActionPotential(benchmark::State& state) {
  TraceWorld world;
  world.Make({{2.0, 0.0}, {4.0, 1.0}, {4.0, 0.0}}, 2, kSamples + 16);
  std::vector<float> s(kSamples, -70.0f);
  for (int32_t k = 0; k < 1000; ++k) s[size_t(200000 + k)] = float(-70.0 + 0.1 * k);
  for (int32_t i = 201000; i < kSamples; ++i) s[size_t(i)] = float(-70.0 + 100.0 * std::exp(-(i - 201000) / 3e5));
  TraceRecord* trace = world.AddTrace(s, 1e-5, "mV");
  FunctionRecord f = Function(92);
  f.Constant = 0.1;
  for (auto _ : state) benchmark::DoNotOptimize(RiseTimeFit_OnlineFit(world.stimulation, world.sweep, trace, f));
  Items(state);
  world.Free();
}

// The CPU time of this thread: the two halves of the equation ratio are timed
// alike even while other work shares the machine.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

struct SampleVariable {
  double Value;
};

// The formula evaluator's own measure (bench_parser): "X" is the sample.
bool SampleExtension(bool scanning, ConstStringRef name, ConstStringRef, int32_t&, double, bool& isValue,
                     double& value, StringRef errorText, void* data) {
  if (scanning && EqualCap_Strings(name, "X")) {
    isValue = true;
    value = static_cast<SampleVariable*>(data)->Value;
    return true;
  }
  Assign_Strings(errorText, "Unknown token");
  return false;
}

double EvaluatorSeconds(const std::vector<float>& s, std::vector<double>& results) {
  const double start = ThreadSeconds();
  char error[80];
  SampleVariable variable{0.0};
  for (int32_t i = 0; i < kSamples; ++i) {
    variable.Value = s[size_t(i)];
    int32_t position = 0;
    StringToReal_Parser("X*2.5+1", results[size_t(i)], error, position, SampleExtension, &variable);
  }
  benchmark::DoNotOptimize(results.data());
  return ThreadSeconds() - start;
}

double EquationSeconds(const std::vector<float>& s, std::vector<float>& work) {
  work = s;
  char error[128];
  const double start = ThreadSeconds();
  ComputeTraceEquation_OnlineFit(nullptr, 0.0, 1e-5, kSamples, 0, work.data(), "y*2.5+1", nullptr, error);
  benchmark::DoNotOptimize(work.data());
  return ThreadSeconds() - start;
}

// Both in each iteration, so that the ratio compares like with like.
void BM_TraceEquation(benchmark::State& state) {
  InitModule_LongMath();
  InitModule_EncodeUt();
  const std::vector<float>& s = Trace();
  std::vector<double> results(kSamples);
  std::vector<float> work;
  double equation = 0.0, evaluator = 0.0;
  for (auto _ : state) {
    equation += EquationSeconds(s, work);
    state.PauseTiming();
    evaluator += EvaluatorSeconds(s, results);
    state.ResumeTiming();
  }
  Items(state);
  state.counters["ns_per_sample"] = 1e9 * equation / (double(state.iterations()) * kSamples);
  state.counters["evaluator_ns_per_sample"] = 1e9 * evaluator / (double(state.iterations()) * kSamples);
  state.counters["ratio_to_evaluator"] = equation / evaluator;
}

void BM_Spectrum(benchmark::State& state) {
  const std::vector<float>& s = Trace();
  std::vector<double> density(512), frequency(512);
  for (auto _ : state) {
    benchmark::DoNotOptimize(ComputeDensity_OnlineSpectrum(density.data(), 512, s.data(), kSamples, 1e-5));
    benchmark::DoNotOptimize(ComputeFrequency_OnlineSpectrum(frequency.data(), 512, s.data(), kSamples, 1e-5));
  }
  Items(state);
}

BENCHMARK(BM_Mean)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Integral)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Variance)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExtremumWithRefinement)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ThresholdTime)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Slope)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ActionPotential)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TraceEquation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Spectrum)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithGoals(argc, argv, [](const bench::GoalReporter& r) {
    // The slowest of the repetitions: the ratio must hold in each.
    if (r.Seconds("BM_TraceEquation") > 0.0)
      bench::ReportGoal("online analysis trace equation / evaluator, time per sample",
                        r.Counter("BM_TraceEquation", "ratio_to_evaluator"), "", 1.2, bench::Goal::AtMost);
  });
}
