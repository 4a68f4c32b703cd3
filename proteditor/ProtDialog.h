#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"
#include "runtime/Strings.h"

// The protocol editor's window ("Protocol Editor"), as far as start-up, the
// menus, quitting and shutdown use it.

extern DialogRecord Dialog_ProtDialog;

bool Initialize_ProtDialog();
// The pool writable, the dialog record cleared, no protocol pool and no run;
// the control window then finds and starts the pool's protocols.
void InitModules_ProtDialog();
// Releases the protocol pool (every protocol deleted) and closes the window.
void Shutdown_ProtDialog();
// Loads the protocol file (chosen by the user with ask; the shipped set-up
// file for a configuration never stored with useDefault) into a new pool;
// FALSE when it could not be read (the pool is then empty).
bool Load_ProtDialog(bool ask, bool useDefault);
// Saves the protocol pool to the file the user confirms; TRUE when nothing is
// left unsaved (no pool exists).
bool Save_ProtDialog();
// Appends a comment (5), Beep (6) or Macro Command (18) event after the
// current event, which it becomes; unless forceNew, an empty current Macro
// Command takes the text instead. Other types: the alert "This event kind is
// not implemented." and FALSE.
bool AppendEvent_ProtDialog(uint8_t type, ConstStringRef text, bool forceNew);
