#include "storage/IOBlowFish.h"

#include <cstring>

#include "platform/sys/SysFiles.h"
#include "storage/BlowFish.h"

namespace {

unsigned char EncryptionBuffer[WorkSize_IOBlowFish];

// Deciphered file contents must not stay behind in a program-wide buffer.
class WipeAfterUse {
public:
  ~WipeAfterUse() { std::memset(EncryptionBuffer, 0, size_t(used_)); }
  void Use(int32_t bytes)
  {
    if (bytes > used_)
      used_ = bytes;
  }

private:
  int32_t used_ = 0;
};

int64_t RoundUpToBlock(int64_t x)
{
  return (x + BlockSize_BlowFish - 1) / BlockSize_BlowFish * BlockSize_BlowFish;
}

// The block of the file that starts at q (a multiple of 8), as the program sees it:
// min(8, n - q) bytes into `to`, deciphered when it is a whole block. The end of
// the file may cut it short; that last part is stored plain.
int16_t ReadBlockAt(const ByteFile& file, const void* context, int64_t q, int64_t n,
                    unsigned char* to, int32_t& got)
{
  got = 0;
  int16_t code = SetPosition_SysFiles(file.reference, FromStart_SysFiles, q);
  if (code != NoErr_SysFiles)
    return code;
  int32_t want = int32_t(n - q < BlockSize_BlowFish ? n - q : BlockSize_BlowFish);
  got = want;
  code = Read_SysFiles(file.reference, got, to);
  if (code != NoErr_SysFiles)
    return code;
  if (got == BlockSize_BlowFish && !Decipher_BlowFish(context, to, got))
    return GeneralError_IOBase;
  return NoErr_SysFiles;
}

int16_t PositionAndLength(const ByteFile& file, int64_t& p, int64_t& n)
{
  int16_t code = GetPosition_SysFiles(file.reference, p);
  if (code == NoErr_SysFiles)
    code = GetLength_SysFiles(file.reference, n);
  return code;
}

// One chunk of a write; written := the bytes of the chunk that reached the file.
int16_t WriteChunk(const ByteFile& file, const unsigned char* chunk, int32_t size, int32_t& written,
                   WipeAfterUse& wipe)
{
  written = 0;
  int64_t p = 0;
  int64_t n = 0;
  int16_t code = PositionAndLength(file, p, n);
  if (code != NoErr_SysFiles)
    return code;
  const int32_t d = int32_t(p % BlockSize_BlowFish);
  const int64_t start = p - d;
  unsigned char* work = EncryptionBuffer;
  // The bytes of the first block that lie before p are written back unchanged.
  if (d > 0) {
    int32_t got = 0;
    code = ReadBlockAt(file, file.cipherContext, start, n, work, got);
    wipe.Use(BlockSize_BlowFish);
    if (code == NoErr_SysFiles && got < d)
      code = EndOfFile_IOBase;
    if (code != NoErr_SysFiles)
      return code;
  }
  std::memcpy(work + d, chunk, size_t(size));
  int32_t total = d + size;
  wipe.Use(total);
  const int64_t end = p + size;
  bool filled = false;
  const int32_t t = total % BlockSize_BlowFish;
  // Ending inside the file: the rest of the last block is kept as well, so that
  // the block can be enciphered whole again.
  if (end < n && t > 0) {
    unsigned char block[BlockSize_BlowFish];
    int32_t got = 0;
    code = ReadBlockAt(file, file.cipherContext, end - t, n, block, got);
    if (code == NoErr_SysFiles && got <= t)
      code = EndOfFile_IOBase;
    if (code != NoErr_SysFiles) {
      std::memset(block, 0, sizeof block);
      return code;
    }
    std::memcpy(work + total, block + t, size_t(got - t));
    std::memset(block, 0, sizeof block);
    total += got - t;
    wipe.Use(total);
    filled = true;
  }
  if (!Encipher_BlowFish(file.cipherContext, work, total))
    return GeneralError_IOBase;
  code = SetPosition_SysFiles(file.reference, FromStart_SysFiles, start);
  if (code != NoErr_SysFiles)
    return code;
  int32_t out = total;
  code = Write_SysFiles(file.reference, out, work);
  if (code != NoErr_SysFiles) {
    const int32_t mine = out - d;
    written = mine < 0 ? 0 : (mine > size ? size : mine);
    return code;
  }
  written = size;
  if (filled)
    code = SetPosition_SysFiles(file.reference, FromStart_SysFiles, end);
  return code;
}

// One chunk of a read; delivered := the bytes put into `to`.
int16_t ReadChunk(const ByteFile& file, unsigned char* to, int32_t size, int32_t& delivered,
                  WipeAfterUse& wipe)
{
  delivered = 0;
  int64_t p = 0;
  int64_t n = 0;
  int16_t code = PositionAndLength(file, p, n);
  if (code != NoErr_SysFiles)
    return code;
  const int32_t d = int32_t(p % BlockSize_BlowFish);
  const int64_t start = p - d;
  int64_t total = d + size;
  // Ending inside the file: the whole last block is needed to decipher it, but
  // never more than the file holds (a last part of fewer than 8 bytes is plain).
  if (p + size < n) {
    total = RoundUpToBlock(total);
    if (total > n - start)
      total = n - start;
  }
  if (d > 0) {
    code = SetPosition_SysFiles(file.reference, FromStart_SysFiles, start);
    if (code != NoErr_SysFiles)
      return code;
  }
  unsigned char* work = EncryptionBuffer;
  int32_t got = int32_t(total);
  const int16_t readCode = Read_SysFiles(file.reference, got, work);
  wipe.Use(got);
  if (readCode != NoErr_SysFiles && readCode != EndOfFile_SysFiles)
    return readCode;
  if (!Decipher_BlowFish(file.cipherContext, work, got))
    return GeneralError_IOBase;
  int32_t available = got - d;
  if (available < 0)
    available = 0;
  delivered = available < size ? available : size;
  std::memcpy(to, work + d, size_t(delivered));
  code = SetPosition_SysFiles(file.reference, FromStart_SysFiles, p + delivered);
  if (code != NoErr_SysFiles)
    return code;
  return readCode;
}

}  // namespace

int16_t Read_IOBlowFish(ByteFile& file, int32_t& count, void* buffer)
{
  const int32_t wanted = count;
  count = 0;
  if (file.cipherContext == nullptr || buffer == nullptr)
    return GeneralError_IOBase;
  WipeAfterUse wipe;
  unsigned char* to = static_cast<unsigned char*>(buffer);
  while (count < wanted) {
    const int32_t size = wanted - count < ChunkSize_IOBlowFish ? wanted - count : ChunkSize_IOBlowFish;
    int32_t delivered = 0;
    const int16_t code = ReadChunk(file, to + count, size, delivered, wipe);
    count += delivered;
    if (code != NoErr_SysFiles)
      return code;
    if (delivered == 0)
      return EndOfFile_IOBase;
  }
  return NoErr_SysFiles;
}

int16_t Write_IOBlowFish(ByteFile& file, int32_t& count, const void* buffer)
{
  const int32_t wanted = count;
  count = 0;
  if (file.cipherContext == nullptr || buffer == nullptr)
    return GeneralError_IOBase;
  WipeAfterUse wipe;
  const unsigned char* from = static_cast<const unsigned char*>(buffer);
  while (count < wanted) {
    const int32_t size = wanted - count < ChunkSize_IOBlowFish ? wanted - count : ChunkSize_IOBlowFish;
    int32_t written = 0;
    const int16_t code = WriteChunk(file, from + count, size, written, wipe);
    count += written;
    if (code != NoErr_SysFiles)
      return code;
  }
  return NoErr_SysFiles;
}
