#pragma once
#include <cstdint>

#include "ampcalibration/K5Protocol.h"

// The service entry of the automatic calibration of the patch-clamp board
// (the Zento 58's second amplifier): it prepares the amplifier, loads the
// self-test limits, runs the calibration of both stimulus ranges, the C-fast
// table and the pipette offsets, stores the scale and C-fast records,
// adjusts the reference gain trim and tells the outcome. It also starts and
// shuts down the tester and calibration modules for the service panel.

extern char ProtocolPath_K5CalibMenu[256];
extern char RangesName_K5CalibMenu[256];
extern char TempFileName_K5CalibMenu[256];
extern TransferResult* MuxTest_K5CalibMenu;
extern K5TestResults* Results_K5CalibMenu;
extern K5HFResults* HFResults_K5CalibMenu;

void Zento58Calibration_K5CalibMenu();
void InitTesterModules_K5CalibMenu();
void ShutdownTesterModules_K5CalibMenu();
// The service menu is not built in this program: nothing to update.
void UpdateVersionMenu_K5CalibMenu();
void InitModule_K5CalibMenu();
void Shutdown_K5CalibMenu();
