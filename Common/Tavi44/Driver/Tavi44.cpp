/*
 * Implements the exported driver calls as checkers in front of the in-process service. Each call
 * validates its handle and arguments with the helpers in the anonymous namespace and returns the
 * first failing status; otherwise it forwards to a Tavi44ServerInterface function. Driver-level
 * calls need only a non-null driver handle. Device calls go through the session client object,
 * which carries the session identifier, the mapped unit ring buffers and the acquisition state.
 * Continuous acquisition runs Initialize, Arm and Start, then repeated status, read and write
 * calls, then Stop, while Tavi44_Pulse does setup, transfer and read-back in one call.
 */
#include "Common/Tavi44/Driver/Tavi44.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "Common/Tavi44/Driver/Tavi44DeviceManager.h"
#include "Common/Tavi44/Driver/Tavi44DeviceSessionClient.h"
#include "platform/sys/SysClock.h"
#include "platform/sys/SysThreads.h"

namespace {

// Indexed directly by status code in Tavi44_GetStatusDescription, so inserting or removing an
// entry shifts the text of every later code. A null entry, such as index 11, is reported as
// "Unknown status".
const char* const kStatusTexts[] = {
    "No error",
    "The device driver version is incompatible",
    "The channel sequence contains conflicting AD7 channels",
    "The device driver is missing. Please install the device driver",
    "The device is busy performing a different operation",
    "Unable to open the device. Make sure the device is on and plugged into the computer",
    "The requested device is in use by another session",
    "The device is not available or ready to be opened",
    "Unabled to access the requested unit",
    "The driver has not been initialized",
    "The driver is already in use",
    nullptr,
    "EEPROM offset must be a multiple of Tavi44_SERVICE_EEPROM_BLOCK_SIZE",
    "EEPROM size must be a multiple of Tavi44_SERVICE_EEPROM_BLOCK_SIZE",
    "Error allocating acquisition memory buffers",
    "The input FIFO has overflowed",
    "The output FIFO has underflowed",
    "The input FIFO has overflowed",
    "An error occured communicating with the device. Make sure the device is plugged into the computer and "
    "turned on",
    "Device error. Read not completed",
    "Device error. Write not completed",
    "The required allocation size is too large",
    "Invalid channel specified",
    "Unknown connection. The unit may have been unplugged",
    "Invalid schedule decimation",
    "Invalid device specified",
    "The device handle is invalid",
    "Invalid sequence interval",
    "Invalid unit acquisition sequence. All units must acquire on the same number of channels",
    "Unknown session. The unit may have been unplugged",
    "Invalid character string",
    "Invalid trigger mode",
    "Invalid device unit specified",
    nullptr,
    "Out of memory",
    "Error creating a MUTEX for internal use",
    "The continuous acquisition resources have not been allocated",
    "The device is not armed. It must be armed before starting acquisition and writing data",
    "The operation can be performed only by the master application",
    "The operation can be performed only by a slave application",
    "Input buffer must be supplied when an input channel is enabled",
    "Output data must be supplied when an output channel is enabled",
    "Unable to perform OpenProcess",
    "Invalid read count in pulse mode. The hardware FIFO is not large enough to store the requested amount of data",
    "Invalid write count in pulse mode. The hardware FIFO is not large enough to hold the supplied amount of data",
    "Invalid read count. The requested amount of data is not available",
    "The device is recording, parameters cannot be modified",
    "An error occured communicating to the service",
    "Error creating a thread",
    "The requested unit is missing",
    "Invalid write count. There is not space available to receive the amount of data supplied",
};

// The driver struct is empty, so the only check possible is non-null; any non-null pointer passes.
int32_t CheckDriver(Tavi44Driver* driver) {
  return TAVI44_REQUIRE(driver != nullptr) ? Tavi44Status_NoError : Tavi44Status_NotInitialized;
}

// Separates a null handle (InvalidHandle) from a handle whose session is no longer open
// (UnknownSession).
int32_t CheckDevice(Tavi44DeviceHandle device) {
  if (!TAVI44_REQUIRE(device != nullptr)) return Tavi44Status_InvalidHandle;
  return device->IsOpen() ? Tavi44Status_NoError : Tavi44Status_UnknownSession;
}

// The check of every call that must not run while the handle is armed or running.
int32_t CheckIdle(Tavi44DeviceHandle device) {
  // IsActive is asked only after CheckDevice passed, so a null handle never reaches it; an armed
  // or running handle gives Busy.
  int32_t status = CheckDevice(device);
  if (status == Tavi44Status_NoError && device->IsActive()) return Tavi44Status_Busy;
  return status;
}

// The unit's ring view, or null with the status of a bad handle or index.
Tavi44UnitBufferClient* UnitBuffer(Tavi44DeviceHandle device, int32_t unit_index, int32_t& status) {
  status = CheckDevice(device);
  if (status != Tavi44Status_NoError) return nullptr;
  // A null buffer for the index becomes InvalidUnit. The pointer is null on every failing path, so
  // callers test it and return the status out-parameter.
  Tavi44UnitBufferClient* buffer = device->GetUnitBuffer(unit_index);
  if (!TAVI44_REQUIRE(buffer != nullptr)) status = Tavi44Status_InvalidUnit;
  return buffer;
}

// True when each of the first slots channel arrays is present. Example: slots 0 with data null
// gives true, so a unit with no enabled channels needs no array; slots 2 with data[1] null gives
// false.
bool AllSlots(int16_t* const* data, int32_t slots) {
  if (slots > 0 && data == nullptr) return false;
  for (int32_t s = 0; s < slots; ++s)
    if (data[s] == nullptr) return false;
  return true;
}

// The checks run in a fixed order, so the first problem found decides the code. A count outside
// 0..Tavi44_MAXIMUM_SEQUENCE_COUNT or any null slot array gives InvalidSequence; a non-positive
// interval then gives InvalidInterval. A count of 0 passes here, and Tavi44_ContinuousInitialize
// rejects it on its own.
int32_t CheckSequence(int32_t sequence_count, const int32_t* input_slot_1, const int32_t* input_slot_2,
                      const int32_t* output_slot_1, const int32_t* output_slot_2, int32_t interval) {
  if (!TAVI44_REQUIRE(sequence_count >= 0 && sequence_count <= Tavi44_MAXIMUM_SEQUENCE_COUNT))
    return Tavi44Status_InvalidSequence;
  if (!TAVI44_REQUIRE(input_slot_1 != nullptr && input_slot_2 != nullptr && output_slot_1 != nullptr &&
                      output_slot_2 != nullptr))
    return Tavi44Status_InvalidSequence;
  if (!TAVI44_REQUIRE(interval > 0)) return Tavi44Status_InvalidInterval;
  return Tavi44Status_NoError;
}

// Finds the service-side session through the handle's session identifier; gives null when no
// service exists.
Tavi44DeviceSession* SessionOf(Tavi44DeviceHandle device) {
  Tavi44Service* service = Tavi44Service::GetService();
  return service != nullptr ? service->GetDeviceManager().GetSession(device->GetSessionIdentifier()) : nullptr;
}

}  // namespace

// Creates the handle first and the service second. If service creation fails, the unique_ptr frees
// the handle and *driver stays null, so the caller never receives a half-opened driver.
int32_t Tavi44_DriverOpen(Tavi44Driver** driver, int32_t) {
  if (!TAVI44_REQUIRE(driver != nullptr)) return Tavi44Status_InvalidHandle;
  *driver = nullptr;
  std::unique_ptr<Tavi44Driver> created;
  try {
    created = std::make_unique<Tavi44Driver>();
  } catch (const std::bad_alloc&) {
    return Tavi44Status_OutOfMemory;
  }
  // A null from CreateService is reported as OutOfMemory.
  if (Tavi44Service::CreateService() == nullptr) return Tavi44Status_OutOfMemory;
  // The caller owns the handle until Tavi44_DriverClose.
  *driver = created.release();
  return Tavi44Status_NoError;
}

// Destroys the service first; the handle is deleted afterwards, when the unique_ptr leaves scope.
// A null handle leaves the service alone.
void Tavi44_DriverClose(Tavi44Driver* driver) {
  if (driver == nullptr) return;
  std::unique_ptr<Tavi44Driver> owned(driver);
  Tavi44Service::DestroyService();
}

void Tavi44_DriverGetVersion(Tavi44Driver* driver, int32_t* driver_version, int32_t* service_version, char* message,
                             int32_t message_length) {
  if (!TAVI44_REQUIRE(driver_version != nullptr && service_version != nullptr && message != nullptr &&
                      message_length > 0))
    return;
  *driver_version = Tavi44_DRIVER_VERSION;
  *service_version = 0;
  // The message is emptied first, so with a driver the caller gets an empty string; only a null
  // driver fills it with the notice.
  message[0] = 0;
  // The service version is queried only with a driver; otherwise it stays 0, while the driver
  // version is written in both cases.
  if (driver != nullptr) Tavi44ServerInterfaceGetVersion(*service_version);
  else Tavi44Utility_CopyText(message, message_length, "Service not open");
}

int32_t Tavi44_DriverRefreshConfiguration(Tavi44Driver* driver) {
  int32_t status = CheckDriver(driver);
  if (status == Tavi44Status_NoError) Tavi44ServerInterfaceRefreshConfiguration();
  return status;
}

int32_t Tavi44_DriverGetDeviceCount(Tavi44Driver* driver, int32_t* count) {
  int32_t status = CheckDriver(driver);
  if (status != Tavi44Status_NoError) return status;
  if (!TAVI44_REQUIRE(count != nullptr)) return Tavi44Status_InvalidHandle;
  Tavi44ServerInterfaceDeviceGetCount(*count);
  return Tavi44Status_NoError;
}

// A status failure returns before the serial number is fetched, so serial_number is left as the
// caller passed it.
int32_t Tavi44_DeviceGetConfiguration(Tavi44Driver* driver, int32_t device_index, int32_t* status,
                                      char* serial_number, int32_t serial_number_length) {
  int32_t result = CheckDriver(driver);
  if (result != Tavi44Status_NoError) return result;
  if (!TAVI44_REQUIRE(device_index >= 0)) return Tavi44Status_InvalidDevice;
  if (!TAVI44_REQUIRE(status != nullptr)) return Tavi44Status_InvalidHandle;
  if (!TAVI44_REQUIRE(serial_number != nullptr && serial_number_length > 0)) return Tavi44Status_InvalidString;
  result = Tavi44ServerInterfaceDeviceGetStatus(device_index, *status);
  if (result != Tavi44Status_NoError) return result;
  return Tavi44ServerInterfaceDeviceGetSerialNumber(device_index, serial_number_length, serial_number);
}

int32_t Tavi44_DeviceOpen(Tavi44Driver* driver, int32_t device_index, int32_t buffer_samples,
                          Tavi44DeviceHandle* device) {
  // The out-parameter is checked and nulled before anything else, so it is null on every later
  // failure.
  if (!TAVI44_REQUIRE(device != nullptr)) return Tavi44Status_InvalidHandle;
  *device = nullptr;
  int32_t status = CheckDriver(driver);
  if (status != Tavi44Status_NoError) return status;
  if (!TAVI44_REQUIRE(device_index >= 0)) return Tavi44Status_InvalidDevice;
  // A negative sample count is reported as AllocationTooLarge; zero is passed on to the service.
  if (!TAVI44_REQUIRE(buffer_samples >= 0)) return Tavi44Status_AllocationTooLarge;
  std::unique_ptr<Tavi44DeviceSessionClient> client;
  try {
    client = std::make_unique<Tavi44DeviceSessionClient>();
  } catch (const std::bad_alloc&) {
    return Tavi44Status_OutOfMemory;
  }
  int32_t session_identifier = 0;
  int32_t unit_count = 0;
  int32_t buffer_size = 0;
  uint8_t* buffer = nullptr;
  // The client is allocated before the device is opened. The service returns the session
  // identifier, the unit count and the shared buffer that the client then maps.
  status = Tavi44ServerInterfaceDeviceOpen(1, device_index, buffer_samples, session_identifier, unit_count,
                                           buffer_size, buffer);
  // On failure the unique_ptr frees the client; nothing has been registered with a session yet.
  if (status != Tavi44Status_NoError) return status;
  client->Setup(true, device_index, session_identifier, unit_count);
  client->Map(buffer_size, buffer);
  // The service session gets the client pointer before the handle goes to the caller;
  // Tavi44_DeviceClose clears it again before the object is deleted.
  SessionOf(client.get())->SetClient(client.get());
  // The caller owns the handle until Tavi44_DeviceClose.
  *device = client.release();
  return Tavi44Status_NoError;
}

void Tavi44_DeviceClose(Tavi44DeviceHandle device) {
  if (device == nullptr) return;
  // Ownership is taken back at once, so the handle is deleted on every path below, including a
  // session that is no longer open.
  std::unique_ptr<Tavi44DeviceSessionClient> owned(device);
  // The client's acquisition is stopped even when its session is already closed.
  owned->ContinuousStop();
  if (!owned->IsOpen()) return;
  // The session's pointer to this client is cleared before the service close and the deletion, so
  // the session never keeps a pointer to freed memory.
  if (Tavi44DeviceSession* session = SessionOf(device)) session->SetClient(nullptr);
  Tavi44ServerInterfaceDeviceClose(owned->GetSessionIdentifier());
}

void Tavi44_DeviceGetUnitCount(Tavi44DeviceHandle device, int32_t* count) {
  // A null handle or count writes nothing and, as the call returns void, reports nothing.
  if (!TAVI44_REQUIRE(device != nullptr && count != nullptr)) return;
  *count = device->GetUnitCount();
}

int32_t Tavi44_UnitGetConfiguration(Tavi44DeviceHandle device, int32_t unit_index, char* serial_number,
                                    int32_t serial_number_length, int32_t* pulsed_input_maximum_samples,
                                    int32_t* pulsed_output_maximum_samples) {
  // Refused with Busy while the handle is armed or running, like the other unit queries and
  // control writes that use CheckIdle.
  int32_t status = CheckIdle(device);
  if (status != Tavi44Status_NoError) return status;
  if (!TAVI44_REQUIRE(serial_number != nullptr && serial_number_length > 0)) return Tavi44Status_InvalidString;
  if (!TAVI44_REQUIRE(pulsed_input_maximum_samples != nullptr && pulsed_output_maximum_samples != nullptr))
    return Tavi44Status_InvalidHandle;
  return Tavi44ServerInterfaceUnitGetConfiguration(device->GetSessionIdentifier(), unit_index, serial_number_length,
                                                   serial_number, *pulsed_input_maximum_samples,
                                                   *pulsed_output_maximum_samples);
}

int32_t Tavi44_UnitGetClipping(Tavi44DeviceHandle device, int32_t unit_index, int32_t* clipping) {
  int32_t status = CheckIdle(device);
  if (status != Tavi44Status_NoError) return status;
  if (!TAVI44_REQUIRE(clipping != nullptr)) return Tavi44Status_InvalidHandle;
  // A failed read is the call's result, never a clipping value.
  return Tavi44ServerInterfaceUnitGetClipping(device->GetSessionIdentifier(), unit_index, *clipping);
}

int32_t Tavi44_SystemDelay(double seconds) {
  // The negated comparison also catches NaN, so 0, negatives and NaN all become the 1 ms minimum;
  // 0.25 stays 0.25.
  if (!(seconds >= 0.001)) seconds = 0.001;
  // On the polling thread the wait ends early when the thread is asked to stop.
  return SleepUntil_SysThreads(Now_SysClock() + seconds) ? 0 : 1;
}

int32_t Tavi44_ControlOutputWrite(Tavi44DeviceHandle device, int32_t unit_index, int32_t channel, double volts) {
  int32_t status = CheckIdle(device);
  if (status != Tavi44Status_NoError) return status;
  // Channel 0 is accepted here, while the scaling queries below require a channel above 0.
  if (!TAVI44_REQUIRE(channel >= 0)) return Tavi44Status_InvalidChannel;
  return Tavi44ServerInterfaceControlWrite(device->GetSessionIdentifier(), unit_index, channel, volts);
}

int32_t Tavi44_UnitGetInputScaling(Tavi44DeviceHandle device, int32_t unit_index, int32_t input_channel,
                                   double* scale, double* offset) {
  int32_t status = CheckIdle(device);
  if (status != Tavi44Status_NoError) return status;
  // Input channels for this query start at 1; 0 and negatives give InvalidChannel.
  if (!TAVI44_REQUIRE(input_channel > 0)) return Tavi44Status_InvalidChannel;
  if (!TAVI44_REQUIRE(scale != nullptr && offset != nullptr)) return Tavi44Status_InvalidHandle;
  return Tavi44ServerInterfaceUnitGetInputScaling(device->GetSessionIdentifier(), unit_index, input_channel, *scale,
                                                  *offset);
}

int32_t Tavi44_UnitGetOutputScaling(Tavi44DeviceHandle device, int32_t unit_index, int32_t output_channel,
                                    double* scale, double* offset) {
  int32_t status = CheckIdle(device);
  if (status != Tavi44Status_NoError) return status;
  if (!TAVI44_REQUIRE(output_channel > 0)) return Tavi44Status_InvalidChannel;
  if (!TAVI44_REQUIRE(scale != nullptr && offset != nullptr)) return Tavi44Status_InvalidHandle;
  return Tavi44ServerInterfaceUnitGetOutputScaling(device->GetSessionIdentifier(), unit_index, output_channel, *scale,
                                                   *offset);
}

int32_t Tavi44_ContinuousInitialize(Tavi44DeviceHandle device, int32_t unit_index, int32_t sequence_count,
                                    const int32_t* input_slot_1, const int32_t* input_slot_2,
                                    const int32_t* output_slot_1, const int32_t* output_slot_2,
                                    int32_t sampling_interval, int32_t trigger_mode, int32_t) {
  int32_t status = CheckIdle(device);
  if (status != Tavi44Status_NoError) return status;
  // Continuous setup needs at least one sequence entry. This is stricter than CheckSequence, which
  // lets 0 through for Tavi44_Pulse.
  if (!TAVI44_REQUIRE(sequence_count > 0)) return Tavi44Status_InvalidSequence;
  status = CheckSequence(sequence_count, input_slot_1, input_slot_2, output_slot_1, output_slot_2, sampling_interval);
  if (status != Tavi44Status_NoError) return status;
  // Only the service is configured here; the client state changes later, in Tavi44_ContinuousArm.
  return Tavi44ServerInterfaceAcquisitionSetup(device->GetSessionIdentifier(), unit_index, sequence_count,
                                               input_slot_1, input_slot_2, output_slot_1, output_slot_2,
                                               sampling_interval, trigger_mode);
}

int32_t Tavi44_ContinuousArm(Tavi44DeviceHandle device) {
  int32_t status = CheckIdle(device);
  if (status != Tavi44Status_NoError) return status;
  // The service is armed first, and the client is marked armed only when that succeeded. A failed
  // arm therefore leaves the client idle, and Start will refuse it with NotArmed.
  status = Tavi44ServerInterfaceContinuousArm(device->GetSessionIdentifier());
  if (status != Tavi44Status_NoError) return status;
  return device->ContinuousArm();
}

int32_t Tavi44_ContinuousStart(Tavi44DeviceHandle device) {
  int32_t status = CheckDevice(device);
  if (status != Tavi44Status_NoError) return status;
  // CheckIdle cannot be used here, because an armed handle counts as active. The state must be
  // exactly Armed, so an idle or running handle gives NotArmed.
  if (!TAVI44_REQUIRE(device->GetState() == Tavi44ClientState_Armed)) return Tavi44Status_NotArmed;
  status = Tavi44ServerInterfaceContinuousStart(device->GetSessionIdentifier());
  // The client moves to running only after the service has started.
  if (status == Tavi44Status_NoError) device->ContinuousStart();
  return status;
}

int32_t Tavi44_ContinuousStop(Tavi44DeviceHandle device) {
  int32_t status = CheckDevice(device);
  if (status != Tavi44Status_NoError) return status;
  // The client is stopped before the service is asked, and stays stopped even if the service stop
  // then fails.
  device->ContinuousStop();
  // Every unit is sent its stop; a failure is reported.
  return Tavi44ServerInterfaceContinuousStop(device->GetSessionIdentifier());
}

int32_t Tavi44_ContinuousGetUnitStatus(Tavi44DeviceHandle device, int32_t unit_index, int32_t keep_mask,
                                       int32_t* status, int32_t* clipping_mask, int32_t* input_available_samples,
                                       int32_t* output_available_samples) {
  int32_t result = 0;
  // UnitBuffer checks the handle and unit index before the output pointers, so a bad handle is
  // reported ahead of null outputs.
  Tavi44UnitBufferClient* buffer = UnitBuffer(device, unit_index, result);
  if (buffer == nullptr) return result;
  if (!TAVI44_REQUIRE(status != nullptr && clipping_mask != nullptr && input_available_samples != nullptr &&
                      output_available_samples != nullptr))
    return Tavi44Status_InvalidHandle;
  int32_t clipping = 0;
  // The poll runs before any output is written, so on a poll failure all four caller outputs are
  // left untouched.
  result = device->ContinuousPollUnit(unit_index, keep_mask, clipping);
  if (result != Tavi44Status_NoError) return result;
  *clipping_mask = clipping;
  *input_available_samples = buffer->DataInputGetReadAvailable();
  *output_available_samples = buffer->DataOutputGetWriteAvailable();
  *status = buffer->GetStatus();
  return Tavi44Status_NoError;
}

int32_t Tavi44_ContinuousInputRead(Tavi44DeviceHandle device, int32_t unit_index, int32_t input_samples,
                                   int16_t* const* data) {
  int32_t status = 0;
  Tavi44UnitBufferClient* buffer = UnitBuffer(device, unit_index, status);
  if (buffer == nullptr) return status;
  // The count must lie in 1..available. Example: with 100 samples available, a request of 0 or 101
  // gives InvalidReadCount and 100 reads them all.
  if (!TAVI44_REQUIRE(input_samples > 0 && input_samples <= buffer->DataInputGetReadAvailable()))
    return Tavi44Status_InvalidReadCount;
  // Arrays are checked per enabled input slot, after the count, so a count error is reported ahead
  // of a missing array.
  if (!TAVI44_REQUIRE(AllSlots(data, buffer->GetInputSlotCount()))) return Tavi44Status_InputBufferMissing;
  buffer->DataInputRead(input_samples, data);
  return Tavi44Status_NoError;
}

int32_t Tavi44_ContinuousOutputWrite(Tavi44DeviceHandle device, int32_t unit_index, int32_t output_samples,
                                     int16_t* const* data) {
  int32_t status = 0;
  Tavi44UnitBufferClient* buffer = UnitBuffer(device, unit_index, status);
  if (buffer == nullptr) return status;
  // Same rule as reading: 1..current write space, then one array per enabled output slot.
  if (!TAVI44_REQUIRE(output_samples > 0 && output_samples <= buffer->DataOutputGetWriteAvailable()))
    return Tavi44Status_InvalidWriteCount;
  if (!TAVI44_REQUIRE(AllSlots(data, buffer->GetOutputSlotCount()))) return Tavi44Status_OutputDataMissing;
  buffer->DataOutputWrite(output_samples, data);
  return Tavi44Status_NoError;
}

int32_t Tavi44_Pulse(Tavi44DeviceHandle device, int32_t unit_index, int32_t sequence_count,
                     const int32_t* input_slot_1, const int32_t* input_slot_2, const int32_t* output_slot_1,
                     const int32_t* output_slot_2, int32_t interval, int32_t output_count, int16_t* const* output_data,
                     int32_t input_count, int16_t* const* input_data) {
  // Same argument checks as continuous setup, except that a sequence count of 0 passes and the
  // trigger mode is fixed at 0 below.
  int32_t status = CheckIdle(device);
  if (status != Tavi44Status_NoError) return status;
  status = CheckSequence(sequence_count, input_slot_1, input_slot_2, output_slot_1, output_slot_2, interval);
  if (status != Tavi44Status_NoError) return status;
  if (!TAVI44_REQUIRE(output_count >= 0)) return Tavi44Status_PulseWriteCount;
  if (!TAVI44_REQUIRE(input_count >= 0)) return Tavi44Status_PulseReadCount;
  int32_t session = device->GetSessionIdentifier();
  status = Tavi44ServerInterfaceAcquisitionSetup(session, unit_index, sequence_count, input_slot_1, input_slot_2,
                                                 output_slot_1, output_slot_2, interval, 0);
  if (status != Tavi44Status_NoError) return status;
  // The unit buffer and its slot counts are read only after the setup call has succeeded.
  Tavi44UnitBufferClient* buffer = UnitBuffer(device, unit_index, status);
  if (buffer == nullptr) return status;
  int32_t inputs = buffer->GetInputSlotCount();
  int32_t outputs = buffer->GetOutputSlotCount();
  // Counts and arrays are checked only for directions that have slots. Example: with 0 input
  // slots, input_count 5 and a null input_data pass, and read_frames becomes 0.
  if (inputs > 0) {
    if (input_count == 0) return Tavi44Status_InputBufferMissing;
    // The requested frames must fit the unit's input buffer, else PulseReadCount; outputs follow
    // the same rule with PulseWriteCount.
    if (input_count > buffer->GetInputBufferFrames()) return Tavi44Status_PulseReadCount;
    if (!TAVI44_REQUIRE(AllSlots(input_data, inputs))) return Tavi44Status_InputBufferMissing;
  }
  if (outputs > 0) {
    if (output_count == 0) return Tavi44Status_OutputDataMissing;
    if (output_count > buffer->GetOutputBufferFrames()) return Tavi44Status_PulseWriteCount;
    if (!TAVI44_REQUIRE(AllSlots(output_data, outputs))) return Tavi44Status_OutputDataMissing;
    // The pulse block takes the output frames from the ring's start.
    buffer->DataOutputWriteBlock(output_count, output_data, 0);
  }
  // A direction without slots sends 0 frames to the service, whatever count the caller gave.
  int32_t write_frames = outputs > 0 ? output_count : 0;
  int32_t read_frames = inputs > 0 ? input_count : 0;
  // A service failure returns before input_data is touched.
  status = Tavi44ServerInterfacePulse(session, unit_index, write_frames, read_frames);
  if (status != Tavi44Status_NoError) return status;
  // Input frames are taken from offset 0 of the input ring.
  if (read_frames > 0) buffer->DataInputReadBlock(read_frames, input_data, 0);
  return Tavi44Status_NoError;
}

// The service calls take a device index, not a device handle, so they need no open device. Only
// the driver handle and the output pointers are checked here.
int32_t Tavi44_ServiceGetUnitCount(Tavi44Driver* driver, int32_t device_index, int32_t* count) {
  int32_t status = CheckDriver(driver);
  if (status != Tavi44Status_NoError) return status;
  if (!TAVI44_REQUIRE(count != nullptr)) return Tavi44Status_InvalidHandle;
  return Tavi44ServerInterfaceServiceGetUnitCount(device_index, *count);
}

int32_t Tavi44_ServiceGetUnitStatus(Tavi44Driver* driver, int32_t device_index, int32_t unit_index, int32_t* status) {
  int32_t result = CheckDriver(driver);
  if (result != Tavi44Status_NoError) return result;
  if (!TAVI44_REQUIRE(status != nullptr)) return Tavi44Status_InvalidHandle;
  return Tavi44ServerInterfaceServiceGetUnitStatus(device_index, unit_index, *status);
}

int32_t Tavi44_ServiceGetUnitHardware(Tavi44Driver* driver, int32_t device_index, int32_t unit_index,
                                      int32_t* firmware, int32_t* logic) {
  int32_t status = CheckDriver(driver);
  if (status != Tavi44Status_NoError) return status;
  if (!TAVI44_REQUIRE(firmware != nullptr && logic != nullptr)) return Tavi44Status_InvalidHandle;
  return Tavi44ServerInterfaceServiceGetUnitHardware(device_index, unit_index, *firmware, *logic);
}

int32_t Tavi44_ServiceUnlock(Tavi44Driver* driver, int32_t device_index, int32_t unit_index, int32_t unlock) {
  int32_t status = CheckDriver(driver);
  return status != Tavi44Status_NoError ? status
                                        : Tavi44ServerInterfaceServiceUnlock(device_index, unit_index, unlock);
}

// Address, size and data are passed on unchecked; no EEPROM block-size test happens in this file.
int32_t Tavi44_ServiceReadEEPROM(Tavi44Driver* driver, int32_t device_index, int32_t unit_index, int32_t address,
                                 int32_t size, uint8_t* data) {
  int32_t status = CheckDriver(driver);
  return status != Tavi44Status_NoError
             ? status
             : Tavi44ServerInterfaceServiceReadEEPROM(device_index, unit_index, address, size, data);
}

int32_t Tavi44_ServiceWriteEEPROM(Tavi44Driver* driver, int32_t device_index, int32_t unit_index, int32_t address,
                                  int32_t size, const uint8_t* data) {
  int32_t status = CheckDriver(driver);
  return status != Tavi44Status_NoError
             ? status
             : Tavi44ServerInterfaceServiceWriteEEPROM(device_index, unit_index, address, size, data);
}

int32_t Tavi44_ServiceLogOpen(Tavi44Driver* driver, const char* file_path) {
  int32_t status = CheckDriver(driver);
  if (status != Tavi44Status_NoError) return status;
  if (!TAVI44_REQUIRE(file_path != nullptr && file_path[0] != 0)) return Tavi44Status_InvalidString;
  // The length is counted up to 4096 characters, so a longer path is passed with length 4096.
  return Tavi44ServerInterfaceServiceLogOpen(int32_t(strnlen(file_path, 4096)), file_path);
}

int32_t Tavi44_ServiceLogClose(Tavi44Driver* driver) {
  int32_t status = CheckDriver(driver);
  // Close, enable and disable return only the driver check's status.
  if (status == Tavi44Status_NoError) Tavi44ServerInterfaceServiceLogClose();
  return status;
}

int32_t Tavi44_ServiceLogEnable(Tavi44Driver* driver, int32_t) {
  int32_t status = CheckDriver(driver);
  if (status == Tavi44Status_NoError) Tavi44ServerInterfaceServiceLogEnable();
  return status;
}

int32_t Tavi44_ServiceLogDisable(Tavi44Driver* driver) {
  int32_t status = CheckDriver(driver);
  if (status == Tavi44Status_NoError) Tavi44ServerInterfaceServiceLogDisable();
  return status;
}

void Tavi44_GetStatusDescription(int32_t status, char* description, int32_t description_length) {
  if (!TAVI44_REQUIRE(description != nullptr && description_length > 0)) return;
  // The count comes from the array size, so adding a text extends the valid range.
  constexpr int32_t count = int32_t(sizeof kStatusTexts / sizeof kStatusTexts[0]);
  // Example: status -1, status 11 (a null entry) and any code past the end all give "Unknown
  // status".
  const char* text = status >= 0 && status < count ? kStatusTexts[status] : nullptr;
  Tavi44Utility_CopyText(description, description_length, text != nullptr ? text : "Unknown status");
}

// Each returns one fixed status value.
int32_t Tavi44_ERROR_DeviceNotAvailable() { return Tavi44Status_NotAvailable; }
int32_t Tavi44_ERROR_FifoOverflow() { return Tavi44Status_InputOverflow; }
int32_t Tavi44_ERROR_FileIO() { return Tavi44Status_FileIO; }
