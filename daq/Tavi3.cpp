/*
 * Forwards each Tavi3_ call unchanged to the matching Brio3_ entry of the driver framework and
 * returns its result, so callers use only this module's names. It offers the Tavi2_ calls plus
 * board modes, FIFO size, input ranges and the external trigger mode.
 */
#include "daq/Tavi3.h"

#include "platform/brio/BrioFramework.h"

int32_t Tavi3_GetStatusText(void* device, int32_t status, char* text, int32_t capacity) {
  return Brio3_GetStatusText(device, status, text, capacity);
}

int32_t Tavi3_GetStructureSize() { return Brio3_GetStructureSize(); }

// The mode is passed to the framework without checking.
int32_t Tavi3_Initialize(void* device, int32_t mode) { return Brio3_Initialize(device, mode); }

int32_t Tavi3_Open(void* device, int32_t number) { return Brio3_Open(device, number); }

int32_t Tavi3_Close(void* device) { return Brio3_Close(device); }

// Returns the size itself, not a status, so it cannot tell a failure from a size.
int32_t Tavi3_GetFIFOSize(void* device) { return Brio3_GetFIFOSize(device); }

// Reserved is forwarded as given.
int32_t Tavi3_SetSamplingInterval(void* device, int32_t ticks, int32_t reserved) {
  return Brio3_SetSamplingInterval(device, ticks, reserved);
}

int32_t Tavi3_SetSequence(void* device, int32_t length, const uint16_t* words) {
  return Brio3_SetSequence(device, length, words);
}

int32_t Tavi3_InitializeAcquisition(void* device) { return Brio3_InitializeAcquisition(device); }

int32_t Tavi3_Start(void* device, bool extTrigger, bool outputEnable, bool stopOnOverflow, bool stopOnUnderrun) {
  return Brio3_Start(device, extTrigger, outputEnable, stopOnOverflow, stopOnUnderrun);
}

int32_t Tavi3_WriteFIFO(void* device, int32_t count, const int16_t* buffer) {
  return Brio3_WriteFIFO(device, count, buffer);
}

int32_t Tavi3_ReadFIFO(void* device, int32_t count, int16_t* buffer) { return Brio3_ReadFIFO(device, count, buffer); }

// The count comes back through the reference; the return value is the status.
int32_t Tavi3_GetFIFOReadAvailable(void* device, int32_t& count) { return Brio3_GetFIFOReadAvailable(device, count); }

int32_t Tavi3_IsClipping(void* device, bool& clipping) { return Brio3_IsClipping(device, clipping); }

int32_t Tavi3_GetFIFOOverflow(void* device, bool& overflow) { return Brio3_GetFIFOOverflow(device, overflow); }

int32_t Tavi3_Stop(void* device) { return Brio3_Stop(device); }

// Ranges is read by the framework; the caller's array must hold an entry for every input code.
int32_t Tavi3_SetRange(void* device, const uint32_t* ranges) { return Brio3_SetRange(device, ranges); }

// Mode and edge go to the framework as given.
int32_t Tavi3_SetExternalTriggerMode(void* device, int32_t mode, int32_t edge) {
  return Brio3_SetExternalTriggerMode(device, mode, edge);
}
