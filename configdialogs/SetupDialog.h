#pragma once
#include "dialogs/ModDialogUt.h"
#include "runtime/Strings.h"

// The "Configuration" window, as far as start-up, the window switch list and
// shutdown use it.

extern DialogRecord Dialog_SetupDialog;

// The buses a board kind can sit on (ADBoard 0 and 1: PCI and USB, 2: PCI,
// 3: USB, the others none) and a board number that fits them: with both a
// number of 6 or more becomes 3, with PCI only one of 3 or more becomes 0,
// otherwise one outside 3..5 becomes 3.
void GetBusTypes_SetupDialog(uint8_t board, uint8_t& boardNo, bool& pci, bool& usb);

// The text of bus position n (0..2) of a board kind: "n+1. PCI-2 board",
// ". PCI-3 board" or ". PCI-900 board" on PCI, ". USB-2 Card" or ". USB-3 Card"
// on USB; for any other board the bus alone, "PCI" or "USB".
void BoardText_SetupDialog(StringRef text, uint8_t board, int32_t n, bool usb);

// A setting changed that takes effect only after a restart; once set it stays
// set, so that every later closing of the window asks again.
extern bool RestartMessage_SetupDialog;
void SetRestartMessage_SetupDialog();

// The main menu's terminate: the program ends after the current pass. The
// application main installs its own; the default stops the dialog loop.
extern void (*Hook_Terminate_MainMenus)();

// Moves the configuration file that the next store overwrites out of the way,
// to the first free name with the extension ".s00" to ".s99"; TRUE when there
// is no such file or it was moved. A taken name is skipped, never replaced;
// when all hundred are taken: alert, FALSE.
bool PrepareToStoreSettings_SetupDialog();
// The restart requests (Yes/No, No the default). On Yes the configuration is
// backed up and stored (as it is; with default window positions; with all
// settings at their defaults) and the program quits, but only when the store
// succeeded: otherwise the notebook says so and the program goes on.
void ShowRestartMessage_SetupDialog();
void DefWindowPos_SetupDialog();
void DefaultSettings_SetupDialog();

bool Initialize_SetupDialog();
void InitModule_SetupDialog();
void Shutdown_SetupDialog();
