// Loading a stimulus pool with every check its loader runs, for sequences at
// the sweep limit of the sequence editor (32767 sweeps): durations and levels
// that grow from sweep to sweep, scan-rate ramps, and a last-segment holding
// that adds to the one before (relative to the membrane), on two channels
// that share their timing. The checks look at the sweeps the increment rules
// can reach extremes in, and carry the holding from sweep to sweep, so the
// load costs what the stored records cost, however many sweeps they claim.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "daq/BrioBase.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"
#include "stimulus/StimFile.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "storage/TreeFiles.h"

namespace {

constexpr int32_t Sweeps = 32767;

void AddSequence(TreeDescriptor* tree, void* root, const char* name, bool scanRates) {
  auto* s = static_cast<StimulationRecord*>(Create_Tree(tree, root));
  FillDefaultStimulation_PgfPool(s, ConstStringRef(name, int32_t(std::strlen(name)) - 1));
  s->NumberSweeps = Sweeps;
  s->NumberLeaks = 0;
  s->SampleInterval = 1e-4;
  s->UseScanRates = scanRates;
  for (int16_t dac = 0; dac < 2; ++dac) {
    auto* c = static_cast<StimChannelRecord*>(Create_Tree(tree, s));
    FillDefaultChannel_PgfPool(c);
    c->StimToDac = RelativeToVmemb_Stim;
    c->SetLastSegAmpl = true;
    c->DacChannel = dac;
    c->AdcChannel = dac;
    for (int32_t j = 0; j < 4; ++j) {
      auto* g = static_cast<StimSegmentRecord*>(Create_Tree(tree, c));
      FillDefaultStimSegment_PgfPool(s, g);
      g->SegmentClass = j == 2 ? Ramp_Stim : Constant_Stim;
      g->Duration = 0.002;
      g->ScanRate = 10.0;
      g->DurationIncMode = Increase_Stim;
      g->DeltaTIncrement = j == 1 ? 1e-7 : 0.0;
      g->Voltage = 1e-7;
      g->VoltageIncMode = Increase_Stim;
      g->DeltaVIncrement = j == 3 ? 1e-9 : 0.0;
    }
  }
}

void BM_LoadPoolAtTheSweepLimit(benchmark::State& state) {
  InitModule_Buffer();
  InitModule_TermIO();
  EchoToStdout_TermIO = false;
  InitModule_StimBase();
  InitModule_BrioBase();
  InitModule_Stim();
  InitModule_StimFile();
  State_StimBase.MaxStimPoints = 100000000;
  State_StimBase.MaxSamplePoints = 100000000;
  State_StimBase.Interactive = false;
  char pattern[] = "/tmp/quorix-bench-pgf-XXXXXX";
  const std::string folder = ::mkdtemp(pattern);
  const std::string path = folder + "/Limit.pgf";
  TreeDescriptor* tree = Define_StimFile("BenchPool.VN");
  void* root = Create_Tree(tree, nullptr);
  FillDefaultRoot_PgfPool(static_cast<StimRootRecord*>(root));
  AddSequence(tree, root, "Durations", false);
  AddSequence(tree, root, "ScanRates", true);
  if (Store_TreeFiles(ConstStringRef(path.c_str(), int32_t(path.size()) - 1), nullptr, tree, true) != 0)
    state.SkipWithError("the pool could not be stored");
  Shutdown_Tree(tree);
  for (auto _ : state) {
    TreeDescriptor* pool = nullptr;
    void* poolRoot = nullptr;
    bool quiet = true;
    if (!LoadFile_PgfPool(ConstStringRef(path.c_str(), int32_t(path.size()) - 1), "BenchLoaded.VN", pool, poolRoot,
                          false, quiet, true, false)) {
      state.SkipWithError("the pool was refused");
      break;
    }
    benchmark::DoNotOptimize(poolRoot);
    Shutdown_Tree(pool);
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_LoadPoolAtTheSweepLimit)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
