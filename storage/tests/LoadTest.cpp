/*
 * Checks how the load code turns bytes into buffers. BlockToText_Load splits a block of bytes into
 * the lines of a text buffer, cutting or wrapping long lines by a width, while Text_Load and
 * Block_Load read a named file into a text or block buffer. The fixture sets up the buffer module
 * and a buffer named Text before each test and shuts the module down after. Split makes a fresh
 * Text buffer for each block it splits, so earlier lines do not mix in, and Lines reads the
 * records back as plain strings, numbered from 1.
 */
#include "storage/Load.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IOTestFolder.h"
#include "runtime/BufferText.h"
#include "storage/IOBase.h"

namespace {

ConstStringRef Ref(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size())); }

std::vector<std::string> Lines(BufferDescriptor* buffer)
{
  std::vector<std::string> lines;
  for (int32_t n = 1; n <= RecordCount_BufferText(buffer); ++n) {
    // Each record is fetched into a string one byte longer than its length, giving room past the
    // length the reference names; the string is then cut back to the record length.
    std::string line(size_t(RecordLength_BufferText(buffer, n)) + 1, '\0');
    Get_BufferText(buffer, n, StringRef(line.data(), int32_t(line.size()) - 1));
    line.resize(size_t(RecordLength_BufferText(buffer, n)));
    lines.push_back(line);
  }
  return lines;
}

using Text = std::vector<std::string>;

class Load : public ::testing::Test {
protected:
  void SetUp() override
  {
    InitModule_Buffer();
    text = Create_Buffer("Text", BufferOrganization::text);
    ASSERT_NE(text, nullptr);
  }
  void TearDown() override { Shutdown_Buffer(); }

  // Width 0 leaves lines whole. With wrap set, a line breaks after a blank or backslash instead of
  // exactly at the limit.
  Text Split(const std::string& bytes, int32_t width = 0, bool wrap = false)
  {
    text = Create_Buffer("Text", BufferOrganization::text);
    EXPECT_TRUE(BlockToText_Load(bytes.data(), int32_t(bytes.size()), text, width, wrap));
    return Lines(text);
  }

  BufferDescriptor* text = nullptr;
  IOTestFolder tmp;
};

}  // namespace

TEST_F(Load, LineEnds)
{
  struct Case {
    std::string bytes;
    Text lines;
  };
  // CR, LF and CR LF each end a line, and a line end at the very end adds no empty line: "\n\n" is
  // two lines, not three.
  const Case cases[] = {
      {"a\r\nb\n\nc", {"a", "b", "", "c"}},
      {"a\r", {"a"}},
      {"a\rb\r\r\nc\n", {"a", "b", "", "c"}},
      {"\n\n", {"", ""}},
      {"\n\r", {"", ""}},                    // LF CR is two line ends
      {"", {}},
      {std::string("ab\0cd\nef", 8), {"ab", "ef"}},  // a NUL ends its line's text
      {std::string("\0\0", 2), {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Split(c.bytes), c.lines) << c.bytes;
}

TEST_F(Load, LongLinesAreCutAtTheWidth)
{
  const std::string x300(300, 'x');
  // Without wrap the limit is width - 1: width 256 gives pieces of 255, so 300 characters become
  // 255 + 45, and width 4 gives pieces of 3.
  EXPECT_EQ(Split(x300, 256), (Text{std::string(255, 'x'), std::string(45, 'x')}));
  EXPECT_EQ(Split(x300 + "\nend", 256), (Text{std::string(255, 'x'), std::string(45, 'x'), "end"}));
  EXPECT_EQ(Split(std::string(10, 'y'), 4), (Text{"yyy", "yyy", "yyy", "y"}));
  // A line of exactly the limit stays one line: its own line end closes it.
  EXPECT_EQ(Split(std::string(255, 'z') + "\r\nnext", 256), (Text{std::string(255, 'z'), "next"}));
  EXPECT_EQ(Split(std::string(255, 'z') + "\n\nnext", 256), (Text{std::string(255, 'z'), "", "next"}));
  // A limit below 1 never cuts.
  EXPECT_EQ(Split(x300, 1), Text{x300});
  EXPECT_EQ(Split(x300, 0), Text{x300});
  EXPECT_EQ(Split(x300, 2, true), Text{x300});
}

TEST_F(Load, WrapAtWord)
{
  // 200 characters of words: with width 256 the limit is 127, and the line is
  // cut after the last blank within its first 127 characters.
  std::string words;
  while (words.size() < 200)
    words += "word" + std::to_string(words.size()) + " ";
  words.resize(200);
  // The cut goes after the last blank at index 126 or below, within the 127-character limit, and
  // that blank stays on the first line.
  const size_t lastBlank = words.rfind(' ', 126);
  Text lines = Split(words, 256, true);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], words.substr(0, lastBlank + 1));
  EXPECT_EQ(lines[1], words.substr(lastBlank + 1));

  struct Case {
    std::string bytes;
    int32_t width;
    Text lines;
  };
  // With wrap the limit is width / 2 - 1, so 12 gives 5, 10 gives 4 and 256 gives 127.
  const Case cases[] = {
      {"abc def ghi", 12, {"abc ", "def ", "ghi"}},       // limit 5
      {"ab\\cdefg", 10, {"ab\\", "cdef", "g"}},           // a backslash also breaks, limit 4
      {"abcdefghij", 12, {"abcde", "fghij"}},             // no blank: cut at the limit
      {"a bcdefghij", 12, {"a bcd", "efghi", "j"}},       // a blank at index 1 is not looked at
  };
  for (const Case& c : cases)
    EXPECT_EQ(Split(c.bytes, c.width, true), c.lines) << c.bytes;
}

TEST_F(Load, BlockToTextRefusals)
{
  EXPECT_FALSE(BlockToText_Load(nullptr, 3, text, 0, false));
  EXPECT_FALSE(BlockToText_Load("abc", 3, nullptr, 0, false));
  BufferDescriptor* heap = Create_Buffer("Heap", BufferOrganization::heap);
  // Only a text buffer takes lines; a heap buffer is refused just as a missing one is.
  EXPECT_FALSE(BlockToText_Load("abc", 3, heap, 0, false));
}

TEST_F(Load, TextFilesWithEachLineEnd)
{
  struct Case {
    const char* name;
    const char* bytes;
  };
  const Case cases[] = {{"cr", "one\rtwo\r\rfour\r"}, {"lf", "one\ntwo\n\nfour\n"}, {"crlf", "one\r\ntwo\r\n\r\nfour"}};
  for (const Case& c : cases) {
    WriteFileText(tmp / c.name, c.bytes);
    text = Create_Buffer("Text", BufferOrganization::text);
    // Marked modified first, so the check below shows that loading clears the flag.
    SetModified_BufferText(text, true);
    EXPECT_EQ(Text_Load(Ref(tmp / c.name), nullptr, text, 0, false), 0) << c.name;
    EXPECT_EQ(Lines(text), (Text{"one", "two", "", "four"})) << c.name;
    auto* header = static_cast<BufferTextHeader*>(text->data);
    ASSERT_NE(header, nullptr);
    EXPECT_FALSE(header->modified);
  }
  // Text_Load works through a buffer named Load.tmp, which must be gone once every load has
  // returned.
  EXPECT_EQ(Lookup_Buffer("Load.tmp"), nullptr);  // the work buffer is gone
}

TEST_F(Load, TextLoadRefusals)
{
  // A missing file leaves the target buffer empty and removes the work buffer too.
  EXPECT_EQ(Text_Load(Ref(tmp / "none"), nullptr, text, 0, false), -43);
  EXPECT_EQ(RecordCount_BufferText(text), 0);
  EXPECT_EQ(Lookup_Buffer("Load.tmp"), nullptr);

  WriteFileText(tmp / "empty", "");
  EXPECT_EQ(Text_Load(Ref(tmp / "empty"), nullptr, text, 0, false), 0);
  EXPECT_EQ(RecordCount_BufferText(text), 0);

  // A buffer that already has lines is refused and nothing is read into it.
  WriteFileText(tmp / "f", "new\n");
  Append_BufferText(text, "old");
  // A buffer that already has lines is refused, and its old line stays as it was.
  EXPECT_EQ(Text_Load(Ref(tmp / "f"), nullptr, text, 0, false), -1);
  EXPECT_EQ(Lines(text), Text{"old"});

  BufferDescriptor* block = Create_Buffer("Block", BufferOrganization::block);
  EXPECT_EQ(Text_Load(Ref(tmp / "f"), nullptr, block, 0, false), -1);
  EXPECT_EQ(Text_Load(Ref(tmp / "f"), nullptr, nullptr, 0, false), -1);
  EXPECT_EQ(Text_Load("", nullptr, Create_Buffer("T2", BufferOrganization::text), 0, false), -37);
}

TEST_F(Load, TextLoadWrapsAsAsked)
{
  WriteFileText(tmp / "f", "abc def ghi\n");
  EXPECT_EQ(Text_Load(Ref(tmp / "f"), nullptr, text, 12, true), 0);
  EXPECT_EQ(Lines(text), (Text{"abc ", "def ", "ghi"}));
}

TEST_F(Load, BlockLoad)
{
  const std::string bytes = std::string("binary\0\r\n data", 14);
  WriteFileText(tmp / "f", bytes);
  BufferDescriptor* block = Create_Buffer("Block", BufferOrganization::block);
  // The block gets the file's bytes unchanged, NUL and CR LF included, since no line splitting
  // happens.
  EXPECT_EQ(Block_Load(Ref(tmp / "f"), nullptr, block), 0);
  BufferOrganization organization;
  void* data = nullptr;
  int32_t size = 0;
  GetHeader_Buffer(block, organization, data, size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(static_cast<char*>(data), bytes.size()), bytes);
  EXPECT_EQ(size, 2048);  // the block's size, rounded up

  EXPECT_EQ(Block_Load(Ref(tmp / "f"), nullptr, block), -1);  // it has a block already
  EXPECT_EQ(Block_Load(Ref(tmp / "f"), nullptr, text), -1);
  EXPECT_EQ(Block_Load(Ref(tmp / "f"), nullptr, nullptr), -1);
  BufferDescriptor* other = Create_Buffer("Other", BufferOrganization::block);
  EXPECT_EQ(Block_Load(Ref(tmp / "none"), nullptr, other), -43);
  WriteFileText(tmp / "empty", "");
  // An empty file loads without error but gives the buffer no block at all.
  EXPECT_EQ(Block_Load(Ref(tmp / "empty"), nullptr, other), 0);
  GetHeader_Buffer(other, organization, data, size);
  EXPECT_EQ(data, nullptr);
}
