#pragma once
#include <cstdint>

// The stimulus tree: its four records (root, sequence, channel, segment) as
// they lie in memory and the record sizes of its levels, set before any
// stimulus tree is created. The ".pgf" images are converted field by field by
// the file module.

constexpr int32_t Levels_Stim = 4;
constexpr int32_t ParamCount_Stim = 10;

extern int32_t RamSizes_Stim[Levels_Stim];

// Where a segment value comes from.
constexpr int32_t OwnValue_Stim = 0;
constexpr int32_t HoldingSource_Stim = 1;  // voltages only
constexpr int32_t FirstParam_Stim = 2;     // 2..11: p1..p10
constexpr int32_t LastParam_Stim = 11;

// Segment classes.
constexpr uint8_t Constant_Stim = 0;
constexpr uint8_t Ramp_Stim = 1;
constexpr uint8_t Continuous_Stim = 2;
constexpr uint8_t Sine_Stim = 3;
constexpr uint8_t Square_Stim = 4;
constexpr uint8_t Chirp_Stim = 5;

// Store kinds.
constexpr uint8_t NotStored_Stim = 0;
constexpr uint8_t Stored_Stim = 1;
constexpr uint8_t FirstSweepOnly_Stim = 2;
constexpr uint8_t LastSweepOnly_Stim = 3;

// Increment modes.
constexpr uint8_t Increase_Stim = 0;
constexpr uint8_t Decrease_Stim = 1;
constexpr uint8_t InterleavePlus_Stim = 2;
constexpr uint8_t InterleaveMinus_Stim = 3;
constexpr uint8_t Alternate_Stim = 4;
constexpr uint8_t LogIncrease_Stim = 5;
constexpr uint8_t Toggle_Stim = 10;
constexpr uint8_t LogToggle_Stim = 11;

// Bits of StimToDac.
constexpr uint16_t UseStimScale_Stim = 1 << 0;
constexpr uint16_t RelativeToVmemb_Stim = 1 << 1;
constexpr uint16_t FileTemplate_Stim = 1 << 2;
constexpr uint16_t LockInStim_Stim = 1 << 3;
constexpr uint16_t Wavelength_Stim = 1 << 4;
constexpr uint16_t DacScaling_Stim = 1 << 5;
constexpr uint16_t Spectroscopy_Stim = 1 << 6;
constexpr uint16_t Imaging_Stim = 1 << 7;
constexpr uint16_t OutputHolding_Stim = 1 << 14;
constexpr uint16_t UseReserved_Stim = 1 << 15;

// Bits of CompressionMode.
constexpr uint16_t StoreAsReal_Stim = 1 << 0;
constexpr uint16_t CompressMean_Stim = 1 << 1;
constexpr uint16_t CompressFilter_Stim = 1 << 2;

// DacMode and AdcMode.
constexpr uint8_t ModeOff_Stim = 0;
constexpr uint8_t ModeAnalog_Stim = 1;
constexpr uint8_t ModeDigitalPort_Stim = 2;
constexpr uint8_t ModeDigitalBit_Stim = 3;
constexpr uint8_t ModeVirtual_Stim = 4;

// The pool's root (level 0), fields in their memory order.
struct StimRootRecord {
  int32_t Mark;
  int32_t Version;  // 9
  char VersionName[32];
  int32_t MaxSamples;
  double Params[ParamCount_Stim];
  char ParamNames[ParamCount_Stim][32];
  char RootText[128];
};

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
  // A channel made by the default fill: the editor's picture shows its first
  // sweep only (one read from a file has it FALSE).
  bool DrawFirstOnly;
};

// One segment of a channel (level 3), fields in their memory order.
struct StimSegmentRecord {
  int32_t Mark;
  uint8_t SegmentClass;
  uint8_t StoreKind;
  uint8_t VoltageIncMode;
  uint8_t DurationIncMode;
  double Voltage;
  int32_t VoltageSource;
  double DeltaVFactor;
  double DeltaVIncrement;
  double Duration;
  int32_t DurationSource;
  double DeltaTFactor;
  double DeltaTIncrement;
  double ScanRate;
};

// Typed access to the children of stimulus records; nullptr beyond the last
// entry and for a nullptr parent.
StimulationRecord* Sequence_Stim(void* root, int32_t n);
StimChannelRecord* Channel_Stim(StimulationRecord* sequence, int32_t n);
StimSegmentRecord* Segment_Stim(StimChannelRecord* channel, int32_t n);

void InitModule_Stim();
