#pragma once
#include <cstdint>

#include "patchclamp/K5Auto.h"
#include "patchclamp/K5Scale.h"
#include "runtime/Strings.h"

// The two calibration files of a Kova board: "Kova5-Scale" (282-byte header,
// 2048 data bytes; older files 1370 or 1322) and "Kova5-CFast" (9228 data
// bytes), in either byte order. The scale data block's field mapping also
// serves the amplifier EEPROM's record.

constexpr int32_t ScaleData_K5ScaleFiles = 2048;
constexpr int32_t ScaleFileSize_K5ScaleFiles = 2330;
constexpr int32_t CFastData_K5ScaleFiles = 9228;
constexpr int32_t CFastFileSize_K5ScaleFiles = 9510;
constexpr int32_t OldScaleData1_K5ScaleFiles = 1370;
constexpr int32_t OldScaleData2_K5ScaleFiles = 1322;

// File-search patterns of the selection dialogue.
extern char ScaleSearch_K5ScaleFiles[16];
extern char CFastSearch_K5ScaleFiles[16];

// Moves every field between the record and the data block at base (as
// InitProcs_Bytes set up the direction). dataLength: bytes stored (fields
// beyond it are left alone when reading). repair: the repairs of older
// blocks; fileRepair also the external gain correction; withDate: the
// calibration date at data offset 1398 (EEPROM record only).
void ProcessScaleRecord_K5ScaleFiles(K5ScaleRecord& record, int32_t dataLength, bool repair, bool fileRepair,
                                     bool withDate);
void ProcessCFastRecord_K5ScaleFiles(uint32_t offset, K5CFastTable& table, int32_t values);
// Reads and checks a scale file image; FALSE with Error_K5Error set (9, 10,
// 15, 16, 17, 30, 31, 33). fileSerial and fileLetter: what the file carries.
bool FileToScale_K5ScaleFiles(const uint8_t* image, int32_t length, K5ScaleRecord& record, int32_t recordSize,
                              ConstStringRef serial, char letter, StringRef fileSerial, char& fileLetter);
// The whole file in the single-block layer's temporary buffer.
bool ScaleToFile_K5ScaleFiles(K5ScaleRecord& record, ConstStringRef serial, uint8_t*& address, int32_t& length);
bool FileToCFast_K5ScaleFiles(const uint8_t* image, int32_t length, K5CFastTable& table, int32_t tableSize);
bool CFastToFile_K5ScaleFiles(K5CFastTable& table, uint8_t*& address, int32_t& length);
