/*
 * Checks the record converters of runtime/Bytes. InitProcs_Bytes takes an image base and a mode,
 * and each later Process*_Bytes call moves one field between a record in memory and its slot at a
 * byte offset in that image. Mode 1 reads each number with its bytes reversed, mode 2 packs the
 * record into the image, and the tests expect mode 0 and any other value to read as a plain copy.
 * SampleImage builds the expected file bytes by hand, so ReadSample and PackSample, which both run
 * ProcessSample after InitProcs_Bytes, can be checked against it in both byte orders. The
 * remaining tests cover comparing, filling, copying and byte-swapping arrays.
 */
#include "runtime/Bytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// A record that uses every conversion procedure once. Its file layout packs
// the fields without gaps after a 9-byte name, so that nearly every slot sits
// at an odd offset; the memory layout has alignment gaps, doubles where the
// file has singles, and one field with no file slot.
struct Sample {
  int32_t Count;
  char Name[9];
  double Value;        // single in the file
  uint16_t Flags;      // 16-bit set
  int16_t Small;
  uint16_t Card;
  uint16_t Word;
  uint32_t Big;
  float Single;
  double Long;
  int16_t Arr16[3];
  int32_t Arr32[2];
  double Arr64[2];
  double Singles[3];   // singles in the file
  uint8_t Raw[5];
  bool On;
  char Letter;
  uint8_t Kind;
  int32_t NoSlot;      // memory only
};

// The fields run from Count at 0 to Kind, one byte at 90, so they end at 91. The image vectors
// start zero-filled and no call touches offsets 91 to 93.
constexpr uint32_t SampleFileSize = 94;  // 91 bytes of fields, 3 spare bytes that stay 0

// Each offset is the previous offset plus that field's file width. Name takes 9 bytes from 4, so
// Value starts at 13. Value's single takes 4, so Flags starts at 17. Arr16 takes 3*2 from 41,
// giving 47. Arr32 takes 2*4, giving 55. Arr64 takes 2*8, giving 71. Singles takes 3*4, giving 83.
// The same calls read or pack, depending on the last InitProcs_Bytes call. NoSlot gets no call.
void ProcessSample(Sample& r) {
  ProcessInt32_Bytes(0, r.Count);
  // Texts go through the 8-bit array member, whose bytes keep their order in every mode.
  ProcessPoly8_Bytes(4, r.Name, 9);
  // The file slot holds a 4-byte single: reading widens it into the double field, and packing
  // narrows the field.
  ProcessSToLReal_Bytes(13, r.Value);
  ProcessSet16_Bytes(17, r.Flags);
  ProcessInt16_Bytes(19, r.Small);
  ProcessCard16_Bytes(21, r.Card);
  ProcessWord16_Bytes(23, r.Word);
  ProcessCard32_Bytes(25, r.Big);
  ProcessSReal_Bytes(29, r.Single);
  ProcessLReal_Bytes(33, r.Long);
  ProcessPoly16_Bytes(41, r.Arr16, 3);
  ProcessPoly32_Bytes(47, r.Arr32, 2);
  ProcessPoly64_Bytes(55, r.Arr64, 2);
  ProcessSToLReals_Bytes(71, r.Singles, 3);
  ProcessPoly8_Bytes(83, r.Raw, 5);
  ProcessBool_Bytes(88, r.On);
  ProcessChar_Bytes(89, r.Letter);
  ProcessByte_Bytes(90, r.Kind);
}

// Every multi-byte value has distinct bytes, so a missing or wrong reversal changes it. The record
// starts zeroed, so NoSlot and Name's last byte stay 0.
Sample Expected() {
  Sample r{};
  r.Count = 0x01020304;
  // "Abc def" is 7 characters plus its NUL, so 8 of the 9 bytes are set.
  std::memcpy(r.Name, "Abc def", 8);
  // 1.5 is exact as a single, so reading its 4-byte slot gives back exactly 1.5.
  r.Value = 1.5;
  r.Flags = 0x8009;  // {0, 3, 15}
  r.Small = -32767;
  r.Card = 0xA1B2;
  r.Word = 0x1234;
  r.Big = 0xDEADBEEF;
  r.Single = -1.5e-3f;
  r.Long = 3.141592653589793;
  r.Arr16[0] = 1; r.Arr16[1] = -2; r.Arr16[2] = 0x0102;
  r.Arr32[0] = 0x0A0B0C0D; r.Arr32[1] = -5;
  r.Arr64[0] = 2.5; r.Arr64[1] = -1e300;
  // The third value is stored as a single already holds it, so a trip through its 4-byte slot
  // returns it unchanged; 0.25 and -8.0 are exact singles.
  r.Singles[0] = 0.25; r.Singles[1] = -8.0; r.Singles[2] = double(1e-3f);
  const uint8_t raw[5] = {1, 2, 3, 4, 5};
  std::memcpy(r.Raw, raw, 5);
  r.On = true;
  r.Letter = 'Q';
  r.Kind = 200;
  return r;
}

// Writes the file image of Expected() by hand, value by value, either in host
// order or in the other byte order, independent of the converters under test.
struct ImageWriter {
  // Zero-filled to the full file size, matching the image PackSample starts from, so the spare
  // bytes compare equal.
  std::vector<uint8_t> Bytes = std::vector<uint8_t>(SampleFileSize, 0);
  // When true, each value's bytes land last byte first. For width 4, v[3] goes to the offset and
  // v[0] to offset+3.
  bool Reversed;

  void Put(uint32_t offset, const void* value, std::size_t width) {
    const auto* v = static_cast<const uint8_t*>(value);
    for (std::size_t k = 0; k < width; ++k)
      Bytes[offset + k] = Reversed ? v[width - 1 - k] : v[k];
  }
  template <class T>
  void Value(uint32_t offset, T v) { Put(offset, &v, sizeof v); }
  // Texts and byte arrays are copied as they are, whatever Reversed says, because single bytes
  // have no order.
  void Text(uint32_t offset, const void* src, std::size_t n) {
    std::memcpy(Bytes.data() + offset, src, n);
  }
};

std::vector<uint8_t> SampleImage(bool reversed) {
  const Sample e = Expected();
  ImageWriter w{.Reversed = reversed};
  w.Value(0, e.Count);
  w.Text(4, e.Name, 9);
  // The file slot is a single, so the float 1.5f is written, not the double e.Value.
  w.Value(13, 1.5f);
  w.Value(17, e.Flags);
  w.Value(19, e.Small);
  w.Value(21, e.Card);
  w.Value(23, e.Word);
  w.Value(25, e.Big);
  w.Value(29, e.Single);
  w.Value(33, e.Long);
  for (int i = 0; i < 3; ++i) w.Value(41 + 2 * i, e.Arr16[i]);
  for (int i = 0; i < 2; ++i) w.Value(47 + 4 * i, e.Arr32[i]);
  for (int i = 0; i < 2; ++i) w.Value(55 + 8 * i, e.Arr64[i]);
  // Each double is narrowed to the single its 4-byte slot holds.
  for (int i = 0; i < 3; ++i) w.Value(71 + 4 * i, float(e.Singles[i]));
  w.Text(83, e.Raw, 5);
  // Booleans and one-byte fields go in directly; true is written as 1.
  w.Bytes[88] = 1;
  w.Bytes[89] = 'Q';
  w.Bytes[90] = 200;
  return w.Bytes;
}

// Compares fields one by one, leaving out the alignment gaps. Reals must match exactly, and NoSlot
// is included so a stray write to it shows.
void ExpectSameSample(const Sample& a, const Sample& b) {
  EXPECT_EQ(a.Count, b.Count);
  EXPECT_EQ(0, std::memcmp(a.Name, b.Name, 9));
  EXPECT_EQ(a.Value, b.Value);
  EXPECT_EQ(a.Flags, b.Flags);
  EXPECT_EQ(a.Small, b.Small);
  EXPECT_EQ(a.Card, b.Card);
  EXPECT_EQ(a.Word, b.Word);
  EXPECT_EQ(a.Big, b.Big);
  EXPECT_EQ(a.Single, b.Single);
  EXPECT_EQ(a.Long, b.Long);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(a.Arr16[i], b.Arr16[i]) << i;
  for (int i = 0; i < 2; ++i) EXPECT_EQ(a.Arr32[i], b.Arr32[i]) << i;
  for (int i = 0; i < 2; ++i) EXPECT_EQ(a.Arr64[i], b.Arr64[i]) << i;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(a.Singles[i], b.Singles[i]) << i;
  EXPECT_EQ(0, std::memcmp(a.Raw, b.Raw, 5));
  EXPECT_EQ(a.On, b.On);
  EXPECT_EQ(a.Letter, b.Letter);
  EXPECT_EQ(a.Kind, b.Kind);
  EXPECT_EQ(a.NoSlot, b.NoSlot);
}

// Reads image into a cleared record as a reader does.
Sample ReadSample(std::vector<uint8_t> image, RecordConversionMode mode) {
  // A cleared record makes any field the converters skip read as 0 against Expected.
  Sample r{};
  // Must come before ProcessSample: it sets the base and the procedures that every later Process
  // call uses.
  InitProcs_Bytes(image.data(), mode);
  ProcessSample(r);
  return r;
}

// The record is taken by value because ProcessSample needs a non-const record even when packing;
// the caller's copy stays as it was.
std::vector<uint8_t> PackSample(Sample r) {
  std::vector<uint8_t> image(SampleFileSize, 0);
  InitProcs_Bytes(image.data(), 2);
  ProcessSample(r);
  return image;
}

// A host-order image read in copy mode and a reversed image read in mode 1 must both give
// Expected.
TEST(Bytes, ReadsNativeAndSwappedImagesToTheSameRecord) {
  struct Case { RecordConversionMode mode; bool reversedImage; };
  // Any mode other than 1 and 2 reads as copy.
  const Case cases[] = {{0, false}, {1, true}, {7, false}, {255, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode));
    ExpectSameSample(ReadSample(SampleImage(c.reversedImage), c.mode), Expected());
  }
}

TEST(Bytes, PackWritesTheHostOrderImageByteForByte) {
  // Packing in mode 2 must rebuild, byte for byte, the image made independently by ImageWriter.
  EXPECT_EQ(PackSample(Expected()), SampleImage(false));
  // A record read from the other byte order is written back in host order.
  EXPECT_EQ(PackSample(ReadSample(SampleImage(true), 1)), SampleImage(false));
}

TEST(Bytes, SwapReadingAPackedImageAndPackingGivesTheSwappedImage) {
  // The way a record's own test makes its byte-swapped image from its packed one.
  const Sample swapped = ReadSample(PackSample(Expected()), 1);
  // Reading in mode 1 leaves every number byte-reversed in memory. Packing that record in host
  // order therefore writes the reversed image, and texts stay the same throughout.
  EXPECT_EQ(PackSample(swapped), SampleImage(true));
}

// 0.1 and 1e-3 are not exact singles, so they come back as the nearest single. NoSlot is never
// packed, so it reads back as the cleared 0.
TEST(Bytes, PackThenReadKeepsTheRecordExceptNarrowedRealsAndUnslottedFields) {
  Sample r = Expected();
  r.Value = 0.1;
  r.Singles[2] = 1e-3;
  r.NoSlot = 77;
  const Sample back = ReadSample(PackSample(r), 0);
  Sample want = r;
  want.Value = double(0.1f);
  want.Singles[2] = double(1e-3f);
  want.NoSlot = 0;
  ExpectSameSample(back, want);
}

// Mode 1 reverses the 4-byte number but copies the 3 text bytes in order.
TEST(Bytes, SwapModeReversesNumbersButNotTexts) {
  uint8_t image[] = {0x01, 0x02, 0x03, 0x04, 'a', 'b', 'c'};
  uint32_t value = 0;
  char text[3] = {};
  InitProcs_Bytes(image, 1);
  ProcessCard32_Bytes(0, value);
  ProcessPoly8_Bytes(4, text, 3);
  const uint8_t want[] = {0x04, 0x03, 0x02, 0x01};
  // Compared through memcmp, so the check holds on a host of either byte order.
  EXPECT_EQ(0, std::memcmp(&value, want, 4));
  EXPECT_EQ(0, std::memcmp(text, "abc", 3));
  // InitProcs_Bytes keeps the image pointer it was given as BasePtr_Bytes.
  EXPECT_EQ(BasePtr_Bytes, image);
}

TEST(Bytes, SingleToDoubleWidensAndNarrowsToTheNearestSingle) {
  // Reading the single 1.5 gives the double 1.5, in either byte order.
  const float onePointFive = 1.5f;
  uint8_t image[4];
  std::memcpy(image, &onePointFive, 4);
  double x = 0.0;
  InitProcs_Bytes(image, 0);
  ProcessSToLReal_Bytes(0, x);
  EXPECT_EQ(x, 1.5);
  // Reversing the four bytes gives the other byte order, which mode 1 turns back into 1.5.
  std::swap(image[0], image[3]);
  std::swap(image[1], image[2]);
  x = 0.0;
  InitProcs_Bytes(image, 1);
  ProcessSToLReal_Bytes(0, x);
  EXPECT_EQ(x, 1.5);

  struct Case { double in; uint32_t bits; };
  const Case cases[] = {
      {0.1, 0x3DCCCCCDu},        // the single nearest to 0.1
      {-2.0, 0xC0000000u},
      {1e300, 0x7F800000u},      // beyond the single range: infinity
      {-1e300, 0xFF800000u},
      {1e-50, 0x00000000u},      // below the smallest single: zero
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    // 0xEE filler shows any byte the packer leaves unwritten.
    uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    double field = c.in;
    InitProcs_Bytes(out, 2);
    ProcessSToLReal_Bytes(0, field);
    uint32_t bits;
    std::memcpy(&bits, out, 4);
    EXPECT_EQ(bits, c.bits);
    EXPECT_EQ(field, c.in);  // packing leaves the field alone
  }

  // Only NaN-ness is checked, not the exact bits.
  double nan = std::numeric_limits<double>::quiet_NaN();
  uint8_t out[4] = {};
  InitProcs_Bytes(out, 2);
  ProcessSToLReal_Bytes(0, nan);
  float back;
  std::memcpy(&back, out, 4);
  EXPECT_TRUE(std::isnan(back));
}

TEST(Bytes, BooleansReadAnyNonZeroByteAsTrueAndWriteOneOrZero) {
  struct Case { uint8_t fileByte; bool value; };
  const Case cases[] = {{0, false}, {1, true}, {2, true}, {255, true}};
  // A Boolean is one byte, so swap mode must treat it the same as copy mode.
  for (RecordConversionMode mode : {0, 1}) {
    for (const Case& c : cases) {
      uint8_t image[3] = {0, c.fileByte, 0};
      // The field starts at the opposite value, so a call that did nothing would fail.
      bool field = !c.value;
      InitProcs_Bytes(image, mode);
      ProcessBool_Bytes(1, field);
      uint8_t stored;
      // Reads the bool's stored byte, to check it holds exactly 0 or 1 and not just any non-zero
      // byte.
      std::memcpy(&stored, &field, 1);
      EXPECT_EQ(stored, c.value ? 1 : 0) << int(mode) << " " << int(c.fileByte);
    }
  }

  // A Boolean in memory that holds a stray byte (a record filled from raw
  // bytes) still goes to the file as 1.
  bool stray;
  const uint8_t two = 2;
  std::memcpy(&stray, &two, 1);
  bool off = false;
  // Both slots start at 0xEE, so each must be overwritten with 1 or 0.
  uint8_t image[2] = {0xEE, 0xEE};
  InitProcs_Bytes(image, 2);
  ProcessBool_Bytes(0, stray);
  ProcessBool_Bytes(1, off);
  EXPECT_EQ(image[0], 1);
  EXPECT_EQ(image[1], 0);
}

// Zero, negative and the most negative count must change neither image nor memory, in every mode.
TEST(Bytes, ArrayMembersDoNothingForCountsBelowOne) {
  for (RecordConversionMode mode : {0, 1, 2}) {
    SCOPED_TRACE(int(mode));
    uint8_t image[16];
    std::memset(image, 0x11, sizeof image);
    uint8_t memory[16];
    std::memset(memory, 0x22, sizeof memory);
    double reals[2] = {5.0, 6.0};
    InitProcs_Bytes(image, mode);
    for (int32_t n : {0, -1, std::numeric_limits<int32_t>::min()}) {
      ProcessPoly8_Bytes(0, memory, n);
      ProcessPoly16_Bytes(0, memory, n);
      ProcessPoly32_Bytes(0, memory, n);
      ProcessPoly64_Bytes(0, memory, n);
      ProcessSToLReals_Bytes(0, reals, n);
    }
    // Nothing was written, because every byte still holds its filler.
    for (uint8_t b : image) EXPECT_EQ(b, 0x11);
    for (uint8_t b : memory) EXPECT_EQ(b, 0x22);
    EXPECT_EQ(reals[0], 5.0);
    EXPECT_EQ(reals[1], 6.0);
  }
}

// InitModule_Bytes resets the module after a pack-mode setup: no base, and the copy procedures
// selected again.
TEST(Bytes, InitModuleLeavesCopyModeWithoutBase) {
  uint8_t image[4] = {};
  InitProcs_Bytes(image, 2);
  InitModule_Bytes();
  EXPECT_EQ(BasePtr_Bytes, nullptr);
  EXPECT_EQ(ProcessInt32_Bytes, &CopyInt32_Bytes);
  EXPECT_EQ(ProcessBool_Bytes, &CopyBool_Bytes);
  EXPECT_EQ(ProcessSToLReals_Bytes, &CopySToLReals_Bytes);
}

// A null pointer on either side gives false even when the count is 0, while non-null pointers with
// a count of 0 or less compare equal.
TEST(Bytes, EqualComparesBytesAndRefusesNull) {
  const uint8_t a[] = {1, 2, 3, 4, 5};
  const uint8_t b[] = {1, 2, 3, 4, 6};
  struct Case { const void* x; const void* y; int32_t n; bool equal; };
  const Case cases[] = {
      {a, b, 4, true},  {a, b, 5, false}, {a, a, 5, true},
      {nullptr, b, 4, false}, {a, nullptr, 4, false}, {nullptr, nullptr, 0, false},
      {a, b, 0, true},  {a, b, -3, true},
  };
  for (const Case& c : cases) EXPECT_EQ(Equal_Bytes(c.x, c.y, c.n), c.equal) << c.n;
}

// Writes start at buf+1, so the 0x5A bytes on both sides catch any write outside the n bytes.
TEST(Bytes, SetArrayFillsExactlyNBytes) {
  for (uint8_t value : {uint8_t(0), uint8_t(0xAB)}) {
    for (int32_t n : {0, 1, 3, 4, 7, 13}) {
      uint8_t buf[16];
      std::memset(buf, 0x5A, sizeof buf);
      SetArray_Bytes(buf + 1, n, value);
      for (int i = 0; i < 16; ++i) {
        const bool inside = i >= 1 && i < 1 + n;
        EXPECT_EQ(buf[i], inside ? value : 0x5A) << int(value) << " n=" << n << " i=" << i;
      }
    }
  }
  SetArray_Bytes(nullptr, 8, 0);  // must not crash
  uint8_t one = 7;
  // A negative count writes nothing.
  SetArray_Bytes(&one, -1, 0);
  EXPECT_EQ(one, 7);
}

// The source comes first, then the destination. For source 0, destination 2 and n 5, "01234" lands
// at positions 2..6, giving "0101234789", as if copied through a temporary buffer.
TEST(Bytes, CopyArrayIsOverlapSafeAndIgnoresBadArguments) {
  struct Case { int srcAt; int dstAt; int32_t n; const char* want; };
  const Case cases[] = {
      {0, 2, 5, "0101234789"},  // forward overlap
      {2, 0, 5, "2345656789"},  // backward overlap
      {0, 5, 5, "0123401234"},  // disjoint
      {3, 3, 5, "0123456789"},  // src = dst
      {0, 2, 0, "0123456789"},
      {0, 2, -4, "0123456789"},
  };
  for (const Case& c : cases) {
    char buf[11] = "0123456789";
    CopyArray_Bytes(buf + c.srcAt, buf + c.dstAt, c.n);
    EXPECT_STREQ(buf, c.want) << c.srcAt << "->" << c.dstAt << " n=" << c.n;
  }
  char buf[4] = "abc";
  CopyArray_Bytes(nullptr, buf, 3);
  CopyArray_Bytes(buf, nullptr, 3);
  EXPECT_STREQ(buf, "abc");
}

// Byte-reverses n elements of width w into a fresh vector, the plain way.
std::vector<uint8_t> Reversed(const uint8_t* src, int w, int n) {
  // Element e's byte k comes from the same element's byte w-1-k. The result is computed before the
  // swap, so it reflects the original bytes even where dst overlaps src.
  std::vector<uint8_t> out(std::size_t(w) * n);
  for (int e = 0; e < n; ++e)
    for (int k = 0; k < w; ++k) out[e * w + k] = src[e * w + (w - 1 - k)];
  return out;
}

TEST(Bytes, SwapArraysReverseEachElementAlsoInPlaceAndOverlapping) {
  const int n = 5;
  for (int w : {2, 4, 8}) {
    // dst offsets relative to src: separate buffer, same place, shifted
    // forward by one element or one byte, shifted backward.
    for (int shift : {1000, 0, w, 1, -w, -3}) {
      SCOPED_TRACE(testing::Message() << "w=" << w << " shift=" << shift);
      // src sits at 100, so the shifts from -3 to 1000, plus up to 5*8 bytes, stay inside the
      // buffer: 92 at the lowest and 1140 at the highest.
      uint8_t buf[2000];
      // Neighbouring bytes differ, so any wrong byte order shows.
      for (int i = 0; i < 2000; ++i) buf[i] = uint8_t(i * 7 + 1);
      uint8_t* src = buf + 100;
      uint8_t* dst = src + shift;
      const std::vector<uint8_t> want = Reversed(src, w, n);
      // SwapArray_Bytes selects the routine by width; the overlapping shifts require it to read
      // each element before overwriting it.
      SwapArray_Bytes(w, src, dst, n);
      EXPECT_EQ(std::vector<uint8_t>(dst, dst + w * n), want);
    }
  }
}

// Widths other than 2, 4 and 8, counts below one and null pointers must all leave dst untouched.
TEST(Bytes, SwapArraysIgnoreOtherSizesNullAndCountsBelowOne) {
  uint8_t src[16], dst[16];
  for (int i = 0; i < 16; ++i) src[i] = uint8_t(i);
  std::memset(dst, 0xEE, sizeof dst);
  for (int32_t size : {0, 1, 3, 16, -4}) SwapArray_Bytes(size, src, dst, 2);
  SwapByte2Array_Bytes(src, dst, 0);
  SwapByte4Array_Bytes(src, dst, -1);
  SwapByte8Array_Bytes(src, dst, 0);
  SwapByte4Array_Bytes(nullptr, dst, 2);
  SwapByte8Array_Bytes(src, nullptr, 2);
  for (uint8_t b : dst) EXPECT_EQ(b, 0xEE);

  // Two 4-byte elements fill exactly 8 bytes, reversed within each element; byte 8 keeps its
  // filler.
  SwapByte4Array_Bytes(src, dst, 2);
  const uint8_t want[] = {3, 2, 1, 0, 7, 6, 5, 4};
  EXPECT_EQ(0, std::memcmp(dst, want, 8));
  EXPECT_EQ(dst[8], 0xEE);
}

TEST(Bytes, SwappedValues) {
  EXPECT_EQ(SwappedInt16_Bytes(int16_t(0x0102)), int16_t(0x0201));
  // 0x00FF reversed is 0xFF00, which as int16_t is -256.
  EXPECT_EQ(SwappedInt16_Bytes(int16_t(0x00FF)), int16_t(-256));
  EXPECT_EQ(SwappedInt16_Bytes(int16_t(-2)), int16_t(0xFEFF));
  EXPECT_EQ(SwappedSet16_Bytes(uint16_t(0x8001)), uint16_t(0x0180));
  EXPECT_EQ(SwappedInt32_Bytes(0x01020304), 0x04030201);
  EXPECT_EQ(SwappedInt32_Bytes(0x000000FF), int32_t(0xFF000000));
  EXPECT_EQ(SwappedCard32_Bytes(0xDEADBEEFu), 0xEFBEADDEu);
  // Swapping twice gives back the original value.
  EXPECT_EQ(SwappedCard32_Bytes(SwappedCard32_Bytes(0x12345678u)), 0x12345678u);
}

}  // namespace
