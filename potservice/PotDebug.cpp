/*
 * Sends each engineering-panel operation to the panel of the amplifier family in use. The family
 * is read from the configured amplifier type on every call, so changing the amplifier in the
 * configuration changes which panel is reached. Zento 70 operations are called directly. Zento 50
 * operations go through the slots of Zento50_PotDebug, and an empty slot does nothing.
 * InitModule_PotDebug must install the hooks before the window or the amplifier core can reach any
 * of this.
 */
#include "potservice/PotDebug.h"

#include "amplifier/Amplifier.h"
#include "amplifier/PotAuto.h"
#include "amplifier/PotInit.h"
#include "potentiostat/PotBase.h"
#include "potpanels/PotDialog.h"
#include "potpanels/PotMenus.h"
#include "potservice/PotDebugZento70.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

// Zero-initialised, so every slot is null until the Zento 50 panel fills it; Call then skips that
// slot.
PanelProcs_PotDebug Zento50_PotDebug{};

namespace {

uint8_t Type() { return Settings_Setup.ActiveAmpl; }
bool Zento50() { return Type() == Zento50Type_PotDebug; }
bool Zento70() { return Type() == Zento70UsbType_PotDebug || Type() == Zento70Type_PotDebug; }

void Call(NoProc_Type proc) {
  if (proc != nullptr) proc();
}

// The operations that need the engineering mode go to the family's panel.
void Dispatch(NoProc_Type zento50, NoProc_Type zento70) {
  // Outside engineering mode every dispatched operation is skipped, so no panel item is built,
  // drawn or updated.
  if (!DebugOn_PotBase) return;
  if (Zento50())
    Call(zento50);
  else if (Zento70())
    Call(zento70);
}

}  // namespace

void FillItemFields_PotDebug() {
  // The family is checked before the mode, so that an amplifier of neither family switches the
  // mode off even when it is already on.
  if (Zento50()) {
    if (!DebugOn_PotBase) return;
    State_StimBase.TestDacAllowed = true;
    Call(Zento50_PotDebug.FillItemFields);
  } else if (Zento70()) {
    if (!DebugOn_PotBase) return;
    // Only the USB type (3) sets TestDacAllowed; type 4 leaves the flag as it was.
    if (Type() == Zento70UsbType_PotDebug) State_StimBase.TestDacAllowed = true;
    FillItemFields_PotDebugZento70();
  } else {
    // No panel for this amplifier: the mode stays off until the program quits.
    DebugOn_PotBase = false;
  }
}

void SetHighColors_PotDebug() { Dispatch(Zento50_PotDebug.SetHighColors, SetHighColors_PotDebugZento70); }
void FillDragFields_PotDebug() { Dispatch(Zento50_PotDebug.FillDragFields, FillDragFields_PotDebugZento70); }
void CreateMenuLists_PotDebug() { Dispatch(Zento50_PotDebug.CreateMenuLists, CreateMenuLists_PotDebugZento70); }
void FillProcs_PotDebug() { Dispatch(Zento50_PotDebug.FillProcs, FillProcs_PotDebugZento70); }

void Update_PotDebug() {
  if (!WindowOpen_PotDialog()) return;
  Dispatch(Zento50_PotDebug.Update, Update_PotDebugZento70);
}

// Unlike the dispatched operations, the auto zero runs in or out of engineering mode.
void AutoZero_PotDebug() {
  if (Zento70()) AutoZero_PotDebugZento70();
}

// Not gated by DebugOn_PotBase, so the amplifier menu can calibrate without the panel.
void Calibrate_PotDebug() {
  if (Zento50())
    Call(Zento50_PotDebug.Calibrate);
  else if (Zento70())
    CalibrateZento70_PotDebugZento70();
}

void PeriodicTask_PotDebug() { Dispatch(Zento50_PotDebug.PeriodicTask, PeriodicTask_PotDebugZento70); }
void Shutdown_PotDebug() { Dispatch(Zento50_PotDebug.Shutdown, Shutdown_PotDebugZento70); }

// Clears both families' modules whatever type is active; the Zento 50 slot does nothing if the
// panel has not installed itself yet.
void InitAllModules_PotDebug() {
  InitModule_PotDebugZento70();
  Call(Zento50_PotDebug.InitModule);
}

// Until this runs, the hooks stay as they were and none of the dispatch above is reached.
void InitModule_PotDebug() {
  Hook_FillItemFields_PotDebug = FillItemFields_PotDebug;
  Hook_FillDragFields_PotDebug = FillDragFields_PotDebug;
  Hook_CreateMenuLists_PotDebug = CreateMenuLists_PotDebug;
  Hook_FillProcs_PotDebug = FillProcs_PotDebug;
  Hook_SetHighColors_PotDebug = SetHighColors_PotDebug;
  Hook_Update_PotDebug = Update_PotDebug;
  Hook_AutoZero_PotDebug = AutoZero_PotDebug;
  Hook_Calibrate_PotDebug = Calibrate_PotDebug;
  Hook_PeriodicTask_PotDebug = PeriodicTask_PotDebug;
  Hook_Shutdown_PotDebug = Shutdown_PotDebug;
  Hook_InitAllModules_PotDebug = InitAllModules_PotDebug;
}
