#pragma once
#include <cstdint>

// Element-wise routines over arrays of REAL, the format of traces in memory
// and of most analysis buffers: arithmetic, scaling, sums, means, variance,
// limits, histograms and the conversions to and from LONGREAL and INT32.
// A NIL address or n < 1 does nothing (functions give 0.0). Source and
// destination may be the same array wherever the destination element is no
// wider than the source element; ShortToLong_VectorReal may work in place too.

void Set_VectorReal(float* dst, int32_t n, double value);
void Copy_VectorReal(const float* src, float* dst, int32_t n);
void CopySkip_VectorReal(const float* src, float* dst, int32_t n, int32_t srcStride,
                         int32_t dstStride);
void Negate_VectorReal(const float* src, float* dst, int32_t n);
void Offset_VectorReal(const float* src, float* dst, int32_t n, double offset);
// dst := src*factor + offset, in LONGREAL.
void Scale_VectorReal(const float* src, float* dst, int32_t n, double factor, double offset);
// Needs n a multiple of factor: n DIV factor results mean*scale + offset.
void Compress_VectorReal(const float* src, float* dst, int32_t n, int32_t factor, double scale,
                         double offset);
// skipInvalid leaves NaN and infinities out of the sum and the count.
double Sum_VectorReal(const float* src, int32_t n, bool skipInvalid);
double Mean_VectorReal(const float* src, int32_t n, bool skipInvalid);
double ScalarProduct_VectorReal(const float* a, const float* b, int32_t n);
// Minimum and maximum of the valid elements with their first indices;
// includeZeros FALSE skips zeros as well. A NIL address leaves min and max
// alone, n < 1 gives 0; the indices are 0.
void Limits_VectorReal(const float* src, int32_t n, double& min, double& max, int32_t& minIndex,
                       int32_t& maxIndex, bool includeZeros);

void Add_VectorReal(const float* a, const float* b, float* dst, int32_t n);
void Subtract_VectorReal(const float* a, const float* b, float* dst, int32_t n);
void Multiply_VectorReal(const float* a, const float* b, float* dst, int32_t n);
void Divide_VectorReal(const float* a, const float* b, float* dst, int32_t n);
// dst := a*factor + b, in LONGREAL.
void ScaleAndAdd_VectorReal(const float* a, const float* b, float* dst, int32_t n, double factor);
// dst := numerator / src, in LONGREAL.
void Inverse_VectorReal(const float* src, float* dst, int32_t n, double numerator);
// dst := acc + src.
void Accumulate_VectorReal(const int16_t* src, const float* acc, float* dst, int32_t n);
// Sample variance over all n elements; sets mean. n < 2 gives 0.0, mean untouched.
double Variance_VectorReal(const float* src, int32_t n, double& mean);
// Counts TRUNC((x + offset) / width) into binCount bins, stored back as REAL;
// bins below 0 and from binCount on are counted in below and above, a NaN
// nowhere. Nothing at all happens unless width > 0 and binCount >= 1.
void Histogram_VectorReal(const float* src, int32_t n, double offset, double width, float* bins,
                          int32_t binCount, int32_t& below, int32_t& above);

// Exact; may convert in place (the same address for both).
void ShortToLong_VectorReal(const float* src, double* dst, int32_t n);
// IEEE rounding to single.
void LongToShort_VectorReal(const double* src, float* dst, int32_t n);
void FromInt32_VectorReal(const int32_t* src, float* dst, int32_t n);
