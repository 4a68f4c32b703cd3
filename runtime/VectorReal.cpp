// Vectorisation of the loops needs the compiler to treat floating-point
// compares as free of side effects; the program runs with floating-point
// exceptions masked and never reads their flags, so this changes no result.
// It precedes the includes so that the inline helpers of LongMath and the
// loops of VectorLoops compile with the same setting and inline into each
// other.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("no-trapping-math")
#endif

#include "runtime/VectorReal.h"

#include <cstring>

#include "runtime/LongMath.h"
#include "runtime/VectorLoops.h"

namespace {

using vector_loops::CompressGroups;
using vector_loops::CopyElements;
using vector_loops::CopyStrided;
using vector_loops::LimitsOf;
using vector_loops::Map;
using vector_loops::Map2;
using vector_loops::MeanOf;
using vector_loops::SumAndCount;

}  // namespace

void Set_VectorReal(float* dst, int32_t n, double value) {
  if (dst == nullptr || n < 1) return;
  // The double is narrowed to float once, before the loop, so every element receives the same
  // rounded value.
  const float v = static_cast<float>(value);
  for (int32_t i = 0; i < n; ++i) dst[i] = v;
}

void Copy_VectorReal(const float* src, float* dst, int32_t n) {
  CopyElements(src, dst, n);
}

void CopySkip_VectorReal(const float* src, float* dst, int32_t n, int32_t srcStride,
                         int32_t dstStride) {
  CopyStrided(src, dst, n, srcStride, dstStride);
}

void Negate_VectorReal(const float* src, float* dst, int32_t n) {
  if (src == nullptr || dst == nullptr || n < 1) return;
  Map(src, dst, n, [](float x) { return -x; });
}

void Offset_VectorReal(const float* src, float* dst, int32_t n, double offset) {
  if (src == nullptr || dst == nullptr || n < 1) return;
  // A zero offset goes straight to Copy_VectorReal and skips the float-to-double-and-back trip
  // that the general path makes for each element.
  if (offset == 0.0) {
    Copy_VectorReal(src, dst, n);
  } else {
    // Example: x = 1.5f and offset 0.25 give 1.75, computed in double and rounded to float once.
    Map(src, dst, n, [offset](float x) { return static_cast<float>(double(x) + offset); });
  }
}

void Scale_VectorReal(const float* src, float* dst, int32_t n, double factor, double offset) {
  if (src == nullptr || dst == nullptr || n < 1) return;
  // The branches run from the most special case to the least. Factor 0 ignores src and fills dst
  // with offset, so even a NaN in src yields offset. Factors 1 and -1 avoid the multiply. The last
  // two branches differ only in whether offset is added.
  if (factor == 0.0) {
    Set_VectorReal(dst, n, offset);
  } else if (factor == 1.0) {
    Offset_VectorReal(src, dst, n, offset);
  } else if (factor == -1.0) {
    if (offset == 0.0) {
      Negate_VectorReal(src, dst, n);
    } else {
      // With factor -1 the result is offset - x; for example, offset 10 and x = 3 give 7.
      Map(src, dst, n, [offset](float x) { return static_cast<float>(offset - double(x)); });
    }
  } else if (offset == 0.0) {
    Map(src, dst, n, [factor](float x) { return static_cast<float>(double(x) * factor); });
  } else {
    // Example: x = 3, factor 2 and offset 1 give 3*2 + 1 = 7, rounded to float only at the end.
    Map(src, dst, n,
        [factor, offset](float x) { return static_cast<float>(double(x) * factor + offset); });
  }
}

void Compress_VectorReal(const float* src, float* dst, int32_t n, int32_t factor, double scale,
                         double offset) {
  // Rejects an n smaller than factor or not a whole number of groups, such as n = 7 with factor 3,
  // and then leaves dst untouched. n = 6 with factor 3 passes and yields 2 results.
  if (src == nullptr || dst == nullptr || factor < 1 || n < factor || n % factor != 0) return;
  // A group of one is its own mean, so the result is src*scale + offset, which Scale_VectorReal
  // already computes with its shortcuts.
  if (factor == 1) {
    Scale_VectorReal(src, dst, n, scale, offset);
    return;
  }
  CompressGroups(src, dst, n, factor, scale, offset);
}

double Sum_VectorReal(const float* src, int32_t n, bool skipInvalid) {
  if (src == nullptr || n < 1) return 0.0;
  // SumAndCount also reports how many elements it took in; a sum has no use for that count, so it
  // is dropped here.
  int32_t count = 0;
  return SumAndCount(src, n, skipInvalid, count);
}

double Mean_VectorReal(const float* src, int32_t n, bool skipInvalid) {
  return MeanOf(src, n, skipInvalid);
}

double ScalarProduct_VectorReal(const float* a, const float* b, int32_t n) {
  if (a == nullptr || b == nullptr || n < 1) return 0.0;
  double total = 0.0;
  // Each float product is exact in double, because two 24-bit significands need at most 48 bits;
  // only the additions round.
  for (int32_t i = 0; i < n; ++i) total += double(a[i]) * double(b[i]);
  return total;
}

void Limits_VectorReal(const float* src, int32_t n, double& min, double& max, int32_t& minIndex,
                       int32_t& maxIndex, bool includeZeros) {
  // The predicate picks the elements that take part. With includeZeros false, x != 0.0 drops both
  // 0.0 and -0.0, since the two compare equal.
  LimitsOf(src, n, min, max, minIndex, maxIndex, [includeZeros](double x) {
    return IsValidNumber_LongMath(x) && (includeZeros || x != 0.0);
  });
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
  // The quotient stays in float; a zero in b gives an infinity, or a NaN for 0/0, under IEEE
  // division.
  Map2(a, b, dst, n, [](float x, float y) { return x / y; });
}

void ScaleAndAdd_VectorReal(const float* a, const float* b, float* dst, int32_t n, double factor) {
  if (a == nullptr || b == nullptr || dst == nullptr || n < 1) return;
  // Factor 0 reduces a*factor + b to b, ignoring even a NaN in a. Factor 1 reduces it to a + b,
  // and factor -1 to b - a, hence Subtract_VectorReal with b as the first operand.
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
  // A zero element gives an infinity for a nonzero numerator and a NaN for a zero one.
  Map(src, dst, n, [numerator](float x) { return static_cast<float>(numerator / double(x)); });
}

void Accumulate_VectorReal(const int16_t* src, const float* acc, float* dst, int32_t n) {
  if (src == nullptr || acc == nullptr || dst == nullptr || n < 1) return;
  // Every int16_t converts to float exactly, so only the addition rounds.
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
  // One pass suffices: sumOfSquares - mean*sum equals the sum of squared deviations. Example {1,
  // 2, 3}: sum 6, sumOfSquares 14, mean 2, (14 - 12) / 2 = 1.
  return (sumOfSquares - mean * sum) / (n - 1);
}

void Histogram_VectorReal(const float* src, int32_t n, double offset, double width, float* bins,
                          int32_t binCount, int32_t& below, int32_t& above) {
  // If the guard fails, below and above keep whatever the caller left in them, because they are
  // reset only after it. !(width > 0.0) also rejects a NaN width.
  if (src == nullptr || bins == nullptr || n < 1 || binCount < 1 || !(width > 0.0)) return;
  below = 0;
  above = 0;
  // The bins hold integer counts while counting and REALs afterwards; the
  // counts go through memcpy because the storage is declared as REAL.
  const int32_t zero = 0;
  for (int32_t b = 0; b < binCount; ++b) std::memcpy(bins + b, &zero, sizeof zero);
  for (int32_t i = 0; i < n; ++i) {
    // Example: x = 3, offset 0.5 and width 2 give v = 1.75, which truncates to bin 1.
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
    // A count up to 16777216 converts to float exactly.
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
  // Integers beyond 2^24 in magnitude round to the nearest float; for example, 16777217 becomes
  // 16777216.
  Map(src, dst, n, [](int32_t x) { return static_cast<float>(x); });
}
