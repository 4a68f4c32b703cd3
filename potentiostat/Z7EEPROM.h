#pragma once
#include "runtime/Strings.h"

// The records a Zento 70 keeps in its own EEPROMs: the identification string
// (6 characters of serial number and the version letter) on page 0 of the
// large, paged EEPROM or as text in the small one, and, in the large EEPROM
// only, the scale records of both amplifiers on pages 4 to 7 behind a header
// with a checksum.

constexpr int32_t ScalePage_Z7EEPROM = 4;
constexpr int32_t ScaleRecordSize_Z7EEPROM = 1024;
constexpr int32_t ScaleImageAt_Z7EEPROM = 64;
// The byte-order flag of a record that was never written.
constexpr uint8_t EmptyFlag_Z7EEPROM = 173;

// Large EEPROM first, then the small one; sets the EEPROM kind of the active
// state and both copies. FALSE with Error_ZentoTypes 13, 14, 15 or 20.
bool ReadVersion_Z7EEPROM(StringRef text);
bool WriteVersion_Z7EEPROM(ConstStringRef text, bool large);
// The scale record of the large EEPROM into the active amplifier's scale;
// message says why not.
bool ReadScale_Z7EEPROM(StringRef message);
bool WriteScale_Z7EEPROM(StringRef message);
// The scale is read from the EEPROM: a large EEPROM, and not ScaleFromDisk_Z7Init.
bool IsReadTarget_Z7EEPROM();
// The amplifier has a large EEPROM.
bool IsWriteTarget_Z7EEPROM();
