/*
 * Tests storing and loading trace samples in an open read-write raw data file. SetUp opens
 * Set.dat, writes a blank header and puts the write position at 256. NewTrace builds records whose
 * SampleBuffer points into vectors kept by the fixture, and Load frees the record's buffer and
 * reads a range back into the scratch heap through LoadRawTrace_DataFile. WriteAt patches the
 * file's bytes directly to lay out interleaved, big-endian or damaged samples. Failures are
 * checked through the last question put to the user or through the notebook.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "appenv/Alert.h"
#include "datafiles/DataFile.h"
#include "datafiles/Pulsed.h"
#include "platform/sys/SysServices.h"
#include "platform/ui/UiResponder.h"
#include "runtime/Buffer.h"
#include "runtime/Bytes.h"
#include "runtime/TermIO.h"
#include "storage/IOBytes.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/tests/IOTestFolder.h"
#include "storage/tests/NotebookLines.h"

namespace {

ConstStringRef Ref(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size()) - 1); }

bool NotebookHas(const std::string& text) {
  for (const std::string& line : NotebookLines())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

std::string LastQuestion() { return Asked_UiResponder().empty() ? "" : Asked_UiResponder().back().message; }

// Traces of an open read-write raw data file, stored and loaded as
// acquisition and replay do.
class TraceSamples : public ::testing::Test {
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
    InitModule_DataFile();
    // 800000 scratch bytes hold two buffers of 100000 floats at 4 bytes each.
    State_StimBase.MaxSamplePoints = 100000;
    heap = Create_Buffer("ScratchHeap.VN", BufferOrganization::heap);
    State_StimBase.ScratchHeap = heap;
    State_StimBase.ScratchSize = 800000;
    Allocate_Buffer(heap, State_StimBase.ScratchSize, State_StimBase.ScratchVector);
    path = folder / "Set.dat";
    TreeHandle& h = State_StimBase.Trees;
    ASSERT_TRUE(Open_IOBytes(Ref(path), nullptr, ModeRead_IOBase | ModeWrite_IOBase | ModeCreate_IOBase, h.DataFile));
    Assign_Strings(h.FilePath, Ref(path));
    DataFileHeader header{};
    ASSERT_TRUE(WriteHeader_DataFile(header, h.DataFile, true, false));
    // Stored samples begin after the 256 bytes kept for the header.
    h.WritePosition = 256;
    h.ReadWrite = true;
  }
  void TearDown() override {
    // Each record's loaded buffer is freed before the heap it came from is deleted.
    for (TraceRecord& t : traces) DeallocateTrace_DataFile(&t);
    Shutdown_DataFile();
    Close_DataFile();
    Delete_Buffer(heap);
  }

  TraceRecord& NewTrace(uint8_t format, double scaler, std::vector<float> values) {
    traces.emplace_back();
    TraceRecord& t = traces.back();
    // Zeroing gives offset 0, big-endian kind and no interleave unless a test sets them.
    std::memset(&t, 0, sizeof t);
    t.DataFormat = format;
    t.DataScaler = t.DataFactor = scaler;
    t.DataPoints = int32_t(values.size());
    t.LoadedPoints = int32_t(values.size());
    samples.push_back(values);
    // The deque keeps this vector where it is, so the pointer stays valid while more traces are
    // added.
    t.SampleBuffer = samples.back().data();
    t.BufferBytes = int32_t(values.size() * 4);
    return t;
  }

  // Loads count samples from first into a fresh buffer of the heap.
  std::vector<float> Load(TraceRecord& t, int32_t count, int32_t first) {
    DeallocateTrace_DataFile(&t);
    // Clearing the pointer means a failed load cannot hand back the buffer of an earlier load.
    t.SampleBuffer = nullptr;
    if (!LoadRawTrace_DataFile(nullptr, &t, heap, count, first, true, true)) return {};
    return std::vector<float>(t.SampleBuffer, t.SampleBuffer + t.LoadedPoints);
  }

  void WriteAt(int64_t at, const std::vector<uint8_t>& bytes) {
    // Opening for both input and output overwrites bytes in place without truncating the file.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(at);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }

  IOTestFolder folder;
  std::string path;
  BufferDescriptor* heap = nullptr;
  // Deques: the traces and their buffers stay where they are as more are added.
  std::deque<TraceRecord> traces;
  std::deque<std::vector<float>> samples;
};

TEST_F(TraceSamples, StoredTracesReadBackInEveryFormat) {
  // Stored traces then get a check value; the non-zero DataChecksum below shows one was computed.
  State_StimBase.GLPMode = true;
  const std::vector<float> values = {0.0f, 1.5e-3f, -2.25e-3f, 3.0e-3f, 0.5f, -0.75f};
  for (uint8_t format = 0; format < 4; ++format) {
    // The integer formats 0 and 1 use a scaler of 1/32768, so reals in [-1, 1) fit; the real
    // formats 2 and 3 use 1.
    TraceRecord& t = NewTrace(format, format < 2 ? 1.0 / 32768.0 : 1.0, values);
    const int32_t before = State_StimBase.Trees.WritePosition;
    ASSERT_TRUE(StoreTrace_DataFile(&t, 0, false, true));
    EXPECT_EQ(t.FileOffset, before);
    EXPECT_EQ(State_StimBase.Trees.WritePosition, before + 6 * BytesPerPoint_DataFile(format));
    // The store sets the byte-order flag to this machine's order.
    EXPECT_EQ((t.DataKind & LittleEndian_Pulsed) != 0, IsLittleEndian());
    EXPECT_NE(t.DataChecksum, 0u);
  }
  for (TraceRecord& t : traces) {
    const std::vector<float> back = Load(t, 100, 0);  // more than there are: up to the end
    ASSERT_EQ(back.size(), values.size()) << int(t.DataFormat);
    // In an integer format one count is 1/32768 and sets the tolerance; real formats read back
    // within 1e-9.
    const double step = t.DataFormat < 2 ? 1.0 / 32768.0 : 1e-9;
    for (size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(back[i], values[i], step) << int(t.DataFormat) << " " << i;
    EXPECT_TRUE(t.YRangeValid);
    EXPECT_FLOAT_EQ(float(t.YMax), 0.5f);
    // A part from the middle.
    const std::vector<float> part = Load(t, 2, 3);
    ASSERT_EQ(part.size(), 2u);
    EXPECT_NEAR(part[0], values[3], step);
    // A partial load records its first point, so the buffer's indices map back to the trace.
    EXPECT_EQ(t.FirstLoaded, 3);
    EXPECT_TRUE(Load(t, 5, 6).empty());  // first = DataPoints
  }
  // Out-of-range reals saturate in an integer format.
  TraceRecord& loud = NewTrace(0, 1.0 / 32768.0, {2.0f, -2.0f});
  ASSERT_TRUE(StoreTrace_DataFile(&loud, 0, false, true));
  const std::vector<float> back = Load(loud, 2, 0);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_NEAR(back[0], 32767.0 / 32768.0, 1e-9);
  EXPECT_NEAR(back[1], -1.0, 1e-9);
}

TEST_F(TraceSamples, InterleavedAndSwappedSamplesAreFound) {
  // Three int16 traces written in blocks of 64 samples, and one int16 trace
  // with one sample per block among two others, all big-endian.
  std::vector<uint8_t> bytes(3 * 128 * 4, 0);
  // Four blocks of 384 bytes each hold three traces of 64 int16 samples (128 bytes) in turn; trace
  // n's sample in block b at index i has the value n*1000 + b*64 + i.
  for (int block = 0; block < 4; ++block)
    for (int trace = 0; trace < 3; ++trace)
      for (int i = 0; i < 64; ++i) {
        const int16_t value = int16_t(trace * 1000 + block * 64 + i);
        const size_t at = size_t(block * 384 + trace * 128 + i * 2);
        // Big-endian: the high byte goes first.
        bytes[at] = uint8_t(value >> 8);
        bytes[at + 1] = uint8_t(value & 0xFF);
      }
  WriteAt(256, bytes);
  std::vector<uint8_t> single(3 * 2 * 200, 0);
  // 200 frames of three 2-byte channels; the low byte of the second channel holds i, and its high
  // byte stays 0.
  for (int i = 0; i < 200; ++i) single[size_t(i * 6 + 2 + 1)] = uint8_t(i);  // the second of three channels
  WriteAt(256 + int64_t(bytes.size()), single);
  // 256 points, four blocks of 64.
  TraceRecord& t = NewTrace(0, 1.0, std::vector<float>(256));
  t.FileOffset = 256 + 128;  // the second trace
  // InterleaveSize is the bytes of one block of this trace; InterleaveSkip is the distance from
  // the start of one block to the next.
  t.InterleaveSize = 128;
  t.InterleaveSkip = 384;
  t.DataKind = 0;  // big-endian samples
  ASSERT_TRUE(IsInterleaved_DataFile(&t));
  ASSERT_EQ(SwapTrace_DataFile(&t), IsLittleEndian());
  // Point 100 is block 1, index 36 in, with the value 1000 + 64 + 36 = 1100. The 50 points run to
  // point 149 and so cross into block 2 at point 128.
  std::vector<float> back = Load(t, 50, 100);  // second block, 36 samples in
  ASSERT_EQ(back.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(back[size_t(i)], 1000 + 100 + i) << i;

  TraceRecord& s = NewTrace(0, 1.0, std::vector<float>(200));
  // The second channel starts 2 bytes into each 6-byte frame.
  s.FileOffset = int32_t(256 + bytes.size() + 2);
  s.InterleaveSize = 2;
  s.InterleaveSkip = 6;
  back = Load(s, 200, 0);
  ASSERT_EQ(back.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(back[size_t(i)], i) << i;

  // A trace that is one block is contiguous and can be replaced.
  TraceRecord& one = NewTrace(0, 1.0, {1, 2, 3, 4});
  ASSERT_TRUE(StoreTrace_DataFile(&one, 0, false, true));
  // Four int16 points fill 8 bytes, one block whose size equals its skip, so the trace counts as
  // contiguous and mode 1 may replace it.
  one.InterleaveSize = one.InterleaveSkip = 8;
  EXPECT_FALSE(IsInterleaved_DataFile(&one));
  EXPECT_TRUE(StoreTrace_DataFile(&one, 1, false, true));
  t.SampleBuffer = samples.front().data();
  t.LoadedPoints = 10;
  // The interleaved trace t is refused for replacement, with a question.
  EXPECT_FALSE(StoreTrace_DataFile(&t, 1, false, true));
  EXPECT_EQ(LastQuestion(), "Replace trace: interleaved traces must be de-interleaved beforehand.");
}

TEST_F(TraceSamples, BadTracesAndLimitsAreRefused) {
  State_StimBase.GLPMode = true;
  TraceRecord& t = NewTrace(0, 1.0, std::vector<float>(1000, 5.0f));
  ASSERT_TRUE(StoreTrace_DataFile(&t, 0, false, true));
  // A changed sample fails the check value of a whole load, not of a part.
  WriteAt(t.FileOffset + 10, {9, 9});
  EXPECT_TRUE(Load(t, 1000, 0).empty());
  EXPECT_EQ(LastQuestion(), "CRC Error reading data");
  // A partial load is not compared against the check value, so the damaged sample passes.
  EXPECT_EQ(Load(t, 999, 0).size(), 999u);

  // A trace reaching past the end of the file reads nothing.
  TraceRecord& past = NewTrace(1, 1.0, {});
  past.FileOffset = t.FileOffset;
  // 100000 points run far past the 1000 actually stored.
  past.DataPoints = 100000;
  EXPECT_TRUE(Load(past, 100, 0).empty());
  EXPECT_TRUE(NotebookHas("Error: trace lies beyond the end of the data file."));
  // An offset near 2^31 with 400000000 bytes between blocks also reads nothing.
  past.FileOffset = 2000000000;
  past.DataPoints = 100;
  past.InterleaveSize = 4;
  past.InterleaveSkip = 400000000;
  EXPECT_TRUE(Load(past, 100, 0).empty());

  // No trace may end beyond 2^31 - 1; nothing is written.
  int32_t length = 0;
  ASSERT_TRUE(GetLength_IOBytes(State_StimBase.Trees.DataFile, length));
  TraceRecord& big = NewTrace(0, 1.0, {1, 2, 3});
  // Three int16 points need 6 bytes, one more than the 5 left below 2^31 - 1.
  State_StimBase.Trees.WritePosition = 2147483647 - 5;
  EXPECT_FALSE(StoreTrace_DataFile(&big, 0, false, true));
  EXPECT_EQ(LastQuestion(), "File length is limited to   2.0byte of data !");
  int32_t after = 0;
  ASSERT_TRUE(GetLength_IOBytes(State_StimBase.Trees.DataFile, after));
  // The refused store left the file's length unchanged.
  EXPECT_EQ(after, length);
  // A negative offset is refused in replace mode.
  big.FileOffset = -1;
  EXPECT_FALSE(StoreTrace_DataFile(&big, 1, false, true));
  EXPECT_EQ(LastQuestion(), "Illegal Data File Offset!");
}

TEST_F(TraceSamples, CompressionAveragesIntoNewSpace) {
  std::vector<float> values(1000);
  for (int i = 0; i < 1000; ++i) values[size_t(i)] = float(i);
  TraceRecord& t = NewTrace(0, 1.0, values);
  t.XInterval = 1e-4;
  ASSERT_TRUE(StoreTrace_DataFile(&t, 0, false, true));
  TraceRecord before = t;
  const int32_t end = State_StimBase.Trees.WritePosition;
  // 1000 points averaged in threes give 333; the leftover point is dropped. The first is (0+1+2)/3
  // = 1, the last (996+997+998)/3 = 997, and the interval triples.
  ASSERT_TRUE(CompressTrace_DataFile(&t, 3));
  // The old samples stay where they were, intact, until the record names the
  // new ones; those follow the old end of the file.
  EXPECT_EQ(t.FileOffset, end);
  EXPECT_EQ(State_StimBase.Trees.WritePosition, end + 333 * 2);
  // The old samples become unused space in the file, which the flag records.
  EXPECT_TRUE(State_StimBase.Trees.TracesDeleted);
  // The copy still holds the old offset; clearing its buffer fields makes the load read from the
  // file into the heap.
  before.SampleBuffer = nullptr;
  before.BufferBytes = 0;
  const std::vector<float> old = Load(before, 1000, 0);
  DeallocateTrace_DataFile(&before);
  ASSERT_EQ(old.size(), 1000u);
  EXPECT_EQ(old[999], 999.0f);
  EXPECT_EQ(t.DataPoints, 333);
  EXPECT_DOUBLE_EQ(t.XInterval, 3e-4);
  const std::vector<float> back = Load(t, 1000, 0);
  ASSERT_EQ(back.size(), 333u);
  EXPECT_EQ(back[0], 1.0f);
  EXPECT_EQ(back[332], 997.0f);

  TraceRecord& wide = NewTrace(1, 1.0, values);
  ASSERT_TRUE(StoreTrace_DataFile(&wide, 0, false, true));
  // Format 1 is not among the formats the compression handles, and it reports this to the
  // notebook.
  EXPECT_FALSE(CompressTrace_DataFile(&wide, 3));
  EXPECT_TRUE(NotebookHas("Compress - unknown data-format."));
}

}  // namespace
