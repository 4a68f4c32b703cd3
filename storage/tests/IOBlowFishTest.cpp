#include "storage/IOBlowFish.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "IOTestFolder.h"
#include "storage/BlowFish.h"
#include "storage/IOBytes.h"

namespace {

ConstStringRef Ref(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size())); }

// Any P-array and S-boxes make a Blowfish permutation, so a context of random
// words serves as well as one made from a key.
std::vector<uint32_t> RandomContext(uint32_t seed)
{
  std::mt19937 random(seed);
  std::vector<uint32_t> context(ContextWords_BlowFish);
  for (uint32_t& word : context)
    word = random();
  return context;
}

// What an enciphered file holding `clear` must look like on disk: every whole
// block from the start enciphered by itself, a last part of fewer than 8 bytes plain.
std::string Enciphered(const std::vector<uint32_t>& context, std::string clear)
{
  Encipher_BlowFish(context.data(), clear.data(), int32_t(clear.size()));
  return clear;
}

std::string RandomBytes(std::mt19937& random, size_t n)
{
  std::string bytes(n, '\0');
  for (char& c : bytes)
    c = char(random());
  return bytes;
}

}  // namespace

TEST(IOBlowFish, TailStaysPlainUntilItFillsABlock)
{
  IOTestFolder tmp;
  const std::vector<uint32_t> context = RandomContext(1);
  const std::string path = tmp / "f";
  ByteFile file{-1, nullptr, 0, false};
  ASSERT_TRUE(Open_IOBytes(Ref(path), context.data(), ModeWrite_IOBase | ModeCreate_IOBase, file));
  int32_t count = 12;
  ASSERT_TRUE(Write_IOBytes(file, count, "0123456789ab"));
  EXPECT_EQ(count, 12);
  // One enciphered block and four plain bytes.
  EXPECT_EQ(ReadFileText(path), Enciphered(context, "0123456789ab"));
  EXPECT_EQ(ReadFileText(path).substr(8), "89ab");
  count = 4;
  ASSERT_TRUE(Write_IOBytes(file, count, "cdef"));
  EXPECT_EQ(ReadFileText(path), Enciphered(context, "0123456789abcdef"));  // two blocks
  int32_t at = 0;
  EXPECT_TRUE(GetPosition_IOBytes(file, at));
  EXPECT_EQ(at, 16);
  Close_IOBytes(file);
}

// Writes, reads and length changes of every size at every offset, checked against
// a plain copy and against the layout on disk after each change.
TEST(IOBlowFish, RandomAccessMatchesAPlainFile)
{
  IOTestFolder tmp;
  const std::vector<uint32_t> context = RandomContext(2);
  const std::string path = tmp / "f";
  std::mt19937 random(7);
  std::string model;
  ByteFile file{-1, nullptr, 0, false};
  ASSERT_TRUE(Open_IOBytes(Ref(path), context.data(), ModeWrite_IOBase | ModeCreate_IOBase, file));
  for (int step = 0; step < 400; ++step) {
    const int32_t at = model.empty() ? 0 : int32_t(random() % (model.size() + 1));
    // Mostly small, sometimes across the 20464-byte chunks of the work area.
    const int32_t size = random() % 8 == 0 ? int32_t(random() % 50000) : int32_t(random() % 40);
    ASSERT_TRUE(SetPosition_IOBytes(file, 0, at));
    const uint32_t kind = random() % 10;
    if (kind == 0) {
      // Cut or grow the file; growth reads back as zeros.
      const int32_t length = int32_t(random() % (model.size() + 100));
      ASSERT_TRUE(SetLength_IOBytes(file, length)) << step;
      model.resize(size_t(length));
      ASSERT_EQ(ReadFileText(path), Enciphered(context, model)) << "step " << step;
      int32_t position = 0;
      ASSERT_TRUE(GetPosition_IOBytes(file, position));
      EXPECT_EQ(position, std::min(at, length)) << step;
      continue;
    }
    if (kind % 2 == 0) {
      const std::string bytes = RandomBytes(random, size_t(size));
      int32_t count = size;
      ASSERT_TRUE(Write_IOBytes(file, count, bytes.data())) << step;
      EXPECT_EQ(count, size);
      if (size_t(at + size) > model.size())
        model.resize(size_t(at + size));
      model.replace(size_t(at), size_t(size), bytes);
      ASSERT_EQ(ReadFileText(path), Enciphered(context, model)) << "step " << step;
    } else {
      std::string bytes(size_t(size), '\0');
      int32_t count = size;
      const bool ok = Read_IOBytes(file, count, bytes.data());
      const int32_t expected = std::min<int32_t>(size, int32_t(model.size()) - at);
      EXPECT_EQ(count, expected) << step;
      EXPECT_EQ(ok, expected == size && size > 0) << step;
      if (!ok) {
        EXPECT_EQ(Result_IOBase, -39) << step;
      }
      ASSERT_EQ(bytes.substr(0, size_t(count)), model.substr(size_t(at), size_t(count))) << step;
    }
    int32_t position = 0;
    ASSERT_TRUE(GetPosition_IOBytes(file, position));
    EXPECT_EQ(position, std::min<int32_t>(at + size, int32_t(model.size()))) << step;
  }
  Close_IOBytes(file);
}

TEST(IOBlowFish, RefusesADescriptorWithoutContext)
{
  IOTestFolder tmp;
  WriteFileText(tmp / "f", "plain text");
  ByteFile file{-1, nullptr, 0, false};
  ASSERT_TRUE(Open_IOBytes(Ref(tmp / "f"), nullptr, ModeRead_IOBase | ModeWrite_IOBase, file));
  char buffer[8];
  int32_t count = 4;
  EXPECT_EQ(Read_IOBlowFish(file, count, buffer), -1);
  EXPECT_EQ(count, 0);
  count = 4;
  EXPECT_EQ(Write_IOBlowFish(file, count, "abcd"), -1);
  EXPECT_EQ(count, 0);
  Close_IOBytes(file);
  EXPECT_EQ(ReadFileText(tmp / "f"), "plain text");
}
