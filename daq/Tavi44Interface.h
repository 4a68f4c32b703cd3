#pragma once
#include <cstdint>

#include "Common/Tavi44/Driver/Tavi44.h"
#include "runtime/Strings.h"

// The AD/DA interface kind 3: the Tavi 4+4 USB interface, one or two units
// cabled together (the first paces the second), reached through the USB
// driver's call interface. The adapter holds at most one driver handle and
// one device session; it keeps one record per unit with its serial number and
// calibration, maps the interface's channel codes onto the units' slots,
// streams or pulses the sweeps, and drives the two control outputs the tone
// output uses. Everything runs on the main thread; during continuous runs the
// driver's own polling thread moves the data.
//
// Statuses are int32: 0 success, a negative adapter code (below) or a
// positive driver status.

constexpr int32_t Aborted_Tavi44Interface = -5;
constexpr int32_t NotOpen_Tavi44Interface = -6;
constexpr int32_t NoDevice_Tavi44Interface = -7;
constexpr int32_t NotAvailable_Tavi44Interface = -8;
constexpr int32_t NotFound_Tavi44Interface = -9;
constexpr int32_t TooOld_Tavi44Interface = -10;
constexpr int32_t SlotError_Tavi44Interface = -11;
constexpr int32_t FifoOverflow_Tavi44Interface = -12;
constexpr int32_t AllocError_Tavi44Interface = -13;
constexpr int32_t InternalError_Tavi44Interface = -14;
// A read of more frames than the last poll reported available.
constexpr int32_t ReadBeyondAvailable_Tavi44Interface = -15;
// An append of more frames than the last poll reported free.
constexpr int32_t AppendBeyondSpace_Tavi44Interface = -16;

struct Tavi44UnitDescr {
  char SerialNumber[80];
  double OutputScale[5];
  double OutputOffset[5];
  double InputScale[9];
  double InputOffset[9];
  int32_t FramesAvailable;
  int32_t FrameSpace;
  int32_t UnitStatus;
  uint16_t Clipping;
  bool InputOverflow;
};

extern Tavi44Driver* Driver_Tavi44Interface;
extern Tavi44DeviceHandle Device_Tavi44Interface;
extern int32_t DeviceIndex_Tavi44Interface;
extern Tavi44UnitDescr UnitDescr_Tavi44Interface[2];
extern bool ScaleDacData_Tavi44Interface;
extern bool ScaleAdcData_Tavi44Interface;
// Read by the tests and the amplifier menu's information line.
extern int32_t ActiveUnits_Tavi44Interface;
extern int32_t RequestFifoLength_Tavi44Interface;
extern int32_t MaxPulseDacSamples_Tavi44Interface;
extern int32_t MaxPulseAdcSamples_Tavi44Interface;
extern bool InternalScaling_Tavi44Interface;
extern bool AllowPulsedSlave_Tavi44Interface;
extern int32_t FixAdcDelayOfSlave_Tavi44Interface;
extern bool WriteFifoCounter_Tavi44Interface;
extern bool FileIOFailed_Tavi44Interface;
extern char RequestedDeviceSerialNo_Tavi44Interface[80];
extern char LastFoundDeviceNumber_Tavi44Interface[80];
extern int32_t DriverVersion_Tavi44Interface;
extern int32_t ServiceVersion_Tavi44Interface;

// Defaults, then the marker files "Tavi44_Scale.Off",
// "Tavi44WriteFifoCounter.On", "Tavi44PulsedSlave.Off" and
// "Tavi44AdcDelaySlave.On" (the slave's input delay in frames).
void InitModule_Tavi44Interface();
// Closes everything and drops the scratch buffer.
void Shutdown_Tavi44Interface();
// Always true: the kind is always offered.
bool Active_Tavi44Interface();
bool DriverIsOpen_Tavi44Interface();
bool DeviceIsOpen_Tavi44Interface();
// Frames per channel the session buffer must hold, at least 65536; the value set.
int32_t SetFIFOLength_Tavi44Interface(int32_t n);
void SetDeviceSerialNumber_Tavi44Interface(ConstStringRef serial);

// Opens the driver and checks its versions and that a device is there.
int32_t OpenDriver_Tavi44Interface();
// Driver, device search from startIndex (mode 0 any, 1 and 3 like serials,
// 2 exact serials) and session.
int32_t Open_Tavi44Interface(int32_t startIndex, int32_t mode);
void Close_Tavi44Interface();
// Closes the session, rescans the devices and reopens the same index.
int32_t DriverRefresh_Tavi44Interface();
// The device for the configuration: the one whose serial is given, or the
// only one connected (asking the user to disconnect others). The driver is
// closed again afterwards; the serial chosen is the requested one.
int32_t CheckDeviceNumber_Tavi44Interface(StringRef serial, StringRef errorText);
// Equal serial numbers apart from the firmware digits (8, 9) and unit type (14).
bool EqualDeviceNumbers_Tavi44Interface(ConstStringRef a, ConstStringRef b);

int32_t GetInfo_Tavi44Interface(int32_t& fifoLength, int32_t& dacChannels, int32_t& adcChannels, int32_t& units);
// 0 the device's serial, 1..ActiveUnits a unit's, else empty.
void GetUnitSerialNumber_Tavi44Interface(int32_t n, StringRef text);
int32_t GetVersions_Tavi44Interface(int32_t unit, int32_t& driverVersion, int32_t& firmware, int32_t& logic);
bool ValidateFpgaVersion_Tavi44Interface(StringRef text);
// dacUnitsPerVolt has 14 entries, adcUnitsPerVolt 22 (BrioBase's tables).
void SetScaling_Tavi44Interface(bool& internal, double* dacUnitsPerVolt, double* adcUnitsPerVolt);
void SetDacScale_Tavi44Interface(int32_t unit, int32_t index, double scale, double offset);
void SetAdcScale_Tavi44Interface(int32_t unit, int32_t index, double scale, double offset);
void GetErrorText_Tavi44Interface(int32_t code, StringRef text);
void ActivateLogging_Tavi44Interface();
void MapMuxAdc_Tavi44Interface(int32_t rack1, int32_t rack2);

// Stimulate and sample. dacList/adcList hold interface channel codes
// (outputs 0..13, inputs 0..21); dacData/adcData one buffer per list entry
// (a null input buffer: nobody reads that channel). pulsed: allowed on entry,
// false on return when the run is continuous. With the slave's delay fix the
// input buffers must hold adcSamples + the delay.
int32_t StartStimAndSample_Tavi44Interface(int32_t dacCount, int32_t adcCount, int32_t dacSamples,
                                           int32_t adcSamples, const int16_t* dacList, const int16_t* adcList,
                                           double interval, int16_t* const* dacData, int16_t* const* adcData,
                                           bool& pulsed, bool extTrigger, bool outputOn);
// Frames every input channel may read now; overflow of a pacing unit.
int32_t GetReadAvailable_Tavi44Interface(int32_t& available, bool& overflow);
// Reads n frames of every input channel; more than the last poll reported
// available is refused (ReadBeyondAvailable).
int32_t ReadFromFifo_Tavi44Interface(int32_t n, int16_t* const* adcData);
// Queues n frames of every output channel; more than the room the last poll
// reported is refused (AppendBeyondSpace).
int32_t AppendToFifo_Tavi44Interface(int32_t n, int16_t* const* dacData);
int32_t Stop_Tavi44Interface();
// Bit 4u + b for analog input b + 1 (b 0..3) of unit u.
int32_t ReadClippingAndClear_Tavi44Interface(uint16_t& clipped);
bool UnitHasActiveDac_Tavi44Interface(int32_t unit, int32_t dacCount, const int16_t* dacList);
// The slot (from 1, 0 none) of each channel and the slots per sequence.
bool GetSlots_Tavi44Interface(int32_t dacCount, int32_t adcCount, const int16_t* dacList, const int16_t* adcList,
                              int32_t* dacSlot, int32_t* adcSlot, int32_t& slotCount);

// The tone: control output 0 the frequency (200 .. 4000 Hz on 0 .. 5 V),
// control output 1 the attenuation (volume 1 .. 0 on 0 .. 5 V).
int32_t SoundOn_Tavi44Interface(double frequency, double volume);
int32_t SoundOff_Tavi44Interface();
bool SoundIsOn_Tavi44Interface();
