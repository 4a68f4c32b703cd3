/*
 * Builds and checks the fixed header that precedes one record in a file image.
 * MakeHeader_SingleBlockFile fills the header fields and packs them into the image through the
 * Bytes converter, then sums the whole image with the checksum field still 0 and packs that sum in
 * place. CheckHeader_SingleBlockFile takes the byte order from the header version, reads the
 * fields back through the same field list, then tests sizes, identifier, checksum and, under GLP,
 * expiry in that order, returning the first failure. TempBuffer_SingleBlockFile is one scratch
 * area handed to every caller.
 */
#include "storage/SingleBlockFile.h"

#include <cstring>

#include "runtime/Bytes.h"
#include "runtime/RealTime.h"
#include "runtime/VectorInt.h"
#include "storage/GLP.h"

// One buffer for all callers: each caller of TempBufferPart_SingleBlockFile gets the same start,
// so an earlier caller's contents are overwritten.
alignas(8) uint8_t TempBuffer_SingleBlockFile[TempBufferSize_SingleBlockFile];

namespace {

// The header's fields in file order; the one list reads (copy or swap) and
// writes (pack) them.
struct HeaderFields {
  char identifier[IdentifierLength_SingleBlockFile];
  uint16_t headerVersion;
  uint16_t recordVersion;
  int32_t headerSize;
  int32_t recordSize;
  char date[DateLength_SingleBlockFile];
  uint32_t checksum;
};

// Reads, swaps or packs according to the mode of the last InitProcs_Bytes call, so that call must
// come first.
void ConvertHeader(HeaderFields& h) {
  ProcessPoly8_Bytes(IdentifierOffset_SingleBlockFile, h.identifier,
                     IdentifierLength_SingleBlockFile);
  ProcessCard16_Bytes(HeaderVersionOffset_SingleBlockFile, h.headerVersion);
  ProcessCard16_Bytes(RecordVersionOffset_SingleBlockFile, h.recordVersion);
  ProcessInt32_Bytes(HeaderSizeOffset_SingleBlockFile, h.headerSize);
  ProcessInt32_Bytes(RecordSizeOffset_SingleBlockFile, h.recordSize);
  ProcessPoly8_Bytes(DateOffset_SingleBlockFile, h.date, DateLength_SingleBlockFile);
  ProcessCard32_Bytes(ChecksumOffset_SingleBlockFile, h.checksum);
}

// Up to 18 characters of an identifier, NUL-padded, as the header holds it.
void StoredIdentifier(ConstStringRef identifier, char (&stored)[IdentifierLength_SingleBlockFile + 1]) {
  std::memset(stored, 0, sizeof stored);
  int32_t n = Length_Strings(identifier);
  if (n > IdentifierLength_SingleBlockFile) n = IdentifierLength_SingleBlockFile;
  std::memcpy(stored, identifier.Chars, std::size_t(n));
}

}  // namespace

uint8_t* TempBufferPart_SingleBlockFile(int32_t size, int32_t& rounded, StringRef message) {
  rounded = 0;
  // Rounds up to a multiple of 64, e.g. 100 becomes 128; 64-bit arithmetic keeps sizes near the
  // int32 limit from overflowing.
  const int64_t up = (int64_t(size) + 63) / 64 * 64;
  if (size >= 0 && up <= TempBufferSize_SingleBlockFile) {
    rounded = int32_t(up);
    return TempBuffer_SingleBlockFile;
  }
  // A negative or oversized request gives null, rounded 0 and this message.
  Assign_Strings(message, "Temp. Buffer too small.");
  return nullptr;
}

bool MakeHeader_SingleBlockFile(ConstStringRef identifier, void* image, int32_t recordSize,
                                int32_t length, uint16_t recordVersion) {
  if (image == nullptr || length < HeaderSize_SingleBlockFile)
    return false;
  // Zeroes the header first so the gaps between fields are 0 in the sum.
  std::memset(image, 0, HeaderSize_SingleBlockFile);
  HeaderFields h{};
  char stored[IdentifierLength_SingleBlockFile + 1];
  StoredIdentifier(identifier, stored);
  std::memcpy(h.identifier, stored, sizeof h.identifier);
  h.headerVersion = HeaderVersion_SingleBlockFile;
  h.recordVersion = recordVersion;
  h.headerSize = HeaderSize_SingleBlockFile;
  h.recordSize = recordSize;
  char date[DateLength_SingleBlockFile + 1] = {};
  ToAltDate_RealTime(GetTime_RealTime(), date, false, false);
  std::memcpy(h.date, date, sizeof h.date);
  h.checksum = 0;
  // Mode 2 packs the fields into the image.
  InitProcs_Bytes(image, 2);
  ConvertHeader(h);
  // Sums all length bytes, record included, with the checksum field still 0, then packs the sum
  // into that field.
  h.checksum = uint32_t(Checksum8_VectorInt(image, length));
  ProcessCard32_Bytes(ChecksumOffset_SingleBlockFile, h.checksum);
  return true;
}

int32_t CheckHeader_SingleBlockFile(const void* image, int32_t length, ConstStringRef identifier,
                                    StringRef date, int32_t& headerSize, int32_t& recordSize,
                                    uint16_t& recordVersion, bool& swapped) {
  Clear_Strings(date);
  headerSize = 0;
  recordSize = 0;
  recordVersion = 0;
  swapped = false;
  // An image too short for the header has no fields to read.
  if (image == nullptr || length < HeaderSize_SingleBlockFile)
    return BadSizes_SingleBlockFile;
  const auto* bytes = static_cast<const uint8_t*>(image);
  uint16_t native = 0;
  std::memcpy(&native, bytes + HeaderVersionOffset_SingleBlockFile, sizeof native);
  // The version is read in native order; a value above the limit means the writer had the other
  // byte order.
  swapped = native > SwappedAbove_SingleBlockFile;
  // The read modes only read the image.
  InitProcs_Bytes(const_cast<void*>(image), swapped ? 1 : 0);
  HeaderFields h{};
  ConvertHeader(h);
  headerSize = h.headerSize;
  recordSize = h.recordSize;
  recordVersion = h.recordVersion;

  // A date without dashes at positions 2 and 6 leaves the returned date empty.
  if (h.date[0] != 0 && h.date[2] == '-' && h.date[6] == '-') {
    char text[DateLength_SingleBlockFile + 1] = {};
    std::memcpy(text, h.date, sizeof h.date);
    Assign_Strings(date, text);
  }

  // Header and record must fit in length; the 64-bit sum keeps large sizes from wrapping.
  if (h.headerSize < HeaderSize_SingleBlockFile || h.recordSize < 0 ||
      int64_t(h.headerSize) + h.recordSize > length)
    return BadSizes_SingleBlockFile;

  // The writer keeps the first 18 characters of a longer identifier, so those
  // are what a file of that identifier holds.
  char expected[IdentifierLength_SingleBlockFile + 1];
  StoredIdentifier(identifier, expected);
  char found[IdentifierLength_SingleBlockFile + 1] = {};
  std::memcpy(found, h.identifier, sizeof h.identifier);
  if (!Equal_Strings(found, expected))
    return WrongIdentifier_SingleBlockFile;

  // The sum was taken with the checksum field 0: leave its four bytes out.
  if (h.headerVersion >= HeaderVersion_SingleBlockFile) {
    uint32_t sum = uint32_t(Checksum8_VectorInt(image, length));
    for (int32_t i = 0; i < 4; ++i) sum -= bytes[ChecksumOffset_SingleBlockFile + i];
    if (sum != h.checksum)
      return BadChecksum_SingleBlockFile;
  }

  if (Enforce_GLP) {
    double age = 0.0;
    // The expiry check gets the date text taken above, which is empty when the header's date was
    // not accepted.
    if (!CheckExpiration_GLP(date, age))
      return Expired_SingleBlockFile;
  }
  return Valid_SingleBlockFile;
}
