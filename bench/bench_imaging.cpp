// The imaging program's region values on their way into ROI traces: a line
// "ImagingSetSeriesROI" of 255 values (5 regions, 3 wavelengths, 17 cycles)
// read by the batch link's interpreter, decoded from binhex and buffered, then
// copied with a chunk of continuous acquisition into the sweep's 25 region
// traces (W1, W2, W3, ratio and calcium of each region). Goal: 1e7 values per
// second.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "acquisition/StimRun.h"
#include "datafiles/DataFile.h"
#include "datafiles/Pulsed.h"
#include "datafiles/PulsedFile.h"
#include "datafiles/TreeTools.h"
#include "photometry/Photometry.h"
#include "photometry/PhotometryPgf.h"
#include "remote/BatchComm.h"
#include "remote/StelComm.h"
#include "remote/StelCommProcs.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "stimulus/StimFile.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

namespace {

constexpr int32_t Rois = 5, Frames = 3, Cycles = 17;
constexpr int32_t Values = Rois * Frames * Cycles;  // 255

// Writes each float's four bytes in memory order, each byte as two characters with the low nibble
// first and 32 added to each nibble; for example byte 0x4A becomes "*$", and 255 values become
// 2,040 characters.
std::string Binhex(const std::vector<float>& values) {
  std::string text;
  for (float v : values) {
    uint8_t bytes[4];
    std::memcpy(bytes, &v, 4);
    for (uint8_t b : bytes) {
      text += char((b & 15) + 32);
      text += char((b >> 4) + 32);
    }
  }
  return text;
}

// Holds the 25 trace buffers, the table of pointers to them in trace order, and the command line
// that is fed in on every iteration.
struct World {
  std::vector<std::vector<float>> buffers;
  std::vector<float*> table;
  std::string line;

  World() {
    InitModule_Buffer();
    InitModule_TermIO();
    EchoToStdout_TermIO = false;
    InitModule_StimBase();
    std::memset(&Settings_Setup, 0, sizeof Settings_Setup);
    InitModule_Stim();
    InitModule_StimDecode();
    InitModule_StimFile();
    InitModule_Pulsed();
    InitModule_PulsedFile();
    InitModule_DataFile();
    InitModule_BatchComm();
    InitModule_StelCommProcs();
    InitModule_Photometry();
    InitModule_PhotometryPgf();
    Settings_Setup.ImagingKind = 1;
    InitParams_Photometry(*Params_Photometry, 1);
    PhotometryParameters& p = *Params_Photometry;
    p.DeadTime = 0.001;
    // All five derived traces are switched on, which is why each region gets five traces below.
    p.CreateW1 = p.CreateW2 = p.CreateW3 = p.CreateRatio = p.CreateCa = true;
    TreeHandle& h = State_StimBase.Trees;
    CreateTrees_TreeTools(h);

    auto* seq = static_cast<StimulationRecord*>(Create_Tree(h.StimTree, h.StimRoot));
    seq->SampleInterval = 1e-4;
    seq->NumberSweeps = 1;
    ImagingTiming_PhotometryPgf t{};
    t.Wavelength[0] = 340.0;
    t.Wavelength[1] = 360.0;
    t.Wavelength[2] = 380.0;
    t.Exposure[0] = t.Exposure[1] = t.Exposure[2] = 0.01;
    t.Readout = 0.02;
    t.CycleTime = 0.1;
    t.Cycles = Cycles;
    t.RoiCount = Rois;
    SetImagingParameters_PhotometryPgf(h.StimTree, seq, t, false);

    void* group = SearchLast_Tree(h.DataRoot, 1);
    static_cast<GroupRecord*>(group)->GroupCount = 1;
    void* series = nullptr;
    AddSeries_TreeTools(h.DataTree, group, series, 1);
    void* sweep = nullptr;
    AddSweep_TreeTools(h.DataTree, series, sweep, 1);
    static_cast<SweepRecord*>(sweep)->StimCount = 1;
    // The buffers are sized once here and never resized, so the pointers kept in table stay valid
    // for the whole run.
    buffers.assign(Rois * 5, std::vector<float>(Cycles));
    for (int32_t n = 0; n < Rois * 5; ++n) {
      void* record = nullptr;
      AddTrace_TreeTools(h.DataTree, sweep, record, 0);
      auto* trace = static_cast<TraceRecord*>(record);
      trace->DataKind |= ComputedTrace_Pulsed;
      trace->SourceKind = ModeVirtual_Stim;
      // Each computed trace gets its own source number, counting up from 31 in display order.
      trace->SourceNumber = int16_t(31 + n);
      trace->DataPoints = Cycles;
      trace->DisplayIndex = n;
      table.push_back(buffers[size_t(n)].data());
    }
    // A running continuous series on that sweep: values wait for its chunks.
    State_StimBase.Acquiring = true;
    AqDescr_StimRun.Sweep = static_cast<SweepRecord*>(sweep);

    std::vector<float> values(Values);
    // The values repeat 100 to 106, so the traces get known and finite data.
    for (int32_t i = 0; i < Values; ++i) values[size_t(i)] = 100.0f + float(i % 7);
    const std::string block = Binhex(values);
    // Binhex copies the bytes in native order, so the line carries a flag telling the decoder
    // which byte order they are in.
    const bool little = std::endian::native == std::endian::little;
    // The line gives the region count, the value count, the byte-order flag and the block length
    // (2,040) ahead of the block itself.
    line = "ImagingSetSeriesROI 1, 1, 0, " + std::to_string(Rois) + ", 0, " + std::to_string(Values) + ", " +
           (little ? "1" : "0") + ", " + std::to_string(block.size()) + "," + block;
  }
};

void BM_RoiLinesIntoTraces(benchmark::State& state) {
  World w;
  for (auto _ : state) {
    // The batch interpreter takes the line, the command step decodes and buffers the values, and
    // the chunk step copies them into the 25 traces; all three steps are timed together.
    GetCommand_BatchComm(ConstStringRef(w.line.c_str(), int32_t(w.line.size())));
    Process_StelCommands();
    const int32_t points = ImagingProcessChunk_Photometry(w.table.data(), int32_t(w.table.size()));
    benchmark::DoNotOptimize(points);
    benchmark::DoNotOptimize(w.buffers[0][0]);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * Values);
  // The check runs after the loop, on the count of values that were processed, which should be
  // 255.
  if (Roi_Photometry.ProcessedCount != Values) state.SkipWithError("the values did not reach the traces");
}
BENCHMARK(BM_RoiLinesIntoTraces);

}  // namespace

BENCHMARK_MAIN();
