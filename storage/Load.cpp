/*
 * Loads files into buffer-heap buffers. ReadWhole opens a file, sizes an empty block buffer to the
 * file's length and reads the file into it whole; Block_Load and BlockRead_Load call it directly.
 * Text_Load reads into a temporary block buffer and passes the bytes to BlockToText_Load, which
 * splits them into lines of a text buffer.
 */
#include "storage/Load.h"

#include "runtime/BufferText.h"
#include "storage/IOBase.h"
#include "storage/IOBytes.h"

namespace {

// Reads a whole file into the block of an empty block buffer; length := the
// bytes read. The block's own size is rounded up, so callers that need the
// exact length take it from here.
int32_t ReadWhole(ConstStringRef name, const void* cipherContext, BufferDescriptor* block,
                  int32_t& length)
{
  length = 0;
  BufferOrganization organization = BufferOrganization::heap;
  void* data = nullptr;
  int32_t size = 0;
  // Only an empty block buffer is accepted: a buffer of another organization, or one that already
  // owns data, gives -1 before any file is opened.
  if (block == nullptr || GetOrganization_Buffer(block) != BufferOrganization::block)
    return -1;
  GetHeader_Buffer(block, organization, data, size);
  if (data != nullptr)
    return -1;
  ByteFile file{-1, nullptr, 0, false};
  if (!Open_IOBytes(name, cipherContext, ModeRead_IOBase, file))
    return Result_IOBase;
  int32_t fileLength = 0;
  int32_t result = 0;
  void* address = nullptr;
  if (!GetLength_IOBytes(file, fileLength)) {
    result = Result_IOBase;
  } else if (fileLength > 0) {
    AllocateBlock_Buffer(block, fileLength, address);
    int32_t n = fileLength;
    if (address == nullptr)
      result = -1;
    else if (!Read_IOBytes(file, n, address))
      result = Result_IOBase;
    else
      length = n;
  }
  // The file's code is saved before closing and restored after it, so closing on the error path
  // cannot overwrite the error the caller reads in Result_IOBase.
  if (result != 0) {
    length = 0;
    const int16_t code = Result_IOBase;
    Close_IOBytes(file);
    Result_IOBase = code;
    return result;
  }
  if (!Close_IOBytes(file)) {
    length = 0;
    return Result_IOBase;
  }
  return 0;
}

bool IsLineEnd(unsigned char c) { return c == '\r' || c == '\n'; }

}  // namespace

int32_t Block_Load(ConstStringRef name, const void* cipherContext, BufferDescriptor* block)
{
  int32_t length = 0;
  return ReadWhole(name, cipherContext, block, length);
}

int32_t BlockRead_Load(ConstStringRef name, const void* cipherContext, BufferDescriptor* block, int32_t& length)
{
  return ReadWhole(name, cipherContext, block, length);
}

int32_t Text_Load(ConstStringRef name, const void* cipherContext, BufferDescriptor* buffer,
                  int32_t width, bool wrapAtWord)
{
  // The target must be a text buffer that has no lines yet, because the loaded lines are only
  // appended.
  if (buffer == nullptr || GetOrganization_Buffer(buffer) != BufferOrganization::text ||
      RecordCount_BufferText(buffer) != 0)
    return -1;
  BufferDescriptor* temp = Create_Buffer("Load.tmp", BufferOrganization::block);
  if (temp == nullptr)
    return -1;
  int32_t length = 0;
  const int32_t result = ReadWhole(name, cipherContext, temp, length);
  // An empty file or a failed read skips the conversion; both paths delete the temporary buffer
  // and return result, which is 0 for an empty file.
  if (result == 0 && length > 0) {
    BufferOrganization organization = BufferOrganization::block;
    void* data = nullptr;
    int32_t size = 0;
    GetHeader_Buffer(temp, organization, data, size);
    BlockToText_Load(data, length, buffer, width, wrapAtWord);
    Delete_Buffer(temp);
    SetModified_BufferText(buffer, false);
    return 0;
  }
  Delete_Buffer(temp);
  return result;
}

bool BlockToText_Load(const void* block, int32_t size, BufferDescriptor* buffer, int32_t width,
                      bool wrapAtWord)
{
  if (block == nullptr || buffer == nullptr ||
      GetOrganization_Buffer(buffer) != BufferOrganization::text)
    return false;
  const auto* bytes = static_cast<const unsigned char*>(block);
  const auto* chars = static_cast<const char*>(block);
  // Example: width 20 with wrapAtWord gives a limit of 9 characters, and 19 without it; with
  // wrapAtWord any width below 4 gives a limit below 1, so no line is cut.
  const int32_t limit = wrapAtWord ? width / 2 - 1 : width - 1;
  auto append = [&](int32_t start, int32_t n) {
    AppendChars_BufferText(buffer, ConstStringRef(chars + start, n > 0 ? n - 1 : 0), n);
  };
  int32_t s = 0;  // where the current line starts
  int32_t c = 0;  // its characters so far (NUL bytes not counted)
  // A line cut at the limit right before its line end is complete: that line
  // end closes it instead of adding an empty line after it.
  bool cutBeforeEnd = false;
  int32_t i = 0;
  while (i < size) {
    const unsigned char b = bytes[i];
    if (IsLineEnd(b)) {
      // CR, LF and CR LF each end one line; a line end that directly follows a cut only closes the
      // cut line and adds no empty line.
      if (!(cutBeforeEnd && c == 0 && i == s))
        append(s, i - s);
      if (b == '\r' && i + 1 < size && bytes[i + 1] == '\n')
        ++i;
      ++i;
      s = i;
      c = 0;
      cutBeforeEnd = false;
      continue;
    }
    cutBeforeEnd = false;
    if (b != 0)
      ++c;
    ++i;
    if (limit >= 1 && c >= limit) {
      int32_t keep = c;
      if (wrapAtWord) {
        // Searches back from the last counted character down to offset 2 for a blank or backslash;
        // keep = k + 1 leaves that separator on the cut line. Example with limit 9 and "abcd
        // efghijk": the blank at offset 4 gives keep 5, so "abcd " is appended and i rewinds to
        // "efgh".
        for (int32_t k = c - 1; k >= 2; --k) {
          if (chars[s + k] == ' ' || chars[s + k] == '\\') {
            keep = k + 1;
            break;
          }
        }
      }
      if (keep < c) {
        append(s, keep);
        i = s + keep;  // the rest begins the next line
      } else {
        append(s, i - s);
      }
      s = i;
      c = 0;
      cutBeforeEnd = true;
    }
  }
  // Text after the last line end becomes one more line; a trailing line end leaves c at 0 and adds
  // no empty line.
  if (c >= 1)
    append(s, i - s);
  return true;
}
