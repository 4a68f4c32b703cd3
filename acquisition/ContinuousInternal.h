#pragma once
#include <cstdint>

#include "runtime/Filter.h"

// What the sources of the continuous data path share: the chunk context that
// carries a continuous sweep from one read pass to the next, and the
// per-trace bookkeeping over it. Not for use outside the module.

struct GroupRecord;
struct SeriesRecord;
struct SweepRecord;
struct TraceRecord;
struct StimulationRecord;
struct StimChannelRecord;

constexpr int32_t Entries_Continuous = 33;      // trace counts and positions 0..32
constexpr int32_t HistoryPoints_Continuous = 249;

// The display filter of one trace count.
struct FilterState {
  GaussFilterParams Params;  // DelayFactor keeps the relative corner frequency
  int32_t PreviousCoefficients;
  int32_t FilterPos;          // next unfiltered point of the display page
  int32_t SavedDisplayCount;
  float History[HistoryPoints_Continuous];  // the points before the unfiltered part
};

struct ChunkContext {
  SweepRecord* Sweep;
  SeriesRecord* Series;
  GroupRecord* Group;
  int32_t BytesPerSample;
  StimulationRecord* Sequence;
  TraceRecord* RefTrace;
  int32_t* SweepNumberRef;
  uint16_t* AdChannelList;      // 22 entries
  int16_t* const* DaBufferList; // 22 entries
  double DisplayWidth;
  double RefreshRate;
  int32_t PageSamples;
  int32_t UpdatePoints;
  int32_t RingSamples;
  int32_t MaxPageSamples;
  int32_t MinPageSamples;
  int32_t SweepSamples;
  int32_t BufferPoints;
  int32_t FillPoints;
  int32_t SampleMultiple;
  int32_t DelaySamples;
  int32_t ZeroSamples;
  int32_t RemainingSamples;
  int32_t* SamplesReadRef;
  int32_t Page;
  int32_t UpdatesInPage;
  int32_t MathOffset;
  int32_t MathPoints;
  bool FirstMathChunk;
  int32_t PointsDone[Entries_Continuous];
  int32_t SkippedSamples[Entries_Continuous];
  int32_t DisplayPoints[Entries_Continuous];
  float* ChunkStart[Entries_Continuous];
  int32_t ChunkPoints[Entries_Continuous];
  int32_t PendingZeroPoints[Entries_Continuous];
  TraceRecord* SeqTrace[Entries_Continuous];
  StimChannelRecord* SeqAdSource[Entries_Continuous];
  StimChannelRecord* SeqDaSource[Entries_Continuous];
  FilterState Filters[Entries_Continuous];
  int32_t CentreSamples[Entries_Continuous];
  double NextSizeWarning;
  int32_t PlotCount;
  int32_t UpdateCount;
  bool Paged;
  bool StopReading;
  bool SweepComplete;
  bool LockIn;
  bool Chirp;
  bool Simulated;
  bool PageFull;
  bool AnalysisPending;
  bool RingEnd;
  bool TraceLimit;
  bool Accumulating;
  bool WrapPending;
  bool Store;
  bool HasParametric;
  bool PlotPending;
  bool FirstPass;
  bool Aborted;
  bool DataBreak;
  bool ZeroValid;
  bool ChunkWise;
  bool RealSamples;
  bool Interleaved;
  // A chunk could not be written (or the 2 GB stop): nothing more is
  // written in this sweep.
  bool WriteFailed;
  // Samples of the start delay still to be read and dropped in this sweep.
  int32_t DelayLeft;
};

// The one chunk context and the text alerts and notebook lines are built in.
extern ChunkContext Run_Continuous;
extern char Message_Continuous[257];

namespace continuous {

// ---- Per-trace bookkeeping (Continuous.cpp) ----
// An invalid trace (NIL, or a trace count outside 1..32) writes
// "illegal Trace or TraceCount" and gives 0 or does nothing.
int32_t TotPntsDone(const TraceRecord* trace);
void AddPoints(const TraceRecord* trace, int32_t n);
int32_t PointsInBuffer(const TraceRecord* trace);
int32_t SamplesSkipped(const TraceRecord* trace);
void AddSkipped(const TraceRecord* trace, int32_t n);
int32_t SamplesProcessed(const TraceRecord* trace, int32_t compression);
int32_t SourceOffset(const TraceRecord* trace, int32_t compression);
int32_t DisplayPoints(const TraceRecord* trace);
int32_t PointsInDisplay(const TraceRecord* trace);
int32_t DisplayLimit(const TraceRecord* trace);
int32_t TargetOffset(const TraceRecord* trace);
bool Finished(const TraceRecord* trace);
bool IsDelayedTrace(const TraceRecord* trace);
bool IsFixedLengthTrace(const TraceRecord* trace);
bool NoSimpleVirtual(const TraceRecord* trace);
bool IsComputedTrace(const TraceRecord* trace);
bool IsTraceMathTarget(int32_t position);
// The trace count of a trace, 0 for an invalid one (no message).
int32_t TraceCountOf(const TraceRecord* trace);
TraceRecord* NextTraceByTraceCount(int32_t position);
TraceRecord* PreviousTraceByTraceCount(int32_t position);
TraceRecord* NextTraceByTraceIndex(int32_t index);
// Sample interval of the sequence being acquired.
double SampleInterval();
// The compression factor of the trace at a position (at least 1).
int32_t Factor(int32_t position);
// The position of a trace in the trace sequence; -1 when it is not there.
int32_t PositionOf(const TraceRecord* trace);
int32_t SweepCount();
// The control window's run status.
uint8_t Status();

// ---- Processing (Continuous_Process.cpp) ----
bool ProcessAndStore(bool& checkDue, bool& updateNow);
bool ProcessTraceMathChunkwise(bool& checkDue, bool& updateNow);
bool ProcessImaging();
void SubtractZero();
bool ProcessTraceMathBlockwise();
bool ProcessChripTraces();
bool HasValidZeroSegments(StimulationRecord* sequence);
bool HasZeroSegments();
bool ZeroAvailable(const TraceRecord* trace, int32_t compression);

// ---- Storing (Continuous_Store.cpp) ----
void StoreTraceChunk(TraceRecord* trace, const float* source, int32_t n);
void CalculateInterleaveParameter();
bool NeedsInterleave(const TraceRecord* trace);

// ---- Display (Continuous_Display.cpp) ----
void DisplayWidth_From_Icons();
void Icons_From_DisplayWidth();
void SetPage();
void SetDisplayLimits(int32_t& pageSamples);
void DisplayTraceChunk();
void CheckYScaling();
void TriggerTraceBuffWrap();
void AdjustLoadedPoints();
bool SetupFilters(TraceRecord* trace);
bool FilterTraceChunk(TraceRecord* trace);
void ForceDisplayWrap();
void ResetFilters();

// ---- Read pass (Continuous_Read.cpp) ----
void CallOnlineAnalysis();
void DoOnlineAnalysis();

}  // namespace continuous
