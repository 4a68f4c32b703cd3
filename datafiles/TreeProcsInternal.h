#pragma once
#include <cstdint>

#include "storage/StimBase.h"

// What the sources of TreeProcs share.

// A place in the data tree that outlives the deletion of nodes: level (-1
// none, 0 root .. 4 trace), GroupCount, SeriesCount, SweepCount, TraceCount
// and the TraceCount of the trace after it in its sweep (0 none).
struct Anchor_TreeProcs {
  int32_t entry[6];
};

// The anchor of node; FALSE (level -1) for NIL.
bool TargetToAnker_TreeProcs(void* node, Anchor_TreeProcs& anchor);
// The node is the one the anchor names.
bool TargetAtAnker_TreeProcs(void* node, const Anchor_TreeProcs& anchor);
// The node for the anchor, or the nearest one left before it.
void* AnkerToTarget_TreeProcs(const TreeHandle& handle, const Anchor_TreeProcs& anchor);

// All node variables of the derived-data operations := NIL.
void ForgetNodes_TreeProcs();
// The path node of the handle's Level; NIL when none.
void* LevelNode_TreeProcs(const TreeHandle& handle);
