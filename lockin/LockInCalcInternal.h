#pragma once
#include <cstdint>

#include "lockin/LockInCalc.h"

// The steps of a lock-in computation that the sweep, chunk, result-trace and
// calibration sources of LockInCalc share.

namespace lockincalc {

extern const float NaN32;
extern const double NaN;

LockInContext& OnlineContext();
void ForgetUncalibratedSeries();

bool SegmentIsCyclic(uint8_t segmentClass, bool square);
void AlignPhase(double& phase, double re, double im);
double PhaseOf(double re, double im);
bool SetupParams(LockInContext& c);
bool IsValidSeries(LockInContext& c);
bool ValidCalibration(LockInContext& c);
bool SetupPWLinear(LockInContext& c);
// Whether the segment walk will demodulate at least one averaging period;
// without one, nothing but NaN could come of it, so the computation is
// refused with a notebook line naming the segment and what to change.
bool YieldsPeriods(LockInContext& c);
bool SegmentVoltage(LockInContext& c);
void CalculateCoeffs(LockInContext& c);
void DoSkipAverages(LockInContext& c);
void FeedDefault(LockInContext& c, int32_t n);
void SkipNonCyclic(LockInContext& c, int32_t n);
void AdjustCounter(LockInContext& c, int32_t n);
// One averaging period of K samples from data[position]; samples before
// chunkStart are a continuous context's leftovers.
void NextAverage(LockInContext& c, const float* data, const float* stimulus, int32_t& position, int32_t chunkStart);
void FeedVectors(LockInContext& c, int32_t i);
void ComputeResultsOnce(LockInContext& c);
void StoreMeans(LockInContext& c);

// Result traces.
bool CreateResultTraces(LockInContext& c);
bool CopyResultToTraces(LockInContext& c);
void FixupCompressionFactor(LockInContext& c);
void CopyTraceFields(LockInContext& c, TraceRecord* trace, int32_t kind);
void CopyToTargetTrace(LockInContext& c, TraceRecord* trace);
void ComputeZero(LockInContext& c, TraceRecord* trace);

}  // namespace lockincalc

