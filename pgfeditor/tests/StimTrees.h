#pragma once
// Stimulus trees for tests: sequences of the program's record sizes, named
// as given, each with its channels and one segment per channel.

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "stimulus/Stim.h"
#include "storage/Tree.h"

namespace world {

// Each tree lives in a named buffer of its own: treeName tells them apart.
inline TreeDescriptor* MakeStimTree(const char* treeName, std::initializer_list<const char*> names, void*& root,
                                    int32_t channels = 1) {
  InitModule_Stim();
  TreeDescriptor* tree = Define_Tree(ConstStringRef(treeName, int32_t(std::strlen(treeName))), Levels_Stim, RamSizes_Stim, RamSizes_Stim, nullptr, nullptr,
                                     nullptr);
  root = Create_Tree(tree, nullptr);
  for (const char* name : names) {
    auto* sequence = static_cast<StimulationRecord*>(Create_Tree(tree, root));
    std::strncpy(sequence->EntryName, name, sizeof sequence->EntryName - 1);
    for (int32_t c = 0; c < channels; ++c) Create_Tree(tree, Create_Tree(tree, sequence));
  }
  EXPECT_EQ(Entries_Tree(root), int32_t(names.size()));
  return tree;
}

inline StimulationRecord* Sequence(void* root, int32_t n) {
  return static_cast<StimulationRecord*>(Get_Tree(root, n));
}

}  // namespace world
