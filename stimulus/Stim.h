#pragma once
#include <cstdint>

// The stimulus tree: record sizes of its levels (root, sequence, channel,
// segment) in memory, set before any stimulus tree is created, and the
// sequence record as it lies in memory.

constexpr int32_t Levels_Stim = 4;

extern int32_t RamSizes_Stim[Levels_Stim];

// One sequence (level 1), fields in their memory order. A tree record of this
// level is read through this layout; the ".pgf" image is converted field by
// field by the file module.
constexpr int32_t EntryNameLength_Stim = 32;
struct StimulationRecord {
  int32_t Mark;
  char EntryName[EntryNameLength_Stim];  // unique within a pool
  char SecondName[32];
  char AnalysisName[32];
  int32_t DataStartSegment;
  double DataStartTime;
  double SampleInterval;
  double SweepInterval;
  double LeakDelay;
  double FilterFactor;
  int32_t NumberSweeps;
  int32_t NumberLeaks;
  int32_t Averages;
  int32_t AdcChannelCount;
  int32_t DacChannelCount;
  uint8_t TriggerMode;
  bool NoStartWait;
  bool UseScanRates;
  bool HasLockInWave;
  bool HasQuadraticChirp;
  uint8_t LeakCompMode;
  bool ContinuousRedraw;
  uint8_t HtTemplate;
  bool BreakOnNext;
  bool GapFree;
  bool HtMultiChannel;
  bool NotifyOnShow;
  bool Valid;  // memory only: FALSE marks an invalid sequence
};
// The sequence level's memory size (see InitModule_Stim) holds it.
static_assert(sizeof(StimulationRecord) <= 248);

// One output/input channel of a sequence (level 2), fields in their memory order.
struct StimChannelRecord {
  int32_t Mark;
  int16_t DacChannel;
  int16_t DacBit;
  uint8_t DacMode;  // 0 off, 1 DA channel, 2 digital port, 3 one digital bit, 4 virtual
  uint8_t AmplMode;
  bool OwnSegmentTime;
  bool SetLastSegAmpl;
  uint16_t StimToDac;
  char DacUnit[8];
  double DacDelay;
  double Holding;
  double LeakHolding;
  double LeakSize;
  uint8_t LeakHoldMode;
  bool LeakAlternate;
  bool AltLeakAverage;
  bool LeakOn;
  bool LockInSine;
  bool LockInSquare;
  bool QuadraticChirp;
  double LockInVRev;
  double SineCycle;
  double SineAmplitude;
  double SquareCycle;
  double SquarePosAmplitude;
  double SquareNegAmplitude;
  double SquareDurationFactor;
  double SquareBaseIncrement;
  double ChirpAmplitude;
  double ChirpStartFreq;
  double ChirpEndFreq;
  double ChirpMinPoints;
  int32_t LockInSkip;
  int32_t LockInAverage;
  int32_t LockInVChannel;
  int32_t ChirpSkip;
  int32_t PhotoCyclesPerSweep;
  int32_t PhotoCycleSegments;
  int32_t PhotoRoiCount;
  uint8_t SineKind;
  uint8_t SineAmplSource;
  uint8_t SquareKind;
  uint8_t SquarePosSource;
  uint8_t SquareNegSource;
  uint8_t ChirpKind;
  uint8_t PreChirp;
  uint8_t ChirpAmplSource;
  uint8_t PhotoAdaptLength;
  int32_t LinkChannel;  // entry (from 1) of the linked channel in the same sequence
  int16_t AdcChannel;   // AD channel, digital input bit, or computed-trace number
  uint8_t AdcMode;      // as DacMode
  bool StoreAdc;
  char AdcUnit[8];
  double AdcDelay;
  double BreakLevel;
  char BuildInstruction[128];
  int32_t ZeroOffsetSegment;
  int32_t RelevantXSegment;
  int32_t RelevantYSegment;
  int32_t CompressionFactor;
  int32_t CompressionSkip;
  int32_t CompressionOffset;
  uint16_t CompressionMode;
  uint8_t LeakStoreMode;
  uint8_t BreakMode;
  int32_t PhotoKind;  // 1..5 a photometry channel, 11..15 an imaging channel
  // Memory only.
  double DacOffset;
  double DacScale;
  int32_t GeneratedPoints;
  int32_t GeneratedSweep;
  bool HoldingDependent;
  bool SharedFileTemplate;
  bool ParamDependent;
  bool IsFixed;
};

void InitModule_Stim();
