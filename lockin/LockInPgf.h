#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"

// The "Sinewave Parameters" window that extends the pulse generator editor
// for sine and square waves: how the editor's current channel uses its wave
// (simple with a common or a separate frequency, or lock-in), frequency,
// points per cycle, amplitudes and their sources, the square's duration
// factor and base increment, and the lock-in analysis values. For a lock-in
// wave it keeps the sample interval, segment lengths and counts consistent.

constexpr int32_t Items_LockInPgf = 29;

extern DialogRecord Dialog_LockInPgf;
extern DialogItemPtr ItemVector_LockInPgf[Items_LockInPgf + 1];
// TRUE from the opening for a channel until Cancel; the editor clears it when
// its own window is activated again.
extern bool InPgfExtension_LockInPgf;

// The editor's "Sine Wave" and "Square Wave" buttons.
void SineExtension_LockInPgf();
void SquareExtension_LockInPgf();
// Cancel: every channel field saved at the opening put back.
void DoCancel_LockInPgf();
// Builds the window unless it is open; TRUE when it exists.
bool InitDialog_LockInPgf();
// Clears the record and installs the editor's hooks of this window.
void InitModule_LockInPgf();
void Shutdown_LockInPgf();
