#pragma once
#include "dialogs/ModDialogUt.h"

// The "Trace Properties" dialog, as far as start-up, the Display menu and
// shutdown use it.

extern DialogRecord Dialog_TraceProperty;

// Builds the dialog (hidden); TRUE when it exists.
bool Initialize_TraceProperty();
// Brings the dialog to front, building it first when needed.
void Show_TraceProperty();
void InitModule_TraceProperty();
void Shutdown_TraceProperty();
