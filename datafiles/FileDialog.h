#pragma once

#include "dialogs/ModDialogUt.h"

// The start-up "Get File" dialog, which offers to open a data file.

extern DialogRecord Dialog_FileDialog;

// Clears the record.
void InitModule_FileDialog();
// Builds the dialog record and its window, hidden; TRUE when it exists.
bool InitDialog_FileDialog();
// Shows the dialog in front; FALSE in amplifier-only mode or when it was not built.
bool Initialize_FileDialog();
// Closes and disposes of the dialog.
void Shutdown_FileDialog();
