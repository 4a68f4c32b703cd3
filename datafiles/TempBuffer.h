#pragma once
#include <cstdint>

#include "runtime/Buffer.h"

// The temporary sample buffer in which traces are assembled before they are
// stored.

// The buffer "TempBuffer.VN"; NIL until it is first needed.
extern BufferDescriptor* Buffer_TempBuffer;

// No buffer.
void InitModule_TempBuffer();
// Creates the buffer when missing; FALSE when it cannot be created.
bool Create_TempBuffer();
// Deletes the buffer.
void Shutdown_TempBuffer();
