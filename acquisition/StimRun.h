#pragma once
#include <cstdint>

#include "runtime/Buffer.h"

// The acquisition run: whether a series is running, the continuous
// acquisition's state, and the acquisition buffers.

// A series is being acquired.
extern bool Running_StimRun;
// Continuous (gap-free) acquisition is set up.
extern bool Continuous_StimRun;
// The acquisition buffer "AcqBuffer.VN"; NIL while none is allocated.
extern BufferDescriptor* Buffer_StimRun;

// Clears the running flag and the continuous-acquisition state.
void InitModule_StimRun();
// Frees the acquisition buffers.
void Shutdown_StimRun();
