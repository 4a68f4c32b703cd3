#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"
#include "runtime/Strings.h"

// The Replay window, which shows the data tree of the open set, and the
// Replay menu's operations on its current or marked targets: replaying the
// target into the oscilloscope, drawing each sweep just acquired, derived
// data and editing the target.

// Start values; no window.
void InitModules_TreeProcs();
// Creates the Replay window; TRUE when it exists.
bool Initialize_TreeProcs();
// Brings the Replay window to the front.
void BringToFront_TreeProcs();
// Redraws the Replay window.
void UpdateTreeWindow_TreeProcs();
// Deletes the data file's trees and the window.
void Shutdown_TreeProcs();

// Shows and analyses the current target.
void ShowTarget_TreeProcs();
// The current target has marked children; else writes "There are no Marked
// Targets in the Replay Tree! " to the notebook.
bool TargetHasMarks_TreeProcs();
// Operations on the current or marked targets.
void DeleteIt_TreeProcs();
void ZeroOffset_TreeProcs();
void AverageSweep_TreeProcs();
void AverageSeries_TreeProcs();
void Duplicate_TreeProcs();
void Compress_TreeProcs();
void Collapse_TreeProcs();
// kind: 1 ASCII, 2 binary, 3 Igor wave; export also 4 stimulus template.
void ImportTrace_TreeProcs(int32_t kind);
void ExportTrace_TreeProcs(int32_t kind);

// ---- Replay, the online sweep display, the selection and the views.

// A replay or an online sweep display is running.
extern bool Replaying_TreeProcs;
// Drawing stored data (TRUE) or a sweep just acquired (FALSE).
extern bool OfflineMode_TreeProcs;
// Online analysis of each replayed sweep.
extern bool DoAnalyze_TreeProcs;
// An acquisition display wants the running replay to give way.
extern bool Interrupt_TreeProcs;

// Window and selection: each forwards to the tree window; most then refresh
// the views that follow the target.
void ShowWindow_TreeProcs();
void FileOpenedOrMerged_TreeProcs();
void FileClosed_TreeProcs();
void ScaleDialogPos_TreeProcs(bool fromDialogs);
void NewSelection_TreeProcs(void* node, bool keepLevels);
void MoveTreeLevel_TreeProcs();
void MoveLeft_TreeProcs(int32_t level);
void MoveSelection_TreeProcs(void* parent, void* node, int32_t level);
void ResetSelection_TreeProcs();

// Replays the target; FALSE when nothing was replayed or it was stopped.
bool ShowAndAnalyze_TreeProcs(bool analyze, bool sendFlag);
bool ShowSelection_TreeProcs(bool analyze);
// Replays one sweep, or a series (also at the end of an acquired series).
bool DisplaySweep_TreeProcs(void* group, void* series, void* sweep);
bool DisplaySeries_TreeProcs(void* group, void* series, bool flag);
// Draws and analyses a sweep just acquired.
bool DisplayOnlineSweep_TreeProcs(void* group, void* series, void* sweep, bool sendFlag);
// Refreshes every view that follows the target.
void UpdateParameters_TreeProcs();

// ---- Editing the target: deletion, marks by name, texts, labels, listing.

// The label pattern of marking by name; a leading and a trailing "*" are wildcards.
extern char LabelToMark_TreeProcs[32];

// Removes the target (marked-targets mode: its marked descendants) without
// asking and selects a new target.
void DeleteTarget_TreeProcs();
// Marks the nodes at and below the target whose labels match LabelToMark_TreeProcs.
void MarkByName_TreeProcs();
// Shows or edits the text of the target; the setters TRUE when edited and confirmed.
void TreeText_TreeProcs();
bool SetRootText_TreeProcs(void* root);
bool SetGroupText_TreeProcs(void* group);
bool SetSeriesComment_TreeProcs(void* series);
// Shows or edits the label of the target.
void TreeLabel_TreeProcs();
// The listing of the data tree to the clipboard (the text buffer "Edit.Paste").
void ToClipboard_TreeProcs();
// The label match of marking by name.
bool LabelMatches_TreeProcs(ConstStringRef label, ConstStringRef pattern);

// ---- Derived data.

extern double ZeroLeftBound_TreeProcs;
extern double ZeroRightBound_TreeProcs;
extern int32_t ZeroSegment_TreeProcs;
extern int32_t ZeroTrace_TreeProcs;
extern int16_t Compression_TreeProcs;
extern int16_t MaxCompression_TreeProcs;
// The compression factor decided per DisplayIndex 0..32 in the current series.
extern int32_t TraceCommpression_TreeProcs[33];
// The nodes an operation fills, copies from or last made; NIL at its start.
extern void* AverageSeriesPtr_TreeProcs;
extern void* AverageSweepPtr_TreeProcs;
extern void* LastSourceGroup_TreeProcs;
extern void* LastSourceSeries_TreeProcs;
extern void* LastSourceSweep_TreeProcs;
extern void* LastTargetGroup_TreeProcs;
extern void* LastTargetSeries_TreeProcs;
extern void* LastTargetSweep_TreeProcs;
extern void* LastTargetStim_TreeProcs;
// The stimulus channel a lock-in or chirp result was computed for; the
// lock-in module installs its own. Default: the trace's source channel.
struct StimChannelRecord;
struct StimulationRecord;
struct TraceRecord;
extern StimChannelRecord* (*Hook_GetSelfChannel_LockIn)(TraceRecord* trace, StimulationRecord* sequence);

// ---- What the window, the display, the listings and the analysis do for
// the Replay operations, installed by their modules. The defaults are those of
// a program without these windows: the replay walks the tree, selects and
// counts, and draws nothing.

// The tree window. Without it the trees of an empty set are still made and
// the selection follows NewSelection; nothing is shown.
extern void (*Hook_InitModule_TreeDialog)();
extern bool (*Hook_Initialize_TreeDialog)();
extern void (*Hook_BringToFront_TreeDialog)();
extern void (*Hook_ShowWindow_TreeDialog)();
extern void (*Hook_FileOpenedOrMerged_TreeDialog)();
extern void (*Hook_FileClosed_TreeDialog)();
extern void (*Hook_ScaleDialogPos_TreeDialog)(bool fromDialogs);
extern void (*Hook_NewSelection_TreeDialog)(void* node, bool keepLevels);
extern void (*Hook_MoveRight_TreeDialog)(int32_t level);
extern void (*Hook_MoveLeft_TreeDialog)(int32_t level);
extern void (*Hook_MoveSelection_TreeDialog)(void* parent, void* node, int32_t level, bool offline);
extern void (*Hook_ResetSelection_TreeDialog)();
extern void (*Hook_ResetTreeWindow_TreeDialog)();
extern void (*Hook_Shutdown_TreeDialog)();

// The oscilloscope and its trace display. The title, the erase and the flush
// of all slots are defined by the potentiostat window (potpanels/PotDialog.h),
// the lowest module that calls them.
extern void (*Hook_UpdateStatistics_OsciDialog)(void* group, void* series, void* sweep, void* trace, int32_t total);
extern void (*Hook_SetTitle_OsciDialog)(void* series);
extern void (*Hook_SetUpdate_OsciDialog)();
extern bool (*Hook_LoadTracesAndDrawGrids_Display)(void* series, void* sweep, bool offline, int32_t page,
                                                    bool grids);
extern bool (*Hook_IsVisible_Display)(void* trace);
extern bool (*Hook_Trace_Display)(void* group, void* series, void* sweep, void* trace, bool offline);
extern bool (*Hook_LoadTrace_Display)(void* series, void* sweep, void* trace);
extern bool (*Hook_DoSweep_Display)(void* group, void* series, void* sweep, bool a, bool b, bool c, bool d);
extern void (*Hook_Erase_Display)(bool all, bool grids);
extern bool (*Hook_FreshlyErased_Display)();
extern void (*Hook_FindSeriesYrange_Display)(void* series, void* trace);
extern bool (*Hook_NewSeriesYrange_Display)(void* trace);
extern void (*Hook_PageBounds_Display)(void* series, double& start, double& end);
extern void (*Hook_DrawPage_Display)();
extern void (*Hook_Wipe_Display)();
extern void (*Hook_FlushTraces_Display)();
extern void* (*Hook_TraceCountToTrace_Display)(void* sweep, int32_t displayIndex);
// The sample buffer of display slot index: DataFile.h's Hook_AllocateTempBuffer_Display.
// The control window's running text and status.
extern void (*Hook_StartRunning_ControlDialog)(ConstStringRef text);
extern void (*Hook_StopRunning_ControlDialog)();
extern void (*Hook_SetStatus_ControlDialog)(uint8_t status);
// A test pulse runs: the views are not refreshed.
extern bool (*Hook_TestPulseRunning_TestPulse)();
// The parameter listings and the Parameters window.
using InfoProc_TreeProcs = void (*)(void* root, void* group, void* series, void* sweep, void* trace);
extern InfoProc_TreeProcs Hook_RootInfo_ShowPulsed;
extern InfoProc_TreeProcs Hook_GroupInfo_ShowPulsed;
extern InfoProc_TreeProcs Hook_SeriesInfo_ShowPulsed;
extern InfoProc_TreeProcs Hook_SweepInfo_ShowPulsed;
extern InfoProc_TreeProcs Hook_TraceInfo_ShowPulsed;
extern void (*Hook_Target_ShowPulsed)(void* root, void* group, void* series, void* sweep, void* trace,
                                      int32_t level);
// Online analysis of a replayed or acquired sweep.
extern void (*Hook_OnlineAnalysis_OnlineRun)(void* series, void* sweep, void* stimulation, int32_t sweepCount,
                                              bool sendFlag);
extern void (*Hook_OfflineAnalysis_OnlineRun)(void* series, void* sweep, void* stimulation, bool firstOfSeries,
                                               bool sendFlag);
// Other views that follow the target, and the batch link's notification.
extern void (*Hook_UpdateReplay_PgfDialog)(bool redraw);
extern void (*Hook_Update_MethodDialog)();
extern void (*Hook_Select_Curvane)();
extern void (*Hook_NotifyExternal_StelCommProcs)(void* stimulation);
extern void (*Hook_ImagingTargetSelected_Photometry)(void* target, int32_t a, int32_t b);
extern void (*Hook_ShowTraceParams_SECMProcs)();
// With the option key held: copies the front window's picture and answers TRUE.
extern bool (*Hook_OptionCopyDialog_CopyToClipboard)();

// ---- Import and export of single traces ----

struct TraceRecord;

// The last file chosen for each direction, offered again next time.
extern char ImportFileName_TreeProcs[256];
extern char ExportFileName_TreeProcs[256];

// Replace the trace's samples with the file's values, stored as a new copy at
// the write position of the raw data file; nothing is stored when the file
// does not give DataPoints values. interactive FALSE: messages go to the
// notebook where the user need not answer.
bool ImportTraceFromASCIIFile_TreeProcs(ConstStringRef path, TraceRecord* trace, bool interactive);
bool ImportTraceFromBinaryFile_TreeProcs(ConstStringRef path, TraceRecord* trace, bool interactive);
bool ImportTraceFromWave_TreeProcs(ConstStringRef path, TraceRecord* trace, bool interactive);

// The display's and the exporter's services import and export use; the
// defaults serve the program without a display.
extern void (*Hook_LastTrace_Display)();
// Forgets the samples loaded into a display slot.
extern void (*Hook_FlushTrace_Display)(int32_t displayIndex);
// Loads the trace; data, first and count give the part inside the display's
// time limits. Default: all its samples.
extern bool (*Hook_GetDataOffsets_ExpASCII)(void* series, void* sweep, TraceRecord* trace, float*& data,
                                            int32_t& first, int32_t& count);
