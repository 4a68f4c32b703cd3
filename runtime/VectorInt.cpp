// Vectorisation of the conversion loops needs the compiler to treat
// floating-point compares as free of side effects; the program runs with
// floating-point exceptions masked and never reads their flags, so this
// changes no result. It precedes the includes so that the inline conversions
// of LongMath and the loops of VectorLoops compile with the same setting and
// inline into each other.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("no-trapping-math")
#endif

#include "runtime/VectorInt.h"

#include <cstddef>
#include <cstring>

#include "runtime/LongMath.h"
#include "runtime/VectorLoops.h"

namespace {

using vector_loops::CopyElements;
using vector_loops::CopyStrided;
using vector_loops::LimitsOf;
using vector_loops::Map;
using vector_loops::Map2;

// ROUND of a REAL with the results of Round_LongMath, worked out in single
// precision: four lanes per vector instead of two. Every whole float below
// 2^31 converts exactly and the float fraction x - t is exact; the largest
// float below 2^31 is 2147483520, so values from 2^31 up are set apart.
inline int32_t RoundSingle(float x) {
  const float low = x > -2147483648.0f ? x : -2147483648.0f;
  const float c = low < 2147483520.0f ? low : 2147483520.0f;
  const int32_t t = static_cast<int32_t>(c);
  const int32_t r = t + static_cast<int32_t>((c - static_cast<float>(t)) * 2.0f);
  return x >= 2147483648.0f ? INT32_MAX : (x == x ? r : 0);
}

// The clipped conversions: v limited to -32768..32767, a NaN to 0. Once
// limited, the conversion needs no saturation of its own.
inline double Clamp16(double v) {
  const double high = v < 32767.0 ? v : 32767.0;
  const double c = high > -32768.0 ? high : -32768.0;
  return v == v ? c : 0.0;
}

inline int16_t ClippedTrunc16(double v) {
  return static_cast<int16_t>(static_cast<int32_t>(Clamp16(v)));
}

inline int16_t ClippedRound16(double v) {
  const double c = Clamp16(v);
  const int32_t t = static_cast<int32_t>(c);
  return static_cast<int16_t>(t + static_cast<int32_t>((c - static_cast<double>(t)) * 2.0));
}

inline int16_t Low16(int32_t v) { return static_cast<int16_t>(v); }

inline int16_t Clip16(int32_t v) {
  return static_cast<int16_t>(v <= -32768 ? -32768 : (v >= 32767 ? 32767 : v));
}

// Fixed-length inner loops, so that the sums vectorise at any optimisation
// level; unsigned arithmetic wraps modulo 2^32 as the sums are defined.
template <typename Word>
uint32_t SumOfWords(const uint8_t* p, int32_t words) {
  constexpr int32_t Chunk = 1024;
  uint32_t sum = 0;
  int32_t i = 0;
  for (; words - i >= Chunk; i += Chunk) {
    uint32_t part = 0;
    for (int32_t k = 0; k < Chunk; ++k) {
      Word w;
      std::memcpy(&w, p + (std::size_t(i) + k) * sizeof(Word), sizeof w);
      part += w;
    }
    sum += part;
  }
  for (; i < words; ++i) {
    Word w;
    std::memcpy(&w, p + std::size_t(i) * sizeof(Word), sizeof w);
    sum += w;
  }
  return sum;
}

}  // namespace

void Set_VectorInt(int16_t* dst, int32_t n, int16_t value) {
  if (dst == nullptr || n < 1) return;
  for (int32_t i = 0; i < n; ++i) dst[i] = value;
}

void Copy_VectorInt(const int16_t* src, int16_t* dst, int32_t n) {
  CopyElements(src, dst, n);
}

void CopySkip_VectorInt(const int16_t* src, int16_t* dst, int32_t n, int32_t srcStride,
                        int32_t dstStride) {
  CopyStrided(src, dst, n, srcStride, dstStride);
}

void Negate_VectorInt(const int16_t* src, int16_t* dst, int32_t n) {
  if (src == nullptr || dst == nullptr || n < 1) return;
  Map(src, dst, n, [](int16_t x) { return Low16(-int32_t(x)); });
}

void Offset_VectorInt(const int16_t* src, int16_t* dst, int32_t n, int16_t offset, bool clip) {
  if (src == nullptr || dst == nullptr || n < 1) return;
  if (offset == 0) {
    Copy_VectorInt(src, dst, n);
  } else if (clip) {
    Map(src, dst, n, [offset](int16_t x) { return Clip16(int32_t(x) + offset); });
  } else {
    Map(src, dst, n, [offset](int16_t x) { return Low16(int32_t(x) + offset); });
  }
}

void Scale_VectorInt(const int16_t* src, int16_t* dst, int32_t n, double factor, double offset,
                     bool clip) {
  if (src == nullptr || dst == nullptr || n < 1) return;
  const int32_t rounded = Round_LongMath(offset);
  if (factor == 0.0) {
    Set_VectorInt(dst, n, Low16(rounded));
  } else if (clip) {
    Map(src, dst, n,
        [factor, offset](int16_t x) { return ClippedTrunc16(double(x) * factor + offset); });
  } else if (factor == 1.0) {
    Offset_VectorInt(src, dst, n, Low16(rounded), false);
  } else if (factor == -1.0) {
    if (rounded == 0) {
      Negate_VectorInt(src, dst, n);
    } else {
      const int16_t r16 = Low16(rounded);
      Map(src, dst, n, [r16](int16_t x) { return Low16(int32_t(r16) - x); });
    }
  } else if (rounded != 0) {
    // An offset that rounds to something is added unrounded; one that
    // rounds to 0 is left out.
    Map(src, dst, n,
        [factor, offset](int16_t x) { return Low16(Trunc_LongMath(double(x) * factor + offset)); });
  } else {
    Map(src, dst, n, [factor](int16_t x) { return Low16(Trunc_LongMath(double(x) * factor)); });
  }
}

void CompressInt_VectorInt(const int16_t* src, int16_t* dst, int32_t n, int32_t factor) {
  if (src == nullptr || dst == nullptr || n < 1 || factor < 1) return;
  if (factor == 1) {
    Copy_VectorInt(src, dst, n);
    return;
  }
  // A 64-bit sum: groups of more than 65536 samples would wrap 32 bits.
  const int32_t groups = n / factor;
  for (int32_t k = 0; k < groups; ++k) {
    const int16_t* group = src + std::ptrdiff_t(k) * factor;
    int64_t sum = 0;
    for (int32_t i = 0; i < factor; ++i) sum += group[i];
    dst[k] = Low16(static_cast<int32_t>(sum / factor));
  }
}

double Sum_VectorInt(const int16_t* src, int32_t n) {
  if (src == nullptr || n < 1) return 0.0;
  // Chunks small enough for a 32-bit sum; the total of at most 2^31 samples
  // of 16 bits is exact in 64 bits and converts exactly.
  constexpr int32_t Chunk = 32766;
  int64_t total = 0;
  for (int32_t i = 0; i < n; i += Chunk) {
    const int32_t end = n - i < Chunk ? n : i + Chunk;
    int32_t sum = 0;
    for (int32_t k = i; k < end; ++k) sum += src[k];
    total += sum;
  }
  return double(total);
}

double Mean_VectorInt(const int16_t* src, int32_t n) {
  if (src == nullptr || n < 1) return 0.0;
  return Sum_VectorInt(src, n) / n;
}

double ScalarProduct_VectorInt(const int16_t* a, const int16_t* b, int32_t n) {
  if (a == nullptr || b == nullptr || n < 1) return 0.0;
  // Exact in 64 bits (at most 2^31 products of at most 2^30); the same as a
  // LONGREAL running total wherever that total stays exact.
  int64_t total = 0;
  for (int32_t i = 0; i < n; ++i) total += int32_t(a[i]) * int32_t(b[i]);
  return double(total);
}

void Limits_VectorInt(const int16_t* src, int32_t n, int32_t& min, int32_t& max, int32_t& minIndex,
                      int32_t& maxIndex, bool includeZeros) {
  LimitsOf(src, n, min, max, minIndex, maxIndex,
           [includeZeros](int32_t x) { return includeZeros || x != 0; });
}

void AccumArray32_VectorInt(const int16_t* src, const int32_t* acc, int32_t* dst, int32_t n) {
  if (src == nullptr || acc == nullptr || dst == nullptr || n < 1) return;
  Map2(src, acc, dst, n, [](int16_t s, int32_t a) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(int32_t(s)));
  });
}

void DivArray32_VectorInt(const int32_t* src, int16_t* dst, int32_t n, int32_t divisor) {
  if (src == nullptr || dst == nullptr || n < 1) return;
  if (divisor == 0) {
    Set_VectorInt(dst, n, 32767);
  } else if (divisor >= 32768 || divisor <= -32768) {
    Set_VectorInt(dst, n, 0);
  } else if (divisor == 1) {
    Map(src, dst, n, [](int32_t x) { return Low16(x); });
  } else if (divisor == -1) {
    // -(-2^31) does not fit 32 bits; its low 16 bits are those of the
    // unsigned negation.
    Map(src, dst, n, [](int32_t x) { return static_cast<int16_t>(0u - static_cast<uint32_t>(x)); });
  } else {
    // The quotient of 32-bit integers by a divisor of 2 to 32767 in
    // magnitude is never within rounding distance of a whole number it does
    // not reach, so the double quotient truncates to the integer quotient,
    // and it vectorises where integer division does not.
    const double d = divisor;
    Map(src, dst, n, [d](int32_t x) { return Low16(static_cast<int32_t>(double(x) / d)); });
  }
}

void Float_VectorInt(const int16_t* src, float* dst, int32_t n) {
  if (src == nullptr || dst == nullptr || n < 1) return;
  Map(src, dst, n, [](int16_t x) { return float(x); });
}

void LFloat_VectorInt(const int16_t* src, double* dst, int32_t n) {
  if (src == nullptr || dst == nullptr || n < 1) return;
  Map(src, dst, n, [](int16_t x) { return double(x); });
}

void Round_VectorInt(const float* src, int16_t* dst, int32_t n) {
  if (src == nullptr || dst == nullptr || n < 1) return;
  Map(src, dst, n, [](float x) { return Low16(RoundSingle(x)); });
}

void LRound_VectorInt(const double* src, int16_t* dst, int32_t n) {
  if (src == nullptr || dst == nullptr || n < 1) return;
  Map(src, dst, n, [](double x) { return Low16(Round_LongMath(x)); });
}

void ScaleAndRound_VectorInt(const float* src, int16_t* dst, int32_t n, double factor,
                             double offset, bool clip) {
  if (src == nullptr || dst == nullptr || n < 1) return;
  if (factor == 0.0) {
    Set_VectorInt(dst, n, Low16(Round_LongMath(offset)));
  } else if (clip) {
    // A NaN sample gives 0 like every other conversion, not full scale.
    Map(src, dst, n,
        [factor, offset](float x) { return ClippedRound16(double(x) * factor + offset); });
  } else if (factor == 1.0) {
    if (offset == 0.0) {
      Round_VectorInt(src, dst, n);
    } else {
      Map(src, dst, n, [offset](float x) { return Low16(Round_LongMath(double(x) + offset)); });
    }
  } else if (factor == -1.0) {
    if (offset == 0.0) {
      Map(src, dst, n,
          [](float x) { return static_cast<int16_t>(0u - static_cast<uint32_t>(RoundSingle(x))); });
    } else {
      Map(src, dst, n, [offset](float x) { return Low16(Round_LongMath(offset - double(x))); });
    }
  } else if (offset == 0.0) {
    Map(src, dst, n, [factor](float x) { return Low16(Round_LongMath(double(x) * factor)); });
  } else {
    Map(src, dst, n,
        [factor, offset](float x) { return Low16(Round_LongMath(double(x) * factor + offset)); });
  }
}

int32_t Checksum8_VectorInt(const void* address, int32_t length) {
  if (address == nullptr || length < 1) return 0;
  const auto* p = static_cast<const uint8_t*>(address);
  // Eight bytes at a time: the even and the odd bytes of a 64-bit word are
  // added into four 16-bit lanes, which 128 words cannot overflow (128 * 510).
  constexpr uint64_t EvenBytes = 0x00FF00FF00FF00FFULL;
  constexpr int32_t Words = 128;
  uint32_t sum = 0;
  int32_t i = 0;
  for (; length - i >= Words * 8; i += Words * 8) {
    uint64_t lanes = 0;
    for (int32_t k = 0; k < Words; ++k) {
      uint64_t w;
      std::memcpy(&w, p + i + 8 * k, sizeof w);
      lanes += (w & EvenBytes) + ((w >> 8) & EvenBytes);
    }
    sum += uint32_t((lanes & 0xFFFF) + ((lanes >> 16) & 0xFFFF) + ((lanes >> 32) & 0xFFFF) +
                    (lanes >> 48));
  }
  for (; i < length; ++i) sum += p[i];
  return static_cast<int32_t>(sum);
}

int32_t Checksum16_VectorInt(const void* address, int32_t length) {
  if (address == nullptr || length < 1) return 0;
  const auto* p = static_cast<const uint8_t*>(address);
  uint32_t sum = SumOfWords<uint16_t>(p, length / 2);
  if (length % 2 != 0) sum += p[length - 1];
  return static_cast<int32_t>(sum);
}

int32_t Checksum32_VectorInt(const void* address, int32_t length) {
  if (address == nullptr || length < 1) return 0;
  const auto* p = static_cast<const uint8_t*>(address);
  const int32_t words = length / 4;
  uint32_t sum = SumOfWords<uint32_t>(p, words);
  // The one to three bytes left: a byte; a 16-bit word; a 16-bit word and
  // the byte after it.
  const uint8_t* rest = p + std::size_t(words) * 4;
  const int32_t left = length % 4;
  if (left >= 2) {
    uint16_t w;
    std::memcpy(&w, rest, sizeof w);
    sum += w;
  }
  if (left == 1) sum += rest[0];
  if (left == 3) sum += rest[2];
  return static_cast<int32_t>(sum);
}
