#pragma once
#include <cstdint>

#include "analysis/OnlineBase.h"
#include "runtime/Strings.h"

struct TreeDescriptor;

// The analysis tree's definition: its record sizes and the tree in a named
// buffer, for the analysis file, a data file's assigned pool and the merge.

extern int32_t RamSizes_OnlineTree[Levels_OnlineBase];

// Sets the memory record sizes of the three levels and makes the data files'
// analysis trees of this kind.
void InitModule_OnlineTree();
// An analysis tree in the named buffer, converting through OnlineFile
// (nullptr with Error_Tree when it cannot be made).
TreeDescriptor* Define_OnlineTree(ConstStringRef bufferName);
// A data file's assigned pool whose graph-window map was never set takes the
// map (and its flag) from the master pool's root.
void TakeGraphWindows_OnlineTree(OnlineRootRecord* assigned);
