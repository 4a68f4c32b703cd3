#pragma once
#include <cstdint>

#include "ampcalibration/Protocol.h"
#include "runtime/Strings.h"

// The Zento 50 family's self-test and calibration results, every entry a
// value with its lower and upper limit, and their text files: the report
// (header, the sections in their file order, the calibration parameters,
// the error summary) and the range file of the same layout that gives the
// limits.

// One self-test results record, in memory order (the file order differs).
struct Z5TestResults {
  char AmplifierName[16];
  char SerialNumber[16];
  char VersionLetter;
  char Spare;
  TransferResult MuxTransfer[4];
  LimitedValue TenVRef;                   // "10VRef"
  TransferResult InitDacFactor[2];        // per mode
  LimitedValue InitDacOffset;
  TransferResult StimScale[4];
  TransferResult StimFilter[8];
  ExponentialResult StimFilterFreq[8];
  FoQResult StimFilterFoQ[8];
  LimitedValue InternalGround;
  OffsetDacResult WorkingElectrodeOffsetDac[3];  // per feedback resistor
  TransferResult CurrentOutputAmplifier[4];
  TransferResult CurrentOutFactor[12];    // per current range index
  OffsetDacResult CurrentOffsetDac[12];   // per current range index
  TransferResult CurrentFilter[7];
  ExponentialResult CurrentFilterFreq[7];
  FoQResult CurrentFilterFoQ[7];
  TransferResult VoltageFilter[7];
  ExponentialResult VoltageFilterFreq[7];
  FoQResult VoltageFilterFoQ[7];
  TransferResult VoltageOutputAmplifier[4];      // per voltage gain
  OffsetDacResult OffsetVoltageAmplifierDac[4];  // per voltage gain
  LimitedValue CoAmpOffsetPerUnit;
  OffsetDacResult ControlAmpOffsetDac_Pot[3];    // per feedback
  OffsetDacResult ControlAmpOffsetDac_Gal[3];
  ExponentialResult ControlAmplifierFreq[8];
  FoQResult ControlAmplifierFoQ[8];
  TransferResult ClampGain[9];
  LimitedValue IRCompFixOffset;
  TransferResult IRCompGain[8];
  LimitedValue SubtrDacFactor[2][3];      // per mode, per feedback 50 ohm, 5 kohm, 500 kohm
  LimitedValue SubtrDacOffset;
  LimitedValue CMR1;
  LimitedValue CMR2;
  LimitedValue MeasuredVoltOffDac;
  LimitedValue OCPOffsetDac;
};

// The range version of the files, and the prefixes of the range files.
constexpr const char* RangeVersion_Z5Protocol = "1.0";
constexpr const char* TestRangesPrefix_Z5Protocol = "Ranges_";
constexpr const char* CalibRangesPrefix_Z5Protocol = "Selftest_";

extern Z5TestResults Results_Z5Protocol;

// The calibration parameters that close the report; the calibration run
// installs its writer (default: nothing).
extern void (*Hook_WriteCalibrationParameters_Z5Measure)();

// Every value and limit to "no limit", the texts empty.
void Clear_Z5Protocol();
// Amplifier name, serial number and version letter from the active state.
void FillInfo_Z5Protocol();
// "<prefix>1x0.ZN5": the range version with its point replaced by "x".
void RangeFileName_Z5Protocol(const char* prefix, StringRef name);
// Writes the report; an empty name writes it only to the test output. TRUE
// when no file error occurred; TestErrors_Protocol counts the failed values.
bool Write_Z5Protocol(ConstStringRef name, bool toPrinter, bool unused, int32_t unusedNumber);
// Reads the limits of every entry from a range file; TRUE on success.
bool Read_Z5Protocol(ConstStringRef name);
void InitModule_Z5Protocol();
