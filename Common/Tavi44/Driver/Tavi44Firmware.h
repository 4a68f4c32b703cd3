#pragma once
#include <cstdint>

#include "Common/Tavi44/Driver/Tavi44.h"

// The program of each unit's USB controller, which boots it from the unit's
// EEPROM: a built-in image in the controller's "C2" EEPROM boot format
// (header, load records, end record), with its length, byte sum and version.
// A unit whose device-information record names an older firmware version is
// brought up to date with Update_Tavi44Firmware.

// The largest image the EEPROM work buffer takes.
constexpr int32_t Tavi44Firmware_MAXIMUM_IMAGE = 51200;

// Fills the image (once) and returns its address.
const uint8_t* InitModule_Tavi44Firmware();
void Get_Tavi44Firmware(const uint8_t*& address, int32_t& length, uint32_t& checksum, int32_t& version);
// The module body: nothing of its own to run.
void INIT_Tavi44Firmware();

// Writes the image, padded with zeros to whole 64-byte blocks, from EEPROM
// address 0 of a unit of a device that is not open, reads every block back
// and compares it, and only then sets the device-information record's
// firmware field (and its checksum) to the image's version, verified the same
// way. 0, 18 when the image's byte sum or a read-back differs, 21 for an
// image beyond the work buffer, or the failing call's status.
int32_t Update_Tavi44Firmware(Tavi44Driver* driver, int32_t device_index, int32_t unit_index);
