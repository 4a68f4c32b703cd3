#pragma once
#include <cstdint>

#include "datafiles/Pulsed.h"
#include "runtime/Strings.h"

// The four trace buffers: computed traces built from recorded ones by adding,
// subtracting and (de-)accumulating, scaled, transformed by an equation,
// imported, exported and written back over a recorded trace; the display
// knows them as trace counts 33..36. Their memory also holds the running
// average of the acquisition. The "Buffer" menu gives the user access to them.

struct DialogRecord;

constexpr int32_t Buffers_TraceBuffer = 4;

// One trace buffer.
struct TraceBufferRecord {
  void** handle;         // the BufferInstance_TraceBuffer entry holding its block
  int32_t capacity;      // block size in bytes
  int32_t points;        // valid samples
  int32_t count;         // traces in the running mean
  bool fromEvent;        // the operation runs for a protocol event
  bool scaleSource;      // the source samples are scaled first (events only)
  TraceRecord origin;    // describes the buffer's samples
  uint8_t pending;       // 0 none, 1 add, 2 subtract, 3 accumulate, 4 de-accumulate, 5 imported
  bool failed;           // the last operation failed
  int32_t source;        // trace number within a sweep used when a sweep is selected
  char name[256];        // export file name and Igor wave name
  char importName[256];  // the last imported file without extension
};

// pending values.
constexpr uint8_t None_TraceBuffer = 0;
constexpr uint8_t Add_TraceBuffer = 1;
constexpr uint8_t Subtract_TraceBuffer = 2;
constexpr uint8_t Accumulate_TraceBuffer = 3;
constexpr uint8_t Deaccumulate_TraceBuffer = 4;
constexpr uint8_t Imported_TraceBuffer = 5;

// The accumulator of one trace of the running average.
struct AverageEntry {
  void** handle;  // BufferInstance_TraceBuffer entry t: the memory of trace buffer t
  int32_t capacity;
  int32_t points;
  int32_t maxPoints;
  double zero;
};

struct RunningAverageRecord {
  int32_t target;          // sweeps to average (N)
  int32_t done;            // sweeps averaged so far (k)
  int32_t traces;          // trace records per sweep, 1..4
  int32_t maxSweepPoints;  // largest sweep of the sequence
  AverageEntry entry[Buffers_TraceBuffer];
  bool active;             // averaging runs for the current sweep
};

// The four memory blocks; NIL until first used, then kept.
extern void* BufferInstance_TraceBuffer[Buffers_TraceBuffer];
extern TraceBufferRecord Current_TraceBuffer[Buffers_TraceBuffer];
extern RunningAverageRecord Average_TraceBuffer;
// The target buffer 0..3; -1 when none is selected.
extern int32_t g_Target_TraceBuffer;
// Buffers are not redrawn.
extern bool gBlockDrawing_TraceBuffer;
extern bool BuffersInitialized_TraceBuffer;
extern bool AverageInitialized_TraceBuffer;

// Menu handles; 0 until installed.
extern int16_t BufferMenu_TraceBuffer;
extern int16_t ImportMenu_TraceBuffer;
extern int16_t ExportMenu_TraceBuffer;
extern int16_t SourceMenu_TraceBuffer;

// ---- Mapping and display ----

// Trace count 33 + t; 0 when t is not 0..3.
int32_t Index_TraceBuffer(int32_t t);
// 0..3 for trace counts 33..36, else -1.
int32_t Target_TraceBuffer(int32_t traceCount);
// The buffer's origin record; NIL when it holds no data.
TraceRecord* Trace_TraceBuffer(int32_t t);
bool Visible_TraceBuffer(int32_t traceCount);
int32_t VisibleTBuffers_TraceBuffer();
// Gives the buffer's display slot a sample buffer holding its display copy.
bool Loaded_TraceBuffer(int32_t traceCount);
// Refreshes the display copy unless drawing is blocked; NOT blocked.
bool SetupDrawing_TraceBuffer(int32_t t);
// When buffer t is visible: the part of the page it shows.
bool InDisplay_TraceBuffer(int32_t t, int32_t& first, int32_t& n);
// Sample i of the page's part of buffer t and its x; NIL outside.
float* Data_TraceBuffer(int32_t t, int32_t i, double& x);
double Value_TraceBuffer(int32_t t, int32_t i, double& x);
// The trace's samples minus buffer t.
void TraceSubtraction_TraceBuffer(TraceRecord* trace, int32_t t);
int32_t TraceSelectionToTraceCount_TraceBuffer(int32_t selection);
int32_t TraceCountToTraceSelection_TraceBuffer(int32_t traceCount);
// Appends the trace-list entries (and the four buffers) to a list item, each
// name behind prefix.
void AppendTraceMenuList_TraceBuffer(DialogRecord* dialog, int32_t item, bool withBuffers,
                                     ConstStringRef prefix = "");

// ---- Operations on the target ----

// Allocates and initialises the buffers on their first use; buffer 0 the target.
bool FirstUse_TraceBuffer();
// Takes the trace into the target by its pending operation.
void Process_TraceBuffer(void* group, void* series, void* sweep, void* trace);
// Origin, range and display copy after every operation.
void Recalculate_TraceBuffer();
// Runs the pending operation over the marked traces below the Replay target.
bool MarkedTree_TraceBuffer();
// value x factor + offset over the target's points, then recalculation.
void Scale_TraceBuffer(double factor, double offset);
// "TBufEquation" of the target over its samples; alert: errors as an alert.
void ApplyEquation_TraceBuffer(bool alert);
// Writes the target over the trace and redraws it.
void ReplaceTrace_TraceBuffer(TraceRecord* trace);
// Draws the target (erase: removes its drawing and blocks drawing).
void Draw_TraceBuffer(bool erase);

// ---- Running average ----

// How many times a series repeats each sweep into the running average of n:
// n for an interactive series that is not recorded continuously, else 1 (no
// average). The gap-free stimulus holds exactly these repeats.
int32_t AveragedRepeats_TraceBuffer(int32_t n, bool continuousRunning);
bool InitAverage_TraceBuffer(int32_t n, bool continuousRunning);
bool StillAveraging_TraceBuffer();
bool StoreAveraged_TraceBuffer(TraceRecord* trace);
void FinishedAverage_TraceBuffer();
int32_t AverageCount_TraceBuffer();

// ---- Protocol event ----

void ExecuteEvent_TraceBuffer(double factor, double offset, ConstStringRef equation, uint8_t source, uint8_t target,
                              uint8_t operation, uint8_t replace, bool scaleAfter, uint8_t mode, bool clear,
                              bool show, bool toAnalysis);

// ---- Menu ----

bool InstallMenu_TraceBuffer();
void UpdateMenu_TraceBuffer();

// Drawing and the equation editor live above this folder; the defaults serve
// the program without an oscilloscope.
// Draws (erase FALSE) or removes the buffer's curve for the sweep.
extern void (*Hook_DrawTBuffer_Display)(void* series, void* sweep, int32_t t, bool erase);
// Overdraws the trace's old curve in the background colour.
extern void (*Hook_DrawOver_GraphPoly)(int32_t traceCount);
// The analysis plot of the current sweep when it has a parametric graph.
extern bool (*Hook_HasParametric_OnlineRun)();
struct SeriesRecord;
struct StimulationRecord;
// Redraws the analysis plot of the sweep; newSweep: a sweep not plotted before.
extern void (*Hook_OnlinePlot_OnlineRun)(SeriesRecord* series, SweepRecord* sweep, StimulationRecord* sequence,
                                         bool newSweep);
// Opens the equation editor on equation; done runs when it closes.
extern void (*Hook_Edit_ParserDialog)(ConstStringRef prompt, StringRef equation, void (*done)());

void InitModule_TraceBuffer();
