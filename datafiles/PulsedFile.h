#pragma once
#include <cstdint>

#include "datafiles/Pulsed.h"
#include "runtime/Strings.h"

struct TreeDescriptor;

// The data tree's ".pul" file: the file image of each record, converted field
// by field in either byte order, the version question, the record check
// values and the markers older files kept in sweeps and traces.

constexpr int32_t RootFileSize_PulsedFile = 640;
constexpr int32_t GroupFileSize_PulsedFile = 144;
constexpr int32_t SeriesFileSize_PulsedFile = 1408;
constexpr int32_t SweepFileSize_PulsedFile = 288;
constexpr int32_t TraceFileSize_PulsedFile = 512;

// Offsets of the 4-byte check field per level.
constexpr int32_t CheckOffsets_PulsedFile[Levels_Pulsed] = {532, 124, 1116, 156, 276};
// Where a stored series keeps the amplifier state, the lock-in parameters and
// the scan record.
constexpr int32_t AmplStateFileOffset_PulsedFile = 472;
constexpr int32_t LockInFileOffset_PulsedFile = 376;
constexpr int32_t ScanFileOffset_PulsedFile = 1312;

extern int32_t FileSizes_PulsedFile[Levels_Pulsed];

// 1 read in native byte order, 2 read byte-swapped, 3 refused or failed.
constexpr uint8_t LoadedNative_PulsedFile = 1;
constexpr uint8_t LoadedSwapped_PulsedFile = 2;
constexpr uint8_t LoadFailed_PulsedFile = 3;
extern uint8_t LoadResult_PulsedFile;

// The blocks other subsystems lay out inside a series record. file: the
// block's place in the file image; swapped: the file's byte order differs
// from ours (reading only). The amplifier states default to the amplifier
// layer's converters (two state records in memory, field by field in the
// file); the scan block's default copies its bytes.
using BlockProc_PulsedFile = void (*)(void* block, uint8_t* file, bool swapped);
extern BlockProc_PulsedFile Hook_FileToState_Amplifier;
extern BlockProc_PulsedFile Hook_StateToFile_Amplifier;
extern BlockProc_PulsedFile Hook_FileToScan_SECMFiles;
extern BlockProc_PulsedFile Hook_ScanToFile_SECMFiles;
// The lock-in block, converted through the record converter already set on
// the file image at fileOffset (reading or packing).
using LockInProc_PulsedFile = void (*)(void* block, uint32_t fileOffset);
extern LockInProc_PulsedFile Hook_ProcessParams_LockIn;

// A marker of an older file for the tree being loaded: kind, trace field,
// time and text. FALSE with message set refuses it. The default keeps it in
// OldMarkers_PulsedFile for the file set that loads the tree.
using AddMarkerProc_PulsedFile = bool (*)(int32_t kind, int32_t trace, double time, ConstStringRef text,
                                          char (&message)[256]);
extern AddMarkerProc_PulsedFile Hook_AddMarker_MarkerProcs;

struct OldMarker_PulsedFile {
  int32_t kind;
  int32_t trace;
  double time;
  char text[32];
};
constexpr int32_t MaxOldMarkers_PulsedFile = 4096;
extern OldMarker_PulsedFile OldMarkers_PulsedFile[MaxOldMarkers_PulsedFile];
extern int32_t OldMarkerCount_PulsedFile;

void InitModule_PulsedFile();

// The tree file's hooks (see TreeFiles).
bool FileToRam_PulsedFile(void* record, int32_t level, int32_t storedSize, bool swapped);
bool RamToFile_PulsedFile(void* record, int32_t level, void*& image);
void RecordInit_PulsedFile(void* record, int32_t level);

// A data tree "PulsedBuf.VN" of this kind in the named buffer (nullptr on
// failure).
TreeDescriptor* Define_PulsedFile(ConstStringRef bufferName);
// The notebook line " ".pul"-file swapped. " after a load read byte-swapped.
void ReportSwapped_PulsedFile();
