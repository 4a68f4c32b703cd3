#pragma once
#include "dialogs/ModDialogUt.h"

// The pulse generator editor's window ("PGF-Editor"), as far as start-up,
// the menus and shutdown use it: its dialog record, built, redrawn and closed.

extern DialogRecord Dialog_PgfDialog;

// Builds the window (hidden); TRUE when it exists.
bool Initialize_PgfDialog();
// The editor's start values (no pool yet), then the dialog record cleared; no window.
void InitModules_PgfDialog();
// Closes the window.
void Shutdown_PgfDialog();
// Redraws the window's content, as after a change of the grid mode.
void UpdateWindow_PgfDialog();
