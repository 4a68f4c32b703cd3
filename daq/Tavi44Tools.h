#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// The device-information record every Tavi 4+4 unit keeps in its EEPROM (512
// bytes, little-endian, at byte 15872; the USB controller's firmware image
// sits from byte 0): reading, validating and writing it, handing its
// calibration to the adapter, saving it as a key/value text file
// ("Tavi44Calib_" + serial + ".txt"), and bringing old firmware images and
// records up to date with the driver's built-in image.

constexpr int32_t DeviceInformationSize_Tavi44Tools = 512;
constexpr int32_t DeviceInformationAddress_Tavi44Tools = 15872;
// A read-back that differs from what was written.
constexpr int32_t CompareFailed_Tavi44Tools = -8;

// Field offsets of the record.
constexpr int32_t UnitSerialOffset_Tavi44Tools = 0;
constexpr int32_t DeviceSerialOffset_Tavi44Tools = 32;
constexpr int32_t DescriptionOffset_Tavi44Tools = 64;
constexpr int32_t ModelOffset_Tavi44Tools = 96;
constexpr int32_t UnitCountOffset_Tavi44Tools = 100;
constexpr int32_t UnitIndexOffset_Tavi44Tools = 104;
constexpr int32_t InputFifoOffset_Tavi44Tools = 108;
constexpr int32_t OutputFifoOffset_Tavi44Tools = 112;
constexpr int32_t SequenceDelayOffset_Tavi44Tools = 116;
constexpr int32_t PipelineOffset_Tavi44Tools = 120;
constexpr int32_t InputScaleOffset_Tavi44Tools = 128;
constexpr int32_t InputOffsetOffset_Tavi44Tools = 200;
constexpr int32_t OutputScaleOffset_Tavi44Tools = 272;
constexpr int32_t OutputOffsetOffset_Tavi44Tools = 312;
constexpr int32_t RevisionOffset_Tavi44Tools = 384;
constexpr int32_t FirmwareOffset_Tavi44Tools = 388;
constexpr int32_t ProductionOffset_Tavi44Tools = 392;
constexpr int32_t VersionOffset_Tavi44Tools = 396;
constexpr int32_t ChecksumOffset_Tavi44Tools = 400;
constexpr int32_t WriteDateOffset_Tavi44Tools = 404;

// The record read or written last (or the fresh record), as stored: little-endian.
extern uint8_t DeviceInformation_Tavi44Tools[DeviceInformationSize_Tavi44Tools];
extern char ErrorMessage_Tavi44Tools[128];
extern char CompareError_Tavi44Tools[80];

// Reads, validates and takes over the record of unit 0 or 1 of the chosen
// device; false with the reason in ErrorMessage_Tavi44Tools.
bool ReadDeviceInformation_Tavi44Tools(int32_t unit);
// Writes the record in DeviceInformation as version "v03" with today's date
// and its checksum to the unit's EEPROM, verified by reading it back.
bool WriteDeviceInformation_Tavi44Tools(int32_t unit);
// Writes the record as a key/value text file; a name without a file part
// means "Tavi44Calib_" + the first unit's serial + ".txt" in that folder.
// With overwrite false an existing file stays untouched (true).
bool SaveCalibInfoAsASCII_Tavi44Tools(ConstStringRef fileName, bool overwrite);
// The unit is present and ready.
bool UnitConnected_Tavi44Tools(int32_t unit);
bool FirmwareNeedsUpdating_Tavi44Tools();
// Updates old firmware images and "v01" records; false whenever something
// was needed (the interface is shut down then), message what happened,
// updated whether a unit was written (it must be switched off and on).
bool UpdateFirmware_Tavi44Tools(StringRef message, bool& updated);

void InitDeviceInformation_Tavi44Tools(int32_t unitIndex, int32_t unitCount, ConstStringRef serial);
void InitDeviceAndVornInformation_Tavi44Tools(int32_t unitIndex, int32_t unitCount, int32_t revision,
                                              int32_t firmware, int32_t production, ConstStringRef serial);
// Nominal calibration: every scale 1/3200, every offset 0.
void InitCalibInformation_Tavi44Tools();
// The unit serial number (15 characters, padded with '0') with the type,
// revision, firmware and production digits renewed from the record.
void SetUnitSerialNumber_Tavi44Tools(ConstStringRef serial);
// The record's unit serial number as text.
void GetUnitSerialNumber_Tavi44Tools(StringRef text);
void InitModule_Tavi44Tools();

// The unsigned 32-bit byte sum of a record with its checksum field taken as 0.
uint32_t Checksum_Tavi44Tools(const uint8_t* record);
