#pragma once
#include "dialogs/ModDialogUt.h"

// The protocol editor's window ("Protocol Editor"), as far as start-up, the
// menus, quitting and shutdown use it.

extern DialogRecord Dialog_ProtDialog;

bool Initialize_ProtDialog();
// The pool writable, the dialog record cleared, no protocol pool and no run;
// the control window then finds and starts the pool's protocols.
void InitModules_ProtDialog();
// Releases the protocol pool (every protocol deleted) and closes the window.
void Shutdown_ProtDialog();
// Loads the protocol file into the protocol pool; FALSE when nothing was
// loaded (the pool is then left as it was). No protocol file is read yet.
bool Load_ProtDialog(bool askForFile, bool silent);
// Saves the protocol pool to its file; TRUE when nothing is left unsaved (no
// pool exists), FALSE while a pool cannot be written yet.
bool Save_ProtDialog();
