#pragma once
#include <cstdint>

#include "datafiles/Pulsed.h"

// The data tree of the older file generation 8: four levels (root, group,
// series, sweep) and no trace level, a sweep describing its samples in the
// raw data file itself. Its records in memory, their sizes per level and the
// holding level of a series.

constexpr int32_t Levels_PulsedV8 = 4;

extern int32_t RamSizes_PulsedV8[Levels_PulsedV8];

// Level 0.
struct DataRootRecordV8 {
  int16_t Version;
  char VersionName[14];
  char AuxText[14];
  char RootText[400];
  double StartTime;
};

// Level 1.
struct GroupRecordV8 {
  char Label[14];
  char Text[80];
  int32_t ExperimentNumber;
  double CarriedGroupReal;
};

// Level 2. The amplifier block has the memory form of a current series' block,
// so that the conversion copies it unchanged.
struct SeriesRecordV8 {
  double Time;
  double Bandwidth;
  double Holding;
  double CellPotential;
  double PipetteResistance;
  double SealResistance;
  double BackgroundNoise;
  double Temperature;
  double PipettePressure;
  double UserParam1Value;
  char UserParam1Name[14];
  char UserParam1Unit[2];
  double UserParam2Value;
  char UserParam2Name[14];
  char UserParam2Unit[2];
  uint8_t RecordingMode;
  uint8_t CarriedSeriesByte;
  char Comment[80];
  alignas(8) uint8_t AmplifierState[AmplifierStateRamSize_Pulsed];
  int32_t InternalSolution;
  int32_t ExternalSolution;
  char Trace1Unit[4];
  char Trace2Unit[4];
  char ExtraUnit1[4];
  char ExtraUnit2[4];
  double CarriedSeriesReals[3];
  double SweepCarryReal;
  double CarriedSeriesReal;
  double CarriedSeriesQuad[4];
  double LockInReals[5];
  uint8_t LockInFlags[2];
};

// Bits of a sweep's SweepFlags.
constexpr uint16_t FormatCodeValid_PulsedV8 = 1u << 3;
constexpr uint16_t LittleEndian_PulsedV8 = 1u << 4;
// Set on every sweep written.
constexpr uint16_t WrittenFlags_PulsedV8 = (1u << 0) | FormatCodeValid_PulsedV8;

// Level 3.
struct SweepRecordV8 {
  double Time;
  int32_t StimCount;  // entry (from 1) of its sequence in the set's stimulus tree
  int32_t SweepCount;
  int32_t AverageCount;
  bool HasLeak;
  bool HasSecondTrace;
  char Label[14];
  int32_t OldDataPoints;
  int32_t FileOffset;  // of the main trace's first sample
  double DataFactor1;
  double DataFactor2;
  double CSlow;
  double GSeries;
  double RsValue;
  double MConductance;
  double ZeroOffset;
  double CarriedSweepReals[2];
  int32_t DataPoints;
  int32_t CarriedSweepInt1;
  uint16_t SweepFlags;
  int32_t PhotoPoints;  // 4-byte reals of the photometry trace; 0 none
  int32_t CarriedSweepInt2;
  double CarriedSweepQuad[4];
  uint8_t DataFormatCode;  // 0 int16, 2 real32, when FormatCodeValid
  uint8_t CarriedSweepByte;
  double Timer;
  int32_t CarriedSweepInt3;
  char CarriedSweepText[4];
  double CarriedSweepReal;
  double User1;
  double User2;
};

void InitModule_PulsedV8();

// The holding level the series' recording mode implies.
double SeriesHolding_StimDecodeV8(const SeriesRecordV8* series);
