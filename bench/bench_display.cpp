// Drawing speed of the oscilloscope: a sweep of four traces of 1e6 samples,
// just acquired, drawn from the acquisition buffers through the display's
// slots and the polyline reduction into an 800 x 500 off-screen area with
// grid and labels, and copied to the screen; measured against the bare
// reduction of the same samples in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <vector>

#include "appenv/FastGraph.h"
#include "appenv/GraphPoly.h"
#include "appenv/Graphics.h"
#include "appenv/MacEnv.h"
#include "appenv/tests/GraphicsScene.h"
#include "datafiles/Pulsed.h"
#include "datafiles/TempBuffer.h"
#include "display/Display.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

namespace {

constexpr int32_t Traces = 4;
constexpr int32_t Samples = 1000000;

std::vector<float> Trace(int32_t k) {
  std::vector<float> s(size_t(Samples), 0.0f);
  for (int32_t i = 0; i < Samples; ++i)
    s[size_t(i)] = float(std::sin(double(i) * 1e-4 * (k + 1)) + 0.1 * std::sin(double(i) * 0.7));
  return s;
}

// The CPU time of this thread, the clock the benchmark's own rates use: the
// ratio to the bare reduction holds even while other work shares the machine.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// The bare reduction of the sweep's samples into the same area, seconds per sweep.
double BareSweep(GraphicsWindow* w, const std::vector<std::vector<float>>& data) {
  SetScaling_Graphics(w, 0.0, -1.5, 1.0, 1.5);
  constexpr int32_t repeats = 20;
  const double start = ThreadSeconds();
  for (int32_t r = 0; r < repeats; ++r)
    for (int32_t k = 0; k < Traces; ++k)
      PolylineReal_GraphPoly(w, 39 - k, 0.0, 1.0, data[size_t(k)].data(), Samples, true, false, false);
  return (ThreadSeconds() - start) / repeats;
}

void BM_DisplaySweep(benchmark::State& state) {
  GraphicsScene screen(820, 520);
  FontFactor_MacEnv = 1.0;
  InitModule_TermIO();
  EchoToStdout_TermIO = false;
  InitModule_StimBase();
  State_StimBase.MaxSamplePoints = Samples;
  std::memset(&Settings_Setup, 0, sizeof Settings_Setup);
  ConfigurationRecord& c = Settings_Setup;
  for (int32_t i = 0; i < DisplaySlots_Setup; ++i) {
    c.DispGain[i] = c.AutoGain[i] = 1.0;
    c.DrawKind[i] = Show_Display | Vector_Display;
    c.TraceRGB[i] = RGBColor{0xFFFF, 0, 0};
  }
  c.OsciBackRGB = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
  c.GridRGB = RGBColor{0x8000, 0x8000, 0x8000};
  c.EndTime = 1.0;
  c.GridMode = 1;
  c.GridXdigits = c.GridYdigits = 5;
  InitModule_Pulsed();
  InitModule_TempBuffer();
  InstallLookups_Display();
  GraphicsWindow* area = CreateWindowInt_Graphics(screen.root, 10, 10, 810, 510);
  GraphicsWindow* twin = CreateOffscreenWindow_FastGraph(area);
  if (twin == nullptr) {
    state.SkipWithError("no off-screen twin");
    return;
  }
  SetWindows_Display(area, twin);

  TreeDescriptor* tree =
      Define_Tree("BenchPulsed.VN", Levels_Pulsed, RamSizes_Pulsed, RamSizes_Pulsed, nullptr, nullptr, nullptr);
  void* root = Create_Tree(tree, nullptr);
  auto* group = static_cast<GroupRecord*>(Create_Tree(tree, root));
  auto* series = static_cast<SeriesRecord*>(Create_Tree(tree, group));
  series->PageWidth = 1.0;
  auto* sweep = static_cast<SweepRecord*>(Create_Tree(tree, series));
  sweep->SweepCount = 1;
  std::vector<std::vector<float>> data;
  for (int32_t k = 0; k < Traces; ++k) {
    data.push_back(Trace(k));
    auto* t = static_cast<TraceRecord*>(Create_Tree(tree, sweep));
    t->TraceCount = t->DisplayIndex = k + 1;
    t->TraceAuxByte = 1;
    t->XInterval = 1.0 / Samples;
    t->YRange = 1.5;
    std::strcpy(t->YUnit, "A");
    std::strcpy(t->XUnit, "s");
    t->SampleBuffer = data.back().data();  // the acquisition buffer
    t->LoadedPoints = t->DataPoints = Samples;
  }

  const double bare = BareSweep(twin, data);
  double drawing = 0.0;
  for (auto _ : state) {
    const double start = ThreadSeconds();
    Erase_Display(true, true);  // a fresh area: grid and labels each time
    if (!DoSweep_Display(group, series, sweep, false, false, false, false)) state.SkipWithError("sweep not drawn");
    benchmark::DoNotOptimize(twin->Polylines[1].Count);
    drawing += ThreadSeconds() - start;
  }
  const double perSweep = drawing / double(std::max<int64_t>(1, int64_t(state.iterations())));
  state.SetItemsProcessed(int64_t(state.iterations()) * Traces * Samples);
  state.counters["samples/s"] = benchmark::Counter(double(state.iterations()) * Traces * Samples,
                                                   benchmark::Counter::kIsRate);
  state.counters["bare samples/s"] = double(Traces) * Samples / bare;
  state.counters["bare ms/sweep"] = bare * 1e3;
  // How much the display adds to the bare reduction: 1 would be nothing.
  state.counters["ratio to bare"] = perSweep / bare;
  SetWindows_Display(nullptr, nullptr);
  Shutdown_Tree(tree);
  Shutdown_TempBuffer();
}
BENCHMARK(BM_DisplaySweep)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
