#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// The Zento 50 family's engineering panel in the potentiostat window: every
// switch and DAC of the active board, register access by address and chip
// name, the self-tests singly or as a chain with pause, step, repeat and
// abort, the range file and the test report, the EEPROM's version string and
// scale record, the scale editor and the Zento 58's Kova 6 board items; and
// the family's calibration run of the amplifier menu.

// The window's operations, reached through the engineering dispatch.
void FillItemFields_PotDebugZento50();
void SetHighColors_PotDebugZento50();
void FillDragFields_PotDebugZento50();
void CreateMenuLists_PotDebugZento50();
void FillProcs_PotDebugZento50();
void Update_PotDebugZento50();
void PeriodicTask_PotDebugZento50();
void Shutdown_PotDebugZento50();
void InitModule_PotDebugZento50();
// The calibration of both amplifiers against Selftest_1x0.ZN5.
void CalibrateZento50_PotDebugZento50();
// Fills the dispatch's slots with the operations above (start-up).
void Install_PotDebugZento50();

// The test-control procedures the panel installs into the measuring layer.
bool DoAbort_PotDebugZento50();
bool Pausing_PotDebugZento50();
bool ExecuteTest_PotDebugZento50();
bool DoContinue_PotDebugZento50();

// The whole test chain (with the filter-frequency tests when withFilters).
void DoTestAll_PotDebugZento50(bool withFilters);
// Interface open, test conditions installed, remote on, limits loaded.
bool PrepareForTest_PotDebugZento50();
// Calibrates amplifier 0 or 1; TRUE when the run passed and the record was stored.
bool DoCalibrateZento50_PotDebugZento50(uint8_t amplifier);
// The active scale record into the active amplifier's copy and its EEPROM;
// refuses a record holding a value that is not a number.
bool DoWriteScale_PotDebugZento50(StringRef errorText);
// "Protocol[_serial[-n]].txt" of the active amplifier.
void DefaultProtocolName_PotDebugZento50(StringRef name);
bool DoReadRange_PotDebugZento50();
bool DoWriteProtocol_PotDebugZento50(ConstStringRef name);
// Edits serial number and board version for the EEPROM; FALSE on Cancel.
bool InputSerialNumber_PotDebugZento50(char (&serial)[8], char& letter);
bool DoInitBrio_PotDebugZento50();
bool DoInitZento50_PotDebugZento50();

// The limits have been read; the last version string of the EEPROM.
extern bool ProtocolLoaded_PotDebugZento50;
extern char EEPROMStr_PotDebugZento50[129];
