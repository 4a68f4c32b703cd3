#pragma once
#include <cstdint>

// Stimulus sequences of the older file generation 8: a three-level tree (a
// root holding the version, one record per sequence with its one DA channel,
// two AD channels and three triggers, and the segments below), its records in
// memory and their sizes per level.

constexpr int32_t Levels_StimV8 = 3;

extern int32_t RamSizes_StimV8[Levels_StimV8];

struct StimRootRecordV8 {
  int16_t Version;  // 8; 5, 6 and 7 are older layouts
};

struct StimTriggerV8 {
  int16_t TriggerSegment;
  double TriggerTime;
  double TriggerLength;
  double TriggerAmplitude;
  uint16_t TriggerOutput[2];  // the low byte (the output code), then the high byte
};

constexpr int32_t TriggersV8_StimV8 = 3;

struct StimulationRecordV8 {
  char SecondName[14];
  char EntryName[14];
  double SampleInterval;
  double FilterFactor;
  double SweepInterval;
  int32_t NumberSweeps;
  int32_t CarriedInt1;
  double CarriedReal1;
  char CarriedText1[14];
  double CarriedReal2;
  int32_t NumberLeaks;
  double LeakSize;
  double LeakHolding;
  bool LeakAlternate;
  uint8_t AltLeakAverage;
  double LeakDelay;
  StimTriggerV8 Triggers[TriggersV8_StimV8];
  int16_t TriggerCount;
  int16_t RelevantXSegment;
  int16_t RelevantYSegment;
  uint8_t WriteMode;
  uint8_t IncrementMode;
  int32_t SweepPoints;
  int32_t PagePoints;
  int16_t NumberAdcTraces;
  uint8_t CarriedByte1;
  uint8_t StimScaleMode;
  bool CarriedFlag1;
  bool ExponentialIncrement;
  int16_t DacChannel;
  int16_t AdcChannel;
  int16_t SecondAdcChannel;
  char AdcUnit[4];
  char SecondAdcUnit[4];
  double CarriedReal3;
  uint8_t TriggerMode;
  bool FileTemplate;
  uint16_t StimFlags;  // bit 1 lock-in stimulus, bit 15 scan-rate mode
  double LockInPeriod;
  double LockInAmplitude;
  bool CarriedFlag2;
  uint8_t SetLastSegAmplitude;
  double CarriedReals[7];
  int16_t CarriedInt2;
  int32_t LockInSkip;
  double LockInVRev;
  uint8_t CarriedByte2;
  uint8_t LockInOn;
  uint8_t AmplifierMode;
  uint8_t NoStartWait;
  int16_t AdcChannelCount;
  int16_t DacChannelCount;
  int16_t CarriedInt3;
  int16_t CarriedInt4;
  double CarriedReals2[3];
  int16_t CarriedInts[3];
};

constexpr uint16_t ScanRateMode_StimV8 = 1 << 15;

struct StimSegmentRecordV8 {
  uint8_t SegmentClass;  // 0 constant, 1 ramp, 2 no duration in positions, 3 continuous, 4 sine, 5 square
  bool IsHolding;
  double Voltage;
  double Duration;
  double DeltaVFactor;
  double DeltaVIncrement;
  double DeltaTFactor;     // in scan-rate mode the scan rate of a ramp
  double DeltaTIncrement;  // in scan-rate mode the scan-rate increment
};

void InitModule_StimV8();
