#pragma once
#include <cstdint>

// Shared pieces of the Tavi 4+4 driver: its fixed sizes, the status codes of
// its call interface, little-endian field access for the unit's blocks, the
// strided sample copies between rings and channel arrays, and the argument
// check every entry point makes.

constexpr int32_t Tavi44_MAXIMUM_SEQUENCE_COUNT = 8;
constexpr int32_t Tavi44_MAXIMUM_FRAME_SAMPLES = 16;
constexpr int32_t Tavi44_TRANSFER_SIZE = 4096;
constexpr int32_t Tavi44_SERVICE_EEPROM_BLOCK_SIZE = 64;
constexpr int32_t Tavi44_DRIVER_VERSION = 7;
constexpr int32_t Tavi44_SERVICE_VERSION = 8;

// Status codes of the call interface (texts in Tavi44_GetStatusDescription).
constexpr int32_t Tavi44Status_NoError = 0;
constexpr int32_t Tavi44Status_ConflictingAD7 = 2;
constexpr int32_t Tavi44Status_Busy = 4;
constexpr int32_t Tavi44Status_OpenFailed = 5;
constexpr int32_t Tavi44Status_InUse = 6;
constexpr int32_t Tavi44Status_NotAvailable = 7;
constexpr int32_t Tavi44Status_UnitAccess = 8;
constexpr int32_t Tavi44Status_NotInitialized = 9;
constexpr int32_t Tavi44Status_EEPROMOffset = 12;
constexpr int32_t Tavi44Status_EEPROMSize = 13;
constexpr int32_t Tavi44Status_BufferAllocation = 14;
constexpr int32_t Tavi44Status_InputOverflow = 15;
constexpr int32_t Tavi44Status_OutputUnderflow = 16;
constexpr int32_t Tavi44Status_FileIO = 18;
constexpr int32_t Tavi44Status_ReadIncomplete = 19;
constexpr int32_t Tavi44Status_WriteIncomplete = 20;
constexpr int32_t Tavi44Status_AllocationTooLarge = 21;
constexpr int32_t Tavi44Status_InvalidChannel = 22;
constexpr int32_t Tavi44Status_InvalidDevice = 25;
constexpr int32_t Tavi44Status_InvalidHandle = 26;
constexpr int32_t Tavi44Status_InvalidInterval = 27;
constexpr int32_t Tavi44Status_InvalidSequence = 28;
constexpr int32_t Tavi44Status_UnknownSession = 29;
constexpr int32_t Tavi44Status_InvalidString = 30;
constexpr int32_t Tavi44Status_InvalidTrigger = 31;
constexpr int32_t Tavi44Status_InvalidUnit = 32;
constexpr int32_t Tavi44Status_LogFile = 33;
constexpr int32_t Tavi44Status_OutOfMemory = 34;
constexpr int32_t Tavi44Status_NotArmed = 37;
constexpr int32_t Tavi44Status_InputBufferMissing = 40;
constexpr int32_t Tavi44Status_OutputDataMissing = 41;
constexpr int32_t Tavi44Status_PulseReadCount = 43;
constexpr int32_t Tavi44Status_PulseWriteCount = 44;
constexpr int32_t Tavi44Status_InvalidReadCount = 45;
constexpr int32_t Tavi44Status_ThreadCreation = 48;
constexpr int32_t Tavi44Status_UnitMissing = 49;
constexpr int32_t Tavi44Status_InvalidWriteCount = 50;

// Argument checks: a failed one writes "file:line: failed assertion `text'"
// to standard error and the caller returns a status, in every build.
bool Tavi44Utility_Require(bool condition, const char* file, unsigned line, const char* text);
#define TAVI44_REQUIRE(condition) Tavi44Utility_Require((condition), __FILE__, __LINE__, #condition)

// Copies count samples from consecutive source places to every
// target_increment-th target place, and back.
void Tavi44Utility_InterleavedWrite(int32_t count, const int16_t* source, int16_t* target,
                                    int32_t target_increment);
void Tavi44Utility_InterleavedRead(int32_t count, const int16_t* source, int16_t* target,
                                   int32_t source_increment);

// Little-endian fields of the unit's blocks, whatever the host's byte order.
uint16_t Tavi44Utility_GetLE16(const uint8_t* bytes);
uint32_t Tavi44Utility_GetLE32(const uint8_t* bytes);
uint64_t Tavi44Utility_GetLE64(const uint8_t* bytes);
void Tavi44Utility_PutLE16(uint8_t* bytes, uint16_t value);
void Tavi44Utility_PutLE32(uint8_t* bytes, uint32_t value);
void Tavi44Utility_PutLE64(uint8_t* bytes, uint64_t value);

// Copies a text of at most size - 1 characters and terminates it (size > 0).
void Tavi44Utility_CopyText(char* target, int32_t size, const char* source);
// Rounds up to a multiple of step (step > 0).
int64_t Tavi44Utility_RoundUp(int64_t value, int64_t step);
