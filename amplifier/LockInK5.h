#pragma once
#include <cstdint>

// What the software lock-in asks the amplifier: which amplifier it measures,
// whether the amplifier's own lock-in settings are valid, and where the
// calibration comes from. A potentiostat has no lock-in part of its own, so
// the answers are fixed; the module keeps only whether it was started.

extern bool IsActive_LockInK5;
// Stores a mode in the lock-in parameter record; the lock-in module, which
// owns the record, installs it (without it there is no record to store in).
extern void (*Hook_SetMode_LockIn)(uint8_t mode);

// IsActive TRUE; the flag has no effect.
void Initialize_LockInK5(bool flag);
void SetMode_LockInK5(uint8_t mode);
// Always amplifier 1.
int32_t GetAmplIndex_LockInK5();
bool ValidAmplIndex_LockInK5(int32_t index);
bool CheckSeries_LockInK5(const void* series);
bool ValidK5Params_LockInK5(const void* params);
bool CheckExternalCalibParams_LockInK5(const void* params);
bool CalculatedCalibration_LockInK5(const void* params);
// Whether "Calculated" gets attenuation and phase from the amplifier part:
// never. None of the amplifiers driven here describes its recording chain
// (current filters, stimulus filter, the converters' timing) by a transfer
// function that could be evaluated at the sine's frequency, and values made
// up from the filter settings alone would be wrong wherever the chain is not
// what they assume; so nothing is calculated, and the lock-in says so before
// it computes uncalibrated results.
bool CalculatesCalibration_LockInK5();
// Never: the potentiostat has no default calibration.
bool DefaultCalibration_LockInK5(const void* params);
// The caller's variables keep their values: nothing of the amplifier's own
// lock-in part to report.
void GetLockInParams_LockInK5(void* params);
void GetK5LStateParams_LockInK5(void* params);
void GetK5ComputeParams_LockInK5(void* params);
