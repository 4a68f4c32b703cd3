#pragma once

#include "storage/StimBase.h"

// Utilities on the data tree of the open file set. The current root-to-trace
// path of the TreeHandle is derived from whichever record the user selected.

// Nothing while the Replay window has not built its tree view (TreeDisplay
// NIL). Otherwise Level := the node's level (0 for NIL); Root..Trace := the
// node, its ancestors and, below it, the first child of each in turn;
// Stimulation := the sweep's stimulation record, child StimCount of StimRoot
// (NIL without a sweep); then the relatives in the analysis tree, reporting
// " AGroup Wrong " or " ASeries Wrong " when they are missing. A level above
// the trace's gives the alert line " ## GetRelatives: illegal Tree Level ## "
// and changes nothing else.
void GetRelatives_TreeTools(TreeHandle& handle, void* node);
