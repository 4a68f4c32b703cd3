#pragma once
#include "dialogs/ModDialogUt.h"

// The "Markers" window, as far as start-up, the window switch list and
// shutdown use it.

extern DialogRecord Dialog_MarkerDialog;

bool Initialize_MarkerDialog();
void InitModule_MarkerDialog();
void Shutdown_MarkerDialog();
