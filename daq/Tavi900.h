#pragma once
#include <cstdint>

// The rack interface (one or two Tavi 900 or Brio-900 racks) on the driver
// framework's generic device calls. Channels are the racks' port numbers:
// analog ports through the interface's maps, digital outputs fast 8,
// amplifier 9, user 10, digital inputs fast 26, user 27, amplifier 28, rack
// 2's digital ports 3 higher. Every operation returns the framework's status
// (0 success) unless a result is named. The shim keeps the port lists of the
// running sequence for the polls, reads and appends that follow a start.

// Statuses of the shim itself.
constexpr int32_t NoLibrary_Tavi900 = -3;

// 0 when the framework's entry points are present, else -3.
int32_t Tavi900_LoadLibrary();
int32_t Tavi900_GetStatusText(void* device, int32_t status, char* text, int32_t capacity);
int32_t Tavi900_OpenDevice(void*& device, int32_t number);
int32_t Tavi900_CloseDevice(void* device);
// syncMode 0..2; the serial numbers of rack 1 and 2 on success.
int32_t Tavi900_Initialize(void* device, int32_t syncMode, uint32_t& master, uint32_t& slave);
int32_t Tavi900_GetDriverVersion(void* device, int32_t& major, int32_t& minor);
// units: inputs div 8.
int32_t Tavi900_GetInfo(void* device, int32_t& fifoSize, int32_t& outputs, int32_t& inputs, int32_t& units);
// samples rounded up to whole KB pages of 4 bytes per sample.
int32_t Tavi900_SetFifoSize(int32_t samples);
void Tavi900_GetDigChanOffsets(int32_t& inputOffset, int32_t& outputOffset);
int32_t Tavi900_SetDac(void* device, int32_t port, int32_t value);
int32_t Tavi900_ReadAdc(void* device, int32_t port, int32_t& value);
// n ports; the first n - 2 results into values, the last two into digital.
int32_t Tavi900_ReadAll(void* device, int32_t n, const int32_t* ports, double* values, uint16_t* digital);
// buffers: nDac output buffers followed (for an immediate run) by nAdc input
// buffers; slots from 1; immediate may be cleared when the run cannot be one.
int32_t Tavi900_StartStimAndSample(void* device, int32_t nDac, int32_t nAdc, int32_t dacCount, int32_t adcCount,
                                   bool trigger, int32_t triggerMode, bool outputsOn, bool complete,
                                   const int32_t* dacPorts, const int32_t* adcPorts, const int32_t* dacSlots,
                                   const int32_t* adcSlots, double slotTime, int32_t dacTicks, int32_t adcTicks,
                                   int16_t* const* buffers, bool& immediate);
int32_t Tavi900_TransferToFIFO(void* device);
int32_t Tavi900_GetFIFOOverflow(void* device, bool& overflow);
// Samples waiting for the last input of the running sequence.
int32_t Tavi900_GetFIFOReadAvailable(void* device, int32_t& count);
int32_t Tavi900_ReadStimAndSample(void* device, int32_t inputs, int32_t count, bool halt, int16_t* const* buffers);
int32_t Tavi900_AppendToFIFO(void* device, int32_t outputs, int32_t count, bool last, int16_t* const* buffers);
int32_t Tavi900_GetClipping(void* device, uint32_t& clipping);
int32_t Tavi900_Stop(void* device);
