#include "lockin/LockIn.h"

#include "amplifier/LockInK5.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "lockin/LockInCalc.h"
#include "lockin/LockInDialog.h"
#include "lockin/LockInPgf.h"
#include "dialogs/ModDialog.h"
#include "dialogs/DialogUt.h"
#include "runtime/Strings.h"
#include "storage/Setup.h"
#include "storage/SetupFile.h"
#include "storage/StimBase.h"
#include "storage/TextFile.h"

// The parameters are part of the configuration record, so that copying,
// clearing and restoring the configuration carries them along; the record
// keeps them in a block of bytes that this module alone interprets.
bool ProcessSettings_LockIn(bool toDisk) { return LoadAndStoreParams_LockInCalc(toDisk); }

void InitModules_LockIn() {
  InitModule_LockInDialog();
  InitModule_LockInPgf();
  InitModule_LockInCalc();
  Hook_ProcessSettings_LockIn = ProcessSettings_LockIn;
  InstallHooks_LockIn();
  // The amplifier's lock-in part: started, asked once, and given the way to
  // set the record's mode.
  Hook_SetMode_LockIn = [](uint8_t mode) { LockInPtr_LockInCalc->LMode = mode; };
  Initialize_LockInK5(true);
  GetLockInParams_LockInK5(LockInPtr_LockInCalc);
}

DialogRecord Dialog_LockIn;

bool Initialize_LockIn(bool switchOn) {
  Initialize_LockInCalc(switchOn);
  return Dialog_LockIn.isOpen || Initialize_LockInDialog();
}

void Shutdown_LockIn() {
  Shutdown_LockInPgf();
  Shutdown_LockInDialog();
}

void Configure_LockIn() { Configure_LockInDialog(); }

void Hide_LockIn() { HideDialog_LockInDialog(); }
