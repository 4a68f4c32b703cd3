// Tree files at the size of a long experiment: 10,000 sweeps of 4 traces in
// one series, stored whole, appended sweep by sweep as an acquisition does,
// and loaded back from either byte order; and the rewrite of changed records
// after each sweep of a series of 100,000.
#include <benchmark/benchmark.h>

#include "BenchGoal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/Buffer.h"
#include "runtime/Bytes.h"
#include "storage/TreeFiles.h"

namespace {

constexpr int32_t kSweeps = 10000;
constexpr int32_t kTraces = 4;

// A stand-in for the data tree: root, group, series, sweep, trace with record
// sizes of that order. Each record is a flags word, an id, a run of doubles and
// a 32-character text, laid out in memory as in the file.
constexpr int32_t kSizes[5] = {544, 128, 1120, 160, 296};
constexpr int32_t kText = 32;

int32_t Doubles(int32_t level) { return (kSizes[level] - 8 - kText) / 8; }

void Fields(uint8_t* record, int32_t level)
{
  ProcessCard32_Bytes(0, *reinterpret_cast<uint32_t*>(record));
  ProcessInt32_Bytes(4, *reinterpret_cast<int32_t*>(record + 4));
  const int32_t n = Doubles(level);
  for (int32_t i = 0; i < n; ++i)
    ProcessLReal_Bytes(uint32_t(8 + 8 * i), *reinterpret_cast<double*>(record + 8 + 8 * i));
  ProcessPoly8_Bytes(uint32_t(8 + 8 * n), record + 8 + 8 * n, kText);
}

bool FileToRam(void* record, int32_t level, int32_t fileSize, bool swapped)
{
  alignas(16) static uint8_t image[1120];
  std::memset(image, 0, sizeof image);
  std::memcpy(image, record, size_t(std::min<int32_t>(fileSize, kSizes[level])));
  InitProcs_Bytes(image, swapped ? 1 : 0);
  Fields(static_cast<uint8_t*>(record), level);
  return true;
}

bool RamToFile(void* record, int32_t level, void*& image)
{
  alignas(16) static uint8_t buffer[1120];
  std::memcpy(buffer, record, size_t(kSizes[level]));
  InitProcs_Bytes(buffer, 2);
  Fields(buffer, level);  // packs the copy's own fields in place
  image = buffer;
  return true;
}

void Fill(void* record, int32_t id)
{
  auto* bytes = static_cast<uint8_t*>(record);
  const int32_t level = GetLevel_Tree(record);
  std::memcpy(bytes + 4, &id, 4);
  for (int32_t i = 0; i < Doubles(level); ++i) {
    const double v = id + i * 0.5;
    std::memcpy(bytes + 8 + 8 * i, &v, 8);
  }
  std::memset(bytes + 8 + 8 * Doubles(level), 'a' + level, kText);
}

TreeDescriptor* Define(const char* name)
{
  return Define_Tree(ConstStringRef(name, int32_t(std::strlen(name))), 5, kSizes, kSizes, FileToRam,
                     RamToFile, nullptr);
}

void* NewRecord(TreeDescriptor* tree, void* parent, int32_t id)
{
  void* r = Create_Tree(tree, parent);
  Fill(r, id);
  return r;
}

void* AddSweep(TreeDescriptor* tree, void* series, int32_t id)
{
  void* sweep = NewRecord(tree, series, id);
  for (int32_t t = 1; t <= kTraces; ++t)
    NewRecord(tree, sweep, id * 10 + t);
  return sweep;
}

// The root, one group and one series; the series' records come separately.
void* Skeleton(TreeDescriptor* tree)
{
  void* root = NewRecord(tree, nullptr, 1);
  void* group = NewRecord(tree, root, 2);
  return NewRecord(tree, group, 3);
}

// The benchmark's folder and the files the loads read, made once.
struct Setup {
  std::string folder;
  std::string native;
  std::string swapped;
  int64_t bytes = 0;

  Setup()
  {
    InitModule_Buffer();
    char pattern[] = "/tmp/quorix-bench-tree-XXXXXX";
    folder = ::mkdtemp(pattern);
    native = folder + "/native.pul";
    swapped = folder + "/swapped.pul";
    TreeDescriptor* tree = Define("BenchSource");
    void* series = Skeleton(tree);
    for (int32_t s = 1; s <= kSweeps; ++s)
      AddSweep(tree, series, 100 + s);
    Store_TreeFiles(ConstStringRef(native.c_str(), int32_t(native.size())), nullptr, tree, true);
    bytes = tree->StoredLength;
    Shutdown_Tree(tree);
    WriteSwapped();
  }
  ~Setup() { std::filesystem::remove_all(folder); }

  // The native file as a machine of the other byte order writes it.
  void WriteSwapped()
  {
    std::ifstream in(native, std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto swap4 = [&](size_t at) { std::reverse(data.begin() + long(at), data.begin() + long(at) + 4); };
    int32_t levels;
    std::memcpy(&levels, data.data() + 4, 4);
    for (int32_t i = 0; i < 2 + levels; ++i)
      swap4(4 * size_t(i));
    size_t at = 8 + 4 * size_t(levels);
    std::vector<uint8_t> record(1120);
    std::function<void(int32_t)> walk = [&](int32_t level) {
      std::memcpy(record.data(), data.data() + at, size_t(kSizes[level]));
      InitProcs_Bytes(data.data() + at, 1);
      Fields(record.data(), level);           // the fields read reversed
      InitProcs_Bytes(data.data() + at, 2);
      Fields(record.data(), level);           // and packed back in their place
      at += size_t(kSizes[level]);
      int32_t children;
      std::memcpy(&children, data.data() + at, 4);
      swap4(at);
      at += 4;
      for (int32_t i = 0; i < children; ++i)
        walk(level + 1);
    };
    walk(0);
    std::ofstream(swapped, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                                  std::streamsize(data.size()));
  }
};

Setup& Files()
{
  static Setup setup;
  return setup;
}

ConstStringRef Ref(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size())); }

void BM_StoreWhole(benchmark::State& state)
{
  Setup& files = Files();
  TreeDescriptor* tree = Define("BenchStore");
  void* series = Skeleton(tree);
  for (int32_t s = 1; s <= kSweeps; ++s)
    AddSweep(tree, series, 100 + s);
  const std::string path = files.folder + "/store.pul";
  for (auto _ : state) {
    if (Store_TreeFiles(Ref(path), nullptr, tree, true) != 0)
      state.SkipWithError(Error_Tree);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * tree->StoredLength);
  Shutdown_Tree(tree);
}
BENCHMARK(BM_StoreWhole)->Unit(benchmark::kMillisecond);

// The acquisition's way: the file made with the first records, then every
// sweep appended as it is recorded (its 4 traces created with it).
void BM_AppendPerSweep(benchmark::State& state)
{
  Setup& files = Files();
  const std::string path = files.folder + "/append.pul";
  for (auto _ : state) {
    TreeDescriptor* tree = Define("BenchAppend");
    void* series = Skeleton(tree);
    AddSweep(tree, series, 101);
    if (Store_TreeFiles(Ref(path), nullptr, tree, false) != 0)
      state.SkipWithError(Error_Tree);
    for (int32_t s = 2; s <= kSweeps; ++s) {
      if (Append_TreeFiles(tree, AddSweep(tree, series, 100 + s)) != 0) {
        state.SkipWithError(Error_Tree);
        break;
      }
    }
    Shutdown_Tree(tree);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSweeps);
  state.SetBytesProcessed(int64_t(state.iterations()) * files.bytes);
}
BENCHMARK(BM_AppendPerSweep)->Unit(benchmark::kMillisecond);

// What "After Sweeps" costs a long series besides the append: after each
// sweep the records marked changed since they were written (a flag a long
// sweep gets once it is on disk) are put in place. The series holds 100,000
// sweeps of one trace; an iteration is one sweep's rewrite, with the newest
// sweep's trace marked (1) or nothing marked (0).
constexpr int32_t kLongSeries = 100000;

void BM_RewriteChangedPerSweep(benchmark::State& state)
{
  Setup& files = Files();
  const std::string path = files.folder + "/rewrite.pul";
  TreeDescriptor* tree = Define("BenchRewrite");
  void* series = Skeleton(tree);
  void* sweep = nullptr;
  for (int32_t s = 1; s <= kLongSeries; ++s) {
    sweep = NewRecord(tree, series, 100 + s);
    NewRecord(tree, sweep, (100 + s) * 10 + 1);
  }
  if (Store_TreeFiles(Ref(path), nullptr, tree, false) != 0)
    state.SkipWithError(Error_Tree);
  void* trace = Get_Tree(sweep, 1);
  const bool marked = state.range(0) != 0;
  for (auto _ : state) {
    if (marked)
      MarkChanged_TreeFiles(trace);
    if (RewriteChanged_TreeFiles(Ref(path), nullptr, tree, series) != 0) {
      state.SkipWithError(Error_Tree);
      break;
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
  Shutdown_Tree(tree);
}
BENCHMARK(BM_RewriteChangedPerSweep)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void Load(benchmark::State& state, const std::string& path)
{
  Setup& files = Files();
  for (auto _ : state) {
    TreeDescriptor* tree = Define("BenchLoad");
    int32_t levels = 0;
    int32_t sizes[5];
    void* root = nullptr;
    if (Load_TreeFiles(Ref(path), nullptr, tree, levels, sizes, root) != 0)
      state.SkipWithError(Error_Tree);
    benchmark::DoNotOptimize(root);
    Shutdown_Tree(tree);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * files.bytes);
}

void BM_LoadNative(benchmark::State& state) { Load(state, Files().native); }
void BM_LoadSwapped(benchmark::State& state) { Load(state, Files().swapped); }
BENCHMARK(BM_LoadNative)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSwapped)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
  return bench::RunWithGoals(argc, argv, [](const bench::GoalReporter& r) {
    // Rates as the benchmark library counts them: bytes of the file per
    // second of the process's time.
    constexpr double MB = 1048576.0;
    bench::ReportGoal("tree file store", r.Counter("BM_StoreWhole", "bytes_per_second") / MB, "MB/s", 500);
    bench::ReportGoal("tree file append per sweep", r.Counter("BM_AppendPerSweep", "bytes_per_second") / MB,
                      "MB/s", 500);
    bench::ReportGoal("tree file load", r.Counter("BM_LoadNative", "bytes_per_second") / MB, "MB/s", 500);
    bench::ReportGoal("tree file load byte-swapped", r.Counter("BM_LoadSwapped", "bytes_per_second") / MB,
                      "MB/s", 500);
    // A sweep's rewrite of changed records must not grow with the series.
    constexpr double us = 1e6;
    bench::ReportGoal("rewrite of changed records per sweep, none marked, 100,000 sweeps",
                      r.Seconds("BM_RewriteChangedPerSweep/0") * us, "us", 1, bench::Goal::AtMost);
    bench::ReportGoal("rewrite of changed records per sweep, one marked, 100,000 sweeps",
                      r.Seconds("BM_RewriteChangedPerSweep/1") * us, "us", 50, bench::Goal::AtMost);
  });
}
