// The named-buffer heap with a fragmented free list: a heap that holds 1,000,
// 10,000 or 100,000 free blocks of 16 bytes, each between two blocks in use,
// as a long-lived tree's heap gathers them (segment tails no record fits).
// One record and its child vector are allocated and given back, as making a
// sweep and deleting it does. First fit finds the same block at any count of
// holes without walking them: the cost grows with the depth of the free-block
// index (its logarithm), never with the holes themselves.
#include <benchmark/benchmark.h>

#include "BenchGoal.h"

#include <cstdio>
#include <string>
#include <vector>

#include "runtime/Buffer.h"

namespace {

void BM_AllocateAmidSmallHoles(benchmark::State& state) {
  InitModule_Buffer();
  BufferDescriptor* heap = Create_Buffer("Holes.VN", BufferOrganization::heap);
  const int32_t holes = int32_t(state.range(0));
  std::vector<void*> small(size_t(holes), nullptr);
  bool ready = heap != nullptr;
  for (int32_t i = 0; ready && i < holes; ++i) {
    void* kept = nullptr;
    Allocate_Buffer(heap, 16, small[size_t(i)]);
    Allocate_Buffer(heap, 48, kept);
    ready = small[size_t(i)] != nullptr && kept != nullptr;
  }
  for (void*& block : small) Deallocate_Buffer(heap, 16, block);
  if (!ready) state.SkipWithError("the heap was not made");
  for (auto _ : state) {
    void* record = nullptr;
    void* vector = nullptr;
    Allocate_Buffer(heap, 560, record);
    Allocate_Buffer(heap, 64, vector);
    if (record == nullptr || vector == nullptr) {
      state.SkipWithError("allocation failed");
      break;
    }
    benchmark::DoNotOptimize(record);
    Deallocate_Buffer(heap, 64, vector);
    Deallocate_Buffer(heap, 560, record);
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
  Shutdown_Buffer();
}
BENCHMARK(BM_AllocateAmidSmallHoles)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kNanosecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithGoals(argc, argv, [](const bench::GoalReporter& r) {
    constexpr double ns = 1e9;
    for (const char* holes : {"1000", "10000", "100000"})
      std::printf("allocate and free a record amid %s small holes: %.1f ns\n", holes,
                  r.Seconds(std::string("BM_AllocateAmidSmallHoles/") + holes) * ns);
    // A hundred times the holes: a few more levels of the index to descend,
    // where a walk of the list would take a hundred times as long.
    const double few = r.Seconds("BM_AllocateAmidSmallHoles/1000");
    bench::ReportGoal("allocate and free amid 100,000 small holes over amid 1,000",
                      few > 0.0 ? r.Seconds("BM_AllocateAmidSmallHoles/100000") / few : 1e9, "x", 4.0,
                      bench::Goal::AtMost);
  });
}
