#pragma once
#include <cstdint>

#include "potentiostat/PotBase.h"
#include "runtime/Strings.h"

// The program-wide amplifier interface, as far as the configuration needs it
// now: the potentiostat settings that the configuration file keeps under keys
// beginning with "Pot_", their defaults, and the names of the amplifier types
// and AD/DA interfaces that the file stores instead of their codes.


// The settings version; a record of another version is replaced by the defaults.
constexpr char SettingsVersion_Amplifier[] = "v2x74";


// Every setting to its default; the serial number keeps its value.
void SetInitSettings_Amplifier();
// Reads (toDisk FALSE) or writes the 27 "Pot_" keys of the configuration file's
// pass, among them "Pot_StimRange" for the configuration's stimulus ranging;
// the Zento 58 board has no settings of its own to follow them. FALSE when the
// text file layer holds an error.
bool ProcessSettings_Amplifier(bool toDisk);
// The model name of an amplifier type code: 1 "Zento51_USB", 3 "Zento70_USB",
// 4 "Zento70", 5 "Zento80_Remote", 6 "Zento80_Local", 7 "Zento25", 8 "Zento24",
// any other "Undefined"; the version is not used.
void ToAmplifierName_Amplifier(int32_t type, char version, StringRef name);
// The AD/DA interface name of a board code: 0 "Brio-2", 1 "Brio-3", 2 "Tavi 900",
// 3 "Tavi 4+4", 4 "No AD-Board"; a code beyond them has no interface either.
void ToInterfaceName_Amplifier(int32_t board, StringRef name);
// Sets the defaults, makes the potentiostat window the amplifier window,
// allows hardware access and installs this module's operations where storage
// calls them.
void InitModules_Amplifier();

// ---------------------------------------------------------------------------
// Start-up, the amplifier window, the menu, the idle task and the shutdown.

struct DialogRecord;
using AmplifierNoProc = void (*)();

// The amplifier window's dialog record: the potentiostat window
// (Dialog_PotBase) after InitModules_Amplifier; the first window of the
// amplifier-only mode.
extern DialogRecord* DialogPtr_Amplifier;
// Hardware access allowed; TRUE after InitModules_Amplifier, cleared by a
// hardware initialisation without access.
extern bool EnableBrio_Amplifier;
// The AD/DA interface kind passed on to the interface layer (0 Brio-2 .. 4 no board).
extern uint8_t InterfaceKind_Amplifier;

// What the amplifier calls of the modules above it, installed by them when
// they initialise. Without the potentiostat panels there is no zero-potential
// dialog to build (TRUE) and no amplifier menu; without the window-switch
// list there is nothing to register in.
extern bool (*Hook_InitDialog_PotEzeroDialog)();
extern void (*Hook_Shutdown_PotEzeroDialog)();
extern DialogRecord* Hook_Dialog_PotEzeroDialog;
extern AmplifierNoProc Hook_Show_PotEzeroDialog;
extern void (*Hook_Install_PotMenus)();
extern void (*Hook_Shutdown_PotMenus)();
extern void (*Hook_SetSwitchProc_WindowSwitch)(int32_t index, ConstStringRef name, DialogRecord* window,
                                               AmplifierNoProc proc);

// Builds the potentiostat window ("Amplifier" in program kind 0, else
// "Potentiostat") and the zero-potential dialog; FALSE when one fails.
bool InitializeDialog_Amplifier();
// Initialises amplifier and AD/DA interface; without hardware access nothing
// is touched and the amplifier works without hardware. FALSE stops start-up.
bool InitializeHardware_Amplifier(bool accessHardware, bool askBeforeReset);
// The amplifier menu, unless the program state says there is no AD/DA board.
void InstallMenu_Amplifier();
// The amplifier's idle monitoring; called on every pass of the main event filter.
void PeriodicTask_Amplifier();
// Passes the configured AD/DA interface kind (ADBoard) to the interface layer.
void SetInterface_Amplifier();
// Shuts the potentiostat modules down: menu, dialogs, window.
void Shutdown_Amplifier();
// Registers "Zero Potential (E-zero)" at index and advances index by 1.
void AddPotWindows_Amplifier(int32_t& index);
// Stops the amplifier's test pulse before a protocol, an acquisition or the
// configuration window takes over. The potentiostats have no test pulse.
void StopTestPulse_Amplifier();

// ---------------------------------------------------------------------------
// The amplifier's channels in the ADC and DAC lists of the dialogs (installed
// into the dialog utilities by InitModules_Amplifier).

// The potentiostat's multiplexed monitor output reaches this ADC.
constexpr int32_t MuxAdc_Amplifier = 7;

// For a register-controlled potentiostat ("ActiveAmpl" 1, 3 or 4): the entries
// of its current and voltage monitor inputs (the configuration's "CurrentIn"
// and "VoltageIn") get their trace-kind names and that of the multiplexer
// "Mux", enabled unless disable. Any amplifier: the entries of the ADC
// channels the interface does not have are disabled.
void UpdateAdcMenu_Amplifier(DialogRecord* dialog, int32_t item, bool disable);
// The same for the DAC list: the stimulus output ("HoldOut") is "Stim-out";
// the DAC channels the interface does not have are disabled.
void UpdateDacMenu_Amplifier(DialogRecord* dialog, int32_t item, bool disable);
