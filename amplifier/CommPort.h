#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"

// The small modal dialog in which the user picks the serial port of the
// Zento 80 from the ports present; the choice is stored by name in the
// potentiostat settings ("Pot_SerialPortName").

constexpr int32_t LastItem_CommPort = 4;

extern DialogRecord Dialog_CommPort;
extern DialogItemPtr ItemVector_CommPort[LastItem_CommPort + 1];
// What the Edit menu offers while the dialog is active (the application's
// own limitation to copying the dialog's image, installed by it).
extern void (*Hook_DisableEditMenu_CopyToClipboard)();

// Shows the dialog with the stored port preselected (a name no longer
// present is cleared and reported) and runs it until it is left; TRUE when
// it was left with "Done" or its close box and the program is not quitting.
// FALSE with the alert "Could not initialize Open Port Dialog" when the
// dialog cannot be built.
bool GetPort_CommPort();
void InitModule_CommPort();
void Shutdown_CommPort();
