#pragma once
#include <cstdint>

#include "runtime/Strings.h"
#include "stimulus/Stim.h"

struct TreeDescriptor;

// The stimulus tree's ".pgf" file: the file image of each record, converted
// field by field in either byte order, the version question, the older
// channel layout and the record check values.

constexpr int32_t Version_StimFile = 9;
constexpr int32_t RootFileSize_StimFile = 584;
constexpr int32_t SequenceFileSize_StimFile = 248;
constexpr int32_t ChannelFileSize_StimFile = 400;
constexpr int32_t SegmentFileSize_StimFile = 80;

// Offsets of the 4-byte check field per level.
constexpr int32_t CheckOffsets_StimFile[Levels_Stim] = {580, 244, 396, 68};

extern int32_t FileSizes_StimFile[Levels_Stim];

// 1 read in native byte order, 2 read byte-swapped, 3 refused or failed.
constexpr uint8_t LoadedNative_StimFile = 1;
constexpr uint8_t LoadedSwapped_StimFile = 2;
constexpr uint8_t LoadFailed_StimFile = 3;
extern uint8_t LoadResult_StimFile;

// The record check value of one tree-file record, owned by the data-file
// subsystem, which installs it. counters: the position of the record on each
// level from the root; swapped: the file's byte order differs from ours, so
// the stored words are summed in the file's order. The default (no data-file
// subsystem) stores 0 and accepts every record.
using ProcessCRCProc = bool (*)(ConstStringRef treeName, const int32_t* counters, int32_t level,
                                int32_t checkOffset, int32_t fileRecordSize, void* fileRecord, bool writing,
                                bool swapped);
extern ProcessCRCProc Hook_ProcessCRC_TreeTools;

void InitModule_StimFile();

// The tree file's hooks (see TreeFiles).
bool FileToRam_StimFile(void* record, int32_t level, int32_t storedSize, bool swapped);
bool RamToFile_StimFile(void* record, int32_t level, void*& image);
void RecordInit_StimFile(void* record, int32_t level);
// 584, 248, 400, 80; 0 and the alert line "Fatal error: Illegal Stim.Tree
// level!" for any other level.
int32_t FileBlockSize_StimFile(int32_t level);

// A stimulus tree of this kind in the named buffer (nullptr on failure).
TreeDescriptor* Define_StimFile(ConstStringRef bufferName);
// The notebook line " ".pgf"-file swapped. " after a load read byte-swapped.
void ReportSwapped_StimFile();
