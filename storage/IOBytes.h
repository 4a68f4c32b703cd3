#pragma once
#include <cstdint>

#include "runtime/Strings.h"
#include "storage/IOBase.h"

// Byte-stream files: open, read, write, line-wise read and write, position and
// length, close, and whole files loaded or saved in one call. Every operation
// sets Result_IOBase and answers true on success.

// mode: the ModeXxx_IOBase bits. cipherContext: nullptr for a plain file, else a
// ready Blowfish context (see BlowFish.h), which stays the caller's; every read and
// write of the descriptor then goes through the enciphered layer (IOBlowFish.h).
bool Open_IOBytes(ConstStringRef name, const void* cipherContext, uint16_t mode, ByteFile& file);
bool Close_IOBytes(ByteFile& file);
// Reads up to count bytes; count := the number read. Fewer than asked (at the
// end of the file) give false with -39.
bool Read_IOBytes(ByteFile& file, int32_t& count, void* buffer);
bool Write_IOBytes(ByteFile& file, int32_t& count, const void* buffer);
// count: the buffer's capacity on entry, the line's length on return. The line
// end (CR, LF, CR LF or NUL) is consumed and replaced by NUL in the buffer; a line
// filling the whole capacity has no NUL and the rest follows with the next call.
bool ReadLine_IOBytes(ByteFile& file, int32_t& count, char* buffer);
// Writes count characters (none below 1) and the line end of LineEndMode_IOBase;
// count grows by the line end's length.
bool WriteLine_IOBytes(ByteFile& file, int32_t& count, const char* buffer);
bool GetPosition_IOBytes(ByteFile& file, int32_t& position);
// mode 0 from the start, 1 from the end, 2 from the current position.
bool SetPosition_IOBytes(ByteFile& file, int16_t mode, int32_t offset);
bool GetLength_IOBytes(ByteFile& file, int32_t& length);
bool SetLength_IOBytes(ByteFile& file, int32_t length);
// The same for plain files of any size (an enciphered file gives -1): the
// position from the start, the length, and extending or cutting.
bool SetPosition64_IOBytes(ByteFile& file, int64_t offset);
bool GetLength64_IOBytes(ByteFile& file, int64_t& length);
bool SetLength64_IOBytes(ByteFile& file, int64_t length);
// Reads or writes count bytes of a plain file at position from the start, in
// one step and without moving the file's position (an enciphered file gives
// -1). Reading past the end gives -39; writing past it grows the file.
bool ReadAt64_IOBytes(ByteFile& file, int64_t position, int32_t& count, void* buffer);
bool WriteAt64_IOBytes(ByteFile& file, int64_t position, int32_t& count, const void* buffer);
// Reads at most size bytes of the file; size := the bytes read. True only when
// that is the whole file (a longer file gives false with -41).
bool LoadFile_IOBytes(ConstStringRef name, const void* cipherContext, int32_t& size, void* buffer);
// The file is created or its content replaced by count bytes. The bytes go to a
// new file beside it that replaces the old one only once it is complete and on
// disk, so a failure at any point leaves the old file as it was.
bool SaveFile_IOBytes(ConstStringRef name, const void* cipherContext, int32_t& count,
                      const void* buffer);

// One piece of a file's content: count bytes at bytes.
struct FilePart {
  const void* bytes;
  int32_t count;
};

// As SaveFile_IOBytes, the new content being the parts one after the other, so
// that a header, its data and a trailer need not be gathered in one block first.
// A part of count <= 0 writes nothing. count := the sum of the parts' counts, each
// cut to the bytes actually written.
bool SaveFileParts_IOBytes(ConstStringRef name, const void* cipherContext, const FilePart* parts,
                           int32_t partCount, int32_t& count);
