#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// The items and lists of the "Configuration" window: which item exists in
// which program kind, where it stands, the entries of every list.

// Opens the window (items, lists, panes; the General pane active). FALSE
// when the window cannot be built.
bool InitDialog_SetupDialogFill();
// Entry 18 of the source lists of the amplifier-fed parameter rows gets the
// text of the configured amplifier.
void UpdateKovaLists_SetupDialogFill();
// The serial ports another user reserved are disabled in "SerialIO".
void EnableSerial_SetupDialogFill();
// Applies the working DAC factors (not those of the amplifier's stimulus
// DACs) when one was changed.
void ActivateDacFactors_SetupDialogFill();
// The amplifier entry of the parameter source lists for the program kind
// and configured amplifier type.
void KovaSourceText_SetupDialogFill(StringRef text);
// The item was defined when the window was built.
bool Defined_SetupDialogFill(int32_t item);
