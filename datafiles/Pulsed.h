#pragma once
#include <cstdint>

struct BufferDescriptor;

// The data tree: its levels root, group, series, sweep, trace and their
// record sizes in memory, set before any data tree is created, and the sweep
// and trace records as they lie in memory.

constexpr int32_t Levels_Pulsed = 5;

extern int32_t RamSizes_Pulsed[Levels_Pulsed];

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
