#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"

// The "Calculator" window, as far as start-up, the Notebook menu and
// shutdown use it.

extern DialogRecord Dialog_Calculator;
// Significant digits and scientific notation the calculator shows numbers
// with: the notebook's, taken by SetFormatting_Calculator.
extern int16_t Digits_Calculator;
extern bool Scientific_Calculator;

bool Initialize_Calculator();
void InitModule_Calculator();
void Shutdown_Calculator();
// Takes the number format from the configuration (NotebookDigits, ScientUnits).
void SetFormatting_Calculator();
// Redraws the window when it is open.
void Update_Calculator();
