#pragma once
// Export and printing of the data tree's targets, as far as the Replay menu,
// start-up and shutdown use them.
#include <cstdint>

struct SeriesRecord;

// Exports the current or marked targets in the configured format
// (ExportTarget); needs an open data file.
void DoExport_Export();
// Prints the current or marked targets; needs an open data file.
void DoPrint_Export();
// The page properties not yet confirmed.
void InitAllModules_Export();
// Closes an export file still open.
void Shutdown_Export();

// The analysis graph export lies above this folder; it installs these at its
// initialisation. Until then an export carries no analysis graphs.
extern void (*Hook_ResetSomethingToExport_OnlineExport)();
extern bool (*Hook_Export_OnlineExport)(SeriesRecord* series, uint8_t mode);
extern bool (*Hook_ExportOnline_OnlineExport)(SeriesRecord* series, uint8_t mode);
extern bool (*Hook_ParametricPlotToExport_OnlineExport)();
extern bool (*Hook_SomethingToExport_OnlineExport)(uint8_t mode);
extern bool (*Hook_OverlayInGraphs_OnlineExport)(int32_t window, bool overlay);
