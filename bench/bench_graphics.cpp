// Drawing speed of the graphics layer: reducing long traces to pixel columns,
// joining short ones point to point, and redrawing a whole graph window
// through its off-screen twin.
#include <benchmark/benchmark.h>

#include "bench/BenchGoal.h"

#include <cmath>
#include <vector>

#include "appenv/FastGraph.h"
#include "appenv/Graph.h"
#include "appenv/GraphBase.h"
#include "appenv/GraphPoly.h"
#include "appenv/Graphics.h"
#include "appenv/MacEnv.h"
#include "appenv/ModWindow.h"
#include "appenv/tests/GraphicsScene.h"
#include "platform/gfx/Gfx.h"

namespace {

std::vector<float> Trace(size_t n) {
  std::vector<float> s(n);
  for (size_t i = 0; i < n; ++i) s[i] = float(std::sin(double(i) * 1e-3) + 0.1 * std::sin(double(i) * 0.7));
  return s;
}

// Both overloads draw into slot 0 over the X range 0 to 1, so PolylineColumns can call one name
// and the sample type alone picks the real or the 2-byte path.
void Draw(GraphicsWindow* w, const float* s, int32_t n) {
  PolylineReal_GraphPoly(w, 0, 0.0, 1.0, s, n, true, false, false);
}
void Draw(GraphicsWindow* w, const int16_t* s, int32_t n) {
  PolylineInt16_GraphPoly(w, 0, 0.0, 1.0, s, n, true, false, false);
}

// 1e7 samples into 1,000 pixel columns: the fixed grouping of many samples
// per column, of the real samples of a trace in memory and of the 2-byte
// samples as the AD converter gives them.
template <typename T>
void PolylineColumns(benchmark::State& state) {
  GraphicsScene screen(1100, 400);
  GraphicsWindow* w = CreateWindowInt_Graphics(screen.root, 49, 0, 1051, 400);
  // The real scaling of ±1.2 holds the whole trace, and the integer scaling spans the full int16
  // range that the 2-byte samples use.
  SetScaling_Graphics(w, 0.0, -1.2, 1.0, 1.2);
  SetScalingInt_Graphics(w, 0.0, -32768.0, 1.0, 32767.0);
  const size_t n = 10000000;
  const std::vector<float> real = Trace(n);
  std::vector<T> s(n);
  // The 2-byte samples are the trace times 27000, so a peak of 1.1 becomes about 29,700 and stays
  // below 32,767; the real samples are copied unchanged.
  for (size_t i = 0; i < n; ++i) s[i] = sizeof(T) == 2 ? T(real[i] * 27000.0f) : T(real[i]);
  // The first draw happens outside the timed loop so that the slot gets its buffer here; the
  // pointer taken next is the one every timed draw should reuse.
  Draw(w, s.data(), int32_t(n));
  const int16_t* buffer = w->Polylines[0].Buffer;
  for (auto _ : state) {
    Draw(w, s.data(), int32_t(n));
    benchmark::DoNotOptimize(w->Polylines[0].Buffer);
  }
  // A new buffer in any iteration would put an allocation into the timing, so the run is marked as
  // an error instead of being reported.
  if (w->Polylines[0].Buffer != buffer) state.SkipWithError("the slot's buffer was allocated again");
  // Reports how many points slot 0 holds after 1e7 samples are reduced, which shows the column
  // grouping at work.
  state.counters["columns"] = w->Polylines[0].Count;
  // A rate counter divides the total sample count by the elapsed time, and kInvert turns that into
  // time per sample, shown with base-1000 prefixes.
  state.counters["ns/sample"] =
      benchmark::Counter(double(n) * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                         benchmark::Counter::kIs1000);
  // items_per_second, which main reads for the goal, comes from this figure.
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}
void BM_PolylineColumns(benchmark::State& state) { PolylineColumns<float>(state); }
void BM_PolylineColumnsInt16(benchmark::State& state) { PolylineColumns<int16_t>(state); }
BENCHMARK(BM_PolylineColumns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolylineColumnsInt16)->Unit(benchmark::kMillisecond);

// 1e5 samples at one pixel each: point mode, one line per sample.
void BM_PolylinePoints(benchmark::State& state) {
  GraphicsScene screen(1100, 400);
  const int32_t n = 100000;
  // The window is n + 1 wide and the X scaling runs from 0 to n - 1, so each sample lands on its
  // own pixel and the polyline falls into point mode.
  GraphicsWindow* w = CreateWindowInt_Graphics(screen.root, 0, 0, n + 1, 400);
  SetScaling_Graphics(w, 0.0, -1.2, double(n - 1), 1.2);
  std::vector<float> s = Trace(size_t(n));
  PolylineReal_GraphPoly(w, 0, 0.0, double(n), s.data(), n, true, false, false);
  const int16_t* buffer = w->Polylines[0].Buffer;
  for (auto _ : state) {
    PolylineReal_GraphPoly(w, 0, 0.0, double(n), s.data(), n, true, false, false);
    benchmark::DoNotOptimize(w->Polylines[0].Buffer);
  }
  // Without point mode the figure would measure the column reduction again, so the run is marked
  // as an error.
  if (!w->Polylines[0].PointMode) state.SkipWithError("not point mode");
  if (w->Polylines[0].Buffer != buffer) state.SkipWithError("the slot's buffer was allocated again");
  state.counters["ns/sample"] =
      benchmark::Counter(double(n) * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                         benchmark::Counter::kIs1000);
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_PolylinePoints)->Unit(benchmark::kMillisecond);

// A full-screen graph window redrawn off-screen (axes, grid, labels, a trace
// of 100,000 samples) and copied to the screen in one go.
void BM_GraphWindowRedraw(benchmark::State& state) {
  GraphicsScene screen(1440, 900);
  FontFactor_MacEnv = 1.0;
  GraphicsWindow* view = CreateWindowInt_Graphics(screen.root, 0, 0, 1440, 900);
  // The off-screen twin takes all the drawing; if it can't be created there is nothing to time.
  GraphicsWindow* twin = CreateOffscreenWindow_FastGraph(view);
  if (twin == nullptr) {
    state.SkipWithError("no off-screen twin");
    return;
  }
  // A unit scaling makes the graph corners 0.1 to 0.95 and 0.1 to 0.9 below fractions of the
  // window.
  SetScaling_Graphics(twin, 0.0, 0.0, 1.0, 1.0);
  GraphLayout layout{};
  double x1 = 0.1, y1 = 0.1, x2 = 0.95, y2 = 0.9;
  Create_Graph(layout, twin, x1, y1, x2, y2, 0.0, -1.2, 10.0, 1.2, 0, 0, 21, 12, 21, 10);
  layout.XAxis.Grid = true;
  layout.YAxis.Grid = true;
  Assign_Strings(layout.XAxis.Unit, " s");
  Assign_Strings(layout.YAxis.Unit, " V");
  Assign_Strings(layout.Texts[0].Text, "Sweep 1");
  // Grid, units and text are set before this rescale and outside the loop, so each iteration only
  // redraws.
  RescaleGraphWindow_Graph(layout, 0.0, -1.2, 10.0, 1.2, 0.0, -1.2);
  const size_t n = 100000;
  std::vector<float> s = Trace(n);
  // Each iteration clears the twin, draws axes and labels, draws the trace into the plot area and
  // then copies the result to the screen in one Update_FastGraph call.
  for (auto _ : state) {
    ClearWindow_Graphics(twin);
    DrawGraph_Graph(layout);
    PolylineReal_GraphPoly(layout.Plot, 0, 0.0, 10.0, s.data(), int32_t(n), true, false, false);
    Update_FastGraph(twin);
  }
  Delete_Graph(layout);
}
BENCHMARK(BM_GraphWindowRedraw)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithGoals(argc, argv, [](const bench::GoalReporter& r) {
    // A benchmark that didn't run has zero seconds and prints no goal line; for example 4.2e9
    // items a second divided by a scale of 1e9 reports 4.2 Gsample/s against the goal of 4.0.
    const auto rate = [&](const char* name, const char* figure, double scale, const char* unit, double goal) {
      if (r.Seconds(name) > 0.0) bench::ReportGoal(figure, r.Counter(name, "items_per_second") / scale, unit, goal);
    };
    rate("BM_PolylineColumns", "polyline, 1e7 real samples into 1,000 columns", 1e9, "Gsample/s", 4.0);
    rate("BM_PolylineColumnsInt16", "polyline, 1e7 2-byte samples into 1,000 columns", 1e9, "Gsample/s", 4.0);
    rate("BM_PolylinePoints", "polyline, point mode", 1e6, "Msample/s", 50.0);
  });
}
