#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// Calibration files holding one record behind a 282-byte header: identifier,
// versions, sizes, date of writing and a byte-sum checksum over the whole file
// image. Numbers are in the writer's byte order; readers detect the other order.

// Header layout (byte offsets).
constexpr int32_t IdentifierOffset_SingleBlockFile = 0;
constexpr int32_t IdentifierLength_SingleBlockFile = 18;
constexpr int32_t HeaderVersionOffset_SingleBlockFile = 18;
constexpr int32_t RecordVersionOffset_SingleBlockFile = 20;
constexpr int32_t HeaderSizeOffset_SingleBlockFile = 22;
constexpr int32_t RecordSizeOffset_SingleBlockFile = 26;
constexpr int32_t DateOffset_SingleBlockFile = 30;
constexpr int32_t DateLength_SingleBlockFile = 12;
constexpr int32_t ChecksumOffset_SingleBlockFile = 276;
constexpr int32_t HeaderSize_SingleBlockFile = 282;     // also the record's offset
constexpr uint16_t HeaderVersion_SingleBlockFile = 203; // the first version with a checksum
constexpr uint16_t SwappedAbove_SingleBlockFile = 511;  // a header version read natively above it: other byte order

// Results of CheckHeader_SingleBlockFile.
constexpr int32_t Valid_SingleBlockFile = 0;
constexpr int32_t BadSizes_SingleBlockFile = 2;
constexpr int32_t WrongIdentifier_SingleBlockFile = 3;
constexpr int32_t BadChecksum_SingleBlockFile = 4;
constexpr int32_t Expired_SingleBlockFile = 5;

// Scratch area in which writers assemble a file image (header at 0, record at
// 282) before writing it; callers take parts of it rounded up to 64 bytes.
constexpr int32_t TempBufferSize_SingleBlockFile = 51200;
alignas(8) extern uint8_t TempBuffer_SingleBlockFile[TempBufferSize_SingleBlockFile];

// The start of TempBuffer_SingleBlockFile for size bytes; rounded := size taken
// up to the next multiple of 64. nullptr with message "Temp. Buffer too small."
// when that exceeds the area (or size is negative).
uint8_t* TempBufferPart_SingleBlockFile(int32_t size, int32_t& rounded, StringRef message);

// Fills the header at the image's start (native byte order, today's date) and
// its checksum over the first length bytes of the image; the record must stand
// at offset 282 already. FALSE (image untouched) for an image shorter than the
// header.
bool MakeHeader_SingleBlockFile(ConstStringRef identifier, void* image, int32_t recordSize,
                                int32_t length, uint16_t recordVersion);
// Checks the header of a file image of length bytes against the expected
// identifier and gives its date text, sizes, record version and byte order.
// The checksum of a header of version 203 or later is always verified and a
// mismatch is reported (4); whether to refuse such a file is the caller's
// decision (the policy is Check_GLP and Enforce_GLP). With Enforce_GLP an
// expired calibration gives 5. The image is not changed.
int32_t CheckHeader_SingleBlockFile(const void* image, int32_t length, ConstStringRef identifier,
                                    StringRef date, int32_t& headerSize, int32_t& recordSize,
                                    uint16_t& recordVersion, bool& swapped);
