/*
 * Forwards each Tavi2_ call unchanged to the matching Brio2_ entry of the driver framework and
 * returns its result, so callers use only this module's names.
 */
#include "daq/Tavi2.h"

#include "platform/brio/BrioFramework.h"

// The text buffer and its capacity are passed straight through; the framework fills the text.
int32_t Tavi2_GetStatusText(void* device, int32_t status, char* text, int32_t capacity) {
  return Brio2_GetStatusText(device, status, text, capacity);
}

int32_t Tavi2_GetStructureSize() { return Brio2_GetStructureSize(); }

int32_t Tavi2_Initialize(void* device) { return Brio2_Initialize(device); }

int32_t Tavi2_Open(void* device, int32_t number) { return Brio2_Open(device, number); }

int32_t Tavi2_Close(void* device) { return Brio2_Close(device); }

// Ticks are passed through unconverted; any conversion from seconds is the caller's.
int32_t Tavi2_SetSamplingInterval(void* device, int32_t ticks) { return Brio2_SetSamplingInterval(device, ticks); }

int32_t Tavi2_SetSequence(void* device, int32_t length, const uint16_t* words) {
  return Brio2_SetSequence(device, length, words);
}

int32_t Tavi2_InitializeAcquisition(void* device) { return Brio2_InitializeAcquisition(device); }

int32_t Tavi2_Start(void* device, bool extTrigger, bool outputEnable, bool stopOnOverflow, bool stopOnUnderrun) {
  return Brio2_Start(device, extTrigger, outputEnable, stopOnOverflow, stopOnUnderrun);
}

int32_t Tavi2_WriteFIFO(void* device, int32_t count, const int16_t* buffer) {
  return Brio2_WriteFIFO(device, count, buffer);
}

int32_t Tavi2_ReadFIFO(void* device, int32_t count, int16_t* buffer) { return Brio2_ReadFIFO(device, count, buffer); }

// The framework writes the available count through the reference; the return value is its status.
int32_t Tavi2_GetFIFOReadAvailable(void* device, int32_t& count) { return Brio2_GetFIFOReadAvailable(device, count); }

int32_t Tavi2_IsClipping(void* device, bool& clipping) { return Brio2_IsClipping(device, clipping); }

// The overflow flag comes back through the reference, as the clipping flag does in
// Tavi2_IsClipping.
int32_t Tavi2_GetFIFOOverflow(void* device, bool& overflow) { return Brio2_GetFIFOOverflow(device, overflow); }

int32_t Tavi2_Stop(void* device) { return Brio2_Stop(device); }
