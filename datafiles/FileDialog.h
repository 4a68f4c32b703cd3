#pragma once

#include <cstdint>

#include "dialogs/ModDialogUt.h"

// The start-up "Get File" dialog, which offers to open a data file.

extern DialogRecord Dialog_FileDialog;
// The window's width: 246, or 286 in the analysis-only program kind.
extern int32_t DWidth_FileDialog;
// Brings the control window to the front when it is shown; NIL: no control window.
extern void (*Hook_BringControlToFront_ControlDialog)();

// Clears the record; installs Hook_QuestionOpen_FileDialog.
void InitModule_FileDialog();
// Builds the dialog record and its window unless they exist; TRUE when they do.
bool InitDialog_FileDialog();
// Shows the dialog in front at start-up, Create the default button; FALSE in
// amplifier-only mode, where it never shows. In GLP mode Modify cannot be
// pressed and Create and Read take the File menu's access.
bool Initialize_FileDialog();
// A set was opened, by whatever way (the File menu, the command line, a
// controller): the start-up question is answered, and its window goes.
void SetOpened_FileDialog();
// Closes and disposes of the dialog.
void Shutdown_FileDialog();
