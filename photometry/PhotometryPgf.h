#pragma once
#include "dialogs/ModDialogUt.h"

// The photometry extension window of the pulse generator editor, as far as
// start-up and shutdown use it.

extern DialogRecord Dialog_PhotometryPgf;

void InitModule_PhotometryPgf();
// Disposes of the window.
void Shutdown_PhotometryPgf();
