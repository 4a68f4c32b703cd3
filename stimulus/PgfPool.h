#pragma once

#include "storage/Tree.h"

// The stimulus pool: the sequences of the pulse generator, a stimulus tree
// stored as ".pgf" tree file under the configuration's "PgfFile".

// The pool is kept in the pulse generator editor's variables
// (PgfPoolTree_PgfBase, PgfPoolRoot_PgfBase); the editor points these at them
// when it initialises. Without the editor there is no pool.
extern TreeDescriptor** Hook_PgfPoolTree_PgfBase;
extern void** Hook_PgfPoolRoot_PgfBase;

// Stores the pool under "PgfFile" and clears the pool-modified flag; FALSE on
// failure, also when the pool is empty (alert line "PGF Tree not stored: it
// is empty. ").
bool Save_PgfPool();
// Releases the pool tree.
void Shutdown_PgfPool();
