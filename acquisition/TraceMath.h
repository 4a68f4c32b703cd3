#pragma once
#include <cstdint>

// The evaluator of trace equations: the equation in use and its last error.

extern char Equation_TraceMath[256];
extern char Error_TraceMath[128];

// Clears the evaluator.
void InitModule_TraceMath();
