/*
 * Small helpers shared by the driver. The argument check prints a failed condition to standard
 * error and hands the result back, so callers can turn it into a status. The strided copies move
 * samples between a plain array and one slot of interleaved frames. The little-endian reads and
 * writes are built from 16-bit halves, so they give the same bytes on any host. The text copy is
 * bounded, and the last helper rounds up to a multiple.
 */
#include "Common/Tavi44/Driver/Tavi44Utility.h"

#include <cstdio>
#include <cstring>

bool Tavi44Utility_Require(bool condition, const char* file, unsigned line, const char* text) {
  if (!condition) std::fprintf(stderr, "%s:%u: failed assertion `%s'\n", file, line, text);
  return condition;
}

void Tavi44Utility_InterleavedWrite(int32_t count, const int16_t* source, int16_t* target,
                                    int32_t target_increment) {
  // The index is multiplied in 64 bits, so a large count times the stride cannot overflow int32
  // before it is used. For example, count 3 with increment 2 fills target places 0, 2 and 4.
  for (int32_t i = 0; i < count; ++i) target[int64_t(i) * target_increment] = source[i];
}

void Tavi44Utility_InterleavedRead(int32_t count, const int16_t* source, int16_t* target,
                                   int32_t source_increment) {
  for (int32_t i = 0; i < count; ++i) target[i] = source[int64_t(i) * source_increment];
}

uint16_t Tavi44Utility_GetLE16(const uint8_t* bytes) { return uint16_t(bytes[0] | (bytes[1] << 8)); }

uint32_t Tavi44Utility_GetLE32(const uint8_t* bytes) {
  // Bytes 0-1 give the low half and bytes 2-3 the high half. Bytes 01 02 03 04 therefore read as
  // 0x04030201.
  return uint32_t(Tavi44Utility_GetLE16(bytes)) | (uint32_t(Tavi44Utility_GetLE16(bytes + 2)) << 16);
}

uint64_t Tavi44Utility_GetLE64(const uint8_t* bytes) {
  return uint64_t(Tavi44Utility_GetLE32(bytes)) | (uint64_t(Tavi44Utility_GetLE32(bytes + 4)) << 32);
}

void Tavi44Utility_PutLE16(uint8_t* bytes, uint16_t value) {
  bytes[0] = uint8_t(value);
  bytes[1] = uint8_t(value >> 8);
}

void Tavi44Utility_PutLE32(uint8_t* bytes, uint32_t value) {
  Tavi44Utility_PutLE16(bytes, uint16_t(value));
  Tavi44Utility_PutLE16(bytes + 2, uint16_t(value >> 16));
}

void Tavi44Utility_PutLE64(uint8_t* bytes, uint64_t value) {
  Tavi44Utility_PutLE32(bytes, uint32_t(value));
  Tavi44Utility_PutLE32(bytes + 4, uint32_t(value >> 32));
}

void Tavi44Utility_CopyText(char* target, int32_t size, const char* source) {
  if (target == nullptr || size < 1) return;
  // Bounding strnlen to size - 1 leaves room for the terminator even when the source is longer or
  // unterminated. A null source copies nothing and leaves an empty text. Size 3 with "No error"
  // keeps "No".
  size_t n = source == nullptr ? 0 : strnlen(source, size_t(size - 1));
  if (n > 0) std::memcpy(target, source, n);
  target[n] = 0;
}

// Adding step - 1 before the truncating division pushes any remainder up to the next multiple.
// With step 4, value 5 gives 8/4*4 = 8, and value 8 stays 8.
int64_t Tavi44Utility_RoundUp(int64_t value, int64_t step) { return (value + step - 1) / step * step; }
