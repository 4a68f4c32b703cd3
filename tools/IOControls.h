#pragma once
#include "dialogs/ModDialogUt.h"

// The "I/O Control" window, as far as start-up, the window switch list and
// shutdown use it.

extern DialogRecord Dialog_IOControls;

bool Initialize_IOControls();
void InitModule_IOControls();
void Shutdown_IOControls();
// Refreshes the window's solution items (redraws it when it is open; with
// force also when it is hidden).
void UpdateSolutions_IOControls(bool force);
