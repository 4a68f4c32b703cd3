#pragma once
#include <cstdint>

#include "runtime/Strings.h"
#include "storage/IOBase.h"

// The text report of a self-test or calibration run and the limits it is
// compared with. Writing: a block of up to 31 report lines, each marked when
// a value on it failed its limits, flushed to the notebook and the report
// file (optionally only the failed lines). Reading: a line-oriented parser
// of limits (a nominal value with a tolerance, a bound, or a
// lower and an upper limit after a label) and the interface's timing
// corrections from a range file.

// A measured value with its lower and upper limit.
struct LimitedValue {
  double Value;
  double Min;
  double Max;
};

struct TransferResult {
  LimitedValue Gain;
  LimitedValue Offset;  // V
  LimitedValue Noise;   // V
};

struct OffsetDacResult {
  LimitedValue Dac;
  LimitedValue Offset;  // V
  LimitedValue Noise;   // V
  uint8_t Flag;
};

struct FoQResult {
  LimitedValue Fo;  // Hz
  LimitedValue Q;
};

struct ExponentialResult {
  LimitedValue Tau;  // s
  LimitedValue Amp;
  LimitedValue Base;
};

struct SpanResult {
  LimitedValue Max;     // V
  LimitedValue Min;     // V
  LimitedValue Offset;  // V
  LimitedValue Noise;   // V
};

struct RisetimeResult {
  LimitedValue Amp;
  LimitedValue y1;
  LimitedValue y2;
  LimitedValue y3;
};

constexpr int32_t LineHigh_Protocol = 31;    // the last line of a block
constexpr int32_t LineLength_Protocol = 128; // characters of a report or input line
constexpr double NoLimit_Protocol = 1e20;

extern bool Buffering_Protocol;
extern bool DoCompare_Protocol;
extern bool ShowLimits_Protocol;
extern bool ErrorsOnly_Protocol;
extern bool Failed_Protocol[LineHigh_Protocol + 1];
extern int32_t OutputIndex_Protocol;
extern int32_t TestErrors_Protocol;
extern char TesterName_Protocol[80];
extern bool WriteToFile_Protocol;
extern bool WriteToPrinter_Protocol;
extern bool FileError_Protocol;
// Writes the amplifier's state to the notebook before a measurement step.
extern void (*WriteStateProc_Protocol)();
extern ByteFile InHandle_Protocol;
extern int32_t InPosition_Protocol;

void InitModule_Protocol();

// Writing.
void WriteString_Protocol(ConstStringRef text);
void WriteLn_Protocol();
void WriteLine_Protocol(ConstStringRef text);
void Save_Protocol(int32_t n, ConstStringRef text);
void Flush_Protocol();
void PutText_Protocol(ConstStringRef text);
void PutString_Protocol(ConstStringRef text);
// Opens the report anew: an older file of that name loses all of its text.
void OpenOutFile_Protocol(ConstStringRef name);
void CloseOutFile_Protocol();
void WriteHeader_Protocol(bool created, ConstStringRef title1, ConstStringRef title2, ConstStringRef name);
void WriteReal_Protocol(double value, int32_t width, int32_t decimals, bool trim);
void PutAndCompare_Protocol(ConstStringRef prefix, ConstStringRef name, const LimitedValue& value, double factor,
                            int32_t width, int32_t decimals);
void WriteLimits_Protocol(ConstStringRef prefix, const LimitedValue& value, double factor, int32_t width,
                          int32_t decimals, ConstStringRef suffix);
void WriteFailed_Protocol();
void WriteRealScaled_Protocol(ConstStringRef name, const LimitedValue& value, double factor, int32_t width,
                              int32_t decimals);
void WriteRealValue_Protocol(const LimitedValue& value);
void WriteTransfer_Protocol(const TransferResult& result);
void WriteOffsetDac_Protocol(const OffsetDacResult& result);
void WriteFQ_Protocol(const FoQResult& result);
void WriteExponential_Protocol(const ExponentialResult& result);
void WriteErrorNumber_Protocol();
// The text of the current block line (0 .. 31), for the report's callers.
void GetLine_Protocol(int32_t index, StringRef text);

// Reading.
void OpenInFile_Protocol(ConstStringRef name);
void CloseInFile_Protocol();
bool ReadLine_Protocol();
bool FindString_Protocol(ConstStringRef text);
bool FindBeginning_Protocol(ConstStringRef text, ConstStringRef message);
bool ExtractValue_Protocol(double& value, double factor);
bool NextMinMax_Protocol(LimitedValue& value, double factor);
bool GetMinMax_Protocol(ConstStringRef label, LimitedValue& value, double factor);
bool ReadRealValue_Protocol(LimitedValue& value, double factor);
bool ReadGain_Protocol(LimitedValue& value, bool nextLine);
bool ReadTransfer_Protocol(TransferResult& result);
bool ReadOffsetDac_Protocol(OffsetDacResult& result);
bool ReadSpan_Protocol(SpanResult& result);
bool ReadFQ_Protocol(FoQResult& result);
bool ReadRisetime_Protocol(RisetimeResult& result);
bool ReadExponential_Protocol(ExponentialResult& result);
void ReadCalibFactors_Protocol();
// The current input line as read.
void GetInLine_Protocol(StringRef text);
