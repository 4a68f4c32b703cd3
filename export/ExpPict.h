#pragma once
#include <cstdint>

// The PICT export: every exported sweep (or trace) as the display draws it,
// and the analysis windows of every exported series, as ".Pict" files in a
// new folder named after the export file.

// Exports the browser's target; TRUE when every picture was written.
bool DoExport_ExpPict();

// Saves analysis window 1 or 2 of the series as a picture into the file
// (installed by the analysis; without it a series has no analysis pictures).
extern bool (*Hook_SaveAnalysisPicture_OnlineRun)(int32_t window, const char* fileName);
