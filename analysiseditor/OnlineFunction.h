#pragma once
#include "dialogs/ModDialogUt.h"

// The "Function Type" dialog: the kind of the current analysis function,
// chosen from radio buttons grouped by topic; a click changes the function at
// once, "Done" keeps it, "Cancel" restores the function as it was (and
// removes it again when it was new).

extern DialogRecord Dialog_OnlineFunction;

// Opens the dialog for the current function (newFunction: it was just made).
void SetFunctionKind_OnlineFunction(bool newFunction);
// Builds the dialog once; TRUE when it is open.
bool InitDialog_OnlineFunction();
void Shutdown_OnlineFunction();
void InitModule_OnlineFunction();
