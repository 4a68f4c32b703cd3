/*
 * Open and close are handed to IOBase, and reads and writes go to the enciphered layer when the
 * descriptor has a cipher context or straight to the file system when it has none. Every public
 * call stores its code in Result_IOBase and answers whether that code is no error. A line read is
 * a full-capacity read followed by a step back over the bytes after the line end. A length change
 * of an enciphered file goes through SetEncipheredLength. Whole-file saves write a temporary file,
 * flush and close it, then let it replace the target.
 */
#include "storage/IOBytes.h"

#include <climits>
#include <cstring>

#include "platform/sys/SysFiles.h"
#include "storage/IOBlowFish.h"

namespace {

// Stores the code and answers false, so a caller can fail in a single return statement.
bool Fail(int16_t code)
{
  Result_IOBase = code;
  return false;
}

// Closes a descriptor after a failure without replacing the failure's code.
void CloseKeeping(ByteFile& file)
{
  const int16_t code = Result_IOBase;
  Close_IOBytes(file);
  Result_IOBase = code;
}

// A read or write needs an open file and a buffer; without them it moves
// nothing (count := 0) and fails.
bool CanTransfer(const ByteFile& file, int32_t& count, const void* buffer)
{
  if (!file.open) {
    count = 0;
    return Fail(NotOpen_IOBase);
  }
  if (buffer == nullptr) {
    count = 0;
    return Fail(GeneralError_IOBase);
  }
  return true;
}

// value := the 64-bit position or length that query gives, as 32 bits; 0 on failure.
bool Query32(ByteFile& file, int16_t (*query)(int16_t, int64_t&), int32_t& value)
{
  value = 0;
  if (!file.open)
    return Fail(NotOpen_IOBase);
  int64_t at = 0;
  Result_IOBase = query(file.reference, at);
  if (Result_IOBase != NoErr_SysFiles)
    return false;
  if (at > INT32_MAX)
    return Fail(GeneralError_IOBase);  // beyond what a 32-bit position or length can say
  value = int32_t(at);
  return true;
}

// An enciphered file cut inside a block would keep part of an enciphered block as
// its plain tail, and one grown by the file system would gain zeros that nobody
// enciphered; either way the file would read as garbage. So a cut keeps the new
// tail as plain bytes, and growth writes enciphered zeros. The position stays,
// or moves to the new end when it lay beyond it.
int16_t SetEncipheredLength(ByteFile& file, int32_t length)
{
  // The position is read first so that it can be set again once the length has changed.
  int64_t position = 0;
  int64_t n = 0;
  int16_t code = GetPosition_SysFiles(file.reference, position);
  if (code == NoErr_SysFiles)
    code = GetLength_SysFiles(file.reference, n);
  if (code != NoErr_SysFiles)
    return code;
  if (length > n) {
    // Growth appends zeros through the enciphered layer from the old end, 4096 bytes per call, so
    // the new bytes are enciphered like the rest.
    static const char zeros[4096] = {};
    code = SetPosition_SysFiles(file.reference, FromStart_SysFiles, n);
    for (int64_t left = length - n; code == NoErr_SysFiles && left > 0;) {
      int32_t count = int32_t(left < int64_t(sizeof zeros) ? left : int64_t(sizeof zeros));
      code = Write_IOBlowFish(file, count, zeros);
      // After the call, count holds the bytes actually written, so left only drops by what reached
      // the file.
      left -= count;
    }
  } else if (length < n) {
    // Example: cutting to 20 gives kept 4. Bytes 16..19 are read deciphered, the file is cut to
    // 20, and those 4 bytes are written back plain with Write_SysFiles, outside the cipher.
    const int32_t kept = length % 8;
    char tail[8] = {};
    if (kept > 0) {
      code = SetPosition_SysFiles(file.reference, FromStart_SysFiles, length - kept);
      int32_t count = kept;
      if (code == NoErr_SysFiles)
        code = Read_IOBlowFish(file, count, tail);
    }
    if (code == NoErr_SysFiles)
      code = SetLength_SysFiles(file.reference, length);
    if (code == NoErr_SysFiles && kept > 0) {
      code = SetPosition_SysFiles(file.reference, FromStart_SysFiles, length - kept);
      int32_t count = kept;
      if (code == NoErr_SysFiles)
        code = Write_SysFiles(file.reference, count, tail);
    }
    // The tail held deciphered bytes.
    std::memset(tail, 0, sizeof tail);
  }
  // A position past the new end moves to it (position 30, length 20 gives 20). A failure earlier
  // in the function outranks this call's code.
  const int16_t moved =
      SetPosition_SysFiles(file.reference, FromStart_SysFiles, position < length ? position : length);
  return code != NoErr_SysFiles ? code : moved;
}

}  // namespace

bool Open_IOBytes(ConstStringRef name, const void* cipherContext, uint16_t mode, ByteFile& file)
{
  return DoOpen_IOBase(name, cipherContext, mode, file);
}

bool Close_IOBytes(ByteFile& file)
{
  return DoClose_IOBase(file);
}

bool Read_IOBytes(ByteFile& file, int32_t& count, void* buffer)
{
  const int32_t wanted = count;
  if (!CanTransfer(file, count, buffer))
    return false;
  if (file.cipherContext != nullptr)
    Result_IOBase = Read_IOBlowFish(file, count, buffer);
  else
    Result_IOBase = Read_SysFiles(file.reference, count, buffer);
  // A call that moved nothing while reporting no error is reported as the end of the file.
  if (Result_IOBase == NoErr_SysFiles && count == 0 && wanted >= 0)
    Result_IOBase = EndOfFile_IOBase;
  return Result_IOBase == NoErr_SysFiles;
}

bool Write_IOBytes(ByteFile& file, int32_t& count, const void* buffer)
{
  if (!CanTransfer(file, count, buffer))
    return false;
  if (file.cipherContext != nullptr)
    Result_IOBase = Write_IOBlowFish(file, count, buffer);
  else
    Result_IOBase = Write_SysFiles(file.reference, count, buffer);
  return Result_IOBase == NoErr_SysFiles;
}

bool ReadLine_IOBytes(ByteFile& file, int32_t& count, char* buffer)
{
  const int32_t capacity = count;
  if (buffer == nullptr) {
    count = 0;
    return Fail(GeneralError_IOBase);
  }
  int32_t n = capacity;
  if (!Read_IOBytes(file, n, buffer)) {
    // Nothing was read: the buffer becomes an empty string when it has room for one.
    if (n == 0) {
      if (capacity > 0)
        buffer[0] = 0;
      count = 0;
      return false;
    }
    // A failure other than the end of the file returns the bytes already read, NUL-terminated when
    // there is room.
    if (Result_IOBase != EndOfFile_IOBase) {
      if (n < capacity)
        buffer[n] = 0;
      count = n;
      return false;
    }
    Result_IOBase = NoError_IOBase;  // the last line of the file, without a line end
  }
  for (int32_t i = 0; i < n; ++i) {
    const char c = buffer[i];
    if (c == '\r' || c == '\n' || c == 0) {
      // Example: capacity 10 and "ab\r\ncdefgh" give n 10 and a CR at i 2, so back is 7. The LF
      // that follows lowers it to 6, and stepping back 6 leaves the position at 'c'.
      int32_t back = n - i - 1;
      if (c == '\r' && i + 1 < n && buffer[i + 1] == '\n')
        --back;
      buffer[i] = 0;
      count = i;
      // Mode 2 steps back from the current position over the bytes read past the line end.
      if (back > 0 && !SetPosition_IOBytes(file, 2, -back))
        return false;
      Result_IOBase = NoError_IOBase;
      return true;
    }
  }
  // No line end was among the n bytes read, so all of them are the line and the rest follows in
  // the next call.
  if (n < capacity)
    buffer[n] = 0;
  count = n;
  return true;
}

bool WriteLine_IOBytes(ByteFile& file, int32_t& count, const char* buffer)
{
  int32_t written = 0;
  // The text is written only when count is at least 1. On failure count is what was written, and
  // no line end follows.
  if (count >= 1) {
    written = count;
    if (!Write_IOBytes(file, written, buffer)) {
      count = written;
      return false;
    }
  }
  // A line end is at most CR LF, plus its NUL.
  char end[3];
  int32_t endCount = 0;
  LineEndMode_To_LineEndChars_IOBase(end, endCount);
  int32_t n = endCount;
  const bool ok = Write_IOBytes(file, n, end);
  // The line end's bytes are counted even when its write failed.
  count = written + n;
  return ok;
}

bool GetPosition_IOBytes(ByteFile& file, int32_t& position)
{
  return Query32(file, GetPosition_SysFiles, position);
}

bool SetPosition_IOBytes(ByteFile& file, int16_t mode, int32_t offset)
{
  if (!file.open)
    return Fail(NotOpen_IOBase);
  int16_t from;
  // The public modes 0, 1 and 2 map to the file system's start, end and mark; any other mode is
  // refused before the file system sees it.
  switch (mode) {
  case 0: from = FromStart_SysFiles; break;
  case 1: from = FromEnd_SysFiles; break;
  case 2: from = FromMark_SysFiles; break;
  default: return Fail(BadPositionMode_IOBase);
  }
  Result_IOBase = SetPosition_SysFiles(file.reference, from, offset);
  return Result_IOBase == NoErr_SysFiles;
}

bool GetLength_IOBytes(ByteFile& file, int32_t& length)
{
  return Query32(file, GetLength_SysFiles, length);
}

bool SetLength_IOBytes(ByteFile& file, int32_t length)
{
  if (!file.open)
    return Fail(NotOpen_IOBase);
  // Only a length of 0 or more takes the enciphered path; a negative one goes to the file system
  // unchanged.
  if (file.cipherContext != nullptr && length >= 0)
    Result_IOBase = SetEncipheredLength(file, length);
  else
    Result_IOBase = SetLength_SysFiles(file.reference, length);
  return Result_IOBase == NoErr_SysFiles;
}

// A plain file's position and length are the file system's own 64-bit values;
// the enciphered layer keeps its blocks within 32 bits.
bool Plain64(const ByteFile& file)
{
  if (!file.open)
    return Fail(NotOpen_IOBase);
  // The 64-bit calls talk to the file system directly, so an enciphered descriptor would skip its
  // cipher.
  if (file.cipherContext != nullptr)
    return Fail(GeneralError_IOBase);
  return true;
}

bool SetPosition64_IOBytes(ByteFile& file, int64_t offset)
{
  if (!Plain64(file))
    return false;
  Result_IOBase = SetPosition_SysFiles(file.reference, FromStart_SysFiles, offset);
  return Result_IOBase == NoErr_SysFiles;
}

bool GetLength64_IOBytes(ByteFile& file, int64_t& length)
{
  length = 0;
  if (!Plain64(file))
    return false;
  Result_IOBase = GetLength_SysFiles(file.reference, length);
  return Result_IOBase == NoErr_SysFiles;
}

bool SetLength64_IOBytes(ByteFile& file, int64_t length)
{
  if (!Plain64(file))
    return false;
  Result_IOBase = SetLength_SysFiles(file.reference, length);
  return Result_IOBase == NoErr_SysFiles;
}

bool ReadAt64_IOBytes(ByteFile& file, int64_t position, int32_t& count, void* buffer)
{
  const int32_t wanted = count;
  if (!CanTransfer(file, count, buffer))
    return false;
  if (!Plain64(file)) {
    count = 0;
    return false;
  }
  Result_IOBase = ReadAt_SysFiles(file.reference, position, count, buffer);
  if (Result_IOBase == NoErr_SysFiles && count == 0 && wanted >= 0)
    Result_IOBase = EndOfFile_IOBase;
  return Result_IOBase == NoErr_SysFiles;
}

bool WriteAt64_IOBytes(ByteFile& file, int64_t position, int32_t& count, const void* buffer)
{
  if (!CanTransfer(file, count, buffer))
    return false;
  if (!Plain64(file)) {
    count = 0;
    return false;
  }
  Result_IOBase = WriteAt_SysFiles(file.reference, position, count, buffer);
  return Result_IOBase == NoErr_SysFiles;
}

bool LoadFile_IOBytes(ConstStringRef name, const void* cipherContext, int32_t& size, void* buffer)
{
  // The buffer's capacity; size is zeroed so that every early failure reports nothing read.
  const int32_t room = size;
  size = 0;
  ByteFile file{-1, nullptr, 0, false};
  if (!Open_IOBytes(name, cipherContext, ModeRead_IOBase, file))
    return false;
  int32_t length = 0;
  if (!GetLength_IOBytes(file, length)) {
    CloseKeeping(file);
    return false;
  }
  // Example: room 100 and length 150 read 100 bytes, and the check below then gives -41.
  size = room < length ? room : length;
  if (size > 0 && !Read_IOBytes(file, size, buffer)) {
    CloseKeeping(file);
    return false;
  }
  // A negative room leaves size negative, since no read happens; it is reported as 0.
  if (size < 0)
    size = 0;
  if (!Close_IOBytes(file))
    return false;
  // The buffer held only the start of the file: the caller must not take it
  // for the whole, and "no error" would say it may.
  if (size != length)
    return Fail(WillNotFit_IOBase);
  return true;
}

bool SaveFile_IOBytes(ConstStringRef name, const void* cipherContext, int32_t& count,
                      const void* buffer)
{
  // The part copies count before SaveFileParts_IOBytes zeroes it through the same reference.
  const FilePart part{buffer, count};
  return SaveFileParts_IOBytes(name, cipherContext, &part, 1, count);
}

bool SaveFileParts_IOBytes(ConstStringRef name, const void* cipherContext, const FilePart* parts,
                           int32_t partCount, int32_t& count)
{
  count = 0;
  char path[256];
  // An empty name or a path that is too long fails here with -37 or -1, before anything is
  // created.
  if (!FullPath_IOBase(name, path))
    return false;
  if (parts == nullptr && partCount > 0)
    return Fail(GeneralError_IOBase);
  for (int32_t i = 0; i < partCount; ++i)
    if (parts[i].bytes == nullptr && parts[i].count > 0)
      return Fail(GeneralError_IOBase);
  char temp[1024];
  int16_t reference = -1;
  Result_IOBase = CreateTemporary_SysFiles(path, temp, int32_t(sizeof temp) - 1, reference);
  if (Result_IOBase == FileNotFound_IOBase) {
    FileInfo_SysFiles info;
    if (GetInfo_SysFiles(path, info) != NoErr_SysFiles || !info.IsFolder)
      Result_IOBase = NotAFolder_IOBase;  // the folder to save in is missing
  }
  if (Result_IOBase != NoErr_SysFiles)
    return false;
  // The descriptor is built from the temporary file's reference and marked open, so Write_IOBytes
  // and Close_IOBytes accept it.
  ByteFile file{reference, cipherContext, uint16_t(ModeRead_IOBase | ModeWrite_IOBase | ModeCreate_IOBase |
                                                   ModeTruncate_IOBase), true};
  bool ok = true;
  for (int32_t i = 0; ok && i < partCount; ++i) {
    int32_t n = parts[i].count;
    // n comes back as the bytes actually written, so count includes a failed part's partial write.
    ok = n <= 0 || Write_IOBytes(file, n, parts[i].bytes);
    count += n;
  }
  if (ok) {
    // The flush comes before the close and the replace, so the target is only replaced by data
    // already on disk.
    Result_IOBase = Flush_SysFiles(file.reference);
    ok = Result_IOBase == NoErr_SysFiles;
  }
  if (ok)
    ok = Close_IOBytes(file);
  else
    CloseKeeping(file);
  if (ok) {
    Result_IOBase = ReplaceFile_SysFiles(temp, path);
    ok = Result_IOBase == NoErr_SysFiles;
  }
  // On any failure after creation the temporary file is deleted, and the first failure's code is
  // kept.
  if (!ok) {
    const int16_t code = Result_IOBase;
    Delete_SysFiles(temp);
    Result_IOBase = code;
    return false;
  }
  return true;
}
