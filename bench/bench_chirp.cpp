// Chirp spectroscopy after a sweep: ComputeSweep_Chirp on a sweep of four
// chirps of 2^16 points (average, transform, derived data, result traces),
// beside the transform bench_fft measures at 2^16 points; the goal is at
// most three times its time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "datafiles/DataFile.h"
#include "datafiles/Pulsed.h"
#include "datafiles/TreeProcs.h"
#include "datafiles/TreeTools.h"
#include "echem/Chirp.h"
#include "runtime/Buffer.h"
#include "runtime/FFTReal.h"
#include "runtime/TermIO.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

namespace {

// Each chirp has 2^16 = 65,536 points at 10 us a point, so one chirp lasts 0.65536 s and the sweep
// holds four of them.
constexpr int32_t N = 1 << 16;
constexpr int32_t Chirps = 4;
constexpr double Dt = 1e-5;

// Built once and shared by every iteration. The parent trace points into samples, and each result
// trace points into one of the vectors in results, so neither container may be resized while the
// tree refers to them.
struct World {
  StimulationRecord* seq = nullptr;
  SeriesRecord* series = nullptr;
  SweepRecord* sweep = nullptr;
  std::vector<float> samples;
  std::vector<std::vector<float>> results;

  World() {
    InitModule_Buffer();
    InitModule_TermIO();
    EchoToStdout_TermIO = false;
    InitModule_StimBase();
    // Every setting starts at zero; only SpectroscopyOn is switched on, so the sweep's computation
    // runs with all other options off.
    std::memset(&Settings_Setup, 0, sizeof Settings_Setup);
    Settings_Setup.SpectroscopyOn = true;
    InitModule_Stim();
    InitModule_StimDecode();
    InitModule_Pulsed();
    InitModule_DataFile();
    InitModules_TreeProcs();
    InitModules_Chirp();
    TreeHandle& h = State_StimBase.Trees;
    CreateTrees_TreeTools(h);
    seq = static_cast<StimulationRecord*>(Create_Tree(h.StimTree, h.StimRoot));
    seq->SampleInterval = Dt;
    seq->NumberSweeps = 1;
    seq->HasQuadraticChirp = true;
    auto* d = static_cast<StimChannelRecord*>(Create_Tree(h.StimTree, seq));
    d->DacMode = ModeAnalog_Stim;
    d->StimToDac = Spectroscopy_Stim;
    d->ChirpKind = SpectroscopyKind_Chirp;
    d->ChirpMinPoints = 4.0;
    d->ChirpAmplitude = 0.01;
    d->AdcMode = ModeAnalog_Stim;
    d->LinkChannel = 1;
    d->CompressionFactor = 1;
    for (int32_t i = 0; i < Chirps; ++i) {
      auto* g = static_cast<StimSegmentRecord*>(Create_Tree(h.StimTree, d));
      g->SegmentClass = Chirp_Stim;
      g->StoreKind = Stored_Stim;
      // N * Dt = 65,536 * 1e-5 = 0.65536 s, so each stored chirp segment spans exactly N samples.
      g->Duration = N * Dt;
    }
    CheckChannel_Chirp(seq, d, false);
    d->QuadraticChirp = true;
    void* group = nullptr;
    void* s = nullptr;
    void* w = nullptr;
    AddGroup_TreeTools(h.DataTree, h.DataRoot, group, 1, 0);
    AddSeries_TreeTools(h.DataTree, group, s, 0);
    AddSweep_TreeTools(h.DataTree, s, w, 0);
    series = static_cast<SeriesRecord*>(s);
    sweep = static_cast<SweepRecord*>(w);
    sweep->SweepCount = 1;
    // The parent: a resistor's response, the template scaled.
    std::span<const float> t = Create_FFT_Template(N);
    // Four copies of the template, each scaled by 1e-6, give the parent 4 * 65,536 = 262,144
    // samples.
    for (int32_t c = 0; c < Chirps; ++c)
      for (float v : t) samples.push_back(v * 1e-6f);
    // Adds one trace to the sweep, shown at display index count, on DA and AD channel 1, sampled
    // at Dt.
    auto trace = [&](int32_t count) {
      void* record = nullptr;
      AddTrace_TreeTools(h.DataTree, sweep, record, 0);
      auto* r = static_cast<TraceRecord*>(record);
      r->DisplayIndex = count;
      r->DAChannel = 1;
      r->ADChannel = 1;
      r->XInterval = Dt;
      r->AverageCount = 1;
      return r;
    };
    TraceRecord* parent = trace(1);
    parent->SourceKind = ModeAnalog_Stim;
    parent->SampleBuffer = samples.data();
    parent->LoadedPoints = parent->DataPoints = int32_t(samples.size());
    // Eight buffers of N zeros, sized once here; their data pointers stay valid because the
    // vectors are never resized afterwards.
    results.assign(8, std::vector<float>(size_t(N), 0.0f));
    for (int32_t k = 0; k < 8; ++k) {
      TraceRecord* r = trace(2 + k);
      r->DataKind |= ComputedTrace_Pulsed;
      r->SourceKind = ModeVirtual_Stim;
      // The k-th virtual trace takes the source number Avg_Chirp + k, so the eight results follow
      // on from Avg_Chirp in order.
      r->SourceNumber = int16_t(Avg_Chirp + k);
      r->SampleBuffer = results[size_t(k)].data();
      r->LoadedPoints = r->DataPoints = N;
    }
  }
};

World& TheWorld() {
  // A function-local static is built on the first call only; later calls and repetitions reuse the
  // same trees and buffers.
  static World w;
  return w;
}

void BM_ComputeSweep_Chirp(benchmark::State& state) {
  World& w = TheWorld();
  for (auto _ : state) {
    // The result traces are refilled in place: give them their room back.
    for (int32_t e = 2; e <= Entries_Tree(w.sweep); ++e)
      static_cast<TraceRecord*>(Get_Tree(w.sweep, e))->LoadedPoints = N;
    // A failed computation marks the run as skipped, but the loop still goes on to its next
    // iteration.
    if (!ComputeSweep_Chirp(w.series, w.sweep, w.seq, false)) state.SkipWithError("computation failed");
    benchmark::DoNotOptimize(w.results[2].data());
  }
  // Each iteration counts 65,536 * 4 = 262,144 samples.
  state.SetItemsProcessed(state.iterations() * int64_t(N) * Chirps);
}

void BM_Transform(benchmark::State& state) {
  std::vector<float> re(static_cast<size_t>(N)), im(static_cast<size_t>(N));
  // The input is a slow sine, written once outside the timed loop.
  for (int32_t i = 0; i < N; ++i) re[size_t(i)] = float(std::sin(0.01 * i));
  for (auto _ : state) {
    // As bench_fft measures a transform of 2^16 points: forward, reverse, rescale.
    Forward_FFTReal(N, re, im);
    Reverse_FFTReal(N, re, im);
    // The 1/N rescale, here 1/65,536, runs inside the timed loop, so it counts toward the
    // transform's time.
    for (int32_t i = 0; i < N; ++i) {
      re[size_t(i)] *= 1.0f / N;
      im[size_t(i)] *= 1.0f / N;
    }
    benchmark::DoNotOptimize(re.data());
  }
}

// Both benchmarks report in milliseconds, so the sweep's time can be read directly against three
// times the transform's.
BENCHMARK(BM_ComputeSweep_Chirp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Transform)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
