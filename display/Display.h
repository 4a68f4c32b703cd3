#pragma once
#include <cstdint>

#include "datafiles/Pulsed.h"

// The trace display's look-ups in the data tree: the traces of a sweep by the
// IDs they give each other.

// main := NIL; for a leak trace whose linked trace ID is 0..32, main := the
// trace of the leak's sweep with that ID. TRUE when one was found.
bool GetLeakToMainTrace_Display(TraceRecord* leak, TraceRecord*& main);

// Points the dialog utilities' trace classification at the look-ups above.
void InstallLookups_Display();
