/*
 * Defines the front-end variables with their start values. InitModule_Kova5Base assigns those same
 * values again, so calling it restores the defaults after menus have changed them.
 */
#include "patchclamp/Kova5Base.h"

#include "dialogs/DialogUt.h"
#include "runtime/Strings.h"

char SoftwareVersion_Kova5Base[8] = {};
ResetProc_Kova5BaseType ResetProc_Kova5Base = UpdateAll_DialogUt;
bool GentleCCSwitch_Kova5Base = true;
bool BatchControlEnabled_Kova5Base = false;
bool BackgroundEnabled_Kova5Base = true;
bool WriteCapTrack_Kova5Base = false;
double RmembDelay_Kova5Base = 0.3;
DialogRecord Dialog_Kova5Base = {};

void InitModule_Kova5Base()
{
  Assign_Strings(SoftwareVersion_Kova5Base, "9.8");
  ResetProc_Kova5Base = UpdateAll_DialogUt;
  GentleCCSwitch_Kova5Base = true;
  BatchControlEnabled_Kova5Base = false;
  BackgroundEnabled_Kova5Base = true;
  WriteCapTrack_Kova5Base = false;
  RmembDelay_Kova5Base = 0.3;
  Dialog_Kova5Base = {};
}
