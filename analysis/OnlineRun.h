#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// The per-sweep analysis run: picks the method, evaluates its functions in
// order, keeps the results of the last sweep in the result matrix and one point
// per sweep in the value buffer (a ring of 704-byte points) of each graph, and
// follows the graphs' axis ranges (automatic, wrapped, shared X, normalised).

struct SeriesRecord;
struct SweepRecord;
struct TraceRecord;
struct StimulationRecord;
struct StimChannelRecord;
struct StimSegmentRecord;
struct FunctionRecord;
struct MethodRecord;
struct GraphicsWindow;

// ---- Value buffers ----

constexpr int32_t Graphs_OnlineRun = 16;
constexpr int32_t Entries_OnlineRun = 4;
constexpr int32_t EquationLength_OnlineRun = 64;
constexpr int32_t PointSize_OnlineRun = 704;     // four slots of 176 bytes
constexpr int32_t SlotSize_OnlineRun = 176;
constexpr int32_t ExtendPoints_OnlineRun = 1024;  // an extending buffer grows by this many points
constexpr uint8_t DefaultParamsKind_OnlineRun = 39;

// Points live only in memory, but their size is what the buffer sizes count in,
// so the slots are laid out without padding. Read their fields by value: a
// reference to an integer field of a packed slot may be misaligned.
#pragma pack(push, 2)
// What a curve entry needs of one of its functions to draw the sweep again later.
struct EntryParams {
  int32_t TraceCount;
  int32_t LeftOperand;
  int32_t FirstSample;
  int32_t SampleCount;
  char Equation[EquationLength_OnlineRun];
  uint8_t Kind;
  uint8_t NoFit;
};

// Slot of an ordinary graph: the entry's X and Y of the sweep.
struct ValuePair {
  double X;
  double Y;
};

// Slot of a graph drawing curves: which sweep, and the two functions' parameters.
struct CurveSlot {
  int32_t GroupEntry;
  int32_t SeriesEntry;
  int32_t SweepEntry;
  EntryParams XParams;
  EntryParams YParams;
};

// A graph is either ordinary or parametric for all its points, so one slot
// holds one of the two forms; the 176 bytes are the larger form.
union ValueSlot {
  ValuePair Value;
  CurveSlot Curve;
  uint8_t Bytes[SlotSize_OnlineRun];
};
#pragma pack(pop)

// One point of a graph's ring: slot e belongs to entry e.
struct ValuePoint {
  ValueSlot Slots[Entries_OnlineRun];
};

static_assert(sizeof(EntryParams) == 82);
static_assert(sizeof(ValueSlot) == SlotSize_OnlineRun);
static_assert(sizeof(ValuePoint) == PointSize_OnlineRun);

// ---- Module state of the run ----

extern bool NewSeries_OnlineRun;    // the sweep being analysed starts a new series
extern bool Cleared_OnlineRun;      // the graphs were cleared since the last run that drew
extern int32_t SweepNumber_OnlineRun;  // analysed sweeps since the last reset (kind 52)
extern double TimeStart_OnlineRun;  // time of the first sweep after a reset (origin of kind 1)
extern bool Plotted1_OnlineRun;     // window 1 has shown something since the last clear
extern bool Plotted2_OnlineRun;

// Result matrix: one value per function position 1.."OnlineResults" of the sweep analysed last.
extern double* ResultMatrixPtr_OnlineRun;  // NIL when none
extern int32_t ResultMatrixSize_OnlineRun;  // bytes
extern int32_t ResultNumber_OnlineRun;      // 1-based position of the next result of the run

// Send mode of the current run: 0 nothing, 1 the notebook functions, 2 all.
extern uint8_t SendAnalysiMode_OnlineRun;

// ---- Calls upward ----

// Installed by the analysis editor, the I/O controls and the lock-in; the
// defaults serve a program without those windows.
// Stores value as the axis's automatic minimum / maximum (only when its
// ScaleMode is not 0) and refreshes the Analysis dialog's item.
extern void (*Hook_SetMinValue_OnlineDialog)(int32_t graph, double value, bool isX);
extern void (*Hook_SetMaxValue_OnlineDialog)(int32_t graph, double value, bool isX);
// Makes the method of that name current; FALSE when empty or not found.
extern bool (*Hook_SelectAnalysis_OnlineDialog)(ConstStringRef name);
// (The copy from the master pool is the acquisition's Hook_CopyOnlinePlot_OnlineDialog.)
// (The I/O-control item of a configuration value is redrawn through storage's Hook_UpdateValue_IOControls.)
// Duration of one lock-in cycle of the segment's wave; 0 when none.
extern double (*Hook_GetLockInCycle_LockIn)(StimChannelRecord* channel);
// ---- Entry points ----

// A sweep being acquired or replayed online: counts the sweep and draws; sends
// "GetOnlineAnalysis " lines when enabled.
void OnlineAnalysis_OnlineRun(SeriesRecord* series, SweepRecord* sweep, StimulationRecord* stimulation, bool first,
                              bool last);
// A sweep of a stored file (replay, printing, the batch link's target); sends
// "GetOfflineAnalysis " lines when enabled.
void OfflineAnalysis_OnlineRun(SeriesRecord* series, SweepRecord* sweep, StimulationRecord* stimulation,
                               bool forceFirst, bool countSweep);
// Redraws the parametric graphs for a sweep still being acquired, without evaluating.
void OnlinePlot_OnlineRun(SeriesRecord* series, SweepRecord* sweep, StimulationRecord* stimulation, bool seriesStart);

// The graphs in use: `Active` of every descriptor; whether window 1 / 2 shows any.
void SetActive_OnlineRun(bool& window1Used, bool& window2Used);
bool IsParametric_OnlineRun(int32_t graph);
bool HasParametric_OnlineRun();
// Evaluates the equation of function `function` (1-based) as the run does,
// f[i] the results of the functions before it in the last analysed sweep;
// FALSE with the parser's message and the 0-based position of the error.
bool CheckEquation_OnlineRun(ConstStringRef equation, int32_t function, double& result, StringRef errorText,
                             int32_t& position);
// FALSE for the kinds that refer to the X segment (4, 5, 6, 26, 54).
bool UseYSegment_OnlineRun(const FunctionRecord& function);

// ---- Result matrix and value buffers ----

bool Initialize_OnlineRun();
void Shutdown_OnlineRun();
void InitModule_OnlineRun();
bool ReallocateMatrix_OnlineRun(int32_t sweeps, int32_t results);

// Result of function n (1-based) of the last analysed sweep; NaN when none.
double GetLastResult_OnlineRun(int32_t n);
double GetResult_X_OnlineRun(int32_t index, int32_t graph, int32_t entry);
double GetResult_Y_OnlineRun(int32_t index, int32_t graph, int32_t entry);
// The sweep a parametric graph's point refers to.
bool GetEntryTarget_OnlineRun(int32_t graph, int32_t entry, int32_t index, SeriesRecord*& series,
                              SweepRecord*& sweep);
// Iterates the stored points: start with state 0 and repeat while TRUE.
bool ForEachDo_OnlineRun(int32_t graph, bool all, int32_t& index, int32_t& state);
// The point at a ring index of a graph's buffer; NIL outside the buffer.
ValuePoint* Point_OnlineRun(int32_t graph, int32_t index);
// Number of points a graph's buffer holds room for.
int32_t Capacity_OnlineRun(int32_t graph);

// Result store, matrix side: appends the result and passes it on to the text side.
void PutInMatrix_OnlineRun(FunctionRecord& function, double value, bool isInteger, ConstStringRef headerName,
                           ConstStringRef unit);

// Scaling, storing and ranges of one graph for a sweep (called by the drawing pass).
void ScaleAndStoreAllGraphs_OnlineRun(SeriesRecord* series, int32_t sweepEntry, bool newSeries, bool redraw,
                                      bool last, bool plotOnly, bool seriesStartAllowed, bool window1, bool window2);
void ScaleAndStoreOneGraph_OnlineRun(SeriesRecord* series, int32_t sweepEntry, int32_t graph, bool newSeries,
                                     bool redraw, bool last, bool seriesStartAllowed);
bool StoreFunctionResultsToGraph_OnlineRun(SeriesRecord* series, int32_t sweepEntry, int32_t graph, bool restart);
bool CheckXminXmax_OnlineRun(int32_t graph, bool newSeries);
bool CheckYminYmax_OnlineRun(int32_t graph, bool newSeries);
bool WrapOne_OnlineRun(int32_t graph);
void CombineSharedXaxis_OnlineRun(int32_t window);
// Value on an axis type (0 linear, 1 log, 2 inverse, 3 sqrt, 4 square); invalid values stay.
double TransformToAxisType_OnlineRun(double value, uint8_t axisType);
bool CheckValidAxisValue_OnlineRun(double value, uint8_t axisType);
// Page of a wrapping X axis: floor((x - min) / width); 0 for a width of 0 or less.
int32_t WrapPage_OnlineRun(double x, double min, double width);

// ---- Operations of the other OnlineRun sources ----

// Drawing (OnlineRun_Draw.cpp).
void DoDraw_OnlineRun(SeriesRecord* series, GraphicsWindow* printLayout, int32_t sweepEntry, bool newSeries, bool redraw,
                      bool last, bool plotOnly, bool seriesStartAllowed, int32_t windowA, int32_t windowB);
void SetClearedFlags_OnlineRun(int32_t graph);
void SetAllClearedFlags_OnlineRun();
void ClearGraph_OnlineRun(int32_t graph);
void ClearGraphs_OnlineRun();
void DrawLast_OnlineRun(int32_t window);
void ToClipboard_OnlineRun(int32_t window);
void PrintGraph_OnlineRun(SeriesRecord* series, GraphicsWindow* printLayout, int32_t window);
// Erases the graph's window unless output goes to the printer or the clipboard.
void EraseGraphWindow_OnlineRun(int32_t graph);
// At a new series: the axis units of a curve graph from its first active entry.
void SetPlotUnit_OnlineRun(int32_t graph, SeriesRecord* series);

// Trace evaluation (OnlineRun_Evaluate.cpp).
void EvaluateTrace_OnlineRun(FunctionRecord& function, SeriesRecord* series, SweepRecord* sweep,
                             StimulationRecord* stimulation);
bool GetPointers_OnlineRun(const FunctionRecord& function, SweepRecord* sweep, StimulationRecord* stimulation,
                           TraceRecord*& trace, StimChannelRecord*& driving, StimChannelRecord*& recording,
                           StimSegmentRecord*& segment, int32_t& segmentNumber);
void GetParametricPointsAndOffsets_OnlineRun(SeriesRecord* series, SweepRecord* sweep,
                                             StimulationRecord* stimulation);
double GetConstantValue_OnlineRun(int32_t valueNumber, double constant);

// Notebook lines and batch replies (OnlineRun_Notebook.cpp).
// Clears the four result texts at the start of an evaluation.
void ClearResultTexts_OnlineRun();
// Text side of the result store.
void PutInText_OnlineRun(const FunctionRecord& function, double value, bool isInteger, ConstStringRef headerName,
                         ConstStringRef unit);
// Writes the header (new series) and the sweep's line to the notebook.
void WriteNotebookLines_OnlineRun(SweepRecord* sweep);
void SendAnalysisResults_OnlineRun(ConstStringRef prefix, SeriesRecord* series, SweepRecord* sweep);
