#pragma once
#include <cstdint>

// Walkers over the data tree: a procedure called for every trace of a sweep,
// sweep of a series, series of a group or group of the root. In marked-targets
// mode an unmarked container is passed over unless unmarked containers are to
// be walked too; the procedures themselves pick the marked nodes. A FALSE
// from a procedure or a stop request of the control window ends the walk.

using TraceProc_ForAll = bool (*)(void* group, void* series, void* sweep, void* trace);
using SweepProc_ForAll = bool (*)(void* group, void* series, void* sweep, bool flag);
using SeriesProc_ForAll = bool (*)(void* group, void* series, bool flag);
using GroupProc_ForAll = bool (*)(void* group, bool flag);

// The traces of the sweep, from the last when backward.
bool InSweep_ForAll(void* group, void* series, void* sweep, TraceProc_ForAll proc, bool backward);
// The sweeps of the series; while the control window says "wait" after a
// sweep the walk waits for it; TRUE unless stopped.
bool InSeries_ForAll(void* group, void* series, SweepProc_ForAll proc, bool flag);
bool InGroup_ForAll(void* group, SeriesProc_ForAll proc, bool flag);
bool InRoot_ForAll(void* root, GroupProc_ForAll proc, bool flag);
// The control window reports a stop request, or the run status is stop,
// break or quit.
bool Stopped_ForAll();

// The control window's stop question, which also lets it handle the user's
// clicks; installed by the control window. Headless nobody can end a wait, so
// the default lets a waiting run go on and reports no stop.
extern bool (*Hook_Aborted_ControlDialog)();
