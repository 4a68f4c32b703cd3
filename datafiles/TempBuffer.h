#pragma once
#include <cstdint>

#include "runtime/Buffer.h"

// Up to 32 temporary trace areas of the maximum trace length (REAL samples),
// each remembering the trace it last served: for reference subtraction,
// imports and the expression evaluator.

constexpr int32_t Areas_TempBuffer = 32;

// The heap "TempDataBuffer"; NIL until an area is first needed.
extern BufferDescriptor* Buffer_TempBuffer;

// Forgets every area and trace without touching a buffer.
void InitModule_TempBuffer();
// Area number (1..32; any other number means 1, which then forgets its
// trace) for trace: area its address, bytes its size, hadIt TRUE when it
// last served this trace. FALSE with a notebook alert line on failure.
bool Get_TempBuffer(const void* trace, int32_t number, void*& area, int32_t& bytes, bool& hadIt);
// Forgets the areas' addresses; the next use allocates them anew.
void Clear_TempBuffer();
// Deletes the buffer and forgets everything.
void Shutdown_TempBuffer();
