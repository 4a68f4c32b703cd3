#pragma once
#include <cstdint>

#include "runtime/Buffer.h"
#include "runtime/Strings.h"

// Loading files into the buffer heap: a whole file into a block buffer, or a
// text file split into the lines of a text buffer. Any of CR, LF and CR LF ends
// a line, and long lines are cut at a width, at a blank or backslash if asked.

// Reads a whole file into an empty block buffer; 0, -1 for a wrong buffer or
// no memory, else the file system's negative code.
int32_t Block_Load(ConstStringRef name, const void* cipherContext, BufferDescriptor* block);
// As Block_Load; length := the bytes read. The block's own size is rounded up,
// and what lies beyond length is left over from earlier use of the heap.
int32_t BlockRead_Load(ConstStringRef name, const void* cipherContext, BufferDescriptor* block, int32_t& length);
// Reads a text file into a text buffer that has no lines; 0, -1 or the file
// system's code. An empty file gives 0 and leaves the buffer empty.
int32_t Text_Load(ConstStringRef name, const void* cipherContext, BufferDescriptor* buffer,
                  int32_t width, bool wrapAtWord);
// Splits size bytes into lines appended to a text buffer. Lines are cut at
// width - 1 characters, or width / 2 - 1 with wrapAtWord (then after the last
// blank or backslash when there is one); a limit below 1 cuts nothing.
bool BlockToText_Load(const void* block, int32_t size, BufferDescriptor* buffer, int32_t width,
                      bool wrapAtWord);
