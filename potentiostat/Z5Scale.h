#pragma once
#include <cstdint>

// The calibration scale of a Zento 50 amplifier board (Zento 51 and 52):
// multiplexer, stimulus, offset DAC, output and subtraction calibration, with
// its defaults; the active amplifier's scale and one per amplifier.

struct Z5ScaleRecord {
  char ID[8];                       // "Z5SCALE"
  char CalibrationDate[16];
  char SerialNumber[8];
  int32_t Version;                  // 910; not part of the EEPROM image
  uint32_t Checksum;
  bool LittleEndian;
  uint8_t SpareByte;                // 3
  char VersionLetter;
  double MuxGain;
  double MuxOffset;
  double MuxX100Gain;
  double MuxX100Offset;
  double InitDacFactor[2];          // [mode]: 0 potentiostatic, 1 galvanostatic
  double InitDacOffset;
  double StimFilterFactor;
  double StimFilterOffset;
  double StimScaleFactor[4];        // [stimulus-input scale]
  double StimScaleOffset[4];
  double IRCompGainSlope;
  double IRCompGainOffset;
  double IRCompFixOffset;
  double ClampGainPerUnit;
  double ClampOffsetPerUnit;
  double ClampOffsetIntercept;
  double CoAmpOffsetPerUnit;
  uint16_t CoAmpOffsetDac[2][3];    // [mode][feedback]
  uint16_t WorkElectrOffsetDac[3];  // [feedback]
  double CurrentOutFactor[12];      // [current range]
  double CurrentOutOffset[12];
  uint16_t CurrentOffsetDac[12];
  double VoltageOutFactor[4];       // [voltage-output gain]
  double VoltageOutOffset[4];
  uint16_t VoltageOffsetDac[4];
  double SubtrDacFactor[2][3];      // [mode][feedback]
  double SubtrDacOffset;
  uint16_t CMR1;
  uint16_t CMR2;
  uint16_t MeasuredVoltOffDac;
  uint16_t OCPOffsetDac;
};

constexpr int32_t Version_Z5Scale = 910;

extern Z5ScaleRecord Scale_Z5Scale;
extern Z5ScaleRecord Scales_Z5Scale[2];

// The defaults into a record, keeping its serial number and version letter.
void Defaults_Z5Scale(Z5ScaleRecord& r);
// The defaults into Scale_Z5Scale, keeping its serial number and letter.
void LoadDefaults_Z5Scale();
// No serial number, no letter, the defaults, both copies the same.
void InitModule_Z5Scale();
