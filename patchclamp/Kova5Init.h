#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// The loader procedures of the calibration files used at initialisation:
// each reads a whole file into the engine's file buffer.

// 0 with the buffer's address and the file's length; otherwise the file
// layer's error number, or 16 for a file longer than the buffer (10240 bytes).
int32_t LoadFile_Kova5Init(StringRef name, uint8_t*& address, int32_t& length);
int32_t LoadScaleFile_Kova5Init(StringRef name, uint8_t*& address, int32_t& length, bool locate);
int32_t LoadCFastFile_Kova5Init(StringRef name, uint8_t*& address, int32_t& length, bool locate);
