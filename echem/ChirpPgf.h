#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"

// The "Chirpwave Parameters" window that extends the pulse generator editor
// for chirp waves: the chirp kind of the editor's current channel (linear,
// exponential or the spectroscopy chirp), amplitude and its source, start and
// end frequency, minimum points per cycle, chirps to skip and the pre-chirp.
// It keeps "use for Spectroscopy" in step with the kind and checks the
// channel with the chirp and sequence checks.

constexpr int32_t Items_ChirpPgf = 20;

extern DialogRecord Dialog_ChirpPgf;
extern DialogItemPtr ItemVector_ChirpPgf[Items_ChirpPgf + 1];
// TRUE from an opening until Cancel; the editor clears it when its own window
// is activated again.
extern bool InPgfExtension_ChirpPgf;

// The editor's "Chirp Wave" button.
void PgfExtension_ChirpPgf();
// Cancel: the chirp fields and the stimulus-to-DA flags saved at the opening
// go back into the channel.
void DoCancel_ChirpPgf();
// Builds the window unless it is open; TRUE when it exists.
bool InitDialog_ChirpPgf();
// Clears the record and installs the editor's hooks of this window.
void InitModule_ChirpPgf();
void Shutdown_ChirpPgf();
