#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// Memory figures for the notebook and the insufficient-memory alert that the
// allocation failures of acquisition, display and stimulus generation show.

// The caller's text and the insufficient-memory explanation; the pressed button.
int32_t ErrorAlert_MemoryUsage(ConstStringRef text);
// "Allocate Memory: ... B  -  Free: ... B  " on the notebook.
void WriteAlloc_MemoryUsage();
// Sets the buffer heap up once the configuration is loaded; writes nothing.
void CheckAtStart_MemoryUsage();
void InitModule_MemoryUsage();
