#pragma once
#include <cstdint>

#include "appenv/Graphics.h"
#include "datafiles/Pulsed.h"

// The trace display: one slot per trace count (1..32 the traces of a sweep,
// 33..36 the trace buffers) holding the samples now shown with that count and
// the world coordinates they are drawn in; the look-ups of traces by ID and
// by count, leak and parametric pairs, visibility, draw style, the page on
// the X axis and the three ways of choosing a slot's Y range.

constexpr int32_t LastTraceID_Display = 32;
constexpr int32_t LastSlot_Display = 36;

// "DrawKind" bits of a trace count.
constexpr uint16_t Show_Display = 1u << 0;
constexpr uint16_t Vector_Display = 1u << 2;
constexpr uint16_t Center_Display = 1u << 3;
constexpr uint16_t Points_Display = 1u << 4;

// ---- Slots and loading ----

// Gives slot 0..36 its sample buffer if it has none; bytes := the slot's size.
bool AllocateTempBuffer_Display(int32_t slot, int32_t& bytes);
// Brings the trace's samples into the slot of its trace count: from the data
// file (only the part the page needs, unless the whole trace fits), or, just
// acquired, from the trace's own buffer.
bool LoadTrace_Display(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace, bool fromFile);
// Loads the trace again from the file if its slot holds it.
bool ReloadTrace_Display(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace);
// The samples to draw or analyse; NIL when there are none (load FALSE: when
// they are not in memory already).
float* GetTraceData_Display(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace, bool load);
void FlushTrace_Display(int32_t slot);
void FlushTraces_Display();

// ---- Look-ups ----

bool TraceIDToTrace_Display(SweepRecord* sweep, int32_t id, TraceRecord*& trace);
bool TraceCountToTrace_Display(SweepRecord* sweep, int32_t count, TraceRecord*& trace);
// Walks the sweep's traces in trace-count order; start with count 0.
bool NextTraceByTraceCount_Display(SweepRecord* sweep, int32_t& count, TraceRecord*& trace);
bool GetLeakTrace_Display(SweepRecord* sweep, TraceRecord* trace, TraceRecord*& leak);
// main := NIL; for a leak trace whose linked trace ID is 0..32, main := the
// trace of the leak's sweep with that ID. TRUE when one was found.
bool GetLeakToMainTrace_Display(TraceRecord* leak, TraceRecord*& main);
// The trace count whose settings show and scale the trace: a leak trace's
// main trace's. NIL: 0.
int32_t GetScaleIndex_Display(TraceRecord* trace);

bool IsParametricTrace_Display(const TraceRecord* trace);
bool IsParametricXTrace_Display(const TraceRecord* trace);
bool IsParametricYTrace_Display(const TraceRecord* trace);
TraceRecord* GetParametricXTrace_Display(SweepRecord* sweep, TraceRecord* yTrace);
TraceRecord* GetParametricYTrace_Display(SweepRecord* sweep, TraceRecord* xTrace);
float* GetParametricXTraceData_Display(SeriesRecord* series, SweepRecord* sweep, TraceRecord* yTrace,
                                       int32_t& points);

// ---- Visibility and style ----

bool CanBeVisible_Display(TraceRecord* trace);
// Can be visible and is not the X trace of a parametric pair.
bool IsVisible_Display(TraceRecord* trace);
void DrawProperties_Display(int32_t count, bool& line, bool& markers, uint8_t& markerKind);

// ---- X page and data range ----

void PageBounds_Display(SeriesRecord* series, double& xStart, double& xEnd);
// The trace's X is time: its unit is "s" (or none, as in files that did not
// name it). Only such a trace is cut by the page, a window of seconds.
bool OverTime_Display(const TraceRecord* trace);
// The trace is shown whole on every page: its X is not time and its points
// stand at their own X steps (the Y trace of an X-Y pair is drawn against
// its X trace in the page's range, as ever).
bool ShownWhole_Display(const TraceRecord* trace);
// The X range the trace is shown in, in its own unit: the page for a trace
// over time; a trace over frequency, log(frequency) or cycles whole, from 0
// to its point count times its X interval. The slot of a trace takes it when
// the trace is loaded or its grid is set up.
void TraceBounds_Display(SeriesRecord* series, const TraceRecord* trace, double& xStart, double& xEnd);
// The loaded part of the trace inside the X range it is shown in: first index
// in the buffer and count.
void GetDataRange_Display(TraceRecord* trace, int32_t& first, int32_t& count);
// Mean of the first fraction of the page's samples; 0 when there are none.
double CenterOffset_Display(TraceRecord* trace, double fraction);

// ---- Y range ----

void SetYScaling_Display(SeriesRecord* series, TraceRecord* trace, bool newSeries, bool noSearch);
void FindSeriesYrange_Display(SeriesRecord* series, TraceRecord* trace);
// TRUE when the slot's range was changed.
bool NewSeriesYrange_Display(TraceRecord* trace);
void MinMax_Display(double value, double& min, double& max);

// ---- Grid, labels, scale bars and event markers ----

// The grid drawn last; traces labelled later without a grid of their own
// take their labels from it.
struct GridDescr {
  double GridXmin, GridYmin, GridXmax, GridYmax;
  double GridXrange, GridXstep, GridXfirst;
  double GridYrange, GridYstep, GridYfirst, GridYfraction;
  int32_t GridXlines, GridYlines;
};
extern GridDescr Grid_Display;
// Width of one step label as a fraction of the window's X span.
extern double XLabelIncr_Display;

// The axes decoration of trace count in the window's current scaling; first:
// the first trace drawn on an erased area (X elements, separators and event
// markers too). gridMode 0 scale bars, 1 grid and step labels, 2 grid and
// values, 3 none.
void DrawLabels_Display(SweepRecord* sweep, GraphicsWindow* window, ConstStringRef xUnit, ConstStringRef yUnit,
                        int32_t count, bool first, uint8_t gridMode, const RGBColor& xLabelColour,
                        const RGBColor& labelColour, const RGBColor& gridColour, bool zeroLine, bool multi);
// The data file's time markers inside the X range of slot 1.
void DrawEventMarkers_Display(SweepRecord* sweep, GraphicsWindow* window, const RGBColor& colour);
double GetXcoordCorrection_Display(TraceRecord* trace);
// Chooses colours and X correction for the trace and draws its labels.
void SetScaleAndDrawLabels_Display(SweepRecord* sweep, TraceRecord* trace, int32_t count, bool first,
                                   GraphicsWindow* window);
// The Y range of count's viewport when "MultiChannels" stacks several.
void GetViewportRange_Display(int32_t count, double& low, double& high);
// Grid step of a span for at most maxDivisions: 1, 2, 5 or 10 times a
// power of ten, doubled when it would give more lines than divisions.
void GridStep_Display(double span, int32_t maxDivisions, double& step, int32_t& lines);

// The time markers of the open data file (the marker tool installs its own;
// without it there are none).
extern bool (*Hook_GetMarkerByTime_MarkerProcs)(double from, double to, bool next, int32_t& index);
extern bool (*Hook_GetMarkerInfo_MarkerProcs)(int32_t index, double& time, int32_t& trace, int32_t& kind,
                                              char (&text)[81]);

// ---- Drawing traces and sweeps ----

// Draws all visible traces of a sweep, the last first, into the off-screen
// twin and copies it once. FALSE without a sweep or (checkBreak) when the user
// stopped; TRUE otherwise, also when loading failed.
bool DoSweep_Display(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep, bool fromFile, bool checkBreak,
                     bool dimmed, bool checkPage);
bool Sweep_Display(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep, bool fromFile, bool checkBreak,
                   bool checkPage);
// Loads every trace of the sweep and sets up the grid of each visible one.
bool LoadTracesAndDrawGrids_Display(SeriesRecord* series, SweepRecord* sweep, bool fromFile, bool dimmed,
                                    bool checkPage);
bool Trace_Display(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace, bool fromFile);
bool DoTrace_Display(GraphicsWindow* window, GroupRecord* group, SeriesRecord* series, SweepRecord* sweep,
                     TraceRecord* trace, bool first, bool fromFile, bool dimmed);
// The samples of a trace with count 0..32 in its slot's scaling; update
// copies to the screen. Records the drawn nodes.
void DrawTrace_Display(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace,
                       GraphicsWindow* window, bool update, bool dimmed);
void LastTrace_Display();
void LastSweep_Display();
void LastSeries_Display();
// Draws trace buffer 0..3 on the present picture, or wipes it off.
void DrawTBuffer_Display(SeriesRecord* series, SweepRecord* sweep, int32_t buffer, bool hide);
void Erase_Display(bool onScreen, bool full);
void Wipe_Display();
void MarkForUpdate_Display();

// ---- Pages ----

void UpdatePageNumber_Display();
// The number of the last page (fractional); 0 without a series.
double GetLastPage_Display(SeriesRecord* series, SweepRecord* sweep);
// Keeps the page width and moves the X window's start to 0.
void AbsolutePageNumber_Display();

// ---- 3D and colour-coded display ("Graph3D" bit 0 stacks, bit 1 colours) ----

// The trace's place in the 3D stack: its sweep count - 1, a shown trace
// buffer above the last sweep; 0 when any of them is NIL.
int32_t PositionOffset_Display(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace);
// Shifts the window's world coordinates so that the trace is drawn its place
// times "GraphdX" page widths right and "GraphdY" Y spans higher; nothing
// unless bit 0 is set and sweeps are overlaid.
void Set3DCoords_Display(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace, GraphicsWindow* window);
// 327675 (five colour steps of 65535) over the Y range; infinite for a range
// of no height, so that only values above it are coloured (red).
double ColourScale_Display(double yMin, double yMax);
// Black at or below Ymin, through blue, cyan, green and yellow to red at
// Ymin + 327675 / scale.
RGBColor CurrentToColor_Display(double value, double yMin, double scale);
// Every sample in its colour: lines and markers, or in the image mode (bit 1
// without bit 0) one band of filled cells per sweep, sweep 1 at the bottom.
void Draw3dColor_Display(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace, int32_t count,
                         GraphicsWindow* window, bool line, bool markers);

// The oscilloscope window's and control window's parts.
extern void (*Hook_MarkForUpdate_OsciDialog)();
extern bool (*Hook_Editing_OsciDialog)(int32_t item);
extern void (*Hook_ClearStatistics_OsciDialog)();
extern void (*Hook_ClearGraphs_OnlineRun)();

// ---- Windows ----

// The oscilloscope's drawing area: its on-screen window and the off-screen
// twin that drawings are composed in (the same window when it has none).
// Set by the oscilloscope window when it creates or removes its area.
void SetWindows_Display(GraphicsWindow* onScreen, GraphicsWindow* offScreen);
// NIL while the oscilloscope is frozen or has no drawing area.
GraphicsWindow* GetOnScreenWindow_Display();
GraphicsWindow* GetOffScreenWindow_Display();

// The display's upward calls; the oscilloscope window installs its own.
extern bool (*Hook_Frozen_OsciDialog)();
extern void (*Hook_SetTitleNil_OsciDialog)();

// Points the lower modules' hooks (data files, dialogs, acquisition) at the
// display's own operations.
void InstallLookups_Display();
// The drawing operations' part of it.
void InstallDrawing_Display();
