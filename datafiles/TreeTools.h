#pragma once

#include "storage/StimBase.h"

// Utilities on the data tree of the open file set. The current root-to-trace
// path of the TreeHandle is derived from whichever record the user selected.
// Also the check values of tree-file records in GLP mode.

// Nothing while the Replay window has not built its tree view (TreeDisplay
// NIL). Otherwise Level := the node's level (0 for NIL); Root..Trace := the
// node, its ancestors and, below it, the first child of each in turn;
// Stimulation := the sweep's stimulation record, child StimCount of StimRoot
// (NIL without a sweep); then the relatives in the analysis tree, reporting
// " AGroup Wrong " or " ASeries Wrong " when they are missing. A level above
// the trace's gives the alert line " ## GetRelatives: illegal Tree Level ## "
// and changes nothing else.
void GetRelatives_TreeTools(TreeHandle& handle, void* node);

// The 32-bit check value of one tree-file record (an additive word sum taken
// with its check field zero, stored as 4 bytes at checkOffset). Writing: in
// GLP mode the sum, else 0; TRUE. Reading: a non-zero value is tested in GLP
// mode, summed in the file's byte order (swapped: the file's order differs
// from ours); a mismatch asks "Load it anyway?". Outside GLP mode a non-zero
// value refuses while the open set is writable. counters: the record's
// position on each level from the root, for the message.
bool ProcessCRC_TreeTools(ConstStringRef treeName, const int32_t* counters, int32_t level, int32_t checkOffset,
                          int32_t fileRecordSize, void* fileRecord, bool writing, bool swapped);
// The record sum as its writer computed it.
uint32_t RecordSum_TreeTools(const void* fileRecord, int32_t size, bool swapped);
// Installs the check value and the vector word operations for the stimulus
// modules below the data files.
void InitModule_TreeTools();
