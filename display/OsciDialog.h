#pragma once

#include "dialogs/ModDialogUt.h"

// The "Oscilloscope" window, its measurement cursors and the display options
// that the Display menu changes.

extern DialogRecord Dialog_OsciDialog;

// The dialog record cleared; the display's trace look-ups installed where the
// dialogs classify traces.
void InitModule_OsciDialog();
// Redraws the window when it is open.
void Redraw_OsciDialog();
// Creates the "Oscilloscope" window; TRUE when it exists.
bool Initialize_OsciDialog();
void Shutdown_OsciDialog();
// Switches the measurement cursors off when any is on.
void CursorsOff_OsciDialog();
// Apply a changed display option and redraw what depends on it.
void UpdateOverlays_OsciDialog();
void ConfigureTrace_OsciDialog();
void ConfigureFixedYScale_OsciDialog();
void ConfigureXWidth_OsciDialog();
void ConfigureFreezeZero_OsciDialog();
