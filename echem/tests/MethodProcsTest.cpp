/*
 * Tests the method store, an indexed list of NUL-terminated texts numbered from 1. The store is
 * written beside a data file as a .mth file or as an item of a bundle, and read back from either.
 * Each entry on disk is a 4-byte length in the header's byte order, then the text, its NUL and
 * zero padding to a multiple of 16. Le, Be and Entry build those bytes, so the tests can compare
 * whole files. The fixture creates one store per test, shuts it down afterwards and points every
 * load at set.dat in a temporary folder. The tests cover adding, appending only new entries,
 * deleting in place, a full disk, bad lengths, the other byte order and an outside Python reader.
 */
#include "echem/MethodProcs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "datafiles/DataFile.h"
#include "datafiles/Pulsed.h"
#include "platform/sys/SysFiles.h"
#include "protocols/ProtTree.h"
#include "runtime/Buffer.h"
#include "storage/IOBytes.h"
#include "storage/StimBase.h"
#include "storage/tests/IOTestFolder.h"

namespace {

// Little-endian bytes of v, lowest first: 32 gives 20 00 00 00, and -16 gives F0 FF FF FF.
std::vector<uint8_t> Le(int32_t v) {
  return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(uint32_t(v) >> 24)};
}
// The same value with the most significant byte first, for files whose header names big-endian
// order: 32 gives 00 00 00 20.
std::vector<uint8_t> Be(int32_t v) {
  return {uint8_t(uint32_t(v) >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}
// One entry as the writer lays it out: length, text, NUL, zero padding to 16s.
std::vector<uint8_t> Entry(const std::string& text, bool little = true) {
  // The length counts the text plus its NUL, rounded up to 16. For example, 20 characters give 21,
  // so 32, and "CV Start=0.000" (14 characters) gives 15, so 16.
  const int32_t size = int32_t((text.size() + 1 + 15) / 16 * 16);
  std::vector<uint8_t> bytes = little ? Le(size) : Be(size);
  bytes.insert(bytes.end(), text.begin(), text.end());
  // The vector grows by size minus the text length, so the NUL and all the padding are zero bytes
  // and the entry is 4 + size bytes long.
  bytes.resize(bytes.size() + size_t(size) - text.size(), 0);
  return bytes;
}

// Fixture with one store per test. The header is the DataFileHeader handed to every load; it is
// set to little-endian so .mth bytes are read the way Entry writes them by default.
class MethodProcs : public ::testing::Test {
 protected:
  void SetUp() override {
    // An ASSERT failure in SetUp skips the test body, so no test runs against a store that failed
    // to be created.
    ASSERT_TRUE(Create_MethodProcs(store, "Methods.VN", error)) << error;
    // Clears every byte of the header, padding included, before only the byte order is set.
    std::memset(&header, 0, sizeof header);
    header.IsLittleEndian = true;
    // Every store, append and load names set.dat, and the file checks show the texts go to set.mth
    // beside it.
    data = folder / "set.dat";
  }
  void TearDown() override { Shutdown_MethodProcs(store); }

  // The length passed counts the NUL. The index starts at -1, so an index the call did not set
  // shows up in the comparisons.
  int32_t Add(const std::string& text) {
    int32_t index = -1;
    EXPECT_TRUE(AddMethod_MethodProcs(store, text.c_str(), int32_t(text.size()) + 1, index, error)) << error;
    return index;
  }
  // Reads into a zeroed 256-byte buffer and returns the text up to the first NUL, so an emptied
  // entry reads as "".
  std::string Get(int32_t index) {
    char buffer[256] = {};
    int32_t length = 0;
    EXPECT_TRUE(GetMethod_MethodProcs(store, index, buffer, 256, length, error)) << error;
    return std::string(buffer);
  }
  std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  // Loads for data with no open bundle file (reference -1) and the bundle flag false. The error is
  // cleared first, so a message left by an earlier call cannot pass for this one's.
  bool Load(BufferDescriptor* into) {
    ByteFile none{};
    none.reference = -1;
    error[0] = '\0';
    return LoadFromFile_MethodProcs(into, ConstStringRef(data.c_str(), int32_t(data.size())), none, header, false,
                                    error);
  }
  ConstStringRef DataName() { return ConstStringRef(data.c_str(), int32_t(data.size())); }

  // A temporary folder per test. Its Listing gives the names of the files in it, such as
  // "set.mth;", or "" when it is empty.
  IOTestFolder folder;
  std::string data;
  BufferDescriptor* store = nullptr;
  DataFileHeader header{};
  char error[256] = "";
};

TEST_F(MethodProcs, AddsGetsAndGrowsKeepingEveryIndex) {
  EXPECT_EQ(Add("OCP Duration=1.000"), 1);
  int32_t index = 7;
  // A length of 0 counts as empty text: the call succeeds, adds no entry and reports index 0.
  EXPECT_TRUE(AddMethod_MethodProcs(store, "x", 0, index, error));
  EXPECT_EQ(index, 0) << "an empty text adds nothing";
  EXPECT_EQ(GetEntries_MethodProcs(store), 1);
  // 1030 entries cross 1024, so the checks below read entries from both sides of that mark after
  // the store has grown; each returned index must equal its count.
  for (int i = 2; i <= 1030; ++i) ASSERT_EQ(Add("entry " + std::to_string(i)), i);
  EXPECT_EQ(Get(1), "OCP Duration=1.000");
  EXPECT_EQ(Get(1024), "entry 1024");
  EXPECT_EQ(Get(1030), "entry 1030");
  char buffer[8];
  int32_t length = 0;
  // 1031 is one past the last entry.
  EXPECT_FALSE(GetMethod_MethodProcs(store, 1031, buffer, 8, length, error));
  EXPECT_STREQ(error, "Methods: Get - block does not exist");
  // "entry 2" with its NUL is 8 bytes, exactly the buffer's capacity.
  EXPECT_TRUE(GetMethod_MethodProcs(store, 2, buffer, 8, length, error));
  EXPECT_EQ(length, 8) << "cut to the capacity";
}

TEST_F(MethodProcs, WritesLengthsAndPaddedBlocks) {
  Add(std::string(20, 'a'));
  Add("CV Start=0.000");
  // The store must write exactly the two padded entries back to back, and a second store must then
  // load both of them.
  ASSERT_TRUE(StoreToFile_MethodProcs(store, DataName(), true, error)) << error;
  std::vector<uint8_t> expected = Entry(std::string(20, 'a'));
  EXPECT_EQ(Le(32), std::vector<uint8_t>(expected.begin(), expected.begin() + 4)) << "21 bytes give 32";
  const std::vector<uint8_t> second = Entry("CV Start=0.000");
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(FileBytes(folder / "set.mth"), expected);

  // A separate store shows the file reads back without the one that wrote it.
  BufferDescriptor* other = nullptr;
  ASSERT_TRUE(Create_MethodProcs(other, "Other.VN", error));
  ASSERT_TRUE(Load(other)) << error;
  EXPECT_EQ(GetEntries_MethodProcs(other), 2);
  Shutdown_MethodProcs(other);
}

TEST_F(MethodProcs, EmptyStoreWritesNothingAndMissingFileLoadsNothing) {
  // With no entries, neither a store nor an append creates set.mth, and a load with no set.mth
  // present succeeds with zero entries.
  ASSERT_TRUE(StoreToFile_MethodProcs(store, DataName(), true, error));
  ASSERT_TRUE(AppendToFile_MethodProcs(store, DataName(), error));
  EXPECT_EQ(folder.Listing(), "");
  EXPECT_TRUE(Load(store)) << error;
  EXPECT_EQ(GetEntries_MethodProcs(store), 0);
}

TEST_F(MethodProcs, AppendsOnlyWhatIsNew) {
  // Each append writes only the entries added since the previous one. Three appends of one new
  // entry each therefore give each entry exactly once, in order; CloseFile ends the appending
  // before the bytes are read back.
  Add("one");
  ASSERT_TRUE(AppendToFile_MethodProcs(store, DataName(), error)) << error;
  Add("two");
  ASSERT_TRUE(AppendToFile_MethodProcs(store, DataName(), error)) << error;
  Add("three");
  ASSERT_TRUE(AppendToFile_MethodProcs(store, DataName(), error)) << error;
  CloseFile_MethodProcs(store);
  std::vector<uint8_t> expected;
  for (const char* t : {"one", "two", "three"}) {
    const std::vector<uint8_t> e = Entry(t);
    expected.insert(expected.end(), e.begin(), e.end());
  }
  EXPECT_EQ(FileBytes(folder / "set.mth"), expected);
}

// Deleting the entry of a removed series must not move the entries of the
// others: their series still name them by number, also after a reload.
TEST_F(MethodProcs, DeletedEntryStaysEmptyAndTheRewriteCutsTheFile) {
  Add("first");
  // A 100-character entry takes a 112-byte block (101 rounded up to 16), so the file size shows
  // whether emptying it shrank anything.
  Add(std::string(100, 'b'));
  Add("third");
  ASSERT_TRUE(AppendToFile_MethodProcs(store, DataName(), error)) << error;
  const size_t before = FileBytes(folder / "set.mth").size();
  // Delete empties entry 2 in place, keeping the count at 3; deleting 9, past the last entry,
  // changes nothing.
  Delete_MethodProcs(store, 2);
  Delete_MethodProcs(store, 9);
  EXPECT_EQ(GetEntries_MethodProcs(store), 3);
  EXPECT_EQ(Get(2), "");
  EXPECT_EQ(Get(3), "third");
  ASSERT_TRUE(AppendToFile_MethodProcs(store, DataName(), error)) << error;
  // The emptied entry keeps its place (and block) in the file.
  Shutdown_MethodProcs(store);
  // Reloading into a fresh store shows that the entry numbers hold on disk, not only in memory.
  ASSERT_TRUE(Create_MethodProcs(store, "Methods.VN", error));
  ASSERT_TRUE(Load(store)) << error;
  ASSERT_EQ(GetEntries_MethodProcs(store), 3);
  EXPECT_EQ(Get(3), "third") << "the third series keeps its entry";
  EXPECT_EQ(FileBytes(folder / "set.mth").size(), before);

  // A rewrite to fewer bytes leaves no stale tail behind.
  BufferDescriptor* small = nullptr;
  ASSERT_TRUE(Create_MethodProcs(small, "Small.VN", error));
  int32_t index = 0;
  // A one-entry store of "z" written whole over the three-entry file must leave exactly 20 bytes
  // (4 + 16), so the old file is cut to the new length.
  ASSERT_TRUE(AddMethod_MethodProcs(small, "z", 2, index, error));
  ASSERT_TRUE(StoreToFile_MethodProcs(small, DataName(), true, error)) << error;
  EXPECT_EQ(FileBytes(folder / "set.mth"), Entry("z"));
  Shutdown_MethodProcs(small);
}

// The set's method texts stored whole at a full disk (a quit's store when the
// bundle did not fit) stay as they were, never cut; the next store with room
// writes them all.
TEST_F(MethodProcs, AWholeStoreAtAFullDiskLeavesTheFileAsItWas) {
  Add("one");
  Add("two");
  ASSERT_TRUE(StoreToFile_MethodProcs(store, DataName(), true, error)) << error;
  const std::vector<uint8_t> before = FileBytes(folder / "set.mth");
  Add("three");
  // The fault provider makes every write report a full disk while all other operations succeed.
  SetFaultProvider_SysFiles([](int16_t operation, const char*) {
    return operation == WriteOp_SysFiles ? DiskFull_SysFiles : NoErr_SysFiles;
  });
  EXPECT_FALSE(StoreToFile_MethodProcs(store, DataName(), false, error));
  // The provider is removed at once, so the fault reaches neither the checks nor the append below.
  SetFaultProvider_SysFiles(nullptr);
  EXPECT_EQ(std::string(error).rfind("Saving methods: ", 0), 0u) << error;
  EXPECT_EQ(FileBytes(folder / "set.mth"), before);
  // Only set.mth is listed, so the failed store left no other file in the folder.
  EXPECT_EQ(folder.Listing(), "set.mth;");
  // The first append after the failure leaves the file holding all three entries, each once and in
  // order.
  ASSERT_TRUE(AppendToFile_MethodProcs(store, DataName(), error)) << error;
  CloseFile_MethodProcs(store);
  std::vector<uint8_t> expected;
  for (const char* t : {"one", "two", "three"}) {
    const std::vector<uint8_t> e = Entry(t);
    expected.insert(expected.end(), e.begin(), e.end());
  }
  EXPECT_EQ(FileBytes(folder / "set.mth"), expected);
}

TEST_F(MethodProcs, BadLengthsStopTheLoadKeepingEarlierEntries) {
  struct Case {
    const char* what;
    std::vector<uint8_t> tail;
  };
  // A length of 272 with all of its bytes present, so it can fail only for being above 256, not
  // for running past the end.
  std::vector<uint8_t> big = Le(272);
  big.resize(4 + 272, 'x');
  const Case cases[] = {
      {"negative", Le(-16)},
      {"past the end", [] { auto b = Le(64); b.resize(4 + 16, 'y'); return b; }()},
      {"above 256", big},
      {"cut length", {0x10, 0x00}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = Entry("kept one");
    // Each case file holds two good entries with a zero-length entry between them, then the bad
    // tail. The tails are a negative length, 64 declared with only 16 bytes present, 272, and a
    // length cut to 2 of its 4 bytes.
    const std::vector<uint8_t> zero = Le(0);  // an empty entry is skipped
    bytes.insert(bytes.end(), zero.begin(), zero.end());
    const std::vector<uint8_t> two = Entry("kept two");
    bytes.insert(bytes.end(), two.begin(), two.end());
    bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
    Write(folder / "set.mth", bytes);
    BufferDescriptor* into = nullptr;
    // A fresh store per case, so entries loaded in an earlier case cannot count.
    ASSERT_TRUE(Create_MethodProcs(into, "Load.VN", error));
    // Each bad tail fails the load with a "Loading methods: " message. The two good entries before
    // it stay loaded, and the zero-length entry is not counted.
    EXPECT_FALSE(Load(into)) << c.what;
    EXPECT_EQ(std::string(error).rfind("Loading methods: ", 0), 0u) << c.what << ": " << error;
    EXPECT_EQ(GetEntries_MethodProcs(into), 2) << c.what;
    Shutdown_MethodProcs(into);
  }
}

TEST_F(MethodProcs, OtherByteOrderIsReadInItsOrder) {
  std::vector<uint8_t> bytes = Entry("SWV From=-0.100", false);
  const std::vector<uint8_t> two = Entry("OCP Duration=2.000", false);
  bytes.insert(bytes.end(), two.begin(), two.end());
  Write(folder / "set.mth", bytes);
  // The big-endian lengths load only because the header says so. Read as little-endian, 00 00 00
  // 10 would be 0x10000000, far above 256.
  header.IsLittleEndian = false;
  ASSERT_TRUE(Load(store)) << error;
  ASSERT_EQ(GetEntries_MethodProcs(store), 2);
  EXPECT_EQ(Get(2), "OCP Duration=2.000");
}

TEST_F(MethodProcs, BundleItemRoundTrip) {
  Add("EIS From=1000.0");
  Add("CV Start=0.000");
  const std::string path = folder / "bundle.dat";
  ByteFile file{};
  ASSERT_TRUE(Open_IOBytes(ConstStringRef(path.c_str(), int32_t(path.size())), nullptr,
                           ModeRead_IOBase | ModeWrite_IOBase | ModeCreate_IOBase, file));
  // 300 zero bytes come first, so the item starts at a nonzero offset and the load must read from
  // Start.
  std::vector<uint8_t> before(300, 0);
  int32_t count = 300;
  ASSERT_TRUE(Write_IOBytes(file, count, before.data()));
  ASSERT_TRUE(StoreToBundle_MethodProcs(store, file, 300, count, error)) << error;
  // Both texts fit 16 bytes with their NUL, so the item is two 4-byte lengths plus two 16-byte
  // blocks: 40 bytes.
  EXPECT_EQ(count, 4 + 16 + 4 + 16);
  header.Items = 10;
  header.Item[MthItem_DataFile].Start = 300;
  header.Item[MthItem_DataFile].Length = count;
  BufferDescriptor* into = nullptr;
  ASSERT_TRUE(Create_MethodProcs(into, "Bundle.VN", error));
  // With the bundle flag true, the entries are read from file at the methods item's Start and
  // Length.
  ASSERT_TRUE(LoadFromFile_MethodProcs(into, "x.dat", file, header, true, error)) << error;
  EXPECT_EQ(GetEntries_MethodProcs(into), 2);
  header.Items = 8;
  ASSERT_TRUE(LoadFromFile_MethodProcs(into, "x.dat", file, header, true, error));
  EXPECT_EQ(GetEntries_MethodProcs(into), 2) << "a bundle of 8 items has no methods";
  Close_IOBytes(file);
  Shutdown_MethodProcs(into);
}

TEST_F(MethodProcs, SeriesWithoutEntryHasNoEvent) {
  SeriesRecord series{};
  ProtocolEventRecord event{};
  // A null series and a series with MethodTag 0 both give no event; entries are numbered from 1,
  // so 0 names none.
  EXPECT_FALSE(MethodeTagToEvent_MethodProcs(nullptr, event));
  std::strcpy(series.Method, "CV");
  series.MethodTag = 0;
  EXPECT_FALSE(MethodeTagToEvent_MethodProcs(&series, event));
}

// Runs mth_walker.py with python3 and returns its output. The script path is single-quoted so
// spaces in it survive the shell, and an empty string comes back if the pipe cannot be opened.
std::string Walker(const std::string& arguments) {
  const std::string script =
      (std::filesystem::path(QUORIX_TEST_DATA) / ".." / "mth_walker.py").lexically_normal().string();
  // 2>&1 folds the script's error output into the text, so an error line is compared like normal
  // output.
  FILE* pipe = popen(("/usr/bin/python3 '" + script + "' " + arguments + " 2>&1").c_str(), "r");
  std::string text;
  char chunk[1024];
  size_t n;
  while (pipe != nullptr && (n = fread(chunk, 1, sizeof chunk, pipe)) > 0) text.append(chunk, n);
  if (pipe != nullptr) pclose(pipe);
  return text;
}

// An outside reader finds the same entries in the file beside the set and
// in item 8 of a bundle, each in the byte order its header names.
TEST_F(MethodProcs, WalkerReadsTheFileAndTheBundleItem) {
  Add("CV Start=-0.100, Rate=0.100");
  Add(std::string(40, 'w'));
  ASSERT_TRUE(StoreToFile_MethodProcs(store, DataName(), true, error)) << error;
  // The walker prints each entry's number, stored length and text, then the count. "CV
  // Start=-0.100, Rate=0.100" has 27 characters, so 28 with its NUL gives 32; 40 "w" plus NUL give
  // 41, so 48.
  const std::string expected = "entry 1 32 CV Start=-0.100, Rate=0.100\nentry 2 48 " + std::string(40, 'w') +
                               "\nentries 2\n";
  EXPECT_EQ(Walker("file '" + (folder / "set.mth") + "'"), expected);

  const std::string path = folder / "bundle.dat";
  ByteFile file{};
  ASSERT_TRUE(Open_IOBytes(ConstStringRef(path.c_str(), int32_t(path.size())), nullptr,
                           ModeRead_IOBase | ModeWrite_IOBase | ModeCreate_IOBase, file));
  DataFileHeader h{};
  // A header goes first, so the methods item starts at HeaderSize_DataFile. The second WriteHeader
  // call writes the item's offset, length and extension once count is known.
  ASSERT_TRUE(WriteHeader_DataFile(h, file, true, false));
  int32_t count = 0;
  ASSERT_TRUE(StoreToBundle_MethodProcs(store, file, HeaderSize_DataFile, count, error)) << error;
  h.Items = BundleItems_DataFile;
  h.Item[MthItem_DataFile].Start = HeaderSize_DataFile;
  h.Item[MthItem_DataFile].Length = count;
  std::memcpy(h.Item[MthItem_DataFile].Extension, ".mth", 4);
  ASSERT_TRUE(WriteHeader_DataFile(h, file, false, true));
  Close_IOBytes(file);
  EXPECT_EQ(Walker("bundle '" + path + "'"), expected);

  // The walker stops where the program's reader stops.
  std::vector<uint8_t> bad = Entry("kept");
  // 300 is above the 256 limit the loader keeps, so the walker's output must begin with the error
  // for it.
  const std::vector<uint8_t> big = Le(300);
  bad.insert(bad.end(), big.begin(), big.end());
  bad.resize(bad.size() + 300, 'x');
  Write(folder / "bad.mth", bad);
  EXPECT_EQ(Walker("file '" + (folder / "bad.mth") + "'").rfind("error bad length 300", 0), 0u);
  // A big-endian writer's file.
  Write(folder / "big.mth", Entry("SWV From=-0.100", false));
  // The extra "big" argument has the walker read lengths most significant byte first. "SWV
  // From=-0.100" has 15 characters, so its block is 16.
  EXPECT_EQ(Walker("file '" + (folder / "big.mth") + "' big"), "entry 1 16 SWV From=-0.100\nentries 1\n");
}

}  // namespace
