/*
 * Gives the lock-in fixed answers. Every check passes, the amplifier index is 1, and no
 * calibration is calculated or defaulted. The only state is the started flag, and a mode goes
 * through the hook the lock-in module installs.
 */
#include "amplifier/LockInK5.h"

bool IsActive_LockInK5 = false;
void (*Hook_SetMode_LockIn)(uint8_t) = [](uint8_t) {};

void Initialize_LockInK5(bool) { IsActive_LockInK5 = true; }

void SetMode_LockInK5(uint8_t mode) { Hook_SetMode_LockIn(mode); }

int32_t GetAmplIndex_LockInK5() { return 1; }

bool ValidAmplIndex_LockInK5(int32_t) { return true; }

bool CheckSeries_LockInK5(const void*) { return true; }

bool ValidK5Params_LockInK5(const void*) { return true; }

bool CheckExternalCalibParams_LockInK5(const void*) { return true; }

bool CalculatedCalibration_LockInK5(const void*) { return true; }

bool CalculatesCalibration_LockInK5() { return false; }

bool DefaultCalibration_LockInK5(const void*) { return false; }

void GetLockInParams_LockInK5(void*) {}

void GetK5LStateParams_LockInK5(void*) {}

void GetK5ComputeParams_LockInK5(void*) {}
