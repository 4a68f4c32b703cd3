#pragma once
// Export and printing of the data browser's target: the command the Replay
// menu, protocols and the batch link call, and the seams to the analysis.
#include <cstdint>

struct SeriesRecord;

// Format codes of "ExportTarget".
constexpr uint8_t ASCII_Export = 0;
constexpr uint8_t Igor_Export = 1;
constexpr uint8_t MatLab_Export = 2;
constexpr uint8_t VexaV8_Export = 3;
constexpr uint8_t Pict_Export = 4;
constexpr uint8_t InfoFile_Export = 5;
constexpr uint8_t Printer_Export = 6;

// The caller lets the export ask for its file (a protocol's Export event
// switches it off for its run).
extern bool FileQuestion_Export;

// Exports the browser's target in the configured format ("ExportTarget");
// every refusal and failure is in Error_ExpBase afterwards.
void DoExport_Export();
// Prints the target: the export with the printer as format, traces and
// analysis graphs.
void DoPrint_Export();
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
