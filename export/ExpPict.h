#pragma once
#include <cstdint>

// The PICT export: every exported sweep (or trace) as the display draws it,
// and the analysis windows of every exported series, as ".Pict" files in a
// new folder named after the export file.

// Exports the browser's target; TRUE when every picture was written.
bool DoExport_ExpPict();

struct GraphicsWindow;

// Saves analysis window 1 or 2 as it shows its last analysis into the
// picture file, with the positioning marker; FALSE when the window cannot be
// brought to the front or the file not written.
bool SaveAnalysisPicture_ExpPict(int32_t window, const char* fileName);

// The analysis, which lies above this module, installs these: analysis
// window 1 or 2 brought to the front (its on-screen graphics window, NIL when
// it cannot be), and the drawing of its last analysis picture. Defaults: no
// analysis window.
extern GraphicsWindow* (*Hook_AnalysisWindowInFront_OnlineGraphs)(int32_t window);
extern void (*Hook_DrawLast_OnlineRun)(int32_t window);
