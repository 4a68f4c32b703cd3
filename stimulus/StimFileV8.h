#pragma once
#include <cstdint>

#include "stimulus/StimV8.h"

// The generation-8 ".pgf" file: the file image of each record (2, 408 and 50
// bytes; versions 5 and 6 with a shorter sequence layout), read in either
// byte order and always written as version 8.

extern int32_t FileSizes_StimFileV8[Levels_StimV8];
// 0 used as read, 1 converted in host byte order, 2 converted from the other
// byte order, 3 refused.
extern uint8_t LoadResult_StimFileV8;

void InitModule_StimFileV8();
bool FileToRam_StimFileV8(void* record, int32_t level, int32_t byteCount, bool swapped);
bool RamToFile_StimFileV8(void* record, int32_t level, void*& fileImage);
