// A chunk-wise continuous recording: 4 AD channels at 100 kHz for 60 s of
// virtual time, read pass by pass in chunks of 50 ms (20 display updates per
// second), every chunk compressed into its trace, stored in the raw data
// file and drawn into an oscilloscope window, one trace through the display
// filter. The samples are the simulated recording's echo of the DA template.
// Prints the virtual seconds recorded per wall second.
#include <benchmark/benchmark.h>

#include "BenchGoal.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "acquisition/ContAlloc.h"
#include "acquisition/Continuous.h"
#include "acquisition/StimRun.h"
#include "appenv/Alert.h"
#include "appenv/GraphPoly.h"
#include "appenv/Graphics.h"
#include "appenv/tests/GraphicsScene.h"
#include "datafiles/AmplTree.h"
#include "datafiles/AmplTreeFile.h"
#include "datafiles/DataFile.h"
#include "datafiles/FileIO.h"
#include "datafiles/Pulsed.h"
#include "datafiles/TreeDefs.h"
#include "datafiles/TreeProcs.h"
#include "datafiles/TreeTools.h"
#include "platform/ui/UiResponder.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "stimulus/StimFile.h"
#include "storage/IOBytes.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

namespace {

constexpr int32_t kChannels = 4;
// kSamples = 60 / 1e-5 + 0.5 = 6,000,000. The added 0.5 rounds to the nearest integer in case the
// division lands just below a whole number.
constexpr double kInterval = 1e-5;   // 100 kHz
constexpr double kSeconds = 60.0;
// 5,000 samples at 100 kHz is 50 ms, so the sweep needs 1,200 chunks per channel.
constexpr int32_t kChunk = 5000;     // 50 ms
constexpr int32_t kSamples = int32_t(kSeconds / kInterval + 0.5);

using Clock = std::chrono::steady_clock;

// Elapsed seconds on the steady clock, which changes to the wall clock cannot move.
double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// The reference points into s without copying it, so it is valid only while s lives.
ConstStringRef Ref(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size())); }

// Kept at file level so that DrawPage, which is reached only through the display hook, can find
// the window.
GraphicsScene* Screen = nullptr;
GraphicsWindow* Window = nullptr;

// Points of each trace count drawn so far in the page.
int32_t Drawn[33] = {};

// The oscilloscope's drawing of a page as it grows: the points added since
// the last update (joined to the one before) reduced to pixel columns.
void DrawPage(GroupRecord*, SeriesRecord*, SweepRecord*, TraceRecord* trace) {
  int32_t& drawn = Drawn[trace->DisplayIndex];
  // Fewer loaded points than were already drawn means a new page has started, so drawing restarts
  // at its first point.
  if (trace->LoadedPoints < drawn) drawn = 0;
  // Drawing restarts one point back so that the new piece joins the last one. For example, with
  // 5,000 points drawn and 10,000 loaded, from = 4,999 and n = 5,001, so the piece starts at
  // 0.04999 s and is 0.05001 s wide.
  const int32_t from = drawn > 0 ? drawn - 1 : 0;
  const int32_t n = trace->LoadedPoints - from;
  // A single point cannot make a line. The count is not advanced, so that point is drawn with the
  // next update.
  if (n < 2) return;
  PolylineReal_GraphPoly(Window, trace->DisplayIndex, from * trace->XInterval, n * trace->XInterval,
                         trace->SampleBuffer + from, n, true, false, false);
  // The count moves forward only after the piece has been drawn.
  drawn = trace->LoadedPoints;
}

// After the graphics scene, which sets up the buffer heap.
void Init() {
  InitModule_TermIO();
  EchoToStdout_TermIO = false;
  InitModule_Alert();
  Reset_UiResponder();
  InitModule_StimBase();
  std::memset(&Settings_Setup, 0, sizeof Settings_Setup);
  Settings_Setup.NextExpNumber = 1;
  // The remaining settings keep their zero values.
  Settings_Setup.FileFlush = 2;
  Settings_Setup.UseBundle = true;
  // 2,147,483,647 is the largest int32_t. One sweep stores 6,000,000 * 4 * 2 bytes = 48 MB, far
  // below that cap.
  Settings_Setup.MaxFileBytes = 2147483647;
  Settings_Setup.EndTime = 1.0;
  // A 2 kHz bandwidth for display slot 1 sends trace 1 through the display filter.
  Settings_Setup.DigBandwidth[1] = 2000.0;  // the filtered trace
  InitModule_Stim();
  InitModule_StimFile();
  InitModule_StimDecode();
  InitModule_AmplTree();
  InitModule_AmplTreeFile();
  InitModule_TreeDefs();
  InitModules_TreeProcs();
  InitModule_StimRun();
  InitModule_Continuous();
  State_StimBase.Interactive = false;
  State_StimBase.MaxSamplePoints = 100000;
  State_StimBase.ScratchHeap = Create_Buffer("ScratchHeap.VN", BufferOrganization::heap);
  // 400,000 bytes gives four bytes for each of the 100,000 points set as MaxSamplePoints.
  State_StimBase.ScratchSize = 400000;
  Allocate_Buffer(State_StimBase.ScratchHeap, State_StimBase.ScratchSize, State_StimBase.ScratchVector);
  // From here on the display draws each trace through DrawPage as the recording grows.
  Hook_DrawTrace_Display = DrawPage;
}

// Stops at the first step that fails and returns false, leaving the steps already done in place.
bool NewSet(const std::string& path) {
  TreeHandle& h = State_StimBase.Trees;
  if (!CreateTrees_TreeTools(h)) return false;
  Assign_Strings(h.FilePath, Ref(path));
  if (!Open_IOBytes(h.FilePath, nullptr, ModeRead_IOBase | ModeWrite_IOBase | ModeCreate_IOBase, h.DataFile))
    return false;
  DataFileHeader header{};
  if (!WriteHeader_DataFile(header, h.DataFile, true, false)) return false;
  h.WritePosition = HeaderSize_DataFile;
  h.ReadWrite = true;
  h.FileKind = PlainKind_DataFile;
  State_StimBase.StoreData = true;
  return true;
}

// One 60 s sweep of four AD channels timed and driven by the first one.
StimulationRecord* Sequence() {
  TreeHandle& h = State_StimBase.Trees;
  auto* s = static_cast<StimulationRecord*>(Create_Tree(h.StimTree, h.StimRoot));
  Assign_Strings(s->EntryName, "Chunks");
  s->SampleInterval = kInterval;
  s->NumberSweeps = 1;
  s->AdcChannelCount = kChannels;
  s->DacChannelCount = 1;
  s->Valid = true;
  for (int32_t c = 1; c <= kChannels; ++c) {
    auto* ch = static_cast<StimChannelRecord*>(Create_Tree(h.StimTree, s));
    // Only channel 1 drives the DA. All four channels record their AD, are stored and are linked
    // to channel 1.
    ch->DacMode = c == 1 ? ModeAnalog_Stim : ModeOff_Stim;
    ch->LinkChannel = 1;
    ch->AdcMode = ModeAnalog_Stim;
    ch->AdcChannel = int16_t(c - 1);
    ch->StoreAdc = true;
    ch->CompressionFactor = 1;
    // Only channel 1 gets a segment: a single stored segment of 60 s.
    if (c > 1) continue;
    auto* seg = static_cast<StimSegmentRecord*>(Create_Tree(h.StimTree, ch));
    seg->StoreKind = Stored_Stim;
    seg->Duration = kSeconds;
    seg->DeltaTFactor = 1.0;
    seg->DeltaVFactor = 1.0;
  }
  return s;
}

// Records the sweep; the number of read passes, 0 on failure.
int32_t Record(const std::vector<int16_t>& daTemplate) {
  TreeHandle& h = State_StimBase.Trees;
  StimulationRecord* sequence = Sequence();
  AcquisitionDescriptor& aq = AqDescr_StimRun;
  aq.FileStim = sequence;
  aq.Group = static_cast<GroupRecord*>(static_cast<void*>(h.Group));
  aq.Stored = true;
  aq.Demo = true;
  aq.SweepNumber = 1;
  for (int32_t k = 0; k < kChannels; ++k) {
    // All four DA slots share one template. The const_cast only satisfies the descriptor's field
    // type, and the template must outlive the recording.
    aq.DaBuffers[k] = const_cast<int16_t*>(daTemplate.data());
    aq.AdChannels[k] = uint16_t(k);
  }
  // Setup must both succeed and leave the recording running; otherwise the sweep is not recorded.
  if (!SetupSequence_Continuous() || !Running_Continuous) return 0;
  void* series = nullptr;
  void* sweep = nullptr;
  if (!AddSeries_TreeTools(h.DataTree, h.Group, series, 0)) return 0;
  if (!AddSweep_TreeTools(h.DataTree, series, sweep, 1)) return 0;
  static_cast<SweepRecord*>(sweep)->StimCount = Entries_Tree(h.StimRoot);
  for (int32_t c = 1; c <= kChannels; ++c) {
    void* record = nullptr;
    if (!AddTrace_TreeTools(h.DataTree, sweep, record, c)) return 0;
    auto* t = static_cast<TraceRecord*>(record);
    t->DisplayIndex = c;
    t->ADChannel = c;
    t->DAChannel = 1;
    t->SourceKind = 1;
    t->XInterval = kInterval;
    t->DataFormat = 0;
    // An AD word of 3,200 stands for 1.0, so the template's range of plus or minus 30,000 maps to
    // about plus or minus 9.4, inside the window's plus or minus 10.
    t->DataScaler = t->DataFactor = 1.0 / 3200.0;
  }
  if (!SetupSweep_Continuous(static_cast<SeriesRecord*>(series), static_cast<SweepRecord*>(sweep))) return 0;
  // Clears the counts from the previous run, so the check after the loop counts only this sweep's
  // drawing.
  std::memset(Drawn, 0, sizeof Drawn);
  int32_t passes = 0;
  // ReadNow_Continuous returns true once the sweep is complete. The limit of 2 * 6,000,000 / 5,000
  // = 2,400 passes is twice the 1,200 chunks the sweep needs, and going past it counts as a
  // failure.
  while (!ReadNow_Continuous(kChunk))
    if (++passes > 2 * kSamples / kChunk) return 0;
  // The whole sweep must have been stored, and drawn.
  for (int32_t c = 1; c <= kChannels; ++c)
    if (static_cast<TraceRecord*>(Get_Tree(sweep, c))->DataPoints != kSamples) return 0;
  // The filtered trace 1 must have drawn at least 3,000,000 points.
  if (Drawn[1] < kSamples / 2) return 0;
  if (!Stored_Continuous()) return 0;
  AppendSweep_FileIO(h.Group, series, sweep, false);
  FinishedSequence_Continuous();
  // The pass that returned true is counted as well, so a success is never 0.
  return passes + 1;
}

void BM_ChunkWiseRecording(benchmark::State& state) {
  // The scene comes before Init, which relies on the buffer heap the scene sets up.
  GraphicsScene screen(1100, 600);
  Screen = &screen;
  Init();
  Window = CreateWindowInt_Graphics(screen.root, 49, 0, 1051, 600);
  // The window spans 60 s across and plus or minus 10 up and down.
  SetScaling_Graphics(Window, 0.0, -10.0, kSeconds, 10.0);
  char pattern[] = "/tmp/quorix-bench-continuous-XXXXXX";
  const std::string folder = ::mkdtemp(pattern);
  std::vector<int16_t> daTemplate(size_t(kSamples) + 16);
  // The value i * 7 % 60,000 - 30,000 stays within -30,000 to 29,999, so it always fits an
  // int16_t.
  for (size_t i = 0; i < daTemplate.size(); ++i) daTemplate[i] = int16_t(int32_t(i * 7 % 60000) - 30000);
  double wall = 0.0;
  int32_t run = 0;
  for (auto _ : state) {
    // Each iteration writes to a new file name in the temporary folder.
    const std::string path = folder + "/Set" + std::to_string(run++) + ".dat";
    const Clock::time_point start = Clock::now();
    // Only NewSet and Record are timed; closing the files and removing the file are left out.
    if (!NewSet(path) || Record(daTemplate) == 0) {
      state.SkipWithError("recording failed");
      break;
    }
    wall += Seconds(start);
    CloseFiles_FileIO(true);
    std::filesystem::remove(path);
  }
  // For example, 2 runs taking 6 s of wall time give 60 * 2 / 6 = 20 times real time.
  const double ratio = run > 0 && wall > 0.0 ? kSeconds * run / wall : 0.0;
  state.counters["x_real_time"] = ratio;
  std::printf("virtual seconds per wall second: %.1f (4 AD at 100 kHz, chunk-wise, stored, drawn, one trace "
              "filtered; goal at least 20)\n",
              ratio);
  DeallocateTraceAndAdcBuffers_ContAlloc();
  Shutdown_TreeProcs();
  std::filesystem::remove_all(folder);
}
// Two iterations only, since each one records a full 60 s sweep.
BENCHMARK(BM_ChunkWiseRecording)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithGoals(argc, argv, [](const bench::GoalReporter& r) {
    // Reports the x_real_time counter against a goal of at least 20.
    bench::ReportGoal("chunk-wise recording, 4 AD at 100 kHz", r.Counter("BM_ChunkWiseRecording", "x_real_time"),
                      "x real time", 20);
  });
}
