// The formula evaluator per sample: a trace equation with one extension
// variable (the sample value), evaluated for each of 1e6 samples.
#include <benchmark/benchmark.h>

#include "bench/BenchGoal.h"

#include <cmath>
#include <vector>

#include "runtime/EncodeUt.h"
#include "runtime/LongMath.h"
#include "runtime/Parser.h"
#include "runtime/Strings.h"

namespace {

// Number of samples evaluated per iteration, one formula evaluation each.
constexpr int32_t kSamples = 1'000'000;

// Carries the current sample to the extension through its void* data argument.
struct SampleVariable {
    double Value;
};

// Makes "X" an operand holding the current sample.
bool SampleExtension(bool scanning, ConstStringRef name, ConstStringRef, int32_t&, double,
                     bool& isValue, double& value, StringRef errorText, void* data)
{
    // Only while the parser is scanning and the name matches "X" is the token reported as a value,
    // read from the SampleVariable; every other case fails with "Unknown token".
    if (scanning && EqualCap_Strings(name, "X")) {
        isValue = true;
        value = static_cast<SampleVariable*>(data)->Value;
        return true;
    }
    Assign_Strings(errorText, "Unknown token");
    return false;
}

void EvaluatePerSample(benchmark::State& state, const char* formula)
{
    InitModule_LongMath();
    InitModule_EncodeUt();
    // Samples are sin(0.001 * i), so they stay within [-1, 1].
    std::vector<double> samples(kSamples), results(kSamples);
    for (int32_t i = 0; i < kSamples; ++i)
        samples[i] = std::sin(0.001 * i);
    char text[256];
    // The formula is copied into a fixed 256-char buffer; both formulas used here are far shorter.
    Assign_Strings(text, ConstStringRef(formula, int32_t(std::char_traits<char>::length(formula))));
    char error[80];
    SampleVariable variable{0.0};
    for (auto _ : state) {
        for (int32_t i = 0; i < kSamples; ++i) {
            variable.Value = samples[i];
            // Position is reset on every call so each evaluation parses from the start of the
            // text.
            int32_t position = 0;
            if (!StringToReal_Parser(text, results[i], error, position, SampleExtension, &variable)) {
                // The first failing sample reports the parser's error text and ends the benchmark.
                state.SkipWithError(error);
                return;
            }
        }
        benchmark::DoNotOptimize(results.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSamples));
}

void BM_LinearEquation(benchmark::State& state) { EvaluatePerSample(state, "X*2.5+1"); }
void BM_EquationWithFunctions(benchmark::State& state)
{
    EvaluatePerSample(state, "(X-0.25)*1.5e-3/(1+EXP(-X/0.02))+SIN(X)");
}

BENCHMARK(BM_LinearEquation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EquationWithFunctions)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::RunWithGoals(argc, argv, [](const bench::GoalReporter& r) {
        const auto rate = [&](const char* name, const char* figure, double goal) {
            // A goal is reported only for a benchmark that actually ran, as millions of
            // evaluations per second: 20 for the linear formula, 10 for the one with functions.
            if (r.Seconds(name) > 0.0)
                bench::ReportGoal(figure, r.Counter(name, "items_per_second") / 1e6, "M evaluations/s", goal);
        };
        rate("BM_LinearEquation", "evaluator, \"X*2.5+1\"", 20.0);
        rate("BM_EquationWithFunctions", "evaluator, an equation with functions", 10.0);
    });
}
