#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// What the sources of the buffer module share: an index over a free list.
//
// A long-lived heap (a data tree of 100,000 sweeps) gathers thousands of free
// blocks too small for any request: segment tails cut off where another
// buffer's segment lies next to them. Walking the list past all of them made
// each allocation, and each segment added, cost more as the heap grew. The
// index holds every free block of one list keyed by address (a treap with the
// largest size in each subtree), so first fit, the address-ordered neighbours
// of a freed block and the block that holds an address are found in
// logarithmic time. The list in the blocks stays what it is; the index only
// finds places in it.
class BufferFreeIndex {
 public:
  static constexpr uint32_t None = UINT32_MAX;

  // The head the index was last brought up to date with.
  void* mirrored = nullptr;

  void Clear();
  // Adds a block above every block held (the list is walked in address order).
  void Append(char* start, std::size_t size);
  // The lowest-addressed block of at least n bytes and the block below it;
  // None when there is none.
  uint32_t FirstFit(std::size_t n, uint32_t& below) const;
  // The highest-addressed block that starts below / at or below address.
  uint32_t Below(const char* address) const;
  uint32_t AtOrBelow(const char* address) const;
  // The highest-addressed block that starts below address and the
  // lowest-addressed one that starts at or above it.
  void Around(const char* address, uint32_t& below, uint32_t& above) const;
  char* Start(uint32_t node) const { return nodes_[node].start; }
  std::size_t Size(uint32_t node) const { return nodes_[node].size; }
  // Takes the block that starts at address out.
  void Remove(const char* address);
  // Puts a block in; it overlaps none held.
  void Insert(char* start, std::size_t size);
  // The block that starts at `from` now starts at `start` and has `size`
  // bytes, still above the block below it and below the block above it.
  void Change(const char* from, char* start, std::size_t size);

 private:
  struct Node {
    char* start;
    std::size_t size;
    std::size_t largest;  // of the subtree
    uint32_t left;
    uint32_t right;
    uint32_t priority;
  };

  std::vector<Node> nodes_;
  std::vector<uint32_t> spare_;
  uint32_t root_ = None;
  uint32_t seed_ = 2463534242u;
  std::vector<uint32_t> path_;  // from the root down to the block Change found

  uint32_t NewNode(char* start, std::size_t size);
  void Update(uint32_t t);
  // left: blocks below address, right: the others.
  void Split(uint32_t t, const char* address, uint32_t& left, uint32_t& right);
  uint32_t Merge(uint32_t left, uint32_t right);
};
