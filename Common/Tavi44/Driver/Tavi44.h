/*
 * Declares the calls in the order a client uses them: open the driver, enumerate devices, open a
 * device handle and query units. It then runs continuous acquisition (initialize, arm, start, poll
 * and transfer, stop) or single pulses, and finally closes the device and the driver. Service
 * calls by device index sit beside these and need only the driver handle. Both handle types are
 * plain pointers that the caller owns between open and close.
 */
#pragma once
#include <cstdint>

#include "Common/Tavi44/Driver/Tavi44Utility.h"

// The call interface of the Tavi 4+4 USB AD/DA interface driver. Every call
// checks its arguments, forwards the work to the in-process service and
// returns an int32 status code (texts in Tavi44_GetStatusDescription). The
// driver handle stands for the open driver; the device handle is an open
// device from Tavi44_DeviceOpen to Tavi44_DeviceClose. Bad arguments are
// reported as status codes, never only asserted.

struct Tavi44Driver {};
// The device handle is a pointer to the session client object itself; callers see only this
// forward declaration.
class Tavi44DeviceSessionClient;
using Tavi44DeviceHandle = Tavi44DeviceSessionClient*;

// Driver and device list.
int32_t Tavi44_DriverOpen(Tavi44Driver** driver, int32_t flag);
// Also destroys the in-process service; a null handle does nothing.
void Tavi44_DriverClose(Tavi44Driver* driver);
// Always writes the driver version. The service version is written only with a driver; otherwise
// it is 0 and message holds a notice.
void Tavi44_DriverGetVersion(Tavi44Driver* driver, int32_t* driver_version, int32_t* service_version, char* message,
                             int32_t message_length);
int32_t Tavi44_DriverRefreshConfiguration(Tavi44Driver* driver);
int32_t Tavi44_DriverGetDeviceCount(Tavi44Driver* driver, int32_t* count);
int32_t Tavi44_DeviceGetConfiguration(Tavi44Driver* driver, int32_t device_index, int32_t* status,
                                      char* serial_number, int32_t serial_number_length);

// Device handle.
int32_t Tavi44_DeviceOpen(Tavi44Driver* driver, int32_t device_index, int32_t buffer_samples,
                          Tavi44DeviceHandle* device);
// Stops acquisition, detaches the session and deletes the handle; the pointer must not be used
// afterwards.
void Tavi44_DeviceClose(Tavi44DeviceHandle device);
void Tavi44_DeviceGetUnitCount(Tavi44DeviceHandle device, int32_t* count);
int32_t Tavi44_UnitGetConfiguration(Tavi44DeviceHandle device, int32_t unit_index, char* serial_number,
                                    int32_t serial_number_length, int32_t* pulsed_input_maximum_samples,
                                    int32_t* pulsed_output_maximum_samples);
int32_t Tavi44_UnitGetClipping(Tavi44DeviceHandle device, int32_t unit_index, int32_t* clipping);
// Sleeps at least 1 ms; the result is 0 when the platform sleep reports true and 1 otherwise.
int32_t Tavi44_SystemDelay(double seconds);
int32_t Tavi44_ControlOutputWrite(Tavi44DeviceHandle device, int32_t unit_index, int32_t channel, double volts);
int32_t Tavi44_UnitGetInputScaling(Tavi44DeviceHandle device, int32_t unit_index, int32_t input_channel,
                                   double* scale, double* offset);
int32_t Tavi44_UnitGetOutputScaling(Tavi44DeviceHandle device, int32_t unit_index, int32_t output_channel,
                                    double* scale, double* offset);

// Continuous acquisition.
int32_t Tavi44_ContinuousInitialize(Tavi44DeviceHandle device, int32_t unit_index, int32_t sequence_count,
                                    const int32_t* input_slot_1, const int32_t* input_slot_2,
                                    const int32_t* output_slot_1, const int32_t* output_slot_2,
                                    int32_t sampling_interval, int32_t trigger_mode, int32_t latency_frames);
// Refused with Busy on an armed or running handle.
int32_t Tavi44_ContinuousArm(Tavi44DeviceHandle device);
// Accepted only on a handle in the armed state.
int32_t Tavi44_ContinuousStart(Tavi44DeviceHandle device);
// Accepted in any state of an open handle.
int32_t Tavi44_ContinuousStop(Tavi44DeviceHandle device);
int32_t Tavi44_ContinuousGetUnitStatus(Tavi44DeviceHandle device, int32_t unit_index, int32_t keep_mask,
                                       int32_t* status, int32_t* clipping_mask, int32_t* input_available_samples,
                                       int32_t* output_available_samples);
// 0, or 45 / 50 for more frames than are there, 40 / 41 for a missing array.
int32_t Tavi44_ContinuousInputRead(Tavi44DeviceHandle device, int32_t unit_index, int32_t input_samples,
                                   int16_t* const* data);
// The count may not exceed the ring's current write space, and each enabled output slot needs an
// array.
int32_t Tavi44_ContinuousOutputWrite(Tavi44DeviceHandle device, int32_t unit_index, int32_t output_samples,
                                     int16_t* const* data);

// Pulsed acquisition.
int32_t Tavi44_Pulse(Tavi44DeviceHandle device, int32_t unit_index, int32_t sequence_count,
                     const int32_t* input_slot_1, const int32_t* input_slot_2, const int32_t* output_slot_1,
                     const int32_t* output_slot_2, int32_t interval, int32_t output_count, int16_t* const* output_data,
                     int32_t input_count, int16_t* const* input_data);

// Service access by device index.
int32_t Tavi44_ServiceGetUnitCount(Tavi44Driver* driver, int32_t device_index, int32_t* count);
int32_t Tavi44_ServiceGetUnitStatus(Tavi44Driver* driver, int32_t device_index, int32_t unit_index, int32_t* status);
int32_t Tavi44_ServiceGetUnitHardware(Tavi44Driver* driver, int32_t device_index, int32_t unit_index,
                                      int32_t* firmware, int32_t* logic);
// Unlock and EEPROM arguments go to the service unchecked, after the driver check.
int32_t Tavi44_ServiceUnlock(Tavi44Driver* driver, int32_t device_index, int32_t unit_index, int32_t unlock);
int32_t Tavi44_ServiceReadEEPROM(Tavi44Driver* driver, int32_t device_index, int32_t unit_index, int32_t address,
                                 int32_t size, uint8_t* data);
int32_t Tavi44_ServiceWriteEEPROM(Tavi44Driver* driver, int32_t device_index, int32_t unit_index, int32_t address,
                                  int32_t size, const uint8_t* data);
int32_t Tavi44_ServiceLogOpen(Tavi44Driver* driver, const char* file_path);
int32_t Tavi44_ServiceLogClose(Tavi44Driver* driver);
int32_t Tavi44_ServiceLogEnable(Tavi44Driver* driver, int32_t flag);
int32_t Tavi44_ServiceLogDisable(Tavi44Driver* driver);

// Codes and texts.
void Tavi44_GetStatusDescription(int32_t status, char* description, int32_t description_length);
// Each returns one fixed status value for comparison with call results.
int32_t Tavi44_ERROR_DeviceNotAvailable();
int32_t Tavi44_ERROR_FifoOverflow();
int32_t Tavi44_ERROR_FileIO();
