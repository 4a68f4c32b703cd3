/*
 * Answers every Sono 3 device call without effect: initialising writes its refusal message and
 * returns false, and each query and tone request returns false.
 */
#include "storage/Sono3Device.h"

bool Active_Sono3Device() { return false; }

bool Initialize_Sono3Device(DetachProc /*detach*/, StringRef message) {
  Assign_Strings(message, "No Sono 3 sound supported !");
  return false;
}

void PeriodicTask_Sono3Device() {}
bool IsOpen_Sono3Device() { return false; }
bool IsOn_Sono3Device() { return false; }

bool SetTone_Sono3Device(double /*frequency*/, double /*volume*/, int32_t /*channel*/,
                         int32_t /*waveform*/, bool& on) {
  on = false;
  return false;
}
