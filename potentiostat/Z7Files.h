#pragma once
#include <cstdint>

#include "potentiostat/Z7Scale.h"
#include "potentiostat/ZentoTypes.h"
#include "runtime/Strings.h"

// The byte images of the Zento 70 records: the 168-byte state image (state
// files and the amplifier states stored with every series) and the 316-byte
// scale image (scale files and the EEPROM scale record), written in the byte
// order of the writer, which each image records, and read with swapping when
// that order differs; the header checks and the serial file names.

constexpr int32_t StateImageSize_Z7Files = 168;
constexpr int32_t ScaleImageSize_Z7Files = 316;
constexpr int32_t RingScaleOffset_Z7Files = 320;
constexpr int32_t BufferSize_Z7Files = 1024;
// The size of a Zento 50 state image: the other value a second-record
// offset can hold.
constexpr int32_t Zento50StateSize_Z7Files = 200;

int32_t GetStateFileSize_Z7Files();
// 640 when the active state has a second amplifier, else 316.
int32_t GetScaleFileSize_Z7Files();
// The one buffer of 1024 bytes that serves all image conversions of the family.
uint8_t* GetBufferAdr_Z7Files();

// The kind byte at 106 in file coding, and back.
uint8_t KindToFile_Z7Files(uint8_t kind);
uint8_t KindFromFile_Z7Files(uint8_t code);

// The state image of source at buffer, next offset 168 when two, else 0; with
// two also the state that follows source at buffer + 168.
void StateToFile_Z7Files(const ZentoState* source, uint8_t* buffer, bool two);
// The state image at buffer into destination (cleared first). With two, the
// image the first one's INT16 at 160 points to goes into destination[1] --
// only when that offset is 168 and the image lies inside the size bytes of
// the block; otherwise the second state stays cleared.
void FileToState_Z7Files(const uint8_t* buffer, int32_t size, ZentoState* destination, bool swap, bool two);

// The scale image of source at buffer; with a second amplifier the ring's
// copy in Scales_Z7Scale follows at buffer + 320.
void ScaleToFile_Z7Files(const Z7ScaleRecord& source, uint8_t* buffer);
// One scale image into destination (cleared first): at buffer, or at buffer +
// 320 when the ring is the active amplifier of a two-amplifier model.
void FileToScale_Z7Files(const uint8_t* buffer, Z7ScaleRecord& destination, bool swap);
// One scale image at image into destination, whatever the active amplifier.
void ImageToScale_Z7Files(const uint8_t* image, Z7ScaleRecord& destination, bool swap);

// Identifier, byte order and version of an image; FALSE with Error_ZentoTypes
// 12 (identifier), 9 (version), 7 (serial number) or 8 (version letter).
bool CheckStateHeader_Z7Files(const uint8_t* buffer, bool& swap);
bool CheckScaleHeader_Z7Files(const uint8_t* buffer, bool& swap);

// Which layout wrote a state block: the kind byte at 106 (7 the Zento 50
// family), and for an unknown kind the record size at 160; never the
// identifier, which both families write.
bool IsZento50Block_Z7Files(const uint8_t* buffer, int32_t size, bool swap);

// The file part of path becomes the first two characters of base, the active
// scale's serial number and ".ZN7"; without a serial number base itself.
void SerializedName_Z7Files(StringRef path, ConstStringRef base);
