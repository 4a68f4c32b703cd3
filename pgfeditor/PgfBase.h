#pragma once
#include <cstdint>

#include "stimulus/Stim.h"
#include "storage/Tree.h"

// The pulse generator editor's state: the stimulus pool it edits in place and
// which sequence and channel of it are current.

// The pool; the root's children are the sequences in pool order. NIL while
// there is no pool.
extern TreeDescriptor* PgfPoolTree_PgfBase;
extern void* PgfPoolRoot_PgfBase;
// The row (1..6) of the current sequence among the six sequence buttons and the
// number of sequences scrolled out before the first button: the current
// sequence is pool entry ActiveSeqIndex_PgfBase + SeqScrollOffset_PgfBase.
extern int32_t ActiveSeqIndex_PgfBase;
extern int32_t SeqScrollOffset_PgfBase;
// The current channel (1-based) of the current sequence and the number of
// channels scrolled out before the first channel row.
extern int32_t ActiveChnIndex_PgfBase;
extern int32_t ChnScrollOffset_PgfBase;

// The undo copy of the current sequence: its one-sequence tree, the tree's
// root, and the pool sequence of which the copy was taken (NIL when none).
extern TreeDescriptor* TempPoolTree_PgfBase;
extern void* TempPoolRoot_PgfBase;
extern StimulationRecord* TempPoolStored_PgfBase;

// The current sequence passed its checks; while FALSE leaving the editor asks
// what to do about the sequence. Every activation of the editor sets it.
extern bool CheckingEnabled_PgfBase;

// Rows of the sequence list.
constexpr int32_t SeqRows_PgfBase = 6;

// Start values: no pool, first row, first channel, checking on; the stimulus
// pool's operations are pointed at the pool variables and the checking switch.
void InitModule_PgfBase();
