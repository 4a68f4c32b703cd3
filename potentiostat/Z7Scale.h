#pragma once
#include <cstdint>

// The calibration scale of a Zento 70 amplifier: offsets, gains and filter
// constants measured by the service calibration and applied by the front
// panel, with its defaults.

struct Z7F2Filter {
  double F2kSection1;  // DAC codes per hertz of the part-1 DACs
  double F2kSection2;  // and of the part-2 DACs
  bool HighQ;
};

struct Z7PreAmpGroup {
  uint16_t TRangeSwitches;  // SET OF 0..15
  uint16_t VpOffset;
  uint16_t TFastFeedback;
  uint16_t TFastSeries;
  uint16_t TSlowFeedback;
  uint16_t TSlowSeries;
  uint16_t HFComp;
  uint16_t HFGainTrim;
};

struct Z7ScaleRecord {
  char ScaleID[8];              // "Z7SCALE"
  int32_t ScaleVersion;         // 910 written; 910, 900, 802 read
  bool LittleEndian;
  char VersionLetter;
  char SerialNumber[8];         // 6 characters used
  Z7F2Filter F2Filter[2];       // 0 Bessel, 1 Butterworth
  uint16_t DiffAmpOffset[12];   // per hardware range
  uint16_t CurrAmpOffset[12];
  uint16_t CurrAmpGain[12];
  uint16_t CoAmpOffset[2][3];   // per amplifier mode and voltage range
  uint16_t UweUreOffset;
  uint16_t RefElectrodeOffset;
  uint16_t IRCompensationOffset;
  uint16_t CurrF2Offset;
  uint8_t BoardType;
  char CalibrationDate[16];
  uint16_t StimInOffset;
  uint16_t OCPPreampOffset;
  uint16_t OCPWEOffset;
  uint16_t CMR1;
  uint16_t CMR2[14];
  uint16_t CMR3[14];
  double HeadstageValue;
  Z7PreAmpGroup PreAmpGroup[3]; // low, med, high
  uint16_t ProbeOffset[4];      // external ranges 8, 9, 10, 11 and above
  uint16_t StimFilterDac[6];    // stimulus filters 5..10
};

constexpr int32_t ScaleVersion_Z7Scale = 910;

// The scale of the active amplifier, and one per amplifier (0 disk, 1 ring).
extern Z7ScaleRecord Scale_Z7Scale;
extern Z7ScaleRecord Scales_Z7Scale[2];

// The defaults into Scale_Z7Scale, keeping its serial number (the letter becomes 0).
void LoadDefaults_Z7Scale();
// HeadstageValue, PreAmpGroup and ProbeOffset alone.
void LoadHeadstageDefaults_Z7Scale();
// StimFilterDac alone.
void LoadStimFilterDefaults_Z7Scale();
// No serial number, the defaults, and both copies the defaults.
void InitModule_Z7Scale();
