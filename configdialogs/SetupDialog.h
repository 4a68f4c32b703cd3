#pragma once
#include "dialogs/ModDialogUt.h"

// The "Configuration" window, as far as start-up, the window switch list and
// shutdown use it.

extern DialogRecord Dialog_SetupDialog;

bool Initialize_SetupDialog();
void InitModule_SetupDialog();
void Shutdown_SetupDialog();
