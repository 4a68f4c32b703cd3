/*
 * Checks the built-in firmware image. Its byte sum must equal the reported checksum, its length
 * must stay within the maximum, and from byte 8 it must be a chain of records, each with a 4-byte
 * header and data, closed by an end record that takes the last bytes.
 */
#include "Common/Tavi44/Driver/Tavi44Firmware.h"

#include <gtest/gtest.h>

namespace {

TEST(Tavi44Firmware, ByteSumMatchesTheReportedChecksum) {
  const uint8_t* image = nullptr;
  int32_t length = 0;
  uint32_t checksum = 0;
  int32_t version = 0;
  Get_Tavi44Firmware(image, length, checksum, version);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image, InitModule_Tavi44Firmware());
  uint32_t sum = 0;
  // The sum is taken byte by byte in a 32-bit value, the same type as the reported checksum.
  for (int32_t i = 0; i < length; ++i) sum += image[i];
  EXPECT_EQ(sum, checksum);
  EXPECT_GE(version, 1);
  EXPECT_LE(length, Tavi44Firmware_MAXIMUM_IMAGE);
}

TEST(Tavi44Firmware, RecordsRunFromByte8ToTheEndRecord) {
  const uint8_t* image = nullptr;
  int32_t length = 0;
  uint32_t checksum = 0;
  int32_t version = 0;
  Get_Tavi44Firmware(image, length, checksum, version);
  EXPECT_EQ(image[0], 0xC2);
  EXPECT_EQ(image[1] | image[2] << 8, 0x0547);
  EXPECT_EQ(image[3] | image[4] << 8, 0x2131);
  EXPECT_EQ(image[7], 0x41);
  int32_t position = 8;
  int32_t records = 0;
  bool ended = false;
  while (position + 4 <= length && !ended) {
    // Record length and address are read high byte first, unlike the driver's little-endian
    // helpers.
    int32_t record_length = image[position] << 8 | image[position + 1];
    int32_t address = image[position + 2] << 8 | image[position + 3];
    // A set top bit marks the end record. It carries one data byte, so it spans 5 bytes.
    if (record_length & 0x8000) {
      EXPECT_EQ(record_length, 0x8001);
      EXPECT_EQ(address, 0xE600);
      EXPECT_EQ(image[position + 4], 0);
      position += 5;
      ended = true;
    } else {
      EXPECT_LE(record_length, 1023);
      EXPECT_LE(address + record_length, 0x10000);
      // A data record spans its 4 header bytes plus its length. A length of 16 therefore advances
      // the position by 20.
      position += 4 + record_length;
      ++records;
    }
  }
  EXPECT_TRUE(ended);
  EXPECT_EQ(position, length);  // the end record takes the last bytes
  EXPECT_GE(records, 2);
}

}  // namespace
