#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"

// The "Spectroscopy Configuration" window: the correction trace, the input
// source, the reference-element correction, the logarithmic compression, the
// parent trace, the result traces an offline computation creates and their
// default Y-ranges, and the offline computation of the marked targets. Its
// record, Dialog_Chirp, is declared with the chirp settings (Chirp.h).

constexpr int32_t Items_ChirpDialog = 40;

extern DialogItemPtr ItemVector_ChirpDialog[Items_ChirpDialog + 1];

void InitModule_ChirpDialog();
// Builds the window (and the editor's chirp window); TRUE when it exists.
bool Initialize_ChirpDialog();
// Opens the window on the user's request.
void Configure_ChirpDialog();
void Shutdown_ChirpDialog();
// The chirp results of the marked part of the open data file's tree.
void ComputeMarked_ChirpDialog();
