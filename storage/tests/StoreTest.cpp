/*
 * Tests storing a text buffer to a file and copying its lines into a block. The fixture starts the
 * buffer module with LF line ends, and Make fills a named text buffer one line at a time. Each
 * test then calls Text_Store or TextToBlock_Store and checks the file bytes, the buffer's modified
 * flag or the block it returns. Most tests also check that no buffer named "Store.tmp" is left
 * afterwards, so the scratch buffer has to be deleted whether the store succeeds or fails.
 */
#include "storage/Store.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "IOTestFolder.h"
#include "runtime/BufferText.h"
#include "storage/IOBase.h"
#include "storage/Load.h"

namespace {

// Points at the string's own characters, so the std::string must outlive the reference.
ConstStringRef Ref(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size())); }

using Text = std::vector<std::string>;

// Records are numbered from 1 to RecordCount_BufferText, so the loop bound is inclusive.
Text Lines(BufferDescriptor* buffer)
{
  Text lines;
  for (int32_t n = 1; n <= RecordCount_BufferText(buffer); ++n) {
    // The string has one byte more than the record, but the reference passed covers only the
    // record's length. The resize then drops the spare byte, so an empty record gives an empty
    // string.
    std::string line(size_t(RecordLength_BufferText(buffer, n)) + 1, '\0');
    Get_BufferText(buffer, n, StringRef(line.data(), int32_t(line.size()) - 1));
    line.resize(size_t(RecordLength_BufferText(buffer, n)));
    lines.push_back(line);
  }
  return lines;
}

bool Modified(BufferDescriptor* buffer)
{
  // Reads the flag straight from the header that data points to, which is only valid for text
  // buffers.
  return static_cast<BufferTextHeader*>(buffer->data)->modified;
}

class Store : public ::testing::Test {
protected:
  void SetUp() override
  {
    InitModule_Buffer();
    // LineEndMode_IOBase is global and tests change it, so both SetUp and TearDown put it back to
    // LF (2).
    LineEndMode_IOBase = 2;
  }
  void TearDown() override
  {
    LineEndMode_IOBase = 2;
    Shutdown_Buffer();
  }
  BufferDescriptor* Make(const char* path, const Text& lines)
  {
    BufferDescriptor* buffer = Create_Buffer(ConstStringRef(path, int32_t(std::strlen(path))), BufferOrganization::text);
    for (const std::string& line : lines)
      Append_BufferText(buffer, Ref(line));
    return buffer;
  }
  // A fresh folder for each test; its / operator builds paths inside it.
  IOTestFolder tmp;
};

}  // namespace

TEST_F(Store, TheFileImageOfEachLineEndMode)
{
  struct Case {
    uint8_t mode;
    std::string bytes;
  };
  // For the lines x, yz and "", mode 0 writes CR, mode 1 writes CR LF and mode 2 writes LF. Mode 9
  // is expected to write CR, like mode 0. The empty last line still gets its line end, so the LF
  // image "x\nyz\n\n" is 7 bytes.
  const Case cases[] = {{0, "x\ryz\r\r"}, {1, "x\r\nyz\r\n\r\n"}, {2, "x\nyz\n\n"}, {9, "x\ryz\r\r"}};
  for (const Case& c : cases) {
    LineEndMode_IOBase = c.mode;
    BufferDescriptor* buffer = Make("Text", {"x", "yz", ""});
    EXPECT_EQ(Text_Store(buffer, Ref(tmp / "f"), nullptr), 0);
    EXPECT_EQ(ReadFileText(tmp / "f"), c.bytes) << int(c.mode);
  }
  EXPECT_EQ(Lookup_Buffer("Store.tmp"), nullptr);
}

// 1 + 2 bytes for "x" and 2 + 2 for "yz" make 7.
TEST_F(Store, TwoLinesInMode1AreSevenBytes)
{
  LineEndMode_IOBase = 1;
  BufferDescriptor* buffer = Make("Text", {"x", "yz"});
  EXPECT_EQ(Text_Store(buffer, Ref(tmp / "f"), nullptr), 0);
  EXPECT_EQ(ReadFileText(tmp / "f"), "x\r\nyz\r\n");
}

TEST_F(Store, EveryModeLoadsBackEqual)
{
  // Covers an empty line, a tab and bytes above 0x7F, all of which must survive a store and load
  // in each mode.
  const Text lines = {"first line", "", "  indented\twith tab", "\x80nderung 5 \xB5V", "last"};
  for (uint8_t mode : {0, 1, 2}) {
    LineEndMode_IOBase = mode;
    BufferDescriptor* buffer = Make("Text", lines);
    // Marked modified so the next check shows that a successful store clears the flag.
    SetModified_BufferText(buffer, true);
    ASSERT_EQ(Text_Store(buffer, Ref(tmp / "round.txt"), nullptr), 0);
    EXPECT_FALSE(Modified(buffer));
    BufferDescriptor* back = Create_Buffer("Back", BufferOrganization::text);
    ASSERT_EQ(Text_Load(Ref(tmp / "round.txt"), nullptr, back, 0, false), 0);
    EXPECT_EQ(Lines(back), lines) << int(mode);
  }
}

TEST_F(Store, Refusals)
{
  BufferDescriptor* empty = Create_Buffer("Empty", BufferOrganization::text);
  EXPECT_EQ(Text_Store(empty, Ref(tmp / "f"), nullptr), -1);  // an empty image is not written
  EXPECT_EQ(Text_Store(nullptr, Ref(tmp / "f"), nullptr), -1);
  // A block buffer is refused too, and the empty listing shows that none of the three refusals
  // created a file.
  EXPECT_EQ(Text_Store(Create_Buffer("Block", BufferOrganization::block), Ref(tmp / "f"), nullptr), -1);
  EXPECT_EQ(tmp.Listing(), "");
  BufferDescriptor* buffer = Make("Text", {"a"});
  // A missing folder and an empty path each return their own negative code.
  EXPECT_EQ(Text_Store(buffer, Ref(tmp / "none/f"), nullptr), -120);
  EXPECT_EQ(Text_Store(buffer, "", nullptr), -37);
  EXPECT_EQ(Lookup_Buffer("Store.tmp"), nullptr);
}

TEST_F(Store, AFailedStoreLeavesTheOldFile)
{
  WriteFileText(tmp / "notes.txt", "old notes\n");
  // At LF ends this is 200 × 61 = 12200 bytes, well past the 4096-byte limit below.
  Text lines(200, std::string(60, 'n'));
  BufferDescriptor* buffer = Make("Text", lines);
  SetModified_BufferText(buffer, true);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  // SIGXFSZ is ignored so that writing past the limit returns an error instead of killing the
  // test. The limit and the handler are restored right after the store, before any check can fail.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit = saved;
  limit.rlim_cur = 4096;  // the disk fills up part of the way through
  setrlimit(RLIMIT_FSIZE, &limit);
  const int32_t result = Text_Store(buffer, Ref(tmp / "notes.txt"), nullptr);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(result, -34);
  EXPECT_EQ(ReadFileText(tmp / "notes.txt"), "old notes\n");
  // Only the old file is listed, so the partly written copy was removed.
  EXPECT_EQ(tmp.Listing(), "notes.txt;");
  EXPECT_TRUE(Modified(buffer));  // still unsaved
  EXPECT_EQ(Lookup_Buffer("Store.tmp"), nullptr);
}

TEST_F(Store, TextToBlockFromALine)
{
  BufferDescriptor* buffer = Make("Text", {"one", "two", "three"});
  BufferDescriptor* block = nullptr;
  void* address = nullptr;
  int32_t size = -1;
  ASSERT_TRUE(TextToBlock_Store(buffer, 2, block, address, size));
  EXPECT_EQ(size, 10);
  EXPECT_EQ(std::string(static_cast<char*>(address)), "two\nthree\n");  // NUL-terminated
  // The block is the scratch buffer itself, so the caller must delete it before the next call.
  EXPECT_EQ(block, Lookup_Buffer("Store.tmp"));
  Delete_Buffer(block);

  ASSERT_TRUE(TextToBlock_Store(buffer, 0, block, address, size));  // from line 1
  EXPECT_EQ(std::string(static_cast<char*>(address), size_t(size)), "one\ntwo\nthree\n");
  Delete_Buffer(block);

  EXPECT_FALSE(TextToBlock_Store(buffer, 4, block, address, size));  // nothing to write
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(address, nullptr);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(Lookup_Buffer("Store.tmp"), nullptr);
  // A heap buffer is refused.
  EXPECT_FALSE(TextToBlock_Store(Create_Buffer("Heap", BufferOrganization::heap), 1, block, address, size));
}
