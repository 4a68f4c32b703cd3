#include "runtime/Buffer.h"
#include "runtime/BufferInternal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/sys/SysText.h"
#include "runtime/Decode.h"

int32_t DefBufferHeap_Buffer = 16000;
int32_t DefBufferHeapMin_Buffer = 3600;
int32_t DefAllocHeapMin_Buffer = 400;

namespace {

// Headless answers until the application environment installs its alerts: the
// message goes to standard error, a choice takes its default button.
void WriteToStderr(ConstStringRef message) {
  std::string text = Utf8FromRoman_SysText(message.Chars, Length_Strings(message));
  if (!text.empty()) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
  }
}

int32_t HeadlessChoice(ConstStringRef message, ConstStringRef, ConstStringRef, ConstStringRef,
                       int32_t defaultButton) {
  WriteToStderr(message);
  return defaultButton;
}

void* SystemNewPtr(std::size_t size) { return std::malloc(size); }
void SystemDisposePtr(void* block) { std::free(block); }

}  // namespace

BufferMessageProc AlertAndExit_Buffer = WriteToStderr;
BufferChoiceProc Choice_Buffer = HeadlessChoice;
BufferMessageProc OKAlert_Buffer = WriteToStderr;
BufferNewPtrProc NewPtr_Buffer = SystemNewPtr;
BufferDisposePtrProc DisposePtr_Buffer = SystemDisposePtr;

namespace {

constexpr int64_t AddedMemoryUnit = 2097152;   // the pool grows by this much at least
constexpr int64_t SetupStep = 131072;          // a refused pool request is retried this much smaller
constexpr int64_t LeftToSystem = 256000;       // what the pool leaves the system when it can
constexpr int32_t SystemBlockListGrowth = 100;
constexpr std::size_t SegmentRecordSize = sizeof(BufferSegment);
constexpr std::size_t EntrySize = sizeof(BufferDescriptor*);

static_assert(sizeof(BufferFreeBlock) <= std::size_t(Granule_Buffer),
              "a free block's two words must fit in one granule");

BufferDescriptor Root;
BufferDescriptor* DefaultDirectory = &Root;
std::vector<void*> SystemBlocks;  // for release at program end
BufferFreeBlock* PoolFree = nullptr;
int64_t TotalAllocated = 0;
bool SettingUpPool = false;

ConstStringRef Text(const char* text) { return ConstStringRef(text, int32_t(std::strlen(text))); }

int64_t RoundUp(int64_t value, int64_t unit) { return (value + unit - 1) / unit * unit; }

char* Bytes(void* p) { return static_cast<char*>(p); }

// Internal consistency check: "Continue" lets the caller report failure,
// "BREAK" (the default) ends the process at once.
bool ConsistencyFault(const char* message) {
  int32_t answer = Choice_Buffer(Text(message), Text("Continue"), Text("BREAK"), Text(""), 2);
  if (answer == 1) return false;
  OKAlert_Buffer(Text("BREAK called"));
  std::abort();
}

// ---- free lists (a buffer's heap and the pool share the form) ----

// Each list's index, by the address of the list's head (a descriptor's free
// field or the pool's). An index whose head is not the list's any more (the
// list was emptied or its descriptor reused) is built again from the list.
std::unordered_map<BufferFreeBlock**, BufferFreeIndex> FreeIndexes;

// The list used last: a run of allocations mostly works on one heap. (An
// element of the map keeps its address while others come and go.)
BufferFreeBlock** LastHead = nullptr;
BufferFreeIndex* LastIndex = nullptr;

BufferFreeIndex& IndexOf(BufferFreeBlock*& head) {
  if (LastHead != &head) {
    LastIndex = &FreeIndexes[&head];
    LastHead = &head;
  }
  BufferFreeIndex& index = *LastIndex;
  if (index.mirrored != head) {
    index.Clear();
    for (BufferFreeBlock* block = head; block != nullptr; block = block->next) {
      index.Append(Bytes(block), block->size);
    }
    index.mirrored = head;
  }
  return index;
}

// The list is emptied (or its head goes away with its descriptor).
void ForgetIndex(BufferFreeBlock*& head) {
  if (LastHead == &head) LastHead = nullptr;
  FreeIndexes.erase(&head);
}

BufferFreeBlock* BlockAt(const BufferFreeIndex& index, uint32_t node) {
  return node == BufferFreeIndex::None ? nullptr
                                       : reinterpret_cast<BufferFreeBlock*>(index.Start(node));
}

// Links block after prev (or at the head).
void LinkAfter(BufferFreeBlock*& head, BufferFreeBlock* prev, BufferFreeBlock* block) {
  if (prev != nullptr) {
    prev->next = block;
  } else {
    head = block;
  }
}

// Inserts [address, address + size) in address order, merged with touching
// neighbours. A range that overlaps a free block is already free (a block given
// back twice): it is refused, since linking it again would hand the same
// memory out twice.
bool InsertFree(BufferFreeBlock*& head, void* address, std::size_t size) {
  BufferFreeIndex& index = IndexOf(head);
  char* start = Bytes(address);
  char* end = start + size;
  uint32_t below = BufferFreeIndex::None;
  uint32_t above = BufferFreeIndex::None;
  index.Around(start, below, above);
  BufferFreeBlock* prev = BlockAt(index, below);
  BufferFreeBlock* next = BlockAt(index, above);
  if (prev != nullptr && Bytes(prev) + prev->size > start) return false;
  if (next != nullptr && Bytes(next) < end) return false;
  const bool mergesNext = next != nullptr && Bytes(next) == end;
  if (prev != nullptr && Bytes(prev) + prev->size == start) {
    prev->size += size;
    if (mergesNext) {
      index.Remove(Bytes(next));
      prev->size += next->size;
      prev->next = next->next;
    }
    index.Change(Bytes(prev), Bytes(prev), prev->size);
    index.mirrored = head;
    return true;
  }
  auto* block = reinterpret_cast<BufferFreeBlock*>(start);
  block->size = size;
  if (mergesNext) {
    block->size += next->size;
    block->next = next->next;
    index.Change(Bytes(next), start, block->size);
  } else {
    block->next = next;
    index.Insert(start, block->size);
  }
  LinkAfter(head, prev, block);
  index.mirrored = head;
  return true;
}

// First fit: the front n bytes of the first free block (in address order) that
// holds them.
void* TakeFirstFit(BufferFreeBlock*& head, std::size_t n) {
  BufferFreeIndex& index = IndexOf(head);
  uint32_t below = BufferFreeIndex::None;
  BufferFreeBlock* block = BlockAt(index, index.FirstFit(n, below));
  if (block == nullptr) return nullptr;
  BufferFreeBlock* rest = block->next;
  if (block->size > n) {
    auto* tail = reinterpret_cast<BufferFreeBlock*>(Bytes(block) + n);
    tail->next = block->next;
    tail->size = block->size - n;
    rest = tail;
    index.Change(Bytes(block), Bytes(tail), tail->size);
  } else {
    index.Remove(Bytes(block));
  }
  LinkAfter(head, BlockAt(index, below), rest);
  index.mirrored = head;
  return block;
}

// Takes a range that lies inside one free block off the list.
bool RemoveFree(BufferFreeBlock*& head, void* address, std::size_t size) {
  BufferFreeIndex& index = IndexOf(head);
  char* start = Bytes(address);
  BufferFreeBlock* block = BlockAt(index, index.AtOrBelow(start));
  if (block == nullptr || Bytes(block) + block->size <= start) {
    return ConsistencyFault("Fatal error 1 in 'Buffer.RemoveFree'!");
  }
  char* blockEnd = Bytes(block) + block->size;
  if (start + size > blockEnd) return ConsistencyFault("Fatal error 2 in 'Buffer.RemoveFree'!");
  BufferFreeBlock* prev = BlockAt(index, index.Below(Bytes(block)));
  index.Remove(Bytes(block));
  BufferFreeBlock* after = block->next;
  if (start + size < blockEnd) {
    auto* tail = reinterpret_cast<BufferFreeBlock*>(start + size);
    tail->next = after;
    tail->size = std::size_t(blockEnd - (start + size));
    after = tail;
    index.Insert(Bytes(tail), tail->size);
  }
  if (start > Bytes(block)) {
    block->size = std::size_t(start - Bytes(block));
    block->next = after;
    index.Insert(Bytes(block), block->size);
  } else {
    LinkAfter(head, prev, after);
  }
  index.mirrored = head;
  return true;
}

// ---- the pool ----

void RecordSystemBlock(void* block, int64_t size) {
  if (SystemBlocks.size() == SystemBlocks.capacity()) {
    SystemBlocks.reserve(SystemBlocks.capacity() + SystemBlockListGrowth);
  }
  SystemBlocks.push_back(block);
  TotalAllocated += size;
  InsertFree(PoolFree, block, std::size_t(size));
}

void AmountText(int64_t granted, char (&text)[32]) {
  Clear_Strings(text);
  if (granted > 1048576) {
    Fixed_Decode(double(granted) / 1048576.0, text, 8, 1);
    Concat_Strings(text, " Mb");
  } else {
    Fixed_Decode(double(granted) / 1024.0, text, 8, 1);
    Concat_Strings(text, " kb");
  }
  TrimLeading_Strings(text, ' ');
}

bool SetupMemory() {
  if (SettingUpPool) return false;
  SettingUpPool = true;
  int64_t requested = int64_t(DefBufferHeap_Buffer) * 1024;
  int64_t warning = int64_t(DefBufferHeapMin_Buffer) * 1024;
  int64_t floor = int64_t(DefAllocHeapMin_Buffer) * 1024;
  int64_t reduced = requested > LeftToSystem ? requested - LeftToSystem : 0;
  if (requested < floor) requested = floor;
  if (requested > reduced && reduced >= warning) requested = reduced;
  // A segment's size is a signed 32-bit count, and so is the pool's.
  if (requested > INT32_MAX) requested = RoundUp(INT32_MAX - SetupStep, SetupStep);
  if (requested < floor || requested <= 0) {
    SettingUpPool = false;
    AlertAndExit_Buffer(Text("Not enough heap space."));
    return false;
  }
  void* block = nullptr;
  int64_t amount = requested;
  while (amount >= floor && amount > 0) {
    block = NewPtr_Buffer(std::size_t(amount));
    if (block != nullptr) break;
    amount -= SetupStep;
  }
  if (block == nullptr) {
    SettingUpPool = false;
    AlertAndExit_Buffer(Text("Heap allocation failed."));
    return false;
  }
  // The pool is in place before anyone is warned: an alert window lives in the
  // heap itself and would otherwise ask for the pool again.
  RecordSystemBlock(block, amount);
  SettingUpPool = false;
  if (amount < warning) {
    char amountText[32];
    AmountText(amount, amountText);
    char message[160];
    Assign_Strings(message, "WARNING: only ");
    Concat_Strings(message, amountText);
    Concat_Strings(message, " of memory could be allocated for the Buffer Heap !");
    int32_t answer =
        Choice_Buffer(ConstStringRef(message), Text("Continue"), Text("Abort"), Text(""), 1);
    if (answer == 2) AlertAndExit_Buffer(Text(""));
  }
  return true;
}

void AddSystemMemory(int64_t n) {
  for (int64_t amount = n > AddedMemoryUnit ? n : AddedMemoryUnit; amount >= AddedMemoryUnit;
       amount -= AddedMemoryUnit) {
    void* block = NewPtr_Buffer(std::size_t(amount));
    if (block != nullptr) {
      RecordSystemBlock(block, amount);
      return;
    }
  }
}

void* TakeSegment(int64_t n) {
  if (PoolFree == nullptr && !SetupMemory()) return nullptr;
  void* segment = TakeFirstFit(PoolFree, std::size_t(n));
  if (segment == nullptr) {
    AddSystemMemory(n);
    segment = TakeFirstFit(PoolFree, std::size_t(n));
  }
  return segment;
}

void ReturnSegment(void* segment, std::size_t size) { InsertFree(PoolFree, segment, size); }

// The heap that holds a buffer's segment records: its parent's (the root's own).
BufferDescriptor* RecordHeap(BufferDescriptor* handle) {
  return handle == &Root ? &Root : handle->parent;
}

// Returns every segment to the pool and every segment record to the heap that
// held it.
void ReleaseSegments(BufferDescriptor* handle) {
  BufferDescriptor* recordHeap = RecordHeap(handle);
  BufferSegment* record = handle->segments;
  handle->segments = nullptr;
  ForgetIndex(handle->free);
  handle->free = nullptr;
  while (record != nullptr) {
    BufferSegment* next = record->next;
    ReturnSegment(record->address, std::size_t(record->size));
    void* address = record;
    Deallocate_Buffer(recordHeap, int32_t(SegmentRecordSize), address);
    record = next;
  }
}

void SetUp(BufferDescriptor* handle, const char (&name)[32], BufferDescriptor* parent,
           BufferOrganization organization) {
  std::memcpy(handle->name, name, sizeof handle->name);
  std::memset(handle->tag, 0, sizeof handle->tag);
  handle->parent = parent;
  handle->data = nullptr;
  handle->size = 0;
  handle->organization = organization;
  handle->segments = nullptr;
  ForgetIndex(handle->free);
  handle->free = nullptr;
}

// The root is a directory from the start, so that a buffer entered before
// InitModule_Buffer (a notebook line written early) finds a sound root.
[[maybe_unused]] const bool RootIsSetUp = [] {
  char empty[32] = {};
  SetUp(&Root, empty, &Root, BufferOrganization::directory);
  return true;
}();

// ---- directories ----

BufferDirectoryHeader* Header(BufferDescriptor* directory) {
  if (directory == nullptr || directory->organization != BufferOrganization::directory) return nullptr;
  return static_cast<BufferDirectoryHeader*>(directory->data);
}

int32_t EntryCount(const BufferDirectoryHeader* header) { return header->used / int32_t(EntrySize); }

// Binary search; found: the handle and its index; else nullptr and the index
// at which the name would stand.
BufferDescriptor* Find(BufferDescriptor* directory, const char (&name)[32], int32_t& index) {
  index = 0;
  BufferDirectoryHeader* header = Header(directory);
  if (header == nullptr || header->entries == nullptr) return nullptr;
  int32_t low = 0;
  int32_t high = EntryCount(header) - 1;
  while (low <= high) {
    int32_t middle = (low + high) / 2;
    BufferDescriptor* entry = header->entries[middle];
    int32_t order = Compare_Strings(entry->name, name);
    if (order == 0) {
      index = middle;
      return entry;
    }
    if (order < 0) {
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  index = low;
  return nullptr;
}

bool IndexOf(BufferDescriptor* directory, BufferDescriptor* handle, int32_t& index) {
  if (Find(directory, handle->name, index) == handle) return true;
  return ConsistencyFault("Fatal error in 'Buffer.RemoveEntry'!");
}

bool EnsureDirectoryHeader(BufferDescriptor* directory) {
  if (directory->data != nullptr) return true;
  void* header = nullptr;
  void* entries = nullptr;
  Allocate_Buffer(directory, int32_t(sizeof(BufferDirectoryHeader)), header);
  if (header == nullptr) return false;
  Allocate_Buffer(directory, int32_t(DirectoryGrowth_Buffer * EntrySize), entries);
  if (entries == nullptr) {
    Deallocate_Buffer(directory, int32_t(sizeof(BufferDirectoryHeader)), header);
    return false;
  }
  auto* h = static_cast<BufferDirectoryHeader*>(header);
  h->entries = static_cast<BufferDescriptor**>(entries);
  h->capacity = int32_t(DirectoryGrowth_Buffer * EntrySize);
  h->used = 0;
  directory->data = h;
  directory->size = int32_t(sizeof(BufferDirectoryHeader));
  return true;
}

// Puts a handle into the entry vector at index, growing a full vector by 32.
bool InsertEntry(BufferDescriptor* directory, BufferDescriptor* handle, int32_t index) {
  BufferDirectoryHeader* header = Header(directory);
  if (header->used >= header->capacity) {
    int32_t capacity = header->capacity + int32_t(DirectoryGrowth_Buffer * EntrySize);
    void* vector = nullptr;
    Allocate_Buffer(directory, capacity, vector);
    if (vector == nullptr) return false;
    std::memcpy(vector, header->entries, std::size_t(header->used));
    void* old = header->entries;
    Deallocate_Buffer(directory, header->capacity, old);
    header->entries = static_cast<BufferDescriptor**>(vector);
    header->capacity = capacity;
  }
  int32_t count = EntryCount(header);
  std::memmove(header->entries + index + 1, header->entries + index,
               std::size_t(count - index) * EntrySize);
  header->entries[index] = handle;
  header->used += int32_t(EntrySize);
  return true;
}

void RemoveEntryAt(BufferDescriptor* directory, int32_t index) {
  BufferDirectoryHeader* header = Header(directory);
  int32_t count = EntryCount(header);
  std::memmove(header->entries + index, header->entries + index + 1,
               std::size_t(count - index - 1) * EntrySize);
  header->used -= int32_t(EntrySize);
}

void FreeDescriptor(BufferDescriptor* directory, BufferDescriptor* handle) {
  void* address = handle;
  Deallocate_Buffer(directory, int32_t(sizeof(BufferDescriptor)), address);
}

// A new descriptor in the directory's heap, entered at index; the caller fills it.
BufferDescriptor* NewEntry(BufferDescriptor* directory, int32_t index) {
  void* address = nullptr;
  Allocate_Buffer(directory, int32_t(sizeof(BufferDescriptor)), address);
  if (address == nullptr) return nullptr;
  auto* handle = static_cast<BufferDescriptor*>(address);
  if (!InsertEntry(directory, handle, index)) {
    FreeDescriptor(directory, handle);
    return nullptr;
  }
  return handle;
}

// Splits a path into its directory and last name (cut to 31 characters).
bool ResolvePath(ConstStringRef path, BufferDescriptor*& directory, char (&name)[32]) {
  int32_t length = Length_Strings(path);
  if (length == 0) return false;
  BufferDescriptor* current = DefaultDirectory;
  int32_t i = 0;
  if (path.Chars[0] == '/') {
    current = &Root;
    i = 1;
  }
  for (;;) {
    int32_t j = i;
    while (j < length && path.Chars[j] != '/') ++j;
    int32_t n = j - i < NameLength_Buffer ? j - i : NameLength_Buffer;
    std::memcpy(name, path.Chars + i, std::size_t(n));
    name[n] = '\0';
    if (j == length) {
      directory = current;
      return true;
    }
    if (j == i) return false;
    int32_t index = 0;
    BufferDescriptor* next = Find(current, name, index);
    if (next == nullptr || next->organization != BufferOrganization::directory) return false;
    current = next;
    i = j + 1;
  }
}

// Creates or (create) empties the buffer of a path; with create false an
// existing buffer is returned unchanged when its organization matches.
BufferDescriptor* MakeBuffer(ConstStringRef path, BufferOrganization organization, bool create) {
  BufferDescriptor* directory = nullptr;
  char name[32];
  if (!ResolvePath(path, directory, name) || name[0] == '\0') return nullptr;
  if (!EnsureDirectoryHeader(directory)) return nullptr;
  int32_t index = 0;
  BufferDescriptor* existing = Find(directory, name, index);
  if (existing != nullptr) {
    if (!create) return existing->organization == organization ? existing : nullptr;
    if (existing->organization == BufferOrganization::directory) return nullptr;
    ReleaseSegments(existing);
    SetUp(existing, name, directory, organization);
    return existing;
  }
  BufferDescriptor* handle = NewEntry(directory, index);
  if (handle != nullptr) SetUp(handle, name, directory, organization);
  return handle;
}

bool Inside(BufferDescriptor* directory, BufferDescriptor* handle) {
  for (BufferDescriptor* d = directory;; d = d->parent) {
    if (d == handle) return true;
    if (d == &Root) return false;
  }
}

}  // namespace

void InitModule_Buffer() { Shutdown_Buffer(); }

BufferDescriptor* Create_Buffer(ConstStringRef path, BufferOrganization organization) {
  return MakeBuffer(path, organization, true);
}

BufferDescriptor* Enter_Buffer(ConstStringRef path, BufferOrganization organization) {
  return MakeBuffer(path, organization, false);
}

BufferDescriptor* Lookup_Buffer(ConstStringRef path) {
  BufferDescriptor* directory = nullptr;
  char name[32];
  if (!ResolvePath(path, directory, name)) return nullptr;
  if (name[0] == '\0') return directory;
  int32_t index = 0;
  return Find(directory, name, index);
}

void Delete_Buffer(BufferDescriptor*& handle) {
  // The root is no entry of any directory: it cannot go.
  if (handle == nullptr || handle == &Root) return;
  BufferDirectoryHeader* header = Header(handle);
  if (header != nullptr && header->used > 0) return;
  BufferDescriptor* parent = handle->parent;
  int32_t index = 0;
  if (!IndexOf(parent, handle, index)) return;
  ReleaseSegments(handle);
  RemoveEntryAt(parent, index);
  if (DefaultDirectory == handle) DefaultDirectory = &Root;
  FreeDescriptor(parent, handle);
  handle = nullptr;
}

BufferDescriptor* Rename_Buffer(BufferDescriptor* handle, ConstStringRef newPath) {
  if (handle == nullptr || handle == &Root) return nullptr;
  BufferDescriptor* directory = nullptr;
  char name[32];
  if (!ResolvePath(newPath, directory, name) || name[0] == '\0') return nullptr;
  // A directory moved into itself would leave the tree and take its contents with it.
  if (Inside(directory, handle)) return nullptr;
  if (!EnsureDirectoryHeader(directory)) return nullptr;
  int32_t index = 0;
  if (Find(directory, name, index) != nullptr) return handle;
  BufferDescriptor* oldParent = handle->parent;
  int32_t oldIndex = 0;
  if (!IndexOf(oldParent, handle, oldIndex)) return nullptr;

  BufferDescriptor* moved = NewEntry(directory, index);
  if (moved == nullptr) return nullptr;
  *moved = *handle;
  std::memcpy(moved->name, name, sizeof moved->name);
  moved->parent = directory;

  if (directory != oldParent) {
    // Segment records live in the parent's heap: the new parent gets its own.
    BufferSegment* first = nullptr;
    BufferSegment** link = &first;
    bool complete = true;
    for (BufferSegment* record = handle->segments; record != nullptr; record = record->next) {
      void* address = nullptr;
      Allocate_Buffer(directory, int32_t(SegmentRecordSize), address);
      if (address == nullptr) {
        complete = false;
        break;
      }
      auto* copy = static_cast<BufferSegment*>(address);
      copy->next = nullptr;
      copy->address = record->address;
      copy->size = record->size;
      *link = copy;
      link = &copy->next;
    }
    if (!complete) {
      while (first != nullptr) {
        BufferSegment* next = first->next;
        void* address = first;
        Deallocate_Buffer(directory, int32_t(SegmentRecordSize), address);
        first = next;
      }
      int32_t movedIndex = 0;
      if (Find(directory, name, movedIndex) == moved) RemoveEntryAt(directory, movedIndex);
      FreeDescriptor(directory, moved);
      return nullptr;
    }
    for (BufferSegment* record = handle->segments; record != nullptr;) {
      BufferSegment* next = record->next;
      void* address = record;
      Deallocate_Buffer(oldParent, int32_t(SegmentRecordSize), address);
      record = next;
    }
    moved->segments = first;
  }

  // The free list now hangs off the new descriptor.
  LastHead = nullptr;
  if (auto entry = FreeIndexes.extract(&handle->free); !entry.empty()) {
    entry.key() = &moved->free;
    FreeIndexes.insert(std::move(entry));
  }
  // The new entry may have shifted or reallocated the old directory's vector.
  if (IndexOf(oldParent, handle, oldIndex)) RemoveEntryAt(oldParent, oldIndex);
  FreeDescriptor(oldParent, handle);
  // The entries of a moved directory still name the old descriptor as parent.
  if (BufferDirectoryHeader* header = Header(moved); header != nullptr && header->entries != nullptr) {
    for (int32_t i = 0; i < EntryCount(header); ++i) header->entries[i]->parent = moved;
  }
  if (DefaultDirectory == handle) DefaultDirectory = moved;
  return moved;
}

void GetSpec_Buffer(BufferDescriptor* handle, StringRef text) {
  Clear_Strings(text);
  if (handle == nullptr) return;
  if (handle == &Root) {
    Assign_Strings(text, "/");
    return;
  }
  std::vector<BufferDescriptor*> chain;
  for (BufferDescriptor* d = handle; d != &Root; d = d->parent) chain.push_back(d);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    Concat_Strings(text, "/");
    Concat_Strings(text, (*it)->name);
  }
}

void GetName_Buffer(BufferDescriptor* handle, StringRef text) {
  if (handle == nullptr) {
    Clear_Strings(text);
    return;
  }
  Assign_Strings(text, handle->name);
}

void SetDefaultDirectory_Buffer(BufferDescriptor* handle) {
  if (handle != nullptr && handle->organization == BufferOrganization::directory) {
    DefaultDirectory = handle;
  }
}

BufferDescriptor* GetDefaultDirectory_Buffer() { return DefaultDirectory; }

void Allocate_Buffer(BufferDescriptor* handle, int32_t size, void*& address) {
  address = nullptr;
  if (handle == nullptr || size <= 0) return;
  int64_t n = RoundUp(size, Granule_Buffer);
  address = TakeFirstFit(handle->free, std::size_t(n));
  if (address != nullptr) return;
  int64_t segmentSize = n <= SegmentUnit_Buffer ? SegmentUnit_Buffer : RoundUp(n, SegmentUnit_Buffer);
  if (segmentSize > INT32_MAX) return;
  void* segment = TakeSegment(segmentSize);
  if (segment == nullptr) return;
  InsertFree(handle->free, segment, std::size_t(segmentSize));
  void* record = nullptr;
  Allocate_Buffer(RecordHeap(handle), int32_t(SegmentRecordSize), record);
  if (record == nullptr) {
    if (RemoveFree(handle->free, segment, std::size_t(segmentSize))) {
      ReturnSegment(segment, std::size_t(segmentSize));
    }
    return;
  }
  auto* r = static_cast<BufferSegment*>(record);
  r->address = segment;
  r->size = int32_t(segmentSize);
  r->next = handle->segments;
  handle->segments = r;
  address = TakeFirstFit(handle->free, std::size_t(n));
}

void Deallocate_Buffer(BufferDescriptor* handle, int32_t size, void*& address) {
  if (handle != nullptr && address != nullptr && size >= 1) {
    InsertFree(handle->free, address, std::size_t(RoundUp(size, Granule_Buffer)));
  }
  address = nullptr;
}

void AllocateBlock_Buffer(BufferDescriptor* handle, int32_t size, void*& address) {
  address = nullptr;
  if (handle == nullptr || handle->organization != BufferOrganization::block ||
      handle->segments != nullptr || size <= 0) {
    return;
  }
  int64_t n = RoundUp(size, SegmentUnit_Buffer);
  if (n > INT32_MAX) return;
  void* block = TakeSegment(n);
  if (block == nullptr) return;
  void* record = nullptr;
  Allocate_Buffer(RecordHeap(handle), int32_t(SegmentRecordSize), record);
  if (record == nullptr) {
    ReturnSegment(block, std::size_t(n));
    return;
  }
  auto* r = static_cast<BufferSegment*>(record);
  r->address = block;
  r->size = int32_t(n);
  r->next = nullptr;
  handle->segments = r;
  handle->data = block;
  handle->size = int32_t(n);
  address = block;
}

BufferOrganization GetOrganization_Buffer(BufferDescriptor* handle) {
  return handle == nullptr ? BufferOrganization::heap : handle->organization;
}

void GetHeader_Buffer(BufferDescriptor* handle, BufferOrganization& organization, void*& data,
                      int32_t& size) {
  if (handle == nullptr) {
    data = nullptr;
    size = 0;
    return;
  }
  organization = handle->organization;
  data = handle->data;
  size = handle->size;
}

void SetHeader_Buffer(BufferDescriptor* handle, void* data, int32_t size) {
  if (handle == nullptr) return;
  handle->data = data;
  handle->size = size;
}

void SetTagField_Buffer(BufferDescriptor* handle, const void* bytes, int32_t length) {
  if (handle == nullptr || bytes == nullptr || length <= 0) return;
  std::memcpy(handle->tag, bytes, std::size_t(length < TagSize_Buffer ? length : TagSize_Buffer));
}

void GetTagField_Buffer(BufferDescriptor* handle, void* bytes, int32_t length) {
  if (handle == nullptr || bytes == nullptr || length <= 0) return;
  std::memcpy(bytes, handle->tag, std::size_t(length < TagSize_Buffer ? length : TagSize_Buffer));
}

void GetMemoryInfo_Buffer(int32_t& total, int32_t& used, int32_t& free) {
  total = 0;
  used = 0;
  free = 0;
  if (PoolFree == nullptr && !SetupMemory()) return;
  int64_t freeBytes = 0;
  for (BufferFreeBlock* range = PoolFree; range != nullptr; range = range->next) {
    freeBytes += int64_t(range->size);
  }
  auto clamp = [](int64_t v) { return v > INT32_MAX ? INT32_MAX : int32_t(v); };
  total = clamp(TotalAllocated);
  used = clamp(TotalAllocated - freeBytes);
  free = clamp(freeBytes);
}

void Shutdown_Buffer() {
  for (void* block : SystemBlocks) DisposePtr_Buffer(block);
  SystemBlocks.clear();
  SystemBlocks.shrink_to_fit();
  PoolFree = nullptr;
  FreeIndexes.clear();
  LastHead = nullptr;
  TotalAllocated = 0;
  // Every buffer went with the pool: an empty root keeps a late lookup (a
  // notebook line written during shutdown) from reading returned memory.
  char empty[32] = {};
  SetUp(&Root, empty, &Root, BufferOrganization::directory);
  DefaultDirectory = &Root;
}

int32_t AllocationSize_Buffer(int32_t size) {
  if (size <= 0) return size;
  int64_t n = RoundUp(size, Granule_Buffer);
  return n > INT32_MAX ? INT32_MAX : int32_t(n);
}

int32_t AlignedSize_Buffer(int32_t size) {
  if (size < 3) return size;
  if (size <= 4) return 4;
  int64_t n = RoundUp(size, 8);
  return n > INT32_MAX ? INT32_MAX : int32_t(n);
}
