#pragma once
#include <cstdint>

#include "acquisition/TraceBuffer.h"

// What the trace buffers' sources share: the buffers' memory and set-up, and
// the menus' reset.

float* Samples_TraceBuffer(int32_t t);
// Samples the block holds.
int32_t CapacityPoints_TraceBuffer(int32_t t);
// t is 0..3, points >= 1 and the block exists.
bool HasData_TraceBuffer(int32_t t);
// It has data and its origin is a trace buffer's (trace count above 32).
bool HasOrigin_TraceBuffer(int32_t t);
// Clears the record (naming: also source, name and import name) and its samples.
void InitBuffer_TraceBuffer(int32_t t, bool naming);
// Takes the block on first use; FALSE with the notebook alert line.
bool Allocate_TraceBuffer(int32_t t);
// The origin becomes a copy of the trace, made the buffer's own.
void Inherit_TraceBuffer(int32_t t, const TraceRecord& trace);
// The page's part of the trace in display slot traceCount.
void DisplayedPart_TraceBuffer(int32_t traceCount, int32_t& first, int32_t& n);
// Forgets the menu handles.
void ForgetMenus_TraceBuffer();
