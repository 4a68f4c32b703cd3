#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// The loader procedures of the calibration files used at initialisation:
// each reads a whole file into the engine's file buffer.

// 0 with the buffer's address and the file's length; otherwise the file
// layer's error number, or 16 for a file longer than the buffer (10240 bytes).
int32_t LoadFile_Kova5Init(StringRef name, uint8_t*& address, int32_t& length);
int32_t LoadScaleFile_Kova5Init(StringRef name, uint8_t*& address, int32_t& length, bool locate);
int32_t LoadCFastFile_Kova5Init(StringRef name, uint8_t*& address, int32_t& length, bool locate);

// The user's initialisation: the device check, the check for life with a
// dialogue after a failure (repeat, go on, or exit), the calibration dates
// in the notebook and the Tavi 4+4 firmware. Both out-flags FALSE on success.
void InitializeAndCheckForLife_Kova5Init(uint8_t kind, bool onlyActiveBoard, bool allowSecondRack,
                                         bool loadCalibration, bool offerExit, bool& failed, bool& noHardware);
// Writes ": " and the date; FALSE (with the reason) when it is outdated or missing.
bool WriteCalibrationDate_Kova5Init(ConstStringRef date);
// The calibration dates of every board (and selector position) to the notebook.
void ReportCalibrationDates_Kova5Init(bool onlyActiveBoard);
void Check_Tavi44_Firmware_Kova5Init(bool& failed, bool& noHardware);
