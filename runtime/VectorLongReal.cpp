#include "runtime/VectorLongReal.h"

#include <cstddef>

#include "runtime/Bytes.h"
#include "runtime/LongMath.h"

// Every routine here reads and writes elements of one type (the conversion
// from INT32 writes a wider array, which may not overlap its source), so the
// plain loops are correct for the same array as source and destination.

namespace {

// Copies n doubles through CopyArray_Bytes, whose count is a 32-bit byte
// count: large arrays go in pieces, taken from the end when the destination
// lies above an overlapping source.
void CopyElements(const double* src, double* dst, int32_t n) {
  if (src == nullptr || dst == nullptr || n < 1) return;
  constexpr int32_t perPiece = INT32_MAX / int32_t(sizeof(double));
  if (n <= perPiece) {
    CopyArray_Bytes(src, dst, n * int32_t(sizeof(double)));
  } else if (dst < src) {
    for (int32_t i = 0; i < n; i += perPiece) {
      const int32_t count = n - i < perPiece ? n - i : perPiece;
      CopyArray_Bytes(src + i, dst + i, count * int32_t(sizeof(double)));
    }
  } else {
    for (int32_t end = n; end > 0; end -= perPiece) {
      const int32_t count = end < perPiece ? end : perPiece;
      CopyArray_Bytes(src + (end - count), dst + (end - count), count * int32_t(sizeof(double)));
    }
  }
}

}  // namespace

void Set_VectorLongReal(double* dst, int32_t n, double value) {
  if (dst == nullptr || n < 1) return;
  for (int32_t i = 0; i < n; ++i) dst[i] = value;
}

void Copy_VectorLongReal(const double* src, double* dst, int32_t n) { CopyElements(src, dst, n); }

void Negate_VectorLongReal(const double* src, double* dst, int32_t n) {
  if (src == nullptr || dst == nullptr || n < 1) return;
  for (int32_t i = 0; i < n; ++i) dst[i] = -src[i];
}

void Offset_VectorLongReal(const double* src, double* dst, int32_t n, double offset) {
  if (src == nullptr || dst == nullptr || n < 1) return;
  if (offset == 0.0) {
    Copy_VectorLongReal(src, dst, n);
    return;
  }
  for (int32_t i = 0; i < n; ++i) dst[i] = src[i] + offset;
}

void Scale_VectorLongReal(const double* src, double* dst, int32_t n, double factor, double offset) {
  if (src == nullptr || dst == nullptr || n < 1) return;
  if (factor == 0.0) {
    Set_VectorLongReal(dst, n, offset);
  } else if (factor == 1.0) {
    Offset_VectorLongReal(src, dst, n, offset);
  } else if (factor == -1.0) {
    if (offset == 0.0) {
      Negate_VectorLongReal(src, dst, n);
    } else {
      for (int32_t i = 0; i < n; ++i) dst[i] = offset - src[i];
    }
  } else if (offset == 0.0) {
    for (int32_t i = 0; i < n; ++i) dst[i] = src[i] * factor;
  } else {
    for (int32_t i = 0; i < n; ++i) dst[i] = src[i] * factor + offset;
  }
}

void Compress_VectorLongReal(const double* src, double* dst, int32_t n, int32_t factor,
                             double scale, double offset) {
  if (src == nullptr || dst == nullptr || factor < 1 || n < factor || n % factor != 0) return;
  if (factor == 1) {
    Scale_VectorLongReal(src, dst, n, scale, offset);
    return;
  }
  const double groupScale = scale / factor;
  const int32_t groups = n / factor;
  for (int32_t k = 0; k < groups; ++k) {
    const double* group = src + std::ptrdiff_t(k) * factor;
    double sum = 0.0;
    for (int32_t i = 0; i < factor; ++i) sum += group[i];
    dst[k] = sum * groupScale + offset;
  }
}

double Mean_VectorLongReal(const double* src, int32_t n, bool skipInvalid) {
  if (src == nullptr || n < 1) return 0.0;
  double sum = 0.0;
  int32_t count = 0;
  if (skipInvalid) {
    for (int32_t i = 0; i < n; ++i) {
      if (IsValidNumber_LongMath(src[i])) {
        sum += src[i];
        ++count;
      }
    }
  } else {
    for (int32_t i = 0; i < n; ++i) sum += src[i];
    count = n;
  }
  if (count >= 1) return sum / count;
  return skipInvalid ? NaN_LongMath : 0.0;  // nothing valid to average
}

void Limits_VectorLongReal(const double* src, int32_t n, double& min, double& max,
                           int32_t& minIndex, int32_t& maxIndex, bool includeZeros) {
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

void FromInt32_VectorLongReal(const int32_t* src, double* dst, int32_t n) {
  if (src == nullptr || dst == nullptr || n < 1) return;
  for (int32_t i = 0; i < n; ++i) dst[i] = src[i];
}
