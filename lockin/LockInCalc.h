#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "lockin/LockIn.h"

// The lock-in computation: demodulates a parent trace recorded under a sine
// or square stimulus, averaging period by period, into admittance, impedance,
// phase, DC conductance and, by lock-in mode, CM, GM and GS; online after each
// sweep, offline for marked targets, and chunk by chunk while a continuous
// recording runs. Also the module state the calibration shares with it.

struct SweepRecord;
struct StimSegmentRecord;

// The calibration in use and whether it fits the present series.
struct LockInCriticalParams {
  double Attenuation;
  double Phase;  // degrees
  double CalcCycle;
  double CalcInterval;
  double PLFactorA;
  double PLFactorB;
  bool CalibValid;
  bool CalcCalibValid;
  bool PLValid;
};

// The settings record (the configuration record's lock-in block).
extern LockInParams* LockInPtr_LockInCalc;
// The extended result fields, the LINK search and the amplifier selection
// are on (patch-clamp and analysis program kinds).
extern bool ExtendedFields_LockInCalc;
// An external calibration series runs.
extern bool CalibrationFlag_LockInCalc;
// 0 none, 1 external calibration series started, 2 PL-phase series started.
extern uint8_t ExecutionMode_LockInCalc;
// 0 none, 1 measure the PL phase, 2 recompute it at the next computation.
extern uint8_t PLPhaseComp_LockInCalc;
extern LockInCriticalParams CriticalParams_LockInCalc;

// One computation. The online/offline one lives as long as the program;
// continuous recording keeps one per parent channel.
struct LockInContext {
  LockInContext* Next;
  StimulationRecord* Sequence;
  StimChannelRecord* StimChannel;    // D, the DA source
  StimChannelRecord* ParentChannel;  // P, the AD source
  SeriesRecord* Series;
  SweepRecord* Sweep;
  TraceRecord* ParentTrace;
  TraceRecord* StimTrace;
  int32_t ParentChannelNumber;
  int32_t LastChunkStart;
  bool Offline;
  bool LeakSubtraction;
  bool IsContinuous;
  bool ResultsPending;
  int32_t AmplIndex;
  double CSlow;
  double GSeries;
  double ExtraG;
  double CompFraction;
  bool AmplValues;
  bool CSlowCompOn;
  bool RsCompOn;
  double DeltaG;
  double DeltaB;
  bool CurrentClamp;
  LockInSeriesParams* Block;
  double PLPhase;
  double CalibAttenuation;
  double CalibPhase;
  double PA;
  double PB;
  StimSegmentRecord* Segment;
  int32_t SegmentNumber;
  int32_t SegmentPoints;
  int32_t SegmentStart;
  uint8_t SegmentClass;
  double VminusVrev;
  // V - Vrev of the last sine or square segment demodulated: the report's
  // "RM: (hold=0)" is about the stimulus, not about the segment after it.
  double CyclicVminusVrev;
  double DCFactor;
  double Cycle;      // T
  double Omega;      // 2 pi / T
  double Amplitude;  // A
  double Re, Im, Dc;
  double ReSum, ImSum, DcSum, CMSum, GMSum, GSSum;
  double MeanRe, MeanIm, MeanDc, MeanCM, MeanGM, MeanGS, MeanPhase;
  int32_t N, M, K;
  int32_t ResultIndex;
  int32_t CyclesAccumulated;
  int32_t PeriodsToSkip;
  int32_t Leftover;
  std::vector<double> SinCoeff;
  std::vector<double> CosCoeff;
  std::vector<float> AverageCycle;
  const float* LeakData;
  int32_t VectorLength;
  // Indexed by kind; kind 7 (the average) has none.
  float* Vector[Kinds_LockIn + 1];
  std::vector<float> OwnVector[Kinds_LockIn + 1];
  TraceRecord* ResultTrace[Kinds_LockIn + 1];
};

// The context a computation starts from: links and flags kept, all else cleared.
void InitContext_LockInCalc(LockInContext& context);

// The settings keys of the configuration file; TRUE without a pending error.
bool LoadAndStoreParams_LockInCalc(bool toDisk);
// "Set Defaults": leaves mode, calibration, its values and the parent choice.
void InitSettings_LockInCalc();
// Module state, then the full reset.
void InitModule_LockInCalc();
// Accepts or resets the loaded record.
void Initialize_LockInCalc(bool switchOn);
// The channel's reversal potential and cycles to skip from the settings where asked.
void UpdateVrevAndSkip_LockInCalc(StimChannelRecord* channel);
// The mode byte of the lock-in parameters (0 without them).
uint8_t LockInMode_LockInCalc();

bool ComputeSweep_LockIn(SeriesRecord* series, SweepRecord* sweep, StimulationRecord* sequence, bool offline,
                         bool cvOnly);
bool ComputeTrace_LockIn(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace, StimulationRecord* sequence,
                         bool offline);
bool Compute_LockInCalc(StimulationRecord* sequence, StimChannelRecord* stimulusChannel,
                        StimChannelRecord* parentChannel, SeriesRecord* series, SweepRecord* sweep,
                        TraceRecord* trace, bool offline);
bool IsParentTrace_LockInCalc(StimulationRecord* sequence, TraceRecord* trace);
// The next stored segment of D with points from segmentNumber on; FALSE when none.
bool GetNextSegment_LockInCalc(StimulationRecord* sequence, StimChannelRecord* stimulusChannel,
                               StimChannelRecord* parentChannel, StimSegmentRecord*& segment, int32_t sweepIndex,
                               int32_t& segmentNumber, int32_t& points, int32_t& start, uint8_t& segmentClass);
// The context of the last online or offline computation (its means, its totals).
const LockInContext& LastContext_LockInCalc();

// Continuous recording (called by the continuous module in this order).
bool SetupContinuous_LockInCalc(StimulationRecord* sequence, int32_t* nonStoredCounts);
bool InitContinuousSweep_LockInCalc(StimulationRecord* sequence, SweepRecord* sweep, SeriesRecord* series);
void ComputeChunk_LockInCalc(StimulationRecord* sequence, int32_t segment, int32_t start, int32_t count,
                             TraceRecord* trace);
void ClearChunks_LockInCalc();
void ComputeResults_LockInCalc();
void ContinuousSweepDone_LockInCalc();
void FinishContinuous_LockInCalc();

// Calibration: the series against the calibration, the calibration
// sequence, the external calibration and PL-phase series, the change of
// calibration mode, and the end of every series.
bool ValidSeries_LockInCalc(StimulationRecord* sequence, StimChannelRecord* stimulusChannel,
                            StimChannelRecord* parentChannel, const void* amplifierState, bool amplifierValues,
                            bool quiet, int32_t amplifierIndex);
// Refusing with verbose, the alert, and in the notebook the requirements.
bool ValidCalibrationSequence_LockInCalc(StimulationRecord* sequence, bool verbose);
// What a calibration sequence needs, the sequence named, lines split by CR.
std::string Requirements_LockInCalc(const StimulationRecord* sequence);
void ExternalCalibration_LockInCalc(StimulationRecord* sequence);
void SetPLPhase_LockInCalc(StimulationRecord* sequence);
// The change of calibration mode; choosing "Calculated" tells, when the
// amplifier calculates nothing, that the results stay uncalibrated.
void InternalCalibration_LockInCalc();
constexpr char CalculatedUncalibrated_LockInCalc[] =
    "\"Calculated\": this amplifier gives nothing to calculate attenuation and phase from, so the LockIn results "
    "stay uncalibrated (attenuation 1, phase 0). For calibrated results use \"Perform Measured Calibration\".";
void CheckCalibration_LockInCalc();

// Result traces.
void SetYrange_LockInCalc(TraceRecord* trace);
void ComputeYrange_LockInCalc(TraceRecord* trace);
