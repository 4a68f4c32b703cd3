#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"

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
