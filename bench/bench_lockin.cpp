// The lock-in computation over a sweep of 1e7 samples (200 points per cycle,
// 10 cycles per average, "Sine + DC", all 13 result kinds), against the
// theoretical stimulus and against a measured stimulus trace; and the same
// samples fed chunk by chunk as a continuous recording hands them over
// (100 ms chunks at 100 kHz). Goal: 5e8 samples per second each.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "datafiles/Pulsed.h"
#include "datafiles/PulsedFile.h"
#include "lockin/LockIn.h"
#include "lockin/LockInCalc.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "stimulus/StimFile.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

namespace {

// The sweep's length: with PerCycle 200 and LockInAverage 10 it gives 10000000 / (200 * 10) = 5000
// result points per kind.
constexpr int32_t Samples = 10000000;
constexpr int32_t PerCycle = 200;
// The sample interval: 1e-5 s is 100 kHz, so one sine cycle of PerCycle samples lasts 200 * 1e-5 =
// 2 ms.
constexpr double Dt = 1e-5;
// Chunk divides Samples exactly, so the chunked benchmark covers the sweep in 1000 calls with no
// short last chunk.
constexpr int32_t Chunk = 10000;  // 100 ms at 100 kHz

// Holds a stimulus tree and a data tree built to match each other. The trace records point into
// the sample vectors owned here through SampleBuffer, so those vectors must outlive the trees and
// must not be resized once AddTrace has run.
struct World {
  TreeDescriptor* stimTree = nullptr;
  TreeDescriptor* dataTree = nullptr;
  StimulationRecord* sequence = nullptr;
  SeriesRecord* series = nullptr;
  SweepRecord* sweep = nullptr;
  TraceRecord* parent = nullptr;
  TraceRecord* stimulus = nullptr;
  std::vector<float> parentSamples, stimulusSamples;
  std::vector<std::vector<float>> results;

  // When measured is true, LockInSkip becomes 1 and LockInVChannel becomes 2, the count given to
  // the stimulus trace below; when false, both stay 0.
  explicit World(bool measured) {
    InitModule_Buffer();
    InitModule_TermIO();
    EchoToStdout_TermIO = false;
    InitModule_StimBase();
    // Clears all of Settings_Setup before the lock-in modules are started.
    std::memset(&Settings_Setup, 0, sizeof Settings_Setup);
    ProgramKind_StimBase = KindPatchClamp_StimBase;
    InitModule_Stim();
    InitModule_StimDecode();
    InitModule_StimFile();
    InitModule_Pulsed();
    InitModule_PulsedFile();
    InitModules_LockIn();
    // The lock-in parameters live in module state reached through LockInPtr_LockInCalc, so they
    // are set only after InitModules_LockIn.
    LockInParams& p = *LockInPtr_LockInCalc;
    p.LMode = 1;
    p.Calibration = 2;
    p.ManualAttenuation = 1.0;

    stimTree = Define_StimFile("BenchStim.VN");
    void* root = Create_Tree(stimTree, nullptr);
    sequence = static_cast<StimulationRecord*>(Create_Tree(stimTree, root));
    sequence->NumberSweeps = 1;
    sequence->SampleInterval = Dt;
    sequence->HasLockInWave = true;
    auto* d = static_cast<StimChannelRecord*>(Create_Tree(stimTree, sequence));
    d->DacMode = ModeAnalog_Stim;
    d->StimToDac = LockInStim_Stim;
    d->SineKind = 2;
    d->LockInSine = true;
    // SineCycle is 200 * 1e-5 = 2e-3 s, so each cycle spans exactly PerCycle samples and matches
    // the i % PerCycle phase of the generated data.
    d->SineCycle = PerCycle * Dt;
    d->SineAmplitude = 0.01;
    d->Holding = -0.06;
    d->LockInAverage = 10;
    d->LockInSkip = measured ? 1 : 0;
    d->LockInVChannel = measured ? 2 : 0;
    d->AdcMode = ModeAnalog_Stim;
    d->LinkChannel = 1;
    d->CompressionFactor = 1;
    auto* g = static_cast<StimSegmentRecord*>(Create_Tree(stimTree, d));
    g->SegmentClass = Sine_Stim;
    g->StoreKind = Stored_Stim;
    g->Voltage = -0.06;
    // A single segment covers the whole sweep: 1e7 * 1e-5 = 100 s.
    g->Duration = Samples * Dt;
    // Adds one virtual AD channel per result kind, numbered 1 to Kinds_LockIn, each linked to
    // channel 1; Avg_LockIn gets no channel.
    for (int32_t kind = 1; kind <= Kinds_LockIn; ++kind) {
      if (kind == Avg_LockIn) continue;
      auto* r = static_cast<StimChannelRecord*>(Create_Tree(stimTree, sequence));
      r->AdcMode = ModeVirtual_Stim;
      r->AdcChannel = int16_t(kind);
      r->LinkChannel = 1;
    }

    dataTree = Define_PulsedFile("BenchData.VN");
    void* dataRoot = Create_Tree(dataTree, nullptr);
    void* group = Create_Tree(dataTree, dataRoot);
    series = static_cast<SeriesRecord*>(Create_Tree(dataTree, group));
    sweep = static_cast<SweepRecord*>(Create_Tree(dataTree, series));
    sweep->SweepCount = 1;
    parentSamples.resize(Samples);
    stimulusSamples.resize(Samples);
    for (int32_t i = 0; i < Samples; ++i) {
      // The phase repeats every PerCycle samples, so every cycle holds identical values.
      const double th = 2.0 * M_PI * (i % PerCycle) / PerCycle;
      // A constant -1.2e-10 (that is, -0.06 * 2e-9) plus 1e-10 sin and 1.2e-10 cos of the phase.
      parentSamples[size_t(i)] = float(-0.06 * 2e-9 + 0.01 * (1e-8 * std::sin(th) + 1.2e-8 * std::cos(th)));
      // Holding -0.06 plus a 0.01 sine, the same values as Holding and SineAmplitude on the DA
      // channel.
      stimulusSamples[size_t(i)] = float(-0.06 + 0.01 * std::sin(th));
    }
    parent = AddTrace(1, 1, 1, ModeAnalog_Stim, 0, parentSamples.data(), Samples);
    stimulus = AddTrace(2, 1, 1, ModeAnalog_Stim, 0, stimulusSamples.data(), Samples);
    // For example, 10000000 / (200 * 10) = 5000 points.
    const int32_t points = Samples / (PerCycle * 10);
    // Indexed directly by kind, so there are Kinds_LockIn + 1 slots; slot 0 and the Avg_LockIn
    // slot stay without a trace.
    results.assign(Kinds_LockIn + 1, std::vector<float>(size_t(points)));
    // Computed traces are numbered from 3, after parent (1) and stimulus (2).
    int32_t count = 3;
    for (int32_t kind = 1; kind <= Kinds_LockIn; ++kind) {
      if (kind == Avg_LockIn) continue;
      TraceRecord* t = AddTrace(count++, 1, 0, ModeVirtual_Stim, kind, results[size_t(kind)].data(), points);
      t->DataKind |= ComputedTrace_Pulsed;
    }
  }
  // Both trees are shut down here; the sample vectors are destroyed only after this body runs.
  ~World() {
    Shutdown_Tree(dataTree);
    Shutdown_Tree(stimTree);
  }

  // Appends a trace under the sweep over caller-owned samples; BufferBytes is 4 bytes per float,
  // so 1e7 points give 4e7 bytes, which fits int32_t.
  TraceRecord* AddTrace(int32_t count, int32_t da, int32_t ad, uint8_t kind, int32_t number, float* samples,
                        int32_t points) {
    auto* t = static_cast<TraceRecord*>(Create_Tree(dataTree, sweep));
    t->DisplayIndex = count;
    t->TraceCount = count;
    t->DAChannel = da;
    t->ADChannel = ad;
    t->SourceKind = kind;
    t->SourceNumber = int16_t(number);
    t->XInterval = Dt;
    t->SampleBuffer = samples;
    t->LoadedPoints = t->DataPoints = points;
    t->BufferBytes = points * int32_t(sizeof(float));
    return t;
  }
};

void BM_ComputeSweep(benchmark::State& state) {
  // Argument 0 runs against the theoretical stimulus, argument 1 against the measured stimulus
  // trace.
  World world(state.range(0) != 0);
  for (auto _ : state) {
    const bool ok = ComputeSweep_LockIn(world.series, world.sweep, world.sequence, false, false);
    benchmark::DoNotOptimize(ok);
  }
  // Counting samples makes items_per_second directly comparable to the 5e8 goal.
  state.SetItemsProcessed(state.iterations() * Samples);
  state.SetLabel(state.range(0) != 0 ? "measured stimulus" : "theoretical stimulus");
}
BENCHMARK(BM_ComputeSweep)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ComputeChunks(benchmark::State& state) {
  World world(false);
  for (auto _ : state) {
    // Each iteration repeats the whole sequence of setup, sweep init, chunks, results and finish,
    // so per-recording setup is included in the timing.
    SetupContinuous_LockInCalc(world.sequence, nullptr);
    InitContinuousSweep_LockInCalc(world.sequence, world.sweep, world.series);
    // Offsets run 0, 10000, ..., 9990000, each call handing over Chunk samples of the parent
    // trace.
    for (int32_t done = 0; done < Samples; done += Chunk) ComputeChunk_LockInCalc(world.sequence, 1, done, Chunk, world.parent);
    ComputeResults_LockInCalc();
    FinishContinuous_LockInCalc();
  }
  state.SetItemsProcessed(state.iterations() * Samples);
}
BENCHMARK(BM_ComputeChunks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
