#pragma once
#include "dialogs/ModDialogUt.h"

// The analysis window ("Analysis") and its two graph windows, as far as
// start-up, the window switch list and shutdown use them.

extern DialogRecord Dialog_OnlineDialog;
extern DialogRecord GraphDialog1_OnlineDialog;
extern DialogRecord GraphDialog2_OnlineDialog;

// Builds the analysis window (hidden) and has the online analysis build its
// two graph windows; FALSE when one cannot be built.
bool Initialize_OnlineDialog();
void InitModules_OnlineDialog();
void Shutdown_OnlineDialog();
