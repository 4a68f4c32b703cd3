#pragma once
#include <cstdint>

#include "runtime/Strings.h"
#include "stimulus/Stim.h"

// The question after a failed check of the sequence the pulse generator
// editor shows. The editor changes no sequence, so it keeps no undo copy to
// put back: the question offers marking the sequence invalid or staying.

// The editor's checking switch and its current sequence (NIL when none);
// installed by the editor, which keeps them. Without the editor there is no
// switch and no current sequence.
extern bool* Hook_CheckingEnabled_PgfBase;
extern StimulationRecord* (*Hook_GetCurrentSequence_PgfDialog)();

// The message, two carriage returns and "The temporal PGF-sequence was not
// saved, therefore changes cannot be undone!"; after a beep the buttons
// "Mark Invalid" and "Continue" (the default). "Mark Invalid" switches the
// editor's checking on again, marks the current sequence invalid and sets
// markedInvalid; "Continue" clears it. The result tells whether an undo copy
// was put back: FALSE, as none is held.
bool Reloaded_PgfTempPool(ConstStringRef message, bool& markedInvalid);
