#pragma once
#include <cstdint>

#include "patchclamp/K5Auto.h"
#include "patchclamp/K5Scale.h"
#include "runtime/Strings.h"

// The calibration the amplifier carries in its own large EEPROM: a version
// record on page 0 and, per board of a rack, one scale record (4096 bytes,
// another one for the doubled reference) and one C-fast record (10240 bytes),
// each with an ID, a byte-sum checksum and the writer's byte order.

constexpr int32_t ScaleRecordSize_K5EEPROM = 4096;
constexpr int32_t CFastRecordSize_K5EEPROM = 10240;
constexpr int32_t RecordData_K5EEPROM = 32;
constexpr uint8_t EmptyScale_K5EEPROM = 255;
constexpr uint8_t EmptyCFast_K5EEPROM = 173;

// First page of a board's records (board within its rack, 0..3).
int32_t ScalePage_K5EEPROM(int32_t board, bool vrefX2);
int32_t CFastPage_K5EEPROM(int32_t board);

// The record images themselves (buffer of the record's size).
void ScaleToRecord_K5EEPROM(K5ScaleRecord& record, uint8_t* buffer);
void CFastToRecord_K5EEPROM(K5CFastTable& table, uint8_t* buffer);
// FALSE with the message when empty, not of its kind or with a bad sum; the
// record is untouched then. A date not in dd-Mon-yyyy form reads empty.
bool RecordToScale_K5EEPROM(const uint8_t* buffer, K5ScaleRecord& record, StringRef message);
bool RecordToCFast_K5EEPROM(const uint8_t* buffer, K5CFastTable& table, StringRef message);

bool ReadVersion_K5EEPROM(StringRef text);
bool ReadScale_K5EEPROM(StringRef message);
bool ReadCFast_K5EEPROM(StringRef message);
bool WriteScale_K5EEPROM(StringRef message);
bool WriteCFast_K5EEPROM(StringRef message);
bool IsReadTarget_K5EEPROM();
bool IsWriteTarget_K5EEPROM();
