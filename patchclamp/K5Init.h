#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// Bringing the amplifier engine up on its interface: the calibration
// bookkeeping (file names, loaded marks, the buffer shared by file reading
// and EEPROM record transfers) and the engine's error texts.

constexpr int32_t FileBufferSize_K5Init = 10240;

extern char ScaleFileName_K5Init[256];
extern char CFastFileName_K5Init[256];
extern bool ScaleFileLoaded_K5Init;
extern bool CFastFileLoaded_K5Init;
extern uint8_t FileBuffer_K5Init[FileBufferSize_K5Init];

// Appends the text of Error_K5Error.
void ErrorText_K5Init(StringRef text);
