#pragma once
#include <cstdint>

#include "analysis/OnlineBase.h"

// Names of analysis functions and access to the functions of the current
// method.

// Builds the function's automatic short name (AutoName) from its kind and
// operands, the user Name when one is set, and presets Unit for the kinds
// whose unit is fixed.
void FunctionName_OnlineFill(FunctionRecord& function);
// The function with that 1-based index in the current method; FALSE (and
// nullptr) when there is none.
bool GetFunction_OnlineFill(int32_t index, FunctionRecord*& function);
