#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/Strings.h"

// The named-buffer heap: one pool of memory taken from the system on first use,
// handed out in segments to named buffers that stand in a hierarchy of
// directories, so any module finds a buffer by its path ("/Shell/List").

enum class BufferOrganization : uint8_t {
  block = 0,      // one contiguous data block
  directory = 1,  // named entries, each a further buffer
  heap = 2,       // blocks allocated and freed by the owner
  text = 3,       // lines of text (BufferText)
};

// One piece of pool memory owned by a buffer.
struct BufferSegment {
  BufferSegment* next;
  void* address;
  int32_t size;
};

// A free block of a buffer's heap (or a free range of the pool): its first two
// words, the rest of the block is unused memory.
struct BufferFreeBlock {
  BufferFreeBlock* next;
  std::size_t size;
};

// One per named buffer; a buffer's handle is the address of its descriptor and
// nullptr stands for "no buffer".
struct BufferDescriptor {
  char name[32];
  uint8_t tag[128];
  BufferDescriptor* parent;
  void* data;
  int32_t size;
  BufferOrganization organization;
  BufferSegment* segments;
  BufferFreeBlock* free;
};

// What a directory's data pointer refers to.
struct BufferDirectoryHeader {
  BufferDescriptor** entries;  // handles sorted by name (Compare_Strings)
  int32_t capacity;            // bytes of the entry vector
  int32_t used;                // bytes in use
};

constexpr int32_t NameLength_Buffer = 31;         // characters of a name
constexpr int32_t TagSize_Buffer = 128;
constexpr int32_t Granule_Buffer = 16;            // heap allocations are multiples of it
constexpr int32_t SegmentUnit_Buffer = 2048;      // segments and blocks are multiples of it
constexpr int32_t DirectoryGrowth_Buffer = 32;    // handles added when an entry vector grows

// Pool sizes in KB (1024 bytes), set by Define_Program before the first allocation.
extern int32_t DefBufferHeap_Buffer;     // requested pool size, 16000
extern int32_t DefBufferHeapMin_Buffer;  // below it the start-up warns, 3600
extern int32_t DefAllocHeapMin_Buffer;   // smallest pool accepted, 400

// The services of the application environment the heap needs. They start with
// headless answers (the message to standard error, the default button) and the
// application environment installs its real alerts over them.
using BufferMessageProc = void (*)(ConstStringRef message);
using BufferChoiceProc = int32_t (*)(ConstStringRef message, ConstStringRef button1,
                                     ConstStringRef button2, ConstStringRef button3,
                                     int32_t defaultButton);
extern BufferMessageProc AlertAndExit_Buffer;  // the fatal-error exit (AlertAndExit_MacEnv)
extern BufferChoiceProc Choice_Buffer;         // the choice alert (Choice_Alert), 1..3
extern BufferMessageProc OKAlert_Buffer;       // the one-button alert (OK_Alert)

// Where the pool's memory comes from: a system allocator that may refuse
// (nullptr). The heap starts with the C library's; the platform may replace it
// before the first allocation.
using BufferNewPtrProc = void* (*)(std::size_t size);
using BufferDisposePtrProc = void (*)(void* block);
extern BufferNewPtrProc NewPtr_Buffer;
extern BufferDisposePtrProc DisposePtr_Buffer;

// Empty root directory, which is also the default directory; no pool yet.
void InitModule_Buffer();
// Creates the buffer, or empties an existing non-directory buffer of that path
// and gives it the new organization; nullptr on failure.
BufferDescriptor* Create_Buffer(ConstStringRef path, BufferOrganization organization);
// The existing buffer when it has that organization (nullptr when another),
// else a new one.
BufferDescriptor* Enter_Buffer(ConstStringRef path, BufferOrganization organization);
// A path ending in '/' (and "/") gives the directory itself; "" gives nullptr.
BufferDescriptor* Lookup_Buffer(ConstStringRef path);
// Deletes the buffer with all its memory and sets the handle to nullptr; a
// directory that still has entries (and the root) stays, the handle unchanged.
void Delete_Buffer(BufferDescriptor*& handle);
// Moves the buffer to a new name, possibly another directory; the new handle
// (the old one is then invalid), the same handle when the name is taken, or
// nullptr.
BufferDescriptor* Rename_Buffer(BufferDescriptor* handle, ConstStringRef newPath);
// "/Shell/List"; the root gives "/", nullptr an empty text.
void GetSpec_Buffer(BufferDescriptor* handle, StringRef text);
void GetName_Buffer(BufferDescriptor* handle, StringRef text);
void SetDefaultDirectory_Buffer(BufferDescriptor* handle);
BufferDescriptor* GetDefaultDirectory_Buffer();
// A block of the buffer's heap, not cleared; nullptr on failure, for a nullptr
// handle or for size 0.
void Allocate_Buffer(BufferDescriptor* handle, int32_t size, void*& address);
// Gives back a block of the size it was allocated with; address := nullptr.
void Deallocate_Buffer(BufferDescriptor* handle, int32_t size, void*& address);
// The single data block of a block buffer that has none yet.
void AllocateBlock_Buffer(BufferDescriptor* handle, int32_t size, void*& address);
// heap for nullptr.
BufferOrganization GetOrganization_Buffer(BufferDescriptor* handle);
void GetHeader_Buffer(BufferDescriptor* handle, BufferOrganization& organization, void*& data,
                      int32_t& size);
void SetHeader_Buffer(BufferDescriptor* handle, void* data, int32_t size);
void SetTagField_Buffer(BufferDescriptor* handle, const void* bytes, int32_t length);
void GetTagField_Buffer(BufferDescriptor* handle, void* bytes, int32_t length);
// Bytes obtained from the system, bytes given to buffers, bytes still free.
void GetMemoryInfo_Buffer(int32_t& total, int32_t& used, int32_t& free);
// Returns every block obtained from the system; every buffer is invalid after it.
void Shutdown_Buffer();
// Rounded up to a multiple of 16.
int32_t AllocationSize_Buffer(int32_t size);
// Below 3 unchanged, 3 and 4 give 4, above 4 rounded up to a multiple of 8.
int32_t AlignedSize_Buffer(int32_t size);
