#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"
#include "runtime/Strings.h"

// The "Oscilloscope" window: the drawing area, the statistics line, the three
// measurement-mode switches with their cursor buttons, and the right-hand
// column that edits the display scaling of the selected trace.

// Item numbers; 33..36 are command items without a picture, for key
// bindings and macros.
enum : int32_t {
  MoveLLeft_OsciDialog = 1,
  MoveLRight_OsciDialog = 2,
  ToNotebook_OsciDialog = 3,
  MoveRLeft_OsciDialog = 4,
  MoveRRight_OsciDialog = 5,
  Window_OsciDialog = 6,
  Username_OsciDialog = 7,
  Measure_OsciDialog = 8,
  Scan_OsciDialog = 9,
  Cursors_OsciDialog = 10,
  Statistics_OsciDialog = 11,
  Freeze_OsciDialog_Item = 12,
  Repaint_OsciDialog = 13,
  Wipe_OsciDialog = 14,
  OverlSer_OsciDialog = 15,
  OverlSwp_OsciDialog = 16,
  TraceColor_OsciDialog = 17,
  TraceList_OsciDialog = 18,
  DFilter_OsciDialog = 19,
  ResetY_OsciDialog = 20,
  YScale_OsciDialog = 21,
  YCenter_OsciDialog = 22,
  YOffset_OsciDialog = 23,
  ResetX_OsciDialog = 24,
  AutoSweep_OsciDialog = 25,
  AutoSeries_OsciDialog = 26,
  Xmin_OsciDialog = 27,
  Xmax_OsciDialog = 28,
  ResetP_OsciDialog = 29,
  PageLeft_OsciDialog = 30,
  Page_OsciDialog = 31,
  PageRight_OsciDialog = 32,
  YScaleInc_OsciDialog = 33,
  YScaleDec_OsciDialog = 34,
  YOffsetInc_OsciDialog = 35,
  YOffsetDec_OsciDialog = 36,
  XmaxT_OsciDialog = 37,
  XminT_OsciDialog = 38,
  DFilterT_OsciDialog = 39,
  YScaleT_OsciDialog = 40,
  YOffsetT_OsciDialog = 41,
  PageH_OsciDialog = 42,
  WindowSwitch_OsciDialog = 43,
  LastItem_OsciDialog = 43,
};

// The window-switch list value lives at this entry of "WindowSwitch".
constexpr int32_t WindowSwitchEntry_OsciDialog = 79;

extern DialogRecord Dialog_OsciDialog;
extern DialogItemPtr ItemVector_OsciBase[LastItem_OsciDialog + 1];
// Trace count (1..36) whose scaling the right-hand column edits.
extern int32_t SelectedTrace_OsciDialog;

// Selected trace 1, the dialog record cleared; the window's operations
// installed where the display, the engine and the data files call it.
void InitModule_OsciDialog();
// Creates the window; FALSE after its alert.
bool Initialize_OsciDialog();
void Shutdown_OsciDialog();
// Redraws the window when it is open.
void Redraw_OsciDialog();

bool Frozen_OsciDialog();
void Freeze_OsciDialog();
void Unfreeze_OsciDialog(bool redraw);

// group, series, sweep, trace: records or NIL; count: sweeps of the series.
void UpdateStatistics_OsciDialog(void* group, void* series, void* sweep, void* trace, int32_t count);
void SetTitle_OsciDialog(void* series, bool withAmplifier);
// Appends the time of day (hours to milliseconds) in a 40-character field.
void ConcatTime_OsciDialog(StringRef text, double time);

// Measurement modes.
void CursorsOff_OsciDialog();
void SetCursors_OsciDialog();
void SetMeasure_OsciDialog();

// The display index the right-hand column edits: the selected trace with one
// viewport, the common entry 0 with several.
int32_t SelectedIndex_OsciDialog();
// Entries 1..MultiChannels derived from the common entry 0.
void HandleMultiChannels_OsciDialog();

// Apply a changed display option and redraw what depends on it.
void ConfigureFreezeZero_OsciDialog();
void ConfigureFixedYScale_OsciDialog();
void ConfigureTrace_OsciDialog();
void ConfigureXWidth_OsciDialog();
void UpdateOverlays_OsciDialog();
// Refreshes the drawing area from its off-screen twin.
void UpdateWindow_OsciDialog();

// The layout: the fill and list procedures handed to the dialog framework,
// the resize rule and the colours.
void FillDialog_OsciFill();
void CreateMenuLists_OsciFill();
void ResizeItems_OsciFill(int32_t newWidth, int32_t newHeight, int32_t oldWidth, int32_t oldHeight);
void CustomColors_OsciFill();
// Moves the window-switch list into view below a drawing area shortened for
// it, or out of view with the drawing area down to the bottom again.
void ShowSwitchList_OsciFill(bool shown);

// The window's upward calls; headless defaults do nothing (no analysis
// function selected).
extern bool (*Hook_FunctionSelected_OnlineBase)();
extern void (*Hook_CopyCursors_OnlineDialog)();
