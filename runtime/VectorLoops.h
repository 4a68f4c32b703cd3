#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "runtime/Bytes.h"
#include "runtime/LongMath.h"

// The loop machinery behind VectorInt, VectorReal and VectorLongReal: blocked
// element-wise maps with prefetch and overlap handling, the pieced copy, and
// the sum and limit scans. Internal to runtime/: no module exports these.
// A module whose maps should vectorise over floating-point compares sets
// `#pragma GCC optimize("no-trapping-math")` before including this header, so
// that these templates compile with the same setting as its own code and
// inline into it.

namespace vector_loops {

// Elements per step of the loops below. A fixed inner count lets the
// compiler vectorise even where it does not version loops for unknown
// counts, and bounds the local buffers of the overlapping case.
constexpr int32_t Block = 256;

inline bool Overlap(const void* a, std::size_t aBytes, const void* b, std::size_t bBytes) {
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

// Copies n elements through CopyArray_Bytes, whose count is a 32-bit byte
// count: large arrays go in pieces, taken from the end when the destination
// lies above an overlapping source.
template <typename T>
void CopyElements(const T* src, T* dst, int32_t n) {
  if (src == nullptr || dst == nullptr || n < 1) return;
  constexpr int32_t size = int32_t(sizeof(T));
  constexpr int32_t perPiece = INT32_MAX / size;
  if (n <= perPiece) {
    CopyArray_Bytes(src, dst, n * size);
  } else if (dst < src) {
    for (int32_t i = 0; i < n; i += perPiece) {
      const int32_t count = n - i < perPiece ? n - i : perPiece;
      CopyArray_Bytes(src + i, dst + i, count * size);
    }
  } else {
    for (int32_t end = n; end > 0; end -= perPiece) {
      const int32_t count = end < perPiece ? end : perPiece;
      CopyArray_Bytes(src + (end - count), dst + (end - count), count * size);
    }
  }
}

// The LONGREAL sum of the elements and how many were summed; skipInvalid
// leaves NaN and infinities out of both.
template <typename T>
double SumAndCount(const T* src, int32_t n, bool skipInvalid, int32_t& count) {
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

// The mean of the elements: of the valid ones with skipInvalid, NaN when
// none is; 0.0 for a NIL address or n < 1.
template <typename T>
double MeanOf(const T* src, int32_t n, bool skipInvalid) {
  if (src == nullptr || n < 1) return 0.0;
  int32_t count = 0;
  const double sum = SumAndCount(src, n, skipInvalid, count);
  if (count >= 1) return sum / count;
  return skipInvalid ? NaN_LongMath : 0.0;  // nothing valid to average
}

// The means of the groups of factor elements, each times scale plus offset:
// n DIV factor results, summed in LONGREAL.
template <typename T>
void CompressGroups(const T* src, T* dst, int32_t n, int32_t factor, double scale, double offset) {
  const double groupScale = scale / factor;
  const int32_t groups = n / factor;
  for (int32_t k = 0; k < groups; ++k) {
    const T* group = src + std::ptrdiff_t(k) * factor;
    double sum = 0.0;
    for (int32_t i = 0; i < factor; ++i) sum += group[i];
    dst[k] = static_cast<T>(sum * groupScale + offset);
  }
}

// Minimum and maximum of the elements that counted(x) accepts, with their
// first indices. A NIL address leaves min and max alone, n < 1 gives 0;
// with nothing counted, both are the first element and the indices 0.
template <typename T, typename V, typename Counted>
void LimitsOf(const T* src, int32_t n, V& min, V& max, int32_t& minIndex, int32_t& maxIndex,
              Counted counted) {
  minIndex = 0;
  maxIndex = 0;
  if (src == nullptr) return;
  if (n < 1) {
    min = 0;
    max = 0;
    return;
  }
  min = src[0];
  max = src[0];
  int32_t k = 0;
  while (k < n && !counted(V(src[k]))) ++k;
  if (k >= n) return;
  min = src[k];
  max = src[k];
  minIndex = k;
  maxIndex = k;
  for (int32_t i = k; i < n; ++i) {
    const V x = src[i];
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

// dst[j*dstStride] := src[j*srcStride] for j = 0..n-1.
template <typename T>
void CopyStrided(const T* src, T* dst, int32_t n, int32_t srcStride, int32_t dstStride) {
  if (src == nullptr || dst == nullptr || n < 1) return;
  for (int32_t j = 0; j < n; ++j)
    dst[std::ptrdiff_t(j) * dstStride] = src[std::ptrdiff_t(j) * srcStride];
}

}  // namespace vector_loops
