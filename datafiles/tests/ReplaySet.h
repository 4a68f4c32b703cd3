#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "appenv/Alert.h"
#include "datafiles/DataFile.h"
#include "datafiles/Pulsed.h"
#include "datafiles/TreeProcs.h"
#include "datafiles/TreeTools.h"
#include "platform/ui/UiResponder.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "storage/IOBytes.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "storage/tests/IOTestFolder.h"
#include "storage/tests/NotebookLines.h"

// An open file set made as the program makes one: the trees of CreateTrees,
// a raw data file with its header in a fresh folder, and builders for the
// groups, series, sweeps and traces a test needs, with samples stored.
class ReplaySet : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule_Buffer();
    InitModule_TermIO();
    EchoToStdout_TermIO = false;
    InitModule_Alert();
    Reset_UiResponder();
    InitModule_StimBase();
    std::memset(&Settings_Setup, 0, sizeof Settings_Setup);
    Settings_Setup.ShowLevel = 4;
    Settings_Setup.NextExpNumber = 1;
    InitModule_Stim();
    InitModule_StimDecode();
    InitModule_Pulsed();
    InitModule_DataFile();
    InitModules_TreeProcs();
    State_StimBase.MaxSamplePoints = 10000;
    scratch = Create_Buffer("ScratchHeap.VN", BufferOrganization::heap);
    State_StimBase.ScratchHeap = scratch;
    State_StimBase.ScratchSize = 80000;
    Allocate_Buffer(scratch, State_StimBase.ScratchSize, State_StimBase.ScratchVector);
    TreeHandle& h = Trees();
    ASSERT_TRUE(CreateTrees_TreeTools(h));
    h.TreeDisplay = &h;  // the Replay window's tree view exists
    path = folder / "Set.dat";
    Assign_Strings(h.FilePath, ConstStringRef(path.c_str(), int32_t(path.size()) - 1));
    ASSERT_TRUE(Open_IOBytes(h.FilePath, nullptr, ModeRead_IOBase | ModeWrite_IOBase | ModeCreate_IOBase,
                             h.DataFile));
    DataFileHeader header{};
    ASSERT_TRUE(WriteHeader_DataFile(header, h.DataFile, true, false));
    h.WritePosition = HeaderSize_DataFile;
    h.ReadWrite = true;
  }
  void TearDown() override {
    Shutdown_TreeProcs();
    Shutdown_DataFile();
    Delete_Buffer(scratch);
  }

  static TreeHandle& Trees() { return State_StimBase.Trees; }

  // A sequence of the set's stimulus tree with one stored AD channel per
  // trace and one segment; the sweeps name it by its entry.
  int32_t AddSequence(int32_t channels = 1, int32_t sweeps = 1) {
    TreeHandle& h = Trees();
    auto* seq = static_cast<StimulationRecord*>(Create_Tree(h.StimTree, h.StimRoot));
    seq->NumberSweeps = sweeps;
    for (int32_t c = 1; c <= channels; ++c) {
      auto* channel = static_cast<StimChannelRecord*>(Create_Tree(h.StimTree, seq));
      channel->AdcMode = 1;
      channel->StoreAdc = true;
      channel->CompressionFactor = 1;
      channel->ZeroOffsetSegment = 1;
      Create_Tree(h.StimTree, channel);
    }
    return Entries_Tree(h.StimRoot);
  }

  // The root's last group while it is empty (as CreateTrees leaves it), else a new one.
  void* Group() {
    void* group = nullptr;
    EXPECT_TRUE(AddGroup_TreeTools(Trees().DataTree, Trees().DataRoot, group, 7, 0));
    return group;
  }
  void* Series(void* group, const char* label = "", int32_t stim = 0) {
    void* series = nullptr;
    EXPECT_TRUE(AddSeries_TreeTools(Trees().DataTree, group, series, 0));
    Assign_Strings(static_cast<SeriesRecord*>(series)->Label, ConstStringRef(label, 31));
    pendingStim = stim;
    return series;
  }
  void* Sweep(void* series, int32_t count = 0) {
    void* sweep = nullptr;
    EXPECT_TRUE(AddSweep_TreeTools(Trees().DataTree, series, sweep, count));
    static_cast<SweepRecord*>(sweep)->StimCount = pendingStim;
    static_cast<SeriesRecord*>(series)->NumberSweeps = Entries_Tree(series);
    return sweep;
  }
  // A trace of that display index with its samples stored as real32 in the
  // raw data file.
  TraceRecord* Trace(void* sweep, int32_t displayIndex, std::vector<float> values = {}) {
    void* record = nullptr;
    EXPECT_TRUE(AddTrace_TreeTools(Trees().DataTree, sweep, record, 0));
    auto* t = static_cast<TraceRecord*>(record);
    t->DisplayIndex = displayIndex;
    t->ADChannel = 0;
    t->DAChannel = 1;  // driven by the first stimulus channel
    t->XInterval = 1e-3;
    if (!values.empty()) {
      t->DataFormat = 2;
      t->DataPoints = t->LoadedPoints = int32_t(values.size());
      t->SampleBuffer = values.data();
      EXPECT_TRUE(StoreTrace_DataFile(t, 0, false, true));
      t->SampleBuffer = nullptr;
      t->LoadedPoints = 0;
    }
    return t;
  }
  // The samples of a trace as stored.
  std::vector<float> Samples(TraceRecord* t) {
    TraceRecord copy = *t;
    copy.SampleBuffer = nullptr;
    copy.SampleHeap = nullptr;
    std::vector<float> values;
    if (LoadRawTrace_DataFile(nullptr, &copy, scratch, copy.DataPoints, 0, true, true))
      values.assign(copy.SampleBuffer, copy.SampleBuffer + copy.LoadedPoints);
    DeallocateTrace_DataFile(&copy);
    return values;
  }

  void Select(void* node) {
    Trees().LastStart = Trees().LastSelection = static_cast<TreeNodeHeader*>(node);
    GetRelatives_TreeTools(Trees(), node);
  }

  static bool NotebookHas(const std::string& text) {
    for (const std::string& line : NotebookLines())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  static std::string LastAlert() {
    for (auto it = Asked_UiResponder().rbegin(); it != Asked_UiResponder().rend(); ++it) return it->message;
    return "";
  }

  IOTestFolder folder;
  std::string path;
  BufferDescriptor* scratch = nullptr;
  int32_t pendingStim = 0;
};
