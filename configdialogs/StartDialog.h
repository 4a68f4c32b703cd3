#pragma once
#include "dialogs/ModDialogUt.h"

// The start-up hardware selection dialog: shown instead of building the
// windows at once when the configuration asks for it; its "Done" builds them.

extern DialogRecord Dialog_StartDialog;

// The application main's window building, which the "Done" button runs (with
// TRUE: called from this menu). Without the application main nothing can be
// built, and the default answers FALSE.
extern bool (*Hook_Initialize_StelInitialize)(bool fromStartMenu);

// Shows the dialog with the text of the program kind: "Select Amplifier and
// AD/DA-board to use:" (patch clamp), "Select Potentiostat or AD/DA-board to
// use:" (potentiostat), "Select AD/DA-board to use:" (the others).
void StartMenu_StartDialog();
// "Done": hides the dialog and builds the windows; acquisition status 5 when
// that fails.
void Done_StartDialog();
