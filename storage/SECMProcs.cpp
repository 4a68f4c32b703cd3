/*
 * Stands in for the scanning electrochemical microscope procedures. Most entry points do nothing;
 * InitDialog_SECMProcs and Activate_SECMProcs clear the configuration's SECM flag, and
 * InitAllModules_SECMProcs resets ScanParams_SECMProcs to a value-initialised record.
 */
#include "storage/SECMProcs.h"

#include "storage/Hooks.h"
#include "storage/Setup.h"

// Value-initialised, so every field is zero and tag does not mark a valid record.
SecmScanRecord ScanParams_SECMProcs{};

void ProtocolStart_SECMProcs() {}
void ProtocolStop_SECMProcs() {}
void SetInitSettings_SECMProcs() {}
bool ProcessSettings_SECMProcs(bool /*store*/) { return true; }
void ShowTraceParams_SECMProcs() {}
bool SECM_Event_SECMProcs() { return false; }
void SECM_AddScanList_SECMProcs() {}
void PeriodicTask_SECMProcs() {}
void AppendMenu_SECMProcs() {}
void GetSeriesParam_SECMProcs() {}
bool GetParam_SECMProcs() { return false; }
void ScaleAllDialogPos_SECMProcs(bool /*fromDialogs*/) {}

bool InitDialog_SECMProcs() {
  Settings_Setup.SECM = false;
  return true;
}

void Activate_SECMProcs() {
  Settings_Setup.SECM = false;
  // A call through a procedure variable does not deduce the array size.
  Hook_OK_Alert(ConstStringRef("Not implemented in this version."));
}

void Deactivate_SECMProcs() {}
void Stop_SECMProcs() {}
void Shutdown_SECMProcs() {}
// Assigns a fresh value-initialised record, so nothing written earlier survives initialisation.
void InitAllModules_SECMProcs() { ScanParams_SECMProcs = SecmScanRecord{}; }
