#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"
#include "runtime/Strings.h"

struct OnlineRootRecord;
struct MethodRecord;
struct StimulationRecord;

// The "Analysis" window, the editor of the analysis methods, and the two
// analysis pools: which pool the editor and the online analysis work on, how
// a method travels from the analysis file into the open data file, the
// protocol event "Analysis", storing a graph as a series, and the cursor,
// X-trace, name and equation items of the current function.

extern DialogRecord Dialog_OnlineDialog;
extern DialogRecord GraphDialog1_OnlineDialog;
extern DialogRecord GraphDialog2_OnlineDialog;
// Per graph the series name its storing offered last.
extern char SeriesName_OnlineDialog[16][32];
// The equation editor's result.
extern double ParserResult_OnlineDialog;

// ---------------------------------------------------------------------------
// Life cycle.

void InitModules_OnlineDialog();
// Builds the window, loads the analysis file and applies the control mode;
// FALSE ends the start-up.
bool Initialize_OnlineDialog();
bool Load_OnlineDialog(bool ask);
void Shutdown_OnlineDialog();

// ---------------------------------------------------------------------------
// The pools.

// Sets the control mode (0 "Use Selected Method", 1 "Auto Stim Control:
// Pool", 2 "Auto Stim Control: Assigned", 3 "No Analysis") and switches the
// working pool.
void SwitchOnlineControl_OnlineDialog(uint8_t mode);
// After a file set was opened or closed.
void ResetOnlineControl_OnlineDialog();
// Removes the methods no sequence of the open file names from its pool.
void CleanAssignedPool_OnlineDialog();
// Makes sure the data file's pool holds the method of a series; name may be
// changed to the method used. FALSE when a copy fails.
bool CopyOnlinePlot_OnlineDialog(StringRef name);
// The protocol event "Analysis".
void ExecuteEvent_OnlineDialog(ConstStringRef name, uint8_t select, uint8_t clear, bool setWindows,
                               uint16_t window1, uint16_t window2);
bool SelectAnalysis_OnlineDialog(ConstStringRef name);
bool AnalysisFound_OnlineDialog(ConstStringRef name);
// The first method of root with that name (case ignored) and its position;
// NIL and 0 when the name is empty or none has it.
void NameToMethod_OnlineDialog(ConstStringRef name, OnlineRootRecord* root, MethodRecord*& method, int32_t& index);
// A sequence of the open file's stimulus tree names the method.
bool MethodInStimTree_OnlineDialog(ConstStringRef name, StimulationRecord*& stimulation);
void UpdateActiveGraph_OnlineDialog();
void SetMatrixLimits_OnlineDialog();
// The engine's automatic limits of an axis (nothing in fixed mode).
void SetMinValue_OnlineDialog(int32_t graph, double value, bool isX);
void SetMaxValue_OnlineDialog(int32_t graph, double value, bool isX);

// ---------------------------------------------------------------------------
// Storing a graph.

// "Save to Tree": the values of the active graph of the current method
// stored as a series of the open data file (the window's "Save to Tree").
void SaveGraph_OnlineDialog();

// ---------------------------------------------------------------------------
// Cursors.

// Functions that take their cursors from another function take them again.
void CopyCursors_OnlineDialog();
// Redraws the bound fields.
void UpdateBounds_OnlineDialog();
