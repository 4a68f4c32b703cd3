/*
 * Defines the shared potentiostat storage declared in the header; every value starts zeroed or
 * empty until the settings or the window fill it.
 */
#include "potentiostat/PotBase.h"

PotSettings PotState_PotBase = {};

DialogRecord Dialog_PotBase;
DialogItemPtr ItemVector_PotBase[LastItem_PotBase + 1] = {};
bool DebugOn_PotBase = false;
int32_t DialogWidth_PotBase = 0;
char PotName_PotBase[16] = {};
double QTime_PotBase[2] = {};
int32_t YposMonitor1_PotBase = 0;
int32_t YposMonitor2_PotBase = 0;
int32_t YposTuning1_PotBase = 0;
int32_t YposTuning2_PotBase = 0;
int32_t ZoomHeight1_PotBase = 0;
int32_t ZoomHeight2_PotBase = 0;

// The no-op default lets the drivers and the core call this hook unconditionally, even before or
// without a window installing one.
void (*Hook_SetInitialPotential_PotDialog)() = [] {};
