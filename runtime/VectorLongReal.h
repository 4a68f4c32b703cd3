#pragma once
#include <cstdint>

// Element-wise routines over arrays of LONGREAL: set, copy, negate, offset,
// scale, compress, mean, limits, and the conversion from INT32.
// A NIL address or n < 1 does nothing (functions give 0.0). Source and
// destination may be the same array.

void Set_VectorLongReal(double* dst, int32_t n, double value);
void Copy_VectorLongReal(const double* src, double* dst, int32_t n);
// Flips the sign bit, also of NaN and zero.
void Negate_VectorLongReal(const double* src, double* dst, int32_t n);
void Offset_VectorLongReal(const double* src, double* dst, int32_t n, double offset);
void Scale_VectorLongReal(const double* src, double* dst, int32_t n, double factor, double offset);
// Needs n a multiple of factor: n DIV factor results mean*scale + offset.
void Compress_VectorLongReal(const double* src, double* dst, int32_t n, int32_t factor,
                             double scale, double offset);
double Mean_VectorLongReal(const double* src, int32_t n, bool skipInvalid);
// As Limits_VectorReal.
void Limits_VectorLongReal(const double* src, int32_t n, double& min, double& max,
                           int32_t& minIndex, int32_t& maxIndex, bool includeZeros);
// Exact; nothing for n < 1.
void FromInt32_VectorLongReal(const int32_t* src, double* dst, int32_t n);
