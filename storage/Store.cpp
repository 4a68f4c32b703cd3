/*
 * Writes a text buffer to a file. TextToBlock_Store lays out the lines with their line ends in a
 * temporary block buffer, and Text_Store saves that block in one transfer, deletes it, and clears
 * the buffer's modified mark only on success.
 */
#include "storage/Store.h"

#include <cstring>

#include "runtime/BufferText.h"
#include "storage/IOBase.h"
#include "storage/IOBytes.h"

int32_t Text_Store(BufferDescriptor* buffer, ConstStringRef name, const void* cipherContext)
{
  if (buffer == nullptr || GetOrganization_Buffer(buffer) != BufferOrganization::text)
    return -1;
  BufferDescriptor* block = nullptr;
  void* address = nullptr;
  int32_t size = 0;
  if (!TextToBlock_Store(buffer, 1, block, address, size))
    return -1;
  int32_t count = size;
  const bool saved = SaveFile_IOBytes(name, cipherContext, count, address);
  // The code is taken right after the save, so it belongs to the save; a failure reported with
  // code 0 becomes -1.
  const int16_t code = Result_IOBase;
  Delete_Buffer(block);
  if (!saved)
    return code != 0 ? code : -1;
  SetModified_BufferText(buffer, false);
  return 0;
}

bool TextToBlock_Store(BufferDescriptor* buffer, int32_t first, BufferDescriptor*& block,
                       void*& address, int32_t& size)
{
  block = nullptr;
  address = nullptr;
  size = 0;
  if (buffer == nullptr || GetOrganization_Buffer(buffer) != BufferOrganization::text)
    return false;
  char end[3];
  int32_t endLength = 0;
  LineEndMode_To_LineEndChars_IOBase(end, endLength);
  const int32_t count = RecordCount_BufferText(buffer);
  if (first < 1)
    first = 1;  // there is no line before line 1
  // Summed wide: a buffer of many lines must not wrap its total into a
  // small or negative size.
  int64_t total = 0;
  for (int32_t n = first; n <= count; ++n)
    total += RecordLength_BufferText(buffer, n) + endLength;
  // An empty buffer, or a first beyond the last line, gives 0 and fails. For example, three
  // 10-character lines with CR LF total 36.
  if (total <= 0 || total >= INT32_MAX)
    return false;
  block = Create_Buffer("Store.tmp", BufferOrganization::block);
  if (block == nullptr)
    return false;
  void* data = nullptr;
  // One byte more than the image, for the NUL written after it; size does not count that byte.
  AllocateBlock_Buffer(block, int32_t(total) + 1, data);
  if (data == nullptr) {
    Delete_Buffer(block);
    block = nullptr;
    return false;
  }
  char* p = static_cast<char*>(data);
  // An empty line still receives its line end.
  for (int32_t n = first; n <= count; ++n) {
    const int32_t length = RecordLength_BufferText(buffer, n);
    if (length > 0) {
      // An array of exactly the line's length receives it whole, without NUL.
      Get_BufferText(buffer, n, StringRef(p, length - 1));
      p += length;
    }
    std::memcpy(p, end, size_t(endLength));
    p += endLength;
  }
  *p = 0;
  address = data;
  size = int32_t(total);
  return true;
}
