#pragma once
#include "dialogs/ModDialogUt.h"

// The solution base and its editor window ("Solution Base"), as far as
// start-up, the window switch list, quitting and shutdown use them. The base
// file itself is not read or written yet.

extern DialogRecord Dialog_SolFile;

// Builds the editor window (hidden); without an AD/DA board the base is
// switched off (SolBaseOn). FALSE when the window cannot be built.
bool Initialize_SolFile();
void InitAllModules_SolFile();
void Shutdown_SolFile();
// Saves the solution base; TRUE when nothing is left unsaved. A modified base
// cannot be written yet (FALSE).
bool Save_SolFile();
// Opens the editor window: built when needed, to front.
void Edit_SolFile();
