/*
 * Keeps an n-level tree of fixed-size records in a heap buffer of its own. Each record sits in one
 * heap block directly behind a TreeNodeHeader, which H finds by stepping back HeaderSize_Tree
 * bytes, and each parent holds its children in a pointer vector that grows by doubling.
 * Define_Tree must come first, since it makes the heap and places the descriptor inside it.
 * Create_Tree, Insert_Tree, Copy_Tree and Delete_Tree then change the structure, keeping every
 * child's Entry equal to its 1-based index in the parent's vector, clearing a parent's
 * FilePosition when the stored order changes, and dropping freed records from LastStored. The
 * accessors and walkers only read headers, except the mark and hide-children flags, which live in
 * the first 32-bit word of each record.
 */
#include "storage/Tree.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "runtime/Decode.h"
#include "storage/TreeFiles.h"

// Define_Tree clears this first, so a successful definition leaves it empty.
char Error_Tree[128] = "";

namespace {

TreeNodeHeader* H(void* record)
{
  // Only valid for a record made by this file's allocators, whose header fills the HeaderSize_Tree
  // bytes in front of it.
  return reinterpret_cast<TreeNodeHeader*>(static_cast<char*>(record) - HeaderSize_Tree);
}

// The flags word needs four bytes even where a kind declares a smaller record.
int32_t BlockSize(const TreeDescriptor* tree, int32_t level)
{
  const int32_t size = tree->RecordSizes[level];
  // A kind declaring a 2-byte record still gets HeaderSize_Tree + 4 bytes, and a 40-byte one gets
  // HeaderSize_Tree + 40. Allocation and freeing both use this, so the sizes always agree.
  return HeaderSize_Tree + (size < 4 ? 4 : size);
}

// Where a pointer has 8 bytes, 16 slots take 128 bytes.
int32_t VectorBytes(int32_t capacity) { return capacity * int32_t(sizeof(void*)); }

// A zero-filled record of the level; nullptr when the heap has no room.
void* AllocateRecord(TreeDescriptor* tree, void* parent, int32_t entry, int32_t level)
{
  const int32_t size = BlockSize(tree, level);
  void* block = nullptr;
  Allocate_Buffer(tree->Heap, size, block);
  if (block == nullptr)
    return nullptr;
  // Zeroing the whole block clears the header's counts, vector and file state, as well as the
  // record's flags word.
  std::memset(block, 0, size_t(size));
  void* record = static_cast<char*>(block) + HeaderSize_Tree;
  TreeNodeHeader* h = H(record);
  h->Parent = parent;
  h->Entry = entry;
  h->Level = level;
  return record;
}

void FreeVector(TreeDescriptor* tree, TreeNodeHeader* h)
{
  if (h->Children != nullptr) {
    void* vector = h->Children;
    // The heap is given the capacity the vector was allocated with, not the count of children in
    // it.
    Deallocate_Buffer(tree->Heap, VectorBytes(h->ChildCapacity), vector);
  }
  h->Children = nullptr;
  h->ChildCapacity = 0;
  h->ChildCount = 0;
}

// Children first, then the child vector, then the block. A record that goes
// is no longer anybody's "last stored": the pointer would dangle otherwise.
void FreeSubtree(TreeDescriptor* tree, void* record)
{
  TreeNodeHeader* h = H(record);
  for (int32_t i = 0; i < h->ChildCount; ++i)
    FreeSubtree(tree, h->Children[i]);
  FreeVector(tree, h);
  for (int32_t level = 0; level < MaxLevels_Tree; ++level) {
    if (tree->LastStored[level] == record)
      tree->LastStored[level] = nullptr;
  }
  // The size comes from the record's level, so the block is freed with the size it was allocated
  // with.
  const int32_t size = BlockSize(tree, h->Level);
  void* block = h;
  Deallocate_Buffer(tree->Heap, size, block);
}

// Makes room for one more child: twice the capacity, 8 for an empty vector,
// with a free slot left at index `slot` (0-based). False leaves everything.
bool GrowVector(TreeDescriptor* tree, TreeNodeHeader* h, int32_t slot)
{
  // For example, capacity 0 becomes 8 and 8 becomes 16. The check below refuses a vector whose
  // bytes would pass INT32_MAX before anything is allocated.
  const int64_t wanted = h->ChildCapacity == 0 ? 8 : int64_t(h->ChildCapacity) * 2;
  if (wanted * int64_t(sizeof(void*)) > INT32_MAX)
    return false;
  const int32_t capacity = int32_t(wanted);
  void* fresh = nullptr;
  Allocate_Buffer(tree->Heap, VectorBytes(capacity), fresh);
  if (fresh == nullptr)
    return false;
  void** vector = static_cast<void**>(fresh);
  // Copying around the slot leaves index slot unset. With 3 children and slot 1, old indices 0, 1,
  // 2 land at 0, 2, 3.
  for (int32_t i = 0; i < slot; ++i)
    vector[i] = h->Children[i];
  for (int32_t i = slot; i < h->ChildCount; ++i)
    vector[i + 1] = h->Children[i];
  // FreeVector zeroes the count, so it is saved here and put back once the old vector is gone.
  const int32_t count = h->ChildCount;
  FreeVector(tree, h);
  h->Children = vector;
  h->ChildCapacity = capacity;
  h->ChildCount = count;
  return true;
}

// Puts record into the parent's vector at position (from 1): the following
// children move up and are renumbered. False when the vector cannot grow.
bool OpenSlotAndPut(TreeDescriptor* tree, TreeNodeHeader* parent, int32_t position, void* record)
{
  const int32_t slot = position - 1;
  // A full vector is grown and shifted in one pass. Otherwise the children from slot on move up
  // one, last first, so none is overwritten.
  if (parent->ChildCount >= parent->ChildCapacity) {
    if (!GrowVector(tree, parent, slot))
      return false;
  } else {
    for (int32_t i = parent->ChildCount; i > slot; --i)
      parent->Children[i] = parent->Children[i - 1];
  }
  parent->Children[slot] = record;
  ++parent->ChildCount;
  // Inserting at position 2 among 3 children numbers the new record 2 and renumbers the old second
  // and third children to 3 and 4.
  for (int32_t i = slot; i < parent->ChildCount; ++i)
    H(parent->Children[i])->Entry = i + 1;
  return true;
}

// Deep-copies source and its subtree under parent. The copy's vector is sized to exactly the
// source's child count.
void* CopySubtree(TreeDescriptor* tree, void* source, void* parent)
{
  const TreeNodeHeader* from = H(source);
  const int32_t size = BlockSize(tree, from->Level);
  void* block = nullptr;
  Allocate_Buffer(tree->Heap, size, block);
  if (block == nullptr)
    return nullptr;
  // The vector is allocated before anything is copied, so a failure here leaves only the block to
  // free.
  void* vector = nullptr;
  if (from->ChildCount > 0) {
    Allocate_Buffer(tree->Heap, VectorBytes(from->ChildCount), vector);
    if (vector == nullptr) {
      Deallocate_Buffer(tree->Heap, size, block);
      return nullptr;
    }
  }
  // The memcpy brings the record bytes, Level and Entry along. The header fields after it are
  // reset, so the copy has no file state and no children until they are copied.
  std::memcpy(block, from, size_t(size));
  void* copy = static_cast<char*>(block) + HeaderSize_Tree;
  TreeNodeHeader* h = H(copy);
  h->Parent = parent;
  // The count rises only as each child is copied, so FreeSubtree on a partial copy frees just the
  // children that exist.
  h->ChildCount = 0;
  h->ChildCapacity = from->ChildCount;
  h->Children = static_cast<void**>(vector);
  h->FilePosition = 0;
  h->StoredChildren = 0;
  h->DoNotStore = false;
  h->Changed = false;
  h->ChangedBelow = 0;
  for (int32_t i = 0; i < from->ChildCount; ++i) {
    void* child = CopySubtree(tree, from->Children[i], copy);
    if (child == nullptr) {
      FreeSubtree(tree, copy);
      return nullptr;
    }
    h->Children[h->ChildCount++] = child;
  }
  return copy;
}

uint32_t FlagsWord(void* record)
{
  uint32_t word;
  // Reading through memcpy assumes nothing about the record's type or alignment.
  std::memcpy(&word, record, sizeof word);
  return word;
}

void SetFlag(void* record, uint32_t bit, bool on)
{
  uint32_t word = FlagsWord(record);
  word = on ? (word | bit) : (word & ~bit);
  std::memcpy(record, &word, sizeof word);
}

void AppendNumber(int32_t value)
{
  Integer_Decode(value, Error_Tree, 0);
}

}  // namespace

TreeNodeHeader* Header_Tree(void* record)
{
  return record == nullptr ? nullptr : H(record);
}

TreeDescriptor* Define_Tree(ConstStringRef name, int32_t levels, std::span<const int32_t> recordSizes,
                            std::span<const int32_t> fileSizes, TreeFileToRamProc fileToRam,
                            TreeRamToFileProc ramToFile, TreeRecordInitProc recordInit)
{
  Clear_Strings(Error_Tree);
  if (Length_Strings(name) == 0) {
    Assign_Strings(Error_Tree, "Define - empty heap name");
    return nullptr;
  }
  // The per-level arrays hold 8 entries: a larger count would write past them.
  // A negative size cannot be allocated.
  bool legal = levels >= 1 && levels <= MaxLevels_Tree && int64_t(recordSizes.size()) >= levels &&
               int64_t(fileSizes.size()) >= levels;
  for (int32_t i = 0; legal && i < levels; ++i)
    legal = recordSizes[size_t(i)] >= 0 && fileSizes[size_t(i)] >= 0;
  if (!legal) {
    Assign_Strings(Error_Tree, "Define - illegal parameters: ");
    AppendNumber(levels);
    Concat_Strings(Error_Tree, ",");
    AppendNumber(int32_t(recordSizes.size()));
    Concat_Strings(Error_Tree, ",");
    AppendNumber(int32_t(fileSizes.size()));
    return nullptr;
  }
  // The descriptor is allocated inside this heap, so deleting the heap also releases the
  // descriptor, as the failure path below does.
  BufferDescriptor* heap = Create_Buffer(name, BufferOrganization::heap);
  if (heap == nullptr) {
    Assign_Strings(Error_Tree, "Define - allocation of heap failed");
    return nullptr;
  }
  void* memory = nullptr;
  Allocate_Buffer(heap, int32_t(sizeof(TreeDescriptor)), memory);
  if (memory == nullptr) {
    Delete_Buffer(heap);
    Assign_Strings(Error_Tree, "Define - allocation of Tree failed");
    return nullptr;
  }
  auto* tree = static_cast<TreeDescriptor*>(memory);
  std::memset(tree, 0, sizeof(TreeDescriptor));
  tree->Levels = levels;
  for (int32_t i = 0; i < levels; ++i) {
    const int32_t inRam = recordSizes[size_t(i)];
    const int32_t inFile = fileSizes[size_t(i)];
    // A file image must fit into the record's memory. Sizes of 24 in memory and 32 in the file
    // give a RecordSizes entry of 32.
    tree->RecordSizes[i] = inRam > inFile ? inRam : inFile;
    tree->FileSizes[i] = inFile;
  }
  tree->FileToRam = fileToRam;
  tree->RamToFile = ramToFile;
  tree->RecordInit = recordInit;
  tree->Heap = heap;
  tree->File = ByteFile{-1, nullptr, 0, false};
  return tree;
}

void* Create_Tree(TreeDescriptor* tree, void* parent)
{
  if (tree == nullptr)
    return nullptr;
  void* record;
  // A null parent makes the root, and only while the tree has none. The root gets Entry 1 and
  // Level 0.
  if (parent == nullptr) {
    if (tree->Root != nullptr)
      return nullptr;
    record = AllocateRecord(tree, nullptr, 1, 0);
    if (record == nullptr)
      return nullptr;
    tree->Root = record;
  } else {
    TreeNodeHeader* p = H(parent);
    // Levels run from 0 to Levels - 1, so with Levels 3 a record of level 2 cannot take a child.
    if (p->Level + 1 >= tree->Levels)
      return nullptr;
    // The free slot is requested at the end, where the new child goes.
    if (p->ChildCount >= p->ChildCapacity && !GrowVector(tree, p, p->ChildCount))
      return nullptr;
    record = AllocateRecord(tree, parent, p->ChildCount + 1, p->Level + 1);
    if (record == nullptr)
      return nullptr;
    p->Children[p->ChildCount++] = record;
  }
  // RecordInit runs only once the record is linked into the tree.
  if (tree->RecordInit != nullptr)
    tree->RecordInit(record, H(record)->Level);
  return record;
}

void* Insert_Tree(TreeDescriptor* tree, void* parent, int32_t position)
{
  if (tree == nullptr || position < 1)
    return nullptr;
  // Without a parent, only position 1 makes sense, and it makes the root.
  if (parent == nullptr)
    return position == 1 ? Create_Tree(tree, nullptr) : nullptr;
  TreeNodeHeader* p = H(parent);
  if (p->Level + 1 >= tree->Levels)
    return nullptr;
  // An append at the end goes through Create_Tree, which leaves the parent's FilePosition
  // unchanged.
  if (position == p->ChildCount + 1)
    return Create_Tree(tree, parent);
  if (position > p->ChildCount + 1)
    return nullptr;
  void* record = AllocateRecord(tree, parent, position, p->Level + 1);
  if (record == nullptr)
    return nullptr;
  if (!OpenSlotAndPut(tree, p, position, record)) {
    // The unplaced record is freed with the same size AllocateRecord used.
    void* block = H(record);
    Deallocate_Buffer(tree->Heap, BlockSize(tree, p->Level + 1), block);
    return nullptr;
  }
  // The stored children of the parent no longer follow it in this order: as
  // after a deletion, the parent counts as not stored, so an append is not
  // offered and the next store writes the whole tree.
  p->FilePosition = 0;
  if (tree->RecordInit != nullptr)
    tree->RecordInit(record, p->Level + 1);
  return record;
}

void Delete_Tree(TreeDescriptor* tree, void*& record)
{
  if (tree == nullptr || record == nullptr)
    return;
  // These are read now because FreeSubtree frees the header.
  void* parent = H(record)->Parent;
  const int32_t entry = H(record)->Entry;
  const bool wasRoot = record == tree->Root;
  // Its changed records go with it from the counts above it.
  const int32_t changed = (H(record)->Changed ? 1 : 0) + H(record)->ChangedBelow;
  // Deleting a changed record with ChangedBelow 2 takes 3 from every ancestor. The max keeps each
  // count from going below 0.
  for (void* a = parent; a != nullptr && changed > 0; a = H(a)->Parent)
    H(a)->ChangedBelow = std::max(H(a)->ChangedBelow - changed, 0);
  FreeSubtree(tree, record);
  if (parent != nullptr) {
    TreeNodeHeader* p = H(parent);
    if (p->ChildCount <= 1) {
      FreeVector(tree, p);
    } else {
      // Deleting entry 2 of 4 moves children 3 and 4 into slots 1 and 2, renumbered as Entry 2 and
      // 3.
      for (int32_t i = entry - 1; i + 1 < p->ChildCount; ++i) {
        p->Children[i] = p->Children[i + 1];
        H(p->Children[i])->Entry = i + 1;
      }
      --p->ChildCount;
    }
    p->FilePosition = 0;
  }
  if (wasRoot)
    tree->Root = nullptr;
  // The caller's pointer is cleared, since the record no longer exists.
  record = nullptr;
}

bool Copy_Tree(TreeDescriptor* tree, void* source, void* destination, int32_t position)
{
  if (tree == nullptr || source == nullptr || destination == nullptr || position < 1)
    return false;
  TreeNodeHeader* d = H(destination);
  // source must lie exactly one level below destination, and position may be at most one past the
  // last child.
  if (H(source)->Level != d->Level + 1 || position > d->ChildCount + 1)
    return false;
  void* copy = CopySubtree(tree, source, destination);
  if (copy == nullptr)
    return false;
  // This is taken before OpenSlotAndPut raises ChildCount. Only a copy placed before existing
  // children changes the stored order.
  const bool inMiddle = position <= d->ChildCount;
  if (!OpenSlotAndPut(tree, d, position, copy)) {
    FreeSubtree(tree, copy);
    return false;
  }
  if (inMiddle)
    d->FilePosition = 0;  // as for an insertion: the stored order changed
  return true;
}

void Shutdown_Tree(TreeDescriptor*& tree)
{
  if (tree == nullptr)
    return;
  // The tree's file is closed while the descriptor still exists, since deleting the heap releases
  // the descriptor.
  Reset_TreeFiles(tree);
  BufferDescriptor* heap = tree->Heap;
  // This one deletion releases the descriptor, every record and every child vector. The heap
  // pointer is read out first because the descriptor lives in the heap.
  Delete_Buffer(heap);
  tree = nullptr;
}

void* GetRoot_Tree(TreeDescriptor* tree) { return tree == nullptr ? nullptr : tree->Root; }

void* Get_Tree(void* record, int32_t n)
{
  if (record == nullptr)
    return nullptr;
  const TreeNodeHeader* h = H(record);
  // n counts from 1.
  return n < 1 || n > h->ChildCount ? nullptr : h->Children[n - 1];
}

int32_t Entries_Tree(void* record) { return record == nullptr ? 0 : H(record)->ChildCount; }

int32_t GetEntry_Tree(void* record) { return record == nullptr ? 0 : H(record)->Entry; }

void* GetParent_Tree(void* record) { return record == nullptr ? nullptr : H(record)->Parent; }

int32_t GetLevel_Tree(void* record) { return record == nullptr ? 0 : H(record)->Level; }

void* GetAncestor_Tree(void* record, int32_t n)
{
  // An n of 0 gives the record itself, and an n equal to its Level gives the root.
  if (record == nullptr || n < 0 || n > H(record)->Level)
    return nullptr;
  for (int32_t i = 0; i < n && record != nullptr; ++i)
    record = H(record)->Parent;
  return record;
}

bool GetMark_Tree(void* record)
{
  return record != nullptr && (FlagsWord(record) & MarkBit_Tree) != 0;
}

void SetMark_Tree(void* record, bool mark)
{
  if (record != nullptr)
    SetFlag(record, MarkBit_Tree, mark);
}

bool GetShowChildren_Tree(void* record)
{
  // The bit is stored inverted, so a zeroed record shows its children.
  return record != nullptr && (FlagsWord(record) & HideChildrenBit_Tree) == 0;
}

void SetShowChildren_Tree(void* record, bool show)
{
  if (record != nullptr)
    SetFlag(record, HideChildrenBit_Tree, !show);
}

bool GetStore_Tree(void* record) { return record != nullptr && !H(record)->DoNotStore; }

void SetStore_Tree(void* record, bool store)
{
  if (record != nullptr)
    H(record)->DoNotStore = !store;
}

// Moves to the next sibling, or climbs to the nearest ancestor that has one, taking one off level
// per climb. It never descends into children. Because Entry is 1-based, it is also the index of
// the next sibling.
void* GetNextNode_Tree(void* record, int32_t& level)
{
  while (record != nullptr) {
    const TreeNodeHeader* h = H(record);
    if (h->Parent == nullptr)
      return nullptr;
    const TreeNodeHeader* p = H(h->Parent);
    if (h->Entry < p->ChildCount)
      return p->Children[h->Entry];
    record = h->Parent;
    --level;
  }
  return nullptr;
}

// This is the mirror of GetNextNode_Tree: Entry - 2 is the index of the previous sibling.
void* GetLastNode_Tree(void* record, int32_t& level)
{
  while (record != nullptr) {
    const TreeNodeHeader* h = H(record);
    if (h->Parent == nullptr)
      return nullptr;
    const TreeNodeHeader* p = H(h->Parent);
    if (h->Entry > 1)
      return p->Children[h->Entry - 2];
    record = h->Parent;
    --level;
  }
  return nullptr;
}

// Searches depth-first with children in order, returning the first record whose Level reaches
// level. The start itself is returned when its own Level already does.
void* SearchFirst_Tree(void* record, int32_t level)
{
  if (record == nullptr)
    return nullptr;
  const TreeNodeHeader* h = H(record);
  if (h->Level >= level)
    return record;
  for (int32_t i = 0; i < h->ChildCount; ++i) {
    void* found = SearchFirst_Tree(h->Children[i], level);
    if (found != nullptr)
      return found;
  }
  return nullptr;
}

// This is the same search as SearchFirst_Tree, but it takes the children from last to first.
void* SearchLast_Tree(void* record, int32_t level)
{
  if (record == nullptr)
    return nullptr;
  const TreeNodeHeader* h = H(record);
  if (h->Level >= level)
    return record;
  for (int32_t i = h->ChildCount - 1; i >= 0; --i) {
    void* found = SearchLast_Tree(h->Children[i], level);
    if (found != nullptr)
      return found;
  }
  return nullptr;
}

// record changes only when a record is found.
bool FirstOnLevel_Tree(void*& record, int32_t level)
{
  void* found = SearchFirst_Tree(record, level);
  if (found == nullptr)
    return false;
  record = found;
  return true;
}

bool LastOnLevel_Tree(void*& record, int32_t level)
{
  void* found = SearchLast_Tree(record, level);
  if (found == nullptr)
    return false;
  record = found;
  return true;
}

void* NextSister_Tree(void* record)
{
  if (record == nullptr)
    return nullptr;
  const TreeNodeHeader* h = H(record);
  if (h->Parent == nullptr)
    return nullptr;
  const TreeNodeHeader* p = H(h->Parent);
  if (h->Entry < p->ChildCount)
    return p->Children[h->Entry];
  // At the end of its parent, the next record of the same level is the first child of the nearest
  // following sibling of the parent that has children. That sibling is found by the same walk one
  // level up.
  for (void* uncle = NextSister_Tree(h->Parent); uncle != nullptr; uncle = NextSister_Tree(uncle)) {
    if (H(uncle)->ChildCount > 0)
      return H(uncle)->Children[0];
  }
  return nullptr;
}

void* LastSister_Tree(void* record)
{
  if (record == nullptr)
    return nullptr;
  const TreeNodeHeader* h = H(record);
  if (h->Parent == nullptr)
    return nullptr;
  const TreeNodeHeader* p = H(h->Parent);
  if (h->Entry > 1)
    return p->Children[h->Entry - 2];
  // This is the mirror of NextSister_Tree: it takes the last child of the nearest preceding
  // sibling of the parent that has children.
  for (void* uncle = LastSister_Tree(h->Parent); uncle != nullptr; uncle = LastSister_Tree(uncle)) {
    const TreeNodeHeader* u = H(uncle);
    if (u->ChildCount > 0)
      return u->Children[u->ChildCount - 1];
  }
  return nullptr;
}

bool DoInTargetAndChildren_Tree(void* record, void* data, int32_t currentLevel, int32_t maximumLevel,
                                bool all, bool withChildren, TreeTargetProc procedure)
{
  if (record == nullptr || procedure == nullptr)
    return false;
  // When all is false, only marked records are passed to the procedure, but the children of
  // unmarked records are still walked.
  if ((all || GetMark_Tree(record)) && !procedure(record, data, currentLevel))
    return false;
  // currentLevel counts from the caller's value, not from the record's Level. With currentLevel 0
  // and maximumLevel 1, the record and its children are visited but its grandchildren are not.
  if (withChildren && currentLevel < maximumLevel) {
    for (int32_t i = 0; i < H(record)->ChildCount; ++i) {
      if (!DoInTargetAndChildren_Tree(H(record)->Children[i], data, currentLevel + 1, maximumLevel,
                                      all, withChildren, procedure))
        return false;
    }
  }
  return true;
}
