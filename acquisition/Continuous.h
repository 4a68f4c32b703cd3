#pragma once
#include <cstdint>

// The continuous data path: series whose sweeps are long are read, processed,
// stored in the raw data file and drawn chunk by chunk while the sweep runs.
// Two modes: continuous-segment recordings (a segment without fixed end; the
// trace buffers are paged) and chunk-wise recordings (an ordinary sequence of
// at least 1 s per sweep without leaks). The sweep engine calls in at the
// series set-up, every sweep start, every poll, and the store and display
// steps of a sweep.

struct GroupRecord;
struct SeriesRecord;
struct SweepRecord;
struct TraceRecord;
struct StimulationRecord;
struct StimChannelRecord;

// The current series runs on the continuous data path.
extern bool Running_Continuous;
// The current continuous sweep ended early and its data stay in the file.
extern bool Stopped_Continuous;

// A continuous sweep keeps at most this many traces.
constexpr int32_t MaxTraces_Continuous = 31;
// A trace longer than this is stored block-interleaved when another one is.
constexpr int32_t InterleaveLimit_Continuous = 500000;

// Decides the mode; also used by the pulse generator editor for its menu.
void WillBeContinuous_Continuous(StimulationRecord* sequence, double& maxLength, bool& chunkWise,
                                 bool& hasContinuousSegment);
// Series set-up, once per series after trace math allowed a continuous
// recording. FALSE: not continuous (ordinary buffers). TRUE: continuous when
// Running_Continuous; TRUE with Running_Continuous FALSE refuses the series.
bool SetupSequence_Continuous();
// Sweep set-up; TRUE when the series is not continuous. FALSE: the sweep
// does not start (message written).
bool SetupSweep_Continuous(SeriesRecord* series, SweepRecord* sweep);
// End of the series.
void FinishedSequence_Continuous();
bool DataBreak_Continuous();
bool Aborted_Continuous();
// End-of-sweep store step; TRUE when the series runs on the continuous path.
bool Stored_Continuous();
// End-of-sweep display step; TRUE: the sweep is on screen already.
bool Displayed_Continuous();
bool AutoCenter_Continuous(bool allTraces);
bool AutoYScaleSweep_Continuous();
// One read pass: available = samples per AD slot acquired and not yet
// delivered. TRUE: the sweep is finished.
bool ReadNow_Continuous(int32_t available);
void InitModule_Continuous();

// ---- What higher subsystems do for the continuous path ----
// Installed by their modules; the defaults are those of a program without
// the oscilloscope window, online analysis, lock-in, chirp spectroscopy and
// photometry: nothing is drawn or computed; traces and channels are told
// apart by the kinds their records hold.

// Control window: Hook_RunningAverage_ControlDialog is the sweep engine's
// (StimRun.h), as are Hook_UpdatePageNumber_Display, Hook_ComputeSweep_Chirp,
// Hook_ComputePhotoTraces_Photometry and Hook_ImagingSweepAcquired_Photometry.
// Application menus: Hook_Update_MainMenus (FileIO.h).
// Oscilloscope drawing of a continuous page.
extern void (*Hook_SetYScaling_Display)(SeriesRecord* series, TraceRecord* trace);
extern void (*Hook_DrawLabels_Display)(SweepRecord* sweep, TraceRecord* trace, int32_t traceCount);
extern void (*Hook_DrawTrace_Display)(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep,
                                      TraceRecord* trace);
extern void (*Hook_DrawEventMarkers_Display)();
extern void (*Hook_Update_FastGraph)();
extern void (*Hook_MarkForUpdate_Display)();
// Redraws the polyline last drawn for a trace count in the given colour.
extern void (*Hook_Draw_GraphPoly)(int32_t traceCount, uint16_t red, uint16_t green, uint16_t blue);
extern void (*Hook_SetTraceCenter_OsciProcs)(TraceRecord* trace, double centre, int32_t traceCount);
extern void (*Hook_SetTraceMinMax_OsciProcs)(TraceRecord* trace, double min, double max);
// The oscilloscope's selected trace count; 0 none.
extern int32_t (*Hook_SelectedTrace_OsciDialog)();
extern void (*Hook_UpdateItem_OsciDialog)(int32_t item);
extern void (*Hook_EnableItem_OsciDialog)(int32_t item, bool enabled);
extern void (*Hook_SetLastChangedItem_OsciDialog)(int32_t item);
// Online analysis: Hook_HasParametric_OnlineRun and Hook_OnlinePlot_OnlineRun
// are the trace buffers' (TraceBuffer.h), Hook_OnlineAnalysis_OnlineRun the
// replay's (TreeProcs.h).
// Lock-in.
extern bool (*Hook_SetupContinuous_LockInCalc)(StimulationRecord* sequence, int32_t* skippedSamples);
extern bool (*Hook_InitContinuousSweep_LockInCalc)(StimulationRecord* sequence, SweepRecord* sweep,
                                                   SeriesRecord* series);
extern void (*Hook_ComputeChunk_LockInCalc)(StimulationRecord* sequence, int32_t segment, int32_t pointsDone,
                                            int32_t samples, TraceRecord* trace);
extern void (*Hook_ComputeResults_LockInCalc)();
extern void (*Hook_ClearChunks_LockInCalc)();
extern void (*Hook_ContinuousSweepDone_LockInCalc)();
extern void (*Hook_FinishContinuous_LockInCalc)();
extern bool (*Hook_IsLockInTrace_LockIn)(const TraceRecord* trace);
extern bool (*Hook_IsLockInAverage_LockIn)(const TraceRecord* trace);
// Chirp spectroscopy.
extern bool (*Hook_IsChirpTrace_Chirp)(const TraceRecord* trace);
extern bool (*Hook_IsChirpAverage_Chirp)(const TraceRecord* trace);
// Photometry and imaging.
extern bool (*Hook_IsPhotoChannel_Photometry)(const StimChannelRecord* channel);
extern bool (*Hook_IsImagingChannel_Photometry)(const StimChannelRecord* channel);
extern bool (*Hook_IsImagingTrace_Photometry)(const TraceRecord* trace);
extern bool (*Hook_UseForImaging_Photometry)(StimulationRecord* sequence);
// Copies imaging data received so far to the chunk starts (33 entries by
// trace count); the points copied per trace.
extern int32_t (*Hook_ImagingProcessChunk_Photometry)(float* const* chunkStarts, int32_t entries);
