#pragma once
#include <cstdint>

#include "runtime/Strings.h"
#include "stimulus/Stim.h"

// Queries of a stimulus sequence: the values of a segment in sweep n (voltage,
// duration, presence), holding levels, the channel that gives the timing or
// drives the DA of another, and on them the time layout of a sweep, template
// lengths, voltage ranges and the stimulus amplitude of a recorded trace.
// Pure functions of the records; only the parameter copies write.

// What the data tree tells of a trace and a sweep; the data-file subsystem
// installs these. Without a data tree no trace names a channel.
struct StimTraceFacts {
  int32_t adChannel;  // entry (from 1) of the channel that recorded the trace
  int32_t daChannel;  // entry (from 1) of the channel that drove it
  double xInterval;
  bool lockInResult;  // a computed lock-in result trace
  bool chirpResult;   // a computed chirp result trace
};
extern int32_t (*Hook_TraceADChannel_Pulsed)(void* trace);
extern bool (*Hook_TraceFacts_Pulsed)(void* trace, StimTraceFacts& facts);
// The sweep's number in its series and its DA holding of DA channel 0..15.
extern bool (*Hook_SweepFacts_Pulsed)(void* sweep, int32_t daChannel, int32_t& sweepCount, double& daHolding);

// The lock-in and chirp views of a channel, owned by those subsystems. The
// defaults are what a program without lock-in or chirp computes from the
// channel's own fields (no result channels, sine and square parameters as
// stored, no chirp template).
extern bool (*Hook_IsLockInChannel_LockIn)(const StimChannelRecord* channel);
extern bool (*Hook_IsChirpChannel_Chirp)(const StimChannelRecord* channel);
extern bool (*Hook_IsQuadratic_Chirp)(const StimChannelRecord* channel);
extern double (*Hook_GetSineAmplitude_LockIn)(StimChannelRecord* channel);
extern double (*Hook_GetSineCycleDuration_LockIn)(const StimChannelRecord* channel, double duration);
extern double (*Hook_GetSquareCycleDuration_LockIn)(const StimChannelRecord* channel, double duration);
extern double (*Hook_GetSquarePosAmplitude_LockIn)(StimChannelRecord* channel);
extern double (*Hook_GetSquareNegAmplitude_LockIn)(StimChannelRecord* channel);
extern double (*Hook_GetDurationFactor_LockIn)(const StimChannelRecord* channel);
extern double (*Hook_GetAmplitude_Chirp)(StimChannelRecord* channel);

// nearest(x / interval), halves away from zero; 0 for a zero, negative or
// non-finite interval or quotient, clamped to the int32 range.
int32_t Points_StimDecode(double duration, double interval);

// Segment values of a sweep.
double VoltageParameter_StimDecode(double& value, int32_t source);
double DurationParameter_StimDecode(double& value, int32_t source);
double IncrementedValue_StimDecode(int32_t n, const StimulationRecord* sequence, double value, double delta,
                                   double factor, uint8_t mode);
double SegmentVoltage_StimDecode(int32_t n, StimulationRecord* sequence, StimChannelRecord* channel,
                                 StimSegmentRecord* segment, double holding);
double SegmentTemplateVoltage_StimDecode(int32_t n, StimulationRecord* sequence, StimChannelRecord* channel,
                                         StimSegmentRecord* segment, double holding, bool keepLastSegAmpl);
double ChannelHolding_StimDecode(int32_t n, StimulationRecord* sequence, StimChannelRecord* channel, double holding);
double SegmentBaseSign_StimDecode(int32_t n, const StimulationRecord* sequence, const StimSegmentRecord* segment);
double SegmentDuration_StimDecode(int32_t n, StimulationRecord* sequence, StimChannelRecord* channel,
                                  StimSegmentRecord* segment);
// The shortest and longest SegmentDuration_StimDecode over sweeps 1..last
// (both 0 without a sweep). Its cost does not grow with last where the
// segment's increment rule alone moves its duration.
void SegmentDurationRange_StimDecode(int32_t last, StimulationRecord* sequence, StimChannelRecord* channel,
                                     StimSegmentRecord* segment, double& shortest, double& longest);
bool SegmentStored_StimDecode(const StimSegmentRecord* segment);
bool SegmentInTemplate_StimDecode(int32_t n, const StimulationRecord* sequence, const StimSegmentRecord* segment);
// The channel's "STIMSWP(" list includes sweep n (every sweep without a list).
bool SweepActive_StimDecode(const StimChannelRecord* channel, int32_t n);

// Sources.
StimChannelRecord* GetChannelTimeSource_StimDecode(StimChannelRecord* channel);
StimChannelRecord* GetTraceADSource_StimDecode(void* trace, StimulationRecord* stimulation);
StimChannelRecord* GetTraceDASource_StimDecode(void* trace, StimulationRecord* stimulation);
StimChannelRecord* GetChannelDASource_StimDecode(StimChannelRecord* channel, StimulationRecord* stimulation);
double SampleIntervalToBandwidth_StimDecode(double interval, double factor);

// Time layout of a sweep.
double DataDelay_StimDecode(int32_t n, StimulationRecord* sequence, double& notStoredBefore);
int32_t DelaySamples_StimDecode(int32_t n, StimulationRecord* sequence);
void SegmentPoints_StimDecode(int32_t n, StimulationRecord* sequence, StimChannelRecord* channel, double interval,
                              int32_t lastSegment, int32_t& start, int32_t& count);
void SegmentSamples_StimDecode(int32_t n, StimulationRecord* sequence, StimChannelRecord* channel,
                               int32_t lastSegment, int32_t& start, int32_t& count);
void SegmentLength_StimDecode(int32_t n, StimulationRecord* sequence, StimChannelRecord* channel, double interval,
                              int32_t segment, int32_t& startPoint, double& seconds);
int32_t ChannelPoints_StimDecode(int32_t n, StimulationRecord* sequence, StimChannelRecord* segmentChannel,
                                 StimChannelRecord* adChannel);
int32_t MaxChannelPoints_StimDecode(StimulationRecord* sequence, StimChannelRecord* segmentChannel,
                                    StimChannelRecord* adChannel);
int32_t MaxSweepPoints_StimDecode(StimulationRecord* sequence);
double SweepLength_StimDecode(int32_t n, StimulationRecord* sequence);
double MaxSweepLength_StimDecode(StimulationRecord* sequence);
double PageWidth_StimDecode(StimulationRecord* sequence);
double DefPageWidth_StimDecode(StimulationRecord* sequence);
bool VariableDuration_StimDecode(StimulationRecord* sequence, StimChannelRecord* channel);

// Template lengths.
double SweepTemplateLength_StimDecode(int32_t n, StimulationRecord* sequence);
int32_t SweepTemplatePoints_StimDecode(int32_t n, StimulationRecord* sequence);
double MaxChannelTemplateLength_StimDecode(StimulationRecord* sequence, StimChannelRecord* channel);
int32_t MaxChannelTemplatePoints_StimDecode(StimulationRecord* sequence, StimChannelRecord* channel);
double MaxSweepTemplateLength_StimDecode(StimulationRecord* sequence);
double PGF_CartoonLength_StimDecode(StimulationRecord* sequence);
int32_t TotalSweepSamples_StimDecode(int32_t n, StimulationRecord* sequence);
int32_t TotalSeriesSamples_StimDecode(StimulationRecord* sequence);
double TotalSeriesDuration_StimDecode(StimulationRecord* sequence);
double MinSweepInterval_StimDecode(StimulationRecord* sequence);
int32_t MaxCondPoints_StimDecode(int32_t n, StimulationRecord* sequence);

// Ranges.
void GetVoltRange_StimDecode(StimulationRecord* sequence, StimChannelRecord* channel, double holding, double& min,
                             double& max);
void GetScanrateRange_StimDecode(StimulationRecord* sequence, StimChannelRecord* channel, double holding,
                                 double& min, double& max);
void GetLeakRange_StimDecode(StimulationRecord* sequence, StimChannelRecord* channel, double& min, double& max);

// Trace amplitudes.
bool IndexToAmplitude_StimDecode(void* trace, StimulationRecord* sequence, int32_t n, int32_t index,
                                 double& amplitude, StringRef unit);
double SegmentAmplitude_StimDecode(void* sweep, void* trace, StimulationRecord* sequence,
                                   StimSegmentRecord* segment);
double OldTraceHolding_StimDecode(void* trace, int32_t n, StimulationRecord* sequence);

void InitModule_StimDecode();
