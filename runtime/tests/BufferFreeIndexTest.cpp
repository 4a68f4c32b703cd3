#include "runtime/BufferInternal.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <random>
#include <vector>

// The index that finds places in a heap's free list answers every question as
// a walk of the address-ordered list would, through insertions, removals and
// blocks cut from the front, in a heap of a few blocks and of thousands.

namespace {

using Reference = std::map<char*, std::size_t>;

char* Start(const BufferFreeIndex& index, uint32_t node) {
  return node == BufferFreeIndex::None ? nullptr : index.Start(node);
}

// First fit as the list walk finds it: the lowest block large enough, and
// the block before it in the list.
void WalkFirstFit(const Reference& blocks, std::size_t n, char*& fit, char*& below) {
  fit = below = nullptr;
  char* previous = nullptr;
  for (const auto& [start, size] : blocks) {
    if (size >= n) {
      fit = start;
      below = previous;
      return;
    }
    previous = start;
  }
}

char* WalkBelow(const Reference& blocks, const char* address, bool orAt) {
  char* found = nullptr;
  for (const auto& [start, size] : blocks)
    if (start < address || (orAt && start == address)) found = start;
  return found;
}

void Compare(const BufferFreeIndex& index, const Reference& blocks, char* space, std::size_t spaceSize,
             std::mt19937& random) {
  for (int q = 0; q < 8; ++q) {
    const std::size_t n = 16 * (1 + random() % 40);
    char* fit = nullptr;
    char* below = nullptr;
    WalkFirstFit(blocks, n, fit, below);
    uint32_t indexBelow = BufferFreeIndex::None;
    const uint32_t indexFit = index.FirstFit(n, indexBelow);
    ASSERT_EQ(Start(index, indexFit), fit) << "first fit of " << n;
    if (fit != nullptr) {
      ASSERT_EQ(Start(index, indexBelow), below) << "the block before the fit of " << n;
      ASSERT_EQ(index.Size(indexFit), blocks.at(fit));
    }
    char* address = space + 16 * (random() % (spaceSize / 16));
    ASSERT_EQ(Start(index, index.Below(address)), WalkBelow(blocks, address, false));
    ASSERT_EQ(Start(index, index.AtOrBelow(address)), WalkBelow(blocks, address, true));
    uint32_t around = BufferFreeIndex::None;
    uint32_t above = BufferFreeIndex::None;
    index.Around(address, around, above);
    const auto next = blocks.lower_bound(address);
    ASSERT_EQ(Start(index, around), WalkBelow(blocks, address, false));
    ASSERT_EQ(Start(index, above), next == blocks.end() ? nullptr : next->first);
  }
}

TEST(BufferFreeIndex, AnswersAsAWalkOfTheListDoes) {
  struct Case {
    const char* what;
    std::size_t granules;  // of the address space the blocks lie in
    int steps;
  };
  const Case cases[] = {{"a few blocks", 64, 400}, {"thousands of blocks", 1 << 16, 20000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<char> storage(c.granules * 16);
    char* space = storage.data();
    std::mt19937 random(20261216);
    BufferFreeIndex index;
    Reference blocks;
    // A block of one to eight granules in a free stretch, as a freed record is.
    auto insert = [&] {
      char* start = space + 16 * (random() % c.granules);
      const auto next = blocks.upper_bound(start);
      if (next != blocks.begin()) {
        const auto before = std::prev(next);
        if (before->first + before->second > start) return;
      }
      std::size_t size = 16 * (1 + random() % 8);
      const char* limit = next == blocks.end() ? space + storage.size() : next->first;
      if (start + size > limit) size = std::size_t(limit - start);
      if (size == 0) return;
      index.Insert(start, size);
      blocks[start] = size;
    };
    for (int i = 0; i < c.steps / 2; ++i) insert();
    for (int step = 0; step < c.steps; ++step) {
      const unsigned what = random() % 4;
      if (what == 0 || blocks.empty()) {
        insert();
      } else {
        auto it = blocks.begin();
        std::advance(it, random() % blocks.size());
        if (what == 1 || it->second == 16) {
          index.Remove(it->first);
          blocks.erase(it);
        } else {
          // The front of a block taken, as an allocation takes it.
          char* from = it->first;
          const std::size_t taken = 16 * (1 + random() % (it->second / 16 - 1));
          const std::size_t size = it->second - taken;
          blocks.erase(it);
          blocks[from + taken] = size;
          index.Change(from, from + taken, size);
        }
      }
      if (step % 50 == 0) Compare(index, blocks, space, storage.size(), random);
      if (HasFatalFailure()) return;
    }
    Compare(index, blocks, space, storage.size(), random);
    // Emptied and filled again from the list in address order.
    index.Clear();
    for (const auto& [start, size] : blocks) index.Append(start, size);
    Compare(index, blocks, space, storage.size(), random);
  }
}

}  // namespace
