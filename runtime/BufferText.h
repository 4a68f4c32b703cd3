#pragma once
#include <cstdint>

#include "runtime/Buffer.h"
#include "runtime/Strings.h"

// Text buffers: a named buffer of organization text holds an ordered list of
// lines (the notebook, editor windows, the equation list, the clipboard text).
// Lines are separate small blocks in the buffer's heap and the line vector
// holds only their addresses, so inserting and removing lines moves addresses.

// The buffer's data pointer once the first line is added or the maximum set.
// Counts are kept 4 per line, whatever the size of an address.
struct BufferTextHeader {
  char** lines;      // the slot of line 1; lines[0 .. used/4) are the lines in order, nullptr for an empty line
  int32_t capacity;  // 4 x the slots from `lines` to the end of the vector
  int32_t used;      // 4 x the number of lines
  int32_t maximum;   // 4 x the maximum number of lines
  bool modified;     // set when lines are removed or replaced
  // Dropping the oldest line only moves `lines` on, so a bounded buffer (the
  // notebook at its cap) does not shift its whole vector for every new line.
  char** vector;      // the allocated line vector; `lines` points into it
  int32_t vectorSize; // its size in bytes
};

constexpr int32_t LineUnit_BufferText = 4;                  // header counts per line
constexpr int32_t MaxRecordsLimit_BufferText = 500000000;   // lines
constexpr int32_t VectorGrowth_BufferText = 256;            // lines added when appending fills the vector

// A nullptr handle, a buffer that is not of organization text or a text buffer
// without a header gives 0, an empty text or false.
int32_t RecordCount_BufferText(BufferDescriptor* buffer);
// 0 for an empty line or n outside 1..count.
int32_t RecordLength_BufferText(BufferDescriptor* buffer, int32_t n);
// A line longer than the array fills it completely without NUL.
void Get_BufferText(BufferDescriptor* buffer, int32_t n, StringRef text);
// Inserts n empty lines before line p (p = count + 1 appends).
bool Insert_BufferText(BufferDescriptor* buffer, int32_t p, int32_t n);
// Removes n lines from line p on (fewer when the buffer ends earlier).
void Remove_BufferText(BufferDescriptor* buffer, int32_t p, int32_t n);
// Line n := text; an empty text gives an empty line.
bool Replace_BufferText(BufferDescriptor* buffer, int32_t n, ConstStringRef text);
// Appends a line made of the first n characters (at most up to a NUL); at the
// maximum the oldest line goes first.
void AppendChars_BufferText(BufferDescriptor* buffer, ConstStringRef characters, int32_t n);
// Appends a line made of text up to its NUL (or the whole array).
void Append_BufferText(BufferDescriptor* buffer, ConstStringRef text);
// Below 2 or above 500,000,000 means 500,000,000; the oldest surplus lines go.
void SetMaxRecords_BufferText(BufferDescriptor* buffer, int32_t maximum);
int32_t GetMaxRecords_BufferText(BufferDescriptor* buffer);
void SetModified_BufferText(BufferDescriptor* buffer, bool modified);
