#pragma once
#include <cstdint>

// The calibration (scale) record of one Kova amplifier board: probe values
// per current range, range gains, injection capacitors, the slopes and
// offsets from panel values to DAC values, and the piecewise tables that
// spread C-slow, G-series, C-fast, Rs and G-leak over a DAC and a range
// switch. Also the linearisation through those tables and the panel's plain
// DAC conversion.

struct RangeVars {
  uint16_t TRangeSwitches;
  uint16_t ProbeResistor;
  uint16_t ProbeOffsetDac;
  uint16_t TFastDac0;
  uint16_t TFastDac1;
  uint16_t TSlowDac2;
  uint16_t TSlowDac3;
  uint16_t HFCompSwitches;
  uint16_t HFCompDac;
  uint16_t GainTrimDac;
  double RangeGain;  // V/A at output gain x1
};

struct F2VarType {
  bool HighQ;
  double kSection1;
  double kSection2;
};

struct AddLinType {
  uint16_t MaxIndex;
  uint16_t Index;
  uint16_t Switches[32];
  double DacMax;
  double DacStepDown;
  double Add[32];
  uint16_t Dac;
  uint16_t Switch;
};

struct MulLinType {
  uint16_t MaxIndex;
  uint16_t Index;
  uint16_t Switches[16];
  double DacMax;
  double DacStepDown;
  double Factor[16];
  uint16_t Dac;
  uint16_t Switch;
};

struct K5ScaleRecord {
  char ScaleTag[16];
  char CalibDate[16];
  RangeVars Range[3];
  double InjCap[4];
  double CSlowRangeRef[4];
  double CCStimScale[2];
  F2VarType F2Var[2];
  double CFastTau[16];
  double kCFastAmp;
  double kCSlow;
  double kGSeries;
  double kRs;
  double kRsFraction;
  double kGLeak;
  double kStimScale;
  double bStimScale;
  double kVpOffset;
  double bVpOffset;
  double StimDacGain;
  uint16_t F2OffsetDac[2];
  double AdcOffset;
  double MuxAmpGain;
  AddLinType CSlowLin;
  MulLinType GSeriesLin;
  AddLinType CFast1Lin;
  AddLinType CFast2Lin;
  MulLinType RsCompLin;
  MulLinType GLeakLin;
  MulLinType SpareLin;
  int16_t VCStimDacOffset;
  int16_t CCStimDacOffset[4];
  int16_t MuxAdcOffset;
  char CalibBoardVersion;
  uint8_t CalibADBoard;
  char SerialNumber[8];
  double ExtGainCorrection[3];
  uint16_t CCOffsetDac[4];
  double VpOffsetRange[3];
  double ReservedValues[4];
  uint8_t F2CalibKind;
  bool CalibVrefX2;
  double VmonX100Factor;
  double VmonX100Offset;
  int16_t RefGainTrimDac;
};

// The top of a 12-bit DAC's span: two units of the last place above 4095, so
// that a value of exactly 4095 stays in its segment.
extern const double Dac12Top_K5Scale;

extern K5ScaleRecord Scale_K5Scale;

void LoadDefaults_K5Scale();
// Fills a record with the defaults, without touching the loaded-file mark.
void DefaultRecord_K5Scale(K5ScaleRecord& scale);
void AddLinearize_K5Scale(double& value, double factor, AddLinType& table);
void MulLinearize_K5Scale(double& value, double factor, MulLinType& table);
// The panel's DAC conversion (bits 8 or 12); value becomes what is set when
// the DAC's span cuts it.
int32_t DacValue(int32_t bits, double& value, double factor);
