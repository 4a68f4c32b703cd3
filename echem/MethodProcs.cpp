/*
 * Keeps the method texts of the open data file set in a heap buffer whose header is a MethodStore
 * with a growable vector of slots; entries are numbered from 1, and a series finds its entry by
 * its tag. Entries move to and from a ".mth" file or a bundle item as a run of 4-byte lengths,
 * each followed by that many bytes. StoreToFile writes every entry to a temporary file, lets it
 * replace the old one and keeps it open in MethodFile. AppendToFile then adds only the entries
 * past StoredCount, unless Delete has set Rewrite, which forces a full rewrite. InitModule
 * installs the set-level wrappers as hooks.
 */
#include "echem/MethodProcs.h"

#include <cstdio>
#include <cstring>

#include "datafiles/DataFile.h"
#include "datafiles/FileIO.h"
#include "datafiles/FileMerge.h"
#include "datafiles/Pulsed.h"
#include "datafiles/TreeTools.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtEncode.h"
#include "protocols/ProtTree.h"
#include "platform/sys/SysFiles.h"
#include "storage/IOBase.h"
#include "storage/IOBytes.h"
#include "storage/IOFiles.h"
#include "storage/StimBase.h"

namespace {

// Wraps a NUL-terminated string as a ConstStringRef of its strlen length.
ConstStringRef Text(const char* s) { return ConstStringRef(s, int32_t(std::strlen(s))); }

// Yields the store only when the buffer is heap-organised and its header is exactly one
// MethodStore. Any other handle, null included, gives nullptr, which callers report as a NIL
// handle or ignore.
MethodStore* StoreOf(BufferDescriptor* handle) {
  if (handle == nullptr) return nullptr;
  BufferOrganization organization;
  void* data = nullptr;
  int32_t size = 0;
  GetHeader_Buffer(handle, organization, data, size);
  if (organization != BufferOrganization::heap || size != int32_t(sizeof(MethodStore))) return nullptr;
  return static_cast<MethodStore*>(data);
}

// The reason is looked up from the current Result_IOBase, so this must run before any other I/O
// call overwrites that result.
void FileMessage(const char* prefix, StringRef error) {
  char reason[200] = "";
  Message_IOFiles(Result_IOBase, StringRef(reason));
  Assign_Strings(error, Text(prefix));
  Concat_Strings(error, ConstStringRef(reason));
}

// The method file's name: the data file's with ".mth" for its extension.
void MethodFileName(ConstStringRef dataFileName, char (&name)[256]) {
  Assign_Strings(name, dataFileName);
  StripExtension_IOBase(StringRef(name));
  Concat_Strings(name, ".mth");
}

// The lengths are written in our byte order (little-endian) and read in the
// order the set was written in.
void PutLength(int32_t value, uint8_t (&bytes)[4]) {
  // Example: 300 (0x12C) gives the bytes 2C 01 00 00.
  const auto u = uint32_t(value);
  for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(u >> (8 * i));
}
int32_t GetLength(const uint8_t (&bytes)[4], bool littleEndian) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) {
    // For a big-endian set the bytes are taken last first. For 00 00 01 2C, i=0 takes 0x2C and i=1
    // takes 0x01 shifted by 8, which gives 300.
    const uint32_t b = bytes[littleEndian ? i : 3 - i];
    u |= b << (8 * i);
  }
  return int32_t(u);
}

// Writes entries first..Count at position; count := the bytes written.
bool AppendEntriesToFile(MethodStore* m, ByteFile& file, int32_t first, int32_t position, int32_t& count,
                         StringRef error) {
  // Cleared first so every early return reports zero bytes written.
  count = 0;
  // With nothing past the last entry (for example a bundle of an empty store), this succeeds and
  // leaves StoredCount as it was.
  if (first > m->Count) return true;
  // StoredCount stays 0 until the whole pass succeeds, so a failure partway leaves no entry marked
  // as on file.
  m->StoredCount = 0;
  if (!SetPosition_IOBytes(file, 0, position)) {
    FileMessage("Saving methods: ", error);
    return false;
  }
  char text[MethodTextSize_MethodBase];
  for (int32_t i = first; i <= m->Count; ++i) {
    int32_t length = 0;
    // The length written is the slot's whole block size, capped at MethodTextSize_MethodBase, so
    // padding goes to the file too.
    if (!GetMethod_MethodProcs(m->Heap, i, text, MethodTextSize_MethodBase, length, error)) return false;
    uint8_t bytes[4];
    PutLength(length, bytes);
    int32_t n = 4;
    bool ok = Write_IOBytes(file, n, bytes);
    n = length;
    // A zero length writes only the length word.
    ok = ok && (length == 0 || Write_IOBytes(file, n, text));
    if (!ok) {
      FileMessage("Saving methods: ", error);
      return false;
    }
    // Example: two entries of 64 bytes give 4+64+4+64 = 136.
    count += 4 + length;
  }
  // Only a complete pass marks every entry as stored and clears a pending rewrite.
  m->StoredCount = m->Count;
  m->Rewrite = false;
  return true;
}

// The calls of the file set, on the store of the open set.
BufferDescriptor*& OpenStore() { return State_StimBase.Trees.MethodStore; }

// The open set's store is always named HeapName_MethodBase.
bool CreateForSet(BufferDescriptor*& store, StringRef error) {
  return Create_MethodProcs(store, Text(HeapName_MethodBase), error);
}
// Load acts on the set passed in; the other wrappers act on the open set's store through
// OpenStore.
bool LoadForSet(TreeHandle& set, const DataFileHeader& header, bool bundle, StringRef message) {
  return LoadFromFile_MethodProcs(set.MethodStore, ConstStringRef(set.FilePath), set.DataFile, header, bundle,
                                  message);
}
bool BundleForSet(ByteFile& file, int32_t position, int32_t& length, StringRef message) {
  return StoreToBundle_MethodProcs(OpenStore(), file, position, length, message);
}
bool FileForSet(ConstStringRef path, StringRef message) {
  return StoreToFile_MethodProcs(OpenStore(), path, false, message);
}
bool AppendForSet(StringRef message) {
  return AppendToFile_MethodProcs(OpenStore(), ConstStringRef(State_StimBase.Trees.FilePath), message);
}
void DeleteForSet(int32_t tag) { Delete_MethodProcs(OpenStore(), tag); }
void CloseForSet() { CloseFile_MethodProcs(OpenStore()); }

}  // namespace

// The handle is nulled first, so every failure leaves it null; a failed header or vector
// allocation deletes the heap again.
bool Create_MethodProcs(BufferDescriptor*& handle, ConstStringRef heapName, StringRef error) {
  handle = nullptr;
  if (Length_Strings(heapName) == 0) {
    Assign_Strings(error, "Methods: Create - empty heap name");
    return false;
  }
  BufferDescriptor* heap = Create_Buffer(heapName, BufferOrganization::heap);
  if (heap == nullptr) {
    Assign_Strings(error, "Methods: Create - allocation of heap failed");
    return false;
  }
  void* header = nullptr;
  // The header is what StoreOf later checks by size, so it is exactly one MethodStore and is
  // registered with SetHeader_Buffer below.
  Allocate_Buffer(heap, int32_t(sizeof(MethodStore)), header);
  if (header == nullptr) {
    Assign_Strings(error, "Methods: Create - allocation of header failed");
    Delete_Buffer(heap);
    return false;
  }
  void* slots = nullptr;
  // The first vector holds SlotGrowth_MethodBase slots; zeroing it leaves each Block null, so
  // AddMethod allocates on first use.
  Allocate_Buffer(heap, SlotGrowth_MethodBase * int32_t(sizeof(MethodSlot)), slots);
  if (slots == nullptr) {
    Assign_Strings(error, "Methods: Create - allocation of vector failed");
    Delete_Buffer(heap);
    return false;
  }
  // Zeroing gives Count 0, StoredCount 0 and Rewrite false.
  std::memset(header, 0, sizeof(MethodStore));
  std::memset(slots, 0, SlotGrowth_MethodBase * sizeof(MethodSlot));
  auto* m = static_cast<MethodStore*>(header);
  m->Heap = heap;
  m->MethodFile.reference = -1;
  m->MethodFile.open = false;
  m->Capacity = SlotGrowth_MethodBase;
  m->Slots = static_cast<MethodSlot*>(slots);
  SetHeader_Buffer(heap, header, int32_t(sizeof(MethodStore)));
  handle = heap;
  return true;
}

bool AddMethod_MethodProcs(BufferDescriptor* handle, const void* text, int32_t length, int32_t& index,
                           StringRef error) {
  index = 0;
  // This is checked before the handle, so an empty text succeeds even on a null store.
  if (length < 1) return true;
  MethodStore* m = StoreOf(handle);
  if (m == nullptr) {
    Assign_Strings(error, "Methods: Add - NIL handle");
    return false;
  }
  // A full vector grows by SlotGrowth_MethodBase slots. Capacity C becomes
  // C+SlotGrowth_MethodBase: the old slots are copied over, the rest are zeroed, and the old
  // vector is freed.
  if (m->Count >= m->Capacity) {
    const int32_t capacity = m->Capacity + SlotGrowth_MethodBase;
    void* grown = nullptr;
    Allocate_Buffer(m->Heap, capacity * int32_t(sizeof(MethodSlot)), grown);
    if (grown == nullptr) {
      Assign_Strings(error, "Methods: Add - extending vector failed");
      return false;
    }
    std::memset(grown, 0, size_t(capacity) * sizeof(MethodSlot));
    std::memcpy(grown, m->Slots, size_t(m->Capacity) * sizeof(MethodSlot));
    void* old = m->Slots;
    Deallocate_Buffer(m->Heap, m->Capacity * int32_t(sizeof(MethodSlot)), old);
    m->Slots = static_cast<MethodSlot*>(grown);
    m->Capacity = capacity;
  }
  MethodSlot& slot = m->Slots[m->Count];
  // A block already in this slot is reused when it can hold the text; a smaller one is freed and
  // replaced.
  if (slot.Block != nullptr && slot.Size < length) {
    void* block = slot.Block;
    Deallocate_Buffer(m->Heap, slot.Size, block);
    slot.Block = nullptr;
    slot.Size = 0;
  }
  if (slot.Block == nullptr) {
    // The slot keeps the rounded allocation size, and GetMethod later reports that size as the
    // entry's length.
    const int32_t size = AllocationSize_Buffer(length);
    void* block = nullptr;
    Allocate_Buffer(m->Heap, size, block);
    if (block == nullptr) {
      Assign_Strings(error, "Methods: Create - block allocation failed");
      return false;
    }
    slot.Block = static_cast<char*>(block);
    slot.Size = size;
  }
  // The padding is cleared so that a file never carries stale bytes.
  std::memset(slot.Block, 0, size_t(slot.Size));
  std::memcpy(slot.Block, text, size_t(length));
  m->Count += 1;
  // Entry numbers start at 1, so the first text added gets index 1.
  index = m->Count;
  return true;
}

bool GetMethod_MethodProcs(BufferDescriptor* handle, int32_t index, void* buffer, int32_t capacity,
                           int32_t& length, StringRef error) {
  length = 0;
  // An index below 1, such as a series without a tag, succeeds with nothing copied before the
  // handle is even checked.
  if (index < 1) return true;
  MethodStore* m = StoreOf(handle);
  if (m == nullptr) {
    Assign_Strings(error, "Methods: Get - NIL handle");
    return false;
  }
  if (index > m->Count) {
    Assign_Strings(error, "Methods: Get - block does not exist");
    return false;
  }
  const MethodSlot& slot = m->Slots[index - 1];
  // The block size is returned, not the text's length. Example: a 512-byte block read into a
  // capacity of 256 copies 256 bytes.
  length = slot.Size < capacity ? slot.Size : capacity;
  if (length > 0) std::memcpy(buffer, slot.Block, size_t(length));
  return true;
}

void Delete_MethodProcs(BufferDescriptor* handle, int32_t index) {
  MethodStore* m = StoreOf(handle);
  if (m == nullptr || index < 1 || index > m->Count) return;
  // Moving the later entries down would hand the other series the texts of
  // their neighbours: the entry stays, holding no text.
  MethodSlot& slot = m->Slots[index - 1];
  // The block keeps its size and Count stays the same, so the entry is still written, now as
  // zeros.
  if (slot.Block != nullptr) std::memset(slot.Block, 0, size_t(slot.Size));
  // This makes the next AppendToFile rewrite the whole file, since appending cannot change bytes
  // already on disk.
  m->Rewrite = true;
}

int32_t GetEntries_MethodProcs(BufferDescriptor* handle) {
  const MethodStore* m = StoreOf(handle);
  return m == nullptr ? 0 : m->Count;
}

bool LoadFromFile_MethodProcs(BufferDescriptor* handle, ConstStringRef dataFileName, ByteFile& bundle,
                              const DataFileHeader& header, bool fromBundle, StringRef error) {
  MethodStore* m = StoreOf(handle);
  if (m == nullptr) {
    Assign_Strings(error, "Loading methods: descriptor is NIL");
    return false;
  }
  // Used only when reading a separate file; `file` points to it or to the caller's bundle.
  ByteFile own{};
  own.reference = -1;
  ByteFile* file = &own;
  int32_t start = 0;
  int32_t remaining = 0;
  if (fromBundle) {
    // A bundle header without the method item means the set has no methods: success with nothing
    // added.
    if (header.Items <= MthItem_DataFile) return true;
    file = &bundle;
    start = header.Item[MthItem_DataFile].Start;
    remaining = header.Item[MthItem_DataFile].Length;
  } else {
    char name[256];
    MethodFileName(dataFileName, name);
    if (!Open_IOBytes(ConstStringRef(name), nullptr, ModeRead_IOBase | ModeShared_IOBase, own)) {
      // A data file without a ".mth" has no methods, so that is no error.
      if (Result_IOBase == FileNotFound_IOBase) return true;
      FileMessage("Loading methods: ", error);
      return false;
    }
    if (!GetLength_IOBytes(own, remaining)) {
      FileMessage("Loading methods: ", error);
      Close_IOBytes(own);
      return false;
    }
  }
  // For a separate file, start is 0 and remaining is its whole length.
  bool ok = remaining <= 0 || SetPosition_IOBytes(*file, 0, start);
  if (!ok) FileMessage("Loading methods: ", error);
  char text[MethodTextSize_MethodBase];
  int32_t entry = 0;
  // Each pass consumes 4 + length bytes of remaining; reading stops when it reaches 0 or on the
  // first failure.
  while (ok && remaining > 0) {
    ++entry;
    uint8_t bytes[4];
    int32_t n = 4;
    if (remaining < 4 || !Read_IOBytes(*file, n, bytes)) {
      // A tail shorter than a length word is reported as end of file.
      if (remaining < 4) Result_IOBase = EndOfFile_IOBase;
      FileMessage("Loading methods: ", error);
      ok = false;
      break;
    }
    remaining -= 4;
    // The header's byte order is used for both a bundle and a separate file.
    const int32_t length = GetLength(bytes, header.IsLittleEndian);
    // A length the file cannot hold or no writer produces stops here; the
    // entries before it stay.
    if (length < 0 || length > remaining || length > MethodTextSize_MethodBase) {
      char number[16];
      Assign_Strings(error, "Loading methods: entry ");
      std::snprintf(number, sizeof number, "%d", int(entry));
      Concat_Strings(error, ConstStringRef(number));
      Concat_Strings(error, " has an invalid length");
      ok = false;
      break;
    }
    n = length;
    if (length > 0 && !Read_IOBytes(*file, n, text)) {
      FileMessage("Loading methods: ", error);
      ok = false;
      break;
    }
    remaining -= length;
    int32_t index = 0;
    // A zero-length entry adds nothing, because AddMethod ignores lengths below 1.
    if (!AddMethod_MethodProcs(handle, text, length, index, error)) ok = false;
  }
  // Only a file opened here is closed; the bundle stays open for its caller.
  if (!fromBundle) Close_IOBytes(own);
  return ok;
}

bool StoreToFile_MethodProcs(BufferDescriptor* handle, ConstStringRef dataFileName, bool closeAfter,
                             StringRef error) {
  MethodStore* m = StoreOf(handle);
  // A null or empty store writes nothing and leaves any existing ".mth" untouched.
  if (m == nullptr || m->Count == 0) return true;
  // The whole file goes to a new file beside the old one, which it replaces
  // only once complete: a full disk leaves the old file as it was. The new
  // file then stays open for the appends that follow.
  CloseFile_MethodProcs(handle);
  char name[256];
  MethodFileName(dataFileName, name);
  char path[256];
  char temp[1024];
  int16_t reference = -1;
  // When FullPath fails, its result stays in Result_IOBase for the message.
  Result_IOBase = FullPath_IOBase(ConstStringRef(name), path)
                      ? CreateTemporary_SysFiles(path, temp, int32_t(sizeof temp) - 1, reference)
                      : Result_IOBase;
  if (Result_IOBase != NoErr_SysFiles || reference < 0) {
    FileMessage("Saving methods: ", error);
    return false;
  }
  constexpr uint16_t mode = ModeRead_IOBase | ModeWrite_IOBase | ModeShared_IOBase;
  // From here MethodFile is the temporary file, marked open.
  m->MethodFile = ByteFile{reference, nullptr, mode, true};
  int32_t count = 0;
  bool ok = AppendEntriesToFile(m, m->MethodFile, 1, 0, count, error);
  if (ok) {
    Result_IOBase = Flush_SysFiles(reference);
    // The old file is replaced only after the new one has been flushed.
    if (Result_IOBase == NoErr_SysFiles) Result_IOBase = ReplaceFile_SysFiles(temp, path);
    if (Result_IOBase != NoErr_SysFiles) {
      FileMessage("Saving methods: ", error);
      ok = false;
    }
  }
  // On failure, StoredCount is cleared, the temporary file is closed and deleted, and the old
  // ".mth" stays as it was.
  if (!ok) {
    m->StoredCount = 0;
    CloseFile_MethodProcs(handle);
    Delete_SysFiles(temp);
    return false;
  }
  if (closeAfter) CloseFile_MethodProcs(handle);
  return ok;
}

bool AppendToFile_MethodProcs(BufferDescriptor* handle, ConstStringRef dataFileName, StringRef error) {
  MethodStore* m = StoreOf(handle);
  if (m == nullptr) {
    Assign_Strings(error, "Appending methods: descriptor is NIL");
    return false;
  }
  // There is nothing to do for an empty store, or when every entry is on file and no entry was
  // emptied.
  if (m->Count == 0 || (m->StoredCount == m->Count && !m->Rewrite)) return true;
  // Reopening would cut the file: a closed file, like emptied entries, is
  // written whole again.
  if (m->Rewrite || m->StoredCount > m->Count || !m->MethodFile.open)
    return StoreToFile_MethodProcs(handle, dataFileName, false, error);
  // New entries go at the current end of the file. Example: StoredCount 3 and Count 5 write
  // entries 4 and 5 there.
  int32_t end = 0;
  if (!GetLength_IOBytes(m->MethodFile, end)) {
    FileMessage("Saving methods: ", error);
    return false;
  }
  int32_t count = 0;
  return AppendEntriesToFile(m, m->MethodFile, m->StoredCount + 1, end, count, error);
}

bool StoreToBundle_MethodProcs(BufferDescriptor* handle, ByteFile& file, int32_t position, int32_t& count,
                               StringRef error) {
  count = 0;
  MethodStore* m = StoreOf(handle);
  // A missing store adds nothing to the bundle and reports 0 bytes.
  if (m == nullptr) return true;
  // This also sets StoredCount and clears Rewrite, although it writes to the bundle and not to the
  // ".mth".
  return AppendEntriesToFile(m, file, 1, position, count, error);
}

void CloseFile_MethodProcs(BufferDescriptor* handle) {
  MethodStore* m = StoreOf(handle);
  if (m == nullptr || !m->MethodFile.open) return;
  Close_IOBytes(m->MethodFile);
  m->MethodFile.open = false;
}

// The method file is closed before its heap goes; the nulled handle makes a second call do
// nothing.
void Shutdown_MethodProcs(BufferDescriptor*& handle) {
  if (handle == nullptr) return;
  CloseFile_MethodProcs(handle);
  Delete_Buffer(handle);
  handle = nullptr;
}

bool MethodeTagToEvent_MethodProcs(const SeriesRecord* series, ProtocolEventRecord& event) {
  // A series without a method name or tag has no event.
  if (series == nullptr || series->Method[0] == '\0' || series->MethodTag == 0) return false;
  char text[MethodTextSize_MethodBase] = "";
  char error[256] = "";
  int32_t length = 0;
  if (!GetMethod_MethodProcs(OpenStore(), series->MethodTag, text, MethodTextSize_MethodBase, length,
                             StringRef(error)))
    return false;
  // Terminated by hand, because a full-size block need not end with a NUL.
  text[MethodTextSize_MethodBase - 1] = '\0';
  // An entry emptied by Delete starts with NUL, so it gives no event.
  if (text[0] == '\0') return false;
  // The event is cleared so that fields the parser leaves unset are zero.
  std::memset(&event, 0, sizeof event);
  int32_t level = 0;
  return EncodeEvent_ProtEncode(ProtocolTree_ProtBase, Protocol_ProtBase, &event, 0, 0, false, level,
                                ConstStringRef(text));
}

// The hooks route each file set call to the wrappers above; GetEntries and LoadFromFile are
// installed directly.
void InitModule_MethodProcs() {
  Hook_Create_MethodProcs = CreateForSet;
  Hook_Shutdown_MethodProcs = Shutdown_MethodProcs;
  Hook_LoadMethods_MethodProcs = LoadForSet;
  Hook_StoreToBundle_MethodProcs = BundleForSet;
  Hook_StoreToFile_MethodProcs = FileForSet;
  Hook_AppendToFile_MethodProcs = AppendForSet;
  Hook_Delete_MethodProcs = DeleteForSet;
  Hook_CloseFile_MethodProcs = CloseForSet;
  Hook_GetEntries_MethodProcs = GetEntries_MethodProcs;
  Hook_LoadFromFile_MethodProcs = LoadFromFile_MethodProcs;
}
