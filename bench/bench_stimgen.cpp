// The DA template generator on a long sweep: 8 analog DA channels and the
// digital word, 1e6 samples each, constant, ramp, sine and square segments
// whose levels change from sweep to sweep, so every sweep is generated anew.
// Reports how many times faster than the sweep runs (5 us per sample) the
// templates are built; the goal is at least 100.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "daq/BrioBase.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "stimulus/CheckStim.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"
#include "stimulus/StimFile.h"
#include "stimulus/StimGen.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

namespace {

// One sweep holds 1e6 samples at 5 us each, so it lasts 5 s. Sweeps runs from 1 to 10 before the
// numbering starts again.
constexpr int32_t Samples = 1000000;
constexpr double Interval = 5e-6;
constexpr int32_t Sweeps = 10;

// Builds a root with one stimulation and 9 channels. Channels 0 to 7 are analog DA, and the ninth
// drives the digital port. Each channel has four segments (constant, ramp, sine, square) of
// 250,000 × 5e-6 = 1.25 s each. The tree is handed back through the reference so the caller can
// shut it down.
StimulationRecord* MakeSequence(TreeDescriptor*& tree) {
  tree = Define_StimFile("BenchStim.VN");
  void* root = Create_Tree(tree, nullptr);
  FillDefaultRoot_PgfPool(static_cast<StimRootRecord*>(root));
  auto* s = static_cast<StimulationRecord*>(Create_Tree(tree, root));
  FillDefaultStimulation_PgfPool(s, "Bench");
  s->SampleInterval = Interval;
  s->NumberSweeps = Sweeps;
  s->NumberLeaks = 0;
  const uint8_t classes[] = {Constant_Stim, Ramp_Stim, Sine_Stim, Square_Stim};
  for (int32_t k = 0; k <= 8; ++k) {
    auto* c = static_cast<StimChannelRecord*>(Create_Tree(tree, s));
    FillDefaultChannel_PgfPool(c);
    c->StimToDac = 0;
    c->DacMode = k < 8 ? ModeAnalog_Stim : ModeDigitalPort_Stim;
    c->DacChannel = int16_t(k < 8 ? k : 0);
    c->OwnSegmentTime = true;
    c->SineKind = 0;
    c->SineCycle = 1e-3;
    c->SquareKind = 0;
    c->SquareCycle = 2e-3;
    c->SquareBaseIncrement = 1e-4;
    for (int32_t j = 0; j < 4; ++j) {
      auto* g = static_cast<StimSegmentRecord*>(Create_Tree(tree, c));
      FillDefaultStimSegment_PgfPool(s, g);
      g->SegmentClass = classes[j];
      g->Duration = Samples / 4 * Interval;
      // Analog segment j starts at 0.01 × (j + 1) and steps by 0.001 per sweep. On the digital
      // channel the levels are whole words 1 to 4, stepping by 1.
      g->Voltage = k < 8 ? 0.01 * (j + 1) : double(j + 1);
      g->DeltaVIncrement = k < 8 ? 0.001 : 1.0;
      g->DurationIncMode = 0;
    }
  }
  ComputeFixed_CheckStim(root);
  return s;
}

void BM_StimulusTemplates(benchmark::State& state) {
  InitModule_Buffer();
  InitModule_TermIO();
  EchoToStdout_TermIO = false;
  InitModule_StimBase();
  InitModule_BrioBase();
  InitModule_Stim();
  InitModule_StimFile();
  InitModule_StimGen();
  // Room for the 1e6 samples plus 64 spare points. There are 9 traces: 8 analog and 1 digital.
  State_StimBase.MaxStimPoints = Samples + 64;
  State_StimBase.MaxStimTraces = 9;
  BufferDescriptor* heap = Create_Buffer("ScratchHeap.VN", BufferOrganization::heap);
  void* vector = nullptr;
  // Four bytes per point plus 16: 1,000,064 × 4 + 16 = 4,000,272 bytes of scratch.
  const int32_t size = State_StimBase.MaxStimPoints * 4 + 16;
  Allocate_Buffer(heap, size, vector);
  State_StimBase.ScratchHeap = heap;
  State_StimBase.ScratchVector = vector;
  State_StimBase.ScratchSize = size;
  TreeDescriptor* tree = nullptr;
  StimulationRecord* s = MakeSequence(tree);
  int32_t sweep = 0;
  int32_t total = 0;
  int32_t leak = 0;
  const auto started = std::chrono::steady_clock::now();
  for (auto _ : state) {
    // Starting from 0, this gives sweeps 1, 2, …, 10, 1, … so every iteration builds a sweep whose
    // levels differ from the one before.
    sweep = sweep % Sweeps + 1;
    if (!Stimulus_StimGen(s, sweep, total, leak, 0, 0, false)) state.SkipWithError("generation failed");
    // Reading one generated sample keeps the generation from being optimized away.
    benchmark::DoNotOptimize(MainPulse_StimGen[7][Samples / 2]);
  }
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const double sweepSeconds = total * Interval;
  const double generation = elapsed / double(state.iterations());
  state.counters["sweep_s"] = sweepSeconds;
  // This is the sweep's duration divided by the mean wall time per iteration. For example, a 5 s
  // sweep built in 25 ms gives 200.
  state.counters["x_real_time"] = sweepSeconds / generation;
  std::printf("sweep of %.3f s generated in %.2f ms: %.0f x real time\n", sweepSeconds, 1e3 * generation,
              sweepSeconds / generation);
  Shutdown_StimGen();
  Shutdown_Tree(tree);
}
BENCHMARK(BM_StimulusTemplates)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
