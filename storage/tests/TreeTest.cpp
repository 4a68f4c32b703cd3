/*
 * Tests a store of fixed-depth record trees kept in a named buffer heap. Define_Tree checks
 * per-level sizes and returns a descriptor. Create_Tree and Insert_Tree add zeroed records under a
 * parent with 1-based entry numbers, Delete_Tree and Copy_Tree reshape a tree, and walkers move
 * across sisters, ancestors and levels. The TreeTest fixture defines a five-level tree with a
 * counting init callback, and TreeWalk builds a fixed shape on top of it. Every test initialises
 * the buffer module before defining a tree and shuts the tree down before the buffer module.
 */
#include "storage/Tree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/Buffer.h"

namespace {

// A small kind of five levels (root, group, series, sweep, trace) whose records
// are a flags word and a number; RecordInit counts its calls.
struct Node {
  // The tree reads its flags from this first word: bit 0 set means marked, and bit 1 set means
  // children are hidden, as FlagsLiveInTheFirstWord shows.
  uint32_t flags;
  int32_t number;
};

// Reset in SetUp, so each test counts only the inits of the records it creates itself.
int32_t gInits = 0;
// Passed as the init callback; it ignores both arguments and only counts.
void CountInit(void*, int32_t) { ++gInits; }

// The same size is used in memory and on file at every level, and 8 bytes holds a Node.
constexpr int32_t kSizes[5] = {8, 8, 8, 8, 8};

// Records are bare payloads; their bookkeeping is reached separately through Header_Tree.
Node& N(void* record) { return *static_cast<Node*>(record); }

class TreeTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    InitModule_Buffer();
    gInits = 0;
    // The sizes array serves for both the memory and the file size lists.
    tree = Define_Tree("TestTree", 5, kSizes, kSizes, nullptr, nullptr, CountInit);
    // A fatal failure in SetUp keeps the test body from running.
    ASSERT_NE(tree, nullptr);
  }
  void TearDown() override
  {
    // Shutdown_Tree nulls the pointer it is given, so the tree goes before the buffer module that
    // holds its heap.
    Shutdown_Tree(tree);
    Shutdown_Buffer();
  }
  // A child of parent carrying number.
  void* Child(void* parent, int32_t number)
  {
    // Create_Tree appends after the parent's last child and returns null below the deepest level,
    // so the helper uses EXPECT and guards the write instead of dereferencing null.
    void* r = Create_Tree(tree, parent);
    EXPECT_NE(r, nullptr);
    if (r != nullptr)
      N(r).number = number;
    return r;
  }
  // Entry numbers of the children in vector order; after any reshaping they should read 1..n.
  std::vector<int32_t> Entries(void* parent)
  {
    std::vector<int32_t> e;
    for (int32_t i = 1; i <= Entries_Tree(parent); ++i)
      e.push_back(GetEntry_Tree(Get_Tree(parent, i)));
    return e;
  }
  // Payload numbers in vector order, which show where records actually moved.
  std::vector<int32_t> Numbers(void* parent)
  {
    std::vector<int32_t> n;
    for (int32_t i = 1; i <= Entries_Tree(parent); ++i)
      n.push_back(N(Get_Tree(parent, i)).number);
    return n;
  }
  TreeDescriptor* tree = nullptr;
};

}  // namespace

TEST(Tree, DefineRefusesIllegalParameters)
{
  InitModule_Buffer();
  const int32_t five[5] = {4, 4, 4, 4, 4};
  const int32_t nine[9] = {4, 4, 4, 4, 4, 4, 4, 4, 4};
  const int32_t negative[2] = {4, -1};
  struct Case {
    const char* name;
    int32_t levels;
    std::span<const int32_t> memory;
    std::span<const int32_t> file;
    const char* error;
  };
  // Each message lists the level count and the lengths of the two spans, not their values. The
  // cases reject zero levels, an empty name, more levels than either span holds, more than 8
  // levels and a negative size.
  const Case cases[] = {
      {"T", 0, five, five, "Define - illegal parameters: 0,5,5"},
      {"", 1, five, five, "Define - empty heap name"},
      {"T", 6, five, nine, "Define - illegal parameters: 6,5,9"},
      {"T", 3, five, std::span<const int32_t>(five, 2), "Define - illegal parameters: 3,5,2"},
      // The per-level arrays hold 8 entries; 9 levels would write past them.
      {"T", 9, nine, nine, "Define - illegal parameters: 9,9,9"},
      {"T", 2, negative, five, "Define - illegal parameters: 2,2,5"},
  };
  for (const Case& c : cases) {
    // The stale text makes the check prove that each refusal writes its own message.
    Assign_Strings(Error_Tree, "stale");
    EXPECT_EQ(Define_Tree(ConstStringRef(c.name, int32_t(std::strlen(c.name))), c.levels, c.memory,
                          c.file, nullptr, nullptr, nullptr),
              nullptr)
        << c.error;
    EXPECT_STREQ(Error_Tree, c.error);
  }
  // Record size is the larger of the memory and file sizes per level: level 0 gives max(12, 8) =
  // 12 and level 1 gives max(4, 20) = 20, while slots past the level count stay 0.
  const int32_t memory[2] = {12, 4};
  const int32_t file[2] = {8, 20};
  TreeDescriptor* t = Define_Tree("T", 2, memory, file, nullptr, nullptr, nullptr);
  ASSERT_NE(t, nullptr);
  // A successful define clears the error text.
  EXPECT_STREQ(Error_Tree, "");
  EXPECT_EQ(t->RecordSizes[0], 12);
  EXPECT_EQ(t->RecordSizes[1], 20);
  EXPECT_EQ(t->FileSizes[1], 20);
  EXPECT_EQ(t->RecordSizes[2], 0);
  EXPECT_EQ(t->Root, nullptr);
  EXPECT_EQ(t->StoredLength, 0);
  EXPECT_FALSE(t->File.open);
  Shutdown_Tree(t);
  // The pointer is nulled, and the heap named "T" is gone from the buffer registry.
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(Lookup_Buffer("T"), nullptr);
  Shutdown_Buffer();
}

TEST_F(TreeTest, RootIsCreatedOnceAndLevelsEndAtTheCount)
{
  // A null parent asks for the root; a second root is refused by both Create_Tree and Insert_Tree.
  void* root = Create_Tree(tree, nullptr);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(GetRoot_Tree(tree), root);
  EXPECT_EQ(Create_Tree(tree, nullptr), nullptr);
  EXPECT_EQ(Insert_Tree(tree, nullptr, 1), nullptr);
  EXPECT_EQ(GetEntry_Tree(root), 1);
  EXPECT_EQ(GetParent_Tree(root), nullptr);
  void* r = root;
  // Levels are counted from 0, so five levels end at level 4.
  for (int32_t level = 1; level < 5; ++level)
    r = Child(r, level);
  EXPECT_EQ(GetLevel_Tree(r), 4);
  EXPECT_EQ(Create_Tree(tree, r), nullptr);  // below the deepest level
  EXPECT_EQ(Insert_Tree(tree, r, 1), nullptr);
  // Root plus four children make five inits; the refused creations add none.
  EXPECT_EQ(gInits, 5);
  // Records come zeroed.
  EXPECT_EQ(N(r).flags, 0u);
  // A fresh header has no file position and is marked for storing.
  EXPECT_EQ(Header_Tree(r)->FilePosition, 0);
  EXPECT_FALSE(Header_Tree(r)->DoNotStore);
}

TEST_F(TreeTest, ChildVectorDoublesFromEight)
{
  void* root = Create_Tree(tree, nullptr);
  struct Case {
    int32_t children;
    int32_t capacity;
  };
  // Capacity starts at 8 and doubles only when a child arrives at a full vector: 9 children give
  // 16 and 17 give 32.
  const Case cases[] = {{1, 8}, {8, 8}, {9, 16}, {16, 16}, {17, 32}};
  int32_t made = 0;
  for (const Case& c : cases) {
    while (made < c.children)
      Child(root, made++);
    EXPECT_EQ(Header_Tree(root)->ChildCapacity, c.capacity) << c.children;
  }
  for (int32_t i = 1; i <= 17; ++i) {
    EXPECT_EQ(GetEntry_Tree(Get_Tree(root, i)), i);
    // Child stored made++ before incrementing, so entry i carries number i - 1.
    EXPECT_EQ(N(Get_Tree(root, i)).number, i - 1);
  }
  // Entries outside 1..count give null.
  EXPECT_EQ(Get_Tree(root, 0), nullptr);
  EXPECT_EQ(Get_Tree(root, 18), nullptr);
}

TEST_F(TreeTest, InsertShiftsAndRenumbers)
{
  void* root = Create_Tree(tree, nullptr);
  for (int32_t i = 1; i <= 3; ++i)
    Child(root, i);
  // With 3 children, valid positions are 1..4, so 5 and 0 are refused.
  EXPECT_EQ(Insert_Tree(tree, root, 5), nullptr);
  EXPECT_EQ(Insert_Tree(tree, root, 0), nullptr);
  void* first = Insert_Tree(tree, root, 1);
  ASSERT_NE(first, nullptr);
  N(first).number = 0;
  EXPECT_EQ(Numbers(root), (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(Entries(root), (std::vector<int32_t>{1, 2, 3, 4}));
  // The end appends; a full vector grows with the slot left open.
  N(Insert_Tree(tree, root, 5)).number = 4;
  // These three fill the vector to exactly 8 before the mid-vector insert.
  for (int32_t i = 5; i < 8; ++i)
    Child(root, i);
  ASSERT_EQ(Header_Tree(root)->ChildCapacity, 8);
  // Inserting at 3 into a full vector doubles it and opens slot 3, so later records shift and
  // renumber.
  N(Insert_Tree(tree, root, 3)).number = 99;
  EXPECT_EQ(Header_Tree(root)->ChildCapacity, 16);
  EXPECT_EQ(Numbers(root), (std::vector<int32_t>{0, 1, 99, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(Entries(root), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  // Root, three children, the insert at 1, the append, three children and the insert at 3: ten
  // inits, none from refused inserts.
  EXPECT_EQ(gInits, 1 + 3 + 1 + 1 + 3 + 1);
}

TEST_F(TreeTest, DeleteClosesTheGapAndUnstoresTheParent)
{
  void* root = Create_Tree(tree, nullptr);
  void* group = Child(root, 1);
  // Three series, each with one sweep numbered 10, 20 and 30.
  for (int32_t i = 1; i <= 3; ++i)
    Child(Child(group, i), 10 * i);
  // A nonzero position stands for a parent already written to file.
  Header_Tree(group)->FilePosition = 40;
  void* second = Get_Tree(group, 2);
  // Delete_Tree nulls the caller's pointer, closes the gap, and resets the parent's file position
  // to 0.
  Delete_Tree(tree, second);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(Numbers(group), (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(Entries(group), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(Header_Tree(group)->FilePosition, 0);
  // Capacity is kept while any child remains.
  EXPECT_EQ(Header_Tree(group)->ChildCapacity, 8);

  // The only child: the parent's vector goes and starts again at 8.
  void* series = Get_Tree(group, 1);
  void* only = Get_Tree(series, 1);
  // When the last child goes, the vector is freed; the next Child allocates 8 again.
  Delete_Tree(tree, only);
  EXPECT_EQ(Entries_Tree(series), 0);
  EXPECT_EQ(Header_Tree(series)->ChildCapacity, 0);
  EXPECT_EQ(Header_Tree(series)->Children, nullptr);
  Child(series, 5);
  EXPECT_EQ(Header_Tree(series)->ChildCapacity, 8);

  // Deleting the root empties the tree, which may then get a new one.
  Delete_Tree(tree, root);
  EXPECT_EQ(GetRoot_Tree(tree), nullptr);
  EXPECT_NE(Create_Tree(tree, nullptr), nullptr);
}

TEST_F(TreeTest, DeletedRecordsAreNoLongerLastStored)
{
  void* root = Create_Tree(tree, nullptr);
  void* group = Child(root, 1);
  void* series = Child(group, 2);
  // LastStored holds one record per level.
  tree->LastStored[0] = root;
  tree->LastStored[1] = group;
  tree->LastStored[2] = series;
  // Deleting the group clears the level 1 and level 2 entries that pointed into the removed
  // subtree and keeps the root's.
  Delete_Tree(tree, group);
  EXPECT_EQ(tree->LastStored[0], root);
  EXPECT_EQ(tree->LastStored[1], nullptr);
  EXPECT_EQ(tree->LastStored[2], nullptr);
}

TEST_F(TreeTest, AccessorsAcceptNil)
{
  // Delete_Tree and FirstOnLevel_Tree take the record by reference, so they need a named null.
  void* none = nullptr;
  // With null input, every getter returns null, 0 or false, and the setter and Delete_Tree do
  // nothing.
  EXPECT_EQ(GetRoot_Tree(nullptr), nullptr);
  EXPECT_EQ(Get_Tree(nullptr, 1), nullptr);
  EXPECT_EQ(Entries_Tree(nullptr), 0);
  EXPECT_EQ(GetEntry_Tree(nullptr), 0);
  EXPECT_EQ(GetLevel_Tree(nullptr), 0);
  EXPECT_EQ(GetParent_Tree(nullptr), nullptr);
  EXPECT_EQ(GetAncestor_Tree(nullptr, 0), nullptr);
  EXPECT_FALSE(GetMark_Tree(nullptr));
  EXPECT_FALSE(GetShowChildren_Tree(nullptr));
  EXPECT_FALSE(GetStore_Tree(nullptr));
  SetMark_Tree(nullptr, true);
  EXPECT_EQ(Create_Tree(nullptr, nullptr), nullptr);
  EXPECT_FALSE(Copy_Tree(tree, nullptr, nullptr, 1));
  Delete_Tree(tree, none);
  EXPECT_FALSE(FirstOnLevel_Tree(none, 2));
  EXPECT_EQ(NextSister_Tree(nullptr), nullptr);
  EXPECT_FALSE(DoInTargetAndChildren_Tree(nullptr, nullptr, 0, 4, true, true,
                                          [](void*, void*, int32_t) { return true; }));
}

TEST_F(TreeTest, FlagsLiveInTheFirstWord)
{
  void* r = Create_Tree(tree, nullptr);
  // Only bits 0 and 1 may change below; the other bits show that the rest of the word is left
  // alone.
  N(r).flags = 0xF0F0F0F0u;
  EXPECT_FALSE(GetMark_Tree(r));
  EXPECT_TRUE(GetShowChildren_Tree(r));
  SetMark_Tree(r, true);
  EXPECT_EQ(N(r).flags, 0xF0F0F0F1u);
  SetShowChildren_Tree(r, false);
  EXPECT_EQ(N(r).flags, 0xF0F0F0F3u);
  EXPECT_TRUE(GetMark_Tree(r));
  EXPECT_FALSE(GetShowChildren_Tree(r));
  SetMark_Tree(r, false);
  SetShowChildren_Tree(r, true);
  EXPECT_EQ(N(r).flags, 0xF0F0F0F0u);
  // Storing is on by default; turning it off sets DoNotStore in the header and leaves the flags
  // word unchanged.
  EXPECT_TRUE(GetStore_Tree(r));
  SetStore_Tree(r, false);
  EXPECT_TRUE(Header_Tree(r)->DoNotStore);
  EXPECT_FALSE(GetStore_Tree(r));
  EXPECT_EQ(N(r).flags, 0xF0F0F0F0u);  // the store flag is in the header
}

// root -> groups g1 (series s1: sweeps 1,2; s2: none; s3: sweep 3), g2 (series
// s4: sweep 4 with traces 41, 42).
class TreeWalk : public TreeTest {
protected:
  void SetUp() override
  {
    // The base SetUp must run first so that tree exists. Levels: root 0, groups 1, series 2,
    // sweeps 3, traces 4.
    TreeTest::SetUp();
    root = Create_Tree(tree, nullptr);
    g1 = Child(root, 100);
    g2 = Child(root, 200);
    s1 = Child(g1, 11);
    s2 = Child(g1, 12);
    s3 = Child(g1, 13);
    s4 = Child(g2, 21);
    w1 = Child(s1, 1);
    w2 = Child(s1, 2);
    w3 = Child(s3, 3);
    w4 = Child(s4, 4);
    t41 = Child(w4, 41);
    t42 = Child(w4, 42);
  }
  void *root, *g1, *g2, *s1, *s2, *s3, *s4, *w1, *w2, *w3, *w4, *t41, *t42;
};

TEST_F(TreeWalk, SistersCrossParentsAndSkipEmptyOnes)
{
  // Sisters are records on the same level in depth-first order across parents, so the walk skips
  // parents with no children; the ends and the root give null.
  EXPECT_EQ(NextSister_Tree(w1), w2);
  EXPECT_EQ(NextSister_Tree(w2), w3);  // s2 has no sweeps
  EXPECT_EQ(NextSister_Tree(w3), w4);  // into the next group
  EXPECT_EQ(NextSister_Tree(w4), nullptr);
  EXPECT_EQ(LastSister_Tree(w4), w3);
  EXPECT_EQ(LastSister_Tree(w3), w2);
  EXPECT_EQ(LastSister_Tree(w1), nullptr);
  EXPECT_EQ(NextSister_Tree(root), nullptr);
  EXPECT_EQ(NextSister_Tree(s3), s4);
}

TEST_F(TreeWalk, AncestorsAndNodes)
{
  // Each step goes up one parent: 0 gives the record itself, 4 reaches the root from a trace, and
  // 5 or a negative count gives null.
  EXPECT_EQ(GetAncestor_Tree(t41, 0), t41);
  EXPECT_EQ(GetAncestor_Tree(t41, 1), w4);
  EXPECT_EQ(GetAncestor_Tree(t41, 4), root);
  EXPECT_EQ(GetAncestor_Tree(t41, 5), nullptr);
  EXPECT_EQ(GetAncestor_Tree(t41, -1), nullptr);

  struct Case {
    void* start;
    void* next;
    int32_t nextLevel;
    void* last;
    int32_t lastLevel;
  };
  // Both walkers take the level by reference and never descend. They return the nearest sibling of
  // the start or of an ancestor, even a childless one such as s2, and they set the level to that
  // record's level, or 0 when there is none.
  const Case cases[] = {
      {w1, w2, 3, nullptr, 0},  // no earlier sibling of w1, s1 or g1
      {w2, s2, 2, w1, 3},
      {t42, nullptr, 0, t41, 4},
      {t41, t42, 4, g1, 1},     // up through w4 and s4 to g2's earlier sibling
      {s3, g2, 1, s2, 2},
  };
  for (const Case& c : cases) {
    int32_t level = GetLevel_Tree(c.start);
    EXPECT_EQ(GetNextNode_Tree(c.start, level), c.next);
    EXPECT_EQ(level, c.nextLevel);
    // The previous call overwrote level, so it is reloaded from the start record.
    level = GetLevel_Tree(c.start);
    EXPECT_EQ(GetLastNode_Tree(c.start, level), c.last);
    EXPECT_EQ(level, c.lastLevel);
  }
}

TEST_F(TreeWalk, SearchesGoDepthFirst)
{
  // SearchFirst_Tree and SearchLast_Tree look depth-first from the front or the back for the first
  // record at the level.
  EXPECT_EQ(SearchFirst_Tree(root, 3), w1);
  EXPECT_EQ(SearchLast_Tree(root, 3), w4);
  EXPECT_EQ(SearchFirst_Tree(g1, 4), nullptr);  // g1 has no traces
  EXPECT_EQ(SearchLast_Tree(g1, 3), w3);         // s3 is searched before the empty s2
  EXPECT_EQ(SearchFirst_Tree(w2, 1), w2);        // at or below the level: itself
  void* r = root;
  // On success the reference is replaced with the found record; on failure it returns false and
  // leaves it unchanged.
  EXPECT_TRUE(FirstOnLevel_Tree(r, 4));
  EXPECT_EQ(r, t41);
  r = root;
  EXPECT_TRUE(LastOnLevel_Tree(r, 4));
  EXPECT_EQ(r, t42);
  r = s2;
  EXPECT_FALSE(FirstOnLevel_Tree(r, 3));
  EXPECT_EQ(r, s2);
  r = w3;
  EXPECT_TRUE(LastOnLevel_Tree(r, 2));
  EXPECT_EQ(r, w3);
}

TEST_F(TreeWalk, DoInTargetAndChildrenVisitsMarkedOrAll)
{
  struct Visit {
    std::vector<std::pair<int32_t, int32_t>> seen;  // number, level
    int32_t stopAt = -1;
  };
  auto record = [](void* r, void* data, int32_t level) {
    auto* v = static_cast<Visit*>(data);
    v->seen.emplace_back(N(r).number, level);
    return N(r).number != v->stopAt;
  };
  Visit all;
  // Visits run in pre-order. The third argument is given as the start's level, and each callback
  // receives the record's level.
  EXPECT_TRUE(DoInTargetAndChildren_Tree(g2, &all, 1, 4, true, true, record));
  EXPECT_EQ(all.seen, (std::vector<std::pair<int32_t, int32_t>>{{200, 1}, {21, 2}, {4, 3}, {41, 4}, {42, 4}}));

  Visit shallow;
  // A fourth argument of 3 stops above the traces, leaving g2, s4 and w4.
  EXPECT_TRUE(DoInTargetAndChildren_Tree(g2, &shallow, 1, 3, true, true, record));
  EXPECT_EQ(shallow.seen.size(), 3u);

  SetMark_Tree(w2, true);
  SetMark_Tree(t42, true);
  Visit marked;
  // With the fifth argument false, only marked records are visited, still in depth-first order.
  EXPECT_TRUE(DoInTargetAndChildren_Tree(root, &marked, 0, 4, false, true, record));
  EXPECT_EQ(marked.seen, (std::vector<std::pair<int32_t, int32_t>>{{2, 3}, {42, 4}}));

  Visit alone;
  // With the sixth argument false, only the target itself is visited.
  EXPECT_TRUE(DoInTargetAndChildren_Tree(g1, &alone, 1, 4, true, false, record));
  EXPECT_EQ(alone.seen.size(), 1u);

  Visit stopped;
  stopped.stopAt = 4;
  // A callback returning false ends the walk at w4, before its traces, and the call returns false.
  EXPECT_FALSE(DoInTargetAndChildren_Tree(root, &stopped, 0, 4, true, true, record));
  EXPECT_EQ(stopped.seen.back().first, 4);
}

TEST_F(TreeWalk, CopyIsDeepKeepsMarksAndForgetsStorage)
{
  SetMark_Tree(w4, true);
  SetShowChildren_Tree(w4, false);
  Header_Tree(w4)->FilePosition = 500;
  Header_Tree(t41)->FilePosition = 600;
  SetStore_Tree(t42, false);
  const int32_t before = gInits;
  // The new parent must be one level above the source, and the position must lie in 1..count+1.
  EXPECT_FALSE(Copy_Tree(tree, w4, g1, 1));   // a sweep is no child of a group
  EXPECT_FALSE(Copy_Tree(tree, w4, s1, 4));   // past the end
  ASSERT_TRUE(Copy_Tree(tree, w4, s1, 2));
  // Copies bypass the init callback entirely.
  EXPECT_EQ(gInits, before);                  // copies are not initialised
  EXPECT_EQ(Numbers(s1), (std::vector<int32_t>{1, 4, 2}));
  EXPECT_EQ(Entries(s1), (std::vector<int32_t>{1, 2, 3}));
  void* copy = Get_Tree(s1, 2);
  EXPECT_NE(copy, w4);
  EXPECT_EQ(GetParent_Tree(copy), s1);
  EXPECT_TRUE(GetMark_Tree(copy));
  EXPECT_FALSE(GetShowChildren_Tree(copy));
  // The copy keeps its flags but gets no file position.
  EXPECT_EQ(Header_Tree(copy)->FilePosition, 0);
  // The copied vector is sized to the two children, not to the usual 8.
  EXPECT_EQ(Header_Tree(copy)->ChildCapacity, 2);
  EXPECT_EQ(Numbers(copy), (std::vector<int32_t>{41, 42}));
  EXPECT_EQ(GetParent_Tree(Get_Tree(copy, 1)), copy);
  EXPECT_EQ(Header_Tree(Get_Tree(copy, 1))->FilePosition, 0);
  // The copy of t42 is marked for storing again.
  EXPECT_TRUE(GetStore_Tree(Get_Tree(copy, 2)));
  EXPECT_NE(Get_Tree(copy, 1), t41);
  // The original is untouched; a copy into its own parent duplicates it.
  EXPECT_EQ(Header_Tree(w4)->FilePosition, 500);
  // The copy is taken before it is placed, so copying into the source's own parent duplicates its
  // whole subtree.
  ASSERT_TRUE(Copy_Tree(tree, w4, s4, 2));
  EXPECT_EQ(Numbers(s4), (std::vector<int32_t>{4, 4}));
  EXPECT_EQ(Numbers(Get_Tree(s4, 2)), (std::vector<int32_t>{41, 42}));
}

TEST(Tree, RedefiningANameDiscardsTheOldTree)
{
  InitModule_Buffer();
  TreeDescriptor* first = Define_Tree("Pool", 2, kSizes, kSizes, nullptr, nullptr, nullptr);
  ASSERT_NE(first, nullptr);
  Create_Tree(first, nullptr);
  TreeDescriptor* second = Define_Tree("Pool", 2, kSizes, kSizes, nullptr, nullptr, nullptr);
  ASSERT_NE(second, nullptr);
  // Defining the name again gives an empty tree whose heap is the buffer now registered under that
  // name.
  EXPECT_EQ(GetRoot_Tree(second), nullptr);
  EXPECT_EQ(second->Heap, Lookup_Buffer("Pool"));
  Shutdown_Tree(second);
  Shutdown_Buffer();
}
