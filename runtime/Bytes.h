#pragma once
#include <cstdint>

// The record conversion switch: every binary record crosses between its file
// layout and its memory layout here, read in either byte order or packed for
// writing, through one list of (file offset, field) calls per record kind.
// Also the raw byte-array utilities (fill, copy, compare, byte reversal).
//
// A record converter calls the Process*_Bytes variables once per field in
// file order, e.g. ProcessInt32_Bytes(0, rec.Count);
// ProcessPoly8_Bytes(4, rec.Name, 80); ProcessSToLReal_Bytes(84, rec.Value).
// The same list reads (mode 0 or 1) and writes (mode 2) the record.
// A byte-swapped image of a record for tests: pack it (mode 2), read that
// image in swap mode (mode 1) into a second record, and pack the second one
// (a single-to-double field keeps its bits unless its reversed bytes happen
// to form a signalling NaN, which widening quiets).

// 0 copy (file image to memory, same byte order), 1 swap (file image to
// memory, other byte order), 2 pack (memory to file image, host order); any
// other value means copy.
using RecordConversionMode = uint8_t;

// First byte of the file image the conversion procedures address.
extern uint8_t* BasePtr_Bytes;

// The conversion procedures of the current mode, set only by InitProcs_Bytes.
// Single values take (file offset, field); the array members take
// (file offset, first element, element count) and do nothing for counts < 1.
extern void (*ProcessChar_Bytes)(uint32_t offset, char& field);
extern void (*ProcessBool_Bytes)(uint32_t offset, bool& field);
extern void (*ProcessByte_Bytes)(uint32_t offset, uint8_t& field);
extern void (*ProcessSet16_Bytes)(uint32_t offset, uint16_t& field);
extern void (*ProcessInt16_Bytes)(uint32_t offset, int16_t& field);
extern void (*ProcessCard16_Bytes)(uint32_t offset, uint16_t& field);
extern void (*ProcessWord16_Bytes)(uint32_t offset, uint16_t& field);
extern void (*ProcessInt32_Bytes)(uint32_t offset, int32_t& field);
extern void (*ProcessCard32_Bytes)(uint32_t offset, uint32_t& field);
extern void (*ProcessSReal_Bytes)(uint32_t offset, float& field);
extern void (*ProcessLReal_Bytes)(uint32_t offset, double& field);
// A 4-byte single in the file, an 8-byte double in memory.
extern void (*ProcessSToLReal_Bytes)(uint32_t offset, double& field);
// n bytes (texts, byte arrays), never reversed.
extern void (*ProcessPoly8_Bytes)(uint32_t offset, void* first, int32_t n);
extern void (*ProcessPoly16_Bytes)(uint32_t offset, void* first, int32_t n);
extern void (*ProcessPoly32_Bytes)(uint32_t offset, void* first, int32_t n);
extern void (*ProcessPoly64_Bytes)(uint32_t offset, void* first, int32_t n);
// n singles in the file (4-byte steps), n doubles in memory (8-byte steps).
extern void (*ProcessSToLReals_Bytes)(uint32_t offset, double* first, int32_t n);

// Points BasePtr_Bytes at base and all Process*_Bytes at the family of mode.
void InitProcs_Bytes(void* base, RecordConversionMode mode);
// Copy mode, no base.
void InitModule_Bytes();

// The members of the three families. Copy: field := file bytes unchanged.
// Swap: field := file bytes reversed within each value (one-byte values and
// byte arrays unchanged). Pack: file bytes := field in host order.
// A Boolean reads as TRUE for any non-zero file byte and is written as 0 or 1.
void CopyChar_Bytes(uint32_t offset, char& field);
void PackChar_Bytes(uint32_t offset, char& field);
void CopyBool_Bytes(uint32_t offset, bool& field);
void PackBool_Bytes(uint32_t offset, bool& field);
void CopyByte_Bytes(uint32_t offset, uint8_t& field);
void PackByte_Bytes(uint32_t offset, uint8_t& field);

void CopySet16_Bytes(uint32_t offset, uint16_t& field);
void SwapSet16_Bytes(uint32_t offset, uint16_t& field);
void PackSet16_Bytes(uint32_t offset, uint16_t& field);
void CopyInt16_Bytes(uint32_t offset, int16_t& field);
void SwapInt16_Bytes(uint32_t offset, int16_t& field);
void PackInt16_Bytes(uint32_t offset, int16_t& field);
void CopyCard16_Bytes(uint32_t offset, uint16_t& field);
void SwapCard16_Bytes(uint32_t offset, uint16_t& field);
void PackCard16_Bytes(uint32_t offset, uint16_t& field);
void CopyWord16_Bytes(uint32_t offset, uint16_t& field);
void SwapWord16_Bytes(uint32_t offset, uint16_t& field);
void PackWord16_Bytes(uint32_t offset, uint16_t& field);

void CopyInt32_Bytes(uint32_t offset, int32_t& field);
void SwapInt32_Bytes(uint32_t offset, int32_t& field);
void PackInt32_Bytes(uint32_t offset, int32_t& field);
void CopyCard32_Bytes(uint32_t offset, uint32_t& field);
void SwapCard32_Bytes(uint32_t offset, uint32_t& field);
void PackCard32_Bytes(uint32_t offset, uint32_t& field);
void CopySReal_Bytes(uint32_t offset, float& field);
void SwapSReal_Bytes(uint32_t offset, float& field);
void PackSReal_Bytes(uint32_t offset, float& field);
void CopyLReal_Bytes(uint32_t offset, double& field);
void SwapLReal_Bytes(uint32_t offset, double& field);
void PackLReal_Bytes(uint32_t offset, double& field);

// Widen the file's single to the field's double; narrowing rounds to the
// nearest single (too large a double becomes an infinity).
void CopySToLReal_Bytes(uint32_t offset, double& field);
void SwapSToLReal_Bytes(uint32_t offset, double& field);
void PackLToSReal_Bytes(uint32_t offset, double& field);

void CopyBytes8_Bytes(uint32_t offset, void* first, int32_t n);
void PackBytes8_Bytes(uint32_t offset, void* first, int32_t n);
void CopyBytes16_Bytes(uint32_t offset, void* first, int32_t n);
void SwapBytes16_Bytes(uint32_t offset, void* first, int32_t n);
void PackBytes16_Bytes(uint32_t offset, void* first, int32_t n);
void CopyBytes32_Bytes(uint32_t offset, void* first, int32_t n);
void SwapBytes32_Bytes(uint32_t offset, void* first, int32_t n);
void PackBytes32_Bytes(uint32_t offset, void* first, int32_t n);
void CopyBytes64_Bytes(uint32_t offset, void* first, int32_t n);
void SwapBytes64_Bytes(uint32_t offset, void* first, int32_t n);
void PackBytes64_Bytes(uint32_t offset, void* first, int32_t n);
void CopySToLReals_Bytes(uint32_t offset, double* first, int32_t n);
void SwapSToLReals_Bytes(uint32_t offset, double* first, int32_t n);
void PackLToSReals_Bytes(uint32_t offset, double* first, int32_t n);

// Byte utilities on plain memory; n is a byte or element count.
// TRUE when the n bytes at a and b are equal; FALSE when either is null;
// TRUE for n <= 0.
bool Equal_Bytes(const void* a, const void* b, int32_t n);
// Fills n bytes with value; nothing for null or n < 1.
void SetArray_Bytes(void* adr, int32_t n, uint8_t value);
// Copies n bytes, correct for overlapping ranges; nothing when either address
// is null, src = dst or n < 1.
void CopyArray_Bytes(const void* src, void* dst, int32_t n);
// dst := the n 2-, 4- or 8-byte elements of src, each byte-reversed; src and
// dst may be the same or overlap; nothing for null or n < 1.
void SwapByte2Array_Bytes(const void* src, void* dst, int32_t n);
void SwapByte4Array_Bytes(const void* src, void* dst, int32_t n);
void SwapByte8Array_Bytes(const void* src, void* dst, int32_t n);
// The member above for size 2, 4 or 8; nothing for any other size.
void SwapArray_Bytes(int32_t size, const void* src, void* dst, int32_t n);
int16_t SwappedInt16_Bytes(int16_t x);
uint16_t SwappedSet16_Bytes(uint16_t x);
int32_t SwappedInt32_Bytes(int32_t x);
uint32_t SwappedCard32_Bytes(uint32_t x);
