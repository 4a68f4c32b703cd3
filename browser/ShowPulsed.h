#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"
#include "runtime/Strings.h"

// The "Parameters" window: the stored parameters of the target of the open
// data file (root, group, series, sweep and trace on the current path, with
// the series' amplifier state and scan record), one pane per level and a
// collapsed view of the flagged parameters; editing of the texts, labels and
// solutions; and the listings of the target or of all marked targets to the
// notebook, a text file or the clipboard under four groups of write flags,
// which the configuration file keeps.

// Files before this configuration version hold flag groups of 512 bytes.
constexpr int32_t NewFlagsVersion_ShowPulsed = 934;

extern DialogRecord Dialog_ShowPulsed;

// The solution base's editor and look-ups, owned by the solution base. The
// defaults stand for a program without it: no solution is found, and the
// editor of an index says "No Solution file loaded.".
// The record of the solution with that index among the children of the root; NIL when none.
extern void* (*Hook_Locate_SolFile)(void* solutionRoot, int32_t index);
extern void (*Hook_EditSolution_SolutionDialog)(ConstStringRef name, void* solutionTree, void* record, bool a,
                                                bool b);
extern void (*Hook_EditSolution_SolFile)(ConstStringRef name, int32_t index, bool internal);
// The ASCII export's choice of a text file (".asc" beside the data file),
// owned by the exports. The default asks through the file selection.
extern bool (*Hook_SelectFile_ExpASCII)(StringRef path, ConstStringRef prompt, ConstStringRef extension);

// Reads (toDisk FALSE) or writes the flags as the byte array "WriteFlags"; the
// older grouping of files before version 934 is converted on reading. FALSE
// when the text file layer holds an error.
bool ProcessSettings_ShowPulsed(bool toDisk);
// Module reset before the configuration is read: no flags, group 1 active,
// no target, texts quoted, notebook output of width 16.
void InitModule_ShowPulsed();
// Builds the window once (hidden unless "ShowParamShow"); TRUE when it exists.
bool Initialize_ShowPulsed();
void Shutdown_ShowPulsed();
// Shows a target: level 0..4 is the level selected in the Replay tree (the
// call is ignored while the window is hidden); -1 refreshes the items for
// the info output.
void Target_ShowPulsed(void* root, void* group, void* series, void* sweep, void* trace, int32_t level);
void TargetReset_ShowPulsed();
// After a data file set was opened: the solution buttons follow it.
void NewFileOpened_ShowPulsed();
// Advances the wait or watch cursor, once per record written.
void SpinMouse_ShowPulsed();
// The recording-mode text of a trace by program kind.
void DecodeMode_ShowPulsed(uint8_t mode, StringRef text);

// The info output of one level, called by the replay for the record it shows:
// with the info flag group, column width 3, to the notebook.
void RootInfo_ShowPulsed(void* root, void* group, void* series, void* sweep, void* trace);
void GroupInfo_ShowPulsed(void* root, void* group, void* series, void* sweep, void* trace);
void SeriesInfo_ShowPulsed(void* root, void* group, void* series, void* sweep, void* trace);
void SweepInfo_ShowPulsed(void* root, void* group, void* series, void* sweep, void* trace);
void TraceInfo_ShowPulsed(void* root, void* group, void* series, void* sweep, void* trace);
