#pragma once
#include <cstdint>

// The Brio-2 board's calls into the driver framework, one shim per entry
// point: each passes its arguments on and returns the framework's status (0
// success) unless a result is named. device is the block the caller
// allocated with Tavi2_GetStructureSize bytes.

int32_t Tavi2_GetStatusText(void* device, int32_t status, char* text, int32_t capacity);
// The size of the device block in bytes.
int32_t Tavi2_GetStructureSize();
int32_t Tavi2_Initialize(void* device);
// number: 0..2 PCI boards, USB boards from 65536.
int32_t Tavi2_Open(void* device, int32_t number);
int32_t Tavi2_Close(void* device);
int32_t Tavi2_SetSamplingInterval(void* device, int32_t ticks);
int32_t Tavi2_SetSequence(void* device, int32_t length, const uint16_t* words);
int32_t Tavi2_InitializeAcquisition(void* device);
int32_t Tavi2_Start(void* device, bool extTrigger, bool outputEnable, bool stopOnOverflow, bool stopOnUnderrun);
int32_t Tavi2_WriteFIFO(void* device, int32_t count, const int16_t* buffer);
int32_t Tavi2_ReadFIFO(void* device, int32_t count, int16_t* buffer);
int32_t Tavi2_GetFIFOReadAvailable(void* device, int32_t& count);
int32_t Tavi2_IsClipping(void* device, bool& clipping);
int32_t Tavi2_GetFIFOOverflow(void* device, bool& overflow);
int32_t Tavi2_Stop(void* device);
