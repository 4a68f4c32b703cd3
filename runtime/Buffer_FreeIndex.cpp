/*
 * Keeps the free blocks of a heap in a treap ordered by start address, with nodes held by index in
 * nodes_ and freed indices reused from spare_. Each node also carries the largest block size
 * anywhere in its subtree, which Update recomputes from its children, so FirstFit can reach the
 * lowest-addressed block that fits without visiting the others. Split and Merge are the two
 * primitives: Insert and Remove cut the tree at an address and join the pieces again, and Append
 * merges a new block at the high end. Below, AtOrBelow and Around look up address neighbours, and
 * Change edits a block in place.
 */
#include "runtime/BufferInternal.h"

void BufferFreeIndex::Clear() {
  nodes_.clear();
  spare_.clear();
  root_ = None;
  mirrored = nullptr;
}

// A reused index from spare_ is taken before the vector grows; the new node is a leaf, so its
// largest starts equal to its own size.
uint32_t BufferFreeIndex::NewNode(char* start, std::size_t size) {
  // xorshift32: the priorities only have to be spread, never secret.
  seed_ ^= seed_ << 13;
  seed_ ^= seed_ >> 17;
  seed_ ^= seed_ << 5;
  Node node{start, size, size, None, None, seed_};
  if (!spare_.empty()) {
    uint32_t t = spare_.back();
    spare_.pop_back();
    nodes_[t] = node;
    return t;
  }
  nodes_.push_back(node);
  return uint32_t(nodes_.size() - 1);
}

void BufferFreeIndex::Update(uint32_t t) {
  Node& n = nodes_[t];
  n.largest = n.size;
  if (n.left != None && nodes_[n.left].largest > n.largest) n.largest = nodes_[n.left].largest;
  if (n.right != None && nodes_[n.right].largest > n.largest) n.largest = nodes_[n.right].largest;
}

// Blocks starting below address go to left, those at or above it to right; each node on the cut
// path gets a new child and is updated on the way back up.
void BufferFreeIndex::Split(uint32_t t, const char* address, uint32_t& left, uint32_t& right) {
  if (t == None) {
    left = right = None;
    return;
  }
  if (nodes_[t].start < address) {
    uint32_t l = None;
    Split(nodes_[t].right, address, l, right);
    nodes_[t].right = l;
    left = t;
  } else {
    uint32_t r = None;
    Split(nodes_[t].left, address, left, r);
    nodes_[t].left = r;
    right = t;
  }
  Update(t);
}

// Every start in left must lie below every start in right; the higher priority becomes the root,
// which keeps the expected depth logarithmic.
uint32_t BufferFreeIndex::Merge(uint32_t left, uint32_t right) {
  if (left == None) return right;
  if (right == None) return left;
  if (nodes_[left].priority > nodes_[right].priority) {
    nodes_[left].right = Merge(nodes_[left].right, right);
    Update(left);
    return left;
  }
  nodes_[right].left = Merge(left, nodes_[right].left);
  Update(right);
  return right;
}

// Joins without a split, so start must lie above every block already held.
void BufferFreeIndex::Append(char* start, std::size_t size) {
  root_ = Merge(root_, NewNode(start, size));
}

void BufferFreeIndex::Insert(char* start, std::size_t size) {
  uint32_t left = None;
  uint32_t right = None;
  Split(root_, start, left, right);
  root_ = Merge(Merge(left, NewNode(start, size)), right);
}

// The two cuts isolate the blocks starting exactly at address, and the root of that middle piece
// goes to spare_; an address that starts no block leaves middle empty and the tree as it was.
void BufferFreeIndex::Remove(const char* address) {
  uint32_t left = None;
  uint32_t rest = None;
  Split(root_, address, left, rest);
  uint32_t middle = None;
  uint32_t right = None;
  Split(rest, address + 1, middle, right);
  if (middle != None) spare_.push_back(middle);
  root_ = Merge(left, right);
}

// Down the subtree of the lowest block that is large enough; the last block
// passed on the way to its right is the one below it, unless its own left
// subtree (all of it too small) holds a nearer one.
uint32_t BufferFreeIndex::FirstFit(std::size_t n, uint32_t& below) const {
  below = None;
  uint32_t t = root_;
  // The root's largest tells at once whether any block is big enough.
  if (t == None || nodes_[t].largest < n) return None;
  for (;;) {
    const Node& node = nodes_[t];
    if (node.left != None && nodes_[node.left].largest >= n) {
      t = node.left;
    } else if (node.size >= n) {
      // The rightmost node of the left subtree is the nearest lower block.
      for (uint32_t l = node.left; l != None; l = nodes_[l].right) below = l;
      return t;
    } else {
      below = t;
      t = node.right;
    }
  }
}

// In place: the order stays, only the largest sizes above the block change.
void BufferFreeIndex::Change(const char* from, char* start, std::size_t size) {
  path_.clear();
  uint32_t t = root_;
  while (t != None && nodes_[t].start != from) {
    path_.push_back(t);
    t = from < nodes_[t].start ? nodes_[t].left : nodes_[t].right;
  }
  // A from that starts no block changes nothing; the new start must keep the block's place between
  // its neighbours, since nothing is re-sorted.
  if (t == None) return;
  nodes_[t].start = start;
  nodes_[t].size = size;
  Update(t);
  // Above a block whose largest size stayed, none changes.
  for (auto it = path_.rbegin(); it != path_.rend(); ++it) {
    const std::size_t was = nodes_[*it].largest;
    Update(*it);
    if (nodes_[*it].largest == was) break;
  }
}

// The block with the greatest start strictly below address, or None when there is none.
uint32_t BufferFreeIndex::Below(const char* address) const {
  uint32_t found = None;
  for (uint32_t t = root_; t != None;) {
    if (nodes_[t].start < address) {
      found = t;
      t = nodes_[t].right;
    } else {
      t = nodes_[t].left;
    }
  }
  return found;
}

// Same walk as Below, except that a block starting exactly at address counts.
uint32_t BufferFreeIndex::AtOrBelow(const char* address) const {
  uint32_t found = None;
  for (uint32_t t = root_; t != None;) {
    if (nodes_[t].start <= address) {
      found = t;
      t = nodes_[t].right;
    } else {
      t = nodes_[t].left;
    }
  }
  return found;
}

// below is what Below gives; above is the lowest block starting at or above address.
void BufferFreeIndex::Around(const char* address, uint32_t& below, uint32_t& above) const {
  below = above = None;
  for (uint32_t t = root_; t != None;) {
    if (nodes_[t].start < address) {
      below = t;
      t = nodes_[t].right;
    } else {
      above = t;
      t = nodes_[t].left;
    }
  }
}
