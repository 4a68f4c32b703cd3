#pragma once
#include <cstdint>

// Printing the browser's target: every trace or sweep is drawn by the display
// into a cell of a printed sheet (rows x columns of cells per sheet), each
// cell with a title, an optional comment and an optional frame; the analysis
// windows print in cells of their own. The sheets go through the printer of
// the application environment, which writes them to a PDF.

struct GraphicsWindow;
struct SeriesRecord;

// TRUE once the page properties were confirmed in this run.
extern bool PropertiesSet_ExpPrinter;

// Asks for the page properties of trace printouts with the printer options
// dialog ("Print Frame", "Print Comment", font, size, the four margins, rows
// and columns), initialised from the configuration's PrinterParams; confirmed
// values are stored there. TRUE when confirmed.
bool PagePropertiesTraces_ExpPrinter();
// The printer exporter of DoExport_Export: prints the browser's target.
bool Print_ExpPrinter();
// Prints the analysis graphs of the browser's current series (the analysis
// editor's print command).
void PrintGraphs_ExpPrinter();
// No print job open; nothing confirmed yet.
void InitModule_ExpPrinter();

// The analysis, which lies above this module, installs these: which of the
// two analysis windows are in use, the graphs' preparation for printing, and
// the drawing of one window's graphs into a cell. Defaults: no window used.
extern void (*Hook_SetActive_OnlineRun)(bool& window1Used, bool& window2Used);
extern void (*Hook_StartPrinting_OnlineGraphs)();
extern void (*Hook_EndPrinting_OnlineGraphs)();
extern void (*Hook_PrintGraph_OnlineRun)(SeriesRecord* series, GraphicsWindow* cell, int32_t window);
// For the printout the graphs it leaves out are unassigned from their windows
// (mode 0: all but the active ones with values; modes 1 and 2: also those of
// a window that does not count), and the assignment comes back afterwards.
extern void (*Hook_KeepGraphWindows_OnlineExport)(uint8_t mode, bool window1, bool window2);
extern void (*Hook_RestoreGraphWindows_OnlineExport)();
