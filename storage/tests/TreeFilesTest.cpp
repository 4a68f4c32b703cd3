#include "storage/TreeFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include <sys/resource.h>

#include "FileSizeLimit.h"
#include "IOTestFolder.h"
#include "runtime/Buffer.h"
#include "runtime/Bytes.h"
#include "storage/IOBytes.h"
#include "storage/IOFiles.h"

namespace {

// The test kind: one record form at every level, with a field of each width.
struct Item {
  uint32_t flags;  // mark and children-hidden bits
  int32_t id;
  double value;
  float scale;
  int16_t count;
  char label[6];
};
constexpr int32_t kItemFile = 28;

void ItemFields(Item& r)
{
  ProcessCard32_Bytes(0, r.flags);
  ProcessInt32_Bytes(4, r.id);
  ProcessLReal_Bytes(8, r.value);
  ProcessSReal_Bytes(16, r.scale);
  ProcessInt16_Bytes(20, r.count);
  ProcessPoly8_Bytes(22, r.label, 6);
}

Item& I(void* record) { return *static_cast<Item*>(record); }

// What the kind's procedures saw and what they are told to do.
struct KindLog {
  std::vector<bool> swapped;
  std::vector<int32_t> fileSizes;
  int32_t failRamToFileId = -1;
  std::function<void(int32_t id)> afterFileToRam;
} gKind;

bool ItemFileToRam(void* record, int32_t, int32_t fileSize, bool swapped)
{
  gKind.swapped.push_back(swapped);
  gKind.fileSizes.push_back(fileSize);
  uint8_t image[kItemFile] = {};
  std::memcpy(image, record, size_t(std::min(fileSize, kItemFile)));
  Item out{};
  InitProcs_Bytes(image, swapped ? 1 : 0);
  ItemFields(out);
  std::memcpy(record, &out, sizeof out);
  if (gKind.afterFileToRam)
    gKind.afterFileToRam(out.id);
  return true;
}

// Images longer than the fields carry a filler the reader must skip.
bool ItemRamToFile(void* record, int32_t, void*& image)
{
  static uint8_t buffer[64];
  if (I(record).id == gKind.failRamToFileId)
    return false;
  std::memset(buffer, 0xEE, sizeof buffer);
  Item copy = I(record);
  InitProcs_Bytes(buffer, 2);
  ItemFields(copy);
  image = buffer;
  return true;
}

constexpr int32_t kRam[5] = {32, 32, 32, 32, 32};
constexpr int32_t kFile[5] = {kItemFile, kItemFile, kItemFile, kItemFile, kItemFile};

ConstStringRef Ref(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size())); }

std::string HostInt(int32_t v)
{
  return std::string(reinterpret_cast<const char*>(&v), 4);
}

std::string Reversed(std::string s)
{
  std::reverse(s.begin(), s.end());
  return s;
}

// The tree file of `native` with every value byte-reversed, as a machine of
// the other byte order writes it: the header and counts reversed, each image
// read in swap mode and packed again. Empty when native is no well-formed tree.
std::string SwappedFile(const std::string& native, size_t offset = 0)
{
  std::string out = native;
  bool bad = false;
  auto readInt = [&](size_t at) {
    int32_t v = 0;
    if (at + 4 > native.size())
      bad = true;
    else
      std::memcpy(&v, native.data() + at, 4);
    return v;
  };
  auto swap4 = [&](size_t at) { std::reverse(out.begin() + long(at), out.begin() + long(at) + 4); };
  const int32_t levels = readInt(offset + 4);
  if (bad || levels < 1 || levels > 8)
    return "";
  std::vector<int32_t> sizes;
  for (int32_t i = 0; i < levels + 2; ++i) {
    if (i >= 2)
      sizes.push_back(readInt(offset + 4 * size_t(i)));
    swap4(offset + 4 * size_t(i));
  }
  size_t at = offset + 8 + 4 * size_t(levels);
  std::function<void(int32_t)> walk = [&](int32_t level) {
    if (bad || level >= levels || at + size_t(sizes[size_t(level)]) + 4 > native.size() ||
        sizes[size_t(level)] < kItemFile) {
      bad = true;
      return;
    }
    Item item{};
    InitProcs_Bytes(const_cast<char*>(native.data()) + at, 1);
    ItemFields(item);
    InitProcs_Bytes(out.data() + at, 2);
    ItemFields(item);
    at += size_t(sizes[size_t(level)]);
    const int32_t children = readInt(at);
    swap4(at);
    at += 4;
    for (int32_t i = 0; i < children && !bad; ++i)
      walk(level + 1);
  };
  walk(0);
  return bad ? "" : out;
}

// What the independent reader prints for the file, with its exit status.
std::string RunReader(const std::string& path, int32_t offset = 0)
{
  const std::string script = std::string(QUORIX_TEST_DATA) + "/../tree_reader.py";
  const std::string command =
      "/usr/bin/python3 '" + script + "' '" + path + "' " + std::to_string(offset) + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr)
    return "popen failed";
  std::string text;
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0)
    text.append(chunk, n);
  const int status = pclose(pipe);
  if (status != 0)
    text += "exit " + std::to_string(status) + "\n";
  return text;
}

// What the reader must print for the stored tree: every record that is in the
// file, in pre-order, with its position, stored child count and image length.
std::string ExpectedWalk(TreeDescriptor* tree, const std::string& order, int64_t end,
                         int64_t fileLength)
{
  std::string text = "order " + order + "\nlevels " + std::to_string(tree->Levels) + "\nsizes";
  for (int32_t i = 0; i < tree->Levels; ++i)
    text += " " + std::to_string(tree->FileSizes[i]);
  text += "\n";
  std::function<void(void*)> walk = [&](void* r) {
    int32_t stored = 0;
    for (int32_t i = 1; i <= Entries_Tree(r); ++i)
      stored += IsStored_TreeFiles(Get_Tree(r, i)) ? 1 : 0;
    const int32_t level = GetLevel_Tree(r);
    text += "record " + std::to_string(level) + " " + std::to_string(Header_Tree(r)->FilePosition) +
            " " + std::to_string(stored) + " " + std::to_string(tree->FileSizes[level]) + "\n";
    for (int32_t i = 1; i <= Entries_Tree(r); ++i) {
      if (IsStored_TreeFiles(Get_Tree(r, i)))
        walk(Get_Tree(r, i));
    }
  };
  walk(GetRoot_Tree(tree));
  text += "end " + std::to_string(end) + "\nfilelength " + std::to_string(fileLength) + "\n";
  return text;
}

const char* HostOrder()
{
  const int32_t one = 1;
  return *reinterpret_cast<const char*>(&one) == 1 ? "little" : "big";
}
const char* OtherOrder() { return std::string(HostOrder()) == "little" ? "big" : "little"; }

// The content of the records in pre-order, for comparing trees; with fileOnly
// just those that are in the tree's file.
std::string Contents(void* root, bool fileOnly)
{
  std::string text;
  std::function<void(void*)> walk = [&](void* r) {
    const Item& it = I(r);
    char line[160];
    std::snprintf(line, sizeof line, "%d:%u %d %.17g %.9g %d %.6s children ", GetLevel_Tree(r),
                  it.flags, it.id, it.value, double(it.scale), it.count, it.label);
    text += line;
    int32_t children = 0;
    for (int32_t i = 1; i <= Entries_Tree(r); ++i)
      children += !fileOnly || IsStored_TreeFiles(Get_Tree(r, i)) ? 1 : 0;
    text += std::to_string(children) + "\n";
    for (int32_t i = 1; i <= Entries_Tree(r); ++i) {
      if (!fileOnly || IsStored_TreeFiles(Get_Tree(r, i)))
        walk(Get_Tree(r, i));
    }
  };
  if (root != nullptr)
    walk(root);
  return text;
}

int64_t FileLength(const std::string& path) { return int64_t(std::filesystem::file_size(path)); }

class TreeFilesTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    InitModule_Buffer();
    gKind = KindLog{};
    tree = Define("Data");
  }
  void TearDown() override
  {
    Shutdown_Tree(tree);
    Shutdown_Tree(other);
    Hook_GetCursorShape_Mouse = saved.get;
    Hook_SetCursorShape_Mouse = saved.set;
    Hook_SetWaitOrWatchCursor_Mouse = saved.step;
    Shutdown_Buffer();
  }
  TreeDescriptor* Define(const char* name, std::span<const int32_t> ram = kRam,
                         std::span<const int32_t> file = kFile)
  {
    TreeDescriptor* t = Define_Tree(ConstStringRef(name, int32_t(std::strlen(name))), 5, ram, file,
                                    ItemFileToRam, ItemRamToFile, nullptr);
    EXPECT_NE(t, nullptr);
    return t;
  }
  void* Add(void* parent, int32_t id, TreeDescriptor* t = nullptr)
  {
    void* r = Create_Tree(t == nullptr ? tree : t, parent);
    EXPECT_NE(r, nullptr);
    if (r != nullptr) {
      Item& it = I(r);
      it.id = id;
      it.value = id * 1.25 + 1e-300;
      it.scale = float(id) / 3.0f;
      it.count = int16_t(-id);
      std::snprintf(it.label, sizeof it.label, "L%u", unsigned(id) % 1000u);
    }
    return r;
  }
  // A sweep with its traces below series.
  void* Sweep(void* series, int32_t id, int32_t traces = 4)
  {
    void* sweep = Add(series, id);
    for (int32_t t = 1; t <= traces; ++t)
      Add(sweep, id * 10 + t);
    return sweep;
  }
  // Root, one group, one series with the given number of sweeps.
  void* BuildSeries(int32_t sweeps)
  {
    root = Add(nullptr, 1);
    group = Add(root, 2);
    void* series = Add(group, 3);
    for (int32_t s = 1; s <= sweeps; ++s)
      Sweep(series, 100 * s);
    return series;
  }
  void ExpectReaderAgrees(const std::string& path)
  {
    EXPECT_EQ(RunReader(path), ExpectedWalk(tree, HostOrder(), tree->StoredLength, FileLength(path)));
  }
  void* LoadInto(TreeDescriptor*& t, const std::string& path, int32_t expected = 0)
  {
    Shutdown_Tree(t);
    t = Define("Loaded");
    int32_t levels = 0;
    std::array<int32_t, 5> sizes{};
    void* loaded = nullptr;
    EXPECT_EQ(Load_TreeFiles(Ref(path), nullptr, t, levels, sizes, loaded), expected) << Error_Tree;
    return loaded;
  }

  struct {
    GetCursorShapeProc_TreeFiles get = Hook_GetCursorShape_Mouse;
    SetCursorShapeProc_TreeFiles set = Hook_SetCursorShape_Mouse;
    SetWaitOrWatchCursorProc_TreeFiles step = Hook_SetWaitOrWatchCursor_Mouse;
  } saved;
  IOTestFolder tmp;
  TreeDescriptor* tree = nullptr;
  TreeDescriptor* other = nullptr;
  void* root = nullptr;
  void* group = nullptr;
};

}  // namespace

TEST(TreeFiles, SmallestTreeHasTheDocumentedBytes)
{
  InitModule_Buffer();
  IOTestFolder tmp;
  const int32_t four[1] = {4};
  struct Seen {
    int calls = 0;
    bool swapped = false;
    int32_t fileSize = 0;
  };
  static Seen seen;
  seen = Seen{};
  // A kind whose records are already in file form, turning only the word.
  auto fileToRam = [](void* record, int32_t, int32_t fileSize, bool swapped) {
    ++seen.calls;
    seen.swapped = swapped;
    seen.fileSize = fileSize;
    if (swapped)
      SwapByte4Array_Bytes(record, record, 1);
    return true;
  };
  TreeDescriptor* tree = Define_Tree("One", 1, four, four, fileToRam, nullptr, nullptr);
  void* root = Create_Tree(tree, nullptr);
  const uint32_t word = 0xD4C3B2A0u;
  std::memcpy(root, &word, 4);
  const std::string path = tmp / "one.tree";
  ASSERT_EQ(Store_TreeFiles(Ref(path), nullptr, tree, true), 0) << Error_Tree;
  const std::string expected = HostInt(0x54726565) + HostInt(1) + HostInt(4) +
                               std::string(reinterpret_cast<const char*>(&word), 4) + HostInt(0);
  const std::string bytes = ReadFileText(path);
  EXPECT_EQ(bytes, expected);
  if (std::string(HostOrder()) == "little") {
    EXPECT_EQ(bytes.substr(0, 12), std::string("\x65\x65\x72\x54\x01\0\0\0\x04\0\0\0", 12));
  }
  EXPECT_EQ(Header_Tree(root)->FilePosition, 12);
  EXPECT_EQ(tree->StoredLength, 20);
  EXPECT_EQ(tmp.Listing(), "one.tree;");  // no temporary file left behind

  // The other byte order: every INT32 reversed.
  std::string swapped;
  for (size_t i = 0; i < expected.size(); i += 4)
    swapped += Reversed(expected.substr(i, 4));
  WriteFileText(tmp / "swapped.tree", swapped);
  for (const char* name : {"one.tree", "swapped.tree"}) {
    TreeDescriptor* loaded = Define_Tree("Loaded", 1, four, four, fileToRam, nullptr, nullptr);
    int32_t levels = 0;
    int32_t sizes[3] = {};
    void* r = nullptr;
    ASSERT_EQ(Load_TreeFiles(Ref(tmp / name), nullptr, loaded, levels, sizes, r), 0) << Error_Tree;
    EXPECT_EQ(seen.swapped, std::string(name) == "swapped.tree");
    EXPECT_EQ(seen.fileSize, 4);
    EXPECT_EQ(levels, 1);
    EXPECT_EQ(sizes[0], 4);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::memcmp(r, &word, 4), 0);
    EXPECT_EQ(GetEntry_Tree(r), 1);
    EXPECT_EQ(Header_Tree(r)->FilePosition, 0);  // loaded records count as not stored
    Shutdown_Tree(loaded);
  }
  Shutdown_Tree(tree);
  Shutdown_Buffer();
}

TEST_F(TreeFilesTest, ItemRecordReadsBackByteSwapped)
{
  Item item{0x80000003u, -123456, -2.5e-7, 3.25f, -2, {'a', 'b', 'c', 'd', 'e', 'f'}};
  uint8_t native[kItemFile];
  InitProcs_Bytes(native, 2);
  ItemFields(item);
  // Each field reversed in place, the text left as it is.
  uint8_t swapped[kItemFile];
  std::memcpy(swapped, native, sizeof swapped);
  for (int at : {0, 4, 16})
    std::reverse(swapped + at, swapped + at + 4);
  std::reverse(swapped + 8, swapped + 16);
  std::reverse(swapped + 20, swapped + 22);
  Item back{};
  InitProcs_Bytes(swapped, 1);
  ItemFields(back);
  EXPECT_EQ(std::memcmp(&back, &item, sizeof item), 0);
}

TEST_F(TreeFilesTest, StoreAppendOverwriteReplaceAgreeWithTheReader)
{
  void* series = BuildSeries(3);
  SetMark_Tree(Get_Tree(series, 2), true);
  const std::string path = tmp / "data.pul";
  ASSERT_EQ(Store_TreeFiles(Ref(path), nullptr, tree, false), 0) << Error_Tree;
  EXPECT_TRUE(tree->File.open);
  EXPECT_EQ(tree->StoredLength, FileLength(path));
  ExpectReaderAgrees(path);
  EXPECT_EQ(GetLastStored_TreeFiles(tree, 3), Get_Tree(series, 3));
  EXPECT_EQ(GetLastStored_TreeFiles(tree, 4), Get_Tree(Get_Tree(series, 3), 4));

  // One new sweep, then two at once.
  void* fourth = Sweep(series, 400);
  bool allowed = false;
  ASSERT_TRUE(CheckAppend_TreeFiles(tree, fourth, allowed)) << Error_Tree;
  EXPECT_TRUE(allowed);
  ASSERT_EQ(Append_TreeFiles(tree, fourth), 0) << Error_Tree;
  ExpectReaderAgrees(path);
  void* fifth = Sweep(series, 500);
  void* sixth = Sweep(series, 600, 2);
  ASSERT_EQ(Append_TreeFiles(tree, fifth), 0) << Error_Tree;
  EXPECT_TRUE(IsStored_TreeFiles(sixth));
  EXPECT_EQ(GetLastStored_TreeFiles(tree, 3), sixth);
  ExpectReaderAgrees(path);
  EXPECT_EQ(tree->StoredLength, FileLength(path));

  // The newest sweep written again: first with one more trace, then with
  // three traces left out, which shortens the file.
  Add(sixth, 6003);
  ASSERT_EQ(Overwrite_TreeFiles(tree, sixth), 0) << Error_Tree;
  ExpectReaderAgrees(path);
  for (int32_t t = 1; t <= 3; ++t)
    SetStore_Tree(Get_Tree(sixth, t), false);
  const int32_t before = tree->StoredLength;
  ASSERT_EQ(Overwrite_TreeFiles(tree, sixth), 0) << Error_Tree;
  EXPECT_EQ(tree->StoredLength, before - 3 * (kItemFile + 4));
  EXPECT_EQ(FileLength(path), tree->StoredLength);
  ExpectReaderAgrees(path);
  EXPECT_FALSE(IsStored_TreeFiles(Get_Tree(sixth, 1)));  // no longer in the file

  // One stored record changed in place.
  void* second = Get_Tree(series, 2);
  I(second).value = 42.5;
  ASSERT_EQ(Replace_TreeFiles(Ref(path), nullptr, tree, second), 0) << Error_Tree;
  ExpectReaderAgrees(path);
  Close_TreeFiles(tree);
  EXPECT_FALSE(tree->File.open);

  // The file loads back to the same tree, natively and from the other byte order.
  void* loaded = LoadInto(other, path);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(Contents(loaded, false), Contents(root, true));
  EXPECT_TRUE(GetMark_Tree(Get_Tree(Get_Tree(Get_Tree(loaded, 1), 1), 2)));
  EXPECT_EQ(std::count(gKind.swapped.begin(), gKind.swapped.end(), true), 0);

  const std::string swappedPath = tmp / "swapped.pul";
  WriteFileText(swappedPath, SwappedFile(ReadFileText(path)));
  EXPECT_EQ(RunReader(swappedPath),
            ExpectedWalk(tree, OtherOrder(), tree->StoredLength, FileLength(path)));
  gKind.swapped.clear();
  loaded = LoadInto(other, swappedPath);
  EXPECT_EQ(Contents(loaded, false), Contents(root, true));
  EXPECT_FALSE(gKind.swapped.empty());
  EXPECT_EQ(std::count(gKind.swapped.begin(), gKind.swapped.end(), false), 0);
}

TEST_F(TreeFilesTest, RecordsNotToBeStoredAreLeftOut)
{
  void* series = BuildSeries(3);
  void* out = Get_Tree(series, 2);
  SetStore_Tree(out, false);
  SetStore_Tree(Get_Tree(Get_Tree(series, 3), 1), false);
  Header_Tree(Get_Tree(out, 1))->FilePosition = 77;  // left from some earlier store
  const std::string path = tmp / "dns.pul";
  ASSERT_EQ(Store_TreeFiles(Ref(path), nullptr, tree, true), 0) << Error_Tree;
  ExpectReaderAgrees(path);
  EXPECT_EQ(tree->StoredLength, 8 + 4 * 5 + (3 + 2 * 5 - 1) * (kItemFile + 4));
  EXPECT_FALSE(IsStored_TreeFiles(out));
  EXPECT_FALSE(IsStored_TreeFiles(Get_Tree(out, 1)));
  void* loaded = LoadInto(other, path);
  EXPECT_EQ(Entries_Tree(Get_Tree(Get_Tree(loaded, 1), 1)), 2);
  EXPECT_EQ(Contents(loaded, false), Contents(root, true));
}

TEST_F(TreeFilesTest, LoadRefusesDamagedFiles)
{
  const std::string image(kItemFile, 'x');
  const std::string magic = HostInt(0x54726565);
  auto head = [&](int32_t levels) {
    std::string h = magic + HostInt(levels);
    for (int32_t i = 0; i < levels; ++i)
      h += HostInt(kItemFile);
    return h;
  };
  struct Case {
    std::string bytes;
    int32_t result;
    std::string error;
  };
  const Case cases[] = {
      {"", -39, "Tree.Load - reading magic number failed"},
      {"Tre", -39, "Tree.Load - reading magic number failed"},
      {"abcdefgh", -1, "Tree.Load - not a Tree file"},
      {magic, -39, "Tree.Load - reading number of levels failed"},
      {magic + HostInt(9), -2, "Tree.Load - illegal number of levels: 9,5"},
      {magic + HostInt(6), -2, "Tree.Load - illegal number of levels: 6,5"},
      {magic + HostInt(0), -2, "Tree.Load - illegal number of levels: 0,5"},
      {magic + HostInt(2) + HostInt(kItemFile), -39, "Tree.Load - reading level sizes failed"},
      {magic + HostInt(1) + HostInt(-5) + image, -1, "Tree.Load - illegal level size: -5"},
      {magic + HostInt(1) + HostInt(1000000) + image, -1, "Tree.Load - illegal level size: 1000000"},
      {head(2) + image, -39, "Tree.LoadRecord - reading number of children failed"},
      {head(2) + image + HostInt(-1), -1, "Tree.LoadRecord: negative number of children"},
      {head(2) + image + HostInt(1000000) + image + HostInt(0), -1,
       "Tree.Load - number of children beyond the end of the file: 1000000"},
      {head(2) + image + HostInt(2) + image + HostInt(0), -1,
       "Tree.Load - number of children beyond the end of the file: 2"},
      // A record of the file's last level that claims children.
      {head(1) + image + HostInt(1) + image + HostInt(0), -1,
       "Tree.Load - children below the last level"},
  };
  for (const Case& c : cases) {
    const std::string path = tmp / "bad.pul";
    WriteFileText(path, c.bytes);
    Shutdown_Tree(other);
    other = Define("Loaded");
    int32_t levels = 0;
    std::array<int32_t, 5> sizes{};
    void* loaded = &levels;
    EXPECT_EQ(Load_TreeFiles(Ref(path), nullptr, other, levels, sizes, loaded), c.result) << c.error;
    EXPECT_EQ(std::string(Error_Tree), c.error);
    EXPECT_EQ(loaded, nullptr);
    EXPECT_EQ(GetRoot_Tree(other), nullptr) << c.error;  // what was read is gone
  }

  // A file of more levels than the tree has: children below the tree's last level.
  const int32_t two[2] = {32, 32};
  TreeDescriptor* shallow =
      Define_Tree("Shallow", 2, two, two, ItemFileToRam, ItemRamToFile, nullptr);
  WriteFileText(tmp / "deep.pul", head(3) + image + HostInt(1) + image + HostInt(1) + image + HostInt(0));
  int32_t levels = 0;
  std::array<int32_t, 5> sizes{};
  void* loaded = nullptr;
  EXPECT_EQ(Load_TreeFiles(Ref(tmp / "deep.pul"), nullptr, shallow, levels, sizes, loaded), -1);
  EXPECT_STREQ(Error_Tree, "Tree.Load - children below the last level");
  EXPECT_EQ(GetRoot_Tree(shallow), nullptr);
  Shutdown_Tree(shallow);

  EXPECT_EQ(Load_TreeFiles(Ref(tmp / "none.pul"), nullptr, other, levels, sizes, loaded), -43);
  EXPECT_STREQ(Error_Tree, "Tree.Load - opening file failed");
  EXPECT_EQ(Load_TreeFiles(Ref(tmp / "none.pul"), nullptr, nullptr, levels, sizes, loaded), -1);
  EXPECT_STREQ(Error_Tree, "Tree.Load: NIL handle");
}

// The file sizes of the levels belong to the tree kind, not to what the file
// holds: a tree with nothing below its root names sizes larger than the rest
// of its file, and loads. A record that is there must still fit.
TEST_F(TreeFilesTest, OnlyARecordThatIsReadMustFitTheFile)
{
  const std::string image(kItemFile, 'x');
  const std::string magic = HostInt(0x54726565);
  const std::string large = magic + HostInt(3) + HostInt(kItemFile) + HostInt(1000) + HostInt(kItemFile);
  struct Case {
    const char* what;
    std::string bytes;
    int32_t result;
    std::string error;
    int32_t records;
  };
  const Case cases[] = {
      {"a root alone", large + image + HostInt(0), 0, "", 1},
      {"a root alone, a file of its level sizes", magic + HostInt(2) + HostInt(kItemFile) + HostInt(104) +
                                                      image + HostInt(0), 0, "", 1},
      {"a child of the small level below a root", magic + HostInt(3) + HostInt(kItemFile) + HostInt(kItemFile) +
                                                      HostInt(1000) + image + HostInt(1) + image + HostInt(0),
       0, "", 2},
      {"a child of the large level", large + image + HostInt(1) + image + HostInt(0), -1,
       "Tree.Load - number of children beyond the end of the file: 1", 0},
      {"a root larger than the file", magic + HostInt(1) + HostInt(1000) + image + HostInt(0), -1,
       "Tree.Load - illegal level size: 1000", 0},
      {"a negative size of a level without records", magic + HostInt(2) + HostInt(kItemFile) + HostInt(-1) +
                                                         image + HostInt(0), -1,
       "Tree.Load - illegal level size: -1", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = tmp / "sizes.mrk";
    WriteFileText(path, c.bytes);
    void* loaded = LoadInto(other, path, c.result);
    EXPECT_EQ(std::string(Error_Tree), c.error);
    std::function<int32_t(void*)> count = [&](void* r) {
      int32_t n = r == nullptr ? 0 : 1;
      for (int32_t i = 1; r != nullptr && i <= Entries_Tree(r); ++i)
        n += count(Get_Tree(r, i));
      return n;
    };
    EXPECT_EQ(count(loaded), c.records);
    if (c.result == 0 && loaded != nullptr) {
      EXPECT_EQ(I(loaded).id, int32_t(0x78787878));
    }
  }
}

TEST_F(TreeFilesTest, ReadFailuresNameTheStepAndTheFileError)
{
  // Records of the file longer than in memory: a file that shrinks while it is
  // read fails in the read of a record, the read of its memory part or the skip.
  const int32_t longer[5] = {36, 36, 36, 36, 36};
  Shutdown_Tree(tree);
  tree = Define("Data", kRam, longer);
  BuildSeries(1);
  const std::string path = tmp / "long.pul";
  ASSERT_EQ(Store_TreeFiles(Ref(path), nullptr, tree, true), 0) << Error_Tree;
  const std::string bytes = ReadFileText(path);
  const int64_t sweepImage = Header_Tree(SearchFirst_Tree(root, 3))->FilePosition;
  char eof[80];
  Message_IOFiles(-39, eof);

  struct Case {
    int64_t cutAt;  // the file's length once the root is converted
    std::string error;
  };
  const Case cases[] = {
      {sweepImage + 10, std::string("Tree.LoadRead failed (2): ") + eof},
      {sweepImage + 34, std::string("Tree.LoadRead failed (3): ") + eof},
  };
  for (const Case& c : cases) {
    WriteFileText(tmp / "cut.pul", bytes);
    gKind.afterFileToRam = [&](int32_t id) {
      if (id == 1)
        std::filesystem::resize_file(tmp / "cut.pul", uintmax_t(c.cutAt));
    };
    LoadInto(other, tmp / "cut.pul", -39);
    EXPECT_EQ(std::string(Error_Tree), c.error);
    EXPECT_EQ(GetRoot_Tree(other), nullptr);
  }

  // The same with records as long in memory as in the file.
  const int32_t roomy[5] = {48, 48, 48, 48, 48};
  WriteFileText(tmp / "cut.pul", bytes);
  gKind.afterFileToRam = [&](int32_t id) {
    if (id == 1)
      std::filesystem::resize_file(tmp / "cut.pul", uintmax_t(sweepImage + 10));
  };
  Shutdown_Tree(other);
  other = Define("Loaded", roomy, kFile);
  int32_t levels = 0;
  std::array<int32_t, 5> sizes{};
  void* loaded = nullptr;
  EXPECT_EQ(Load_TreeFiles(Ref(tmp / "cut.pul"), nullptr, other, levels, sizes, loaded), -39);
  EXPECT_EQ(std::string(Error_Tree), std::string("Tree.LoadRead failed (1): ") + eof);
}

TEST_F(TreeFilesTest, RecordSizesOfFileAndMemoryMayDiffer)
{
  // Written with 36-byte images (8 bytes of filler after the fields).
  const int32_t longer[5] = {36, 36, 36, 36, 36};
  Shutdown_Tree(tree);
  tree = Define("Data", kRam, longer);
  BuildSeries(2);
  const std::string path = tmp / "long.pul";
  ASSERT_EQ(Store_TreeFiles(Ref(path), nullptr, tree, true), 0) << Error_Tree;
  ExpectReaderAgrees(path);

  // Read into 32-byte records: the filler is skipped and the next record found.
  void* loaded = LoadInto(other, path);
  EXPECT_EQ(Contents(loaded, false), Contents(root, true));
  EXPECT_EQ(gKind.fileSizes.front(), 36);

  // Read into 48-byte records on reused heap memory: what the file does not
  // fill reads as zeros.
  const int32_t roomy[5] = {48, 48, 48, 48, 48};
  Shutdown_Tree(other);
  other = Define("Roomy", roomy, kFile);
  void* junk = Create_Tree(other, nullptr);
  for (int32_t i = 0; i < 40; ++i)
    std::memset(Create_Tree(other, junk), 0xFF, 48);
  Delete_Tree(other, junk);
  int32_t levels = 0;
  std::array<int32_t, 5> sizes{};
  ASSERT_EQ(Load_TreeFiles(Ref(path), nullptr, other, levels, sizes, loaded), 0) << Error_Tree;
  EXPECT_EQ(Contents(loaded, false), Contents(root, true));
  for (void* r = SearchFirst_Tree(loaded, 4); r != nullptr; r = NextSister_Tree(r)) {
    const uint8_t* bytes = static_cast<const uint8_t*>(r);
    EXPECT_EQ(std::count(bytes + 36, bytes + 48, 0), 12);
    EXPECT_EQ(std::count(bytes + 32, bytes + 36, 0xEE), 4);
  }
}

TEST_F(TreeFilesTest, AppendIsRefusedWhereItWouldBreakTheFile)
{
  bool allowed = true;
  EXPECT_FALSE(CheckAppend_TreeFiles(nullptr, nullptr, allowed));
  EXPECT_STREQ(Error_Tree, "Tree.Append: NIL handle");
  EXPECT_FALSE(CheckAppend_TreeFiles(tree, nullptr, allowed));
  EXPECT_STREQ(Error_Tree, "Tree.Append: NIL target");
  EXPECT_EQ(Append_TreeFiles(tree, nullptr), -1);

  // root -> g1 (s1 with sweeps), g2 (no series)
  root = Add(nullptr, 1);
  void* g1 = Add(root, 2);
  void* s1 = Add(g1, 3);
  Sweep(s1, 100);
  EXPECT_FALSE(CheckAppend_TreeFiles(tree, root, allowed));
  EXPECT_STREQ(Error_Tree, "Tree.Append: parent = nil");
  void* g2 = Add(root, 4);
  const std::string path = tmp / "data.pul";
  ASSERT_EQ(Store_TreeFiles(Ref(path), nullptr, tree, false), 0) << Error_Tree;
  const std::string stored = ReadFileText(path);

  EXPECT_FALSE(CheckAppend_TreeFiles(tree, g2, allowed));
  EXPECT_STREQ(Error_Tree, "Tree.Append: target already stored");

  // s1 is the last series in the file, but g2 follows its group there: a sweep
  // at the end of the file would be read as a child of g2's subtree.
  void* late = Sweep(s1, 200);
  ASSERT_TRUE(CheckAppend_TreeFiles(tree, late, allowed));
  EXPECT_TRUE(allowed);
  EXPECT_EQ(Append_TreeFiles(tree, late), -1);
  EXPECT_STREQ(Error_Tree, "Tree.Append: illegal parent");
  EXPECT_EQ(ReadFileText(path), stored);

  // A series for g2 is fine; a sweep for an older series is not.
  void* s2 = Add(g2, 5);
  ASSERT_EQ(Append_TreeFiles(tree, s2), 0) << Error_Tree;
  ExpectReaderAgrees(path);
  void* older = Sweep(s1, 300);
  EXPECT_EQ(Append_TreeFiles(tree, older), -1);
  EXPECT_STREQ(Error_Tree, "Tree.Append: illegal parent");

  // A record inserted before stored siblings changes the stored order.
  ASSERT_EQ(Append_TreeFiles(tree, Sweep(s2, 400)), 0) << Error_Tree;
  void* first = Insert_Tree(tree, s2, 1);
  ASSERT_TRUE(CheckAppend_TreeFiles(tree, first, allowed));
  EXPECT_FALSE(allowed);

  // After a store that closed the file the whole tree is stored again.
  Delete_Tree(tree, late);
  Delete_Tree(tree, older);
  ASSERT_EQ(Store_TreeFiles(Ref(path), nullptr, tree, true), 0) << Error_Tree;
  void* newest = Sweep(s2, 500);
  ASSERT_TRUE(CheckAppend_TreeFiles(tree, newest, allowed));
  EXPECT_FALSE(allowed);
  EXPECT_EQ(Append_TreeFiles(tree, newest), -1);
  EXPECT_STREQ(Error_Tree, "Tree.Append: not allowed");
}

TEST_F(TreeFilesTest, AppendLeavesOutLaterSiblingsNotToBeStored)
{
  void* series = BuildSeries(1);
  const std::string path = tmp / "data.pul";
  ASSERT_EQ(Store_TreeFiles(Ref(path), nullptr, tree, false), 0) << Error_Tree;
  void* target = Sweep(series, 200);
  SetStore_Tree(target, false);  // the target itself goes whatever its flag
  void* skipped = Sweep(series, 300);
  SetStore_Tree(skipped, false);
  void* last = Sweep(series, 400);
  ASSERT_EQ(Append_TreeFiles(tree, target), 0) << Error_Tree;
  EXPECT_TRUE(IsStored_TreeFiles(target));
  EXPECT_FALSE(IsStored_TreeFiles(skipped));
  EXPECT_TRUE(IsStored_TreeFiles(last));
  ExpectReaderAgrees(path);
  SetStore_Tree(last, false);
  // The sweeps written after the first one count, their flags notwithstanding.
  EXPECT_EQ(Overwrite_TreeFiles(tree, Get_Tree(series, 1)), -1);
  EXPECT_STREQ(Error_Tree, "Tree.Overwrite: not last node");
}

TEST_F(TreeFilesTest, OverwriteOnlyTheEndOfTheStoredTree)
{
  EXPECT_EQ(Overwrite_TreeFiles(nullptr, nullptr), -1);
  EXPECT_STREQ(Error_Tree, "Tree.Overwrite: NIL handle");
  EXPECT_EQ(Overwrite_TreeFiles(tree, nullptr), -1);
  EXPECT_STREQ(Error_Tree, "Tree.Overwrite: NIL target");
  void* series = BuildSeries(2);
  EXPECT_EQ(Overwrite_TreeFiles(tree, root), -1);
  EXPECT_STREQ(Error_Tree, "Tree.Overwrite - file not open");
  const std::string path = tmp / "data.pul";
  ASSERT_EQ(Store_TreeFiles(Ref(path), nullptr, tree, false), 0) << Error_Tree;

  void* first = Get_Tree(series, 1);
  EXPECT_EQ(Overwrite_TreeFiles(tree, first), -1);
  EXPECT_STREQ(Error_Tree, "Tree.Overwrite: not last node");
  void* fresh = Sweep(series, 300);
  EXPECT_EQ(Overwrite_TreeFiles(tree, fresh), -1);
  EXPECT_STREQ(Error_Tree, "Tree.Overwrite: target never stored");
  // The fresh sweep is not stored yet but will be: it still follows.
  EXPECT_EQ(Overwrite_TreeFiles(tree, Get_Tree(series, 2)), -1);
  EXPECT_STREQ(Error_Tree, "Tree.Overwrite: not last node");
  // Marked not to be stored, it does not count.
  SetStore_Tree(fresh, false);
  I(Get_Tree(series, 2)).value = -1;
  ASSERT_EQ(Overwrite_TreeFiles(tree, Get_Tree(series, 2)), 0) << Error_Tree;
  ExpectReaderAgrees(path);

  Close_TreeFiles(tree);
  EXPECT_EQ(Overwrite_TreeFiles(tree, Get_Tree(series, 2)), -1);
  EXPECT_STREQ(Error_Tree, "Tree.Overwrite - file not open");
  void* loaded = LoadInto(other, path);
  EXPECT_EQ(Contents(loaded, false), Contents(root, true));
}

TEST_F(TreeFilesTest, ReplaceRewritesOneImageInPlace)
{
  void* series = BuildSeries(2);
  const std::string path = tmp / "data.pul";
  EXPECT_EQ(Replace_TreeFiles(Ref(path), nullptr, nullptr, series), -1);
  EXPECT_STREQ(Error_Tree, "Tree.Replace: NIL handle");
  EXPECT_EQ(Replace_TreeFiles(Ref(path), nullptr, tree, nullptr), -1);
  EXPECT_STREQ(Error_Tree, "Tree.Replace: NIL target");
  // Before any store there is nothing to do.
  EXPECT_EQ(Replace_TreeFiles(Ref(path), nullptr, tree, series), 0);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(tree->File.open);

  ASSERT_EQ(Store_TreeFiles(Ref(path), nullptr, tree, true), 0) << Error_Tree;
  const std::string before = ReadFileText(path);
  I(series).value = 7.75;
  I(series).count = 12;
  ASSERT_EQ(Replace_TreeFiles(Ref(path), nullptr, tree, series), 0) << Error_Tree;
  EXPECT_TRUE(tree->File.open);  // opened by name and kept open
  const std::string after = ReadFileText(path);
  ASSERT_EQ(after.size(), before.size());
  const size_t at = size_t(Header_Tree(series)->FilePosition);
  EXPECT_EQ(after.substr(0, at), before.substr(0, at));
  EXPECT_EQ(after.substr(at + kItemFile), before.substr(at + kItemFile));
  void* loaded = LoadInto(other, path);
  EXPECT_EQ(Contents(loaded, false), Contents(root, true));

  void* fresh = Sweep(series, 900);
  EXPECT_EQ(Replace_TreeFiles(Ref(path), nullptr, tree, fresh), -1);
  EXPECT_STREQ(Error_Tree, "Tree.Replace: target never stored");
  gKind.failRamToFileId = 3;
  EXPECT_EQ(Replace_TreeFiles(Ref(path), nullptr, tree, series), -1);
  EXPECT_STREQ(Error_Tree, "Tree.Replace - RamToFile failed");

  // Opening by name fails: only the code.
  gKind.failRamToFileId = -1;
  ASSERT_EQ(Store_TreeFiles(Ref(path), nullptr, tree, true), 0);
  Assign_Strings(Error_Tree, "untouched");
  EXPECT_EQ(Replace_TreeFiles(Ref(tmp / "gone.pul"), nullptr, tree, series), -43);
  EXPECT_STREQ(Error_Tree, "untouched");
}

// Records changed after they went to the file are put in place by the next
// rewrite of a record above them when they were marked, and only then; a
// rewrite or a store clears the mark, and a record not in the file takes none.
TEST_F(TreeFilesTest, RewriteChangedPutsTheMarkedRecordsInPlace)
{
  void* series = BuildSeries(3);
  const std::string path = tmp / "data.pul";
  ASSERT_EQ(Store_TreeFiles(Ref(path), nullptr, tree, false), 0) << Error_Tree;
  void* marked = Get_Tree(Get_Tree(series, 2), 3);  // a trace of the second sweep
  void* unmarked = Get_Tree(series, 3);
  void* fresh = Sweep(series, 400);  // not in the file
  I(marked).value = 0.5;
  I(unmarked).count = 99;
  I(fresh).count = 98;
  MarkChanged_TreeFiles(marked);
  MarkChanged_TreeFiles(fresh);
  const int32_t length = tree->StoredLength;
  ASSERT_EQ(RewriteChanged_TreeFiles(Ref(path), nullptr, tree, series), 0) << Error_Tree;
  EXPECT_EQ(tree->StoredLength, length);
  EXPECT_FALSE(IsStored_TreeFiles(fresh));
  I(unmarked).count = int16_t(-300);  // as it was stored
  EXPECT_EQ(Contents(LoadInto(other, path), false), Contents(root, true));
  ExpectReaderAgrees(path);

  // Rewritten once: a later change unmarked stays out of the file.
  I(marked).value = 0.75;
  ASSERT_EQ(RewriteChanged_TreeFiles(Ref(path), nullptr, tree, root), 0) << Error_Tree;
  I(marked).value = 0.5;
  EXPECT_EQ(Contents(LoadInto(other, path), false), Contents(root, true));

  // A whole store writes the record as it is and clears its mark too.
  MarkChanged_TreeFiles(marked);
  ASSERT_EQ(Store_TreeFiles(Ref(path), nullptr, tree, false), 0) << Error_Tree;
  I(marked).value = 0.75;
  ASSERT_EQ(RewriteChanged_TreeFiles(Ref(path), nullptr, tree, root), 0) << Error_Tree;
  I(marked).value = 0.5;
  EXPECT_EQ(Contents(LoadInto(other, path), false), Contents(root, true));
}

// Every record counts the marks below it, and a rewrite goes down only where
// they lead, so that a series of many sweeps is not walked through for the
// one or two marked records of its newest: the counts must stay true. A
// rewrite puts every marked record in place, an unmarked one stays on disk as
// it was, and the counts are zero after it. Deleting a marked subtree takes
// its marks out of the counts, a copy carries none, and a whole store clears
// them all.
TEST_F(TreeFilesTest, ARewriteGoesOnlyWhereTheMarksLead)
{
  void* series = BuildSeries(50);
  const std::string path = tmp / "data.pul";
  ASSERT_EQ(Store_TreeFiles(Ref(path), nullptr, tree, false), 0) << Error_Tree;
  auto below = [](void* record) { return Header_Tree(record)->ChangedBelow; };
  void* newest = Get_Tree(Get_Tree(series, 50), 2);
  void* early = Get_Tree(Get_Tree(series, 3), 1);
  void* unmarked = Get_Tree(series, 10);
  MarkChanged_TreeFiles(newest);
  MarkChanged_TreeFiles(early);
  MarkChanged_TreeFiles(newest);  // marked once, counted once
  for (void* r : {root, group, series})
    EXPECT_EQ(below(r), 2);
  EXPECT_EQ(below(Get_Tree(series, 50)), 1);
  EXPECT_EQ(below(unmarked), 0);
  I(newest).value = 0.5;
  I(early).value = 0.25;
  I(unmarked).count = 55;
  ASSERT_EQ(RewriteChanged_TreeFiles(Ref(path), nullptr, tree, series), 0) << Error_Tree;
  for (void* r : {root, group, series, Get_Tree(series, 50), Get_Tree(series, 3)})
    EXPECT_EQ(below(r), 0);
  EXPECT_FALSE(Header_Tree(newest)->Changed);
  I(unmarked).count = int16_t(-1000);  // as it was stored
  EXPECT_EQ(Contents(LoadInto(other, path), false), Contents(root, true));

  MarkChanged_TreeFiles(Get_Tree(Get_Tree(series, 20), 1));
  MarkChanged_TreeFiles(Get_Tree(series, 30));
  MarkChanged_TreeFiles(Get_Tree(Get_Tree(series, 30), 4));
  EXPECT_EQ(below(root), 3);
  void* copied = Get_Tree(series, 30);
  ASSERT_TRUE(Copy_Tree(tree, copied, series, Entries_Tree(series) + 1));
  void* copy = Get_Tree(series, Entries_Tree(series));
  EXPECT_FALSE(Header_Tree(copy)->Changed);
  EXPECT_EQ(below(copy), 0);
  EXPECT_EQ(below(series), 3);
  void* deleted = Get_Tree(series, 20);
  Delete_Tree(tree, deleted);
  EXPECT_EQ(below(series), 2);
  EXPECT_EQ(below(root), 2);
  ASSERT_EQ(Store_TreeFiles(Ref(path), nullptr, tree, false), 0) << Error_Tree;
  for (void* r : {root, group, series, copied})
    EXPECT_EQ(below(r), 0);
  EXPECT_FALSE(Header_Tree(copied)->Changed);
}

TEST_F(TreeFilesTest, AFailedStoreLeavesTheOldFile)
{
  EXPECT_EQ(Store_TreeFiles(Ref(tmp / "x"), nullptr, nullptr, true), -1);
  EXPECT_STREQ(Error_Tree, "Tree.Store: NIL handle");
  BuildSeries(3);
  const std::string path = tmp / "data.pul";
  ASSERT_EQ(Store_TreeFiles(Ref(path), nullptr, tree, false), 0) << Error_Tree;
  const std::string good = ReadFileText(path);

  gKind.failRamToFileId = 200;  // the second sweep
  EXPECT_EQ(Store_TreeFiles(Ref(path), nullptr, tree, false), -1);
  EXPECT_STREQ(Error_Tree, "Tree.Store - RamToFile failed");
  EXPECT_EQ(ReadFileText(path), good);
  EXPECT_EQ(tmp.Listing(), "data.pul;");
  EXPECT_EQ(tree->StoredLength, 0);
  EXPECT_FALSE(tree->File.open);
  EXPECT_EQ(GetLastStored_TreeFiles(tree, 0), nullptr);
  bool allowed = true;
  EXPECT_TRUE(CheckAppend_TreeFiles(tree, Sweep(SearchFirst_Tree(root, 2), 900), allowed));
  EXPECT_FALSE(allowed);

  EXPECT_EQ(Store_TreeFiles(Ref(tmp / "missing/data.pul"), nullptr, tree, true), -120);
  EXPECT_STREQ(Error_Tree, "Tree.Store - opening file failed");
  EXPECT_EQ(Store_TreeFiles(Ref(std::string("")), nullptr, tree, true), -37);
}

TEST_F(TreeFilesTest, BundleStoresKeepTheirNeighbours)
{
  BuildSeries(2);
  // Stored in a file of its own first: the bundle store ends that tie.
  ASSERT_EQ(Store_TreeFiles(Ref(tmp / "own.pul"), nullptr, tree, false), 0) << Error_Tree;
  const std::string path = tmp / "bundle.dat";
  ByteFile bundle{-1, nullptr, 0, false};
  ASSERT_TRUE(Open_IOBytes(Ref(path), nullptr, StoreMode_TreeFiles, bundle));
  const std::string prefix(100, 'P');
  int32_t n = 100;
  ASSERT_TRUE(Write_IOBytes(bundle, n, prefix.data()));
  int32_t length = -1;
  EXPECT_EQ(StoreToBundle_TreeFiles(bundle, 100, nullptr, length), -1);
  EXPECT_EQ(length, 0);
  ASSERT_EQ(StoreToBundle_TreeFiles(bundle, 100, tree, length), 0) << Error_Tree;
  EXPECT_EQ(tree->StoredLength, length);
  EXPECT_EQ(Header_Tree(root)->FilePosition, 100 + 8 + 4 * 5);
  EXPECT_FALSE(tree->File.open);
  const std::string suffix(50, 'S');
  n = 50;
  ASSERT_TRUE(Write_IOBytes(bundle, n, suffix.data()));
  EXPECT_EQ(RunReader(path, 100), ExpectedWalk(tree, HostOrder(), 100 + length, 150 + length));

  void* loaded = nullptr;
  int32_t levels = 0;
  std::array<int32_t, 5> sizes{};
  other = Define("Loaded");
  ASSERT_EQ(LoadFromBundle_TreeFiles(bundle, 100, other, levels, sizes, loaded), 0) << Error_Tree;
  EXPECT_EQ(Contents(loaded, false), Contents(root, true));
  EXPECT_TRUE(bundle.open);
  EXPECT_EQ(LoadFromBundle_TreeFiles(bundle, -4, other, levels, sizes, loaded), -40);
  EXPECT_STREQ(Error_Tree, "Tree.Load - setting offset failed");
  ASSERT_TRUE(Close_IOBytes(bundle));

  // A record replaced in place; growing or rewriting the end is refused, since
  // the bytes after the tree belong to others.
  void* series = SearchFirst_Tree(root, 2);
  I(series).id = 33;
  ASSERT_EQ(Replace_TreeFiles(Ref(path), nullptr, tree, series), 0) << Error_Tree;
  bool allowed = true;
  void* sweep = Sweep(series, 300);
  ASSERT_TRUE(CheckAppend_TreeFiles(tree, sweep, allowed));
  EXPECT_FALSE(allowed);
  EXPECT_EQ(Overwrite_TreeFiles(tree, Get_Tree(series, 2)), -1);
  EXPECT_STREQ(Error_Tree, "Tree.Overwrite: not allowed");
  const std::string bytes = ReadFileText(path);
  EXPECT_EQ(bytes.substr(0, 100), prefix);
  EXPECT_EQ(bytes.substr(size_t(100 + length)), suffix);
  EXPECT_EQ(RunReader(path, 100), ExpectedWalk(tree, HostOrder(), 100 + length, 150 + length));
}

TEST_F(TreeFilesTest, LoadInfoReadsTheHeaderAndTheStartOfTheRoot)
{
  BuildSeries(1);
  I(root).flags = 0x01020300u;  // the kind's version word, say
  const std::string path = tmp / "data.pul";
  ASSERT_EQ(Store_TreeFiles(Ref(path), nullptr, tree, true), 0) << Error_Tree;
  WriteFileText(tmp / "swapped.pul", SwappedFile(ReadFileText(path)));
  struct Case {
    std::string name;
    bool swapped;
  };
  const Case cases[] = {{"data.pul", false}, {"swapped.pul", true}};
  for (const Case& c : cases) {
    int32_t levels = 0;
    std::array<int32_t, 5> sizes{};
    bool swapped = !c.swapped;
    uint32_t version = 0;
    int32_t count = 4;
    ASSERT_EQ(LoadInfo_TreeFiles(Ref(tmp / c.name), nullptr, levels, sizes, swapped, &version, count), 0)
        << Error_Tree;
    EXPECT_EQ(swapped, c.swapped);
    EXPECT_EQ(levels, 5);
    EXPECT_EQ(sizes[4], kItemFile);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(version, c.swapped ? SwappedCard32_Bytes(0x01020300u) : 0x01020300u);
    count = 4;
    EXPECT_EQ(LoadInfo_TreeFiles(Ref(tmp / c.name), nullptr, levels, sizes, swapped, nullptr, count), 0);
    EXPECT_EQ(count, 0);
  }
  int32_t levels = 0;
  std::array<int32_t, 2> small{};
  bool swapped = false;
  int32_t count = 0;
  EXPECT_EQ(LoadInfo_TreeFiles(Ref(path), nullptr, levels, small, swapped, nullptr, count), -2);
  EXPECT_STREQ(Error_Tree, "Tree.Load - illegal number of levels: 5,2");
  std::vector<char> big(size_t(FileLength(path)) + 10);
  count = int32_t(big.size());
  std::array<int32_t, 5> sizes{};
  EXPECT_EQ(LoadInfo_TreeFiles(Ref(path), nullptr, levels, sizes, swapped, big.data(), count), -39);
  EXPECT_STREQ(Error_Tree, "Tree.LoadInfo: reading block failed");
  EXPECT_EQ(count, FileLength(path) - (8 + 4 * 5));
}

TEST_F(TreeFilesTest, LastStoredAndReset)
{
  root = Add(nullptr, 1);
  const std::string path = tmp / "data.pul";
  ASSERT_EQ(Store_TreeFiles(Ref(path), nullptr, tree, false), 0);
  EXPECT_EQ(GetLastStored_TreeFiles(tree, 0), nullptr);  // the root has no children
  void* series = Add(Add(root, 2), 3);
  ASSERT_EQ(Store_TreeFiles(Ref(path), nullptr, tree, false), 0);
  EXPECT_EQ(GetLastStored_TreeFiles(tree, 0), root);
  EXPECT_EQ(GetLastStored_TreeFiles(tree, 2), series);
  EXPECT_EQ(GetLastStored_TreeFiles(tree, 3), nullptr);
  EXPECT_EQ(GetLastStored_TreeFiles(tree, 5), nullptr);
  EXPECT_EQ(GetLastStored_TreeFiles(tree, -1), nullptr);
  EXPECT_EQ(GetLastStored_TreeFiles(nullptr, 0), nullptr);
  EXPECT_TRUE(IsStored_TreeFiles(series));
  EXPECT_FALSE(IsStored_TreeFiles(nullptr));
  Reset_TreeFiles(tree);
  EXPECT_EQ(tree->StoredLength, 0);
  EXPECT_FALSE(tree->File.open);
  EXPECT_EQ(GetLastStored_TreeFiles(tree, 0), nullptr);
  EXPECT_EQ(tree->LastStored[2], nullptr);
}

TEST_F(TreeFilesTest, TheBusyCursorTurnsAndIsRestored)
{
  static int32_t shape;
  static int32_t steps;
  shape = 3;
  steps = 0;
  Hook_GetCursorShape_Mouse = [] { return shape; };
  Hook_SetCursorShape_Mouse = [](int32_t kind) { shape = kind; };
  Hook_SetWaitOrWatchCursor_Mouse = [] {
    shape = 1;
    ++steps;
  };
  void* series = BuildSeries(2);
  const std::string path = tmp / "data.pul";
  ASSERT_EQ(Store_TreeFiles(Ref(path), nullptr, tree, false), 0);
  EXPECT_EQ(shape, 3);
  EXPECT_GE(steps, 3 + 2 * 5);
  steps = 0;
  ASSERT_EQ(Append_TreeFiles(tree, Sweep(series, 300)), 0) << Error_Tree;
  EXPECT_EQ(shape, 3);
  EXPECT_GE(steps, 5);
  steps = 0;
  LoadInto(other, path);
  EXPECT_EQ(shape, 3);
  EXPECT_GE(steps, 3 + 3 * 5);
}

TEST_F(TreeFilesTest, LoadReplacesWhatTheTreeHeld)
{
  void* series = BuildSeries(2);
  const std::string path = tmp / "data.pul";
  ASSERT_EQ(Store_TreeFiles(Ref(path), nullptr, tree, false), 0) << Error_Tree;
  const std::string before = Contents(root, true);
  int32_t levels = 0;
  std::array<int32_t, 5> sizes{};
  void* loaded = nullptr;
  ASSERT_EQ(Load_TreeFiles(Ref(path), nullptr, tree, levels, sizes, loaded), 0) << Error_Tree;
  EXPECT_EQ(GetRoot_Tree(tree), loaded);
  EXPECT_EQ(Contents(loaded, false), before);
  EXPECT_FALSE(tree->File.open);
  EXPECT_EQ(tree->StoredLength, 0);
  EXPECT_EQ(GetLastStored_TreeFiles(tree, 3), nullptr);
  bool allowed = true;
  series = SearchFirst_Tree(loaded, 2);
  ASSERT_TRUE(CheckAppend_TreeFiles(tree, Sweep(series, 300), allowed));
  EXPECT_FALSE(allowed);
}

TEST_F(TreeFilesTest, AFailedAppendOrRewriteLeavesTheFileAsItWas)
{
  void* series = BuildSeries(2);
  const std::string path = tmp / "data.pul";
  ASSERT_EQ(Store_TreeFiles(Ref(path), nullptr, tree, false), 0) << Error_Tree;
  const std::string stored = ReadFileText(path);
  const int32_t length = tree->StoredLength;
  void* lastSweep = GetLastStored_TreeFiles(tree, 3);

  struct Case {
    const char* what;
    int32_t failId;     // the record whose conversion fails, or -1
    rlim_t sizeLimit;   // bytes the file may reach, or 0 for no limit
    const char* error;
  };
  // Two new sweeps go with one append: a sweep with its 4 traces takes
  // 5 images and 5 counts, so the last case's disk has room for the first
  // sweep and not for the second.
  constexpr rlim_t sweepBytes = 5 * (kItemFile + 4);
  const Case cases[] = {
      {"conversion of a trace", 3003, 0, "Tree.Store - RamToFile failed"},
      {"conversion of the second sweep's trace", 4003, 0, "Tree.Store - RamToFile failed"},
      {"full disk", -1, rlim_t(stored.size()) + 40, "Tree.Store - write error (4)"},
      {"full disk after the first sweep", -1, rlim_t(stored.size()) + sweepBytes + 40,
       "Tree.Store - write error (4)"},
  };
  void* sweep = Sweep(series, 300);
  void* next = Sweep(series, 400);
  for (const Case& c : cases) {
    gKind.failRamToFileId = c.failId;
    int32_t result;
    {
      FileSizeLimit limit(c.sizeLimit == 0 ? RLIM_INFINITY : c.sizeLimit);
      result = Append_TreeFiles(tree, sweep);
    }
    EXPECT_NE(result, 0) << c.what;
    EXPECT_STREQ(Error_Tree, c.error) << c.what;
    EXPECT_EQ(ReadFileText(path), stored) << c.what;
    EXPECT_EQ(tree->StoredLength, length);
    EXPECT_FALSE(IsStored_TreeFiles(sweep));
    EXPECT_FALSE(IsStored_TreeFiles(Get_Tree(sweep, 1)));
    EXPECT_FALSE(IsStored_TreeFiles(next));
    EXPECT_EQ(GetLastStored_TreeFiles(tree, 3), lastSweep);
    EXPECT_EQ(StoredChildren_TreeFiles(series), 2);
  }
  gKind.failRamToFileId = -1;
  ASSERT_EQ(Append_TreeFiles(tree, sweep), 0) << Error_Tree;
  ExpectReaderAgrees(path);
  EXPECT_EQ(StoredChildren_TreeFiles(series), 4);
  EXPECT_EQ(StoredChildren_TreeFiles(next), 4);

  // A rewrite whose conversion fails changes nothing either.
  const std::string appended = ReadFileText(path);
  const int32_t firstPosition = Header_Tree(Get_Tree(next, 1))->FilePosition;
  const int32_t tracePosition = Header_Tree(Get_Tree(next, 4))->FilePosition;
  SetStore_Tree(Get_Tree(next, 1), false);
  Add(next, 4005);
  gKind.failRamToFileId = 4005;
  EXPECT_EQ(Overwrite_TreeFiles(tree, next), -1);
  EXPECT_STREQ(Error_Tree, "Tree.Store - RamToFile failed");
  EXPECT_EQ(ReadFileText(path), appended);
  EXPECT_EQ(Header_Tree(Get_Tree(next, 1))->FilePosition, firstPosition);
  EXPECT_EQ(Header_Tree(Get_Tree(next, 4))->FilePosition, tracePosition);
  EXPECT_EQ(GetLastStored_TreeFiles(tree, 4), Get_Tree(next, 4));
  EXPECT_EQ(StoredChildren_TreeFiles(next), 4);
  gKind.failRamToFileId = -1;
  ASSERT_EQ(Overwrite_TreeFiles(tree, next), 0) << Error_Tree;
  EXPECT_EQ(StoredChildren_TreeFiles(next), 4);  // one left out, one new
  ExpectReaderAgrees(path);
  void* loaded = LoadInto(other, path);
  EXPECT_EQ(Contents(loaded, false), Contents(root, true));
}

namespace {

// The file a tree of Item records must become, written here record by record
// as the tree file has always been written: the header, then each record in
// pre-order as its image and the count of its stored children.
std::string ExpectedFile(TreeDescriptor* t)
{
  std::string bytes = HostInt(0x54726565) + HostInt(t->Levels);
  for (int32_t i = 0; i < t->Levels; ++i)
    bytes += HostInt(t->FileSizes[i]);
  std::function<void(void*)> walk = [&](void* r) {
    void* image = nullptr;
    EXPECT_TRUE(ItemRamToFile(r, GetLevel_Tree(r), image));
    bytes.append(static_cast<const char*>(image), size_t(t->FileSizes[GetLevel_Tree(r)]));
    int32_t stored = 0;
    for (int32_t i = 1; i <= Entries_Tree(r); ++i)
      stored += Header_Tree(Get_Tree(r, i))->DoNotStore ? 0 : 1;
    bytes += HostInt(stored);
    for (int32_t i = 1; i <= Entries_Tree(r); ++i) {
      if (!Header_Tree(Get_Tree(r, i))->DoNotStore)
        walk(Get_Tree(r, i));
    }
  };
  walk(GetRoot_Tree(t));
  return bytes;
}

// A golden file of tests/data is little-endian; on a big-endian host the
// program writes its twin.
std::string HostGolden(const char* name)
{
  const std::string little = ReadFileText(std::string(QUORIX_TEST_DATA) + "/" + name);
  return std::string(HostOrder()) == "little" ? little : SwappedFile(little);
}

}  // namespace

// The files of a small experiment exactly as the program wrote them before its
// writer and reader were buffered: a whole store with a left-out trace and
// 36-byte images, two sweeps appended, the newest sweep rewritten, one record
// replaced; each state is also read back from the other byte order and stored
// again, which must give the same bytes.
TEST_F(TreeFilesTest, FilesKeepTheirBytes)
{
  const int32_t longer[5] = {36, 36, 36, 36, 36};
  Shutdown_Tree(tree);
  tree = Define("Data", kRam, longer);
  void* series = BuildSeries(3);
  SetStore_Tree(Get_Tree(Get_Tree(series, 2), 3), false);
  SetMark_Tree(Get_Tree(series, 1), true);
  void* second = Add(group, 4);
  Sweep(second, 700, 2);
  const std::string path = tmp / "golden.pul";

  auto expectBytes = [&](const char* golden) {
    const std::string expected = HostGolden(golden);
    EXPECT_EQ(ReadFileText(path), expected) << golden;
    // Through the other byte order and back.
    const std::string swappedPath = tmp / "swapped.pul";
    WriteFileText(swappedPath, SwappedFile(expected));
    Shutdown_Tree(other);
    other = Define("Loaded", kRam, longer);
    int32_t levels = 0;
    std::array<int32_t, 5> sizes{};
    void* loaded = nullptr;
    ASSERT_EQ(Load_TreeFiles(Ref(swappedPath), nullptr, other, levels, sizes, loaded), 0) << Error_Tree;
    EXPECT_EQ(Contents(loaded, false), Contents(root, true)) << golden;
    const std::string again = tmp / "again.pul";
    ASSERT_EQ(Store_TreeFiles(Ref(again), nullptr, other, true), 0) << Error_Tree;
    EXPECT_EQ(ReadFileText(again), expected) << golden;
  };

  ASSERT_EQ(Store_TreeFiles(Ref(path), nullptr, tree, false), 0) << Error_Tree;
  expectBytes("tree-store.pul");
  ASSERT_EQ(Append_TreeFiles(tree, Sweep(second, 800)), 0) << Error_Tree;
  ASSERT_EQ(Append_TreeFiles(tree, Sweep(second, 900, 3)), 0) << Error_Tree;
  expectBytes("tree-append.pul");
  void* newest = Get_Tree(second, 3);
  SetStore_Tree(Get_Tree(newest, 1), false);
  Add(newest, 9004);
  ASSERT_EQ(Overwrite_TreeFiles(tree, newest), 0) << Error_Tree;
  I(Get_Tree(series, 2)).value = -7.75;
  ASSERT_EQ(Replace_TreeFiles(Ref(path), nullptr, tree, Get_Tree(series, 2)), 0) << Error_Tree;
  expectBytes("tree-rewrite.pul");
}

// A tree far larger than any buffer of the writer or the reader: stored whole,
// grown sweep by sweep, loaded in both byte orders, from a file of its own and
// from a bundle, whose position the load leaves behind the tree.
TEST_F(TreeFilesTest, LargeTreesCrossEveryBuffer)
{
  const int32_t wide[5] = {64, 64, 64, 64, 64};
  Shutdown_Tree(tree);
  tree = Define("Data", wide, wide);
  void* series = BuildSeries(6000);
  SetStore_Tree(Get_Tree(series, 4321), false);
  const std::string path = tmp / "large.pul";
  ASSERT_EQ(Store_TreeFiles(Ref(path), nullptr, tree, false), 0) << Error_Tree;
  const std::string whole = ReadFileText(path);
  ASSERT_GT(whole.size(), size_t(1) << 20);
  EXPECT_EQ(whole, ExpectedFile(tree));
  EXPECT_EQ(tree->StoredLength, int32_t(whole.size()));
  for (int32_t s = 1; s <= 40; ++s)
    ASSERT_EQ(Append_TreeFiles(tree, Sweep(series, 700000 + s)), 0) << Error_Tree;
  EXPECT_EQ(ReadFileText(path), ExpectedFile(tree));
  ExpectReaderAgrees(path);

  const std::string grown = ReadFileText(path);
  WriteFileText(tmp / "swapped.pul", SwappedFile(grown));
  for (const char* name : {"large.pul", "swapped.pul"}) {
    void* loaded = LoadInto(other, tmp / name);
    EXPECT_EQ(Contents(loaded, false), Contents(root, true)) << name;
  }

  const std::string bundlePath = tmp / "bundle.dat";
  WriteFileText(bundlePath, std::string(77, 'P') + grown + "tail");
  ByteFile bundle{-1, nullptr, 0, false};
  ASSERT_TRUE(Open_IOBytes(Ref(bundlePath), nullptr, LoadMode_TreeFiles, bundle));
  int32_t levels = 0;
  std::array<int32_t, 5> sizes{};
  void* loaded = nullptr;
  Shutdown_Tree(other);
  other = Define("Bundled", wide, wide);
  ASSERT_EQ(LoadFromBundle_TreeFiles(bundle, 77, other, levels, sizes, loaded), 0) << Error_Tree;
  EXPECT_EQ(Contents(loaded, false), Contents(root, true));
  char rest[4];
  int32_t n = 4;
  ASSERT_TRUE(Read_IOBytes(bundle, n, rest));
  EXPECT_EQ(std::string(rest, 4), "tail");
  Close_IOBytes(bundle);
}

// A disk that fills during a whole store: the step the file stopped in is
// named, as when each image and count was written on its own, and the old
// file stays.
TEST_F(TreeFilesTest, AFullDiskNamesTheStepOfTheStore)
{
  BuildSeries(3);
  const std::string path = tmp / "data.pul";
  WriteFileText(path, "old");
  const rlim_t header = 8 + 4 * 5;
  struct Case {
    rlim_t limit;
    const char* error;
  };
  const Case cases[] = {
      {header + 2, "Tree.Store - write error (4)"},            // in the root's image
      {header + kItemFile + 2, "Tree.Store - write error (5)"},  // in its count
      {header + 10 * (kItemFile + 4) + 1, "Tree.Store - write error (4)"},  // in a trace
  };
  for (const Case& c : cases) {
    int32_t result;
    {
      FileSizeLimit limit(c.limit);
      result = Store_TreeFiles(Ref(path), nullptr, tree, true);
    }
    EXPECT_NE(result, 0) << c.limit;
    EXPECT_STREQ(Error_Tree, c.error) << c.limit;
    EXPECT_EQ(ReadFileText(path), "old");
    EXPECT_EQ(tmp.Listing(), "data.pul;");
    EXPECT_EQ(tree->StoredLength, 0);
  }
}
