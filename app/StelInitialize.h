#pragma once

// Bringing every application module to its start values, building the
// program's windows and services once the configuration is loaded, the data
// file named at start, and the ordered shutdown at program end.

#include "runtime/Strings.h"

// Shows a start-up step's text in the splash window; without a display,
// where nobody sees that window, the text also goes to standard output.
void ShowSplash_StelInitialize(ConstStringRef text);
// The first start-up phase: start values of every module; no window but the splash window.
void InitAllModules_StelInitialize();
// Builds the windows, menus and services; FALSE when a step failed (the steps
// done stay for the shutdown to release).
bool Initialize_StelInitialize(bool fromStartMenu);
// The after-procedure run at program end.
void Shutdown_StelInitialize();
// Opens, read-only, the ".dat" file named on the command line: FALSE when none
// is named; openFailed := TRUE when it could not be opened.
bool DataFromCommandLine_StelInitialize(bool& openFailed);
