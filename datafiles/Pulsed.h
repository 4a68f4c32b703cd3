#pragma once
#include <cstdint>

struct BufferDescriptor;

// The data tree: its levels root, group, series, sweep, trace and their
// record sizes in memory, set before any data tree is created, and the sweep
// and trace records as they lie in memory.

constexpr int32_t Levels_Pulsed = 5;
constexpr int32_t Version_Pulsed = 9;

extern int32_t RamSizes_Pulsed[Levels_Pulsed];

// Entries of the trace-count table a root keeps.
constexpr int32_t TcEntries_Pulsed = 32;

// Repairs of older file sets already applied (RootFlags); a new root has all.
constexpr uint16_t SolutionsMoved_Pulsed = 1u << 0;
constexpr uint16_t AllRepairs_Pulsed = 7;

// The root (level 0), fields in their memory order.
struct DataRootRecord {
  int32_t Mark;
  int32_t Version;
  char VersionName[32];
  char AuxText[80];
  char RootText[400];
  double StartTime;  // seconds since 1990-01-01 00:00 local time
  int32_t MaxSamples;
  uint16_t RootFlags;
  int16_t TcEnumerator[TcEntries_Pulsed];
  uint8_t TcKind[TcEntries_Pulsed];
};
static_assert(sizeof(DataRootRecord) <= 640);

// A group (level 1).
struct GroupRecord {
  int32_t Mark;
  char Label[32];
  char Text[80];
  int32_t ExperimentNumber;
  int32_t GroupCount;
  double MatrixWidth;
  double MatrixHeight;
};
static_assert(sizeof(GroupRecord) <= 144);

// Name and unit of a user or auxiliary value.
struct ParamDescr {
  char Name[32];
  char Unit[8];
};

// Sizes of the blocks other subsystems lay out inside a series.
constexpr int32_t LockInParamsSize_Pulsed = 96;
constexpr int32_t AmplifierStateSize_Pulsed = 400;
// In memory the block holds the amplifier layer's two state records.
constexpr int32_t AmplifierStateRamSize_Pulsed = 512;
constexpr int32_t ScanParamsSize_Pulsed = 96;
// In memory the block holds the scan record (SecmScanRecord) with its reals
// widened to 64 bits.
constexpr int32_t ScanParamsRamSize_Pulsed = 192;

// A series (level 2).
struct SeriesRecord {
  int32_t Mark;
  char Label[32];
  char Comment[80];
  int32_t SeriesCount;
  int32_t NumberSweeps;
  int32_t AmplStateOffset;  // > 0 on reading: amplifier-state and scan blocks present
  int32_t AmplStateSeries;  // its AmplSeriesRecord in the amplifier-state tree; 0 none
  double Time;
  double PageWidth;
  ParamDescr UserParamDescr[4];
  ParamDescr AuxParamDescr[8];
  double AuxParams[8];
  alignas(8) uint8_t LockInParams[LockInParamsSize_Pulsed];
  alignas(8) uint8_t AmplifierState[AmplifierStateRamSize_Pulsed];
  alignas(8) uint8_t ScanParams[ScanParamsRamSize_Pulsed];
  char UserName[80];
  char Method[32];
  int32_t MethodTag;  // its text's entry in the set's methods store; 0 none
};
static_assert(sizeof(SeriesRecord) <= 1616);

// One sweep (level 3), fields in their memory order.
struct SweepRecord {
  int32_t Mark;
  char Label[32];
  int32_t SweepAuxInt;
  int32_t StimCount;  // entry (from 1) of its stimulation record in the set's stimulus tree
  int32_t SweepCount;
  double Time;
  double Timer;
  double User1;
  double User2;
  double PipettePressure;
  double RmsNoise;
  double DAHolding[16];
  double Temperature;
  double SweepCarryReal;  // memory only
  int32_t OldInternalSolution;
  int32_t OldExternalSolution;
  uint16_t DigitalIn;
  uint16_t DigitalOut;
  uint16_t SweepFlags;
  bool Acquiring;  // memory only
};
// The sweep level's memory size (see InitModule_Pulsed) holds it.
static_assert(sizeof(SweepRecord) <= 288);

// Bits of a trace's DataKind.
constexpr uint16_t LittleEndian_Pulsed = 1u << 0;
constexpr uint16_t LeakTrace_Pulsed = 1u << 1;
constexpr uint16_t ComputedTrace_Pulsed = 1u << 2;
constexpr uint16_t CurrentMonitor_Pulsed = 1u << 3;
constexpr uint16_t VoltageMonitor_Pulsed = 1u << 4;
constexpr uint16_t Overloaded_Pulsed = 1u << 5;

// One trace (level 4), fields in their memory order.
struct TraceRecord {
  int32_t Mark;
  char Label[32];
  int32_t TraceCount;  // the trace's number in its sweep; the ID other traces name
  int32_t FileOffset;
  int32_t DataPoints;
  uint32_t DataChecksum;
  int32_t InterleaveSize;
  int32_t InterleaveSkip;
  int32_t AverageCount;
  int32_t TraceAuxInt;
  int32_t LeakCount;   // the linked trace: of a main trace its leak, of a leak trace its main trace
  int32_t LeakTraces;  // the leak index; 0 on an averaged leak
  uint16_t DataKind;
  bool XStartUsed;
  uint8_t RecordingMode;
  char AmplIndex;
  uint8_t DataFormat;
  uint8_t TraceAuxByte;
  uint8_t TcKind;
  int32_t TcEnumerator;
  int32_t DAChannel;
  double DataScaler;
  double RawOffset;
  double TimeOffset;
  double ZeroOffset;
  char YUnit[8];
  double XInterval;
  double XStart;
  char XUnit[8];
  double YRange;
  double YOffset;
  double YMin;
  double YMax;
  double Holding;
  double Bandwidth;
  double PipetteResistance;
  double CellPotential;
  double SealResistance;
  double CSlow;
  double GSeries;
  double RsValue;
  double GLeak;
  double MConductance;
  double TraceAuxReals[4];
  double XPosition;
  double YPosition;
  double ZPosition;
  bool YRangeValid;
  uint8_t SourceKind;     // 1 AD channel, 2 digital word, 3 digital bit, 4 computed trace
  int16_t SourceNumber;   // the channel or the computed-trace number
  int32_t ADChannel;      // entry (from 1) of the stimulus channel that recorded it
  int32_t TraceAuxInt2;
  int32_t InternalSolution;
  int32_t ExternalSolution;
  int32_t TraceAuxInt3;
  double InternalSolutionValue;
  double ExternalSolutionValue;
  char InternalSolutionName[32];
  char ExternalSolutionName[32];
  // Memory only.
  double DataFactor;  // stored sample to loaded value: value = stored * DataFactor + DataOffset
  double DataOffset;
  double SeriesYMin;
  double SeriesYMax;
  bool Hidden;
  bool Delayed;
  bool InTempFile;  // the samples lie in the temporary data file
  float* SampleBuffer;
  BufferDescriptor* SampleHeap;  // owner of SampleBuffer; NIL when it is borrowed
  int32_t LoadedPoints;
  int32_t FirstLoaded;
  int32_t BufferBytes;
  int32_t DisplayIndex;  // its entry in the configuration's trace list; 0 none
};
// The trace level's memory size (see InitModule_Pulsed) holds it.
static_assert(sizeof(TraceRecord) <= 512);

// Sets the record sizes and hands the trace and sweep fields to the modules
// below that classify traces and find their stimulus channels.
void InitModule_Pulsed();
