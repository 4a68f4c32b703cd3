/*
 * Tests byte-order conversion, compaction and rebuild of a data set whose sample file and pulsed
 * tree the fixture builds in a temporary folder. SetUp opens Set.dat read-write with a header,
 * puts the write position at 256 and builds root, group and series records. Add stores each trace
 * through StoreTrace_DataFile, so every record points at real samples. PulFaults is installed as
 * the file-system fault provider: it counts creations of the .pul tree file and can make the next
 * ones, or one rename, fail as a full disk would. After each operation the tests reload every
 * trace with LoadRawTrace_DataFile and compare it with the values it was stored from.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "appenv/Alert.h"
#include "datafiles/DataFile.h"
#include "datafiles/Pulsed.h"
#include "datafiles/PulsedFile.h"
#include "platform/sys/SysFiles.h"
#include "platform/sys/SysServices.h"
#include "platform/ui/UiResponder.h"
#include "runtime/Buffer.h"
#include "runtime/Bytes.h"
#include "runtime/TermIO.h"
#include "storage/IOBytes.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "storage/TreeFiles.h"
#include "storage/tests/IOTestFolder.h"
#include "storage/tests/NotebookLines.h"

namespace {

ConstStringRef Ref(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size()) - 1); }

bool NotebookHas(const std::string& text) {
  for (const std::string& line : NotebookLines())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// Runs the named walker script from beside the test data folder and returns its combined output;
// empty when it cannot start.
std::string Walker(const std::string& walker, const std::string& arguments) {
  const std::string script = (std::filesystem::path(QUORIX_TEST_DATA) / ".." / walker).lexically_normal().string();
  FILE* pipe = popen(("/usr/bin/python3 '" + script + "' " + arguments + " 2>&1").c_str(), "r");
  std::string text;
  char chunk[1024];
  size_t n;
  while (pipe != nullptr && (n = fread(chunk, 1, sizeof chunk, pipe)) > 0) text.append(chunk, n);
  if (pipe != nullptr) pclose(pipe);
  return text;
}

// The whole file as bytes; empty when it cannot be opened.
std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The ".pul" file of the set: counts the trees' stores, and refuses the next
// FailStores of them as a full disk would. The next rename to a name ending
// in FailRename is refused the same way.
std::string PulPath;
int StoreCalls = 0;
int FailStores = 0;
std::string FailRename;

// An empty ending never matches, so a cleared FailRename refuses nothing.
bool EndsWith(const std::string& name, const std::string& end) {
  return !end.empty() && name.size() >= end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
}

// Rename refusals are checked before the .pul filter, so the rename of any file can fail. Only
// creations of .pul files count as stores. While FailStores is above zero, each of them is refused
// with DiskFull_SysFiles and the count drops by one. Every other operation passes with 0.
int16_t PulFaults(int16_t operation, const char* path) {
  const std::string name = path;
  if (operation == RenameOp_SysFiles && EndsWith(name, FailRename)) {
    FailRename.clear();  // once: the way back is open
    return DiskFull_SysFiles;
  }
  if (!EndsWith(name, ".pul")) return 0;
  if (operation == CreateOp_SysFiles || operation == CreateTemporaryOp_SysFiles) {
    ++StoreCalls;
    if (FailStores > 0) {
      --FailStores;
      return DiskFull_SysFiles;
    }
  }
  return 0;
}

// A stored record together with the values it was stored from. The vector owns the samples the
// record pointed at during the store.
struct Trace {
  TraceRecord* record;
  std::vector<float> values;
};

// An open read-write set whose traces are stored as acquisition stores them.
class Rebuild : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule_Buffer();
    InitModule_TermIO();
    EchoToStdout_TermIO = false;
    InitModule_Alert();
    Reset_UiResponder();
    InitModule_StimBase();
    std::memset(&Settings_Setup, 0, sizeof Settings_Setup);
    InitModule_Pulsed();
    InitModule_PulsedFile();
    InitModule_DataFile();
    State_StimBase.MaxSamplePoints = 100000;
    heap = Create_Buffer("ScratchHeap.VN", BufferOrganization::heap);
    State_StimBase.ScratchHeap = heap;
    // Small, so that copies go in several chunks.
    State_StimBase.ScratchSize = 64;
    // The scratch vector itself is 4096 bytes, the largest scratch size the tests switch to.
    Allocate_Buffer(heap, 4096, State_StimBase.ScratchVector);
    dat = folder / "Set.dat";
    PulPath = folder / "Set.pul";
    StoreCalls = 0;
    FailStores = 0;
    FailRename.clear();
    SetFaultProvider_SysFiles(PulFaults);
    TreeHandle& h = State_StimBase.Trees;
    Assign_Strings(h.FilePath, Ref(dat));
    ASSERT_TRUE(Open_IOBytes(Ref(dat), nullptr, ModeRead_IOBase | ModeWrite_IOBase | ModeCreate_IOBase, h.DataFile));
    DataFileHeader header{};
    ASSERT_TRUE(WriteHeader_DataFile(header, h.DataFile, true, false));
    // Samples start at 256, behind the header written above.
    h.WritePosition = 256;
    h.ReadWrite = true;
    h.FileKind = PlainKind_DataFile;
    PulTree = Define_PulsedFile("TestPulsed.VN");
    h.DataTree = PulTree;
    root = Create_Tree(PulTree, nullptr);
    h.DataRoot = static_cast<TreeNodeHeader*>(root);
    // One group holding one series; every sweep the tests make goes under this series.
    series = Create_Tree(PulTree, Create_Tree(PulTree, root));
  }
  void TearDown() override {
    // The fault provider is removed first, so the closing steps run without injected faults.
    SetFaultProvider_SysFiles(nullptr);
    Shutdown_DataFile();
    Close_DataFile();
    State_StimBase.Trees.DataRoot = nullptr;
    Reset_TreeFiles(PulTree);
    Shutdown_Tree(PulTree);
    Delete_Buffer(heap);
  }

  void* NewSweep() { return Create_Tree(PulTree, series); }

  // Stores the values in the format as a new trace of the sweep.
  Trace& Add(void* sweep, uint8_t format, std::vector<float> values) {
    auto* t = static_cast<TraceRecord*>(Create_Tree(PulTree, sweep));
    t->TraceCount = Entries_Tree(sweep);
    t->DataFormat = format;
    // Formats 0 and 1 get a scaler of 1/1024, the same step ExpectSamples later allows as
    // tolerance; formats 2 and above get a scaler of 1.
    t->DataScaler = t->DataFactor = format < 2 ? 1.0 / 1024 : 1.0;
    t->DataPoints = t->LoadedPoints = int32_t(values.size());
    traces.push_back({t, values});
    // The record borrows the vector's storage only while it is being stored.
    t->SampleBuffer = traces.back().values.data();
    // The scratch size is raised for the store and lowered again afterwards, so only the
    // operations under test copy in 64-byte chunks.
    State_StimBase.ScratchSize = 4096;
    EXPECT_TRUE(StoreTrace_DataFile(t, 0, false, true));
    State_StimBase.ScratchSize = 64;
    // Clearing the buffer and LoadedPoints leaves the record as if its samples lived only in the
    // file.
    t->SampleBuffer = nullptr;
    t->LoadedPoints = 0;
    return traces.back();
  }

  // Bytes of a trace in the other byte order, appended at the write position.
  Trace& AddSwapped(void* sweep, std::vector<float> values) {
    // The trace is first stored as format 2 in native order. The same values are then written
    // byte-swapped over it at its offset, and the little-endian bit is flipped so the record
    // describes the bytes now on disk.
    Trace& t = Add(sweep, 2, values);
    std::vector<uint8_t> bytes(values.size() * 4);
    std::memcpy(bytes.data(), values.data(), bytes.size());
    SwapArray_Bytes(4, bytes.data(), bytes.data(), int32_t(values.size()));
    WriteAt(t.record->FileOffset, bytes);
    t.record->DataKind ^= LittleEndian_Pulsed;
    return t;
  }

  void WriteAt(int64_t at, const std::vector<uint8_t>& bytes) {
    TreeHandle& h = State_StimBase.Trees;
    ASSERT_TRUE(SetPosition_IOBytes(h.DataFile, 0, int32_t(at)));
    int32_t count = int32_t(bytes.size());
    ASSERT_TRUE(Write_IOBytes(h.DataFile, count, bytes.data()));
  }

  std::vector<float> Load(TraceRecord* t) {
    State_StimBase.ScratchSize = 4096;
    t->SampleBuffer = nullptr;
    std::vector<float> back;
    // When the load fails, back stays empty, and the size check in ExpectSamples reports it.
    if (LoadRawTrace_DataFile(nullptr, t, heap, t->DataPoints, 0, true, true))
      back.assign(t->SampleBuffer, t->SampleBuffer + t->LoadedPoints);
    // The loaded samples are released whether or not the load succeeded.
    DeallocateTrace_DataFile(t);
    State_StimBase.ScratchSize = 64;
    return back;
  }

  // Every live trace has to load back with its stored count, each sample within step of its value.
  void ExpectSamples(double step) {
    for (Trace& t : traces) {
      const std::vector<float> back = Load(t.record);
      ASSERT_EQ(back.size(), t.values.size());
      for (size_t i = 0; i < back.size(); ++i) EXPECT_NEAR(back[i], t.values[i], step) << i;
    }
  }

  IOTestFolder folder;
  TreeDescriptor* PulTree = nullptr;
  std::string dat;
  BufferDescriptor* heap = nullptr;
  void* root = nullptr;
  void* series = nullptr;
  // A deque, because push_back keeps references to earlier elements valid. Add returns such a
  // reference, and records point into these vectors during stores.
  std::deque<Trace> traces;
};

std::vector<float> Ramp(int n, float step) {
  std::vector<float> v(static_cast<size_t>(n));
  // Starts at -1 and rises by step: Ramp(4, 0.5f) gives -1, -0.5, 0 and 0.5.
  for (int i = 0; i < n; ++i) v[size_t(i)] = float(i) * step - 1.0f;
  return v;
}

TEST_F(Rebuild, ConversionToPPCAndBackSwapsOnlyWhatDiffers) {
  void* sweep = NewSweep();
  Add(sweep, 0, Ramp(40, 0.01f));
  Add(sweep, 3, Ramp(25, 0.5f));
  // Already big-endian on a little-endian machine (and the other way round).
  Trace& other = AddSwapped(NewSweep(), Ramp(30, 0.25f));
  const int32_t otherAt = other.record->FileOffset;
  const std::vector<uint8_t> otherBefore = [&] {
    std::vector<uint8_t> all = ReadAll(dat);
    // The swapped trace's 30 floats take 120 bytes.
    return std::vector<uint8_t>(all.begin() + otherAt, all.begin() + otherAt + 120);
  }();
  EXPECT_TRUE(IsLittleEndian()) << "the fixture assumes a little-endian machine";
  State_StimBase.Trees.FileKind = PlainKind_DataFile;
  // On this machine a plain-kind file counts as not native.
  EXPECT_FALSE(IsNative_DataFile());

  ASSERT_TRUE(ConvertToPPC_DataFile());
  EXPECT_TRUE(NotebookHas("  ## This data file was successfully converted to PPC format. ## "));
  // The conversion stores the tree file once and leaves no .old or .da0 file behind.
  EXPECT_EQ(StoreCalls, 1);
  EXPECT_EQ(folder.Listing().find(".old"), std::string::npos) << folder.Listing();
  EXPECT_EQ(folder.Listing().find(".da0"), std::string::npos) << folder.Listing();
  // After the conversion no trace keeps the little-endian bit.
  for (Trace& t : traces) EXPECT_EQ(t.record->DataKind & LittleEndian_Pulsed, 0) << t.record->FileOffset;
  // The trace that was big-endian already kept its bytes.
  const std::vector<uint8_t> all = ReadAll(dat);
  EXPECT_EQ(std::vector<uint8_t>(all.begin() + otherAt, all.begin() + otherAt + 120), otherBefore);
  // The program reads the converted file back...
  ExpectSamples(1.0 / 1024);
  // ...and so does the walker, from the tree stored with it.
  const std::string decoded = folder / "samples.f64";
  // The walker writes every sample as an 8-byte double in trace order, and the loop below compares
  // them with the stored values.
  const std::string listing = Walker("dat_walker.py", "decode '" + dat + "' '" + decoded + "'");
  EXPECT_NE(listing.find("kind DAT1"), std::string::npos) << listing;
  const std::vector<uint8_t> f64 = ReadAll(decoded);
  size_t at = 0;
  for (const Trace& t : traces)
    for (float v : t.values) {
      double value = 0.0;
      ASSERT_LE(at + 8, f64.size()) << listing;
      std::memcpy(&value, f64.data() + at, 8);
      at += 8;
      EXPECT_NEAR(value, v, 1.0 / 1024) << at / 8;
    }
  EXPECT_EQ(at, f64.size());

  ASSERT_TRUE(ConvertToPPC_DataFile());
  EXPECT_TRUE(NotebookHas("  ## This data file is already in PPC format. ## "));
  // Converting a file that is already PPC stores nothing.
  EXPECT_EQ(StoreCalls, 1);
  ASSERT_TRUE(ConvertToIntel_DataFile());
  EXPECT_TRUE(NotebookHas("  ## This data file was successfully converted to Intel format. ## "));
  EXPECT_TRUE(IsNative_DataFile());
  ExpectSamples(1.0 / 1024);
}

TEST_F(Rebuild, CompactionNeedsDeletedRecordsAndTenMegabytesOfWaste) {
  // Two int16 traces with a gap between them; only the fields count.
  auto* first = static_cast<TraceRecord*>(Create_Tree(PulTree, NewSweep()));
  auto* second = static_cast<TraceRecord*>(Create_Tree(PulTree, NewSweep()));
  first->FileOffset = 256;
  second->DataPoints = 1;
  struct Case {
    int32_t firstPoints;
    int32_t gap;
    bool deleted;
    bool needed;
  };
  // The second trace holds one 2-byte point right after the gap. In the first case, with the
  // 256-byte header counted as used, the file ends at 256 + 94371582 + 10485760 + 2 = 104857600
  // bytes, and 94371840 of them are header or samples: exactly 0.9.
  const Case cases[] = {
      {47185791, 10485760, true, true},    // waste 10 MB at a ratio of exactly 0.9
      {47185791, 10485759, true, false},   // one byte less
      {47185791, 10485760, false, false},  // nothing deleted: gaps stay
      {47185792, 10485760, true, false},   // ratio above 0.9
      {1000, 0, true, false},              // sequential
  };
  for (const Case& c : cases) {
    first->DataPoints = c.firstPoints;
    // The second trace starts after the first trace's 2-byte samples and the gap.
    second->FileOffset = 256 + 2 * c.firstPoints + c.gap;
    State_StimBase.Trees.TracesDeleted = c.deleted;
    EXPECT_EQ(NoCompactionNeeded_DataFile(), !c.needed) << c.firstPoints << " " << c.gap;
  }
}

TEST_F(Rebuild, RebuildClosesGapsDeinterleavesAndWritesOurOrder) {
  void* sweep = NewSweep();
  Trace& gone = Add(sweep, 0, Ramp(50, 0.02f));
  Add(sweep, 2, Ramp(20, 0.1f));
  // A deleted trace leaves its samples as a gap.
  Delete_Tree(PulTree, reinterpret_cast<void*&>(gone.record));
  // The deleted trace leaves its samples as a gap, and TracesDeleted lets compaction close it.
  traces.pop_front();
  State_StimBase.Trees.TracesDeleted = true;
  AddSwapped(NewSweep(), Ramp(12, 0.5f));
  // Two int16 traces interleaved in blocks of 3 samples.
  void* both = NewSweep();
  const int32_t at = State_StimBase.Trees.WritePosition;
  std::vector<std::vector<float>> values = {Ramp(8, 0.125f), Ramp(8, -0.0625f)};
  std::vector<uint8_t> bytes(36);
  for (int k = 0; k < 2; ++k)
    for (int i = 0; i < 8; ++i) {
      const int16_t v = int16_t(values[size_t(k)][size_t(i)] * 1024);
      // Sample i of trace k goes into block i/3 of 12 bytes, 6 bytes in for the second trace, 2
      // bytes per sample. For example, i = 7 and k = 1 land at 24 + 6 + 2 = 32, and the last block
      // ends at byte 36.
      std::memcpy(bytes.data() + (i / 3) * 12 + k * 6 + (i % 3) * 2, &v, 2);
    }
  WriteAt(at, bytes);
  for (int k = 0; k < 2; ++k) {
    auto* t = static_cast<TraceRecord*>(Create_Tree(PulTree, both));
    // These values describe that layout: 6 bytes of each trace per block, with blocks 12 bytes
    // apart.
    t->FileOffset = at + 6 * k;
    t->DataPoints = 8;
    t->DataScaler = 1.0 / 1024;
    t->InterleaveSize = 6;
    t->InterleaveSkip = 12;
    t->DataKind = LittleEndian_Pulsed;
    traces.push_back({t, values[size_t(k)]});
  }
  // The write position moves past the hand-written bytes, so later writes do not overlap them.
  State_StimBase.Trees.WritePosition = at + 36;
  // Checks that the hand-built traces read correctly before the rebuild.
  ExpectSamples(1.0 / 1024);

  PushButton_UiResponder(3);  // "Rebuild"
  ASSERT_TRUE(Compact_DataFile());
  EXPECT_EQ(Asked_UiResponder().back().message, "This data file is not sequential anymore:");
  EXPECT_TRUE(NotebookHas("  ## Rebuild was successful.                   ## "));
  EXPECT_EQ(StoreCalls, 1);
  EXPECT_EQ(folder.Listing().find(".old"), std::string::npos) << folder.Listing();
  // After the rebuild the traces lie back to back from 256 in tree order, none interleaved and all
  // in this machine's byte order, and the file ends exactly at the last trace.
  int32_t expected = 256;
  for (Trace& t : traces) {
    EXPECT_EQ(t.record->FileOffset, expected);
    EXPECT_EQ(t.record->InterleaveSize, 0);
    EXPECT_EQ((t.record->DataKind & LittleEndian_Pulsed) != 0, IsLittleEndian());
    expected += t.record->DataPoints * BytesPerPoint_DataFile(t.record->DataFormat);
  }
  EXPECT_EQ(State_StimBase.Trees.WritePosition, expected);
  EXPECT_EQ(ReadAll(dat).size(), size_t(expected));
  EXPECT_TRUE(IsNative_DataFile());
  EXPECT_TRUE(NoCompactionNeeded_DataFile());
  ExpectSamples(1.0 / 1024);
}

TEST_F(Rebuild, OldFormatIsOfferedTheRebuildAndNoChangeKeepsIt) {
  Add(NewSweep(), 2, Ramp(10, 0.1f));
  State_StimBase.Trees.FileKind = OldKind_DataFile;
  const std::vector<uint8_t> before = ReadAll(dat);
  PushButton_UiResponder(2);  // "No Change"
  EXPECT_TRUE(ConvertToIntel_DataFile());
  EXPECT_EQ(Asked_UiResponder().back().message, "This data file has an old format:");
  EXPECT_TRUE(NotebookHas("  ## This data file is not sequential anymore: ## "));
  // No Change leaves the file unchanged byte for byte and stores no tree.
  EXPECT_EQ(ReadAll(dat), before);
  EXPECT_EQ(StoreCalls, 0);
}

TEST_F(Rebuild, AFailedTreeStorePutsTheOldFileAndFieldsBack) {
  void* sweep = NewSweep();
  Add(sweep, 0, Ramp(30, 0.01f));
  Add(sweep, 3, Ramp(30, 0.5f));
  Trace& last = AddSwapped(NewSweep(), Ramp(30, 0.25f));
  const int32_t lastOffset = last.record->FileOffset;
  const uint16_t lastKind = last.record->DataKind;
  State_StimBase.Trees.FileKind = OldKind_DataFile;
  const std::vector<uint8_t> before = ReadAll(dat);
  const int32_t writePosition = State_StimBase.Trees.WritePosition;
  // The first .pul creation fails, so the rebuild fails after the rebuilt file is already in
  // place.
  FailStores = 1;
  EXPECT_FALSE(Compact_DataFile());
  EXPECT_TRUE(NotebookHas("  ## Rebuild failed!                           ## "));
  // The rebuilt file was put in place, its trees could not be stored: the old
  // file is back, the trees were stored again to agree with it.
  EXPECT_EQ(StoreCalls, 2);
  EXPECT_EQ(ReadAll(dat), before);
  EXPECT_EQ(folder.Listing().find(".old"), std::string::npos) << folder.Listing();
  EXPECT_EQ(folder.Listing().find(".da0"), std::string::npos) << folder.Listing();
  EXPECT_EQ(last.record->FileOffset, lastOffset);
  EXPECT_EQ(last.record->DataKind, lastKind);
  // The write position and the open data file are restored as well.
  EXPECT_EQ(State_StimBase.Trees.WritePosition, writePosition);
  EXPECT_TRUE(State_StimBase.Trees.DataFile.open);
  ExpectSamples(1.0 / 1024);

  // The same for the in-place conversion of a sequential file.
  State_StimBase.Trees.FileKind = PlainKind_DataFile;
  // The in-place conversion fails the same way, and a question reports Make Native failed.
  FailStores = 1;
  EXPECT_FALSE(ConvertToPPC_DataFile());
  EXPECT_EQ(Asked_UiResponder().back().message, "Make Native failed.");
  EXPECT_EQ(ReadAll(dat), before);
  EXPECT_EQ(folder.Listing().find(".old"), std::string::npos) << folder.Listing();
  EXPECT_EQ(last.record->DataKind, lastKind);
  ExpectSamples(1.0 / 1024);

  // The data file cannot become ".old", or the new file cannot become ".dat".
  State_StimBase.Trees.FileKind = OldKind_DataFile;
  for (const char* refused : {"Set.old", "Set.dat"}) {
    // One rename is refused: either the data file to .old or the new file to .dat.
    FailRename = refused;
    const int stores = StoreCalls;
    EXPECT_FALSE(Compact_DataFile()) << refused;
    EXPECT_EQ(ReadAll(dat), before) << refused;
    EXPECT_EQ(folder.Listing().find(".old"), std::string::npos) << folder.Listing();
    EXPECT_EQ(folder.Listing().find(".da0"), std::string::npos) << folder.Listing();
    EXPECT_EQ(last.record->FileOffset, lastOffset);
    EXPECT_EQ(StoreCalls, stores) << "nothing on disk named the new file";
    ExpectSamples(1.0 / 1024);
  }
}

TEST_F(Rebuild, CopyRefusesToSwapInterleavedSamplesInPlace) {
  auto* t = static_cast<TraceRecord*>(Create_Tree(PulTree, NewSweep()));
  t->FileOffset = 256;
  t->DataPoints = 4;
  t->InterleaveSize = 4;
  t->InterleaveSkip = 8;
  t->DataKind = IsLittleEndian() ? LittleEndian_Pulsed : 0;
  int32_t position = 256;
  TreeHandle& h = State_StimBase.Trees;
  // Source and destination are the same open file, and interleaved samples are refused before
  // anything is written.
  EXPECT_FALSE(CopyTrace_DataFile(t, IsLittleEndian(), position, h.DataFile, h.DataFile));
  EXPECT_EQ(Asked_UiResponder().back().message, "Copy trace: interleaved traces must be de-interleaved beforehand.");
  // A trace lying past the end of the file is not copied.
  t->InterleaveSize = t->InterleaveSkip = 0;
  // 1000 points from offset 256 reach past the end of the file.
  t->DataPoints = 1000;
  EXPECT_FALSE(CopyTrace_DataFile(t, IsLittleEndian(), position, h.DataFile, h.DataFile));
  EXPECT_TRUE(NotebookHas("Error: trace lies beyond the end of the data file."));
}

}  // namespace
