/*
 * Tests the Zento 50 family's EEPROM scale image and its two-record state block. The scale checks
 * cover the round trip, the checksum, the empty flag and the calibration-expiry policy. The state
 * checks cover reading back a block written in the other byte order and the offset that locates
 * the second record. Foreign-order images are built by reversing each multi-byte field of an image
 * written on this host.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/sys/SysServices.h"
#include "potentiostat/Z5EEPROM.h"
#include "potentiostat/Z5Panel.h"
#include "potentiostat/Z5Scale.h"
#include "runtime/Bytes.h"
#include "storage/GLP.h"

namespace {

// Defaults with distinct values in fields spread across the image, so a round trip shows each of
// them survives. Both string copies include the terminating zero.
Z5ScaleRecord Calibrated() {
  Z5ScaleRecord r{};
  Defaults_Z5Scale(r);
  std::memcpy(r.SerialNumber, "523817", 7);
  r.VersionLetter = 'B';
  std::memcpy(r.CalibrationDate, "01-Jan-1904", 12);
  r.MuxGain = 1.0123;
  r.CurrentOutFactor[11] = 0.987;
  r.CurrentOffsetDac[11] = 2101;
  r.SubtrDacFactor[1][2] = 499000.0;
  r.OCPOffsetDac = 131;
  return r;
}

TEST(Z5EEPROM, ScaleImageRoundTripAndItsChecks) {
  InitModule_GLP();
  Z5ScaleRecord r = Calibrated();
  std::vector<uint8_t> image(ScaleImageSize_Z5EEPROM);
  ScaleToImage_Z5EEPROM(r, image.data());
  // The flag byte records the writer's byte order: 1 on a little-endian host, 0 on a big-endian
  // one.
  EXPECT_EQ(image[FlagAt_Z5EEPROM], IsLittleEndian() ? 1 : 0);
  // The checksum is the sum of every byte except its own four bytes, 32 to 35. It is stored at
  // byte 32 in host order and also written into the record's Checksum field.
  uint32_t sum = 0;
  for (int i = 0; i < ScaleImageSize_Z5EEPROM; ++i)
    if (i < 32 || i > 35) sum += image[size_t(i)];
  uint32_t stored = 0;
  std::memcpy(&stored, image.data() + 32, 4);
  EXPECT_EQ(stored, sum);
  EXPECT_EQ(r.Checksum, sum);

  std::vector<uint8_t> copy = image;
  Z5ScaleRecord back{};
  char message[256] = {};
  ASSERT_TRUE(ImageToScale_Z5EEPROM(copy.data(), back, message)) << message;
  // The reader leaves Version at the zero of the fresh record.
  EXPECT_EQ(back.Version, 0) << "the version is not part of the image";
  EXPECT_EQ(back.MuxGain, r.MuxGain);
  EXPECT_EQ(back.CurrentOffsetDac[11], 2101);
  EXPECT_EQ(back.SubtrDacFactor[1][2], 499000.0);
  EXPECT_EQ(back.OCPOffsetDac, 131);
  EXPECT_STREQ(back.SerialNumber, "523817");

  // Any byte outside the checksum changed: CRC error, and the record untouched.
  for (size_t at : {size_t(0), size_t(37), size_t(212), size_t(601), size_t(1023)}) {
    copy = image;
    copy[at] ^= 0x10;
    Z5ScaleRecord untouched = back;
    EXPECT_FALSE(ImageToScale_Z5EEPROM(copy.data(), untouched, message)) << at;
    EXPECT_STREQ(message, "Zento51: Reading Scale from EEPROM failed, CRC error") << at;
    EXPECT_EQ(untouched.MuxGain, back.MuxGain);
  }
  // An empty flag in the flag byte gets its own message rather than the checksum error.
  copy = image;
  copy[FlagAt_Z5EEPROM] = EmptyFlag_Z5EEPROM;
  EXPECT_FALSE(ImageToScale_Z5EEPROM(copy.data(), back, message));
  EXPECT_STREQ(message, "Zento51: Reading Scale from EEPROM failed, is empty");

  // An expired date stops the read only under the enforced policy (the
  // calibration is dated at the start of the time base).
  CalibExpiry_GLP = 1e-12;
  copy = image;
  EXPECT_TRUE(ImageToScale_Z5EEPROM(copy.data(), back, message));
  Enforce_GLP = true;
  copy = image;
  EXPECT_FALSE(ImageToScale_Z5EEPROM(copy.data(), back, message));
  EXPECT_STREQ(message, "Zento51: Calibration expired");
  InitModule_GLP();
}

// The image a host of the other byte order writes, made by swapping each
// field of ours.
TEST(Z5EEPROM, ScaleImageOfTheOtherByteOrderReads) {
  Z5ScaleRecord r = Calibrated();
  std::vector<uint8_t> image(ScaleImageSize_Z5EEPROM);
  ScaleToImage_Z5EEPROM(r, image.data());
  // Reverses each of count fields of size bytes, starting at byte at.
  auto swap = [&](size_t at, size_t size, size_t count) {
    for (size_t k = 0; k < count; ++k) std::reverse(image.begin() + long(at + k * size), image.begin() + long(at + (k + 1) * size));
  };
  swap(40, 8, 21);   // 40..207
  swap(208, 8, 32);  // 208..463
  swap(464, 2, 28);  // 464..519
  swap(520, 8, 10);  // 520..599
  swap(600, 2, 1);
  // The flag is set to the other byte order than this host's.
  image[FlagAt_Z5EEPROM] = IsLittleEndian() ? 0 : 1;
  std::memset(image.data() + 32, 0, 4);
  // Summing with the four checksum bytes zeroed equals the sum that leaves them out.
  uint32_t sum = 0;
  for (uint8_t b : image) sum += b;
  std::memcpy(image.data() + 32, &sum, 4);
  // The checksum is reversed as well, because the reader treats it as a field in the writer's byte
  // order.
  std::reverse(image.begin() + 32, image.begin() + 36);
  Z5ScaleRecord back{};
  char message[256] = {};
  ASSERT_TRUE(ImageToScale_Z5EEPROM(image.data(), back, message)) << message;
  EXPECT_EQ(back.MuxGain, 1.0123);
  EXPECT_EQ(back.CurrentOutFactor[11], 0.987);
  EXPECT_EQ(back.OCPOffsetDac, 131);
}

TEST(Z5EEPROM, StateImagesOfBothByteOrders) {
  InitModule_ZentoTypes();
  InitAllModules_Z5Panel();
  ZentoState states[2] = {State_ZentoTypes, State_ZentoTypes};
  states[0].VersionLetter = 'B';
  states[0].AmplKind = 7;
  states[0].Z5.CurrentRange5 = 9;
  states[0].Z5.ClampGain = 1.5;
  states[0].Z5.Kova6Board = true;
  states[0].VoltageBandwidth = 6000.0;
  states[0].OCP = 0.3;
  states[1].AmplIndex = 1;
  states[1].Z5.MuxChannel = 14;
  states[1].VoltageBandwidth = 0.0;
  states[1].Z5.VoltageFilter5 = 1;
  // Two state images of StateImageSize_Z5EEPROM bytes each; the second starts at byte 200, as the
  // turning loop below assumes.
  std::vector<uint8_t> block(2 * StateImageSize_Z5EEPROM);
  StateToFile_Z5EEPROM(states, block.data(), true);
  EXPECT_EQ(block[106], 7);
  // Bytes 160 and 161 hold the second record's offset. One of them is 200 and the other 0, so
  // OR-ing them gives 200 in either byte order.
  EXPECT_EQ(block[160] | block[161], 200);
  ZentoState back[2];
  // The flag after the records is false for a block in this host's order, and true for the turned
  // block below.
  FileToState_Z5EEPROM(block.data(), int32_t(block.size()), back, false, true);
  EXPECT_EQ(back[0].AmplKind, 7);
  EXPECT_EQ(back[0].Z5.CurrentRange5, 9);
  EXPECT_EQ(back[0].Z5.ClampGain, 1.5);
  EXPECT_TRUE(back[0].Z5.Kova6Board);
  EXPECT_EQ(back[0].OCP, 0.0) << "not stored";
  EXPECT_STREQ(back[0].AmplName, "Zento52_USB");
  EXPECT_EQ(back[1].Z5.MuxChannel, 14);
  // The stored bandwidth is 0, below 1 Hz, so it is rebuilt from voltage filter setting 1 as 600
  // Hz.
  EXPECT_EQ(back[1].VoltageBandwidth, 600.0) << "from the filter when the stored one is below 1 Hz";

  // The same block as a host of the other byte order writes it: every
  // multi-byte field turned.
  std::vector<uint8_t> other = block;
  // Both 200-byte records get the same fields turned. The offset at 160 is turned too, so the
  // reader must turn it back before it can find the second record.
  for (size_t base : {size_t(0), size_t(200)}) {
    auto turn = [&](size_t at, size_t size) {
      std::reverse(other.begin() + long(base + at), other.begin() + long(base + at + size));
    };
    turn(8, 4);
    for (size_t at : {12, 20, 28, 36, 44, 52, 120, 128, 136, 144, 168, 176}) turn(at, 8);
    for (size_t at : {100, 152, 154, 156, 158, 160, 166}) turn(at, 2);
    turn(184, 4);
    turn(188, 4);
  }
  ZentoState mirrored[2];
  FileToState_Z5EEPROM(other.data(), int32_t(other.size()), mirrored, true, true);
  EXPECT_EQ(mirrored[0].Z5.ClampGain, 1.5);
  EXPECT_EQ(mirrored[0].StateVersion, 900);
  EXPECT_EQ(mirrored[0].Z5.CurrentRange5, 9);
  EXPECT_EQ(mirrored[0].VoltageBandwidth, 6000.0);
  EXPECT_EQ(mirrored[1].Z5.MuxChannel, 14) << "the second record found through the turned offset";
  // MuxAdc is compared with the host-order read, whatever value that holds.
  EXPECT_EQ(mirrored[0].MuxAdc, back[0].MuxAdc);
  EXPECT_TRUE(IsZento50StateFile_Z5EEPROM(block.data()));
}

// The offset at byte 160 is overwritten in host order. Only 200 together with a block of at least
// 400 bytes yields the second record; 168, 0, 300, -200, and 200 with 399 bytes are refused.
TEST(Z5EEPROM, SecondRecordOnlyAtTwoHundredAndInsideTheBlock) {
  InitModule_ZentoTypes();
  InitAllModules_Z5Panel();
  ZentoState states[2] = {State_ZentoTypes, State_ZentoTypes};
  states[1].Z5.MuxChannel = 12;
  std::vector<uint8_t> block(400);
  StateToFile_Z5EEPROM(states, block.data(), true);
  const struct {
    int16_t offset;
    int32_t size;
    bool second;
  } cases[] = {{200, 400, true}, {168, 400, false}, {200, 399, false}, {-200, 400, false}, {0, 400, false},
               {300, 400, false}};
  for (const auto& c : cases) {
    std::vector<uint8_t> b = block;
    std::memcpy(b.data() + 160, &c.offset, 2);
    ZentoState back[2];
    // Filling with 0x5A shows that a refused second record still reads back with MuxChannel 0, not
    // left untouched.
    std::memset(back, 0x5A, sizeof back);
    FileToState_Z5EEPROM(b.data(), c.size, back, false, true);
    EXPECT_EQ(back[1].Z5.MuxChannel, c.second ? 12 : 0) << c.offset << " " << c.size;
  }
  ZentoState back[2];
  // At 199 bytes the block is shorter than one image.
  FileToState_Z5EEPROM(block.data(), 199, back, false, true);
  EXPECT_EQ(back[0].StateID[0], 0) << "too short for one image: nothing read";
}

}  // namespace
