/*
 * Tests the trace import and export commands on one stored trace in a fresh read-write raw data
 * file. SetUp initialises the modules and builds a root, group, series, sweep and trace chain. It
 * stores five reals through StoreTrace_DataFile and points the Replay selection at that trace at
 * level 4, so the commands find a writable trace target. Samples reloads the values from the file
 * each time, so every check compares what the file holds rather than the record's buffer.
 * Questions put to the user are captured by the UI responder and non-interactive messages land in
 * the notebook; the tests check failures through these two.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "appenv/Alert.h"
#include "datafiles/DataFile.h"
#include "datafiles/Pulsed.h"
#include "datafiles/PulsedFile.h"
#include "datafiles/TempBuffer.h"
#include "datafiles/TreeProcs.h"
#include "platform/sys/SysFiles.h"
#include "platform/ui/UiResponder.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "storage/IOBytes.h"
#include "storage/IgorBinary.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "storage/tests/IOTestFolder.h"
#include "storage/tests/NotebookLines.h"

namespace {

ConstStringRef Ref(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size()) - 1); }

// Any line written to the notebook so far counts, and the text may sit anywhere inside it; this is
// how messages from non-interactive calls are checked.
bool NotebookHas(const std::string& text) {
  for (const std::string& line : NotebookLines())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// Yields "" when nothing was asked since the last Reset_UiResponder, so a test can tell "no
// question" from a question with a message.
std::string LastQuestion() { return Asked_UiResponder().empty() ? "" : Asked_UiResponder().back().message; }

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing file leaves the stream failed and yields an empty string rather than throwing.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteText(const std::string& path, const std::string& text) {
  // Binary mode keeps "\n" and "\r\n" exactly as the case wrote them, so the import sees the
  // intended line ends.
  std::ofstream(path, std::ios::binary) << text;
}

void WriteReals(const std::string& path, const std::vector<float>& values) {
  // The floats go out raw, 4 bytes each in this machine's byte order, with no header: the layout
  // the binary import reads.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(values.data()), std::streamsize(values.size() * 4));
}

// The display slots' buffers from the test's scratch heap, which goes with
// each test.
bool SlotFromScratch(int32_t slot, float*& buffer) {
  DisplaySlot& d = State_StimBase.Displays[slot];
  // Each slot gets its buffer once, MaxSamplePoints floats of 4 bytes, from the scratch heap;
  // later calls reuse it. The heap is deleted in TearDown, so the hook must be unhooked there
  // first.
  if (d.SlotBuffer == nullptr)
    Allocate_Buffer(State_StimBase.ScratchHeap, State_StimBase.MaxSamplePoints * 4, d.SlotBuffer);
  buffer = static_cast<float*>(d.SlotBuffer);
  // Reports false when the heap could not supply the buffer.
  return buffer != nullptr;
}

// The Replay target is a stored int16 trace of an open read-write set.
class TraceImport : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule_Buffer();
    InitModule_TermIO();
    EchoToStdout_TermIO = false;
    InitModule_Alert();
    Reset_UiResponder();
    InitModule_StimBase();
    // Zeroing gives every test the same options; only SubtractLeak is switched on after.
    std::memset(&Settings_Setup, 0, sizeof Settings_Setup);
    Settings_Setup.SubtractLeak = true;
    InitModule_Pulsed();
    InitModule_PulsedFile();
    InitModule_DataFile();
    InitModule_TempBuffer();
    // The previous hook is kept so TearDown can put it back before the heap it draws on is
    // deleted.
    savedSlots = Hook_AllocateTempBuffer_Display;
    Hook_AllocateTempBuffer_Display = SlotFromScratch;
    // Clears the remembered import and export names so no test starts from another's path.
    ImportFileName_TreeProcs[0] = ExportFileName_TreeProcs[0] = '\0';
    ProgramKind_StimBase = KindPatchClamp_StimBase;
    // The command test's 1001-point case is refused against this limit of 1000.
    State_StimBase.MaxSamplePoints = 1000;
    heap = Create_Buffer("ScratchHeap.VN", BufferOrganization::heap);
    State_StimBase.ScratchHeap = heap;
    State_StimBase.ScratchSize = 65536;
    Allocate_Buffer(heap, State_StimBase.ScratchSize, State_StimBase.ScratchVector);
    const std::string dat = folder / "Set.dat";
    TreeHandle& h = State_StimBase.Trees;
    Assign_Strings(h.FilePath, Ref(dat));
    // The header goes at the start and the first stored trace at WritePosition 256; ReadWrite is
    // what lets the import commands proceed.
    ASSERT_TRUE(Open_IOBytes(Ref(dat), nullptr, ModeRead_IOBase | ModeWrite_IOBase | ModeCreate_IOBase, h.DataFile));
    DataFileHeader header{};
    ASSERT_TRUE(WriteHeader_DataFile(header, h.DataFile, true, false));
    h.WritePosition = 256;
    h.ReadWrite = true;
    tree = Define_PulsedFile("TestPulsed.VN");
    void* root = Create_Tree(tree, nullptr);
    h.DataRoot = static_cast<TreeNodeHeader*>(root);
    // The inner Create_Tree makes the group under the root, and the series is made under that
    // group.
    void* series = Create_Tree(tree, Create_Tree(tree, root));
    void* sweep = Create_Tree(tree, series);
    trace = static_cast<TraceRecord*>(Create_Tree(tree, sweep));
    trace->TraceCount = 1;
    trace->DataFormat = 0;
    // With int16 format and a scaler of 1/1000, one stored count is 0.001, so 0.25 is kept as 250
    // and reads back within 1e-3.
    trace->DataScaler = trace->DataFactor = 1.0 / 1000;
    trace->XInterval = 1e-4;
    Assign_Strings(trace->XUnit, "s");
    Assign_Strings(trace->YUnit, "A");
    trace->DisplayIndex = 1;
    std::vector<float> values = {0.0f, 0.25f, -0.5f, 1.0f, 0.125f};
    trace->DataPoints = trace->LoadedPoints = 5;
    trace->SampleBuffer = values.data();
    // Mode 0 appends the samples at WritePosition and sets FileOffset there; the record must stop
    // pointing at the local vector before SetUp returns.
    ASSERT_TRUE(StoreTrace_DataFile(trace, 0, false, true));
    trace->SampleBuffer = nullptr;
    trace->LoadedPoints = 0;
    // Level 4 marks the selection as a trace; the command test shows level 3 being refused.
    h.Level = 4;
    h.Series = static_cast<TreeNodeHeader*>(series);
    h.Sweep = static_cast<TreeNodeHeader*>(sweep);
    h.Trace = reinterpret_cast<TreeNodeHeader*>(trace);
  }
  void TearDown() override {
    // The trace's loaded buffer is freed before the modules shut down and the heap it came from is
    // deleted.
    DeallocateTrace_DataFile(trace);
    State_StimBase.Trees.DataRoot = nullptr;
    Hook_AllocateTempBuffer_Display = savedSlots;
    Shutdown_TempBuffer();
    Shutdown_DataFile();
    Close_DataFile();
    Shutdown_Tree(tree);
    Delete_Buffer(heap);
  }

  std::vector<float> Samples() {
    DeallocateTrace_DataFile(trace);
    // Loads up to 1000 points from point 0 into the scratch heap; a failed load gives an empty
    // vector.
    if (!LoadRawTrace_DataFile(nullptr, trace, heap, 1000, 0, true, true)) return {};
    return std::vector<float>(trace->SampleBuffer, trace->SampleBuffer + trace->LoadedPoints);
  }

  IOTestFolder folder;
  bool (*savedSlots)(int32_t, float*&) = nullptr;
  BufferDescriptor* heap = nullptr;
  TreeDescriptor* tree = nullptr;
  TraceRecord* trace = nullptr;
};

TEST_F(TraceImport, ASCIILinesReplaceTheSamplesOnlyWhenAllConvert) {
  struct Case {
    const char* text;
    bool imported;
    const char* message;
  };
  // "2m" is read as 0.002 and leading blanks are accepted. Four lines for a five-point trace fail,
  // and a blank or non-numeric third line fails with its 1-based line number.
  const Case cases[] = {
      {"1\n2m\n-3.5\n4e-1\n  5\n", true, ""},
      {"1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n", true, ""},  // lines after the trace's points are ignored
      {"1\n2\n3\n4\n", false, "File has fewer points than Trace"},
      {"1\n2\n\n4\n5\n", false, "Conversion error in line 3"},
      {"1\n2\nthree\n4\n5\n", false, "Conversion error in line 3"},
  };
  const std::string path = folder / "in.asc";
  for (const Case& c : cases) {
    WriteText(path, c.text);
    const std::vector<float> before = Samples();
    const int32_t offset = trace->FileOffset;
    // A successful import stores a new copy at the old end of the file; a failed one must leave
    // both the offset and the write position untouched.
    const int32_t end = State_StimBase.Trees.WritePosition;
    Reset_UiResponder();
    EXPECT_EQ(ImportTraceFromASCIIFile_TreeProcs(Ref(path), trace, true), c.imported) << c.text;
    if (c.imported) {
      EXPECT_EQ(trace->FileOffset, end) << "stored as a new copy";
      const std::vector<float> back = Samples();
      ASSERT_EQ(back.size(), 5u);
      // Sample 2 is "2m" in the first case, 0.002, and "2" in the CRLF case; the tolerance is one
      // int16 step of 0.001.
      EXPECT_NEAR(back[1], c.text[1] == '\n' ? 0.002 : 2.0, 1e-3);
    } else {
      EXPECT_EQ(LastQuestion(), c.message);
      EXPECT_EQ(trace->FileOffset, offset);
      EXPECT_EQ(State_StimBase.Trees.WritePosition, end);
      EXPECT_EQ(Samples(), before);
    }
  }
  // Not interactive: the messages go to the notebook.
  Reset_UiResponder();
  // path still holds the last case, whose third line is "three", so the same error appears, in the
  // notebook this time and with no question.
  EXPECT_FALSE(ImportTraceFromASCIIFile_TreeProcs(Ref(path), trace, false));
  EXPECT_TRUE(NotebookHas("Conversion error in line 3"));
  EXPECT_TRUE(Asked_UiResponder().empty());
  EXPECT_FALSE(ImportTraceFromASCIIFile_TreeProcs(Ref(folder / "missing.asc"), trace, false));
  EXPECT_TRUE(NotebookHas("Error opening file"));
}

TEST_F(TraceImport, BinaryRealsImportTheirFirstValues) {
  const std::string path = folder / "in.bin";
  // Six values for a five-point trace: only the first five are imported.
  WriteReals(path, {0.5f, 0.25f, 0.125f, 0.75f, -1.0f, 7.0f});
  ASSERT_TRUE(ImportTraceFromBinaryFile_TreeProcs(Ref(path), trace, true));
  // The Y range is that of the imported values.
  EXPECT_TRUE(trace->YRangeValid);
  // 0.75 is the largest of the five imported values; the ignored 7.0 does not count.
  EXPECT_DOUBLE_EQ(trace->YMax, 0.75);
  EXPECT_EQ(Samples(), (std::vector<float>{0.5f, 0.25f, 0.125f, 0.75f, -1.0f}));
  WriteReals(path, {1.0f, 2.0f});
  const int32_t offset = trace->FileOffset;
  EXPECT_FALSE(ImportTraceFromBinaryFile_TreeProcs(Ref(path), trace, false));
  EXPECT_TRUE(NotebookHas("File has fewer points than Trace"));
  EXPECT_EQ(trace->FileOffset, offset);

  // A full disk while the values are stored: the record still names the old
  // samples, in their byte order, with their Y range.
  WriteReals(path, {0.0f, 0.0f, 0.0f, 0.0f, 9.0f});
  // A store sets the byte-order flag to this machine's order, so flipping it first lets the byte
  // compare below show the failed store left the flag alone.
  trace->DataKind ^= LittleEndian_Pulsed;  // as if written by the other kind of machine
  const TraceRecord before = *trace;
  // Only writes report a full disk; the provider is cleared right after, so TearDown's file work
  // is not affected.
  SetFaultProvider_SysFiles([](int16_t operation, const char*) -> int16_t {
    return operation == WriteOp_SysFiles ? DiskFull_SysFiles : 0;
  });
  EXPECT_FALSE(ImportTraceFromBinaryFile_TreeProcs(Ref(path), trace, false));
  SetFaultProvider_SysFiles(nullptr);
  EXPECT_EQ(LastQuestion().rfind("write error", 0), 0u) << LastQuestion();
  EXPECT_EQ(std::memcmp(&before, trace, sizeof before), 0);
  // Puts the flag back so that later reloads read the samples in their real byte order.
  trace->DataKind ^= LittleEndian_Pulsed;
}

TEST_F(TraceImport, IgorWavesRoundTripAndOtherTypesAreRefused) {
  const std::string path = folder / "w.ibw";
  const std::vector<float> values = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
  ASSERT_TRUE(WriteWave_IgorBinary(values.data(), 6, Real32Kind_IgorBinary, Real32Kind_IgorBinary, false, false, 1e-4,
                                   "s", "A", "w", Ref(path), false));
  ASSERT_TRUE(ImportTraceFromWave_TreeProcs(Ref(path), trace, true));
  const std::vector<float> back = Samples();
  ASSERT_EQ(back.size(), 5u);
  // The wave's floats pass through the int16 trace with its 0.001 step, hence the tolerance.
  for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(back[i], values[i], 1e-3);

  const std::string wide = folder / "d.ibw";
  // Same values, but the second type argument differs from the first; the import refuses the wave
  // as not being 4-byte reals.
  ASSERT_TRUE(WriteWave_IgorBinary(values.data(), 6, Real32Kind_IgorBinary, Real64Kind_IgorBinary, false, false, 1e-4,
                                   "s", "A", "d", Ref(wide), false));
  EXPECT_FALSE(ImportTraceFromWave_TreeProcs(Ref(wide), trace, true));
  EXPECT_EQ(LastQuestion(), "This IGOR-wave is not of type 4-byte real (float)");
  const std::string few = folder / "f.ibw";
  ASSERT_TRUE(WriteWave_IgorBinary(values.data(), 4, Real32Kind_IgorBinary, Real32Kind_IgorBinary, false, false, 1e-4,
                                   "s", "A", "f", Ref(few), false));
  EXPECT_FALSE(ImportTraceFromWave_TreeProcs(Ref(few), trace, false));
  EXPECT_TRUE(NotebookHas("Wave has fewer points than Trace"));
  // 200 bytes of 'x' are not recognised as any wave header.
  WriteText(folder / "junk.ibw", std::string(200, 'x'));
  EXPECT_FALSE(ImportTraceFromWave_TreeProcs(Ref(folder / "junk.ibw"), trace, true));
  EXPECT_EQ(LastQuestion(), "This IGOR-wave has an unknown format");
}

TEST_F(TraceImport, CommandsRefuseWhatIsNotAWritableTrace) {
  TreeHandle& h = State_StimBase.Trees;
  struct Case {
    int32_t kind;
    bool export_;
    void (*prepare)(TreeHandle&);
    const char* message;
  };
  const Case cases[] = {
      {1, false, [](TreeHandle& t) { t.ReadWrite = false; }, "File is read-only!"},
      {1, false, [](TreeHandle& t) { t.Level = 3; }, "The selection in the Replay window is not a Trace!"},
      {1, true, [](TreeHandle& t) { t.Trace = nullptr; }, "The selection in the Replay window is not a Trace!"},
      {2, false, [](TreeHandle& t) { reinterpret_cast<TraceRecord*>(t.Trace)->DataPoints = 1001; },
       "Number of data cannot be > Max. Sample Points!"},
      {1, true, [](TreeHandle& t) { reinterpret_cast<TraceRecord*>(t.Trace)->DataPoints = 0; },
       "There are no data to export"},
  };
  for (const Case& c : cases) {
    // Each case breaks one thing; the handle and the trace are restored afterwards, so the next
    // case starts from a good target.
    TreeHandle saved = h;
    const TraceRecord savedTrace = *trace;
    c.prepare(h);
    Reset_UiResponder();
    if (c.export_)
      ExportTrace_TreeProcs(c.kind);
    else
      ImportTrace_TreeProcs(c.kind);
    EXPECT_EQ(LastQuestion(), c.message);
    h = saved;
    *trace = savedTrace;
  }
  // Kinds beyond the known ones only write a notebook line; no question is asked.
  ImportTrace_TreeProcs(4);
  EXPECT_TRUE(NotebookHas("unknown import format"));
  ExportTrace_TreeProcs(5);
  EXPECT_TRUE(NotebookHas("unknown export format"));
}

TEST_F(TraceImport, ExportsWriteWholeFilesThatImportBack) {
  const std::string asc = folder / "out.asc";
  WriteText(asc, "old content that must go entirely\n");
  // The responder supplies the path for the save dialog, and button 4 answers the question about
  // the existing file.
  PushPath_UiResponder(asc);
  PushButton_UiResponder(4);  // "Replace"
  ExportTrace_TreeProcs(1);
  const std::string text = ReadText(asc);
  // Nothing of the old content remains, so the export rewrites the whole file instead of
  // overwriting its start.
  EXPECT_EQ(text.find("old"), std::string::npos);
  EXPECT_EQ(std::string(ExportFileName_TreeProcs), asc);
  // Five lines of 14 characters.
  char lineEnd[4] = "";
  int32_t endLength = 0;
  LineEndMode_To_LineEndChars_IOBase(lineEnd, endLength);
  // Five samples give five lines of 14 characters, each followed by the platform's line end.
  EXPECT_EQ(text.size(), size_t(5 * (14 + endLength)));
  const std::vector<float> stored = Samples();
  ASSERT_TRUE(ImportTraceFromASCIIFile_TreeProcs(Ref(asc), trace, true));
  EXPECT_EQ(Samples(), stored);

  const std::string bin = folder / "out.bin";
  PushPath_UiResponder(bin);
  ExportTrace_TreeProcs(2);
  // Five floats of 4 bytes each.
  EXPECT_EQ(ReadText(bin).size(), 20u);
  ASSERT_TRUE(ImportTraceFromBinaryFile_TreeProcs(Ref(bin), trace, true));
  EXPECT_EQ(Samples(), stored);

  const std::string wave = folder / "out.ibw";
  PushPath_UiResponder(wave);
  ExportTrace_TreeProcs(3);
  ASSERT_TRUE(ImportTraceFromWave_TreeProcs(Ref(wave), trace, true));
  EXPECT_EQ(Samples(), stored);

  // A current monitor's template is scaled in the patch-clamp program only.
  trace->DataKind |= CurrentMonitor_Pulsed;
  struct Case {
    uint8_t kind;
    double factor;
  };
  // The template values must equal the stored samples times the factor: the large factor applies
  // in the patch-clamp program, 1.0 in the potentiostat program.
  const Case cases[] = {{KindPatchClamp_StimBase, 999999999.9999996}, {KindPotentiostat_StimBase, 1.0}};
  for (const Case& c : cases) {
    ProgramKind_StimBase = c.kind;
    const std::string tpl = folder / ("t" + std::to_string(c.kind) + ".tpl");
    PushPath_UiResponder(tpl);
    ExportTrace_TreeProcs(4);
    const std::string bytes = ReadText(tpl);
    ASSERT_EQ(bytes.size(), 20u);
    float values[5];
    std::memcpy(values, bytes.data(), 20);
    for (size_t i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(values[i], float(stored[i] * c.factor)) << i;
  }
  // Nothing is left beside the files.
  EXPECT_EQ(folder.Listing().find(".tmp"), std::string::npos) << folder.Listing();
}

}  // namespace
