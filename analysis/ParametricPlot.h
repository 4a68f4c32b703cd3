#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// Parametric entries of the analysis graphs: an entry whose functions give a
// whole curve per sweep (the trace and values derived from it, the stimulus, a
// power spectrum, a histogram). Decides which entries and graphs draw curves,
// computes the two vectors of one stored point, ranges, draws and exports them.

struct EntryRecord;
struct FunctionRecord;
struct GraphRecord;
struct GraphDescriptor;
struct SeriesRecord;
struct SweepRecord;
struct TraceRecord;

// Function categories of a function kind.
constexpr int32_t CategoryScalar_ParametricPlot = 0;
constexpr int32_t CategorySpectrum_ParametricPlot = 1;   // LONGREAL vectors
constexpr int32_t CategoryTrace_ParametricPlot = 2;      // REAL vectors
constexpr int32_t CategoryHistogram_ParametricPlot = 3;  // REAL vectors

// A histogram has at most this many bins.
constexpr int32_t MaxHistoBins_ParametricPlot = 1024;

// Scratch vectors of the module, in the scratch heap; nullptr until first needed.
extern void* XBuffer_ParametricPlot;
extern void* YBuffer_ParametricPlot;
extern void* TraceBuffer_ParametricPlot;
// Bytes of each of the three vectors (4 x the maximum points per trace).
extern int32_t BufferSize_ParametricPlot;
extern float HistoBuffer_ParametricPlot[MaxHistoBins_ParametricPlot];

// The pair can be plotted; else error gets the reason. Function numbers below 1
// are first set to 1 in the entry.
bool IsEntryValid_ParametricPlot(EntryRecord& entry, StringRef error);
// At least one active entry of the graph is valid.
bool IsGraphValid_ParametricPlot(const GraphRecord& graph);
// The function exists and gives a curve (category 1, 2 or 3).
bool IsExportable_ParametricPlot(const FunctionRecord* function);
// The graph is valid and an active entry's X function gives a curve.
bool IsGraphable_ParametricPlot(const GraphRecord& graph);
bool IsParametric_ParametricPlot(const GraphRecord& graph);

// Axis ranges of a curve graph, after the engine stored a point.
void AutoRange_ParametricPlot(int32_t graph, GraphRecord& graphRecord, GraphDescriptor& descriptor,
                              bool seriesStartAllowed, bool newSeries);
// Draws the graph's curves; nothing when a draw buffer cannot be had.
void Draw_ParametricPlot(int32_t graph, GraphDescriptor& descriptor, GraphRecord& graphRecord, bool cleared);
// The two vectors of one stored point (XBuffer, YBuffer): count values each,
// LONGREAL when isLong, else REAL. They stay valid until the next computation.
bool LoadOne_ParametricPlot(int32_t graph, int32_t entry, int32_t point, SeriesRecord*& series,
                            SweepRecord*& sweep, TraceRecord*& xTrace, TraceRecord*& yTrace, void*& xVector,
                            void*& yVector, int32_t& count, bool& isLong);

// Export of parametric graphs. selection[g][e]: graph g, entry e is exported.
// Two Igor text wave blocks for one stored point; nothing (FALSE) when it gives
// no curve.
bool ExportToIgor_ParametricPlot(int32_t graph, int32_t entry, int32_t point, const FunctionRecord& xFunction,
                                 const FunctionRecord& yFunction, ConstStringRef xName, ConstStringRef yName);
// One MATLAB double matrix per selected graph.
bool ExportToMatLab_ParametricPlot(const bool (&selection)[16][4]);
// One block of columns per selected entry; false only when the column store
// cannot be had.
bool ExportToASCII_ParametricPlot(const bool (&selection)[16][4]);

void InitModule_ParametricPlot();
void Shutdown_ParametricPlot();
