#pragma once
#include <cstdint>

#include "potentiostat/Z5Scale.h"
#include "potentiostat/ZentoTypes.h"
#include "runtime/Strings.h"

// The records a Zento 50 board keeps in its own EEPROM (the version record on
// page 0, "EEPROM_ZN500" and the serial number with the version letter; the
// 1024-byte scale image from page 4 with its checksum and byte-order flag),
// and the 200-byte Zento 50 state image of the data files.

constexpr int32_t ScalePage_Z5EEPROM = 4;
constexpr int32_t ScaleImageSize_Z5EEPROM = 1024;
constexpr int32_t ChecksumAt_Z5EEPROM = 32;
constexpr int32_t FlagAt_Z5EEPROM = 36;
// The byte-order flag of a record that was never written.
constexpr uint8_t EmptyFlag_Z5EEPROM = 173;
constexpr int32_t StateImageSize_Z5EEPROM = 200;

// All four address the board selected in the register layer.
bool ReadVersion_Z5EEPROM(StringRef version, StringRef message);
bool WriteVersion_Z5EEPROM(ConstStringRef version, StringRef message);
bool ReadScale_Z5EEPROM(Z5ScaleRecord& scale, StringRef message);
// The record leaves with its byte-order flag and checksum updated.
bool WriteScale_Z5EEPROM(Z5ScaleRecord& scale, StringRef message);

// The scale image in the host's byte order, checksum included (image holds
// 1024 bytes); the record's flag and checksum are updated.
void ScaleToImage_Z5EEPROM(Z5ScaleRecord& scale, uint8_t* image);
// Checks an image read from an EEPROM (empty flag, checksum, identifier,
// expiry under the calibration policy) and converts it into scale; scale is
// changed only on success. The image's checksum bytes are cleared.
bool ImageToScale_Z5EEPROM(uint8_t* image, Z5ScaleRecord& scale, StringRef message);

// The first state (and with two the second, 200 bytes on) as 200-byte
// images; the INT16 at 160 is 200 with two, else 0.
void StateToFile_Z5EEPROM(const ZentoState* states, uint8_t* buffer, bool two);
// The image at buffer into states[0] (cleared first); with two, the image
// that the INT16 at 160 points to into states[1] -- only when that offset is
// 200 and the image lies inside the size bytes of the block; otherwise the
// second state stays cleared.
void FileToState_Z5EEPROM(const uint8_t* buffer, int32_t size, ZentoState* states, bool swap, bool two);
// The buffer begins with "Z7STATE" (which both families write).
bool IsZento50StateFile_Z5EEPROM(const uint8_t* buffer);
