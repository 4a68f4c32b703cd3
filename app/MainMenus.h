#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// The program's menu bar: File, Edit, Windows, Replay, Display, Buffer,
// Notebook, Protocols and Help, built in code for the program kind (and the
// amplifier-only mode), with the procedure every item runs. It keeps the menus'
// enabled states, check marks and changing texts in step with the program's
// state, and it asks the questions before the program ends and saves the
// configuration and the modified pools in their fixed order.

// Menu handles of the menu table (0 until built).
extern int16_t MainMenu_MainMenus;  // "Windows"
extern int16_t ReplayMenu_MainMenus;
extern int16_t DisplayMenu_MainMenus;
extern int16_t HelpMenu_MainMenus;

// Clears every handle, item number and both format names.
void InitModule_MainMenus();
// Builds the menu bar; FALSE when a menu of another module could not be built.
bool InstallMenus_MainMenus();
// Adopts the system's Help menu and fills it (after the amplifier's menu).
void InitializeHelp_MainMenus();
// Installs the notebook window, clipped below the menu bar on a first run.
void InstallNotebookWindow_MainMenus();
// Relabels the 28 execute items of the Protocols menu from the protocol pool.
void InsertProtocolNames_MainMenus();

// Display options also switched by the oscilloscope.
void ToggleOverlaySweeps_MainMenus();
void ToggleOverlayAll_MainMenus();
void ToggleFixedXWidth_MainMenus();
void ToggleFixedYScale_MainMenus();

// Menu state: enables, checks and relabels every menu from the program state
// and the configuration, then adjusts the menu bar. Safe before the menus exist.
void Update_MainMenus();
// The same for the File menu; it does not adjust the menu bar.
void UpdateFileMenu_MainMenus();

// Quitting. AskToQuit asks (when "verify exit" is on) and saves in the fixed
// order; TRUE: the program may end.
bool AskToQuit_MainMenus(ConstStringRef verb, bool allowCancel);
// The Quit item: asks with "Exit" and Cancel, then terminates.
void VerifyShutdown_MainMenus();
// Set once the process was told to end (SIGTERM, Ctrl-C): nobody is there to
// choose another way out, so a save that fails is reported and the quit goes on.
extern bool QuitBySignal_MainMenus;
// Set when the quit went on after a pool the user asked to save, or the
// configuration, was not saved (a quit by a signal): the program then ends
// with exit status 1.
extern bool NotSavedAtQuit_MainMenus;
// Ends the program: acquisition status 5 and every dialog asked to shut down.
void Terminate_MainMenus();
// Quits as with "VerifyExit" off: the configuration stored as "StoreOnExit"
// says, modified pools named in the notebook, no question.
void QuitWithoutQuestion_MainMenus();
// What the program does when the system (or a signal) asks it to quit: refused
// with a notebook alert while user actions are disabled, else VerifyShutdown.
// It is also the application environment's quit procedure.
void SystemShutdown_MainMenus();
