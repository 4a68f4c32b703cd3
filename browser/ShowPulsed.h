#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"

// The parameters window, as far as the configuration needs it now: its write
// flags, which say which parameters and levels the window writes, kept in four
// flag groups of 1024 one-byte flags and stored whole in the configuration file.

constexpr int32_t FlagGroups_ShowPulsed = 4;
constexpr int32_t FlagGroupBytes_ShowPulsed = 1024;
constexpr int32_t WriteFlagBytes_ShowPulsed = FlagGroups_ShowPulsed * FlagGroupBytes_ShowPulsed;
// Files before this configuration version hold groups of 512 bytes.
constexpr int32_t NewFlagsVersion_ShowPulsed = 934;

// Group g (1..4) occupies bytes 1024 * (g - 1) .. 1024 * g - 1; a flag is set
// when its byte is not 0.
extern uint8_t WriteFlags_ShowPulsed[WriteFlagBytes_ShowPulsed];

// Reads (toDisk FALSE) or writes the flags as the byte array "WriteFlags"; the
// older grouping of files before version 934 is converted on reading. FALSE
// when the text file layer holds an error.
bool ProcessSettings_ShowPulsed(bool toDisk);
// Clears the flags and the window's record, and installs the settings
// procedure for the configuration file.
void InitModule_ShowPulsed();

// The "Parameters" window.
extern DialogRecord Dialog_ShowPulsed;
// Builds the window (hidden); TRUE when it exists.
bool Initialize_ShowPulsed();
// Closes the window.
void Shutdown_ShowPulsed();
