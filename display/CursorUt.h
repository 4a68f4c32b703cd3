#pragma once
#include <cstdint>

#include "datafiles/Pulsed.h"
#include "runtime/Strings.h"

// The oscilloscope's measurement cursors and mouse: the two bounds of the
// selected analysis function (Cursors), a cross-hair (Measure), a marker that
// walks the data points (Scan), the buttons that step them, "To Notebook",
// and the rubber-band zoom of a click with no mode on.

// Position of the measure cross or scan marker in the viewport's world
// coordinates, and the cross's distance to where the last Measure drag began.
extern double MeasureXpos_CursorUt;
extern double MeasureYpos_CursorUt;
extern double MeasuredX_CursorUt;
extern double MeasuredY_CursorUt;

// Where the bounds live and whom to tell when they change. FALSE: no bounds.
using CursorPropertiesProc_CursorUt = bool (*)(double*& leftBound, double*& rightBound, int32_t*& segOffset,
                                               void (*&updateBounds)(), void (*&updateMeasure)(),
                                               void (*&notification)(), void (*&toNotebook)(),
                                               char (&buttonText)[80], int32_t& traceCount, double& cursorOffset);

void InitModule_CursorUt();

void HandleMouseClick_CursorUt();
void ShowCursors_CursorUt(bool fromAnalysis);
void UpdateCursors_CursorUt();
void ResetMeasure_CursorUt();
void MoveLeftBoundLeft_CursorUt();
void MoveLeftBoundRight_CursorUt();
void MoveRightBoundLeft_CursorUt();
void MoveRightBoundRight_CursorUt();
void ToNotebook_CursorUt();
bool GetTrace_CursorUt();

bool SetOnlineCursorProperties_CursorUt(double*& leftBound, double*& rightBound, int32_t*& segOffset,
                                        void (*&updateBounds)(), void (*&updateMeasure)(), void (*&notification)(),
                                        void (*&toNotebook)(), char (&buttonText)[80], int32_t& traceCount,
                                        double& cursorOffset);
void SetCursorPropertiesProc_CursorUt(CursorPropertiesProc_CursorUt proc);
void ResetCursorPropertiesProc_CursorUt();
void DefaultUpdateMeasure_CursorUt();
void DefaultNotification_CursorUt();
void DefaultToNotebook_CursorUt();

// The selected analysis function's part of the default cursor properties
// (a higher subsystem): its bounds' addresses, its trace count in Cursors
// mode, the crossing time of a linked threshold function. FALSE without a
// selected function, which is the headless default.
extern bool (*Hook_FunctionCursors_OnlineBase)(bool cursorsMode, bool calledFromOnline, double*& leftBound,
                                               double*& rightBound, int32_t*& segOffset, int32_t& traceCount,
                                               double& cursorOffset);
// The analysis window redraws its bound fields.
extern void (*Hook_UpdateBounds_OnlineDialog)();
// Switches "FixedYScale" on through the menus (the application's).
extern void (*Hook_ToggleFixedYScale_MainMenus)();
// The selected function's kind, whether its cursors span the whole trace,
// and whether it measures the Y segment; the headless default spans the
// whole trace.
extern void (*Hook_FunctionSpan_OnlineBase)(uint8_t& kind, bool& wholeTrace, bool& useYSegment);
// The imaging link: the excitation wavelength of an imaging trace (NaN for
// other traces) and the time the scan marker selects.
extern double (*Hook_ImagingTraceWavelength_Photometry)(TraceRecord* trace, int32_t sweep, void* stimulation);
extern void (*Hook_ImagingTargetSelectedAt_Photometry)(TraceRecord* trace, double time);
