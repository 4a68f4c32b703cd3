// Vectorisation of the loops needs the compiler to treat floating-point
// compares as free of side effects; the program runs with floating-point
// exceptions masked and never reads their flags, so this changes no result.
// It precedes the includes so that the inline helpers of LongMath compile
// with the same setting and inline into the loops.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("no-trapping-math")
#endif

#include "runtime/VectorReal.h"

#include <cstddef>
#include <cstring>

#include "runtime/Bytes.h"
#include "runtime/LongMath.h"

namespace {

// Elements per step of the loops below. A fixed inner count lets the
// compiler vectorise even where it does not version loops for unknown
// counts, and bounds the local buffers of the overlapping case.
constexpr int32_t Block = 256;

bool Overlap(const void* a, std::size_t aBytes, const void* b, std::size_t bBytes) {
  const auto pa = reinterpret_cast<std::uintptr_t>(a);
  const auto pb = reinterpret_cast<std::uintptr_t>(b);
  return pa < pb + bBytes && pb < pa + aBytes;
}

// Heavy conversion loops leave the hardware prefetcher behind on large
// arrays (twice the time per element once they no longer fit the cache), so
// each block asks for the source lines a couple of kilobytes ahead, staying
// inside the array. Forced inline: as a function of its own, whose only
// effect is a prefetch, the compiler would judge the call free of effects and
// drop it.
constexpr std::size_t PrefetchAhead = 2048;
constexpr std::size_t CacheLine = 64;

template <typename T>
[[gnu::always_inline]] inline void PrefetchAheadOf(const T* data, int32_t i, int32_t n) {
#if defined(__GNUC__)
  constexpr int32_t ahead = int32_t(PrefetchAhead / sizeof(T));
  if (n - i < ahead + Block) return;
  const char* next = reinterpret_cast<const char*>(data + i + ahead);
  for (std::size_t b = 0; b < Block * sizeof(T); b += CacheLine) __builtin_prefetch(next + b);
#else
  (void)data;
  (void)i;
  (void)n;
#endif
}

template <typename In, typename Out, typename F>
void MapDistinct(const In* __restrict src, Out* __restrict dst, int32_t n, F f) {
  int32_t i = 0;
  for (; n - i >= Block; i += Block) {
    PrefetchAheadOf(src, i, n);
    for (int32_t k = 0; k < Block; ++k) dst[i + k] = f(src[i + k]);
  }
  for (; i < n; ++i) dst[i] = f(src[i]);
}

// One element read and the same element written: each store depends on the
// load of its own address only, so any vectorisation is safe.
template <typename T, typename F>
void MapInPlace(T* data, int32_t n, F f) {
  int32_t i = 0;
  for (; n - i >= Block; i += Block) {
    PrefetchAheadOf(data, i, n);
    for (int32_t k = 0; k < Block; ++k) data[i + k] = f(data[i + k]);
  }
  for (; i < n; ++i) data[i] = f(data[i]);
}

// Overlapping arrays of different element types: each block is copied out
// before its results are copied back, the blocks run upward when the results
// are no wider than the sources and downward otherwise, so an in-place
// conversion never overwrites a source it has not read.
template <typename In, typename Out, typename F>
void MapBlock(const In* src, Out* dst, int32_t first, int32_t count, F f) {
  In in[Block];
  Out out[Block];
  std::memcpy(in, src + first, std::size_t(count) * sizeof(In));
  if (count == Block) {
    for (int32_t k = 0; k < Block; ++k) out[k] = f(in[k]);
  } else {
    for (int32_t k = 0; k < count; ++k) out[k] = f(in[k]);
  }
  std::memcpy(dst + first, out, std::size_t(count) * sizeof(Out));
}

// dst[i] := f(src[i]) for i = 0..n-1, for distinct arrays, the same array, or
// overlapping arrays in the direction the element sizes allow.
template <typename In, typename Out, typename F>
void Map(const In* src, Out* dst, int32_t n, F f) {
  if (!Overlap(src, std::size_t(n) * sizeof(In), dst, std::size_t(n) * sizeof(Out))) {
    MapDistinct(src, dst, n, f);
    return;
  }
  if constexpr (sizeof(In) == sizeof(Out)) {
    if (static_cast<const void*>(src) == dst) {
      MapInPlace(dst, n, [f](Out x) {
        In v;
        std::memcpy(&v, &x, sizeof v);
        return f(v);
      });
      return;
    }
  }
  if constexpr (sizeof(Out) <= sizeof(In)) {
    for (int32_t i = 0; i < n; i += Block) MapBlock(src, dst, i, n - i < Block ? n - i : Block, f);
  } else {
    for (int32_t end = n; end > 0; end -= Block) {
      const int32_t count = end < Block ? end : Block;
      MapBlock(src, dst, end - count, count, f);
    }
  }
}

template <typename A, typename B, typename Out, typename F>
void Map2Distinct(const A* __restrict a, const B* __restrict b, Out* __restrict dst, int32_t n,
                  F f) {
  int32_t i = 0;
  for (; n - i >= Block; i += Block) {
    PrefetchAheadOf(a, i, n);
    PrefetchAheadOf(b, i, n);
    for (int32_t k = 0; k < Block; ++k) dst[i + k] = f(a[i + k], b[i + k]);
  }
  for (; i < n; ++i) dst[i] = f(a[i], b[i]);
}

// dst := f(dst, other), the destination being one of the operands.
template <typename T, typename U, typename F>
void Map2Into(T* __restrict data, const U* __restrict other, int32_t n, F f) {
  int32_t i = 0;
  for (; n - i >= Block; i += Block) {
    PrefetchAheadOf(data, i, n);
    PrefetchAheadOf(other, i, n);
    for (int32_t k = 0; k < Block; ++k) data[i + k] = f(data[i + k], other[i + k]);
  }
  for (; i < n; ++i) data[i] = f(data[i], other[i]);
}

// dst[i] := f(a[i], b[i]); dst may be a or b, or overlap them from below.
template <typename A, typename B, typename Out, typename F>
void Map2(const A* a, const B* b, Out* dst, int32_t n, F f) {
  const bool overA = Overlap(a, std::size_t(n) * sizeof(A), dst, std::size_t(n) * sizeof(Out));
  const bool overB = Overlap(b, std::size_t(n) * sizeof(B), dst, std::size_t(n) * sizeof(Out));
  if (!overA && !overB) {
    Map2Distinct(a, b, dst, n, f);
    return;
  }
  if constexpr (sizeof(A) == sizeof(Out)) {
    if (static_cast<const void*>(a) == dst && !overB) {
      Map2Into(dst, b, n, [f](Out x, B y) {
        A v;
        std::memcpy(&v, &x, sizeof v);
        return f(v, y);
      });
      return;
    }
  }
  if constexpr (sizeof(B) == sizeof(Out)) {
    if (static_cast<const void*>(b) == dst && !overA) {
      Map2Into(dst, a, n, [f](Out x, A y) {
        B v;
        std::memcpy(&v, &x, sizeof v);
        return f(y, v);
      });
      return;
    }
  }
  A inA[Block];
  B inB[Block];
  Out out[Block];
  for (int32_t i = 0; i < n; i += Block) {
    const int32_t count = n - i < Block ? n - i : Block;
    std::memcpy(inA, a + i, std::size_t(count) * sizeof(A));
    std::memcpy(inB, b + i, std::size_t(count) * sizeof(B));
    for (int32_t k = 0; k < count; ++k) out[k] = f(inA[k], inB[k]);
    std::memcpy(dst + i, out, std::size_t(count) * sizeof(Out));
  }
}

// Copies n elements of the given size through CopyArray_Bytes, whose count
// is a 32-bit byte count: large arrays go in pieces, taken from the end when
// the destination lies above an overlapping source.
void CopyElements(const void* src, void* dst, int32_t n, int32_t size) {
  if (src == nullptr || dst == nullptr || n < 1) return;
  const int32_t perPiece = INT32_MAX / size;
  const auto* s = static_cast<const unsigned char*>(src);
  auto* d = static_cast<unsigned char*>(dst);
  if (n <= perPiece) {
    CopyArray_Bytes(s, d, n * size);
  } else if (d < s) {
    for (int32_t i = 0; i < n; i += perPiece) {
      const int32_t count = n - i < perPiece ? n - i : perPiece;
      CopyArray_Bytes(s + std::size_t(i) * size, d + std::size_t(i) * size, count * size);
    }
  } else {
    for (int32_t end = n; end > 0; end -= perPiece) {
      const int32_t count = end < perPiece ? end : perPiece;
      const std::size_t first = std::size_t(end - count) * size;
      CopyArray_Bytes(s + first, d + first, count * size);
    }
  }
}

// The summing step shared by the sum and the mean.
double SumAndCount(const float* src, int32_t n, bool skipInvalid, int32_t& count) {
  double sum = 0.0;
  if (!skipInvalid) {
    for (int32_t i = 0; i < n; ++i) sum += src[i];
    count = n;
    return sum;
  }
  count = 0;
  for (int32_t i = 0; i < n; ++i) {
    const double x = src[i];
    if (IsValidNumber_LongMath(x)) {
      sum += x;
      ++count;
    }
  }
  return sum;
}

}  // namespace

void Set_VectorReal(float* dst, int32_t n, double value) {
  if (dst == nullptr || n < 1) return;
  const float v = static_cast<float>(value);
  for (int32_t i = 0; i < n; ++i) dst[i] = v;
}

void Copy_VectorReal(const float* src, float* dst, int32_t n) {
  CopyElements(src, dst, n, sizeof(float));
}

void CopySkip_VectorReal(const float* src, float* dst, int32_t n, int32_t srcStride,
                         int32_t dstStride) {
  if (src == nullptr || dst == nullptr || n < 1) return;
  for (int32_t j = 0; j < n; ++j)
    dst[std::ptrdiff_t(j) * dstStride] = src[std::ptrdiff_t(j) * srcStride];
}

void Negate_VectorReal(const float* src, float* dst, int32_t n) {
  if (src == nullptr || dst == nullptr || n < 1) return;
  Map(src, dst, n, [](float x) { return -x; });
}

void Offset_VectorReal(const float* src, float* dst, int32_t n, double offset) {
  if (src == nullptr || dst == nullptr || n < 1) return;
  if (offset == 0.0) {
    Copy_VectorReal(src, dst, n);
  } else {
    Map(src, dst, n, [offset](float x) { return static_cast<float>(double(x) + offset); });
  }
}

void Scale_VectorReal(const float* src, float* dst, int32_t n, double factor, double offset) {
  if (src == nullptr || dst == nullptr || n < 1) return;
  if (factor == 0.0) {
    Set_VectorReal(dst, n, offset);
  } else if (factor == 1.0) {
    Offset_VectorReal(src, dst, n, offset);
  } else if (factor == -1.0) {
    if (offset == 0.0) {
      Negate_VectorReal(src, dst, n);
    } else {
      Map(src, dst, n, [offset](float x) { return static_cast<float>(offset - double(x)); });
    }
  } else if (offset == 0.0) {
    Map(src, dst, n, [factor](float x) { return static_cast<float>(double(x) * factor); });
  } else {
    Map(src, dst, n,
        [factor, offset](float x) { return static_cast<float>(double(x) * factor + offset); });
  }
}

void Compress_VectorReal(const float* src, float* dst, int32_t n, int32_t factor, double scale,
                         double offset) {
  if (src == nullptr || dst == nullptr || factor < 1 || n < factor || n % factor != 0) return;
  if (factor == 1) {
    Scale_VectorReal(src, dst, n, scale, offset);
    return;
  }
  const double groupScale = scale / factor;
  const int32_t groups = n / factor;
  for (int32_t k = 0; k < groups; ++k) {
    const float* group = src + std::ptrdiff_t(k) * factor;
    double sum = 0.0;
    for (int32_t i = 0; i < factor; ++i) sum += group[i];
    dst[k] = static_cast<float>(sum * groupScale + offset);
  }
}

double Sum_VectorReal(const float* src, int32_t n, bool skipInvalid) {
  if (src == nullptr || n < 1) return 0.0;
  int32_t count = 0;
  return SumAndCount(src, n, skipInvalid, count);
}

double Mean_VectorReal(const float* src, int32_t n, bool skipInvalid) {
  if (src == nullptr || n < 1) return 0.0;
  int32_t count = 0;
  const double sum = SumAndCount(src, n, skipInvalid, count);
  if (count >= 1) return sum / count;
  return skipInvalid ? NaN_LongMath : 0.0;  // nothing valid to average
}

double ScalarProduct_VectorReal(const float* a, const float* b, int32_t n) {
  if (a == nullptr || b == nullptr || n < 1) return 0.0;
  double total = 0.0;
  for (int32_t i = 0; i < n; ++i) total += double(a[i]) * double(b[i]);
  return total;
}

void Limits_VectorReal(const float* src, int32_t n, double& min, double& max, int32_t& minIndex,
                       int32_t& maxIndex, bool includeZeros) {
  minIndex = 0;
  maxIndex = 0;
  if (src == nullptr) return;
  if (n < 1) {
    min = 0.0;
    max = 0.0;
    return;
  }
  min = src[0];
  max = src[0];
  const auto counted = [includeZeros](double x) {
    return IsValidNumber_LongMath(x) && (includeZeros || x != 0.0);
  };
  int32_t k = 0;
  while (k < n && !counted(src[k])) ++k;
  if (k >= n) return;
  min = src[k];
  max = src[k];
  minIndex = k;
  maxIndex = k;
  for (int32_t i = k; i < n; ++i) {
    const double x = src[i];
    if (!counted(x)) continue;
    if (min > x) {
      min = x;
      minIndex = i;
    } else if (x > max) {
      max = x;
      maxIndex = i;
    }
  }
}

void Add_VectorReal(const float* a, const float* b, float* dst, int32_t n) {
  if (a == nullptr || b == nullptr || dst == nullptr || n < 1) return;
  Map2(a, b, dst, n, [](float x, float y) { return x + y; });
}

void Subtract_VectorReal(const float* a, const float* b, float* dst, int32_t n) {
  if (a == nullptr || b == nullptr || dst == nullptr || n < 1) return;
  Map2(a, b, dst, n, [](float x, float y) { return x - y; });
}

void Multiply_VectorReal(const float* a, const float* b, float* dst, int32_t n) {
  if (a == nullptr || b == nullptr || dst == nullptr || n < 1) return;
  Map2(a, b, dst, n, [](float x, float y) { return x * y; });
}

void Divide_VectorReal(const float* a, const float* b, float* dst, int32_t n) {
  if (a == nullptr || b == nullptr || dst == nullptr || n < 1) return;
  Map2(a, b, dst, n, [](float x, float y) { return x / y; });
}

void ScaleAndAdd_VectorReal(const float* a, const float* b, float* dst, int32_t n, double factor) {
  if (a == nullptr || b == nullptr || dst == nullptr || n < 1) return;
  if (factor == 0.0) {
    Copy_VectorReal(b, dst, n);
  } else if (factor == 1.0) {
    Add_VectorReal(a, b, dst, n);
  } else if (factor == -1.0) {
    Subtract_VectorReal(b, a, dst, n);
  } else {
    Map2(a, b, dst, n,
         [factor](float x, float y) { return static_cast<float>(double(x) * factor + double(y)); });
  }
}

void Inverse_VectorReal(const float* src, float* dst, int32_t n, double numerator) {
  if (src == nullptr || dst == nullptr || n < 1) return;
  Map(src, dst, n, [numerator](float x) { return static_cast<float>(numerator / double(x)); });
}

void Accumulate_VectorReal(const int16_t* src, const float* acc, float* dst, int32_t n) {
  if (src == nullptr || acc == nullptr || dst == nullptr || n < 1) return;
  Map2(src, acc, dst, n, [](int16_t s, float a) { return a + float(s); });
}

double Variance_VectorReal(const float* src, int32_t n, double& mean) {
  if (src == nullptr || n < 2) return 0.0;
  double sum = 0.0;
  double sumOfSquares = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    const double x = src[i];
    sum += x;
    sumOfSquares += x * x;
  }
  mean = sum / n;
  return (sumOfSquares - mean * sum) / (n - 1);
}

void Histogram_VectorReal(const float* src, int32_t n, double offset, double width, float* bins,
                          int32_t binCount, int32_t& below, int32_t& above) {
  if (src == nullptr || bins == nullptr || n < 1 || binCount < 1 || !(width > 0.0)) return;
  below = 0;
  above = 0;
  // The bins hold integer counts while counting and REALs afterwards; the
  // counts go through memcpy because the storage is declared as REAL.
  const int32_t zero = 0;
  for (int32_t b = 0; b < binCount; ++b) std::memcpy(bins + b, &zero, sizeof zero);
  for (int32_t i = 0; i < n; ++i) {
    const double v = (double(src[i]) + offset) / width;
    // A NaN is no value and belongs to no bin; infinities and values beyond
    // 32 bits saturate into below and above.
    if (v != v) continue;
    const int32_t b = Trunc_LongMath(v);
    if (b < 0) {
      ++below;
    } else if (b >= binCount) {
      ++above;
    } else {
      int32_t count;
      std::memcpy(&count, bins + b, sizeof count);
      ++count;
      std::memcpy(bins + b, &count, sizeof count);
    }
  }
  for (int32_t b = 0; b < binCount; ++b) {
    int32_t count;
    std::memcpy(&count, bins + b, sizeof count);
    bins[b] = static_cast<float>(count);
  }
}

void ShortToLong_VectorReal(const float* src, double* dst, int32_t n) {
  if (src == nullptr || dst == nullptr || n < 1) return;
  Map(src, dst, n, [](float x) { return double(x); });
}

void LongToShort_VectorReal(const double* src, float* dst, int32_t n) {
  if (src == nullptr || dst == nullptr || n < 1) return;
  Map(src, dst, n, [](double x) { return static_cast<float>(x); });
}

void FromInt32_VectorReal(const int32_t* src, float* dst, int32_t n) {
  if (src == nullptr || dst == nullptr || n < 1) return;
  Map(src, dst, n, [](int32_t x) { return static_cast<float>(x); });
}
