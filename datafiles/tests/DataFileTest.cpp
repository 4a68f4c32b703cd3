/*
 * Checks the data file header layer. It writes a bundle header and reads it back in native and
 * swapped byte order, tells file kinds and sample start positions apart, refuses headers that must
 * not be written, and finds where stored samples end. Headers are written with
 * WriteHeader_DataFile over filler bytes and reopened read-only through the fixture's Read helper.
 * An external Python script reads and byte-swaps headers on its own, so the C++ reader is compared
 * against a second reader. Messages are observed through the notebook lines and through the
 * questions recorded by the UI responder.
 */
#include "datafiles/DataFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "appenv/Alert.h"
#include "datafiles/Pulsed.h"
#include "datafiles/PulsedFile.h"
#include "platform/ui/UiResponder.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "storage/IOBytes.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "storage/tests/IOTestFolder.h"
#include "storage/tests/NotebookLines.h"

namespace {

std::string Walker(const std::string& arguments) {
  const std::string script = (std::filesystem::path(QUORIX_TEST_DATA) / "../pul_walker.py").lexically_normal().string();
  // stderr is merged into the captured text, so a script error shows up in the failed comparison.
  // If popen fails, the result is an empty string.
  FILE* pipe = popen(("/usr/bin/python3 '" + script + "' " + arguments + " 2>&1").c_str(), "r");
  std::string text;
  char chunk[1024];
  size_t n;
  while (pipe != nullptr && (n = fread(chunk, 1, sizeof chunk, pipe)) > 0) text.append(chunk, n);
  if (pipe != nullptr) pclose(pipe);
  return text;
}

ConstStringRef Ref(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size()) - 1); }

bool NotebookHas(const std::string& text) {
  for (const std::string& line : NotebookLines())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  // Replaces any existing file with exactly these bytes.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class DataFile : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule_Buffer();
    InitModule_TermIO();
    EchoToStdout_TermIO = false;
    InitModule_Alert();
    Reset_UiResponder();
    InitModule_StimBase();
    InitModule_Pulsed();
    InitModule_PulsedFile();
    InitModule_DataFile();
    // The header carries this version text back, as HeaderReadsBackInEitherByteOrder checks.
    Assign_Strings(TextVersion_StimBase, "v1.2.3");
    path = folder / "Set.dat";
  }
  void TearDown() override {
    // Read leaves the file open, so it is closed here.
    if (file.open) Close_IOBytes(file);
    Shutdown_Tree(tree);
  }

  // A bundle header with items 0 and 1 over a file of 256 + 1000 + 640 bytes.
  void WriteBundle(bool glp) {
    // The GLP mode in force when the header is written decides the protection that RefusedHeaders
    // later finds.
    State_StimBase.GLPMode = glp;
    // Writes 1896 filler bytes: the 256-byte header, then items of 1000 and 640 bytes, so item 1
    // starts at 256 + 1000 = 1256.
    WriteFile(path, std::vector<uint8_t>(256 + 1000 + 640, 7));
    ASSERT_TRUE(Open_IOBytes(Ref(path), nullptr, ModeRead_IOBase | ModeWrite_IOBase, file));
    DataFileHeader h{};
    h.Time = 1000.0;
    ASSERT_TRUE(WriteHeader_DataFile(h, file, true, true));
    std::memcpy(h.Signature, "DAT2", 4);
    h.Items = 10;
    h.Item[0] = {256, 1000, ".dat"};
    h.Item[1] = {1256, 640, ".pul"};
    // The second write adds the bundle signature and item table. written keeps the header as
    // WriteHeader_DataFile left it, checksum included, for later comparison.
    ASSERT_TRUE(WriteHeader_DataFile(h, file, false, false));
    written = h;
    Close_IOBytes(file);
  }

  bool Read(const std::string& name, DataFileHeader& h, bool forWriting) {
    if (file.open) Close_IOBytes(file);
    EXPECT_TRUE(Open_IOBytes(Ref(name), nullptr, ModeRead_IOBase, file));
    // Each call reopens the file read-only. forWriting asks whether the header would allow
    // writing, which drives the refusals tested below.
    return ReadHeader_DataFile(h, file, forWriting, true);
  }

  IOTestFolder folder;
  std::string path;
  ByteFile file{};
  DataFileHeader written{};
  TreeDescriptor* tree = nullptr;
};

TEST_F(DataFile, HeaderReadsBackInEitherByteOrder) {
  WriteBundle(true);
  // The script reads the same file on its own: a bundle signature, 10 items, little-endian, its
  // sum verifying, and both items.
  EXPECT_EQ(Walker("header '" + path + "'"),
            "signature DAT2\nitems 10\nlittle 1\nmark 2\nsum ok\nitem 0 256 1000 .dat\nitem 1 1256 640 .pul\n");
  const std::string swapped = folder / "Swapped.dat";
  // The script writes a byte-swapped copy, so both byte orders go through ReadHeader_DataFile.
  ASSERT_EQ(Walker("swapheader '" + path + "' '" + swapped + "'"), "written\n");
  for (const std::string& name : {path, swapped}) {
    DataFileHeader h{};
    ASSERT_TRUE(Read(name, h, true)) << name;
    EXPECT_EQ(GetFileKind_DataFile(h.Signature), BundleKind_DataFile);
    EXPECT_STREQ(h.Version, "v1.2.3");
    EXPECT_EQ(h.Time, 1000.0);
    EXPECT_EQ(h.Items, 10);
    // Only the original is little-endian; the swapped copy reads back with the flag clear.
    EXPECT_EQ(h.IsLittleEndian, name == path);
    // The copy's sum is its writer's, over the words in that order; it verifies (no question).
    if (name == path) {
      EXPECT_EQ(h.Checksum, written.Checksum);
    }
    EXPECT_NE(h.Checksum, 0u);
    EXPECT_EQ(h.Item[1].Start, 1256);
    EXPECT_EQ(h.Item[1].Length, 640);
    EXPECT_STREQ(h.Item[1].Extension, ".pul");
    EXPECT_EQ(StartPosition_DataFile(file), 256);
  }
  // Neither header raised a question.
  EXPECT_TRUE(Asked_UiResponder().empty());
  ListHeader_DataFile(written);
  EXPECT_TRUE(NotebookHas("bundle file - signature: DAT2"));
  EXPECT_TRUE(NotebookHas("            - items:     10, little= TRUE"));
}

TEST_F(DataFile, KindsAndStartPositions) {
  struct Case {
    std::vector<uint8_t> bytes;
    uint8_t kind;
    int32_t start;
  };
  std::vector<uint8_t> notHeader(300, 0);
  std::memcpy(notHeader.data(), "DAT1", 4);
  notHeader[56] = 1;  // a header never has this word set
  const Case cases[] = {
      {{'D', 'A', 'T', 'A', 1, 2, 3, 4, 5}, OldKind_DataFile, 4},
      {notHeader, PlainKind_DataFile, 256},  // its signature stays, its fields do not
      {{'X', 'Y', 'Z', 'W', 0, 0}, NoKind_DataFile, 0},
      {{'D', 'A'}, NoKind_DataFile, 0},
  };
  // A "DATA" file's samples start after its 4 signature bytes and a plain "DAT1" file's after the
  // 256-byte header. Unknown or too-short files start at 0.
  for (const Case& c : cases) {
    WriteFile(path, c.bytes);
    DataFileHeader h{};
    ASSERT_TRUE(Read(path, h, false));
    // Only the first four bytes survive when there is no header.
    EXPECT_EQ(h.Items, 0);
    EXPECT_EQ(h.Version[0], 0);
    EXPECT_EQ(GetFileKind_DataFile(h.Signature), c.kind);
    EXPECT_EQ(StartPosition_DataFile(file), c.start);
  }
}

TEST_F(DataFile, OldBundleWithItsItemsCutOffIsPlain) {
  for (int extra : {0, 1}) {
    // The single item ends at 256 + 100 = 356; extra adds one byte past that end.
    std::vector<uint8_t> bytes(256 + 100 + extra, 0);
    DataFileHeader h{};
    std::memcpy(h.Signature, "DAT2", 4);
    h.Items = 7;
    h.IsLittleEndian = true;  // this machine's order; WriterMark 0: an older writer
    h.Item[0] = {256, 100, ".dat"};
    std::memcpy(bytes.data(), &h, sizeof h);
    WriteFile(path, bytes);
    DataFileHeader back{};
    ASSERT_TRUE(Read(path, back, false));
    // A file ending exactly at 356 comes back as plain "DAT1"; one byte longer keeps the bundle
    // signature.
    EXPECT_EQ(std::string(back.Signature, 4), extra == 0 ? "DAT1" : "DAT2");
  }
}

TEST_F(DataFile, RefusedHeaders) {
  // More items than this version knows: read-only yes, writing no.
  WriteBundle(false);
  {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    const int32_t items = 11;
    // Overwrites the item count, at byte 48 of the header, with 11.
    f.seekp(48);
    f.write(reinterpret_cast<const char*>(&items), 4);
  }
  DataFileHeader h{};
  EXPECT_TRUE(Read(path, h, false));
  EXPECT_TRUE(NotebookHas("File has more sub-files than the present version!"));
  // Opening the same file for writing is refused, and the reason is shown as a question.
  EXPECT_FALSE(Read(path, h, true));
  ASSERT_FALSE(Asked_UiResponder().empty());
  EXPECT_EQ(Asked_UiResponder().back().message,
            "File has more sub-files than the present version! It cannot be opened for writing!");

  // A changed GLP header is asked about (default No); outside GLP mode it
  // cannot be opened for writing.
  WriteBundle(true);
  {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    // One changed byte inside a GLP-protected header breaks its checksum.
    f.seekp(9);
    f.put('X');
  }
  Reset_UiResponder();
  // The question's default answer is No, so the read fails.
  EXPECT_FALSE(Read(path, h, false));
  ASSERT_FALSE(Asked_UiResponder().empty());
  EXPECT_EQ(Asked_UiResponder().back().message, "CRC error in file header. Load it anyway?");
  State_StimBase.GLPMode = false;
  // Outside GLP mode the damaged header still reads, but writing is refused.
  EXPECT_TRUE(Read(path, h, false));
  EXPECT_FALSE(Read(path, h, true));
  EXPECT_EQ(Asked_UiResponder().back().message,
            "Files with GLP protection cannot be modified by programs without GLP support.");
}

TEST_F(DataFile, EndOfStoredSamplesAndTruncation) {
  WriteFile(path, std::vector<uint8_t>(5000, 1));
  TreeHandle& h = State_StimBase.Trees;
  ASSERT_TRUE(Open_IOBytes(Ref(path), nullptr, ModeRead_IOBase | ModeWrite_IOBase, h.DataFile));
  DataFileHeader header{};
  // A fresh header with no traces puts the end of the samples at the header's 256 bytes.
  ASSERT_TRUE(WriteHeader_DataFile(header, h.DataFile, true, false));
  h.ReadWrite = true;
  tree = Define_PulsedFile("TestPulsed.VN");
  void* root = Create_Tree(tree, nullptr);
  h.DataRoot = static_cast<TreeNodeHeader*>(root);
  void* series = Create_Tree(tree, Create_Tree(tree, root));
  void* sweep = Create_Tree(tree, series);
  // add places a trace at an explicit file position and layout without writing samples, so only
  // the end arithmetic is tested.
  auto add = [&](void* parent, int32_t offset, int32_t points, uint8_t format, int32_t size, int32_t skip) {
    auto* t = static_cast<TraceRecord*>(Create_Tree(tree, parent));
    t->FileOffset = offset;
    t->DataPoints = points;
    t->DataFormat = format;
    t->InterleaveSize = size;
    t->InterleaveSkip = skip;
    return t;
  };
  EXPECT_EQ(EndPosition_DataFile(), 256);
  add(sweep, 256, 100, 0, 0, 0);                  // ends at 456
  add(sweep, 300, 100, 1, 64, 128);               // 7 blocks of 16: 300 + 6 * 128 + 64 = 1132
  add(sweep, 400, 50, 3, 0, 0)->InTempFile = true;  // in the temporary file: not counted
  // The write position becomes the furthest end among the counted traces: max(456, 1132) = 1132.
  ResetCurrWritePos_DataFile();
  EXPECT_EQ(h.WritePosition, 1132);
  // Series behind the first that is not to be stored do not count.
  void* unstored = Create_Tree(tree, Get_Tree(root, 1));
  SetStore_Tree(unstored, false);
  void* later = Create_Tree(tree, Get_Tree(root, 1));
  add(Create_Tree(tree, later), 256, 10000, 0, 0, 0);
  // Truncation cuts the 5000-byte file down to that end.
  Truncate_DataFile();
  EXPECT_EQ(h.WritePosition, 1132);
  int32_t length = 0;
  ASSERT_TRUE(GetLength_IOBytes(h.DataFile, length));
  EXPECT_EQ(length, 1132);
  Close_DataFile();
  EXPECT_FALSE(h.DataFile.open);
  EXPECT_EQ(h.WritePosition, 0);
  EXPECT_TRUE(h.Native);
  // The root is cleared because TearDown frees the tree it belongs to.
  h.DataRoot = nullptr;
}

}  // namespace
