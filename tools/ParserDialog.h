#pragma once
#include "dialogs/ModDialogUt.h"

// The equation editor window, as far as start-up and shutdown use it.

extern DialogRecord Dialog_ParserDialog;

// Builds the window (hidden); TRUE when it exists.
bool InitDialog_ParserDialog();
void InitModule_ParserDialog();
void Shutdown_ParserDialog();
