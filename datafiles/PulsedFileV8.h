#pragma once
#include <cstdint>

#include "datafiles/PulsedV8.h"
#include "runtime/Strings.h"

struct TreeDescriptor;

// The generation-8 ".pul" file: the file image of each record (438, 106, 440
// and 216 bytes; versions 5 and 6 with shorter series and sweeps), read in
// either byte order with the version question, and always written as
// version 8 in our byte order.

constexpr int32_t RootFileSize_PulsedFileV8 = 438;
constexpr int32_t GroupFileSize_PulsedFileV8 = 106;
constexpr int32_t SeriesFileSize_PulsedFileV8 = 440;
constexpr int32_t SweepFileSize_PulsedFileV8 = 216;

// The series' amplifier block: 104 bytes at 202 (at 178 in versions 5 and 6).
constexpr int32_t AmplBlockSize_PulsedFileV8 = 104;
constexpr int32_t AmplBlockOffset_PulsedFileV8 = 202;
constexpr int32_t OldAmplBlockOffset_PulsedFileV8 = 178;

extern int32_t FileSizes_PulsedFileV8[Levels_PulsedV8];

// 1 converted in host order, 2 converted from the other byte order, 3 refused.
extern uint8_t LoadResult_PulsedFileV8;

// The amplifier layer moves the block between the file image and the memory
// form of a current series' block. file points at the block's first byte and
// holds fileBytes (104): a converter never reaches past them, so the fields
// behind the block stay the record's own. The defaults are the amplifier
// layer's converters of one Zento 70 state record.
using StateV8Proc_PulsedFileV8 = void (*)(void* block, uint8_t* file, int32_t fileBytes, bool swapped);
extern StateV8Proc_PulsedFileV8 Hook_FileV8ToStateV9_Amplifier;
extern StateV8Proc_PulsedFileV8 Hook_StateV9ToFileV8_Amplifier;

void InitModule_PulsedFileV8();

// The tree file's hooks (see TreeFiles); levels 0 to 3.
bool FileToRam_PulsedFileV8(void* record, int32_t level, int32_t byteCount, bool swapped);
bool RamToFile_PulsedFileV8(void* record, int32_t level, void*& fileImage);

// A generation-8 data tree in the named buffer with these hooks and the
// record initialiser of the current data tree (nullptr on failure).
TreeDescriptor* Define_PulsedFileV8(ConstStringRef bufferName);
