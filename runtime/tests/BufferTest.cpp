/*
 * Tests the buffer heap: how its pool is requested from the system and which warnings or fatal
 * alerts follow, how heap and block buffers obtain segments and reuse freed blocks, and how
 * directory paths are created, looked up, renamed and deleted. It also covers tags, headers and
 * size rounding. Each case builds a Heap, which installs small default sizes and swaps the alert,
 * choice and system-allocation services for recorders that write into the shared rec, then starts
 * the module; its destructor shuts the module down. Tests steer the module through grantLimit or
 * choiceAnswer and afterwards read the recorded messages, buttons and system requests.
 */
#include "runtime/Buffer.h"

#include <gtest/gtest.h>

#include "platform/sys/tests/Restore.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// What the heap asked of the application environment and of the system.
struct Recorder {
  std::vector<std::string> fatal;    // AlertAndExit messages
  std::vector<std::string> choices;  // choice alert messages
  std::vector<std::string> buttons;  // "b1|b2|b3|default" of each choice
  int32_t choiceAnswer = 0;          // 0: the default button
  std::vector<std::size_t> requests; // system allocation requests
  std::size_t grantLimit = SIZE_MAX; // the system refuses anything above it
};
// Shared state for the recording services, which are plain functions with no other way to reach a
// test; Heap's constructor resets it for each case.
Recorder rec;

std::string Str(ConstStringRef s) { return std::string(s.Chars, std::size_t(Length_Strings(s))); }

void RecordFatal(ConstStringRef message) { rec.fatal.push_back(Str(message)); }
int32_t RecordChoice(ConstStringRef message, ConstStringRef b1, ConstStringRef b2, ConstStringRef b3,
                     int32_t defaultButton) {
  rec.choices.push_back(Str(message));
  rec.buttons.push_back(Str(b1) + "|" + Str(b2) + "|" + Str(b3) + "|" + std::to_string(defaultButton));
  // A nonzero choiceAnswer acts as a click on that button; 0 accepts whichever button the module
  // marked as the default.
  return rec.choiceAnswer != 0 ? rec.choiceAnswer : defaultButton;
}
void* LimitedNewPtr(std::size_t size) {
  // Every request is recorded, refused ones too, so tests can see the sizes the module retried
  // with. A size above grantLimit gets nullptr, which acts as the system's refusal.
  rec.requests.push_back(size);
  return size <= rec.grantLimit ? std::malloc(size) : nullptr;
}
void SystemFree(void* p) { std::free(p); }

// A fresh heap with the default sizes for each test, and the heap's services
// recorded rather than shown. The sizes and services go back to the
// program's own when the case ends: the next case of the process may be one
// that relies on them.
struct Heap {
  Restore<int32_t> heapSize{DefBufferHeap_Buffer, 16000};
  Restore<int32_t> heapWarning{DefBufferHeapMin_Buffer, 3600};
  Restore<int32_t> heapFloor{DefAllocHeapMin_Buffer, 400};
  Restore<BufferMessageProc> fatal{AlertAndExit_Buffer, RecordFatal};
  Restore<BufferChoiceProc> choice{Choice_Buffer, RecordChoice};
  Restore<BufferNewPtrProc> newPtr{NewPtr_Buffer, LimitedNewPtr};
  Restore<BufferDisposePtrProc> disposePtr{DisposePtr_Buffer, SystemFree};
  Heap() {
    // rec is cleared before InitModule_Buffer, so nothing from the previous case shows up in this
    // one.
    rec = Recorder{};
    // Member initialisers run before this body, so the module starts with the sizes and services
    // set above.
    InitModule_Buffer();
  }
  // The pool goes back to the system through the recorded services, before
  // they are put back.
  ~Heap() { Shutdown_Buffer(); }
};

// Sums the sizes along the buffer's segment list, which is the pool memory the buffer holds in
// segments.
int64_t SegmentBytes(BufferDescriptor* b) {
  int64_t total = 0;
  for (BufferSegment* s = b->segments; s != nullptr; s = s->next) total += s->size;
  return total;
}

int32_t SegmentCount(BufferDescriptor* b) {
  int32_t n = 0;
  for (BufferSegment* s = b->segments; s != nullptr; s = s->next) ++n;
  return n;
}

// GetSpec_Buffer writes a terminated path into the array; 256 characters cover every path these
// tests build.
std::string Spec(BufferDescriptor* b) {
  char text[256];
  GetSpec_Buffer(b, text);
  return text;
}

std::vector<std::string> EntryNames(BufferDescriptor* directory) {
  std::vector<std::string> names;
  auto* header = static_cast<BufferDirectoryHeader*>(directory->data);
  // used counts bytes, not entries, so dividing by the pointer size gives the number of entries to
  // read.
  for (int32_t i = 0; i < header->used / int32_t(sizeof(BufferDescriptor*)); ++i) {
    names.push_back(header->entries[i]->name);
  }
  return names;
}

TEST(Buffer, PoolRequestAndWarnings) {
  struct Case {
    int32_t heap, heapMin, allocMin;
    std::size_t grantLimit;
    std::size_t firstRequest;
    const char* fatal;    // nullptr: none
    const char* warning;  // nullptr: none
  };
  // Kilobytes here are 1024 bytes. 16000 kb is 16384000 bytes, and less the 256000 left to the
  // system that gives 16128000. The floor of 400 kb is 409600 bytes, so a grant limit of 409599
  // refuses even the floor. The warning cases are those whose granted size ends under heapMin's
  // 3600 kb: 2000000 bytes is about 1953 kb, and the other has 586 kb.
  const Case cases[] = {
      {16000, 3600, 400, SIZE_MAX, 16128000, nullptr, nullptr},
      {16000, 3600, 400, 2000000, 16128000, nullptr,
       "WARNING: only 1.9 Mb of memory could be allocated for the Buffer Heap !"},
      {586, 3600, 400, SIZE_MAX, 600064, nullptr,
       "WARNING: only 586.0 kb of memory could be allocated for the Buffer Heap !"},
      {16000, 3600, 400, 409599, 16128000, "Heap allocation failed.", nullptr},
      // 256000 bytes are left to the system, which brings the request under the floor.
      {500, 100, 400, SIZE_MAX, 0, "Not enough heap space.", nullptr},
      // Below the floor the floor is asked for.
      {100, 50, 400, SIZE_MAX, 409600, nullptr, nullptr},
  };
  // The sizes set after the Heap take effect because the pool is requested on first use, here by
  // Create_Buffer, and not by InitModule_Buffer.
  for (const Case& c : cases) {
    Heap heap;
    DefBufferHeap_Buffer = c.heap;
    DefBufferHeapMin_Buffer = c.heapMin;
    DefAllocHeapMin_Buffer = c.allocMin;
    rec.grantLimit = c.grantLimit;
    BufferDescriptor* b = Create_Buffer("b", BufferOrganization::heap);
    SCOPED_TRACE(c.heap);
    if (c.firstRequest == 0) {
      EXPECT_TRUE(rec.requests.empty());
    } else {
      ASSERT_FALSE(rec.requests.empty());
      EXPECT_EQ(rec.requests.front(), c.firstRequest);
    }
    if (c.fatal != nullptr) {
      EXPECT_EQ(rec.fatal, std::vector<std::string>{c.fatal});
      EXPECT_EQ(b, nullptr);
      // Had nothing been written, the -1 starting values would sum to -3; 0 shows the call
      // reported a pool with nothing in it.
      int32_t total = -1, used = -1, free = -1;
      GetMemoryInfo_Buffer(total, used, free);
      EXPECT_EQ(total + used + free, 0);
    } else {
      EXPECT_TRUE(rec.fatal.empty());
      EXPECT_NE(b, nullptr);
    }
    if (c.warning != nullptr) {
      EXPECT_EQ(rec.choices, std::vector<std::string>{c.warning});
      // Button 1, Continue, is the default, so the recorder's answer lets the program carry on.
      EXPECT_EQ(rec.buttons, std::vector<std::string>{"Continue|Abort||1"});
    } else {
      EXPECT_TRUE(rec.choices.empty());
    }
  }
}

TEST(Buffer, RefusedPoolRequestsShrinkBy128KB) {
  Heap heap;
  // 2000000 forces retries. Starting at 16128000 and taking 131072 each time, the 108th cut gives
  // 16128000 - 108*131072 = 1972224, the first size that is not above the limit.
  rec.grantLimit = 2000000;
  int32_t total = 0, used = 0, free = 0;
  // Only the request for memory info sets up the pool here; no buffer is created.
  GetMemoryInfo_Buffer(total, used, free);
  ASSERT_GE(rec.requests.size(), 2u);
  for (std::size_t i = 1; i < rec.requests.size(); ++i) {
    EXPECT_EQ(rec.requests[i - 1] - rec.requests[i], 131072u);
  }
  EXPECT_EQ(rec.requests.back(), 1972224u);
  EXPECT_EQ(total, 1972224);
  EXPECT_EQ(used, 0);
  EXPECT_EQ(free, 1972224);
}

TEST(Buffer, AbortAtTheWarningEndsTheProgramButKeepsThePool) {
  Heap heap;
  rec.grantLimit = 2000000;
  // Button 2 is Abort. The recorder stores the empty fatal message and returns, so Create_Buffer
  // still finishes with the pool it got.
  rec.choiceAnswer = 2;
  BufferDescriptor* b = Create_Buffer("b", BufferOrganization::heap);
  EXPECT_EQ(rec.fatal, std::vector<std::string>{""});
  EXPECT_NE(b, nullptr);
}

TEST(Buffer, HeapSegmentsAndFirstFit) {
  Heap heap;
  BufferDescriptor* b = Create_Buffer("h", BufferOrganization::heap);
  ASSERT_NE(b, nullptr);
  void* p = nullptr;
  // One byte takes a 16-byte block at the start of a new 2048-byte segment, leaving the 2032 bytes
  // after it as a single free block.
  Allocate_Buffer(b, 1, p);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(SegmentCount(b), 1);
  EXPECT_EQ(b->segments->size, 2048);
  EXPECT_EQ(b->segments->address, p);
  ASSERT_NE(b->free, nullptr);
  EXPECT_EQ(static_cast<char*>(static_cast<void*>(b->free)), static_cast<char*>(p) + 16);
  EXPECT_EQ(b->free->size, 2032u);

  void* big = nullptr;
  // 2049 bytes need a 2064-byte block, more than the 2032 free, so a second segment comes. It is
  // 4096 bytes and goes to the front of the segment list.
  Allocate_Buffer(b, 2049, big);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(SegmentCount(b), 2);
  EXPECT_EQ(b->segments->size, 4096);

  // Size 0 and a nullptr handle give nothing.
  void* none = &heap;
  // The handles start non-null so the test can see them set to nullptr.
  Allocate_Buffer(b, 0, none);
  EXPECT_EQ(none, nullptr);
  none = &heap;
  Allocate_Buffer(nullptr, 16, none);
  EXPECT_EQ(none, nullptr);
}

TEST(Buffer, FreedBlocksMergeAndAreReused) {
  Heap heap;
  BufferDescriptor* b = Create_Buffer("h", BufferOrganization::heap);
  void* a = nullptr;
  void* c = nullptr;
  void* d = nullptr;
  void* e = nullptr;
  Allocate_Buffer(b, 32, a);
  Allocate_Buffer(b, 20, c);  // 32 bytes as well
  Allocate_Buffer(b, 32, d);
  // first keeps a's address, because Deallocate_Buffer clears the handle it is given.
  char* first = static_cast<char*>(a);
  Deallocate_Buffer(b, 20, c);
  EXPECT_EQ(c, nullptr);
  Deallocate_Buffer(b, 32, a);
  // a and c merged: a 64-byte request fits where they were.
  Allocate_Buffer(b, 64, e);
  EXPECT_EQ(e, first);

  // Given back twice, a block must not be handed out twice.
  void* x = nullptr;
  Allocate_Buffer(b, 48, x);
  // again keeps the address after the first Deallocate_Buffer clears x, so the second call hands
  // the same block back once more.
  void* again = x;
  Deallocate_Buffer(b, 48, x);
  Deallocate_Buffer(b, 48, again);
  void* y = nullptr;
  void* z = nullptr;
  Allocate_Buffer(b, 48, y);
  Allocate_Buffer(b, 48, z);
  EXPECT_NE(y, z);

  // A whole segment freed again is one free block of its size.
  Deallocate_Buffer(b, 64, e);
  Deallocate_Buffer(b, 32, d);
  Deallocate_Buffer(b, 48, y);
  Deallocate_Buffer(b, 48, z);
  ASSERT_NE(b->free, nullptr);
  EXPECT_EQ(b->free->next, nullptr);
  EXPECT_EQ(b->free->size, 2048u);
}

TEST(Buffer, SegmentsBeyondThePoolComeFromTheSystem) {
  Heap heap;
  // The pool is 400 kb, 409600 bytes, too small for 3000000 bytes. The block therefore comes from
  // the system, and the last request is exactly the block's rounded size.
  DefBufferHeap_Buffer = 400;
  DefBufferHeapMin_Buffer = 400;
  BufferDescriptor* b = Create_Buffer("big", BufferOrganization::block);
  void* p = nullptr;
  AllocateBlock_Buffer(b, 3000000, p);
  ASSERT_NE(p, nullptr);
  // Writing every byte shows that the whole block is usable memory.
  std::memset(p, 0x5A, 3000000);
  int32_t total = 0, used = 0, free = 0;
  GetMemoryInfo_Buffer(total, used, free);
  EXPECT_EQ(rec.requests.back(), std::size_t(b->size));
  // The total counts the pool and the system's block together.
  EXPECT_EQ(total, 409600 + b->size);
  EXPECT_EQ(used + free, total);

  // When the system refuses, the allocation fails quietly.
  rec.grantLimit = 0;
  // A new buffer is needed, because b already holds its one block.
  BufferDescriptor* c = Create_Buffer("big2", BufferOrganization::block);
  AllocateBlock_Buffer(c, 3000000, p);
  EXPECT_EQ(p, nullptr);
  EXPECT_TRUE(rec.fatal.empty());
}

TEST(Buffer, SegmentWithoutRoomForItsRecordGoesBackToThePool) {
  Heap heap;
  DefBufferHeap_Buffer = 400;
  DefBufferHeapMin_Buffer = 400;
  BufferDescriptor* d = Create_Buffer("/D", BufferOrganization::directory);
  BufferDescriptor* t = Create_Buffer("/D/T", BufferOrganization::heap);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(SegmentCount(d), 1);
  // Fill D's only segment, in which T's segment records would go.
  int32_t dFree = int32_t(d->free->size);
  void* filler = nullptr;
  Allocate_Buffer(d, dFree, filler);
  ASSERT_NE(filler, nullptr);
  ASSERT_EQ(d->free, nullptr);
  // Leave the pool exactly one segment, and let the system give nothing more.
  int32_t total = 0, used = 0, free = 0;
  GetMemoryInfo_Buffer(total, used, free);
  BufferDescriptor* x = Create_Buffer("/X", BufferOrganization::block);
  void* block = nullptr;
  AllocateBlock_Buffer(x, free - 2048, block);
  ASSERT_NE(block, nullptr);
  rec.grantLimit = 0;

  void* p = nullptr;
  // The pool's last 2048 bytes could give T a segment, but its record finds no room in D and the
  // system refuses everything. The segment goes back, the allocation yields nullptr, and T stays
  // empty.
  Allocate_Buffer(t, 16, p);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(t->segments, nullptr);
  EXPECT_EQ(t->free, nullptr);
  GetMemoryInfo_Buffer(total, used, free);
  EXPECT_EQ(free, 2048);
}

TEST(Buffer, BlockBuffers) {
  Heap heap;
  BufferDescriptor* b = Create_Buffer("blk", BufferOrganization::block);
  void* p = nullptr;
  // A block buffer holds one block rounded up to 2048 bytes: 1 byte gives 2048, and 5000 later
  // gives 6144, three times 2048.
  AllocateBlock_Buffer(b, 1, p);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(b->size, 2048);
  EXPECT_EQ(b->data, p);
  void* second = nullptr;
  // A second block is refused while the first is held.
  AllocateBlock_Buffer(b, 1, second);
  EXPECT_EQ(second, nullptr);

  BufferDescriptor* h = Create_Buffer("heap", BufferOrganization::heap);
  // AllocateBlock_Buffer yields nothing on a heap buffer or for size 0.
  AllocateBlock_Buffer(h, 100, second);
  EXPECT_EQ(second, nullptr);
  BufferDescriptor* empty = Create_Buffer("blk0", BufferOrganization::block);
  AllocateBlock_Buffer(empty, 0, second);
  EXPECT_EQ(second, nullptr);

  // Creating it anew empties it and returns its block to the pool.
  int32_t total = 0, used = 0, free = 0;
  GetMemoryInfo_Buffer(total, used, free);
  // Creating an existing block buffer again returns the same handle after emptying it, so used
  // drops by the 2048 bytes of its block.
  EXPECT_EQ(Create_Buffer("blk", BufferOrganization::block), b);
  int32_t used2 = 0;
  GetMemoryInfo_Buffer(total, used2, free);
  EXPECT_EQ(used - used2, 2048);
  AllocateBlock_Buffer(b, 5000, p);
  EXPECT_NE(p, nullptr);
  EXPECT_EQ(b->size, 6144);
}

TEST(Buffer, PathLookup) {
  Heap heap;
  BufferDescriptor* root = Lookup_Buffer("/");
  ASSERT_NE(root, nullptr);
  BufferDescriptor* shell = Create_Buffer("/Shell", BufferOrganization::directory);
  BufferDescriptor* list = Create_Buffer("/Shell/List", BufferOrganization::text);
  BufferDescriptor* heapBuffer = Create_Buffer("Heap", BufferOrganization::heap);
  // The path has 47 characters, but the ConstStringRef takes 46, so 39 'n's reach Create_Buffer,
  // which keeps 31 of them.
  const std::string longName(40, 'n');
  BufferDescriptor* longBuffer = Create_Buffer(ConstStringRef(("/Shell/" + longName).c_str(), 46),
                                               BufferOrganization::block);
  ASSERT_NE(shell, nullptr);
  ASSERT_NE(list, nullptr);
  ASSERT_NE(heapBuffer, nullptr);
  ASSERT_NE(longBuffer, nullptr);

  struct Case {
    const char* path;
    BufferDescriptor* expected;
  };
  const std::string cut = "/Shell/" + std::string(31, 'n');
  // Paths without a leading slash start at the default directory, here the root. A trailing slash
  // is accepted only after a directory, and an empty component, as in "//" or "/Shell//List",
  // fails.
  const Case cases[] = {
      {"/", root},
      {"", nullptr},
      {"/Shell", shell},
      {"/Shell/", shell},
      {"Shell/", shell},
      {"/Shell/List", list},
      {"Shell/List", list},
      {"/Shell/list", nullptr},  // names are case-sensitive
      {"/Nope/List", nullptr},
      {"/Heap/x", nullptr},      // a heap buffer is no directory
      {"/Shell//List", nullptr},
      {"//", nullptr},
      {"//Shell", nullptr},
      {"/Shell/List/", nullptr},
      {cut.c_str(), longBuffer},
      {"/Shell/nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnXYZ", longBuffer},  // cut to 31 before the lookup
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Lookup_Buffer(ConstStringRef(c.path, int32_t(std::strlen(c.path)))), c.expected)
        << "path " << c.path;
  }
  char name[64];
  GetName_Buffer(longBuffer, name);
  EXPECT_EQ(std::string(name), std::string(31, 'n'));
}

TEST(Buffer, CreateAndEnterRules) {
  Heap heap;
  BufferDescriptor* shell = Create_Buffer("/Shell", BufferOrganization::directory);
  BufferDescriptor* list = Create_Buffer("/Shell/List", BufferOrganization::text);
  Create_Buffer("Heap", BufferOrganization::heap);

  // Create fails for a missing or non-directory parent, for the root itself, and for a name that
  // ends in a slash or is empty.
  EXPECT_EQ(Create_Buffer("/Nope/x", BufferOrganization::heap), nullptr);
  EXPECT_EQ(Create_Buffer("/Heap/x", BufferOrganization::heap), nullptr);
  EXPECT_EQ(Create_Buffer("/", BufferOrganization::heap), nullptr);
  EXPECT_EQ(Create_Buffer("/Shell/", BufferOrganization::heap), nullptr);
  EXPECT_EQ(Create_Buffer("", BufferOrganization::heap), nullptr);

  // An existing directory is not touched.
  EXPECT_EQ(Create_Buffer("/Shell", BufferOrganization::heap), nullptr);
  EXPECT_EQ(GetOrganization_Buffer(shell), BufferOrganization::directory);
  EXPECT_EQ(Lookup_Buffer("/Shell/List"), list);

  // An existing text buffer becomes an empty block buffer, same handle.
  void* p = nullptr;
  // Content, header and tag are all set, so the test can see Create clear each of them.
  Allocate_Buffer(list, 100, p);
  SetHeader_Buffer(list, p, 100);
  const uint8_t tag[4] = {1, 2, 3, 4};
  SetTagField_Buffer(list, tag, 4);
  EXPECT_EQ(Create_Buffer("/Shell/List", BufferOrganization::block), list);
  EXPECT_EQ(GetOrganization_Buffer(list), BufferOrganization::block);
  EXPECT_EQ(list->data, nullptr);
  EXPECT_EQ(list->size, 0);
  EXPECT_EQ(list->segments, nullptr);
  uint8_t back[4] = {9, 9, 9, 9};
  GetTagField_Buffer(list, back, 4);
  // The bytes are unsigned, so a sum of 0 means every one was cleared.
  EXPECT_EQ(back[0] + back[1] + back[2] + back[3], 0);

  // Enter gives the existing buffer only with its organization.
  Allocate_Buffer(list, 100, p);
  EXPECT_EQ(Enter_Buffer("/Shell/List", BufferOrganization::block), list);
  EXPECT_NE(list->segments, nullptr);  // unchanged, not emptied
  EXPECT_EQ(Enter_Buffer("/Shell/List", BufferOrganization::text), nullptr);
  BufferDescriptor* fresh = Enter_Buffer("/Shell/New", BufferOrganization::text);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(GetOrganization_Buffer(fresh), BufferOrganization::text);
  EXPECT_EQ(Lookup_Buffer("/Shell/New"), fresh);
}

TEST(Buffer, EntriesStaySortedAsTheDirectoryGrows) {
  Heap heap;
  BufferDescriptor* root = Lookup_Buffer("/");
  // Entries sort by byte value: upper-case names come before lower-case ones, and "List" and
  // "list" are separate entries.
  for (const char* n : {"Edit.Undo1", "list", "Edit.Paste", "List", "B", "a"}) {
    ASSERT_NE(Create_Buffer(ConstStringRef(n, int32_t(std::strlen(n))), BufferOrganization::heap),
              nullptr);
  }
  EXPECT_EQ(EntryNames(root),
            (std::vector<std::string>{"B", "Edit.Paste", "Edit.Undo1", "List", "a", "list"}));
  EXPECT_NE(Lookup_Buffer("List"), Lookup_Buffer("list"));

  // Past 32 entries the vector grows; every name is still found.
  std::vector<BufferDescriptor*> made;
  // Counting down makes each new name sort before the nNN names already present, so each is
  // inserted ahead of them.
  for (int i = 99; i >= 0; --i) {
    char name[16];
    std::snprintf(name, sizeof name, "n%02d", i);
    made.push_back(Create_Buffer(name, BufferOrganization::text));
    ASSERT_NE(made.back(), nullptr);
  }
  auto* header = static_cast<BufferDirectoryHeader*>(root->data);
  // 6 names from the first loop plus 100; used and capacity count bytes of entry pointers.
  EXPECT_EQ(header->used, 106 * int32_t(sizeof(BufferDescriptor*)));
  EXPECT_EQ(header->capacity, 128 * int32_t(sizeof(BufferDescriptor*)));
  std::vector<std::string> names = EntryNames(root);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  for (int i = 0; i < 100; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "n%02d", i);
    // made[0] holds n99, so nNN sits at index 99 - NN.
    EXPECT_EQ(Lookup_Buffer(name), made[std::size_t(99 - i)]);
  }
}

TEST(Buffer, SpecNameAndDefaultDirectory) {
  Heap heap;
  BufferDescriptor* shell = Create_Buffer("/Shell", BufferOrganization::directory);
  BufferDescriptor* list = Create_Buffer("/Shell/List", BufferOrganization::text);
  EXPECT_EQ(Spec(list), "/Shell/List");
  EXPECT_EQ(Spec(shell), "/Shell");
  EXPECT_EQ(Spec(Lookup_Buffer("/")), "/");
  EXPECT_EQ(Spec(nullptr), "");
  // Eight chars hold seven characters and the terminator, which leaves "/Shell/".
  char small[8];
  GetSpec_Buffer(list, small);
  EXPECT_EQ(std::string(small), "/Shell/");  // cut to the array
  char name[32];
  GetName_Buffer(list, name);
  EXPECT_EQ(std::string(name), "List");

  EXPECT_EQ(GetDefaultDirectory_Buffer(), Lookup_Buffer("/"));
  SetDefaultDirectory_Buffer(list);     // no directory: ignored
  SetDefaultDirectory_Buffer(nullptr);  // ignored
  EXPECT_EQ(GetDefaultDirectory_Buffer(), Lookup_Buffer("/"));
  // With Shell as the default directory, relative names resolve there, while "/List" still starts
  // at the root.
  SetDefaultDirectory_Buffer(shell);
  BufferDescriptor* x = Create_Buffer("X", BufferOrganization::heap);
  EXPECT_EQ(Spec(x), "/Shell/X");
  EXPECT_EQ(Lookup_Buffer("List"), list);
  EXPECT_EQ(Lookup_Buffer("/List"), nullptr);
}

TEST(Buffer, DeleteReturnsMemoryAndKeepsNonEmptyDirectories) {
  Heap heap;
  BufferDescriptor* dir = Create_Buffer("/D", BufferOrganization::directory);
  BufferDescriptor* t = Create_Buffer("/D/T", BufferOrganization::heap);
  int32_t total = 0, usedBefore = 0, free = 0;
  GetMemoryInfo_Buffer(total, usedBefore, free);
  void* p = nullptr;
  for (int i = 0; i < 10; ++i) Allocate_Buffer(t, 3000, p);
  int32_t usedFull = 0;
  GetMemoryInfo_Buffer(total, usedFull, free);
  // Ten blocks of 3008 bytes: each new 4096-byte segment lies right after the
  // last one in the pool, so the free end of one merges with the next.
  EXPECT_EQ(SegmentBytes(t), 32768);
  EXPECT_EQ(usedFull - usedBefore, SegmentBytes(t));

  // A copy is used because Delete_Buffer takes the handle by reference and sets it to nullptr only
  // when the buffer actually goes.
  BufferDescriptor* keep = dir;
  Delete_Buffer(keep);
  EXPECT_EQ(keep, dir);
  EXPECT_EQ(Lookup_Buffer("/D"), dir);

  // Deleting T gives back its segments, so used returns exactly to the value before the ten
  // allocations.
  Delete_Buffer(t);
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(Lookup_Buffer("/D/T"), nullptr);
  int32_t usedAfter = 0;
  GetMemoryInfo_Buffer(total, usedAfter, free);
  EXPECT_EQ(usedAfter, usedBefore);

  // Now empty, the directory goes; as the default directory it hands that
  // role back to the root.
  SetDefaultDirectory_Buffer(dir);
  Delete_Buffer(dir);
  EXPECT_EQ(dir, nullptr);
  EXPECT_EQ(Lookup_Buffer("/D"), nullptr);
  EXPECT_EQ(GetDefaultDirectory_Buffer(), Lookup_Buffer("/"));
  EXPECT_NE(Create_Buffer("Y", BufferOrganization::heap), nullptr);

  BufferDescriptor* root = Lookup_Buffer("/");
  BufferDescriptor* none = nullptr;
  // A null handle and the root are both left alone.
  Delete_Buffer(none);
  Delete_Buffer(root);
  EXPECT_EQ(root, Lookup_Buffer("/"));
  EXPECT_NE(root, nullptr);
}

// A handle its directory does not hold: the consistency check asks, and
// "Continue" makes the operation give up.
TEST(Buffer, StrayHandleFailsTheConsistencyCheck) {
  Heap heap;
  Create_Buffer("/real", BufferOrganization::heap);
  // ghost names the root as its parent but was never entered in it, so the root's entries do not
  // hold it.
  BufferDescriptor ghost{};
  std::strcpy(ghost.name, "ghost");
  ghost.parent = Lookup_Buffer("/");
  ghost.organization = BufferOrganization::heap;
  BufferDescriptor* handle = &ghost;
  // Button 1, Continue, makes each operation give up; the default is button 2, BREAK, as the
  // recorded buttons show.
  rec.choiceAnswer = 1;
  Delete_Buffer(handle);
  EXPECT_EQ(handle, &ghost);
  EXPECT_EQ(Rename_Buffer(handle, "/other"), nullptr);
  EXPECT_EQ(Lookup_Buffer("/other"), nullptr);
  // One prompt comes from Delete_Buffer and one from Rename_Buffer.
  EXPECT_EQ(rec.choices, (std::vector<std::string>{"Fatal error in 'Buffer.RemoveEntry'!",
                                                   "Fatal error in 'Buffer.RemoveEntry'!"}));
  EXPECT_EQ(rec.buttons.front(), "Continue|BREAK||2");
}

TEST(BufferDeathTest, BreakEndsTheProcess) {
  Heap heap;
  Create_Buffer("/real", BufferOrganization::heap);
  BufferDescriptor ghost{};
  std::strcpy(ghost.name, "ghost");
  ghost.parent = Lookup_Buffer("/");
  BufferDescriptor* handle = &ghost;
  // The fresh Heap leaves choiceAnswer at 0, so the recorder answers with default button 2, BREAK,
  // and the process ends with that message.
  EXPECT_DEATH(Delete_Buffer(handle), "BREAK called");
}

TEST(Buffer, RenameWithinAndAcrossDirectories) {
  Heap heap;
  ASSERT_NE(Create_Buffer("/A", BufferOrganization::directory), nullptr);
  BufferDescriptor* b = Create_Buffer("/B", BufferOrganization::directory);
  BufferDescriptor* t = Create_Buffer("/A/t", BufferOrganization::heap);
  ASSERT_NE(b, nullptr);
  void* p = nullptr;
  // The 5000 bytes go into t's only segment, 6144 bytes or three times 2048, which is the
  // SegmentBytes checked after the move.
  Allocate_Buffer(t, 5000, p);
  std::memset(p, 0x33, 5000);
  const uint8_t tag[3] = {7, 8, 9};
  SetTagField_Buffer(t, tag, 3);

  // Same directory, new name.
  BufferDescriptor* u = Rename_Buffer(t, "/A/u");
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(Lookup_Buffer("/A/t"), nullptr);
  EXPECT_EQ(Lookup_Buffer("/A/u"), u);

  // Another directory: the segments stay where they are, their records move.
  BufferDescriptor* v = Rename_Buffer(u, "/B/v");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(Lookup_Buffer("/A/u"), nullptr);
  EXPECT_EQ(Spec(v), "/B/v");
  EXPECT_EQ(v->parent, b);
  EXPECT_EQ(SegmentBytes(v), 6144);
  // The data never moved: the old pointer still reads the pattern.
  EXPECT_EQ(static_cast<unsigned char*>(p)[4999], 0x33);
  uint8_t back[3] = {};
  GetTagField_Buffer(v, back, 3);
  EXPECT_EQ(back[2], 9);
  // Deleting it now gives its records back to B's heap and its memory to the pool.
  int32_t total = 0, used = 0, free = 0, usedAfter = 0;
  GetMemoryInfo_Buffer(total, used, free);
  Delete_Buffer(v);
  GetMemoryInfo_Buffer(total, usedAfter, free);
  // Exactly the 6144 bytes of v's segment go back to the pool.
  EXPECT_EQ(used - usedAfter, 6144);

  // A name already taken: nothing changes, the same handle comes back.
  BufferDescriptor* w = Create_Buffer("/A/w", BufferOrganization::heap);
  BufferDescriptor* x = Create_Buffer("/B/x", BufferOrganization::heap);
  EXPECT_EQ(Rename_Buffer(w, "/B/x"), w);
  EXPECT_EQ(Lookup_Buffer("/B/x"), x);
  EXPECT_EQ(Lookup_Buffer("/A/w"), w);
  EXPECT_EQ(Rename_Buffer(w, "/Nope/w"), nullptr);
  EXPECT_EQ(Rename_Buffer(w, "/B/"), nullptr);
  EXPECT_EQ(Rename_Buffer(nullptr, "/B/q"), nullptr);
}

TEST(Buffer, RenamedDirectoryKeepsItsEntriesReachable) {
  Heap heap;
  BufferDescriptor* a = Create_Buffer("/A", BufferOrganization::directory);
  BufferDescriptor* inner = Create_Buffer("/A/Inner", BufferOrganization::directory);
  BufferDescriptor* leaf = Create_Buffer("/A/Inner/leaf", BufferOrganization::heap);
  // A is the default directory, so the default must follow A when it moves.
  SetDefaultDirectory_Buffer(a);

  BufferDescriptor* moved = Rename_Buffer(a, "/Z");
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(Lookup_Buffer("/Z/Inner/leaf"), leaf);
  EXPECT_EQ(inner->parent, moved);
  EXPECT_EQ(Spec(leaf), "/Z/Inner/leaf");
  EXPECT_EQ(GetDefaultDirectory_Buffer(), moved);
  // Relative lookup now starts at the moved directory.
  EXPECT_EQ(Lookup_Buffer("Inner"), inner);

  // A directory cannot move into itself or below itself.
  EXPECT_EQ(Rename_Buffer(moved, "/Z/Self"), nullptr);
  EXPECT_EQ(Rename_Buffer(moved, "/Z/Inner/Self"), nullptr);
  EXPECT_EQ(Lookup_Buffer("/Z"), moved);
  // The root cannot be renamed either.
  EXPECT_EQ(Rename_Buffer(Lookup_Buffer("/"), "/Root"), nullptr);
}

TEST(Buffer, TagHeaderAndNilHandles) {
  Heap heap;
  BufferDescriptor* b = Create_Buffer("t", BufferOrganization::heap);
  uint8_t bytes[200];
  for (int i = 0; i < 200; ++i) bytes[i] = uint8_t(i);
  SetTagField_Buffer(b, bytes, 200);
  uint8_t back[200];
  std::memset(back, 0xEE, sizeof back);
  GetTagField_Buffer(b, back, 200);
  EXPECT_EQ(back[127], 127);
  EXPECT_EQ(back[128], 0xEE);  // only the tag's 128 bytes are copied out

  int x = 0;
  SetHeader_Buffer(b, &x, 4);
  // The outputs start with other values, so the test can see that every one is written.
  BufferOrganization organization = BufferOrganization::block;
  void* data = nullptr;
  int32_t size = 0;
  GetHeader_Buffer(b, organization, data, size);
  EXPECT_EQ(organization, BufferOrganization::heap);
  EXPECT_EQ(data, &x);
  EXPECT_EQ(size, 4);

  // With a null handle, organization keeps the value set here, while data and size are set to
  // zero.
  organization = BufferOrganization::text;
  GetHeader_Buffer(nullptr, organization, data, size);
  EXPECT_EQ(organization, BufferOrganization::text);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(GetOrganization_Buffer(nullptr), BufferOrganization::heap);
  SetHeader_Buffer(nullptr, &x, 4);
  SetTagField_Buffer(nullptr, bytes, 4);
  std::memset(back, 0xEE, sizeof back);
  GetTagField_Buffer(nullptr, back, 4);
  EXPECT_EQ(back[0], 0xEE);  // nothing is copied out of no buffer
}

TEST(Buffer, SizeRounding) {
  struct Case {
    int32_t size, aligned, allocation;
  };
  // The cases show AlignedSize_Buffer keeping 1 and 2, rounding 3 to 4 and larger sizes to
  // multiples of 8. AllocationSize_Buffer rounds to a multiple of 16, at least 16, so 2049 becomes
  // 2056 and 2064 respectively.
  const Case cases[] = {{1, 1, 16}, {2, 2, 16}, {3, 4, 16}, {4, 4, 16}, {5, 8, 16},
                        {12, 16, 16}, {16, 16, 16}, {17, 24, 32}, {2049, 2056, 2064}};
  for (const Case& c : cases) {
    EXPECT_EQ(AlignedSize_Buffer(c.size), c.aligned) << c.size;
    EXPECT_EQ(AllocationSize_Buffer(c.size), c.allocation) << c.size;
  }
}

TEST(Buffer, ShutdownReturnsEverythingToTheSystem) {
  Heap heap;
  BufferDescriptor* b = Create_Buffer("/b", BufferOrganization::heap);
  void* p = nullptr;
  Allocate_Buffer(b, 100, p);
  int32_t total = 0, used = 0, free = 0;
  GetMemoryInfo_Buffer(total, used, free);
  // 16000 kb less the 256000 bytes left to the system, as in the first pool case.
  EXPECT_EQ(total, 16128000);
  EXPECT_EQ(used + free, total);
  EXPECT_GT(used, 0);
  Shutdown_Buffer();
  // Afterwards no buffer is found any more; a new pool is set up on demand.
  EXPECT_EQ(Lookup_Buffer("/b"), nullptr);
  rec.requests.clear();
  // Asking for memory info after shutdown sets up a new pool with a single system request and
  // nothing used.
  GetMemoryInfo_Buffer(total, used, free);
  EXPECT_EQ(rec.requests.size(), 1u);
  EXPECT_EQ(used, 0);
}

}  // namespace
