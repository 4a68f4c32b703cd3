#pragma once
#include <cstdint>

#include "analysis/OnlineBase.h"

// The ".onl" file: the file image of each analysis-tree record, converted
// field by field in either byte order, the version question, the older
// layouts' conversion, trace references and the record check values.

constexpr int32_t RootFileSize_OnlineFile = 64;
constexpr int32_t MethodFileSize_OnlineFile = 2640;
constexpr int32_t FunctionFileSize_OnlineFile = 168;
// Offsets of the 4-byte check field per level.
constexpr int32_t CheckOffsets_OnlineFile[Levels_OnlineBase] = {44, 1868, 92};

extern int32_t FileSizes_OnlineFile[Levels_OnlineBase];

// 1 read in native byte order, 2 read byte-swapped, 3 refused or failed, 4
// converted from an older version.
constexpr uint8_t LoadedNative_OnlineFile = 1;
constexpr uint8_t LoadedSwapped_OnlineFile = 2;
constexpr uint8_t LoadFailed_OnlineFile = 3;
constexpr uint8_t LoadedConverted_OnlineFile = 4;
extern uint8_t LoadResult_OnlineFile;

void InitModule_OnlineFile();

// The tree file's hooks (see TreeFiles).
bool FileToRam_OnlineFile(void* record, int32_t level, int32_t storedSize, bool swapped);
bool RamToFile_OnlineFile(void* record, int32_t level, void*& image);
void RecordInit_OnlineFile(void* record, int32_t level);
// The notebook line " ".onl"-file swapped. " after a load read byte-swapped.
void ReportSwapped_OnlineFile();
// The notebook line " ".onl"-file converted. " after a load of an older version.
void ReportConverted_OnlineFile();
