/*
 * Exercises the byte-file layer through a ByteFile descriptor that Open_IOBytes fills and
 * Close_IOBytes resets: opening with mode flags, sequential and positioned reads and writes,
 * 64-bit positions and lengths, line reads and writes, and whole-file load and save. Each failing
 * call is checked both by its false return and by the code it left in the global Result_IOBase, so
 * that global is read right after the call that set it. Each test works in its own IOTestFolder
 * and inspects the disk with ReadFileText. Passing a BlowFish context instead of nullptr makes the
 * same calls encipher whole 8-byte blocks, which the last test checks with Decipher_BlowFish.
 */
#include "storage/IOBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <vector>
#include <string>

#include "FileSizeLimit.h"
#include "IOTestFolder.h"
#include "storage/BlowFish.h"

namespace {

// Builds the pointer-and-length name the IO calls take, with the length taken from size() rather
// than from a terminating NUL.
ConstStringRef Ref(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size())); }

// A descriptor in the closed state, with reference -1 and open false, the values a failed open or
// a close is checked to leave behind.
ByteFile Closed() { return ByteFile{-1, nullptr, 0, false}; }

}  // namespace

TEST(IOBytes, OpenRefusesBadModesAndNames)
{
  IOTestFolder tmp;
  WriteFileText(tmp / "f", "abc");
  struct Case {
    std::string name;
    uint16_t mode;
    int16_t code;
  };
  // Each case pairs a name and mode with the code Open_IOBytes leaves: a mode without write gets
  // -1, whether it is empty, asks only to create, or reads and creates; an empty name gets -37, a
  // missing file or a folder -43, and creating inside a missing folder -120.
  const Case cases[] = {
      {tmp / "f", 0, -1},
      {tmp / "f", ModeCreate_IOBase, -1},
      {tmp / "f", ModeRead_IOBase | ModeCreate_IOBase, -1},
      {"", ModeRead_IOBase, -37},
      {tmp / "none", ModeRead_IOBase, -43},
      {tmp.Root(), ModeRead_IOBase, -43},                    // a folder is no file
      {tmp / "nofolder/new", ModeWrite_IOBase | ModeCreate_IOBase, -120},
  };
  for (const Case& c : cases) {
    // Starts from an open-looking descriptor with a stale reference, so the checks below show that
    // a failed open resets it to closed rather than leaving it untouched.
    ByteFile file{5, nullptr, 0, true};
    // Cleared first so that the code checked afterwards is the one this open set.
    Result_IOBase = 0;
    EXPECT_FALSE(Open_IOBytes(Ref(c.name), nullptr, c.mode, file)) << c.name << " " << c.mode;
    EXPECT_EQ(Result_IOBase, c.code) << c.name << " " << c.mode;
    EXPECT_FALSE(file.open);
    EXPECT_EQ(file.reference, -1);
  }
  // The missing folder did not send the new file anywhere else.
  EXPECT_FALSE(std::filesystem::exists(std::string(DefaultDir_IOBase) + "new"));
}

TEST(IOBytes, CreateTruncateAndAppend)
{
  IOTestFolder tmp;
  const std::string path = tmp / "f";
  ByteFile file = Closed();
  ASSERT_TRUE(Open_IOBytes(Ref(path), nullptr, ModeWrite_IOBase | ModeCreate_IOBase | ModeAppend_IOBase, file));
  EXPECT_EQ(file.mode, ModeWrite_IOBase | ModeCreate_IOBase | ModeTruncate_IOBase);  // create cancels append
  int32_t count = 5;
  EXPECT_TRUE(Write_IOBytes(file, count, "hello"));
  EXPECT_TRUE(Close_IOBytes(file));
  EXPECT_EQ(file.reference, -1);
  EXPECT_EQ(ReadFileText(path), "hello");

  // Without create, append keeps the existing bytes and writes after them.
  ASSERT_TRUE(Open_IOBytes(Ref(path), nullptr, ModeWrite_IOBase | ModeAppend_IOBase, file));
  count = 3;
  EXPECT_TRUE(Write_IOBytes(file, count, "!!!"));
  EXPECT_TRUE(Close_IOBytes(file));
  EXPECT_EQ(ReadFileText(path), "hello!!!");

  ASSERT_TRUE(Open_IOBytes(Ref(path), nullptr, ModeWrite_IOBase | ModeCreate_IOBase, file));
  EXPECT_TRUE(Close_IOBytes(file));
  EXPECT_EQ(ReadFileText(path), "");  // an existing file opened with create is emptied
}

TEST(IOBytes, ClosedDescriptorsAndBadArguments)
{
  // On a closed descriptor every call fails with -38, and a read reports zero bytes moved.
  ByteFile file = Closed();
  char buf[4];
  int32_t count = 4;
  int32_t value = 0;
  EXPECT_FALSE(Read_IOBytes(file, count, buf));
  EXPECT_EQ(Result_IOBase, -38);
  EXPECT_EQ(count, 0);
  count = 1;
  EXPECT_FALSE(Write_IOBytes(file, count, "x"));
  EXPECT_EQ(Result_IOBase, -38);
  EXPECT_FALSE(GetPosition_IOBytes(file, value));
  EXPECT_EQ(Result_IOBase, -38);
  EXPECT_FALSE(SetPosition_IOBytes(file, 0, 0));
  EXPECT_EQ(Result_IOBase, -38);
  EXPECT_FALSE(GetLength_IOBytes(file, value));
  EXPECT_EQ(Result_IOBase, -38);
  EXPECT_FALSE(SetLength_IOBytes(file, 0));
  EXPECT_EQ(Result_IOBase, -38);
  EXPECT_FALSE(Close_IOBytes(file));
  EXPECT_EQ(Result_IOBase, -38);

  IOTestFolder tmp;
  WriteFileText(tmp / "f", "0123456789");
  ASSERT_TRUE(Open_IOBytes(Ref(tmp / "f"), nullptr, ModeRead_IOBase, file));
  count = 2;
  // A null buffer is refused with -1 even on an open file.
  EXPECT_FALSE(Read_IOBytes(file, count, nullptr));
  EXPECT_EQ(Result_IOBase, -1);
  // Seek mode 3 lies outside the three modes used in ReadAndPosition and is refused with -40.
  EXPECT_FALSE(SetPosition_IOBytes(file, 3, 0));
  EXPECT_EQ(Result_IOBase, -40);
  EXPECT_TRUE(Close_IOBytes(file));
}

TEST(IOBytes, ReadAndPosition)
{
  IOTestFolder tmp;
  WriteFileText(tmp / "f", "0123456789");
  ByteFile file = Closed();
  ASSERT_TRUE(Open_IOBytes(Ref(tmp / "f"), nullptr, ModeRead_IOBase | ModeWrite_IOBase, file));
  int32_t length = 0;
  EXPECT_TRUE(GetLength_IOBytes(file, length));
  EXPECT_EQ(length, 10);
  struct Case {
    int16_t mode;
    int32_t offset;
    int32_t position;
  };
  // Mode 0 counts from the start, 1 from the end and 2 from the current position: 0+2=2, then
  // 2+3=5, then 10-2=8, then 8-8=0, which leaves the position at the start for the reads below.
  const Case cases[] = {{0, 2, 2}, {2, 3, 5}, {1, -2, 8}, {2, -8, 0}};
  for (const Case& c : cases) {
    EXPECT_TRUE(SetPosition_IOBytes(file, c.mode, c.offset));
    int32_t at = -1;
    EXPECT_TRUE(GetPosition_IOBytes(file, at));
    EXPECT_EQ(at, c.position);
  }
  char buf[16] = {};
  int32_t count = 4;
  EXPECT_TRUE(Read_IOBytes(file, count, buf));
  EXPECT_EQ(std::string(buf, 4), "0123");
  // A short read still copies what is there and sets count to it, but returns false with -39.
  count = 10;
  EXPECT_FALSE(Read_IOBytes(file, count, buf));  // six left
  EXPECT_EQ(Result_IOBase, -39);
  EXPECT_EQ(count, 6);
  EXPECT_EQ(std::string(buf, 6), "456789");
  count = 0;
  EXPECT_FALSE(Read_IOBytes(file, count, buf));  // no error but no byte
  EXPECT_EQ(Result_IOBase, -39);
  // SetLength_IOBytes cuts the file itself, so after the close only the first three bytes are on
  // disk.
  EXPECT_TRUE(SetLength_IOBytes(file, 3));
  EXPECT_TRUE(Close_IOBytes(file));
  EXPECT_EQ(ReadFileText(tmp / "f"), "012");
}

// A file past 2 GB (sparse, so it costs no disk): positions and lengths
// beyond 32 bits, where the 32-bit queries give up rather than wrap.
TEST(IOBytes, PositionsAndLengthsBeyondTwoGigabytes)
{
  IOTestFolder tmp;
  ByteFile file = Closed();
  ASSERT_TRUE(Open_IOBytes(Ref(tmp / "big"), nullptr, ModeRead_IOBase | ModeWrite_IOBase | ModeCreate_IOBase, file));
  const int64_t far = (int64_t(5) << 30) + 7;  // 5 GB and a bit
  // Growing the length past 4 GB writes no data, and the hole reads back as zeros below.
  ASSERT_TRUE(SetLength64_IOBytes(file, far + 100));
  int64_t length = 0;
  EXPECT_TRUE(GetLength64_IOBytes(file, length));
  EXPECT_EQ(length, far + 100);
  int32_t length32 = 0;
  EXPECT_FALSE(GetLength_IOBytes(file, length32));
  ASSERT_TRUE(SetPosition64_IOBytes(file, far));
  int32_t count = 4;
  ASSERT_TRUE(Write_IOBytes(file, count, "abcd"));
  ASSERT_TRUE(SetPosition64_IOBytes(file, far - 2));
  char buf[8] = {};
  count = 6;
  EXPECT_TRUE(Read_IOBytes(file, count, buf));
  // The two bytes before the write lie in the hole and read as NULs, followed by the four written
  // bytes.
  EXPECT_EQ(std::string(buf, 6), std::string("\0\0abcd", 6));
  // SetLength64_IOBytes also shrinks, dropping everything past byte 10.
  ASSERT_TRUE(SetLength64_IOBytes(file, 10));
  EXPECT_TRUE(GetLength64_IOBytes(file, length));
  EXPECT_EQ(length, 10);
  EXPECT_TRUE(Close_IOBytes(file));
  // After the close the 64-bit calls fail with the same -38 as the 32-bit ones.
  EXPECT_FALSE(SetPosition64_IOBytes(file, 0));
  EXPECT_EQ(Result_IOBase, -38);
}

// Positioned transfers leave the file's position where it was; a read past
// the end gives what there was, a write past it grows the file, and an
// enciphered or closed file is refused.
TEST(IOBytes, ReadAndWriteAtAPosition)
{
  IOTestFolder tmp;
  WriteFileText(tmp / "f", "0123456789");
  ByteFile file = Closed();
  ASSERT_TRUE(Open_IOBytes(Ref(tmp / "f"), nullptr, ModeRead_IOBase | ModeWrite_IOBase, file));
  // Position 3 is set before the positioned calls, so the check further down shows they did not
  // move it.
  ASSERT_TRUE(SetPosition_IOBytes(file, 0, 3));
  int32_t count = 2;
  // Overwrites bytes 7 and 8 in place, so the file becomes 0123456ab9.
  EXPECT_TRUE(WriteAt64_IOBytes(file, 7, count, "ab"));
  EXPECT_EQ(count, 2);
  char buf[16] = {};
  count = 4;
  EXPECT_TRUE(ReadAt64_IOBytes(file, 5, count, buf));
  EXPECT_EQ(std::string(buf, 4), "56ab");
  count = 6;
  // From offset 6 only four bytes remain (6, a, b, 9), so count drops to 4 with -39, while the
  // bytes still land in buf.
  EXPECT_FALSE(ReadAt64_IOBytes(file, 6, count, buf));
  EXPECT_EQ(Result_IOBase, -39);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(std::string(buf, 4), "6ab9");
  int32_t at = -1;
  EXPECT_TRUE(GetPosition_IOBytes(file, at));
  EXPECT_EQ(at, 3);
  count = 1;
  EXPECT_TRUE(Read_IOBytes(file, count, buf));
  EXPECT_EQ(buf[0], '3');
  count = 2;
  // Writing at 12 on a 10-byte file leaves a two-byte gap that reads as NULs, which gives the
  // 14-byte content checked after the close.
  EXPECT_TRUE(WriteAt64_IOBytes(file, 12, count, "yz"));
  EXPECT_TRUE(Close_IOBytes(file));
  EXPECT_EQ(ReadFileText(tmp / "f"), std::string("0123456ab9\0\0yz", 14));
  count = 2;
  EXPECT_FALSE(WriteAt64_IOBytes(file, 0, count, "xx"));
  EXPECT_EQ(Result_IOBase, -38);

  // A context of 7s is enough to make the descriptor enciphered; positioned reads and writes then
  // refuse it and move no bytes, and the file on disk stays as it was.
  std::vector<uint32_t> context(ContextWords_BlowFish, 7u);
  ByteFile enciphered = Closed();
  ASSERT_TRUE(Open_IOBytes(Ref(tmp / "f"), context.data(), ModeRead_IOBase | ModeWrite_IOBase, enciphered));
  count = 2;
  EXPECT_FALSE(WriteAt64_IOBytes(enciphered, 0, count, "xx"));
  EXPECT_EQ(count, 0);
  count = 2;
  EXPECT_FALSE(ReadAt64_IOBytes(enciphered, 0, count, buf));
  EXPECT_TRUE(Close_IOBytes(enciphered));
  EXPECT_EQ(ReadFileText(tmp / "f"), std::string("0123456ab9\0\0yz", 14));
}

TEST(IOBytes, ReadLineTakesEveryLineEnd)
{
  IOTestFolder tmp;
  // The line ends tried are CR LF, a lone CR, LF, a NUL after gh, and two LFs in a row, which give
  // an empty line; the explicit length keeps the string from being cut at the embedded NUL.
  WriteFileText(tmp / "f", std::string("ab\r\ncd\ref\ngh\0ij\n\nkl", 20));
  ByteFile file = Closed();
  ASSERT_TRUE(Open_IOBytes(Ref(tmp / "f"), nullptr, ModeRead_IOBase, file));
  const char* lines[] = {"ab", "cd", "ef", "gh", "ij", "", "kl"};
  for (const char* expected : lines) {
    char line[64];
    int32_t count = 64;
    EXPECT_TRUE(ReadLine_IOBytes(file, count, line)) << expected;
    EXPECT_EQ(Result_IOBase, 0) << expected;  // also for the last line without a line end
    EXPECT_STREQ(line, expected);
    EXPECT_EQ(count, int32_t(std::strlen(expected)));
  }
  // Past the last line the read fails, yet still writes an empty string and a zero count over the
  // stale contents.
  char line[64] = "stale";
  int32_t count = 64;
  EXPECT_FALSE(ReadLine_IOBytes(file, count, line));
  EXPECT_STREQ(line, "");
  EXPECT_EQ(count, 0);
  Close_IOBytes(file);
}

TEST(IOBytes, ReadLineWithASmallCapacity)
{
  IOTestFolder tmp;
  WriteFileText(tmp / "f", "ab\r\ncdefgh\n");
  ByteFile file = Closed();
  ASSERT_TRUE(Open_IOBytes(Ref(tmp / "f"), nullptr, ModeRead_IOBase, file));
  char line[8];
  // The capacity ends between CR and LF: the line, then an empty line.
  int32_t count = 3;
  EXPECT_TRUE(ReadLine_IOBytes(file, count, line));
  EXPECT_STREQ(line, "ab");
  count = 3;
  EXPECT_TRUE(ReadLine_IOBytes(file, count, line));
  EXPECT_STREQ(line, "");
  // A line longer than the capacity fills it without NUL; the rest follows.
  std::memset(line, 'X', sizeof line);
  // Four bytes of capacity take cdef with no room for a NUL, so count is 4 and the X at index 4
  // stays untouched.
  count = 4;
  EXPECT_TRUE(ReadLine_IOBytes(file, count, line));
  EXPECT_EQ(count, 4);
  EXPECT_EQ(std::string(line, 5), "cdefX");
  // The rest of that line, gh, comes back on the next read.
  count = 8;
  EXPECT_TRUE(ReadLine_IOBytes(file, count, line));
  EXPECT_STREQ(line, "gh");
  Close_IOBytes(file);
}

TEST(IOBytes, WriteLineUsesTheLineEndMode)
{
  struct Case {
    uint8_t mode;
    const char* file;
    int32_t count;
  };
  // Mode 0 ends lines with CR, 1 with CR LF and 2 with LF, while 7 ends them with CR like mode 0;
  // the count includes the line end, so it is 3+1=4 or 3+2=5.
  const Case cases[] = {{0, "abc\r\r", 4}, {1, "abc\r\n\r\n", 5}, {2, "abc\n\n", 4}, {7, "abc\r\r", 4}};
  for (const Case& c : cases) {
    IOTestFolder tmp;
    LineEndMode_IOBase = c.mode;
    ByteFile file = Closed();
    ASSERT_TRUE(Open_IOBytes(Ref(tmp / "f"), nullptr, ModeWrite_IOBase | ModeCreate_IOBase, file));
    int32_t count = 3;
    EXPECT_TRUE(WriteLine_IOBytes(file, count, "abc"));
    EXPECT_EQ(count, c.count);
    count = 0;  // below 1: only the line end
    EXPECT_TRUE(WriteLine_IOBytes(file, count, "zzz"));
    EXPECT_EQ(count, c.count - 3);
    Close_IOBytes(file);
    EXPECT_EQ(ReadFileText(tmp / "f"), c.file) << int(c.mode);
  }
  // LineEndMode_IOBase is global, so it is set back to 2 for the tests that run after this one.
  LineEndMode_IOBase = 2;
}

TEST(IOBytes, LoadFile)
{
  IOTestFolder tmp;
  WriteFileText(tmp / "empty", "");
  WriteFileText(tmp / "ten", "0123456789");
  char buf[16] = {};
  // size goes in as the buffer capacity and comes back as the number of bytes loaded.
  int32_t size = 16;
  EXPECT_TRUE(LoadFile_IOBytes(Ref(tmp / "empty"), nullptr, size, buf));
  EXPECT_EQ(size, 0);
  size = 16;
  EXPECT_TRUE(LoadFile_IOBytes(Ref(tmp / "ten"), nullptr, size, buf));
  EXPECT_EQ(size, 10);
  EXPECT_EQ(std::string(buf, 10), "0123456789");
  // A buffer smaller than the file gets its start, and a code that says so.
  std::memset(buf, 0, sizeof buf);
  size = 4;
  // Loading ten bytes into four fails with -41 and a count of 4, and buf[4] staying 0 shows
  // nothing was written past the capacity.
  EXPECT_FALSE(LoadFile_IOBytes(Ref(tmp / "ten"), nullptr, size, buf));
  EXPECT_EQ(size, 4);
  EXPECT_EQ(std::string(buf, 5), std::string("0123\0", 5));
  EXPECT_EQ(Result_IOBase, -41);
  size = 16;
  // A missing file fails with -43 and leaves size at 0.
  EXPECT_FALSE(LoadFile_IOBytes(Ref(tmp / "none"), nullptr, size, buf));
  EXPECT_EQ(Result_IOBase, -43);
  EXPECT_EQ(size, 0);
}

TEST(IOBytes, SaveFileCreatesAndReplaces)
{
  IOTestFolder tmp;
  int32_t count = 5;
  EXPECT_TRUE(SaveFile_IOBytes(Ref(tmp / "f"), nullptr, count, "first"));
  EXPECT_EQ(count, 5);
  EXPECT_EQ(ReadFileText(tmp / "f"), "first");
  count = 3;
  EXPECT_TRUE(SaveFile_IOBytes(Ref(tmp / "f"), nullptr, count, "two"));
  EXPECT_EQ(ReadFileText(tmp / "f"), "two");
  count = 0;
  EXPECT_TRUE(SaveFile_IOBytes(Ref(tmp / "f"), nullptr, count, ""));
  EXPECT_EQ(ReadFileText(tmp / "f"), "");
  EXPECT_EQ(tmp.Listing(), "f;");  // no temporary file stays
  count = 1;
  // A name in a missing folder gives -120, a name that is a folder gives -43, and a name ending in
  // a separator or an empty name gives -37; none of these leaves a file in sub.
  EXPECT_FALSE(SaveFile_IOBytes(Ref(tmp / "none/f"), nullptr, count, "x"));
  EXPECT_EQ(Result_IOBase, -120);
  std::filesystem::create_directory(tmp / "sub");
  EXPECT_FALSE(SaveFile_IOBytes(Ref(tmp / "sub"), nullptr, count, "x"));  // a folder
  EXPECT_EQ(Result_IOBase, -43);
  EXPECT_FALSE(SaveFile_IOBytes(Ref(tmp / "sub/"), nullptr, count, "x"));  // no file name
  EXPECT_EQ(Result_IOBase, -37);
  EXPECT_TRUE(std::filesystem::is_empty(tmp / "sub"));
  EXPECT_FALSE(SaveFile_IOBytes("", nullptr, count, "x"));
  EXPECT_EQ(Result_IOBase, -37);
}

TEST(IOBytes, AFailedSaveLeavesTheOldFile)
{
  IOTestFolder tmp;
  WriteFileText(tmp / "f", "the old content");
  const std::string big(4096, 'n');
  {
    // Inside this block FileSizeLimit(1000) makes the save fail partway, with -34 and fewer than
    // 4096 bytes written.
    FileSizeLimit limit(1000);
    int32_t count = int32_t(big.size());
    EXPECT_FALSE(SaveFile_IOBytes(Ref(tmp / "f"), nullptr, count, big.data()));
    EXPECT_EQ(Result_IOBase, -34);
    EXPECT_LT(count, int32_t(big.size()));
  }
  // The old file keeps its content and no other file is left in the folder.
  EXPECT_EQ(ReadFileText(tmp / "f"), "the old content");
  EXPECT_EQ(tmp.Listing(), "f;");
}

TEST(IOBytes, EncipheredFileRoundTrips)
{
  IOTestFolder tmp;
  std::vector<uint32_t> context(ContextWords_BlowFish);
  std::mt19937 random(3);
  for (uint32_t& word : context)
    word = random();
  std::string clear;
  for (int i = 0; i < 120; ++i)
    clear += "line " + std::to_string(i) + "\r";  // 970 bytes: a plain tail of 2
  const std::string path = tmp / "f";
  int32_t count = int32_t(clear.size());
  ASSERT_TRUE(SaveFile_IOBytes(Ref(path), context.data(), count, clear.data()));
  EXPECT_EQ(count, int32_t(clear.size()));

  // On disk: whole blocks enciphered, so no line is readable there.
  const std::string disk = ReadFileText(path);
  // Enciphering keeps the size, since whole blocks stay 8 bytes and the tail keeps its length.
  ASSERT_EQ(disk.size(), clear.size());
  EXPECT_EQ(disk.find("line"), std::string::npos);
  std::string deciphered = disk;
  // The disk copy, deciphered with the same context, equals the clear text byte for byte, tail
  // included.
  Decipher_BlowFish(context.data(), deciphered.data(), int32_t(deciphered.size()));
  EXPECT_EQ(deciphered, clear);

  std::string loaded(2000, '\0');
  int32_t size = int32_t(loaded.size());
  // Loading with the context gives the clear text back; loading without it gives the raw disk
  // bytes.
  ASSERT_TRUE(LoadFile_IOBytes(Ref(path), context.data(), size, loaded.data()));
  EXPECT_EQ(loaded.substr(0, size_t(size)), clear);
  size = int32_t(loaded.size());
  ASSERT_TRUE(LoadFile_IOBytes(Ref(path), nullptr, size, loaded.data()));  // without the key
  EXPECT_EQ(loaded.substr(0, size_t(size)), disk);

  // Line reads step back over what they read ahead, across block boundaries.
  ByteFile file = Closed();
  // Each line is read through the enciphered descriptor, and each one ends at the CR written after
  // it.
  ASSERT_TRUE(Open_IOBytes(Ref(path), context.data(), ModeRead_IOBase, file));
  for (int i = 0; i < 120; ++i) {
    char line[32];
    int32_t n = 32;
    ASSERT_TRUE(ReadLine_IOBytes(file, n, line)) << i;
    EXPECT_EQ(std::string(line), "line " + std::to_string(i));
  }
  char line[32];
  int32_t n = 32;
  // After the 120th line the read fails with a count of 0, as it does for a plain file.
  EXPECT_FALSE(ReadLine_IOBytes(file, n, line));
  EXPECT_EQ(n, 0);
  Close_IOBytes(file);
}
