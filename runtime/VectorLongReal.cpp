/*
 * Element-wise routines over double arrays. Scale picks a cheaper path for factors 0, 1 and -1 and
 * for a zero offset, handing off to Set, Offset or Negate. Compress, Mean and Limits delegate
 * their scans to the vector_loops templates.
 */
#include "runtime/VectorLongReal.h"


#include "runtime/LongMath.h"
#include "runtime/VectorLoops.h"

// Every routine here reads and writes elements of one type (the conversion
// from INT32 writes a wider array, which may not overlap its source), so the
// plain loops are correct for the same array as source and destination.

namespace {

using vector_loops::CompressGroups;
using vector_loops::CopyElements;
using vector_loops::LimitsOf;
using vector_loops::MeanOf;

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
    // With factor 0 no source element is read, so NaN or infinite samples also give offset.
    Set_VectorLongReal(dst, n, offset);
  } else if (factor == 1.0) {
    // A factor of 1 goes to Offset, which becomes a plain copy when offset is 0.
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
  // If factor < 1, n < factor or a ragged tail is left, dst is untouched; for example n 10 with
  // factor 3 writes nothing.
  if (src == nullptr || dst == nullptr || factor < 1 || n < factor || n % factor != 0) return;
  if (factor == 1) {
    Scale_VectorLongReal(src, dst, n, scale, offset);
    return;
  }
  // Example: factor 4 over 1, 2, 3, 4 with scale 2 and offset 1 gives 10 * (2 / 4) + 1 = 6.
  CompressGroups(src, dst, n, factor, scale, offset);
}

double Mean_VectorLongReal(const double* src, int32_t n, bool skipInvalid) {
  // With skipInvalid and no valid element the result is NaN; otherwise it is the sum over the
  // count summed.
  return MeanOf(src, n, skipInvalid);
}

void Limits_VectorLongReal(const double* src, int32_t n, double& min, double& max,
                           int32_t& minIndex, int32_t& maxIndex, bool includeZeros) {
  LimitsOf(src, n, min, max, minIndex, maxIndex, [includeZeros](double x) {
    // NaN and infinities are never counted, and zeros only with includeZeros; if nothing counts,
    // min and max are src[0] and both indices 0.
    return IsValidNumber_LongMath(x) && (includeZeros || x != 0.0);
  });
}

void FromInt32_VectorLongReal(const int32_t* src, double* dst, int32_t n) {
  if (src == nullptr || dst == nullptr || n < 1) return;
  for (int32_t i = 0; i < n; ++i) dst[i] = src[i];
}
