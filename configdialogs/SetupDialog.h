#pragma once
#include "dialogs/ModDialogUt.h"

// The "Configuration" window, as far as start-up, the window switch list and
// shutdown use it.

extern DialogRecord Dialog_SetupDialog;

// The buses a board kind can sit on (ADBoard 0 and 1: PCI and USB, 2: PCI,
// 3: USB, the others none) and a board number that fits them: with both a
// number of 6 or more becomes 3, with PCI only one of 3 or more becomes 0,
// otherwise one outside 3..5 becomes 3.
void GetBusTypes_SetupDialog(uint8_t board, uint8_t& boardNo, bool& pci, bool& usb);

bool Initialize_SetupDialog();
void InitModule_SetupDialog();
void Shutdown_SetupDialog();
