#pragma once
#include <cstddef>
#include <cstdint>

// The entry points of the AD/DA driver framework for the Brio-2 and Brio-3
// boards and the rack interface (Tavi 900 and Brio-900 racks). On this
// platform no vendor framework exists: these calls are served by the boards of
// the simulated world (platform/sim) when it is attached. Without the world,
// or after RemoveFramework_BrioFramework, the framework counts as not
// installed: Present_BrioFramework says so and every entry point returns
// NotFound_BrioFramework.
//
// Every call returns a 32-bit status, 0 for success; the *_GetStatusText calls
// give a text for any status. The boards' device is a block the caller
// allocates with the size *_GetStructureSize gives; a rack device is the handle
// Brio_OpenDevice returns. Records are little-endian byte arrays laid out by
// the offsets below (fields not named are zero).

// Statuses of the framework.
constexpr int32_t Ok_BrioFramework = 0;
constexpr int32_t NotResponding_BrioFramework = 1;    // board present but dead (power, cable)
constexpr int32_t NoSuchBoard_BrioFramework = 2;      // no board at that number
constexpr int32_t BadDevice_BrioFramework = 3;        // device block/handle not open
constexpr int32_t BadArgument_BrioFramework = 4;      // count, length, record out of range
constexpr int32_t NotInitialized_BrioFramework = 5;   // call before Initialize / acquisition set-up
constexpr int32_t Busy_BrioFramework = 6;             // board already opened by another device
constexpr int32_t FifoFull_BrioFramework = 7;         // output FIFO has no room for the block
constexpr int32_t FifoEmpty_BrioFramework = 8;        // more samples asked than the input FIFO holds
constexpr int32_t NotFound_BrioFramework = -3;        // framework not installed
constexpr int32_t OpticalLink_BrioFramework = static_cast<int32_t>(0x8A513000u);  // rack link down

// The framework is installed (the world is attached and not removed).
bool Present_BrioFramework();
// The seam that takes the framework away (true) or gives it back (false),
// as a machine without the driver installed.
void RemoveFramework_BrioFramework(bool removed);

// ---- Brio-2 ----
int32_t Brio2_GetStatusText(void* device, int32_t status, char* text, int32_t capacity);
int32_t Brio2_GetStructureSize();  // size of the device block in bytes
int32_t Brio2_Initialize(void* device);
int32_t Brio2_Open(void* device, int32_t number);  // 0..2 PCI, USB from 65536
int32_t Brio2_Close(void* device);
int32_t Brio2_SetSamplingInterval(void* device, int32_t ticks);
int32_t Brio2_SetSequence(void* device, int32_t length, const uint16_t* words);
int32_t Brio2_InitializeAcquisition(void* device);
int32_t Brio2_Start(void* device, bool extTrigger, bool outputEnable, bool stopOnOverflow, bool stopOnUnderrun);
int32_t Brio2_WriteFIFO(void* device, int32_t count, const int16_t* buffer);
int32_t Brio2_ReadFIFO(void* device, int32_t count, int16_t* buffer);
int32_t Brio2_GetFIFOReadAvailable(void* device, int32_t& count);
int32_t Brio2_IsClipping(void* device, bool& clipping);  // read and cleared
int32_t Brio2_GetFIFOOverflow(void* device, bool& overflow);
int32_t Brio2_Stop(void* device);

// ---- Brio-3 ----
int32_t Brio3_GetStatusText(void* device, int32_t status, char* text, int32_t capacity);
int32_t Brio3_GetStructureSize();
int32_t Brio3_Initialize(void* device, int32_t mode);  // board mode 0..2
int32_t Brio3_Open(void* device, int32_t number);
int32_t Brio3_Close(void* device);
int32_t Brio3_GetFIFOSize(void* device);  // samples; 0 when the device is not open
int32_t Brio3_SetSamplingInterval(void* device, int32_t ticks, int32_t reserved);
int32_t Brio3_SetSequence(void* device, int32_t length, const uint16_t* words);
int32_t Brio3_InitializeAcquisition(void* device);
int32_t Brio3_Start(void* device, bool extTrigger, bool outputEnable, bool stopOnOverflow, bool stopOnUnderrun);
int32_t Brio3_WriteFIFO(void* device, int32_t count, const int16_t* buffer);
int32_t Brio3_ReadFIFO(void* device, int32_t count, int16_t* buffer);
int32_t Brio3_GetFIFOReadAvailable(void* device, int32_t& count);
int32_t Brio3_IsClipping(void* device, bool& clipping);
int32_t Brio3_GetFIFOOverflow(void* device, bool& overflow);
int32_t Brio3_Stop(void* device);
int32_t Brio3_SetRange(void* device, const uint32_t* ranges);  // 22 codes 0..3
int32_t Brio3_SetExternalTriggerMode(void* device, int32_t mode, int32_t edge);

// ---- Racks: generic device calls ----
// Record layouts (byte offsets). Buffer addresses are pointer-wide, so the
// records that carry one are that much longer than on a 32-bit framework;
// every other offset is as the framework defines them.
constexpr size_t ChannelInfoSize_BrioFramework = 96;
constexpr size_t ChannelInfoDirection_BrioFramework = 4;    // int32 1 output, 0 input
constexpr size_t ChannelInfoPort_BrioFramework = 8;         // int32
constexpr size_t ChannelInfoKind_BrioFramework = 16;        // int32 2 outputs, 1 inputs
constexpr size_t ChannelInfoMagic_BrioFramework = 44;       // int32 33
constexpr size_t ChannelInfoSlotTime_BrioFramework = 48;    // double, s
constexpr size_t ChannelInfoTimeOffset_BrioFramework = 56;  // double, s
constexpr size_t ChannelInfoTicks_BrioFramework = 80;       // int32 sample interval in slot times

constexpr size_t DataRecordDirection_BrioFramework = 0;  // int16 1 output, 0 input
constexpr size_t DataRecordFlags_BrioFramework = 2;      // int16 (outputs: 6/2 at start, 4 last block)
constexpr size_t DataRecordPort_BrioFramework = 4;       // int16
constexpr size_t DataRecordCount_BrioFramework = 8;      // int32 samples per channel, or the single value
constexpr size_t DataRecordBuffer_BrioFramework = 12;    // int16_t* (pointer-wide)
constexpr size_t DataRecordSize_BrioFramework = 12 + sizeof(void*);

constexpr size_t ScanDirection_BrioFramework = 0;  // int32
constexpr size_t ScanPort_BrioFramework = 4;       // int32
constexpr size_t ScanCount_BrioFramework = 20;     // int32 samples per channel
constexpr size_t ScanInterval_BrioFramework = 24;  // int32 sample interval in 5-us units
constexpr size_t ScanBuffer_BrioFramework = 28;    // int16_t* (pointer-wide)
constexpr size_t ScanRecordSize_BrioFramework = 28 + sizeof(void*);

constexpr size_t StartRecordSize_BrioFramework = 48;  // 0 trigger, 4 outputs enabled, 16 0xA0002
constexpr size_t StateRecordSize_BrioFramework = 48;  // 0 request 16/32; out: 8 state, 12 clipping
constexpr size_t DeviceInfoSize_BrioFramework = 80;   // out: 12 FIFO size x 2, 40 DACs, 44 ADCs
constexpr size_t VersionRecordSize_BrioFramework = 168;  // out: 0 major, 4 minor
constexpr size_t GlobalConfigSize_BrioFramework = 32;    // 0 FIFO size in bytes
constexpr size_t InitRecordSize_BrioFramework = 24;      // 0 sync code, 20 caller's id word

// State word bits: FIFO overflow of rack 1 and rack 2.
constexpr uint32_t Rack1Overflow_BrioFramework = 0x10000;
constexpr uint32_t Rack2Overflow_BrioFramework = 0x100000;

int32_t Brio_GetStatusText(void* device, int32_t status, char* text, int32_t capacity);
int32_t Brio_OpenDevice(int32_t kind, int32_t number, int32_t flags, void*& device);  // kind 2 = racks
int32_t Brio_CloseDevice(void* device);
int32_t Brio_InitDevice(void* device, const uint8_t* initRecord);
int32_t Brio_GetSerialNumbers(void* device, int32_t which, uint32_t& master, uint32_t& slave);
int32_t Brio_GetVersions(void* device, uint8_t* versionRecord, void* reserved1, void* reserved2);
int32_t Brio_GetDeviceInfo(void* device, uint8_t* infoRecord);
int32_t Brio_GlobalConfig(const uint8_t* configRecord);
// n data records: outputs are set to their value, inputs get theirs at the count offset.
int32_t Brio_AsyncIO(void* device, int32_t n, uint8_t* dataRecords);
int32_t Brio_ResetChannels(void* device);
int32_t Brio_SetChannels(void* device, int32_t n, const uint8_t* channelInfo);
int32_t Brio_UpdateChannels(void* device);
// Outputs: the blocks are queued; inputs: count samples are read into each buffer.
int32_t Brio_ReadWriteFIFO(void* device, int32_t n, uint8_t* dataRecords);
int32_t Brio_Start(void* device, const uint8_t* startRecord);
int32_t Brio_UpdateNow(void* device, void* reserved);
int32_t Brio_GetState(void* device, uint8_t* stateRecord);
// n input data records with their port: the count offset gets the samples waiting.
int32_t Brio_GetDataAvailable(void* device, int32_t n, uint8_t* dataRecords);
// Runs a whole short run at once (outputs and inputs, one record each).
int32_t Brio_SingleScan(void* device, int32_t n, uint8_t* scanRecords);
int32_t Brio_Stop(void* device, void* reserved);
