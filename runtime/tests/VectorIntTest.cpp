/*
 * Checks the 16-bit integer vector routines against hand-worked results and scalar references:
 * byte, 16-bit and 32-bit checksums, scaling and rounding into 16-bit samples, offsets, division
 * of 32-bit values, group averaging, sums, limits and element copies. Most tests pass a table of
 * one-element cases through a routine and compare the result with an expected int16_t. The
 * rounding and division tests instead compare whole random arrays with Round_LongMath or with
 * 64-bit division. Wrapping, clipping, NaN, empty and null inputs each get explicit cases, and a
 * final test runs the narrowing routines in place through ExpectInPlaceMatchesSeparate.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "InPlaceCheck.h"
#include "runtime/LongMath.h"
#include "runtime/VectorInt.h"

namespace {

constexpr float FInf = std::numeric_limits<float>::infinity();
constexpr float FNaN = std::numeric_limits<float>::quiet_NaN();

TEST(VectorInt, ChecksumsSumUnitsWithoutReducingThem) {
  const uint8_t abc[] = {'a', 'b', 'c'};
  // The byte sum is 97 + 98 + 99 = 294, kept whole rather than reduced to a byte.
  EXPECT_EQ(Checksum8_VectorInt(abc, 3), 294);

  const uint8_t three[] = {0x01, 0x02, 0x03};
  uint16_t word;
  // memcpy reads the first two bytes in host byte order, so the expectation holds on either
  // endianness; the odd third byte is added on its own.
  std::memcpy(&word, three, 2);
  EXPECT_EQ(Checksum16_VectorInt(three, 3), int32_t(word) + 3);  // 516 on little-endian hosts

  // Seven bytes: one 32-bit word, one 16-bit word and one byte.
  const uint8_t seven[] = {0x10, 0x20, 0x30, 0x40, 0xF1, 0xF2, 0xF3};
  uint32_t w32;
  uint16_t w16;
  // w32 and w16 are read in host order the same way, so the expected sum needs no byte swapping.
  std::memcpy(&w32, seven, 4);
  std::memcpy(&w16, seven + 4, 2);
  EXPECT_EQ(Checksum32_VectorInt(seven, 7), int32_t(w32 + w16 + 0xF3));
  // Five and six bytes: the byte alone; the 16-bit word alone.
  EXPECT_EQ(Checksum32_VectorInt(seven, 5), int32_t(w32 + 0xF1));
  EXPECT_EQ(Checksum32_VectorInt(seven, 6), int32_t(w32 + w16));

  // Unsigned units, summed modulo 2^32, at any alignment.
  std::vector<uint8_t> ones(1001, 0xFF);
  // Starting at data() + 1 gives an odd address; 1000 bytes of 0xFF sum to 1000 * 255 = 255000.
  EXPECT_EQ(Checksum8_VectorInt(ones.data() + 1, 1000), 255000);
  EXPECT_EQ(Checksum16_VectorInt(ones.data() + 1, 1000), 500 * 65535);
  // 999 bytes make 499 full 16-bit words and one trailing byte, which is added as 255.
  EXPECT_EQ(Checksum16_VectorInt(ones.data() + 1, 999), 499 * 65535 + 255);
  // 250 words of 0xFFFFFFFF wrap modulo 2^32 to 2^32 - 250, which reads back as -250 in int32_t.
  EXPECT_EQ(Checksum32_VectorInt(ones.data() + 1, 1000), int32_t(uint32_t(250u * 0xFFFFFFFFu)));
  // 999 bytes are 249 words with 3 bytes left over, taken as one 16-bit word and one byte, as in
  // the seven-byte case.
  EXPECT_EQ(Checksum32_VectorInt(ones.data() + 1, 999),
            int32_t(uint32_t(249u * 0xFFFFFFFFu + 0xFFFF + 0xFF)));

  // Long enough for the sums' internal chunks, with lanes filled to the top.
  const uint32_t length = 3 * 8192 + 15;  // 3 bytes left over for the 32-bit sum
  // length is 24591: the 16-bit sum sees 12295 words plus one byte, and the 32-bit sum sees 6147
  // words plus three bytes. The extra element lets the data start one byte in.
  std::vector<uint8_t> many(length + 1, 0xFF);
  // 255 * 24591 = 6270705 still fits in int32_t, so the byte sum is exact.
  EXPECT_EQ(Checksum8_VectorInt(many.data() + 1, int32_t(length)), int32_t(255u * length));
  EXPECT_EQ(Checksum16_VectorInt(many.data() + 1, int32_t(length)),
            int32_t(65535u * (length / 2) + 255u));
  EXPECT_EQ(Checksum32_VectorInt(many.data() + 1, int32_t(length)),
            int32_t(uint32_t(0xFFFFFFFFu * (length / 4) + 0xFFFFu + 0xFFu)));
  // A byte pattern where every position counts.
  for (uint32_t i = 0; i < length; ++i) many[i] = uint8_t(i * 31 + (i >> 8));
  // The reference adds the same bytes in a plain uint32_t loop; this time the data start at the
  // aligned data() instead of one byte in.
  uint32_t bytes = 0;
  for (uint32_t i = 0; i < length; ++i) bytes += many[i];
  EXPECT_EQ(Checksum8_VectorInt(many.data(), int32_t(length)), int32_t(bytes));
}

TEST(VectorInt, ChecksumsOfNothingAreZero) {
  const uint8_t data[] = {1, 2, 3, 4};
  // Both a zero and a negative length count as empty.
  for (int32_t length : {0, -1}) {
    EXPECT_EQ(Checksum8_VectorInt(data, length), 0);
    EXPECT_EQ(Checksum16_VectorInt(data, length), 0);
    EXPECT_EQ(Checksum32_VectorInt(data, length), 0);
  }
  // A null pointer with a positive length also yields 0.
  EXPECT_EQ(Checksum8_VectorInt(nullptr, 10), 0);
  EXPECT_EQ(Checksum16_VectorInt(nullptr, 10), 0);
  EXPECT_EQ(Checksum32_VectorInt(nullptr, 10), 0);
}

TEST(VectorInt, ScaleTruncatesAndScaleAndRoundRounds) {
  struct Case {
    const char* what;
    int16_t src;
    double factor, offset;
    bool clip;
    int16_t expected;
  };
  // Worked examples: 16385 * 2 = 32770 wraps to 32770 - 65536 = -32766 unless clipped, and 3 * 0.5
  // = 1.5 truncates to 1. With factor 0 the result is the offset rounded half away from zero, so
  // 2.5 gives 3. An offset of 0.4 rounds to 0 and is dropped, while 0.6 is added unrounded, so 1.5
  // + 0.6 = 2.1 truncates to 2. With factor -1 and offset 10.2, -3 + 10 = 7.
  const Case cases[] = {
      {"product wraps", 16385, 2.0, 0.0, false, -32766},
      {"product clipped", 16385, 2.0, 0.0, true, 32767},
      {"clipped below", -16385, 2.0, 0.0, true, -32768},
      {"truncation", 3, 0.5, 0.0, false, 1},
      {"negative truncation", -3, 0.5, 0.0, false, -1},
      {"factor 0 rounds the offset", 123, 0.0, 2.5, false, 3},
      {"factor 1 adds the rounded offset", 10, 1.0, 2.6, false, 13},
      {"factor 1 wraps", 32767, 1.0, 1.0, false, -32768},
      {"factor -1 negates", -32768, -1.0, 0.0, false, -32768},
      {"factor -1 with offset", 3, -1.0, 10.2, false, 7},
      {"offset rounding to 0 is left out", 3, 0.5, 0.4, false, 1},
      {"other offsets are added unrounded", 3, 0.5, 0.6, false, 2},
      {"clip truncates inside", 3, 0.5, 0.6, true, 2},
      {"clip truncates just below the top", 32766, 1.0, 0.9, true, 32766},
      {"clip truncates toward zero at the bottom", -32767, 1.0, -0.9, true, -32767},
      {"clip applies to factor 1", 32767, 1.0, 5.0, true, 32767},
      {"NaN factor gives 0", 5, std::nan(""), 0.0, true, 0},
  };
  for (const Case& c : cases) {
    // dst starts at 99, so a case where nothing is written fails instead of passing by chance.
    int16_t dst = 99;
    // One element per call, so each row isolates a single rule.
    Scale_VectorInt(&c.src, &dst, 1, c.factor, c.offset, c.clip);
    EXPECT_EQ(dst, c.expected) << c.what;
  }
}

TEST(VectorInt, ScaleAndRoundCases) {
  struct Case {
    const char* what;
    float src;
    double factor, offset;
    bool clip;
    int16_t expected;
  };
  // Rounding is half away from zero: -2.5 gives -3, and with factor -1 and offset 1, -2.5 + 1 =
  // -1.5 gives -2. Without clip only the low 16 bits remain, so 40000 becomes 40000 - 65536 =
  // -25536. With clip, 32766.6 rounds to 32767 and 100.5 * 2 + 0.25 = 201.25 rounds to 201.
  const Case cases[] = {
      {"half up", 1.5f, 1.0, 0.0, false, 2},
      {"half away from zero", -2.5f, 1.0, 0.0, false, -3},
      {"factor 0", 7.0f, 0.0, -2.5, false, -3},
      {"factor 1 with offset", 1.25f, 1.0, 0.25, false, 2},
      {"factor -1", 2.5f, -1.0, 0.0, false, -3},
      {"factor -1 with offset", 2.5f, -1.0, 1.0, false, -2},
      {"scaled", 1.0f, 2.0, 0.5, false, 3},
      {"scaled without offset", -1.25f, 2.0, 0.0, false, -3},
      {"low 16 bits without clip", 40000.0f, 1.0, 0.0, false, -25536},
      {"clip above", 40000.0f, 1.0, 0.0, true, 32767},
      {"clip below", -40000.0f, 1.0, 0.0, true, -32768},
      {"clip at the limit", 32766.6f, 1.0, 0.0, true, 32767},
      {"clip rounds inside", 100.5f, 2.0, 0.25, true, 201},
      {"clip rounds below the top", 32766.4f, 1.0, 0.0, true, 32766},
      {"clip rounds half away at the bottom", -32767.5f, 1.0, 0.0, true, -32768},
      {"NaN sample is 0, not full scale", FNaN, 2.0, 0.0, true, 0},
      {"infinity clipped", FInf, 2.0, 0.0, true, 32767},
  };
  for (const Case& c : cases) {
    int16_t dst = 99;
    ScaleAndRound_VectorInt(&c.src, &dst, 1, c.factor, c.offset, c.clip);
    EXPECT_EQ(dst, c.expected) << c.what;
  }
}

// Round_VectorInt works in single precision for speed; it must agree with
// the LONGREAL rounding everywhere, ends and specials included.
TEST(VectorInt, RoundingAgreesWithLongRealRounding) {
  // Hand-picked ends: 0.49999997f is the float just below one half, 8388607.5f is 2^23 - 0.5,
  // 16777216 is 2^24 and 1e-40f is subnormal. 2147483520 and -2147483904 are the floats next to
  // ±2^31, and ±3e9 lie past the 32-bit range. The order matters: indices 13 to 17 (3e9 through
  // NaN) are read back below.
  std::vector<float> values = {
      0.5f,          -0.5f,          1.5f,           -1.5f,       0.49999997f,
      -0.49999997f,  32767.5f,       -32768.5f,      65536.0f,    2147483520.0f,
      2147483648.0f, -2147483648.0f, -2147483904.0f, 3e9f,        -3e9f,
      FInf,          -FInf,          FNaN,           -FNaN,       0.0f,
      -0.0f,         8388607.5f,     -8388607.5f,    16777216.0f, 1e-40f};
  std::mt19937 rng(42);
  std::uniform_int_distribution<uint32_t> bits;
  std::uniform_int_distribution<int32_t> whole(-3000000, 3000000);
  // Each round adds one float built from random bits, which reaches NaNs, infinities and
  // subnormals, and one exact half between -3000000 and 3000000. These halves are exact because
  // their magnitudes are below 2^23.
  for (int i = 0; i < 200000; ++i) {
    float f;
    const uint32_t b = bits(rng);
    std::memcpy(&f, &b, sizeof f);
    values.push_back(f);
    values.push_back(float(whole(rng)) + 0.5f);  // exact halves
  }
  const int32_t n = int32_t(values.size());
  std::vector<int16_t> single(n), fromDouble(n);
  // The double copy holds the same values exactly, so both routines must give the same int16_t for
  // each element.
  std::vector<double> widened(values.begin(), values.end());
  Round_VectorInt(values.data(), single.data(), n);
  LRound_VectorInt(widened.data(), fromDouble.data(), n);
  for (int32_t i = 0; i < n; ++i) {
    // The reference is Round_LongMath on the widened value, narrowed to int16_t, which keeps its
    // low 16 bits.
    const int16_t expected = int16_t(Round_LongMath(double(values[i])));
    // ASSERT stops at the first of the roughly 400000 mismatches that a broken routine would give;
    // hexfloat prints the failing input exactly.
    ASSERT_EQ(single[i], expected) << std::hexfloat << values[i];
    ASSERT_EQ(fromDouble[i], expected) << std::hexfloat << values[i];
  }
  const int16_t specials[] = {single[13], single[14], single[15], single[16], single[17]};
  EXPECT_EQ(specials[0], -1);  // 3e9 saturates to 2^31 - 1
  EXPECT_EQ(specials[1], 0);   // -3e9 saturates to -2^31
  // Infinity narrows like 3e9 and -infinity like -3e9.
  EXPECT_EQ(specials[2], -1);
  EXPECT_EQ(specials[3], 0);
  EXPECT_EQ(specials[4], 0);  // NaN
}

TEST(VectorInt, OffsetClipsOrWraps) {
  const int16_t src[] = {32000, -32000, 5};
  int16_t dst[3];
  // 32000 + 1000 clips to 32767 and -32000 - 1000 clips to -32768; without clip, 33000 wraps to
  // 33000 - 65536 = -32536.
  Offset_VectorInt(src, dst, 3, 1000, true);
  EXPECT_EQ(dst[0], 32767);
  EXPECT_EQ(dst[2], 1005);
  Offset_VectorInt(src, dst, 3, -1000, true);
  EXPECT_EQ(dst[1], -32768);
  Offset_VectorInt(src, dst, 3, 1000, false);
  EXPECT_EQ(dst[0], -32536);
  // A zero offset with clip still copies every element unchanged.
  Offset_VectorInt(src, dst, 3, 0, true);
  EXPECT_EQ(std::vector<int16_t>(dst, dst + 3), std::vector<int16_t>(src, src + 3));
}

TEST(VectorInt, DivArray32) {
  const int32_t src[] = {7, -7, 100000, INT32_MIN, INT32_MAX, 65539};
  int16_t dst[6];
  // A zero divisor fills every output with 32767.
  DivArray32_VectorInt(src, dst, 6, 0);
  for (int16_t v : dst) EXPECT_EQ(v, 32767);
  // Divisors -40000 and 32768 both give 0 for every element.
  DivArray32_VectorInt(src, dst, 6, -40000);
  for (int16_t v : dst) EXPECT_EQ(v, 0);
  DivArray32_VectorInt(src, dst, 6, 32768);
  for (int16_t v : dst) EXPECT_EQ(v, 0);
  // Division truncates toward zero: 7 / -2 = -3 and -7 / -2 = 3.
  DivArray32_VectorInt(src, dst, 6, -2);
  EXPECT_EQ(dst[0], -3);
  EXPECT_EQ(dst[1], 3);
  // 100000 / 3 = 33333 does not fit in int16_t, so only its low 16 bits remain, giving 33333 -
  // 65536 = -32203.
  DivArray32_VectorInt(src, dst, 6, 3);
  EXPECT_EQ(dst[2], int16_t(33333));  // low 16 bits
  // -(-2^31) does not fit 32 bits: the low 16 bits of 2^31, no trap.
  DivArray32_VectorInt(src, dst, 6, -1);
  EXPECT_EQ(dst[3], 0);
  // INT32_MAX / -1 = -2147483647, whose low 16 bits are 1.
  EXPECT_EQ(dst[4], 1);
  DivArray32_VectorInt(src, dst, 6, 1);
  // 65539 / 1 keeps its low 16 bits, 3.
  EXPECT_EQ(dst[5], 3);

  // Against integer division over the whole range of sources and divisors.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int32_t> anyInt(INT32_MIN, INT32_MAX);
  // Divisors stay within ±32767, and zero is skipped because the zero divisor has its own fixed
  // result above.
  std::uniform_int_distribution<int32_t> divisor(-32767, 32767);
  std::vector<int32_t> many(5000);
  std::vector<int16_t> out(many.size());
  for (int round = 0; round < 40; ++round) {
    for (int32_t& v : many) v = anyInt(rng);
    // The first two sources are always the 32-bit extremes, so every round covers them.
    many[0] = INT32_MIN;
    many[1] = INT32_MAX;
    const int32_t d = divisor(rng);
    if (d == 0) continue;
    DivArray32_VectorInt(many.data(), out.data(), int32_t(many.size()), d);
    // The reference divides in 64 bits, where INT32_MIN / -1 cannot overflow, and then narrows to
    // the low 16 bits.
    for (std::size_t i = 0; i < many.size(); ++i)
      ASSERT_EQ(out[i], int16_t(int64_t(many[i]) / d)) << many[i] << " / " << d;
  }
}

TEST(VectorInt, CompressIntAveragesGroups) {
  std::vector<int16_t> src = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  std::vector<int16_t> dst(10, -99);
  // Groups of 3 from 10 samples give three means: (1+2+3)/3 = 2, then 5 and 8. The leftover 10 is
  // dropped, and the later slots keep -99.
  CompressInt_VectorInt(src.data(), dst.data(), 10, 3);
  EXPECT_EQ(dst, (std::vector<int16_t>{2, 5, 8, -99, -99, -99, -99, -99, -99, -99}));

  const int16_t pair[] = {-2, -3};
  int16_t mean = 0;
  CompressInt_VectorInt(pair, &mean, 2, 2);
  EXPECT_EQ(mean, -2);  // -5 / 2 toward zero

  // Groups of more than 65536 full-scale samples do not wrap.
  std::vector<int16_t> loud(70000, 32767);
  // 70000 * 32767 = 2293690000 is beyond INT32_MAX, so the group sum must be held wider than 32
  // signed bits for the mean to come out as 32767.
  CompressInt_VectorInt(loud.data(), &mean, 70000, 70000);
  EXPECT_EQ(mean, 32767);

  // In place, and factor 1 copies.
  CompressInt_VectorInt(src.data(), src.data(), 10, 2);
  EXPECT_EQ(std::vector<int16_t>(src.begin(), src.begin() + 5),
            (std::vector<int16_t>{1, 3, 5, 7, 9}));
  std::fill(dst.begin(), dst.end(), 0);
  CompressInt_VectorInt(src.data(), dst.data(), 10, 1);
  EXPECT_EQ(dst, src);
  dst.assign(10, -99);
  // A factor of 0 and a length of 0 both leave dst untouched.
  CompressInt_VectorInt(src.data(), dst.data(), 10, 0);
  CompressInt_VectorInt(src.data(), dst.data(), 0, 2);
  EXPECT_EQ(dst, std::vector<int16_t>(10, -99));
}

TEST(VectorInt, SumsMeansAndProductsAreExact) {
  // 100000 * 32767 = 3276700000 exceeds INT32_MAX, and the dot product is 100000 * 32767^2 =
  // 107367628900000; both must come back exact.
  std::vector<int16_t> big(100000, 32767);
  EXPECT_EQ(Sum_VectorInt(big.data(), 100000), 3276700000.0);
  EXPECT_EQ(Mean_VectorInt(big.data(), 100000), 32767.0);
  EXPECT_EQ(ScalarProduct_VectorInt(big.data(), big.data(), 100000), 107367628900000.0);
  const int16_t low[] = {-32768, -32768};
  // (-32768)^2 * 2 = 2^31, one past INT32_MAX.
  EXPECT_EQ(ScalarProduct_VectorInt(low, low, 2), 2147483648.0);
  // A zero length, a null pointer and a negative length all give 0.
  EXPECT_EQ(Mean_VectorInt(low, 0), 0.0);
  EXPECT_EQ(Mean_VectorInt(nullptr, 5), 0.0);
  EXPECT_EQ(Sum_VectorInt(low, -1), 0.0);
}

TEST(VectorInt, Limits) {
  struct Case {
    std::vector<int16_t> values;
    bool includeZeros;
    int32_t min, max, minIndex, maxIndex;
  };
  // Without includeZeros, zero samples are skipped, so {0, 0, 5, 3} gives min 3 at index 3. When
  // every sample is zero, both limits fall back to 0 at index 0.
  const Case cases[] = {
      {{0, 0, 5, 3}, false, 3, 5, 3, 2},
      {{0, 0, 5, 3}, true, 0, 5, 0, 2},
      {{0, 0}, false, 0, 0, 0, 0},
      {{2, 1, 1, 3, 3}, true, 1, 3, 1, 3},  // ties keep the earlier index
      {{-4, 0, 7, -9}, false, -9, 7, 3, 2},
  };
  for (const Case& c : cases) {
    int32_t min = 111, max = 111, minIndex = 111, maxIndex = 111;
    Limits_VectorInt(c.values.data(), int32_t(c.values.size()), min, max, minIndex, maxIndex,
                     c.includeZeros);
    EXPECT_EQ(min, c.min);
    EXPECT_EQ(max, c.max);
    EXPECT_EQ(minIndex, c.minIndex);
    EXPECT_EQ(maxIndex, c.maxIndex);
  }
  int32_t min = 111, max = 222, minIndex = 5, maxIndex = 5;
  // With a null pointer, min and max keep their old values and only the indices are reset to 0.
  Limits_VectorInt(nullptr, 4, min, max, minIndex, maxIndex, true);
  EXPECT_EQ(min, 111);
  EXPECT_EQ(max, 222);
  EXPECT_EQ(minIndex, 0);
  EXPECT_EQ(maxIndex, 0);
  const int16_t one[] = {7};
  // A zero length sets both limits to 0.
  Limits_VectorInt(one, 0, min, max, minIndex, maxIndex, true);
  EXPECT_EQ(min, 0);
  EXPECT_EQ(max, 0);
}

TEST(VectorInt, SimpleElementRoutines) {
  const int16_t src[] = {-32768, -1, 0, 32767};
  int16_t dst[4];
  // -32768 has no positive counterpart in int16_t and negates to itself.
  Negate_VectorInt(src, dst, 4);
  EXPECT_EQ(std::vector<int16_t>(dst, dst + 4), (std::vector<int16_t>{-32768, 1, 0, -32767}));

  float f[4];
  double d[4];
  Float_VectorInt(src, f, 4);
  LFloat_VectorInt(src, d, 4);
  EXPECT_EQ(f[0], -32768.0f);
  EXPECT_EQ(d[3], 32767.0);

  // dst is now {-32768, 1, 0, -32767}; the sums wrap at 32 bits.
  int32_t acc[] = {INT32_MAX, INT32_MAX, INT32_MIN, 5};
  // acc is both input and output: INT32_MAX + 1 wraps to INT32_MIN, and 5 - 32767 = -32762.
  AccumArray32_VectorInt(dst, acc, acc, 4);
  EXPECT_EQ(std::vector<int32_t>(acc, acc + 4),
            (std::vector<int32_t>{INT32_MAX - 32768, INT32_MIN, INT32_MIN, -32762}));

  int16_t strided[9] = {};
  // Consecutive source elements land three destination slots apart, and the other slots stay zero.
  CopySkip_VectorInt(src, strided, 3, 1, 3);
  EXPECT_EQ(std::vector<int16_t>(strided, strided + 9),
            (std::vector<int16_t>{-32768, 0, 0, -1, 0, 0, 0, 0, 0}));

  int16_t filled[5] = {};
  // Only the first four elements are set; filled[4] stays 0.
  Set_VectorInt(filled, 4, 9);
  EXPECT_EQ(std::vector<int16_t>(filled, filled + 5), (std::vector<int16_t>{9, 9, 9, 9, 0}));
  // A zero count and a null pointer are both no-ops, so filled[0] keeps 9.
  Set_VectorInt(filled, 0, 1);
  Set_VectorInt(nullptr, 4, 1);
  EXPECT_EQ(filled[0], 9);

  int16_t overlap[6] = {1, 2, 3, 4, 5, 6};
  // The result equals what memmove gives for this overlap: each element shifts up one slot.
  Copy_VectorInt(overlap, overlap + 1, 5);
  EXPECT_EQ(std::vector<int16_t>(overlap, overlap + 6), (std::vector<int16_t>{1, 1, 2, 3, 4, 5}));
}

// Every routine whose destination is no wider than its source also works in
// place; sizes straddle the loops' internal blocks.
TEST(VectorInt, InPlaceMatchesSeparateArrays) {
  // The sizes put 255, 256 and 257 on either side of 256, plus a single element and 1000.
  for (int32_t n : {1, 255, 256, 257, 1000}) {
    std::vector<float> reals(n);
    std::vector<double> longs(n);
    std::vector<int16_t> ints(n);
    std::vector<int32_t> wide(n);
    for (int32_t i = 0; i < n; ++i) {
      reals[i] = float(i) * 37.25f - 9000.5f;
      longs[i] = reals[i];
      // For larger i the ints pass 32767 and wrap in the int16_t cast, so the data cover both
      // signs and the top of the range.
      ints[i] = int16_t(i * 97 - 20000);
      wide[i] = i * 123457 - 50000000;
    }
    // Each entry gives a name, a call on an untyped source and destination, the source data, and
    // two widths that match the source and destination element sizes in bytes.
    ExpectInPlaceMatchesSeparate(n, {
        {"Round",
         [n](const void* s, void* d) {
           Round_VectorInt(static_cast<const float*>(s), static_cast<int16_t*>(d), n);
         },
         reals.data(), 4, 2},
        {"LRound",
         [n](const void* s, void* d) {
           LRound_VectorInt(static_cast<const double*>(s), static_cast<int16_t*>(d), n);
         },
         longs.data(), 8, 2},
        {"ScaleAndRound",
         [n](const void* s, void* d) {
           ScaleAndRound_VectorInt(static_cast<const float*>(s), static_cast<int16_t*>(d), n, 0.75,
                                   3.0, true);
         },
         reals.data(), 4, 2},
        {"DivArray32",
         [n](const void* s, void* d) {
           DivArray32_VectorInt(static_cast<const int32_t*>(s), static_cast<int16_t*>(d), n, 7);
         },
         wide.data(), 4, 2},
        {"Scale",
         [n](const void* s, void* d) {
           Scale_VectorInt(static_cast<const int16_t*>(s), static_cast<int16_t*>(d), n, 1.5, 2.0,
                           false);
         },
         ints.data(), 2, 2},
        {"Negate",
         [n](const void* s, void* d) {
           Negate_VectorInt(static_cast<const int16_t*>(s), static_cast<int16_t*>(d), n);
         },
         ints.data(), 2, 2},
        {"Offset",
         [n](const void* s, void* d) {
           // Offset 20000 with clip pushes the larger samples past 32767, so clipping is exercised
           // in place too.
           Offset_VectorInt(static_cast<const int16_t*>(s), static_cast<int16_t*>(d), n, 20000,
                            true);
         },
         ints.data(), 2, 2},
    });
  }
}

}  // namespace
