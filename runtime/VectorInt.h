#pragma once
#include <cstdint>

// Element-wise routines over arrays of INT16, the raw sample format of the
// AD/DA interfaces: conversions to and from the real types, INT32
// accumulators, sums and limits, and the byte-sum checksums that protect
// file headers, EEPROM records and text files.
// A NIL address or n < 1 does nothing (functions give 0.0). Source and
// destination may be the same array wherever the destination element is no
// wider than the source element.

void Set_VectorInt(int16_t* dst, int32_t n, int16_t value);
void Copy_VectorInt(const int16_t* src, int16_t* dst, int32_t n);
// dst[j*dstStride] := src[j*srcStride] for j = 0..n-1 (strides in elements).
void CopySkip_VectorInt(const int16_t* src, int16_t* dst, int32_t n, int32_t srcStride,
                        int32_t dstStride);
// 16-bit wrap: -(-32768) stays -32768.
void Negate_VectorInt(const int16_t* src, int16_t* dst, int32_t n);
// With clip the sum is limited to -32768..32767, without it wraps.
void Offset_VectorInt(const int16_t* src, int16_t* dst, int32_t n, int16_t offset, bool clip);
// dst := TRUNC(src*factor + offset); see the rules in the source.
void Scale_VectorInt(const int16_t* src, int16_t* dst, int32_t n, double factor, double offset,
                     bool clip);
// n DIV factor means of factor consecutive elements, truncated toward zero.
void CompressInt_VectorInt(const int16_t* src, int16_t* dst, int32_t n, int32_t factor);
double Sum_VectorInt(const int16_t* src, int32_t n);
double Mean_VectorInt(const int16_t* src, int32_t n);
double ScalarProduct_VectorInt(const int16_t* a, const int16_t* b, int32_t n);
// Minimum and maximum with their first indices; includeZeros FALSE skips zeros.
// A NIL address leaves min and max alone, n < 1 gives 0; the indices are 0.
void Limits_VectorInt(const int16_t* src, int32_t n, int32_t& min, int32_t& max, int32_t& minIndex,
                      int32_t& maxIndex, bool includeZeros);

// dst := acc + src with 32-bit wrap.
void AccumArray32_VectorInt(const int16_t* src, const int32_t* acc, int32_t* dst, int32_t n);
// dst := src DIV divisor, low 16 bits; divisor 0 gives 32767, |divisor| >= 32768 gives 0.
void DivArray32_VectorInt(const int32_t* src, int16_t* dst, int32_t n, int32_t divisor);

void Float_VectorInt(const int16_t* src, float* dst, int32_t n);
void LFloat_VectorInt(const int16_t* src, double* dst, int32_t n);
// ROUND (halves away from zero), low 16 bits of the 32-bit result kept.
void Round_VectorInt(const float* src, int16_t* dst, int32_t n);
void LRound_VectorInt(const double* src, int16_t* dst, int32_t n);
// dst := ROUND(src*factor + offset), clipped to -32768..32767 when clip is set.
void ScaleAndRound_VectorInt(const float* src, int16_t* dst, int32_t n, double factor,
                             double offset, bool clip);

// Sums modulo 2^32 over length bytes: of every byte; of the 16-bit words and
// an odd last byte; of the 32-bit words and the 1 to 3 bytes left (as a byte,
// a 16-bit word, or a 16-bit word and a byte). Words are in host byte order.
// A length below 1 or a NIL address gives 0.
int32_t Checksum8_VectorInt(const void* address, int32_t length);
int32_t Checksum16_VectorInt(const void* address, int32_t length);
int32_t Checksum32_VectorInt(const void* address, int32_t length);
