/*
 * Drives a device of one or two units (0 master, 1 slave) through the Tavi44_ driver. It opens the
 * driver and a device, reads each unit's calibration, maps channel codes to unit, number and slot,
 * and runs pulsed or continuous sweeps. A sweep starts with StartStimAndSample_Tavi44Interface,
 * which adds pacing inputs, lays the channels out in the driver's slots and calibrates outputs
 * into Cache. It then either runs Tavi44_Pulse or arms, prefills and starts continuous mode. The
 * caller then polls GetReadAvailable, reads at most what that poll found with ReadFromFifo, may
 * top up outputs with AppendToFifo, and ends with Stop. All state is module-global: Slots, the
 * active channel lists and the frame counters belong to the sweep in progress.
 */
#include "daq/Tavi44Interface.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "Common/Tavi44/Driver/Tavi44Utility.h"
#include "daq/BrioDebug.h"
#include "daq/Tavi44Tools.h"
#include "platform/ui/UiResponder.h"
#include "runtime/Buffer.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"
#include "runtime/VectorInt.h"
#include "storage/TellTaleFile.h"

Tavi44Driver* Driver_Tavi44Interface = nullptr;
Tavi44DeviceHandle Device_Tavi44Interface = nullptr;
int32_t DeviceIndex_Tavi44Interface = 0;
// Index 0 is the master unit, 1 the slave. Outputs 1..5 and inputs 1..9 keep scale and offset, in
// volts per unit.
Tavi44UnitDescr UnitDescr_Tavi44Interface[2];
// Both raw-data flags are cleared together by the Tavi44_Scale.Off marker; when either is off,
// SetScaling forces internal scaling.
bool ScaleDacData_Tavi44Interface = true;
bool ScaleAdcData_Tavi44Interface = true;
// 1 or 2: OpenDevice clamps the driver's unit count into this range.
int32_t ActiveUnits_Tavi44Interface = 1;
// At least kMinimumFifo. A sweep needing more frames is refused with FifoOverflow_Tavi44Interface.
int32_t RequestFifoLength_Tavi44Interface = 65536;
// The units' largest pulsed lengths divided by 8. A longer sweep falls back to continuous mode in
// AddMasterClock.
int32_t MaxPulseDacSamples_Tavi44Interface = 0;
int32_t MaxPulseAdcSamples_Tavi44Interface = 0;
bool InternalScaling_Tavi44Interface = true;
bool AllowPulsedSlave_Tavi44Interface = true;
// Extra samples to drop from the slave's inputs, taken from a marker file and limited to 0..65536.
int32_t FixAdcDelayOfSlave_Tavi44Interface = 0;
bool WriteFifoCounter_Tavi44Interface = false;
// Set by Note when the driver reports a file I/O failure. The next StartStimAndSample reopens the
// device, and Close clears the flag.
bool FileIOFailed_Tavi44Interface = false;
// The serial Open looks for. CheckDeviceNumber stores the device it settles on here.
char RequestedDeviceSerialNo_Tavi44Interface[80] = {};
// The device number FindDevice read last; error messages quote it.
char LastFoundDeviceNumber_Tavi44Interface[80] = {};
int32_t DriverVersion_Tavi44Interface = 0;
int32_t ServiceVersion_Tavi44Interface = 0;

namespace {

constexpr int32_t kMinimumFifo = 65536;
constexpr int32_t kMinimumDriverVersion = 7;
constexpr int32_t kMinimumServiceVersion = 8;
// 3200 units per volt. The calibration code multiplies scales by 3200, so a nominal scale gives
// the factor 3200 × 0.0003125 = 1.0.
constexpr double kNominalScale = 0.0003125;  // 1/3200 V per unit
// Room for the 16 inputs a caller may ask for plus the pacing inputs AddMasterClock appends;
// AddAdc stops at this bound.
constexpr int32_t kMaxChannels = 18;
// A sweep spreads its channels over at most 8 slots; ComputeSlots fails beyond that.
constexpr int32_t kSlots = 8;
constexpr int32_t kAdcCodes = 22;  // codes 0..21: the units' inputs, digital words and multiplexers

// Set when opening the driver fails, so error texts add the versions the driver reported.
bool OpenFailed = false;
// Set after DeviceNotAvailable from whether each unit answers, so the error text names the missing
// unit.
bool MasterMissing = false;
bool SlaveMissing = false;
// -1 means unmapped. A mapped code is checked first in GetAdcProperties, so it then reads input 9
// of rack 1's unit (unit 0) or rack 2's unit (unit 1).
int32_t MappedMuxAdc_Rack1 = -1;
int32_t MappedMuxAdc_Rack2 = -1;
// The ADC scale table the last external scaling filled: a later mapping of
// the multiplexer moves a code to another input, whose scale it then takes.
double* ScaledAdcUnitsPerVolt = nullptr;
// True while the control outputs carry a tone. Closing or refreshing the device silences them
// first.
bool SoundActive = false;
// 0 means logging is off; 1 means on, set by OpenDriver under debug or by ActivateLogging. Close
// ends the debug log when it is above 0.
uint8_t DebugStatus = 0;

// One unit's layout. The slot arrays hold channel numbers (0 = empty) for the two positions of
// each slot, and the Pos arrays the caller-list index each came from (-1 = none). OutData and
// InData list the buffers in driver order, with OutCount and InCount entries. AnalogInCount counts
// the inputs other than number 9, and Paces marks units whose available frames limit reads.
struct UnitSlotRecord {
  int32_t InSlot1[kSlots];
  int32_t InSlot2[kSlots];
  int32_t OutSlot1[kSlots];
  int32_t OutSlot2[kSlots];
  int32_t OutPos1[kSlots];
  int32_t OutPos2[kSlots];
  int32_t InPos1[kSlots];
  int32_t InPos2[kSlots];
  int16_t* OutData[kMaxChannels];
  int16_t* InData[kMaxChannels];
  int32_t OutCount;
  int32_t InCount;
  int32_t AnalogInCount;
  bool Paces;
};

// A unit and the caller-list index of one channel. {-1, -1} ends the Dac and Adc lists.
struct ChannelDescr {
  int32_t Unit;
  int32_t Position;
};

struct SlotTables {
  UnitSlotRecord Units[2];
  ChannelDescr Dac[kMaxChannels];
  ChannelDescr Adc[kMaxChannels];
};

// The layout of the sweep in progress, rebuilt by every start. GetSlots_Tavi44Interface also
// replaces its channel lists.
SlotTables Slots;

// The output codes of the sweep, in caller order.
int16_t ActiveDacChannels[kMaxChannels];
int32_t ActiveDacChannelNumber = 0;
int16_t ActiveAdcChannels[kMaxChannels];
// Per input, the caller's buffer index, or -1 for an input added only to pace the unit; those
// inputs read into Sink.
int16_t ActiveAdcIndex[kMaxChannels];
int32_t ActiveAdcChannelNumber = 0;
// The number of slots ComputeSlots laid out.
int32_t ActiveSlotCount = 1;

// The scratch buffer of calibrated output copies, and the sink of inputs
// nobody reads. Apart, so that a pulsed unit's inputs never land on the
// outputs the next unit has still to send.
std::vector<int16_t> Cache;
std::vector<int16_t> Sink;

// 0 idle, 1 after a continuous initialisation, 2 once polled, 3 after Stop. While it is 0, polls
// report nothing available.
int32_t AqStatus = 0;
// Frames the last poll found for the pacing units, less what has been read since; ReadFromFifo
// refuses larger reads.
int32_t ActiveAvailable = 0;
// 0 means no slave lag. 2 means the slave's first FixAdcDelaySamples frames still have to be
// dropped, and 1 means the first read has dropped them.
int32_t FixAdcDelayMode = 0;
int32_t FixAdcDelaySamples = 0;
double AqStartTime = 0.0;
// Seconds per frame; with AqTotalSamples it gives the expected time on the poll lines.
double AqInterval = 0.0;
int64_t AqTotalSamples = 0;
int32_t AqCounter = 0;
// The previous poll's timing difference, so the next line can flag a jump.
double AqLastDiff = 0.0;

// Output frames queued and input frames read per unit since the start: after
// a unit's output ran dry, only inputs of frames that still had their
// outputs are good, and those the caller asked for at the start: a run that
// samples longer than its stimulus (a continuous segment) holds the last
// output and wants every one of its frames.
int64_t QueuedFrames[2] = {0, 0};
int64_t ReadFrames[2] = {0, 0};
int64_t WantedFrames = 0;
// Set per unit when its output ran out during a continuous run; polls then cap the unit's
// available frames.
bool OutputRanDry[2] = {false, false};

// Indexed by caller position, not driver order: UserToTavi44Vector rearranges them per unit.
int16_t* InBuffers[kMaxChannels];
int16_t* OutBuffers[kMaxChannels];

void Copy(StringRef dst, const char* src) { Assign_Strings(dst, ConstStringRef(src, int32_t(std::strlen(src)))); }

void Append(StringRef dst, const char* src) { Concat_Strings(dst, ConstStringRef(src, int32_t(std::strlen(src)))); }

// 24 characters hold any 64-bit value with its sign.
void AppendInt(StringRef dst, int64_t value) {
  char number[24];
  std::snprintf(number, sizeof number, "%lld", static_cast<long long>(value));
  Append(dst, number);
}

void ClearSlots(SlotTables& t) {
  // Filling the lists with {-1, -1} ends them early, where UserToTavi44Vector stops.
  for (auto& d : t.Dac) d = {-1, -1};
  for (auto& d : t.Adc) d = {-1, -1};
  for (auto& u : t.Units) {
    for (int32_t s = 0; s < kSlots; ++s) {
      u.InSlot1[s] = u.InSlot2[s] = u.OutSlot1[s] = u.OutSlot2[s] = 0;
      // 0 means an empty slot position and -1 no caller index: ComputeSlots tests for 0 when it
      // fills the slots.
      u.OutPos1[s] = u.OutPos2[s] = u.InPos1[s] = u.InPos2[s] = -1;
    }
  }
}

// Resets all calibration to nominal (scale 1/3200, offset 0) and clears status and buffer lists.
// Serial numbers are kept when clearSerial is false, as Close does.
void InitUnitRecords(bool clearSerial) {
  for (auto& u : UnitDescr_Tavi44Interface) {
    if (clearSerial) std::memset(u.SerialNumber, 0, sizeof u.SerialNumber);
    for (int32_t i = 0; i < 5; ++i) {
      u.OutputScale[i] = kNominalScale;
      u.OutputOffset[i] = 0.0;
    }
    for (int32_t i = 0; i < 9; ++i) {
      u.InputScale[i] = kNominalScale;
      u.InputOffset[i] = 0.0;
    }
    u.FramesAvailable = 0;
    u.FrameSpace = 0;
    u.UnitStatus = 0;
    u.Clipping = 0;
    u.InputOverflow = false;
  }
  ClearSlots(Slots);
  for (auto& u : Slots.Units) {
    std::fill(std::begin(u.OutData), std::end(u.OutData), nullptr);
    std::fill(std::begin(u.InData), std::end(u.InData), nullptr);
    u.OutCount = u.InCount = u.AnalogInCount = 0;
    u.Paces = false;
  }
}

void ClearAcquisition() {
  AqStatus = 0;
  ActiveAvailable = 0;
  FixAdcDelayMode = 0;
  FixAdcDelaySamples = 0;
  AqStartTime = 0.0;
  AqInterval = 0.0;
  AqTotalSamples = 0;
  AqCounter = 0;
  AqLastDiff = 0.0;
}

void GetDacProperties(int32_t code, int32_t& unit, int32_t& number) {
  // Codes 0..3 are unit 0 outputs 1..4 and codes 4..7 unit 1 outputs 1..4. Codes 8, 9 and 10 are
  // unit 0 numbers 6, 7 and 5, and codes 11..13 the same for unit 1.
  if (code >= 0 && code <= 3) {
    unit = 0, number = code + 1;
  } else if (code >= 4 && code <= 7) {
    unit = 1, number = code - 3;
  } else {
    switch (code) {
      case 8: unit = 0, number = 6; break;
      case 9: unit = 0, number = 7; break;
      case 10: unit = 0, number = 5; break;
      case 11: unit = 1, number = 6; break;
      case 12: unit = 1, number = 7; break;
      case 13: unit = 1, number = 5; break;
      // Codes beyond the table give a unit GoodUnit rejects: code 14 gives unit 3, number 3.
      default: unit = code / 4, number = code % 4 + 1; break;
    }
  }
}

void GetAdcProperties(int32_t code, int32_t& unit, int32_t& number) {
  // Checked first, so a mapped code such as 3 reads unit 0 input 9 instead of input 4.
  if (code == MappedMuxAdc_Rack1) {
    unit = 0, number = 9;
  } else if (code == MappedMuxAdc_Rack2) {
    unit = 1, number = 9;
  } else if (code >= 0 && code <= 7) {
    // Codes 0..7 are unit 0 inputs 1..8 and codes 8..15 unit 1 inputs 1..8. Codes 16, 17 and 18
    // are unit 0 numbers 10, 11 and 9, and codes 19..21 the same for unit 1.
    unit = 0, number = code + 1;
  } else if (code >= 8 && code <= 15) {
    unit = 1, number = code - 7;
  } else {
    switch (code) {
      case 16: unit = 0, number = 10; break;
      case 17: unit = 0, number = 11; break;
      case 18: unit = 0, number = 9; break;
      case 19: unit = 1, number = 10; break;
      case 20: unit = 1, number = 11; break;
      case 21: unit = 1, number = 9; break;
      // Code 22 gives unit 2, number 7, which GoodUnit rejects.
      default: unit = code / 8, number = code % 8 + 1; break;
    }
  }
}

// Digital outputs (numbers 6 and 7) and digital inputs (10 and 11) are never calibrated.
bool IsDigitalDac(int32_t code) { return code == 8 || code == 9 || code == 11 || code == 12; }
bool IsDigitalAdc(int32_t code) { return code == 16 || code == 17 || code == 19 || code == 20; }

// A unit outside 0..1 (a code beyond the table) cannot take a slot.
bool GoodUnit(int32_t unit) { return unit == 0 || unit == 1; }

// Outputs fill the two positions of the current slot of their unit and move to the next slot when
// both are taken; the slot counter is shared by both units. Codes 0, 1, 2 give slot 0 positions 1
// and 2, then slot 1 position 1. Inputs 16 and 17 fill the same way. Other inputs take position 2
// when their number is 9 or their code is odd, else position 1, and move on when that position is
// taken: codes 0, 1, 2 give slot 0 positions 1 and 2, then slot 1. A bad unit or a ninth slot
// returns false.
bool ComputeSlots(int32_t dacCount, int32_t adcCount, const int16_t* dacCodes, const int16_t* adcCodes,
                  int32_t& slotCount, SlotTables& t) {
  ClearSlots(t);
  int32_t s = 0;
  for (int32_t i = 0; i < dacCount; ++i) {
    int32_t unit = 0, number = 0;
    GetDacProperties(dacCodes[i], unit, number);
    if (!GoodUnit(unit)) return false;
    UnitSlotRecord& u = t.Units[unit];
    if (u.OutSlot1[s] == 0) {
      u.OutSlot1[s] = number, u.OutPos1[s] = i;
    } else if (u.OutSlot2[s] == 0) {
      u.OutSlot2[s] = number, u.OutPos2[s] = i;
    } else {
      // Two outputs per slot: more than 16 channels never reach this point.
      if (s >= kSlots - 1) return false;
      ++s;
      u.OutSlot1[s] = number, u.OutPos1[s] = i;
    }
  }
  int32_t outputSlots = s + 1;
  s = 0;
  int32_t lastInput = -1;
  for (int32_t i = 0; i < adcCount; ++i) {
    int32_t code = adcCodes[i];
    int32_t unit = 0, number = 0;
    GetAdcProperties(code, unit, number);
    if (!GoodUnit(unit)) return false;
    UnitSlotRecord& u = t.Units[unit];
    if (code == 16 || code == 17) {
      if (u.InSlot1[s] == 0) {
        u.InSlot1[s] = number, u.InPos1[s] = i;
      } else if (u.InSlot2[s] == 0) {
        u.InSlot2[s] = number, u.InPos2[s] = i;
      } else {
        if (s >= kSlots - 1) return false;
        ++s;
        u.InSlot1[s] = number, u.InPos1[s] = i;
      }
    } else {
      bool second = number == 9 || code % 2 == 1;
      int32_t* row = second ? u.InSlot2 : u.InSlot1;
      if (row[s] != 0) {
        if (s >= kSlots - 1) return false;
        ++s;
      }
      row[s] = number;
      (second ? u.InPos2 : u.InPos1)[s] = i;
    }
    lastInput = s;
  }
  // The channel lists follow driver order, all of unit 0's slots before unit 1's; each entry
  // points back to its caller index.
  int32_t k = 0;
  for (int32_t unit = 0; unit < 2; ++unit) {
    const UnitSlotRecord& u = t.Units[unit];
    for (int32_t slot = 0; slot < outputSlots; ++slot) {
      if (u.OutSlot1[slot] != 0) t.Dac[k++] = {unit, u.OutPos1[slot]};
      if (u.OutSlot2[slot] != 0) t.Dac[k++] = {unit, u.OutPos2[slot]};
    }
  }
  k = 0;
  for (int32_t unit = 0; unit < 2; ++unit) {
    const UnitSlotRecord& u = t.Units[unit];
    for (int32_t slot = 0; slot <= lastInput; ++slot) {
      if (u.InSlot1[slot] != 0) t.Adc[k++] = {unit, u.InPos1[slot]};
      if (u.InSlot2[slot] != 0) t.Adc[k++] = {unit, u.InPos2[slot]};
    }
  }
  // The sweep needs as many slots as the longer of the output and input layouts.
  slotCount = std::max(outputSlots, lastInput + 1);
  return true;
}

// The statuses that mean the device stopped talking: the next start reopens it.
int32_t Note(int32_t status) {
  // Every status passes through unchanged; only a file I/O failure leaves a mark.
  if (status == Tavi44_ERROR_FileIO()) FileIOFailed_Tavi44Interface = true;
  return status;
}

int32_t DeactivateSound() {
  // Pitch 0 V on control output 0 and 5 V on output 1, which is zero volume in SoundOn's mapping.
  // Only the second write's status decides whether SoundActive clears.
  Tavi44_ControlOutputWrite(Device_Tavi44Interface, 0, 0, 0.0);
  int32_t status = Tavi44_ControlOutputWrite(Device_Tavi44Interface, 0, 1, 5.0);
  if (status == 0) SoundActive = false;
  return status;
}

int32_t FindDevice(StringRef serial, int32_t startIndex, int32_t mode) {
  // Without a serial any device matches. Mode 1 or 3 compares with EqualDeviceNumbers and mode 2
  // needs an exact match.
  if (Length_Strings(serial) == 0) mode = 0;
  DeviceIndex_Tavi44Interface = startIndex;
  int32_t count = 0;
  int32_t status = Tavi44_DriverGetDeviceCount(Driver_Tavi44Interface, &count);
  if (status != 0) return status;
  while (DeviceIndex_Tavi44Interface < count) {
    int32_t deviceStatus = 0;
    status = Tavi44_DeviceGetConfiguration(Driver_Tavi44Interface, DeviceIndex_Tavi44Interface, &deviceStatus,
                                           LastFoundDeviceNumber_Tavi44Interface,
                                           int32_t(sizeof LastFoundDeviceNumber_Tavi44Interface));
    if (status != 0) return status;
    bool matches = mode == 0;
    if (mode == 1 || mode == 3) matches = EqualDeviceNumbers_Tavi44Interface(serial, LastFoundDeviceNumber_Tavi44Interface);
    if (mode == 2) matches = Equal_Strings(serial, LastFoundDeviceNumber_Tavi44Interface);
    if (matches) {
      // A matching device whose status is not 2 is taken: its number is copied into serial and
      // DeviceIndex_Tavi44Interface stays on it.
      if (deviceStatus != 2) {
        Assign_Strings(serial, LastFoundDeviceNumber_Tavi44Interface);
        return 0;
      }
      // A matching device with status 2 ends the search as not available, except in mode 1, which
      // looks on for a usable one.
      if (mode != 1) return NotAvailable_Tavi44Interface;
    }
    ++DeviceIndex_Tavi44Interface;
  }
  // No devices at all gives NoDevice; otherwise no device matched.
  return count == 0 ? NoDevice_Tavi44Interface : NotFound_Tavi44Interface;
}

int32_t OpenDevice() {
  // Zeroed so that a failed open leaves no pulsed limits behind.
  MaxPulseDacSamples_Tavi44Interface = 0;
  MaxPulseAdcSamples_Tavi44Interface = 0;
  // The driver shares a unit's ring among the channels of a frame; asking
  // for the largest frame makes every sweep of the requested length fit.
  int32_t status = Tavi44_DeviceOpen(Driver_Tavi44Interface, DeviceIndex_Tavi44Interface,
                                     (RequestFifoLength_Tavi44Interface + 8) * Tavi44_MAXIMUM_FRAME_SAMPLES,
                                     &Device_Tavi44Interface);
  if (status != 0) {
    // A unit that is not connected is recorded, so GetErrorText names which one is missing.
    if (status == Tavi44_ERROR_DeviceNotAvailable()) {
      MasterMissing = !UnitConnected_Tavi44Tools(0);
      SlaveMissing = !UnitConnected_Tavi44Tools(1);
    }
    // The handle is nulled before Close, so Close does not try to close a device that never
    // opened.
    Device_Tavi44Interface = nullptr;
    Close_Tavi44Interface();
    return status;
  }
  int32_t units = 0;
  Tavi44_DeviceGetUnitCount(Device_Tavi44Interface, &units);
  // 0 reported units count as 1 and anything above 2 as 2.
  ActiveUnits_Tavi44Interface = std::clamp(units, 1, 2);
  int32_t maxIn = 0, maxOut = 0;
  // Reads each unit's serial, pulsed limits and the calibration of 5 outputs and 9 inputs,
  // stopping at the first failure.
  for (int32_t unit = 0; unit < ActiveUnits_Tavi44Interface && status == 0; ++unit) {
    Tavi44UnitDescr& d = UnitDescr_Tavi44Interface[unit];
    int32_t pulsedIn = 0, pulsedOut = 0;
    status = Tavi44_UnitGetConfiguration(Device_Tavi44Interface, unit, d.SerialNumber, int32_t(sizeof d.SerialNumber),
                                         &pulsedIn, &pulsedOut);
    maxIn = std::max(maxIn, pulsedIn);
    maxOut = std::max(maxOut, pulsedOut);
    for (int32_t i = 0; i < 5 && status == 0; ++i)
      status = Tavi44_UnitGetOutputScaling(Device_Tavi44Interface, unit, i + 1, &d.OutputScale[i], &d.OutputOffset[i]);
    for (int32_t i = 0; i < 9 && status == 0; ++i)
      status = Tavi44_UnitGetInputScaling(Device_Tavi44Interface, unit, i + 1, &d.InputScale[i], &d.InputOffset[i]);
  }
  // The larger limit of the two units, divided by 8: a pulsed output limit of 524288 gives 65536.
  MaxPulseDacSamples_Tavi44Interface = maxOut / 8;
  MaxPulseAdcSamples_Tavi44Interface = maxIn / 8;
  if (status != 0) {
    Close_Tavi44Interface();
    return status;
  }
  // A good open ends with the tone outputs silenced, and that write's status is the result.
  return DeactivateSound();
}

// Headless and with nothing scripted, nobody can act on the question: the
// first time we try again as if "Repeat" was chosen, then the loop ends.
int32_t AskMultipleDevices(int32_t& unscriptedAsked) {
  static const char kMessage[] =
      "Multiple Tavi 4+4 Devices found.\n\nTo identify the correct Tavi 4+4 device, power off or disconnect all "
      "other Tavi 4+4 devices.";
  // The headless count is kept by the caller across rounds, so only the first unanswered question
  // repeats.
  if (Scripted_UiResponder() && PendingAnswers_UiResponder() == 0) {
    if (unscriptedAsked++ == 0) return 3;
    WriteAlertLine_TermIO("Multiple Tavi 4+4 Devices found: answered \"Abort\" (nobody to disconnect them).");
    return 1;
  }
  // Without a choice procedure the answer is Abort (1).
  if (Choice_Buffer == nullptr) return 1;
  static const char kAbort[] = "Abort";
  static const char kNone[] = "";
  static const char kRepeat[] = "Repeat";
  // Abort is the default button; Repeat comes back as 3, which CheckDeviceNumber treats as try
  // again.
  return Choice_Buffer(ConstStringRef(kMessage, int32_t(sizeof kMessage) - 1), ConstStringRef(kAbort), ConstStringRef(kNone), ConstStringRef(kRepeat), 1);
}

// --- Progress lines ---

char UnitLetter(bool input, int32_t code) {
  // Numbered channels show their number less one, so output code 2 shows '2' and input code 0
  // shows '0'. Input 9 shows 'M', 10 'D', 11 'E'; outputs 5, 6, 7 show 'T', 'D', 'E'.
  int32_t unit = 0, number = 0;
  if (input) GetAdcProperties(code, unit, number);
  else GetDacProperties(code, unit, number);
  if (input) {
    if (number == 9) return 'M';
    if (number == 10) return 'D';
    if (number == 11) return 'E';
  } else {
    if (number == 5) return 'T';
    if (number == 6) return 'D';
    if (number == 7) return 'E';
  }
  return char('0' + number - 1);
}

void WriteStartLines(bool outputOn) {
  WriteLn_TermIO();
  WriteString_TermIO("DA:");
  if (!outputOn || ActiveDacChannelNumber == 0) WriteString_TermIO(" none");
  for (int32_t i = 0; i < ActiveDacChannelNumber; ++i) {
    int32_t unit = 0, number = 0;
    GetDacProperties(ActiveDacChannels[i], unit, number);
    // Each channel prints as unit and letter, for example " m0" or " s3".
    char text[4] = {' ', unit == 0 ? 'm' : 's', UnitLetter(false, ActiveDacChannels[i]), 0};
    WriteString_TermIO(text);
  }
  WriteLn_TermIO();
  WriteString_TermIO("AD:");
  if (ActiveAdcChannelNumber == 0) WriteString_TermIO(" none");
  for (int32_t i = 0; i < ActiveAdcChannelNumber; ++i) {
    int32_t unit = 0, number = 0;
    GetAdcProperties(ActiveAdcChannels[i], unit, number);
    char text[4] = {' ', unit == 0 ? 'm' : 's', UnitLetter(true, ActiveAdcChannels[i]), 0};
    WriteString_TermIO(text);
  }
  WriteLn_TermIO();
  WriteString_TermIO("FIFO:  ");
  for (int32_t unit = 0; unit < ActiveUnits_Tavi44Interface; ++unit) {
    // "read" marks a unit whose frames limit reads.
    WriteString_TermIO(Slots.Units[unit].Paces ? "read" : "skip");
    WriteString_TermIO("                ");
  }
  WriteLn_TermIO();
}

void WritePollLine(int32_t available) {
  ++AqCounter;
  WriteInt_TermIO(AqCounter, 6);
  Write_TermIO(' ');
  for (int32_t unit = 0; unit < ActiveUnits_Tavi44Interface; ++unit) {
    const UnitSlotRecord& u = Slots.Units[unit];
    if (u.OutCount > 0 && u.InCount > 0) WriteString_TermIO("       DA_AD:");
    else if (u.OutCount > 0) WriteString_TermIO("       DA___:");
    else if (u.InCount > 0) WriteString_TermIO("       ___AD:");
    else WriteString_TermIO("       _____:");
    WriteInt_TermIO(UnitDescr_Tavi44Interface[unit].FramesAvailable, 7);
  }
  // Compares wall time since the start with the time the frames should take. At 1e-4 s per frame,
  // 10000 frames expect 1.0 s; an elapsed 1.02 s gives a difference of 0.02.
  int64_t total = available + AqTotalSamples;
  double elapsed = GetTime_RealTime() - AqStartTime;
  double expected = AqInterval * double(total);
  double diff = elapsed - expected;
  WriteString_TermIO(" =>");
  WriteInt_TermIO(int32_t(total), 12);
  WriteString_TermIO(", ");
  WriteTime_TermIO(elapsed);
  WriteString_TermIO(", ");
  WriteTime_TermIO(expected);
  WriteString_TermIO(",");
  WriteRealFixed_TermIO(diff, 7, 3);
  // A difference that moves by more than 10 ms since the last poll is flagged, except before the
  // first read.
  if (std::fabs(diff - AqLastDiff) > 0.01 && AqTotalSamples > 0) WriteString_TermIO("  JUMP");
  AqLastDiff = diff;
  for (int32_t unit = 0; unit < ActiveUnits_Tavi44Interface; ++unit) {
    if (UnitDescr_Tavi44Interface[unit].InputOverflow) {
      WriteString_TermIO("  OVERFLOW-");
      WriteInt_TermIO(unit + 1, 1);
    }
  }
  WriteLn_TermIO();
}

void WriteReadLine(int32_t n) {
  WriteInt_TermIO(AqCounter, 6);
  WriteString_TermIO(" ReadFromFifo: ");
  WriteInt_TermIO(n, 6);
  WriteString_TermIO(", ");
  WriteInt_TermIO(ActiveAvailable, 6);
  // A read larger than the last poll found, which ReadFromFifo then refuses.
  if (n > ActiveAvailable) WriteString_TermIO("   READ OVERFLOW");
  WriteLn_TermIO();
}

// --- Data paths ---

bool Ensure(std::vector<int16_t>& buffer, size_t samples) {
  // Grows only, never shrinks. The old storage is released before the new is allocated, so both
  // never exist at once; a failed allocation returns false and leaves the buffer empty.
  if (buffer.size() >= samples) return true;
  try {
    buffer.clear();
    buffer.shrink_to_fit();
    buffer.resize(samples);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool EnsureCache(size_t samples) { return Ensure(Cache, samples); }

// One buffer per output channel: the caller's, or a calibrated copy of it in
// the scratch buffer. The caller's data stay as they are.
bool ScaleOutputData(int32_t n, int16_t* const* dacData) {
  if (!ScaleDacData_Tavi44Interface) {
    // Without DAC scaling the caller's buffers go to the driver as they are.
    for (int32_t i = 0; i < ActiveDacChannelNumber; ++i) OutBuffers[i] = dacData[i];
    return true;
  }
  int32_t analog = 0;
  for (int32_t i = 0; i < ActiveDacChannelNumber; ++i)
    if (!IsDigitalDac(ActiveDacChannels[i])) ++analog;
  // Room for one n-sample block per analog channel and never less than kMinimumFifo: 3 channels of
  // 1000 samples still reserve 65536.
  if (!EnsureCache(std::max<size_t>(size_t(analog) * size_t(std::max(n, 0)), kMinimumFifo))) return false;
  int32_t block = 0;
  for (int32_t i = 0; i < ActiveDacChannelNumber; ++i) {
    int32_t code = ActiveDacChannels[i];
    // Digital and missing buffers are passed on as given and take no block of the cache.
    if (IsDigitalDac(code) || dacData[i] == nullptr) {
      OutBuffers[i] = dacData[i];
      continue;
    }
    int32_t unit = 0, number = 0;
    GetDacProperties(code, unit, number);
    const Tavi44UnitDescr& d = UnitDescr_Tavi44Interface[unit];
    // From volts per unit to the nominal grid: scale 0.0003125 gives factor 1.0, and offset 0.001
    // gives 3.2 units.
    double factor = 3200.0 * d.OutputScale[number - 1];
    double offset = 3200.0 * d.OutputOffset[number - 1];
    int16_t* target = Cache.data() + size_t(block) * size_t(n);
    // Internal scaling applies factor and negated offset; otherwise only the offset is removed,
    // truncated to whole units and clamped to 16 bits.
    if (InternalScaling_Tavi44Interface) Scale_VectorInt(dacData[i], target, n, factor, -offset, true);
    else Offset_VectorInt(dacData[i], target, n, int16_t(std::clamp(-std::trunc(offset), -32768.0, 32767.0)), true);
    OutBuffers[i] = target;
    ++block;
  }
  return true;
}

void ScaleInputData(int32_t n) {
  if (!ScaleAdcData_Tavi44Interface || n <= 0) return;
  for (int32_t k = 0; k < ActiveAdcChannelNumber; ++k) {
    int16_t* buffer = InBuffers[k];
    // Sink holds pacing inputs nobody reads, so it is not calibrated.
    if (buffer == nullptr || buffer == Sink.data()) continue;
    int32_t code = ActiveAdcChannels[k];
    int32_t unit = 0, number = 0;
    GetAdcProperties(code, unit, number);
    const int16_t* source = buffer;
    // While the slave's lag is still to be dropped, its valid data begin FixAdcDelaySamples into
    // the buffer and are moved to the start.
    if (FixAdcDelayMode == 2 && unit == 1) source = buffer + FixAdcDelaySamples;
    if (IsDigitalAdc(code)) {
      if (source != buffer) std::memmove(buffer, source, size_t(n) * sizeof(int16_t));
      continue;
    }
    // A code beyond the table falls back to unit 0's records rather than reading outside the
    // array.
    const Tavi44UnitDescr& d = UnitDescr_Tavi44Interface[GoodUnit(unit) ? unit : 0];
    double factor = 3200.0 * d.InputScale[number - 1];
    double offset = 3200.0 * d.InputOffset[number - 1];
    // Scale_VectorInt reads each sample before it writes its place, so the
    // shifted source may overlap the buffer.
    if (InternalScaling_Tavi44Interface) {
      Scale_VectorInt(source, buffer, n, factor, offset, true);
    } else {
      // Without internal scaling only the offset, in raw units, is removed: offset 3.2 with factor
      // 1.6 shifts by 2. A zero factor shifts nothing.
      double shift = factor != 0.0 ? std::trunc(offset / factor) : 0.0;
      Offset_VectorInt(source, buffer, n, int16_t(std::clamp(shift, -32768.0, 32767.0)), true);
    }
  }
}

void MakeInDataVector(int16_t* const* adcData) {
  for (int32_t k = 0; k < ActiveAdcChannelNumber; ++k) {
    int32_t i = ActiveAdcIndex[k];
    // Added pacing inputs (index -1), a missing list and missing buffers all read into Sink.
    InBuffers[k] = (i >= 0 && adcData != nullptr && adcData[i] != nullptr) ? adcData[i] : Sink.data();
  }
}

// The per-unit buffer lists in the driver's slot order.
int32_t UserToTavi44Vector(bool outputs, bool inputs) {
  for (auto& u : Slots.Units) {
    if (outputs) u.OutCount = 0;
    if (inputs) u.InCount = 0;
  }
  if (outputs) {
    for (const ChannelDescr& d : Slots.Dac) {
      // The first {-1, -1} entry ends the list.
      if (d.Unit < 0) break;
      int16_t* buffer = OutBuffers[d.Position];
      // A channel without a buffer stops the sweep with an internal error rather than handing the
      // driver a null.
      if (buffer == nullptr) return InternalError_Tavi44Interface;
      UnitSlotRecord& u = Slots.Units[d.Unit];
      u.OutData[u.OutCount++] = buffer;
    }
  }
  if (inputs) {
    for (const ChannelDescr& d : Slots.Adc) {
      if (d.Unit < 0) break;
      int16_t* buffer = InBuffers[d.Position];
      if (buffer == nullptr) return InternalError_Tavi44Interface;
      UnitSlotRecord& u = Slots.Units[d.Unit];
      u.InData[u.InCount++] = buffer;
    }
  }
  return 0;
}

void CheckFixAdcDelay(int32_t adcCount, const int16_t* adcList, bool extTrigger) {
  FixAdcDelayMode = 0;
  // The marker's lag plus one sample under an external trigger: a marker of 3 with a trigger gives
  // 4.
  FixAdcDelaySamples = FixAdcDelayOfSlave_Tavi44Interface + (extTrigger ? 1 : 0);
  // The lag applies only with two units, and only when some input lies on unit 1.
  if (FixAdcDelaySamples < 1 || ActiveUnits_Tavi44Interface != 2) return;
  for (int32_t i = 0; i < adcCount; ++i) {
    int32_t unit = 0, number = 0;
    GetAdcProperties(adcList[i], unit, number);
    if (unit == 1) {
      FixAdcDelayMode = 2;
      return;
    }
  }
}

void AddAdc(int16_t code) {
  if (ActiveAdcChannelNumber >= kMaxChannels) return;
  ActiveAdcChannels[ActiveAdcChannelNumber] = code;
  ActiveAdcIndex[ActiveAdcChannelNumber] = -1;
  ++ActiveAdcChannelNumber;
}

// Copies the caller's inputs, counts each unit's channels and decides whether a pulsed run stays
// pulsed. For a continuous run it gives every used unit an input so its frames can pace the reads.
// An added input is input 1 of its unit (code 8 × unit) and reads into Sink.
void AddMasterClock(int32_t dacCount, int32_t adcCount, int32_t dacSamples, int32_t adcSamples, int32_t frames,
                    double interval, const int16_t* adcList, int16_t* const* adcData, bool& pulsed) {
  for (int32_t k = 0; k < adcCount; ++k) {
    ActiveAdcChannels[k] = adcList[k];
    ActiveAdcIndex[k] = int16_t(k);
  }
  ActiveAdcChannelNumber = adcCount;
  // A single input without a buffer is still acquired, into Sink.
  if (adcCount == 1 && (adcData == nullptr || adcData[0] == nullptr)) ActiveAdcIndex[0] = -1;
  for (auto& u : Slots.Units) u.OutCount = u.InCount = u.AnalogInCount = 0, u.Paces = false;
  for (int32_t i = 0; i < dacCount; ++i) {
    int32_t unit = 0, number = 0;
    GetDacProperties(ActiveDacChannels[i], unit, number);
    if (GoodUnit(unit)) ++Slots.Units[unit].OutCount;
  }
  for (int32_t i = 0; i < adcCount; ++i) {
    int32_t unit = 0, number = 0;
    GetAdcProperties(adcList[i], unit, number);
    if (!GoodUnit(unit)) continue;
    ++Slots.Units[unit].InCount;
    if (number != 9) ++Slots.Units[unit].AnalogInCount;
  }
  if (pulsed) {
    bool slaveUsed = Slots.Units[1].OutCount > 0 || Slots.Units[1].InCount > 0;
    // A sweep longer than 0.2 s goes continuous, as do outputs or inputs above the pulsed limits
    // or a slave in use when pulsed slaves are off. 4000 frames at 1e-4 s take 0.4 s, so such a
    // sweep runs continuously.
    if (double(frames) * interval > 0.2 || dacSamples > MaxPulseDacSamples_Tavi44Interface ||
        adcSamples > MaxPulseAdcSamples_Tavi44Interface || (!AllowPulsedSlave_Tavi44Interface && slaveUsed))
      pulsed = false;
  }
  bool anyPaces = false;
  for (int32_t unit = 0; unit < 2; ++unit) {
    UnitSlotRecord& u = Slots.Units[unit];
    if (u.OutCount == 0 && u.InCount == 0) continue;
    if (!pulsed && u.InCount == 0) {
      AddAdc(int16_t(8 * unit));
      u.InCount = 1;
      u.AnalogInCount = 1;
    }
    // With pulsed slaves off, a continuous slave paces only when it both outputs and has an analog
    // input.
    if (!pulsed && unit == 1 && !AllowPulsedSlave_Tavi44Interface) u.Paces = u.OutCount > 0 && u.AnalogInCount > 0;
    else u.Paces = true;
    anyPaces = anyPaces || u.Paces;
  }
  // Some unit must pace, and a continuous run always needs the master to. Otherwise master input 1
  // (code 0) is added and the master paces.
  if (!anyPaces || (!pulsed && !Slots.Units[0].Paces)) {
    Slots.Units[0].Paces = true;
    AddAdc(0);
    Slots.Units[0].InCount += 1;
  }
}

int32_t WriteOutputs(int32_t n) {
  for (int32_t unit = 0; unit < ActiveUnits_Tavi44Interface; ++unit) {
    UnitSlotRecord& u = Slots.Units[unit];
    if (u.OutCount == 0) continue;
    // Queues n frames for every unit with outputs; the first failure stops the others.
    int32_t status = Note(Tavi44_ContinuousOutputWrite(Device_Tavi44Interface, unit, n, u.OutData));
    if (status != 0) return status;
    Tavi44UnitDescr& d = UnitDescr_Tavi44Interface[unit];
    // The free room shrinks locally until the next poll reports the driver's figure.
    d.FrameSpace = std::max(0, d.FrameSpace - n);
    // Counts queued frames, which later bound the good input after the output runs dry.
    QueuedFrames[unit] += n;
  }
  return 0;
}

}  // namespace

// --- Module ---

void InitModule_Tavi44Interface() {
  // Resets every setting and flag, then lets marker files switch off DAC and ADC scaling, switch
  // on the poll lines, forbid pulsed slaves and set the slave lag.
  Driver_Tavi44Interface = nullptr;
  Device_Tavi44Interface = nullptr;
  DeviceIndex_Tavi44Interface = 0;
  RequestedDeviceSerialNo_Tavi44Interface[0] = 0;
  LastFoundDeviceNumber_Tavi44Interface[0] = 0;
  DriverVersion_Tavi44Interface = 0;
  ServiceVersion_Tavi44Interface = 0;
  RequestFifoLength_Tavi44Interface = kMinimumFifo;
  ActiveUnits_Tavi44Interface = 1;
  MaxPulseDacSamples_Tavi44Interface = 0;
  MaxPulseAdcSamples_Tavi44Interface = 0;
  OpenFailed = false;
  FileIOFailed_Tavi44Interface = false;
  MasterMissing = false;
  SlaveMissing = false;
  InternalScaling_Tavi44Interface = true;
  ScaleDacData_Tavi44Interface = true;
  ScaleAdcData_Tavi44Interface = true;
  AllowPulsedSlave_Tavi44Interface = true;
  FixAdcDelayOfSlave_Tavi44Interface = 0;
  WriteFifoCounter_Tavi44Interface = false;
  MappedMuxAdc_Rack1 = -1;
  MappedMuxAdc_Rack2 = -1;
  ScaledAdcUnitsPerVolt = nullptr;
  SoundActive = false;
  DebugStatus = 0;
  ActiveDacChannelNumber = 0;
  ActiveAdcChannelNumber = 0;
  InitUnitRecords(true);
  ClearAcquisition();
  if (Exists_TellTaleFile("Tavi44_Scale.Off")) {
    ScaleDacData_Tavi44Interface = false;
    ScaleAdcData_Tavi44Interface = false;
  }
  if (Exists_TellTaleFile("Tavi44WriteFifoCounter.On")) WriteFifoCounter_Tavi44Interface = true;
  if (Exists_TellTaleFile("Tavi44PulsedSlave.Off")) AllowPulsedSlave_Tavi44Interface = false;
  double delay = Number_TellTaleFile("Tavi44AdcDelaySlave.On");
  // A delay beyond any FIFO is a typing error in the marker, not a lag.
  FixAdcDelayOfSlave_Tavi44Interface = int32_t(std::lround(std::clamp(delay, 0.0, 65536.0)));
}

void Shutdown_Tavi44Interface() {
  // Releases both buffers besides closing; the next sweep allocates them again.
  Close_Tavi44Interface();
  Cache.clear();
  Cache.shrink_to_fit();
  Sink.clear();
  Sink.shrink_to_fit();
}

// Always offered; whether a device is present is found only when opening.
bool Active_Tavi44Interface() { return true; }
bool DriverIsOpen_Tavi44Interface() { return Driver_Tavi44Interface != nullptr; }
bool DeviceIsOpen_Tavi44Interface() { return Device_Tavi44Interface != nullptr; }

int32_t SetFIFOLength_Tavi44Interface(int32_t n) {
  // Requests below the minimum are raised: 1000 gives 65536, while 100000 stays.
  RequestFifoLength_Tavi44Interface = n > kMinimumFifo ? n : kMinimumFifo;
  return RequestFifoLength_Tavi44Interface;
}

void SetDeviceSerialNumber_Tavi44Interface(ConstStringRef serial) {
  Assign_Strings(RequestedDeviceSerialNo_Tavi44Interface, serial);
}

int32_t OpenDriver_Tavi44Interface() {
  // Starts from a closed device and nominal calibration, with all serials cleared.
  Close_Tavi44Interface();
  InitUnitRecords(true);
  if (DebugOn_BrioDebug) DebugStatus = 1;
  DriverVersion_Tavi44Interface = 0;
  ServiceVersion_Tavi44Interface = 0;
  OpenFailed = false;
  FileIOFailed_Tavi44Interface = false;
  MasterMissing = false;
  SlaveMissing = false;
  int32_t status = Tavi44_DriverOpen(&Driver_Tavi44Interface, 1);
  char message[80] = {};
  // Versions are read even after a failed open, so the error text can quote them.
  Tavi44_DriverGetVersion(Driver_Tavi44Interface, &DriverVersion_Tavi44Interface, &ServiceVersion_Tavi44Interface,
                          message, int32_t(sizeof message));
  if (status != 0) {
    OpenFailed = true;
    Driver_Tavi44Interface = nullptr;
    return status;
  }
  // The driver stays open when it is too old; the caller gets TooOld_Tavi44Interface.
  if (DriverVersion_Tavi44Interface < kMinimumDriverVersion || ServiceVersion_Tavi44Interface < kMinimumServiceVersion)
    return TooOld_Tavi44Interface;
  status = Tavi44_DriverRefreshConfiguration(Driver_Tavi44Interface);
  if (status != 0) return status;
  int32_t count = 0;
  status = Tavi44_DriverGetDeviceCount(Driver_Tavi44Interface, &count);
  if (status != 0) return status;
  // An open driver with no devices counts as failure (NoDevice).
  return count < 1 ? NoDevice_Tavi44Interface : 0;
}

int32_t Open_Tavi44Interface(int32_t startIndex, int32_t mode) {
  int32_t status = OpenDriver_Tavi44Interface();
  // Mode is handed to FindDevice along with the requested serial.
  if (status == 0) status = FindDevice(RequestedDeviceSerialNo_Tavi44Interface, startIndex, mode);
  if (status != 0) {
    // The index of a refused device stays for the unit checks and messages.
    int32_t index = DeviceIndex_Tavi44Interface;
    Close_Tavi44Interface();
    DeviceIndex_Tavi44Interface = index;
    return status;
  }
  // Only a found device is opened; its index is the one FindDevice stopped on.
  return OpenDevice();
}

void Close_Tavi44Interface() {
  if (Device_Tavi44Interface != nullptr) {
    // The tone outputs are silenced before the device closes.
    if (SoundActive) DeactivateSound();
    Tavi44_DeviceClose(Device_Tavi44Interface);
  }
  Device_Tavi44Interface = nullptr;
  SoundActive = false;
  FileIOFailed_Tavi44Interface = false;
  ScaledAdcUnitsPerVolt = nullptr;  // the table belongs to the next interface now
  if (Driver_Tavi44Interface != nullptr) {
    // The driver's own command log is never opened here; ending it ends the
    // interface debug log it would have shared.
    if (DebugStatus > 0) {
      DebugStatus = 1;
      Shutdown_BrioDebug();
    }
    Tavi44_DriverClose(Driver_Tavi44Interface);
  }
  Driver_Tavi44Interface = nullptr;
  DeviceIndex_Tavi44Interface = 0;
  AqStatus = 0;
  // Calibration goes back to nominal, but the unit serials stay for later messages.
  InitUnitRecords(false);
}

int32_t DriverRefresh_Tavi44Interface() {
  // Needs an open driver; the device, if any, is closed, the driver rescans and the same index is
  // reopened.
  if (Driver_Tavi44Interface == nullptr) return NotOpen_Tavi44Interface;
  if (Device_Tavi44Interface != nullptr) {
    if (SoundActive) DeactivateSound();
    Tavi44_DeviceClose(Device_Tavi44Interface);
    Device_Tavi44Interface = nullptr;
    SoundActive = false;
  }
  int32_t status = Tavi44_DriverRefreshConfiguration(Driver_Tavi44Interface);
  if (status != 0) return status;
  return OpenDevice();
}

// Opens the driver only for the check, and every exit closes it again. A given serial is searched
// in mode 3, and a hit replaces it with the device's own number and makes that the requested
// serial. Without a serial, exactly one device must be present; on a second one the user may
// disconnect devices and try again.
int32_t CheckDeviceNumber_Tavi44Interface(StringRef serial, StringRef errorText) {
  Clear_Strings(errorText);
  int32_t status = OpenDriver_Tavi44Interface();
  if (status != 0) {
    GetErrorText_Tavi44Interface(status, errorText);
    Close_Tavi44Interface();
    return status;
  }
  if (Length_Strings(serial) > 0) {
    char wanted[80] = {};
    Assign_Strings(wanted, serial);
    // A local copy, since FindDevice overwrites the serial on a match.
    status = FindDevice(wanted, 0, 3);
    if (status == 0) {
      Close_Tavi44Interface();
      Assign_Strings(serial, wanted);
      SetDeviceSerialNumber_Tavi44Interface(wanted);
      return 0;
    }
    // No device matched: the text names the wanted serial and the last number read.
    if (status == NotFound_Tavi44Interface) {
      Copy(errorText, "Device \"");
      Concat_Strings(errorText, serial);
      Append(errorText, "\" not found, last was \"");
      Append(errorText, LastFoundDeviceNumber_Tavi44Interface);
      Append(errorText, "\".");
    } else {
      GetErrorText_Tavi44Interface(status, errorText);
    }
    Close_Tavi44Interface();
    return status;
  }
  char found[80] = {};
  bool haveOne = false;
  int32_t unscriptedAsked = 0;
  int32_t index = 0;
  for (;;) {
    char candidate[80] = {};
    status = FindDevice(candidate, index, 0);
    // The scan ended; with exactly one device found, that one is taken.
    if (status != 0) {
      if (haveOne) {
        Assign_Strings(serial, found);
        Close_Tavi44Interface();
        SetDeviceSerialNumber_Tavi44Interface(found);
        return 0;
      }
      GetErrorText_Tavi44Interface(status, errorText);
      Close_Tavi44Interface();
      return status;
    }
    if (!haveOne) {
      Assign_Strings(found, candidate);
      haveOne = true;
      // After the first device the scan goes on from the next index, looking for a second.
      index = DeviceIndex_Tavi44Interface + 1;
      continue;
    }
    if (AskMultipleDevices(unscriptedAsked) != 3) {
      Copy(errorText, "Multiple Devices found.");
      Close_Tavi44Interface();
      return Aborted_Tavi44Interface;
    }
    // On Repeat, waits 1 s for devices to go away, rescans the driver and starts over from index
    // 0.
    index = 0;
    haveOne = false;
    found[0] = 0;
    Wait_RealTime(1.0);
    status = Tavi44_DriverRefreshConfiguration(Driver_Tavi44Interface);
    if (status != 0) {
      GetErrorText_Tavi44Interface(status, errorText);
      Close_Tavi44Interface();
      return status;
    }
  }
}

bool EqualDeviceNumbers_Tavi44Interface(ConstStringRef a, ConstStringRef b) {
  char x[80] = {};
  char y[80] = {};
  Assign_Strings(x, a);
  Assign_Strings(y, b);
  // Positions 8, 9 and 14 are set to '0' in both numbers before comparing, so "ABCDEFGH12XYZW5"
  // and "ABCDEFGH34XYZW7" match.
  for (int32_t p : {8, 9, 14}) {
    // Only characters inside the text: a shorter serial keeps its end.
    if (p < Length_Strings(x)) x[p] = '0';
    if (p < Length_Strings(y)) y[p] = '0';
  }
  return Equal_Strings(x, y);
}

int32_t GetInfo_Tavi44Interface(int32_t& fifoLength, int32_t& dacChannels, int32_t& adcChannels, int32_t& units) {
  fifoLength = RequestFifoLength_Tavi44Interface;
  // Four outputs and eight inputs per unit; the call always returns 0.
  dacChannels = 4 * ActiveUnits_Tavi44Interface;
  adcChannels = 8 * ActiveUnits_Tavi44Interface;
  units = ActiveUnits_Tavi44Interface;
  return 0;
}

void GetUnitSerialNumber_Tavi44Interface(int32_t n, StringRef text) {
  Clear_Strings(text);
  // Unit 0 and unit 1 both give the master's serial; numbers beyond the active units give an empty
  // text.
  if (n == 0) Assign_Strings(text, UnitDescr_Tavi44Interface[0].SerialNumber);
  else if (n >= 1 && n <= ActiveUnits_Tavi44Interface) Assign_Strings(text, UnitDescr_Tavi44Interface[n - 1].SerialNumber);
}

int32_t GetVersions_Tavi44Interface(int32_t unit, int32_t& driverVersion, int32_t& firmware, int32_t& logic) {
  // Both stay 0 while the device is closed.
  firmware = 0;
  logic = 0;
  int32_t status = 0;
  if (Device_Tavi44Interface != nullptr) {
    status = Tavi44_ServiceGetUnitHardware(Driver_Tavi44Interface, DeviceIndex_Tavi44Interface, unit, &firmware, &logic);
    // A reported logic version of 255 is treated as 0.
    if (logic == 255) logic = 0;
  }
  driverVersion = DriverVersion_Tavi44Interface;
  return status;
}

bool ValidateFpgaVersion_Tavi44Interface(StringRef text) {
  Clear_Strings(text);
  int32_t driverVersion = 0, firmware = 0, logic = 0;
  int32_t status = GetVersions_Tavi44Interface(0, driverVersion, firmware, logic);
  if (status != 0) {
    GetErrorText_Tavi44Interface(status, text);
    return false;
  }
  // A logic version of 0, which is also what a closed device gives, passes without further checks.
  if (logic == 0) return true;
  if (logic != 16) {
    Copy(text, "Tavi4+4: incorrect FPGA version (");
    AppendInt(text, logic);
    Append(text, ")");
    return false;
  }
  // Logic version 16 needs firmware 8 or later.
  if (firmware <= 7) {
    Copy(text, "Firmware (");
    AppendInt(text, firmware);
    Append(text, ") incompatible with FPGA");
    AppendInt(text, logic);
    Append(text, ")");
    return false;
  }
  return true;
}

// The units per volt of an ADC code: the scale of the input the code reads now.
void ScaleAdc(int32_t code, double* adcUnitsPerVolt) {
  // The units per volt are 1/scale: the nominal 0.0003125 gives 3200. Codes with a bad unit or
  // number leave the table as it is.
  int32_t unit = 0, number = 0;
  GetAdcProperties(code, unit, number);
  if (!GoodUnit(unit) || number < 1 || number > 9) return;
  double scale = UnitDescr_Tavi44Interface[unit].InputScale[number - 1];
  // A record without a scale must not turn every reading infinite.
  if (scale != 0.0) adcUnitsPerVolt[code] = 1.0 / scale;
}

void SetScaling_Tavi44Interface(bool& internal, double* dacUnitsPerVolt, double* adcUnitsPerVolt) {
  // Internal scaling is forced while either raw-data flag is off.
  if (!ScaleDacData_Tavi44Interface || !ScaleAdcData_Tavi44Interface) internal = true;
  InternalScaling_Tavi44Interface = internal;
  // The table is kept only for external scaling, so MapMuxAdc can later correct the codes it
  // moves.
  ScaledAdcUnitsPerVolt = internal ? nullptr : adcUnitsPerVolt;
  if (internal) return;
  auto dac = [&](int32_t code) {
    int32_t unit = 0, number = 0;
    GetDacProperties(code, unit, number);
    // Units per volt relative to nominal: the nominal scale gives 3200.
    dacUnitsPerVolt[code] = 3200.0 * (UnitDescr_Tavi44Interface[unit].OutputScale[number - 1] / kNominalScale);
  };
  for (int32_t code = 0; code < 4 * ActiveUnits_Tavi44Interface; ++code) dac(code);
  // Codes 10 and 13 are output 5 of each unit; input 9 is covered by codes 18 and 21. Digital
  // codes are left alone.
  dac(10);
  dac(13);
  for (int32_t code = 0; code < 8 * ActiveUnits_Tavi44Interface; ++code) ScaleAdc(code, adcUnitsPerVolt);
  ScaleAdc(18, adcUnitsPerVolt);
  ScaleAdc(21, adcUnitsPerVolt);
}

void SetDacScale_Tavi44Interface(int32_t unit, int32_t index, double scale, double offset) {
  // Indices are zero-based: 0..4 for outputs, 0..8 for inputs, as in the records.
  if (!GoodUnit(unit) || index < 0 || index > 4) return;
  UnitDescr_Tavi44Interface[unit].OutputScale[index] = scale;
  UnitDescr_Tavi44Interface[unit].OutputOffset[index] = offset;
}

void SetAdcScale_Tavi44Interface(int32_t unit, int32_t index, double scale, double offset) {
  if (!GoodUnit(unit) || index < 0 || index > 8) return;
  UnitDescr_Tavi44Interface[unit].InputScale[index] = scale;
  UnitDescr_Tavi44Interface[unit].InputOffset[index] = offset;
}

void GetErrorText_Tavi44Interface(int32_t code, StringRef text) {
  Clear_Strings(text);
  switch (code) {
    case Aborted_Tavi44Interface: Copy(text, "Function not supported."); break;
    case NotOpen_Tavi44Interface: Copy(text, "Driver not opened."); break;
    case NoDevice_Tavi44Interface: Copy(text, "No Device."); break;
    case NotAvailable_Tavi44Interface: Copy(text, "Device is not available."); break;
    case NotFound_Tavi44Interface: Copy(text, "Device not found."); break;
    case TooOld_Tavi44Interface:
      Copy(text, "Tavi4+4 driver (v");
      AppendInt(text, DriverVersion_Tavi44Interface);
      Append(text, "/");
      AppendInt(text, ServiceVersion_Tavi44Interface);
      Append(text, ") must be at least v");
      AppendInt(text, kMinimumDriverVersion);
      Append(text, "/");
      AppendInt(text, kMinimumServiceVersion);
      Append(text, ".");
      break;
    case SlotError_Tavi44Interface: Copy(text, "Slot configuration error."); break;
    case FifoOverflow_Tavi44Interface: Copy(text, "FIFO overflow."); break;
    case AllocError_Tavi44Interface: Copy(text, "Allocation error."); break;
    case InternalError_Tavi44Interface: Copy(text, "Internal error."); break;
    case ReadBeyondAvailable_Tavi44Interface: Copy(text, "Read beyond the available samples."); break;
    case AppendBeyondSpace_Tavi44Interface: Copy(text, "Append beyond the free FIFO space."); break;
    default:
      // DeviceNotAvailable with a missing unit names that unit; other statuses come from the
      // driver's description.
      if (code == Tavi44_ERROR_DeviceNotAvailable() && (MasterMissing || SlaveMissing)) {
        Copy(text, MasterMissing ? "Slave unit found, Master unit not available"
                                 : "Master unit found, Slave unit not available");
      } else {
        char description[256] = {};
        Tavi44_GetStatusDescription(code, description, int32_t(sizeof description));
        Copy(text, description);
      }
      break;
  }
  // After a failed driver open every text carries the versions the driver reported.
  if (OpenFailed) {
    Append(text, " (v");
    AppendInt(text, DriverVersion_Tavi44Interface);
    Append(text, "/");
    AppendInt(text, ServiceVersion_Tavi44Interface);
    Append(text, ")");
  }
  if (code == NoDevice_Tavi44Interface || code == NotAvailable_Tavi44Interface)
    Append(text, " Please, check power and connections.");
}

void ActivateLogging_Tavi44Interface() {
  // Only turns logging on; an existing state is left as it is.
  if (DebugStatus == 0) DebugStatus = 1;
}

void MapMuxAdc_Tavi44Interface(int32_t rack1, int32_t rack2) {
  const int32_t before[2] = {MappedMuxAdc_Rack1, MappedMuxAdc_Rack2};
  MappedMuxAdc_Rack1 = rack1;
  MappedMuxAdc_Rack2 = rack2;
  // The table needs fixing only after external scaling filled it.
  if (ScaledAdcUnitsPerVolt == nullptr || InternalScaling_Tavi44Interface) return;
  // The old codes get their usual inputs' scales back and the new ones take input 9's. Unmapped
  // (-1) entries are skipped.
  for (int32_t code : {before[0], before[1], rack1, rack2})
    if (code >= 0 && code < kAdcCodes) ScaleAdc(code, ScaledAdcUnitsPerVolt);
}

// --- Stimulate and sample ---

int32_t StartStimAndSample_Tavi44Interface(int32_t dacCount, int32_t adcCount, int32_t dacSamples,
                                           int32_t adcSamples, const int16_t* dacList, const int16_t* adcList,
                                           double interval, int16_t* const* dacData, int16_t* const* adcData,
                                           bool& pulsed, bool extTrigger, bool outputOn) {
  if (Device_Tavi44Interface == nullptr) return NotOpen_Tavi44Interface;
  // After a file I/O failure the device is reopened first; a failed reopen ends the start.
  if (FileIOFailed_Tavi44Interface) {
    int32_t status = Open_Tavi44Interface(0, 3);
    if (status != 0) return status;
  }
  // At most 14 outputs and 16 inputs reach the layout.
  dacCount = std::clamp(dacCount, 0, 14);
  adcCount = std::clamp(adcCount, 0, 16);
  CheckFixAdcDelay(adcCount, adcList, extTrigger);
  // The caller's input length, before the slave lag is added.
  WantedFrames = std::max(adcSamples, 0);
  // Unit 1's first samples are dropped later, so the lag is acquired as well.
  if (FixAdcDelayMode != 0) adcSamples += FixAdcDelaySamples;
  int32_t frames = 0;
  if (outputOn) {
    for (int32_t i = 0; i < dacCount; ++i) ActiveDacChannels[i] = dacList[i];
    // Continuous runs last as long as the longer of stimulus and sampling.
    frames = std::max(dacSamples, adcSamples);
  } else {
    dacCount = 0;
    dacSamples = 0;
    frames = adcSamples;
  }
  ActiveDacChannelNumber = dacCount;
  ActiveAvailable = 0;
  if (frames > RequestFifoLength_Tavi44Interface) return FifoOverflow_Tavi44Interface;
  // The scratch buffer holds one block per output, and Sink one full sweep, each at least
  // kMinimumFifo.
  if (!EnsureCache(std::max<size_t>(size_t(std::max(1, dacCount)) * size_t(std::max(frames, 0)), kMinimumFifo)) ||
      !Ensure(Sink, std::max<size_t>(size_t(std::max(frames, 0)), kMinimumFifo)))
    return AllocError_Tavi44Interface;
  // An external trigger always runs continuously.
  if (extTrigger) pulsed = false;
  AddMasterClock(dacCount, adcCount, dacSamples, adcSamples, frames, interval, adcList, adcData, pulsed);
  MakeInDataVector(adcData);
  if (outputOn && !ScaleOutputData(dacSamples, dacData)) return AllocError_Tavi44Interface;
  int32_t slotCount = 1;
  bool paces[2] = {Slots.Units[0].Paces, Slots.Units[1].Paces};
  if (!ComputeSlots(ActiveDacChannelNumber, ActiveAdcChannelNumber, ActiveDacChannels, ActiveAdcChannels, slotCount,
                    Slots))
    return SlotError_Tavi44Interface;
  Slots.Units[0].Paces = paces[0];
  Slots.Units[1].Paces = paces[1];
  ActiveSlotCount = slotCount;
  AqStatus = 0;
  // Ticks of 5 µs: an interval of 1e-4 s gives 20.
  int32_t ticks = int32_t(std::lround(interval / 5.0e-6));
  int32_t status = UserToTavi44Vector(true, true);
  if (status != 0) return status;
  if (!pulsed && WriteFifoCounter_Tavi44Interface) WriteStartLines(outputOn);
  for (int32_t unit = 0; unit < 2; ++unit) {
    UnitSlotRecord& u = Slots.Units[unit];
    UnitDescr_Tavi44Interface[unit].InputOverflow = false;
    UnitDescr_Tavi44Interface[unit].FramesAvailable = 0;
    UnitDescr_Tavi44Interface[unit].FrameSpace = 0;
    QueuedFrames[unit] = 0;
    ReadFrames[unit] = 0;
    OutputRanDry[unit] = false;
    if (u.OutCount == 0 && u.InCount == 0) continue;
    if (pulsed) {
      // A pulsed run moves its whole sweep in this one call, and only units that use outputs or
      // inputs get samples.
      status = Tavi44_Pulse(Device_Tavi44Interface, unit, slotCount, u.InSlot1, u.InSlot2, u.OutSlot1, u.OutSlot2, ticks,
                            u.OutCount > 0 ? dacSamples : 0, u.OutData, u.InCount > 0 ? adcSamples : 0, u.InData);
    } else {
      status = Tavi44_ContinuousInitialize(Device_Tavi44Interface, unit, slotCount, u.InSlot1, u.InSlot2, u.OutSlot1,
                                           u.OutSlot2, ticks, unit == 0 && extTrigger ? 1 : 0, 0);
      if (status == 0) AqStatus = 1;
      // The session buffer holds the prefill; the polls say how much more.
      if (u.OutCount > 0) UnitDescr_Tavi44Interface[unit].FrameSpace = RequestFifoLength_Tavi44Interface;
    }
    if (status != 0) {
      AqStatus = 0;
      return Note(status);
    }
  }
  if (pulsed) {
    // A pulsed sweep's data are already in the buffers: the lag is taken off the count, the data
    // are calibrated and the lag mode ends.
    if (FixAdcDelayMode != 0) adcSamples -= FixAdcDelaySamples;
    ScaleInputData(adcSamples);
    FixAdcDelayMode = 0;
  } else {
    // Arm, prefill, then start, so the run begins with the stimulus already queued.
    status = Note(Tavi44_ContinuousArm(Device_Tavi44Interface));
    if (status == 0 && outputOn && dacSamples > 0) status = WriteOutputs(dacSamples);
    if (status == 0) status = Note(Tavi44_ContinuousStart(Device_Tavi44Interface));
    if (status != 0) AqStatus = 0;
  }
  // Timing for the poll lines starts here, after the hardware start.
  AqStartTime = GetTime_RealTime();
  AqInterval = interval;
  AqLastDiff = 0.0;
  AqTotalSamples = 0;
  AqCounter = 0;
  return status;
}

int32_t GetReadAvailable_Tavi44Interface(int32_t& available, bool& overflow) {
  available = 0;
  overflow = false;
  if (Device_Tavi44Interface == nullptr) return NotOpen_Tavi44Interface;
  if (AqStatus == 0) return 0;
  // Marks the run as polled.
  AqStatus = 2;
  bool first = true;
  for (int32_t unit = 0; unit < ActiveUnits_Tavi44Interface; ++unit) {
    UnitSlotRecord& u = Slots.Units[unit];
    Tavi44UnitDescr& d = UnitDescr_Tavi44Interface[unit];
    if (u.OutCount == 0 && u.InCount == 0) continue;
    int32_t status = 0, clipping = 0, frames = 0, space = 0;
    int32_t result = Note(Tavi44_ContinuousGetUnitStatus(Device_Tavi44Interface, unit, -1, &status, &clipping, &frames,
                                                         &space));
    if (result != 0) return result;
    d.UnitStatus = status;
    d.FramesAvailable = frames;
    d.FrameSpace = space;
    if (status != 0) {
      // An input overflow counts as an overflow for the caller only on pacing units.
      if (status == Tavi44_ERROR_FifoOverflow()) {
        d.InputOverflow = true;
        if (u.Paces) overflow = true;
      } else if (status == Tavi44Status_OutputUnderflow && u.OutCount > 0) {
        // The whole stimulus played: the end of every finite sweep. What
        // comes after it is no longer stimulated and is held back below.
        OutputRanDry[unit] = true;
      } else {
        return Note(status);
      }
    }
    // Clipping bits gather until ReadClippingAndClear collects them.
    d.Clipping = uint16_t(d.Clipping | uint16_t(clipping));
    if (FixAdcDelayMode != 0 && d.FramesAvailable > 0 && (unit == 0 || FixAdcDelayMode == 2))
      d.FramesAvailable = std::max(0, d.FramesAvailable - FixAdcDelaySamples);
    if (OutputRanDry[unit]) {
      int64_t lag = unit == 1 && FixAdcDelayMode != 0 ? FixAdcDelaySamples : 0;
      // Good frames are the larger of queued and wanted, plus any slave lag, less those already
      // read. With 1000 queued, 1200 wanted and 800 read, 400 remain.
      int64_t good = std::max(QueuedFrames[unit], WantedFrames) + lag - ReadFrames[unit];
      d.FramesAvailable = int32_t(std::clamp<int64_t>(good, 0, d.FramesAvailable));
    }
    if (u.Paces) {
      // The smallest count among pacing units, so one read can take the same frames from each.
      available = first ? d.FramesAvailable : std::min(available, d.FramesAvailable);
      first = false;
    }
  }
  ActiveAvailable = available;
  if (WriteFifoCounter_Tavi44Interface) WritePollLine(available);
  return 0;
}

int32_t ReadFromFifo_Tavi44Interface(int32_t n, int16_t* const* adcData) {
  if (n <= 0) return 0;
  if (Device_Tavi44Interface == nullptr) return NotOpen_Tavi44Interface;
  if (WriteFifoCounter_Tavi44Interface) WriteReadLine(n);
  // Frames the units have not delivered would come out of the rings as old
  // data: a read is bounded by what the last poll found.
  if (n > ActiveAvailable) return ReadBeyondAvailable_Tavi44Interface;
  // Sink must also take the slave lag, which a pacing input reads first.
  if (!Ensure(Sink, size_t(n) + size_t(FixAdcDelaySamples))) return AllocError_Tavi44Interface;
  MakeInDataVector(adcData);
  int32_t status = UserToTavi44Vector(false, true);
  if (status != 0) return status;
  for (int32_t unit = 0; unit < ActiveUnits_Tavi44Interface; ++unit) {
    UnitSlotRecord& u = Slots.Units[unit];
    if (u.InCount == 0) continue;
    if (FixAdcDelayMode == 2 && unit == 1) {
      // The lag frames are read into the same buffers before the wanted ones.
      status = Note(Tavi44_ContinuousInputRead(Device_Tavi44Interface, unit, FixAdcDelaySamples, u.InData));
      if (status != 0) return status;
    }
    status = Note(Tavi44_ContinuousInputRead(Device_Tavi44Interface, unit, n, u.InData));
    if (status != 0) return status;
    UnitDescr_Tavi44Interface[unit].FramesAvailable -= n;
    // The lag frames count as read too, so the dry-output bound stays in step.
    ReadFrames[unit] += n + (FixAdcDelayMode == 2 && unit == 1 ? FixAdcDelaySamples : 0);
  }
  // The slave's dropped frames were read over by the frames above: the data
  // start at the buffers' start, so calibration needs no shift.
  if (FixAdcDelayMode == 2) FixAdcDelayMode = 1;
  ScaleInputData(n);
  ActiveAvailable -= n;
  // Keeps the frame total for the next poll line's timing.
  AqTotalSamples += n;
  return 0;
}

int32_t AppendToFifo_Tavi44Interface(int32_t n, int16_t* const* dacData) {
  if (Device_Tavi44Interface == nullptr) return NotOpen_Tavi44Interface;
  // Nothing to append with no frames or no outputs, which counts as success.
  if (n <= 0 || ActiveDacChannelNumber == 0) return 0;
  // Frames beyond the ring's free room would overwrite output not yet sent.
  for (int32_t unit = 0; unit < ActiveUnits_Tavi44Interface; ++unit)
    if (Slots.Units[unit].OutCount > 0 && n > UnitDescr_Tavi44Interface[unit].FrameSpace)
      return AppendBeyondSpace_Tavi44Interface;
  if (!ScaleOutputData(n, dacData)) return AllocError_Tavi44Interface;
  int32_t status = UserToTavi44Vector(true, false);
  if (status != 0) return status;
  // Frames go through the same calibration and slot order as the prefill.
  return WriteOutputs(n);
}

int32_t Stop_Tavi44Interface() {
  int32_t status = 0;
  if (Device_Tavi44Interface != nullptr) status = Note(Tavi44_ContinuousStop(Device_Tavi44Interface));
  // Polls still query the units after a stop, so remaining frames can be read.
  if (AqStatus != 0) AqStatus = 3;
  return status;
}

int32_t ReadClippingAndClear_Tavi44Interface(uint16_t& clipped) {
  clipped = 0;
  if (Device_Tavi44Interface == nullptr) return NotOpen_Tavi44Interface;
  int32_t status = 0;
  for (int32_t unit = 0; unit < ActiveUnits_Tavi44Interface; ++unit) {
    int32_t bits = 0;
    status = Note(Tavi44_UnitGetClipping(Device_Tavi44Interface, unit, &bits));
    if (status != 0) break;
    Tavi44UnitDescr& d = UnitDescr_Tavi44Interface[unit];
    // Bits read now are joined with those seen during polls, then cleared.
    d.Clipping = uint16_t(d.Clipping | uint16_t(bits));
    // Four bits per unit, with the slave's shifted by 4: master 0x3 and slave 0x1 give 0x13.
    clipped = uint16_t(clipped | ((d.Clipping & 0xF) << (4 * unit)));
    d.Clipping = 0;
  }
  return status;
}

bool UnitHasActiveDac_Tavi44Interface(int32_t unit, int32_t dacCount, const int16_t* dacList) {
  for (int32_t i = 0; i < dacCount; ++i) {
    int32_t u = 0, number = 0;
    GetDacProperties(dacList[i], u, number);
    if (u == unit) return true;
  }
  return false;
}

bool GetSlots_Tavi44Interface(int32_t dacCount, int32_t adcCount, const int16_t* dacList, const int16_t* adcList,
                              int32_t* dacSlot, int32_t* adcSlot, int32_t& slotCount) {
  // The layout is built in scratch, so the active sweep's unit slots stay as they are; only the
  // channel lists are copied.
  static SlotTables scratch;
  dacCount = std::clamp(dacCount, 0, kMaxChannels);
  adcCount = std::clamp(adcCount, 0, kMaxChannels);
  if (!ComputeSlots(dacCount, adcCount, dacList, adcList, slotCount, scratch)) return false;
  std::memcpy(Slots.Dac, scratch.Dac, sizeof Slots.Dac);
  std::memcpy(Slots.Adc, scratch.Adc, sizeof Slots.Adc);
  for (int32_t i = 0; i < dacCount; ++i) {
    int32_t unit = 0, number = 0;
    GetDacProperties(dacList[i], unit, number);
    // Each channel gets its 1-based slot, or 0 when its unit is bad or it has no slot.
    dacSlot[i] = 0;
    for (int32_t s = 0; s < kSlots && GoodUnit(unit); ++s) {
      if (scratch.Units[unit].OutSlot1[s] == number || scratch.Units[unit].OutSlot2[s] == number) {
        dacSlot[i] = s + 1;
        break;
      }
    }
  }
  for (int32_t i = 0; i < adcCount; ++i) {
    int32_t unit = 0, number = 0;
    GetAdcProperties(adcList[i], unit, number);
    adcSlot[i] = 0;
    for (int32_t s = 0; s < kSlots && GoodUnit(unit); ++s) {
      if (scratch.Units[unit].InSlot1[s] == number || scratch.Units[unit].InSlot2[s] == number) {
        adcSlot[i] = s + 1;
        break;
      }
    }
  }
  return true;
}

// --- Tone outputs ---

int32_t SoundOn_Tavi44Interface(double frequency, double volume) {
  if (Device_Tavi44Interface == nullptr) return NotOpen_Tavi44Interface;
  // Pitch maps 200..4000 Hz onto 0..5 V: 2100 Hz gives 2.5 V. Volume 1 gives 0 V attenuation and
  // volume 0 gives 5 V.
  double pitch = std::clamp(5.0 * (frequency - 200.0) / 3800.0, 0.0, 5.0);
  double attenuation = std::clamp(5.0 - 5.0 * volume, 0.0, 5.0);
  int32_t status = Tavi44_ControlOutputWrite(Device_Tavi44Interface, 0, 0, pitch);
  if (status != 0) return status;
  status = Tavi44_ControlOutputWrite(Device_Tavi44Interface, 0, 1, attenuation);
  // The tone counts as on only when both writes succeeded.
  if (status == 0) SoundActive = true;
  return status;
}

int32_t SoundOff_Tavi44Interface() {
  // Nothing is written when no tone is on.
  if (!SoundIsOn_Tavi44Interface()) return 0;
  return DeactivateSound();
}

bool SoundIsOn_Tavi44Interface() { return Device_Tavi44Interface != nullptr && SoundActive; }
