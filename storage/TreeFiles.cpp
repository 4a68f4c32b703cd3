#include "storage/TreeFiles.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/sys/SysFiles.h"
#include "runtime/Bytes.h"
#include "runtime/Decode.h"
#include "storage/IOBytes.h"
#include "storage/IOFiles.h"

namespace {

int32_t NoCursorShape() { return 0; }
void NoCursorChange(int32_t) {}
void NoCursorStep() {}

}  // namespace

GetCursorShapeProc_TreeFiles Hook_GetCursorShape_Mouse = NoCursorShape;
SetCursorShapeProc_TreeFiles Hook_SetCursorShape_Mouse = NoCursorChange;
SetWaitOrWatchCursorProc_TreeFiles Hook_SetWaitOrWatchCursor_Mouse = NoCursorStep;

namespace {

// Trees whose last whole store was a file of their own (Store_TreeFiles), as
// opposed to a bundle. Only such a file may grow at its end or be shortened:
// in a bundle, other data follows the tree. A stale entry of a tree that is
// gone cannot mislead, since every incremental operation first needs a whole
// store of the new tree, which sets or clears its entry.
std::vector<const TreeDescriptor*> OwnFileTrees;

bool InOwnFile(const TreeDescriptor* tree)
{
  return std::find(OwnFileTrees.begin(), OwnFileTrees.end(), tree) != OwnFileTrees.end();
}

void SetOwnFile(const TreeDescriptor* tree, bool own)
{
  auto at = std::find(OwnFileTrees.begin(), OwnFileTrees.end(), tree);
  if (own && at == OwnFileTrees.end())
    OwnFileTrees.push_back(tree);
  else if (!own && at != OwnFileTrees.end())
    OwnFileTrees.erase(at);
}

TreeNodeHeader* H(void* record) { return Header_Tree(record); }

// A record's change is on disk (or no longer wanted there): it leaves the
// counts of the records above it, which lead a rewrite to the changed ones.
void ClearChanged(TreeNodeHeader* h)
{
  if (!h->Changed)
    return;
  h->Changed = false;
  for (void* a = h->Parent; a != nullptr; a = H(a)->Parent)
    if (H(a)->ChangedBelow > 0)
      --H(a)->ChangedBelow;
}

int32_t Fail(const char* message, int32_t code)
{
  Assign_Strings(Error_Tree, ConstStringRef(message, int32_t(std::strlen(message))));
  return code;
}

// The file system's code of the failure just seen; never 0, so a failure is
// never taken for success.
int32_t FileCode()
{
  const int32_t code = GetError_IOFiles();
  return code == 0 ? -1 : code;
}

int32_t FailFile(const char* message) { return Fail(message, FileCode()); }

// Saves the cursor and shows the busy one; restores it when the operation ends.
class BusyCursor {
public:
  BusyCursor() : saved_(Hook_GetCursorShape_Mouse()) { Hook_SetWaitOrWatchCursor_Mouse(); }
  ~BusyCursor() { Hook_SetCursorShape_Mouse(saved_); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

private:
  int32_t saved_;
};

// Every INT32 of the file crosses the record conversion switch: packed in host
// order for writing, copied or reversed when reading.
void PackInt32(uint8_t* image, int32_t value)
{
  InitProcs_Bytes(image, 2);
  ProcessInt32_Bytes(0, value);
}

int32_t UnpackInt32(uint8_t* image, bool swapped)
{
  int32_t value = 0;
  InitProcs_Bytes(image, swapped ? 1 : 0);
  ProcessInt32_Bytes(0, value);
  return value;
}

bool ReadExact(ByteFile& file, int32_t n, void* buffer)
{
  int32_t count = n;
  if (!Read_IOBytes(file, count, buffer))
    return false;
  if (count != n) {
    Result_IOBase = EndOfFile_IOBase;
    return false;
  }
  return true;
}

bool WriteExact(ByteFile& file, int32_t n, const void* buffer)
{
  int32_t count = n;
  return Write_IOBytes(file, count, buffer) && count == n;
}

// n bytes at a place of the file: a plain file takes them in one positioned
// write, an enciphered one is positioned first. An append makes two such
// writes, so the system calls they cost bound its rate.
int32_t WritePlaced(ByteFile& file, int32_t at, int32_t n, const void* bytes, const char* seekText,
                    const char* writeText)
{
  if (file.cipherContext == nullptr) {
    int32_t count = n;
    return WriteAt64_IOBytes(file, at, count, bytes) && count == n ? 0 : FailFile(writeText);
  }
  if (!SetPosition_IOBytes(file, 0, at))
    return FailFile(seekText);
  return WriteExact(file, n, bytes) ? 0 : FailFile(writeText);
}

// ---- writing ----

// A whole store gathers its records in blocks of this size, so that a tree of
// many small records costs a few large writes rather than two per record.
constexpr size_t WriteBlock = 256 * 1024;

// Writes go to the file in blocks, or with a sink to memory first, so that an
// append or a rewrite reaches the file in one piece only once every image is
// made.
struct Writer {
  Writer(ByteFile& f, TreeDescriptor* t, int64_t start, std::vector<uint8_t>* memory = nullptr)
      : file(f), tree(t), position(start), sink(memory)
  {
  }

  ByteFile& file;
  TreeDescriptor* tree;
  int64_t position;
  std::vector<uint8_t>* sink;
  // The block not yet written, and where in it each child count lies: a
  // failed write names the step that wrote the byte it failed at.
  std::vector<uint8_t> pending;
  std::vector<size_t> counts;

  // 0, or the result of a failed write of the block.
  int32_t Flush()
  {
    if (pending.empty())
      return 0;
    int32_t count = int32_t(pending.size());
    if (!Write_IOBytes(file, count, pending.data()) || count != int32_t(pending.size())) {
      const size_t failedAt = size_t(std::max(count, 0));
      const bool inCount = std::any_of(counts.begin(), counts.end(), [&](size_t at) {
        return at <= failedAt && failedAt < at + 4;
      });
      pending.clear();  // a write that failed is not tried again
      counts.clear();
      return FailFile(inCount ? "Tree.Store - write error (5)" : "Tree.Store - write error (4)");
    }
    pending.clear();
    counts.clear();
    return 0;
  }

  // 0, or the result of the failed write; isCount: the bytes are a child count.
  int32_t Put(int32_t n, const void* bytes, bool isCount)
  {
    const auto* from = static_cast<const uint8_t*>(bytes);
    if (sink != nullptr) {
      sink->insert(sink->end(), from, from + n);
      return 0;
    }
    if (pending.capacity() == 0)
      pending.reserve(WriteBlock + 4096);
    if (isCount)
      counts.push_back(pending.size());
    pending.insert(pending.end(), from, from + n);
    return pending.size() >= WriteBlock ? Flush() : 0;
  }
};

// The stored state of subtrees (file positions and child counts, last stored
// records) before an append or a rewrite, given back when the operation fails.
struct Snapshot {
  struct Stored {
    TreeNodeHeader* header;
    int32_t position;
    int32_t children;
  };
  std::vector<Stored> records;
  void* lastStored[MaxLevels_Tree];
};

void TakeStored(Snapshot& snapshot, void* record)
{
  TreeNodeHeader* h = Header_Tree(record);
  snapshot.records.push_back({h, h->FilePosition, h->StoredChildren});
  for (int32_t i = 0; i < h->ChildCount; ++i)
    TakeStored(snapshot, h->Children[i]);
}

// Starts the snapshot with the tree's last stored records; the subtrees are
// added with TakeStored.
void Take(Snapshot& snapshot, TreeDescriptor* tree)
{
  snapshot.records.clear();
  std::memcpy(snapshot.lastStored, tree->LastStored, sizeof snapshot.lastStored);
}

void Restore(const Snapshot& snapshot, TreeDescriptor* tree)
{
  for (const Snapshot::Stored& r : snapshot.records) {
    r.header->FilePosition = r.position;
    r.header->StoredChildren = r.children;
  }
  std::memcpy(tree->LastStored, snapshot.lastStored, sizeof snapshot.lastStored);
}

// The records of a subtree that is left out are not in the file: they must
// not count as stored from an earlier store.
void ForgetPositions(TreeDescriptor* tree, void* record)
{
  TreeNodeHeader* h = H(record);
  h->FilePosition = 0;
  h->StoredChildren = 0;
  if (tree->LastStored[h->Level] == record)
    tree->LastStored[h->Level] = nullptr;
  for (int32_t i = 0; i < h->ChildCount; ++i)
    ForgetPositions(tree, h->Children[i]);
}

int32_t WriteSubtree(Writer& w, void* record)
{
  if (record == nullptr)
    return Fail("Tree.Store - Target is NIL", -1);
  TreeNodeHeader* h = H(record);
  const int32_t level = h->Level;
  TreeDescriptor* tree = w.tree;
  Hook_SetWaitOrWatchCursor_Mouse();
  void* image = record;  // a kind without a converter keeps its records in file form
  if (tree->RamToFile != nullptr && (!tree->RamToFile(record, level, image) || image == nullptr))
    return Fail("Tree.Store - RamToFile failed", -1);
  const int32_t size = tree->FileSizes[level];
  if (w.position + size + 4 > INT32_MAX)
    return Fail("Tree.Store - write error (4)", -1);  // beyond what a file position can say
  h->FilePosition = int32_t(w.position);
  ClearChanged(h);
  if (size > 0) {
    const int32_t result = w.Put(size, image, false);
    if (result != 0)
      return result;
  }
  w.position += size;
  int32_t stored = 0;
  for (int32_t i = 0; i < h->ChildCount; ++i) {
    if (!H(h->Children[i])->DoNotStore)
      ++stored;
  }
  h->StoredChildren = stored;
  uint8_t count[4];
  PackInt32(count, stored);
  const int32_t result = w.Put(4, count, true);
  if (result != 0)
    return result;
  w.position += 4;
  for (int32_t i = 0; i < h->ChildCount; ++i) {
    void* child = h->Children[i];
    if (H(child)->DoNotStore) {
      ForgetPositions(tree, child);
      continue;
    }
    const int32_t written = WriteSubtree(w, child);
    if (written != 0)
      return written;
  }
  tree->LastStored[level] = record;
  return 0;
}

int32_t WriteTree(Writer& w)
{
  TreeDescriptor* tree = w.tree;
  uint8_t header[8 + 4 * MaxLevels_Tree];
  PackInt32(header, Magic_TreeFiles);
  PackInt32(header + 4, tree->Levels);
  for (int32_t i = 0; i < tree->Levels; ++i)
    PackInt32(header + 8 + 4 * i, tree->FileSizes[i]);
  if (!WriteExact(w.file, 4, header))
    return FailFile("Tree.Store - write error (1)");
  if (!WriteExact(w.file, 4, header + 4))
    return FailFile("Tree.Store - write error (2)");
  if (!WriteExact(w.file, 4 * tree->Levels, header + 8))
    return FailFile("Tree.Store - write error (3)");
  w.position += 8 + 4 * tree->Levels;
  const int32_t result = WriteSubtree(w, tree->Root);
  if (result == 0)
    return w.Flush();
  // What was made before the failure reaches the file as it did when every
  // record was written on its own; the failure stays the one reported.
  const int16_t code = Result_IOBase;
  char error[sizeof Error_Tree];
  std::memcpy(error, Error_Tree, sizeof error);
  w.Flush();
  std::memcpy(Error_Tree, error, sizeof error);
  Result_IOBase = code;
  return result;
}

// ---- reading ----

// A load reads the file in blocks of this size and takes each record's image
// and count from the block.
constexpr int32_t ReadBlock = 256 * 1024;

struct Reader {
  Reader(ByteFile& f, TreeDescriptor* t, std::span<int32_t> s, int64_t start)
      : file(f), tree(t), sizes(s), position(start), filePosition(start)
  {
  }

  ByteFile& file;
  TreeDescriptor* tree;  // nullptr when only the header is read
  std::span<int32_t> sizes;
  int32_t levels = 0;
  bool swapped = false;
  int64_t position;      // of the next byte the load takes
  int64_t length = -1;   // of the whole file: nothing may claim more
  // Without read-ahead every step reads from the file itself, and the file's
  // position is always the load's.
  bool readAhead = false;
  std::vector<uint8_t> block;
  size_t at = 0;         // the next byte of the block to take
  int64_t filePosition;  // of the byte behind the block
  bool readFailed = false;   // a read from the file failed with read-ahead

  // The next n bytes; false with Result_IOBase set as a read of them gives.
  bool Take(int32_t n, void* into)
  {
    if (!readAhead) {
      if (!ReadExact(file, n, into))
        return false;
      position += n;
      filePosition = position;
      return true;
    }
    auto* to = static_cast<uint8_t*>(into);
    while (n > 0) {
      if (at == block.size()) {
        // Never more than the file held when the load began: a file cut
        // since gives the short read a read of the record would have.
        const int64_t left = length - filePosition;
        if (left <= 0) {
          Result_IOBase = EndOfFile_IOBase;
          readFailed = true;
          return false;
        }
        int32_t count = int32_t(std::min<int64_t>(ReadBlock, left));
        block.resize(size_t(count));
        at = 0;
        const bool read = Read_IOBytes(file, count, block.data());
        block.resize(size_t(std::max(count, 0)));
        filePosition += int64_t(block.size());
        if (!read) {
          readFailed = true;
          return false;
        }
      }
      const int32_t piece = int32_t(std::min<size_t>(size_t(n), block.size() - at));
      std::memcpy(to, block.data() + at, size_t(piece));
      at += size_t(piece);
      to += piece;
      n -= piece;
      position += piece;
    }
    return true;
  }

  // Passes over n bytes, as a move of the file's position from here would.
  bool Skip(int32_t n)
  {
    const size_t inBlock = block.size() - at;
    if (readAhead && size_t(n) <= inBlock) {
      at += size_t(n);
      position += n;
      return true;
    }
    const int32_t beyond = readAhead ? n - int32_t(inBlock) : n;
    block.clear();
    at = 0;
    if (!SetPosition_IOBytes(file, 2, beyond)) {
      readFailed = readAhead;
      return false;
    }
    position += n;
    filePosition = position;
    return true;
  }
};

void AppendNumber(int64_t value)
{
  Integer_Decode(int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)), Error_Tree, 0);
}

int32_t IllegalLevelSize(int32_t size)
{
  Fail("Tree.Load - illegal level size: ", -1);
  AppendNumber(size);
  return -1;
}

int32_t ReadHeader(Reader& r)
{
  // A second reading of a file goes by the length the first one began with.
  if (r.length < 0) {
    int32_t length = 0;
    if (!GetLength_IOBytes(r.file, length))
      return FailFile("Tree.Load - reading magic number failed");
    r.length = length;
  }
  uint8_t word[4];
  if (!r.Take(4, word))
    return FailFile("Tree.Load - reading magic number failed");
  const int32_t magic = UnpackInt32(word, false);
  if (magic == Magic_TreeFiles)
    r.swapped = false;
  else if (magic == SwappedMagic_TreeFiles)
    r.swapped = true;
  else
    return Fail("Tree.Load - not a Tree file", -1);
  if (!r.Take(4, word))
    return FailFile("Tree.Load - reading number of levels failed");
  const int32_t levels = UnpackInt32(word, r.swapped);
  r.levels = levels;
  if (levels < 1 || int64_t(levels) > int64_t(r.sizes.size()) || levels > MaxLevels_Tree) {
    Fail("Tree.Load - illegal number of levels: ", -2);
    AppendNumber(levels);
    Concat_Strings(Error_Tree, ",");
    AppendNumber(int64_t(r.sizes.size()));
    return -2;
  }
  uint8_t sizes[4 * MaxLevels_Tree];
  if (!r.Take(4 * levels, sizes))
    return FailFile("Tree.Load - reading level sizes failed");
  for (int32_t i = 0; i < levels; ++i)
    r.sizes[size_t(i)] = UnpackInt32(sizes + 4 * i, r.swapped);
  // Whether a record of a level fits in the file is asked only when one is
  // read: a level that holds no record may name any size its kind has.
  for (int32_t i = 0; i < levels; ++i) {
    if (r.sizes[size_t(i)] < 0)
      return IllegalLevelSize(r.sizes[size_t(i)]);
  }
  return 0;
}

void LoadReadFailed(int32_t n)
{
  const int32_t code = FileCode();
  char reason[80];
  Message_IOFiles(code, reason);
  Assign_Strings(Error_Tree, "Tree.LoadRead failed (");
  AppendNumber(n);
  Concat_Strings(Error_Tree, "): ");
  Concat_Strings(Error_Tree, reason);
}

// Reads a record of level k and its subtree into slot, which is the tree's
// root field or the next free entry of parent's child vector. A record in the
// slot counts as a child at once, so a failed load deletes all it allocated.
int32_t ReadRecord(Reader& r, int32_t k, void*& slot, void* parent)
{
  TreeDescriptor* tree = r.tree;
  const int32_t recordSize = tree->RecordSizes[k];
  const int32_t room = recordSize < 4 ? 4 : recordSize;
  const int32_t fileSize = r.sizes[size_t(k)];
  // A record's image is a count of bytes that must still be in the file.
  if (fileSize > r.length - r.position) {
    slot = nullptr;
    return IllegalLevelSize(fileSize);
  }
  void* block = nullptr;
  Allocate_Buffer(tree->Heap, HeaderSize_Tree + room, block);
  if (block == nullptr) {
    slot = nullptr;
    return Fail("Tree.LoadRead - allocation of RAM-record failed", -1);
  }
  std::memset(block, 0, size_t(HeaderSize_Tree));
  void* record = static_cast<char*>(block) + HeaderSize_Tree;
  TreeNodeHeader* h = H(record);
  h->Parent = parent;
  h->Level = k;
  slot = record;
  TreeNodeHeader* p = parent == nullptr ? nullptr : H(parent);
  if (p != nullptr)
    h->Entry = ++p->ChildCount;
  else
    h->Entry = 1;
  Hook_SetWaitOrWatchCursor_Mouse();

  auto dropRecord = [&]() {
    Deallocate_Buffer(tree->Heap, HeaderSize_Tree + room, block);
    slot = nullptr;
    if (p != nullptr)
      --p->ChildCount;
  };
  char* bytes = static_cast<char*>(record);
  if (fileSize <= recordSize) {
    if (fileSize > 0 && !r.Take(fileSize, bytes)) {
      LoadReadFailed(1);
      const int32_t code = FileCode();
      dropRecord();
      return code;
    }
    std::memset(bytes + fileSize, 0, size_t(room - fileSize));
  } else {
    if (recordSize > 0 && !r.Take(recordSize, bytes)) {
      LoadReadFailed(2);
      const int32_t code = FileCode();
      dropRecord();
      return code;
    }
    std::memset(bytes + recordSize, 0, size_t(room - recordSize));
    if (!r.Skip(fileSize - recordSize)) {
      LoadReadFailed(3);
      const int32_t code = FileCode();
      dropRecord();
      return code;
    }
  }
  if (tree->FileToRam != nullptr && !tree->FileToRam(record, k, fileSize, r.swapped))
    return Fail("Tree.LoadRecord: converting file to RAM failed", -1);
  if (tree->RecordInit != nullptr)
    tree->RecordInit(record, k);

  uint8_t word[4];
  if (!r.Take(4, word))
    return FailFile("Tree.LoadRecord - reading number of children failed");
  const int32_t count = UnpackInt32(word, r.swapped);
  if (count < 0)
    return Fail("Tree.LoadRecord: negative number of children", -1);
  if (count == 0)
    return 0;
  // Children of a record of the last level would be read as the records that
  // follow it; the file does not fit this tree (or is damaged).
  if (k + 1 >= tree->Levels || k + 1 >= r.levels)
    return Fail("Tree.Load - children below the last level", -1);
  // Each child takes at least its image and its own count: a count the rest of
  // the file cannot hold must not size an allocation.
  const int64_t least = int64_t(count) * (int64_t(r.sizes[size_t(k + 1)]) + 4);
  if (least > r.length - r.position) {
    Fail("Tree.Load - number of children beyond the end of the file: ", -1);
    AppendNumber(count);
    return -1;
  }
  void* vector = nullptr;
  Allocate_Buffer(tree->Heap, count * int32_t(sizeof(void*)), vector);
  if (vector == nullptr)
    return Fail("Tree.LoadRecord - allocating child entries failed", -1);
  h->Children = static_cast<void**>(vector);
  h->ChildCapacity = count;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t result = ReadRecord(r, k + 1, h->Children[i], record);
    if (result != 0)
      return result;
  }
  return 0;
}

int32_t ReadTreeOnce(Reader& r, int32_t& levels, void*& root)
{
  TreeDescriptor* tree = r.tree;
  int32_t result = ReadHeader(r);
  levels = r.levels;
  if (result != 0)
    return result;
  result = ReadRecord(r, 0, tree->Root, nullptr);
  if (result != 0) {
    if (tree->Root != nullptr)
      Delete_Tree(tree, tree->Root);
    return result;
  }
  root = tree->Root;
  return 0;
}

int32_t ReadTree(Reader& r, int32_t& levels, void*& root)
{
  // A load ends whatever was stored before; what the tree held is replaced.
  TreeDescriptor* tree = r.tree;
  tree->StoredLength = 0;
  for (void*& last : tree->LastStored)
    last = nullptr;
  SetOwnFile(tree, false);
  if (tree->Root != nullptr)
    Delete_Tree(tree, tree->Root);
  const int64_t start = r.position;
  r.readAhead = true;
  const int32_t result = ReadTreeOnce(r, levels, root);
  int32_t length = 0;
  const bool cut = result == 0 && GetLength_IOBytes(r.file, length) && length < r.position;
  if (!r.readFailed && !cut)
    return result;
  // The file failed a read, or is shorter now than what was taken from it:
  // it is read again a step at a time, so that a failure is found and named
  // at the step that meets it, as it always was.
  if (tree->Root != nullptr)
    Delete_Tree(tree, tree->Root);
  root = nullptr;
  levels = 0;
  r.readAhead = false;
  r.readFailed = false;
  r.block.clear();
  r.at = 0;
  r.position = start;
  r.filePosition = start;
  r.levels = 0;
  r.swapped = false;
  if (!SetPosition_IOBytes(r.file, 0, int32_t(start)))
    return FailFile("Tree.Load - setting offset failed");
  return ReadTreeOnce(r, levels, root);
}

// The parent's stored child count, added to in place; the count is kept with
// the parent, so it is written without being read back first.
int32_t CountMore(TreeDescriptor* tree, void* parent, int32_t added)
{
  TreeNodeHeader* p = H(parent);
  const int32_t count = p->StoredChildren + added;
  uint8_t word[4];
  PackInt32(word, count);
  const int32_t result = WritePlaced(tree->File, p->FilePosition + tree->FileSizes[p->Level], 4, word,
                                     "Tree.Append - set file position failed (3)", "Tree.Append - write error (4)");
  if (result != 0)
    return result;
  p->StoredChildren = count;
  return 0;
}

}  // namespace

int32_t Load_TreeFiles(ConstStringRef name, const void* cipherContext, TreeDescriptor* tree,
                       int32_t& levels, std::span<int32_t> sizes, void*& root)
{
  root = nullptr;
  levels = 0;
  if (tree == nullptr)
    return Fail("Tree.Load: NIL handle", -1);
  Clear_Strings(Error_Tree);
  BusyCursor cursor;
  Close_TreeFiles(tree);
  ByteFile file{-1, nullptr, 0, false};
  if (!Open_IOBytes(name, cipherContext, LoadMode_TreeFiles, file))
    return FailFile("Tree.Load - opening file failed");
  Reader r(file, tree, sizes, 0);
  const int32_t result = ReadTree(r, levels, root);
  const int16_t code = Result_IOBase;
  Close_IOBytes(file);
  Result_IOBase = code;
  return result;
}

int32_t LoadFromBundle_TreeFiles(ByteFile& file, int32_t offset, TreeDescriptor* tree,
                                 int32_t& levels, std::span<int32_t> sizes, void*& root)
{
  root = nullptr;
  levels = 0;
  if (tree == nullptr)
    return Fail("Tree.Load: NIL handle", -1);
  Clear_Strings(Error_Tree);
  BusyCursor cursor;
  if (!SetPosition_IOBytes(file, 0, offset))
    return FailFile("Tree.Load - setting offset failed");
  Reader r(file, tree, sizes, offset);
  const int32_t result = ReadTree(r, levels, root);
  // What follows the tree in the bundle is read from where the tree ends.
  if (result == 0 && r.filePosition != r.position &&
      !SetPosition_IOBytes(file, 0, int32_t(r.position))) {
    Delete_Tree(tree, tree->Root);
    root = nullptr;
    return FailFile("Tree.Load - setting offset failed");
  }
  return result;
}

int32_t LoadInfo_TreeFiles(ConstStringRef name, const void* cipherContext, int32_t& levels,
                           std::span<int32_t> sizes, bool& swapped, void* buffer, int32_t& count)
{
  const int32_t wanted = count;
  count = 0;
  levels = 0;
  swapped = false;
  Clear_Strings(Error_Tree);
  ByteFile file{-1, nullptr, 0, false};
  if (!Open_IOBytes(name, cipherContext, LoadMode_TreeFiles, file))
    return FailFile("Tree.Load - opening file failed");
  Reader r(file, nullptr, sizes, 0);
  int32_t result = ReadHeader(r);
  levels = r.levels;
  swapped = r.swapped;
  if (result == 0 && buffer != nullptr && wanted > 0) {
    count = wanted;
    if (!Read_IOBytes(file, count, buffer))
      result = FailFile("Tree.LoadInfo: reading block failed");
  }
  const int16_t code = Result_IOBase;
  Close_IOBytes(file);
  Result_IOBase = code;
  return result;
}

int32_t Store_TreeFiles(ConstStringRef name, const void* cipherContext, TreeDescriptor* tree,
                        bool close)
{
  if (tree == nullptr)
    return Fail("Tree.Store: NIL handle", -1);
  Clear_Strings(Error_Tree);
  BusyCursor cursor;
  // Nothing counts as stored until the new file is complete and in place.
  Reset_TreeFiles(tree);
  // The tree goes to a new file beside the old one, which it replaces only
  // once it is complete and on disk: a failure or a full disk leaves the old
  // file as it was. The new file then stays open as the tree's file.
  char path[256];
  if (!FullPath_IOBase(name, path))
    return FailFile("Tree.Store - opening file failed");
  char temp[1024];
  int16_t reference = -1;
  Result_IOBase = CreateTemporary_SysFiles(path, temp, int32_t(sizeof temp) - 1, reference);
  if (Result_IOBase == FileNotFound_IOBase)
    Result_IOBase = NotAFolder_IOBase;  // the folder to store in is missing
  if (Result_IOBase != NoError_IOBase)
    return FailFile("Tree.Store - opening file failed");
  tree->File = ByteFile{reference, cipherContext, StoreMode_TreeFiles, true};
  Writer w(tree->File, tree, 0);
  int32_t result = WriteTree(w);
  if (result == 0) {
    Result_IOBase = Flush_SysFiles(reference);
    if (Result_IOBase == NoError_IOBase)
      Result_IOBase = ReplaceFile_SysFiles(temp, path);
    if (Result_IOBase != NoError_IOBase)
      result = FailFile("Tree.Store - saving file failed");
  }
  if (result != 0) {
    const int16_t code = Result_IOBase;
    Close_IOBytes(tree->File);
    Delete_SysFiles(temp);
    Reset_TreeFiles(tree);
    Result_IOBase = code;
    return result;
  }
  tree->StoredLength = int32_t(w.position);
  SetOwnFile(tree, true);
  if (close && !Close_IOBytes(tree->File))
    return FailFile("Tree.Store - saving file failed");
  return 0;
}

int32_t StoreToBundle_TreeFiles(ByteFile& file, int32_t offset, TreeDescriptor* tree,
                                int32_t& length)
{
  length = 0;
  if (tree == nullptr)
    return Fail("Tree.Store: NIL handle", -1);
  Clear_Strings(Error_Tree);
  BusyCursor cursor;
  // A new store ends the tree's ties to the file it was stored in before.
  Reset_TreeFiles(tree);
  if (!SetPosition_IOBytes(file, 0, offset))
    return FailFile("Tree.Store - set file position failed (1)");
  Writer w(file, tree, offset);
  const int32_t result = WriteTree(w);
  if (result != 0) {
    const int16_t code = Result_IOBase;
    Reset_TreeFiles(tree);
    Result_IOBase = code;
    return result;
  }
  length = int32_t(w.position - offset);
  tree->StoredLength = length;
  return 0;
}

bool CheckAppend_TreeFiles(TreeDescriptor* tree, void* record, bool& allowed)
{
  allowed = false;
  if (tree == nullptr) {
    Fail("Tree.Append: NIL handle", -1);
    return false;
  }
  if (record == nullptr) {
    Fail("Tree.Append: NIL target", -1);
    return false;
  }
  if (tree->StoredLength > 0 && IsStored_TreeFiles(record)) {
    Fail("Tree.Append: target already stored", -1);
    return false;
  }
  void* parent = H(record)->Parent;
  if (parent == nullptr) {
    Fail("Tree.Append: parent = nil", -1);
    return false;
  }
  // Appending needs the end of the tree to be the end of the file, which only
  // a file of the tree's own gives; after a bundle store the tree is stored
  // whole again.
  allowed = tree->StoredLength >= 1 && H(record)->Level >= 1 && IsStored_TreeFiles(parent) &&
            tree->File.open && InOwnFile(tree);
  return true;
}

int32_t Append_TreeFiles(TreeDescriptor* tree, void* record)
{
  bool allowed = false;
  if (!CheckAppend_TreeFiles(tree, record, allowed))
    return -1;
  if (!allowed)
    return Fail("Tree.Append: not allowed", -1);
  void* parent = H(record)->Parent;
  // The new records follow the end of the file, which keeps the pre-order only
  // when the parent and each of its ancestors is the last of its level there.
  for (void* a = parent; a != nullptr; a = H(a)->Parent) {
    if (tree->LastStored[H(a)->Level] != a)
      return Fail("Tree.Append: illegal parent", -1);
  }
  BusyCursor cursor;
  // The new subtrees go behind the end in one write and are counted after
  // in one more: until the parent's count says so, the file holds the tree
  // as it was, and a failure cuts the file back to that.
  Snapshot before;
  Take(before, tree);
  std::vector<uint8_t> bytes;
  Writer w(tree->File, tree, tree->StoredLength, &bytes);
  int32_t added = 0;
  int32_t result = 0;
  for (void* next = record; next != nullptr && result == 0; next = Get_Tree(parent, H(next)->Entry + 1)) {
    // The first record is appended whatever its own flag; a later sibling
    // marked not to be stored stays out, as in a whole store.
    if (next != record && H(next)->DoNotStore) {
      ForgetPositions(tree, next);
      continue;
    }
    TakeStored(before, next);
    result = WriteSubtree(w, next);
    ++added;
  }
  if (result == 0)
    result = WritePlaced(tree->File, tree->StoredLength, int32_t(bytes.size()), bytes.data(),
                         "Tree.Append - set file position failed (5)", "Tree.Store - write error (4)");
  if (result == 0)
    result = CountMore(tree, parent, added);
  if (result != 0) {
    const int16_t code = Result_IOBase;
    Restore(before, tree);
    SetLength_IOBytes(tree->File, tree->StoredLength);
    Result_IOBase = code;
    return result;
  }
  tree->StoredLength = int32_t(w.position);
  return 0;
}

int32_t Overwrite_TreeFiles(TreeDescriptor* tree, void* record)
{
  if (tree == nullptr)
    return Fail("Tree.Overwrite: NIL handle", -1);
  if (record == nullptr)
    return Fail("Tree.Overwrite: NIL target", -1);
  if (!tree->File.open)
    return Fail("Tree.Overwrite - file not open", -1);
  if (tree->StoredLength <= 0 || !IsStored_TreeFiles(record))
    return Fail("Tree.Overwrite: target never stored", -1);
  // In a bundle the bytes after the tree belong to others.
  if (!InOwnFile(tree))
    return Fail("Tree.Overwrite: not allowed", -1);
  // A later sibling that is in the file, or will be, follows the subtree
  // there; one marked not to be stored counts only if it was written anyway.
  for (void* r = record; H(r)->Parent != nullptr; r = H(r)->Parent) {
    void* parent = H(r)->Parent;
    for (int32_t n = H(r)->Entry + 1; n <= Entries_Tree(parent); ++n) {
      void* sibling = Get_Tree(parent, n);
      if (!H(sibling)->DoNotStore || IsStored_TreeFiles(sibling))
        return Fail("Tree.Overwrite: not last node", -1);
    }
  }
  BusyCursor cursor;
  const int32_t at = H(record)->FilePosition;
  if (!SetPosition_IOBytes(tree->File, 0, at))
    return FailFile("Tree.Overwrite - set file position failed");
  // Every image is made before the first byte changes: a conversion that
  // fails leaves the file and the stored state as they were.
  Snapshot before;
  Take(before, tree);
  TakeStored(before, record);
  std::vector<uint8_t> bytes;
  Writer w(tree->File, tree, at, &bytes);
  int32_t result = WriteSubtree(w, record);
  if (result == 0 && !WriteExact(tree->File, int32_t(bytes.size()), bytes.data()))
    result = FailFile("Tree.Store - write error (4)");
  if (result != 0) {
    Restore(before, tree);
    return result;
  }
  tree->StoredLength = int32_t(w.position);
  // A shorter subtree would leave old bytes behind the tree; the file is the
  // tree's own, so it ends where the tree ends.
  if (!SetLength_IOBytes(tree->File, tree->StoredLength))
    return FailFile("Tree.Overwrite - set file length failed");
  return 0;
}

int32_t Replace_TreeFiles(ConstStringRef name, const void* cipherContext, TreeDescriptor* tree,
                          void* record)
{
  if (tree == nullptr)
    return Fail("Tree.Replace: NIL handle", -1);
  if (record == nullptr)
    return Fail("Tree.Replace: NIL target", -1);
  if (tree->StoredLength < 1)
    return 0;
  if (!IsStored_TreeFiles(record))
    return Fail("Tree.Replace: target never stored", -1);
  if (!tree->File.open && !Open_IOBytes(name, cipherContext, ReplaceMode_TreeFiles, tree->File))
    return FileCode();
  const int32_t level = H(record)->Level;
  void* image = record;
  if (tree->RamToFile != nullptr && (!tree->RamToFile(record, level, image) || image == nullptr))
    return Fail("Tree.Replace - RamToFile failed", -1);
  const int32_t size = tree->FileSizes[level];
  if (size > 0) {
    const int32_t result = WritePlaced(tree->File, H(record)->FilePosition, size, image,
                                       "Tree.Replace - set file position failed", "Tree.Replace - write error");
    if (result != 0)
      return result;
  }
  ClearChanged(H(record));
  return 0;
}

bool IsStored_TreeFiles(void* record)
{
  return record != nullptr && H(record)->FilePosition > 0;
}

int32_t StoredChildren_TreeFiles(void* record)
{
  return IsStored_TreeFiles(record) ? H(record)->StoredChildren : 0;
}

void MarkChanged_TreeFiles(void* record)
{
  if (!IsStored_TreeFiles(record) || H(record)->Changed)
    return;
  H(record)->Changed = true;
  for (void* a = H(record)->Parent; a != nullptr; a = H(a)->Parent)
    ++H(a)->ChangedBelow;
}

int32_t RewriteChanged_TreeFiles(ConstStringRef name, const void* cipherContext, TreeDescriptor* tree,
                                 void* record)
{
  if (record == nullptr)
    return 0;
  TreeNodeHeader* h = H(record);
  if (h->Changed) {
    if (IsStored_TreeFiles(record)) {
      const int32_t result = Replace_TreeFiles(name, cipherContext, tree, record);
      if (result != 0)
        return result;
    } else {
      ClearChanged(h);  // out of the file since: the next write puts it there whole
    }
  }
  // Only the children that hold a change are visited, the newest first,
  // where a recording's marks are: a series of many sweeps costs the same
  // as one of a few.
  for (int32_t i = h->ChildCount - 1; i >= 0 && h->ChangedBelow > 0; --i) {
    TreeNodeHeader* child = H(h->Children[i]);
    if (!child->Changed && child->ChangedBelow == 0)
      continue;
    const int32_t result = RewriteChanged_TreeFiles(name, cipherContext, tree, h->Children[i]);
    if (result != 0)
      return result;
  }
  if (h->ChangedBelow > 0) {
    // Counted, but no record below is changed: the count is put right, so
    // that the next rewrite does not look through the whole subtree again.
    const int32_t stale = h->ChangedBelow;
    h->ChangedBelow = 0;
    for (void* a = h->Parent; a != nullptr; a = H(a)->Parent)
      H(a)->ChangedBelow = std::max(H(a)->ChangedBelow - stale, 0);
  }
  return 0;
}

void* GetLastStored_TreeFiles(TreeDescriptor* tree, int32_t level)
{
  if (tree == nullptr || Entries_Tree(tree->Root) < 1 || tree->StoredLength < 1 || level < 0 ||
      level >= tree->Levels)
    return nullptr;
  return tree->LastStored[level];
}

void Close_TreeFiles(TreeDescriptor* tree)
{
  if (tree != nullptr && tree->File.open)
    Close_IOBytes(tree->File);
}

void Reset_TreeFiles(TreeDescriptor* tree)
{
  if (tree == nullptr)
    return;
  tree->StoredLength = 0;
  for (void*& last : tree->LastStored)
    last = nullptr;
  Close_TreeFiles(tree);
  SetOwnFile(tree, false);
}
