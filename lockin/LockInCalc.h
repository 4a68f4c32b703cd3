#pragma once
#include <cstdint>

// The lock-in computation, as far as the trace kinds of the dialog framework
// ask it: whether the extended result fields are offered, and the mode byte.

// The extended lock-in result fields are offered.
extern bool ExtendedFields_LockInCalc;
// The mode byte of the lock-in parameters (0 without them).
uint8_t LockInMode_LockInCalc();
// Extended fields off; installs these answers where the dialog framework asks.
void InitModule_LockInCalc();
