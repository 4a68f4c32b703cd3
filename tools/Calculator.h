#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"

// The "Calculator" window: one expression, evaluated as it is entered with the
// program's equation names (no trace variables, no "ampl"), its result in the
// program's number format, errors in red, and named equations taken from or
// stored into the equations file the equation editor shares.

constexpr int32_t Items_Calculator = 11;
constexpr int32_t Height_Calculator = 108;
constexpr int32_t ExpressionLength_Calculator = 1023;

extern DialogRecord Dialog_Calculator;
extern char ParserString_Calculator[ExpressionLength_Calculator + 1];
extern char ParserError_Calculator[ExpressionLength_Calculator + 1];
extern char EquationName_Calculator[81];
// Where the last evaluation stopped; -1 when it succeeded.
extern int32_t ErrorIndex_Calculator;
extern int32_t WindowWidth_Calculator;
extern int32_t WindowHeight_Calculator;
// The value the result field shows.
extern double Result_Calculator;
// Significant digits and scientific notation the calculator shows numbers
// with: the notebook's, taken by SetFormatting_Calculator.
extern int16_t Digits_Calculator;
extern bool Scientific_Calculator;

bool Initialize_Calculator();
void InitModule_Calculator();
void Shutdown_Calculator();
// Takes the number format from the configuration (NotebookDigits, ScientUnits).
void SetFormatting_Calculator();
// Refills the label list, enables the items and redraws, when shown.
void Update_Calculator();

// What the window's items and Edit menu do.
void Evaluate_Calculator();
void LoadNamed_Calculator();
void SaveNamed_Calculator();
void Copy_Calculator();
void Paste_Calculator();
