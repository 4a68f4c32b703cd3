#pragma once
#include <cstdint>

#include "runtime/Buffer.h"
#include "runtime/Strings.h"

// Storing text buffers: the file image of the lines, each followed by the line
// end of LineEndMode_IOBase, is built in the block buffer "Store.tmp" and
// written to the file in one transfer.

// Writes all lines to the file, replacing it; 0, -1 for a wrong or empty buffer
// or no memory, else the file system's code.
int32_t Text_Store(BufferDescriptor* buffer, ConstStringRef name, const void* cipherContext);
// Builds the image of lines first..count in the block buffer "Store.tmp", which
// the caller deletes; block, address and size are nullptr/0 on failure.
bool TextToBlock_Store(BufferDescriptor* buffer, int32_t first, BufferDescriptor*& block,
                       void*& address, int32_t& size);
