#pragma once
#include "dialogs/ModDialogUt.h"

// The method viewer ("Acquisition Method"): shows the protocol method that
// acquired the replayed series.

extern DialogRecord Dialog_MethodDialog;

bool Initialize_MethodDialog();
void InitModule_MethodDialog();
void Shutdown_MethodDialog();
// Shows the window for the method of the replayed series: built when
// needed, brought to front.
void Show_MethodDialog();
// Brings the window to front.
void ToFront_MethodDialog();
