#pragma once
#include <cstdint>

#include "runtime/Strings.h"
#include "stimulus/Stim.h"
#include "storage/Tree.h"

// The undo copy of the sequence the pulse generator editor changes: a
// one-sequence tree of its own ("TempPoolBuf.VN"), put back in place of the
// sequence when the user undoes the change or a failed check offers "Undo".

// The editor's checking switch and its current sequence (NIL when none);
// installed by the editor, which keeps them. The editor's Undo item is
// updated through the last hook.
extern bool* Hook_CheckingEnabled_PgfBase;
extern StimulationRecord* (*Hook_GetCurrentSequence_PgfDialog)();
extern void (*Hook_EnableUndo_PgfProcs)();

// The undo tree, its root and the pool sequence of which the copy was taken
// (NIL when no copy is held) are the editor's variables (TempPoolTree_PgfBase,
// TempPoolRoot_PgfBase, TempPoolStored_PgfBase), which it points these at;
// without the editor this module keeps its own.
extern TreeDescriptor** Hook_TempPoolTree_PgfBase;
extern void** Hook_TempPoolRoot_PgfBase;
extern StimulationRecord** Hook_TempPoolStored_PgfBase;

// Takes the copy of the current sequence (with replace, the held copy is
// dropped first); nothing while the pool file is read-only.
void Store_PgfTempPool(bool replace);
// Puts the copy in place of the current sequence; TRUE when done.
bool Reload_PgfTempPool();
void Delete_PgfTempPool();
// The question after a failed check: "Mark Invalid", "Undo" (only with a
// copy) or "Continue"; TRUE when the copy was put back.
bool Reloaded_PgfTempPool(ConstStringRef message, bool& markedInvalid);
void Shutdown_PgfTempPool();
