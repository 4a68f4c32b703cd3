#include "lockin/LockIn.h"

#include "amplifier/LockInK5.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "lockin/LockInCalc.h"
#include "dialogs/PlainDialog.h"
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
  ClearRecord_ModDialogUt(&Dialog_LockIn);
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

namespace {
DialogItemPtr Items[Items_PlainDialog];

}  // namespace

namespace {
bool OpenWindow(bool show) {
  constexpr int32_t width = 300, height = 420;
  if (!Dialog_LockIn.isOpen &&
      !Open_PlainDialog(Dialog_LockIn, Items, "LockIn Configuration", "LockIn", Settings_Setup.LockInLeft,
                        Settings_Setup.LockInTop, width, height, false))
    return false;
  return !show || BringToFront_ModDialog(&Dialog_LockIn);
}
}  // namespace

bool Initialize_LockIn(bool switchOn) {
  Initialize_LockInCalc(switchOn);
  return OpenWindow(false);
}

void Shutdown_LockIn() { Shutdown_ModDialog(&Dialog_LockIn); }

void Configure_LockIn() { OpenWindow(true); }

