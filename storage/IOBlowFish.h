#pragma once
#include <cstdint>

#include "storage/IOBase.h"

// The enciphered random-access layer under the byte-stream files: a descriptor
// with a cipher context is read and written here. The file is a sequence of
// 8-byte blocks from its start, each enciphered by itself (Blowfish, ECB); a last
// part of fewer than 8 bytes is stored plain. Reads and writes may start and end
// anywhere; the blocks they touch are read, deciphered, changed and written back.
// Main thread only: both share one work area.

// The work area: 20480 bytes, of which a chunk of the request takes at most this
// many, leaving room for the partial blocks before and after it.
constexpr int32_t WorkSize_IOBlowFish = 20480;
constexpr int32_t ChunkSize_IOBlowFish = WorkSize_IOBlowFish - 16;

// count: the bytes wanted on entry, the bytes delivered on return. The result is 0,
// -39 when the end of the file came first (the bytes before it are delivered), -1
// for a descriptor without context, or the file system's code.
int16_t Read_IOBlowFish(ByteFile& file, int32_t& count, void* buffer);
// count: the bytes to write on entry, the bytes written on return. The result is 0,
// -1 for a descriptor without context, or the file system's code.
int16_t Write_IOBlowFish(ByteFile& file, int32_t& count, const void* buffer);
