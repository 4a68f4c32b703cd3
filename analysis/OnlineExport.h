#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// Export of the analysis graphs together with the traces: which graphs and
// entries go out on each occasion, their names, and their waves, columns or
// matrices in the configured export format (ASCII, Igor text, MATLAB).

struct FunctionRecord;
struct SeriesRecord;

// Export occasions (the mode argument).
constexpr uint8_t AfterSweep_OnlineExport = 0;
constexpr uint8_t AfterSeries_OnlineExport = 1;
constexpr uint8_t Overlaid_OnlineExport = 2;

// Names of waves, graphs and matrices: 32 characters with their NUL.
constexpr int32_t NameLength_OnlineExport = 32;

// Allows the notice that there is nothing to export once per export.
extern bool FirstAlert_OnlineExport;

// Writes the graphs of this occasion in the configured format.
bool Export_OnlineExport(SeriesRecord* series, uint8_t mode);
// Analysis graphs are to be exported on this occasion.
bool ExportOnline_OnlineExport(SeriesRecord* series, uint8_t mode);
// Some graph holds values and the method has something to export; may write
// the notice.
bool SomethingToExport_OnlineExport(uint8_t mode);
void ResetSomethingToExport_OnlineExport();
// "ExportOnline" is 1 and some function of the current method is exportable as
// a parametric plot.
bool ParametricPlotToExport_OnlineExport();
// Some graph shown in that window (1 or 2) has an active entry and its
// Overlay equals overlay.
bool OverlayInGraphs_OnlineExport(int32_t window, bool overlay);
// The graph's name: the export file body, the series' tree indices (none for
// nullptr), "_Online" and graph + 1, a legal wave name.
void MakeGraphName_OnlineExport(SeriesRecord* series, int32_t graph, StringRef name);
// The three closing lines of an Igor wave block.
void AppendWaveEnd_OnlineExport(const FunctionRecord& function, ConstStringRef waveName);
// Appends the column header of function (1-based) to the export line.
void AddFunctionName_OnlineExport(int32_t function);

void InitModule_OnlineExport();
