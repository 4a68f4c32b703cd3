/*
 * Exercises the corrected load of stored traces. Each test builds a data file with a 256-byte
 * header and a root, group and series tree, stores real32 traces with StoreTrace_DataFile, then
 * reloads them through LoadTrace_DataFile or its temp and raw variants and compares the samples.
 * SetUp zeroes Settings_Setup and turns on only leak subtraction, so each test switches on the
 * corrections it checks: leak, zero offset, reference series, digital filter, trace-buffer
 * subtraction and potentiostat scaling. Display slot buffers come from the fixture's scratch heap
 * through a swapped hook. TearDown puts the hooks and the shared tree pointers back before the
 * tree and heap are freed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "appenv/Alert.h"
#include "datafiles/DataFile.h"
#include "datafiles/Pulsed.h"
#include "datafiles/PulsedFile.h"
#include "datafiles/TempBuffer.h"
#include "datafiles/TreeProcs.h"
#include "platform/ui/UiResponder.h"
#include "potentiostat/PotBase.h"
#include "potentiostat/ZentoTypes.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "storage/IOBytes.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "storage/tests/IOTestFolder.h"
#include "storage/tests/NotebookLines.h"
#include "platform/sys/tests/Restore.h"

namespace {

ConstStringRef Ref(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size()) - 1); }

// True when any notebook line contains text as a substring, so a test can check for a message
// without matching its whole line.
bool NotebookHas(const std::string& text) {
  for (const std::string& line : NotebookLines())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// The display slots' buffers from the test's scratch heap, which goes with
// each test.
bool SlotFromScratch(int32_t slot, float*& buffer) {
  DisplaySlot& d = State_StimBase.Displays[slot];
  // A slot keeps its buffer once it has one, so only the first request for a slot allocates. That
  // request takes MaxSamplePoints * 4 bytes: 16384 with the fixture's 4096 points, room for that
  // many floats.
  if (d.SlotBuffer == nullptr)
    Allocate_Buffer(State_StimBase.ScratchHeap, State_StimBase.MaxSamplePoints * 4, d.SlotBuffer);
  buffer = static_cast<float*>(d.SlotBuffer);
  // A failed allocation leaves buffer null and reports false to the caller.
  return buffer != nullptr;
}

// Holds the last buffer number passed to the trace-subtraction hook; -1 means the hook has not
// been called since it was reset.
int32_t SubtractedBuffer = -1;
void RecordSubtraction(TraceRecord*, int32_t buffer) { SubtractedBuffer = buffer; }
// Used as the correction-index hook in TraceBufferAndTraceLimit: display index 3 maps to 2 and
// every other index to 0.
int32_t SecondBuffer(int32_t displayIndex) { return displayIndex == 3 ? 2 : 0; }

// Stored traces of an open set loaded with the display corrections.
class CorrectedLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule_Buffer();
    InitModule_TermIO();
    EchoToStdout_TermIO = false;
    InitModule_Alert();
    Reset_UiResponder();
    InitModule_StimBase();
    // Zeroing every setting and then enabling SubtractLeak gives a fixed baseline, so any other
    // correction only runs when a test turns it on.
    std::memset(&Settings_Setup, 0, sizeof Settings_Setup);
    Settings_Setup.SubtractLeak = true;
    InitModule_Pulsed();
    InitModule_PulsedFile();
    InitModule_DataFile();
    InitModule_TempBuffer();
    // The previous slot hook is saved so TearDown can put it back. While it is swapped, display
    // slot buffers come from the scratch heap created below.
    savedSlots = Hook_AllocateTempBuffer_Display;
    Hook_AllocateTempBuffer_Display = SlotFromScratch;
    State_StimBase.MaxSamplePoints = 4096;
    heap = Create_Buffer("ScratchHeap.VN", BufferOrganization::heap);
    State_StimBase.ScratchHeap = heap;
    State_StimBase.ScratchSize = 65536;
    Allocate_Buffer(heap, State_StimBase.ScratchSize, State_StimBase.ScratchVector);
    const std::string dat = folder / "Set.dat";
    TreeHandle& h = State_StimBase.Trees;
    // The data file is created fresh in the test folder and opened read-write, so traces can be
    // stored into it.
    ASSERT_TRUE(Open_IOBytes(Ref(dat), nullptr, ModeRead_IOBase | ModeWrite_IOBase | ModeCreate_IOBase, h.DataFile));
    Assign_Strings(h.FilePath, Ref(dat));
    DataFileHeader header{};
    ASSERT_TRUE(WriteHeader_DataFile(header, h.DataFile, true, false));
    // Samples go after the 256-byte header, so the first stored trace starts at offset 256.
    h.WritePosition = 256;
    h.ReadWrite = true;
    tree = Define_PulsedFile("TestPulsed.VN");
    // Root, group and series are the levels above the sweeps that each test adds with NewSweep.
    void* root = Create_Tree(tree, nullptr);
    h.DataRoot = static_cast<TreeNodeHeader*>(root);
    group = Create_Tree(tree, root);
    series = Create_Tree(tree, group);
  }
  void TearDown() override {
    // The hooks go back to no-op lambdas and the tree pointers are cleared before Shutdown_Tree.
    // This way no later code reaches into this test's tree or helper functions.
    Hook_TBufferCorrIndex_TraceProperty = [](int32_t) { return 0; };
    Hook_TraceSubtraction_TraceBuffer = [](TraceRecord*, int32_t) {};
    State_StimBase.Trees.DataRoot = nullptr;
    State_StimBase.Trees.RefSeries = nullptr;
    Hook_AllocateTempBuffer_Display = savedSlots;
    Shutdown_TempBuffer();
    Shutdown_DataFile();
    Close_DataFile();
    Shutdown_Tree(tree);
    // The heap goes last, after the modules that took buffers from it have shut down.
    Delete_Buffer(heap);
  }

  void* NewSweep(void* parent, int32_t count) {
    auto* sweep = static_cast<SweepRecord*>(Create_Tree(tree, parent));
    // The sweep count is what the reference-series lookup compares when it searches for the
    // matching sweep.
    sweep->SweepCount = count;
    return sweep;
  }

  // A real32 trace of the sweep holding the values.
  TraceRecord* Add(void* sweep, std::vector<float> values, int32_t displayIndex = 1) {
    auto* t = static_cast<TraceRecord*>(Create_Tree(tree, sweep));
    // Entries_Tree already counts the new trace, so TraceCount is its 1-based position: 1 for a
    // sweep's first trace, 2 for its second.
    t->TraceCount = Entries_Tree(sweep);
    t->DataFormat = 2;
    t->DataScaler = t->DataFactor = 1.0;
    t->DataPoints = t->LoadedPoints = int32_t(values.size());
    t->DisplayIndex = displayIndex;
    t->XInterval = 50e-6;
    // The samples are borrowed from values only for the store. The pointer is cleared afterwards
    // because the vector dies when Add returns, and LoadedPoints 0 marks the trace as holding
    // nothing.
    t->SampleBuffer = values.data();
    EXPECT_TRUE(StoreTrace_DataFile(t, 0, false, true));
    t->SampleBuffer = nullptr;
    t->LoadedPoints = 0;
    return t;
  }

  std::vector<float> Loaded(TraceRecord* t) { return std::vector<float>(t->SampleBuffer, t->SampleBuffer + t->LoadedPoints); }

  bool Load(void* sweep, TraceRecord* t, int32_t first = 0) {
    // Freeing first makes each call a fresh load from the file rather than a reuse of an earlier
    // load. The call reads up to 4096 points, starting at sample first.
    DeallocateTrace_DataFile(t);
    return LoadTrace_DataFile(sweep, t, heap, 4096, first, true, true);
  }

  IOTestFolder folder;
  bool (*savedSlots)(int32_t, float*&) = nullptr;
  BufferDescriptor* heap = nullptr;
  TreeDescriptor* tree = nullptr;
  void* group = nullptr;
  void* series = nullptr;
};

TEST_F(CorrectedLoad, LeakSubtractionIsUndoneWhenNotWanted) {
  void* sweep = NewSweep(series, 1);
  TraceRecord* main = Add(sweep, {1.0f, 2.0f, 3.0f, 4.0f});
  TraceRecord* leak = Add(sweep, {0.5f, 0.25f, 0.0f, -0.5f});
  leak->DataKind |= LeakTrace_Pulsed;
  // The links run both ways: the leak trace names its main trace's count, and the main trace names
  // its leak trace's count.
  leak->LeakCount = main->TraceCount;
  leak->ZeroOffset = 0.125;
  main->LeakCount = leak->TraceCount;
  main->LeakTraces = 4;
  // With SubtractLeak on, the stored main samples come back unchanged.
  ASSERT_TRUE(Load(sweep, main));
  EXPECT_EQ(Loaded(main), (std::vector<float>{1.0f, 2.0f, 3.0f, 4.0f}));
  Settings_Setup.SubtractLeak = false;
  ASSERT_TRUE(Load(sweep, main));
  // With SubtractLeak off, the leak trace is added back: 1 + 0.5, 2 + 0.25, 3 + 0, 4 - 0.5.
  EXPECT_EQ(Loaded(main), (std::vector<float>{1.5f, 2.25f, 3.0f, 3.5f}));
  // The leak trace's zero offset goes before it is added, as its own does.
  Settings_Setup.SubtractZero = true;
  main->ZeroOffset = 1.0;
  ASSERT_TRUE(Load(sweep, main, 1));
  // From sample 1: (2 - 1) + (0.25 - 0.125) = 1.125, (3 - 1) + (0 - 0.125) = 1.875, and (4 - 1) +
  // (-0.5 - 0.125) = 2.375.
  EXPECT_EQ(Loaded(main), (std::vector<float>{1.125f, 1.875f, 2.375f}));
  // A leak trace itself loads as stored.
  ASSERT_TRUE(Load(sweep, leak));
  // SubtractZero is still on, so each value is the stored sample minus the leak trace's own 0.125.
  EXPECT_EQ(Loaded(leak), (std::vector<float>{0.375f, 0.125f, -0.125f, -0.625f}));
  // Without its leak trace the load fails.
  main->LeakCount = 7;
  EXPECT_FALSE(Load(sweep, main));
  DeallocateTrace_DataFile(main);
  DeallocateTrace_DataFile(leak);
}

TEST_F(CorrectedLoad, ReferenceSeriesIsSubtractedFromWholeLoadsOfMarkedIndices) {
  void* sweep = NewSweep(series, 2);
  TraceRecord* t = Add(sweep, std::vector<float>(200, 5.0f), 1);
  t->ZeroOffset = 1.0;
  Settings_Setup.SubtractZero = true;
  Settings_Setup.SubRefSeries = true;
  // Bit 10 in display index 1's draw kind marks that index for reference subtraction.
  Settings_Setup.DrawKind[1] = 1u << 10;
  TreeHandle& h = State_StimBase.Trees;
  EXPECT_FALSE(Load(sweep, t));
  EXPECT_TRUE(NotebookHas("No Reference Series selected to be subtracted!"));

  void* reference = Create_Tree(tree, group);
  h.RefSeries = static_cast<TreeNodeHeader*>(reference);
  // The reference's first sweep has count 1 and does not match. The second has count 2, matching
  // the loaded sweep.
  NewSweep(reference, 1);
  void* match = NewSweep(reference, 2);
  // So far the reference sweep has only a trace of display index 2, which does not match index 1.
  Add(match, std::vector<float>(200, 0.5f), 2);
  EXPECT_FALSE(Load(sweep, t));
  EXPECT_TRUE(NotebookHas("Corresponding Trace in Reference Series not found!"));
  TraceRecord* ref = Add(match, std::vector<float>(200, 0.5f), 1);
  ASSERT_TRUE(Load(sweep, t));
  // Every sample is (5 - 1) - 0.5 = 3.5, the reference contributing its stored 0.5.
  EXPECT_EQ(Loaded(t), std::vector<float>(200, 3.5f));
  EXPECT_EQ(ref->SampleBuffer, nullptr) << "the reference trace only borrows the temporary area";

  // Not from the first sample, or an index not taking part: no subtraction.
  ASSERT_TRUE(Load(sweep, t, 100));
  EXPECT_EQ(Loaded(t), std::vector<float>(100, 4.0f));
  Settings_Setup.DrawKind[1] = 0;
  ASSERT_TRUE(Load(sweep, t));
  EXPECT_EQ(Loaded(t), std::vector<float>(200, 4.0f));

  // A reference of another length: the trace stays zero-corrected, unfiltered.
  Settings_Setup.DrawKind[1] = 1u << 10;
  Settings_Setup.DigBandwidth[1] = 1000.0;
  ref->DataPoints = 150;
  // The reference's 150 points against the trace's 200 fail the length check.
  EXPECT_FALSE(Load(sweep, t));
  EXPECT_TRUE(NotebookHas("Traces are not of equal length!"));
  // The samples still hold 5 - 1 = 4. Zero correction ran before the failing step, and the 1000 Hz
  // filter set above was not applied.
  EXPECT_EQ(Loaded(t), std::vector<float>(200, 4.0f));
  // Count 3 no longer matches the loaded sweep's count of 2.
  static_cast<SweepRecord*>(match)->SweepCount = 3;
  EXPECT_FALSE(Load(sweep, t));
  EXPECT_TRUE(NotebookHas("Corresponding sweep in Reference Series not found!"));
  DeallocateTrace_DataFile(t);
}

TEST_F(CorrectedLoad, FilterCornerIsBandwidthTimesInterval) {
  void* sweep = NewSweep(series, 1);
  std::vector<float> step(400, 0.0f);
  for (size_t i = 200; i < 400; ++i) step[i] = 1.0f;
  TraceRecord* t = Add(sweep, step, 4);
  Settings_Setup.DigBandwidth[4] = 1000.0;  // sampled every 50 us: corner 0.05
  ASSERT_TRUE(Load(sweep, t));
  std::vector<float> expected(400);
  // The expected samples come from the same filter routine called directly, so the load must match
  // it exactly.
  ASSERT_TRUE(ApplyFilterToBuffer_DataFile(step.data(), expected.data(), 400, 0.05));
  EXPECT_EQ(Loaded(t), expected);
  // The step is smoothed, the flat ends stay flat (no edge effects).
  EXPECT_GT(expected[199], 0.2f);
  EXPECT_LT(expected[199], 0.8f);
  EXPECT_NEAR(expected[0], 0.0f, 1e-6);
  EXPECT_NEAR(expected[399], 1.0f, 1e-5);
  // A leak trace is filtered by its main trace's index.
  TraceRecord* leak = Add(sweep, step, 0);
  leak->DataKind |= LeakTrace_Pulsed;
  leak->LeakCount = t->TraceCount;
  ASSERT_TRUE(Load(sweep, leak));
  EXPECT_EQ(Loaded(leak), expected);
  // A filter wider than the trace still gives its samples.
  std::vector<float> shortTrace = {1.0f, 1.0f, 1.0f};
  // Runs in place, with the same buffer as source and destination.
  EXPECT_TRUE(ApplyFilterToBuffer_DataFile(shortTrace.data(), shortTrace.data(), 3, 0.01));
  EXPECT_NEAR(shortTrace[1], 1.0f, 1e-6);
  DeallocateTrace_DataFile(t);
  DeallocateTrace_DataFile(leak);
}

TEST_F(CorrectedLoad, TraceBufferAndTraceLimit) {
  Restore corrIndex(Hook_TBufferCorrIndex_TraceProperty, SecondBuffer);
  Restore subtraction(Hook_TraceSubtraction_TraceBuffer, RecordSubtraction);
  Settings_Setup.SubTBuffers = true;
  void* sweep = NewSweep(series, 1);
  TraceRecord* t = nullptr;
  // Stores 33 one-sample traces at display index 3; t ends as the last one, with count 33.
  for (int32_t n = 1; n <= 33; ++n) t = Add(sweep, {float(n)}, 3);
  SubtractedBuffer = -1;
  TraceRecord* first = static_cast<TraceRecord*>(Get_Tree(sweep, 1));
  ASSERT_TRUE(Load(sweep, first));
  // Loading the first trace runs the trace-buffer subtraction, which the hook records as buffer 1.
  EXPECT_EQ(SubtractedBuffer, 1);
  // The 33rd trace is beyond the trace limit for a corrected load, yet LoadRawTrace_DataFile still
  // reads its single sample.
  EXPECT_FALSE(Load(sweep, t));
  EXPECT_TRUE(NotebookHas("LoadTrace - trace > max. traces."));
  EXPECT_TRUE(LoadRawTrace_DataFile(sweep, t, heap, 1, 0, true, true));
  EXPECT_EQ(t->SampleBuffer[0], 33.0f);
  DeallocateTrace_DataFile(t);
  DeallocateTrace_DataFile(first);
}

TEST_F(CorrectedLoad, TempLoadsLeaveTheTraceBufferFields) {
  void* sweep = NewSweep(series, 1);
  TraceRecord* t = Add(sweep, {2.0f, 4.0f, 6.0f});
  t->ZeroOffset = 1.0;
  Settings_Setup.SubtractZero = true;
  float* buffer = nullptr;
  // Reads two points from sample 1 into display slot 5: (4 - 1, 6 - 1) = (3, 5).
  ASSERT_TRUE(LoadTempTrace_DataFile(sweep, t, 5, buffer, 2, 1, true, true));
  EXPECT_EQ(buffer, State_StimBase.Displays[5].SlotBuffer);
  EXPECT_EQ(std::vector<float>(buffer, buffer + 2), (std::vector<float>{3.0f, 5.0f}));
  // The samples live only in the slot's buffer. The trace records the range that was loaded but
  // owns no buffer.
  EXPECT_EQ(t->SampleBuffer, nullptr);
  EXPECT_EQ(t->LoadedPoints, 2);
  EXPECT_EQ(t->FirstLoaded, 1);
  // A trace with its own buffer is not loaded again.
  ASSERT_TRUE(LoadRawTrace_DataFile(sweep, t, heap, 3, 0, true, true));
  // Once the trace owns samples, the temp load hands back the trace's own buffer instead of the
  // slot's.
  ASSERT_TRUE(LoadTempTrace_DataFile(sweep, t, 5, buffer, 3, 0, true, false));
  EXPECT_EQ(buffer, t->SampleBuffer);
  t->DataPoints = 5000;  // beyond the file
  DeallocateTrace_DataFile(t);
  // 5000 points overruns what was stored, so the load fails and writes its notebook note.
  EXPECT_FALSE(LoadTempTrace_DataFile(sweep, t, 5, buffer, 5000, 0, false, false));
  EXPECT_TRUE(NotebookHas("LoadTempTrace - trace could not be loaded."));
}

}  // namespace

// Potentiostat monitor traces read as current density per the electrode area
// of the amplifier that recorded them, and voltages with the potential
// correction, from the states stored with their series.
TEST_F(CorrectedLoad, PotentiostatTracesFollowTheStatesStoredWithTheirSeries) {
  Restore kind(ProgramKind_StimBase, KindPotentiostat_StimBase);
  Restore potSettings(PotState_PotBase);
  // The series' amplifier-state area is treated as two ZentoState entries, one per amplifier;
  // entry 1 is marked as the second amplifier.
  auto* states = reinterpret_cast<ZentoState*>(static_cast<SeriesRecord*>(series)->AmplifierState);
  for (int32_t n = 0; n < 2; ++n) {
    std::memcpy(states[n].StateID, "Z7STATE", 8);
    states[n].HasSecondAmpl = true;
    states[n].IsSecondAmpl = n == 1;
    states[n].ElectrodeArea = n == 0 ? 0.5 : 0.25;
    states[n].EZero = n == 0 ? 0.125 : 0.5;
  }
  // The live amplifier's E-zero, used once ECorrectionFromData is turned off.
  State_ZentoTypes.EZero = -1.0;
  void* sweep = NewSweep(series, 1);
  TraceRecord* current = Add(sweep, {1.0f, 2.0f});
  TraceRecord* voltage = Add(sweep, {1.0f, 2.0f});
  current->SourceKind = voltage->SourceKind = 1;
  current->DataKind |= CurrentMonitor_Pulsed;
  current->AmplIndex = 1;
  voltage->DataKind |= VoltageMonitor_Pulsed;
  PotState_PotBase.ECorrection = 1;
  PotState_PotBase.ECorrectionFromData = true;
  // AmplIndex 1 picks states[1], giving 1 / 0.25 = 4 and 2 / 0.25 = 8.
  ASSERT_TRUE(Load(sweep, current));
  EXPECT_EQ(Loaded(current), (std::vector<float>{4.0f, 8.0f}));  // the second amplifier's 0.25 cm2
  ASSERT_TRUE(Load(sweep, voltage));
  // The voltage trace gets the first state's E-zero: 1 + 0.125 and 2 + 0.125.
  EXPECT_EQ(Loaded(voltage), (std::vector<float>{1.125f, 2.125f}));
  // The live amplifier's E-zero when the data's own is not asked for.
  PotState_PotBase.ECorrectionFromData = false;
  ASSERT_TRUE(Load(sweep, voltage));
  // Adds the live -1: 1 - 1 = 0 and 2 - 1 = 1.
  EXPECT_EQ(Loaded(voltage), (std::vector<float>{0.0f, 1.0f}));
  // Hidden density items, a stored area of 0 and the patch-clamp program leave the stored factor.
  Settings_Setup.HideDensityItems = true;
  ASSERT_TRUE(Load(sweep, current));
  EXPECT_EQ(Loaded(current), (std::vector<float>{1.0f, 2.0f}));
  Settings_Setup.HideDensityItems = false;
  states[1].ElectrodeArea = 0.0;
  // A stored area of 0 is passed over rather than divided by.
  ASSERT_TRUE(Load(sweep, current));
  EXPECT_EQ(Loaded(current), (std::vector<float>{1.0f, 2.0f}));
  states[1].ElectrodeArea = 0.25;
  ProgramKind_StimBase = KindPatchClamp_StimBase;
  ASSERT_TRUE(Load(sweep, current));
  EXPECT_EQ(Loaded(current), (std::vector<float>{1.0f, 2.0f}));
  DeallocateTrace_DataFile(current);
  DeallocateTrace_DataFile(voltage);
}
