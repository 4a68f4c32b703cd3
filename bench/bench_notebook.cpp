// Appending to the notebook at its line cap: every new line drops the oldest,
// so this is the notebook's steady state during a long experiment.
#include <benchmark/benchmark.h>

#include "runtime/Buffer.h"
#include "runtime/BufferText.h"
#include "runtime/TermIO.h"

namespace {

constexpr int32_t kAppends = 100'000;

void BM_NotebookAppendsAtTheCap(benchmark::State& state)
{
    InitModule_Buffer();
    InitModule_TermIO();
    EchoToStdout_TermIO = false;
    // Fill the notebook to its cap first.
    for (int32_t i = 0; i < NotebookMaxLines_TermIO; ++i)
        WriteLine_TermIO("Series 1, sweep 12: Imon 1.234 nA, Vmon -70.0 mV");
    for (auto _ : state) {
        for (int32_t i = 0; i < kAppends; ++i)
            WriteLine_TermIO("Series 1, sweep 12: Imon 1.234 nA, Vmon -70.0 mV");
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kAppends));
    BufferDescriptor* list = Lookup_Buffer("/Shell/List");
    if (list == nullptr || RecordCount_BufferText(list) != NotebookMaxLines_TermIO)
        state.SkipWithError("the notebook did not keep its line cap");
    Shutdown_Buffer();
}

BENCHMARK(BM_NotebookAppendsAtTheCap)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
