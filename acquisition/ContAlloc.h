#pragma once
#include <cstdint>

// The acquisition buffers: one block of 16-bit AD buffers (one per AD slot)
// and one block of REAL trace buffers (one per trace position of a sweep),
// taken from the buffer heap, sized per series and only ever grown.

struct BufferDescriptor;

constexpr int32_t MaxAdcBuffers_ContAlloc = 22;
constexpr int32_t MaxTrcBuffers_ContAlloc = 32;
// A trace slot is 4 x points + SlotExtra bytes; its samples start SlotLead in.
constexpr int32_t SlotExtra_ContAlloc = 64;
constexpr int32_t SlotLead_ContAlloc = 16;

extern int16_t* AdcBuffer_ContAlloc[MaxAdcBuffers_ContAlloc];  // entry 0 starts the AD block
extern int32_t AdcSizes_ContAlloc[MaxAdcBuffers_ContAlloc];    // samples per AD buffer
extern int32_t AdcBuffers_ContAlloc;  // AD buffers in use
extern int32_t AdcTotalBytes_ContAlloc;
extern uint8_t* TrcBuffer_ContAlloc[MaxTrcBuffers_ContAlloc];  // slot addresses; entry 0 starts the trace block
extern int32_t TrcSizes_ContAlloc[MaxTrcBuffers_ContAlloc];    // points per trace buffer
extern int32_t TrcBuffers_ContAlloc;  // trace buffers in use
extern int32_t TrcTotalBytes_ContAlloc;

// Sizes and allocates both blocks for the sequence in AqDescr_StimRun.PoolStim.
bool AllocateAdcAndTraceBuffers_ContAlloc();
// Equal-sized buffers for the continuous data path; FALSE for traces < 1.
bool AllocateBuffers_ContAlloc(int32_t traces, int32_t adcs, int32_t tracePoints, int32_t adcPoints);
int32_t AdcBufCount_ContAlloc();
// NIL outside 0..21.
int16_t* AdcBufferAdr_ContAlloc(int32_t index);
// The 22 AD buffer addresses as handed to the AD/DA interface.
int16_t* const* AdcBufArray_ContAlloc();
// First sample of trace buffer 1..32; NIL outside.
float* TrcBufferAdr_ContAlloc(int32_t position);
// 4 x the buffer's points; 0 outside 1..32.
int32_t AllocatedBytes_ContAlloc(int32_t position);
void DeallocateTraceAndAdcBuffers_ContAlloc();
void InitModule_ContAlloc();
