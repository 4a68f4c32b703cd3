#pragma once
#include <cstdint>

// Gap-free recording: while continuous acquisition runs, its data are moved
// from the acquisition buffer into a temporary file.

// Gap-free acquisition runs.
extern bool Active_GapFree;
// The temporary file's path; empty while there is none.
extern char TempPath_GapFree[256];

// Clears the gap-free state.
void InitModule_GapFree();
// Deletes the temporary file.
void Shutdown_GapFree();
// Moves recorded data while gap-free acquisition runs; returns at once otherwise.
void PeriodicTask_GapFree();
