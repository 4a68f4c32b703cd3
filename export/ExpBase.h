#pragma once
#include <cstdint>

#include "storage/IOBase.h"

// What every text export shares: the line being built, the export file and
// whether writing to it still succeeds.

constexpr int32_t WorkLength_ExpBase = 1024;

// The line being built; every append to it is cut at its capacity.
extern char Work_ExpBase[WorkLength_ExpBase];
// TRUE until a write to the export file failed.
extern bool WritingOK_ExpBase;
extern char FileName_ExpBase[256];
extern ByteFile IOHandle_ExpBase;

void InitModule_ExpBase();
