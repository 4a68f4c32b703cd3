#pragma once

#include "dialogs/ModDialogUt.h"

// The "Zero Potential (E-zero)" dialog, reached through the window-switch
// list entry that the amplifier registers.

extern DialogRecord Dialog_PotEzeroDialog;

// Clears the record and installs the dialog's operations where the amplifier calls them.
void InitModule_PotEzeroDialog();
// Builds the dialog, hidden; TRUE when its window exists.
bool InitDialog_PotEzeroDialog();
// Brings the dialog to the front, shown.
void Show_PotEzeroDialog();
// Closes the dialog and frees it.
void Shutdown_PotEzeroDialog();
