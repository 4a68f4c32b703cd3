#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"
#include "runtime/Strings.h"

// The Replay window, which shows the data tree of the open set, and the
// Replay menu's operations on its current or marked targets.

extern DialogRecord Dialog_TreeProcs;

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
extern void (*Hook_Erase_Display)(bool onScreen, bool full);
extern void (*Hook_LastTrace_Display)();
// Forgets the samples loaded into a display slot.
extern void (*Hook_FlushTrace_Display)(int32_t displayIndex);
// Loads the trace; data, first and count give the part inside the display's
// time limits. Default: all its samples.
extern bool (*Hook_GetDataOffsets_ExpASCII)(void* series, void* sweep, TraceRecord* trace, float*& data,
                                            int32_t& first, int32_t& count);
// Rewrites the trace's record in the stored data tree file; the file set's
// storing installs it. NIL: no tree file is kept.
extern void (*Hook_ReplaceTrace_FileIO)(TraceRecord* trace);
