#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"

// Front-end variables of the Kova amplifier: the software version, the
// procedure that refreshes the windows after an amplifier reset, and the
// switches the service and calibration menus change.

using ResetProc_Kova5BaseType = void (*)();

extern char SoftwareVersion_Kova5Base[8];
extern ResetProc_Kova5BaseType ResetProc_Kova5Base;
extern bool GentleCCSwitch_Kova5Base;
extern bool BatchControlEnabled_Kova5Base;
extern bool BackgroundEnabled_Kova5Base;
extern bool WriteCapTrack_Kova5Base;
extern double RmembDelay_Kova5Base;  // s
extern DialogRecord Dialog_Kova5Base;

void InitModule_Kova5Base();
