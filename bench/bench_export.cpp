// Export speed: a series of 100 sweeps of two int16 traces of 10,000 samples,
// and one sweep of 1e6 samples exported as full sweeps page by page, written
// as ASCII, MATLAB and Igor binary waves; samples per second of each, and for
// the binary formats the ratio to a raw write of the same samples in the same
// run (goals: ASCII 1e6 samples/s, binary formats at least 0.5 of raw).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "datafiles/DataFile.h"
#include "datafiles/Pulsed.h"
#include "datafiles/TreeProcs.h"
#include "datafiles/TreeTools.h"
#include "display/Display.h"
#include "export/ExpBase.h"
#include "export/Export.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "storage/IOBytes.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

namespace {

namespace fs = std::filesystem;

// Counts only the CPU time this thread has used, so time spent blocked on the disk or taken by
// other processes does not enter the export or raw-write figures.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// The open set: its series of many sweeps and its one long sweep.
struct Set {
  // The temporary folder holding the data file and every export and raw-write output.
  std::string folder;
  void* many = nullptr;
  void* longSweep = nullptr;
  // Grows by 20,000 per sweep of the series, two traces of 10,000 samples each, so 100 sweeps give
  // 2,000,000.
  int64_t manySamples = 0;
};

// Adds one trace to the sweep, fills it with a sine whose frequency rises with k, and writes its
// samples into the data file at once.
TraceRecord* Int16Trace(void* sweep, int32_t displayIndex, int32_t points, double dt, int32_t k) {
  void* record = nullptr;
  AddTrace_TreeTools(State_StimBase.Trees.DataTree, sweep, record, 0);
  auto* t = static_cast<TraceRecord*>(record);
  t->DisplayIndex = displayIndex;
  t->DAChannel = 1;
  t->XInterval = dt;
  Assign_Strings(t->XUnit, "s");
  Assign_Strings(t->YUnit, "A");
  Assign_Strings(t->Label, displayIndex == 1 ? "I-mon" : "V-mon");
  t->DataFormat = 0;
  t->DataScaler = t->DataFactor = 1.0 / 3200.0;
  std::vector<float> values(static_cast<size_t>(points));
  // The amplitude of 5.0 keeps the sine within the range set by the scaler of 1/3200.
  for (int32_t i = 0; i < points; ++i) values[size_t(i)] = float(std::sin(i * 1e-3 * (k + 1)) * 5.0);
  t->DataPoints = t->LoadedPoints = points;
  // The buffer is the local vector, so it is detached again after the store. Otherwise the record
  // would point into memory that is freed when the function returns.
  t->SampleBuffer = values.data();
  StoreTrace_DataFile(t, 0, false, true);
  t->SampleBuffer = nullptr;
  t->LoadedPoints = 0;
  return t;
}

// Builds the set only once per process: the static record is reused for every benchmark once its
// series exists.
Set& Open() {
  static Set set;
  if (set.many != nullptr) return set;
  char pattern[] = "/tmp/quorix-bench-export-XXXXXX";
  set.folder = mkdtemp(pattern);
  ::setenv("QUORIX_HOME", set.folder.c_str(), 1);
  InitModule_Buffer();
  InitModule_TermIO();
  EchoToStdout_TermIO = false;
  InitModule_StimBase();
  // The configuration is zeroed whole first, so each field the export reads and is not set below
  // is zero.
  std::memset(&Settings_Setup, 0, sizeof Settings_Setup);
  ConfigurationRecord& c = Settings_Setup;
  c.ShowLevel = 4;
  c.NextExpNumber = 1;
  for (int32_t i = 0; i < DisplaySlots_Setup; ++i) c.DrawKind[i] = Show_Display;
  c.EndTime = 1.0;
  c.ExportSweep = true;
  c.ASCIIHeaders = true;
  c.ASCIISeparator[0] = ',';
  c.ASCIISeparator[1] = ' ';
  c.OverlayTraces = true;
  LineEndMode_IOBase = 2;
  InitModule_Stim();
  InitModule_StimDecode();
  InitModule_Pulsed();
  InitModule_DataFile();
  InitModules_TreeProcs();
  InstallLookups_Display();
  InitAllModules_Export();
  ProgramState& s = State_StimBase;
  s.Interactive = false;
  s.DisplayPage = 1.0;
  s.MaxSamplePoints = 100000;
  s.ScratchHeap = Create_Buffer("ScratchHeap.VN", BufferOrganization::heap);
  s.ScratchSize = 800000;
  Allocate_Buffer(s.ScratchHeap, s.ScratchSize, s.ScratchVector);
  TreeHandle& h = s.Trees;
  CreateTrees_TreeTools(h);
  h.TreeDisplay = &h;
  const std::string path = set.folder + "/Set.dat";
  Assign_Strings(h.FilePath, ConstStringRef(path.c_str(), int32_t(path.size())));
  Assign_Strings(h.FileName, "Set");
  // The data file is opened for reading and writing and created if absent. The header is written
  // first, and the write position is set just past it so the traces are appended after it.
  Open_IOBytes(h.FilePath, nullptr, ModeRead_IOBase | ModeWrite_IOBase | ModeCreate_IOBase, h.DataFile);
  DataFileHeader header{};
  WriteHeader_DataFile(header, h.DataFile, true, false);
  h.WritePosition = HeaderSize_DataFile;
  h.ReadWrite = true;
  // The stimulation record's sweep count matches the 100 sweeps added below.
  auto* seq = static_cast<StimulationRecord*>(Create_Tree(h.StimTree, h.StimRoot));
  seq->NumberSweeps = 100;
  void* group = nullptr;
  AddGroup_TreeTools(h.DataTree, h.DataRoot, group, 1, 0);
  AddSeries_TreeTools(h.DataTree, group, set.many, 0);
  static_cast<SeriesRecord*>(set.many)->PageWidth = 1.0;
  // At 10,000 samples and 1e-4 s, each trace lasts exactly 1 s, one page width. The second trace
  // uses w + 1, so the two traces of a sweep differ.
  for (int32_t w = 0; w < 100; ++w) {
    void* sweep = nullptr;
    AddSweep_TreeTools(h.DataTree, set.many, sweep, 0);
    static_cast<SweepRecord*>(sweep)->StimCount = 1;
    Int16Trace(sweep, 1, 10000, 1e-4, w);
    Int16Trace(sweep, 2, 10000, 1e-4, w + 1);
    set.manySamples += 20000;
  }
  void* series = nullptr;
  AddSeries_TreeTools(h.DataTree, group, series, 0);
  // At 1e-5 s per sample, a page of 1.0 s holds 100,000 samples, which equals MaxSamplePoints.
  static_cast<SeriesRecord*>(series)->PageWidth = 1.0;
  AddSweep_TreeTools(h.DataTree, series, set.longSweep, 0);
  static_cast<SweepRecord*>(set.longSweep)->StimCount = 1;
  Int16Trace(set.longSweep, 1, 1000000, 1e-5, 0);  // ten pages of 100,000 samples
  return set;
}

// Seconds of a raw write of bytes in 64 KiB pieces, as a baseline of the disk.
double RawWrite(const std::string& path, int64_t bytes) {
  std::vector<char> chunk(65536, 1);
  ByteFile file{};
  const double start = ThreadSeconds();
  Open_IOBytes(ConstStringRef(path.c_str(), int32_t(path.size())), nullptr,
               ModeWrite_IOBase | ModeCreate_IOBase | ModeTruncate_IOBase, file);
  // The last piece is shorter when bytes is not a multiple of 65536. For example, 4,000,000 bytes
  // is 61 full pieces and one piece of 2,304 bytes.
  for (int64_t left = bytes; left > 0; left -= int64_t(chunk.size())) {
    int32_t n = int32_t(std::min<int64_t>(left, int64_t(chunk.size())));
    Write_IOBytes(file, n, chunk.data());
  }
  Close_IOBytes(file);
  return ThreadSeconds() - start;
}

// bytesPerSample sizes the raw-write baseline, and 0 skips it. Only DoExport_Export is timed, so
// selecting the node and naming the target stay outside the measurement.
void Run(benchmark::State& state, uint8_t format, uint8_t igorMode, bool full, int32_t bytesPerSample) {
  Set& set = Open();
  ConfigurationRecord& c = Settings_Setup;
  c.ExportTarget = format;
  c.IgorMode = igorMode;
  c.IgorGraph = false;
  void* node = full ? set.longSweep : set.many;
  const int64_t samples = full ? 1000000 : set.manySamples;
  TreeHandle& h = State_StimBase.Trees;
  double seconds = 0.0;
  for (auto _ : state) {
    // Makes the chosen node the selection the export starts from, and collects its relatives
    // before each run.
    h.LastStart = h.LastSelection = static_cast<TreeNodeHeader*>(node);
    GetRelatives_TreeTools(h, node);
    // Full traces are switched on only around the export and reset right after it, so the setting
    // never carries over into another benchmark.
    State_StimBase.FullTraces = full;
    const std::string target = set.folder + "/out";
    Assign_Strings(FileName_ExpBase, ConstStringRef(target.c_str(), int32_t(target.size())));
    AutoOverwrite_ExpBase = true;
    const double start = ThreadSeconds();
    DoExport_Export();
    seconds += ThreadSeconds() - start;
    State_StimBase.FullTraces = false;
    if (Error_ExpBase[0] != '\0') state.SkipWithError(Error_ExpBase);
  }
  const double iterations = double(state.iterations());
  state.counters["samples/s"] = samples * iterations / seconds;
  if (bytesPerSample > 0) {
    // The raw write runs once after the loop, with the same sample count. A ratio of 1.0 means one
    // export took as long as writing its bytes raw, and 0.5 means twice as long.
    const double raw = RawWrite(set.folder + "/raw", samples * bytesPerSample);
    state.counters["ratio_to_raw"] = raw / (seconds / iterations);
  }
}

// ASCII has no raw baseline. The two binary formats compare against 16 and 4 bytes per sample.
void BM_ExportASCII(benchmark::State& state) { Run(state, ASCII_Export, 0, state.range(0) != 0, 0); }
void BM_ExportMat(benchmark::State& state) { Run(state, MatLab_Export, 0, state.range(0) != 0, 16); }
void BM_ExportIgorBinary(benchmark::State& state) { Run(state, Igor_Export, 1, state.range(0) != 0, 4); }

}  // namespace

// Argument 0: the series of 100 sweeps; 1: the 1e6-sample sweep as full sweeps.
BENCHMARK(BM_ExportASCII)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
// The iteration count is fixed because each export of up to 2,000,000 samples is slow; it is not
// left to the library to choose.
BENCHMARK(BM_ExportMat)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportIgorBinary)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
