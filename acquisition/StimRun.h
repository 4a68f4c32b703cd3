#pragma once
#include <cstdint>
#include <span>

#include "acquisition/ContAlloc.h"
#include "runtime/Strings.h"

// The acquisition engine: one record holds the running series and sweep; the
// sweep cycle (set-up, start, polling, leak/main cycle, read-out, storing and
// end of series) works on it. Everything here runs on the main thread.

struct StimulationRecord;
struct StimChannelRecord;
struct GroupRecord;
struct SeriesRecord;
struct SweepRecord;
struct TraceRecord;

constexpr int32_t Slots_StimRun = 22;         // DA and AD slot tables, channel-entry tables
constexpr int32_t SlowSlots_StimRun = 16;     // AD slots the slow path keeps a value for
constexpr int32_t MaxTraces_StimRun = 32;     // traces of one sweep (trace IDs 1..32)
constexpr int32_t MethodNameLength_StimRun = 32;

// Pulse kinds.
constexpr uint8_t PulseNone_StimRun = 0;       // series idle or sweep finished
constexpr uint8_t LeakBefore_StimRun = 1;      // leak pulse before the main pulse
constexpr uint8_t MainPulse_StimRun = 2;
constexpr uint8_t LeakAfter_StimRun = 3;       // leak pulse after the main pulse

// Bits of StartFlags.
constexpr uint16_t HasDac_StimRun = 1u << 0;
constexpr uint16_t WaitForTrigger_StimRun = 1u << 3;

// The running series and sweep. Held only in memory (never stored); peers
// address it by field name. Record pointers refer to tree records (nil none).
struct AcquisitionDescriptor {
  double NextSweepTime;    // sweep start + sweep interval
  double RepeatStartTime;  // > 0: a running-average repeat waits for NextSweepTime
  double SweepStartTime;
  double SweepEndTime;     // start (or trigger time) + SweepDuration
  double SweepDuration;    // sample interval x (SweepPoints + 1)
  double DemoStartTime;    // demo: origin from which available samples are counted
  double SlowNextTime;     // slow: when the next sample is due
  double HardLeakZero;     // zero offset of the hardware leak-compensation trace
  float SlowValues[SlowSlots_StimRun];
  TraceRecord* ChannelTrace[Slots_StimRun];  // per channel entry (from 1): its main trace of this sweep
  int16_t* DaBuffers[Slots_StimRun];         // per DA slot: the template to output
  int16_t* AdBuffers[Slots_StimRun];         // per AD slot: the sample buffer
  uint16_t DaChannels[Slots_StimRun];
  uint16_t AdChannels[Slots_StimRun];
  int16_t DaEndHolding[Slots_StimRun];
  StimulationRecord* PoolStim;  // nil while no series is set up
  StimulationRecord* FileStim;  // its copy in the data file's stimulus tree
  GroupRecord* Group;
  SeriesRecord* Series;
  SweepRecord* Sweep;
  int32_t SweepNumber;
  int32_t LeakIndex;  // 0 for the main pulse
  int32_t RunningAverage;
  int32_t MainPoints;
  int32_t LeakPoints;
  int32_t SweepPoints;
  int32_t DemoSamples;  // demo: samples delivered; continuous: samples read in the sweep
  int32_t SlowSamples;  // slow: stimulus points output
  int32_t SwitchChannel;
  int32_t SwitchSegment;  // > 0 voltage-clamp switch, < 0 current-clamp switch, 0 none
  uint16_t StartFlags;
  uint8_t PulseKind;
  bool SweepRead;
  bool StartNextEarly;
  uint8_t ImagingState;
  bool NextPending;
  bool WaitTrigger;
  bool Stored;
  bool HasLockIn;
  bool HasChirp;
  bool Interactive;
  bool Demo;
  bool Slow;  // AD buffers hold 4-byte REAL samples
  bool Immediate;
  bool ReadTimeout;
  uint8_t ProbeMode;
  int32_t ProbeFirst;
  int32_t ProbeIndex;
  int32_t ProbeCount;
  int32_t ProbeSeries;
  int32_t ProbeSeriesCount;
  char MethodName[MethodNameLength_StimRun];
  int32_t MethodEntry;
};

extern AcquisitionDescriptor AqDescr_StimRun;
// From a successful start until the pulse is read out, halted or reset.
extern bool AqRunning_StimRun;

// Resets the descriptor to idle (the protocol runner's start-up, stop, break).
void InitAqDescr_StimRun();

// Sweep set-up (and, for a new series, the series set-up). label is cleared
// when used. FALSE: the half-built sweep is removed and PoolStim is nil.
bool SetupSweep_StimRun(StringRef label, StimulationRecord* pool, bool newSeries, int32_t sweepNumber,
                        bool interactive, bool correctSampleInterval, bool demo);
// Starts the sweep's first pulse; waits, blocking, for earliestStart.
bool StartSweep_StimRun(bool firstSweep, double& startTime, double earliestStart);
// TRUE while the current pulse is still being acquired (or a repeat waits).
bool StillAcquiring_StimRun(double& runnerClock, double& now, bool& running);
// One step of the leak/main cycle after a pulse completed.
bool ResumeMainOrLeak_StimRun(double& now, bool& busy, bool breakPressed, bool lastSweep);
void DisplaySweep_StimRun(bool lastSweep);
bool EndOfSeries_StimRun(bool& repeatForNextProbe, bool breakPressed);
void Halt_StimRun();

// Fills the slot tables for a pulse kind (also photometry's own pulses).
bool PrepareStimulus_StimRun(bool firstSweep, uint8_t pulseKind, bool acceptCorrectedInterval);
bool FillAmplFields_StimRun(int32_t sweepNumber);
// The amplifier fields of a trace recorded on an analog channel's ADC, from
// the configuration and the amplifier state of that input.
void FillTraceParams_StimRun(TraceRecord* trace, const StimChannelRecord* channel, int32_t adc);
bool FillSweepFields_StimRun(bool firstSweep);
// Moves a pulse's samples into the AD buffers (also the continuous path's reads).
bool ReadStimAndSample_StimRun(int32_t samples, bool last, std::span<int16_t* const> buffers);
// Writes the sweep to the file at once when "FileFlush" asks for it.
void FlushSweep_StimRun();
// The display page width of a sequence.
double GetPageWidth_StimRun(const StimulationRecord* stimulation);

void InitModule_StimRun();
void Shutdown_StimRun();

// Services of the sibling modules of this folder that the engine calls; each
// module installs its procedures at its initialisation. The defaults are the
// engine without that module: no continuous or gap-free path, an average of one
// sweep, build instructions without keywords.
extern bool (*Hook_SetupSequence_Continuous)();
extern bool (*Hook_SetupSweep_Continuous)(SeriesRecord* series, SweepRecord* sweep);
extern bool (*Hook_ReadNow_Continuous)(int32_t available);
extern bool (*Hook_Stored_Continuous)();
extern bool (*Hook_Displayed_Continuous)();
extern void (*Hook_FinishedSequence_Continuous)();
extern bool (*Hook_Aborted_Continuous)();
extern bool (*Hook_Running_Continuous)();
// Samples of the sweep's start delay the continuous path has read and dropped.
extern int32_t (*Hook_DelayRead_Continuous)();

// (IsGapFree and IsAcquiring are the template generator's and the monitor's hooks.)
extern bool (*Hook_SetupSeries_GapFree)(StringRef message);
extern bool (*Hook_BuildStimulus_GapFree)();
extern bool (*Hook_AvailableSamples_GapFree)(int32_t& count, bool& running, bool& timeout);
extern bool (*Hook_ReadSamples_GapFree)(int32_t count, std::span<int16_t* const> buffers);
extern bool (*Hook_SweepStartTime_GapFree)(double& time);
extern bool (*Hook_WaitBeforeSweep_GapFree)(double& now, double earliest);
extern bool (*Hook_StartStimulus_GapFree)(double& startTime);
extern void (*Hook_EndOfSeries_GapFree)();

extern bool (*Hook_InitAverage_TraceBuffer)(int32_t count, bool continuousRunning);
extern bool (*Hook_StillAveraging_TraceBuffer)();
extern void (*Hook_FinishedAverage_TraceBuffer)();
// The samples to store for a trace: the running average's, else the trace's own.
extern float* (*Hook_StoreAveraged_TraceBuffer)(TraceRecord* trace);

extern bool (*Hook_SwitchMode_TraceMath)(StimulationRecord* sequence, int32_t& channel, int32_t& segment,
                                         StringRef message);
extern int32_t (*Hook_GetTraceID_TraceMath)(ConstStringRef text, StringRef message);
extern bool (*Hook_AllowContinuous_TraceMath)(StimulationRecord* sequence);
// The build-instruction readers that fill a new trace record (y range, no-cont,
// name, parametric, trace kind, y range copy); each writes an error text.
extern void (*Hook_GetYRange_TraceMath)(TraceRecord* trace, ConstStringRef text, StringRef message);
extern void (*Hook_GetNoCont_TraceMath)(TraceRecord* trace, ConstStringRef text);
extern void (*Hook_GetName_TraceMath)(TraceRecord* trace, ConstStringRef text, StringRef message);
extern void (*Hook_IsParametric_TraceMath)(TraceRecord* trace, ConstStringRef text, StringRef message);
extern void (*Hook_GetTraceKind_TraceMath)(TraceRecord* trace, ConstStringRef text, StringRef message);
extern void (*Hook_CopyYRange_TraceMath)(TraceRecord* trace, ConstStringRef text, StringRef message);
extern bool (*Hook_GetFlush_TraceMath)(ConstStringRef text);

// Calls into the folders above this one (control window, display, protocols,
// online analysis, lock-in, photometry, methods, batch link, solutions, I/O
// controls); each module installs its own. The defaults are the headless
// program without that module.
extern int32_t (*Hook_RunningAverage_ControlDialog)();
extern void (*Hook_ActivateStore_ControlDialog)();
// The control window shows (TRUE) or clears the trigger wait and updates its status.
extern void (*Hook_WaitingForTrigger_ControlDialog)(bool waiting);
extern void (*Hook_UpdateStatus_ControlDialog)();
// The control window's "Resume" item is set (a demo's trigger).
extern bool (*Hook_Resume_ControlDialog)();
extern void (*Hook_AbsolutePageNumber_Display)();
extern void (*Hook_UpdatePageNumber_Display)();
extern void (*Hook_WriteEvent_ProtRunProcs)(ConstStringRef text);
extern void (*Hook_InterpretAndAssignComment_ProtMacros)(ConstStringRef source, StringRef comment);
extern bool (*Hook_CopyOnlinePlot_OnlineDialog)(ConstStringRef method);

extern bool (*Hook_IsLockInStimulus_LockIn)(const StimChannelRecord* channel);
extern bool (*Hook_Verify_LockIn)(StimulationRecord* sequence, StimChannelRecord* source, StimChannelRecord* channel);
extern void (*Hook_StoreValues_LockIn)(SeriesRecord* series, StimulationRecord* sequence);
extern void (*Hook_FillTraceFields_LockIn)(TraceRecord* trace, StimChannelRecord* channel);
extern void (*Hook_ComputeSweep_LockIn)(SeriesRecord* series, SweepRecord* sweep, StimulationRecord* sequence);
extern void (*Hook_CheckCalibration_LockIn)();
extern void (*Hook_FillTraceFields_Chirp)(SweepRecord* sweep, TraceRecord* trace, StimulationRecord* sequence);
// FALSE when a trace's chirp results fail.
extern bool (*Hook_ComputeSweep_Chirp)(SeriesRecord* series, SweepRecord* sweep, StimulationRecord* sequence,
                                       bool flag);
extern void (*Hook_NoteOverload_Chirp)(SeriesRecord* series, SweepRecord* sweep, StimulationRecord* sequence);
extern void (*Hook_FillTraceFields_SqVoltammetry)(TraceRecord* trace, StimulationRecord* sequence);

extern bool (*Hook_AdjustStimulus_Photometry)(StimulationRecord* sequence, StringRef message);
// After a refused adjustment's alert line: what to set in the sequence, in
// the notebook.
extern void (*Hook_AdviseAdjust_Photometry)(StimulationRecord* sequence);
extern void (*Hook_FillTraceFields_Photometry)(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace,
                                               StimulationRecord* sequence, StimChannelRecord* channel);
extern void (*Hook_ImagingSweepStart_Photometry)();
extern bool (*Hook_ImagingSweepAcquired_Photometry)(bool wait);
extern bool (*Hook_ImagingSeriesAcquired_Photometry)();
extern void (*Hook_ImagingStopAcquisition_Photometry)();
extern bool (*Hook_ImagingProcessData_Photometry)(bool last);
// The ratio and calcium traces of the channel's data (chunk: of the chunk just
// read); points: the points computed.
extern void (*Hook_ComputePhotoTraces_Photometry)(StimulationRecord* sequence, StimChannelRecord* channel,
                                                  SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace,
                                                  int32_t& points, bool chunk);

extern void (*Hook_AfterSweepAcquisition_CV_Method)();
extern void (*Hook_AfterSweepAcquisition_EIS_Method)();
extern void (*Hook_AfterSweepAcquisition_OCP_Method)();
extern void (*Hook_AfterSweepAcquisition_SqVoltammetry)();
extern void (*Hook_AfterSeriesAcquisition_CV_Method)();
extern void (*Hook_AfterSeriesAcquisition_EIS_Method)();
extern void (*Hook_AfterSeriesAcquisition_OCP_Method)();
extern void (*Hook_AfterSeriesAcquisition_SqVoltammetry)();

extern void (*Hook_Close_StelCommIO)();
extern bool (*Hook_ReadExternalTraces_StelCommIO)(SeriesRecord* series, SweepRecord* sweep,
                                                 StimulationRecord* sequence, bool onlyAnswer);
extern bool (*Hook_AddSolution_SolFile)(int32_t internal, int32_t external, bool show);
extern void (*Hook_ResetDigs_IOControls)();
extern void (*Hook_UpdateDigitals_IOControls)(uint16_t word);
extern void (*Hook_GetSeriesParam_SECMProcs)(SeriesRecord* series);
extern void (*Hook_GetParam_SECMProcs)(TraceRecord* trace, int32_t which);
