// Region values and histograms from the imaging program into the open file
// set, the simulated values of the debug levels, and the commands sent to the
// imaging program.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "acquisition/StimRun.h"
#include "datafiles/tests/ReplaySet.h"
#include "photometry/Photometry.h"
#include "photometry/PhotometryPgf.h"
#include "platform/sys/SysClock.h"
#include "remote/BatchComm.h"
#include "runtime/RealTime.h"

namespace {

// Fixture over ReplaySet for the imaging tests. SetUp turns imaging on and fixes the photometry
// parameters the expected values depend on. TearDown puts the shared module globals back (imaging
// kind, acquiring flag, debug mode, virtual clock) so no test sees another's state.
class ImagingRoi : public ReplaySet {
 protected:
  void SetUp() override {
    ReplaySet::SetUp();
    InitModule_Photometry();
    InitModule_PhotometryPgf();
    Settings_Setup.ImagingKind = 1;
    InitParams_Photometry(*Params_Photometry, 1);
    PhotometryParameters& p = *Params_Photometry;
    p.DeadTime = 0.001;
    p.Resting = 360.0;
    p.CreateW1 = p.CreateW2 = p.CreateRatio = p.CreateCa = true;
    p.CreateW3 = false;
    // These two backgrounds are subtracted from the W1 and W2 values. For example, raw 2 becomes
    // 1.5 in a W1 trace, and raw 4 becomes 3.75 in a W2 trace.
    p.Background1 = 0.5;
    p.Background2 = 0.25;
    p.Rmin = 0.3;
    p.Rmax = 6.0;
    p.Kd = 1.2e-6;
    State_StimBase.ScratchHeap = scratch;
  }
  void TearDown() override {
    Settings_Setup.ImagingKind = 0;
    State_StimBase.Acquiring = false;
    DebugMode_Photometry = 0;
    // The virtual clock is switched back only if a test turned it on.
    if (IsVirtual_SysClock()) SetVirtual_SysClock(false);
    DeleteTempBuffer_Photometry();
    ReplaySet::TearDown();
  }

  // A stored series of sweeps of an imaging sequence: R regions, two
  // wavelengths, cycles per sweep; returns its stimulation record.
  StimulationRecord* ImagingSeries(int32_t sweeps, int32_t cycles, int32_t rois, int32_t groupCount = 2) {
    // Builds a stimulation sequence with one channel and one 1 s segment, gives it imaging timing
    // (340 and 380 nm, 0.2 s cycles), then stores a group and a "Fura" series with `sweeps` sweeps
    // in the member `series`.
    TreeHandle& h = Trees();
    auto* seq = static_cast<StimulationRecord*>(Create_Tree(h.StimTree, h.StimRoot));
    Assign_Strings(seq->EntryName, "Fura");
    seq->SampleInterval = 1e-4;
    seq->NumberSweeps = sweeps;
    auto* stim = static_cast<StimChannelRecord*>(Create_Tree(h.StimTree, seq));
    stim->DacMode = ModeAnalog_Stim;
    stim->AdcMode = ModeAnalog_Stim;
    auto* segment = static_cast<StimSegmentRecord*>(Create_Tree(h.StimTree, stim));
    segment->Duration = 1.0;
    ImagingTiming_PhotometryPgf t{};
    t.Wavelength[0] = 340.0;
    t.Wavelength[1] = 380.0;
    t.Exposure[0] = t.Exposure[1] = 0.02;
    t.Readout = 0.03;
    t.CycleTime = 0.2;
    t.Cycles = cycles;
    t.RoiCount = rois;
    EXPECT_TRUE(SetImagingParameters_PhotometryPgf(h.StimTree, seq, t, false));
    void* g = Group();
    // The group count must match the group number that Block passes (2 by default), or the
    // transfer reports "group not found".
    static_cast<GroupRecord*>(g)->GroupCount = groupCount;
    series = Series(g, "Fura", Entries_Tree(h.StimRoot));
    // Block addresses series 5, so the stored series is given that count.
    static_cast<SeriesRecord*>(series)->SeriesCount = 5;
    for (int32_t s = 1; s <= sweeps; ++s) Sweep(series, s);
    return seq;
  }

  SweepRecord* SweepOf(int32_t n) { return static_cast<SweepRecord*>(Get_Tree(series, n)); }

  // Finds the imaging trace of a sweep by its SourceNumber, or returns nullptr. Region 1 uses
  // kinds 31 to 35 and region 2 uses 36 to 40; the fourth kind of each (34, 39) is the ratio.
  TraceRecord* RoiTrace(int32_t sweep, int32_t kind) {
    SweepRecord* s = SweepOf(sweep);
    for (int32_t n = 1; n <= Entries_Tree(s); ++n) {
      auto* t = static_cast<TraceRecord*>(Get_Tree(s, n));
      if (IsImagingTrace_Photometry(t) && t->SourceNumber == kind) return t;
    }
    return nullptr;
  }

  static std::vector<float> Ramp(int32_t n, float from = 0.0f) {
    std::vector<float> v(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) v[size_t(i)] = from + float(i);
    return v;
  }

  // Sends one block of region values for series 5 and returns the refusal text through `reason`.
  // The text stays empty when nothing is written.
  bool Block(int32_t offset, const std::vector<float>& values, bool offline, std::string& reason,
             int32_t rois = 2, int32_t group = 2) {
    char text[128] = "";
    const bool ok = ImagingSetSeriesROI_Photometry(group, 5, offline, rois, offset, int32_t(values.size()),
                                                   values.data(), text);
    reason = text;
    return ok;
  }

  void* series = nullptr;
};

TEST_F(ImagingRoi, OfflineBlockCreatesRoiTracesAndFillsThem) {
  ImagingSeries(2, 10, 2);
  std::string reason;
  const std::vector<float> values = Ramp(40, 1.0f);  // value i + 1 at index i: no zero for W2
  // 40 values are 10 cycles × 2 regions × 2 wavelengths, which is exactly sweep 1. Each cycle
  // holds W1 of region 1, W1 of region 2, W2 of region 1, then W2 of region 2.
  ASSERT_TRUE(Block(0, values, true, reason)) << reason;
  // Both sweeps get all eight traces when the first block arrives. Kinds 33 and 38 are left out
  // because CreateW3 is false.
  for (int32_t sweep = 1; sweep <= 2; ++sweep)
    for (int32_t kind : {31, 32, 34, 35, 36, 37, 39, 40}) ASSERT_NE(RoiTrace(sweep, kind), nullptr) << kind;
  EXPECT_EQ(RoiTrace(1, 33), nullptr);  // no third exposure
  TraceRecord* w1 = RoiTrace(1, 36);
  EXPECT_EQ(w1->DataPoints, 10);
  EXPECT_STREQ(w1->Label, "W340_2");
  const std::vector<float> got = Samples(w1);
  ASSERT_EQ(got.size(), 10u);
  // Kind 36 is W1 of region 2, at index 1 of each cycle. In cycle 0 that is values[1] = 2, minus
  // background 0.5, giving 1.5.
  for (int32_t c = 0; c < 10; ++c) EXPECT_FLOAT_EQ(got[size_t(c)], values[size_t(1 + 4 * c)] - 0.5f) << c;
  const std::vector<float> w2 = Samples(RoiTrace(1, 37));
  const std::vector<float> ratio = Samples(RoiTrace(1, 39));
  // The ratio uses the corrected values. In cycle 0 that is 1.5 / (4 − 0.25) = 0.4.
  for (int32_t c = 0; c < 10; ++c) EXPECT_FLOAT_EQ(ratio[size_t(c)], got[size_t(c)] / w2[size_t(c)]);
  // The second sweep waits for its values.
  EXPECT_TRUE(std::isnan(Samples(RoiTrace(2, 31))[0]));
  // All 40 values went into sweep 1, so none wait.
  EXPECT_EQ(Roi_Photometry.ProcessedCount, 40);
  EXPECT_EQ(Roi_Photometry.PendingCount, 0);
  // 20 = the 10 cycles × 2 wavelengths of sweep 1.
  EXPECT_EQ(RoiTrace(2, 31)->TraceAuxInt3, 20);  // image index of its first frame
}

TEST_F(ImagingRoi, BlocksMustContinueTheTransfer) {
  ImagingSeries(3, 10, 2);
  std::string reason;
  ASSERT_TRUE(Block(0, Ramp(40), true, reason)) << reason;
  struct Case {
    int32_t offset, rois, group;
    bool offline;
    const char* reason;
  };
  // Each case breaks one rule of continuation: an offset behind the 40 already received, a
  // different region count, a switch to online, or a group that does not exist.
  const Case cases[] = {
      {36, 2, 2, true, "offset conflict"},
      {40, 1, 2, true, "ROI count conflict"},
      {40, 2, 2, false, "offline conflict"},
      {40, 2, 9, true, "group not found"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(Block(c.offset, Ramp(4), c.offline, reason, c.rois, c.group));
    EXPECT_EQ(reason, c.reason);
  }
  // The refused blocks left no trace, so the transfer still continues at offset 40, and the total
  // is 40 + 40.
  EXPECT_TRUE(Block(40, Ramp(40), true, reason)) << reason;
  EXPECT_EQ(Roi_Photometry.ReceivedCount, 80);

  // While a series runs values only wait, at most 255 of them.
  State_StimBase.Acquiring = true;
  // An offline transfer is refused outright while a series runs.
  EXPECT_FALSE(Block(0, Ramp(4), true, reason));
  EXPECT_EQ(reason, "offline while acquiring");
  ASSERT_TRUE(Block(0, Ramp(200), false, reason)) << reason;
  // 200 + 60 = 260 exceeds the 255 that may wait. The whole block is refused and the 200 stay
  // pending.
  EXPECT_FALSE(Block(200, Ramp(60), false, reason));
  EXPECT_EQ(reason, "buffer overflow");
  EXPECT_EQ(Roi_Photometry.PendingCount, 200);
  // Group and series 0 reset the transfer.
  char text[128] = "";
  // A zero group and series with no values only clear the pending values.
  EXPECT_TRUE(ImagingSetSeriesROI_Photometry(0, 0, false, 2, 0, 0, nullptr, text));
  EXPECT_EQ(Roi_Photometry.PendingCount, 0);
}

TEST_F(ImagingRoi, ChunksOfContinuousAcquisitionTakeWholeCycles) {
  ImagingSeries(1, 10, 2);
  std::string reason;
  // An offline block of zeros first creates the traces of sweep 1 that the chunk fills.
  ASSERT_TRUE(Block(0, std::vector<float>(40, 0.0f), true, reason)) << reason;
  State_StimBase.Acquiring = true;
  // Chunk processing writes into the sweep that the acquisition descriptor points at.
  AqDescr_StimRun.Sweep = SweepOf(1);
  // One buffer per display index, filled with −1 so that untouched slots show.
  std::vector<std::vector<float>> buffers(33, std::vector<float>(10, -1.0f));
  std::vector<float*> table;
  for (auto& b : buffers) table.push_back(b.data());
  // The display index maps kind k to buffer k − 30. For example, W1 of region 1 (kind 31) lands in
  // buffer 1, and the ratio (kind 34) in buffer 4.
  for (int32_t kind : {31, 32, 34, 35, 36, 37, 39, 40}) RoiTrace(1, kind)->DisplayIndex = kind - 30;
  // 22 values: five whole cycles of two regions and two wavelengths, two left over.
  ASSERT_TRUE(Block(0, Ramp(22, 1.0f), false, reason)) << reason;
  // 22 values hold 5 whole cycles of 4 values; the 2 values of the unfinished cycle wait.
  EXPECT_EQ(ImagingProcessChunk_Photometry(table.data(), int32_t(table.size())), 5);
  for (int32_t c = 0; c < 5; ++c) {
    EXPECT_FLOAT_EQ(buffers[1][size_t(c)], float(1 + 4 * c) - 0.5f);           // W1 of region 1
    EXPECT_FLOAT_EQ(buffers[7][size_t(c)], float(4 + 4 * c) - 0.25f);          // W2 of region 2
    EXPECT_FLOAT_EQ(buffers[4][size_t(c)], buffers[1][size_t(c)] / buffers[2][size_t(c)]);  // ratio
  }
  EXPECT_EQ(buffers[1][5], -1.0f);
  EXPECT_EQ(Roi_Photometry.PendingCount, 2);
  // 20 = 5 cycles × 4 values.
  EXPECT_EQ(Roi_Photometry.ProcessedCount, 20);
  // The sweep pointer is a global and must not outlive the test.
  AqDescr_StimRun.Sweep = nullptr;
}

TEST_F(ImagingRoi, TooManyCyclesCreateNoTrace) {
  ImagingSeries(1, 257, 1);
  std::string reason;
  // The condition always picks 254 values, which is within the 255 limit. The block fails only
  // because a 257-cycle trace cannot be made.
  EXPECT_FALSE(Block(0, Ramp(2 * 257 > 255 ? 254 : 2), true, reason, 1));
  EXPECT_EQ(reason, "Imaging: failed to create new ROI-trace");
  EXPECT_TRUE(NotebookHas("Imaging: too many cycles per trace."));
  EXPECT_EQ(RoiTrace(1, 31), nullptr);
}

TEST_F(ImagingRoi, SequenceRoiCountAndWavelengths) {
  StimulationRecord* seq = ImagingSeries(1, 10, 2);
  // 7 regions are refused, while 3 are accepted and stored on the camera channel.
  EXPECT_FALSE(ImagingSetSeqROI_Photometry(seq, 7));
  EXPECT_TRUE(ImagingSetSeqROI_Photometry(seq, 3));
  EXPECT_EQ(CameraChannel_Photometry(seq)->PhotoRoiCount, 3);
  StimulationRecord* plain = static_cast<StimulationRecord*>(Create_Tree(Trees().StimTree, Trees().StimRoot));
  // A sequence with no imaging timing is refused, and so is any sequence while imaging is off.
  EXPECT_FALSE(ImagingSetSeqROI_Photometry(plain, 1));
  Settings_Setup.ImagingKind = 0;
  EXPECT_FALSE(ImagingSetSeqROI_Photometry(seq, 1));
  Settings_Setup.ImagingKind = 1;

  std::string reason;
  ImagingSetSeqROI_Photometry(seq, 2);
  ASSERT_TRUE(Block(0, Ramp(40, 1.0f), true, reason)) << reason;
  // Kind 32 is W2 of region 1, so its wavelength is the sequence's second one, 380 nm. The ratio
  // (kind 34) has no single wavelength and gives NaN.
  EXPECT_EQ(ImagingTraceWavelength_Photometry(RoiTrace(1, 32), 1, seq), 380.0);
  EXPECT_TRUE(std::isnan(ImagingTraceWavelength_Photometry(RoiTrace(1, 34), 1, seq)));
}

TEST_F(ImagingRoi, HistogramsBecomeASeries) {
  ImagingSeries(1, 10, 2);
  std::vector<int32_t> counts(600);
  for (size_t i = 0; i < counts.size(); ++i) counts[i] = int32_t(i);
  char text[128] = "";
  // Without a source series in Reload_SeriesPtr_Photometry nothing is stored. A block at a later
  // offset also fails while no histogram series exists yet.
  EXPECT_FALSE(ImagingSetHisto_Photometry(3, 5, 8, 0, 4, 6, 1, 100, 1.5, counts.data(), text));
  EXPECT_STREQ(text, "Source series is NIL !");
  EXPECT_FALSE(ImagingSetHisto_Photometry(3, 5, 8, 6, 4, 4, 1, 100, 1.5, counts.data(), text));
  EXPECT_STREQ(text, "no histogram series");

  Reload_SeriesPtr_Photometry = series;
  // Six 100-bin histograms arrive, four per sweep, out of the eight expected. The new series,
  // labelled after group 3 and series 5, gets a full first sweep and a second sweep holding 2.
  ASSERT_TRUE(ImagingSetHisto_Photometry(3, 5, 8, 0, 4, 6, 1, 100, 1.5, counts.data(), text)) << text;
  auto* histo = static_cast<SeriesRecord*>(Histo_SeriesPtr_Photometry);
  ASSERT_NE(histo, nullptr);
  EXPECT_STREQ(histo->Label, "Histo3_5");
  ASSERT_EQ(Entries_Tree(histo), 2);
  EXPECT_EQ(Entries_Tree(Get_Tree(histo, 1)), 4);
  EXPECT_EQ(Entries_Tree(Get_Tree(histo, 2)), 2);
  auto* trace = static_cast<TraceRecord*>(Get_Tree(Get_Tree(histo, 2), 1));
  EXPECT_EQ(std::string(trace->Label), "ROI_" + std::to_string(trace->TraceCount));
  const std::vector<float> bins = Samples(trace);
  ASSERT_EQ(bins.size(), 100u);
  // The fifth histogram is the first one of sweep 2. Its counts start at 4 × 100, and since
  // counts[i] = i, its first bin is 400.
  EXPECT_EQ(bins[0], 400.0f);  // the fifth histogram of the block
  EXPECT_EQ(Roi_Photometry.ProcessedCount, 6);
  EXPECT_EQ(Roi_Photometry.PendingCount, 2);

  // The remaining two histograms at offset 6 fill sweep 2 to four and leave nothing pending.
  ASSERT_TRUE(ImagingSetHisto_Photometry(3, 5, 8, 6, 4, 4, 1, 100, 1.5, counts.data(), text)) << text;
  EXPECT_EQ(Entries_Tree(Get_Tree(histo, 2)), 4);
  EXPECT_EQ(Roi_Photometry.PendingCount, 0);

  State_StimBase.Acquiring = true;
  EXPECT_FALSE(ImagingSetHisto_Photometry(3, 5, 8, 0, 4, 6, 1, 100, 1.5, counts.data(), text));
  EXPECT_STREQ(text, "acquiring");
  // Both pointers are module globals and are cleared for later tests.
  Reload_SeriesPtr_Photometry = nullptr;
  Histo_SeriesPtr_Photometry = nullptr;
}

TEST_F(ImagingRoi, DebugGeneratorFollowsTheElapsedCycles) {
  StimulationRecord* seq = ImagingSeries(1, 10, 2);
  DebugMode_Photometry = 2;
  SetVirtual_SysClock(true, 100.0);
  State_StimBase.Acquiring = true;
  AqDescr_StimRun.Sweep = SweepOf(1);
  const double start = GetTime_RealTime();
  AqDescr_StimRun.SweepStartTime = start;
  void* group = GetParent_Tree(series);
  int32_t counter = 0;
  // Just over 3 cycles of 0.2 s have elapsed. That gives 3 × 2 regions × 2 wavelengths = 12
  // simulated values, numbered 0 to 11.
  Advance_SysClock(3 * 0.2 + 0.01);
  AddDebugData_Photometry(group, series, SweepOf(1), seq, false, counter);
  EXPECT_EQ(counter, 12);
  EXPECT_EQ(Roi_Photometry.ReceivedCount, 12);
  EXPECT_EQ(Roi_Photometry.RoiValues[11], 11.0f);
  // Two more cycles add 8 values, giving 20 in total.
  Advance_SysClock(2 * 0.2);
  AddDebugData_Photometry(group, series, SweepOf(1), seq, false, counter);
  EXPECT_EQ(counter, 20);
  EXPECT_EQ(Roi_Photometry.ReceivedCount, 20);
  EXPECT_EQ(Roi_Photometry.RoiValues[12], 12.0f);  // the block of offset 12 continues the values
  EXPECT_TRUE(NotebookHas("AddDebugData        12, 10, 5,"));
  AqDescr_StimRun.Sweep = nullptr;
}

TEST_F(ImagingRoi, DebugGeneratorStaysInsideItsValues) {
  // 6 regions, 2 frames and 30 cycles done: 360 values, more than the 256 it holds.
  StimulationRecord* seq = ImagingSeries(1, 30, 6);
  DebugMode_Photometry = 2;
  SetVirtual_SysClock(true, 100.0);
  State_StimBase.Acquiring = true;
  AqDescr_StimRun.Sweep = SweepOf(1);
  AqDescr_StimRun.SweepStartTime = GetTime_RealTime();
  // 30 cycles × 6 regions × 2 frames = 360 values, but the generator stops at 256.
  Advance_SysClock(30 * 0.2 + 0.01);
  int32_t counter = 0;
  AddDebugData_Photometry(GetParent_Tree(series), series, SweepOf(1), seq, false, counter);
  EXPECT_TRUE(NotebookHas("AddDebugData        data overflow"));
  EXPECT_EQ(counter, 256);
  EXPECT_EQ(Roi_Photometry.ReceivedCount, 0);  // 256 values do not fit the 255 that may wait
  AqDescr_StimRun.Sweep = nullptr;
}

TEST_F(ImagingRoi, VersionTooOldSwitchesImagingOff) {
  // Version 1.0 is accepted. Version 0.9 raises an alert, switches imaging off and clears the
  // communication mode.
  ImagingCheckVersion_Photometry(1, 0);
  EXPECT_EQ(Settings_Setup.ImagingKind, 1);
  ImagingCheckVersion_Photometry(0, 9);
  EXPECT_EQ(LastAlert(), "Version of imaging program 0x9 is too old. Required is at least 1x0.");
  EXPECT_EQ(Settings_Setup.ImagingKind, 0);
  EXPECT_EQ(ImagingCommMode_Photometry, 0);
}

// What the program queues for the imaging program, read back from the
// batch file once the link flushes its queue.
class ImagingCommands : public ImagingRoi {
 protected:
  // Opens the batch link with swapped file names: the program reads K5Batch.Out and writes the
  // commands to K5Batch.In, which Sent reads back.
  void SetUp() override {
    ImagingRoi::SetUp();
    InitModule_BatchComm();
    Assign_Strings(InFile_BatchComm, ConstStringRef((folder / "K5Batch.Out").c_str(), 255));
    Assign_Strings(OutFile_BatchComm, ConstStringRef((folder / "K5Batch.In").c_str(), 255));
    ASSERT_TRUE(Startup_BatchComm(true, true, 1, 0));
  }
  // Shutting the link down comes first so the queue is written before the file is read. Only lines
  // starting with Imaging or Echo are kept.
  std::vector<std::string> Sent() {
    Shutdown_BatchComm();
    std::ifstream in(folder / "K5Batch.In");
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("Imaging", 0) == 0 || line.rfind("Echo", 0) == 0) lines.push_back(line);
    return lines;
  }
};

TEST_F(ImagingCommands, StartTargetAndBreak) {
  StimulationRecord* seq = ImagingSeries(3, 10, 2);
  // Series 3 is followed by two not to be stored: the new series is number 4.
  void* group = GetParent_Tree(series);
  // With the imaging series these make three stored series. The two unstored ones after them do
  // not count, so the start command announces series 4.
  Series(group, "kept");
  Series(group, "kept");
  for (int32_t k = 0; k < 2; ++k) SetStore_Tree(Series(group, "y"), false);
  EXPECT_TRUE(ImagingSendStartCommand_Photometry(seq));

  // The point at 0.95 s of the W2 trace in sweep 2; cycle 0.2 s, 2 frames, 10 cycles.
  std::string reason;
  // The block creates sweep 2's traces so that a point in it can be selected.
  ASSERT_TRUE(Block(0, Ramp(40, 1.0f), true, reason)) << reason;
  Trees().Group = static_cast<TreeNodeHeader*>(group);
  Trees().Series = static_cast<TreeNodeHeader*>(series);
  Trees().Sweep = static_cast<TreeNodeHeader*>(static_cast<void*>(SweepOf(2)));
  // 0.95 s lies in cycle 4 of sweep 2. W2 is frame 1 of the cycle, so the image index is 20 + 4 ×
  // 2 + 1 = 29.
  ImagingTargetSelected_Photometry(RoiTrace(2, 32), 0.95);
  ImagingStopAcquisition_Photometry();

  Assign_Strings(seq->EntryName, "Fu\"ra");
  // A name holding a double quote is not sent. Only a notebook line records it, so three commands
  // remain.
  EXPECT_FALSE(ImagingSendStartCommand_Photometry(seq));
  EXPECT_TRUE(NotebookHas("Imaging: a name or path holding a double quote or line end is not sent."));

  const std::vector<std::string> lines = Sent();
  ASSERT_EQ(lines.size(), 3u);
  // 60 = 3 sweeps × 10 cycles × 2 frames. It is followed by 2 regions and series 4.
  EXPECT_EQ(lines[0], "ImagingStartSeq \"Fura\", 60, 2, 4, \"\"");
  // The path is sent without its last four characters.
  EXPECT_EQ(lines[1], "ImagingTargetSelected 29, 2, 5, \"" + path.substr(0, path.size() - 4) + "\"");
  EXPECT_EQ(lines[2], "ImagingBreak");
}

}  // namespace
