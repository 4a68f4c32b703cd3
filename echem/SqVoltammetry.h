#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// Square-wave voltammetry, as far as trace names and start-up use it.

// Appends the result name of index 0..4 ("I-forward", "I-reverse", "I-diff",
// "E-mean" in the potentiostat program or "V-mean", "I-sub"), else "-".
void AppendName_SqVoltammetry(int32_t index, StringRef name);
// The method keeps no state between runs; installs the result names where
// the trace kinds ask for them.
void InitModule_SqVoltammetry();
