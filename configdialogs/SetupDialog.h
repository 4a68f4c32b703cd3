#pragma once
#include "dialogs/ModDialogUt.h"
#include "runtime/Strings.h"

// The "Configuration" window: building it, its life cycle, the Done actions
// when it closes, storing the configuration and the restart requests, and
// the operations other modules call (the bus rules of the board choice, the
// amplifier-dependent lists, the trace-kind lists).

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
// "Configuration:  " and the configuration file's path, shortened.
void SetTitle_SetupDialog();
// The Done actions; TRUE when the window may close.
bool ExitDialog_SetupDialog();
void DisableAllMenus_SetupDialog();
void EnableAllMenus_SetupDialog();
// Refreshes the items and lists that follow the amplifier (kind, channels,
// board-number entries); installed as Hook_UpdateK5Lists_SetupDialog.
void UpdateK5Lists_SetupDialog(bool redraw);
// Rebuilds the 32 trace-instance lists from TcKind, TcEnumerator and the hardware.
void UpdateTraceKindLists_SetupDialog();
// Switches imaging off; the photometry module calls it when the imaging
// program cannot be started or has ended.
void DeactivateImaging_SetupDialog();

// What the window calls above its own subsystem, installed by the modules
// that own it; the defaults are what the program does without them.
// The main menu's quit question; the default asks nothing and quits.
extern void (*Hook_VerifyShutdown_MainMenus)();
// The I/O Control window is rebuilt; without it nothing is.
extern void (*Hook_Recreate_IOControls)();
// The batch link's notebook switch.
extern void (*Hook_SetWriteToTermIO_BatchComm)(bool on);
// Lock-in, spectroscopy and photometry modules. Without them an option can be
// switched on, but nothing is allocated or shown.
extern bool (*Hook_Initialize_LockIn)(bool show);
extern void (*Hook_Hide_LockIn)();
extern void (*Hook_Configure_LockIn)();
extern bool (*Hook_Initialize_Chirp)();
extern void (*Hook_Shutdown_Chirp)();
extern void (*Hook_Configure_Chirp)();
extern void (*Hook_Configure_Photometry)();
extern void (*Hook_Deactivate_Photometry)();
// Starting the imaging program; without the photometry module it fails.
extern bool (*Hook_ImagingStart_Photometry)(bool restart);
// The protocol editor's event lists follow the modules switched on.
extern void (*Hook_UpdateEventLists_ProtFill)();
// The solution base: a new file chosen, and the base switched on or off.
// Without the solutions module neither can be done.
extern bool (*Hook_ChangeFile_SolFile)();
extern bool (*Hook_Activate_SolFile)();
// The colour and font dialogs of the application main.
extern void (*Hook_Select_ButtonColors)();
extern void (*Hook_Select_LineColors)();
extern void (*Hook_Select_FontsDialog)();
// A lookup table chosen and loaded for a scaling; FALSE when none was.
// Without the lookup-table module no table can be loaded.
extern bool (*Hook_SelectAndLoadTable_Lookups)(ConstStringRef title, StringRef fileName, int32_t table, bool iGain);
