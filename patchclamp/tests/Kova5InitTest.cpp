#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "patchclamp/Kova5Init.h"
#include "patchclamp/tests/K5Fixture.h"

namespace {

using Kova5InitTest = K5Fixture;

TEST_F(Kova5InitTest, FilesUpToTheBufferAreReadLongerOnesRefused)
{
  struct Case {
    int32_t size;
    int32_t result;
  };
  const Case cases[] = {{10240, 0}, {10241, 16}, {282, 0}};
  for (const Case& c : cases) {
    const std::string path = base_ + "/SCALE-123456.KOV";
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    for (int32_t i = 0; i < c.size; ++i) std::fputc(i & 255, file);
    std::fclose(file);
    char name[256] = {};
    Assign_Strings(name, ConstStringRef(path.c_str(), 255));
    uint8_t* address = nullptr;
    int32_t length = -1;
    EXPECT_EQ(LoadFile_Kova5Init(name, address, length), c.result) << c.size;
    if (c.result == 0) {
      EXPECT_EQ(length, c.size);
      ASSERT_NE(address, nullptr);
      EXPECT_EQ(address[c.size - 1], (c.size - 1) & 255);
    }
  }
  char missing[256] = {};
  Assign_Strings(missing, ConstStringRef((base_ + "/none.KOV").c_str(), 255));
  uint8_t* address = nullptr;
  int32_t length = 0;
  EXPECT_NE(LoadFile_Kova5Init(missing, address, length), 0);
  EXPECT_EQ(address, nullptr);
}

}  // namespace
