/*
 * Implements the rack calls by packing little-endian byte records at the framework's field offsets
 * and passing them to its generic device calls. StartStimAndSample takes one of two paths. A
 * small, untriggered, complete run becomes one single-scan call. Any other run resets the
 * channels, sets and updates one channel record per port, optionally hands the first output blocks
 * to the FIFO, and then starts. That full path stores the port lists and counts in file-level
 * state, which GetFIFOReadAvailable, ReadStimAndSample and AppendToFIFO read afterwards, so those
 * calls must follow a full start; the immediate path leaves that state unchanged.
 */
#include "daq/Tavi900.h"

#include <algorithm>
#include <cstring>

#include "platform/brio/BrioFramework.h"

namespace {

// The combined cap of 47 is one less than MaxOutputs + MaxInputs, so a sequence cannot use all 16
// outputs and all 32 inputs together.
constexpr int32_t MaxChannels = 47;
constexpr int32_t MaxOutputs = 16;
constexpr int32_t MaxInputs = 32;
// One port slot in seconds; it turns a slot number into a time offset and slotTime into a whole
// number of slots.
constexpr double PortSlotTime = 5e-6;

// Identifies this program to the framework in the device initialisation.
constexpr uint32_t ProgramId = 0x51524958u;  // "QRIX"

// The port lists of the running sequence.
int32_t RunningDacPorts[MaxOutputs] = {};
int32_t RunningAdcPorts[MaxInputs] = {};
int32_t RunningDacCount = 0;
int32_t RunningAdcCount = 0;
// Set only by a full start that has inputs, so a start without inputs leaves the previous port
// (initially 0) for GetFIFOReadAvailable.
int32_t LastAdcPort = 0;

// Records are little-endian byte arrays.
void Put16(uint8_t* record, std::size_t offset, int32_t value) {
  // Keeps only the low 16 bits; 0x12345 is stored as 0x45, 0x23.
  record[offset] = uint8_t(value);
  record[offset + 1] = uint8_t(uint32_t(value) >> 8);
}

void Put32(uint8_t* record, std::size_t offset, uint32_t value) {
  // Writes the least significant byte first, whatever the host byte order.
  for (int i = 0; i < 4; ++i) record[offset + i] = uint8_t(value >> (8 * i));
}

uint32_t Get32(const uint8_t* record, std::size_t offset) {
  uint32_t value = 0;
  // Reassembles the value Put32 wrote: bytes 0x78, 0x56, 0x34, 0x12 give 0x12345678.
  for (int i = 0; i < 4; ++i) value |= uint32_t(record[offset + i]) << (8 * i);
  return value;
}

void PutDouble(uint8_t* record, std::size_t offset, double value) {
  uint64_t bits = 0;
  // memcpy takes the raw IEEE bits without type-punning, and the loop stores them least
  // significant byte first.
  std::memcpy(&bits, &value, sizeof bits);
  for (int i = 0; i < 8; ++i) record[offset + i] = uint8_t(bits >> (8 * i));
}

void PutPointer(uint8_t* record, std::size_t offset, const int16_t* pointer) {
  // The pointer is copied in the host's own representation and size, with no byte-order
  // conversion.
  std::memcpy(record + offset, &pointer, sizeof pointer);
}

// Records lie back to back, so record i starts i * DataRecordSize_BrioFramework bytes in.
uint8_t* DataRecord(uint8_t* records, int32_t i) { return records + std::size_t(i) * DataRecordSize_BrioFramework; }

void FillData(uint8_t* record, int32_t direction, int32_t flags, int32_t port, int32_t count, const int16_t* buffer) {
  // Zeroing first leaves every field that is not set below at 0.
  std::memset(record, 0, DataRecordSize_BrioFramework);
  Put16(record, DataRecordDirection_BrioFramework, direction);
  Put16(record, DataRecordFlags_BrioFramework, flags);
  Put16(record, DataRecordPort_BrioFramework, port);
  // The count field also carries the value for SetDac, and on return it holds the result that
  // ReadAdc and ReadAll take.
  Put32(record, DataRecordCount_BrioFramework, uint32_t(count));
  PutPointer(record, DataRecordBuffer_BrioFramework, buffer);
}

void FillChannelInfo(uint8_t* record, bool output, int32_t port, double slotTime, int32_t slot, int32_t ticks) {
  std::memset(record, 0, ChannelInfoSize_BrioFramework);
  Put32(record, ChannelInfoDirection_BrioFramework, output ? 1 : 0);
  Put32(record, ChannelInfoPort_BrioFramework, uint32_t(port));
  Put32(record, ChannelInfoKind_BrioFramework, output ? 2 : 1);
  Put32(record, ChannelInfoMagic_BrioFramework, 33);
  PutDouble(record, ChannelInfoSlotTime_BrioFramework, slotTime);
  // Slot 1 starts at 0 and each later slot is one PortSlotTime later: slot 3 gives 10 µs, while
  // slot 0 or below also gives 0.
  PutDouble(record, ChannelInfoTimeOffset_BrioFramework, slot >= 1 ? PortSlotTime * (slot - 1) : 0.0);
  Put32(record, ChannelInfoTicks_BrioFramework, uint32_t(ticks));
}

void FillScan(uint8_t* record, bool output, int32_t port, int32_t count, int32_t interval, const int16_t* buffer) {
  std::memset(record, 0, ScanRecordSize_BrioFramework);
  Put32(record, ScanDirection_BrioFramework, output ? 1 : 0);
  Put32(record, ScanPort_BrioFramework, uint32_t(port));
  Put32(record, ScanCount_BrioFramework, uint32_t(count));
  Put32(record, ScanInterval_BrioFramework, uint32_t(interval));
  PutPointer(record, ScanBuffer_BrioFramework, buffer);
}

int32_t QueryState(void* device, int32_t request, uint8_t (&record)[StateRecordSize_BrioFramework]) {
  std::memset(record, 0, sizeof record);
  // The request code goes in the first word; the framework fills in the rest of the record.
  Put32(record, 0, uint32_t(request));
  return Brio_GetState(device, record);
}

int32_t StartImmediate(void* device, int32_t nDac, int32_t nAdc, int32_t dacCount, int32_t adcCount,
                       const int32_t* dacPorts, const int32_t* adcPorts, int32_t dacTicks, int32_t adcTicks, int32_t t,
                       int16_t* const* buffers) {
  // Sized for MaxChannels, but the only caller passes at most 15 channels.
  uint8_t scans[MaxChannels * ScanRecordSize_BrioFramework];
  int32_t n = 0;
  for (int32_t i = 0; i < nDac; ++i) {
    // Outputs are packed first, then inputs. n counts only the records actually filled, and each
    // interval is t slots times the direction's ticks.
    FillScan(scans + std::size_t(n++) * ScanRecordSize_BrioFramework, true, dacPorts[i], dacCount, t * dacTicks,
             buffers[i]);
  }
  // An input nobody reads gets no record: the framework would write through its buffer.
  for (int32_t i = 0; i < nAdc; ++i) {
    const int16_t* buffer = buffers[nDac + i];
    if (buffer == nullptr) continue;
    FillScan(scans + std::size_t(n++) * ScanRecordSize_BrioFramework, false, adcPorts[i], adcCount, t * adcTicks,
             buffer);
  }
  // n can be smaller than nDac + nAdc when some inputs have no buffer.
  return Brio_SingleScan(device, n, scans);
}

}  // namespace

int32_t Tavi900_LoadLibrary() { return Present_BrioFramework() ? 0 : NoLibrary_Tavi900; }

int32_t Tavi900_GetStatusText(void* device, int32_t status, char* text, int32_t capacity) {
  return Brio_GetStatusText(device, status, text, capacity);
}

// Opens the device through the framework with fixed values around the device number.
int32_t Tavi900_OpenDevice(void*& device, int32_t number) { return Brio_OpenDevice(2, number, 1, device); }

int32_t Tavi900_CloseDevice(void* device) { return Brio_CloseDevice(device); }

int32_t Tavi900_Initialize(void* device, int32_t syncMode, uint32_t& master, uint32_t& slave) {
  uint8_t record[InitRecordSize_BrioFramework] = {};
  // Sync mode 1 is passed as 2 and mode 2 as 1; any other value is passed as 0.
  Put32(record, 0, syncMode == 1 ? 2 : syncMode == 2 ? 1 : 0);
  Put32(record, 20, ProgramId);
  const int32_t status = Brio_InitDevice(device, record);
  if (status != 0) return status;
  // The serial numbers are queried only after the initialisation succeeded.
  return Brio_GetSerialNumbers(device, 0, master, slave);
}

int32_t Tavi900_GetDriverVersion(void* device, int32_t& major, int32_t& minor) {
  // Zeroed first so that a failed query reports version 0.0.
  major = 0;
  minor = 0;
  uint8_t record[VersionRecordSize_BrioFramework] = {};
  const int32_t status = Brio_GetVersions(device, record, nullptr, nullptr);
  if (status == 0) {
    major = int32_t(Get32(record, 0));
    minor = int32_t(Get32(record, 4));
  }
  return status;
}

int32_t Tavi900_GetInfo(void* device, int32_t& fifoSize, int32_t& outputs, int32_t& inputs, int32_t& units) {
  uint8_t record[DeviceInfoSize_BrioFramework] = {};
  const int32_t status = Brio_GetDeviceInfo(device, record);
  if (status != 0) return status;
  // Half of the framework's size field: 8192 gives 4096.
  fifoSize = int32_t(Get32(record, 12)) / 2;
  outputs = int32_t(Get32(record, 40));
  inputs = int32_t(Get32(record, 44));
  // Integer division: 20 inputs give 2 units.
  units = inputs / 8;
  return 0;
}

int32_t Tavi900_SetFifoSize(int32_t samples) {
  uint8_t record[GlobalConfigSize_BrioFramework] = {};
  // Rounds up to whole pages: 1 sample gives 1 page (4096), 1025 gives 2 (8192), and a negative
  // count gives 0. The 64-bit sum cannot overflow near INT32_MAX.
  const int64_t pages = (int64_t(std::max(samples, 0)) + 1023) / 1024;
  Put32(record, 0, uint32_t(pages * 4096));
  return Brio_GlobalConfig(record);
}

void Tavi900_GetDigChanOffsets(int32_t& inputOffset, int32_t& outputOffset) {
  // These match the fast digital ports in the header: input 26, output 8.
  inputOffset = 26;
  outputOffset = 8;
}

int32_t Tavi900_SetDac(void* device, int32_t port, int32_t value) {
  uint8_t record[DataRecordSize_BrioFramework];
  // The output value travels in the count field of an output record.
  FillData(record, 1, 0, port, value, nullptr);
  return Brio_AsyncIO(device, 1, record);
}

int32_t Tavi900_ReadAdc(void* device, int32_t port, int32_t& value) {
  uint8_t record[DataRecordSize_BrioFramework];
  FillData(record, 0, 0, port, 0, nullptr);
  const int32_t status = Brio_AsyncIO(device, 1, record);
  // The sample comes back in the record's count field.
  if (status == 0) value = int32_t(Get32(record, DataRecordCount_BrioFramework));
  return status;
}

int32_t Tavi900_ReadAll(void* device, int32_t n, const int32_t* ports, double* values, uint16_t* digital) {
  // At least two ports are needed because the last two always fill digital; at most MaxChannels
  // fit the stack array.
  if (n < 2 || n > MaxChannels) return BadArgument_BrioFramework;
  uint8_t records[MaxChannels * DataRecordSize_BrioFramework];
  for (int32_t i = 0; i < n; ++i) FillData(DataRecord(records, i), 0, 0, ports[i], 0, nullptr);
  const int32_t status = Brio_AsyncIO(device, n, records);
  if (status != 0) return status;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t value = int32_t(Get32(DataRecord(records, i), DataRecordCount_BrioFramework));
    // With n = 5, results 0 to 2 go to values and results 3 and 4 to digital[0] and digital[1].
    if (i < n - 2) {
      values[i] = value;
    } else {
      digital[i - (n - 2)] = uint16_t(value);
    }
  }
  return 0;
}

int32_t Tavi900_StartStimAndSample(void* device, int32_t nDac, int32_t nAdc, int32_t dacCount, int32_t adcCount,
                                   bool trigger, int32_t triggerMode, bool outputsOn, bool complete,
                                   const int32_t* dacPorts, const int32_t* adcPorts, const int32_t* dacSlots,
                                   const int32_t* adcSlots, double slotTime, int32_t dacTicks, int32_t adcTicks,
                                   int16_t* const* buffers, bool& immediate) {
  if (nDac < 0 || nAdc < 0 || nDac > MaxOutputs || nAdc > MaxInputs || nDac + nAdc > MaxChannels) {
    // Cleared so the caller does not treat a rejected call as an immediate run.
    immediate = false;
    return BadArgument_BrioFramework;
  }
  if (immediate) {
    // Rounds slotTime to the nearest whole number of port slots, with exact halves rounding down:
    // 12 µs gives 2.4 + 0.4999, which is 2.
    const int64_t t = int64_t(slotTime / PortSlotTime + 0.4999);
    // Each direction's total of slots × ticks × ports × samples must stay within 1024; for example
    // 2 × 1 × 2 × 200 = 800 passes.
    const bool small = t * dacTicks * nDac * dacCount <= 1024 && t * adcTicks * nAdc * adcCount <= 1024;
    // A trigger, an incomplete run, a large run or more than 15 ports clears immediate and falls
    // through to the full sequence.
    immediate = !trigger && complete && small && nDac + nAdc <= 15;
    if (immediate) {
      return StartImmediate(device, nDac, nAdc, dacCount, adcCount, dacPorts, adcPorts, dacTicks, adcTicks, int32_t(t),
                            buffers);
    }
  }
  uint8_t infos[MaxChannels * ChannelInfoSize_BrioFramework];
  uint8_t data[MaxOutputs * DataRecordSize_BrioFramework];
  // The channel set is reset before the new records are set, so no channels from a previous
  // sequence remain.
  int32_t status = Brio_ResetChannels(device);
  if (status != 0) return status;
  for (int32_t i = 0; i < nDac; ++i) {
    FillChannelInfo(infos + std::size_t(i) * ChannelInfoSize_BrioFramework, true, dacPorts[i], slotTime, dacSlots[i],
                    dacTicks);
    // A complete run's flag value 6 includes the value 4 that AppendToFIFO sets on its last block.
    FillData(DataRecord(data, i), 1, complete ? 6 : 2, dacPorts[i], dacCount, buffers[i]);
    // The running lists are updated before SetChannels, so they change even when a later call
    // fails.
    RunningDacPorts[i] = dacPorts[i];
  }
  for (int32_t i = 0; i < nAdc; ++i) {
    FillChannelInfo(infos + std::size_t(nDac + i) * ChannelInfoSize_BrioFramework, false, adcPorts[i], slotTime,
                    adcSlots[i], adcTicks);
    RunningAdcPorts[i] = adcPorts[i];
  }
  RunningDacCount = nDac;
  RunningAdcCount = nAdc;
  if (nAdc > 0) LastAdcPort = adcPorts[nAdc - 1];
  status = Brio_SetChannels(device, nDac + nAdc, infos);
  if (status == 0) status = Brio_UpdateChannels(device);
  if (status != 0) return status;
  // Output blocks go to the FIFO before the start only with outputs on and at least one output;
  // the start record's word at offset 4 records which case applies.
  const bool handedOver = outputsOn && nDac > 0;
  if (handedOver) {
    status = Brio_ReadWriteFIFO(device, nDac, data);
    if (status != 0) return status;
  }
  uint8_t start[StartRecordSize_BrioFramework] = {};
  // Untriggered gives 0, trigger mode 1 gives 256, and any other trigger mode gives 1.
  Put32(start, 0, !trigger ? 0 : triggerMode == 1 ? 256 : 1);
  Put32(start, 4, handedOver ? 1 : 0);
  Put32(start, 16, 0xA0000u | 2u);
  return Brio_Start(device, start);
}

int32_t Tavi900_TransferToFIFO(void* device) { return Brio_UpdateNow(device, nullptr); }

int32_t Tavi900_GetFIFOOverflow(void* device, bool& overflow) {
  uint8_t record[StateRecordSize_BrioFramework];
  const int32_t status = QueryState(device, 16, record);
  // Reports an overflow when either rack's bit is set; a failed query reports none.
  overflow = status == 0 && (Get32(record, 8) & (Rack1Overflow_BrioFramework | Rack2Overflow_BrioFramework)) != 0;
  return status;
}

int32_t Tavi900_GetFIFOReadAvailable(void* device, int32_t& count) {
  uint8_t record[DataRecordSize_BrioFramework];
  // Only the last input of the running sequence is polled, and its count stands for all inputs. A
  // failed poll gives 0.
  FillData(record, 0, 0, LastAdcPort, 0, nullptr);
  const int32_t status = Brio_GetDataAvailable(device, 1, record);
  count = status == 0 ? int32_t(Get32(record, DataRecordCount_BrioFramework)) : 0;
  return status;
}

int32_t Tavi900_ReadStimAndSample(void* device, int32_t inputs, int32_t count, bool /*halt*/, int16_t* const* buffers) {
  // Reads the first inputs entries of the running list; halt is not used.
  if (inputs < 1 || inputs > RunningAdcCount) return BadArgument_BrioFramework;
  uint8_t records[MaxInputs * DataRecordSize_BrioFramework];
  for (int32_t i = 0; i < inputs; ++i) FillData(DataRecord(records, i), 0, 0, RunningAdcPorts[i], count, buffers[i]);
  return Brio_ReadWriteFIFO(device, inputs, records);
}

int32_t Tavi900_AppendToFIFO(void* device, int32_t outputs, int32_t count, bool last, int16_t* const* buffers) {
  if (outputs < 1 || outputs > RunningDacCount) return BadArgument_BrioFramework;
  uint8_t records[MaxOutputs * DataRecordSize_BrioFramework];
  for (int32_t i = 0; i < outputs; ++i) {
    // Only a block marked last carries flag 4.
    FillData(DataRecord(records, i), 1, last ? 4 : 0, RunningDacPorts[i], count, buffers[i]);
  }
  return Brio_ReadWriteFIFO(device, outputs, records);
}

int32_t Tavi900_GetClipping(void* device, uint32_t& clipping) {
  uint8_t record[StateRecordSize_BrioFramework];
  const int32_t status = QueryState(device, 32, record);
  // A failed query reports no clipping.
  clipping = status == 0 ? Get32(record, 12) : 0;
  return status;
}

int32_t Tavi900_Stop(void* device) { return Brio_Stop(device, nullptr); }
