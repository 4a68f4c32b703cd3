#pragma once
#include <cstdint>

#include "appenv/Graph.h"
#include "appenv/Graphics.h"
#include "runtime/Strings.h"

// The two analysis windows ("Analysis Window 1" and "Analysis Window 2") and
// the run-time state of the 16 analysis graphs: their cells, graphics windows
// and axis layouts, function labels, entry colours, re-creation after a
// resize, the cursor measurement and the pictures of a window.

struct MethodRecord;
struct DialogRecord;

// The run-time state of one analysis graph, indexed by the graph number 0..15.
struct GraphDescriptor {
  double XMin;
  double XMax;
  double YMin;
  double YMax;
  double HistoRange[4];  // per entry: half-width of a histogram's value range
  double NormMax[4];     // per entry: running Y maximum for normalising
  double NormMin[4];     // per entry: running Y minimum for normalising
  GraphLayout Layout;    // its Parent is always Window
  GraphicsWindow* Window;  // one cell of an analysis window or of the printed page; nullptr when not set up
  void* Values;          // ring of 704-byte points in the scratch heap; nullptr when none
  int32_t ValuesSize;    // bytes allocated for Values
  int32_t NewestIndex;   // ring index of the newest point; -1 when empty
  int32_t LastIndex;     // highest ring index in use; -1 when empty
  int32_t XPage;         // page of a wrapping X axis
  int32_t MethodEntry;   // entry index under the root of the method whose results the graph holds
  int32_t GroupEntry;    // first series stored since the clear; 0 = none
  int32_t SeriesEntry;
  bool Active;           // mapped to a window, switched on in the method, with an active entry
  bool ClearPending;
  bool WindowCleared;
  bool PageWrapped;
  bool RangeCheckPending;
  bool ScaleChanged;
  bool DrawPending;
  bool DrawAllPoints;
};

constexpr int32_t Graphs_OnlineGraphs = 16;

extern GraphDescriptor GraphDescr_OnlineGraphs[Graphs_OnlineGraphs];

// The dialog records of "Analysis Window 1" and "Analysis Window 2" (elements
// 1 and 2; element 0 stays NIL). The analysis editor owns the records and
// gives them here before it calls Initialize_OnlineGraphs.
extern DialogRecord* Dialogs_OnlineGraphs[3];

// The analysis editor's label of function `function` (1-based) of the current
// method; NIL until the editor installs it, when the function's own or
// automatic name serves.
extern void (*Hook_GenerateFunctionLabel_OnlineProcs)(StringRef text, int32_t capacity, int32_t function,
                                                      bool storedOnly);

// TRUE when a working root and method exist, the root maps the graph to a
// window and the method has the graph switched on.
bool GraphActive_OnlineGraphs(int32_t graph);
// Re-reads the graph's axis properties from the current method.
void SetGraphScale_OnlineGraphs(int32_t graph);
// Ranges, ticks, grid, title, units and label format of the method's graph
// into its descriptor and layout; nothing for a null method.
void InitGraphProperties_OnlineGraphs(const MethodRecord* method, int32_t graph);
// Engineering or time-of-day X tick labels, by the X function of the first
// active entry.
void SetLabelType_OnlineGraphs(int32_t graph);
// Lays out and sets up the graphs of the chosen windows; parent nullptr means
// the analysis windows, else the printed page's window.
void GraphInit_OnlineGraphs(GraphicsWindow* parent, bool setup1, bool setup2);
void MarkForUpdate_OnlineGraphs(bool window1, bool window2);
void ClearGraphs_OnlineGraphs();
// TRUE when the graphs of a chosen window must be set up again.
bool RecreateGraphs_OnlineGraphs(bool force, bool window1, bool window2);
void MarkAsChanged_OnlineGraphs(int32_t window);
// The larger of width and height in pixels of the drawing area showing the
// graph; 0 when the graph is in no window or that window is not open.
int32_t WindowMaxSize_OnlineGraphs(int32_t graph);
// Foreground colour for drawing entry 0..3 of the graph into window.
void SetMarkerColor_OnlineGraphs(int32_t graph, int32_t entry, GraphicsWindow* window);
void DrawLabels_OnlineGraphs(int32_t graph);
// The notebook line of a cursor measurement at (x, y) that started at
// (x1, y1): the position and, once the cursor moved away, the difference.
void MeasureLine_OnlineGraphs(double x, double y, double x1, double y1, ConstStringRef xUnit, ConstStringRef yUnit,
                              bool time, StringRef line);
// Printing lends the descriptors: Start saves them and gives printing fresh
// windows, End removes the page's windows and restores the saved ones.
void StartPrinting_OnlineGraphs();
void EndPrinting_OnlineGraphs();
// Analysis window 1 or 2 brought to the front and updated: its on-screen
// graphics window, NIL when it cannot be.
GraphicsWindow* WindowInFront_OnlineGraphs(int32_t window);
// Opens both windows; FALSE (after an alert) when one cannot be made.
bool Initialize_OnlineGraphs();
void Shutdown_OnlineGraphs();
void InitModule_OnlineGraphs();
