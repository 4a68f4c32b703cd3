#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// The amplifier menu of the menu bar: the correction of recorded potentials,
// batch control, the monitor's update delay, the Zento 5x stimulus ranging,
// re-initialisation and calibration, where the Zento 70 keeps its scale, and
// the hardware information. Its title and several entries name the model.

// The menu handle; 0 while no menu exists.
extern int16_t AmplMenu_PotMenus;

// Entry numbers of the entries that vary; 0 when the entry does not exist.
extern int16_t ECorrectionItem_PotMenus;    // first of three
extern int16_t ECorrFromDataItem_PotMenus;  // first of two
extern int16_t BatchCommItem_PotMenus;
extern int16_t UpdateDelayItem_PotMenus;
extern int16_t StimRangingItem_PotMenus;
extern int16_t InitializeItem_PotMenus;
extern int16_t CalibrateItem_PotMenus;
extern int16_t CalibrateEISItem_PotMenus;
extern int16_t ScaleFromEEPROMItem_PotMenus;
extern int16_t ScaleFromDiskItem_PotMenus;
extern int16_t VersionInfoItem_PotMenus;

// What the entries run above this subsystem, installed by their owners; by
// default nothing happens.
extern void (*Hook_Calibrate_PotDebug)();
extern void (*Hook_Calibrate_EIS_Method)();
extern void (*Hook_Activate_StelComm)();
extern void (*Hook_ResetDacs_IOControls)();

// No menu, no entries; installs the menu's operations where the amplifier calls them.
void InitModule_PotMenus();
// Builds the menu and appends it to the menu bar.
void Install_PotMenus();
// Check marks and enabling of the entries that exist.
void Update_PotMenus();
// Renews the texts of the Initialize, Calibrate and version entries.
void UpdateInfo_PotMenus();
// The amplifier's version text: model, serial number, and the 90 V output.
void GetVersionInfo_PotMenus(StringRef text);
// Deletes the menu.
void Shutdown_PotMenus();
