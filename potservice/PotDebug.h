#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"

// The one entry through which the potentiostat window, the amplifier core
// and the amplifier menu reach the engineering panel of the family in use
// (amplifier type 1: the Zento 50 family; 3 and 4: the Zento 70 family). The
// engineering mode (DebugOn_PotBase) is decided once when the window is
// built; the panels exist only in it, the calibration does not need it.

// The amplifier types of the configuration that have a panel.
constexpr uint8_t Zento50Type_PotDebug = 1;
constexpr uint8_t Zento70UsbType_PotDebug = 3;
constexpr uint8_t Zento70Type_PotDebug = 4;

// The operations of one family's panel, in the order the dispatch reaches
// them. The Zento 70 panel's are this folder's PotDebugZento70; the Zento 50
// panel fills Zento50_PotDebug when it installs itself (before the amplifier
// core starts its modules). An empty slot does nothing.
struct PanelProcs_PotDebug {
  NoProc_Type InitModule;
  NoProc_Type FillItemFields;
  NoProc_Type SetHighColors;
  NoProc_Type FillDragFields;
  NoProc_Type CreateMenuLists;
  NoProc_Type FillProcs;
  NoProc_Type Update;
  NoProc_Type PeriodicTask;
  NoProc_Type Shutdown;
  NoProc_Type Calibrate;
};

extern PanelProcs_PotDebug Zento50_PotDebug;

void FillItemFields_PotDebug();
void SetHighColors_PotDebug();
void FillDragFields_PotDebug();
void CreateMenuLists_PotDebug();
void FillProcs_PotDebug();
// Only in engineering mode and with the potentiostat window open.
void Update_PotDebug();
// The Zento 70 auto zero of the amplifier core; nothing for the Zento 50 family.
void AutoZero_PotDebug();
// The amplifier menu's "Calibrate <model>", in or out of engineering mode.
void Calibrate_PotDebug();
void PeriodicTask_PotDebug();
void Shutdown_PotDebug();
// Clears both panel modules' variables, whether or not a panel is built.
void InitAllModules_PotDebug();
// Installs the dispatch into the hooks of amplifier/ and potpanels/.
void InitModule_PotDebug();
