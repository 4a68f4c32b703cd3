// The trace equation with the program's extension against the plain
// evaluator, per sample of a sweep of 1e6 samples: "tr[2]*2+tb[1]-y" reads a
// second trace of the sweep and trace buffer 1 at each index, "X*2.5+1" only
// the sample. The last line gives the ratio of the two beside its goal.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "acquisition/TraceBuffer.h"
#include "bench/BenchGoal.h"
#include "runtime/Buffer.h"
#include "runtime/EncodeUt.h"
#include "runtime/LongMath.h"
#include "runtime/Parser.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "tools/ParserProcs.h"

namespace {

constexpr int32_t kSamples = 1'000'000;

std::vector<float>& SecondTrace() {
  static std::vector<float> samples(kSamples);
  return samples;
}
std::vector<float>& Buffer1() {
  static std::vector<float> samples(kSamples);
  return samples;
}
int SweepTag = 0;
SweepRecord* const TheSweep = reinterpret_cast<SweepRecord*>(&SweepTag);

// The sweep's trace 2 with its samples in memory.
bool SweepTraces(int32_t count, SweepRecord* sweep, TraceRecord*& trace, float*& data, int32_t& points,
                 StringRef message) {
  trace = nullptr;
  data = nullptr;
  if (count != 2 || sweep != TheSweep) {
    Assign_Strings(message, "Trace-1 not found");
    return false;
  }
  data = SecondTrace().data();
  points = kSamples;
  return true;
}

void Prepare() {
  static bool done = false;
  if (done) return;
  done = true;
  InitModule_Buffer();
  InitModule_LongMath();
  InitModule_EncodeUt();
  InitSettings_SetupProcs(false);
  InitModule_Parser();
  InitModule_TraceBuffer();
  Settings_Setup.ShownTraces = 4;
  for (int32_t i = 0; i < kSamples; ++i) {
    SecondTrace()[i] = float(std::cos(0.001 * i));
    Buffer1()[i] = float(0.5 * std::sin(0.002 * i));
  }
  BufferInstance_TraceBuffer[0] = Buffer1().data();
  Current_TraceBuffer[0].points = kSamples;
}

struct Sample {
  double value;
};

bool PlainExtension(bool scanning, ConstStringRef name, ConstStringRef, int32_t&, double, bool& isValue,
                    double& value, StringRef errorText, void* data) {
  if (scanning && EqualCap_Strings(name, "X")) {
    isValue = true;
    value = static_cast<Sample*>(data)->value;
    return true;
  }
  Assign_Strings(errorText, "Unknown token");
  return false;
}

void BM_PlainEvaluator(benchmark::State& state) {
  Prepare();
  std::vector<double> results(kSamples);
  char text[] = "X*2.5+1";
  char error[128];
  Sample sample{0.0};
  for (auto _ : state) {
    for (int32_t i = 0; i < kSamples; ++i) {
      sample.value = double(SecondTrace()[i]);
      int32_t position = 0;
      if (!StringToReal_Parser(text, results[i], error, position, PlainExtension, &sample)) {
        state.SkipWithError(error);
        return;
      }
    }
    benchmark::DoNotOptimize(results.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kSamples));
}

void BM_TraceVariables(benchmark::State& state) {
  Prepare();
  std::vector<double> results(kSamples);
  char text[] = "tr[2]*2+tb[1]-y";
  char error[128];
  ParserExtensionArgs args;
  InitExtensionArgs_ParserProcs(args);
  args.traceVars = true;
  args.traceContext = TheSweep;
  args.traceCountToData = SweepTraces;
  for (auto _ : state) {
    for (int32_t i = 0; i < kSamples; ++i) {
      args.index = i;
      args.y = double(SecondTrace()[i]);
      int32_t position = 0;
      if (!StringToReal_Parser(text, results[i], error, position, ParserExtension_ParserProcs, &args)) {
        state.SkipWithError(error);
        return;
      }
    }
    benchmark::DoNotOptimize(results.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kSamples));
}

// Several runs each, and the ratio of the fastest: on a machine shared with
// other work a single run of either may be slowed by half.
BENCHMARK(BM_PlainEvaluator)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_TraceVariables)->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithGoals(argc, argv, [](const bench::GoalReporter& r) {
    const double plain = r.Seconds("BM_PlainEvaluator"), traces = r.Seconds("BM_TraceVariables");
    if (plain > 0.0 && traces > 0.0)
      bench::ReportGoal("trace variables / plain evaluator, fastest time per sample", traces / plain, "", 2.0,
                        bench::Goal::AtMost);
  });
}
