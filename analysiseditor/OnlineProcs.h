#pragma once
#include <cstdint>

#include "runtime/Strings.h"

struct OnlineRootRecord;
struct MethodRecord;
struct FunctionRecord;

// The editing of the working analysis pool behind the Analysis dialog: new
// records with their defaults, methods and functions created, deleted, moved
// and renamed with every reference kept, the dialog's lists and their
// scrolling, the graph, entry and scaling settings, the analysis file loaded,
// saved and merged, and the expansion of each method for several channels.

// The path of the analysis file merged last; empty at start.
extern char MergeName_OnlineProcs[256];

// ---------------------------------------------------------------------------
// Pool variables and default records.

// Pools, methods and functions NIL, the list positions at their start.
void InitVariables_OnlineProcs();
void FillDefaultRoot_OnlineProcs(OnlineRootRecord* root);
// The method is named "Def-" and the root's number of methods, or "unnamed"
// under the control mode "Auto Stim Control: Assigned".
void FillDefaultMethod_OnlineProcs(OnlineRootRecord* root, MethodRecord* method);
void FillDefaultFunction_OnlineProcs(FunctionRecord* function, uint8_t kind);
// Installs the defaults where the data files make analysis trees.
void InitModule_OnlineProcs();

// ---------------------------------------------------------------------------
// Methods.

// No other method of the root than self has the name (case ignored).
bool NameIsUnique_OnlineProcs(ConstStringRef name, OnlineRootRecord* root, MethodRecord* self);
void DoNameOnline_OnlineProcs();
void DoNewOnline_OnlineProcs();
void DoDeleteOnline_OnlineProcs();
void DoMoveOnline_OnlineProcs();
void DoSetOnlinePool_OnlineProcs();
void SetOnlinePool_OnlineProcs(bool redraw);
void UpdateOnlinePool_OnlineProcs(bool redraw);

// ---------------------------------------------------------------------------
// Functions.

void DoNewFunction_OnlineProcs();
void DoDeleteFunction_OnlineProcs();
void DoMoveFunction_OnlineProcs();
void DoSetActiveFunction_OnlineProcs();
void DoChangeActiveFunction_OnlineProcs();
void UpdateFunctionPool_OnlineProcs();
// The Function Type dialog closed (done: with "Done").
void ReturnFromFunctionKind_OnlineProcs(bool done);
void SetTraceCount_OnlineProcs();
void UpdateTraceCount_OnlineProcs();
// Normalise a function record (NIL ignored).
void CheckFunction_OnlineProcs(FunctionRecord* function);
void CheckOperands_OnlineProcs(FunctionRecord* function);
// Parses the current function's equation; verbose reports the result or the
// error.
bool CheckParserText_OnlineProcs(bool verbose);
// The label of function `number` of the current method in the lists; empty
// when there is none, or for a derived copy when storedOnly.
void GenerateFunctionLabel_OnlineProcs(StringRef label, int32_t number, bool storedOnly);
// The leading functions of the method marked to be stored (all of them with
// one channel).
int32_t GetVisibleFunctions_OnlineProcs(MethodRecord* method);

// ---------------------------------------------------------------------------
// Lists, graphs, entries and scaling.

void DoBeginOnlineScroll_OnlineProcs();
void DoLeftOnlineScroll_OnlineProcs();
void DoRightOnlineScroll_OnlineProcs();
void DoEndOnlineScroll_OnlineProcs();
void DoBeginFunctionScroll_OnlineProcs();
void DoLeftFunctionScroll_OnlineProcs();
void DoRightFunctionScroll_OnlineProcs();
void DoEndFunctionScroll_OnlineProcs();
void DoBeginGraphScroll_OnlineProcs();
void DoLeftGraphScroll_OnlineProcs();
void DoRightGraphScroll_OnlineProcs();
void DoEndGraphScroll_OnlineProcs();
// The method list refreshed without scrolling.
void SetOnline_OnlineProcs();
void SetOnlineGraph_OnlineProcs();
void DoSetOnlineGraph_OnlineProcs(int32_t graph);
void SetOnlineWindow_OnlineProcs();
void CopyGraph_OnlineProcs();
void RedrawActiveGraph_OnlineProcs();
void DoPrint_OnlineProcs();
void SetGraphXEntry_OnlineProcs();
void SetGraphYEntry_OnlineProcs();
void GetGraphEntry_OnlineProcs();
void CheckGraphEntries_OnlineProcs();
void UpdateWave_OnlineProcs();
void SetEntryProperties_OnlineProcs();
void CopyXfixed_OnlineProcs();
void CopyYfixed_OnlineProcs();
void SetScalingProperties_OnlineProcs();
void SetSharedX_OnlineProcs();
void SyncSharedX_OnlineProcs();
void CheckDoFit_OnlineProcs();
// Binds the function and graph items to the current function and graph.
void UpdateFunction_OnlineProcs(bool redraw);

// ---------------------------------------------------------------------------
// The analysis file.

// Loads an analysis file into a new master pool (ask: the user chooses it).
// TRUE when a tree was loaded, and when the locked configuration refused it.
// A file that does not load leaves the pool loaded before, its configured
// file and its read-only state.
bool Load_OnlineProcs(bool ask);
// The batch link's load of the configured OnlineFile, which named loadedFrom
// before: that file or none, never a first start's template, and a missing
// file is named in the notebook as one that does not load. TRUE when loaded.
bool LoadNew_OnlineProcs(ConstStringRef loadedFrom);
bool DoLoad_OnlineProcs();
// Saves the working pool to a file the user chooses, or to the analysis file
// without asking; TRUE when stored.
bool Save_OnlineProcs();
bool SaveToFile_OnlineProcs();
bool DoSave_OnlineProcs();
void DoMerge_OnlineProcs();

// ---------------------------------------------------------------------------
// Several channels.

void Expand_OnlineProcs();
void Collapse_OnlineProcs();

// ---------------------------------------------------------------------------
// Calls into the windows above this one; the defaults serve a program
// without them.

// Prints the analysis graphs (export and printing); the default prints nothing.
extern void (*Hook_PrintGraphs_ExpPrinter)();
