/*
 * Tests the single-block file layer: the header writer, the header check and the scratch-buffer
 * lender. Every image comes from MakeImage, which packs a sample record behind the header and then
 * writes the header over the front. OtherByteOrder turns that image into the opposite byte order,
 * and SetChecksum restores a valid checksum after a test edits header bytes. Check gathers every
 * output of the header check into one Checked value. Some tests change the GLP flags or move the
 * virtual wall clock, so each reads only the state it sets itself.
 */
#include "storage/SingleBlockFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "GLPClock.h"
#include "platform/sys/SysClock.h"
#include "runtime/Bytes.h"
#include "runtime/RealTime.h"
#include "storage/GLP.h"

namespace {

// Larger than the bytes ConvertRecord packs, so the record's tail keeps the 0xAA filler.
constexpr int32_t RecordSize = 40;
constexpr int32_t ImageLength = HeaderSize_SingleBlockFile + RecordSize;

// The sample record behind the header: a count, a scale and a name.
struct Record {
  int32_t count;
  double scale;
  char name[8];
};

// Packs or unpacks the record at fixed offsets, whichever InitProcs_Bytes last chose. Mode 2
// packs, and the test at 154 unpacks with mode 0 or 1. Bytes 4..7 are a gap.
void ConvertRecord(Record& r) {
  ProcessInt32_Bytes(0, r.count);
  ProcessLReal_Bytes(8, r.scale);
  ProcessPoly8_Bytes(16, r.name, 8);
}

// Decode little-endian regardless of the host, so the offset test below names exact bytes.
uint16_t Le16(const std::vector<uint8_t>& b, int at) { return uint16_t(b[at] | b[at + 1] << 8); }
uint32_t Le32(const std::vector<uint8_t>& b, int at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
         uint32_t(b[at + 3]) << 24;
}

class SingleBlockFile : public GLPClock {
 protected:
  // A file image as a calibration writer makes it: the record packed at 282,
  // then the header.
  static std::vector<uint8_t> MakeImage(const char* id = "Kova5-Scale", uint16_t version = 0) {
    // The 0xAA filler shows which bytes the header writer touches.
    std::vector<uint8_t> image(ImageLength, 0xAA);
    Record r{-123456, 2.5e-3, "probe"};
    // The record is packed before the header is made because the checksum covers the record bytes
    // as well.
    InitProcs_Bytes(image.data() + HeaderSize_SingleBlockFile, 2);
    ConvertRecord(r);
    EXPECT_TRUE(MakeHeader_SingleBlockFile(ConstStringRef(id, int32_t(std::strlen(id))),
                                           image.data(), RecordSize, ImageLength, version));
    return image;
  }

  // The same image as a machine of the other byte order writes it: every
  // number read byte-swapped and packed again; the byte sum is unchanged.
  static std::vector<uint8_t> OtherByteOrder(std::vector<uint8_t> image) {
    // The same header fields in the same order as the second pass; a field left out of either pass
    // would keep its original order.
    uint16_t hv, rv;
    int32_t hs, rs;
    uint32_t sum;
    InitProcs_Bytes(image.data(), 1);
    ProcessCard16_Bytes(18, hv);
    ProcessCard16_Bytes(20, rv);
    ProcessInt32_Bytes(22, hs);
    ProcessInt32_Bytes(26, rs);
    // The checksum is swapped too. Swapping only reorders bytes, so its value stays right for the
    // new image.
    ProcessCard32_Bytes(276, sum);
    InitProcs_Bytes(image.data(), 2);
    ProcessCard16_Bytes(18, hv);
    ProcessCard16_Bytes(20, rv);
    ProcessInt32_Bytes(22, hs);
    ProcessInt32_Bytes(26, rs);
    ProcessCard32_Bytes(276, sum);
    Record r{};
    // Mode 1 reads the record's fields byte-swapped into r, and mode 2 packs them back. This turns
    // the record's numbers over but leaves its name bytes as they were.
    InitProcs_Bytes(image.data() + HeaderSize_SingleBlockFile, 1);
    ConvertRecord(r);
    InitProcs_Bytes(image.data() + HeaderSize_SingleBlockFile, 2);
    ConvertRecord(r);
    return image;
  }

  // Zeroing the field first keeps it out of the sum, as the test at 124 expects. The sum is stored
  // in host order, which suits native images only. It lets a test change header bytes and still
  // get past the checksum test.
  static void SetChecksum(std::vector<uint8_t>& image) {
    std::memset(image.data() + 276, 0, 4);
    uint32_t sum = 0;
    for (uint8_t b : image) sum += b;
    std::memcpy(image.data() + 276, &sum, 4);
  }

  struct Checked {
    int32_t result;
    std::string date;
    int32_t headerSize, recordSize;
    uint16_t version;
    bool swapped;
  };
  static Checked Check(const std::vector<uint8_t>& image, const char* id = "Kova5-Scale",
                       int32_t length = -1) {
    Checked c{};
    // Prefilled so a test can see that the check overwrites the date, even with an empty one
    // (243).
    char date[16] = "junk";
    // A length below zero means the whole image.
    c.result = CheckHeader_SingleBlockFile(image.data(), length < 0 ? int32_t(image.size()) : length,
                                           ConstStringRef(id, int32_t(std::strlen(id))), date,
                                           c.headerSize, c.recordSize, c.version, c.swapped);
    c.date = date;
    return c;
  }
};

}  // namespace

TEST_F(SingleBlockFile, TheHeaderIsWrittenAtItsOffsets) {
  const std::vector<uint8_t> image = MakeImage("Kova5-CFast", 7);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data())), "Kova5-CFast");
  // The identifier is zero-padded to byte 18, where the header format word begins.
  for (int i = 11; i < 18; ++i) EXPECT_EQ(image[i], 0) << i;
  EXPECT_EQ(image[18], 0xCB);  // 203, written on a little-endian machine
  EXPECT_EQ(image[19], 0x00);
  EXPECT_EQ(Le16(image, 20), 7);
  EXPECT_EQ(Le32(image, 22), 282u);
  EXPECT_EQ(Le32(image, 26), uint32_t(RecordSize));
  // The date field starts at 30 and is terminated at 41. It holds the clock's date when the header
  // was made, as the expiry test shows by moving the clock.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data() + 30)), "01-Mar-2016");
  EXPECT_EQ(image[41], 0);
  for (int i = 42; i < 276; ++i) EXPECT_EQ(image[i], 0) << i;
  EXPECT_EQ(image[280], 0);
  EXPECT_EQ(image[281], 0);
  uint32_t sum = 0;
  for (int i = 0; i < ImageLength; ++i)
    if (i < 276 || i > 279) sum += image[i];
  // The checksum is the byte sum of the whole image outside its own four bytes, record included.
  EXPECT_EQ(Le32(image, 276), sum);
  // The record behind the header is left as it was.
  EXPECT_EQ(int32_t(Le32(image, 282)), -123456);
}

TEST_F(SingleBlockFile, AnImageTooShortForTheHeaderIsLeftAlone) {
  std::vector<uint8_t> image(100, 0xAA);
  // 100 bytes is less than the header, so the writer fails and touches nothing.
  EXPECT_FALSE(MakeHeader_SingleBlockFile("Kova5-Scale", image.data(), 0, 100, 0));
  EXPECT_EQ(image, std::vector<uint8_t>(100, 0xAA));
}

TEST_F(SingleBlockFile, HeadersOfBothByteOrdersAreRead) {
  const std::vector<uint8_t> native = MakeImage("Kova5-Scale", 3);
  const std::vector<uint8_t> other = OtherByteOrder(native);
  EXPECT_EQ(other[18], 0x00);
  EXPECT_EQ(other[19], 0xCB);  // read natively: 51968, above 511
  // The check must find the byte order itself, so both images go through the same check unchanged.
  for (const auto* image : {&native, &other}) {
    const bool swapped = image == &other;
    const std::vector<uint8_t> before = *image;
    const Checked c = Check(*image);
    EXPECT_EQ(c.result, Valid_SingleBlockFile);
    EXPECT_EQ(c.swapped, swapped);
    EXPECT_EQ(c.headerSize, 282);
    EXPECT_EQ(c.recordSize, RecordSize);
    EXPECT_EQ(c.version, 3);
    EXPECT_EQ(c.date, "01-Mar-2016");
    EXPECT_EQ(*image, before);  // the check changes nothing
    // The caller reads the record in the mode the check gave.
    Record r{};
    // Mode 1 unpacks the swapped image, which gives back the native values.
    InitProcs_Bytes(const_cast<uint8_t*>(image->data()) + c.headerSize, c.swapped ? 1 : 0);
    ConvertRecord(r);
    EXPECT_EQ(r.count, -123456);
    EXPECT_EQ(r.scale, 2.5e-3);
    EXPECT_STREQ(r.name, "probe");
  }
}

TEST_F(SingleBlockFile, TheChecksumIsAlwaysVerified) {
  // With and without the validity policy, a changed byte is reported; callers
  // decide what to make of it.
  for (bool check : {false, true}) {
    Check_GLP = check;
    for (bool swapped : {false, true}) {
      std::vector<uint8_t> image = MakeImage();
      if (swapped) image = OtherByteOrder(image);
      // Byte 17 is inside the record's name, so only the checksum can catch this change.
      image[HeaderSize_SingleBlockFile + 17] ^= 0x01;
      EXPECT_EQ(Check(image).result, BadChecksum_SingleBlockFile) << check << swapped;
    }
  }
  // Headers before version 203 carry no checksum.
  std::vector<uint8_t> old = MakeImage();
  // 202 is a format word below 203. The record byte changed next would fail the checksum under 203
  // but passes here.
  old[18] = 202;
  old[300] ^= 0xFF;
  Check_GLP = true;
  EXPECT_EQ(Check(old).result, Valid_SingleBlockFile);
}

TEST_F(SingleBlockFile, InconsistentSizesAndOtherIdentifiersAreRefused) {
  struct Case {
    const char* what;
    int32_t headerSize;
    int32_t recordSize;
    int32_t length;  // of the image given to the check; -1: all of it
    const char* id;
    int32_t result;
  };
  // Each case writes its sizes in host order and recomputes the checksum, so only the field under
  // test can fail. 0x7FFFFFF0 plus 0x7FFFFFF0 overflows int32, so the check must refuse the sizes
  // rather than let the sum wrap. In the short-image case the image itself is whole, but only 200
  // bytes are declared to the check.
  const Case cases[] = {
      {"valid", 282, RecordSize, -1, "Kova5-Scale", Valid_SingleBlockFile},
      {"header too small", 281, RecordSize, -1, "Kova5-Scale", BadSizes_SingleBlockFile},
      {"record beyond the image", 282, RecordSize + 1, -1, "Kova5-Scale", BadSizes_SingleBlockFile},
      {"negative record", 282, -1, -1, "Kova5-Scale", BadSizes_SingleBlockFile},
      {"huge sizes", 0x7FFFFFF0, 0x7FFFFFF0, -1, "Kova5-Scale", BadSizes_SingleBlockFile},
      {"image shorter than a header", 282, 0, 200, "Kova5-Scale", BadSizes_SingleBlockFile},
      {"other identifier", 282, RecordSize, -1, "Kova5-CFast", WrongIdentifier_SingleBlockFile},
      {"case matters", 282, RecordSize, -1, "kova5-scale", WrongIdentifier_SingleBlockFile},
      {"longer image", 282, RecordSize, -1, "Kova5-Scale", Valid_SingleBlockFile},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> image = MakeImage();
    // The 64 added zero bytes leave the byte sum unchanged. The check accepts an image longer than
    // header plus record.
    if (std::string(c.what) == "longer image") image.resize(image.size() + 64, 0);
    std::memcpy(image.data() + 22, &c.headerSize, 4);
    std::memcpy(image.data() + 26, &c.recordSize, 4);
    SetChecksum(image);
    EXPECT_EQ(Check(image, c.id, c.length).result, c.result) << c.what;
  }
}

TEST_F(SingleBlockFile, ALongIdentifierIsKeptAsItsFirst18Characters) {
  const char* id = "Kova5-ScaleRecord20";  // 19 characters
  const std::vector<uint8_t> image = MakeImage(id);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data()), 18), "Kova5-ScaleRecord2");
  // The identifier field is 18 bytes, so a 19-character id fills it and leaves no terminator.
  EXPECT_EQ(image[18], 0xCB);  // no terminator: the version follows at once
  EXPECT_EQ(Check(image, id).result, Valid_SingleBlockFile);
  // Only the first 18 characters of the expected id are compared, so the full id and its
  // 18-character prefix both match, but a 17-character prefix does not.
  EXPECT_EQ(Check(image, "Kova5-ScaleRecord2").result, Valid_SingleBlockFile);
  EXPECT_EQ(Check(image, "Kova5-ScaleRecord").result, WrongIdentifier_SingleBlockFile);
}

TEST_F(SingleBlockFile, EnforcedValidityRefusesAnExpiredCalibration) {
  std::vector<uint8_t> image = MakeImage();
  EXPECT_EQ(Check(image).result, Valid_SingleBlockFile);
  // Written 400 days ago.
  SetVirtualWall_SysClock(double(DaysFromCivil_SysClock(2015, 1, 26) * 86400));
  InitModule_RealTime();
  image = MakeImage();
  SetVirtualWall_SysClock(double(DaysFromCivil_SysClock(2016, 3, 1) * 86400));
  InitModule_RealTime();
  EXPECT_EQ(Check(image).date, "26-Jan-2015");
  EXPECT_EQ(Check(image).result, Valid_SingleBlockFile);
  Check_GLP = true;
  // Check_GLP alone does not refuse an old calibration; Enforce_GLP is also needed.
  EXPECT_EQ(Check(image).result, Valid_SingleBlockFile);
  Enforce_GLP = true;
  EXPECT_EQ(Check(image).result, Expired_SingleBlockFile);
  // A limit of zero turns the expiry test off.
  CalibExpiry_GLP = 0.0;
  EXPECT_EQ(Check(image).result, Valid_SingleBlockFile);
  // A header without a readable date counts as expired.
  CalibExpiry_GLP = 366.0;
  // A '/' inside the date field makes the date unreadable, and the checksum is recomputed so that
  // only the date can fail.
  image[32] = '/';
  SetChecksum(image);
  EXPECT_EQ(Check(image).date, "");
  EXPECT_EQ(Check(image).result, Expired_SingleBlockFile);
}

TEST_F(SingleBlockFile, TheScratchAreaIsLentInStepsOf64Bytes) {
  struct Case {
    int32_t size;
    int32_t rounded;  // -1: refused
  };
  // Sizes are rounded up to a multiple of 64 and capped at 51200; for example, 282 becomes 5 × 64
  // = 320. Negative sizes, and sizes above the cap, are refused.
  const Case cases[] = {{0, 0}, {1, 64}, {282, 320}, {51137, 51200}, {51200, 51200},
                        {51201, -1}, {-1, -1}, {INT32_MAX, -1}};
  for (const Case& c : cases) {
    char message[64] = "";
    // Preset to 99 so the test can see that a refusal writes 0.
    int32_t rounded = 99;
    uint8_t* part = TempBufferPart_SingleBlockFile(c.size, rounded, message);
    if (c.rounded < 0) {
      EXPECT_EQ(part, nullptr) << c.size;
      EXPECT_STREQ(message, "Temp. Buffer too small.");
      EXPECT_EQ(rounded, 0);
    } else {
      // Each size it accepts lends the start of the same shared buffer.
      EXPECT_EQ(part, TempBuffer_SingleBlockFile) << c.size;
      EXPECT_EQ(rounded, c.rounded);
      EXPECT_STREQ(message, "");
    }
  }
}
