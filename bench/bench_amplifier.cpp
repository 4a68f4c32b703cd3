// The amplifier's processing after every sweep: the display mean, the
// trapezoid charge and the break test over 1e7 samples of a current trace.
// A gap-free run hands over every stored block, so this must never be the
// slow side of it: goal at least 500 M samples/s (items_per_second).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "amplifier/Kova5n.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

namespace {

void ProcessData(benchmark::State& state) {
  constexpr int32_t Count = 10'000'000;
  std::vector<float> samples(Count);
  for (int32_t i = 0; i < Count; ++i) samples[i] = float(1e-6 * std::sin(i * 0.001));
  Settings_Setup.ActiveAmpl = 3;
  Settings_Setup.CurrentIn = 0;
  Settings_Setup.VoltageIn = 1;
  State_ZentoTypes = ZentoState{};
  State_ZentoTypes.CurrentAdc = 0;
  State_ZentoTypes.VoltageAdc = 1;
  AmplChannel_Kova5n channel{};
  channel.AdcChannel = 0;
  channel.AdcMode = 1;
  channel.AdcFactor = 1.0;
  channel.IsCurrent = 1;
  channel.BreakMode = BreakMagnitude_Kova5n;
  channel.BreakLevel = 1.0;  // never met: the whole trace is scanned
  AmplTrace_Kova5n trace{};
  trace.SampleInterval = 1e-5;
  for (auto _ : state) {
    bool checkTime = true, update = false;
    const bool goOn = ProcessData_Kova5n(channel, trace, samples.data(), Count, true, true, checkTime, update);
    benchmark::DoNotOptimize(goOn);
    benchmark::DoNotOptimize(State_ZentoTypes.AnodicCharge);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(Count));
}
BENCHMARK(ProcessData)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
