#pragma once
#include <cstdint>

// The Brio-3 board's calls into the driver framework, one shim per entry
// point: each passes its arguments on and returns the framework's status (0
// success) unless a result is named. device is the block the caller
// allocated with Tavi3_GetStructureSize bytes.

int32_t Tavi3_GetStatusText(void* device, int32_t status, char* text, int32_t capacity);
// The size of the device block in bytes.
int32_t Tavi3_GetStructureSize();
// mode: the board mode 0, 1 or 2.
int32_t Tavi3_Initialize(void* device, int32_t mode);
// number: 0..2 PCI boards, USB boards from 65536.
int32_t Tavi3_Open(void* device, int32_t number);
int32_t Tavi3_Close(void* device);
// The board's FIFO size in samples.
int32_t Tavi3_GetFIFOSize(void* device);
int32_t Tavi3_SetSamplingInterval(void* device, int32_t ticks, int32_t reserved);
int32_t Tavi3_SetSequence(void* device, int32_t length, const uint16_t* words);
int32_t Tavi3_InitializeAcquisition(void* device);
int32_t Tavi3_Start(void* device, bool extTrigger, bool outputEnable, bool stopOnOverflow, bool stopOnUnderrun);
int32_t Tavi3_WriteFIFO(void* device, int32_t count, const int16_t* buffer);
int32_t Tavi3_ReadFIFO(void* device, int32_t count, int16_t* buffer);
int32_t Tavi3_GetFIFOReadAvailable(void* device, int32_t& count);
int32_t Tavi3_IsClipping(void* device, bool& clipping);
int32_t Tavi3_GetFIFOOverflow(void* device, bool& overflow);
int32_t Tavi3_Stop(void* device);
// ranges: the 22 input range codes 0..3.
int32_t Tavi3_SetRange(void* device, const uint32_t* ranges);
int32_t Tavi3_SetExternalTriggerMode(void* device, int32_t mode, int32_t edge);
